// Imago Orpheus files from untrusted bytes through their loader alone; see loader_fuzz.h.
#include "loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return loader_fuzz::run(load_imf, data, size);
}
