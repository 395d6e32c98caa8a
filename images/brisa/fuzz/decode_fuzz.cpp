// Decodes any input to rows (every output scale and both DCT paths, chosen by the input's length),
// with the memory cap a service would set.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "brisa.h"

namespace {

struct Guard {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void fuzz_error_exit(j_common_ptr cinfo) { longjmp(reinterpret_cast<Guard *>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr) {}

struct Source {
  jpeg_source_mgr pub;
};
void init_source(j_decompress_ptr) {}
int fill(j_decompress_ptr cinfo) {
  static const JOCTET eoi[2] = {0xFF, 0xD9};
  cinfo->src->next_input_byte = eoi;
  cinfo->src->bytes_in_buffer = 2;
  return 1;
}
void skip(j_decompress_ptr cinfo, int32_t n) {
  while (n > 0) {
    if (cinfo->src->bytes_in_buffer == 0) fill(cinfo);
    size_t k = (size_t)n < cinfo->src->bytes_in_buffer ? (size_t)n : cinfo->src->bytes_in_buffer;
    cinfo->src->next_input_byte += k;
    cinfo->src->bytes_in_buffer -= k;
    n -= (int32_t)k;
  }
}
void term(j_decompress_ptr) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Guard *guard = new Guard;
  jpeg_decompress *cinfo = new jpeg_decompress;
  Source *src = new Source;
  JSAMPLE *volatile row = nullptr;  // set after setjmp, read after a jump
  cinfo->err = jpeg_std_error(&guard->pub);
  guard->pub.error_exit = fuzz_error_exit;
  guard->pub.output_message = quiet;
  if (setjmp(guard->jump) == 0) {
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = 256 * 1000 * 1000;
    src->pub.init_source = init_source;
    src->pub.fill_input_buffer = fill;
    src->pub.skip_input_data = skip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = term;
    src->pub.next_input_byte = data;
    src->pub.bytes_in_buffer = size;
    cinfo->src = &src->pub;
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
