// The player across threads: control calls from one thread while another pulls sound, and deletion in the
// middle of playback.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/frames.h"
#include "support/pull.h"

namespace {

TEST(Player, ControlWhilePulling) {
  std::vector<uint8_t> data = mptest::layer2_tone(80);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  MOVIEPLAY_play(h);
  std::atomic<bool> done{false};
  std::atomic<long> pulled{0};
  // The puller and the control thread take turns through the handle's own rules: pulling never overlaps a
  // rewind, which deletes the ring.
  std::mutex order;
  std::thread puller([&] {
    std::vector<Uint8> buffer(1000);
    while (!done) {
      std::lock_guard<std::mutex> hold(order);
      pulled += MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
    }
  });
  for (int i = 0; i < 30; ++i) {
    std::lock_guard<std::mutex> hold(order);
    switch (i % 4) {
      case 0: MOVIEPLAY_stop(h); break;
      case 1: MOVIEPLAY_play(h); break;
      case 2: MOVIEPLAY_seek(h, int(data.size() / 2)); break;
      default: MOVIEPLAY_rewind(h), MOVIEPLAY_play(h); break;
    }
  }
  done = true;
  puller.join();
  EXPECT_GT(pulled, 0);
  MOVIEPLAY_delete(h);
}

TEST(Player, StatusFollowsTheSound) {
  std::vector<uint8_t> data = mptest::layer3_silence(10, false);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  EXPECT_EQ(MOVIEPLAY_status(h), 0);
  MOVIEPLAY_play(h);
  EXPECT_EQ(MOVIEPLAY_status(h), 1);
  std::vector<Uint8> buffer(1 << 20);
  EXPECT_EQ(MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())), 10 * 1152 * 4);
  EXPECT_EQ(MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())), 0);
  EXPECT_EQ(MOVIEPLAY_status(h), 0);
  // Looping restarts the finished film when asked for the status.
  MOVIEPLAY_loop(h, 1);
  EXPECT_EQ(MOVIEPLAY_status(h), 1);
  EXPECT_EQ(MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())), 10 * 1152 * 4);
  MOVIEPLAY_delete(h);
}

TEST(Player, DeleteDuringPlayback) {
  std::vector<uint8_t> data = mptest::layer2_tone(200);
  for (int i = 0; i < 5; ++i) {
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
    MOVIEPLAY_play(h);
    std::vector<Uint8> buffer(3000);
    MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
    MOVIEPLAY_delete(h);
  }
}

TEST(Player, DeviceOutputWithTheDummyDriver) {
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
  std::vector<uint8_t> data = mptest::layer2_tone(20);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 1);
  EXPECT_EQ(MOVIEPLAY_error(h), nullptr);
  MOVIEPLAY_play(h);
  SDL_Delay(50);
  MOVIEPLAY_stop(h);
  MOVIEPLAY_delete(h);
  SDL_Quit();
}

}  // namespace
