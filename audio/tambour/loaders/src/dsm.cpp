// DSIK modules: a RIFF form "DSMF" of a song block, one block a sample and one block a pattern of packed
// cells for up to 16 channels; samples and patterns are taken in their own file order, however interleaved.
#include <cstdint>
#include <cstring>

#include "core.h"

namespace {

// Turns a DSIK file into the shared module `of`. DSM_Init allocates the song header and one
// reusable pattern buffer, which DSM_Load fills and DSM_Cleanup frees. DSM_Load requires the song
// block first, because its counts size every later allocation, then takes sample and pattern
// blocks as DSM_FindBlock meets them. A pattern is unpacked into the buffer and turned at once
// into one track a channel, so the next pattern can overwrite it. The global `block` carries the
// file position from one search to the next.
constexpr int rows = 64;
constexpr int most_channels = 16;
constexpr int most_orders = 128;
constexpr int cell_bytes = 5;
// Marks a cell field the file did not give. Every test on a field must reject it, since 0 is a
// value the file can store.
constexpr uint8_t empty = 0xFF;

struct song_header {
  char title[28];
  uint16_t order_count, sample_count, pattern_count, channels;
  uint8_t speed, tempo;
  uint8_t panning[most_channels];
  uint8_t orders[most_orders];
};

// The block last found. The next one starts at data_at + length, so a reader may stop anywhere
// inside a block without upsetting the search.
struct block_cursor {
  char id[4];
  uint32_t length;
  int64_t data_at;
};

song_header *mh = nullptr;
uint8_t *pattern = nullptr;  // channel-major: note, instrument, volume, command, parameter
block_cursor block;

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

bool is(const char *id) { return std::memcmp(block.id, id, 4) == 0; }

uint16_t panning_of(uint8_t b) {
  // Tested first because 0xA4 would otherwise count as 0x80 or more and come out as the right
  // edge. Below 0x80 the value doubles: 0x40 gives 128 and 0x7F gives 254.
  if (b == 0xA4) return TAMBOUR_PAN_SURROUND;
  return b >= 0x80 ? TAMBOUR_PAN_RIGHT : static_cast<uint16_t>(2 * b);
}

bool read_song(song_header &h) {
  bool read = _tb_read_string(h.title, 28, modreader);
  _tb_read_I_UWORD(modreader);
  _tb_read_I_UWORD(modreader);
  _tb_read_I_ULONG(modreader);
  h.order_count = _tb_read_I_UWORD(modreader);
  h.sample_count = _tb_read_I_UWORD(modreader);
  h.pattern_count = _tb_read_I_UWORD(modreader);
  h.channels = _tb_read_I_UWORD(modreader);
  modreader->Get(modreader);
  modreader->Get(modreader);
  h.speed = static_cast<uint8_t>(modreader->Get(modreader));
  h.tempo = static_cast<uint8_t>(modreader->Get(modreader));
  // The call stands before `read` so that it runs even after an earlier failure, and the fields
  // behind it are still taken from their own places.
  read = _tb_read_string(reinterpret_cast<char *>(h.panning), most_channels, modreader) && read;
  read = _tb_read_string(reinterpret_cast<char *>(h.orders), most_orders, modreader) && read;
  return read && !modreader->Eof(modreader);
}

bool read_sample(Tambour_Sample &s) {
  char unused[13], name[28];
  bool read = _tb_read_string(unused, 13, modreader);
  uint16_t flags = _tb_read_I_UWORD(modreader);
  s.volume = static_cast<uint8_t>(modreader->Get(modreader));
  s.length = _tb_read_I_ULONG(modreader);
  s.loop_start = _tb_read_I_ULONG(modreader);
  s.loop_end = _tb_read_I_ULONG(modreader);
  _tb_read_I_ULONG(modreader);
  s.speed = _tb_read_I_UWORD(modreader);
  _tb_read_I_UWORD(modreader);
  read = _tb_read_string(name, 28, modreader) && read;
  if (!read || modreader->Eof(modreader)) return false;
  s.name = DupStr(name, 28, 1);
  // The waveform follows the 64 header bytes read above, so the position after the name is where
  // it starts. Only the offset is kept here.
  s.data_offset = static_cast<uint32_t>(modreader->Tell(modreader));
  if (flags & 1) s.flags |= SAMPLE_LOOP;
  if (flags & 2) s.flags |= SAMPLE_SIGNED;
  return true;
}

// Every flag byte counts against the block's stated length; the rest of a cell follows its flag's bits.
bool unpack_pattern(int channels) {
  std::memset(pattern, empty, channels * rows * cell_bytes);  // the other channels are never converted
  // Signed, so a stated length of 0x8000 or more is negative and fails at the first flag.
  int32_t left = _tb_read_I_SWORD(modreader);
  for (int row = 0; row < rows;) {
    uint8_t flag = static_cast<uint8_t>(modreader->Get(modreader));
    if (modreader->Eof(modreader) || --left < 0) return false;
    // A zero flag ends the row, so a whole pattern needs 64 of them; a row without cells is a lone
    // zero.
    if (flag == 0) {
      ++row;
      continue;
    }
    // The channel is the low nibble, 0 to 15, and the buffer has room for 16, so a cell for a
    // channel beyond the song's count is stored without harm. Flag 0xC3 in row 2 means channel 3
    // with note and instrument, at byte (3 * 64 + 2) * 5 = 970.
    uint8_t *cell = pattern + ((flag & 0xF) * rows + row) * cell_bytes;
    if (flag & 0x80) cell[0] = static_cast<uint8_t>(modreader->Get(modreader));
    if (flag & 0x40) cell[1] = static_cast<uint8_t>(modreader->Get(modreader));
    if (flag & 0x20) cell[2] = static_cast<uint8_t>(modreader->Get(modreader));
    if (flag & 0x10) {
      cell[3] = static_cast<uint8_t>(modreader->Get(modreader));
      cell[4] = static_cast<uint8_t>(modreader->Get(modreader));
    }
  }
  return true;
}

// An untouched cell has e = 0xFF, which matches no case and fails the default's range test, so it
// emits nothing.
void convert_command(uint8_t e, uint8_t d) {
  switch (e) {
    case 0x08:
      if (d == 0xA4) {
        UniEffect(OP_IT_S0, 0x91);
      } else if (d <= 0x80) {
        // Doubling 0x80 would give 256 and wrap to 0, the opposite edge, so it is pinned to 0xFF.
        // Values above 0x80 other than 0xA4 give nothing.
        UniPTEffect(0x8, d == 0x80 ? 0xFF : static_cast<uint8_t>(2 * d));
      }
      break;
    case 0x0B:
      if (d < 0x80) UniPTEffect(0xB, d);
      break;
    // The row is stored as two decimal digits: 0x32 becomes 3 * 10 + 2 = 32.
    case 0x0D: UniPTEffect(0xD, static_cast<uint8_t>((d >> 4) * 10 + (d & 0xF))); break;
    default:
      if (e <= 0x0F) UniPTEffect(e, d);  // command bytes beyond 0x0F lie outside the format
      break;
  }
}

// Builds one channel's track from the pattern last unpacked. The instrument goes out before the
// note, and every row ends in UniNewline even when empty, which keeps the 64 rows aligned.
uint8_t *convert_track(int channel) {
  UniReset();
  for (int r = 0; r < rows; ++r) {
    const uint8_t *cell = pattern + (channel * rows + r) * cell_bytes;
    uint8_t note = cell[0], instrument = cell[1], volume = cell[2];
    if (instrument != 0 && instrument != empty) UniEffect(OP_INSTRUMENT, static_cast<uint16_t>(instrument - 1));
    if (note != 0 && note != empty) UniEffect(OP_NOTE, static_cast<uint16_t>(note - 1));  // 0 lies outside
    // The bound also rejects the 0xFF of an absent volume, while 0 passes as a real one.
    if (volume <= 64) UniPTEffect(0xC, volume);
    convert_command(cell[3], cell[4]);
    UniNewline();
  }
  return UniDup();
}

}  // namespace

extern "C" {

int DSM_Init(void) {
  pattern = static_cast<uint8_t *>(Tambour_malloc(most_channels * rows * cell_bytes));
  mh = static_cast<song_header *>(Tambour_calloc(1, sizeof(song_header)));
  return pattern != nullptr && mh != nullptr;
}

void DSM_Cleanup(void) {
  Tambour_free(pattern);
  Tambour_free(mh);
  pattern = nullptr;
  mh = nullptr;
}

// Reads from the current position, so the reader must stand at the start. Bytes 4 to 7, the RIFF
// size, are not checked.
int DSM_Test(void) {
  char id[12];
  if (!_tb_read_string(id, 12, modreader)) return 0;
  return std::memcmp(id, "RIFF", 4) == 0 && std::memcmp(id + 8, "DSMF", 4) == 0;
}

char *DSM_LoadTitle(void) {
  char title[28];
  // 12 bytes of RIFF header and 8 of block tag and length come before the song block's data, which
  // opens with the title.
  modreader->Seek(modreader, 20, SEEK_SET);
  if (!_tb_read_string(title, 28, modreader)) return nullptr;
  return DupStr(title, 28, 1);
}

// Moves to the next song, sample or pattern block and leaves the reader at its data. Other tags
// are passed over by their length, and running out of file is an error, so callers ask only while
// they still need a block.
int DSM_FindBlock(void) {
  for (;;) {
    // Summed in 64 bits because the length is any 32-bit value from the file and could wrap to an
    // earlier position.
    int64_t next = block.data_at + block.length;
    modreader->Seek(modreader, next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next), SEEK_SET);
    bool read = _tb_read_string(block.id, 4, modreader);
    block.length = _tb_read_I_ULONG(modreader);
    if (!read || modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);
    block.data_at = modreader->Tell(modreader);
    if (is("SONG") || is("INST") || is("PATT")) return 1;
  }
}

int DSM_Load(int) {
  // A made-up block of 12 bytes at position 0, so the first search lands just behind the RIFF
  // header.
  block = block_cursor{{}, 12, 0};
  if (!DSM_FindBlock()) return 0;
  if (!is("SONG") || !read_song(*mh)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // The pattern buffer holds 16 channels.
  uint8_t channels = static_cast<uint8_t>(mh->channels);
  if (channels == 0 || channels > most_channels) return fail(TAMBOUR_ERR_LOADING_HEADER);

  of.initial_speed = mh->speed;
  of.initial_tempo = mh->tempo;
  of.format_description = DupStr("DSIK DSM-format", 15, 0);
  of.channel_count = channels;
  of.pattern_count = mh->pattern_count;
  // Track numbers must fit 16 bits: with 16 channels, 4095 patterns give 65520 tracks and pass,
  // 4096 give 65536 and are refused.
  uint32_t tracks = uint32_t{channels} * mh->pattern_count;
  if (tracks > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.track_count = static_cast<uint16_t>(tracks);
  of.title = DupStr(mh->title, 28, 1);
  of.flags |= MODULE_PANNING;
  of.restart_position = 0;
  of.tempo_threshold = 32;
  for (int c = 0; c < most_channels; ++c) of.channel_panning[c] = panning_of(mh->panning[c]);

  // The list holds 128 entries; the skip markers and orders naming no pattern are dropped.
  int stored = mh->order_count < most_orders ? mh->order_count : most_orders;
  if (!AllocPositions(stored)) return 0;
  // Kept orders close up over dropped ones: 0, 0xFE, 1 becomes 0, 1.
  uint16_t kept = 0;
  for (int i = 0; i < stored; ++i)
    if (mh->orders[i] < 0xFE && mh->orders[i] < mh->pattern_count) of.positions[kept++] = mh->orders[i];
  if (kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.position_count = kept;

  of.instrument_count = of.sample_count = mh->sample_count;
  if (!AllocSamples() || !AllocTracks() || !AllocPatterns()) return 0;
  int s = 0, p = 0, k = 0;
  // Runs until both announced counts are met, so a file with too few blocks fails in
  // DSM_FindBlock. Surplus blocks of one kind are skipped while the other is still short. Tracks
  // are numbered by k, channel by channel within each pattern.
  while (s < of.sample_count || p < of.pattern_count) {
    if (!DSM_FindBlock()) return 0;
    if (is("INST") && s < of.sample_count) {
      if (!read_sample(of.samples[s++])) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    } else if (is("PATT") && p < of.pattern_count) {
      if (!unpack_pattern(channels)) return fail(TAMBOUR_ERR_LOADING_PATTERN);
      for (int c = 0; c < channels; ++c)
        if ((of.tracks[k++] = convert_track(c)) == nullptr) return 0;
      ++p;
    }
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_dsm = {nullptr,     "DSM",        "DSM (DSIK internal format)", DSM_Init, DSM_Test, DSM_Load,
                           DSM_Cleanup, DSM_LoadTitle};
