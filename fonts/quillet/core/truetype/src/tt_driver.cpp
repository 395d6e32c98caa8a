// The TrueType driver: SFNT fonts with glyf/loca outlines and bitmap-only SFNT fonts with strikes. Simple and
// composite glyphs are loaded as stored (no side-bearing shift, no bytecode); a hinted load only rounds the
// advance and grid-fits the metrics box. CFF-flavoured OpenType ('OTTO') is left to the CFF driver.
#include "module_classes.h"
#include "sfnt.h"

namespace {

// The loaded glyph is at depth 0 and each nested component one deeper, so depths 0 to 16 pass and
// 17 is refused. This also ends a composite that names itself, directly or through others.
constexpr int kMaxComponentDepth = 16;
// Marks a size with no strike chosen; tt_glyph_load then goes straight to the outline.
constexpr uint32_t kNoStrike = 0xFFFFFFFF;

// glyf flags
constexpr uint8_t kOnCurve = 0x01, kXShort = 0x02, kYShort = 0x04, kRepeat = 0x08, kXSame = 0x10, kYSame = 0x20;
// composite component flags
constexpr uint16_t kArgsAreWords = 0x1, kArgsAreXY = 0x2, kRoundXYToGrid = 0x4, kHaveScale = 0x8,
                   kMoreComponents = 0x20, kHaveXYScale = 0x40, kHave2x2 = 0x80, kUseMyMetrics = 0x200,
                   kScaledComponentOffset = 0x800;

// root must stay the first member: the size functions cast between GY_Size * and TT_Size *, and
// the class record at the end gives the size of this larger struct.
struct TT_Size {
  GY_Size root;
  uint32_t strike_index;
};

// The state of one tt_glyph_load call, passed by reference through the whole recursion, so every
// component adds to the same gloader and sees the same scales and flags.
struct Loader {
  TT_Face *face;
  GY_GlyphSlot *slot;
  GY_GlyphLoader *gloader;
  int32_t flags;
  bool scaled, hinted;
  GY_Fixed x_scale, y_scale;
  bool have_metrics;
  uint32_t metrics_glyph;  // whose hmtx/vmtx entries give the metrics
};

// The scale is 16.16 and takes font units to 26.6 pixels. At 16 pixels per em with 2048 units per
// em it is 0x8000, and 100 units become 50, or 50/64 of a pixel. An unscaled load keeps font
// units.
inline GY_Pos scale_x(const Loader &l, long v) {
  return l.scaled ? static_cast<GY_Pos>(gy_mul_fix(v, l.x_scale)) : static_cast<GY_Pos>(v);
}
inline GY_Pos scale_y(const Loader &l, long v) {
  return l.scaled ? static_cast<GY_Pos>(gy_mul_fix(v, l.y_scale)) : static_cast<GY_Pos>(v);
}

// gy_mul_fix for a glyph's running coordinate: |v| stays below 2^31 (at most 0x7FFF deltas of 16 bits), so
// the product fits 64 bits. Rounding its magnitude half up is, for a negative product, (p + 0x7FFF) >> 16.
inline GY_Pos scale_point(int64_t v, GY_Fixed scale) {
  // The shift by 63 gives -1 for a negative product and 0 otherwise, which makes halves round away
  // from zero. With a scale of 0x8000, v = 1 gives 0x10000 >> 16 = 1, and v = -1 gives -1 >> 16 =
  // -1.
  const int64_t product = v * scale;
  return static_cast<GY_Pos>((product + 0x8000 + (product >> 63)) >> 16);
}

// The glyph's bytes in glyf: offset and size, or an error for a broken loca.
GY_Error locate(TT_Face *face, uint32_t glyph, unsigned long *offset, unsigned long *size) {
  // A glyph lies between its own loca entry and the next one, so both must exist: n glyphs need n
  // + 1 entries. A shorter loca fails here only for the glyphs it does not reach.
  if (glyph + 1 >= face->num_locations) return GY_Err_Invalid_Table;
  const uint8_t *loca = face->loca.data;
  unsigned long a, b;
  if (face->header.index_to_loc_format == 0) {
    // The short format stores half the offset in 16 bits: an entry of 0x0123 means byte 0x0246 of
    // glyf.
    a = 2ul * gy_peek_u16(loca + 2ul * glyph);
    b = 2ul * gy_peek_u16(loca + 2ul * (glyph + 1));
  } else {
    a = gy_peek_u32(loca + 4ul * glyph);
    b = gy_peek_u32(loca + 4ul * (glyph + 1));
  }
  // Equal offsets pass and give a size of 0, which load_glyph takes as an empty glyph. With a <= b
  // <= glyf_size, the start is inside the table too.
  if (b < a || b > face->glyf_size) return GY_Err_Invalid_Table;  // decreasing, or past glyf
  *offset = face->glyf_offset + a;
  *size = b - a;
  return GY_Err_Ok;
}

// A simple glyph from its bytes into the loader's current part, then added to the base.
GY_Error load_simple(Loader &l, const uint8_t *p, const uint8_t *end, int n_contours) {
  GY_GlyphLoader *gl = l.gloader;
  // Two bytes for each contour's end point and two for the instruction length: this one check
  // covers every read up to the instructions.
  if (end - p < 2l * n_contours + 2) return GY_Err_Invalid_Table;
  // Starting at -1 lets the first contour end at point 0, and gives zero points when there are no
  // contours.
  int last = -1;
  for (int c = 0; c < n_contours; ++c) {
    int e = gy_peek_u16(p + 2 * c);
    // Ends must strictly increase, so that each contour has at least one point and the last end
    // gives the count: ends 3 and 7 mean 8 points.
    if (e <= last) return GY_Err_Invalid_Table;
    last = e;
  }
  uint32_t n_points = static_cast<uint32_t>(last + 1);
  // Room is made before the outline's arrays are used below, as growing them can move them.
  GY_Error error = GY_GlyphLoader_CheckPoints(gl, n_points, static_cast<uint32_t>(n_contours));
  if (error) return error;
  GY_Outline &out = gl->current.outline;
  for (int c = 0; c < n_contours; ++c) out.contours[c] = static_cast<int16_t>(gy_peek_u16(p + 2 * c));
  p += 2 * n_contours;
  uint32_t ins = gy_peek_u16(p);
  p += 2;
  // The instructions are stepped over, never run, but their length still has to fit for the flags
  // to be found after them.
  if (static_cast<unsigned long>(end - p) < ins) return GY_Err_Invalid_Table;
  p += ins;
  // flags
  uint8_t *tags = out.tags;
  for (uint32_t i = 0; i < n_points;) {
    if (p >= end) return GY_Err_Invalid_Table;
    uint8_t f = *p++;
    uint32_t repeat = 1;
    // A repeated flag is followed by the number of further points that share it: a count of 3
    // covers four points in all.
    if (f & kRepeat) {
      if (p >= end) return GY_Err_Invalid_Table;
      repeat += *p++;
    }
    // A run past the last point is refused before it is written. Since i < n_points here, the
    // subtraction cannot wrap.
    if (repeat > n_points - i) return GY_Err_Invalid_Table;
    for (uint32_t k = 0; k < repeat; ++k) tags[i++] = f;
  }
  // x then y: each point's delta from its flags, the running sum scaled as it is stored; the y pass also
  // leaves each tag as the outline's own
  GY_Vector *pts = out.points;
  const bool scaled = l.scaled;
  long v = 0;
  for (uint32_t i = 0; i < n_points; ++i) {
    uint8_t f = tags[i];
    // For a one-byte delta kXSame is the sign: set adds the byte, clear subtracts it. For a long
    // delta it means the coordinate does not change, so no bytes are read and v is stored again.
    // The y pass works the same way.
    if (f & kXShort) {
      if (p >= end) return GY_Err_Invalid_Table;
      v += (f & kXSame) ? *p : -long(*p);
      ++p;
    } else if (!(f & kXSame)) {
      if (end - p < 2) return GY_Err_Invalid_Table;
      v += gy_peek_s16(p);
      p += 2;
    }
    pts[i].x = scaled ? scale_point(v, l.x_scale) : static_cast<GY_Pos>(v);
  }
  // The y deltas follow all the x deltas and have a sum of their own. The x pass must leave the
  // tags untouched, because this pass still reads their y bits.
  v = 0;
  for (uint32_t i = 0; i < n_points; ++i) {
    uint8_t f = tags[i];
    if (f & kYShort) {
      if (p >= end) return GY_Err_Invalid_Table;
      v += (f & kYSame) ? *p : -long(*p);
      ++p;
    } else if (!(f & kYSame)) {
      if (end - p < 2) return GY_Err_Invalid_Table;
      v += gy_peek_s16(p);
      p += 2;
    }
    pts[i].y = scaled ? scale_point(v, l.y_scale) : static_cast<GY_Pos>(v);
    tags[i] = (f & kOnCurve) ? GY_CURVE_TAG_ON : GY_CURVE_TAG_CONIC;
  }
  // The counts are set only once every point is decoded, so an error above adds nothing to the
  // base outline.
  out.n_points = static_cast<int16_t>(n_points);
  out.n_contours = static_cast<int16_t>(n_contours);
  GY_GlyphLoader_Add(gl);
  return GY_Err_Ok;
}

// Declared ahead because load_composite and load_glyph call each other.
GY_Error load_glyph(Loader &l, uint32_t glyph, int depth);

// Collects the component records, then loads each component through load_glyph, which appends its
// points to the base outline, and transforms and moves just those points. Offsets, scales and the
// kUseMyMetrics choice all come from the records.
GY_Error load_composite(Loader &l, const uint8_t *p, const uint8_t *end, int depth) {
  GY_GlyphLoader *gl = l.gloader;
  // Kept as an index, not a pointer, because the subglyph array can move when it grows.
  uint32_t first_sub = gl->base.num_subglyphs;
  // parse every component first
  uint16_t flags;
  do {
    if (end - p < 4) return GY_Err_Invalid_Composite;
    flags = gy_peek_u16(p);
    uint32_t index = gy_peek_u16(p + 2);
    p += 4;
    GY_SubGlyph sub{};
    sub.index = static_cast<int32_t>(index);
    sub.flags = flags;
    bool xy = flags & kArgsAreXY;
    // Offsets are signed and point numbers unsigned, in either width: the byte 0xFF is an offset
    // of -1 or point 255.
    if (flags & kArgsAreWords) {
      if (end - p < 4) return GY_Err_Invalid_Composite;
      sub.arg1 = xy ? gy_peek_s16(p) : gy_peek_u16(p);
      sub.arg2 = xy ? gy_peek_s16(p + 2) : gy_peek_u16(p + 2);
      p += 4;
    } else {
      if (end - p < 2) return GY_Err_Invalid_Composite;
      sub.arg1 = xy ? static_cast<int8_t>(p[0]) : p[0];
      sub.arg2 = xy ? static_cast<int8_t>(p[1]) : p[1];
      p += 2;
    }
    sub.transform = GY_Matrix{0x10000, 0, 0, 0x10000};
    // From 2.14 to 16.16 is a factor of 4: 0x4000 (1.0) becomes 0x10000, and 0x2000 (0.5) becomes
    // 0x8000.
    auto f2dot14 = [](const uint8_t *q) { return static_cast<GY_Fixed>(int32_t(gy_peek_s16(q)) * 4); };
    // At most one of the three forms is read, the first whose flag is set. The choice also decides
    // how many bytes are consumed before the next record.
    if (flags & kHaveScale) {
      if (end - p < 2) return GY_Err_Invalid_Composite;
      sub.transform.xx = sub.transform.yy = f2dot14(p);
      p += 2;
    } else if (flags & kHaveXYScale) {
      if (end - p < 4) return GY_Err_Invalid_Composite;
      sub.transform.xx = f2dot14(p);
      sub.transform.yy = f2dot14(p + 2);
      p += 4;
    } else if (flags & kHave2x2) {
      if (end - p < 8) return GY_Err_Invalid_Composite;
      // The file's order is xx, yx, xy, yy, so yx is read before xy.
      sub.transform.xx = f2dot14(p);
      sub.transform.yx = f2dot14(p + 2);
      sub.transform.xy = f2dot14(p + 4);
      sub.transform.yy = f2dot14(p + 6);
      p += 8;
    }
    GY_Error error = GY_GlyphLoader_CheckSubGlyphs(gl, 1);
    if (error) return error;
    gl->current.subglyphs[gl->current.num_subglyphs++] = sub;
  } while (flags & kMoreComponents);
  uint32_t count = gl->current.num_subglyphs;
  // The records now count as part of the base, so those of a nested composite go after them
  // instead of over them.
  gl->base.num_subglyphs += count;
  GY_GlyphLoader_Prepare(gl);

  // The caller wants the component list alone. The slot points into the loader's own array, not at
  // a copy, and the format set here is what tt_glyph_load tests after the load.
  if (l.flags & GY_LOAD_NO_RECURSE) {
    l.slot->format = GY_GLYPH_FORMAT_COMPOSITE;
    l.slot->num_subglyphs = count;
    l.slot->subglyphs = gl->base.subglyphs + first_sub;
    return GY_Err_Ok;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Taken by value, because the recursive load below can add subglyphs and move the array.
    GY_SubGlyph sub = gl->base.subglyphs[first_sub + i];
    int start = gl->base.outline.n_points;
    // only the loaded glyph's own components choose its metrics; a nested composite's flag is its own
    if (depth == 0 && (sub.flags & kUseMyMetrics)) l.metrics_glyph = static_cast<uint32_t>(sub.index);
    GY_Error error = load_glyph(l, static_cast<uint32_t>(sub.index), depth + 1);
    if (error) return error;
    GY_Outline &base = gl->base.outline;
    int added = base.n_points - start;
    // Computed after the recursive load, which may have moved the points. A nested composite's
    // points have already had their own transforms, so the matrices apply from the innermost
    // outwards.
    GY_Vector *pts = base.points + start;
    bool transformed = sub.flags & (kHaveScale | kHaveXYScale | kHave2x2);
    if (transformed)
      for (int k = 0; k < added; ++k) GY_Vector_Transform(&pts[k], &sub.transform);
    GY_Pos dx, dy;
    if (sub.flags & kArgsAreXY) {
      GY_Vector offset{sub.arg1, sub.arg2};
      // offsets are in the parent's units unless the component asks for them transformed
      if (transformed && (sub.flags & kScaledComponentOffset)) GY_Vector_Transform(&offset, &sub.transform);
      dx = scale_x(l, offset.x);
      dy = scale_y(l, offset.y);
      // Rounds to whole pixels in 26.6: an offset of 40 becomes 64 and one of 20 becomes 0.
      // Unhinted loads keep the fraction.
      if (l.hinted && (sub.flags & kRoundXYToGrid)) {
        dx = gy_pix_round(dx);
        dy = gy_pix_round(dy);
      }
    } else {
      // point matching: a point of the glyph so far meets a point of this component
      uint32_t p1 = static_cast<uint32_t>(sub.arg1), p2 = static_cast<uint32_t>(sub.arg2);
      // Both numbers were read as unsigned, so these upper bounds are enough. The first component
      // can never match points at top level, since start is 0.
      if (p1 >= static_cast<uint32_t>(start) || p2 >= static_cast<uint32_t>(added)) return GY_Err_Invalid_Composite;
      // This component's points are already transformed, so the shift joins final positions: a
      // target at 300 and a point at 120 move the component by 180.
      dx = base.points[p1].x - pts[p2].x;
      dy = base.points[p1].y - pts[p2].y;
    }
    if (dx || dy)
      for (int k = 0; k < added; ++k) {
        // Added as unsigned, so that extreme coordinates wrap instead of causing signed overflow,
        // which is undefined.
        pts[k].x = static_cast<GY_Pos>(static_cast<uint32_t>(pts[k].x) + static_cast<uint32_t>(dx));
        pts[k].y = static_cast<GY_Pos>(static_cast<uint32_t>(pts[k].y) + static_cast<uint32_t>(dy));
      }
  }
  return GY_Err_Ok;
}

// Finds one glyph's bytes and hands them to the simple or composite reader. It runs for the
// requested glyph and again for every component, adding to whatever the base outline already
// holds.
GY_Error load_glyph(Loader &l, uint32_t glyph, int depth) {
  if (depth > kMaxComponentDepth) return GY_Err_Invalid_Composite;
  // tt_glyph_load has already checked the requested glyph, so an index out of range here comes
  // from a component record.
  if (glyph >= static_cast<uint32_t>(l.face->root.num_glyphs)) return GY_Err_Invalid_Composite;
  unsigned long offset, size;
  GY_Error error = locate(l.face, glyph, &offset, &size);
  if (error) return error;
  if (size == 0) return GY_Err_Ok;  // an empty glyph
  // The header is ten bytes: the contour count and a bounding box. The box is not read, as
  // set_outline_metrics measures the points instead.
  if (size < 10) return GY_Err_Invalid_Table;
  GY_Stream *stream = l.face->root.stream;
  const uint8_t *bytes;
  if ((error = GY_Stream_Seek(stream, offset)) || (error = GY_Stream_ExtractFrame(stream, size, &bytes))) return error;
  int n_contours = gy_peek_s16(bytes);
  // Zero contours is a valid simple glyph; among negative counts only -1 is accepted as a
  // composite.
  if (n_contours >= 0) error = load_simple(l, bytes + 10, bytes + size, n_contours);
  else if (n_contours == -1) error = load_composite(l, bytes + 10, bytes + size, depth);
  else error = GY_Err_Invalid_Table;
  // Reached on success and failure alike once the frame is taken. A composite's frame stays open
  // while its components take and release theirs.
  GY_Stream_ReleaseFrame(stream, &bytes);
  return error;
}

// Fills the slot's metrics from the finished outline's box and from the advances of metrics_glyph,
// which may be a component. The linear advances stay in font units even when the rest is scaled.
void set_outline_metrics(Loader &l) {
  TT_Face *face = l.face;
  GY_GlyphSlot *slot = l.slot;
  int16_t lsb, tsb = 0;
  uint16_t advance, advance_height;
  tt_face_get_metrics(face, false, l.metrics_glyph, &lsb, &advance);
  GY_BBox box;
  GY_Outline_Get_CBox(&slot->outline, &box);
  // Widens the box to whole pixels without moving any point: xMin 70 and xMax 130 become 64 and
  // 192, a width of two pixels.
  if (l.hinted) {
    box.xMin = gy_pix_floor(box.xMin);
    box.yMin = gy_pix_floor(box.yMin);
    box.xMax = gy_pix_ceil(box.xMax);
    box.yMax = gy_pix_ceil(box.yMax);
  }
  GY_Glyph_Metrics &m = slot->metrics;
  m.width = box.xMax - box.xMin;
  m.height = box.yMax - box.yMin;
  m.horiBearingX = box.xMin;
  m.horiBearingY = box.yMax;
  m.horiAdvance = scale_x(l, advance);
  if (l.hinted) m.horiAdvance = gy_pix_round(m.horiAdvance);
  slot->linearHoriAdvance = advance;
  if (face->vertical_info) {
    tt_face_get_metrics(face, true, l.metrics_glyph, &tsb, &advance_height);
    // Puts the vertical origin over the middle of the horizontal advance, which must therefore be
    // scaled and rounded first.
    m.vertBearingX = m.horiBearingX - m.horiAdvance / 2;
    m.vertBearingY = scale_y(l, tsb);
    m.vertAdvance = scale_y(l, advance_height);
    if (l.hinted) m.vertAdvance = gy_pix_round(m.vertAdvance);
    slot->linearVertAdvance = advance_height;
  } else {
    // Without vertical tables the line height serves as the advance; the descender is normally
    // negative, so 800 and -200 give 1000.
    long h = long(face->root.ascender) - face->root.descender;
    GY_Pos vadvance = scale_y(l, h);
    if (l.hinted) vadvance = gy_pix_round(vadvance);
    gy_synthesize_vertical_metrics(&m, vadvance);
    slot->linearVertAdvance = static_cast<GY_Fixed>(h);
  }
}

GY_Error load_strike_glyph(TT_Face *face, TT_Size *size, GY_GlyphSlot *slot, uint32_t glyph, int32_t flags) {
  TT_SBit_Metrics sm;
  GY_Error error = tt_face_load_sbit_image(face, size->strike_index, glyph, flags, face->root.stream, slot, &sm);
  if (error) return error;
  tt_sbit_glyph_metrics(&sm, &slot->metrics);
  slot->bitmap_left = sm.hori_bearing_x;
  slot->bitmap_top = sm.hori_bearing_y;
  int16_t lsb;
  uint16_t advance;
  tt_face_get_metrics(face, false, glyph, &lsb, &advance);
  // strikes of a scalable face keep the design advance; a bitmap-only face has only the strike's
  slot->linearHoriAdvance = (face->root.face_flags & GY_FACE_FLAG_SCALABLE) ? advance : sm.hori_advance * 64;
  slot->linearVertAdvance = (face->root.face_flags & GY_FACE_FLAG_SCALABLE) ? 0 : sm.vert_advance * 64;
  return GY_Err_Ok;
}

// Tries the chosen strike first and falls back to the outline. Both paths fill the same slot, and
// loads without a size give font units.
GY_Error tt_glyph_load(GY_GlyphSlot *slot, GY_Size *root_size, uint32_t glyph_index, int32_t flags) {
  auto *face = reinterpret_cast<TT_Face *>(slot->face);
  auto *size = reinterpret_cast<TT_Size *>(root_size);
  if (glyph_index >= static_cast<uint32_t>(face->root.num_glyphs)) return GY_Err_Invalid_Argument;
  bool strike = size && size->strike_index != kNoStrike && !(flags & (GY_LOAD_NO_BITMAP | GY_LOAD_NO_SCALE));
  if (strike) {
    GY_Error error = load_strike_glyph(face, size, slot, glyph_index, flags);
    // Other errors, such as a glyph the strike lacks, go on to the outline. Running out of memory
    // is reported, so that it is not hidden by a different rendering of the glyph.
    if (!error || (flags & GY_LOAD_SBITS_ONLY) || error == GY_Err_Out_Of_Memory) return error;
  }
  if ((flags & GY_LOAD_SBITS_ONLY) || !(face->root.face_flags & GY_FACE_FLAG_SCALABLE)) return GY_Err_Invalid_Argument;
  Loader l{};
  l.face = face;
  l.slot = slot;
  l.gloader = slot->internal->loader;
  l.flags = flags;
  l.scaled = !(flags & GY_LOAD_NO_SCALE) && size;
  l.hinted = l.scaled && !(flags & GY_LOAD_NO_HINTING);
  if (size) {
    l.x_scale = size->root.metrics.x_scale;
    l.y_scale = size->root.metrics.y_scale;
  }
  l.metrics_glyph = glyph_index;
  // Empties the loader for this glyph. The outline handed out by the previous load shares these
  // arrays, so it does not outlast this call.
  GY_GlyphLoader_Rewind(l.gloader);
  GY_Error error = load_glyph(l, glyph_index, 0);
  if (error) return error;
  // Set by load_composite for a load without recursion: there is no outline to measure, so the
  // glyph's own bearing and advance are given in font units.
  if (slot->format == GY_GLYPH_FORMAT_COMPOSITE) {
    int16_t lsb;
    uint16_t advance;
    tt_face_get_metrics(face, false, glyph_index, &lsb, &advance);
    slot->metrics.horiBearingX = lsb;
    slot->metrics.horiAdvance = advance;
    slot->linearHoriAdvance = advance;
    return GY_Err_Ok;
  }
  // Copies the structure only; the point, tag and contour arrays still belong to the loader.
  slot->outline = l.gloader->base.outline;
  slot->outline.flags = 0;
  slot->format = GY_GLYPH_FORMAT_OUTLINE;
  set_outline_metrics(l);
  return GY_Err_Ok;
}

// Opens the face and decides what it offers: outlines if glyf and a non-empty loca are there,
// strikes if the SFNT loader found them, and an error if neither.
GY_Error tt_face_init_driver(GY_Stream *stream, GY_Face *root, int32_t face_index, int32_t num_params,
                             GY_Parameter *params) {
  auto *face = reinterpret_cast<TT_Face *>(root);
  GY_Error error = tt_face_init(stream, face, face_index, num_params, params);
  if (error) return error;
  if (face->format_tag == TTAG_OTTO) return GY_Err_Unknown_File_Format;  // CFF outlines: the CFF driver's
  // A negative index only asks how many faces the file holds, so no tables are loaded.
  if (face_index < 0) {
    root->num_faces = static_cast<int32_t>(face->ttc_count);
    return GY_Err_Ok;
  }
  if ((error = tt_face_load(stream, face, face_index, num_params, params))) return error;
  unsigned long length;
  const TT_Table *glyf = tt_face_find_table(face, TTAG_glyf);
  // A missing glyf or loca is no error here: the face may still have strikes. The loca frame stays
  // with the face, because locate reads it on every load.
  if (glyf && tt_face_goto_table(face, TTAG_loca, stream, &length) == GY_Err_Ok && length > 0) {
    if ((error = GY_Stream_ExtractFrame(stream, length, &face->loca.data))) return error;
    face->loca.size = length;
    // Entries are 2 or 4 bytes, and a trailing partial entry is dropped by the division.
    face->num_locations = static_cast<uint32_t>(length / (face->header.index_to_loc_format == 0 ? 2 : 4));
    face->glyf_offset = glyf->offset;
    face->glyf_size = glyf->length;
    if (face->num_locations > 0) root->face_flags |= GY_FACE_FLAG_SCALABLE;
  }
  if (!(root->face_flags & (GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_FIXED_SIZES))) return GY_Err_Invalid_File_Format;
  return GY_Err_Ok;
}

void tt_face_done_driver(GY_Face *root) { tt_face_done(reinterpret_cast<TT_Face *>(root)); }

GY_Error tt_size_init(GY_Size *size) {
  reinterpret_cast<TT_Size *>(size)->strike_index = kNoStrike;
  return GY_Err_Ok;
}

// The strike is recorded only after its metrics load, so a failed call leaves the former choice in
// place.
GY_Error tt_size_select(GY_Size *root_size, uint32_t strike_index) {
  auto *size = reinterpret_cast<TT_Size *>(root_size);
  auto *face = reinterpret_cast<TT_Face *>(root_size->face);
  GY_Error error = tt_face_load_strike_metrics(face, strike_index, &root_size->metrics);
  if (error) return error;
  size->strike_index = strike_index;
  return GY_Err_Ok;
}

// Sets scalable metrics where there are outlines, then looks for a matching strike. The old strike
// is dropped first, so that it cannot be used at the new size when none matches.
GY_Error tt_size_request(GY_Size *root_size, GY_Size_Request *req) {
  auto *size = reinterpret_cast<TT_Size *>(root_size);
  auto *face = reinterpret_cast<TT_Face *>(root_size->face);
  size->strike_index = kNoStrike;
  GY_Error error = GY_Err_Ok;
  bool scalable = face->root.face_flags & GY_FACE_FLAG_SCALABLE;
  if (scalable && (error = GY_Request_Metrics(&face->root, req))) return error;
  uint32_t strike;
  if ((face->root.face_flags & GY_FACE_FLAG_FIXED_SIZES) && tt_face_set_sbit_strike(face, req, &strike) == GY_Err_Ok) {
    if (scalable) {
      size->strike_index = strike;  // outlines keep the scalable metrics
      return GY_Err_Ok;
    }
    // A bitmap-only face has no scaled metrics, so they must come from the strike itself.
    return tt_size_select(root_size, strike);
  }
  return scalable ? GY_Err_Ok : GY_Err_Invalid_Pixel_Size;
}

GY_Error tt_get_kerning(GY_Face *root, uint32_t left, uint32_t right, GY_Vector *kerning) {
  kerning->x = tt_face_get_kerning(reinterpret_cast<TT_Face *>(root), left, right);
  kerning->y = 0;
  return GY_Err_Ok;
}

// Advances are in font units whatever the load flags say; only the vertical layout flag is looked
// at.
GY_Error tt_get_advances(GY_Face *root, uint32_t first, uint32_t count, int32_t flags, GY_Fixed *advances) {
  auto *face = reinterpret_cast<TT_Face *>(root);
  bool vertical = (flags & GY_LOAD_VERTICAL_LAYOUT) && face->vertical_info;
  for (uint32_t i = 0; i < count; ++i) {
    int16_t bearing;
    uint16_t advance;
    tt_face_get_metrics(face, vertical, first + i, &bearing, &advance);
    advances[i] = advance;
  }
  return GY_Err_Ok;
}

// Answers the font format name itself and passes every other service to the shared SFNT code.
const void *tt_get_interface(GY_Module *module, const char *service_id) {
  if (std::strcmp(service_id, GY_SERVICE_ID_XF86_NAME) == 0) return "TrueType";
  return sfnt_get_interface(module, service_id);
}

}  // namespace

// The entries are positional, so their order must follow GY_Driver_Class. The object sizes have to
// be those of the structs that the functions above cast to.
extern "C" const GY_Driver_Class gy_tt_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_SCALABLE, sizeof(GY_Driver), "truetype", 0x10000, 0x20000, nullptr,
     nullptr, nullptr, tt_get_interface},
    sizeof(TT_Face),
    sizeof(TT_Size),
    sizeof(GY_GlyphSlot),
    tt_face_init_driver,
    tt_face_done_driver,
    tt_size_init,
    nullptr,
    nullptr,
    nullptr,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    tt_glyph_load,
    tt_get_kerning,
    nullptr,
    tt_get_advances,
    tt_size_request,
    tt_size_select,
};
