// What the subsetters share: the results' finis and the tag that names an embedded subset. Each subsetter
// lives in a file of its own (CFF, CFF fallback, TrueType, Type 1, Type 1 fallback).
#include "font_subsetters.h"

#include <cstdlib>
#include <cstring>

namespace {

template <class Subset> void free_result(Subset *subset) {
  std::free(subset->base_font);
  std::free(subset->widths);
  std::free(subset->data);
  subset->base_font = nullptr;
  subset->widths = nullptr;
  subset->data = nullptr;
}

}  // namespace

void _canvas_cff_subset_fini(canvas_cff_subset_t *cff_subset) { free_result(cff_subset); }

void _canvas_cff_fallback_fini(canvas_cff_subset_t *cff_subset) { free_result(cff_subset); }

void _canvas_truetype_subset_fini(canvas_truetype_subset_t *truetype_subset) {
  free_result(truetype_subset);
  std::free(truetype_subset->string_offsets);
  truetype_subset->string_offsets = nullptr;
}

void _canvas_type1_subset_fini(canvas_type1_subset_t *type1_subset) { free_result(type1_subset); }

void _canvas_type1_fallback_fini(canvas_type1_subset_t *type1_subset) { free_result(type1_subset); }

void _canvas_font_subset_tag(const canvas_scaled_font_subset_t *font_subset, const char *font_name, char tag[7]) {
  // FNV-1a over the name and the glyph indices, read out in base 26.
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
  for (const char *p = font_name != nullptr ? font_name : ""; *p != '\0'; ++p) mix(static_cast<unsigned char>(*p));
  for (unsigned int i = 0; i < font_subset->num_glyphs; ++i)
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(font_subset->glyphs[i] >> shift));
  for (int i = 0; i < 6; ++i) {
    tag[i] = static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  tag[6] = '\0';
}
