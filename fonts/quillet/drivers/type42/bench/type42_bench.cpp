// The Type 42 driver's speed on DejaVu Sans wrapped by the test-side writer: face opening (the wrapper
// parsed, /sfnts joined, the inner face opened) and unhinted load + grey render of every glyph at 16 px,
// beside the same TrueType file opened directly. Times are the thread's CPU time.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "support/t42_writer.h"
#include "test_fonts.h"

int main() {
  std::string path = quillet_test::font_path(quillet_test::kDejaVuSans);
  if (path.empty()) {
    std::fprintf(stderr, "quillet_type42_bench: fonts-dejavu-core absent (scripts/fetch-test-data)\n");
    return 0;
  }
  std::vector<uint8_t> ttf = quillet_test::read_file(path);
  GY_Library *library;
  GY_Face *face;
  if (GY_Init_Quillet(&library) || GY_New_Memory_Face(library, ttf.data(), long(ttf.size()), 0, &face)) return 1;
  t42_test::Spec spec;
  for (int32_t g = 0; g < face->num_glyphs; ++g) {
    char name[64] = "";
    GY_Get_Glyph_Name(face, uint32_t(g), name, sizeof name);
    if (g == 0 || !name[0]) std::snprintf(name, sizeof name, g ? "g%d" : ".notdef", int(g));
    spec.charstrings.push_back({name, uint32_t(g)});
  }
  GY_Done_Face(face);
  std::vector<uint8_t> t42 = t42_test::make_type42(ttf, spec);
  double open = quillet_test::cpu_seconds_per_call([&] {
    if (GY_New_Memory_Face(library, t42.data(), long(t42.size()), 0, &face) == 0) GY_Done_Face(face);
  });
  GY_Done_Quillet(library);
  suite_bench::report("quillet type42 open + close, DejaVuSans as Type 42 (hex sfnts)", open * 1e3, "ms");
  const int32_t flags = GY_LOAD_NO_HINTING | GY_LOAD_RENDER;
  quillet_test::GlyphRate wrapped = quillet_test::load_render_rate(t42.data(), t42.size(), 1, flags, 16);
  quillet_test::GlyphRate direct = quillet_test::load_render_rate(ttf.data(), ttf.size(), 1, flags, 16);
  suite_bench::report("quillet type42 unhinted load + grey render 16 px, DejaVu Sans", wrapped.glyphs_per_second,
                      "glyphs/s");
  suite_bench::report("quillet type42 same glyphs through the TrueType file", direct.glyphs_per_second, "glyphs/s");
  suite_bench::report("quillet type42 heap calls per warm load + render", wrapped.calls_per_glyph, "calls/glyph");
  return 0;
}
