// Names written into PostScript font programs: only the regular characters of the PostScript syntax survive,
// so that a font or glyph name from outside cannot end the name token and run as code.
#pragma once

#include <cstddef>

#include "canvas-scaled-font-subsets.h"

// The longest name a PostScript interpreter must accept.
constexpr size_t kPostscriptNameMax = 127;

// Whether `name` is non-empty, at most kPostscriptNameMax bytes, and made of regular characters only
// (printable ASCII other than white space and the delimiters ()<>[]{}/%).
bool _canvas_postscript_name_is_regular(const char *name);

// A copy of `name` (malloc'd; null on no memory) in which every byte that is not a regular character is
// replaced by '_'; an absent or empty name becomes the subset's CanvasFont-<font id>-<subset id>.
char *_canvas_postscript_name_create(const char *name, const canvas_scaled_font_subset_t *subset);
