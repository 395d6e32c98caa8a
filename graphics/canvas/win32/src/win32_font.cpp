// Fonts through GDI: faces from LOGFONTWs, scaled fonts made 32 times larger in a logical space whose world
// transform brings them back to the device, so that GDI's whole logical units keep 1/32 pixel; their GDI
// fonts, selections and font metrics, characters to glyphs through GetGlyphIndicesW and back through
// GetFontUnicodeRanges, and raw tables through GetFontData (glyphs are canvas-win32-glyph.cpp's). Each
// scaled font has a memory DC and a lock of its own, so fonts under different locks never share a DC and one
// font's HFONT is used by one thread at a time.
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "win32_font.h"

namespace {

struct win32_font_face_t {
  canvas_font_face_t base;
  LOGFONTW logfont;
  HFONT hfont;  // the caller's, or null; never deleted here
};

constexpr double logical_units_per_pixel = 32;
constexpr double zero_tolerance = 1.0 / 65536;
constexpr double max_device_em = 16384;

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
canvas_status_t create_hfont(canvas_win32_scaled_font_t *font, double height, const char *context, HFONT *out) {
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

canvas_status_t get_scaled_hfont(canvas_win32_scaled_font_t *font) {
  if (font->scaled_hfont != nullptr) return CANVAS_STATUS_SUCCESS;
  return create_hfont(font, font->logical_size, "_win32_scaled_font_get_scaled_hfont", &font->scaled_hfont);
}

}  // namespace

canvas_status_t _canvas_win32_scaled_font_select(canvas_win32_scaled_font_t *font, HDC dc) {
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

canvas_status_t _canvas_win32_scaled_font_select_unscaled(canvas_win32_scaled_font_t *font) {
  canvas_status_t status;
  if (font->unscaled_hfont == nullptr) {
    status = _canvas_win32_scaled_font_select(font, font->dc);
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

namespace {

canvas_status_t set_font_metrics(canvas_win32_scaled_font_t *font) {
  if (font->empty) {
    const canvas_font_extents_t none = {};
    return _canvas_scaled_font_set_metrics(&font->base, &none);
  }
  canvas_status_t status = _canvas_win32_scaled_font_select(font, font->dc);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  TEXTMETRICW tm;
  double k = 1 / font->logical_scale;
  // GDI may not make the font this large: text this large is filled from outlines at the em square.
  const bool made = GetTextMetricsW(font->dc, &tm);
  if (made) {
    font->is_bitmap = !(tm.tmPitchAndFamily & TMPF_VECTOR);
    // A vector font without TrueType tables: Type 1 (whose file GDI does not hand out either).
    font->is_type1 = (tm.tmPitchAndFamily & TMPF_VECTOR) && !(tm.tmPitchAndFamily & TMPF_TRUETYPE) &&
                     GetFontData(font->dc, 0x70616d63 /* "cmap" in file order */, 0, nullptr, 0) == GDI_ERROR;
  }
  if (!made) font->at_em_square = font->beyond_gdi = true;
  // Hinted metrics of turned or sheared fonts come from the font at its em square; bitmap fonts have none.
  const bool hinted = _canvas_font_options_hint_metrics(&font->base.options) != CANVAS_HINT_METRICS_OFF;
  if (!font->is_bitmap && (!made || (font->at_em_square && hinted))) {
    status = _canvas_win32_scaled_font_select_unscaled(font);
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
  auto *font = static_cast<canvas_win32_scaled_font_t *>(abstract_font);
  if (font->dc != nullptr) DeleteDC(font->dc);
  if (font->scaled_hfont != nullptr && font->delete_scaled_hfont) DeleteObject(font->scaled_hfont);
  if (font->unscaled_hfont != nullptr) DeleteObject(font->unscaled_hfont);
  pthread_mutex_destroy(&font->dc_lock);
}

unsigned long ucs4_to_index(void *abstract_font, uint32_t ucs4) {
  auto *font = static_cast<canvas_win32_scaled_font_t *>(abstract_font);
  canvas_win32_dc_scope scope(font);
  if (_canvas_win32_scaled_font_select(font, font->dc) != CANVAS_STATUS_SUCCESS) return 0;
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
  auto *font = static_cast<canvas_win32_scaled_font_t *>(abstract_font);
  canvas_win32_dc_scope scope(font);
  *ucs4 = 0xFFFFFFFFu;
  canvas_status_t status = _canvas_win32_scaled_font_select(font, font->dc);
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
  auto *font = static_cast<canvas_win32_scaled_font_t *>(abstract_font);
  canvas_win32_dc_scope scope(font);
  canvas_status_t status = _canvas_win32_scaled_font_select(font, font->dc);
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
    _canvas_win32_scaled_font_glyph_init,
    nullptr,  // text_to_glyphs
    ucs4_to_index,
    nullptr,  // show_glyphs: the cache composites the masks, component alpha ones included
    load_truetype_table,
    index_to_ucs4,
};

// How the font's transform maps axes: onto themselves, exchanged, or neither.
canvas_status_t set_scales(canvas_win32_scaled_font_t *font) {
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
  auto *font = static_cast<canvas_win32_scaled_font_t *>(std::calloc(1, sizeof(canvas_win32_scaled_font_t)));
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
    canvas_win32_dc_scope scope(font);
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
canvas_win32_scaled_font_t *as_win32(canvas_scaled_font_t *scaled_font) {
  if (scaled_font == nullptr || scaled_font->backend != &win32_scaled_font_backend) {
    _canvas_error(CANVAS_STATUS_WRONG_FONT_TYPE);
    return nullptr;
  }
  return reinterpret_cast<canvas_win32_scaled_font_t *>(scaled_font);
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
  canvas_win32_scaled_font_t *font = as_win32(scaled_font);
  if (font == nullptr) return CANVAS_STATUS_WRONG_FONT_TYPE;
  if (font->base.status != CANVAS_STATUS_SUCCESS) return font->base.status;
  canvas_win32_dc_scope scope(font);
  return _canvas_win32_scaled_font_select(font, hdc);
}

extern "C" void canvas_win32_scaled_font_done_font(canvas_scaled_font_t *scaled_font) { as_win32(scaled_font); }

extern "C" double canvas_win32_scaled_font_get_metrics_factor(canvas_scaled_font_t *scaled_font) {
  canvas_win32_scaled_font_t *font = as_win32(scaled_font);
  return font != nullptr ? 1 / font->logical_scale : 1.0;
}

extern "C" void canvas_win32_scaled_font_get_logical_to_device(canvas_scaled_font_t *scaled_font,
                                                               canvas_matrix_t *logical_to_device) {
  canvas_win32_scaled_font_t *font = as_win32(scaled_font);
  if (font != nullptr) *logical_to_device = font->logical_to_device;
  else canvas_matrix_init_identity(logical_to_device);
}

extern "C" void canvas_win32_scaled_font_get_device_to_logical(canvas_scaled_font_t *scaled_font,
                                                               canvas_matrix_t *device_to_logical) {
  canvas_win32_scaled_font_t *font = as_win32(scaled_font);
  if (font != nullptr) *device_to_logical = font->device_to_logical;
  else canvas_matrix_init_identity(device_to_logical);
}

bool _canvas_scaled_font_is_win32(const canvas_scaled_font_t *scaled_font) {
  return scaled_font->backend == &win32_scaled_font_backend;
}

bool _canvas_win32_scaled_font_is_type1(canvas_scaled_font_t *scaled_font) {
  return _canvas_scaled_font_is_win32(scaled_font) &&
         reinterpret_cast<canvas_win32_scaled_font_t *>(scaled_font)->is_type1;
}

bool _canvas_win32_scaled_font_is_bitmap(canvas_scaled_font_t *scaled_font) {
  return _canvas_scaled_font_is_win32(scaled_font) &&
         reinterpret_cast<canvas_win32_scaled_font_t *>(scaled_font)->is_bitmap;
}

canvas_status_t _canvas_win32_scaled_font_draw_glyphs(canvas_scaled_font_t *scaled_font, HDC dc, COLORREF colour,
                                                      const canvas_glyph_t *glyphs, int num_glyphs, bool by_character) {
  auto *font = reinterpret_cast<canvas_win32_scaled_font_t *>(scaled_font);
  canvas_win32_dc_scope scope(font);
  return _canvas_win32_draw_glyph_runs(font, dc, colour, 0, 0, glyphs, num_glyphs, by_character);
}
