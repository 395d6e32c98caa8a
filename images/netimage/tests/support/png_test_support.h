// Test-side helpers: encode and decode through netimage with errors caught, an independent PNG chunk
// parser with its own CRC-32, and reference unfiltering and de-interlacing written from the format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "netimage.h"

namespace nitest {

struct Image {
  uint32_t width = 0, height = 0;
  int bit_depth = 8, color_type = 0, interlace = 0;
  std::vector<uint8_t> pixels;  // rows back to back, row_bytes() each
  size_t row_bytes() const;
  int channels() const;
};

// Pixels of every valid layout, from a seed; palette images get a palette of 1 << depth entries.
Image make_image(uint32_t width, uint32_t height, int bit_depth, int color_type, int interlace, uint32_t seed);

using Setup = std::function<void(png_structp, png_infop)>;

struct AllocStats;

struct Outcome {
  bool ok = false;
  std::string error;
  std::vector<std::string> warnings;
};

// Writes the image; `setup` runs after the info record is filled, before png_write_info.
std::vector<uint8_t> encode(const Image &image, int filter_mask, Outcome *outcome = nullptr,
                            const Setup &setup = nullptr, AllocStats *alloc = nullptr);

struct Decoded {
  Outcome outcome;
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = 0, channels = 0;
  size_t row_bytes = 0;
  std::vector<uint8_t> pixels;
  std::vector<std::string> texts;  // "key=text"
  size_t palettes = 0, unknowns = 0;  // sPLT and unknown chunks kept, over both info records
  png_uint_32 valid = 0;  // the info record's valid bits after png_read_end
};

// Reads the whole file sequentially; `setup` runs after png_read_info, before png_read_update_info.
// `before` runs before png_read_info.
Decoded decode(const std::vector<uint8_t> &file, const Setup &setup = nullptr, AllocStats *alloc = nullptr,
               const Setup &before = nullptr);
// The same through the progressive reader, pushing `piece` bytes at a time (or at the given split points).
Decoded decode_progressive(const std::vector<uint8_t> &file, size_t piece, const Setup &setup = nullptr);
Decoded decode_progressive_split(const std::vector<uint8_t> &file, const std::vector<size_t> &splits,
                                 const Setup &setup = nullptr, AllocStats *alloc = nullptr);

// Format-side reference code.
uint32_t crc32_of(const uint8_t *data, size_t length);
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  uint32_t crc = 0;
  size_t offset = 0;  // of the length field in the file
};
bool parse_chunks(const std::vector<uint8_t> &file, std::vector<Chunk> *chunks);
std::vector<uint8_t> build_chunk(const std::string &type, const std::vector<uint8_t> &data);
std::vector<uint8_t> signature();
// Decodes the IDAT stream of a file independently: inflate, unfilter, de-interlace.
bool reference_decode(const std::vector<uint8_t> &file, Image *out, std::string *why);

// An error log for records made with &log as their error pointer and these two as their hooks: the error's
// message (then a jump to the record's buffer) and every warning.
struct Log {
  std::string error;
  std::vector<std::string> warnings;
};
void log_error(png_structp png, png_const_charp message);
void log_warning(png_structp png, png_const_charp message);

// Counting allocator with optional failure at the n-th call (0 = never); `bytes` sums every request.
struct AllocStats {
  long calls = 0, live = 0, fail_at = 0;
  long long bytes = 0;
};
png_voidp counting_malloc(png_structp png_ptr, png_uint_32 size);
void counting_free(png_structp png_ptr, png_voidp ptr);

}  // namespace nitest
