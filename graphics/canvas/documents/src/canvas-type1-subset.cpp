// The Type 1 subsetter: a genuine Type 1 font (PFA or PFB, as quillet opened it) rewritten to keep only the
// charstrings of the subset's glyphs and of the glyphs their seac accents name, with its encoding renumbered
// to the subset, its FontName replaced and its unique identifiers removed. Charstrings, Subrs and OtherSubrs
// are copied as they are. Every offset and length taken from the file is checked against what was read; a
// font that does not add up answers unsupported, so that the fallback embeds it instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas-font-subsetters.h"
#include "canvas-gy-private.h"
#include "canvas-standard-encoding-table.h"
#include "canvas-type1-program.h"
#include "quillet_driver.h"
#include "suite/checked.h"

namespace {

constexpr canvas_int_status_t kUnsupported = CANVAS_INT_STATUS_UNSUPPORTED;
// A glyph name and its nul fit this; a name that fills it may have been cut, and is refused.
constexpr uint32_t kGlyphNameRoom = 256;
constexpr int32_t kLoadUnscaled = GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING | GY_LOAD_NO_BITMAP | GY_LOAD_IGNORE_TRANSFORM;
constexpr unsigned char kPfbMarker = 0x80;
constexpr unsigned char kPfbAscii = 1, kPfbBinary = 2, kPfbEnd = 3;
// A binary encrypted part may come in several PFB segments; more than this many is refused.
constexpr int kMaxEexecPieces = 64;
constexpr size_t kPfbSegmentHeader = 6;
constexpr int kSeac = 32 + 6;  // escaped commands are 32 + their second byte
constexpr int kEscape = 12;
// More glyphs than any Type 1 font has; it keeps the name table's size arithmetic in range.
constexpr uint32_t kMaxFaceGlyphs = 1u << 24;

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool is_delimiter(unsigned char c) { return is_space(c) || std::strchr("()[]{}<>/%", c) != nullptr; }
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The first occurrence of `token` in [p, end) that stands as a token of its own: at the start, after a
// delimiter, or (for a name) with its slash, and followed by a delimiter or the end.
const unsigned char *find_token(const unsigned char *start, const unsigned char *p, const unsigned char *end,
                                const char *token) {
  size_t length = std::strlen(token);
  while (p < end && static_cast<size_t>(end - p) >= length) {
    auto *found = static_cast<const unsigned char *>(memmem(p, static_cast<size_t>(end - p), token, length));
    if (found == nullptr) return nullptr;
    bool starts = found == start || token[0] == '/' || is_delimiter(found[-1]);
    bool ends = found + length == end || is_delimiter(found[length]);
    if (starts && ends) return found;
    p = found + 1;
  }
  return nullptr;
}

// The last such occurrence in [start, end).
const unsigned char *find_last_token(const unsigned char *start, const unsigned char *end, const char *token) {
  size_t length = std::strlen(token);
  if (static_cast<size_t>(end - start) < length) return nullptr;
  for (const unsigned char *p = end - length;; --p) {
    if (std::memcmp(p, token, length) == 0 && (p == start || is_delimiter(p[-1])) &&
        (p + length == end || is_delimiter(p[length])))
      return p;
    if (p == start) return nullptr;
  }
}

const unsigned char *skip_space(const unsigned char *p, const unsigned char *end) {
  while (p < end && is_space(*p)) ++p;
  return p;
}

// Past the white space and the token that follow p; null when that reaches the end.
const unsigned char *skip_token(const unsigned char *p, const unsigned char *end) {
  p = skip_space(p, end);
  while (p < end && !is_space(*p)) ++p;
  return p < end ? p : nullptr;
}

// A decimal number of at most `limit`; null when there are no digits or it exceeds the limit.
const unsigned char *read_decimal(const unsigned char *p, const unsigned char *end, size_t limit, size_t *value) {
  size_t v = 0;
  const unsigned char *digits = p;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<size_t>(*p++ - '0');
    if (v > limit) return nullptr;
  }
  if (p == digits) return nullptr;
  *value = v;
  return p;
}

struct type1_subset {
  canvas_scaled_font_subset_t *subset;
  GY_Face *face;
  uint32_t num_face_glyphs;
  int units_per_em;

  // Per face glyph: its index in the subset (-1: unused) and its width once it is used.
  int *subset_index = nullptr;
  int *face_width = nullptr;
  // The names of the used glyphs only, by subset index; a font's other glyphs are found through quillet.
  uint32_t *name_offset = nullptr;
  char *names = nullptr;  // nul-terminated, one after another
  size_t names_used = 0, names_room = 0;
  uint32_t *by_name = nullptr;  // open-addressed table of subset index + 1 by name hash (0: empty)
  uint32_t by_name_mask = 0;
  // Face glyph of each subset index; seac accents add glyphs after the subset's own.
  uint32_t *order = nullptr;
  uint32_t num_glyphs = 0;

  // The whole font file: the memory stream's own bytes, or a copy read through the stream, in which the
  // encrypted part is then decrypted in place.
  const unsigned char *file = nullptr;
  unsigned char *file_copy = nullptr;
  size_t file_length = 0, font_end = 0;
  size_t header_start = 0, header_length = 0;
  size_t trailer_start = 0;  // the font's own "cleartomark"
  unsigned char *header = nullptr;  // a copy of the clear-text part, in which identifiers are blanked
  size_t eexec_start = 0, eexec_length = 0;  // the first piece
  bool eexec_is_ascii = false;
  // Every piece of the encrypted part, in order (one but for a PFB that splits a binary part).
  struct piece {
    size_t start, length;
  } eexec_pieces[kMaxEexecPieces];
  int num_eexec_pieces = 0;
  unsigned char *clear = nullptr;  // the decrypted eexec part: in file_copy, or a block of its own
  bool clear_owned = false;
  size_t clear_length = 0;
  const char *rd = nullptr, *nd = nullptr;  // the tokens that define a charstring
  int len_iv = 4;

  ~type1_subset() {
    std::free(subset_index);
    std::free(face_width);
    std::free(name_offset);
    std::free(names);
    std::free(by_name);
    std::free(order);
    std::free(file_copy);
    std::free(header);
    if (clear_owned) std::free(clear);
  }

  const char *name_of(uint32_t glyph) const { return names + name_offset[subset_index[glyph]]; }
};

canvas_int_status_t no_memory() { return _canvas_error(CANVAS_STATUS_NO_MEMORY); }

template <class T> T *allocate(size_t count) {
  size_t bytes = 0;
  if (!suite::checked_mul(count != 0 ? count : 1, sizeof(T), bytes)) return nullptr;
  return static_cast<T *>(std::malloc(bytes));
}

uint32_t name_hash(const char *name, size_t length) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return hash;
}

// The used glyph of that name, or -1.
long lookup_used_glyph(const type1_subset *font, const char *name, size_t length) {
  for (uint32_t slot = name_hash(name, length) & font->by_name_mask;; slot = (slot + 1) & font->by_name_mask) {
    uint32_t entry = font->by_name[slot];
    if (entry == 0) return -1;
    uint32_t glyph = font->order[entry - 1];
    const char *candidate = font->name_of(glyph);
    if (std::strncmp(candidate, name, length) == 0 && candidate[length] == '\0') return glyph;
  }
}

// The first face glyph of that name, or -1.
long lookup_glyph(const type1_subset *font, const char *name) {
  long used = lookup_used_glyph(font, name, std::strlen(name));
  if (used >= 0) return used;
  uint32_t glyph = GY_Get_Name_Index(font->face, name);
  // Glyph 0 also stands for no glyph of that name.
  char found[kGlyphNameRoom];
  if (GY_Get_Glyph_Name(font->face, glyph, found, kGlyphNameRoom) != 0 || std::strcmp(found, name) != 0) return -1;
  return glyph;
}

// A name the subset has twice keeps its first glyph.
void add_name(type1_subset *font, uint32_t index) {
  const char *name = font->name_of(font->order[index]);
  size_t length = std::strlen(name);
  if (lookup_used_glyph(font, name, length) >= 0) return;
  uint32_t slot = name_hash(name, length) & font->by_name_mask;
  while (font->by_name[slot] != 0) slot = (slot + 1) & font->by_name_mask;
  font->by_name[slot] = index + 1;
}

// A glyph joins the subset at the next index with its name; its width is taken when its definition is written.
canvas_int_status_t use_glyph(type1_subset *font, uint32_t glyph) {
  if (font->subset_index[glyph] >= 0) return CANVAS_STATUS_SUCCESS;
  char name[kGlyphNameRoom];
  if (GY_Get_Glyph_Name(font->face, glyph, name, kGlyphNameRoom) != 0) return kUnsupported;
  size_t length = std::strlen(name);
  if (length == 0 || length >= kGlyphNameRoom - 1) return kUnsupported;
  if (font->names_room - font->names_used < length + 1) {
    size_t room = font->names_room;
    while (room - font->names_used < length + 1) room *= 2;
    char *grown = static_cast<char *>(std::realloc(font->names, room));
    if (grown == nullptr) return no_memory();
    font->names = grown;
    font->names_room = room;
  }
  // At most half full, so that every probe ends at an empty slot.
  if (2 * (font->num_glyphs + 1) > font->by_name_mask + 1) {
    uint32_t slots = 2 * (font->by_name_mask + 1);
    auto *grown = static_cast<uint32_t *>(std::calloc(slots, sizeof(uint32_t)));
    if (grown == nullptr) return no_memory();
    std::free(font->by_name);
    font->by_name = grown;
    font->by_name_mask = slots - 1;
    for (uint32_t i = 0; i < font->num_glyphs; ++i) add_name(font, i);
  }
  uint32_t index = font->num_glyphs++;
  std::memcpy(font->names + font->names_used, name, length + 1);
  font->name_offset[index] = static_cast<uint32_t>(font->names_used);
  font->names_used += length + 1;
  font->subset_index[glyph] = static_cast<int>(index);
  font->order[index] = glyph;
  add_name(font, index);
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t set_up_glyphs(type1_subset *font) {
  uint32_t n = font->num_face_glyphs;
  if (n > kMaxFaceGlyphs) return kUnsupported;
  font->subset_index = allocate<int>(n);
  font->face_width = allocate<int>(n);
  font->name_offset = allocate<uint32_t>(n);
  font->order = allocate<uint32_t>(n);
  // Room for the subset's own glyphs; seac accents may add more.
  uint32_t expected = font->subset->num_glyphs < n ? font->subset->num_glyphs : n, slots = 16;
  while (slots < 2 * expected) slots *= 2;
  font->by_name = static_cast<uint32_t *>(std::calloc(slots, sizeof(uint32_t)));
  font->by_name_mask = slots - 1;
  font->names_room = 16 * static_cast<size_t>(expected) + kGlyphNameRoom;
  font->names = static_cast<char *>(std::malloc(font->names_room));
  if (!font->subset_index || !font->face_width || !font->name_offset || !font->by_name || !font->order || !font->names)
    return no_memory();
  for (uint32_t g = 0; g < n; ++g) font->subset_index[g] = -1;
  return CANVAS_STATUS_SUCCESS;
}

// The whole font file, through the face's stream: read from offset 0, or a memory stream's own bytes.
canvas_int_status_t read_file(type1_subset *font) {
  GY_Stream *stream = font->face->stream;
  if (stream == nullptr || stream->size == 0) return kUnsupported;
  font->file_length = stream->size;
  if (stream->read == nullptr) {
    if (stream->base == nullptr) return kUnsupported;
    font->file = stream->base;
    return CANVAS_STATUS_SUCCESS;
  }
  font->file_copy = static_cast<unsigned char *>(std::malloc(font->file_length));
  if (font->file_copy == nullptr) return no_memory();
  if (stream->read(stream, 0, font->file_copy, stream->size) != stream->size)
    return _canvas_error(CANVAS_STATUS_READ_ERROR);
  font->file = font->file_copy;
  return CANVAS_STATUS_SUCCESS;
}

uint32_t little_endian_32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The clear-text part, the encrypted part and the end of the font program proper.
canvas_int_status_t find_segments(type1_subset *font) {
  const unsigned char *file = font->file;
  size_t length = font->file_length;
  if (length >= kPfbSegmentHeader && file[0] == kPfbMarker && file[1] == kPfbAscii) {
    // PFB: segments of a 6-byte header (marker, type, 32-bit little-endian length) and their data.
    size_t header_length = little_endian_32(file + 2), p = 0;
    if (!suite::checked_add(kPfbSegmentHeader, header_length, p) || p > length - kPfbSegmentHeader ||
        file[p] != kPfbMarker)
      return kUnsupported;
    font->header_start = kPfbSegmentHeader;
    font->header_length = header_length;
    font->eexec_is_ascii = file[p + 1] == kPfbAscii;
    font->eexec_start = p + kPfbSegmentHeader;
    font->eexec_length = little_endian_32(file + p + 2);
    if (font->eexec_length > length - font->eexec_start) return kUnsupported;
    font->eexec_pieces[0] = {font->eexec_start, font->eexec_length};
    font->num_eexec_pieces = 1;
    p = font->eexec_start + font->eexec_length;
    // Binary segments that follow the first continue the encrypted part.
    while (!font->eexec_is_ascii && length - p >= kPfbSegmentHeader && file[p] == kPfbMarker &&
           file[p + 1] == kPfbBinary) {
      size_t segment = little_endian_32(file + p + 2);
      if (segment > length - p - kPfbSegmentHeader || font->num_eexec_pieces == kMaxEexecPieces) return kUnsupported;
      font->eexec_pieces[font->num_eexec_pieces++] = {p + kPfbSegmentHeader, segment};
      p += kPfbSegmentHeader + segment;
    }
    // The end marker is the two bytes 0x80 0x03 alone.
    while (p < length) {
      if (length - p < 2 || file[p] != kPfbMarker) return kUnsupported;
      if (file[p + 1] == kPfbEnd) break;
      if (length - p < kPfbSegmentHeader) return kUnsupported;
      size_t segment = little_endian_32(file + p + 2);
      if (segment > length - p - kPfbSegmentHeader) return kUnsupported;
      p += kPfbSegmentHeader + segment;
    }
    font->font_end = p;
    return CANVAS_STATUS_SUCCESS;
  }
  // PFA: the clear text runs through "eexec" and the one character after it (a CR LF pair counts as one).
  const unsigned char *eexec = find_token(file, file, file + length, "eexec");
  if (eexec == nullptr) return kUnsupported;
  size_t p = static_cast<size_t>(eexec - file) + 6;
  if (p > length) return kUnsupported;
  if (file[p - 1] == '\r' && p < length && file[p] == '\n') ++p;
  font->header_start = 0;
  font->header_length = p;
  font->eexec_start = p;
  font->eexec_length = length - p;
  font->eexec_pieces[0] = {p, length - p};
  font->num_eexec_pieces = 1;
  font->font_end = length;
  // The encrypted part may be binary even without PFB segments: it is hexadecimal only when its first
  // four characters (after white space) are hex digits.
  const unsigned char *q = skip_space(file + p, file + length);
  font->eexec_is_ascii = file + length - q >= 4;
  for (int i = 0; i < 4 && font->eexec_is_ascii; ++i) font->eexec_is_ascii = hex_value(q[i]) >= 0;
  return CANVAS_STATUS_SUCCESS;
}

// eexec decryption of the encrypted part. Hexadecimal text ends at the first character that is neither a
// digit nor white space; an odd last digit has no partner and is dropped.
canvas_int_status_t decrypt(type1_subset *font) {
  // The trailer may lie inside the encrypted part (a file without segments); it is left as it is.
  size_t length = 0;
  for (int i = 0; i < font->num_eexec_pieces; ++i) length += font->eexec_pieces[i].length;
  if (font->trailer_start > font->eexec_start && font->trailer_start - font->eexec_start < font->eexec_length) {
    length = font->trailer_start - font->eexec_start;
    font->eexec_pieces[0].length = length;
  }
  if (font->file_copy != nullptr) {
    // Later pieces lie further on, so decrypting them in place moves bytes only backwards.
    font->clear = font->file_copy + font->eexec_start;
  } else {
    font->clear = static_cast<unsigned char *>(std::malloc(length != 0 ? length : 1));
    if (font->clear == nullptr) return no_memory();
    font->clear_owned = true;
  }
  uint16_t key = kType1EexecKey;
  size_t n = 0;
  if (font->eexec_is_ascii) {
    // Two digits make one byte, so the bytes never overtake the digits still to be read.
    const unsigned char *in = font->file + font->eexec_start, *end = in + length;
    int high = -1;
    for (; in < end; ++in) {
      int v = hex_value(*in);
      if (v < 0) {
        if (is_space(*in)) continue;
        break;
      }
      if (high < 0) {
        high = v;
      } else {
        font->clear[n++] = static_cast<unsigned char>(high << 4 | v);
        high = -1;
      }
    }
    _canvas_type1_decrypt(font->clear, font->clear, n, &key);
  } else {
    for (int i = 0; i < font->num_eexec_pieces && n < length; ++i) {
      const type1_subset::piece &piece = font->eexec_pieces[i];
      _canvas_type1_decrypt(font->file + piece.start, font->clear + n, piece.length, &key);
      n += piece.length;
    }
  }
  if (n < 4) return kUnsupported;
  // The four random plain bytes that start every eexec part; written back as spaces, so that the output's
  // first cipher bytes are the same for every subset.
  std::memset(font->clear, ' ', 4);
  font->clear_length = n;
  return CANVAS_STATUS_SUCCESS;
}

// The definition tokens and lenIV, which the private dictionary sets before its CharStrings.
canvas_int_status_t read_private_entries(type1_subset *font, const unsigned char *end) {
  const unsigned char *start = font->clear;
  if (find_token(start, start, end, "/-|") != nullptr) {
    font->rd = "-|";
    font->nd = "|-";
  } else if (find_token(start, start, end, "/RD") != nullptr) {
    font->rd = "RD";
    font->nd = "ND";
  } else {
    return kUnsupported;
  }
  const unsigned char *len_iv = find_token(start, start, end, "/lenIV");
  if (len_iv != nullptr) {
    const unsigned char *p = skip_space(len_iv + 6, end);
    bool negative = p < end && *p == '-';
    size_t value = 0;
    if (read_decimal(p + negative, end, 64, &value) == nullptr) return kUnsupported;
    font->len_iv = negative ? -static_cast<int>(value) : static_cast<int>(value);
  }
  return CANVAS_STATUS_SUCCESS;
}

typedef canvas_int_status_t (*glyph_func_t)(type1_subset *font, uint32_t glyph, const unsigned char *name,
                                            size_t name_length, const unsigned char *charstring, size_t length,
                                            void *closure);

// Every "/name length RD <bytes> ND" definition from p on; `func` gets those of used glyphs. *end_out is
// where the definitions end.
canvas_int_status_t for_each_glyph(type1_subset *font, const unsigned char *p, glyph_func_t func, void *closure,
                                   const unsigned char **end_out) {
  const unsigned char *end = font->clear + font->clear_length;
  while (p < end && *p == '/') {
    const unsigned char *name = p + 1;
    const unsigned char *name_end = name;
    while (name_end < end && !is_space(*name_end)) ++name_end;
    size_t name_length = static_cast<size_t>(name_end - name);
    if (name_end == end || name_length >= kGlyphNameRoom - 1) return kUnsupported;
    size_t length = 0;
    p = read_decimal(skip_space(name_end, end), end, font->clear_length, &length);
    if (p == nullptr) return kUnsupported;
    p = skip_token(p, end);  // the RD token
    if (p == nullptr || length > static_cast<size_t>(end - p - 1)) return kUnsupported;
    const unsigned char *charstring = p + 1;
    p = skip_token(charstring + length, end);  // the ND token
    if (p == nullptr) return kUnsupported;
    p = skip_space(p, end);
    long glyph = lookup_used_glyph(font, reinterpret_cast<const char *>(name), name_length);
    if (glyph >= 0) {
      canvas_int_status_t status = func(font, static_cast<uint32_t>(glyph), name, name_length, charstring, length,
                                        closure);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
  }
  *end_out = p;
  return CANVAS_STATUS_SUCCESS;
}

// A seac's base or accent, by StandardEncoding code: the font must have that glyph.
canvas_int_status_t use_standard_encoding_glyph(type1_subset *font, long code) {
  if (code <= 0 || code > 255) return CANVAS_STATUS_SUCCESS;
  const char *name = kStandardEncodingNames[code];
  if (name[0] == '\0') return kUnsupported;
  long glyph = lookup_glyph(font, name);
  if (glyph < 0) return kUnsupported;
  return use_glyph(font, static_cast<uint32_t>(glyph));
}

// A charstring's numbers and commands in order, decrypted as they are read; escaped commands are 32 plus
// their second byte.
class charstring_reader {
 public:
  charstring_reader(const type1_subset *font, const unsigned char *charstring, size_t length)
      : p_(charstring), end_(charstring + length), encrypted_(font->len_iv >= 0) {
    unsigned char skipped;
    for (int k = 0; k < font->len_iv && byte(&skipped); ++k) {
    }
  }
  // False at the end, or inside a number that the charstring cuts short.
  bool next(bool *is_command, long *value) {
    unsigned char v;
    if (!byte(&v)) return false;
    *is_command = v < 32;
    if (v < 32) {
      unsigned char second = 0;
      if (v == kEscape && !byte(&second)) return false;
      *value = v == kEscape ? 32 + second : v;
      return true;
    }
    unsigned char b[4];
    if (v <= 246) {
      *value = v - 139;
    } else if (v <= 254) {
      if (!byte(&b[0])) return false;
      *value = v <= 250 ? (v - 247) * 256 + b[0] + 108 : -(v - 251) * 256 - b[0] - 108;
    } else {
      if (!byte(&b[0]) || !byte(&b[1]) || !byte(&b[2]) || !byte(&b[3])) return false;
      *value = static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    }
    return true;
  }

 private:
  bool byte(unsigned char *out) {
    if (p_ == end_) return false;
    *out = encrypted_ ? _canvas_type1_decrypt_byte(*p_, key_) : *p_;
    ++p_;
    return true;
  }
  const unsigned char *p_, *end_;
  bool encrypted_;
  uint16_t key_ = kType1CharstringKey;
};

constexpr long kHsbw = 13, kSbw = 32 + 7;

// Marks the glyphs that a charstring's seac builds on; a command takes the numbers before it.
canvas_int_status_t look_for_seac(type1_subset *font, uint32_t, const unsigned char *, size_t,
                                  const unsigned char *charstring, size_t length, void *) {
  charstring_reader reader(font, charstring, length);
  long stack[5];
  int depth = 0;
  bool is_command;
  long value;
  while (reader.next(&is_command, &value)) {
    if (!is_command) {
      if (depth < 5) stack[depth++] = value;
      continue;
    }
    if (value == kSeac && depth == 5) {
      canvas_int_status_t status = use_standard_encoding_glyph(font, stack[3]);
      if (status == CANVAS_STATUS_SUCCESS) status = use_standard_encoding_glyph(font, stack[4]);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
    depth = 0;
  }
  return CANVAS_STATUS_SUCCESS;
}

// A glyph's advance in thousandths of an em: from the hsbw or sbw its charstring starts with, else as
// quillet loads the glyph.
canvas_int_status_t take_width(type1_subset *font, uint32_t glyph, const unsigned char *charstring, size_t length) {
  charstring_reader reader(font, charstring, length);
  long stack[4];
  int depth = 0;
  bool is_command = false;
  long value = 0, advance = 0;
  while (reader.next(&is_command, &value) && !is_command)
    if (depth < 4) stack[depth++] = value;
  bool found = is_command && ((value == kHsbw && depth == 2) || (value == kSbw && depth == 4));
  if (found) {
    advance = stack[depth == 2 ? 1 : 2];
  } else {
    GY_Error error = GY_Load_Glyph(font->face, glyph, kLoadUnscaled);
    if (error == GY_Err_Out_Of_Memory) return no_memory();
    if (error != 0) return kUnsupported;
    advance = font->face->glyph->metrics.horiAdvance;
  }
  font->face_width[glyph] = static_cast<int>(advance * 1000 / font->units_per_em);
  return CANVAS_STATUS_SUCCESS;
}

struct writer {
  canvas_type1_buffer_t buffer = {};
  canvas_output_stream_t *output = nullptr;  // appends to buffer
  canvas_type1_eexec_t eexec = {};
  ~writer() {
    if (eexec.stream != nullptr) _canvas_type1_eexec_fini(&eexec);
    if (output != nullptr) _canvas_output_stream_destroy(output);
    std::free(buffer.data);
  }
};

void write_bytes(canvas_output_stream_t *out, const unsigned char *from, const unsigned char *to) {
  _canvas_output_stream_write(out, from, static_cast<unsigned int>(to - from));
}

// Blanks "key <numbers or [numbers]> def" wherever the header defines the key.
void erase_dict_key(unsigned char *start, unsigned char *end, const char *key) {
  size_t key_length = std::strlen(key);
  for (const unsigned char *found = find_token(start, start, end, key); found != nullptr;
       found = find_token(start, found + key_length, end, key)) {
    const unsigned char *p = found + key_length;
    while (p < end && (is_space(*p) || (*p >= '0' && *p <= '9') || *p == '[' || *p == ']')) ++p;
    if (end - p > 3 && std::memcmp(p, "def", 3) == 0)
      std::memset(const_cast<unsigned char *>(found), ' ', p + 3 - found);
  }
}

canvas_int_status_t write_header(type1_subset *font, writer *w, const char *name) {
  canvas_output_stream_t *out = w->output;
  font->header = static_cast<unsigned char *>(std::malloc(font->header_length != 0 ? font->header_length : 1));
  if (font->header == nullptr) return no_memory();
  std::memcpy(font->header, font->file + font->header_start, font->header_length);
  unsigned char *start = font->header, *end = start + font->header_length;
  erase_dict_key(start, end, "/UniqueID");
  erase_dict_key(start, end, "/XUID");
  // What is left of /UniqueID is a test of whether the font is known already: it answers false.
  const unsigned char *p = start;
  const unsigned char *unique = find_token(start, start, end, "/UniqueID");
  if (unique != nullptr) {
    const unsigned char *q = skip_space(unique + 9, end);
    if (end - q > 5 && std::memcmp(q, "known", 5) == 0) {
      write_bytes(out, start, q + 5);
      _canvas_output_stream_printf(out, " pop false ");
      p = q + 5;
    }
  }
  const unsigned char *font_name = find_token(start, p, end, "/FontName");
  if (font_name == nullptr) return kUnsupported;
  write_bytes(out, p, font_name);
  _canvas_output_stream_printf(out, "/FontName /%s def", name);
  const unsigned char *def = find_token(start, font_name + 9, end, "def");
  if (def == nullptr) return kUnsupported;
  p = def + 3;
  const unsigned char *encoding = find_token(start, p, end, "/Encoding");
  if (encoding == nullptr) return kUnsupported;
  write_bytes(out, p, encoding);
  _canvas_output_stream_printf(out, "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n");
  // Code i shows subset glyph i; glyphs that seac adds beyond code 255 are reached through CharStrings only.
  for (uint32_t g = 1; g < font->num_face_glyphs; ++g) {
    int index = font->subset_index[g];
    if (index > 0 && index < 256)
      _canvas_type1_write_encoding_entry(out, static_cast<unsigned>(index), font->name_of(g));
  }
  _canvas_output_stream_printf(out, "readonly def");
  def = find_token(start, encoding + 9, end, "def");
  if (def == nullptr) return kUnsupported;
  write_bytes(out, def + 3, end);
  return _canvas_output_stream_get_status(out);
}

struct write_closure {
  canvas_output_stream_t *eexec;
  uint32_t written;  // a font whose definitions lack a used glyph is refused
};

canvas_int_status_t write_used_glyph(type1_subset *font, uint32_t glyph, const unsigned char *name, size_t name_length,
                                     const unsigned char *charstring, size_t length, void *closure) {
  canvas_int_status_t status = take_width(font, glyph, charstring, length);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  ++static_cast<write_closure *>(closure)->written;
  canvas_output_stream_t *eexec = static_cast<write_closure *>(closure)->eexec;
  _canvas_output_stream_write(eexec, "/", 1);
  _canvas_output_stream_write(eexec, name, static_cast<unsigned int>(name_length));
  _canvas_output_stream_printf(eexec, " %lu %s ", static_cast<unsigned long>(length), font->rd);
  _canvas_output_stream_write(eexec, charstring, static_cast<unsigned int>(length));
  _canvas_output_stream_printf(eexec, "%s\n", font->nd);
  return _canvas_output_stream_get_status(eexec);
}

canvas_int_status_t subset_font(type1_subset *font, const char *name, bool hex_encode, canvas_type1_subset_t *result,
                                const char *base_font) {
  canvas_int_status_t status = set_up_glyphs(font);
  canvas_scaled_font_subset_t *subset = font->subset;
  for (unsigned int i = 0; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    uint32_t glyph = subset->glyphs[i];
    // Each subset glyph once, at its own index.
    if (glyph >= font->num_face_glyphs || font->subset_index[glyph] >= 0) return kUnsupported;
    status = use_glyph(font, glyph);
  }
  if (status == CANVAS_STATUS_SUCCESS) status = read_file(font);
  if (status == CANVAS_STATUS_SUCCESS) status = find_segments(font);
  if (status == CANVAS_STATUS_SUCCESS) {
    const unsigned char *cleartomark = find_last_token(font->file + font->eexec_start, font->file + font->font_end,
                                                       "cleartomark");
    if (cleartomark == nullptr) return kUnsupported;
    font->trailer_start = static_cast<size_t>(cleartomark - font->file);
    status = decrypt(font);
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;

  const unsigned char *clear = font->clear, *clear_end = clear + font->clear_length;
  const unsigned char *char_strings = find_token(clear, clear, clear_end, "/CharStrings");
  if (char_strings == nullptr) return kUnsupported;
  status = read_private_entries(font, char_strings);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  size_t count = 0;
  const unsigned char *after_count = read_decimal(skip_space(char_strings + 12, clear_end), clear_end,
                                                  font->clear_length, &count);
  if (after_count == nullptr) return kUnsupported;
  auto *first = static_cast<const unsigned char *>(
      std::memchr(after_count, '/', static_cast<size_t>(clear_end - after_count)));
  if (first == nullptr) return kUnsupported;
  const unsigned char *definitions_end = nullptr;
  status = for_each_glyph(font, first, look_for_seac, nullptr, &definitions_end);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const unsigned char *close = find_token(clear, definitions_end, clear_end, "closefile");
  if (close == nullptr) return kUnsupported;
  const unsigned char *private_end = close + 9 < clear_end ? close + 10 : clear_end;

  writer w;
  w.output = _canvas_output_stream_create(_canvas_type1_buffer_write, nullptr, &w.buffer);
  status = _canvas_output_stream_get_status(w.output);
  if (status == CANVAS_STATUS_SUCCESS) status = write_header(font, &w, name);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  unsigned long header_size = static_cast<unsigned long>(_canvas_output_stream_get_position(w.output));

  status = _canvas_type1_eexec_init(&w.eexec, w.output, hex_encode);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *eexec = w.eexec.stream;
  write_bytes(eexec, clear, char_strings);
  _canvas_output_stream_printf(eexec, "/CharStrings %u", font->num_glyphs);
  write_bytes(eexec, after_count, first);
  write_closure written = {eexec, 0};
  status = for_each_glyph(font, first, write_used_glyph, &written, &definitions_end);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (written.written != font->num_glyphs) return kUnsupported;
  write_bytes(eexec, definitions_end, private_end);
  status = _canvas_type1_eexec_fini(&w.eexec);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_write(w.output, "\n", 1);
  unsigned long data_end = static_cast<unsigned long>(_canvas_output_stream_get_position(w.output));

  // The trailer: zeros, then the font's own text from cleartomark to its end.
  _canvas_type1_write_zeros(w.output);
  write_bytes(w.output, font->file + font->trailer_start, font->file + font->font_end);
  _canvas_output_stream_write(w.output, "\n", 1);
  status = _canvas_output_stream_get_status(w.output);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  unsigned long end = static_cast<unsigned long>(_canvas_output_stream_get_position(w.output));

  auto *widths = allocate<int32_t>(font->num_glyphs);
  char *base = strdup(base_font);
  if (widths == nullptr || base == nullptr) {
    std::free(widths);
    std::free(base);
    return no_memory();
  }
  for (uint32_t i = 0; i < font->num_glyphs; ++i) widths[i] = font->face_width[font->order[i]];
  auto thousandths = [font](long v) { return static_cast<int32_t>(v * 1000 / font->units_per_em); };
  *result = {};
  result->base_font = base;
  result->widths = widths;
  result->x_min = thousandths(font->face->bbox.xMin);
  result->y_min = thousandths(font->face->bbox.yMin);
  result->x_max = thousandths(font->face->bbox.xMax);
  result->y_max = thousandths(font->face->bbox.yMax);
  result->ascent = thousandths(font->face->ascender);
  result->descent = thousandths(font->face->descender);
  result->data = w.buffer.data;
  w.buffer.data = nullptr;
  result->header_length = header_size;
  result->data_length = data_end - header_size;
  result->trailer_length = end - data_end;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_int_status_t _canvas_type1_subset_init(canvas_type1_subset_t *result, const char *name,
                                              canvas_scaled_font_subset_t *font_subset, bool hex_encode) {
  canvas_scaled_font_t *scaled_font = font_subset->scaled_font;
  if (!_canvas_scaled_font_is_gy(scaled_font)) return kUnsupported;
  auto *gy_font = reinterpret_cast<canvas_gy_scaled_font_t *>(scaled_font);
  if (gy_font->gy_options.load_flags & CANVAS_GY_LOAD_VERTICAL_LAYOUT) return kUnsupported;
  canvas_gy_unscaled_font_t *unscaled = gy_font->unscaled;
  canvas_status_t lock_status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(unscaled, &lock_status);
  if (face == nullptr) return lock_status;
  PsFontInfo info;
  canvas_int_status_t status = kUnsupported;
  if (GY_Get_PS_Font_Info(face, &info) == 0 && !(face->face_flags & GY_FACE_FLAG_SFNT) && face->num_glyphs > 0 &&
      face->units_per_EM > 0) {
    char *font_name = _canvas_postscript_name_create(name, font_subset);
    // The family name without its spaces; as an embedded subset, the base font is "TAG+Name".
    char family[249];
    if (face->family_name != nullptr) {
      size_t n = 0;
      for (const char *p = face->family_name; *p != '\0' && n < sizeof family - 1; ++p)
        if (*p != ' ') family[n++] = *p;
      family[n] = '\0';
    } else {
      std::snprintf(family, sizeof family, "CanvasFont-%u-%u", font_subset->font_id, font_subset->subset_id);
    }
    char tag[7];
    _canvas_font_subset_tag(font_subset, family, tag);
    char base_font[256];
    std::snprintf(base_font, sizeof base_font, "%s+%s", tag, family);
    if (font_name == nullptr) {
      status = CANVAS_STATUS_NO_MEMORY;
    } else {
      type1_subset font;
      font.subset = font_subset;
      font.face = face;
      font.num_face_glyphs = static_cast<uint32_t>(face->num_glyphs);
      font.units_per_em = face->units_per_EM;
      status = subset_font(&font, font_name, hex_encode, result, base_font);
    }
    std::free(font_name);
  }
  _canvas_gy_unscaled_font_unlock_face(unscaled);
  return status;
}
