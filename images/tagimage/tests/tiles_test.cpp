// Tiled images as a program writes and reads them: tile numbers and sizes by TIFF 6.0 section 15 (tiles
// across = ceil(width / tile width), numbered row by row, each plane after the other when separate), every
// tile written, read back through the library and through the test-side reader, and the checks that refuse
// coordinates outside the image.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "support/memory_file.h"
#include "support/tiff_reader.h"
#include "tagimage.h"

namespace {

using tifftest::MemoryFile;

// Fills tiled images from position formulas, so the expected value of a pixel is recomputed from
// its coordinates instead of being stored. One test writes tiles by coordinate and compares both
// the stored chunks and the library's own reads; another writes raw tiles by number and compares
// rendered RGBA pixels; a third checks suggested tile sizes. Where failures are provoked, collect
// is installed as the error handler and appends to this shared list. The list is therefore cleared
// before such a block, and the previous handler is put back after it.
std::vector<std::string> errors;
void collect(const char *module, const char *fmt, va_list ap) {
  char buf[512];
  // Messages longer than 511 characters are cut to fit the buffer.
  vsnprintf(buf, sizeof buf, fmt, ap);
  errors.push_back(std::string(module ? module : "") + ": " + buf);
}

struct Layout {
  uint32_t width, height, tile_w, tile_h;
  uint16_t spp, planar;
};

// The distinct multipliers let swapped coordinates or samples show up as wrong values. The result
// wraps modulo 256: x = 49, y = 36, s = 2 gives 147 + 252 + 100 = 499, stored as 243.
uint8_t sample_at(uint32_t x, uint32_t y, uint16_t s) { return static_cast<uint8_t>(x * 3 + y * 7 + s * 50); }

class Tiles : public ::testing::TestWithParam<Layout> {};

TEST_P(Tiles, NumbersSizesAndContents) {
  const Layout L = GetParam();
  // Rounds up so that partly covered edge tiles count: 50 pixels in tiles of 16 make (50 + 15) /
  // 16 = 4 across, and 37 rows in tiles of 32 make 2 down.
  const uint32_t across = (L.width + L.tile_w - 1) / L.tile_w, down = (L.height + L.tile_h - 1) / L.tile_h;
  // Separate planes multiply the number of tiles and leave one sample per pixel in each;
  // contiguous data does the reverse.
  const uint32_t planes = L.planar == PLANARCONFIG_SEPARATE ? L.spp : 1;
  const uint16_t spp_in_tile = L.planar == PLANARCONFIG_SEPARATE ? 1 : L.spp;
  MemoryFile f;
  TIFF *t = tifftest::open_memory(f, "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, L.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, L.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, L.spp);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, L.planar);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, L.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, L.tile_w);
  TIFFSetField(t, TIFFTAG_TILELENGTH, L.tile_h);
  ASSERT_TRUE(TIFFIsTiled(t));
  EXPECT_EQ(TIFFNumberOfTiles(t), across * down * planes);
  const int32_t row_size = TIFFTileRowSize(t);
  EXPECT_EQ(row_size, static_cast<int32_t>(L.tile_w * spp_in_tile));
  EXPECT_EQ(TIFFVTileSize(t, 5), 5 * row_size);
  EXPECT_EQ(TIFFTileSize(t), static_cast<int32_t>(L.tile_h) * row_size);

  std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t y = 0; y < L.height; y += L.tile_h)
      for (uint32_t x = 0; x < L.width; x += L.tile_w) {
        // Asks about a point one pixel right of the corner where the image allows it, so the
        // number has to come from dividing by the tile width.
        const uint32_t number = TIFFComputeTile(t, x + 1 < L.width ? x + 1 : x, y, 0, static_cast<uint16_t>(p));
        // For the 40 x 20 layout with 32 x 16 tiles, plane 1 at x = 32, y = 16 is tile 1 * 2 * 2 +
        // 1 * 2 + 1 = 7.
        ASSERT_EQ(number, p * across * down + (y / L.tile_h) * across + x / L.tile_w);
        // Edge tiles are written whole, with zeros outside the image. In separate layouts s is
        // always 0, so the plane number p selects the sample value.
        for (uint32_t ty = 0; ty < L.tile_h; ++ty)
          for (uint32_t tx = 0; tx < L.tile_w; ++tx)
            for (uint16_t s = 0; s < spp_in_tile; ++s)
              tile[(ty * L.tile_w + tx) * spp_in_tile + s] = x + tx < L.width && y + ty < L.height
                                                                 ? sample_at(x + tx, y + ty,
                                                                             static_cast<uint16_t>(planes > 1 ? p : s))
                                                                 : 0;
        ASSERT_EQ(TIFFWriteTile(t, tile.data(), x, y, 0, static_cast<uint16_t>(p)), TIFFTileSize(t));
      }
  TIFFClose(t);

  // The test-side reader sees one chunk a tile, each a whole tile, in tile-number order.
  const auto dirs = tifftest::read_tiff(f.data);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0].number(TIFFTAG_TILEWIDTH), L.tile_w);
  ASSERT_EQ(dirs[0].chunks.size(), across * down * planes);
  for (uint32_t n = 0; n < dirs[0].chunks.size(); ++n) {
    ASSERT_EQ(dirs[0].chunks[n].size(), tile.size());
    // Inverts the numbering used when writing: with 2 x 2 tiles a plane, n = 7 gives plane 1 and k
    // = 3, hence the corner 32, 16.
    const uint32_t p = n / (across * down), k = n % (across * down);
    const uint32_t x0 = (k % across) * L.tile_w, y0 = (k / across) * L.tile_h;
    EXPECT_EQ(dirs[0].chunks[n][0], sample_at(x0, y0, static_cast<uint16_t>(p))) << "tile " << n;
  }

  // Read back pixel by pixel through the library.
  t = tifftest::open_memory(f, "r");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TIFFCurrentTile(t), static_cast<uint32_t>(-1)) << "none read yet";
  // Steps of 3 and 5 do not divide the tile sides, so the sampled points land at varying offsets
  // inside the tiles.
  for (uint32_t y = 0; y < L.height; y += 3)
    for (uint32_t x = 0; x < L.width; x += 5)
      for (uint32_t p = 0; p < planes; ++p) {
        ASSERT_EQ(TIFFReadTile(t, tile.data(), x, y, 0, static_cast<uint16_t>(p)), TIFFTileSize(t));
        EXPECT_EQ(TIFFCurrentTile(t), TIFFComputeTile(t, x, y, 0, static_cast<uint16_t>(p)));
        const uint32_t tx = x % L.tile_w, ty = y % L.tile_h;
        for (uint16_t s = 0; s < spp_in_tile; ++s)
          ASSERT_EQ(tile[(ty * L.tile_w + tx) * spp_in_tile + s],
                    sample_at(x, y, static_cast<uint16_t>(planes > 1 ? p : s)))
              << x << "," << y << " plane " << p;
      }

  // Coordinates outside the image are refused with an error naming them.
  errors.clear();
  TIFFErrorHandler old = TIFFSetErrorHandler(collect);
  // The last pixel of the last plane must pass, while one step past the width or the height must
  // fail.
  EXPECT_TRUE(TIFFCheckTile(t, L.width - 1, L.height - 1, 0, static_cast<uint16_t>(planes - 1)));
  EXPECT_FALSE(TIFFCheckTile(t, L.width, 0, 0, 0));
  EXPECT_FALSE(TIFFCheckTile(t, 0, L.height, 0, 0));
  if (planes > 1) {
    EXPECT_FALSE(TIFFCheckTile(t, 0, 0, 0, static_cast<uint16_t>(planes)));
  }
  EXPECT_EQ(TIFFReadTile(t, tile.data(), L.width + 7, 0, 0, 0), -1);
  TIFFSetErrorHandler(old);
  // Every layout makes two refused checks and one refused read; separate layouts add a refused
  // plane, so the count is a lower bound.
  EXPECT_GE(errors.size(), 3u);
  TIFFClose(t);
}

// In order: an image its tiles divide exactly, one clipped at both edges with interleaved samples,
// one clipped with separate planes, and one with a single tile per plane.
INSTANTIATE_TEST_SUITE_P(Layouts, Tiles,
                         ::testing::Values(Layout{64, 48, 16, 16, 1, PLANARCONFIG_CONTIG},
                                           Layout{50, 37, 16, 32, 3, PLANARCONFIG_CONTIG},
                                           Layout{40, 20, 32, 16, 3, PLANARCONFIG_SEPARATE},
                                           Layout{16, 16, 16, 16, 2, PLANARCONFIG_SEPARATE}));

// The suggested tile size: 256 for a value below 1, else the value rounded up to a multiple of 16 (TIFF 6.0
// requires tile sides of multiples of 16).
TEST(Tiles, DefaultSizesAreMultiplesOfSixteen) {
  MemoryFile f;
  TIFF *t = tifftest::open_memory(f, "w");
  ASSERT_NE(t, nullptr);
  // The signed cast sends 0x80000000 to the 256 default as well as 0; otherwise 17 gives 32 and
  // 100 gives 112.
  auto want = [](uint32_t v) { return static_cast<int32_t>(v) < 1 ? 256u : (v + 15) / 16 * 16; };
  for (uint32_t ask : {0u, 1u, 15u, 16u, 17u, 100u, 256u, 0x80000000u}) {
    // The height differs from the width, so each result is checked on its own: asking 0 and 3 must
    // give 256 and 16.
    uint32_t w = ask, h = ask + 3;
    TIFFDefaultTileSize(t, &w, &h);
    EXPECT_EQ(w, want(ask)) << ask;
    EXPECT_EQ(h, want(ask + 3)) << ask;
  }
  TIFFClose(t);
}

}  // namespace

namespace {

uint8_t gray_at(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 5 + y * 11); }

// Tiles written raw (uncompressed, so the raw bytes are the tile), then read as RGBA: one tile at a time in
// the bottom-up layout with the clipped part cleared, and the whole image through the RGBA image calls.
TEST(RgbaTiles, RawTilesReadBackAsRgba) {
  // These sizes give 3 x 2 tiles, with 8 columns used in the right-hand tiles and 4 rows in the
  // bottom ones.
  constexpr uint32_t W = 40, H = 20, T = 16;
  MemoryFile f;
  TIFF *t = tifftest::open_memory(f, "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, T);
  TIFFSetField(t, TIFFTAG_TILELENGTH, T);
  const uint32_t across = (W + T - 1) / T;
  std::vector<uint8_t> tile(T * T);
  for (uint32_t n = 0; n < TIFFNumberOfTiles(t); ++n) {
    // Turns a tile number into its corner: n = 5 is column 2, row 1, so x0 = 32 and y0 = 16.
    const uint32_t x0 = (n % across) * T, y0 = (n / across) * T;
    for (uint32_t y = 0; y < T; ++y)
      for (uint32_t x = 0; x < T; ++x) tile[y * T + x] = x0 + x < W && y0 + y < H ? gray_at(x0 + x, y0 + y) : 0;
    ASSERT_EQ(TIFFWriteRawTile(t, n, tile.data(), static_cast<int32_t>(tile.size())), static_cast<int32_t>(T * T));
  }
  errors.clear();
  TIFFErrorHandler old = TIFFSetErrorHandler(collect);
  // The image has only tiles 0 to 5, so this must fail and report exactly one error.
  EXPECT_EQ(TIFFWriteRawTile(t, 99, tile.data(), 4), -1) << "no such tile";
  TIFFSetErrorHandler(old);
  EXPECT_EQ(errors.size(), 1u);
  TIFFClose(t);

  t = tifftest::open_memory(f, "r");
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> raster(T * T);
  for (uint32_t y0 = 0; y0 < H; y0 += T)
    for (uint32_t x0 = 0; x0 < W; x0 += T) {
      ASSERT_EQ(TIFFReadRGBATile(t, x0, y0, raster.data()), 1);
      for (uint32_t y = 0; y < T; ++y)
        for (uint32_t x = 0; x < T; ++x) {
          // The flip uses the full tile height even for clipped tiles: in the bottom row, the four
          // image rows occupy raster rows 15 down to 12.
          const uint32_t px = raster[(T - 1 - y) * T + x];  // bottom-up
          if (x0 + x < W && y0 + y < H) {
            ASSERT_EQ(TIFFGetR(px), gray_at(x0 + x, y0 + y)) << x0 + x << "," << y0 + y;
            // Image pixels must be opaque, which tells a black pixel apart from the all-zero fill
            // outside the image.
            ASSERT_EQ(TIFFGetA(px), 255u);
          } else {
            ASSERT_EQ(px, 0u) << "outside the image: cleared";
          }
        }
    }
  EXPECT_EQ(TIFFReadRGBATile(t, 3, 0, raster.data()), 0) << "not a tile's corner";

  TIFFRGBAImage img;
  char message[1024] = {};
  ASSERT_TRUE(TIFFRGBAImageOK(t, message)) << message;
  ASSERT_TRUE(TIFFRGBAImageBegin(&img, t, 0, message)) << message;
  std::vector<uint32_t> whole(W * H);
  ASSERT_EQ(TIFFRGBAImageGet(&img, whole.data(), W, H), 1);
  TIFFRGBAImageEnd(&img);
  // The whole raster is bottom-up over H rows, so image row 0 is found at raster row 19.
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) ASSERT_EQ(TIFFGetR(whole[(H - 1 - y) * W + x]), gray_at(x, y)) << x << "," << y;
  TIFFClose(t);
}

}  // namespace
