// The CFF subsetter: reads the CFF data of an OpenType font, name-keyed or CID-keyed, keeps the subset's
// charstrings and the subroutines they call, and writes a CID-keyed CFF font (Adobe-Identity-0, CID = glyph
// index in the subset). Every offset, count and length taken from the font is checked against the data it
// points into; a font that does not add up answers CANVAS_INT_STATUS_UNSUPPORTED so that the next way of
// embedding takes over.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cff_writer.h"
#include "font_subsetters.h"
#include "gy_private.h"
#include "quillet_driver.h"
#include "suite/byte_order.h"

namespace {

using namespace canvas_cff;

constexpr uint32_t table_tag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(t[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(t[2])) << 8 | static_cast<unsigned char>(t[3]);
}

// Type 2 charstrings nest subroutine calls at most this deep.
constexpr int max_subr_nesting = 10;
// Tokens one glyph's walk may visit, subroutines included: far above any real glyph, it bounds fonts whose
// subroutines call each other many times over.
constexpr size_t walk_budget = size_t{1} << 18;

int subr_bias(size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// An INDEX of the input whose elements stay where they are until a glyph needs them: the offsets are read
// and checked, the data is fetched element by element.
struct lazy_index {
  size_t count = 0, off_size = 0;
  size_t base = 0;  // the byte before the data, where offsets count from
  const unsigned char *offsets = nullptr;  // null for a sparse INDEX
  size_t offsets_at = 0, end = 0;  // a sparse INDEX's offsets in the data, and its last offset
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  size_t offset(size_t i) const {
    size_t v = 0;
    for (size_t k = 0; k < off_size; ++k) v = v << 8 | offsets[i * off_size + k];
    return v;
  }
};

struct cff_reader;

// The input CFF data: the whole of it in memory (bare CFF fonts), or pieces of the `CFF ` table loaded as
// they are needed, so a subset holds little more than what it keeps.
class cff_source {
 public:
  cff_source() = default;
  cff_source(const cff_source &) = delete;
  cff_source &operator=(const cff_source &) = delete;
  ~cff_source() {
    for (unsigned char *block : blocks_) std::free(block);
  }

  void use_memory(suite::owner<unsigned char> data, size_t length) {
    memory_ = std::move(data);
    length_ = length;
  }
  void use_table(cff_reader *font, size_t length) {
    font_ = font;
    length_ = length;
  }
  size_t length() const { return length_; }
  // `length` bytes at `offset`, which must lie inside the data.
  canvas_int_status_t get(size_t offset, size_t length, const unsigned char **out);

 private:
  unsigned char *room(size_t length);

  suite::owner<unsigned char> memory_;
  cff_reader *font_ = nullptr;
  size_t length_ = 0;
  // Loaded pieces live in blocks that are bump-allocated and freed together.
  suite::growable<unsigned char *> blocks_;
  size_t used_in_last_ = 0, last_size_ = 0;
};

// One input font and the subset being made of it.
struct cff_reader {
  canvas_scaled_font_subset_t *subset;
  const canvas_scaled_font_backend_t *backend;
  cff_source source;
  size_t header_size = 0;
  const unsigned char *header = nullptr;
  cff_dict top_dict;
  lazy_index strings, charstrings, global_subrs;
  cff_element first_name{};  // the Name INDEX's first, for fonts without a name table
  bool is_cid = false;
  const unsigned char *fdselect_bytes = nullptr;  // CID-keyed input, format 0
  suite::owner<unsigned char> fdselect;  // CID-keyed input, format 3: one FD per input glyph
  // Per input FD; name-keyed input has one, its private DICT and local subrs.
  suite::growable<cff_dict *> font_dicts, private_dicts;
  suite::growable<lazy_index *> local_subrs;
  suite::owner<int> new_fd;  // input FD to subset FD, -1 when unused
  // Every subroutine, the global ones first, then each FD's local ones: whether a kept glyph calls it, and
  // its code once fetched.
  suite::owner<unsigned char> used;
  suite::owner<cff_element> subr_code;
  suite::owner<size_t> local_used_base;
  char *font_name = nullptr;
  suite::owner<int32_t> widths;
  int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0, ascent = 0, descent = 0;
  int32_t units_per_em = 0;

  cff_reader() = default;
  cff_reader(const cff_reader &) = delete;
  cff_reader &operator=(const cff_reader &) = delete;
  ~cff_reader() {
    for (cff_dict *d : font_dicts) suite::destroy(d);
    for (cff_dict *d : private_dicts) suite::destroy(d);
    for (lazy_index *i : local_subrs) suite::destroy(i);
    std::free(font_name);
  }

  unsigned int fd_of(uint32_t glyph) const {
    if (!is_cid) return 0;
    return fdselect_bytes != nullptr ? fdselect_bytes[glyph] : fdselect[glyph];
  }
};

canvas_int_status_t load_table(cff_reader &font, uint32_t tag, long offset, unsigned char *buffer,
                               unsigned long *length) {
  return font.backend->load_truetype_table(font.subset->scaled_font, tag, offset, buffer, length);
}

unsigned char *cff_source::room(size_t length) {
  constexpr size_t block_size = 16384;
  if (length <= last_size_ - used_in_last_ && !blocks_.empty()) {
    unsigned char *at = blocks_.back() + used_in_last_;
    used_in_last_ += length;
    return at;
  }
  const size_t size = length > block_size / 4 ? length : block_size;
  if (!blocks_.reserve(blocks_.size() + 1)) return nullptr;
  auto *block = static_cast<unsigned char *>(std::malloc(size));
  if (block == nullptr) return nullptr;
  (void)blocks_.push_back(block);
  // A piece larger than a quarter block gets a block of its own; the current block stays the last one.
  if (size == length && blocks_.size() > 1) {
    std::swap(blocks_[blocks_.size() - 1], blocks_[blocks_.size() - 2]);
    return block;
  }
  used_in_last_ = length;
  last_size_ = size;
  return block;
}

canvas_int_status_t cff_source::get(size_t offset, size_t length, const unsigned char **out) {
  if (offset > length_ || length > length_ - offset) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (memory_) {
    *out = memory_.get() + offset;
    return CANVAS_STATUS_SUCCESS;
  }
  unsigned char *piece = room(length != 0 ? length : 1);
  if (piece == nullptr) return CANVAS_STATUS_NO_MEMORY;
  unsigned long got = length;
  if (length != 0) CFF_TRY(load_table(*font_, table_tag("CFF "), static_cast<long>(offset), piece, &got));
  if (got != length) return CANVAS_INT_STATUS_UNSUPPORTED;
  *out = piece;
  return CANVAS_STATUS_SUCCESS;
}

// The INDEX at `position`, its offsets checked against the data; `position` moves past it. A sparse INDEX
// (the String INDEX, of which a subset needs a few elements) keeps only its first and last offsets and
// reads the others as its elements are fetched.
canvas_int_status_t lazy_index_read(cff_source &source, size_t &position, lazy_index &index, bool sparse = false) {
  const unsigned char *p = nullptr;
  CFF_TRY(source.get(position, 2, &p));
  index = lazy_index{};
  index.count = suite::load_be16(p);
  position += 2;
  if (index.count == 0) return CANVAS_STATUS_SUCCESS;
  CFF_TRY(source.get(position, 1, &p));
  index.off_size = p[0];
  position += 1;
  if (index.off_size < 1 || index.off_size > 4) return CANVAS_INT_STATUS_UNSUPPORTED;
  const size_t table = (index.count + 1) * index.off_size;
  index.base = position + table - 1;
  if (sparse) {
    const unsigned char *first = nullptr, *last = nullptr;
    CFF_TRY(source.get(position, index.off_size, &first));
    CFF_TRY(source.get(position + index.count * index.off_size, index.off_size, &last));
    index.offsets_at = position;
    lazy_index ends = index;
    ends.offsets = first;
    if (ends.offset(0) != 1) return CANVAS_INT_STATUS_UNSUPPORTED;
    ends.offsets = last;
    const size_t end = ends.offset(0);
    if (end < 1 || end > source.length() - index.base) return CANVAS_INT_STATUS_UNSUPPORTED;
    index.end = end;
    position = index.base + end;
    return CANVAS_STATUS_SUCCESS;
  }
  CFF_TRY(source.get(position, table, &index.offsets));
  if (index.offset(0) != 1) return CANVAS_INT_STATUS_UNSUPPORTED;
  size_t start = 1;
  for (size_t i = 1; i <= index.count; ++i) {
    const size_t end = index.offset(i);
    if (end < start || end > source.length() - index.base) return CANVAS_INT_STATUS_UNSUPPORTED;
    start = end;
  }
  position = index.base + start;
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t fetch(cff_source &source, const lazy_index &index, size_t i, cff_element &out) {
  if (index.offsets == nullptr) {
    // Sparse: the element's two offsets, checked here against each other and the INDEX's end.
    lazy_index pair = index;
    CFF_TRY(source.get(index.offsets_at + i * index.off_size, 2 * index.off_size, &pair.offsets));
    const size_t start = pair.offset(0), end = pair.offset(1);
    if (start < 1 || end < start || end > index.end) return CANVAS_INT_STATUS_UNSUPPORTED;
    CFF_TRY(source.get(index.base + start, end - start, &out.data));
    out.length = static_cast<uint32_t>(end - start);
    return CANVAS_STATUS_SUCCESS;
  }
  const size_t start = index.offset(i), length = index.offset(i + 1) - start;
  CFF_TRY(source.get(index.base + start, length, &out.data));
  out.length = static_cast<uint32_t>(length);
  return CANVAS_STATUS_SUCCESS;
}

// A whole table in a new block; an empty table is refused.
canvas_int_status_t load_whole_table(cff_reader &font, uint32_t tag, suite::owner<unsigned char> &out, size_t &length) {
  unsigned long size = 0;
  CFF_TRY(load_table(font, tag, 0, nullptr, &size));
  if (size == 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  out = suite::owner<unsigned char>::allocate(suite::c_heap{}, size);
  if (!out) return CANVAS_STATUS_NO_MEMORY;
  unsigned long got = size;
  CFF_TRY(load_table(font, tag, 0, out.get(), &got));
  if (got != size) return CANVAS_INT_STATUS_UNSUPPORTED;
  length = size;
  return CANVAS_STATUS_SUCCESS;
}

// A name without spaces in a new string; null when nothing is left of it.
canvas_int_status_t copy_name(const unsigned char *name, size_t length, char **out) {
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return CANVAS_STATUS_NO_MEMORY;
  size_t kept = 0;
  for (size_t k = 0; k < length; ++k)
    if (name[k] != ' ' && name[k] != '\0') copy[kept++] = static_cast<char>(name[k]);
  copy[kept] = '\0';
  if (kept == 0) {
    std::free(copy);
    copy = nullptr;
  }
  *out = copy;
  return CANVAS_STATUS_SUCCESS;
}

// The first Macintosh Roman full name of the `name` table, spaces dropped; null when there is none.
canvas_int_status_t read_font_name(cff_reader &font) {
  suite::owner<unsigned char> name;
  size_t length = 0;
  CFF_TRY(load_whole_table(font, table_tag("name"), name, length));
  const unsigned char *n = name.get();
  if (length < 6) return CANVAS_STATUS_SUCCESS;
  const size_t count = suite::load_be16(n + 2), strings = suite::load_be16(n + 4);
  for (size_t i = 0; i < count && 6 + 12 * (i + 1) <= length; ++i) {
    const unsigned char *r = n + 6 + 12 * i;
    if (suite::load_be16(r) != 1 || suite::load_be16(r + 2) != 0 || suite::load_be16(r + 6) != 4) continue;
    const size_t size = suite::load_be16(r + 8), start = strings + suite::load_be16(r + 10);
    if (start > length || size > length - start) return CANVAS_STATUS_SUCCESS;
    return copy_name(n + start, size, &font.font_name);
  }
  return CANVAS_STATUS_SUCCESS;
}

// The box from `head`, ascent and descent from `hhea`, the advances from `hmtx`.
canvas_int_status_t read_metrics(cff_reader &font) {
  unsigned char head[54], hhea[36];
  unsigned long size = sizeof head;
  CFF_TRY(load_table(font, table_tag("head"), 0, head, &size));
  if (size != sizeof head) return CANVAS_INT_STATUS_UNSUPPORTED;
  size = sizeof hhea;
  CFF_TRY(load_table(font, table_tag("hhea"), 0, hhea, &size));
  if (size != sizeof hhea) return CANVAS_INT_STATUS_UNSUPPORTED;
  auto s16 = [](const unsigned char *p) { return static_cast<int32_t>(static_cast<int16_t>(suite::load_be16(p))); };
  // Widths and box are in these units; without an em they mean nothing.
  font.units_per_em = suite::load_be16(head + 18);
  if (font.units_per_em == 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  font.x_min = s16(head + 36);
  font.y_min = s16(head + 38);
  font.x_max = s16(head + 40);
  font.y_max = s16(head + 42);
  font.ascent = s16(hhea + 4);
  font.descent = s16(hhea + 6);
  const size_t metrics = suite::load_be16(hhea + 34);
  suite::owner<unsigned char> hmtx;
  size_t length = 0;
  CFF_TRY(load_whole_table(font, table_tag("hmtx"), hmtx, length));
  if (metrics == 0 || length / 4 < metrics) return CANVAS_INT_STATUS_UNSUPPORTED;
  const unsigned int count = font.subset->num_glyphs;
  font.widths = suite::owner<int32_t>::allocate_zeroed(suite::c_heap{}, count);
  if (!font.widths) return CANVAS_STATUS_NO_MEMORY;
  for (unsigned int i = 1; i < count; ++i) {
    const size_t glyph = font.subset->glyphs[i] < metrics ? font.subset->glyphs[i] : metrics - 1;
    font.widths[i] = suite::load_be16(hmtx.get() + 4 * glyph);
  }
  return CANVAS_STATUS_SUCCESS;
}

// An operand that must be a non-negative integer no larger than `limit`.
bool offset_operand(const cff_dict &dict, uint16_t op, int which, size_t limit, size_t &value) {
  int32_t values[2];
  int count = 0;
  if (!dict.integers(op, values, 2, count) || count <= which || values[which] < 0) return false;
  value = static_cast<size_t>(values[which]);
  return value <= limit;
}

// A private DICT at (size, offset) and, when it has Subrs, the local Subr INDEX relative to its start.
canvas_int_status_t read_private_dict(cff_reader &font, const cff_dict &owner_dict, cff_dict &priv, lazy_index &subrs) {
  const size_t length = font.source.length();
  size_t size = 0, offset = 0;
  if (!offset_operand(owner_dict, OP_PRIVATE, 0, length, size) ||
      !offset_operand(owner_dict, OP_PRIVATE, 1, length, offset))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  const unsigned char *bytes = nullptr;
  CFF_TRY(font.source.get(offset, size, &bytes));
  CFF_TRY(priv.read(bytes, size));
  if (!priv.has(OP_SUBRS)) return CANVAS_STATUS_SUCCESS;
  size_t relative = 0;
  if (!offset_operand(priv, OP_SUBRS, 0, length - offset, relative)) return CANVAS_INT_STATUS_UNSUPPORTED;
  size_t position = offset + relative;
  CFF_TRY(lazy_index_read(font.source, position, subrs));
  return priv.set_placeholder(OP_SUBRS, 1);
}

canvas_int_status_t read_fdselect(cff_reader &font, size_t position) {
  const size_t glyphs = font.charstrings.size();
  const unsigned char *p = nullptr;
  CFF_TRY(font.source.get(position, 1, &p));
  const unsigned format = p[0];
  position += 1;
  if (format == 0) return font.source.get(position, glyphs, &font.fdselect_bytes);
  if (format != 3) return CANVAS_INT_STATUS_UNSUPPORTED;
  CFF_TRY(font.source.get(position, 2, &p));
  const size_t ranges = suite::load_be16(p);
  if (ranges == 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  CFF_TRY(font.source.get(position + 2, 3 * ranges + 2, &p));
  font.fdselect = suite::owner<unsigned char>::allocate(suite::c_heap{}, glyphs);
  if (!font.fdselect) return CANVAS_STATUS_NO_MEMORY;
  // Ranges start at glyph 0, rise, and the sentinel closes them at the glyph count or beyond.
  size_t first = suite::load_be16(p);
  if (first != 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  for (size_t r = 0; r < ranges; ++r) {
    const unsigned char fd = p[3 * r + 2];
    const size_t next = suite::load_be16(p + 3 * r + 3);
    if (next <= first) return CANVAS_INT_STATUS_UNSUPPORTED;
    for (size_t g = first; g < next && g < glyphs; ++g) font.fdselect[g] = fd;
    first = next;
  }
  if (first < glyphs) return CANVAS_INT_STATUS_UNSUPPORTED;
  return CANVAS_STATUS_SUCCESS;
}

// One FD's three parts, owned by the reader from the moment they exist.
canvas_int_status_t add_font_dict(cff_reader &font, cff_dict *&dict, cff_dict *&priv, lazy_index *&subrs) {
  if (!font.font_dicts.reserve(font.font_dicts.size() + 1) ||
      !font.private_dicts.reserve(font.private_dicts.size() + 1) ||
      !font.local_subrs.reserve(font.local_subrs.size() + 1))
    return CANVAS_STATUS_NO_MEMORY;
  dict = suite::create<cff_dict>();
  priv = suite::create<cff_dict>();
  subrs = suite::create<lazy_index>();
  // Reserved above: these cannot fail.
  (void)font.font_dicts.push_back(dict);
  (void)font.private_dicts.push_back(priv);
  (void)font.local_subrs.push_back(subrs);
  if (dict == nullptr || priv == nullptr || subrs == nullptr) return CANVAS_STATUS_NO_MEMORY;
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t read_font_dicts(cff_reader &font) {
  const size_t length = font.source.length();
  size_t fdselect = 0, fdarray = 0;
  if (!offset_operand(font.top_dict, OP_FDSELECT, 0, length, fdselect) ||
      !offset_operand(font.top_dict, OP_FDARRAY, 0, length, fdarray))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  CFF_TRY(read_fdselect(font, fdselect));
  lazy_index array;
  CFF_TRY(lazy_index_read(font.source, fdarray, array));
  if (array.empty() || array.size() > 256) return CANVAS_INT_STATUS_UNSUPPORTED;
  for (size_t g = 0; g < font.charstrings.size(); ++g)
    if (font.fd_of(static_cast<uint32_t>(g)) >= array.size()) return CANVAS_INT_STATUS_UNSUPPORTED;
  for (size_t k = 0; k < array.size(); ++k) {
    cff_dict *dict, *priv;
    lazy_index *subrs;
    CFF_TRY(add_font_dict(font, dict, priv, subrs));
    cff_element element;
    CFF_TRY(fetch(font.source, array, k, element));
    CFF_TRY(dict->read(element.data, element.length));
    if (!dict->has(OP_PRIVATE)) return CANVAS_INT_STATUS_UNSUPPORTED;
    CFF_TRY(read_private_dict(font, *dict, *priv, *subrs));
    CFF_TRY(dict->set_placeholder(OP_PRIVATE, 2));
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t read_cff(cff_reader &font) {
  const unsigned char *d = nullptr;
  CFF_TRY(font.source.get(0, 4, &d));
  if (d[0] != 1 || d[2] < 4) return CANVAS_INT_STATUS_UNSUPPORTED;
  font.header_size = d[2];
  CFF_TRY(font.source.get(0, font.header_size, &font.header));
  size_t position = font.header_size;
  lazy_index names, top_dicts;
  CFF_TRY(lazy_index_read(font.source, position, names));
  CFF_TRY(lazy_index_read(font.source, position, top_dicts));
  CFF_TRY(lazy_index_read(font.source, position, font.strings, true));
  CFF_TRY(lazy_index_read(font.source, position, font.global_subrs));
  if (top_dicts.empty()) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (!names.empty()) CFF_TRY(fetch(font.source, names, 0, font.first_name));
  cff_element top;
  CFF_TRY(fetch(font.source, top_dicts, 0, top));
  CFF_TRY(font.top_dict.read(top.data, top.length));
  font.is_cid = font.top_dict.has(OP_ROS);

  size_t charstrings = 0;
  if (!offset_operand(font.top_dict, OP_CHARSTRINGS, 0, font.source.length(), charstrings))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  CFF_TRY(lazy_index_read(font.source, charstrings, font.charstrings));
  if (font.charstrings.empty()) return CANVAS_INT_STATUS_UNSUPPORTED;
  for (unsigned int i = 0; i < font.subset->num_glyphs; ++i)
    if (font.subset->glyphs[i] >= font.charstrings.size()) return CANVAS_INT_STATUS_UNSUPPORTED;

  if (font.is_cid) {
    CFF_TRY(read_font_dicts(font));
  } else {
    cff_dict *dict, *priv;
    lazy_index *subrs;
    CFF_TRY(add_font_dict(font, dict, priv, subrs));
    if (!font.top_dict.has(OP_PRIVATE)) return CANVAS_INT_STATUS_UNSUPPORTED;
    CFF_TRY(read_private_dict(font, font.top_dict, *priv, *subrs));
    // The one font DICT of the CID-keyed output holds only the private DICT's place.
    CFF_TRY(dict->set_placeholder(OP_PRIVATE, 2));
  }
  for (uint16_t op : {OP_ENCODING, OP_PRIVATE, OP_UNIQUEID, OP_XUID, OP_UIDBASE}) font.top_dict.remove(op);
  return CANVAS_STATUS_SUCCESS;
}

// A bare CFF font has no SFNT tables: the data is the face's whole file, the box and the vertical metrics
// are the face's, and the advances come from the glyphs themselves.
canvas_int_status_t read_bare_cff(cff_reader &font) {
  canvas_scaled_font_t *scaled_font = font.subset->scaled_font;
  if (!_canvas_scaled_font_is_gy(scaled_font)) return CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_gy_unscaled_font_t *unscaled = reinterpret_cast<canvas_gy_scaled_font_t *>(scaled_font)->unscaled;
  canvas_status_t lock_status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(unscaled, &lock_status);
  if (face == nullptr) return lock_status;
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  const char *format = GY_Get_Font_Format(face);
  GY_Stream *stream = face->stream;
  if ((face->face_flags & GY_FACE_FLAG_SFNT) || format == nullptr || std::strcmp(format, "CFF") != 0 ||
      stream == nullptr || stream->size == 0 || face->units_per_EM == 0)
    status = CANVAS_INT_STATUS_UNSUPPORTED;
  if (status == CANVAS_STATUS_SUCCESS) {
    suite::owner<unsigned char> data = suite::owner<unsigned char>::allocate(suite::c_heap{}, stream->size);
    font.widths = suite::owner<int32_t>::allocate_zeroed(suite::c_heap{}, font.subset->num_glyphs);
    if (!data || !font.widths) status = CANVAS_STATUS_NO_MEMORY;
    else if (stream->read == nullptr) std::memcpy(data.get(), stream->base, stream->size);
    else if (stream->read(stream, 0, data.get(), stream->size) != stream->size) status = CANVAS_INT_STATUS_UNSUPPORTED;
    if (status == CANVAS_STATUS_SUCCESS) font.source.use_memory(std::move(data), stream->size);
  }
  for (unsigned int i = 1; i < font.subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    const GY_Error error = GY_Load_Glyph(face, font.subset->glyphs[i], GY_LOAD_NO_SCALE);
    if (error == GY_Err_Out_Of_Memory) status = CANVAS_STATUS_NO_MEMORY;
    else if (error != 0) status = CANVAS_INT_STATUS_UNSUPPORTED;
    else font.widths[i] = static_cast<int32_t>(face->glyph->metrics.horiAdvance);
  }
  font.x_min = static_cast<int32_t>(face->bbox.xMin);
  font.y_min = static_cast<int32_t>(face->bbox.yMin);
  font.x_max = static_cast<int32_t>(face->bbox.xMax);
  font.y_max = static_cast<int32_t>(face->bbox.yMax);
  font.ascent = face->ascender;
  font.descent = face->descender;
  font.units_per_em = face->units_per_EM;
  _canvas_gy_unscaled_font_unlock_face(unscaled);
  return status;
}

// Walks Type 2 charstrings far enough to find every subroutine they call: numbers on the operand stack,
// stem hints counted so that hintmask bytes are skipped, and callsubr/callgsubr with the bias of their INDEX.
class subr_walker {
 public:
  subr_walker(cff_reader &font, unsigned int fd)
      : font_(font), local_(*font.local_subrs[fd]), local_base_(font.local_used_base[fd]) {}

  canvas_int_status_t glyph(const cff_element &charstring) { return walk(charstring, 0); }

 private:
  // `base` places the INDEX's subroutines among the reader's used flags and fetched code.
  canvas_int_status_t call(const lazy_index &subrs, size_t base, int level) {
    if (depth_ == 0 || !integer_[depth_ - 1] || level >= max_subr_nesting) return CANVAS_INT_STATUS_UNSUPPORTED;
    const int64_t index = static_cast<int64_t>(stack_[--depth_]) + subr_bias(subrs.size());
    if (index < 0 || index >= static_cast<int64_t>(subrs.size())) return CANVAS_INT_STATUS_UNSUPPORTED;
    const size_t k = base + static_cast<size_t>(index);
    if (!font_.used[k]) {
      CFF_TRY(fetch(font_.source, subrs, static_cast<size_t>(index), font_.subr_code[k]));
      font_.used[k] = 1;
    }
    return walk(font_.subr_code[k], level + 1);
  }

  canvas_int_status_t push(int32_t value, bool integer) {
    if (depth_ == 48) return CANVAS_INT_STATUS_UNSUPPORTED;
    stack_[depth_] = value;
    integer_[depth_++] = integer;
    return CANVAS_STATUS_SUCCESS;
  }

  canvas_int_status_t walk(const cff_element &code, int level) {
    const unsigned char *p = code.data;
    const size_t n = code.length;
    size_t i = 0;
    while (i < n && !ended_) {
      if (budget_-- == 0) return CANVAS_INT_STATUS_UNSUPPORTED;
      const unsigned b = p[i];
      if (b == 28) {
        if (n - i < 3) return CANVAS_INT_STATUS_UNSUPPORTED;
        CFF_TRY(push(static_cast<int16_t>(suite::load_be16(p + i + 1)), true));
        i += 3;
      } else if (b >= 32 && b <= 246) {
        CFF_TRY(push(static_cast<int32_t>(b) - 139, true));
        i += 1;
      } else if (b >= 247 && b <= 254) {
        if (n - i < 2) return CANVAS_INT_STATUS_UNSUPPORTED;
        const int32_t v = (static_cast<int32_t>(b) - (b <= 250 ? 247 : 251)) * 256 + p[i + 1] + 108;
        CFF_TRY(push(b <= 250 ? v : -v, true));
        i += 2;
      } else if (b == 255) {
        if (n - i < 5) return CANVAS_INT_STATUS_UNSUPPORTED;
        const int32_t fixed = static_cast<int32_t>(suite::load_be32(p + i + 1));
        CFF_TRY(push(fixed >> 16, (fixed & 0xFFFF) == 0));
        i += 5;
      } else {
        i += 1;
        switch (b) {
          case 1:
          case 3:
          case 18:
          case 23:  // the stem hints
            stems_ += depth_ / 2;
            depth_ = 0;
            break;
          case 19:
          case 20: {  // hintmask, cntrmask: stems still on the stack are vstems
            stems_ += depth_ / 2;
            depth_ = 0;
            const size_t mask = (stems_ + 7) / 8;
            if (n - i < mask) return CANVAS_INT_STATUS_UNSUPPORTED;
            i += mask;
            break;
          }
          case 10: CFF_TRY(call(local_, local_base_, level)); break;
          case 29: CFF_TRY(call(font_.global_subrs, 0, level)); break;
          case 11: return CANVAS_STATUS_SUCCESS;
          case 14:
            // endchar with accent operands names glyphs by their standard codes, which the renumbered
            // subset cannot keep.
            if (depth_ >= 4) return CANVAS_INT_STATUS_UNSUPPORTED;
            ended_ = true;
            break;
          case 12: {
            if (i >= n) return CANVAS_INT_STATUS_UNSUPPORTED;
            const unsigned escaped = p[i++];
            // The flex forms and the old dotsection; arithmetic could compute subroutine numbers we cannot follow.
            if (escaped != 0 && (escaped < 34 || escaped > 37)) return CANVAS_INT_STATUS_UNSUPPORTED;
            depth_ = 0;
            break;
          }
          case 4:
          case 5:
          case 6:
          case 7:
          case 8:
          case 21:
          case 22:
          case 24:
          case 25:
          case 26:
          case 27:
          case 30:
          case 31: depth_ = 0; break;
          default: return CANVAS_INT_STATUS_UNSUPPORTED;
        }
      }
    }
    return CANVAS_STATUS_SUCCESS;
  }

  cff_reader &font_;
  const lazy_index &local_;
  size_t local_base_;
  int32_t stack_[48];
  bool integer_[48];
  int depth_ = 0;
  size_t stems_ = 0;
  bool ended_ = false;
  size_t budget_ = walk_budget;
};

// The charstrings of the kept glyphs and the subroutines they call, fetched.
canvas_int_status_t close_subset(cff_reader &font, cff_font_writer &writer) {
  const size_t fds = font.font_dicts.size();
  font.new_fd = suite::owner<int>::allocate(suite::c_heap{}, fds);
  font.local_used_base = suite::owner<size_t>::allocate(suite::c_heap{}, fds);
  if (!font.new_fd || !font.local_used_base || !writer.charstrings.reserve(font.subset->num_glyphs))
    return CANVAS_STATUS_NO_MEMORY;
  size_t total = font.global_subrs.size();
  for (size_t fd = 0; fd < fds; ++fd) {
    font.new_fd[fd] = -1;
    font.local_used_base[fd] = total;
    total += font.local_subrs[fd]->size();
  }
  font.used = suite::owner<unsigned char>::allocate_zeroed(suite::c_heap{}, total);
  font.subr_code = suite::owner<cff_element>::allocate(suite::c_heap{}, total);
  if (!font.used || !font.subr_code) return CANVAS_STATUS_NO_MEMORY;
  for (unsigned int i = 0; i < font.subset->num_glyphs; ++i) {
    const uint32_t glyph = font.subset->glyphs[i];
    cff_element charstring;
    CFF_TRY(fetch(font.source, font.charstrings, glyph, charstring));
    (void)writer.charstrings.push_back(charstring);  // reserved above
    subr_walker walker(font, font.fd_of(glyph));
    CFF_TRY(walker.glyph(charstring));
  }
  return CANVAS_STATUS_SUCCESS;
}

// The subroutines of one INDEX as the subset keeps them: the same count, so that biased numbers still
// hold, with every one no glyph calls cut to a bare return in place; none at all when no glyph calls any.
size_t keep_subrs(cff_reader &font, size_t base, size_t count) {
  static const unsigned char bare_return[] = {11};
  bool any = false;
  for (size_t i = 0; i < count && !any; ++i) any = font.used[base + i] != 0;
  if (!any) return 0;
  for (size_t i = 0; i < count; ++i)
    if (font.used[base + i] == 0) font.subr_code[base + i] = {bare_return, 1};
  return count;
}

canvas_int_status_t input_string(void *closure, size_t index, cff_element *out) {
  auto *font = static_cast<cff_reader *>(closure);
  if (index >= font->strings.size()) return CANVAS_INT_STATUS_UNSUPPORTED;
  return fetch(font->source, font->strings, index, *out);
}

canvas_int_status_t build_font(cff_reader &font, const char *subset_name, cff_font_writer &writer) {
  const unsigned int count = font.subset->num_glyphs;
  writer.header = {font.header, static_cast<uint32_t>(font.header_size)};
  writer.subset_name = subset_name;
  writer.top_dict = &font.top_dict;
  if (!writer.fdselect.resize(count)) return CANVAS_STATUS_NO_MEMORY;
  for (unsigned int i = 0; i < count; ++i) {
    const unsigned int fd = font.fd_of(font.subset->glyphs[i]);
    if (font.new_fd[fd] < 0) {
      font.new_fd[fd] = static_cast<int>(writer.fds.size());
      const size_t base = font.local_used_base[fd];
      const cff_font_writer::font_dict entry{font.font_dicts[fd], font.private_dicts[fd], font.subr_code.get() + base,
                                             keep_subrs(font, base, font.local_subrs[fd]->size())};
      if (!writer.fds.push_back(entry)) return CANVAS_STATUS_NO_MEMORY;
    }
    writer.fdselect[i] = static_cast<unsigned char>(font.new_fd[fd]);
  }
  writer.global_subrs = font.subr_code.get();
  writer.global_subrs_count = keep_subrs(font, 0, font.global_subrs.size());
  const cff_string_source strings = {&font, input_string};
  return writer.write(&strings);
}

}  // namespace

canvas_int_status_t _canvas_cff_subset_init(canvas_cff_subset_t *cff_subset, const char *name,
                                            canvas_scaled_font_subset_t *font_subset) {
  cff_reader font;
  font.subset = font_subset;
  font.backend = font_subset->scaled_font->backend;
  unsigned long probe = 0;
  const canvas_int_status_t has_table = font.backend != nullptr && font.backend->load_truetype_table != nullptr
                                            ? load_table(font, table_tag("CFF "), 0, nullptr, &probe)
                                            : CANVAS_INT_STATUS_UNSUPPORTED;
  const bool bare = has_table == CANVAS_INT_STATUS_UNSUPPORTED;
  if (bare) {
    CFF_TRY(read_bare_cff(font));
  } else {
    CFF_TRY(has_table);
    CFF_TRY(read_metrics(font));
    CFF_TRY(read_font_name(font));
    font.source.use_table(&font, probe);
  }
  CFF_TRY(read_cff(font));
  if (bare && font.first_name.data != nullptr)
    CFF_TRY(copy_name(font.first_name.data, font.first_name.length, &font.font_name));
  if (font.font_name == nullptr) {
    char fallback[64];
    std::snprintf(fallback, sizeof fallback, "CanvasFont-%u-%u", font_subset->font_id, font_subset->subset_id);
    font.font_name = strdup(fallback);
    if (font.font_name == nullptr) return CANVAS_STATUS_NO_MEMORY;
  }
  // An embedded subset is named "TAG+Name".
  char tag[7];
  _canvas_font_subset_tag(font_subset, font.font_name, tag);
  const size_t name_length = std::strlen(font.font_name);
  suite::owner<char> tagged = suite::owner<char>::allocate(suite::c_heap{}, name_length + 8);
  if (!tagged) return CANVAS_STATUS_NO_MEMORY;
  std::memcpy(tagged.get(), tag, 6);
  tagged[6] = '+';
  std::memcpy(tagged.get() + 7, font.font_name, name_length + 1);

  cff_font_writer writer;
  CFF_TRY(close_subset(font, writer));
  CFF_TRY(build_font(font, name, writer));
  char *base_font = tagged.release();

  const unsigned long data_length = writer.output.size();
  cff_subset->data = reinterpret_cast<char *>(writer.output.release());
  cff_subset->data_length = data_length;
  cff_subset->base_font = base_font;
  cff_subset->widths = font.widths.release();
  cff_subset->x_min = font.x_min;
  cff_subset->y_min = font.y_min;
  cff_subset->x_max = font.x_max;
  cff_subset->y_max = font.y_max;
  cff_subset->ascent = font.ascent;
  cff_subset->descent = font.descent;
  cff_subset->units_per_em = font.units_per_em;
  return CANVAS_STATUS_SUCCESS;
}
