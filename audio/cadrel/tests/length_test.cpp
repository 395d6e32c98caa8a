// Song length and loop detection over songs made in place: rows timed by speed and tempo, jumps, breaks,
// pattern delays and loops; backward jumps that loop for ever; what follows a position; Debian's modules.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cadrel.h"
#include "cadrel_song.h"
#include "real_files.h"
#include "support/modules.h"

using namespace cadreltest;

namespace {

// A 4-channel song of `patterns` patterns of `rows` rows, played in order, at speed 6 and tempo 125.
std::unique_ptr<CSoundFile> Song(uint32_t patternCount, uint32_t rows) {
  auto song = std::make_unique<CSoundFile>();
  song->channelCount = 4;
  song->type = TypeIt;
  song->defaultSpeed = 6;
  song->defaultTempo = 125;
  for (uint32_t p = 0; p < patternCount; ++p) {
    song->patterns[p] = CSoundFile::AllocatePattern(rows, 4);
    song->patternRows[p] = static_cast<uint16_t>(rows);
    song->orders[p] = static_cast<uint8_t>(p);
  }
  return song;
}

_MODCOMMAND &Cell(CSoundFile &song, uint32_t p, uint32_t row, uint32_t c) { return song.patterns[p][row * 4 + c]; }

TEST(Length, RowsBySpeedAndTempo) {
  EXPECT_EQ(Song(1, 4)->GetLength(false, true), 0u);  // 4 x 6 x 2500 / 125 = 480 ms
  EXPECT_EQ(Song(1, 26)->GetLength(false, true), 3u);  // 3120 ms
  auto fast = Song(2, 64);
  Cell(*fast, 0, 0, 1) = {0, 0, VolNone, CmdSpeed, 0, 3};
  Cell(*fast, 1, 0, 2) = {0, 0, VolNone, CmdTempo, 0, 250};
  // 64 rows x 3 x 20 ms, then 64 x 3 x 10 ms: 3840 + 1920 ms.
  EXPECT_EQ(fast->GetLength(false, true), 6u);
  EXPECT_EQ(Cadrel_GetLength(fast.get()), 6000);
}

TEST(Length, JumpsBreaksDelaysAndLoops) {
  // The last row jumps back to order 0: one pass.
  auto loop = Song(2, 64);
  Cell(*loop, 1, 63, 0) = {0, 0, VolNone, CmdPositionJump, 0, 0};
  EXPECT_EQ(loop->GetLength(false, true), 15u);  // 128 rows x 120 ms = 15.36 s
  // A break to row 32 of the next order counts its rows from 32 on.
  auto brk = Song(2, 64);
  Cell(*brk, 0, 63, 3) = {0, 0, VolNone, CmdPatternBreak, 0, 32};
  EXPECT_EQ(brk->GetLength(false, true), 12u);  // 96 rows: 11.52 s
  // A forward position jump skips what lies between.
  auto skip = Song(3, 64);
  Cell(*skip, 0, 0, 0) = {0, 0, VolNone, CmdPositionJump, 0, 2};
  EXPECT_EQ(skip->GetLength(false, true), 8u);  // 65 rows: 7.8 s
  // Pattern delay S6x adds ticks, EEx rows' worth of ticks; E6x repeats since E60.
  auto delay = Song(1, 10);
  Cell(*delay, 0, 0, 0) = {0, 0, VolNone, CmdS3mExtended, 0, 0x6F};  // +15 ticks: 21 x 20 ms
  Cell(*delay, 0, 1, 1) = {0, 0, VolNone, CmdModExtended, 0, 0xE4};  // +24 ticks: 30 x 20 ms
  EXPECT_EQ(delay->GetLength(false, true), 2u);  // 420 + 600 + 8 x 120 = 1980 ms
  auto patternLoop = Song(1, 20);
  Cell(*patternLoop, 0, 10, 0) = {0, 0, VolNone, CmdModExtended, 0, 0x60};
  Cell(*patternLoop, 0, 14, 0) = {0, 0, VolNone, CmdModExtended, 0, 0x63};
  // Rows 10..13 (480 ms) played three more times: 20 x 120 + 1440 ms.
  EXPECT_EQ(patternLoop->GetLength(false, true), 4u);
  // Order entries above 239 are stepped over; the end mark and an absent pattern end the song.
  auto marks = Song(2, 64);
  marks->orders[0] = OrderSkip;
  marks->orders[1] = 0;
  marks->orders[2] = 7;
  EXPECT_EQ(marks->GetLength(false, true), 8u);  // 64 rows: 7.68 s
}

TEST(Length, AdjustKeepsSpeedAndTempoAndStopsWhereAsked) {
  auto song = Song(2, 64);
  Cell(*song, 0, 0, 1) = {0, 0, VolNone, CmdSpeed, 0, 4};
  Cell(*song, 0, 1, 2) = {0, 0, VolNone, CmdTempo, 0, 150};
  Cell(*song, 0, 2, 2) = {0, 0, VolNone, CmdTempo, 0, 0};  // IT: the channel's last tempo again
  Cell(*song, 0, 3, 2) = {0, 0, VolNone, CmdTempo, 0, 0x12};  // slide up by 2
  song->nextOrder = 1;
  song->nextRow = 0;
  song->GetLength(true, false);
  EXPECT_EQ(song->speed, 4u);
  EXPECT_EQ(song->tempo, 152u);
  song->GetLength(false, true);
  EXPECT_EQ(song->tempo, 152u);  // without adjust nothing is kept
}

TEST(Length, BackwardJumpsAndTheEnd) {
  auto song = Song(2, 64);
  EXPECT_FALSE(song->IsValidBackwardJump(1, 10, 0, 0));  // to an earlier order: the song loops
  EXPECT_TRUE(song->IsValidBackwardJump(0, 10, 1, 0));
  EXPECT_TRUE(song->IsValidBackwardJump(0, 10, 0, 20));  // a later row of the same pattern: it ends
  // Back to row 5 of the same pattern, whose row 10 is the jump again: for ever.
  EXPECT_FALSE(song->IsValidBackwardJump(0, 10, 0, 5));
  EXPECT_FALSE(song->IsValidBackwardJump(240, 0, 0, 0));
  Cell(*song, 0, 20, 0) = {0, 0, VolNone, CmdSpeed, 0, 3};
  Cell(*song, 1, 0, 0) = {0, 0, VolNone, CmdModExtended, 0, 0xE1};
  song->orders[2] = OrderEnd;
  EXPECT_NE(song->IsSongFinished(0, 10), 0u);  // only speed and EEx follow
  Cell(*song, 1, 5, 3).note = 61;
  EXPECT_EQ(song->IsSongFinished(0, 10), 0u);
}

TEST(Length, DebianModulesHavePlausibleLengths) {
  size_t seen = 0;
  for (const char *package :
       {"pingus-data", "bomberclone-data", "tecnoballz-data", "circuslinux-data", "njam-data", "ceferino-data"}) {
    for (const char *ext : {".it", ".s3m", ".xm", ".mod"}) {
      for (const auto &path : testfiles::files_under(std::string(TEST_DATA_DIR) + "/" + package, ext, true)) {
        SCOPED_TRACE(path);
        auto song = load_song(testfiles::read_file(path));
        ASSERT_NE(song, nullptr);
        const uint32_t seconds = song->GetLength(false, true);
        EXPECT_GT(seconds, 0u);
        EXPECT_LT(seconds, 1800u);
        ++seen;
      }
    }
  }
  if (seen == 0) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
}

}  // namespace
