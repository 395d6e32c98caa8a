// What the bitmap-font drivers share: for X11 fonts (pcf, bdf) character maps over a table of codes sorted
// ascending, the charset rule that makes such a map Unicode, the style built from the XLFD properties and
// the one strike's fields; for them and winfonts, size requests, which only the strike's own size satisfies.
#pragma once

#include "gy_base.h"

struct GY_BitmapEncoding {
  uint32_t code;
  uint16_t glyph;  // counted from 0; the face shows it one up, glyph 0 being the default glyph
};

// The face's codes, sorted; the init data of its character map, which it outlives.
struct GY_BitmapEncodingTable {
  uint32_t count;
  const GY_BitmapEncoding *encodings;
};

struct GY_BitmapCMap {
  GY_CharMap root;
  GY_BitmapEncodingTable table;
};

// The XLFD properties the face fields are made of; null for those the font lacks or holds as numbers.
struct GY_BitmapFontProperties {
  const char *slant, *weight_name, *setwidth_name, *add_style_name, *family_name;
  bool has_average_width, has_point_size, has_pixel_size;
  int64_t average_width, point_size, pixel_size;
  bool has_resolution_x, has_resolution_y;
  int64_t resolution_x, resolution_y;
};

GY_Error gy_bitmap_cmap_init(GY_CharMap *cmap, void *table);
void gy_bitmap_cmap_done(GY_CharMap *cmap);
// Whole pixels of a font's 32-bit fields in 26.6, wrapping as the record's field does instead of overflowing.
inline GY_Pos gy_bitmap_26_6(int64_t pixels) { return static_cast<GY_Pos>(static_cast<uint32_t>(pixels * 64)); }

uint32_t gy_bitmap_cmap_char_index(GY_CharMap *cmap, uint32_t code);
uint32_t gy_bitmap_cmap_char_next(GY_CharMap *cmap, uint32_t *pcode);

// The face's map: Unicode (3, 1) for an ISO 10646 or ISO 8859-1 charset, else none (0, 0); not made current.
GY_Error gy_bitmap_new_charmap(GY_Face *face, const GY_CMap_Class *clazz, GY_BitmapEncodingTable *table,
                               const char *registry, const char *encoding);

// Family and style names, style flags and the one strike of height ascent + descent. size_fallback is the
// strike's size when the font has no POINT_SIZE, -1 for its width * 64.
GY_Error gy_bitmap_set_face_fields(GY_Face *face, const GY_BitmapFontProperties &props, long ascent, long descent,
                                   GY_Pos size_fallback);

// A request that the strike meets: a nominal size of its y_ppem, or a real dimension of real_height pixels
// (error 23 otherwise, 7 for other kinds of request).
GY_Error gy_bitmap_check_request(GY_Size *size, const GY_Size_Request *request, long real_height);
