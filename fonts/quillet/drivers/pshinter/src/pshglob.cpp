// The hinter's per-size globals: a font dictionary's blue zones (with fuzz, overshoot suppression and
// family zones) and standard stem widths, scaled to the current pixel size.
#include "pshinter.h"

namespace {

constexpr GY_Pos kPixel = 64;
constexpr GY_Fixed kMaxOvershootScale = 0x20C49B9;

int64_t pix_round(int64_t x) { return (x + 32) & ~int64_t(63); }

// The blue shift's largest value whose scaled size (GY_MulFix) is half a pixel at most: at a positive scale
// s, (t * s + 0x8000) >> 16 <= 32 holds for t up to this.
constexpr int64_t kMostScaledShift = (33 << 16) - 0x8000 - 1;

// Keeps the table sorted by reference; a reference already present keeps the more extreme delta.
void psh_blues_insert(PSH_Blue_Table *table, int32_t reference, int32_t delta) {
  uint32_t at = 0;
  while (at < table->count && table->zones[at].org_ref < reference) ++at;
  if (at < table->count && table->zones[at].org_ref == reference) {
    PSH_Blue_Zone &zone = table->zones[at];
    if ((delta < 0 && delta < zone.org_delta) || (delta > 0 && delta > zone.org_delta)) zone.org_delta = delta;
    return;
  }
  if (table->count >= PSH_MAX_ZONES) return;
  for (uint32_t i = table->count; i > at; --i) table->zones[i] = table->zones[i - 1];
  table->zones[at] = PSH_Blue_Zone{};
  table->zones[at].org_ref = reference;
  table->zones[at].org_delta = delta;
  ++table->count;
}

// The first pair of the main list and every pair of the other list are bottom zones, the rest top zones.
void psh_blues_set_zones_0(PSH_Blue_Table *top, PSH_Blue_Table *bottom, uint32_t count, const int16_t *values,
                           bool main_list) {
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    int32_t a = values[i], b = values[i + 1];
    if (!main_list || i == 0) psh_blues_insert(bottom, b, a - b);
    else psh_blues_insert(top, a, b - a);
  }
}

// The fuzz is the font's own number, of any size.
void psh_blues_fuzz(PSH_Blue_Table *table, int32_t fuzz) {
  if (!table->count) return;
  PSH_Blue_Zone *z = table->zones;
  z[0].org_bottom = psh_wrap(int64_t(z[0].org_bottom) - fuzz);
  for (uint32_t i = 0; i + 1 < table->count; ++i) {
    int64_t gap = int64_t(z[i + 1].org_bottom) - z[i].org_top;
    if (gap < 2 * int64_t(fuzz)) {
      z[i].org_top = z[i + 1].org_bottom = psh_wrap(z[i].org_top + gap / 2);
    } else {
      z[i].org_top = psh_wrap(int64_t(z[i].org_top) + fuzz);
      z[i + 1].org_bottom = psh_wrap(int64_t(z[i + 1].org_bottom) - fuzz);
    }
  }
  z[table->count - 1].org_top = psh_wrap(int64_t(z[table->count - 1].org_top) + fuzz);
}

void psh_blues_scale_table(PSH_Blue_Table *table, GY_Fixed scale, GY_Pos delta) {
  for (uint32_t i = 0; i < table->count; ++i) {
    PSH_Blue_Zone &z = table->zones[i];
    z.cur_top = psh_wrap(gy_mul_fix(z.org_top, scale) + delta);
    z.cur_bottom = psh_wrap(gy_mul_fix(z.org_bottom, scale) + delta);
    z.cur_ref = psh_wrap(pix_round(gy_mul_fix(z.org_ref, scale) + delta));
    z.cur_delta = psh_wrap(gy_mul_fix(z.org_delta, scale));
  }
}

// A normal zone takes the fitted values of a family zone less than a pixel away.
void psh_blues_use_family(PSH_Blue_Table *normal, const PSH_Blue_Table *family, GY_Fixed scale) {
  for (uint32_t i = 0; i < normal->count; ++i) {
    PSH_Blue_Zone &z = normal->zones[i];
    for (uint32_t j = 0; j < family->count; ++j) {
      const PSH_Blue_Zone &f = family->zones[j];
      long distance = gy_mul_fix(long(z.org_ref) - f.org_ref, scale);
      if (distance > -kPixel && distance < kPixel) {
        z.cur_top = f.cur_top;
        z.cur_bottom = f.cur_bottom;
        z.cur_ref = f.cur_ref;
        z.cur_delta = f.cur_delta;
        break;
      }
    }
  }
}

void psh_blues_scale_zones(PSH_Blues *blues, GY_Fixed scale, GY_Pos delta) {
  blues->no_overshoots = scale <= kMaxOvershootScale && int64_t(scale) * 125 < int64_t(blues->blue_scale) * 8;
  // The shift, lowered while it is positive and its scaled size exceeds half a pixel: it can exceed that only
  // at a positive scale, where the size grows with the shift, so the answer comes in one step.
  int32_t threshold = blues->blue_shift;
  if (threshold > 0 && gy_mul_fix(threshold, scale) > 32) threshold = static_cast<int32_t>(kMostScaledShift / scale);
  blues->blue_threshold = threshold;
  PSH_Blue_Table *tables[] = {&blues->normal_top, &blues->normal_bottom, &blues->family_top, &blues->family_bottom};
  for (PSH_Blue_Table *table : tables) psh_blues_scale_table(table, scale, delta);
  psh_blues_use_family(&blues->normal_top, &blues->family_top, scale);
  psh_blues_use_family(&blues->normal_bottom, &blues->family_bottom, scale);
}

// Widths less than two pixels from the standard width take it.
void psh_dimension_scale_widths(PSH_Dimension *dim) {
  GY_Fixed scale = dim->scale_mult;
  for (uint32_t i = 0; i < dim->num_widths; ++i) {
    PSH_Width &w = dim->widths[i];
    w.cur = psh_wrap(gy_mul_fix(w.org, scale));
    if (i > 0) {
      const int64_t gap = int64_t(w.cur) - dim->widths[0].cur;  // scaled widths span all 32 bits
      if (gap > -2 * kPixel && gap < 2 * kPixel) w.cur = dim->widths[0].cur;
    }
    w.fit = psh_wrap(pix_round(w.cur));
  }
}

// The narrowing applies when the scaled x-height (the first top zone's reference) rounds down to a
// non-zero whole pixel.
void psh_globals_set_narrowed_x(PSH_Globals globals) {
  const PSH_Blues &blues = globals->blues;
  globals->narrow_x = false;
  if (!blues.normal_top.count) return;
  GY_Pos scaled = psh_wrap(gy_mul_fix(blues.normal_top.zones[0].org_ref, globals->dimension[1].scale_mult));
  int64_t fitted = pix_round(scaled);
  if (fitted == 0 || fitted >= scaled) return;
  globals->narrow_x = true;
  PSH_Dimension *x = &globals->narrowed_x;
  *x = globals->dimension[0];
  x->scale_mult -= x->scale_mult / 50;
  psh_dimension_scale_widths(x);
}

void psh_widths_init(PSH_Dimension *dim, uint16_t standard, uint8_t num_snaps, const int16_t *snaps) {
  uint32_t count = num_snaps < 13 ? num_snaps : 13;
  dim->widths[0].org = standard;
  for (uint32_t i = 0; i < count; ++i) dim->widths[i + 1].org = snaps[i];
  dim->num_widths = count + 1;
}

}  // namespace

extern "C" {

void psh_blues_set_zones(PSH_Blues *blues, uint32_t count, const int16_t *values, uint32_t count_others,
                         const int16_t *others, int32_t fuzz, int family) {
  PSH_Blue_Table *top = family ? &blues->family_top : &blues->normal_top;
  PSH_Blue_Table *bottom = family ? &blues->family_bottom : &blues->normal_bottom;
  top->count = bottom->count = 0;
  psh_blues_set_zones_0(top, bottom, count, values, true);
  psh_blues_set_zones_0(top, bottom, count_others, others, false);

  for (uint32_t i = 0; i < top->count; ++i) {
    PSH_Blue_Zone &z = top->zones[i];
    if (i + 1 < top->count) {
      int32_t room = top->zones[i + 1].org_ref - z.org_ref;
      if (z.org_delta > room) z.org_delta = room;
    }
    z.org_bottom = z.org_ref;
    z.org_top = z.org_ref + z.org_delta;
  }
  for (uint32_t i = 0; i < bottom->count; ++i) {
    PSH_Blue_Zone &z = bottom->zones[i];
    if (i + 1 < bottom->count) {
      int32_t room = z.org_ref - bottom->zones[i + 1].org_ref;
      if (z.org_delta < room) z.org_delta = room;
    }
    z.org_top = z.org_ref;
    z.org_bottom = z.org_ref + z.org_delta;
  }
  psh_blues_fuzz(top, fuzz);
  psh_blues_fuzz(bottom, fuzz);
}

GY_Error psh_globals_new(GY_Memory *memory, PsPrivate *priv, PSH_Globals *aglobals) {
  GY_Error error;
  auto *globals = static_cast<PSH_Globals>(gy_mem_alloc(memory, sizeof(PSH_Globals_), &error));
  *aglobals = globals;
  if (error) return error;
  globals->memory = memory;
  psh_widths_init(&globals->dimension[1], priv->standard_width[0], priv->num_snap_widths, priv->snap_widths);
  psh_widths_init(&globals->dimension[0], priv->standard_height[0], priv->num_snap_heights, priv->snap_heights);
  auto clamp = [](uint8_t count, uint32_t most) { return count < most ? uint32_t(count) : most; };
  PSH_Blues *blues = &globals->blues;
  psh_blues_set_zones(blues, clamp(priv->num_blue_values, 14), priv->blue_values, clamp(priv->num_other_blues, 10),
                      priv->other_blues, priv->blue_fuzz, 0);
  psh_blues_set_zones(blues, clamp(priv->num_family_blues, 14), priv->family_blues,
                      clamp(priv->num_family_other_blues, 10), priv->family_other_blues, priv->blue_fuzz, 1);
  blues->blue_scale = priv->blue_scale;
  blues->blue_shift = priv->blue_shift;
  blues->blue_fuzz = priv->blue_fuzz;
  return GY_Err_Ok;
}

GY_Error psh_globals_set_scale(PSH_Globals globals, GY_Fixed x_scale, GY_Fixed y_scale, GY_Fixed x_delta,
                               GY_Fixed y_delta) {
  PSH_Dimension *x = &globals->dimension[0], *y = &globals->dimension[1];
  bool changed = false;
  if (x->scale_mult != x_scale || x->scale_delta != x_delta) {
    x->scale_mult = x_scale;
    x->scale_delta = x_delta;
    psh_dimension_scale_widths(x);
    changed = true;
  }
  if (y->scale_mult != y_scale || y->scale_delta != y_delta) {
    y->scale_mult = y_scale;
    y->scale_delta = y_delta;
    psh_dimension_scale_widths(y);
    psh_blues_scale_zones(&globals->blues, y_scale, y_delta);
    changed = true;
  }
  if (changed) psh_globals_set_narrowed_x(globals);
  return GY_Err_Ok;
}

void psh_globals_destroy(PSH_Globals globals) {
  if (globals) gy_mem_free(globals->memory, globals);
}

}  // extern "C"
