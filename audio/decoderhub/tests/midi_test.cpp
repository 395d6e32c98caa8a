// The MIDI decoder through the hub: its record and texts, the fixed output format, and the openttd-openmsx
// songs over Debian's freepats: lengths equal to their tempo maps', rewind, seek, reads of any size and
// two songs on two threads (midi_threads_test).
#include <gtest/gtest.h>

#include <vector>

#include "support/midi_songs.h"

using namespace hubtest;
using namespace miditest;

namespace {

bytes little_song() {
  midiw::Track t;
  t.ev(0, {0x90, 69, 100}).ev(96, {0x80, 69, 0}).ev(0, {0x90, 72, 100}).ev(96, {0x80, 72, 0}).end();
  return midiw::smf(0, 96, {t});
}

TEST_F(Midi, AlwaysFortyFourKilohertzStereoConvertedByTheHub) {
  start(sine_config());
  Tone_AudioInfo want{AUDIO_U8, 1, 22050};
  Tone_Sample *s = open_bytes(little_song(), "MID", &want);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(decoder_name(s), "MIDI decoder, using a subset of Patchsynth");
  EXPECT_EQ(s->actual.rate, 44100u);
  EXPECT_EQ(s->actual.channels, 2);
  EXPECT_EQ(s->actual.format, AUDIO_S16LSB);
  EXPECT_EQ(s->flags, TONE_SAMPLEFLAG_CANSEEK);
  const bytes pcm = decode_all(s);
  const int64_t frames = midiw::frames_at_tick(192, 44100, 500000, 96);
  // The last note's release plays out after the end (a quarter of a second here).
  EXPECT_GE(static_cast<double>(pcm.size()), frames / 2.0 - 2);
  EXPECT_LE(static_cast<double>(pcm.size()), (frames + 44100 / 4) / 2.0);
  Tone_FreeSample(s);
}

TEST_F(Midi, RefusalsAndTheirTexts) {
  start(sine_config());
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_MIDI, bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, "MID"),
            "MIDI: Not a MIDI file.");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_MIDI, little_song(), nullptr), "opened");
}

TEST_F(Midi, WithoutAConfigurationTheDecoderIsUnavailable) {
  old = fs::current_path();
  fs::current_path(scratch.dir);
  // The library's code is in this executable, so it looks in the folder its install layout names from here.
  const fs::path installed = fs::read_symlink("/proc/self/exe").parent_path() / PATCHSYNTH_DIR_FROM_LIBDIR;
  if (fs::exists(installed / "patchsynth.cfg")) GTEST_SKIP() << "a configuration is installed";
  ASSERT_EQ(Tone_Init(), 1);
  inited = true;
  for (const Tone_DecoderInfo **d = Tone_AvailableDecoders(); *d != nullptr; ++d)
    EXPECT_NE(std::string((*d)->description), "MIDI decoder, using a subset of Patchsynth");
  // The hub keeps no text from the inits it runs itself; called while it runs, the init's text shows.
  EXPECT_EQ(__Tone_DecoderFunctions_MIDI.init(), 0);
  EXPECT_EQ(error_text(), "MIDI: Could not initialise");
}

TEST_F(Midi, ASyntaxErrorMakesTheDecoderUnavailable) {
  start("bank 0\nfrobnicate\n");
  for (const Tone_DecoderInfo **d = Tone_AvailableDecoders(); *d != nullptr; ++d)
    EXPECT_NE(std::string((*d)->description), "MIDI decoder, using a subset of Patchsynth");
}

TEST_F(Midi, SeekBeyondTheEndEndsTheSongAndRewindPlaysAgain) {
  start(sine_config());
  Tone_Sample *s = open_bytes(little_song(), "MID", nullptr, 4096);
  ASSERT_NE(s, nullptr);
  const bytes first = decode_all(s);
  ASSERT_EQ(Tone_Seek(s, 100000), 1);
  EXPECT_EQ(Tone_Decode(s), 0u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  ASSERT_EQ(Tone_Rewind(s), 1);
  EXPECT_EQ(decode_stepwise(s), first);
  Tone_FreeSample(s);
}

TEST_F(Midi, TinyHubBuffersStillGetWholeFrames) {
  start(sine_config());
  Tone_Sample *big = open_bytes(little_song(), "MID", nullptr, 65536);
  ASSERT_NE(big, nullptr);
  const bytes whole = decode_stepwise(big);
  Tone_FreeSample(big);
  for (uint32_t size : {1u, 2u, 3u, 6u}) {
    SCOPED_TRACE(size);
    Tone_Sample *s = open_bytes(little_song(), "MID", nullptr, size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(decode_stepwise(s), whole);
    Tone_FreeSample(s);
  }
}

TEST_F(Openmsx, LengthsFollowTheTempoMapAndSeekingLandsOnTheFrame) {
  EXPECT_EQ(songs.size(), 31u);
  for (size_t i = 0; i < songs.size(); ++i) {
    const Song &song = songs[i];
    SCOPED_TRACE(song.path);
    Tone_Sample *s = open_bytes(song.file, "MID", nullptr, 1 << 20);
    ASSERT_NE(s, nullptr) << error_text();
    const bytes pcm = decode_stepwise(s);
    // Notes sounding at the end play out their release, for at most ten seconds.
    const int64_t length = 4 * tempo_map_length(song.file, 44100);
    EXPECT_GE(static_cast<int64_t>(pcm.size()), length);
    EXPECT_LE(static_cast<int64_t>(pcm.size()), length + 4 * 44100 * 10);
    size_t loud = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) loud += std::abs(int16_t(pcm[i] | pcm[i + 1] << 8)) > 1000;
    EXPECT_GT(loud, pcm.size() / 200);
    if (i % 4 == 0) {
      ASSERT_EQ(Tone_Seek(s, 1000), 1);
      s->flags &= ~TONE_SAMPLEFLAG_EOF;
      EXPECT_EQ(decode_stepwise(s).size(), pcm.size() - 4 * 44100);
    }
    Tone_FreeSample(s);
  }
}

TEST_F(Openmsx, RewindAndReadsOfAnySizeGiveTheSameBytes) {
  const Song *shortest = &songs[0];
  for (const Song &s : songs) {
    if (tempo_map_length(s.file, 44100) < tempo_map_length(shortest->file, 44100)) shortest = &s;
  }
  Tone_Sample *big = open_bytes(shortest->file, "MID", nullptr, 1 << 16);
  ASSERT_NE(big, nullptr);
  const bytes whole = decode_stepwise(big);
  ASSERT_EQ(Tone_Rewind(big), 1);
  EXPECT_EQ(decode_stepwise(big), whole);
  Tone_FreeSample(big);
  for (uint32_t size : {1u, 4u, 4098u}) {
    SCOPED_TRACE(size);
    Tone_Sample *s = open_bytes(shortest->file, "MID", nullptr, size);
    ASSERT_NE(s, nullptr);
    bytes got;
    got.reserve(whole.size());
    while (!(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
      const uint32_t n = Tone_Decode(s);
      ASSERT_EQ(n % 4, 0u);
      const auto *p = static_cast<const uint8_t *>(s->buffer);
      got.insert(got.end(), p, p + n);
    }
    ASSERT_EQ(got.size(), whole.size());
    const auto first = std::mismatch(got.begin(), got.end(), whole.begin()).first;
    EXPECT_EQ(first, got.end()) << "first difference at byte " << (first - got.begin());
    Tone_FreeSample(s);
  }
}

}  // namespace

namespace {

// A track's end releases the notes still sounding in that track at that tick: each song below, its notes
// held to the end of their track, sounds as the same song with note-offs written there (the notes sound to
// the track's end, then play out their release), whatever the other tracks do.
TEST_F(Midi, ATracksEndReleasesTheNotesItHolds) {
  start(sine_config());
  using midiw::Track;
  struct Case {
    const char *name;
    int format;
    uint16_t division;
    std::vector<Track> held, released;
    int64_t sounding;  // ticks the notes sound before their release
  };
  auto four_notes = [](bool offs) {
    Track t;
    t.ev(0, {0x90, 60, 100}).ev(0, {0x90, 61, 100}).ev(0, {0x90, 62, 100}).ev(0, {0x90, 63, 100});
    if (!offs) return t.end(768);
    t.ev(768, {0x80, 60, 0}).ev(0, {0x80, 61, 0}).ev(0, {0x80, 62, 0}).ev(0, {0x80, 63, 0});
    return t.end();
  };
  auto tempo_track = [](uint32_t end) { return Track().tempo(0, 500000).end(end); };
  auto note = [](uint8_t channel, uint8_t key, uint32_t length, bool off) {
    Track t;
    t.ev(0, {static_cast<uint8_t>(0x90 | channel), key, 100});
    if (!off) return t.end(length);
    return t.ev(length, {static_cast<uint8_t>(0x80 | channel), key, 0}).end();
  };
  // A note-on of velocity 0 (in running status) ends the first note; the second is held to the end.
  auto running = [](bool off) {
    Track t;
    t.ev(0, {0x90, 60, 100}).ev(240, {60, 0}).ev(0, {62, 100});
    if (!off) return t.end(240);
    return t.ev(240, {62, 0}).end();
  };
  const Case cases[] = {
      {"four notes of one channel, format 0", 0, 96, {four_notes(false)}, {four_notes(true)}, 768},
      {"a tempo track ending 20 s after the notes",
       1,
       480,
       {tempo_track(9600), note(0, 60, 480, false)},
       {tempo_track(9600), note(0, 60, 480, true)},
       480},
      {"two tracks ending apart",
       1,
       480,
       {note(0, 60, 480, false), note(1, 64, 960, true)},
       {note(0, 60, 480, true), note(1, 64, 960, true)},
       960},
      {"format 2, the next track after the held note",
       2,
       480,
       {note(0, 60, 480, false), note(1, 64, 480, true)},
       {note(0, 60, 480, true), note(1, 64, 480, true)},
       960},
      {"velocity 0 in running status", 0, 480, {running(false)}, {running(true)}, 480},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bytes pcm[2];
    for (int i = 0; i < 2; ++i) {
      Tone_Sample *s = open_bytes(midiw::smf(c.format, c.division, i == 0 ? c.held : c.released), "MID");
      ASSERT_NE(s, nullptr) << error_text();
      pcm[i] = decode_all(s);
      EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
      Tone_FreeSample(s);
    }
    const int64_t frames = midiw::frames_at_tick(c.sounding, 44100, 500000, c.division);
    EXPECT_GE(static_cast<int64_t>(pcm[0].size()), frames * 4) << "the notes sound to the track's end";
    EXPECT_LE(static_cast<int64_t>(pcm[0].size()), (frames + 44100) * 4) << "then only their release";
    EXPECT_EQ(pcm[0].size(), pcm[1].size());
    EXPECT_TRUE(pcm[0] == pcm[1]) << "held to the track's end or let go there, the same sound";
  }
}

// A format-1 song whose tempo track ends long after the notes: the song is as long as its last sounding
// event plus the release, wherever the tracks end.
TEST_F(Midi, ATracksEndDoesNotLengthenTheSong) {
  start(sine_config());
  auto song = [](uint32_t tempo_track_end) {
    midiw::Track tempo, notes;
    tempo.tempo(0, 500000).end(tempo_track_end);
    notes.ev(0, {0xC0, 0}).ev(0, {0x90, 60, 100}).ev(480, {0x80, 60, 0}).end();
    return midiw::smf(1, 480, {tempo, notes});
  };
  const int64_t note = midiw::frames_at_tick(480, 44100, 500000, 480);
  bytes pcm[3];
  const uint32_t ends[] = {9600, 0, 480};
  for (int i = 0; i < 3; ++i) {
    Tone_Sample *s = open_bytes(song(ends[i]), "MID");
    ASSERT_NE(s, nullptr) << error_text();
    pcm[i] = decode_all(s);
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    Tone_FreeSample(s);
  }
  EXPECT_GE(static_cast<int64_t>(pcm[1].size()), note * 4) << "the note sounds to its end";
  EXPECT_LE(static_cast<int64_t>(pcm[1].size()), (note + 44100) * 4) << "then only its release";
  EXPECT_EQ(pcm[0].size(), pcm[1].size()) << "tempo track ending at 9600 or at 0";
  EXPECT_EQ(pcm[0], pcm[1]);
  EXPECT_EQ(pcm[2], pcm[1]) << "tempo track ending with the note";
}

}  // namespace
