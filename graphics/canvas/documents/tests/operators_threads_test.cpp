// Two documents' worth of text and Type 3 glyphs made at once on two threads from one shared scaled font:
// each thread's output must be what one thread alone makes.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_operators.h"
#include "support/document_fixtures.h"
#include "type3_glyph_surface.h"

namespace {

// Writes 600 shown glyphs and then 40 Type 3 glyphs to one memory stream and returns its bytes.
// The stream and the subsets are made here, so the font is the only thing two calls share.
std::string draw(canvas_scaled_font_t *font) {
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  canvas_output_stream_t *stream = _canvas_memory_stream_create();
  canvas_matrix_t flip;
  // Maps y to 842 - y: a glyph at y 20 lands at 822.
  canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 842);
  canvas_pdf_operators_t ops;
  _canvas_pdf_operators_init(&ops, stream, &flip, subsets);
  std::vector<canvas_glyph_t> glyphs;
  // Since 7 and 94 share no factor, each run of 94 steps visits every code from 33 to 126 once;
  // the positions form 10 rows of 60.
  for (int i = 0; i < 600; ++i)
    glyphs.push_back(
        {font->backend->ucs4_to_index(font, 33 + (i * 7) % 94), 20.0 + (i % 60) * 9, 20.0 + (i / 60) * 14});
  for (size_t i = 0; i < glyphs.size(); i += 60)
    EXPECT_EQ(_canvas_pdf_operators_show_text_glyphs(&ops, nullptr, 0, &glyphs[i], 60, nullptr, 0,
                                                     static_cast<canvas_text_cluster_flags_t>(0), font),
              CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_pdf_operators_fini(&ops), CANVAS_STATUS_SUCCESS);

  canvas_surface_t *type3 = _canvas_type3_glyph_surface_create(font, stream, _canvas_pdf_emit_imagemask, subsets);
  for (int i = 0; i < 40; ++i) {
    canvas_type3_glyph_box_t box;
    double width;
    EXPECT_EQ(_canvas_type3_glyph_surface_emit_glyph(type3, stream, glyphs[i].index, &box, &width),
              CANVAS_STATUS_SUCCESS);
  }
  canvas_surface_destroy(type3);
  std::string text = canvas_doc_test::memory_text(stream);
  _canvas_output_stream_destroy(stream);
  _canvas_scaled_font_subsets_destroy(subsets);
  return text;
}

TEST(OperatorsThreads, TwoDocumentsShareOneFont) {
  std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 12);
  std::string results[2];
  std::thread threads[2];
  // Captures t by value because the loop changes it while a thread may still be starting; each
  // thread writes its own string.
  for (int t = 0; t < 2; ++t) threads[t] = std::thread([&, t] { results[t] = draw(font); });
  for (std::thread &t : threads) t.join();
  // Runs after both threads are joined, so they are not handed a font this call has already used.
  std::string alone = draw(font);
  // Two empty strings would compare equal, so the checks below need some output here.
  EXPECT_FALSE(alone.empty());
  EXPECT_EQ(results[0], alone);
  EXPECT_EQ(results[1], alone);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
}

}  // namespace
