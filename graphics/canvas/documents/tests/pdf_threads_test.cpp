// Two PDF documents written at once from two threads with one shared font: both collect its glyphs, embed
// TrueType subsets of it read through the one face, and each file equals the one a lone run writes.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "canvas.h"
#include "canvas_pdf.h"
#include "support/document_fixtures.h"

namespace {

canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

std::string write_document(canvas_scaled_font_t *font, int seed) {
  std::string bytes;
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(keep, &bytes, 200, 150);
  canvas_context_t *cr = canvas_create(pdf);
  canvas_set_scaled_font(cr, font);
  for (int line = 0; line < 12; line++) {
    canvas_set_source_rgb(cr, line % 3 / 2.0, 0, seed % 2);
    canvas_move_to(cr, 5, 12.0 + line * 11);
    canvas_show_text(cr, line % 2 ? "Sphinx of black quartz" : "judge my vow 0123");
    if (line == 6) canvas_surface_show_page(pdf);
  }
  canvas_destroy(cr);
  canvas_surface_finish(pdf);
  EXPECT_EQ(canvas_surface_status(pdf), CANVAS_STATUS_SUCCESS);
  canvas_surface_destroy(pdf);
  return bytes;
}

TEST(PdfThreads, TwoDocumentsShareOneFont) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 10);
  const std::string alone[2] = {write_document(font, 0), write_document(font, 1)};
  std::string together[2];
  std::thread a([&] { together[0] = write_document(font, 0); });
  std::thread b([&] { together[1] = write_document(font, 1); });
  a.join();
  b.join();
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
}

}  // namespace
