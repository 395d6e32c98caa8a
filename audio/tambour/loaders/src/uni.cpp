// UNI files (the module converters' own format, versions 4 to 6) and APlayer's APUN files (versions 1 to 6):
// the song model stored as it is. Tracks are UNI streams already, so each is checked and the opcodes older
// versions numbered differently are renumbered before the player sees them.
#include <cstdio>
#include <cstring>

#include "core.h"
#include "envelope_view.h"

namespace {

using tambour::envelope_view;
using tambour::panning_envelope;
using tambour::pitch_envelope;
using tambour::volume_envelope;

// APUN versions are 0x0100 + the version byte; UNI versions are the digit after "UN0".
constexpr uint16_t apun_1 = 0x0101, apun_2 = 0x0102, apun_3 = 0x0103, apun_4 = 0x0104, apun_5 = 0x0105, apun_6 = 0x0106;
constexpr int old_header_orders = 256;
constexpr int old_header_panning = 32;
constexpr int old_envelope_points = 12;
constexpr int old_note_entries = 96;
constexpr int notes = 120;
// An entry holding this number fails the range test in take_old_samples, which then writes 255 as
// its mapped note.
constexpr uint16_t no_sample = 0xFFFF;
constexpr uint16_t end_marker = 0xFFFF;
constexpr int table_step = 64;
constexpr uint16_t zero_tempo = 32;  // the player's reading of tempo 0

// Header values held between parsing and use. The older layout fills orders and panning but has no
// voices, samples or volume; the newer one leaves both arrays at zero, because read_positions
// takes its positions and panning straight from the stream.
struct header {
  uint8_t channels = 0, voices = 0;
  uint16_t positions = 0, restart = 0, patterns = 0, tracks = 0, instruments = 0, samples = 0;
  uint8_t speed = 0, tempo = 0, volume = 0;
  uint16_t flags = 0, threshold = 0;
  uint8_t orders[old_header_orders] = {};
  uint8_t panning[old_header_panning] = {};
};

// A sample header of the older layout, with the vibrato of the instrument that owns it.
struct old_sample {
  uint16_t c2_rate;
  int8_t transpose;
  uint8_t volume, panning;
  uint32_t length, loop_start, loop_end;
  uint16_t flags;
  char *name;
  uint8_t vibrato_type, vibrato_sweep, vibrato_depth, vibrato_rate;
};

header mh;
// Must be set before anything else is parsed, since byte order, field widths, flag tables and
// opcode numbers all depend on it. UNI files are held as 4 to 6 and APUN files as 0x0101 to
// 0x0106, so UNI 6 sorts below every APUN version.
uint16_t version = 0;
// Samples of the older layout are gathered here while the instruments are read, because their
// total is known only after the last instrument and AllocSamples runs after that.
old_sample *table = nullptr;
int table_capacity = 0;

// UNI 6 shares its byte order and header layout with the APUN versions, so one comparison splits
// the two families: 4 and 5 on one side, 6 and 0x0101 to 0x0106 on the other.
bool newer() { return version >= 6; }

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

// Numbers in the version's byte order; counted strings' lengths are little-endian in every version.
uint16_t word() { return newer() ? _tb_read_M_UWORD(modreader) : _tb_read_I_UWORD(modreader); }
uint32_t dword() { return newer() ? _tb_read_M_ULONG(modreader) : _tb_read_I_ULONG(modreader); }
int16_t signed_word() { return newer() ? _tb_read_M_SWORD(modreader) : _tb_read_I_SWORD(modreader); }
// A value read past the end cannot be told from data here, so callers follow a group of reads with
// at_end().
uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }
bool at_end() { return modreader->Eof(modreader) != 0; }

// A short read leaves a memory reader at its length, not past it, so it is made to count as the end.
bool read_bytes(void *to, size_t count) {
  if (count == 0 || modreader->Read(modreader, to, count)) return true;
  // Asking for one more byte sets the reader's end state, so a later at_end() sees the cut even
  // where the caller ignores this result.
  modreader->Get(modreader);
  return false;
}

bool read_words(uint16_t *to, int count) {
  return newer() ? _tb_read_M_UWORDS(to, count, modreader) : _tb_read_I_UWORDS(to, count, modreader);
}

// Gives false when the text cannot be held; a length of 0 is no text.
bool read_text(char **text) {
  *text = nullptr;
  uint16_t length = _tb_read_I_UWORD(modreader);
  if (length == 0) return true;
  auto *t = static_cast<char *>(Tambour_malloc(size_t{length} + 1));
  if (t == nullptr) return false;
  // A text that is cut short still counts as held; the caller learns of the cut from at_end().
  read_bytes(t, length);
  t[length] = 0;
  *text = t;
  return true;
}

void release_table() {
  // Walks the whole capacity, not the samples read, so a name stored just before a failed read is
  // freed too. This relies on new rows being zeroed and on take_old_samples clearing the names it
  // hands over.
  for (int i = 0; i < table_capacity; ++i) Tambour_free(table[i].name);
  Tambour_free(table);
  table = nullptr;
  table_capacity = 0;
}

// Pairs one bit as a file stores it with the player's flag for the same property.
struct flag_bit {
  uint16_t file, sample;
};

// Loop and the flags after it start at 0x0100 here but at 0x0040 in flags_from_2, so the tables
// cannot be swapped: 0x0101 means 16-bit with a loop here, and 16-bit reversed there.
constexpr flag_bit flags_from_4[] = {
    {0x0001, SAMPLE_16BIT},   {0x0002, SAMPLE_SIGNED},    {0x0004, SAMPLE_STEREO},      {0x0008, SAMPLE_BIG_ENDIAN},
    {0x0010, SAMPLE_DELTA},   {0x0020, SAMPLE_IT_PACKED}, {0x0100, SAMPLE_LOOP},        {0x0200, SAMPLE_BIDI},
    {0x0400, SAMPLE_REVERSE}, {0x0800, SAMPLE_SUSTAIN},   {0x1000, SAMPLE_OWN_PANNING}, {0x2000, SAMPLE_UST_LOOP},
};
constexpr flag_bit flags_from_2[] = {
    {0x0001, SAMPLE_16BIT},   {0x0002, SAMPLE_SIGNED},    {0x0004, SAMPLE_STEREO},      {0x0008, SAMPLE_BIG_ENDIAN},
    {0x0010, SAMPLE_DELTA},   {0x0020, SAMPLE_IT_PACKED}, {0x0040, SAMPLE_LOOP},        {0x0080, SAMPLE_BIDI},
    {0x0100, SAMPLE_REVERSE}, {0x0200, SAMPLE_SUSTAIN},   {0x0400, SAMPLE_OWN_PANNING}, {0x0800, SAMPLE_UST_LOOP},
};
// Listed in the order of the player's flags, not of the file's bits: delta is 0x0008 and
// big-endian 0x0010, the reverse of the later tables, and there is no bit for packed samples.
constexpr flag_bit flags_from_1[] = {
    {0x0001, SAMPLE_16BIT},   {0x0002, SAMPLE_SIGNED},      {0x0004, SAMPLE_STEREO},   {0x0010, SAMPLE_BIG_ENDIAN},
    {0x0008, SAMPLE_DELTA},   {0x0020, SAMPLE_LOOP},        {0x0040, SAMPLE_BIDI},     {0x0100, SAMPLE_REVERSE},
    {0x0080, SAMPLE_SUSTAIN}, {0x0200, SAMPLE_OWN_PANNING}, {0x0400, SAMPLE_UST_LOOP},
};
// For UNI 4 and 5, whose samples have no stereo, packing or own-panning bit.
constexpr flag_bit flags_old[] = {
    {0x0001, SAMPLE_16BIT}, {0x0002, SAMPLE_SIGNED}, {0x0004, SAMPLE_DELTA},   {0x0008, SAMPLE_BIG_ENDIAN},
    {0x0010, SAMPLE_LOOP},  {0x0020, SAMPLE_BIDI},   {0x0040, SAMPLE_SUSTAIN}, {0x0080, SAMPLE_REVERSE},
};

// The array size is deduced, so a table can grow without a count to keep in step. File bits
// without an entry are dropped. The parameter hides the file-level sample table of the same name.
template <size_t n> uint16_t convert_flags(uint16_t bits, const flag_bit (&table)[n]) {
  uint16_t out = 0;
  for (const flag_bit &b : table)
    if (bits & b.file) out |= b.sample;
  return out;
}

// Tested from the newest version down. UNI 6 is numerically below apun_2 and so shares the last
// table with APUN 1.
uint16_t newer_sample_flags(uint16_t bits) {
  if (version >= apun_4) return convert_flags(bits, flags_from_4);
  if (version >= apun_2) return convert_flags(bits, flags_from_2);
  return convert_flags(bits, flags_from_1);
}

// A sustain or loop that names a point beyond the envelope's points is switched off.
void check_envelope(envelope_view e) {
  // Point numbers count from 0, so an envelope of 5 points allows 0 to 4. With no points at all
  // both tests succeed and both flags go off.
  if (e.sustain_start >= e.points || e.sustain_end >= e.points) e.flags &= static_cast<uint8_t>(~ENVELOPE_SUSTAIN);
  if (e.loop_start >= e.points || e.loop_end >= e.points) e.flags &= static_cast<uint8_t>(~ENVELOPE_LOOP);
}

// Stored points beyond what the record holds are read past, and the envelope cut to what it holds.
void read_points(envelope_view e, int stored, int kept) {
  for (int i = 0; i < stored; ++i) {
    int16_t position = signed_word();
    int16_t value = signed_word();
    if (i < kept) e.nodes[i] = Tambour_EnvelopePoint{position, value};
  }
}

void read_envelope(envelope_view e) {
  e.flags = byte();
  uint8_t stored = byte();
  e.sustain_start = byte();
  e.sustain_end = byte();
  e.loop_start = byte();
  e.loop_end = byte();
  // UNI 6 stores only the points in use, while the APUN versions store every slot whatever the
  // count says. Reading the wrong number would shift every field that follows.
  int in_file = version == 6 ? stored : TAMBOUR_ENVELOPE_POINTS;
  e.points = stored < TAMBOUR_ENVELOPE_POINTS ? stored : TAMBOUR_ENVELOPE_POINTS;
  read_points(e, in_file, TAMBOUR_ENVELOPE_POINTS);
  check_envelope(e);
}

void read_old_envelope(envelope_view e) {
  e.flags = byte();
  uint8_t stored = byte();
  // The older layout has a single sustain point, so it serves as both ends of the sustain range.
  e.sustain_start = e.sustain_end = byte();
  e.loop_start = byte();
  e.loop_end = byte();
  e.points = stored < old_envelope_points ? stored : old_envelope_points;
  // All 12 slots are in the file even when fewer are used, so 48 bytes are consumed each time.
  read_points(e, old_envelope_points, old_envelope_points);
  check_envelope(e);
}

// The opcode this version's number stands for, or 0 when it stands for none.
uint8_t renumbered(uint8_t o) {
  if (!newer()) {
    constexpr uint8_t moved[] = {OP_S3M_T, OP_XM_A, OP_XM_G, OP_XM_H, OP_XM_P};
    // The older numbering ends at 29. Numbers 25 to 29 go through the table, 27 becoming OP_XM_G
    // for example, and lower ones are unchanged.
    if (o > 29) return 0;
    return o >= 25 ? moved[o - 25] : o;
  }
  // Each step opens a gap for one opcode the file's version lacks, and works on the result of the
  // step before, so the order matters. In APUN 1, 31 stays 31, 32 becomes 33, and 52 passes
  // through 53 and 54 to 55. A byte of 255 wraps to 0 and is refused like any unknown opcode.
  if (o >= 32 && version < apun_5) ++o;
  if (o >= 50 && version < apun_3) ++o;
  if (o >= 54 && version < apun_2) ++o;
  return o < OP_LAST ? o : 0;
}

// Checks every row of the track in place and renumbers its opcodes. Each row, with the header that follows
// it, must lie inside the track and each operand inside its row.
bool check_track(uint8_t *b, uint32_t length) {
  uint32_t p = 0;
  for (;;) {
    // Inside the buffer on every pass: read_tracks refuses an empty track, and the length test
    // below keeps the next header within it.
    uint8_t h = b[p];
    if (h == 0) return true;
    // The low five bits give the row's size in bytes, this header included; the upper three are
    // not looked at here.
    uint32_t row_length = h & 0x1F;
    // The sum must stay below the length because another header has to follow. In a 4-byte track a
    // row of 3 passes, with its next header at 3, and a row of 4 fails. A size of 0 would let the
    // step past the header overrun the row's end.
    if (row_length == 0 || p + row_length >= length) return false;
    uint32_t end = p + row_length;
    for (++p; p < end;) {
      uint8_t o = renumbered(b[p]);
      // The opcode is tested first, so that 0 never reaches the operand table. With the row ending
      // at 5 and an opcode at 3, one operand fits at 4 and two would not.
      if (o == 0 || p + unioperands[o] >= end) return false;
      b[p] = o;
      if (o == OP_MED_SPEED && b[p + 1] == 0 && b[p + 2] == 0) b[p + 2] = zero_tempo;
      // Steps over the opcode and its operands. Since the last operand lies before the row's end,
      // the loop stops exactly on the next header.
      p += unioperands[o] + 1u;
    }
  }
}

bool read_old_header() {
  mh.channels = byte();
  mh.positions = word();
  // Only version 5 stores a restart position. Its two bytes also move the title, which
  // UNI_LoadTitle allows for.
  mh.restart = version == 5 ? word() : 0;
  mh.patterns = word();
  mh.tracks = word();
  mh.instruments = word();
  mh.speed = byte();
  mh.tempo = byte();
  read_bytes(mh.orders, old_header_orders);
  read_bytes(mh.panning, old_header_panning);
  // Two bits come from the file and the rest are forced. The instrument flag may be taken back
  // later by treat_plain_instruments_as_samples.
  mh.flags = static_cast<uint16_t>((byte() & 0x03) | MODULE_INSTRUMENTS | MODULE_NO_WRAP | MODULE_PANNING);
  mh.threshold = 0;
  return !at_end();
}

// Makes no end test of its own; UNI_Load tests once the texts after the header are read.
void read_newer_header() {
  mh.flags = static_cast<uint16_t>((word() & 0x000F) | MODULE_PANNING);
  mh.channels = byte();
  mh.voices = byte();
  mh.positions = word();
  mh.patterns = word();
  mh.tracks = word();
  mh.instruments = word();
  mh.samples = word();
  mh.restart = word();
  mh.speed = byte();
  mh.tempo = byte();
  mh.volume = byte();
  mh.threshold = version == apun_6 ? word() : 0;
}

char *dup(const char *text) { return DupStr(text, static_cast<uint16_t>(std::strlen(text)), 1); }

bool read_former_type() {
  char *former = nullptr;
  if (!read_text(&former)) return false;
  const char *writer = version >= apun_1 ? "APlayer" : "TambourCvt2";
  if (former == nullptr) {
    of.format_description = dup(version >= apun_1 ? "APlayer" : "TambourCvt3");
    return of.format_description != nullptr;
  }
  // The sizeof counts the terminator, so nothing needs adding: "APlayer" and "XM" give 7 + 2 + 8 =
  // 17 bytes for the 16 characters of "APlayer (was XM)".
  size_t bytes = std::strlen(writer) + std::strlen(former) + sizeof " (was )";
  of.format_description = static_cast<char *>(Tambour_malloc(bytes));
  if (of.format_description != nullptr) std::snprintf(of.format_description, bytes, "%s (was %s)", writer, former);
  // Freed before the result is tested, so the failure path releases it as well.
  Tambour_free(former);
  return of.format_description != nullptr;
}

// Entries that name no pattern are dropped, the end marker kept; a song naming no pattern is refused.
bool keep_playable_positions() {
  int kept = 0, named = 0;
  for (int i = 0; i < of.position_count; ++i) {
    uint16_t p = of.positions[i];
    // Before APUN 6 the end marker is 255. It is widened ahead of the range test, which would
    // otherwise drop it as an unknown pattern.
    if (version < apun_6 && p == 255) p = end_marker;
    if (p != end_marker && p >= of.pattern_count) continue;
    if (p != end_marker) ++named;
    // Compacts in place, as the write index never passes the read index. With 10 patterns, the
    // positions 0, 12, 255, 3 become 0, 0xFFFF, 3.
    of.positions[kept++] = p;
  }
  of.position_count = static_cast<uint16_t>(kept);
  if (of.restart_position >= kept) of.restart_position = 0;
  return named != 0;
}

int read_positions() {
  of.position_count = mh.positions;
  if (of.position_count == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (!AllocPositions(of.position_count)) return 0;
  if (!newer()) {
    // UNI_Load has already refused more than 256 positions, so this stays inside the order table.
    for (int i = 0; i < of.position_count; ++i) of.positions[i] = mh.orders[i];
    for (int c = 0; c < old_header_panning; ++c) of.channel_panning[c] = mh.panning[c];
  } else {
    if (version == 6) {
      // UNI 6 stores positions as bytes and the APUN versions store them as words.
      for (int i = 0; i < of.position_count; ++i) of.positions[i] = byte();
    } else {
      read_words(of.positions, of.position_count);
    }
    // Panning for all channels comes before volume for all channels. Both counts are at most 64,
    // checked by UNI_Load before this call.
    for (int c = 0; c < of.channel_count; ++c) of.channel_panning[c] = word();
    read_bytes(of.channel_volume, of.channel_count);
  }
  if (!keep_playable_positions()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  return 1;
}

int read_newer_samples() {
  of.sample_count = mh.samples;
  if (!AllocSamples()) return 0;
  for (int n = 0; n < of.sample_count; ++n) {
    Tambour_Sample &s = of.samples[n];
    s.flags = newer_sample_flags(word());
    s.speed = dword();
    s.volume = byte();
    s.panning = static_cast<int16_t>(word());
    s.length = dword();
    s.loop_start = dword();
    s.loop_end = dword();
    s.sustain_start = dword();
    s.sustain_end = dword();
    s.global_volume = byte();
    s.vibrato_flags = byte();
    s.vibrato_type = byte();
    s.vibrato_sweep = byte();
    s.vibrato_depth = byte();
    s.vibrato_rate = byte();
    if (!read_text(&s.name)) return 0;
    // Tested for each sample, so a cut file stops here instead of filling the remaining records
    // with meaningless values.
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
  }
  return 1;
}

int UNI_ReadInstruments() {
  for (int n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &i = of.instruments[n];
    i.flags = byte();
    i.nna = byte();
    i.duplicate_action = byte();
    i.duplicate_check = byte();
    i.global_volume = byte();
    i.panning = static_cast<int16_t>(word());
    i.pitch_pan_separation = byte();
    i.pitch_pan_center = byte();
    i.random_volume = byte();
    i.random_panning = byte();
    i.fadeout = word();
    read_envelope(volume_envelope(i));
    read_envelope(panning_envelope(i));
    read_envelope(pitch_envelope(i));
    // From APUN 3 on sample numbers are words; before that they are bytes and reach no further
    // than 255.
    if (version >= apun_3) {
      read_words(i.note_sample, notes);
    } else {
      for (uint16_t &s : i.note_sample) s = byte();
    }
    read_bytes(i.note_map, notes);
    if (!read_text(&i.name)) return 0;
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
  }
  return 1;
}

int UNI_ReadOldInstruments() {
  // Doubles as the running count while instruments are read, so it must start at 0.
  of.sample_count = 0;
  for (int n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &i = of.instruments[n];
    uint8_t own_samples = byte();
    uint8_t relative[old_note_entries];
    read_bytes(relative, old_note_entries);
    // Each instrument numbers its samples from 0, and adding the samples read so far makes the
    // numbers global. After a first instrument with 3 samples, entry 1 of the second becomes 4.
    // Notes 96 to 119 have no stored entry.
    for (int note = 0; note < notes; ++note)
      i.note_sample[note] = note < old_note_entries ? static_cast<uint16_t>(of.sample_count + relative[note])
                                                    : no_sample;
    read_old_envelope(volume_envelope(i));
    read_old_envelope(panning_envelope(i));
    // Stored once for the instrument, then copied to each of its samples, because the player's
    // record keeps vibrato with the sample.
    uint8_t vibrato[4];
    read_bytes(vibrato, sizeof vibrato);
    i.fadeout = word();
    if (!read_text(&i.name)) return 0;
    // An instrument without samples is checked here, or a cut inside it would pass unseen.
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    for (int k = 0; k < own_samples; ++k) {
      if (of.sample_count == table_capacity) {
        auto *grown = static_cast<old_sample *>(
            Tambour_realloc(table, (size_t(table_capacity) + table_step) * sizeof(old_sample)));
        if (grown == nullptr) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
        // New rows are cleared before the capacity counts them, since release_table reads the name
        // of every row. If the growth fails, the old table is untouched and still released at
        // cleanup.
        std::memset(grown + table_capacity, 0, table_step * sizeof(old_sample));
        table = grown;
        table_capacity += table_step;
      }
      old_sample &s = table[of.sample_count];
      s.c2_rate = word();
      s.transpose = static_cast<int8_t>(byte());
      s.volume = byte();
      s.panning = byte();
      s.length = dword();
      s.loop_start = dword();
      s.loop_end = dword();
      s.flags = word();
      if (!read_text(&s.name)) return 0;
      s.vibrato_type = vibrato[0];
      s.vibrato_sweep = vibrato[1];
      s.vibrato_depth = vibrato[2];
      s.vibrato_rate = vibrato[3];
      if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
      // Counted only once the record has been read whole.
      ++of.sample_count;
    }
  }
  if (of.sample_count == 0) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
  return 1;
}

int take_old_samples() {
  if (!AllocSamples()) return 0;
  for (int n = 0; n < of.sample_count; ++n) {
    Tambour_Sample &s = of.samples[n];
    old_sample &t = table[n];
    s.name = t.name;
    // The name now belongs to the sample; clearing it here keeps release_table from freeing it.
    t.name = nullptr;
    s.length = t.length;
    s.loop_start = t.loop_start;
    s.loop_end = t.loop_end;
    s.volume = t.volume;
    s.speed = t.c2_rate;
    s.panning = t.panning;
    s.vibrato_type = t.vibrato_type;
    s.vibrato_sweep = t.vibrato_sweep;
    s.vibrato_depth = t.vibrato_depth;
    s.vibrato_rate = t.vibrato_rate;
    s.flags = convert_flags(t.flags, flags_old);
  }
  for (int n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &i = of.instruments[n];
    for (int note = 0; note < notes; ++note) {
      uint16_t s = i.note_sample[note];
      // The older layout transposes by sample, the player by note map. Note 60 on a sample with
      // transpose -12 maps to 48, and a note without a valid sample gets 255. This needs the
      // table, so the table is released only afterwards.
      i.note_map[note] = s < of.sample_count ? static_cast<uint8_t>(note + table[s].transpose) : 255;
    }
  }
  release_table();
  return 1;
}

// Converters wrote sample-based songs as one plain instrument a sample; such a song plays as samples.
void treat_plain_instruments_as_samples() {
  if (of.sample_count != of.instrument_count) return;
  for (int n = 0; n < of.instrument_count; ++n) {
    const Tambour_Instrument &i = of.instruments[n];
    if (i.volume_envelope_points != 0 || i.panning_envelope_points != 0 || i.global_volume != 64) return;
    // Instrument n must play sample n at the untransposed pitch on all 96 stored notes; any other
    // mapping makes it a real instrument.
    for (int note = 0; note < old_note_entries; ++note)
      if (i.note_sample[note] != n || i.note_map[note] != note) return;
  }
  of.flags &= static_cast<uint16_t>(~(MODULE_INSTRUMENTS | MODULE_NO_WRAP));
  // Reached only after every instrument has passed, so an early return changes nothing. The
  // instrument's name replaces the sample's and is cleared at its source, leaving one owner.
  for (int n = 0; n < of.instrument_count; ++n) {
    Tambour_free(of.samples[n].name);
    of.samples[n].name = of.instruments[n].name;
    of.instruments[n].name = nullptr;
  }
}

// Pattern-table entries beyond the stored tracks name one empty track added after them.
int read_pattern_table() {
  if (!AllocPatterns()) return 0;
  read_words(of.pattern_rows, of.pattern_count);
  read_words(of.patterns, of.pattern_count * of.channel_count);
  bool dangling = false;
  for (int e = 0; e < of.pattern_count * of.channel_count; ++e) dangling |= of.patterns[e] >= mh.tracks;
  of.track_count = mh.tracks;
  if (dangling) {
    // The added track takes the number after the last stored one, and with 65535 tracks the
    // incremented count would wrap to 0.
    if (mh.tracks == 0xFFFF) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    ++of.track_count;
    // With 10 stored tracks, entries 10 and 57 both become 10, the empty track, and the count is
    // 11.
    for (int e = 0; e < of.pattern_count * of.channel_count; ++e)
      if (of.patterns[e] >= mh.tracks) of.patterns[e] = mh.tracks;
  }
  if (!AllocTracks()) return 0;
  if (dangling) {
    // One zero byte is a complete track: a row header of 0 is the end that check_track looks for.
    of.tracks[mh.tracks] = static_cast<uint8_t *>(Tambour_calloc(1, 1));
    if (of.tracks[mh.tracks] == nullptr) return 0;
  }
  return 1;
}

int read_tracks() {
  for (int t = 0; t < mh.tracks; ++t) {
    uint16_t length = word();
    if (length == 0) return fail(TAMBOUR_ERR_LOADING_TRACK);
    auto *track = static_cast<uint8_t *>(Tambour_malloc(length));
    if (track == nullptr) return fail(TAMBOUR_ERR_LOADING_TRACK);
    // The check runs only on a fully read track. Until it passes, the buffer belongs to this
    // function, which must free it.
    if (!read_bytes(track, length) || !check_track(track, length)) {
      Tambour_free(track);
      return fail(TAMBOUR_ERR_LOADING_TRACK);
    }
    of.tracks[t] = track;
  }
  return 1;
}

}  // namespace

extern "C" {

int UNI_Init(void) { return 1; }

// Frees what a failed load left behind; after a successful one the table is already empty.
void UNI_Cleanup(void) { release_table(); }

int UNI_Test(void) {
  uint8_t id[6];
  if (!_tb_read_string(reinterpret_cast<char *>(id), 6, modreader)) return 0;
  if (std::memcmp(id, "UN0", 3) == 0) return id[3] >= '4' && id[3] <= '6';
  return std::memcmp(id, "APUN", 4) == 0 && id[4] == 0x01 && id[5] >= 1 && id[5] <= 6;
}

char *UNI_LoadTitle(void) {
  uint8_t id[6];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(reinterpret_cast<char *>(id), 6, modreader)) return nullptr;
  int32_t at;
  // Offsets are the id plus the fixed header. Version 4 has 4 + 11 + 256 + 32 + 1 = 304 bytes, and
  // version 5 adds 2 for the restart position. Version 6 has 5 + 19 = 24, APUN 6 + 19 = 25, and
  // APUN 6 adds 2 for the threshold.
  switch (id[3]) {
    case '4': at = 304; break;
    case '5': at = 306; break;
    case '6': at = 24; break;
    default: at = id[5] == 6 ? 27 : 25; break;
  }
  modreader->Seek(modreader, at, SEEK_SET);
  char *title = nullptr;
  // Works without the version being set, because text lengths have the same byte order in every
  // file.
  if (read_text(&title) && at_end()) {
    Tambour_free(title);
    title = nullptr;
  }
  return title;
}

int UNI_Load(int) {
  char id[4];
  read_bytes(id, 4);
  if (id[3] == 'N') {
    // The two bytes after "APUN" form the version directly: 01 and 03 give 0x0103.
    version = _tb_read_M_UWORD(modreader);
  } else {
    version = static_cast<uint16_t>(id[3] - '0');
    if (version == 6) byte();
  }
  // Clears what an earlier load left, as neither header layout fills every field.
  mh = header{};
  if (newer()) {
    read_newer_header();
  } else if (!read_old_header()) {
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  }

  of.channel_count = mh.channels;
  of.pattern_count = mh.patterns;
  of.instrument_count = mh.instruments;
  of.restart_position = mh.restart;
  of.initial_speed = mh.speed;
  of.initial_tempo = mh.tempo;
  of.flags = mh.flags;
  of.tempo_threshold = mh.threshold != 0 ? mh.threshold : zero_tempo;
  if (!read_text(&of.title)) return 0;
  // Covers UNI 4 to 6 as well as APUN 1, which store the former type as a text between title and
  // comment. Later versions have no such text, so reading one would swallow the comment.
  if (version < apun_2) {
    if (!read_former_type()) return 0;
  } else {
    of.format_description = dup("APlayer");
    if (of.format_description == nullptr) return 0;
  }
  if (!read_text(&of.comment)) return 0;
  if (newer()) {
    of.voice_count = mh.voices;
    of.initial_volume = mh.volume;
  }
  if (at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // The channel arrays hold 64 entries, the older header's panning 32.
  int most_channels = newer() ? 64 : old_header_panning;
  // Must come before read_positions, which uses the count to index the channel arrays.
  if (mh.channels == 0 || mh.channels > most_channels) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (!newer() && mh.positions > old_header_orders) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (!read_positions()) return 0;

  // The newer layout stores all samples ahead of the instruments, which are there only when
  // flagged. The older one nests samples inside instruments, so they can be moved into place only
  // after the last instrument.
  if (newer()) {
    if (!read_newer_samples()) return 0;
    if (of.flags & MODULE_INSTRUMENTS) {
      if (!AllocInstruments() || !UNI_ReadInstruments()) return 0;
    }
  } else {
    if (!AllocInstruments() || !UNI_ReadOldInstruments() || !take_old_samples()) return 0;
    treat_plain_instruments_as_samples();
  }
  if (!read_pattern_table() || !read_tracks()) return 0;
  return 1;
}

}  // extern "C"

Tambour_Loader load_uni = {nullptr,     "UNI",        "APUN (APlayer) and UNI (Tambour)", UNI_Init, UNI_Test, UNI_Load,
                           UNI_Cleanup, UNI_LoadTitle};
