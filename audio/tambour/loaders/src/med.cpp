// OctaMED modules in the MMD0 and MMD1 layouts: a header of absolute pointers to the song record, the block
// table, the sample table and the expansion record (song name, annotation, per-sample extras). Blocks may
// have different track counts; the module takes the largest and leaves the missing tracks empty.
#include <cstring>

#include "core.h"

namespace {

constexpr int song_samples = 63;  // the song record's sample entries
constexpr int sequence_length = 256;
constexpr int most_lines = 3200;  // OctaMED's longest block
constexpr int most_channels = 64;
constexpr uint32_t longest_sample = 0x4D4D442F;
// read_header consumes 36 of these bytes field by field and skips the other 16.
constexpr int header_bytes = 52;

struct header {
  char id[4];
  uint32_t song, blocks, samples, expansion;
};

struct song {
  uint16_t repeat[song_samples], repeat_length[song_samples];
  uint16_t block_count, song_length;
  uint8_t sequence[sequence_length];
  uint16_t tempo;
  uint8_t flags, flags2, tempo2, sample_count;
};

struct expansion {
  uint32_t sample_extras;
  uint16_t extra_count, extra_size;
  uint32_t annotation, annotation_length;
  uint32_t info;
  uint16_t info_count, info_size;
  uint32_t name, name_length;
};

struct cell {
  uint8_t note, instrument, command, data;
};

// MED_Init allocates the three records, and MED_Load allocates the pointer tables and the block
// buffer. Failing paths free nothing themselves; MED_Cleanup releases whatever was obtained.
header *mh = nullptr;
song *ms = nullptr;
expansion *me = nullptr;
uint32_t *block_pointers = nullptr;
uint32_t *sample_pointers = nullptr;
cell *block = nullptr;
// MED_Load sets both from the song flags before any effect is converted, because MED_ConvertEffect
// reads them.
bool decimal_volumes = false, bpm_mode = false;

// Returns 0, the loader's failure result, so callers can record the error and leave in one
// statement.
int fail(int code) {
  Tambour_errno = code;
  return 0;
}

// Reading past the end is not reported here, so callers check at_end() after a group of reads.
uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }
uint16_t word() { return _tb_read_M_UWORD(modreader); }
uint32_t dword() { return _tb_read_M_ULONG(modreader); }
bool at_end() { return modreader->Eof(modreader) != 0; }
// Looks at the last character of the id only, which is enough once MED_Load has accepted either
// MMD0 or MMD1.
bool mmd1() { return mh->id[3] == '1'; }

void skip(int32_t bytes) { modreader->Seek(modreader, bytes, SEEK_CUR); }

bool read_header() {
  if (!_tb_read_string(mh->id, 4, modreader)) return false;
  skip(4);
  mh->song = dword();
  skip(4);
  mh->blocks = dword();
  skip(4);
  mh->samples = dword();
  skip(4);
  mh->expansion = dword();
  skip(header_bytes - 36);
  return !at_end();
}

bool read_song() {
  modreader->Seek(modreader, static_cast<int32_t>(mh->song), SEEK_SET);
  for (int i = 0; i < song_samples; ++i) {
    ms->repeat[i] = word();
    ms->repeat_length[i] = word();
    // Each sample entry takes 8 bytes, of which only the two loop words are kept.
    skip(4);
  }
  ms->block_count = word();
  ms->song_length = word();
  if (!_tb_read_string(reinterpret_cast<char *>(ms->sequence), sequence_length, modreader)) return false;
  ms->tempo = word();
  skip(1);
  ms->flags = byte();
  ms->flags2 = byte();
  ms->tempo2 = byte();
  skip(17);
  ms->sample_count = byte();
  return !at_end();
}

// The record is cleared first, so without an expansion all its pointers and counts read as zero.
void read_expansion() {
  std::memset(me, 0, sizeof *me);
  if (mh->expansion == 0) return;
  modreader->Seek(modreader, static_cast<int32_t>(mh->expansion), SEEK_SET);
  skip(4);
  me->sample_extras = dword();
  me->extra_count = word();
  me->extra_size = word();
  me->annotation = dword();
  me->annotation_length = dword();
  me->info = dword();
  me->info_count = word();
  me->info_size = word();
  // Brings the reader to offset 44 of the record, the same offset MED_LoadTitle uses for the name
  // pointer.
  skip(16);
  me->name = dword();
  me->name_length = dword();
}

// The target must have room for count entries. MED_Load sizes both tables before calling.
bool read_pointers(uint32_t at, uint32_t *to, int count) {
  modreader->Seek(modreader, static_cast<int32_t>(at), SEEK_SET);
  for (int i = 0; i < count; ++i) to[i] = dword();
  return !at_end();
}

// The song name at its pointer; an empty text when there is none or no room for it.
char *read_name(uint32_t at, uint32_t length) {
  uint16_t n = static_cast<uint16_t>(length);
  // The extra byte keeps the request above zero when the length is 0.
  auto *buffer = static_cast<char *>(Tambour_malloc(size_t{n} + 1));
  if (buffer == nullptr) return DupStr("", 0, 0);
  modreader->Seek(modreader, static_cast<int32_t>(at), SEEK_SET);
  _tb_read_string(buffer, n, modreader);
  char *name = DupStr(buffer, n, 1);
  Tambour_free(buffer);
  return name;
}

// Euclid's method: 8 and 6 become 6 and 2, then 2 and 0, giving 2. If b is 0 the result is a.
uint16_t gcd(uint16_t a, uint16_t b) {
  while (b != 0) {
    uint16_t r = static_cast<uint16_t>(a % b);
    a = b;
    b = r;
  }
  return a;
}

// Needs bpm_mode to be set already. Without it the tempo is scaled so that 33 becomes 125; with it
// the tempo is combined with the number of lines per beat.
void set_tempo() {
  of.initial_speed = ms->tempo2;
  if (!bpm_mode) {
    if (ms->tempo == 0) {
      of.initial_tempo = 128;
    } else {
      // Integer division truncates at both steps: a tempo of 6 gives 750 / 33 = 22, then 22 * 33 /
      // 6 = 121.
      uint32_t tempo = ms->tempo * 125u / 33u;
      // Tempos 1 to 10 count SoundTracker-compatible ticks.
      if (ms->tempo <= 10) tempo = tempo * 33u / 6u;
      of.initial_tempo = static_cast<uint16_t>(tempo);
    }
    // The scaled tempo can pass 255, the most a byte holds: 100 becomes 378.
    of.flags |= MODULE_HIGH_BPM;
    return;
  }
  // The low five bits store the count less one, so it runs from 1 to 32 and the divisor g below
  // cannot be zero.
  uint16_t lines = static_cast<uint16_t>((ms->flags2 & 0x1F) + 1);
  uint32_t clock = uint32_t{ms->tempo} * lines;
  of.initial_tempo = static_cast<uint16_t>(clock / 4);
  if (lines != 4) {
    // Speed and tempo are divided by the same factor, which keeps the row rate. Tempo 125 with 8
    // lines and speed 6 gives a clock of 1000 and g = 2, so speed 3 and tempo 1000 / 8 = 125.
    uint16_t g = ms->tempo2 != 0 ? gcd(lines, ms->tempo2) : lines;
    of.initial_speed = static_cast<uint8_t>(ms->tempo2 / g);
    of.initial_tempo = static_cast<uint16_t>(clock / (4u * g));
  }
}

// Sequence entries that name no block are dropped; a song naming none is refused.
bool take_positions() {
  int stored = ms->song_length < sequence_length ? ms->song_length : sequence_length;
  // The sequence is compacted in place, which works because kept never runs ahead of i. With 3
  // blocks, 0, 5, 2 becomes 0, 2 and the song has two positions.
  uint16_t kept = 0;
  for (int i = 0; i < stored; ++i)
    if (ms->sequence[i] < ms->block_count) ms->sequence[kept++] = ms->sequence[i];
  if (kept == 0) return false;
  of.position_count = kept;
  if (!AllocPositions(kept)) return false;
  for (int i = 0; i < kept; ++i) of.positions[i] = ms->sequence[i];
  return true;
}

// MED_Load has already limited the sample count to 63, which keeps the loop arrays in bounds here.
int read_samples(int curious) {
  if (!AllocSamples()) return 0;
  for (int i = 0; i < of.sample_count; ++i) {
    Tambour_Sample &s = of.samples[i];
    // A sample with a null pointer keeps its slot and these defaults, so the instrument numbers in
    // the blocks still line up.
    s.volume = 64;
    s.flags = SAMPLE_SIGNED;
    s.speed = 8363;
    if (sample_pointers[i] != 0) {
      modreader->Seek(modreader, static_cast<int32_t>(sample_pointers[i]), SEEK_SET);
      uint32_t length = dword();
      int16_t type = static_cast<int16_t>(word());
      // A nonzero type is refused, unless the caller is curious, in which case the sample is kept
      // with no data.
      if (type != 0) {
        if (!curious) return fail(TAMBOUR_ERR_MED_SYNTHSAMPLES);
        length = 0;
      }
      if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
      // An oversized length empties the sample but does not fail the module.
      s.length = length <= longest_sample ? length : 0;
      // The sample data starts right after the length and type just read, so the reader's position
      // must be taken before any further seek.
      s.data_offset = static_cast<uint32_t>(modreader->Tell(modreader));
      // Loop values are in words: a start of 100 and a length of 50 become bytes 200 to 300.
      s.loop_start = ms->repeat[i] * 2u;
      s.loop_end = s.loop_start + ms->repeat_length[i] * 2u;
      if (ms->repeat_length[i] > 1) s.flags |= SAMPLE_LOOP;
    }
    // The finetune is byte 3 of an entry, hence the minimum size of 4. Entries are stepped by the
    // size the file states: with size 10, sample 2 is read at offset 23.
    if (mh->expansion != 0 && me->sample_extras != 0 && i < me->extra_count && me->extra_size >= 4) {
      modreader->Seek(modreader, static_cast<int32_t>(me->sample_extras + uint32_t(i) * me->extra_size + 3), SEEK_SET);
      s.speed = finetune[byte() & 0x0F];
    }
    // The name fills the first 40 bytes of an entry, so shorter entries are not read.
    if (mh->expansion != 0 && me->info != 0 && i < me->info_count && me->info_size >= 40) {
      char name[40];
      modreader->Seek(modreader, static_cast<int32_t>(me->info + uint32_t(i) * me->info_size), SEEK_SET);
      _tb_read_string(name, 40, modreader);
      s.name = DupStr(name, 40, 1);
    }
  }
  return 1;
}

// Reads a block's track and line counts, leaving the reader at its rows.
void read_block_head(int p, int &tracks, int &lines) {
  // Seeks on its own, so MED_Load can call it once to measure a block and again to read it.
  modreader->Seek(modreader, static_cast<int32_t>(block_pointers[p]), SEEK_SET);
  if (mmd1()) {
    tracks = word();
    // Both layouts store the line count less one: 63 means 64 lines.
    lines = word() + 1;
    skip(4);
  } else {
    tracks = byte();
    lines = byte() + 1;
  }
}

// A cell takes four bytes in MMD1 and three in MMD0, so the fourth is read only for MMD1.
cell read_cell() {
  uint8_t a = byte(), b = byte(), c = byte();
  if (mmd1())
    return {static_cast<uint8_t>(a & 0x7F), static_cast<uint8_t>(b & 0x3F), static_cast<uint8_t>(c & 0x0F), byte()};
  // MMD0 splits the instrument: its low four bits lead the second byte and two more top the first.
  // Bytes 98 2C 40 (hex) give note 24, instrument 2 + 16 = 18, command C and data 40.
  uint8_t instrument = static_cast<uint8_t>(b >> 4 | (a & 0x80 ? 0x10 : 0) | (a & 0x40 ? 0x20 : 0));
  return {static_cast<uint8_t>(a & 0x3F), instrument, static_cast<uint8_t>(b & 0x0F), c};
}

}  // namespace

extern "C" {

// Writes into the track being built. The mode flags, of.initial_speed and of.pattern_count must be
// set first; commands and data values without a case write nothing.
void MED_ConvertEffect(uint8_t command, uint8_t data) {
  switch (command) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0xA:
    case 0xB: UniPTEffect(command, data); break;
    // The two nibbles change places: 0x37 becomes 0x73.
    case 0x5: UniPTEffect(0x4, static_cast<uint8_t>(data << 4 | data >> 4)); break;
    case 0x9:
      if (bpm_mode) {
        UniEffect(OP_S3M_A, data != 0 ? data : of.initial_speed);
      } else if (data <= 0x20) {
        // Data 24 becomes speed 6, and 0 returns to the song's initial speed.
        UniPTEffect(0xF, data != 0 ? static_cast<uint8_t>(data / 4) : of.initial_speed);
      } else {
        // The divisor is four times the 33 used for tempos, so data 132 gives 125.
        UniEffect(OP_MED_SPEED, static_cast<uint16_t>(data * 125 / 132));
      }
      break;
    case 0xC:
      // Each nibble is a decimal digit in this mode: 0x64 means volume 64, not 100.
      if (decimal_volumes) data = static_cast<uint8_t>((data >> 4) * 10 + (data & 0x0F));
      UniPTEffect(0xC, data);
      break;
    case 0xD: UniPTEffect(0xA, data); break;
    case 0xF:
      if (data == 0) {
        UniPTEffect(0xD, 0);
      } else if (data <= 10) {
        UniPTEffect(0xF, data);
      } else if (data <= 240) {
        if (bpm_mode) {
          // ProTracker's effect F takes values below 32 as a speed, so 11 to 31 are raised to 32
          // to remain tempos.
          UniPTEffect(0xF, data < 32 ? 32 : data);
        } else {
          // Same scale as set_tempo. Data 240 gives 909, which needs the 16-bit operand.
          UniEffect(OP_MED_SPEED, static_cast<uint16_t>(data * 125 / 33));
        }
      } else if (data == 0xF1) {
        UniWriteByte(OP_MED_F1);
      } else if (data == 0xF2) {
        UniWriteByte(OP_MED_F2);
      } else if (data == 0xF3) {
        UniWriteByte(OP_MED_F3);
      } else if (data == 0xFE) {
        UniPTEffect(0xB, static_cast<uint8_t>(of.pattern_count));
      } else if (data == 0xFF) {
        UniPTEffect(0xC, 0);
      }
      break;
    default: break;  // 6, 7, 8 and E have no counterpart
  }
}

// If one allocation fails, the others stay in their globals for MED_Cleanup to free.
int MED_Init(void) {
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  ms = static_cast<song *>(Tambour_malloc(sizeof(song)));
  me = static_cast<expansion *>(Tambour_malloc(sizeof(expansion)));
  return mh != nullptr && ms != nullptr && me != nullptr;
}

void MED_Cleanup(void) {
  Tambour_free(mh);
  Tambour_free(ms);
  Tambour_free(me);
  Tambour_free(block_pointers);
  Tambour_free(sample_pointers);
  Tambour_free(block);
  mh = nullptr;
  ms = nullptr;
  me = nullptr;
  block_pointers = nullptr;
  sample_pointers = nullptr;
  block = nullptr;
}

int MED_Test(void) {
  char id[4];
  if (!_tb_read_string(id, 4, modreader)) return 0;
  return std::memcmp(id, "MMD0", 4) == 0 || std::memcmp(id, "MMD1", 4) == 0;
}

// Follows the header's expansion pointer at offset 32 to the name fields without using the records
// from MED_Init.
char *MED_LoadTitle(void) {
  modreader->Seek(modreader, 32, SEEK_SET);
  uint32_t at = dword();
  if (at == 0 || at_end()) return nullptr;
  modreader->Seek(modreader, static_cast<int32_t>(at + 44), SEEK_SET);
  uint32_t name = dword();
  uint32_t length = dword();
  return read_name(name, length);
}

// The order matters: the header supplies the pointers, the flags must be known before the tempo
// and effects, and all blocks are measured before tracks are allocated.
int MED_Load(int curious) {
  if (!read_header() || !read_song()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // Checked here as well as in MED_Test, since every later choice of layout rests on the id.
  if (std::memcmp(mh->id, "MMD0", 4) != 0 && std::memcmp(mh->id, "MMD1", 4) != 0) return fail(TAMBOUR_ERR_NOT_A_MODULE);
  // The song record describes 63 samples' loops; a block count of 0 leaves nothing to play.
  if (ms->sample_count > song_samples || ms->block_count == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  read_expansion();
  block_pointers = static_cast<uint32_t *>(Tambour_calloc(ms->block_count, sizeof(uint32_t)));
  sample_pointers = static_cast<uint32_t *>(Tambour_calloc(song_samples + 1, sizeof(uint32_t)));
  if (block_pointers == nullptr || sample_pointers == nullptr) return fail(TAMBOUR_ERR_OUT_OF_MEMORY);
  if (!read_pointers(mh->samples, sample_pointers, ms->sample_count) ||
      !read_pointers(mh->blocks, block_pointers, ms->block_count))
    return fail(TAMBOUR_ERR_LOADING_HEADER);

  of.pattern_count = ms->block_count;
  if (!take_positions()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // Volumes are decimal when this flag bit is clear.
  decimal_volumes = !(ms->flags & 0x10);
  bpm_mode = (ms->flags2 & 0x20) != 0;
  set_tempo();
  char description[] = "OctaMED (MMDx)";
  // Index 12 is the x in the text, replaced by the digit from the id.
  description[12] = mh->id[3];
  of.format_description = DupStr(description, sizeof description - 1, 1);
  of.channel_count = 0;
  of.restart_position = 0;
  of.instrument_count = of.sample_count = ms->sample_count;
  if (mh->expansion != 0 && me->name != 0 && me->name_length != 0) {
    of.title = read_name(me->name, me->name_length);
  } else {
    of.title = DupStr("", 0, 0);
  }
  if (mh->expansion != 0 && me->annotation != 0 && me->annotation_length != 0) {
    modreader->Seek(modreader, static_cast<int32_t>(me->annotation), SEEK_SET);
    if (!ReadComment(static_cast<uint16_t>(me->annotation_length))) return 0;
  }
  if (of.sample_count != 0 && !read_samples(curious)) return 0;

  // A first pass over the block heads finds the widest and longest block, which fix the channel
  // count and the size of the shared buffer.
  int widest = 0, longest = 0;
  for (int p = 0; p < of.pattern_count; ++p) {
    int tracks, lines;
    read_block_head(p, tracks, lines);
    // The channel arrays hold 64 entries; OctaMED blocks hold at most 3200 lines.
    if (tracks > most_channels || lines > most_lines) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    if (tracks > widest) widest = tracks;
    if (lines > longest) longest = lines;
  }
  // The track count is stored in 16 bits: 1023 blocks of 64 tracks (65472) fit, 1024 (65536) do
  // not.
  if (widest == 0 || uint32_t(of.pattern_count) * uint32_t(widest) > 0xFFFF) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  of.channel_count = static_cast<uint8_t>(widest);
  of.track_count = static_cast<uint16_t>(of.pattern_count * widest);
  if (!AllocTracks() || !AllocPatterns()) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  block = static_cast<cell *>(Tambour_calloc(size_t(widest) * size_t(longest + 1), sizeof(cell)));
  if (block == nullptr) return fail(TAMBOUR_ERR_LOADING_PATTERN);

  for (int p = 0; p < of.pattern_count; ++p) {
    int tracks, lines;
    read_block_head(p, tracks, lines);
    of.pattern_rows[p] = static_cast<uint16_t>(lines);
    // Clearing removes the previous block's cells, so tracks this block lacks come out without
    // notes or instruments.
    std::memset(block, 0, size_t(widest) * size_t(longest + 1) * sizeof(cell));
    // Rows no data backs are not made up: a small file could otherwise ask for millions of them.
    for (int r = 0; r < lines; ++r) {
      // The row stride is the widest block's track count, even for narrower blocks, and the
      // conversion below uses the same stride.
      for (int t = 0; t < tracks; ++t) block[r * widest + t] = read_cell();
      if (at_end()) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    }
    for (int c = 0; c < widest; ++c) {
      UniReset();
      for (int r = 0; r < lines; ++r) {
        const cell &x = block[r * widest + c];
        // Instruments are numbered from 1 in the file, with 0 for none, and from 0 in the track
        // data.
        if (x.instrument != 0) {
          UniWriteByte(OP_INSTRUMENT);
          UniWriteByte(static_cast<uint8_t>(x.instrument - 1));
        }
        if (x.note != 0) {
          UniWriteByte(OP_NOTE);
          // Note 0 means no note, and note 1 is written as 36.
          UniWriteByte(static_cast<uint8_t>(x.note + 35));
        }
        MED_ConvertEffect(x.command, x.data);
        UniNewline();
      }
      // Every pattern owns widest consecutive tracks: with 8 channels, pattern 2, channel 3 is
      // track 19.
      if ((of.tracks[p * widest + c] = UniDup()) == nullptr) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    }
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_med = {nullptr, "MED", "MED (OctaMED)", MED_Init, MED_Test, MED_Load, MED_Cleanup, MED_LoadTitle};
