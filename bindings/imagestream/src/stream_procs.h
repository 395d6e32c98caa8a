// The client records and procedures TIFFStreamOpen gives tagimage, shared with the tests.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "tagimage.h"

namespace imagestream {

// Offsets the handle uses count from start, the stream's position at open.
struct output_record {
  std::ostream *stream;
  uint32_t start;
};

struct input_record {
  std::istream *stream;
  uint32_t start;
};

// Returned by the seek procedures when the target does not fit 32 bits or the stream cannot reach it.
constexpr uint32_t kBadOffset = 0xFFFFFFFFu;

int32_t output_read(thandle_t, void *, int32_t);
int32_t output_write(thandle_t record, void *buffer, int32_t size);
uint32_t output_seek(thandle_t record, uint32_t offset, int whence);
uint32_t output_size(thandle_t record);
int output_close(thandle_t record);

int32_t input_read(thandle_t record, void *buffer, int32_t size);
int32_t input_write(thandle_t, void *, int32_t);
uint32_t input_seek(thandle_t record, uint32_t offset, int whence);
uint32_t input_size(thandle_t record);
int input_close(thandle_t record);

}  // namespace imagestream
