// A PCF font from memory (bare, gzip- or compress-wrapped), exercised as every bitmap driver's target
// does. Whatever the bytes, each call ends in a status and the library frees everything it took.
#include <cstdint>

#include "bitmap_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::fuzz_each_face(data, size, 1, quillet_test::exercise_bitmap_face);
  return 0;
}
