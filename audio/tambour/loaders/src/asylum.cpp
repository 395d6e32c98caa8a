// Asylum Music Format modules: eight channels, 31 samples, 64-row patterns of four-byte cells whose notes
// index a table of ProTracker periods and whose effects are ProTracker's.
#include <cstring>

#include "core.h"

extern "C" {

// Converts a file laid out at fixed offsets, with Load seeking to the counts, to each sample
// record and to the patterns. The samples must be in `of` before any pattern is converted, because
// convert_cell looks up a cell's sample to decide what to emit. One pattern buffer serves all
// patterns in turn. A cell's note picks a period from this table, and note_of finds the matching
// entry in the player's own table. Init allocates only the header, Load the pattern buffer, and
// Cleanup frees both.
const uint16_t periodtable[96] = {6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3628, 3424, 3232,
                                  3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1814, 1712, 1616, 1524, 1440,
                                  1356, 1280, 1208, 1140, 1076, 1016, 960,  907,  856,  808,  762,  720,  678,  640,
                                  604,  570,  538,  508,  480,  453,  428,  404,  381,  360,  339,  320,  302,  285,
                                  269,  254,  240,  226,  214,  202,  190,  180,  170,  160,  151,  143,  135,  127,
                                  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,   67,   63,   60,   56,
                                  53,   50,   47,   45,   42,   40,   37,   35,   33,   31,   30,   28};

}  // extern "C"

namespace {

constexpr int channels = 8;
constexpr int rows = 64;
constexpr int pattern_bytes = rows * channels * 4;
constexpr int stored_samples = 64;
// A cell's instrument number is cut to five bits, so no cell can name a record past the 31st.
constexpr int used_samples = 31;
// The counts start at offset 35, and three bytes and 256 orders follow: 35 + 3 + 256 = 294.
constexpr int32_t samples_at = 294;
// A record takes 22 + 3 + 12 = 37 bytes, which puts the first pattern at 294 + 64 * 37 = 2662.
constexpr int32_t patterns_at = samples_at + stored_samples * 37;

struct sample_header {
  char name[24];
  uint8_t finetune, volume;
  uint32_t length, loop_start, loop_length;
};

struct header {
  char title[21];
  uint8_t pattern_count, order_count;
  uint8_t orders[256];
  sample_header samples[stored_samples];
};

header *mh = nullptr;
uint8_t *pattern = nullptr;

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

// The first period of the player's table not above the stored one; 0 for none or an index past the table.
uint8_t note_of(uint8_t index) {
  if (index == 0 || index >= sizeof periodtable / sizeof periodtable[0] || periodtable[index] == 0) return 0;
  // The result counts from 1, which leaves 0 free to mean no note.
  for (int k = 0; k < 84; ++k)
    if (npertab[k] <= periodtable[index]) return static_cast<uint8_t>(k + 1);
  return 0;
}

// Settles the sample first, since an empty one or an instrument on its own changes what the rest
// of the cell may emit.
void convert_cell(const uint8_t *cell) {
  uint8_t note = note_of(cell[0]);
  uint8_t instrument = cell[1] & 0x1F;
  uint8_t effect = cell[2], parameter = cell[3];
  if (instrument != 0) {
    const Tambour_Sample &s = of.samples[instrument - 1];
    // A sample without data silences the channel, and the cell's own set-volume effect is dropped,
    // as it would bring the volume back.
    if (s.length == 0) {
      UniPTEffect(0xC, 0);
      if (effect == 0xC) effect = parameter = 0;
    } else if (note != 0 || effect != 0 || parameter != 0) {
      UniEffect(OP_INSTRUMENT, static_cast<uint16_t>(instrument - 1));
    } else {
      UniPTEffect(0xC, s.volume & 0x7F);  // an instrument alone sets its volume
      return;
    }
  }
  if (note != 0) UniEffect(OP_NOTE, static_cast<uint16_t>(note + 23));
  // Note and instrument are already out by now, so only the effect is lost.
  if (effect > 0x0F) return;  // outside the format
  // The row is stored as two decimal digits: 0x32 means row 3 * 10 + 2 = 32.
  if (effect == 0xD) parameter = static_cast<uint8_t>((parameter >> 4) * 10 + (parameter & 0xF));
  // With both nibbles set, the upward slide wins: 0x37 becomes 0x30.
  if (effect == 0xA && (parameter & 0xF0) != 0 && (parameter & 0x0F) != 0) parameter &= 0xF0;
  UniPTEffect(effect, parameter);
}

uint8_t *convert_track(int c) {
  UniReset();
  for (int r = 0; r < rows; ++r) {
    convert_cell(pattern + (r * channels + c) * 4);
    UniNewline();
  }
  return UniDup();
}

}  // namespace

extern "C" {

int ASY_Init(void) {
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return mh != nullptr;
}

void ASY_Cleanup(void) {
  Tambour_free(mh);
  Tambour_free(pattern);
  mh = nullptr;
  pattern = nullptr;
}

// The DSMI loader also calls its type AMF but wants those three letters at the start of the file,
// so no file can pass both tests.
int ASY_Test(void) {
  char id[24];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(id, 24, modreader)) return 0;
  return std::memcmp(id, "ASYLUM Music Format V1.0", 24) == 0;
}

// Passes no text, as the loader reads no title from the file; Load hands over a zeroed field
// instead.
char *ASY_LoadTitle(void) { return DupStr(nullptr, 0, 0); }

int ASY_Load(int) {
  std::memset(mh->title, 0, sizeof mh->title);
  modreader->Seek(modreader, 35, SEEK_SET);
  mh->pattern_count = static_cast<uint8_t>(modreader->Get(modreader));
  mh->order_count = static_cast<uint8_t>(modreader->Get(modreader));
  modreader->Get(modreader);
  bool read = _tb_read_string(reinterpret_cast<char *>(mh->orders), 256, modreader);
  for (int i = 0; i < stored_samples; ++i) {
    sample_header &s = mh->samples[i];
    modreader->Seek(modreader, samples_at + 37 * i, SEEK_SET);
    std::memset(s.name, 0, sizeof s.name);
    // The call stands before `read` so that it is made even after an earlier failure, and a single
    // failure lasts until the check after the loop.
    read = _tb_read_string(s.name, 22, modreader) && read;
    s.name[21] = '\0';
    s.finetune = static_cast<uint8_t>(modreader->Get(modreader));
    s.volume = static_cast<uint8_t>(modreader->Get(modreader));
    modreader->Get(modreader);
    s.length = _tb_read_I_ULONG(modreader);
    s.loop_start = _tb_read_I_ULONG(modreader);
    s.loop_length = _tb_read_I_ULONG(modreader);
  }
  if (!read || modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);

  of.initial_speed = 6;
  of.initial_tempo = 125;
  of.channel_count = channels;
  of.title = DupStr(mh->title, 21, 1);
  of.restart_position = 0;
  of.pattern_count = mh->pattern_count;
  of.track_count = static_cast<uint16_t>(channels * mh->pattern_count);

  // Orders that name no pattern are dropped; a song with none left is refused.
  if (!AllocPositions(mh->order_count)) return 0;
  uint16_t kept = 0;
  for (int i = 0; i < mh->order_count; ++i)
    if (mh->orders[i] < mh->pattern_count) of.positions[kept++] = mh->orders[i];
  if (kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.position_count = kept;

  of.instrument_count = of.sample_count = used_samples;
  if (!AllocSamples()) return 0;
  // Sample data follows the last pattern: with 2 patterns it starts at 2662 + 2 * 2048 = 6758, and
  // each sample begins where the one before it ends.
  uint32_t data = static_cast<uint32_t>(patterns_at) + uint32_t{mh->pattern_count} * pattern_bytes;
  for (int i = 0; i < used_samples; ++i) {
    const sample_header &h = mh->samples[i];
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(h.name, 22, 1);
    s.speed = finetune[h.finetune & 0xF];
    s.volume = h.volume & 0x7F;
    s.flags = SAMPLE_SIGNED;
    // A loop length of 0 to 2 means no loop.
    if (h.loop_length > 2) s.flags |= SAMPLE_LOOP;
    s.loop_start = h.loop_start;
    // Summed in 64 bits, so that a huge start and length can't wrap round and pass as a small end.
    // Start 100 and loop length 50 in a sample of length 120 give a loop end of 120.
    uint64_t loop_end = uint64_t{h.loop_start} + h.loop_length;
    s.loop_end = loop_end < h.length ? static_cast<uint32_t>(loop_end) : h.length;
    s.length = h.length;
    s.data_offset = data;
    data += h.length;
  }

  of.format_description = DupStr("Asylum 1.0", 10, 0);
  if (!AllocPatterns() || !AllocTracks()) return 0;
  // Releases the buffer of an earlier Load that no Cleanup followed. If the new allocation fails,
  // pattern becomes null, so Cleanup won't free the old buffer a second time.
  Tambour_free(pattern);
  if ((pattern = static_cast<uint8_t *>(Tambour_calloc(pattern_bytes, 1))) == nullptr) return 0;
  modreader->Seek(modreader, patterns_at, SEEK_SET);
  for (int p = 0; p < of.pattern_count; ++p) {
    // A file shorter than its patterns plays the reader's end value in the missing cells.
    for (int i = 0; i < pattern_bytes; ++i) pattern[i] = static_cast<uint8_t>(modreader->Get(modreader));
    for (int c = 0; c < channels; ++c)
      if ((of.tracks[p * channels + c] = convert_track(c)) == nullptr) return 0;
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_asy = {nullptr,     "AMF",        "AMF (ASYLUM Music Format V1.0)", ASY_Init, ASY_Test, ASY_Load,
                           ASY_Cleanup, ASY_LoadTitle};
