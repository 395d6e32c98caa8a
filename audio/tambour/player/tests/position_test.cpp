// Stepping through the order list while a song plays, and the row the player reports, over a loaded MOD
// rendered tick by tick (882 frames a tick at 44100 Hz and 125 BPM, six ticks a row).
#include <gtest/gtest.h>

#include <vector>

#include "module_writer/mod.h"
#include "tambour.h"

namespace {

constexpr uint32_t kTickFrames = 882;

class Position : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_device = 0;
    md_mixfreq = 44100;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(""), 0);
    mod_writer::module m;
    m.orders = {0, 1, 0, 1, 0};
    m.patterns = {mod_writer::empty_pattern(4), mod_writer::empty_pattern(4)};
    m.patterns[0][0] = {428, 1, 0, 0};
    m.samples.push_back({"s", std::vector<int8_t>(64, 20), 0, 64, 0, 32});
    bytes = mod_writer::write(m);
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    Player_Free(module);
    Tambour_Exit();
  }
  void ticks(uint32_t n) {
    std::vector<int16_t> pcm(2 * kTickFrames);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(VC_WriteBytes(pcm.data(), kTickFrames * 4), kTickFrames * 4);
  }
  std::vector<uint8_t> bytes;
  Tambour_Module *module = nullptr;
};

TEST_F(Position, RowFollowsTheTicks) {
  EXPECT_EQ(Player_GetRow(), 0) << "no module playing";
  Player_Start(module);
  ticks(1);
  EXPECT_EQ(Player_GetRow(), 0);
  ticks(6 * 3);  // three rows on, the first tick of row 3 just played
  EXPECT_EQ(Player_GetRow(), 3);
  ticks(5);
  EXPECT_EQ(Player_GetRow(), 3);
  ticks(1);
  EXPECT_EQ(Player_GetRow(), 4);
  EXPECT_EQ(Player_GetRow(), module->row);
}

TEST_F(Position, PreviousAndNextMoveOneOrderEntryAtTheNextRow) {
  Player_Start(module);
  Player_SetPosition(3);
  ticks(6 * 2 + 1);
  ASSERT_EQ(module->position, 3);
  ASSERT_EQ(Player_GetRow(), 2);
  Player_PrevPosition();
  EXPECT_EQ(module->position, 3) << "the move waits for the next row";
  ticks(1);
  EXPECT_EQ(module->position, 2);
  EXPECT_EQ(Player_GetRow(), 0) << "the entry starts from its first row";
  EXPECT_EQ(Player_Paused(), 0) << "paused only while moving";
  ticks(6 * 5);
  Player_NextPosition();
  ticks(1);
  EXPECT_EQ(module->position, 3);
  EXPECT_EQ(Player_GetRow(), 0);
  EXPECT_EQ(Player_Active(), 1);
}

}  // namespace
