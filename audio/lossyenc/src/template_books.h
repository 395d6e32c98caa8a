// The generated part of the templates (tools/make_books.py): floor templates and the static codebooks.
#pragma once

#include "templates.h"

namespace lossyenc {

constexpr int kResidueClasses = 11;

extern const floor_book_list floor_template_books[kFloorTemplates];
extern const floor1_params floor_templates[kFloorTemplates];
extern const vorbis_static_codebook *const residue_classbook;
extern const static_bookblock residue_stagebooks;  // kResidueClasses cascades

}  // namespace lossyenc
