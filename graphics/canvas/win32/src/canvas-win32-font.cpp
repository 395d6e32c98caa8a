// Fonts through GDI: faces from LOGFONTWs, scaled fonts each with a GDI font at their device size in a
// memory DC of their own (so fonts under different locks never share a DC), glyph metrics and grey masks from
// GetGlyphOutlineW, characters to glyphs through GetGlyphIndicesW, and raw tables through GetFontData.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "canvas-font.h"
#include "canvas-win32-surface.h"

namespace {

struct win32_font_face_t {
  canvas_font_face_t base;
  LOGFONTW logfont;
  HFONT hfont;  // the caller's, or null
};

struct win32_scaled_font_t {
  canvas_scaled_font_t base;
  HDC dc;  // a memory DC of this font's own
  HFONT font;  // at the device em size
  double em;  // device pixels per em
  HGDIOBJ selected_before;  // while selected into a caller's DC
  HDC selected_into;
};

canvas_status_t face_scaled_font_create(void *face, const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                                        const canvas_font_options_t *options, canvas_scaled_font_t **out);

const canvas_font_face_backend_t win32_face_backend = {CANVAS_FONT_TYPE_WIN32, nullptr, nullptr,
                                                       face_scaled_font_create};

canvas_status_t gdi_failure(const char *context) {
  std::fprintf(stderr, "%s: GDI error %u\n", context, static_cast<unsigned>(GetLastError()));
  return _canvas_error(CANVAS_STATUS_NO_MEMORY);
}

void fini(void *abstract_font) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  if (font->dc != nullptr) DeleteDC(font->dc);
  if (font->font != nullptr) DeleteObject(font->font);
}

canvas_int_status_t glyph_init(void *abstract_font, canvas_scaled_glyph_t *glyph, int info) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  // GDI glyph indices are 16 bits: anything beyond names no glyph.
  const UINT index = glyph->index <= 0xFFFF ? static_cast<UINT>(glyph->index) : 0;
  GLYPHMETRICS gm;
  if (info & CANVAS_SCALED_GLYPH_INFO_METRICS) {
    if (GetGlyphOutlineW(font->dc, index, GGO_METRICS | GGO_GLYPH_INDEX, &gm, 0, nullptr, nullptr) == GDI_ERROR)
      return gdi_failure("_canvas_win32_scaled_font_init_glyph_metrics");
    const double k = 1 / font->em;
    canvas_text_extents_t fs = {gm.gmptGlyphOrigin.x * k, -gm.gmptGlyphOrigin.y * k, gm.gmBlackBoxX * k,
                                gm.gmBlackBoxY * k,       gm.gmCellIncX * k,         gm.gmCellIncY * k};
    _canvas_scaled_glyph_set_metrics(glyph, &font->base, &fs);
  }
  if (info & CANVAS_SCALED_GLYPH_INFO_SURFACE) {
    const DWORD size = GetGlyphOutlineW(font->dc, index, GGO_GRAY8_BITMAP | GGO_GLYPH_INDEX, &gm, 0, nullptr, nullptr);
    if (size == GDI_ERROR) return gdi_failure("_canvas_win32_scaled_font_init_glyph_surface");
    const int width = static_cast<int>(gm.gmBlackBoxX), height = static_cast<int>(gm.gmBlackBoxY);
    const int pitch = (width + 3) & ~3;
    auto *data = static_cast<unsigned char *>(std::calloc(size != 0 ? size : 1, 1));
    if (data == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    if (size != 0 &&
        GetGlyphOutlineW(font->dc, index, GGO_GRAY8_BITMAP | GGO_GLYPH_INDEX, &gm, size, data, nullptr) == GDI_ERROR) {
      std::free(data);
      return gdi_failure("_canvas_win32_scaled_font_init_glyph_surface");
    }
    for (DWORD i = 0; i < size; i++) data[i] = static_cast<unsigned char>((data[i] * 255 + 32) / 64);  // of 65 levels
    canvas_format_t format = CANVAS_FORMAT_A8;
    int stride = pitch;
    if (_canvas_font_options_antialias(&font->base.options) == CANVAS_ANTIALIAS_NONE && size != 0) {
      // Without antialiasing the quality is bi-level: pixels at least half covered, A1's first in the low bit.
      stride = ((width + 31) / 32) * 4;
      auto *bits = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(stride) * height, 1));
      if (bits == nullptr) {
        std::free(data);
        return _canvas_error(CANVAS_STATUS_NO_MEMORY);
      }
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
          if (data[y * pitch + x] >= 128) bits[y * stride + (x >> 3)] |= static_cast<unsigned char>(1 << (x & 7));
      std::free(data);
      data = bits;
      format = CANVAS_FORMAT_A1;
    }
    canvas_surface_t *mask = canvas_image_surface_create_for_data(data, format, size != 0 ? width : 0,
                                                                  size != 0 ? height : 0, size != 0 ? stride : 0);
    canvas_status_t status = canvas_surface_status(mask);
    if (status != CANVAS_STATUS_SUCCESS) {
      std::free(data);
      return status;
    }
    _canvas_image_surface_assume_ownership_of_data(reinterpret_cast<canvas_image_surface_t *>(mask));
    canvas_surface_set_device_offset(mask, -gm.gmptGlyphOrigin.x, gm.gmptGlyphOrigin.y);
    _canvas_scaled_glyph_set_surface(glyph, &font->base, reinterpret_cast<canvas_image_surface_t *>(mask));
  }
  // Outlines are not read from GDI: paths are traced from the masks.
  if (info & (CANVAS_SCALED_GLYPH_INFO_PATH | CANVAS_SCALED_GLYPH_INFO_META_SURFACE))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  return CANVAS_STATUS_SUCCESS;
}

unsigned long ucs4_to_index(void *abstract_font, uint32_t ucs4) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
  if (ucs4 > 0xFFFF) return 0;  // GetGlyphIndicesW takes single UTF-16 units
  const WCHAR unit = static_cast<WCHAR>(ucs4);
  WORD index = 0;
  if (GetGlyphIndicesW(font->dc, &unit, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return 0;
  return index == 0xFFFF ? 0 : index;
}

canvas_int_status_t load_truetype_table(void *abstract_font, unsigned long tag, long offset, unsigned char *buffer,
                                        unsigned long *length) {
  auto *font = static_cast<win32_scaled_font_t *>(abstract_font);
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
    nullptr,  // show_glyphs: glyphs are composited from their masks
    load_truetype_table,
    nullptr,  // index_to_ucs4
};

canvas_status_t face_scaled_font_create(void *abstract_face, const canvas_matrix_t *font_matrix,
                                        const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                        canvas_scaled_font_t **out) {
  auto *face = static_cast<win32_font_face_t *>(abstract_face);
  auto *font = static_cast<win32_scaled_font_t *>(std::calloc(1, sizeof(win32_scaled_font_t)));
  if (font == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_status_t status = _canvas_scaled_font_init(&font->base, &face->base, font_matrix, ctm, options,
                                                    &win32_scaled_font_backend);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(font);
    return status;
  }
  double x_scale = 1, y_scale = 1;
  status = _canvas_matrix_compute_basis_scale_factors(&font->base.scale, &x_scale, &y_scale, true);
  // The font at whole device pixels per em, as GDI sizes fonts.
  font->em = std::fmax(1, std::round(std::fmin(y_scale, 32767)));
  LOGFONTW logfont = face->logfont;
  logfont.lfHeight = -static_cast<LONG>(font->em);
  logfont.lfWidth = 0;
  if (status == CANVAS_STATUS_SUCCESS) {
    font->font = CreateFontIndirectW(&logfont);
    if (font->font == nullptr) status = _canvas_error(CANVAS_STATUS_FILE_NOT_FOUND);  // nothing matched
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    font->dc = CreateCompatibleDC(nullptr);
    if (font->dc == nullptr) status = gdi_failure("_canvas_win32_scaled_font_create");
  }
  TEXTMETRICW tm;
  if (status == CANVAS_STATUS_SUCCESS) {
    SelectObject(font->dc, font->font);
    if (!GetTextMetricsW(font->dc, &tm)) status = gdi_failure("_canvas_win32_scaled_font_create");
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    const double k = 1 / font->em;
    canvas_font_extents_t fs = {tm.tmAscent * k, tm.tmDescent * k, (tm.tmHeight + tm.tmExternalLeading) * k,
                                tm.tmMaxCharWidth * k, 0};
    status = _canvas_scaled_font_set_metrics(&font->base, &fs);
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

win32_scaled_font_t *as_win32(canvas_scaled_font_t *scaled_font) {
  if (canvas_scaled_font_status(scaled_font) != CANVAS_STATUS_SUCCESS) return nullptr;
  if (scaled_font->backend != &win32_scaled_font_backend) {
    _canvas_error(CANVAS_STATUS_WRONG_FONT_TYPE);
    return nullptr;
  }
  return reinterpret_cast<win32_scaled_font_t *>(scaled_font);
}

}  // namespace

static_assert(sizeof(LOGFONTW) == 92, "callers lay LOGFONTWs out");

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
  return create_face(&logfont, font);
}

extern "C" canvas_font_face_t *canvas_win32_font_face_create_for_logfontw_hfont(LOGFONTW *logfont, HFONT font) {
  if (logfont == nullptr) return &_canvas_font_face_null_pointer.base;
  return create_face(logfont, font);
}

HFONT _canvas_win32_scaled_font_get_hfont(canvas_scaled_font_t *scaled_font) {
  if (canvas_scaled_font_status(scaled_font) != CANVAS_STATUS_SUCCESS ||
      scaled_font->backend != &win32_scaled_font_backend)
    return nullptr;
  return reinterpret_cast<win32_scaled_font_t *>(scaled_font)->font;
}

extern "C" canvas_status_t canvas_win32_scaled_font_select_font(canvas_scaled_font_t *scaled_font, HDC hdc) {
  win32_scaled_font_t *font = as_win32(scaled_font);
  if (font == nullptr) {
    canvas_status_t status = canvas_scaled_font_status(scaled_font);
    return status != CANVAS_STATUS_SUCCESS ? status : CANVAS_STATUS_WRONG_FONT_TYPE;
  }
  HGDIOBJ before = SelectObject(hdc, font->font);
  if (before == nullptr && GetLastError() == ERROR_INVALID_HANDLE)
    return gdi_failure("canvas_win32_scaled_font_select_font");
  font->selected_before = before;
  font->selected_into = hdc;
  return CANVAS_STATUS_SUCCESS;
}

extern "C" void canvas_win32_scaled_font_done_font(canvas_scaled_font_t *scaled_font) {
  win32_scaled_font_t *font = as_win32(scaled_font);
  if (font == nullptr || font->selected_into == nullptr) return;
  if (font->selected_before != nullptr) SelectObject(font->selected_into, font->selected_before);
  font->selected_into = nullptr;
}
