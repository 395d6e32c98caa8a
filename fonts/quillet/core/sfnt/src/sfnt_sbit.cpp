// Embedded bitmaps: the strikes of EBLC (or bloc) and their glyph images in EBDT (or bdat), image formats
// 1, 2, 5, 6, 7 and the composites 8 and 9, at 1, 2, 4 or 8 bits per pixel. Offsets are checked against the
// tables; a glyph a strike lacks is error 6, so the caller can fall back to the outline.
#include "sfnt.h"

namespace {

// A larger strike count fails the load before anything is allocated for it.
constexpr uint32_t kMaxStrikes = 256;
// Each level of draw_image passes one less than it got, and a composite met at 0 is an error, so a
// glyph that names itself as a component cannot recurse without end.
constexpr int kMaxCompositeDepth = 8;

// What find_image learns from the index and draw_image needs to read the image. metrics holds
// index data only when has_metrics is set.
struct Image {
  uint32_t format;
  unsigned long offset, size;  // within EBDT
  bool has_metrics;  // index formats 2 and 5 carry the metrics for image format 5
  TT_SBit_Metrics metrics;
};

// Eight bytes, which the caller must have checked. Bearings are signed while sizes and advances
// are not: byte 0xFE is -2 as a bearing but 254 as a width.
void read_big_metrics(const uint8_t *p, TT_SBit_Metrics *m) {
  m->height = p[0];
  m->width = p[1];
  m->hori_bearing_x = static_cast<int8_t>(p[2]);
  m->hori_bearing_y = static_cast<int8_t>(p[3]);
  m->hori_advance = p[4];
  m->vert_bearing_x = static_cast<int8_t>(p[5]);
  m->vert_bearing_y = static_cast<int8_t>(p[6]);
  m->vert_advance = p[7];
}

// Five bytes with metrics for one direction only. They are stored as the horizontal ones; the
// vertical bearings become 0 and the single advance serves both directions.
void read_small_metrics(const uint8_t *p, TT_SBit_Metrics *m) {
  m->height = p[0];
  m->width = p[1];
  m->hori_bearing_x = static_cast<int8_t>(p[2]);
  m->hori_bearing_y = static_cast<int8_t>(p[3]);
  m->hori_advance = p[4];
  m->vert_bearing_x = 0;
  m->vert_bearing_y = 0;
  m->vert_advance = p[4];
}

// Where glyph's image lies in the strike's index; error 6 when the strike lacks it.
GY_Error find_image(TT_Face *face, const TT_SBit_Strike &strike, uint32_t glyph, Image *image) {
  const uint8_t *eblc = face->eblc.data;
  unsigned long size = face->eblc.size;
  unsigned long array = strike.index_array_offset;
  for (uint32_t i = 0; i < strike.num_index_subtables; ++i) {
    // Each entry takes 8 bytes: first glyph, last glyph, and the subtable's offset counted from
    // the start of this array, not of the table. The first range that holds the glyph decides the
    // result; later ranges are not tried.
    unsigned long at = array + 8ul * i;
    if (at + 8 > size) return GY_Err_Invalid_Table;
    uint32_t first = gy_peek_u16(eblc + at), last = gy_peek_u16(eblc + at + 2);
    if (glyph < first || glyph > last) continue;
    unsigned long sub = array + gy_peek_u32(eblc + at + 4);
    // The second test catches a sum that wraps where unsigned long has 32 bits. Past this point
    // the 8-byte subtable header is readable and room below cannot underflow.
    if (sub + 8 > size || sub < array) return GY_Err_Invalid_Table;
    uint32_t index_format = gy_peek_u16(eblc + sub);
    image->format = gy_peek_u16(eblc + sub + 2);
    unsigned long data = gy_peek_u32(eblc + sub + 4);
    const uint8_t *p = eblc + sub + 8;
    unsigned long room = size - sub - 8;
    uint32_t n = glyph - first;
    unsigned long start, end;
    image->has_metrics = false;
    switch (index_format) {
      case 1:
      case 3: {
        unsigned long width = index_format == 1 ? 4 : 2;
        // An image ends where the next one starts, so offsets n and n + 1 must both be present.
        // For glyph 12 in a range from 10, n is 2 and four offsets are needed: 16 bytes in format
        // 1, 8 in format 3.
        if ((n + 2ul) * width > room) return GY_Err_Invalid_Table;
        start = width == 4 ? gy_peek_u32(p + 4ul * n) : gy_peek_u16(p + 2ul * n);
        end = width == 4 ? gy_peek_u32(p + 4ul * (n + 1)) : gy_peek_u16(p + 2ul * (n + 1));
        break;
      }
      case 2: {
        if (room < 12) return GY_Err_Invalid_Table;
        unsigned long image_size = gy_peek_u32(p);
        read_big_metrics(p + 4, &image->metrics);
        image->has_metrics = true;
        // Images of one size need no offsets: with 20 bytes each, the glyph at n = 3 occupies
        // bytes 60 to 80.
        start = image_size * n;
        end = start + image_size;
        break;
      }
      case 4: {
        if (room < 4) return GY_Err_Invalid_Table;
        uint32_t count = gy_peek_u32(p);
        // The list holds one pair more than count, because the end of an image is read from the
        // pair after it (e + 6). With pairs (5, 0), (9, 30), (0, 50), count is 2 and glyph 9 spans
        // 30 to 50.
        if (4ul + 4ul * (count + 1ul) > room) return GY_Err_Invalid_Table;
        bool found = false;
        for (uint32_t k = 0; k < count; ++k) {
          const uint8_t *e = p + 4 + 4ul * k;
          if (gy_peek_u16(e) == glyph) {
            start = gy_peek_u16(e + 2);
            end = gy_peek_u16(e + 6);
            found = true;
            break;
          }
        }
        if (!found) return GY_Err_Invalid_Argument;
        break;
      }
      case 5: {
        // The fixed part is a 4-byte image size, 8 bytes of metrics and a 4-byte glyph count; the
        // glyph list follows it.
        if (room < 16) return GY_Err_Invalid_Table;
        unsigned long image_size = gy_peek_u32(p);
        read_big_metrics(p + 4, &image->metrics);
        image->has_metrics = true;
        uint32_t count = gy_peek_u32(p + 12);
        if (16ul + 2ul * count > room) return GY_Err_Invalid_Table;
        uint32_t k = 0;
        while (k < count && gy_peek_u16(p + 16 + 2ul * k) != glyph) ++k;
        if (k == count) return GY_Err_Invalid_Argument;
        // The image is found by the glyph's place in the list, not by its distance from first,
        // since the range may have gaps.
        start = image_size * k;
        end = start + image_size;
        break;
      }
      default: return GY_Err_Invalid_Table;
    }
    if (end < start) return GY_Err_Invalid_Table;
    if (end == start) return GY_Err_Invalid_Argument;  // no image for this glyph
    image->offset = data + start;
    image->size = end - start;
    // Comparing with the space left after offset, rather than adding offset and size, keeps the
    // test free of overflow.
    if (image->offset > face->ebdt_size || image->size > face->ebdt_size - image->offset) return GY_Err_Invalid_Table;
    return GY_Err_Ok;
  }
  return GY_Err_Invalid_Argument;
}

// Copies `width` x `height` pixels of depth bits from packed source bits into the bitmap at (x, y),
// OR-ing them in (composites overlap). bit_offset is where the rows start in the source.
void blit(GY_Bitmap *target, int x0, int y0, const uint8_t *src, unsigned long src_size, bool byte_aligned, int width,
          int height, int depth) {
  unsigned long row_bits = static_cast<unsigned long>(width) * depth;
  // Byte-aligned rows are padded to whole bytes, others follow each other without a gap. At 10
  // pixels of 1 bit, the second row starts at bit 16 or at bit 10.
  unsigned long src_pitch_bits = byte_aligned ? ((row_bits + 7) & ~7ul) : row_bits;
  for (int r = 0; r < height; ++r) {
    int ty = y0 + r;
    // Rows and columns outside the target are skipped, so a component may hang over the edge of
    // the composite's box.
    if (ty < 0 || ty >= static_cast<int>(target->rows)) continue;
    for (int c = 0; c < width; ++c) {
      int tx = x0 + c;
      if (tx < 0 || tx >= static_cast<int>(target->width)) continue;
      unsigned long bit = static_cast<unsigned long>(r) * src_pitch_bits + static_cast<unsigned long>(c) * depth;
      // Rounds up to the bytes needed for this pixel: at bit 8 with depth 1 that is 2. Source data
      // that runs short ends the drawing without an error and leaves the pixels drawn so far.
      if ((bit + depth + 7) / 8 > src_size) return;
      uint32_t value = 0;
      for (int b = 0; b < depth; ++b) {
        unsigned long k = bit + b;
        // The leftmost pixel sits in the highest bits of a byte, and a pixel's own high bit comes
        // first.
        value = value << 1 | ((src[k >> 3] >> (7 - (k & 7))) & 1);
      }
      if (!value) continue;
      uint8_t *row = target->buffer + static_cast<long>(ty) * target->pitch;
      unsigned long tbit = static_cast<unsigned long>(tx) * depth;
      if (depth == 8) {
        row[tx] |= static_cast<uint8_t>(value);
      } else {
        // At depth 2, column 5 starts at bit 10, which is bit 2 of byte 1, so the value is shifted
        // left by 8 - 2 - 2 = 4. Depths 1, 2 and 4 divide 8, so a pixel never straddles two bytes.
        row[tbit >> 3] |= static_cast<uint8_t>(value << (8 - depth - (tbit & 7)));
      }
    }
  }
}

// Draws one glyph at (x, y), calling itself for the components of a composite. Only the top-level
// call fills metrics and sizes slot->bitmap; target must then be that same bitmap, so that blit
// sees the new size and buffer. Components draw into the box already set.
GY_Error draw_image(TT_Face *face, const TT_SBit_Strike &strike, uint32_t glyph, GY_Bitmap *target, int x, int y,
                    TT_SBit_Metrics *metrics, bool top_level, GY_GlyphSlot *slot, int depth_left) {
  Image image{};
  GY_Error error = find_image(face, strike, glyph, &image);
  if (error) return error;
  GY_Stream *stream = face->root.stream;
  const uint8_t *bytes;
  if ((error = GY_Stream_Seek(stream, face->ebdt_offset + image.offset)) ||
      (error = GY_Stream_ExtractFrame(stream, image.size, &bytes)))
    return error;
  const uint8_t *p = bytes, *end = bytes + image.size;
  // Starts from the index's metrics, which image format 5 keeps; the other formats overwrite them
  // with those stored ahead of the image.
  TT_SBit_Metrics m = image.metrics;
  bool byte_aligned = false, composite = false;
  error = GY_Err_Ok;
  switch (image.format) {
    case 1:
    case 2:
    case 8:
      if (end - p < 5) {
        error = GY_Err_Invalid_Table;
        break;
      }
      read_small_metrics(p, &m);
      p += 5;
      byte_aligned = image.format == 1;
      if (image.format == 8) {
        // Format 8 has a pad byte between its small metrics and the component count.
        p += 1;
        composite = true;
      }
      break;
    case 6:
    case 7:
    case 9:
      if (end - p < 8) {
        error = GY_Err_Invalid_Table;
        break;
      }
      read_big_metrics(p, &m);
      p += 8;
      byte_aligned = image.format == 6;
      composite = image.format == 9;
      break;
    case 5:
      // Format 5 stores no metrics of its own, so it is usable only through index formats 2 and 5.
      if (!image.has_metrics) error = GY_Err_Invalid_Table;
      break;
    default: error = GY_Err_Invalid_Table;
  }
  if (!error && top_level) {
    *metrics = m;
    // the glyph's box sets the bitmap
    GY_Bitmap &b = slot->bitmap;
    int depth = strike.bit_depth;
    b.width = m.width;
    b.rows = m.height;
    // Rows are rounded up to whole bytes: 10 pixels at depth 2 are 20 bits, hence a pitch of 3.
    b.pitch = static_cast<int32_t>((static_cast<uint32_t>(m.width) * depth + 7) / 8);
    b.pixel_mode = depth == 1   ? GY_PIXEL_MODE_MONO
                   : depth == 2 ? GY_PIXEL_MODE_GRAY2
                   : depth == 4 ? GY_PIXEL_MODE_GRAY4
                                : GY_PIXEL_MODE_GRAY;
    b.num_grays = static_cast<uint16_t>(1u << depth);
    error = gy_glyphslot_alloc_bitmap(slot, static_cast<unsigned long>(b.pitch) * b.rows);
  }
  if (!error) {
    if (composite) {
      if (depth_left <= 0 || end - p < 2) {
        error = GY_Err_Invalid_Table;
      } else {
        uint32_t count = gy_peek_u16(p);
        p += 2;
        // Each component takes 4 bytes: a glyph index, then signed x and y offsets. The whole list
        // is checked once, before the loop reads it.
        if (static_cast<unsigned long>(end - p) < 4ul * count) error = GY_Err_Invalid_Table;
        for (uint32_t i = 0; i < count && !error; ++i) {
          uint32_t component = gy_peek_u16(p + 4 * i);
          int dx = static_cast<int8_t>(p[4 * i + 2]), dy = static_cast<int8_t>(p[4 * i + 3]);
          TT_SBit_Metrics unused;
          // Offsets add up through nested composites. A component's own metrics are discarded, and
          // its failure, even a glyph the strike lacks, fails the whole composite.
          error = draw_image(face, strike, component, target, x + dx, y + dy, &unused, false, slot, depth_left - 1);
        }
      }
    } else {
      blit(target, x, y, p, static_cast<unsigned long>(end - p), byte_aligned, m.width, m.height, strike.bit_depth);
    }
  }
  // Released only here because p points into the frame while components are being drawn. Errors
  // after the extraction must reach this line rather than return early.
  GY_Stream_ReleaseFrame(stream, &bytes);
  return error;
}

}  // namespace

extern "C" {

GY_Error tt_face_load_eblc(TT_Face *face, GY_Stream *stream) {
  unsigned long length;
  // The location and data tables are taken as a pair: EBLC goes with EBDT, bloc with bdat, never
  // mixed.
  uint32_t loc_tag = tt_face_find_table(face, TTAG_EBLC) ? TTAG_EBLC : TTAG_bloc;
  uint32_t dat_tag = loc_tag == TTAG_EBLC ? TTAG_EBDT : TTAG_bdat;
  const TT_Table *data = tt_face_find_table(face, dat_tag);
  if (!data) return GY_Err_Invalid_Table;
  GY_Error error = tt_face_goto_table(face, loc_tag, stream, &length);
  if (error) return error;
  if (length < 8) return GY_Err_Invalid_Table;
  // The location table stays in memory because find_image reads it for every glyph. It is held
  // even if a later step here fails, until tt_face_free_eblc releases it. Of the data table only
  // offset and length are kept.
  if ((error = GY_Stream_ExtractFrame(stream, length, &face->eblc.data))) return error;
  face->eblc.size = length;
  face->ebdt_offset = data->offset;
  face->ebdt_size = data->length;
  const uint8_t *p = face->eblc.data;
  uint32_t count = gy_peek_u32(p + 4);
  // After an 8-byte header each strike record takes 48 bytes. The limit on count is tested first,
  // which keeps the product small.
  if (count > kMaxStrikes || 8ul + 48ul * count > length) return GY_Err_Invalid_Table;
  face->strikes = gy_new_array<TT_SBit_Strike>(face->root.memory, count, &error);
  if (error) return error;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *s = p + 8 + 48 * i;
    // Strikes are packed as they are read: a rejected one leaves kept unchanged and the next
    // record overwrites its slot. If the second of three is dropped, the third becomes strike 1,
    // so strike indices count kept strikes, not records in the table.
    TT_SBit_Strike &k = face->strikes[kept];
    k.index_array_offset = gy_peek_u32(s);
    k.num_index_subtables = gy_peek_u32(s + 8);
    k.hori = TT_SBit_LineMetrics{static_cast<int8_t>(s[16]), static_cast<int8_t>(s[17]), s[18]};
    k.vert = TT_SBit_LineMetrics{static_cast<int8_t>(s[28]), static_cast<int8_t>(s[29]), s[30]};
    k.start_glyph = gy_peek_u16(s + 40);
    k.end_glyph = gy_peek_u16(s + 42);
    k.x_ppem = s[44];
    k.y_ppem = s[45];
    k.bit_depth = s[46];
    // blit and the pixel mode choice in draw_image rely on these four depths.
    bool depth_ok = k.bit_depth == 1 || k.bit_depth == 2 || k.bit_depth == 4 || k.bit_depth == 8;
    // index arrays beyond the table drop the strike
    if (!depth_ok || k.y_ppem == 0 || k.index_array_offset > length ||
        8ul * k.num_index_subtables > length - k.index_array_offset)
      continue;
    ++kept;
  }
  face->num_strikes = kept;
  return GY_Err_Ok;
}

void tt_face_free_eblc(TT_Face *face) {
  if (face->eblc.data) GY_Stream_ReleaseFrame(face->root.stream, &face->eblc.data);
  face->eblc.size = 0;
  gy_mem_free(face->root.memory, face->strikes);
  face->strikes = nullptr;
  face->num_strikes = 0;
}

GY_Error tt_face_set_sbit_strike(TT_Face *face, GY_Size_Request *request, uint32_t *strike_index) {
  return GY_Match_Size(&face->root, request, 0, strike_index);
}

GY_Error tt_face_load_strike_metrics(TT_Face *face, uint32_t strike_index, GY_Size_Metrics *metrics) {
  if (strike_index >= face->num_strikes) return GY_Err_Invalid_Argument;
  const TT_SBit_Strike &s = face->strikes[strike_index];
  metrics->x_ppem = s.x_ppem;
  metrics->y_ppem = s.y_ppem;
  // Line metrics are whole pixels and become 26.6 values here, so an ascender of 12 is stored as
  // 768. The height is ascender minus descender, with no extra line gap.
  metrics->ascender = s.hori.ascender * 64;
  metrics->descender = s.hori.descender * 64;
  metrics->height = (s.hori.ascender - s.hori.descender) * 64;
  metrics->max_advance = s.hori.width_max * 64;
  // Without an em size there is nothing to divide by, and the scales keep the values the caller
  // had in them.
  if (face->root.units_per_EM) {
    metrics->x_scale = static_cast<GY_Fixed>(GY_DivFix(s.x_ppem * 64, face->root.units_per_EM));
    metrics->y_scale = static_cast<GY_Fixed>(GY_DivFix(s.y_ppem * 64, face->root.units_per_EM));
  }
  return GY_Err_Ok;
}

GY_Error tt_face_load_sbit_image(TT_Face *face, uint32_t strike_index, uint32_t glyph_index, int32_t, GY_Stream *,
                                 GY_GlyphSlot *slot, TT_SBit_Metrics *metrics) {
  if (strike_index >= face->num_strikes) return GY_Err_Invalid_Argument;
  const TT_SBit_Strike &strike = face->strikes[strike_index];
  // The strike's overall glyph range rejects a glyph before the index is searched, with the same
  // error as a glyph the index lacks.
  if (glyph_index < strike.start_glyph || glyph_index > strike.end_glyph) return GY_Err_Invalid_Argument;
  slot->bitmap = GY_Bitmap{};
  GY_Error error = draw_image(face, strike, glyph_index, &slot->bitmap, 0, 0, metrics, true, slot, kMaxCompositeDepth);
  if (error) return error;
  // Set only after the drawing succeeds, so a failed call leaves the slot's former format in
  // place.
  slot->format = GY_GLYPH_FORMAT_BITMAP;
  return GY_Err_Ok;
}

// Turns whole pixels into 26.6 units: a width of 9 becomes 576.
void tt_sbit_glyph_metrics(const TT_SBit_Metrics *sbit, GY_Glyph_Metrics *metrics) {
  metrics->width = sbit->width * 64;
  metrics->height = sbit->height * 64;
  metrics->horiBearingX = sbit->hori_bearing_x * 64;
  metrics->horiBearingY = sbit->hori_bearing_y * 64;
  metrics->horiAdvance = sbit->hori_advance * 64;
  metrics->vertBearingX = sbit->vert_bearing_x * 64;
  metrics->vertBearingY = sbit->vert_bearing_y * 64;
  metrics->vertAdvance = sbit->vert_advance * 64;
}

}  // extern "C"
