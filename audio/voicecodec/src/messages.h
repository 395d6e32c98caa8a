// The codec's messages on standard error: "notification: %s\n", "warning: %s\n" and "warning: %s %d\n".
#ifndef VOICECODEC_MESSAGES_H
#define VOICECODEC_MESSAGES_H

namespace voicecodec {

void notify(const char *text);
void warn(const char *text);
void warn_int(const char *text, int value);

}  // namespace voicecodec

#endif
