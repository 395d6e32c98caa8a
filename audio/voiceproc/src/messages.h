// The three forms voiceproc writes its messages to standard error in.
#pragma once

#include <cstdio>

namespace voiceproc {

inline void warning(const char *text) { std::fprintf(stderr, "warning: %s\n", text); }
inline void warning(const char *text, int value) { std::fprintf(stderr, "warning: %s %d\n", text, value); }
inline void notification(const char *text) { std::fprintf(stderr, "notification: %s\n", text); }

}  // namespace voiceproc
