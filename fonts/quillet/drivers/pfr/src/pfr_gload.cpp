// PFR glyph loading: the slot's glyph record, simple glyph programs (control values and drawing
// instructions) and compound ones (scaled and shifted components) decoded into the slot's loader, and the
// slot load that prefers a strike bitmap and finishes an outline's metrics.
#include "pfr.h"

namespace {

// Compound glyphs may refer to each other without end: at most this many nested compounds, and this many
// components decoded for one glyph (which bounds the work a fan of nested compounds can ask for).
constexpr int kMaxCompoundDepth = 8;
constexpr uint32_t kMaxComponents = 1024;

// A compound's flags byte: the compound bit, the extra-items bit above the six bits of the component count.
constexpr uint32_t kCompoundGlyph = 0x80, kCompoundExtraItems = 0x40, kComponentCountMask = 0x3F;
constexpr uint32_t kSimpleExtraItems = 0x8;

// Sums of 32-bit coordinates wrap, as the outline's points do, where nested components and big offsets
// take them out of range.
GY_Pos wrap_add(GY_Pos a, int64_t b) {
  return static_cast<GY_Pos>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

struct Program {
  const uint8_t *p, *limit;
  bool has(unsigned long n) const { return static_cast<unsigned long>(limit - p) >= n; }
};

GY_Error pfr_glyph_line_to(pfr_glyph_rec *glyph, GY_Vector to) {
  if (!glyph->path_begun) return GY_Err_Invalid_Table;
  GY_GlyphLoader *loader = glyph->loader;
  GY_Error error = GY_GlyphLoader_CheckPoints(loader, 1, 0);
  if (error) return error;
  GY_Outline &outline = loader->current.outline;
  outline.points[outline.n_points] = to;
  outline.tags[outline.n_points++] = GY_CURVE_TAG_ON;
  return GY_Err_Ok;
}

GY_Error pfr_glyph_curve_to(pfr_glyph_rec *glyph, const GY_Vector *points) {
  if (!glyph->path_begun) return GY_Err_Invalid_Table;
  GY_GlyphLoader *loader = glyph->loader;
  GY_Error error = GY_GlyphLoader_CheckPoints(loader, 3, 0);
  if (error) return error;
  GY_Outline &outline = loader->current.outline;
  for (int i = 0; i < 3; ++i) {
    outline.points[outline.n_points] = points[i];
    outline.tags[outline.n_points++] = i < 2 ? GY_CURVE_TAG_CUBIC : GY_CURVE_TAG_ON;
  }
  return GY_Err_Ok;
}

void pfr_glyph_close_contour(pfr_glyph_rec *glyph) {
  if (!glyph->path_begun) return;
  glyph->path_begun = false;
  GY_Outline &outline = glyph->loader->current.outline;
  int32_t first = outline.n_contours > 0 ? outline.contours[outline.n_contours - 1] + 1 : 0;
  int32_t last = outline.n_points - 1;
  // A contour drawn back to its start closes by itself: the repeated point goes.
  if (last > first && outline.points[first].x == outline.points[last].x &&
      outline.points[first].y == outline.points[last].y) {
    --last;
    --outline.n_points;
  }
  if (last >= first) outline.contours[outline.n_contours++] = static_cast<int16_t>(last);
}

GY_Error pfr_glyph_move_to(pfr_glyph_rec *glyph, GY_Vector to) {
  pfr_glyph_close_contour(glyph);
  GY_Error error = GY_GlyphLoader_CheckPoints(glyph->loader, 1, 1);
  if (error) return error;
  glyph->path_begun = true;
  return pfr_glyph_line_to(glyph, to);
}

// The control values: a mask byte before every eight, each value a 16-bit number (mask bit set) or a byte
// added to the value before it; one running value through the x and then the y values.
GY_Error read_control_values(pfr_glyph_rec *glyph, GY_Memory *memory, Program &prog, uint32_t x_count,
                             uint32_t y_count) {
  uint32_t total = x_count + y_count;
  if (total > glyph->max_xy_control) {
    uint32_t new_max = (total + 7) & ~7u;
    GY_Error error;
    glyph->x_control = gy_renew_array(memory, glyph->x_control, glyph->max_xy_control, new_max, &error);
    if (error) return error;
    glyph->max_xy_control = new_max;
  }
  glyph->y_control = glyph->x_control + x_count;
  int32_t value = 0;
  uint32_t mask = 0;
  for (uint32_t i = 0; i < total; ++i, mask >>= 1) {
    if (i % 8 == 0) {
      if (!prog.has(1)) return GY_Err_Invalid_Table;
      mask = *prog.p++;
    }
    if (mask & 1) {
      if (!prog.has(2)) return GY_Err_Invalid_Table;
      value = gy_peek_s16(prog.p);
      prog.p += 2;
    } else {
      if (!prog.has(1)) return GY_Err_Invalid_Table;
      value += *prog.p++;
    }
    glyph->x_control[i] = value;
  }
  return GY_Err_Ok;
}

// One coordinate by its two-bit format: a control value by index, a 16-bit value, the previous coordinate
// plus a signed byte, or the previous coordinate.
GY_Error read_coordinate(Program &prog, uint32_t format, const int32_t *controls, uint32_t count, GY_Pos previous,
                         GY_Pos *value) {
  switch (format & 3) {
    case 0:
      if (!prog.has(1)) return GY_Err_Invalid_Table;
      if (*prog.p >= count) return GY_Err_Invalid_Table;
      *value = controls[*prog.p++];
      return GY_Err_Ok;
    case 1:
      if (!prog.has(2)) return GY_Err_Invalid_Table;
      *value = gy_peek_s16(prog.p);
      prog.p += 2;
      return GY_Err_Ok;
    case 2:
      if (!prog.has(1)) return GY_Err_Invalid_Table;
      *value = previous + static_cast<int8_t>(*prog.p++);
      return GY_Err_Ok;
    default: *value = previous; return GY_Err_Ok;
  }
}

struct Simple {
  pfr_glyph_rec *glyph;
  Program prog;
  uint32_t x_count, y_count;
  GY_Vector previous{0, 0};

  // A point by its four format bits (x in the low two, y in the high two).
  GY_Error point(uint32_t format, GY_Vector *out) {
    GY_Error error = read_coordinate(prog, format, glyph->x_control, x_count, previous.x, &out->x);
    if (!error) error = read_coordinate(prog, format >> 2, glyph->y_control, y_count, previous.y, &out->y);
    if (!error) previous = *out;
    return error;
  }
  GY_Error points(uint32_t formats, GY_Vector *out) {
    GY_Error error = GY_Err_Ok;
    for (int i = 0; i < 3 && !error; ++i, formats >>= 4) error = point(formats & 15, &out[i]);
    return error;
  }
};

GY_Error pfr_glyph_load_simple(pfr_glyph_rec *glyph, GY_Memory *memory, Program prog) {
  if (!prog.has(1)) return GY_Err_Invalid_Table;
  uint32_t flags = *prog.p++, x_count = 0, y_count = 0;
  if (flags & 0x4) {
    if (!prog.has(1)) return GY_Err_Invalid_Table;
    x_count = *prog.p & 15;
    y_count = *prog.p++ >> 4;
  } else {
    if (flags & 0x2) {
      if (!prog.has(1)) return GY_Err_Invalid_Table;
      x_count = *prog.p++;
    }
    if (flags & 0x1) {
      if (!prog.has(1)) return GY_Err_Invalid_Table;
      y_count = *prog.p++;
    }
  }
  GY_Error error = read_control_values(glyph, memory, prog, x_count, y_count);
  if (!error && (flags & kSimpleExtraItems)) error = pfr_extra_items_parse(&prog.p, prog.limit, nullptr, nullptr, 0);
  if (error) return error;

  pfr_glyph_close_contour(glyph);
  Simple s{glyph, prog, x_count, y_count};
  for (;;) {
    if (!s.prog.has(1)) return GY_Err_Invalid_Table;
    uint32_t instruction = *s.prog.p++, format = instruction & 15;
    GY_Vector pts[3];
    switch (instruction >> 4) {
      case 0:  // end of glyph
        pfr_glyph_close_contour(glyph);
        GY_GlyphLoader_Add(glyph->loader);
        return GY_Err_Ok;
      case 1:  // line to
        error = s.point(format, &pts[0]);
        if (!error) error = pfr_glyph_line_to(glyph, pts[0]);
        break;
      case 2:  // horizontal line to an x control value
        if (format >= x_count) return GY_Err_Invalid_Table;
        s.previous.x = glyph->x_control[format];
        error = pfr_glyph_line_to(glyph, s.previous);
        break;
      case 3:  // vertical line to a y control value
        if (format >= y_count) return GY_Err_Invalid_Table;
        s.previous.y = glyph->y_control[format];
        error = pfr_glyph_line_to(glyph, s.previous);
        break;
      case 4:
      case 5:  // move to (inside and outside contours alike)
        error = s.point(format, &pts[0]);
        if (!error) error = pfr_glyph_move_to(glyph, pts[0]);
        break;
      case 6:  // horizontal-to-vertical curve
        error = s.points(0xB8E, pts);
        if (!error) error = pfr_glyph_curve_to(glyph, pts);
        break;
      case 7:  // vertical-to-horizontal curve
        error = s.points(0xE2B, pts);
        if (!error) error = pfr_glyph_curve_to(glyph, pts);
        break;
      default: {  // a general curve: the second byte holds the formats of the second and third points
        if (!s.prog.has(1)) return GY_Err_Invalid_Table;
        uint32_t more = *s.prog.p++;
        error = s.points(format | more << 4, pts);
        if (!error) error = pfr_glyph_curve_to(glyph, pts);
        break;
      }
    }
    if (error) return error;
  }
}

// Appends the components' records behind those of the enclosing compounds.
GY_Error pfr_glyph_load_compound(pfr_glyph_rec *glyph, GY_Memory *memory, Program prog, uint32_t *count) {
  uint32_t flags = *prog.p++;
  *count = flags & kComponentCountMask;
  GY_Error error;
  if ((flags & kCompoundExtraItems) && (error = pfr_extra_items_parse(&prog.p, prog.limit, nullptr, nullptr, 0)))
    return error;
  uint32_t needed = glyph->num_subs + *count;
  if (needed > glyph->max_subs) {
    uint32_t new_max = (needed + 3) & ~3u;
    glyph->subs = gy_renew_array(memory, glyph->subs, glyph->max_subs, new_max, &error);
    if (error) return error;
    glyph->max_subs = new_max;
  }
  auto offset_of = [&](uint32_t format, int32_t *delta) {
    if (format == 1) {
      if (!prog.has(2)) return false;
      *delta = gy_peek_s16(prog.p);
      prog.p += 2;
    } else if (format == 2) {
      if (!prog.has(1)) return false;
      *delta = static_cast<int8_t>(*prog.p++);
    } else {
      *delta = 0;
    }
    return true;
  };
  for (uint32_t n = 0; n < *count; ++n) {
    pfr_subglyph_rec sub{0x10000, 0x10000, 0, 0, 0, 0};
    if (!prog.has(1)) return GY_Err_Invalid_Table;
    uint32_t format = *prog.p++;
    if (format & 0x10) {
      if (!prog.has(2)) return GY_Err_Invalid_Table;
      sub.x_scale = static_cast<GY_Fixed>(uint32_t(int32_t(gy_peek_s16(prog.p))) << 4);
      prog.p += 2;
    }
    if (format & 0x20) {
      if (!prog.has(2)) return GY_Err_Invalid_Table;
      sub.y_scale = static_cast<GY_Fixed>(uint32_t(int32_t(gy_peek_s16(prog.p))) << 4);
      prog.p += 2;
    }
    if (!offset_of(format & 3, &sub.x_delta) || !offset_of((format >> 2) & 3, &sub.y_delta))
      return GY_Err_Invalid_Table;
    unsigned long fields = (format & 0x40 ? 2 : 1) + (format & 0x80 ? 3 : 2);
    if (!prog.has(fields)) return GY_Err_Invalid_Table;
    if (format & 0x40) sub.gps_size = gy_peek_u16(prog.p), prog.p += 2;
    else sub.gps_size = *prog.p++;
    if (format & 0x80) sub.gps_offset = gy_peek_u24(prog.p), prog.p += 3;
    else sub.gps_offset = gy_peek_u16(prog.p), prog.p += 2;
    glyph->subs[glyph->num_subs++] = sub;
  }
  return GY_Err_Ok;
}

struct Decoding {
  pfr_glyph_rec *glyph;
  GY_Stream *stream;
  GY_Memory *memory;
  unsigned long gps_offset;
  uint32_t components = 0;
};

GY_Error load_rec(Decoding &d, unsigned long offset, unsigned long size, int depth) {
  pfr_glyph_rec *glyph = d.glyph;
  const uint8_t *bytes;
  GY_Error error = GY_Stream_Seek(d.stream, d.gps_offset + offset);
  if (!error) error = GY_Stream_ExtractFrame(d.stream, size, &bytes);
  if (error) return error;
  Program prog{bytes, bytes + size};
  if (!size || !(bytes[0] & kCompoundGlyph)) {
    error = pfr_glyph_load_simple(glyph, d.memory, prog);
    GY_Stream_ReleaseFrame(d.stream, &bytes);
    return error;
  }
  uint32_t first = glyph->num_subs, count = 0;
  error = depth >= kMaxCompoundDepth ? GY_Err_Invalid_Table : pfr_glyph_load_compound(glyph, d.memory, prog, &count);
  GY_Stream_ReleaseFrame(d.stream, &bytes);
  if (!error && (d.components += count) > kMaxComponents) error = GY_Err_Invalid_Table;
  for (uint32_t n = 0; n < count && !error; ++n) {
    pfr_subglyph_rec sub = glyph->subs[first + n];  // a copy: the nested components may move the array
    GY_Outline &base = glyph->loader->base.outline;
    int32_t old_points = base.n_points;
    error = load_rec(d, sub.gps_offset, sub.gps_size, depth + 1);
    if (error) break;
    GY_Vector *point = base.points + old_points, *end = base.points + base.n_points;
    bool unscaled = sub.x_scale == 0x10000 && sub.y_scale == 0x10000;
    for (; point < end; ++point) {
      if (!unscaled) {
        point->x = static_cast<GY_Pos>(GY_MulFix(point->x, sub.x_scale));
        point->y = static_cast<GY_Pos>(GY_MulFix(point->y, sub.y_scale));
      }
      point->x = wrap_add(point->x, sub.x_delta);
      point->y = wrap_add(point->y, sub.y_delta);
    }
  }
  glyph->num_subs = first;
  return error;
}

}  // namespace

GY_Error pfr_glyph_load_rec(pfr_glyph_rec *glyph, GY_Stream *stream, unsigned long gps_offset, unsigned long offset,
                            unsigned long size) {
  Decoding d{glyph, stream, glyph->loader->memory, gps_offset};
  return load_rec(d, offset, size, 0);
}

GY_Error pfr_slot_init(GY_GlyphSlot *root) {
  pfr_glyph_rec &glyph = reinterpret_cast<pfr_slot_rec *>(root)->glyph;
  glyph = pfr_glyph_rec{};
  glyph.loader = root->internal->loader;
  GY_GlyphLoader_Rewind(glyph.loader);
  return GY_Err_Ok;
}

void pfr_slot_done(GY_GlyphSlot *root) {
  pfr_glyph_rec &glyph = reinterpret_cast<pfr_slot_rec *>(root)->glyph;
  GY_Memory *memory = root->face->memory;
  gy_mem_free(memory, glyph.x_control);
  gy_mem_free(memory, glyph.subs);
  glyph = pfr_glyph_rec{};
}

GY_Error pfr_slot_load(GY_GlyphSlot *root, GY_Size *size, uint32_t glyph_index, int32_t load_flags) {
  auto *slot = reinterpret_cast<pfr_slot_rec *>(root);
  pfr_face_rec *face = pfr_face(root->face);
  const pfr_phy_font_rec &phy = face->phy_font;
  const pfr_char_rec *ch = pfr_glyph_char(phy, glyph_index);
  if (!ch) return GY_Err_Invalid_Argument;
  if (!size) load_flags |= GY_LOAD_NO_SCALE;

  GY_Error error;
  // A strike bitmap when there is one (error 6: none for this glyph); a broken one ends the load.
  if (!(load_flags & (GY_LOAD_NO_SCALE | GY_LOAD_NO_BITMAP)) &&
      (error = pfr_slot_load_bitmap(slot, size, static_cast<uint32_t>(ch - phy.chars))) != GY_Err_Invalid_Argument)
    return error;
  if (load_flags & GY_LOAD_SBITS_ONLY) return GY_Err_Invalid_Argument;

  pfr_glyph_rec &glyph = slot->glyph;
  root->format = GY_GLYPH_FORMAT_OUTLINE;
  root->outline.n_contours = root->outline.n_points = 0;
  GY_GlyphLoader_Rewind(glyph.loader);
  glyph.num_subs = 0;
  glyph.path_begun = false;
  error = pfr_glyph_load_rec(&glyph, root->face->stream, face->header.gps_section_offset, ch->gps_offset, ch->gps_size);
  GY_Outline &outline = root->outline;
  outline = glyph.loader->base.outline;  // the loader's: not the slot's to free
  if (error) return error;
  outline.flags = (outline.flags & ~GY_OUTLINE_OWNER) | GY_OUTLINE_REVERSE_FILL;
  if (size && size->metrics.y_ppem < 24) outline.flags |= GY_OUTLINE_HIGH_PRECISION;

  GY_Glyph_Metrics &metrics = root->metrics;
  GY_Pos advance = ch->advance;
  if (phy.metrics_resolution != phy.outline_resolution)
    advance = static_cast<GY_Pos>(GY_MulDiv(advance, phy.outline_resolution, phy.metrics_resolution));
  bool vertical = phy.flags & PFR_PHY_VERTICAL;
  metrics.horiAdvance = vertical ? 0 : advance;
  metrics.vertAdvance = vertical ? advance : 0;
  root->linearHoriAdvance = static_cast<GY_Fixed>(metrics.horiAdvance);
  root->linearVertAdvance = static_cast<GY_Fixed>(metrics.vertAdvance);
  metrics.vertBearingX = metrics.vertBearingY = 0;

  if (!(load_flags & GY_LOAD_NO_SCALE)) {
    GY_Fixed x_scale = size->metrics.x_scale, y_scale = size->metrics.y_scale;
    for (int32_t i = 0; i < outline.n_points; ++i) {
      outline.points[i].x = static_cast<GY_Pos>(GY_MulFix(outline.points[i].x, x_scale));
      outline.points[i].y = static_cast<GY_Pos>(GY_MulFix(outline.points[i].y, y_scale));
    }
    metrics.horiAdvance = static_cast<GY_Pos>(GY_MulFix(metrics.horiAdvance, x_scale));
    metrics.vertAdvance = static_cast<GY_Pos>(GY_MulFix(metrics.vertAdvance, y_scale));
  }

  GY_BBox box;
  GY_Outline_Get_CBox(&outline, &box);
  metrics.width = wrap_add(box.xMax, -int64_t(box.xMin));
  metrics.height = wrap_add(box.yMax, -int64_t(box.yMin));
  metrics.horiBearingX = box.xMin;
  metrics.horiBearingY = box.yMax;  // the distance from the baseline up to the glyph's top
  return GY_Err_Ok;
}
