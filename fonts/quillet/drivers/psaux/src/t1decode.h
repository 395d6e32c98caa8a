// The Type 1 charstring interpreter and the outline builder it draws with, shared by the Type 1 and CID
// drivers, and psaux's module interface record through which the drivers reach them.
#pragma once

#include "afm.h"
#include "psaux.h"
#include "t1types.h"

constexpr int T1_MAX_CHARSTRINGS_OPERANDS = 256;
constexpr int T1_MAX_SUBRS_CALLS = 16;
// Operators one glyph may run, its subroutines and seac components included: nesting alone bounds a call tree
// only to 16 levels, so a few hundred bytes of subroutines that call each other many times could otherwise run
// for hours. Real glyphs run a few hundred.
constexpr uint32_t T1_MAX_GLYPH_OPERATORS = 1u << 16;

enum T1_ParseState : int32_t {
  T1_PARSE_START,
  T1_PARSE_HAVE_WIDTH,
  T1_PARSE_HAVE_MOVETO,
  T1_PARSE_HAVE_PATH,
};

typedef struct T1_Builder_ T1_Builder;
typedef struct T1_Decoder_ T1_Decoder;

typedef struct T1_Builder_Funcs_ {
  void (*init)(T1_Builder *builder, GY_Face *face, GY_Size *size, GY_GlyphSlot *slot, bool hinting);
  void (*done)(T1_Builder *builder);
  GY_Error (*check_points)(T1_Builder *builder, int32_t count);
  void (*add_point)(T1_Builder *builder, GY_Pos x, GY_Pos y, bool on_curve);
  GY_Error (*add_point1)(T1_Builder *builder, GY_Pos x, GY_Pos y);
  GY_Error (*add_contour)(T1_Builder *builder);
  GY_Error (*start_point)(T1_Builder *builder, GY_Pos x, GY_Pos y);
  void (*close_contour)(T1_Builder *builder);
} T1_Builder_Funcs;

struct T1_Builder_ {
  GY_Memory *memory;
  GY_Face *face;
  GY_GlyphSlot *glyph;
  GY_GlyphLoader *loader;
  GY_Outline *base, *current;
  GY_Pos pos_x, pos_y;  // origin of the glyph being drawn (the accent of a seac)
  GY_Vector left_bearing, advance;  // 16.16 font units
  T1_ParseState parse_state;
  bool load_points;
  bool no_recurse;
  bool metrics_only;
  const PSH_T1_Hints_Funcs *hints_funcs;
  PSH_Globals hints_globals;
  T1_Builder_Funcs funcs;
};

typedef GY_Error (*T1_Decoder_Callback)(T1_Decoder *decoder, uint32_t glyph_index);

typedef struct T1_Decoder_Funcs_ {
  GY_Error (*init)(T1_Decoder *decoder, GY_Face *face, GY_Size *size, GY_GlyphSlot *slot, char **glyph_names,
                   PS_Blend *blend, bool hinting, int32_t hint_mode, T1_Decoder_Callback callback);
  void (*done)(T1_Decoder *decoder);
  GY_Error (*parse_charstrings)(T1_Decoder *decoder, const uint8_t *charstring, unsigned long length);
} T1_Decoder_Funcs;

typedef struct T1_Decoder_Zone_ {
  const uint8_t *cursor, *base, *limit;
} T1_Decoder_Zone;

struct T1_Decoder_ {
  T1_Builder builder;
  GY_Fixed stack[T1_MAX_CHARSTRINGS_OPERANDS];
  GY_Fixed *top;
  T1_Decoder_Zone zones[T1_MAX_SUBRS_CALLS + 1];
  T1_Decoder_Zone *zone;
  const GY_Service_PsCMaps *psnames;
  uint32_t num_glyphs;
  char **glyph_names;
  int32_t lenIV;  // negative: no leading random bytes
  uint32_t num_subrs;
  uint8_t **subrs;
  long *subrs_len;  // null: subroutine n ends where n + 1 starts
  GY_Matrix font_matrix;
  GY_Vector font_offset;
  int32_t flex_state, num_flex_vectors;
  PS_Blend *blend;
  int32_t hint_mode;
  T1_Decoder_Callback parse_callback;
  T1_Decoder_Funcs funcs;
  GY_Fixed *buildchar;
  uint32_t len_buildchar;
  bool seac;
  uint32_t random_value;  // the caller's per-load value that seeds othersubr 28
  uint32_t operators_run;  // by the glyph so far, against T1_MAX_GLYPH_OPERATORS
};

// The four Type 1 character-map classes: standard, expert, custom, Unicode.
typedef struct T1_CMap_Classes_ {
  const GY_CMap_Class *standard, *expert, *custom, *unicode;
} T1_CMap_Classes;

// psaux's module interface.
typedef struct PSAux_Interface_ {
  const PS_Table_Funcs *ps_table_funcs;
  const PS_Parser_Funcs *ps_parser_funcs;
  const T1_Builder_Funcs *t1_builder_funcs;
  const T1_Decoder_Funcs *t1_decoder_funcs;
  void (*t1_decrypt)(uint8_t *buffer, unsigned long length, uint16_t seed);
  const T1_CMap_Classes *t1_cmap_classes;
  const AFM_Parser_Funcs *afm_parser_funcs;
} PSAux_Interface;

extern "C" {
GY_HIDDEN extern const T1_Builder_Funcs t1_builder_funcs;
GY_HIDDEN extern const T1_Decoder_Funcs t1_decoder_funcs;
GY_HIDDEN extern const T1_CMap_Classes t1_cmap_classes;
GY_HIDDEN extern const PSAux_Interface psaux_interface;
GY_HIDDEN extern const GY_Module_Class gy_psaux_module_class;

GY_HIDDEN void t1_builder_init(T1_Builder *builder, GY_Face *face, GY_Size *size, GY_GlyphSlot *slot, bool hinting);
GY_HIDDEN void t1_builder_done(T1_Builder *builder);
GY_HIDDEN GY_Error t1_builder_check_points(T1_Builder *builder, int32_t count);
GY_HIDDEN void t1_builder_add_point(T1_Builder *builder, GY_Pos x, GY_Pos y, bool on_curve);
GY_HIDDEN GY_Error t1_builder_add_point1(T1_Builder *builder, GY_Pos x, GY_Pos y);
GY_HIDDEN GY_Error t1_builder_add_contour(T1_Builder *builder);
GY_HIDDEN GY_Error t1_builder_start_point(T1_Builder *builder, GY_Pos x, GY_Pos y);
GY_HIDDEN void t1_builder_close_contour(T1_Builder *builder);

GY_HIDDEN GY_Error t1_decoder_init(T1_Decoder *decoder, GY_Face *face, GY_Size *size, GY_GlyphSlot *slot,
                                   char **glyph_names, PS_Blend *blend, bool hinting, int32_t hint_mode,
                                   T1_Decoder_Callback callback);
GY_HIDDEN void t1_decoder_done(T1_Decoder *decoder);
GY_HIDDEN GY_Error t1_decoder_parse_charstrings(T1_Decoder *decoder, const uint8_t *charstring, unsigned long length);
GY_HIDDEN int32_t t1_lookup_glyph_by_stdcharcode(T1_Decoder *decoder, int32_t charcode);
}
