// The TrueType subsetter on a 1,000-glyph subset of DejaVu Sans (when unpacked): .notdef and every sixth
// glyph of the font, so that the subset spans its scripts; and on 20 glyphs of a CJK collection. Subsets per
// second, and the peak heap of one subset (the result included) over the size of the font it makes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "font_subsetters.h"
#define SUITE_BENCH_COUNT_HEAP
#include "suite_bench.h"
#include "support/document_fixtures.h"

namespace {

// Subsets per second and peak heap over output for `count` glyphs, .notdef and every `step`-th glyph after it.
void bench(const char *name, const char *relative, unsigned int count, uint32_t step) {
  const std::string path = canvas_doc_test::font_path(relative);
  if (path.empty()) return;
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 12);
  std::vector<uint32_t> glyphs = {0};
  for (uint32_t g = step; glyphs.size() < count; g += step) glyphs.push_back(g);
  canvas_scaled_font_subset_t subset = {};
  subset.scaled_font = font;
  subset.glyphs = glyphs.data();
  subset.num_glyphs = static_cast<unsigned int>(glyphs.size());
  subset.is_composite = true;

  unsigned long length = 0;
  const double seconds = suite_bench::seconds_per_call([&] {
    canvas_truetype_subset_t result = {};
    if (_canvas_truetype_subset_init(&result, &subset) == CANVAS_STATUS_SUCCESS) length = result.data_length;
    _canvas_truetype_subset_fini(&result);
  });
  suite_bench::report(name, 1 / seconds, "subsets/s");

  canvas_truetype_subset_t result = {};
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  const suite_bench::heap_use heap = suite_bench::heap_of(
      [&] { status = _canvas_truetype_subset_init(&result, &subset); });
  if (status == CANVAS_STATUS_SUCCESS && length != 0)
    suite_bench::report((std::string(name) + " peak heap / output").c_str(),
                        static_cast<double>(heap.peak) / static_cast<double>(length), "x");
  _canvas_truetype_subset_fini(&result);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
}

}  // namespace

int main() {
  bench("canvas_truetype_subset_dejavu_1000_glyphs", quillet_test::kDejaVuSans, 1000, 6);
  // A small subset of a large font: the working memory follows the subset, not the font's 27,000 glyphs.
  bench("canvas_truetype_subset_uming_20_glyphs", quillet_test::kUMing, 20, 1301);
  return 0;
}
