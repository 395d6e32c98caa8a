// The auto-hinter's cost: load + grey render of every glyph of DejaVu Sans at 16 px, auto-hinted and
// unhinted in the same run, and heap calls per auto-hinted glyph once the face's hint arrays have grown.
// Times are the thread's CPU time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "test_fonts.h"

int main() {
  std::string path = quillet_test::font_path(quillet_test::kDejaVuSans);
  if (path.empty()) {
    std::fprintf(stderr, "quillet_autofit_bench: fonts-dejavu-core absent (scripts/fetch-test-data)\n");
    return 0;
  }
  std::vector<uint8_t> font = quillet_test::read_file(path);
  auto rate = [&](int32_t flags) {
    return quillet_test::load_render_rate(font.data(), font.size(), 1, flags | GY_LOAD_RENDER, 16);
  };
  quillet_test::GlyphRate plain = rate(GY_LOAD_NO_HINTING), hinted = rate(GY_LOAD_DEFAULT);
  suite_bench::report("quillet autofit unhinted load + grey render 16 px, DejaVu Sans", plain.glyphs_per_second,
                      "glyphs/s");
  suite_bench::report("quillet autofit auto-hinted load + grey render 16 px, DejaVu Sans", hinted.glyphs_per_second,
                      "glyphs/s");
  suite_bench::report("quillet autofit auto-hinted time over unhinted, DejaVu Sans",
                      hinted.glyphs_per_second ? plain.glyphs_per_second / hinted.glyphs_per_second : 0, "x");
  suite_bench::report("quillet autofit auto-hinted time over unhinted, passes in turn (median), DejaVu Sans",
                      quillet_test::paired_time_ratio(font.data(), font.size(), GY_LOAD_NO_HINTING | GY_LOAD_RENDER,
                                                      GY_LOAD_DEFAULT | GY_LOAD_RENDER, 16),
                      "x");
  suite_bench::report("quillet autofit heap calls per warm auto-hinted load + render, DejaVu Sans",
                      hinted.calls_per_glyph, "calls/glyph");
  return 0;
}
