// The one way readers look at a module image: every read is bounds-checked in 64 bits, and bytes past the
// end read as 0, so a reader can take a field first and check the size it needs once.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace cadrel {

struct Image {
  const uint8_t *data = nullptr;
  uint64_t size = 0;

  Image() = default;
  Image(const uint8_t *d, uint64_t n) : data(d), size(d ? n : 0) {}

  bool has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
  uint64_t left(uint64_t offset) const { return offset < size ? size - offset : 0; }
  // Pointer to offset when count bytes are there, else null.
  const uint8_t *at(uint64_t offset, uint64_t count = 0) const { return has(offset, count) ? data + offset : nullptr; }
  Image sub(uint64_t offset, uint64_t count) const {
    if (offset >= size) return Image();
    return Image(data + offset, count < size - offset ? count : size - offset);
  }

  uint8_t u8(uint64_t offset) const { return offset < size ? data[offset] : 0; }
  int8_t s8(uint64_t offset) const { return static_cast<int8_t>(u8(offset)); }
  uint16_t le16(uint64_t offset) const { return static_cast<uint16_t>(u8(offset) | u8(offset + 1) << 8); }
  uint16_t be16(uint64_t offset) const { return static_cast<uint16_t>(u8(offset) << 8 | u8(offset + 1)); }
  uint32_t le32(uint64_t offset) const { return le16(offset) | static_cast<uint32_t>(le16(offset + 2)) << 16; }
  uint32_t be32(uint64_t offset) const { return static_cast<uint32_t>(be16(offset)) << 16 | be16(offset + 2); }
  bool matches(uint64_t offset, const char *text) const {
    size_t n = strlen(text);
    return has(offset, n) && memcmp(data + offset, text, n) == 0;
  }
  // A name of count bytes at offset (zeros past the end) into dst, terminated.
  void name(char *dst, size_t dstSize, uint64_t offset, size_t count) const {
    if (dstSize == 0) return;
    const size_t n = count < dstSize - 1 ? count : dstSize - 1;
    copy(dst, offset, n);
    memset(dst + n, 0, dstSize - n);
  }
  // Copies count bytes (zeros past the end) into dst.
  void copy(void *dst, uint64_t offset, size_t count) const {
    uint8_t *out = static_cast<uint8_t *>(dst);
    for (size_t i = 0; i < count; ++i) out[i] = u8(offset + i);
  }
};

// A fixed record as a format's layout table gives it: each field's offset, width and byte order, and the
// member of the reader's record that takes its value. Fields past the end read as 0, as the image's do.
enum class FieldWidth : uint8_t { U8, Le16, Le32, Be16, Be32 };

template <class Record> struct Field {
  uint32_t offset;
  FieldWidth width;
  uint32_t Record::*member;
};

inline uint32_t FieldValue(const Image &image, uint64_t offset, FieldWidth width) {
  switch (width) {
    case FieldWidth::U8: return image.u8(offset);
    case FieldWidth::Le16: return image.le16(offset);
    case FieldWidth::Le32: return image.le32(offset);
    case FieldWidth::Be16: return image.be16(offset);
    case FieldWidth::Be32: return image.be32(offset);
  }
  return 0;
}

// The record at base, read through its layout table.
template <class Record, size_t N>
Record ReadFields(const Image &image, uint64_t base, const Field<Record> (&layout)[N]) {
  Record record{};
  for (const Field<Record> &f : layout) record.*f.member = FieldValue(image, base + f.offset, f.width);
  return record;
}

// A position moving through an image.
struct Cursor {
  Image image;
  uint64_t pos = 0;

  explicit Cursor(Image i, uint64_t start = 0) : image(i), pos(start) {}
  bool has(uint64_t count) const { return image.has(pos, count); }
  uint64_t left() const { return image.left(pos); }
  const uint8_t *here() const { return image.at(pos); }
  void skip(uint64_t count) { pos += count; }
  uint8_t u8() { return image.u8(pos++); }
  uint16_t le16() {
    pos += 2;
    return image.le16(pos - 2);
  }
  uint16_t be16() {
    pos += 2;
    return image.be16(pos - 2);
  }
  uint32_t le32() {
    pos += 4;
    return image.le32(pos - 4);
  }
  uint32_t be32() {
    pos += 4;
    return image.be32(pos - 4);
  }
};

// Bounded text copies in place of the fixed-size string calls: dst always ends with a terminator.
void CopyName(char *dst, size_t dstSize, const void *src, size_t srcLen);
void CopyText(char *dst, size_t dstSize, const char *src);
// A formatted name, cut to dstSize - 1 characters where it is longer.
void FormatName(char *dst, size_t dstSize, const char *format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace cadrel
