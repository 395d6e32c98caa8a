// The writer's choice of filter per row, checked against a reference of the least-sum heuristic written
// here: the filter byte and the filtered bytes of every row of the inflated image data.
#include <gtest/gtest.h>

#include "squeeze.h"
#include "support/png_test_support.h"

using namespace nitest;

namespace {

const uint32_t SUM_MAX = 0x7fffffffu;

int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

std::vector<uint8_t> apply_filter(int type, const uint8_t *row, const uint8_t *prev, size_t n, size_t bpp) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    int pred = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : paeth(a, b, c);
    out[i] = uint8_t(row[i] - pred);
  }
  return out;
}

uint32_t magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// Weighting with one history entry and per-type costs, as the weighted heuristic defines it.
struct Weights {
  bool on = false;
  uint32_t weight = 256, inverse_weight = 256, cost[5] = {8, 8, 8, 8, 8}, inverse_cost[5] = {8, 8, 8, 8, 8};
};

uint32_t weigh(const Weights &w, uint32_t sum, int type, int last, bool inverse) {
  if (!w.on) return sum;
  uint32_t lo = sum & 0xffff, hi = (sum >> 10) & 0x3fffc0;
  if (last == type) {
    uint32_t m = inverse ? w.inverse_weight : w.weight;
    lo = (lo * m) >> 8;
    hi = (hi * m) >> 8;
  }
  uint32_t c = inverse ? w.inverse_cost[type] : w.cost[type];
  lo = (lo * c) >> 3;
  hi = (hi * c) >> 3;
  return hi > 0x3fffc0 ? SUM_MAX : (hi << 10) + lo;
}

// The filter the heuristic picks for one row: candidates in order, each abandoned once its running sum
// passes the bar before its last byte, the strictly smallest weighted sum winning.
int choose(const Weights &w, const uint8_t *row, const uint8_t *prev, size_t n, size_t bpp, int last) {
  uint32_t none = 0;
  for (size_t i = 0; i < n; ++i) none += magnitude(row[i]);
  uint32_t best = weigh(w, none > SUM_MAX ? SUM_MAX : none, 0, last, false);
  int chosen = 0;
  for (int type = 1; type <= 4; ++type) {
    std::vector<uint8_t> f = apply_filter(type, row, prev, n, bpp);
    uint32_t bar = weigh(w, best, type, last, true), sum = 0;
    bool abandoned = false;
    for (size_t i = 0; i < n && !abandoned; ++i) {
      sum += magnitude(f[i]);
      abandoned = sum > bar && i + 1 < n;
    }
    if (abandoned || sum > SUM_MAX) continue;
    sum = weigh(w, sum, type, last, false);
    if (sum < best) {
      best = sum;
      chosen = type;
    }
  }
  return chosen;
}

std::vector<uint8_t> image_data(const std::vector<uint8_t> &file, size_t size) {
  std::vector<Chunk> chunks;
  EXPECT_TRUE(parse_chunks(file, &chunks));
  std::vector<uint8_t> z;
  for (const Chunk &c : chunks)
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  std::vector<uint8_t> out(size + 1);
  uint32_t got = uint32_t(out.size());
  EXPECT_EQ(uncompress(out.data(), &got, z.data(), uint32_t(z.size())), STATUS_OK);
  out.resize(got);
  return out;
}

// Rows of flat runs, ramps and noise, so that each filter wins somewhere and candidates are abandoned at
// every point of a row.
Image mixed_image(uint32_t width, uint32_t height, int bit_depth, int color_type, uint32_t seed) {
  Image img = make_image(width, height, bit_depth, color_type, 0, seed);
  uint32_t noise = seed * 2654435761u + 1;
  size_t rb = img.row_bytes();
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t *row = img.pixels.data() + y * rb;
    int style = y % 5;
    for (size_t i = 0; i < rb; ++i) {
      noise = noise * 1103515245u + 12345u;
      if (style == 0) row[i] = uint8_t(i * 3 + y);
      else if (style == 1) row[i] = uint8_t((noise >> 24) & 0x0f);
      else if (style == 2) row[i] = uint8_t(y * 7);
      else if (style == 3 && i > rb / 2) row[i] = uint8_t(noise >> 24);
    }
  }
  return img;
}

struct Layout {
  int color_type, bit_depth;
  size_t bpp;
};

void check_choices(const Image &img, size_t bpp, const Weights &w, const Setup &setup) {
  SCOPED_TRACE("type " + std::to_string(img.color_type) + " depth " + std::to_string(img.bit_depth) + " width " +
               std::to_string(img.width) + (w.on ? " weighted" : ""));
  Outcome wrote;
  std::vector<uint8_t> file = encode(img, PNG_ALL_FILTERS, &wrote, setup);
  ASSERT_TRUE(wrote.ok) << wrote.error;
  size_t rb = img.row_bytes();
  std::vector<uint8_t> data = image_data(file, (rb + 1) * img.height);
  ASSERT_EQ(data.size(), (rb + 1) * img.height);
  std::vector<uint8_t> zeros(rb, 0);
  int last = 255;
  for (uint32_t y = 0; y < img.height; ++y) {
    const uint8_t *row = img.pixels.data() + y * rb;
    const uint8_t *prev = y ? row - rb : zeros.data();
    int expected = choose(w, row, prev, rb, bpp, last);
    const uint8_t *written = data.data() + y * (rb + 1);
    ASSERT_EQ(written[0], expected) << "row " << y;
    std::vector<uint8_t> f = apply_filter(expected, row, prev, rb, bpp);
    ASSERT_TRUE(std::equal(f.begin(), f.end(), written + 1)) << "row " << y;
    last = expected;
  }
}

const Layout layouts[] = {{0, 8, 1}, {4, 8, 2}, {2, 8, 3}, {6, 8, 4}, {0, 16, 2}, {2, 16, 6}, {6, 16, 8}, {3, 8, 1}};
// Row lengths below, at and around the 16- and 64-byte steps of the filter loops.
const uint32_t widths[] = {1, 3, 15, 16, 17, 33, 63, 64, 65, 100, 257};

TEST(PngFilterChoice, UnweightedPicksTheLeastSum) {
  uint32_t seed = 1;
  for (const Layout &l : layouts)
    for (uint32_t w : widths) {
      if (l.color_type == 3) continue;  // palette images default to None alone
      check_choices(mixed_image(w, 23, l.bit_depth, l.color_type, seed++), l.bpp, Weights{}, nullptr);
    }
}

TEST(PngFilterChoice, WeightedByTheLastRowAndCosts) {
  Weights w;
  w.on = true;
  w.weight = 171;  // 256 / 1.5
  w.inverse_weight = 384;  // 256 * 1.5
  const double costs[5] = {1.0, 1.25, 1.5, 2.0, 3.0};
  for (int t = 0; t < 5; ++t) {
    w.cost[t] = uint32_t(8 * costs[t] + 0.5);
    w.inverse_cost[t] = uint32_t(8 / costs[t] + 0.5);
  }
  nitest::Setup setup = [&](png_structp png, png_infop) {
    double weights[1] = {1.5};
    png_set_filter_heuristics(png, PNG_FILTER_HEURISTIC_WEIGHTED, 1, weights, const_cast<double *>(costs));
  };
  uint32_t seed = 100;
  for (const Layout &l : layouts)
    for (uint32_t width : widths) {
      if (l.color_type == 3) continue;
      check_choices(mixed_image(width, 23, l.bit_depth, l.color_type, seed++), l.bpp, w, setup);
    }
}

}  // namespace
