// The auto-hinter's scripts and per-face globals: which script hints each glyph (decided once per face from
// the Unicode characters that map to it), the script classes, and the metrics each script keeps per face.
#pragma once

#include "afhints.h"

struct AF_ScalerRec {
  GY_Face *face;
  GY_Fixed x_scale, y_scale;
  GY_Pos x_delta, y_delta;
  int32_t render_mode;
  uint32_t flags;  // AF_SCALER_FLAG_*
};

struct AF_ScriptClassRec;

// The header of every script's metrics record.
struct AF_ScriptMetricsRec {
  const AF_ScriptClassRec *clazz;
  AF_ScalerRec scaler;
  uint8_t digits_have_same_width;
};

// Inclusive code-point ranges, ended by a pair whose first is 0.
struct AF_Script_UniRangeRec {
  uint32_t first, last;
};

struct AF_ScriptClassRec {
  int32_t script;
  const AF_Script_UniRangeRec *script_uni_ranges;
  int32_t script_metrics_size;
  GY_Error (*script_metrics_init)(AF_ScriptMetricsRec *metrics, GY_Face *face);
  void (*script_metrics_scale)(AF_ScriptMetricsRec *metrics, AF_ScalerRec *scaler);
  void (*script_metrics_done)(AF_ScriptMetricsRec *metrics);
  GY_Error (*script_hints_init)(AF_GlyphHintsRec *hints, AF_ScriptMetricsRec *metrics);
  GY_Error (*script_hints_apply)(AF_GlyphHintsRec *hints, GY_Outline *outline, AF_ScriptMetricsRec *metrics);
};

constexpr int AF_SCRIPT_MAX = 4;
constexpr uint8_t AF_SCRIPT_LIST_NONE = 0x7F;
constexpr uint8_t AF_SCRIPT_LIST_DEFAULT = 2;  // the CJK script: every glyph no range reaches
constexpr uint8_t AF_DIGIT = 0x80;

struct AF_FaceGlobalsRec {
  GY_Face *face;
  int32_t glyph_count;
  uint8_t *glyph_scripts;  // one byte per glyph, right behind this record
  AF_ScriptMetricsRec *metrics[AF_SCRIPT_MAX];
  const AF_ScriptClassRec *const *classes;  // the list the script bytes index
  // The loader's storage: kept with the face, which one thread uses at a time, so that loads of different
  // faces run at once and a warm face loads without allocating.
  GY_GlyphLoader *gloader;
  AF_GlyphHintsRec hints;
};

extern "C" {
GY_HIDDEN extern const AF_Script_UniRangeRec af_latin_uniranges[];
GY_HIDDEN extern const AF_Script_UniRangeRec af_cjk_uniranges[];
GY_HIDDEN extern const AF_Script_UniRangeRec af_indic_uniranges[];

// Builds the globals of a face over a null-ended class list; 64 when out of memory.
GY_HIDDEN GY_Error af_face_globals_new(GY_Face *face, const AF_ScriptClassRec *const *classes,
                                       AF_FaceGlobalsRec **aglobals);
GY_HIDDEN void af_face_globals_free(AF_FaceGlobalsRec *globals);
}
