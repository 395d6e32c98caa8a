// The forward DCT kernels against the defining formula, their edge values, forward then inverse close
// to the identity, and the defaults' coefficients against a transcription of the accurate kernel: on
// crops, on whole wallpapers and on noise, however the rows are fed and whether or not the destination
// refuses buffers, and through every kernel set.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <random>

#include "kernels.h"
#include "suite/cpu.h"
#include "support/encode_support.h"
#include "support/jpeg_support.h"
#include "support/kernel_support.h"

namespace {

struct FdctCase {
  const char *name;
  forward_DCT_method_ptr kernel;
  int w, h;
  inverse_DCT_method_ptr inverse;
};

const FdctCase kernels[] = {
    {"islow", jpeg_fdct_islow, 8, 8, jpeg_idct_islow},   {"1x1", jpeg_fdct_1x1, 1, 1, jpeg_idct_1x1},
    {"2x2", jpeg_fdct_2x2, 2, 2, jpeg_idct_2x2},         {"3x3", jpeg_fdct_3x3, 3, 3, jpeg_idct_3x3},
    {"4x4", jpeg_fdct_4x4, 4, 4, jpeg_idct_4x4},         {"5x5", jpeg_fdct_5x5, 5, 5, jpeg_idct_5x5},
    {"6x6", jpeg_fdct_6x6, 6, 6, jpeg_idct_6x6},         {"7x7", jpeg_fdct_7x7, 7, 7, jpeg_idct_7x7},
    {"9x9", jpeg_fdct_9x9, 9, 9, jpeg_idct_9x9},         {"10x10", jpeg_fdct_10x10, 10, 10, jpeg_idct_10x10},
    {"11x11", jpeg_fdct_11x11, 11, 11, jpeg_idct_11x11}, {"12x12", jpeg_fdct_12x12, 12, 12, jpeg_idct_12x12},
    {"13x13", jpeg_fdct_13x13, 13, 13, jpeg_idct_13x13}, {"14x14", jpeg_fdct_14x14, 14, 14, jpeg_idct_14x14},
    {"15x15", jpeg_fdct_15x15, 15, 15, jpeg_idct_15x15}, {"16x16", jpeg_fdct_16x16, 16, 16, jpeg_idct_16x16},
    {"16x8", jpeg_fdct_16x8, 16, 8, jpeg_idct_16x8},     {"14x7", jpeg_fdct_14x7, 14, 7, jpeg_idct_14x7},
    {"12x6", jpeg_fdct_12x6, 12, 6, jpeg_idct_12x6},     {"10x5", jpeg_fdct_10x5, 10, 5, jpeg_idct_10x5},
    {"8x4", jpeg_fdct_8x4, 8, 4, jpeg_idct_8x4},         {"6x3", jpeg_fdct_6x3, 6, 3, jpeg_idct_6x3},
    {"4x2", jpeg_fdct_4x2, 4, 2, jpeg_idct_4x2},         {"2x1", jpeg_fdct_2x1, 2, 1, jpeg_idct_2x1},
    {"8x16", jpeg_fdct_8x16, 8, 16, jpeg_idct_8x16},     {"7x14", jpeg_fdct_7x14, 7, 14, jpeg_idct_7x14},
    {"6x12", jpeg_fdct_6x12, 6, 12, jpeg_idct_6x12},     {"5x10", jpeg_fdct_5x10, 5, 10, jpeg_idct_5x10},
    {"4x8", jpeg_fdct_4x8, 4, 8, jpeg_idct_4x8},         {"3x6", jpeg_fdct_3x6, 3, 6, jpeg_idct_3x6},
    {"2x4", jpeg_fdct_2x4, 2, 4, jpeg_idct_2x4},         {"1x2", jpeg_fdct_1x2, 1, 2, jpeg_idct_1x2},
};

// F(v, u) = 64 / (W H) a(v) a(u) sum (s - 128) cos((2x+1)u pi / 2W) cos((2y+1)v pi / 2H).
double defining(const uint8_t s[16][16], int W, int H, int v, int u) {
  double sum = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      sum += (s[y][x] - 128.0) * std::cos((2 * x + 1) * u * M_PI / (2.0 * W)) *
             std::cos((2 * y + 1) * v * M_PI / (2.0 * H));
  return 64.0 / (W * H) * (v ? std::sqrt(2.0) : 1.0) * (u ? std::sqrt(2.0) : 1.0) * sum;
}

struct Block {
  uint8_t s[16][16];
  JSAMPROW rows[16];
  Block() {
    for (int i = 0; i < 16; i++) rows[i] = s[i];
  }
};

TEST(ForwardKernels, AgreeWithTheDefiningFormula) {
  std::mt19937 rng(3);
  for (const auto &k : kernels) {
    double worst = 0;
    for (int t = 0; t < 300; t++) {
      Block b;
      for (auto &row : b.s)
        for (auto &v : row) v = (uint8_t)(t % 3 == 0 ? rng() % 256 : 100 + rng() % 40);
      int32_t data[64];
      for (int &d : data) d = 12345;
      k.kernel(data, b.rows, 0);
      for (int v = 0; v < 8; v++)
        for (int u = 0; u < 8; u++) {
          if (u >= k.w || v >= k.h) {
            ASSERT_EQ(data[v * 8 + u], 0) << k.name;  // unproduced entries are zero
            continue;
          }
          worst = std::max(worst, std::abs(data[v * 8 + u] - defining(b.s, k.w, k.h, v, u)));
        }
    }
    // Coefficients are 8 times orthonormal; a few units of 13-bit rounding at most.
    EXPECT_LE(worst, 4.0) << k.name;
  }
}

TEST(ForwardKernels, EdgeValues) {
  for (const auto &k : kernels) {
    for (int value : {200, 0, 255}) {
      Block b;
      memset(b.s, value, sizeof(b.s));
      int32_t data[64];
      k.kernel(data, b.rows, 0);
      // Exact for 200; at the extremes a factor's 13-bit rounding may show (13 x 13: -8193).
      if (value == 200) EXPECT_EQ(data[0], 4608) << k.name;
      else EXPECT_NEAR(data[0], 64 * (value - 128), 1) << k.name << " uniform " << value;
      for (int i = 1; i < 64; i++) ASSERT_EQ(data[i], 0) << k.name;
    }
  }
  Block b;
  b.s[0][0] = 200, b.s[0][1] = 100, b.s[1][0] = 100, b.s[1][1] = 200;
  int32_t data[64];
  jpeg_fdct_2x2(data, b.rows, 0);
  EXPECT_EQ(data[0], 1408);
  EXPECT_EQ(data[1], 0);
  EXPECT_EQ(data[8], 0);
  EXPECT_EQ(data[9], 3200);
  memset(b.s, 200, sizeof(b.s));
  jpeg_fdct_ifast(data, b.rows, 0);
  EXPECT_EQ(data[0], 4608);
}

// Forward then inverse of the same size returns a smooth block to within a level or two.
TEST(ForwardKernels, ForwardThenInverseIsCloseToIdentity) {
  jpeg_decompress cinfo{};
  JSAMPLE table[bt::kRangeTableSize];
  cinfo.sample_range_limit = bt::fill_range_limit(table);
  jpeg_component_info comp{};
  int32_t ones[64];
  for (int &q : ones) q = 1;
  comp.dct_table = ones;
  for (const auto &k : kernels) {
    Block in, out;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) in.s[y][x] = (uint8_t)(90 + 3 * x + 2 * y);
    int32_t data[64];
    k.kernel(data, in.rows, 0);
    // The inverse kernels take coefficients of the orthonormal scale times 8: divide by 8.
    JCOEF coef[64];
    for (int i = 0; i < 64; i++) coef[i] = (JCOEF)std::lround(data[i] / 8.0);
    k.inverse(&cinfo, &comp, coef, out.rows, 0);
    int worst = 0;
    for (int y = 0; y < k.h; y++)
      for (int x = 0; x < k.w; x++) worst = std::max(worst, std::abs(in.s[y][x] - out.s[y][x]));
    EXPECT_LE(worst, 3) << k.name;
  }
}

// The accurate integer 8x8 transform as its algorithm is written: rows (centring 1024, pass-1 shift 2,
// products descaled by 11), then columns (DC terms (sum + 2) >> 2, products descaled by 15), in 64 bits
// so that no step of ours can wrap.
void islow_algorithm(const int samples[8][8], int64_t F[8][8]) {
  auto step = [](const int64_t *v, int64_t *o, int64_t c, bool first, int s, int64_t r) {
    int64_t t0 = v[0] + v[7], t1 = v[1] + v[6], t2 = v[2] + v[5], t3 = v[3] + v[4];
    int64_t p10 = t0 + t3, p12 = t0 - t3, p11 = t1 + t2, p13 = t1 - t2;
    int64_t d0 = v[0] - v[7], d1 = v[1] - v[6], d2 = v[2] - v[5], d3 = v[3] - v[4];
    o[0] = first ? (p10 + p11 - c) * 4 : (p10 + 2 + p11) >> 2;
    o[4] = first ? (p10 - p11) * 4 : (p10 + 2 - p11) >> 2;
    int64_t z1 = (p12 + p13) * 4433 + r;
    o[2] = (z1 + p12 * 6270) >> s;
    o[6] = (z1 - p13 * 15137) >> s;
    int64_t q10 = d0 + d3, q11 = d1 + d2, q12 = d0 + d2, q13 = d1 + d3;
    z1 = (q12 + q13) * 9633 + r;
    q12 = z1 - q12 * 3196;
    q13 = z1 - q13 * 16069;
    q10 = -q10 * 7373;
    q11 = -q11 * 20995;
    o[1] = (d0 * 12299 + q10 + q12) >> s;
    o[3] = (d1 * 25172 + q11 + q13) >> s;
    o[5] = (d2 * 16819 + q11 + q12) >> s;
    o[7] = (d3 * 2446 + q10 + q13) >> s;
  };
  int64_t ws[8][8];
  for (int y = 0; y < 8; y++) {
    int64_t row[8];
    for (int x = 0; x < 8; x++) row[x] = samples[y][x];
    step(row, ws[y], 1024, true, 11, 1024);
  }
  for (int u = 0; u < 8; u++) {
    int64_t col[8], o[8];
    for (int y = 0; y < 8; y++) col[y] = ws[y][u];
    step(col, o, 0, false, 15, 16384);
    for (int v = 0; v < 8; v++) F[v][u] = o[v];
  }
}

// The defaults: luma coefficients equal the accurate algorithm and its rounding applied to Y of the JFIF
// tables (edges replicated); chroma, through the 16 x 16 kernel, within 1 of the formula.
void expect_exact_coefficients(int quality, size_t photo) {
  bt::Image img = bt::photo_crop(45, 37, photo);
  bt::EncodeOptions options;
  options.quality = quality;
  auto coefs = bt::read_coefficients(bt::encode(img, options).file);
  ASSERT_TRUE(coefs.ok);
  uint32_t W = img.width, H = img.height;
  auto at = [&](int c, int64_t x, int64_t y) {
    x = std::min<int64_t>(x, W - 1);
    y = std::min<int64_t>(y, H - 1);
    const uint8_t *p = &img.pixels[((size_t)y * W + x) * 3];
    int r = p[0], g = p[1], b = p[2];
    if (c == 0) return (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
    if (c == 1) return (-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16;
    return (32768 * r - 27439 * g - 5329 * b + 8421375) >> 16;
  };
  const uint16_t *q0 = coefs.components[0].quant;
  for (uint32_t by = 0; by < coefs.components[0].height_in_blocks; by++)
    for (uint32_t bx = 0; bx < coefs.components[0].width_in_blocks; bx++) {
      int s[8][8];
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) s[y][x] = at(0, bx * 8 + x, by * 8 + y);
      int64_t F[8][8];
      islow_algorithm(s, F);
      const int16_t *got = coefs.components[0].block(by, bx);
      for (int i = 0; i < 64; i++) {
        int64_t d = q0[i] * 8, t = F[i / 8][i % 8];
        int64_t want = t < 0 ? -((-t + d / 2) / d) : (t + d / 2) / d;
        ASSERT_EQ(got[i], want) << "quality " << quality << " block " << by << "," << bx << " coefficient " << i;
      }
    }
  // Chroma: each 8 x 8 block stands for 16 x 16 samples.
  for (int c = 1; c < 3; c++) {
    const auto &comp = coefs.components[c];
    for (uint32_t by = 0; by < comp.height_in_blocks; by++)
      for (uint32_t bx = 0; bx < comp.width_in_blocks; bx++) {
        uint8_t s[16][16];
        for (int y = 0; y < 16; y++)
          for (int x = 0; x < 16; x++) s[y][x] = (uint8_t)at(c, bx * 16 + x, by * 16 + y);
        for (int i = 0; i < 64; i++) {
          double f = defining(s, 16, 16, i / 8, i % 8) / (8.0 * comp.quant[i]);
          EXPECT_LE(std::abs(comp.block(by, bx)[i] - f), 1.0) << "quality " << quality << " chroma " << c;
        }
      }
  }
}

TEST(ForwardKernels, DefaultCoefficientsAreExact) {
  if (bt::debian_photos().empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  // Quality 100 (luma divisors of 8) shows every rounding step of the transform.
  expect_exact_coefficients(75, 5);
  expect_exact_coefficients(100, 11);
}

// Y of every pixel from the R, G and B to Y colour tables (the rounding half in the B column).
std::vector<uint8_t> luma_of(const bt::Image &img) {
  int32_t table[3][256];
  for (int32_t i = 0; i < 256; i++) {
    table[0][i] = 19595 * i;
    table[1][i] = 38470 * i;
    table[2][i] = 7471 * i + 32768;
  }
  std::vector<uint8_t> y((size_t)img.width * img.height);
  for (size_t i = 0; i < y.size(); i++) {
    const uint8_t *p = &img.pixels[i * 3];
    y[i] = (uint8_t)((table[0][p[0]] + table[1][p[1]] + table[2][p[2]]) >> 16);
  }
  return y;
}

// Block (bx, by) of a W x H plane, its last column and row repeated past the edges.
void edge_block(const std::vector<uint8_t> &plane, uint32_t W, uint32_t H, uint32_t bx, uint32_t by, uint8_t s[8][8]) {
  for (uint32_t r = 0; r < 8; r++)
    for (uint32_t c = 0; c < 8; c++)
      s[r][c] = plane[(size_t)std::min(by * 8 + r, H - 1) * W + std::min(bx * 8 + c, W - 1)];
}

// The accurate algorithm on one block, quantised by 8 q.
void oracle_block(const uint8_t samples[8][8], const uint16_t *quant, int16_t out[64]) {
  int s[8][8];
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) s[r][c] = samples[r][c];
  int64_t F[8][8];
  islow_algorithm(s, F);
  for (int i = 0; i < 64; i++) {
    int64_t d = quant[i] * 8, t = F[i / 8][i % 8];
    // The division is skipped (0) when the dividend is below the divisor.
    int64_t n = (t < 0 ? -t : t) + d / 2, q = n < d ? 0 : n / d;
    out[i] = (int16_t)(t < 0 ? -q : q);
  }
}

// The luma of the defaults written out from the definitions: Y from the colour tables, the image's last
// column and row repeated out to whole blocks, the accurate algorithm (its pass-1 centring is the level
// shift), then rounding to nearest with halves away from zero by 8 q. Returns the coefficients of the file
// that differ.
size_t differing_luma(const bt::Image &img, const bt::Coefficients &coefs) {
  std::vector<uint8_t> y = luma_of(img);
  const auto &comp = coefs.components[0];
  size_t wrong = 0;
  for (uint32_t by = 0; by < comp.height_in_blocks; by++)
    for (uint32_t bx = 0; bx < comp.width_in_blocks; bx++) {
      uint8_t s[8][8];
      edge_block(y, img.width, img.height, bx, by, s);
      int16_t want[64];
      oracle_block(s, comp.quant, want);
      const int16_t *got = comp.block(by, bx);
      for (int i = 0; i < 64; i++) wrong += got[i] != want[i];
    }
  return wrong;
}

bt::Image crop(const bt::Image &img, uint32_t w, uint32_t h) {
  bt::Image out;
  out.width = std::min(w, img.width);
  out.height = std::min(h, img.height);
  out.components = img.components;
  size_t row = (size_t)out.width * out.components;
  for (uint32_t r = 0; r < out.height; r++) {
    const uint8_t *from = &img.pixels[(size_t)r * img.width * img.components];
    out.pixels.insert(out.pixels.end(), from, from + row);
  }
  return out;
}

// Noise in every sample: MCUs of several hundred bytes, so that one MCU spans destination buffers.
bt::Image noise(uint32_t w, uint32_t h) {
  bt::Image img;
  img.width = w;
  img.height = h;
  img.components = 3;
  std::mt19937 rng(41);
  for (size_t i = 0; i < (size_t)w * h * 3; i++) img.pixels.push_back((uint8_t)rng());
  return img;
}

// Whole wallpapers of the two packages, cropped by a column and a row to odd sizes.
std::vector<std::pair<std::string, bt::Image>> wallpapers() {
  const char *files[] = {
      "mate-backgrounds/usr/share/backgrounds/mate/abstract/Elephants.jpg",
      "mate-backgrounds/usr/share/backgrounds/mate/desktop/GreenTraditional.jpg",
      "ukui-wallpapers/usr/share/backgrounds/string.jpg",
  };
  std::vector<std::pair<std::string, bt::Image>> out;
  for (const char *file : files) {
    std::string path = std::string(TEST_DATA_DIR) + "/" + file;
    if (!std::filesystem::exists(path)) continue;
    auto d = bt::decode(bt::read_file(path));
    if (!d.ok || d.image.components != 3) continue;
    out.emplace_back(std::filesystem::path(path).filename().string(),
                     crop(d.image, (d.image.width - 1) | 1, (d.image.height - 1) | 1));
  }
  return out;
}

struct LumaCase {
  const char *name;
  bt::EncodeOptions options;
};

// How the rows are fed, restart intervals, the whole-image passes, and a destination that takes some
// buffers and refuses others (with small buffers, even smooth photos' MCUs span several).
std::vector<LumaCase> luma_cases() {
  std::vector<LumaCase> cases;
  auto add = [&](const char *name, JDIMENSION rows, uint32_t refuse_seed, unsigned restart_interval,
                 size_t buffer_size = 0) {
    bt::EncodeOptions o;
    o.rows_per_call = rows;
    o.refuse_seed = refuse_seed;
    o.restart_interval = restart_interval;
    o.buffer_size = buffer_size;
    cases.push_back({name, o});
  };
  add("16 rows a call", 16, 0, 0);
  add("one row a call", 1, 0, 0);
  add("all rows in one call", 1u << 20, 0, 0);
  add("restart every 5 MCUs", 7, 0, 5);
  add("refusing destination", 16, 7, 0);
  add("refusing, 5 rows a call", 5, 12345, 0);
  add("refusing, restart every 3 MCUs", 16, 99, 3);
  add("refusing, 16-byte buffers", 16, 7, 0, 16);
  bt::EncodeOptions optimized;
  optimized.optimize = true;
  cases.push_back({"optimized tables", optimized});
  bt::EncodeOptions progressive;
  progressive.progressive = true;
  cases.push_back({"progressive", progressive});
  return cases;
}

void expect_exact_luma(const std::string &what, const bt::Image &img) {
  for (const auto &c : luma_cases()) {
    auto enc = bt::encode(img, c.options);
    ASSERT_TRUE(enc.ok) << what << ", " << c.name << ": " << enc.message;
    if (c.options.refuse_seed) {
      EXPECT_GT(enc.refusals, 0) << what << ", " << c.name;
    }
    auto coefs = bt::read_coefficients(enc.file);
    ASSERT_TRUE(coefs.ok) << what << ", " << c.name;
    const auto &y = coefs.components[0];
    EXPECT_EQ(differing_luma(img, coefs), 0u)
        << what << " " << img.width << "x" << img.height << ", " << c.name << ": of "
        << (size_t)y.width_in_blocks * y.height_in_blocks * 64 << " luma coefficients";
  }
}

TEST(ForwardKernels, DefaultLumaIsExactOnMadeImages) {
  expect_exact_luma("noise", noise(301, 77));
  expect_exact_luma("noise", noise(16, 16));
}

TEST(ForwardKernels, DefaultLumaIsExactOnWholeWallpapers) {
  auto photos = wallpapers();
  if (photos.empty()) GTEST_SKIP() << "mate-backgrounds and ukui-wallpapers are not unpacked";
  for (const auto &[name, img] : photos) expect_exact_luma(name, img);
}

// The portable set and the vector sets this processor runs.
std::vector<const brisa_kernel_set *> kernel_sets() {
  std::vector<const brisa_kernel_set *> sets = {&brisa_portable_kernels};
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::sse2)) sets.push_back(&brisa_sse2_kernels);
  if (suite::cpu::has(suite::cpu::feature::avx2)) sets.push_back(&brisa_avx2_kernels);
#endif
  return sets;
}

// Each kernel set, not only the one in use, through the stages of the defaults' luma on whole wallpapers:
// its colour conversion against the tables, then its transform and quantisation against the algorithm.
TEST(ForwardKernels, EveryKernelSetGivesTheDefaultLumaOnWholeWallpapers) {
  auto photos = wallpapers();
  if (photos.empty()) GTEST_SKIP() << "mate-backgrounds and ukui-wallpapers are not unpacked";
  for (const auto &[name, img] : photos) {
    auto coefs = bt::read_coefficients(bt::encode(img).file);
    ASSERT_TRUE(coefs.ok) << name;
    const uint16_t *quant = coefs.components[0].quant;
    std::vector<uint8_t> want_y = luma_of(img);
    uint32_t W = img.width, H = img.height;
    for (const auto *set : kernel_sets()) {
      std::vector<uint8_t> y(want_y.size()), cb(W), cr(W);
      for (uint32_t r = 0; r < H; r++)
        set->rgb_ycc(&img.pixels[(size_t)r * W * 3], &y[(size_t)r * W], cb.data(), cr.data(), W);
      size_t wrong_y = 0;
      for (size_t i = 0; i < y.size(); i++) wrong_y += y[i] != want_y[i];
      EXPECT_EQ(wrong_y, 0u) << name << ", " << set->name << ": Y samples off the tables";
      brisa_divisors divisors;
      for (int i = 0; i < 64; i++) brisa_set_divisor(&divisors, i, quant[i] * 8u);
      size_t wrong = 0;
      for (uint32_t by = 0; by < (H + 7) / 8; by++)
        for (uint32_t bx = 0; bx < (W + 7) / 8; bx++) {
          uint8_t s[8][8];
          edge_block(want_y, W, H, bx, by, s);
          int16_t want[64];
          oracle_block(s, quant, want);
          JSAMPROW rows[8];
          for (int r = 0; r < 8; r++) rows[r] = s[r];
          int32_t workspace[64];
          JCOEF got[64];
          set->fdct_islow(workspace, rows, 0);
          set->quantize(workspace, &divisors, got);
          for (int i = 0; i < 64; i++) wrong += got[i] != want[i];
        }
      EXPECT_EQ(wrong, 0u) << name << ", " << set->name << ": coefficients off the algorithm";
    }
  }
}

// Every form of the accurate kernel the library has (portable and vector) gives the algorithm's own
// coefficients, on random blocks and on the luma of Debian's photos.
TEST(ForwardKernels, AccurateFormsGiveTheAlgorithmsCoefficients) {
  std::vector<const brisa_kernel_set *> sets = kernel_sets();
  std::vector<std::array<uint8_t, 64>> blocks;
  std::mt19937 rng(29);
  for (int i = 0; i < 2000; i++) {
    std::array<uint8_t, 64> b;
    for (int k = 0; k < 64; k++) b[k] = (uint8_t)(i % 4 == 0 ? (rng() % 2 ? 255 : 0) : rng());
    blocks.push_back(b);
  }
  size_t random_blocks = blocks.size();
  bt::DecodeOptions gray;
  gray.out_color_space = JCS_GRAYSCALE;
  gray.scale_num = 1;  // an eighth of each photo's size keeps the test quick
  auto photos = bt::debian_photos();
  photos.resize(std::min<size_t>(photos.size(), 12));
  for (const auto &path : photos) {
    auto d = bt::decode(bt::read_file(path), gray);
    if (!d.ok) continue;
    const auto &img = d.image;
    for (uint32_t by = 0; by + 8 <= img.height; by += 8)
      for (uint32_t bx = 0; bx + 8 <= img.width; bx += 8) {
        std::array<uint8_t, 64> b;
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++) b[y * 8 + x] = img.pixels[(size_t)(by + y) * img.width + bx + x];
        blocks.push_back(b);
      }
  }
  for (const auto *set : sets) {
    size_t wrong_blocks = 0, wrong_coefficients = 0, first_wrong = SIZE_MAX;
    for (size_t n = 0; n < blocks.size(); n++) {
      Block in;
      int samples[8][8];
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) samples[y][x] = in.s[y][x] = blocks[n][y * 8 + x];
      int64_t want[8][8];
      islow_algorithm(samples, want);
      int32_t got[64];
      set->fdct_islow(got, in.rows, 0);
      size_t wrong = 0;
      for (int i = 0; i < 64; i++) wrong += got[i] != want[i / 8][i % 8];
      if (wrong && first_wrong == SIZE_MAX) first_wrong = n;
      wrong_blocks += wrong != 0;
      wrong_coefficients += wrong;
    }
    EXPECT_EQ(wrong_coefficients, 0u) << set->name << ": " << wrong_blocks << " of " << blocks.size()
                                      << " blocks differ (" << random_blocks << " random), the first is block "
                                      << first_wrong;
  }
}

}  // namespace
