// Impulse Tracker modules: the 192-byte header, orders and offset table, the MIDI filter macros, 80-byte
// sample headers (compressed data included), instruments in both layouts with their three envelopes, and
// packed patterns of up to 256 rows and 64 channels.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core.h"

namespace {

// Loads a module whose parts are reached through a table of file offsets. it_load reads the
// header, orders and offset table, then samples, then instruments, whose note maps need the sample
// count and `noteindex`, and patterns last. Patterns are walked twice: once to find the channels
// in use, and again to decode cells and turn them into tracks. The buffers come from it_init,
// except `offsets` and `origpositions`, which it_load allocates; it_cleanup frees them all.
// Failures set Tambour_errno through `fail` or come back from the allocators, and end the load.
constexpr int channels_max = 64;
constexpr int rows_max = 256;
constexpr int it_envelope_nodes = 25;
constexpr uint8_t empty = 0xFF;
// The file writes note-off as 255, which is `empty` here, so read_patterns renames it to this
// value when it stores a note.
constexpr uint8_t note_off = 253;
constexpr uint8_t note_cut = 254;

// read_header fills this one field at a time, so it need not match the file's byte layout.
struct header {
  char title[26];
  uint16_t orders, instruments, samples, patterns, cwt, cmwt, flags, special;
  uint8_t global_volume, speed, tempo;
  uint16_t message_length;
  uint32_t message_offset;
  uint8_t panning[64], volume[64];
};

struct cell {
  uint8_t note, instrument, volume, command, info;
};

header *ih = nullptr;
cell *cells = nullptr;  // rows_max x channels_max
// The last mask byte sent for each file channel. An entry may omit its mask, and `walk` then
// reuses this one, even across patterns.
uint8_t *masks = nullptr;
// The last note, instrument, volume and command of each file channel, indexed before remapping. It
// carries over from one pattern to the next.
cell *last = nullptr;
// Instruments come first, then samples, then patterns. Index it with the counts in `ih`, because
// it_load may replace `of.instrument_count`.
uint32_t *offsets = nullptr;
// Gives the module channel for each file channel, or -1 for one that no pattern uses.
int8_t remap[channels_max];
unsigned old_effects = 0;

// The end of the data cannot be told from the value returned, so callers check `at_end` after a
// group of reads.
uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }
bool at_end() { return modreader->Eof(modreader) != 0; }
bool fail(int code) {
  Tambour_errno = code;
  return false;
}

// If an allocation fails, the blocks already obtained stay in their pointers for it_cleanup.
int it_init() {
  ih = static_cast<header *>(Tambour_malloc(sizeof(header)));
  poslookup = static_cast<uint8_t *>(Tambour_malloc(256));
  cells = static_cast<cell *>(Tambour_malloc(sizeof(cell) * rows_max * channels_max));
  masks = static_cast<uint8_t *>(Tambour_malloc(channels_max + 1));
  last = static_cast<cell *>(Tambour_malloc(sizeof(cell) * (channels_max + 1)));
  return ih != nullptr && poslookup != nullptr && cells != nullptr && masks != nullptr && last != nullptr;
}

void it_cleanup() {
  for (void *p :
       {static_cast<void *>(ih), static_cast<void *>(poslookup), static_cast<void *>(cells), static_cast<void *>(masks),
        static_cast<void *>(last), static_cast<void *>(origpositions), static_cast<void *>(offsets)})
    Tambour_free(p);
  // The pointers are cleared so that none is left pointing at freed memory.
  ih = nullptr;
  poslookup = nullptr;
  cells = nullptr;
  masks = nullptr;
  last = nullptr;
  origpositions = nullptr;
  offsets = nullptr;
  FreeLinear();
}

// Reads from the current position without seeking, so the stream must stand at the start of the
// file.
int it_test() {
  char id[4];
  return _tb_read_string(id, 4, modreader) && std::memcmp(id, "IMPM", 4) == 0;
}

char *it_loadtitle() {
  char title[26];
  modreader->Seek(modreader, 4, SEEK_SET);
  if (!_tb_read_string(title, 26, modreader)) return nullptr;
  return DupStr(title, 26, 0);
}

// A macro text: up to the first zero, letters and digits only, upper-cased.
void clean_macro(const char raw[32], char out[33]) {
  // At most 32 characters are kept, so `out` has room for the final zero even when `raw` has none.
  // For example, "f0 f0 00 z" becomes "F0F000Z".
  int n = 0;
  for (int i = 0; i < 32 && raw[i] != 0; ++i)
    if (std::isalnum(static_cast<unsigned char>(raw[i])))
      out[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[i])));
  out[n] = 0;
}

// Lower case is not accepted, because clean_macro has already upper-cased the text. The closing
// zero gives -1 like any other character that is not a digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills the filter tables from the stream or, without embedded macros, with defaults. When
// reading, it expects the stream directly behind the offset table.
bool load_midi_macros(bool from_reader) {
  std::memset(filtermacros, 0, sizeof filtermacros);
  std::memset(filtersettings, 0, sizeof filtersettings);
  if (from_reader) {
    uint16_t entries = _tb_read_I_UWORD(modreader);
    // Skips a list of 8-byte entries and a fixed block: three entries make 24 + 288 = 312 bytes.
    modreader->Seek(modreader, 8 * int32_t{entries} + 288, SEEK_CUR);
    char raw[32], text[33];
    for (int i = 0; i < 16; ++i) {
      _tb_read_string(raw, 32, modreader);
      clean_macro(raw, text);
      // Only macros that begin F0F000 or F0F001 are kept, as 0x80 plus the last digit. The rest
      // stay at the zero set above.
      if (!std::strncmp(text, "F0F00", 5) && (text[5] == '0' || text[5] == '1'))
        filtermacros[i] = static_cast<uint8_t>(0x80 | (text[5] - '0'));
    }
    for (int i = 128; i < 256; ++i) {
      _tb_read_string(raw, 32, modreader);
      clean_macro(raw, text);
      if (!std::strncmp(text, "F0F00", 5) && (text[5] == '0' || text[5] == '1')) {
        filtersettings[i].filter = static_cast<uint8_t>(0x80 | (text[5] - '0'));
        // The second digit is looked at only if the first is valid, so a short text is not read
        // past its end. "F0F0007F" gives 127, "F0F0007" gives 7 and "F0F000Z" gives 0.
        int a = hex_value(text[6]), b = a >= 0 ? hex_value(text[7]) : -1;
        filtersettings[i].value = static_cast<uint8_t>(a < 0 ? 0 : b < 0 ? a : a * 16 + b);
      }
    }
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  } else {
    filtermacros[0] = 0x80;
    // The defaults cover sixteen entries, with values from 0 at 128 up to 120 at 143; entries from
    // 144 on stay zero.
    for (int i = 128; i < 144; ++i) filtersettings[i] = {0x81, static_cast<uint8_t>((i & 127) * 8)};
  }
  activemacro = 0;
  // The lower half ties each value 0 to 127 to macro 0, so it has to follow the code that sets
  // `filtermacros[0]`.
  for (int i = 0; i < 128; ++i) filtersettings[i] = {filtermacros[0], static_cast<uint8_t>(i)};
  return true;
}

char *tracker_description() {
  const bool compressed = ih->cmwt >= 0x214;
  char text[48];
  // Up to 0x214 the version is spelled from its hex digits, so 0x0214 reads 2.14. Above that the
  // number no longer matches the name: 0x217 to 0x219 are shown as p4 and the rest as p3.
  if (ih->cwt <= 0x214) {
    std::snprintf(text, sizeof text, "%sImpulseTracker %c.%c%c", compressed ? "Compressed " : "", '0' + (ih->cwt >> 8),
                  '0' + ((ih->cwt >> 4) & 15), '0' + (ih->cwt & 15));
  } else {
    bool p4 = ih->cwt >= 0x217 && ih->cwt <= 0x219;
    std::snprintf(text, sizeof text, "%sImpulseTracker 2.14p%c", compressed ? "Compressed " : "", p4 ? '4' : '3');
  }
  return DupStr(text, static_cast<uint16_t>(std::strlen(text)), 0);
}

// Reads exactly 192 bytes, skipped fields included, and leaves the stream on the order list. The
// single results are not checked; the end test at the bottom covers them.
bool read_header() {
  char id[4];
  _tb_read_string(id, 4, modreader);
  _tb_read_string(ih->title, 26, modreader);
  _tb_read_I_UWORD(modreader);
  ih->orders = _tb_read_I_UWORD(modreader);
  ih->instruments = _tb_read_I_UWORD(modreader);
  ih->samples = _tb_read_I_UWORD(modreader);
  ih->patterns = _tb_read_I_UWORD(modreader);
  ih->cwt = _tb_read_I_UWORD(modreader);
  ih->cmwt = _tb_read_I_UWORD(modreader);
  ih->flags = _tb_read_I_UWORD(modreader);
  ih->special = _tb_read_I_UWORD(modreader);
  ih->global_volume = byte();
  byte();
  ih->speed = byte();
  ih->tempo = byte();
  byte();
  byte();
  ih->message_length = _tb_read_I_UWORD(modreader);
  ih->message_offset = _tb_read_I_ULONG(modreader);
  modreader->Seek(modreader, 4, SEEK_CUR);
  _tb_read_string(reinterpret_cast<char *>(ih->panning), 64, modreader);
  _tb_read_string(reinterpret_cast<char *>(ih->volume), 64, modreader);
  return !at_end();
}

bool read_samples() {
  if (!AllocSamples() || AllocLinear() == nullptr) return false;
  constexpr uint32_t most_frames = (1u << 28) - 1;
  for (uint16_t i = 0; i < of.sample_count; ++i) {
    Tambour_Sample &s = of.samples[i];
    // Sample offsets follow those of the instruments: with three instruments, sample 0 is entry 3.
    // The extra 4 steps over the signature.
    modreader->Seek(modreader, static_cast<int32_t>(offsets[ih->instruments + i] + 4), SEEK_SET);
    char dos[12], name[26];
    _tb_read_string(dos, 12, modreader);
    byte();
    // Declarators separated by commas are evaluated left to right, so these reads happen in file
    // order. Rearranging the names would change which byte each one gets.
    uint8_t global_volume = byte(), flags = byte(), volume = byte();
    _tb_read_string(name, 26, modreader);
    uint8_t convert = byte(), panning = byte();
    uint32_t length = _tb_read_I_ULONG(modreader), loop_start = _tb_read_I_ULONG(modreader);
    uint32_t loop_end = _tb_read_I_ULONG(modreader), c5 = _tb_read_I_ULONG(modreader);
    _tb_read_I_ULONG(modreader);
    _tb_read_I_ULONG(modreader);
    uint32_t data = _tb_read_I_ULONG(modreader);
    uint8_t vib_speed = byte(), vib_depth = byte(), vib_rate = byte(), vib_wave = byte();
    // Loop points are bounded only when the loop flag is set, so stray values in an unlooped
    // sample do not fail the load.
    if (at_end() || c5 > 0x7FFFF || length > most_frames ||
        ((flags & 0x10) && (loop_start > most_frames || loop_end > most_frames)))
      return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    s.name = DupStr(name, 26, 0);
    // Linear modules keep a finetune in place of the rate; the others store half the file's rate.
    s.speed = (of.flags & MODULE_LINEAR) ? static_cast<uint32_t>(speed_to_finetune(c5, i)) : c5 / 2;
    // The scale runs from 0 to 64, and 64 * 4 would be 256, so full right is set to 255. Centre,
    // 32, becomes 128.
    s.panning = static_cast<int16_t>((panning & 0x7F) == 64 ? 255 : (panning & 0x7F) * 4);
    s.length = length;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.volume = volume;
    s.global_volume = global_volume;
    s.data_offset = data;
    s.flags = 0;
    if (panning & 0x80) s.flags |= SAMPLE_OWN_PANNING;
    // A rate of zero means no vibrato, and the other vibrato fields are then left alone.
    if (vib_rate != 0) {
      s.vibrato_flags |= 1;
      s.vibrato_type = vib_wave;
      s.vibrato_sweep = static_cast<uint8_t>(vib_rate * 2);
      s.vibrato_depth = vib_depth;
      s.vibrato_rate = vib_speed;
    }
    if (flags & 0x02) s.flags |= SAMPLE_16BIT;
    // The packing flag counts only from version 0x214 on; the conversion bits below count from
    // 0x200.
    if ((flags & 0x08) && ih->cwt >= 0x214) s.flags |= SAMPLE_IT_PACKED;
    if (flags & 0x10) s.flags |= SAMPLE_LOOP;
    if (flags & 0x40) s.flags |= SAMPLE_BIDI;
    if (ih->cwt >= 0x200) {
      if (convert & 1) s.flags |= SAMPLE_SIGNED;
      if (convert & 4) s.flags |= SAMPLE_DELTA;
    }
  }
  return true;
}

struct envelope_view {
  uint8_t &flags, &points, &sustain_start, &sustain_end, &loop_start, &loop_end;
  Tambour_EnvelopePoint *point;
};

// The file keeps loop in bit 2 and sustain in bit 4, so the bits are translated one by one and not
// copied.
uint8_t envelope_flags(uint8_t bits) {
  return static_cast<uint8_t>(((bits & 1) ? ENVELOPE_ON : 0) | ((bits & 2) ? ENVELOPE_LOOP : 0) |
                              ((bits & 4) ? ENVELOPE_SUSTAIN : 0));
}

// Point counts above the 25 nodes are cut to them; sustain and loop points beyond the count switch off.
void finish_envelope(envelope_view e) {
  // The cut comes before the comparisons because they use the reduced count: with 30 points cut to
  // 25, a loop end of 27 switches the loop off.
  if (e.points > it_envelope_nodes) e.points = it_envelope_nodes;
  if (e.sustain_start >= e.points || e.sustain_end >= e.points) e.flags &= static_cast<uint8_t>(~ENVELOPE_SUSTAIN);
  if (e.loop_start >= e.points || e.loop_end >= e.points) e.flags &= static_cast<uint8_t>(~ENVELOPE_LOOP);
  if ((e.flags & ENVELOPE_ON) && e.points < 2) e.flags &= static_cast<uint8_t>(~ENVELOPE_ON);
}

enum class envelope_kind { volume, panning, pitch };

// Consumes 82 bytes on every call: six settings, 25 nodes of three bytes and one closing byte.
// read_instruments reads three envelopes back to back and depends on this, so unused nodes are
// read as well.
void read_new_envelope(envelope_view e, envelope_kind kind) {
  uint8_t bits = byte();
  e.flags = static_cast<uint8_t>(e.flags | envelope_flags(bits));
  e.points = byte();
  e.loop_start = byte();
  e.loop_end = byte();
  e.sustain_start = byte();
  e.sustain_end = byte();
  for (int i = 0; i < it_envelope_nodes; ++i) {
    // Volume nodes are unsigned, while panning and pitch nodes are signed around zero.
    int32_t node = kind == envelope_kind::volume ? byte() : static_cast<int8_t>(byte());
    uint16_t tick = _tb_read_I_UWORD(modreader);
    e.point[i].position = static_cast<int16_t>(tick);
    // Volume 64 becomes 256. Panning -32 to 32 becomes 0 to 256, with the top held at 255 below.
    // Pitch -32 to 32 becomes 0 to 64, so 32 is no change.
    int32_t value = kind == envelope_kind::volume    ? node * 4
                    : kind == envelope_kind::panning ? node * 4 + 128
                                                     : node + 32;
    if (kind == envelope_kind::panning && value > 255) value = 255;
    e.point[i].value = static_cast<int16_t>(value);
  }
  byte();
  finish_envelope(e);
  // Bit 0x80 marks a filter envelope, not a pitch one. Its points are stored, but it is switched
  // off so that it does not bend the pitch.
  if (kind == envelope_kind::pitch && (bits & 0x80)) e.flags &= static_cast<uint8_t>(~ENVELOPE_ON);
}

// Must run after read_samples: the note maps are checked against `of.sample_count` and shifted by
// `noteindex`.
bool read_instruments() {
  if (!AllocInstruments()) return false;
  of.flags |= MODULE_NNA | MODULE_INSTRUMENTS;
  for (uint16_t n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &in = of.instruments[n];
    // Field offsets count from the "IMPI" signature.
    modreader->Seek(modreader, static_cast<int32_t>(offsets[n] + 4), SEEK_SET);
    char dos[12], name[26];
    _tb_read_string(dos, 12, modreader);
    // b[0] is offset 16, so b[n] is offset 16 + n. The two layouts give these bytes different
    // meanings, which is why they are read raw and sorted out below.
    uint8_t b[11];
    _tb_read_string(reinterpret_cast<char *>(b), 11, modreader);  // offsets 16..26
    uint8_t b27 = byte();
    _tb_read_I_UWORD(modreader);
    byte();
    byte();
    _tb_read_string(name, 26, modreader);
    modreader->Seek(modreader, 6, SEEK_CUR);
    uint16_t table[120];
    _tb_read_I_UWORDS(table, 120, modreader);
    // The view refers to the fields of `in`, so finish_envelope also sees what the old layout
    // assigns to them directly.
    envelope_view volume{in.volume_envelope_flags,
                         in.volume_envelope_points,
                         in.volume_envelope_sustain_start,
                         in.volume_envelope_sustain_end,
                         in.volume_envelope_loop_start,
                         in.volume_envelope_loop_end,
                         in.volume_envelope};
    in.name = DupStr(name, 26, 0);
    if (ih->cwt < 0x200) {
      in.volume_envelope_flags = envelope_flags(b[1]);
      in.volume_envelope_loop_start = b[2];
      in.volume_envelope_loop_end = b[3];
      in.volume_envelope_sustain_start = b[4];
      in.volume_envelope_sustain_end = b[5];
      // Two bytes, low one first. The old layout scales by 64 and the new one by 32, so a stored 8
      // becomes 512 here and 256 there.
      in.fadeout = static_cast<uint16_t>((b[8] | b[9] << 8) * 64);
      in.nna = b[10] & 3;
      if (b27 != 0) {
        in.duplicate_check = 1;
        in.duplicate_action = 0;
      }
      modreader->Seek(modreader, static_cast<int32_t>(offsets[n] + 504), SEEK_SET);
      uint8_t count = 0;
      for (int i = 0; i < it_envelope_nodes; ++i) {
        // Both bytes of a pair are read before the test; tick 255 ends the list, and 25 nodes end
        // it as well.
        uint8_t tick = byte(), value = byte();
        if (tick == 255) break;
        in.volume_envelope[i] = {tick, static_cast<int16_t>(value * 4)};
        ++count;
      }
      in.volume_envelope_points = count;
      finish_envelope(volume);
    } else {
      in.nna = b[1] & 3;
      in.duplicate_check = b[2];
      in.duplicate_action = b[3];
      in.fadeout = static_cast<uint16_t>((b[4] | b[5] << 8) * 32);
      // Read as signed: a negative separation leaves pitch panning off and its fields untouched.
      int8_t separation = static_cast<int8_t>(b[6]);
      if (separation >= 0) {
        in.pitch_pan_separation = static_cast<uint8_t>(separation * 4);
        in.pitch_pan_center = b[7];
        in.flags |= INSTRUMENT_PITCH_PANNING;
      }
      in.global_volume = static_cast<uint8_t>(b[8] / 2);
      in.panning = static_cast<int16_t>((b[9] & 0x7F) * 4);
      // The top bit means the panning is not to be used, so the flag is set when the bit is clear.
      if (!(b[9] & 0x80)) in.flags |= INSTRUMENT_OWN_PANNING;
      if (ih->cwt >= 0x204) {
        in.random_volume = b[10];
        in.random_panning = b27;
      }
      modreader->Seek(modreader, static_cast<int32_t>(offsets[n] + 304), SEEK_SET);
      read_new_envelope(volume, envelope_kind::volume);
      read_new_envelope({in.panning_envelope_flags, in.panning_envelope_points, in.panning_envelope_sustain_start,
                         in.panning_envelope_sustain_end, in.panning_envelope_loop_start, in.panning_envelope_loop_end,
                         in.panning_envelope},
                        envelope_kind::panning);
      read_new_envelope(
          {in.pitch_envelope_flags, in.pitch_envelope_points, in.pitch_envelope_sustain_start,
           in.pitch_envelope_sustain_end, in.pitch_envelope_loop_start, in.pitch_envelope_loop_end, in.pitch_envelope},
          envelope_kind::pitch);
    }
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    // Added after both branches, because the old layout assigns the flags outright and would wipe
    // it.
    in.volume_envelope_flags |= ENVELOPE_IT_VOLUME;
    for (int note = 0; note < 120; ++note) {
      // The low byte is the note and the high byte the sample, counted from 1: 0x0330 plays note
      // 48 with sample index 2.
      uint8_t mapped = static_cast<uint8_t>(table[note]), sample = static_cast<uint8_t>(table[note] >> 8);
      in.note_map[note] = mapped;
      if (sample == 0) {
        in.note_sample[note] = 0xFFFF;
        in.note_map[note] = 0xFF;
        continue;
      }
      in.note_sample[note] = static_cast<uint16_t>(sample - 1);
      // Checked before `noteindex` is read, as the file may name a sample that does not exist.
      // Such a note is marked unmapped with 0xFF.
      if (in.note_sample[note] >= of.sample_count) {
        in.note_map[note] = 0xFF;
      } else if (of.flags & MODULE_LINEAR) {
        int v = mapped + noteindex[in.note_sample[note]];
        in.note_map[note] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return true;
}

// Walks the packed rows of the pattern at `offset`; `take` gets each entry's channel, row, mask and the bytes
// read. False when the data ends first or a row count passes 256.
template <class Take> bool walk(uint32_t offset, uint16_t &rows, Take take) {
  modreader->Seek(modreader, static_cast<int32_t>(offset), SEEK_SET);
  // The packed length is passed over; the row count alone decides where the pattern ends.
  _tb_read_I_UWORD(modreader);
  rows = _tb_read_I_UWORD(modreader);
  if (rows > rows_max) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  modreader->Seek(modreader, 4, SEEK_CUR);
  for (int row = 0; row < rows;) {
    uint8_t flag = byte();
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    if (flag == 0) {
      ++row;
      continue;
    }
    // Channels count from 1 in the flag, and the mask drops the top bit: 0x85 is channel 4 with a
    // new mask byte to follow.
    int channel = (flag - 1) & 63;
    if (flag & 0x80) masks[channel] = byte();
    uint8_t mask = masks[channel];
    // Fields the entry does not carry stay empty, with `info` at 0.
    cell got{empty, empty, empty, empty, 0};
    if (mask & 0x01) got.note = byte();
    if (mask & 0x02) got.instrument = byte();
    if (mask & 0x04) got.volume = byte();
    if (mask & 0x08) {
      got.command = byte();
      got.info = byte();
    }
    // An entry cut short by the end of the data is refused before `take` can store it.
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    take(channel, row, mask, got);
  }
  return true;
}

// Writes one cell as note, instrument, volume column, then command. Instrument and volume values
// it does not recognise fail the whole load.
bool convert_cell(const cell &c) {
  bool volume_dropped = false;
  if (c.note == note_off) {
    UniWriteByte(OP_KEYOFF);
  } else if (c.note == note_cut) {
    UniPTEffect(0xC, 0xFF);
    // The volume column would be written after the cut and could undo it, so it is ignored for
    // this cell.
    volume_dropped = true;
  } else if (c.note != empty) {
    UniWriteByte(OP_NOTE);  // notes past 119 map nothing; the player passes over them
    UniWriteByte(c.note);
  }
  if (c.instrument >= 1 && c.instrument <= 99) {
    UniWriteByte(OP_INSTRUMENT);
    UniWriteByte(static_cast<uint8_t>(c.instrument - 1));
  } else if (c.instrument == note_off) {
    UniWriteByte(OP_KEYOFF);
  } else if (c.instrument != empty) {
    return fail(TAMBOUR_ERR_LOADING_PATTERN);
  }
  uint8_t v = volume_dropped ? empty : c.volume;
  static const uint8_t portamento[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};
  // The ranges are tested in rising order, so each test relies on the ones above it for its lower
  // bound. Four runs of slides follow: 68 gives 0x3F, 78 gives 0xF3, 88 gives 0x30 and 98 gives
  // 0x03.
  if (v <= 64) {
    UniVolEffect(VOLCOL_VOLUME, v);
  } else if (v == 65 || v == 75) {
    UniVolEffect(VOLCOL_VOLSLIDE, 0);
  } else if (v <= 74) {
    UniVolEffect(VOLCOL_VOLSLIDE, static_cast<uint8_t>((v - 65) * 16 + 15));
  } else if (v <= 84) {
    UniVolEffect(VOLCOL_VOLSLIDE, static_cast<uint8_t>(0xF0 + (v - 75)));
  } else if (v <= 94) {
    UniVolEffect(VOLCOL_VOLSLIDE, static_cast<uint8_t>((v - 85) * 16));
  } else if (v <= 104) {
    UniVolEffect(VOLCOL_VOLSLIDE, static_cast<uint8_t>(v - 95));
  } else if (v <= 114) {
    UniVolEffect(VOLCOL_PITCH_DOWN, static_cast<uint8_t>(v - 105));
  } else if (v <= 124) {
    UniVolEffect(VOLCOL_PITCH_UP, static_cast<uint8_t>(v - 115));
  } else if (v <= 127) {
    return fail(TAMBOUR_ERR_LOADING_PATTERN);
  } else if (v <= 191) {
    // 128 to 191 become 0 to 252. The next value would reach 256, so it has its own case with 255.
    UniVolEffect(VOLCOL_PANNING, static_cast<uint8_t>((v - 128) * 4));
  } else if (v == 192) {
    UniVolEffect(VOLCOL_PANNING, 255);
  } else if (v <= 202) {
    UniVolEffect(VOLCOL_PORTAMENTO, portamento[v - 193]);
  } else if (v <= 212) {
    // Past the vibrato range, 239 and 255 write nothing, and 255 is the empty column.
    UniVolEffect(VOLCOL_VIBRATO, static_cast<uint8_t>(v - 203));
  } else if (v != 239 && v != 255) {
    return fail(TAMBOUR_ERR_LOADING_PATTERN);
  }
  S3MIT_ProcessCmd(c.command, c.info, old_effects | S3MIT_IT);
  return true;
}

bool read_patterns() {
  of.channel_count = 0;
  for (int8_t &r : remap) r = -1;
  // With masks at zero, an entry that sends none before its first mask byte carries no fields.
  // Both passes must start from this state, or they would split the same bytes differently.
  std::memset(masks, 0, channels_max + 1);
  bool used[channels_max] = {};
  for (uint16_t p = 0; p < of.pattern_count; ++p) {
    uint32_t offset = offsets[ih->instruments + ih->samples + p];
    // A zero offset stands for a blank pattern; it takes no part in this pass and gets 64 empty
    // rows in the next.
    if (offset == 0) continue;
    uint16_t rows;
    if (!walk(offset, rows, [&](int channel, int, uint8_t, const cell &) { used[channel] = true; })) return false;
  }
  // Used channels are numbered in rising order without gaps: 0, 3 and 5 become 0, 1 and 2. An
  // entry counts as use even if it holds no note.
  for (int c = 0; c < channels_max; ++c)
    if (used[c]) remap[c] = static_cast<int8_t>(of.channel_count++);
  if (of.channel_count == 0) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  of.track_count = static_cast<uint16_t>(of.channel_count * of.pattern_count);
  // A voice count taken from the title field is raised to at least one voice per channel; zero is
  // left as it is.
  if (of.voice_count != 0 && of.voice_count < of.channel_count) of.voice_count = of.channel_count;
  if (!AllocPatterns() || !AllocTracks()) return false;

  std::memset(masks, 0, channels_max + 1);
  std::memset(last, 0, sizeof(cell) * (channels_max + 1));
  int track = 0;
  for (uint16_t p = 0; p < of.pattern_count; ++p) {
    uint32_t offset = offsets[ih->instruments + ih->samples + p];
    uint16_t rows = 64;
    // The buffer is shared by the patterns and only the cells named in the data are stored, so the
    // previous contents must go.
    std::memset(cells, empty, sizeof(cell) * rows_max * channels_max);
    if (offset != 0) {
      bool ok = walk(offset, rows, [&](int channel, int row, uint8_t mask, const cell &got) {
        int mapped = remap[channel];
        cell scratch;
        cell &into = mapped >= 0 ? cells[row * channels_max + mapped] : scratch;
        cell &remembered = last[channel];
        // The low mask bits store a new value and remember it. The note-off is renamed in both
        // places, so that a later recall brings back the renamed value.
        if (mask & 0x01) into.note = remembered.note = got.note == 255 ? note_off : got.note;
        if (mask & 0x02) into.instrument = remembered.instrument = got.instrument;
        if (mask & 0x04) into.volume = remembered.volume = got.volume;
        if (mask & 0x08) {
          into.command = remembered.command = got.command;
          into.info = remembered.info = got.info;
        }
        // The high mask bits repeat the remembered values. They come after the low bits, so a
        // field with both bits set keeps the value just read.
        if (mask & 0x10) into.note = remembered.note;
        if (mask & 0x20) into.instrument = remembered.instrument;
        if (mask & 0x40) into.volume = remembered.volume;
        if (mask & 0x80) {
          into.command = remembered.command;
          into.info = remembered.info;
        }
      });
      if (!ok) return false;
    }
    of.pattern_rows[p] = rows;
    for (int c = 0; c < of.channel_count; ++c) {
      UniReset();
      for (int row = 0; row < rows; ++row) {
        if (!convert_cell(cells[row * channels_max + c])) return false;
        UniNewline();
      }
      of.tracks[track] = UniDup();
      if (of.tracks[track++] == nullptr) return fail(TAMBOUR_ERR_LOADING_TRACK);
    }
  }
  return true;
}

// `curious` is passed on to S3MIT_CreateOrders. Samples must be read before instruments, and the
// offset table before either.
int it_load(int curious) {
  // Cleared because it is shared state and could still hold the setting of an earlier module.
  filters = 0;
  if (!read_header()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.title = DupStr(ih->title, 26, 0);
  of.restart_position = 0;
  of.pattern_count = ih->patterns;
  of.instrument_count = ih->instruments;
  of.sample_count = ih->samples;
  of.initial_speed = ih->speed;
  of.initial_tempo = ih->tempo;
  of.initial_volume = ih->global_volume;
  of.flags |= MODULE_BG_SLIDES | MODULE_ARP_MEMORY | MODULE_PANNING;
  of.tempo_threshold = 32;
  // The last title byte doubles as a voice limit, stored one less than its value: 31 asks for 32
  // voices, and zero sets none.
  if (ih->title[25] != 0) of.voice_count = static_cast<uint8_t>(ih->title[25] + 1);
  of.format_description = tracker_description();
  if (ih->flags & 8) of.flags |= MODULE_XM_PERIODS | MODULE_LINEAR;
  old_effects = ih->cwt >= 0x106 && (ih->flags & 0x10) ? S3MIT_OLD_STYLE : 0;
  for (int c = 0; c < 64; ++c) {
    // Without the stereo flag, the stored panning is not looked at and each channel is centred.
    if (!(ih->flags & 1)) {
      of.channel_panning[c] = 128;
    } else {
      // The top bit is dropped. What remains is 0 to 64 for left to right, 100 for surround or 127
      // for centre; other values fail the load.
      uint8_t p = ih->panning[c] & 0x7F;
      if (p <= 63) {
        of.channel_panning[c] = static_cast<uint16_t>(p * 4);
      } else if (p == 64) {
        of.channel_panning[c] = 255;
      } else if (p == 100) {
        of.channel_panning[c] = TAMBOUR_PAN_SURROUND;
      } else if (p == 127) {
        of.channel_panning[c] = 128;
      } else {
        return fail(TAMBOUR_ERR_LOADING_HEADER);
      }
    }
    of.channel_volume[c] = ih->volume[c];
  }
  // The list is cut to 255 because `poslookupcnt` holds a byte. The seek further down uses the
  // full count: with 300 orders, 255 are read and the offsets are found at 492.
  uint16_t orders = ih->orders > 255 ? 255 : ih->orders;
  if (orders == 0 || !AllocPositions(orders)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  origpositions = static_cast<uint16_t *>(Tambour_calloc(orders, sizeof(uint16_t)));
  if (origpositions == nullptr) return false;
  for (uint16_t i = 0; i < orders; ++i) {
    uint16_t o = byte();
    // Orders naming no pattern become 255, the end mark; 254, the skip mark, passes unchanged.
    origpositions[i] = o > of.pattern_count && o < 254 ? 255 : o;
    // The pattern count itself names no pattern either: it ends the list too.
    if (origpositions[i] == of.pattern_count) origpositions[i] = 255;
  }
  modreader->Seek(modreader, 192 + int32_t{ih->orders}, SEEK_SET);
  if (at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  poslookupcnt = static_cast<uint8_t>(orders);
  // Called once the origpositions list and its count are set.
  S3MIT_CreateOrders(curious);

  uint32_t count = uint32_t{ih->instruments} + ih->samples + ih->patterns;
  // The extra entry keeps the size above zero when the file lists nothing.
  offsets = static_cast<uint32_t *>(Tambour_calloc(count + 1, sizeof(uint32_t)));
  if (offsets == nullptr) return false;
  if (count != 0 && !_tb_read_I_ULONGS(offsets, static_cast<int32_t>(count), modreader))
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  // The macros are read from where the offset table ends, so this must come before the seek to the
  // message.
  if (ih->cmwt > 0x215) {
    if (!load_midi_macros((ih->special & 8) != 0)) return false;
    filters = 1;
  }
  if ((ih->special & 1) && ih->cwt >= 0x104 && ih->message_length != 0) {
    modreader->Seek(modreader, static_cast<int32_t>(ih->message_offset), SEEK_SET);
    if (!ReadComment(ih->message_length)) return false;
  }
  // In sample mode the instrument count in the header is replaced by the sample count, but
  // `offsets` is still laid out by the header's own counts.
  if (!(ih->flags & 4)) of.instrument_count = of.sample_count;
  if (of.sample_count == 0) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
  if (!read_samples()) return false;
  if (ih->flags & 4) {
    if (of.instrument_count == 0 || !read_instruments())
      return of.instrument_count == 0 ? fail(TAMBOUR_ERR_LOADING_SAMPLEINFO) : false;
  } else if (of.flags & MODULE_LINEAR) {
    // Linear modules need a note shift per sample, and `note_map` carries it. So a module without
    // instruments is given one for each sample.
    if (!AllocInstruments()) return false;
    of.flags |= MODULE_INSTRUMENTS;
    for (uint16_t n = 0; n < of.instrument_count; ++n) {
      Tambour_Instrument &in = of.instruments[n];
      for (int note = 0; note < 120; ++note) {
        if (in.note_sample[note] >= of.sample_count) {
          in.note_map[note] = 0xFF;
        } else {
          int v = in.note_map[note] + noteindex[in.note_sample[note]];
          in.note_map[note] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
  }
  if (of.pattern_count == 0) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  return read_patterns();
}

}  // namespace

extern "C" {

// The functions from here on give the loader table C-linkage entry points; the work stays in the
// unnamed namespace.
int IT_Init(void) { return it_init(); }
int IT_Test(void) { return it_test(); }
int IT_Load(int curious) { return it_load(curious); }
void IT_Cleanup(void) { it_cleanup(); }
char *IT_LoadTitle(void) { return it_loadtitle(); }

}  // extern "C"

Tambour_Loader load_it = {nullptr, "IT", "IT (Impulse Tracker)", IT_Init, IT_Test, IT_Load, IT_Cleanup, IT_LoadTitle};
