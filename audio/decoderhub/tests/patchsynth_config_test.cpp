// The configuration file: keywords, options and their limits, line splitting, nesting, and the search path
// patch and configuration names are found through.
#include <gtest/gtest.h>

#include <string>

#include "patchsynth/patchsynth_internal.h"
#include "real_files.h"
#include "support/midi_writers.h"

using namespace midiw;

namespace {

// Fixture for the parser tests: parse() writes its text to a scratch file and passes the path to
// parse_config_file, and the tests then read the outcome from the global bank tables. A result of
// 0 means the text was accepted, -2 that it held a syntax error.
class Config : public Synth {
 protected:
  // The name matters when a text has to refer to its own file, as in the tests where a
  // configuration sources itself.
  int parse(const std::string &text, const std::string &name = "patchsynth.cfg") {
    return patchsynth::parse_config_file(scratch.write_text(name, text).c_str());
  }
  // Dereferences the bank pointer, so a parsed text must already have created that bank.
  BankEntry &tone(int n, int bank = 0) { return master_tonebank[bank]->entries[n]; }
};

// In the table -1 means that the field was left unset. A malformed amp is refused while a
// malformed pan reads like pan=0, and pan=0 gives 63 where pan=center gives 64.
TEST_F(Config, ProgramLineOptions) {
  struct Case {
    const char *option;
    int result;
    int amp, note, pan;
  } cases[] = {
      {"", 0, -1, -1, -1},         {"amp=800", 0, 800, -1, -1},   {"amp=801", -2, -1, -1, -1},
      {"amp=x5", -2, -1, -1, -1},  {"note=127", 0, -1, 127, -1},  {"note=128", -2, -1, -1, -1},
      {"pan=left", 0, -1, -1, 0},  {"pan=center", 0, -1, -1, 64}, {"pan=right", 0, -1, -1, 127},
      {"pan=-100", 0, -1, -1, 0},  {"pan=0", 0, -1, -1, 63},      {"pan=100", 0, -1, -1, 127},
      {"pan=101", -2, -1, -1, -1}, {"pan=abc", 0, -1, -1, 63},    {"bogus=1", -2, -1, -1, -1},
      {"amp", -2, -1, -1, -1},     {"keep=tail", -2, -1, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    // Each row starts from a new set-up, so a row expecting -1 does not depend on the amp or note
    // an earlier row stored.
    ASSERT_EQ(Patchsynth_Init_NoConfig(), 0);
    EXPECT_EQ(parse(std::string("bank 0\n5 tone/piano ") + c.option + "\n"), c.result);
    ASSERT_NE(tone(5).name, nullptr);
    // The name is expected on refused lines too, because it is stored before the options are
    // judged. The numeric fields are compared for accepted lines alone.
    EXPECT_STREQ(tone(5).name, "tone/piano");
    if (c.result == 0) {
      EXPECT_EQ(tone(5).amp, c.amp);
      EXPECT_EQ(tone(5).note, c.note);
      EXPECT_EQ(tone(5).pan, c.pan);
    }
  }
}

TEST_F(Config, KeepAndStripOptions) {
  EXPECT_EQ(parse("bank 0\n1 a strip=env strip=loop strip=tail\n2 b keep=env keep=loop\n"), 0);
  EXPECT_EQ(tone(1).strip_envelope, 1);
  EXPECT_EQ(tone(1).strip_loop, 1);
  EXPECT_EQ(tone(1).strip_tail, 1);
  EXPECT_EQ(tone(2).strip_envelope, 0);
  EXPECT_EQ(tone(2).strip_loop, 0);
  // Program 2 has no option for the tail, so the field stays at -1, which is distinct from the 0
  // of keep and the 1 of strip.
  EXPECT_EQ(tone(2).strip_tail, -1);
}

TEST_F(Config, Keywords) {
  struct Case {
    const char *text;
    int result;
  } cases[] = {
      {"5 a\n", -2},  // a program before any bank
      {"bank 128\n", -2},
      {"drumset -1\n", -2},
      {"bank\n", -2},
      {"default\n", -2},
      {"default a b\n", -2},
      {"dir\n", -2},
      {"source\n", -2},
      {"frobnicate 1\n", -2},
      {"opt -EFreverb=0 x\n", 0},
      {"#extension opt x y\n", 0},
      {"# a comment\n", 0},
      {"#\n", 0},
      {"\r\n\r\n", 0},
      {"bank 3 # comment 5\n", 0},
      {"soundfont x.sf2\n", 0},
      {"bank 0\n5\n", -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Patchsynth_Init_NoConfig(), 0);
    EXPECT_EQ(parse(c.text), c.result);
  }
}

TEST_F(Config, BanksDrumsetsAndDefault) {
  EXPECT_EQ(parse("bank 5\n7 seven\ndrumset 9\n35\tkick amp=100\ndefault grand\n"), 0);
  ASSERT_NE(master_tonebank[5], nullptr);
  EXPECT_STREQ(master_tonebank[5]->entries[7].name, "seven");
  ASSERT_NE(master_drumset[9], nullptr);
  EXPECT_STREQ(master_drumset[9]->entries[35].name, "kick");
  EXPECT_EQ(master_drumset[9]->entries[35].amp, 100);
  EXPECT_STREQ(patchsynth::default_instrument_name, "grand");
  // The name lives in a global array outside the fixture, so it is emptied here to leave nothing
  // of "grand" for later tests.
  patchsynth::default_instrument_name[0] = '\0';
}

TEST_F(Config, SyntaxErrorKeepsEarlierLines) {
  // 999 lies outside the -100 to 100 that pan accepts. Parsing stops at that line, so program 3 is
  // not reached while program 1 stays set.
  EXPECT_EQ(parse("bank 0\n1 one\n2 two pan=999\n3 three\n"), -2);
  EXPECT_STREQ(tone(1).name, "one");
  EXPECT_EQ(tone(3).name, nullptr);
}

TEST_F(Config, LongLinesSplitAt1024Bytes) {
  // 1500 bytes: the first 1024 form a program line, the remaining 476 a line of their own.
  std::string first = "1 " + std::string(1022, 'a');
  // The split falls exactly before this "2", since "1 " and 1022 letters make 1024 bytes. The
  // remainder therefore reads as a valid line for program 2.
  std::string rest = "2 " + std::string(474, 'b');
  EXPECT_EQ(parse("bank 0\n" + first + rest + "\n"), 0);
  ASSERT_NE(tone(1).name, nullptr);
  EXPECT_EQ(std::string(tone(1).name), std::string(1022, 'a'));
  ASSERT_NE(tone(2).name, nullptr);
  EXPECT_EQ(std::string(tone(2).name), std::string(474, 'b'));
}

TEST_F(Config, LastLineWithoutNewlineCounts) {
  EXPECT_EQ(parse("bank 0\n9 nine"), 0);
  EXPECT_STREQ(tone(9).name, "nine");
}

TEST_F(Config, WordsBeyondTenAreIgnored) {
  // "1", "a" and amp=1 to amp=8 are the ten words that count. Of repeated options the last one
  // wins, hence 8, and "bad", which has no value and would be refused, is not looked at.
  EXPECT_EQ(parse("bank 0\n1 a amp=1 amp=2 amp=3 amp=4 amp=5 amp=6 amp=7 amp=8 amp=9 bad\n"), 0);
  EXPECT_EQ(tone(1).amp, 8);
}

TEST_F(Config, SourcedFilesNestAndEndOnTheirOwn) {
  scratch.write_text("inner.cfg", "bank 0\n4 four\n7 seven amp=x\n8 eight\n");
  const std::string inner = (scratch.dir / "inner.cfg").string();
  // The sourced file's syntax error ends it alone; its bank is its own.
  EXPECT_EQ(parse("source " + inner + "\n5 five\n"), -2);
  // Bank 0 was created by the inner file, but the outer file has not chosen a bank itself, so its
  // own line "5 five" is the error behind the -2.
  EXPECT_STREQ(tone(4).name, "four");
  EXPECT_EQ(tone(8).name, nullptr);
  EXPECT_EQ(tone(5).name, nullptr);
  // Neither the error inside the sourced file nor the missing second file fails the outer one, and
  // the bank chosen before the source line still holds for program 6.
  EXPECT_EQ(parse("bank 0\nsource " + inner + " missing.cfg\n6 six\n"), 0);
  EXPECT_STREQ(tone(6).name, "six");
}

// A file already on the source chain is refused as a syntax error; lines before it keep their effect.
TEST_F(Config, SourcingAFileOnTheChainIsASyntaxError) {
  const std::string self = (scratch.dir / "self.cfg").string();
  EXPECT_EQ(parse("bank 0\n1 one\nsource " + self + "\n2 two\n", "self.cfg"), -2);
  EXPECT_STREQ(tone(1).name, "one");
  EXPECT_EQ(tone(2).name, nullptr);
  // Through another file, and by another spelling of the same name.
  scratch.write_text("b.cfg", "source " + (scratch.dir / "." / "a.cfg").string() + "\n");
  // Here the refused line stands in b.cfg, so that file ends with the error while a.cfg continues
  // to program 3 and returns 0.
  EXPECT_EQ(parse("bank 0\nsource " + (scratch.dir / "b.cfg").string() + "\n3 three\n", "a.cfg"), 0);
  EXPECT_STREQ(tone(3).name, "three");
}

// A file that sources itself twice used to branch 2^50 times: the chain is refused at once, and branching
// without a cycle is bounded by the number of files read.
TEST_F(Config, BranchingSourcesEndQuickly) {
  const std::string self = (scratch.dir / "twice.cfg").string();
  EXPECT_EQ(parse("bank 0\n1 one\nsource " + self + " " + self + "\n", "twice.cfg"), -2);
  // Forty levels of files, each sourcing the next level twice: 2^40 reads without the bound.
  for (int level = 0; level < 40; ++level) {
    const std::string next = (scratch.dir / ("level" + std::to_string(level + 1) + ".cfg")).string();
    scratch.write_text("level" + std::to_string(level) + ".cfg", "source " + next + " " + next + "\n");
  }
  scratch.write_text("level40.cfg", "bank 0\n9 nine\n");
  // The first descent runs through level0.cfg to level40.cfg, 41 files, and reaches the leaf
  // before the bound on files read cuts in. That is why program 9 is set although most branches go
  // unread.
  EXPECT_EQ(parse("source " + (scratch.dir / "level0.cfg").string() + "\n"), 0);
  EXPECT_STREQ(tone(9).name, "nine");
}

TEST_F(Config, SearchPathNewestFirstAndBackslashes) {
  scratch.write_text("a/x.cfg", "bank 0\n1 from-a\n");
  scratch.write_text("b/x.cfg", "bank 0\n1 from-b\n");
  scratch.write_text("a/only-a.cfg", "bank 0\n2 only-a\n");
  const std::string a = (scratch.dir / "a").string(), b = (scratch.dir / "b").string();
  // Both directories hold an x.cfg. The one named last is searched first, so b supplies the tone.
  EXPECT_EQ(parse("dir " + a + " " + b + "\nsource x.cfg sub\\..\\only-a.cfg\n"), 0);
  EXPECT_STREQ(tone(1).name, "from-b");
  // Emptying the list leaves the directory added next, written with a trailing slash, as the place
  // where only-a.cfg can be found.
  patchsynth::free_pathlist();
  patchsynth::add_to_pathlist((a + "/").c_str());
  SDL_RWops *rw = open_file("only-a.cfg");
  ASSERT_NE(rw, nullptr);
  SDL_RWclose(rw);
  // A name beginning with '/' (or '\') is not searched.
  EXPECT_EQ(open_file("/only-a.cfg"), nullptr);
  EXPECT_EQ(open_file("\\only-a.cfg"), nullptr);
  EXPECT_EQ(open_file(""), nullptr);
  EXPECT_EQ(open_file(nullptr), nullptr);
}

TEST_F(Config, InitReadsTheWorkingDirectoryFirst) {
  scratch.write_text("patchsynth.cfg", "bank 0\n3 here\n");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(scratch.dir);
  // The working directory belongs to the whole process. EXPECT rather than ASSERT lets the test go
  // on to restore it when this check fails.
  EXPECT_EQ(Patchsynth_Init(), 0);
  std::filesystem::current_path(old);
  EXPECT_STREQ(tone(3).name, "here");
}

TEST_F(Config, DebianFreepatsConfigurationParsesAsItStands) {
  const std::filesystem::path cfg = testfiles::package_config(std::string(TEST_DATA_DIR) + "/freepats", "freepats.cfg");
  if (!std::filesystem::exists(cfg)) GTEST_SKIP() << "freepats not unpacked (scripts/fetch-test-data)";
  EXPECT_EQ(patchsynth::parse_config_file(cfg.c_str()), 0);
  EXPECT_STREQ(tone(0).name, "Tone_000/000_Acoustic_Grand_Piano.pat");
  EXPECT_EQ(tone(0).amp, 120);
  EXPECT_EQ(tone(0).pan, 64);
  ASSERT_NE(master_drumset[0]->entries[35].name, nullptr);
}

}  // namespace
