// Unix compress data through the LZW stream: random reads agree with a sequential one, whatever the codes.
#include <cstdint>

#include "stream_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quillet_test::check_decoded_stream(GY_Stream_OpenLZW, data, size);
  return 0;
}
