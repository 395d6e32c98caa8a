// The bit reader: bytes from a client callback, kept as host-order 32-bit words (first stream byte in the
// most significant byte), handed out as bit fields MSB first, with a running CRC-16 advanced word by word.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "crc.h"
#include "decoder_private.h"
#include "sorvane.h"

struct FLAC__BitReader {
  FLAC__uint32 *buffer;
  FLAC__uint32 capacity;  // words; fixed at init
  FLAC__uint32 words;  // complete words buffered
  FLAC__uint32 bytes;  // valid bytes (0 to 3) of the tail word after them, left-justified
  FLAC__uint32 consumed_words;  // words before this one are used up
  FLAC__uint32 consumed_bits;  // bits used of the current word
  FLAC__uint32 read_crc16;
  FLAC__uint32 crc16_align;  // leading bits of the current word already in read_crc16
  FLAC__BitReaderReadCallback read_callback;
  void *client_data;
  FLAC__CPUInfo cpu_info;
};

namespace {

constexpr FLAC__uint32 kCapacityWords = 2048;
constexpr unsigned kWordBits = 32;

inline FLAC__uint32 stream_to_host(FLAC__uint32 w) { return __builtin_bswap32(w); }

inline unsigned leading_zeros(FLAC__uint32 v) { return static_cast<unsigned>(__builtin_clz(v)); }

inline FLAC__uint32 unconsumed_bits(const FLAC__BitReader *br) {
  return (br->words - br->consumed_words) * kWordBits + br->bytes * 8 - br->consumed_bits;
}

// A complete word has been used up: its bytes from the alignment on enter the CRC.
inline void crc16_update_word(FLAC__BitReader *br, FLAC__uint32 word) {
  unsigned crc = br->read_crc16;
  switch (br->crc16_align) {
    case 0: crc = sorvane::crc16_word(crc, word); break;
    case 8: crc = sorvane::crc16_step(crc, (word >> 16) & 0xFF); [[fallthrough]];
    case 16: crc = sorvane::crc16_step(crc, (word >> 8) & 0xFF); [[fallthrough]];
    case 24: crc = sorvane::crc16_step(crc, word & 0xFF); break;
    default: break;
  }
  br->read_crc16 = crc;
  br->crc16_align = 0;
}

inline void finish_word(FLAC__BitReader *br) {
  crc16_update_word(br, br->buffer[br->consumed_words]);
  br->consumed_words++;
  br->consumed_bits = 0;
}

// Refills until at least `bits` are buffered.
inline bool need_bits(FLAC__BitReader *br, unsigned bits) {
  while (unconsumed_bits(br) < bits) {
    if (!bitreader_read_from_client_(br)) return false;
  }
  return true;
}

inline FLAC__int32 fold_rice(FLAC__uint32 u) {
  return static_cast<FLAC__int32>(u >> 1) ^ -static_cast<FLAC__int32>(u & 1);
}

}  // namespace

extern "C" {

FLAC__BitReader *FLAC__bitreader_new(void) {
  return static_cast<FLAC__BitReader *>(calloc(1, sizeof(FLAC__BitReader)));
}

void FLAC__bitreader_delete(FLAC__BitReader *br) {
  if (br == nullptr) return;
  FLAC__bitreader_free(br);
  free(br);
}

FLAC__bool FLAC__bitreader_init(FLAC__BitReader *br, FLAC__CPUInfo cpu, FLAC__BitReaderReadCallback rcb,
                                void *client_data) {
  br->words = br->bytes = 0;
  br->consumed_words = br->consumed_bits = 0;
  br->capacity = kCapacityWords;
  br->buffer = static_cast<FLAC__uint32 *>(calloc(kCapacityWords, sizeof(FLAC__uint32)));
  if (br->buffer == nullptr) {
    br->capacity = 0;
    return false;
  }
  br->read_callback = rcb;
  br->client_data = client_data;
  br->cpu_info = cpu;
  return true;
}

void FLAC__bitreader_free(FLAC__BitReader *br) {
  free(br->buffer);
  br->buffer = nullptr;
  br->capacity = 0;
  br->words = br->bytes = 0;
  br->consumed_words = br->consumed_bits = 0;
  br->read_callback = nullptr;
  br->client_data = nullptr;
}

FLAC__bool FLAC__bitreader_clear(FLAC__BitReader *br) {
  br->words = br->bytes = 0;
  br->consumed_words = br->consumed_bits = 0;
  return true;
}

void FLAC__bitreader_dump(const FLAC__BitReader *br, FILE *out) {
  if (br == nullptr) {
    fprintf(out, "bitreader is NULL\n");
    return;
  }
  fprintf(out, "bitreader: capacity=%u words=%u bytes=%u consumed: words=%u, bits=%u\n", br->capacity, br->words,
          br->bytes, br->consumed_words, br->consumed_bits);
  auto consumed = [br](FLAC__uint32 word, unsigned bit) {
    return word < br->consumed_words || (word == br->consumed_words && bit < br->consumed_bits);
  };
  FLAC__uint32 i = 0;
  for (; i < br->words; ++i) {
    fprintf(out, "%08X: ", i);
    for (unsigned j = 0; j < kWordBits; ++j) {
      if (consumed(i, j)) {
        fprintf(out, ".");
      } else {
        fprintf(out, "%01u", (br->buffer[i] >> (kWordBits - 1 - j)) & 1u);
      }
    }
    fprintf(out, "\n");
  }
  if (br->bytes > 0) {
    fprintf(out, "%08X: ", i);
    for (unsigned j = 0; j < br->bytes * 8; ++j) {
      if (consumed(i, j)) {
        fprintf(out, ".");
      } else {
        fprintf(out, "%01u", (br->buffer[i] >> (kWordBits - 1 - j)) & 1u);
      }
    }
    fprintf(out, "\n");
  }
}

void FLAC__bitreader_reset_read_crc16(FLAC__BitReader *br, FLAC__uint16 seed) {
  br->read_crc16 = seed;
  br->crc16_align = br->consumed_bits;
}

FLAC__uint16 FLAC__bitreader_get_read_crc16(FLAC__BitReader *br) {
  if (br->consumed_bits > 0) {
    const FLAC__uint32 word = br->buffer[br->consumed_words];
    for (; br->crc16_align < br->consumed_bits; br->crc16_align += 8) {
      br->read_crc16 = sorvane::crc16_step(br->read_crc16, (word >> (24 - br->crc16_align)) & 0xFF);
    }
  }
  return static_cast<FLAC__uint16>(br->read_crc16);
}

FLAC__bool FLAC__bitreader_is_consumed_byte_aligned(const FLAC__BitReader *br) { return (br->consumed_bits & 7) == 0; }

unsigned FLAC__bitreader_bits_left_for_byte_alignment(const FLAC__BitReader *br) { return 8 - (br->consumed_bits & 7); }

unsigned FLAC__bitreader_get_input_bits_unconsumed(const FLAC__BitReader *br) { return unconsumed_bits(br); }

FLAC__bool bitreader_read_from_client_(FLAC__BitReader *br) {
  if (br->consumed_words > 0) {
    const FLAC__uint32 end = br->words + (br->bytes > 0 ? 1 : 0);
    memmove(br->buffer, br->buffer + br->consumed_words, (end - br->consumed_words) * sizeof(FLAC__uint32));
    br->words -= br->consumed_words;
    br->consumed_words = 0;
  }
  const size_t room = static_cast<size_t>(br->capacity - br->words) * 4 - br->bytes;
  if (room == 0) return false;
  // The tail word goes back to stream order so that the new bytes land right after its valid ones.
  if (br->bytes > 0) br->buffer[br->words] = stream_to_host(br->buffer[br->words]);
  FLAC__byte *target = reinterpret_cast<FLAC__byte *>(br->buffer + br->words) + br->bytes;
  size_t n = room;
  if (!br->read_callback(target, &n, br->client_data)) {
    if (br->bytes > 0) br->buffer[br->words] = stream_to_host(br->buffer[br->words]);
    return false;
  }
  if (n > room) n = room;
  const size_t total = static_cast<size_t>(br->words) * 4 + br->bytes + n;
  const size_t end = (total + 3) / 4;
  for (size_t i = br->words; i < end; ++i) br->buffer[i] = stream_to_host(br->buffer[i]);
  br->words = static_cast<FLAC__uint32>(total / 4);
  br->bytes = static_cast<FLAC__uint32>(total % 4);
  return true;
}

FLAC__bool FLAC__bitreader_read_raw_uint32(FLAC__BitReader *br, FLAC__uint32 *val, unsigned bits) {
  if (bits == 0) {
    *val = 0;
    return true;
  }
  if (!need_bits(br, bits)) return false;
  const FLAC__uint32 word = br->buffer[br->consumed_words] & (0xFFFFFFFFu >> br->consumed_bits);
  const unsigned left = kWordBits - br->consumed_bits;
  if (bits < left) {
    *val = word >> (left - bits);
    br->consumed_bits += bits;
    return true;
  }
  // The read reaches the end of the current word, which is then a complete one.
  FLAC__uint32 v = word;
  bits -= left;
  finish_word(br);
  if (bits > 0) {
    v = (v << bits) | (br->buffer[br->consumed_words] >> (kWordBits - bits));
    br->consumed_bits = bits;
  }
  *val = v;
  return true;
}

FLAC__bool FLAC__bitreader_read_raw_int32(FLAC__BitReader *br, FLAC__int32 *val, unsigned bits) {
  FLAC__uint32 u;
  if (!FLAC__bitreader_read_raw_uint32(br, &u, bits)) return false;
  if (bits == 0) {
    *val = 0;
  } else {
    const unsigned shift = kWordBits - bits;
    *val = static_cast<FLAC__int32>(u << shift) >> shift;
  }
  return true;
}

FLAC__bool FLAC__bitreader_read_raw_uint64(FLAC__BitReader *br, FLAC__uint64 *val, unsigned bits) {
  FLAC__uint32 hi = 0, lo;
  if (bits > 32) {
    if (!FLAC__bitreader_read_raw_uint32(br, &hi, bits - 32)) return false;
    bits = 32;
  }
  if (!FLAC__bitreader_read_raw_uint32(br, &lo, bits)) return false;
  *val = (static_cast<FLAC__uint64>(hi) << 32) | lo;
  return true;
}

FLAC__bool FLAC__bitreader_read_uint32_little_endian(FLAC__BitReader *br, FLAC__uint32 *val) {
  FLAC__uint32 v = 0;
  for (unsigned i = 0; i < 4; ++i) {
    FLAC__uint32 b;
    if (!FLAC__bitreader_read_raw_uint32(br, &b, 8)) return false;
    v |= b << (8 * i);
  }
  *val = v;
  return true;
}

FLAC__bool FLAC__bitreader_skip_bits_no_crc(FLAC__BitReader *br, unsigned bits) {
  if (bits == 0) return true;
  FLAC__uint32 junk;
  const unsigned misaligned = br->consumed_bits & 7;
  if (misaligned != 0) {
    const unsigned n = 8 - misaligned < bits ? 8 - misaligned : bits;
    if (!FLAC__bitreader_read_raw_uint32(br, &junk, n)) return false;
    bits -= n;
  }
  if (bits / 8 > 0 && !FLAC__bitreader_skip_byte_block_aligned_no_crc(br, bits / 8)) return false;
  return FLAC__bitreader_read_raw_uint32(br, &junk, bits % 8);
}

FLAC__bool FLAC__bitreader_skip_byte_block_aligned_no_crc(FLAC__BitReader *br, unsigned nvals) {
  FLAC__uint32 junk;
  while (nvals > 0 && br->consumed_bits != 0) {
    if (!FLAC__bitreader_read_raw_uint32(br, &junk, 8)) return false;
    nvals--;
  }
  while (nvals >= 4) {
    if (br->consumed_words < br->words) {
      const FLAC__uint32 whole = br->words - br->consumed_words;
      const FLAC__uint32 take = whole < nvals / 4 ? whole : nvals / 4;
      br->consumed_words += take;
      nvals -= take * 4;
    } else if (!bitreader_read_from_client_(br)) {
      return false;
    }
  }
  while (nvals > 0) {
    if (!FLAC__bitreader_read_raw_uint32(br, &junk, 8)) return false;
    nvals--;
  }
  return true;
}

FLAC__bool FLAC__bitreader_read_byte_block_aligned_no_crc(FLAC__BitReader *br, FLAC__byte *val, unsigned nvals) {
  FLAC__uint32 b;
  while (nvals > 0 && br->consumed_bits != 0) {
    if (!FLAC__bitreader_read_raw_uint32(br, &b, 8)) return false;
    *val++ = static_cast<FLAC__byte>(b);
    nvals--;
  }
  while (nvals >= 4) {
    if (br->consumed_words < br->words) {
      const FLAC__uint32 word = br->buffer[br->consumed_words++];
      val[0] = static_cast<FLAC__byte>(word >> 24);
      val[1] = static_cast<FLAC__byte>(word >> 16);
      val[2] = static_cast<FLAC__byte>(word >> 8);
      val[3] = static_cast<FLAC__byte>(word);
      val += 4;
      nvals -= 4;
    } else if (!bitreader_read_from_client_(br)) {
      return false;
    }
  }
  while (nvals > 0) {
    if (!FLAC__bitreader_read_raw_uint32(br, &b, 8)) return false;
    *val++ = static_cast<FLAC__byte>(b);
    nvals--;
  }
  return true;
}

FLAC__bool FLAC__bitreader_read_unary_unsigned(FLAC__BitReader *br, unsigned *val) {
  unsigned count = 0;
  for (;;) {
    while (br->consumed_words < br->words) {
      const FLAC__uint32 b = br->buffer[br->consumed_words] << br->consumed_bits;
      if (b != 0) {
        const unsigned zeros = leading_zeros(b);
        count += zeros;
        br->consumed_bits += zeros + 1;
        if (br->consumed_bits == kWordBits) finish_word(br);
        *val = count;
        return true;
      }
      count += kWordBits - br->consumed_bits;
      finish_word(br);
    }
    if (br->bytes > 0) {
      const unsigned end = br->bytes * 8;
      const FLAC__uint32 b = (br->buffer[br->consumed_words] & (0xFFFFFFFFu << (kWordBits - end))) << br->consumed_bits;
      if (b != 0) {
        const unsigned zeros = leading_zeros(b);
        count += zeros;
        br->consumed_bits += zeros + 1;
        *val = count;
        return true;
      }
      count += end - br->consumed_bits;
      br->consumed_bits = end;
    }
    if (!bitreader_read_from_client_(br)) return false;
  }
}

FLAC__bool FLAC__bitreader_read_rice_signed(FLAC__BitReader *br, int *val, unsigned parameter) {
  unsigned msbs;
  FLAC__uint32 lsbs;
  if (!FLAC__bitreader_read_unary_unsigned(br, &msbs)) return false;
  if (!FLAC__bitreader_read_raw_uint32(br, &lsbs, parameter)) return false;
  *val = fold_rice((static_cast<FLAC__uint32>(msbs) << parameter) | lsbs);
  return true;
}

// The hot loop of decoding. Each refill takes the 64 bits at the read position from three complete buffered
// words at once and decodes a group of codes from them, sized so that codes of usual length fit; a code
// that does not fit ends the group early. Words passed over enter the CRC-16 together when the position
// goes back to the record; a code longer than the window, and the last words, go through the one-value
// reads, which refill from the client.
}  // extern "C"

namespace {

// Codes per refill: a code takes about parameter + 3 bits, and a group that outgrows the window costs a
// mispredicted branch.
inline unsigned rice_group(unsigned parameter) {
  const unsigned g = 52 / (parameter + 4);
  return g == 0 ? 1 : (g > 8 ? 8 : g);
}

[[gnu::always_inline]] inline FLAC__bool rice_block_body(FLAC__BitReader *br, int vals[], unsigned nvals,
                                                         unsigned parameter) {
  int *const end = vals + nvals;
  const unsigned group = rice_group(parameter);
  while (vals < end) {
    const FLAC__uint32 *const buffer = br->buffer;
    const FLAC__uint32 first = br->consumed_words;
    // The 64 bits from bit q, from three words starting at word k, which needs k + 2 < words.
    const FLAC__uint32 limit = br->words > 2 ? (br->words - 2) * kWordBits : 0;
    auto bits_at = [buffer](FLAC__uint32 q) {
      const FLAC__uint32 k = q / kWordBits;
      const unsigned c = q % kWordBits;
      // Words k and k + 1 in one load; on a little-endian host they come out swapped.
      FLAC__uint64 pair;
      memcpy(&pair, buffer + k, sizeof pair);
      if constexpr (std::endian::native == std::endian::little) pair = std::rotl(pair, 32);
      return pair << c | (static_cast<FLAC__uint64>(buffer[k + 2]) << c) >> kWordBits;
    };
    FLAC__uint32 position = first * kWordBits + br->consumed_bits;
    int *const unfolded = vals;  // values from here on are still in unsigned form
    // The window holds the 64 bits from the position. The bits after it are fetched while the group is
    // decoded, so that the next window waits only for shifts.
    FLAC__uint64 window = limit > 64 && position < limit - 64 ? bits_at(position) : 0;
    while (vals < end && limit > 64 && position < limit - 64) {
      const FLAC__uint64 after = bits_at(position + 64);
      const unsigned left = static_cast<unsigned>(end - vals);
      const unsigned count = left < group ? left : group;
      FLAC__uint64 w = window;
      unsigned avail = 64;
      unsigned g = 0;
      for (; g < count; ++g) {
        if (w == 0) break;  // never fits: the code goes to the one-value read
        const unsigned zeros = static_cast<unsigned>(__builtin_clzll(w));
        const unsigned used = zeros + 1 + parameter;
        if (used >= avail) break;
        w <<= zeros;
        // The stop bit and the low bits, read together, are (1 << parameter) + lsbs.
        vals[g] = static_cast<int>(
            static_cast<FLAC__uint32>(((static_cast<FLAC__uint64>(zeros) - 1) << parameter) + (w >> (63 - parameter))));
        w <<= parameter + 1;
        avail -= used;
      }
      if (g == 0) break;  // the next code is longer than a window
      vals += g;
      const unsigned taken = 64 - avail;  // 1 to 63
      window = w | after >> (64 - taken);
      position += taken;
    }
    for (int *v = unfolded; v < vals; ++v) *v = fold_rice(static_cast<FLAC__uint32>(*v));
    const FLAC__uint32 done = position / kWordBits;
    if (done > first) {
      crc16_update_word(br, buffer[first]);
      unsigned crc = br->read_crc16;
      FLAC__uint32 w = first + 1;
      for (; done - w >= 2; w += 2) crc = sorvane::crc16_words(crc, buffer[w], buffer[w + 1]);
      if (w < done) crc = sorvane::crc16_word(crc, buffer[w]);
      br->read_crc16 = crc;
    }
    br->consumed_words = done;
    br->consumed_bits = position % kWordBits;
    if (vals < end) {
      if (!FLAC__bitreader_read_rice_signed(br, vals, parameter)) return false;
      ++vals;
    }
  }
  return true;
}

}  // namespace

#if SUITE_X86_SIMD
// Variable shifts and leading-zero counts are most of the loop's steps; BMI2 and LZCNT make each a single
// instruction.
__attribute__((target("bmi,bmi2,lzcnt"))) FLAC__bool sorvane::read_rice_block_bmi2(FLAC__BitReader *br, int vals[],
                                                                                   unsigned nvals, unsigned parameter) {
  return rice_block_body(br, vals, nvals, parameter);
}
#endif

extern "C" {

FLAC__bool FLAC__bitreader_read_rice_signed_block(FLAC__BitReader *br, int vals[], unsigned nvals, unsigned parameter) {
  return rice_block_body(br, vals, nvals, parameter);
}

}  // extern "C"

namespace {

// The lead byte tells how many continuation bytes follow and how many value bits it carries itself.
struct Utf8Lead {
  unsigned continuation;
  FLAC__uint32 value;
  bool valid;
};

Utf8Lead utf8_lead(FLAC__uint32 x, bool wide) {
  if ((x & 0x80) == 0) return {0, x, true};
  if ((x & 0xE0) == 0xC0) return {1, x & 0x1F, true};
  if ((x & 0xF0) == 0xE0) return {2, x & 0x0F, true};
  if ((x & 0xF8) == 0xF0) return {3, x & 0x07, true};
  if ((x & 0xFC) == 0xF8) return {4, x & 0x03, true};
  if ((x & 0xFE) == 0xFC) return {5, x & 0x01, true};
  if (wide && x == 0xFE) return {6, 0, true};
  return {0, 0, false};
}

template <typename T> FLAC__bool read_utf8(FLAC__BitReader *br, T *val, FLAC__byte *raw, unsigned *rawlen, bool wide) {
  constexpr T kInvalid = static_cast<T>(~T{0});
  FLAC__uint32 x;
  if (!FLAC__bitreader_read_raw_uint32(br, &x, 8)) return false;
  if (raw != nullptr) raw[(*rawlen)++] = static_cast<FLAC__byte>(x);
  const Utf8Lead lead = utf8_lead(x, wide);
  if (!lead.valid) {
    *val = kInvalid;
    return true;
  }
  T v = lead.value;
  for (unsigned i = 0; i < lead.continuation; ++i) {
    if (!FLAC__bitreader_read_raw_uint32(br, &x, 8)) return false;
    if (raw != nullptr) raw[(*rawlen)++] = static_cast<FLAC__byte>(x);
    if ((x & 0xC0) != 0x80) {
      *val = kInvalid;
      return true;
    }
    v = (v << 6) | (x & 0x3F);
  }
  *val = v;
  return true;
}

}  // namespace

extern "C" {

FLAC__bool FLAC__bitreader_read_utf8_uint32(FLAC__BitReader *br, FLAC__uint32 *val, FLAC__byte *raw, unsigned *rawlen) {
  return read_utf8(br, val, raw, rawlen, false);
}

FLAC__bool FLAC__bitreader_read_utf8_uint64(FLAC__BitReader *br, FLAC__uint64 *val, FLAC__byte *raw, unsigned *rawlen) {
  return read_utf8(br, val, raw, rawlen, true);
}

}  // extern "C"
