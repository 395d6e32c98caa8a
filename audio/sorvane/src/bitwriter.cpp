// The bit writer: bit fields MSB first into a 32-bit accumulator, complete words stored in stream byte
// order in a buffer that grows in 1024-word steps and never shrinks, so finished units go out uncopied.
#include <cstdlib>

#include "sorvane.h"

// Packs bit fields into a growing byte stream and hands it out in place. Each write first makes
// room, then shifts its bits into the accumulator; when 32 are pending, the word is byte-swapped
// and appended to the buffer. Unary, Rice and UTF-8 style codes are built on the same raw and
// zero-run steps. The CRC and buffer getters place the pending bytes after the stored words
// without consuming them, so writing can go on afterwards, but they fail unless the position is
// byte aligned.
struct FLAC__BitWriter {
  FLAC__uint32 *buffer;
  // Bits above the pending ones may be left over from earlier values. They are shifted out before
  // a word is stored, so the writes need not clear them.
  FLAC__uint32 accum;  // pending bits, right-justified
  FLAC__uint32 capacity;  // words
  FLAC__uint32 words;  // complete words stored
  FLAC__uint32 bits;  // pending bits, 0 to 31
};

namespace {

constexpr FLAC__uint32 kInitialWords = 8192;
constexpr FLAC__uint32 kGrowWords = 1024;
constexpr unsigned kWordBits = 32;

inline FLAC__uint32 host_to_stream(FLAC__uint32 w) { return __builtin_bswap32(w); }

// Room for `bits` more bits; the buffer is unchanged when it cannot grow.
bool grow(FLAC__BitWriter *bw, FLAC__uint64 bits) {
  const FLAC__uint64 needed = bw->words + (bw->bits + bits + kWordBits - 1) / kWordBits;
  if (bw->capacity >= needed) return true;
  FLAC__uint64 capacity = needed;
  // Rounds the growth up to whole steps: from 8192 words, a need of 8193 gives over = 1 and a new
  // capacity of 9216.
  const FLAC__uint64 over = (capacity - bw->capacity) % kGrowWords;
  if (over != 0) capacity += kGrowWords - over;
  // Keeps the buffer's size in bytes within 32 bits, which byte_count relies on.
  if (capacity > 0xFFFFFFFFu / sizeof(FLAC__uint32)) return false;
  auto *p = static_cast<FLAC__uint32 *>(realloc(bw->buffer, capacity * sizeof(FLAC__uint32)));
  // A failed realloc leaves the old block valid, so buffer and capacity are replaced only after
  // this test.
  if (p == nullptr) return false;
  bw->buffer = p;
  bw->capacity = static_cast<FLAC__uint32>(capacity);
  return true;
}

// The cheap test of every write: counting bits as if they were words over-estimates the room needed.
inline bool room(FLAC__BitWriter *bw, FLAC__uint64 bits) { return bw->capacity > bw->words + bits || grow(bw, bits); }

// Does no bounds check; the caller must have made room.
inline void put_word(FLAC__BitWriter *bw, FLAC__uint32 w) { bw->buffer[bw->words++] = host_to_stream(w); }

// `b` bits (1 to 32) of v, room already made.
inline void put_bits(FLAC__BitWriter *bw, FLAC__uint32 v, unsigned b) {
  // v must have no bits set above its low b, as it is ORed in unmasked and stray bits would
  // corrupt those already pending.
  const unsigned left = kWordBits - bw->bits;
  if (b < left) {
    bw->accum = (bw->accum << b) | v;
    bw->bits += b;
  } else if (bw->bits > 0) {
    // The value completes the word and its low b - left bits stay pending. With 28 bits pending
    // and b = 8, left is 4: the top 4 bits of v finish the word and the other 4 remain.
    bw->accum = (bw->accum << left) | (v >> (b - left));
    put_word(bw, bw->accum);
    bw->bits = b - left;
    bw->accum = v;
  } else {
    // Only b = 32 on an empty accumulator gets here; it is kept apart because shifting accum by 32
    // would be undefined.
    put_word(bw, v);
    bw->accum = v;
  }
}

inline void put_zeroes(FLAC__BitWriter *bw, FLAC__uint32 n) {
  if (n == 0) return;
  // Fills up the pending word first, so that the loop below can store whole zero words; what
  // remains, under 32 bits, becomes the new pending count.
  if (bw->bits > 0) {
    const unsigned k = kWordBits - bw->bits < n ? kWordBits - bw->bits : n;
    bw->accum = k == kWordBits ? 0 : bw->accum << k;
    bw->bits += k;
    n -= k;
    if (bw->bits < kWordBits) return;
    put_word(bw, bw->accum);
    bw->bits = 0;
  }
  for (; n >= kWordBits; n -= kWordBits) put_word(bw, 0);
  bw->accum = 0;
  bw->bits = n;
}

// Interleaves the signs so that small magnitudes give small codes: 0, -1, 1, -2 become 0, 1, 2, 3.
// The reader's fold_rice is the inverse, so the two must change together.
inline FLAC__uint32 fold(FLAC__int32 v) {
  return (static_cast<FLAC__uint32>(v) << 1) ^ static_cast<FLAC__uint32>(v >> 31);
}

// Stores the pending bits, left-justified, after the complete words (not counted as one).
bool prepare_bytes(FLAC__BitWriter *bw) {
  if (bw->bits % 8 != 0) return false;
  if (bw->bits > 0) {
    if (bw->words == bw->capacity && !grow(bw, kWordBits)) return false;
    // The accumulator and counts stay as they are, so later writes continue from here and the
    // finished word overwrites this partial one.
    bw->buffer[bw->words] = host_to_stream(bw->accum << (kWordBits - bw->bits));
  }
  return true;
}

const FLAC__byte *bytes_of(const FLAC__BitWriter *bw) { return reinterpret_cast<const FLAC__byte *>(bw->buffer); }
FLAC__uint32 byte_count(const FLAC__BitWriter *bw) { return bw->words * 4 + bw->bits / 8; }

}  // namespace

extern "C" {

FLAC__BitWriter *FLAC__bitwriter_new(void) {
  return static_cast<FLAC__BitWriter *>(calloc(1, sizeof(FLAC__BitWriter)));
}

void FLAC__bitwriter_delete(FLAC__BitWriter *bw) {
  if (bw == nullptr) return;
  FLAC__bitwriter_free(bw);
  free(bw);
}

// Overwrites the buffer pointer without freeing it, so a writer already initialised must go
// through FLAC__bitwriter_free first.
FLAC__bool FLAC__bitwriter_init(FLAC__BitWriter *bw) {
  bw->words = bw->bits = 0;
  bw->capacity = kInitialWords;
  bw->buffer = static_cast<FLAC__uint32 *>(malloc(sizeof(FLAC__uint32) * kInitialWords));
  if (bw->buffer == nullptr) {
    bw->capacity = 0;
    return false;
  }
  return true;
}

void FLAC__bitwriter_free(FLAC__BitWriter *bw) {
  free(bw->buffer);
  bw->buffer = nullptr;
  bw->capacity = bw->words = bw->bits = 0;
}

// Keeps the buffer and its capacity for the next unit; accum needs no reset because a zero bit
// count makes its contents stale.
void FLAC__bitwriter_clear(FLAC__BitWriter *bw) { bw->words = bw->bits = 0; }

void FLAC__bitwriter_dump(const FLAC__BitWriter *bw, FILE *out) {
  if (bw == nullptr) {
    fprintf(out, "bitwriter is NULL\n");
    return;
  }
  fprintf(out, "bitwriter: capacity=%u words=%u bits=%u total_bits=%u\n", bw->capacity, bw->words, bw->bits,
          bw->words * kWordBits + bw->bits);
  FLAC__uint32 i = 0;
  for (; i < bw->words; ++i) {
    fprintf(out, "%08X: ", i);
    // Swapped back to host order so that the digits print in stream order.
    const FLAC__uint32 w = host_to_stream(bw->buffer[i]);
    for (unsigned j = 0; j < kWordBits; ++j) fprintf(out, "%01u", (w >> (kWordBits - 1 - j)) & 1u);
    fprintf(out, "\n");
  }
  if (bw->bits > 0) {
    fprintf(out, "%08X: ", i);
    for (unsigned j = 0; j < bw->bits; ++j) fprintf(out, "%01u", (bw->accum >> (bw->bits - 1 - j)) & 1u);
    fprintf(out, "\n");
  }
}

// Runs over all bytes since the last init or clear, so clear must come before the first bit the
// checksum is to cover.
FLAC__bool FLAC__bitwriter_get_write_crc16(FLAC__BitWriter *bw, FLAC__uint16 *crc) {
  if (!prepare_bytes(bw)) return false;
  *crc = static_cast<FLAC__uint16>(FLAC__crc16(bytes_of(bw), byte_count(bw)));
  return true;
}

FLAC__bool FLAC__bitwriter_get_write_crc8(FLAC__BitWriter *bw, FLAC__byte *crc) {
  if (!prepare_bytes(bw)) return false;
  *crc = FLAC__crc8(bytes_of(bw), byte_count(bw));
  return true;
}

FLAC__bool FLAC__bitwriter_is_byte_aligned(const FLAC__BitWriter *bw) { return bw->bits % 8 == 0; }

unsigned FLAC__bitwriter_get_input_bits_unconsumed(const FLAC__BitWriter *bw) {
  return bw->words * kWordBits + bw->bits;
}

// The pointer is to the writer's own buffer: the caller must not free it, and a later write may
// move the block when it grows.
FLAC__bool FLAC__bitwriter_get_buffer(FLAC__BitWriter *bw, const FLAC__byte **buffer, size_t *bytes) {
  if (!prepare_bytes(bw)) return false;
  *buffer = bytes_of(bw);
  *bytes = byte_count(bw);
  return true;
}

void FLAC__bitwriter_release_buffer(FLAC__BitWriter *) {}

FLAC__bool FLAC__bitwriter_write_zeroes(FLAC__BitWriter *bw, unsigned bits) {
  if (bits == 0) return true;
  if (!room(bw, bits)) return false;
  put_zeroes(bw, bits);
  return true;
}

FLAC__bool FLAC__bitwriter_zero_pad_to_byte_boundary(FLAC__BitWriter *bw) {
  return bw->bits % 8 == 0 ? true : FLAC__bitwriter_write_zeroes(bw, 8 - bw->bits % 8);
}

// Bits of val above the low `bits` must be zero, and `bits` at most 32. If no room can be made,
// nothing is written.
FLAC__bool FLAC__bitwriter_write_raw_uint32(FLAC__BitWriter *bw, FLAC__uint32 val, unsigned bits) {
  if (bits == 0) return true;
  if (!room(bw, bits)) return false;
  put_bits(bw, val, bits);
  return true;
}

FLAC__bool FLAC__bitwriter_write_raw_int32(FLAC__BitWriter *bw, FLAC__int32 val, unsigned bits) {
  FLAC__uint32 u = static_cast<FLAC__uint32>(val);
  // Drops the sign extension that put_bits would not tolerate: -1 in 4 bits becomes 0xF. A full
  // 32-bit field skips the mask, since a shift by 32 is undefined.
  if (bits < kWordBits) u &= ~(0xFFFFFFFFu << bits);
  return FLAC__bitwriter_write_raw_uint32(bw, u, bits);
}

FLAC__bool FLAC__bitwriter_write_raw_uint64(FLAC__BitWriter *bw, FLAC__uint64 val, unsigned bits) {
  if (bits > 32) {
    // The high part goes first to keep MSB order: a 36-bit field is 4 bits, then 32. If the second
    // write fails, the first stays in the stream.
    return FLAC__bitwriter_write_raw_uint32(bw, static_cast<FLAC__uint32>(val >> 32), bits - 32) &&
           FLAC__bitwriter_write_raw_uint32(bw, static_cast<FLAC__uint32>(val), 32);
  }
  return FLAC__bitwriter_write_raw_uint32(bw, static_cast<FLAC__uint32>(val), bits);
}

FLAC__bool FLAC__bitwriter_write_raw_uint32_little_endian(FLAC__BitWriter *bw, FLAC__uint32 val) {
  for (unsigned i = 0; i < 4; ++i)
    if (!FLAC__bitwriter_write_raw_uint32(bw, (val >> (8 * i)) & 0xFF, 8)) return false;
  return true;
}

FLAC__bool FLAC__bitwriter_write_byte_block(FLAC__BitWriter *bw, const FLAC__byte vals[], unsigned nvals) {
  for (unsigned i = 0; i < nvals; ++i)
    if (!FLAC__bitwriter_write_raw_uint32(bw, vals[i], 8)) return false;
  return true;
}

FLAC__bool FLAC__bitwriter_write_unary_unsigned(FLAC__BitWriter *bw, unsigned val) {
  // The value 1 in val + 1 bits is already val zeros and the stop bit: 3 gives 0001. From 32 on,
  // the code is too wide for one field.
  if (val < kWordBits) return FLAC__bitwriter_write_raw_uint32(bw, 1, val + 1);
  return FLAC__bitwriter_write_zeroes(bw, val) && FLAC__bitwriter_write_raw_uint32(bw, 1, 1);
}

// Must agree with the length FLAC__bitwriter_write_rice_signed produces: stop bit, low bits, then
// the unary zeros.
unsigned FLAC__bitwriter_rice_bits(FLAC__int32 val, unsigned parameter) {
  return 1 + parameter + (fold(val) >> parameter);
}

FLAC__bool FLAC__bitwriter_write_rice_signed(FLAC__BitWriter *bw, FLAC__int32 val, unsigned parameter) {
  const FLAC__uint32 u = fold(val);
  const FLAC__uint32 msbs = u >> parameter;
  // Stop bit with the low bits behind it. For -3 and parameter 1, fold gives 5, msbs is 2 and
  // pattern is binary 11; written in 4 bits it is 0011. The parameter must stay below 32 for the
  // shift to be defined.
  const FLAC__uint32 pattern = (1u << parameter) | (u & ((1u << parameter) - 1));
  if (static_cast<FLAC__uint64>(msbs) + parameter + 1 <= kWordBits)
    return FLAC__bitwriter_write_raw_uint32(bw, pattern, msbs + parameter + 1);
  return FLAC__bitwriter_write_zeroes(bw, msbs) && FLAC__bitwriter_write_raw_uint32(bw, pattern, parameter + 1);
}

// The hot loop of encoding: a code that fits the accumulator goes in at once; longer ones are zeros then
// the stop bit with the low bits.
FLAC__bool FLAC__bitwriter_write_rice_signed_block(FLAC__BitWriter *bw, const FLAC__int32 *vals, unsigned nvals,
                                                   unsigned parameter) {
  const FLAC__uint32 stop = 1u << parameter;
  const FLAC__uint32 low = stop - 1;
  for (unsigned i = 0; i < nvals; ++i) {
    const FLAC__uint32 u = fold(vals[i]);
    const FLAC__uint32 msbs = u >> parameter;
    const FLAC__uint32 pattern = stop | (u & low);
    // Summed in 64 bits because msbs can be close to the 32-bit limit when the parameter is 0.
    const FLAC__uint64 total = static_cast<FLAC__uint64>(msbs) + parameter + 1;
    // A word with pending bits was given its room when it was begun, so no test is needed here.
    // Stopping at 31 bits means no word has to be stored on this path.
    if (bw->bits > 0 && bw->bits + total <= kWordBits - 1) {
      bw->accum = (bw->accum << total) | pattern;
      bw->bits += static_cast<FLAC__uint32>(total);
      continue;
    }
    // The parameter can be left out of the quick test: it is below 32, and the strict margin
    // covers it. The exact total goes to grow.
    if (bw->capacity <= bw->words + bw->bits + msbs + 1 && !grow(bw, total)) return false;
    put_zeroes(bw, msbs);
    put_bits(bw, pattern, parameter + 1);
  }
  return true;
}

FLAC__bool FLAC__bitwriter_write_utf8_uint32(FLAC__BitWriter *bw, FLAC__uint32 val) {
  // The mask limits the code to five continuation bytes, the longest the 32-bit reader accepts.
  return FLAC__bitwriter_write_utf8_uint64(bw, val & 0x7FFFFFFFu);
}

FLAC__bool FLAC__bitwriter_write_utf8_uint64(FLAC__BitWriter *bw, FLAC__uint64 val) {
  // The entry at index n is the first value too large for n continuation bytes. 0x20AC passes 0x80
  // and 0x800, so it takes two and is written as E2 82 AC. Values must stay below 2^36, or the
  // lead byte would overflow its 8 bits.
  static constexpr FLAC__uint64 kLimits[] = {0x80, 0x800, 0x10000, 0x200000, 0x4000000, 0x80000000};
  static constexpr FLAC__uint32 kLeads[] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
  unsigned continuation = 0;
  while (continuation < 6 && val >= kLimits[continuation]) continuation++;
  bool ok = FLAC__bitwriter_write_raw_uint32(
      bw, kLeads[continuation] | static_cast<FLAC__uint32>(val >> (6 * continuation)), 8);
  // Sends the six-bit groups from the highest down. The write stands before `&& ok`, so it runs
  // even after an earlier failure, which still makes the result false.
  for (unsigned i = continuation; i-- > 0;)
    ok = FLAC__bitwriter_write_raw_uint32(bw, 0x80 | static_cast<FLAC__uint32>((val >> (6 * i)) & 0x3F), 8) && ok;
  return ok;
}

}  // extern "C"
