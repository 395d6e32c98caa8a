// Farandole Composer modules: sixteen channels, patterns that exist when their stored size is not 0, each of
// its own row count, and up to 64 samples listed by a bit map.
#include <cstdint>
#include <cstring>

#include "core.h"

namespace {

// Loads a Farandole file into the shared module `of`, mostly in one forward pass. FAR_Load reads
// the first header, the song text, the second header, the patterns and then the samples; each step
// starts where the one before left the reader, so their order is fixed. The two headers and the
// pattern buffer are globals that FAR_Init allocates and FAR_Cleanup frees. Each stored pattern
// passes through the buffer and becomes sixteen tracks before the next is read.
constexpr int channels = 16;
constexpr int pattern_slots = 256;
// A stored size is 16 bits wide, so no pattern's cells can outgrow this.
constexpr int buffer_bytes = 65536;
// The first header takes 98 bytes and the second 771, which together make 869.
constexpr int fixed_header = 869;  // everything before the patterns but the song text

struct first_header {
  char id[4];
  char title[40];
  char eof_marks[3];
  uint16_t header_length;
  uint8_t speed;
  uint8_t panning[channels];
  uint16_t text_length;
};

// A size of 0 marks a pattern that takes no room in the file. The others count every stored byte,
// the pattern's own two leading bytes included.
struct second_header {
  uint8_t orders[256];
  uint8_t song_length;
  uint16_t sizes[pattern_slots];
};

first_header *mh1 = nullptr;
second_header *mh2 = nullptr;
// Row by row, sixteen cells of four bytes each: note, instrument, volume, effect. A row is
// therefore 64 bytes.
uint8_t *pattern = nullptr;

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

bool read_first(first_header &h) {
  char unused[26];
  // After a failed string read the later ones are skipped, and the numbers then come from the
  // wrong places. The caller must not use the header when this returns false.
  bool read = _tb_read_string(h.id, 4, modreader) && _tb_read_string(h.title, 40, modreader) &&
              _tb_read_string(h.eof_marks, 3, modreader);
  h.header_length = _tb_read_I_UWORD(modreader);
  read = read && _tb_read_string(unused, 26, modreader);
  h.speed = static_cast<uint8_t>(modreader->Get(modreader));
  read = read && _tb_read_string(reinterpret_cast<char *>(h.panning), channels, modreader) &&
         _tb_read_string(unused, 4, modreader);
  h.text_length = _tb_read_I_UWORD(modreader);
  return read && !modreader->Eof(modreader);
}

bool read_second(second_header &h) {
  bool read = _tb_read_string(reinterpret_cast<char *>(h.orders), 256, modreader);
  modreader->Get(modreader);
  h.song_length = static_cast<uint8_t>(modreader->Get(modreader));
  modreader->Get(modreader);
  _tb_read_I_UWORDS(h.sizes, pattern_slots, modreader);
  return read && !modreader->Eof(modreader);
}

uint8_t *convert_track(int channel, int rows) {
  // Starts again at 1 for every track, so a depth set in one pattern does not reach the next.
  uint8_t depth = 1;  // the vibrato depth a 0x5 command sets for later vibratos
  UniReset();
  for (int r = 0; r < rows; ++r) {
    // Cells lie row-major, so a channel's next cell is 64 bytes on: channel 2 in row 3 is at (3 *
    // 16 + 2) * 4 = 200.
    const uint8_t *cell = pattern + (r * channels + channel) * 4;
    uint8_t note = cell[0], instrument = cell[1], volume = cell[2] & 0xF, effect = cell[3];
    // The instrument counts only beside a note, and goes out first. It is already counted from 0,
    // unlike the note: note 1 becomes 36.
    if (note != 0) {
      UniEffect(OP_INSTRUMENT, instrument);
      UniEffect(OP_NOTE, static_cast<uint16_t>(note + 35));
    }
    // 0 leaves the volume alone; 1 to 15 become 4 to 60.
    if (volume != 0) UniPTEffect(0xC, static_cast<uint8_t>(volume * 4));
    uint8_t l = effect & 0xF;
    switch (effect >> 4) {
      case 0x3: UniPTEffect(0x3, static_cast<uint8_t>(l << 4)); break;
      case 0x4: UniPTEffect(0xE, static_cast<uint8_t>(0x90 | l)); break;
      // Emits nothing itself. After 0x52, a later 0x63 combines rate 3 with depth 2 into the
      // parameter 0x32.
      case 0x5: depth = l; break;
      case 0x6: UniPTEffect(0x4, static_cast<uint8_t>(l << 4 | depth)); break;
      // One volume slide serves both directions: 0x7 puts the amount in the high nibble for up,
      // 0x8 in the low nibble for down.
      case 0x7: UniPTEffect(0xA, static_cast<uint8_t>(l << 4)); break;
      case 0x8: UniPTEffect(0xA, l); break;
      case 0xB: UniPTEffect(0xE, static_cast<uint8_t>(0x80 | l)); break;
      case 0xF: UniPTEffect(0xF, l); break;
      default: break;
    }
    UniNewline();
  }
  return UniDup();
}

// Needs the reader at the first stored pattern and leaves it behind the last, where the sample map
// begins.
int load_patterns() {
  for (int p = 0; p < of.pattern_count; ++p) {
    uint16_t size = mh2->sizes[p];
    if (size == 0) continue;  // absent: null tracks, default rows
    std::memset(pattern, 0, buffer_bytes);
    // Taken before the two leading bytes because the stored size includes them.
    int32_t start = modreader->Tell(modreader);
    uint8_t rows = static_cast<uint8_t>(modreader->Get(modreader));
    modreader->Get(modreader);
    // Every row needs its full 64 bytes, so convert_track reads only cells the file gave: 64 rows
    // need at least 4098 bytes. A size of 1 fails here too.
    if (size < rows * 64 + 2) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    // Rounds down to whole cells: a size of 4100 leaves 4098 bytes, of which 4096 are read.
    int cell_bytes = (size - 2) / 4 * 4;
    for (int i = 0; i < cell_bytes; ++i) pattern[i] = static_cast<uint8_t>(modreader->Get(modreader));
    if (modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    // A size that is not whole cells keeps the next pattern where its own size says.
    modreader->Seek(modreader, start + size, SEEK_SET);
    of.pattern_rows[p] = rows;
    for (int c = 0; c < channels; ++c)
      if ((of.tracks[p * channels + c] = convert_track(c, rows)) == nullptr) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  }
  return 1;
}

int load_samples() {
  uint8_t map[8];
  if (!_tb_read_string(reinterpret_cast<char *>(map), 8, modreader) || modreader->Eof(modreader))
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  // Bits run from the lowest up: sample 10 is bit 2 of byte 1.
  auto present = [&](int s) { return (map[s / 8] >> (s % 8)) & 1; };
  of.sample_count = 0;
  // The count reaches to the highest sample present, not the number present, so gaps keep their
  // places and the instrument numbers in the patterns stay right. Samples 0 and 5 alone give a
  // count of 6.
  for (int s = 0; s < 64; ++s)
    if (present(s)) of.sample_count = static_cast<uint16_t>(s + 1);
  of.instrument_count = of.sample_count;
  if (!AllocSamples()) return 0;
  for (int i = 0; i < of.sample_count; ++i) {
    Tambour_Sample &s = of.samples[i];
    s.speed = 8363;
    s.flags = SAMPLE_SIGNED;
    // An absent sample has neither header nor data in the file, so nothing may be read for it.
    if (!present(i)) {
      s.name = DupStr(nullptr, 0, 0);
      continue;
    }
    char name[32];
    bool read = _tb_read_string(name, 32, modreader);
    uint32_t bytes = _tb_read_I_ULONG(modreader);
    modreader->Get(modreader);
    uint8_t volume = static_cast<uint8_t>(modreader->Get(modreader));
    s.loop_start = _tb_read_I_ULONG(modreader);
    s.loop_end = _tb_read_I_ULONG(modreader);
    uint8_t type = static_cast<uint8_t>(modreader->Get(modreader));
    uint8_t loop_mode = static_cast<uint8_t>(modreader->Get(modreader));
    if (!read || modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    s.name = DupStr(name, 32, 1);
    // Scaled like the volumes in the cells, so 16 becomes 64.
    s.volume = static_cast<uint8_t>(volume * 4);
    s.length = bytes;
    if (loop_mode & 8) s.flags |= SAMPLE_LOOP;
    // The header counts bytes: a 16-bit sample holds half as many frames.
    if (type & 1) {
      s.flags |= SAMPLE_16BIT;
      s.length >>= 1;
      s.loop_start >>= 1;
      s.loop_end >>= 1;
    }
    s.data_offset = static_cast<uint32_t>(modreader->Tell(modreader));
    // Uses the stored byte count, not s.length, which is already halved for a 16-bit sample and
    // would land in the middle of its data.
    int64_t next = int64_t{s.data_offset} + bytes;
    modreader->Seek(modreader, next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next), SEEK_SET);
  }
  return 1;
}

}  // namespace

extern "C" {

// Stops at the first allocation that fails; what was already obtained stays in the globals for
// FAR_Cleanup.
int FAR_Init(void) {
  mh1 = static_cast<first_header *>(Tambour_malloc(sizeof(first_header)));
  if (mh1 == nullptr) return 0;
  mh2 = static_cast<second_header *>(Tambour_malloc(sizeof(second_header)));
  if (mh2 == nullptr) return 0;
  pattern = static_cast<uint8_t *>(Tambour_malloc(buffer_bytes));
  return pattern != nullptr;
}

void FAR_Cleanup(void) {
  Tambour_free(mh1);
  Tambour_free(mh2);
  Tambour_free(pattern);
  mh1 = nullptr;
  mh2 = nullptr;
  pattern = nullptr;
}

int FAR_Test(void) {
  char id[47];
  // 47 bytes reach through the tag, the 40-byte title and the three marks at 44. The reader must
  // stand at the start of the file.
  if (!_tb_read_string(id, 47, modreader)) return 0;
  return std::memcmp(id, "FAR\xFE", 4) == 0 && std::memcmp(id + 44, "\x0D\x0A\x1A", 3) == 0;
}

char *FAR_LoadTitle(void) {
  char title[40];
  modreader->Seek(modreader, 4, SEEK_SET);
  if (!_tb_read_string(title, 40, modreader)) return nullptr;
  return DupStr(title, 40, 1);
}

int FAR_Load(int) {
  if (!read_first(*mh1)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.format_description = DupStr("Farandole", 9, 0);
  of.title = DupStr(mh1->title, 40, 1);
  of.channel_count = channels;
  of.flags |= MODULE_PANNING;
  of.initial_tempo = 80;
  of.restart_position = 0;
  of.initial_speed = mh1->speed;
  // Bytes from 16 up lie outside the format; they stay at the right edge.
  for (int c = 0; c < channels; ++c)
    of.channel_panning[c] = mh1->panning[c] < 16 ? static_cast<uint16_t>(mh1->panning[c] * 16) : TAMBOUR_PAN_RIGHT;
  // The text lies between the two headers, so reading it also brings the reader to the second.
  if (mh1->text_length != 0 && !ReadLinedComment(mh1->text_length, 66)) return 0;

  if (!read_second(*mh2)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // As with the samples, the highest stored pattern sets the count, and empty slots below it stay
  // so that orders keep their meaning.
  of.pattern_count = 0;
  for (int p = 0; p < pattern_slots; ++p)
    if (mh2->sizes[p] != 0) of.pattern_count = static_cast<uint16_t>(p + 1);
  // At most 16 * 256 = 4096, well inside 16 bits.
  of.track_count = static_cast<uint16_t>(channels * of.pattern_count);
  if (!AllocTracks() || !AllocPatterns()) return 0;

  // The list ends at 0xFF, the song length's places after it playing pattern 0; an order naming no pattern
  // is dropped, and a song with none left is refused.
  if (!AllocPositions(mh2->song_length)) return 0;
  uint16_t kept = 0;
  bool ended = false;
  for (int i = 0; i < mh2->song_length; ++i) {
    // Once set, it stays set: a length of 4 with orders 2, 0xFF, 5, 1 plays 2, 0, 0, 0.
    ended = ended || mh2->orders[i] == 0xFF;
    uint8_t o = ended ? 0 : mh2->orders[i];
    if (o < of.pattern_count) of.positions[kept++] = o;
  }
  if (kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.position_count = kept;

  // Signed, since the file's two lengths may make it negative. A header length of 1000 with 100
  // bytes of text leaves 31 unknown bytes before the patterns.
  int32_t skip = int32_t{mh1->header_length} - fixed_header - mh1->text_length;
  if (skip > 0) modreader->Seek(modreader, skip, SEEK_CUR);  // a shorter stated header skips nothing
  // The samples can be found only from where the patterns end, so this order must stay.
  return load_patterns() && load_samples();
}

}  // extern "C"

Tambour_Loader load_far = {nullptr,     "FAR",        "FAR (Farandole Composer)", FAR_Init, FAR_Test, FAR_Load,
                           FAR_Cleanup, FAR_LoadTitle};
