// Speed of the fax codec on one core, in memory: a 1728 x 2200 page of text-like strokes (lines of
// glyph-sized marks on white, as a typed page at 200 dpi), one strip per page, Group 4 and 2-D Group 3.
#include <cstdio>
#include <vector>

#include "suite_bench.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

constexpr uint32_t width = 1728, length = 2200, row_bytes = width / 8;

// Text lines 24 rows high with 6-row leading; each glyph cell 14 pixels wide holds a few vertical and
// horizontal strokes chosen at random, with word gaps.
std::vector<uint8_t> text_page() {
  std::vector<uint8_t> page(size_t{row_bytes} * length, 0);
  auto set = [&](uint32_t x, uint32_t y) {
    page[size_t{y} * row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  };
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (uint32_t top = 150; top + 24 < length - 150; top += 30)
    for (uint32_t cell = 100; cell + 14 < width - 100; cell += 14) {
      if (next() % 6 == 0) continue;  // word gap
      const uint32_t strokes = next();
      for (uint32_t y = top + 4; y < top + 20; y++)
        for (uint32_t x = cell + 2; x < cell + 12; x++) {
          const bool vertical = (strokes & 1) && x < cell + 4;
          const bool vertical2 = (strokes & 2) && x >= cell + 9;
          const bool bar = (strokes & 4) && y < top + 6;
          const bool bar2 = (strokes & 8) && y >= top + 11 && y < top + 13;
          const bool base = (strokes & 16) && y >= top + 18;
          if (vertical || vertical2 || bar || bar2 || base) set(x, y);
        }
    }
  return page;
}

void encode(MemoryFile &f, const std::vector<uint8_t> &page, uint16_t compression, uint32_t options) {
  f.data.clear();
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, length);
  TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t *>(page.data()), static_cast<int32_t>(page.size()));
  TIFFClose(tif);
}

void codec(const char *name, const std::vector<uint8_t> &page, uint16_t compression, uint32_t options) {
  MemoryFile f;
  f.data.reserve(page.size());
  char label[128];
  std::snprintf(label, sizeof label, "%s encode 1728x2200 text page, memory", name);
  suite_bench::report(label, 1 / suite_bench::seconds_per_call([&] { encode(f, page, compression, options); }),
                      "pages/s");
  encode(f, page, compression, options);
  std::vector<uint8_t> out(page.size());
  TIFF *tif = open_memory(f, "r");
  std::snprintf(label, sizeof label, "%s decode 1728x2200 text page, memory", name);
  suite_bench::report(label, 1 / suite_bench::seconds_per_call([&] {
                               TIFFReadEncodedStrip(tif, 0, out.data(), -1);
                               suite_bench::keep(out[0]);
                             }),
                      "pages/s");
  TIFFClose(tif);
  std::snprintf(label, sizeof label, "%s compressed page size", name);
  suite_bench::report(label, double(f.data.size()), "bytes");
}

}  // namespace

int main() {
  auto page = text_page();
  codec("Group 4", page, COMPRESSION_CCITTFAX4, 0);
  codec("Group 3 2-D", page, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
  codec("Group 3 1-D", page, COMPRESSION_CCITTFAX3, 0);
  return 0;
}
