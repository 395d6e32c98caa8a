// quillet's speed and memory figures on Debian's fonts (scripts/fetch-test-data): glyphs loaded and
// rendered per second over a whole font, heap calls per glyph once the slot has grown, face open and
// close, and character lookups in format 4 and 12 maps. Times are the thread's CPU time.
#include <time.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "test_fonts.h"

namespace {

using quillet_test::CountingMemory;
using quillet_test::cpu_seconds_per_call;

// One pass over the font at the size already set. Load errors are not checked, so a glyph that
// fails still counts in the rates.
void load_all(GY_Face *face, int32_t flags) {
  for (int32_t g = 0; g < face->num_glyphs; ++g) {
    GY_Load_Glyph(face, static_cast<uint32_t>(g), flags);
    suite_bench::keep(face->glyph->bitmap.buffer);
  }
}

void glyph_rates(const std::string &path) {
  CountingMemory memory;
  GY_Library *library;
  GY_Face *face;
  // The library is created on the counting record, so memory.calls can show the heap calls made
  // while loading glyphs.
  if (GY_New_Library(&memory.record, &library)) return;
  GY_Add_Default_Modules(library);
  if (GY_New_Face(library, path.c_str(), 0, &face)) return;
  struct Case {
    const char *name;
    uint32_t pixels;
    int32_t flags;
  } cases[] = {
      {"quillet unhinted load + grey render, DejaVu Sans 16 px", 16, GY_LOAD_NO_HINTING | GY_LOAD_RENDER},
      {"quillet unhinted load + grey render, DejaVu Sans 48 px", 48, GY_LOAD_NO_HINTING | GY_LOAD_RENDER},
      {"quillet unhinted load + grey render, DejaVu Sans 128 px", 128, GY_LOAD_NO_HINTING | GY_LOAD_RENDER},
      {"quillet unhinted load + mono render, DejaVu Sans 16 px", 16,
       GY_LOAD_NO_HINTING | GY_LOAD_RENDER | GY_LOAD_TARGET(GY_RENDER_MODE_MONO)},
      {"quillet unhinted load + mono render, DejaVu Sans 48 px", 48,
       GY_LOAD_NO_HINTING | GY_LOAD_RENDER | GY_LOAD_TARGET(GY_RENDER_MODE_MONO)},
      {"quillet auto-hinted load + grey render, DejaVu Sans 16 px", 16, GY_LOAD_RENDER},
      {"quillet auto-hinted load + grey render, DejaVu Sans 48 px", 48, GY_LOAD_RENDER},
      {"quillet unhinted load only (outline), DejaVu Sans 16 px", 16, GY_LOAD_NO_HINTING},
  };
  for (const Case &c : cases) {
    // Set outside the timed call, so the cost of changing size is not in the figure.
    GY_Set_Pixel_Sizes(face, 0, c.pixels);
    double seconds = cpu_seconds_per_call([&] { load_all(face, c.flags); });
    // seconds is the time of one whole pass: 6000 glyphs in 0.05 s would be 120000 glyphs/s.
    suite_bench::report(c.name, face->num_glyphs / seconds, "glyphs/s");
  }
  // Heap calls of one more pass, once the slot's buffers have grown to the font's largest glyph.
  GY_Set_Pixel_Sizes(face, 0, 48);
  load_all(face, GY_LOAD_NO_HINTING | GY_LOAD_RENDER);
  // The counter is a running total, so the difference covers the second pass alone; 600 calls over
  // 6000 glyphs would report 0.1.
  long before = memory.calls;
  load_all(face, GY_LOAD_NO_HINTING | GY_LOAD_RENDER);
  suite_bench::report("quillet heap calls per load + grey render after growth, 48 px",
                      double(memory.calls - before) / face->num_glyphs, "calls/glyph");
  GY_Done_Face(face);
  GY_Done_Library(library);
}

// Seconds times 1e6 gives microseconds: 0.00002 s is reported as 20.
void open_close(const char *name, const std::string &path, long index) {
  suite_bench::report(name, quillet_test::open_close_seconds(path, index) * 1e6, "us");
}

// Lookups of the face's mapped codes in a scattered order, in the map of the given format.
void lookups(const char *name, const std::string &path, int32_t format) {
  GY_Library *library;
  GY_Face *face;
  if (GY_Init_Quillet(&library) || GY_New_Face(library, path.c_str(), 0, &face)) return;
  // Takes the first map of the wanted format that can be selected. If there is none, nothing is
  // reported for this name.
  bool found = false;
  for (int32_t m = 0; m < face->num_charmaps && !found; ++m)
    if (GY_Get_CMap_Format(face->charmaps[m]) == format) found = GY_Set_Charmap(face, face->charmaps[m]) == 0;
  if (found) {
    std::vector<uint32_t> codes;
    uint32_t glyph;
    // A glyph of 0 marks the end of the map, so codes holds only mapped characters.
    for (uint32_t c = GY_Get_First_Char(face, &glyph); glyph; c = GY_Get_Next_Char(face, c, &glyph)) codes.push_back(c);
    std::vector<uint32_t> order;
    // A fixed seed gives the same order on each run, which keeps runs comparable. The order is
    // built before timing starts, so only the lookups are measured.
    uint32_t seed = 12345;
    for (size_t i = 0; i < 4096; ++i) {
      seed = seed * 1664525 + 1013904223;
      order.push_back(codes[seed % codes.size()]);
    }
    double seconds = cpu_seconds_per_call([&] {
      // Summing the glyph indices gives each lookup a result that is used.
      uint32_t sum = 0;
      for (uint32_t code : order) sum += GY_Get_Char_Index(face, code);
      suite_bench::keep(sum);
    });
    // The time covers all 4096 lookups, so 40.96 us in total is reported as 10 ns.
    suite_bench::report(name, seconds / order.size() * 1e9, "ns");
  }
  GY_Done_Face(face);
  GY_Done_Quillet(library);
}

}  // namespace

// Without DejaVu Sans it prints a note and still returns 0, so a machine that lacks the fonts does
// not count as a failure. UMing is optional, and its figures are simply left out.
int main() {
  std::string sans = quillet_test::font_path(quillet_test::kDejaVuSans);
  std::string uming = quillet_test::font_path(quillet_test::kUMing);
  if (sans.empty()) {
    std::fprintf(stderr, "quillet_speed: DejaVu Sans absent (scripts/fetch-test-data)\n");
    return 0;
  }
  glyph_rates(sans);
  open_close("quillet open + close, DejaVuSans.ttf", sans, 0);
  // Index 1 picks the second face of the collection.
  if (!uming.empty()) open_close("quillet open + close, one face of uming.ttc", uming, 1);
  lookups("quillet GY_Get_Char_Index, format 4 (DejaVu Sans)", sans, 4);
  if (!uming.empty()) lookups("quillet GY_Get_Char_Index, format 4 (AR PL UMing)", uming, 4);
  lookups("quillet GY_Get_Char_Index, format 12 (DejaVu Sans)", sans, 12);
  return 0;
}
