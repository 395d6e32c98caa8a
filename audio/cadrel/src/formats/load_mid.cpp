// Standard MIDI files rendered into patterns: every sounding voice of a MIDI channel becomes a pattern
// channel, note timing inside a row becomes note-delay and note-cut commands, and the instruments are
// GF1 patches from the General MIDI bank.
#include <stdarg.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <new>

#include "arena.h"
#include "cadrel_song.h"
#include "gf1.h"
#include "image.h"

namespace cadrel {
namespace {

// The numbers index kNames in Dump, so a new effect needs an entry there at the same position.
enum : uint8_t { FxNone, FxWheelDown, FxWheelUp, FxBreak, FxTempo, FxSync, FxModWheel, FxMainVol, FxProg };
constexpr uint32_t kMaxTracks = MaxPatternChannels;
// Lies above the 0..127 range of MIDI keys, so a silent voice doesn't match a key that is looked
// up.
constexpr uint8_t kNoNote = 0xFF;

// The MThd chunk: its length (6), the file format, the track count and the division.
struct MidHeader {
  uint32_t length, format, tracks, division;
};
// Offsets count from the start of the chunk tag, which is why the length sits at 4. Fields
// narrower than 32 bits are widened into the struct.
constexpr Field<MidHeader> kMidHeader[] = {
    {4, FieldWidth::Be32, &MidHeader::length},
    {8, FieldWidth::Be16, &MidHeader::format},
    {10, FieldWidth::Be16, &MidHeader::tracks},
    {12, FieldWidth::Be16, &MidHeader::division},
};
constexpr uint32_t kMidHeaderSize = 14;

// A track chunk's header after its "MTrk" tag.
struct TrackHeader {
  uint32_t length;
};
constexpr Field<TrackHeader> kTrackHeader[] = {{4, FieldWidth::Be32, &TrackHeader::length}};
constexpr uint32_t kTrackHeaderSize = 8;

using MidEvent = _MIDEVENT;

// One voice, and later one pattern column; the position in the list is the column number. Events
// are kept in tick order. While parsing, workEvent is a cursor: note, volume, instr and
// lastNoteTick describe the voice just after that event. While rendering, workEvent marks the last
// counted note passed instead.
struct MidTrack {
  MidTrack *next;
  MidEvent *head, *tail, *workEvent;
  MidEvent *fxEvent;  // rendering: the first effect event not yet behind the current row
  uint32_t balance, lastNoteTick;
  uint8_t chan, note, volume, instr;
};

// Takes exactly one string argument. A message that would not fit the buffer is left out rather
// than cut.
void mid_message(const char *format, const char *argument) {
  char text[256];
  const int n = snprintf(text, sizeof(text), format, argument);
  if (n >= 0 && static_cast<size_t>(n) < sizeof(text)) fprintf(stderr, "load_mid > %s\n", text);
}

// Everything one load shares. tracktime is the absolute tick of the event being parsed and
// afterwards the tick of the song's end; divider is the MIDI ticks in 16 rows and midispeed those
// in one row, so a change of divider needs a new midispeed.
struct MidHandle {
  TBFILE mmf;
  MidTrack *track = nullptr;
  MidTrack *extra = nullptr;
  uint32_t trackCount = 0;
  uint32_t tracktime = 0;
  bool debug = false, verbose = false;
  int speed = 6, midiformat = 0, resolution = 0, miditracks = 0, tempo = 122, percussion = 0;
  uint32_t midispeed = 0, divider = 0;
  long deltatime = 1;
  bool dropped = false;
  Arena arena;

  // The attribute counts the implicit this as argument 1, so the format is number 2.
  void trace(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
  }
};

// MIDI ticks per row, about divider / 16. With 96 ticks per quarter note and speed 6: divider 384,
// 384 * 6 >> 4 = 144, 144 / 6 = 24. The order of rounding matches the row starts in
// MID_ReadPatterns. The product is 64 bits wide so that it can't overflow, and speed must not be
// 0.
uint32_t MidiSpeed(uint32_t divider, int speed) {
  return static_cast<uint32_t>(((static_cast<uint64_t>(divider) * speed) >> 4) / static_cast<uint64_t>(speed));
}

// Replays one event into the voice state. A note with volume 0 is a note off and silences the
// voice; lastNoteTick moves for both kinds, so it also tells since when a voice is silent.
void Pass(MidTrack *t, const MidEvent *e) {
  if (e->flg) {
    t->note = e->volume ? e->note : kNoNote;
    t->volume = e->volume;
    t->lastNoteTick = e->tick;
  } else if (e->fx == FxProg) {
    t->instr = e->fxparam;
  }
}

// Puts the cursor before the first event. instr, volume and balance keep their values, so a voice
// without an earlier program event still has an instrument.
void Rewind(MidTrack *t) {
  t->note = kNoNote;
  t->lastNoteTick = 0;
  t->workEvent = nullptr;
}

// Brings the voice state to what holds after all events up to and including tick. The list is
// singly linked, so going back means rewinding and replaying from the head.
void mid_sync_track(MidTrack *t, uint32_t tick) {
  if (t->workEvent != nullptr && t->workEvent->tick > tick) Rewind(t);
  MidEvent *e = t->workEvent ? t->workEvent->next : t->head;
  while (e != nullptr && e->tick <= tick) {
    Pass(t, e);
    t->workEvent = e;
    e = e->next;
  }
}

MidEvent *mid_new_event(MidHandle &h) { return static_cast<MidEvent *>(h.arena.take(sizeof(MidEvent))); }

// Inserts in tick order, behind events of the same tick, so that simultaneous events keep the
// order they were read in: with events at 0, 24 and 48, a new one at 24 lands between 24 and 48.
// The search starts at the cursor when that isn't later than the event, which makes appending
// cheap, and the state is kept in step on the way.
void mid_add_event(MidTrack *t, MidEvent *e) {
  MidEvent *previous = nullptr;
  if (t->workEvent != nullptr && t->workEvent->tick <= e->tick) {
    previous = t->workEvent;
  } else {
    Rewind(t);
  }
  MidEvent *current = previous ? previous->next : t->head;
  while (current != nullptr && current->tick <= e->tick) {
    Pass(t, current);
    previous = current;
    current = current->next;
  }
  e->next = current;
  if (previous) {
    previous->next = e;
  } else {
    t->head = e;
  }
  // Nothing follows the new event, so it is the new tail.
  if (current == nullptr) t->tail = e;
  Pass(t, e);
  t->workEvent = e;
}

// flg isn't set here: the arena has to hand out zeroed memory for the event to count as an effect
// and not as a note. Without memory the event is dropped and parsing goes on.
void AddEffect(MidHandle &h, MidTrack *t, uint8_t fx, uint8_t param) {
  MidEvent *e = mid_new_event(h);
  if (e == nullptr) return;
  e->tick = h.tracktime;
  e->fx = fx;
  e->fxparam = param;
  mid_add_event(t, e);
}

void AddNote(MidHandle &h, MidTrack *t, uint8_t key, uint8_t volume, uint8_t smpno) {
  MidEvent *e = mid_new_event(h);
  if (e == nullptr) return;
  e->tick = h.tracktime;
  e->flg = 1;
  e->note = key;
  e->volume = volume;
  e->smpno = smpno;
  mid_add_event(t, e);
}

// A note off is a note of volume 0 on the key that sounds now, so the voice must be synced to
// tracktime first.
void mid_add_noteoff(MidHandle &h, MidTrack *t) { AddNote(h, t, t->note, 0, t->instr); }

// Packs a bend of -8192..8191 into a small step count: 2048 gives up 3, -8192 gives down 9. The +
// 1 keeps the slightest bend from vanishing; a centred wheel is stored as up 0.
void mid_add_wheel(MidHandle &h, MidTrack *t, int32_t wheel) {
  if (wheel < 0) {
    AddEffect(h, t, FxWheelDown, static_cast<uint8_t>((-wheel >> 10) + 1));
  } else {
    AddEffect(h, t, FxWheelUp, wheel ? static_cast<uint8_t>((wheel >> 10) + 1) : 0);
  }
}

// Needed before reading t->note or t->instr of the voices, since each cursor stands where its own
// last event left it.
void SyncAll(MidHandle &h) {
  for (MidTrack *t = h.track; t; t = t->next) mid_sync_track(t, h.tracktime);
}

// Appends at the end of the list, so columns already handed out keep their numbers. Instrument 0
// means none is known yet and becomes 1. Returns null when the columns or the memory are used up,
// and callers then drop the event; the message is printed once per load.
MidTrack *NewTrack(MidHandle &h, uint8_t chan, uint8_t key, uint8_t instr, uint8_t volume, uint32_t balance) {
  if (h.trackCount >= kMaxTracks) {
    if (!h.dropped) mid_message("%s", "more than 64 voices: the events of further ones are dropped");
    h.dropped = true;
    return nullptr;
  }
  MidTrack *t = static_cast<MidTrack *>(h.arena.take(sizeof(MidTrack)));
  if (t == nullptr) return nullptr;
  t->chan = chan;
  t->note = key;
  t->instr = instr ? instr : 1;
  t->volume = volume;
  t->balance = balance;
  MidTrack **end = &h.track;
  while (*end) end = &(*end)->next;
  *end = t;
  ++h.trackCount;
  return t;
}

// The column for a new note of key on channel (key 0xFF: a column to hold a controller).
MidTrack *mid_locate_track(MidHandle &h, uint8_t chan, uint8_t key) {
  // Whether a voice is free depends on what sounds at tracktime, so the cursors move there first.
  SyncAll(h);
  MidTrack *free = nullptr;
  uint8_t instr = 0, volume = 0;
  uint32_t balance = 0, ofChannel = 0;
  for (MidTrack *t = h.track; t; t = t->next) {
    if (t->chan != chan) continue;
    ++ofChannel;
    // A key that already sounds is struck again on its own voice, so one note off is enough to end
    // it.
    if (t->note == key && key != kNoNote) return t;
    // A voice counts as free once it has been silent for more than a row; taken sooner, the old
    // note off and the new note could share a cell. The last free voice of the list wins.
    if (t->note == kNoNote && t->lastNoteTick + h.midispeed < h.tracktime) free = t;
    // Remembered for a new voice, which starts with the instrument, pan and volume its channel has
    // on other voices.
    instr = t->instr;
    balance = t->balance;
    if (t->note != kNoNote) volume = t->volume;
  }
  if (free) {
    // Marks the voice as taken at once; the note event itself is added by the caller.
    free->note = key;
    return free;
  }
  // While there is room a new column is opened. From 59 columns on, or with more than 16 voices on
  // the channel, an existing voice is looked for first.
  if (ofChannel <= 16 && h.trackCount < 59) return NewTrack(h, chan, key, instr, volume, balance);
  auto age = [](const MidTrack *t) { return t->workEvent ? t->workEvent->tick : 0u; };
  MidTrack *oldest = nullptr;
  for (MidTrack *t = h.track; t; t = t->next) {
    // First choice is the voice of this channel whose last event is oldest and more than a row
    // back. The comparison is signed and 64 bits wide because tracktime - midispeed is negative
    // near the start.
    if (t->chan != chan || t->workEvent == nullptr ||
        static_cast<int64_t>(age(t)) >= static_cast<int64_t>(h.tracktime) - h.midispeed)
      continue;
    if (oldest == nullptr || age(t) < age(oldest)) oldest = t;
  }
  // Columns are running out, so a voice may be taken even if its last event is recent: pass 0
  // looks on the same channel, pass 1 on all of them.
  if (oldest == nullptr && h.trackCount >= 59) {
    for (int pass = 0; pass < 2 && oldest == nullptr; ++pass) {
      for (MidTrack *t = h.track; t; t = t->next) {
        if ((pass == 0 && t->chan != chan) || t->workEvent == nullptr || age(t) > h.tracktime) continue;
        if (oldest == nullptr || age(t) < age(oldest)) oldest = t;
      }
    }
    // The voice may come from another channel, and later events have to find it under the new one.
    if (oldest) oldest->chan = chan;
  }
  if (oldest) {
    oldest->note = key;
    return oldest;
  }
  return NewTrack(h, chan, key, instr, volume, balance);
}

// Seven bits per byte, high bits first, while bit 7 says that another follows: 0x81 0x48 is 1 *
// 128 + 72 = 200. It stops after four bytes or at end, so the result fits 28 bits.
uint32_t ReadVarLen(TBFILE &f, uint32_t end) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && f.pos < end; ++i) {
    const uint8_t b = f.u8();
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return v;
}

// Carried across all track chunks. The pan limits start at the centre, 64, and widen with each pan
// controller; highestTempo stays 0 when the file sets no tempo.
struct ParseState {
  int lowPan = 64, highPan = 64, highestTempo = 0;
  bool tempoSeen = false;
};

// An event of track index at tick: its status, channel and first data byte.
struct Event {
  int index;
  long tick;
  uint8_t status, chan, data1;
};

// Note on (with a velocity) starts a note on the channel's voice for it; note off ends the first voice
// playing that key.
void NoteEvent(MidHandle &h, const Event &e) {
  // Read before anything is decided, so that the stream stays aligned even if the note is dropped.
  const uint8_t velocity = h.mmf.u8();
  // Velocity 0 on a note-on status is a note off, which running status makes common.
  if ((e.status & 0xF0) == 0x90 && velocity != 0) {
    if (h.debug) h.trace("%2d %08ld Note  on: ch %d 0x%02x 0x%02x", e.index, e.tick, e.chan + 1, e.data1, velocity);
    MidTrack *t = mid_locate_track(h, e.chan, e.data1);
    // The instrument is provisional: PrepareTrack sets it again for melody notes and for drum
    // notes that sound.
    if (t) AddNote(h, t, e.data1, velocity, t->instr);
    return;
  }
  if (h.debug) h.trace("%2d %08ld       Note off: ch %d 0x%02x 0x%02x", e.index, e.tick, e.chan + 1, e.data1, velocity);
  // A note off for a key that no voice is playing finds no match and is ignored.
  SyncAll(h);
  for (MidTrack *t = h.track; t; t = t->next) {
    if (t->chan == e.chan && t->note == e.data1) {
      mid_add_noteoff(h, t);
      break;
    }
  }
}

// Controllers: main volume, modulation wheel, pan and all notes off; the others are ignored.
void ControlChange(MidHandle &h, const Event &e, ParseState &ps) {
  const uint8_t value = h.mmf.u8();
  if (h.debug) h.trace("%2d %08ld control change: ch %d 0x%02x 0x%02x", e.index, e.tick, e.chan + 1, e.data1, value);
  SyncAll(h);
  // Each voice of the channel gets its own copy, since PrepareTrack scales each voice from its own
  // events.
  if (e.data1 == 7) {
    for (MidTrack *t = h.track; t; t = t->next) {
      if (t->chan == e.chan) AddEffect(h, t, FxMainVol, value);
    }
  } else if (e.data1 == 1) {
    // The wheel becomes a volume slide parameter. The lower half counts in the high nibble with F
    // below it, 20 giving 0x5F; the upper half counts down from 128 in the low nibble with F above
    // it, 100 giving 0xF7. Counts that would come out as 0 are raised to 1, so 3 gives 0x1F and
    // 127 gives 0xF1.
    uint8_t param = 0;
    if (value != 0 && value < 64) {
      param = (value >> 2) ? static_cast<uint8_t>(((value >> 2) << 4) | 0x0F) : 0x1F;
    } else if (value >= 64) {
      const uint32_t w = 128 - value;
      param = (w >> 2) ? static_cast<uint8_t>((w >> 2) | 0xF0) : 0xF1;
    }
    for (MidTrack *t = h.track; t; t = t->next) {
      if (t->chan == e.chan && t->note != kNoNote) AddEffect(h, t, FxModWheel, param);
    }
  } else if (e.data1 == 10) {
    // SpreadPans uses the widest range seen to tell whether the song pans at all.
    if (value < ps.lowPan) ps.lowPan = value;
    if (value > ps.highPan) ps.highPan = value;
    bool any = false;
    for (MidTrack *t = h.track; t; t = t->next) {
      if (t->chan != e.chan) continue;
      // Pan belongs to the column and is not stored as an event, so the last value read holds for
      // the entire song.
      t->balance = value;
      any = true;
    }
    // Without a voice yet, a silent column holds the pan; mid_locate_track copies it to the
    // channel's later voices.
    if (!any) {
      if (MidTrack *t = mid_locate_track(h, e.chan, kNoNote)) t->balance = value;
    }
  } else if (e.data1 == 123 && value == 0) {
    if (h.debug) h.trace("%ld %d all notes off", e.tick, e.chan + 1);
    for (MidTrack *t = h.track; t; t = t->next) {
      if (t->chan == e.chan && t->note != kNoNote) mid_add_noteoff(h, t);
    }
  }
}

void ProgramChange(MidHandle &h, const Event &e) {
  if (h.debug) h.trace("%2d %08ld program change: ch %d %d", e.index, e.tick, e.chan + 1, e.data1);
  SyncAll(h);
  // MIDI programs count from 0, pat_gmtosmp from 1.
  const uint8_t sample = static_cast<uint8_t>(pat_gmtosmp(e.data1 + 1));
  bool any = false;
  for (MidTrack *t = h.track; t; t = t->next) {
    if (t->chan != e.chan) continue;
    AddEffect(h, t, FxProg, sample);
    any = true;
  }
  // A program set before the first note needs a column to live in; later voices of the channel
  // inherit from it.
  if (!any) {
    if (MidTrack *t = mid_locate_track(h, e.chan, kNoNote)) AddEffect(h, t, FxProg, sample);
  }
}

void PitchWheel(MidHandle &h, const Event &e) {
  const uint8_t second = h.mmf.u8();
  // Two 7-bit halves, low one first, with the centre at 0x2000: bytes 0x00 0x40 give 0, bytes 0x7F
  // 0x7F give 8191.
  const int32_t wheel = ((second & 0x7F) << 7 | (e.data1 & 0x7F)) - 0x2000;
  if (h.debug) h.trace("%2d %08ld pitch wheel change: ch %d %d", e.index, e.tick, e.chan + 1, wheel);
  SyncAll(h);
  bool any = false;
  for (MidTrack *t = h.track; t; t = t->next) {
    if (t->chan != e.chan) continue;
    any = true;
    if (t->note != kNoNote) mid_add_wheel(h, t, wheel);
  }
  if (!any) {
    if (MidTrack *t = mid_locate_track(h, e.chan, kNoNote)) mid_add_wheel(h, t, wheel);
  }
}

// The track's byte range: end as declared, limit where reading stops now (the image's end once the
// declared bytes ran out without an end of track).
struct TrackRange {
  // 64 bits wide, because position plus declared length can exceed 32 bits before it is clamped.
  uint64_t end;
  uint32_t limit;
  bool unlimited;
};

// A meta event: tempo and track name are kept; true at the end of the track.
bool MetaEvent(MidHandle &h, CSoundFile *song, const Event &e, const TrackRange &range, ParseState &ps) {
  TBFILE &f = h.mmf;
  const uint32_t n = ReadVarLen(f, range.limit);
  // Zeroed, so a short payload reads as zeros and the text stays terminated: at most 31 of the 32
  // bytes are filled.
  char text[32] = {};
  const uint32_t keep = n < 31 ? n : 31;
  for (uint32_t i = 0; i < keep; ++i) text[i] = static_cast<char>(f.u8());
  // Skips the part of the payload that wasn't kept and stops at the image's end if the length
  // claims more.
  f.pos = n - keep < f.left() ? f.pos + (n - keep) : f.size;
  if (e.data1 == 0x2F) {
    if (h.debug) h.trace("%2d %08ld META end of track", e.index, e.tick);
    if (f.pos < range.end && !range.unlimited) {
      char left[24];
      snprintf(left, sizeof(left), "%u", static_cast<unsigned>(range.end - f.pos));
      mid_message("Meta event not at end of track, %s bytes left in track", left);
    }
    return true;
  }
  if (e.data1 == 0x51) {
    // Microseconds per quarter note in three bytes, high byte first: 500000 gives 60000000 /
    // 500000 = 120 beats per minute. The casts keep a signed char from spreading its sign, and 0
    // is ignored because it can't be divided by.
    const uint32_t us = static_cast<uint8_t>(text[0]) << 16 | static_cast<uint8_t>(text[1]) << 8 |
                        static_cast<uint8_t>(text[2]);
    if (us != 0) {
      const int tempo = static_cast<int>(60000000 / us);
      if (h.debug) h.trace("%2d %08ld META tempo:%d", e.index, e.tick, tempo);
      // The first tempo read becomes the song's default, whatever its tick; the following ones
      // become events.
      if (!ps.tempoSeen) {
        song->defaultTempo = static_cast<uint32_t>(tempo);
        ps.tempoSeen = true;
      } else {
        // Tempo events go to the first column because ScaleTempos and MID_ReadPatterns look for
        // them there alone.
        MidTrack *first = h.track ? h.track : mid_locate_track(h, 0, kNoNote);
        if (first) AddEffect(h, first, FxTempo, static_cast<uint8_t>(tempo));
      }
      if (tempo > ps.highestTempo) ps.highestTempo = tempo;
    }
  } else if (e.data1 == 3) {
    if (h.debug) h.trace("%2d %08ld META trackname:%s", e.index, e.tick, text);
    // The first track name that isn't empty becomes the song's title.
    if (song->names[0][0] == 0) CopyText(song->names[0], NameLength, text);
  } else if (h.debug) {
    h.trace("%2d %08ld META type 0x%02x", e.index, e.tick, e.data1);
  }
  return false;
}

// System exclusive, song position and meta events; true at the end of the track.
bool SystemEvent(MidHandle &h, CSoundFile *song, Event e, const TrackRange &range, ParseState &ps) {
  TBFILE &f = h.mmf;
  switch (e.status) {
    case 0xF0: {
      if (h.debug) h.trace("%2d %08ld sysex: 0x%02x", e.index, e.tick, e.data1);
      // The byte already read may itself be the terminator. The length before the data isn't
      // decoded; it is passed over like data.
      uint8_t c = e.data1;
      while (c != 0xF7 && f.pos < range.limit) c = f.u8();
      break;
    }
    case 0xF7: {
      // The count starts with the byte just read.
      uint32_t n = e.data1 & 0x7F;
      for (int i = 1; i < 4 && (e.data1 & 0x80) && f.pos < range.limit; ++i) {
        e.data1 = f.u8();
        n = n << 7 | (e.data1 & 0x7F);
      }
      if (h.debug) h.trace("%2d %08ld sysex continued: %ld", e.index, e.tick, static_cast<long>(n));
      f.pos = n < f.left() ? f.pos + n : f.size;
      break;
    }
    case 0xF2: {
      // The position has two data bytes; the second is consumed here even though the value is just
      // traced.
      const uint8_t more = f.u8();
      if (h.debug) h.trace("%2d %08ld song position pointer: %d", e.index, e.tick, e.data1 | more << 7);
      break;
    }
    case 0xFF: return MetaEvent(h, song, e, range, ps);
    // Also reached with status 0, when a track starts with a data byte before any status byte.
    default:
      if (h.debug) h.trace("%2d %08ld System type 0x%02x", e.index, e.tick, e.status);
      break;
  }
  return false;
}

// One MTrk chunk; false when the chunk header is not "MTrk".
bool ParseChunk(MidHandle &h, CSoundFile *song, int index, uint32_t multiplier, ParseState &ps) {
  TBFILE &f = h.mmf;
  const Image image(f.data, f.size);
  char id[5] = {};
  image.copy(id, f.pos, 4);
  if (memcmp(id, "MTrk", 4) != 0) {
    mid_message("invalid track-chunk '%s' is not 'MTrk'", id);
    return false;
  }
  const uint32_t length = ReadFields(image, f.pos, kTrackHeader).length;
  f.pos = f.left() < kTrackHeaderSize ? f.size : f.pos + kTrackHeaderSize;
  TrackRange range{static_cast<uint64_t>(f.pos) + length, 0, false};
  if (range.end > f.size) range.end = f.size;  // lengths end at the image
  // The tracks of format 1 sound together, so each starts again at tick 0 and merges into the
  // voices that earlier ones left. In the other formats tracktime runs on, which puts the chunks
  // one after another.
  if (h.midiformat == 1 && index > 0) {
    h.tracktime = 0;
    for (MidTrack *t = h.track; t; t = t->next) {
      Rewind(t);
    }
  }
  if (h.verbose) h.trace("Parsing track %d", index + 1);
  uint8_t running = 0;
  for (;;) {
    // Worked out on each pass, since unlimited can be switched on further down.
    range.limit = range.unlimited ? f.size : static_cast<uint32_t>(range.end);
    if (f.pos >= range.limit) {
      if (range.unlimited || f.pos >= f.size) break;
      // The declared bytes are used up without an end of track.
      const bool next = f.left() >= 4 && memcmp(f.data + f.pos, "MTrk", 4) == 0;
      mid_message("Meta event not at end of track, %s bytes left in track", next ? "no" : "superfluous");
      // A following chunk tag means the track just lacks its end event; otherwise its length was
      // too short and reading goes on to the image's end.
      if (next) break;
      range.unlimited = true;
      continue;
    }
    // SetTiming enlarged divider by the same multiplier, so ticks and row lengths stay in
    // proportion.
    h.tracktime += ReadVarLen(f, range.limit) * multiplier;
    uint8_t b = f.u8(), status, data1 = 0;
    // A byte without bit 7 is already the first data byte and repeats the last status.
    if (b & 0x80) {
      running = status = b;
      // For these status bytes no data byte is read here; reading one would swallow the next delta
      // time.
      if (!(b == 0xF1 || (b >= 0xF4 && b <= 0xFE))) data1 = f.u8();
    } else {
      status = running;
      data1 = b;
    }
    const Event e{index, static_cast<long>(h.tracktime), status, static_cast<uint8_t>(status & 0x0F), data1};
    switch (status & 0xF0) {
      case 0x80:
      case 0x90: NoteEvent(h, e); break;
      case 0xA0: {
        // The value has no effect on the song but must be consumed to reach the next delta time.
        const uint8_t value = f.u8();
        if (h.debug)
          h.trace("%2d %08ld polyphonic key pressure: ch %d 0x%02x 0x%02x", index, e.tick, e.chan + 1, data1, value);
        break;
      }
      case 0xB0: ControlChange(h, e, ps); break;
      case 0xC0: ProgramChange(h, e); break;
      case 0xD0:
        if (h.debug) h.trace("%2d %08ld channel pressure: ch %d 0x%02x", index, e.tick, e.chan + 1, data1);
        break;
      case 0xE0: PitchWheel(h, e); break;
      default:
        if (SystemEvent(h, song, e, range, ps)) return true;
        break;
    }
  }
  return true;
}

// Whether a note event matters to the patterns. A sample without a loop ends by itself, so its
// note off needs no cell.
bool Counted(const MidEvent *e) { return e->flg && (e->volume || pat_smplooped(e->smpno)); }

// Renders the tracks into patterns; true when a pending tempo or end found no free cell.
bool MID_ReadPatterns(MidHandle &h, CSoundFile *song, uint32_t patternCount) {
  // Both cursors start over, which lets RenderPatterns call this twice on the same tracks.
  for (MidTrack *t = h.track; t; t = t->next) {
    t->workEvent = nullptr;
    t->fxEvent = t->head;
  }
  const uint32_t channels = song->channelCount;
  // Turns a MIDI tick inside the row into a song tick of 0..speed - 1: with speed 6 and divider
  // 384 a row has 24 ticks, and 12 ticks in give 6 * 16 * 12 / 384 = 3. x must not lie before t0.
  auto d = [&](uint32_t x, uint64_t t0) {
    return static_cast<uint32_t>(static_cast<uint64_t>(h.speed) * 16 * (x - t0) / h.divider);
  };
  MidEvent *songEvents = h.track ? h.track->head : nullptr;
  for (uint32_t p = 0; p < patternCount; ++p) {
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(64, channels);
    if (cells == nullptr) return false;
    song->patterns[p] = cells;
    song->patternRows[p] = 64;
    for (uint32_t r = 0; r < 64; ++r) {
      const uint64_t row = p * 64ull + r;
      // The start comes from the absolute row number, so rounding doesn't add up: with divider 100
      // and speed 6 the rows start at 0, 6, 12, 18 and 25. It must use the same formula as
      // MidiSpeed.
      const uint64_t t0 = ((row * h.speed * h.divider) >> 4) / static_cast<uint64_t>(h.speed), t1 = t0 + h.midispeed;
      bool endPending = false, tempoPending = false;
      uint8_t tempo = 0;
      while (songEvents && songEvents->tick < t0) songEvents = songEvents->next;
      // Tempo and end are found in the first column's events but may be placed in any column. If a
      // row has several tempos, the last one holds.
      for (MidEvent *e = songEvents; e && e->tick < t1; e = e->next) {
        if (e->flg) continue;
        if (e->fx == FxBreak) endPending = true;
        if (e->fx == FxTempo) {
          tempoPending = true;
          tempo = e->fxparam;
        }
      }
      uint32_t column = 0;
      for (MidTrack *t = h.track; t && column < channels; t = t->next, ++column) {
        _MODCOMMAND &c = cells[r * channels + column];
        while (t->fxEvent && t->fxEvent->tick < t0) t->fxEvent = t->fxEvent->next;
        for (MidEvent *e = t->fxEvent; e && e->tick < t1; e = e->next) {
          // A cell has one command, so the last wheel event of the row wins, and a note that needs
          // a command below replaces it.
          if (e->flg) continue;
          if (e->fx == FxWheelUp) {
            c.command = CmdExtraFinePorta;
            c.param = 0x10 | e->fxparam;
          } else if (e->fx == FxWheelDown) {
            c.command = CmdExtraFinePorta;
            c.param = 0x20 | e->fxparam;
          } else if (e->fx == FxModWheel) {
            c.command = CmdVolumeSlide;
            c.param = e->fxparam;
          }
        }
        // Counted notes before the row are passed; the cursor ends on the last one inside it.
        MidEvent *e = t->workEvent ? t->workEvent->next : t->head;
        while (e && e->tick < t0) {
          if (Counted(e)) t->workEvent = e;
          e = e->next;
        }
        MidEvent *firstOn = nullptr, *lastOn = nullptr, *firstCounted = nullptr, *lastCounted = nullptr;
        int ons = 0;
        for (; e && e->tick < t1; e = e->next) {
          if (!Counted(e)) continue;
          if (!firstCounted) firstCounted = e;
          lastCounted = e;
          t->workEvent = e;
          if (e->volume) {
            if (!firstOn) firstOn = e;
            lastOn = e;
            ++ons;
          }
        }
        if (firstCounted != nullptr) {
          if (ons <= 1) {
            // With a single note-on in the row the cell shows that note; with note offs alone it
            // shows the first of them.
            MidEvent *n = firstOn ? firstOn : firstCounted;
            c.note = static_cast<uint8_t>(pat_modnote(n->note));
            c.instrument = n->smpno;
            c.volumeCommand = VolSetVolume;
            if (!n->volume) {
              c.volume = 0;
              const uint32_t delay = d(n->tick, t0);
              // A note off inside the row becomes a note cut at its song tick, 0xC3 for half a row
              // at speed 6; one on the row's first tick is a plain key off.
              c.command = delay ? CmdS3mExtended : CmdKeyOff;
              c.param = delay ? static_cast<uint8_t>(0xC0 | delay) : 0;
            } else {
              // Halves the MIDI range 0..127 to 0..63.
              c.volume = n->volume >> 1;
              // The note also ends in this row. The cell has room for one command, and the cut
              // takes it in place of a delay of the start.
              if (lastCounted != n && !lastCounted->volume) {
                const uint32_t delay = d(lastCounted->tick, t0);
                c.command = delay ? CmdS3mExtended : CmdNone;
                c.param = delay ? static_cast<uint8_t>(0xC0 | delay) : 0;
              } else if (const uint32_t delay = d(n->tick, t0)) {
                // A note that starts inside the row is delayed to its song tick, 0xD3 for half a
                // row at speed 6.
                c.command = CmdS3mExtended;
                c.param = static_cast<uint8_t>(0xD0 | delay);
              }
            }
          } else {
            // Several notes in one row share a cell: it starts on the first one's pitch, has the
            // last one's instrument and volume, and its command moves toward the last pitch.
            c.note = static_cast<uint8_t>(pat_modnote(firstOn->note));
            c.instrument = lastOn->smpno;
            c.volume = static_cast<uint8_t>((lastOn->volume >> 1) > 64 ? 64 : lastOn->volume >> 1);
            c.volumeCommand = VolSetVolume;
            const bool higher = lastOn->note > firstOn->note;
            const uint32_t s = higher ? lastOn->note - firstOn->note : firstOn->note - lastOn->note;
            // A fine slide has one nibble for the distance, so wider jumps use a normal
            // portamento: 60 to 64 gives 0x14, 60 to 80 a portamento up by 20. The same key twice
            // is retriggered instead.
            if (s > 15) {
              c.command = higher ? CmdPortamentoUp : CmdPortamentoDown;
              c.param = static_cast<uint8_t>(s);
            } else if (s == 0) {
              c.command = CmdRetrigger;
              c.param = static_cast<uint8_t>(d(lastOn->tick, t0));
            } else {
              c.command = CmdExtraFinePorta;
              c.param = static_cast<uint8_t>((higher ? 0x10 : 0x20) | s);
            }
          }
        }
        // The first cell without a command takes the tempo; an end in the same row goes to the
        // next free one.
        if (c.command == CmdNone && c.param == 0) {
          if (tempoPending) {
            c.command = CmdTempo;
            c.param = tempo;
            tempoPending = false;
          } else if (endPending) {
            c.command = CmdPatternBreak;
            endPending = false;
          }
        }
      }
      // Stops at once, as RenderPatterns throws these patterns away and renders again with one
      // more column.
      if (endPending || tempoPending) return true;
    }
  }
  return false;
}

void Dump(MidHandle &h) {
  h.trace("tracktime  = %ld", static_cast<long>(h.tracktime));
  h.trace("speed      = %d", h.speed);
  h.trace("midispeed  = %d", static_cast<int>(h.midispeed));
  h.trace("midiformat = %d", h.midiformat);
  h.trace("resolution = %d", h.resolution);
  h.trace("miditracks = %d", h.miditracks);
  h.trace("divider    = %d", static_cast<int>(h.divider));
  h.trace("tempo      = %d", h.tempo);
  h.trace("percussion = %d", h.percussion);
  h.trace("deltatime  = %ld", h.deltatime);
  int n = 0;
  for (MidTrack *t = h.track; t; t = t->next, ++n) {
    h.trace("TRACK %2d chan=%d note=0x%02x vol=%d pan=0x%02x instr=%d", n, t->chan, t->note,
            static_cast<int>(t->balance), t->volume, t->instr);
    // In the order of the Fx values. Entries without %d simply ignore the argument printf is
    // given, and the test for fx < 9 keeps the index inside the table.
    static const char *const kNames[] = {"",       "wheeldown %d", "wheelup %d", "fxbrk",  "tmpo %d",
                                         "fxsync", "modwheel %d",  "mainvol %d", "prog %d"};
    for (MidEvent *e = t->head; e; e = e->next) {
      printf("%2d %6ld %s %3d %3d %3d ", n, static_cast<long>(e->tick), e->flg ? "NOTE" : "CTRL", e->note, e->volume,
             e->smpno);
      if (!e->flg && e->fx < 9) printf(kNames[e->fx], e->fxparam);
      putchar('\n');
    }
  }
}

// The ticks of a row from the header's division (SMPTE or ticks per quarter note), TBMID_SPEED and,
// where rows would have too few MIDI ticks, a multiplier of the resolution and delta times; 0 when the
// division gives rows no length.
uint32_t SetTiming(MidHandle &h, uint16_t division) {
  uint32_t base = division;
  // In the SMPTE form the high byte is the negated frame rate and the low byte the ticks per
  // frame: 0xE728 is 25 * 40 = 1000. The product is then used like ticks per quarter note.
  if (division & 0x8000) base = static_cast<uint32_t>(-static_cast<int8_t>(division >> 8)) * (division & 0xFF);
  if (base == 0) return 0;
  h.resolution = static_cast<int>(base);
  // Four quarter notes, which makes a row a sixteenth at the usual speed of 6.
  h.divider = base * 4;
  h.tempo = 122;
  h.tracktime = 0;
  h.speed = 6;
  if (h.verbose)
    h.trace("Scanning MIDI with format: %d resolution: %d tracks: %d", h.midiformat, h.resolution, h.miditracks);
  const char *speedText = getenv("TBMID_SPEED");
  // Accepts exactly one digit from 1 to 9, so speed can't be 0 in the divisions that follow.
  if (speedText && speedText[0] >= '1' && speedText[0] <= '9' && speedText[1] == 0) {
    h.speed = speedText[0] - '0';
    // Rows shrink or grow with the speed, so a song tick keeps its length in MIDI ticks: at 96 per
    // quarter note speed 6 has 24 per row and speed 3 has 12.
    h.divider = static_cast<uint32_t>(h.speed) * h.divider / 6;
  }
  h.midispeed = MidiSpeed(h.divider, h.speed);
  uint32_t multiplier = 1;
  // Asks for about 25.5 MIDI ticks per song tick, because ScaleTempos later shrinks rows by
  // highest / 255 and would leave too few. With 96 per quarter note and speed 6 the aim is 153 per
  // row: 24 * 6 = 144 is short, so the multiplier is 7 and a row has 168.
  if (h.midispeed * 10 < static_cast<uint32_t>(h.speed) * 255) {
    const uint32_t want = static_cast<uint32_t>(h.speed) * 255 / 10;
    for (multiplier = 2; MidiSpeed(h.divider * multiplier, h.speed) < want; ++multiplier) {
    }
    h.divider *= multiplier;
    h.midispeed = MidiSpeed(h.divider, h.speed);
    if (h.verbose)
      h.trace("Multiplying resolution and deltatimes by %d to get %d miditicks per patternrow", multiplier,
              h.midispeed);
  }
  h.deltatime = multiplier;
  return multiplier;
}

// The percussion channel, counted from 0: 10 when of channels 8..11 only 10 is used, else 9; 15 when no
// track uses channels 0..9.
void FindPercussion(MidHandle &h, uint32_t mask) {
  if (h.verbose) h.trace("Determining percussion channel");
  // Bit c of mask stands for channel c, so 0x3FF covers channels 0..9 and 0xF00 below covers
  // 8..11.
  if (h.track == nullptr || !(mask & 0x3FF)) {
    h.percussion = 15;
  } else {
    h.percussion = (mask & 0xF00) == 0x400 ? 10 : 9;
  }
  if (h.verbose)
    h.trace("Percussion channel is %d\nStripping off silences and other optimalisations", h.percussion + 1);
}

// Large, so that taking the minimum over the tracks passes over those without a sounding note.
constexpr uint32_t kNoNoteOn = 0x7FFFFFFF;

// The tick of the first sounding note of all tracks (each in tick order), 0 when none sounds.
uint32_t FirstSoundingTick(const MidHandle &h) {
  uint32_t first = kNoNoteOn;
  for (const MidTrack *t = h.track; t; t = t->next) {
    const uint32_t tick = mid_first_noteonevent_tick(t->head);
    if (tick < first) first = tick;
  }
  return first == kNoNoteOn ? 0 : first;
}

// A track's events moved to start at first: drum notes to their patches, volumes scaled by the main
// volume, note offs kept at least a row after their note and the silence after the last one dropped. The
// tick of the track's last event.
uint32_t PrepareTrack(MidHandle &h, MidTrack *t, uint32_t first) {
  const bool drums = t->chan == h.percussion;
  int mainVolume = 127;
  uint8_t current = 0, lastKey = 0;
  MidEvent *lastOn = nullptr, *lastOff = nullptr;
  for (MidEvent *e = t->head; e; e = e->next) {
    // Whatever comes before the first sounding note collapses to tick 0 in its old order, so early
    // programs and volumes still apply.
    e->tick = e->tick > first ? e->tick - first : 0;
    if (!e->flg) {
      if (e->fx == FxProg) current = e->fxparam;
      if (e->fx == FxMainVol) {
        mainVolume = e->fxparam;
        // Main volume 0 while a note sounds is turned into a note off, since the scaling below
        // reaches just the notes that start later.
        if (e->fxparam == 0 && lastOn && (lastOff == nullptr || lastOn->tick > lastOff->tick)) {
          e->flg = 1;
          e->volume = 0;
          e->note = drums ? static_cast<uint8_t>(pat_gm_drumnote(lastKey)) : lastKey;
          lastOff = e;
        }
      }
      continue;
    }
    if (drums) {
      if (e->volume) {
        lastKey = e->note;
        // The patch is looked up before the note is replaced, because both lookups need the
        // original drum key.
        e->smpno = static_cast<uint8_t>(pat_gmtosmp(pat_gm_drumnr(e->note)));
        e->note = static_cast<uint8_t>(pat_gm_drumnote(e->note));
      }
    } else {
      // Notes before any program change play General MIDI program 1.
      e->smpno = current ? current : static_cast<uint8_t>(pat_gmtosmp(1));
    }
    if (e->volume) {
      if (!drums) lastKey = e->note;
      // Volume 100 under main volume 64 gives 100 * 64 >> 7 = 50. A result of 0 is raised to 1
      // unless the main volume is 0, as volume 0 would turn the note into a note off.
      int v = (e->volume * mainVolume) >> 7;
      if (v == 0 && mainVolume != 0) v = 1;
      e->volume = static_cast<uint8_t>(v);
      lastOn = e;
    } else {
      // Keeps short notes audible for a row. With rows of 168 ticks and the song's first note on
      // at tick 0, its off at 50 moves to 168; if another event follows at 100, the off goes to
      // 99, just ahead of it.
      if (lastOn && e->tick < lastOn->tick + h.midispeed) {
        const uint32_t row = lastOn->tick + h.midispeed;
        if (e->next && e->next->tick <= lastOn->tick + 2 * h.midispeed) {
          const uint32_t limit = row < e->next->tick ? row : e->next->tick;
          e->tick = limit > 0 ? limit - 1 : 0;
        } else {
          e->tick = row;
        }
      }
      lastOff = e;
    }
  }
  if (lastOn && (lastOff == nullptr || lastOn->tick > lastOff->tick)) {
    char text[96];
    if (drums) {
      snprintf(text, sizeof(text), "%ld > %ld note %d", static_cast<long>(lastOn->tick),
               static_cast<long>(lastOff ? lastOff->tick : 0), lastOn->note);
      mid_message("drum track ends with note on (%s)", text);
    } else {
      snprintf(text, sizeof(text), "channel %d, %ld > %ld note %d", t->chan + 1, static_cast<long>(lastOn->tick),
               static_cast<long>(lastOff ? lastOff->tick : 0), lastOn->note);
      mid_message("melody track ends with note on (%s)", text);
    }
  }
  if (lastOff) {  // mid_stripoff: what follows the last note off plays nothing
    lastOff->next = nullptr;
    t->tail = lastOff;
  }
  // The cursor may stand on an event that was just cut off, so the next insertion has to search
  // from the head.
  t->workEvent = nullptr;
  return t->tail ? t->tail->tick : 0;
}

// Songs that hardly pan get their channels spread over the stereo field in channel order.
void SpreadPans(MidHandle &h, uint32_t mask, uint32_t used, const ParseState &ps) {
  // Pans that reach both 48 or less and 80 or more are taken as they are.
  if (ps.highPan >= 80 && ps.lowPan <= 48) return;
  for (MidTrack *t = h.track; t; t = t->next) {
    uint32_t below = 0;
    for (uint32_t c = 0; c < t->chan; ++c) below += (mask >> c) & 1;
    // below is the number of used channels under this one. With four in use the pans are 64, 96, 0
    // and 32: the first is in the centre and the rest wrap round at 128. used must not be 0.
    t->balance = ((2 * below + used) * 64 / used) & 0x7F;
  }
}

// The highest tempo becomes 255 (the most a tempo command holds) by scaling the row length; the tempo
// events and the default tempo scale with it.
void ScaleTempos(MidHandle &h, CSoundFile *song, const ParseState &ps) {
  // 0 means that no tempo event was read.
  if (song->defaultTempo == 0) song->defaultTempo = static_cast<uint32_t>(h.tempo);
  const int highest = ps.highestTempo ? ps.highestTempo : h.tempo;
  if (highest == 255 || highest < 1) return;
  if (h.verbose) h.trace("Adjusting tempo %d to 255", highest);
  const uint32_t original = h.divider;
  int adjusted = highest;
  // Fewer MIDI ticks per row at a higher tempo keep the song's pace: highest tempo 120 with
  // divider 2688 gives 1264, so a row drops from 168 to 79 ticks.
  h.divider = static_cast<uint32_t>(static_cast<uint64_t>(adjusted) * original / 255);
  h.midispeed = MidiSpeed(h.divider, h.speed);
  // Each song tick needs at least one MIDI tick, so for very low tempos the scale is raised step
  // by step until a row is long enough.
  while (h.midispeed < static_cast<uint32_t>(h.speed) || h.divider == 0) {
    ++adjusted;
    h.divider = static_cast<uint32_t>(static_cast<uint64_t>(adjusted) * original / 255);
    h.midispeed = MidiSpeed(h.divider, h.speed);
  }
  if (adjusted != highest && h.verbose) {
    h.trace("Adjusted maximum tempo from %d to %d to get %d miditicks per patternrow", highest, adjusted, h.midispeed);
  }
  if (h.track) {
    for (MidEvent *e = h.track->head; e; e = e->next) {
      // A tempo of 60 in a song whose highest is 120 becomes 60 * 255 / 120 = 127.
      if (!e->flg && e->fx == FxTempo) e->fxparam = static_cast<uint8_t>(e->fxparam * 255 / adjusted);
    }
  }
  song->defaultTempo = song->defaultTempo * 255 / static_cast<uint32_t>(highest);
}

// The patterns from the tracks; a tempo or end with no free cell in its row gets one more column and the
// patterns are made again.
void RenderPatterns(MidHandle &h, CSoundFile *song, uint32_t patternTotal) {
  if (!MID_ReadPatterns(h, song, patternTotal)) return;
  MidTrack *firstTrack = h.track;
  // Added behind the existing columns and without notes, so its cells are free for the command
  // that found no place.
  MidTrack *extra = NewTrack(h, firstTrack ? firstTrack->chan : 0, kNoNote, 1, firstTrack ? firstTrack->volume : 0, 64);
  if (extra) {
    MidEvent *e = mid_new_event(h);
    if (e) {
      e->tick = h.tracktime;
      // The renderer does nothing with this effect, so the cells of the column stay empty.
      e->fx = FxSync;
      mid_add_event(extra, e);
    }
    song->channelCount = h.trackCount;
  }
  // The second run stores new pointers, so the old patterns have to be released first.
  for (uint32_t p = 0; p < MaxPatterns; ++p) {
    CSoundFile::FreePattern(song->patterns[p]);
    song->patterns[p] = nullptr;
  }
  MID_ReadPatterns(h, song, patternTotal);
}

}  // namespace
}  // namespace cadrel

using namespace cadrel;

// Relies on tick order: the first hit is the earliest. Gives kNoNoteOn for an empty list or one
// without sounding notes.
uint32_t mid_first_noteonevent_tick(const _MIDEVENT *event) {
  for (const _MIDEVENT *e = event; e != nullptr; e = e->next) {
    if (e->flg && e->volume) return e->tick;
  }
  return kNoNoteOn;
}

bool CSoundFile::TestMID(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  return data != nullptr && image.matches(0, "MThd") && ReadFields(image, 0, kMidHeader).length == 6;
}

bool CSoundFile::ReadMID(const uint8_t *data, uint32_t size) {
  if (!TestMID(data, size)) return false;
  LoadGuard guard;
  MidHandle *hp = static_cast<MidHandle *>(malloc(sizeof(MidHandle)));
  if (hp == nullptr) return false;
  new (hp) MidHandle();
  // Destroys and frees the handle on every way out, early failures included. Tracks and events
  // come from the handle's arena, so the song must not keep pointers to them.
  struct Release {
    MidHandle *h;
    ~Release() {
      h->~MidHandle();
      free(h);
    }
  } release{hp};
  MidHandle &h = *hp;
  h.mmf = {data, size, 0};
  h.debug = getenv("TBMID_DEBUG") != nullptr;
  h.verbose = getenv("TBMID_VERBOSE") != nullptr;
  pat_resetsmp();
  pat_init_patnames();
  const MidHeader header = ReadFields(Image(data, size), 0, kMidHeader);
  h.midiformat = static_cast<int>(header.format);
  // Format 0 has a single track by definition, whatever count the header gives.
  h.miditracks = header.format == 0 ? 1 : static_cast<int>(header.tracks);
  // A division of 0 (or no SMPTE ticks) would give rows no length at all.
  const uint32_t multiplier = SetTiming(h, static_cast<uint16_t>(header.division));
  if (multiplier == 0) return false;
  // Lets ScaleTempos see whether the file set a tempo.
  defaultTempo = 0;
  h.mmf.pos = kMidHeaderSize;
  ParseState ps;
  for (int i = 0; i < h.miditracks; ++i) {
    // A file with fewer chunks than announced is loaded with what it has.
    if (h.mmf.eof()) break;
    if (!ParseChunk(h, this, i, multiplier, ps)) return false;
  }

  uint32_t mask = 0;
  for (MidTrack *t = h.track; t; t = t->next) mask |= 1u << t->chan;
  FindPercussion(h, mask);
  // Must be known before PrepareTrack, which shifts the ticks of each track by it.
  const uint32_t first = FirstSoundingTick(h);
  uint32_t lastTick = 0;
  for (MidTrack *t = h.track; t; t = t->next) {
    const uint32_t last = PrepareTrack(h, t, first);
    if (last > lastTick) lastTick = last;
  }
  // The song ends a quarter note after its last event. This has to be set before AddEffect, which
  // stamps events with tracktime, and the end is added after PrepareTrack, which would cut it off
  // as trailing silence.
  h.tracktime = lastTick + h.divider / 4;
  if (h.track) {
    AddEffect(h, h.track, FxBreak, 0);
  }

  uint32_t used = 0;
  for (uint32_t c = 0; c < 16; ++c) used += (mask >> c) & 1;
  // used is a divisor in SpreadPans, so a song without tracks counts as one channel.
  if (used == 0) used = 1;
  SpreadPans(h, mask, used, ps);
  // Changes divider, so it must run before the patterns are counted.
  ScaleTempos(h, this, ps);
  if (h.debug) Dump(h);

  // Ticks to rows, then 64 rows to a pattern, plus one for the rest: 10000 ticks with divider 1264
  // and speed 6 reach row 126, which gives 2 patterns. More than MaxPatterns are cut off.
  const uint64_t patternCount = ((static_cast<uint64_t>(h.tracktime) * 16 * h.speed / h.divider) / h.speed >> 6) + 1;
  const uint32_t patternTotal = static_cast<uint32_t>(patternCount < MaxPatterns ? patternCount
                                                                                 : uint64_t{MaxPatterns});
  if (h.verbose) h.trace("Generating %d patterns with speed %d", static_cast<int>(patternCount), h.speed);
  // Has to be set before rendering, which sizes the patterns by it; RenderPatterns raises it if it
  // adds a column.
  channelCount = h.trackCount ? h.trackCount : 1;
  type = TypeMid;
  defaultSpeed = static_cast<uint32_t>(h.speed);
  songFlags = SongLinearSlides;
  minPeriod = 112;
  maxPeriod = 13696;
  for (uint32_t i = 0; i < patternTotal; ++i) orders[i] = static_cast<uint8_t>(i);
  if (!PAT_Load_Instruments(this)) return false;
  RenderPatterns(h, this, patternTotal);
  // The next odd number for an even count, 4 giving 5; an odd count stays as it is.
  const uint32_t q = (used & ~1u) + 1;
  uint32_t k = 0;
  for (MidTrack *t = h.track; t && k < MaxPatternChannels; t = t->next, ++k) {
    channelSettings[k].volume = 64;
    // Maps the MIDI pan onto a narrower range around 128: with q = 5, pan 0 gives 48, 64 gives
    // (400 + 240) / 5 = 128 and 127 gives 206.
    channelSettings[k].pan = (((t->balance * 160 * q) >> 7) + 48 * q) / q;
  }
  if (h.verbose) h.trace("Done");
  return true;
}
