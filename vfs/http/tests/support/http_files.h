// What the HTTP file tests share: opening a file by URI and reading it whole as a caller would.
#pragma once

#include <string>

#include "support/streamio_test.h"

namespace streamio_test {

inline GFile *file_for(const std::string &uri) { return g_file_new_for_uri(uri.c_str()); }

// Reads the whole file; *ok only when every read and the close succeeded, the error is left in error.
inline std::string read_all(GFile *file, Error &error, bool *ok) {
  *ok = false;
  Ref<GFileInputStream> stream(g_file_read(file, nullptr, error.out()));
  if (stream.get() == nullptr) return "";
  std::string text;
  char buffer[7000];
  for (;;) {
    gssize n = g_input_stream_read(G_INPUT_STREAM(stream.get()), buffer, sizeof buffer, nullptr, error.out());
    if (n < 0) return text;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  *ok = g_input_stream_close(G_INPUT_STREAM(stream.get()), nullptr, error.out());
  return text;
}

}  // namespace streamio_test
