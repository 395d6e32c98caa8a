// Scream Tracker 2 modules (and two converters' files of the same layout): four channels, 31 samples,
// 64-row patterns of 4-byte cells, sample data at 16-byte boundaries after the patterns. The signature
// table is shared with the STX loader.
#include <cstring>

#include "core.h"
#include "stm_cells.h"

extern "C" {

// stm_signature returns a row number of this table, and STM_Load uses that number as an index into
// STM_Version, so both tables must keep the same order. The lookup compares eight characters; the
// terminator takes no part.
const char STM_Signatures[3][9] = {"!Scream!", "BMOD2STM", "WUZAMOD!"};
const char *const STM_Version[3] = {"Screamtracker 2", "Converted by MOD2STM (STM format)", "Wuzamod (STM format)"};

}  // extern "C"

namespace {

constexpr int sample_count = 31;
constexpr int order_bytes = 128;
constexpr int rows = 64;
constexpr int channels = 4;
constexpr int pattern_bytes = rows * channels * 4;
constexpr int header_bytes = 48;
constexpr uint8_t last_order = 99;

// A record takes 32 bytes in the file, gaps included. The fields are read one by one, so the
// padding of this struct does not matter.
struct sample_header {
  char name[12];
  uint16_t length, loop_start, loop_end;
  uint8_t volume;
  uint16_t rate;
};

struct header {
  char title[20];
  char signature[8];
  uint8_t file_type, tempo, patterns;
  sample_header samples[sample_count];
  uint8_t orders[order_bytes];
};

// Both buffers live from STM_Init to STM_Cleanup. read_header and STM_Load use them without a null
// check, so STM_Init must have succeeded first.
header *mh = nullptr;
uint8_t *cells = nullptr;  // one pattern, row by row

// Gives 0 so that a caller can set the error and leave in one statement.
int fail(int code) {
  Tambour_errno = code;
  return 0;
}

// The cell pointer starts at one channel's cell in row 0, and the stride of 16 bytes steps over
// the other three channels to the next row.
uint8_t *convert_track(const uint8_t *cell, int stride) {
  UniReset();
  for (int r = 0; r < rows; ++r, cell += stride) {
    // The upper five bits hold the instrument, counted from 1 with 0 for none; the lower three
    // belong to the volume.
    uint8_t note = cell[0], instrument = cell[1] >> 3;
    bool volume = !(cell[2] & 0x80);
    if (instrument >= 1 && instrument <= 31) {
      UniWriteByte(OP_INSTRUMENT);
      UniWriteByte(static_cast<uint8_t>(instrument - 1));
    }
    if (note == 252 || note == 254) {
      UniPTEffect(0xC, 0);  // a cut: no volume follows
      volume = false;
    } else if (note < 251) {
      UniWriteByte(OP_NOTE);
      // The high nibble is the octave and the low one the semitone: 0x35 gives (3 + 2) * 12 + 5 =
      // 65.
      UniWriteByte(static_cast<uint8_t>(((note >> 4) + 2) * 12 + (note & 0x0F)));
    }
    // The volume is split over two bytes: 0x0F and 0x71 give 7 + 56 = 63, with instrument 1 and
    // command 1 in the remaining bits.
    if (volume) UniPTEffect(0xC, static_cast<uint8_t>((cell[1] & 7) + ((cell[2] & 0x70) >> 1)));
    tambour::stm_command(cell[2] & 0x0F, cell[3]);
    UniNewline();
  }
  return UniDup();
}

enum class header_read { complete, cut, no_tempo };

header_read read_header() {
  std::memset(mh, 0, sizeof *mh);
  _tb_read_string(mh->title, 20, modreader);
  _tb_read_string(mh->signature, 8, modreader);
  // The signature ends at offset 28, so the single reads that follow take offsets 28 to 33 in
  // order; dropping one would shift the tempo and the pattern count.
  modreader->Get(modreader);
  mh->file_type = static_cast<uint8_t>(modreader->Get(modreader));
  modreader->Get(modreader);
  modreader->Get(modreader);
  mh->tempo = static_cast<uint8_t>(modreader->Get(modreader));
  // Leaves before the sample records are read; STM_Load reports this as a file of another kind,
  // not as a cut one.
  if (mh->tempo == 0) return header_read::no_tempo;
  mh->patterns = static_cast<uint8_t>(modreader->Get(modreader));
  modreader->Seek(modreader, header_bytes, SEEK_SET);
  for (sample_header &s : mh->samples) {
    _tb_read_string(s.name, 12, modreader);
    modreader->Seek(modreader, 4, SEEK_CUR);
    s.length = _tb_read_I_UWORD(modreader);
    s.loop_start = _tb_read_I_UWORD(modreader);
    s.loop_end = _tb_read_I_UWORD(modreader);
    s.volume = static_cast<uint8_t>(modreader->Get(modreader));
    modreader->Get(modreader);
    s.rate = _tb_read_I_UWORD(modreader);
    modreader->Seek(modreader, 6, SEEK_CUR);
  }
  // A short read stops at the end without passing it, so the order bytes' read tells whether all came.
  bool orders = _tb_read_string(reinterpret_cast<char *>(mh->orders), order_bytes, modreader);
  return orders && !modreader->Eof(modreader) ? header_read::complete : header_read::cut;
}

}  // namespace

extern "C" {

int STM_Init(void) {
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  cells = static_cast<uint8_t *>(Tambour_calloc(pattern_bytes, 1));
  return mh != nullptr && cells != nullptr;
}

void STM_Cleanup(void) {
  Tambour_free(mh);
  Tambour_free(cells);
  mh = nullptr;
  cells = nullptr;
}

int STM_Test(void) {
  // The bytes from the end of the title (offset 20) to the end of a Scream Tracker 3 signature (offset 64).
  constexpr int start = 20;
  uint8_t head[64 - start];
  modreader->Seek(modreader, start, SEEK_SET);
  if (!_tb_read_string(reinterpret_cast<char *>(head), sizeof head, modreader)) return 0;
  // Offset 29 is the file type that read_header also reads. Files with SCRM at offset 60 are left
  // to the STX loader, which accepts the same signatures but demands that mark.
  if (head[29 - start] != 2 || std::memcmp(head + (60 - start), "SCRM", 4) == 0) return 0;
  return tambour::stm_signature(head) >= 0;
}

char *STM_LoadTitle(void) {
  char title[20];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(title, 20, modreader)) return nullptr;
  return DupStr(title, 20, 1);
}

int STM_Load(int) {
  switch (read_header()) {
    case header_read::no_tempo: return fail(TAMBOUR_ERR_NOT_A_MODULE);
    case header_read::cut: return fail(TAMBOUR_ERR_LOADING_HEADER);
    case header_read::complete: break;
  }
  // The fallback to entry 0 keeps an unmatched signature from indexing STM_Version with -1.
  int kind = tambour::stm_signature(reinterpret_cast<const uint8_t *>(mh->signature));
  of.format_description = DupStr(STM_Version[kind < 0 ? 0 : kind],
                                 static_cast<uint16_t>(std::strlen(STM_Version[kind < 0 ? 0 : kind])), 0);
  of.title = DupStr(mh->title, 20, 1);
  of.pattern_count = mh->patterns;
  of.initial_tempo = 125;
  // The speed is the high nibble: 0x60 gives 6.
  of.initial_speed = mh->tempo >> 4;
  of.channel_count = channels;
  of.restart_position = 0;
  of.flags |= MODULE_S3M_SLIDES;
  of.tempo_threshold = 32;

  // The list ends at the first entry that names no pattern; a song of none plays nothing and is refused.
  if (!AllocPositions(order_bytes)) return 0;
  uint16_t kept = 0;
  // Both limits count: with 10 patterns, an entry of 10 ends the list just as 100 does.
  while (kept < order_bytes && mh->orders[kept] <= last_order && mh->orders[kept] < mh->patterns) {
    of.positions[kept] = mh->orders[kept];
    ++kept;
  }
  of.position_count = kept;
  if (kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);

  of.track_count = static_cast<uint16_t>(channels * of.pattern_count);
  of.instrument_count = of.sample_count = sample_count;
  if (!AllocSamples() || !AllocPatterns() || !AllocTracks()) return 0;
  for (int p = 0; p < of.pattern_count; ++p) {
    if (!_tb_read_string(reinterpret_cast<char *>(cells), pattern_bytes, modreader) || modreader->Eof(modreader))
      return fail(TAMBOUR_ERR_LOADING_PATTERN);
    for (int c = 0; c < channels; ++c) {
      // Channel 2 starts at byte 8 of the pattern, and its row 1 is at byte 24.
      uint8_t *track = convert_track(cells + c * 4, channels * 4);
      if (track == nullptr) return 0;
      of.tracks[p * channels + c] = track;
    }
  }

  // The reader now stands just behind the last pattern, so this must be taken before anything
  // moves it.
  uint32_t start = (static_cast<uint32_t>(modreader->Tell(modreader)) + 15) & ~15u;
  for (int i = 0; i < sample_count; ++i) {
    const sample_header &h = mh->samples[i];
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(h.name, 12, 1);
    // A stored rate of 8448 becomes 8363. The product of a 16-bit rate and 8363 fits 32 bits.
    s.speed = h.rate * 8363u / 8448u;
    s.volume = h.volume;
    s.length = h.length == 1 ? 0 : h.length;
    s.data_offset = start;
    // The offsets are not stored but summed up, so each sample depends on the lengths before it:
    // 100 bytes at 2192 put the next sample at 2304. A length of 1 was turned into 0 and takes no
    // room.
    start = (start + s.length + 15) & ~15u;
    s.flags = SAMPLE_SIGNED;
    if (h.loop_end != 0 && h.loop_end != 0xFFFF) {
      // A loop is kept inside the sample, and one that ends where it starts is none.
      s.loop_start = h.loop_start;
      s.loop_end = h.loop_end < s.length ? h.loop_end : s.length;
      if (s.loop_end > s.loop_start) s.flags |= SAMPLE_LOOP;
    }
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_stm = {nullptr,  "STM",       "STM (Scream Tracker)", STM_Init, STM_Test,
                           STM_Load, STM_Cleanup, STM_LoadTitle};
