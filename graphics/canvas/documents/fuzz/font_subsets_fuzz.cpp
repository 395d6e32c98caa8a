// A font file through the font-subset collector, its cmap reader and glyph names, the content operators'
// text and the Type 3 glyph surface. The first byte picks the collector kind and the font size, the second
// how many glyphs are shown; the rest is the font. Damaged fonts give errors, never a crash, hang or leak.
#include <cstdint>
#include <vector>

#include "fuzz_face.h"
#include "pdf_operators.h"
#include "type3_glyph_surface.h"

namespace {

// Run for each subset the collector hands over, with the output stream as closure. A failure to
// name the glyphs is returned at once, before the glyph surface exists, so nothing needs releasing
// on that path.
canvas_status_t name_and_write(canvas_scaled_font_subset_t *subset, void *closure) {
  canvas_status_t status = _canvas_scaled_font_subset_create_glyph_names(subset);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  auto *out = static_cast<canvas_output_stream_t *>(closure);
  canvas_surface_t *glyphs = _canvas_type3_glyph_surface_create(subset->scaled_font, out, _canvas_pdf_emit_imagemask,
                                                                nullptr);
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) {
    // Each glyph is analysed and then emitted to the same stream. Neither result is looked at, so
    // a damaged glyph does not keep the following ones from being tried.
    _canvas_type3_glyph_surface_analyze_glyph(glyphs, subset->glyphs[i]);
    canvas_type3_glyph_box_t box;
    double width;
    _canvas_type3_glyph_surface_emit_glyph(glyphs, out, subset->glyphs[i], &box, &width);
  }
  canvas_surface_destroy(glyphs);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Both control bytes must be present. An input of exactly two bytes passes on an empty font.
  if (size < 2) return 0;
  // Declared before everything made from it, so its destructor runs after the explicit releases at
  // the end, as the scaled font requires.
  const document_fuzz::fuzz_face font(data + 2, size - 2);
  if (font.face == nullptr) return 0;
  GY_Face *gy = font.gy;
  canvas_font_face_t *face = font.face;
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
  canvas_matrix_t font_matrix, identity;
  // The low two bits choose the collector, so the size comes from the upper six and lies between 1
  // and 40. Byte 164 shifts to 41, leaves 1, and gives size 2 with a scaled collector.
  canvas_matrix_init_scale(&font_matrix, 1 + (data[0] >> 2) % 40, 1 + (data[0] >> 2) % 40);
  canvas_matrix_init_identity(&identity);
  canvas_scaled_font_t *scaled = canvas_scaled_font_create(face, &font_matrix, &identity, options);

  // Values 2 and 3 both give the composite collector, so half of all first bytes lead to it.
  canvas_scaled_font_subsets_t *subsets = (data[0] & 3) == 0   ? _canvas_scaled_font_subsets_create_scaled()
                                          : (data[0] & 3) == 1 ? _canvas_scaled_font_subsets_create_simple()
                                                               : _canvas_scaled_font_subsets_create_composite();
  // Discards what is written: the code producing the output is under test, not its bytes.
  canvas_output_stream_t *out = _canvas_null_stream_create();
  if (subsets != nullptr && scaled->status == CANVAS_STATUS_SUCCESS) {
    canvas_pdf_operators_t ops;
    _canvas_pdf_operators_init(&ops, out, &identity, subsets);
    std::vector<canvas_glyph_t> glyphs;
    const int count = 1 + data[1] % 64;
    // Indices wrap two past the font's count: a font of 5 glyphs is asked for 0 to 6, so 5 and 6
    // do not exist. The y offsets cycle through seven values, so neighbouring glyphs differ in
    // height.
    for (int i = 0; i < count; ++i)
      glyphs.push_back({static_cast<unsigned long>(i % (gy->num_glyphs + 2)), 4.0 * i, (i % 7) * 3.0});
    _canvas_pdf_operators_show_text_glyphs(&ops, nullptr, 0, glyphs.data(), count, nullptr, 0,
                                           static_cast<canvas_text_cluster_flags_t>(0), scaled);
    // One cluster ties three bytes of UTF-8, a two-byte accented letter and a z, to a single
    // glyph, so that glyph stands for two characters.
    canvas_text_cluster_t cluster = {3, 1};
    _canvas_pdf_operators_show_text_glyphs(&ops, "\xc3\xa9z", 3, glyphs.data(), 1, &cluster, 1,
                                           static_cast<canvas_text_cluster_flags_t>(0), scaled);
    _canvas_pdf_operators_fini(&ops);
    // All three walks share the callback, so subsets are written whichever kind the collector put
    // them in.
    _canvas_scaled_font_subsets_foreach_unscaled(subsets, name_and_write, out);
    _canvas_scaled_font_subsets_foreach_scaled(subsets, name_and_write, out);
    _canvas_scaled_font_subsets_foreach_user(subsets, name_and_write, out);
  }
  _canvas_output_stream_destroy(out);
  _canvas_scaled_font_subsets_destroy(subsets);
  canvas_scaled_font_destroy(scaled);
  canvas_font_options_destroy(options);
  return 0;
}
