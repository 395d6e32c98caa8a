// The MOD, S3M, XM and IT writers: Debian's modules written in each format read back with their orders, rows,
// notes and instruments (every cell in their own format), the writers' edge cases over builder songs, sample
// data through every stored encoding, and the mix plug-in chunks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cadrel.h"
#include "cadrel_song.h"
#include "real_files.h"
#include "support/shared_writer.h"

namespace fs = std::filesystem;
using namespace cadreltest;

namespace {

// Selects the writer a test drives. Name, TypeBit, Save and NoteFits branch on it, so a further
// format needs a case in these four as well as a place in kFormats; Name and TypeBit would
// otherwise answer as for IT.
enum class Format { Mod, S3m, Xm, It };
const Format kFormats[] = {Format::Mod, Format::S3m, Format::Xm, Format::It};
// These strings are also compared with the format plain_read reports and go into the temporary
// file's name, so they are more than labels for failure messages.
const char *Name(Format f) {
  return f == Format::Mod ? "MOD" : f == Format::S3m ? "S3M" : f == Format::Xm ? "XM" : "IT";
}
uint32_t TypeBit(Format f) {
  return f == Format::Mod ? TypeMod : f == Format::S3m ? TypeS3m : f == Format::Xm ? TypeXm : TypeIt;
}

// A file in the test's binary folder, removed with the object.
struct TempFile {
  std::string path;
  // The process id keeps test processes running side by side apart. Two objects with the same stem
  // in one process share a path, so the first must be gone before the next is made.
  explicit TempFile(const std::string &stem)
      : path(std::string(TEST_BINARY_DIR) + "/" + stem + "." + std::to_string(getpid())) {}
  // The result of remove is ignored, because a refused save may have left no file to delete.
  ~TempFile() { std::remove(path.c_str()); }
  bytes read() const { return testfiles::read_file(path); }
};

// Passes the path on untouched, null included, and returns the writer's own answer;
// UnopenablePathsAndNullPaths depends on both.
bool Save(CSoundFile &song, Format f, const char *path, uint32_t packing = 0) {
  switch (f) {
    case Format::Mod: return song.SaveMod(path, packing);
    case Format::S3m: return song.SaveS3M(path, packing);
    case Format::Xm: return song.SaveXM(path, packing);
    case Format::It: return song.SaveIT(path, packing);
  }
  return false;
}

// The song written in format f and loaded again; the written bytes in image.
std::unique_ptr<CSoundFile> RoundTrip(CSoundFile &song, Format f, bytes *image = nullptr, uint32_t packing = 0) {
  // The file lasts until this function returns. The song is loaded from the bytes read into
  // memory, so the result doesn't need the file afterwards.
  TempFile file(std::string("writers_") + Name(f));
  // A refused save gives null and leaves image as it was. A load that fails gives null too, but by
  // then image holds the written bytes.
  if (!Save(song, f, file.path.c_str(), packing)) return nullptr;
  bytes b = file.read();
  auto back = load_song(b);
  if (image != nullptr) *image = b;
  return back;
}

// Whether note n survives format f.
bool NoteFits(Format f, uint8_t n) {
  // The ranges are in the model's numbering, where XM stores a note 12 lower: 13 to 108 become 1
  // to 96, and key off takes 97. An empty cell's note 0 lies outside the first three ranges, so
  // for those formats it answers false and the caller makes no note comparison.
  switch (f) {
    case Format::Mod: return n >= 37 && n <= 108;
    case Format::S3m: return (n >= 13 && n <= 120) || n == NoteValueCut;
    case Format::Xm: return (n >= 13 && n <= 108) || n == NoteValueOff;
    case Format::It: return true;
  }
  return false;
}

// Returns an empty list when no music is unpacked; the callers turn that into a skipped test and
// not a failure.
std::vector<fs::path> RealModules() {
  std::vector<fs::path> found;
  for (const char *package :
       {"pingus-data", "bomberclone-data", "tecnoballz-data", "circuslinux-data", "njam-data", "ceferino-data"}) {
    for (const char *ext : {".it", ".s3m", ".xm", ".mod"}) {
      for (const auto &p : testfiles::files_under(std::string(TEST_DATA_DIR) + "/" + package, ext, true))
        found.push_back(p);
    }
  }
  return found;
}

// Orders, rows, notes and instruments of `back` against `song` as format f can hold them; every cell when
// `exact` (a song written in its own format).
void ExpectSameSong(const CSoundFile &song, const CSoundFile &back, Format f, bool exact) {
  // Index i walks the song's orders and o the written ones. They part when MOD drops an entry of
  // 128 or more: orders 0, 200, 3 come back as 0, 3, so the entry at i = 2 is compared with the
  // one at o = 1.
  const uint32_t orderLimit = f == Format::Mod ? 128u : static_cast<uint32_t>(MaxOrders);
  uint32_t o = 0;
  for (uint32_t i = 0; i < orderLimit && song.orders[i] != OrderEnd; ++i) {
    if (f == Format::Mod && song.orders[i] >= 128) continue;
    ASSERT_EQ(back.orders[o], song.orders[i]) << "order " << i;
    ++o;
  }
  // The rows a pattern can keep in each format. The IT figure only bounds the comparison; how its
  // writer shortens patterns of too many bytes has its own test below.
  const uint32_t rowLimit = f == Format::Mod || f == Format::S3m ? 64 : f == Format::Xm ? 256 : 65535;
  // S3M holds 32 channels, so columns past that are left out of the comparison.
  const uint32_t channels = std::min<uint32_t>(song.channelCount, f == Format::S3m ? 32 : 64);
  bool ordered[MaxPatterns] = {};
  for (uint32_t i = 0; i < orderLimit && song.orders[i] != OrderEnd; ++i) {
    // The bound keeps skip markers and other entries that name no pattern from indexing past the
    // array.
    if (song.orders[i] < MaxPatterns) ordered[song.orders[i]] = true;
  }
  for (uint32_t p = 0; p < MaxPatterns; ++p) {
    // The writers keep the patterns the order list plays.
    if (song.patterns[p] == nullptr || !ordered[p]) continue;
    // MOD order entries from 128 up are dropped, so such a pattern is not required to come back.
    if (f == Format::Mod && p >= 128) continue;
    ASSERT_NE(back.patterns[p], nullptr) << "pattern " << p;
    // Only rows present on both sides are compared. For MOD, a song pattern of 200 rows is checked
    // over its first 64, and one of 32 rows over those 32, though the copy must still report 64.
    const uint32_t rows = std::min<uint32_t>(song.patternRows[p], rowLimit);
    // MOD and S3M patterns are 64 rows long, the rows past the song's empty.
    ASSERT_EQ(back.patternRows[p], f == Format::Mod || f == Format::S3m ? 64 : rows) << "pattern " << p;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t ch = 0; ch < channels; ++ch) {
        // Each side is indexed with its own channel count as the stride, since a writer may store
        // more or fewer columns than the song has. A shared stride would compare cells of
        // different rows.
        const _MODCOMMAND &a = song.patterns[p][r * song.channelCount + ch];
        SCOPED_TRACE(::testing::Message() << "pattern " << p << " row " << r << " channel " << ch);
        // An IT file has as many channels as its patterns use.
        if (ch >= back.channelCount) {
          // Missing columns are accepted for IT alone, and only where the song's cell holds
          // nothing, so a dropped channel can't hide lost notes or effects.
          ASSERT_EQ(f, Format::It);
          ASSERT_TRUE(a.note == 0 && a.instrument == 0 && a.volumeCommand == VolNone && a.command == CmdNone);
          continue;
        }
        const _MODCOMMAND &b = back.patterns[p][r * back.channelCount + ch];
        if (NoteFits(f, a.note)) {
          ASSERT_EQ(b.note, a.note);
        }
        // MOD has 31 instruments; what becomes of higher numbers is checked in CellsMODCannotSay.
        if (f != Format::Mod || a.instrument <= 31) {
          ASSERT_EQ(b.instrument, a.instrument);
        }
        // Effects and volume commands may be translated between formats, so they are compared only
        // when the song already was of this format. The volume byte is compared only beside a
        // volume command.
        if (exact) {
          ASSERT_EQ(b.command, a.command);
          ASSERT_EQ(b.param, a.param);
          ASSERT_EQ(b.volumeCommand, a.volumeCommand);
          if (a.volumeCommand != VolNone) {
            ASSERT_EQ(b.volume, a.volume);
          }
        }
      }
    }
  }
}

TEST(Writers, RealModulesReadBackInEveryFormat) {
  const auto modules = RealModules();
  if (modules.empty()) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
  for (const auto &path : modules) {
    SCOPED_TRACE(path.filename().string());
    const bytes image = testfiles::read_file(path.string());
    auto song = load_song(image);
    ASSERT_NE(song, nullptr);
    for (Format f : kFormats) {
      SCOPED_TRACE(Name(f));
      // The MOD writer refuses more than 32 channels, which TagsChannelsAndOrders checks.
      if (f == Format::Mod && song->channelCount > 32) continue;
      bytes written;
      auto back = RoundTrip(*song, f, &written);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->type, TypeBit(f));
      // Entry 0 of the names is the song's title. The expected text is cut to what the header
      // keeps: 20 characters in MOD and XM, 27 in S3M and 25 in IT.
      EXPECT_STREQ(back->names[0], std::string(song->names[0])
                                       .substr(0, f == Format::Mod || f == Format::Xm ? 20
                                                  : f == Format::S3m                  ? 27
                                                                                      : 25)
                                       .c_str());
      ExpectSameSong(*song, *back, f, song->type == TypeBit(f));
      // The plain reader sees what cadrel sees.
      const PlainModule plain = plain_read(written);
      ASSERT_EQ(plain.format, Name(f));
      EXPECT_EQ(static_cast<uint32_t>(plain.channels), back->channelCount);
      for (size_t p = 0; p < plain.patterns.size() && p < MaxPatterns; ++p) {
        // A pattern without rows in the plain reading has no cells to compare, and cadrel need not
        // have allocated it.
        if (plain.patterns[p].rows == 0) continue;
        ASSERT_NE(back->patterns[p], nullptr);
        for (size_t i = 0; i < plain.patterns[p].cells.size(); ++i) {
          // Cells to which the plain reader gives a negative note are passed over. The flat index
          // i names the same row and channel on both sides only because the channel counts agree,
          // as checked above.
          if (plain.patterns[p].cells[i].note >= 0) {
            ASSERT_EQ(back->patterns[p][i].note, plain.patterns[p].cells[i].note) << "pattern " << p << " cell " << i;
          }
        }
      }
    }
  }
}

// Gives every pattern of the song `channels` columns, the new ones empty.
void Widen(CSoundFile &song, uint32_t channels) {
  for (uint32_t p = 0; p < MaxPatterns; ++p) {
    if (song.patterns[p] == nullptr) continue;
    // Only the old columns are copied, so the added ones rely on AllocatePattern handing out empty
    // cells. Going from 1 to 4 channels, the cell of row 2 moves from index 2 to index 8.
    _MODCOMMAND *wide = CSoundFile::AllocatePattern(song.patternRows[p], channels);
    for (uint32_t r = 0; r < song.patternRows[p]; ++r) {
      for (uint32_t ch = 0; ch < std::min(channels, song.channelCount); ++ch)
        wide[r * channels + ch] = song.patterns[p][r * song.channelCount + ch];
    }
    // The old block may go only now that its cells are copied; the song then owns the wide one.
    CSoundFile::FreePattern(song.patterns[p]);
    song.patterns[p] = wide;
  }
  // Runs from the old channel count, so existing channels keep their settings.
  for (uint32_t ch = song.channelCount; ch < channels; ++ch) song.channelSettings[ch] = {128, 64, 0, 0, {}};
  // Set last, because the loops above need the old count as the stride of the old patterns and as
  // the first new channel.
  song.channelCount = channels;
}

// A song of one 64-row pattern with the given cells and two samples (8-bit and 16-bit).
std::unique_ptr<CSoundFile> BuilderSong(const std::vector<Cell> &cells, uint32_t channels = 4) {
  // The song is built as an IT image and loaded, so it starts out as an IT song. Widen then fixes
  // the channel count, which lets tests address cells directly: with 4 channels, cells[4] is row 1
  // of the first channel.
  Song s;
  s.cells = cells;
  Sample a;
  a.name = "eight";
  // The odd length of 301 frames makes MOD's rounding to 300 show. Values wrap within -128 to 127:
  // frame 7 is 259 % 256 - 128 = -125. The loop ends at 300, so it still fits the shortened
  // sample.
  for (int i = 0; i < 301; ++i) a.frames.push_back(static_cast<int16_t>((i * 37) % 256 - 128));
  a.loop = true;
  a.loopStart = 10;
  a.loopEnd = 300;
  Sample b;
  b.name = "sixteen";
  b.sixteen = true;
  // Runs from -30000 to 29700 in steps of 300, so most low bytes are not zero and a loss of
  // precision is visible.
  for (int i = 0; i < 200; ++i) b.frames.push_back(static_cast<int16_t>(i * 300 - 30000));
  s.samples = {a, b};
  auto song = load_song(build_it(s));
  if (song != nullptr) Widen(*song, channels);
  return song;
}

TEST(Writers, SampleDataThroughEveryFormat) {
  auto song = BuilderSong({{0, 0, 61, 1}, {1, 1, 61, 2}});
  ASSERT_NE(song, nullptr);
  for (Format f : kFormats) {
    SCOPED_TRACE(Name(f));
    auto back = RoundTrip(*song, f);
    ASSERT_NE(back, nullptr);
    for (uint32_t n = 1; n <= 2; ++n) {
      const _MODINSTRUMENT &a = song->samples[n], &b = back->samples[n];
      // MOD keeps an even number of 8-bit frames; the others keep the sample as it is.
      const uint32_t length = f == Format::Mod ? a.length & ~1u : a.length;
      ASSERT_EQ(b.length, length) << n;
      const bool sixteen = (a.flags & Chn16Bit) && f != Format::Mod;
      EXPECT_EQ((b.flags & Chn16Bit) != 0, sixteen);
      for (uint32_t i = 0; i < length; ++i) {
        // Both sides are brought to the 16-bit scale, 8-bit values times 256, so that one
        // comparison serves either width.
        const int want = (a.flags & Chn16Bit) ? reinterpret_cast<const int16_t *>(a.data)[i] : a.data[i] * 256;
        const int got = (b.flags & Chn16Bit) ? reinterpret_cast<const int16_t *>(b.data)[i] : b.data[i] * 256;
        // A 16-bit sample in MOD keeps its high byte, rounded down and not towards zero: frame 1
        // is -29700, which becomes -117 and compares as -29952.
        ASSERT_EQ(got, sixteen || !(a.flags & Chn16Bit) ? want : (want >> 8) * 256) << n << " frame " << i;
      }
    }
    EXPECT_TRUE(back->samples[1].flags & ChnLoop);
  }
}

TEST(Writers, PackedSamplesStayClose) {
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  // A smooth wave packs well at any level.
  _MODINSTRUMENT &s = song->samples[1];
  // Overwrites the loaded 8-bit data in place. Neighbouring frames differ by about 5 at most (100
  // / 20), so the packed differences stay small.
  for (uint32_t i = 0; i < s.length; ++i) s.data[i] = static_cast<int8_t>(100 * std::sin(i / 20.0));
  for (Format f : kFormats) {
    SCOPED_TRACE(Name(f));
    bytes written;
    auto back = RoundTrip(*song, f, &written, 1);
    ASSERT_NE(back, nullptr);
    const _MODINSTRUMENT &b = back->samples[1];
    // Packing may change an odd length by a frame, so the copy needs at least the even part, 300
    // of 301 frames, and only those are compared.
    ASSERT_GE(b.length, s.length & ~1u);
    int worst = 0;
    for (uint32_t i = 0; i < (s.length & ~1u); ++i) worst = std::max(worst, std::abs(b.data[i] - s.data[i]));
    // Packing loses precision, so the check bounds the largest error, in 8-bit steps, and doesn't
    // ask for equality.
    EXPECT_LE(worst, 16);
    // A 16-bit sample saved with packing is written as 8-bit data.
    EXPECT_FALSE(back->samples[2].flags & Chn16Bit);
  }
}

TEST(Writers, UnopenablePathsAndNullPaths) {
  auto song = BuilderSong({});
  ASSERT_NE(song, nullptr);
  for (Format f : kFormats) {
    EXPECT_FALSE(Save(*song, f, nullptr));
    EXPECT_FALSE(Save(*song, f, "/nonexistent-folder/x"));
  }
  // The C functions take the same song object through its public handle type and report success as
  // 1 and failure as 0. The four exports write to one path in turn, and only their results are
  // checked.
  Cadrel_File *file = song.get();
  TempFile t("export");
  EXPECT_EQ(Cadrel_ExportMOD(file, t.path.c_str()), 1);
  EXPECT_EQ(Cadrel_ExportS3M(file, t.path.c_str()), 1);
  EXPECT_EQ(Cadrel_ExportXM(file, t.path.c_str()), 1);
  EXPECT_EQ(Cadrel_ExportIT(file, t.path.c_str()), 1);
  EXPECT_EQ(Cadrel_ExportIT(file, nullptr), 0);
}

TEST(ModWriter, TagsChannelsAndOrders) {
  for (uint32_t channels : {1u, 4u, 6u, 10u, 32u, 33u}) {
    SCOPED_TRACE(channels);
    auto song = BuilderSong({{0, 0, 61, 1}}, channels);
    ASSERT_NE(song, nullptr);
    bytes written;
    auto back = RoundTrip(*song, Format::Mod, &written);
    // 33 channels are one past the limit: the save is refused and RoundTrip gives null.
    if (channels > 32) {
      EXPECT_EQ(back, nullptr);
      continue;
    }
    ASSERT_NE(back, nullptr);
    // Four channels get the classic tag, other one-digit counts the form nCHN and two-digit counts
    // nnCH. A single channel is written as two, so it reads 2CHN.
    const char *tag = channels == 1    ? "2CHN"
                      : channels == 4  ? "M.K."
                      : channels == 6  ? "6CHN"
                      : channels == 10 ? "10CH"
                                       : "32CH";
    // The tag stands after the 20-byte title, 31 sample headers of 30 bytes, two single bytes and
    // 128 order bytes: 20 + 930 + 2 + 128 = 1080.
    EXPECT_EQ(std::string(written.begin() + 1080, written.begin() + 1084), tag);
    EXPECT_EQ(back->channelCount, channels == 1 ? 2 : channels);
  }
  // Skip entries and patterns MOD cannot name are left out of the order list.
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  const uint8_t orders[] = {0, OrderSkip, 0, 200, 0, OrderEnd};
  memcpy(song->orders, orders, sizeof orders);
  auto back = RoundTrip(*song, Format::Mod);
  ASSERT_NE(back, nullptr);
  // GetNumPatterns counts entries of the order list, not distinct patterns. Of the five entries
  // before the end marker, the skip and 200 are dropped and three plays of pattern 0 remain.
  EXPECT_EQ(back->GetNumPatterns(), 3u);
}

TEST(ModWriter, CellsMODCannotSay) {
  auto song = BuilderSong({});
  ASSERT_NE(song, nullptr);
  // The fields of a cell are note, instrument, volume command, effect command, volume and effect
  // parameter, in that order. The five cells set here lie in the first two rows, as a row has four
  // channels.
  _MODCOMMAND *cells = song->patterns[0];
  cells[0] = {NoteValueCut, 1, VolNone, CmdNone, 0, 0};  // cut, free effect slot: C00
  cells[1] = {NoteValueOff, 1, VolNone, CmdNone, 0, 0};  // key off: no note
  cells[2] = {61, 1, VolNone, CmdTempo, 0, 0x20};  // tempo 32 has no F form
  cells[3] = {61, 1, VolSetVolume, CmdNone, 40, 0};  // volume column as C
  cells[4] = {61, 40, VolNone, CmdNone, 0, 0};  // instrument above 31
  auto back = RoundTrip(*song, Format::Mod);
  ASSERT_NE(back, nullptr);
  const _MODCOMMAND *b = back->patterns[0];
  EXPECT_EQ(b[0].note, 0);
  // With the effect slot free, the cut survives as a volume of 0. A key off has no such
  // replacement and leaves the effect empty.
  EXPECT_EQ(b[0].command, CmdVolume);
  EXPECT_EQ(b[0].param, 0);
  EXPECT_EQ(b[1].note, 0);
  EXPECT_EQ(b[1].command, CmdNone);
  EXPECT_EQ(b[2].command, CmdNone);
  EXPECT_EQ(b[3].command, CmdVolume);
  EXPECT_EQ(b[3].param, 40);
  // Instrument 40 becomes none; it must not turn into another instrument within 1 to 31.
  EXPECT_EQ(b[4].instrument, 0);
}

TEST(S3mWriter, OrdersNotesAndEffects) {
  for (uint32_t count : {1u, 17u, 241u, 256u}) {
    SCOPED_TRACE(count);
    auto song = BuilderSong({{0, 0, 61, 1}});
    ASSERT_NE(song, nullptr);
    memset(song->orders, OrderEnd, MaxOrders);
    memset(song->orders, 0, count);
    bytes written;
    auto back = RoundTrip(*song, Format::S3m, &written);
    ASSERT_NE(back, nullptr);
    // Bytes 32 and 33 hold the order count, low byte first, padded to a multiple of 16: 1 gives
    // 16, 17 gives 32, and both 241 and 256 give 256.
    EXPECT_EQ(written[32] | written[33] << 8, static_cast<int>(std::min(256u, (count + 15) & ~15u)));
    // The padding must not lengthen the song, so the reader still finds the original count.
    EXPECT_EQ(back->GetNumPatterns(), count);
  }
  auto song = BuilderSong({});
  ASSERT_NE(song, nullptr);
  song->type = TypeMod;  // the model's MOD extended commands
  _MODCOMMAND *cells = song->patterns[0];
  // Extended command 9 with value 2 becomes the retrigger effect with parameter 2, and the key off
  // becomes a cut, the one special note NoteFits allows in S3M.
  cells[0] = {NoteValueOff, 0, VolNone, CmdModExtended, 0, 0x92};
  // A fine volume slide up by 0 does nothing in MOD, but as 0x0F it would mean a downward slide in
  // S3M, so it is dropped. In the next cell 0xA3, up by 3, becomes 0x3F.
  cells[1] = {72, 0, VolNone, CmdModExtended, 0, 0xA0};
  cells[2] = {0, 0, VolNone, CmdModExtended, 0, 0xA3};
  auto back = RoundTrip(*song, Format::S3m);
  ASSERT_NE(back, nullptr);
  const _MODCOMMAND *b = back->patterns[0];
  EXPECT_EQ(b[0].note, NoteValueCut);
  EXPECT_EQ(b[0].command, CmdRetrigger);
  EXPECT_EQ(b[0].param, 2);
  EXPECT_EQ(b[1].note, 72);
  EXPECT_EQ(b[1].command, CmdNone);
  EXPECT_EQ(b[2].command, CmdVolumeSlide);
  EXPECT_EQ(b[2].param, 0x3F);
}

TEST(XmWriter, AbsentPatternsAndLongPatterns) {
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  const uint8_t orders[] = {0, 2, OrderEnd};
  memcpy(song->orders, orders, sizeof orders);
  // Pattern 1 gets a row count but no cells. The orders name 0 and 2, so the writer must still put
  // something in place 1 for pattern 2 to keep its number.
  song->patternRows[1] = 64;
  bytes written;
  auto back = RoundTrip(*song, Format::Xm, &written);
  ASSERT_NE(back, nullptr);
  // Pattern 1 is absent: a header of 9 bytes and no cells, read back as an empty pattern.
  EXPECT_EQ(written[70], 3);
  for (uint32_t p : {1u, 2u}) {
    ASSERT_NE(back->patterns[p], nullptr);
    EXPECT_EQ(back->patternRows[p], 64);
    for (uint32_t i = 0; i < 64 * back->channelCount; ++i) EXPECT_EQ(back->patterns[p][i].note, 0);
  }
}

// Debian's XM files written back as XM: every pattern the song holds, played or not, comes back cell by
// cell (all six fields) in cadrel, and the plain reader finds in the written file the notes, instruments,
// effects and parameters it finds in the original.
TEST(XmWriter, RealXmFilesRoundTripCellByCell) {
  std::vector<fs::path> files;
  for (const auto &path : RealModules()) {
    if (path.extension() == ".xm") files.push_back(path);
  }
  if (files.empty()) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
  for (const auto &path : files) {
    SCOPED_TRACE(path.filename().string());
    const bytes image = testfiles::read_file(path.string());
    auto song = load_song(image);
    ASSERT_NE(song, nullptr);
    bytes written;
    auto back = RoundTrip(*song, Format::Xm, &written);
    ASSERT_NE(back, nullptr);
    // The cell loop below uses one flat index for both songs, which is right only with equal
    // channel counts.
    ASSERT_EQ(back->channelCount, song->channelCount);
    for (uint32_t p = 0; p < MaxPatterns; ++p) {
      if (song->patterns[p] == nullptr) continue;
      SCOPED_TRACE(::testing::Message() << "pattern " << p);
      ASSERT_NE(back->patterns[p], nullptr);
      ASSERT_EQ(back->patternRows[p], song->patternRows[p]);
      for (uint32_t i = 0; i < song->patternRows[p] * song->channelCount; ++i) {
        const _MODCOMMAND &a = song->patterns[p][i], &b = back->patterns[p][i];
        // Turns the flat index back into a place: with 8 channels, cell 37 is row 4, channel 5.
        SCOPED_TRACE(::testing::Message() << "row " << i / song->channelCount << " channel " << i % song->channelCount);
        ASSERT_EQ(b.note, a.note);
        ASSERT_EQ(b.instrument, a.instrument);
        ASSERT_EQ(b.volumeCommand, a.volumeCommand);
        ASSERT_EQ(b.volume, a.volume);
        ASSERT_EQ(b.command, a.command);
        ASSERT_EQ(b.param, a.param);
      }
    }
    const PlainModule original = plain_read(image), copy = plain_read(written);
    // Past the file's own patterns, the copy holds the empty ones its orders name.
    ASSERT_GE(copy.patterns.size(), original.patterns.size());
    for (size_t p = original.patterns.size(); p < copy.patterns.size(); ++p) {
      for (const PlainCell &c : copy.patterns[p].cells) ASSERT_TRUE(c.note == 0 && c.instrument == 0 && c.letter == 0);
    }
    for (size_t p = 0; p < original.patterns.size(); ++p) {
      SCOPED_TRACE(::testing::Message() << "plain pattern " << p);
      // Equal row counts are settled first, so that a cell index means the same place in both
      // files.
      ASSERT_EQ(copy.patterns[p].rows, original.patterns[p].rows);
      for (size_t i = 0; i < original.patterns[p].cells.size(); ++i) {
        const PlainCell &a = original.patterns[p].cells[i], &b = copy.patterns[p].cells[i];
        SCOPED_TRACE(::testing::Message() << "cell " << i);
        ASSERT_EQ(b.note, a.note);
        ASSERT_EQ(b.instrument, a.instrument);
        ASSERT_EQ(b.letter, a.letter);
        ASSERT_EQ(b.param, a.param);
      }
    }
  }
}

// A cell's packed bytes as the XM layout gives them: the five plain bytes when note, instrument, volume
// byte, effect and parameter are all there, else a flag byte (0x80 | 1 note, 2 instrument, 4 volume, 8
// effect, 0x10 parameter) and the fields it names.
TEST(XmWriter, CellPacking) {
  // Zero bytes count as absent. The first case has no volume, so 0x80 + 1 + 2 + 8 + 0x10 = 0x9B
  // leads its fields; the second has all five and needs no flag. A set volume of 0 is still
  // stored, as 0x10, while an arpeggio, whose effect number is 0, leaves just its parameter.
  const struct {
    _MODCOMMAND cell;
    bytes packed;
  } cases[] = {
      {{78, 16, VolNone, CmdModExtended, 0, 0xD2}, {0x9B, 78 - 12, 16, 0x0E, 0xD2}},  // zb-tnt.xm's cell
      {{61, 1, VolSetVolume, CmdSpeed, 32, 6}, {61 - 12, 1, 0x10 + 32, 0x0F, 6}},
      {{}, {0x80}},
      {{NoteValueOff, 0, VolNone, CmdNone, 0, 0}, {0x81, 97}},
      {{0, 0, VolSetVolume, CmdNone, 0, 0}, {0x84, 0x10}},
      {{0, 0, VolNone, CmdPortamentoUp, 0, 0}, {0x88, 0x01}},
      {{0, 0, VolNone, CmdArpeggio, 0, 0x37}, {0x90, 0x37}},
      {{0, 3, VolFineUp, CmdNone, 5, 0}, {0x86, 3, 0x95}},
  };
  for (const auto &c : cases) {
    auto song = BuilderSong({});
    ASSERT_NE(song, nullptr);
    song->patterns[0][0] = c.cell;
    bytes written;
    ASSERT_NE(RoundTrip(*song, Format::Xm, &written), nullptr);
    // Pattern 0's data follow the 336 bytes of file header and its own 9-byte header; then the three other
    // channels of row 0, empty.
    const size_t at = 336 + 9;
    // Checked before the slice below is taken, which would otherwise run past the end of a short
    // file.
    ASSERT_GE(written.size(), at + c.packed.size() + 3);
    bytes expected = c.packed;
    // An empty cell is the single byte 0x80. Including the three that follow also proves that the
    // tested cell takes no more bytes than expected.
    expected.insert(expected.end(), {0x80, 0x80, 0x80});
    EXPECT_EQ(bytes(written.begin() + at, written.begin() + at + expected.size()), expected)
        << static_cast<int>(c.cell.note) << " " << static_cast<int>(c.cell.command);
  }
}

TEST(XmWriter, ASongWithoutOrdersLoadsAgain) {
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  memset(song->orders, OrderEnd, MaxOrders);
  auto back = RoundTrip(*song, Format::Xm);
  ASSERT_NE(back, nullptr);
  // An empty order list is written as one play of pattern 0, so the pattern's notes aren't lost.
  EXPECT_EQ(back->GetNumPatterns(), 1u);
  EXPECT_EQ(back->orders[0], 0);
  EXPECT_EQ(back->patterns[0][0].note, 61);
  // A song of nothing is still a file of 512 bytes, which XM readers take.
  for (uint32_t n = 1; n <= song->sampleCount; ++n) song->DestroySample(n);
  song->sampleCount = song->instrumentCount = 0;
  CSoundFile::FreePattern(song->patterns[0]);
  // The pointer is cleared after the free, so that neither the writer nor the song's own cleanup
  // touches the released block.
  song->patterns[0] = nullptr;
  bytes image;
  ASSERT_NE(RoundTrip(*song, Format::Xm, &image), nullptr);
  // The file header alone takes 336 bytes, so the expected 512 is a minimum the writer fills up
  // to.
  EXPECT_EQ(image.size(), 512u);
}

TEST(ItWriter, ASongWithoutSamplesLoadsAgain) {
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  for (uint32_t n = 1; n <= song->sampleCount; ++n) song->DestroySample(n);
  song->sampleCount = 0;
  bytes image;
  auto back = RoundTrip(*song, Format::It, &image);
  ASSERT_NE(back, nullptr);
  // Byte 36 is the low byte of the sample count. The writer stores one empty sample where the song
  // has none, and it reads back without data.
  EXPECT_EQ(image[36], 1);
  EXPECT_EQ(back->samples[1].data, nullptr);
  EXPECT_EQ(back->patterns[0][0].note, 61);
}

TEST(ItWriter, HeaderValues) {
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  // Byte 49 is the mixing volume, kept within bounds: 16 is raised to 32, 200 is lowered to 127,
  // and 48 passes unchanged.
  for (auto [preAmp, written] : {std::pair{16u, 32}, {200u, 127}, {48u, 48}}) {
    song->songPreAmp = preAmp;
    bytes image;
    ASSERT_NE(RoundTrip(*song, Format::It, &image), nullptr);
    EXPECT_EQ(image[49], written);
  }
  // Leaves the order list without an end marker, so the writer must stop at the list's own length.
  memset(song->orders, 0, MaxOrders);
  bytes image;
  auto back = RoundTrip(*song, Format::It, &image);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(image[32] | image[33] << 8, 256);
}

TEST(ItWriter, PatternsRepeatsAndVolumeColumn) {
  auto song = BuilderSong({});
  ASSERT_NE(song, nullptr);
  // Pattern 1: 32 empty rows (written); pattern 2: 64 empty rows (offset 0, read back empty).
  song->patterns[1] = CSoundFile::AllocatePattern(32, song->channelCount);
  // An offset of 0 stands for 64 empty rows in IT. Pattern 1 has 32 rows and so needs real data,
  // or it would come back twice as long.
  song->patternRows[1] = 32;
  song->patterns[2] = CSoundFile::AllocatePattern(64, song->channelCount);
  song->patternRows[2] = 64;
  _MODCOMMAND *cells = song->patterns[0];
  cells[0] = {61, 1, VolSlideUp, CmdNone, 12, 0};
  cells[4] = {61, 1, VolSlideUp, CmdNone, 12, 0};  // next row, same channel: repeat bits only
  bytes image;
  auto back = RoundTrip(*song, Format::It, &image);
  ASSERT_NE(back, nullptr);
  const uint32_t orders = image[32] | image[33] << 8, ins = image[34] | image[35] << 8,
                 smp = image[36] | image[37] << 8;
  // The pattern offsets follow the 192-byte header, one byte for each order, and a 4-byte offset
  // for each instrument and sample. They are 4 bytes each, low byte first, so pattern 1 starts at
  // table[4] and pattern 2 at table[8].
  const uint8_t *table = image.data() + 192 + orders + 4 * (ins + smp);
  const uint32_t offset0 = table[0] | table[1] << 8 | table[2] << 16 | table[3] << 24;
  EXPECT_NE(table[4] | table[5] << 8 | table[6] << 16, 0);
  EXPECT_EQ(table[8] | table[9] << 8 | table[10] << 16 | table[11] << 24, 0);
  // Row 0: channel 1 with mask, note 60, instrument 1, volume 94 (85 + 9); row 1: channel 1 alone.
  const uint8_t *p = image.data() + offset0 + 8;
  // 0x81 is channel 1 with a new mask to follow; 0x07 announces note, instrument and volume. The
  // second row needs a mask again because 0x70, repeat all three, differs from 0x07. A 0 byte ends
  // each row.
  const std::vector<uint8_t> want = {0x81, 0x07, 60, 1, 94, 0, 0x81, 0x70, 0};
  EXPECT_EQ(std::vector<uint8_t>(p, p + want.size()), want);
  EXPECT_EQ(back->patternRows[1], 32);
  ASSERT_NE(back->patterns[2], nullptr);
  EXPECT_EQ(back->patternRows[2], 64);
  // The volume column has room for slides of 0 to 9, so 12 is held at 9, which is stored as 85 + 9
  // = 94.
  EXPECT_EQ(back->patterns[0][4].volume, 9);
}

TEST(ItWriter, PatternsPastSixtyFourKiBEndAtTheLastRowThatFits) {
  auto song = BuilderSong({}, 64);
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(song->channelCount, 64u);
  CSoundFile::FreePattern(song->patterns[0]);
  const uint32_t rows = 200;
  song->patterns[0] = CSoundFile::AllocatePattern(rows, 64);
  song->patternRows[0] = rows;
  // Cells that change from row to row need several hundred bytes a row.
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t ch = 0; ch < 64; ++ch) {
      // Note, instrument, volume and parameter differ from the row above in each channel, so the
      // writer can't use its repeat bits for them. Even at 6 bytes a cell, a row takes 6 * 64 + 1
      // = 385 bytes, and 200 rows take 77000, past the 65535 the length field can hold.
      song->patterns[0][r * 64 + ch] = {static_cast<uint8_t>(1 + (r + ch) % 2),
                                        static_cast<uint8_t>(1 + r % 2),
                                        VolSetVolume,
                                        CmdVolumeSlide,
                                        static_cast<uint8_t>(r % 2),
                                        static_cast<uint8_t>(1 + r % 2)};
    }
  }
  bytes image;
  auto back = RoundTrip(*song, Format::It, &image);
  ASSERT_NE(back, nullptr);
  // The rows kept fill the 16-bit length but for less than one more row.
  const uint32_t kept = back->patternRows[0];
  EXPECT_LT(kept, rows);
  const uint32_t orders = image[32] | image[33] << 8, ins = image[34] | image[35] << 8,
                 smp = image[36] | image[37] << 8;
  const uint8_t *table = image.data() + 192 + orders + 4 * (ins + smp);
  const uint8_t *header = image.data() + (table[0] | table[1] << 8 | table[2] << 16 | table[3] << 24);
  const uint32_t packed = header[0] | header[1] << 8;
  // A row needs at most 7 bytes for each of 64 channels and an end byte, 449 in all. The packed
  // length must therefore be 65087 or more; anything less means the writer stopped while another
  // row would still fit.
  EXPECT_GT(packed + 64 * 7 + 1, 65535u);
  // Every row that was kept must be whole, the last one included.
  for (uint32_t i = 0; i < kept * 64; ++i) {
    ASSERT_EQ(back->patterns[0][i].note, song->patterns[0][i].note) << i;
    ASSERT_EQ(back->patterns[0][i].param, song->patterns[0][i].param) << i;
  }
}

TEST(Writers, MessagesAndNamesThroughXmAndIt) {
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  // The song owns its message as a malloc block, so the old one is released with free and the new
  // one comes from malloc.
  free(song->songMessage);
  song->songMessage = static_cast<char *>(malloc(32));
  strcpy(song->songMessage, "a song message\rline two");
  strcpy(song->channelSettings[1].name, "lead");
  // Pattern names lie in one block, NameLength bytes for each pattern. The calloc leaves the
  // second name empty.
  song->patternNames = static_cast<char *>(calloc(2, NameLength));
  song->patternNameCount = 2;
  strcpy(song->patternNames, "intro");
  song->songFlags |= SongEmbeddedMidiConfig;
  strcpy(song->midiConfig.parameterMacros[3], "F0F001z");
  for (Format f : {Format::Xm, Format::It}) {
    SCOPED_TRACE(Name(f));
    auto back = RoundTrip(*song, f);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->songMessage, nullptr);
    EXPECT_STREQ(back->songMessage, song->songMessage);
    EXPECT_STREQ(back->channelSettings[1].name, "lead");
    ASSERT_NE(back->patternNames, nullptr);
    EXPECT_STREQ(back->patternNames, "intro");
    EXPECT_TRUE(back->songFlags & SongEmbeddedMidiConfig);
    EXPECT_STREQ(back->midiConfig.parameterMacros[3], "F0F001z");
  }
}

TEST(MixPlugins, ChunksThroughXmAndIt) {
  auto song = BuilderSong({{0, 0, 61, 1}});
  ASSERT_NE(song, nullptr);
  // With a null first argument nothing is written and the call serves for its size, which is 0
  // while no plug-in is set.
  EXPECT_EQ(song->SaveMixPlugins(nullptr, true), 0u);
  MixPluginSlot &slot = song->mixPlugins[3];
  slot.info.pluginId1 = 0x12345678;
  strcpy(slot.info.name, "reverb");
  slot.dataSize = 5;
  slot.data = static_cast<uint8_t *>(malloc(5));
  memcpy(slot.data, "abcde", 5);
  // Channels number plug-ins from 1, with 0 for none, so 4 refers to mixPlugins[3].
  song->channelSettings[2].mixPlugin = 4;
  // One chunk carries the slot, 132 bytes and its 5 of data, and another of 12 bytes the channel
  // assignments. Each has 8 bytes of chunk header, which gives 145 + 20 = 165.
  EXPECT_EQ(song->SaveMixPlugins(nullptr, true), (132 + 5 + 8) + (12 + 8u));
  for (Format f : {Format::Xm, Format::It}) {
    SCOPED_TRACE(Name(f));
    auto back = RoundTrip(*song, f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mixPlugins[3].info.pluginId1, 0x12345678u);
    EXPECT_STREQ(back->mixPlugins[3].info.name, "reverb");
    ASSERT_EQ(back->mixPlugins[3].dataSize, 5u);
    EXPECT_EQ(memcmp(back->mixPlugins[3].data, "abcde", 5), 0);
    EXPECT_EQ(back->channelSettings[2].mixPlugin, 4u);
    // A channel without a plug-in must stay at 0 although a later channel has one.
    EXPECT_EQ(back->channelSettings[1].mixPlugin, 0u);
  }
}

}  // namespace
