// The stand-in's text half: a LOGFONTW matched through typeface (face name, height, weight, italic) and
// opened with quillet, one engine per font, answering text metrics, glyph indices, glyph metrics and grey
// bitmaps, and raw font tables.
#include <stdlib.h>
#include <string.h>

#include "gdi_objects.h"
#include "typeface.h"

namespace {

struct font_t {
  gdi_object header;
  LOGFONTW logfont;
  GY_Library *library;
  GY_Face *face;
};

font_t *font_of(HDC dc) {
  HFONT font = gdi_dc_font(dc);
  if (font == nullptr || font->kind != kind_font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<font_t *>(font);
}

// The face name as UTF-8 (the names typeface knows are Latin).
void face_name_utf8(const LOGFONTW &lf, char *out, size_t room) {
  size_t n = 0;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0 && n + 4 < room; i++) {
    const unsigned c = lf.lfFaceName[i];
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[n++] = static_cast<char>(0xC0 | c >> 6);
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c >= 0xE000) {
      out[n++] = static_cast<char>(0xE0 | c >> 12);
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out[n] = 0;
}

bool open_match(const LOGFONTW &lf, GY_Library *library, GY_Face **face) {
  char family[4 * LF_FACESIZE + 1];
  face_name_utf8(lf, family, sizeof family);
  TfPattern *pattern = TfPatternCreate();
  if (pattern == nullptr) return false;
  bool ok = (family[0] == 0 || TfPatternAddString(pattern, TF_FAMILY, family)) &&
            TfPatternAddInteger(pattern, TF_WEIGHT, lf.lfWeight >= 600 ? TF_WEIGHT_BOLD : TF_WEIGHT_MEDIUM) &&
            TfPatternAddInteger(pattern, TF_SLANT, lf.lfItalic ? TF_SLANT_ITALIC : TF_SLANT_ROMAN) &&
            TfConfigSubstitute(nullptr, pattern, TfMatchPattern);
  TfPattern *match = nullptr;
  if (ok) {
    TfDefaultSubstitute(pattern);
    TfResult result;
    match = TfFontMatch(nullptr, pattern, &result);
  }
  TfPatternDestroy(pattern);
  const char *file;
  int index;
  ok = match != nullptr && TfPatternGetString(match, TF_FILE, 0, &file) == TfResultMatch &&
       TfPatternGetInteger(match, TF_INDEX, 0, &index) == TfResultMatch && GY_New_Face(library, file, index, face) == 0;
  TfPatternDestroy(match);
  return ok;
}

}  // namespace

extern "C" {

void gdi_font_destroy(HFONT object) {
  auto *font = reinterpret_cast<font_t *>(object);
  GY_Done_Face(font->face);
  GY_Done_Quillet(font->library);
  free(font);
}

HFONT CreateFontIndirectW(const LOGFONTW *logfont) {
  if (logfont == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *font = static_cast<font_t *>(calloc(1, sizeof(font_t)));
  if (font == nullptr || GY_Init_Quillet(&font->library) != 0) {
    free(font);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  font->header.kind = kind_font;
  font->logfont = *logfont;
  if (!open_match(*logfont, font->library, &font->face)) {
    GY_Done_Quillet(font->library);
    free(font);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative height is the em; a positive one the cell (ascender to descender).
  LONG em = logfont->lfHeight < 0 ? -logfont->lfHeight : logfont->lfHeight;
  if (logfont->lfHeight > 0 && font->face->units_per_EM != 0 && font->face->ascender - font->face->descender > 0)
    em = static_cast<LONG>(int64_t{logfont->lfHeight} * font->face->units_per_EM /
                           (font->face->ascender - font->face->descender));
  if (em == 0) em = 12;
  const LONG width = logfont->lfWidth > 0 ? logfont->lfWidth : em;
  if (GY_Set_Char_Size(font->face, width * 64, em * 64, 0, 0) != 0 &&
      GY_Set_Pixel_Sizes(font->face, static_cast<uint32_t>(width), static_cast<uint32_t>(em)) != 0) {
    gdi_font_destroy(&font->header);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &font->header;
}

int GetObjectW(HGDIOBJ object, int size, void *out) {
  if (object == nullptr || object->kind != kind_font || size < static_cast<int>(sizeof(LOGFONTW)) || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  memcpy(out, &reinterpret_cast<font_t *>(object)->logfont, sizeof(LOGFONTW));
  return sizeof(LOGFONTW);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW *tm) {
  font_t *font = font_of(dc);
  if (font == nullptr || tm == nullptr) return FALSE;
  const GY_Size_Metrics &m = font->face->size->metrics;
  memset(tm, 0, sizeof *tm);
  tm->tmAscent = (m.ascender + 63) >> 6;
  tm->tmDescent = (-m.descender + 63) >> 6;
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = tm->tmHeight - static_cast<LONG>(m.y_ppem);
  tm->tmExternalLeading = ((m.height >> 6) > tm->tmHeight) ? (m.height >> 6) - tm->tmHeight : 0;
  tm->tmMaxCharWidth = (m.max_advance + 63) >> 6;
  tm->tmAveCharWidth = tm->tmMaxCharWidth / 2;
  tm->tmWeight = font->logfont.lfWeight;
  tm->tmItalic = font->logfont.lfItalic;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmLastChar = 0xFFFF;
  return TRUE;
}

DWORD GetGlyphIndicesW(HDC dc, LPCWSTR text, int count, WORD *indices, DWORD flags) {
  font_t *font = font_of(dc);
  if (font == nullptr || text == nullptr || indices == nullptr || count < 0) return GDI_ERROR;
  for (int i = 0; i < count; i++) {
    const unsigned index = TfQuilletCharIndex(font->face, text[i]);
    indices[i] = index == 0 && (flags & GGI_MARK_NONEXISTING_GLYPHS) ? 0xFFFF : static_cast<WORD>(index);
  }
  return static_cast<DWORD>(count);
}

DWORD GetGlyphOutlineW(HDC dc, UINT glyph, UINT format, GLYPHMETRICS *gm, DWORD size, void *buffer, const MAT2 *) {
  font_t *font = font_of(dc);
  if (font == nullptr || gm == nullptr) return GDI_ERROR;
  const UINT kind = format & ~static_cast<UINT>(GGO_GLYPH_INDEX);
  if (kind != GGO_METRICS && kind != GGO_GRAY8_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  const uint32_t index = (format & GGO_GLYPH_INDEX) ? glyph : TfQuilletCharIndex(font->face, glyph);
  if (GY_Load_Glyph(font->face, index, 0) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  GY_GlyphSlot *slot = font->face->glyph;
  if (slot->format == GY_GLYPH_FORMAT_OUTLINE && GY_Render_Glyph(slot, GY_RENDER_MODE_NORMAL) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return GDI_ERROR;
  }
  const GY_Bitmap &bitmap = slot->bitmap;
  gm->gmBlackBoxX = bitmap.width != 0 ? bitmap.width : 1;
  gm->gmBlackBoxY = bitmap.rows != 0 ? bitmap.rows : 1;
  gm->gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
  gm->gmCellIncX = static_cast<short>((slot->advance.x + 32) >> 6);
  gm->gmCellIncY = 0;
  if (kind == GGO_METRICS) return 0;
  const DWORD pitch = (gm->gmBlackBoxX + 3) & ~3u, needed = pitch * gm->gmBlackBoxY;
  if (buffer == nullptr) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return GDI_ERROR;
  }
  auto *out = static_cast<uint8_t *>(buffer);
  memset(out, 0, needed);
  for (uint32_t y = 0; y < bitmap.rows; y++)
    for (uint32_t x = 0; x < bitmap.width; x++) {
      uint8_t v;
      const uint8_t *row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      if (bitmap.pixel_mode == GY_PIXEL_MODE_MONO) v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      else v = row[x];
      out[y * pitch + x] = static_cast<uint8_t>((v * 64 + 127) / 255);  // 65 levels
    }
  return needed;
}

DWORD GetFontData(HDC dc, DWORD table, DWORD offset, void *buffer, DWORD size) {
  font_t *font = font_of(dc);
  if (font == nullptr) return GDI_ERROR;
  // Table tags arrive as their bytes in file order, read as a little-endian DWORD.
  const uint32_t tag = table == 0 ? 0
                                  : (table & 0xFF) << 24 | (table & 0xFF00) << 8 | (table >> 8 & 0xFF00) | table >> 24;
  unsigned long length = buffer != nullptr ? size : 0;
  if (GY_Load_Sfnt_Table(font->face, tag, static_cast<long>(offset), static_cast<uint8_t *>(buffer), &length) != 0)
    return GDI_ERROR;
  return static_cast<DWORD>(length);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *, LPCWSTR text, UINT count, const int *dx) {
  font_t *font = font_of(dc);
  if (font == nullptr || (count > 0 && text == nullptr)) return FALSE;
  int pen_x = x, pen_y = y;  // the baseline's start
  for (UINT i = 0; i < count; i++) {
    const uint32_t index = (options & ETO_GLYPH_INDEX) ? text[i] : TfQuilletCharIndex(font->face, text[i]);
    if (GY_Load_Glyph(font->face, index, 0) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    GY_GlyphSlot *slot = font->face->glyph;
    if (slot->format == GY_GLYPH_FORMAT_OUTLINE && GY_Render_Glyph(slot, GY_RENDER_MODE_NORMAL) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    const GY_Bitmap &bitmap = slot->bitmap;
    for (uint32_t row = 0; row < bitmap.rows; row++)
      for (uint32_t col = 0; col < bitmap.width; col++) {
        const uint8_t *line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        const int v = bitmap.pixel_mode == GY_PIXEL_MODE_MONO ? ((line[col >> 3] >> (7 - (col & 7))) & 1) * 255
                                                              : line[col];
        gdi_dc_blend_text(dc, pen_x + slot->bitmap_left + static_cast<int>(col),
                          pen_y - slot->bitmap_top + static_cast<int>(row), (v * 64 + 127) / 255);
      }
    if (dx != nullptr) {
      pen_x += (options & ETO_PDY) ? dx[2 * i] : dx[i];
      if (options & ETO_PDY) pen_y += dx[2 * i + 1];
    } else {
      pen_x += (slot->advance.x + 32) >> 6;
    }
  }
  return TRUE;
}

}  // extern "C"
