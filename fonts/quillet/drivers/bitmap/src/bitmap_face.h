// What the bitmap-font drivers share: for X11 fonts (pcf, bdf) the face record their faces begin with, its
// set-up from the XLFD properties, character maps over a table of codes sorted ascending, the charset rule
// that makes such a map Unicode, strike selection and the charset service; for them and winfonts, size
// requests, which only the strike's own size satisfies, and the slot's bitmap and metrics of a glyph.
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

// The fields of an X11 bitmap face that its driver's face record begins with.
struct GY_BitmapFace {
  GY_Face root;
  char *charset_encoding, *charset_registry;  // both or neither
  int32_t font_ascent, font_descent, max_advance;  // the strike's, in pixels
};

// One XLFD property as a driver holds it: a string, a number, or neither when the font lacks it.
struct GY_BitmapProperty {
  const char *atom;
  bool is_number;
  int64_t number;
};
using GY_BitmapPropertyLookup = GY_BitmapProperty (*)(GY_BitmapFace *face, const char *name);

// The strike of an X11 font: its ascent, descent and widest advance in pixels.
struct GY_BitmapStrikeMetrics {
  int32_t font_ascent, font_descent, max_advance;
};

// Flags, family and style names, the charset names and the one strike of height ascent + descent, from the
// font's properties. size_fallback is the strike's size when the font has no POINT_SIZE, -1 for its width * 64.
GY_Error gy_bitmap_face_set_up(GY_BitmapFace *face, GY_BitmapPropertyLookup lookup,
                               const GY_BitmapStrikeMetrics &strike, GY_Pos size_fallback, bool fixed_width);
// Frees what gy_bitmap_face_set_up made.
void gy_bitmap_face_done(GY_BitmapFace *face);

extern "C" GY_HIDDEN const GY_CMap_Class gy_bitmap_cmap_class;
// Whole pixels of a font's 32-bit fields in 26.6, wrapping as the record's field does instead of overflowing.
inline GY_Pos gy_bitmap_26_6(int64_t pixels) { return static_cast<GY_Pos>(static_cast<uint32_t>(pixels * 64)); }

// The face's map over its codes: Unicode (3, 1) for an ISO 10646 or ISO 8859-1 charset, else none (0, 0);
// not made current.
GY_Error gy_bitmap_new_charmap(GY_BitmapFace *face, GY_BitmapEncodingTable *table);

// Strike selection and size requests of an X11 face, and its charset service.
GY_Error gy_bitmap_size_select(GY_Size *size, uint32_t strike_index);
GY_Error gy_bitmap_size_request(GY_Size *size, GY_Size_Request *request);
GY_Error gy_bitmap_get_charset_id(GY_Face *face, const char **encoding, const char **registry);

// A request that the strike meets: a nominal size of its y_ppem, or a real dimension of real_height pixels
// (error 23 otherwise, 7 for other kinds of request).
GY_Error gy_bitmap_check_request(GY_Size *size, const GY_Size_Request *request, long real_height);

// A glyph's bitmap in whole pixels: its size, the bearings of its top-left corner and its advance.
struct GY_BitmapGlyph {
  long width, rows, left, top, advance;
};
// The slot's bitmap size and pixel mode for 1, 2, 4 or 8 bits a pixel (none for other depths); the buffer is
// the driver's to set.
void gy_bitmap_set_slot_bitmap(GY_GlyphSlot *slot, const GY_BitmapGlyph &glyph, long pitch, unsigned bits);
// The slot's format, bearings and metrics, vertical ones made up with that advance (0: from the height).
void gy_bitmap_set_slot_metrics(GY_GlyphSlot *slot, const GY_BitmapGlyph &glyph, GY_Pos vertical_advance);
