// PFR strike bitmaps: the strike of the size, the character's record in its bitmap character table, the
// bitmap glyph program's position, size and advance, and its image in one of the three formats (packed
// bits, nibble runs, byte runs) written into the slot's one-bit bitmap.
#include "pfr.h"

namespace {

// A bitmap larger than this is no glyph: refused before anything is allocated for it.
constexpr uint64_t kMaxBitmapBytes = 16ul << 20;

enum ImageFormat : uint32_t { kPackedBits = 0, kNibbleRuns = 1, kByteRuns = 2 };

// Writes width x rows pixels row by row from the first row on, each row from its leftmost pixel.
struct BitWriter {
  uint8_t *line;
  long step;
  uint32_t width, x = 0;
  uint64_t remaining;

  BitWriter(const GY_Bitmap &bitmap, bool top_row_first)
      : line(bitmap.buffer + (top_row_first ? 0 : long(bitmap.rows - 1) * bitmap.pitch)),
        step(top_row_first ? bitmap.pitch : -long(bitmap.pitch)),
        width(bitmap.width),
        remaining(uint64_t(bitmap.width) * bitmap.rows) {}

  void put(bool black, uint64_t count) {
    if (count > remaining) count = remaining;
    remaining -= count;
    for (; count > 0; --count) {
      if (black) line[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      if (++x == width) {
        x = 0;
        if (remaining) line += step;
      }
    }
  }
};

void decode_packed_bits(BitWriter &w, const uint8_t *p, const uint8_t *limit) {
  for (; p < limit && w.remaining; ++p)
    for (int bit = 7; bit >= 0; --bit) w.put((*p >> bit) & 1, 1);
}

// A run-length image whose data ends early goes on in the colour of its last run.
void decode_nibble_runs(BitWriter &w, const uint8_t *p, const uint8_t *limit) {
  bool last_black = false;
  for (; p < limit && w.remaining; ++p) {
    w.put(false, *p >> 4);
    w.put(true, *p & 15);
    last_black = true;
  }
  w.put(last_black, w.remaining);
}

void decode_byte_runs(BitWriter &w, const uint8_t *p, const uint8_t *limit) {
  bool black = false, last_black = false;
  for (; p < limit && w.remaining; ++p) {
    w.put(black, *p);
    last_black = black;
    black = !black;
  }
  w.put(last_black, w.remaining);
}

struct BitmapHeader {
  int32_t x, y;
  uint32_t width, height;
  int32_t advance;  // pixels x 256
  uint32_t format;
};

int32_t signed_nibble(uint32_t v) { return v & 8 ? int32_t(v) - 16 : int32_t(v); }
int32_t s24(const uint8_t *p) {
  uint32_t v = gy_peek_u24(p);
  return static_cast<int32_t>(v & 0x800000 ? v | 0xFF000000u : v);
}

// The header of a bitmap glyph program; false when the program is shorter than its fields.
bool read_bitmap_header(const uint8_t **pp, const uint8_t *limit, int32_t default_advance, BitmapHeader *h) {
  const uint8_t *p = *pp;
  if (limit - p < 1) return false;
  uint32_t flags = *p++;
  static constexpr int kPositionBytes[] = {1, 2, 4, 6}, kSizeBytes[] = {0, 1, 2, 4}, kAdvanceBytes[] = {0, 1, 2, 3};
  int position = flags & 3, size = (flags >> 2) & 3, advance = (flags >> 4) & 3;
  if (limit - p < kPositionBytes[position] + kSizeBytes[size] + kAdvanceBytes[advance]) return false;
  switch (position) {
    case 0: h->x = signed_nibble(*p >> 4), h->y = signed_nibble(*p & 15), p += 1; break;
    case 1: h->x = static_cast<int8_t>(p[0]), h->y = static_cast<int8_t>(p[1]), p += 2; break;
    case 2: h->x = gy_peek_s16(p), h->y = gy_peek_s16(p + 2), p += 4; break;
    default: h->x = s24(p), h->y = s24(p + 3), p += 6; break;
  }
  switch (size) {
    case 0: h->width = h->height = 0; break;
    case 1: h->width = *p >> 4, h->height = *p & 15, p += 1; break;
    case 2: h->width = p[0], h->height = p[1], p += 2; break;
    default: h->width = gy_peek_u16(p), h->height = gy_peek_u16(p + 2), p += 4; break;
  }
  switch (advance) {
    case 0: h->advance = default_advance; break;
    case 1: h->advance = static_cast<int32_t>(uint32_t(int32_t(static_cast<int8_t>(*p))) << 8), p += 1; break;
    case 2: h->advance = gy_peek_s16(p), p += 2; break;
    default: h->advance = s24(p), p += 3; break;
  }
  h->format = flags >> 6;
  *pp = p;
  return true;
}

unsigned long bitmap_record_size(const pfr_strike_rec &strike) {
  return 4ul + (strike.flags & PFR_BITMAP_2BYTE_CHARCODE ? 1 : 0) + (strike.flags & PFR_BITMAP_2BYTE_SIZE ? 1 : 0) +
         (strike.flags & PFR_BITMAP_3BYTE_OFFSET ? 1 : 0);
}

// The glyph program's place (size and offset) of a code in a strike's character table (table_size bytes
// read of it), searched by code.
bool find_bitmap_record(const pfr_strike_rec &strike, const uint8_t *table, unsigned long table_size, uint32_t code,
                        uint32_t *gps_size, uint32_t *gps_offset) {
  bool wide_code = strike.flags & PFR_BITMAP_2BYTE_CHARCODE, wide_size = strike.flags & PFR_BITMAP_2BYTE_SIZE;
  bool wide_offset = strike.flags & PFR_BITMAP_3BYTE_OFFSET;
  unsigned long record_size = bitmap_record_size(strike);
  uint32_t min = 0, max = strike.num_bitmaps;
  while (min < max) {
    uint32_t mid = min + (max - min) / 2;
    if ((mid + 1ul) * record_size > table_size) return false;  // a table shorter than its records
    const uint8_t *p = table + mid * record_size;
    uint32_t mid_code = wide_code ? gy_peek_u16(p) : p[0];
    p += wide_code ? 2 : 1;
    if (mid_code == code) {
      *gps_size = wide_size ? gy_peek_u16(p) : p[0];
      p += wide_size ? 2 : 1;
      *gps_offset = wide_offset ? gy_peek_u24(p) : gy_peek_u16(p);
      return true;
    }
    if (mid_code < code) min = mid + 1;
    else max = mid;
  }
  return false;
}

GY_Error load_bitmap_image(pfr_slot_rec *slot, GY_Size *size, const BitmapHeader &h, const uint8_t *data,
                           const uint8_t *limit, bool top_row_first) {
  GY_GlyphSlot *root = &slot->root;
  uint32_t pitch = (h.width + 7) >> 3;
  if (uint64_t(pitch) * h.height > kMaxBitmapBytes) return GY_Err_Invalid_Table;
  GY_Bitmap &bitmap = root->bitmap;
  root->format = GY_GLYPH_FORMAT_BITMAP;
  bitmap.width = h.width;
  bitmap.rows = h.height;
  bitmap.pitch = static_cast<int32_t>(pitch);
  bitmap.pixel_mode = GY_PIXEL_MODE_MONO;
  bitmap.num_grays = 1;

  GY_Glyph_Metrics &m = root->metrics;
  m.width = static_cast<GY_Pos>(h.width * 64);
  m.height = static_cast<GY_Pos>(h.height * 64);
  m.horiBearingX = h.x * 64;
  // The top of the image over the baseline, as bitmap_top.
  m.horiBearingY = static_cast<GY_Pos>((int64_t(h.y) + h.height) * 64);
  m.horiAdvance = gy_pix_round(h.advance / 4);
  m.vertBearingX = -(m.width / 2);
  m.vertBearingY = 0;
  m.vertAdvance = size->metrics.height;
  root->bitmap_left = h.x;
  root->bitmap_top = static_cast<int32_t>(int64_t(h.y) + h.height);

  GY_Error error = gy_glyphslot_alloc_bitmap(root, uint64_t(pitch) * h.height);
  if (error || !h.width || !h.height) return error;
  BitWriter writer(bitmap, top_row_first);
  switch (h.format) {
    case kPackedBits: decode_packed_bits(writer, data, limit); break;
    case kNibbleRuns: decode_nibble_runs(writer, data, limit); break;
    default: decode_byte_runs(writer, data, limit); break;
  }
  return GY_Err_Ok;
}

}  // namespace

GY_Error pfr_slot_load_bitmap(pfr_slot_rec *slot, GY_Size *size, uint32_t char_index) {
  GY_GlyphSlot *root = &slot->root;
  pfr_face_rec *face = pfr_face(root->face);
  const pfr_phy_font_rec &phy = face->phy_font;
  GY_Stream *stream = root->face->stream;
  const pfr_char_rec &ch = phy.chars[char_index];

  const pfr_strike_rec *strike = phy.strikes, *end = phy.strikes + phy.num_strikes;
  while (strike < end && !(strike->x_ppm == size->metrics.x_ppem && strike->y_ppm == size->metrics.y_ppem)) ++strike;
  if (strike == end) return GY_Err_Invalid_Argument;

  // Only the records the strike counts are read of its table.
  unsigned long table_size = strike->bct_size, records_size = strike->num_bitmaps * bitmap_record_size(*strike);
  if (records_size < table_size) table_size = records_size;
  const uint8_t *table;
  GY_Error error = GY_Stream_Seek(stream, phy.bct_offset + strike->bct_offset);
  if (!error) error = GY_Stream_ExtractFrame(stream, table_size, &table);
  if (error) return error;
  uint32_t gps_size = 0, gps_offset = 0;
  bool found = find_bitmap_record(*strike, table, table_size, ch.char_code, &gps_size, &gps_offset);
  GY_Stream_ReleaseFrame(stream, &table);
  if (!found) return GY_Err_Invalid_Argument;

  GY_Pos linear = ch.advance;
  if (phy.metrics_resolution != phy.outline_resolution)
    linear = static_cast<GY_Pos>(GY_MulDiv(linear, phy.outline_resolution, phy.metrics_resolution));
  int32_t default_advance = static_cast<int32_t>(
      GY_MulDiv(long(size->metrics.x_ppem) << 8, ch.advance, phy.metrics_resolution));

  const uint8_t *program;
  error = GY_Stream_Seek(stream, face->header.gps_section_offset + gps_offset);
  if (!error) error = GY_Stream_ExtractFrame(stream, gps_size, &program);
  if (error) return error;
  const uint8_t *p = program, *limit = program + gps_size;
  BitmapHeader h;
  if (!read_bitmap_header(&p, limit, default_advance, &h)) error = GY_Err_Invalid_Table;
  // An image wholly below the baseline, or in a format of no known kind, is left to the outline.
  else if (int64_t(h.y) + h.height < 0 || h.format > kByteRuns) error = GY_Err_Invalid_Argument;
  else {
    error = load_bitmap_image(slot, size, h, p, limit, face->header.color_flags & PFR_COLOR_FLAG_TOP_ROW_FIRST);
    if (!error) root->linearHoriAdvance = static_cast<GY_Fixed>(linear);
  }
  GY_Stream_ReleaseFrame(stream, &program);
  return error;
}
