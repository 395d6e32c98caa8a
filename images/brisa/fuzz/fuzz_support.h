// What the brisa fuzz targets share: errors that jump back to the target without a message, a source over
// the input in memory that ends in an EOI marker, a destination growing on the C heap, and the memory cap a
// service would set.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "brisa.h"

namespace brisa_fuzz {

constexpr int32_t kMemoryCap = 256 * 1000 * 1000;

struct Guard {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

inline void error_exit(j_common_ptr cinfo) { longjmp(reinterpret_cast<Guard *>(cinfo->err)->jump, 1); }
inline void quiet(j_common_ptr) {}

// The error manager for every object of one run: any error lands at the guard's setjmp.
inline jpeg_error_mgr *guard_errors(Guard *guard) {
  jpeg_error_mgr *err = jpeg_std_error(&guard->pub);
  guard->pub.error_exit = error_exit;
  guard->pub.output_message = quiet;
  return err;
}

inline void source_init(j_decompress_ptr) {}
// Past the end of the input the decoder finds an EOI marker, as a truncated file gives it.
inline int source_fill(j_decompress_ptr cinfo) {
  static const JOCTET eoi[2] = {0xFF, 0xD9};
  cinfo->src->next_input_byte = eoi;
  cinfo->src->bytes_in_buffer = 2;
  return 1;
}
inline void source_skip(j_decompress_ptr cinfo, int32_t n) {
  while (n > 0) {
    if (cinfo->src->bytes_in_buffer == 0) source_fill(cinfo);
    size_t k = (size_t)n < cinfo->src->bytes_in_buffer ? (size_t)n : cinfo->src->bytes_in_buffer;
    cinfo->src->next_input_byte += k;
    cinfo->src->bytes_in_buffer -= k;
    n -= (int32_t)k;
  }
}
inline void source_term(j_decompress_ptr) {}

inline void use_memory_source(j_decompress_ptr cinfo, jpeg_source_mgr *src, const uint8_t *data, size_t size) {
  src->init_source = source_init;
  src->fill_input_buffer = source_fill;
  src->skip_input_data = source_skip;
  src->resync_to_restart = jpeg_resync_to_restart;
  src->term_source = source_term;
  src->next_input_byte = data;
  src->bytes_in_buffer = size;
  cinfo->src = src;
}

// A growing output buffer on the C heap (freed by the target, also after a jump).
struct Output {
  jpeg_destination_mgr pub;
  JOCTET *data;
  size_t size, capacity;
};
inline void output_init(j_compress_ptr cinfo) {
  Output *o = reinterpret_cast<Output *>(cinfo->dest);
  o->pub.next_output_byte = o->data;
  o->pub.free_in_buffer = o->capacity;
}
inline int output_empty(j_compress_ptr cinfo) {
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
inline void output_term(j_compress_ptr cinfo) {
  Output *o = reinterpret_cast<Output *>(cinfo->dest);
  o->size = o->capacity - o->pub.free_in_buffer;
}

inline void use_output(j_compress_ptr cinfo, Output *o) {
  o->pub.init_destination = output_init;
  o->pub.empty_output_buffer = output_empty;
  o->pub.term_destination = output_term;
  cinfo->dest = &o->pub;
}

}  // namespace brisa_fuzz
