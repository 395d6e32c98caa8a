// The Standard MIDI File reader: tracks into one time-sorted event list, then the playable event array timed
// in output frames. Channel changes that change nothing are dropped, the instruments notes need are marked
// for loading, and everything up to the first note lands on frame 0.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "patchsynth_internal.h"
#include "suite/checked.h"
#include "suite/heap.h"

namespace patchsynth {
namespace {

constexpr int kMaxQuantityBytes = 4;
constexpr size_t kReservedEvents = size_t{1} << 22;

// A buffered byte reader over the song's stream.
class Reader {
 public:
  explicit Reader(SDL_RWops *rw) : rw_(rw) {}

  bool byte(uint8_t *b) {
    if (pos_ == len_ && !refill()) return false;
    *b = buf_[pos_++];
    return true;
  }
  bool bytes(uint8_t *dst, int n) {
    for (int i = 0; i < n; ++i) {
      if (!byte(&dst[i])) return false;
    }
    return true;
  }
  bool be32(uint32_t *v) {
    uint8_t b[4];
    if (!bytes(b, 4)) return false;
    *v = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    return true;
  }
  bool be16(uint16_t *v) {
    uint8_t b[2];
    if (!bytes(b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return true;
  }
  // Skips n bytes, stopping at the end of the stream.
  void skip(uint64_t n) {
    while (n > 0) {
      if (pos_ == len_ && !refill()) return;
      const uint64_t take = n < static_cast<uint64_t>(len_ - pos_) ? n : static_cast<uint64_t>(len_ - pos_);
      pos_ += static_cast<int>(take);
      n -= take;
    }
  }
  // A variable-length quantity; false when it runs past four bytes. The end of the stream inside one
  // leaves the value gathered so far.
  bool quantity(uint32_t *v) {
    *v = 0;
    for (int i = 0;; ++i) {
      if (i == kMaxQuantityBytes) return false;
      uint8_t b;
      if (!byte(&b)) return true;
      *v = *v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
  }

 private:
  bool refill() {
    const int got = SDL_RWread(rw_, buf_, 1, sizeof buf_);
    pos_ = 0;
    len_ = got > 0 ? got : 0;
    return len_ > 0;
  }

  SDL_RWops *rw_;
  uint8_t buf_[4096];
  int pos_ = 0, len_ = 0;
};

// One event as read, with its tick time.
struct ReadEvent {
  int64_t tick;
  SongEvent event;
};

// Per file, kept across its tracks: the running status and the parameter number each channel selected.
struct ReaderState {
  int last_channel = 0;
  int last_kind = 0;
  bool non_registered = false;
  uint8_t parameter[kChannelCount][2] = {};  // high, low halves
};

enum class TrackResult { ok, no_header, bad };

// The notes of one track that sound now: a bit per channel and key.
class SoundingNotes {
 public:
  void clear() { std::memset(bits_, 0, sizeof bits_); }
  void set(int channel, int key, bool on) {
    const uint64_t bit = uint64_t{1} << (key & 63);
    uint64_t &word = bits_[channel][key >> 6];
    word = on ? word | bit : word & ~bit;
  }
  void clear_channel(int channel) { bits_[channel][0] = bits_[channel][1] = 0; }
  // Calls f(channel, key) for each sounding note, by channel and key.
  template <typename F> bool each(F f) const {
    for (int ch = 0; ch < kChannelCount; ++ch) {
      for (int w = 0; w < 2; ++w) {
        for (uint64_t word = bits_[ch][w]; word != 0; word &= word - 1) {
          if (!f(ch, w * 64 + std::countr_zero(word))) return false;
        }
      }
    }
    return true;
  }

 private:
  uint64_t bits_[kChannelCount][2] = {};
};

// The record's 32-bit view of a count the reader keeps in 64 bits, held at its largest.
int32_t held_to_int32(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); }

struct TrackReader {
  SynthSong *song;
  Reader in;
  ReaderState state;
  suite::growable<ReadEvent> events;
  SoundingNotes sounding;
  int64_t tick = 0;  // of the track being read; the deltas of one track may add up past 32 bits

  bool add(uint8_t type, uint8_t channel, uint8_t a, uint8_t b) {
    const ReadEvent e{tick, {0, channel, type, a, b}};
    return events.push_back(e);
  }

  void move_to(int64_t t) {
    tick = t;
    song->track_time = held_to_int32(tick);
  }

  bool controller(uint8_t channel, uint8_t number, uint8_t value) {
    switch (number) {
      case 0: return add(SONG_EVENT_TONE_BANK, channel, value, 0);
      case 6:
        if (state.non_registered) return true;
        if (state.parameter[channel][0] == 0 && state.parameter[channel][1] == 0)
          return add(SONG_EVENT_PITCH_SENS, channel, value, 0);
        if (state.parameter[channel][0] == 127 && state.parameter[channel][1] == 127)
          return add(SONG_EVENT_PITCH_SENS, channel, 2, 0);
        return true;
      case 7: return add(SONG_EVENT_MAIN_VOLUME, channel, value, 0);
      case 10: return add(SONG_EVENT_PAN, channel, value, 0);
      case 11: return add(SONG_EVENT_EXPRESSION, channel, value, 0);
      case 32: return value == 0 ? add(SONG_EVENT_TONE_BANK, channel, 0, 0) : true;
      case 64: return add(SONG_EVENT_SUSTAIN, channel, value, 0);
      case 98:
      case 99:
      case 100:
      case 101:
        state.non_registered = number < 100;
        state.parameter[channel][(number & 1) ? 0 : 1] = value;
        return true;
      case 120: sounding.clear_channel(channel); return add(SONG_EVENT_ALL_SOUNDS_OFF, channel, value, 0);
      case 121: return add(SONG_EVENT_RESET_CONTROLLERS, channel, value, 0);
      case 123: sounding.clear_channel(channel); return add(SONG_EVENT_ALL_NOTES_OFF, channel, value, 0);
      default: return true;
    }
  }

  // The end of a track lets go of the notes it still holds, there and then; by itself it is no event, so a
  // track ending after its last note does not lengthen the song.
  bool release_held_notes() {
    return sounding.each([this](int ch, int key) {
      return add(SONG_EVENT_NOTE_OFF, static_cast<uint8_t>(ch), static_cast<uint8_t>(key), 0);
    });
  }

  TrackResult read_track(bool append) {
    move_to(append && !events.empty() ? events.back().tick : 0);
    sounding.clear();
    uint8_t id[4];
    uint32_t length;
    if (!in.bytes(id, 4) || !in.be32(&length)) return TrackResult::no_header;
    if (std::memcmp(id, "MTrk", 4) != 0) return TrackResult::bad;
    for (;;) {
      uint32_t delta;
      if (!in.quantity(&delta)) return TrackResult::bad;
      move_to(tick + delta);
      uint8_t b;
      if (!in.byte(&b)) return TrackResult::bad;
      if (b == 0xF0 || b == 0xF7) {
        uint32_t n;
        if (!in.quantity(&n)) return TrackResult::bad;
        in.skip(n);
        continue;
      }
      if (b == 0xFF) {
        uint8_t type = 0;
        uint32_t n;
        in.byte(&type);
        if (!in.quantity(&n)) return TrackResult::bad;
        if (type == 0x2F) return release_held_notes() ? TrackResult::ok : TrackResult::bad;
        if (type == 0x51 && n >= 3) {
          uint8_t t[3] = {};
          in.bytes(t, 3);
          if (!add(SONG_EVENT_TEMPO, t[2], t[0], t[1])) return TrackResult::bad;
          n -= 3;
        }
        in.skip(n);
        continue;
      }
      uint8_t first;
      if (b & 0x80) {
        state.last_channel = b & 0x0F;
        state.last_kind = (b >> 4) & 7;
        if (state.last_kind == 7) continue;
        first = 0;
        in.byte(&first);
      } else {
        first = b;
        if (state.last_kind == 7) continue;
      }
      first &= 0x7F;
      const auto ch = static_cast<uint8_t>(state.last_channel);
      uint8_t second = 0;
      bool ok = true;
      switch (state.last_kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
          in.byte(&second);
          second &= 0x7F;
          break;
        default: break;
      }
      switch (state.last_kind) {
        case 0:
          sounding.set(ch, first, false);
          ok = add(SONG_EVENT_NOTE_OFF, ch, first, second);
          break;
        case 1:
          sounding.set(ch, first, second != 0);
          ok = add(SONG_EVENT_NOTE_ON, ch, first, second);
          break;
        case 2: ok = add(SONG_EVENT_KEY_PRESSURE, ch, first, second); break;
        case 3: ok = controller(ch, first, second); break;
        case 4: ok = add(SONG_EVENT_PROGRAM, ch, first, 0); break;
        case 6: ok = add(SONG_EVENT_PITCH_WHEEL, ch, first, second); break;
        default: break;  // channel pressure
      }
      if (!ok) return TrackResult::bad;
    }
  }
};

// The order of the merged list: by tick; at equal ticks the later track first; within a track, file order.
// Each heap entry is one track's next event under a key that sorts that way: the tick above, the track
// reversed below. Ticks past 2^47 share one key; such a file's times are beyond what frames hold anyway
// unless its tempo makes every tick last no time at all.
struct TrackCursor {
  uint64_t key;
  int32_t next;
  int32_t end;
};

constexpr int64_t kMaxKeyTick = (int64_t{1} << 47) - 1;

uint64_t key_of(int64_t tick, int32_t track) {
  return static_cast<uint64_t>(tick < kMaxKeyTick ? tick : kMaxKeyTick) << 16 | static_cast<uint32_t>(0xFFFF - track);
}

// Moves the entry at the root down to its place, sliding the smaller children up into the hole.
void sift_down(TrackCursor *heap, int32_t size) {
  const TrackCursor moving = heap[0];
  int32_t i = 0;
  for (;;) {
    int32_t child = 2 * i + 1;
    if (child >= size) break;
    if (child + 1 < size && heap[child + 1].key < heap[child].key) ++child;
    if (moving.key <= heap[child].key) break;
    heap[i] = heap[child];
    i = child;
  }
  heap[i] = moving;
}

// Merges the tracks' runs (format 1) into `order`, an index per event.
bool merge_tracks(const suite::growable<ReadEvent> &events, const suite::growable<int32_t> &starts, int32_t *order) {
  const auto tracks = static_cast<int32_t>(starts.size());
  suite::owner<TrackCursor> heap = suite::owner<TrackCursor>::allocate({}, static_cast<size_t>(tracks));
  if (!heap) return false;
  int32_t size = 0;
  for (int32_t t = tracks - 1; t >= 0; --t) {
    const int32_t stop = t + 1 < tracks ? starts[t + 1] : static_cast<int32_t>(events.size());
    if (starts[t] != stop) heap[size++] = TrackCursor{key_of(events[starts[t]].tick, t), starts[t], stop};
  }
  std::sort(heap.get(), heap.get() + size, [](const TrackCursor &a, const TrackCursor &b) { return a.key < b.key; });
  int32_t n = 0;
  while (size > 0) {
    TrackCursor &top = heap[0];
    const uint64_t track_bits = top.key & 0xFFFF;
    // A track keeps the lead while its events come before every other track's next one.
    const uint64_t rival = size == 1 ? UINT64_MAX : size == 2 ? heap[1].key : std::min(heap[1].key, heap[2].key);
    do {
      order[n++] = top.next++;
      if (top.next == top.end) break;
      top.key = key_of(events[top.next].tick, static_cast<int32_t>(0xFFFF - track_bits));
    } while (top.key < rival);
    if (top.next == top.end) heap[0] = heap[--size];
    sift_down(heap.get(), size);
  }
  return true;
}

// 16.16 frames per tick at a tempo in microseconds per quarter note.
int64_t frames_per_tick(const SynthSong *song, double tempo, int32_t division) {
  const double v = tempo * song->rate * 0.065536 / division;
  return v < 9.0e18 ? static_cast<int64_t>(v) : INT64_MAX;
}

enum class Counting { waiting, at_first_note, active };

struct ArrayBuilder {
  SynthSong *song;
  int32_t division;
  int32_t program[kChannelCount], bank[kChannelCount], drumset[kChannelCount];
  int64_t st = 0, fraction = 0, previous_tick = 0;
  int64_t per_tick = 0;  // whole frames per tick, which a slow tempo at a high rate takes past 32 bits
  Counting counting = Counting::waiting;

  void set_rate(int64_t v) {
    per_tick = v >> 16;
    song->samples_per_tick = held_to_int32(per_tick);
    song->tick_fraction = static_cast<int32_t>(v & 0xFFFF);
  }

  void mark(InstrumentBank *bank_record, int slot) {
    if (bank_record != nullptr && bank_record->instruments[slot] == nullptr)
      bank_record->instruments[slot] = PATCHSYNTH_LOAD_MARKER;
  }

  // Whether the event is kept; it may be rewritten.
  bool keep(SongEvent *e) {
    const int ch = e->channel & 0x0F;
    const bool drum = is_drum_channel(song, ch);
    switch (e->type) {
      case SONG_EVENT_TEMPO: return false;
      case SONG_EVENT_PROGRAM:
        if (drum) {
          if (song->drum_sets[e->a] == nullptr) e->a = 0;
          if (e->a == drumset[ch]) return false;
          drumset[ch] = e->a;
        } else {
          if (program[ch] == -1 || program[ch] == e->a) return false;
          program[ch] = e->a;
        }
        return true;
      case SONG_EVENT_TONE_BANK:
        if (drum) return false;
        if (song->tone_banks[e->a] == nullptr) e->a = 0;
        if (e->a == bank[ch]) return false;
        bank[ch] = e->a;
        return true;
      case SONG_EVENT_NOTE_ON:
        if (counting == Counting::waiting) counting = Counting::at_first_note;
        if (drum) {
          mark(song->drum_sets[drumset[ch]], e->a);
        } else if (program[ch] != -1) {
          mark(song->tone_banks[bank[ch]], program[ch]);
        }
        return true;
      default: return true;
    }
  }

  // Moves the frame time to `tick`; false when the song grows beyond what int32 frames hold.
  bool advance(int64_t tick) {
    if (tick != previous_tick && counting == Counting::active) {
      const int64_t dt = tick - previous_tick;
      int64_t whole, part;
      if (!suite::checked_mul(per_tick, dt, whole) ||
          !suite::checked_mul(static_cast<int64_t>(song->tick_fraction), dt, part) ||
          !suite::checked_add(fraction, part, fraction) || !suite::checked_add(st, whole, st))
        return false;
      if (fraction >> 16) {
        st += fraction >> 16;
        fraction &= 0xFFFF;
      }
      if (st > INT32_MAX) return false;
    } else if (counting == Counting::at_first_note) {
      counting = Counting::active;
    }
    previous_tick = tick;
    return true;
  }
};

}  // namespace

SongEvent *read_midi_file(SynthSong *song, int32_t *count, int32_t *length) {
  song->event_count = 0;
  song->track_time = 0;
  TrackReader reader{song, Reader(song->rw), {}, {}, {}, 0};
  uint8_t id[4];
  uint32_t header_length;
  uint16_t format, tracks_word, division_word;
  if (!reader.in.bytes(id, 4) || !reader.in.be32(&header_length)) return nullptr;
  if (std::memcmp(id, "MThd", 4) != 0 || static_cast<int32_t>(header_length) < 6) return nullptr;
  if (!reader.in.be16(&format) || !reader.in.be16(&tracks_word) || !reader.in.be16(&division_word)) return nullptr;
  reader.in.skip(header_length - 6);
  if (format > 2) return nullptr;
  int32_t division = static_cast<int16_t>(division_word);
  if (division < 0) division = -static_cast<int8_t>(division_word >> 8) * (division_word & 0xFF);
  if (division <= 0) return nullptr;

  const int32_t tracks = format == 0 ? 1 : tracks_word;
  // Every event takes at least two bytes of the file: room for all of them at once spares the copies of
  // growing (when the stream can tell its size, and up to a bound; beyond it the list grows as it fills).
  const int here = SDL_RWseek(song->rw, 0, RW_SEEK_CUR), end = SDL_RWseek(song->rw, 0, RW_SEEK_END);
  if (here >= 0 && end >= here && SDL_RWseek(song->rw, here, RW_SEEK_SET) == here)
    (void)reader.events.reserve(std::min<size_t>(static_cast<size_t>(end - here) / 2 + 16, kReservedEvents));
  suite::growable<int32_t> starts;
  song->event_list = &reader.events;
  for (int32_t t = 0; t < tracks; ++t) {
    if (!starts.push_back(static_cast<int32_t>(reader.events.size())) ||
        reader.read_track(format == 2) != TrackResult::ok || reader.events.size() > INT32_MAX - 2) {
      song->event_list = nullptr;
      return nullptr;
    }
  }
  song->event_list = nullptr;
  const auto n = static_cast<int32_t>(reader.events.size());
  song->event_count = n + 1;  // with the list head

  // Format 1 tracks all start at tick 0 and merge; format 2 tracks follow each other, already in order.
  suite::owner<int32_t> order = suite::owner<int32_t>::allocate({}, static_cast<size_t>(n));
  if (!order) return nullptr;
  if (format == 1) {
    if (!merge_tracks(reader.events, starts, order.get())) return nullptr;
  } else {
    for (int32_t i = 0; i < n; ++i) order[i] = i;
  }

  suite::owner<SongEvent> array = suite::owner<SongEvent>::allocate({}, static_cast<size_t>(n) + 2);
  if (!array) return nullptr;
  ArrayBuilder b{song, division, {}, {}, {}};
  for (int ch = 0; ch < kChannelCount; ++ch) {
    b.program[ch] = song->default_program;
    b.bank[ch] = b.drumset[ch] = 0;
  }
  b.set_rate(frames_per_tick(song, 500000.0, division));
  int32_t kept = 0;
  array[kept++] = SongEvent{0, 0, SONG_EVENT_NONE, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const ReadEvent &r = reader.events[order[i]];
    SongEvent e = r.event;
    const bool keep = b.keep(&e);
    if (!b.advance(r.tick)) return nullptr;
    // A tempo change times the intervals after it.
    if (e.type == SONG_EVENT_TEMPO)
      b.set_rate(frames_per_tick(song, e.a * 65536.0 + e.b * 256.0 + e.channel, division));
    if (keep) {
      e.time = static_cast<int32_t>(b.st);
      array[kept++] = e;
    }
  }
  array[kept++] = SongEvent{static_cast<int32_t>(b.st), 0, SONG_EVENT_EOT, 0, 0};
  *count = kept;
  *length = static_cast<int32_t>(b.st);
  return array.release();
}

}  // namespace patchsynth
