// The Type 1 driver's speed figures on Debian's URW fonts (scripts/fetch-test-data): face opening with the
// eexec and charstring decryption, unhinted loads with grey rendering over the whole of Nimbus Sans as
// .t1, PFB and hexadecimal PFA, and heap calls per glyph once warm. Times are the thread's CPU time.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "support/t1_writer.h"
#include "test_fonts.h"

namespace {

constexpr const char *kNimbusSans = "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

void rate(const char *name, const std::vector<uint8_t> &font) {
  quillet_test::GlyphRate r =
      quillet_test::load_render_rate(font.data(), font.size(), 1, GY_LOAD_NO_HINTING | GY_LOAD_RENDER, 16);
  suite_bench::report((std::string("quillet type1 unhinted load + grey render 16 px, ") + name).c_str(),
                      r.glyphs_per_second, "glyphs/s");
  suite_bench::report((std::string("quillet type1 heap calls per warm load + render, ") + name).c_str(),
                      r.calls_per_glyph, "calls/glyph");
}

}  // namespace

int main() {
  std::string sans = quillet_test::font_path(kNimbusSans);
  if (sans.empty()) {
    std::fprintf(stderr, "quillet_type1_bench: fonts-urw-base35 absent (scripts/fetch-test-data)\n");
    return 0;
  }
  std::vector<uint8_t> t1 = quillet_test::read_file(sans);
  suite_bench::report("quillet type1 open + close, NimbusSans-Regular.t1", quillet_test::open_close_seconds(sans, 0) * 1e3,
                      "ms");
  rate("Nimbus Sans .t1", t1);
  rate("Nimbus Sans PFB", t1_test::to_pfb(t1));
  rate("Nimbus Sans hex PFA", t1_test::to_hex_pfa(t1));
  return 0;
}
