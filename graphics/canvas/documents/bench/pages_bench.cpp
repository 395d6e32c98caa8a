// A page of 10,000 filled paths of four curves each, in random colours, and one of 10,000 glyphs: recorded
// alone, and recorded, classified and replayed through a paginated document over a back end that draws
// natively and writes nothing (so the figure is the document machinery's share of a page). The recording's heap bytes
// per command are reported beside the bytes of the path it holds.
#include <malloc.h>

#include <cstdint>
#include <vector>

#include "canvas.h"
#include "meta_surface.h"
#include "suite_bench.h"
#include "support/journal_surface.h"

namespace {

constexpr int paths_per_page = 10000;

struct random_page {
  std::vector<double> numbers;
  explicit random_page(uint64_t seed) : numbers(paths_per_page * 15) {
    for (double &n : numbers) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      n = static_cast<double>(seed % 100000) / 100000.0;
    }
  }
  void draw(canvas_context_t *cr, bool stroked = false) const {
    for (int i = 0; i < paths_per_page; i++) {
      const double *n = &numbers[i * 15];
      canvas_set_source_rgb(cr, n[0], n[1], n[2]);
      canvas_move_to(cr, n[3] * 595, n[4] * 842);
      for (int c = 0; c < 4; c++)
        canvas_curve_to(cr, n[5 + c] * 595, n[6 + c] * 842, n[7 + c] * 595, n[8 + c] * 842, n[9 + c] * 595,
                        n[10 + c] * 842);
      canvas_close_path(cr);
      if (stroked) canvas_stroke(cr);
      else canvas_fill(cr);
    }
  }
};

size_t heap_in_use() { return mallinfo2().uordblks; }

}  // namespace

int main() {
  const random_page page(88172645463325252ull);

  const double record_seconds = suite_bench::seconds_per_call([&] {
    canvas_surface_t *meta = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, 595, 842);
    canvas_context_t *cr = canvas_create(meta);
    page.draw(cr);
    canvas_destroy(cr);
    canvas_surface_destroy(meta);
  });
  suite_bench::report("canvas_record_page_10k_paths", 1 / record_seconds, "pages/s");

  canvas_test::journal_surface_t *target = nullptr;
  canvas_surface_t *document = canvas_test::journal_document_create(nullptr, 595, 842, &target);
  canvas_context_t *cr = canvas_create(document);
  const double page_seconds = suite_bench::seconds_per_call([&] {
    page.draw(cr);
    canvas_surface_show_page(document);
  });
  canvas_destroy(cr);
  canvas_surface_destroy(document);
  suite_bench::report("canvas_paginated_page_10k_paths", 1 / page_seconds, "pages/s");

  document = canvas_test::journal_document_create(nullptr, 595, 842, &target);
  cr = canvas_create(document);
  const double stroke_seconds = suite_bench::seconds_per_call([&] {
    page.draw(cr, true);
    canvas_surface_show_page(document);
  });
  canvas_destroy(cr);
  canvas_surface_destroy(document);
  suite_bench::report("canvas_paginated_page_10k_stroked_paths", 1 / stroke_seconds, "pages/s");

  // 10,000 glyphs of one font in runs of 50, the font's glyphs known after the first page.
  document = canvas_test::journal_document_create(nullptr, 595, 842, &target);
  cr = canvas_create(document);
  canvas_font_face_t *face = canvas_test::box_font_face_create();
  canvas_set_font_face(cr, face);
  canvas_font_face_destroy(face);
  canvas_set_font_size(cr, 10);
  std::vector<canvas_glyph_t> run(50);
  auto glyph_page = [&] {
    for (int r = 0; r < 200; r++) {
      for (int g = 0; g < 50; g++)
        run[g] = {static_cast<unsigned long>(32 + (r + g) % 90), 20.0 + g * 11, 20.0 + r * 4};
      canvas_show_glyphs(cr, run.data(), 50);
    }
    canvas_surface_show_page(document);
  };
  glyph_page();
  const double glyph_seconds = suite_bench::seconds_per_call(glyph_page);
  canvas_destroy(cr);
  canvas_surface_destroy(document);
  suite_bench::report("canvas_paginated_page_10k_glyphs", 1 / glyph_seconds, "pages/s");

  const size_t before = heap_in_use();
  canvas_surface_t *meta = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, 595, 842);
  cr = canvas_create(meta);
  page.draw(cr);
  canvas_destroy(cr);
  const size_t recorded = heap_in_use() - before;
  canvas_surface_destroy(meta);
  // A path's bytes as points and operations (a move, four curves and a close: 13 points of 8 bytes and 6
  // operation bytes), and as the path record the drawing core holds it in.
  constexpr double path_data_bytes = 13 * 8 + 6, path_record_bytes = sizeof(canvas_path_fixed_t);
  suite_bench::report("canvas_recording_bytes_per_command", static_cast<double>(recorded) / paths_per_page, "bytes");
  suite_bench::report("canvas_path_data_bytes", path_data_bytes, "bytes");
  suite_bench::report("canvas_path_record_bytes", path_record_bytes, "bytes");
  return 0;
}
