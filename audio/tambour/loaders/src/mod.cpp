// 31-instrument MOD modules (ProTracker and the trackers sharing its layout): header, order list, 64-row
// patterns of 4-byte cells turned into UNI tracks, and 8-bit (or Imago Orpheus 16-bit) samples after them.
#include <cstring>

#include "core.h"
#include "mod_cells.h"

namespace {

// Recognises a module by its four signature bytes, then reads the header into mh, fills the shared
// `of` and turns pattern cells into UNI tracks. MOD_Load runs check_signature again on the
// header's copy and leaves the result in `found`, which convert_block reads for its cell rules.
// Samples are filled in before patterns because mod_convert_cell looks up of.samples while it
// writes. MOD_Init has to run before MOD_Load, which writes through mh. The functions in the
// tambour namespace use no state of this loader, just `of` and their arguments.
constexpr int sample_headers = 31;
constexpr int rows = 64;
constexpr int max_channels = 64;
// The signature follows the title, the sample headers, two single bytes and the orders: 20 + 31 *
// 30 + 2 + 128 = 1080.
constexpr int32_t signature_offset = 1080;
// One past the largest 4-bit effect, so the first row of a track matches no earlier effect and its
// zero-parameter slide is left alone.
constexpr uint8_t no_previous_effect = 16;

struct sample_header {
  char name[23];
  uint16_t length;  // words
  uint8_t finetune;
  uint8_t volume;
  uint16_t repeat_start;
  uint16_t repeat_length;
};

struct header {
  char title[21];
  sample_header samples[sample_headers];
  uint8_t song_length;
  uint8_t restart;
  uint8_t orders[128];
  char signature[4];
};

// Chooses two behaviours: protracker turns on the instrument-only volume rule in mod_convert_cell,
// and fasttracker_ch lets the top bit of a sample's volume mean 16-bit data. The value other gets
// neither.
enum class tracker_kind { protracker, other, fasttracker_ch };

struct signature_info {
  uint8_t channels = 0;
  const char *tracker = nullptr;
  tracker_kind kind = tracker_kind::protracker;
  bool startrekker = false;
};

header *mh = nullptr;
uint8_t *cells = nullptr;
signature_info found;

bool digit(char c) { return c >= '0' && c <= '9'; }

// Resets info first, so a failed match leaves zero channels. The count is taken from the digits
// without a range check: "6CHN" gives 6 and "16CH" gives 16, but "00CH" and "99CH" match too, and
// MOD_Load refuses those counts.
bool check_signature(const char s[4], signature_info &info) {
  info = signature_info{};
  if (!std::memcmp(s, "M.K.", 4) || !std::memcmp(s, "M!K!", 4)) {
    info = {4, "Protracker", tracker_kind::protracker, false};
  } else if ((!std::memcmp(s, "FLT", 3) || !std::memcmp(s, "EXO", 3)) && (s[3] == '4' || s[3] == '8')) {
    info = {static_cast<uint8_t>(s[3] - '0'), "Startrekker", tracker_kind::other, true};
  } else if (!std::memcmp(s, "OKTA", 4)) {
    info = {8, "Oktalyzer", tracker_kind::other, false};
  } else if (!std::memcmp(s, "CD81", 4)) {
    info = {8, "Oktalyser", tracker_kind::other, false};
  } else if (digit(s[0]) && !std::memcmp(s + 1, "CHN", 3)) {
    info = {static_cast<uint8_t>(s[0] - '0'), "Fasttracker", tracker_kind::other, false};
  } else if (digit(s[0]) && digit(s[1]) && s[2] == 'C' && (s[3] == 'H' || s[3] == 'N')) {
    uint8_t n = static_cast<uint8_t>((s[0] - '0') * 10 + (s[1] - '0'));
    info = s[3] == 'H' ? signature_info{n, "Fasttracker", tracker_kind::fasttracker_ch, false}
                       : signature_info{n, "TakeTracker", tracker_kind::other, false};
  } else {
    return false;
  }
  return true;
}

int MOD_Init() {
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return mh != nullptr;
}

void MOD_Cleanup() {
  Tambour_free(mh);
  Tambour_free(cells);
  mh = nullptr;
  cells = nullptr;
}

// Uses a local signature_info, so testing a file does not disturb `found`.
int MOD_Test() {
  char s[4];
  modreader->Seek(modreader, signature_offset, SEEK_SET);
  if (!_tb_read_string(s, 4, modreader)) return 0;
  signature_info info;
  return check_signature(s, info);
}

char *MOD_LoadTitle() {
  // One byte longer than the stored title and zeroed, so a title filling its 20 bytes still ends
  // in a zero.
  char title[21] = {};
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(title, 20, modreader)) return nullptr;
  return DupStr(title, 21, 1);
}

// Reads forward without seeking, so the reader must stand at the module's first byte and the
// fields must stay in file order. The single reads go unchecked; one end-of-data test at the end
// covers them.
bool read_header() {
  _tb_read_string(mh->title, 20, modreader);
  for (sample_header &s : mh->samples) {
    _tb_read_string(s.name, 22, modreader);
    s.length = _tb_read_M_UWORD(modreader);
    s.finetune = static_cast<uint8_t>(modreader->Get(modreader));
    s.volume = static_cast<uint8_t>(modreader->Get(modreader));
    s.repeat_start = _tb_read_M_UWORD(modreader);
    s.repeat_length = _tb_read_M_UWORD(modreader);
  }
  mh->song_length = static_cast<uint8_t>(modreader->Get(modreader));
  // MOD_Load copies this many entries out of orders, which holds 128.
  if (mh->song_length > 128) mh->song_length = 128;
  mh->restart = static_cast<uint8_t>(modreader->Get(modreader));
  _tb_read_string(reinterpret_cast<char *>(mh->orders), 128, modreader);
  _tb_read_string(mh->signature, 4, modreader);
  return !modreader->Eof(modreader);
}

// Converts `channels` columns of the pattern buffer (rows of `stride` cells, from column `first`) into tracks.
bool convert_block(int first, int channels, int stride, int &track) {
  // Just the M.K. and M!K! signatures get the ProTracker volume rule; the other signatures write
  // the instrument as it stands.
  const tambour::cell_rules rules{found.kind == tracker_kind::protracker, false, false};
  for (int c = 0; c < channels; ++c) {
    UniReset();
    uint8_t previous = no_previous_effect;
    for (int r = 0; r < rows; ++r) {
      // Cells lie row by row, four bytes each. With a stride of 4, row 3 of column 2 starts at
      // byte (3 * 4 + 2) * 4 = 56. The returned effect feeds the next row of the same column,
      // which is why the loop runs down a channel and not across a row.
      previous = tambour::mod_convert_cell(cells + (size_t(r) * stride + first + c) * 4, previous, rules);
      UniNewline();
    }
    of.tracks[track] = UniDup();
    if (of.tracks[track] == nullptr) {
      tambour::record_error(TAMBOUR_ERR_LOADING_TRACK);
      return false;
    }
    ++track;
  }
  return true;
}

int MOD_Load(int curious) {
  if (!read_header()) {
    Tambour_errno = TAMBOUR_ERR_LOADING_HEADER;
    return 0;
  }
  of.initial_speed = 6;
  of.initial_tempo = 125;
  if (!check_signature(mh->signature, found)) {
    Tambour_errno = TAMBOUR_ERR_NOT_A_MODULE;
    return 0;
  }
  // The module model holds at most 64 channels, and a module of none plays nothing.
  if (found.channels == 0 || found.channels > max_channels) {
    Tambour_errno = TAMBOUR_ERR_LOADING_HEADER;
    return 0;
  }
  of.channel_count = found.channels;
  bool split_halves = false;
  // An eight-channel Startrekker pattern is stored as two four-channel halves, and its orders
  // count halves, so they are even. Orders 0, 2, 4 become patterns 0, 1, 2, each read as two
  // blocks. One odd order among the 128 means plain four-channel patterns instead.
  if (found.startrekker && of.channel_count == 8) {
    bool odd = false;
    for (uint8_t o : mh->orders) odd |= (o & 1) != 0;
    if (odd) {
      of.channel_count = 4;
    } else {
      for (uint8_t &o : mh->orders) o >>= 1;
      split_halves = true;
    }
  }
  of.title = DupStr(mh->title, 21, 1);
  of.position_count = mh->song_length;
  of.restart_position = 0;

  // Needs of.position_count set, and may raise it when curious. The test for an empty song
  // therefore comes afterwards: a stored length of 0 can still gain positions from the orders
  // behind it.
  of.pattern_count = tambour::mod_pattern_count(mh->orders, curious);
  // At most 256 patterns of 64 channels, 16384 tracks, so the product fits 16 bits.
  of.track_count = static_cast<uint16_t>(of.pattern_count * of.channel_count);
  if (of.position_count == 0) {
    Tambour_errno = TAMBOUR_ERR_LOADING_HEADER;
    return 0;
  }
  if (!AllocPositions(of.position_count)) return 0;
  for (int i = 0; i < of.position_count; ++i) of.positions[i] = mh->orders[i];
  of.instrument_count = of.sample_count = sample_headers;
  if (!AllocSamples()) return 0;

  const char *description = found.tracker;
  for (int i = 0; i < sample_headers; ++i) {
    const sample_header &h = mh->samples[i];
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(h.name, 23, 1);
    s.speed = finetune[h.finetune & 0x0F];
    s.volume = h.volume & 0x7F;
    // The header counts in words. Widening before doubling matters, as 0xFFFF words are 131070
    // bytes.
    s.loop_start = uint32_t{h.repeat_start} * 2;
    s.loop_end = s.loop_start + uint32_t{h.repeat_length} * 2;
    s.length = uint32_t{h.length} * 2;
    s.flags = SAMPLE_SIGNED;
    // For these files the volume byte's top bit marks 16-bit data: 0xC0 is volume 0x40 with 16-bit
    // samples. One such sample is enough to change the description of the whole module.
    if (found.kind == tracker_kind::fasttracker_ch && (h.volume & 0x80)) {
      s.flags = SAMPLE_16BIT | SAMPLE_SIGNED;
      description = "Imago Orpheus (MOD format)";
    }
    // A repeat length of 0 or 1 word stands for no loop.
    if (h.repeat_length > 1) s.flags |= SAMPLE_LOOP;
  }
  of.format_description = DupStr(description, static_cast<uint16_t>(std::strlen(description)), 0);
  if (!AllocPatterns() || !AllocTracks()) return 0;
  int stride = split_halves ? 4 : of.channel_count;
  cells = static_cast<uint8_t *>(Tambour_calloc(size_t(rows) * of.channel_count, 4));
  if (cells == nullptr) return 0;

  int track = 0;
  for (int p = 0; p < of.pattern_count; ++p) {
    // The first half yields the pattern's tracks 0 to 3 and the second its tracks 4 to 7, so the
    // eight tracks of a pattern stay adjacent.
    for (int block = 0; block < (split_halves ? 2 : 1); ++block) {
      _tb_read_string(reinterpret_cast<char *>(cells), rows * stride * 4, modreader);
      if (!convert_block(0, stride, stride, track)) return 0;
    }
  }
  return 1;
}

}  // namespace

namespace tambour {

// Takes the first table entry not above the period, which relies on the table falling from low
// notes to high. A period between two entries thus gives the higher note, and one below the whole
// table gives 0.
uint8_t mod_note_of_period(uint16_t period) {
  if (period == 0) return 0;
  for (int i = 0; i < 84; ++i)
    if (npertab[i] <= period) return static_cast<uint8_t>(i + 1);
  return 0;
}

uint8_t mod_convert_cell(const uint8_t *c, uint8_t previous_effect, const cell_rules &rules) {
  // The instrument number is split over two bytes. The cell 11 AC 2C 20 (hex) reads as instrument
  // 0x10 | 2 = 18, period 0x1AC = 428, effect 0xC and parameter 0x20.
  uint8_t instrument = static_cast<uint8_t>((rules.fifteen_instruments ? 0 : c[0] & 0x10) | (c[2] >> 4));
  uint16_t period = static_cast<uint16_t>((c[0] & 0x0F) << 8 | c[1]);
  uint8_t effect = c[2] & 0x0F, parameter = c[3];
  uint8_t note = mod_note_of_period(period);
  if (instrument != 0) {
    const Tambour_Sample &s = of.samples[instrument - 1];
    // An empty sample silences the channel. The cell's own volume effect is dropped, since written
    // later it would undo that.
    if (s.length == 0) {
      UniPTEffect(0xC, 0);
      if (effect == 0xC) effect = parameter = 0;
    } else if (!rules.protracker || note != 0 || effect != 0 || parameter != 0) {
      UniWriteByte(OP_INSTRUMENT);
      UniWriteByte(static_cast<uint8_t>(instrument - 1));
    } else {
      // A ProTracker instrument without a note sets the sample's volume.
      UniPTEffect(0xC, s.volume & 0x7F);
    }
  }
  if (note != 0) {
    UniWriteByte(OP_NOTE);
    // Turns the 1-based note into a 0-based one two octaves up: note 1 becomes 24.
    UniWriteByte(static_cast<uint8_t>(note + 23));
  }
  // The row of a pattern break is stored as two decimal digits: 0x32 means row 32, not 50.
  if (effect == 0xD) parameter = static_cast<uint8_t>((parameter >> 4) * 10 + (parameter & 0x0F));
  // When both slide directions are given, the upward one in the high nibble wins: 0x35 becomes
  // 0x30.
  if (effect == 0xA && (parameter >> 4) != 0 && (parameter & 0x0F) != 0) parameter &= 0xF0;
  if (effect == 0xC && parameter > 0x40) parameter = 0x40;
  if (rules.ultimate) {
    // Ultimate Soundtracker's 1 is arpeggio and 2 a pitch slide, up by the low nibble or down by the high one.
    if (effect == 1) {
      UniPTEffect(0, parameter);
    } else if (effect == 2) {
      // The low nibble is tested first, so 0x23 slides up by 3. A parameter of 0x20 slides down by
      // 32 / 4 = 8, and 0 writes nothing.
      if (parameter & 0x0F) {
        UniPTEffect(1, parameter & 0x0F);
      } else if (parameter / 4 != 0) {
        UniPTEffect(2, static_cast<uint8_t>(parameter / 4));
      }
    } else if (effect != 0 && effect != 3) {
      UniPTEffect(effect, parameter);
      if (effect == 8) of.flags |= MODULE_PANNING;
    }
    return effect;
  }
  // A slide with parameter 0 survives only below a row with the same effect. The cancelled effect
  // is returned as 0, so later zero slides stay cancelled too: 104, 100, 200, 200 keeps the first
  // two and drops both 200s.
  if (parameter == 0 && (effect == 1 || effect == 2 || effect == 3) && previous_effect < 16 &&
      previous_effect != effect)
    effect = 0;
  UniPTEffect(effect, parameter);
  if (effect == 8) of.flags |= MODULE_PANNING;
  return effect;
}

uint16_t mod_pattern_count(const uint8_t orders[128], int curious) {
  uint32_t highest = 0;
  for (int i = 0; i < of.position_count; ++i)
    if (orders[i] > highest) highest = orders[i];
  // Entries behind the song's end still raise the highest pattern, so patterns stored but not
  // played are counted. They are trusted only if each is below 128. With length 3 and orders 0 1 2
  // 5 followed by zeros the count is 6, and curious extends the song to 4 positions.
  if (of.position_count < 128) {
    bool plausible = true;
    for (int i = of.position_count; i < 128; ++i) plausible &= orders[i] < 128;
    if (plausible) {
      int last_used = -1;
      for (int i = of.position_count; i < 128; ++i) {
        if (orders[i] > highest) highest = orders[i];
        if (orders[i] != 0) last_used = i;
      }
      if (curious && last_used >= 0) of.position_count = static_cast<uint16_t>(last_used + 1);
    }
  }
  return static_cast<uint16_t>(highest + 1);
}

}  // namespace tambour

Tambour_Loader load_mod = {nullptr,  "Standard module", "MOD (31 instruments)", MOD_Init, MOD_Test,
                           MOD_Load, MOD_Cleanup,       MOD_LoadTitle};
