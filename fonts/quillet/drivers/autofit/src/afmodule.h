// The "autofitter" module: its class, the script classes it hints with, and its glyph-loading service.
#pragma once

#include "aflatin.h"

extern "C" {
GY_HIDDEN extern const GY_Module_Class autofit_module_class;
GY_HIDDEN extern const AF_ScriptClassRec *const af_script_classes[];
GY_HIDDEN extern const AF_ScriptClassRec af_dummy_script_class;
GY_HIDDEN extern const AF_ScriptClassRec af_latin_script_class;
GY_HIDDEN extern const AF_ScriptClassRec af_cjk_script_class;
GY_HIDDEN extern const AF_ScriptClassRec af_indic_script_class;

GY_HIDDEN GY_Error af_autofitter_load_glyph(GY_Module *module, GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index,
                                            int32_t load_flags);
}
