// STMIK files: Scream Tracker 2 songs converted for the Scream Tracker Music Interface Kit. Four channels and
// the STM command set, but samples and packed patterns behind paragraph pointers, as in S3M files.
#include <cstring>

#include "core.h"
#include "stm_cells.h"

namespace {

constexpr int rows = 64;
constexpr int channels = 4;
constexpr int cell_bytes = 5;  // note, instrument, volume, command, data
constexpr int sample_header_bytes = 80;
constexpr int orders_after_channels = 32;
constexpr uint8_t none = 255;
constexpr uint8_t cut = 254;
constexpr uint8_t skip_order = 254;
constexpr uint8_t end_order = 255;
constexpr uint8_t loudest = 64;
constexpr uint8_t panning_command = 24;  // X

struct header {
  char title[20];
  uint8_t signature[8];
  uint16_t pattern_size, pattern_table, sample_table, channel_table;
  uint8_t speed;
  uint16_t patterns, samples, orders;
  char mark[4];
};

header *mh = nullptr;
uint8_t *cells = nullptr;  // channel c, row r at (c x 64 + r) x 5
uint16_t *pointers = nullptr;  // sample pointers, then pattern pointers

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

int32_t paragraph(uint32_t p) { return static_cast<int32_t>(p * 16); }
uint16_t word() { return _tb_read_I_UWORD(modreader); }
uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }
bool at_end() { return modreader->Eof(modreader) != 0; }

// Gives false for a cut header: a short read stops at the end without passing it, so the last read tells.
bool read_header() {
  std::memset(mh, 0, sizeof *mh);
  _tb_read_string(mh->title, 20, modreader);
  _tb_read_string(reinterpret_cast<char *>(mh->signature), 8, modreader);
  mh->pattern_size = word();
  word();
  mh->pattern_table = word();
  mh->sample_table = word();
  mh->channel_table = word();
  word();
  word();
  byte();
  mh->speed = byte();
  word();
  word();
  mh->patterns = word();
  mh->samples = word();
  mh->orders = word();
  for (int i = 0; i < 3; ++i) word();
  return _tb_read_string(mh->mark, 4, modreader) && !at_end();
}

// 254 entries are skipped, and the list ends at the first 255 unless curious; entries naming no pattern are
// dropped.
bool read_orders(int curious) {
  modreader->Seek(modreader, paragraph(mh->channel_table) + orders_after_channels, SEEK_SET);
  if (!AllocPositions(mh->orders)) return false;
  uint16_t kept = 0;
  for (int i = 0; i < mh->orders; ++i) {
    uint8_t v = byte();
    // The unused bytes are read, not sought over: a seek would clear the end mark of a cut list.
    for (int k = 0; k < 4; ++k) byte();
    if (at_end()) return false;
    if (v < skip_order) {
      if (v < of.pattern_count) of.positions[kept++] = v;
    } else if (v == end_order && !curious) {
      break;
    }
  }
  of.position_count = kept;
  return true;
}

int read_samples() {
  if (!AllocSamples()) return 0;
  for (int t = 0; t < of.sample_count; ++t) {
    uint8_t h[sample_header_bytes];
    modreader->Seek(modreader, paragraph(pointers[t]), SEEK_SET);
    if (!_tb_read_string(reinterpret_cast<char *>(h), sample_header_bytes, modreader) || at_end())
      return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    auto u32 = [&h](int at) {
      return uint32_t{h[at]} | uint32_t{h[at + 1]} << 8 | uint32_t{h[at + 2]} << 16 | uint32_t{h[at + 3]} << 24;
    };
    Tambour_Sample &s = of.samples[t];
    s.name = DupStr(reinterpret_cast<const char *>(h + 48), 28, 1);
    s.speed = u32(32) * 8363u / 8448u;
    s.length = u32(16);
    s.loop_start = u32(20);
    s.loop_end = u32(24);
    s.volume = h[28];
    s.data_offset = static_cast<uint32_t>(h[13] << 16 | h[14] | h[15] << 8) * 16u;
    s.flags = SAMPLE_SIGNED;
    if (h[31] & 4) s.flags |= SAMPLE_16BIT;
    // A loop is kept inside the sample, and one that ends where it starts is none.
    if (s.loop_end > s.length) s.loop_end = s.length;
    if ((h[31] & 1) && s.loop_end > s.loop_start) s.flags |= SAMPLE_LOOP;
  }
  return 1;
}

// Reads packed entries until 64 rows have ended; entries of channels beyond the fourth are read and dropped.
bool read_pattern(int32_t at) {
  modreader->Seek(modreader, at, SEEK_SET);
  std::memset(cells, none, size_t{channels} * rows * cell_bytes);
  for (int row = 0; row < rows;) {
    uint8_t f = byte();
    if (at_end()) return false;
    if (f == 0) {
      ++row;
      continue;
    }
    uint8_t entry[cell_bytes] = {none, none, none, none, none};
    if (f & 0x20) {
      entry[0] = byte();
      entry[1] = byte();
    }
    if (f & 0x40) {
      entry[2] = byte();
      if (entry[2] > loudest) entry[2] = loudest;
    }
    if (f & 0x80) {
      entry[3] = byte();
      entry[4] = byte();
    }
    int channel = f & 0x1F;
    if (channel < channels) std::memcpy(cells + (channel * rows + row) * cell_bytes, entry, cell_bytes);
  }
  return true;
}

uint8_t *convert_track(const uint8_t *cell) {
  UniReset();
  for (int r = 0; r < rows; ++r, cell += cell_bytes) {
    uint8_t note = cell[0], instrument = cell[1], volume = cell[2], command = cell[3], data = cell[4];
    if (instrument != 0 && instrument != none) {
      UniWriteByte(OP_INSTRUMENT);
      UniWriteByte(static_cast<uint8_t>(instrument - 1));
    }
    if (note == cut) {
      UniPTEffect(0xC, 0);
      volume = none;
    } else if (note != 0 && note != none) {
      UniWriteByte(OP_NOTE);
      UniWriteByte(static_cast<uint8_t>(24 + (note >> 4) * 12 + (note & 0x0F)));
    }
    if (volume != none) UniPTEffect(0xC, volume);
    if (command == panning_command) {
      UniPTEffect(0x8, data);
      of.flags |= MODULE_PANNING;
    } else if (command != none) {
      tambour::stm_command(command, data);
    }
    UniNewline();
  }
  return UniDup();
}

}  // namespace

extern "C" {

int STX_Init(void) {
  cells = static_cast<uint8_t *>(Tambour_malloc(size_t{channels} * rows * cell_bytes));
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return cells != nullptr && mh != nullptr;
}

void STX_Cleanup(void) {
  Tambour_free(cells);
  Tambour_free(mh);
  Tambour_free(pointers);
  cells = nullptr;
  mh = nullptr;
  pointers = nullptr;
}

int STX_Test(void) {
  uint8_t bytes[8];
  modreader->Seek(modreader, 60, SEEK_SET);
  if (!_tb_read_string(reinterpret_cast<char *>(bytes), 4, modreader) || std::memcmp(bytes, "SCRM", 4) != 0) return 0;
  modreader->Seek(modreader, 20, SEEK_SET);
  if (!_tb_read_string(reinterpret_cast<char *>(bytes), 8, modreader)) return 0;
  return tambour::stm_signature(bytes) >= 0;
}

char *STX_LoadTitle(void) {
  char title[20];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(title, 20, modreader)) return nullptr;
  return DupStr(title, 20, 1);
}

int STX_Load(int curious) {
  if (!read_header()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.title = DupStr(mh->title, 20, 1);
  of.pattern_count = mh->patterns;
  of.restart_position = 0;
  of.instrument_count = of.sample_count = mh->samples;
  of.initial_speed = mh->speed >> 4;
  of.flags |= MODULE_S3M_SLIDES;
  of.initial_tempo = 125;
  of.channel_count = channels;
  of.tempo_threshold = 32;

  pointers = static_cast<uint16_t *>(Tambour_calloc(size_t{mh->samples} + mh->patterns, sizeof(uint16_t)));
  if (pointers == nullptr) return 0;
  // Tables cut by the end of the file would point every missing entry at the start of the file.
  modreader->Seek(modreader, paragraph(mh->sample_table), SEEK_SET);
  bool complete = _tb_read_I_UWORDS(pointers, mh->samples, modreader) && !at_end();
  modreader->Seek(modreader, paragraph(mh->pattern_table), SEEK_SET);
  complete = _tb_read_I_UWORDS(pointers + mh->samples, mh->patterns, modreader) && !at_end() && complete;
  if (!complete) return fail(TAMBOUR_ERR_LOADING_HEADER);
  const uint16_t *pattern_pointers = pointers + mh->samples;

  if (mh->patterns == 0) return fail(TAMBOUR_ERR_NOT_A_MODULE);
  // Four tracks a pattern must fit the 16-bit track count.
  if (mh->patterns > 0xFFFF / channels) return fail(TAMBOUR_ERR_LOADING_HEADER);
  modreader->Seek(modreader, paragraph(pattern_pointers[0]), SEEK_SET);
  bool version_10 = word() == mh->pattern_size;
  of.format_description = DupStr(version_10 ? "STMIK 0.2 (STM2STX 1.0)" : "STMIK 0.2 (STM2STX 1.1)", 23, 0);

  if (mh->orders == 0 || !read_orders(curious) || at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (of.position_count == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (!read_samples()) return 0;

  of.track_count = static_cast<uint16_t>(channels * of.pattern_count);
  if (!AllocTracks() || !AllocPatterns()) return 0;
  for (int t = 0; t < of.pattern_count; ++t) {
    if (!read_pattern(paragraph(pattern_pointers[t]) + (version_10 ? 2 : 0))) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    for (int c = 0; c < channels; ++c) {
      uint8_t *track = convert_track(cells + c * rows * cell_bytes);
      if (track == nullptr) return 0;
      of.tracks[t * channels + c] = track;
    }
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_stx = {nullptr,     "STX",        "STX (Scream Tracker Music Interface Kit)",
                           STX_Init,    STX_Test,     STX_Load,
                           STX_Cleanup, STX_LoadTitle};
