// The song model: Create's repairs, teardown, queries, pattern names, sample removal, the MIDI macro
// defaults, plug-in slots, periods and frequencies, and the C interface around them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>

#include "cadrel.h"
#include "cadrel_song.h"
#include "support/shared_writer.h"
#include "tables.h"

using namespace cadreltest;

namespace {

// Most tests here load the MOD image described by this spec, or start from a bare song whose
// fields they fill in by hand, then compare query results with fixed values. The spec has two
// identical samples, three orders over two patterns, and a single note that plays sample 2.
// Expected counts such as 3 orders, 192 rows and 1 unused sample follow from it, so a change here
// means working them out again. The C interface tests change library-wide settings and must
// restore them before they end.
ModSpec Basic() {
  ModSpec spec;
  ModSample s;
  s.name = "bass\t drum   ";
  s.data.assign(300, 20);
  s.loopStartWords = 50;
  s.loopLengthWords = 1;  // no loop
  spec.samples = {s, s};
  spec.orders = {0, 1, 0};
  spec.patterns = {std::vector<ModCell>(256), std::vector<ModCell>(256)};
  spec.patterns[0][0] = {mod_period(49), 2, 0, 0};
  return spec;
}

TEST(Create, NamesAndRepairs) {
  const bytes image = build_mod(Basic());
  CSoundFile song;
  ASSERT_TRUE(song.Create(image.data(), static_cast<uint32_t>(image.size())));
  // The tab becomes a space and the trailing spaces go, which leaves two spaces in the middle.
  EXPECT_STREQ(song.names[1], "bass  drum");
  EXPECT_EQ(song.songPreAmp, 48u);  // 4 channels: at most 4 x 8 + 16
  EXPECT_EQ(song.speed, 6u);
  EXPECT_EQ(song.tickCount, 6u);
  EXPECT_EQ(song.tempo, 125u);
  EXPECT_EQ(song.channels[1].pan, 0xC0);
  EXPECT_EQ(song.channels[1].filterCutoff, 127);
  // This counts order entries, not stored patterns: the orders 0, 1, 0 give 3 although two
  // patterns exist. At 64 rows each they make the 192 positions below.
  EXPECT_EQ(song.GetNumPatterns(), 3u);
  EXPECT_EQ(song.GetMaxPosition(), 192u);
  EXPECT_EQ(song.GetBestSaveFormat(), TypeMod);
  EXPECT_EQ(song.GetSaveFormats(), TypeXm | TypeIt | TypeS3m | TypeMod);
  EXPECT_TRUE(song.Destroy());
  EXPECT_EQ(song.type, 0u);
  EXPECT_EQ(song.patterns[0], nullptr);
  EXPECT_FALSE(song.Create(nullptr, 100));
  const bytes junk(3000, 0x11);
  EXPECT_FALSE(song.Create(junk.data(), static_cast<uint32_t>(junk.size())));
}

TEST(Queries, OrdersPositionsAndNames) {
  CSoundFile song;
  memset(song.orders, 0, sizeof(song.orders));
  song.patternRows[0] = 10;
  // With no end marker in the list, all 256 entries count.
  EXPECT_EQ(song.GetNumPatterns(), 256u);
  song.orders[1] = OrderSkip;
  song.orders[2] = 245;
  song.orders[3] = OrderEnd;
  // Only the first entry adds rows. The skip marker and 245, which names no pattern, add none, and
  // the end marker stops the sum at 10.
  EXPECT_EQ(song.GetMaxPosition(), 10u);
  song.currentOrder = 3;
  song.row = 4;
  // The rows of the orders before the current one come first: 10 + 0 + 0, plus row 4.
  EXPECT_EQ(song.GetCurrentPos(), 14u);

  // An empty name for a pattern that has none succeeds without allocating the name table.
  EXPECT_TRUE(song.SetPatternName(5, ""));
  EXPECT_EQ(song.patternNames, nullptr);
  EXPECT_TRUE(song.SetPatternName(5, "x"));
  // The table grows just far enough to hold index 5, so patterns 0 to 4 get empty names.
  EXPECT_EQ(song.patternNameCount, 6u);
  char name[32] = "junk";
  // The buffer starts as "junk" to show that a missing name also clears it.
  EXPECT_EQ(song.GetPatternName(4, name, 32), 0u);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(song.GetPatternName(5, name, 32), 1u);
  EXPECT_STREQ(name, "x");
  EXPECT_TRUE(song.SetPatternName(2, "a name that is much longer than thirty-one characters"));
  // A 32-byte entry keeps 31 characters and the terminator.
  EXPECT_EQ(song.GetPatternName(2, name, 32), 31u);
  EXPECT_FALSE(song.SetPatternName(240, "y"));
  EXPECT_EQ(song.GetPatternName(9, name, 32), 0u);

  EXPECT_EQ(song.GetSampleName(240, name), 0u);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(song.GetInstrumentName(3, name), 0u);
}

TEST(Queries, SongComments) {
  CSoundFile song;
  const char text[] = "first line\rsecond  line is long\x01\r";
  song.songMessage = static_cast<char *>(malloc(sizeof(text)));
  memcpy(song.songMessage, text, sizeof(text));
  char out[128];
  const uint32_t n = song.GetSongComments(out, sizeof(out), 80);
  // The text gains a leading line break, each carriage return becomes a pair, and the control
  // character 0x01 is dropped.
  EXPECT_STREQ(out, "\r\nfirst line\r\nsecond  line is long\r\n");
  EXPECT_EQ(n, strlen(out));
  // A null buffer only measures, and must give the same count as the real write.
  EXPECT_EQ(song.GetSongComments(nullptr, 0, 80), n);
  // Raw form has no line breaks, only rows of 12 padded with spaces. The 10-character line takes
  // one row and the 20-character line takes two, so 3 x 12 = 36.
  EXPECT_EQ(song.GetRawSongComments(out, sizeof(out), 12), 36u);
  EXPECT_STREQ(out, "first line  second  line is long    ");
  // A buffer of 6 is not filled to its end: writing stops after 4 characters.
  EXPECT_EQ(song.GetSongComments(out, 6, 80), 4u);
}

TEST(Samples, RemovalAndUnusedDetection) {
  CSoundFile song;
  const bytes image = build_mod(Basic());
  ASSERT_TRUE(song.Create(image.data(), static_cast<uint32_t>(image.size())));
  // Without instruments this counts the samples that hold data, while the C interface reports all
  // 31 slots for the same image.
  EXPECT_EQ(song.GetNumInstruments(), 2u);
  bool used[MaxSamples];
  EXPECT_EQ(song.DetectUnusedSamples(used), 0u);  // no instruments

  song.instrumentCount = 1;
  song.instruments[1] = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
  // Mapping every key to sample 2 leaves sample 1 as the one loaded sample that no note can reach.
  // Empty slots are not counted as unused.
  for (auto &k : song.instruments[1]->keyboard) k = 2;
  song.patterns[0][0].instrument = 0;  // no instrument: every instrument's mapping counts
  EXPECT_EQ(song.DetectUnusedSamples(used), 1u);  // sample 1 unused, 2 reached by note 49
  EXPECT_TRUE(used[2]);

  // This channel stands for one that is still playing sample 2. Destroying the sample must detach
  // it, or it would keep a pointer to freed memory.
  song.channels[3].sampleData = song.samples[2].data;
  song.channels[3].length = 55;
  EXPECT_FALSE(song.DestroySample(0));
  EXPECT_TRUE(song.DestroySample(2));
  EXPECT_EQ(song.channels[3].length, 0u);
  EXPECT_EQ(song.channels[3].sampleData, nullptr);
  // Destroying a slot that is already empty still succeeds.
  EXPECT_TRUE(song.DestroySample(2));

  bool keep[MaxSamples] = {};
  song.sampleCount = 1;
  EXPECT_FALSE(song.RemoveSelectedSamples(nullptr));
  EXPECT_TRUE(song.RemoveSelectedSamples(keep));
  EXPECT_EQ(song.samples[1].data, nullptr);
  EXPECT_EQ(song.sampleCount, 1u);  // sample 1 is never counted away
}

TEST(Song, MidiMacroDefaults) {
  CSoundFile song;
  song.ResetMidiCfg();
  EXPECT_STREQ(song.midiConfig.globalMacros[0], "FF");
  EXPECT_STREQ(song.midiConfig.globalMacros[1], "FC");
  EXPECT_STREQ(song.midiConfig.globalMacros[3], "9c n v");
  EXPECT_STREQ(song.midiConfig.globalMacros[4], "9c n 0");
  EXPECT_STREQ(song.midiConfig.globalMacros[8], "Cc p");
  EXPECT_STREQ(song.midiConfig.globalMacros[2], "");
  EXPECT_STREQ(song.midiConfig.parameterMacros[0], "F0F000z");
  EXPECT_STREQ(song.midiConfig.fixedMacros[0], "F0F00100");
  // The last two digits are hexadecimal: entry 15 ends in 78, which is 15 x 8 = 120.
  EXPECT_STREQ(song.midiConfig.fixedMacros[15], "F0F00178");
  EXPECT_STREQ(song.midiConfig.fixedMacros[16], "");
}

// These counters are globals because the operations are plain function pointers, and a lambda that
// captures cannot convert to one.
int gRestored, gReleased;
const MixPluginOps kOps = {[](MixPlugin *) { ++gReleased; }, nullptr, [](MixPlugin *) { ++gRestored; }, nullptr};
MixPlugin gPlugin = {&kOps};

TEST(Song, PluginFactoryIsCalledForUsedSlots) {
  gRestored = gReleased = 0;
  CSoundFile::gpMixPluginCreateProc = [](MixPluginSlot *slot) { slot->plugin = &gPlugin; };
  // A MOD has no plug-in chunks: the factory is asked about no slot.
  const bytes image = build_mod(Basic());
  {
    CSoundFile song;
    ASSERT_TRUE(song.Create(image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_EQ(gRestored, 0);
    song.mixPlugins[2].info.pluginId1 = 7;
    // The slot is filled by hand after loading, so that the song's destructor has a plug-in to
    // release when the scope closes.
    song.mixPlugins[2].plugin = &gPlugin;
  }
  EXPECT_EQ(gReleased, 1);
  // The factory pointer is static, so leaving it set would affect songs loaded by later tests.
  CSoundFile::gpMixPluginCreateProc = nullptr;
}

TEST(Periods, QuotedValues) {
  CSoundFile s3m;
  s3m.type = TypeS3m;
  EXPECT_EQ(s3m.GetPeriodFromNote(0, 0, 8363), 0u);
  EXPECT_EQ(s3m.GetPeriodFromNote(241, 0, 8363), 0u);
  EXPECT_EQ(s3m.GetPeriodFromNote(61, 0, 8363), 1712u);
  EXPECT_EQ(s3m.GetFreqFromPeriod(1712, 8363, 0), 8363u);
  EXPECT_EQ(s3m.GetPeriodFromNote(73, 0, 16726), 428u);  // an octave up at twice the rate

  CSoundFile xm;
  xm.type = TypeXm;
  xm.songFlags = SongLinearSlides;
  EXPECT_EQ(xm.GetPeriodFromNote(61, 0, 0), 4608u);
  // An octave is 768 linear steps, so 4608 is six octaves below the table's first entry: 535232 >>
  // 6 = 8363.
  EXPECT_EQ(xm.GetFreqFromPeriod(4608, 0, 0), 8363u);
  EXPECT_EQ(xm.GetFreqFromPeriod(768 * 40, 0, 0), 0u);  // a shift of 32 or more
  xm.songFlags = 0;
  EXPECT_EQ(xm.GetPeriodFromNote(61, 0, 0), 1712u);  // (XMPeriodTable[8] x 16 x 2) >> 4

  CSoundFile mod;
  mod.type = TypeMod;
  // MOD periods are held at four times the ProTracker value: 1712 x 4. The note searches below
  // scale their input the same way.
  EXPECT_EQ(mod.GetPeriodFromNote(37, 0, 0), 6848u);
  EXPECT_EQ(mod.GetFreqFromPeriod(6848, 0, 0), 2071u);
  // 1664 is exactly halfway between the two periods, so this pins how a tie is decided.
  EXPECT_EQ(mod.GetNoteFromPeriod(1664 * 4), 38u);  // between 1712 and 1616: the higher note
  EXPECT_EQ(mod.GetNoteFromPeriod(1700 * 4), 37u);
  EXPECT_EQ(mod.GetNoteFromPeriod(1000000), 37u);
  EXPECT_EQ(mod.GetNoteFromPeriod(4), 108u);
  // The finetune nibble sits in the high four bits. At -8 the note is a semitone flat: 1712 x
  // 2^(1/12) is about 1814.
  EXPECT_EQ(mod.GetPeriodFromNote(61, 8 << 4, 0), (1814u * 32) >> 5);  // finetune -8

  const auto &t = cadrel::Formulas();
  EXPECT_EQ(t.XMLinearTable[0], 535232u);
  EXPECT_EQ(t.XMLinearTable[384], static_cast<uint32_t>(std::floor(535232 / std::sqrt(2.0))));
  EXPECT_EQ(t.LinearSlideUpTable[0], 65536u);
  // The slide tables are 16.16 fixed point with 192 steps to the octave, so this entry is exactly
  // 2.0 and its downward partner 0.5.
  EXPECT_EQ(t.LinearSlideUpTable[192], 131072u);
  EXPECT_EQ(t.LinearSlideDownTable[192], 32768u);
  EXPECT_EQ(t.FineLinearSlideUpTable[0], 65536u);
  // Unlike the tables above, this one starts just below 1.0, which is 65536.
  EXPECT_EQ(cadrel::FineLinearSlideDownTable[0], 65535u);
}

TEST(CInterface, LoadQueriesAndSettings) {
  const bytes image = build_mod(Basic());
  EXPECT_EQ(Cadrel_Load(nullptr, 100), nullptr);
  Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(Cadrel_GetName(f), "test song");
  EXPECT_EQ(Cadrel_GetModuleType(f), 1);
  EXPECT_EQ(Cadrel_NumSamples(f), 31u);
  EXPECT_EQ(Cadrel_NumInstruments(f), 0u);
  EXPECT_EQ(Cadrel_NumChannels(f), 4u);
  EXPECT_EQ(Cadrel_NumPatterns(f), 3u);
  EXPECT_EQ(Cadrel_GetMessage(f), nullptr);
  char name[32];
  // The length returned is that of the cleaned name, "bass  drum".
  EXPECT_EQ(Cadrel_SampleName(f, 1, name), 10u);
  uint32_t rows = 99;
  const _MODCOMMAND *p = Cadrel_GetPattern(f, 0, &rows);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(rows, 64u);
  EXPECT_EQ(p[0].note, 49);
  EXPECT_EQ(p[0].instrument, 2);
  // The marker value shows that a failed lookup leaves the caller's row count untouched.
  rows = 99;
  EXPECT_EQ(Cadrel_GetPattern(f, 240, &rows), nullptr);
  EXPECT_EQ(Cadrel_GetPattern(f, 7, &rows), nullptr);
  EXPECT_EQ(Cadrel_GetPattern(f, -1, &rows), nullptr);
  EXPECT_EQ(rows, 99u);
  Cadrel_Unload(f);
  Cadrel_Unload(nullptr);

  Cadrel_Settings saved, s;
  Cadrel_GetSettings(&saved);
  // These are the library's defaults, so the checks hold only if every earlier test in the process
  // restored what it changed.
  EXPECT_EQ(saved.flags, 3);
  EXPECT_EQ(saved.channels, 2);
  EXPECT_EQ(saved.bits, 16);
  EXPECT_EQ(saved.frequency, 44100);
  EXPECT_EQ(saved.resampling_mode, 1);
  for (auto [channels, bits, ok] : {std::tuple{3, 16, false}, std::tuple{2, 12, false}, std::tuple{0, 16, false},
                                    std::tuple{4, 24, true}, std::tuple{1, 8, true}, std::tuple{2, 32, true}}) {
    s = saved;
    s.channels = channels;
    s.bits = bits;
    s.loop_count = 2;
    // Unsupported values are not reported here; they show up as a null result from the next load.
    Cadrel_SetSettings(&s);
    Cadrel_File *g = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    EXPECT_EQ(g != nullptr, ok) << channels << " " << bits;
    if (g) {
      EXPECT_EQ(g->repeatCount, 2);
    }
    Cadrel_Unload(g);
  }
  Cadrel_SetSettings(&saved);
}

}  // namespace
