// A test-side TIFF writer made from the TIFF 6.0 description: the header in either byte order, a chain of
// directories whose entries take every data type inline or out of line, and strip or tile data placed by
// the writer, whose offsets and byte counts it fills in. Faults can be asked for (unsorted entries, a loop).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tifftest {

enum Type : uint16_t {
  BYTE = 1,
  ASCII = 2,
  SHORT = 3,
  LONG = 4,
  RATIONAL = 5,
  SBYTE = 6,
  UNDEFINED = 7,
  SSHORT = 8,
  SLONG = 9,
  SRATIONAL = 10,
  FLOAT = 11,
  DOUBLE = 12,
  IFD = 13
};

struct Entry {
  uint16_t tag;
  uint16_t type;
  std::vector<int64_t> ints;  // integer types
  std::vector<std::pair<int64_t, int64_t>> rationals;  // RATIONAL, SRATIONAL
  std::vector<double> reals;  // FLOAT, DOUBLE
  std::string text;  // ASCII without its zero, which the writer adds
  int64_t count_override = -1;  // a count other than the values' (bad input)
};

struct Directory {
  std::vector<Entry> entries;
  std::vector<std::vector<uint8_t>> chunks;  // strips or tiles, in order
  bool tiled = false;
  bool omit_byte_counts = false;
  std::vector<uint32_t> subifd_of;  // indexes of directories linked from this one's SubIFD entry (not chained)
};

class Writer {
 public:
  explicit Writer(bool big_endian) : big_(big_endian) {}
  Directory &add() { return dirs_.emplace_back(); }
  // The chain links every directory not named as a SubIFD, in order; `loop_to` links the last back.
  std::vector<uint8_t> bytes(int loop_to = -1, bool unsorted = false) const;
  // Offsets of the directories in the last result of bytes().
  const std::vector<uint32_t> &directory_offsets() const { return offsets_; }

 private:
  bool big_;
  std::vector<Directory> dirs_;
  mutable std::vector<uint32_t> offsets_;
};

Entry ints(uint16_t tag, uint16_t type, std::vector<int64_t> v);
Entry text(uint16_t tag, const std::string &s);
Entry rational(uint16_t tag, std::vector<std::pair<int64_t, int64_t>> v, bool is_signed = false);
Entry reals(uint16_t tag, uint16_t type, std::vector<double> v);

// A simple image directory: width, length, bits, samples, photometric, planar, rows per strip or tile size,
// compression; the caller adds the chunks.
Directory &image(Writer &w, uint32_t width, uint32_t length, uint16_t bits, uint16_t spp, uint16_t photometric,
                 uint16_t planar, uint32_t rows_or_tile_width, uint32_t tile_length, uint16_t compression);

// PackBits coding of one row, as the TIFF 6.0 description defines it (literal and replicate runs).
std::vector<uint8_t> packbits(const uint8_t *p, size_t n);

}  // namespace tifftest
