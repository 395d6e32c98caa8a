// Debian's game music (scripts/test-data.txt): every module loads with the format its header names, and
// title, channels, orders, counts, names, pattern rows and every cell agree with the plain test-side reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cadrel.h"
#include "cadrel_song.h"
#include "support/shared_writer.h"

namespace fs = std::filesystem;
using namespace cadreltest;

namespace {

const char *const kPackages[] = {"pingus-data",      "bomberclone-data", "tecnoballz-data",
                                 "circuslinux-data", "njam-data",        "ceferino-data"};

std::vector<fs::path> Modules() {
  std::vector<fs::path> found;
  for (const char *package : kPackages) {
    const fs::path root = fs::path(TEST_DATA_DIR) / package;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (const auto &e : fs::recursive_directory_iterator(root, ec)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (e.is_regular_file() && (ext == ".it" || ext == ".s3m" || ext == ".xm" || ext == ".mod"))
        found.push_back(e.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<uint8_t> ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t TypeOf(const std::string &format) {
  if (format == "MOD") return TypeMod;
  if (format == "S3M") return TypeS3m;
  if (format == "XM") return TypeXm;
  return TypeIt;
}

TEST(RealModules, AgreeWithThePlainReader) {
  const auto modules = Modules();
  if (modules.empty()) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
  EXPECT_EQ(modules.size(), 50u);
  for (const fs::path &path : modules) {
    SCOPED_TRACE(path.filename().string());
    const auto image = ReadFile(path);
    const PlainModule plain = plain_read(image);
    ASSERT_FALSE(plain.format.empty());
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Cadrel_GetModuleType(f), TypeOf(plain.format));
    EXPECT_EQ(Cadrel_GetName(f), plain.title);
    EXPECT_EQ(f->channelCount, static_cast<uint32_t>(plain.channels));
    for (size_t i = 0; i < plain.orders.size() && i < MaxOrders; ++i) EXPECT_EQ(f->orders[i], plain.orders[i]) << i;
    EXPECT_EQ(Cadrel_NumSamples(f), static_cast<uint32_t>(plain.samples));
    EXPECT_EQ(Cadrel_NumInstruments(f), static_cast<uint32_t>(plain.instruments));
    char name[32];
    for (size_t i = 0; i < plain.sampleNames.size(); ++i) {
      Cadrel_SampleName(f, static_cast<uint32_t>(i + 1), name);
      EXPECT_EQ(name, plain.sampleNames[i]) << "sample " << i + 1;
    }
    for (size_t i = 0; i < plain.instrumentNames.size() && plain.instruments; ++i) {
      Cadrel_InstrumentName(f, static_cast<uint32_t>(i + 1), name);
      EXPECT_EQ(name, plain.instrumentNames[i]) << "instrument " << i + 1;
    }
    size_t cellsCompared = 0;
    for (size_t p = 0; p < plain.patterns.size() && p < MaxPatterns; ++p) {
      const PlainPattern &pp = plain.patterns[p];
      uint32_t rows = 0;
      const _MODCOMMAND *cells = Cadrel_GetPattern(f, static_cast<int32_t>(p), &rows);
      ASSERT_NE(cells, nullptr) << "pattern " << p;
      ASSERT_EQ(rows, static_cast<uint32_t>(pp.rows)) << "pattern " << p;
      for (size_t i = 0; i < pp.cells.size(); ++i) {
        const PlainCell &want = pp.cells[i];
        const _MODCOMMAND &got = cells[i];
        if (want.note >= 0) {
          ASSERT_EQ(got.note, want.note) << "pattern " << p << " cell " << i;
        }
        ASSERT_EQ(got.instrument, plain.format == "XM" && want.instrument == 255 ? 0 : want.instrument)
            << "pattern " << p << " cell " << i;
        const bool fileEffect = plain.format == "S3M" || plain.format == "IT" ? (want.letter >= 1 && want.letter <= 26)
                                                                              : (want.letter || want.param);
        if (plain.format == "XM") {
          if (!fileEffect) {
            ASSERT_EQ(got.command, CmdNone) << "pattern " << p << " cell " << i;
          }
        } else {
          ASSERT_EQ(got.command != CmdNone, fileEffect) << "pattern " << p << " cell " << i;
        }
        ++cellsCompared;
      }
    }
    EXPECT_GT(cellsCompared, 0u);
    Cadrel_Unload(f);
  }
}

}  // namespace

namespace {

// Renders the whole song (loop count 0) in 16-bit stereo at 44100 Hz; returns the frames before Read
// reported the end (one more than the song and its closing fade), and counts values at full scale.
struct Rendered {
  size_t frames = 0;
  size_t clipped = 0;
  uint64_t hash = 1469598103934665603ull;
};

Rendered RenderWhole(const std::vector<uint8_t> &image) {
  Rendered r;
  Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
  if (f == nullptr) return r;
  std::vector<int16_t> pcm(2 * 4096);
  for (;;) {
    const int32_t got = Cadrel_Read(f, pcm.data(), static_cast<int32_t>(pcm.size() * 2));
    if (got <= 0) break;
    r.frames += static_cast<size_t>(got) / 4;
    for (int32_t i = 0; i < got / 2; ++i) {
      r.clipped += pcm[i] == 32767 || pcm[i] == -32768;
      r.hash = (r.hash ^ static_cast<uint16_t>(pcm[i])) * 1099511628211ull;
    }
    if (r.frames > 44100u * 1200) break;  // 20 minutes: a song that never ends
  }
  Cadrel_Unload(f);
  return r;
}

// The song's play time from its orders, rows, speeds and tempos as a player with loop count 0 walks them:
// forward jumps and breaks are taken, backward jumps ignored (or, for one pass, ending the walk after their
// row), pattern delays and loops counted, tempo slides applied once a row; a speed that ends the song (0,
// 128 or more, 30 or more in MOD and XM) with nothing audible after it fades out over one second.
double ScanSeconds(const CSoundFile &song, bool onePass) {
  double ms = 0;
  uint32_t speed = song.defaultSpeed, tempo = song.defaultTempo, order = 0, row = 0;
  std::vector<uint8_t> loopCount(song.channelCount, 0);
  std::vector<uint32_t> loopRow(song.channelCount, 0);
  std::vector<uint8_t> tempoMemory(song.channelCount, 0);
  for (uint32_t guard = 0; guard < 100000; ++guard) {
    while (order < MaxOrders && song.orders[order] == OrderSkip) ++order;
    if (order >= MaxOrders || song.orders[order] >= MaxPatterns || song.patterns[song.orders[order]] == nullptr) break;
    const uint32_t p = song.orders[order], rows = song.patternRows[p];
    if (row >= rows) row = 0;
    const _MODCOMMAND *cells = song.patterns[p] + static_cast<size_t>(row) * song.channelCount;
    int jump = -1, brk = -1, loopTo = -1;
    uint32_t delay = 0;
    for (uint32_t c = 0; c < song.channelCount; ++c) {
      const _MODCOMMAND &cell = cells[c];
      const uint32_t hi = cell.param >> 4, lo = cell.param & 15;
      const bool extended = cell.command == CmdModExtended || cell.command == CmdS3mExtended;
      if (cell.command == CmdSpeed) {
        const bool modXm = (song.type & (TypeMod | TypeXm)) != 0;
        if ((cell.param == 0 || cell.param >= 128 || (modXm && cell.param >= 30)) &&
            song.IsSongFinished(order, row + 1))
          return (ms + speed * 2500.0 / tempo) / 1000.0 + 1.0;
        if (cell.param != 0 && (cell.param < 128 || (song.type & TypeIt))) speed = cell.param;
      }
      if (cell.command == CmdTempo) {
        uint32_t t = cell.param;
        if (song.type & (TypeS3m | TypeIt)) {
          if (t == 0) t = tempoMemory[c];
          tempoMemory[c] = static_cast<uint8_t>(t);
        }
        if (t >= 32) tempo = t;
        else if (t >= 0x10) tempo = std::min(255u, tempo + 2 * (t & 15));
        else tempo = std::max(32u, tempo - std::min(tempo, 2 * (t & 15)));
      }
      if (cell.command == CmdPositionJump) jump = cell.param;
      if (cell.command == CmdPatternBreak) brk = cell.param;
      if (extended && hi == 0xE) delay = lo;
      if (extended && hi == (cell.command == CmdModExtended ? 6u : 0xBu)) {
        if (lo == 0) {
          loopRow[c] = row;
        } else if (loopCount[c] == 0) {
          loopCount[c] = static_cast<uint8_t>(lo);
          loopTo = static_cast<int>(loopRow[c]);
        } else if (--loopCount[c] != 0) {
          loopTo = static_cast<int>(loopRow[c]);
        }
      }
    }
    ms += speed * (delay + 1) * 2500.0 / tempo;
    if (loopTo >= 0) {
      row = static_cast<uint32_t>(loopTo);
      continue;
    }
    uint32_t nextOrder = order, nextRow = row + 1;
    if (nextRow >= rows) {
      nextRow = 0;
      ++nextOrder;
    }
    if (jump >= 0 || brk >= 0) {
      const uint32_t to = jump >= 0 ? static_cast<uint32_t>(jump) : order + 1;
      const uint32_t toRow = brk >= 0 ? static_cast<uint32_t>(brk) : 0;
      if (to > order || (to == order && toRow > row)) {
        nextOrder = to;
        nextRow = toRow;
      } else if (onePass) {
        break;
      }
    }
    if (nextOrder != order) std::fill(loopCount.begin(), loopCount.end(), 0);
    order = nextOrder;
    row = nextRow;
  }
  return ms / 1000.0;
}

TEST(RealModules, PlayTheirLengthWithoutClippingAndRepeat) {
  const auto modules = Modules();
  if (modules.empty()) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
  Cadrel_Settings saved, s;
  Cadrel_GetSettings(&saved);
  s = saved;
  s.flags = 0;
  s.frequency = 44100;
  s.channels = 2;
  s.bits = 16;
  s.resampling_mode = 2;
  s.loop_count = 0;
  Cadrel_SetSettings(&s);
  for (const fs::path &path : modules) {
    const auto image = ReadFile(path);
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(f, nullptr) << path;
    const double length = ScanSeconds(*f, false), pass = ScanSeconds(*f, true);
    const uint64_t scanned = f->ScanLength(false, true);
    const int32_t ms = Cadrel_GetLength(f);
    Cadrel_Unload(f);
    const Rendered a = RenderWhole(image);
    const double seconds = static_cast<double>(a.frames) / 44100.0;
    // The render adds the 100 ms fade; so does the length, of one pass in whole seconds.
    EXPECT_NEAR(seconds, length, 0.01 * length + 0.2) << path;
    EXPECT_NEAR(ms / 1000.0, pass + 0.1, 0.01 * pass + 0.6) << path;
    if (pass == length) {
      // Without a jump back the pass is the whole render.
      EXPECT_EQ(scanned, a.frames) << path;
      EXPECT_EQ(ms, static_cast<int32_t>((a.frames * 1000 / 44100 + 500) / 1000 * 1000)) << path;
    }
    EXPECT_EQ(a.clipped, 0u) << path;
    if (path == modules.front() || path == modules.back()) {
      EXPECT_EQ(RenderWhole(image).hash, a.hash) << path;
    }
  }
  Cadrel_SetSettings(&saved);
}

// Game music whose order list jumps back after the first tune and holds more after the jump: the length is
// the pass up to the jump (its row and the closing fade included); playback with loop count 0 ignores the
// jump and plays on to the end of the order list.
TEST(RealModules, ASongThatJumpsBackReportsOnePass) {
  const struct {
    const char *file;
    int32_t ms;
    double played;  // seconds, the fade included
  } songs[] = {
      {"area1-game.mod", 85000, 181.3},
      {"area1-game2.mod", 85000, 181.3},
      {"area5-game.mod", 90000, 202.0},
      {"gardien-go.mod", 83000, 89.7},
  };
  const fs::path folder = fs::path(TEST_DATA_DIR) / "tecnoballz-data/usr/share/games/tecnoballz/musics";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
  Cadrel_Settings saved, s;
  Cadrel_GetSettings(&saved);
  s = {0, 2, 16, 44100, 1, 0, 0, 0, 0, 0, 0, 0};
  Cadrel_SetSettings(&s);
  for (const auto &song : songs) {
    SCOPED_TRACE(song.file);
    const auto image = ReadFile(folder / song.file);
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Cadrel_GetLength(f), song.ms);
    EXPECT_NEAR(ScanSeconds(*f, true) + 0.1, song.ms / 1000.0, 0.5);
    Cadrel_Unload(f);
    EXPECT_NEAR(static_cast<double>(RenderWhole(image).frames) / 44100.0, song.played, 0.1);
  }
  Cadrel_SetSettings(&saved);
}

}  // namespace
