// The font-subset collector of the document back ends: every glyph a page shows is filed under a sub-font
// (one per face for outline glyphs, one per scaled font for the rest) and a subset of it, and answered with
// the (font id, subset id, index) triple the content stream selects it by. At finish the back ends walk the
// subsets and embed one font per subset.
#pragma once

#include <cstdint>

#include "font.h"

enum canvas_subsets_kind_t {
  CANVAS_SUBSETS_SCALED = 0,  // every glyph goes to a scaled sub-font (SVG, Win32 printing)
  CANVAS_SUBSETS_SIMPLE = 1,  // outline subsets of at most 256 glyphs (PostScript)
  CANVAS_SUBSETS_COMPOSITE = 2,  // outline subsets of up to 65536 glyphs, Type 1 faces excepted (PDF)
};

struct canvas_scaled_font_subsets_t;

// The answer of a mapping.
struct canvas_scaled_font_subsets_glyph_t {
  unsigned int font_id;
  unsigned int subset_id;
  unsigned int subset_glyph_index;
  bool is_scaled;
  bool is_composite;
  double x_advance;  // font space of the sub-font's scaled font
  double y_advance;
  bool utf8_is_mapped;  // the caller's text is what the subset's ToUnicode data will say for the glyph
  uint32_t unicode;  // 0xFFFFFFFF when unknown
};

// One subset as the walks hand it to the back ends. Every array has num_glyphs entries indexed by the
// glyph's index within the subset; none is owned by the callback.
struct canvas_scaled_font_subset_t {
  canvas_scaled_font_t *scaled_font;  // the sub-font's (not a new reference)
  unsigned int font_id;
  unsigned int subset_id;
  uint32_t *glyphs;  // font glyph indices
  uint32_t *to_unicode;  // preset to 0xFFFD; null when it could not be allocated
  char **utf8;  // the glyphs' UTF-8 texts; null entries allowed
  char **glyph_names;  // null until _canvas_scaled_font_subset_create_glyph_names
  unsigned int num_glyphs;
  bool is_composite;
};

typedef canvas_status_t (*canvas_scaled_font_subset_callback_func_t)(canvas_scaled_font_subset_t *font_subset,
                                                                     void *closure);

// Null, with the no-memory status recorded, when memory runs out.
canvas_scaled_font_subsets_t *_canvas_scaled_font_subsets_create_scaled();
canvas_scaled_font_subsets_t *_canvas_scaled_font_subsets_create_simple();
canvas_scaled_font_subsets_t *_canvas_scaled_font_subsets_create_composite();
void _canvas_scaled_font_subsets_destroy(canvas_scaled_font_subsets_t *font_subsets);

// utf8_len -1: the caller has no text (utf8 may then be null). A glyph keeps its triple for the collector's life.
canvas_status_t _canvas_scaled_font_subsets_map_glyph(canvas_scaled_font_subsets_t *font_subsets,
                                                      canvas_scaled_font_t *scaled_font,
                                                      unsigned long scaled_font_glyph_index, const char *utf8,
                                                      int utf8_len,
                                                      canvas_scaled_font_subsets_glyph_t *subset_glyph_ret);

// Walks in font id order, then subset id order; the first failing callback ends the walk with its status.
canvas_status_t _canvas_scaled_font_subsets_foreach_unscaled(
    canvas_scaled_font_subsets_t *font_subsets, canvas_scaled_font_subset_callback_func_t font_subset_callback,
    void *closure);
canvas_status_t _canvas_scaled_font_subsets_foreach_scaled(
    canvas_scaled_font_subsets_t *font_subsets, canvas_scaled_font_subset_callback_func_t font_subset_callback,
    void *closure);
canvas_status_t _canvas_scaled_font_subsets_foreach_user(canvas_scaled_font_subsets_t *font_subsets,
                                                         canvas_scaled_font_subset_callback_func_t font_subset_callback,
                                                         void *closure);

// Fills subset->glyph_names with names unique within the subset; the walk frees them after the callback.
canvas_status_t _canvas_scaled_font_subset_create_glyph_names(canvas_scaled_font_subset_t *subset);

// The Unicode value of a glyph from the font's own (3, 1) cmap; CANVAS_INT_STATUS_UNSUPPORTED without tables.
// *ucs4 is left as preset when the font has no such record, 0xFFFFFFFF when the glyph is not in it.
canvas_int_status_t _canvas_truetype_index_to_ucs4(canvas_scaled_font_t *scaled_font, unsigned long index,
                                                   uint32_t *ucs4);

// Whether the font is a genuine Type 1 font of the glyph-library back end (not an SFNT-wrapped one).
bool _canvas_type1_scaled_font_is_type1(canvas_scaled_font_t *scaled_font);

// The Adobe Glyph List name of a code point, or null.
const char *_canvas_glyph_list_name(uint32_t unicode);
