// The library locks with threads: one thread pumps the output (Tambour_Update renders under the vars lock)
// while another changes positions, speed and muting; a caller holding Tambour_Lock still loads, starts and
// shuts down without deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "module_writer/mod.h"
#include "tambour.h"

namespace {

std::vector<uint8_t> module_bytes() {
  mod_writer::module m;
  m.orders = {0, 0, 0, 0};
  m.patterns = {mod_writer::empty_pattern(4)};
  for (int r = 0; r < 64; r += 2) m.patterns[0][static_cast<size_t>(r * 4 + r % 4)] = {428, 1, 0xA, 0x01};
  m.samples.push_back({"s", std::vector<int8_t>(256, 40), 0, 64, 0, 128});
  return mod_writer::write(m);
}

class Threads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(Tambour_InitThreads(), 1);
    ASSERT_EQ(Tambour_InitThreads(), 1);
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_device = 0;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override { Tambour_Exit(); }
};

TEST_F(Threads, ControlCallsRaceNoRendering) {
  auto bytes = module_bytes();
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 8, 0);
  ASSERT_NE(m, nullptr);
  m->wrap_at_end = 1;
  Player_Start(m);
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    for (int i = 0; i < 300 && !stop; ++i) Tambour_Update();
  });
  for (int i = 0; i < 300; ++i) {
    Player_SetPosition(static_cast<uint16_t>(i % 4));
    Player_SetSpeed(static_cast<uint16_t>(1 + i % 8));
    Player_ToggleMute(i % 4);
    Player_NextPosition();
    Tambour_VoiceInfo info[8];
    Player_QueryVoices(8, info);
    Voice_SetVolume(static_cast<int8_t>(i % 4), 100);
  }
  stop = true;
  pump.join();
  Player_Free(m);
}

TEST_F(Threads, HeldLocksStillLoadStartAndExit) {
  auto bytes = module_bytes();
  Tambour_Lock();
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 8, 0);
  ASSERT_NE(m, nullptr);
  Player_Start(m);
  Tambour_Update();
  Player_Free(m);
  Tambour_Exit();
  Tambour_Unlock();
  // Another thread gets the locks once they are let go.
  std::thread other([] {
    Tambour_Lock();
    Tambour_Unlock();
  });
  other.join();
}

}  // namespace
