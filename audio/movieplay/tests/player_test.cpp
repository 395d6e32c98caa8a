// The player across threads: control calls from one thread while another pulls sound, and deletion in the
// middle of playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "mpeg_ring.h"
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

}  // namespace

namespace {

TEST(Player, SkipOnABareStream) {
  std::vector<uint8_t> data = mptest::layer2_tone(40);
  const std::vector<int16_t> all = mptest::pull_all(data).pcm;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  MOVIEPLAY_rewind(h);
  MOVIEPLAY_skip(h, 0.262f);  // ten frames and a little
  MOVIEPLAY_play(h);
  std::vector<int16_t> rest(all.size());
  const int n = MOVIEPLAY_playAudio(h, reinterpret_cast<Uint8 *>(rest.data()), int(rest.size() * 2));
  ASSERT_EQ(size_t(n), (all.size() - 11 * 2304) * 2);
  // Past the synthesis history's 512 samples the sound is the same as without the skip.
  EXPECT_TRUE(std::equal(rest.begin() + 2048, rest.begin() + n / 2, all.end() - n / 2 + 2048));
  MOVIEPLAY_delete(h);
}

}  // namespace

namespace {

TEST(Player, SeekByTimeWhilePlaying) {
  std::vector<uint8_t> data = mptest::layer2_tone(40);
  const std::vector<int16_t> all = mptest::pull_all(data).pcm;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
  MOVIEPLAY_play(h);
  std::vector<int16_t> rest(all.size());
  // To the end, back to the start, one frame, then the way decoderhub seeks by time.
  ASSERT_EQ(MOVIEPLAY_playAudio(h, reinterpret_cast<Uint8 *>(rest.data()), int(rest.size() * 2)), int(rest.size() * 2));
  EXPECT_EQ(MOVIEPLAY_playAudio(h, reinterpret_cast<Uint8 *>(rest.data()), 4608), 0);
  MOVIEPLAY_rewind(h);
  MOVIEPLAY_play(h);
  ASSERT_EQ(MOVIEPLAY_playAudio(h, reinterpret_cast<Uint8 *>(rest.data()), 4608), 4608);
  ASSERT_EQ(MOVIEPLAY_status(h), 1);
  MOVIEPLAY_rewind(h);
  MOVIEPLAY_skip(h, 0.262f);
  MOVIEPLAY_play(h);
  std::fill(rest.begin(), rest.end(), 0);
  const int n = MOVIEPLAY_playAudio(h, reinterpret_cast<Uint8 *>(rest.data()), int(rest.size() * 2));
  ASSERT_EQ(size_t(n), (all.size() - 11 * 2304) * 2);
  MOVIEPLAY_delete(h);
}

}  // namespace

namespace {

// SDL's disk driver writes what the audio callback mixed: the device path must give the pulled samples.
TEST(Player, DeviceCallbackGivesThePulledSound) {
  const std::vector<uint8_t> data = mptest::layer2_tone(12);
  const std::vector<int16_t> want = mptest::pull_all(data).pcm;
  const std::string file = testing::TempDir() + "movieplay_disk_audio.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data.data()), int(data.size()), nullptr, 1);
  ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
  MOVIEPLAY_play(h);
  for (int waited = 0; MOVIEPLAY_status(h) == 1 && waited < 5000; waited += 5) SDL_Delay(5);
  MOVIEPLAY_delete(h);
  SDL_Quit();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<int16_t> disk;
  if (FILE *f = fopen(file.c_str(), "rb")) {
    int16_t s;
    while (fread(&s, 2, 1, f) == 1) disk.push_back(s);
    fclose(f);
  }
  // The device played silence until the player started: the sound begins where the first sample differs.
  const auto first = [](const std::vector<int16_t> &v) {
    return size_t(std::find_if(v.begin(), v.end(), [](int16_t x) { return x != 0; }) - v.begin());
  };
  const size_t lead = first(disk) - first(want);
  ASSERT_GE(disk.size(), lead + want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), disk.begin() + long(lead)));
  remove(file.c_str());
}

}  // namespace

namespace {

// Many short damaged streams pulled to their end, twice over after it: the decoding thread ends at any
// moment, and a pull that tested it still running must be woken by its end instead of waiting for ever.
TEST(Player, ShortDamagedStreamsAlwaysEnd) {
  std::mt19937 rng(62);
  const std::vector<uint8_t> clean = mptest::layer2_tone(4);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> data(clean.begin(), clean.begin() + long(200 + rng() % (clean.size() - 200)));
    for (int k = 0; k < 6; ++k) data[rng() % data.size()] = uint8_t(rng());
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(data.data(), int(data.size()), nullptr, 0);
    MOVIEPLAY_play(h);
    std::vector<Uint8> buffer(size_t(1 + rng() % 5000));
    int calls = 0, quiet = 0;
    while (quiet < 3 && calls < 10000) {
      ++calls;
      quiet = MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())) < int(buffer.size()) ? quiet + 1 : 0;
    }
    EXPECT_LT(calls, 10000) << round;
    MOVIEPLAY_delete(h);
  }
}

}  // namespace

namespace {

// The decoded-data ring's end: a reader already waiting is woken, slots written before the end are still
// read, and every read after them returns at once.
TEST(Player, TheRingsEndWakesItsReader) {
  MPEG_ring ring(64, 4);
  uint8_t *data = nullptr;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ring.Finish();
  });
  EXPECT_EQ(ring.NextReadBuffer(&data), 0u);
  EXPECT_EQ(data, nullptr);
  writer.join();

  MPEG_ring filled(64, 4);
  std::memset(filled.NextWriteBuffer(), 7, 8);
  filled.WriteDone(8, 0.0);
  filled.Finish();
  ASSERT_EQ(filled.NextReadBuffer(&data), 8u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[7], 7);
  filled.ReadDone();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(filled.NextReadBuffer(&data), 0u);
    EXPECT_EQ(data, nullptr);
  }
}

}  // namespace
