// Fills: the outline in 1/64 pixel through the grey rasteriser in direct mode, spans painted with a solid
// colour or a gradient ramp, and pixels composited into 1-, 2- and 4-byte surfaces.
#include <cmath>
#include <cstdlib>

#include "quillet_raster.h"

#include "context.h"

namespace {

using vectorart::kRampSize;

// Fills one outline on one surface. svg_render_solid chooses a painter from the paint's type and a
// pixel writer from the surface's pixel size, converts the points and starts the rasteriser. The
// rasteriser hands runs of covered pixels back to spanner, which calls the painter for each run,
// and the painter calls the writer for each pixel. All of them share state through the context, so
// the colour or ramp, the gradient matrix, painter and writer must be set before rendering starts.
// Colours travel as words with alpha in the top byte and the target's own pixel value below it.
constexpr double kOpaque = 255.0;
// 1/64-pixel coordinates stay well inside the rasteriser's 32-bit range, whatever the outline.
constexpr float kCoordLimit = 1 << 28;

// The colour word keeps its alpha in the top byte: SDL_MapRGB's opaque alpha bits of a format whose alpha
// mask lies there would otherwise override it.
Uint32 map(SDL_Surface *s, int rgb) {
  constexpr Uint32 kColourBits = 0x00FFFFFF;
  return SDL_MapRGB(s->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb)) &
         kColourBits;
}

// Adding 1 to the coverage lets full coverage leave alpha unchanged: 255 * 256 >> 8 is 255. Half
// covered, alpha 128 with coverage 127 gives 128 * 128 >> 8 = 64.
int effective_alpha(Uint32 colour, int coverage) { return static_cast<int>(((colour >> 24) * (coverage + 1)) >> 8); }

// One-byte pixels are not blended: the low byte of the colour word replaces the pixel, whatever
// the alpha and coverage.
void put_pixel8(SDL_Surface *s, int x, int y, Uint32 colour, int) {
  static_cast<Uint8 *>(s->pixels)[y * s->pitch + x] = static_cast<Uint8>(colour);
}

void put_pixel16(SDL_Surface *s, int x, int y, Uint32 colour, int coverage) {
  // The pitch counts bytes, so the row offset is added to a byte pointer before the cast to 16-bit
  // pixels.
  Uint16 *p = reinterpret_cast<Uint16 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch) + x;
  const Uint32 e = static_cast<Uint32>(effective_alpha(colour, coverage));
  // Full strength is stored directly because the blend divides by 256 while its weights add up to
  // 255: a channel of 31 would come out as 31 * 255 >> 8 = 30.
  if (e == 255) {
    *p = static_cast<Uint16>(colour);
    return;
  }
  const Uint32 masks[] = {s->format->Rmask, s->format->Gmask, s->format->Bmask};
  Uint32 out = 0;
  // Each channel is blended in place under its mask, and the last & m drops fraction bits that
  // slid into the channel below. With a blue mask of 0x1F, 31 over 0 at e = 128 gives 3968 >> 8 =
  // 15.
  for (Uint32 m : masks) out |= (((colour & m) * e + (*p & m) * (255 - e)) >> 8) & m;
  *p = static_cast<Uint16>(out);
}

void put_pixel32(SDL_Surface *s, int x, int y, Uint32 colour, int coverage) {
  Uint32 *p = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch) + x;
  const Uint32 e = static_cast<Uint32>(effective_alpha(colour, coverage));
  if (e == 255) {
    *p = colour;
    return;
  }
  // Red, green and blue are taken as bytes at fixed places in the low 24 bits. Each sum stays
  // eight bits above its final place until the shared shift, and the masks remove the fractions of
  // red and green before they can reach a neighbour. The largest red sum, 0xFF0000 * 255, still
  // fits 32 bits. Blue 255 over 0 at e = 128 gives 32640 >> 8 = 127.
  const Uint32 l = 255 - e, d = *p;
  *p = ((((d & 0xFF0000) * l + (colour & 0xFF0000) * e) & 0xFF000000) |
        (((colour & 0xFF00) * e + (d & 0xFF00) * l) & 0xFF0000) | ((d & 0xFF) * l + (colour & 0xFF) * e)) >>
       8;
}

// Source-over with straight alpha.
void put_pixel32_dest_alpha(SDL_Surface *s, int x, int y, Uint32 colour, int coverage) {
  Uint32 *p = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch) + x;
  const Uint32 e = static_cast<Uint32>(effective_alpha(colour, coverage));
  if (e == 255) {
    *p = colour | 0xFF000000;
    return;
  }
  // Leaves the pixel untouched, and also keeps g above zero for the division below when the
  // destination is fully transparent.
  if (e == 0) return;
  // f is the share of the destination's alpha that still shows through, and g the resulting alpha,
  // which cannot pass 255. With a = 128 and e = 128, f = 128 - 64 = 64 and g = 192, so the new
  // colour weighs 128/192 and the old one 64/192.
  const Uint32 d = *p, a = d >> 24, f = a - (a * e) / 255, g = e + f;
  Uint32 out = g << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((e * ((colour >> shift) & 0xFF) + f * ((d >> shift) & 0xFF)) / g) << shift;
  *p = out;
}

// Brings any ramp position into 0..255. Repeat keeps the low byte, which also works for negatives:
// -1 becomes 255. Reflect uses bit 8 to spot the mirrored periods: 300 has it set, so 255 - 44 =
// 211. Otherwise the position is held at the nearer end.
int spread_index(const SDL_vectorart_context *ctx, int i) {
  switch (ctx->spread) {
    case SVG_SPREAD_REPEAT: return i & 0xFF;
    case SVG_SPREAD_REFLECT: return (i & 0x100) != 0 ? 255 - (i & 0xFF) : i & 0xFF;
    default: return i < 0 ? 0 : i > 255 ? 255 : i;
  }
}

// The integer part of a ramp position; NaN and positions beyond the int range convert defined.
int ramp_position(double t) {
  // NaN is the one value that differs from itself. The range checks must come before the cast,
  // which is undefined for values an int cannot hold.
  if (!(t == t)) return 0;
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(t);
}

void paint_solid(SDL_vectorart_context *ctx, int x, int len, int coverage, int y) {
  for (int i = x; i < x + len; ++i) ctx->writer(ctx->target, i, y, ctx->solid, coverage);
}

void paint_linear(SDL_vectorart_context *ctx, int x, int len, int coverage, int y) {
  const float *g = ctx->gradient_geometry;
  // Projects the pixel onto the gradient line: the dot product over the squared length is 0 at the
  // start and 1 at the end. For a line from (0,0) to (1,0), the point (0.5,0) gives 127.5, so
  // entry 127.
  const double dx = g[2] - g[0], dy = g[3] - g[1], norm = dx * dx + dy * dy;
  for (int i = x; i < x + len; ++i) {
    float gx = static_cast<float>(i), gy = static_cast<float>(y);
    svg_apply_matrix(&ctx->gradient_matrix, &gx, &gy);
    // A line whose ends coincide has no direction, so position 0 is used instead of dividing by
    // zero.
    const int pos = norm == 0 ? 0 : ramp_position(((gx - g[0]) * dx + (gy - g[1]) * dy) * 255 / norm);
    ctx->writer(ctx->target, i, y, ctx->ramp[spread_index(ctx, pos)], coverage);
  }
}

void paint_radial(SDL_vectorart_context *ctx, int x, int len, int coverage, int y) {
  const float *g = ctx->gradient_geometry;  // cx, cy, fx, fy, r
  const double cx = g[0], cy = g[1], fx = g[2], fy = g[3], r = g[4];
  for (int i = x; i < x + len; ++i) {
    float gx = static_cast<float>(i), gy = static_cast<float>(y);
    svg_apply_matrix(&ctx->gradient_matrix, &gx, &gy);
    const double px = gx - fx, py = gy - fy;
    int pos = 0;
    // At the focus itself there is no ray to follow, so the position stays 0.
    if (px != 0 || py != 0) {
      // Follows the ray from the focus through the pixel to the circle, solving a quadratic with w
      // as its discriminant. The position is 255 times the pixel's distance over the circle's,
      // with the formula rearranged into one division. With centre and focus at (0,0), r = 1 and
      // the pixel at (0.5,0), u = 0, v = 0.25 and w = 1, giving 127.5 and entry 127.
      const double u = 2 * ((fx - cx) * px + (fy - cy) * py), v = px * px + py * py;
      const double w = u * u - 4 * v * ((fx - cx) * (fx - cx) + (fy - cy) * (fy - cy) - r * r);
      // A negative w means the line misses the circle, and equal terms would divide by zero, as
      // when r is 0 and the focus is the centre. Both keep position 0.
      if (w >= 0 && std::sqrt(w) != u) pos = ramp_position(v * 510 / (std::sqrt(w) - u));
    }
    ctx->writer(ctx->target, i, y, ctx->ramp[spread_index(ctx, pos)], coverage);
  }
}

void spanner(int y, int count, const GY_Span *spans, void *user) {
  // The pointer is the context that svg_render_solid stored in params.user.
  auto *ctx = static_cast<SDL_vectorart_context *>(user);
  for (int i = count - 1; i >= 0; --i) ctx->painter(ctx, spans[i].x, spans[i].len, spans[i].coverage, y);
}

// Ramp entries between stops placed by their offsets (each already within 0..1 and not decreasing).
void build_ramp(SDL_vectorart_context *ctx, const svg_gradient_t *g) {
  // The ramp stays in the context between fills and is kept when the same stop array comes again
  // with the same count.
  if (g->num_stops < 2 || (g->stops == ctx->ramp_stops && g->num_stops == ctx->ramp_stop_count)) return;
  ctx->ramp_stops = g->stops;
  ctx->ramp_stop_count = g->num_stops;
  // Rounds an offset to its nearest ramp entry: 0 is the first entry and 1 the last.
  const auto entry = [&](const svg_gradient_stop_t &st) { return std::lrint(st.offset * (kRampSize - 1)); };
  const auto word = [&](int a, int r, int gr, int b) {
    return static_cast<Uint32>(a) << 24 | map(ctx->target, (r & 0xFF) << 16 | (gr & 0xFF) << 8 | (b & 0xFF));
  };
  const auto stop_word = [&](const svg_gradient_stop_t &st) {
    return word(static_cast<int>(st.opacity * kOpaque), static_cast<int>(svg_color_get_red(&st.color)),
                static_cast<int>(svg_color_get_green(&st.color)), static_cast<int>(svg_color_get_blue(&st.color)));
  };
  const svg_gradient_stop_t &first = g->stops[0], &last = g->stops[g->num_stops - 1];
  // Entries up to the first stop and from the last one on take a flat colour, since the loop below
  // only fills between stops.
  for (long k = 0; k <= entry(first); ++k) ctx->ramp[k] = stop_word(first);
  for (long k = entry(last); k < kRampSize; ++k) ctx->ramp[k] = stop_word(last);
  for (int s = 0; s + 1 < g->num_stops; ++s) {
    const svg_gradient_stop_t &a = g->stops[s], &b = g->stops[s + 1];
    const long from = entry(a), to = entry(b), m = to - from;
    if (m <= 0) continue;  // stops at one place: the later one takes over there
    const int a0 = static_cast<int>(a.opacity * kOpaque), a1 = static_cast<int>(b.opacity * kOpaque);
    const int r0 = static_cast<int>(svg_color_get_red(&a.color)), r1 = static_cast<int>(svg_color_get_red(&b.color));
    const int g0 = static_cast<int>(svg_color_get_green(&a.color)),
              g1 = static_cast<int>(svg_color_get_green(&b.color));
    const int b0 = static_cast<int>(svg_color_get_blue(&a.color)), b1 = static_cast<int>(svg_color_get_blue(&b.color));
    // Both ends are written: k = 0 gives a's colour and k = m gives b's. Multiplying before
    // dividing keeps the fraction until the end: from 0 to 200 over m = 100, k = 50 gives 100.
    for (long k = 0; k <= m; ++k) {
      ctx->ramp[from + k] = word(static_cast<int>(a0 + k * (a1 - a0) / m), static_cast<int>(r0 + k * (r1 - r0) / m),
                                 static_cast<int>(g0 + k * (g1 - g0) / m), static_cast<int>(b0 + k * (b1 - b0) / m));
    }
  }
}

void setup_gradient(SDL_vectorart_context *ctx, const svg_gradient_t *g) {
  build_ramp(ctx, g);
  ctx->spread = g->spread;
  if (g->type == SVG_GRADIENT_LINEAR) {
    ctx->painter = paint_linear;
    for (int i = 0; i < 4; ++i) ctx->gradient_geometry[i] = ConvertLength(&g->geometry[i]);
  } else {
    ctx->painter = paint_radial;
    // The indices follow the CX, CY, R, FX, FY enum in gradient.cpp, and the result is the order
    // paint_radial reads, so all three must change together.
    const int order[] = {0, 1, 3, 4, 2};  // cx cy fx fy r from cx cy r fx fy
    for (int i = 0; i < 5; ++i) ctx->gradient_geometry[i] = ConvertLength(&g->geometry[order[i]]);
  }
  svg_matrix_t base;
  if (g->units == SVG_COORD_SPACE_USER) {
    // The far corner of the drawing, converted to device pixels, yields the scale back to user
    // units. If a width of 100 becomes 200 pixels, the scale is 0.5 and pixel 50 maps to 25.
    float px = ctx->width, py = ctx->height;
    FixCoords(ctx, &px, &py);
    svg_matrix_init(&base, ctx->width / px, 0, 0, ctx->height / py, 0, 0);
  } else {
    // Three corners of the bounding box in device pixels define a parallelogram, and base becomes
    // the inverse of the mapping that takes the unit square onto it. Corners (10,20), (110,20) and
    // (10,70) give det = 5000, a = 0.01 and d = 0.02, so pixel (60,45) lands on (0.5,0.5).
    float p0x = ctx->bbox[0], p0y = ctx->bbox[1], p1x = ctx->bbox[2], p1y = ctx->bbox[1];
    float p2x = ctx->bbox[0], p2y = ctx->bbox[3];
    FixCoords(ctx, &p0x, &p0y);
    FixCoords(ctx, &p1x, &p1y);
    FixCoords(ctx, &p2x, &p2y);
    const float e1x = p1x - p0x, e1y = p1y - p0y, e2x = p2x - p0x, e2y = p2y - p0y;
    const float det = e1x * e2y - e1y * e2x;
    // A box without area cannot be inverted, so the zero matrix sends every pixel to the origin of
    // the gradient's space.
    if (det == 0) {
      svg_matrix_init(&base, 0, 0, 0, 0, 0, 0);
    } else {
      const float a = e2y / det, b = -e1y / det, c = -e2x / det, d = e1x / det;
      svg_matrix_init(&base, a, b, c, d, -(a * p0x + c * p0y), -(b * p0x + d * p0y));
    }
  }
  // The painters go from pixels to gradient space, the opposite way to the gradient's transform,
  // hence the inverse.
  const double *t = g->transform.m;
  svg_matrix_t inverse;
  svg_matrix_init(&inverse, static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]),
                  static_cast<float>(t[3]), static_cast<float>(t[4]), static_cast<float>(t[5]));
  svg_matrix_invert(&inverse, &inverse);
  svg_matrix_multiply(&ctx->gradient_matrix, &inverse, &base);
}

// Outline points are finite (the engine drops elements whose points are not); huge ones are clamped.
GY_Pos to_64th(float v) {
  // Converts to 1/64 pixel, dropping what is left: 1.5 becomes 96. The clamp precedes the cast and
  // sets in at 4194304 pixels either way.
  const float scaled = v * 64;
  return static_cast<GY_Pos>(scaled > kCoordLimit ? kCoordLimit : scaled < -kCoordLimit ? -kCoordLimit : scaled);
}

}  // namespace

void svg_render_solid(SDL_vectorart_context *ctx) {
  ctx->painter = nullptr;
  const svg_paint_t *paint = ctx->fill_paint;
  SDL_Surface *target = ctx->target;
  if (paint == nullptr || target == nullptr || target->pixels == nullptr) return;
  if (paint->type == SVG_PAINT_TYPE_COLOR) {
    // Opacity 1 gives alpha 255 and 0.5 gives 127. Negative values and NaN fail both comparisons
    // and give 0.
    const double a = kOpaque * ctx->fill_opacity;
    // The low byte of the integer part; opacities outside 0..1 (and NaN) are clamped first to convert defined.
    const int alpha = a >= 0 && a < 2147483647.0 ? static_cast<int>(a) & 0xFF : a >= 2147483647.0 ? 0xFF : 0;
    ctx->solid = static_cast<Uint32>(alpha) << 24 | map(target, paint->p.color.rgb);
    ctx->painter = paint_solid;
  } else if (paint->type == SVG_PAINT_TYPE_GRADIENT) {
    setup_gradient(ctx, paint->p.gradient);
  } else {
    return;  // none, and patterns, which are not drawn
  }
  switch (target->format->BytesPerPixel) {
    case 1: ctx->writer = put_pixel8; break;
    case 2: ctx->writer = put_pixel16; break;
    // Composite surfaces need a meaningful alpha in the result, which the plain 32-bit blend
    // leaves at zero.
    case 4: ctx->writer = (ctx->flags & SVG_FLAG_COMPOSITE) != 0 ? put_pixel32_dest_alpha : put_pixel32; break;
    default: return;
  }
  if (ctx->num_points == 0) return;
  // The converted points belong to this call and are freed at its end. Tags and contours are
  // borrowed from the context, so they must stay in place until rendering is over.
  auto *points = static_cast<GY_Vector *>(std::malloc(sizeof(GY_Vector) * ctx->num_points));
  if (points == nullptr) return;
  for (int i = 0; i < ctx->num_points; ++i) {
    points[i].x = to_64th(ctx->points[2 * i]);
    points[i].y = to_64th(ctx->points[2 * i + 1]);
  }
  GY_Outline outline{};
  outline.n_contours = static_cast<int16_t>(ctx->num_contours);
  outline.n_points = static_cast<int16_t>(ctx->num_points);
  outline.points = points;
  outline.tags = ctx->tags;
  outline.contours = ctx->contours;
  outline.flags = GY_OUTLINE_IGNORE_DROPOUTS | (ctx->fill_rule == 1 ? GY_OUTLINE_EVEN_ODD_FILL : 0);
  GY_Raster_Params params{};
  params.source = &outline;
  // Direct mode delivers spans to the callback instead of filling a bitmap, and the clip flag
  // makes the rasteriser honour clip_box.
  params.flags = GY_RASTER_FLAG_AA | GY_RASTER_FLAG_DIRECT | GY_RASTER_FLAG_CLIP;
  params.gray_spans = spanner;
  params.user = ctx;
  GY_BBox box{0, 0, target->w, target->h};
  // The clip can only shrink the box, never extend it past the surface. The writers do no bounds
  // checks and rely on this: a clip of 20..150 on a target 100 wide becomes 20..100.
  if ((ctx->internal_flags & 1) != 0) {
    if (ctx->clip[0] > box.xMin) box.xMin = ctx->clip[0];
    if (ctx->clip[1] > box.yMin) box.yMin = ctx->clip[1];
    if (ctx->clip[2] < box.xMax) box.xMax = ctx->clip[2];
    if (ctx->clip[3] < box.yMax) box.yMax = ctx->clip[3];
  }
  params.clip_box = box;
  if (box.xMin < box.xMax && box.yMin < box.yMax) {
    GY_Raster raster;
    svg_gy_grays_raster.raster_new(nullptr, &raster);
    // The rasteriser works in the context's pool, so it must receive it before rendering.
    svg_gy_grays_raster.raster_reset(raster, ctx->pool, sizeof ctx->pool);
    svg_gy_grays_raster.raster_render(raster, &params);
    svg_gy_grays_raster.raster_done(raster);
  }
  std::free(points);
}
