// The ABC reader: the signature test, tune choice, keys, lengths, rhythm, chords, ties, dynamics, repeats
// and parts as the rows and cells they become, macros, directives, include files and hostile texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cadrel_song.h"
#include "support/modules.h"

namespace fs = std::filesystem;
using namespace cadreltest;

namespace {

constexpr int kRowsPerEighth = 4;  // L:1/8 at the default tempo: a whole note is 32 rows

struct Env {
  Env(const char *pick = "1") {
    setenv("TBPAT_PATH_TO_CFG", "/nonexistent-cadrel-bank", 1);
    setenv("TBABC_NO_RANDOM_PICK", pick, 1);
  }
  ~Env() {
    unsetenv("TBPAT_PATH_TO_CFG");
    unsetenv("TBABC_NO_RANDOM_PICK");
    unsetenv("TBABC_INCLUDE_DIR");
  }
};

bytes Text(const std::string &s) { return bytes(s.begin(), s.end()); }

std::unique_ptr<CSoundFile> Load(const std::string &text, std::string *messages = nullptr) {
  testing::internal::CaptureStderr();
  auto song = load_song(Text(text));
  const std::string err = testing::internal::GetCapturedStderr();
  if (messages != nullptr) *messages = err;
  return song;
}

// The notes of channel c in song order (pattern after pattern, row after row), with their rows.
struct Placed {
  int row;
  int note;
};
std::vector<Placed> Notes(const CSoundFile &song, uint32_t c) {
  std::vector<Placed> out;
  for (uint32_t p = 0; p < MaxPatterns && song.patterns[p] != nullptr; ++p) {
    for (uint32_t r = 0; r < song.patternRows[p]; ++r) {
      const _MODCOMMAND &cell = song.patterns[p][r * song.channelCount + c];
      if (cell.note != 0 && cell.volume != 0) out.push_back({static_cast<int>(64 * p + r), cell.note});
    }
  }
  return out;
}

std::string Tune(const std::string &header, const std::string &body) {
  return "X:1\nT:test\n" + header + "K:C\n" + body + "\n";
}

TEST(Abc, RecognisesTunes) {
  const struct {
    const char *text;
    bool abc;
  } cases[] = {
      {"X:1\nK:C\nCDE\n", true},
      {"% comment\n\nK:G\nX:2\n", true},
      {"T:no number\nK:C\nCDE\n", false},
      {"#!/bin/sh\nX:1\nK:C\n", false},
      {"X:1\r\nT:dos\r\nK:D\r\n", true},
  };
  for (const auto &c : cases) {
    const bytes b = Text(c.text);
    EXPECT_EQ(CSoundFile::TestABC(b.data(), static_cast<uint32_t>(b.size())), c.abc) << c.text;
  }
}

TEST(Abc, ScaleRowsNotesAndTempo) {
  Env env;
  auto song = Load(Tune("M:4/4\nL:1/8\nQ:1/4=120\n", "C D E F | G A B c |"));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeAbc);
  EXPECT_STREQ(song->names[0], "test");
  EXPECT_EQ(song->defaultTempo, 240u);
  EXPECT_EQ(song->defaultSpeed, 6u);
  const auto notes = Notes(*song, 0);
  const int pitches[] = {60, 62, 64, 65, 67, 69, 71, 72};
  ASSERT_EQ(notes.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(notes[i].row, i * kRowsPerEighth) << i;
    EXPECT_EQ(notes[i].note, pitches[i] + 13) << i;
  }
  EXPECT_EQ(song->orders[0], 0);
  EXPECT_EQ(song->orders[1], OrderEnd);
}

}  // namespace
