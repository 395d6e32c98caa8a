// ABC notation: the tune choice, the line reader with its include files and macros, the header and inline
// fields (keys, clefs, meters, unit lengths, tempo, parts, titles, voices), the note text and the MIDI
// directives with their accompaniment, drums and drones. The tracks it fills become patterns in
// abc_tracks.cpp.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <initializer_list>
#include <new>

#include "abc.h"
#include "cadrel_song.h"
#include "image.h"

namespace cadrel {
namespace abc {
namespace {

// Turns ABC text into timed events on tracks, which PostProcess and ReadPatterns then make into
// the song's patterns. ReadABC puts the image on a stack of inputs; ReadLine yields one line at a
// time with its macros replaced, and Line sends it by state to the field setters or to Body. Body
// moves one shared clock, h.trackTime, forward with notes, rests and chords, and accompaniment,
// drums and drones are rendered up to that clock. The key field closes the header: it settles unit
// length, bar length and chord pattern, so it must come before note text.
constexpr int kMaxIncludes = 8;
constexpr uint32_t kMaxIncludeSize = 1u << 20;
// ApplyMacros may turn one replacement character into two, a letter and its octave mark, so its
// buffer of three times this size holds the longest text whole.
constexpr size_t kMaxSubstitution = 200;
// One spare slot and two octaves of 12 semitones: 1 + 24 = 25. The spare slot 0 leaves room for a
// flattened C.
constexpr size_t kLayout = 25;
// The index of a letter is its pitch in semitones: C is 1, B is 12, c is 13 and b is 24. Blanks
// are the pitches between the natural notes.
constexpr const char *kNatural = " C D EF G A Bc d ef g a b";
// Accompaniment and drums render no further than the longest song and no element shorter than one
// tracker tick, which no pattern could play: a hostile meter cannot make them run on without end.
constexpr uint32_t kSongTicks = MaxPatterns * kPatternTicks;
constexpr uint32_t kMinElement = 192;
// A line grown by macros stops growing at 1 MiB.
constexpr size_t kMaxLine = 1u << 20;

// The process-wide generator that picks a tune: 15 bits, like the C library's minimum.
uint32_t gRandom = 1;
int Random15() {
  gRandom = gRandom * 1103515245u + 12345u;
  // The upper bits are taken because the low bits of such a generator repeat after short cycles.
  return static_cast<int>((gRandom >> 16) & 0x7FFF);
}

// The rows run from seven sharps (row 0) through none (row 7) to seven flats (row 14), and
// KeyLayout takes the number of accidentals from the row index. The names within a row share one
// signature, so the order of rows must not change.
const char *const kKeySigs[15][7] = {
    {"C#", "A#m", "G#Mix", "D#Dor", "E#Phr", "F#Lyd", "B#Loc"},
    {"F#", "D#m", "C#Mix", "G#Dor", "A#Phr", "BLyd", "E#Loc"},
    {"B", "G#m", "F#Mix", "C#Dor", "D#Phr", "ELyd", "A#Loc"},
    {"E", "C#m", "BMix", "F#Dor", "G#Phr", "ALyd", "D#Loc"},
    {"A", "F#m", "EMix", "BDor", "C#Phr", "DLyd", "G#Loc"},
    {"D", "Bm", "AMix", "EDor", "F#Phr", "GLyd", "C#Loc"},
    {"G", "Em", "DMix", "ADor", "BPhr", "CLyd", "F#Loc"},
    {"C", "Am", "GMix", "DDor", "EPhr", "FLyd", "BLoc"},
    {"F", "Dm", "CMix", "GDor", "APhr", "BbLyd", "ELoc"},
    {"Bb", "Gm", "FMix", "CDor", "DPhr", "EbLyd", "ALoc"},
    {"Eb", "Cm", "BbMix", "FDor", "GPhr", "AbLyd", "DLoc"},
    {"Ab", "Fm", "EbMix", "BbDor", "CPhr", "DbLyd", "GLoc"},
    {"Db", "Bbm", "AbMix", "EbDor", "FPhr", "GbLyd", "CLoc"},
    {"Gb", "Ebm", "DbMix", "AbDor", "BbPhr", "CbLyd", "FLoc"},
    {"Cb", "Abm", "GbMix", "DbDor", "EbPhr", "FbLyd", "BbLoc"},
};

// Notes are semitones above the root. RenderChords gives the first one to the bass for a 'b'
// element and plays the others for 'b' and 'c'.
struct Chord {
  const char *name;
  uint8_t count;
  uint8_t notes[6];
};
// The entry with the empty name is the major chord: a symbol that is only a root letter leaves an
// empty name for the lookup in ChordText.
const Chord kChords[28] = {
    {"", 3, {0, 4, 7}},
    {"m", 3, {0, 3, 7}},
    {"7", 4, {0, 4, 7, 10}},
    {"m7", 4, {0, 3, 7, 10}},
    {"maj7", 4, {0, 4, 7, 11}},
    {"M7", 4, {0, 4, 7, 11}},
    {"6", 4, {0, 4, 7, 9}},
    {"m6", 4, {0, 3, 7, 9}},
    {"aug", 3, {0, 4, 8}},
    {"+", 3, {0, 4, 8}},
    {"aug7", 4, {0, 4, 8, 10}},
    {"7+", 4, {0, 4, 8, 10}},
    {"dim", 3, {0, 3, 6}},
    {"5", 2, {0, 7}},
    {"dim7", 4, {0, 3, 6, 9}},
    {"9", 5, {0, 4, 7, 10, 2}},
    {"m9", 5, {0, 3, 7, 10, 2}},
    {"maj9", 5, {0, 4, 7, 11, 2}},
    {"M9", 5, {0, 4, 7, 11, 2}},
    {"11", 6, {0, 4, 7, 10, 2, 5}},
    {"dim9", 5, {0, 4, 7, 10, 13}},
    {"sus", 3, {0, 5, 7}},
    {"sus9", 3, {0, 2, 7}},
    {"7sus", 4, {0, 5, 7, 10}},
    {"7sus4", 4, {0, 5, 7, 10}},
    {"7sus9", 4, {0, 2, 7, 10}},
    {"9sus4", 5, {0, 5, 10, 14, 19}},
    {"13", 6, {0, 4, 7, 10, 16, 21}},
};

bool Blank(char c) { return c == ' ' || c == '\t'; }
const char *SkipBlanks(const char *p) {
  while (Blank(*p)) ++p;
  return p;
}
bool StartsWith(const char *p, const char *word) { return strncmp(p, word, strlen(word)) == 0; }
bool StartsWithNoCase(const char *p, const char *word) { return strncasecmp(p, word, strlen(word)) == 0; }

// A number of at most 9 digits (larger ones stop reading), or fallback when none is there.
int ReadNumber(const char *&p, int fallback) {
  if (!isdigit(static_cast<unsigned char>(*p))) return fallback;
  int v = 0, digits = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    // Digits after the ninth are skipped without being added, so the value fits an int and p still
    // ends behind the whole number.
    if (digits++ < 9) v = v * 10 + (*p - '0');
    ++p;
  }
  return v;
}

// The key layouts: each of the 14 note letters at the position of its pitch in that key.
void KeyLayout(int row, char *out) {
  memcpy(out, kNatural, kLayout);
  static const char kFlats[] = "BEADGCF", kSharps[] = "FCGDAEB";
  // Row 6 gives one sharp, which moves F from 6 to 7 and f from 18 to 19. Row 8 gives one flat,
  // which moves B from 12 to 11 and b from 24 to 23.
  const int flats = row > 7 ? row - 7 : 0, sharps = row < 7 ? 7 - row : 0;
  auto move = [&](char letter, int by) {
    for (char l : {letter, static_cast<char>(tolower(letter))}) {
      const char *at = static_cast<const char *>(memchr(out, l, kLayout));
      if (at == nullptr) continue;
      const int from = static_cast<int>(at - out), to = from + by;
      // A letter that would leave the table stays where it is: with seven sharps b would go from
      // 24 to 25.
      if (to < 0 || to >= static_cast<int>(kLayout)) continue;
      out[from] = ' ';
      out[to] = l;
    }
  };
  // The order of the letters matters, since a moved letter overwrites its target. With many flats
  // E leaves slot 5 before F comes down to it, and with many sharps F leaves slot 6 before E goes
  // up to it.
  for (int i = 0; i < flats; ++i) move(kFlats[i], -1);
  for (int i = 0; i < sharps; ++i) move(kSharps[i], 1);
}

}  // namespace

// ---- The reader ----

namespace {

// A load starts in BeforeField, or in Skipping when one tune was picked. A tune runs InHeader,
// then InBody from its key field to an empty line; InChordText is a stay inside the body while a
// quoted text waits for its closing quote on a later line.
enum State { BeforeField, AfterTune, InHeader, InBody, Skipping, InChordText };

// The parsing state of one load. What belongs to the tracks and the time line is in the Handle;
// what belongs to the text being read is here.
struct Reader {
  Handle &h;
  CSoundFile *song;
  // A stack: the top input is read to its end before the one below goes on, so the lines of an
  // included file take the place of its directive.
  Input inputs[kMaxIncludes];
  int depth = 0;
  State state = BeforeField;
  // A row of kKeySigs; 7 is the row without sharps or flats.
  int keyRow = 7;
  // Two copies of the key's layout, one after the other. Accidentals change the first, and the
  // second still finds a letter whose slot was overwritten there.
  char layout[2 * kLayout + 1];
  int unitNum = 0, unitDen = 1, meterNum = 1, meterDen = 1;
  int32_t lastTempo = 0;
  bool headerTempo = false, tempoSeen = false, hornpipe = false;
  // stolenTime is the length of grace notes already played that the notes after them still have to
  // give up.
  uint32_t barStart = 0, stolenTime = 0;
  int volume = 120;
  // Ticks taken off a note's end so that it separates from the next: 1 as a rule, 0 inside a slur
  // or for a legato track.
  int gap = 1;
  char *parts = nullptr;
  uint8_t partPatterns[kPartRows][2];
  bool partRowUsed[kPartRows];
  uint8_t orders[kMaxOrders];
  uint32_t orderCount = 0;
  char tuneNumber[16] = "";
  // tuneCounter counts the X: lines met while skipping, and wantedTune is the index to stop at, or
  // -1 when the tunes are read one after another.
  int tuneCounter = 0, wantedTune = -1;
  Track *droneTrack = nullptr;
  bool droneSounding = false;
  // Note text state.
  uint8_t effect = EffectNone, effectArgument = 0;
  bool fermata = false, arpeggio = false;
  // Holds '<' or '>' when the note before had a broken rhythm mark whose other half falls on the
  // next note, else 0.
  int broken = 0;
  // Of a tuplet: P notes take the time of Q, for the next R notes. Fit counts R down.
  int tupletP = 0, tupletQ = 0, tupletR = 0;
  // -1 right after a quoted text that ended in "to coda", so that a coda mark directly behind it
  // adds no second sign.
  int coda = 0;
  bool continued = false;  // the previous line ended with a backslash

  Reader(Handle &handle, CSoundFile *s) : h(handle), song(s) {}

  // Lines.
  bool ReadLine();
  void ApplyMacros();
  void Substitute(const char *target, const char *replacement);
  void Include(const char *name);
  // Definitions and fields.
  void DefineMacro();
  void DefineUserMacro(const char *text);
  void SetKey(const char *text, bool header);
  void SetMeter(const char *text);
  void ComputeBar();
  void SetUnitLength(const char *text);
  int32_t ExtractTempo(const char *text, bool inVoice);
  void SetTempo(const char *text, bool header, bool inVoice);
  void SetTitle(const char *text);
  void SetRhythm(const char *text);
  void SetVoice(const char *text, bool body);
  void PartLabel(const char *text);
  void EndHeader();
  void NewTune(const char *text);
  void EndTune();
  void StartHeader();
  void Directive(const char *text, char terminator);
  void Line();
  // Notes.
  void Body(const char *p);
  uint64_t Duration(uint64_t num, uint64_t den) const;
  uint32_t RowTicks() const { return kRowTicks; }
  int BeatVolume(int v) const;
  int AddNoteOn(Track *&t, const char *p, uint32_t time, int vol, uint8_t fx, uint8_t fxArg);
  // A note of letter d semitones below the pending tie's note (same octave) takes the tied pitch, and the
  // bar's key layout the letter at it, where that pitch is no note of the key.
  void TieAcrossAccidental(char letter, int d, int &note, int &octave, const Event *tie);
  const char *Decoration(const char *p, char close);
  int Dynamics(Track *t, const char *p);
  void GlobalSlide(uint32_t time, int kind);
  const char *ChordText(const char *p);
  const char *InlineField(const char *p);
  const char *BarLine(const char *p);
  const char *Variant(const char *p, Track *t);
  void Accompany(Track *t);
  void RenderChords(uint32_t time);
  void RenderDrums(uint32_t time);
  int Fit(uint64_t &num, uint64_t &den, const char *&p);
  void AfterNote(Track *t);
  void ClearVoiceTies(const Track *t);
  const char *Note(const char *p, bool staccato);
  const char *Rest(const char *p);
  const char *ChordNotes(const char *p);
  const char *GraceNotes(const char *p);
  uint64_t StealGrace(uint64_t d);
  void Prepare(Track *t);
  void Prelude();
};

}  // namespace

namespace {

// ---- Lines ----

bool Reader::ReadLine() {
  // Loops only to drop finished inputs; it returns with the next line, or false when the stack is
  // empty or memory ran out.
  for (;;) {
    if (depth == 0) return false;
    Input &in = inputs[depth - 1];
    if (in.pos >= in.size) {
      // Only an included file has an owned buffer; for the image itself this pointer is null and
      // free does nothing.
      free(in.owned);
      in = {};
      --depth;
      continue;
    }
    uint32_t n = 0;
    while (in.pos < in.size) {
      const char c = static_cast<char>(in.data[in.pos++]);
      if (c == '\n') break;
      if (c == '\r') {
        // CR, LF and CR LF each end one line, so mixed files do not yield extra empty lines, which
        // would end a tune.
        if (in.pos < in.size && in.data[in.pos] == '\n') ++in.pos;
        break;
      }
      // Grown while one byte is still spare, so the terminator written after the loop has room.
      if (n + 1 >= h.lineSize) {
        const uint32_t size = h.lineSize ? 2 * h.lineSize : 64;
        char *grown = static_cast<char *>(realloc(h.line, size));
        if (grown == nullptr) {
          h.failed = true;
          return false;
        }
        h.line = grown;
        h.lineSize = size;
      }
      h.line[n++] = c;
    }
    // Reached when the very first line is empty: nothing was stored, so no buffer exists yet for
    // the terminator.
    if (h.line == nullptr) {
      h.line = static_cast<char *>(malloc(64));
      if (h.line == nullptr) {
        h.failed = true;
        return false;
      }
      h.lineSize = 64;
    }
    h.line[n] = 0;
    // A 0 byte would end the line early; it reads as a blank.
    for (uint32_t i = 0; i < n; ++i) {
      if (h.line[i] == 0) h.line[i] = ' ';
    }
    // Runs before any field is looked at, so a macro can also change header lines and directives.
    ApplyMacros();
    return !h.failed;
  }
}

// Replaces every occurrence of target in h.line, growing the buffer by doubling. The line may move
// in memory, so callers must not keep pointers into it across this call.
void Reader::Substitute(const char *target, const char *replacement) {
  const size_t tl = strlen(target), rl = strlen(replacement);
  if (tl == 0) return;
  // The search goes on after the inserted text, so a replacement holding its own name ends.
  size_t from = 0;
  for (;;) {
    char *at = strstr(h.line + from, target);
    if (at == nullptr) return;
    const size_t offset = static_cast<size_t>(at - h.line), length = strlen(h.line);
    const size_t need = length - tl + rl + 1;
    // Occurrences already replaced stay; the rest of the line is left as it was.
    if (need > kMaxLine) return;
    if (need > h.lineSize) {
      uint32_t size = h.lineSize;
      while (size < need) size *= 2;
      char *grown = static_cast<char *>(realloc(h.line, size));
      if (grown == nullptr) {
        h.failed = true;
        return;
      }
      h.line = grown;
      h.lineSize = size;
    }
    // The tail moves first, terminator included, because a replacement longer than the target
    // would overwrite it.
    memmove(h.line + offset + rl, h.line + offset + tl, length - offset - tl + 1);
    memcpy(h.line + offset, replacement, rl);
    from = offset + rl;
  }
}

// Applies the macros newest first. One without a note mark is plain text; one with a mark is tried
// for each of the 14 note letters, and its replacement is moved to the matching pitch.
void Reader::ApplyMacros() {
  static const char kNotes[] = "CDEFGABcdefgab";
  static const char kScale[] = "CDEFGABCDEFGABcdefgabcdefgab";
  for (Macro *m = h.macros; m != nullptr && !h.failed; m = m->next) {
    if (m->noteMark == nullptr) {
      Substitute(m->name, m->subst);
      continue;
    }
    for (int k = 0; k < 14; ++k) {
      char target[33];
      snprintf(target, sizeof target, "%s", m->name);
      const size_t mark = static_cast<size_t>(m->noteMark - m->name);
      if (mark < sizeof target - 1) target[mark] = kNotes[k];
      char replacement[3 * kMaxSubstitution + 1];
      size_t n = 0;
      // The limit keeps room for a letter, its octave mark and the terminator.
      for (const char *s = m->subst; *s && n + 2 < sizeof replacement; ++s) {
        if (*s >= 'h' && *s <= 'z') {
          // In a replacement 'n' stands for the matched note, and the letters around it for scale
          // steps from there. For target C (k = 0) 'o' gives d = 1 and kScale[8], which is D; 'm'
          // gives d = -1 and kScale[6] with a comma, which is "B,".
          const int d = *s - 'n' + k;
          const int at = d + 7;
          // Letters past the note table are clamped to its ends.
          replacement[n++] = kScale[at < 0 ? 0 : at > 27 ? 27 : at];
          if (d < 0) replacement[n++] = ',';
          if (d > 13) replacement[n++] = '\'';
        } else {
          replacement[n++] = *s;
        }
      }
      replacement[n] = 0;
      Substitute(target, replacement);
    }
  }
}

// "%%abc-include": only relative names without "..", of regular files of at most 1 MiB inside the
// directory TBABC_INCLUDE_DIR names; without it nothing is opened.
void Reader::Include(const char *name) {
  // The limit also ends a file that includes itself.
  if (depth >= kMaxIncludes) {
    Message("failure: too many abc-include's, %s", h.line);
    return;
  }
  const char *dir = getenv("TBABC_INCLUDE_DIR");
  char path[4096];
  struct stat st;
  FILE *f = nullptr;
  if (dir != nullptr && *dir && name[0] != '/' && strstr(name, "..") == nullptr &&
      snprintf(path, sizeof path, "%s/%s", dir, name) < static_cast<int>(sizeof path) && stat(path, &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxIncludeSize)) {
    f = fopen(path, "r");
  }
  if (f == nullptr) {
    Message("failure: abc-include file %s not found", name);
    return;
  }
  uint8_t *data = static_cast<uint8_t *>(malloc(kMaxIncludeSize));
  const uint32_t size = data != nullptr ? static_cast<uint32_t>(fread(data, 1, kMaxIncludeSize, f)) : 0;
  fclose(f);
  if (data == nullptr) {
    Message("failure: abc-include file %s not found", name);
    return;
  }
  // The buffer passes to the input stack. ReadLine frees it at the end of the file, or the
  // clean-up in ReadABC does if the load stops earlier.
  inputs[depth++] = {data, size, 0, data};
}

// ---- Macros ----

char *Copy(const char *from, size_t n) {
  char *s = static_cast<char *>(malloc(n + 1));
  if (s == nullptr) return nullptr;
  memcpy(s, from, n);
  s[n] = 0;
  return s;
}

// The name before '=' and the replacement after it, both without surrounding blanks.
bool SplitDefinition(const char *text, char **name, char **subst, bool bangsToPlus) {
  // On success the caller owns both strings; on failure both are freed here. Without an '=' the
  // replacement is empty.
  text = SkipBlanks(text);
  const char *eq = strchr(text, '=');
  const char *nameEnd = eq != nullptr ? eq : text + strlen(text);
  while (nameEnd > text && Blank(nameEnd[-1])) --nameEnd;
  const char *r = eq != nullptr ? SkipBlanks(eq + 1) : "";
  size_t rl = strlen(r);
  // Cut before the trailing blanks are dropped, so a cut that ends in blanks is trimmed as well.
  if (rl > kMaxSubstitution) rl = kMaxSubstitution;
  while (rl > 0 && Blank(r[rl - 1])) --rl;
  *name = Copy(text, static_cast<size_t>(nameEnd - text));
  *subst = Copy(r, rl);
  if (*name == nullptr || *subst == nullptr) {
    free(*name);
    free(*subst);
    return false;
  }
  // User macros may be written with either mark, and this leaves one form to compare and to read:
  // "!nil!" becomes "+nil+".
  if (bangsToPlus) {
    for (char *c = *subst; *c; ++c) {
      if (*c == '!') *c = '+';
    }
  }
  return true;
}

// Puts a macro in front of its list (the newest definition is found first); it owns name and subst.
void Push(Macro *&list, char *name, char *subst, char *noteMark) {
  // The two strings are taken over even when the allocation fails, so the caller must not free or
  // use them afterwards.
  Macro *m = static_cast<Macro *>(calloc(1, sizeof(Macro)));
  if (m == nullptr) {
    free(name);
    free(subst);
    return;
  }
  m->name = name;
  m->subst = subst;
  m->noteMark = noteMark;
  m->next = list;
  list = m;
}

void Reader::DefineMacro() {
  // Continuation lines are joined while the text ends with a backslash.
  size_t length = strlen(h.line);
  // A copy is needed because ReadLine puts the continuation lines into h.line.
  char *text = Copy(h.line, length);
  if (text == nullptr) return;
  while (length > 0 && text[length - 1] == '\\') {
    text[--length] = 0;
    if (!ReadLine()) {
      Message("line not properly continued\n%s", text);
      break;
    }
    const char *next = SkipBlanks(h.line);
    // A directive between two continued lines is carried out at once. The backslash is then put
    // back so that the loop reads one more line.
    if (StartsWith(next, "%%")) {
      const char *d = next + 2;
      if (StartsWith(d, "MIDI") && (d[4] == '=' || Blank(d[4])))
        Directive(SkipBlanks(d[4] == '=' ? d + 5 : d + 4), '%');
      text[length++] = '\\';
      text[length] = 0;
      continue;
    }
    const size_t add = strlen(next);
    char *joined = static_cast<char *>(realloc(text, length + add + 1));
    if (joined == nullptr) {
      Message("macro line too long\n%s", text);
      break;
    }
    text = joined;
    memcpy(text + length, next, add + 1);
    length += add;
  }
  char *name, *subst;
  // The 2 steps over the field letter and its colon.
  const bool ok = SplitDefinition(SkipBlanks(text) + 2, &name, &subst, false);
  free(text);
  if (!ok) return;
  // The last 'n' of the name becomes the note mark, so a name with an 'n' anywhere makes a
  // transposing macro. The pointer goes into name, which the macro then owns.
  Push(h.macros, name, subst, strrchr(name, 'n'));
}

void Reader::DefineUserMacro(const char *text) {
  char *name, *subst;
  if (!SplitDefinition(text, &name, &subst, true)) return;
  const char c = name[0];
  // x and y need their own test because toupper would let them pass as X and Y.
  const bool usable = strlen(name) == 1 &&
                      strchr("~HIJKLMNOPQRSTUVWXY", toupper(static_cast<unsigned char>(c))) != nullptr && c != 'x' &&
                      c != 'y';
  if (!usable) {
    free(name);
    free(subst);
    return;
  }
  // Removes only the newest definition of the letter, so an older one, such as a default from
  // ReadABC, applies again.
  if (strcmp(subst, "+nil+") == 0) {
    for (Macro **link = &h.userMacros; *link != nullptr; link = &(*link)->next) {
      if (strcmp((*link)->name, name) == 0) {
        Macro *gone = *link;
        *link = gone->next;
        free(gone->name);
        free(gone->subst);
        free(gone);
        break;
      }
    }
    free(name);
    free(subst);
    return;
  }
  Push(h.userMacros, name, subst, nullptr);
}

void FreeMacros(Macro *&list) {
  while (list != nullptr) {
    Macro *next = list->next;
    free(list->name);
    free(list->subst);
    free(list);
    list = next;
  }
}

}  // namespace

namespace {

// ---- Fields ----

// A note's pitch for the middle-line rules: its place in the natural layout, 12 less per ',' and 12
// more per "'".
int NotePitch(const char *&p) {
  while (*p == '^' || *p == '_' || *p == '=') ++p;
  const char *at = *p ? strchr(kNatural, *p) : nullptr;
  // A character that is no note letter counts as pitch 0. "D," is 3 - 12 = -9.
  int pitch = at != nullptr && *p != ' ' ? static_cast<int>(at - kNatural) : 0;
  if (*p) ++p;
  for (; *p == ',' || *p == '\''; ++p) pitch += *p == ',' ? -12 : 12;
  return pitch;
}

}  // namespace

// Returns the semitones a key or voice text asks for and leaves an octave shift in h.octaveShift.
// The words may come in any order and unknown ones are skipped. The first word that matters
// decides the shift, and later ones cannot change it.
int32_t Transpose(Handle &h, const char *text) {
  struct Clef {
    const char *name;
    int32_t shift;
    const char *middle;
    const char *lines[5];
  };
  static const Clef kClefs[] = {
      {"treble", 0, "B", {"d", "B", "G", "E", "C"}},
      {"bass", -2, "D,", {"C", "A,", "F,", "D,", "B,,"}},
      {"tenor", 1, "A,", {"G", "E", "C", "A,", "F,"}},
      {"alto", 1, "C", {"G", "E", "C", "A,", "F,"}},
  };
  int32_t semitones = 0;
  h.octaveShift = kUnsetShift;
  auto setShift = [&](int32_t v) {
    if (h.octaveShift == kUnsetShift) h.octaveShift = v;
  };
  const char *middle = nullptr, *clefMiddle = "B";
  const char *p = text;
  // A missing number counts as 1, so a lone minus sign means -1.
  auto amount = [&](const char *&q) {
    const bool minus = *q == '-';
    if (minus) ++q;
    const int v = ReadNumber(q, 1);
    return minus ? -v : v;
  };
  while (*p && *p != ']') {
    p = SkipBlanks(p);
    if (!*p || *p == ']') break;
    if (StartsWithNoCase(p, "t=") || StartsWithNoCase(p, "transpose=")) {
      p = strchr(p, '=') + 1;
      semitones += amount(p);
      // An explicit transposition fixes the shift at 0, so a clef named after it no longer moves
      // the octave.
      setShift(0);
    } else if (StartsWithNoCase(p, "octave=")) {
      p += 7;
      semitones += 12 * amount(p);
      setShift(0);
    } else if (StartsWithNoCase(p, "m=") || StartsWithNoCase(p, "middle=")) {
      p = strchr(p, '=') + 1;
      // Only remembered here, because the clef it is measured against may follow later in the
      // text.
      middle = p;
      NotePitch(p);
      setShift(0);
    } else if ((*p == '+' || *p == '-') && p[1] == '8') {
      semitones += *p == '+' ? 12 : -12;
      p += 2;
      if (StartsWithNoCase(p, "va")) p += 2;
      setShift(0);
    } else {
      const char *word = StartsWithNoCase(p, "clef=") ? p + 5 : p;
      bool matched = false;
      for (const Clef &c : kClefs) {
        if (!StartsWithNoCase(word, c.name)) continue;
        p = word + strlen(c.name);
        clefMiddle = c.middle;
        // A digit right after the name picks the line: "bass3" takes entry 2, "F,".
        if (*p >= '1' && *p <= '5') clefMiddle = c.lines[*p++ - '1'];
        setShift(c.shift);
        matched = true;
        break;
      }
      if (!matched) {
        while (*p && !Blank(*p) && *p != ']') ++p;
        continue;
      }
    }
    while (*p && !Blank(*p) && *p != ']') ++p;
  }
  if (h.octaveShift == kUnsetShift) h.octaveShift = 0;
  if (middle != nullptr) {
    const char *m = middle, *c = clefMiddle;
    // The distance between the two middle notes becomes the transposition: for the treble clef
    // "m=d" gives 15 - 12 = 3 semitones.
    semitones += NotePitch(m) - NotePitch(c);
  }
  return semitones;
}

namespace {

// Returns the signature row of a key text, or the row without accidentals, with a message, when
// the name is not in the table.
int KeyRow(const char *text) {
  const char *p = SkipBlanks(text);
  char key[16] = {};
  size_t n = 0;
  for (;;) {
    while (*p && *p != ']' && !Blank(*p) && n < 8) key[n++] = *p++;
    if (!Blank(*p)) break;
    const char *next = SkipBlanks(p);
    // A mode written as a separate word is joined to the tonic: "A minor" becomes "Aminor", and
    // the mode is shortened below to give "Am".
    if (!(StartsWithNoCase(next, "min") || StartsWithNoCase(next, "maj")) || n >= 8) break;
    p = next;
  }
  if (strcmp(key, "Hp") == 0 || strcmp(key, "HP") == 0) strcpy(key, "Bm");
  // A sharp or flat sign belongs to the tonic, so the mode starts at the third character for a key
  // such as "Bbm".
  const size_t tonic = (key[1] == '#' || key[1] == 'b') ? 2 : 1;
  const char *mode = key + (n >= tonic ? tonic : n);
  if (strcasecmp(mode, "minor") == 0 || strcasecmp(mode, "min") == 0) strcpy(key + tonic, "m");
  else if (strcasecmp(mode, "major") == 0 || strcasecmp(mode, "maj") == 0) key[tonic] = 0;
  char padded[16];
  // Padding both sides to six characters makes the prefix comparison exact: without it G would
  // also match "Gm".
  snprintf(padded, sizeof padded, "%-6s", key);
  for (int row = 0; row < 15; ++row) {
    for (const char *cell : kKeySigs[row]) {
      char c[7];
      snprintf(c, sizeof c, "%-6s", cell);
      if (strncasecmp(c, padded, 6) == 0) return row;
    }
  }
  Message("Failure: Unrecognised K: field %s", text);
  return 7;
}

const char *SkipWord(const char *p) {
  p = SkipBlanks(p);
  while (*p && !Blank(*p) && *p != ']') ++p;
  return SkipBlanks(p);
}

// Sets the key for the notes that follow and the transposition that its clef words ask for.
// Accidentals still in force in the current bar are lost, since the layout is rebuilt.
void Reader::SetKey(const char *text, bool header) {
  keyRow = KeyRow(text);
  KeyLayout(keyRow, layout);
  memcpy(layout + kLayout, layout, kLayout);
  layout[2 * kLayout] = 0;
  const char *rest = SkipWord(text);
  while (StartsWithNoCase(rest, "min") || StartsWithNoCase(rest, "maj")) rest = SkipWord(rest);
  h.keyTranspose = Transpose(h, rest);
  // In a header the key is the last field, so everything that depends on the other header fields
  // is settled now.
  if (header) EndHeader();
}

// Adds up a sum of numbers with optional parentheses and moves p behind it: "2+3" gives 5, and a
// missing number counts as 1.
int GetExpression(const char *&p) {
  int total = 0;
  bool any = false;
  for (;;) {
    int term;
    if (*p == '(') {
      ++p;
      term = GetExpression(p);
      if (*p == ')') ++p;
    } else {
      term = ReadNumber(p, 1);
    }
    total += term;
    any = true;
    if (*p != '+') break;
    ++p;
  }
  return any ? total : 1;
}

void Reader::SetMeter(const char *text) {
  if (StartsWith(text, "none")) {
    meterNum = meterDen = 1;
  } else if (StartsWith(text, "C|")) {
    meterNum = meterDen = 2;
  } else if (*text == 'C') {
    meterNum = meterDen = 4;
  } else {
    const char *p = text;
    meterNum = GetExpression(p);
    p = SkipBlanks(p);
    if (*p == '/') {
      p = SkipBlanks(p + 1);
      const int den = ReadNumber(p, 0);
      if (den > 0) meterDen = den;
    }
  }
  if (meterNum <= 0) meterNum = 1;
  // Bounded so that the bar length and the default chord pattern work on moderate numbers.
  if (meterNum > 1000) meterNum = 1000;
  // The bar length is derived from the meter, so it must follow each change.
  ComputeBar();
}

// One bar in ticks, at the current time scale. For 4/4 with factor 2 and divider 1 it is 4 * 3072
// * 2 / 4 = 6144 times kSpeed. It has to be computed again whenever the meter or the scale
// changes.
void Reader::ComputeBar() {
  h.barLength = static_cast<uint32_t>(static_cast<uint64_t>(meterNum) * kSpeed * 3072 * h.tempoFactor /
                                      (static_cast<uint64_t>(h.tempoDivider) * meterDen));
}

// A text that is no fraction of two positive numbers leaves the old unit in place.
void Reader::SetUnitLength(const char *text) {
  const char *p = SkipBlanks(text);
  const int num = ReadNumber(p, -1);
  if (num <= 0) return;
  p = SkipBlanks(p);
  if (*p != '/') return;
  p = SkipBlanks(p + 1);
  const int den = ReadNumber(p, -1);
  if (den <= 0) return;
  unitNum = num;
  unitDen = den;
}

// Splits a tempo into a module tempo and a time scale, h.tempoFactor over h.tempoDivider, by which
// later durations are stretched. "1/4=120" gives tempo 4 * 120 * 1 / 4 = 120, factor 2 and module
// tempo 240. The scale is stored here, except when a change within a voice can keep the old one.
int32_t Reader::ExtractTempo(const char *text, bool inVoice) {
  int32_t value = -1, beatNum = 0, beatDen = 0, previous = 0;
  bool fraction = false;
  for (const char *p = text; *p && *p != ']';) {
    if (*p == '"') {
      const char *close = strchr(p + 1, '"');
      // Quoted text is passed over, so digits in a tempo name are not read as a beat or a speed.
      p = close != nullptr ? close + 1 : p + strlen(p);
    } else if (isdigit(static_cast<unsigned char>(*p))) {
      const int v = ReadNumber(p, 0);
      previous = v;
      value = v;
    } else if (*p == '/') {
      ++p;
      const int den = ReadNumber(p, 0);
      if (den > 0) {
        // beat += previous / den
        const int32_t num = previous;
        if (beatDen == 0) {
          beatNum = num;
          beatDen = den;
        } else {
          // Several beat fractions are added: 1/4 and 3/8 give (1 * 8 + 3 * 4) / 32 = 20/32.
          beatNum = beatNum * den + num * beatDen;
          beatDen *= den;
        }
        fraction = true;
        // The number read before the slash was the beat's numerator and not a speed, so the speed
        // is open again.
        value = -1;
      }
    } else {
      ++p;
    }
    if (beatDen > 1 << 20) break;
  }
  int64_t tempo = value < 0 ? 120 : value;
  // Converts to quarter notes per minute: "3/8=100" gives 4 * 100 * 3 / 8 = 150.
  if (fraction && beatDen > 0 && value >= 0) tempo = 4 * tempo * beatNum / beatDen;
  if (tempo <= 0) tempo = 120;
  if (tempo > 1 << 20) tempo = 1 << 20;
  const int32_t oldFactor = h.tempoFactor, oldDivider = h.tempoDivider;
  // Divides a fast tempo until it fits the 8 bits of a module tempo, then the loop below
  // multiplies a slow one as far as it still fits. A higher module tempo means more ticks per note
  // and so finer timing.
  int32_t divider = 1;
  while (tempo / divider > 255) ++divider;
  const int32_t t = static_cast<int32_t>(tempo / divider);
  int32_t factor = 1;
  while ((factor + 1) * t < 256) ++factor;
  int32_t moduleTempo = t * factor;
  // Uses a scale of one and a half where that still fits: 150 becomes 225 with factor 3 and
  // divider 2.
  if (moduleTempo * 3 < 512) {
    factor *= 3;
    divider *= 2;
    moduleTempo = moduleTempo * 3 / 2;
  }
  if (inVoice && (factor != oldFactor || divider != oldDivider)) {
    // Events already placed use the old scale, so the new tempo is expressed in it. From a scale
    // of 2/1 a change to 60 first gives 240 with factor 4, then 240 * 2 / 4 = 120, and the scale
    // stays.
    const int64_t old = static_cast<int64_t>(moduleTempo) * oldFactor * divider /
                        (static_cast<int64_t>(oldDivider) * factor);
    if (old >= 32 && old <= 255) return static_cast<int32_t>(old);
    Message("Failure: inconvenient tempo change in middle of voice (%s)", text);
  }
  h.tempoFactor = factor;
  h.tempoDivider = divider;
  return moduleTempo;
}

// Records a tempo as the song's default when none is set yet, and as a control event on the first
// track. That track carries the tempo for all voices.
void Reader::SetTempo(const char *text, bool header, bool inVoice) {
  const int32_t tempo = ExtractTempo(text, inVoice);
  lastTempo = tempo;
  tempoSeen = true;
  if (song->defaultTempo == 0) song->defaultTempo = static_cast<uint32_t>(tempo);
  if (header) {
    headerTempo = true;
    // Tracks exist in a header only when an earlier tune or a voice field made them. The break
    // makes the new tempo start on a pattern of its own.
    if (h.tracks != nullptr) {
      AddControl(h, h.tracks, h.trackTime, CmdPartBreak);
      AddControl(h, h.tracks, h.trackTime, CmdTempo, tempo);
    }
    return;
  }
  if (h.tracks == nullptr) {
    Track *t = LocateTrack(h, "", 0);
    if (t == nullptr) return;
    h.currentTrack = t;
    t->voiceNumber = 0;
  }
  AddControl(h, h.tracks, h.trackTime, CmdTempo, tempo);
}

void Reader::SetTitle(const char *text) {
  const char *p = SkipBlanks(text);
  size_t n = strcspn(p, "%");
  while (n > 0 && Blank(p[n - 1])) --n;
  char title[NameLength * 2] = {};
  const size_t have = strlen(song->names[0]);
  // A second title field is appended to the first after a blank. NewTune empties the name, so
  // titles of separate tunes do not mix.
  snprintf(title, sizeof title, "%s%s%.*s", song->names[0], have ? " " : "", static_cast<int>(n < 64 ? n : 64), p);
  title[31] = 0;
  memcpy(song->names[0], title, NameLength);
}

void Reader::SetRhythm(const char *text) {
  const char *p = SkipBlanks(text);
  // The character after the word is checked, so a longer word that begins the same way is not
  // taken for it.
  hornpipe = StartsWithNoCase(p, "hornpipe") && (p[8] == 0 || Blank(p[8]));
}

// Makes a voice current. In a header that is all; in the body the clock also moves to where that
// voice left off, so voices written one after another sound together.
void Reader::SetVoice(const char *text, bool body) {
  Track *t = LocateTrack(h, SkipBlanks(text), 0);
  if (t == nullptr) return;
  h.currentTrack = t;
  volume = t->volume;
  gap = t->legato ? 0 : 1;
  if (!body) return;
  // A new voice starts without the accidentals of the one before it.
  KeyLayout(keyRow, layout);
  memcpy(layout + kLayout, layout, kLayout);
  uint32_t end = LastTime(t);
  // A voice that has no events in this tune yet starts with the tune and not at time 0, where an
  // earlier tune may lie.
  if (end < h.songStart) end = h.songStart;
  h.trackTime = barStart = end;
}

}  // namespace

void SetParts(Handle &h, char **parts, const char *text) {
  (void)h;
  // Frees the old string first, so a null text clears the parts.
  free(*parts);
  *parts = nullptr;
  if (text == nullptr) return;
  const size_t n = strcspn(text, "%");
  for (size_t i = 0; i < n; ++i) {
    if (strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZ().0123456789 ", text[i]) == nullptr) {
      Message("invalid characters in part string scanning P:%s", text);
      return;
    }
  }
  // Expanded into at most 255 letters: a number repeats the letter or group before it to that count.
  char out[256];
  size_t len = 0;
  size_t groupStart[32];
  int depth = 0;
  size_t lastStart = 0;
  // "A2(BC)3" becomes "AABCBCBC": the 2 repeats the letter A once more, and the closing bracket
  // makes the group's start the unit which the 3 repeats twice more.
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      lastStart = len;
      if (len < 255) out[len++] = c;
      ++i;
    } else if (c == '(') {
      if (depth < 32) groupStart[depth++] = len;
      ++i;
    } else if (c == ')') {
      if (depth == 0) {
        Message("Warning: Unbalanced right parens in P: definition %s", text);
      } else {
        lastStart = groupStart[--depth];
      }
      ++i;
    } else if (isdigit(static_cast<unsigned char>(c))) {
      const char *p = text + i;
      int count = ReadNumber(p, 1);
      i = static_cast<size_t>(p - text);
      const size_t unit = len - lastStart;
      // Copies whole units only and stops before the 255 letters are exceeded. A count of 0 or 1
      // leaves the unit standing once.
      for (int k = 1; k < count && unit > 0 && len + unit <= 255; ++k) {
        memmove(out + len, out + lastStart, unit);
        len += unit;
      }
    } else {
      ++i;
    }
  }
  if (depth > 0) Message("Warning: Unbalanced left parens in P: definition %s", text);
  out[len] = 0;
  *parts = Copy(out, len);
}

namespace {

// ---- MIDI directives, accompaniment, drums ----

int GetProgram(const char *p) {
  p = SkipBlanks(p);
  const int v = ReadNumber(p, 0);
  return v >= 129 ? 128 : v <= 0 ? 1 : v;
}

int GetMidiNumber(const char *p) {
  p = SkipBlanks(p);
  // A negative number counts as 0, while a missing one falls back to 1 below.
  if (*p == '-') return 0;
  const int v = ReadNumber(p, 1);
  return v >= 128 ? 127 : v;
}

// Whether p begins with the directive name followed by what such a directive takes.
bool IsDirective(const char *p, const char *name, char terminator, bool arguments) {
  const size_t n = strlen(name);
  if (strncmp(p, name, n) != 0) return false;
  // The character behind the name decides, so "beat" does not match "beatstring" and the order of
  // tests in Directive is free in that respect.
  const char c = p[n];
  if (arguments) return Blank(c);
  return c == 0 || Blank(c) || c == terminator;
}

// Adds a chord, or gives an existing name new notes. Names of the tune thus replace the built-in
// chords, while the index kept in chord events stays valid.
void AddChordName(Handle &h, const char *name, int count, const int *notes) {
  if (strlen(name) > 7) {
    Message("Failure: Chord name cannot exceed 7 characters, %s", name);
    return;
  }
  if (count >= 7) {
    Message("Failure: Named chord cannot have more than 6 notes, %s", name);
    return;
  }
  int k = 0;
  while (k < h.chordCount && strcmp(h.chordNames[k], name) != 0) ++k;
  if (k == h.chordCount) {
    if (h.chordCount >= 80) {
      Message("Failure: Too many Guitar Chord Names used, %s", name);
      return;
    }
    ++h.chordCount;
    snprintf(h.chordNames[k], sizeof h.chordNames[k], "%s", name);
  }
  h.chordLengths[k] = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) h.chordNotes[k][i] = static_cast<uint8_t>(notes[i]);
}

// Sets the stress for the first beat, for accented beats and for the others, and as the fourth
// number how often an accent comes. An empty text leaves the defaults.
void SetBeat(Handle &h, const char *p) {
  static const uint8_t kDefaults[4] = {127, 125, 110, 1};
  memcpy(h.beatVolumes, kDefaults, 4);
  for (int i = 0; i < 4; ++i) {
    p = SkipBlanks(p);
    if (!isdigit(static_cast<unsigned char>(*p))) {
      if (*p == 0) break;
      for (int k = i; k < 4; ++k) h.beatVolumes[k] = 1;
      break;
    }
    const int v = ReadNumber(p, 0);
    h.beatVolumes[i] = static_cast<uint8_t>(v > 127 ? 127 : v);
  }
  // BeatVolume takes a remainder by this value, so it cannot stay 0.
  if (h.beatVolumes[3] == 0) h.beatVolumes[3] = 1;
}

void SetBeatString(Handle &h, const char *p) {
  free(h.beatString);
  h.beatString = nullptr;
  p = SkipBlanks(p);
  if (*p) h.beatString = Copy(p, strlen(p));
}

// Stores a pattern of letters from `letters` each followed by a count (1 added where none is given).
void StorePattern(char *out, const char *&p, const char *letters) {
  size_t n = 0;
  // The limit leaves room for a letter, an added count and the terminator in 80 bytes.
  while (*p && !Blank(*p) && strchr(letters, *p) != nullptr && n + 2 < 80) {
    out[n++] = *p;
    const bool letter = !isdigit(static_cast<unsigned char>(*p));
    ++p;
    // Gives each letter an explicit count, so the pattern becomes pairs that the renderers step
    // through by two: "fzc2" becomes "f1z1c2".
    if (letter && !isdigit(static_cast<unsigned char>(*p))) out[n++] = '1';
  }
  out[n] = 0;
}

// Units of a pattern: its counts added up.
int PatternUnits(const char *pattern) {
  int units = 0;
  for (const char *c = pattern; *c; ++c) {
    if (isdigit(static_cast<unsigned char>(*c))) units += *c - '0';
  }
  return units;
}

// %%chordname: a name and up to seven note offsets (a missing one ends the list as 1).
void ChordNameDirective(Handle &h, const char *p) {
  const char *q = SkipBlanks(p + 9);
  char name[20];
  size_t n = 0;
  while (q[n] && !Blank(q[n]) && n < 19) {
    name[n] = q[n];
    ++n;
  }
  name[n] = 0;
  q += n;
  if (!Blank(*q)) {
    Message("Failure: Bad format for chordname command, %s", p);
    return;
  }
  int notes[7], count = 0;
  while (count < 7) {
    q = SkipBlanks(q);
    if (!isdigit(static_cast<unsigned char>(*q))) {
      notes[count++] = 1;
      break;
    }
    notes[count++] = ReadNumber(q, 1);
  }
  AddChordName(h, name, count, notes);
}

// %%drone: program, two pitches and two volumes, each with its default when missing or out of range.
void DroneDirective(Handle &h, const char *p) {
  const char *q = SkipBlanks(p + 5);
  // Reads one number and moves on: none when there is no digit, otherwise when the value is
  // outside lo to hi.
  auto field = [&](int lo, int hi, int otherwise, int none) {
    q = SkipBlanks(q);
    if (!isdigit(static_cast<unsigned char>(*q))) return none;
    const int v = ReadNumber(q, 0);
    return v >= lo && v <= hi ? v : otherwise;
  };
  const int program = field(0, 127, -1, -2);
  // A missing program becomes 2 and one out of range 71; any other is raised by one, as the
  // instrument numbers of tracks start at 1.
  h.droneProgram = program == -2 ? 2 : program == -1 ? 71 : program + 1;
  h.dronePitch1 = field(1, 126, 45, 1);
  h.dronePitch2 = field(1, 126, 33, 1);
  h.droneVolume1 = field(1, 126, 80, 1);
  h.droneVolume2 = field(1, 126, 80, 1);
}

// %%drum: on, off, or a pattern with an instrument and a velocity for each strike.
void DrumDirective(Handle &h, const char *p) {
  const char *q = SkipBlanks(p + 4);
  if (StartsWith(q, "on") && (q[2] == 0 || Blank(q[2]))) {
    h.drumsOn = 1;
    return;
  }
  if (StartsWith(q, "off") && (q[3] == 0 || Blank(q[3]))) {
    h.drumsOn = 0;
    return;
  }
  // The strikes are counted in the stored pattern and not in the text, so the lists that follow
  // match what RenderDrums will play.
  StorePattern(h.drumPattern, q, "dz0123456789");
  int strikes = 0;
  for (const char *c = h.drumPattern; *c; ++c) strikes += *c == 'd';
  for (int i = 0; i < strikes && i < 80; ++i) {
    q = SkipBlanks(q);
    if (isdigit(static_cast<unsigned char>(*q))) {
      // Stored one higher than written; RenderDrums takes the 1 off again where it needs the key
      // itself.
      h.drumInstruments[i] = static_cast<uint8_t>(ReadNumber(q, 0) + 1);
    } else {
      while (*q && !Blank(*q)) ++q;
      h.drumInstruments[i] = 1;
    }
  }
  for (int i = 0; i < strikes && i < 80; ++i) {
    q = SkipBlanks(q);
    h.drumVelocities[i] = static_cast<uint8_t>(isdigit(static_cast<unsigned char>(*q)) ? ReadNumber(q, 0) : 0);
  }
}

// The main tracks of voice (its sub-tracks 0 and 11 up) get instrument.
void SetVoiceInstrument(Handle &h, int voice, int instrument) {
  for (Track *v = h.tracks; v != nullptr; v = v->next) {
    if (v->voiceNumber == voice && (v->subTrack == 0 || v->subTrack >= 11))
      v->instrument = static_cast<uint8_t>(instrument);
  }
}

// %%channel n: the current voice's main tracks play on MIDI channel n.
void ChannelDirective(Handle &h, const char *p) {
  Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
  const int channel = GetMidiNumber(p + 7);
  if (t == nullptr || t->voiceNumber < 1 || t->voiceNumber > 32 || channel < 1 || channel > 16) return;
  for (Track *v = h.tracks; v != nullptr; v = v->next) {
    if (v->voiceNumber == t->voiceNumber && (v->subTrack == 0 || v->subTrack >= 11))
      v->channel = static_cast<uint8_t>(channel);
  }
}

// %%program [voice] n.
void ProgramDirective(Handle &h, const char *p) {
  const Track *t = h.currentTrack;
  const char *q = SkipBlanks(p + 7);
  // With one number that is the program, for the current voice. With two the first is the voice:
  // "program 2 33" gives voice 2 instrument 34.
  int first = ReadNumber(q, -1);
  q = SkipBlanks(q);
  int voice = t != nullptr ? t->voiceNumber : 0, program = first;
  if (isdigit(static_cast<unsigned char>(*q))) {
    voice = first;
    program = ReadNumber(q, 0);
  }
  if (voice >= 1 && voice <= 32 && program >= 0 && program + 1 <= 128) SetVoiceInstrument(h, voice, program + 1);
}

// %%voice [name] followed by mute and instrument= words.
void VoiceDirective(Handle &h, const char *p) {
  Track *t = h.currentTrack;
  const char *q = SkipBlanks(p + 5);
  if (!StartsWith(q, "instrument=") && !StartsWith(q, "mute")) {
    t = LocateTrack(h, q, 0);
    q = SkipWord(q);
  } else {
    t = CheckTrack(h, t);
  }
  if (t == nullptr) return;
  // The directive states the whole condition of the voice, so a mute from an earlier one is lifted
  // unless it is named again.
  for (Track *v = h.tracks; v != nullptr; v = v->next) {
    if (v->voiceNumber == t->voiceNumber) v->muted = 0;
  }
  // SkipWord does not move at a closing bracket, so one character is stepped over there to keep
  // the loop going.
  for (const char *next; *q; q = (next = SkipWord(q)) == q ? q + 1 : next) {
    if (StartsWith(q, "mute") && (q[4] == 0 || q[4] == '%' || Blank(q[4]))) {
      for (Track *v = h.tracks; v != nullptr; v = v->next) {
        if (v->voiceNumber == t->voiceNumber) v->muted = 1;
      }
    } else if (StartsWith(q, "instrument=")) {
      const char *n = q + 11;
      const int instrument = ReadNumber(n, 0);
      if (instrument >= 1 && instrument <= 128 && t->voiceNumber >= 1 && t->voiceNumber <= 32)
        SetVoiceInstrument(h, t->voiceNumber, instrument);
    }
  }
}

// Carries out one MIDI directive, from a line of its own or from an inline field. terminator is
// the character that may follow a name without arguments: '%' for a line, ']' for an inline field.
void Reader::Directive(const char *text, char terminator) {
  const char *p = SkipBlanks(text);
  // Remembered because several branches switch drums or chords, and the time of the change is
  // marked once for all of them at the end.
  const int oldDrums = h.drumsOn, oldChords = h.gchordsOn;
  if (IsDirective(p, "bassprog", terminator, true)) {
    h.bassProgram = GetProgram(p + 8) + 1;
  } else if (IsDirective(p, "bassvol", terminator, true)) {
    h.bassVolume = GetMidiNumber(p + 7);
  } else if (IsDirective(p, "beatstring", terminator, true)) {
    SetBeatString(h, p + 10);
  } else if (IsDirective(p, "beat", terminator, true)) {
    SetBeat(h, p + 4);
  } else if (IsDirective(p, "chordname", terminator, true)) {
    ChordNameDirective(h, p);
  } else if (IsDirective(p, "chordprog", terminator, true)) {
    h.chordProgram = GetProgram(p + 9) + 1;
  } else if (IsDirective(p, "chordvol", terminator, true)) {
    h.chordVolume = GetMidiNumber(p + 8);
  } else if (IsDirective(p, "droneoff", terminator, false)) {
    h.droneOn = 0;
  } else if (IsDirective(p, "droneon", terminator, false)) {
    h.droneOn = 1;
  } else if (IsDirective(p, "drone", terminator, true)) {
    DroneDirective(h, p);
  } else if (IsDirective(p, "drumoff", terminator, false)) {
    h.drumsOn = 0;
  } else if (IsDirective(p, "drumon", terminator, false)) {
    h.drumsOn = 1;
  } else if (IsDirective(p, "drum", terminator, true)) {
    DrumDirective(h, p);
  } else if (IsDirective(p, "gchordoff", terminator, false)) {
    h.gchordsOn = 0;
  } else if (IsDirective(p, "gchordon", terminator, false)) {
    h.gchordsOn = 1;
  } else if (IsDirective(p, "gchord", terminator, true) || IsDirective(p, "gchord", terminator, false)) {
    const char *q = SkipBlanks(p + 6);
    if (StartsWith(q, "on") && (q[2] == 0 || Blank(q[2]))) h.gchordsOn = 1;
    else if (StartsWith(q, "off") && (q[3] == 0 || Blank(q[3]))) h.gchordsOn = 0;
    else StorePattern(h.gchordPattern, q, "fbcz0123456789ghijGHIJ");
  } else if (IsDirective(p, "channel", terminator, true)) {
    ChannelDirective(h, p);
  } else if (IsDirective(p, "program", terminator, true)) {
    ProgramDirective(h, p);
  } else if (IsDirective(p, "voice", terminator, true)) {
    VoiceDirective(h, p);
  } else if (IsDirective(p, "legato", terminator, false) || IsDirective(p, "legato", terminator, true)) {
    Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
    if (t == nullptr) return;
    const char *q = SkipBlanks(p + 6);
    t->legato = StartsWith(q, "off") ? 0 : 1;
    gap = t->legato ? 0 : 1;
  }
  // Switching drums or chords on or off marks the time in their tracks.
  if (h.drumsOn != oldDrums) {
    Track *d = h.drumTrack != nullptr ? h.drumTrack : h.tracks;
    AddDrumSync(h, d, h.trackTime);
    // Prelude then picks the drum track anew the next time drums are on.
    if (!h.drumsOn) h.drumTrack = nullptr;
  }
  if (h.gchordsOn != oldChords && h.gchordTrack != nullptr) AddChordSyncs(h, h.gchordTrack, h.trackTime);
}

// Scales a volume by the stress of the beat at the clock. With volume 120 and the default stresses
// the first beat gives 120 * 127 / 128 = 119 and later ones 120 * 125 / 128 = 117, because an
// accent interval of 1 accents them all.
int Reader::BeatVolume(int v) const {
  const uint64_t beatUnit = static_cast<uint64_t>(kSpeed) * h.tempoFactor * 3072 /
                            (static_cast<uint64_t>(h.tempoDivider) * (meterDen > 0 ? meterDen : 1));
  // Beats are counted from the last bar line, so barStart must be right before a note is read.
  const uint64_t beat = beatUnit ? (h.trackTime >= barStart ? h.trackTime - barStart : 0) / beatUnit : 0;
  int stress;
  if (h.beatString != nullptr) {
    // Past the end of the beat string the stress is that of an unknown letter, nine tenths of the
    // weak beat.
    const char c = beat < strlen(h.beatString) ? h.beatString[beat] : 0;
    stress = c == 'f'   ? h.beatVolumes[0]
             : c == 'm' ? h.beatVolumes[1]
             : c == 'p' ? h.beatVolumes[2]
                        : h.beatVolumes[2] * 9 / 10;
  } else {
    stress = beat == 0 ? h.beatVolumes[0] : beat % h.beatVolumes[3] == 0 ? h.beatVolumes[1] : h.beatVolumes[2];
  }
  return v * stress / 128;
}

// The element of a bar pattern playing at offset into the bar: its index and the units before it.
void FindElement(const char *pattern, uint32_t barLength, int units, uint32_t offset, size_t &index, int &before) {
  // Walks the letter and count pairs from the start of the bar. With eight elements of one unit in
  // a bar of 8000 ticks, offset 2500 passes two elements and stops at index 4, the third pair,
  // with 2 units before it.
  index = 0;
  before = 0;
  uint64_t used = 0;
  for (;;) {
    if (pattern[index] == 0) {
      index = 0;
      before = 0;
    }
    const int count = pattern[index + 1] - '0';
    const uint64_t length = static_cast<uint64_t>(count) * barLength / units;
    // An element without length would never move the walk on, so it ends here too.
    if (used + length > offset || length == 0) return;
    used += length;
    before += count;
    index += 2;
    if (used > barLength * 2ull) return;
  }
}

uint32_t BarOffset(uint32_t s, uint32_t barStart, uint32_t barLength) {
  // The accompaniment may have stopped before this bar began. With bars of 100 ticks, time 970 and
  // a bar start at 1000 the result is 100 - 30 = 70, the same place in the bar before.
  return s >= barStart ? (s - barStart) % barLength : barLength - (barStart - s) % barLength;
}

// Plays the last chord symbol through the bar pattern, from where the accompaniment stopped up to
// time. It is called after each note, so a new symbol takes effect from its own place on and what
// lies before it has been played with the old one.
void Reader::RenderChords(uint32_t time) {
  Track *ct = h.gchordTrack;
  if (ct == nullptr || h.barLength == 0) return;
  const Event *chord = h.lastChord;
  if (chord == nullptr) return;
  const char *pattern = h.gchordPattern;
  const int units = PatternUnits(pattern);
  // An odd length means a count of several digits, so the text no longer consists of pairs and
  // cannot be stepped through by two.
  if (units == 0 || strlen(pattern) % 2 != 0) return;
  // Where the accompaniment stopped: the latest end among the sub-tracks (made only when they play).
  uint32_t s = 0;
  for (int k = 1; k <= 7; ++k) {
    const Track *sub = FindVoiceTrack(h, ct, k);
    // A sub-track that has not played yet counts from the chord symbol. Rests leave no event, so a
    // rest at the end of one call is simply walked over again in the next.
    const uint32_t last = sub != nullptr && sub->tail != nullptr ? sub->tail->tick : chord->tick;
    if (last > s) s = last;
  }
  if (s > time) return;
  size_t index;
  int before;
  FindElement(pattern, h.barLength, units, BarOffset(s, barStart, h.barLength), index, before);
  const int name = chord->params[2], root = chord->params[3], bass = chord->params[4];
  const int count = h.chordLengths[name];
  uint32_t start = s;
  if (time > kSongTicks) time = kSongTicks;
  // The last element may end after time; the next call then starts from that later note-off.
  while (start < time) {
    if (pattern[index] == 0) index = 0;
    const char element = pattern[index];
    const uint32_t length = static_cast<uint32_t>(static_cast<uint64_t>(pattern[index + 1] - '0') * h.barLength /
                                                  units);
    // Also ends the loop for a count of 0, which would not move start forward.
    if (length < kMinElement) break;
    const uint32_t end = start + length;
    auto play = [&](int subTrack, int program, int vol, int pitch) {
      Track *sub = VoiceTrack(h, ct, subTrack);
      if (sub == nullptr) return;
      sub->instrument = static_cast<uint8_t>(program);
      // A muted track still gets its events, at volume 0, so the place where the accompaniment
      // stopped stays known.
      AddDroneNote(h, sub, start, pitch, sub->muted ? 0 : vol);
      AddNoteOff(h, sub, end);
    };
    switch (element) {
      case 'f': play(2, h.bassProgram, h.bassVolume, bass + 35); break;
      // The root goes to the bass sub-track, and the fall-through adds the other notes of the
      // chord.
      case 'b': play(2, h.bassProgram, h.bassVolume, root + 47 + h.chordNotes[name][0]); [[fallthrough]];
      case 'c':
        // Notes 1 to 5 go to sub-tracks 3 to 7; chord names hold at most 6 notes.
        for (int k = 1; k < count; ++k) play(k + 2, h.chordProgram, h.chordVolume, root + 47 + h.chordNotes[name][k]);
        break;
      case 'g':
      case 'h':
      case 'i':
      case 'j':
      case 'G':
      case 'H':
      case 'I':
      case 'J': {
        // g, h, i and j play the first to fourth note of the chord alone, and the capitals play
        // the same notes an octave lower. A chord with fewer notes stays silent there.
        const int k = tolower(element) - 'g';
        if (count > k) {
          play(k + 3, h.chordProgram, h.chordVolume, root + 47 + h.chordNotes[name][k] - (isupper(element) ? 12 : 0));
        }
        break;
      }
      default: break;
    }
    start = end;
    index += 2;
  }
}

// Fills the drum track up to time from where its last event ended, or from the bar line when it
// has none.
void Reader::RenderDrums(uint32_t time) {
  Track *dt = h.drumTrack;
  if (dt == nullptr || h.barLength == 0) return;
  const char *pattern = h.drumPattern;
  const int units = PatternUnits(pattern);
  if (units == 0 || strlen(pattern) % 2 != 0) return;
  Track *sub = VoiceTrack(h, dt, 8);
  if (sub == nullptr) return;
  uint32_t start = sub->tail != nullptr ? sub->tail->tick : barStart;
  size_t index;
  int before;
  FindElement(pattern, h.barLength, units, BarOffset(start, barStart, h.barLength), index, before);
  int strike = 0;
  // Instruments and velocities are stored per strike and not per element, so the strikes before
  // the starting point must be counted to use the right entry.
  for (size_t i = 0; i < index; i += 2) strike += pattern[i] == 'd';
  if (time > kSongTicks) time = kSongTicks;
  while (start < time) {
    if (pattern[index] == 0) {
      index = 0;
      strike = 0;
    }
    const uint32_t length = static_cast<uint32_t>(static_cast<uint64_t>(pattern[index + 1] - '0') * h.barLength /
                                                  units);
    if (length < kMinElement) break;
    const uint32_t end = start + length;
    if (pattern[index] == 'd' && strike < 80) {
      const int key = h.drumInstruments[strike];
      sub->instrument = static_cast<uint8_t>(pat_gm_drumnr(key - 1));
      AddDroneNote(h, sub, start, pat_gm_drumnote(key), sub->muted ? 0 : h.drumVelocities[strike]);
      AddNoteOff(h, sub, end);
      ++strike;
    }
    start = end;
    index += 2;
  }
}

// Brings chords and drums up to the clock. Only the track that owns them triggers this, so notes
// of other voices do not render the same time twice.
void Reader::Accompany(Track *t) {
  if (h.gchordsOn && t == h.gchordTrack) RenderChords(h.trackTime);
  if (h.drumsOn && t == h.drumTrack) RenderDrums(h.trackTime);
}

}  // namespace

// ---- Note text ----

namespace {

// Reads a length: digits give num, each '/' doubles a divisor, digits after the slashes give den.
int NoteLength(const char *p, uint64_t &num, uint64_t &den) {
  const char *start = p;
  // "3/2" gives 3 over 2, "/" gives 1 over 2, and "//" gives 1 over 4. p is a copy here, so the
  // caller has to add the returned number of characters.
  num = static_cast<uint64_t>(ReadNumber(p, 1));
  uint64_t divisor = 1;
  while (*p == '/') {
    divisor *= 2;
    ++p;
    // Keeps a long row of slashes from overflowing the divisor.
    if (divisor > 1024) divisor = 1024;
  }
  if (divisor > 1 && isdigit(static_cast<unsigned char>(*p)))
    den = static_cast<uint64_t>(ReadNumber(p, 1)) * divisor / 2;
  else den = divisor;
  // Neither part may be 0, since callers divide by them and by products of them.
  if (num == 0) num = 1;
  if (den == 0) den = 1;
  return static_cast<int>(p - start);
}

// Ticks of a note that lasts num / den unit lengths. With a unit of 1/8, factor 2 and divider 1 a
// plain note takes 3072 * 2 / 8 = 768 times kSpeed.
uint64_t Reader::Duration(uint64_t num, uint64_t den) const {
  const uint64_t top = num * static_cast<uint64_t>(unitNum > 0 ? unitNum : 1) * 3072 * kSpeed * h.tempoFactor;
  const uint64_t bottom = static_cast<uint64_t>(unitDen > 0 ? unitDen : 1) * den * h.tempoDivider;
  const uint64_t d = bottom ? top / bottom : 0;
  // A tune's time is 32 bits: no single note may pass a day of music.
  return d > (1u << 28) ? (1u << 28) : d;
}

// Tuplet, broken rhythm and fermata applied to a length read at p (after its length characters);
// returns the duration with the grace notes' time taken off, and moves p past the rhythm mark.
int Reader::Fit(uint64_t &num, uint64_t &den, const char *&p) {
  // In a triplet each note is scaled by 2 / 3, and tupletR counts down so that the scaling ends by
  // itself.
  if (tupletR > 0) {
    num *= static_cast<uint64_t>(tupletQ);
    den *= static_cast<uint64_t>(tupletP);
    --tupletR;
  }
  p = SkipBlanks(p);
  // The previous note's mark lengthens or halves this one.
  if (broken == '<') {
    num *= 3;
    den *= 2;
  } else if (broken == '>') {
    den *= 2;
  }
  const int was = broken;
  // In "A>B" A becomes 3/2 and B, by way of broken, 1/2; in "A<B" it is the other way round. The
  // pair keeps its total length.
  if (*p == '>' && was == 0) {
    num *= 3;
    den *= 2;
    broken = '>';
    ++p;
  } else if (*p == '<' && was == 0) {
    den *= 2;
    broken = '<';
    ++p;
  } else if (*p == '>' || *p == '<') {
    broken = *p == '>' ? '<' : '>';
    ++p;
  } else {
    broken = 0;
    // A hornpipe swings without written marks: a note of exactly one unit is treated as if '>'
    // followed it, and the next one is shortened in turn.
    if (was == 0 && hornpipe && unitNum == 1 && unitDen == 8 && num == den) {
      num *= 3;
      den *= 2;
      broken = '>';
    }
  }
  // Halving both parts keeps the ratio nearly the same and the later products within 64 bits.
  // Rounding up keeps either part from reaching 0.
  while (num > (1u << 20) || den > (1u << 20)) {
    num = (num + 1) / 2;
    den = (den + 1) / 2;
  }
  return 0;
}

// A rest ends the ties of all tracks of the voice, because chord notes and overlays may hold some
// of them.
void Reader::ClearVoiceTies(const Track *t) {
  for (Track *v = h.tracks; v != nullptr && t != nullptr; v = v->next) {
    if (v->voiceNumber == t->voiceNumber) v->pendingTie = nullptr;
  }
}

void Reader::TieAcrossAccidental(char letter, int d, int &note, int &octave, const Event *tie) {
  // The tied pitch counts as an accidental (kept for the letter to the bar line) only where it is no note
  // of the key: blank at the letter's slot an octave away, which this bar's accidentals on the letter leave.
  const char *at = strchr(layout, letter);
  if (at == nullptr) return;
  int from = static_cast<int>(at - layout);
  // A letter found in the second copy has the same pitch 25 slots earlier.
  if (from >= static_cast<int>(kLayout)) from -= kLayout;
  const int to = from + d, other = isupper(static_cast<unsigned char>(letter)) ? to + 12 : to - 12;
  if (to < 0 || to >= static_cast<int>(kLayout) || other < 0 || other >= static_cast<int>(kLayout) ||
      layout[other] != ' ')
    return;
  // Moving the letter makes later notes on it in this bar take the tied pitch as well.
  layout[at - layout] = ' ';
  layout[to] = letter;
  note = tie->params[0];
  octave = tie->params[1];
}

// Reads accidentals, letter and octave marks at p and starts the note, or lengthens a tied one. It
// returns the index of the last character read, so callers add 1: "^c'" gives 2, and an end of
// text gives -1 and moves nothing. t may be switched to another track of the voice, and the
// note-off must go to that one.
int Reader::AddNoteOn(Track *&t, const char *p, uint32_t time, int vol, uint8_t fx, uint8_t fxArg) {
  const char *start = p;
  int accidental = 0;
  bool hasAccidental = false;
  while (*p == '^' || *p == '_' || *p == '=') {
    hasAccidental = true;
    if (*p == '^') ++accidental;
    else if (*p == '_') --accidental;
    ++p;
  }
  if (accidental > 2) accidental = 2;
  if (accidental < -2) accidental = -2;
  if (hasAccidental && *p == '"') {
    Message("strange note encountered scanning %s", h.line);
    return static_cast<int>(p - start) - 1;
  }
  const char letter = *p;
  if (letter == 0) return static_cast<int>(p - start) - 1;
  ++p;
  int position;
  const char *at = strchr(layout, letter);
  if (hasAccidental) {
    const char *natural = strchr(kNatural, letter);
    // An accidental counts from the natural pitch and not from the key: ^F is 6 + 1 = 7 in every
    // key. 26 stands for no note.
    int q = natural != nullptr && letter != ' ' ? static_cast<int>(natural - kNatural) + accidental : 26;
    // Double accidentals cannot leave the layout's two octaves.
    if (q < 0) q = 0;
    if (q > 24 && natural != nullptr) q = 24;
    if (at != nullptr && q <= 24) {
      // Moving the letter lets the accidental hold for the rest of the bar; BarLine restores the
      // layout.
      layout[at - layout] = ' ';
      layout[q] = letter;
    }
    position = q;
  } else {
    position = at != nullptr ? static_cast<int>(at - layout) : 26;
    // Needed when an accidental landed on another letter: ^E takes slot 6 from F, so F is next
    // found at 31 in the second copy, and 31 - 25 = 6.
    if (position >= static_cast<int>(kLayout) && position != 26) position -= kLayout;
  }
  int octave = 3, note;
  if (position > 24) {
    note = 0;
  } else {
    int v = position + t->transpose;
    // Splits the pitch into octave and note. c at 13 becomes 1 in octave 4, and C at 1 stays in
    // octave 3; both give note 24.
    while (v > 12) {
      v -= 12;
      ++octave;
    }
    while (v < 0) {
      v += 12;
      --octave;
    }
    note = v + 23;
  }
  bool marks = false;
  for (; *p == ',' || *p == '\''; ++p) {
    octave += *p == ',' ? -1 : 1;
    marks = true;
  }
  // The clef's octave shift is settled by the first note of the track. Written without octave
  // marks, the note takes the shift and passes it into the transposition for the rest; written
  // with marks, it shows the text is at pitch, and the shift is dropped.
  if (!marks) {
    octave += t->octaveShift;
    t->transpose += 12 * t->octaveShift;
  }
  t->octaveShift = 0;
  if (octave < 0) octave = 0;
  if (octave > 9) octave = 9;

  // Ties: a voice's track whose tie started before and sounds close to this note takes it.
  Track *tied = nullptr;
  for (Track *v = h.tracks; v != nullptr; v = v->next) {
    const Event *e = v->pendingTie;
    // Only a tie that began before this time counts, so notes of the same chord do not tie to each
    // other.
    if (v->voiceNumber != t->voiceNumber || e == nullptr || e->tick >= time || e->params[1] != octave) continue;
    const int d = e->params[0] - note;
    if (d >= -2 && d <= 2) {
      tied = v;
      break;
    }
  }
  if (tied != nullptr && tied != t) {
    // The note goes to the track that holds its tie. That track remembers which one it was taken
    // from, so a later note which finds its own track used is sent there in exchange. Prepare
    // resets these marks before each note or chord.
    tied->tiedSubTrack = t->subTrack;
    t = h.currentTrack = tied;
  } else if (tied == nullptr && t->tiedSubTrack != t->subTrack) {
    Track *other = VoiceTrack(h, t, t->tiedSubTrack);
    if (other != nullptr) t = other;
  }
  if (Event *tie = t->pendingTie) {
    const int d = tie->params[0] - note;
    if (d != 0 && d >= -2 && d <= 2 && tie->params[1] == octave) TieAcrossAccidental(letter, d, note, octave, tie);
    if (tie->params[0] == note && tie->params[1] == octave) {
      // The tied note's end, its first note-off, becomes a hold; none lies before the last hold made.
      uint64_t steps = 0;
      // The search goes on from the last hold, so a long chain of ties does not walk through the
      // same events again for each note.
      for (Event *e = t->tieHold != nullptr ? t->tieHold->next : tie->next; e != nullptr; e = e->next) {
        ++steps;
        if (!e->control() && e->params[3] == 0) {
          // The event keeps its place in the list and only changes its kind, so the note sounds on
          // until the new note-off added by the caller.
          e->params[0] = 1;
          e->params[1] = CmdHold;
          t->tieHold = e;
          break;
        }
      }
      gTieSearchSteps.fetch_add(steps, std::memory_order_relaxed);
      tie->tieContinued = 1;
      const char *q = p;
      while (*q == '/' || isdigit(static_cast<unsigned char>(*q))) ++q;
      // The tie stays open only if this note is itself followed by '-', which stands behind its
      // length.
      if (*q != '-') t->pendingTie = nullptr;
      return static_cast<int>(p - start) - 1;
    }
  }
  t->pendingTie = nullptr;
  const uint8_t params[6] = {static_cast<uint8_t>(note),
                             static_cast<uint8_t>(octave),
                             static_cast<uint8_t>(pat_gmtosmp(t->instrument)),
                             static_cast<uint8_t>(DynamicVolume(t, time, vol)),
                             fx,
                             fxArg};
  // A note-off at the same tick is overwritten, because the new note ends the old one anyway and
  // two events would compete for one row.
  if (t->tail != nullptr && !t->tail->control() && t->tail->params[3] == 0 && t->tail->tick == time) {
    memcpy(t->tail->params, params, 6);
  } else {
    AddEvent(h, t, NewEvent(h, time, params));
  }
  return static_cast<int>(p - start) - 1;
}

// Gives the volume of a dynamic mark and stores it in the track: p is 45, pp 30 and ppp 15; f is
// 120, ff 125 and more 127. Any other word leaves the volume as it is.
int Reader::Dynamics(Track *t, const char *p) {
  int v = -1;
  if (StartsWith(p, "mp")) v = 75;
  else if (StartsWith(p, "mf")) v = 90;
  else if (StartsWith(p, "sfz")) v = 100;
  else if (*p == 'p') {
    int k = 0;
    while (p[k] == 'p') ++k;
    v = 60 - 15 * k;
    if (v < 1) v = 1;
  } else if (*p == 'f') {
    int k = 0;
    while (p[k] == 'f') ++k;
    v = 105 + 15 * k;
    v = v == 135 ? 125 : v > 135 ? 127 : v;
  }
  if (v < 0 || t == nullptr) return volume;
  t->volume = static_cast<uint8_t>(v);
  // A mark in the first track applies to the main tracks of all voices, not to accompaniment,
  // drums or drones.
  if (t == h.tracks) {
    for (Track *o = h.tracks; o != nullptr; o = o->next) {
      if (o->subTrack == 0 || o->subTrack >= 11) o->volume = static_cast<uint8_t>(v);
    }
  }
  return v;
}

// Starts or ends a volume slide on all tracks: 1 rising, -1 falling, 0 ended, -2 fading out, 2
// reset. A fade holds against every other kind, and only the reset at the start of a tune body
// lifts it.
void Reader::GlobalSlide(uint32_t time, int kind) {
  Track *first = h.tracks;
  const bool firstFading = first != nullptr && first->slideDirection == -2;
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    if (kind != 0) t->slideStart = time;
    if (kind == 2) t->slideDirection = 0;
    else if (kind <= 1 && t->slideDirection != -2) t->slideDirection = kind;
  }
  if (kind == -2 && first != nullptr && !firstFading && LastTime(first) >= time) {
    for (Event *e = first->head; e != nullptr; e = e->next) {
      // Jumps already placed at or after the start of the fade are marked as well, because other
      // jumps get their fading form only when they are written during a fade.
      if (e->tick < time || !e->control() || e->command() != CmdJump) continue;
      e->params[5] = static_cast<uint8_t>((e->params[5] & ~1u) | 1u);
    }
  }
}

// Handles the word between two '!' or '+' marks and returns the place after it. Signs that direct
// playback go to the first track with a pattern break, so a jump can land on a pattern start,
// while ornaments are only noted for the next note.
const char *Reader::Decoration(const char *p, char close) {
  const char *end = strchr(p, close);
  if (end == nullptr) return p + strlen(p);
  const size_t n = static_cast<size_t>(end - p);
  // Compares the whole word, so "trill" and "trill(" stay apart.
  auto is = [&](const char *name) { return strlen(name) == n && strncmp(p, name, n) == 0; };
  Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
  if (t == nullptr) return end + 1;
  const uint32_t now = h.trackTime;
  const uint8_t fadeJump = t->slideDirection == -2 ? 1 : 0;
  if (is("coda")) {
    // The quoted words "to coda" just before have already placed the sign.
    if (coda != -1) {
      AddControl(h, h.tracks, now, CmdPartBreak);
      AddControl(h, h.tracks, now, CmdCoda);
    }
  } else if (is("arpeggio")) {
    arpeggio = true;
  } else if (is("crescendo(") || is("<(")) {
    GlobalSlide(now, 1);
  } else if (is("crescendo)") || is("<)") || is("diminuendo)") || is(">)")) {
    GlobalSlide(now, 0);
  } else if (is("diminuendo(") || is(">(")) {
    GlobalSlide(now, -1);
  } else if (is("upbow") || is("downbow")) {
    effect = EffectBow;
    effectArgument = is("upbow") ? 1 : 0;
  } else if (is("trill")) {
    effect = EffectTrill;
    effectArgument = 0;
  } else if (is("trill(")) {
    effect = EffectTrill;
    // 255 marks an effect that lasts; Note keeps it instead of clearing it after one note.
    effectArgument = 255;
  } else if (is("trill)")) {
  } else if (is("accent") || is("emphasis") || is(">")) {
    effect = EffectAccent;
  } else if (is("fermata")) {
    fermata = true;
  } else if (is("fine")) {
    AddControl(h, h.tracks, now, CmdPartBreak);
    AddControl(h, h.tracks, now, CmdFine);
  } else if (is("segno")) {
    AddControl(h, h.tracks, now, CmdPartBreak);
    AddControl(h, h.tracks, now, CmdSegno);
  } else if (is("tocoda")) {
    AddControl(h, h.tracks, now, CmdPartBreak);
    AddControl(h, h.tracks, now, CmdToCoda);
  } else if (is("D.C.") || is("dacapo") || is("dacoda")) {
    AddControl(h, h.tracks, now, CmdJump);
    if (Event *j = h.tracks->tail) j->params[5] = static_cast<uint8_t>(JumpDaCapo + fadeJump);
    AddControl(h, h.tracks, now, CmdPartBreak);
  } else if (is("D.S.")) {
    AddControl(h, h.tracks, now, CmdJump);
    if (Event *j = h.tracks->tail) j->params[5] = static_cast<uint8_t>(JumpDalSegno + fadeJump);
    AddControl(h, h.tracks, now, CmdPartBreak);
  } else {
    // Between '!' marks, only a word closed before any bar, bracket, colon or blank is a dynamic mark.
    for (size_t i = 0; close == '!' && i < n; ++i) {
      // Returning p passes over the single mark only, and the text behind it is read as notes.
      if (strchr("|[:] ", p[i]) != nullptr) return p;
    }
    volume = Dynamics(t, p);
  }
  coda = 0;
  return end + 1;
}

}  // namespace

namespace {

bool NoteStart(char c) { return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G') || c == '^' || c == '_' || c == '='; }

// Text between double quotes: a chord symbol for the accompaniment, or an annotation.
const char *Reader::ChordText(const char *p) {
  const char *close = strchr(p, '"');
  const char *end = close != nullptr ? close : p + strlen(p);
  // A leading sign or digit marks an annotation, which is not looked up as a chord but is still
  // searched for "fade" and "to coda" below.
  if (*p && strchr("_^<>@", *p) == nullptr && !isdigit(static_cast<unsigned char>(*p))) {
    Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
    // The first voice with a chord symbol carries the accompaniment; symbols in other voices are
    // ignored.
    if (t != nullptr && h.gchordTrack == nullptr) h.gchordTrack = VoiceTrack(h, t, 0);
    if (t != nullptr && h.gchordTrack != nullptr && t->voiceNumber == h.gchordTrack->voiceNumber) {
      const char *q = p;
      if (*q == '(') ++q;
      // Reads a letter with its sharp or flat as a place in the natural layout: "F#" is 7 and "Bb"
      // is 11.
      auto place = [&](const char *&r) {
        const char *at = *r && *r != ' ' ? strchr(kNatural, toupper(static_cast<unsigned char>(*r))) : nullptr;
        int v = at != nullptr ? static_cast<int>(at - kNatural) : 1;
        if (*r) ++r;
        if (*r == '#') {
          ++v;
          ++r;
        } else if (*r == 'b') {
          --v;
          ++r;
        }
        return v;
      };
      const int root = place(q);
      char name[8] = {};
      size_t n = 0;
      while (q < end && *q != ' ' && *q != '(' && *q != ')' && *q != '/') {
        if (n < sizeof name - 1) name[n] = *q;
        // n counts on past the buffer, so a name that was cut is never taken for a shorter one in
        // the table.
        ++n;
        ++q;
      }
      int bass = root;
      if (*q == '/' && q < end) {
        ++q;
        bass = place(q);
      }
      int k = 0;
      while (k < h.chordCount && (n >= sizeof name || strcmp(h.chordNames[k], name) != 0)) ++k;
      if (k < h.chordCount) {
        // "Am7/G" stores the index of "m7", root 10 and bass 8. Without a slash the bass is the
        // root.
        const uint8_t params[6] = {
            1, CmdChord, static_cast<uint8_t>(k), static_cast<uint8_t>(root), static_cast<uint8_t>(bass), 0};
        Event *e = NewEvent(h, h.trackTime, params);
        AddEvent(h, h.gchordTrack, e);
        if (e != nullptr) h.lastChord = e;
      } else {
        char text[64];
        snprintf(text, sizeof text, "%.*s", static_cast<int>(end - p), p);
        Message("Failure: unrecognized chordname %s", text);
      }
    }
  }
  for (const char *q = p; q < end; ++q) {
    if (StartsWithNoCase(q, "fade") && !(h.tracks != nullptr && h.tracks->slideDirection == -2))
      GlobalSlide(h.trackTime, -2);
    if (StartsWithNoCase(q, "to coda")) {
      Track *first = CheckTrack(h, h.tracks);
      AddControl(h, first, h.trackTime, CmdPartBreak);
      AddControl(h, first, h.trackTime, CmdToCoda);
      // Only when the text ends with these words may a coda mark follow directly.
      coda = q + 7 == end && close != nullptr ? -1 : 0;
    }
  }
  if (close == nullptr) {
    // Line goes on with the body after the next quote, on whichever line that comes.
    state = InChordText;
    return end;
  }
  return close + 1;
}

const char *Reader::Variant(const char *p, Track *t) {
  int n = ReadNumber(p, 1);
  // One bit per ending: "1,3" gives bits 1 and 3, a mask of 10, and "1-3" gives 14. Numbers from
  // 32 up have no bit and are dropped.
  uint32_t mask = n < 32 ? 1u << n : 0;
  for (;;) {
    if (*p == ',') {
      ++p;
      n = ReadNumber(p, 1);
      if (n < 32) mask |= 1u << n;
    } else if (*p == '-') {
      ++p;
      const int to = ReadNumber(p, n);
      for (int k = n + 1; k <= to && k < 32; ++k) mask |= 1u << k;
      n = to;
    } else {
      break;
    }
  }
  AddControl(h, t, h.trackTime, CmdPartBreak);
  AddControl(h, t, h.trackTime, CmdVariant, static_cast<int32_t>(mask));
  return p;
}

const char *Reader::BarLine(const char *p) {
  Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
  if (t == nullptr) return p + 1;
  // Must come before barStart moves: the renderers find their place in the pattern from the start
  // of the bar that ends here.
  Accompany(t);
  KeyLayout(keyRow, layout);
  memcpy(layout + kLayout, layout, kLayout);
  barStart = h.trackTime;
  // The bar line ends an overlay or a chord's extra track, and the next bar starts on the voice's
  // main track.
  if (t->subTrack != 0) t = h.currentTrack = VoiceTrack(h, t, 0);
  ++p;
  if (*p == ':') {
    AddControl(h, h.tracks, h.trackTime, CmdPartBreak);
    AddControl(h, h.tracks, h.trackTime, CmdLoopStart);
    return p + 1;
  }
  if (isdigit(static_cast<unsigned char>(*p))) return Variant(p, h.tracks);
  return p;
}

const char *Reader::InlineField(const char *p) {
  // p is at the field letter after '['.
  const char field = *p;
  const char *text = p + 2;
  const char *close = strchr(text, ']');
  // Without a closing bracket the field takes the rest of the line. The handlers work on a copy
  // that ends before the bracket.
  const size_t n = close != nullptr ? static_cast<size_t>(close - text) : strlen(text);
  char *copy = Copy(text, n);
  if (copy == nullptr) return text + n;
  switch (field) {
    case 'K': SetKey(copy, false); break;
    case 'M': SetMeter(copy); break;
    case 'Q': {
      CheckTrack(h, h.tracks);
      SetTempo(copy, false, true);
      break;
    }
    case 'P':
      if (parts != nullptr) {
        AddControl(h, h.tracks, h.trackTime, CmdPartBreak);
        PartLabel(copy);
      }
      break;
    case 'V': SetVoice(copy, true); break;
    case 'I':
      if (StartsWith(SkipBlanks(copy), "MIDI")) Directive(SkipBlanks(copy) + 4, ']');
      break;
    default: break;
  }
  free(copy);
  return close != nullptr ? close + 1 : text + n;
}

// Closes every note, rest and chord: it marks the time in the track, lets the accompaniment catch
// up, and drops the marks that apply to one note only.
void Reader::AfterNote(Track *t) {
  AddSync(h, t, h.trackTime);
  Accompany(t);
  fermata = false;
  arpeggio = false;
}

// Reads the music of one line, one sign at a time. Each branch has to move p forward or return.
void Reader::Body(const char *line) {
  const char *p = line;
  const char *resume = nullptr;  // where the line goes on after a user macro's text
  while (!h.failed) {
    if (*p == 0) {
      if (resume == nullptr) break;
      p = resume;
      resume = nullptr;
      continue;
    }
    const char c = *p;
    // Macro text is not searched for further macros while resume is set, so a macro that names
    // itself ends. A letter before a colon is a field and is left alone.
    if (isalpha(static_cast<unsigned char>(c)) && p[1] != ':' && resume == nullptr) {
      const Macro *m = h.userMacros;
      while (m != nullptr && !(m->name[0] == c && m->name[1] == 0)) m = m->next;
      if (m != nullptr) {
        resume = p + 1;
        p = m->subst;
        continue;
      }
    }
    Track *t = h.currentTrack;
    switch (c) {
      case '!':
      case '+': p = Decoration(p + 1, c); continue;
      case '"':
        p = ChordText(p + 1);
        if (state == InChordText) return;
        continue;
      case '%':
      case '\\': return;
      // An overlay: the clock goes back to the start of the bar and the notes go to another track
      // of the same voice. Sub-tracks 1 to 7 belong to the chords, 8 to the drums, and 9 and 10 to
      // the drones, so overlays begin at 11.
      case '&': {
        t = h.currentTrack = CheckTrack(h, t);
        if (t == nullptr) return;
        h.trackTime = barStart;
        const int next = t->subTrack == 0 ? 11 : t->subTrack + 1;
        t = VoiceTrack(h, t, next > 250 ? 250 : next);
        if (t != nullptr) h.currentTrack = t;
        coda = 0;
        ++p;
        continue;
      }
      case '(':
        coda = 0;
        if (isdigit(static_cast<unsigned char>(p[1]))) {
          ++p;
          tupletP = ReadNumber(p, 3);
          if (tupletP > 64) tupletP = 64;
          // The usual time for a tuplet without a written one: "(3" puts 3 notes in the time of 2.
          // For 5, 7 or 9 notes the unit length decides between 3 and 2.
          tupletQ = (tupletP == 2 || tupletP == 4 || tupletP == 8) ? 3
                    : (tupletP == 3 || tupletP == 6)               ? 2
                    : unitDen == 8                                 ? 3
                                                                   : 2;
          tupletR = tupletP;
          if (*p == ':') {
            ++p;
            // "(3::2" leaves the time at its usual value and only sets the number of notes.
            if (*p == ':') {
              ++p;
              tupletR = ReadNumber(p, tupletP);
            } else {
              tupletQ = ReadNumber(p, tupletQ);
              if (*p == ':') {
                ++p;
                tupletR = ReadNumber(p, tupletP);
              }
            }
          }
          if (tupletQ <= 0 || tupletQ > 64) tupletQ = 2;
          if (tupletP <= 0) tupletP = 3;
        } else {
          // Without a digit it is a slur, whose notes run into each other.
          gap = 0;
          ++p;
        }
        continue;
      case ')':
        coda = 0;
        gap = (t != nullptr && t->legato) ? 0 : 1;
        ++p;
        continue;
      case ':': {
        coda = 0;
        t = h.currentTrack = CheckTrack(h, t);
        if (t == nullptr) return;
        AddControl(h, h.tracks, h.trackTime, CmdJump);
        if (Event *j = h.tracks->tail)
          j->params[5] = static_cast<uint8_t>(t->slideDirection == -2 ? JumpRepeatFade : JumpRepeat);
        // The break ends the pattern at the repeat sign, so the jump stands at the end of a
        // pattern and the music after it starts a new one.
        AddControl(h, h.tracks, h.trackTime, CmdPartBreak);
        ++p;
        if (*p == ':') {
          AddControl(h, h.tracks, h.trackTime, CmdLoopStart);
          ++p;
        }
        continue;
      }
      case '[':
        coda = 0;
        if (isalpha(static_cast<unsigned char>(p[1])) && p[2] == ':') {
          p = InlineField(p + 1);
          continue;
        }
        if (isdigit(static_cast<unsigned char>(p[1]))) {
          t = h.currentTrack = CheckTrack(h, t);
          if (t == nullptr) return;
          p = Variant(p + 1, h.tracks);
          continue;
        }
        if (NoteStart(p[1])) {
          p = ChordNotes(p + 1);
          continue;
        }
        ++p;
        continue;
      case '{': p = GraceNotes(p + 1); continue;
      case '|':
        coda = 0;
        p = BarLine(p);
        continue;
      case 'z':
      case 'x':
      case 'Z': p = Rest(p); continue;
      default: break;
    }
    if (NoteStart(c) || c == 'X') {
      // A dot directly before the note makes it staccato.
      p = Note(p, p > line && p[-1] == '.');
      continue;
    }
    // A field letter with a colon in the middle of the music ends the line.
    if (isalpha(static_cast<unsigned char>(c)) && p[1] == ':') return;
    ++p;
  }
}

}  // namespace

namespace {

void Reader::Prepare(Track *t) {
  for (Track *v = h.tracks; v != nullptr; v = v->next) {
    // Undoes the exchange of tracks that ties caused at the note before.
    if (v->voiceNumber == t->voiceNumber) v->tiedSubTrack = v->subTrack;
  }
}

// Takes the time of grace notes off the next note, so that the bar keeps its length. With rows of
// 100 ticks, 500 owed and a note of 300, the note gets 100 and 500 + 100 - 300 = 300 remain for
// the note after it.
uint64_t Reader::StealGrace(uint64_t d) {
  if (fermata) d *= 2;
  if (stolenTime < d) {
    d -= stolenTime;
    stolenTime = 0;
  } else {
    stolenTime = static_cast<uint32_t>(stolenTime + kRowTicks - d);
    d = kRowTicks;
  }
  return d;
}

// Plays one note. The order follows the text: pitch, length, tie, then rhythm marks. t may have
// changed in AddNoteOn, so the tie and the note-off belong to the track it returned.
const char *Reader::Note(const char *p, bool staccato) {
  Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
  if (t == nullptr) return p + 1;
  Prepare(t);
  const int vol = BeatVolume(volume);
  p += AddNoteOn(t, p, h.trackTime, vol, effect, effectArgument) + 1;
  if (effectArgument != 255) effect = EffectNone;
  uint64_t num, den;
  p += NoteLength(p, num, den);
  if (*p == '-') {
    StartTie(t);
    ++p;
  }
  Fit(num, den, p);
  const uint64_t d = StealGrace(Duration(num, den));
  h.trackTime += static_cast<uint32_t>(d);
  uint32_t off = h.trackTime;
  // A note of one row or less keeps its full length, since a cut would leave nothing to hear.
  // Staccato takes away half of the others.
  if (d > kRowTicks) off -= static_cast<uint32_t>(gap + (staccato ? d / 2 : 0));
  AddNoteOff(h, t, off);
  AfterNote(t);
  return p;
}

const char *Reader::Rest(const char *p) {
  Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
  if (t == nullptr) return p + 1;
  const char kind = *p++;
  ClearVoiceTies(t);
  uint64_t num, den;
  p += NoteLength(p, num, den);
  uint64_t d;
  // Z counts whole bars: the length comes from the meter and not from the unit, and tuplets and
  // broken rhythm do not apply.
  if (kind == 'Z') {
    d = num * static_cast<uint64_t>(meterNum) * 3072 * kSpeed * h.tempoFactor /
        (static_cast<uint64_t>(meterDen) * den * h.tempoDivider);
    if (d > (1u << 28)) d = 1u << 28;
    d = StealGrace(d);
    // Whole bars have gone by, so accidentals from the bar before no longer hold.
    KeyLayout(keyRow, layout);
    memcpy(layout + kLayout, layout, kLayout);
  } else {
    Fit(num, den, p);
    d = StealGrace(Duration(num, den));
  }
  h.trackTime += static_cast<uint32_t>(d);
  AfterNote(t);
  return p;
}

// Reads "[...]" with one track for each note: the first on the main track, the others on
// sub-tracks 11 and up. All start together, or spread out for an arpeggio, and the clock moves
// only once, by the length of the last note times the length after the bracket.
const char *Reader::ChordNotes(const char *p) {
  Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
  if (t == nullptr) return p;
  Prepare(t);
  Track *main = VoiceTrack(h, t, 0);
  if (main == nullptr) return p;
  const int vol = BeatVolume(volume);
  // Lengths and note-ons are kept for the first 8 notes; later ones just end with the chord.
  constexpr int kRemembered = 8;
  Track *noteTracks[kRemembered] = {};
  Event *noteOns[kRemembered] = {};
  uint64_t nums[kRemembered], dens[kRemembered];
  uint64_t num = 1, den = 1, shortest = 0;
  int count = 0;
  const uint32_t start = h.trackTime;
  while (NoteStart(*p) && count < 64) {
    Track *nt = VoiceTrack(h, main, count == 0 ? 0 : 10 + count);
    if (nt == nullptr) break;
    Event *before = nt->tail;
    p += AddNoteOn(nt, p, start, vol, effect, effectArgument) + 1;
    p += NoteLength(p, num, den);
    if (*p == '-') {
      StartTie(nt);
      ++p;
    }
    // A shorter note cannot hold a tie that a longer one beside it continues.
    if (count > 0 && count < kRemembered) {
      // Compares num / den of this note with the one before without dividing. If this one is
      // longer, the ties of the other tracks go; if it is shorter, its own does.
      const uint64_t mine = num * dens[count - 1], before = nums[count - 1] * den;
      for (Track *v = h.tracks; v != nullptr && mine != before; v = v->next) {
        if (v->voiceNumber != nt->voiceNumber || v->pendingTie == nullptr) continue;
        if ((mine > before && v != nt) || (mine < before && v == nt)) {
          Message("short notes in chord can not be tied:\n%s", h.line);
          v->pendingTie = nullptr;
        }
      }
    }
    if (count < kRemembered) {
      noteTracks[count] = nt;
      noteOns[count] = nt->tail != before ? nt->tail : nullptr;
      nums[count] = num;
      dens[count] = den;
    }
    const uint64_t length = Duration(num, den);
    if (shortest == 0 || length < shortest) shortest = length;
    ++count;
    p = SkipBlanks(p);
  }
  while (*p && *p != ']') ++p;
  if (*p == ']') ++p;
  uint64_t mnum, mden;
  p += NoteLength(p, mnum, mden);
  const bool tieAll = *p == '-';
  if (tieAll) ++p;
  if (count == 0) return p;
  if (arpeggio && count > 1) {
    // Spreads the notes over the shortest one but by no more than a row each, so the last still
    // sounds before the shortest ends.
    uint64_t step = shortest * mnum / mden / static_cast<uint64_t>(count);
    if (step > kRowTicks) step = kRowTicks;
    for (int j = 1; j < count && j < kRemembered; ++j) {
      if (noteOns[j] != nullptr) noteOns[j]->tick = static_cast<uint32_t>(start + j * step);
    }
  }
  // Here num and den are those of the last note read: in "[c2e2]2" the chord lasts 2 * 2 = 4
  // units.
  uint64_t cnum = num * mnum, cden = den * mden;
  Fit(cnum, cden, p);
  const uint64_t d = StealGrace(Duration(cnum, cden));
  h.trackTime += static_cast<uint32_t>(d);
  const int last = count - 1;
  for (int j = 0; j < count && j < kRemembered; ++j) {
    uint32_t off;
    if (nums[j] * den != num * dens[j]) {
      // A note whose length differs from the last one's is scaled by the ratio. With d = 600 and
      // "[c2e]" the c ends at 600 * 2 = 1200 after the start.
      off = static_cast<uint32_t>(start + d * nums[j] * den / (dens[j] * num));
    } else {
      off = d > kRowTicks ? h.trackTime - gap : h.trackTime;
    }
    if (j == last || nums[j] * den == num * dens[j]) {
      if (tieAll) StartTie(noteTracks[j]);
    }
    AddNoteOff(h, noteTracks[j], off);
  }
  for (int j = kRemembered; j < count; ++j)
    AddNoteOff(h, VoiceTrack(h, main, 10 + j), d > kRowTicks ? h.trackTime - gap : h.trackTime);
  AfterNote(main);
  if (effectArgument != 255) effect = EffectNone;
  return p;
}

// Plays "{...}" at a quarter of the written lengths and moves the clock over them. stolenTime then
// makes the following notes shorter, so the bar comes out even.
const char *Reader::GraceNotes(const char *p) {
  Track *t = h.currentTrack = CheckTrack(h, h.currentTrack);
  if (t == nullptr) return p;
  uint32_t total = 0;
  const int vol = BeatVolume(volume);
  while (*p && *p != '}') {
    if (!NoteStart(*p)) {
      ++p;
      continue;
    }
    const uint32_t at = h.trackTime + total;
    p += AddNoteOn(t, p, at, vol, EffectNone, 0) + 1;
    uint64_t num, den;
    p += NoteLength(p, num, den);
    const uint32_t d = static_cast<uint32_t>(Duration(num, den * 4));
    if (*p == '-') {
      StartTie(t);
      ++p;
    }
    AddNoteOff(h, t, at + d);
    total += d;
  }
  if (*p == '}') ++p;
  stolenTime = total;
  h.trackTime += total;
  if (total != 0) {
    AddSync(h, t, h.trackTime);
    Accompany(t);
  }
  return p;
}

// ---- The driver ----

void Reader::StartHeader() {
  SetParts(h, &parts, nullptr);
  h.gchordPattern[0] = 0;
  if (h.drumsOn && h.drumTrack != nullptr) AddDrumSync(h, h.drumTrack, h.trackTime);
  if (h.gchordTrack != nullptr && !h.gchordsOn) AddChordSyncs(h, h.gchordTrack, h.trackTime);
  h.gchordsOn = 1;
  h.drumsOn = 0;
  state = InHeader;
}

void ResetBeat(Handle &h) {
  SetBeat(h, "");
  SetBeatString(h, "");
}

// Starts the next tune at the present end of the song. Tracks of earlier tunes stay, but lose
// their voice number so that voices of the new tune do not continue them.
void Reader::NewTune(const char *text) {
  song->names[0][0] = 0;
  snprintf(tuneNumber, sizeof tuneNumber, "%d", atoi(text));
  h.droneOn = 0;
  h.droneProgram = 71;
  h.dronePitch1 = 45;
  h.dronePitch2 = 33;
  h.droneVolume1 = h.droneVolume2 = 80;
  droneSounding = false;
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    t->voiceNumber = 0;
    t->startMarker = nullptr;
  }
  h.currentTrack = h.gchordTrack = h.drumTrack = nullptr;
  h.lastChord = nullptr;
  h.voiceCount = 0;
  SetParts(h, &parts, nullptr);
  h.keyTranspose = 0;
  h.gchordsOn = 1;
  h.drumsOn = 0;
  h.songStart = h.trackTime;
  ResetBeat(h);
  h.gchordPattern[0] = 0;
  stolenTime = 0;
  headerTempo = false;
  hornpipe = false;
  gap = 1;
  unitNum = 0;
  unitDen = 1;
  meterNum = meterDen = 1;
  state = InHeader;
}

// Settles what the header left open: unit length, chord pattern and tempo. SetKey calls it, and
// Body relies on its results.
void Reader::EndHeader() {
  if (unitNum == 0) {
    unitNum = 1;
    // The usual rule for the unit: meters below 3/4 take 1/16. 2/4 gives 50 and so 16, while 3/4
    // gives 75 and so 8.
    unitDen = meterNum * 100 / meterDen < 75 ? 16 : 8;
  }
  if (!(unitNum == 1 && unitDen == 8)) hornpipe = false;
  if (h.gchordPattern[0] == 0) {
    const char *pattern;
    const int n = meterNum, d = meterDen;
    if ((n == 2 && d == 2) || (n == 2 && d == 4) || (n == 4 && d == 4)) pattern = "fzczfzcz";
    else if ((n == 3 && d == 2) || (n == 6 && d == 4)) pattern = "fzczczfzczcz";
    else if ((n == 3 && d == 4) || (n == 3 && d == 8)) pattern = "fzczcz";
    else if (n == 6 && d == 8) pattern = "fzcfzc";
    else if (n == 9 && d == 8) pattern = "fzcfzcfzc";
    else if (n == 12 && d == 8) pattern = "fzcfzcfzcfzc";
    else {
      // Other meters take one element per eighth: 5/8 cuts "fzczf" and 5/4, with two per beat,
      // cuts ten. Meters divisible by three use groups of three.
      const char *all = n % 3 ? "fzczfzczfzczfzczfzczfzczfzcz" : "fzcfzcfzcfzcfzcfzcfzcfzcfzc";
      const size_t take = static_cast<size_t>(d == 8 ? n : 2 * n);
      char cut[32];
      snprintf(cut, sizeof cut, "%.*s", static_cast<int>(take < strlen(all) ? take : strlen(all)), all);
      const char *q = cut;
      StorePattern(h.gchordPattern, q, "fbcz0123456789ghijGHIJ");
      pattern = nullptr;
    }
    if (pattern != nullptr) {
      const char *q = pattern;
      StorePattern(h.gchordPattern, q, "fbcz0123456789ghijGHIJ");
    }
  }
  // Another tune before this one set a tempo that would carry on, so the default of 120 quarters a
  // minute is put back: module tempo 240 at a scale of 2/1.
  if (!headerTempo && tempoSeen) {
    h.tempoFactor = 2;
    h.tempoDivider = 1;
    if (h.tracks != nullptr) {
      AddControl(h, h.tracks, h.trackTime, CmdPartBreak);
      AddControl(h, h.tracks, h.trackTime, CmdTempo, 240);
    }
    if (song->defaultTempo == 0) song->defaultTempo = 240;
  }
  // Comes after the tempo is settled, because the bar length depends on the scale.
  ComputeBar();
  for (auto &row : partPatterns) {
    row[0] = kNoPattern;
    row[1] = 0;
  }
  memset(partRowUsed, 0, sizeof partRowUsed);
  h.part = ' ';
  GlobalSlide(h.trackTime, 2);
  barStart = h.trackTime;
  state = InBody;
}

// Ends the current part and opens the next at the end of the first track. A break there makes both
// fall on pattern limits, and each part's row keeps its first pattern and the one after its last.
// Labels that are no capital letter share the final row.
void Reader::PartLabel(const char *text) {
  Track *first = h.tracks != nullptr ? h.tracks : CheckTrack(h, nullptr);
  if (first == nullptr) return;
  uint32_t end = LastTime(first);
  if (end < h.songStart) end = h.songStart;
  h.trackTime = end;
  AddControl(h, first, end, CmdPartBreak);
  const uint32_t p = PatNumber(h, end);
  const int row = h.part >= 'A' && h.part <= 'Z' ? h.part - 'A' : kPartRows - 1;
  partPatterns[row][1] = static_cast<uint8_t>(p > MaxPatterns ? MaxPatterns : p);
  const char *q = SkipBlanks(text);
  while (*q == '.') ++q;
  const int next = *q >= 'A' && *q <= 'Z' ? *q - 'A' : kPartRows - 1;
  h.part = next == kPartRows - 1 ? ' ' : *q;
  partPatterns[next][0] = static_cast<uint8_t>(p > MaxPatterns ? MaxPatterns : p);
  partRowUsed[next] = true;
}

// Brings all tracks to the end of the longest, ends their notes and turns the parts into orders.
// The orders are added behind those of earlier tunes.
void Reader::EndTune() {
  uint32_t end = 0;
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    if (LastTime(t) > end) end = LastTime(t);
  }
  h.trackTime = end;
  for (Track *t = h.tracks; t != nullptr; t = t->next) AddNoteOff(h, t, end);
  AddControl(h, h.tracks, end, CmdPartBreak);
  uint32_t p = PatNumber(h, end);
  // A pattern that is only partly filled still belongs to the part, so the end is rounded up.
  if (PatTrackTime(h, end) % kPatternTicks != 0) ++p;
  if (p > MaxPatterns) p = MaxPatterns;
  if (h.part == ' ') {
    bool letters = false;
    for (int i = 0; i < kPartRows - 1; ++i) letters = letters || partRowUsed[i];
    partPatterns[kPartRows - 1][1] = static_cast<uint8_t>(p);
    if (parts != nullptr && !letters) {
      // The parts string names letters that no label defined, so it cannot be played and the order
      // is derived from the song itself.
      Message("parts (%s) set but not used", parts);
      SetParts(h, &parts, nullptr);
    }
  } else {
    partPatterns[h.part - 'A'][1] = static_cast<uint8_t>(p);
  }
  if (parts == nullptr) SongToParts(h, &parts, partPatterns);
  PartsToOrders(partPatterns, parts, orders, orderCount);
  state = wantedTune >= 0 ? Skipping : AfterTune;
}

// Runs before each line of music and follows drone and drum directives given since the last one.
// Drones are two long notes on sub-tracks 9 and 10, started once and ended when switched off.
void Reader::Prelude() {
  Track *first = h.tracks;
  if (h.droneOn && !droneSounding && first != nullptr) {
    Track *a = VoiceTrack(h, first, 9), *b = VoiceTrack(h, first, 10);
    if (a != nullptr && b != nullptr) {
      a->instrument = b->instrument = static_cast<uint8_t>(h.droneProgram);
      AddDroneNote(h, a, h.trackTime, h.dronePitch1, h.droneVolume1);
      AddDroneNote(h, b, h.trackTime, h.dronePitch2, h.droneVolume2);
      droneTrack = first;
      droneSounding = true;
    }
  } else if (droneSounding && !h.droneOn && droneTrack != nullptr) {
    AddNoteOff(h, VoiceTrack(h, droneTrack, 9), h.trackTime);
    AddNoteOff(h, VoiceTrack(h, droneTrack, 10), h.trackTime);
    droneSounding = false;
  }
  if (h.drumsOn && h.drumTrack == nullptr && first != nullptr) {
    h.drumTrack = first;
    AddDrumSync(h, first, h.trackTime);
  } else if (!h.drumsOn) {
    h.drumTrack = nullptr;
  }
}

bool Field(const char *p, char letter) { return p[0] == letter && p[1] == ':'; }

// Handles one line in two steps: first by state, as a field or as music, and then for what any
// state accepts, such as macros, includes and directives.
void Reader::Line() {
  char *p = const_cast<char *>(SkipBlanks(h.line));
  const bool wasContinued = continued;
  const size_t length = strlen(p);
  continued = length > 0 && p[length - 1] == '\\';
  switch (state) {
    case BeforeField:
      // A file may begin without a tune number; its first field opens the header and is then read
      // as part of it.
      if (p[0] && p[1] == ':') StartHeader();
      else break;
      [[fallthrough]];
    case InHeader:
      if (*p == 0) {
        state = AfterTune;
      } else if (Field(p, 'L')) {
        SetUnitLength(p + 2);
      } else if (Field(p, 'M')) {
        SetMeter(p + 2);
      } else if (Field(p, 'P')) {
        SetParts(h, &parts, SkipBlanks(p + 2));
      } else if (Field(p, 'Q')) {
        SetTempo(p + 2, true, false);
      } else if (Field(p, 'T')) {
        SetTitle(p + 2);
      } else if (Field(p, 'R')) {
        SetRhythm(p + 2);
      } else if (Field(p, 'V')) {
        SetVoice(p + 2, false);
      } else if (Field(p, 'K')) {
        SetKey(p + 2, true);
      }
      break;
    case AfterTune:
      if (Field(p, 'X')) NewTune(p + 2);
      break;
    case Skipping:
      if (Field(p, 'X')) {
        // The counter already stands one further when the chosen tune ends, so the tunes after it
        // are skipped.
        if (tuneCounter == wantedTune) NewTune(p + 2);
        ++tuneCounter;
      }
      break;
    case InChordText: {
      char *close = strchr(p, '"');
      if (close == nullptr) break;
      state = InBody;
      p = close + 1;
      Body(p);
      break;
    }
    case InBody:
      if (*p == 0) {
        // An empty line ends the tune.
        EndTune();
      } else if (Field(p, 'V')) {
        SetVoice(p + 2, true);
      } else if (Field(p, 'K')) {
        SetKey(p + 2, false);
      } else if (Field(p, 'L')) {
        SetUnitLength(p + 2);
      } else if (Field(p, 'M')) {
        SetMeter(p + 2);
      } else if (Field(p, 'Q')) {
        SetTempo(p + 2, false, wasContinued);
      } else if (Field(p, 'T')) {
        SetTitle(p + 2);
      } else if (Field(p, 'P') && parts != nullptr) {
        PartLabel(p + 2);
      } else {
        Prelude();
        if (*p != '%') Body(p);
      }
      break;
  }
  if (h.failed) return;
  // Lines every state takes.
  if (Field(p, 'm')) {
    // This may read further lines into h.line, so p must not be used after it.
    if (state != Skipping) DefineMacro();
  } else if (Field(p, 'U')) {
    DefineUserMacro(p + 2);
  } else if (Field(p, 'd')) {
    Message("warning: old style decorations not handled\n%s", h.line);
  } else if (Field(p, 's')) {
    Message("warning: new style decorations not handled\n%s", h.line);
  } else if ((Field(p, 'I') && state != Skipping) || StartsWith(p, "%%")) {
    const char *d = SkipBlanks(p + 2);
    if (StartsWith(d, "abc-include")) {
      const char *name = d + 11;
      if (!Blank(*name) || *SkipBlanks(name) == 0) {
        Message("failure: abc-include missing file name, %s", h.line);
      } else {
        char file[1024];
        snprintf(file, sizeof file, "%s", SkipBlanks(name));
        Include(file);
      }
    } else if (state != Skipping && StartsWith(d, "MIDI") && (d[4] == '=' || Blank(d[4]))) {
      d = SkipBlanks(d + 4);
      if (*d == '=') d = SkipBlanks(d + 1);
      Directive(d, '%');
    }
  }
}

// The tune TBABC_NO_RANDOM_PICK asks for: 0 reads every tune.
int32_t PickNumber() {
  const char *v = getenv("TBABC_NO_RANDOM_PICK");
  char text[32];
  if (v == nullptr) {
    gRandom = static_cast<uint32_t>(time(nullptr));
    // The factor is 10000 / 32768, so the pick lies between 1 and 10000; ReadABC reduces it to the
    // number of tunes.
    const int32_t pick = static_cast<int32_t>(Random15() * 0.30517578125) + 1;
    snprintf(text, sizeof text, "-%d", pick);
    setenv("TBABC_NO_RANDOM_PICK", text, 1);
    return pick;
  }
  // A number without a sign is used as it stands and stays in the environment, so each load gets
  // the same tune.
  if (isdigit(static_cast<unsigned char>(v[0]))) return atoi(v);
  if (v[0] == '-' && isdigit(static_cast<unsigned char>(v[1]))) {
    const int32_t n = atoi(v + 1);
    snprintf(text, sizeof text, "-%d", n + 1);
    setenv("TBABC_NO_RANDOM_PICK", text, 1);
    return n - 1;
  }
  return 0;
}

// Lines of the image beginning, after blanks, with "X:".
int CountTunes(const uint8_t *data, uint32_t size) {
  int count = 0;
  bool lineStart = true;
  for (uint32_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n' || c == '\r') {
      lineStart = true;
      continue;
    }
    if (lineStart && Blank(c)) continue;
    // Follows the field test of Line: blanks, then X and a colon. The two must agree, or the
    // wanted index would not meet the counter.
    if (lineStart && c == 'X' && i + 1 < size && data[i + 1] == ':') ++count;
    lineStart = false;
  }
  return count;
}

}  // namespace
}  // namespace abc
}  // namespace cadrel

using namespace cadrel::abc;

// Takes the data for ABC once both a key field and a tune number were seen, and refuses it at the
// first line that does not begin with two plausible characters. Comment lines and empty ones are
// passed over.
bool CSoundFile::TestABC(const uint8_t *data, uint32_t size) {
  if (data == nullptr) return false;
  bool key = false, number = false;
  auto valid = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '%' || c == ':'; };
  uint32_t pos = 0;
  char line[128];
  while (pos < size) {
    size_t n = 0;
    // A line of more than 127 bytes is checked in pieces, each as a line of its own.
    while (pos < size && n < 127) {
      const uint8_t c = data[pos];
      if (c == '\n' || c == '\r' || c == 0xFF) break;
      line[n++] = static_cast<char>(c);
      ++pos;
    }
    if (pos < size && n < 127) {
      const uint8_t c = data[pos++];
      if (c == '\r' && pos < size && data[pos] == '\n') ++pos;
    }
    line[n] = 0;
    if (n == 0 || (line[0] == '%' && line[1] != '%')) continue;
    if (!valid(line[0]) || !valid(line[1])) return false;
    if (line[0] == 'K' && line[1] == ':' && (isalpha(static_cast<unsigned char>(line[2])) || line[2] == ' '))
      key = true;
    if (line[0] == 'X' && line[1] == ':' && valid(line[2])) number = true;
    if (key && number) return true;
  }
  return false;
}

// Loads a tune: sets the defaults, reads all lines, finishes the tracks and converts them to
// patterns and instruments. The guard is held throughout and released last, after the clean-up
// below has run.
bool CSoundFile::ReadABC(const uint8_t *data, uint32_t size) {
  if (!TestABC(data, size)) return false;
  cadrel::LoadGuard guard;
  Handle *hp = static_cast<Handle *>(malloc(sizeof(Handle)));
  if (hp == nullptr) return false;
  memset(static_cast<void *>(hp), 0, sizeof(Handle));
  // The memory is only zeroed bytes, so the arena is constructed in place; its destructor must
  // then be called by hand before the free.
  new (&hp->arena) cadrel::Arena();
  Handle &h = *hp;
  Reader *rp = static_cast<Reader *>(malloc(sizeof(Reader)));
  if (rp == nullptr) {
    hp->arena.~Arena();
    free(hp);
    return false;
  }
  new (rp) Reader(h, this);
  Reader &r = *rp;
  // Frees everything on every return from here on. The arena goes near the end because tracks and
  // events live in it, and the Handle last because it holds the arena.
  struct Release {
    Handle *h;
    Reader *r;
    ~Release() {
      for (int i = 0; i < r->depth; ++i) free(r->inputs[i].owned);
      free(r->parts);
      r->~Reader();
      free(r);
      FreeMacros(h->macros);
      FreeMacros(h->userMacros);
      free(h->line);
      free(h->beatString);
      h->arena.~Arena();
      free(h);
    }
  } release{hp, rp};

  static const uint8_t kBeat[4] = {127, 125, 110, 1};
  memcpy(h.beatVolumes, kBeat, 4);
  h.chordVolume = 120;
  h.chordProgram = 25;
  h.bassVolume = 120;
  h.bassProgram = 33;
  h.gchordsOn = 1;
  h.droneProgram = 71;
  h.dronePitch1 = 45;
  h.dronePitch2 = 33;
  h.droneVolume1 = h.droneVolume2 = 80;
  h.pickNumber = PickNumber();
  h.tempoFactor = 2;
  h.tempoDivider = 1;
  h.part = ' ';
  h.octaveShift = kUnsetShift;
  // Starts the shared patch bank afresh, so that instruments are numbered for this song and not
  // after the last one.
  cadrel::pat_resetsmp();
  cadrel::pat_init_patnames();
  // 0 means that no tempo was met yet; SetTempo fills it once and the fallback below covers a tune
  // without one.
  defaultTempo = 0;
  static const char *const kUserMacros[] = {
      "v = +downbow+",      "u = +upbow+",    "O = +coda+",    "S = +segno+", "P = +uppermordent+",
      "M = +lowermordent+", "L = +emphasis+", "H = +fermata+", "T = +trill+", "~ = +roll+"};
  for (const char *m : kUserMacros) r.DefineUserMacro(m);
  for (const Chord &c : kChords) {
    int notes[6];
    for (int i = 0; i < c.count; ++i) notes[i] = c.notes[i];
    AddChordName(h, c.name, c.count, notes);
  }
  for (auto &row : r.partPatterns) {
    row[0] = kNoPattern;
    row[1] = 0;
  }
  ResetBeat(h);
  KeyLayout(7, r.layout);
  memcpy(r.layout + kLayout, r.layout, kLayout);
  r.layout[2 * kLayout] = 0;

  if (h.pickNumber != 0) {
    const int tunes = CountTunes(data, size);
    if (tunes > 0) {
      r.wantedTune = (h.pickNumber - 1) % tunes;
      // A remainder takes the sign of its dividend, so a negative pick is moved back into range.
      if (r.wantedTune < 0) r.wantedTune += tunes;
      r.state = Skipping;
    }
  }
  r.inputs[0] = {data, size, 0, nullptr};
  r.depth = 1;
  while (!h.failed && r.ReadLine()) r.Line();
  if (h.failed) return false;

  if (h.tracks == nullptr) {
    Message("abc X:%s has no body", r.tuneNumber);
    CheckTrack(h, nullptr);
  }
  // The text may end without the empty line that closes a tune.
  if (r.state == InBody || r.state == InChordText) r.EndTune();
  if (h.failed) return false;
  PostProcess(h);
  if (h.failed) return false;
  if (const char *mode = getenv("TBABC_DUMPTRACKS")) Dump(h, mode, r.parts, r.partPatterns, r.orders, r.orderCount);

  uint32_t end = 0, trackCount = 0;
  for (Track *t = h.tracks; t != nullptr; t = t->next) {
    if (LastTime(t) > end) end = LastTime(t);
    ++trackCount;
  }
  if (trackCount > kMaxChannels) {
    Message("%s", "more than 64 voices and sub-tracks: the further ones are dropped");
    trackCount = kMaxChannels;
  }
  if (trackCount == 0) return false;
  // A tune without any tempo gets 240, which is 120 quarters a minute at the starting scale of
  // 2/1.
  if (defaultTempo == 0) defaultTempo = r.lastTempo != 0 ? static_cast<uint32_t>(r.lastTempo) : 240;
  type = TypeAbc;
  defaultSpeed = kSpeed;
  channelCount = trackCount;
  songFlags = SongLinearSlides;
  minPeriod = 112;
  maxPeriod = 13696;
  memset(orders, OrderEnd, sizeof(orders));
  memcpy(orders, r.orders, r.orderCount);
  // 192 ticks to a tick of the module and kSpeed of those to a row give the rows; 64 rows fill a
  // pattern, and 1 is added for the remainder.
  const uint32_t patternCount = (end / 192 / kSpeed) / 64 + 1;
  if (ReadPatterns(h, this, patternCount, channelCount) == 1 && channelCount < kMaxChannels) {
    // A spare, empty channel right after the others takes what found no free effect slot.
    Track *spare = static_cast<Track *>(h.arena.take(sizeof(Track)));
    if (spare != nullptr) {
      spare->subTrack = spare->tiedSubTrack = 99;
      spare->instrument = 1;
      Track **link = &h.tracks;
      for (uint32_t placed = 0; *link != nullptr && placed < channelCount; ++placed) link = &(*link)->next;
      spare->next = *link;
      *link = spare;
      AddSync(h, spare, end);
      ++channelCount;
      // The first patterns were made for one channel fewer, so all are freed and built again.
      for (uint32_t p = 0; p < MaxPatterns; ++p) {
        FreePattern(patterns[p]);
        patterns[p] = nullptr;
      }
      ReadPatterns(h, this, patternCount, channelCount);
    }
  }
  if (cadrel::PAT_Load_Instruments(this) == 0) return false;
  for (uint32_t i = 0; i < MaxPatternChannels; ++i) {
    channelSettings[i].volume = 64;
    // Spreads neighbouring channels over five places: 112, 144, 176, 48, 80, then again from 112.
    channelSettings[i].pan = ((i + 2) % 5) * 32 + 48;
  }
  return true;
}
