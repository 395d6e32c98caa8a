// The S3M, XM and IT readers over builder output: header limits, channel settings, volume columns, notes,
// samples of every stored kind, envelopes, chunks; and what Create makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "cadrel.h"
#include "cadrel_song.h"
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

// A narrow amplitude of 100 fits a signed byte, so the 8-bit readers can be compared frame for
// frame with the 16-bit values kept here. The default of 600 frames is also built into the offset
// arithmetic of Xm.RowsEnvelopeWrapAndChunks, 600 bytes for the narrow wave and 1200 for the wide
// one, so changing it moves the bytes patched there.
Sample Wave(bool sixteen, size_t n = 600) {
  Sample s;
  s.name = sixteen ? "wide" : "narrow";
  s.fileName = "wave.raw";
  s.sixteen = sixteen;
  // Slow enough that no MOD-like end softening applies.
  for (size_t i = 0; i < n; ++i) s.frames.push_back(static_cast<int16_t>((sixteen ? 20000 : 100) * std::sin(i / 20.0)));
  return s;
}

Song Basic() {
  Song song;
  song.samples = {Wave(false), Wave(true)};
  // A cell gives row, channel, note, instrument, effect, parameter, volume and whether the volume
  // is present. The highest channel used is 3, so patterns come back four cells wide and the tests
  // index them as row x 4 + channel; the cell in row 63 checks the last row of a 64-row pattern.
  song.cells = {{0, 0, 61, 1, 0, 0, 0, false}, {1, 1, 49, 2, 4, 0x12, 40, true}, {63, 3, 254, 0, 0, 0, 0, false}};
  return song;
}

// T is the stored width, int8_t or int16_t, and the length is compared in frames, so a 16-bit wave
// of 1200 bytes still has to report 600. The ASSERT macros leave just this helper on failure; the
// calling test carries on with its next check.
template <class T> void ExpectFrames(const _MODINSTRUMENT &s, const Sample &want) {
  ASSERT_NE(s.data, nullptr);
  ASSERT_EQ(s.length, want.frames.size());
  const T *p = reinterpret_cast<const T *>(s.data);
  for (size_t i = 0; i < want.frames.size(); ++i) ASSERT_EQ(p[i], want.frames[i]) << i;
}

TEST(S3m, HeaderCellsAndSamples) {
  Song spec = Basic();
  // The three header values are replaced in different ways: a speed of 0 becomes 6 and a global
  // volume of 0 becomes full volume, 256, while the tempo of 30 is raised to 40.
  spec.speed = 0;
  spec.tempo = 30;
  spec.globalVolume = 0;
  // The two volume bytes sit on either side of a boundary. 192 is still a panning, 192 - 128 = 64,
  // while 193 is read as a volume and held at 64, so the commands differ although both values come
  // out as 64.
  spec.cells.push_back({2, 0, 0, 0, 0, 0, 192, true});
  spec.cells.push_back({3, 0, 0, 0, 0, 0, 193, true});
  // The note byte holds the octave in its high half and the semitone in its low half, and 13
  // brings it to the player's numbering: 4 x 12 + 11 + 13 = 72.
  spec.cells.push_back({4, 2, 12 * 4 + 11 + 13, 1, 20, 0x10, 0, false});  // note byte 0x4B, letter T
  auto song = load_song(build_s3m(spec));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeS3m);
  EXPECT_EQ(song->defaultSpeed, 6u);
  EXPECT_EQ(song->defaultTempo, 40u);
  EXPECT_EQ(song->defaultGlobalVolume, 256u);
  EXPECT_STREQ(song->names[0], "builder song");
  EXPECT_STREQ(song->names[2], "wide");
  EXPECT_STREQ(song->samples[1].name, "wave.raw");
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[4 + 1].note, 49);
  EXPECT_EQ(p[4 + 1].command, CmdVolumeSlide);
  EXPECT_EQ(p[4 + 1].volumeCommand, VolSetVolume);
  EXPECT_EQ(p[4 + 1].volume, 40);
  EXPECT_EQ(p[63 * 4 + 3].note, NoteValueCut);
  EXPECT_EQ(p[2 * 4].volumeCommand, VolSetPan);
  EXPECT_EQ(p[2 * 4].volume, 64);
  EXPECT_EQ(p[3 * 4].volumeCommand, VolSetVolume);
  EXPECT_EQ(p[3 * 4].volume, 64);
  EXPECT_EQ(p[4 * 4 + 2].note, 72);
  EXPECT_EQ(p[4 * 4 + 2].command, CmdTempo);
  ExpectFrames<int8_t>(song->samples[1], spec.samples[0]);
  ExpectFrames<int16_t>(song->samples[2], spec.samples[1]);
  EXPECT_EQ(song->songPreAmp, 48u);  // 0x30 from the master volume, within 4 x 8 + 16
}

TEST(S3m, ChannelBytesAndTinyImage) {
  Song spec = Basic();
  spec.channels = 2;
  bytes image = build_s3m(spec);
  // The channel settings begin at offset 64, one byte per channel. 0x00 is a left channel and
  // comes back with pan 0x40, 0x08 a right one with pan 0xC0. The builder is asked for two
  // channels, yet four are expected, the third of them muted.
  image[64] = 0x00;
  image[65] = 0x08;
  auto song = load_song(image);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->channelCount, 4u);
  EXPECT_EQ(song->channelSettings[0].pan, 0x40u);
  EXPECT_EQ(song->channelSettings[1].pan, 0xC0u);
  EXPECT_TRUE(song->channelSettings[2].flags & ChnMute);

  // Apart from the signature at offset 44 the image is all zeros, so the length alone decides: 241
  // bytes are accepted and 240 refused. ReadS3M is called directly to get this reader's own
  // verdict.
  bytes tiny(241, 0);
  memcpy(tiny.data() + 44, "SCRM", 4);
  CSoundFile s;
  EXPECT_TRUE(s.ReadS3M(tiny.data(), 241));
  EXPECT_FALSE(s.ReadS3M(tiny.data(), 240));
}

TEST(S3m, LetterConverters) {
  CSoundFile song;
  song.type = TypeS3m;
  // Letter 3 is C, the pattern break. Its parameter is written as decimal digits in S3M, so 0x25
  // means row 25, but as a plain number in IT, where the true argument leaves it at 0x25. Letter
  // 27 lies beyond Z and yields no command.
  _MODCOMMAND c{0, 0, 0, 3, 0, 0x25};
  song.S3MConvert(&c, false);
  EXPECT_EQ(c.command, CmdPatternBreak);
  EXPECT_EQ(c.param, 25);
  _MODCOMMAND it{0, 0, 0, 3, 0, 0x25};
  song.S3MConvert(&it, true);
  EXPECT_EQ(it.param, 0x25);
  _MODCOMMAND bad{0, 0, 0, 27, 0, 7};
  song.S3MConvert(&bad, false);
  EXPECT_EQ(bad.command, CmdNone);
  struct Case {
    uint32_t command, param, letter, written;
  };
  // The way back changes command and parameter through the pointers and returns the letter.
  // Extended command 0xA3 becomes letter 4 (D) with 0x3F, and pattern break 25 is turned back into
  // the digits 0x25. A letter of 0 means nothing is written: the slide 0xA0 has no amount, and the
  // volume command has no letter; the parameter is then cleared too.
  for (Case k :
       {Case{CmdModExtended, 0x92, 17, 0x02}, Case{CmdModExtended, 0xA0, 0, 0}, Case{CmdModExtended, 0xA3, 4, 0x3F},
        Case{CmdPatternBreak, 25, 3, 0x25}, Case{CmdVolume, 20, 0, 0}, Case{CmdExtraFinePorta, 0x13, 6, 0xE3}}) {
    uint32_t command = k.command, param = k.param;
    EXPECT_EQ(song.S3MSaveConvert(&command, &param, false), k.letter) << k.command << " " << k.param;
    EXPECT_EQ(param, k.written) << k.command << " " << k.param;
  }
}

TEST(Xm, HeaderLimits) {
  const bytes image = build_xm(Basic());
  CSoundFile s;
  EXPECT_TRUE(s.ReadXM(image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_FALSE(s.ReadXM(image.data(), 511));
  // The signature is matched without regard to case, so lower-case letters still load.
  bytes lower = image;
  memcpy(lower.data(), "extended module", 15);
  EXPECT_NE(load_song(lower), nullptr);
  // The word at 68 is the channel count and the one at 64 the order count, both low byte first, so
  // 257 is stored as 1, 1. Each is tried at zero and above its limit, with a fresh copy and a
  // fresh song so that no case affects the next.
  for (auto [at, value] : {std::pair{68, 65}, std::pair{68, 0}, std::pair{64, 257}, std::pair{64, 0}}) {
    bytes bad = image;
    bad[at] = static_cast<uint8_t>(value);
    bad[at + 1] = static_cast<uint8_t>(value >> 8);
    CSoundFile t;
    EXPECT_FALSE(t.ReadXM(bad.data(), static_cast<uint32_t>(bad.size()))) << at << " " << value;
  }
  Song slow = Basic();
  // Values out of range are dropped, not clamped: a tempo of 31 gives 125 instead of the nearest
  // allowed value, and a speed of 40 gives 6.
  slow.tempo = 31;
  slow.speed = 40;
  auto song = load_song(build_xm(slow));
  EXPECT_EQ(song->defaultTempo, 125u);
  EXPECT_EQ(song->defaultSpeed, 6u);
}

TEST(Xm, CellsSamplesAndInstruments) {
  Song spec = Basic();
  spec.instruments = 1;
  spec.samples[0].loop = true;
  spec.samples[0].pingPong = true;
  spec.samples[0].loopStart = 100;
  spec.samples[0].loopEnd = 500;
  // These bytes are stored raw in the XM volume column, where 0x10 to 0x50 stand for volumes 0 to
  // 64. So 0x50 gives 64, 0x51 falls just outside and gives no command, and 0xC8 is a panning of
  // 8, widened to 8 x 4 + 2 = 34.
  spec.cells.push_back({2, 0, 0, 0, 0, 0, 0x50, true});
  spec.cells.push_back({3, 0, 0, 0, 0, 0, 0x51, true});
  spec.cells.push_back({4, 0, 0, 0, 0, 0, 0xC8, true});
  spec.cells.push_back({5, 1, 255, 0, 0xF, 0x20, 0, false});
  spec.message = "hello";
  auto song = load_song(build_xm(spec));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeXm);
  EXPECT_TRUE(song->songFlags & SongLinearSlides);
  EXPECT_EQ(song->instrumentCount, 2u);
  EXPECT_EQ(song->sampleCount, 2u);
  EXPECT_STREQ(song->songMessage, "hello");
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[4 + 1].command, CmdVibrato);  // effect 4 in MOD numbering
  EXPECT_EQ(p[4 + 1].volumeCommand, VolSetVolume);
  // The spec's 40 is the raw column byte, 0x28, hence the 16 taken off.
  EXPECT_EQ(p[4 + 1].volume, 40 - 16);
  EXPECT_EQ(p[63 * 4 + 3].note, NoteValueOff);  // a cut is key off in XM
  EXPECT_EQ(p[2 * 4].volume, 64);
  EXPECT_EQ(p[3 * 4].volumeCommand, VolNone);
  EXPECT_EQ(p[4 * 4].volumeCommand, VolSetPan);
  EXPECT_EQ(p[4 * 4].volume, 34);
  EXPECT_EQ(p[5 * 4 + 1].command, CmdTempo);  // F20 is a tempo in XM
  ExpectFrames<int8_t>(song->samples[1], spec.samples[0]);
  ExpectFrames<int16_t>(song->samples[2], spec.samples[1]);
  EXPECT_EQ(song->samples[1].loopStart, 100u);
  EXPECT_EQ(song->samples[1].loopEnd, 500u);
  EXPECT_EQ(song->samples[1].flags & (ChnLoop | ChnPingPongLoop), ChnLoop | ChnPingPongLoop);
  const _INSTRUMENTHEADER *ins = song->instruments[2];
  ASSERT_NE(ins, nullptr);
  EXPECT_STREQ(ins->name, "wide");
  // The key tables count from 0 and the notes from 1, so key 60 maps to note 61. Instrument 2
  // plays sample 2 because the builder gives each sample an instrument of its own.
  EXPECT_EQ(ins->keyboard[60], 2);
  EXPECT_EQ(ins->noteMap[60], 61);
  EXPECT_EQ(ins->volumeCount, 2);
  EXPECT_EQ(ins->volumePoints[1], 10);
  EXPECT_EQ(ins->volumeValues[1], 32);
  EXPECT_EQ(ins->fadeOut, 256u);
  EXPECT_TRUE(ins->flags & EnvVolume);
}

TEST(Xm, RowsEnvelopeWrapAndChunks) {
  Song spec = Basic();
  spec.instruments = 1;
  spec.patternRows = {0};
  bytes image = build_xm(spec);
  // The first instrument's second volume point at 4 after 250 reads as 260.
  const size_t firstInstrument = image.size() - (263 + 40 + 600) - (263 + 40 + 1200);
  // Point times start 129 bytes into the instrument, with time and value as words, so 129 is the
  // first time and 133 the second. A time that runs backwards is taken to have lost its high byte:
  // 256 + 4 = 260. The instrument's offset was counted back from the end of the image, so it must
  // be worked out before the chunks are appended.
  image[firstInstrument + 129] = 250;
  image[firstInstrument + 133] = 4;
  // Chunks: MIDI, then PNAM and CNAM.
  bytes midi(4896, 0);
  memcpy(midi.data(), "F0F0", 4);
  put_text(image, "MIDI", 4);
  put_le32(image, 4896);
  image.insert(image.end(), midi.begin(), midi.end());
  // Each chunk is a tag, a 32-bit length and its data. The length gives the number of names: 32
  // bytes make one pattern name, and 40 bytes make two channel names of 20, the second being
  // "bass".
  put_text(image, "PNAM", 4);
  put_le32(image, 32);
  put_text(image, "intro", 32);
  put_text(image, "CNAM", 4);
  put_le32(image, 40);
  put_text(image, "lead", 20);
  put_text(image, "bass", 20);
  auto song = load_song(image);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->patternRows[0], 64);
  EXPECT_EQ(song->instruments[1]->volumePoints[1], 260);
  EXPECT_TRUE(song->songFlags & SongEmbeddedMidiConfig);
  EXPECT_STREQ(song->midiConfig.globalMacros[0], "F0F0");
  EXPECT_EQ(song->patternNameCount, 1u);
  char name[32];
  song->GetPatternName(0, name, 32);
  EXPECT_STREQ(name, "intro");
  EXPECT_STREQ(song->channelSettings[1].name, "bass");
}

TEST(It, HeaderAndChannels) {
  Song spec = Basic();
  spec.globalVolume = 100;  // written doubled: 200 gives 256
  // The note in column 20 sets the channel count to 21, which is also the row width used to find
  // cells below.
  spec.cells.push_back({5, 20, 50, 1, 0, 0, 0, false});
  bytes image = build_it(spec);
  image[64 + 1] = 100;  // surround
  // The top bit mutes and the rest is the pan: 0xA0 is 0x80 + 32, and 32 x 4 = 128.
  image[64 + 2] = 0xA0;  // muted, pan 32
  auto song = load_song(image);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeIt);
  EXPECT_EQ(song->defaultGlobalVolume, 256u);
  EXPECT_EQ(song->channelCount, 21u);
  EXPECT_TRUE(song->channelSettings[1].flags & ChnSurround);
  EXPECT_EQ(song->channelSettings[1].pan, 128u);
  EXPECT_EQ(song->channelSettings[0].pan, 128u);  // 32 x 4
  EXPECT_TRUE(song->channelSettings[2].flags & ChnMute);
  EXPECT_EQ(song->channelSettings[2].pan, 128u);
  EXPECT_FALSE(song->channelSettings[30].flags & ChnMute);  // past the channels in use
  EXPECT_EQ(song->patterns[0][5 * 21 + 20].note, 50);
  EXPECT_EQ(song->patterns[0][1 * 21 + 1].volumeCommand, VolSetVolume);
  EXPECT_EQ(song->patterns[0][63 * 21 + 3].note, NoteValueCut);
  ExpectFrames<int8_t>(song->samples[1], spec.samples[0]);
  ExpectFrames<int16_t>(song->samples[2], spec.samples[1]);

  bytes quiet = build_it(Basic());
  quiet[48] = 0;
  EXPECT_EQ(load_song(quiet)->defaultGlobalVolume, 256u);  // the reset value stays
}

TEST(It, CompressedSamplesAndInstruments) {
  Song spec = Basic();
  spec.instruments = 1;
  for (Sample &s : spec.samples) s.compressed = true;
  // IT compresses 16-bit data in blocks of 16384 frames, so 40000 frames need three blocks and
  // test the restart between them, while 600 frames fit in one. The it215 flag selects the variant
  // that sums the deltas twice.
  spec.samples.push_back(Wave(true, 40000));
  spec.samples.back().compressed = true;
  spec.samples.back().it215 = true;
  auto song = load_song(build_it(spec));
  ASSERT_NE(song, nullptr);
  ExpectFrames<int8_t>(song->samples[1], spec.samples[0]);
  ExpectFrames<int16_t>(song->samples[2], spec.samples[1]);
  ExpectFrames<int16_t>(song->samples[3], spec.samples[2]);
  EXPECT_EQ(song->instrumentCount, 3u);
  const _INSTRUMENTHEADER *ins = song->instruments[1];
  EXPECT_STREQ(ins->name, "narrow");
  EXPECT_EQ(ins->fadeOut, 256u);
  EXPECT_EQ(ins->globalVolume, 64);
  EXPECT_FALSE(ins->flags & EnvSetPan);
  EXPECT_EQ(ins->keyboard[10], 1);
  EXPECT_EQ(ins->noteMap[10], 11);
  EXPECT_EQ(ins->volumeCount, 2);
  EXPECT_EQ(ins->volumePoints[1], 20);
}

TEST(It, EdgeCases) {
  // A pattern of 3 rows is absent; a pattern offset of 0 gives an empty 64-row pattern.
  Song spec = Basic();
  spec.patternRows = {3, 64};
  spec.orders = {0, 1};
  bytes image = build_it(spec);
  const size_t tables = 192 + 2;
  // The offset tables follow the 192-byte header and the two orders. With no instruments, two
  // sample offsets come first and then the pattern offsets, so these four bytes are the entry of
  // pattern 1.
  image[tables + 4 * 2 + 4] = image[tables + 4 * 2 + 5] = image[tables + 4 * 2 + 6] = image[tables + 4 * 2 + 7] = 0;
  auto song = load_song(image);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->patterns[0], nullptr);
  ASSERT_NE(song->patterns[1], nullptr);
  EXPECT_EQ(song->patternRows[1], 64);
  // A middle-C frequency of 0 gives 256.
  Song slow = Basic();
  slow.samples[0].rate = 0;
  EXPECT_EQ(load_song(build_it(slow))->samples[1].baseFrequency, 256u);
  // A compressed 16-bit stereo sample is read as mono compressed data.
  Song stereo = Basic();
  stereo.samples[1].compressed = true;
  bytes st = build_it(stereo);
  const size_t header = 192 + 1 + 12 + 2 + 80;  // orders, offset tables, edit history, first header
  // The check on the tag guards the hand-counted offset: if the builder's layout changes, the test
  // stops here instead of setting a bit somewhere else. Byte 18 of the sample header holds the
  // flags, and 0x04 is stereo.
  ASSERT_EQ(memcmp(st.data() + header, "IMPS", 4), 0);
  st[header + 18] |= 0x04;
  auto s2 = load_song(st);
  ExpectFrames<int16_t>(s2->samples[2], stereo.samples[1]);
  EXPECT_FALSE(s2->samples[2].flags & ChnStereo);
  // Sample counts: 240 refused, 239 accepted.
  bytes many = build_it(Basic());
  // The added 960 bytes leave room for 240 offsets, so the refusal comes from the count and not
  // from a short image. The same bytes with 239 in the count field are accepted.
  many.resize(many.size() + 4 * 240, 0);
  many[36] = 240;
  CSoundFile refuse;
  EXPECT_FALSE(refuse.ReadIT(many.data(), static_cast<uint32_t>(many.size())));
  many[36] = 239;
  CSoundFile accept;
  EXPECT_TRUE(accept.ReadIT(many.data(), static_cast<uint32_t>(many.size())));
}

TEST(It, OldInstrumentLayout) {
  uint8_t old[554] = {};
  memcpy(old, "IMPI", 4);
  old[17] = 0x01 | 0x02;
  old[18] = 30;  // loop start beyond the nodes: the loop flag goes
  for (int j = 0; j < 25; ++j) {
    // Nodes are pairs of time and value starting at 504. The 0xFF at j = 2 ends the list, so two
    // points remain, at times 0 and 10, and the later pairs must be ignored.
    old[504 + 2 * j] = static_cast<uint8_t>(j == 2 ? 0xFF : j * 10);
    old[505 + 2 * j] = 64;
  }
  CSoundFile song;
  _INSTRUMENTHEADER ins{};
  EXPECT_TRUE(song.ITInstrToCadrel(old, &ins, 0x100));
  EXPECT_EQ(ins.volumeCount, 2);
  EXPECT_EQ(ins.volumePoints[1], 10);
  EXPECT_TRUE(ins.flags & EnvVolume);
  EXPECT_FALSE(ins.flags & EnvVolumeLoop);
  EXPECT_EQ(ins.globalVolume, 64);
  EXPECT_EQ(ins.pan, 128);
}

TEST(Create, ProbeOrderAndRepairs) {
  // An XM whose bytes also make a tagged MOD loads as XM.
  Song spec = Basic();
  bytes xm = build_xm(spec);
  // The padding makes sure that offset 1080, where a MOD keeps its tag, lies inside the image.
  xm.resize(std::max<size_t>(xm.size(), 3000), 0);
  memcpy(xm.data() + 1080, "M.K.", 4);
  EXPECT_EQ(load_song(xm)->type, TypeXm);
  // An IT of 12 channels with mix volume 128 ends with pre-amplification 100; 4 channels with 48.
  Song wide = Basic();
  wide.cells.push_back({0, 11, 61, 1, 0, 0, 0, false});
  bytes it = build_it(wide);
  it[49] = 0x7F;
  EXPECT_EQ(load_song(it)->songPreAmp, 100u);
  EXPECT_EQ(load_song(build_it(Basic()))->songPreAmp, 48u);
  // Tempo 20 plays at 125.
  Song slow = Basic();
  slow.tempo = 20;
  EXPECT_EQ(load_song(build_it(slow))->tempo, 125u);
  // Five instruments whose last two are missing count 3.
  Song five = Basic();
  five.instruments = 1;
  for (int i = 0; i < 3; ++i) five.samples.push_back(Wave(false, 100));
  bytes image = build_it(five);
  // One order puts the tables at 193, with the instrument offsets first at four bytes each. Bytes
  // 12 to 19 are the entries of instruments 4 and 5; zeroing them leaves empty slots at the end,
  // which the count drops.
  std::fill(image.begin() + 192 + 1 + 12, image.begin() + 192 + 1 + 20, 0);
  EXPECT_EQ(load_song(image)->instrumentCount, 3u);
}

}  // namespace
