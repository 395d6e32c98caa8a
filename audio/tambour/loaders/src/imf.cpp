// Imago Orpheus modules: up to 32 channels that may be muted or off, patterns of up to 256 rows with two
// effect columns, and instruments with a note-to-sample map, three envelopes and up to 16 samples each.
#include <cstdint>
#include <cstring>

#include "core.h"

namespace {

// Turns a module stream into the shared module `of`, reading it front to back: header, channel
// records, order list, patterns, then instruments with their samples. IMF_Init must have allocated
// `mh` and `pattern` before IMF_Load runs, and read_channels must fill `channel_of` before a
// pattern is decoded. Each pattern is unpacked into the one cell buffer and converted to a track
// per kept channel before the next pattern overwrites it. Sample headers sit between the
// instruments, so they collect in a growing table and are copied to `of.samples` once their total
// is known. Note maps are settled last, when the sample count is final.
constexpr int most_channels = 32;
constexpr int most_rows = 256;
constexpr int most_orders = 256;
constexpr int cell_bytes = 6;  // note, instrument, first effect and parameter, second effect and parameter
constexpr int envelope_points = 16;
constexpr int instrument_samples = 16;
// Filling a buffer with this one byte blanks notes, instruments and effects together. As an effect
// number it matches no case in IMF_ProcessCmd, so a blank column writes nothing.
constexpr uint8_t empty = 0xFF;
constexpr uint8_t note_off = 0xA0;
// Status 0 plays and status 1 is muted. A muted channel keeps its track and starts at volume 0,
// while an off channel gets no track.
constexpr uint8_t channel_off = 2;

// Filled field by field, not laid over the file bytes, so padding and member order are free to
// change. IMF_Load reads `orders` later, because the channel records lie between them.
struct header {
  char title[32];
  uint16_t order_count, pattern_count, instrument_count, flags;
  uint8_t speed, tempo, master_volume;
  uint8_t orders[most_orders];
};

// Holds a sample header until `of.samples` can be allocated. `data_at` is the stream position just
// behind the header, where the sample data starts.
struct sample_info {
  char name[13];
  uint32_t length, loop_start, loop_end, rate;
  uint8_t volume, panning, flags;
  int32_t data_at;
};

header *mh = nullptr;
// The cell for a channel and row starts at (channel * 256 + row) * 6: channel 2, row 3 is at byte
// 3090. The stride is 256 rows whatever the pattern's own row count.
uint8_t *pattern = nullptr;  // channel-major
uint8_t channel_of[most_channels];  // the module channel of each file channel, empty when off

// The zero result serves int functions and, converted to false, bool ones, so a caller can record
// the error and leave in one statement.
int fail(int code) {
  Tambour_errno = code;
  return 0;
}

bool read_header(header &h) {
  char unused[8];
  bool read = _tb_read_string(h.title, 32, modreader);
  h.order_count = _tb_read_I_UWORD(modreader);
  h.pattern_count = _tb_read_I_UWORD(modreader);
  h.instrument_count = _tb_read_I_UWORD(modreader);
  h.flags = _tb_read_I_UWORD(modreader);
  // The read stands left of `&&` so that it runs even after an earlier failure and the stream
  // keeps its place.
  read = _tb_read_string(unused, 8, modreader) && read;
  h.speed = static_cast<uint8_t>(modreader->Get(modreader));
  h.tempo = static_cast<uint8_t>(modreader->Get(modreader));
  h.master_volume = static_cast<uint8_t>(modreader->Get(modreader));
  modreader->Get(modreader);
  // The fields above end at byte 52. The seek passes the rest of the header, including the
  // signature at 60 that IMF_Test checks, and lands on the first channel record.
  modreader->Seek(modreader, 64, SEEK_SET);
  return read && !modreader->Eof(modreader);
}

// Gives false when the records cannot be read.
bool read_channels() {
  // Each record takes 16 bytes, 14 skipped and two kept, so 32 of them carry the stream from 64 to
  // 576, where the order list begins. Statuses are gathered first because the muting rule below
  // needs to see sixteen of them at once.
  uint8_t panning[most_channels], status[most_channels];
  for (int t = 0; t < most_channels; ++t) {
    char unused[14];
    if (!_tb_read_string(unused, 14, modreader)) return false;
    panning[t] = static_cast<uint8_t>(modreader->Get(modreader));
    status[t] = static_cast<uint8_t>(modreader->Get(modreader));
  }
  if (modreader->Eof(modreader)) return false;
  // A song whose first channel alone is on and the next fifteen muted plays all sixteen.
  bool rest_muted = true;
  // Only channels 1 to 15 are tested and switched on; channels 16 to 31 keep the status they were
  // read with.
  for (int t = 1; t < 16; ++t) rest_muted = rest_muted && status[t] == 1;
  if (status[0] == 0 && rest_muted)
    for (int t = 1; t < 16; ++t) status[t] = 0;
  of.channel_count = 0;
  // Kept channels are packed together. Statuses 0, 2, 1 give file channels 0 and 2 the module
  // channels 0 and 1, the second at volume 0, and leave channel 1 marked empty.
  for (int t = 0; t < most_channels; ++t) {
    channel_of[t] = empty;
    if (status[t] == channel_off) continue;
    channel_of[t] = of.channel_count;
    of.channel_panning[of.channel_count] = panning[t];
    of.channel_volume[of.channel_count] = status[t] == 0 ? 64 : 0;
    ++of.channel_count;
  }
  return true;
}

// Serves both slide directions, chosen by `opcode`. In S3M slides, high nibble F is fine and E is
// extra fine, a quarter of the step, so small values keep more precision: 0x50 becomes 0xF5 and
// 0x14 becomes 0xE5. The split at 0x3F keeps d >> 2 within one nibble. Zero is passed on as 0,
// since the last branch would make it 0xE0.
void slide_down_fine(uint16_t opcode, uint8_t d) {
  if (d == 0) {
    UniEffect(opcode, 0);
  } else if (d > 0x3F) {
    UniEffect(opcode, static_cast<uint16_t>(0xF0 | d >> 4));
  } else {
    UniEffect(opcode, static_cast<uint16_t>(0xE0 | d >> 2));
  }
}

// The high nibble picks a sub-command and the low nibble is its value. Most are renumbered for the
// Protracker E command, so 0x53 is sent as 0x43; C, D and F keep their number and pass `d` whole.
// Sub-commands without a case write nothing.
void extended(uint8_t d) {
  uint8_t x = d & 0xF;
  switch (d >> 4) {
    case 0x1: UniPTEffect(0xE, x); break;
    case 0x3: UniPTEffect(0xE, static_cast<uint8_t>(0x30 | x)); break;
    case 0x5: UniPTEffect(0xE, static_cast<uint8_t>(0x40 | x)); break;
    case 0x8: UniPTEffect(0xE, static_cast<uint8_t>(0x70 | x)); break;
    case 0xA: UniPTEffect(0xE, static_cast<uint8_t>(0x60 | x)); break;
    case 0xB: UniPTEffect(0xE, static_cast<uint8_t>(0xE0 | x)); break;
    case 0xC:
    case 0xD:
    case 0xF: UniPTEffect(0xE, d); break;
    // The low nibble is ignored. In Impulse Tracker terms S77, S79 and S7B switch off the volume,
    // panning and pitch envelopes.
    case 0xE:
      UniEffect(OP_IT_S0, 0x77);
      UniEffect(OP_IT_S0, 0x79);
      UniEffect(OP_IT_S0, 0x7B);
      break;
    default: break;
  }
}

// Succeeds only when the stated byte count and the stated row count run out together. A mismatch
// in either direction fails the pattern, so the next one is not read from the wrong place.
bool read_pattern(int p) {
  uint16_t size = _tb_read_I_UWORD(modreader);
  uint16_t rows = _tb_read_I_UWORD(modreader);
  // The cell buffer holds 256 rows.
  if (size <= 3 || rows > most_rows) return false;
  of.pattern_rows[p] = rows;
  // `size` counts its own two bytes and the two of the row count, both already read.
  int32_t left = size - 4;
  // The buffer is shared by all patterns, and rows name only the channels they use; without this,
  // cells of the previous pattern would show through.
  std::memset(pattern, empty, most_channels * most_rows * cell_bytes);
  if (left == 0) return rows == 0;
  if (rows == 0) return false;
  for (int row = 0;;) {
    uint8_t flag = static_cast<uint8_t>(modreader->Get(modreader));
    if (modreader->Eof(modreader)) return false;
    --left;
    // A zero byte closes the row. Otherwise the low five bits name the channel and the top three
    // say which pairs follow: 0xE3 is channel 3 with all three pairs, seven bytes in all.
    if (flag == 0) {
      ++row;
    } else {
      uint8_t cell[cell_bytes];
      std::memset(cell, empty, sizeof cell);
      if (flag & 0x20) {
        uint8_t note = static_cast<uint8_t>(modreader->Get(modreader));
        cell[0] = note > 0x9F ? note_off : note;
        cell[1] = static_cast<uint8_t>(modreader->Get(modreader));
        left -= 2;
      }
      // The pair for the second effect column comes before the pair for the first when both are
      // present, so these two blocks must stay in this order.
      if (flag & 0x40) {
        cell[4] = static_cast<uint8_t>(modreader->Get(modreader));
        cell[5] = static_cast<uint8_t>(modreader->Get(modreader));
        left -= 2;
      }
      if (flag & 0x80) {
        cell[2] = static_cast<uint8_t>(modreader->Get(modreader));
        cell[3] = static_cast<uint8_t>(modreader->Get(modreader));
        left -= 2;
      }
      // The cell of an off channel has been read in full by now and is dropped here; skipping it
      // earlier would put the stream out of step.
      uint8_t channel = channel_of[flag & 0x1F];
      if (channel != empty && row < rows)
        std::memcpy(pattern + (channel * most_rows + row) * cell_bytes, cell, cell_bytes);
    }
    if (left == 0) return row == rows;
    // A negative `left` means a cell ran past the stated size; the other test catches bytes
    // remaining after the last row.
    if (left < 0 || row >= rows) return false;
  }
}

// Works on the pattern that read_pattern decoded last and writes each row as instrument, note,
// then the two effect columns. The result comes from UniDup and may be null, which IMF_Load takes
// as failure.
uint8_t *convert_track(int channel, int rows) {
  UniReset();
  for (int r = 0; r < rows; ++r) {
    uint8_t *cell = pattern + (channel * most_rows + r) * cell_bytes;
    uint8_t note = cell[0], instrument = cell[1];
    // Instruments count from 1 in the file and from 0 in the opcode; 0 means none.
    if (instrument != 0 && instrument != empty) UniEffect(OP_INSTRUMENT, static_cast<uint16_t>(instrument - 1));
    if (note == note_off) {
      UniPTEffect(0xC, 0);
      // A note-off is played as volume 0. A set-volume effect in the same row would be written
      // after it and bring the note back, so it is blanked in both columns.
      if (cell[2] == 0x0C) cell[2] = 0;
      if (cell[4] == 0x0C) cell[4] = 0;
    } else if (note != empty) {
      // The high nibble is the octave and the low one the semitone: 0x45 gives 4 * 12 + 5 = 53.
      UniEffect(OP_NOTE, static_cast<uint16_t>((note >> 4) * 12 + (note & 0xF)));
    }
    IMF_ProcessCmd(cell[2], cell[3]);
    IMF_ProcessCmd(cell[4], cell[5]);
    UniNewline();
  }
  return UniDup();
}

// Binds the fields of one envelope by reference, so set_envelope can serve the volume, panning and
// pitch sets, which are separately named members of the instrument.
struct envelope_view {
  uint8_t &flags, &points, &sustain_start, &sustain_end, &loop_start, &loop_end;
  Tambour_EnvelopePoint *point;
};

// Sustain and loop points at or beyond the point count would steer the envelope outside its points: they
// are switched off.
void set_envelope(envelope_view e, const uint16_t *words, const uint8_t *settings) {
  uint8_t count = settings[0], sustain = settings[1], loop_start = settings[2], loop_end = settings[3];
  uint8_t type = settings[4];
  for (int i = 0; i < envelope_points; ++i) {
    // Positions and values alternate, so 32 words make 16 points. All are copied, even those past
    // `count`.
    e.point[i].position = static_cast<int16_t>(words[2 * i]);
    e.point[i].value = static_cast<int16_t>(words[2 * i + 1]);
  }
  e.flags = 0;
  if (type & 1) e.flags |= ENVELOPE_ON;
  // With a count of 4, points 0 to 3 are accepted.
  if ((type & 2) && sustain < count) e.flags |= ENVELOPE_SUSTAIN;
  if ((type & 4) && loop_start < count && loop_end < count) e.flags |= ENVELOPE_LOOP;
  // There is a single sustain point, so start and end coincide and the sustain range is that one
  // point.
  e.sustain_start = e.sustain_end = sustain;
  e.loop_start = loop_start;
  e.loop_end = loop_end;
  e.points = count;
  // A curve needs two points to run between.
  if (count < 2) e.flags &= static_cast<uint8_t>(~ENVELOPE_ON);
}

// Owns the array, so the early returns of IMF_Load after its creation free it too. Copying a table
// would free the array twice.
struct sample_table {
  sample_info *info = nullptr;
  int capacity = 0;
  ~sample_table() { Tambour_free(info); }
  bool hold(int count) {
    // `count` is used as an index that must become valid, not as a size: index 64 with capacity 64
    // grows to 128. One step is enough because read_instruments asks for indexes in rising order,
    // one at a time.
    if (count < capacity) return true;
    // The result goes to a separate pointer so that a failed call leaves `info` for the destructor
    // to free.
    auto *grown = static_cast<sample_info *>(Tambour_realloc(info, size_t(capacity + 64) * sizeof(sample_info)));
    if (grown == nullptr) return false;
    info = grown;
    capacity += 64;
    return true;
  }
};

// Reads a 64-byte header and then steps over the sample data, leaving the stream at whatever
// follows: another sample header or the next instrument.
bool read_sample(sample_info &s) {
  char unused[14], id[4];
  bool read = _tb_read_string(s.name, 13, modreader) && _tb_read_string(unused, 3, modreader);
  s.length = _tb_read_I_ULONG(modreader);
  s.loop_start = _tb_read_I_ULONG(modreader);
  s.loop_end = _tb_read_I_ULONG(modreader);
  s.rate = _tb_read_I_ULONG(modreader);
  s.volume = static_cast<uint8_t>(modreader->Get(modreader) & 0x7F);
  s.panning = static_cast<uint8_t>(modreader->Get(modreader));
  read = read && _tb_read_string(unused, 14, modreader);
  s.flags = static_cast<uint8_t>(modreader->Get(modreader));
  read = read && _tb_read_string(unused, 11, modreader) && _tb_read_string(id, 4, modreader);
  if (!read || modreader->Eof(modreader)) return false;
  if (std::memcmp(id, "IS10", 4) != 0 && std::memcmp(id, "IW10", 4) != 0) return false;
  s.data_at = modreader->Tell(modreader);
  // Position plus an unsigned 32-bit length can pass the range of Seek's argument, so the sum is
  // made in 64 bits and capped.
  int64_t next = int64_t{s.data_at} + s.length;
  modreader->Seek(modreader, next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next), SEEK_SET);
  return true;
}

// Reads every instrument and its sample headers, counting the samples in `total`.
bool read_instruments(sample_table &table, int &total) {
  if (!AllocInstruments()) return false;
  int previous_count = 0;
  total = 0;
  for (int n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &in = of.instruments[n];
    // Notes left at 0xFFFF have no sample; that is at or above any 16-bit sample count, so
    // IMF_Load later marks them unmapped.
    for (uint16_t &s : in.note_sample) s = 0xFFFF;
    char name[32], unused[8], id[4];
    uint8_t map[120], settings[3][8];
    uint16_t words[3][32];
    bool read = _tb_read_string(name, 32, modreader) &&
                _tb_read_string(reinterpret_cast<char *>(map), 120, modreader) && _tb_read_string(unused, 8, modreader);
    for (auto &w : words) read = _tb_read_I_UWORDS(w, 32, modreader) && read;
    for (auto &s : settings) read = _tb_read_string(reinterpret_cast<char *>(s), 8, modreader) && read;
    in.fadeout = _tb_read_I_UWORD(modreader);
    uint16_t count = _tb_read_I_UWORD(modreader);
    read = _tb_read_string(id, 4, modreader) && read;
    if (!read || modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    // The signature is not required of the first instrument, of one that follows an instrument
    // without samples, or where its four bytes are zero.
    bool known = std::memcmp(id, "II10", 4) == 0 || previous_count == 0 || std::memcmp(id, "\0\0\0\0", 4) == 0;
    if (!known || count > instrument_samples) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    for (auto &s : settings)
      if (s[0] > envelope_points) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    // The model counts samples in 16 bits.
    if (total + count > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    in.name = DupStr(name, 31, 1);
    // The file numbers samples within the instrument; adding `total` makes the number module-wide,
    // so sample 2 after ten earlier ones becomes 12.
    for (int k = 0; k < 120; ++k)
      if (map[k] <= count) in.note_sample[k] = static_cast<uint16_t>(total + map[k]);
    set_envelope({in.volume_envelope_flags, in.volume_envelope_points, in.volume_envelope_sustain_start,
                  in.volume_envelope_sustain_end, in.volume_envelope_loop_start, in.volume_envelope_loop_end,
                  in.volume_envelope},
                 words[0], settings[0]);
    set_envelope({in.panning_envelope_flags, in.panning_envelope_points, in.panning_envelope_sustain_start,
                  in.panning_envelope_sustain_end, in.panning_envelope_loop_start, in.panning_envelope_loop_end,
                  in.panning_envelope},
                 words[1], settings[1]);
    set_envelope(
        {in.pitch_envelope_flags, in.pitch_envelope_points, in.pitch_envelope_sustain_start,
         in.pitch_envelope_sustain_end, in.pitch_envelope_loop_start, in.pitch_envelope_loop_end, in.pitch_envelope},
        words[2], settings[2]);
    // The pitch points are kept, but the envelope stays off whatever its type byte says.
    in.pitch_envelope_flags &= static_cast<uint8_t>(~ENVELOPE_ON);
    for (int i = 0; i < count; ++i) {
      if (!table.hold(total + i)) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
      if (!read_sample(table.info[total + i])) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    }
    total += count;
    previous_count = count;
  }
  // A module without a single sample is refused.
  return total != 0 || fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
}

}  // namespace

extern "C" {

// If one allocation fails, the other block stays in its pointer, where IMF_Cleanup can free it.
int IMF_Init(void) {
  pattern = static_cast<uint8_t *>(Tambour_malloc(most_channels * most_rows * cell_bytes));
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return pattern != nullptr && mh != nullptr;
}

void IMF_Cleanup(void) {
  FreeLinear();
  Tambour_free(pattern);
  Tambour_free(mh);
  pattern = nullptr;
  mh = nullptr;
}

int IMF_Test(void) {
  char id[4];
  modreader->Seek(modreader, 60, SEEK_SET);
  return _tb_read_string(id, 4, modreader) && std::memcmp(id, "IM10", 4) == 0;
}

// Needs neither `mh` nor `pattern`, so it does not depend on IMF_Init.
char *IMF_LoadTitle(void) {
  char title[31];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(title, 31, modreader)) return nullptr;
  return DupStr(title, 31, 1);
}

// Writes the opcodes for one effect column into the track being built. Numbers without a case, 0
// among them, write nothing; convert_track relies on that for blank columns.
void IMF_ProcessCmd(uint8_t e, uint8_t d) {
  switch (e) {
    case 0x01: UniEffect(OP_S3M_A, d); break;
    case 0x02:
      if (d > 0x1F) UniEffect(OP_S3M_T, d);
      break;
    case 0x03: UniEffect(OP_IT_G, d); break;
    case 0x04:
      UniEffect(OP_IT_G, d);
      UniEffect(OP_S3M_D, 0);
      break;
    case 0x05: UniEffect(OP_XM_4, d); break;
    case 0x06: UniEffect(OP_XM_6, d); break;
    case 0x07: UniEffect(OP_IT_U, d); break;
    case 0x08: UniEffect(OP_S3M_R, d); break;
    case 0x09: UniPTEffect(0x0, d); break;
    // Doubling maps 0 to 0x7F onto 0 to 254; from 0x80 on the result would not fit a byte and is
    // held at 255.
    case 0x0A: UniPTEffect(0x8, d < 0x80 ? static_cast<uint8_t>(2 * d) : 0xFF); break;
    case 0x0B: UniEffect(OP_XM_P, d); break;
    case 0x0C:
      if (d <= 0x40) UniPTEffect(0xC, d);
      break;
    case 0x0D: UniEffect(OP_S3M_D, d); break;
    case 0x0E:
      if (d == 0) {
        UniEffect(OP_S3M_D, 0);
      } else {
        // S3M marks a fine volume slide with F in the other nibble: 0x03 becomes 0xF3, down by 3,
        // and 0x30 becomes 0x3F, up by 3.
        UniEffect(OP_S3M_D, d < 0x10 ? static_cast<uint16_t>(0xF0 | d) : static_cast<uint16_t>(d | 0x0F));
      }
      break;
    // The shift binds before the `|`, so 0xA0 is sent as 0x5A.
    case 0x0F: UniPTEffect(0xE, static_cast<uint8_t>(0x50 | d >> 4)); break;
    case 0x12: UniEffect(OP_S3M_F, d); break;
    case 0x13: UniEffect(OP_S3M_E, d); break;
    case 0x14: slide_down_fine(OP_S3M_F, d); break;
    case 0x15: slide_down_fine(OP_S3M_E, d); break;
    case 0x18: UniPTEffect(0x9, d); break;
    case 0x1A: UniWriteByte(OP_KEYOFF); break;
    case 0x1B: UniEffect(OP_S3M_Q, d); break;
    case 0x1C: UniEffect(OP_S3M_I, d); break;
    case 0x1D: UniPTEffect(0xB, d); break;
    // The parameter holds two decimal digits: 0x24 means 24, not 36.
    case 0x1E: UniPTEffect(0xD, static_cast<uint8_t>((d >> 4) * 10 + (d & 0xF))); break;
    case 0x1F:
      if (d <= 0x40) UniEffect(OP_XM_G, static_cast<uint8_t>(2 * d));
      break;
    case 0x20: UniEffect(OP_XM_H, d); break;
    case 0x21: extended(d); break;
    default: break;
  }
}

// Each stage starts reading where the one before it stopped, so their order is the file's order
// and cannot be changed.
int IMF_Load(int) {
  if (!read_header(*mh)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.title = DupStr(mh->title, 31, 1);
  of.format_description = DupStr("Imago Orpheus", 13, 0);
  of.pattern_count = mh->pattern_count;
  of.instrument_count = mh->instrument_count;
  of.restart_position = 0;
  of.initial_speed = mh->speed;
  of.initial_tempo = mh->tempo;
  of.initial_volume = static_cast<uint8_t>(2 * mh->master_volume);
  of.flags |= MODULE_INSTRUMENTS | MODULE_PANNING | MODULE_ARP_MEMORY;
  if (mh->flags & 1) of.flags |= MODULE_LINEAR;
  of.tempo_threshold = 32;
  if (!read_channels()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (of.channel_count == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);  // every channel is off
  if (!_tb_read_string(reinterpret_cast<char *>(mh->orders), most_orders, modreader) || modreader->Eof(modreader))
    return fail(TAMBOUR_ERR_LOADING_HEADER);

  // The list holds 256 entries; skip markers and orders naming no pattern are dropped.
  int stored = mh->order_count < most_orders ? mh->order_count : most_orders;
  // The entries are counted first because AllocPositions needs the final number. The filling loop
  // must apply the same test, or it would store more or fewer than were allocated.
  uint16_t kept = 0;
  for (int i = 0; i < stored; ++i)
    if (mh->orders[i] != 0xFF && mh->orders[i] < of.pattern_count) ++kept;
  if (kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (!AllocPositions(kept)) return 0;
  of.position_count = 0;
  for (int i = 0; i < stored; ++i)
    if (mh->orders[i] != 0xFF && mh->orders[i] < of.pattern_count) of.positions[of.position_count++] = mh->orders[i];

  // Multiplied in 32 bits because `track_count` has 16: 32 channels with 2048 patterns make 65536
  // and are refused.
  uint32_t tracks = uint32_t{of.channel_count} * of.pattern_count;
  if (tracks > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.track_count = static_cast<uint16_t>(tracks);
  if (!AllocTracks() || !AllocPatterns()) return 0;
  // Tracks are stored pattern by pattern, channels in order: with four channels, pattern 2,
  // channel 1 is track 9.
  int track = 0;
  for (int p = 0; p < of.pattern_count; ++p) {
    if (!read_pattern(p)) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    for (int c = 0; c < of.channel_count; ++c)
      if ((of.tracks[track++] = convert_track(c, of.pattern_rows[p])) == nullptr) return 0;
  }

  sample_table table;
  int total = 0;
  if (!read_instruments(table, total)) return 0;
  of.sample_count = static_cast<uint16_t>(total);
  if (!AllocSamples() || AllocLinear() == nullptr) return 0;
  for (int u = 0; u < total; ++u) {
    const sample_info &i = table.info[u];
    Tambour_Sample &s = of.samples[u];
    s.name = DupStr(i.name, 12, 1);
    s.length = i.length;
    s.loop_start = i.loop_start;
    s.loop_end = i.loop_end;
    s.volume = i.volume;
    // Linear modules store a finetune derived from twice the rate; the others keep the rate
    // itself.
    s.speed = (of.flags & MODULE_LINEAR) ? static_cast<uint32_t>(speed_to_finetune(2 * i.rate, u)) : i.rate;
    s.panning = i.panning;
    s.data_offset = static_cast<uint32_t>(i.data_at);
    s.flags |= SAMPLE_SIGNED;
    if (i.flags & 1) s.flags |= SAMPLE_LOOP;
    if (i.flags & 2) s.flags |= SAMPLE_BIDI;
    if (i.flags & 8) s.flags |= SAMPLE_OWN_PANNING;
    if (i.flags & 4) {
      s.flags |= SAMPLE_16BIT;
      // Lengths and loop points count bytes in the file and frames in the model, so 1000 bytes
      // become 500 frames. The data offset remains in bytes.
      s.length >>= 1;
      s.loop_start >>= 1;
      s.loop_end >>= 1;
    }
  }
  for (int n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &in = of.instruments[n];
    for (int k = 0; k < 120; ++k) {
      // This test comes first because `noteindex` is indexed by sample below. It also catches the
      // 0xFFFF default.
      if (in.note_sample[k] >= of.sample_count) {
        in.note_map[k] = 255;
      } else if (of.flags & MODULE_LINEAR) {
        int v = in.note_map[k] + noteindex[in.note_sample[k]];
        // The shifted note is held to a byte, since a plain cast would wrap 262 round to 6.
        in.note_map[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      } else {
        in.note_map[k] = static_cast<uint8_t>(k);
      }
    }
  }
  return 1;
}

}  // extern "C"

// The entries are matched by position, so their order must follow the members of Tambour_Loader.
Tambour_Loader load_imf = {nullptr,  "IMF",    "IMF (Imago Orpheus)", IMF_Init,
                           IMF_Test, IMF_Load, IMF_Cleanup,           IMF_LoadTitle};
