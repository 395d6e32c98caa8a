// The DirectSound refill thread against the library locks: a control thread changing positions and muting
// while the device plays, and Tambour_Exit from a caller that holds vars twice (Tambour_Lock, then Exit's
// own) while the thread waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "directsound.h"
#include "sound_device.h"
#include "support/device_song.h"

namespace {

class DeviceThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Tambour_InitThreads(), 1); }
  void SetUp() override {
    sound_device::use_virtual(true);
    fills_ = directsound::unlock_count();
    ASSERT_EQ(device_song::start(&drv_ds, "buffer=12"), 0) << Tambour_errno;
    song_ = device_song::module_bytes();
    module_ = Player_LoadMem(song_.data(), static_cast<int>(song_.size()), 64, 0);
    ASSERT_NE(module_, nullptr);
    Player_Start(module_);
    Tambour_Update();
    directsound::wait_for_unlocks(fills_ + 2);
  }
  void TearDown() override {
    Player_Stop();
    Player_Free(module_);
    sound_device::use_virtual(false);
  }

  static constexpr size_t half = 4096;
  unsigned fills_ = 0;
  std::vector<uint8_t> song_;
  Tambour_Module *module_ = nullptr;
};

TEST_F(DeviceThreads, ControlThreadWhileTheDevicePlays) {
  std::atomic<bool> done{false};
  std::thread control([&] {
    for (int i = 0; !done.load(); ++i) {
      Player_SetPosition(static_cast<uint16_t>(i % 2));
      Player_ToggleMute(static_cast<int32_t>(i % 4));
      Voice_SetVolume(static_cast<int8_t>(i % 4), static_cast<uint16_t>(i % 257));
      std::this_thread::yield();
    }
  });
  std::vector<uint8_t> out(half);
  for (unsigned k = 0; k < 40; ++k) {
    ASSERT_TRUE(sound_device::advance(out.data(), out.size()));
    directsound::wait_for_unlocks(fills_ + 3 + k);
  }
  done = true;
  control.join();
  Tambour_Exit();
}

TEST_F(DeviceThreads, ExitWhileLockedEndsTheRefillThread) {
  std::vector<uint8_t> out(half);
  Tambour_Lock();
  // The cursor reaches the second half: the thread wakes and waits for vars, which this thread holds.
  ASSERT_TRUE(sound_device::advance(out.data(), out.size()));
  Tambour_Exit();
  Tambour_Unlock();
  EXPECT_EQ(directsound::unlock_count(), fills_ + 2);  // the waiting fill was given up, not made
  EXPECT_FALSE(sound_device::advance(out.data(), out.size()));
}

}  // namespace
