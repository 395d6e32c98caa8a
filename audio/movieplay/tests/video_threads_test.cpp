// The video thread against the control thread: display, region, filter and playback calls while pictures
// are shown, and deletion in the middle of playback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "movieplay.h"
#include "mpeg_stream.h"
#include "mpeg_system.h"
#include "mpeg_video.h"
#include "mpeg_video_writer.h"

namespace {

std::vector<uint8_t> film(int pictures) {
  mpegtest::VideoParams p;
  p.width = 48, p.height = 32;
  p.rate_code = 8;  // 60 pictures a second, paced by the system clock
  std::vector<mpegtest::YuvPicture> sources;
  std::vector<mpegtest::VideoPictureSpec> pics(static_cast<size_t>(pictures));
  for (int i = 0; i < pictures; ++i) {
    sources.push_back(mpegtest::pattern_picture(48, 32, i));
    pics[size_t(i)].source = i;
    pics[size_t(i)].type = i % 4 == 0 ? 'I' : 'P';
  }
  return mpegtest::encode_video(p, sources, pics).stream;
}

std::atomic<int> updates{0};
void on_update(SDL_Surface *, int32_t, int32_t, uint32_t, uint32_t) { ++updates; }

TEST(VideoThreads, ControlWhileShowing) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  SDL_Surface *screen = SDL_SetVideoMode(96, 64, 32, SDL_SWSURFACE);
  ASSERT_NE(screen, nullptr);
  SDL_mutex *lock = SDL_CreateMutex();
  std::vector<uint8_t> data = film(24);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
  MOVIEPLAY_setdisplay(h, screen, lock, on_update);
  MOVIEPLAY_play(h);
  for (int i = 0; i < 40; ++i) {
    switch (i % 8) {
      case 0: MOVIEPLAY_setdisplay(h, screen, lock, on_update); break;
      case 1: MOVIEPLAY_setdisplayregion(h, 8 * (i % 3), 4, 32, 24); break;
      case 2: {
        MOVIEPLAY_Filter *f = i % 16 == 2 ? MOVIEPLAYfilter_deblocking() : MOVIEPLAYfilter_bilinear();
        MOVIEPLAY_Filter *old = MOVIEPLAY_filter(h, f);
        old->on_destroy(old);
        break;
      }
      case 3: MOVIEPLAY_move(h, i, i / 2); break;
      case 4: MOVIEPLAY_scaleXY(h, 64, 48); break;
      case 5: MOVIEPLAY_setdisplayregion(h, -5, 1000, 4000, 7); break;  // clipped to the picture
      case 6: {
        MOVIEPLAY_PlaybackInfo info;
        MOVIEPLAY_getinfo(h, &info);
        EXPECT_EQ(info.width, 48);
        break;
      }
      default: MOVIEPLAY_pause(h), MOVIEPLAY_pause(h); break;
    }
    SDL_Delay(5);
  }
  MOVIEPLAY_stop(h);
  EXPECT_GT(updates.load(), 0);
  // Deleted while the pictures are being shown.
  MOVIEPLAY_rewind(h);
  MOVIEPLAY_play(h);
  SDL_Delay(30);
  MOVIEPLAY_delete(h);
  SDL_DestroyMutex(lock);
  SDL_Quit();
}

}  // namespace

namespace {

// A time source whose clock the test sets.
class FakeClock : public MPEGaudioaction {
 public:
  std::atomic<double> now{0.0};
  double Time() override { return now; }
  void Play() override {}
  void Stop() override {}
  void Rewind() override {}
  void ResetSynchro(double) override {}
  void Skip(float) override {}
  int GetStatus() override { return 1; }
  void Volume(int) override {}
};

// The pacing against the time source: a clock that stands still holds the pictures back, one far ahead
// lets them all through at once.
TEST(VideoThreads, PacedByTheTimeSource) {
  std::vector<uint8_t> data = film(24);
  SDL_RWops *rw = SDL_RWFromMem(data.data(), int(data.size()));
  MPEGsystem system(rw);
  MPEGstream *stream = system.get_stream(0xE0);
  ASSERT_NE(stream, nullptr);
  stream->next_packet();
  MPEGvideo video(stream);
  ASSERT_EQ(video.ErrorText(), nullptr);
  FakeClock clock;
  video.SetTimeSource(&clock);
  video.Play();
  SDL_Delay(100);
  video.Stop();
  // At 60 pictures a second against a clock at 0, the thread sleeps before the picture 0.01 s ahead.
  EXPECT_LT(video.FramesShown(), 12);
  const int held = video.FramesShown();
  clock.now = 1000.0;
  video.Play();
  for (int i = 0; i < 3000 && video.GetStatus() == 1; ++i) SDL_Delay(1);
  EXPECT_EQ(video.GetStatus(), 0);
  EXPECT_EQ(video.FramesShown(), 24);
  EXPECT_GE(held, 1);
  video.Stop();
  SDL_RWclose(rw);
}

}  // namespace
