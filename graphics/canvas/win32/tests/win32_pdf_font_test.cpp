// A Win32 font in a PDF document: its tables come through GetFontData, and the TrueType subset embedded is the
// one the glyph-library face of the same file gives, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "canvas_pdf.h"
#include "support/win32_fonts.h"

namespace {

using namespace win32_font_test;

const auto *const environment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

std::string pdf_with_text(canvas_font_face_t *face) {
  std::string bytes;
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(keep, &bytes, 300, 100);
  canvas_context_t *cr = canvas_create(pdf);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 20);
  canvas_move_to(cr, 10, 50);
  canvas_show_text(cr, "Hamburgefonstiv \xc3\x85");
  canvas_destroy(cr);
  canvas_surface_finish(pdf);
  EXPECT_EQ(canvas_surface_status(pdf), CANVAS_STATUS_SUCCESS);
  canvas_surface_destroy(pdf);
  return bytes;
}

// The embedded TrueType program's stream, from its dictionary to its end.
std::string truetype_program(const std::string &pdf) {
  const size_t start = pdf.find("/Length1");
  if (start == std::string::npos) return "(none)";
  return pdf.substr(start, pdf.find("endstream", start) - start);
}

TEST(Win32PdfFont, EmbedsTheSameTrueTypeSubsetAsTheGlyphLibrary) {
  SKIP_WITHOUT_DEJAVU();
  LOGFONTW lf = logfont_for(u"DejaVu Sans");
  canvas_font_face_t *win32 = canvas_win32_font_face_create_for_logfontw(&lf);
  canvas_font_face_t *gy = gy_face_for_file(quillet_test::font_path(quillet_test::kDejaVuSans));
  const std::string from_win32 = pdf_with_text(win32), from_gy = pdf_with_text(gy);
  EXPECT_NE(from_win32.find("/Subtype /CIDFontType2"), std::string::npos);
  EXPECT_NE(truetype_program(from_win32), "(none)");
  EXPECT_EQ(truetype_program(from_win32), truetype_program(from_gy));
  canvas_font_face_destroy(win32);
  canvas_font_face_destroy(gy);
}

}  // namespace
