// The Standard MIDI File reader and the event array: track order, dropped changes, running status, timing
// by the tempo map against the test-side 16.16 rule, and files the reader rejects.
#include <gtest/gtest.h>

#include <vector>

#include "support/midi_writers.h"

using namespace midiw;

namespace {

struct Ev {
  int32_t time;
  int type, channel, a, b;
  bool operator==(const Ev &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Ev &e) {
  return os << "{" << e.time << ", " << e.type << ", ch " << e.channel << ", " << e.a << ", " << e.b << "}";
}

class Reader : public Synth {
 protected:
  // The array without its head, end event included.
  std::vector<Ev> events(const bytes &midi) {
    SynthSong *song = load(midi);
    EXPECT_NE(song, nullptr);
    std::vector<Ev> out;
    if (song == nullptr) return out;
    for (const SongEvent *e = song->events;; ++e) {
      if (e->type != SONG_EVENT_NONE) out.push_back({e->time, e->type, e->channel, e->a, e->b});
      if (e->type == SONG_EVENT_EOT) break;
    }
    return out;
  }
};

TEST_F(Reader, LaterTrackFirstAtEqualTimesAndFileOrderWithin) {
  Track a, b;
  a.ev(0, {0x90, 60, 100}).ev(0, {0x90, 61, 100}).ev(10, {0x80, 60, 0}).end();
  b.ev(0, {0x91, 70, 100}).ev(10, {0x81, 70, 0}).end();
  const auto ev = events(smf(1, 96, {a, b}));
  const int32_t t10 = static_cast<int32_t>(frames_at_tick(10, 44100, 500000, 96));
  // The end of track a lets go of 61, which it still holds.
  const std::vector<Ev> want = {{0, 1, 1, 70, 100}, {0, 1, 0, 60, 100}, {0, 1, 0, 61, 100}, {t10, 2, 1, 70, 0},
                                {t10, 2, 0, 60, 0}, {t10, 2, 0, 61, 0}, {t10, 99, 0, 0, 0}};
  EXPECT_EQ(ev, want);
}

TEST_F(Reader, LeadingSilenceIsRemoved) {
  Track t;
  t.ev(960, {0x90, 60, 100}).ev(960, {0x80, 60, 0}).end();
  const auto ev = events(smf(1, 480, {t}));
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].time, 0);
  EXPECT_EQ(ev[1].time, frames_at_tick(960, 44100, 500000, 480));
}

TEST_F(Reader, ChangesThatChangeNothingAreDropped) {
  Track t;
  t.ev(0, {0xC0, 5})
      .ev(0, {0xC0, 5})  // the second program 5 is dropped
      .ev(0, {0xB0, 0, 0})  // bank 0 on a channel already on bank 0
      .ev(0, {0xB0, 0, 9})  // bank 9 does not exist: bank 0, dropped
      .ev(0, {0xC9, 40})  // drum set 40 does not exist: set 0, dropped
      .ev(0, {0xB9, 0, 3})  // bank select on a drum channel
      .ev(0, {0xB0, 32, 0})  // bank LSB 0 reads as bank 0
      .ev(0, {0x90, 60, 100})
      .end();
  const auto ev = events(smf(0, 96, {t}));
  const std::vector<Ev> want = {{0, 9, 0, 5, 0}, {0, 1, 0, 60, 100}, {0, 2, 0, 60, 0}, {0, 99, 0, 0, 0}};
  EXPECT_EQ(ev, want);
}

TEST_F(Reader, NotesMarkTheirInstruments) {
  Track t;
  t.ev(0, {0xC0, 7}).ev(0, {0x90, 60, 100}).ev(0, {0x99, 36, 100}).end();
  SynthSong *song = load(smf(0, 96, {t}));
  ASSERT_NE(song, nullptr);
  // Nothing is configured, so the marked slots could not be loaded and are empty again.
  EXPECT_EQ(song->tone_banks[0]->instruments[7], nullptr);
  EXPECT_EQ(song->drum_sets[0]->instruments[36], nullptr);
}

TEST_F(Reader, RunningStatusAndControllers) {
  Track t;
  t.ev(0, {0x90, 60, 100})
      .ev(0, {62, 100})  // running status
      .ev(0, {0xB0, 7, 99})
      .ev(0, {10, 20})
      .ev(0, {11, 30})
      .ev(0, {64, 127})
      .ev(0, {0xB0, 101, 0})
      .ev(0, {100, 0})
      .ev(0, {6, 12})  // RPN 0,0: bend sensitivity 12
      .ev(0, {0xB0, 101, 127})
      .ev(0, {100, 127})
      .ev(0, {6, 40})  // RPN 127,127: 2
      .ev(0, {0xB0, 99, 0})
      .ev(0, {98, 0})
      .ev(0, {6, 50})  // NRPN: data entry ignored
      .ev(0, {0xB0, 120, 0})
      .ev(0, {121, 0})
      .ev(0, {123, 0})
      .ev(0, {1, 5})
      .ev(0, {0xE0, 0x7F, 0x40})
      .ev(0, {0xA0, 60, 50})
      .ev(0, {0xD0, 20})
      .ev(0, {0xF0, 2, 1, 0xF7})
      .ev(0, {0xFF, 0x01, 3, 'a', 'b', 'c'})
      .end();
  const auto ev = events(smf(0, 96, {t}));
  const std::vector<Ev> want = {{0, 1, 0, 60, 100}, {0, 1, 0, 62, 100}, {0, 4, 0, 99, 0},  {0, 5, 0, 20, 0},
                                {0, 7, 0, 30, 0},   {0, 6, 0, 127, 0},  {0, 11, 0, 12, 0}, {0, 11, 0, 2, 0},
                                {0, 12, 0, 0, 0},   {0, 13, 0, 0, 0},   {0, 14, 0, 0, 0},  {0, 8, 0, 0x7F, 0x40},
                                {0, 3, 0, 60, 50},  {0, 99, 0, 0, 0}};
  EXPECT_EQ(ev, want);
}

TEST_F(Reader, ReaderStateStartsFreshInEveryFile) {
  Track a;
  a.ev(0, {0xB3, 99, 1}).ev(0, {98, 2}).ev(0, {0x90, 60, 100}).end();  // leaves NRPN selected
  ASSERT_FALSE(events(smf(0, 96, {a})).empty());
  Track b;
  b.ev(0, {0x93, 60, 100}).ev(0, {0xB3, 6, 7}).end();
  const auto ev = events(smf(0, 96, {b}));
  ASSERT_EQ(ev.size(), 4u);  // the note, the bend sensitivity, the track end's note-off and the end
  EXPECT_EQ(ev[1], (Ev{0, 11, 3, 7, 0}));
}

TEST_F(Reader, TempoTimesTheIntervalsAfterIt) {
  Track t;
  t.ev(0, {0x90, 60, 100}).tempo(96, 250000).ev(96, {0x80, 60, 0}).tempo(96, 1000000).ev(48, {0x90, 61, 1}).end();
  const auto ev = events(smf(0, 96, {t}));
  ASSERT_EQ(ev.size(), 5u);
  const int64_t first = frames_at_tick(96, 44100, 500000, 96);
  const int64_t second = first + frames_at_tick(96, 44100, 250000, 96);
  const int64_t third = second + frames_at_tick(96, 44100, 250000, 96) + frames_at_tick(48, 44100, 1000000, 96);
  EXPECT_EQ(ev[1].time, second);
  EXPECT_EQ(ev[2].time, third);
  EXPECT_EQ(ev[3], (Ev{static_cast<int32_t>(third), 2, 0, 61, 0}));  // the track's end lets go of 61
  EXPECT_EQ(ev[4].time, third);
}

// At 100 microseconds a quarter note ticks are short, so deltas add up past 2^31 ticks well within the song's
// 2^31 frames: the reader counts them in 64 bits, and the record's 32-bit tick view holds at its largest.
TEST_F(Reader, TicksPast31BitsKeepTheirOrder) {
  Track a, b;
  a.tempo(0, 100);
  for (int i = 0; i < 9; ++i) a.ev(0x0FFFFFFF, {0xB0, 11, static_cast<uint8_t>(i)});
  a.end();
  b.ev(0, {0x91, 70, 100});
  for (int i = 0; i < 8; ++i) b.ev(0x0FFFFFFF, {0xB1, 11, static_cast<uint8_t>(50 + i)});
  b.end();
  const auto ev = events(smf(1, 0x7FFF, {a, b}));
  ASSERT_EQ(ev.size(), 20u);  // the note, 17 expressions, the track end's note-off and the end
  for (size_t i = 1; i < ev.size(); ++i) EXPECT_LE(ev[i - 1].time, ev[i].time) << i;
  EXPECT_EQ(ev[18], (Ev{ev[18].time, SONG_EVENT_EXPRESSION, 0, 8, 0}));
  EXPECT_GT(ev[18].time, ev[17].time);
}

TEST_F(Reader, TempoEventsOfOtherLengths) {
  Track t;
  t.ev(0, {0x90, 60, 100})
      .ev(0, {0xFF, 0x51, 2, 0x03, 0xD0})  // too short: skipped
      .ev(0, {0xFF, 0x51, 4, 0x03, 0xD0, 0x90, 0x77})  // 250000, then one byte skipped
      .ev(96, {0x80, 60, 0})
      .end();
  const auto ev = events(smf(0, 96, {t}));
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].time, frames_at_tick(96, 44100, 0x03D090, 96));
}

TEST_F(Reader, LongRestAtDivision480) {
  // 10^6 ticks: the fraction times the interval passes 32 bits.
  Track t;
  t.ev(0, {0x90, 60, 100}).ev(1000000, {0x80, 60, 0}).end();
  const auto ev = events(smf(0, 480, {t}));
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].time, frames_at_tick(1000000, 44100, 500000, 480));
}

TEST_F(Reader, SmpteDivision) {
  // 0xE728: 25 frames a second, 40 ticks a frame, read as 1000 ticks in place of the division.
  Track t;
  t.ev(0, {0x90, 60, 100}).ev(1000, {0x80, 60, 0}).end();
  const auto ev = events(smf(0, 0xE728, {t}));
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].time, frames_at_tick(1000, 44100, 500000, 1000));
}

TEST_F(Reader, FormatTwoTracksFollowEachOther) {
  Track a, b;
  a.ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end();
  b.ev(0, {0x90, 62, 100}).ev(96, {0x80, 62, 0}).end();
  const auto ev = events(smf(2, 96, {a, b}));
  ASSERT_EQ(ev.size(), 5u);
  const int32_t t = static_cast<int32_t>(frames_at_tick(96, 44100, 500000, 96));
  EXPECT_EQ(ev[1], (Ev{t, 2, 0, 60, 0}));
  EXPECT_EQ(ev[2], (Ev{t, 1, 0, 62, 100}));
  EXPECT_EQ(ev[3].time, 2 * t);
}

TEST_F(Reader, RejectedFiles) {
  Track ok;
  ok.ev(0, {0x90, 60, 100}).end();
  Track no_end;
  no_end.ev(0, {0x90, 60, 100});
  Track long_quantity;
  long_quantity.data = {0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100, 0, 0xFF, 0x2F, 0};
  Track far;
  far.ev(0, {0x90, 60, 1}).tempo(0, 0xFFFFFF).ev(0x0FFFFFFF, {0x80, 60, 0}).end();
  bytes format3 = smf(3, 96, {ok});
  bytes not_mtrk = smf(0, 96, {ok});
  not_mtrk[14] = 'X';
  bytes short_header = smf(0, 96, {ok});
  short_header[7] = 5;
  struct Case {
    const char *what;
    bytes file;
  } cases[] = {
      {"format 3", format3},
      {"not MTrk", not_mtrk},
      {"header length 5", short_header},
      {"division 0", smf(0, 0, {ok})},
      {"SMPTE with 0 ticks a frame", smf(0, 0xE700, {ok})},
      {"no end of track", smf(0, 96, {no_end})},
      {"a quantity of five bytes", smf(0, 96, {long_quantity})},
      {"an end beyond 2^31 frames", smf(0, 96, {far})},
      {"fewer tracks than announced", smf(1, 96, {ok}, 2)},
      {"empty", {}},
      {"not MThd", bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.file), nullptr);
  }
  EXPECT_NE(load(smf(1, 96, {ok, ok}, 1)), nullptr);  // further chunks are not read
}

TEST_F(Reader, BadSpecsAreRefused) {
  Track ok;
  ok.ev(0, {0x90, 60, 100}).end();
  EXPECT_EQ(load(smf(0, 96, {ok}), 999), nullptr);
  EXPECT_EQ(load(smf(0, 96, {ok}), 384001), nullptr);
  EXPECT_EQ(load(smf(0, 96, {ok}), 44100, 2, AUDIO_S16LSB, 0), nullptr);
  EXPECT_EQ(Patchsynth_LoadSong(nullptr, nullptr), nullptr);
}

TEST_F(Reader, EveryTruncationIsRejected) {
  Track a, b;
  a.ev(0, {0xC0, 3}).ev(10, {0x90, 60, 100}).tempo(5, 300000).ev(20, {0x80, 60, 0}).end();
  b.ev(3, {0xB1, 7, 100}).ev(0, {0x91, 64, 90}).ev(0x4000, {64, 0}).end();
  const bytes full = smf(1, 96, {a, b});
  // Cut inside the last end-of-track's length, the quantity read so far (0) still ends the track.
  for (size_t n = 0; n + 1 < full.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(load(bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))), nullptr);
  }
  EXPECT_NE(load(bytes(full.begin(), full.end() - 1)), nullptr);
}

TEST_F(Reader, SixtyThousandTracks) {
  Track t;
  t.ev(0, {0x90, 60, 1}).ev(1, {0x80, 60, 0}).end();
  const std::vector<Track> tracks(60000, t);
  SynthSong *song = load(smf(1, 96, tracks));
  ASSERT_NE(song, nullptr);
  int notes = 0;
  for (const SongEvent *e = song->events; e->type != SONG_EVENT_EOT; ++e) notes += e->type == SONG_EVENT_NOTE_ON;
  EXPECT_EQ(notes, 60000);
}

}  // namespace
