// The CFF driver's records: one font program (a bare CFF file or an OpenType 'CFF ' table) read into
// cff_font_data, its INDEXes, dictionaries, charset, encoding and FDSelect, and the Type 2 charstring
// interpreter that draws its glyphs. All offsets inside a program count from its first byte (the base).
#pragma once

#include "gy_base.h"
#include "pshints.h"
#include "sfnt.h"

constexpr uint32_t CFF_MAX_CID_FONTS = 32;
constexpr int CFF_MAX_OPERANDS = 48;  // charstring stack
constexpr int CFF_MAX_SUBRS_CALLS = 32;
// Operators one glyph may run, its subroutines and seac components included: nesting alone bounds a call tree
// only to 32 levels, so a few hundred bytes of subroutines that call each other many times could otherwise run
// for hours. Real glyphs run a few hundred.
constexpr uint32_t CFF_MAX_GLYPH_OPERATORS = 1u << 16;
constexpr int CFF_MAX_DICT_OPERANDS = 96;
constexpr uint32_t CFF_CODE_TOPDICT = 0x1000, CFF_CODE_PRIVATE = 0x2000;
constexpr uint16_t CFF_NO_STRING = 0xFFFF;
constexpr uint32_t CFF_NO_STRIKE = 0xFFFFFFFF;

struct CFF_Index {
  GY_Stream *stream;
  uint32_t start;  // stream position of the count field
  uint32_t count;
  uint8_t off_size;
  uint32_t data_offset;  // stream position of the first data byte
  uint32_t data_size;
  uint32_t *offsets;  // count + 1 offsets, owned, read on demand
  const uint8_t *bytes;  // the data area when loaded (a stream frame)
};

struct CFF_Top_Dict {
  uint32_t version, notice, copyright, full_name, family_name, weight;
  uint8_t is_fixed_pitch;
  GY_Fixed italic_angle, underline_position, underline_thickness;
  int32_t paint_type, charstring_type;
  GY_Matrix font_matrix;
  uint32_t units_per_em;
  GY_Vector font_offset;  // 16.16 while parsing, whole font units once the face is set up
  int32_t unique_id;
  GY_BBox font_bbox;  // 16.16, whole values
  int32_t stroke_width;
  uint32_t charset_offset, encoding_offset, charstrings_offset;
  uint32_t private_offset, private_size;
  int32_t synthetic_base;
  uint32_t embedded_postscript;
  uint32_t cid_registry, cid_ordering;
  int32_t cid_supplement;
  int32_t cid_font_version, cid_font_revision, cid_font_type, cid_count;
  int32_t cid_uid_base;
  uint32_t cid_fd_array_offset, cid_fd_select_offset;
  uint32_t cid_font_name;
};

struct CFF_Private {
  uint8_t num_blue_values, num_other_blues, num_family_blues, num_family_other_blues;
  int32_t blue_values[14], other_blues[10], family_blues[14], family_other_blues[10];
  GY_Fixed blue_scale;
  int32_t blue_shift, blue_fuzz;
  int32_t standard_width, standard_height;
  uint8_t num_snap_widths, num_snap_heights;
  int32_t snap_widths[13], snap_heights[13];
  uint8_t force_bold;
  GY_Fixed force_bold_threshold;
  int32_t lenIV, language_group;
  GY_Fixed expansion_factor;
  int32_t initial_random_seed;
  uint32_t local_subrs_offset;
  int32_t default_width, nominal_width;
};

struct CFF_SubFont {
  CFF_Top_Dict font_dict;
  CFF_Private private_dict;
  CFF_Index local_subrs_index;
  uint32_t num_local_subrs;
  const uint8_t **local_subrs;  // count + 1 pointers, owned
};

struct CFF_Charset {
  uint8_t format;
  uint32_t offset;  // 0, 1, 2: the predefined charsets
  uint16_t *sids;  // per glyph; CIDs in CID-keyed fonts
  uint16_t *cids;  // SID or CID to glyph, computed on demand
  uint32_t max_cid;  // size of cids
  uint32_t num_glyphs;
};

struct CFF_Encoding {
  uint8_t format;
  uint32_t offset;  // 0 standard, 1 expert
  uint32_t count;
  uint16_t sids[256];
  uint16_t codes[256];
};

struct CFF_FDSelect {
  uint8_t format;
  const uint8_t *data;  // owned frame
  uint32_t data_size;
  uint32_t cache_first, cache_count;
  uint8_t cache_fd;
};

struct CFF_Font {
  GY_Stream *stream;
  GY_Memory *memory;
  uint32_t num_faces, num_glyphs;
  uint8_t version_major, version_minor, header_size, absolute_offsize;
  CFF_Index name_index, string_index, global_subrs_index;
  CFF_Encoding encoding;
  CFF_Charset charset;
  CFF_Index charstrings_index, font_dict_index;
  char *font_name;
  uint32_t num_global_subrs;
  const uint8_t **global_subrs;
  CFF_SubFont top_font;
  uint32_t num_subfonts;
  CFF_SubFont *subfonts[CFF_MAX_CID_FONTS];
  CFF_SubFont *subfont_array;
  CFF_FDSelect fd_select;
  const PSHinter_Interface *pshinter;
  const GY_Service_PsCMaps *psnames;
  PsFontInfo *font_info;
  char *registry, *ordering;
  uint32_t random_counter;  // seeds Type 2 random per glyph load, so loads repeat exactly
};

// Per-size hinter globals: the top font's, then one per CID font dictionary.
struct CFF_Internal {
  PSH_Globals topfont;
  PSH_Globals subfonts[CFF_MAX_CID_FONTS];
};

struct CFF_Size {
  GY_Size root;
  uint32_t strike_index;
};

struct CFF_Slot {
  GY_GlyphSlot root;
  GY_Fixed x_scale, y_scale;
  const PSH_T2_Hints_Funcs *hints;
  PSH_T2_Hints_Funcs own_hints;  // the hinter's records over this slot's own recorder, when it makes one
  void (*done_hints)(PS_Hints hints);
};

// The outline builder and the interpreter's state.
struct CFF_Builder {
  GY_Memory *memory;
  TT_Face *face;
  CFF_Slot *glyph;
  GY_GlyphLoader *loader;
  GY_Outline *base, *current;
  GY_Fixed pos_x, pos_y;
  GY_Fixed left_bearing_x, left_bearing_y;
  bool path_begun;
  bool load_points;
  bool no_recurse;
  const PSH_T2_Hints_Funcs *hinter;
  PSH_Globals hints_globals;
};

struct CFF_Zone {
  const uint8_t *base, *limit, *cursor;
};

struct CFF_Decoder {
  CFF_Builder builder;
  CFF_Font *cff;
  GY_Fixed stack[CFF_MAX_OPERANDS + 1];
  GY_Fixed *top;
  CFF_Zone zones[CFF_MAX_SUBRS_CALLS + 1];
  CFF_Zone *zone;
  int32_t num_hints;
  int32_t glyph_width, nominal_width;
  bool read_width, width_only;
  uint32_t num_locals, num_globals;
  int32_t locals_bias, globals_bias;
  const uint8_t **locals, **globals;
  int32_t hint_mode;
  bool seac;
  uint32_t operators_run;  // by the glyph so far, against CFF_MAX_GLYPH_OPERATORS
};

extern "C" {
// INDEX access.
GY_HIDDEN GY_Error cff_index_init(CFF_Index *index, GY_Stream *stream, bool load);
GY_HIDDEN void cff_index_done(CFF_Index *index);
GY_HIDDEN GY_Error cff_index_read_offsets(CFF_Index *index);
GY_HIDDEN GY_Error cff_index_access_element(CFF_Index *index, uint32_t element, const uint8_t **pbytes,
                                            unsigned long *plength);
GY_HIDDEN void cff_index_forget_element(CFF_Index *index, const uint8_t **pbytes);
GY_HIDDEN GY_Error cff_index_get_pointers(CFF_Index *index, const uint8_t ***ptable);
// Owned copies; null with *error 0 when there is no such string, with 64 when the copy could not be made.
GY_HIDDEN char *cff_index_get_name(CFF_Index *index, uint32_t element, GY_Error *error);
GY_HIDDEN char *cff_index_get_sid_string(CFF_Index *index, uint32_t sid, const GY_Service_PsCMaps *psnames,
                                         GY_Error *error);
GY_HIDDEN uint8_t cff_fd_select_get(CFF_FDSelect *select, uint32_t glyph_index);
GY_HIDDEN GY_Error cff_charset_compute_cids(CFF_Charset *charset, uint32_t num_glyphs, GY_Memory *memory);
GY_HIDDEN GY_Error cff_font_program_load(GY_Stream *stream, int32_t face_index, CFF_Font *font, bool pure_cff);
GY_HIDDEN void cff_font_program_done(CFF_Font *font);

// DICT parsing.
struct CFF_Parser {
  const uint8_t *start, *limit, *cursor;
  const uint8_t *stack[CFF_MAX_DICT_OPERANDS];
  const uint8_t **top;
  uint32_t object_code;
  void *object;
};
GY_HIDDEN void cff_parser_init(CFF_Parser *parser, uint32_t code, void *object);
GY_HIDDEN GY_Error cff_parser_run(CFF_Parser *parser, const uint8_t *start, const uint8_t *limit);
GY_HIDDEN int32_t cff_parse_integer(const uint8_t *start, const uint8_t *limit);
GY_HIDDEN GY_Fixed cff_parse_real(const uint8_t *start, const uint8_t *limit, int32_t power_ten, int32_t *scaling);

// Charstrings and glyph loading.
GY_HIDDEN void cff_decoder_init(CFF_Decoder *decoder, TT_Face *face, CFF_Size *size, CFF_Slot *slot, bool hinting,
                                int32_t hint_mode);
GY_HIDDEN GY_Error cff_decoder_prepare(CFF_Decoder *decoder, CFF_Size *size, uint32_t glyph_index);
GY_HIDDEN GY_Error cff_decoder_parse_charstrings(CFF_Decoder *decoder, const uint8_t *charstring, unsigned long length);
GY_HIDDEN GY_Error cff_slot_load(CFF_Slot *slot, CFF_Size *size, uint32_t glyph_index, int32_t load_flags);
GY_HIDDEN GY_Error cff_load_glyph(GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index, int32_t load_flags);
GY_HIDDEN GY_Error cff_get_advances(GY_Face *face, uint32_t first, uint32_t count, int32_t flags, GY_Fixed *advances);
GY_HIDDEN GY_Error cff_get_glyph_charstring(CFF_Font *cff, uint32_t glyph_index, const uint8_t **pbytes,
                                            unsigned long *plength);
GY_HIDDEN void cff_free_glyph_charstring(CFF_Font *cff, const uint8_t **pbytes);
// The bias of a subroutine set, the same for local and global ones whatever the charstring type.
GY_HIDDEN int32_t cff_compute_bias(uint32_t num_subrs);

GY_HIDDEN extern const GY_Driver_Class gy_cff_driver_class;
}

// The font program of a CFF face.
inline CFF_Font *cff_font_of(GY_Face *face) {
  return static_cast<CFF_Font *>(reinterpret_cast<TT_Face *>(face)->extra.data);
}
