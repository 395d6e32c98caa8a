// Fitting one recorded glyph: stems are aligned to blue zones and the pixel grid, then every point follows
// the stem it lies on or is interpolated between the points that do. x first, then y.
#include <algorithm>

#include "pshinter.h"

// These bits are spread over two words of PSH_Point. OFF, SMOOTH and INFLEX go into flags and last
// through both passes; the others go into flags2, which psh_glyph_load_points clears at the start
// of each pass.
constexpr uint32_t PSH_POINT_OFF = 0x1;
constexpr uint32_t PSH_POINT_SMOOTH = 0x2;
constexpr uint32_t PSH_POINT_INFLEX = 0x4;
constexpr uint32_t PSH_POINT_STRONG = 0x10;
constexpr uint32_t PSH_POINT_FITTED = 0x20;
constexpr uint32_t PSH_POINT_EXTREMUM = 0x40;
constexpr uint32_t PSH_POINT_POSITIVE = 0x80;
constexpr uint32_t PSH_POINT_NEGATIVE = 0x100;
constexpr uint32_t PSH_POINT_EDGE_MIN = 0x200;
constexpr uint32_t PSH_POINT_EDGE_MAX = 0x400;

// GHOST and BOTTOM are copied straight from the recorder's flags, so their values have to agree
// with the recorder's. ACTIVE serves twice: as the "already recorded" mark while the table is
// built, then as membership of the mask in force.
constexpr uint32_t PSH_HINT_GHOST = 0x1;
constexpr uint32_t PSH_HINT_BOTTOM = 0x2;
constexpr uint32_t PSH_HINT_ACTIVE = 0x4;
constexpr uint32_t PSH_HINT_FITTED = 0x8;

// Opposite directions are negatives of each other, which lets the stem search test an axis with
// major_dir and -major_dir. PSH_DIR_NONE must stay a value that is neither another direction nor
// the negative of one.
enum PSH_Dir : int8_t { PSH_DIR_NONE = 4, PSH_DIR_UP = -1, PSH_DIR_DOWN = 1, PSH_DIR_LEFT = -2, PSH_DIR_RIGHT = 2 };

// The org values are in font units, the cur values in 1/64 pixel and valid only once
// PSH_HINT_FITTED is set. The parent is a stem recorded earlier that this one touches or overlaps,
// or null.
struct PSH_Hint {
  int32_t org_pos, org_len;
  GY_Pos cur_pos, cur_len;
  uint32_t flags;
  PSH_Hint *parent;
};

struct PSH_Contour {
  uint32_t first, count;
};

// Neighbours along a contour are found from its first and last index, not stored.
struct PSH_Point {
  // flags describes the outline and is kept from the x pass to the y pass; flags2 holds the
  // findings of one pass.
  uint32_t flags, flags2;
  int8_t dir_in, dir_out;
  // u is the coordinate being fitted in the current pass and v the other one.
  int32_t org_u, org_v;
  GY_Pos cur_u;
  PSH_Hint *hint;
};

namespace {

constexpr GY_Pos kPixel = 64;

enum Mode : uint32_t { kHorzSnap = 1, kVertSnap = 2, kStemAdjust = 4 };

// The arrays are borrowed from the recorder's scratch memory. hints keeps the recorded order
// because mask bits index it, while sorted and recorded hold pointers into it; growing hints after
// they are filled would leave them dangling.
struct PSH_Hint_Table {
  uint32_t num_hints, num_active;
  PSH_Hint *hints;
  PSH_Hint **sorted;  // the active hints by original position
  PSH_Hint **recorded;  // in first-use order
  uint32_t num_recorded;
  const PS_Mask_Table *masks;
};

// Working state for one call of ps_hints_apply. It owns nothing: points and contours live in the
// scratch memory, and the outline and globals belong to the caller.
struct PSH_Glyph {
  GY_Outline *outline;
  PSH_Globals globals;
  PSH_Point *points;
  uint32_t num_points;
  PSH_Contour *contours;
  uint32_t num_contours;
  PSH_Hint_Table tables[2];
  const PSH_Dimension *dimension[2];  // the scales and widths of each pass
  uint32_t mode;
};

// Position arithmetic in 64 bits (see psh_wrap); products and quotients come back to 32.
int64_t pix_round(int64_t x) { return (x + 32) & ~int64_t(63); }
// Clearing the low six bits rounds towards minus infinity, for negative positions too: -1 becomes
// -64.
int64_t pix_floor(int64_t x) { return x & ~int64_t(63); }
int64_t abs_of(int64_t x) { return x < 0 ? -x : x; }
GY_Pos mul_fix(long a, GY_Fixed b) { return psh_wrap(gy_mul_fix(a, b)); }

// A segment counts as running along an axis only if one component is more than 12 times the other.
// (130, 10) is RIGHT since 120 < 130, while (120, 10) is NONE. A zero-length segment is NONE as
// well, because both comparisons are strict.
int8_t psh_compute_dir(long dx, long dy) {
  long ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  if (ay * 12 < ax) return dx >= 0 ? PSH_DIR_RIGHT : PSH_DIR_LEFT;
  if (ax * 12 < ay) return dy >= 0 ? PSH_DIR_UP : PSH_DIR_DOWN;
  return PSH_DIR_NONE;
}

bool is_horizontal(int8_t dir) { return dir == PSH_DIR_LEFT || dir == PSH_DIR_RIGHT; }

// Capacities count elements, not bytes. On failure the block pointer and the capacity are left as
// they were, so the caller can return the error and the scratch fields still describe each other.
template <class T> GY_Error grow(GY_Memory *memory, T **block, uint32_t *capacity, uint32_t need) {
  if (need <= *capacity) return GY_Err_Ok;
  GY_Error error;
  auto *grown = static_cast<T *>(gy_mem_realloc(memory, sizeof(T), *capacity, need, *block, &error));
  if (error) return error;
  *block = grown;
  *capacity = need;
  return GY_Err_Ok;
}

// ---- Hint tables ----

bool spans_touch(const PSH_Hint *a, const PSH_Hint *b) {
  // The comparison includes the ends, so stems 0 to 50 and 50 to 80 touch. The sums are taken in
  // 64 bits because a position plus a length can exceed 32.
  return int64_t(a->org_pos) + a->org_len >= b->org_pos && int64_t(b->org_pos) + b->org_len >= a->org_pos;
}

// Appends a hint once, however many masks name it. Its parent is the first recorded hint it
// touches, so a parent stands before its children in recorded, and aligning in that order finds
// the parent already placed.
void psh_hint_table_record(PSH_Hint_Table *table, uint32_t index) {
  if (index >= table->num_hints) return;
  PSH_Hint *hint = table->hints + index;
  if (hint->flags & PSH_HINT_ACTIVE) return;
  hint->flags |= PSH_HINT_ACTIVE;
  hint->parent = nullptr;
  for (uint32_t i = 0; i < table->num_recorded; ++i) {
    if (spans_touch(hint, table->recorded[i])) {
      hint->parent = table->recorded[i];
      break;
    }
  }
  table->recorded[table->num_recorded++] = hint;
}

GY_Error psh_hint_table_init(PSH_Hint_Table *table, PSH_Scratch *scratch, int dim, const PS_Dimension_Rec *source,
                             GY_Memory *memory) {
  uint32_t count = source->hints.num_hints;
  uint32_t capacity = scratch->max_hints[dim];
  GY_Error error = GY_Err_Ok;
  if (count > capacity) {
    // grow updates the capacity it is given, so each of the three arrays starts from a copy of the
    // old one. The shared max_hints is raised only after all three have grown, so it never
    // promises more than the smallest array holds.
    uint32_t c = capacity;
    if ((error = grow(memory, &scratch->hints[dim], &c, count))) return error;
    c = capacity;
    if ((error = grow(memory, &scratch->sorted[dim], &c, count))) return error;
    c = capacity;
    if ((error = grow(memory, &scratch->recorded[dim], &c, count))) return error;
    scratch->max_hints[dim] = count;
  }
  *table = PSH_Hint_Table{};
  table->num_hints = count;
  table->hints = scratch->hints[dim];
  table->sorted = scratch->sorted[dim];
  table->recorded = scratch->recorded[dim];
  table->masks = &source->masks;
  for (uint32_t i = 0; i < count; ++i) {
    const PS_Hint_Rec &r = source->hints.hints[i];
    table->hints[i] = PSH_Hint{r.pos, r.len, 0, 0, r.flags & (PSH_HINT_GHOST | PSH_HINT_BOTTOM), nullptr};
  }
  // Hints are recorded in the order the masks first use them, and the loop after this one adds
  // those that no mask names. Each hint thus enters exactly once and recorded needs room for count
  // pointers.
  for (uint32_t m = 0; m < source->masks.num_masks; ++m) {
    const PS_Mask_Rec &mask = source->masks.masks[m];
    for (uint32_t bit = 0; bit < mask.num_bits && bit < count; ++bit)
      if (mask.bytes[bit >> 3] & (0x80 >> (bit & 7))) psh_hint_table_record(table, bit);
  }
  for (uint32_t i = 0; i < count; ++i) psh_hint_table_record(table, i);
  return GY_Err_Ok;
}

// Makes the mask's hints the active ones and sorts them by insertion; hints at equal positions
// stay in bit order. A null mask activates every hint. Bits beyond the number of hints are
// ignored, so a mask that is too long cannot index outside the table.
void psh_hint_table_activate_mask(PSH_Hint_Table *table, const PS_Mask_Rec *mask) {
  for (uint32_t i = 0; i < table->num_hints; ++i) table->hints[i].flags &= ~PSH_HINT_ACTIVE;
  table->num_active = 0;
  uint32_t limit = mask ? mask->num_bits : table->num_hints;
  for (uint32_t bit = 0; bit < limit && bit < table->num_hints; ++bit) {
    // Bits are numbered from the high end of each byte: hint 10 is bit 0x20 of byte 1.
    if (mask && !(mask->bytes[bit >> 3] & (0x80 >> (bit & 7)))) continue;
    PSH_Hint *hint = table->hints + bit;
    hint->flags |= PSH_HINT_ACTIVE;
    uint32_t at = table->num_active++;
    while (at > 0 && table->sorted[at - 1]->org_pos > hint->org_pos) {
      table->sorted[at] = table->sorted[at - 1];
      --at;
    }
    table->sorted[at] = hint;
  }
}

// ---- Stem alignment ----

enum Align { kAlignNone = 0, kAlignTop = 1, kAlignBottom = 2, kAlignBoth = 3 };

// The smaller of the two moves that put one edge of the stem on the grid, the lower edge winning a
// tie. For position 70 and length 100 the edges would move by -6 (70 to 64) or by 22 (170 to 192),
// so the result is -6.
int64_t edge_shift(int64_t pos, int64_t len) {
  int64_t left = pix_round(pos) - pos, right = pix_round(pos + len) - pos - len;
  return abs_of(left) <= abs_of(right) ? left : right;
}

// Gives a hint its final position and length in pixels. A blue zone has the first say, then the
// parent stem, then the pixel grid. The FITTED flag makes a second call a no-op, and a parent has
// to be aligned before its children.
void psh_hint_align(PSH_Hint *hint, PSH_Globals globals, int dimension, const PSH_Glyph *glyph) {
  if (hint->flags & PSH_HINT_FITTED) return;
  const PSH_Dimension *dim = glyph->dimension[dimension];
  GY_Fixed scale = dim->scale_mult;
  int64_t pos = int64_t(mul_fix(hint->org_pos, scale)) + dim->scale_delta;
  int64_t len = mul_fix(hint->org_len, scale);

  int align = kAlignNone;
  GY_Pos align_top = 0, align_bottom = 0;
  // Blue zones are heights, so only the y pass looks at them.
  if (dimension == 1) {
    const PSH_Blues *blues = &globals->blues;
    int64_t bottom = hint->org_pos, top = int64_t(hint->org_pos) + hint->org_len;
    const PSH_Blue_Table &tops = blues->normal_top;
    // The zones are walked upwards, and the walk stops at the first one that lies above the stem's
    // top by more than the fuzz. This relies on the table being in ascending order.
    for (uint32_t i = 0; i < tops.count; ++i) {
      const PSH_Blue_Zone &z = tops.zones[i];
      int64_t d = top - z.org_bottom;
      if (d < -int64_t(blues->blue_fuzz)) break;
      if (top <= int64_t(z.org_top) + blues->blue_fuzz) {
        // With overshoots suppressed, an edge is aligned only while it is within blue_threshold of
        // the zone's flat edge. The search ends at this zone even if the edge is too far out.
        if (!blues->no_overshoots || d <= blues->blue_threshold) {
          align |= kAlignTop;
          align_top = z.cur_ref;
        }
        break;
      }
    }
    const PSH_Blue_Table &bottoms = blues->normal_bottom;
    // Bottom zones are walked from the highest down, so the early exit mirrors the one for the
    // tops.
    for (uint32_t i = bottoms.count; i-- > 0;) {
      const PSH_Blue_Zone &z = bottoms.zones[i];
      int64_t d = int64_t(z.org_top) - bottom;
      if (d < -int64_t(blues->blue_fuzz)) break;
      if (bottom >= int64_t(z.org_bottom) - blues->blue_fuzz) {
        if (!blues->no_overshoots || d < blues->blue_threshold) {
          align |= kAlignBottom;
          align_bottom = z.cur_ref;
        }
        break;
      }
    }
  }

  switch (align) {
    case kAlignTop:
      // Only the top edge is tied to a zone, so the position follows from it and the scaled length
      // is kept.
      hint->cur_pos = psh_wrap(align_top - len);
      hint->cur_len = psh_wrap(len);
      break;
    case kAlignBottom:
      hint->cur_pos = align_bottom;
      hint->cur_len = psh_wrap(len);
      break;
    case kAlignBoth:
      hint->cur_pos = align_bottom;
      // With both edges in zones the length is whatever lies between the two reference lines, and
      // the scaled length is dropped.
      hint->cur_len = psh_wrap(int64_t(align_top) - align_bottom);
      break;
    default: {
      // The child keeps its scaled centre-to-centre distance from the parent as fitted, so it
      // moves along with it. The parent's position already contains the scale's delta, which is
      // why it is not added again.
      if (const PSH_Hint *parent = hint->parent) {
        int64_t parent_centre = parent->cur_pos + int64_t(parent->cur_len / 2);
        int64_t org_centre = int64_t(hint->org_pos) + hint->org_len / 2;
        int64_t parent_org_centre = int64_t(parent->org_pos) + parent->org_len / 2;
        pos = parent_centre + mul_fix(long(org_centre - parent_org_centre), scale) - len / 2;
      }
      // Without this flag the length stays as scaled, and only the edge shift at the end moves the
      // stem.
      if (glyph->mode & kStemAdjust) {
        if (len <= kPixel) {
          // From half a pixel to one pixel, the stem fills the whole pixel that contains its
          // centre. Position 70 and length 40 have their centre at 90, so the stem becomes 64 to
          // 128.
          if (len >= 32) {
            pos = pix_floor(pos + len / 2);
            len = kPixel;
          } else if (len > 0) {
            // A stem under half a pixel keeps its length and starts on the grid line found from
            // whichever edge is nearer to one. Position 90 and length 30 are 26 from 64 at the low
            // edge and 8 from 128 at the high edge, so the stem starts at 128.
            int64_t low = pix_round(pos), high = pix_round(pos + len);
            pos = abs_of(low - pos) <= abs_of(high - pos - len) ? low : high;
          } else {
            // Zero and negative lengths have no width to adjust, so only the position is rounded.
            pos = pix_round(pos);
          }
        } else {
          int64_t standard = dim->widths[0].cur;
          // A width less than 40/64 pixel from the standard one is replaced by it, with a floor of
          // 48, so that similar stems come out alike.
          if (dim->num_widths && abs_of(len - standard) < 40) len = standard < 48 ? 48 : standard;
          if (len < 3 * kPixel) {
            // Below three pixels the fraction is pulled to 10 or 54, and those under 10 or from 54
            // up are kept. A length of 100 has fraction 36 and becomes 64 + 54 = 118.
            int64_t fraction = len & 63;
            if (fraction >= 10 && fraction < 32) fraction = 10;
            else if (fraction >= 32 && fraction < 54) fraction = 54;
            len = (len & ~63) + fraction;
          } else {
            len = pix_round(len);
          }
        }
      }
      // The length is settled by now, so this shift puts one edge on the grid without changing it.
      hint->cur_pos = psh_wrap(pos + edge_shift(pos, len));
      hint->cur_len = psh_wrap(len);
    }
  }

  // Snapping comes after the ordinary fit and makes the length a whole number of pixels, at least
  // one. A stem held by two zones is left alone, since resizing it would pull an edge off its
  // zone.
  if ((dimension == 0 && (glyph->mode & kHorzSnap)) || (dimension == 1 && (glyph->mode & kVertSnap))) {
    int64_t snapped = hint->cur_len < kPixel ? kPixel : pix_round(hint->cur_len);
    switch (align) {
      case kAlignTop:
        // The position is worked out again from the zone, so that the change of length moves the
        // bottom edge and not the aligned top.
        hint->cur_pos = psh_wrap(align_top - snapped);
        hint->cur_len = psh_wrap(snapped);
        break;
      case kAlignBottom: hint->cur_len = psh_wrap(snapped); break;
      case kAlignBoth: break;
      default: {
        int64_t centre = hint->cur_pos + snapped / 2;
        // An odd number of pixels needs its centre in the middle of a pixel, an even number needs
        // it on a grid line. At position 70, one pixel gives centre 102, moved to 96, and two give
        // 134, moved to 128; both stems then start at 64.
        centre = (snapped & kPixel) ? pix_floor(centre) + 32 : pix_round(centre);
        hint->cur_pos = psh_wrap(centre - snapped / 2);
        hint->cur_len = psh_wrap(snapped);
      }
    }
  }
  hint->flags |= PSH_HINT_FITTED;
}

// ---- Set-up of the glyph ----

GY_Error psh_glyph_init(PSH_Glyph *glyph, PS_Hints hints, GY_Outline *outline, PSH_Globals globals) {
  PSH_Scratch *scratch = &hints->scratch;
  GY_Memory *memory = hints->memory;
  uint32_t n = uint32_t(outline->n_points), nc = uint32_t(outline->n_contours);
  GY_Error error = grow(memory, &scratch->points, &scratch->max_points, n);
  if (error || (error = grow(memory, &scratch->contours, &scratch->max_contours, nc)) ||
      (error = grow(memory, &scratch->strong, &scratch->max_strong, n)))
    return error;
  *glyph = PSH_Glyph{};
  glyph->outline = outline;
  glyph->globals = globals;
  glyph->points = scratch->points;
  glyph->num_points = n;
  glyph->contours = scratch->contours;
  glyph->num_contours = nc;

  const GY_Vector *v = outline->points;
  uint32_t first = 0;
  for (uint32_t c = 0; c < nc; ++c) {
    uint32_t last = uint32_t(outline->contours[c]);
    // Contour ends are inclusive: a contour from point 4 to point 7 has 4 points. outline_is_sound
    // has made sure that the ends rise, so the count is at least 1.
    glyph->contours[c] = PSH_Contour{first, last + 1 - first};
    // Each segment's direction is the out-direction of its start and the in-direction of its end.
    long in_x = long(v[first].x) - v[last].x, in_y = long(v[first].y) - v[last].y;
    int8_t dir_in = psh_compute_dir(in_x, in_y);
    for (uint32_t i = first; i <= last; ++i) {
      uint32_t next = i == last ? first : i + 1;
      long out_x = long(v[next].x) - v[i].x, out_y = long(v[next].y) - v[i].y;
      int8_t dir_out = psh_compute_dir(out_x, out_y);
      PSH_Point *p = glyph->points + i;
      *p = PSH_Point{};
      p->dir_in = dir_in;
      p->dir_out = dir_out;
      if (!(outline->tags[i] & GY_CURVE_TAG_ON)) {
        p->flags = PSH_POINT_OFF | PSH_POINT_SMOOTH;
      } else if (dir_in == dir_out) {
        // An on-curve point is smooth if both segments run the same way along an axis, or if
        // neither follows an axis but the corner is flat. Any other on-curve point keeps zero
        // flags and is treated as a corner.
        if (dir_in != PSH_DIR_NONE || gy_corner_is_flat(GY_Pos(in_x), GY_Pos(in_y), GY_Pos(out_x), GY_Pos(out_y)))
          p->flags = PSH_POINT_SMOOTH;
      }
      in_x = out_x;
      in_y = out_y;
      dir_in = dir_out;
    }
    first = last + 1;
  }
  return GY_Err_Ok;
}

// A contour's points as a ring of indices.
struct Ring {
  uint32_t first, last;
  // The contour must not be empty, or last would wrap around.
  explicit Ring(const PSH_Contour &c) : first(c.first), last(c.first + c.count - 1) {}
  uint32_t next(uint32_t i) const { return i == last ? first : i + 1; }
  uint32_t prev(uint32_t i) const { return i == first ? last : i - 1; }
};

bool same_position(const GY_Vector &a, const GY_Vector &b) { return a.x == b.x && a.y == b.y; }

// Between two turns of opposite sense, the points of the segment joining them are inflection points.
void psh_glyph_find_inflections(PSH_Glyph *glyph) {
  const GY_Vector *v = glyph->outline->points;
  for (uint32_t c = 0; c < glyph->num_contours; ++c) {
    const PSH_Contour &contour = glyph->contours[c];
    // Three points or fewer cannot turn both ways.
    if (contour.count < 4) continue;
    Ring ring(contour);
    uint32_t steps = 0;
    // Steps to the next point in a different place, so that coincident points do not yield zero
    // vectors. steps is shared by all calls for this contour and is what brings the outer loop to
    // an end.
    auto next_distinct = [&](uint32_t p) {
      uint32_t q = ring.next(p);
      while (same_position(v[q], v[p]) && steps < contour.count) {
        q = ring.next(q);
        ++steps;
      }
      ++steps;
      return q;
    };
    uint32_t p0 = contour.first, p1 = next_distinct(p0), p2;
    int previous = 0;
    // One round and a little more, so that the closing turn is compared with the first.
    while (steps <= contour.count + 2) {
      p2 = next_distinct(p1);
      if (same_position(v[p1], v[p2])) break;  // every point in one place
      int turn = gy_corner_orientation(v[p1].x - v[p0].x, v[p1].y - v[p0].y, v[p2].x - v[p1].x, v[p2].y - v[p1].y);
      // On a straight continuation only p1 advances. p0 stays, so the incoming vector comes to
      // span the whole straight run, and the sense of the last real turn is kept.
      if (turn == 0) {
        p1 = p2;
        continue;
      }
      if (previous != 0 && (turn > 0) != (previous > 0)) {
        for (uint32_t p = p0;; p = ring.next(p)) {
          glyph->points[p].flags |= PSH_POINT_INFLEX;
          if (p == p1) break;
        }
      }
      previous = turn;
      p0 = p1;
      p1 = p2;
    }
  }
}

// ---- One pass ----

void psh_glyph_load_points(PSH_Glyph *glyph, int dimension) {
  const GY_Vector *v = glyph->outline->points;
  for (uint32_t i = 0; i < glyph->num_points; ++i) {
    PSH_Point *p = glyph->points + i;
    p->flags2 = 0;
    p->hint = nullptr;
    p->org_u = dimension == 0 ? v[i].x : v[i].y;
    // In the y pass this is the x already fitted, since the x pass has written it to the outline.
    // It serves only to tell which way the contour flows at an extremum.
    p->org_v = dimension == 0 ? v[i].y : v[i].x;
    p->cur_u = p->org_u;
  }
}

// Runs of equal u that are a local maximum or minimum along the contour, each point of one marked with the
// way v flows through it (from the nearest points before and after it with another v).
void psh_glyph_compute_extrema(PSH_Glyph *glyph) {
  PSH_Point *points = glyph->points;
  for (uint32_t c = 0; c < glyph->num_contours; ++c) {
    const PSH_Contour &contour = glyph->contours[c];
    Ring ring(contour);
    uint32_t start = contour.first, k = 0;
    // Moves start forward to the first point of a run. Starting in the middle of one would split
    // it in two and give each half a wrong neighbour.
    while (k < contour.count && points[ring.prev(start)].org_u == points[start].org_u) {
      start = ring.next(start);
      ++k;
    }
    if (k == contour.count) continue;  // a flat contour
    // start begins a run: its predecessor differs, so the runs from it cover the contour once.
    int32_t before = points[ring.prev(start)].org_u;
    uint32_t run = start;
    do {
      int32_t u = points[run].org_u;
      uint32_t end = run, length = 1;
      while (points[ring.next(end)].org_u == u) {
        end = ring.next(end);
        ++length;
      }
      uint32_t after_run = ring.next(end);
      int32_t after = points[after_run].org_u;
      // Both neighbours have to lie on the same side; a step from one level to another is not an
      // extremum.
      if ((before < u && after < u) || (before > u && after > u)) {
        for (uint32_t i = run, n = 0; n < length; ++n, i = ring.next(i)) {
          int32_t v = points[i].org_v;
          uint32_t b = ring.prev(i), a = ring.next(i), steps = 0;
          while (b != i && points[b].org_v == v && steps++ < contour.count) b = ring.prev(b);
          steps = 0;
          while (a != i && points[a].org_v == v && steps++ < contour.count) a = ring.next(a);
          // If v is equal on both sides the point is an extremum without a flow, and
          // psh_point_find_stem then tries only the stems that contain it.
          uint32_t flags = PSH_POINT_EXTREMUM;
          if (points[b].org_v < points[a].org_v) flags |= PSH_POINT_POSITIVE;
          else if (points[b].org_v > points[a].org_v) flags |= PSH_POINT_NEGATIVE;
          points[i].flags2 |= flags;
        }
      }
      before = u;
      run = after_run;
    } while (run != start);
  }
}

// Sets only the stem and the edge. PSH_POINT_STRONG itself is added by psh_point_fit_to_stem.
void mark_strong(PSH_Point *p, PSH_Hint *hint, uint32_t edge) {
  p->hint = hint;
  p->flags2 |= edge;
}

// What decides which stem a point lies on in one pass.
struct PSH_Stem_Search {
  int32_t threshold;  // font units within which a point is on a stem's edge
  int8_t major_dir;  // the direction along the stems' edges, towards their low side
  uint32_t low_flow, high_flow;  // the flow of an extremum on a stem's low or high edge
};

PSH_Stem_Search stem_search(const PSH_Dimension *dim, int dimension) {
  GY_Fixed scale = dim->scale_mult;
  // Half a pixel expressed in font units, capped at 30. A scale of 2.0 (0x20000) gives 32 / 2 = 16
  // units, and a scale of 1.0 would give 32 and is cut to 30. A zero scale cannot be divided by
  // and takes the cap directly.
  int32_t threshold = scale ? int32_t(gy_div_fix(32, scale)) : 30;
  if (threshold > 30 || threshold < 0) threshold = 30;
  if (dimension == 0) return PSH_Stem_Search{threshold, PSH_DIR_DOWN, PSH_POINT_NEGATIVE, PSH_POINT_POSITIVE};
  return PSH_Stem_Search{threshold, PSH_DIR_RIGHT, PSH_POINT_POSITIVE, PSH_POINT_NEGATIVE};
}

// The first active stem (by position) with an edge that the point runs along or turns on, or that holds
// an extremum.
void psh_point_find_stem(const PSH_Hint_Table *table, PSH_Point *p, const PSH_Stem_Search &search) {
  int8_t major_dir = search.major_dir;
  int32_t threshold = search.threshold;
  // The incoming segment decides if it follows the stems' axis; the outgoing one is asked only if
  // it does not.
  int8_t dir = p->dir_in;
  bool on_axis = dir == major_dir || dir == -major_dir;
  if (!on_axis) {
    dir = p->dir_out;
    on_axis = dir == major_dir || dir == -major_dir;
  }
  if (on_axis) {
    for (uint32_t h = 0; h < table->num_active; ++h) {
      PSH_Hint *hint = table->sorted[h];
      // The sense of travel tells the two edges apart: along major_dir the point can lie only on a
      // low edge, against it only on a high edge.
      if (dir == major_dir) {
        if (abs_of(int64_t(p->org_u) - hint->org_pos) < threshold) {
          mark_strong(p, hint, PSH_POINT_EDGE_MIN);
          return;
        }
      } else if (abs_of(int64_t(p->org_u) - hint->org_pos - hint->org_len) < threshold) {
        mark_strong(p, hint, PSH_POINT_EDGE_MAX);
        return;
      }
    }
    // A point that runs along the axis but is near no matching edge gets no stem, even if it lies
    // inside one.
    return;
  }
  if (!(p->flags2 & PSH_POINT_EXTREMUM)) return;
  if (p->flags2 & search.low_flow) {
    for (uint32_t h = 0; h < table->num_active; ++h) {
      PSH_Hint *hint = table->sorted[h];
      if (abs_of(int64_t(p->org_u) - hint->org_pos) < threshold) {
        mark_strong(p, hint, PSH_POINT_EDGE_MIN);
        return;
      }
    }
  } else if (p->flags2 & search.high_flow) {
    for (uint32_t h = 0; h < table->num_active; ++h) {
      PSH_Hint *hint = table->sorted[h];
      if (abs_of(int64_t(p->org_u) - hint->org_pos - hint->org_len) < threshold) {
        mark_strong(p, hint, PSH_POINT_EDGE_MAX);
        return;
      }
    }
  }
  // Extrema near no edge of their flow come here as well. They get the stem without an edge flag,
  // so psh_point_fit_to_stem places them in proportion inside it.
  for (uint32_t h = 0; h < table->num_active; ++h) {
    PSH_Hint *hint = table->sorted[h];
    if (p->org_u >= hint->org_pos && int64_t(p->org_u) <= int64_t(hint->org_pos) + hint->org_len) {
      p->hint = hint;
      return;
    }
  }
}

// A point on a flat edge in a blue zone takes the zone's fitted edge.
void psh_point_find_blue(const PSH_Blues *blues, PSH_Point *p) {
  // Only a point with a horizontal segment on at least one side counts as lying on a flat edge.
  if (!(is_horizontal(p->dir_in) || is_horizontal(p->dir_out))) return;
  int64_t fuzz = blues->blue_fuzz, threshold = blues->blue_threshold;
  int64_t u = p->org_u;
  // A match does not end the loop, so of several matching zones the last one wins. The bottom
  // zones come afterwards and can replace a match among the tops.
  for (uint32_t z = 0; z < blues->normal_top.count; ++z) {
    const PSH_Blue_Zone &zone = blues->normal_top.zones[z];
    int64_t d = u - zone.org_bottom;
    if (d < -fuzz) break;
    if (u <= int64_t(zone.org_top) + fuzz && (!blues->no_overshoots || d <= threshold)) {
      p->cur_u = zone.cur_bottom;
      p->flags2 |= PSH_POINT_STRONG | PSH_POINT_FITTED;
    }
  }
  for (uint32_t z = blues->normal_bottom.count; z-- > 0;) {
    const PSH_Blue_Zone &zone = blues->normal_bottom.zones[z];
    int64_t d = int64_t(zone.org_top) - u;
    if (d < -fuzz) break;
    if (u >= int64_t(zone.org_bottom) - fuzz && (!blues->no_overshoots || d < threshold)) {
      p->cur_u = zone.cur_top;
      p->flags2 |= PSH_POINT_STRONG | PSH_POINT_FITTED;
    }
  }
}

// A point on a stem follows its fitted edges, or scales from its nearer edge.
void psh_point_fit_to_stem(PSH_Point *p, GY_Fixed scale) {
  // The hint must have been aligned already, as its cur values are read here.
  const PSH_Hint *hint = p->hint;
  const int64_t pos = hint->cur_pos, len = hint->cur_len;
  if (p->flags2 & PSH_POINT_EDGE_MIN) {
    p->cur_u = hint->cur_pos;
  } else if (p->flags2 & PSH_POINT_EDGE_MAX) {
    p->cur_u = psh_wrap(pos + len);
  } else {
    int64_t delta = int64_t(p->org_u) - hint->org_pos;
    // Outside the stem a point keeps its scaled distance from the nearer edge.
    if (delta <= 0) {
      p->cur_u = psh_wrap(pos + mul_fix(long(delta), scale));
    } else if (delta >= hint->org_len) {
      p->cur_u = psh_wrap(pos + len + mul_fix(long(delta - hint->org_len), scale));
    } else {
      // Inside the stem the point divides the fitted length as it divided the original one. 10
      // units into a stem of 40 that is now 64 long puts it 16 above the fitted position.
      p->cur_u = psh_wrap(pos + (hint->org_len ? psh_wrap(gy_mul_div(long(delta), len, hint->org_len)) : 0));
    }
  }
  p->flags2 |= PSH_POINT_STRONG | PSH_POINT_FITTED;
}

// The strong points in order of u, as keys that sort as (u, index): equal u keep the order of the outline.
uint64_t strong_key(int32_t u, uint32_t index) { return uint64_t(uint32_t(u) ^ 0x80000000u) << 32 | index; }
// The low half of a key is the point's index; the high half, u with its sign bit flipped so that
// negative values sort first, falls away.
uint32_t key_index(uint64_t key) { return uint32_t(key); }

// Each hint mask's points look for their stem among the mask's stems, then the points still without one
// among the first mask's. The strong points (on a stem or, vertically, in a blue zone) are fitted as they
// are found, and their keys are returned sorted in strong.
uint32_t psh_glyph_fit_strong_points(PSH_Glyph *glyph, int dimension, uint64_t *strong) {
  PSH_Hint_Table *table = &glyph->tables[dimension];
  const PSH_Dimension *dim = glyph->dimension[dimension];
  PSH_Stem_Search search = stem_search(dim, dimension);
  PSH_Point *points = glyph->points;
  const PS_Mask_Table *masks = table->masks;
  // Mask m governs the points from the previous mask's end point up to its own. Mask 0 is left out
  // because the loop over all points below uses it.
  for (uint32_t m = 1; m < masks->num_masks; ++m) {
    uint32_t from = masks->masks[m - 1].end_point, to = masks->masks[m].end_point;
    // Recorded end points may exceed the outline's size, so both limits are clamped before they
    // index points. A range that is empty or runs backwards is then skipped.
    if (from > glyph->num_points) from = glyph->num_points;
    if (to > glyph->num_points) to = glyph->num_points;
    if (to <= from) continue;
    psh_hint_table_activate_mask(table, masks->masks + m);
    if (!table->num_active) continue;
    for (uint32_t i = from; i < to; ++i)
      if (!points[i].hint) psh_point_find_stem(table, points + i, search);
  }
  // If no masks were recorded, the null mask activates every stem.
  psh_hint_table_activate_mask(table, masks->num_masks ? masks->masks : nullptr);
  const PSH_Blues *blues = dimension == 1 ? &glyph->globals->blues : nullptr;
  uint32_t count = 0;
  for (uint32_t i = 0; i < glyph->num_points; ++i) {
    PSH_Point *p = points + i;
    // A point that found its stem under its own mask keeps it. Blue zones are tried only for
    // points without any stem, and only in the y pass.
    if (!p->hint && table->num_active) psh_point_find_stem(table, p, search);
    if (p->hint) psh_point_fit_to_stem(p, dim->scale_mult);
    else if (blues) psh_point_find_blue(blues, p);
    if (p->flags2 & PSH_POINT_STRONG) strong[count++] = strong_key(p->org_u, i);
  }
  std::sort(strong, strong + count);  // the keys are distinct: any sort gives the one order
  return count;
}

// Corners and straight extrema or inflections that are not strong: between the strong points nearest in u.
void psh_glyph_interpolate_normal_points(PSH_Glyph *glyph, int dimension, const uint64_t *strong, uint32_t count) {
  // Without a strong point there is nothing to measure from, and
  // psh_glyph_interpolate_other_points takes care of everything.
  if (!count) return;
  GY_Fixed scale = glyph->dimension[dimension]->scale_mult;
  PSH_Point *points = glyph->points;
  const PSH_Point *first = points + key_index(strong[0]), *last = points + key_index(strong[count - 1]);
  for (uint32_t i = 0; i < glyph->num_points; ++i) {
    PSH_Point *p = points + i;
    if (p->flags2 & PSH_POINT_STRONG) continue;
    // Smooth points are left to the contour interpolation, except straight ones at an extremum or
    // inflection. Clearing the bit outlives this pass, because psh_glyph_load_points resets only
    // flags2, so a point promoted in x counts as a corner in y too.
    if (p->flags & PSH_POINT_SMOOTH) {
      bool straight = p->dir_in == p->dir_out && p->dir_in != PSH_DIR_NONE;
      if (!(straight && ((p->flags2 & PSH_POINT_EXTREMUM) || (p->flags & PSH_POINT_INFLEX)))) continue;
      p->flags &= ~PSH_POINT_SMOOTH;
    }
    int32_t u = p->org_u;
    // Beyond the outermost strong points there is only one neighbour, so the point keeps its
    // scaled distance from that one.
    if (u <= first->org_u) {
      p->cur_u = psh_wrap(int64_t(first->cur_u) + mul_fix(long(u) - first->org_u, scale));
    } else if (u >= last->org_u) {
      p->cur_u = psh_wrap(int64_t(last->cur_u) + mul_fix(long(u) - last->org_u, scale));
    } else {
      // The last strong point at or below u and the one after it.
      uint64_t at_or_below = strong_key(u, UINT32_MAX);
      uint32_t lo = 0, hi = count - 1;
      // strong[lo] stays at or below the key and strong[hi] above it. That holds from the start,
      // since u lies strictly between the first and the last strong point.
      while (hi - lo > 1) {
        uint32_t mid = (lo + hi) / 2;
        if (strong[mid] <= at_or_below) lo = mid;
        else hi = mid;
      }
      const PSH_Point *a = points + key_index(strong[lo]), *b = points + key_index(strong[hi]);
      if (u == a->org_u) p->cur_u = a->cur_u;
      else if (u == b->org_u) p->cur_u = b->cur_u;
      else
        p->cur_u = psh_wrap(int64_t(a->cur_u) + psh_wrap(gy_mul_div(long(u) - a->org_u, long(b->cur_u) - a->cur_u,
                                                                    long(b->org_u) - a->org_u)));
    }
    // Fitted but not strong: the point anchors the contour interpolation that follows, yet is not
    // tagged in the outline as strong.
    p->flags2 |= PSH_POINT_FITTED;
  }
}

// The points strictly between fitted points a and b of a contour.
void interpolate_run(PSH_Point *points, const Ring &ring, uint32_t a, uint32_t b, GY_Fixed scale) {
  const PSH_Point *lo = points[a].org_u <= points[b].org_u ? points + a : points + b;
  const PSH_Point *hi = lo == points + a ? points + b : points + a;
  long span = long(hi->org_u) - lo->org_u;
  // The slope in pixels per font unit, 16.16. From 100 at 128 to 200 at 328 it is 2.0, so u = 150
  // lands at 228. With no span the fallback is never applied, since every u is then at or beyond
  // one of the ends.
  GY_Fixed k = span > 0 ? GY_Fixed(gy_div_fix(long(hi->cur_u) - lo->cur_u, span)) : 0x10000;
  for (uint32_t i = ring.next(a); i != b; i = ring.next(i)) {
    PSH_Point *p = points + i;
    long u = p->org_u;
    if (u <= lo->org_u) p->cur_u = psh_wrap(int64_t(lo->cur_u) + mul_fix(u - lo->org_u, scale));
    else if (u >= hi->org_u) p->cur_u = psh_wrap(int64_t(hi->cur_u) + mul_fix(u - hi->org_u, scale));
    else p->cur_u = psh_wrap(int64_t(lo->cur_u) + mul_fix(u - lo->org_u, k));
  }
}

void psh_glyph_interpolate_other_points(PSH_Glyph *glyph, int dimension) {
  const PSH_Dimension *dim = glyph->dimension[dimension];
  GY_Fixed scale = dim->scale_mult;
  PSH_Point *points = glyph->points;
  for (uint32_t c = 0; c < glyph->num_contours; ++c) {
    const PSH_Contour &contour = glyph->contours[c];
    Ring ring(contour);
    // UINT32_MAX stands for "none found". It matches no index, so the loop below then moves every
    // point of the contour.
    uint32_t fitted = UINT32_MAX, num_fitted = 0;
    for (uint32_t i = ring.first; i <= ring.last; ++i) {
      if (points[i].flags2 & PSH_POINT_FITTED) {
        if (fitted == UINT32_MAX) fitted = i;
        ++num_fitted;
      }
    }
    // One fitted point moves the whole contour by its own displacement: if it scales to 300 and
    // was fitted at 320, the others are scaled and shifted by 20. With none, the plain scale and
    // delta apply.
    if (num_fitted < 2) {
      int64_t delta = num_fitted ? int64_t(points[fitted].cur_u) - mul_fix(points[fitted].org_u, scale)
                                 : dim->scale_delta;
      for (uint32_t i = ring.first; i <= ring.last; ++i)
        if (i != fitted) points[i].cur_u = psh_wrap(mul_fix(points[i].org_u, scale) + delta);
      continue;
    }
    uint32_t a = fitted;
    // Walks once round from fitted point to fitted point, filling each gap, until it is back at
    // the first. Having at least two fitted points means that the ends of a gap differ.
    do {
      uint32_t b = ring.next(a);
      while (!(points[b].flags2 & PSH_POINT_FITTED)) b = ring.next(b);
      if (b != ring.next(a)) interpolate_run(points, ring, a, b, scale);
      a = b;
    } while (a != fitted);
  }
}

void psh_glyph_save_points(PSH_Glyph *glyph, int dimension) {
  GY_Outline *outline = glyph->outline;
  // The two passes use separate bits, added to the tag without disturbing the others, so a point
  // can be marked in both directions.
  uint8_t strong_tag = dimension == 0 ? 0x20 : 0x40;
  for (uint32_t i = 0; i < glyph->num_points; ++i) {
    const PSH_Point *p = glyph->points + i;
    if (dimension == 0) outline->points[i].x = p->cur_u;
    else outline->points[i].y = p->cur_u;
    if (p->flags2 & PSH_POINT_STRONG) outline->tags[i] |= strong_tag;
  }
}

// What a pass without a single fitted point gives: every point scaled.
void psh_glyph_scale_points(PSH_Glyph *glyph, int dimension) {
  const PSH_Dimension *dim = glyph->dimension[dimension];
  GY_Vector *v = glyph->outline->points;
  for (uint32_t i = 0; i < glyph->num_points; ++i) {
    GY_Pos &u = dimension == 0 ? v[i].x : v[i].y;
    u = psh_wrap(int64_t(mul_fix(u, dim->scale_mult)) + dim->scale_delta);
  }
}

// Light mode gives no flags at all. A mode that matches none of the four constants, such as 0,
// gets stem adjustment without snapping.
uint32_t mode_flags(int32_t hint_mode) {
  constexpr int32_t kLight = 1, kMono = 2, kLcd = 3, kLcdV = 4;
  uint32_t flags = 0;
  if (hint_mode == kMono || hint_mode == kLcd) flags |= kHorzSnap;
  if (hint_mode == kMono || hint_mode == kLcdV) flags |= kVertSnap;
  if (hint_mode != kLight) flags |= kStemAdjust;
  return flags;
}

// Checks what the index arithmetic elsewhere relies on: contour ends rise strictly, stay below
// n_points and finish at the last point. Every contour then has at least one point and every point
// belongs to exactly one contour.
bool outline_is_sound(const GY_Outline *outline) {
  if (outline->n_points < 0 || outline->n_contours < 0 || !outline->points || !outline->tags || !outline->contours)
    return false;
  int32_t previous = -1;
  for (int16_t c = 0; c < outline->n_contours; ++c) {
    if (outline->contours[c] <= previous || outline->contours[c] >= outline->n_points) return false;
    previous = outline->contours[c];
  }
  return previous == outline->n_points - 1;
}

}  // namespace

extern "C" GY_Error ps_hints_apply(PS_Hints hints, GY_Outline *outline, PSH_Globals globals, int32_t hint_mode) {
  if (!hints || !outline || !globals) return GY_Err_Invalid_Argument;
  // An empty outline succeeds before the soundness check, so its arrays may be null.
  if (outline->n_points <= 0 || outline->n_contours <= 0) return GY_Err_Ok;
  if (!outline_is_sound(outline)) return GY_Err_Invalid_Argument;

  PSH_Glyph glyph;
  GY_Error error = psh_glyph_init(&glyph, hints, outline, globals);
  if (error) return error;
  // This has to come before the passes, because it reads both coordinates unfitted and the x pass
  // overwrites x.
  psh_glyph_find_inflections(&glyph);
  // Both tables are built before either pass writes to the outline, so running out of memory
  // leaves the glyph untouched.
  for (int d = 0; d < 2; ++d)
    if ((error = psh_hint_table_init(&glyph.tables[d], &hints->scratch, d, &hints->dimension[d], hints->memory)))
      return error;

  glyph.dimension[0] = globals->narrow_x ? &globals->narrowed_x : &globals->dimension[0];
  glyph.dimension[1] = &globals->dimension[1];
  glyph.mode = mode_flags(hint_mode);
  uint64_t *strong = hints->scratch.strong;
  const PSH_Blues &blues = globals->blues;
  bool has_blues = blues.normal_top.count || blues.normal_bottom.count;
  for (int d = 0; d < 2; ++d) {
    // The y pass is still worth running without stems if there are blue zones, as points can be
    // aligned to those directly.
    if (!glyph.tables[d].num_hints && (d == 0 || !has_blues)) {
      psh_glyph_scale_points(&glyph, d);  // nothing would be fitted
      continue;
    }
    psh_glyph_load_points(&glyph, d);
    psh_glyph_compute_extrema(&glyph);
    // Recorded order puts each parent before its children; the order by position would not
    // guarantee that.
    for (uint32_t i = 0; i < glyph.tables[d].num_recorded; ++i)
      psh_hint_align(glyph.tables[d].recorded[i], globals, d, &glyph);
    // The three steps go from strong points to corners to the rest, and each measures from what
    // the earlier ones fitted, so they cannot be swapped. Saving comes last and makes the fitted x
    // visible to the y pass.
    uint32_t num_strong = psh_glyph_fit_strong_points(&glyph, d, strong);
    psh_glyph_interpolate_normal_points(&glyph, d, strong, num_strong);
    psh_glyph_interpolate_other_points(&glyph, d);
    psh_glyph_save_points(&glyph, d);
  }
  return GY_Err_Ok;
}
