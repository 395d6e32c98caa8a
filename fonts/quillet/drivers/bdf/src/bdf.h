// The BDF driver: the font record the line parser builds, and the face record around it.
#pragma once

#include "bitmap_face.h"

// Error numbers of the BDF parser.
constexpr GY_Error BDF_Err_Missing_Startfont = 0xB0;
constexpr GY_Error BDF_Err_Missing_Font_Field = 0xB1;
constexpr GY_Error BDF_Err_Missing_Size_Field = 0xB2;
constexpr GY_Error BDF_Err_Missing_Chars_Field = 0xB3;
constexpr GY_Error BDF_Err_Missing_Startchar_Field = 0xB4;
constexpr GY_Error BDF_Err_Missing_Encoding_Field = 0xB5;
constexpr GY_Error BDF_Err_Missing_Bbx_Field = 0xB6;
constexpr GY_Error BDF_Err_Bbx_Too_Big = 0xB7;
constexpr GY_Error BDF_Err_Corrupted_Font_Header = 0xB8;
constexpr GY_Error BDF_Err_Corrupted_Font_Glyphs = 0xB9;

enum BDF_Format : uint8_t { BDF_ATOM = 1, BDF_INTEGER = 2, BDF_CARDINAL = 3 };

struct BDF_PropertyDef {
  const char *name;  // owned by user definitions
  BDF_Format format;
  bool builtin;
};

struct BDF_Property {
  const char *name;  // the definition's
  BDF_Format format;
  union {
    char *atom;
    int32_t l;
    uint32_t ul;
  } value;
};

// Open-addressed name table: slot index into an array the owner keeps.
struct BDF_HashNode {
  const char *key;
  uint32_t data;
};
struct BDF_HashTable {
  uint32_t limit, size, used;
  BDF_HashNode **table;
};

struct BDF_BBox {
  uint16_t width, height;
  int16_t x_offset, y_offset, ascent, descent;
};

struct BDF_Glyph {
  char *name;
  int32_t encoding;  // an unencoded glyph's position among the unencoded ones
  uint16_t swidth, dwidth;
  BDF_BBox bbx;
  uint8_t *bitmap;
  uint32_t bpr;
  uint16_t bytes;
};

struct BDF_Font {
  char *name;
  BDF_BBox bbx;
  uint32_t point_size, resolution_x, resolution_y;
  int32_t default_char;
  int32_t font_ascent, font_descent;
  uint32_t glyphs_size, glyphs_used;
  BDF_Glyph *glyphs;
  uint32_t unencoded_size, unencoded_used;
  BDF_Glyph *unencoded;
  uint32_t props_size, props_used;
  BDF_Property *props;
  char *comments;
  uint32_t comments_len, comments_size;
  BDF_HashTable proptbl;  // this font's properties by name
  uint16_t bpp;
  GY_Memory *memory;
  uint32_t nuser_props, user_props_size;
  BDF_PropertyDef *user_props;
  BDF_HashTable defs;  // every definition, built in and user, by name
};

// Reads a whole font; 0xB0 when the stream is no BDF font.
GY_Error bdf_load_font(GY_Stream *stream, GY_Memory *memory, BDF_Font **afont);
void bdf_free_font(BDF_Font *font);
BDF_Property *bdf_get_font_property(BDF_Font *font, const char *name);

struct BDF_Face {
  GY_BitmapFace bitmap;
  BDF_Font *bdffont;
  uint32_t num_encodings;
  GY_BitmapEncoding *encodings;
  uint32_t default_glyph;
};

extern "C" GY_HIDDEN const GY_Driver_Class gy_bdf_driver_class;
