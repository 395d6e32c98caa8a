// What a program wires into SDL: the audio pull in the form of SDL's audio callback, and pictures shown at a
// whole multiple of their size.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "movieplay.h"
#include "mpeg_video_writer.h"
#include "support/frames.h"
#include "support/pull.h"

namespace {

TEST(AudioCallback, PullsAsPlayAudioDoes) {
  std::vector<uint8_t> data = mptest::layer2_tone(6);
  // The reference comes from a separate pull of the same data, so it shares no state with the
  // handle below.
  const std::vector<int16_t> want = mptest::pull_all(data).pcm;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
  SDL_AudioSpec spec{};
  MOVIEPLAY_wantedSpec(h, &spec);
  // What SDL_OpenAudio would be given: SDL's callback returns nothing, the pull the bytes it mixed.
  spec.callback = [](void *user, Uint8 *stream, int len) { MOVIEPLAY_playAudioSDL(user, stream, len); };
  // SDL passes userdata as the callback's first argument, which is how the captureless lambda
  // finds its handle.
  spec.userdata = h;
  MOVIEPLAY_actualSpec(h, &spec);
  MOVIEPLAY_play(h);
  std::vector<int16_t> got;
  std::vector<uint8_t> block(4096);
  // Each round adds samples even if the pull mixed nothing, so missing sound shows as a mismatch
  // in the comparison and not as an endless loop.
  for (int i = 0; i < 1000 && got.size() < want.size(); ++i) {
    std::fill(block.begin(), block.end(), 0);  // SDL hands the callback silence to mix into
    spec.callback(spec.userdata, block.data(), int(block.size()));
    // A block is 2048 samples; the last one is cut to what is still wanted, which leaves out the
    // silence after the end.
    const size_t n = std::min(block.size() / 2, want.size() - got.size());
    const int16_t *s = reinterpret_cast<const int16_t *>(block.data());
    got.insert(got.end(), s, s + n);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(MOVIEPLAY_playAudioSDL(h, block.data(), int(block.size())), 0) << "the sound has ended";
  MOVIEPLAY_delete(h);
}

// The size from the latest update and the number of updates since the last reset. It lives at file
// scope because on_update gets no user pointer.
struct Shown {
  int calls = 0;
  uint32_t width = 0, height = 0;
};
Shown shown;
void on_update(SDL_Surface *, int32_t, int32_t, uint32_t width, uint32_t height) {
  ++shown.calls;
  shown.width = width;
  shown.height = height;
}

class Display : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SDL reads the driver name during SDL_Init, so it must be set first; the dummy driver needs
    // no real display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    // The surface belongs to SDL and is shared by the suite's tests: they must not free it,
    // SDL_Quit does.
    screen = SDL_SetVideoMode(160, 120, 32, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr);
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  static SDL_Surface *screen;
};
SDL_Surface *Display::screen = nullptr;

// Encodes three pictures, number i from test pattern i, and returns the bare video stream without
// system packets.
std::vector<uint8_t> film(int w, int h) {
  mpegtest::VideoParams p;
  p.width = w, p.height = h;
  std::vector<mpegtest::YuvPicture> sources;
  std::vector<mpegtest::VideoPictureSpec> pics(3);
  for (int i = 0; i < 3; ++i) {
    sources.push_back(mpegtest::pattern_picture(w, h, i));
    pics[size_t(i)].source = i;
  }
  return mpegtest::encode_video(p, sources, pics).stream;
}

TEST_F(Display, ScaleMultipliesThePictureSize) {
  for (int scale : {1, 2, 3}) {
    std::vector<uint8_t> data = film(48, 32);
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
    ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
    MOVIEPLAY_setdisplay(h, screen, nullptr, on_update);
    MOVIEPLAY_scale(h, scale);
    // Cleared just before rendering, so the checks see only this render's updates; 48x32 at scale
    // 3 must arrive as 144x96.
    shown = {};
    MOVIEPLAY_renderFrame(h, 2);
    EXPECT_GT(shown.calls, 0) << scale;
    EXPECT_EQ(shown.width, 48u * unsigned(scale));
    EXPECT_EQ(shown.height, 32u * unsigned(scale));
    MOVIEPLAY_delete(h);
  }
}

// The products are not wrapped: a size beyond the 16 bits of the display region is held as the largest one,
// a negative one as 0.
TEST_F(Display, ScaleByAnyFactor) {
  // With 24x16 pictures, 2730 is the last factor whose width fits (65520); 2731 gives 65544, held
  // at 65535, while the height 43696 still fits, so each side is limited on its own. 4096 takes
  // the height to 65536, one too many. The larger factors catch 32-bit wrapping: 268435456 * 16 is
  // 2^32, which would wrap to 0, and -134217728 * 24 would wrap to a positive number.
  const struct {
    int scale;
    uint32_t width, height;
  } cases[] = {
      {1, 24, 16},
      {2730, 65520, 43680},
      {2731, 65535, 43696},
      {4096, 65535, 65535},
      {134217728, 65535, 65535},
      {268435456, 65535, 65535},
      {INT_MAX, 65535, 65535},
      {0, 0, 0},
      {-1, 0, 0},
      {-134217728, 0, 0},
      {INT_MIN, 0, 0},
  };
  std::vector<uint8_t> data = film(24, 16);
  for (const auto &c : cases) {
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
    ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
    MOVIEPLAY_setdisplay(h, screen, nullptr, on_update);
    MOVIEPLAY_scale(h, c.scale);
    shown = {};
    MOVIEPLAY_renderFrame(h, 0);
    // An update is expected even when the size is 0 by 0; without this check the cleared record
    // would pass those cases.
    EXPECT_GT(shown.calls, 0) << c.scale;
    EXPECT_EQ(shown.width, c.width) << c.scale;
    EXPECT_EQ(shown.height, c.height) << c.scale;
    MOVIEPLAY_delete(h);
  }
  // Sizes given outright are held the same way.
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  MOVIEPLAY_setdisplay(h, screen, nullptr, on_update);
  MOVIEPLAY_scaleXY(h, 70000, -5);
  // The height expected below equals the cleared value, so it is the width of 65535 that proves an
  // update came.
  shown = {};
  MOVIEPLAY_renderFrame(h, 0);
  EXPECT_EQ(shown.width, 65535u);
  EXPECT_EQ(shown.height, 0u);
  MOVIEPLAY_delete(h);
}

// An audio stream has no picture size to multiply; the call must leave the handle without an
// error.
TEST_F(Display, ScaleWithoutVideoDoesNothing) {
  std::vector<uint8_t> data = mptest::layer2_tone(2);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
  MOVIEPLAY_scale(h, 4);
  EXPECT_EQ(MOVIEPLAY_error(h), nullptr);
  MOVIEPLAY_delete(h);
}

}  // namespace
