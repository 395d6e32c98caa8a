// General DigiMusic modules: a header of absolute positions, up to 32 channels, 64-row patterns whose cells
// carry a note, a sample and up to four effects, and samples stored back to back.
#include <cstdint>
#include <cstring>

#include "core.h"

extern "C" {
// Loads a General DigiMusic file into the shared module `of`. GDM_Load reads the header and seeks
// to the orders, sample headers and patterns by the positions it gives. Channel panning decides
// how many channels exist, and that must be settled before tracks are allocated or GDM_ReadPattern
// runs. Each pattern is read whole into a growing buffer, unpacked into a channel-major grid, and
// converted by GDM_ConvertTrack one channel at a time. GDM_Cleanup releases the grid, the header
// and the growing buffer. The text below is a template whose version digits are filled in for each
// module.
const char GDM_Version[] = "General DigiMusic 1.xx";
}

namespace {

constexpr int rows = 64;
constexpr int most_channels = 32;
constexpr int cell_bytes = 10;  // note, sample, then four slots of effect and parameter
// Marks an absent note, sample or effect, and in the header a channel without panning.
constexpr uint8_t empty = 0xFF;

// The last_ fields hold the highest index, not a count, so each list has at least one entry. The
// _at fields are positions from the start of the file.
struct header {
  char id[4];
  char title[32];
  char tracker_id[4];
  uint8_t major, minor;
  uint8_t panning[most_channels];
  uint8_t master_volume, speed, tempo;
  uint32_t orders_at;
  uint8_t last_order;
  uint32_t patterns_at;
  uint8_t last_pattern;
  uint32_t sample_headers_at, sample_data_at;
  uint8_t last_sample;
};

header *mh = nullptr;
uint8_t *pattern = nullptr;  // channel-major
uint8_t *packed = nullptr;  // one pattern as stored
// Must always match the size of `packed`, since reserve_packed trusts it without looking at the
// pointer.
uint32_t packed_capacity = 0;

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

bool read_header(header &h) {
  char unused[32];
  bool read = _tb_read_string(h.id, 4, modreader) && _tb_read_string(h.title, 32, modreader) &&
              _tb_read_string(unused, 32, modreader) && _tb_read_string(unused, 3, modreader) &&
              _tb_read_string(h.tracker_id, 4, modreader);
  h.major = static_cast<uint8_t>(modreader->Get(modreader));
  h.minor = static_cast<uint8_t>(modreader->Get(modreader));
  _tb_read_I_UWORD(modreader);
  modreader->Get(modreader);
  modreader->Get(modreader);
  read = read && _tb_read_string(reinterpret_cast<char *>(h.panning), most_channels, modreader);
  h.master_volume = static_cast<uint8_t>(modreader->Get(modreader));
  h.speed = static_cast<uint8_t>(modreader->Get(modreader));
  h.tempo = static_cast<uint8_t>(modreader->Get(modreader));
  _tb_read_I_UWORD(modreader);
  h.orders_at = _tb_read_I_ULONG(modreader);
  h.last_order = static_cast<uint8_t>(modreader->Get(modreader));
  h.patterns_at = _tb_read_I_ULONG(modreader);
  h.last_pattern = static_cast<uint8_t>(modreader->Get(modreader));
  h.sample_headers_at = _tb_read_I_ULONG(modreader);
  h.sample_data_at = _tb_read_I_ULONG(modreader);
  h.last_sample = static_cast<uint8_t>(modreader->Get(modreader));
  read = read && _tb_read_string(unused, 20, modreader);
  return read && !modreader->Eof(modreader);
}

// Grows only, so one buffer serves all patterns and soon fits the largest.
bool reserve_packed(uint32_t size) {
  if (size <= packed_capacity) return true;
  auto *grown = static_cast<uint8_t *>(Tambour_realloc(packed, size));
  // `packed` still holds the former block here, so GDM_Cleanup can release it.
  if (grown == nullptr) return false;
  packed = grown;
  packed_capacity = size;
  return true;
}

// Positions past what a 32-bit signed seek reaches land at the end of the stream.
void seek_to(uint32_t position) {
  modreader->Seek(modreader, position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position), SEEK_SET);
}

// 15 is the right edge and 16 surround; bytes from 17 on lie outside the format and stay inside 0..255.
uint16_t panning_of(uint8_t b) {
  if (b == 8 || b == empty) return TAMBOUR_PAN_CENTER;
  if (b == 15) return TAMBOUR_PAN_RIGHT;
  if (b == 16) return TAMBOUR_PAN_SURROUND;
  return b < 32 ? static_cast<uint16_t>(8 * b) : TAMBOUR_PAN_RIGHT;
}

// The high nibble picks the command and x is its value. Where x is used under another operation,
// the fixed high nibble selects the variant: 0x96 becomes 0xE6 for OP_S3M_E.
void convert_extended(uint8_t p) {
  uint8_t x = p & 0xF;
  switch (p >> 4) {
    case 0x1: UniEffect(OP_S3M_F, 0x0F); break;
    case 0x2:
    case 0xB: UniEffect(OP_S3M_E, static_cast<uint16_t>(0xF0 | x)); break;
    case 0x6: UniEffect(OP_IT_S0, static_cast<uint16_t>(0xB0 | x)); break;
    case 0x8: UniEffect(OP_S3M_F, 0x0E); break;
    case 0x9: UniEffect(OP_S3M_E, static_cast<uint16_t>(0xE0 | x)); break;
    case 0xA: UniEffect(OP_S3M_D, 0x0F); break;
    case 0xC:
    case 0xD:
    // These keep their meaning as subcommands of 0xE, so p goes through whole, its high nibble
    // included.
    case 0xE: UniPTEffect(0xE, p); break;
    // 0x3, 0x4, 0x5 and 0x7 would come out as a note, an arpeggio, an instrument and a slide no cell asked
    // for: they give nothing.
    default: break;
  }
}

// Sends each effect to the operation that behaves like it, whichever tracker family that comes
// from. Effect 0 and numbers without a case emit nothing.
void convert_effect(uint8_t e, uint8_t p) {
  switch (e) {
    case 0x01: UniEffect(OP_S3M_F, p); break;
    case 0x02: UniEffect(OP_S3M_E, p); break;
    case 0x03: UniEffect(OP_IT_G, p); break;
    case 0x04: UniEffect(OP_IT_H, p); break;
    case 0x05:
      // A combined effect becomes two. The parameter belongs to the volume slide alone, so the
      // portamento gets 0. The vibrato in the next case is split in the same way.
      UniEffect(OP_IT_G, 0);
      UniEffect(OP_S3M_D, p);
      break;
    case 0x06:
      UniEffect(OP_IT_H, 0);
      UniEffect(OP_S3M_D, p);
      break;
    case 0x07: UniEffect(OP_S3M_R, p); break;
    case 0x08: UniEffect(OP_S3M_I, p); break;
    case 0x09: UniPTEffect(0x9, p); break;
    case 0x0A: UniEffect(OP_S3M_D, p); break;
    case 0x0B: UniPTEffect(0xB, p); break;
    case 0x0C: UniPTEffect(0xC, p); break;
    case 0x0D: UniPTEffect(0xD, p); break;
    case 0x0E: convert_extended(p); break;
    case 0x0F: UniEffect(OP_S3M_A, p); break;
    case 0x10: UniPTEffect(0x0, p); break;
    case 0x12: UniEffect(OP_S3M_Q, p); break;
    case 0x13: UniEffect(OP_XM_G, static_cast<uint8_t>(2 * p)); break;
    case 0x14: UniEffect(OP_IT_U, p); break;
    case 0x1F:
      // Tempos of 0x1F and below are ignored; 0x20 is the lowest that passes.
      if (p > 0x1F) UniEffect(OP_S3M_T, p);
      break;
    // 0x1E would set panning only when p's high nibble equals 8 as a whole byte, which never happens.
    default: break;
  }
}

}  // namespace

extern "C" {

// Both allocations are tried before either is checked, and GDM_Cleanup takes care of whichever
// succeeded. The packed buffer waits until the first pattern states its size.
int GDM_Init(void) {
  pattern = static_cast<uint8_t *>(Tambour_malloc(most_channels * rows * cell_bytes));
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return pattern != nullptr && mh != nullptr;
}

void GDM_Cleanup(void) {
  Tambour_free(pattern);
  Tambour_free(mh);
  Tambour_free(packed);
  pattern = nullptr;
  mh = nullptr;
  packed = nullptr;
  // Must fall back to 0 together with the pointer. Otherwise the next module's reserve_packed
  // would report enough room in a buffer that is gone.
  packed_capacity = 0;
}

int GDM_Test(void) {
  char id[4];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(id, 4, modreader) || std::memcmp(id, "GDM\xFE", 4) != 0) return 0;
  // The second tag follows 4 bytes of id, 32 of title, 32 unused and 3 more, which makes 71. Both
  // tags must match.
  modreader->Seek(modreader, 71, SEEK_SET);
  return _tb_read_string(id, 4, modreader) && std::memcmp(id, "GMFS", 4) == 0;
}

char *GDM_LoadTitle(void) {
  char title[32];
  modreader->Seek(modreader, 4, SEEK_SET);
  if (!_tb_read_string(title, 32, modreader)) return nullptr;
  return DupStr(title, 28, 0);
}

// The pattern's stated bytes come in one read; an item running past them fails the pattern.
int GDM_ReadPattern(void) {
  // The stated length includes its own two bytes: 258 leaves 256 to read.
  uint16_t length = static_cast<uint16_t>(_tb_read_I_UWORD(modreader) - 2);
  if (!reserve_packed(length) || !modreader->Read(modreader, packed, length)) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  // Only the channels the module keeps are converted, so only theirs need clearing.
  std::memset(pattern, empty, of.channel_count * rows * cell_bytes);
  int row = 0;
  // Runs by bytes, not rows, so a pattern that ends early leaves its remaining rows empty.
  for (uint32_t at = 0; at < length;) {
    uint8_t flag = packed[at++];
    if (flag == 0) {
      ++row;
      continue;
    }
    // Built apart and copied whole, so a second item for the same channel and row replaces the
    // first entirely, including fields it does not give.
    uint8_t cell[cell_bytes];
    std::memset(cell, empty, sizeof cell);
    if (flag & 0x20) {
      if (at + 2 > length) return fail(TAMBOUR_ERR_LOADING_PATTERN);
      // The top bit is not part of the note and is dropped, so a stored note can never equal the
      // empty mark.
      cell[0] = packed[at] & 0x7F;
      cell[1] = packed[at + 1];
      at += 2;
    }
    if (flag & 0x40) {
      uint8_t e;
      do {
        if (at + 2 > length) return fail(TAMBOUR_ERR_LOADING_PATTERN);
        e = packed[at];
        // The effect byte holds three things: the slot in its top two bits, a flag in 0x20 that
        // another effect follows, and the number in the low five. 0x64 is effect 4 in slot 1 with
        // more to come. Two bits allow slots 0 to 3 only, so the writes stay inside the cell's ten
        // bytes.
        uint8_t slot = e >> 6;
        cell[2 + 2 * slot] = e & 0x1F;
        cell[3 + 2 * slot] = packed[at + 1];
        at += 2;
      } while (e & 0x20);
    }
    // Items past the 64 rows are read and dropped.
    if ((flag & 0x60) != 0 && row < rows)
      std::memcpy(pattern + ((flag & 0x1F) * rows + row) * cell_bytes, cell, cell_bytes);
  }
  return 1;
}

// Takes the first of one channel's 64 consecutive cells. The operations go into the shared Uni
// buffer, so a track must be finished by UniDup before another begins. A null result makes
// GDM_Load fail.
uint8_t *GDM_ConvertTrack(uint8_t *cells) {
  UniReset();
  for (int r = 0; r < rows; ++r) {
    const uint8_t *cell = cells + r * cell_bytes;
    uint8_t note = cell[0], sample = cell[1];
    if (sample != 0 && sample != empty) UniEffect(OP_INSTRUMENT, static_cast<uint16_t>(sample - 1));
    // A note of semitone 0 lies outside the format.
    if (note != empty && (note & 0xF) != 0)
      UniEffect(OP_NOTE, static_cast<uint16_t>((note >> 4) * 12 + (note & 0xF) - 1));
    // Up to four effects share a row and go out in slot order. An unused slot holds 0xFF and fails
    // the range test.
    for (int slot = 0; slot < 4; ++slot)
      if (cell[2 + 2 * slot] <= 0x1F) convert_effect(cell[2 + 2 * slot], cell[3 + 2 * slot]);
    UniNewline();
  }
  return UniDup();
}

int GDM_Load(int) {
  if (!read_header(*mh)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (mh->last_order == 255) return fail(TAMBOUR_ERR_LOADING_PATTERN);

  // The template is constant, so the digits go into a copy. Indexes 18, 20 and 21 are the 1 and
  // the two x: major 1 and minor 5 give 1.05. The remainders keep each to a single digit.
  char description[sizeof GDM_Version];
  std::memcpy(description, GDM_Version, sizeof description);
  description[18] = static_cast<char>('0' + mh->major % 10);
  description[20] = static_cast<char>('0' + mh->minor / 10 % 10);
  description[21] = static_cast<char>('0' + mh->minor % 10);
  of.format_description = DupStr(description, sizeof description - 1, 0);
  of.title = DupStr(mh->title, 32, 0);
  of.restart_position = 0;
  // The sum is an int before the cast, so a last pattern of 255 gives 256 and does not wrap to 0.
  of.pattern_count = static_cast<uint16_t>(mh->last_pattern + 1);
  of.instrument_count = of.sample_count = static_cast<uint16_t>(mh->last_sample + 1);
  of.initial_speed = mh->speed;
  of.initial_tempo = mh->tempo;
  of.flags |= MODULE_S3M_SLIDES | MODULE_PANNING;
  of.tempo_threshold = 32;
  of.initial_volume = static_cast<uint8_t>(2 * mh->master_volume);

  // The skip markers and orders naming no pattern are dropped; a song with none left is refused.
  int stored = mh->last_order + 1;
  if (!AllocPositions(stored)) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
  seek_to(mh->orders_at);
  uint16_t kept = 0;
  // Dropped orders are still read, so the Eof test after the loop covers the whole stored list.
  for (int i = 0; i < stored; ++i) {
    uint8_t o = static_cast<uint8_t>(modreader->Get(modreader));
    if (o < 0xFE && o < of.pattern_count) of.positions[kept++] = o;
  }
  if (modreader->Eof(modreader) || kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.position_count = kept;

  if (!AllocSamples()) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
  seek_to(mh->sample_headers_at);
  // The sample headers carry no position of their own. Each sample's start is the sum of the
  // lengths before it, so the headers must be taken in order.
  uint32_t data = mh->sample_data_at;
  for (int i = 0; i < of.sample_count; ++i) {
    char name[32], unused[13];
    bool read = _tb_read_string(name, 32, modreader) && _tb_read_string(unused, 13, modreader);
    uint32_t length = _tb_read_I_ULONG(modreader);
    uint32_t loop_start = _tb_read_I_ULONG(modreader);
    uint32_t loop_end = _tb_read_I_ULONG(modreader);
    uint8_t flags = static_cast<uint8_t>(modreader->Get(modreader));
    uint16_t rate = _tb_read_I_UWORD(modreader);
    uint8_t volume = static_cast<uint8_t>(modreader->Get(modreader));
    uint8_t panning = static_cast<uint8_t>(modreader->Get(modreader));
    // All fields are read into locals first, so a header cut short never reaches the module's
    // sample.
    if (!read || modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(name, 32, 0);
    s.speed = rate;
    s.length = length;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.volume = volume;
    s.panning = panning;
    s.data_offset = data;
    // Adds the byte count, before the halving below. A 16-bit sample of 1000 bytes moves the next
    // one on by 1000 though its own length becomes 500.
    data += length;
    if (flags & 0x01) s.flags |= SAMPLE_LOOP;
    if (flags & 0x10) s.flags |= SAMPLE_STEREO;
    // The header counts bytes: a 16-bit sample holds half as many frames.
    if (flags & 0x02) {
      s.flags |= SAMPLE_16BIT;
      s.length >>= 1;
      s.loop_start >>= 1;
      s.loop_end >>= 1;
    }
  }

  int last_used = 0;
  for (int c = 0; c < most_channels; ++c) {
    of.channel_panning[c] = panning_of(mh->panning[c]);
    // Only the last channel with panning matters. Panning on 0, 1 and 4 gives five channels,
    // because cells name channels by number and a gap cannot be closed. With none at all, one
    // channel remains.
    if (mh->panning[c] != empty) last_used = c;
  }
  of.channel_count = static_cast<uint8_t>(last_used + 1);
  // At most 32 * 256 = 8192, so the cast loses nothing.
  of.track_count = static_cast<uint16_t>(of.channel_count * of.pattern_count);

  // Only the first pattern has a position. The rest follow directly, since GDM_ReadPattern takes
  // exactly the bytes each one states.
  seek_to(mh->patterns_at);
  if (!AllocTracks() || !AllocPatterns()) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
  // Runs on across patterns, so channel c of pattern p gets track p * channel_count + c.
  int track = 0;
  for (int p = 0; p < of.pattern_count; ++p) {
    if (!GDM_ReadPattern()) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    for (int c = 0; c < of.channel_count; ++c)
      if ((of.tracks[track++] = GDM_ConvertTrack(pattern + c * rows * cell_bytes)) == nullptr)
        return fail(TAMBOUR_ERR_LOADING_TRACK);
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_gdm = {nullptr,     "GDM",        "GDM (General DigiMusic)", GDM_Init, GDM_Test, GDM_Load,
                           GDM_Cleanup, GDM_LoadTitle};
