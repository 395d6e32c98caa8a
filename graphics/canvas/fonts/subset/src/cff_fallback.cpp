// The CFF fallback: the Type 2 charstrings drawn from a subset's outlines, packed by the CFF writer into a
// CID-keyed font with an empty private DICT (nominal and default widths 0, so each charstring's width is
// the advance) and no subroutines.
#include <cstdlib>
#include <cstring>

#include "cff_writer.h"
#include "type1_fallback.h"

using namespace canvas_cff;

namespace {

// The charstrings drawn from outlines, released however the packing ends.
struct drawn_charstrings {
  canvas_type2_charstrings_t charstrings = {};
  bool filled = false;
  ~drawn_charstrings() {
    if (filled) _canvas_type2_charstrings_fini(&charstrings);
  }
};

}  // namespace

canvas_int_status_t _canvas_cff_fallback_init(canvas_cff_subset_t *cff_subset, const char *name,
                                              canvas_scaled_font_subset_t *font_subset) {
  drawn_charstrings drawn;
  CFF_TRY(_canvas_type2_charstrings_init(&drawn.charstrings, font_subset));
  drawn.filled = true;
  canvas_type2_charstrings_t &type2 = drawn.charstrings;

  static const unsigned char header[] = {1, 0, 4, 4};
  cff_dict top_dict, font_dict, private_dict;
  const int32_t box[4] = {type2.x_min, type2.y_min, type2.x_max, type2.y_max};
  CFF_TRY(top_dict.set_integers(OP_FONTBBOX, box, 4));
  CFF_TRY(font_dict.set_placeholder(OP_PRIVATE, 2));
  cff_font_writer writer;
  writer.header = {header, sizeof header};
  writer.subset_name = name;
  writer.top_dict = &top_dict;
  if (!writer.fds.push_back({&font_dict, &private_dict, nullptr, 0}) ||
      !writer.charstrings.reserve(font_subset->num_glyphs) || !writer.fdselect.resize(font_subset->num_glyphs, 0))
    return CANVAS_STATUS_NO_MEMORY;
  for (unsigned int i = 0; i < font_subset->num_glyphs; ++i) {
    auto *charstring = static_cast<canvas_array_t *>(_canvas_array_index(&type2.charstrings, i));
    const int length = _canvas_array_num_elements(charstring);
    const auto *bytes = length > 0 ? static_cast<const unsigned char *>(_canvas_array_index(charstring, 0)) : nullptr;
    (void)writer.charstrings.push_back({bytes, static_cast<uint32_t>(length)});
  }
  CFF_TRY(writer.write(nullptr));

  char *base_font = strdup(name);
  if (base_font == nullptr) return CANVAS_STATUS_NO_MEMORY;
  cff_subset->base_font = base_font;
  cff_subset->widths = type2.widths;
  type2.widths = nullptr;
  cff_subset->x_min = type2.x_min;
  cff_subset->y_min = type2.y_min;
  cff_subset->x_max = type2.x_max;
  cff_subset->y_max = type2.y_max;
  cff_subset->ascent = type2.ascent;
  cff_subset->descent = type2.descent;
  cff_subset->units_per_em = 1000;  // the charstrings are drawn at 1000 units per em
  cff_subset->data_length = writer.output.size();
  cff_subset->data = reinterpret_cast<char *>(writer.output.release());
  return CANVAS_STATUS_SUCCESS;
}
