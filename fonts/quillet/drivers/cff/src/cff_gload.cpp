// The Type 2 charstring interpreter and CFF glyph loading: outlines built in whole font units in the slot's
// glyph loader, stem hints and masks handed to the PostScript hinter when one is registered, seac emulated
// through endchar, then the font matrix, scaling and metrics.
#include "cff.h"

namespace {

// Operator codes: one-byte operators as they are, two-byte ones (12 b) as 0x100 + b.
enum Op : uint32_t {
  kHStem = 1,
  kVStem = 3,
  kVMoveTo = 4,
  kRLineTo = 5,
  kHLineTo = 6,
  kVLineTo = 7,
  kRRCurveTo = 8,
  kClosePath = 9,
  kCallSubr = 10,
  kReturn = 11,
  kHsbw = 13,
  kEndChar = 14,
  kHStemHM = 18,
  kHintMask = 19,
  kCntrMask = 20,
  kRMoveTo = 21,
  kHMoveTo = 22,
  kVStemHM = 23,
  kRCurveLine = 24,
  kRLineCurve = 25,
  kVVCurveTo = 26,
  kHHCurveTo = 27,
  kCallGSubr = 29,
  kVHCurveTo = 30,
  kHVCurveTo = 31,
  kDotSection = 0x100,
  kAnd = 0x103,
  kOr = 0x104,
  kNot = 0x105,
  kStore = 0x108,
  kAbs = 0x109,
  kAdd = 0x10A,
  kSub = 0x10B,
  kDiv = 0x10C,
  kLoad = 0x10D,
  kNeg = 0x10E,
  kEq = 0x10F,
  kCallOtherSubr = 0x110,
  kPop = 0x111,
  kDrop = 0x112,
  kPut = 0x114,
  kGet = 0x115,
  kIfElse = 0x116,
  kRandom = 0x117,
  kMul = 0x118,
  kSqrt = 0x11A,
  kDup = 0x11B,
  kExch = 0x11C,
  kIndex = 0x11D,
  kRoll = 0x11E,
  kHFlex = 0x122,
  kFlex = 0x123,
  kHFlex1 = 0x124,
  kFlex1 = 0x125,
  kBlend = 16,
};

// The interpreter's registers while one charstring and the subroutines it calls run.
struct Machine {
  // The values stay in a local copy of this struct during a run; of these, only zone is written
  // back to the decoder as it changes.
  CFF_Decoder *decoder;
  CFF_Builder *builder;
  const PSH_T2_Hints_Funcs *hinter;
  // top points one past the last value, so the stack is empty when top equals stack, and the
  // newest value is top[-1].
  GY_Fixed *stack, *top;
  // The next byte to read and the end of the current zone. Both change together whenever a
  // subroutine is entered or left.
  const uint8_t *ip, *limit;
  CFF_Zone *zone;
  // The current point is kept in 16.16 font units with its fraction, although the stored points
  // hold whole units.
  GY_Fixed x, y, seed;
  bool done;  // endchar has finished the glyph
};

// An operator as its handler sees it: all the values on the stack (less a width) and its own arguments, the last
// of them.
struct Operands {
  uint32_t op;
  long count;
  // Equals top less the fixed argument count in the operator table. Where that count is zero, args
  // equals top, so handlers that take a varying number of values index back from top instead.
  GY_Fixed *args;
};

constexpr GY_Fixed kOne = 0x10000;
// Bound on the Newton steps in square_root, which could otherwise swing between two neighbouring
// values without settling.
constexpr int kSqrtSteps = 32;

// Modular arithmetic for values the font may push to any size.
inline GY_Fixed wrap_add(int64_t a, int64_t b) {
  // Unsigned addition wraps modulo 2^32, where signed overflow would be undefined: 0x7FFFFFFF plus
  // 1 gives the lowest 32-bit value. The 64-bit parameters let a caller pass the negation of that
  // lowest value, which 32 bits cannot hold.
  return static_cast<GY_Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Room for count more points (or contours); the loader is asked only when it must grow.
GY_Error check_points(CFF_Builder *builder, uint32_t count) {
  const GY_GlyphLoader *loader = builder->loader;
  // Finished components in base and the outline under construction in current share one limit, so
  // both count. The 16-bit unsigned casts keep a count above 32767 from entering the sum as a huge
  // number.
  uint32_t used = uint32_t(uint16_t(loader->base.outline.n_points)) + uint16_t(loader->current.outline.n_points);
  if (used + count <= loader->max_points) return GY_Err_Ok;
  return GY_GlyphLoader_CheckPoints(builder->loader, count, 0);
}

GY_Error check_contours(CFF_Builder *builder, uint32_t count) {
  const GY_GlyphLoader *loader = builder->loader;
  uint32_t used = uint32_t(uint16_t(loader->base.outline.n_contours)) + uint16_t(loader->current.outline.n_contours);
  if (used + count <= loader->max_contours) return GY_Err_Ok;
  return GY_GlyphLoader_CheckPoints(builder->loader, 0, count);
}

// GY_MulFix for coordinates and scales, inline: (|a| x |b| + 0x8000) >> 16 with the sign restored, which for a
// negative product p is (p + 0x7FFF) >> 16; the 32-bit factors' product fits 64 bits.
inline GY_Pos scale_coordinate(GY_Pos value, GY_Fixed scale) {
  // The shift by 63 is -1 for a negative product and 0 otherwise, so halves round away from zero
  // on both sides. With a scale of 0x8000 (one half), 3 gives 131072 >> 16 = 2, and -3 gives
  // -65537 >> 16 = -2; without the correction -3 would give -1.
  const int64_t product = int64_t(value) * scale;
  return static_cast<GY_Pos>((product + 0x8000 + (product >> 63)) >> 16);
}

// Room is made beforehand by check_points.
void add_point(CFF_Builder *builder, GY_Fixed x, GY_Fixed y, bool on_curve) {
  GY_Outline *outline = builder->current;
  if (builder->load_points) {
    GY_Vector *point = outline->points + outline->n_points;
    // The shift rounds down, so -0.5 is stored as -1. Only the stored copy loses its fraction: the
    // caller goes on adding to the full 16.16 value, and rounding errors do not build up along a
    // contour.
    point->x = x >> 16;
    point->y = y >> 16;
    outline->tags[outline->n_points] = on_curve ? GY_CURVE_TAG_ON : GY_CURVE_TAG_CUBIC;
  }
  ++outline->n_points;
}

// Opens a contour and records where the previous one ended. The new contour's own end is not known
// yet; it is written by close_contour or by the next call here.
GY_Error add_contour(CFF_Builder *builder) {
  GY_Outline *outline = builder->current;
  if (!builder->load_points) {
    ++outline->n_contours;
    return GY_Err_Ok;
  }
  GY_Error error = check_contours(builder, 1);
  if (error) return error;
  outline = builder->current;
  // The count has not been raised yet, so this index is the previous contour, which ends at the
  // last point stored so far.
  if (outline->n_contours > 0) outline->contours[outline->n_contours - 1] = static_cast<int16_t>(outline->n_points - 1);
  ++outline->n_contours;
  return GY_Err_Ok;
}

// Contours are opened lazily: move_to only clears path_begun, and the first drawing operator after
// it comes here to add the contour and its starting point. Several moves in a row therefore leave
// no empty contours behind.
GY_Error start_point(CFF_Builder *builder, GY_Fixed x, GY_Fixed y) {
  if (builder->path_begun) return GY_Err_Ok;
  builder->path_begun = true;
  GY_Error error = add_contour(builder);
  if (!error) error = check_points(builder, 1);
  if (!error) add_point(builder, x, y, true);
  return error;
}

void close_contour(CFF_Builder *builder) {
  GY_Outline *outline = builder->current;
  // The open contour starts just after the end of the one before it. With two contours and
  // contours[0] equal to 3, the second starts at point 4; with one or none, the start is point 0.
  int first = outline->n_contours <= 1 ? 0 : outline->contours[outline->n_contours - 2] + 1;
  // A closing point on the contour's start is implied by the contour itself.
  if (outline->n_points > 1) {
    // Only an on-curve end may be dropped, since a control point that happens to lie on the start
    // still shapes its curve. A square drawn with five points, the fifth on the first, keeps four.
    // This runs before the lone-point test, so a contour of two coinciding points shrinks to one
    // and is then removed.
    const GY_Vector &p1 = outline->points[first], &p2 = outline->points[outline->n_points - 1];
    if (p1.x == p2.x && p1.y == p2.y && outline->tags[outline->n_points - 1] == GY_CURVE_TAG_ON) --outline->n_points;
  }
  if (outline->n_contours > 0) {
    if (first == outline->n_points - 1) {  // a lone point is no contour
      --outline->n_contours;
      --outline->n_points;
    } else {
      outline->contours[outline->n_contours - 1] = static_cast<int16_t>(outline->n_points - 1);
    }
  }
}

// One cubic from the current point: two control points and the end, each a step from the one before. Always
// inline, so that the interpreter's registers never need an address.
[[gnu::always_inline]] inline void add_curve(CFF_Builder *builder, GY_Fixed &x, GY_Fixed &y, GY_Fixed dxa, GY_Fixed dya,
                                             GY_Fixed dxb, GY_Fixed dyb, GY_Fixed dxc, GY_Fixed dyc) {
  // The caller must have reserved room for three points. x and y are the caller's current point
  // and are left at the curve's end, so curves chain without further bookkeeping.
  x = wrap_add(x, dxa);
  y = wrap_add(y, dya);
  add_point(builder, x, y, false);
  x = wrap_add(x, dxb);
  y = wrap_add(y, dyb);
  add_point(builder, x, y, false);
  x = wrap_add(x, dxc);
  y = wrap_add(y, dyc);
  add_point(builder, x, y, true);
}

// The glyph whose charset SID is that of a standard-encoding code; -1 when none.
int32_t glyph_by_standard_code(CFF_Font *cff, int32_t code) {
  if (!cff->charset.sids || code < 0 || code > 255 || !cff->psnames) return -1;
  uint16_t sid = cff->psnames->adobe_std_encoding[code];
  // A linear search in which the first match wins. It runs only for accented glyphs built by seac,
  // twice for each.
  for (uint32_t g = 0; g < cff->num_glyphs; ++g)
    if (cff->charset.sids[g] == sid) return static_cast<int32_t>(g);
  return -1;
}

// Draws an accented glyph from two others: the base at the origin, then the accent shifted by
// (adx, ady). The character codes are standard-encoding codes, turned into glyphs through the
// charset. Each component runs through the full interpreter, which starts again at the bottom of
// the decoder's stack and zones.
GY_Error seac(CFF_Decoder *decoder, GY_Fixed adx, GY_Fixed ady, int32_t bchar, int32_t achar) {
  CFF_Builder *builder = &decoder->builder;
  CFF_Font *cff = decoder->cff;
  // The flag is set while a component runs, so a component that is itself a seac is refused and
  // the recursion stays one level deep.
  if (decoder->seac) return GY_Err_Syntax_Error;
  // The charset of a CID-keyed font holds CIDs rather than name SIDs, so a standard code could not
  // be matched against it.
  if (cff->top_font.font_dict.cid_registry != CFF_NO_STRING) return GY_Err_Syntax_Error;
  int32_t base_glyph = glyph_by_standard_code(cff, bchar), accent_glyph = glyph_by_standard_code(cff, achar);
  if (base_glyph < 0 || accent_glyph < 0) return GY_Err_Syntax_Error;

  GY_Error error;
  // A caller that asked for no recursion gets the two parts listed as subglyphs on the slot, both
  // with an identity matrix. The base supplies the metrics, and the accent carries its offset in
  // whole font units.
  if (builder->no_recurse) {
    GY_GlyphLoader *loader = builder->loader;
    if ((error = GY_GlyphLoader_CheckSubGlyphs(loader, 2))) return error;
    GY_SubGlyph *subs = loader->current.subglyphs;
    subs[0] = GY_SubGlyph{base_glyph, GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES | GY_SUBGLYPH_FLAG_USE_MY_METRICS, 0, 0,
                          GY_Matrix{kOne, 0, 0, kOne}};
    subs[1] = GY_SubGlyph{accent_glyph, GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES, adx >> 16, ady >> 16,
                          GY_Matrix{kOne, 0, 0, kOne}};
    loader->current.num_subglyphs = 2;
    GY_GlyphSlot *slot = &builder->glyph->root;
    slot->subglyphs = loader->current.subglyphs;
    slot->num_subglyphs = 2;
    slot->format = GY_GLYPH_FORMAT_COMPOSITE;
  }
  GY_GlyphLoader_Prepare(builder->loader);

  // Either component may carry a width of its own and overwrite glyph_width. The width the
  // accented glyph gave with its endchar is kept here and put back after both have run.
  int32_t saved_width = decoder->glyph_width;
  const uint8_t *charstring;
  unsigned long length;
  if ((error = cff_get_glyph_charstring(cff, static_cast<uint32_t>(base_glyph), &charstring, &length))) return error;
  decoder->seac = true;
  error = cff_decoder_parse_charstrings(decoder, charstring, length);
  decoder->seac = false;
  cff_free_glyph_charstring(cff, &charstring);
  if (error) return error;

  // The bearings left by the base are those of the whole glyph, so they are set aside while the
  // accent runs.
  GY_Fixed lsb_x = builder->left_bearing_x, lsb_y = builder->left_bearing_y;
  builder->left_bearing_x = builder->left_bearing_y = 0;
  // start_machine takes the starting point from pos_x and pos_y, so setting them shifts the whole
  // accent without touching its charstring. They return to zero afterwards.
  builder->pos_x = adx;
  builder->pos_y = ady;
  if ((error = cff_get_glyph_charstring(cff, static_cast<uint32_t>(accent_glyph), &charstring, &length))) return error;
  decoder->seac = true;
  error = cff_decoder_parse_charstrings(decoder, charstring, length);
  decoder->seac = false;
  cff_free_glyph_charstring(cff, &charstring);

  builder->left_bearing_x = lsb_x;
  builder->left_bearing_y = lsb_y;
  builder->pos_x = builder->pos_y = 0;
  decoder->glyph_width = saved_width;
  return error;
}

// Whether the values before a width-marked operator start with a width.
bool has_width(uint32_t op, long count) {
  // A width shows as one value more than the operator can use. Stems and masks take pairs and
  // rmoveto takes two values, so an odd count means a width; hmoveto and vmoveto take one, so two
  // values do; endchar takes none or four, so one or five do. Thus "30 100 hmoveto" holds the
  // width 30 and a step of 100.
  switch (op) {
    case kHMoveTo:
    case kVMoveTo: return (count & 2) != 0;
    case kEndChar: return count == 1 || count == 5;
    default: return (count & 1) != 0;
  }
}

// Hands the hinter the stems as pairs counted back from the top of the stack, with a flag telling
// horizontal from vertical. A stray odd value at the bottom is left out.
GY_Error stems(Machine &m, const Operands &o) {
  if (m.hinter)
    m.hinter->stems(m.hinter->hints, o.op == kHStem || o.op == kHStemHM, static_cast<int32_t>(o.count / 2),
                    m.top - (o.count & ~1L));
  // Counted even without a hinter, because masks works out from this total how many mask bytes
  // follow the operator. A wrong total would make the interpreter run mask bytes as operators.
  m.decoder->num_hints += static_cast<int32_t>(o.count / 2);
  return GY_Err_Ok;
}

GY_Error masks(Machine &m, const Operands &o) {
  CFF_Decoder *decoder = m.decoder;
  if (o.count > 0) {  // the vstems of a vstemhm left out
    if (m.hinter) m.hinter->stems(m.hinter->hints, 0, static_cast<int32_t>(o.count / 2), m.top - (o.count & ~1L));
    decoder->num_hints += static_cast<int32_t>(o.count / 2);
  }
  // One bit per stem declared so far, rounded up to whole bytes: 8 stems need one byte, 9 need
  // two.
  long mask_bytes = (decoder->num_hints + 7) >> 3;
  // The mask must leave at least one more byte in its zone, so neither a charstring nor a
  // subroutine may end with a mask.
  if (m.limit - m.ip <= mask_bytes) return GY_Err_Invalid_File_Format;
  if (m.hinter) {
    // A hint mask takes effect from a position in the outline, so the hinter is given the number
    // of points drawn so far; a counter mask is passed without one.
    if (o.op == kHintMask)
      m.hinter->hintmask(m.hinter->hints, static_cast<uint32_t>(m.builder->current->n_points),
                         static_cast<uint32_t>(decoder->num_hints), m.ip);
    else m.hinter->counter(m.hinter->hints, static_cast<uint32_t>(decoder->num_hints), m.ip);
  }
  // The mask is data inside the code stream and must be stepped over whether or not a hinter read
  // it.
  m.ip += mask_bytes;
  return GY_Err_Ok;
}

// Ends the open contour and moves the current point without drawing. Arguments are read from the
// top, so surplus values beneath them, such as a width, do no harm.
GY_Error move_to(Machine &m, const Operands &o) {
  long need = o.op == kRMoveTo ? 2 : 1;
  if (o.count < need) return GY_Err_Too_Few_Arguments;
  close_contour(m.builder);
  m.builder->path_begun = false;
  if (o.op == kRMoveTo) {
    m.x = wrap_add(m.x, m.top[-2]);
    m.y = wrap_add(m.y, m.top[-1]);
  } else if (o.op == kHMoveTo) {
    m.x = wrap_add(m.x, m.top[-1]);
  } else {
    m.y = wrap_add(m.y, m.top[-1]);
  }
  return GY_Err_Ok;
}

// The current point and room for points more on the open contour (inline for the same reason as add_curve).
[[gnu::always_inline]] inline GY_Error begin_segments(CFF_Builder *builder, GY_Fixed x, GY_Fixed y, long points) {
  // The starting point reserves its own room when it is needed, so points counts only what the
  // operator adds. After this one check the handlers call add_point freely; a handler that asks
  // for too few would write past the arrays.
  GY_Error error = start_point(builder, x, y);
  if (!error) error = check_points(builder, uint32_t(points));
  return error;
}

GY_Error rline_to(Machine &m, const Operands &o) {
  if (o.count < 2) return GY_Err_Too_Few_Arguments;
  if (GY_Error error = begin_segments(m.builder, m.x, m.y, o.count / 2)) return error;
  // Reads whole pairs ending at the top: with five values the lowest is skipped and two lines are
  // drawn.
  for (GY_Fixed *a = m.top - (o.count & ~1L); a < m.top; a += 2) {
    m.x = wrap_add(m.x, a[0]);
    m.y = wrap_add(m.y, a[1]);
    add_point(m.builder, m.x, m.y, true);
  }
  return GY_Err_Ok;
}

// Draws lines that alternate between the axes, the operator naming only the first direction. For
// hlineto, the values 10 20 30 step x by 10, y by 20, then x by 30.
GY_Error hvline_to(Machine &m, const Operands &o) {
  if (o.count < 1) return GY_Err_Too_Few_Arguments;
  if (GY_Error error = begin_segments(m.builder, m.x, m.y, o.count)) return error;
  bool horizontal = o.op == kHLineTo;
  for (GY_Fixed *a = m.top - o.count; a < m.top; ++a, horizontal = !horizontal) {
    if (horizontal) m.x = wrap_add(m.x, *a);
    else m.y = wrap_add(m.y, *a);
    add_point(m.builder, m.x, m.y, true);
  }
  return GY_Err_Ok;
}

GY_Error rrcurve_to(Machine &m, const Operands &o) {
  if (o.count < 6) return GY_Err_Too_Few_Arguments;
  // Six values make one curve of three points, hence n / 2 points; leftover values at the bottom
  // are skipped.
  long n = o.count - o.count % 6;
  if (GY_Error error = begin_segments(m.builder, m.x, m.y, n / 2)) return error;
  for (GY_Fixed *a = m.top - n; a < m.top; a += 6) add_curve(m.builder, m.x, m.y, a[0], a[1], a[2], a[3], a[4], a[5]);
  return GY_Err_Ok;
}

// hh, vv, hv and vh curves: groups of four, and one value more: the first curve's step across (hh, vv) or the
// last curve's (hv, vh).
GY_Error axis_curve_to(Machine &m, const Operands &o) {
  if (o.count < 4) return GY_Err_Too_Few_Arguments;
  // n is the multiple of four below the count, plus one if anything is left over. Nine values stay
  // nine, while ten are also cut to nine by skipping the lowest. Its lowest bit then tells whether
  // the extra value is there, and n / 4 is still the number of curves.
  long n = o.count - o.count % 4;
  if (o.count % 4) ++n;
  if (GY_Error error = begin_segments(m.builder, m.x, m.y, 3 * (n / 4))) return error;
  GY_Fixed *a = m.top - n;
  if (o.op == kHHCurveTo || o.op == kVVCurveTo) {
    // For hh and vv the extra value lies below the groups and applies to the first curve only. For
    // hhcurveto, 7 10 20 5 30 gives the steps (10, 7), (20, 5) and (30, 0).
    GY_Fixed first = (n & 1) ? *a++ : 0;
    for (; a < m.top; a += 4, first = 0) {
      if (o.op == kHHCurveTo) add_curve(m.builder, m.x, m.y, a[0], first, a[1], a[2], a[3], 0);
      else add_curve(m.builder, m.x, m.y, first, a[0], a[1], a[2], 0, a[3]);
    }
    return GY_Err_Ok;
  }
  // For hv and vh each curve starts along one axis and ends along the other, so the starting
  // direction flips after every curve.
  bool horizontal = o.op == kHVCurveTo;
  for (long left = n; left >= 4; a += 4, horizontal = !horizontal) {
    left -= 4;
    // One value remains only after the last group, and it is that curve's otherwise zero end step.
    // With nine values, left is 5 after the first curve, so its step is 0; it is 1 after the
    // second, which takes a[4].
    GY_Fixed last = left == 1 ? a[4] : 0;
    if (horizontal) add_curve(m.builder, m.x, m.y, a[0], 0, a[1], a[2], last, a[3]);
    else add_curve(m.builder, m.x, m.y, 0, a[0], a[1], a[2], a[3], last);
  }
  return GY_Err_Ok;
}

GY_Error rcurve_line(Machine &m, const Operands &o) {
  if (o.count < 8) return GY_Err_Too_Few_Arguments;
  // The last two values are the closing line and the rest are curves: 8 values make one curve, 14
  // make two. The extra point reserved below is the line's end.
  long curves = (o.count - 2) / 6;
  if (GY_Error error = begin_segments(m.builder, m.x, m.y, curves * 3 + 1)) return error;
  GY_Fixed *a = m.top - (curves * 6 + 2);
  for (long c = 0; c < curves; ++c, a += 6) add_curve(m.builder, m.x, m.y, a[0], a[1], a[2], a[3], a[4], a[5]);
  m.x = wrap_add(m.x, a[0]);
  m.y = wrap_add(m.y, a[1]);
  add_point(m.builder, m.x, m.y, true);
  return GY_Err_Ok;
}

GY_Error rline_curve(Machine &m, const Operands &o) {
  if (o.count < 8) return GY_Err_Too_Few_Arguments;
  // The last six values are the curve and the pairs before them are lines, so 10 values give two
  // lines and a curve, five points in all.
  long pairs = o.count & ~1L, lines = (pairs - 6) / 2;
  if (GY_Error error = begin_segments(m.builder, m.x, m.y, lines + 3)) return error;
  GY_Fixed *a = m.top - pairs;
  for (long l = 0; l < lines; ++l, a += 2) {
    m.x = wrap_add(m.x, a[0]);
    m.y = wrap_add(m.y, a[1]);
    add_point(m.builder, m.x, m.y, true);
  }
  add_curve(m.builder, m.x, m.y, a[0], a[1], a[2], a[3], a[4], a[5]);
  return GY_Err_Ok;
}

// Draws the two curves of a flex. Each of the four forms is first expanded to six steps in d, so
// one loop can add the points. The operator table has already made sure that the fixed number of
// arguments is there.
GY_Error flex(Machine &m, const Operands &o) {
  if (GY_Error error = begin_segments(m.builder, m.x, m.y, 6)) return error;
  // Six points as (dx, dy) steps; the flex depth of flex is ignored.
  const GY_Fixed *args = o.args;
  GY_Fixed d[12];
  GY_Fixed start_x = m.x, start_y = m.y;
  if (o.op == kFlex) {
    for (int k = 0; k < 12; ++k) d[k] = args[k];
  } else if (o.op == kHFlex) {
    // hflex leaves out the steps that are zero and the second curve's vertical step, which undoes
    // the first curve's: hence -args[2].
    const GY_Fixed a[12] = {args[0], 0, args[1], args[2], args[3], 0, args[4], 0, args[5], -args[2], args[6], 0};
    for (int k = 0; k < 12; ++k) d[k] = a[k];
  } else if (o.op == kHFlex1) {
    const GY_Fixed a[12] = {args[0], args[1], args[2], args[3], args[4], 0, args[5], 0, args[6], args[7], args[8], 0};
    for (int k = 0; k < 12; ++k) d[k] = a[k];
  } else {
    for (int k = 0; k < 10; ++k) d[k] = args[k];
    // The eleventh argument of flex1 is the last step along an axis not yet known. The last pair
    // stays zero here, and the loop below applies the argument once the axis has been chosen.
    d[10] = d[11] = 0;
  }
  // The total of the first five steps, from the start to the last control point, used only to
  // choose the axis for flex1.
  GY_Fixed sum_x = 0, sum_y = 0;
  for (int k = 0; k < 5; ++k) {
    sum_x = wrap_add(sum_x, d[2 * k]);
    sum_y = wrap_add(sum_y, d[2 * k + 1]);
  }
  for (int k = 0; k < 6; ++k) {
    m.x = wrap_add(m.x, d[2 * k]);
    m.y = wrap_add(m.y, d[2 * k + 1]);
    if (k == 5) {
      // The last point comes back to the start's height (or column, for a vertical flex1).
      if (o.op == kHFlex || o.op == kHFlex1) m.y = start_y;
      if (o.op == kFlex1) {
        // Widened to 64 bits so that the lowest 32-bit value has a magnitude. With sums of 100 and
        // -30, x is larger: the last argument steps x and y returns to the start. A tie goes to
        // the vertical case.
        int64_t ax = sum_x < 0 ? -int64_t(sum_x) : sum_x, ay = sum_y < 0 ? -int64_t(sum_y) : sum_y;
        if (ax > ay) {
          m.x = wrap_add(m.x, args[10]);
          m.y = start_y;
        } else {
          m.x = start_x;
          m.y = wrap_add(m.y, args[10]);
        }
      }
    }
    // The third and sixth points are the ends of the two curves; the other four are control
    // points.
    add_point(m.builder, m.x, m.y, k == 2 || k == 5);
  }
  return GY_Err_Ok;
}

GY_Error end_char(Machine &m, const Operands &o) {
  // Set before anything can fail, and also before a seac, so that the loop stops here even when
  // endchar was reached inside a subroutine.
  m.done = true;
  if (o.count >= 4) {
    // Four values besides a width ask for an accented glyph. They are passed by value because the
    // components reuse this same stack and overwrite it.
    GY_Fixed *a = m.top - 4;
    return seac(m.decoder, a[0], a[1], a[2] >> 16, a[3] >> 16);
  }
  CFF_Builder *builder = m.builder;
  close_contour(builder);
  if (m.hinter) {
    // Hints end with the same outline they were recorded for, so each component of a seac is
    // hinted on its own before it is added to the base outline.
    if (m.hinter->close(m.hinter->hints, static_cast<uint32_t>(builder->current->n_points)))
      return GY_Err_Invalid_File_Format;
    m.hinter->apply(m.hinter->hints, builder->current, builder->hints_globals, m.decoder->hint_mode);
  }
  // Joins the finished outline to base, which is the one cff_slot_load takes its result from.
  GY_GlyphLoader_Add(builder->loader);
  return GY_Err_Ok;
}

GY_Error hsbw(Machine &m, const Operands &o) {
  m.decoder->glyph_width = wrap_add(m.decoder->nominal_width, o.args[1] >> 16);
  // The side bearing sets the current point outright instead of stepping from it, and the height
  // starts from zero.
  m.x = o.args[0];
  m.y = 0;
  return GY_Err_Ok;
}

// For operators that are accepted but draw nothing. Whether the stack is emptied afterwards is
// still decided by the operator table: closepath clears it, the others do not.
GY_Error no_effect(Machine &, const Operands &) { return GY_Err_Ok; }

GY_Error pop(Machine &m, const Operands &) {
  if (m.top - m.stack >= CFF_MAX_OPERANDS) return GY_Err_Stack_Overflow;
  ++m.top;  // shows the value the slot last held
  return GY_Err_Ok;
}

// Moves the interpreter to another zone: a subroutine or, back, the caller.
void enter_zone(Machine &m, CFF_Zone *zone) {
  m.zone = zone;
  // The decoder's copy is kept in step with the machine's, and both must change together.
  m.decoder->zone = zone;
  // For a subroutine just entered the cursor is its first byte; for a caller it is where call_subr
  // saved the position after the call.
  m.ip = zone->cursor;
  m.limit = zone->limit;
}

GY_Error call_subr(Machine &m, const Operands &o) {
  CFF_Decoder *decoder = m.decoder;
  bool local = o.op == kCallSubr;
  // Subroutine numbers are stored less a bias so that small numbers reach more of them: with a
  // bias of 107, the operand -107 means subroutine 0 and 0 means 107. The 64-bit sum keeps its
  // sign for the range check below.
  int64_t index = int64_t(o.args[0] >> 16) + (local ? decoder->locals_bias : decoder->globals_bias);
  uint32_t count = local ? decoder->num_locals : decoder->num_globals;
  const uint8_t **subrs = local ? decoder->locals : decoder->globals;
  if (index < 0 || index >= count || !subrs) return GY_Err_Invalid_File_Format;
  // Zones form the call stack, with the charstring itself in the first. The depth is checked
  // before the next zone is touched, which also stops endless recursion.
  if (m.zone - decoder->zones >= CFF_MAX_SUBRS_CALLS) return GY_Err_Invalid_File_Format;
  m.zone->cursor = m.ip;
  CFF_Zone *zone = m.zone + 1;
  zone->base = subrs[index];
  // A subroutine ends where the next begins, so the table needs one entry more than the number of
  // subroutines.
  zone->limit = subrs[index + 1];
  zone->cursor = zone->base;
  if (zone->limit <= zone->base) return GY_Err_Invalid_File_Format;
  enter_zone(m, zone);
  // Drops only the subroutine number. Whatever lies beneath it stays on the stack as arguments for
  // the operators in the subroutine.
  m.top = o.args;
  return GY_Err_Ok;
}

GY_Error return_from_subr(Machine &m, const Operands &) {
  // The first zone is the charstring and has no caller to return to.
  if (m.zone <= m.decoder->zones) return GY_Err_Invalid_File_Format;
  enter_zone(m, m.zone - 1);
  return GY_Err_Ok;
}

// Newton's method on 16.16 values: each step averages the root with a / root, adding 1 before
// halving so that it rounds up. For 4.0 the roots run 4.0, 2.5, 2.05 and on to 2.0. Zero and
// negative input give 0.
GY_Fixed square_root(GY_Fixed a) {
  if (a <= 0) return 0;
  GY_Fixed root = a;
  for (int step = 0; step < kSqrtSteps; ++step) {
    GY_Fixed next = static_cast<GY_Fixed>((int64_t(root) + GY_DivFix(a, root) + 1) >> 1);
    if (next == root || next <= 0) break;
    root = next;
  }
  return root;
}

// Arithmetic operators leave their one result where their arguments began.
GY_Error arithmetic(Machine &m, const Operands &o) {
  const GY_Fixed *args = o.args;
  GY_Fixed result;
  switch (o.op) {
    // Negating through unsigned arithmetic is defined for the lowest 32-bit value too, which comes
    // out unchanged.
    case kAbs: result = args[0] < 0 ? static_cast<GY_Fixed>(0u - static_cast<uint32_t>(args[0])) : args[0]; break;
    case kAdd: result = wrap_add(args[0], args[1]); break;
    case kSub: result = wrap_add(args[0], static_cast<GY_Fixed>(0u - static_cast<uint32_t>(args[1]))); break;
    case kDiv: result = static_cast<GY_Fixed>(GY_DivFix(args[0], args[1])); break;
    case kMul: result = static_cast<GY_Fixed>(GY_MulFix(args[0], args[1])); break;
    case kNeg: result = static_cast<GY_Fixed>(0u - static_cast<uint32_t>(args[0])); break;
    case kSqrt: result = square_root(args[0]); break;
    case kRandom:
      // Raising the upper half by one lets the result reach exactly 1.0 (0xFFFF becomes 0x10000),
      // and a seed that is never zero keeps it above 0.
      result = m.seed >= 0x8000 ? m.seed + 1 : m.seed;
      m.seed = static_cast<GY_Fixed>(GY_MulFix(m.seed, kOne - m.seed));
      // Zero times anything stays zero, so without this every later random number would be the
      // same.
      if (m.seed == 0) m.seed = 0x2873;
      break;
    case kAnd: result = (args[0] && args[1]) ? kOne : 0; break;
    case kOr: result = (args[0] || args[1]) ? kOne : 0; break;
    case kEq: result = args[0] == args[1] ? kOne : 0; break;
    // The first value is chosen when the third is less than or equal to the fourth, otherwise the
    // second.
    case kIfElse: result = args[2] > args[3] ? args[1] : args[0]; break;
    case kGet: result = 0; break;
    default: return GY_Err_Invalid_File_Format;
  }
  o.args[0] = result;
  m.top = o.args + 1;
  if (m.top - m.stack > CFF_MAX_OPERANDS) return GY_Err_Stack_Overflow;
  return GY_Err_Ok;
}

// Stack operators rearrange the values below and at their arguments.
GY_Error stack_op(Machine &m, const Operands &o) {
  // out becomes the new top of the stack. Left at args, it simply removes the arguments, which is
  // all that drop and put need.
  GY_Fixed *args = o.args, *out = args;
  switch (o.op) {
    case kDrop:
    case kPut: break;
    case kDup:
      out[1] = args[0];
      out += 2;
      break;
    case kExch: {
      GY_Fixed t = args[0];
      out[0] = args[1];
      out[1] = t;
      out += 2;
      break;
    }
    case kIndex: {
      // The number of values beneath the index itself. The index is held between 0 and below - 1:
      // a negative one copies the nearest value and one too large copies the lowest. Over 10 20
      // 30, index 2 gives 10.
      long below = args - m.stack;
      if (below < 1) return GY_Err_Too_Few_Arguments;  // nothing to copy
      long i = args[0] >> 16;
      if (i < 0) i = 0;
      if (i > below - 1) i = below - 1;
      *out++ = args[-(i + 1)];
      break;
    }
    case kRoll: {
      long n = args[0] >> 16;
      // A group of at least one value keeps the remainders below from dividing by zero. The check
      // that follows keeps the group on the stack, and so within rotated.
      if (n < 1) n = 1;
      long j = args[1] >> 16;
      if (args - m.stack < n) return GY_Err_Too_Few_Arguments;
      GY_Fixed *group = args - n;
      // C++ remainders take the sign of j, so n is added to bring the shift into 0 to n - 1. For n
      // = 3, j = 1 turns a b c into c a b; j = -1 gives a shift of 2 and turns it into b c a.
      long shift = ((j % n) + n) % n;  // toward the top
      GY_Fixed rotated[CFF_MAX_OPERANDS];
      for (long k = 0; k < n; ++k) rotated[(k + shift) % n] = group[k];
      for (long k = 0; k < n; ++k) group[k] = rotated[k];
      break;
    }
    default: return GY_Err_Invalid_File_Format;
  }
  m.top = out;
  if (m.top - m.stack > CFF_MAX_OPERANDS) return GY_Err_Stack_Overflow;
  return GY_Err_Ok;
}

// A number operand: 28 and a 16-bit integer, one to three bytes of small integer, or 255 and a 16.16 value.
GY_Error push_number(Machine &m, uint32_t v) {
  GY_Fixed value;
  if (v == 28) {
    if (m.limit - m.ip < 2) return GY_Err_Invalid_File_Format;
    // Shifted as an unsigned value, since shifting a negative one left is not defined in every
    // language version.
    value = static_cast<GY_Fixed>(static_cast<uint32_t>(gy_peek_s16(m.ip)) << 16);
    m.ip += 2;
  } else if (v < 247) {
    // One byte, 32 to 246, stands for -107 to 107, with 139 as zero.
    value = static_cast<GY_Fixed>(static_cast<uint32_t>(int32_t(v) - 139) << 16);
  } else if (v < 255) {
    if (m.ip >= m.limit) return GY_Err_Invalid_File_Format;
    // Two bytes: 247 to 250 lead the positive values 108 to 1131 and 251 to 254 the negative ones
    // -108 to -1131. For example 247 0 is 108 and 254 255 is -(3 x 256) - 255 - 108 = -1131.
    int32_t n = v < 251 ? (int32_t(v) - 247) * 256 + *m.ip + 108 : -(int32_t(v) - 251) * 256 - *m.ip - 108;
    ++m.ip;
    value = static_cast<GY_Fixed>(static_cast<uint32_t>(n) << 16);
  } else {
    if (m.limit - m.ip < 4) return GY_Err_Invalid_File_Format;
    // Already a 16.16 value, so unlike the integers it is not shifted. This is how a charstring
    // gives fractions directly.
    value = gy_peek_s32(m.ip);
    m.ip += 4;
  }
  if (m.top - m.stack >= CFF_MAX_OPERANDS) return GY_Err_Stack_Overflow;
  *m.top++ = value;
  return GY_Err_Ok;
}

// Resets everything that belongs to one charstring and returns the registers ready to run. It is
// called for the glyph and again for each seac component, so each starts with an empty stack, no
// stems and its width still to be read.
Machine start_machine(CFF_Decoder *decoder, const uint8_t *charstring, unsigned long length) {
  CFF_Builder *builder = &decoder->builder;
  decoder->top = decoder->stack;
  decoder->num_hints = 0;
  decoder->read_width = true;
  if (!decoder->seac) decoder->operators_run = 0;  // a seac's components count with their glyph
  builder->path_begun = false;
  CFF_Zone *zone = decoder->zones;
  zone->base = zone->cursor = charstring;
  zone->limit = charstring + length;
  decoder->zone = zone;
  // The seed follows the face's load counter, so a face replays the same values for the same loads.
  uint32_t s = ++decoder->cff->random_counter * 2654435761u;
  // Folds the higher bits into the low 16, so the seed is a fraction below 1.0 as the random
  // operator expects. Zero is replaced on the next line because it would never change again.
  s = (s ^ (s >> 10) ^ (s >> 20)) & 0xFFFF;
  GY_Fixed seed = s ? static_cast<GY_Fixed>(s) : 0x7384;
  // Recording starts before the first stem operator can run, and end_char closes it.
  if (builder->hinter) builder->hinter->open(builder->hinter->hints);
  // The current point starts at pos_x and pos_y: zero for an ordinary glyph, the accent's offset
  // within a seac. The order of values must follow the fields of Machine.
  return Machine{decoder,     builder, builder->hinter, decoder->stack, decoder->stack, zone->cursor,
                 zone->limit, zone,    builder->pos_x,  builder->pos_y, seed,           false};
}

// Per operator: the arguments it takes from the top (low four bits), whether it empties the stack after, whether
// a width may precede it, whether it exists at all, and its family.
constexpr uint8_t kWidth = 0x80, kKnown = 0x40, kUnimplemented = 0x20, kClears = 0x10;

// Operator families, each with its handler.
enum class Family : uint8_t {
  kNone,
  kStems,
  kMasks,
  kMoveTo,
  kEndChar,
  kRlineTo,
  kHvlineTo,
  kRrcurveTo,
  kAxisCurveTo,
  kRcurveLine,
  kRlineCurve,
  kFlex,
  kHsbw,
  kNoEffect,
  kPop,
  kCallSubr,
  kReturnFromSubr,
  kArithmetic,
  kStackOp,
};

struct OpEntry {
  // The flag bits and the fixed argument count share one byte. Four bits hold counts up to 15, and
  // the largest in use is 13, for flex.
  uint8_t counts;
  Family family;
};

// The one place that defines how the loop treats an operator. A new operator needs an entry here
// and, if it starts a family, a case in run_handler. Operators with a varying number of values
// have a count of zero, and their handlers check it themselves.
constexpr OpEntry describe(uint32_t op) {
  switch (op) {
    case kHStem:
    case kVStem:
    case kHStemHM:
    case kVStemHM: return {kKnown | kWidth | kClears, Family::kStems};
    case kHintMask:
    case kCntrMask: return {kKnown | kWidth | kClears, Family::kMasks};
    case kRMoveTo:
    case kHMoveTo:
    case kVMoveTo: return {kKnown | kWidth | kClears, Family::kMoveTo};
    // The stack need not be cleared, since nothing runs after endchar.
    case kEndChar: return {kKnown | kWidth, Family::kEndChar};
    case kRLineTo: return {kKnown | kClears, Family::kRlineTo};
    case kHLineTo:
    case kVLineTo: return {kKnown | kClears, Family::kHvlineTo};
    case kRRCurveTo: return {kKnown | kClears, Family::kRrcurveTo};
    case kHHCurveTo:
    case kVVCurveTo:
    case kHVCurveTo:
    case kVHCurveTo: return {kKnown | kClears, Family::kAxisCurveTo};
    case kRCurveLine: return {kKnown | kClears, Family::kRcurveLine};
    case kRLineCurve: return {kKnown | kClears, Family::kRlineCurve};
    case kFlex: return {kKnown | kClears | 13, Family::kFlex};
    case kHFlex: return {kKnown | kClears | 7, Family::kFlex};
    case kHFlex1: return {kKnown | kClears | 9, Family::kFlex};
    case kFlex1: return {kKnown | kClears | 11, Family::kFlex};
    case kHsbw: return {kKnown | kClears | 2, Family::kHsbw};
    case kClosePath: return {kKnown | kClears, Family::kNoEffect};
    case kDotSection:
    case kCallOtherSubr: return {kKnown, Family::kNoEffect};
    case kPop: return {kKnown, Family::kPop};
    case kCallSubr:
    // Not clearing the stack is essential here, because values pushed before a call or a return
    // are often used after it.
    case kCallGSubr: return {kKnown | 1, Family::kCallSubr};
    case kReturn: return {kKnown, Family::kReturnFromSubr};
    case kRandom: return {kKnown, Family::kArithmetic};
    case kAbs:
    case kNeg:
    case kSqrt:
    case kGet: return {kKnown | 1, Family::kArithmetic};
    case kAdd:
    case kSub:
    case kDiv:
    case kMul:
    case kAnd:
    case kOr:
    case kEq: return {kKnown | 2, Family::kArithmetic};
    case kIfElse: return {kKnown | 4, Family::kArithmetic};
    case kDrop:
    case kDup:
    case kIndex: return {kKnown | 1, Family::kStackOp};
    case kExch:
    case kPut:
    case kRoll: return {kKnown | 2, Family::kStackOp};
    // Known to the interpreter but not carried out, so the glyph fails with a different error from
    // the one for an undefined code.
    case kNot:
    case kStore:
    case kLoad:
    case kBlend: return {kKnown | kUnimplemented, Family::kNone};
    default: return {0, Family::kNone};
  }
}

// Built at compile time, one table for single-byte operators and one for those after 12. The
// entries for 12 and 28 in the first are not used: the loop reads 12 as the escape and 28 as a
// number.
constexpr auto kOperators = [] {
  struct Table {
    OpEntry one[32], escaped[256];
  } t{};
  for (uint32_t op = 0; op < 32; ++op) t.one[op] = describe(op);
  for (uint32_t b = 0; b < 256; ++b) t.escaped[b] = describe(0x100 + b);
  return t;
}();

// A direct call per family, so that each handler is compiled into the interpreter's loop.
GY_Error run_handler(Family family, Machine &m, const Operands &o) {
  switch (family) {
    case Family::kStems: return stems(m, o);
    case Family::kMasks: return masks(m, o);
    case Family::kMoveTo: return move_to(m, o);
    case Family::kEndChar: return end_char(m, o);
    case Family::kRlineTo: return rline_to(m, o);
    case Family::kHvlineTo: return hvline_to(m, o);
    case Family::kRrcurveTo: return rrcurve_to(m, o);
    case Family::kAxisCurveTo: return axis_curve_to(m, o);
    case Family::kRcurveLine: return rcurve_line(m, o);
    case Family::kRlineCurve: return rline_curve(m, o);
    case Family::kFlex: return flex(m, o);
    case Family::kHsbw: return hsbw(m, o);
    case Family::kNoEffect: return no_effect(m, o);
    case Family::kPop: return pop(m, o);
    case Family::kCallSubr: return call_subr(m, o);
    case Family::kReturnFromSubr: return return_from_subr(m, o);
    case Family::kArithmetic: return arithmetic(m, o);
    case Family::kStackOp: return stack_op(m, o);
    case Family::kNone: break;
  }
  // Not reached for Family::kNone from the main loop, which turns away such operators by their
  // flags first.
  return GY_Err_Invalid_File_Format;
}

}  // namespace

extern "C" {

int32_t cff_compute_bias(uint32_t num_subrs) {
  // Each limit belongs to the next range: 1239 subroutines give 107 and 1240 give 1131. call_subr
  // adds the result to the operand.
  if (num_subrs < 1240) return 107;
  if (num_subrs < 33900) return 1131;
  return 32768;
}

// Every successful call is to be paired with cff_free_glyph_charstring once the bytes are no
// longer needed, as seac and cff_slot_load do.
GY_Error cff_get_glyph_charstring(CFF_Font *cff, uint32_t glyph_index, const uint8_t **pbytes, unsigned long *plength) {
  return cff_index_access_element(&cff->charstrings_index, glyph_index, pbytes, plength);
}

void cff_free_glyph_charstring(CFF_Font *cff, const uint8_t **pbytes) {
  cff_index_forget_element(&cff->charstrings_index, pbytes);
}

// Runs one charstring to its endchar or its end. Numbers go on the stack; each operator is looked
// up in kOperators, which tells how to check its arguments, whether a width may come first and
// whether the stack is cleared. cff_decoder_init and cff_decoder_prepare must have run first, and
// seac calls this again for each component.
GY_Error cff_decoder_parse_charstrings(CFF_Decoder *decoder, const uint8_t *charstring, unsigned long length) {
  Machine m = start_machine(decoder, charstring, length);
  while (m.ip < m.limit) {
    uint32_t v = *m.ip++;
    // Codes below 32 are operators, except 28, which starts a 16-bit number.
    if (v >= 32 || v == 28) {
      if (GY_Error error = push_number(m, v)) return error;
      continue;
    }
    uint32_t op = v;
    const OpEntry *entry = &kOperators.one[v];
    if (v == 12) {
      if (m.ip >= m.limit) return GY_Err_Invalid_File_Format;
      op = 0x100 + *m.ip;
      entry = &kOperators.escaped[*m.ip++];
    }
    if (!(entry->counts & kKnown)) return GY_Err_Invalid_File_Format;
    if (entry->counts & kUnimplemented) return GY_Err_Unimplemented_Feature;
    // Limits the work for one glyph. Call depth alone would not, because subroutines that each
    // call others several times multiply the total at every level.
    if (++decoder->operators_run > CFF_MAX_GLYPH_OPERATORS) return GY_Err_Invalid_File_Format;

    long num_args = m.top - m.stack;
    if (entry->counts & kWidth) {
      // A width can come only before the first operator marked kWidth; after that an odd count is
      // just a surplus value. Operators without the mark, such as a subroutine call, leave the
      // question open.
      if (num_args > 0 && decoder->read_width && has_width(op, num_args)) {
        // The charstring stores the difference from the nominal width: 20 with a nominal width of
        // 500 gives 520. Without a width, the default set by cff_decoder_prepare stays.
        decoder->glyph_width = wrap_add(decoder->nominal_width, m.stack[0] >> 16);
        // A load for the advance alone can stop here, before anything is drawn. A glyph that
        // relies on the default width runs on as usual.
        if (decoder->width_only) return GY_Err_Ok;
        // The width stays in the lowest slot and only the count leaves it out. This is why
        // handlers must find their arguments from the top and never from the bottom of the stack.
        --num_args;
      }
      decoder->read_width = false;
    }
    long required = entry->counts & 0x0F;
    if (num_args < required) return GY_Err_Too_Few_Arguments;
    GY_Error error = run_handler(entry->family, m, Operands{op, num_args, m.top - required});
    if (error || m.done) return error;
    if (entry->counts & kClears) m.top = m.stack;
  }
  return GY_Err_Ok;
}

// Ties a fresh decoder to the slot's glyph loader and to the data shared by the whole font. What
// depends on the glyph, such as local subroutines and widths, is left to cff_decoder_prepare.
void cff_decoder_init(CFF_Decoder *decoder, TT_Face *face, CFF_Size *size, CFF_Slot *slot, bool hinting,
                      int32_t hint_mode) {
  CFF_Font *cff = static_cast<CFF_Font *>(face->extra.data);
  // Clearing everything first gives the defaults relied on later: no hinter, no seac in progress
  // and a starting point at the origin. Flags such as no_recurse must therefore be set after this
  // call.
  std::memset(decoder, 0, sizeof *decoder);
  decoder->cff = cff;
  CFF_Builder *builder = &decoder->builder;
  builder->memory = face->root.memory;
  builder->face = face;
  builder->glyph = slot;
  builder->loader = slot->root.internal->loader;
  builder->base = &builder->loader->base.outline;
  builder->current = &builder->loader->current.outline;
  GY_GlyphLoader_Rewind(builder->loader);
  builder->load_points = true;
  if (hinting && size) {
    builder->hinter = slot->hints;
    auto *internal = static_cast<CFF_Internal *>(size->root.internal);
    builder->hints_globals = internal ? internal->topfont : nullptr;
  }
  decoder->num_globals = cff->num_global_subrs;
  decoder->globals = cff->global_subrs;
  decoder->globals_bias = cff_compute_bias(cff->num_global_subrs);
  decoder->hint_mode = hint_mode;
}

// Chooses the dictionary that governs one glyph and takes from it the local subroutines, their
// bias and the widths. In a font with subfonts the glyph's entry in fd_select decides; otherwise
// the top font serves all glyphs.
GY_Error cff_decoder_prepare(CFF_Decoder *decoder, CFF_Size *size, uint32_t glyph_index) {
  CFF_Font *cff = decoder->cff;
  CFF_SubFont *sub = &cff->top_font;
  if (cff->num_subfonts) {
    uint32_t fd = cff_fd_select_get(&cff->fd_select, glyph_index);
    if (fd >= cff->num_subfonts) return GY_Err_Invalid_File_Format;
    sub = cff->subfonts[fd];
    if (decoder->builder.hinter && size) {
      auto *internal = static_cast<CFF_Internal *>(size->root.internal);
      // Replaces the top font's hinting globals from cff_decoder_init with those of the subfont
      // that draws this glyph.
      decoder->builder.hints_globals = internal ? internal->subfonts[fd] : nullptr;
    }
  }
  decoder->num_locals = sub->num_local_subrs;
  decoder->locals = sub->local_subrs;
  decoder->locals_bias = cff_compute_bias(sub->num_local_subrs);
  decoder->glyph_width = sub->private_dict.default_width;
  decoder->nominal_width = sub->private_dict.nominal_width;
  return GY_Err_Ok;
}

// Loads one glyph into the slot: an embedded bitmap if one fits, otherwise the outline. The
// outline is drawn in font units, then passes through the font matrix and offset, then the scale,
// and only then is its box measured for the metrics.
GY_Error cff_slot_load(CFF_Slot *glyph, CFF_Size *size, uint32_t glyph_index, int32_t load_flags) {
  GY_GlyphSlot *slot = &glyph->root;
  auto *face = reinterpret_cast<TT_Face *>(slot->face);
  CFF_Font *cff = static_cast<CFF_Font *>(face->extra.data);
  GY_Error error;

  if (cff->top_font.font_dict.cid_registry != CFF_NO_STRING && cff->charset.cids) {
    // In a CID font the caller's index is a CID and is mapped to a glyph here. A mapped value of 0
    // means the CID is absent, so CID 0, which is glyph 0 itself, skips the lookup.
    if (glyph_index != 0) {
      if (glyph_index >= cff->charset.max_cid || cff->charset.cids[glyph_index] == 0) return GY_Err_Invalid_Argument;
      glyph_index = cff->charset.cids[glyph_index];
    }
  } else if (glyph_index >= cff->num_glyphs) {
    return GY_Err_Invalid_Argument;
  }
  // The parts of a composite are handed over as raw font units, so scaling and hinting are
  // switched off with recursion.
  if (load_flags & GY_LOAD_NO_RECURSE) load_flags |= GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING;
  glyph->x_scale = glyph->y_scale = kOne;
  if (size) {
    glyph->x_scale = size->root.metrics.x_scale;
    glyph->y_scale = size->root.metrics.y_scale;
  }

  // Embedded bitmaps of an OpenType font.
  if (size && size->strike_index != CFF_NO_STRIKE && face->sfnt && face->sfnt->load_eblc &&
      !(load_flags & GY_LOAD_NO_BITMAP)) {
    TT_SBit_Metrics m;
    error = face->sfnt->load_sbit_image(face, size->strike_index, glyph_index, load_flags, face->root.stream, slot, &m);
    if (!error) {
      slot->outline.n_points = slot->outline.n_contours = 0;
      tt_sbit_glyph_metrics(&m, &slot->metrics);
      slot->format = GY_GLYPH_FORMAT_BITMAP;
      bool vertical = load_flags & GY_LOAD_VERTICAL_LAYOUT;
      slot->bitmap_left = vertical ? m.vert_bearing_x : m.hori_bearing_x;
      slot->bitmap_top = vertical ? m.vert_bearing_y : m.hori_bearing_y;
      return GY_Err_Ok;
    }
    // Any other failure only means that there is no usable bitmap, and loading goes on to the
    // outline.
    if (error == GY_Err_Out_Of_Memory) return error;
  }
  if (load_flags & GY_LOAD_SBITS_ONLY) return GY_Err_Invalid_Argument;

  // The dictionary that draws the glyph gives its matrix and, for a CID font, its own units.
  CFF_Top_Dict *dict = &cff->top_font.font_dict;
  // Set when a subfont has other units than the top dictionary. With 1000 units at the top and
  // 2000 below, the scale is halved. This must be applied even to an unscaled load, so that its
  // coordinates come out in the top font's units.
  bool force_scaling = false;
  if (cff->num_subfonts) {
    uint32_t fd = cff_fd_select_get(&cff->fd_select, glyph_index);
    if (fd >= cff->num_subfonts) return GY_Err_Invalid_File_Format;
    CFF_Top_Dict *sub = &cff->subfonts[fd]->font_dict;
    if (sub->units_per_em != dict->units_per_em && sub->units_per_em) {
      glyph->x_scale = static_cast<GY_Fixed>(GY_MulDiv(glyph->x_scale, dict->units_per_em, sub->units_per_em));
      glyph->y_scale = static_cast<GY_Fixed>(GY_MulDiv(glyph->y_scale, dict->units_per_em, sub->units_per_em));
      force_scaling = true;
    }
    dict = sub;
  }
  GY_Matrix font_matrix = dict->font_matrix;
  GY_Vector font_offset = dict->font_offset;

  slot->outline.flags = 0;
  bool hinting = !(load_flags & (GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING));
  slot->format = GY_GLYPH_FORMAT_OUTLINE;

  CFF_Decoder decoder;
  cff_decoder_init(&decoder, face, size, glyph, hinting, GY_LOAD_TARGET_MODE(load_flags));
  decoder.builder.no_recurse = (load_flags & GY_LOAD_NO_RECURSE) != 0;
  decoder.width_only = (load_flags & GY_LOAD_ADVANCE_ONLY) != 0;
  const uint8_t *charstring;
  unsigned long length;
  if ((error = cff_get_glyph_charstring(cff, glyph_index, &charstring, &length))) return error;
  error = cff_decoder_prepare(&decoder, size, glyph_index);
  if (!error) error = cff_decoder_parse_charstrings(&decoder, charstring, length);
  // Released before the error is looked at, so the bytes are given back on both paths.
  cff_free_glyph_charstring(cff, &charstring);
  // Copies the structure but not the points, which still belong to the slot's glyph loader.
  slot->outline = *decoder.builder.base;
  if (error) return error;

  GY_Glyph_Metrics &metrics = slot->metrics;
  if (load_flags & GY_LOAD_NO_RECURSE) {
    metrics.horiBearingX = decoder.builder.left_bearing_x;
    metrics.horiAdvance = decoder.glyph_width;
    slot->linearHoriAdvance = decoder.glyph_width;
    // Nothing is transformed on this path; the matrix and offset are passed on with the
    // untransformed widths for the caller to apply.
    slot->internal->glyph_matrix = font_matrix;
    slot->internal->glyph_delta = font_offset;
    slot->internal->glyph_transformed = 1;
    return GY_Err_Ok;
  }

  metrics.horiAdvance = decoder.glyph_width;
  slot->linearHoriAdvance = decoder.glyph_width;
  // Vertical metrics come from the font's own table if it has one, else from the typographic
  // ascender and descender of OS/2, else from the horizontal header. A version of 0xFFFF marks a
  // missing OS/2 table.
  bool vertical_metrics = face->vertical_info && face->vertical.number_of_long_metrics > 0;
  if (vertical_metrics) {
    int16_t bearing;
    uint16_t advance;
    face->sfnt->get_metrics(face, true, glyph_index, &bearing, &advance);
    metrics.vertBearingY = bearing;
    metrics.vertAdvance = advance;
  } else if (face->os2.version != 0xFFFF) {
    metrics.vertAdvance = face->os2.typo_ascender - face->os2.typo_descender;
  } else {
    metrics.vertAdvance = face->horizontal.ascender - face->horizontal.descender;
  }
  // Taken before the matrix and scale are applied, so the linear advances stay in font units
  // whatever the size.
  slot->linearVertAdvance = metrics.vertAdvance;

  GY_Outline *outline = &slot->outline;
  outline->flags = GY_OUTLINE_REVERSE_FILL;
  if (size && size->root.metrics.y_ppem < 24) outline->flags |= GY_OUTLINE_HIGH_PRECISION;
  bool identity = font_matrix.xx == kOne && font_matrix.yy == kOne && font_matrix.xy == 0 && font_matrix.yx == 0;
  if (!identity) GY_Outline_Transform(outline, &font_matrix);
  if (font_offset.x || font_offset.y) GY_Outline_Translate(outline, font_offset.x, font_offset.y);
  // The advances go through the same matrix and offset as the points, so spacing stays in
  // proportion to the shape. Only the component along each advance's own direction is kept.
  if (!identity || font_offset.x || font_offset.y) {
    GY_Vector advance{metrics.horiAdvance, 0};
    GY_Vector_Transform(&advance, &font_matrix);
    metrics.horiAdvance = wrap_add(advance.x, font_offset.x);
    advance = GY_Vector{0, metrics.vertAdvance};
    GY_Vector_Transform(&advance, &font_matrix);
    metrics.vertAdvance = wrap_add(advance.y, font_offset.y);
  }

  if (!(load_flags & GY_LOAD_NO_SCALE) || force_scaling) {
    // Points that went through the hinter's apply are left as it set them; the metrics below are
    // scaled in either case.
    if (!(hinting && decoder.builder.hinter)) {
      for (int16_t i = 0; i < outline->n_points; ++i) {
        GY_Vector &p = outline->points[i];
        p.x = scale_coordinate(p.x, glyph->x_scale);
        p.y = scale_coordinate(p.y, glyph->y_scale);
      }
    }
    metrics.horiAdvance = static_cast<GY_Pos>(GY_MulFix(metrics.horiAdvance, glyph->x_scale));
    metrics.vertAdvance = static_cast<GY_Pos>(GY_MulFix(metrics.vertAdvance, glyph->y_scale));
    metrics.vertBearingY = static_cast<GY_Pos>(GY_MulFix(metrics.vertBearingY, glyph->y_scale));
  }

  GY_BBox box;
  // The control box covers the control points as well as the curves, so it may be larger than the
  // drawn shape. It is measured after scaling, which puts width, height and bearings in the same
  // units as the points.
  GY_Outline_Get_CBox(outline, &box);
  // A font's matrix and widths can put coordinates anywhere in 32 bits: the metrics wrap as the points do.
  metrics.width = wrap_add(box.xMax, -int64_t(box.xMin));
  metrics.height = wrap_add(box.yMax, -int64_t(box.yMin));
  metrics.horiBearingX = box.xMin;
  metrics.horiBearingY = box.yMax;
  // The vertical origin lies above the middle of the horizontal advance: a bearing of 50 and an
  // advance of 600 give 50 - 300 = -250.
  if (vertical_metrics) metrics.vertBearingX = wrap_add(metrics.horiBearingX, -int64_t(metrics.horiAdvance / 2));
  else gy_synthesize_vertical_metrics(&metrics, metrics.vertAdvance);
  return GY_Err_Ok;
}

GY_Error cff_load_glyph(GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index, int32_t load_flags) {
  if (!slot) return GY_Err_Invalid_Slot_Handle;
  // The two tests work together: no size forces an unscaled load, and an unscaled load drops the
  // size. cff_slot_load then uses a scale of 1.0 and looks for no bitmap.
  if (!size) load_flags |= GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING;
  if (load_flags & GY_LOAD_NO_SCALE) size = nullptr;
  if (size && size->face != slot->face) return GY_Err_Invalid_Face_Handle;
  return cff_slot_load(reinterpret_cast<CFF_Slot *>(slot), reinterpret_cast<CFF_Size *>(size), glyph_index, load_flags);
}

// Loads each glyph of the range into the face's own slot, so whatever that slot held is replaced.
// It stops at the first failure, leaving the advances found so far in place.
GY_Error cff_get_advances(GY_Face *face, uint32_t first, uint32_t count, int32_t flags, GY_Fixed *advances) {
  GY_GlyphSlot *slot = face->glyph;
  if (!slot) return GY_Err_Invalid_Slot_Handle;
  for (uint32_t i = 0; i < count; ++i) {
    GY_Error error = cff_slot_load(reinterpret_cast<CFF_Slot *>(slot), reinterpret_cast<CFF_Size *>(face->size),
                                   first + i, flags | GY_LOAD_ADVANCE_ONLY);
    if (error) return error;
    // The linear advances are read because they are in font units, while the slot's metrics may
    // already be scaled.
    advances[i] = (flags & GY_LOAD_VERTICAL_LAYOUT) ? slot->linearVertAdvance : slot->linearHoriAdvance;
  }
  return GY_Err_Ok;
}

}  // extern "C"
