// The RGBA reader: every put family on small images of the test-side writer against the test side's own
// conversion from TIFF 6.0, the eight orientations, rasters clipped to the caller's size, and strips and
// tiles whose size does not divide the image.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/captured.h"
#include "support/memory_file.h"
#include "support/tiff_writer.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Checks the RGBA reader by building small TIFF files in memory and comparing what the library
// makes of them with pixels computed here. The image builders return the file bytes together with
// the expected pixels, packed with red in the low byte and alpha in the high one. The put-family
// test runs a table of those builders through one read and compare loop, while the orientation,
// clipping, strip and tile tests reuse the RGB builder and check which pixel lands where. The Lab
// and colour tests check conversions against formulas and edge values.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

// One picture in two forms that must stay in step: a builder derives both the file and the
// expected pixels from the same samples.
struct Image {
  uint32_t w, h;
  std::vector<uint32_t> top_down;  // expected pixels, row 0 the image's first row
  std::vector<uint8_t> file;
};

// Packs samples MSB first into rows of whole bytes.
std::vector<uint8_t> pack_rows(const std::vector<uint32_t> &samples, uint32_t per_row, uint32_t rows, int bits) {
  std::vector<uint8_t> out;
  for (uint32_t r = 0; r < rows; r++) {
    uint32_t acc = 0;
    int n = 0;
    for (uint32_t i = 0; i < per_row; i++) {
      uint32_t v = samples[r * per_row + i];
      // Sixteen-bit samples go out low byte first, which fits only little-endian files. The
      // builders that use 16 bits create Writer(false); palette() creates Writer(true) but stays
      // at 8 bits or fewer.
      if (bits == 16) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
        continue;
      }
      // Samples must be below 1 << bits, or they would spill into their neighbours, and bits must
      // divide 8, since the byte is flushed when n is exactly 8. At 2 bits the samples 1, 2, 3, 0
      // become 01101100, or 0x6c.
      acc = (acc << bits) | v;
      n += bits;
      if (n == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        n = 0;
      }
    }
    // A row never shares a byte with the next one. Seven 1-bit samples leave n at 7, so they move
    // up one bit and the lowest bit is padding.
    if (n > 0) out.push_back(static_cast<uint8_t>(acc << (8 - n)));
  }
  return out;
}

Image grey(int bits, bool min_is_white) {
  Image im{7, 5, {}, {}};
  uint32_t top = (1u << bits) - 1;
  std::vector<uint32_t> s;
  // The unsigned product wraps by design of the type and scatters the values, giving the same
  // varied picture on every run.
  for (uint32_t i = 0; i < im.w * im.h; i++) s.push_back((i * 2654435761u >> 7) & top);
  // A 16-bit sample is expected to lose its low byte first and is then scaled like an 8-bit one.
  // At 2 bits the range is 3, so sample 1 gives 1 * 255 / 3 = 85, or (3 - 1) * 255 / 3 = 170 when
  // 0 means white.
  uint32_t range = bits == 16 ? 255 : top;
  for (uint32_t v : s) {
    uint32_t x = bits == 16 ? v >> 8 : v;
    uint32_t c = min_is_white ? (range - x) * 255 / range : x * 255 / range;
    im.top_down.push_back(rgba(c, c, c));
  }
  Writer w(false);
  Directory &d = image(w, im.w, im.h, static_cast<uint16_t>(bits), 1, min_is_white ? 0 : 1, 1, 2, 0, 1);
  auto bytes = pack_rows(s, im.w, im.h, bits);
  // Rows are padded to whole bytes and equally long, so this division is exact. Five rows at two
  // per strip make strips of 2, 2 and 1 rows.
  uint32_t rowbytes = static_cast<uint32_t>(bytes.size() / im.h);
  for (uint32_t r = 0; r < im.h; r += 2)
    d.chunks.emplace_back(bytes.begin() + r * rowbytes, bytes.begin() + std::min(im.h, r + 2) * rowbytes);
  im.file = w.bytes();
  return im;
}

Image palette(int bits, bool sixteen) {
  Image im{6, 3, {}, {}};
  uint32_t n = 1u << bits;
  std::vector<int64_t> map(3 * n);
  // Multiplying by 257 repeats the byte in both halves, so the high byte gives the value back: 37
  // * 257 = 9509, and 9509 >> 8 = 37. Without it no entry exceeds 255, and the reader has to use
  // the entries unshifted.
  for (uint32_t i = 0; i < 3 * n; i++) map[i] = ((i * 37) % 256) * (sixteen ? 257 : 1);
  std::vector<uint32_t> s;
  for (uint32_t i = 0; i < im.w * im.h; i++) s.push_back((i * 7 + 3) % n);
  for (uint32_t v : s) {
    // The map holds all reds, then all greens, then all blues, so channel k of index v is at k * n
    // + v.
    auto c = [&](uint32_t k) { return static_cast<uint32_t>(map[k * n + v]) >> (sixteen ? 8 : 0); };
    im.top_down.push_back(rgba(c(0), c(1), c(2)));
  }
  // In this big-endian file the SHORT map entries depend on byte order, while the packed indices
  // do not.
  Writer w(true);
  Directory &d = image(w, im.w, im.h, static_cast<uint16_t>(bits), 1, 3, 1, im.h, 0, 1);
  d.entries.push_back(ints(320, SHORT, map));
  d.chunks.push_back(pack_rows(s, im.w, im.h, bits));
  im.file = w.bytes();
  return im;
}

// RGB(A) 8 or 16 bits, contiguous or planar, in strips or 16 x 16 tiles; alpha 0 none, 1, 2.
Image rgb(int bits, int alpha, bool planar, bool tiled) {
  // Neither side is a multiple of the 16-pixel tile, and 18 rows do not fill strips of 5, so the
  // edge cases arise in both layouts.
  Image im{19, 18, {}, {}};
  uint32_t spp = alpha ? 4 : 3;
  uint32_t top = bits == 16 ? 0xffff : 0xff;
  // A sample depends on position and channel alone, so the expected pixels and the chunks agree
  // whatever the layout.
  auto sample = [&](uint32_t x, uint32_t y, uint32_t c) {
    return ((x * 31 + y * 17 + c * 101) * 2654435761u >> 9) & top;
  };
  for (uint32_t y = 0; y < im.h; y++)
    for (uint32_t x = 0; x < im.w; x++) {
      uint32_t v[4];
      for (uint32_t c = 0; c < 4; c++) v[c] = bits == 16 ? sample(x, y, c) >> 8 : sample(x, y, c);
      // Alpha 2 is unassociated: the reader must multiply colour by alpha, rounding to nearest, so
      // 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 1 is already multiplied and passes
      // through.
      if (alpha == 2)
        im.top_down.push_back(
            rgba((v[0] * v[3] + 127) / 255, (v[1] * v[3] + 127) / 255, (v[2] * v[3] + 127) / 255, v[3]));
      else im.top_down.push_back(rgba(v[0], v[1], v[2], alpha ? v[3] : 255));
    }
  Writer w(false);
  uint32_t cw = tiled ? 16 : im.w, ch = tiled ? 16 : 5;
  Directory &d = image(w, im.w, im.h, static_cast<uint16_t>(bits), static_cast<uint16_t>(spp), 2, planar ? 2 : 1,
                       tiled ? 16 : 5, tiled ? 16 : 0, 1);
  if (alpha) d.entries.push_back(ints(338, SHORT, {alpha}));
  // Both counts round up: 19 x 18 pixels need 2 x 2 tiles, or (18 + 4) / 5 = 4 strips.
  uint32_t across = tiled ? (im.w + 15) / 16 : 1, down = (im.h + ch - 1) / ch;
  // With separate planes, all chunks of one plane precede those of the next, which is the order
  // TIFF numbers them in.
  for (uint32_t p = 0; p < (planar ? spp : 1); p++)
    for (uint32_t ty = 0; ty < down; ty++)
      for (uint32_t tx = 0; tx < across; tx++) {
        std::vector<uint32_t> s;
        // The last strip is cut to the rows left, 18 - 15 = 3, whereas a tile is stored at full
        // size even at the edge.
        uint32_t rows = tiled ? ch : std::min(ch, im.h - ty * ch);
        for (uint32_t y = 0; y < rows; y++)
          for (uint32_t x = 0; x < cw; x++)
            for (uint32_t c = 0; c < (planar ? 1 : spp); c++) {
              uint32_t gx = tx * cw + x, gy = ty * ch + y;
              // Tile positions outside the image are filled with 0; in the right-hand tiles that
              // is every column from the fourth on.
              s.push_back(gx < im.w && gy < im.h ? sample(gx, gy, planar ? p : c) : 0);
            }
        d.chunks.push_back(pack_rows(s, cw * (planar ? 1 : spp), rows, bits));
      }
  im.file = w.bytes();
  return im;
}

Image cmyk() {
  Image im{3, 2, {}, {}};
  std::vector<uint8_t> s = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 10, 20, 30, 40, 200, 100, 50, 0, 1, 2, 3, 4};
  for (size_t i = 0; i < s.size(); i += 4) {
    // Black scales what each ink leaves over, and the division truncates. For 10, 20, 30, 40, k is
    // 215 and red is 215 * 245 / 255 = 206.
    uint32_t k = 255u - s[i + 3];
    im.top_down.push_back(rgba(k * (255u - s[i]) / 255, k * (255u - s[i + 1]) / 255, k * (255u - s[i + 2]) / 255));
  }
  Writer w(false);
  Directory &d = image(w, im.w, im.h, 8, 4, 5, 1, 2, 0, 1);
  d.chunks.push_back(s);
  im.file = w.bytes();
  return im;
}

// TIFF 6.0 YCbCr to RGB with the default coefficients and reference range, in floating point.
uint32_t ycbcr_pixel(int y, int cb, int cr) {
  double r = y + 1.402 * (cr - 128), b = y + 1.772 * (cb - 128);
  // Green is solved from the luma equation with red and blue still unclamped. For y 30, cb 60, cr
  // 200, red is 130.9 and blue is -90.5, which gives green 2; clamping blue to 0 first would have
  // made green negative.
  double g = (y - 0.299 * r - 0.114 * b) / 0.587;
  auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::min(255.0, std::max(0.0, v)))); };
  return rgba(c(r), c(g), c(b));
}

Image ycbcr(uint16_t hs, uint16_t vs) {
  Image im{7, 5, {}, {}};
  // Partial units at the right and bottom count as whole ones: 7 x 5 pixels at 4 x 4 need 2 x 2
  // units.
  uint32_t ux = (im.w + hs - 1) / hs, uy = (im.h + vs - 1) / vs;
  std::vector<uint8_t> data;
  im.top_down.assign(im.w * im.h, 0);
  for (uint32_t by = 0; by < uy; by++)
    for (uint32_t bx = 0; bx < ux; bx++) {
      // Chroma is constant within a unit, so the expected pixels do not depend on how a reader
      // might interpolate it. The byte ranges hold: cb peaks at 180 and cr goes no lower than 140.
      uint8_t cb = static_cast<uint8_t>(60 + 20 * bx), cr = static_cast<uint8_t>(200 - 15 * by);
      for (uint32_t j = 0; j < vs; j++)
        for (uint32_t i = 0; i < hs; i++) {
          // The largest value occurs at 4 x 4 sampling, in column 7 and row 7: 30 + 63 + 147 =
          // 240, which still fits a byte.
          uint8_t y = static_cast<uint8_t>(30 + 9 * (bx * hs + i) + 21 * (by * vs + j));
          data.push_back(y);
          uint32_t px = bx * hs + i, py = by * vs + j;
          // Luma outside the image is stored, because a unit is complete in the file, but it has
          // no expected pixel.
          if (px < im.w && py < im.h) im.top_down[py * im.w + px] = ycbcr_pixel(y, cb, cr);
        }
      // Each unit is its hs * vs luma bytes followed by one cb and one cr, so 2 x 2 sampling takes
      // 6 bytes per unit.
      data.push_back(cb);
      data.push_back(cr);
    }
  Writer w(false);
  Directory &d = image(w, im.w, im.h, 8, 3, 6, 1, im.h, 0, 1);
  d.entries.push_back(ints(530, SHORT, {hs, vs}));
  d.chunks.push_back(data);
  im.file = w.bytes();
  return im;
}

// Reads with the orientation asked for and turns the raster back to top-down rows for comparison.
std::vector<uint32_t> read_top_down(const Image &im, TIFF *tif, int requested = ORIENTATION_TOPLEFT) {
  // The fill value makes a pixel the reader leaves unwritten show up in the comparison.
  std::vector<uint32_t> raster(im.w * im.h, 0xdeadbeef);
  // The reader does the turning: requested names the corner the raster starts from, so the default
  // gives the top row first.
  EXPECT_EQ(TIFFReadRGBAImageOriented(tif, im.w, im.h, raster.data(), requested, 1), 1);
  return raster;
}

// Compares the four bytes of each pixel separately, as signed numbers so that a difference cannot
// wrap. Vectors of different length never match, and tolerance 0 means equality.
bool near(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    for (int s = 0; s < 32; s += 8)
      if (std::abs(static_cast<int>((a[i] >> s) & 255) - static_cast<int>((b[i] >> s) & 255)) > tolerance) return false;
  return true;
}

// The builder is stored, not run, so an image is made inside the trace that names its case.
struct Case {
  std::string name;
  std::function<Image()> make;
  int tolerance;
};

TEST(Rgba, EveryPutFamilyAgainstTheTestSideConversion) {
  // The builders run after these loops have ended, so the lambdas must capture their parameters by
  // value.
  std::vector<Case> cases;
  for (int bits : {1, 2, 4, 8, 16})
    for (bool white : {false, true})
      cases.push_back(
          {"grey " + std::to_string(bits) + (white ? " min-is-white" : ""), [=] { return grey(bits, white); }, 0});
  for (int bits : {1, 2, 4, 8})
    for (bool sixteen : {false, true})
      cases.push_back({"palette " + std::to_string(bits) + (sixteen ? " 16-bit map" : ""),
                       [=] { return palette(bits, sixteen); }, 0});
  for (int bits : {8, 16})
    for (int alpha : {0, 1, 2})
      for (bool planar : {false, true})
        for (bool tiled : {false, true})
          cases.push_back({"rgb " + std::to_string(bits) + " alpha " + std::to_string(alpha) +
                               (planar ? " planar" : "") + (tiled ? " tiles" : ""),
                           [=] { return rgb(bits, alpha, planar, tiled); }, 0});
  cases.push_back({"cmyk", cmyk, 0});
  for (std::pair<uint16_t, uint16_t> sampling :
       std::vector<std::pair<uint16_t, uint16_t>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 1}, {4, 2}, {4, 4}}) {
    const uint16_t hs = sampling.first, vs = sampling.second;
    // Tolerance 1 because the expected pixels are rounded from floating point, and the reader may
    // round differently.
    cases.push_back({"ycbcr " + std::to_string(hs) + "x" + std::to_string(vs), [=] { return ycbcr(hs, vs); }, 1});
  }
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Image im = k.make();
    MemoryFile f{im.file};
    Captured quiet;
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_TRUE(near(read_top_down(im, tif), im.top_down, k.tolerance));
    TIFFClose(tif);
  }
}

TEST(Rgba, EightOrientations) {
  Image im = rgb(8, 0, false, false);
  for (int image_orientation = 1; image_orientation <= 8; image_orientation++) {
    for (int requested = 1; requested <= 8; requested++) {
      SCOPED_TRACE(std::to_string(image_orientation) + " as " + std::to_string(requested));
      MemoryFile f{im.file};
      TIFF *tif = open_memory(f, "r");
      ASSERT_NE(tif, nullptr);
      // Changes the tag on the open handle, so one file serves all 64 combinations. It must
      // precede the read.
      TIFFSetField(tif, TIFFTAG_ORIENTATION, image_orientation);
      std::vector<uint32_t> got = read_top_down(im, tif, requested);
      // Rows flip when the vertical sides differ, columns when the horizontal sides differ.
      auto top = [](int o) {
        // Folds 5 to 8 onto 1 to 4, so 6 counts as 2, top right. The expected raster is mirrored
        // but not transposed and keeps its width and height.
        int k = (o - 1) % 4 + 1;
        return k == 1 || k == 2;
      };
      auto left = [](int o) {
        int k = (o - 1) % 4 + 1;
        return k == 1 || k == 4;
      };
      bool flip_rows = top(image_orientation) != top(requested);
      bool flip_cols = left(image_orientation) != left(requested);
      for (uint32_t y = 0; y < im.h; y++)
        for (uint32_t x = 0; x < im.w; x++) {
          // For an image stored bottom left and requested top left, rows flip and columns do not,
          // so raster row 0 is compared with row 17.
          uint32_t sy = flip_rows ? im.h - 1 - y : y, sx = flip_cols ? im.w - 1 - x : x;
          ASSERT_EQ(got[y * im.w + x], im.top_down[sy * im.w + sx]) << x << "," << y;
        }
      TIFFClose(tif);
    }
  }
}

TEST(Rgba, RastersAreClippedToTheCallersSize) {
  Image im = rgb(8, 0, false, false);
  MemoryFile f{im.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  // Smaller than the image: only what fits, nothing past the raster (ASan watches the vector).
  std::vector<uint32_t> small(5 * 4, 0);
  EXPECT_EQ(TIFFReadRGBAImageOriented(tif, 5, 4, small.data(), ORIENTATION_TOPLEFT, 1), 1);
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 5; x++) EXPECT_EQ(small[y * 5 + x], im.top_down[y * im.w + x]);
  // Taller than the image: the image fills the last rows and the first stay as they were.
  std::vector<uint32_t> tall(im.w * (im.h + 3), 7);
  EXPECT_EQ(TIFFReadRGBAImage(tif, im.w, im.h + 3, tall.data(), 1), 1);
  EXPECT_EQ(tall[0], 7u);
  // This reader puts the bottom row first, so after the 3 spare rows comes image row 17.
  EXPECT_EQ(tall[3 * im.w], im.top_down[(im.h - 1) * im.w]);
  // Offsets past the image are refused.
  char emsg[1024];
  TIFFRGBAImage img{};
  ASSERT_EQ(TIFFRGBAImageBegin(&img, tif, 0, emsg), 1);
  // The offset is changed after TIFFRGBAImageBegin, which fills the structure. An offset equal to
  // the height is the first value outside the image.
  img.row_offset = static_cast<int>(im.h);
  Captured c;
  std::vector<uint32_t> one(im.w);
  EXPECT_EQ(TIFFRGBAImageGet(&img, one.data(), im.w, 1), 0);
  TIFFRGBAImageEnd(&img);
  TIFFClose(tif);
}

TEST(Rgba, StripsAndTilesThatDoNotDivideTheImage) {
  Image strips = rgb(8, 0, false, false);
  MemoryFile f{strips.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint32_t> band(strips.w * 5);
  // Strips start at rows 0, 5, 10 and 15. The band has room for 5 rows although this strip fills
  // 3, and band row 0 is image row 17.
  ASSERT_EQ(TIFFReadRGBAStrip(tif, 15, band.data()), 1);
  // The last strip holds 3 rows, bottom-up.
  for (uint32_t i = 0; i < 3; i++)
    for (uint32_t x = 0; x < strips.w; x++) EXPECT_EQ(band[i * strips.w + x], strips.top_down[(17 - i) * strips.w + x]);
  Captured c;
  // Row 3 lies inside the first strip, so the call must fail with a report.
  EXPECT_EQ(TIFFReadRGBAStrip(tif, 3, band.data()), 0);
  EXPECT_TRUE(c.error_has("Row passed to TIFFReadRGBAStrip() must be first in a strip."));
  TIFFClose(tif);
  Image tiles = rgb(8, 1, false, true);
  MemoryFile g{tiles.file};
  tif = open_memory(g, "r");
  ASSERT_NE(tif, nullptr);
  // Starts as opaque white, so the zeros expected outside the image prove that the reader cleared
  // them.
  std::vector<uint32_t> tile(16 * 16, 0xffffffff);
  ASSERT_EQ(TIFFReadRGBATile(tif, 16, 16, tile.data()), 1);
  // 3 x 2 valid pixels fill the left columns of the last rows; the rest is transparent black.
  for (uint32_t ty = 0; ty < 16; ty++)
    for (uint32_t tx = 0; tx < 16; tx++) {
      uint32_t want = 0;
      // Tile rows run bottom-up: ty 15 is image row 16 and ty 14 is row 17.
      if (ty >= 14 && tx < 3) want = tiles.top_down[(16 + (15 - ty)) * tiles.w + 16 + tx];
      EXPECT_EQ(tile[ty * 16 + tx], want) << tx << "," << ty;
    }
  TIFFClose(tif);
}

TEST(Rgba, CieLabImage) {
  Writer w(false);
  Directory &d = image(w, 2, 1, 8, 3, 8, 1, 1, 0, 1);
  // Two Lab pixels: L* at full scale with neutral a* and b*, then black.
  d.chunks.push_back({255, 0, 0, 0, 0, 0});
  MemoryFile f{w.bytes()};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint32_t> raster(2);
  ASSERT_EQ(TIFFReadRGBAImageOriented(tif, 2, 1, raster.data(), ORIENTATION_TOPLEFT, 1), 1);
  // L* 100 with a* = b* = 0 is the reference white, the default D50 white point, which the sRGB display
  // (a D65 device) shows slightly yellow: its light by the display matrix, then the code by gamma 2.4.
  double X = 0.3457419 / 0.3585604 * 100, Y = 100, Z = (1 - 0.3457419 - 0.3585604) / 0.3585604 * 100;
  const double m[3][3] = {{3.2410, -1.5374, -0.4986}, {-0.9692, 1.8760, 0.0416}, {0.0556, -0.2040, 1.0570}};
  uint32_t want[3];
  for (int c = 0; c < 3; c++) {
    // Light is held between 1, the display's black, and 100; below 1 the power would get a
    // negative base. Red comes to about 117.6 and is cut to 100, giving 255, while blue at about
    // 72.1 gives 222.
    double light = std::min(100.0, std::max(1.0, m[c][0] * X + m[c][1] * Y + m[c][2] * Z));
    want[c] = static_cast<uint32_t>(std::lround(255 * std::pow((light - 1) / 99, 1 / 2.4)));
  }
  EXPECT_TRUE(near({raster[0]}, {rgba(want[0], want[1], want[2])}, 1));
  EXPECT_EQ(raster[1], rgba(0, 0, 0));
  TIFFClose(tif);
}

TEST(Colour, ConversionEdges) {
  // The lookup tables live right behind the structure, so the caller provides one block for both:
  // 1024 bytes plus five tables of 256 four-byte entries. The block must outlive the pointer.
  std::vector<uint8_t> block(sizeof(TIFFYCbCrToRGB) + 1024 + 5 * 1024);
  auto *ycbcr = reinterpret_cast<TIFFYCbCrToRGB *>(block.data());
  // The reference pairs put luma black at 0 and white at 255, with neutral chroma at 128.
  float luma[3] = {0.299f, 0.587f, 0.114f}, ref[6] = {0, 255, 128, 255, 128, 255};
  TIFFYCbCrToRGBInit(ycbcr, luma, ref);
  uint32_t r, g, b;
  TIFFYCbCrtoRGB(ycbcr, 255, 128, 128, &r, &g, &b);
  EXPECT_EQ(rgba(r, g, b), rgba(255, 255, 255));
  TIFFYCbCrtoRGB(ycbcr, 0, 128, 128, &r, &g, &b);
  EXPECT_EQ(rgba(r, g, b), rgba(0, 0, 0));
  // Chroma outside 0 to 255 must be clamped. As r is unsigned, a negative result would appear as a
  // huge number and fail too.
  TIFFYCbCrtoRGB(ycbcr, 128, -5, 300, &r, &g, &b);
  EXPECT_LE(r, 255u);
  TIFFCIELabToRGB lab;
  // Lab white is relative to this white point, which is close to the display's own, so full L*
  // must come out as pure white.
  float white[3] = {95.05f, 100.0f, 108.9f};
  TIFFCIELabToRGBInit(&lab, &display_sRGB, white);
  float X, Y, Z;
  TIFFCIELabToXYZ(&lab, 255, 0, 0, &X, &Y, &Z);
  TIFFXYZToRGB(&lab, X, Y, Z, &r, &g, &b);
  EXPECT_EQ(rgba(r, g, b), rgba(255, 255, 255));
}

}  // namespace
