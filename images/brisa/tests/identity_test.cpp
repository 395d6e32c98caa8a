// Identities between decoding paths: suspension, buffered-image mode, progressive against baseline,
// raw planes against scanlines (merged path included), and objects on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "support/jpeg_support.h"
#include "support/reference.h"
#include "support/writer.h"

namespace {

// A small photo crop (a few MCUs), written baseline, progressive and with restarts by the test writer.
struct Fixture {
  // Stays false when no photo qualifies, and coefs is then empty, so check it before touching
  // coefs.
  bool ok = false;
  bt::Coefficients coefs;
};
// Builds the crop on the first call and hands out the same const object afterwards. The search
// stops at the first photo that reads cleanly, has three components and has a largest sampling
// factor of 2 both ways. The raw-plane test depends on that subsampling to have chroma planes
// smaller than luma.
const Fixture &fixture() {
  static Fixture f = [] {
    Fixture r;
    auto photos = bt::debian_photos();
    for (const auto &p : photos) {
      auto c = bt::read_coefficients(bt::read_file(p));
      if (c.ok && c.components.size() == 3 && c.max_h == 2 && c.max_v == 2) {
        r.coefs = bt::crop(c, 7, 5);
        r.ok = true;
        break;
      }
    }
    return r;
  }();
  return f;
}

// GTEST_SKIP returns from the function it is expanded in, so this belongs directly in a test body,
// ahead of the first use of the coefficients.
#define NEED_FIXTURE() \
  if (!fixture().ok) GTEST_SKIP() << "Debian's wallpaper packages are not installed"

TEST(Identity, SuspendingSourceEqualsPlainDecode) {
  NEED_FIXTURE();
  for (bt::Process process : {bt::Process::Baseline, bt::Process::Progressive}) {
    for (unsigned restart : {0u, 3u}) {
      bt::WriteOptions w;
      w.process = process;
      w.restart_interval = restart;
      auto file = bt::write_jpeg(fixture().coefs, w);
      auto plain = bt::decode(file);
      ASSERT_TRUE(plain.ok) << plain.message;
      // With pieces of 1, input can run out between any two bytes, even inside a marker or a
      // stuffed FF 00 pair; larger pieces move the breaks to other places.
      for (size_t piece : {1u, 7u, 300u}) {
        bt::DecodeOptions o;
        o.piece = piece;
        auto susp = bt::decode(file, o);
        ASSERT_TRUE(susp.ok) << susp.message;
        EXPECT_EQ(susp.image.pixels, plain.image.pixels) << "piece " << piece << " restart " << restart;
      }
    }
  }
}

TEST(Identity, CoefficientsReadBackThroughSuspension) {
  NEED_FIXTURE();
  auto file = bt::write_jpeg(fixture().coefs, {bt::Process::Progressive, 2, true});
  auto a = bt::read_coefficients(file);
  auto b = bt::read_coefficients(file, 5);
  // Has to be fatal: the loops below index b's components by a's count.
  ASSERT_TRUE(a.ok && b.ok);
  for (size_t i = 0; i < a.components.size(); i++) EXPECT_EQ(a.components[i].blocks, b.components[i].blocks);
  // The writer's file carries exactly the coefficients it was given.
  for (size_t i = 0; i < a.components.size(); i++) {
    const auto &x = a.components[i], &y = fixture().coefs.components[i];
    // 128 bytes is one block: 64 coefficients of two bytes each.
    for (uint32_t r = 0; r < x.height_in_blocks; r++)
      for (uint32_t c = 0; c < x.width_in_blocks; c++) ASSERT_EQ(0, memcmp(x.block(r, c), y.block(r, c), 128));
  }
}

// Random blocks of every coefficient size (AC 1 to 10 bits, DC differences up to 11) after runs of every
// length: with the Annex K tables their codes run from 2 to 16 bits, and value bits may or may not fit
// beside a code in one lookup. Read back whole and a byte at a time, they are the coefficients written.
TEST(Identity, EveryRunAndSizeReadsBack) {
  NEED_FIXTURE();
  // A copy, because the fixture is shared by all the tests; only the coefficient values are
  // replaced.
  bt::Coefficients coefs = fixture().coefs;
  std::mt19937 rng(63);
  // Gives a non-zero value whose magnitude takes exactly size bits, with a random sign. Size 3
  // gives 4 + (0 to 3), so 4 to 7 or -7 to -4; size 1 can only give 1 or -1.
  auto value_of_size = [&](int size) {
    int v = (1 << (size - 1)) + (int)(rng() % (1u << (size - 1)));
    return (int16_t)(rng() % 2 ? v : -v);
  };
  for (auto &comp : coefs.components) {
    for (size_t b = 0; b < comp.blocks.size(); b += 64) {
      int16_t *block = &comp.blocks[b];
      std::fill(block, block + 64, 0);
      // DC values stay within -1023 to 1023, so two neighbours differ by at most 2046, which takes
      // 11 bits.
      block[0] = value_of_size(1 + (int)(rng() % 10));
      // k counts in zigzag order, the order in which runs are coded, and zigzag_order turns it
      // into an index in the block. A step of 1 to 17 leaves 0 to 16 zeros between values; 16 is
      // one more than a single run/size code can hold, so the code for sixteen zeros is needed
      // too.
      for (int k = 1 + (int)(rng() % 16); k < 64; k += 1 + (int)(rng() % 17))
        block[bt::zigzag_order[k]] = value_of_size(1 + (int)(rng() % 10));
    }
  }
  for (bt::Process process : {bt::Process::Baseline, bt::Process::Progressive}) {
    for (unsigned restart : {0u, 5u}) {
      auto file = bt::write_jpeg(coefs, {process, restart, true});
      for (size_t piece : {0u, 1u}) {
        auto got = bt::read_coefficients(file, piece);
        ASSERT_TRUE(got.ok);
        for (size_t i = 0; i < got.components.size(); i++) {
          const auto &x = got.components[i], &y = coefs.components[i];
          for (uint32_t r = 0; r < x.height_in_blocks; r++)
            for (uint32_t c = 0; c < x.width_in_blocks; c++)
              ASSERT_EQ(0, memcmp(x.block(r, c), y.block(r, c), 128))
                  << "component " << i << " block " << r << "," << c << " piece " << piece << " restart " << restart;
        }
      }
    }
  }
}

TEST(Identity, ProgressiveAndBaselineOfTheSameCoefficientsGiveTheSameRows) {
  NEED_FIXTURE();
  auto base = bt::decode(bt::write_jpeg(fixture().coefs, {bt::Process::Baseline, 0, true}));
  bt::DecodeOptions o;
  // Smoothing can act on progressive input only, so it is switched off to leave the coefficients
  // as the sole influence on the rows.
  o.block_smoothing = 0;
  auto prog = bt::decode(bt::write_jpeg(fixture().coefs, {bt::Process::Progressive, 0, true}), o);
  ASSERT_TRUE(base.ok && prog.ok);
  EXPECT_EQ(base.image.pixels, prog.image.pixels);
}

TEST(Identity, BufferedImageLastPassEqualsNormalDecode) {
  NEED_FIXTURE();
  auto file = bt::write_jpeg(fixture().coefs, {bt::Process::Progressive, 0, true});
  auto normal = bt::decode(file);
  for (size_t piece : {0u, 64u}) {
    bt::DecodeOptions o;
    // Output passes in this mode may run before all scans have arrived; only a pass made with
    // every scan in can be expected to match the normal decode.
    o.buffered_image = 1;
    o.piece = piece;
    auto buffered = bt::decode(file, o);
    ASSERT_TRUE(buffered.ok) << buffered.message;
    EXPECT_EQ(buffered.image.pixels, normal.image.pixels);
  }
}

// Raw planes, replicated to full size and converted with the JFIF tables, equal the scanlines.
TEST(Identity, RawPlanesEqualScanlinesWithAndWithoutFancyUpsampling) {
  NEED_FIXTURE();
  auto file = bt::write_jpeg(fixture().coefs);
  for (int fancy : {1, 0}) {
    bt::DecodeOptions o;
    o.fancy_upsampling = fancy;
    auto rgb = bt::decode(file, o);
    ASSERT_TRUE(rgb.ok);

    bt::Catcher catcher;
    jpeg_decompress cinfo;
    bt::MemorySource src;
    // The handler must be in place before jpeg_create_decompress, which can itself raise an error.
    bt::install_catcher(catcher, (j_common_ptr)&cinfo);
    ASSERT_EQ(setjmp(catcher.jump), 0) << catcher.message;
    jpeg_create_decompress(&cinfo);
    bt::use_memory_source(&cinfo, src, file);
    jpeg_read_header(&cinfo, 1);
    // Set after jpeg_read_header, which fills in the default parameters, and before
    // jpeg_start_decompress, which acts on them.
    cinfo.raw_data_out = 1;
    cinfo.fancy_upsampling = fancy;
    jpeg_start_decompress(&cinfo);
    std::vector<std::vector<uint8_t>> planes(3);
    std::vector<uint32_t> widths(3);
    std::vector<int> hx(3), vx(3);
    std::vector<std::vector<uint8_t>> store(3);
    std::vector<std::vector<JSAMPROW>> rows(3);
    JSAMPARRAY arrays[3];
    // One row of MCUs, the least jpeg_read_raw_data accepts: factor 2 with 8-line blocks gives 16
    // lines.
    int lines = cinfo.max_v_samp_factor * cinfo.min_dct_v_scaled_size;
    for (int c = 0; c < 3; c++) {
      jpeg_component_info *comp = &cinfo.comp_info[c];
      // Width in whole blocks, so it can exceed the visible width; it is also the stride used for
      // lookups below.
      widths[c] = comp->width_in_blocks * comp->dct_h_scaled_size;
      int nrows = comp->v_samp_factor * comp->dct_v_scaled_size;
      store[c].assign((size_t)widths[c] * nrows, 0);
      for (int r = 0; r < nrows; r++) rows[c].push_back(store[c].data() + (size_t)r * widths[c]);
      arrays[c] = rows[c].data();
      // Output columns covered by one sample. For chroma with factor 1 against 2, an 8-wide
      // transform gives 16 / 8 = 2, while a 16-wide one gives 16 / 16 = 1 and nothing is
      // replicated.
      hx[c] = cinfo.max_h_samp_factor * cinfo.min_dct_h_scaled_size / (comp->h_samp_factor * comp->dct_h_scaled_size);
      vx[c] = cinfo.max_v_samp_factor * cinfo.min_dct_v_scaled_size / (comp->v_samp_factor * comp->dct_v_scaled_size);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
      // Each call overwrites the same buffers, hence the copy into planes. A return of 0 would
      // leave output_scanline where it is and loop forever, so it is fatal.
      ASSERT_GT(jpeg_read_raw_data(&cinfo, arrays, (JDIMENSION)lines), 0u);
      for (int c = 0; c < 3; c++) planes[c].insert(planes[c].end(), store[c].begin(), store[c].end());
    }
    uint32_t W = cinfo.output_width, H = cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    auto clamp = [](int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
    std::vector<uint8_t> out((size_t)W * H * 3);
    for (uint32_t y = 0; y < H; y++)
      for (uint32_t x = 0; x < W; x++) {
        int s[3];
        // With both ratios 2, pixel x = 7, y = 5 takes the sample at column 3, row 2.
        for (int c = 0; c < 3; c++) s[c] = planes[c][(size_t)(y / vx[c]) * widths[c] + x / hx[c]];
        int cb = s[1] - 128, cr = s[2] - 128;
        uint8_t *p = &out[((size_t)y * W + x) * 3];
        // Factors are scaled by 65536, and 32768 rounds to nearest: cr = 100 gives 9220868 >> 16 =
        // 140, for 140.2.
        p[0] = clamp(s[0] + ((91881 * cr + 32768) >> 16));
        // Both chroma terms are summed before the one shift; rounding them separately could differ
        // by one.
        p[1] = clamp(s[0] + ((-22554 * cb + 32768 - 46802 * cr) >> 16));
        p[2] = clamp(s[0] + ((116130 * cb + 32768) >> 16));
      }
    EXPECT_EQ(out, rgb.image.pixels) << "fancy " << fancy;
    if (!fancy) {
      // The merged path, read one row at a time and two at a time.
      bt::DecodeOptions one = o;
      // Merged upsampling of 2x2 chroma makes two rows at once, so a one-row read must keep the
      // second for the next call.
      one.rows_per_call = 1;
      EXPECT_EQ(bt::decode(file, one).image.pixels, rgb.image.pixels);
    }
  }
}

TEST(Identity, FourObjectsOnFourThreadsEqualOne) {
  NEED_FIXTURE();
  auto file = bt::write_jpeg(fixture().coefs, {bt::Process::Progressive, 4, true});
  auto one = bt::decode(file);
  std::vector<bt::Decoded> results(4);
  std::vector<std::thread> threads;
  // Results already has its four elements, so each thread writes its own slot and nothing
  // reallocates; t is captured by value because the loop goes on changing it.
  for (int t = 0; t < 4; t++) threads.emplace_back([&, t] { results[t] = bt::decode(file); });
  for (auto &t : threads) t.join();
  for (auto &r : results) EXPECT_EQ(r.image.pixels, one.image.pixels);
}

}  // namespace
