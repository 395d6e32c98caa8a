// The CID-keyed Type 1 driver's speed on a test-made font of 4000 CIDs in two font dictionaries, binary and
// hexadecimal: face opening and unhinted load + grey render of every glyph at 16 px (each a CIDMap read,
// a charstring read and decrypted, a subroutine call). Times are the thread's CPU time.
#include <cstdio>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "support/cid_writer.h"

int main() {
  cid_test::Spec spec;
  spec.dicts = {cid_test::Dict{"[0.001 0 0 0.001 0 0]", {cid_test::line_subr()}},
                cid_test::Dict{"[0.001 0 0.0002 0.001 0 0]", {cid_test::line_subr()}}};
  for (uint32_t cid = 0; cid < 4000; ++cid) spec.glyphs.push_back({cid % 2, cid_test::square_with_subr()});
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
    std::snprintf(name, sizeof name, "quillet t1cid open + close, 4000 CIDs, %s", kind);
    suite_bench::report(name, open * 1e3, "ms");
    quillet_test::GlyphRate rate = quillet_test::load_render_rate(font.data(), font.size(), 1,
                                                                  GY_LOAD_NO_HINTING | GY_LOAD_RENDER, 16);
    std::snprintf(name, sizeof name, "quillet t1cid unhinted load + grey render 16 px, %s", kind);
    suite_bench::report(name, rate.glyphs_per_second, "glyphs/s");
    std::snprintf(name, sizeof name, "quillet t1cid heap calls per warm load + render, %s", kind);
    suite_bench::report(name, rate.calls_per_glyph, "calls/glyph");
  }
  return 0;
}
