// The "autofitter" module record, its service, the no-op script and the list of script classes.
#include "afmodule.h"

namespace {

// Supplies the tables through which the auto-hinter is reached: the module class points at the
// service, whose one filled slot is the glyph loader, and the class list gives the scripts with
// their hinting callbacks. The dummy script's two callbacks only record the metrics and scaler
// flags in the hints, then report success with the outline untouched.
GY_Error af_dummy_hints_init(AF_GlyphHintsRec *hints, AF_ScriptMetricsRec *metrics) {
  hints->metrics = metrics;
  hints->scaler_flags = metrics->scaler.flags;
  return GY_Err_Ok;
}

GY_Error af_dummy_hints_apply(AF_GlyphHintsRec *, GY_Outline *, AF_ScriptMetricsRec *) { return GY_Err_Ok; }

// The module keeps nothing of its own: each face's globals hold the loader's storage.
GY_Error af_autofitter_init(GY_Module *) { return GY_Err_Ok; }
void af_autofitter_done(GY_Module *) {}

const GY_AutoHinter_Service af_autofitter_service = {nullptr, nullptr, nullptr, af_autofitter_load_glyph};

}  // namespace

extern "C" {

const AF_ScriptClassRec af_dummy_script_class = {0,
                                                 nullptr,
                                                 int32_t(sizeof(AF_ScriptMetricsRec)),
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 af_dummy_hints_init,
                                                 af_dummy_hints_apply};

// The size is that of the whole latin record, which the latin callbacks work on, not that of the
// base metrics record the dummy class gives.
const AF_ScriptClassRec af_latin_script_class = {1,
                                                 af_latin_uniranges,
                                                 int32_t(sizeof(AF_LatinMetricsRec)),
                                                 af_latin_metrics_init,
                                                 af_latin_metrics_scale,
                                                 nullptr,
                                                 af_latin_hints_init,
                                                 af_latin_hints_apply};

// The list carries no count, so the null entry ends it and a new class has to go before that.
// Dummy and latin stand at the index equal to their script number, 0 and 1.
const AF_ScriptClassRec *const af_script_classes[] = {&af_dummy_script_class, &af_latin_script_class,
                                                      &af_cjk_script_class, &af_indic_script_class, nullptr};

const GY_Module_Class autofit_module_class = {
    GY_MODULE_HINTER,       int32_t(sizeof(GY_Module)), "autofitter",       0x10000, 0x20000,
    &af_autofitter_service, af_autofitter_init,         af_autofitter_done, nullptr};

}  // extern "C"
