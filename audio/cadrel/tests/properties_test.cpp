// What every reader of outside data keeps, over a table of Debian's game music with the hub's settings (FIR,
// every DSP stage), and over builder songs whose jumps cut through looped samples: the bytes do not depend
// on the size of the reads and every read is whole until the end, a song sent back to its start plays its
// first pass again, and damaged copies end in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cadrel.h"
#include "cadrel_song.h"
#include "real_files.h"
#include "support/shared_writer.h"

namespace {

struct RealSong {
  const char *package;
  const char *path;  // under the package's /usr/share/games
};

// One or more songs of each format the packages hold, the ones with jumps, loops, new-note actions and
// envelopes among them.
constexpr RealSong kSongs[] = {
    {"pingus-data", "pingus/data/music/pingus-1.it"},
    {"pingus-data", "pingus/data/music/gd-ite.it"},
    {"pingus-data", "pingus/data/music/gd-matth.it"},
    {"pingus-data", "pingus/data/music/success_1.it"},
    {"pingus-data", "pingus/data/music/gd-giirm.s3m"},
    {"njam-data", "njam/data/ritam.s3m"},
    {"bomberclone-data", "bomberclone/music/zb-tnt.xm"},
    {"ceferino-data", "ceferino/music/menu.xm"},
    {"njam-data", "njam/data/dali.xm"},
    {"tecnoballz-data", "tecnoballz/musics/area1-game.mod"},
    {"tecnoballz-data", "tecnoballz/musics/high-score.mod"},
    {"circuslinux-data", "circuslinux/data/music/hiscore.mod"},
};

std::string PathOf(const RealSong &song) {
  return std::string(TEST_DATA_DIR) + "/" + song.package + "/usr/share/games/" + song.path;
}

// The hub's settings, loop count 0; restored afterwards.
struct HubSettings {
  Cadrel_Settings saved;
  HubSettings() {
    Cadrel_GetSettings(&saved);
    const Cadrel_Settings hub = {31, 2, 16, 44100, 3, 30, 100, 40, 30, 20, 20, 0};
    Cadrel_SetSettings(&hub);
  }
  ~HubSettings() { Cadrel_SetSettings(&saved); }
};

struct Handle {
  Cadrel_File *file;
  explicit Handle(const std::vector<uint8_t> &image)
      : file(Cadrel_Load(image.data(), static_cast<int32_t>(image.size()))) {}
  ~Handle() { Cadrel_Unload(file); }
};

constexpr size_t kFrameBytes = 4;
// Twenty minutes: a song that plays longer never ends.
constexpr size_t kMostBytes = 44100 * 60 * 20 * kFrameBytes;

// The song from where it stands to its end in reads of `piece` bytes; counts the reads that came back short
// before the last one, and whether the last one left silence (0 or 0x80 bytes) after what it returned.
struct Played {
  std::vector<uint8_t> bytes;
  size_t shortReads = 0;
  bool silentAfterEnd = true;
};

Played Play(Cadrel_File *file, size_t piece, uint8_t silence = 0) {
  Played out;
  std::vector<uint8_t> buffer(piece);
  for (bool lastShort = false;;) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0x5A});
    const int32_t got = Cadrel_Read(file, buffer.data(), static_cast<int32_t>(piece));
    if (got <= 0) break;
    out.shortReads += lastShort;
    lastShort = static_cast<size_t>(got) != piece;
    out.silentAfterEnd = std::all_of(buffer.begin() + got, buffer.end(), [&](uint8_t b) { return b == silence; });
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + got);
    if (out.bytes.size() > kMostBytes) break;
  }
  return out;
}

std::vector<uint8_t> ImageOf(const RealSong &song) { return testfiles::read_file(PathOf(song)); }

size_t FirstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

#define SKIP_WITHOUT_FILES() \
  if (ImageOf(kSongs[0]).empty()) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)"

// The song ends at the end of its closing fade, in whatever pieces it is read: the read that reaches it
// returns the bytes before it and leaves silence after them.
TEST(Properties, ReadSizesGiveTheSameBytes) {
  SKIP_WITHOUT_FILES();
  HubSettings hub;
  for (const RealSong &song : kSongs) {
    SCOPED_TRACE(song.path);
    const auto image = ImageOf(song);
    ASSERT_FALSE(image.empty());
    Handle frameByFrame(image);
    ASSERT_NE(frameByFrame.file, nullptr);
    const std::vector<uint8_t> want = Play(frameByFrame.file, kFrameBytes).bytes;
    for (size_t piece : {size_t{28}, size_t{2048}, size_t{262144}}) {
      Handle h(image);
      const Played played = Play(h.file, piece);
      const std::vector<uint8_t> &got = played.bytes;
      // Every read is whole until the one that reaches the end.
      EXPECT_EQ(played.shortReads, 0u) << piece;
      EXPECT_TRUE(played.silentAfterEnd) << piece;
      EXPECT_EQ(got.size(), want.size()) << piece;
      EXPECT_EQ(FirstDifference(got, want), want.size()) << "pieces of " << piece;
    }
  }
}

// Builder songs whose orders jump while looped samples play: ping-pong loops (IT, XM) and forward ones (MOD)
// turned round and wrapped across position jumps, pattern breaks, sample offsets and (IT, XM) a jump back to
// the start.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LoopsAcrossJumps() {
  std::vector<int16_t> wave(3000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(9000 * std::sin(i / (3.0 + i / 700.0)));
  cadreltest::Sample pingPong;
  pingPong.frames = wave;
  pingPong.sixteen = true;
  pingPong.loop = pingPong.pingPong = true;
  pingPong.loopStart = 400;
  pingPong.loopEnd = 2900;
  pingPong.rate = 22050;
  cadreltest::Sample narrow = pingPong;
  narrow.sixteen = false;
  for (int16_t &v : narrow.frames) v = static_cast<int16_t>(v / 80);
  narrow.loopStart = 17;
  narrow.loopEnd = 1203;
  cadreltest::Song song;
  song.speed = 3;
  song.orders = {0, 1, 2, 1, 3};
  song.patternRows = {64, 64, 64, 64};
  song.samples = {pingPong, narrow};
  // Notes on three channels, retriggered with offsets; jumps forward, back and a break into a row.
  const uint8_t jump = 2, brk = 3, offset = 15;  // IT letters B, C, O
  song.cells = {{0, 0, 61, 1},
                {0, 1, 49, 2},
                {0, 2, 73, 1, 0, 0, 0, false},
                {5, 0, 66, 1, offset, 0x04},
                {9, 2, 0, 0, jump, 2},
                {256 + 0, 1, 56, 2, offset, 0x02},
                {256 + 7, 0, 0, 0, brk, 0x10},
                {512 + 3, 2, 80, 1},
                {512 + 11, 0, 0, 0, jump, 3},
                {768 + 20, 1, 44, 2},
                {768 + 26, 0, 0, 0, jump, 0}};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  song.instruments = 2;
  out.emplace_back("IT ping-pong", cadreltest::build_it(song));
  for (cadreltest::Cell &c : song.cells) {  // XM numbers: B jump, D break, 9 offset
    if (c.effect == jump) c.effect = 0x0B;
    else if (c.effect == brk) c.effect = 0x0D;
    else if (c.effect == offset) c.effect = 0x09;
  }
  out.emplace_back("XM ping-pong", cadreltest::build_xm(song));
  // MOD: forward loops only.
  cadreltest::ModSpec mod;
  cadreltest::ModSample a;
  for (size_t i = 0; i < 2400; ++i) a.data.push_back(static_cast<int8_t>(wave[i] / 80));
  a.loopStartWords = 150;
  a.loopLengthWords = 900;
  mod.samples = {a};
  mod.orders = {0, 1, 0, 2};
  mod.patterns.assign(3, std::vector<cadreltest::ModCell>(64 * 4));
  mod.patterns[0][0] = {cadreltest::mod_period(61), 1, 0x0F, 3};
  mod.patterns[0][1] = {cadreltest::mod_period(49), 1};
  mod.patterns[0][4 * 6] = {cadreltest::mod_period(64), 1, 0x09, 0x03};
  mod.patterns[0][4 * 13 + 2] = {0, 0, 0x0B, 1};
  mod.patterns[1][4 * 2 + 1] = {cadreltest::mod_period(56), 1, 0x09, 0x01};
  mod.patterns[1][4 * 9] = {0, 0, 0x0B, 2};
  mod.patterns[2][4 * 4] = {cadreltest::mod_period(68), 1};
  mod.patterns[2][4 * 30] = {0, 0, 0x0D, 0};
  out.emplace_back("MOD", cadreltest::build_mod(mod));
  return out;
}

// The same for songs whose position jumps cut through looped samples, down to reads of one frame.
TEST(Properties, ReadSizesGiveTheSameBytesWhereJumpsCrossLoops) {
  HubSettings hub;
  // The IT and XM songs end with a jump back to the start: followed never and once.
  for (int loops : {0, 1}) {
    Cadrel_Settings s;
    Cadrel_GetSettings(&s);
    s.loop_count = loops;
    Cadrel_SetSettings(&s);
    for (const auto &[name, image] : LoopsAcrossJumps()) {
      SCOPED_TRACE(name);
      Handle frameByFrame(image);
      ASSERT_NE(frameByFrame.file, nullptr);
      const std::vector<uint8_t> want = Play(frameByFrame.file, kFrameBytes).bytes;
      ASSERT_GT(want.size(), 44100u * kFrameBytes);
      for (size_t piece : {size_t{28}, size_t{2048}, size_t{262144}}) {
        Handle h(image);
        const Played played = Play(h.file, piece);
        EXPECT_EQ(played.shortReads, 0u) << piece;
        EXPECT_TRUE(played.silentAfterEnd) << piece;
        EXPECT_EQ(played.bytes.size(), want.size()) << piece;
        EXPECT_EQ(FirstDifference(played.bytes, want), want.size()) << "pieces of " << piece << " loops " << loops;
      }
    }
  }
}

// The same in every output format: one, two or four channels, 8 to 32 bits.
TEST(Properties, ReadSizesGiveTheSameBytesInEveryFormat) {
  SKIP_WITHOUT_FILES();
  Cadrel_Settings saved;
  Cadrel_GetSettings(&saved);
  const struct { int channels, bits; } formats[] = {{1, 8}, {4, 16}, {2, 24}, {1, 32}};
  for (const auto &format : formats) {
    SCOPED_TRACE(std::to_string(format.channels) + " channels, " + std::to_string(format.bits) + " bits");
    const Cadrel_Settings s = {31, format.channels, format.bits, 22050, 3, 30, 100, 40, 30, 20, 20, 0};
    Cadrel_SetSettings(&s);
    const size_t frame = static_cast<size_t>(format.channels * format.bits / 8);
    for (const RealSong &song : {kSongs[0], kSongs[9]}) {
      SCOPED_TRACE(song.path);
      const auto image = ImageOf(song);
      Handle small(image), large(image);
      const std::vector<uint8_t> want = Play(small.file, frame).bytes, got = Play(large.file, 65536 * frame).bytes;
      EXPECT_EQ(got.size(), want.size());
      EXPECT_EQ(FirstDifference(got, want), want.size());
    }
  }
  Cadrel_SetSettings(&saved);
}

// Made MODs that end after a jump or a loop: the row it happens on, the orders it leads to, the loop count.
struct EndingSong {
  const char *name;
  std::vector<uint8_t> image;
  int32_t loops;
  size_t rows;  // rows played, at speed 6 and tempo 125: 5292 frames each at 44100 Hz
};

std::vector<EndingSong> EndingSongs() {
  cadreltest::ModSample tone;
  for (int i = 0; i < 64; ++i) tone.data.push_back(static_cast<int8_t>(i % 16 < 8 ? 60 : -60));
  tone.loopStartWords = 0;
  tone.loopLengthWords = 32;
  const auto song = [&](std::initializer_list<std::pair<int, cadreltest::ModCell>> cells, size_t patterns) {
    cadreltest::ModSpec mod;
    mod.samples = {tone};
    mod.orders.resize(patterns);
    mod.patterns.assign(patterns, std::vector<cadreltest::ModCell>(64 * 4));
    for (size_t p = 0; p < patterns; ++p) {
      mod.orders[p] = static_cast<uint8_t>(p);
      mod.patterns[p][0] = {cadreltest::mod_period(61), 1};
    }
    // Cells by pattern x 256 + row x 4 + channel.
    for (const auto &[at, cell] : cells) {
      cadreltest::ModCell &c = mod.patterns[static_cast<size_t>(at / 256)][static_cast<size_t>(at % 256)];
      c.effect = cell.effect;
      c.param = cell.param;
    }
    return cadreltest::build_mod(mod);
  };
  const uint8_t jump = 0xB, brk = 0xD, extended = 0xE;
  return {
      // B01 and D63 in order 0's first row, B00 and D99 in order 1's: to order 1's last row, then the end.
      {"jump between two orders",
       song({{1, {0, 0, jump, 1}}, {2, {0, 0, brk, 0x63}}, {256 + 1, {0, 0, jump, 0}}, {256 + 2, {0, 0, brk, 0x99}}},
            2),
       0, 2},
      {"pattern break", song({{10 * 4 + 1, {0, 0, brk, 0x32}}}, 2), 0, 11 + 32},
      {"jump back, ignored", song({{256 + 20 * 4 + 1, {0, 0, jump, 0}}}, 2), 0, 128},
      {"jump back, followed once", song({{256 + 20 * 4 + 1, {0, 0, jump, 0}}}, 2), 1, 64 + 21 + 128},
      {"pattern loop", song({{1, {0, 0, extended, 0x60}}, {7 * 4 + 1, {0, 0, extended, 0x63}}}, 1), 0, 4 * 8 + 56},
  };
}

// The song ends at one point whatever the piece size: reads of 1, 4, 28, 2048 or 262144 bytes and one read
// of the whole song give the same bytes, the song's frames to the end of its closing fade, and silence
// after them in the read that reaches it.
TEST(Properties, TheSongEndsAtOnePointWhateverTheReadSize) {
  HubSettings hub;
  const struct {
    int32_t channels, bits;
    uint8_t silence;
  } formats[] = {{2, 16, 0}, {1, 8, 0x80}};
  for (const auto &format : formats) {
    const size_t frame = static_cast<size_t>(format.channels * format.bits / 8);
    for (const EndingSong &song : EndingSongs()) {
      SCOPED_TRACE(std::string(song.name) + ", " + std::to_string(frame) + "-byte frames");
      Cadrel_Settings s;
      Cadrel_GetSettings(&s);
      s.channels = format.channels;
      s.bits = format.bits;
      s.loop_count = song.loops;
      Cadrel_SetSettings(&s);
      const size_t bytes = (song.rows * 5292 + 4410) * frame;
      Handle frameByFrame(song.image);
      ASSERT_NE(frameByFrame.file, nullptr);
      const std::vector<uint8_t> want = Play(frameByFrame.file, frame, format.silence).bytes;
      EXPECT_EQ(want.size(), bytes);
      for (size_t piece : {size_t{1}, size_t{4}, size_t{28}, size_t{2048}, size_t{262144}, bytes + 4096}) {
        if (piece < frame) continue;
        Handle h(song.image);
        const Played played = Play(h.file, piece, format.silence);
        EXPECT_EQ(played.shortReads, 0u) << piece;
        EXPECT_TRUE(played.silentAfterEnd) << piece;
        EXPECT_EQ(played.bytes.size(), bytes) << piece;
        EXPECT_EQ(FirstDifference(played.bytes, want), want.size()) << "pieces of " << piece;
      }
    }
  }
}

// A seek to 0 ms (the hub's rewind) and a return to the first order play the first pass again: the voices,
// the sequencer, the effects' delay lines and everything else a new load starts with.
TEST(Properties, BackAtTheStartTheSongPlaysAsLoaded) {
  SKIP_WITHOUT_FILES();
  HubSettings hub;
  for (const RealSong &song : kSongs) {
    SCOPED_TRACE(song.path);
    const auto image = ImageOf(song);
    Handle h(image);
    ASSERT_NE(h.file, nullptr);
    const std::vector<uint8_t> first = Play(h.file, 65536).bytes;
    Cadrel_Seek(h.file, 0);
    const std::vector<uint8_t> again = Play(h.file, 65536).bytes;
    EXPECT_EQ(again.size(), first.size());
    EXPECT_EQ(FirstDifference(again, first), first.size()) << "after a seek to 0 ms";
    // Halfway through, then back to the first order.
    Cadrel_Seek(h.file, Cadrel_GetLength(h.file) / 2);
    std::vector<uint8_t> some(65536);
    Cadrel_Read(h.file, some.data(), static_cast<int32_t>(some.size()));
    Cadrel_SeekOrder(h.file, 0);
    const std::vector<uint8_t> third = Play(h.file, 65536).bytes;
    EXPECT_EQ(FirstDifference(third, first), first.size()) << "after order 0";
  }
}

// Damaged copies (cut short, or with runs of bytes overwritten across the file) load or are refused; a
// loaded one plays to its end and at least its length, and plays the same again after a rewind.
TEST(Properties, DamagedCopiesEndInTime) {
  SKIP_WITHOUT_FILES();
  HubSettings hub;
  for (const RealSong &song : {kSongs[1], kSongs[5], kSongs[8], kSongs[10]}) {
    SCOPED_TRACE(song.path);
    const auto image = ImageOf(song);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t quarter = 1; quarter <= 3; ++quarter)
      damaged.emplace_back(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image.size() * quarter / 4));
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
      std::vector<uint8_t> copy = image;
      for (size_t at = 64 + fill; at + 8 < copy.size(); at += copy.size() / 24)
        std::fill(copy.begin() + static_cast<std::ptrdiff_t>(at), copy.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  fill);
      damaged.push_back(copy);
    }
    for (size_t d = 0; d < damaged.size(); ++d) {
      SCOPED_TRACE(d);
      Handle h(damaged[d]);
      if (h.file == nullptr) continue;
      const std::vector<uint8_t> first = Play(h.file, 65536).bytes;
      EXPECT_LE(first.size(), kMostBytes) << "never ends";
      const uint64_t length = h.file->ScanLength(false, true) * kFrameBytes;
      EXPECT_GE(first.size(), length);
      Cadrel_Seek(h.file, 0);
      EXPECT_EQ(FirstDifference(Play(h.file, 65536).bytes, first), first.size());
    }
  }
}

}  // namespace
