// The ABC reader: the signature test, tune choice, keys, lengths, rhythm, chords, ties, dynamics, repeats
// and parts as the rows and cells they become, macros, directives, include files and hostile texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abc.h"
#include "alloc_hook.h"
#include "cadrel_song.h"
#include "support/shared_writer.h"
#include "support/two_threads.h"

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
      {"X:1\nK:C\nCDE\n", true},        {"% comment\n\nK:G\nX:2\n", true}, {"T:no number\nK:C\nCDE\n", false},
      {"#!/bin/sh\nX:1\nK:C\n", false}, {"X:1\r\nT:dos\r\nK:D\r\n", true},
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

TEST(Abc, PitchesKeysAndAccidentals) {
  Env env;
  const struct {
    const char *key, *body;
    std::vector<int> pitches;
  } cases[] = {
      {"C", "C c C, c'", {60, 72, 48, 84}},
      {"D", "F C G", {66, 61, 67}},  // two sharps: F and C
      {"Bb", "B E A", {70, 63, 69}},  // two flats: B and E
      {"C", "^F F | F", {66, 66, 65}},  // an accidental holds to the bar line
      {"C", "_B =B ^^C __E", {70, 71, 62, 62}},
      {"Amin", "G", {67}},
      {"A minor", "G", {67}},
      {"Dloc", "B E A", {70, 63, 68}},  // three flats
      {"HP", "F C", {66, 61}},  // B minor
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("K:") + c.key + " " + c.body);
    auto song = Load(std::string("X:1\nL:1/8\nK:") + c.key + "\n" + c.body + "\n");
    ASSERT_NE(song, nullptr);
    const auto notes = Notes(*song, 0);
    ASSERT_EQ(notes.size(), c.pitches.size());
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].note, c.pitches[i] + 13) << i;
  }
}

TEST(Abc, LengthsRhythmAndTuplets) {
  Env env;
  const struct {
    const char *header, *body;
    std::vector<int> rows;  // start rows of the notes
  } cases[] = {
      {"L:1/8\n", "A>B c", {0, 6, 8}},
      {"L:1/8\n", "A<B c", {0, 2, 8}},
      {"L:1/8\nR:hornpipe\n", "A B c", {0, 6, 8}},
      {"L:1/8\n", "A2 B/ c// d3/2 e", {0, 8, 10, 11, 17}},
      {"L:1/4\n", "(3ABC D", {0, 5, 10, 16}},  // each 2/3 of a quarter: 5.33 rows
      {"M:2/4\n", "A B", {0, 2}},  // no L: and a meter below 3/4: sixteenths
      {"M:C|\n", "A B", {0, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.header) + c.body);
    auto song = Load(std::string("X:1\n") + c.header + "K:C\n" + c.body + "\n");
    ASSERT_NE(song, nullptr);
    const auto notes = Notes(*song, 0);
    ASSERT_EQ(notes.size(), c.rows.size());
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].row, c.rows[i]) << i;
  }
}

TEST(Abc, ChordsGraceNotesAndTies) {
  Env env;
  // A chord on sub-tracks 0, 11 and 12: three channels, each a quarter note long.
  auto chord = Load(Tune("L:1/8\n", "[CEG]2 c"));
  ASSERT_NE(chord, nullptr);
  ASSERT_EQ(chord->channelCount, 3u);
  EXPECT_EQ(Notes(*chord, 0).size(), 2u);
  EXPECT_EQ(Notes(*chord, 0)[1].row, 8);
  EXPECT_EQ(Notes(*chord, 1)[0].note, 64 + 13);
  EXPECT_EQ(Notes(*chord, 2)[0].note, 67 + 13);
  // A grace note takes a quarter of its length from the note after it.
  auto grace = Load(Tune("L:1/8\n", "{g}A B"));
  ASSERT_NE(grace, nullptr);
  const auto g = Notes(*grace, 0);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].note, 79 + 13);
  EXPECT_EQ(g[1].row, 1);
  EXPECT_EQ(g[2].row, 4);
  // A tie continues the note: one note-on for two lengths.
  auto tie = Load(Tune("L:1/8\n", "A-A B"));
  ASSERT_NE(tie, nullptr);
  const auto t = Notes(*tie, 0);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].row, 8);
  // A tie in a chord whose next note is longer is dropped, with a message.
  std::string messages;
  auto chordTie = Load(Tune("L:1/8\n", "[C-E2]C"), &messages);
  ASSERT_NE(chordTie, nullptr);
  EXPECT_NE(messages.find("load_abc > short notes in chord can not be tied:"), std::string::npos);
  EXPECT_EQ(Notes(*chordTie, 0).size(), 2u);
}

// A note tied to one a semitone or two away continues it where the tied pitch is no note of the key (the
// letter's slot an octave away is blank): the letter then keeps that pitch to the next bar line.
TEST(Abc, TiesAcrossAnAccidental) {
  Env env;
  const struct {
    const char *key, *body;
    std::vector<Placed> notes;  // rows of note-ons, pitches
  } cases[] = {
      {"C", "^F2-|F2 F2 | F2", {{0, 66}, {16, 66}, {24, 65}}},  // the tie holds; F stays sharp to the bar
      {"C", "_B2-|B2 B2", {{0, 70}, {16, 70}}},
      {"C", "^c2-|c2 c2", {{0, 73}, {16, 73}}},  // a lower-case letter looks an octave down
      {"G", "=F2-|F2 F2", {{0, 65}, {16, 65}}},  // the key's sharp undone the same way
      {"C", "^F2-F2 F2", {{0, 66}, {16, 66}}},  // in the bar the accidental holds anyway
      // Another note of the key is no continuation: E tied to F strikes F.
      {"C", "E2-F2 F2", {{0, 64}, {8, 65}, {16, 65}}},
      // The tie moves F, which only the layout's second half still held (E sharp took its place): the E
      // sharp stays for the bar.
      {"C", "^E2 _G2-F2 E2", {{0, 65}, {8, 66}, {24, 65}}},
      // E sharp sounds as F, a note of the key: the E after the bar line is struck, natural.
      {"C", "^E2-|E2 E2", {{0, 65}, {8, 64}, {16, 64}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("K:") + c.key + " " + c.body);
    auto song = Load(std::string("X:1\nL:1/8\nK:") + c.key + "\n" + c.body + "\n");
    ASSERT_NE(song, nullptr);
    const auto notes = Notes(*song, 0);
    ASSERT_EQ(notes.size(), c.notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].row, c.notes[i].row) << i;
      EXPECT_EQ(notes[i].note, c.notes[i].note + 13) << i;
    }
  }
}

// A chain of ties over N bars, plain or with the accidental switching at each bar, costs steps linear in N:
// each tied note's end is searched for after the hold the last one became, not from the chain's start.
TEST(Abc, TieChainsOverBarLinesLoadInLinearSteps) {
  Env env;
  for (bool switching : {false, true}) {
    SCOPED_TRACE(switching ? "^F2-|=F2-|..." : "F2-|F2-|...");
    std::vector<uint64_t> steps;
    for (int bars = 500; bars <= 4000; bars *= 2) {
      std::string body;
      for (int i = 0; i < bars; ++i) body += !switching ? "F2-|" : i % 2 == 0 ? "^F2-|" : "=F2-|";
      const uint64_t before = cadrel::abc::gTieSearchSteps.load();
      auto song = Load("X:1\nM:2/4\nL:1/4\nK:C\n" + body + "F2|]\n");
      steps.push_back(cadrel::abc::gTieSearchSteps.load() - before);
      ASSERT_NE(song, nullptr);
      // Plain ties hold the first note through every bar the patterns keep.
      if (!switching) {
        EXPECT_EQ(Notes(*song, 0).size(), 1u) << bars;
      }
      EXPECT_GE(steps.back(), static_cast<uint64_t>(bars / 2)) << bars;
      EXPECT_LE(steps.back(), static_cast<uint64_t>(4 * bars)) << bars;
    }
    for (size_t i = 1; i < steps.size(); ++i)
      EXPECT_LE(static_cast<double>(steps[i]), 2.2 * static_cast<double>(steps[i - 1])) << i;
  }
}

TEST(Abc, DynamicsAndNoteEffects) {
  Env env;
  auto song = Load(Tune("L:1/4\nM:4/4\n%%MIDI beat 127 127 127 1\n", "!p!A !ppp!A !ff!A !fff!A | .A2 A2 | !trill!A A"));
  ASSERT_NE(song, nullptr);
  const _MODCOMMAND *p = song->patterns[0];
  const uint32_t ch = song->channelCount;
  const int volumes[] = {45, 15, 125, 127};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[8 * i * ch].volume, std::min(64, volumes[i] * 127 / 128 / 2)) << i;
  // The trilled note opens the second pattern.
  ASSERT_NE(song->patterns[1], nullptr);
  EXPECT_EQ(song->patterns[1][0].command, CmdVibrato);
  EXPECT_EQ(song->patterns[1][0].param, 0xC2);
}

TEST(Abc, RepeatsAndPartsBecomeOrders) {
  Env env;
  // One bar a pattern: L:1/1 fills 32 rows, two notes a pattern.
  const struct {
    const char *header, *body;
    std::vector<int> orders;
  } cases[] = {
      {"L:1/1\n", "AA | BB |: CC :| DD |", {0, 1, 2, 2, 3}},   {"L:1/1\n", "|: AA :| BB |", {0, 0, 1}},
      {"L:1/1\n", "AA |: BB |1 CC :|2 DD |", {0, 1, 2, 1, 3}}, {"L:1/1\n", "AA !fine! BB !D.C.!", {0, 1, 0}},
      {"L:1/1\nP:ABA\n", "P:A\nAA\nP:B\nBB", {0, 1, 0}},       {"L:1/1\n", "AA | BB | CC", {0, 1, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.header) + c.body);
    auto song = Load(std::string("X:1\n") + c.header + "K:C\n" + c.body + "\n");
    ASSERT_NE(song, nullptr);
    std::vector<int> orders;
    for (uint32_t i = 0; i < MaxOrders && song->orders[i] != OrderEnd; ++i) orders.push_back(song->orders[i]);
    EXPECT_EQ(orders, c.orders);
  }
}

TEST(Abc, AFadingRepeatPlaysOnUntilSilent) {
  Env env;
  auto song = Load(Tune("L:1/1\n", "A B |: C \"^fade\" D :|"));
  ASSERT_NE(song, nullptr);
  std::vector<int> orders;
  for (uint32_t i = 0; i < MaxOrders && song->orders[i] != OrderEnd; ++i) orders.push_back(song->orders[i]);
  ASSERT_GT(orders.size(), 5u);
  EXPECT_EQ(std::vector<int>(orders.begin(), orders.begin() + 4), (std::vector<int>{0, 1, 1, 2}));
  // The copies after the end fade out.
  int previous = 64;
  for (uint32_t p = 2; p < MaxPatterns && song->patterns[p] != nullptr; ++p) {
    const _MODCOMMAND &c = song->patterns[p][0];
    if (c.note == 0 || c.volume == 0) continue;
    EXPECT_LT(c.volume, previous) << p;
    previous = c.volume;
  }
  EXPECT_LT(previous, 8);
}

TEST(Abc, TuneChoiceFromTheEnvironment) {
  const std::string three = "X:1\nT:one\nK:C\nC\n\nX:2\nT:two\nK:C\nD\n\nX:3\nT:three\nK:C\nE\n";
  {
    Env env("5");
    auto song = Load(three);
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->names[0], "two");
    EXPECT_STREQ(getenv("TBABC_NO_RANDOM_PICK"), "5");
  }
  {
    Env env("-4");
    auto song = Load(three);
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->names[0], "three");
    EXPECT_STREQ(getenv("TBABC_NO_RANDOM_PICK"), "-5");
    song = Load(three);
    EXPECT_STREQ(song->names[0], "one");
  }
  {
    Env env("all");
    auto song = Load(three);
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->names[0], "three");  // each X: clears the title
    EXPECT_EQ(Notes(*song, 0).size(), 3u);
  }
  {
    Env env;
    unsetenv("TBABC_NO_RANDOM_PICK");
    auto song = Load(three);
    ASSERT_NE(song, nullptr);
    const char *written = getenv("TBABC_NO_RANDOM_PICK");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written[0], '-');
    const int pick = atoi(written + 1);
    EXPECT_GE(pick, 1);
    EXPECT_LE(pick, 10000);
  }
}

TEST(Abc, TitlesMacrosAndDirectives) {
  Env env;
  auto song = Load("X:1\nT:a title that is much longer than the song model keeps\nT:second\nK:C\nC\n");
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(std::string(song->names[0]), std::string("a title that is much longer tha"));
  // A transposing macro: ~n is n and the note above it.
  auto macro = Load(Tune("L:1/8\nm: ~n = no\n", "~C ~B"));
  ASSERT_NE(macro, nullptr);
  const auto m = Notes(*macro, 0);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].note, 60 + 13);
  EXPECT_EQ(m[1].note, 62 + 13);
  EXPECT_EQ(m[2].note, 71 + 13);
  EXPECT_EQ(m[3].note, 72 + 13);
  // A macro whose text holds its own name is replaced once per occurrence.
  auto self = Load(Tune("L:1/8\nm: C = CC\n", "C"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(Notes(*self, 0).size(), 2u);
  // Programs count from 0 in the directive and from 1 in the song's tracks.
  auto program = Load(Tune("L:1/8\n%%MIDI program 40\n", "C"));
  ASSERT_NE(program, nullptr);
  std::string messages;
  auto chords = Load(Tune("L:1/4\nM:4/4\n%%MIDI gchord fzcz\n", "\"C\"C C C C"), &messages);
  ASSERT_NE(chords, nullptr);
  // The melody, the bass on sub-track 2 and the chord's E and G on sub-tracks 3 and 4.
  ASSERT_EQ(chords->channelCount, 4u);
  EXPECT_EQ(Notes(*chords, 1)[0].note, 48 + 13);
  EXPECT_EQ(Notes(*chords, 2)[0].note, 64 + 13);
  EXPECT_EQ(Notes(*chords, 2)[0].row, 16);
  EXPECT_EQ(Notes(*chords, 3)[0].note, 67 + 13);
  auto bad = Load(Tune("%%MIDI chordname xyz 0 3 6 9 12 15 18\n", "C"), &messages);
  EXPECT_NE(messages.find("load_abc > Failure: Named chord cannot have more than 6 notes, xyz"), std::string::npos);
}

TEST(Abc, IncludeFilesOnlyFromTheNamedFolder) {
  Env env;
  const fs::path dir = fs::path(TEST_BINARY_DIR) / ("abc_include." + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "more.abc") << "D E\n";
  const std::string tune = Tune("L:1/8\n", "C\n%%abc-include more.abc\nF");
  std::string messages;
  auto refused = Load(tune, &messages);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(Notes(*refused, 0).size(), 2u);
  EXPECT_NE(messages.find("failure: abc-include file more.abc not found"), std::string::npos);
  setenv("TBABC_INCLUDE_DIR", dir.c_str(), 1);
  auto taken = Load(tune);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(Notes(*taken, 0).size(), 4u);
  for (const char *name : {"../more.abc", "/etc/passwd", "missing.abc"}) {
    auto song = Load(Tune("L:1/8\n", std::string("C\n%%abc-include ") + name), &messages);
    ASSERT_NE(song, nullptr);
    EXPECT_NE(messages.find("not found"), std::string::npos) << name;
  }
  // Eight nested levels: the eighth file is not read.
  for (int i = 0; i < 9; ++i) std::ofstream(dir / ("n" + std::to_string(i))) << "%%abc-include n" << i + 1 << "\nC\n";
  auto nested = Load(Tune("L:1/8\n", "%%abc-include n0"), &messages);
  ASSERT_NE(nested, nullptr);
  EXPECT_NE(messages.find("failure: too many abc-include's"), std::string::npos);
  EXPECT_EQ(Notes(*nested, 0).size(), 7u);
  fs::remove_all(dir);
}

TEST(Abc, TheFixtureLoadsBothTunes) {
  Env env("all");
  std::string messages;
  testing::internal::CaptureStderr();
  auto song = load_song(fixture_abc());
  messages = testing::internal::GetCapturedStderr();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeAbc);
  EXPECT_STREQ(song->names[0], "Second tune");
  EXPECT_GE(song->channelCount, 6u);  // two voices, an overlay, bass, chord notes, drums, drones
  EXPECT_GT(song->GetNumPatterns(), 3u);
  EXPECT_EQ(messages.find("unrecognized chordname"), std::string::npos) << messages;
}

TEST(Abc, HostileTextsEndQuickly) {
  Env env("all");
  const std::string a200(200, 'a');
  const char *const bodies[] = {
      "C99999999 D/////////////////// E0",  // lengths past any song, and none at all
      "%%MIDI voice x]y mute\n%%MIDI voice ]\nC",  // a bracket in a directive's words
      "(999ABC (0ABC (3:0:0ABC [CEGCEGCEGCEG] {}",  // tuplets and chords out of range
      "^^^^^^^^C ____c =\"x\" ^",  // accidentals piled up or left alone
      "\"unclosed chord\nC D\n\"\" E",  // a chord text across lines
  };
  for (const char *body : bodies) {
    SCOPED_TRACE(body);
    Load(Tune("L:1/8\n", body));
  }
  // Macros that multiply the line stop at 1 MiB; a tiny meter renders no accompaniment shorter than a tick.
  Load("X:1\nm: a = " + a200 + "\nm: b = aaaa\nm: c = bbbb\nK:C\nc c c\n");
  Load(
      "X:1\nM:1/64\nL:1\n%%MIDI gchord f9f9f9f9f9f9f9f9\n%%MIDI drum d9d9d9d9 35 35 35 35 1 1 1 1\n"
      "%%MIDI drumon\nK:C\n\"C\"C99999 D99999\n");
  // A fading repeat of sections shorter than a row.
  Load("X:1\nL:1/64\nK:C\nC |: \"^fade\" D :|\n");
}

// A fading repeat whose section reaches past a voice's end (the voice has no notes before it) copies the
// voice's own events once a pass, never the copies it makes: the load asks for what a plain tune of its
// size does, not for memory until none is left.
TEST(Abc, AFadingRepeatPastAVoicesEndCopiesNoCopies) {
  Env env;
  const uint64_t plainStart = alloc_hook::bytes_requested();
  ASSERT_NE(Load("X:1\nK:G\nF|F2\nV:b\n|:c\n"), nullptr);
  const uint64_t plain = alloc_hook::bytes_requested() - plainStart;
  const uint64_t start = alloc_hook::bytes_requested();
  auto song = Load("X:1\nK:G\nF|F:B\nV:b\n|:\"fade\"\n");
  ASSERT_NE(song, nullptr);
  EXPECT_LE(alloc_hook::bytes_requested() - start, 2 * plain);
}

TEST(Abc, TwoThreadsGiveTheSameSongs) {
  Env env;
  const std::string a = Tune("L:1/8\n%%MIDI gchord fzcz\n", "\"G\"G A B c | d e f g |"),
                    b = Tune("L:1/16\nQ:1/4=90\n", "[CEG]4 (3ABc z2 | !f!C,2 D,2 E,2");
  auto fingerprint = [](const std::string &text) {
    auto song = load_song(Text(text));
    std::string f;
    if (song == nullptr) return f;
    for (uint32_t p = 0; p < MaxPatterns && song->patterns[p] != nullptr; ++p)
      f.append(reinterpret_cast<const char *>(song->patterns[p]), 64 * song->channelCount * sizeof(_MODCOMMAND));
    return f;
  };
  testing::internal::CaptureStderr();
  expect_two_threads_agree([&] { return fingerprint(a); }, [&] { return fingerprint(b); });
  testing::internal::GetCapturedStderr();
}

}  // namespace
