// Fuzzer bytes through the LZW and ASCII85 encoders, each result decoded again by the test-side decoders
// and compared with the input; the ASCII85 stream takes the bytes in pieces the first byte chooses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/filter_decoders.h"
#include "filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 13 + 1;
  std::vector<uint8_t> input(data + 1, data + size);

  unsigned long length = input.size();
  unsigned char *coded = _canvas_lzw_compress(input.data(), &length);
  if (!input.empty()) {
    std::vector<uint8_t> back;
    if (coded == nullptr || !canvas_test::lzw_decode(std::vector<uint8_t>(coded, coded + length), back) ||
        back != input)
      std::abort();
  }
  std::free(coded);

  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  canvas_output_stream_t *stream = _canvas_base85_stream_create(memory);
  for (size_t i = 0; i < input.size(); i += piece)
    _canvas_output_stream_write(stream, input.data() + i,
                                static_cast<unsigned>(input.size() - i < piece ? input.size() - i : piece));
  if (_canvas_output_stream_destroy(stream) != CANVAS_STATUS_SUCCESS) std::abort();
  const unsigned char *bytes = _canvas_memory_stream_data(memory);
  std::string text(bytes ? reinterpret_cast<const char *>(bytes) : "", _canvas_memory_stream_length(memory));
  _canvas_output_stream_destroy(memory);
  std::vector<uint8_t> back;
  if (!canvas_test::ascii85_decode(text, back) || back != input) std::abort();
  return 0;
}
