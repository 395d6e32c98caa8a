// Win32 glyphs: metrics from GetGlyphOutlineW, masks from glyphs drawn black on white DIBs by ExtTextOutW (grey,
// two-level, or ClearType stripes as component alpha), and outlines from GDI's native records.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "path_fixed.h"
#include "win32_font.h"

namespace {

constexpr int max_mask_side = 32767;
// At four bytes a pixel this allows 67,108,864 pixels. A box of 8192 by 8192 just fits, while one
// of 32767 by 32767 meets the side limit but not this one.
constexpr int64_t max_mask_dib_bytes = int64_t{1} << 28;
// GetGlyphOutlineW's matrices: none, and y turned downwards.
const MAT2 identity_mat2 = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
// A FIXED lists its fraction before its whole part, so {0, 1} is 1.0 and {0, -1} is -1.0.
const MAT2 flip_y_mat2 = {{0, 1}, {0, 0}, {0, 0}, {0, -1}};

// Font-space metrics of one glyph; a glyph GDI cannot measure gets zero metrics.
void glyph_metrics(canvas_win32_scaled_font_t *font, unsigned long index, canvas_text_extents_t *fs) {
  *fs = {};
  // Leaving here also keeps a zero scale out of the divisions below.
  if (font->empty) return;
  // Bitmap fonts have no em square to measure at: their strikes are what there is.
  const bool hinted = _canvas_font_options_hint_style(&font->base.options) != CANVAS_HINT_STYLE_NONE;
  // Two ways to measure: scaled reads the font at its real size, so hinting shows in the numbers;
  // otherwise the em-square font is read in design units, which scale linearly.
  const bool scaled = font->is_bitmap || (!font->at_em_square && hinted);
  // A failed selection ends like a failed measurement, with the zeros set above. em_square is 0
  // until the unscaled font has been made, so it may be divided by only after this succeeds.
  if ((scaled ? _canvas_win32_scaled_font_select(font, font->dc) : _canvas_win32_scaled_font_select_unscaled(font)) !=
      CANVAS_STATUS_SUCCESS)
    return;
  GLYPHMETRICS gm;
  if (GetGlyphOutlineW(font->dc, static_cast<UINT>(index), GGO_METRICS | GGO_GLYPH_INDEX, &gm, 0, nullptr,
                       &identity_mat2) == GDI_ERROR)
    return;
  const double origin_x = gm.gmptGlyphOrigin.x, origin_y = gm.gmptGlyphOrigin.y;
  // GDI's glyph origin counts y upwards and font space counts it downwards, hence the negated
  // origin_y. With an em square of 2048, an origin_y of 1434 becomes a y_bearing of about -0.70.
  if (!scaled) {
    const double k = 1.0 / font->em_square;
    *fs = {origin_x * k, -origin_y * k, gm.gmBlackBoxX * k, gm.gmBlackBoxY * k, gm.gmCellIncX * k, gm.gmCellIncY * k};
    return;
  }
  // Scaled measurements are brought back to font space by dividing out the scales. With the axes
  // swapped, what GDI measured vertically is the glyph's horizontal extent, so the black box's
  // height becomes the width and its width the height.
  const double sx = font->x_scale, sy = font->y_scale;
  if (!font->swap_axes)
    *fs = {origin_x / sx,       -origin_y / sy,     gm.gmBlackBoxX / sx,
           gm.gmBlackBoxY / sy, gm.gmCellIncX / sx, gm.gmCellIncY / sy};
  else
    *fs = {-origin_y / sy,      origin_x / sx,      gm.gmBlackBoxY / sy,
           gm.gmBlackBoxX / sx, gm.gmCellIncY / sx, gm.gmCellIncX / sy};
  // Mirroring turns the box's far edge into its near one, so the width enters the new bearing. A
  // box from 0.1 to 0.6 (bearing 0.1, width 0.5) becomes one from -0.6 to -0.1, with bearing -0.6.
  // The width stays positive.
  if (font->swap_x) {
    fs->x_bearing = -fs->x_bearing - fs->width;
    fs->x_advance = -fs->x_advance;
  }
  if (font->swap_y) {
    fs->y_bearing = -fs->y_bearing - fs->height;
    fs->y_advance = -fs->y_advance;
  }
}

}  // namespace

// Glyphs are gathered in fixed arrays and sent to GDI when the logical baseline changes, when the
// arrays are full, or at the end. A run keeps the position of its first glyph, and the others are
// placed by the advances between them. The first failure stops the loop and is the status
// returned.
canvas_status_t _canvas_win32_draw_glyph_runs(canvas_win32_scaled_font_t *font, HDC dc, COLORREF colour,
                                              double x_offset, double y_offset, const canvas_glyph_t *glyphs,
                                              int num_glyphs, bool by_character) {
  constexpr int run_room = 256;
  WCHAR indices[run_room];
  int advances[run_room];
  // The saved state lets RestoreDC at the end undo the font selection, world transform, colour,
  // alignment and background mode together. When saving fails nothing has been changed, so there
  // is nothing to restore.
  if (SaveDC(dc) == 0) return _canvas_win32_print_gdi_error("_draw_glyphs_on_surface:SaveDC");
  canvas_status_t status = _canvas_win32_scaled_font_select(font, dc);
  if (status == CANVAS_STATUS_SUCCESS) {
    SetTextColor(dc, colour);
    // GDI's default alignment takes y as the top of the character cell, but the positions given
    // here are on the baseline.
    SetTextAlign(dc, TA_BASELINE);
    // Otherwise GDI would fill the cell behind each glyph with the background colour and cover
    // what is already on dc.
    SetBkMode(dc, TRANSPARENT);
    int count = 0, start_x = 0, start_y = 0, last_x = 0;
    auto flush = [&]() {
      if (count == 0) return;
      // An advance is written only when the next glyph arrives, so the last one of a run is still
      // unset here.
      advances[count - 1] = 0;
      if (!ExtTextOutW(dc, start_x, start_y, by_character ? 0 : ETO_GLYPH_INDEX, nullptr, indices,
                       static_cast<UINT>(count), advances) &&
          status == CANVAS_STATUS_SUCCESS)
        status = _canvas_win32_print_gdi_error("_flush_glyphs");
      count = 0;
    };
    for (int i = 0; i < num_glyphs && status == CANVAS_STATUS_SUCCESS; i++) {
      double x = glyphs[i].x - x_offset, y = glyphs[i].y - y_offset;
      // Rounding comes after the change to logical units, since ExtTextOutW takes whole logical
      // coordinates.
      canvas_matrix_transform_point(&font->device_to_logical, &x, &y);
      const int lx = _canvas_lround(x), ly = _canvas_lround(y);
      // A full run is flushed before the next glyph is stored, so count stays within the arrays.
      // The glyph that caused the flush then starts the new run.
      if (count > 0 && (ly != start_y || count == run_room)) flush();
      if (count == 0) {
        start_x = lx, start_y = ly;
      } else {
        // Advances are differences of rounded absolute positions, so rounding errors do not add up
        // along a run: glyphs at 100, 132 and 165 give 32, 33 and a final 0. The subtraction is
        // done in 64 bits because two distant ints can differ by more than an int holds:
        // 2000000000 less -2000000000 is clamped to 2147483647.
        advances[count - 1] = static_cast<int>(std::clamp<int64_t>(int64_t{lx} - last_x, INT32_MIN, INT32_MAX));
      }
      indices[count++] = static_cast<WCHAR>(glyphs[i].index);
      last_x = lx;
    }
    flush();
  }
  RestoreDC(dc, -1);
  return status;
}

namespace {

// An empty mask: the glyph draws nothing and keeps its metrics.
canvas_status_t empty_mask(canvas_image_surface_t **out) {
  canvas_surface_t *mask = canvas_image_surface_create(CANVAS_FORMAT_A8, 0, 0);
  canvas_status_t status = canvas_surface_status(mask);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *out = reinterpret_cast<canvas_image_surface_t *>(mask);
  return CANVAS_STATUS_SUCCESS;
}

// The glyph drawn black on a white DIB over its device box; A8 coverage from the green channel, or with
// ClearType the inverted colour channels as a component-alpha mask whose alpha is the inverted green.
canvas_status_t glyph_mask(canvas_win32_scaled_font_t *font, const canvas_box_t &box, unsigned long index,
                           canvas_image_surface_t **out) {
  // The box is widened to whole pixels: edges at -0.5 and 6.25 become -1 and 7, a width of 8. The
  // differences are taken in 64 bits so that extreme boxes reach the limit checks without
  // overflowing.
  const int x1 = _canvas_fixed_integer_floor(box.p1.x), y1 = _canvas_fixed_integer_floor(box.p1.y);
  const int x2 = _canvas_fixed_integer_ceil(box.p2.x), y2 = _canvas_fixed_integer_ceil(box.p2.y);
  const int64_t width = int64_t{x2} - x1, height = int64_t{y2} - y1;
  // Fonts beyond GDI's sizes draw nothing here (text that large is filled from its outlines), nor does a box
  // past a side's limit or whose DIB would pass the budget: a damaged glyph's.
  if (font->empty || font->beyond_gdi || width <= 0 || height <= 0 || width > max_mask_side || height > max_mask_side ||
      width * height * 4 > max_mask_dib_bytes)
    return empty_mask(out);
  canvas_surface_t *dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, static_cast<int>(width),
                                                               static_cast<int>(height));
  canvas_status_t status = canvas_surface_status(dib);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  HDC dc = canvas_win32_surface_get_dc(dib);
  const RECT all = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  // The ground must be white: pixels the glyph leaves alone invert to zero coverage in the loop
  // below.
  if (!FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))))
    status = _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_init_glyph_surface");
  // The glyph's origin is at (0, 0) and the box's corner is passed as the offset, so with x1 = -1
  // and y1 = -9 the origin lands on DIB pixel (1, 9).
  const canvas_glyph_t at_origin = {index, 0, 0};
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_win32_draw_glyph_runs(font, dc, RGB(0, 0, 0), x1, y1, &at_origin, 1);
  // GDI may batch its drawing, so it has to be finished before the DIB's pixels are read directly.
  GdiFlush();
  const bool cleartype = font->quality == CLEARTYPE_QUALITY;
  canvas_surface_t *mask = nullptr;
  if (status == CANVAS_STATUS_SUCCESS) {
    mask = canvas_image_surface_create(cleartype ? CANVAS_FORMAT_ARGB32 : CANVAS_FORMAT_A8, static_cast<int>(width),
                                       static_cast<int>(height));
    status = canvas_surface_status(mask);
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_surface_t *drawn = canvas_win32_surface_get_image(dib);
    const unsigned char *from = canvas_image_surface_get_data(drawn);
    unsigned char *to = canvas_image_surface_get_data(mask);
    const int from_stride = canvas_image_surface_get_stride(drawn), to_stride = canvas_image_surface_get_stride(mask);
    for (int y = 0; y < height; y++) {
      const auto *row = reinterpret_cast<const uint32_t *>(from + static_cast<ptrdiff_t>(y) * from_stride);
      unsigned char *line = to + static_cast<ptrdiff_t>(y) * to_stride;
      for (int x = 0; x < width; x++) {
        // Black on white inverts to coverage, and the mask drops the unused top byte. A pixel of
        // 0xFF8000 inverts to 0x007FFF: ClearType stores 0x7F007FFF, with the green 0x7F repeated
        // as alpha, and the grey mask stores just 0x7F.
        const uint32_t inverted = ~row[x] & 0xFFFFFF;
        if (cleartype) reinterpret_cast<uint32_t *>(line)[x] = (inverted >> 8 & 0xFF) << 24 | inverted;
        else line[x] = static_cast<unsigned char>(inverted >> 8);
      }
    }
    canvas_surface_mark_dirty(mask);
    if (cleartype)
      mondrel_image_set_component_alpha(reinterpret_cast<canvas_image_surface_t *>(mask)->mondrel_image, true);
    // This puts the mask's first pixel at (x1, y1) from the glyph's origin, undoing the shift used
    // when drawing.
    canvas_surface_set_device_offset(mask, -x1, -y1);
    *out = reinterpret_cast<canvas_image_surface_t *>(mask);
    // The caller owns the mask now, so the shared cleanup below must not destroy it.
    mask = nullptr;
  }
  canvas_surface_destroy(mask);
  canvas_surface_destroy(dib);
  return status;
}

// The whole part is signed and the fraction is always added: -1.25 is held as value -2 with fract
// 49152, which is -2 + 0.75.
double fixed_value(FIXED f) { return f.value + f.fract / 65536.0; }

// The native outline walked into a path in device space: lines, quadratic B-splines (each pair of controls
// meeting at their midpoint) and cubic segments, every point through the matrix.
canvas_status_t native_to_path(const uint8_t *data, DWORD size, const canvas_matrix_t &to_device,
                               canvas_path_fixed_t *path) {
  auto point = [&](const POINTFX &p, double *x, double *y) {
    *x = fixed_value(p.x), *y = fixed_value(p.y);
    canvas_matrix_transform_point(&to_device, x, y);
  };
  auto fx = [](double v) { return _canvas_fixed_from_double(v); };
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  size_t at = 0;
  while (status == CANVAS_STATUS_SUCCESS && at + sizeof(TTPOLYGONHEADER) <= size) {
    TTPOLYGONHEADER header;
    // Records are copied out rather than cast in place, so nothing depends on their alignment in
    // the buffer.
    std::memcpy(&header, data + at, sizeof header);
    // A cb of 0 would also keep the loop on the same header for ever.
    if (header.cb < sizeof header || header.cb > size - at) break;  // damaged: the rest is dropped
    const size_t end = at + header.cb;
    double x0, y0;
    point(header.pfxStart, &x0, &y0);
    status = _canvas_path_fixed_move_to(path, fx(x0), fx(y0));
    size_t c = at + sizeof header;
    // TTPOLYCURVE is declared with one point inside it, so only the part before apfx counts as the
    // record's header.
    while (status == CANVAS_STATUS_SUCCESS && c + offsetof(TTPOLYCURVE, apfx) <= end) {
      WORD type, count;
      std::memcpy(&type, data + c + offsetof(TTPOLYCURVE, wType), sizeof type);
      std::memcpy(&count, data + c + offsetof(TTPOLYCURVE, cpfx), sizeof count);
      const size_t points_at = c + offsetof(TTPOLYCURVE, apfx);
      // Dividing the room left gives the number of whole points that fit; a larger count ends this
      // contour's curves. What was already read is still closed, and the walk goes on at the next
      // contour.
      if (count > (end - points_at) / sizeof(POINTFX)) break;
      auto nth = [&](int i, double *x, double *y) {
        POINTFX p;
        std::memcpy(&p, data + points_at + sizeof(POINTFX) * static_cast<size_t>(i), sizeof p);
        point(p, x, y);
      };
      if (type == TT_PRIM_LINE) {
        for (int i = 0; i < count && status == CANVAS_STATUS_SUCCESS; i++) {
          // x0, y0 is the current point across records, as the next spline starts from where this
          // one ended.
          nth(i, &x0, &y0);
          status = _canvas_path_fixed_line_to(path, fx(x0), fx(y0));
        }
      } else if (type == TT_PRIM_QSPLINE) {
        // Each pass uses point i as the control. For points A, B, C the first curve has control A
        // and ends midway between A and B; the second has control B and ends at C itself, the last
        // point being on the outline.
        for (int i = 0; i + 1 < count && status == CANVAS_STATUS_SUCCESS; i++) {
          double x1, y1, x2, y2;
          nth(i, &x1, &y1);
          nth(i + 1, &x2, &y2);
          if (i + 2 < count) x2 = (x1 + x2) / 2, y2 = (y1 + y2) / 2;
          // The path takes cubics, and a quadratic is exactly a cubic whose controls lie two
          // thirds of the way from each end to the quadratic's control. From 0 to 9 with control
          // 6, they are 4 and 7.
          status = _canvas_path_fixed_curve_to(path, fx(x0 + 2 * (x1 - x0) / 3), fx(y0 + 2 * (y1 - y0) / 3),
                                               fx(x2 + 2 * (x1 - x2) / 3), fx(y2 + 2 * (y1 - y2) / 3), fx(x2), fx(y2));
          x0 = x2, y0 = y2;
        }
      } else if (type == TT_PRIM_CSPLINE) {
        // Points come in threes, two controls and an end; a remainder of one or two is ignored.
        for (int i = 0; i + 2 < count && status == CANVAS_STATUS_SUCCESS; i += 3) {
          double x1, y1, x2, y2;
          nth(i, &x1, &y1);
          nth(i + 1, &x2, &y2);
          nth(i + 2, &x0, &y0);
          status = _canvas_path_fixed_curve_to(path, fx(x1), fx(y1), fx(x2), fx(y2), fx(x0), fx(y0));
        }
      }
      c = points_at + sizeof(POINTFX) * count;
    }
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_close_path(path);
    at = end;
  }
  return status;
}

// On success the caller owns the path in *out; on any other status *out is left alone. Bitmap
// fonts are reported as unsupported, whereas a glyph that merely has no outline gets an empty
// path.
canvas_int_status_t glyph_path(canvas_win32_scaled_font_t *font, unsigned long index, canvas_path_fixed_t **out) {
  if (font->is_bitmap) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (font->empty) {
    *out = _canvas_path_fixed_create();
    return *out != nullptr ? CANVAS_STATUS_SUCCESS : _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  canvas_matrix_t to_device;
  canvas_status_t status;
  if (font->at_em_square || _canvas_font_options_hint_style(&font->base.options) == CANVAS_HINT_STYLE_NONE) {
    status = _canvas_win32_scaled_font_select_unscaled(font);
    to_device = font->base.scale;
    to_device.x0 = to_device.y0 = 0;
    // The division by the em square is applied to a point first and the font's scale after it.
    // With an em square of 2048 and a scale of 12, an x of 1024 becomes 0.5 and then 6. The
    // translation was cleared above so that the outline stays relative to the glyph's origin.
    canvas_matrix_scale(&to_device, 1.0 / font->em_square, 1.0 / font->em_square);
  } else {
    status = _canvas_win32_scaled_font_select(font, font->dc);
    // The selected font already carries its size and world transform, so its points are used as
    // they come.
    canvas_matrix_init_identity(&to_device);
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;
  GLYPHMETRICS gm;
  const UINT format = GGO_NATIVE | GGO_GLYPH_INDEX;
  // The first call, without a buffer, asks only for the size; the second one fills the data.
  const DWORD size = GetGlyphOutlineW(font->dc, static_cast<UINT>(index), format, &gm, 0, nullptr, &flip_y_mat2);
  // A glyph GDI has no outline for (a damaged one, or an index beyond the font) is an empty one.
  if (size == GDI_ERROR && GetLastError() != ERROR_NOT_ENOUGH_MEMORY) {
    *out = _canvas_path_fixed_create();
    return *out != nullptr ? CANVAS_STATUS_SUCCESS : _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  if (size == GDI_ERROR) return _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_glyph_path");
  // A glyph without ink can have size 0. Asking for one byte then keeps a null result meaning only
  // that memory ran out, and the walk over no data leaves an empty path.
  auto *data = static_cast<uint8_t *>(std::malloc(size != 0 ? size : 1));
  if (data == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (size != 0 &&
      GetGlyphOutlineW(font->dc, static_cast<UINT>(index), format, &gm, size, data, &flip_y_mat2) == GDI_ERROR) {
    std::free(data);
    return _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_glyph_path");
  }
  canvas_path_fixed_t *path = _canvas_path_fixed_create();
  status = path != nullptr ? native_to_path(data, size, to_device, path) : _canvas_error(CANVAS_STATUS_NO_MEMORY);
  std::free(data);
  if (status != CANVAS_STATUS_SUCCESS) {
    if (path != nullptr) _canvas_path_fixed_destroy(path);
    return status;
  }
  *out = path;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_int_status_t _canvas_win32_scaled_font_glyph_init(void *abstract_font, canvas_scaled_glyph_t *glyph, int info) {
  auto *font = static_cast<canvas_win32_scaled_font_t *>(abstract_font);
  // The metrics, mask and path steps each select a font into the same DC and then read from it, so
  // the lock spans all of them. Every return below releases it.
  canvas_win32_dc_scope scope(font);
  // GDI glyph indices are 16 bits: anything beyond names no glyph.
  const unsigned long index = glyph->index <= 0xFFFF ? glyph->index : 0;
  if (info & CANVAS_SCALED_GLYPH_INFO_METRICS) {
    canvas_text_extents_t fs;
    glyph_metrics(font, index, &fs);
    _canvas_scaled_glyph_set_metrics(glyph, &font->base, &fs);
  }
  if (info & CANVAS_SCALED_GLYPH_INFO_SURFACE) {
    canvas_image_surface_t *mask = nullptr;
    // The mask is sized from the glyph's stored bbox and nothing is measured again, so that box
    // has to be set before a surface is asked for.
    canvas_status_t status = glyph_mask(font, glyph->bbox, index, &mask);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_scaled_glyph_set_surface(glyph, &font->base, mask);
  }
  if (info & CANVAS_SCALED_GLYPH_INFO_PATH) {
    canvas_path_fixed_t *path = nullptr;
    // When this fails, any metrics and surface set above stay on the glyph.
    canvas_int_status_t status = glyph_path(font, index, &path);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_scaled_glyph_set_path(glyph, &font->base, path);
  }
  if (info & CANVAS_SCALED_GLYPH_INFO_META_SURFACE) return CANVAS_INT_STATUS_UNSUPPORTED;
  return CANVAS_STATUS_SUCCESS;
}
