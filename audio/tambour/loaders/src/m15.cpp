// 15-instrument MODs of Soundtracker and Ultimate Soundtracker: no signature, so the test is a set of sanity
// checks on the header and a vote between the two trackers, whose loops and effects differ.
#include <cstring>

#include "core.h"
#include "mod_cells.h"

namespace {

// Each stored record takes 30 bytes (22 of name, then 2+1+1+2+2), so the header is 20 + 15*30 + 1
// + 1 + 128 = 600 bytes and the patterns start at offset 600.
constexpr int sample_headers = 15;
constexpr int rows = 64;
constexpr int channels = 4;
// One above the largest four-bit effect number, so it cannot be mistaken for a real effect at the
// top of a track.
constexpr uint8_t no_previous_effect = 16;

struct sample_header {
  char name[23];
  uint16_t length;  // words
  uint8_t finetune;
  uint8_t volume;
  uint16_t repeat_start;  // words (bytes for Ultimate Soundtracker)
  uint16_t repeat_length;  // words
};

struct header {
  char title[21];
  sample_header samples[sample_headers];
  uint8_t song_length;
  uint8_t restart;
  uint8_t orders[128];
};

header *mh = nullptr;
uint8_t *cells = nullptr;
// Test and load must therefore run in that order on the same module, because the load does not
// work the answer out again.
bool ultimate = false;  // decided by the test, used by the load that follows it

// The bytes are compared as signed values: 128..255 count as below any positive bound.
bool plain_text(const char *text, int length, int lowest) {
  // After the first zero only zeros may follow, so "ab" padded with zeros passes and "ab", zero,
  // "c" fails.
  bool ended = false;
  for (int i = 0; i < length; ++i) {
    auto c = static_cast<int8_t>(text[i]);
    if (ended && c != 0) return false;
    if (c == 0) {
      ended = true;
    } else if (c < lowest) {
      return false;
    }
  }
  return true;
}

// Shared by the test, the load and M15_ReadHeader. It does not seek: the caller must have the
// reader at the start of the module, and success leaves it at the first pattern.
bool read_header(header &h) {
  // Every read must succeed: a memory reader cut inside a block stops at its end without reporting one.
  h = header{};
  if (!_tb_read_string(h.title, 20, modreader) || !plain_text(h.title, 20, 32)) return false;
  for (sample_header &s : h.samples) {
    if (!_tb_read_string(s.name, 22, modreader)) return false;
    s.length = _tb_read_M_UWORD(modreader);
    s.finetune = static_cast<uint8_t>(modreader->Get(modreader));
    s.volume = static_cast<uint8_t>(modreader->Get(modreader));
    s.repeat_start = _tb_read_M_UWORD(modreader);
    s.repeat_length = _tb_read_M_UWORD(modreader);
    // Only the first 20 of the 22 name bytes are checked, and control codes from 14 up are let
    // through.
    if (!plain_text(s.name, 20, 14) || (s.finetune >> 4) != 0) return false;
  }
  h.song_length = static_cast<uint8_t>(modreader->Get(modreader));
  h.restart = static_cast<uint8_t>(modreader->Get(modreader));
  if (h.song_length == 0 || h.song_length > 128) return false;
  // Accepts 0x78 to 0x7F, 0x6A, or any value up to the song length. With a length of 20, 0x7B
  // passes and 0x70 fails.
  if ((h.restart & 0xF8) != 0x78 && h.restart != 0x6A && h.restart > h.song_length) return false;
  if (!_tb_read_string(reinterpret_cast<char *>(h.orders), 128, modreader)) return false;
  for (uint8_t o : h.orders)
    if (o > 63) return false;
  return !modreader->Eof(modreader);
}

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The patterns decide between the trackers when every sample looked like Ultimate Soundtracker's.
bool vote_by_effects(const header &h) {
  int highest = 0;
  for (int i = 0; i < h.song_length; ++i)
    if (h.orders[i] > highest) highest = h.orders[i];
  // Patterns are counted from the played orders: 0, 2, 1 gives 3 patterns, or 768 cells of four
  // bytes.
  for (int n = 0; n < (highest + 1) * rows * channels; ++n) {
    modreader->Get(modreader);
    modreader->Get(modreader);
    int effect = modreader->Get(modreader) & 0xFF;
    int parameter = modreader->Get(modreader) & 0xFF;
    switch (effect) {
      case 1:
      case 2:
        // The return value accepts the module, while the choice of tracker travels in the flag
        // assigned here.
        if (parameter > 0x1F) return ultimate = true;
        // The continue moves on to the next cell. Effect 1 with 0x05 decides nothing, but with
        // 0x02 it means Soundtracker, as does effect 2 with 0x05.
        if (effect == 1 && parameter >= 3) continue;
        ultimate = false;
        return true;
      case 3:
        if (parameter != 0) {
          ultimate = false;
          return true;
        }
        continue;
      default: ultimate = false; return true;
    }
  }
  return ultimate = true;
}

int m15_test() {
  ultimate = false;
  header h;
  if (!read_header(h)) return 0;
  if (starts_with(h.title, "CAKEWALK") || starts_with(h.title, "SZDD")) return 0;
  // Together with the restart check in read_header, a song of length 20 passes with a restart byte
  // of 20, 0x6A or 0x78 to 0x7F.
  if (h.restart > 127 || h.song_length > h.restart) return 0;
  for (const sample_header &s : h.samples) {
    if (s.finetune != 0 || s.volume > 64) return 0;
    // Names like "ST-01" or "1kick" leave the flag alone; "kick" or an empty name sets it. This
    // matters for the first sample, since the loop goes on to a later one only while the flag is
    // true.
    char first = s.name[0];
    if (((first == 's' || first == 'S') && !starts_with(s.name, "st-") && !starts_with(s.name, "ST-")) ||
        (first != 's' && first != 'S' && !(first >= '0' && first <= '9')))
      ultimate = true;
    // Lengths are in words, so this is 10000 bytes, and the limit below is 65536 bytes.
    if (s.length >= 5000) {
      ultimate = false;
      if (s.length > 32768) return 0;
    } else if (s.repeat_start > 9999) {
      // A sample in this branch has at most 4999 words, or 9998 bytes, so a start above 9999
      // cannot be a byte offset inside it.
      ultimate = false;
    }
    uint32_t loop_end = uint32_t{s.repeat_start} + s.repeat_length;
    // A loop that overruns the sample in words but not in bytes points to a byte start. With
    // length 1000, start 1200 and repeat 100, the sum 1300 lies between 1000 and 2000, which
    // settles the matter without a vote.
    if (loop_end > s.length && loop_end < 2u * s.length) return ultimate = true;
    if (!ultimate) return 1;
  }
  // Relies on read_header having left the reader at the first pattern.
  return vote_by_effects(h);
}

}  // namespace

extern "C" {

int M15_Init(void) {
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return mh != nullptr;
}

// Also releases the cell buffer, which M15_Load leaves allocated on success and on failure alike.
void M15_Cleanup(void) {
  Tambour_free(mh);
  Tambour_free(cells);
  mh = nullptr;
  cells = nullptr;
}

int M15_ReadHeader(void *record) { return record != nullptr && read_header(*static_cast<header *>(record)); }

int M15_Test(void) { return m15_test(); }

char *M15_LoadTitle(void) {
  char title[21] = {};
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(title, 20, modreader)) return nullptr;
  return DupStr(title, 21, 1);
}

int M15_Load(int curious) {
  if (!read_header(*mh)) {
    Tambour_errno = TAMBOUR_ERR_LOADING_HEADER;
    return 0;
  }
  const char *description = ultimate ? "Ultimate Soundtracker" : "Soundtracker";
  of.format_description = DupStr(description, static_cast<uint16_t>(std::strlen(description)), 0);
  of.initial_speed = 6;
  of.initial_tempo = 125;
  of.channel_count = channels;
  of.title = DupStr(mh->title, 21, 1);
  of.position_count = mh->song_length;
  // The restart byte serves the sanity checks and is not used as a song position.
  of.restart_position = 0;
  of.pattern_count = tambour::mod_pattern_count(mh->orders, curious);
  of.track_count = static_cast<uint16_t>(of.pattern_count * channels);
  if (!AllocPositions(of.position_count)) return 0;
  for (int i = 0; i < of.position_count; ++i) of.positions[i] = mh->orders[i];
  of.instrument_count = of.sample_count = sample_headers;
  if (!AllocSamples()) return 0;
  for (int i = 0; i < sample_headers; ++i) {
    const sample_header &h = mh->samples[i];
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(h.name, 23, 1);
    s.speed = finetune[h.finetune & 0x0F];
    s.volume = h.volume;
    s.length = uint32_t{h.length} * 2;
    // A start of 1200 with a repeat of 100 loops over bytes 1200 to 1400 for Ultimate Soundtracker
    // and 2400 to 2600 for Soundtracker.
    s.loop_start = ultimate ? h.repeat_start : uint32_t{h.repeat_start} * 2;
    s.loop_end = s.loop_start + uint32_t{h.repeat_length} * 2;
    s.flags = ultimate ? SAMPLE_SIGNED | SAMPLE_UST_LOOP : SAMPLE_SIGNED;
    // MODs store a repeat length of one word for samples without a loop; two words count as no
    // loop here too.
    if (h.repeat_length > 2) s.flags |= SAMPLE_LOOP;
  }
  if (!AllocPatterns() || !AllocTracks()) return 0;
  // Holds one pattern of 1024 bytes and is reused for each.
  cells = static_cast<uint8_t *>(Tambour_calloc(size_t{rows} * channels, 4));
  if (cells == nullptr) return 0;
  const tambour::cell_rules rules{true, true, ultimate};
  int track = 0;
  for (int p = 0; p < of.pattern_count; ++p) {
    _tb_read_string(reinterpret_cast<char *>(cells), rows * channels * 4, modreader);
    for (int c = 0; c < channels; ++c) {
      UniReset();
      // The previous effect is carried down one channel, so it must start afresh for every track.
      uint8_t previous = no_previous_effect;
      for (int r = 0; r < rows; ++r) {
        // Patterns are stored row by row but tracks are built by channel, hence the stride: row 2,
        // channel 3 is cell 11, at byte 44.
        previous = tambour::mod_convert_cell(cells + (size_t(r) * channels + c) * 4, previous, rules);
        UniNewline();
      }
      of.tracks[track] = UniDup();
      if (of.tracks[track++] == nullptr) {
        tambour::record_error(TAMBOUR_ERR_LOADING_TRACK);
        return 0;
      }
    }
  }
  // Another load needs another test first, or it would treat the module as plain Soundtracker.
  ultimate = false;
  return 1;
}

}  // extern "C"

Tambour_Loader load_m15 = {nullptr,     "15-instrument module", "MOD (15 instrument)", M15_Init, M15_Test, M15_Load,
                           M15_Cleanup, M15_LoadTitle};
