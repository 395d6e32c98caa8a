// The CID-keyed Type 1 driver's speed on Nimbus Sans (Debian's URW .t1) rewritten by the test-side writer
// as a CID font of one dictionary, with binary and hexadecimal data: face opening and unhinted load + grey
// render of every CID at 16 px, and heap calls per warm glyph. Times are the thread's CPU time.
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "support/cid_writer.h"
#include "t1_reader.h"
#include "test_fonts.h"

int main() {
  std::string path = quillet_test::font_path("fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
  t1_test::Program program;
  if (path.empty() || !t1_test::read_program(quillet_test::read_file(path), program).empty()) {
    std::fprintf(stderr, "quillet_cid_bench: fonts-urw-base35 absent (scripts/fetch-test-data)\n");
    return 0;
  }
  cid_test::Spec spec;
  spec.lenIV = program.lenIV;
  spec.gd_bytes = spec.sd_bytes = 3;
  spec.dicts = {cid_test::Dict{"[0.001 0 0 0.001 0 0]", program.subrs}};
  for (const auto &code : program.charstrings) spec.glyphs.push_back({0, code});
  for (bool hex : {false, true}) {
    spec.hex = hex;
    cid_test::Bytes font = cid_test::make_cid_font(spec);
    GY_Library *library;
    if (GY_Init_Quillet(&library)) return 1;
    double open = quillet_test::cpu_seconds_per_call([&] {
      GY_Face *face;
      if (GY_New_Memory_Face(library, font.data(), long(font.size()), 0, &face) == 0) GY_Done_Face(face);
    });
    GY_Done_Quillet(library);
    const char *kind = hex ? "hex data" : "binary data";
    char name[128];
    std::snprintf(name, sizeof name, "quillet t1cid open + close, Nimbus Sans as CID, %s", kind);
    suite_bench::report(name, open * 1e3, "ms");
    quillet_test::GlyphRate rate = quillet_test::load_render_rate(font.data(), font.size(), 1,
                                                                  GY_LOAD_NO_HINTING | GY_LOAD_RENDER, 16);
    std::snprintf(name, sizeof name, "quillet t1cid unhinted load + grey render 16 px, Nimbus Sans, %s", kind);
    suite_bench::report(name, rate.glyphs_per_second, "glyphs/s");
    std::snprintf(name, sizeof name, "quillet t1cid heap calls per warm load + render, %s", kind);
    suite_bench::report(name, rate.calls_per_glyph, "calls/glyph");
  }
  return 0;
}
