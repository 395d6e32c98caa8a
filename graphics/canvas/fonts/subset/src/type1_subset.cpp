// The Type 1 subsetter: a genuine Type 1 font (PFA or PFB, as quillet opened it) rewritten to keep only the
// charstrings of the subset's glyphs and of the glyphs their seac accents name, with its encoding renumbered
// to the subset, its FontName replaced and its unique identifiers removed. Charstrings, Subrs and OtherSubrs
// are copied as they are. Every offset and length taken from the file is checked against what was read; a
// font that does not add up answers unsupported, so that the fallback embeds it instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "font_subsetters.h"
#include "gy_private.h"
#include "quillet_driver.h"
#include "standard_encoding_table.h"
#include "suite/checked.h"
#include "suite/heap.h"
#include "type1_program.h"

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
// More glyphs than any Type 1 font has; it keeps the per-glyph tables' size arithmetic in range.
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

  // Per face glyph: its index in the subset (-1: unused).
  int *subset_index = nullptr;
  // By subset index, room for glyphs_room: the width once the glyph's definition is written, and the
  // name. Only the used glyphs are named; a font's other glyphs are found through quillet.
  int *width = nullptr;
  uint32_t *name_offset = nullptr;
  uint32_t glyphs_room = 0;
  char *names = nullptr;  // nul-terminated, one after another
  size_t names_used = 0, names_room = 0;
  uint32_t *by_name = nullptr;  // open-addressed table of subset index + 1 by name hash (0: empty)
  uint32_t by_name_mask = 0;
  // Face glyph of each subset index; seac accents add glyphs after the subset's own.
  uint32_t *order = nullptr;
  uint32_t num_glyphs = 0;

  // The whole font file: the memory stream's own bytes, or a copy read through the stream.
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
  size_t clear_length = 0;  // of the decrypted eexec part, which is read through a window, never whole
  const char *rd = nullptr, *nd = nullptr;  // the tokens that define a charstring
  int len_iv = 4;

  ~type1_subset() {
    std::free(subset_index);
    std::free(width);
    std::free(name_offset);
    std::free(names);
    std::free(by_name);
    std::free(order);
    std::free(file_copy);
    std::free(header);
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
  if (font->num_glyphs == font->glyphs_room) {
    uint32_t room = font->glyphs_room * 2;
    auto *width = static_cast<int *>(std::realloc(font->width, room * sizeof(int)));
    if (width != nullptr) font->width = width;
    auto *name_offset = static_cast<uint32_t *>(std::realloc(font->name_offset, room * sizeof(uint32_t)));
    if (name_offset != nullptr) font->name_offset = name_offset;
    auto *order = static_cast<uint32_t *>(std::realloc(font->order, room * sizeof(uint32_t)));
    if (order != nullptr) font->order = order;
    if (width == nullptr || name_offset == nullptr || order == nullptr) return no_memory();
    font->glyphs_room = room;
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
  // Room for the subset's own glyphs; seac accents may add more.
  uint32_t expected = font->subset->num_glyphs < n ? font->subset->num_glyphs : n, slots = 16;
  while (slots < 2 * expected) slots *= 2;
  font->by_name = static_cast<uint32_t *>(std::calloc(slots, sizeof(uint32_t)));
  font->by_name_mask = slots - 1;
  font->names_room = 16 * static_cast<size_t>(expected) + kGlyphNameRoom;
  font->names = static_cast<char *>(std::malloc(font->names_room));
  font->glyphs_room = expected + 2;  // a seac adds two
  font->width = allocate<int>(font->glyphs_room);
  font->name_offset = allocate<uint32_t>(font->glyphs_room);
  font->order = allocate<uint32_t>(font->glyphs_room);
  if (!font->subset_index || !font->width || !font->name_offset || !font->by_name || !font->order || !font->names)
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

// The encrypted part's length once decrypted. Hexadecimal text ends at the first character that is neither
// a digit nor white space; an odd last digit has no partner and is dropped.
canvas_int_status_t measure_clear_text(type1_subset *font) {
  // The trailer may lie inside the encrypted part (a file without segments); it is left as it is.
  size_t length = 0;
  for (int i = 0; i < font->num_eexec_pieces; ++i) length += font->eexec_pieces[i].length;
  if (font->trailer_start > font->eexec_start && font->trailer_start - font->eexec_start < font->eexec_length) {
    length = font->trailer_start - font->eexec_start;
    font->eexec_pieces[0].length = length;
    font->num_eexec_pieces = 1;
  }
  if (font->eexec_is_ascii) {
    const unsigned char *in = font->file + font->eexec_start, *end = in + length;
    size_t digits = 0;
    for (; in < end && (hex_value(*in) >= 0 || is_space(*in)); ++in) digits += hex_value(*in) >= 0;
    length = digits / 2;
  }
  if (length < 4) return kUnsupported;
  font->clear_length = length;
  return CANVAS_STATUS_SUCCESS;
}

// The decrypted eexec part from its start, a window of it at a time: the part before the glyph
// definitions is read twice and the definitions are walked twice, so that a font's whole text is never held.
class clear_window {
 public:
  explicit clear_window(const type1_subset *font) : font_(font) {}
  ~clear_window() { std::free(data_); }
  clear_window(const clear_window &) = delete;
  clear_window &operator=(const clear_window &) = delete;

  size_t base() const { return base_; }  // the offset of data()[0] in the clear text
  const unsigned char *data() const { return data_; }
  const unsigned char *end() const { return data_ + length_; }
  bool at_end() const { return base_ + length_ == font_->clear_length; }

  // At least `more` bytes more in the window, or all that is left.
  canvas_int_status_t extend(size_t more) {
    size_t left = font_->clear_length - base_ - length_;
    if (more > left) more = left;
    if (capacity_ - length_ < more) {
      size_t capacity = length_ + more;
      auto *grown = static_cast<unsigned char *>(std::realloc(data_, capacity != 0 ? capacity : 1));
      if (grown == nullptr) return no_memory();
      data_ = grown;
      capacity_ = capacity;
    }
    produce(data_ + length_, more);
    if (base_ + length_ < 4) {
      // The four random plain bytes that start every eexec part; written back as spaces, so that the
      // output's first cipher bytes are the same for every subset.
      for (size_t i = base_ + length_; i < 4 && i < base_ + length_ + more; ++i) data_[i - base_] = ' ';
    }
    length_ += more;
    return CANVAS_STATUS_SUCCESS;
  }

  // Lets go of the bytes before that offset.
  void drop_before(size_t offset) {
    size_t n = offset - base_;
    if (n == 0) return;
    std::memmove(data_, data_ + n, length_ - n);
    length_ -= n;
    base_ = offset;
  }

  // Reads on to that offset, keeping nothing before it.
  canvas_int_status_t move_to(size_t offset) {
    while (base_ + length_ < offset) {
      drop_before(base_ + length_);
      size_t step = offset - base_ < kStep ? offset - base_ : kStep;
      canvas_int_status_t status = extend(step);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
    drop_before(offset);
    return CANVAS_STATUS_SUCCESS;
  }

  static constexpr size_t kStep = 4096;

 private:
  void produce(unsigned char *out, size_t n) {
    const type1_subset *font = font_;
    if (font->eexec_is_ascii) {
      const unsigned char *file = font->file + font->eexec_start;
      for (size_t made = 0; made < n; ++in_) {
        int v = hex_value(file[in_]);
        if (v < 0) continue;  // white space: the length counted only what precedes anything else
        if (high_ < 0) {
          high_ = v;
        } else {
          out[made++] = _canvas_type1_decrypt_byte(static_cast<uint8_t>(high_ << 4 | v), key_);
          high_ = -1;
        }
      }
      return;
    }
    while (n > 0) {
      const type1_subset::piece &piece = font->eexec_pieces[piece_];
      size_t take = piece.length - in_ < n ? piece.length - in_ : n;
      _canvas_type1_decrypt(font->file + piece.start + in_, out, take, &key_);
      out += take;
      n -= take;
      in_ += take;
      if (in_ == piece.length) {
        ++piece_;
        in_ = 0;
      }
    }
  }

  const type1_subset *font_;
  unsigned char *data_ = nullptr;
  size_t base_ = 0, length_ = 0, capacity_ = 0;
  // Where the next cipher byte is: the piece and the place in it (in the hexadecimal text, the character).
  int piece_ = 0;
  size_t in_ = 0;
  int high_ = -1;
  uint16_t key_ = kType1EexecKey;
};

// The definition tokens and lenIV, which the private dictionary sets before its CharStrings.
canvas_int_status_t read_private_entries(type1_subset *font, const unsigned char *start, const unsigned char *end) {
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

// One "/name length RD <bytes> ND" definition at p, in a window that ends at `end`: false when it does not
// add up there. *next is where the white space after it ends.
struct definition {
  const unsigned char *name, *charstring, *next;
  size_t name_length, length;
};
bool read_definition(const type1_subset *font, const unsigned char *p, const unsigned char *end, definition *d) {
  d->name = p + 1;
  const unsigned char *name_end = d->name;
  while (name_end < end && !is_space(*name_end)) ++name_end;
  d->name_length = static_cast<size_t>(name_end - d->name);
  if (name_end == end || d->name_length >= kGlyphNameRoom - 1) return false;
  p = read_decimal(skip_space(name_end, end), end, font->clear_length, &d->length);
  if (p == nullptr) return false;
  p = skip_token(p, end);  // the RD token
  if (p == nullptr || d->length > static_cast<size_t>(end - p - 1)) return false;
  d->charstring = p + 1;
  p = skip_token(d->charstring + d->length, end);  // the ND token
  if (p == nullptr) return false;
  d->next = skip_space(p, end);
  return true;
}

// Every definition from the window's start on; `func` gets those of used glyphs. A definition that meets
// the window's end is read again in a larger window, so what is found is what the whole text gives.
// *end_out is the offset where the definitions end.
canvas_int_status_t for_each_glyph(type1_subset *font, clear_window *window, glyph_func_t func, void *closure,
                                   size_t *end_out) {
  size_t at = window->base();
  for (;;) {
    const unsigned char *p = window->data() + (at - window->base()), *end = window->end();
    definition d;
    bool read = p < end && *p == '/' && read_definition(font, p, end, &d);
    if (read && (d.next < end || window->at_end())) {
      long glyph = lookup_used_glyph(font, reinterpret_cast<const char *>(d.name), d.name_length);
      if (glyph >= 0) {
        canvas_int_status_t status = func(font, static_cast<uint32_t>(glyph), d.name, d.name_length, d.charstring,
                                          d.length, closure);
        if (status != CANVAS_STATUS_SUCCESS) return status;
      }
      at += static_cast<size_t>(d.next - p);
      continue;
    }
    if (!window->at_end() && (p == end || *p == '/')) {
      size_t length = static_cast<size_t>(end - p);
      window->drop_before(at);
      canvas_int_status_t status = window->extend(length > clear_window::kStep ? length : clear_window::kStep);
      if (status != CANVAS_STATUS_SUCCESS) return status;
      continue;
    }
    if (p < end && *p == '/') return kUnsupported;
    window->drop_before(at);
    *end_out = at;
    return CANVAS_STATUS_SUCCESS;
  }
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
  font->width[font->subset_index[glyph]] = static_cast<int>(advance * 1000 / font->units_per_em);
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
    status = measure_clear_text(font);
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;

  // The text before the glyph definitions, read until what it must hold is found short of the window's end.
  clear_window window(font);
  const unsigned char *clear = nullptr, *char_strings = nullptr, *after_count = nullptr, *first = nullptr;
  for (;;) {
    clear = window.data();
    const unsigned char *end = window.end();
    char_strings = clear != nullptr ? find_token(clear, clear, end, "/CharStrings") : nullptr;
    size_t count = 0;
    after_count = char_strings != nullptr && end - char_strings > 12
                      ? read_decimal(skip_space(char_strings + 12, end), end, font->clear_length, &count)
                      : nullptr;
    first = after_count != nullptr && after_count < end ? static_cast<const unsigned char *>(std::memchr(
                                                              after_count, '/', static_cast<size_t>(end - after_count)))
                                                        : nullptr;
    if (first != nullptr) break;
    if (window.at_end()) return kUnsupported;
    status = window.extend(window.end() - window.data() > 0 ? static_cast<size_t>(window.end() - window.data())
                                                            : clear_window::kStep);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  status = read_private_entries(font, clear, char_strings);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const size_t char_strings_at = static_cast<size_t>(char_strings - clear),
               after_count_at = static_cast<size_t>(after_count - clear), first_at = static_cast<size_t>(first - clear);
  suite::owner<unsigned char> before = suite::owner<unsigned char>::allocate(suite::c_heap{}, first_at);
  if (!before) return no_memory();
  std::memcpy(before.get(), clear, first_at);
  window.drop_before(first_at);

  size_t definitions_end = 0;
  status = for_each_glyph(font, &window, look_for_seac, nullptr, &definitions_end);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The text after the definitions through "closefile" and the byte after it. The definitions end after
  // white space, so a token at the window's start stands on its own as it would in the whole text.
  const unsigned char *close = nullptr;
  for (;;) {
    const unsigned char *p = window.data(), *end = window.end();
    close = find_token(p, p, end, "closefile");
    if (close != nullptr && (end - close > 9 || window.at_end())) break;
    if (window.at_end()) return kUnsupported;
    status = window.extend(static_cast<size_t>(end - p) > clear_window::kStep ? static_cast<size_t>(end - p)
                                                                              : clear_window::kStep);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  const unsigned char *private_end = close + 9 < window.end() ? close + 10 : window.end();
  const size_t tail_length = static_cast<size_t>(private_end - window.data());
  suite::owner<unsigned char> tail = suite::owner<unsigned char>::allocate(suite::c_heap{}, tail_length);
  if (!tail) return no_memory();
  std::memcpy(tail.get(), window.data(), tail_length);

  writer w;
  w.output = _canvas_output_stream_create(_canvas_type1_buffer_write, nullptr, &w.buffer);
  status = _canvas_output_stream_get_status(w.output);
  if (status == CANVAS_STATUS_SUCCESS) status = write_header(font, &w, name);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  unsigned long header_size = static_cast<unsigned long>(_canvas_output_stream_get_position(w.output));

  status = _canvas_type1_eexec_init(&w.eexec, w.output, hex_encode);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *eexec = w.eexec.stream;
  write_bytes(eexec, before.get(), before.get() + char_strings_at);
  _canvas_output_stream_printf(eexec, "/CharStrings %u", font->num_glyphs);
  write_bytes(eexec, before.get() + after_count_at, before.get() + first_at);
  write_closure written = {eexec, 0};
  clear_window again(font);
  status = again.move_to(first_at);
  if (status == CANVAS_STATUS_SUCCESS)
    status = for_each_glyph(font, &again, write_used_glyph, &written, &definitions_end);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (written.written != font->num_glyphs) return kUnsupported;
  write_bytes(eexec, tail.get(), tail.get() + tail_length);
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
  for (uint32_t i = 0; i < font->num_glyphs; ++i) widths[i] = font->width[i];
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
