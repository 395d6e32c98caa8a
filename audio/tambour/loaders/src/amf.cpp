// DSMI Advanced Module Format, versions 10 to 14: an order is a list of track numbers, a remap table lets
// stored tracks share bodies, and each body is a list of row events unpacked into a 64-row table.
#include <cstring>

#include "core.h"

namespace {

// Converts a module in the order its file is laid out: header and panning, order list, sample
// records, remap table, track bodies, sample data. Orders first land in of.patterns as stored
// track numbers, and the remap step rewrites them as indices into of.tracks. Each body is gathered
// in the shared row table before it is emitted, since its events name their rows freely while a
// track is written row by row. The sample data is placed last, because the reader's position after
// the final body marks where it starts.
constexpr int rows = 64;
constexpr int most_effects = 3;
constexpr int panning_bytes = 32;

// Instrument and volume are held one higher than stored, so the zeroes of a cleared table mean
// none, and a stored volume of 0 is held as 1.
struct row_entry {
  uint8_t note, instrument, volume, effect_count;
  uint8_t effect[most_effects];
  uint8_t parameter[most_effects];
};

// Filled in two steps: read_header goes as far as channels, and read_panning does the rest, whose
// layout depends on the version.
struct header {
  char id[3];
  uint8_t version;
  char title[32];
  uint8_t sample_count;
  uint8_t order_count;
  uint16_t stored_tracks;
  uint8_t channels;
  int8_t panning[panning_bytes];
  uint8_t tempo, speed;
};

header *mh = nullptr;
row_entry *table = nullptr;

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

bool read_header(header &h) {
  if (!_tb_read_string(h.id, 3, modreader)) return false;
  h.version = static_cast<uint8_t>(modreader->Get(modreader));
  if (!_tb_read_string(h.title, 32, modreader)) return false;
  h.sample_count = static_cast<uint8_t>(modreader->Get(modreader));
  h.order_count = static_cast<uint8_t>(modreader->Get(modreader));
  h.stored_tracks = _tb_read_I_UWORD(modreader);
  h.channels = static_cast<uint8_t>(modreader->Get(modreader));
  return !modreader->Eof(modreader);
}

// 2b + 128 maps -64..63 onto 0..254; bytes below -64 lie outside the format and stay at the left.
uint16_t panning_of(int b) {
  if (b > 64) return TAMBOUR_PAN_SURROUND;
  // 64 needs a case of its own, as 2 * 64 + 128 = 256 no longer fits a byte.
  if (b == 64) return TAMBOUR_PAN_RIGHT;
  return b < -64 ? 0 : static_cast<uint16_t>(2 * b + 128);
}

bool read_panning(header &h) {
  // Versions before 13 store only 16 values; the zeroes put the other channels at the centre, 2 *
  // 0 + 128 = 128.
  std::memset(h.panning, 0, sizeof h.panning);
  int stored = h.version >= 13 ? 32 : 16;
  if (!_tb_read_string(reinterpret_cast<char *>(h.panning), stored, modreader)) return false;
  if (h.version == 10) std::memset(h.panning, 0, sizeof h.panning);  // those 16 bytes mean something else
  // Versions before 13 store neither value and keep these. Load checks the range of stored ones
  // and whether the file ended here.
  h.tempo = 125;
  h.speed = 6;
  if (h.version >= 13) {
    h.tempo = static_cast<uint8_t>(modreader->Get(modreader));
    h.speed = static_cast<uint8_t>(modreader->Get(modreader));
  }
  return true;
}

// The stored panning when no channel is surround and none sits where the default would put it; else the
// default stays.
void apply_panning(const header &h) {
  // Collected apart, because of.channel_panning still holds the defaults to compare with and must
  // stay whole if the stored values are turned down.
  uint16_t pan[panning_bytes];
  bool surround = false, default_seen = false;
  for (int c = 0; c < panning_bytes; ++c) {
    pan[c] = panning_of(h.panning[c]);
    // Surround counts on all 32 entries, a match with the default only on the channels in use.
    if (pan[c] == TAMBOUR_PAN_SURROUND) surround = true;
    if (c < h.channels && pan[c] == of.channel_panning[c]) default_seen = true;
  }
  if (surround || default_seen) return;
  of.flags |= MODULE_PANNING;
  for (int c = 0; c < panning_bytes; ++c) of.channel_panning[c] = pan[c];
}

// Fills the table from one body and gives false for a short or malformed one. Later events on a
// row add to or replace what earlier ones left there.
bool unpack_body() {
  std::memset(table, 0, rows * sizeof(row_entry));
  // The event count has 24 bits: a word of 5 followed by a byte of 1 means 0x10005 events.
  uint32_t events = _tb_read_I_UWORD(modreader);
  events |= static_cast<uint32_t>(modreader->Get(modreader)) << 16;
  if (modreader->Eof(modreader)) return false;
  for (uint32_t e = 0; e < events; ++e) {
    uint8_t row = static_cast<uint8_t>(modreader->Get(modreader));
    uint8_t command = static_cast<uint8_t>(modreader->Get(modreader));
    uint8_t argument = static_cast<uint8_t>(modreader->Get(modreader));
    // A count larger than the file must not spin on the reader's end.
    if (modreader->Eof(modreader)) return false;
    // The last counted event may be an end marker of three 0xFF bytes; anywhere earlier, the row
    // check below refuses it.
    if (e + 1 == events && row == 0xFF && command == 0xFF && argument == 0xFF) break;
    if (row >= rows) return false;
    row_entry &entry = table[row];
    auto p = static_cast<int8_t>(argument);
    if (command < 0x7F) {
      entry.note = command;
      // An argument of 255 wraps to 0, so such a note brings no volume.
      entry.volume = static_cast<uint8_t>(argument + 1);
    } else if (command == 0x7F) {
      // Copies a whole earlier row as it stands now, effects included: on row 10 the argument 0xFC
      // is -4, and row 6 replaces row 10. An offset that is not negative or points before row 0 is
      // passed over.
      if (p < 0 && row + p >= 0) entry = table[row + p];
    } else if (command == 0x80) {
      entry.instrument = static_cast<uint8_t>(argument + 1);
    } else if (command == 0x83) {
      entry.volume = static_cast<uint8_t>(argument + 1);
    } else if (command != 0xFF) {
      // A fourth effect on one row refuses the body, as an entry has room for three.
      if (command > 0x97 || entry.effect_count == most_effects) return false;
      entry.effect[entry.effect_count] = command & 0x7F;
      entry.parameter[entry.effect_count] = argument;
      ++entry.effect_count;
    }
  }
  return true;
}

// Volume slides by sign: up in the high nibble, down in the low one.
void volume_slide(int p) {
  // Only four bits of the amount survive: 3 gives 0x30, -3 gives 0x03, and 18 gives 0x20.
  if (p > 0) UniEffect(OP_S3M_D, static_cast<uint16_t>((p * 16) & 0xF0));
  if (p < 0) UniEffect(OP_S3M_D, static_cast<uint16_t>((-p) & 0x0F));
}

// Pitch slides by sign, remembering the direction for a later slide of 0.
void pitch_slide(int p, uint16_t up, uint16_t down, uint16_t &memory) {
  // The caller passes both parameters ready made. A slide of 0 before any other in the track emits
  // nothing, since memory is still 0.
  if (p > 0) {
    UniEffect(OP_S3M_E, up);
    memory = OP_S3M_E;
  } else if (p < 0) {
    UniEffect(OP_S3M_F, down);
    memory = OP_S3M_F;
  } else if (memory != 0) {
    UniEffect(memory, 0);
  }
}

// p is the signed argument. volume is the row's own table field, so an effect can keep
// convert_body from emitting it, and memory lasts from row to row. Codes without a case are
// dropped.
void convert_effect(uint8_t code, int p, uint8_t &volume, uint16_t &memory) {
  auto byte = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
  switch (code) {
    case 0x01: UniEffect(OP_S3M_A, byte(p)); break;
    case 0x02: volume_slide(p); break;
    case 0x04: pitch_slide(p, byte(p), byte(-p), memory); break;
    case 0x06: UniEffect(OP_IT_G, byte(p)); break;
    case 0x07: UniEffect(OP_S3M_I, byte(p)); break;
    case 0x08: UniPTEffect(0x0, byte(p)); break;
    case 0x09: UniPTEffect(0x4, byte(p)); break;
    case 0x0A:
      // Parameter 0 continues the tone portamento at its earlier rate while the volume slides.
      UniPTEffect(0x3, 0);
      volume_slide(p);
      break;
    case 0x0B:
      UniPTEffect(0x4, 0);
      volume_slide(p);
      break;
    case 0x0C: UniPTEffect(0xD, byte(p)); break;
    case 0x0D: UniPTEffect(0xB, byte(p)); break;
    case 0x0F: UniEffect(OP_S3M_Q, static_cast<uint16_t>(p & 0xF)); break;
    case 0x10: UniPTEffect(0x9, byte(p)); break;
    case 0x11:
      // The unused nibble is filled with ones to make the slide a fine one: 3 gives 0x3F, -3 gives
      // 0xF3.
      if (p > 0) UniEffect(OP_S3M_D, byte(p * 16 | 0x0F));
      if (p < 0) UniEffect(OP_S3M_D, byte(-p | 0xF0));
      break;
    case 0x12: pitch_slide(p, byte(0xF0 | (p & 0xF)), byte(0xF0 | (-p & 0xF)), memory); break;
    case 0x13: UniPTEffect(0xE, byte(0xD0 | (p & 0xF))); break;
    case 0x14:
      UniPTEffect(0xC, 0);
      // Without this, convert_body would emit the row's volume afterwards and undo the cut to 0.
      volume = 0;
      break;
    case 0x15: UniEffect(OP_S3M_T, byte(p)); break;
    // The two lowest bits are dropped: 8 and -8 both give 0xE2, for opposite directions, and
    // amounts below 4 give 0xE0.
    case 0x16: pitch_slide(p, byte(0xE0 | ((p >> 2) & 0xF)), byte(0xE0 | ((-p >> 2) & 0xF)), memory); break;
    case 0x17:
      if (p > 64) {
        UniEffect(OP_IT_S0, 0x91);
      } else {
        UniPTEffect(0x8, byte(panning_of(p)));
      }
      // apply_panning may have kept the defaults and left this flag unset.
      of.flags |= MODULE_PANNING;
      break;
    default: break;
  }
}

// Emits the whole table as one track. memory starts at 0 here, so no slide direction carries over
// from another body.
uint8_t *convert_body() {
  uint16_t memory = 0;
  UniReset();
  for (int r = 0; r < rows; ++r) {
    row_entry &entry = table[r];
    if (entry.instrument != 0) UniEffect(OP_INSTRUMENT, static_cast<uint16_t>(entry.instrument - 1));
    // 60 becomes 48; notes of 12 or less would come out at 0 or below and are left out.
    if (entry.note > 12) UniEffect(OP_NOTE, static_cast<uint16_t>(entry.note - 12));
    // Effects go out last stored first, and ahead of the volume, because effect 0x14 may cancel
    // it.
    for (int e = entry.effect_count - 1; e >= 0; --e)
      convert_effect(entry.effect[e], static_cast<int8_t>(entry.parameter[e]), entry.volume, memory);
    if (entry.volume != 0) UniVolEffect(VOLCOL_VOLUME, static_cast<uint8_t>(entry.volume - 1));
    UniNewline();
  }
  return UniDup();
}

// Reads the remap table, turns the orders' stored track numbers into body numbers and gives the body count.
int read_remap_and_patterns(int &bodies) {
  // One slot more than stored, since stored tracks are numbered from 1 and index the table
  // directly.
  auto *remap = static_cast<uint16_t *>(Tambour_calloc(size_t{mh->stored_tracks} + 1, sizeof(uint16_t)));
  if (remap == nullptr) return 0;
  _tb_read_I_UWORDS(remap + 1, mh->stored_tracks, modreader);
  if (modreader->Eof(modreader)) {
    Tambour_free(remap);
    return fail(TAMBOUR_ERR_LOADING_TRACK);
  }
  bodies = 0;
  for (int t = 1; t <= mh->stored_tracks; ++t)
    if (remap[t] > bodies) bodies = remap[t];
  // The empty track goes at the body count: it must lie inside the tracks.
  if (bodies >= of.track_count) {
    Tambour_free(remap);
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  }
  for (int i = 0; i < of.pattern_count * of.channel_count; ++i) {
    uint16_t e = of.patterns[i];
    // With remap[5] = 3, an order entry of 5 becomes body 2. Entries above the stored tracks get
    // the empty track, which Load adds at index bodies.
    of.patterns[i] = e <= mh->stored_tracks ? static_cast<uint16_t>(remap[e] - 1) : static_cast<uint16_t>(bodies);
  }
  Tambour_free(remap);
  return 1;
}

// Each data number names the next sample's data in the data area, once.
int place_samples(const uint32_t *numbers) {
  uint32_t highest = 0;
  for (int i = 0; i < of.sample_count; ++i)
    if (numbers[i] > highest) highest = numbers[i];
  if (highest > of.sample_count) return fail(TAMBOUR_ERR_LOADING_HEADER);
  uint32_t position = static_cast<uint32_t>(modreader->Tell(modreader));
  // With numbers {2, 1}, lengths {100, 50} and data at 1000, the second sample gets 1000 and the
  // first 1050. If two samples share a number, the first of them takes the place; a number no
  // sample has moves nothing.
  for (uint32_t t = 1; t <= highest; ++t) {
    for (int i = 0; i < of.sample_count; ++i) {
      if (numbers[i] != t) continue;
      of.samples[i].data_offset = position;
      position += of.samples[i].length;
      break;
    }
  }
  return 1;
}

}  // namespace

extern "C" {

int AMF_Init(void) {
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  table = static_cast<row_entry *>(Tambour_calloc(rows, sizeof(row_entry)));
  return mh != nullptr && table != nullptr;
}

void AMF_Cleanup(void) {
  Tambour_free(mh);
  Tambour_free(table);
  mh = nullptr;
  table = nullptr;
}

int AMF_Test(void) {
  char id[3];
  if (!_tb_read_string(id, 3, modreader) || std::memcmp(id, "AMF", 3) != 0) return 0;
  int version = modreader->Get(modreader);
  return version >= 10 && version <= 14;
}

char *AMF_LoadTitle(void) {
  char title[32];
  // Skips the 3-byte id and the version byte.
  modreader->Seek(modreader, 4, SEEK_SET);
  if (!_tb_read_string(title, 32, modreader)) return nullptr;
  return DupStr(title, 32, 1);
}

int AMF_Load(int) {
  if (!read_header(*mh)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  int most_channels = mh->version < 12 ? 16 : 32;
  if (mh->channels == 0 || mh->channels > most_channels) return fail(TAMBOUR_ERR_NOT_A_MODULE);
  // A cut header is a header failure, not a tempo of 0.
  if (!read_panning(*mh) || modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (mh->version >= 13 && (mh->tempo < 32 || mh->speed > 32)) return fail(TAMBOUR_ERR_NOT_A_MODULE);

  // Summed in 32 bits so that the limit check sees the true count. The one added is the empty
  // track: 65534 stored tracks fit, 65535 are refused.
  uint32_t tracks = uint32_t{mh->order_count} * mh->channels;
  if (mh->stored_tracks > tracks) tracks = mh->stored_tracks;
  if (tracks + 1 > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_HEADER);  // beyond the model's track numbers
  of.initial_speed = mh->speed;
  of.initial_tempo = mh->tempo;
  char description[] = "DSMI Module Format 0.0";
  // Overwrites the two zeroes of the text: version 14 reads 1.4.
  description[19] = static_cast<char>('0' + mh->version / 10);
  description[21] = static_cast<char>('0' + mh->version % 10);
  of.format_description = DupStr(description, sizeof description - 1, 0);
  of.channel_count = mh->channels;
  of.track_count = static_cast<uint16_t>(tracks + 1);
  of.title = DupStr(mh->title, 32, 1);
  of.restart_position = 0;
  of.flags |= MODULE_S3M_SLIDES;
  of.tempo_threshold = 32;
  // Each order is a pattern of its own, so the position list simply counts up.
  of.position_count = of.pattern_count = mh->order_count;
  apply_panning(*mh);
  of.instrument_count = of.sample_count = mh->sample_count;

  if (!AllocPositions(of.position_count)) return 0;
  for (int i = 0; i < of.position_count; ++i) of.positions[i] = static_cast<uint16_t>(i);
  if (!AllocTracks() || !AllocPatterns()) return 0;
  for (int i = 0; i < of.pattern_count; ++i) {
    // Version 14 puts a row count before each order's track numbers; it must be taken off the
    // reader before they are read.
    if (mh->version == 14) of.pattern_rows[i] = _tb_read_I_UWORD(modreader);
    _tb_read_I_UWORDS(of.patterns + i * of.channel_count, of.channel_count, modreader);
    if (modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  }

  if (!AllocSamples()) return 0;
  // A one-byte sample count keeps the index below 256. A slot left at 0 gets no data, as
  // place_samples counts from 1.
  uint32_t numbers[256] = {};
  for (int i = 0; i < of.sample_count; ++i) {
    uint8_t type = static_cast<uint8_t>(modreader->Get(modreader));
    char name[32], unused[13];
    bool read = _tb_read_string(name, 32, modreader) && _tb_read_string(unused, 13, modreader);
    uint32_t number = _tb_read_I_ULONG(modreader);
    uint32_t length = _tb_read_I_ULONG(modreader);
    uint16_t rate = _tb_read_I_UWORD(modreader);
    uint8_t volume = static_cast<uint8_t>(modreader->Get(modreader));
    // Version 10 has a two-byte loop start and no loop end, so the sample's length serves as the
    // end.
    uint32_t loop_start = mh->version == 10 ? _tb_read_I_UWORD(modreader) : _tb_read_I_ULONG(modreader);
    uint32_t loop_end = mh->version == 10 ? length : _tb_read_I_ULONG(modreader);
    if (!read || modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(name, 32, 1);
    s.speed = rate == 8368 ? 8363 : rate;
    s.volume = volume;
    // An empty slot keeps its name, rate and volume. The skip waits until the whole record is
    // read, so that the next one starts in the right place.
    if (type == 0) continue;
    numbers[i] = number;
    s.length = length;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    if (loop_end - loop_start > 2) s.flags |= SAMPLE_LOOP;
  }

  int bodies = 0;
  if (!read_remap_and_patterns(bodies)) return 0;
  // Bodies lie in the order of their numbers, so k is the index the remapped orders use.
  for (int k = 0; k < bodies; ++k) {
    if (modreader->Eof(modreader) || !unpack_body()) return fail(TAMBOUR_ERR_LOADING_TRACK);
    if ((of.tracks[k] = convert_body()) == nullptr) return 0;
  }
  // The empty track: 64 bare rows for order entries that name no stored track.
  UniReset();
  for (int r = 0; r < rows; ++r) UniNewline();
  if ((of.tracks[bodies] = UniDup()) == nullptr) return 0;
  return place_samples(numbers);
}

}  // extern "C"

Tambour_Loader load_amf = {nullptr,     "AMF",        "AMF (DSMI Advanced Module Format)", AMF_Init, AMF_Test, AMF_Load,
                           AMF_Cleanup, AMF_LoadTitle};
