// The codec's messages on standard error.
#include "messages.h"

#include <cstdio>

namespace voicecodec {

void notify(const char *text) { std::fprintf(stderr, "notification: %s\n", text); }
void warn(const char *text) { std::fprintf(stderr, "warning: %s\n", text); }
void warn_int(const char *text, int value) { std::fprintf(stderr, "warning: %s %d\n", text, value); }

}  // namespace voicecodec
