// The Type 42 driver: a TrueType font carried in a PostScript dictionary. The wrapper gives the names,
// encoding and PostScript information; the /sfnts strings are joined into one block that opens as an inner
// face of the "truetype" driver, to which sizes and glyph loading go.
#pragma once

#include "type1.h"

struct T42_Driver {
  GY_Driver root;
  const GY_Driver_Class *ttclazz;  // the "truetype" driver's class
};

struct T42_Face {
  T1_Face t1;  // the character maps of psaux read the face through it
  uint8_t *ttf_data;
  unsigned long ttf_size;
  GY_Face *ttf_face;
};

struct T42_Size {
  GY_Size root;
  GY_Size *ttsize;
};

struct T42_GlyphSlot {
  GY_GlyphSlot root;
  GY_GlyphSlot *ttslot;
};

extern "C" {
GY_HIDDEN GY_Error T42_Open_Face(T42_Face *face);
GY_HIDDEN void T42_Done_Font(T42_Face *face);
GY_HIDDEN extern const GY_Driver_Class gy_t42_driver_class;
}
