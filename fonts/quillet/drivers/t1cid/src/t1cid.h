// The CID-keyed Type 1 driver: a CIDFont resource's PostScript header read into CID_Face, its binary or
// hexadecimal data section (CIDMap, per-dictionary subroutine maps, subroutines, charstrings), and glyphs
// loaded by CID through psaux's Type 1 charstring decoder.
#pragma once

#include <initializer_list>

#include "psdriver.h"

typedef struct CID_FaceDict_ {
  PsPrivate private_dict;
  uint32_t len_buildchar;
  GY_Fixed forcebold_threshold;
  GY_Fixed stroke_width;
  GY_Fixed expansion_factor;
  uint8_t paint_type, font_type;
  GY_Matrix font_matrix;
  GY_Vector font_offset;
  uint32_t num_subrs;
  uint32_t subrmap_offset;
  int32_t sd_bytes;
} CID_FaceDict;

typedef struct CID_FaceInfo_ {
  char *cid_font_name;
  int32_t cid_version;
  int32_t cid_font_type;
  char *registry, *ordering;
  int32_t supplement;
  PsFontInfo font_info;
  GY_BBox font_bbox;
  int32_t uid_base;
  int32_t num_xuid;
  uint32_t xuid[16];
  uint32_t cidmap_offset;
  int32_t fd_bytes, gd_bytes;
  uint32_t cid_count;
  int32_t num_dicts;
  CID_FaceDict *font_dicts;
  unsigned long data_offset;
} CID_FaceInfo;

typedef struct CID_Subrs_ {
  uint32_t num_subrs;
  uint8_t **code;  // num_subrs + 1 pointers into one block; the last marks its end
} CID_Subrs;

typedef struct CID_Face_ {
  GY_Face root;
  const PSAux_Interface *psaux;
  CID_FaceInfo cid;
  PsFontExtra font_extra;
  CID_Subrs *subrs;
  const PSHinter_Interface *pshinter;
  uint8_t *binary_data;  // the data section converted from hexadecimal
  GY_Stream *cid_stream;
  uint32_t random_counter;  // seeds othersubr 28 per glyph load
  uint8_t *charstring_buffer;  // a glyph's charstring, decrypted; grows, kept between loads
  unsigned long charstring_capacity;
} CID_Face;

struct CID_GlyphSlot {
  GY_GlyphSlot root;
  bool hint, scaled;
  GY_Fixed x_scale, y_scale;
};

extern "C" {
GY_HIDDEN GY_Error cid_face_open(CID_Face *face, int32_t face_index);
GY_HIDDEN void cid_face_release(CID_Face *face);
GY_HIDDEN GY_Error cid_slot_load_glyph(GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index, int32_t load_flags);
GY_HIDDEN extern const GY_Driver_Class gy_t1cid_driver_class;
}
