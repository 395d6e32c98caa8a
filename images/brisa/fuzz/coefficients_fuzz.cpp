// Reads any input's coefficients (jpeg_read_coefficients) and walks every block row of every component.
#include <cstddef>
#include <cstdint>

#include "brisa.h"
#include "fuzz_support.h"

using namespace brisa_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Guard *guard = new Guard;
  jpeg_decompress *cinfo = new jpeg_decompress;
  jpeg_source_mgr *src = new jpeg_source_mgr;
  cinfo->err = guard_errors(guard);
  uint32_t sum = 0;
  if (setjmp(guard->jump) == 0) {
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMemoryCap;
    use_memory_source(cinfo, src, data, size);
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
