// Real PNG files: icons Debian ships (the Tango theme, among any other installed), made by other
// encoders than ours. Each is read sequentially with and without transformations, progressively in
// pieces, and written again by our writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "real_files.h"
#include "support/png_test_support.h"

namespace {

using nitest::Decoded;
using nitest::Image;

constexpr const char *kIconRoot = "/usr/share/icons";
// Files kept per layout (bit depth, colour type, interlace), spread evenly over the sorted list, so that
// rare layouts are all in and common ones stay within seconds under the sanitizers.
constexpr size_t kPerLayout = 40;
// Used both as the stride in each() and as the parameter range, so the shards 0 to 3 together
// visit each chosen file exactly once. The two uses must stay equal.
constexpr int kShards = 4;

using Layout = std::tuple<int, int, int>;

using testfiles::read_file;

// The list is built on the first call and kept for the life of the process, so the shards agree on
// the order and references into it stay valid.
const std::vector<std::string> &sample() {
  static const std::vector<std::string> chosen = [] {
    const std::vector<std::string> all = testfiles::files_under(kIconRoot, ".png", true);
    // The header's layout bytes sit at fixed places after the signature and the IHDR chunk head.
    std::map<Layout, std::vector<std::string>> by_layout;
    for (const std::string &p : all) {
      // 29 bytes reach just past the interlace byte: 8 of signature, 8 of chunk length and type, 4
      // of width and 4 of height put the depth at 24, the colour type at 25 and the interlace
      // method at 28. Shorter files are left out.
      const std::vector<uint8_t> head = read_file(p, 29);
      if (head.size() == 29) by_layout[Layout{head[24], head[25], head[28]}].push_back(p);
    }
    std::vector<std::string> picked;
    for (const auto &[layout, files] : by_layout) {
      const size_t n = std::min(kPerLayout, files.size());
      // With 100 files and n = 40 this takes indices 0, 2, 5, 7 and so on up to 97. With 40 files
      // or fewer n equals the size, the index is i itself, and all are taken. The step is at least
      // one, so no file is picked twice.
      for (size_t i = 0; i < n; ++i) picked.push_back(files[i * files.size() / n]);
    }
    return picked;
  }();
  return chosen;
}

// alphas may be shorter than colours; entries past its end count as opaque. The key and the alphas
// are never both filled, since the colour type decides which one is read.
struct Palette {
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;  // palette transparency
  bool has_key = false;  // the transparent colour of a gray or RGB file
  png_color_16 key{};
};

// A plain read that also keeps the palette and its transparency, for checks and for writing again.
Decoded decode_keeping_palette(const std::vector<uint8_t> &file, Palette *pal) {
  // The callback runs after the header chunks are read and asks for no transformation, so the
  // samples stay as stored. The arrays are copied because the library's pointers belong to the
  // info record, which decode destroys before it returns.
  return nitest::decode(file, [pal](png_structp png, png_infop info) {
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count)) pal->colours.assign(colours, colours + count);
    png_bytep trans = nullptr;
    int num_trans = 0;
    png_color_16p values = nullptr;
    if (!png_get_tRNS(png, info, &trans, &num_trans, &values)) return;
    // The same chunk has two meanings: a list of alphas for palette images, and a single
    // transparent colour for gray and RGB ones.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) pal->alphas.assign(trans, trans + num_trans);
    else if (values != nullptr) pal->has_key = true, pal->key = *values;
  });
}

// Returns a bool, so a failed EXPECT_TRUE prints no long pixel vectors. Layout is compared as well
// as bytes, because equal bytes could still stand for different depths or colour types.
bool same_pixels(const Decoded &a, const Decoded &b) {
  return a.width == b.width && a.height == b.height && a.bit_depth == b.bit_depth && a.color_type == b.color_type &&
         a.row_bytes == b.row_bytes && a.pixels == b.pixels;
}

class RealPng : public ::testing::TestWithParam<int> {
 protected:
  // A machine without the icons skips the tests instead of failing them.
  void SetUp() override {
    if (sample().empty()) GTEST_SKIP() << "no PNG icons under " << kIconRoot << " (tango-icon-theme)";
  }
  // Runs fn on each file of this shard. An ASSERT inside fn leaves just that call, so the
  // remaining files are still tried, while an unreadable or empty file ends the whole loop. The
  // trace puts the path into the failure message.
  template <typename Fn> void each(Fn fn) {
    for (size_t i = GetParam(); i < sample().size(); i += kShards) {
      SCOPED_TRACE(sample()[i]);
      const std::vector<uint8_t> file = read_file(sample()[i]);
      ASSERT_FALSE(file.empty());
      fn(file);
    }
  }
};

TEST_P(RealPng, SequentialReadMatchesTheIndependentDecoder) {
  each([](const std::vector<uint8_t> &file) {
    const Decoded d = nitest::decode(file);
    ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(d.outcome.warnings.empty()) << d.outcome.warnings.front();
    Image ref;
    std::string why;
    // The reference code unfilters and de-interlaces by itself, sharing no code with the reader
    // apart from the inflate library, so a mistake in the reader's passes or filters shows up as a
    // difference.
    ASSERT_TRUE(nitest::reference_decode(file, &ref, &why)) << why;
    EXPECT_EQ(d.width, ref.width);
    EXPECT_EQ(d.height, ref.height);
    EXPECT_EQ(d.row_bytes, ref.row_bytes());
    EXPECT_TRUE(d.pixels == ref.pixels);
  });
}

TEST_P(RealPng, TransformationsGiveTheExpectedSamples) {
  each([](const std::vector<uint8_t> &file) {
    Palette pal;
    const Decoded plain = decode_keeping_palette(file, &pal);
    ASSERT_TRUE(plain.outcome.ok) << plain.outcome.error;
    // Widened before multiplying, since the product of two 32-bit sides may not fit in 32 bits.
    const size_t pixels = size_t(plain.width) * plain.height;

    const Decoded expanded = nitest::decode(file, [](png_structp png, png_infop) { png_set_expand(png); });
    ASSERT_TRUE(expanded.outcome.ok) << expanded.outcome.error;
    EXPECT_GE(expanded.bit_depth, 8);
    // From 8 bits per sample upward a row has no padding bits, so the size is exact: 48 RGBA
    // pixels of 8 bits take 48 * 4 * 8 / 8 = 192 bytes.
    EXPECT_EQ(expanded.row_bytes, size_t(expanded.width) * expanded.channels * expanded.bit_depth / 8);
    if (plain.color_type == PNG_COLOR_TYPE_PALETTE) {
      // Each index becomes its palette entry, with its alpha when the file has transparency.
      const bool alpha = !pal.alphas.empty();
      ASSERT_EQ(expanded.channels, alpha ? 4 : 3);
      const int depth = plain.bit_depth, per_byte = 8 / depth;
      size_t wrong = 0;
      for (size_t p = 0; p < pixels; ++p) {
        const size_t x = p % plain.width, y = p / plain.width;
        const uint8_t packed = plain.pixels[y * plain.row_bytes + x / per_byte];
        // Pixels are packed from the high bits down. At depth 2 there are four per byte, so x = 5
        // lies in byte 1, at place 1, and the shift is 8 - 2 * 2 = 4; the mask 3 then keeps its
        // two bits.
        const int shift = 8 - depth * int(x % per_byte + 1);
        const uint8_t index = uint8_t(packed >> shift & ((1 << depth) - 1));
        // Guards the lookup on the next line against an index beyond the palette.
        ASSERT_LT(index, pal.colours.size());
        const png_color c = pal.colours[index];
        const uint8_t *got = &expanded.pixels[p * expanded.channels];
        // Mismatches are summed and checked once after the loop, so a bad file gives one failure
        // with a count rather than one per pixel.
        wrong += got[0] != c.red || got[1] != c.green || got[2] != c.blue;
        // The transparency list may stop early; indices beyond it are fully opaque.
        if (alpha) wrong += got[3] != (index < pal.alphas.size() ? pal.alphas[index] : 255);
      }
      EXPECT_EQ(wrong, 0u);
    } else if (plain.bit_depth >= 8 && !pal.has_key && plain.color_type != PNG_COLOR_TYPE_PALETTE) {
      // Expansion has nothing to do here: the samples already fill whole bytes, and without a
      // transparent colour no alpha channel is added.
      EXPECT_TRUE(same_pixels(plain, expanded));
    }

    const Decoded stripped = nitest::decode(file, [](png_structp png, png_infop) {
      png_set_expand(png);
      png_set_strip_16(png);
    });
    ASSERT_TRUE(stripped.outcome.ok) << stripped.outcome.error;
    EXPECT_EQ(stripped.bit_depth, 8);
    ASSERT_EQ(stripped.channels, expanded.channels);
    if (expanded.bit_depth == 16) {
      // Dropping the low byte keeps the high one.
      size_t wrong = 0;
      // Samples of 16 bits are stored high byte first, so sample 3 occupies bytes 6 and 7 and byte
      // 6 is the one that stays.
      for (size_t s = 0; s < stripped.pixels.size(); ++s) wrong += stripped.pixels[s] != expanded.pixels[2 * s];
      EXPECT_EQ(wrong, 0u);
    } else {
      EXPECT_TRUE(stripped.pixels == expanded.pixels);
    }

    const Decoded rgb = nitest::decode(file, [](png_structp png, png_infop) {
      png_set_expand(png);
      png_set_gray_to_rgb(png);
    });
    ASSERT_TRUE(rgb.outcome.ok) << rgb.outcome.error;
    EXPECT_TRUE(rgb.color_type & PNG_COLOR_MASK_COLOR);
    if (expanded.color_type & PNG_COLOR_MASK_COLOR) {
      EXPECT_TRUE(same_pixels(expanded, rgb));
    } else {
      // Gray becomes three equal samples; alpha stays.
      const int bytes = expanded.bit_depth / 8;
      const int gray_channels = expanded.channels, rgb_channels = rgb.channels;
      // Two channels are added in both cases: gray goes from 1 to 3, gray with alpha from 2 to 4.
      ASSERT_EQ(rgb_channels, gray_channels + 2);
      size_t wrong = 0;
      for (size_t p = 0; p < pixels; ++p) {
        const uint8_t *g = &expanded.pixels[p * gray_channels * bytes];
        const uint8_t *c = &rgb.pixels[p * rgb_channels * bytes];
        // k % bytes repeats the gray sample three times. With 16-bit samples k runs from 0 to 5
        // and is compared with gray bytes 0, 1, 0, 1, 0, 1.
        for (int k = 0; k < 3 * bytes; ++k) wrong += c[k] != g[k % bytes];
        // Alpha follows the colour samples, so at 16 bits it starts at byte 6 of the RGB pixel and
        // at byte 2 of the gray one.
        if (gray_channels == 2)
          for (int k = 0; k < bytes; ++k) wrong += c[3 * bytes + k] != g[bytes + k];
      }
      EXPECT_EQ(wrong, 0u);
    }
  });
}

TEST_P(RealPng, ProgressiveReadInPiecesGivesTheSameRows) {
  each([](const std::vector<uint8_t> &file) {
    const Decoded plain = nitest::decode(file);
    ASSERT_TRUE(plain.outcome.ok) << plain.outcome.error;
    // The single-byte run puts a push boundary at each place in the file, inside chunk heads,
    // checksums and compressed data alike.
    for (size_t piece : {size_t(4096), size_t(1)}) {
      SCOPED_TRACE(piece);
      const Decoded pushed = nitest::decode_progressive(file, piece);
      ASSERT_TRUE(pushed.outcome.ok) << pushed.outcome.error;
      EXPECT_TRUE(same_pixels(plain, pushed));
    }
    // Repeated with expansion because the push reader then hands out rows of another size than
    // those stored, and interlaced passes are combined after the transformation.
    const auto expand = [](png_structp png, png_infop) { png_set_expand(png); };
    const Decoded expanded = nitest::decode(file, expand);
    const Decoded pushed = nitest::decode_progressive(file, 4096, expand);
    ASSERT_TRUE(pushed.outcome.ok) << pushed.outcome.error;
    EXPECT_TRUE(same_pixels(expanded, pushed));
  });
}

TEST_P(RealPng, WrittenAgainReadsBackTheSamePixels) {
  each([](const std::vector<uint8_t> &file) {
    Palette pal;
    const Decoded plain = decode_keeping_palette(file, &pal);
    ASSERT_TRUE(plain.outcome.ok) << plain.outcome.error;
    // The decoded pixels are already in plain row order, so the same buffer can be written either
    // way whatever the source file used.
    for (int interlace : {0, 1}) {
      SCOPED_TRACE(interlace);
      Image img;
      img.width = plain.width;
      img.height = plain.height;
      img.bit_depth = plain.bit_depth;
      img.color_type = plain.color_type;
      img.interlace = interlace;
      img.pixels = plain.pixels;
      nitest::Outcome written;
      const std::vector<uint8_t> again = nitest::encode(
          img, PNG_ALL_FILTERS, &written, [&pal](png_structp png, png_infop info) {
            // encode has set its own palette for palette images by now; this call comes later and
            // replaces it with the one from the file.
            if (!pal.colours.empty()) png_set_PLTE(png, info, pal.colours.data(), int(pal.colours.size()));
            if (!pal.alphas.empty()) png_set_tRNS(png, info, pal.alphas.data(), int(pal.alphas.size()), nullptr);
            // has_key is set for non-palette files alone, so this call and the one above never
            // both run for one file.
            if (pal.has_key) png_set_tRNS(png, info, nullptr, 0, &pal.key);
          });
      ASSERT_TRUE(written.ok) << written.error;
      const Decoded back = nitest::decode(again);
      ASSERT_TRUE(back.outcome.ok) << back.outcome.error;
      EXPECT_TRUE(same_pixels(plain, back));
      const auto expand = [](png_structp png, png_infop) { png_set_expand(png); };
      // Plain pixels of a palette image are just indices and would match even if colours or
      // transparency were lost. Expanding both files brings those into the comparison.
      EXPECT_TRUE(same_pixels(nitest::decode(file, expand), nitest::decode(again, expand)));
    }
  });
}

// Range excludes its end, so the parameters are 0 to 3, the starting offsets used by each().
INSTANTIATE_TEST_SUITE_P(Shard, RealPng, ::testing::Range(0, kShards));

}  // namespace
