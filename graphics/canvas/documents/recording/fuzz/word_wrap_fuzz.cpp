// Fuzzer bytes through the word-wrap stream in pieces the first byte chooses: the output must be the input
// with line breaks added and nothing else changed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf_operators.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 17 + 1;
  std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);

  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  canvas_word_wrap_stream_t wrap;
  _canvas_word_wrap_stream_init(&wrap, memory, CANVAS_PDF_WORD_WRAP_COLUMNS);
  for (size_t i = 0; i < input.size(); i += piece)
    _canvas_output_stream_write(&wrap.base, input.data() + i,
                                static_cast<unsigned>(input.size() - i < piece ? input.size() - i : piece));
  if (_canvas_output_stream_close(&wrap.base) != CANVAS_STATUS_SUCCESS) std::abort();
  const unsigned char *bytes = _canvas_memory_stream_data(memory);
  std::string output(bytes ? reinterpret_cast<const char *>(bytes) : "", _canvas_memory_stream_length(memory));
  _canvas_output_stream_destroy(memory);

  size_t j = 0;
  for (char c : output) {
    if (j < input.size() && c == input[j]) ++j;
    else if (c != '\n') std::abort();
  }
  if (j != input.size()) std::abort();
  return 0;
}
