// Whole PDF pages into memory: 10,000 filled paths of four curves each in random colours, and 10,000 glyphs
// of one TrueType face (DejaVu Sans, when unpacked) once the font's glyphs are known; pages per second.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas.h"
#include "canvas_pdf.h"
#include "suite_bench.h"
#include "support/document_fixtures.h"

namespace {

constexpr int paths_per_page = 10000;

canvas_status_t discard(void *, const unsigned char *, unsigned int) { return CANVAS_STATUS_SUCCESS; }

// The document's bytes are kept, as a caller writing to memory would.
canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

int main() {
  std::vector<double> n(paths_per_page * 15);
  uint64_t seed = 88172645463325252ull;
  for (double &v : n) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    v = static_cast<double>(seed % 100000) / 100000.0;
  }
  std::string bytes;
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(keep, &bytes, 595, 842);
  canvas_context_t *cr = canvas_create(pdf);
  const double path_seconds = suite_bench::seconds_per_call([&] {
    bytes.clear();
    for (int i = 0; i < paths_per_page; i++) {
      const double *p = &n[i * 15];
      canvas_set_source_rgb(cr, p[0], p[1], p[2]);
      canvas_move_to(cr, p[3] * 595, p[4] * 842);
      for (int c = 0; c < 4; c++)
        canvas_curve_to(cr, p[5 + c] * 595, p[6 + c] * 842, p[7 + c] * 595, p[8 + c] * 842, p[9 + c] * 595,
                        p[10 + c] * 842);
      canvas_close_path(cr);
      canvas_fill(cr);
    }
    canvas_surface_show_page(pdf);
  });
  canvas_destroy(cr);
  canvas_surface_destroy(pdf);
  suite_bench::report("canvas_pdf_page_10k_paths", 1 / path_seconds, "pages/s");

  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  if (path.empty()) return 0;
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  pdf = canvas_pdf_surface_create_for_stream(discard, nullptr, 595, 842);
  cr = canvas_create(pdf);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 10);
  std::vector<canvas_glyph_t> run(50);
  auto glyph_page = [&] {
    for (int r = 0; r < 200; r++) {
      for (int g = 0; g < 50; g++)
        run[g] = {static_cast<unsigned long>(36 + (r + g) % 90), 20.0 + g * 11, 20.0 + r * 4};
      canvas_show_glyphs(cr, run.data(), 50);
    }
    canvas_surface_show_page(pdf);
  };
  glyph_page();
  // A page that failed would be measured as nearly free.
  if (canvas_surface_status(pdf) != CANVAS_STATUS_SUCCESS) {
    std::fprintf(stderr, "glyph page: %s\n", canvas_status_to_string(canvas_surface_status(pdf)));
    return 1;
  }
  const double glyph_seconds = suite_bench::seconds_per_call(glyph_page);
  canvas_destroy(cr);
  canvas_surface_destroy(pdf);
  canvas_font_face_destroy(face);
  suite_bench::report("canvas_pdf_page_10k_glyphs", 1 / glyph_seconds, "pages/s");
  return 0;
}
