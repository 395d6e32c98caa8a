// Test sources for lossyfile: a byte vector behind the four callbacks, seekable or not, with failure switches.
#pragma once

#include <cstdint>
#include <vector>

#include "lossyfile.h"

namespace testfile {

struct memory_source {
  std::vector<uint8_t> bytes;
  int64_t pos = 0;
  bool fail_reads = false;  // reads return 0 with errno set
  int64_t max_read = 0;  // at most this many bytes per read; 0: as many as asked
  int closes = 0;
  int64_t reads = 0;
  int64_t bytes_read = 0;  // handed out by all reads together
};

// Callbacks over a memory_source; without seek and tell when unseekable.
ov_io_callbacks memory_callbacks(bool seekable);

// Opens `vf` over `src`; returns the open call's result.
int open_memory(ov_file *vf, memory_source *src, bool seekable = true);

// Decodes the whole file through ov_read (16-bit signed little-endian) into interleaved floats
// (value / 32768); returns the ov_read result that ended it (0 at the end) and the links seen.
struct decoded {
  std::vector<int16_t> samples;
  std::vector<int> links;  // link index per ov_read call that returned data
  int result = 0;
  int gaps = 0;
};
decoded read_all(ov_file *vf, int chunk = 4096);

// The usual decode loop of a player: ov_read (or ov_read_float) until it answers 0, passing over negative
// answers. A file of `file_bytes` gives fewer negative answers than it has pages (of 27 bytes at least);
// past that the loop is not progressing, and it stops with `ended` false.
struct loop_result {
  int64_t samples = 0;  // per channel
  int errors = 0;
  int first_error = 0;
  bool ended = false;
};
loop_result usual_loop(ov_file *vf, size_t file_bytes, bool floats = false);

// Where each page of an Ogg file lies.
struct page_span {
  size_t offset;
  size_t header_len;
  size_t body_len;
};
std::vector<page_span> page_spans(const std::vector<uint8_t> &bytes);

// Recomputes the CRC of the page at `span` after the caller changed it.
void reseal_page(std::vector<uint8_t> &bytes, const page_span &span);

}  // namespace testfile
