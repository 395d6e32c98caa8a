// A waterfall of unhinted and hinted text for a person to look at: DejaVu Sans through the auto-hinter and
// Nimbus Sans (OpenType/CFF and Type 1) through the PostScript hinter, 8 to 24 px, each size once unhinted
// and once hinted side by side, drawn with quillet and written as a grey PNG with netimage. The picture
// goes to the build folder (quillet-waterfall.png) unless a path is given; the figure printed is the CPU
// time the drawing took.
#include <setjmp.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "netimage.h"
#include "quillet.h"
#include "suite_bench.h"
#include "test_fonts.h"

namespace {

constexpr const char *kSample = "Hamburgefonstiv HILTEz 0123456789 (waterfall)";
constexpr const char *kNimbusOtf = "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char *kNimbusT1 = "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr int kSizes[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 24};
constexpr int kMargin = 12, kLabelWidth = 44, kGap = 24, kTitleSize = 13, kLabelSize = 11;

struct Font {
  const char *file, *title;
};
constexpr Font kFonts[] = {
    {quillet_test::kDejaVuSans, "DejaVu Sans, TrueType: the auto-hinter"},
    {kNimbusOtf, "Nimbus Sans, OpenType/CFF: the PostScript hinter"},
    {kNimbusT1, "Nimbus Sans, Type 1: the PostScript hinter"},
};

// A grey page, white at the start; glyphs darken it.
struct Page {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  void draw(const GY_Bitmap &bitmap, int left, int top) {
    for (int y = 0; y < int(bitmap.rows); ++y) {
      const uint8_t *row = bitmap.buffer + long(y) * bitmap.pitch;
      for (int x = 0; x < int(bitmap.width); ++x) {
        int px = left + x, py = top + y;
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        int ink = bitmap.pixel_mode == GY_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7)) & 1) * 255 : row[x];
        uint8_t &p = pixels[size_t(py) * size_t(width) + size_t(px)];
        p = uint8_t(p * (255 - ink) / 255);
      }
    }
  }
};

// Draws the text (ASCII) with the face at its current size from x on the baseline, or only measures it when
// page is null; returns the pen's end in pixels.
int draw_text(Page *page, GY_Face *face, const char *text, int x, int baseline, int32_t flags) {
  long pen = long(x) * 64;
  for (const char *c = text; *c; ++c) {
    if (GY_Load_Char(face, uint8_t(*c), flags | GY_LOAD_RENDER)) continue;
    GY_GlyphSlot *slot = face->glyph;
    if (page) page->draw(slot->bitmap, int(pen >> 6) + slot->bitmap_left, baseline - slot->bitmap_top);
    pen += slot->advance.x;
  }
  return int((pen + 63) >> 6);
}

// Lays out (page null: measures) the whole waterfall; returns its height. column is the width of one
// column of samples, found by the measuring pass.
int lay_out(Page *page, GY_Face *const *faces, GY_Face *labels, int *column) {
  int y = kMargin;
  for (size_t f = 0; f < std::size(kFonts); ++f) {
    if (!faces[f]) continue;
    GY_Set_Pixel_Sizes(labels, 0, kTitleSize);
    y += kTitleSize + 4;
    draw_text(page, labels, kFonts[f].title, kMargin, y, GY_LOAD_DEFAULT);
    draw_text(page, labels, "unhinted", kMargin + kLabelWidth, y + kTitleSize + 4, GY_LOAD_DEFAULT);
    draw_text(page, labels, "hinted", kMargin + kLabelWidth + *column + kGap, y + kTitleSize + 4, GY_LOAD_DEFAULT);
    y += kTitleSize + 10;
    for (int size : kSizes) {
      if (GY_Set_Pixel_Sizes(faces[f], 0, uint32_t(size))) continue;
      y += size + 4;
      GY_Set_Pixel_Sizes(labels, 0, kLabelSize);
      draw_text(page, labels, (std::to_string(size) + " px").c_str(), kMargin, y, GY_LOAD_DEFAULT);
      int x = kMargin + kLabelWidth;
      int end = draw_text(page, faces[f], kSample, x, y, GY_LOAD_NO_HINTING);
      if (end - x > *column) *column = end - x;
      x += *column + kGap;
      end = draw_text(page, faces[f], kSample, x, y, GY_LOAD_DEFAULT);
      if (end - x > *column) *column = end - x;
      y += size / 3;
    }
    y += kMargin;
  }
  return y + kMargin;
}

// Writes the page as an 8-bit grey PNG; false on failure. netimage reports errors by a long jump, so
// nothing here has a destructor.
bool write_png(const char *path, const Page &page) {
  FILE *file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  auto *rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * size_t(page.height)));
  if (!info || !rows || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::free(rows);
    std::fclose(file);
    return false;
  }
  for (int y = 0; y < page.height; ++y)
    rows[y] = const_cast<png_bytep>(page.pixels.data() + size_t(y) * size_t(page.width));
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(page.width), png_uint_32(page.height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  std::free(rows);
  return std::fclose(file) == 0;
}

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char **argv) {
  const char *out = argc > 1 ? argv[1] : QUILLET_WATERFALL_PNG;
  GY_Library *library;
  if (GY_Init_Quillet(&library)) return 1;
  GY_Face *faces[std::size(kFonts)] = {};
  for (size_t f = 0; f < std::size(kFonts); ++f) {
    std::string path = quillet_test::font_path(kFonts[f].file);
    if (path.empty() || GY_New_Face(library, path.c_str(), 0, &faces[f])) faces[f] = nullptr;
  }
  // The labels have a face of their own, sized apart from the samples'.
  GY_Face *labels = nullptr;
  std::string label_font = quillet_test::font_path(quillet_test::kDejaVuSans);
  if (label_font.empty() || GY_New_Face(library, label_font.c_str(), 0, &labels)) {
    std::fprintf(stderr, "quillet_waterfall_bench: fonts-dejavu-core absent (scripts/fetch-test-data)\n");
    GY_Done_Quillet(library);
    return 0;
  }

  int column = 0;
  Page page;
  page.height = lay_out(nullptr, faces, labels, &column);
  page.width = kMargin + kLabelWidth + 2 * column + kGap + kMargin;
  page.pixels.assign(size_t(page.width) * size_t(page.height), 255);
  double start = cpu_seconds();
  lay_out(&page, faces, labels, &column);
  double elapsed = cpu_seconds() - start;

  for (GY_Face *face : faces)
    if (face) GY_Done_Face(face);
  GY_Done_Face(labels);
  GY_Done_Quillet(library);
  if (!write_png(out, page)) {
    std::fprintf(stderr, "quillet_waterfall_bench: cannot write %s\n", out);
    return 1;
  }
  std::fprintf(stderr, "quillet_waterfall_bench: wrote %s (%d x %d)\n", out, page.width, page.height);
  suite_bench::report("quillet waterfall, unhinted and hinted, 3 fonts at 12 sizes (drawing only)", elapsed * 1e3,
                      "ms");
  return 0;
}
