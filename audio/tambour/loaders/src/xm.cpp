// FastTracker 2 extended modules (versions 1.02 to 1.04): the 336-byte header, packed patterns, instruments
// with volume and panning envelopes and their delta-coded 8- or 16-bit samples.
#include <cstdio>
#include <cstring>

#include "core.h"

namespace {

constexpr int max_channels = 64;
constexpr int max_rows = 256;
constexpr int envelope_points = 12;
// Also the largest number of samples accepted for one instrument.
constexpr int xm_notes = 96;
constexpr uint16_t no_sample = 0xFFFF;

// Filled field by field in XM_Load, so the layout in memory need not match the file's.
struct header {
  char id[17];
  char title[20];
  char tracker[20];
  uint16_t version;
  uint32_t header_size;
  uint16_t song_length, restart, channels, patterns, instruments, flags, speed, tempo;
  uint8_t orders[256];
};

// The vibrato fields are not part of the file's sample header; read_instruments copies them in
// from the owning instrument.
struct sample_header {
  uint32_t length, loop_start, loop_length;
  uint8_t volume;
  int8_t finetune;
  uint8_t type, panning;
  int8_t relative_note;
  char name[22];
  uint8_t vibrato_type, vibrato_sweep, vibrato_depth, vibrato_rate;
};

// An all-zero cell is an empty one, which is why cell blocks are allocated cleared.
struct cell {
  uint8_t note, instrument, volume, effect, data;
};

header *mh = nullptr;
// This table and offsets run in parallel, indexed by the module-wide sample number, and share one
// capacity.
sample_header *sample_table = nullptr;
uint32_t *offsets = nullptr;
uint32_t table_capacity = 0;

uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }
bool at_end() { return modreader->Eof(modreader) != 0; }

void release_tables() {
  Tambour_free(sample_table);
  Tambour_free(offsets);
  sample_table = nullptr;
  offsets = nullptr;
  table_capacity = 0;
}

// A code of 0 leaves the error already recorded untouched, as the failed allocations here need.
// Returning false lets callers hand the result straight on as the load's 0.
bool fail(int code) {
  if (code != 0) Tambour_errno = code;
  release_tables();
  return false;
}

bool grow_tables() {
  uint32_t grown = table_capacity + 64;
  auto *s = static_cast<sample_header *>(Tambour_realloc(sample_table, size_t{grown} * sizeof(sample_header)));
  if (s == nullptr) return false;
  // Stored at once, because the old block is gone after a successful realloc. If the second one
  // fails, the pointer is still right and the capacity still names a size both tables have.
  sample_table = s;
  auto *o = static_cast<uint32_t *>(Tambour_realloc(offsets, size_t{grown} * sizeof(uint32_t)));
  if (o == nullptr) return false;
  offsets = o;
  table_capacity = grown;
  return true;
}

int XM_Init() {
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return mh != nullptr;
}

void XM_Cleanup() {
  Tambour_free(mh);
  mh = nullptr;
  release_tables();
}

int XM_Test() {
  char start[38];
  if (!_tb_read_string(start, 38, modreader)) return 0;
  // The byte at 37 follows the 17-character id and the 20-character title.
  return std::memcmp(start, "Extended Module: ", 17) == 0 && static_cast<uint8_t>(start[37]) == 0x1A;
}

char *XM_LoadTitle() {
  char title[21];
  modreader->Seek(modreader, 17, SEEK_SET);
  if (!_tb_read_string(title, 21, modreader)) return nullptr;
  return DupStr(title, 21, 1);
}

// The upper nibble selects the command and the lower one is its parameter. Values below 0x10 write
// nothing.
void convert_volume_column(uint8_t v) {
  uint8_t l = v & 0x0F;
  switch (v >> 4) {
    case 0x1:
    case 0x2:
    case 0x3:
    // Volume is stored with 0x10 added: 0x10 is volume 0 and 0x4F is 63. Only 0x50 is left for 64,
    // and 0x51 to 0x5F write nothing.
    case 0x4: UniPTEffect(0xC, static_cast<uint8_t>(v - 0x10)); break;
    case 0x5:
      if (v == 0x50) UniPTEffect(0xC, 0x40);
      break;
    case 0x6:
      // The slide opcode takes down in the low nibble and up in the high one, so 0x63 gives 0x03
      // and 0x73 gives 0x30. A nibble of 0 writes nothing, because a zero parameter of effect A
      // recalls the previous slide in FastTracker 2.
      if (l) UniEffect(OP_XM_A, l);
      break;
    case 0x7:
      if (l) UniEffect(OP_XM_A, static_cast<uint16_t>(l << 4));
      break;
    // Fine slides become the extended effects EB and EA: 0x84 is written as E with 0xB4.
    case 0x8: UniPTEffect(0xE, static_cast<uint8_t>(0xB0 | l)); break;
    case 0x9: UniPTEffect(0xE, static_cast<uint8_t>(0xA0 | l)); break;
    // Vibrato keeps speed in the high nibble and depth in the low one; this command sets the first
    // and the next the second.
    case 0xA: UniEffect(OP_XM_4, static_cast<uint16_t>(l << 4)); break;
    case 0xB: UniEffect(OP_XM_4, l); break;
    // Four bits of panning become the high nibble of an eight-bit value, so 0xC8 gives 0x80 and
    // 0xCF gives 0xF0.
    case 0xC: UniPTEffect(0x8, static_cast<uint8_t>(l << 4)); break;
    case 0xD:
      if (l) UniEffect(OP_XM_P, l);
      break;
    case 0xE:
      if (l) UniEffect(OP_XM_P, static_cast<uint16_t>(l << 4));
      break;
    case 0xF: UniPTEffect(0x3, static_cast<uint8_t>(l << 4)); break;
    default: break;
  }
}

// Effect numbers go on past 0xF through the alphabet: 0x10 is G, 0x14 is K and 0x21 is X. Letters
// without a case here write nothing.
void convert_effect(uint8_t e, uint8_t d) {
  uint8_t hi = d >> 4, lo = d & 0x0F;
  switch (e) {
    case 0x4: UniEffect(OP_XM_4, d); break;
    case 0x6: UniEffect(OP_XM_6, d); break;
    case 0xA: UniEffect(OP_XM_A, d); break;
    // The parameter's nibbles are decimal digits, so 0x32 means row 32 and not 50. With a nibble
    // above 9 it is taken as a plain number.
    case 0xD: UniPTEffect(0xD, hi <= 9 && lo <= 9 ? static_cast<uint8_t>(hi * 10 + lo) : d); break;
    case 0xE:
      switch (hi) {
        case 0x1: UniEffect(OP_XM_E1, lo); break;
        case 0x2: UniEffect(OP_XM_E2, lo); break;
        case 0xA: UniEffect(OP_XM_EA, lo); break;
        case 0xB: UniEffect(OP_XM_EB, lo); break;
        default: UniPTEffect(0xE, d); break;
      }
      break;
    // Global volume doubles from 0 to 64 onto 0 to 128, with larger values held at 128: 40 gives
    // 80 and 70 gives 128.
    case 0x10: UniEffect(OP_XM_G, d > 64 ? 128 : d * 2); break;
    case 0x11: UniEffect(OP_XM_H, d); break;
    case 0x14: UniEffect(OP_KEYFADE, d); break;
    case 0x15: UniEffect(OP_XM_L, d); break;
    case 0x19: UniEffect(OP_XM_P, d); break;
    case 0x1B: UniEffect(OP_S3M_Q, d); break;
    case 0x1D: UniEffect(OP_S3M_I, d); break;
    case 0x21:
      if (hi == 1) UniEffect(OP_XM_X1, lo);
      if (hi == 2) UniEffect(OP_XM_X2, lo);
      break;
    default:
      // The remaining effects up to 0xF go on with their ProTracker numbers.
      if (e <= 0xF) UniPTEffect(e, d);
      break;
  }
}

// Takes one channel's cells as consecutive rows. The Uni writer is shared state, reset here and
// copied out at the end, so only one track can be built at a time. A null result means failure,
// and each caller tests for it.
uint8_t *convert_track(const cell *column, int rows) {
  UniReset();
  for (int r = 0; r < rows; ++r) {
    const cell &c = column[r];
    if (c.note >= 1 && c.note <= xm_notes) {
      UniWriteByte(OP_NOTE);
      // File notes run from 1 to 96 and stream notes from 0. Anything above 96 is a key-off and
      // becomes a fade of 0.
      UniWriteByte(static_cast<uint8_t>(c.note - 1));
    } else if (c.note > xm_notes) {
      UniEffect(OP_KEYFADE, 0);
    }
    if (c.instrument != 0) {
      UniWriteByte(OP_INSTRUMENT);
      UniWriteByte(static_cast<uint8_t>(c.instrument - 1));
    }
    // The volume column is written ahead of the effect, so within a row its opcodes come first in
    // the stream.
    convert_volume_column(c.volume);
    convert_effect(c.effect, c.data);
    UniNewline();
  }
  return UniDup();
}

bool read_patterns(bool extra) {
  if (!AllocTracks() || !AllocPatterns()) return false;
  // Length, packing type, rows and packed size take 4 + 1 + 1 + 2 = 8 bytes in version 1.02; later
  // versions store the rows as a word, which makes 9.
  const uint32_t minimum = mh->version == 0x0102 ? 8 : 9;
  int track = 0;
  const int channels = of.channel_count;
  for (uint16_t t = 0; t < mh->patterns; ++t) {
    uint32_t length = _tb_read_I_ULONG(modreader);
    if (length < minimum) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    if (byte() != 0) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    // Version 1.02 stores the row count less one, so 63 means 64 rows.
    int rows = mh->version == 0x0102 ? byte() + 1 : _tb_read_I_UWORD(modreader);
    int16_t packed = static_cast<int16_t>(_tb_read_I_UWORD(modreader));
    // A header may be longer than the fields known here; the rest is skipped so that reading
    // resumes at the packed data.
    if (length > minimum) modreader->Seek(modreader, static_cast<int32_t>(length - minimum), SEEK_CUR);
    // Rows past what a pattern can hold are a damaged file, not a bigger pattern.
    if (rows > max_rows || at_end()) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    of.pattern_rows[t] = static_cast<uint16_t>(rows);
    if (rows == 0) {
      // A pattern without rows still takes one track for each channel, or the tracks of all later
      // patterns would be numbered too low. The null column is never read, as there are no rows.
      for (int c = 0; c < channels; ++c) {
        of.tracks[track] = convert_track(nullptr, 0);
        if (of.tracks[track++] == nullptr) return fail(0);
      }
      continue;
    }
    auto *cells = static_cast<cell *>(Tambour_calloc(size_t(rows) * channels, sizeof(cell)));
    if (cells == nullptr) return fail(0);
    int32_t left = packed;
    for (int r = 0; r < rows && left > 0; ++r) {
      for (int c = 0; c < channels && left > 0; ++c) {
        // The file goes row by row, but cells are laid out channel by channel, as convert_track
        // expects: with 64 rows, row 5 of channel 2 is cell 133.
        cell &into = cells[c * rows + r];
        uint8_t b = byte();
        int bytes = 1;
        // A set top bit makes the byte a mask of the fields that follow; 0x83 brings a note and an
        // instrument, 3 bytes in all. Otherwise the byte is itself the note and the other four
        // fields follow.
        if (b & 0x80) {
          if (b & 0x01) into.note = byte(), ++bytes;
          if (b & 0x02) into.instrument = byte(), ++bytes;
          if (b & 0x04) into.volume = byte(), ++bytes;
          if (b & 0x08) into.effect = byte(), ++bytes;
          if (b & 0x10) into.data = byte(), ++bytes;
        } else {
          into.note = b;
          into.instrument = byte();
          into.volume = byte();
          into.effect = byte();
          into.data = byte();
          bytes = 5;
        }
        left = static_cast<int16_t>(left - bytes);
        // The last cell reached beyond the packed size, so its fields belong to whatever comes
        // next in the file.
        if (left < 0) {
          Tambour_free(cells);
          return fail(TAMBOUR_ERR_LOADING_PATTERN);
        }
      }
    }
    // Skips packed bytes left over after the last row, so that the next pattern header is read
    // from the right place.
    if (left > 0) modreader->Seek(modreader, left, SEEK_CUR);
    if (at_end()) {
      Tambour_free(cells);
      return fail(TAMBOUR_ERR_LOADING_PATTERN);
    }
    for (int c = 0; c < channels; ++c) {
      of.tracks[track] = convert_track(cells + c * rows, rows);
      if (of.tracks[track++] == nullptr) {
        Tambour_free(cells);
        return fail(0);
      }
    }
    Tambour_free(cells);
  }
  if (extra) {
    // The empty pattern comes after the stored ones, where XM_Load points every order that names
    // no stored pattern. XM_Load has already raised the counts, so the tables have room for it.
    of.pattern_rows[mh->patterns] = 64;
    auto *cells = static_cast<cell *>(Tambour_calloc(size_t(64) * channels, sizeof(cell)));
    if (cells == nullptr) return fail(0);
    for (int c = 0; c < channels; ++c) {
      of.tracks[track] = convert_track(cells, 64);
      if (of.tracks[track++] == nullptr) {
        Tambour_free(cells);
        return fail(0);
      }
    }
    Tambour_free(cells);
  }
  return true;
}

// Holds references into an instrument, so a temporary view passed by value still writes the
// instrument, and one function serves both envelopes.
struct envelope_view {
  uint8_t &flags, &points, &sustain_start, &sustain_end, &loop_start, &loop_end;
  Tambour_EnvelopePoint *point;
};

void set_envelope(envelope_view e, const uint16_t *words, uint8_t count, uint8_t type, uint8_t sustain,
                  uint8_t loop_start, uint8_t loop_end) {
  for (int i = 0; i < envelope_points; ++i) {
    e.point[i].position = static_cast<int16_t>(words[2 * i]);
    // Values are scaled from 0 to 64 up to 0 to 256, so 32 becomes 128.
    e.point[i].value = static_cast<int16_t>(words[2 * i + 1] << 2);
  }
  e.flags = 0;
  if (type & 1) e.flags |= ENVELOPE_ON;
  // Sustain and loop points beyond the envelope's points would steer it outside them: they are switched off.
  if ((type & 2) && sustain < count) e.flags |= ENVELOPE_SUSTAIN;
  if ((type & 4) && loop_start < count && loop_end < count) e.flags |= ENVELOPE_LOOP;
  e.sustain_start = e.sustain_end = sustain;
  e.loop_start = loop_start;
  e.loop_end = loop_end;
  e.points = count;
  // A curve needs two points to run between.
  if ((e.flags & ENVELOPE_ON) && count < 2) e.flags &= static_cast<uint8_t>(~ENVELOPE_ON);
  if (!(e.flags & ENVELOPE_ON)) return;
  // Repairs positions that lost their high byte. Here old is the previous position as stored and
  // prev the same one after repair. Stored 0, 250, 10, 40 becomes 0, 250, 266, 296: 10 moves into
  // the next block of 256, and 40 keeps its distance of 30 from 10.
  int16_t old = e.point[0].position;
  for (int i = 1; i < count; ++i) {
    int16_t cur = e.point[i].position, prev = e.point[i - 1].position;
    if (cur < prev && cur < 256) {
      e.point[i].position = cur > old ? static_cast<int16_t>(prev + (cur - old))
                                      : static_cast<int16_t>(((prev + 256) & 0xFF00) | cur);
    }
    old = cur;
  }
}

bool read_instruments() {
  if (!AllocInstruments()) return false;
  uint32_t running_offset = 0;
  of.sample_count = 0;
  for (uint16_t n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &in = of.instruments[n];
    // Set before any early continue, so notes for which the file gives no sample keep this value.
    for (uint16_t &s : in.note_sample) s = no_sample;
    int32_t start = modreader->Tell(modreader);
    uint32_t size = _tb_read_I_ULONG(modreader);
    char name[22];
    _tb_read_string(name, 22, modreader);
    byte();  // type
    uint16_t samples = _tb_read_I_UWORD(modreader);
    in.name = DupStr(name, 22, 1);
    // A header of 29 bytes ends with the fields just read: 4 + 22 + 1 + 2. No sample header size
    // follows, and reading one would eat into the next instrument.
    if (static_cast<int16_t>(size & 0xFFFF) <= 29) continue;
    _tb_read_I_ULONG(modreader);  // sample header size
    // Computed in 64 bits, so that a huge stored size cannot overflow the sum.
    int64_t header_end = int64_t{start} + size;
    if (samples == 0 || samples > xm_notes) {
      if (header_end > modreader->Tell(modreader))
        modreader->Seek(modreader, static_cast<int32_t>(header_end), SEEK_SET);
      if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
      continue;
    }
    uint8_t map[xm_notes];
    _tb_read_string(reinterpret_cast<char *>(map), xm_notes, modreader);
    uint16_t volume_words[24], panning_words[24];
    _tb_read_I_UWORDS(volume_words, 24, modreader);
    _tb_read_I_UWORDS(panning_words, 24, modreader);
    // In order: the two point counts, sustain, loop start and loop end for volume and then for
    // panning, the two type bytes, and the four vibrato values.
    uint8_t v[14];
    _tb_read_string(reinterpret_cast<char *>(v), 14, modreader);
    in.fadeout = _tb_read_I_UWORD(modreader);
    // Only ever moves forward, past header bytes not read here.
    if (header_end > modreader->Tell(modreader)) modreader->Seek(modreader, static_cast<int32_t>(header_end), SEEK_SET);
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    // The word arrays hold 12 position and value pairs, so a larger count is cut to that.
    uint8_t volume_points = v[0] > envelope_points ? envelope_points : v[0];
    uint8_t panning_points = v[1] > envelope_points ? envelope_points : v[1];
    // The map counts from the instrument's first sample; after 5 earlier samples, entry 2 becomes
    // 7.
    for (int i = 0; i < xm_notes; ++i) in.note_sample[i] = static_cast<uint16_t>(map[i] + of.sample_count);
    set_envelope({in.volume_envelope_flags, in.volume_envelope_points, in.volume_envelope_sustain_start,
                  in.volume_envelope_sustain_end, in.volume_envelope_loop_start, in.volume_envelope_loop_end,
                  in.volume_envelope},
                 volume_words, volume_points, v[8], v[2], v[3], v[4]);
    set_envelope({in.panning_envelope_flags, in.panning_envelope_points, in.panning_envelope_sustain_start,
                  in.panning_envelope_sustain_end, in.panning_envelope_loop_start, in.panning_envelope_loop_end,
                  in.panning_envelope},
                 panning_words, panning_points, v[9], v[5], v[6], v[7]);
    // Version 1.04 puts sample data straight after each instrument's sample headers, so offsets
    // restart there. In earlier versions all data follows the patterns, and offsets run on across
    // instruments.
    if (mh->version == 0x0104) running_offset = 0;
    for (uint16_t u = 0; u < samples; ++u) {
      uint32_t index = uint32_t{of.sample_count} + u;
      if (index >= table_capacity && !grow_tables()) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
      sample_header &h = sample_table[index];
      h.length = _tb_read_I_ULONG(modreader);
      h.loop_start = _tb_read_I_ULONG(modreader);
      h.loop_length = _tb_read_I_ULONG(modreader);
      h.volume = byte();
      h.finetune = static_cast<int8_t>(byte());
      h.type = byte();
      h.panning = byte();
      h.relative_note = static_cast<int8_t>(byte());
      byte();
      _tb_read_string(h.name, 22, modreader);
      h.vibrato_type = v[10];
      h.vibrato_sweep = v[11];
      h.vibrato_depth = static_cast<uint8_t>(v[12] * 4);
      h.vibrato_rate = v[13];
      // Offsets start out relative to the first data byte: lengths 100 and 50 give 0 and 100, with
      // 150 left as the total to skip.
      offsets[index] = running_offset;
      running_offset += h.length;
      if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    }
    // Tested before the 16-bit count is raised, which would otherwise wrap.
    if (uint32_t{of.sample_count} + samples > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    if (mh->version == 0x0104) {
      // With the headers ending at 2000, the relative offsets 0 and 100 become 2000 and 2100, and
      // the seek passes the 150 data bytes to the next instrument.
      uint32_t here = static_cast<uint32_t>(modreader->Tell(modreader));
      for (uint16_t u = 0; u < samples; ++u) offsets[of.sample_count++] += here;
      modreader->Seek(modreader, static_cast<int32_t>(running_offset), SEEK_CUR);
    } else {
      of.sample_count = static_cast<uint16_t>(of.sample_count + samples);
    }
  }
  if (of.sample_count == 0) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
  return true;
}

int XM_Load(int) {
  _tb_read_string(mh->id, 17, modreader);
  _tb_read_string(mh->title, 20, modreader);
  byte();
  _tb_read_string(mh->tracker, 20, modreader);
  mh->version = _tb_read_I_UWORD(modreader);
  mh->header_size = _tb_read_I_ULONG(modreader);
  mh->song_length = _tb_read_I_UWORD(modreader);
  mh->restart = _tb_read_I_UWORD(modreader);
  mh->channels = _tb_read_I_UWORD(modreader);
  mh->patterns = _tb_read_I_UWORD(modreader);
  mh->instruments = _tb_read_I_UWORD(modreader);
  mh->flags = _tb_read_I_UWORD(modreader);
  mh->speed = _tb_read_I_UWORD(modreader);
  mh->tempo = _tb_read_I_UWORD(modreader);
  if (mh->version < 0x0102 || mh->version > 0x0104 || mh->tempo == 0) return fail(TAMBOUR_ERR_NOT_A_MODULE);
  _tb_read_string(reinterpret_cast<char *>(mh->orders), 256, modreader);
  if (at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // A module holds 1 to 64 channels; the order table has 256 entries.
  if (mh->channels == 0 || mh->channels > max_channels) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // Cut to the order table's size, so the loop over positions stays inside it.
  if (mh->song_length > 256) mh->song_length = 256;
  if (mh->song_length == 0 || mh->instruments == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);

  of.initial_speed = static_cast<uint8_t>(mh->speed);
  of.initial_tempo = mh->tempo;
  // One byte longer than the field and cleared, so the name is terminated even when all 20
  // characters are used. Trailing blanks and control characters are trimmed; the signed comparison
  // trims bytes from 128 up as well.
  char tracker[21] = {};
  std::memcpy(tracker, mh->tracker, 20);
  int n = 20;
  while (n > 0 && static_cast<int8_t>(tracker[n - 1]) <= 32) tracker[--n] = 0;
  char description[64];
  std::snprintf(description, sizeof description, "%s (XM format %d.%02d)", n > 0 ? tracker : "Unknown tracker",
                mh->version >> 8, mh->version & 0xFF);
  of.format_description = DupStr(description, static_cast<uint16_t>(std::strlen(description)), 0);
  of.channel_count = static_cast<uint8_t>(mh->channels);
  of.pattern_count = mh->patterns;
  of.track_count = static_cast<uint16_t>(of.channel_count * of.pattern_count);
  of.title = DupStr(mh->title, 20, 1);
  of.position_count = mh->song_length;
  of.restart_position = mh->restart < mh->song_length ? mh->restart : 0;
  of.instrument_count = mh->instruments;
  of.flags |= MODULE_XM_PERIODS | MODULE_INSTRUMENTS | MODULE_NO_WRAP | MODULE_FT2_QUIRKS | MODULE_PANNING;
  if (mh->flags & 1) of.flags |= MODULE_LINEAR;
  of.tempo_threshold = 32;
  for (int c = 0; c < of.channel_count; ++c) of.channel_volume[c] = 64;

  if (!AllocPositions(of.position_count + 1)) return fail(0);
  bool extra = false;
  for (int i = 0; i < of.position_count; ++i) {
    of.positions[i] = mh->orders[i];
    // Orders that name no stored pattern all share one added empty pattern. In a file with no
    // patterns every order ends up there.
    if (of.positions[i] >= mh->patterns) {
      of.positions[i] = mh->patterns;
      extra = true;
    }
  }
  // Must come before read_patterns, whose allocations go by these counts.
  if (extra) {
    ++of.pattern_count;
    of.track_count = static_cast<uint16_t>(of.track_count + of.channel_count);
  }
  // Track numbers are 16 bits wide. With 64 channels, 1023 patterns give 65472 tracks and pass,
  // while 1024 give 65536 and are refused before anything is allocated from the count.
  if (of.pattern_count == 0 || uint32_t{of.pattern_count} * of.channel_count > 0xFFFF)
    return fail(TAMBOUR_ERR_LOADING_HEADER);

  modreader->Seek(modreader, 336, SEEK_SET);
  // Version 1.04 stores patterns ahead of instruments and earlier versions the other way round. In
  // the earlier ones the sample data begins only after both, so its start is added to the offsets
  // here.
  if (mh->version == 0x0104) {
    if (!read_patterns(extra) || !read_instruments()) return 0;
  } else {
    if (!read_instruments() || !read_patterns(extra)) return 0;
    uint32_t data = static_cast<uint32_t>(modreader->Tell(modreader));
    for (uint16_t s = 0; s < of.sample_count; ++s) offsets[s] += data;
  }
  if (!AllocSamples()) return fail(0);
  for (uint16_t s = 0; s < of.sample_count; ++s) {
    const sample_header &h = sample_table[s];
    Tambour_Sample &q = of.samples[s];
    q.name = DupStr(h.name, 22, 1);
    q.length = h.length;
    q.loop_start = h.loop_start;
    q.loop_end = h.loop_start + h.loop_length;
    q.volume = h.volume;
    // Signed finetune moves from -128 to 127 onto 0 to 255, with 128 as the untuned middle.
    q.speed = static_cast<uint32_t>(h.finetune + 128);
    q.panning = h.panning;
    q.data_offset = offsets[s];
    q.vibrato_type = h.vibrato_type;
    q.vibrato_sweep = h.vibrato_sweep;
    q.vibrato_depth = h.vibrato_depth;
    q.vibrato_rate = h.vibrato_rate;
    q.flags = SAMPLE_OWN_PANNING | SAMPLE_DELTA | SAMPLE_SIGNED;
    // Either low bit means a loop, and the second makes it run both ways, so a two-way loop sets
    // both flags.
    if (h.type & 3) q.flags |= SAMPLE_LOOP;
    if (h.type & 2) q.flags |= SAMPLE_BIDI;
    if (h.type & 0x10) {
      q.flags |= SAMPLE_16BIT;
      // The file counts in bytes and a 16-bit sample takes two: 40000 bytes are 20000 samples. The
      // data offset stays in bytes.
      q.length >>= 1;
      q.loop_start >>= 1;
      q.loop_end >>= 1;
    }
  }
  for (uint16_t i = 0; i < of.instrument_count; ++i) {
    Tambour_Instrument &in = of.instruments[i];
    for (int note = 0; note < xm_notes; ++note) {
      if (in.note_sample[note] >= of.sample_count) {
        in.note_map[note] = 255;
      } else {
        // Note 48 with a relative note of 12 maps to 60, and results below 0 are held at 0. The
        // highest possible result, 95 + 127 = 222, cannot be mistaken for the 255 of a note
        // without a sample.
        int mapped = note + sample_table[in.note_sample[note]].relative_note;
        in.note_map[note] = static_cast<uint8_t>(mapped < 0 ? 0 : mapped);
      }
    }
  }
  release_tables();
  return 1;
}

}  // namespace

Tambour_Loader load_xm = {nullptr, "XM", "XM (FastTracker 2)", XM_Init, XM_Test, XM_Load, XM_Cleanup, XM_LoadTitle};
