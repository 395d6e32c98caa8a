// The Type 1 driver: PFA and PFB font programs read into a T1_Face, glyphs drawn by psaux's charstring
// decoder, multiple masters, and AFM or PFM metrics attached for kerning.
#pragma once

#include <initializer_list>

#include "psdriver.h"

// PostScript text helpers of the readers.
inline bool t1_is_delimiter(uint8_t c) {
  return ps_is_space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// A keyword at the cursor: its letters, then a delimiter or exactly one more byte of text.
inline bool t1_at_keyword(const uint8_t *cur, const uint8_t *limit, const char *word) {
  size_t n = std::strlen(word);
  if (static_cast<size_t>(limit - cur) < n || std::memcmp(cur, word, n) != 0) return false;
  return static_cast<size_t>(limit - cur) == n + 1 || (static_cast<size_t>(limit - cur) > n && t1_is_delimiter(cur[n]));
}

// A name token's bytes and a NUL into a table slot.
inline GY_Error t1_add_name(PS_Table *table, int32_t index, const uint8_t *start, const uint8_t *end) {
  long length = end - start;
  GY_Error error = ps_table_add(table, index, start, length + 1);
  if (!error) table->elements[index][length] = 0;
  return error;
}

// Each counted entry of a table takes at least this many bytes of text: counts are bounded by it.
constexpr long T1_MIN_ENTRY_BYTES = 3;
constexpr char T1_NOTDEF[] = ".notdef";

// The Type 1 face's size and slot records.
struct T1_Size {
  GY_Size root;
};

struct T1_GlyphSlot {
  GY_GlyphSlot root;
  bool hint, scaled;
  int32_t max_points, max_contours;
  GY_Fixed x_scale, y_scale;
};

extern "C" {
GY_HIDDEN GY_Error T1_Open_Face(T1_Face *face);
// Shared with the Type 42 reader. A matrix that is not checked sets no error when malformed; an unknown
// named encoding is the ignore error (162) unless it is an error.
GY_HIDDEN GY_Error t1_read_font_matrix(T1_Face *face, PS_Parser *parser, bool checked);
GY_HIDDEN void t1_read_encoding(PS_Parser *parser, T1_Font *font, PS_Table *encoding_table, int32_t *num_chars,
                                bool unknown_is_error);
GY_HIDDEN void t1_resolve_encoding(T1_Font *font, PS_Table *encoding_table, int32_t num_chars);
// Exchanges glyphs a and b (their names and charstrings) through a four-slot swap table.
GY_HIDDEN GY_Error t1_swap_glyphs(PS_Table *names, PS_Table *charstrings, PS_Table *swap, int32_t a, int32_t b);
// The Unicode map and the map of the font's own encoding, when psaux and the glyph-name services exist.
GY_HIDDEN void t1_add_charmaps(T1_Face *face);
GY_HIDDEN void T1_Done_Font(T1_Face *face);

// Multiple masters.
GY_HIDDEN GY_Error t1_allocate_blend(T1_Face *face, uint32_t num_designs, uint32_t num_axis);
GY_HIDDEN void T1_Done_Blend(T1_Face *face);
GY_HIDDEN void parse_blend_axis_types(void *face, PS_Parser *parser);
GY_HIDDEN void parse_blend_design_positions(void *face, PS_Parser *parser);
GY_HIDDEN void parse_blend_design_map(void *face, PS_Parser *parser);
GY_HIDDEN void parse_weight_vector(void *face, PS_Parser *parser);
GY_HIDDEN extern const GY_Service_MultiMasters t1_service_multi_masters;

// Glyphs.
GY_HIDDEN GY_Error T1_Parse_Glyph(T1_Decoder *decoder, uint32_t glyph_index);
GY_HIDDEN GY_Error T1_Compute_Max_Advance(T1_Face *face, GY_Fixed *max_advance);
GY_HIDDEN GY_Error T1_Get_Advances(GY_Face *face, uint32_t first, uint32_t count, int32_t load_flags,
                                   GY_Fixed *advances);
GY_HIDDEN GY_Error T1_Load_Glyph(GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index, int32_t load_flags);

// Metrics files and kerning.
GY_HIDDEN GY_Error T1_Read_Metrics(GY_Face *face, GY_Stream *stream);
GY_HIDDEN void T1_Done_Metrics(GY_Memory *memory, AFM_FontInfo *info);
GY_HIDDEN GY_Error T1_Get_Kerning(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *kerning);
GY_HIDDEN GY_Error T1_Get_Track_Kerning(GY_Face *face, GY_Fixed point_size, int32_t degree, GY_Fixed *kerning);

GY_HIDDEN extern const GY_Driver_Class gy_t1_driver_class;
}
