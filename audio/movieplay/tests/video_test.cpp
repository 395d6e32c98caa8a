// MPEG-1 video: pictures of the test-side writer decoded and shown through a capturing filter must match
// the writer's own reconstruction within 1, in count, order and size; the inverse DCT against the IEEE
// 1180 random-block procedure; damaged streams end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "movieplay.h"
#include "mpeg_video.h"
#include "mpeg_video_writer.h"
#include "mpeg_writer.h"
#include "suite/cpu.h"

namespace {

using mpegtest::MbChoice;
using mpegtest::MbMode;
using mpegtest::VideoPictureSpec;
using mpegtest::YuvPicture;

struct Capture {
  std::vector<YuvPicture> shown;
  // What the filter asked for, per shown picture: quantiser scales per macroblock, noise per sample.
  std::vector<std::vector<uint16_t>> quant, noise;
  // With a player: the number of the picture shown, as the player reports it while showing it.
  MOVIEPLAY_Handle *player = nullptr;
  std::vector<int> numbers;
};

void capture_frame(SDL_Overlay *dst, SDL_Overlay *src, SDL_Rect *region, MOVIEPLAY_FrameInfo *info, void *data) {
  Capture *c = static_cast<Capture *>(data);
  const size_t samples = size_t(src->w) * size_t(src->h);
  if (info->macroblock_quant != nullptr)
    c->quant.emplace_back(info->macroblock_quant, info->macroblock_quant + samples / 256);
  if (info->pixel_noise != nullptr) c->noise.emplace_back(info->pixel_noise, info->pixel_noise + samples);
  YuvPicture p(region->w, region->h);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.y[size_t(y * p.width + x)] = src->pixels[0][(region->y + y) * src->pitches[0] + region->x + x];
  for (int y = 0; y < p.chroma_height(); ++y)
    for (int x = 0; x < p.chroma_width(); ++x) {
      const int at = (region->y / 2 + y) * src->pitches[1] + region->x / 2 + x;
      p.cr[size_t(y * p.chroma_width() + x)] = src->pixels[1][at];
      p.cb[size_t(y * p.chroma_width() + x)] = src->pixels[2][at];
    }
  c->shown.push_back(std::move(p));
  if (c->player != nullptr) {
    MOVIEPLAY_PlaybackInfo info{};
    MOVIEPLAY_getinfo(c->player, &info);
    c->numbers.push_back(info.shown_frame);
  }
  (void)dst;
}

class Video : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    screen = SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr);
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  // Plays the data to its end with the capturing filter installed.
  std::vector<YuvPicture> play(std::vector<uint8_t> data, MOVIEPLAY_PlaybackInfo *info_out = nullptr) {
    return play_capture(std::move(data), 0, info_out).shown;
  }

  // A player over the data with the capturing filter installed on the screen, which numbers what it shows;
  // the filter is the caller's again before the player goes.
  struct Watched {
    Capture capture;
    MOVIEPLAY_Filter filter;
    MOVIEPLAY_Filter *old = nullptr;
    MOVIEPLAY_PlaybackInfo info{};
    MOVIEPLAY_Handle *h;
    Watched(const std::vector<uint8_t> &data, uint32_t flags = 0)
        : filter{flags, &capture, capture_frame, nullptr},
          h(MOVIEPLAY_new_data(const_cast<uint8_t *>(data.data()), int(data.size()), &info, 0)) {
      EXPECT_EQ(MOVIEPLAY_error(h), nullptr);
      EXPECT_TRUE(info.video_found);
      MOVIEPLAY_setdisplay(h, screen, nullptr, nullptr);
      capture.player = h;
      old = MOVIEPLAY_filter(h, &filter);
    }
    ~Watched() {
      EXPECT_EQ(MOVIEPLAY_filter(h, old), &filter);
      MOVIEPLAY_delete(h);
    }
    void play_to_the_end() {
      MOVIEPLAY_play(h);
      for (int i = 0; i < 5000 && MOVIEPLAY_status(h) == 1; ++i) SDL_Delay(1);
      EXPECT_EQ(MOVIEPLAY_status(h), 0);
      MOVIEPLAY_getinfo(h, &info);
    }
  };

  Capture play_capture(const std::vector<uint8_t> &data, uint32_t flags, MOVIEPLAY_PlaybackInfo *info_out = nullptr) {
    Watched w(data, flags);
    w.play_to_the_end();
    if (info_out != nullptr) *info_out = w.info;
    return w.capture;
  }

  static void expect_close(const std::vector<YuvPicture> &got, const std::vector<YuvPicture> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t n = 0; n < got.size(); ++n) {
      ASSERT_EQ(got[n].width, want[n].width);
      ASSERT_EQ(got[n].height, want[n].height);
      auto close = [&](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, const char *plane) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
          ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 1) << plane << " sample " << i << " of picture " << n;
      };
      close(got[n].y, want[n].y, "Y");
      close(got[n].cb, want[n].cb, "Cb");
      close(got[n].cr, want[n].cr, "Cr");
    }
  }

  static SDL_Surface *screen;
};

SDL_Surface *Video::screen = nullptr;

std::vector<YuvPicture> sources(int w, int h, int count, double dx = 1.0, double dy = 0.5) {
  std::vector<YuvPicture> s;
  for (int i = 0; i < count; ++i) s.push_back(mpegtest::pattern_picture(w, h, i, dx, dy));
  return s;
}

TEST_F(Video, IntraPictures) {
  struct Case {
    int w, h, quant;
    bool custom;
  } cases[] = {{48, 32, 8, false}, {40, 24, 3, false}, {33, 17, 12, true}, {16, 16, 31, true}};
  for (const Case &c : cases) {
    mpegtest::VideoParams p;
    p.width = c.w, p.height = c.h;
    if (c.custom) {
      p.custom_intra = true;
      for (int i = 0; i < 64; ++i) p.intra[i] = uint8_t(8 + (i % 8) * 3 + (i / 8) * 2);
    }
    std::vector<VideoPictureSpec> pics(3);
    for (int i = 0; i < 3; ++i) pics[size_t(i)].source = i, pics[size_t(i)].quant = c.quant;
    const mpegtest::EncodedVideo v = mpegtest::encode_video(p, sources(c.w, c.h, 3), pics);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " q" << c.quant);
    MOVIEPLAY_PlaybackInfo info{};
    expect_close(play(v.stream, &info), v.shown);
    EXPECT_EQ(info.width, c.w);
    EXPECT_EQ(info.height, c.h);
    EXPECT_EQ(info.shown_frame, 3);
  }
}

// P pictures with every kind of macroblock: skipped, zero vector, full- and half-sample motion, intra.
TEST_F(Video, PredictedPictures) {
  for (bool full_pel : {false, true}) {
    mpegtest::VideoParams p;
    p.width = 64, p.height = 48;
    p.custom_non_intra = true;
    for (int i = 0; i < 64; ++i) p.non_intra[i] = uint8_t(16 + i / 4);
    std::vector<VideoPictureSpec> pics(4);
    pics[0].type = 'I';
    for (int i = 1; i < 4; ++i) {
      pics[size_t(i)].type = 'P';
      pics[size_t(i)].source = i;
      pics[size_t(i)].full_pel = full_pel;
      pics[size_t(i)].choose = [i, full_pel](int mx, int my) {
        MbChoice c;
        switch ((mx + my + i) % 5) {
          case 0: c.mode = MbMode::Skip; break;
          case 1: c.mode = MbMode::Zero; break;
          case 2: c.mode = MbMode::Forward, c.fx = -2, c.fy = -2; break;
          case 3: c.mode = MbMode::Forward, c.fx = full_pel ? 4 : 3, c.fy = full_pel ? -2 : 1; break;
          default: c.mode = MbMode::Intra; break;
        }
        return c;
      };
    }
    const mpegtest::EncodedVideo v = mpegtest::encode_video(p, sources(64, 48, 4), pics);
    SCOPED_TRACE(full_pel ? "full-sample vectors" : "half-sample vectors");
    expect_close(play(v.stream), v.shown);
  }
}

// I P B B P B in coded order: shown as I B B P B P.
TEST_F(Video, BidirectionalPictures) {
  mpegtest::VideoParams p;
  p.width = 48, p.height = 40;
  const char *types = "IPBBPB";
  const int source[] = {0, 3, 1, 2, 5, 4};
  std::vector<VideoPictureSpec> pics;
  for (int i = 0; i < 6; ++i) {
    VideoPictureSpec s;
    s.type = types[i];
    s.source = source[i];
    s.temporal_reference = source[i];
    s.quant = 6;
    if (s.type == 'B')
      s.choose = [i](int mx, int my) {
        MbChoice c;
        switch ((mx * 3 + my + i) % 5) {
          case 0: c.mode = MbMode::Forward, c.fx = 1, c.fy = -1; break;
          case 1: c.mode = MbMode::Backward, c.bx = -3, c.by = 2; break;
          case 2: c.mode = MbMode::Both, c.fx = 2, c.fy = 0, c.bx = -1, c.by = -1; break;
          case 3: c.mode = MbMode::Skip; break;
          default: c.mode = MbMode::Intra; break;
        }
        return c;
      };
    else if (s.type == 'P')
      s.choose = [](int mx, int) { return MbChoice{mx % 2 ? MbMode::Forward : MbMode::Skip, 2, 1, 0, 0}; };
    pics.push_back(s);
  }
  const mpegtest::EncodedVideo v = mpegtest::encode_video(p, sources(48, 40, 6), pics);
  expect_close(play(v.stream), v.shown);
}

// Quantiser scales changed from macroblock to macroblock in I, P and B pictures; a filter that asks for them
// gets each picture's scales and the noise estimate of every sample built from them and the non-intra
// matrix (its inverse transform, squared).
TEST_F(Video, QuantiserChangesPerMacroblock) {
  mpegtest::VideoParams p;
  p.width = 64, p.height = 48;
  p.custom_non_intra = true;
  for (int i = 0; i < 64; ++i) p.non_intra[i] = uint8_t(12 + (i * 7) % 23);
  const char *types = "IPBP";
  const int source[] = {0, 2, 1, 3};
  std::vector<VideoPictureSpec> pics;
  for (int i = 0; i < 4; ++i) {
    VideoPictureSpec s;
    s.type = types[i];
    s.source = source[i];
    s.quant = 10;
    s.choose = [i, type = types[i]](int mx, int my) {
      MbChoice c;
      const int k = (mx * 3 + my * 5 + i) % 4;
      c.mode = k == 0 ? MbMode::Intra : type == 'B' ? (k == 1 ? MbMode::Both : MbMode::Backward) : MbMode::Forward;
      c.fx = 1, c.fy = -1, c.bx = -1, c.by = 1;
      if (k != 3) c.quant = 1 + (mx * 11 + my * 7 + i * 5) % 31;
      return c;
    };
    pics.push_back(s);
  }
  const mpegtest::EncodedVideo v = mpegtest::encode_video(p, sources(64, 48, 4), pics);
  const Capture c = play_capture(v.stream, MOVIEPLAY_INFO_MACROBLOCK | MOVIEPLAY_INFO_PIXEL);
  expect_close(c.shown, v.shown);
  ASSERT_EQ(c.quant, v.quant);
  // The scales do change within the pictures.
  EXPECT_GT(std::set<uint16_t>(v.quant[1].begin(), v.quant[1].end()).size(), 4u);
  double basis[8][8];
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u) basis[x][u] = (u ? 1 : std::sqrt(0.5)) * 0.5 * std::cos((2 * x + 1) * u * M_PI / 16);
  int16_t noise[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int vv = 0; vv < 8; ++vv)
        for (int u = 0; u < 8; ++u) sum += p.non_intra[8 * vv + u] * basis[x][u] * basis[y][vv];
      const long r = std::lround(sum);
      noise[8 * y + x] = int16_t(r * r);
    }
  ASSERT_EQ(c.noise.size(), v.quant.size());
  for (size_t n = 0; n < c.noise.size(); ++n)
    for (int i = 0; i < 48; ++i)
      for (int j = 0; j < 64; ++j) {
        const uint32_t q = v.quant[n][size_t((i >> 4) * 4 + (j >> 4))];
        const uint16_t want = uint16_t((q * uint32_t(int32_t(noise[(j & 7) * 8 + (i & 7)]))) >> 8);
        ASSERT_EQ(c.noise[n][size_t(i * 64 + j)], want) << "picture " << n << " row " << i << " column " << j;
      }
}

// A D picture ends the film: the pictures before it are shown, nothing after it.
TEST_F(Video, DPictureEndsTheFilm) {
  mpegtest::VideoParams p;
  p.width = 40, p.height = 24;
  std::vector<VideoPictureSpec> pics(4);
  const char types[] = "IPDP";
  for (int i = 0; i < 4; ++i) pics[size_t(i)].type = types[i], pics[size_t(i)].source = i;
  const mpegtest::EncodedVideo v = mpegtest::encode_video(p, sources(40, 24, 4, 4.0, 2.0), pics);
  const std::vector<YuvPicture> shown = play(v.stream);
  ASSERT_EQ(shown.size(), 2u);
  expect_close(shown, std::vector<YuvPicture>(v.shown.begin(), v.shown.begin() + 2));
}

// Two groups of pictures at 25 per second, the second one's time code 00:01:02 and 5 pictures.
mpegtest::EncodedVideo two_groups(bool second_group) {
  mpegtest::VideoParams p;
  p.width = 48, p.height = 32;
  p.rate_code = 3;
  std::vector<VideoPictureSpec> pics(6);
  for (int i = 0; i < 6; ++i) {
    pics[size_t(i)].type = i % 3 == 0 ? 'I' : 'P';
    pics[size_t(i)].source = i;
  }
  if (second_group) pics[3].group = mpegtest::TimeCode{0, 1, 2, 5};
  return mpegtest::encode_video(p, sources(48, 32, 6), pics);
}

// The last picture is found from the last group of pictures, whose time code numbers it; a stream of one
// group is decoded from its start.
TEST_F(Video, FinalPictureFromTheLastGroup) {
  for (bool second_group : {true, false}) {
    SCOPED_TRACE(second_group ? "two groups" : "one group");
    const mpegtest::EncodedVideo v = two_groups(second_group);
    Capture capture;
    {
      Watched w(v.stream);
      MOVIEPLAY_renderFinal(w.h, screen, 0, 0);
      capture = w.capture;
    }
    ASSERT_EQ(capture.shown.size(), 1u);
    expect_close(capture.shown, {v.shown.back()});
    EXPECT_EQ(capture.numbers, std::vector<int>{second_group ? 1555 + 3 : 6});
  }
}

// After a seek into the second group while playing, the pictures are numbered from its time code, and the
// clock runs on from the group's time stamp.
TEST_F(Video, FrameNumbersAfterASeekFromTheTimeCode) {
  const mpegtest::EncodedVideo v = two_groups(true);
  const uint8_t group_code[4] = {0, 0, 1, 0xB8};
  const auto second = std::search(v.stream.begin() + 20, v.stream.end(), group_code, group_code + 4);
  ASSERT_NE(second, v.stream.end());
  const std::vector<uint8_t> first_part(v.stream.begin(), second), second_part(second, v.stream.end());
  std::vector<mpegtest::Packet> packets = mpegtest::packetize(0xE0, first_part, 300);
  const size_t first_count = packets.size();
  for (const mpegtest::Packet &q : mpegtest::packetize(0xE0, second_part, 300)) packets.push_back(q);
  for (size_t i = 0; i < packets.size(); ++i) packets[i].pts = i < first_count ? 0.04 * double(i) : 62.2;
  const std::vector<uint8_t> data = mpegtest::mux_system(packets);
  // The pack that carries the second group's first bytes.
  const uint8_t pack_code[4] = {0, 0, 1, 0xBA};
  const auto at = std::search(data.begin(), data.end(), second_part.begin(), second_part.begin() + 12);
  ASSERT_NE(at, data.end());
  const auto pack = std::find_end(data.begin(), at, pack_code, pack_code + 4);
  ASSERT_NE(pack, at);
  Watched w(data);
  MOVIEPLAY_play(w.h);
  MOVIEPLAY_seek(w.h, int(pack - data.begin()));
  w.play_to_the_end();
  EXPECT_EQ(w.info.shown_frame, 1555 + 3);
  const std::vector<int> &numbers = w.capture.numbers;
  // The pictures of the first group shown before the seek come first.
  ASSERT_GE(numbers.size(), 3u);
  EXPECT_EQ(std::vector<int>(numbers.end() - 3, numbers.end()), (std::vector<int>{1555, 1556, 1557}));
}

// Video packets of a system stream, with the sound beside them.
TEST_F(Video, InASystemStream) {
  mpegtest::VideoParams p;
  p.width = 32, p.height = 32;
  std::vector<VideoPictureSpec> pics(4);
  for (int i = 1; i < 4; ++i) pics[size_t(i)].type = 'P', pics[size_t(i)].source = i;
  const mpegtest::EncodedVideo v = mpegtest::encode_video(p, sources(32, 32, 4), pics);
  std::vector<mpegtest::Packet> packets = mpegtest::packetize(0xE0, v.stream, 700, 0.0);
  std::vector<uint8_t> data = mpegtest::mux_system(packets);
  expect_close(play(data), v.shown);
}

// A later sequence header of another size: pictures of both sizes, nothing read outside either.
TEST_F(Video, SizeChangesMidStream) {
  mpegtest::VideoParams small, large;
  small.width = 32, small.height = 16;
  small.sequence_end = false;
  large.width = 64, large.height = 48;
  std::vector<VideoPictureSpec> pics(2);
  pics[1].type = 'P', pics[1].source = 1;
  mpegtest::EncodedVideo a = mpegtest::encode_video(small, sources(32, 16, 2), pics);
  mpegtest::EncodedVideo b = mpegtest::encode_video(large, sources(64, 48, 2), pics);
  std::vector<uint8_t> data = a.stream;
  data.insert(data.end(), b.stream.begin(), b.stream.end());
  std::vector<YuvPicture> want = a.shown;
  want.insert(want.end(), b.shown.begin(), b.shown.end());
  // The information a filter asks for follows the size too.
  const Capture c = play_capture(data, MOVIEPLAY_INFO_MACROBLOCK | MOVIEPLAY_INFO_PIXEL);
  expect_close(c.shown, want);
  std::vector<std::vector<uint16_t>> quant = a.quant;
  quant.insert(quant.end(), b.quant.begin(), b.quant.end());
  EXPECT_EQ(c.quant, quant);
  ASSERT_EQ(c.noise.size(), 4u);
  EXPECT_EQ(c.noise[1].size(), 32u * 16);
  EXPECT_EQ(c.noise[2].size(), 64u * 48);
}

// Truncated and bit-flipped streams, decoded without a display: a clean end, whatever the damage.
TEST(VideoDamage, TruncatedAndFlipped) {
  mpegtest::VideoParams p;
  p.width = 48, p.height = 32;
  std::vector<VideoPictureSpec> pics(4);
  pics[1].type = 'P', pics[1].source = 1;
  pics[2].type = 'B', pics[2].source = 2;
  pics[3].type = 'B', pics[3].source = 3;
  pics[1].choose = [](int mx, int) { return MbChoice{MbMode::Forward, mx * 3 - 5, 4 - mx, 0, 0}; };
  const std::vector<uint8_t> good = mpegtest::encode_video(p, sources(48, 32, 4), pics).stream;
  std::mt19937 rng(11);
  auto run = [](std::vector<uint8_t> data) {
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
    MOVIEPLAY_play(h);
    for (int i = 0; i < 5000 && MOVIEPLAY_status(h) == 1; ++i) SDL_Delay(1);
    EXPECT_NE(MOVIEPLAY_status(h), 1);
    MOVIEPLAY_delete(h);
  };
  for (size_t cut = 0; cut < good.size(); cut += 37) run(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] ^= uint8_t(1 << (rng() % 8));
    run(bad);
  }
}

struct IdctKernel {
  const char *name;
  void (*run)(int16_t *) noexcept;
};

// The kernels this build and this processor can run.
std::vector<IdctKernel> idct_kernels() {
  std::vector<IdctKernel> k = {{"portable", video_idct_portable}, {"chosen", video_idct}};
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::sse2)) k.push_back({"sse2", video_idct_sse2});
  if (suite::cpu::has(suite::cpu::feature::avx2)) k.push_back({"avx2", video_idct_avx2});
#endif
  return k;
}

// IEEE 1180-1990: random blocks in three ranges, both signs; the reference is the IDCT in double precision.
TEST(VideoIdct, Ieee1180) {
  struct Range {
    int low, high;
  } ranges[] = {{-256, 255}, {-5, 5}, {-300, 300}};
  double c[8][8];  // c[x][u]: the DCT basis
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u) c[x][u] = (u ? 1 : std::sqrt(0.5)) * 0.5 * std::cos((2 * x + 1) * u * M_PI / 16);
  const std::vector<IdctKernel> kernels = idct_kernels();
  for (const Range &r : ranges)
    for (int sign : {1, -1}) {
      long long seed = 1;
      auto rand_ieee = [&seed](long low, long high) {
        // The procedure's own generator.
        static const double z = 1.0 / 2147483647.0;
        seed = (seed * 1103515245 + 12345) % 2147483648LL;
        const double x = double(seed) * z;
        return long(x * (high - low + 1)) + low;
      };
      const int blocks = 10000;
      std::vector<std::array<int16_t, 64>> input(blocks);
      std::vector<std::array<int, 64>> reference(blocks);
      for (int b = 0; b < blocks; ++b) {
        int spatial[64];
        for (int i = 0; i < 64; ++i) spatial[i] = int(rand_ieee(r.low, r.high)) * sign;
        // Forward DCT in double, rounded and limited, gives the coefficients.
        double coeff[64];
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
              for (int x = 0; x < 8; ++x) s += spatial[8 * y + x] * c[x][u] * c[y][v];
            coeff[8 * v + u] = std::clamp(std::round(s), -2048.0, 2047.0);
          }
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
              for (int u = 0; u < 8; ++u) s += coeff[8 * v + u] * c[x][u] * c[y][v];
            reference[size_t(b)][size_t(8 * y + x)] = std::clamp(int(std::round(s)), -256, 255);
          }
        for (int i = 0; i < 64; ++i) input[size_t(b)][size_t(i)] = int16_t(coeff[i]);
      }
      for (const IdctKernel &kernel : kernels) {
        double peak = 0, mean_sq_total = 0, mean_total = 0;
        double sq[64] = {}, err[64] = {};
        for (int b = 0; b < blocks; ++b) {
          std::array<int16_t, 64> block = input[size_t(b)];
          kernel.run(block.data());
          for (int i = 0; i < 64; ++i) {
            const double e = block[size_t(i)] - reference[size_t(b)][size_t(i)];
            peak = std::max(peak, std::fabs(e));
            err[i] += e;
            sq[i] += e * e;
            mean_total += e;
            mean_sq_total += e * e;
          }
        }
        SCOPED_TRACE(testing::Message() << kernel.name << " range " << r.low << ".." << r.high << " sign " << sign);
        EXPECT_LE(peak, 1.0);
        for (int i = 0; i < 64; ++i) {
          EXPECT_LE(sq[i] / blocks, 0.06) << "mean square error at " << i;
          EXPECT_LE(std::fabs(err[i]) / blocks, 0.015) << "mean error at " << i;
        }
        EXPECT_LE(mean_sq_total / (64.0 * blocks), 0.02);
        EXPECT_LE(std::fabs(mean_total) / (64.0 * blocks), 0.0015);
      }
    }
}

// Every kernel gives the portable one's bits: dense blocks over the whole coefficient range, sparse ones,
// single coefficients at their extremes, and a block of zeros.
TEST(VideoIdct, KernelsAgree) {
  std::mt19937 rng(1180);
  std::vector<std::array<int16_t, 64>> blocks;
  for (int n = 0; n < 4000; ++n) {
    std::array<int16_t, 64> b{};
    const int range = n % 4 == 0 ? 2048 : n % 4 == 1 ? 300 : 20;
    const int count = n % 3 == 0 ? 64 : int(rng() % 6) + 1;
    for (int i = 0; i < count; ++i) b[rng() % 64] = int16_t(int(rng() % (2 * range)) - range);
    blocks.push_back(b);
  }
  for (int pos = 0; pos < 64; ++pos)
    for (int16_t v : {int16_t(-2048), int16_t(2047)}) {
      std::array<int16_t, 64> b{};
      b[size_t(pos)] = v;
      blocks.push_back(b);
    }
  blocks.push_back({});
  for (const IdctKernel &kernel : idct_kernels())
    for (const auto &b : blocks) {
      std::array<int16_t, 64> want = b, got = b;
      video_idct_portable(want.data());
      kernel.run(got.data());
      ASSERT_EQ(want, got) << kernel.name;
    }
  // The sparse form is the transform of a DC-only block.
  for (int dc = -2048; dc < 2048; ++dc) {
    std::array<int16_t, 64> full{}, sparse{};
    full[0] = sparse[0] = int16_t(dc);
    video_idct(full.data());
    video_idct_dc(sparse.data());
    ASSERT_EQ(full, sparse) << "DC " << dc;
  }
}

}  // namespace
