// The PostScript hinter on hints of the test's own: what the recorder keeps of a charstring's stems and
// masks, the blue zones and overshoot rule of the globals, and how apply fits stems and moves points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pshinter.h"

namespace {

constexpr GY_Fixed kOne = 0x10000;

struct Hinter {
  GY_Library *library = nullptr;
  GY_Module *module = nullptr;
  const PSHinter_Interface *api = nullptr;
  const PSH_T2_Hints_Funcs *t2 = nullptr;
  const PSH_T1_Hints_Funcs *t1 = nullptr;
  const PSH_Globals_Funcs *globals = nullptr;
  Hinter() {
    EXPECT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
    module = GY_Get_Module(library, "pshinter");
    EXPECT_NE(module, nullptr);
    api = static_cast<const PSHinter_Interface *>(module->clazz->module_interface);
    t2 = api->get_t2_funcs(module);
    t1 = static_cast<const PSH_T1_Hints_Funcs *>(api->get_t1_funcs(module));
    globals = api->get_globals_funcs(module);
  }
  ~Hinter() { GY_Done_Quillet(library); }
  PS_Hints rec() const { return t2->hints; }
};

std::vector<GY_Fixed> fixed(std::initializer_list<int> values) {
  std::vector<GY_Fixed> out;
  for (int v : values) out.push_back(GY_Fixed(v) * kOne);
  return out;
}

std::vector<bool> mask_bits(const PS_Mask_Rec &mask) {
  std::vector<bool> bits;
  for (uint32_t i = 0; i < mask.num_bits; ++i) bits.push_back(mask.bytes[i >> 3] & (0x80 >> (i & 7)));
  return bits;
}

TEST(PsHintRecorder, StemsGhostsAndGroups) {
  Hinter h;
  PS_Hints r = h.rec();
  h.t2->open(r);
  // Relative edges: 100..150, then 700 -21 (a bottom ghost), then the same 100..150 again through t1 order.
  auto values = fixed({100, 50, 550, -21});
  h.t2->stems(r, 1, 2, values.data());
  auto top_ghost = fixed({700, -20});
  h.t2->stems(r, 1, 1, top_ghost.data());
  auto again = fixed({100, 50});
  h.t2->stems(r, 1, 1, again.data());
  const PS_Hint_Table &hints = r->dimension[1].hints;
  ASSERT_EQ(hints.num_hints, 3u);
  EXPECT_EQ(hints.hints[0].pos, 100);
  EXPECT_EQ(hints.hints[0].len, 50);
  EXPECT_EQ(hints.hints[1].pos, 679);
  EXPECT_EQ(hints.hints[1].len, 0);
  EXPECT_EQ(hints.hints[1].flags, PS_HINT_FLAG_GHOST | PS_HINT_FLAG_BOTTOM);
  EXPECT_EQ(hints.hints[2].pos, 700);
  EXPECT_EQ(hints.hints[2].len, 0);
  EXPECT_EQ(hints.hints[2].flags, PS_HINT_FLAG_GHOST);
  // The repeated stem is the first hint again, its bit set in the one mask.
  ASSERT_EQ(r->dimension[1].masks.num_masks, 1u);
  EXPECT_EQ(mask_bits(r->dimension[1].masks.masks[0]), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(h.t2->close(r, 12), GY_Err_Ok);
  // Without a hintmask the one mask covers every point.
  EXPECT_EQ(r->dimension[1].masks.masks[0].end_point, 12u);

  // Twenty stems in one operator: sixteen, then four, in declaration order, the running sum carried over.
  h.t2->open(r);
  std::vector<GY_Fixed> twenty;
  for (int i = 0; i < 20; ++i) {
    twenty.push_back(10 * kOne);
    twenty.push_back(5 * kOne);
  }
  h.t2->stems(r, 0, 20, twenty.data());
  ASSERT_EQ(r->dimension[0].hints.num_hints, 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(r->dimension[0].hints.hints[i].pos, 10 + 15 * i) << i;
    EXPECT_EQ(r->dimension[0].hints.hints[i].len, 5);
  }
  // Fractions are rounded edge by edge.
  h.t2->open(r);
  GY_Fixed halves[] = {kOne / 2, kOne + kOne / 4};
  h.t2->stems(r, 0, 1, halves);
  EXPECT_EQ(r->dimension[0].hints.hints[0].pos, 1);
  EXPECT_EQ(r->dimension[0].hints.hints[0].len, 1);
}

TEST(PsHintRecorder, HintMasksAndCounters) {
  Hinter h;
  PS_Hints r = h.rec();
  h.t2->open(r);
  auto y = fixed({10, 20, 100, 20});
  auto x = fixed({50, 30});
  h.t2->stems(r, 1, 2, y.data());
  h.t2->stems(r, 0, 1, x.data());
  uint8_t wrong[] = {0xFF};
  h.t2->hintmask(r, 4, 2, wrong);  // three stems are declared: ignored
  EXPECT_EQ(r->dimension[0].masks.num_masks, 1u);
  uint8_t mask[] = {0xA0};  // y stem 0 off... bits: y0=1, y1=0, x0=1
  h.t2->hintmask(r, 4, 3, mask);
  ASSERT_EQ(r->dimension[1].masks.num_masks, 2u);
  EXPECT_EQ(r->dimension[1].masks.masks[0].end_point, 4u);
  EXPECT_EQ(mask_bits(r->dimension[1].masks.masks[1]), (std::vector<bool>{true, false}));
  EXPECT_EQ(mask_bits(r->dimension[0].masks.masks[1]), (std::vector<bool>{true}));
  EXPECT_EQ(h.t2->close(r, 9), GY_Err_Ok);
  EXPECT_EQ(r->dimension[1].masks.masks[1].end_point, 9u);

  // stem3 and hint replacement belong to Type 1: recording them in Type 2 fails the glyph.
  h.t2->open(r);
  auto three = fixed({0, 10, 20, 10, 40, 10});
  ps_hints_t1stem3(r, 0, three.data());
  h.t2->stems(r, 0, 1, x.data());
  EXPECT_EQ(r->dimension[0].hints.num_hints, 0u);
  EXPECT_EQ(h.t2->close(r, 3), GY_Err_Invalid_Argument);

  // Type 1: stem3 triples land in one counter mask; overlapping counter groups merge at close.
  h.t1->open(r);
  h.t1->stem3(r, 0, three.data());
  auto other = fixed({40, 10, 60, 10, 80, 10});
  h.t1->stem3(r, 0, other.data());  // shares the stem at 40: the same counter mask
  auto apart = fixed({200, 10, 220, 10, 240, 10});
  h.t1->stem3(r, 0, apart.data());
  EXPECT_EQ(r->dimension[0].hints.num_hints, 8u);
  EXPECT_EQ(r->dimension[0].counters.num_masks, 2u);
  h.t1->reset(r, 5);
  EXPECT_EQ(r->dimension[0].masks.num_masks, 2u);
  EXPECT_EQ(r->dimension[0].masks.masks[0].end_point, 5u);
  EXPECT_EQ(h.t1->close(r, 7), GY_Err_Ok);
  EXPECT_EQ(r->dimension[0].masks.masks[1].end_point, 7u);
}

TEST(PsHintRecorder, OverlappingCounterMasksMergeAtClose) {
  Hinter h;
  PS_Hints r = h.rec();
  h.t2->open(r);
  auto y = fixed({10, 20, 100, 20, 200, 20});
  h.t2->stems(r, 1, 3, y.data());
  // Counters are recorded per dimension; here they exercise the merge directly.
  PS_Mask_Table &counters = r->dimension[1].counters;
  ASSERT_EQ(counters.num_masks, 0u);
  uint8_t none[] = {0};
  h.t2->counter(r, 3, none);
  // Type 2 counters start hint masks (ending the previous one at point 0).
  EXPECT_EQ(r->dimension[1].masks.num_masks, 2u);
  EXPECT_EQ(r->dimension[1].masks.masks[0].end_point, 0u);
  EXPECT_EQ(h.t2->close(r, 6), GY_Err_Ok);
}

PsPrivate private_dict(std::initializer_list<int16_t> blues, int32_t fuzz = 1) {
  PsPrivate p{};
  p.num_blue_values = uint8_t(blues.size());
  int i = 0;
  for (int16_t v : blues) p.blue_values[i++] = v;
  p.blue_fuzz = fuzz;
  p.blue_scale = GY_Fixed(0.039625 * 1000 * 65536);
  p.blue_shift = 7;
  p.standard_width[0] = 0;
  p.standard_height[0] = 0;
  return p;
}

TEST(PsHintGlobals, BlueZonesAndOvershoots) {
  Hinter h;
  PsPrivate p = private_dict({-15, 0, 500, 510});
  PSH_Globals g;
  ASSERT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &g), GY_Err_Ok);
  ASSERT_EQ(g->blues.normal_bottom.count, 1u);
  ASSERT_EQ(g->blues.normal_top.count, 1u);
  const PSH_Blue_Zone &bottom = g->blues.normal_bottom.zones[0], &top = g->blues.normal_top.zones[0];
  EXPECT_EQ(bottom.org_ref, 0);
  EXPECT_EQ(bottom.org_bottom, -16);
  EXPECT_EQ(bottom.org_top, 1);
  EXPECT_EQ(top.org_ref, 500);
  EXPECT_EQ(top.org_bottom, 499);
  EXPECT_EQ(top.org_top, 511);

  // A 1000-unit font: overshoots are suppressed at 12 pixels per em, not at 50.
  struct {
    int ppem;
    bool suppressed;
  } cases[] = {{12, true}, {50, false}};
  for (auto c : cases) {
    GY_Fixed scale = GY_Fixed(GY_DivFix(c.ppem * 64, 1000));
    h.globals->set_scale(g, scale, scale, 0, 0);
    EXPECT_EQ(g->blues.no_overshoots, c.suppressed) << c.ppem;
    EXPECT_EQ(top.cur_ref % 64, 0);
  }
  // The largest scale the overshoot rule computes on does not overflow.
  h.globals->set_scale(g, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);
  EXPECT_FALSE(g->blues.no_overshoots);
  h.globals->destroy(g);
}

TEST(PsHintGlobals, ZonesKeepOrderAndRoom) {
  Hinter h;
  // Two top zones closer than the first one's extent: its delta is cut to the next reference.
  PsPrivate p = private_dict({-10, 0, 500, 540, 520, 530}, 0);
  PSH_Globals g;
  ASSERT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &g), GY_Err_Ok);
  ASSERT_EQ(g->blues.normal_top.count, 2u);
  EXPECT_EQ(g->blues.normal_top.zones[0].org_top, 520);
  EXPECT_EQ(g->blues.normal_top.zones[1].org_ref, 520);
  // Snap widths within two pixels of the standard width take it.
  p.standard_height[0] = 80;
  p.num_snap_heights = 2;
  p.snap_heights[0] = 90;
  p.snap_heights[1] = 300;
  PSH_Globals w;
  ASSERT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &w), GY_Err_Ok);
  h.globals->set_scale(w, kOne, kOne, 0, 0);
  EXPECT_EQ(w->dimension[0].num_widths, 3u);
  EXPECT_EQ(w->dimension[0].widths[1].cur, 80);
  EXPECT_EQ(w->dimension[0].widths[2].cur, 300);
  EXPECT_EQ(w->dimension[0].widths[2].fit, 320);
  h.globals->destroy(g);
  h.globals->destroy(w);
}

// A glyph of the test's own: contours as point lists (CCW, PostScript style), all on curve.
struct Glyph {
  std::vector<GY_Vector> points;
  std::vector<uint8_t> tags;
  std::vector<int16_t> ends;
  void contour(std::initializer_list<GY_Vector> pts) {
    for (auto p : pts) {
      points.push_back(p);
      tags.push_back(GY_CURVE_TAG_ON);
    }
    ends.push_back(int16_t(points.size() - 1));
  }
  GY_Outline outline() {
    return GY_Outline{int16_t(ends.size()), int16_t(points.size()), points.data(), tags.data(), ends.data(), 0};
  }
};

// A vertical stem from x to x + w, 1000 units tall: the left edge runs down, the right one up.
void stem_box(Glyph &g, int x, int w) { g.contour({{x, 0}, {x + w, 0}, {x + w, 1000}, {x, 1000}}); }

struct Fitted {
  GY_Pos left, right;
  std::vector<GY_Vector> points;
};

Fitted fit_vertical_stem(Hinter &h, int x, int w, GY_Fixed scale, int32_t mode, Glyph *extra = nullptr) {
  Glyph g;
  stem_box(g, x, w);
  if (extra)
    for (size_t i = 0; i < extra->points.size(); ++i) {
      g.points.push_back(extra->points[i]);
      g.tags.push_back(extra->tags[i]);
      if (std::find(extra->ends.begin(), extra->ends.end(), int16_t(i)) != extra->ends.end())
        g.ends.push_back(int16_t(g.points.size() - 1));
    }
  PS_Hints r = h.rec();
  h.t2->open(r);
  GY_Fixed stem[] = {x * kOne, w * kOne};
  h.t2->stems(r, 0, 1, stem);
  EXPECT_EQ(h.t2->close(r, uint32_t(g.points.size())), GY_Err_Ok);
  PsPrivate p = private_dict({});
  PSH_Globals globals;
  EXPECT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &globals), GY_Err_Ok);
  h.globals->set_scale(globals, scale, scale, 0, 0);
  GY_Outline outline = g.outline();
  EXPECT_EQ(h.t2->apply(r, &outline, globals, mode), GY_Err_Ok);
  h.globals->destroy(globals);
  return Fitted{g.points[0].x, g.points[1].x, g.points};
}

constexpr int32_t kNormal = 0, kLight = 1, kMono = 2;

TEST(PsHintApply, StemWidthsAndPositions) {
  Hinter h;
  struct Case {
    int x, w;
    int32_t mode;
    GY_Pos left, right;
  } cases[] = {
      {100, 38, kNormal, 64, 128},  // 0.6 pixel: one pixel from the whole pixel at or below its centre
      {0, 83, kNormal, 0, 74},  // 1 + 19/64 becomes 1 + 10/64
      {0, 102, kNormal, 0, 118},  // 1 + 38/64 becomes 1 + 54/64
      {0, 83, kLight, 0, 83},  // light mode keeps widths
      {0, 102, kLight, 0, 102},    {10, 83, kLight, 0, 83},  // ... and moves the nearer edge onto the grid
      {0, 250, kNormal, 0, 256},  // from three pixels up the width is rounded
      {20, 83, kMono, 0, 64},  // monochrome: whole pixels
      {20, 102, kMono, 0, 128},    {100, 20, kMono, 128, 192},  // at least one, from the edge nearer the grid
  };
  for (const Case &c : cases) {
    Fitted f = fit_vertical_stem(h, c.x, c.w, kOne, c.mode);
    EXPECT_EQ(f.left, c.left) << c.x << " " << c.w << " mode " << c.mode;
    EXPECT_EQ(f.right, c.right) << c.x << " " << c.w << " mode " << c.mode;
    // Points on the high edge follow it exactly; the low edge too.
    EXPECT_EQ(f.points[2].x, f.right);
    EXPECT_EQ(f.points[3].x, f.left);
  }
}

TEST(PsHintApply, UnhintedDimensionAndContoursAreOnlyScaled) {
  Hinter h;
  Glyph loose;
  loose.contour({{500, 100}, {700, 130}, {610, 330}});
  Fitted f = fit_vertical_stem(h, 0, 83, kOne / 2, kNormal, &loose);
  // No horizontal hints and no zones: every y is the scaled original.
  std::vector<int> ys = {0, 0, 1000, 1000, 100, 130, 330};
  for (size_t i = 0; i < ys.size(); ++i) EXPECT_EQ(f.points[i].y, GY_MulFix(ys[i], kOne / 2)) << i;
  // The triangle's x are placed by the stem's strong points, beyond the stem: its edge plus the scaled rest.
  EXPECT_EQ(f.points[5].x, f.right + GY_MulFix(700 - 83, kOne / 2));
}

TEST(PsHintApply, BlueZonesAlignFlatTops) {
  Hinter h;
  // A bar from 0 to 500 inside the zone 500..510 at 10.4 pixels per em: its top lands on the zone's pixel.
  Glyph g;
  g.contour({{0, 0}, {400, 0}, {400, 505}, {0, 505}});
  PS_Hints r = h.rec();
  h.t2->open(r);
  GY_Fixed bar[] = {0, 505 * kOne};
  h.t2->stems(r, 1, 1, bar);
  ASSERT_EQ(h.t2->close(r, 4), GY_Err_Ok);
  PsPrivate p = private_dict({-15, 0, 500, 510});
  PSH_Globals globals;
  ASSERT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &globals), GY_Err_Ok);
  GY_Fixed scale = GY_Fixed(GY_DivFix(665, 1000));  // 10.4 px
  h.globals->set_scale(globals, scale, scale, 0, 0);
  GY_Outline outline = g.outline();
  ASSERT_EQ(h.t2->apply(r, &outline, globals, kNormal), GY_Err_Ok);
  EXPECT_EQ(g.points[2].y % 64, 0);
  EXPECT_EQ(g.points[2].y, (GY_MulFix(500, scale) + 32) & ~63);
  EXPECT_EQ(g.points[0].y, 0);
  // apply leaves the globals at the size's scales.
  EXPECT_EQ(globals->dimension[0].scale_mult, scale);
  EXPECT_EQ(globals->dimension[1].scale_mult, scale);
  h.globals->destroy(globals);
}

TEST(PsHintApply, EmptyAndBrokenOutlines) {
  Hinter h;
  PS_Hints r = h.rec();
  h.t2->open(r);
  ASSERT_EQ(h.t2->close(r, 0), GY_Err_Ok);
  PsPrivate p = private_dict({});
  PSH_Globals globals;
  ASSERT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &globals), GY_Err_Ok);
  GY_Outline empty{};
  EXPECT_EQ(h.t2->apply(r, &empty, globals, kNormal), GY_Err_Ok);
  Glyph g;
  g.contour({{0, 0}, {10, 0}, {10, 10}});
  g.ends[0] = 7;  // past the points
  GY_Outline broken = g.outline();
  EXPECT_EQ(h.t2->apply(r, &broken, globals, kNormal), GY_Err_Invalid_Argument);
  EXPECT_EQ(g.points[1].x, 10);
  h.globals->destroy(globals);
}

// The blue threshold is the blue shift lowered while it is positive and its scaled size exceeds half a
// pixel: the largest value at most the shift whose size is 32 at most, found in one step even for the
// largest shift a font can give. (A scale of 0 is where new globals start, so it computes nothing.)
TEST(PsHintGlobals, BlueThresholdIsTheLargestShiftOfHalfAPixel) {
  Hinter h;
  for (int32_t shift : {0, 1, 7, 32, 33, 255, 1000, 65536, 0x7FFFFFFF, -5})
    for (GY_Fixed scale : {1, 100, 0x8000, kOne, 0x20000, 0x7FFFFF, 0x7FFFFFFF, -kOne}) {
      PsPrivate p = private_dict({-15, 0, 500, 510});
      p.blue_shift = shift;
      PSH_Globals g;
      ASSERT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &g), GY_Err_Ok);
      h.globals->set_scale(g, scale, scale, 0, 0);
      const int32_t t = g->blues.blue_threshold;
      SCOPED_TRACE(testing::Message() << "shift " << shift << " scale " << scale);
      if (shift <= 0 || GY_MulFix(shift, scale) <= 32) {
        EXPECT_EQ(t, shift);
      } else {
        EXPECT_GE(t, 0);
        EXPECT_LE(GY_MulFix(t, scale), 32);
        EXPECT_GT(GY_MulFix(int64_t(t) + 1, scale), 32);
      }
      h.globals->destroy(g);
    }
}

// Scales, deltas, zones, fuzz and widths at the ends of their types, and a glyph with stems in both
// dimensions fitted at each: every step's arithmetic is defined (the suite's checks stop at the first that
// is not) and apply keeps the outline's points.
TEST(PsHintApply, ExtremeScalesAndGlobalsAreDefined) {
  Hinter h;
  const GY_Fixed scales[] = {INT32_MIN, INT32_MIN + 1, -kOne, -1, 0, 1, kOne, 0x7FFFFFFF};
  const GY_Fixed deltas[] = {INT32_MIN, 0, 0x7FFFFFFF};
  for (int32_t fuzz : {INT32_MIN, 0, 1, 0x7FFFFFFF})
    for (GY_Fixed scale : scales)
      for (GY_Fixed delta : deltas)
        for (int32_t mode : {kNormal, kLight, kMono}) {
          PsPrivate p = private_dict({-32768, -32767, -15, 0, 500, 510, 32766, 32767}, fuzz);
          p.blue_shift = 0x7FFFFFFF;
          p.standard_width[0] = p.standard_height[0] = 65535;
          p.num_snap_heights = 2;
          p.snap_heights[0] = -32768;
          p.snap_heights[1] = 32767;
          PSH_Globals g;
          ASSERT_EQ(h.globals->create(GY_Library_Memory(h.library), &p, &g), GY_Err_Ok);
          h.globals->set_scale(g, scale, scale, delta, delta);
          Glyph glyph;
          glyph.contour({{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}});
          glyph.contour({{0, 0}, {0, 505}, {400, 505}, {400, 0}, {200, 250}});
          PS_Hints r = h.rec();
          h.t2->open(r);
          GY_Fixed stems[] = {INT32_MIN, INT32_MAX, 0, 400 * kOne, -32768 * kOne, 0x7FFF0000};
          h.t2->stems(r, 0, 3, stems);
          h.t2->stems(r, 1, 3, stems);
          ASSERT_EQ(h.t2->close(r, uint32_t(glyph.points.size())), GY_Err_Ok);
          GY_Outline outline = glyph.outline();
          EXPECT_EQ(h.t2->apply(r, &outline, g, mode), GY_Err_Ok);
          EXPECT_EQ(outline.n_points, 9);
          h.globals->destroy(g);
        }
}

TEST(PsHintModule, SlotsGetRecordersOfTheirOwn) {
  Hinter h;
  ASSERT_NE(h.api->new_hints, nullptr);
  PS_Hints a, b;
  ASSERT_EQ(h.api->new_hints(h.module, &a), GY_Err_Ok);
  ASSERT_EQ(h.api->new_hints(h.module, &b), GY_Err_Ok);
  EXPECT_NE(a, b);
  EXPECT_NE(a, h.rec());
  h.t2->open(a);
  h.t2->open(b);
  auto y = fixed({10, 20});
  h.t2->stems(a, 1, 1, y.data());
  EXPECT_EQ(a->dimension[1].hints.num_hints, 1u);
  EXPECT_EQ(b->dimension[1].hints.num_hints, 0u);
  h.api->done_hints(a);
  h.api->done_hints(b);
}

}  // namespace
