// Song length and loop detection over songs made in place: rows timed by speed and tempo, jumps, breaks,
// pattern delays and loops; backward jumps that loop for ever; what follows a position; Debian's modules.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cadrel.h"
#include "cadrel_song.h"
#include "real_files.h"
#include "support/shared_writer.h"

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
  // Rows of 6 x 882 frames (4 x 6 x 2500 / 125 = 480 ms), then the 100 ms closing fade.
  EXPECT_EQ(Song(1, 4)->GetLength(false, true), 1u);  // 580 ms
  EXPECT_EQ(Song(1, 3)->GetLength(false, true), 0u);  // 460 ms
  EXPECT_EQ(Song(1, 26)->GetLength(false, true), 3u);  // 3220 ms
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
  Cell(*song, 0, 3, 2) = {0, 0, VolNone, CmdTempo, 0, 0x12};  // slide up by 2, twice as playback does
  song->nextOrder = 1;
  song->nextRow = 0;
  song->GetLength(true, false);
  EXPECT_EQ(song->speed, 4u);
  EXPECT_EQ(song->tempo, 154u);
  song->speed = 6;
  song->GetLength(false, true);
  EXPECT_EQ(song->speed, 6u);  // without adjust nothing is kept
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

// Frames Cadrel_Read gives until the end.
uint64_t PlayedFrames(const bytes &image) {
  Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
  if (f == nullptr) return 0;
  std::vector<int16_t> pcm(2 * 4096);
  uint64_t frames = 0;
  for (int32_t got; frames < 44100u * 3600;) {
    if ((got = Cadrel_Read(f, pcm.data(), 4 * 4096)) <= 0) break;
    frames += static_cast<uint64_t>(got) / 4;
  }
  Cadrel_Unload(f);
  return frames;
}

uint32_t Seconds(uint64_t frames) { return static_cast<uint32_t>((frames * 1000 / 44100 + 500) / 1000); }

TEST(Length, EqualsWhatPlaybackPlays) {
  Cadrel_Settings saved, s;
  Cadrel_GetSettings(&saved);
  s = {0, 2, 16, 44100, 0, 0, 0, 0, 0, 0, 0, 0};
  // S3M letters: A speed, B jump, C break, S extended, T tempo.
  struct Case {
    const char *what;
    std::vector<cadreltest::Cell> cells;
    std::vector<uint8_t> orders;
    int loops;
  } cases[] = {
      {"tempo slides",
       {{0, 0, 0, 0, 20, 0x83}, {5, 1, 0, 0, 20, 0x05}, {6, 1, 0, 0, 20, 0}, {40, 2, 0, 0, 20, 0x1F}},
       {0, 0},
       0},
      {"pattern loop and delays",
       {{8, 0, 0, 0, 19, 0xB0}, {11, 0, 0, 0, 19, 0xB3}, {20, 1, 0, 0, 19, 0xE3}, {30, 2, 0, 0, 19, 0x67}},
       {0, 0},
       0},
      {"last row jumps back, ignored", {{63 + 256, 0, 0, 0, 2, 0}, {10, 1, 0, 0, 20, 0x99}}, {0, 1}, 0},
      {"break and forward jump", {{12, 3, 0, 0, 3, 0x20}, {50 + 256, 0, 0, 0, 2, 3}}, {0, 1, 0, 0}, 0},
      {"speed 0 with nothing after it fades out", {{2, 0, 61, 1, 0, 0}, {20, 1, 0, 0, 1, 0}}, {0, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cadreltest::Song song;
    song.patternRows = {64, 64};
    song.orders = c.orders;
    song.cells = c.cells;
    Sample beep;
    for (int i = 0; i < 64; ++i) beep.frames.push_back(static_cast<int16_t>(i % 16 < 8 ? 50 : -50));
    beep.loop = true;
    beep.loopEnd = 64;
    song.samples = {beep};
    s.loop_count = c.loops;
    Cadrel_SetSettings(&s);
    const bytes image = build_s3m(song);
    auto loaded = load_song(image);
    ASSERT_NE(loaded, nullptr);
    loaded->initialRepeatCount = c.loops;
    const uint64_t played = PlayedFrames(image);
    EXPECT_GT(played, 44100u);
    EXPECT_EQ(loaded->ScanLength(false, true), played);
    EXPECT_EQ(loaded->GetLength(false, true), Seconds(played)) << played;
  }
  Cadrel_SetSettings(&saved);
}

// A jump back ends the pass the length counts, whatever the loop count says and whatever orders follow the
// jump; playback with loop count 0 goes on past the jump into them.
TEST(Length, AJumpBackEndsThePass) {
  for (int loops : {0, 2, -1}) {
    SCOPED_TRACE(loops);
    // Orders 0, 1, 0, 1; the last row of pattern 1 jumps back to order 0: 128 rows of 120 ms and the fade.
    auto song = Song(2, 64);
    song->orders[2] = 0;
    song->orders[3] = 1;
    Cell(*song, 1, 63, 0) = {0, 0, VolNone, CmdPositionJump, 0, 0};
    song->initialRepeatCount = song->repeatCount = loops;
    EXPECT_EQ(song->GetLength(false, true), 15u);  // 15.46 s
    // Back to an earlier row of the same order: 64 + 41 rows.
    auto same = Song(2, 64);
    Cell(*same, 1, 40, 0) = {0, 0, VolNone, CmdPositionJump, 0, 1};
    Cell(*same, 1, 40, 1) = {0, 0, VolNone, CmdPatternBreak, 0, 10};
    same->initialRepeatCount = same->repeatCount = loops;
    EXPECT_EQ(same->GetLength(false, true), 13u);  // 12.7 s
  }
  Cadrel_Settings saved, s;
  Cadrel_GetSettings(&saved);
  s = {0, 2, 16, 44100, 0, 0, 0, 0, 0, 0, 0, 0};
  Cadrel_SetSettings(&s);
  cadreltest::Song onward;
  onward.patternRows = {64, 64};
  onward.orders = {0, 1, 0, 1};
  onward.cells = {{63 + 256, 0, 0, 0, 2, 0}, {0, 1, 61, 1, 0, 0}};
  Sample beep;
  for (int i = 0; i < 64; ++i) beep.frames.push_back(static_cast<int16_t>(i % 16 < 8 ? 50 : -50));
  onward.samples = {beep};
  const uint64_t played = PlayedFrames(build_s3m(onward));
  EXPECT_EQ(Seconds(played), 31u);  // four patterns: 30.72 s and the fade
  EXPECT_EQ(load_song(build_s3m(onward))->GetLength(false, true), 15u);
  Cadrel_SetSettings(&saved);
}

// An S3M of `orders` orders of one 64-row pattern at speed 127 (A FF), tempo 32 and a pattern delay SEF on
// every row: rows of 2032 ticks of 3445 frames at 44100 Hz, 7000240 frames, and 64 of them an order; with
// `loop`, SB0 and SBF around the whole pattern play 15 more passes of its rows 1..63 (the delayed loop row
// is not played again): 1009 rows an order.
bytes SlowSong(uint8_t orders, bool loop) {
  cadreltest::Song song;
  song.patternRows = {64};
  song.orders.assign(orders, 0);
  const uint8_t speed = 1, extended = 19, tempo = 20;  // S3M letters A, S, T
  song.cells = {{0, 0, 61, 1, speed, 0xFF}, {0, 1, 0, 0, tempo, 0x20}};
  for (int row = 0; row < 64; ++row) song.cells.push_back({row, 2, 0, 0, extended, 0xEF});
  if (loop) {
    song.cells.push_back({0, 3, 0, 0, extended, 0xB0});
    song.cells.push_back({63, 3, 0, 0, extended, 0xBF});
  }
  Sample beep;
  for (int i = 0; i < 32; ++i) beep.frames.push_back(static_cast<int16_t>(i % 8 < 4 ? 40 : -40));
  song.samples = {beep};
  return build_s3m(song);
}

struct NoTimeLimit {
  Cadrel_Settings saved;
  NoTimeLimit() {
    Cadrel_GetSettings(&saved);
    const Cadrel_Settings plain = {0, 2, 16, 44100, 0, 0, 0, 0, 0, 0, 0, 0};
    Cadrel_SetSettings(&plain);
    Cadrel_SetTimeLimit(0);
  }
  ~NoTimeLimit() {
    Cadrel_SetTimeLimit(CADREL_DEFAULT_TIME_LIMIT);
    Cadrel_SetSettings(&saved);
  }
};

// Songs that last longer than an int32 of milliseconds: the length is computed whole and held at the
// largest the result holds, also where the time limit ends the song just below or above it.
TEST(Length, MillisecondsPastTheInt32LimitAreHeldAtTheLargest) {
  NoTimeLimit unlimited;
  const struct {
    const char *what;
    uint8_t orders;
    bool loop;
    uint32_t limit;  // seconds, 0 none
    uint32_t seconds;  // frames / 44100, rounded
    int32_t ms;
  } cases[] = {
      {"one order", 1, false, 0, 10159, 10159000},  // 448015360 frames and the fade
      {"16 orders", 16, false, 0, 162545, 162545000},
      {"13 orders of loops", 13, true, 0, 2082135, 2082135000},  // 91822152490 frames
      {"14 orders of loops", 14, true, 0, 2242299, INT32_MAX},
      {"16 orders of loops", 16, true, 0, 2562628, INT32_MAX},
      {"32 orders of loops", 32, true, 0, 5125255, INT32_MAX},
      {"limit just below", 32, true, 2147483, 2147483, 2147483000},
      {"limit just above", 32, true, 2147484, 2147484, INT32_MAX},
      {"limit far above", 32, true, 4000000, 4000000, INT32_MAX},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Cadrel_SetTimeLimit(c.limit);
    const bytes image = SlowSong(c.orders, c.loop);
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetLength(false, true), c.seconds);
    EXPECT_EQ(Cadrel_GetLength(f), c.ms);
    Cadrel_Unload(f);
  }
}

// A seek in such a song lands where its time lies in rows: the order of that row (each pattern's notes are
// on its row 0, where the seek moves back to).
TEST(Length, SeeksPastTheInt32LimitLandInTheirOrder) {
  NoTimeLimit unlimited;
  const struct {
    uint8_t orders;
    bool loop;
    int32_t ms;
    int32_t order;  // orders x 64 rows x ms / length, in orders
  } cases[] = {
      {8, false, 30000000, 2},  // 81273000 ms
      {16, true, 1000000000, 6},  // 2562628000 ms
      {16, true, 2000000000, 12}, {16, true, INT32_MAX, 13}, {32, true, 1000000000, 6},  // 5125255000 ms
      {32, true, 2000000000, 12},
  };
  std::vector<int16_t> frame(2);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.orders) + " orders, " + std::to_string(c.ms) + " ms");
    const bytes image = SlowSong(c.orders, c.loop);
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(f, nullptr);
    Cadrel_Seek(f, c.ms);
    EXPECT_EQ(Cadrel_Read(f, frame.data(), 4), 4);
    EXPECT_EQ(Cadrel_GetCurrentOrder(f), c.order);
    EXPECT_EQ(Cadrel_GetCurrentRow(f), 0);
    Cadrel_Unload(f);
  }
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
