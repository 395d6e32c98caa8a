// Scream Tracker 3 modules (also those Imago Orpheus and Impulse Tracker write): a 96-byte header, the order
// list, parapointers to 80-byte sample headers and packed 64-row patterns of up to 32 channels.
#include <cstring>

#include "core.h"

namespace {

// Loads in two passes over the packed patterns: the first finds which file channels are used, the
// second unpacks each pattern into `cells` and converts it to UNI tracks. Both go through
// walk_pattern, which hands each entry to a callback. The channel count, track count and remap
// table come from the first pass, so tracks cannot be allocated before it ends. Header, orders,
// pointers and samples are read ahead of that, and tracker_description sets tracker_index, which
// convert_row consults later. Buffers live in globals, so a failed load just returns and leaves
// them to s3m_cleanup.
constexpr int rows = 64;
constexpr int file_channels = 32;
constexpr uint32_t max_length = 64000;
// Marks a blank field. Having every bit set, it also lets a single memset blank the whole cell
// buffer.
constexpr uint8_t empty = 0xFF;
constexpr uint8_t note_cut = 254;

// Holds the values, not the file's layout: s3m_load seeks between the groups and reads field by
// field.
struct header {
  char title[28];
  uint16_t order_count, sample_count, pattern_count, flags, tracker, sample_format;
  char scrm[4];
  uint8_t global_volume, speed, tempo, default_panning;
  uint8_t channel_settings[file_channels];
};

struct cell {
  uint8_t note, instrument, volume, command, info;
};

header *sh = nullptr;
cell *cells = nullptr;  // rows x file_channels
// Positions in units of 16 bytes, the samples' first and the patterns' after them.
uint16_t *parapointers = nullptr;
// The module channel of each file channel, or -1 for one that is not played.
int8_t remap[file_channels];
int tracker_index = 0;

const char *const tracker_texts[] = {"Screamtracker x.xx",
                                     "Imago Orpheus x.xx (S3M format)",
                                     "Impulse Tracker x.xx (S3M format)",
                                     "Unknown tracker x.xx (S3M format)",
                                     "Impulse Tracker 2.14p3 (S3M format)",
                                     "Impulse Tracker 2.14p4 (S3M format)"};

int s3m_init() {
  sh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  cells = static_cast<cell *>(Tambour_malloc(sizeof(cell) * rows * file_channels));
  poslookup = static_cast<uint8_t *>(Tambour_malloc(256));
  if (poslookup != nullptr) std::memset(poslookup, 0xFF, 256);
  return sh != nullptr && cells != nullptr && poslookup != nullptr;
}

// Also frees origpositions and parapointers, which s3m_load allocates and does not free itself.
// Clearing the pointers keeps a later load from meeting stale ones.
void s3m_cleanup() {
  Tambour_free(sh);
  Tambour_free(cells);
  Tambour_free(poslookup);
  Tambour_free(origpositions);
  Tambour_free(parapointers);
  sh = nullptr;
  cells = nullptr;
  poslookup = nullptr;
  origpositions = nullptr;
  parapointers = nullptr;
}

int s3m_test() {
  char id[4];
  // The mark follows the 32 bytes of title and padding and six 2-byte words: 32 + 12 = 44.
  modreader->Seek(modreader, 44, SEEK_SET);
  return _tb_read_string(id, 4, modreader) && std::memcmp(id, "SCRM", 4) == 0;
}

char *s3m_loadtitle() {
  char title[28];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(title, 28, modreader)) return nullptr;
  return DupStr(title, 28, 0);
}

uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }

bool fail(int code) {
  Tambour_errno = code;
  return false;
}

// The top hex digit names the tracker and the other three its version: 0x1320 gives "Screamtracker
// 3.20". 0x3216 and the higher 0x3 words have fixed texts of their own. Besides returning the
// text, this sets tracker_index.
char *tracker_description(uint16_t word) {
  int high = word >> 12;
  tracker_index = high == 1                    ? 0
                  : high == 2                  ? 1
                  : high == 3 && word < 0x3216 ? 2
                  : word == 0x3216             ? 4
                  : high == 3                  ? 5
                                               : 3;
  const char *text = tracker_texts[tracker_index];
  size_t n = std::strlen(text);
  char *copy = DupStr(text, static_cast<uint16_t>(n), 0);
  if (copy == nullptr || tracker_index > 3) return copy;
  // Where the three x's stand in the first two texts; the next two have a longer name, which puts
  // them two places further on.
  size_t at[3] = {14, 16, 17};
  if (tracker_index >= 2) at[0] = 16, at[1] = 18, at[2] = 19;
  copy[at[0]] = static_cast<char>('0' + ((word >> 8) & 15));
  copy[at[1]] = static_cast<char>('0' + ((word >> 4) & 15));
  copy[at[2]] = static_cast<char>('0' + (word & 15));
  return copy;
}

// Walks one packed pattern at parapointer p; `take` gets each entry's file channel, row and cell. A zero
// parapointer is an empty pattern. False when the data ends first.
template <class Take> bool walk_pattern(uint16_t p, Take take) {
  if (p == 0) return true;
  // The pointer counts 16-byte units, and the extra 2 steps over the word in front of the packed
  // data.
  modreader->Seek(modreader, int32_t{p} * 16 + 2, SEEK_SET);
  for (int row = 0; row < rows;) {
    // The low five bits are the channel and the top three say what follows: 0x63 is channel 3 with
    // note, instrument and volume, three more bytes. A zero byte ends the row.
    uint8_t flag = byte();
    // Tested before the zero check and again after the fields, so data that stops early ends the
    // walk instead of being taken for cells.
    if (modreader->Eof(modreader)) return false;
    if (flag == 0) {
      ++row;
      continue;
    }
    cell c{empty, 0, empty, empty, 0};
    if (flag & 0x20) {
      c.note = byte();
      c.instrument = byte();
    }
    if (flag & 0x40) c.volume = byte();
    if (flag & 0x80) {
      c.command = byte();
      c.info = byte();
    }
    if (modreader->Eof(modreader)) return false;
    take(flag & 31, row, c, flag);
  }
  return true;
}

void convert_row(const cell &c) {
  // 0 and the blank 255 both mean no instrument; the rest become 0-based.
  if (c.instrument >= 1 && c.instrument <= 254) {
    UniWriteByte(OP_INSTRUMENT);
    UniWriteByte(static_cast<uint8_t>(c.instrument - 1));
  }
  bool volume_written = false;
  if (c.note == note_cut) {
    UniPTEffect(0xC, 0);
    volume_written = true;  // a cut row writes no volume
  } else if (c.note != empty) {
    UniWriteByte(OP_NOTE);
    // The high nibble is the octave and the low one the semitone: 0x52 becomes 5 * 12 + 2 = 62.
    UniWriteByte(static_cast<uint8_t>((c.note >> 4) * 12 + (c.note & 15)));
  }
  if (!volume_written && c.volume != empty) UniPTEffect(0xC, c.volume);
  // tracker_index 1 is Imago Orpheus, for whose files the SA command is ignored.
  S3MIT_ProcessCmd(c.command, c.info, S3MIT_OLD_STYLE | (tracker_index == 1 ? S3MIT_IGNORE_SA : 0));
}

int s3m_load(int curious) {
  _tb_read_string(sh->title, 28, modreader);
  modreader->Seek(modreader, 32, SEEK_SET);
  sh->order_count = _tb_read_I_UWORD(modreader);
  sh->sample_count = _tb_read_I_UWORD(modreader);
  sh->pattern_count = _tb_read_I_UWORD(modreader);
  sh->flags = _tb_read_I_UWORD(modreader);
  sh->tracker = _tb_read_I_UWORD(modreader);
  sh->sample_format = _tb_read_I_UWORD(modreader);
  _tb_read_string(sh->scrm, 4, modreader);
  sh->global_volume = byte();
  sh->speed = byte();
  sh->tempo = byte();
  byte();  // master volume
  byte();  // click removal
  sh->default_panning = byte();
  modreader->Seek(modreader, 64, SEEK_SET);
  _tb_read_string(reinterpret_cast<char *>(sh->channel_settings), file_channels, modreader);
  if (modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);

  of.format_description = tracker_description(sh->tracker);
  of.title = DupStr(sh->title, 28, 0);
  of.pattern_count = sh->pattern_count;
  of.restart_position = 0;
  of.instrument_count = of.sample_count = sh->sample_count;
  of.initial_speed = sh->speed;
  of.initial_tempo = sh->tempo;
  // Doubles the stored volume, so 64 becomes 128.
  of.initial_volume = static_cast<uint8_t>(sh->global_volume * 2);
  of.flags |= MODULE_ARP_MEMORY | MODULE_PANNING;
  if (sh->tracker == 0x1300 || (sh->flags & 0x40)) of.flags |= MODULE_S3M_SLIDES;
  of.tempo_threshold = 32;
  // The order list is counted in a byte elsewhere, so longer lists are cut.
  uint16_t orders = sh->order_count > 255 ? 255 : sh->order_count;
  if (orders == 0 || !AllocPositions(orders)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  // Filled before S3MIT_CreateOrders, which builds the playing order from it and from
  // poslookupcnt.
  origpositions = static_cast<uint16_t *>(Tambour_calloc(orders, sizeof(uint16_t)));
  if (origpositions == nullptr) return false;
  modreader->Seek(modreader, 96, SEEK_SET);
  for (uint16_t i = 0; i < orders; ++i) {
    uint16_t o = byte();
    // An order naming no pattern becomes the end mark 255, while the marks 254 and 255 pass
    // unchanged. With 10 patterns, 12 turns into 255.
    origpositions[i] = o >= of.pattern_count && o < 254 ? 255 : o;
  }
  // Skips the full stored list, not the part kept: the pointers begin after its last byte even
  // when the song was cut to 255 orders.
  modreader->Seek(modreader, 96 + int32_t{sh->order_count}, SEEK_SET);
  if (modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  poslookupcnt = static_cast<uint8_t>(orders);
  S3MIT_CreateOrders(curious);

  uint32_t pointers = uint32_t{sh->sample_count} + sh->pattern_count;
  // The extra entry keeps the request above zero when there are neither samples nor patterns.
  parapointers = static_cast<uint16_t *>(Tambour_calloc(pointers + 1, sizeof(uint16_t)));
  if (parapointers == nullptr) return false;
  if (pointers != 0 && !_tb_read_I_UWORDS(parapointers, static_cast<int32_t>(pointers), modreader))
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  uint8_t panning_table[file_channels] = {};
  // The value 252 announces a 32-byte panning table straight after the pointers, so it has to be
  // read before the sample seeks move away.
  if (sh->default_panning == 252 && !_tb_read_string(reinterpret_cast<char *>(panning_table), file_channels, modreader))
    return fail(TAMBOUR_ERR_LOADING_HEADER);

  if (of.sample_count == 0 || !AllocSamples()) return of.sample_count == 0 ? fail(TAMBOUR_ERR_LOADING_HEADER) : false;
  for (uint16_t i = 0; i < of.sample_count; ++i) {
    Tambour_Sample &s = of.samples[i];
    // The largest pointer gives 65535 * 16 = 1048560, well within 32 bits.
    modreader->Seek(modreader, int32_t{parapointers[i]} * 16, SEEK_SET);
    byte();  // type
    char dos_name[12];
    _tb_read_string(dos_name, 12, modreader);
    uint32_t high = byte();
    uint32_t low = _tb_read_I_UWORD(modreader);
    uint32_t length = _tb_read_I_ULONG(modreader);
    uint32_t loop_start = _tb_read_I_ULONG(modreader);
    uint32_t loop_end = _tb_read_I_ULONG(modreader);
    uint8_t volume = byte();
    byte();
    byte();
    uint8_t flags = byte();
    uint32_t speed = _tb_read_I_ULONG(modreader);
    char reserved[12], name[28], scrs[4];
    _tb_read_string(reserved, 12, modreader);
    _tb_read_string(name, 28, modreader);
    _tb_read_string(scrs, 4, modreader);
    if (length > max_length) length = max_length;
    if (modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    s.name = DupStr(name, 28, 0);
    // The data pointer is 24 bits in 16-byte units with its top byte stored first: high 1 and low
    // 2 give 0x10002 * 16 = 0x100020.
    s.data_offset = (high << 16 | low) * 16;
    // A header without the SCRS mark keeps its slot, so numbering holds, but has no data to play.
    s.length = std::memcmp(scrs, "SCRS", 4) == 0 ? length : 0;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.volume = volume;
    s.speed = speed;
    s.flags = 0;
    if (flags & 1) s.flags |= SAMPLE_LOOP;
    if (flags & 4) s.flags |= SAMPLE_16BIT;
    if (sh->sample_format == 1) s.flags |= SAMPLE_SIGNED;
  }

  // Module channels are the enabled file channels that patterns use, in file order.
  bool used[file_channels] = {};
  of.channel_count = 0;
  for (int8_t &r : remap) r = -1;
  for (uint16_t p = 0; p < of.pattern_count; ++p) {
    bool ok = walk_pattern(parapointers[of.sample_count + p], [&](int channel, int, const cell &, uint8_t) {
      // Settings of 32 and above mean the channel is switched off, so its entries do not count as
      // use.
      if (sh->channel_settings[channel] < 32) used[channel] = true;
    });
    if (!ok) return fail(TAMBOUR_ERR_LOADING_PATTERN);
  }
  for (int c = 0; c < file_channels; ++c) {
    if (!used[c]) continue;
    // If file channels 0, 2 and 5 are used, they become module channels 0, 1 and 2.
    remap[c] = static_cast<int8_t>(of.channel_count);
    // Settings below 8 are left channels and the other enabled ones right. A panning table entry
    // overrides this when its 0x20 bit is set: 0x23 gives 3 * 16 = 48.
    of.channel_panning[of.channel_count] = sh->channel_settings[c] < 8 ? 48 : 192;
    if (sh->default_panning == 252 && (panning_table[c] & 0x20))
      of.channel_panning[of.channel_count] = static_cast<uint16_t>((panning_table[c] & 15) * 16);
    ++of.channel_count;
  }
  of.track_count = static_cast<uint16_t>(of.pattern_count * of.channel_count);
  if (!AllocTracks() || !AllocPatterns()) return false;

  int track = 0;
  for (uint16_t p = 0; p < of.pattern_count; ++p) {
    // Blanks what the previous pattern left, as the packed data mentions just the cells that hold
    // something.
    std::memset(cells, empty, sizeof(cell) * rows * file_channels);
    bool ok = walk_pattern(parapointers[of.sample_count + p], [&](int channel, int row, const cell &c, uint8_t flag) {
      if (remap[channel] < 0) return;
      cell &into = cells[row * file_channels + remap[channel]];
      // The flag decides which fields are copied, so a second entry for the same cell replaces
      // what it carries and leaves the rest.
      if (flag & 0x20) {
        into.note = c.note;
        into.instrument = c.instrument;
      }
      if (flag & 0x40) into.volume = c.volume > 64 ? 64 : c.volume;
      if (flag & 0x80) {
        into.command = c.command;
        into.info = c.info;
      }
    });
    if (!ok) return fail(TAMBOUR_ERR_LOADING_PATTERN);
    for (int c = 0; c < of.channel_count; ++c) {
      UniReset();
      for (int row = 0; row < rows; ++row) {
        // The buffer keeps 32 columns per row whatever the channel count, with the used channels
        // packed to the left by remap.
        convert_row(cells[row * file_channels + c]);
        UniNewline();
      }
      of.tracks[track] = UniDup();
      if (of.tracks[track++] == nullptr) return fail(TAMBOUR_ERR_LOADING_TRACK);
    }
  }
  return 1;
}

}  // namespace

extern "C" {

int S3M_Init(void) { return s3m_init(); }
int S3M_Test(void) { return s3m_test(); }
int S3M_Load(int curious) { return s3m_load(curious); }
void S3M_Cleanup(void) { s3m_cleanup(); }
char *S3M_LoadTitle(void) { return s3m_loadtitle(); }

}  // extern "C"

Tambour_Loader load_s3m = {nullptr,     "S3M",        "S3M (Scream Tracker 3)", S3M_Init, S3M_Test, S3M_Load,
                           S3M_Cleanup, S3M_LoadTitle};
