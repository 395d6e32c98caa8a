// The Type 1 driver: PFA and PFB font programs read into a T1_Face, glyphs drawn by psaux's charstring
// decoder, multiple masters, and AFM or PFM metrics attached for kerning.
#pragma once

#include <initializer_list>

#include "t1decode.h"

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
