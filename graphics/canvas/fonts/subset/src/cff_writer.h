// CFF structures shared by the CFF subsetter and the CFF fallback: INDEXes, DICTs with their integer
// coding, and the writer of the CID-keyed font both produce (Adobe-Identity-0, identity charset, FDSelect
// format 3). Positions inside DICTs are written as 5-byte integers, so a DICT keeps its size when they are
// filled in after the parts they point at are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "status.h"
#include "suite/heap.h"

#define CFF_TRY(expr)                                             \
  do {                                                            \
    const canvas_int_status_t cff_status_ = (expr);               \
    if (cff_status_ != CANVAS_STATUS_SUCCESS) return cff_status_; \
  } while (0)

namespace canvas_cff {

// DICT operators; an escaped operator 12 x is 0x0C00 + x.
enum : uint16_t {
  OP_VERSION = 0,
  OP_NOTICE = 1,
  OP_FULLNAME = 2,
  OP_FAMILYNAME = 3,
  OP_WEIGHT = 4,
  OP_FONTBBOX = 5,
  OP_UNIQUEID = 13,
  OP_XUID = 14,
  OP_CHARSET = 15,
  OP_ENCODING = 16,
  OP_CHARSTRINGS = 17,
  OP_PRIVATE = 18,
  OP_SUBRS = 19,
  OP_COPYRIGHT = 0x0C00,
  OP_POSTSCRIPT = 0x0C15,
  OP_BASEFONTNAME = 0x0C16,
  OP_ROS = 0x0C1E,
  OP_CIDCOUNT = 0x0C22,
  OP_UIDBASE = 0x0C23,
  OP_FDARRAY = 0x0C24,
  OP_FDSELECT = 0x0C25,
  OP_FONTNAME = 0x0C26,
};

// The first string id past the standard strings.
constexpr int32_t first_custom_string = 391;

// An element of an INDEX; it points into memory that outlives the INDEX (the font's data, constants).
struct cff_element {
  const unsigned char *data;
  uint32_t length;
};
using cff_index = suite::growable<cff_element>;

// Bytes in one block of the C heap that can be handed over as it is, so a finished font is never copied.
class byte_array {
 public:
  byte_array() = default;
  byte_array(const byte_array &) = delete;
  byte_array &operator=(const byte_array &) = delete;
  ~byte_array() { std::free(data_); }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  unsigned char *data() { return data_; }
  const unsigned char *data() const { return data_; }
  unsigned char &operator[](size_t i) { return data_[i]; }
  const unsigned char &operator[](size_t i) const { return data_[i]; }
  const unsigned char *begin() const { return data_; }
  const unsigned char *end() const { return data_ + size_; }
  [[nodiscard]] bool reserve(size_t wanted);
  // Grows with `fill` bytes, or shrinks.
  [[nodiscard]] bool resize(size_t n, unsigned char fill = 0);
  // The block, now the caller's to free; the array is left empty.
  unsigned char *release();

 private:
  unsigned char *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

// The input's String INDEX as the writer asks for it: element `index`, or unsupported past its end.
struct cff_string_source {
  void *closure;
  canvas_int_status_t (*get)(void *closure, size_t index, cff_element *out);
};

// Appends with doubling growth; false when memory runs out.
[[nodiscard]] bool append_bytes(byte_array &out, const void *data, size_t length);

// The shortest DICT form of an integer, into `out`; answers its length (1 to 5).
size_t encode_integer(int32_t value, unsigned char out[5]);

// The INDEX at `position` of the data; `position` moves past it. Elements point into `data`.
canvas_int_status_t index_read(cff_index &index, const unsigned char *data, size_t size, size_t &position);
// An INDEX of `count` elements with the fewest offset bytes that hold its data.
canvas_int_status_t index_write(byte_array &out, const cff_element *elements, size_t count);

class cff_dict {
 public:
  cff_dict() = default;
  cff_dict(const cff_dict &) = delete;
  cff_dict &operator=(const cff_dict &) = delete;

  // Parses `length` bytes; every operator gets a copy of the operands before it.
  canvas_int_status_t read(const unsigned char *data, size_t length);
  bool has(uint16_t op) const { return find(op) != nullptr; }
  // The integer operands of `op`, at most `max`; false when it is missing or holds a real.
  bool integers(uint16_t op, int32_t *values, int max, int &count) const;
  canvas_int_status_t set(uint16_t op, const unsigned char *operands, size_t length);
  canvas_int_status_t set_integers(uint16_t op, const int32_t *values, int count);
  // `count` 5-byte integers whose value is filled in later with fill_position.
  canvas_int_status_t set_placeholder(uint16_t op, int count);
  void remove(uint16_t op);
  // ROS first, then the other operators in the order they were read or added; notes where operands went.
  canvas_int_status_t write(byte_array &out);
  // At least the bytes write puts out.
  size_t written_size_bound() const { return operands_.size() + 2 * entries_.size(); }
  // Writes `value` as the `which`-th 5-byte operand of a placeholder this DICT wrote into `out`.
  void fill_position(byte_array &out, uint16_t op, int which, int32_t value) const;

 private:
  struct entry {
    uint16_t op;
    uint32_t offset, length;  // in operands_
    size_t position;  // where write put the operands
  };
  const entry *find(uint16_t op) const;
  entry *find(uint16_t op);
  canvas_int_status_t write_entry(byte_array &out, entry &e);

  suite::growable<entry> entries_;
  byte_array operands_;
};

// Lays the CID-keyed font out from its parts; the DICTs are the caller's and get their string ids and
// positions rewritten on the way.
struct cff_font_writer {
  struct font_dict {
    cff_dict *dict;  // holds a Private placeholder of two operands
    cff_dict *private_dict;
    const cff_element *subrs;  // the local subroutines kept; none when the count is 0
    size_t subrs_count;
  };

  cff_element header{};
  const char *subset_name = nullptr;
  cff_dict *top_dict = nullptr;
  cff_index charstrings;  // in subset order
  byte_array fdselect;  // one subset FD per glyph
  suite::growable<font_dict> fds;
  const cff_element *global_subrs = nullptr;  // the caller's
  size_t global_subrs_count = 0;
  cff_index strings;  // the subset's custom strings
  byte_array output;

  // `input_strings` gives the strings the DICTs' string ids refer to, null when they have none.
  canvas_int_status_t write(const cff_string_source *input_strings);

 private:
  canvas_int_status_t subset_dict_strings(cff_dict &dict, const cff_string_source *input_strings);
  size_t size_bound() const;
  canvas_int_status_t write_charset();
  canvas_int_status_t write_fdselect();
  canvas_int_status_t write_fdarray();
  canvas_int_status_t write_private_dicts_and_local_subrs();
};

}  // namespace canvas_cff
