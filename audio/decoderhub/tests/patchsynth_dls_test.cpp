// RIFF chunk trees and DLS collections: padding, the printers, instrument lookup with the drum flag and
// the bank-0 rule, the articulation envelope, and collections whose records do not fit their chunks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "alloc_hook.h"
#include "decoderhub.h"
#include "patchsynth/patchsynth_internal.h"
#include "support/midi_writers.h"

using namespace midiw;

namespace {

// The stream reads straight from the vector's memory without copying it, so the bytes must outlive
// the stream.
SDL_RWops *over(const bytes &b) { return SDL_RWFromConstMem(b.data(), static_cast<int>(b.size())); }

// Returns what print writes to stdout. The first flush keeps text already buffered out of the
// capture, and the second pushes the printed text into it before it is collected.
template <class F> std::string printed(F print) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  print();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The lengths leave out the padding byte of an odd chunk but include it for the list around it:
// "kids" takes 4 bytes, the leaf's header 8, its data 1 and its padding 1, giving the 14 bytes
// printed below.
TEST(Riff, OddChunksArePaddedAndTheTreePrints) {
  const bytes file = riff(Chunk::list(
      "TEST",
      {Chunk::leaf("abc ", {1, 2, 3}), Chunk::list("kids", {Chunk::leaf("leaf", {9})}), Chunk::leaf("last", {7})},
      "RIFF"));
  SDL_RWops *rw = over(file);
  RiffChunk *root = LoadRIFF(rw);
  SDL_RWclose(rw);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_EQ(root->first_child->length, 3u);
  // The sibling is found only if the reader steps over the padding byte after the three data
  // bytes; otherwise the next header would be read one byte early.
  ASSERT_NE(root->first_child->next_sibling, nullptr);
  // Chunk names are compared as little-endian numbers: 'k' is 0x6b and sits in the lowest byte,
  // 's' is 0x73 and sits in the highest.
  EXPECT_EQ(root->first_child->next_sibling->subtype, 0x7364696bu);  // "kids"
  EXPECT_EQ(printed([&] { PrintRIFF(root, 0); }), "Chunk: RIFF (" + std::to_string(file.size() - 8) +
                                                      " bytes) subtype: TEST\n"
                                                      "{\n"
                                                      "  Chunk: abc  (3 bytes)\n"
                                                      "  Chunk: LIST (14 bytes) subtype: kids\n"
                                                      "  {\n"
                                                      "    Chunk: leaf (1 bytes)\n"
                                                      "  }\n"
                                                      "  Chunk: last (1 bytes)\n"
                                                      "}\n");
  FreeRIFF(root);
}

// In the second row 9 bytes are announced but 4 follow the eight-byte header. A wrong signature
// and a short file must give different texts.
TEST(Riff, BadFilesAndTheirTexts) {
  ASSERT_EQ(Tone_Init(), 1);
  struct Case {
    const char *what;
    bytes file;
    const char *error;
  } cases[] = {
      {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'D', 'L', 'S', ' '}, "Not a RIFF file"},
      {"shorter than announced", {'R', 'I', 'F', 'F', 9, 0, 0, 0, 'D', 'L', 'S', ' '}, "I/O error"},
      {"4 GB announced in 20 bytes",
       {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'D', 'L', 'S', ' ', 0, 0, 0, 0, 0, 0, 0, 0},
       "I/O error"},
      {"empty", {}, "Not a RIFF file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SDL_RWops *rw = over(c.file);
    EXPECT_EQ(LoadDLS(rw), nullptr);
    SDL_RWclose(rw);
    const char *e = Tone_GetError();
    EXPECT_STREQ(e != nullptr ? e : "", c.error);
  }
  Tone_Quit();
}

// The same 20 bytes announcing 4 GB as a file, through the DLS reader and through the hub's MIDI decoder:
// nothing is read or mapped past the file's end.
TEST(Riff, AFileAnnouncingFourGigabytes) {
  ASSERT_EQ(Tone_Init(), 1);
  midiw::Scratch scratch;
  const bytes huge = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'D', 'L', 'S', ' ', 0, 0, 0, 0, 0, 0, 0, 0};
  const auto path = scratch.write("huge.dls", huge);
  SDL_RWops *rw = SDL_RWFromFile(path.c_str(), "rb");
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(LoadDLS(rw), nullptr);
  EXPECT_STREQ(Tone_GetError(), "I/O error");
  SDL_RWclose(rw);
  // The same bytes go in under both extensions, so the refusal is checked whichever of the two
  // names the file carries.
  for (const char *name : {"huge.mid", "huge.dls"})
    EXPECT_EQ(Tone_NewSampleFromFile(scratch.write(name, huge).c_str(), nullptr, 4096), nullptr) << name;
  Tone_Quit();
}

// Fixture that owns the collections and instruments a test makes, so that tests can drop the
// pointers they get. collection() loads an image, and lookup() asks it for one instrument on
// behalf of a minimal song.
class Dls : public Synth {
 protected:
  DlsCollection *collection(const bytes &file) {
    // The image is stored in the fixture first, so its bytes stay in place after the caller's
    // temporary is gone.
    held.push_back(file);
    SDL_RWops *rw = over(held.back());
    DlsCollection *d = Patchsynth_LoadDLS(rw);
    SDL_RWclose(rw);
    if (d != nullptr) made.push_back(d);
    return d;
  }
  PatchInstrument *lookup(DlsCollection *d, int drum, int bank, int program) {
    // This song is a local with just the rate, the control period and the collection set. The
    // returned instrument outlives it and is freed in TearDown.
    SynthSong song{};
    song.rate = 44100;
    song.control_period = 44;
    song.dls = d;
    PatchInstrument *ip = patchsynth::load_instrument_dls(&song, drum, bank, program);
    if (ip != nullptr) instruments.push_back(ip);
    return ip;
  }
  void TearDown() override {
    // Instruments go before the collections they were built from, and the base fixture is torn
    // down last.
    for (PatchInstrument *ip : instruments) patchsynth::free_instrument(ip);
    for (DlsCollection *d : made) Patchsynth_FreeDLS(d);
    Synth::TearDown();
  }
  std::vector<DlsCollection *> made;
  std::vector<PatchInstrument *> instruments;
};

// Eight frames with a loop from frame 2 over 4 frames, so the loop ends at frame 6. Tests change
// single fields of this starting point.
DlsSpec spec(uint32_t bank, uint32_t program) {
  DlsSpec s;
  s.bank = bank;
  s.program = program;
  s.wave = {100, 200, 300, 400, 500, 600, 700, 800};
  s.loop_start = 2;
  s.loop_length = 4;
  return s;
}

TEST_F(Dls, LookupByBankProgramAndDrumFlag) {
  // The bank number sits above the low eight bits, so 3 << 8 is bank 3, and the top bit marks a
  // drum kit. The lookups below show that the search in other banks applies to requests for bank
  // 0, not to those for bank 3.
  DlsCollection *d = collection(dls({spec(3 << 8, 11), spec(0x80000000u, 36), spec(0, 10)}));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->cInstruments, 3u);
  EXPECT_STREQ(d->name, "Test");
  EXPECT_NE(lookup(d, 0, 0, 10), nullptr);
  EXPECT_EQ(lookup(d, 0, 3, 10), nullptr);  // bank 3 lacks program 10
  EXPECT_NE(lookup(d, 0, 0, 11), nullptr);  // bank 0 lacks 11: any bank
  EXPECT_EQ(lookup(d, 0, 0, 36), nullptr);  // 36 is a drum
  EXPECT_NE(lookup(d, 1, 0, 36), nullptr);
  EXPECT_EQ(lookup(d, 1, 0, 10), nullptr);
}

TEST_F(Dls, RegionBecomesALoopedSampleWithAnEnvelope) {
  DlsSpec s = spec(0, 0);
  // Scales carry 16 fraction bits. The attack is -6000 time cents, and with 1200 to a doubling
  // that is 2 to the power -5 seconds.
  s.connections = {{522, 1000 * 65536, 0}, {518, -1200 * 65536 * 5, 0}};  // sustain level 1000: 0; attack 1/32 s
  DlsCollection *d = collection(dls({s, spec(0, 1)}));
  ASSERT_NE(d, nullptr);
  const PatchInstrument *ip = lookup(d, 0, 0, 0);
  ASSERT_NE(ip, nullptr);
  ASSERT_EQ(ip->sample_count, 1);
  const PatchSample &p = ip->sample_list[0];
  // Lengths and positions carry 12 fraction bits, so 8 frames are 32768 and the loop end at frame
  // 6 is 24576.
  EXPECT_EQ(p.data_length, 8 << 12);
  EXPECT_EQ(p.loop_start, 2 << 12);
  EXPECT_EQ(p.loop_end, 6 << 12);
  EXPECT_EQ(p.root_frequency, freq_table[60]);
  EXPECT_EQ(p.sample_rate, 44100);
  EXPECT_EQ(p.mode_flags, PATCH_16BIT | PATCH_LOOPING | PATCH_SUSTAIN | PATCH_ENVELOPE);
  EXPECT_EQ(p.envelope_levels[2], 0);
  EXPECT_EQ(p.pan, 63);
  EXPECT_EQ(p.data[7], 800);
  EXPECT_EQ(p.data[8], 800);  // padding
  // The attack of 1000 x 2^-5 ms = 31.25 ms; the 6 ms floor for the others.
  EXPECT_EQ(p.envelope_rates[0], int32_t((255.0 * (1 << 22)) / 44100 * 44 * 1000 / 31.25));
  // This stage covers 5 levels of 2^22 each in 6 ms. That time is 264.6 frames or about 6.01
  // control periods of 44 frames, so the step is about 3.49 million a period.
  EXPECT_EQ(p.envelope_rates[1], int32_t((5.0 * (1 << 22)) / 44100 * 44 * 1000 / 6));
  // Without articulation: sustain 250, centre.
  const PatchSample &q = lookup(d, 0, 0, 1)->sample_list[0];
  EXPECT_EQ(q.envelope_levels[2], 250 << 22);
  EXPECT_EQ(q.pan, 63);
}

TEST_F(Dls, WaveFormats) {
  DlsSpec eight = spec(0, 0);
  eight.bits = 8;
  // Eight-bit data is unsigned around 0x80: 0x90 lies 0x10 above the centre and becomes 0x1000,
  // while 0x00 becomes -32768.
  eight.wave = {0x80, 0xFF, 0x00, 0x90};
  eight.looped = false;
  DlsSpec odd = spec(0, 1);
  odd.bits = 24;
  DlsCollection *d = collection(dls({eight, odd}));
  ASSERT_NE(d, nullptr);
  const PatchInstrument *ip = lookup(d, 0, 0, 0);
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(std::vector<int16_t>(ip->sample_list[0].data, ip->sample_list[0].data + 4),
            (std::vector<int16_t>{0, 0x7F00, -32768, 0x1000}));
  // A one-shot region plays once, without an envelope, in the centre.
  EXPECT_EQ(ip->sample_list[0].mode_flags, PATCH_16BIT);
  EXPECT_EQ(ip->sample_list[0].pan, 63);
  // No usable region: no instrument, so the song falls back to GF1 patches.
  EXPECT_EQ(lookup(d, 0, 0, 1), nullptr);
}

TEST_F(Dls, SustainAndPanAreClamped) {
  DlsSpec s = spec(0, 0);
  // Two sustain entries of -2,000,000,000 would exceed 32 bits if added together. The level must
  // end at 250, the same as without articulation, and the pan at its upper limit.
  s.connections = {{522, -2000000000, 0}, {522, -2000000000, 0}, {4, 2000000000, 0}};
  DlsCollection *d = collection(dls({s}));
  const PatchSample &p = lookup(d, 0, 0, 0)->sample_list[0];
  EXPECT_EQ(p.envelope_levels[2], 250 << 22);
  EXPECT_EQ(p.pan, 127);
}

TEST_F(Dls, HostileRecordsCountAsMissing) {
  DlsSpec s = spec(0, 0);
  s.unity = 300;  // clamped to 127
  s.loop_length = 1000000;  // clamped to the data
  DlsCollection *d = collection(dls({s}));
  const PatchSample &p = lookup(d, 0, 0, 0)->sample_list[0];
  EXPECT_EQ(p.root_frequency, freq_table[127]);
  EXPECT_EQ(p.loop_end, p.data_length);

  // Every byte of the file cut or flipped: no crash, no read outside the image.
  const bytes file = dls({spec(0, 0), spec(0x80000000u, 36)});
  for (size_t n = 0; n < file.size(); ++n) {
    bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    // The length field is rewritten to match the cut, so that the reader gets past the outer size
    // check and into the truncated inner chunks. For n = 300 the length is 292, or 0x124, stored
    // as 0x24 and 0x01.
    if (n >= 8) cut[4] = static_cast<uint8_t>(n - 8), cut[5] = static_cast<uint8_t>((n - 8) >> 8);
    bytes flipped = file;
    flipped[n] ^= 0xFF;
    for (const bytes *b : {&cut, &flipped}) {
      DlsCollection *c = collection(*b);
      // Refusing a damaged image is a valid outcome. If it loads, the lookups must cope with
      // whatever records it holds, and their results are left open.
      if (c == nullptr) continue;
      lookup(c, 0, 0, 0);
      lookup(c, 1, 0, 36);
    }
  }
}

TEST_F(Dls, EveryAllocationFailureIsReported) {
  const bytes file = dls({spec(0, 0), spec(0x80000000u, 36)});
  // n selects the allocation that fails and rises until a load succeeds, which happens at the
  // latest once n lies beyond the last allocation. Up to then each attempt has to return null.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    // A failed attempt may leave the stream part-way through the data, so each one opens its own.
    SDL_RWops *rw = over(file);
    DlsCollection *d = alloc_hook::failing_at(n, [&] { return LoadDLS(rw); });
    SDL_RWclose(rw);
    if (d == nullptr) continue;
    made.push_back(d);
    break;
  }
  SynthSong song{};
  song.rate = 44100;
  song.control_period = 44;
  song.dls = made.back();
  // The same scheme for building an instrument from the collection loaded above. The surviving
  // instrument is freed here and not handed to the fixture.
  for (uint64_t n = 1;; ++n) {
    PatchInstrument *ip = alloc_hook::failing_at(n, [&] { return patchsynth::load_instrument_dls(&song, 0, 0, 0); });
    if (ip == nullptr) continue;
    patchsynth::free_instrument(ip);
    break;
  }
}

TEST_F(Dls, SongsTakeTheirInstrumentsFromTheCollection) {
  DlsSpec s = spec(0, 0);
  s.wave.assign(4000, 12000);
  s.loop_start = 0;
  s.loop_length = 4000;
  DlsCollection *d = collection(dls({s}));
  ASSERT_NE(d, nullptr);
  // The track has no program change, so the note needs program 0 of bank 0, the one instrument in
  // the collection.
  Track t;
  t.ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end();
  held.push_back(smf(0, 96, {t}));
  SDL_RWops *rw = over(held.back());
  SDL_AudioSpec as{};
  as.freq = 44100;
  as.format = AUDIO_S16LSB;
  as.channels = 2;
  as.samples = 1024;
  SynthSong *song = Patchsynth_LoadDLSSong(rw, d, &as);
  SDL_RWclose(rw);
  ASSERT_NE(song, nullptr);
  songs.push_back(song);
  EXPECT_NE(song->tone_banks[0]->instruments[0], nullptr);
  Patchsynth_Start(song);
  const auto pcm = render(song);
  // With two channels, sample 2000 belongs to frame 1000, about 23 ms into a note whose wave is a
  // constant 12000.
  EXPECT_NE(pcm[2000], 0);
}

TEST_F(Dls, PrintDlsListsTheCollection) {
  DlsSpec s = spec(0x80000000u, 36);
  s.connections = {{518, 7, 0}};
  DlsCollection *d = collection(dls({s}));
  ASSERT_NE(d, nullptr);
  const std::string out = printed([&] { PrintDLS(d); });
  // rfind with position 0 can match only at the start, so this tests that the output begins with
  // the text.
  EXPECT_EQ(out.rfind("DLS Data:\ncInstruments = 1\nInstrument 0:\n  ulBank = 0x80000000\n  ulInstrument = 36\n", 0),
            0u)
      << out;
  EXPECT_NE(out.find("    RangeKey = { 0 - 127 }\n"), std::string::npos);
  EXPECT_NE(out.find("    wsmp->usUnityNote = 60\n"), std::string::npos);
  EXPECT_NE(out.find("    Loop 0:\n      ulStart = 2\n      ulLength = 4\n"), std::string::npos);
  EXPECT_NE(
      out.find("Region Connections:\n  Source: NONE, Control: NONE, Destination: EG1_ATTACKTIME, Transform: NONE, "
               "Scale: 7\n"),
      std::string::npos);
  EXPECT_NE(out.find("Cues: 0\n"), std::string::npos);
  // The length is in bytes: 8 frames of 16 bits make 16.
  EXPECT_NE(out.find("Waves:\n  Wave 0: Format: 1, 1 channels, 44100 Hz, 16 bits (length = 16)\n"), std::string::npos);
  EXPECT_NE(out.find("Name: Test\n"), std::string::npos);
}

}  // namespace
