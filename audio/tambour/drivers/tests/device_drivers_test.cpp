// The DirectSound and wave-device drivers on the virtual device, whose clock the tests advance: what comes
// out of the device is exactly the PCM the no-sound driver's pull gives for the same song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "directsound.h"
#include "sound_device.h"
#include "sound_drivers.h"
#include "support/device_song.h"
#include "waveout.h"

namespace {

using device_song::module_bytes;
using device_song::reference_pcm;

// Plays a song through each device driver on a virtual device and compares what is heard with
// reference PCM. Time moves only when a test calls play, but the drivers' refills and done
// messages run on other threads. So the tests wait for a count of buffer unlocks or for the
// device's messages before they move the clock on. Teardown frees the song and exits the library
// before the virtual device is switched off.
class Devices : public ::testing::Test {
 protected:
  void SetUp() override { sound_device::use_virtual(true); }
  void TearDown() override {
    if (module_ != nullptr) {
      Player_Stop();
      Player_Free(module_);
    }
    Tambour_Exit();
    sound_device::use_virtual(false);
  }
  void start_song(Tambour_Driver *driver, const char *options) {
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(device_song::start(driver, options), 0) << Tambour_errno;
    song_ = module_bytes();
    module_ = Player_LoadMem(song_.data(), static_cast<int>(song_.size()), 64, 0);
    ASSERT_NE(module_, nullptr);
    Player_Start(module_);
  }
  std::vector<uint8_t> play(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    EXPECT_TRUE(sound_device::advance(out.data(), bytes));
    return out;
  }

  std::vector<uint8_t> song_;
  Tambour_Module *module_ = nullptr;
};

TEST_F(Devices, RegisteredInDetectionOrder) {
  ASSERT_EQ(device_song::start(&drv_nos, ""), 0);
  EXPECT_EQ(Tambour_DriverByOrdinal(1), &drv_ds);
  EXPECT_EQ(Tambour_DriverByOrdinal(2), &drv_win);
  // The alias is found regardless of case: the driver itself says "winmm".
  EXPECT_EQ(Tambour_DriverFromAlias("WINMM"), 2);
  EXPECT_EQ(Tambour_DriverFromAlias("nosound"), 6);
  EXPECT_EQ(Tambour_DriverByOrdinal(7), nullptr);
  EXPECT_EQ(drv_ds.Detect(), 1);
  EXPECT_EQ(drv_win.Detect(), 1);
}

TEST_F(Devices, DirectSoundBufferOption) {
  // The option is a power of two from 12 to 19: 1 << 12 = 4096. Values outside that range, or not
  // a number, give the default 65536, not the size left by the case before.
  struct {
    const char *options;
    uint32_t half;
  } cases[] = {{"buffer=12", 4096},
               {"buffer=19", 524288},
               {"buffer=20", 65536},
               {"buffer=11", 65536},
               {"buffer=14,globalfocus", 16384},
               {"buffer=x", 65536}};
  for (const auto &c : cases) {
    ASSERT_EQ(device_song::start(&drv_ds, c.options), 0) << c.options;
    EXPECT_EQ(tambour::directsound_half_bytes(), c.half) << c.options;
    Tambour_Exit();
  }
}

// The first update primes half one and starts play; the notification at 0 has the thread fill half two;
// each half boundary the cursor reaches then has the half just left filled.
TEST_F(Devices, DirectSoundRefillsTheHalfNotPlaying) {
  constexpr size_t half = 4096;
  constexpr size_t halves = 8;
  std::vector<uint8_t> expected = reference_pcm(half * halves, halves);
  ASSERT_EQ(expected.size(), half * halves);
  // The count runs on from test to test, so each one measures from its own start.
  unsigned fills = directsound::unlock_count();
  start_song(&drv_ds, "buffer=12");
  Tambour_Update();
  // One unlock comes from the update, which fills half one, the other from the thread, which fills
  // half two.
  directsound::wait_for_unlocks(fills + 2);
  std::vector<uint8_t> heard;
  for (size_t k = 0; k < halves; ++k) {
    std::vector<uint8_t> piece = play(half);
    heard.insert(heard.end(), piece.begin(), piece.end());
    // Without this wait the clock could reach a half before the thread has refilled it.
    directsound::wait_for_unlocks(fills + 3 + static_cast<unsigned>(k));
  }
  ASSERT_EQ(heard.size(), expected.size());
  // Looks for the first differing byte, so a failure shows its position.
  size_t first = 0;
  while (first < heard.size() && heard[first] == expected[first]) ++first;
  EXPECT_EQ(first, heard.size());
  Tambour_Update();  // later updates do nothing until the next start
  EXPECT_EQ(directsound::unlock_count(), fills + 2 + halves);
}

TEST_F(Devices, DirectSoundRestoresLostBuffers) {
  constexpr size_t half = 4096;
  std::vector<uint8_t> expected = reference_pcm(half * 4, 4);
  unsigned fills = directsound::unlock_count();
  start_song(&drv_ds, "buffer=12");
  // Lost before the first fill, so Update itself has to restore the buffer; the second loss below
  // falls to the thread.
  directsound::lose_buffers();
  Tambour_Update();
  directsound::wait_for_unlocks(fills + 2);
  std::vector<uint8_t> heard = play(half);
  directsound::wait_for_unlocks(fills + 3);
  directsound::lose_buffers();
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> piece = play(half);
    heard.insert(heard.end(), piece.begin(), piece.end());
    directsound::wait_for_unlocks(fills + 4 + static_cast<unsigned>(k));
  }
  EXPECT_EQ(heard, expected);
}

TEST_F(Devices, DirectSoundPlaysSilenceWhilePaused) {
  constexpr size_t half = 4096;
  unsigned fills = directsound::unlock_count();
  start_song(&drv_ds, "buffer=12");
  Tambour_Update();
  directsound::wait_for_unlocks(fills + 2);
  Player_TogglePause();
  play(half);  // half one was mixed before the pause; half two, then half one again, after it
  directsound::wait_for_unlocks(fills + 3);
  std::vector<uint8_t> heard = play(2 * half);
  // The advance crosses both boundaries, but the wake event is auto-reset and may merge the two,
  // so only one more fill is certain.
  directsound::wait_for_unlocks(fills + 4);
  // Half two was mixed before the pause and still sounds; half one was refilled after it, with
  // silence.
  EXPECT_FALSE(std::all_of(heard.begin(), heard.begin() + half, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(heard.begin() + half, heard.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Devices, DirectSoundRefusesFloatOutput) {
  md_device = static_cast<uint16_t>(Tambour_DriverFromAlias("ds"));
  ASSERT_EQ(device_song::start(&drv_nos, ""), 0);
  Tambour_Exit();
  md_device = 1;
  md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO | MODE_FLOAT;
  EXPECT_NE(Tambour_Init(""), 0);
  // The driver refuses float before it opens anything.
  EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_FORMAT);
}

TEST_F(Devices, WaveBlocksHold120Milliseconds) {
  // Rate * 120 * bytes per frame / 1000: 44100 * 120 * 4 / 1000 = 21168 for 16-bit stereo, 22050 *
  // 120 / 1000 = 2646 for 8-bit mono.
  struct {
    uint16_t rate;
    uint16_t mode;
    uint32_t bytes;
  } cases[] = {{44100, MODE_16BIT | MODE_STEREO, 21168}, {22050, 0, 2646}, {8000, MODE_16BIT, 1920}};
  for (const auto &c : cases) {
    ASSERT_EQ(device_song::start(&drv_nos, ""), 0);
    Tambour_Exit();
    md_device = 2;
    md_mixfreq = c.rate;
    md_mode = c.mode;
    ASSERT_EQ(Tambour_Init(""), 0);
    EXPECT_EQ(tambour::wave_block_bytes(), c.bytes);
    // The cases leave both bits out, so the driver must have set them.
    EXPECT_EQ(md_mode & (MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS), MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS);
    Tambour_Exit();
  }
}

// Six blocks go out; each done message lets one more be mixed and queued; the device plays them in order.
TEST_F(Devices, WaveDeviceCyclesSixBlocks) {
  constexpr size_t block = 21168;
  // More than the six blocks there are, so the first three are used a second time.
  constexpr size_t blocks = 9;
  std::vector<uint8_t> expected = reference_pcm(block * blocks, blocks);
  start_song(&drv_win, "");
  auto *device = static_cast<waveout::HWAVEOUT>(tambour::wave_device_handle());
  Tambour_Update();
  EXPECT_EQ(tambour::wave_blocks_queued(), 6);
  std::vector<uint8_t> heard;
  for (size_t k = 0; k < blocks; ++k) {
    std::vector<uint8_t> piece = play(block);
    heard.insert(heard.end(), piece.begin(), piece.end());
    // The count drops on the device's thread; read too early, it could still be 6.
    waveout::wait_for_messages(device);
    EXPECT_EQ(tambour::wave_blocks_queued(), 5);
    Tambour_Update();
    EXPECT_EQ(tambour::wave_blocks_queued(), 6);
  }
  EXPECT_EQ(heard, expected);
}

// The blocks still queued come back before they are freed (the sanitizer sees any later read).
TEST_F(Devices, WaveExitDuringPlayback) {
  start_song(&drv_win, "");
  Tambour_Update();
  // Less than one block of 21168 bytes, so all six are still out at exit.
  play(1000);
  Player_Stop();
  Player_Free(module_);
  // Keeps TearDown from freeing the module again.
  module_ = nullptr;
  Tambour_Exit();
  EXPECT_EQ(tambour::wave_device_handle(), nullptr);
  std::vector<uint8_t> none(64);
  EXPECT_FALSE(sound_device::advance(none.data(), none.size()));
}

TEST_F(Devices, WaveDeviceRefusesFloatOutput) {
  ASSERT_EQ(device_song::start(&drv_nos, ""), 0);
  Tambour_Exit();
  md_device = 2;
  md_mode = MODE_16BIT | MODE_STEREO | MODE_FLOAT;
  EXPECT_NE(Tambour_Init(""), 0);
  // Unlike DirectSound, this driver does ask the device; its bad-format answer is turned into this
  // code.
  EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_FORMAT);
}

// Through SDL audio (the dummy device discards): both drivers open, play and close.
TEST(DevicesOnSdl, OpenPlayAndClose) {
  // No fixture here, so the virtual device is not switched on. Only the DirectSound driver has a
  // parser for the buffer option.
  for (Tambour_Driver *driver : {&drv_ds, &drv_win}) {
    ASSERT_EQ(device_song::start(driver, "buffer=12"), 0) << driver->alias << " " << Tambour_errno;
    std::vector<uint8_t> song = module_bytes();
    Tambour_Module *module = Player_LoadMem(song.data(), static_cast<int>(song.size()), 64, 0);
    ASSERT_NE(module, nullptr);
    Player_Start(module);
    // One update is enough: it starts the DirectSound buffer or queues the wave blocks.
    Tambour_Update();
    Player_Stop();
    Player_Free(module);
    Tambour_Exit();
  }
}

}  // namespace
