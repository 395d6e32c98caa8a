// psnames' lookups, for the tests and the drivers built into the same library; drivers reach them through
// the "postscript-cmaps" service.
#pragma once

#include "gy_base.h"

extern "C" {
GY_HIDDEN uint32_t gy_get_adobe_glyph_index(const char *name, const char *limit);
GY_HIDDEN uint32_t ps_unicode_value(const char *name);
GY_HIDDEN GY_Error ps_unicodes_init(GY_Memory *memory, GY_PsUnicodes *table, uint32_t num_glyphs,
                                    GY_PS_GetGlyphNameFunc get_glyph_name, GY_PS_FreeGlyphNameFunc free_glyph_name,
                                    void *glyph_data);
GY_HIDDEN uint32_t ps_unicodes_char_index(GY_PsUnicodes *table, uint32_t unicode);
GY_HIDDEN uint32_t ps_unicodes_char_next(GY_PsUnicodes *table, uint32_t *unicode);
GY_HIDDEN const char *ps_get_macintosh_name(uint32_t name_index);
GY_HIDDEN const char *ps_get_standard_strings(uint32_t string_id);
}
