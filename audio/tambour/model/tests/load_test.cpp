// The loading pipeline over a small format of the test's own: "TST!", channels, flags, voice wish, sample
// count, then per sample its 8-bit length and signed 8-bit data. The recording driver takes the samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/recording_driver.h"
#include "tambour.h"

namespace {

// Makes load_format fail at its very end, when all arrays and tracks already exist and have to be
// released.
bool fail_load = false;

int test_format() {
  char magic[4];
  return _tb_read_string(magic, 4, modreader) && std::memcmp(magic, "TST!", 4) == 0;
}

int load_format(int) {
  // An absolute seek past the magic, so the loader does not depend on where test_format left the
  // reader.
  modreader->Seek(modreader, 4, SEEK_SET);
  of.channel_count = static_cast<uint8_t>(modreader->Get(modreader));
  of.flags = static_cast<uint16_t>(modreader->Get(modreader));
  of.voice_count = static_cast<uint8_t>(modreader->Get(modreader));
  of.sample_count = static_cast<uint16_t>(modreader->Get(modreader));
  of.title = DupStr("test", 4, 1);
  of.position_count = 1;
  of.pattern_count = 1;
  // With a single pattern there is one track per channel.
  of.track_count = of.channel_count;
  // The allocators take their sizes from the counts in `of`, so the counts must be set before this
  // line.
  if (!AllocPositions(1) || !AllocPatterns() || !AllocTracks() || !AllocSamples()) return 0;
  for (uint16_t s = 0; s < of.sample_count; ++s) {
    of.samples[s].length = static_cast<uint32_t>(modreader->Get(modreader));
    of.samples[s].flags = SAMPLE_SIGNED;
    // A different rate for each sample: 8363, 16726 and so on.
    of.samples[s].speed = 8363u * (s + 1);
    // Only the place of the data is noted here. The data is skipped, so that the next Get reads
    // the following sample's length, and is loaded later by the pipeline.
    of.samples[s].data_offset = static_cast<uint32_t>(modreader->Tell(modreader));
    modreader->Seek(modreader, static_cast<int32_t>(of.samples[s].length), SEEK_CUR);
  }
  for (uint16_t t = 0; t < of.track_count; ++t) {
    // The UNI writer is shared, so it is reset for each track; UniDup then hands out a copy that
    // the module keeps.
    UniReset();
    UniWriteByte(OP_NOTE);
    UniWriteByte(static_cast<uint8_t>(t));
    UniNewline();
    of.tracks[t] = UniDup();
    if (of.tracks[t] == nullptr) return 0;
  }
  if (fail_load) {
    // The error code is set before returning 0, and the caller of the load is expected to see
    // exactly this code.
    Tambour_errno = TAMBOUR_ERR_LOADING_PATTERN;
    return 0;
  }
  return 1;
}

char *title_of_format() { return DupStr("test", 4, 1); }

Tambour_Loader test_loader = {nullptr,     "TST",       "TST (tests)", nullptr,
                              test_format, load_format, nullptr,       title_of_format};
Tambour_Driver driver = recording::make_driver("recorder", 0, 255);

// Builds the byte form load_format reads. The sample count and every sample length take one byte,
// so neither may exceed 255.
std::string module_bytes(uint8_t channels, uint8_t flags, uint8_t voices, std::vector<std::vector<int8_t>> samples) {
  std::string b = "TST!";
  b += static_cast<char>(channels);
  b += static_cast<char>(flags);
  b += static_cast<char>(voices);
  b += static_cast<char>(samples.size());
  for (auto &s : samples) {
    b += static_cast<char>(s.size());
    for (int8_t v : s) b += static_cast<char>(v);
  }
  return b;
}

class Load : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&driver);
    Tambour_RegisterAllLoaders();
    // Registered after the built-in loaders, which puts the test format last in the testing order.
    Tambour_RegisterLoader(&test_loader);
  }
  void SetUp() override {
    recording::reset();
    fail_load = false;
    // Device 1 is the recorder; it has to be chosen before Tambour_Init opens a driver.
    md_device = 1;
    ASSERT_EQ(Tambour_Init(nullptr), 0);
  }
  void TearDown() override { Tambour_Exit(); }
};

TEST_F(Load, TheLoaderListIsTheFormatsInTestingOrder) {
  // The suite has registered these loaders already. Doing it again must not list any of them
  // twice.
  Tambour_RegisterAllLoaders();
  char *info = Tambour_InfoLoader();
  ASSERT_NE(info, nullptr);
  std::string text = info;
  Tambour_free(info);
  std::vector<std::string> lines;
  // Splits at newlines. A newline at the very end would add an empty last line, so the count of 21
  // also shows that there is none.
  for (size_t at = 0, next; at <= text.size(); at = next + 1) {
    next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
  }
  ASSERT_EQ(lines.size(), 21u);  // the twenty formats and the test's own
  EXPECT_EQ(lines[0], "669 (Composer 669, Unis 669)");
  EXPECT_EQ(lines[7], "IT (Impulse Tracker)");
  EXPECT_EQ(lines[9], "MOD (31 instruments)");
  EXPECT_EQ(lines[18], "XM (FastTracker 2)");
  EXPECT_EQ(lines[19], "MOD (15 instrument)");
  EXPECT_EQ(lines[20], "TST (tests)");
}

TEST_F(Load, AStreamNoLoaderTakesIsRefusedAndRewound) {
  const char junk[] = "nothing of the sort";
  Tambour_Reader *r = _tb_new_mem_reader(junk, sizeof junk);
  // Starting away from 0 makes the rewind visible below.
  r->Seek(r, 5, SEEK_SET);
  EXPECT_EQ(Player_LoadGeneric(r, 64, 0), nullptr);
  EXPECT_EQ(Tambour_errno, 11);
  EXPECT_EQ(r->Tell(r), 0);
  EXPECT_EQ(r->iobase, 0);
  _tb_delete_mem_reader(r);
  EXPECT_EQ(Player_LoadTitleMem(junk, sizeof junk), nullptr);
  EXPECT_EQ(Tambour_errno, 11);
}

TEST_F(Load, AModuleGetsItsPanningSamplesAndTracks) {
  std::string bytes = module_bytes(5, 0, 0, {{1, 2, 3}, {}, {-4, 5}});
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "test");
  // Channels go left, right, right, left and then over again, at 64 and 192 rather than at the
  // full ends.
  uint16_t want_pan[] = {64, 192, 192, 64, 64};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(m->channel_panning[c], want_pan[c]);
  EXPECT_EQ(m->channel_panning[5], 255);  // beyond the module's channels the load-time pattern stays
  EXPECT_EQ(m->channel_panning[7], 0);
  EXPECT_EQ(md_sngchn, 5);
  // Handles are handed out as the driver stores samples. The empty second sample takes none, so
  // the third one gets handle 1.
  EXPECT_EQ(m->samples[0].handle, 0);
  EXPECT_EQ(m->samples[1].handle, -1);  // no data: never loaded
  EXPECT_EQ(m->samples[2].handle, 1);
  EXPECT_EQ(m->samples[2].disk_flags, SAMPLE_SIGNED);
  auto &stored = recording::recorder().samples;
  ASSERT_EQ(stored.size(), 2u);
  // Signed 8-bit values become 16-bit ones by a factor of 256: 1 gives 256 and -4 gives -1024.
  EXPECT_EQ(stored[0], (std::vector<int16_t>{256, 512, 768}));
  EXPECT_EQ(stored[1], (std::vector<int16_t>{-1024, 1280}));
  EXPECT_EQ(m->extended_speed, 1);
  EXPECT_EQ(m->allow_backward_jumps, 1);
  EXPECT_EQ(m->wrap_at_end, 0);
  // This is what reset_song makes of a module whose loader names no speed or tempo: 6 and 32, with
  // the tick equal to the speed so that the first tick starts a row.
  EXPECT_EQ(m->speed, 6);
  EXPECT_EQ(m->tempo, 32);
  EXPECT_EQ(m->tick, 6);
  EXPECT_EQ(m->rows_in_pattern, 0xFFFF);
  Player_Free(m);
  EXPECT_TRUE(recording::called("SampleUnload 0"));
  EXPECT_TRUE(recording::called("SampleUnload 1"));
  EXPECT_FALSE(recording::called("SampleUnload -1"));
}

TEST_F(Load, VoiceCountsFollowChannelsNewNoteActionsAndTheMaximum) {
  // Without new note actions there is one voice per channel; with them the wished count is used,
  // or the maximum if there is no wish. When the maximum is below the channel count, as with 8 for
  // 16 channels, the flag is switched on so that channels share voices.
  struct {
    uint8_t channels, flags, wish;
    int maximum;
    int want_voices;
    bool want_nna;
  } cases[] = {
      {4, 0, 0, 64, 4, false},
      {16, MODULE_NNA, 32, 64, 32, true},
      {16, 0, 0, 8, 8, true},
      {16, MODULE_NNA, 0, 20, 20, true},
  };
  for (auto &c : cases) {
    std::string bytes = module_bytes(c.channels, c.flags, c.wish, {{1}});
    Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), c.maximum, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(md_sngchn, c.want_voices) << int{c.channels};
    EXPECT_EQ((m->flags & MODULE_NNA) != 0, c.want_nna) << int{c.channels};
    Player_Free(m);
  }
  std::string bytes = module_bytes(2, 0, 0, {{1}});
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(md_sngchn, 20);  // maximum 0: the counts stay as the last load left them
  Player_Free(m);
}

TEST_F(Load, AFailedLoadReleasesEverythingAndReportsOnce) {
  int calls = 0;
  // The handler is a lambda without captures, so it reaches the local count through a static
  // pointer.
  static int *counter;
  counter = &calls;
  _tb_registererrorhandler([] { ++*counter; });
  fail_load = true;
  std::string bytes = module_bytes(3, 0, 0, {{1, 2}});
  EXPECT_EQ(Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0), nullptr);
  EXPECT_EQ(Tambour_errno, 7);
  EXPECT_EQ(calls, 1);
  // The handler must go before `calls` leaves its scope.
  _tb_registererrorhandler(nullptr);
  // A later load is not handed the failed load's samples.
  fail_load = false;
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
  ASSERT_NE(m, nullptr);
  // The failed load had described a sample too; a count of 1 shows that only the second load's
  // sample reached the driver.
  EXPECT_EQ(recording::recorder().samples.size(), 1u);
  Player_Free(m);
}

TEST_F(Load, TitlesComeFromTheLoaderAndFilesLoadToo) {
  std::string bytes = module_bytes(1, 0, 0, {{1}});
  char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "test");
  Tambour_free(title);
  EXPECT_EQ(Player_LoadTitleFP(nullptr), nullptr);
  EXPECT_EQ(Player_LoadTitleGeneric(nullptr), nullptr);

  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Four bytes in front of the module check that seeks and data_offset count from where the file
  // stood at the call, not from the start of the file.
  std::fputs("pad!", f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fseek(f, 4, SEEK_SET);  // the module starts inside the file
  Tambour_Module *m = Player_LoadFP(f, 8, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(recording::recorder().samples.back(), (std::vector<int16_t>{256}));
  Player_Free(m);
  std::fclose(f);
  EXPECT_EQ(Player_Load("/nonexistent/module.mod", 8, 0), nullptr);
  EXPECT_EQ(Tambour_errno, 1);
}

// Every truncation of a module either loads or fails cleanly.
TEST_F(Load, TruncatedModulesNeverOverrun) {
  std::string bytes = module_bytes(4, 0, 0, {{1, 2, 3, 4}, {5, 6}});
  for (size_t n = 1; n <= bytes.size(); ++n) {
    // Each prefix gets a block of exactly n bytes, so a read past its end leaves the allocation,
    // where a memory checker can notice it.
    std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    Tambour_Module *m = Player_LoadMem(cut.data(), static_cast<int>(n), 64, 0);
    Player_Free(m);
  }
}

}  // namespace
