// The records of a Type 1 font program as the PostScript drivers keep it: the font dictionary with its
// encoding, subroutines and charstrings, the multiple-master blend, and the face record the Type 1 and
// Type 42 drivers share (the character maps of psaux read a face through it).
#pragma once

#include "gy_base.h"
#include "pshints.h"

typedef struct PsFontExtra_ {
  uint16_t fs_type;
} PsFontExtra;

enum T1_EncodingType : int32_t {
  T1_ENCODING_TYPE_NONE,
  T1_ENCODING_TYPE_ARRAY,
  T1_ENCODING_TYPE_STANDARD,
  T1_ENCODING_TYPE_ISOLATIN1,
  T1_ENCODING_TYPE_EXPERT,
};

typedef struct T1_Encoding_ {
  int32_t num_chars;
  int32_t code_first, code_last;  // the codes that map to glyphs: [first, last)
  uint16_t *char_index;
  const char **char_name;  // into the glyph-name table, or the constant ".notdef"
} T1_Encoding;

typedef struct T1_Font_ {
  PsFontInfo font_info;
  PsFontExtra font_extra;
  PsPrivate private_dict;
  char *font_name;
  T1_EncodingType encoding_type;
  T1_Encoding encoding;
  uint8_t *subrs_block, *charstrings_block, *glyph_names_block;
  int32_t num_subrs;
  uint8_t **subrs;
  long *subrs_len;
  int32_t num_glyphs;
  char **glyph_names;
  uint8_t **charstrings;
  long *charstrings_len;
  uint8_t paint_type, font_type;
  GY_Matrix font_matrix;
  GY_Vector font_offset;  // whole font units
  GY_BBox font_bbox;  // 16.16, whole values
  int32_t font_id;
  GY_Fixed stroke_width;
} T1_Font;

constexpr uint32_t T1_MAX_MM_DESIGNS = 16, T1_MAX_MM_AXIS = 4, T1_MAX_MM_MAP_POINTS = 20;

typedef struct PS_DesignMap_ {
  uint8_t num_points;
  int32_t *design_points;
  GY_Fixed *blend_points;  // shares the design points' block
} PS_DesignMap;

typedef struct PS_Blend_ {
  uint32_t num_designs, num_axis;
  char *axis_names[T1_MAX_MM_AXIS];
  GY_Fixed *design_pos[T1_MAX_MM_DESIGNS];
  PS_DesignMap design_map[T1_MAX_MM_AXIS];
  GY_Fixed *weight_vector;
  GY_Fixed *default_weight_vector;  // the second half of the weight vector's block
  PsFontInfo *font_infos[T1_MAX_MM_DESIGNS + 1];
  PsPrivate *privates[T1_MAX_MM_DESIGNS + 1];
  GY_BBox *bboxes[T1_MAX_MM_DESIGNS + 1];
  uint32_t default_design_vector[T1_MAX_MM_DESIGNS];
  uint8_t num_default_design_vector;
} PS_Blend;

struct PSAux_Interface_;
struct AFM_FontInfo_;

// The face record of the Type 1 driver; the Type 42 driver's face begins with one too.
typedef struct T1_Face_ {
  GY_Face root;
  T1_Font type1;
  const GY_Service_PsCMaps *psnames;
  const struct PSAux_Interface_ *psaux;
  struct AFM_FontInfo_ *afm_data;
  PS_Blend *blend;
  int32_t ndv_idx, cdv_idx;  // the NDV and CDV procedure indices, -1 when absent
  uint32_t len_buildchar;
  GY_Fixed *buildchar;
  const PSHinter_Interface *pshinter;
  uint32_t random_counter;  // seeds othersubr 28 per glyph load, so loads repeat exactly
} T1_Face;
