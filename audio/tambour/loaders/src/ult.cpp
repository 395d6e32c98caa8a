// UltraTracker modules, revisions 1 to 4: pattern data stored track by track (every pattern of channel 0,
// then of channel 1, ...), each a run-length packed list of events with two effects.
#include <cstring>

#include "core.h"

namespace {

constexpr char tag[] = "MAS_UTrack_V00";
// Length without the terminator; the file has the revision digit in its place, at id[14].
constexpr int tag_bytes = 14;
constexpr int rows = 64;
constexpr int most_channels = 64;
constexpr int order_bytes = 256;
constexpr uint8_t end_order = 255;
constexpr uint8_t repeat_event = 0xFC;
constexpr int32_t finetune_divisor = 567290;

// ULT_Load overwrites the x with a digit on each load, so this must stay a writable array and not
// a pointer to a literal.
char type_text[] = "Ultra Tracker v1.x";

int fail(int code) {
  Tambour_errno = code;
  return 0;
}

uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }
bool at_end() { return modreader->Eof(modreader) != 0; }

// The first effect takes data 2, the second data 1; a pair of sample offsets makes one 16-bit offset.
void convert_effect(uint8_t effect, uint8_t data, uint8_t other_data, bool first, bool both_offsets) {
  // Each event calls this twice, once per effect, with the two data bytes swapped.
  switch (effect) {
    case 0x3: UniEffect(OP_IT_G, data); break;
    case 0x5: break;
    case 0x9:
      if (first) {
        // With offsets in both effects, data 2 = 0x12 and data 1 = 0x34 give 0x1234, and the
        // second call writes nothing. A lone 0x12 gives 0x1200.
        UniEffect(OP_ULT_9, static_cast<uint16_t>(data << 8 | (both_offsets ? other_data : 0)));
      } else if (!both_offsets) {
        UniEffect(OP_ULT_9, static_cast<uint16_t>(data << 8));
      }
      break;
    case 0xB:
      // Data 0 to 15 spreads over 0 to 225.
      UniPTEffect(0x8, static_cast<uint8_t>(data * 15));
      of.flags |= MODULE_PANNING;
      break;
    case 0xC: UniPTEffect(0xC, data >> 2); break;
    default: UniPTEffect(effect, data); break;
  }
}

// Reads events until 64 rows are written; a repeat count may carry the track past them.
uint8_t *read_track(bool &cut) {
  UniReset();
  for (int written = 0; written < rows;) {
    // An event is five bytes, or seven when the repeat mark and a count come before the note.
    uint8_t b = byte(), repeat = 1;
    if (b == repeat_event) {
      repeat = byte();
      b = byte();
    }
    // Declarators are evaluated from left to right, so their order here is the byte order of the
    // file.
    uint8_t sample = byte(), effects = byte(), data1 = byte(), data2 = byte();
    // A repeat count of 0 adds no row, so this check is also what ends the loop when such events
    // run to the end of the file. The flag lets ULT_Load tell a cut file from a failed UniDup.
    if (at_end()) {
      cut = true;
      return nullptr;
    }
    uint8_t e1 = effects >> 4, e2 = effects & 0x0F;
    bool both_offsets = e1 == 0x9 && e2 == 0x9;
    for (int k = 0; k < repeat; ++k, ++written) {
      if (sample != 0) {
        UniWriteByte(OP_INSTRUMENT);
        UniWriteByte(static_cast<uint8_t>(sample - 1));
      }
      if (b != 0) {
        UniWriteByte(OP_NOTE);
        // Note 1 becomes 24; 0 means no note.
        UniWriteByte(static_cast<uint8_t>(b + 23));
      }
      convert_effect(e1, data2, data1, true, both_offsets);
      convert_effect(e2, data1, data2, false, both_offsets);
      UniNewline();
    }
  }
  return UniDup();
}

int read_samples(char revision) {
  if (!AllocSamples()) return 0;
  for (int i = 0; i < of.sample_count; ++i) {
    char name[32];
    _tb_read_string(name, 32, modreader);
    modreader->Seek(modreader, 12, SEEK_CUR);
    uint32_t loop_start = _tb_read_I_ULONG(modreader);
    uint32_t loop_end = _tb_read_I_ULONG(modreader);
    uint32_t size_start = _tb_read_I_ULONG(modreader);
    uint32_t size_end = _tb_read_I_ULONG(modreader);
    uint8_t volume = byte();
    uint8_t flags = byte();
    // Only revision 4 stores a rate, which makes its record 66 bytes instead of 64. Reading it for
    // the others would shift every later field.
    uint16_t rate = revision == '4' ? _tb_read_I_UWORD(modreader) : 8363;
    int16_t fine = _tb_read_I_SWORD(modreader);
    if (at_end()) return fail(TAMBOUR_ERR_LOADING_SAMPLEINFO);
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(name, 32, 1);
    // A finetune that would take the rate to 0 or below leaves it as it is.
    int32_t q = int32_t{fine} * int32_t{rate} / finetune_divisor;
    s.speed = rate * static_cast<uint32_t>(q >= 0 ? 1 + q : 1);
    // An end before the start is an empty sample, not a wrapped length.
    s.length = size_end > size_start ? size_end - size_start : 0;
    s.volume = volume >> 2;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.flags = SAMPLE_SIGNED;
    if (flags & 0x08) s.flags |= SAMPLE_LOOP;
    if (flags & 0x04) {
      s.flags |= SAMPLE_16BIT;
      // Halving must come before the clamp below: with a length of 3000, a loop end of 6000
      // becomes 3000 and stays whole.
      s.loop_start >>= 1;
      s.loop_end >>= 1;
    }
    if (s.loop_end > s.length) s.loop_end = s.length;
    // Checked last, because the clamp can leave a loop empty; a sample of length 0 loses its loop
    // here.
    if (s.loop_end <= s.loop_start) s.flags &= static_cast<uint16_t>(~SAMPLE_LOOP);
  }
  return 1;
}

// Orders end at the first 255 (kept as the end marker); those naming no pattern are dropped.
bool keep_playable_positions() {
  // Packs the list in place; kept never runs ahead of i, so no entry is overwritten before it is
  // read. Needs pattern_count, which the file stores after the orders, hence a pass of its own.
  uint16_t kept = 0;
  for (int i = 0; i < of.position_count; ++i)
    if (of.positions[i] < of.pattern_count) of.positions[kept++] = of.positions[i];
  of.position_count = kept;
  return kept != 0;
}

}  // namespace

extern "C" {

// Nothing to allocate: the loader works with local buffers.
int ULT_Init(void) { return 1; }

void ULT_Cleanup(void) {}

int ULT_Test(void) {
  char id[15];
  // Reads without seeking, so the reader must already be at the start of the file, as it must for
  // ULT_Load.
  if (!_tb_read_string(id, 15, modreader)) return 0;
  return std::memcmp(id, tag, tag_bytes) == 0 && id[14] >= '1' && id[14] <= '4';
}

char *ULT_LoadTitle(void) {
  char title[32];
  modreader->Seek(modreader, 15, SEEK_SET);
  if (!_tb_read_string(title, 32, modreader)) return nullptr;
  return DupStr(title, 32, 1);
}

int ULT_Load(int) {
  char id[15], title[32];
  _tb_read_string(id, 15, modreader);
  _tb_read_string(title, 32, modreader);
  uint8_t lines = byte();
  // One check covers the three reads above, since a byte asked for beyond the end sets the end
  // mark.
  if (at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  char revision = id[14];
  // Revision '1' gives v1.3 and '4' gives v1.6.
  type_text[sizeof type_text - 2] = static_cast<char>(revision + 2);
  of.format_description = DupStr(type_text, sizeof type_text - 1, 1);
  of.initial_speed = 6;
  of.initial_tempo = 125;
  of.restart_position = 0;
  // The comment lies between the line count and the sample count, so it must be read here to reach
  // the latter. At most 255 * 32 = 8160 characters, which fits 16 bits.
  if (revision >= '2' && lines != 0 && !ReadLinedComment(static_cast<uint16_t>(lines * 32), 32)) return 0;

  uint8_t samples = byte();
  if (at_end()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.title = DupStr(title, 32, 1);
  of.instrument_count = of.sample_count = samples;
  if (!read_samples(revision)) return 0;

  if (!AllocPositions(order_bytes)) return 0;
  uint8_t orders[order_bytes];
  _tb_read_string(reinterpret_cast<char *>(orders), order_bytes, modreader);
  of.position_count = order_bytes;
  for (int i = 0; i < order_bytes; ++i) {
    if (orders[i] == end_order) {
      of.positions[i] = 0xFFFF;
      of.position_count = static_cast<uint16_t>(i);
      break;
    }
    of.positions[i] = orders[i];
  }
  // Both counts are stored less one: 3 means 4 channels. A stored 255 wraps to 0 and is refused
  // below.
  int channels = (byte() + 1) & 0xFF;
  of.pattern_count = static_cast<uint16_t>((byte() + 1) & 0xFF);
  // The channel arrays hold 64 entries; a song of no channels or patterns plays nothing.
  if (at_end() || channels == 0 || channels > most_channels || of.pattern_count == 0)
    return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.channel_count = static_cast<uint8_t>(channels);
  if (!keep_playable_positions()) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.track_count = static_cast<uint16_t>(channels * of.pattern_count);
  if (!AllocTracks() || !AllocPatterns()) return 0;
  // Tracks are stored channel by channel, so the table maps each pattern to them: with 10
  // patterns, channel 3 of pattern 2 is track 32.
  for (int t = 0; t < of.pattern_count; ++t)
    for (int c = 0; c < channels; ++c) of.patterns[t * channels + c] = static_cast<uint16_t>(c * of.pattern_count + t);
  if (revision >= '3') {
    for (int c = 0; c < channels; ++c) {
      // A value of 15 gives 240; 16 or more is held at 255. These bytes lie before the tracks, so
      // they must be read first.
      int panning = byte() << 4;
      of.channel_panning[c] = static_cast<uint16_t>(panning < 255 ? panning : 255);
    }
    of.flags |= MODULE_PANNING;
  }
  for (int t = 0; t < of.track_count; ++t) {
    bool cut = false;
    of.tracks[t] = read_track(cut);
    // A null track without the cut flag comes from UniDup, so Tambour_errno is left as it is.
    if (of.tracks[t] == nullptr) return cut ? fail(TAMBOUR_ERR_LOADING_TRACK) : 0;
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_ult = {nullptr,  "ULT",    "ULT (UltraTracker)", ULT_Init,
                           ULT_Test, ULT_Load, ULT_Cleanup,          ULT_LoadTitle};
