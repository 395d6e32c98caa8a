// The encoders documents pass their bytes through: ASCII85 and deflate as streams writing into a caller's
// stream (which they never close), LZW over a whole buffer.
#pragma once

#include "output_stream.h"
#include "squeeze.h"

// The deflate stream's record: bytes collect in `input` and leave through `output_buffer` in 16 KiB steps.
struct canvas_deflate_stream_t {
  canvas_output_stream_t base;
  canvas_output_stream_t *output;
  z_stream_rec zlib;
  bool failed;  // the compressor answered an error: nothing more is compressed
  unsigned char input[16384];
  unsigned char output_buffer[16384];
};

canvas_output_stream_t *_canvas_base85_stream_create(canvas_output_stream_t *output);
canvas_output_stream_t *_canvas_deflate_stream_create(canvas_output_stream_t *output);

// A new malloc'd buffer holding `data` LZW-coded with 9-to-12-bit codes and early change; `length` becomes
// its size. Null with length 0 for empty input or when memory runs out.
unsigned char *_canvas_lzw_compress(const unsigned char *data, unsigned long *length);
