// Amiga Oktalyzer modules: "OKTASONG" and IFF-like chunks walked in file order. Each of the 4 hardware
// channels may be split in two, so a song has 4 to 8 channels; patterns and sample data come one chunk each.
#include <cstring>

#include "core.h"

namespace {

// Walks the chunks after the eight id bytes and hands each to a reader that fills the shared `of`.
// chunks_seen travels with the walk and enforces the order the readers need: PLEN before PATT,
// CMOD and SLEN before PBOD, SAMP before SBOD. A pattern is read whole into a buffer and split
// into one UNI track per channel. When the walk ends, OKT_Load checks that the required chunks
// came and drops the orders that cannot be played.
constexpr int32_t chunks_at = 8;
constexpr int most_orders = 128;  // the order bytes the format stores
// A sample record is 20 name bytes, a 4-byte length, two 2-byte loop words, two single bytes and a
// final word: 32 in all.
constexpr int record_bytes = 32;
constexpr uint32_t sample_rate = 8287;
constexpr int cell_bytes = 4;
constexpr uint8_t highest_note = 36;

// The flags both satisfy the later chunks' preconditions and catch duplicates: a second CMOD,
// SAMP, SPEE, SLEN, PLEN or PATT fails the load.
struct chunks_seen {
  bool cmod = false, samp = false, spee = false, slen = false, plen = false, patt = false;
  int patterns = 0;  // PBOD chunks so far
  int next_sample = 0;  // where the next SBOD chunk's sample is looked for
};

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

bool at_end() { return modreader->Eof(modreader) != 0; }
uint16_t word() { return _tb_read_M_UWORD(modreader); }

// The buffer of one pattern's cells, released when the chunk is done.
struct cells {
  // The allocation may fail, so data has to be tested before use.
  explicit cells(size_t bytes) : data(static_cast<uint8_t *>(Tambour_malloc(bytes))) {}
  // Copying is barred because two owners would free the same block.
  cells(const cells &) = delete;
  cells &operator=(const cells &) = delete;
  ~cells() { Tambour_free(data); }
  uint8_t *data;
};

// Commands without a case write nothing, so the row simply carries no effect.
void convert_command(uint8_t command, uint8_t data) {
  switch (command) {
    case 1:
    case 2: UniPTEffect(command, data); break;
    case 10:
    case 11:
    case 12:
      UniWriteByte(OP_OKT_ARP);
      // Commands 10, 11 and 12 become the arpeggio variants 3, 4 and 5.
      UniWriteByte(static_cast<uint8_t>(command - 7));
      UniWriteByte(data);
      break;
    // The target position is written in decimal digits: 0x12 jumps to 12.
    case 25: UniPTEffect(0xB, static_cast<uint8_t>((data >> 4) * 10 + (data & 0x0F))); break;
    case 27: UniWriteByte(OP_KEYOFF); break;
    case 28: UniPTEffect(0xF, data & 0x0F); break;
    case 31:
      // One data byte covers a set volume and four kinds of slide, told apart by range. 0x30 sets
      // volume 48, 0x45 slides down by 5, 0x55 slides up by 5 (parameter 0x50), 0x65 is a fine
      // slide down by 5 and 0x75 a fine slide up by 5. Values above 0x80 do nothing.
      if (data <= 0x40) {
        UniPTEffect(0xC, data);
      } else if (data <= 0x50) {
        UniEffect(OP_XM_A, static_cast<uint8_t>(data - 0x40));
      } else if (data <= 0x60) {
        UniEffect(OP_XM_A, static_cast<uint8_t>((data - 0x50) << 4));
      } else if (data <= 0x70) {
        UniEffect(OP_XM_EB, static_cast<uint8_t>(data - 0x60));
      } else if (data <= 0x80) {
        UniEffect(OP_XM_EA, static_cast<uint8_t>(data - 0x70));
      }
      break;
    default: break;
  }
}

// Starts at a channel's first cell and steps by a full row of bytes, which picks one column out of
// the interleaved pattern. A cell is note, instrument, command and data.
uint8_t *convert_track(const uint8_t *cell, int rows, int stride) {
  UniReset();
  for (int r = 0; r < rows; ++r, cell += stride) {
    // Notes run 1 to 36; a higher byte names no note.
    if (cell[0] != 0 && cell[0] <= highest_note) {
      UniWriteByte(OP_NOTE);
      // Note 1 becomes 36, so the three octaves land on 36 to 71.
      UniWriteByte(static_cast<uint8_t>(cell[0] + 35));
      UniWriteByte(OP_INSTRUMENT);
      // The stored instrument is already 0-based, and it is written only along with a note.
      UniWriteByte(cell[1]);
    }
    convert_command(cell[2], cell[3]);
    UniNewline();
  }
  return UniDup();
}

int read_cmod(chunks_seen &seen) {
  if (seen.cmod) return fail(TAMBOUR_ERR_LOADING_HEADER);
  seen.cmod = true;
  of.flags |= MODULE_PANNING;
  of.channel_count = 0;
  for (int w = 0; w < 4; ++w) {
    // A nonzero word splits the hardware channel into two with the same panning. Words 1 0 0 1
    // give six channels: left, left, right, right, left, left.
    int channels = word() != 0 ? 2 : 1;
    uint16_t panning = (w == 0 || w == 3) ? TAMBOUR_PAN_LEFT : TAMBOUR_PAN_RIGHT;
    for (int k = 0; k < channels; ++k) of.channel_panning[of.channel_count++] = panning;
  }
  return 1;
}

int read_samp(chunks_seen &seen, uint32_t length) {
  // The record count has to fit the 16-bit sample_count. A remainder below 32 bytes is ignored, as
  // the walk seeks to the next chunk by length.
  if (seen.samp || length / record_bytes > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_HEADER);
  seen.samp = true;
  of.instrument_count = of.sample_count = static_cast<uint16_t>(length / record_bytes);
  if (!AllocSamples()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  for (int i = 0; i < of.sample_count; ++i) {
    char name[20];
    _tb_read_string(name, 20, modreader);
    uint32_t stored = _tb_read_M_ULONG(modreader);
    uint32_t loop_start = word() * 2u;
    uint32_t loop_length = word() * 2u;
    modreader->Get(modreader);
    uint8_t volume = static_cast<uint8_t>(modreader->Get(modreader));
    word();
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(name, 20, 1);
    s.speed = sample_rate;
    s.volume = volume;
    // An empty slot keeps its number so that instruments still line up; read_sbod passes over it
    // because its length is 0.
    if (stored == 0) {
      s.flags = 0;
      s.length = s.loop_start = s.loop_end = s.data_offset = 0;
      continue;
    }
    s.length = stored - 1;
    // The start is clamped first, so the subtraction on the next step cannot wrap. With a stored
    // size of 1001 the length is 1000, and a loop at 900 of 200 bytes is cut to 100.
    if (loop_start > s.length) loop_start = s.length;
    if (loop_length > s.length - loop_start) loop_length = s.length - loop_start;
    s.loop_start = loop_start;
    if (loop_length < 2) {
      s.loop_end = loop_start;
      s.flags = SAMPLE_SIGNED;
    } else {
      s.loop_end = loop_start + loop_length;
      s.flags = SAMPLE_SIGNED | SAMPLE_LOOP;
    }
  }
  return 1;
}

int read_patt(chunks_seen &seen) {
  // PLEN sets position_count, which sizes the list here. Orders are not yet compared with the
  // pattern count, since SLEN may come later in the file.
  if (seen.patt || !seen.plen || of.position_count == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  seen.patt = true;
  if (!AllocPositions(of.position_count)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  int stored = of.position_count < most_orders ? of.position_count : most_orders;
  for (int i = 0; i < stored; ++i) of.positions[i] = static_cast<uint8_t>(modreader->Get(modreader));
  return 1;
}

int read_pbod(chunks_seen &seen) {
  if (!seen.cmod || !seen.slen || seen.patterns >= of.pattern_count) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // The first pattern allocates the tracks of the whole song, which is why CMOD and SLEN must be
  // known by now. Eight channels by 8192 patterns would be 65536 tracks, one more than 16 bits can
  // hold.
  if (seen.patterns == 0) {
    uint32_t tracks = uint32_t{of.channel_count} * of.pattern_count;
    if (tracks > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    of.track_count = static_cast<uint16_t>(tracks);
    if (!AllocTracks() || !AllocPatterns()) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  }
  int p = seen.patterns++;
  uint16_t rows = word();
  // A pattern of no rows would never move on.
  if (rows == 0) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  of.pattern_rows[p] = rows;
  int stride = of.channel_count * cell_bytes;
  // Freed on each way out, the failing returns included. The largest case, 65535 rows of 32 bytes,
  // still fits an int in the read below.
  cells buffer(size_t{rows} * static_cast<size_t>(stride));
  if (buffer.data == nullptr) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  if (!_tb_read_string(reinterpret_cast<char *>(buffer.data), rows * stride, modreader) || at_end())
    return fail(TAMBOUR_ERR_LOADING_PATTERN);
  for (int c = 0; c < of.channel_count; ++c) {
    // With six channels a row is 24 bytes, so channel 2 reads its cells at bytes 8, 32, 56 and so
    // on.
    uint8_t *track = convert_track(buffer.data + c * cell_bytes, rows, stride);
    if (track == nullptr) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    of.tracks[p * of.channel_count + c] = track;
  }
  return 1;
}

int read_sbod(chunks_seen &seen, uint32_t at) {
  // Data chunks carry no sample number: they belong to the non-empty samples in turn. With lengths
  // 100, 0, 50 the first chunk goes to sample 0 and the second to sample 2. Just the position is
  // noted here; the data is not read.
  if (!seen.samp) return fail(TAMBOUR_ERR_LOADING_HEADER);
  while (seen.next_sample < of.sample_count && of.samples[seen.next_sample].length == 0) ++seen.next_sample;
  if (seen.next_sample >= of.sample_count) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.samples[seen.next_sample++].data_offset = at;
  return 1;
}

int read_chunk(chunks_seen &seen, const char *id, uint32_t length, uint32_t at) {
  // The id is four raw bytes without a closing zero, so it is compared by length and not as a
  // string.
  auto is = [id](const char *name) { return std::memcmp(id, name, 4) == 0; };
  if (is("CMOD")) return read_cmod(seen);
  if (is("SAMP")) return read_samp(seen, length);
  if (is("PATT")) return read_patt(seen);
  if (is("PBOD")) return read_pbod(seen);
  if (is("SBOD")) return read_sbod(seen, at);
  bool *mark = is("SPEE") ? &seen.spee : is("SLEN") ? &seen.slen : is("PLEN") ? &seen.plen : nullptr;
  if (mark == nullptr) return 1;  // a chunk of no concern
  if (*mark) return fail(TAMBOUR_ERR_LOADING_HEADER);
  *mark = true;
  uint16_t value = word();
  if (is("SPEE")) of.initial_speed = static_cast<uint8_t>(value);
  if (is("SLEN")) of.pattern_count = value;
  if (is("PLEN")) of.position_count = value;
  return 1;
}

// Orders beyond the stored ones and those naming no pattern are dropped; a song naming none is refused.
bool keep_playable_positions() {
  // More than 128 positions may have been announced, but read_patt filled at most 128.
  int stored = of.position_count < most_orders ? of.position_count : most_orders;
  uint16_t kept = 0;
  for (int i = 0; i < stored; ++i)
    if (of.positions[i] < of.pattern_count) of.positions[kept++] = of.positions[i];
  of.position_count = kept;
  return kept != 0;
}

}  // namespace

extern "C" {

int OKT_Test(void) {
  char id[8];
  if (!_tb_read_string(id, 8, modreader)) return 0;
  return std::memcmp(id, "OKTASONG", 8) == 0;
}

char *OKT_LoadTitle(void) { return DupStr("", 0, 0); }

int OKT_Load(int) {
  modreader->Seek(modreader, chunks_at, SEEK_SET);
  of.title = DupStr("", 0, 0);
  of.format_description = DupStr("Amiga Oktalyzer", 15, 0);
  of.restart_position = 0;
  of.position_count = 0;
  of.initial_speed = 6;
  of.initial_tempo = 125;
  chunks_seen seen;
  for (;;) {
    char id[4];
    _tb_read_string(id, 4, modreader);
    uint32_t length = _tb_read_M_ULONG(modreader);
    // The usual way out: the data ends while the next chunk's id and length are being read.
    if (at_end()) break;
    int64_t at = modreader->Tell(modreader);
    if (!read_chunk(seen, id, length, static_cast<uint32_t>(at))) return 0;
    // A length that runs past what a position can say ends the walk, as the end of the data would.
    int64_t next = at + length;
    if (next > INT32_MAX) break;
    modreader->Seek(modreader, static_cast<int32_t>(next), SEEK_SET);
  }
  // SPEE may be absent, in which case the speed of 6 set above stands. The number of PBOD chunks
  // must equal the count from SLEN, or some tracks would be left unset.
  if (!seen.samp || !seen.cmod || !seen.slen || !seen.patt || !seen.plen || seen.patterns != of.pattern_count)
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (!keep_playable_positions()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  return 1;
}

}  // extern "C"

Tambour_Loader load_okt = {nullptr, "OKT",        "OKT (Amiga Oktalyzer)", nullptr, OKT_Test, OKT_Load,
                           nullptr, OKT_LoadTitle};
