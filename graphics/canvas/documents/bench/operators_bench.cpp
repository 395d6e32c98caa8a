// The content operators on one core: a page of 10,000 filled paths of 4 curves each with random
// coordinates, and a page of 10,000 glyphs of one TrueType face through the collector, both into a memory
// stream; and the allocations each makes per path and per glyph once its glyphs are known.
#include <cstdint>
#include <vector>

#include "alloc_hook.h"
#include "canvas-gy.h"
#include "pdf_operators.h"
#include "suite_bench.h"
#include "test_fonts.h"

namespace {

// Must stay a multiple of 50: the glyph loops pass runs of 50 starting at &glyphs[i], and a
// shorter last run would read past the vector.
constexpr int kItems = 10000;

// Xorshift step on the caller's state. The state must not be zero, which would stay zero for ever;
// a fixed seed repeats the same sequence on each run.
uint64_t next(uint64_t &x) {
  x ^= x << 13, x ^= x >> 7, x ^= x << 17;
  return x;
}

// Gives 0 to 599.999 in steps of 0.001; a remainder of 123456 becomes 123.456.
double coordinate(uint64_t &x) { return static_cast<double>(next(x) % 600000) / 1000.0; }

// One page's operators over its own memory stream. The stream's initializer runs before the
// constructor body, which needs it; subsets is borrowed and may be null when only paths are drawn.
struct page {
  canvas_output_stream_t *stream = _canvas_memory_stream_create();
  canvas_pdf_operators_t ops;
  explicit page(canvas_scaled_font_subsets_t *subsets) {
    canvas_matrix_t flip;
    // Turns y into 842 - y, so y = 20 lands at 822.
    canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 842);
    _canvas_pdf_operators_init(&ops, stream, &flip, subsets);
  }
  ~page() {
    // The operators were set up on the stream, so they are finished while it still exists.
    _canvas_pdf_operators_fini(&ops);
    _canvas_output_stream_destroy(stream);
  }
};

}  // namespace

int main() {
  uint64_t seed = 88172645463325252ull;
  std::vector<canvas_path_fixed_t> paths(kItems);
  for (canvas_path_fixed_t &path : paths) {
    _canvas_path_fixed_init(&path);
    // Each path takes 26 draws: 2 for the move and 6 for each of 4 curves.
    auto f = [&] { return _canvas_fixed_from_double(coordinate(seed)); };
    _canvas_path_fixed_move_to(&path, f(), f());
    for (int i = 0; i < 4; ++i) _canvas_path_fixed_curve_to(&path, f(), f(), f(), f(), f(), f());
    _canvas_path_fixed_close_path(&path);
  }
  double seconds = suite_bench::seconds_per_call([&] {
    // Building and tearing down the page is part of the timed work.
    page p(nullptr);
    for (canvas_path_fixed_t &path : paths) _canvas_pdf_operators_fill(&p.ops, &path, CANVAS_FILL_RULE_WINDING);
  });
  suite_bench::report("canvas_operators_page_of_10000_paths", 1 / seconds, "pages/s");
  {
    page p(nullptr);
    // Read after the page is built, and compared before it is destroyed, so only the fills count.
    uint64_t before = alloc_hook::allocations();
    for (canvas_path_fixed_t &path : paths) _canvas_pdf_operators_fill(&p.ops, &path, CANVAS_FILL_RULE_WINDING);
    // What remains is the memory stream's doubling.
    suite_bench::report("canvas_operators_allocations_per_path",
                        static_cast<double>(alloc_hook::allocations() - before) / kItems, "allocations");
  }
  for (canvas_path_fixed_t &path : paths) _canvas_path_fixed_fini(&path);

  std::string file = quillet_test::font_path(quillet_test::kDejaVuSans);
  // Without the font the run still succeeds, with the path figures already reported.
  if (file.empty()) return 0;
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, file.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  canvas_matrix_t font_matrix, identity;
  canvas_matrix_init_scale(&font_matrix, 10, 10);
  canvas_matrix_init_identity(&identity);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &font_matrix, &identity, options);
  canvas_font_options_destroy(options);

  // Lines of text from the printable ASCII letters, at their advances.
  std::vector<canvas_glyph_t> glyphs;
  double x = 20, y = 20;
  for (int i = 0; i < kItems; ++i) {
    // Codes 33 to 126, so the space is left out.
    unsigned long index = font->backend->ucs4_to_index(font, 33 + next(seed) % 94);
    glyphs.push_back({index, x, y});
    x += 6;
    // x = 560 still takes a glyph, which makes 91 to a line; runs of 50 therefore sometimes
    // straddle two lines.
    if (x > 560) x = 20, y += 12;
  }
  // Shared by all the glyph pages below, so glyphs recorded by one page are already known to the
  // next.
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  auto show = [&] {
    page p(subsets);
    for (int i = 0; i < kItems; i += 50)
      _canvas_pdf_operators_show_text_glyphs(&p.ops, nullptr, 0, &glyphs[i], 50, nullptr, 0,
                                             static_cast<canvas_text_cluster_flags_t>(0), font);
  };
  show();  // the first page makes the collector's records
  seconds = suite_bench::seconds_per_call(show);
  suite_bench::report("canvas_operators_page_of_10000_glyphs", 1 / seconds, "pages/s");
  {
    // A new page over the same collector: its set-up falls before the count, and its glyphs are
    // known from the earlier pages.
    page p(subsets);
    uint64_t before = alloc_hook::allocations();
    for (int i = 0; i < kItems; i += 50)
      _canvas_pdf_operators_show_text_glyphs(&p.ops, nullptr, 0, &glyphs[i], 50, nullptr, 0,
                                             static_cast<canvas_text_cluster_flags_t>(0), font);
    suite_bench::report("canvas_operators_allocations_per_known_glyph",
                        static_cast<double>(alloc_hook::allocations() - before) / kItems, "allocations");
  }
  // Released only after the last page using it has gone, then the font and its face.
  _canvas_scaled_font_subsets_destroy(subsets);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
  return 0;
}
