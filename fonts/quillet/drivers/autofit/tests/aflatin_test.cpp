// The latin script's numbers: stem widths in each mode, the vertical scale correction of the x-height,
// blue-zone activity and overshoot quantisation, and the CJK stem placement's small moves in light mode.
#include <gtest/gtest.h>

#include "afmodule.h"

namespace {

constexpr GY_Fixed kOne = 0x10000;

struct Latin {
  AF_LatinMetricsRec metrics{};
  AF_GlyphHintsRec hints{};
  explicit Latin(int32_t mode) {
    metrics.root.clazz = &af_latin_script_class;
    metrics.units_per_em = 2048;
    metrics.root.scaler.render_mode = mode;
    af_latin_hints_init(&hints, &metrics.root);
  }
};

TEST(AfLatin, StemWidths) {
  struct Case {
    int32_t mode;
    AF_Dimension dim;
    GY_Pos standard;  // 0: no measured widths
    GY_Pos width, fitted;
  } cases[] = {
      {GY_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 128, 77, 74},  // frac 13 becomes 10
      {GY_RENDER_MODE_LCD, AF_DIMENSION_HORZ, 128, 77, 64},  // snapping: (77 + 22) & ~63, 13 away
      {GY_RENDER_MODE_MONO, AF_DIMENSION_HORZ, 0, 90, 64},       {GY_RENDER_MODE_MONO, AF_DIMENSION_VERT, 0, 51, 64},
      {GY_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 128, 150, 128},  // near the standard width
      {GY_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 128, -77, -74},  // the sign is kept
      {GY_RENDER_MODE_LIGHT, AF_DIMENSION_HORZ, 128, 77, 77},  // no stem adjustment
  };
  for (const Case &c : cases) {
    Latin l(c.mode);
    AF_LatinAxisRec &axis = l.metrics.axis[c.dim];
    axis.standard_width = 100;
    if (c.standard) {
      axis.width_count = 1;
      axis.widths[0].cur = c.standard;
    }
    EXPECT_EQ(af_latin_compute_stem_width(&l.hints, c.dim, c.width, 0, 0), c.fitted)
        << "mode " << c.mode << " dim " << c.dim << " width " << c.width;
  }
}

TEST(AfLatin, VerticalScaleCorrection) {
  // A small-letter overshoot of 1000 units: at y scales putting it at 678, 666 and 659 (26.6).
  struct {
    GY_Pos scaled, fitted;
  } cases[] = {{678, 704}, {666, 704}, {659, 640}};
  for (auto c : cases) {
    AF_LatinMetricsRec metrics{};
    metrics.units_per_em = 2048;
    AF_LatinAxisRec &axis = metrics.axis[AF_DIMENSION_VERT];
    axis.blue_count = 1;
    axis.blues[0].ref.org = 990;
    axis.blues[0].shoot.org = 1000;
    axis.blues[0].flags = AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ADJUSTMENT;
    AF_ScalerRec scaler{};
    scaler.y_scale = GY_Fixed(GY_DivFix(c.scaled, 1000));
    af_latin_metrics_scale_dim(&metrics, &scaler, AF_DIMENSION_VERT);
    EXPECT_NEAR(GY_MulFix(1000, axis.scale), c.fitted, 1) << c.scaled;
    EXPECT_TRUE(axis.blues[0].flags & AF_LATIN_BLUE_ACTIVE);
    EXPECT_EQ(axis.blues[0].ref.fit % 64, 0);
  }
}

TEST(AfLatin, BlueZoneActivityAndOvershoot) {
  struct {
    int32_t ref, shoot;
    bool active;
    GY_Pos overshoot;  // shoot.fit - ref.fit
  } cases[] = {
      {500, 510, true, 0},  // below half a pixel: no overshoot
      {500, 540, true, 32},  // 40 units = 40: quantised to 32
      {500, 548, true, 64},  // three quarters of a pixel: 48..63 gives 64
      {500, 549, false, 0},  // more than three quarters of a pixel apart
      {0, -20, true, 0},
  };
  for (auto c : cases) {
    AF_LatinMetricsRec metrics{};
    AF_LatinAxisRec &axis = metrics.axis[AF_DIMENSION_VERT];
    axis.blue_count = 1;
    axis.blues[0].ref.org = c.ref;
    axis.blues[0].shoot.org = c.shoot;
    axis.blues[0].flags = AF_LATIN_BLUE_TOP;
    AF_ScalerRec scaler{};
    scaler.y_scale = kOne;
    af_latin_metrics_scale_dim(&metrics, &scaler, AF_DIMENSION_VERT);
    const AF_LatinBlueRec &blue = axis.blues[0];
    EXPECT_EQ(bool(blue.flags & AF_LATIN_BLUE_ACTIVE), c.active) << c.ref << " " << c.shoot;
    if (c.active) {
      EXPECT_EQ(blue.shoot.fit - blue.ref.fit, c.shoot < c.ref ? -c.overshoot : c.overshoot);
    }
  }
}

}  // namespace
