// The TrueType subsetter: a new, self-contained font holding only a subset's glyphs (and the components
// their composites are built from), renumbered in subset order, with a fixed cmap. Every table is read
// through the scaled font's table loader, and every offset, count and length the font states is checked
// before it is used: a font that does not add up answers CANVAS_INT_STATUS_UNSUPPORTED, so that the back end
// embeds the subset another way.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "font_subsetters.h"
#include "suite/checked.h"

namespace {

constexpr uint32_t make_tag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 | static_cast<unsigned char>(name[3]);
}

constexpr uint32_t kCmap = make_tag("cmap");
constexpr uint32_t kCvt = make_tag("cvt ");
constexpr uint32_t kFpgm = make_tag("fpgm");
constexpr uint32_t kGlyf = make_tag("glyf");
constexpr uint32_t kHead = make_tag("head");
constexpr uint32_t kHhea = make_tag("hhea");
constexpr uint32_t kHmtx = make_tag("hmtx");
constexpr uint32_t kLoca = make_tag("loca");
constexpr uint32_t kMaxp = make_tag("maxp");
constexpr uint32_t kName = make_tag("name");
constexpr uint32_t kPrep = make_tag("prep");

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr size_t kHeadLength = 54, kHheaLength = 36, kMaxpLength = 32;
constexpr size_t kHeadChecksumAdjustment = 8, kHeadIndexToLocFormat = 50;
// The largest glyf table the short loca form can address: offsets are stored halved in 16 bits.
constexpr size_t kShortLocaLimit = 0xFFFF * 2;
// A Type 42 string holds at most 65535 bytes, one of them the zero a writer may append.
constexpr uint32_t kMaxStringLength = 65534;
constexpr uint16_t kNoGlyph = 0xFFFF;

// Composite glyph component flags.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

uint16_t get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void put16(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char *p, uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v);
}

struct glyph_record_t {
  uint16_t source;  // glyph index in the source font
  uint16_t advance;  // from the source hmtx, once that table is written
  uint32_t location;  // offset of the glyph's data within the new glyf table
};

struct canvas_truetype_font_t;
typedef void (*table_writer_t)(canvas_truetype_font_t *font, uint32_t tag);

struct table_entry_t {
  uint32_t tag;
  table_writer_t write;
  int position;  // in the tag-sorted directory
};

struct canvas_truetype_font_t {
  canvas_scaled_font_subset_t *subset;
  canvas_scaled_font_t *scaled_font;
  table_entry_t tables[10];
  int num_tables;

  char *base_font;
  int units_per_em;
  int16_t x_min, y_min, x_max, y_max, ascent, descent;
  unsigned char head[kHeadLength], hhea[kHheaLength], maxp[kMaxpLength];

  unsigned int num_glyphs_in_font;  // of the source
  // Source index to new index: open addressing over the new indices, kNoGlyph in an empty slot, at most half
  // full, so that its size follows the subset rather than the font.
  uint16_t *glyph_map;
  unsigned int map_size;  // a power of two
  canvas_array_t glyphs;  // glyph_record_t, in new order; one more record closes the glyf table
  unsigned int num_glyphs;  // in the new font
  bool long_loca_in, long_loca_out;

  unsigned char *data;
  size_t length, capacity;
  size_t checksum_adjustment_at;

  canvas_array_t string_offsets;  // uint32_t
  uint32_t last_string_start, last_boundary;

  // The first failure of a write; later writes then do nothing.
  canvas_int_status_t status;
};

void set_error(canvas_truetype_font_t *font, canvas_int_status_t status) {
  if (font->status != CANVAS_STATUS_SUCCESS) return;
  font->status = status == CANVAS_INT_STATUS_UNSUPPORTED ? status : _canvas_error(static_cast<canvas_status_t>(status));
}

glyph_record_t *glyph_record(canvas_truetype_font_t *font, unsigned int index) {
  return static_cast<glyph_record_t *>(_canvas_array_index(&font->glyphs, index));
}

// ---- reading the source ----

canvas_int_status_t load(canvas_truetype_font_t *font, uint32_t tag, unsigned long offset, unsigned char *buffer,
                         unsigned long length) {
  if (offset > LONG_MAX) return CANVAS_INT_STATUS_UNSUPPORTED;
  unsigned long got = length;
  canvas_int_status_t status = font->scaled_font->backend->load_truetype_table(font->scaled_font, tag,
                                                                               static_cast<long>(offset), buffer, &got);
  if (status == CANVAS_STATUS_SUCCESS && got != length) return CANVAS_INT_STATUS_UNSUPPORTED;
  return status;
}

canvas_int_status_t table_length(canvas_truetype_font_t *font, uint32_t tag, unsigned long *length) {
  *length = 0;
  return font->scaled_font->backend->load_truetype_table(font->scaled_font, tag, 0, nullptr, length);
}

// A whole table in a new block.
canvas_int_status_t load_table(canvas_truetype_font_t *font, uint32_t tag, unsigned char **table,
                               unsigned long *length) {
  canvas_int_status_t status = table_length(font, tag, length);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  size_t size = 0;
  if (!suite::checked_add(*length, 1, size)) return CANVAS_INT_STATUS_UNSUPPORTED;
  *table = static_cast<unsigned char *>(std::malloc(size));
  if (*table == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  status = load(font, tag, 0, *table, *length);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(*table);
    *table = nullptr;
  }
  return status;
}

// A source table the subset reads here and there (loca, hmtx): held whole when it is small next to the glyph
// data the subset copies, which is quicker, else read piece by piece, so that a few glyphs of a large font
// never hold its whole tables.
struct source_table_t {
  uint32_t tag;
  unsigned char *bytes;  // null when read piece by piece
  unsigned long length;
};

canvas_int_status_t open_source_table(canvas_truetype_font_t *font, uint32_t tag, source_table_t *table) {
  *table = {tag, nullptr, 0};
  unsigned long glyf_length = 0;
  canvas_int_status_t status = table_length(font, kGlyf, &glyf_length);
  if (status == CANVAS_STATUS_SUCCESS) status = table_length(font, tag, &table->length);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The subset's share of the glyph data, by glyph count.
  const double copied = static_cast<double>(glyf_length) * font->subset->num_glyphs / font->num_glyphs_in_font;
  if (static_cast<double>(table->length) > copied) return CANVAS_STATUS_SUCCESS;
  return load_table(font, tag, &table->bytes, &table->length);
}

canvas_int_status_t read_source_table(canvas_truetype_font_t *font, const source_table_t *table, unsigned long offset,
                                      unsigned char *buffer, unsigned long length) {
  if (table->bytes == nullptr) return load(font, table->tag, offset, buffer, length);
  if (offset > table->length || length > table->length - offset) return CANVAS_INT_STATUS_UNSUPPORTED;
  std::memcpy(buffer, table->bytes + offset, length);
  return CANVAS_STATUS_SUCCESS;
}

// ---- writing the output ----

// Room for `count` more bytes at the end of the output, or null once a write failed.
unsigned char *allocate_write_buffer(canvas_truetype_font_t *font, size_t count) {
  if (font->status != CANVAS_STATUS_SUCCESS) return nullptr;
  // Every table offset of the output is a 32-bit number.
  uint32_t wanted = 0;
  if (!suite::checked_add(font->length, count, wanted)) {
    set_error(font, CANVAS_INT_STATUS_UNSUPPORTED);
    return nullptr;
  }
  if (wanted > font->capacity) {
    size_t capacity = font->capacity == 0 ? 4096 : font->capacity;
    while (capacity < wanted) capacity *= 2;
    auto *grown = static_cast<unsigned char *>(std::realloc(font->data, capacity));
    if (grown == nullptr) {
      set_error(font, CANVAS_STATUS_NO_MEMORY);
      return nullptr;
    }
    font->data = grown;
    font->capacity = capacity;
  }
  unsigned char *at = font->data + font->length;
  font->length = wanted;
  return at;
}

void write(canvas_truetype_font_t *font, const unsigned char *bytes, size_t count) {
  unsigned char *at = allocate_write_buffer(font, count);
  if (at != nullptr) std::memcpy(at, bytes, count);
}

void write_be16(canvas_truetype_font_t *font, uint32_t value) {
  unsigned char *at = allocate_write_buffer(font, 2);
  if (at != nullptr) put16(at, value);
}

void write_be32(canvas_truetype_font_t *font, uint32_t value) {
  unsigned char *at = allocate_write_buffer(font, 4);
  if (at != nullptr) put32(at, value);
}

void align_output(canvas_truetype_font_t *font) {
  size_t padding = (4 - (font->length & 3)) & 3;
  unsigned char *at = allocate_write_buffer(font, padding);
  if (at != nullptr && padding != 0) std::memset(at, 0, padding);
}

// Type 42 strings may only be cut at glyph and table starts: remember the last such place that keeps the
// current string short enough.
void check_boundary(canvas_truetype_font_t *font, uint32_t boundary) {
  if (font->status != CANVAS_STATUS_SUCCESS) return;
  if (boundary - font->last_string_start > kMaxStringLength && font->last_boundary > font->last_string_start) {
    canvas_status_t status = _canvas_array_append(&font->string_offsets, &font->last_boundary);
    if (status != CANVAS_STATUS_SUCCESS) {
      set_error(font, status);
      return;
    }
    font->last_string_start = font->last_boundary;
  }
  font->last_boundary = boundary;
}

// The sum of the big-endian words over [start, end rounded up to 4); the padding is zero.
uint32_t calculate_checksum(const canvas_truetype_font_t *font, size_t start, size_t end) {
  uint32_t sum = 0;
  for (size_t at = start; at < end; at += 4) sum += get32(font->data + at);
  return sum;
}

// ---- glyphs ----

// The map's slot holding a source glyph, or the empty slot where it goes.
unsigned int map_slot(canvas_truetype_font_t *font, unsigned int source) {
  const unsigned int mask = font->map_size - 1;
  unsigned int slot = (source * 2654435761u) & mask;
  while (font->glyph_map[slot] != kNoGlyph && glyph_record(font, font->glyph_map[slot])->source != source)
    slot = (slot + 1) & mask;
  return slot;
}

// Makes room for `count` glyphs in the map, moving the glyphs it holds.
canvas_status_t grow_glyph_map(canvas_truetype_font_t *font, unsigned int count) {
  unsigned int size = font->map_size != 0 ? font->map_size : 64;
  while (size / 2 < count) size *= 2;
  if (size == font->map_size) return CANVAS_STATUS_SUCCESS;
  auto *map = static_cast<uint16_t *>(std::malloc(size * sizeof(uint16_t)));
  if (map == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  std::memset(map, 0xFF, size * sizeof(uint16_t));
  std::free(font->glyph_map);
  font->glyph_map = map;
  font->map_size = size;
  for (unsigned int i = 0; i < font->num_glyphs; ++i)
    font->glyph_map[map_slot(font, glyph_record(font, i)->source)] = static_cast<uint16_t>(i);
  return CANVAS_STATUS_SUCCESS;
}

// The new index of a source glyph, giving it the next one on first use.
canvas_status_t use_glyph(canvas_truetype_font_t *font, unsigned int source, unsigned int *index) {
  unsigned int slot = map_slot(font, source);
  if (font->glyph_map[slot] != kNoGlyph) {
    *index = font->glyph_map[slot];
    return CANVAS_STATUS_SUCCESS;
  }
  glyph_record_t record = {static_cast<uint16_t>(source), 0, 0};
  canvas_status_t status = _canvas_array_append(&font->glyphs, &record);
  if (status == CANVAS_STATUS_SUCCESS) status = grow_glyph_map(font, font->num_glyphs + 1);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_array_truncate(&font->glyphs, font->num_glyphs);
    return status;
  }
  *index = font->num_glyphs++;
  font->glyph_map[map_slot(font, source)] = static_cast<uint16_t>(*index);
  return CANVAS_STATUS_SUCCESS;
}

// Points a composite glyph's components at their new indices, adding them to the font.
canvas_int_status_t remap_composite_glyph(canvas_truetype_font_t *font, unsigned char *glyph, size_t size) {
  if (size <= 2) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (static_cast<int16_t>(get16(glyph)) >= 0) return CANVAS_STATUS_SUCCESS;
  size_t at = 10;
  for (;;) {
    if (size < at || size - at < 4) return CANVAS_INT_STATUS_UNSUPPORTED;
    uint16_t flags = get16(glyph + at);
    unsigned int source = get16(glyph + at + 2);
    if (source >= font->num_glyphs_in_font) return CANVAS_INT_STATUS_UNSUPPORTED;
    size_t component = 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHaveScale) component += 2;
    else if (flags & kHaveXYScale) component += 4;
    else if (flags & kHaveTwoByTwo) component += 8;
    if (size - at < component) return CANVAS_INT_STATUS_UNSUPPORTED;
    unsigned int index = 0;
    canvas_status_t status = use_glyph(font, source, &index);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    put16(glyph + at + 2, index);
    at += component;
    if (!(flags & kMoreComponents)) return CANVAS_STATUS_SUCCESS;
  }
}

// ---- the tables ----

void write_generic_table(canvas_truetype_font_t *font, uint32_t tag) {
  unsigned long size = 0;
  canvas_int_status_t status = table_length(font, tag, &size);
  unsigned char *at = status == CANVAS_STATUS_SUCCESS ? allocate_write_buffer(font, size) : nullptr;
  if (at != nullptr && size != 0) status = load(font, tag, 0, at, size);
  if (status != CANVAS_STATUS_SUCCESS) set_error(font, status);
}

void write_glyf_table(canvas_truetype_font_t *font, uint32_t) {
  const unsigned int entry_size = font->long_loca_in ? 4 : 2;
  unsigned long glyf_length = 0;
  source_table_t loca;
  canvas_int_status_t status = table_length(font, kGlyf, &glyf_length);
  if (status == CANVAS_STATUS_SUCCESS) status = open_source_table(font, kLoca, &loca);
  // One entry per glyph and one closing the last.
  if (status == CANVAS_STATUS_SUCCESS && loca.length / entry_size <= font->num_glyphs_in_font) {
    std::free(loca.bytes);
    status = CANVAS_INT_STATUS_UNSUPPORTED;
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    set_error(font, status);
    return;
  }

  const size_t start = font->length;
  // Composite glyphs append their components, so the count grows during the walk.
  for (unsigned int i = 0; i < font->num_glyphs && font->status == CANVAS_STATUS_SUCCESS; ++i) {
    unsigned int source = glyph_record(font, i)->source;
    unsigned char entries[8];
    status = read_source_table(font, &loca, static_cast<unsigned long>(source) * entry_size, entries, 2 * entry_size);
    if (status != CANVAS_STATUS_SUCCESS) {
      set_error(font, status);
      break;
    }
    const unsigned long begin = font->long_loca_in ? get32(entries) : 2ul * get16(entries);
    const unsigned long end = font->long_loca_in ? get32(entries + 4) : 2ul * get16(entries + 2);
    // Checked before any room is taken for the glyph.
    if (end < begin || end > glyf_length) {
      set_error(font, CANVAS_INT_STATUS_UNSUPPORTED);
      break;
    }
    align_output(font);
    check_boundary(font, static_cast<uint32_t>(font->length));
    glyph_record(font, i)->location = static_cast<uint32_t>(font->length - start);
    size_t size = end - begin;
    unsigned char *glyph = allocate_write_buffer(font, size);
    if (glyph == nullptr || size == 0) continue;
    status = load(font, kGlyf, begin, glyph, size);
    if (status == CANVAS_STATUS_SUCCESS) status = remap_composite_glyph(font, glyph, size);
    if (status != CANVAS_STATUS_SUCCESS) set_error(font, status);
  }
  std::free(loca.bytes);
  align_output(font);
  if (font->status != CANVAS_STATUS_SUCCESS) return;
  // The record after the last glyph closes the table.
  glyph_record_t end = {0, 0, static_cast<uint32_t>(font->length - start)};
  canvas_status_t appended = _canvas_array_append(&font->glyphs, &end);
  if (appended != CANVAS_STATUS_SUCCESS) set_error(font, appended);
  // The short form cannot address a table this long.
  font->long_loca_out = font->long_loca_in || end.location > kShortLocaLimit;
}

// A fixed map: codes 0xF000 + i (format 4) and codes i (format 6) to glyph i, as far as each format reaches.
void write_cmap_table(canvas_truetype_font_t *font, uint32_t) {
  const unsigned int n = font->num_glyphs;
  // Format 4 codes stop below 0xFFFF, which closes the table; format 6 is bounded by its 16-bit length.
  const unsigned int format4_count = n < 0x0FFF ? n : 0x0FFF;
  const unsigned int format6_count = n < (0xFFFF - 10) / 2 ? n : (0xFFFF - 10) / 2;
  write_be16(font, 0);
  write_be16(font, 2);
  write_be16(font, 3);
  write_be16(font, 0);
  write_be32(font, 20);
  write_be16(font, 1);
  write_be16(font, 0);
  write_be32(font, 52);

  write_be16(font, 4);
  write_be16(font, 32);
  write_be16(font, 0);
  write_be16(font, 4);  // two segments
  write_be16(font, 4);
  write_be16(font, 1);
  write_be16(font, 0);
  write_be16(font, 0xF000 + format4_count - 1);
  write_be16(font, 0xFFFF);
  write_be16(font, 0);
  write_be16(font, 0xF000);
  write_be16(font, 0xFFFF);
  write_be16(font, 0x1000);
  write_be16(font, 1);
  write_be16(font, 0);
  write_be16(font, 0);

  write_be16(font, 6);
  write_be16(font, 2 * format6_count + 10);
  write_be16(font, 0);
  write_be16(font, 0);
  write_be16(font, format6_count);
  for (unsigned int i = 0; i < format6_count; ++i) write_be16(font, i);
}

void write_head_table(canvas_truetype_font_t *font, uint32_t) {
  font->checksum_adjustment_at = font->length + kHeadChecksumAdjustment;
  unsigned char *at = allocate_write_buffer(font, kHeadLength);
  if (at == nullptr) return;
  std::memcpy(at, font->head, kHeadLength);
  put32(at + kHeadChecksumAdjustment, 0);
  put16(at + kHeadIndexToLocFormat, font->long_loca_out ? 1 : 0);
}

void write_hhea_table(canvas_truetype_font_t *font, uint32_t) {
  unsigned char *at = allocate_write_buffer(font, kHheaLength);
  if (at == nullptr) return;
  std::memcpy(at, font->hhea, kHheaLength);
  put16(at + 34, font->num_glyphs);
}

// One full metric per glyph; a source glyph past the long metrics takes the last advance and its own bearing.
void write_hmtx_table(canvas_truetype_font_t *font, uint32_t) {
  const unsigned long num_metrics = get16(font->hhea + 34);
  source_table_t hmtx;
  canvas_int_status_t status = open_source_table(font, kHmtx, &hmtx);
  unsigned char last[4];
  if (status == CANVAS_STATUS_SUCCESS && (num_metrics == 0 || hmtx.length / 4 < num_metrics))
    status = CANVAS_INT_STATUS_UNSUPPORTED;
  if (status == CANVAS_STATUS_SUCCESS) status = read_source_table(font, &hmtx, 4 * (num_metrics - 1), last, 4);
  for (unsigned int i = 0; i < font->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    glyph_record_t *glyph = glyph_record(font, i);
    unsigned char metric[4];
    if (glyph->source < num_metrics) {
      status = read_source_table(font, &hmtx, 4ul * glyph->source, metric, 4);
    } else {
      // The short metrics follow the long ones: 4 bytes a long metric, 2 a left side bearing.
      std::memcpy(metric, last, 2);
      status = read_source_table(font, &hmtx, 4 * num_metrics + 2ul * (glyph->source - num_metrics), metric + 2, 2);
    }
    if (status != CANVAS_STATUS_SUCCESS) break;
    glyph->advance = get16(metric);
    write(font, metric, 4);
  }
  std::free(hmtx.bytes);
  if (status != CANVAS_STATUS_SUCCESS) set_error(font, status);
}

void write_loca_table(canvas_truetype_font_t *font, uint32_t) {
  for (unsigned int i = 0; i <= font->num_glyphs; ++i) {
    uint32_t location = glyph_record(font, i)->location;
    if (font->long_loca_out) write_be32(font, location);
    else write_be16(font, location / 2);
  }
}

void write_maxp_table(canvas_truetype_font_t *font, uint32_t) {
  unsigned char *at = allocate_write_buffer(font, kMaxpLength);
  if (at == nullptr) return;
  std::memcpy(at, font->maxp, kMaxpLength);
  put16(at + 4, font->num_glyphs);
}

void add_table(canvas_truetype_font_t *font, uint32_t tag, table_writer_t write) {
  font->tables[font->num_tables++] = {tag, write, 0};
}

// The tables in writing order: glyf first, so that every later table sees the components it added.
canvas_int_status_t build_table_list(canvas_truetype_font_t *font) {
  bool present[3];
  const uint32_t optional[3] = {kCvt, kFpgm, kPrep};
  for (int i = 0; i < 3; ++i) {
    unsigned long length = 0;
    canvas_int_status_t status = table_length(font, optional[i], &length);
    if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_INT_STATUS_UNSUPPORTED) return status;
    present[i] = status == CANVAS_STATUS_SUCCESS;
  }
  add_table(font, kGlyf, write_glyf_table);
  add_table(font, kCmap, write_cmap_table);
  if (present[0]) add_table(font, kCvt, write_generic_table);
  if (present[1]) add_table(font, kFpgm, write_generic_table);
  add_table(font, kHead, write_head_table);
  add_table(font, kHhea, write_hhea_table);
  add_table(font, kHmtx, write_hmtx_table);
  add_table(font, kLoca, write_loca_table);
  add_table(font, kMaxp, write_maxp_table);
  if (present[2]) add_table(font, kPrep, write_generic_table);
  for (int i = 0; i < font->num_tables; ++i)
    for (int j = 0; j < font->num_tables; ++j) font->tables[i].position += font->tables[j].tag < font->tables[i].tag;
  return CANVAS_STATUS_SUCCESS;
}

void write_font(canvas_truetype_font_t *font) {
  const unsigned int n = static_cast<unsigned int>(font->num_tables);
  unsigned int power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  write_be32(font, 0x00010000);
  write_be16(font, n);
  write_be16(font, 16 * power);
  write_be16(font, log2);
  write_be16(font, 16 * n - 16 * power);
  unsigned char *directory = allocate_write_buffer(font, 16ul * n);
  if (directory != nullptr) std::memset(directory, 0, 16ul * n);
  align_output(font);

  for (int i = 0; i < font->num_tables && font->status == CANVAS_STATUS_SUCCESS; ++i) {
    const table_entry_t &table = font->tables[i];
    const size_t start = font->length;
    table.write(font, table.tag);
    const size_t end = font->length;
    align_output(font);
    if (font->status != CANVAS_STATUS_SUCCESS) break;
    unsigned char *entry = font->data + 12 + 16 * table.position;
    put32(entry, table.tag);
    put32(entry + 4, calculate_checksum(font, start, font->length));
    put32(entry + 8, static_cast<uint32_t>(start));
    put32(entry + 12, static_cast<uint32_t>(end - start));
    check_boundary(font, static_cast<uint32_t>(font->length));
  }
  if (font->status != CANVAS_STATUS_SUCCESS) return;
  put32(font->data + font->checksum_adjustment_at, kChecksumMagic - calculate_checksum(font, 0, font->length));
}

// The Macintosh Roman full name (1, 0, name id 4) without its spaces and nuls; null with success when there
// is none.
canvas_int_status_t find_base_font(canvas_truetype_font_t *font, char **name) {
  *name = nullptr;
  unsigned char *table = nullptr;
  unsigned long length = 0;
  canvas_int_status_t status = load_table(font, kName, &table, &length);
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) return CANVAS_STATUS_SUCCESS;  // no name table
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = CANVAS_STATUS_SUCCESS;
  if (length >= 6) {
    const unsigned long count = get16(table + 2), storage = get16(table + 4);
    for (unsigned long i = 0; i < count && 6 + 12 * (i + 1) <= length; ++i) {
      const unsigned char *record = table + 6 + 12 * i;
      if (get16(record) != 1 || get16(record + 2) != 0 || get16(record + 6) != 4) continue;
      const unsigned long size = get16(record + 8);
      unsigned long at = 0;
      if (!suite::checked_add(storage, get16(record + 10), at) || at > length || size > length - at) {
        status = CANVAS_INT_STATUS_UNSUPPORTED;
        break;
      }
      *name = static_cast<char *>(std::malloc(size + 1));
      if (*name == nullptr) {
        status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
        break;
      }
      size_t kept = 0;
      for (unsigned long c = 0; c < size; ++c)
        if (table[at + c] != ' ' && table[at + c] != '\0') (*name)[kept++] = static_cast<char>(table[at + c]);
      (*name)[kept] = '\0';
      if (kept == 0) {
        std::free(*name);
        *name = nullptr;
      }
      break;
    }
  }
  std::free(table);
  return status;
}

// The font's name, or one made from its ids, after the subset's tag: an embedded subset is named "TAG+Name".
canvas_int_status_t set_base_font(canvas_truetype_font_t *font) {
  char *found = nullptr;
  canvas_int_status_t status = find_base_font(font, &found);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  char made[64];
  if (found == nullptr)
    std::snprintf(made, sizeof made, "CanvasFont-%u-%u", font->subset->font_id, font->subset->subset_id);
  const char *name = found != nullptr ? found : made;
  char tag[7];
  _canvas_font_subset_tag(font->subset, name, tag);
  const size_t length = std::strlen(name);
  font->base_font = static_cast<char *>(std::malloc(length + 8));
  if (font->base_font != nullptr) {
    std::memcpy(font->base_font, tag, 6);
    font->base_font[6] = '+';
    std::memcpy(font->base_font + 7, name, length + 1);
  }
  std::free(found);
  return font->base_font != nullptr ? CANVAS_STATUS_SUCCESS : _canvas_error(CANVAS_STATUS_NO_MEMORY);
}

canvas_int_status_t set_up(canvas_truetype_font_t *font) {
  canvas_int_status_t status = load(font, kHead, 0, font->head, kHeadLength);
  if (status == CANVAS_STATUS_SUCCESS) status = load(font, kMaxp, 0, font->maxp, kMaxpLength);
  if (status == CANVAS_STATUS_SUCCESS) status = load(font, kHhea, 0, font->hhea, kHheaLength);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  font->num_glyphs_in_font = get16(font->maxp + 4);
  font->units_per_em = get16(font->head + 18);
  if (font->units_per_em == 0) font->units_per_em = 2048;
  font->x_min = static_cast<int16_t>(get16(font->head + 36));
  font->y_min = static_cast<int16_t>(get16(font->head + 38));
  font->x_max = static_cast<int16_t>(get16(font->head + 40));
  font->y_max = static_cast<int16_t>(get16(font->head + 42));
  font->ascent = static_cast<int16_t>(get16(font->hhea + 4));
  font->descent = static_cast<int16_t>(get16(font->hhea + 6));
  font->long_loca_in = get16(font->head + kHeadIndexToLocFormat) != 0;

  status = set_base_font(font);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  const canvas_scaled_font_subset_t *subset = font->subset;
  if (subset->num_glyphs == 0 || subset->num_glyphs > font->num_glyphs_in_font) return CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_status_t grown = grow_glyph_map(font, subset->num_glyphs);
  if (grown != CANVAS_STATUS_SUCCESS) return grown;
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) {
    if (subset->glyphs[i] >= font->num_glyphs_in_font) return CANVAS_INT_STATUS_UNSUPPORTED;
    unsigned int index = 0;
    canvas_status_t used = use_glyph(font, subset->glyphs[i], &index);
    if (used != CANVAS_STATUS_SUCCESS) return used;
    // The back ends address glyphs by subset index, so each must keep its place.
    if (index != i) return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  return build_table_list(font);
}

void destroy(canvas_truetype_font_t *font) {
  std::free(font->base_font);
  std::free(font->glyph_map);
  std::free(font->data);
  _canvas_array_fini(&font->glyphs);
  _canvas_array_fini(&font->string_offsets);
}

// Moves the output and copies the metrics into the caller's record.
canvas_status_t fill_result(canvas_truetype_font_t *font, canvas_truetype_subset_t *result) {
  const canvas_scaled_font_subset_t *subset = font->subset;
  const unsigned int num_offsets = static_cast<unsigned int>(_canvas_array_num_elements(&font->string_offsets));
  auto *widths = static_cast<double *>(std::malloc(subset->num_glyphs * sizeof(double)));
  unsigned long *offsets = num_offsets != 0
                               ? static_cast<unsigned long *>(std::malloc(num_offsets * sizeof(unsigned long)))
                               : nullptr;
  if (widths == nullptr || (num_offsets != 0 && offsets == nullptr)) {
    std::free(widths);
    std::free(offsets);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  const double em = font->units_per_em;
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) widths[i] = glyph_record(font, i)->advance / em;
  for (unsigned int i = 0; i < num_offsets; ++i)
    offsets[i] = *static_cast<uint32_t *>(_canvas_array_index(&font->string_offsets, i));

  // Shrinking keeps the block; should the heap still move it and fail, the larger block serves as well.
  auto *data = static_cast<unsigned char *>(std::realloc(font->data, font->length));
  result->data = data != nullptr ? data : font->data;
  font->data = nullptr;
  result->data_length = font->length;
  result->base_font = font->base_font;
  font->base_font = nullptr;
  result->widths = widths;
  result->x_min = font->x_min / em;
  result->y_min = font->y_min / em;
  result->x_max = font->x_max / em;
  result->y_max = font->y_max / em;
  result->ascent = font->ascent / em;
  result->descent = font->descent / em;
  result->string_offsets = offsets;
  result->num_string_offsets = num_offsets;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_int_status_t _canvas_truetype_subset_init(canvas_truetype_subset_t *truetype_subset,
                                                 canvas_scaled_font_subset_t *font_subset) {
  canvas_scaled_font_t *scaled_font = font_subset->scaled_font;
  if (scaled_font->backend->load_truetype_table == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_truetype_font_t font = {};
  font.subset = font_subset;
  font.scaled_font = scaled_font;
  _canvas_array_init(&font.glyphs, sizeof(glyph_record_t));
  _canvas_array_init(&font.string_offsets, sizeof(uint32_t));

  canvas_int_status_t status = set_up(&font);
  if (status == CANVAS_STATUS_SUCCESS) {
    write_font(&font);
    status = font.status;
  }
  if (status == CANVAS_STATUS_SUCCESS) status = fill_result(&font, truetype_subset);
  destroy(&font);
  return status;
}
