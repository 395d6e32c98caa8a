// Reads any input's coefficients (jpeg_read_coefficients) and walks every block row of every component.
#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "brisa.h"

namespace {

struct Guard {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
void fuzz_error_exit(j_common_ptr cinfo) { longjmp(reinterpret_cast<Guard *>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr) {}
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
  jpeg_source_mgr *src = new jpeg_source_mgr;
  cinfo->err = jpeg_std_error(&guard->pub);
  guard->pub.error_exit = fuzz_error_exit;
  guard->pub.output_message = quiet;
  uint32_t sum = 0;
  if (setjmp(guard->jump) == 0) {
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = 256 * 1000 * 1000;
    src->init_source = init_source;
    src->fill_input_buffer = fill;
    src->skip_input_data = skip;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = term;
    src->next_input_byte = data;
    src->bytes_in_buffer = size;
    cinfo->src = src;
    jpeg_read_header(cinfo, 1);
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(cinfo);
    for (int ci = 0; ci < cinfo->num_components; ci++) {
      jpeg_component_info *comp = &cinfo->comp_info[ci];
      for (JDIMENSION r = 0; r < comp->height_in_blocks; r++) {
        JBLOCKARRAY b = cinfo->mem->access_virt_barray((j_common_ptr)cinfo, arrays[ci], r, 1, 0);
        for (JDIMENSION x = 0; x < comp->width_in_blocks; x++) sum += (uint32_t)b[0][x][0];
      }
    }
    jpeg_finish_decompress(cinfo);
  }
  jpeg_destroy_decompress(cinfo);
  // The sum only keeps the walk over every block from being optimised away.
  __asm__ volatile("" : : "r"(sum));
  delete src;
  delete cinfo;
  delete guard;
  return 0;
}
