// Any input the decompressor accepts is read with jpeg_read_coefficients, written again (Huffman or
// arithmetic, sequential or progressive, chosen by the input) and read back: that must succeed with
// identical coefficients.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// A growing output buffer on the C heap (freed by the caller, also after a jump).
struct Output {
  jpeg_destination_mgr pub;
  JOCTET *data;
  size_t size, capacity;
};
void out_init(j_compress_ptr cinfo) {
  Output *o = reinterpret_cast<Output *>(cinfo->dest);
  o->pub.next_output_byte = o->data;
  o->pub.free_in_buffer = o->capacity;
}
int out_empty(j_compress_ptr cinfo) {
  Output *o = reinterpret_cast<Output *>(cinfo->dest);
  size_t used = o->capacity;
  JOCTET *grown = (JOCTET *)realloc(o->data, o->capacity * 2);
  if (grown == nullptr) return 0;
  o->data = grown;
  o->pub.next_output_byte = o->data + used;
  o->pub.free_in_buffer = o->capacity;
  o->capacity *= 2;
  return 1;
}
void out_term(j_compress_ptr cinfo) {
  Output *o = reinterpret_cast<Output *>(cinfo->dest);
  o->size = o->capacity - o->pub.free_in_buffer;
}

void use_source(j_decompress_ptr cinfo, jpeg_source_mgr *src, const uint8_t *data, size_t size) {
  src->init_source = init_source;
  src->fill_input_buffer = fill;
  src->skip_input_data = skip;
  src->resync_to_restart = jpeg_resync_to_restart;
  src->term_source = term;
  src->next_input_byte = data;
  src->bytes_in_buffer = size;
  cinfo->src = src;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Guard *guard = new Guard;
  jpeg_decompress *in = new jpeg_decompress;
  jpeg_decompress *back = new jpeg_decompress;
  jpeg_compress *out = new jpeg_compress;
  jpeg_source_mgr *src = new jpeg_source_mgr, *src2 = new jpeg_source_mgr;
  Output *dest = new Output{};
  dest->capacity = 4096;
  dest->data = (JOCTET *)malloc(dest->capacity);
  in->err = back->err = out->err = jpeg_std_error(&guard->pub);
  guard->pub.error_exit = fuzz_error_exit;
  guard->pub.output_message = quiet;
  volatile int stage = 0;
  in->mem = back->mem = out->mem = nullptr;
  if (setjmp(guard->jump) == 0) {
    jpeg_create_decompress(in);
    jpeg_create_compress(out);
    jpeg_create_decompress(back);
    in->mem->max_memory_to_use = 256 * 1000 * 1000;
    back->mem->max_memory_to_use = 256 * 1000 * 1000;
    use_source(in, src, data, size);
    jpeg_read_header(in, 1);
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(in);
    // From here on the input was accepted: every step must succeed.
    stage = 1;
    jpeg_copy_critical_parameters(in, out);
    out->arith_code = size % 2;
    if (size % 3 == 0 && out->num_components <= MAX_COMPS_IN_SCAN) jpeg_simple_progression(out);
    out->optimize_coding = size % 5 == 0;
    if (out->arith_code) out->optimize_coding = 0;
    out->dest = &dest->pub;
    dest->pub.init_destination = out_init;
    dest->pub.empty_output_buffer = out_empty;
    dest->pub.term_destination = out_term;
    jpeg_write_coefficients(out, arrays);
    jpeg_finish_compress(out);
    use_source(back, src2, dest->data, dest->size);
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
    // component whose table never came, or a cap on memory.
    int code = guard->pub.msg_code;
    if (code != JERR_BAD_DCT_COEF && code != JERR_NO_BACKING_STORE && code != JERR_HUFF_MISSING_CODE &&
        code != JERR_MISMATCHED_QUANT_TABLE && code != JERR_NO_QUANT_TABLE)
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
