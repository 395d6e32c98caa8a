// Fuzz target: decodeMP3 fed the input in pieces whose sizes the input's first byte chooses, drained after
// each piece; the output must always be one frame of PCM or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "layerdec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + size_t(data[0]) * 37;
  ++data;
  --size;
  static MP3State state;
  static unsigned char out[8192];
  InitMP3(&state);
  for (size_t at = 0; at < size;) {
    const size_t n = size - at < piece ? size - at : piece;
    const unsigned char *in = data + at;
    at += n;
    for (int r = 0;; in = nullptr) {
      int done = 0;
      r = decodeMP3(&state, in, in == nullptr ? 0 : int(n), out, int(sizeof(out)), &done);
      if (r == 1) break;
      if (r == 0 && (done < 0 || done > 4608)) abort();
    }
  }
  ExitMP3(&state);
  return 0;
}
