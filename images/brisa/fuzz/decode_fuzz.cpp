// Decodes any input to rows (every output scale and both DCT paths, chosen by the input's length),
// with the memory cap a service would set.
#include <cstddef>
#include <cstdint>

#include "brisa.h"
#include "fuzz_support.h"

using namespace brisa_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Guard *guard = new Guard;
  jpeg_decompress *cinfo = new jpeg_decompress;
  jpeg_source_mgr *src = new jpeg_source_mgr;
  JSAMPLE *volatile row = nullptr;  // set after setjmp, read after a jump
  cinfo->err = guard_errors(guard);
  if (setjmp(guard->jump) == 0) {
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMemoryCap;
    use_memory_source(cinfo, src, data, size);
    jpeg_read_header(cinfo, 1);
    // Keep single images within reach of the fuzzer's time and memory.
    if ((uint64_t)cinfo->image_width * cinfo->image_height <= 4000000) {
      cinfo->scale_num = 1 + (unsigned)(size % 16);
      cinfo->dct_method = (int)(size / 16 % 3);
      cinfo->fancy_upsampling = (int)(size / 48 % 2);
      cinfo->quantize_colors = size % 7 == 0;
      cinfo->two_pass_quantize = size % 14 == 0;
      jpeg_start_decompress(cinfo);
      row = new JSAMPLE[(size_t)cinfo->output_width * cinfo->output_components + 16];
      JSAMPROW rows[1] = {row};
      while (cinfo->output_scanline < cinfo->output_height) jpeg_read_scanlines(cinfo, rows, 1);
      jpeg_finish_decompress(cinfo);
    }
  }
  jpeg_destroy_decompress(cinfo);
  delete[] row;
  delete src;
  delete cinfo;
  delete guard;
  return 0;
}
