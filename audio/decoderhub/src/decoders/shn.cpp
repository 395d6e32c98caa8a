// The SHN decoder: Shorten-compressed audio, channel blocks coded with fixed polynomial or LPC predictors
// and Rice-style residuals, after a verbatim copy of the source's WAVE header.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hub_internal.h"

namespace {

using namespace tone;

// Opens a Shorten stream by reading its header and the embedded WAVE header through a bit reader,
// then decodes it command by command. Each sample command fills one block of one channel in the
// history rows; when the last channel has its block, the frame is interleaved into the spill
// buffer, from which reads are served. Bit position, predictor history, running means and
// undelivered bytes live in ShnState between reads, so the stream has to be consumed strictly in
// order. Rewinding therefore builds a new state from the start of the file.
constexpr uint8_t kMagic[4] = {'a', 'j', 'k', 'g'};
constexpr int kMaxVersion = 3;
constexpr int kInputSize = 512;
constexpr int kMaxFileType = 10;

// Sizes beyond these are not real Shorten streams; refusing them keeps allocations sane.
constexpr uint32_t kMaxChannels = 255;
// Together with the channel limit this keeps the size sums in 32 bits: the largest frame is 2 *
// 255 * 65536 = 33423360 bytes.
constexpr uint32_t kMaxBlockSize = 65536;
constexpr uint32_t kMaxLpcOrder = 1024;
constexpr uint32_t kMaxMeanBlocks = 1024;
constexpr uint32_t kMaxCodeBits = 31;

constexpr int kDefaultBlockSize = 256;
// The third-order predictor looks three samples back, so at least three have to lie in front of a
// block.
constexpr int kMinWrap = 3;
constexpr int kLpcShift = 5;
constexpr int kLpcOffsetV2 = 32;
constexpr int kWaveHeaderBytes = 44;

// Code widths.
constexpr int kCommandBits = 2;
// These widths count just the low bits of a code, whose zero run in front extends the range; that
// is how a command of width 2 can be 9.
constexpr int kEnergyBits = 3;
constexpr int kLpcOrderBits = 2;
constexpr int kCoefficientBits = 5;
constexpr int kBitShiftBits = 2;
constexpr int kVerbatimCountBits = 5;
constexpr int kVerbatimByteBits = 8;
constexpr int kHeaderWidthBits = 2;

// For the first four the number is the count of earlier samples the predictor uses.
enum Command : uint32_t {
  kDiff0 = 0,
  kDiff1 = 1,
  kDiff2 = 2,
  kDiff3 = 3,
  kQuit = 4,
  kBlockSize = 5,
  kBitShift = 6,
  kLpc = 7,
  kZero = 8,
  kVerbatim = 9,
};

enum FileType : int32_t {
  kUlawShorten = 0,
  kS8 = 1,
  kU8 = 2,
  kS16BE = 3,
  kU16BE = 4,
  kS16LE = 5,
  kU16LE = 6,
  kUlaw = 7,
  kUlawShorten2 = 8,
  kAlawShorten = 9,
  kAlaw = 10,
};

// Allocated zero-filled, so pointers not set yet are null and a half-built state can be freed.
struct ShnState {
  int32_t version;
  int32_t file_type;
  int32_t channel_count;
  int32_t block_size;
  // The length the history rows were allocated for; block_size may change later but not beyond
  // this.
  int32_t allocated_block_size;
  int32_t max_lpc_order;
  // Negative for version 0, which has no such field and uses offset 0; 0 keeps the initial mean
  // for good; above 0 it is the number of past block means averaged.
  int32_t mean_blocks;
  int32_t wrap;
  int32_t **history;  // each row points `wrap` values in
  int32_t **means;
  int32_t *coefficients;
  int32_t lpc_offset;
  int32_t bit_shift;
  // Unread bits of bit_word, which are its lowest ones, as bits are taken from the top.
  int32_t bits_left;
  // Unread bytes of input, starting at input_pos.
  int32_t bytes_left;
  uint8_t input[kInputSize];
  int32_t input_pos;
  uint32_t bit_word;
  // Output of one interleaved frame that has not been delivered; the unread bytes start at its
  // front.
  uint8_t *spill;
  uint32_t spill_capacity;
  uint32_t spill_fill;
};

// Rows share one block with their pointer table, so one free per table is enough, even after the
// row pointers have been moved.
void free_state(ShnState *s) {
  if (s == nullptr) return;
  free(s->coefficients);
  free(s->spill);
  free(s->means);
  free(s->history);
  free(s);
}

ShnState *state_of(Tone_Sample *sample) { return static_cast<ShnState *>(sample->internal->private_state); }

// Delivers the next four bytes as a big-endian word. One to three bytes left over at the end of
// the stream count as a failure, as does a read error.
bool shn_word(SDL_RWops *rw, ShnState *s, uint32_t *word) {
  if (s->bytes_left < 4) {
    // Keep the unread bytes in front and fill only the room behind them.
    memmove(s->input, s->input + s->input_pos, s->bytes_left);
    s->input_pos = 0;
    const int got = SDL_RWread(rw, s->input + s->bytes_left, 1, kInputSize - s->bytes_left);
    if (got > 0) s->bytes_left += got;
    if (s->bytes_left < 4) return false;
  }
  const uint8_t *p = s->input + s->input_pos;
  *word = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  s->input_pos += 4;
  s->bytes_left -= 4;
  return true;
}

// Reads a Rice-style code: the zeros before the first 1 bit give the high part, the next n bits
// the low part. With n = 2 the bits 00101 are two zeros, the stop bit and 01, so the value is 2 *
// 4 + 1 = 9, the verbatim command.
bool shn_unsigned(SDL_RWops *rw, ShnState *s, uint32_t n, uint32_t *value) {
  if (n > kMaxCodeBits) return false;
  // The run is bounded so that the result fits in 32 bits.
  const uint32_t max_run = UINT32_MAX >> n;
  uint32_t high = 0;
  for (;;) {
    // A word is fetched when its first bit is needed, so a code that ends on a word boundary reads
    // nothing ahead.
    if (s->bits_left == 0) {
      if (!shn_word(rw, s, &s->bit_word)) return false;
      s->bits_left = 32;
    }
    --s->bits_left;
    if ((s->bit_word >> s->bits_left) & 1) break;
    // With n = 30 the limit is 3, so a fourth zero is refused. It also stops long zero runs in
    // damaged data.
    if (++high > max_run) return false;
  }
  uint32_t low = 0;
  uint32_t need = n;
  while (need > 0) {
    if (s->bits_left == 0) {
      if (!shn_word(rw, s, &s->bit_word)) return false;
      s->bits_left = 32;
    }
    // A low part may straddle two words: with 5 bits needed and 2 left, this pass takes 2 and the
    // next takes 3 from the new word.
    const uint32_t take = need < static_cast<uint32_t>(s->bits_left) ? need : s->bits_left;
    // take is at most 31, so the shifts stay defined.
    const uint32_t bits = (s->bit_word >> (s->bits_left - take)) & ((1u << take) - 1);
    low = low << take | bits;
    s->bits_left -= take;
    need -= take;
  }
  *value = n == 0 ? high : (high << n | low);
  return true;
}

// The lowest bit carries the sign, hence the extra bit of width: codes 0, 1, 2, 3 mean 0, -1, 1,
// -2. The complement lets the negative side reach one further than the positive.
bool shn_signed(SDL_RWops *rw, ShnState *s, uint32_t n, int32_t *value) {
  uint32_t v;
  if (!shn_unsigned(rw, s, n + 1, &v)) return false;
  *value = static_cast<int32_t>((v & 1) ? ~(v >> 1) : (v >> 1));
  return true;
}

// Version 0 uses the fixed width n. Later versions store the width in front of the value and
// ignore n; a stored width above 31 is refused by shn_unsigned.
bool shn_header_uint(SDL_RWops *rw, ShnState *s, uint32_t n, uint32_t *value) {
  if (s->version == 0) return shn_unsigned(rw, s, n, value);
  uint32_t width;
  return shn_unsigned(rw, s, kHeaderWidthBits, &width) && shn_unsigned(rw, s, width, value);
}

bool verbatim_byte(SDL_RWops *rw, ShnState *s, uint32_t *v) { return shn_unsigned(rw, s, kVerbatimByteBits, v); }

// A byte is coded like any other number and can exceed 255 after a longer zero run, so each is
// masked. The first byte read is the low one.
bool shn_le16(SDL_RWops *rw, ShnState *s, uint32_t *v) {
  uint32_t a, b;
  if (!verbatim_byte(rw, s, &a) || !verbatim_byte(rw, s, &b)) return false;
  *v = (a & 0xFF) | (b & 0xFF) << 8;
  return true;
}

bool shn_le32(SDL_RWops *rw, ShnState *s, uint32_t *v) {
  uint32_t lo, hi;
  if (!shn_le16(rw, s, &lo) || !shn_le16(rw, s, &hi)) return false;
  *v = lo | hi << 16;
  return true;
}

// One block holding the row pointers and the rows, each row with room for two more values.
int32_t **alloc_channel_rows(int32_t rows, int32_t length) {
  // Pointers come first and rows behind them, so a single free releases the lot. The header limits
  // keep the block below 68 million bytes.
  const size_t pointers = sizeof(int32_t *) * static_cast<size_t>(rows);
  const size_t row_bytes = sizeof(int32_t) * (static_cast<size_t>(length) + 2);
  auto *block = static_cast<uint8_t *>(calloc(1, pointers + row_bytes * static_cast<size_t>(rows)));
  if (block == nullptr) return nullptr;
  auto **table = reinterpret_cast<int32_t **>(block);
  for (int32_t r = 0; r < rows; ++r) table[r] = reinterpret_cast<int32_t *>(block + pointers + row_bytes * r);
  return table;
}

// Unsigned types rest at mid-scale, so their means start there instead of at 0.
int32_t initial_mean(int32_t type) {
  if (type == kU8) return 0x80;
  if (type == kU16BE || type == kU16LE) return 0x8000;
  return 0;
}

// The G.711 types share the default, since their encoded bytes are delivered as they are, not
// expanded to linear samples.
uint16_t format_of(int32_t type) {
  switch (type) {
    case kS8: return AUDIO_S8;
    case kS16BE: return AUDIO_S16MSB;
    case kU16BE: return AUDIO_U16MSB;
    case kS16LE: return AUDIO_S16LSB;
    case kU16LE: return AUDIO_U16LSB;
    default: return AUDIO_U8;
  }
}

// Frees the half-built state and returns the 0 that shn_open hands on. The state may be null, and
// so is the text where reading the stream failed.
int fail(ShnState *s, const char *text) {
  free_state(s);
  __Tone_SetError(text);
  return 0;
}

// A refusal once the magic number has been read: the stream is a Shorten file this decoder does not take.
int refuse(ShnState *s, const char *text) {
  free_state(s);
  refuse_recognised(text);
  return 0;
}

// Tags are compared as little-endian numbers, first character in the low byte. The four bytes are
// used up whether they match or not.
bool expect_tag(SDL_RWops *rw, ShnState *s, uint32_t tag) {
  uint32_t v;
  return shn_le32(rw, s, &v) && v == tag;
}

// Slides a four-byte window along one byte at a time, so that a false start such as "aajkg" still
// matches. The zeros it starts with cannot match, so four real bytes are needed.
bool find_magic(SDL_RWops *rw) {
  uint8_t window[4] = {0, 0, 0, 0};
  for (;;) {
    memmove(window, window + 1, 3);
    if (!read_exact(rw, &window[3], 1)) return false;
    if (memcmp(window, kMagic, 4) == 0) return true;
  }
}

int shn_open(Tone_Sample *sample, const char *ext) {
  SDL_RWops *rw = sample->internal->stream;
  auto *s = static_cast<ShnState *>(calloc(1, sizeof(ShnState)));
  if (s == nullptr) return fail(nullptr, kOutOfMemory);
  s->file_type = 12;
  s->channel_count = 1;
  s->block_size = kDefaultBlockSize;
  s->mean_blocks = -1;
  uint8_t version;
  // With the matching hint, data in front of the magic number is skipped; without it the stream
  // has to begin with the magic.
  if (__Tone_strcasecmp(ext, "shn") == 0) {
    if (!find_magic(rw) || !read_exact(rw, &version, 1)) return fail(s, nullptr);
  } else {
    uint8_t magic[4];
    if (!read_exact(rw, magic, 4)) return fail(s, nullptr);
    if (memcmp(magic, kMagic, 4) != 0) return fail(s, "SHN: Not a SHN file");
    if (!read_exact(rw, &version, 1)) return fail(s, nullptr);
    if (version > kMaxVersion) return refuse(s, "SHN: Unsupported file version");
  }
  s->version = version;

  uint32_t type, channels;
  if (!shn_header_uint(rw, s, 4, &type) || !shn_header_uint(rw, s, 0, &channels)) return fail(s, nullptr);
  // Checked before the type selects a format, a value range or a table.
  if (type > kMaxFileType) return fail(s, "Sound format unsupported");
  s->file_type = static_cast<int32_t>(type);
  sample->actual.format = format_of(s->file_type);
  // Version 0 has none of these fields and keeps the defaults: blocks of 256, no LPC and no means.
  if (s->version > 0) {
    uint32_t block, lpc, mean, skip, ignored;
    if (!shn_header_uint(rw, s, 8, &block) || !shn_header_uint(rw, s, 2, &lpc) || !shn_header_uint(rw, s, 0, &mean) ||
        !shn_header_uint(rw, s, 1, &skip)) {
      return fail(s, nullptr);
    }
    // Tested while still unsigned and before any allocation; a block size of 0 would also divide
    // by zero when the mean is taken.
    if (block == 0 || block > kMaxBlockSize || lpc > kMaxLpcOrder || mean > kMaxMeanBlocks) {
      return refuse(s, "SHN: Unsupported header values.");
    }
    for (uint32_t i = 0; i < skip; ++i) {
      if (!shn_header_uint(rw, s, 7, &ignored)) return fail(s, nullptr);
    }
    s->block_size = static_cast<int32_t>(block);
    s->max_lpc_order = static_cast<int32_t>(lpc);
    s->mean_blocks = static_cast<int32_t>(mean);
  }
  if (channels == 0 || channels > kMaxChannels) return refuse(s, "SHN: Unsupported header values.");
  s->channel_count = static_cast<int32_t>(channels);
  s->allocated_block_size = s->block_size;

  // An LPC order of 8 needs 8 earlier samples; order 0 still needs the 3 of the fixed predictors.
  s->wrap = s->max_lpc_order > kMinWrap ? s->max_lpc_order : kMinWrap;
  // One slot is needed even without running means, because mean_offset reads slot 0 when the count
  // is 0.
  const int32_t mean_slots = s->mean_blocks > 1 ? s->mean_blocks : 1;
  s->history = alloc_channel_rows(s->channel_count, s->block_size + s->wrap);
  s->means = alloc_channel_rows(s->channel_count, mean_slots);
  if (s->max_lpc_order > 0) {
    s->coefficients = static_cast<int32_t *>(calloc(s->max_lpc_order, sizeof(int32_t)));
  }
  if (s->history == nullptr || s->means == nullptr || (s->max_lpc_order > 0 && s->coefficients == nullptr)) {
    return fail(s, kOutOfMemory);
  }
  // Moving each row pointer makes row[-1] to row[-wrap] the samples before the block, so
  // predictors need no special case at its start.
  for (int32_t c = 0; c < s->channel_count; ++c) {
    s->history[c] += s->wrap;  // rows were zero-filled, so the history in front starts at 0
    for (int32_t m = 0; m < mean_slots; ++m) s->means[c][m] = initial_mean(s->file_type);
  }
  // 32 added before the shift by 5 raises each LPC prediction by exactly 1.
  if (s->version > 1) s->lpc_offset = kLpcOffsetV2;

  uint32_t command, count;
  if (!shn_unsigned(rw, s, kCommandBits, &command)) return fail(s, nullptr);
  if (command != kVerbatim) return refuse(s, "SHN: Expected VERBATIM function");
  if (!shn_unsigned(rw, s, kVerbatimCountBits, &count)) return fail(s, nullptr);
  // RIFF, size and WAVE take 12 bytes, the fmt chunk with its head 24 and the data head 8, which
  // makes 44.
  if (count < kWaveHeaderBytes) return refuse(s, "SHN: No RIFF header.");
  uint32_t v, wave_channels, rate;
  if (!expect_tag(rw, s, fourcc("RIFF"))) return refuse(s, "SHN: No RIFF header.");
  if (!shn_le32(rw, s, &v)) return fail(s, nullptr);
  if (!expect_tag(rw, s, fourcc("WAVE"))) return refuse(s, "SHN: No WAVE header.");
  if (!expect_tag(rw, s, fourcc("fmt "))) return refuse(s, "SHN: No 'fmt ' header.");
  // Just the channel count and rate are kept; the sample format comes from the Shorten file type.
  if (!shn_le32(rw, s, &v) || !shn_le16(rw, s, &v) || !shn_le16(rw, s, &wave_channels) || !shn_le32(rw, s, &rate) ||
      !shn_le32(rw, s, &v) || !shn_le16(rw, s, &v) || !shn_le16(rw, s, &v)) {
    return fail(s, nullptr);
  }
  if (!expect_tag(rw, s, fourcc("data"))) return refuse(s, "SHN: No 'data' header.");
  if (!shn_le32(rw, s, &v)) return fail(s, nullptr);
  // The rest of the verbatim block is skipped by its length.
  for (uint32_t i = kWaveHeaderBytes; i < count; ++i) {
    if (!verbatim_byte(rw, s, &v)) return fail(s, nullptr);
  }
  // The blocks go round the stream's channels: a header that counts others would play them as other frames.
  if (wave_channels != static_cast<uint32_t>(s->channel_count)) return refuse(s, "SHN: Channel counts disagree.");
  sample->actual.channels = static_cast<uint8_t>(wave_channels);
  sample->actual.rate = rate;
  // Set once nothing can fail any more, so that the failure paths above can free the state without
  // leaving a pointer to it behind.
  sample->internal->private_state = s;
  sample->flags = 0;
  return 1;
}

void shn_close(Tone_Sample *sample) { free_state(state_of(sample)); }

// G.711 mu-law of a 16-bit linear value.
constexpr uint8_t ulaw_encode(int32_t x) {
  constexpr int32_t kBias = 0x84;
  // The clip level plus the bias is 0x7FFF, so the biased value fits 15 bits and the exponent
  // stays at 7 or below.
  constexpr int32_t kClip = 0x7F7B;
  if (x > 0x7FFF) x = 0x7FFF;
  int sign = 0;
  if (x < 0) {
    sign = 0x80;
    x = -x;
  }
  if (x > kClip) x = kClip;
  // The bias makes sure that top is at least 1. For x = 1000 the value is 1132, top 8, exponent 3
  // and mantissa 1, so the byte is the complement of 0x31, 0xCE.
  const int32_t value = x + kBias;
  const int32_t top = (value >> 7) & 0xFF;
  int e = 0;
  while ((top >> (e + 1)) != 0) ++e;
  const int32_t mantissa = (value >> (e + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | e << 4 | mantissa));
}

// The 16-bit linear value of a mu-law byte.
constexpr int32_t ulaw_decode(uint8_t byte) {
  const int code = static_cast<uint8_t>(~byte);
  const int32_t e = (code >> 4) & 7;
  // Undoes the bias after scaling: 0xCE gives (8 + 132) * 8 - 132 = 988, the level that stands for
  // 1000.
  const int32_t magnitude = ((((code & 0x0F) << 3) + 0x84) << e) - 0x84;
  return (code & 0x80) != 0 ? -magnitude : magnitude;
}

constexpr int kUlawRows = 13;  // bit shifts 0 to 12
constexpr int kHalf = 128;

// The values a file type's output form holds, and the largest bit shift that leaves any of its bits: the
// G.711 types take 13-bit values, the Shorten mu-law variants their codes (whose table rows end at 12).
struct ValueRange {
  int32_t low, high;
  uint32_t max_shift;
};

// shn_read checks a new bit shift against max_shift, and emit_frame holds values to the range. A
// 16-bit type allows shift 15, which leaves one bit.
constexpr ValueRange range_of(int32_t type) {
  switch (type) {
    case kUlawShorten:
    case kUlawShorten2: return {-kHalf, kHalf - 1, kUlawRows - 1};
    case kS8:
    case kAlawShorten: return {-128, 127, 7};
    case kU8: return {0, 255, 7};
    case kS16BE:
    case kS16LE: return {-32768, 32767, 15};
    case kU16BE:
    case kU16LE: return {0, 65535, 15};
    default: return {-4096, 4095, 12};  // mu-law, A-law
  }
}

// The Shorten variants' mu-law mapping, indexed by [bit shift][value + 128]. A file coded with a bit
// shift s dropped the s low bits of each sample's linear value and re-quantised the rest to a mu-law
// code; its values name those codes, and the row gives for each the byte nearest zero of the ones that
// re-quantise to it. The n codes of one sign fill n places of their half: non-negative codes are the
// values themselves, negative code c sits at place (start - c) mod n from the bottom, with start =
// (128 - n) / 2, so that row 0 is the plain mapping. Places past n wrap.
struct UlawRows {
  uint8_t row[kUlawRows][2 * kHalf];
};

constexpr UlawRows build_ulaw_rows() {
  UlawRows t{};
  for (int shift = 0; shift < kUlawRows; ++shift) {
    for (const bool negative : {true, false}) {
      uint8_t nearest[kHalf]{};
      bool seen[kHalf]{};
      int codes = 0;
      // The bytes of one sign from the smallest magnitude up: 0x7F down to 0x00, or 0xFF down to 0x80.
      const int quietest = negative ? 0x7F : 0xFF;
      // Going outward from the quietest byte means that the first byte found for a code is the one
      // nearest zero, and later ones leave it alone.
      for (int k = 0; k < kHalf; ++k) {
        const auto byte = static_cast<uint8_t>(quietest - k);
        const int32_t linear = ulaw_decode(byte) >> 3;  // the 13-bit value, as the G.711 encoders here take
        const int code = static_cast<uint8_t>(~ulaw_encode((linear >> shift) * 8)) & 0x7F;
        if (!seen[code]) {
          seen[code] = true;
          nearest[code] = byte;
        }
        if (code >= codes) codes = code + 1;
      }
      const int start = (kHalf - codes) / 2;
      for (int place = 0; place < kHalf; ++place) {
        if (negative) {
          // The remainder of a negative number is negative in C++, so codes is added before the
          // second one: with 128 codes, start 0 and place 1 the result is 127.
          t.row[shift][place] = nearest[((start - place) % codes + codes) % codes];
        } else {
          t.row[shift][kHalf + place] = nearest[place % codes];
        }
      }
    }
  }
  return t;
}

constexpr UlawRows kUlawShortenRows = build_ulaw_rows();

// Magnitudes past the clip level all encode alike, so the 13-bit value may be cut to 16 bits first.
uint8_t g711_ulaw(int32_t v) {
  return ulaw_encode(static_cast<int32_t>(std::clamp<int64_t>(v * int64_t{8}, -0x8000, 0x7FFF)));
}

uint8_t g711_alaw(int32_t v) {
  // Upper ends of the eight segments of 13-bit magnitudes. For v = 100 the segment is 2 and the
  // step bits are (100 >> 2) & 15 = 9, so the byte is 0x29 ^ 0xD5 = 0xFC.
  constexpr int kEnds[8] = {31, 63, 127, 255, 511, 1023, 2047, 4095};
  int64_t x = static_cast<int64_t>(v) * 8;
  if (x > 0x7FFF) x = 0x7FFF;
  int value = static_cast<int>(x >> 3);
  int mask = 0xD5;
  if (value < 0) {
    mask = 0x55;
    // The complement sends -1 to 0 and -4096 to 4095, so both signs use the same segment ends.
    value = ~value;
  }
  int segment = 0;
  while (segment < 8 && value > kEnds[segment]) ++segment;
  if (segment == 8) return static_cast<uint8_t>(0x7F ^ mask);
  // The two lowest segments have the same step size.
  const int shift = segment < 2 ? 1 : segment;
  return static_cast<uint8_t>(((segment << 4) | ((value >> shift) & 0x0F)) ^ mask);
}

// Writes one value, within the type's range, in the file type's output form.
void put_value(uint8_t *out, int32_t type, int32_t shift, int32_t v) {
  switch (type) {
    case kUlawShorten: out[0] = kUlawShortenRows.row[shift][v + kHalf]; return;
    // This variant gives negative zero the value -1 and moves the other negative codes down by
    // one: at shift 0, -1 is 0x7F, -2 is 0x7E and -128 is 0x00. In the first variant 0x7F belongs
    // to -128 and -1 is 0x7E.
    case kUlawShorten2:
      out[0] = v == -1 ? 0x7F : kUlawShortenRows.row[shift][v < 0 ? v + kHalf + 1 : v + kHalf];
      return;
    case kS8:
    case kU8: out[0] = static_cast<uint8_t>(v); return;
    case kUlaw: out[0] = g711_ulaw(v); return;
    // Negative values continue behind the 128 positive codes: -1 becomes 128 and then 0x55.
    case kAlawShorten: out[0] = static_cast<uint8_t>((v >= 0 ? v : 127 - v) ^ 0xD5); return;
    case kAlaw: out[0] = g711_alaw(v); return;
    default: break;
  }
  // Signed and unsigned types share the same 16-bit pattern; the bytes are placed by the file
  // type, not by the machine's own order.
  const auto u = static_cast<uint16_t>(v);
  const bool big = type == kS16BE || type == kU16BE;
  out[big ? 0 : 1] = static_cast<uint8_t>(u >> 8);
  out[big ? 1 : 0] = static_cast<uint8_t>(u);
}

bool is_shorten_ulaw(int32_t type) { return type == kUlawShorten || type == kUlawShorten2; }

// Predictions are summed in 64 bits and cut to the low 32 here, so that 0x80000000 becomes
// -2147483648 instead of overflowing.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Gives the level that a block's zero-order and LPC predictions are measured from.
int32_t mean_offset(const ShnState *s, int32_t channel) {
  if (s->mean_blocks == 0) return s->means[channel][0];
  if (s->mean_blocks < 0) return 0;
  int64_t sum = 0;
  for (int32_t m = 0; m < s->mean_blocks; ++m) sum += s->means[channel][m];
  // Later versions round by half the count: a sum of 10 over 4 blocks gives 12 / 4 = 3, not 2.
  if (s->version > 1) sum += s->mean_blocks / 2;
  int64_t mean = sum / s->mean_blocks;
  if (s->version > 1) mean >>= s->bit_shift;
  return wrap32(mean);
}

// Decodes one block of one channel into its history row, then records the block's mean and moves
// its last samples in front of the row for the next block. The stream holds the residual width
// first, then for LPC the order and coefficients, then one residual per sample.
bool decode_block(SDL_RWops *rw, ShnState *s, uint32_t command, int32_t channel) {
  int32_t *row = s->history[channel];
  const int32_t n = s->block_size;
  int32_t energy = 0;
  if (command != kZero) {
    uint32_t coded;
    if (!shn_unsigned(rw, s, kEnergyBits, &coded)) return false;
    energy = static_cast<int32_t>(coded) - (s->version == 0 ? 1 : 0);
    // shn_signed adds a bit for the sign, so 30 is the widest residual that stays within the
    // 31-bit limit. In version 0 a coded 0 becomes -1 and is refused here.
    if (energy < 0 || energy >= static_cast<int32_t>(kMaxCodeBits)) {
      __Tone_SetError("SHN: Bad residual width.");
      return false;
    }
  }
  const int32_t offset = mean_offset(s, channel);
  int32_t r;
  switch (command) {
    case kDiff0:
    case kDiff1:
    case kDiff2:
    case kDiff3:
      for (int32_t i = 0; i < n; ++i) {
        if (!shn_signed(rw, s, energy, &r)) return false;
        // The orders extend a constant, a line and a parabola: after 10, 13 the second order
        // predicts 16, and after 10, 13, 18 the third predicts 3 * (18 - 13) + 10 = 25.
        int64_t p;
        if (command == kDiff0) p = offset;
        else if (command == kDiff1) p = row[i - 1];
        else if (command == kDiff2) p = 2 * static_cast<int64_t>(row[i - 1]) - row[i - 2];
        else p = 3 * (static_cast<int64_t>(row[i - 1]) - row[i - 2]) + row[i - 3];
        row[i] = wrap32(p + r);
      }
      break;
    case kLpc: {
      uint32_t order;
      if (!shn_unsigned(rw, s, kLpcOrderBits, &order)) return false;
      // The coefficient array and the samples in front of the row are sized for max_lpc_order.
      if (order > static_cast<uint32_t>(s->max_lpc_order)) {
        __Tone_SetError("SHN: LPC order too large.");
        return false;
      }
      for (uint32_t j = 0; j < order; ++j) {
        if (!shn_signed(rw, s, kCoefficientBits, &s->coefficients[j])) return false;
      }
      // The filter works on samples with the mean taken off; the mean is put back on the new block
      // once all of it is decoded, since later samples are predicted from earlier ones.
      for (int32_t j = 1; j <= static_cast<int32_t>(order); ++j)
        row[-j] = wrap32(static_cast<int64_t>(row[-j]) - offset);
      for (int32_t i = 0; i < n; ++i) {
        if (!shn_signed(rw, s, energy, &r)) return false;
        // Coefficients count in 32nds: 64 and -32 after samples 13 and 10 give 512 >> 5 = 16 when
        // the offset is 0.
        int64_t sum = s->lpc_offset;
        for (uint32_t j = 0; j < order; ++j)
          sum += static_cast<int64_t>(s->coefficients[j]) * row[i - 1 - static_cast<int32_t>(j)];
        row[i] = wrap32(r + (sum >> kLpcShift));
      }
      if (offset != 0) {
        for (int32_t i = 0; i < n; ++i) row[i] = wrap32(static_cast<int64_t>(row[i]) + offset);
      }
      break;
    }
    default:  // zero
      for (int32_t i = 0; i < n; ++i) row[i] = 0;
      break;
  }
  if (s->mean_blocks > 0) {
    int64_t sum = s->version > 1 ? n / 2 : 0;
    for (int32_t i = 0; i < n; ++i) sum += row[i];
    int32_t *means = s->means[channel];
    // The oldest mean drops off the front and the new one goes last.
    memmove(means, means + 1, sizeof(int32_t) * static_cast<size_t>(s->mean_blocks - 1));
    int64_t mean = sum / n;
    // Means are stored at full scale and mean_offset shifts them back, so they survive a change of
    // shift: a mean of 10 at shift 2 is kept as 40 and read as 20 at shift 1.
    if (s->version > 1) mean = static_cast<int64_t>(static_cast<uint64_t>(mean) << s->bit_shift);
    means[s->mean_blocks - 1] = wrap32(mean);
  }
  // Blocks shorter than the history keep the older values in front.
  if (n >= s->wrap) {
    for (int32_t k = 1; k <= s->wrap; ++k) row[-k] = row[n - k];
  } else {
    // With 2 new samples and a wrap of 3, the places -3, -2, -1 receive the samples from -1, 0 and
    // 1.
    memmove(row - s->wrap, row - s->wrap + n, sizeof(int32_t) * static_cast<size_t>(s->wrap));
  }
  return true;
}

// Moves what does not fit to the front of the spill, where the next read begins. The early return
// also covers a spill that has not been allocated yet.
uint32_t take_spill(ShnState *s, uint8_t *dst, uint32_t room) {
  const uint32_t n = s->spill_fill < room ? s->spill_fill : room;
  if (n == 0) return 0;
  memcpy(dst, s->spill, n);
  memmove(s->spill, s->spill + n, s->spill_fill - n);
  s->spill_fill -= n;
  return n;
}

// Interleaves the frame into the spill; false with a text when it cannot.
bool emit_frame(ShnState *s) {
  const uint32_t sample_bytes = format_bits(format_of(s->file_type)) / 8;
  const uint32_t need = sample_bytes * s->channel_count * s->block_size;
  // The spill grows but does not shrink. If realloc fails, the old block still belongs to the
  // state and is freed with it.
  if (need > s->spill_capacity) {
    auto *grown = static_cast<uint8_t *>(realloc(s->spill, need));
    if (grown == nullptr) {
      __Tone_SetError(kOutOfMemory);
      return false;
    }
    s->spill = grown;
    s->spill_capacity = need;
  }
  // Writing from the front loses nothing: shn_read decodes on just when the spill has been
  // emptied.
  uint8_t *out = s->spill;
  const bool shorten_ulaw = is_shorten_ulaw(s->file_type);
  const ValueRange range = range_of(s->file_type);
  for (int32_t i = 0; i < s->block_size; ++i) {
    for (int32_t c = 0; c < s->channel_count; ++c) {
      int32_t v = s->history[c][i];
      if (shorten_ulaw) {
        // A code names a table place: there is none to hold an unknown one at.
        if (v < range.low || v > range.high) {
          __Tone_SetError("SHN: Sample out of range.");
          return false;
        }
      } else {
        // The shift is at most 15, so the product stays within 47 bits.
        const int64_t shifted = static_cast<int64_t>(v) * (int64_t{1} << s->bit_shift);
        // Restores the bits the encoder dropped and clips: 20000 at shift 1 would be 40000 and
        // becomes 32767 in a signed 16-bit file.
        v = static_cast<int32_t>(std::clamp<int64_t>(shifted, range.low, range.high));
      }
      // Shorten mu-law values arrive here unshifted, as the shift selects their table row instead.
      put_value(out, s->file_type, s->bit_shift, v);
      out += sample_bytes;
    }
  }
  s->spill_fill = need;
  return true;
}

uint32_t shn_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  ShnState *s = state_of(sample);
  SDL_RWops *rw = in->stream;
  auto *buffer = static_cast<uint8_t *>(in->buffer);
  const uint32_t size = in->buffer_size;
  uint32_t delivered = take_spill(s, buffer, size);
  // Starting at channel 0 is right for each read, because the loop condition can turn false only
  // after a whole frame has been emitted.
  int32_t channel = 0;
  // Captures by reference, so the count returned is the one at the time of the failure, and bytes
  // already in the buffer still count.
  auto error = [&] {
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return delivered;
  };
  while (delivered < size) {
    uint32_t command, value;
    // A stream that stops without a quit command ends here as an error, not as a normal end.
    if (!shn_unsigned(rw, s, kCommandBits, &command)) return error();
    switch (command) {
      case kQuit: sample->flags |= TONE_SAMPLEFLAG_EOF; return delivered;
      case kBlockSize: {
        // Finds the whole part of the base-2 logarithm, 8 for a block size of 256. It serves as
        // the code width in version 0.
        uint32_t log2 = 0;
        while ((2u << log2) <= static_cast<uint32_t>(s->block_size)) ++log2;
        if (!shn_header_uint(rw, s, log2, &value)) return error();
        // The rows cannot hold more than the first block size; a smaller one may later grow back
        // up to it.
        if (value == 0 || value > static_cast<uint32_t>(s->allocated_block_size)) {
          __Tone_SetError("SHN: Block size too large.");
          return error();
        }
        s->block_size = static_cast<int32_t>(value);
        continue;
      }
      case kBitShift:
        if (!shn_unsigned(rw, s, kBitShiftBits, &value)) return error();
        // Also keeps the shift within the rows of the mu-law table.
        if (value > range_of(s->file_type).max_shift) {
          __Tone_SetError("SHN: Unsupported bit shift.");
          return error();
        }
        s->bit_shift = static_cast<int32_t>(value);
        continue;
      // Bytes copied from the source file's other chunks are read past, not delivered as audio.
      case kVerbatim: {
        uint32_t count;
        if (!shn_unsigned(rw, s, kVerbatimCountBits, &count)) return error();
        for (uint32_t i = 0; i < count; ++i) {
          if (!verbatim_byte(rw, s, &value)) return error();
        }
        continue;
      }
      // Just these commands reach decode_block and advance the channel; the others continue the
      // loop with the same channel.
      case kDiff0:
      case kDiff1:
      case kDiff2:
      case kDiff3:
      case kLpc:
      case kZero: break;
      default: __Tone_SetError("SHN: Unhandled function."); return error();
    }
    if (!decode_block(rw, s, command, channel)) return error();
    // Samples can be interleaved once every channel has its block of the frame.
    if (channel == s->channel_count - 1) {
      if (!emit_frame(s)) return error();
      delivered += take_spill(s, buffer + delivered, size - delivered);
    }
    channel = (channel + 1) % s->channel_count;
  }
  return delivered;
}

// Decoding cannot step backwards, so the state is dropped, undelivered bytes included, and the
// headers are parsed again.
int shn_rewind(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  if (SDL_RWseek(in->stream, 0, RW_SEEK_SET) != 0) {
    __Tone_SetError(kIoError);
    return 0;
  }
  free_state(state_of(sample));
  // If reopening fails, the pointer stays null and a later close frees nothing twice.
  in->private_state = nullptr;
  return shn_open(sample, "SHN");
}

int shn_seek(Tone_Sample *, uint32_t) {
  __Tone_SetError("SHN: Seeking not implemented");
  return 0;
}

int shn_init() { return 1; }
void shn_quit() {}

const char *shn_extensions[] = {"SHN", nullptr};

}  // namespace

// A const object at namespace scope is local to its file by default; the extern makes this table
// visible to the rest of the program.
extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_SHN = {
    {shn_extensions, "Shorten-compressed audio data", kAuthor, kWebAddress},
    shn_init,
    shn_quit,
    shn_open,
    shn_close,
    shn_read,
    shn_rewind,
    shn_seek};
