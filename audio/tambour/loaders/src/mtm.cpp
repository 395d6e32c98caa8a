// MultiTracker modules: 64-row tracks stored once each (track 0 is the empty one) and patterns that list a
// track for each of up to 32 channels, which is the module's own pattern table.
#include <cstring>

#include "core.h"

namespace {

// Reads the header, sample records, orders, tracks and pattern table strictly in file order, so
// each step has to consume its whole section before the next begins. Every track passes through
// the one shared buffer `track`, which MTM_Load fills and MTM_ConvertTrack turns into UNI.
// MTM_Init must have allocated that buffer and mh beforehand. Patterns then refer to the converted
// tracks by number, with several patterns free to share one.
constexpr int rows = 64;
constexpr int track_bytes = rows * 3;
constexpr int pattern_slots = 32;

// Filled field by field, not as a block, so the extra title byte does no harm. last_pattern and
// last_order are highest indexes, so the counts are one more, and stored_tracks leaves out the
// empty track 0.
struct header {
  char id[3];
  uint8_t version;
  char title[21];
  uint16_t stored_tracks;
  uint8_t last_pattern;
  uint8_t last_order;
  uint16_t comment_length;
  uint8_t sample_count;
  uint8_t attributes;
  uint8_t rows_per_track;
  uint8_t channels;
  uint8_t panning[pattern_slots];
};

header *mh = nullptr;
uint8_t *track = nullptr;  // zero from Init: the empty track 0

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

}  // namespace

extern "C" {

// If one allocation fails, the other block stays in its global, where MTM_Cleanup can release it.
int MTM_Init(void) {
  track = static_cast<uint8_t *>(Tambour_calloc(track_bytes, 1));
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return track != nullptr && mh != nullptr;
}

void MTM_Cleanup(void) {
  Tambour_free(track);
  Tambour_free(mh);
  track = nullptr;
  mh = nullptr;
}

// Reads from the current position without a seek, so the caller must have the reader at the start.
int MTM_Test(void) {
  char id[3];
  if (!_tb_read_string(id, 3, modreader)) return 0;
  return std::memcmp(id, "MTM", 3) == 0;
}

char *MTM_LoadTitle(void) {
  char title[21] = {};
  // Steps over the three id bytes and the version byte.
  modreader->Seek(modreader, 4, SEEK_SET);
  if (!_tb_read_string(title, 20, modreader)) return nullptr;
  return DupStr(title, 20, 1);
}

// Takes its input from the global `track` and always writes 64 rows, blank ones included. Returns
// null when UniDup does, which MTM_Load turns into a track error.
uint8_t *MTM_ConvertTrack(void) {
  UniReset();
  for (int r = 0; r < rows; ++r) {
    const uint8_t *c = track + r * 3;
    uint8_t note = c[0] >> 2;
    // The instrument's six bits straddle two bytes. The cell 61 2A 30 (hex) gives note 0x61 >> 2 =
    // 24, instrument 1 << 4 | 2 = 18, effect 0xA and parameter 0x30.
    uint8_t instrument = static_cast<uint8_t>((c[0] & 3) << 4 | c[1] >> 4);
    uint8_t effect = c[1] & 0x0F, parameter = c[2];
    if (instrument != 0) {
      UniWriteByte(OP_INSTRUMENT);
      UniWriteByte(static_cast<uint8_t>(instrument - 1));
    }
    if (note != 0) {
      UniWriteByte(OP_NOTE);
      UniWriteByte(static_cast<uint8_t>(note + 24));
    }
    // An upward slide in the high nibble wins over a downward one, so 0x35 becomes 0x30.
    if (effect == 0xA && (parameter >> 4) != 0) parameter &= 0xF0;
    // The break row is held as decimal digits: 0x16 means row 16.
    if (effect == 0xD) parameter = static_cast<uint8_t>((parameter >> 4) * 10 + (parameter & 0x0F));
    UniPTEffect(effect, parameter);
    UniNewline();
  }
  return UniDup();
}

int MTM_Load(int) {
  _tb_read_string(mh->id, 3, modreader);
  mh->version = static_cast<uint8_t>(modreader->Get(modreader));
  // mh comes from malloc, so the title is cleared to be sure of its closing zero.
  std::memset(mh->title, 0, sizeof mh->title);
  _tb_read_string(mh->title, 20, modreader);
  mh->stored_tracks = _tb_read_I_UWORD(modreader);
  mh->last_pattern = static_cast<uint8_t>(modreader->Get(modreader));
  mh->last_order = static_cast<uint8_t>(modreader->Get(modreader));
  mh->comment_length = _tb_read_I_UWORD(modreader);
  mh->sample_count = static_cast<uint8_t>(modreader->Get(modreader));
  mh->attributes = static_cast<uint8_t>(modreader->Get(modreader));
  mh->rows_per_track = static_cast<uint8_t>(modreader->Get(modreader));
  mh->channels = static_cast<uint8_t>(modreader->Get(modreader));
  if (!_tb_read_string(reinterpret_cast<char *>(mh->panning), pattern_slots, modreader) || modreader->Eof(modreader))
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  // The pattern table has 32 slots a pattern: more channels would read past it, none plays nothing.
  if (mh->channels == 0 || mh->channels > pattern_slots) return fail(TAMBOUR_ERR_LOADING_HEADER);

  of.initial_speed = 6;
  of.initial_tempo = 125;
  of.format_description = DupStr("MTM", 3, 0);
  of.channel_count = mh->channels;
  of.track_count = static_cast<uint16_t>(mh->stored_tracks + 1);
  of.title = DupStr(mh->title, 20, 1);
  of.flags |= MODULE_PANNING;
  of.restart_position = 0;
  of.pattern_count = static_cast<uint16_t>(mh->last_pattern + 1);
  // Stretches the 4-bit position to the 0 to 240 range: 8 becomes 128.
  for (int i = 0; i < pattern_slots; ++i) of.channel_panning[i] = static_cast<uint16_t>((mh->panning[i] & 0x0F) << 4);
  of.instrument_count = of.sample_count = mh->sample_count;

  if (!AllocSamples()) return 0;
  for (int i = 0; i < of.sample_count; ++i) {
    char name[23] = {};
    _tb_read_string(name, 22, modreader);
    uint32_t length = _tb_read_I_ULONG(modreader);
    uint32_t loop_start = _tb_read_I_ULONG(modreader);
    uint32_t loop_end = _tb_read_I_ULONG(modreader);
    uint8_t fine = static_cast<uint8_t>(modreader->Get(modreader));
    uint8_t volume = static_cast<uint8_t>(modreader->Get(modreader));
    uint8_t attributes = static_cast<uint8_t>(modreader->Get(modreader));
    if (modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(name, 22, 1);
    s.data_offset = 0;
    s.speed = finetune[fine <= 15 ? fine : 0];  // the table has 16 entries
    s.volume = volume;
    s.length = length;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    // A loop ending at or before its start is none.
    if (loop_end > loop_start && loop_end - loop_start > 2) s.flags |= SAMPLE_LOOP;
    // Lengths and loop points are stored in bytes but kept in samples, so 1000 bytes of 16-bit
    // data become 500. The loop test above runs before this and therefore measures bytes.
    if (attributes & 1) {
      s.flags |= SAMPLE_16BIT;
      s.length >>= 1;
      s.loop_start >>= 1;
      s.loop_end >>= 1;
    }
  }

  // Orders that name no pattern are dropped; a song with none left is refused.
  uint16_t stored_orders = static_cast<uint16_t>(mh->last_order + 1);
  uint8_t orders[256];
  // The order table takes at least 128 bytes however short the song is, and the tracks start right
  // behind it. A last_order of 255 needs 256 bytes, the full size of the array.
  int order_bytes = stored_orders > 128 ? stored_orders : 128;
  if (!_tb_read_string(reinterpret_cast<char *>(orders), order_bytes, modreader) || modreader->Eof(modreader))
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  uint16_t kept = 0;
  // Compacts in place; kept never passes i, so no unread entry is overwritten. With 3 patterns,
  // orders 0 7 2 become 0 2.
  for (int i = 0; i < stored_orders; ++i)
    if (orders[i] < of.pattern_count) orders[kept++] = orders[i];
  if (kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.position_count = kept;
  if (!AllocPositions(of.position_count)) return 0;
  for (int i = 0; i < kept; ++i) of.positions[i] = orders[i];

  if (!AllocTracks() || !AllocPatterns()) return 0;
  // Clears whatever an earlier load may have left in the buffer, since track 0 has to convert to
  // 64 blank rows.
  std::memset(track, 0, track_bytes);
  if ((of.tracks[0] = MTM_ConvertTrack()) == nullptr) return fail(TAMBOUR_ERR_LOADING_TRACK);
  for (int t = 1; t < of.track_count; ++t) {
    if (!_tb_read_string(reinterpret_cast<char *>(track), track_bytes, modreader) || modreader->Eof(modreader))
      return fail(TAMBOUR_ERR_LOADING_TRACK);
    if ((of.tracks[t] = MTM_ConvertTrack()) == nullptr) return fail(TAMBOUR_ERR_LOADING_TRACK);
  }
  for (int p = 0; p < of.pattern_count; ++p) {
    // Each pattern stores 32 slots even when fewer channels are in use, so all 32 are read to stay
    // in step. Starting from zero makes a slot that was not filled play the empty track.
    uint16_t slots[pattern_slots] = {};
    _tb_read_I_UWORDS(slots, pattern_slots, modreader);
    // A track number beyond the stored ones plays as the empty track.
    for (int c = 0; c < of.channel_count; ++c)
      of.patterns[p * of.channel_count + c] = slots[c] < of.track_count ? slots[c] : 0;
  }
  // The comment directly follows the pattern table, and its reader's result becomes the result of
  // the load.
  if (mh->comment_length != 0) return ReadLinedComment(mh->comment_length, 40);
  return 1;
}

}  // extern "C"

Tambour_Loader load_mtm = {nullptr,     "MTM",        "MTM (MultiTracker Module editor)", MTM_Init, MTM_Test, MTM_Load,
                           MTM_Cleanup, MTM_LoadTitle};
