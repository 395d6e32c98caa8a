// The MIDI renderer: a small file's exact rows and cells, its header rules and corner cases, the first
// note-on that starts a song, Debian's OpenTTD music through a freepats bank, and loads on two threads at
// once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cadrel_song.h"
#include "real_files.h"
#include "support/shared_writer.h"
#include "support/two_threads.h"

namespace fs = std::filesystem;
using namespace cadreltest;

namespace {

// Without a patch bank every program plays a synthetic wave, which does not loop for the renderer.
struct NoBank {
  NoBank() { setenv("TBPAT_PATH_TO_CFG", "/nonexistent-cadrel-bank", 1); }
  ~NoBank() { unsetenv("TBPAT_PATH_TO_CFG"); }
};

bytes TwoNotes() {
  return build_midi(0, 96, {{{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}, {0, {0x90, 64, 100}}, {96, {0x80, 64, 0}}}});
}

TEST(Midi, RowsAndCellsOfASmallFile) {
  NoBank bank;
  testing::internal::CaptureStderr();
  auto song = load_song(TwoNotes());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeMid);
  // The first column took a note off at the second note's tick: it is free again only a row later, so
  // the second note opens a column of its own.
  EXPECT_EQ(song->channelCount, 2u);
  EXPECT_EQ(song->defaultSpeed, 6u);
  // No tempo event: 122 scaled to 255 (and the rows shortened by the same ratio).
  EXPECT_EQ(song->defaultTempo, 255u);
  // Resolution 96 gives 24 ticks a row, under the 153 wanted: deltas x 7 (168 a row), then the tempo
  // scaling: divider 2688 x 122 / 255 = 1286, 80 ticks a row. The second note at 672 falls in row 8.
  const _MODCOMMAND *p = song->patterns[0];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0].note, 60 + 13);
  EXPECT_EQ(p[0].instrument, 1);
  EXPECT_EQ(p[0].volumeCommand, VolSetVolume);
  EXPECT_EQ(p[0].volume, ((100 * 127) >> 7) >> 1);
  EXPECT_EQ(p[0].command, CmdNone);
  for (int r = 1; r < 8; ++r) EXPECT_EQ(p[2 * r].note, 0) << r;  // the note off of a non-looping wave makes no cell
  EXPECT_EQ(p[2 * 8 + 1].note, 64 + 13);
  EXPECT_EQ(song->instrumentCount, 1u);
  EXPECT_NE(song->samples[1].data, nullptr);
}

TEST(Midi, HeaderRules) {
  NoBank bank;
  testing::internal::CaptureStderr();
  // Division 0, or SMPTE with 0 ticks a frame, would give rows no length: refused.
  bytes zero = TwoNotes();
  zero[12] = zero[13] = 0;
  EXPECT_EQ(load_song(zero), nullptr);
  zero[12] = 0xE7;
  zero[13] = 0;
  EXPECT_EQ(load_song(zero), nullptr);
  // Format 0 reads one chunk whatever the header claims.
  bytes claimed = build_midi(0, 96, {{{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}}, {{0, {0x91, 30, 100}}}}, 2);
  auto song = load_song(claimed);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->channelCount, 1u);
  // A chunk that is not MTrk fails the load.
  bytes bad = TwoNotes();
  memcpy(bad.data() + 14, "MTrx", 4);
  EXPECT_EQ(load_song(bad), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("load_mid > invalid track-chunk 'MTrx' is not 'MTrk'"), std::string::npos) << err;
}

TEST(Midi, VolumesSlidesAndTempo) {
  NoBank bank;
  testing::internal::CaptureStderr();
  // A tempo meta event sets the song's tempo. Main volume 64 on the channel's column under velocity 100
  // gives 50, rendered as 25. The same key struck again within a row of its column is a retrigger.
  bytes image = build_midi(0, 96,
                           {{{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},  // 500000 us: 120
                             {0, {0x90, 60, 100}},
                             {5, {0x90, 60, 100}},
                             {5, {0x80, 60, 0}},
                             {300, {0xB0, 7, 64}},
                             {0, {0x90, 50, 100}},
                             {100, {0x80, 50, 0}}}});
  auto song = load_song(image);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->defaultTempo, 120u * 255 / 120);
  ASSERT_EQ(song->channelCount, 1u);
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 60 + 13);
  EXPECT_EQ(p[0].command, CmdRetrigger);
  bool found = false;
  for (int r = 1; r < 64; ++r) {
    if (p[r].note != 50 + 13) continue;
    EXPECT_EQ(p[r].volume, ((100 * 64) >> 7) >> 1);
    found = true;
  }
  EXPECT_TRUE(found);
}

TEST(Midi, TruncationAndHostileLengths) {
  NoBank bank;
  testing::internal::CaptureStderr();
  bytes image = build_midi(1, 480,
                           {{{0, {0xFF, 0x03, 4, 'S', 'o', 'n', 'g'}}, {0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}},
                            {{0, {0xC0, 5}}, {0, {0x90, 60, 90}}, {480, {0xE0, 0, 0x50}}, {480, {0x80, 60, 0}}},
                            {{0, {0xC9, 0}}, {0, {0x99, 36, 120}}, {120, {0x89, 36, 0}}}});
  auto whole = load_song(image);
  ASSERT_NE(whole, nullptr);
  EXPECT_STREQ(whole->names[0], "Song");
  for (size_t n = 0; n < image.size(); ++n) {
    bytes part(image.begin(), image.begin() + n);
    load_song(part);
  }
  // A chunk length far past the image ends at the image.
  bytes huge = image;
  huge[18] = 0x7F;
  load_song(huge);
  testing::internal::GetCapturedStderr();
}

// A patchsynth bank over Debian's freepats: tones first, then the drum set, each name a link in a flat
// instruments/ folder.
// The first note-on from an event on along its list: note offs (volume 0) and effect events are passed.
TEST(Midi, FirstNoteOnTickOfAnEventList) {
  struct Event {
    uint32_t tick;
    uint8_t flg, volume;
  };
  const struct {
    std::vector<Event> list;
    size_t from;
    uint32_t tick;
  } cases[] = {
      {{}, 0, 0x7FFFFFFF},
      {{{3, 1, 1}}, 0, 3},
      {{{0, 0, 0}, {4, 1, 0}, {9, 1, 80}, {12, 1, 90}}, 0, 9},
      {{{0, 0, 0}, {4, 1, 0}, {9, 1, 80}, {12, 1, 90}}, 3, 12},
      {{{0, 0, 100}, {5, 1, 0}, {7, 0, 64}}, 0, 0x7FFFFFFF},  // an effect's parameter byte is no velocity
      {{{0, 1, 0}, {0, 1, 127}}, 0, 0},
  };
  for (const auto &c : cases) {
    std::vector<_MIDEVENT> events(c.list.size());
    for (size_t i = 0; i < events.size(); ++i) {
      events[i] = {i + 1 < events.size() ? &events[i + 1] : nullptr,
                   c.list[i].tick,
                   c.list[i].flg,
                   60,
                   c.list[i].volume,
                   1,
                   0,
                   0};
    }
    const _MIDEVENT *from = events.empty() ? nullptr : &events[c.from];
    EXPECT_EQ(mid_first_noteonevent_tick(from), c.tick) << c.list.size() << " " << c.from;
  }
}

// A song starts at the first note-on of any track: a lead-in of controllers, texts and note offs before it
// is cut, so the same notes after any lead-in give the same song.
TEST(Midi, TheFirstNoteOnStartsTheSong) {
  NoBank bank;
  testing::internal::CaptureStderr();
  const auto withLead = [](int format, uint32_t lead) {
    const std::vector<MidiEvent> leadIn = {
        {0, {0xFF, 0x01, 4, 'l', 'e', 'a', 'd'}}, {0, {0xB0, 7, 100}}, {0, {0x90, 70, 0}}, {0, {0xF0, 1, 2, 0xF7}}};
    std::vector<MidiEvent> melody = leadIn;
    melody.push_back({lead, {0x90, 60, 100}});
    for (const MidiEvent &e : std::vector<MidiEvent>{{96, {0x80, 60, 0}},
                                                     {48, {0x90, 62, 90}},
                                                     {96, {0x80, 62, 0}},
                                                     {200, {0x90, 64, 80}},
                                                     {96, {0x80, 64, 0}}})
      melody.push_back(e);
    if (format == 0) return build_midi(0, 96, {melody});
    // Format 1: the tempo track holds no notes, the bass starts later than the melody.
    const std::vector<MidiEvent> bass = {
        {lead + 150, {0x91, 40, 100}}, {300, {0x81, 40, 0}}, {10, {0x91, 43, 100}}, {100, {0x81, 43, 0}}};
    return build_midi(1, 96, {{{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}}, bass, melody});
  };
  auto cells = [](const CSoundFile &song) {
    std::vector<uint8_t> out;
    for (uint32_t p = 0; p < song.GetNumPatterns(); ++p) {
      const uint8_t *at = reinterpret_cast<const uint8_t *>(song.patterns[p]);
      out.insert(out.end(), at, at + 64 * song.channelCount * sizeof(_MODCOMMAND));
    }
    return out;
  };
  for (int format : {0, 1}) {
    auto plain = load_song(withLead(format, 0));
    ASSERT_NE(plain, nullptr);
    // The melody's first note opens the song on row 0, struck at once.
    const _MODCOMMAND *row0 = plain->patterns[0];
    const _MODCOMMAND *first = std::find_if(row0, row0 + plain->channelCount,
                                            [](const _MODCOMMAND &c) { return c.note == 60 + 13; });
    ASSERT_NE(first, row0 + plain->channelCount) << format;
    EXPECT_EQ(first->command, CmdNone) << format;
    for (uint32_t lead : {1u, 95u, 96u, 480u, 100000u}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " lead " << lead);
      auto led = load_song(withLead(format, lead));
      ASSERT_NE(led, nullptr);
      EXPECT_EQ(led->channelCount, plain->channelCount);
      EXPECT_EQ(led->GetNumPatterns(), plain->GetNumPatterns());
      EXPECT_EQ(led->defaultTempo, plain->defaultTempo);
      EXPECT_EQ(cells(*led), cells(*plain));
    }
  }
  testing::internal::GetCapturedStderr();
}

struct FreepatsBank {
  fs::path dir;
  bool ok = false;
  FreepatsBank() {
    const fs::path root = fs::path(TEST_DATA_DIR) / "freepats";
    std::ifstream cfg(testfiles::package_config(root.string(), "freepats.cfg"));
    if (!cfg) return;
    char name[] = "/tmp/cadrel-freepats-XXXXXX";
    dir = mkdtemp(name);
    fs::create_directories(dir / "instruments");
    std::string line, tones, drums;
    bool drumset = false;
    while (std::getline(cfg, line)) {
      if (line.rfind("drumset", 0) == 0) drumset = true;
      std::istringstream in(line);
      int n;
      std::string file, options, word;
      if (!(in >> n >> file)) continue;
      while (in >> word) options += " " + word;
      const fs::path patch = root / "usr/share/midi/freepats" / file;
      const std::string stem = fs::path(file).stem().string();
      fs::create_symlink(patch, dir / "instruments" / (stem + ".pat"));
      (drumset ? drums : tones) += std::to_string(n) + " freepats/" + stem + options + "\n";
    }
    std::ofstream(dir / "patchsynth.cfg") << "bank 0\n" << tones << "drumset 0\n" << drums;
    setenv("TBPAT_PATH_TO_CFG", dir.c_str(), 1);
    ok = true;
  }
  ~FreepatsBank() {
    if (!ok) return;
    unsetenv("TBPAT_PATH_TO_CFG");
    fs::remove_all(dir);
  }
};

std::vector<fs::path> OpenttdMidis() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto &e : fs::recursive_directory_iterator(fs::path(TEST_DATA_DIR) / "openttd-openmsx", ec)) {
    if (e.path().extension() == ".mid") found.push_back(e.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bytes ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Midi, OpenttdMusicThroughFreepats) {
  const auto files = OpenttdMidis();
  if (files.empty()) GTEST_SKIP() << "openttd-openmsx not unpacked (scripts/fetch-test-data)";
  FreepatsBank bank;
  if (!bank.ok) GTEST_SKIP() << "freepats not unpacked (scripts/fetch-test-data)";
  EXPECT_EQ(files.size(), 31u);
  testing::internal::CaptureStderr();
  for (const fs::path &path : files) {
    SCOPED_TRACE(path.filename().string());
    auto song = load_song(ReadFile(path));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->type, TypeMid);
    EXPECT_GE(song->channelCount, 1u);
    EXPECT_LE(song->channelCount, 64u);
    EXPECT_GE(song->GetNumPatterns(), 1u);
    bool anyNote = false, anyPatch = false;
    for (uint32_t p = 0; p < song->GetNumPatterns() && !anyNote; ++p) {
      for (uint32_t i = 0; i < 64 * song->channelCount; ++i) anyNote |= song->patterns[p][i].note != 0;
    }
    for (uint32_t s = 1; s <= song->sampleCount; ++s) {
      anyPatch |= song->samples[s].data && song->samples[s].length != 30000;  // not the synthetic wave
    }
    EXPECT_TRUE(anyNote);
    EXPECT_TRUE(anyPatch);
  }
  testing::internal::GetCapturedStderr();
}

// Two threads loading at once give the songs one thread gives loading them in turn.
TEST(Midi, TwoThreadsGiveTheSameSongs) {
  NoBank bank;
  testing::internal::CaptureStderr();
  const bytes a = TwoNotes();
  const bytes b = build_midi(1, 120,
                             {{{0, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}}},
                              {{0, {0x90, 50, 80}}, {60, {0x90, 57, 80}}, {60, {0x80, 50, 0}}, {0, {0x80, 57, 0}}}});
  auto fingerprint = [](const bytes &image) {
    std::string out;
    auto song = load_song(image);
    if (!song) return out;
    for (uint32_t p = 0; p < song->GetNumPatterns(); ++p) {
      out.append(reinterpret_cast<const char *>(song->patterns[p]), 64 * song->channelCount * sizeof(_MODCOMMAND));
    }
    out += std::to_string(song->defaultTempo) + "/" + std::to_string(song->sampleCount);
    return out;
  };
  expect_two_threads_agree([&] { return fingerprint(a); }, [&] { return fingerprint(b); });
  testing::internal::GetCapturedStderr();
}

}  // namespace
