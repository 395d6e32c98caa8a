// The ABC reader's shared state: events, tracks (one per voice and sub-track), macros and the handle of one
// load. load_abc.cpp reads the text into tracks; abc_tracks.cpp builds events, turns the tracks into
// patterns and the part structure into the order list.
#pragma once

#include <stdint.h>

#include <atomic>

#include "arena.h"
#include "gf1.h"

class CSoundFile;

namespace cadrel {
namespace abc {

constexpr uint32_t kSpeed = 6;  // tracker ticks per row
constexpr uint32_t kRowTicks = kSpeed * 192;  // event ticks per row
constexpr uint32_t kPatternTicks = 64 * kRowTicks;  // event ticks per pattern
constexpr uint32_t kMaxChannels = 64;
constexpr uint32_t kMaxOrders = 255;
constexpr int kPartRows = 27;  // 'A'..'Z', then the unlabelled part
constexpr uint8_t kNoPattern = 255;

// Control commands (params[1] of a control event).
enum : uint8_t {
  CmdStart = 'B',
  CmdTempo = 'T',
  CmdPartBreak = 'P',
  CmdSync = 'S',
  CmdLoopStart = 'L',
  CmdJump = 'J',
  CmdVariant = 'V',
  CmdToCoda = 'X',
  CmdCoda = 'O',
  CmdSegno = '$',
  CmdFine = 'F',
  CmdChord = 'C',
  CmdHold = 'H',
};
enum : uint8_t { JumpRepeat, JumpRepeatFade, JumpDaCapo, JumpDaCapoFade, JumpDalSegno, JumpDalSegnoFade };
enum : uint8_t { EffectNone, EffectTrill, EffectBow, EffectAccent };

struct Event {
  Event *next;
  uint32_t tick;
  uint8_t params[6];  // note: position, octave, slot, volume, effect, argument; control: 1, command, argument
  uint8_t part;
  uint8_t tieContinued;

  bool control() const { return params[0] == 1; }
  uint8_t command() const { return params[1]; }
  int32_t argument() const;
  void setArgument(int32_t value);
  int pitch() const { return params[0] + 12 * params[1]; }
};

struct Track {
  Track *next;
  Event *head, *tail, *startMarker, *pendingTie;
  // The hold the pending tie's latest continuation made (null before the first): the tied note's end lies
  // after it, so a chain of ties over N bars is followed in N steps.
  Event *tieHold;
  int32_t transpose, octaveShift;
  uint32_t slideStart;
  int32_t slideDirection;  // -2 fade, -1 diminuendo, 0 none, 1 crescendo
  uint8_t voiceNumber, subTrack, tiedSubTrack, muted, channel, volume, instrument, legato;
  char voiceId[22];
};

struct Macro {
  Macro *next;
  char *name, *subst, *noteMark;
};

// The reader's input: the image, then the files "%%abc-include" opened.
struct Input {
  const uint8_t *data;
  uint32_t size, pos;
  uint8_t *owned;  // included files are read whole into memory
};

struct Handle {
  Arena arena;
  Macro *macros, *userMacros;
  Track *tracks;
  int32_t pickNumber;
  uint32_t lineSize;
  char *line;
  char *beatString;
  uint8_t beatVolumes[4];
  char gchordPattern[80], drumPattern[80];
  uint8_t drumInstruments[80], drumVelocities[80];
  uint32_t barLength;
  int32_t chordVolume, chordProgram, bassVolume, bassProgram, keyTranspose;
  int32_t drumsOn, gchordsOn, droneOn, droneProgram, dronePitch1, dronePitch2, droneVolume1, droneVolume2;
  Track *currentTrack, *gchordTrack, *drumTrack;
  Event *lastChord;  // the chord track's latest chord symbol
  uint32_t trackTime;

  // Reader-wide values, reset at every load.
  int32_t voiceCount;  // voices of the current tune
  uint32_t songStart;
  int32_t tempoFactor, tempoDivider;
  char part;  // current part letter, ' ' for none
  int32_t octaveShift;  // from the last clef words; kUnsetShift before
  int32_t chordCount;
  char chordNames[80][8];
  uint8_t chordLengths[80];
  uint8_t chordNotes[80][6];

  bool failed;  // an allocation failed: the load gives up
};

constexpr int32_t kUnsetShift = -99;

void Message(const char *format, const char *text);

// Events the searches for a tied note's end have looked at, process-wide: the measure of what ties cost.
extern std::atomic<uint64_t> gTieSearchSteps;

// Events and tracks.
Event *NewEvent(Handle &h, uint32_t tick, const uint8_t params[6]);
void AddEvent(Handle &h, Track *t, Event *e);
void AddControl(Handle &h, Track *t, uint32_t tick, uint8_t command, int32_t argument = 0);
void AddSync(Handle &h, Track *t, uint32_t tick);
void AddNoteOff(Handle &h, Track *t, uint32_t tick);
// The track's last note, when it is one, starts a tie.
void StartTie(Track *t);
void AddDroneNote(Handle &h, Track *t, uint32_t tick, int pitch, int volume);
Track *LocateTrack(Handle &h, const char *voice, int subTrack);
Track *CheckTrack(Handle &h, Track *t);
// The track of that voice at subTrack: made when missing, or null.
Track *VoiceTrack(Handle &h, const Track *of, int subTrack);
Track *FindVoiceTrack(Handle &h, const Track *of, int subTrack);
void AddChordSyncs(Handle &h, Track *t, uint32_t tick);
void AddDrumSync(Handle &h, Track *t, uint32_t tick);
uint32_t LastTime(const Track *t);
int DynamicVolume(const Track *t, uint32_t tick, int volume);
int32_t Transpose(Handle &h, const char *text);  // clef and transposition words

// After the last tune: order offsets, control events copied to every track, part breaks aligned.
void PostProcess(Handle &h);
// Patterns from the tracks; 1 when a tempo or part break found no free effect slot.
int ReadPatterns(Handle &h, CSoundFile *song, uint32_t patternCount, uint32_t channels);
void Dump(Handle &h, const char *mode, const char *parts, const uint8_t (*partPatterns)[2], const uint8_t *orders,
          uint32_t orderCount);

// Parts and the order list.
uint32_t PatTrackTime(const Handle &h, uint32_t tick);
uint32_t PatNumber(const Handle &h, uint32_t tick);
void SetParts(Handle &h, char **parts, const char *text);
void SongToParts(Handle &h, char **parts, uint8_t (*partPatterns)[2]);
// Appends the orders of one tune; false when the list cannot grow.
bool PartsToOrders(const uint8_t (*partPatterns)[2], const char *parts, uint8_t *orders, uint32_t &count);

}  // namespace abc
}  // namespace cadrel
