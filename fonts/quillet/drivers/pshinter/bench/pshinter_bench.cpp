// The PostScript hinter's cost: load + grey render of every glyph of Nimbus Sans (OpenType/CFF and .t1) at
// 16 px, hinted and unhinted in the same run, and heap calls per hinted glyph once the recorder has grown.
// Times are the thread's CPU time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "test_fonts.h"

namespace {

constexpr const char *kNimbusSans = "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char *kNimbusSansT1 = "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Both rates go through the one lambda, so the two runs differ only in the hinting flag. The file
// is read once, and the measurements get only a pointer and a length, so the buffer has to live
// until the last of them.
void compare(const char *name, const std::string &path) {
  std::vector<uint8_t> font = quillet_test::read_file(path);
  auto rate = [&](int32_t flags) {
    return quillet_test::load_render_rate(font.data(), font.size(), 1, flags | GY_LOAD_RENDER, 16);
  };
  quillet_test::GlyphRate plain = rate(GY_LOAD_NO_HINTING), hinted = rate(GY_LOAD_DEFAULT);
  std::string suffix = std::string(" 16 px, ") + name;
  suite_bench::report(("quillet pshinter unhinted load + grey render" + suffix).c_str(), plain.glyphs_per_second,
                      "glyphs/s");
  suite_bench::report(("quillet pshinter hinted load + grey render" + suffix).c_str(), hinted.glyphs_per_second,
                      "glyphs/s");
  // Time is the inverse of rate, so the unhinted rate goes on top: 1000 against 800 glyphs/s
  // reports 1.25x. A hinted rate of zero reports 0 instead of dividing by it.
  suite_bench::report(("quillet pshinter hinted time over unhinted," + suffix).c_str(),
                      hinted.glyphs_per_second ? plain.glyphs_per_second / hinted.glyphs_per_second : 0, "x");
  // This call does not use the lambda, so the render flag and the size of 16 are spelled out again
  // and must match those above for the two ratios to be comparable.
  suite_bench::report(("quillet pshinter hinted time over unhinted, passes in turn (median)," + suffix).c_str(),
                      quillet_test::paired_time_ratio(font.data(), font.size(), GY_LOAD_NO_HINTING | GY_LOAD_RENDER,
                                                      GY_LOAD_DEFAULT | GY_LOAD_RENDER, 16),
                      "x");
  suite_bench::report(("quillet pshinter heap calls per warm hinted load + render," + suffix).c_str(),
                      hinted.calls_per_glyph, "calls/glyph");
}

}  // namespace

int main() {
  std::string otf = quillet_test::font_path(kNimbusSans), t1 = quillet_test::font_path(kNimbusSansT1);
  // One absent font skips both comparisons. The exit status is still 0, so a machine without the
  // test data does not count as a failure.
  if (otf.empty() || t1.empty()) {
    std::fprintf(stderr, "quillet_pshinter_bench: fonts-urw-base35 absent (scripts/fetch-test-data)\n");
    return 0;
  }
  compare("Nimbus Sans .otf", otf);
  compare("Nimbus Sans .t1", t1);
  return 0;
}
