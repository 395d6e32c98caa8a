// Golden output: the exact bytes brisa writes and the exact rows it reads for a table of configurations,
// pinned by their hashes. Faster kernels and reorganised loops must leave every one of them unchanged;
// a build with the vector kernels off must give the same hashes as one with them on.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>

#include "support/encode_support.h"
#include "support/jpeg_support.h"
#include "support/writer.h"

namespace {

uint64_t fnv1a(const std::vector<uint8_t> &bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A synthetic photo-like image that needs no installed files: smooth gradients, a noisy band, hard edges
// and saturated corners (which the colour conversions clamp), at an odd size so every edge MCU is partial.
bt::Image synthetic(int components) {
  bt::Image img;
  img.width = 203;
  img.height = 157;
  img.components = components;
  img.pixels.resize((size_t)img.width * img.height * components);
  uint32_t r = 12345;
  for (uint32_t y = 0; y < img.height; y++)
    for (uint32_t x = 0; x < img.width; x++)
      for (int c = 0; c < components; c++) {
        r = r * 1103515245u + 12345u;
        int v = (int)(x * (c + 1) + y * (3 - c)) % 256;
        if (y > 60 && y < 90) v = (v + (int)((r >> 16) % 64)) % 256;
        if ((x / 24 + y / 24) % 5 == 0) v = c == 1 ? 255 : 0;
        if (x > 180 && y > 130) v = 255 - c * 255 / 3;
        img.pixels[((size_t)y * img.width + x) * components + c] = (uint8_t)v;
      }
  return img;
}

struct EncodeCase {
  const char *name;
  uint64_t hash;
  bt::EncodeOptions options;
};

std::vector<EncodeCase> encode_cases() {
  std::vector<EncodeCase> v;
  auto add = [&](const char *name, uint64_t hash, const std::function<void(bt::EncodeOptions &)> &set) {
    bt::EncodeOptions o;
    set(o);
    v.push_back({name, hash, o});
  };
  add("defaults", 0x6da1f8ff6c18229aull, [](auto &) {});
  add("quality 95", 0xaab17e1f429d908cull, [](auto &o) { o.quality = 95; });
  add("quality 10, 16-bit tables", 0xc20eb53308879cccull, [](auto &o) {
    o.quality = 10;
    o.force_baseline = false;
  });
  add("optimize_coding", 0xac0f723119773036ull, [](auto &o) { o.optimize = true; });
  add("simple progression", 0xc30bc64ea8bc8483ull, [](auto &o) { o.progressive = true; });
  add("arithmetic", 0xf401b3280d4067abull, [](auto &o) { o.arith = true; });
  add("dct_method 1", 0xbac638f498452e74ull, [](auto &o) { o.dct_method = JDCT_IFAST; });
  add("dct_method 2", 0xb247a77c1c946937ull, [](auto &o) { o.dct_method = JDCT_FLOAT; });
  add("sampling 1x1", 0xc02a1304fb153c0eull, [](auto &o) { o.sampling = {{1, 1}, {1, 1}, {1, 1}}; });
  add("sampling 2x1", 0x25c407bf419102e6ull, [](auto &o) { o.sampling = {{2, 1}, {1, 1}, {1, 1}}; });
  add("sampling 2x2 down-sampled", 0xa64bc54a3eb614a1ull, [](auto &o) {
    o.sampling = {{2, 2}, {1, 1}, {1, 1}};
    o.fancy_downsampling = false;
  });
  add("sampling 4x1 down-sampled", 0x564f7ef24a516f00ull, [](auto &o) {
    o.sampling = {{4, 1}, {1, 1}, {1, 1}};
    o.fancy_downsampling = false;
  });
  add("smoothing", 0xe1b9ecfe9066b288ull, [](auto &o) { o.smoothing = 30; });
  add("scale 1/2", 0x30f0735fec2a5eccull, [](auto &o) {
    o.scale_num = 1;
    o.scale_denom = 2;
  });
  add("scale 2/1", 0x3f66884fad0a4294ull, [](auto &o) { o.scale_num = 2; });
  add("restart by rows", 0xb1a1bd58eeeb38adull, [](auto &o) { o.restart_in_rows = 1; });
  add("simple progression, restart interval 5", 0xb8554b55baabffe6ull, [](auto &o) {
    o.progressive = true;
    o.restart_interval = 5;
  });
  add("simple progression, restart every 2 rows", 0xc3456bbc06bf0bd6ull, [](auto &o) {
    o.progressive = true;
    o.restart_in_rows = 2;
  });
  // Many AC scans per component, in bands and bit planes, chroma before luma.
  static const jpeg_scan_entry many_scans[] = {
      {3, {0, 1, 2}, 0, 0, 0, 2}, {1, {2}, 1, 63, 0, 1},  {1, {1}, 1, 63, 0, 2},      {1, {0}, 1, 2, 0, 3},
      {1, {0}, 3, 9, 0, 3},       {1, {0}, 10, 63, 0, 3}, {3, {0, 1, 2}, 0, 0, 2, 1}, {1, {0}, 1, 63, 3, 2},
      {1, {1}, 1, 63, 2, 1},      {1, {0}, 1, 9, 2, 1},   {1, {0}, 10, 63, 2, 1},     {1, {0}, 1, 63, 1, 0},
      {1, {2}, 1, 63, 1, 0},      {1, {1}, 1, 63, 1, 0},  {3, {0, 1, 2}, 0, 0, 1, 0}};
  add("progressive script of fifteen scans, restart interval 3", 0xfbd56cdfdc17c2a5ull, [](auto &o) {
    o.script = many_scans;
    o.num_scans = (int)(sizeof(many_scans) / sizeof(many_scans[0]));
    o.restart_interval = 3;
  });
  add("simple progression, quality 100", 0xb9b73ac0feb40cb7ull, [](auto &o) {
    o.progressive = true;
    o.quality = 100;
  });
  add("grayscale", 0x1d30886f8f53a844ull, [](auto &o) { o.in_color_space = JCS_GRAYSCALE; });
  add("CMYK as YCCK", 0xdeea8078f8ac1e46ull, [](auto &o) {
    o.in_color_space = JCS_CMYK;
    o.jpeg_color_space = JCS_YCCK;
  });
  return v;
}

int components_of(int space) { return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3; }

TEST(Golden, EncodedBytes) {
  for (const auto &c : encode_cases()) {
    auto e = bt::encode(synthetic(components_of(c.options.in_color_space)), c.options);
    ASSERT_TRUE(e.ok) << c.name << ": " << e.message;
    EXPECT_EQ(c.hash, fnv1a(e.file)) << c.name << " hash 0x" << std::hex << fnv1a(e.file);
  }
}

// Noise at high quality: nearly every coefficient of every block is sent in every scan, more than the
// progressive encoder keeps from its statistics pass, so its output pass codes those scans again.
TEST(Golden, DenseProgressiveBytes) {
  bt::Image noise;
  noise.width = 331;
  noise.height = 297;
  noise.components = 3;
  noise.pixels.resize((size_t)noise.width * noise.height * 3);
  uint32_t r = 777;
  for (auto &p : noise.pixels) {
    r = r * 1103515245u + 12345u;
    p = (uint8_t)(r >> 24);
  }
  struct {
    int quality;
    unsigned restart_interval;
    uint64_t hash;
  } cases[] = {{100, 0, 0x71931ff078c21dc6ull}, {100, 3, 0x1e94459d05d23278ull}, {90, 0, 0xa6a60109ffc2e7f2ull}};
  for (const auto &c : cases) {
    bt::EncodeOptions o;
    o.progressive = true;
    o.quality = c.quality;
    o.restart_interval = c.restart_interval;
    o.sampling = {{1, 1}, {1, 1}, {1, 1}};
    auto e = bt::encode(noise, o);
    ASSERT_TRUE(e.ok) << e.message;
    EXPECT_EQ(c.hash, fnv1a(e.file)) << "quality " << c.quality << " restart " << c.restart_interval << " hash 0x"
                                     << std::hex << fnv1a(e.file);
  }
}

// Coefficients far beyond any real image's, so that the inverse kernels' products wrap and the range
// table's wrap-around is reached; written by the test-side writer with 16-bit-sized quantisers.
std::vector<uint8_t> wild_file() {
  auto coefs = bt::read_coefficients(bt::encode(synthetic(3)).file);
  uint32_t r = 99;
  for (auto &comp : coefs.components) {
    for (int i = 0; i < 64; i++) comp.quant[i] = (uint16_t)(1 + i * 3);
    for (size_t i = 0; i < comp.blocks.size(); i++) {
      r = r * 1103515245u + 12345u;
      if ((r >> 28) < 3) comp.blocks[i] = (int16_t)((int)(r >> 8) % 2047 - 1023);
    }
  }
  return bt::write_jpeg(coefs);
}

struct DecodeCase {
  const char *name;
  uint64_t hash;
  int file;  // 0 defaults, 1 simple progression, 2 sampling 1x1 quality 95, 3 wild coefficients, 4 cut short
  std::function<void(bt::DecodeOptions &)> set;
};

TEST(Golden, DecodedRows) {
  std::vector<std::vector<uint8_t>> files;
  files.push_back(bt::encode(synthetic(3)).file);
  bt::EncodeOptions prog;
  prog.progressive = true;
  files.push_back(bt::encode(synthetic(3), prog).file);
  bt::EncodeOptions full;
  full.quality = 95;
  full.sampling = {{1, 1}, {1, 1}, {1, 1}};
  files.push_back(bt::encode(synthetic(3), full).file);
  files.push_back(wild_file());
  // A progressive file cut short: its last rows come from incomplete coefficients, with block smoothing.
  files.push_back(std::vector<uint8_t>(files[1].begin(), files[1].begin() + (long)(files[1].size() * 6 / 10)));

  std::vector<DecodeCase> cases = {
      {"defaults", 0xfb31be944f49dcfeull, 0, [](auto &) {}},
      {"dct_method 1", 0x9c469f852fa8022full, 0, [](auto &o) { o.dct_method = JDCT_IFAST; }},
      {"dct_method 2", 0x86e3d675b9c5de1bull, 0, [](auto &o) { o.dct_method = JDCT_FLOAT; }},
      {"no fancy upsampling", 0x24ca71ad686ab1e5ull, 0, [](auto &o) { o.fancy_upsampling = 0; }},
      {"grayscale out", 0x8f3cc6c56bcf4710ull, 0, [](auto &o) { o.out_color_space = JCS_GRAYSCALE; }},
      {"one-pass quantiser", 0xedde4fce9b7b2a92ull, 0,
       [](auto &o) {
         o.quantize_colors = 1;
         o.two_pass_quantize = 0;
       }},
      {"two-pass quantiser", 0x5df1809dedfba36bull, 0, [](auto &o) { o.quantize_colors = 1; }},
      {"progressive", 0xfb31be944f49dcfeull, 1, [](auto &) {}},
      {"progressive without smoothing", 0xfb31be944f49dcfeull, 1, [](auto &o) { o.block_smoothing = 0; }},
      {"progressive buffered", 0xfb31be944f49dcfeull, 1, [](auto &o) { o.buffered_image = 1; }},
      {"progressive cut short", 0x951c58a7cc5ae5baull, 4, [](auto &) {}},
      {"progressive cut short without smoothing", 0x51a25c825df0ab5full, 4, [](auto &o) { o.block_smoothing = 0; }},
      {"4:4:4", 0xa854ff8a3c86a532ull, 2, [](auto &) {}},
      {"4:4:4 dct_method 1", 0x56c5fc750b7ccb57ull, 2, [](auto &o) { o.dct_method = JDCT_IFAST; }},
      {"wild islow", 0x30835ecd93c67af6ull, 3, [](auto &) {}},
      {"wild ifast", 0xd59f3448bd880ab4ull, 3, [](auto &o) { o.dct_method = JDCT_IFAST; }},
      {"wild float", 0xc88fe821f996770bull, 3, [](auto &o) { o.dct_method = JDCT_FLOAT; }},
      {"wild 1/2", 0xd34d13155e8c39aeull, 3, [](auto &o) { o.scale_num = 4; }},
  };
  // Every output scale of the 4:2:0 file, each one its own set of kernels.
  static const struct {
    const char *name;
    uint64_t hash;
    unsigned num;
  } scales[] = {
      {"scale 1/8", 0x5e149e671f612a21ull, 1},   {"scale 2/8", 0x6b9fe7765777c836ull, 2},
      {"scale 3/8", 0xc9d206be9c9ea720ull, 3},   {"scale 4/8", 0x8d192a32991f53d0ull, 4},
      {"scale 5/8", 0x20a4f979353e26caull, 5},   {"scale 6/8", 0xc343d2252ff0ea49ull, 6},
      {"scale 7/8", 0xe850837400519ed8ull, 7},   {"scale 9/8", 0x2e13c891f8ad8b85ull, 9},
      {"scale 10/8", 0x60cb2ad15ce4436full, 10}, {"scale 11/8", 0x28075a7bf2337089ull, 11},
      {"scale 12/8", 0xd4e5584fa7ab1e23ull, 12}, {"scale 13/8", 0x6a5b17b0cb8455c1ull, 13},
      {"scale 14/8", 0x14ab3ea3f7a5006full, 14}, {"scale 15/8", 0xf98625ad4b986e5dull, 15},
      {"scale 16/8", 0xd37c25c2fc397c8aull, 16},
  };
  for (const auto &sc : scales) cases.push_back({sc.name, sc.hash, 0, [&sc](auto &o) { o.scale_num = sc.num; }});
  for (const auto &c : cases) {
    bt::DecodeOptions o;
    c.set(o);
    auto d = bt::decode(files[c.file], o);
    ASSERT_TRUE(d.ok) << c.name << ": " << d.message;
    std::vector<uint8_t> all = d.image.pixels;
    all.insert(all.end(), d.colormap.begin(), d.colormap.end());
    EXPECT_EQ(c.hash, fnv1a(all)) << c.name << " hash 0x" << std::hex << fnv1a(all);
  }
}

}  // namespace
