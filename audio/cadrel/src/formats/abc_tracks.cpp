// The ABC reader's tracks: event constructors, finding the track of a voice, the post-processing that copies
// the song structure into every track and aligns parts to patterns, the conversion of the tracks into
// patterns, the part table and the repeat expansion that becomes the order list.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "abc.h"
#include "cadrel_song.h"

namespace cadrel {
namespace abc {

// The argument fills params[2] to params[5] in the machine's byte order. It is copied by memcpy
// because those bytes need not be aligned for a 32-bit access. Code that packs several small
// values into one argument reads the single bytes instead, as SongToParts does with the jump kind
// in params[5].
int32_t Event::argument() const {
  uint32_t v = 0;
  memcpy(&v, params + 2, 4);
  return static_cast<int32_t>(v);
}

void Event::setArgument(int32_t value) { memcpy(params + 2, &value, 4); }

std::atomic<uint64_t> gTieSearchSteps{0};

void Message(const char *format, const char *text) {
  // The two lengths bound the expanded text, so a message that might not fit the buffer is dropped
  // whole, not cut.
  if (strlen(format) + strlen(text) >= 256) return;
  char buffer[256];
  snprintf(buffer, sizeof buffer, format, text);
  fprintf(stderr, "load_abc > %s\n", buffer);
}

Event *NewEvent(Handle &h, uint32_t tick, const uint8_t params[6]) {
  Event *e = static_cast<Event *>(h.arena.take(sizeof(Event)));
  if (e == nullptr) {
    h.failed = true;
    return nullptr;
  }
  e->tick = tick;
  memcpy(e->params, params, 6);
  e->part = static_cast<uint8_t>(h.part);
  return e;
}

namespace {

// Events are linked in the order of the calls and are not sorted by tick, so callers must add them
// in time order for the searches that stop at a tick to work.
void Append(Track *t, Event *e) {
  e->next = nullptr;
  if (t->tail != nullptr) t->tail->next = e;
  else t->head = e;
  t->tail = e;
}

Event *Control(Handle &h, uint32_t tick, uint8_t command, int32_t argument) {
  const uint8_t params[6] = {1, command};
  Event *e = NewEvent(h, tick, params);
  if (e != nullptr) e->setArgument(argument);
  return e;
}

bool IsNoteOff(const Event *e) { return e != nullptr && !e->control() && e->params[3] == 0; }

}  // namespace

void AddEvent(Handle &h, Track *t, Event *e) {
  if (e == nullptr || t == nullptr) return;
  // A track's first event is preceded by a start marker at the tune's start time, the point from
  // which SongToParts begins its walk. If the marker cannot be made, the event is dropped too.
  if (t->startMarker == nullptr) {
    Event *start = Control(h, h.songStart, CmdStart, 0);
    if (start == nullptr) return;
    t->startMarker = start;
    Append(t, start);
  }
  Append(t, e);
}

void AddControl(Handle &h, Track *t, uint32_t tick, uint8_t command, int32_t argument) {
  if (t != nullptr) AddEvent(h, t, Control(h, tick, command, argument));
}

void AddSync(Handle &h, Track *t, uint32_t tick) {
  if (t == nullptr) return;
  // A sync records that time has passed without a note. None is needed when the last event already
  // has this tick, and a sync at the tail is moved instead of adding another: a tail sync at 100
  // followed by a call for 250 becomes one sync at 250, which LastTime then reports.
  if (t->tail != nullptr && t->tail->tick == tick) return;
  if (t->tail != nullptr && t->tail->control() && t->tail->command() == CmdSync) {
    t->tail->tick = tick;
    return;
  }
  AddControl(h, t, tick, CmdSync);
}

void AddNoteOff(Handle &h, Track *t, uint32_t tick) {
  if (t == nullptr) return;
  // A note-off is an ordinary note event with volume 0. The first byte must not be 1, since that
  // value marks a control event.
  const uint8_t params[6] = {0, 0, static_cast<uint8_t>(pat_gmtosmp(t->instrument)), 0, 0, 0};
  AddEvent(h, t, NewEvent(h, tick, params));
}

void StartTie(Track *t) {
  // With a control at the tail nothing changes, and an earlier pending tie stays. Otherwise the
  // hold is cleared too, since it belonged to the chain of the previous tie.
  if (t->tail == nullptr || t->tail->control()) return;
  t->pendingTie = t->tail;
  t->tieHold = nullptr;
}

void AddDroneNote(Handle &h, Track *t, uint32_t tick, int pitch, int volume) {
  if (t == nullptr) return;
  // Splits the pitch into a position of 1 to 12 and an octave, then moves the position up by 23.
  // Pitch 60 starts as 61 and loses 12 five times, leaving 1 and octave 4, stored as position 24,
  // octave 4. An octave of -1 is stored as 0.
  int p = pitch + 1, octave = -1;
  while (p > 12) {
    p -= 12;
    ++octave;
  }
  while (p < 0) {
    p += 12;
    --octave;
  }
  const uint8_t params[6] = {static_cast<uint8_t>(p + 23),
                             static_cast<uint8_t>(octave < 0 ? 0 : octave),
                             static_cast<uint8_t>(pat_gmtosmp(t->instrument)),
                             static_cast<uint8_t>(DynamicVolume(t, tick, volume)),
                             0,
                             0};
  // A note-off at the very same tick is overwritten by the new note, so the track does not hold an
  // off and an on for one moment.
  if (IsNoteOff(t->tail) && t->tail->tick == tick) {
    memcpy(t->tail->params, params, 6);
    return;
  }
  AddEvent(h, t, NewEvent(h, tick, params));
}

int DynamicVolume(const Track *t, uint32_t tick, int volume) {
  if (t->muted) return 0;
  if (t->slideDirection == 0 || tick < t->slideStart) return volume;
  // The change grows by 10 for every 256 steps of 192 ticks, so 49152 ticks into a crescendo a
  // volume of 80 becomes 90. A crescendo or diminuendo stops at 15, while a fade goes on falling.
  uint32_t e = ((tick - t->slideStart) / 192 * 10) / 256;
  if (e > 15 && t->slideDirection != -2) e = 15;
  int64_t v = t->slideDirection == 1 ? volume + static_cast<int64_t>(e) : volume - static_cast<int64_t>(e);
  // The floor of 2 keeps a sliding note from reaching 0, which would turn it into a note-off.
  if (v < 2) v = 2;
  if (v > 127) v = 127;
  return static_cast<int>(v);
}

uint32_t LastTime(const Track *t) { return t->tail != nullptr ? t->tail->tick : 0; }

Track *LocateTrack(Handle &h, const char *voice, int subTrack) {
  while (*voice == ' ' || *voice == '\t') ++voice;
  char id[sizeof(Track::voiceId)] = {};
  size_t n = 0;
  // The scan goes on past the 21 characters that fit in the id, so that n ends behind the whole
  // voice name and Transpose gets the text after it.
  while (voice[n] && voice[n] != ' ' && voice[n] != '\t' && voice[n] != ']' && voice[n] != '%') {
    if (n < sizeof(id) - 1) id[n] = voice[n];
    ++n;
  }
  int32_t transpose = 0;
  if (subTrack == 0) transpose = Transpose(h, voice + n);
  Track *free = nullptr;
  int channel = 0, voiceNumber = 0, instrument = 1;
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    // Voice number 0 marks a slot that can be reused. The first one is remembered, but the search
    // continues, as the wanted track may come later in the list. A reused slot keeps its event
    // list, and new events go after the old ones.
    if (t->voiceNumber == 0) {
      if (free == nullptr) free = t;
      continue;
    }
    if (strncasecmp(t->voiceId, id, 20) != 0) continue;
    if (t->subTrack == subTrack) return t;
    // Another sub-track of the same voice was found: its values are kept so that a sub-track made
    // below gets the same voice number, channel, instrument and transposition.
    h.octaveShift = t->octaveShift;
    transpose = t->transpose;
    channel = t->channel;
    voiceNumber = t->voiceNumber;
    instrument = t->instrument;
  }
  Track *t = free;
  if (t == nullptr) {
    t = static_cast<Track *>(h.arena.take(sizeof(Track)));
    if (t == nullptr) {
      h.failed = true;
      return nullptr;
    }
    t->volume = h.tracks != nullptr ? h.tracks->volume : 120;
    Track **end = &h.tracks;
    while (*end != nullptr) end = &(*end)->next;
    *end = t;
  } else {
    t->volume = h.tracks->volume;
  }
  if (subTrack == 0) {
    // Counting up before use gives the first voice number 1 and leaves 0 as the mark of a free
    // slot.
    voiceNumber = ++h.voiceCount;
    instrument = 1;
    channel = 0;
  }
  t->voiceNumber = static_cast<uint8_t>(voiceNumber);
  t->instrument = static_cast<uint8_t>(instrument);
  t->channel = static_cast<uint8_t>(channel);
  t->subTrack = t->tiedSubTrack = static_cast<uint8_t>(subTrack);
  memcpy(t->voiceId, id, sizeof(id));
  t->muted = 0;
  t->pendingTie = t->tieHold = nullptr;
  t->transpose = transpose;
  t->octaveShift = h.octaveShift == kUnsetShift ? 0 : h.octaveShift;
  t->legato = 0;
  return t;
}

Track *CheckTrack(Handle &h, Track *t) {
  if (t != nullptr) return t;
  t = LocateTrack(h, "", 0);
  // Music before any voice is named goes to the track with the empty id, whose transposition comes
  // from the key and not from clef words.
  if (t != nullptr) t->transpose = h.keyTranspose;
  return t;
}

Track *FindVoiceTrack(Handle &h, const Track *of, int subTrack) {
  if (of == nullptr) return nullptr;
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    // The voice number ties sub-tracks together; the test for 0 keeps free slots from matching
    // each other.
    if (t->voiceNumber == of->voiceNumber && t->voiceNumber != 0 && t->subTrack == subTrack) return t;
  }
  return nullptr;
}

Track *VoiceTrack(Handle &h, const Track *of, int subTrack) {
  if (of == nullptr) return nullptr;
  if (Track *t = FindVoiceTrack(h, of, subTrack)) return t;
  return LocateTrack(h, of->voiceId, subTrack);
}

void AddChordSyncs(Handle &h, Track *t, uint32_t tick) {
  // Sub-tracks 1 to 7 hold the chord notes, and missing ones are made on the way. Bringing them
  // all to the same time keeps voices with fewer chord notes from ending early. Sub-track 8 is
  // left to AddDrumSync.
  for (int k = 1; t != nullptr && k <= 7; ++k) AddSync(h, VoiceTrack(h, t, k), tick);
}

void AddDrumSync(Handle &h, Track *t, uint32_t tick) {
  if (t != nullptr) AddSync(h, VoiceTrack(h, t, 8), tick);
}

// ---- Post-processing ----

void PostProcess(Handle &h) {
  // Times become 8t + 4 + an offset that orders control events around the notes of the same time.
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    int32_t offset = -3;
    uint32_t previous = 0;
    for (Event *e = t->head; e != nullptr; e = e->next) {
      if (previous < e->tick) offset = -3;
      previous = e->tick;
      const bool control = e->control();
      // At tick 10 a note gets 84, the controls before it 81, 82 and 83, and those after it 85, 86
      // and 87; further ones share 83 or 87. All of these give 10 again when shifted right by 3,
      // so the order survives the merge and the time is restored afterwards.
      e->tick = static_cast<uint32_t>(8ll * e->tick + 4 + (control ? offset : 0));
      if (!control) offset = 1;
      else if (offset != -1 && offset != 3) ++offset;
    }
  }
  // The first track keeps the song structure; the others keep their notes only.
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    Event **link = &t->head;
    // The tail is rebuilt from the events that stay, as the old tail may be one of those dropped.
    // A start marker that goes must also clear its pointer.
    t->tail = nullptr;
    while (*link != nullptr) {
      Event *e = *link;
      const bool drop = e->control() && (t != h.tracks || e->command() == CmdHold || e->command() == CmdSync);
      if (drop) {
        if (e == t->startMarker) t->startMarker = nullptr;
        *link = e->next;
      } else {
        t->tail = e;
        link = &e->next;
      }
    }
  }
  for (Track **link = &h.tracks; *link != nullptr;) {
    // Tracks left without events are unlinked, which lets the merge below read t->head without a
    // null test.
    if ((*link)->head == nullptr) *link = (*link)->next;
    else link = &(*link)->next;
  }
  Track *first = h.tracks;
  if (first == nullptr) return;
  for (Track *t = first->next; t != nullptr; t = t->next) {
    Event *at = nullptr;  // insertion point: the copies come in time order
    for (const Event *c = first->head; c != nullptr; c = c->next) {
      if (!c->control()) continue;
      const uint8_t command = c->command();
      // Tempo and chord events stay in the first track alone; ReadPatterns looks for tempo changes
      // there.
      if (command == CmdChord || command == CmdHold || command == CmdSync || command == CmdTempo) continue;
      Event *copy = static_cast<Event *>(h.arena.take(sizeof(Event)));
      if (copy == nullptr) {
        h.failed = true;
        return;
      }
      *copy = *c;
      // A copy earlier than the whole track becomes its new head; otherwise it goes behind the
      // last event that is not later than it. Since the search resumes from the previous copy,
      // each track is passed through once.
      if (at == nullptr && t->head->tick > copy->tick) {
        copy->next = t->head;
        t->head = copy;
      } else {
        if (at == nullptr) at = t->head;
        while (at->next != nullptr && at->next->tick <= copy->tick) at = at->next;
        copy->next = at->next;
        at->next = copy;
        if (t->tail == at) t->tail = copy;
      }
      at = copy;
    }
  }
  // Back to event ticks; every part break not on a pattern start moves one row before it and pushes what
  // follows to the next pattern.
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    uint32_t shift = 0;
    for (Event *e = t->head; e != nullptr; e = e->next) {
      e->tick = (e->tick >> 3) + shift;
      if (!e->control() || e->command() != CmdPartBreak) continue;
      const uint32_t s = e->tick;
      // A break that already falls on a pattern start needs no pattern break effect, so it becomes
      // a hold and ReadPatterns passes over it.
      if (s % kPatternTicks == 0) {
        e->params[1] = CmdHold;
        continue;
      }
      // With 73728 ticks to a pattern, a break at 100000 has its boundary at 147456. The break
      // moves to 98848, the row in which ReadPatterns writes the effect, and later events move by
      // 47456, so one that stood at 100000 begins the new pattern. The tracks hold the same breaks
      // and therefore shift alike.
      const uint32_t boundary = (s / kPatternTicks + 1) * kPatternTicks;
      e->tick = s >= kRowTicks ? s - kRowTicks : 0;
      shift += boundary - s;
    }
  }
}

// ---- Patterns ----

namespace {

struct Pending {
  uint32_t tick;
  uint8_t command;
  int32_t argument;
};

int Compare(const void *a, const void *b) {
  const uint32_t x = static_cast<const Pending *>(a)->tick, y = static_cast<const Pending *>(b)->tick;
  return x < y ? -1 : x > y;
}

uint8_t Volume(const Event *e) {
  // Halving maps the event range of 0 to 127 onto the tracker's 0 to 64. An accent adds about five
  // percent: 100 becomes 50 and then 52.
  uint32_t v = e->params[3] / 2u;
  if (e->params[4] == EffectAccent) v = v * 4301 / 4096;
  return static_cast<uint8_t>(v > 64 ? 64 : v);
}

void NoteCell(_MODCOMMAND &c, const Event *e, bool drums) {
  const int pitch = e->pitch();
  // For drums the pitch selects both the sound and the key at which it is played, so the slot
  // stored in the event is not used. The volume value itself is left to the caller.
  if (drums) {
    c.note = static_cast<uint8_t>(pat_gm_drumnote(pitch) + 23);
    c.instrument = static_cast<uint8_t>(pat_gmtosmp(pat_gm_drumnr(pitch)));
  } else {
    c.note = static_cast<uint8_t>(pat_modnote(pitch));
    c.instrument = e->params[2];
  }
  c.volumeCommand = VolSetVolume;
}

}  // namespace

int ReadPatterns(Handle &h, CSoundFile *song, uint32_t patternCount, uint32_t channels) {
  if (patternCount > MaxPatterns) patternCount = MaxPatterns;
  Track *first = h.tracks;
  // The first track's tempo changes and part breaks in time order (a moved part break can precede
  // events of the row before it).
  uint32_t pendingCount = 0;
  for (const Event *e = first ? first->head : nullptr; e != nullptr; e = e->next) {
    pendingCount += e->control() && (e->command() == CmdTempo || e->command() == CmdPartBreak);
  }
  // The extra element keeps the request above zero bytes when there are no marks, so null can only
  // mean that memory ran out.
  Pending *marks = static_cast<Pending *>(calloc(pendingCount + 1, sizeof(Pending)));
  if (marks == nullptr) return 0;
  uint32_t n = 0;
  for (const Event *e = first ? first->head : nullptr; e != nullptr; e = e->next) {
    if (e->control() && (e->command() == CmdTempo || e->command() == CmdPartBreak))
      marks[n++] = {e->tick, e->command(), e->argument()};
  }
  qsort(marks, n, sizeof(Pending), Compare);
  Track *byChannel[kMaxChannels] = {};
  Event *cursor[kMaxChannels] = {};
  bool trill[kMaxChannels] = {};
  uint32_t c = 0;
  // A track's place in the list is its channel, and tracks beyond the channel count are left out.
  // The count must not exceed kMaxChannels, the size of the arrays indexed below.
  for (Track *t = h.tracks; t != nullptr && c < channels; t = t->next, ++c) {
    byChannel[c] = t;
    cursor[c] = t->head;
  }
  uint32_t markAt = 0;
  int result = 0;
  for (uint32_t p = 0; p < patternCount && result == 0; ++p) {
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(64, channels);
    if (cells == nullptr) break;
    // The pattern is handed to the song before it is filled, so it is not lost when the loop stops
    // early.
    song->patterns[p] = cells;
    song->patternRows[p] = 64;
    for (uint32_t r = 0; r < 64; ++r) {
      // Row r covers the ticks from w up to but not including end. Pattern 1, row 0 starts at
      // 73728 and ends before 74880.
      const uint32_t w = (64 * p + r) * kRowTicks, end = w + kRowTicks;
      int32_t tempo = -1;
      bool partBreak = false;
      // The marks are sorted, so one index serves the whole song. If several tempo changes fall
      // into a row, the last one read wins.
      for (; markAt < n && marks[markAt].tick < end; ++markAt) {
        if (marks[markAt].tick < w) continue;
        if (marks[markAt].command == CmdTempo) tempo = marks[markAt].argument;
        else partBreak = true;
      }
      for (c = 0; c < channels; ++c) {
        _MODCOMMAND &cell = cells[r * channels + c];
        Event *e = cursor[c];
        // Skips controls and the notes of earlier rows, but halts at any event past this row, so
        // that the cursor does not run ahead of the rows still to come.
        while (e != nullptr && (e->tick < w || e->control())) {
          if (e->tick >= end) break;
          e = e->next;
        }
        const Event *firstOn = nullptr, *lastOn = nullptr, *final = nullptr, *firstAny = nullptr;
        uint32_t count = 0;
        for (const Event *x = e; x != nullptr && x->tick < end; x = x->next) {
          if (x->control() || x->tick < w) continue;
          ++count;
          if (firstAny == nullptr) firstAny = x;
          if (x->params[3] != 0) {
            if (firstOn == nullptr) firstOn = x;
            lastOn = x;
          }
          final = x;
        }
        if (final == nullptr) {
          cursor[c] = e;
          // A trill is carried through rows without note events by repeating the vibrato command
          // with parameter 0, which in trackers continues the previous vibrato. The next note
          // event ends it.
          if (trill[c]) cell.command = CmdVibrato;
        } else {
          while (e != final) e = e->next;
          cursor[c] = e;
          trill[c] = false;
          const bool drums = byChannel[c]->channel == 10;
          // Either one note is struck in the row, or none is and the events are all note-offs, in
          // which case both pointers are null and the first off is written with volume 0.
          if (firstOn == lastOn || count == 1) {
            const Event *note = firstOn != nullptr ? firstOn : firstAny;
            NoteCell(cell, note, drums);
            cell.volume = note->params[3] / 2;
            if (note->params[3] != 0) {
              cell.volume = Volume(note);
              const uint8_t effect = note->params[4];
              const uint32_t delay = (note->tick - w) / 192;
              // A cell has one effect slot, so the order of these tests is a priority: a note that
              // ends in its own row is cut first of all, then trill and bow, and a late start is
              // kept only if nothing else applies. An end 576 ticks into the row is tracker tick 3
              // and gives 0xC3; a start at 384 gives 0xD2.
              if (final != note && final->params[3] == 0) {
                cell.command = CmdS3mExtended;
                cell.param = static_cast<uint8_t>(0xC0 + (final->tick - w) / 192);
              } else if (effect == EffectTrill) {
                cell.command = CmdVibrato;
                cell.param = 0xC2;
                trill[c] = true;
              } else if (effect == EffectBow) {
                cell.command = CmdExtraFinePorta;
                cell.param = note->params[5] ? 0x12 : 0x22;
              } else if (delay > 0) {
                cell.command = CmdS3mExtended;
                cell.param = static_cast<uint8_t>(0xD0 + delay);
              }
            }
          } else {
            // Two or more notes are struck in this row but the cell holds one. Drums keep the last
            // and retrigger it at its tick; other tracks start on the first note's pitch and move
            // to the last one's, with the last one's instrument and volume.
            const uint32_t at = (lastOn->tick - w) / 192;
            if (drums) {
              NoteCell(cell, lastOn, true);
              cell.volume = Volume(lastOn);
              cell.command = CmdRetrigger;
              cell.param = static_cast<uint8_t>(at);
            } else {
              NoteCell(cell, firstOn, false);
              cell.instrument = lastOn->params[2];
              cell.volume = Volume(lastOn);
              const int d = lastOn->pitch() - firstOn->pitch();
              const int distance = d < 0 ? -d : d;
              if (distance == 0) {
                cell.command = CmdRetrigger;
                cell.param = static_cast<uint8_t>(at);
              } else if (distance < 16) {
                cell.command = CmdExtraFinePorta;
                cell.param = static_cast<uint8_t>((d > 0 ? 0x10 : 0x20) + distance);
              } else {
                cell.command = d > 0 ? CmdPortamentoUp : CmdPortamentoDown;
                cell.param = static_cast<uint8_t>(distance);
              }
            }
          }
        }
        // Song-wide effects take the first channels whose cell has no effect. Tempo goes first,
        // and a part break in the same row needs another free cell in a later channel.
        if (cell.command == CmdNone && cell.param == 0) {
          if (tempo >= 0) {
            cell.command = CmdTempo;
            cell.param = static_cast<uint8_t>(tempo);
            tempo = -1;
          } else if (partBreak) {
            cell.command = CmdPatternBreak;
            partBreak = false;
          }
        }
      }
      if (tempo >= 0 || partBreak) {
        result = 1;
        break;
      }
    }
  }
  free(marks);
  return result;
}

// ---- Parts ----

uint32_t PatTrackTime(const Handle &h, uint32_t tick) {
  uint32_t shift = 0;
  for (const Event *e = h.tracks ? h.tracks->head : nullptr; e != nullptr; e = e->next) {
    // A break at exactly the given tick counts, so the time of a part's start maps to the pattern
    // that the part opens.
    if (e->tick > tick) continue;
    if (!e->control() || e->command() != CmdPartBreak) continue;
    const uint32_t s = shift + e->tick;
    // This repeats the shift PostProcess makes for part breaks, without changing events, so it
    // needs the ticks from before that step. A break at 100000 gives a shift of 47456, and tick
    // 100000 is reported as 147456, in pattern 2.
    if (s % kPatternTicks != 0) shift = (s / kPatternTicks + 1) * kPatternTicks - e->tick;
  }
  return tick + shift;
}

uint32_t PatNumber(const Handle &h, uint32_t tick) { return PatTrackTime(h, tick) / kPatternTicks; }

bool PartsToOrders(const uint8_t (*partPatterns)[2], const char *parts, uint8_t *orders, uint32_t &count) {
  bool added = false, dropped = false;
  auto append = [&](int row) {
    // A row holds its first pattern and the one after its last, so equal values add nothing.
    for (uint32_t p = partPatterns[row][0]; p < partPatterns[row][1] && p < MaxPatterns; ++p) {
      if (count < kMaxOrders) orders[count++] = static_cast<uint8_t>(p);
      else dropped = true;
      // Set even when the list is full, so that a dropped pattern leads to a false result and not
      // to the fallback for tunes without labelled parts.
      added = true;
    }
  };
  for (const char *c = parts; c != nullptr && *c; ++c) {
    if (*c >= 'A' && *c <= 'Z') append(*c - 'A');
  }
  if (!added) append(kPartRows - 1);
  return !dropped;
}

namespace {

constexpr int kMaxSections = 27;
constexpr uint32_t kAllVariants = 0xFFFFFFFFu;
constexpr size_t kMaxSequence = 255;

// A tune is cut into sections at its part breaks. Bit n of a mask lets the section play in pass n,
// the successor is the section played next during a replay, and the sequence lists the playing
// order with 'A' for section 0.
struct Sections {
  uint32_t start[kMaxSections];
  uint32_t end[kMaxSections];  // where a jump left the section; 0 when none did
  uint32_t mask[kMaxSections];
  int successor[kMaxSections];
  char sequence[kMaxSequence + 1];
  size_t length;

  void append(int section) {
    // Sections beyond the limit are ignored; the array has one more byte for the closing zero.
    if (length < kMaxSequence) sequence[length++] = static_cast<char>('A' + section);
  }
};

uint32_t SectionEnd(const Sections &s, int k, int sections, uint32_t songEnd) {
  if (s.end[k] != 0) return s.end[k];
  return k + 1 < sections ? s.start[k + 1] : songEnd;
}

// Copies the sections the sequence holds from `from` on again and again after each track's end, fading,
// until the track is nearly silent.
void FadeOut(Handle &h, Sections &s, size_t from) {
  Track *first = h.tracks;
  const uint32_t end = LastTime(first);
  for (Track *t = first->next; t != nullptr; t = t->next) {
    // All tracks must end together before copies are added: shorter ones get a sync at the first
    // track's end, longer ones are cut there.
    if (LastTime(t) < end) {
      AddSync(h, t, end);
      continue;
    }
    // Cut what lies past the first track's end.
    Event *keep = nullptr;
    for (Event *e = t->head; e != nullptr && e->tick <= end; e = e->next) keep = e;
    if (keep == nullptr) continue;
    keep->next = nullptr;
    t->tail = keep;
  }
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    const uint32_t oldEnd = LastTime(t);
    if (t->slideDirection != -2) {
      t->slideDirection = -2;
      t->slideStart = oldEnd;
    }
    // DynamicVolume returns 0 for a muted track, which would end the copying loop before its first
    // round.
    t->muted = 0;
    uint32_t at = oldEnd;
    // Sections shorter than a row together would take too many copies to fade.
    uint32_t span = 0;
    for (size_t i = from; i < s.length; ++i) {
      const int k = s.sequence[i] - 'A';
      const uint32_t start = s.start[k], stop = SectionEnd(s, k, kMaxSections, end);
      if (stop > start) span += stop - start;
    }
    // Only the track's own events are copied, never the copies: a section that reaches past a track's end
    // would otherwise copy its copies without end.
    const Event *const copiesStart = t->tail;
    // Each round adds the span to the time, so the level falls until the loop ends. From 127 it
    // drops below 6 when the reduction reaches 122, after about 521 rows of fading; the one-row
    // minimum bounds the number of rounds.
    while (span >= kRowTicks && DynamicVolume(t, at, 127) >= 6 && !h.failed) {
      const uint32_t before = at;
      for (size_t i = from; i < s.length; ++i) {
        const int k = s.sequence[i] - 'A';
        const uint32_t start = s.start[k], stop = SectionEnd(s, k, kMaxSections, end);
        if (stop <= start) continue;
        for (Event *e = t->head; e != nullptr && e != copiesStart; e = e->next) {
          if (e->tick < start || e->tick >= stop) continue;
          const bool copied = !e->control() || e->command() == CmdSync || e->command() == CmdChord;
          if (!copied) continue;
          Event *c = NewEvent(h, e->tick - start + at, e->params);
          if (c == nullptr) return;
          c->part = '*';
          AddEvent(h, t, c);
        }
        at += stop - start;
        // The sync marks the end of the copied section even where the track is silent in it, so
        // the track's last time keeps pace with the copying.
        AddSync(h, t, at);
      }
      if (at == before) break;
    }
    for (Event *e = t->head; e != nullptr; e = e->next) {
      // Volumes are lowered after all copies exist, because the copies are made with the original
      // levels. Note-offs are left out, as the floor in DynamicVolume would turn them into notes.
      if (e->tick >= oldEnd && !e->control() && e->params[3] != 0)
        e->params[3] = static_cast<uint8_t>(DynamicVolume(t, e->tick, e->params[3]));
    }
  }
}

// A tie that a jump crosses: the note continuing it after the jump is held, not struck again.
void TiesAcrossJumps(Handle &h, const Sections &s, int sections) {
  const uint32_t songEnd = h.tracks != nullptr ? LastTime(h.tracks) : 0;
  for (size_t i = 0; i + 1 < s.length; ++i) {
    const int a = s.sequence[i] - 'A', b = s.sequence[i + 1] - 'A';
    // Neighbouring sections follow each other without a jump, so their ties need no change.
    if (b == a + 1 || a >= sections || b >= sections) continue;
    const uint32_t aEnd = SectionEnd(s, a, sections, songEnd);
    if (s.start[b] <= aEnd) continue;
    for (Track *t = h.tracks; t != nullptr; t = t->next) {
      const Event *tied = nullptr;
      // Finds the last note event before the section is left; if it is not marked as continued, no
      // tie crosses the jump.
      for (const Event *e = t->head; e != nullptr && e->tick < aEnd; e = e->next) {
        if (!e->control()) tied = e;
      }
      if (tied == nullptr || !tied->tieContinued) continue;
      for (Event *e = t->head; e != nullptr && e->tick <= s.start[b]; e = e->next) {
        if (e->tick != s.start[b] || e->control()) continue;
        const int d = e->params[0] - tied->params[0];
        // The position has to be within two of the tied note's. The event then becomes a hold,
        // which PostProcess drops, so no new note is struck and the old one sounds on. The loop
        // ends at the first note event on that tick, whether it matched or not.
        if (d >= -2 && d <= 2) {
          e->params[0] = 1;
          e->params[1] = CmdHold;
        }
        break;
      }
    }
  }
}

}  // namespace

void SongToParts(Handle &h, char **parts, uint8_t (*partPatterns)[2]) {
  Track *first = h.tracks;
  if (first == nullptr || first->startMarker == nullptr) return;
  Sections s = {};
  s.start[0] = first->startMarker->tick;
  s.mask[0] = kAllVariants;
  s.successor[0] = 1;
  s.append(0);
  int current = 0, loopStart = 0, segno = 0, fine = -1, coda = -1, toCoda = -1;
  uint32_t pass = 1;
  bool fadeEnded = false;
  for (Event *e = first->startMarker; e != nullptr; e = e->next) {
    e->part = static_cast<uint8_t>('a' + current);
    if (!e->control()) continue;
    switch (e->command()) {
      case CmdSegno: segno = current; break;
      case CmdFine: fine = current; break;
      case CmdCoda: coda = current; break;
      case CmdToCoda: toCoda = current; break;
      case CmdLoopStart:
        loopStart = current;
        pass = 1;
        break;
      case CmdVariant: s.mask[current] = static_cast<uint32_t>(e->argument()); break;
      case CmdPartBreak:
        // A break at the section's own start would make an empty section and is passed over. When
        // the table is full, the last section is restarted at the break instead.
        if (e->tick > s.start[current]) {
          if (current < kMaxSections - 1) ++current;
          s.start[current] = e->tick;
          s.mask[current] = kAllVariants;
          s.successor[current] = current + 1;
          s.append(current);
        }
        break;
      case CmdJump: {
        const uint8_t kind = e->params[5];
        int target;
        bool marksCount = true;
        // The jump kinds are ordered in pairs, plain then fading, so comparisons select the family
        // and the lowest bit tells whether it fades.
        if (kind <= JumpRepeatFade) {
          target = loopStart;
          ++pass;
          marksCount = false;
        } else if (kind <= JumpDaCapoFade) {
          target = 0;
        } else {
          target = segno;
        }
        // Only a section limited to certain passes remembers the jump. An unrestricted one keeps
        // its successor, so the replay runs on past it and does not loop.
        if (s.mask[current] != kAllVariants) s.successor[current] = target;
        s.end[current] = e->tick;
        const size_t replayFrom = s.length;
        // Replay from the target; the fine mark ends a da capo or dal segno, the to-coda mark jumps to the coda.
        for (int k = target; k <= current && s.length < kMaxSequence;) {
          if (marksCount && k == fine) break;
          // The coda must lie ahead, so that this step moves the replay forward.
          if (marksCount && k == toCoda && coda > k) {
            k = coda;
            continue;
          }
          // Take section 0, then section 1 for pass 1, ending in a repeat. The sequence is AB and
          // the pass becomes 2; the replay adds A, skips B by its mask and stops. A second ending
          // opened afterwards as section 2 makes it ABAC. From pass 32 on there is no bit to test
          // and nothing is added.
          if (s.mask[k] & (pass < 32 ? 1u << pass : 0u)) {
            s.append(k);
            const int next = s.successor[k];
            if (next != k + 1) ++pass;
            k = next;
          } else {
            ++k;
          }
        }
        if ((kind & 1) && current < kMaxSections - 3) {
          // A fading jump: the replayed sections repeat, fading, after the end; the walk ends there.
          FadeOut(h, s, replayFrom);
          s.start[current + 1] = e->tick;
          s.append(current + 1);
          s.start[current + 2] = LastTime(first);
          s.append(current + 2);
          current += 2;
          fadeEnded = true;
        }
        break;
      }
      default: break;
    }
    // The walk must not enter the faded copies, which now follow in the same list.
    if (fadeEnded) break;
  }
  if (s.length > 0) --s.length;  // the empty section after the tune's last part break
  s.sequence[s.length] = 0;
  const int sections = current + 1;
  TiesAcrossJumps(h, s, sections);
  const uint32_t end = LastTime(first);
  for (int k = 0; k < sections && k < kPartRows - 1; ++k) {
    const uint32_t from = s.start[k], to = k + 1 < sections ? s.start[k + 1] : end;
    partPatterns[k][0] = static_cast<uint8_t>(PatNumber(h, from) > MaxPatterns ? MaxPatterns : PatNumber(h, from));
    uint32_t last = PatNumber(h, to);
    // A section before the last ends at a break, which opens a new pattern. The last may end
    // inside a pattern, which then has to be included: an end at 100000 lies in pattern 1, so the
    // limit becomes 2.
    if (k + 1 == sections && PatTrackTime(h, to) % kPatternTicks != 0) ++last;
    partPatterns[k][1] = static_cast<uint8_t>(last > MaxPatterns ? MaxPatterns : last);
  }
  SetParts(h, parts, s.sequence);
}

}  // namespace abc
}  // namespace cadrel

namespace cadrel {
namespace abc {

void Dump(Handle &h, const char *mode, const char *parts, const uint8_t (*partPatterns)[2], const uint8_t *orders,
          uint32_t orderCount) {
  // Both strings share one index: 1 is C, 2 is C#, 13 is c.
  static const char kLetters[] = "CCCDDEFFGGAABccddeffggaabb";
  static const char kAccidentals[] = "b # #  # # #  # #  # # # #";
  printf("P:%s\n", parts != nullptr ? parts : "");
  for (int i = 0; i < kPartRows; ++i) {
    // Parts whose limit lies below their first pattern are left out, here and in the number rows
    // below, so the columns line up.
    if (partPatterns[i][1] < partPatterns[i][0]) continue;
    if (i < kPartRows - 1) printf("  %c ", 'A' + i);
    else printf("All");
  }
  printf("\n");
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < kPartRows; ++i) {
      if (partPatterns[i][1] >= partPatterns[i][0]) printf("%3d ", partPatterns[i][k]);
    }
    printf("\n");
  }
  for (uint32_t i = 0; i < orderCount; ++i) printf("%3d ", i);
  printf("\n");
  for (uint32_t i = 0; i < orderCount; ++i) printf("%3d ", orders[i]);
  printf("\n\n");
  const bool all = strcmp(mode, "all") == 0, none = strcmp(mode, "nonotes") == 0;
  for (const Track *t = h.tracks; t != nullptr; t = t->next) {
    printf("track %d.%d chan=%d %s\n", t->voiceNumber, t->subTrack, t->channel, t->voiceId);
    bool afterControl = true;
    for (const Event *e = t->head; e != nullptr; e = e->next) {
      const uint32_t pattern = e->tick / kPatternTicks, row = (e->tick % kPatternTicks) / kRowTicks;
      const uint32_t tick = (e->tick % kRowTicks) / 192;
      const bool note = !e->control();
      // Mode "nonotes" prints controls alone and "all" prints everything; any other mode shows
      // just the first note after each control, and the first note of a track.
      if (note && (none || (!all && !afterControl))) continue;
      printf("  %6u.%02u.%u%c%c %d.%d %s ", pattern, row, tick, e->tick % kPatternTicks == 0 ? '-' : ' ', e->part,
             t->voiceNumber, t->subTrack, t->voiceId);
      if (!note) {
        afterControl = true;
        if (e->command() == CmdChord) {
          // A chord packs its argument as single bytes: the index of the chord name, the root and
          // the bass. The bass is printed only when it differs from the root.
          const int root = e->params[3] % 26, bass = e->params[4] % 26;
          const char *name = e->params[2] < h.chordCount ? h.chordNames[e->params[2]] : "";
          printf("CMD %c: gchord %c%s%s", e->command(), kLetters[root], kAccidentals[root] == ' ' ? "" : "#", name);
          if (bass != root) printf("/%c%s", kLetters[bass], kAccidentals[bass] == ' ' ? "" : "#");
          printf("\n");
        } else {
          printf("CMD %c @%p 0x%08lX\n", e->command(), static_cast<const void *>(e),
                 static_cast<unsigned long>(static_cast<uint32_t>(e->argument())));
        }
        continue;
      }
      afterControl = false;
      // Undoes the offset of 23 used for stored positions, so 24 gives index 1 and prints as C;
      // the remainder keeps the index inside the tables. Note-offs print as two dashes.
      const int position = (e->params[0] >= 23 ? e->params[0] - 23 : 0) % 26;
      char name[4] = "--";
      if (e->params[3] != 0) {
        name[0] = kLetters[position];
        name[1] = kAccidentals[position] == ' ' ? 0 : kAccidentals[position];
        name[2] = 0;
      }
      printf("NOTE %s octave %d inst %s vol %03d\n", name, e->params[1], pat_gm_name(pat_smptogm(e->params[2])),
             e->params[3]);
    }
  }
}

}  // namespace abc
}  // namespace cadrel
