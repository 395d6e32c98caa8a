// Drawing the context's layout: line by line and run by run, each run's glyphs rendered into the coverage
// bitmap at the run's own box (cut to the surface first), copied through the run's colour matrix, which leaves
// the bitmap clear again, then its underline and strike-through drawn as spans. Positions are worked out in 64
// bits, so no offset overflows, and nothing outside the bitmap or the surface is ever written.
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <optional>

#include "coverage.h"
#include "pango_abi.h"

namespace textlayout {
namespace {

int64_t pixels(int64_t v) { return (v + 512) >> 10; }

// A run's decorations and colours, from its item's attributes.
struct RunStyle {
  int underline = PANGO_UNDERLINE_NONE;
  bool strikethrough = false;
  const PangoColor *foreground = nullptr, *background = nullptr;
  int rise = 0;
  const PangoAttrShape *shape = nullptr;
};

RunStyle style_of(const PangoItem *item) {
  RunStyle s;
  for (GSList *l = item->analysis.extra_attrs; l != nullptr; l = l->next) {
    const auto *a = static_cast<const PangoAttribute *>(l->data);
    switch (a->klass->type) {
      case PANGO_ATTR_FOREGROUND: s.foreground = &reinterpret_cast<const PangoAttrColor *>(a)->color; break;
      case PANGO_ATTR_BACKGROUND: s.background = &reinterpret_cast<const PangoAttrColor *>(a)->color; break;
      case PANGO_ATTR_UNDERLINE: s.underline = reinterpret_cast<const PangoAttrInt *>(a)->value; break;
      case PANGO_ATTR_STRIKETHROUGH: s.strikethrough = reinterpret_cast<const PangoAttrInt *>(a)->value != 0; break;
      case PANGO_ATTR_RISE: s.rise = reinterpret_cast<const PangoAttrInt *>(a)->value; break;
      case PANGO_ATTR_SHAPE: s.shape = reinterpret_cast<const PangoAttrShape *>(a); break;
      default: break;  // kinds that change nothing drawn here
    }
  }
  return s;
}

SDLTextLayout_Matrix matrix_of(const SDLTextLayout_Matrix &base, const RunStyle &s) {
  SDLTextLayout_Matrix m = base;
  if (s.foreground != nullptr) {
    const guint16 rgb[3] = {s.foreground->red, s.foreground->green, s.foreground->blue};
    for (int n = 0; n < 3; ++n) m.m[n][1] = Uint8(rgb[n] >> 8);
    m.m[3][1] = 255;
    // A transparent background takes the letters' colour, so edges blend towards it, not towards black.
    if (m.m[3][0] == 0)
      for (int n = 0; n < 3; ++n) m.m[n][0] = Uint8(rgb[n] >> 8);
  }
  if (s.background != nullptr) {
    const guint16 rgb[3] = {s.background->red, s.background->green, s.background->blue};
    for (int n = 0; n < 3; ++n) m.m[n][0] = Uint8(rgb[n] >> 8);
    m.m[3][0] = 255;
  }
  return m;
}

// A span in 64-bit coordinates, cut to the surface before it reaches int.
void span64(SDL_Surface *s, const SDLTextLayout_Matrix &m, int64_t y, int64_t x0, int64_t x1) {
  if (y < 0 || y >= s->h || x1 <= 0 || x0 >= s->w) return;
  span(s, m, int(y), int(std::max<int64_t>(x0, 0)), int(std::min<int64_t>(x1, s->w)));
}

class Drawer {
 public:
  // The layout's rectangle on the surface: what drawing clears.
  Drawer(SDLTextLayout_Context *c, SDL_Surface *s, int64_t x, int64_t y, int64_t w, int64_t h)
      : c_(c), s_(s), area_x_(x), area_y_(y), area_w_(w), area_h_(h), cleared_to_(y) {}
  void line(PangoLayoutLine *line, int64_t line_x, int64_t line_y, int64_t line_h, int64_t base);
  // Clears the rows below the last line.
  void finish() { clear(area_x_, cleared_to_, area_w_, area_y_ + area_h_ - cleared_to_); }

 private:
  void glyphs(const PangoLayoutRun &run, const SDLTextLayout_Matrix &m, int64_t x, int64_t y, int64_t w, int64_t h,
              int64_t base);
  void decorations(const RunStyle &style, const SDLTextLayout_Matrix &m, const PangoRectangle &ink,
                   const PangoRectangle &logical, int64_t line_x, int64_t adv, int64_t base_y);

  // The colours of a run's matrix, from the few matrices used last: runs mostly share a handful.
  const CoverageColours &colours(const SDLTextLayout_Matrix &m);
  // Transparent black over (x, y, w, h) cut to the clip rectangle.
  void clear(int64_t x, int64_t y, int64_t w, int64_t h);

  SDLTextLayout_Context *c_;
  SDL_Surface *s_;
  int64_t area_x_, area_y_, area_w_, area_h_;
  int64_t cleared_to_;  // rows of the area above this are cleared or drawn
  struct CachedColours {
    SDLTextLayout_Matrix matrix;
    CoverageColours colours;
  };
  static constexpr int kCachedMatrices = 8;
  std::optional<CachedColours> cached_[kCachedMatrices];
  int next_cached_ = 0;  // the entry replaced next, round robin
};

const CoverageColours &Drawer::colours(const SDLTextLayout_Matrix &m) {
  for (const auto &c : cached_)
    if (c && memcmp(&c->matrix, &m, sizeof m) == 0) return c->colours;
  auto &slot = cached_[next_cached_];
  next_cached_ = (next_cached_ + 1) % kCachedMatrices;
  slot.emplace(CachedColours{m, CoverageColours(m, s_->format)});
  return slot->colours;
}

// Renders the run's glyphs with their baseline at base below the box's top; only the box's part inside the
// surface is rendered, copied and then cleared again.
void Drawer::glyphs(const PangoLayoutRun &run, const SDLTextLayout_Matrix &m, int64_t x, int64_t y, int64_t w,
                    int64_t h, int64_t base) {
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(x + w, s_->w), y1 = std::min<int64_t>(y + h, s_->h);
  if (x1 <= x0 || y1 <= y0) return;
  const int width = int(x1 - x0), height = int(y1 - y0);
  SDLTextLayout_Bitmap *&b = c_->bitmap;
  if (b == nullptr || b->pitch < width || int(b->rows) < height) {
    const int grown_w = std::max(width, b != nullptr ? int(b->width) : 0);
    const int grown_h = std::max(height, b != nullptr ? int(b->rows) : 0);
    bitmap_free(b);
    b = bitmap_new(grown_w, grown_h);
  }
  // Pango clips to the record's width and rows: a view of the bitmap the size of the visible box.
  SDLTextLayout_Bitmap view = *b;
  view.width = unsigned(width);
  view.rows = unsigned(height);
  pango_ft2_render(&view, run.item->analysis.font, run.glyphs, int(x - x0), int(y + base - y0));
  if (!take_coverage(view, s_, colours(m), int(x0), int(y0), width, height))
    for (int j = 0; j < height; ++j) memset(b->buffer + size_t(j) * size_t(b->pitch), 0, size_t(width));
}

void Drawer::decorations(const RunStyle &style, const SDLTextLayout_Matrix &m, const PangoRectangle &ink,
                         const PangoRectangle &logical, int64_t line_x, int64_t adv, int64_t base_y) {
  const int64_t xa = line_x + pixels(adv + ink.x), xb = line_x + pixels(adv + int64_t(ink.x) + ink.width);
  switch (style.underline) {
    case PANGO_UNDERLINE_SINGLE: span64(s_, m, base_y + 2, xa, xb); break;
    case PANGO_UNDERLINE_DOUBLE:
      span64(s_, m, base_y + 4, xa, xb);
      span64(s_, m, base_y + 2, xa, xb);
      break;
    case PANGO_UNDERLINE_LOW: span64(s_, m, base_y + pixels(int64_t(ink.y) + ink.height), xa, xb); break;
    case PANGO_UNDERLINE_ERROR: {
      // Two-pixel dashes alternating between two rows; those left of the surface are skipped, not drawn.
      int64_t i = std::max<int64_t>(0, (-2 - (xa - 1)) / 2);
      for (int64_t p = xa - 1 + 2 * i; p <= xb && p < s_->w; p += 2, ++i)
        span64(s_, m, base_y + (i % 2 == 0 ? 3 : 2), p, std::min(p + 1, xb));
      break;
    }
    default: break;
  }
  if (style.strikethrough) {
    span64(s_, m, base_y + pixels(logical.y + logical.height / 2), line_x + pixels(adv + logical.x),
           line_x + pixels(adv + int64_t(logical.x) + logical.width));
  }
}

void Drawer::clear(int64_t x, int64_t y, int64_t w, int64_t h) {
  const SDL_Rect &clip = s_->clip_rect;
  const int64_t x0 = std::max<int64_t>(x, clip.x), y0 = std::max<int64_t>(y, clip.y);
  const int64_t x1 = std::min<int64_t>(x + w, clip.x + clip.w), y1 = std::min<int64_t>(y + h, clip.y + clip.h);
  if (x1 <= x0 || y1 <= y0) return;
  SDL_Rect r = {Sint16(x0), Sint16(y0), Uint16(x1 - x0), Uint16(y1 - y0)};
  SDL_FillRect(s_, &r, SDL_MapRGBA(s_->format, 0, 0, 0, 0));
}

void Drawer::line(PangoLayoutLine *line, int64_t line_x, int64_t line_y, int64_t line_h, int64_t base) {
  // The runs' boxes tile the line from its start, and each box is written whole: only what they leave of the
  // layout's rectangle is cleared. A risen or shaped run leaves its part of the line open, so such a line is
  // cleared whole.
  bool tiled = true;
  for (GSList *l = line->runs; l != nullptr && tiled; l = l->next) {
    const RunStyle style = style_of(static_cast<const PangoLayoutRun *>(l->data)->item);
    tiled = style.rise == 0 && style.shape == nullptr;
  }
  if (line_y > cleared_to_) clear(area_x_, cleared_to_, area_w_, line_y - cleared_to_);
  if (tiled) clear(area_x_, line_y, line_x - area_x_, line_h);
  else clear(area_x_, line_y, area_w_, line_h);
  cleared_to_ = std::max(cleared_to_, line_y + line_h);

  int64_t adv = 0;
  for (GSList *l = line->runs; l != nullptr; l = l->next) {
    const auto &run = *static_cast<const PangoLayoutRun *>(l->data);
    const RunStyle style = style_of(run.item);
    const SDLTextLayout_Matrix m = matrix_of(c_->color_matrix, style);
    const int64_t base_y = line_y + base - pixels(style.rise);
    PangoRectangle ink = {}, logical = {};
    if (style.shape != nullptr) {
      ink = style.shape->ink_rect;
      logical = style.shape->logical_rect;
    } else {
      // The advance alone places the box; the extents, which look up every glyph, only serve decorations.
      if (style.underline != PANGO_UNDERLINE_NONE || style.strikethrough)
        pango_glyph_string_extents(run.glyphs, run.item->analysis.font, &ink, &logical);
      else logical.width = pango_glyph_string_get_width(run.glyphs);
      const int64_t left = line_x + pixels(adv);
      glyphs(run, m, left, base_y - base, line_x + pixels(adv + logical.width) - left, line_h, base);
    }
    decorations(style, m, ink, logical, line_x, adv, base_y);
    adv += logical.width;
  }
  // Right of the last box; it never overlaps a box, so clearing it after the drawing is the same.
  if (tiled) {
    const int64_t end = line_x + pixels(adv);
    clear(end, line_y, area_x_ + area_w_ - end, line_h);
  }
}

}  // namespace
}  // namespace textlayout

using namespace textlayout;

extern "C" void SDLTextLayout_Draw(SDLTextLayout_Context *c, SDL_Surface *surface, int x, int y) {
  if (surface == nullptr) {
    SDL_SetError("surface is NULL");
    return;
  }
  if (c == nullptr) return;
  PangoRectangle logical;
  pango_layout_get_extents(c->layout, nullptr, &logical);
  // Only the layout's own rectangle is cleared (or drawn): the rest of a caller's surface stays as it was.
  Drawer drawer(c, surface, x, y, pixels(logical.width), pixels(logical.height));
  PangoLayoutIter *iter = pango_layout_get_iter(c->layout);
  do {
    PangoRectangle line;
    pango_layout_iter_get_line_extents(iter, nullptr, &line);
    // The baseline is rounded once, from the layout's top, as Pango's own rendering places it.
    const int64_t base = pixels(pango_layout_iter_get_baseline(iter)) - pixels(line.y);
    drawer.line(pango_layout_iter_get_line_readonly(iter), x + pixels(line.x), y + pixels(line.y), pixels(line.height),
                base);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  drawer.finish();
}

extern "C" SDL_Surface *SDLTextLayout_CreateSurfaceDraw(SDLTextLayout_Context *c) {
  if (c == nullptr) return nullptr;
  PangoRectangle logical;
  pango_layout_get_extents(c->layout, nullptr, &logical);
  const int64_t w = std::max<int64_t>(pixels(logical.width), c->min_width);
  const int64_t h = std::max<int64_t>(pixels(logical.height), c->min_height);
  // SDL 1.2 keeps the pitch in 16 bits and the pixel count in an int: larger surfaces would be cut short.
  const int64_t pitch = (w * std::max(c->surface_depth, 8) / 8 + 3) & ~int64_t(3);
  SDL_Surface *s = nullptr;
  if (pitch <= 0xFFFF && pitch * h <= INT_MAX) {
    s = SDL_CreateRGBSurface(c->surface_flags, int(w), int(h), c->surface_depth, c->surface_rmask, c->surface_gmask,
                             c->surface_bmask, c->surface_amask);
  }
  SDLTextLayout_Draw(c, s, 0, 0);
  return s;
}
