// What a program reads from and sets on an open handle: its client data, name, descriptor and mode, the
// procedures it was opened with, where reading stands, the fields known by name, the process-wide reports,
// byte swapping of doubles, and the colour conversions by their defining formulas (ITU-R BT.601 for YCbCr,
// CIE L*a*b* to XYZ).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory_file.h"
#include "tagimage.h"

namespace {

using tifftest::MemoryFile;

std::vector<uint8_t> striped_gray(uint32_t w, uint32_t h, uint32_t rows_per_strip) {
  MemoryFile f;
  TIFF *t = tifftest::open_memory(f, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  std::vector<uint8_t> row(w);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(x + y);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  return f.data;
}

TEST(Handle, ClientDataNameModeAndProcedures) {
  MemoryFile f;
  f.data = striped_gray(8, 6, 2);
  TIFF *t = tifftest::open_memory(f, "r", "first.tif");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TIFFClientdata(t), static_cast<thandle_t>(&f));
  MemoryFile other;
  EXPECT_EQ(TIFFSetClientdata(t, &other), static_cast<thandle_t>(&f)) << "the old value comes back";
  EXPECT_EQ(TIFFClientdata(t), static_cast<thandle_t>(&other));
  TIFFSetClientdata(t, &f);
  EXPECT_STREQ(TIFFFileName(t), "first.tif");
  EXPECT_STREQ(TIFFSetFileName(t, "renamed.tif"), "first.tif");
  EXPECT_STREQ(TIFFFileName(t), "renamed.tif");
  const int old_fd = TIFFSetFileno(t, 42);
  EXPECT_EQ(TIFFFileno(t), 42);
  TIFFSetFileno(t, old_fd);
  EXPECT_EQ(TIFFGetMode(t), O_RDONLY);
  EXPECT_EQ(TIFFSetMode(t, O_RDWR), O_RDONLY);
  EXPECT_EQ(TIFFGetMode(t), O_RDWR);
  TIFFSetMode(t, O_RDONLY);
  EXPECT_EQ(TIFFGetReadProc(t), tifftest::mem_read);
  EXPECT_EQ(TIFFGetWriteProc(t), tifftest::mem_write);
  EXPECT_EQ(TIFFGetSeekProc(t), tifftest::mem_seek);
  EXPECT_EQ(TIFFGetCloseProc(t), tifftest::mem_close);
  EXPECT_EQ(TIFFGetSizeProc(t), tifftest::mem_size);
  EXPECT_EQ(TIFFGetMapFileProc(t), tifftest::mem_map);
  EXPECT_EQ(TIFFGetUnmapFileProc(t), tifftest::mem_unmap);

  // Reading rows moves the current row and strip: two rows a strip.
  EXPECT_EQ(TIFFCurrentRow(t), static_cast<uint32_t>(-1)) << "nothing read yet";
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
  EXPECT_EQ(TIFFRasterScanlineSize(t), 8) << "one byte a pixel";
  for (uint32_t y = 0; y < 5; ++y) ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
  EXPECT_EQ(TIFFCurrentRow(t), 5u) << "the next row to read";
  EXPECT_EQ(TIFFCurrentStrip(t), 2u) << "rows 4 and 5";
  EXPECT_EQ(row[3], 4 + 3);

  const TIFFFieldInfo *by_name = TIFFFieldWithName(t, "ImageWidth");
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name->field_tag, static_cast<uint32_t>(TIFFTAG_IMAGEWIDTH));
  EXPECT_EQ(TIFFFieldWithTag(t, TIFFTAG_IMAGEWIDTH), by_name);
  TIFFClose(t);
  EXPECT_EQ(f.closes, 1);
}

std::vector<std::string> warnings;
thandle_t warned_for = nullptr;
void warn_ext(thandle_t client, const char *module, const char *fmt, va_list ap) {
  char buf[256];
  vsnprintf(buf, sizeof buf, fmt, ap);
  warnings.push_back(std::string(module) + ": " + buf);
  warned_for = client;
}
std::vector<std::string> plain_errors;
void error_plain(const char *module, const char *fmt, va_list ap) {
  char buf[256];
  vsnprintf(buf, sizeof buf, fmt, ap);
  plain_errors.push_back(std::string(module) + ": " + buf);
}

TEST(Handle, ReportsReachTheInstalledHandlers) {
  TIFFErrorHandler old_warning = TIFFSetWarningHandler(nullptr);
  TIFFErrorHandlerExt old_ext = TIFFSetWarningHandlerExt(warn_ext);
  TIFFErrorHandler old_error = TIFFSetErrorHandler(error_plain);
  warnings.clear();
  plain_errors.clear();
  TIFFWarning("mod", "value %d", 7);
  TIFFError("mod", "broken %s", "here");
  EXPECT_EQ(warnings, (std::vector<std::string>{"mod: value 7"}));
  EXPECT_EQ(warned_for, nullptr) << "a report without a handle";
  EXPECT_EQ(plain_errors, (std::vector<std::string>{"mod: broken here"}));
  TIFFSetWarningHandlerExt(old_ext);
  TIFFSetWarningHandler(old_warning);
  TIFFSetErrorHandler(old_error);
}

TEST(Swab, DoublesReverseTheirEightBytes) {
  double one = 1.0, several[2] = {-2.5, 1e300};
  uint8_t want[8];
  std::memcpy(want, &one, 8);
  TIFFSwabDouble(&one);
  uint8_t got[8];
  std::memcpy(got, &one, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[7 - i]);
  TIFFSwabArrayOfDouble(several, 2);
  TIFFSwabArrayOfDouble(several, 2);
  EXPECT_EQ(several[0], -2.5) << "twice is the identity";
  EXPECT_EQ(several[1], 1e300);
}

// YCbCr to RGB with the BT.601 coefficients and the default reference range (0..255, centred chroma).
TEST(ColourConversions, YCbCrByTheDefiningFormula) {
  // The record, then its 1024-byte clamp area and five 256-entry tables, in one block.
  TIFFYCbCrToRGB *ycbcr = static_cast<TIFFYCbCrToRGB *>(
      _TIFFmalloc(static_cast<int32_t>(sizeof(TIFFYCbCrToRGB) + 1024 + 5 * 256 * sizeof(int32_t))));
  ASSERT_NE(ycbcr, nullptr);
  float luma[3] = {0.299f, 0.587f, 0.114f};
  float ref[6] = {0, 255, 128, 255, 128, 255};
  ASSERT_EQ(TIFFYCbCrToRGBInit(ycbcr, luma, ref), 0);
  struct Case {
    uint32_t y;
    int32_t cb, cr;
  } cases[] = {{0, 128, 128}, {255, 128, 128}, {128, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
  for (const Case &c : cases) {
    uint32_t r, g, b;
    TIFFYCbCrtoRGB(ycbcr, c.y, c.cb, c.cr, &r, &g, &b);
    const double R = c.y + 1.402 * (c.cr - 128);
    const double B = c.y + 1.772 * (c.cb - 128);
    const double G = (c.y - 0.299 * R - 0.114 * B) / 0.587;
    auto clamp = [](double v) { return std::fmin(255.0, std::fmax(0.0, v)); };
    EXPECT_NEAR(r, clamp(R), 1.5) << c.y << " " << c.cb << " " << c.cr;
    EXPECT_NEAR(g, clamp(G), 1.5);
    EXPECT_NEAR(b, clamp(B), 1.5);
  }
  _TIFFfree(ycbcr);
}

// L*a*b* (L in 0..255 for 0..100, a and b signed) to XYZ under a D65 white: L* = 100 is the white itself, and
// the conversion back to display RGB takes white to the display's white.
TEST(ColourConversions, CieLabToXyzAndRgb) {
  TIFFDisplay display = {{{3.2410f, -1.5374f, -0.4986f}, {-0.9692f, 1.8760f, 0.0416f}, {0.0556f, -0.2040f, 1.0570f}},
                         {100.0f, 100.0f, 100.0f},
                         {255, 255, 255},
                         {1.0f, 1.0f, 1.0f},
                         {2.4f, 2.4f, 2.4f}};
  float white[3] = {95.047f, 100.0f, 108.883f};
  TIFFCIELabToRGB *lab = static_cast<TIFFCIELabToRGB *>(_TIFFmalloc(sizeof(TIFFCIELabToRGB)));
  ASSERT_EQ(TIFFCIELabToRGBInit(lab, &display, white), 0);
  float X, Y, Z;
  TIFFCIELabToXYZ(lab, 255, 0, 0, &X, &Y, &Z);
  EXPECT_NEAR(X, white[0], 0.05);
  EXPECT_NEAR(Y, white[1], 0.05);
  EXPECT_NEAR(Z, white[2], 0.05);
  // L* near 50 (code 128): Y = 100 ((L* + 16) / 116)^3.
  TIFFCIELabToXYZ(lab, 128, 0, 0, &X, &Y, &Z);
  const double f = (128 * 100.0 / 255 + 16) / 116;
  EXPECT_NEAR(Y, 100 * f * f * f, 0.6);
  uint32_t r, g, b;
  TIFFXYZToRGB(lab, white[0], white[1], white[2], &r, &g, &b);
  EXPECT_GE(r, 250u);
  EXPECT_GE(g, 250u);
  EXPECT_GE(b, 250u);
  TIFFXYZToRGB(lab, 0, 0, 0, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0u) << "black";
  _TIFFfree(lab);
}

}  // namespace
