// The Win32 printing surface: a document back end on a printer DC, behind a paginated surface. It answers
// which operations GDI prints as they are (paths with solid brushes and geometric pens, clip paths, DIB
// images, rectangle gradients on PostScript level 3 printers, GDI text), prints those, and takes the
// rest as fallback images through StretchDIBits.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "document.h"
#include "font.h"
#include "image_surface.h"
#include "matrix.h"
#include "meta_surface.h"
#include "paginated_surface.h"
#include "pattern.h"
#include "scaled_font_subsets.h"
#include "stroke.h"
#include "surface_ops.h"
#include "win32_surface.h"

// The installed header declares its own DC handle, without the platform's header: it must be the platform's.
static_assert(std::is_same_v<decltype(&canvas_win32_printing_surface_create), canvas_surface_t *(*)(HGDIOBJ)>,
              "canvas-win32.h's HDC is the GDI handle");

namespace {

// Shared state of the back end. The drawing functions receive it as a void pointer and cast it
// back. It comes zeroed from calloc, so the brushes, has_ctm and page_open start out as null and
// false.
struct printing_t {
  canvas_win32_surface_t win32;  // first: the Win32 surface's finish and extents work on it
  // In CLASSIFY mode paint, fill, stroke and show_glyphs just answer whether GDI can print the
  // operation. In the other modes they draw.
  canvas_paginated_mode_t paginated_mode;
  canvas_content_t content;  // colour only while a colour-only recording is replayed
  bool path_empty;  // no line or curve since the path began
  bool has_ctm;
  // Holds the page's transform, except while a recording's tile or a glyph's outline is being
  // emitted. Then it carries that tile's or glyph's own matrix and is put back afterwards.
  canvas_matrix_t gdi_ctm;  // device space to the DC's logical space
  // Both are null outside a select_solid_brush and done_solid_brush pair. The old brush is kept so
  // that the new one can be deselected before it is deleted.
  HBRUSH brush, old_brush;
  canvas_scaled_font_subsets_t *font_subsets;  // finds the Unicode values of Type 1 glyphs
  bool page_open;  // the page's two saves are on the DC
};

printing_t *printing_of(void *surface) { return static_cast<printing_t *>(surface); }

HDC dc_of(printing_t *surface) { return surface->win32.dc; }

// GDI takes the x and y results of the first unit vector, then those of the second, then the
// offset, hence xx, yx, xy, yy. printing_start_page reads an XFORM back in the same order.
XFORM xform_of(const canvas_matrix_t &m) {
  return {static_cast<FLOAT>(m.xx), static_cast<FLOAT>(m.yx), static_cast<FLOAT>(m.xy),
          static_cast<FLOAT>(m.yy), static_cast<FLOAT>(m.x0), static_cast<FLOAT>(m.y0)};
}

// GDI coordinates are 32-bit: what lies beyond is pinned to the range rather than converted out of it.
LONG to_gdi(double v) {
  constexpr double limit = 1 << 30;
  // The negated comparison is also true for a NaN, which therefore lands on the lower limit
  // instead of reaching an undefined conversion.
  if (!(v > -limit)) return static_cast<LONG>(-limit);
  if (!(v < limit)) return static_cast<LONG>(limit);
  return static_cast<LONG>(v);  // truncated, as GDI takes it
}

// ---- what GDI prints ----

bool is_meta(const canvas_pattern_t *pattern) {
  return pattern->type == CANVAS_PATTERN_TYPE_SURFACE &&
         _canvas_surface_is_meta(reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface);
}

// NONE and PAD count as not repeating. For those the painters use a single tile or gradient range,
// starting at the pattern's origin.
bool repeats(const canvas_pattern_t *pattern) {
  return pattern->extend == CANVAS_EXTEND_REPEAT || pattern->extend == CANVAS_EXTEND_REFLECT;
}

// A repeated source whose tiles over the page would take more calls than this is left to a fallback image:
// a tiny tile over a large page would otherwise print for hours.
constexpr double max_tiles = 1 << 16;

// The page's box in pattern space.
void page_in_pattern_space(const printing_t *surface, const canvas_pattern_t *pattern, double *width, double *height) {
  // The extents are in device space, and a pattern's matrix leads from device space to pattern
  // space, so the box can be passed through it directly.
  const canvas_rectangle_int_t &page = surface->win32.extents;
  double x1 = page.x, y1 = page.y;
  double x2 = x1 + static_cast<double>(page.width), y2 = y1 + static_cast<double>(page.height);
  // Under a rotation the result is the box around the turned page, so the tile counts made from it
  // come out too high rather than too low.
  _canvas_matrix_transform_bounding_box(&pattern->matrix, &x1, &y1, &x2, &y2, nullptr);
  *width = x2 - x1;
  *height = y2 - y1;
}

// Estimates the calls or rectangles a repeat would cost, before anything is drawn. It is asked
// through pattern_supported during classification, when the operation can still become a fallback
// image.
bool too_many_tiles(const printing_t *surface, const canvas_pattern_t *pattern) {
  double width, height;
  page_in_pattern_space(surface, pattern, &width, &height);
  if (pattern->type == CANVAS_PATTERN_TYPE_LINEAR) {
    const auto *linear = reinterpret_cast<const canvas_linear_pattern_t *>(pattern);
    // A gradient's tile is its length. A page diagonal of 8602 and a length of 0.1 give about
    // 86025 ranges, above the limit of 65536. With a length of 10 it is about 862, which passes.
    const double d = std::hypot(_canvas_fixed_to_double(linear->p2.x - linear->p1.x),
                                _canvas_fixed_to_double(linear->p2.y - linear->p1.y));
    // A zero length is not counted, since paint_linear_pattern makes no ranges for it. The negated
    // comparison makes a NaN count as too many.
    return d > 0 && !(std::hypot(width, height) / d + 2 <= max_tiles);
  }
  canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  canvas_rectangle_int_t tile;
  if (_canvas_surface_get_extents(s, &tile) != CANVAS_STATUS_SUCCESS) return false;  // unbounded: one tile
  // An empty tile would divide by zero below. It costs nothing to repeat: an empty image is not
  // drawn, and an empty recording is replayed once.
  if (tile.width == 0 || tile.height == 0) return false;
  // One is added because the tile grid need not line up with the page. A page of 5000 by 7000 with
  // tiles of 10 by 10 gives 501 times 701, or 351201, which is too many. Tiles of 50 by 50 give
  // 101 times 141, or 14241, which is accepted.
  const double columns = std::ceil(width / tile.width) + 1, rows = std::ceil(height / tile.height) + 1;
  return !(columns * rows <= max_tiles);
}

// Judges the pattern alone, without operator or opacity. What passes here must have a branch in
// paint_pattern, because the drawing pass asserts the same answer.
bool pattern_supported(const printing_t *surface, const canvas_pattern_t *pattern) {
  switch (pattern->type) {
    case CANVAS_PATTERN_TYPE_SOLID: return true;
    case CANVAS_PATTERN_TYPE_SURFACE: {
      const canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
      // A source must be a recording to replay, a Win32 surface, or a back end that can hand out
      // an image. A null acquire_source_image means that there would be no pixels to read.
      if (!_canvas_surface_is_meta(s) && !_canvas_surface_is_win32(s) && s->backend->acquire_source_image == nullptr)
        return false;
      if (pattern->extend != CANVAS_EXTEND_NONE && pattern->extend != CANVAS_EXTEND_REPEAT &&
          pattern->extend != CANVAS_EXTEND_REFLECT && pattern->extend != CANVAS_EXTEND_PAD)
        return false;
      return !repeats(pattern) || !too_many_tiles(surface, pattern);
    }
    case CANVAS_PATTERN_TYPE_LINEAR:
      // Linear gradients need GradientFill on the printer, which
      // canvas_win32_printing_surface_create probes once and records in this flag.
      return (surface->win32.flags & CANVAS_WIN32_SURFACE_CAN_RECT_GRADIENT) != 0 &&
             (!repeats(pattern) || !too_many_tiles(surface, pattern));
    default: return false;
  }
}

// An image printed over what is there must be opaque: GDI has no alpha on a printer.
canvas_int_status_t image_opacity(const canvas_pattern_t *pattern) {
  canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  canvas_image_surface_t *image = nullptr;
  void *extra = nullptr;
  canvas_int_status_t status = _canvas_surface_acquire_source_image(s, &image, &extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = canvas_surface_status(&image->base);
  // RGB24 carries no alpha and is opaque as it stands. An ARGB32 image is scanned until the first
  // pixel whose top byte is not 0xFF. The remaining formats count as translucent without a scan.
  if (status == CANVAS_STATUS_SUCCESS && image->format != CANVAS_FORMAT_RGB24) {
    bool opaque = image->format == CANVAS_FORMAT_ARGB32;
    for (int y = 0; y < image->height && opaque; y++) {
      const auto *row = reinterpret_cast<const uint32_t *>(image->data + static_cast<ptrdiff_t>(y) * image->stride);
      for (int x = 0; x < image->width && opaque; x++) opaque = (row[x] >> 24) == 0xFF;
    }
    // This answer is not a refusal. It says that the operation can be printed once its
    // transparency has been resolved against what lies beneath.
    if (!opaque) status = CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY;
  }
  // Runs whatever the status became, as the image was acquired above and must be given back with
  // the same extra pointer.
  _canvas_surface_release_source_image(s, image, extra);
  return status;
}

// The classification shared by paint, fill, stroke and glyphs. The order of the tests matters:
// unsupported patterns and operators are turned away first, then recordings are sent to be
// analysed by their contents, and opacity is looked at last.
canvas_int_status_t analyze_operation(const printing_t *surface, canvas_operator_t op,
                                      const canvas_pattern_t *pattern) {
  if (!pattern_supported(surface, pattern)) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (op != CANVAS_OPERATOR_SOURCE && op != CANVAS_OPERATOR_OVER && op != CANVAS_OPERATOR_CLEAR)
    return CANVAS_INT_STATUS_UNSUPPORTED;
  // Comes before the SOURCE shortcut, because a recording may contain operations that GDI cannot
  // print whatever operator it is painted with.
  if (is_meta(pattern)) return CANVAS_INT_STATUS_ANALYZE_META_PATTERN;
  // These operators replace what is underneath, so the source's alpha has nothing to blend with
  // and needs no test.
  if (op == CANVAS_OPERATOR_SOURCE || op == CANVAS_OPERATOR_CLEAR) return CANVAS_STATUS_SUCCESS;
  if (pattern->type == CANVAS_PATTERN_TYPE_SURFACE) return image_opacity(pattern);
  return _canvas_pattern_is_opaque(pattern) ? canvas_int_status_t{CANVAS_STATUS_SUCCESS}
                                            : canvas_int_status_t{CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY};
}

[[maybe_unused]] bool operation_supported(const printing_t *surface, canvas_operator_t op,
                                          const canvas_pattern_t *pattern) {
  return analyze_operation(surface, op, pattern) != CANVAS_INT_STATUS_UNSUPPORTED;
}

// Clear prints the page's colour: white paper, or black under a colour-only recording.
struct operation_t {
  canvas_operator_t op;
  const canvas_pattern_t *source;
  // After a clear, source points into this member. The operation must therefore stay where it is
  // while source is in use: a copy would still point at the old object.
  canvas_solid_pattern_t clear;
};

// Called at the start of each drawing entry point, before the mode is looked at, so that
// classification and drawing judge the same operator and source.
void resolve_clear(const printing_t *surface, canvas_operator_t op, const canvas_pattern_t *source, operation_t *out) {
  out->op = op;
  out->source = source;
  if (op != CANVAS_OPERATOR_CLEAR) return;
  // With COLOR_ALPHA content the backdrop is the paper. A colour-only recording instead starts
  // from the black that paint_meta_pattern lays down.
  const canvas_color_t *colour = _canvas_stock_color(
      surface->content == CANVAS_CONTENT_COLOR_ALPHA ? CANVAS_STOCK_WHITE : CANVAS_STOCK_BLACK);
  _canvas_pattern_init_solid(&out->clear, colour, CANVAS_CONTENT_COLOR);
  out->op = CANVAS_OPERATOR_SOURCE;
  out->source = &out->clear.base;
}

// The colour GDI prints: translucency blended into the white page.
COLORREF flatten_transparency(const printing_t *surface, const canvas_color_t &colour) {
  // The channels are 16 bits wide and GDI takes 8, so the high bytes are used.
  int red = colour.red_short >> 8, green = colour.green_short >> 8, blue = colour.blue_short >> 8;
  if (colour.alpha_short < 0xFF00 && surface->content == CANVAS_CONTENT_COLOR_ALPHA) {
    // The channels are already multiplied by alpha, so blending with white just adds the uncovered
    // share. Half transparent red has alpha 128 and red 128. The paper adds 127, giving 255, 127,
    // 127. In colour-only content nothing is added, which amounts to blending with black.
    const int paper = 255 - (colour.alpha_short >> 8);
    red += paper, green += paper, blue += paper;
  }
  return RGB(red, green, blue);
}

canvas_status_t gdi_error(const char *context) { return _canvas_win32_print_gdi_error(context); }

// ---- paths ----

POINT logical_point(const printing_t *surface, const canvas_point_t *point) {
  // Without a transform the fixed-point value is floored directly, so -0.5 becomes -1. The
  // transformed branch goes through to_gdi, which truncates and pins to the range.
  if (!surface->has_ctm) return {_canvas_fixed_integer_floor(point->x), _canvas_fixed_integer_floor(point->y)};
  double x = _canvas_fixed_to_double(point->x), y = _canvas_fixed_to_double(point->y);
  canvas_matrix_transform_point(&surface->gdi_ctm, &x, &y);
  return {to_gdi(x), to_gdi(y)};
}

// A move leaves path_empty as it is. A path made of moves alone thus still counts as empty, and
// the painters can skip it.
canvas_status_t path_move_to(void *closure, const canvas_point_t *point) {
  auto *surface = printing_of(closure);
  const POINT p = logical_point(surface, point);
  return MoveToEx(dc_of(surface), p.x, p.y, nullptr) ? CANVAS_STATUS_SUCCESS
                                                     : gdi_error("_canvas_win32_printing_surface_path_move_to");
}

canvas_status_t path_line_to(void *closure, const canvas_point_t *point) {
  auto *surface = printing_of(closure);
  surface->path_empty = false;
  const POINT p = logical_point(surface, point);
  return LineTo(dc_of(surface), p.x, p.y) ? CANVAS_STATUS_SUCCESS
                                          : gdi_error("_canvas_win32_printing_surface_path_line_to");
}

canvas_status_t path_curve_to(void *closure, const canvas_point_t *b, const canvas_point_t *c,
                              const canvas_point_t *d) {
  auto *surface = printing_of(closure);
  surface->path_empty = false;
  // PolyBezierTo starts at the current position, so it takes just the two control points and the
  // end point. The start comes from the move, line or curve before.
  const POINT points[3] = {logical_point(surface, b), logical_point(surface, c), logical_point(surface, d)};
  return PolyBezierTo(dc_of(surface), points, 3) ? CANVAS_STATUS_SUCCESS
                                                 : gdi_error("_canvas_win32_printing_surface_path_curve_to");
}

canvas_status_t path_close_path(void *closure) {
  auto *surface = printing_of(closure);
  return CloseFigure(dc_of(surface)) ? CANVAS_STATUS_SUCCESS
                                     : gdi_error("_canvas_win32_printing_surface_path_close_path");
}

// Sends the path's segments to the DC, through whatever gdi_ctm holds at the time. The caller must
// have opened a path with BeginPath; build_path and show_outlines do this in their own ways.
canvas_status_t emit_path(printing_t *surface, const canvas_path_fixed_t *path) {
  return _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, path_move_to, path_line_to, path_curve_to,
                                      path_close_path, surface);
}

// The path between BeginPath and EndPath.
canvas_status_t build_path(printing_t *surface, const canvas_path_fixed_t *path) {
  // Must be reset before the segments are emitted, as the line and curve callbacks clear it and
  // printing_fill reads it afterwards.
  surface->path_empty = true;
  if (!BeginPath(dc_of(surface))) return gdi_error("_canvas_win32_printing_surface_emit_path:BeginPath");
  canvas_status_t status = emit_path(surface, path);
  // EndPath is called even after a segment failed, so that the DC is not left recording later
  // calls into the path. The first error is the one reported.
  if (!EndPath(dc_of(surface)) && status == CANVAS_STATUS_SUCCESS)
    status = gdi_error("_canvas_win32_printing_surface_emit_path:EndPath");
  return status;
}

int fill_mode(canvas_fill_rule_t rule) { return rule == CANVAS_FILL_RULE_EVEN_ODD ? ALTERNATE : WINDING; }

// ---- paint sources ----

canvas_status_t select_solid_brush(printing_t *surface, const canvas_pattern_t *source) {
  const auto *solid = reinterpret_cast<const canvas_solid_pattern_t *>(source);
  // GDI has no alpha here, so the brush gets the flattened colour. If the creation fails, both
  // brush fields stay null and the caller must not call done_solid_brush.
  surface->brush = CreateSolidBrush(flatten_transparency(surface, solid->color));
  if (surface->brush == nullptr) return gdi_error("_canvas_win32_surface_select_solid_brush(CreateSolidBrush)");
  surface->old_brush = SelectObject(dc_of(surface), surface->brush);
  return CANVAS_STATUS_SUCCESS;
}

void done_solid_brush(printing_t *surface) {
  // GDI cannot delete an object that is selected into a DC, so the old brush goes back first.
  if (surface->old_brush != nullptr) SelectObject(dc_of(surface), surface->old_brush);
  DeleteObject(surface->brush);
  surface->brush = surface->old_brush = nullptr;
}

// GetClipBox answers in logical coordinates, under the world transform in force. Callers use this:
// they set a pattern's transform first and so get the clip in the pattern's own space. An empty
// clip is no error and gives an empty box.
canvas_status_t clip_box(printing_t *surface, RECT *box) {
  if (GetClipBox(dc_of(surface), box) == ERROR) return gdi_error("_canvas_win32_printing_surface_get_clip_box");
  return CANVAS_STATUS_SUCCESS;
}

// Covers the current clip with one colour. The rectangle is the clip's bounding box, and GDI trims
// it to the clip's real shape.
canvas_status_t paint_solid_pattern(printing_t *surface, const canvas_pattern_t *source) {
  RECT box;
  canvas_status_t status = clip_box(surface, &box);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = select_solid_brush(surface, source);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (!FillRect(dc_of(surface), &box, surface->brush))
    status = gdi_error("_canvas_win32_printing_surface_paint(FillRect)");
  done_solid_brush(surface);
  return status;
}

// The first and one-past-last tile along an axis that cover a clip running from low to high.
void tile_range(double low, double high, double size, int64_t *first, int64_t *end) {
  *first = static_cast<int64_t>(std::floor(low / size));
  *end = static_cast<int64_t>(std::ceil(high / size));
}

// Replaces the DC's world transform rather than adding to it, so the matrix must already include
// gdi_ctm. It works only in GM_ADVANCED mode, which printing_start_page sets.
canvas_status_t set_world_transform(printing_t *surface, const canvas_matrix_t &m, const char *context) {
  const XFORM x = xform_of(m);
  return SetWorldTransform(dc_of(surface), &x) ? CANVAS_STATUS_SUCCESS : gdi_error(context);
}

// Draws the image in a world space whose unit is one image pixel, so that a tile is a plain
// rectangle at a multiple of the image's size and GDI does the scaling and rotation. Expects a
// non-empty image with 32-bit rows and no padding.
canvas_status_t draw_image_tiles(printing_t *surface, const canvas_pattern_t *pattern, canvas_image_surface_t *image) {
  BITMAPINFO info = {};
  // The negative height tells GDI that the rows run from top to bottom, as the image stores them.
  // With a positive one the picture would print upside down.
  info.bmiHeader = {40, image->width, -image->height, 1, 32, BI_RGB, 0, 2834, 2834, 0, 0};
  canvas_matrix_t m = pattern->matrix;
  // The pattern's matrix leads from device to image and is needed the other way round. It must be
  // invertible by the time it gets here.
  [[maybe_unused]] canvas_status_t inverted = canvas_matrix_invert(&m);
  assert(inverted == CANVAS_STATUS_SUCCESS);
  // Image space goes to device space first and then through the page's transform, because the DC
  // itself was set to identity at the page's start.
  canvas_matrix_multiply(&m, &m, &surface->gdi_ctm);
  HDC dc = dc_of(surface);
  if (SaveDC(dc) == 0) return gdi_error("_canvas_win32_printing_surface_paint_image_pattern:SaveDC");
  canvas_status_t status = set_world_transform(surface, m, "_win32_scaled_font_set_world_transform");
  // The old mode stays 0 if the transform failed or the mode could not be set, and the reset below
  // is then skipped.
  const int old_mode = status == CANVAS_STATUS_SUCCESS ? SetStretchBltMode(dc, HALFTONE) : 0;
  RECT clip = {0, 0, 0, 0};
  if (status == CANVAS_STATUS_SUCCESS) status = clip_box(surface, &clip);
  // Without a repeat there is one tile, at the origin.
  int64_t x1 = 0, x2 = 1, y1 = 0, y2 = 1;
  if (status == CANVAS_STATUS_SUCCESS && repeats(pattern)) {
    // The clip is in image pixels here. With an image 100 wide and a clip from -30 to 250, first
    // is floor(-0.3), or -1, and end is ceil(2.5), or 3, so columns -1 to 2 are drawn.
    tile_range(clip.left, clip.right, image->width, &x1, &x2);
    tile_range(clip.top, clip.bottom, image->height, &y1, &y2);
  }
  for (int64_t row = y1; row < y2 && status == CANVAS_STATUS_SUCCESS; row++)
    for (int64_t column = x1; column < x2 && status == CANVAS_STATUS_SUCCESS; column++)
      if (StretchDIBits(dc, to_gdi(static_cast<double>(column) * image->width),
                        to_gdi(static_cast<double>(row) * image->height), image->width, image->height, 0, 0,
                        image->width, image->height, image->data, &info, DIB_RGB_COLORS, SRCCOPY) == 0)
        status = gdi_error("_canvas_win32_printing_surface_paint(StretchDIBits)");
  if (old_mode != 0) SetStretchBltMode(dc, old_mode);
  // Takes back the world transform set above, so the caller finds the DC as it left it.
  RestoreDC(dc, -1);
  return status;
}

// An image on the printer: RGB24 rows as they lie, anything else first flattened onto the page's colour.
canvas_int_status_t paint_image_pattern(printing_t *surface, const canvas_pattern_t *pattern) {
  // The flag comes from the DC's capabilities, gathered when the surface was created.
  if (!(surface->win32.flags & CANVAS_WIN32_SURFACE_CAN_STRETCHDIB)) return CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_surface_t *source = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  canvas_image_surface_t *image = nullptr;
  void *extra = nullptr;
  canvas_int_status_t acquired = _canvas_surface_acquire_source_image(source, &image, &extra);
  if (acquired != CANVAS_STATUS_SUCCESS) return acquired;
  canvas_status_t status = canvas_surface_status(&image->base);
  canvas_surface_t *flat = nullptr;
  // An image without pixels paints nothing and reports success.
  if (status == CANVAS_STATUS_SUCCESS && image->width > 0 && image->height > 0) {
    canvas_image_surface_t *drawn = image;
    // GDI works out a 32-bit row as 4 bytes times the width and has no field for a stride. Rows
    // with padding would come out slanted, so such an image is copied as well.
    if (image->format != CANVAS_FORMAT_RGB24 || image->stride != 4 * image->width) {
      flat = canvas_image_surface_create(CANVAS_FORMAT_RGB24, image->width, image->height);
      status = canvas_surface_status(flat);
      if (status == CANVAS_STATUS_SUCCESS) {
        const canvas_color_t *page = _canvas_stock_color(
            surface->content == CANVAS_CONTENT_COLOR_ALPHA ? CANVAS_STOCK_WHITE : CANVAS_STOCK_BLACK);
        // The backdrop has to be there before the image is composited OVER it. Where the source is
        // translucent this colour shows through, in the same way as in flatten_transparency.
        status = static_cast<canvas_status_t>(
            _canvas_surface_fill_rectangle(flat, CANVAS_OPERATOR_SOURCE, page, 0, 0, image->width, image->height));
      }
      if (status == CANVAS_STATUS_SUCCESS) {
        canvas_surface_pattern_t over;
        _canvas_pattern_init_for_surface(&over, &image->base);
        status = _canvas_surface_composite(CANVAS_OPERATOR_OVER, &over.base, nullptr, flat, 0, 0, 0, 0, 0, 0,
                                           static_cast<unsigned>(image->width), static_cast<unsigned>(image->height));
        _canvas_pattern_fini(&over.base);
      }
      drawn = reinterpret_cast<canvas_image_surface_t *>(flat);
    }
    if (status == CANVAS_STATUS_SUCCESS) status = draw_image_tiles(surface, pattern, drawn);
  }
  canvas_surface_destroy(flat);
  // The release needs the same source, image and extra as the acquire. It comes after drawing, as
  // an RGB24 image may have been printed straight from these pixels.
  _canvas_surface_release_source_image(source, image, extra);
  return status;
}

canvas_int_status_t paint_pattern(printing_t *surface, const canvas_pattern_t *pattern);

// Undoes the given number of saves in one call: a negative argument counts back from the top of
// the DC's stack. An earlier error in status wins over a failure to restore, so it can wrap the
// final return of a function.
canvas_status_t restore_dc(printing_t *surface, int levels, canvas_status_t status) {
  if (!RestoreDC(dc_of(surface), -levels) && status == CANVAS_STATUS_SUCCESS)
    return gdi_error("_canvas_win32_printing_surface:RestoreDC");
  return status;
}

canvas_status_t save_dc(printing_t *surface) {
  return SaveDC(dc_of(surface)) != 0 ? CANVAS_STATUS_SUCCESS : gdi_error("_canvas_win32_printing_surface:SaveDC");
}

// One tile of a recording: its native commands replayed under the tile's own clip.
canvas_status_t paint_meta_tile(printing_t *surface, canvas_surface_t *recording, const canvas_matrix_t &tile,
                                const canvas_rectangle_int_t *bounds) {
  // This first save holds the DC as it was before the tile's clip, so that the next tile starts
  // from the full clip again.
  canvas_status_t status = save_dc(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The replay draws through the tile's matrix from here on. This function does not put the old
  // one back; paint_meta_pattern does so after its last tile.
  surface->gdi_ctm = tile;
  surface->has_ctm = !_canvas_matrix_is_identity(&tile);
  HDC dc = dc_of(surface);
  if (bounds != nullptr) {
    const double w = bounds->width, h = bounds->height;
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    POINT p[4];
    // The corners are transformed one by one and joined as a path, since a rotated or skewed tile
    // is not an upright rectangle in logical space.
    for (int i = 0; i < 4; i++) {
      double x = corners[i][0] + bounds->x, y = corners[i][1] + bounds->y;
      canvas_matrix_transform_point(&tile, &x, &y);
      p[i] = {to_gdi(x), to_gdi(y)};
    }
    const bool drawn = BeginPath(dc) && MoveToEx(dc, p[0].x, p[0].y, nullptr) && LineTo(dc, p[1].x, p[1].y) &&
                       LineTo(dc, p[2].x, p[2].y) && LineTo(dc, p[3].x, p[3].y) && CloseFigure(dc) && EndPath(dc) &&
                       SelectClipPath(dc, RGN_AND);
    // Stands for a failure of any call in the chain above, which stops at the first one that
    // fails.
    if (!drawn) status = gdi_error("_canvas_win32_printing_surface_paint_meta_pattern:SelectClipPath");
  }
  // The second save mirrors what printing_start_page does. A clip reset inside the recording pops
  // one level and saves again, and so comes back to the tile's clip instead of the page's.
  if (status == CANVAS_STATUS_SUCCESS) status = save_dc(surface);
  // At this point one save is on the stack, whether the clip or the second save failed.
  if (status != CANVAS_STATUS_SUCCESS) return restore_dc(surface, 1, status);
  // The commands come back into this same surface's paint, fill, stroke, clip and glyph functions,
  // which use the gdi_ctm and content set for the tile. The NATIVE region selects the commands
  // that were classified as printable.
  status = _canvas_meta_surface_replay_region(recording, &surface->win32.base, CANVAS_REPLAY_REGION_NATIVE);
  assert(status != static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED));
  return restore_dc(surface, 2, status);
}

// Prints a recording by replaying it, once per visible tile. Since a recording can itself paint
// recordings, this function can be entered again during a replay. It therefore keeps the surface's
// transform and content in locals and puts them back.
canvas_status_t paint_meta_pattern(printing_t *surface, const canvas_pattern_t *pattern) {
  canvas_surface_t *recording = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  canvas_matrix_t to_device = pattern->matrix;
  [[maybe_unused]] canvas_status_t inverted = canvas_matrix_invert(&to_device);
  assert(inverted == CANVAS_STATUS_SUCCESS);
  const canvas_matrix_t old_ctm = surface->gdi_ctm;
  const bool old_has_ctm = surface->has_ctm;
  const canvas_content_t old_content = surface->content;
  // Leads from the recording's space to the device and on to logical space. In a nested recording,
  // old_ctm is already the outer tile's matrix.
  canvas_matrix_multiply(&to_device, &to_device, &old_ctm);
  canvas_status_t status = save_dc(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_rectangle_int_t extents;
  canvas_int_status_t bounded = _canvas_surface_get_extents(recording, &extents);
  // UNSUPPORTED means that the recording has no bounds, which is allowed. Other failures end here,
  // before the surface's state has been touched.
  if (bounded != CANVAS_STATUS_SUCCESS && bounded != CANVAS_INT_STATUS_UNSUPPORTED)
    return restore_dc(surface, 1, static_cast<canvas_status_t>(bounded));
  // An unbounded recording is one tile without a tile clip.
  const bool has_bounds = bounded == CANVAS_STATUS_SUCCESS && extents.width > 0 && extents.height > 0;
  HDC dc = dc_of(surface);
  RECT clip = {0, 0, 0, 0};
  // The transform is set just to read the clip box in the recording's coordinates. It is reset to
  // identity right after, because the replayed points are transformed by logical_point and would
  // otherwise be transformed twice.
  status = set_world_transform(surface, to_device, "_canvas_win32_printing_surface_get_clip_box:SetWorldTransform");
  if (status == CANVAS_STATUS_SUCCESS) {
    status = clip_box(surface, &clip);
    if (!ModifyWorldTransform(dc, nullptr, MWT_IDENTITY) && status == CANVAS_STATUS_SUCCESS)
      status = gdi_error("_canvas_win32_printing_surface_get_clip_box:ModifyWorldTransform");
  }
  int64_t x1 = 0, x2 = 1, y1 = 0, y2 = 1;
  // Needs real bounds: tile_range divides by the tile's width and height.
  if (has_bounds && repeats(pattern)) {
    tile_range(clip.left, clip.right, extents.width, &x1, &x2);
    tile_range(clip.top, clip.bottom, extents.height, &y1, &y2);
  }
  // Colour-only content has black where nothing was drawn, so the clip is first painted black. The
  // content field is switched with it, so that clears and translucent colours in the replay are
  // resolved against black too.
  if (status == CANVAS_STATUS_SUCCESS && recording->content == CANVAS_CONTENT_COLOR) {
    surface->content = CANVAS_CONTENT_COLOR;
    canvas_solid_pattern_t black;
    _canvas_pattern_init_solid(&black, _canvas_stock_color(CANVAS_STOCK_BLACK), CANVAS_CONTENT_COLOR);
    status = paint_solid_pattern(surface, &black.base);
  }
  // Without bounds the size is 0 and the single tile's offset is 0 as well.
  const double w = has_bounds ? extents.width : 0, h = has_bounds ? extents.height : 0;
  for (int64_t row = y1; row < y2 && status == CANVAS_STATUS_SUCCESS; row++)
    for (int64_t column = x1; column < x2 && status == CANVAS_STATUS_SUCCESS; column++) {
      canvas_matrix_t tile = to_device;
      canvas_matrix_translate(&tile, static_cast<double>(column) * w, static_cast<double>(row) * h);
      if (pattern->extend == CANVAS_EXTEND_REFLECT) {
        // Odd columns are mirrored within their own cell. With bounds from 0 to 100, column 1
        // starts at 100. The extra shift and the flip send 0 to 200 and 100 to 100, so the tile
        // still fills 100 to 200. The test against 0 also holds for negative columns, as -1 % 2 is
        // -1.
        if (column % 2 != 0) {
          canvas_matrix_translate(&tile, w, 0);
          canvas_matrix_scale(&tile, -1, 1);
        }
        if (row % 2 != 0) {
          canvas_matrix_translate(&tile, 0, h);
          canvas_matrix_scale(&tile, 1, -1);
        }
      }
      status = paint_meta_tile(surface, recording, tile, has_bounds ? &extents : nullptr);
    }
  // Reached after failures in the loop too, so the surface is back in its old state before the DC
  // is restored.
  surface->content = old_content;
  surface->gdi_ctm = old_ctm;
  surface->has_ctm = old_has_ctm;
  return restore_dc(surface, 1, status);
}

// GDI shades with 16-bit channels. The low byte is dropped, so the end colours have the same 8-bit
// steps as a solid brush. x is pinned by to_gdi, while y comes from the clip box and is already a
// GDI value.
TRIVERTEX vertex(double x, LONG y, const canvas_color_t &colour) {
  return {to_gdi(x),
          y,
          static_cast<WORD>(colour.red_short & 0xFF00),
          static_cast<WORD>(colour.green_short & 0xFF00),
          static_cast<WORD>(colour.blue_short & 0xFF00),
          0xFF00};
}

// A linear gradient as GDI rectangles shaded left to right, in a world space where it runs along x from 0
// to its length.
canvas_status_t paint_linear_pattern(printing_t *surface, const canvas_pattern_t *pattern) {
  const auto *linear = reinterpret_cast<const canvas_linear_pattern_t *>(pattern);
  const canvas_gradient_stop_t *stops = linear->base.stops;
  const unsigned int n = linear->base.n_stops;
  // A gradient without stops has no colour to give and paints nothing. This also keeps stops[n -
  // 1] below within the array.
  if (n == 0) return CANVAS_STATUS_SUCCESS;
  const double px = _canvas_fixed_to_double(linear->p1.x), py = _canvas_fixed_to_double(linear->p1.y);
  const double dx = _canvas_fixed_to_double(linear->p2.x) - px, dy = _canvas_fixed_to_double(linear->p2.y) - py;
  const double d = std::hypot(dx, dy);
  // Without a length or a second colour there is one colour, printed as such.
  if (n == 1 || d == 0) {
    // A gradient of no length has a colour just when it is padded, and then it is that of the last
    // stop.
    if (d == 0 && pattern->extend != CANVAS_EXTEND_PAD) return CANVAS_STATUS_SUCCESS;
    canvas_solid_pattern_t solid;
    _canvas_pattern_init_solid(&solid, &stops[n - 1].color, CANVAS_CONTENT_COLOR);
    return paint_solid_pattern(surface, &solid.base);
  }
  canvas_status_t status = save_dc(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_matrix_t m, to_user = pattern->matrix;
  // The unit vector along the gradient becomes the x axis and its perpendicular the y axis. From
  // (10, 20) to (40, 60) the length is 50 and the matrix is 0.6, 0.8, -0.8, 0.6 with the offset
  // 10, 20. It sends (50, 0) to (40, 60), the end point.
  canvas_matrix_init(&m, dx / d, dy / d, -dy / d, dx / d, px, py);
  [[maybe_unused]] canvas_status_t inverted = canvas_matrix_invert(&to_user);
  assert(inverted == CANVAS_STATUS_SUCCESS);
  // The steps are gradient space to pattern space, pattern to device, and device to logical space.
  // Each product applies its left operand first.
  canvas_matrix_multiply(&m, &m, &to_user);
  canvas_matrix_multiply(&m, &m, &surface->gdi_ctm);
  status = set_world_transform(surface, m, "_win32_printing_surface_paint_linear_pattern:SetWorldTransform2");
  RECT clip = {0, 0, 0, 0};
  // Read after the transform was set, so left and right are distances along the gradient, and top
  // and bottom span the clip across it.
  if (status == CANVAS_STATUS_SUCCESS) status = clip_box(surface, &clip);
  if (status != CANVAS_STATUS_SUCCESS) return restore_dc(surface, 1, status);
  int64_t first = 0, end = 1;
  if (repeats(pattern)) tile_range(clip.left, clip.right, d, &first, &end);
  const bool pad = pattern->extend == CANVAS_EXTEND_PAD;
  // An empty clip can give an end equal to first, and then there are no ranges.
  const int64_t ranges = end > first ? end - first : 0;
  // Each range needs one rectangle per pair of neighbouring stops: 4 ranges of 3 stops make 8
  // rectangles and 16 vertices. Padding may add one at either side. This is the arrays' capacity;
  // r counts what is really used.
  const int64_t num_rects = ranges * (n - 1) + (pad ? 2 : 0);
  if (num_rects == 0) return restore_dc(surface, 1, CANVAS_STATUS_SUCCESS);
  auto *vertices = static_cast<TRIVERTEX *>(std::malloc(sizeof(TRIVERTEX) * 2 * static_cast<size_t>(num_rects)));
  auto *rects = static_cast<GRADIENT_RECT *>(std::malloc(sizeof(GRADIENT_RECT) * static_cast<size_t>(num_rects)));
  if (vertices == nullptr || rects == nullptr) {
    std::free(vertices);
    std::free(rects);
    return restore_dc(surface, 1, _canvas_error(CANVAS_STATUS_NO_MEMORY));
  }
  size_t r = 0;
  for (int64_t k = first; k < end; k++) {
    const bool mirrored = pattern->extend == CANVAS_EXTEND_REFLECT && k % 2 != 0;
    auto colour = [&](unsigned int i) -> const canvas_color_t & { return stops[mirrored ? n - 1 - i : i].color; };
    for (unsigned int j = 0; j + 1 < n; j++, r++) {
      // Within a range the left vertex is a copy of the previous right one. Both rectangles then
      // meet at the same integer x, with no gap or overlap from rounding. The copied y is the
      // bottom edge and is set to the top on the next line.
      vertices[2 * r] = j == 0 ? vertex(d * static_cast<double>(k), clip.top, colour(0)) : vertices[2 * r - 1];
      vertices[2 * r].y = clip.top;
      // Offsets are fractions of the length. With a length of 50, range 1 and an offset of 0.5,
      // the right edge lies at 75.
      vertices[2 * r + 1] = vertex(d * (static_cast<double>(k) + stops[j + 1].offset), clip.bottom, colour(j + 1));
      rects[r] = {static_cast<DWORD>(2 * r), static_cast<DWORD>(2 * r + 1)};
    }
  }
  if (pad) {
    // The end colours out to the clip's sides, where the clip reaches beyond the gradient.
    const TRIVERTEX last = vertices[2 * r - 1], first_left = vertices[0];
    const TRIVERTEX pads[2][2] = {
        {{last.x, clip.top, last.Red, last.Green, last.Blue, last.Alpha},
         {clip.right, clip.bottom, last.Red, last.Green, last.Blue, last.Alpha}},
        {{clip.left, clip.top, first_left.Red, first_left.Green, first_left.Blue, first_left.Alpha},
         {first_left.x, clip.bottom, first_left.Red, first_left.Green, first_left.Blue, first_left.Alpha}}};
    for (const auto &pair : pads) {
      // A side is skipped when the clip ends inside the gradient. With a length of 50 and a clip
      // from 20 to 80, the right pad runs from 50 to 80, while the left one would run from 20 to 0
      // and is left out.
      if (pair[1].x <= pair[0].x) continue;
      vertices[2 * r] = pair[0];
      vertices[2 * r + 1] = pair[1];
      rects[r] = {static_cast<DWORD>(2 * r), static_cast<DWORD>(2 * r + 1)};
      r++;
    }
  }
  // The counts come from r, not num_rects, because skipped pads leave the ends of both arrays
  // unfilled.
  if (!GradientFill(dc_of(surface), vertices, static_cast<DWORD>(2 * r), rects, static_cast<DWORD>(r),
                    GRADIENT_FILL_RECT_H))
    status = gdi_error("_win32_printing_surface_paint_linear_pattern:GradientFill");
  std::free(vertices);
  std::free(rects);
  return restore_dc(surface, 1, status);
}

// The source over the current clip.
canvas_int_status_t paint_pattern(printing_t *surface, const canvas_pattern_t *pattern) {
  // Callers narrow the clip to the shape first and undo it afterwards. The DC's world transform
  // must be identity on entry, since the painters take gdi_ctm into account themselves.
  switch (pattern->type) {
    case CANVAS_PATTERN_TYPE_SOLID: return paint_solid_pattern(surface, pattern);
    case CANVAS_PATTERN_TYPE_SURFACE:
      return is_meta(pattern) ? paint_meta_pattern(surface, pattern) : paint_image_pattern(surface, pattern);
    case CANVAS_PATTERN_TYPE_LINEAR: return paint_linear_pattern(surface, pattern);
    case CANVAS_PATTERN_TYPE_RADIAL: return CANVAS_INT_STATUS_UNSUPPORTED;
    default: return CANVAS_STATUS_SUCCESS;
  }
}

// ---- the back end ----

canvas_surface_t *printing_create_similar(void *, canvas_content_t content, int width, int height) {
  // A similar surface is a recording, so what is drawn on it can be replayed as commands by
  // paint_meta_pattern rather than printed as pixels.
  return _canvas_meta_surface_create(content, width, height);
}

canvas_int_status_t printing_show_page(void *abstract_surface) {
  printing_t *surface = printing_of(abstract_surface);
  // Cleared before the restore, so that even after a failure a later start or finish does not pop
  // the same two levels again.
  surface->page_open = false;
  return restore_dc(surface, 2, CANVAS_STATUS_SUCCESS);
}

canvas_status_t printing_finish(void *abstract_surface) {
  printing_t *surface = printing_of(abstract_surface);
  // A page whose drawing failed was never shown: its saves go before the DC is handed back.
  if (surface->page_open) printing_show_page(surface);
  _canvas_scaled_font_subsets_destroy(surface->font_subsets);
  surface->font_subsets = nullptr;
  // The Win32 surface's own finish comes last, as the steps above still need the DC it works on.
  return _canvas_win32_surface_backend.finish(&surface->win32);
}

canvas_int_status_t printing_start_page(void *abstract_surface) {
  printing_t *surface = printing_of(abstract_surface);
  HDC dc = dc_of(surface);
  // A page whose drawing failed was never shown: its saves go first.
  if (surface->page_open) printing_show_page(surface);
  canvas_status_t status = save_dc(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // World transforms can be set and modified only in this mode, so it must come before the calls
  // below and before any painter.
  SetGraphicsMode(dc, GM_ADVANCED);
  XFORM x;
  if (!GetWorldTransform(dc, &x))
    return restore_dc(surface, 1, gdi_error("_canvas_win32_printing_surface_start_page:GetWorldTransform"));
  // Takes over the transform the application put on the DC. The DC is then set to identity, and
  // gdi_ctm is applied to points, pens, images and text by this back end.
  canvas_matrix_init(&surface->gdi_ctm, x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
  surface->has_ctm = !_canvas_matrix_is_identity(&surface->gdi_ctm);
  canvas_matrix_t inverse = surface->gdi_ctm;
  // A transform that cannot be inverted fails the page, after taking back the one save made so
  // far.
  status = canvas_matrix_invert(&inverse);
  if (status != CANVAS_STATUS_SUCCESS) return restore_dc(surface, 1, status);
  double x_res = GetDeviceCaps(dc, LOGPIXELSX), y_res = GetDeviceCaps(dc, LOGPIXELSY);
  // The resolution is told in the units of the surface. At 600 dots per inch under a world
  // transform that doubles, one inch is 300 units, so 300 is reported.
  canvas_matrix_transform_distance(&inverse, &x_res, &y_res);
  _canvas_surface_set_resolution(&surface->win32.base, x_res, y_res);
  if (!ModifyWorldTransform(dc, nullptr, MWT_IDENTITY))
    return restore_dc(surface, 1, gdi_error("_canvas_win32_printing_surface_start_page:ModifyWorldTransform"));
  // The second level is the page's clip, which a clip reset goes back to.
  status = save_dc(surface);
  if (status != CANVAS_STATUS_SUCCESS) return restore_dc(surface, 1, status);
  surface->page_open = true;
  return CANVAS_STATUS_SUCCESS;
}

// Switches the same drawing functions between answering and printing; nothing else changes with
// the mode.
void printing_set_paginated_mode(void *abstract_surface, canvas_paginated_mode_t mode) {
  printing_of(abstract_surface)->paginated_mode = mode;
}

bool printing_supports_fine_grained_fallbacks(void *) { return true; }

void printing_get_font_options(void *, canvas_font_options_t *options) { _canvas_font_options_init_vector(options); }

canvas_int_status_t printing_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path,
                                                 canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  printing_t *surface = printing_of(abstract_surface);
  // Classification looks at operators and sources, not at the clip, so the DC is left alone.
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return CANVAS_STATUS_SUCCESS;
  if (path == nullptr) {
    // Back to the clip the page began with, kept one level down.
    canvas_status_t status = restore_dc(surface, 1, CANVAS_STATUS_SUCCESS);
    // The level is saved anew at once. printing_show_page pops two levels and counts on both being
    // there.
    return status == CANVAS_STATUS_SUCCESS ? save_dc(surface) : status;
  }
  canvas_status_t status = build_path(surface, path);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The path becomes a region under the fill mode in force at SelectClipPath, so the mode has to
  // be set before it.
  SetPolyFillMode(dc_of(surface), fill_mode(fill_rule));
  if (!SelectClipPath(dc_of(surface), RGN_AND))
    return gdi_error("_canvas_win32_printing_surface_intersect_clip_path:SelectClipPath");
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t printing_paint(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source) {
  printing_t *surface = printing_of(abstract_surface);
  operation_t o;
  resolve_clear(surface, op, source, &o);
  // While classifying nothing is drawn. The answer decides whether the operation is printed here
  // or ends up in a fallback image.
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, o.op, o.source);
  assert(operation_supported(surface, o.op, o.source));
  return paint_pattern(surface, o.source);
}

canvas_int_status_t printing_fill(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                  canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  printing_t *surface = printing_of(abstract_surface);
  operation_t o;
  resolve_clear(surface, op, source, &o);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, o.op, o.source);
  assert(operation_supported(surface, o.op, o.source));
  canvas_status_t status = build_path(surface, path);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  HDC dc = dc_of(surface);
  SetPolyFillMode(dc, fill_mode(fill_rule));
  // A solid colour can go through FillPath with a brush. Other sources have no brush, so the path
  // becomes a clip and the source is painted through it.
  if (o.source->type == CANVAS_PATTERN_TYPE_SOLID) {
    status = select_solid_brush(surface, o.source);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    if (!FillPath(dc)) status = gdi_error("_canvas_win32_printing_surface_fill:FillPath");
    done_solid_brush(surface);
    return status;
  }
  // A path without lines or curves covers nothing. It ends here, before SelectClipPath is given an
  // empty path.
  if (surface->path_empty) return CANVAS_STATUS_SUCCESS;
  // Keeps the operation's clip before it is narrowed to the path. The restore at the end brings it
  // back.
  status = save_dc(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_int_status_t painted = SelectClipPath(dc, RGN_AND)
                                    ? paint_pattern(surface, o.source)
                                    : canvas_int_status_t{
                                          gdi_error("_canvas_win32_printing_surface_fill:SelectClipPath")};
  return restore_dc(surface, 1, static_cast<canvas_status_t>(painted));
}

DWORD pen_style(const canvas_stroke_style_t *style) {
  // Caps, joins and a width that follows the world transform need a geometric pen. PS_USERSTYLE
  // makes GDI read the dash array, so it is set just when there are dashes.
  DWORD pen = PS_GEOMETRIC | (style->num_dashes > 0 ? PS_USERSTYLE : 0);
  switch (style->line_cap) {
    case CANVAS_LINE_CAP_BUTT: pen |= PS_ENDCAP_FLAT; break;
    case CANVAS_LINE_CAP_ROUND: pen |= PS_ENDCAP_ROUND; break;
    default: pen |= PS_ENDCAP_SQUARE; break;
  }
  switch (style->line_join) {
    case CANVAS_LINE_JOIN_MITER: pen |= PS_JOIN_MITER; break;
    case CANVAS_LINE_JOIN_ROUND: pen |= PS_JOIN_ROUND; break;
    default: pen |= PS_JOIN_BEVEL; break;
  }
  return pen;
}

// Pens take whole, unsigned units. Fractions are cut off, so 1.9 gives 1 and 0.4 gives 0.
// Negative, NaN and too large values give 0 as well.
DWORD pen_units(double v) { return v > 0 && v < 4294967295.0 ? static_cast<DWORD>(v) : 0; }

// GDI takes at most this many entries in a user style.
constexpr unsigned int max_pen_dashes = 16;

canvas_int_status_t printing_stroke(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                    canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                    canvas_matrix_t *, double, canvas_antialias_t) {
  printing_t *surface = printing_of(abstract_surface);
  operation_t o;
  resolve_clear(surface, op, source, &o);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) {
    // A pen's dashes start at its path's start, and GDI keeps only so many.
    if (style->num_dashes > 0 && (style->dash_offset != 0.0 || style->num_dashes > max_pen_dashes))
      return CANVAS_INT_STATUS_UNSUPPORTED;
    // Reached with no dashes, or with a dash pattern that starts at offset 0 and fits the limit.
    // The drawing code below relies on both.
    return analyze_operation(surface, o.op, o.source);
  }
  assert(operation_supported(surface, o.op, o.source));
  assert(!(style->num_dashes > 0 && style->dash_offset != 0.0));
  canvas_matrix_t m;
  canvas_matrix_multiply(&m, ctm, &surface->gdi_ctm);
  // Pen sizes are whole numbers, so the scale is moved from the matrix into them. A width of 0.5
  // under a scale of 12 becomes a pen of 6 units and a matrix whose largest entry is 1. Without
  // this, the width would be cut to 0.
  const double scale = std::max({std::fabs(m.xx), std::fabs(m.yx), std::fabs(m.xy), std::fabs(m.yy)});
  if (!(scale > 0)) return CANVAS_STATUS_SUCCESS;  // a pen of no size draws nothing
  canvas_matrix_scale(&m, 1 / scale, 1 / scale);
  DWORD dashes[max_pen_dashes];
  // The array has room for max_pen_dashes entries, so longer styles must have been turned away
  // during classification.
  for (unsigned int i = 0; i < style->num_dashes; i++) dashes[i] = pen_units(style->dash[i] * scale);
  const bool solid = o.source->type == CANVAS_PATTERN_TYPE_SOLID;
  // For a source that is not solid the pen's colour is not seen: the pen just widens the path into
  // a clip.
  const LOGBRUSH brush = {
      BS_SOLID,
      solid ? flatten_transparency(surface, reinterpret_cast<const canvas_solid_pattern_t *>(o.source)->color)
            : RGB(0, 0, 0),
      0};
  HPEN pen = ExtCreatePen(pen_style(style), pen_units(style->line_width * scale), &brush, style->num_dashes,
                          style->num_dashes > 0 ? dashes : nullptr);
  if (pen == nullptr) return gdi_error("_win32_surface_stroke:ExtCreatePen");
  HDC dc = dc_of(surface);
  SetMiterLimit(dc, static_cast<FLOAT>(style->miter_limit), nullptr);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  canvas_int_status_t status = old_pen != nullptr
                                   ? canvas_int_status_t{build_path(surface, path)}
                                   : canvas_int_status_t{gdi_error("_win32_surface_stroke:SelectObject")};
  // Saved after the path was built and before the transform and the clip change, so that one
  // restore undoes both.
  if (status == CANVAS_STATUS_SUCCESS) status = save_dc(surface);
  if (status == CANVAS_STATUS_SUCCESS) {
    // The pen is shaped by the transform; the path is already on the device.
    m.x0 = m.y0 = 0;
    status = set_world_transform(surface, m, "_win32_surface_stroke:SetWorldTransform");
    if (status == CANVAS_STATUS_SUCCESS && solid) {
      if (!StrokePath(dc)) status = gdi_error("_win32_surface_stroke:StrokePath");
    } else if (status == CANVAS_STATUS_SUCCESS) {
      // WidenPath replaces the path with the outline of its stroke, while the pen's transform is
      // still set. The transform then returns to identity, because paint_pattern expects that and
      // applies gdi_ctm itself.
      if (!WidenPath(dc)) status = gdi_error("_win32_surface_stroke:WidenPath");
      else if (!SelectClipPath(dc, RGN_AND)) status = gdi_error("_win32_surface_stroke:SelectClipPath");
      else if (!ModifyWorldTransform(dc, nullptr, MWT_IDENTITY))
        status = gdi_error("_win32_surface_stroke:ModifyWorldTransform");
      else status = paint_pattern(surface, o.source);
    }
    status = restore_dc(surface, 1, static_cast<canvas_status_t>(status));
  }
  // The pen goes only once it is no longer selected.
  if (old_pen != nullptr) SelectObject(dc, old_pen);
  DeleteObject(pen);
  return status;
}

// Whether every glyph has an outline (the lookup's answer otherwise).
canvas_int_status_t glyph_outlines(canvas_scaled_font_t *font, const canvas_glyph_t *glyphs, int num_glyphs) {
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  // The cache is frozen around the lookups, here and in show_outlines, so that glyphs are not
  // dropped from it while they are in use. The thaw below is reached on failure too.
  _canvas_scaled_font_freeze_cache(font);
  for (int i = 0; i < num_glyphs && status == CANVAS_STATUS_SUCCESS; i++) {
    canvas_scaled_glyph_t *glyph;
    status = _canvas_scaled_glyph_lookup(font, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_PATH, &glyph);
  }
  _canvas_scaled_font_thaw_cache(font);
  return status;
}

// Win32 text GDI prints itself: an outline font in one colour.
bool prints_as_text(const canvas_pattern_t *source, canvas_scaled_font_t *font) {
  // Asked in both passes, and both must choose alike: when it is false, classification also checks
  // that the glyphs have outlines for show_outlines to draw.
  return _canvas_scaled_font_is_win32(font) && source->type == CANVAS_PATTERN_TYPE_SOLID;
}

// A Type 1 font is printed by character: the printer finds its glyphs by their Unicode values.
canvas_status_t by_character(printing_t *surface, canvas_scaled_font_t *font, canvas_glyph_t *glyphs, int num_glyphs,
                             bool *mapped) {
  *mapped = true;
  for (int i = 0; i < num_glyphs; i++) {
    canvas_scaled_font_subsets_glyph_t subset_glyph;
    // The subsets serve here as a lookup from a glyph index to its Unicode value.
    canvas_status_t status = _canvas_scaled_font_subsets_map_glyph(surface->font_subsets, font, glyphs[i].index,
                                                                   nullptr, -1, &subset_glyph);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    // A glyph without a character of its own in UTF-16's first plane cannot be asked for by character.
    if (subset_glyph.unicode == 0 || subset_glyph.unicode > 0xFFFF) {
      *mapped = false;
      return CANVAS_STATUS_SUCCESS;
    }
    // Overwrites the index in place, so the array must be a private copy. If a later glyph cannot
    // be mapped, the copy is left half converted and has to be thrown away.
    glyphs[i].index = subset_glyph.unicode;
  }
  return CANVAS_STATUS_SUCCESS;
}

// Has three outcomes: an error, success with drawn set, and success with drawn clear. The last
// means that nothing was printed and the caller should draw outlines instead.
canvas_int_status_t show_text(printing_t *surface, const canvas_pattern_t *source, const canvas_glyph_t *glyphs,
                              int num_glyphs, canvas_scaled_font_t *font, bool *drawn) {
  *drawn = false;
  // Positions and indices are rewritten below. The caller's array must keep its values, because
  // show_outlines may still need the original ones.
  auto *copy = static_cast<canvas_glyph_t *>(std::malloc(sizeof(canvas_glyph_t) * static_cast<size_t>(num_glyphs)));
  if (copy == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  std::memcpy(copy, glyphs, sizeof(canvas_glyph_t) * static_cast<size_t>(num_glyphs));
  bool characters = false;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  if (_canvas_win32_scaled_font_is_type1(font)) {
    status = by_character(surface, font, copy, num_glyphs, &characters);
    if (status != CANVAS_STATUS_SUCCESS || !characters) {
      std::free(copy);
      return status;  // not mapped: the outlines print it
    }
  }
  // Takes a reference of its own, so that printed can be destroyed in the same way whether it is
  // the caller's font or a new one.
  canvas_scaled_font_t *printed = canvas_scaled_font_reference(font);
  // The DC's world transform is identity, so the page's transform has to go into the glyph
  // positions and into the font's own matrix. Doing just one would misplace or missize the text.
  if (surface->has_ctm) {
    for (int i = 0; i < num_glyphs; i++) canvas_matrix_transform_point(&surface->gdi_ctm, &copy[i].x, &copy[i].y);
    canvas_matrix_t ctm;
    canvas_matrix_multiply(&ctm, &font->ctm, &surface->gdi_ctm);
    canvas_scaled_font_destroy(printed);
    printed = canvas_scaled_font_create(font->font_face, &font->font_matrix, &ctm, &font->options);
    // Creation can hand back a font in an error state, so its status is checked before it is used.
    // It is destroyed below in either case.
    status = printed->status;
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    const auto *solid = reinterpret_cast<const canvas_solid_pattern_t *>(source);
    // The flag tells the drawing function whether the indices are now characters or still glyph
    // numbers.
    status = _canvas_win32_scaled_font_draw_glyphs(printed, dc_of(surface), flatten_transparency(surface, solid->color),
                                                   copy, num_glyphs, characters);
    *drawn = status == CANVAS_STATUS_SUCCESS;
  }
  canvas_scaled_font_destroy(printed);
  std::free(copy);
  return status;
}

// Collects the outlines of the whole run into one path and then fills it, or clips to it and
// paints the source through it.
canvas_int_status_t show_outlines(printing_t *surface, const canvas_pattern_t *source, const canvas_glyph_t *glyphs,
                                  int num_glyphs, canvas_scaled_font_t *font) {
  canvas_status_t status = save_dc(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  HDC dc = dc_of(surface);
  const canvas_matrix_t old_ctm = surface->gdi_ctm;
  const bool old_has_ctm = surface->has_ctm;
  // Must be true even when the page's transform is identity, because each glyph's position is put
  // into gdi_ctm and logical_point ignores the matrix otherwise.
  surface->has_ctm = true;
  surface->path_empty = true;
  if (!BeginPath(dc)) status = gdi_error("_canvas_win32_printing_surface_show_glyphs:BeginPath");
  _canvas_scaled_font_freeze_cache(font);
  for (int i = 0; i < num_glyphs && status == CANVAS_STATUS_SUCCESS; i++) {
    canvas_scaled_glyph_t *glyph;
    status = static_cast<canvas_status_t>(
        _canvas_scaled_glyph_lookup(font, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_PATH, &glyph));
    if (status != CANVAS_STATUS_SUCCESS) break;
    // Starts again from the page's matrix for each glyph, so that the offsets do not add up along
    // the run.
    surface->gdi_ctm = old_ctm;
    canvas_matrix_translate(&surface->gdi_ctm, glyphs[i].x, glyphs[i].y);
    status = emit_path(surface, glyph->path);
  }
  _canvas_scaled_font_thaw_cache(font);
  if (!EndPath(dc) && status == CANVAS_STATUS_SUCCESS)
    status = gdi_error("_canvas_win32_printing_surface_show_glyphs:EndPath");
  // Put back before painting, since paint_pattern places its source through gdi_ctm and must not
  // see the last glyph's offset.
  surface->gdi_ctm = old_ctm;
  surface->has_ctm = old_has_ctm;
  // A run of blanks has no lines or curves and prints nothing, successfully.
  if (status == CANVAS_STATUS_SUCCESS && !surface->path_empty) {
    if (source->type == CANVAS_PATTERN_TYPE_SOLID) {
      // With the winding rule, glyphs that overlap and run the same way stay filled where they
      // cross. The even-odd rule would leave holes there.
      SetPolyFillMode(dc, WINDING);
      status = select_solid_brush(surface, source);
      if (status == CANVAS_STATUS_SUCCESS) {
        if (!FillPath(dc)) status = gdi_error("_canvas_win32_printing_surface_show_glyphs:FillPath");
        done_solid_brush(surface);
      }
    } else if (!SelectClipPath(dc, RGN_AND)) {
      status = gdi_error("_canvas_win32_printing_surface_show_glyphs:SelectClipPath");
    } else {
      status = static_cast<canvas_status_t>(paint_pattern(surface, source));
    }
  }
  return restore_dc(surface, 1, status);
}

canvas_int_status_t printing_show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                         canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                         int *remaining_glyphs) {
  printing_t *surface = printing_of(abstract_surface);
  operation_t o;
  resolve_clear(surface, op, source, &o);
  *remaining_glyphs = 0;
  // An empty run is done in both modes, before any buffer is sized from the count.
  if (num_glyphs <= 0) return CANVAS_STATUS_SUCCESS;
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) {
    // A bitmap font has no outlines to fall back on, so its text is left to a fallback image.
    if (_canvas_win32_scaled_font_is_bitmap(scaled_font)) return CANVAS_INT_STATUS_UNSUPPORTED;
    if (!prints_as_text(o.source, scaled_font)) {
      // Text that will be drawn as outlines needs one for every glyph. If a lookup fails, its
      // answer is passed on in place of the operation's own analysis.
      canvas_int_status_t outlines = glyph_outlines(scaled_font, glyphs, num_glyphs);
      if (outlines != CANVAS_STATUS_SUCCESS) return outlines;
    }
    return analyze_operation(surface, o.op, o.source);
  }
  assert(operation_supported(surface, o.op, o.source));
  // A solid colour prints in its flattened colour, opaque.
  canvas_solid_pattern_t opaque;
  if (o.source->type == CANVAS_PATTERN_TYPE_SOLID) {
    // A COLORREF holds red in its low byte, then green, then blue. The colour 255, 127, 127 is
    // 0x7F7FFF, and the shifts below take it apart in that order. Flattening it again in the
    // callees changes nothing, as it is opaque now.
    const COLORREF c = flatten_transparency(surface, reinterpret_cast<const canvas_solid_pattern_t *>(o.source)->color);
    canvas_color_t colour;
    _canvas_color_init_rgb(&colour, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
    _canvas_pattern_init_solid(&opaque, &colour, CANVAS_CONTENT_COLOR);
    o.source = &opaque.base;
  }
  if (prints_as_text(o.source, scaled_font)) {
    bool drawn;
    canvas_int_status_t status = show_text(surface, o.source, glyphs, num_glyphs, scaled_font, &drawn);
    // Falls through to the outlines just when the font's characters could not be mapped and
    // nothing has been printed yet.
    if (status != CANVAS_STATUS_SUCCESS || drawn) return status;
  }
  return show_outlines(surface, o.source, glyphs, num_glyphs, scaled_font);
}

// Not constant: it takes the Win32 surface's operations from its table.
const canvas_surface_backend_t printing_backend = [] {
  // Entries that are not set below stay null. A null entry says that the back end lacks the
  // operation, as pattern_supported assumes when it tests acquire_source_image.
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_WIN32_PRINTING;
  b.create_similar = printing_create_similar;
  b.finish = printing_finish;
  b.clone_similar = _canvas_win32_surface_backend.clone_similar;
  b.show_page = printing_show_page;
  b.intersect_clip_path = printing_intersect_clip_path;
  b.get_extents = _canvas_win32_surface_backend.get_extents;
  b.get_font_options = printing_get_font_options;
  b.paint = printing_paint;
  b.stroke = printing_stroke;
  b.fill = printing_fill;
  b.show_glyphs = printing_show_glyphs;
  return b;
}();

// Filled by position, so the order has to follow the structure's members.
constexpr canvas_paginated_surface_backend_t printing_paginated_backend = {
    printing_start_page, printing_set_paginated_mode, nullptr, nullptr, printing_supports_fine_grained_fallbacks};

// GDI-centric PostScript of language level 3 or more shades rectangles itself.
bool prints_rect_gradients(HDC dc) {
  const int identify = PSIDENT_GDICENTRIC, feature = FEATURESETTING_PSLEVEL;
  int level = 0;
  // An answer of zero or less means the driver does not know the escape or failed, as with a
  // printer that is not PostScript. The level is asked for after the driver has been told how the
  // application will work.
  if (ExtEscape(dc, POSTSCRIPT_IDENTIFY, sizeof identify, reinterpret_cast<const char *>(&identify), 0, nullptr) <= 0)
    return false;
  // A failed query gives false as well, and linear gradients then go to fallback images.
  return ExtEscape(dc, GET_PS_FEATURESETTING, sizeof feature, reinterpret_cast<const char *>(&feature), sizeof level,
                   reinterpret_cast<char *>(&level)) > 0 &&
         level > 2;
}

}  // namespace

bool _canvas_surface_is_win32_printing(const canvas_surface_t *surface) {
  // The back end's address identifies the surface type, so there must be one table for all
  // printing surfaces.
  return _canvas_surface_has_backend(surface, &printing_backend);
}

extern "C" canvas_surface_t *canvas_win32_printing_surface_create(HDC hdc) {
  auto *surface = static_cast<printing_t *>(std::calloc(1, sizeof(printing_t)));
  if (surface == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  // On failure nothing but the structure itself has been acquired yet, so freeing it is enough.
  if (_canvas_win32_save_initial_clip(hdc, &surface->win32) != CANVAS_STATUS_SUCCESS) {
    std::free(surface);
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  }
  surface->font_subsets = _canvas_scaled_font_subsets_create_scaled();
  if (surface->font_subsets == nullptr) {
    // The surface has not been initialised yet, so destroying it in the normal way is not possible
    // and the clip region is deleted by hand.
    if (surface->win32.initial_clip_rgn != nullptr) DeleteObject(surface->win32.initial_clip_rgn);
    std::free(surface);
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  }
  surface->win32.format = CANVAS_FORMAT_RGB24;
  surface->win32.dc = hdc;
  // The page is the DC's clip box at creation. Its size becomes the paginated surface's size, and
  // too_many_tiles measures repeats against it.
  surface->win32.extents = surface->win32.clip_rect;
  surface->win32.flags = _canvas_win32_flags_for_dc(hdc) | CANVAS_WIN32_SURFACE_FOR_PRINTING;
  // Asked once, up front. pattern_supported reads the flag for each linear gradient instead of
  // asking the driver again.
  if (prints_rect_gradients(hdc)) surface->win32.flags |= CANVAS_WIN32_SURFACE_CAN_RECT_GRADIENT;
  surface->content = CANVAS_CONTENT_COLOR_ALPHA;
  surface->paginated_mode = CANVAS_PAGINATED_MODE_CLASSIFY;
  // From here on the surface is reference counted, so that it is given up through
  // canvas_surface_destroy and no longer with free.
  _canvas_surface_init(&surface->win32.base, &printing_backend, CANVAS_CONTENT_COLOR_ALPHA);
  canvas_surface_t *paginated = _canvas_paginated_surface_create(
      &surface->win32.base, CANVAS_CONTENT_COLOR_ALPHA, static_cast<int>(surface->win32.extents.width),
      static_cast<int>(surface->win32.extents.height), &printing_paginated_backend);
  // The wrapper holds the only reference now (or, when it failed, none: this finishes the surface).
  canvas_surface_destroy(&surface->win32.base);
  return paginated;
}
