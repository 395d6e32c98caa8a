// Fonts through GDI: faces from LOGFONTWs, scaled fonts made 32 times larger in a logical space whose world
// transform brings them back to the device, so that GDI's whole logical units keep 1/32 pixel. Metrics and
// native outlines come from GetGlyphOutlineW, masks from glyphs drawn black on white DIBs, characters map
// through GetGlyphIndicesW and raw tables through GetFontData. Each scaled font has a memory DC and a lock
// of its own, so fonts under different locks never share a DC and one font's HFONT is used by one thread
// at a time.
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "canvas-font.h"
#include "canvas-path-fixed.h"
#include "canvas-win32-surface.h"

namespace {

struct win32_font_face_t {
  canvas_font_face_t base;
  LOGFONTW logfont;
  HFONT hfont;  // the caller's, or null; never deleted here
};

struct win32_scaled_font_t {
  canvas_scaled_font_t base;
  LOGFONTW logfont;  // the face's, its height, width, escapement and orientation replaced when fonts are made
  BYTE quality;
  double logical_scale;  // logical units per font unit: 32 times the y scale
  double logical_size;  // the height asked of GDI
  canvas_matrix_t logical_to_device, device_to_logical;
  bool preserve_axes, swap_axes, swap_x, swap_y;
  double x_scale, y_scale;
  int em_square;  // design units per em, 0 until the unscaled font is made
  HFONT scaled_hfont, unscaled_hfont;
  bool is_bitmap, is_type1, delete_scaled_hfont;
  bool at_em_square;  // measured and outlined at the em square: turned, sheared, or beyond GDI's sizes
  bool empty;  // a zero scale: no ink, no advances, nothing asked of GDI
  bool beyond_gdi;  // larger than GDI makes fonts: no masks
  HDC dc;
  pthread_mutex_t dc_lock;  // the DC, the HFONTs and their selections
};

// The lock of a font's DC and HFONTs for one back-end call.
class dc_scope {
 public:
  explicit dc_scope(win32_scaled_font_t *font) : lock_(&font->dc_lock) { pthread_mutex_lock(lock_); }
  ~dc_scope() { pthread_mutex_unlock(lock_); }
  dc_scope(const dc_scope &) = delete;
  dc_scope &operator=(const dc_scope &) = delete;

 private:
  pthread_mutex_t *lock_;
};

constexpr double logical_units_per_pixel = 32;
constexpr double zero_tolerance = 1.0 / 65536;
constexpr int max_mask_side = 32767;
constexpr double max_device_em = 16384;
const MAT2 identity_mat2 = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
const MAT2 flip_y_mat2 = {{0, 1}, {0, 0}, {0, 0}, {0, -1}};

canvas_status_t face_scaled_font_create(void *face, const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                                        const canvas_font_options_t *options, canvas_scaled_font_t **out);

const canvas_font_face_backend_t win32_face_backend = {CANVAS_FONT_TYPE_WIN32, nullptr, nullptr,
                                                       face_scaled_font_create};

extern const canvas_scaled_font_backend_t win32_scaled_font_backend;

bool is_zero(double value) { return std::fabs(value) < zero_tolerance; }

// ClearType came with Windows XP (5.1).
bool have_cleartype_quality() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) {
    _canvas_win32_print_gdi_error("_have_cleartype_quality");
    return false;
  }
  return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 0);
}

BYTE system_quality() {
  UINT smoothing = 0, type = 0;
  if (!SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &smoothing, 0)) {
    _canvas_win32_print_gdi_error("_get_system_quality");
    return DEFAULT_QUALITY;
  }
  if (!smoothing) return DEFAULT_QUALITY;
  if (!have_cleartype_quality()) return ANTIALIASED_QUALITY;
  if (!SystemParametersInfoA(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0)) {
    _canvas_win32_print_gdi_error("_get_system_quality");
    return DEFAULT_QUALITY;
  }
  return type == FE_FONTSMOOTHINGCLEARTYPE ? CLEARTYPE_QUALITY : ANTIALIASED_QUALITY;
}

BYTE quality_for(canvas_antialias_t antialias) {
  switch (antialias) {
    case CANVAS_ANTIALIAS_NONE: return NONANTIALIASED_QUALITY;
    case CANVAS_ANTIALIAS_GRAY: return ANTIALIASED_QUALITY;
    case CANVAS_ANTIALIAS_SUBPIXEL: return have_cleartype_quality() ? CLEARTYPE_QUALITY : ANTIALIASED_QUALITY;
    default: return system_quality();
  }
}

// A GDI font from the font's LOGFONTW at a height, in its quality; a font typeface cannot find is missing
// rather than out of memory.
canvas_status_t create_hfont(win32_scaled_font_t *font, double height, const char *context, HFONT *out) {
  LOGFONTW logfont = font->logfont;
  // GDI's heights are 32-bit: what is beyond them is beyond GDI (and measured at the em square).
  logfont.lfHeight = -static_cast<LONG>(std::lround(std::clamp(height, 1.0, 1073741824.0)));
  logfont.lfWidth = logfont.lfEscapement = logfont.lfOrientation = 0;
  logfont.lfQuality = font->quality;
  *out = CreateFontIndirectW(&logfont);
  if (*out != nullptr) return CANVAS_STATUS_SUCCESS;
  const bool no_memory = GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
  _canvas_win32_print_gdi_error(context);
  return no_memory ? CANVAS_STATUS_NO_MEMORY : _canvas_error(CANVAS_STATUS_FILE_NOT_FOUND);
}

canvas_status_t get_scaled_hfont(win32_scaled_font_t *font) {
  if (font->scaled_hfont != nullptr) return CANVAS_STATUS_SUCCESS;
  return create_hfont(font, font->logical_size, "_win32_scaled_font_get_scaled_hfont", &font->scaled_hfont);
}

// Selects the scaled font into dc with the logical-to-device world transform.
canvas_status_t select_scaled(win32_scaled_font_t *font, HDC dc) {
  canvas_status_t status = get_scaled_hfont(font);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  SetLastError(ERROR_SUCCESS);  // a DC without a font answers null, which is no failure
  HGDIOBJ old_font = SelectObject(dc, font->scaled_hfont);
  if (old_font == nullptr && GetLastError() != ERROR_SUCCESS)
    return _canvas_win32_print_gdi_error("canvas_win32_scaled_font_select_font:SelectObject");
  const int old_mode = SetGraphicsMode(dc, GM_ADVANCED);
  if (old_mode == 0) {
    status = _canvas_win32_print_gdi_error("canvas_win32_scaled_font_select_font:SetGraphicsMode");
    SelectObject(dc, old_font);
    return status;
  }
  const canvas_matrix_t &m = font->logical_to_device;
  const XFORM xform = {static_cast<FLOAT>(m.xx), static_cast<FLOAT>(m.yx), static_cast<FLOAT>(m.xy),
                       static_cast<FLOAT>(m.yy), static_cast<FLOAT>(m.x0), static_cast<FLOAT>(m.y0)};
  if (!SetWorldTransform(dc, &xform)) {
    status = _canvas_win32_print_gdi_error("_win32_scaled_font_set_world_transform");
    SetGraphicsMode(dc, old_mode);
    SelectObject(dc, old_font);
    return status;
  }
  SetMapMode(dc, MM_TEXT);
  return CANVAS_STATUS_SUCCESS;
}

// The font at its em square in design units, with the identity transform.
canvas_status_t select_unscaled(win32_scaled_font_t *font) {
  canvas_status_t status;
  if (font->unscaled_hfont == nullptr) {
    status = select_scaled(font, font->dc);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    OUTLINETEXTMETRICW otm;
    if (GetOutlineTextMetricsW(font->dc, sizeof otm, &otm) == 0)
      return _canvas_win32_print_gdi_error("_win32_scaled_font_get_unscaled_hfont:GetOutlineTextMetrics");
    font->em_square = static_cast<int>(otm.otmEMSquare);
    status = create_hfont(font, font->em_square, "_win32_scaled_font_get_unscaled_hfont:CreateIndirect",
                          &font->unscaled_hfont);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  SetLastError(ERROR_SUCCESS);
  HGDIOBJ old_font = SelectObject(font->dc, font->unscaled_hfont);
  if (old_font == nullptr && GetLastError() != ERROR_SUCCESS)
    return _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_select_unscaled_font");
  SetGraphicsMode(font->dc, GM_ADVANCED);
  if (!ModifyWorldTransform(font->dc, nullptr, MWT_IDENTITY)) {
    status = _canvas_win32_print_gdi_error("_win32_scaled_font_set_identity_transform");
    SelectObject(font->dc, old_font);
    return status;
  }
  SetMapMode(font->dc, MM_TEXT);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t set_font_metrics(win32_scaled_font_t *font) {
  if (font->empty) {
    const canvas_font_extents_t none = {};
    return _canvas_scaled_font_set_metrics(&font->base, &none);
  }
  canvas_status_t status = select_scaled(font, font->dc);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  TEXTMETRICW tm;
  double k = 1 / font->logical_scale;
  // GDI may not make the font this large: text this large is filled from outlines at the em square.
  const bool made = GetTextMetricsW(font->dc, &tm);
  if (made) {
    font->is_bitmap = !(tm.tmPitchAndFamily & TMPF_VECTOR);
    // A vector font without TrueType tables, though it has data: Type 1.
    font->is_type1 = (tm.tmPitchAndFamily & TMPF_VECTOR) && !(tm.tmPitchAndFamily & TMPF_TRUETYPE) &&
                     GetFontData(font->dc, 0x70616d63 /* "cmap" in file order */, 0, nullptr, 0) == GDI_ERROR &&
                     GetFontData(font->dc, 0, 0, nullptr, 0) != GDI_ERROR;
  }
  if (!made) font->at_em_square = font->beyond_gdi = true;
  // Hinted metrics of turned or sheared fonts come from the font at its em square; bitmap fonts have none.
  const bool hinted = _canvas_font_options_hint_metrics(&font->base.options) != CANVAS_HINT_METRICS_OFF;
  if (!font->is_bitmap && (!made || (font->at_em_square && hinted))) {
    status = select_unscaled(font);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    if (!GetTextMetricsW(font->dc, &tm)) return _canvas_win32_print_gdi_error("_win32_scaled_font_set_metrics");
    k = 1.0 / font->em_square;
  } else if (!made) {
    return _canvas_win32_print_gdi_error("_win32_scaled_font_set_metrics");
  }
  const canvas_font_extents_t fs = {tm.tmAscent * k, tm.tmDescent * k, (tm.tmHeight + tm.tmExternalLeading) * k,
                                    tm.tmMaxCharWidth * k, 0};
  return _canvas_scaled_font_set_metrics(&font->base, &fs);
}

void fini(void *abstract_font) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  if (font->dc != nullptr) DeleteDC(font->dc);
  if (font->scaled_hfont != nullptr && font->delete_scaled_hfont) DeleteObject(font->scaled_hfont);
  if (font->unscaled_hfont != nullptr) DeleteObject(font->unscaled_hfont);
  pthread_mutex_destroy(&font->dc_lock);
}

// Font-space metrics of one glyph; a glyph GDI cannot measure gets zero metrics.
void glyph_metrics(win32_scaled_font_t *font, unsigned long index, canvas_text_extents_t *fs) {
  *fs = {};
  if (font->empty) return;
  // Bitmap fonts have no em square to measure at: their strikes are what there is.
  const bool hinted = _canvas_font_options_hint_style(&font->base.options) != CANVAS_HINT_STYLE_NONE;
  const bool scaled = font->is_bitmap || (!font->at_em_square && hinted);
  if ((scaled ? select_scaled(font, font->dc) : select_unscaled(font)) != CANVAS_STATUS_SUCCESS) return;
  GLYPHMETRICS gm;
  if (GetGlyphOutlineW(font->dc, static_cast<UINT>(index), GGO_METRICS | GGO_GLYPH_INDEX, &gm, 0, nullptr,
                       &identity_mat2) == GDI_ERROR)
    return;
  const double origin_x = gm.gmptGlyphOrigin.x, origin_y = gm.gmptGlyphOrigin.y;
  if (!scaled) {
    const double k = 1.0 / font->em_square;
    *fs = {origin_x * k, -origin_y * k, gm.gmBlackBoxX * k, gm.gmBlackBoxY * k, gm.gmCellIncX * k, gm.gmCellIncY * k};
    return;
  }
  const double sx = font->x_scale, sy = font->y_scale;
  if (!font->swap_axes)
    *fs = {origin_x / sx,       -origin_y / sy,     gm.gmBlackBoxX / sx,
           gm.gmBlackBoxY / sy, gm.gmCellIncX / sx, gm.gmCellIncY / sy};
  else
    *fs = {-origin_y / sy,      origin_x / sx,      gm.gmBlackBoxY / sy,
           gm.gmBlackBoxX / sx, gm.gmCellIncY / sx, gm.gmCellIncX / sy};
  if (font->swap_x) {
    fs->x_bearing = -fs->x_bearing - fs->width;
    fs->x_advance = -fs->x_advance;
  }
  if (font->swap_y) {
    fs->y_bearing = -fs->y_bearing - fs->height;
    fs->y_advance = -fs->y_advance;
  }
}

// Glyphs drawn on dc in colour, each at its position less the offset, as runs of ExtTextOutW that share a
// logical baseline. Runs hold 16-bit indices: the caller keeps larger ones away.
canvas_status_t draw_glyphs(win32_scaled_font_t *font, HDC dc, COLORREF colour, double x_offset, double y_offset,
                            const canvas_glyph_t *glyphs, int num_glyphs) {
  constexpr int run_room = 256;
  WCHAR indices[run_room];
  int advances[run_room];
  if (SaveDC(dc) == 0) return _canvas_win32_print_gdi_error("_draw_glyphs_on_surface:SaveDC");
  canvas_status_t status = select_scaled(font, dc);
  if (status == CANVAS_STATUS_SUCCESS) {
    SetTextColor(dc, colour);
    SetTextAlign(dc, TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    int count = 0, start_x = 0, start_y = 0, last_x = 0;
    auto flush = [&]() {
      if (count == 0) return;
      advances[count - 1] = 0;
      if (!ExtTextOutW(dc, start_x, start_y, ETO_GLYPH_INDEX, nullptr, indices, static_cast<UINT>(count), advances) &&
          status == CANVAS_STATUS_SUCCESS)
        status = _canvas_win32_print_gdi_error("_flush_glyphs");
      count = 0;
    };
    for (int i = 0; i < num_glyphs && status == CANVAS_STATUS_SUCCESS; i++) {
      double x = glyphs[i].x - x_offset, y = glyphs[i].y - y_offset;
      canvas_matrix_transform_point(&font->device_to_logical, &x, &y);
      const int lx = _canvas_lround(x), ly = _canvas_lround(y);
      if (count > 0 && (ly != start_y || count == run_room)) flush();
      if (count == 0) {
        start_x = lx, start_y = ly;
      } else {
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
canvas_status_t glyph_mask(win32_scaled_font_t *font, const canvas_box_t &box, unsigned long index,
                           canvas_image_surface_t **out) {
  const int x1 = _canvas_fixed_integer_floor(box.p1.x), y1 = _canvas_fixed_integer_floor(box.p1.y);
  const int x2 = _canvas_fixed_integer_ceil(box.p2.x), y2 = _canvas_fixed_integer_ceil(box.p2.y);
  const int64_t width = int64_t{x2} - x1, height = int64_t{y2} - y1;
  // Fonts beyond GDI's sizes draw nothing here: text that large is filled from its outlines.
  if (font->empty || font->beyond_gdi || width <= 0 || height <= 0 || width > max_mask_side || height > max_mask_side)
    return empty_mask(out);
  canvas_surface_t *dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, static_cast<int>(width),
                                                               static_cast<int>(height));
  canvas_status_t status = canvas_surface_status(dib);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  HDC dc = canvas_win32_surface_get_dc(dib);
  const RECT all = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  if (!FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))))
    status = _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_init_glyph_surface");
  const canvas_glyph_t at_origin = {index, 0, 0};
  if (status == CANVAS_STATUS_SUCCESS) status = draw_glyphs(font, dc, RGB(0, 0, 0), x1, y1, &at_origin, 1);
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
        const uint32_t inverted = ~row[x] & 0xFFFFFF;
        if (cleartype) reinterpret_cast<uint32_t *>(line)[x] = (inverted >> 8 & 0xFF) << 24 | inverted;
        else line[x] = static_cast<unsigned char>(inverted >> 8);
      }
    }
    canvas_surface_mark_dirty(mask);
    if (cleartype)
      mondrel_image_set_component_alpha(reinterpret_cast<canvas_image_surface_t *>(mask)->mondrel_image, true);
    canvas_surface_set_device_offset(mask, -x1, -y1);
    *out = reinterpret_cast<canvas_image_surface_t *>(mask);
    mask = nullptr;
  }
  canvas_surface_destroy(mask);
  canvas_surface_destroy(dib);
  return status;
}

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
    std::memcpy(&header, data + at, sizeof header);
    if (header.cb < sizeof header || header.cb > size - at) break;  // damaged: the rest is dropped
    const size_t end = at + header.cb;
    double x0, y0;
    point(header.pfxStart, &x0, &y0);
    status = _canvas_path_fixed_move_to(path, fx(x0), fx(y0));
    size_t c = at + sizeof header;
    while (status == CANVAS_STATUS_SUCCESS && c + offsetof(TTPOLYCURVE, apfx) <= end) {
      WORD type, count;
      std::memcpy(&type, data + c + offsetof(TTPOLYCURVE, wType), sizeof type);
      std::memcpy(&count, data + c + offsetof(TTPOLYCURVE, cpfx), sizeof count);
      const size_t points_at = c + offsetof(TTPOLYCURVE, apfx);
      if (count > (end - points_at) / sizeof(POINTFX)) break;
      auto nth = [&](int i, double *x, double *y) {
        POINTFX p;
        std::memcpy(&p, data + points_at + sizeof(POINTFX) * static_cast<size_t>(i), sizeof p);
        point(p, x, y);
      };
      if (type == TT_PRIM_LINE) {
        for (int i = 0; i < count && status == CANVAS_STATUS_SUCCESS; i++) {
          nth(i, &x0, &y0);
          status = _canvas_path_fixed_line_to(path, fx(x0), fx(y0));
        }
      } else if (type == TT_PRIM_QSPLINE) {
        for (int i = 0; i + 1 < count && status == CANVAS_STATUS_SUCCESS; i++) {
          double x1, y1, x2, y2;
          nth(i, &x1, &y1);
          nth(i + 1, &x2, &y2);
          if (i + 2 < count) x2 = (x1 + x2) / 2, y2 = (y1 + y2) / 2;
          status = _canvas_path_fixed_curve_to(path, fx(x0 + 2 * (x1 - x0) / 3), fx(y0 + 2 * (y1 - y0) / 3),
                                               fx(x2 + 2 * (x1 - x2) / 3), fx(y2 + 2 * (y1 - y2) / 3), fx(x2), fx(y2));
          x0 = x2, y0 = y2;
        }
      } else if (type == TT_PRIM_CSPLINE) {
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

canvas_int_status_t glyph_path(win32_scaled_font_t *font, unsigned long index, canvas_path_fixed_t **out) {
  if (font->is_bitmap) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (font->empty) {
    *out = _canvas_path_fixed_create();
    return *out != nullptr ? CANVAS_STATUS_SUCCESS : _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  canvas_matrix_t to_device;
  canvas_status_t status;
  if (font->at_em_square || _canvas_font_options_hint_style(&font->base.options) == CANVAS_HINT_STYLE_NONE) {
    status = select_unscaled(font);
    to_device = font->base.scale;
    to_device.x0 = to_device.y0 = 0;
    canvas_matrix_scale(&to_device, 1.0 / font->em_square, 1.0 / font->em_square);
  } else {
    status = select_scaled(font, font->dc);
    canvas_matrix_init_identity(&to_device);
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;
  GLYPHMETRICS gm;
  const UINT format = GGO_NATIVE | GGO_GLYPH_INDEX;
  const DWORD size = GetGlyphOutlineW(font->dc, static_cast<UINT>(index), format, &gm, 0, nullptr, &flip_y_mat2);
  // A glyph GDI has no outline for (a damaged one, or an index beyond the font) is an empty one.
  if (size == GDI_ERROR && GetLastError() != ERROR_NOT_ENOUGH_MEMORY) {
    *out = _canvas_path_fixed_create();
    return *out != nullptr ? CANVAS_STATUS_SUCCESS : _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  if (size == GDI_ERROR) return _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_glyph_path");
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

canvas_int_status_t glyph_init(void *abstract_font, canvas_scaled_glyph_t *glyph, int info) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  dc_scope scope(font);
  // GDI glyph indices are 16 bits: anything beyond names no glyph.
  const unsigned long index = glyph->index <= 0xFFFF ? glyph->index : 0;
  if (info & CANVAS_SCALED_GLYPH_INFO_METRICS) {
    canvas_text_extents_t fs;
    glyph_metrics(font, index, &fs);
    _canvas_scaled_glyph_set_metrics(glyph, &font->base, &fs);
  }
  if (info & CANVAS_SCALED_GLYPH_INFO_SURFACE) {
    canvas_image_surface_t *mask = nullptr;
    canvas_status_t status = glyph_mask(font, glyph->bbox, index, &mask);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_scaled_glyph_set_surface(glyph, &font->base, mask);
  }
  if (info & CANVAS_SCALED_GLYPH_INFO_PATH) {
    canvas_path_fixed_t *path = nullptr;
    canvas_int_status_t status = glyph_path(font, index, &path);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_scaled_glyph_set_path(glyph, &font->base, path);
  }
  if (info & CANVAS_SCALED_GLYPH_INFO_META_SURFACE) return CANVAS_INT_STATUS_UNSUPPORTED;
  return CANVAS_STATUS_SUCCESS;
}

unsigned long ucs4_to_index(void *abstract_font, uint32_t ucs4) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  dc_scope scope(font);
  if (select_scaled(font, font->dc) != CANVAS_STATUS_SUCCESS) return 0;
  // Beyond the first plane as a surrogate pair, whose glyph GDI gives at the high unit.
  WCHAR units[2];
  int count = 1;
  if (ucs4 > 0xFFFF && ucs4 <= 0x10FFFF) {
    units[0] = static_cast<WCHAR>(0xD800 + ((ucs4 - 0x10000) >> 10));
    units[1] = static_cast<WCHAR>(0xDC00 + ((ucs4 - 0x10000) & 0x3FF));
    count = 2;
  } else if (ucs4 > 0xFFFF) {
    return 0;
  } else {
    units[0] = static_cast<WCHAR>(ucs4);
  }
  WORD indices[2] = {0, 0};
  if (GetGlyphIndicesW(font->dc, units, count, indices, 0) == GDI_ERROR) {
    _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_ucs4_to_index:GetGlyphIndicesW");
    return 0;
  }
  return indices[0];
}

canvas_int_status_t index_to_ucs4(void *abstract_font, unsigned long index, uint32_t *ucs4) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  dc_scope scope(font);
  *ucs4 = 0xFFFFFFFFu;
  canvas_status_t status = select_scaled(font, font->dc);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const DWORD size = GetFontUnicodeRanges(font->dc, nullptr);
  if (size == 0) return _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_index_to_ucs4:GetFontUnicodeRanges");
  auto *set = static_cast<GLYPHSET *>(std::calloc(1, size));
  if (set == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  set->cbThis = size;
  if (GetFontUnicodeRanges(font->dc, set) == 0) {
    std::free(set);
    return _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_index_to_ucs4:GetFontUnicodeRanges");
  }
  WCHAR units[0x100];
  WORD indices[0x100];
  for (DWORD r = 0; r < set->cRanges && *ucs4 == 0xFFFFFFFFu && status == CANVAS_STATUS_SUCCESS; r++) {
    // Each range in pieces of the arrays' size.
    for (unsigned done = 0; done < set->ranges[r].cGlyphs && *ucs4 == 0xFFFFFFFFu; done += 0x100) {
      const unsigned count = std::min<unsigned>(0x100, set->ranges[r].cGlyphs - done);
      for (unsigned i = 0; i < count; i++) units[i] = static_cast<WCHAR>(set->ranges[r].wcLow + done + i);
      if (GetGlyphIndicesW(font->dc, units, static_cast<int>(count), indices, 0) == GDI_ERROR) {
        status = _canvas_win32_print_gdi_error("_canvas_win32_scaled_font_index_to_ucs4:GetGlyphIndicesW");
        break;
      }
      for (unsigned i = 0; i < count; i++)
        if (indices[i] == index) {
          *ucs4 = units[i];
          break;
        }
    }
  }
  std::free(set);
  return status;
}

canvas_int_status_t load_truetype_table(void *abstract_font, unsigned long tag, long offset, unsigned char *buffer,
                                        unsigned long *length) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  dc_scope scope(font);
  canvas_status_t status = select_scaled(font, font->dc);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // GDI takes the tag's bytes in file order as a little-endian DWORD.
  const DWORD table = static_cast<DWORD>((tag >> 24 & 0xFF) | (tag >> 8 & 0xFF00) | (tag & 0xFF00) << 8 |
                                         (tag & 0xFF) << 24);
  const DWORD got = GetFontData(font->dc, table, static_cast<DWORD>(offset), buffer, static_cast<DWORD>(*length));
  if (got == GDI_ERROR) return CANVAS_INT_STATUS_UNSUPPORTED;
  *length = got;
  return CANVAS_STATUS_SUCCESS;
}

const canvas_scaled_font_backend_t win32_scaled_font_backend = {
    CANVAS_FONT_TYPE_WIN32,
    nullptr,  // get_implementation
    nullptr,  // create_toy: toy faces go to the glyph library on this system
    fini,
    glyph_init,
    nullptr,  // text_to_glyphs
    ucs4_to_index,
    nullptr,  // show_glyphs: the cache composites the masks, component alpha ones included
    load_truetype_table,
    index_to_ucs4,
};

// How the font's transform maps axes: onto themselves, exchanged, or neither.
canvas_status_t set_scales(win32_scaled_font_t *font) {
  const canvas_matrix_t &scale = font->base.scale;
  if (is_zero(scale.xy) && is_zero(scale.yx) && !is_zero(scale.xx) && !is_zero(scale.yy)) {
    font->preserve_axes = true;
    font->x_scale = scale.xx, font->y_scale = scale.yy;
  } else if (is_zero(scale.xx) && is_zero(scale.yy) && !is_zero(scale.xy) && !is_zero(scale.yx)) {
    font->preserve_axes = font->swap_axes = true;
    font->x_scale = scale.yx, font->y_scale = scale.xy;
  }
  if (font->preserve_axes) {
    font->swap_x = font->x_scale < 0, font->swap_y = font->y_scale < 0;
    font->x_scale = std::fabs(font->x_scale), font->y_scale = std::fabs(font->y_scale);
    font->logical_scale = logical_units_per_pixel * font->y_scale;
    // Whole device pixels, as GDI sizes upright fonts.
    font->logical_size = logical_units_per_pixel * _canvas_lround(font->y_scale);
  } else {
    canvas_status_t status = _canvas_matrix_compute_basis_scale_factors(&scale, &font->x_scale, &font->y_scale, true);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    font->logical_scale = logical_units_per_pixel * font->y_scale;
    font->logical_size = _canvas_lround(logical_units_per_pixel * font->y_scale);
  }
  // A height of 0 would be GDI's default size.
  if (font->logical_size < 1) font->logical_size = 1;
  // Native outlines hold 16.16 pixels: larger fonts are measured and outlined at their em square, as are
  // fonts under half a pixel, which GDI would make at whole pixels.
  font->beyond_gdi = font->x_scale > max_device_em || font->y_scale > max_device_em;
  font->at_em_square = !font->preserve_axes || font->beyond_gdi || font->y_scale < 0.5;
  if (!(font->logical_scale > 0 && std::isfinite(font->logical_scale))) {
    // Only a zero matrix gets here (others fail to invert): a font that draws nothing.
    font->empty = true;
    font->logical_scale = logical_units_per_pixel;
    canvas_matrix_init_identity(&font->logical_to_device);
    canvas_matrix_init_identity(&font->device_to_logical);
    return CANVAS_STATUS_SUCCESS;
  }
  font->logical_to_device = scale;
  font->logical_to_device.x0 = font->logical_to_device.y0 = 0;
  canvas_matrix_scale(&font->logical_to_device, 1 / font->logical_scale, 1 / font->logical_scale);
  font->device_to_logical = font->logical_to_device;
  if (canvas_matrix_invert(&font->device_to_logical) != CANVAS_STATUS_SUCCESS)
    canvas_matrix_init_identity(&font->device_to_logical);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t face_scaled_font_create(void *abstract_face, const canvas_matrix_t *font_matrix,
                                        const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                        canvas_scaled_font_t **out) {
  auto *face = static_cast<win32_font_face_t *>(abstract_face);
  auto *font = static_cast<win32_scaled_font_t *>(std::calloc(1, sizeof(win32_scaled_font_t)));
  if (font == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  font->dc = CreateCompatibleDC(nullptr);
  if (font->dc == nullptr) {
    std::free(font);
    return _canvas_win32_print_gdi_error("_get_global_font_dc");
  }
  pthread_mutex_init(&font->dc_lock, nullptr);
  font->logfont = face->logfont;
  const canvas_antialias_t antialias = _canvas_font_options_antialias(options);
  font->quality = quality_for(antialias);
  canvas_status_t status = _canvas_scaled_font_init(&font->base, &face->base, font_matrix, ctm, options,
                                                    &win32_scaled_font_backend);
  if (status != CANVAS_STATUS_SUCCESS) {
    DeleteDC(font->dc);
    pthread_mutex_destroy(&font->dc_lock);
    std::free(font);
    return status;
  }
  status = set_scales(font);
  if (status == CANVAS_STATUS_SUCCESS) {
    // The caller's font serves when it is exactly what would be made: upright, at the logical size (32 times
    // the device size, so a font made for the device itself would draw 32 times too small), in the quality.
    const canvas_matrix_t &m = *font_matrix;
    const bool upright = _canvas_matrix_is_identity(ctm) && m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0 &&
                         m.x0 == 0 && m.y0 == 0;
    const bool same_quality = face->logfont.lfQuality == font->quality ||
                              (face->logfont.lfQuality == DEFAULT_QUALITY && antialias == CANVAS_ANTIALIAS_DEFAULT);
    if (face->hfont != nullptr && upright && !font->empty && same_quality &&
        -static_cast<double>(face->logfont.lfHeight) == font->logical_size)
      font->scaled_hfont = face->hfont;
    font->delete_scaled_hfont = font->scaled_hfont == nullptr;
    dc_scope scope(font);
    status = set_font_metrics(font);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_scaled_font_fini(&font->base);
    std::free(font);
    return status;
  }
  *out = &font->base;
  return CANVAS_STATUS_SUCCESS;
}

canvas_font_face_t *create_face(const LOGFONTW *logfont, HFONT hfont) {
  auto *face = static_cast<win32_font_face_t *>(std::calloc(1, sizeof(win32_font_face_t)));
  if (face == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_font_face_nil.base;
  }
  face->logfont = *logfont;
  face->hfont = hfont;
  _canvas_font_face_init(&face->base, &win32_face_backend);
  return &face->base;
}

// The Win32 font behind a scaled font; others report the wrong font type without marking the font.
win32_scaled_font_t *as_win32(canvas_scaled_font_t *scaled_font) {
  if (scaled_font == nullptr || scaled_font->backend != &win32_scaled_font_backend) {
    _canvas_error(CANVAS_STATUS_WRONG_FONT_TYPE);
    return nullptr;
  }
  return reinterpret_cast<win32_scaled_font_t *>(scaled_font);
}

}  // namespace

static_assert(sizeof(LOGFONTW) == 92, "callers lay LOGFONTWs out");
static_assert(sizeof(GLYPHMETRICS) == 20 && sizeof(MAT2) == 16 && sizeof(POINTFX) == 8, "GDI's layouts");
static_assert(sizeof(TTPOLYGONHEADER) == 16 && offsetof(TTPOLYCURVE, apfx) == 4, "native outline records");

extern "C" canvas_font_face_t *canvas_win32_font_face_create_for_logfontw(LOGFONTW *logfont) {
  if (logfont == nullptr) return &_canvas_font_face_null_pointer.base;
  return create_face(logfont, nullptr);
}

extern "C" canvas_font_face_t *canvas_win32_font_face_create_for_hfont(HFONT font) {
  LOGFONTW logfont;
  if (GetObjectW(font, sizeof logfont, &logfont) == 0) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_font_face_nil.base;
  }
  // A font GDI turns or stretches cannot be taken as it is.
  const bool plain = logfont.lfEscapement == 0 && logfont.lfOrientation == 0 && logfont.lfWidth == 0;
  return create_face(&logfont, plain ? font : nullptr);
}

extern "C" canvas_font_face_t *canvas_win32_font_face_create_for_logfontw_hfont(LOGFONTW *logfont, HFONT font) {
  if (logfont == nullptr) return &_canvas_font_face_null_pointer.base;
  return create_face(logfont, font);
}

extern "C" canvas_status_t canvas_win32_scaled_font_select_font(canvas_scaled_font_t *scaled_font, HDC hdc) {
  win32_scaled_font_t *font = as_win32(scaled_font);
  if (font == nullptr) return CANVAS_STATUS_WRONG_FONT_TYPE;
  if (font->base.status != CANVAS_STATUS_SUCCESS) return font->base.status;
  dc_scope scope(font);
  return select_scaled(font, hdc);
}

extern "C" void canvas_win32_scaled_font_done_font(canvas_scaled_font_t *scaled_font) { as_win32(scaled_font); }

extern "C" double canvas_win32_scaled_font_get_metrics_factor(canvas_scaled_font_t *scaled_font) {
  win32_scaled_font_t *font = as_win32(scaled_font);
  return font != nullptr ? 1 / font->logical_scale : 1.0;
}

extern "C" void canvas_win32_scaled_font_get_logical_to_device(canvas_scaled_font_t *scaled_font,
                                                               canvas_matrix_t *logical_to_device) {
  win32_scaled_font_t *font = as_win32(scaled_font);
  if (font != nullptr) *logical_to_device = font->logical_to_device;
  else canvas_matrix_init_identity(logical_to_device);
}

extern "C" void canvas_win32_scaled_font_get_device_to_logical(canvas_scaled_font_t *scaled_font,
                                                               canvas_matrix_t *device_to_logical) {
  win32_scaled_font_t *font = as_win32(scaled_font);
  if (font != nullptr) *device_to_logical = font->device_to_logical;
  else canvas_matrix_init_identity(device_to_logical);
}

bool _canvas_scaled_font_is_win32(const canvas_scaled_font_t *scaled_font) {
  return scaled_font->backend == &win32_scaled_font_backend;
}

bool _canvas_win32_scaled_font_is_type1(canvas_scaled_font_t *scaled_font) {
  return _canvas_scaled_font_is_win32(scaled_font) && reinterpret_cast<win32_scaled_font_t *>(scaled_font)->is_type1;
}

bool _canvas_win32_scaled_font_is_bitmap(canvas_scaled_font_t *scaled_font) {
  return _canvas_scaled_font_is_win32(scaled_font) && reinterpret_cast<win32_scaled_font_t *>(scaled_font)->is_bitmap;
}

canvas_status_t _canvas_win32_scaled_font_draw_glyphs(canvas_scaled_font_t *scaled_font, HDC dc, COLORREF colour,
                                                      const canvas_glyph_t *glyphs, int num_glyphs) {
  auto *font = reinterpret_cast<win32_scaled_font_t *>(scaled_font);
  dc_scope scope(font);
  return draw_glyphs(font, dc, colour, 0, 0, glyphs, num_glyphs);
}
