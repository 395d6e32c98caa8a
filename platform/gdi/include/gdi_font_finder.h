// How the GDI stand-in's text half finds fonts: the library it is built into defines gdi_font_finder over its
// font configuration (canvas's Win32 part does); the stand-in opens and draws the fonts with quillet itself.
#pragma once

#include <stdint.h>

#include "quillet.h"

struct gdi_font_finder_t {
  // The file and face index of the installed font that best matches a UTF-8 face name (empty for any), a
  // weight and a slant, as a new C string the caller frees; null when none matches, with *out_of_memory set
  // when that is why.
  char *(*match)(const char *family, bool bold, bool italic, int *index, bool *out_of_memory);
  // The glyph of a character in a face the stand-in opened; 0 when the face has none.
  unsigned (*char_index)(GY_Face *face, uint32_t ucs4);
};

extern const gdi_font_finder_t gdi_font_finder;
