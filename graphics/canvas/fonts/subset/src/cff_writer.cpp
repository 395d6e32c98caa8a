// INDEXes, DICTs and the CID-keyed font layout shared by the CFF subsetter and the CFF fallback.
#include "cff_writer.h"

#include <cstring>

#include "suite/byte_order.h"

namespace canvas_cff {

namespace {

// Reads and writes the INDEX and DICT structures of CFF data and lays out a whole CID-keyed font
// in one growing buffer. A DICT keeps its operands as raw bytes beside a list of operators; edits
// append new bytes, and writing records where each operator's operands landed. The font writer
// first settles strings and placeholders, then reserves a bound for the total, then emits the
// parts in file order. As each part starts, its position is patched into the DICT already written,
// so a DICT must be written before anything it points at.
constexpr size_t position_size = 5;  // 29 and a big-endian 32-bit value
// Operators whose single operand is a string id. ROS also holds string ids but stays out, because
// write gives it ids that already refer to the new strings.
constexpr uint16_t string_ops[] = {OP_VERSION, OP_NOTICE,     OP_COPYRIGHT,    OP_FULLNAME, OP_FAMILYNAME,
                                   OP_WEIGHT,  OP_POSTSCRIPT, OP_BASEFONTNAME, OP_FONTNAME};

void put_position(unsigned char *at, int32_t value) {
  at[0] = 29;
  suite::store_be32(at + 1, static_cast<uint32_t>(value));
}

bool append_u16(byte_array &out, size_t value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return append_bytes(out, b, 2);
}

// Reads one DICT operand number's integer value; false for a real or a byte that starts none.
bool decode_integer(const unsigned char *p, size_t length, size_t &used, int32_t &value) {
  if (length == 0) return false;
  const unsigned b = p[0];
  if (b == 28 && length >= 3) {
    // The cast through int16_t restores the sign: the bytes FF 38 load as 0xFF38 and become -200.
    value = static_cast<int16_t>(suite::load_be16(p + 1));
    used = 3;
  } else if (b == 29 && length >= 5) {
    value = static_cast<int32_t>(suite::load_be32(p + 1));
    used = 5;
  } else if (b >= 32 && b <= 246) {
    value = static_cast<int32_t>(b) - 139;
    used = 1;
  } else if (b >= 247 && b <= 250 && length >= 2) {
    // Inverse of the two-byte form in encode_integer: the bytes 250 124 give 3 * 256 + 124 + 108 =
    // 1000, and 254 124 give -1000 in the branch below.
    value = (static_cast<int32_t>(b) - 247) * 256 + p[1] + 108;
    used = 2;
  } else if (b >= 251 && b <= 254 && length >= 2) {
    value = -(static_cast<int32_t>(b) - 251) * 256 - p[1] - 108;
    used = 2;
  } else {
    // Reached for truncated numbers as well, since no other branch accepts their first byte. used
    // and value are then left as they were.
    return false;
  }
  return true;
}

}  // namespace

// Grows to exactly the size asked for; doubling is left to append_bytes. When realloc fails the
// old block is still owned and unchanged, so the array stays usable.
bool byte_array::reserve(size_t wanted) {
  if (wanted <= capacity_) return true;
  if (wanted > PTRDIFF_MAX) return false;
  auto *grown = static_cast<unsigned char *>(std::realloc(data_, wanted));
  if (grown == nullptr) return false;
  data_ = grown;
  capacity_ = wanted;
  return true;
}

bool byte_array::resize(size_t n, unsigned char fill) {
  if (n > capacity_ && !reserve(n)) return false;
  if (n > size_) std::memset(data_ + size_, fill, n - size_);
  size_ = n;
  return true;
}

// Forgets the block so that the destructor has nothing to free. It came from realloc, so the new
// owner must release it with std::free.
unsigned char *byte_array::release() {
  unsigned char *block = data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
  return block;
}

// The source must not lie inside out, because growing may move the block before the copy is made.
bool append_bytes(byte_array &out, const void *data, size_t length) {
  // Returning here lets callers pass a null pointer with zero length, which memcpy does not
  // permit.
  if (length == 0) return true;
  const size_t old = out.size();
  if (length > SIZE_MAX - old) return false;
  if (old + length > out.capacity()) {
    const size_t doubled = out.capacity() > SIZE_MAX / 2 ? SIZE_MAX : out.capacity() * 2;
    if (!out.reserve(doubled > old + length ? doubled : old + length)) return false;
  }
  (void)out.resize(old + length);  // reserved: cannot fail
  std::memcpy(out.data() + old, data, length);
  return true;
}

// The one-byte form covers first bytes 32 to 246, and the two-byte forms start at 247 for positive
// and 251 for negative values. For 1000, 892 / 256 = 3 and 892 % 256 = 124, giving 250 124. Values
// outside 16 bits take the five-byte form.
size_t encode_integer(int32_t v, unsigned char out[5]) {
  if (v >= -107 && v <= 107) {
    out[0] = static_cast<unsigned char>(v + 139);
    return 1;
  }
  if (v >= 108 && v <= 1131) {
    out[0] = static_cast<unsigned char>((v - 108) / 256 + 247);
    out[1] = static_cast<unsigned char>((v - 108) % 256);
    return 2;
  }
  if (v >= -1131 && v <= -108) {
    out[0] = static_cast<unsigned char>((-v - 108) / 256 + 251);
    out[1] = static_cast<unsigned char>((-v - 108) % 256);
    return 2;
  }
  if (v >= -32768 && v <= 32767) {
    out[0] = 28;
    suite::store_be16(out + 1, static_cast<uint16_t>(v));
    return 3;
  }
  put_position(out, v);
  return 5;
}

// Elements are views into data, so data must outlive the index. On failure position may already
// have moved and index may hold part of the elements; only the success path leaves position at the
// first byte after the INDEX.
canvas_int_status_t index_read(cff_index &index, const unsigned char *data, size_t size, size_t &position) {
  index.clear();
  if (position > size || size - position < 2) return CANVAS_INT_STATUS_UNSUPPORTED;
  const size_t count = suite::load_be16(data + position);
  position += 2;
  // An empty INDEX is just its two count bytes, with no offset size and no offsets.
  if (count == 0) return CANVAS_STATUS_SUCCESS;
  if (size - position < 1) return CANVAS_INT_STATUS_UNSUPPORTED;
  const size_t off_size = data[position++];
  // Dividing the space left avoids an overflow in the product. There is one offset more than there
  // are elements, as the last one marks the end of the data.
  if (off_size < 1 || off_size > 4 || (size - position) / off_size < count + 1) return CANVAS_INT_STATUS_UNSUPPORTED;
  const unsigned char *offsets = data + position;
  // Offsets count from the byte before the data, which follows the offsets.
  const size_t base = position + (count + 1) * off_size - 1;
  auto offset = [&](size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < off_size; ++k) v = v << 8 | offsets[i * off_size + k];
    return static_cast<size_t>(v);
  };
  if (offset(0) != 1) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (!index.reserve(count)) return CANVAS_STATUS_NO_MEMORY;
  size_t start = 1;
  for (size_t i = 1; i <= count; ++i) {
    const size_t end = offset(i);
    // Offsets may repeat, which gives an empty element, but may not go back or pass the end of the
    // input.
    if (end < start || end > size - base) return CANVAS_INT_STATUS_UNSUPPORTED;
    (void)index.push_back({data + base + start, static_cast<uint32_t>(end - start)});
    start = end;
  }
  position = base + start;
  return CANVAS_STATUS_SUCCESS;
}

// The elements must not point into out, which may be reallocated here.
canvas_int_status_t index_write(byte_array &out, const cff_element *elements, size_t count) {
  if (count > 0xFFFF) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (!append_u16(out, count)) return CANVAS_STATUS_NO_MEMORY;
  if (count == 0) return CANVAS_STATUS_SUCCESS;
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) total += elements[i].length;
  if (total + 1 > 0xFFFFFFFFu) return CANVAS_INT_STATUS_UNSUPPORTED;
  // The last offset is total + 1 and decides the width: 254 data bytes end at offset 255 and need
  // one byte per offset, while 255 data bytes end at 256 and need two.
  const size_t off_size = total + 1 <= 0xFF ? 1 : total + 1 <= 0xFFFF ? 2 : total + 1 <= 0xFFFFFF ? 3 : 4;
  const size_t start = out.size();
  const size_t table = 1 + (count + 1) * off_size;
  // Room for the data is reserved along with the offset table, so p stays valid and the appends
  // below cannot fail.
  if (!out.reserve(start + table + total) || !out.resize(start + table)) return CANVAS_STATUS_NO_MEMORY;
  unsigned char *p = out.data() + start;
  *p++ = static_cast<unsigned char>(off_size);
  uint32_t offset = 1;
  for (size_t i = 0; i <= count; ++i) {
    for (size_t k = off_size; k-- > 0;) *p++ = static_cast<unsigned char>(offset >> (8 * k));
    if (i < count) offset += elements[i].length;
  }
  for (size_t i = 0; i < count; ++i) (void)append_bytes(out, elements[i].data, elements[i].length);
  return CANVAS_STATUS_SUCCESS;
}

const cff_dict::entry *cff_dict::find(uint16_t op) const {
  for (const entry &e : entries_)
    if (e.op == op) return &e;
  return nullptr;
}

cff_dict::entry *cff_dict::find(uint16_t op) {
  for (entry &e : entries_)
    if (e.op == op) return &e;
  return nullptr;
}

// Walks number by number without decoding and cuts the bytes at operators. Entries already present
// are kept, and an operator that occurs twice keeps its first place with its last operands.
canvas_int_status_t cff_dict::read(const unsigned char *data, size_t length) {
  size_t p = 0, start = 0;
  while (p < length) {
    const unsigned b = data[p];
    if (b <= 21) {
      uint16_t op = static_cast<uint16_t>(b);
      size_t op_length = 1;
      if (b == 12) {
        if (length - p < 2) return CANVAS_INT_STATUS_UNSUPPORTED;
        op = static_cast<uint16_t>(0x0C00 | data[p + 1]);
        op_length = 2;
      }
      CFF_TRY(set(op, data + start, p - start));
      p += op_length;
      start = p;
      continue;
    }
    size_t n = 0;
    if (b == 28) {
      n = 3;
    } else if (b == 29) {
      n = 5;
    } else if (b == 30) {
      // A real runs through the byte whose low nibble ends it.
      size_t q = p + 1;
      while (q < length && (data[q] & 0x0F) != 0x0F) ++q;
      if (q == length) return CANVAS_INT_STATUS_UNSUPPORTED;
      n = q + 1 - p;
    } else if (b >= 32 && b <= 246) {
      n = 1;
    } else if (b >= 247 && b <= 254) {
      n = 2;
    } else {
      // Bytes 22 to 27, 31 and 255 start neither an operator nor a number in a DICT.
      return CANVAS_INT_STATUS_UNSUPPORTED;
    }
    if (n > length - p) return CANVAS_INT_STATUS_UNSUPPORTED;
    p += n;
  }
  // Operands that no operator takes.
  if (start != length) return CANVAS_INT_STATUS_UNSUPPORTED;
  return CANVAS_STATUS_SUCCESS;
}

bool cff_dict::integers(uint16_t op, int32_t *values, int max, int &count) const {
  const entry *e = find(op);
  if (e == nullptr) return false;
  count = 0;
  const unsigned char *p = operands_.data() + e->offset;
  size_t left = e->length;
  while (left > 0) {
    size_t used = 0;
    int32_t value = 0;
    if (!decode_integer(p, left, used, value)) return false;
    // count goes on past max, so a caller can tell that there were more operands than it asked
    // for.
    if (count < max) values[count] = value;
    ++count;
    p += used;
    left -= used;
  }
  return true;
}

// Replacing an operator appends the new operands and leaves the old ones as dead bytes in
// operands_. The operands passed in must therefore not point into operands_, which may move.
canvas_int_status_t cff_dict::set(uint16_t op, const unsigned char *operands, size_t length) {
  if (length > 0xFFFF) return CANVAS_INT_STATUS_UNSUPPORTED;
  const size_t offset = operands_.size();
  if (offset > 0xFFFFFFFFu - length) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (!append_bytes(operands_, operands, length)) return CANVAS_STATUS_NO_MEMORY;
  entry *e = find(op);
  if (e == nullptr) {
    if (!entries_.push_back({op, 0, 0, 0})) return CANVAS_STATUS_NO_MEMORY;
    e = &entries_.back();
  }
  e->offset = static_cast<uint32_t>(offset);
  e->length = static_cast<uint32_t>(length);
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t cff_dict::set_integers(uint16_t op, const int32_t *values, int count) {
  unsigned char bytes[48 * 5];
  size_t length = 0;
  for (int i = 0; i < count && i < 48; ++i) length += encode_integer(values[i], bytes + length);
  return set(op, bytes, length);
}

// Zero is written in the five-byte form on purpose: encode_integer would give one byte and leave
// no room for the real value. count may be at most 2, the size of the buffer.
canvas_int_status_t cff_dict::set_placeholder(uint16_t op, int count) {
  unsigned char bytes[2 * position_size];
  for (int i = 0; i < count && i < 2; ++i) put_position(bytes + i * position_size, 0);
  return set(op, bytes, static_cast<size_t>(count) * position_size);
}

// Closes the gap in place and keeps the order of the rest. The operand bytes stay in operands_ and
// still count in written_size_bound.
void cff_dict::remove(uint16_t op) {
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].op != op) entries_[kept++] = entries_[i];
  entries_.truncate(kept);
}

canvas_int_status_t cff_dict::write_entry(byte_array &out, entry &e) {
  // Counted from the start of out, so it survives reallocation, but holds only for the buffer of
  // the latest write.
  e.position = out.size();
  // An escaped operator such as 0x0C1E goes out as the two bytes 12 and 0x1E; a plain one such as
  // 17 uses only the first.
  const unsigned char op[2] = {static_cast<unsigned char>(e.op >> 8 ? 12 : e.op), static_cast<unsigned char>(e.op)};
  if (!append_bytes(out, operands_.data() + e.offset, e.length) || !append_bytes(out, op, e.op >> 8 ? 2 : 1))
    return CANVAS_STATUS_NO_MEMORY;
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t cff_dict::write(byte_array &out) {
  // A CID-keyed Top DICT must begin with ROS, yet the writer adds it after the operators the DICT
  // may already hold.
  if (entry *ros = find(OP_ROS)) CFF_TRY(write_entry(out, *ros));
  for (entry &e : entries_)
    if (e.op != OP_ROS) CFF_TRY(write_entry(out, e));
  return CANVAS_STATUS_SUCCESS;
}

// The operator must be present, set by set_placeholder and already written to this same out;
// otherwise the five bytes land on other data. which counts operands from 0, so 1 is five bytes
// further on.
void cff_dict::fill_position(byte_array &out, uint16_t op, int which, int32_t value) const {
  const entry *e = find(op);
  put_position(out.data() + e->position + static_cast<size_t>(which) * position_size, value);
}

// Moves each custom string the DICT refers to into the new String INDEX and points the DICT at it.
// Ids below 391 name standard strings and stay. Ids are rewritten in place, so a DICT may pass
// through here only once: a second pass would look up new ids in the input. A string used by two
// operators is added twice.
canvas_int_status_t cff_font_writer::subset_dict_strings(cff_dict &dict, const cff_string_source *input_strings) {
  for (uint16_t op : string_ops) {
    if (!dict.has(op)) continue;
    int32_t id = 0;
    int count = 0;
    if (!dict.integers(op, &id, 1, count) || count != 1) return CANVAS_INT_STATUS_UNSUPPORTED;
    if (id < first_custom_string) continue;
    if (input_strings == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
    cff_element string;
    CFF_TRY(input_strings->get(input_strings->closure, static_cast<size_t>(id - first_custom_string), &string));
    if (!strings.push_back(string)) return CANVAS_STATUS_NO_MEMORY;
    // The string just added is the last one: with Adobe and Identity already at 391 and 392, the
    // first moved string becomes 393.
    const int32_t new_id = first_custom_string + static_cast<int32_t>(strings.size() - 1);
    CFF_TRY(dict.set_integers(op, &new_id, 1));
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t cff_font_writer::write_charset() {
  // The size of the output before anything is appended is where this part starts. The other
  // writers rely on the same order.
  top_dict->fill_position(output, OP_CHARSET, 0, static_cast<int32_t>(output.size()));
  // Identity: glyph i is CID i. One glyph (.notdef alone) has no entries at all; a range there would claim
  // nLeft = 65535.
  const size_t count = charstrings.size();
  if (count < 2) {
    const unsigned char empty = 0;
    return append_bytes(output, &empty, 1) ? CANVAS_STATUS_SUCCESS : CANVAS_STATUS_NO_MEMORY;
  }
  // Format 2 with a single range from CID 1; .notdef is implied. The last field counts the glyphs
  // after the first in the range, so 300 glyphs give 298, stored as 1 42.
  const unsigned char range[5] = {2, 0, 1, static_cast<unsigned char>((count - 2) >> 8),
                                  static_cast<unsigned char>(count - 2)};
  return append_bytes(output, range, sizeof range) ? CANVAS_STATUS_SUCCESS : CANVAS_STATUS_NO_MEMORY;
}

canvas_int_status_t cff_font_writer::write_fdselect() {
  top_dict->fill_position(output, OP_FDSELECT, 0, static_cast<int32_t>(output.size()));
  // The range count precedes the ranges, so runs are counted in a first pass. FDs 0 0 1 1 0 make
  // three ranges starting at glyphs 0, 2 and 4, followed by the glyph count 5 as the end marker.
  size_t ranges = 0;
  for (size_t g = 0; g < fdselect.size(); ++g)
    if (g == 0 || fdselect[g] != fdselect[g - 1]) ++ranges;
  const unsigned char format = 3;
  if (!append_bytes(output, &format, 1) || !append_u16(output, ranges)) return CANVAS_STATUS_NO_MEMORY;
  for (size_t g = 0; g < fdselect.size(); ++g) {
    if (g != 0 && fdselect[g] == fdselect[g - 1]) continue;
    if (!append_u16(output, g) || !append_bytes(output, &fdselect[g], 1)) return CANVAS_STATUS_NO_MEMORY;
  }
  return append_u16(output, fdselect.size()) ? CANVAS_STATUS_SUCCESS : CANVAS_STATUS_NO_MEMORY;
}

// The DICT lengths are known only after writing, so this INDEX uses fixed four-byte offsets and
// fills each one in once its element is out. Writing the font DICTs here also records where their
// Private operands lie, which the next step needs.
canvas_int_status_t cff_font_writer::write_fdarray() {
  top_dict->fill_position(output, OP_FDARRAY, 0, static_cast<int32_t>(output.size()));
  const size_t count = fds.size();
  const unsigned char off_size = 4;
  if (!append_u16(output, count) || !append_bytes(output, &off_size, 1)) return CANVAS_STATUS_NO_MEMORY;
  const size_t offsets = output.size();
  if (!output.reserve(offsets + 4 * (count + 1)) || !output.resize(offsets + 4 * (count + 1)))
    return CANVAS_STATUS_NO_MEMORY;
  // Offsets count from the byte before the first element, hence the minus one; an offset stored
  // after element i is the end of i and the start of the next.
  const size_t data = output.size() - 1;
  suite::store_be32(output.data() + offsets, 1);
  for (size_t i = 0; i < count; ++i) {
    CFF_TRY(fds[i].dict->write(output));
    suite::store_be32(output.data() + offsets + 4 * (i + 1), static_cast<uint32_t>(output.size() - data));
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t cff_font_writer::write_private_dicts_and_local_subrs() {
  suite::growable<size_t> positions;
  if (!positions.reserve(fds.size())) return CANVAS_STATUS_NO_MEMORY;
  for (font_dict &fd : fds) {
    const size_t position = output.size();
    (void)positions.push_back(position);
    CFF_TRY(fd.private_dict->write(output));
    // Private takes the size first and the position second. The size is taken before any
    // subroutines are appended, so it covers the DICT alone.
    fd.dict->fill_position(output, OP_PRIVATE, 0, static_cast<int32_t>(output.size() - position));
    fd.dict->fill_position(output, OP_PRIVATE, 1, static_cast<int32_t>(position));
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].subrs_count == 0) continue;
    // Unlike the other positions, Subrs counts from the start of its own private DICT, which is
    // why those starts were kept. The DICT must already hold a Subrs placeholder when there are
    // subroutines.
    fds[i].private_dict->fill_position(output, OP_SUBRS, 0, static_cast<int32_t>(output.size() - positions[i]));
    CFF_TRY(index_write(output, fds[i].subrs, fds[i].subrs_count));
  }
  return CANVAS_STATUS_SUCCESS;
}

// Every part with room to spare only in DICTs (replaced operands stay counted), so one block holds the font.
size_t cff_font_writer::size_bound() const {
  auto index_bound = [](const cff_element *elements, size_t count) {
    size_t data = 0;
    for (size_t i = 0; i < count; ++i) data += elements[i].length;
    const size_t off_size = data + 1 <= 0xFF ? 1 : data + 1 <= 0xFFFF ? 2 : data + 1 <= 0xFFFFFF ? 3 : 4;
    return 3 + off_size * (count + 1) + data;
  };
  const cff_element name = {nullptr, static_cast<uint32_t>(std::strlen(subset_name))};
  // The terms follow the order of the output. The 11 is the Top DICT INDEX around its one element,
  // the first 5 the charset, and the second 5 plus 3 per glyph an FDSelect in which every glyph
  // starts a new range.
  size_t total = header.length + index_bound(&name, 1) + 11 + top_dict->written_size_bound() +
                 index_bound(strings.data(), strings.size()) + index_bound(global_subrs, global_subrs_count) + 5 + 5 +
                 3 * fdselect.size() + index_bound(charstrings.data(), charstrings.size()) + 3 + 4 * (fds.size() + 1);
  for (const font_dict &fd : fds) {
    total += fd.dict->written_size_bound() + fd.private_dict->written_size_bound();
    if (fd.subrs_count != 0) total += index_bound(fd.subrs, fd.subrs_count);
  }
  return total;
}

// Meant for a single run on a writer whose strings and output are still empty, since the ids in
// ROS assume that Adobe and Identity come first.
canvas_int_status_t cff_font_writer::write(const cff_string_source *input_strings) {
  static const unsigned char adobe[] = "Adobe", identity[] = "Identity";
  const size_t count = charstrings.size();
  // The glyph count must fit the 16-bit count of an INDEX, and FDSelect needs at least one font
  // DICT to refer to.
  if (count == 0 || count > 0xFFFF || fds.empty()) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (!strings.push_back({adobe, 5}) || !strings.push_back({identity, 8})) return CANVAS_STATUS_NO_MEMORY;
  const int32_t ros[3] = {first_custom_string, first_custom_string + 1, 0};
  const int32_t cid_count = static_cast<int32_t>(count);
  CFF_TRY(top_dict->set_integers(OP_ROS, ros, 3));
  CFF_TRY(top_dict->set_integers(OP_CIDCOUNT, &cid_count, 1));
  // Also replaces positions read from an input font, which mean nothing in the new layout.
  for (uint16_t op : {OP_CHARSTRINGS, OP_FDSELECT, OP_FDARRAY, OP_CHARSET}) CFF_TRY(top_dict->set_placeholder(op, 1));
  CFF_TRY(subset_dict_strings(*top_dict, input_strings));
  for (font_dict &fd : fds) {
    CFF_TRY(subset_dict_strings(*fd.dict, input_strings));
    CFF_TRY(subset_dict_strings(*fd.private_dict, input_strings));
    // A private DICT keeps Subrs only with subroutines to point at.
    if (fd.subrs_count == 0) fd.private_dict->remove(OP_SUBRS);
  }

  // The bound is valid only once all DICT edits are done, because each edit adds operand bytes.
  if (!output.reserve(size_bound()) || !append_bytes(output, header.data, header.length))
    return CANVAS_STATUS_NO_MEMORY;
  const cff_element name = {reinterpret_cast<const unsigned char *>(subset_name),
                            static_cast<uint32_t>(std::strlen(subset_name))};
  CFF_TRY(index_write(output, &name, 1));
  // The Top DICT INDEX: one element, 4-byte offsets, the second filled in once the DICT's length is known.
  const unsigned char top_index[7] = {0, 1, 4, 0, 0, 0, 1};
  const unsigned char end_offset[4] = {};
  if (!append_bytes(output, top_index, sizeof top_index) || !append_bytes(output, end_offset, 4))
    return CANVAS_STATUS_NO_MEMORY;
  const size_t top_start = output.size();
  CFF_TRY(top_dict->write(output));
  // The four bytes before the DICT are its end offset, which is the length plus one as offsets
  // start at 1.
  suite::store_be32(output.data() + top_start - 4, static_cast<uint32_t>(output.size() - top_start + 1));
  CFF_TRY(index_write(output, strings.data(), strings.size()));
  CFF_TRY(index_write(output, global_subrs, global_subrs_count));
  CFF_TRY(write_charset());
  CFF_TRY(write_fdselect());
  top_dict->fill_position(output, OP_CHARSTRINGS, 0, static_cast<int32_t>(output.size()));
  CFF_TRY(index_write(output, charstrings.data(), charstrings.size()));
  CFF_TRY(write_fdarray());
  CFF_TRY(write_private_dicts_and_local_subrs());
  // DICT positions are signed 32-bit integers. Those patched in above were cast without a check,
  // so a larger output is rejected as a whole here.
  if (output.size() > 0x7FFFFFFF) return CANVAS_INT_STATUS_UNSUPPORTED;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace canvas_cff
