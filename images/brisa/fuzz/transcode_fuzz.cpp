// Any input the decompressor accepts is read with jpeg_read_coefficients, written again (Huffman or
// arithmetic, sequential or progressive, chosen by the input) and read back: that must succeed with
// identical coefficients.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "brisa.h"
#include "fuzz_support.h"

using namespace brisa_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Guard *guard = new Guard;
  jpeg_decompress *in = new jpeg_decompress;
  jpeg_decompress *back = new jpeg_decompress;
  jpeg_compress *out = new jpeg_compress;
  jpeg_source_mgr *src = new jpeg_source_mgr, *src2 = new jpeg_source_mgr;
  Output *dest = new Output{};
  dest->capacity = 4096;
  dest->data = (JOCTET *)malloc(dest->capacity);
  in->err = back->err = out->err = guard_errors(guard);
  volatile int stage = 0;
  in->mem = back->mem = out->mem = nullptr;
  if (setjmp(guard->jump) == 0) {
    jpeg_create_decompress(in);
    jpeg_create_compress(out);
    jpeg_create_decompress(back);
    in->mem->max_memory_to_use = kMemoryCap;
    back->mem->max_memory_to_use = kMemoryCap;
    use_memory_source(in, src, data, size);
    jpeg_read_header(in, 1);
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(in);
    // From here on the input was accepted: every step must succeed.
    stage = 1;
    jpeg_copy_critical_parameters(in, out);
    out->arith_code = size % 2;
    if (size % 3 == 0 && out->num_components <= MAX_COMPS_IN_SCAN) jpeg_simple_progression(out);
    out->optimize_coding = size % 5 == 0;
    if (out->arith_code) out->optimize_coding = 0;
    use_output(out, dest);
    jpeg_write_coefficients(out, arrays);
    jpeg_finish_compress(out);
    use_memory_source(back, src2, dest->data, dest->size);
    jpeg_read_header(back, 1);
    jvirt_barray_ptr *again = jpeg_read_coefficients(back);
    for (int ci = 0; ci < in->num_components; ci++) {
      jpeg_component_info *comp = &in->comp_info[ci];
      for (JDIMENSION r = 0; r < comp->height_in_blocks; r++) {
        JBLOCKARRAY a = in->mem->access_virt_barray((j_common_ptr)in, arrays[ci], r, 1, 0);
        JBLOCKARRAY b = back->mem->access_virt_barray((j_common_ptr)back, again[ci], r, 1, 0);
        if (memcmp(a[0], b[0], comp->width_in_blocks * sizeof(JBLOCK)) != 0) abort();
      }
    }
    jpeg_finish_decompress(back);
  } else if (stage == 1) {
    // A datastream this library read must be writable again, save for what the format refuses: a
    // coefficient beyond the Huffman code's range, a table slot reused with other values, a
    // component whose table never came, sampling factors whose MCU is too large for the interleaved
    // scan the writer makes (a progressive input may have scanned each component alone), or a cap on
    // memory.
    int code = guard->pub.msg_code;
    if (code != JERR_BAD_DCT_COEF && code != JERR_NO_BACKING_STORE && code != JERR_HUFF_MISSING_CODE &&
        code != JERR_MISMATCHED_QUANT_TABLE && code != JERR_NO_QUANT_TABLE && code != JERR_BAD_MCU_SIZE)
      abort();
  }
  jpeg_destroy_decompress(in);
  jpeg_destroy_decompress(back);
  jpeg_destroy_compress(out);
  free(dest->data);
  delete dest;
  delete src;
  delete src2;
  delete in;
  delete back;
  delete out;
  delete guard;
  return 0;
}
