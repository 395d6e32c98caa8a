// Guards deflate's exact output: every level, strategy and a spread of window and memory settings over
// inputs of different character, each checked against the length and hash of the bytes recorded once from
// a build known to be right. A change to how matches are found or blocks coded must leave all of them alone.
// The inputs are made here, not by shared helpers, so that nothing outside this file can move them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "squeeze.h"

namespace {

using bytes = std::vector<uint8_t>;

struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

// Prose-like words with a skewed choice, so that chains grow long and matches vary in length and distance.
bytes text_input(size_t size) {
  static const char *const words[] = {"window", "the",   "of",      "compress", "a",     "stream",  "hash",
                                      "chain",  "to",    "literal", "and",      "match", "in",      "block",
                                      "lazy",   "coder", "buffer",  "is",       "bits",  "distance"};
  constexpr uint32_t count = sizeof words / sizeof words[0];
  lcg r(11);
  bytes out;
  while (out.size() < size) {
    const char *w = words[r.below(r.below(4) == 0 ? count : 6)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    const uint32_t p = r.below(16);
    out.push_back(p == 0 ? '\n' : p == 1 ? ',' : ' ');
  }
  out.resize(size);
  return out;
}

// Long runs of zeros broken by short runs of other bytes: the degenerate chains of repeated strings.
bytes runs_input(size_t size) {
  lcg r(12);
  bytes out;
  while (out.size() < size) {
    out.insert(out.end(), 1 + r.below(5000), 0);
    // The value is drawn before the length, as the recorded bytes were made.
    const auto value = static_cast<uint8_t>(1 + r.below(3));
    out.insert(out.end(), 1 + r.below(40), value);
  }
  out.resize(size);
  return out;
}

// Rows of a smooth RGBA picture with noise, each put through the Sub or the Paeth filter behind its filter
// byte, as an image codec would hand them to deflate.
bytes image_input(size_t width, size_t height) {
  constexpr size_t channels = 4;
  const size_t stride = width * channels;
  lcg r(13);
  bytes pixels(stride * height);
  for (size_t y = 0; y < height; y++)
    for (size_t x = 0; x < width; x++)
      for (size_t c = 0; c < channels; c++)
        pixels[y * stride + x * channels + c] = c == 3 ? 255
                                                       : static_cast<uint8_t>((x * (c + 1) + y * 2) / 3 + r.below(4));
  bytes out;
  for (size_t y = 0; y < height; y++) {
    const bool paeth = y % 3 != 0;
    out.push_back(paeth ? 4 : 1);
    for (size_t i = 0; i < stride; i++) {
      const int a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const int b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const int c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      int predictor = a;
      if (paeth) {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out.push_back(static_cast<uint8_t>(pixels[y * stride + i] - predictor));
    }
  }
  return out;
}

bytes random_input(size_t size) {
  lcg r(14);
  bytes out(size);
  for (auto &b : out) b = static_cast<uint8_t>(r.next() >> 5);
  return out;
}

uint64_t fnv1a(const bytes &data) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : data) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// Compresses into a zlib stream in one call.
bytes compress(const bytes &input, int level, int strategy, int window_bits, int mem_level) {
  z_stream_rec s{};
  EXPECT_EQ(deflateInit2_(&s, level, METHOD_DEFLATE, window_bits, mem_level, strategy, SQ_VERSION_TEXT, sizeof s),
            STATUS_OK);
  bytes out(deflateBound(&s, static_cast<uint32_t>(input.size())));
  s.in_ptr = input.data();
  s.in_left = static_cast<uint32_t>(input.size());
  s.out_ptr = out.data();
  s.out_left = static_cast<uint32_t>(out.size());
  EXPECT_EQ(deflate(&s, FLUSH_FINISH), STATUS_STREAM_END);
  out.resize(s.out_total);
  deflateEnd(&s);
  return out;
}

struct golden {
  uint32_t length;
  uint64_t hash;
};

struct setting {
  int window_bits, mem_level;
};

constexpr setting settings[] = {{15, 8}, {15, 9}, {12, 3}, {9, 1}};
constexpr int level_count = 10;
constexpr int strategy_count = STRATEGY_FIXED_CODES + 1;
constexpr int setting_count = sizeof settings / sizeof settings[0];
constexpr int cases_per_input = level_count * strategy_count * setting_count;

// Lengths and hashes in the order of the loops below: settings outermost, then strategies, then levels.
#include "deflate_golden_table.inc"

void check_input(const char *name, const bytes &input, const golden (&expected)[cases_per_input]) {
  int index = 0;
  for (const setting &w : settings) {
    for (int strategy = 0; strategy < strategy_count; strategy++) {
      for (int level = 0; level < level_count; level++, index++) {
        const bytes out = compress(input, level, strategy, w.window_bits, w.mem_level);
        // The message is the table row that the output would need.
        EXPECT_TRUE(out.size() == expected[index].length && fnv1a(out) == expected[index].hash)
            << name << " window " << w.window_bits << " memory " << w.mem_level << " strategy " << strategy << " level "
            << level << ": {" << out.size() << ", 0x" << std::hex << fnv1a(out) << "ull},";
      }
    }
  }
}

TEST(DeflateGolden, TextLike) { check_input("text", text_input(100000), golden_text); }

TEST(DeflateGolden, Runs) { check_input("runs", runs_input(90000), golden_runs); }

TEST(DeflateGolden, FilteredImage) { check_input("image", image_input(160, 120), golden_image); }

TEST(DeflateGolden, Random) { check_input("random", random_input(20000), golden_random); }

}  // namespace
