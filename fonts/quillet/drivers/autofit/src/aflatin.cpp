// The latin script's measures of a face: standard stem widths from "o", the six blue zones from sample
// letters, whether the digits share one advance, and their fitting to each size.
#include "aflatin.h"

namespace {

// Measures a face once in font units and fits those measures to each requested size.
// af_latin_metrics_init selects a charmap, then takes stem widths, blue zones and digit advances
// from sample glyphs. af_latin_metrics_scale turns them into pixel positions, adjusting the
// vertical scale so that small letters meet the pixel grid. af_latin_hints_init then copies the
// resulting scales into the glyph hints and derives the hinting flags from the render mode, so it
// must follow scaling, and the outline must be loaded into the hints after it.
constexpr GY_Fixed kOne = 0x10000;

struct BlueRow {
  const char *chars;
  uint32_t flags;
};

// One blue zone per row: capital top and bottom, ascender top, small-letter top and bottom, descender.
constexpr BlueRow af_latin_blue_chars[AF_LATIN_MAX_BLUES] = {
    {"THEZOCQS", AF_LATIN_BLUE_TOP},
    {"HEZLOCUS", 0},
    {"fijkdbh", AF_LATIN_BLUE_TOP},
    {"xzroesc", AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ADJUSTMENT},
    {"xzroesc", 0},
    {"pqgjy", 0},
};
constexpr int kMaxRowChars = 12;

// Tried in order until one can be selected. All four agree on the codes of the ASCII letters and
// digits, so the samples work with any of them.
constexpr uint32_t latin_encodings[] = {GY_ENCODING_UNICODE, GY_ENCODING_APPLE_ROMAN, GY_ENCODING_ADOBE_STANDARD,
                                        GY_ENCODING_ADOBE_LATIN_1};

// Rounds 26.6 values to whole pixels with halves going up: 31 gives 0 and 32 gives 64.
GY_Pos pix_round(GY_Pos x) { return (x + 32) & ~63; }

void sort_values(GY_Pos *values, int count) {
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && values[j] < values[j - 1]; --j) {
      GY_Pos t = values[j];
      values[j] = values[j - 1];
      values[j - 1] = t;
    }
}

// The extreme y of a glyph's outline (highest for top rows) and whether the outline is round there.
bool blue_extreme(const GY_Outline &outline, bool top, GY_Pos *value, bool *round) {
  int best_point = -1, best_first = 0, best_last = 0;
  GY_Pos best_y = 0;
  int first = 0;
  for (int c = 0; c < outline.n_contours; ++c) {
    int last = outline.contours[c];
    // Contours of a single point are passed over, so they cannot set the extreme.
    if (last > first) {
      for (int p = first; p <= last; ++p) {
        GY_Pos y = outline.points[p].y;
        if (best_point < 0 || (top ? y > best_y : y < best_y)) {
          best_point = p;
          best_y = y;
          best_first = first;
          best_last = last;
        }
      }
    }
    first = last + 1;
  }
  if (best_point < 0) {
    *value = 0;
    *round = false;
    return true;
  }
  // Neighbours within 5 font units of the extreme count as part of the same flat stretch. The
  // walks below go round the contour to the first point outside it on each side, and the zone is
  // round if either is a control point. If no point differs, both walks stop back at the extreme.
  auto differs = [&](int p) {
    GY_Pos d = outline.points[p].y - best_y;
    return d > 5 || d < -5;
  };
  int prev = best_point, next = best_point;
  do {
    prev = prev > best_first ? prev - 1 : best_last;
  } while (prev != best_point && !differs(prev));
  do {
    next = next < best_last ? next + 1 : best_first;
  } while (next != best_point && !differs(next));
  *value = best_y;
  *round = GY_CURVE_TAG(outline.tags[prev]) != GY_CURVE_TAG_ON || GY_CURVE_TAG(outline.tags[next]) != GY_CURVE_TAG_ON;
  return true;
}

GY_Error af_latin_metrics_init_blues(AF_LatinMetricsRec *metrics, GY_Face *face) {
  AF_LatinAxisRec &axis = metrics->axis[AF_DIMENSION_VERT];
  // Rows that yield no measure take no slot, so a zone's index need not be its row; its flags tell
  // what it is.
  axis.blue_count = 0;
  for (const BlueRow &row : af_latin_blue_chars) {
    GY_Pos flats[kMaxRowChars], rounds[kMaxRowChars];
    int num_flats = 0, num_rounds = 0;
    bool top = row.flags & AF_LATIN_BLUE_TOP;
    for (int i = 0; row.chars[i] && i < kMaxRowChars; ++i) {
      uint32_t glyph = GY_Get_Char_Index(face, uint8_t(row.chars[i]));
      if (!glyph) continue;
      if (GY_Error error = GY_Load_Glyph(face, glyph, GY_LOAD_NO_SCALE)) {
        if (error == GY_Err_Out_Of_Memory) return error;
        continue;
      }
      const GY_Outline &outline = face->glyph->outline;
      // The glyph slot is reused by the next load, so the extreme is taken out before moving on.
      if (outline.n_points <= 0) continue;
      GY_Pos value;
      bool round;
      blue_extreme(outline, top, &value, &round);
      if (round) rounds[num_rounds++] = value;
      else flats[num_flats++] = value;
    }
    if (!num_flats && !num_rounds) continue;
    // Sorting lets the middle value stand for the row, so one odd letter does not shift the zone.
    // With four values, index 2 is the upper of the two middle ones.
    sort_values(flats, num_flats);
    sort_values(rounds, num_rounds);
    AF_LatinBlueRec &blue = axis.blues[axis.blue_count++];
    GY_Pos ref, shoot;
    if (!num_flats) ref = shoot = rounds[num_rounds / 2];
    else if (!num_rounds) ref = shoot = flats[num_flats / 2];
    else {
      // Flat letters give the reference line and round ones the overshoot. A row with only one
      // kind uses its middle value for both.
      ref = flats[num_flats / 2];
      shoot = rounds[num_rounds / 2];
    }
    // An overshoot must lie outside the reference: above for top zones, below for the others. If
    // it does not, both become their mean, so a top zone with 700 and 690 gets 695 twice.
    if (shoot != ref && top != (shoot > ref)) ref = shoot = (shoot + ref) / 2;
    blue = AF_LatinBlueRec{};
    blue.ref.org = ref;
    blue.shoot.org = shoot;
    blue.flags = row.flags;
  }
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

// Loads the sample unscaled and runs it through the ordinary segment code at scale 1.0, so the
// distances come out in font units. A missing or unreadable glyph gives default widths; only
// running out of memory is reported.
GY_Error af_latin_metrics_init_widths(AF_LatinMetricsRec *metrics, GY_Face *face, uint32_t charcode) {
  metrics->axis[0].width_count = metrics->axis[1].width_count = 0;
  uint32_t glyph = GY_Get_Char_Index(face, charcode);
  AF_GlyphHintsRec hints;
  af_glyph_hints_init(&hints, face->memory);
  GY_Error error = glyph ? GY_Load_Glyph(face, glyph, GY_LOAD_NO_SCALE) : GY_Err_Invalid_Argument;
  if (!error && face->glyph->outline.n_points > 0) {
    // The segment code finds its metrics through the hints, so it gets a scratch record at scale
    // 1.0 instead of the one being filled.
    AF_LatinMetricsRec dummy{};
    dummy.units_per_em = metrics->units_per_em;
    dummy.root.scaler.x_scale = dummy.root.scaler.y_scale = kOne;
    dummy.axis[0].scale = dummy.axis[1].scale = kOne;
    hints.x_scale = hints.y_scale = kOne;
    hints.metrics = &dummy.root;
    if (!(error = af_glyph_hints_reload(&hints, &face->glyph->outline))) {
      for (int d = 0; d < 2; ++d) {
        AF_Dimension dim = AF_Dimension(d);
        if ((error = af_latin_hints_compute_segments(&hints, dim))) break;
        af_latin_hints_link_segments(&hints, dim);
        AF_LatinAxisRec &axis = metrics->axis[dim];
        const AF_AxisHintsRec &segs = hints.axis[dim];
        uint32_t count = 0;
        for (int32_t s = 0; s < segs.num_segments && count < AF_LATIN_MAX_WIDTHS; ++s) {
          const AF_SegmentRec *seg = segs.segments + s, *link = seg->link;
          // A stem is two segments that link to each other. Taking only the one earlier in the
          // array counts each pair once.
          if (link && link->link == seg && link > seg) {
            GY_Pos dist = seg->pos - link->pos;
            axis.widths[count++].org = dist < 0 ? -dist : dist;
          }
        }
        for (uint32_t i = 1; i < count; ++i)
          for (uint32_t j = i; j > 0 && axis.widths[j].org < axis.widths[j - 1].org; --j) {
            AF_WidthRec t = axis.widths[j];
            axis.widths[j] = axis.widths[j - 1];
            axis.widths[j - 1] = t;
          }
        axis.width_count = count;
      }
    }
  }
  for (AF_LatinAxisRec &axis : metrics->axis) {
    // The thinnest stem found is the standard width. Without any, it is 50/2048 of the em: 50
    // units at 2048 per em, 24 at 1000.
    axis.standard_width = axis.width_count ? axis.widths[0].org : GY_Pos(int64_t(metrics->units_per_em) * 50 / 2048);
    axis.edge_distance_threshold = axis.standard_width / 5;
    axis.extra_light = 0;
  }
  af_glyph_hints_done(&hints);
  return error == GY_Err_Out_Of_Memory ? error : GY_Err_Ok;
}

// Missing or unreadable digits are ignored, so a face without any digit counts as having equal
// widths.
GY_Error af_latin_metrics_check_digits(AF_LatinMetricsRec *metrics, GY_Face *face) {
  bool same = true, have = false;
  GY_Fixed reference = 0;
  for (uint32_t code = '0'; code <= '9' && same; ++code) {
    uint32_t glyph = GY_Get_Char_Index(face, code);
    GY_Fixed advance;
    if (!glyph) continue;
    if (GY_Error error = GY_Get_Advance(face, glyph, GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING | GY_LOAD_IGNORE_TRANSFORM,
                                        &advance)) {
      if (error == GY_Err_Out_Of_Memory) return error;
      continue;
    }
    if (!have) {
      reference = advance;
      have = true;
    } else if (advance != reference) {
      same = false;
    }
  }
  metrics->root.digits_have_same_width = same ? 1 : 0;
  return GY_Err_Ok;
}

// The cast relies on the common header being the first member of the latin record. The face's own
// charmap is put back on success and failure alike.
GY_Error af_latin_metrics_init(AF_ScriptMetricsRec *root, GY_Face *face) {
  auto *metrics = reinterpret_cast<AF_LatinMetricsRec *>(root);
  metrics->units_per_em = face->units_per_EM;
  GY_CharMap *old_charmap = face->charmap;
  bool selected = false;
  for (uint32_t encoding : latin_encodings)
    if (GY_Select_Charmap(face, encoding) == GY_Err_Ok) {
      selected = true;
      break;
    }
  // Measuring leaves out what it cannot read, but running out of memory fails the load (nothing is kept,
  // so the next load measures again).
  GY_Error error = GY_Err_Ok;
  if (selected && !(error = af_latin_metrics_init_widths(metrics, face, 'o')) &&
      !(error = af_latin_metrics_init_blues(metrics, face)))
    error = af_latin_metrics_check_digits(metrics, face);
  GY_Set_Charmap(face, old_charmap);
  return error;
}

void af_latin_metrics_scale_dim(AF_LatinMetricsRec *metrics, AF_ScalerRec *scaler, AF_Dimension dim) {
  AF_LatinAxisRec &axis = metrics->axis[dim];
  GY_Fixed scale = dim == AF_DIMENSION_HORZ ? scaler->x_scale : scaler->y_scale;
  GY_Pos delta = dim == AF_DIMENSION_HORZ ? scaler->x_delta : scaler->y_delta;
  // The requested scale is compared, not axis.scale, since the fitting below may change the
  // latter.
  if (axis.org_scale == scale && axis.org_delta == delta) return;
  axis.org_scale = scale;
  axis.org_delta = delta;

  if (dim == AF_DIMENSION_VERT) {
    for (uint32_t b = 0; b < axis.blue_count; ++b) {
      if (!(axis.blues[b].flags & AF_LATIN_BLUE_ADJUSTMENT)) continue;
      GY_Pos scaled = GY_Pos(GY_MulFix(axis.blues[b].shoot.org, scaler->y_scale));
      // Adding 40 rather than 32 favours rounding up, from 24/64 of a pixel onwards: 670 goes to
      // 704, but 655 goes to 640. The whole vertical scale is then stretched by 704/670, so every
      // vertical measure follows. A height scaled to zero is left alone, as it would be a divisor.
      GY_Pos fitted = (scaled + 40) & ~63;
      if (fitted != scaled && scaled) scale = GY_Fixed(GY_MulDiv(scale, fitted, scaled));
      break;
    }
  }
  axis.scale = scale;
  axis.delta = delta;
  if (dim == AF_DIMENSION_HORZ) {
    metrics->root.scaler.x_scale = scale;
    metrics->root.scaler.x_delta = delta;
  } else {
    metrics->root.scaler.y_scale = scale;
    metrics->root.scaler.y_delta = delta;
  }
  for (uint32_t w = 0; w < axis.width_count; ++w)
    axis.widths[w].cur = axis.widths[w].fit = GY_Pos(GY_MulFix(axis.widths[w].org, scale));
  // Below 40/64 of a pixel the standard stem counts as extra light.
  axis.extra_light = GY_MulFix(axis.standard_width, scale) < 40;

  if (dim != AF_DIMENSION_VERT) return;
  for (uint32_t b = 0; b < axis.blue_count; ++b) {
    AF_LatinBlueRec &blue = axis.blues[b];
    // Fitted values start equal to the scaled ones, so a zone that stays inactive keeps its
    // unrounded position.
    blue.ref.cur = blue.ref.fit = GY_Pos(GY_MulFix(blue.ref.org, scale)) + delta;
    blue.shoot.cur = blue.shoot.fit = GY_Pos(GY_MulFix(blue.shoot.org, scale)) + delta;
    blue.flags &= ~AF_LATIN_BLUE_ACTIVE;
    GY_Pos spread = GY_Pos(GY_MulFix(blue.ref.org - blue.shoot.org, scale));
    // Zones whose reference and overshoot are more than 3/4 of a pixel apart are not snapped at
    // this size.
    if (spread < -48 || spread > 48) continue;
    blue.flags |= AF_LATIN_BLUE_ACTIVE;
    GY_Pos d = GY_Pos(GY_MulFix(blue.shoot.org - blue.ref.org, scale));
    if (d < 0) d = -d;
    // Small overshoots vanish and larger ones go to half or whole pixels: 20 gives 0, 40 gives 32
    // and 48 gives 64.
    if (d < 32) d = 0;
    else if (d < 64) d = 32 + ((d - 16) & ~31);
    else d = pix_round(d);
    // Only the reference is rounded to the grid; the overshoot is set from it by d. A reference at
    // 707 with a top overshoot of 40 gives 704 and 736.
    blue.ref.fit = pix_round(blue.ref.cur);
    blue.shoot.fit = blue.shoot.org < blue.ref.org ? blue.ref.fit - d : blue.ref.fit + d;
  }
}

void af_latin_metrics_scale(AF_ScriptMetricsRec *root, AF_ScalerRec *scaler) {
  auto *metrics = reinterpret_cast<AF_LatinMetricsRec *>(root);
  // Copied on every call, because the mode can change while the scales stay the same and both
  // calls below return early.
  metrics->root.scaler.render_mode = scaler->render_mode;
  metrics->root.scaler.face = scaler->face;
  af_latin_metrics_scale_dim(metrics, scaler, AF_DIMENSION_HORZ);
  af_latin_metrics_scale_dim(metrics, scaler, AF_DIMENSION_VERT);
}

// Monochrome sets all four flags, light mode none, and the LCD modes snap only along the axis with
// the finer resolution, besides stem adjustment.
uint32_t af_latin_hints_mode_flags(int32_t mode) {
  uint32_t flags = 0;
  if (mode == GY_RENDER_MODE_MONO || mode == GY_RENDER_MODE_LCD) flags |= AF_LATIN_HINTS_HORZ_SNAP;
  if (mode == GY_RENDER_MODE_MONO || mode == GY_RENDER_MODE_LCD_V) flags |= AF_LATIN_HINTS_VERT_SNAP;
  if (mode != GY_RENDER_MODE_LIGHT) flags |= AF_LATIN_HINTS_STEM_ADJUST;
  if (mode == GY_RENDER_MODE_MONO) flags |= AF_LATIN_HINTS_MONO;
  return flags;
}

// Takes the fitted scales of the axes, not the requested ones, so outlines are scaled to match the
// blue zones.
void af_latin_hints_set_scales(AF_GlyphHintsRec *hints, AF_ScriptMetricsRec *root) {
  auto *metrics = reinterpret_cast<AF_LatinMetricsRec *>(root);
  hints->x_scale = metrics->axis[AF_DIMENSION_HORZ].scale;
  hints->x_delta = metrics->axis[AF_DIMENSION_HORZ].delta;
  hints->y_scale = metrics->axis[AF_DIMENSION_VERT].scale;
  hints->y_delta = metrics->axis[AF_DIMENSION_VERT].delta;
  hints->metrics = root;
}

GY_Error af_latin_hints_init(AF_GlyphHintsRec *hints, AF_ScriptMetricsRec *root) {
  af_latin_hints_set_scales(hints, root);
  int32_t mode = root->scaler.render_mode;
  hints->other_flags = af_latin_hints_mode_flags(mode);
  uint32_t scaler_flags = root->scaler.flags;
  // Light mode and italic faces leave the horizontal direction unhinted. The flag goes into a
  // local copy, so the shared metrics record is unchanged.
  if (mode == GY_RENDER_MODE_LIGHT || (root->scaler.face && (root->scaler.face->style_flags & GY_STYLE_FLAG_ITALIC)))
    scaler_flags |= AF_SCALER_FLAG_NO_HORIZONTAL;
  hints->scaler_flags = scaler_flags;
  return GY_Err_Ok;
}

}  // extern "C"
