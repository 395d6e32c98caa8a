// The CFF driver's speed and memory figures on Debian's fonts (scripts/fetch-test-data): unhinted loads with
// grey rendering over whole fonts (OpenType/CFF, the same program bare, CID-keyed), face opening, and heap
// calls per glyph once warm. Times are the thread's CPU time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "support/cff_reader.h"
#include "test_fonts.h"

namespace {

using quillet_test::cpu_seconds_per_call;

constexpr const char *kNimbusSans = "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char *kNotoSans = "fonts-noto-cjk/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

constexpr int32_t kFlags = GY_LOAD_NO_HINTING | GY_LOAD_RENDER;

// Glyphs per second loading and rendering every step-th glyph at 16 px, and heap calls per glyph on a
// warm pass.
void glyph_rate(const char *name, const uint8_t *data, size_t size, int32_t step) {
  quillet_test::CountingMemory memory;
  GY_Library *library;
  GY_Face *face;
  if (GY_New_Library(&memory.record, &library)) return;
  GY_Add_Default_Modules(library);
  if (GY_New_Memory_Face(library, data, long(size), 0, &face) || GY_Set_Pixel_Sizes(face, 0, 16)) return;
  int32_t loaded = 0;
  auto pass = [&] {
    loaded = 0;
    for (int32_t g = 0; g < face->num_glyphs; g += step)
      if (GY_Load_Glyph(face, uint32_t(g), kFlags) == GY_Err_Ok) {
        suite_bench::keep(face->glyph->bitmap.buffer);
        ++loaded;
      }
  };
  double seconds = cpu_seconds_per_call(pass);
  suite_bench::report((std::string("quillet cff unhinted load + grey render 16 px, ") + name).c_str(), loaded / seconds,
                      "glyphs/s");
  long before = memory.calls;
  pass();
  suite_bench::report((std::string("quillet cff heap calls per warm load + render, ") + name).c_str(),
                      double(memory.calls - before) / (loaded ? loaded : 1), "calls/glyph");
  GY_Done_Face(face);
  GY_Done_Library(library);
}

void open_close(const char *name, const std::string &path, long index) {
  suite_bench::report(name, quillet_test::open_close_seconds(path, index) * 1e3, "ms");
}

}  // namespace

int main() {
  std::string sans = quillet_test::font_path(kNimbusSans), noto = quillet_test::font_path(kNotoSans);
  if (sans.empty()) {
    std::fprintf(stderr, "quillet_cff_bench: fonts-urw-base35 absent (scripts/fetch-test-data)\n");
    return 0;
  }
  std::vector<uint8_t> otf = quillet_test::read_file(sans);
  std::vector<uint8_t> bare = cff_test::sfnt_table(otf, 0, "CFF ");
  glyph_rate("Nimbus Sans OpenType/CFF", otf.data(), otf.size(), 1);
  glyph_rate("Nimbus Sans bare CFF", bare.data(), bare.size(), 1);
  open_close("quillet cff open + close, NimbusSans-Regular.otf", sans, 0);
  if (!noto.empty()) {
    std::vector<uint8_t> cjk = quillet_test::read_file(noto);
    glyph_rate("Noto Sans CJK (CID-keyed, every 16th glyph)", cjk.data(), cjk.size(), 16);
    open_close("quillet cff open + close, one face of NotoSansCJK-Regular.ttc", noto, 0);
    open_close("quillet cff open + close, second face of NotoSansCJK-Regular.ttc", noto, 1);
  }
  return 0;
}
