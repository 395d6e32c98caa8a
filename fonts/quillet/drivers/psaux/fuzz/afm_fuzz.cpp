// AFM text through the parser: success or an error, sorted pairs, nothing leaked.
#include <cstdlib>
#include <vector>

#include "afm.h"
#include "test_memory.h"

namespace {
// Gives a name's length as its index, so "A" and "V" both become 1 and pairs with equal keys can
// turn up.
uint32_t name_length(const char *, unsigned long length, void *) { return static_cast<uint32_t>(length); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> text(data, data + size);
  TestMemory memory;
  AFM_Parser parser;
  if (afm_parser_init(&parser, memory.get(), text.data(), text.data() + text.size())) return 0;
  // Zeroed because the parser frees whatever array pointers it finds here when a section starts or
  // the parse fails.
  AFM_FontInfo info{};
  parser.FontInfo = &info;
  parser.get_index = name_length;
  GY_Error error = afm_parser_parse(&parser);
  if (error && (info.NumKernPair || info.NumTrackKern || info.KernPairs || info.TrackKerns)) std::abort();
  for (uint32_t i = 1; i < info.NumKernPair; ++i) {
    const AFM_KernPair &a = info.KernPairs[i - 1], &b = info.KernPairs[i];
    // The same key the parser sorts by; equal keys pass, since duplicate pairs are kept.
    if ((a.index1 << 16) + a.index2 > (b.index1 << 16) + b.index2) std::abort();
  }
  // Both arrays belong to the caller: afm_parser_done frees only the stream.
  gy_mem_free(memory.get(), info.KernPairs);
  gy_mem_free(memory.get(), info.TrackKerns);
  afm_parser_done(&parser);
  if (!memory.live.empty()) std::abort();
  return 0;
}
