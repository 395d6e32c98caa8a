// The video decoder: whole streams of the test-side writer (I, P and B pictures) decoded without a display,
// in pictures per second at 352 x 240 and 720 x 480, and the inverse DCT per 8 x 8 block, full and DC-only.
#include <cstring>
#include <vector>

#include "movieplay.h"
#include "mpeg_video.h"
#include "mpeg_video_writer.h"
#include "suite_bench.h"

namespace {

std::vector<uint8_t> stream(int w, int h, int groups) {
  mpegtest::VideoParams p;
  p.width = w, p.height = h;
  p.sequence_end = false;
  std::vector<mpegtest::YuvPicture> sources;
  for (int i = 0; i < 6; ++i) sources.push_back(mpegtest::pattern_picture(w, h, i, 1.5, 0.5));
  // Coded order I P B B P B B: shown as I B B P B B P.
  const char *types = "IPBBPBB";
  const int source[] = {0, 3, 1, 2, 5, 4, 4};
  std::vector<mpegtest::VideoPictureSpec> pics;
  for (int i = 0; i < 7; ++i) {
    mpegtest::VideoPictureSpec s;
    s.type = types[i];
    s.source = source[i] % 6;
    s.quant = 6;
    if (s.type != 'I')
      s.choose = [](int mx, int my) {
        return mpegtest::MbChoice{(mx + my) % 7 == 0 ? mpegtest::MbMode::Skip : mpegtest::MbMode::Forward, 3, 1, 0, 0};
      };
    pics.push_back(s);
  }
  const std::vector<uint8_t> one = mpegtest::encode_video(p, sources, pics).stream;
  std::vector<uint8_t> all;
  for (int g = 0; g < groups; ++g) all.insert(all.end(), one.begin(), one.end());
  return all;
}

void decode(const char *name, int w, int h) {
  std::vector<uint8_t> data = stream(w, h, 4);
  int shown = 0;
  const double t = suite_bench::seconds_per_call([&] {
    MOVIEPLAY_PlaybackInfo info;
    MOVIEPLAY_Handle *m = MOVIEPLAY_new_data(data.data(), int(data.size()), &info, 0);
    MOVIEPLAY_renderFrame(m, 0x7FFFFFFF);
    MOVIEPLAY_getinfo(m, &info);
    shown = info.shown_frame;
    MOVIEPLAY_delete(m);
  });
  suite_bench::report(name, shown / t, "pictures/s");
}

}  // namespace

int main() {
  decode("movieplay video decode 352x240 IPB", 352, 240);
  decode("movieplay video decode 720x480 IPB", 720, 480);
  // Blocks in batches, so that reading the clock does not weigh on a figure of a few nanoseconds.
  constexpr int kBatch = 1024;
  static int16_t blocks[kBatch][64], source[kBatch][64];
  for (int n = 0; n < kBatch; ++n)
    for (int i = 0; i < 64; ++i) source[n][i] = int16_t(((i + n) * 37 % 61) - 30);
  auto per_block = [&](void (*idct)(int16_t *) noexcept) {
    std::memcpy(blocks, source, sizeof blocks);
    return suite_bench::seconds_per_call([&] {
             for (auto &b : blocks) idct(b);
             suite_bench::keep(blocks[5][5]);
           }) /
           kBatch * 1e9;
  };
  suite_bench::report("movieplay inverse DCT", per_block(video_idct), "ns/block");
  suite_bench::report("movieplay inverse DCT, portable", per_block(video_idct_portable), "ns/block");
#if SUITE_X86_SIMD
  suite_bench::report("movieplay inverse DCT, SSE2", per_block(video_idct_sse2), "ns/block");
#endif
  suite_bench::report("movieplay inverse DCT, DC only", per_block(video_idct_dc), "ns/block");
  return 0;
}
