// MD5 (RFC 1321) over the audio as the format defines it: per sample index, per channel, the sample's low
// bytes least significant first. 16-bit mono and stereo go from the channel arrays into each block's words;
// other layouts are packed into a staging buffer that grows only.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sorvane.h"

namespace {

using u32 = FLAC__uint32;

constexpr u32 kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32), the RFC's table T.
constexpr u32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline u32 rotl(u32 v, u32 s) { return (v << s) | (v >> (32 - s)); }

// Step I of the 64. Each round's function is written so that b, the newest word, enters last: the chain
// from step to step is then one or two logic operations, an add, the rotation and an add.
template <int I> [[gnu::always_inline]] inline void step(u32 &a, u32 b, u32 c, u32 d, const u32 m[16]) {
  constexpr int kRound = I / 16;
  constexpr int kWord = kRound == 0   ? I
                        : kRound == 1 ? (5 * I + 1) & 15
                        : kRound == 2 ? (3 * I + 5) & 15
                                      : (7 * I) & 15;
  u32 t = a + kSine[I] + m[kWord];
  if constexpr (kRound == 0) {
    t += d ^ (b & (c ^ d));
  } else if constexpr (kRound == 1) {
    // (d & b) | (~d & c): the two never share a bit, so they may be added one at a time.
    t += ~d & c;
    t += d & b;
  } else if constexpr (kRound == 2) {
    t += (c ^ d) ^ b;
  } else {
    t += c ^ (b | ~d);
  }
  a = b + rotl(t, kShift[I]);
}

template <int I> [[gnu::always_inline]] inline void four_steps(u32 &a, u32 &b, u32 &c, u32 &d, const u32 m[16]) {
  step<I>(a, b, c, d, m);
  step<I + 1>(d, a, b, c, m);
  step<I + 2>(c, d, a, b, m);
  step<I + 3>(b, c, d, a, m);
}

template <int... Q> [[gnu::always_inline]] inline void all_steps(u32 &a, u32 &b, u32 &c, u32 &d, const u32 m[16]) {
  (four_steps<4 * Q>(a, b, c, d, m), ...);
}

// One 64-byte block as its 16 little-endian words.
void transform_words(u32 state[4], const u32 m[16]) {
  u32 a = state[0], b = state[1], c = state[2], d = state[3];
  all_steps<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(a, b, c, d, m);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void transform(u32 state[4], const FLAC__byte *block) {
  u32 m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = block[4 * i] | static_cast<u32>(block[4 * i + 1]) << 8 | static_cast<u32>(block[4 * i + 2]) << 16 |
           static_cast<u32>(block[4 * i + 3]) << 24;
  }
  transform_words(state, m);
}

FLAC__byte *block_bytes(FLAC__MD5State *ctx) { return reinterpret_cast<FLAC__byte *>(ctx->block); }

void count_bytes(FLAC__MD5State *ctx, size_t len) {
  const u32 low = ctx->bytes[0];
  ctx->bytes[0] = low + static_cast<u32>(len);
  ctx->bytes[1] += static_cast<u32>(static_cast<FLAC__uint64>(len) >> 32) + (ctx->bytes[0] < low ? 1 : 0);
}

void update(FLAC__MD5State *ctx, const FLAC__byte *data, size_t len) {
  const u32 used = ctx->bytes[0] & 63;
  count_bytes(ctx, len);
  if (used > 0) {
    const size_t room = 64 - used;
    if (len < room) {
      memcpy(block_bytes(ctx) + used, data, len);
      return;
    }
    memcpy(block_bytes(ctx) + used, data, room);
    transform(ctx->state, block_bytes(ctx));
    data += room;
    len -= room;
  }
  for (; len >= 64; data += 64, len -= 64) transform(ctx->state, data);
  memcpy(block_bytes(ctx), data, len);
}

inline void put_le(FLAC__byte *out, FLAC__int32 v, unsigned bytes) {
  const u32 u = static_cast<u32>(v);
  for (unsigned k = 0; k < bytes; ++k) out[k] = static_cast<FLAC__byte>(u >> (8 * k));
}

void pack(FLAC__byte *out, const FLAC__int32 *const signal[], unsigned channels, unsigned samples,
          unsigned bytes_per_sample) {
  if (bytes_per_sample == 2 && channels == 2) {
    const FLAC__int32 *l = signal[0], *r = signal[1];
    for (unsigned i = 0; i < samples; ++i, out += 4) {
      const u32 a = static_cast<u32>(l[i]), b = static_cast<u32>(r[i]);
      out[0] = static_cast<FLAC__byte>(a);
      out[1] = static_cast<FLAC__byte>(a >> 8);
      out[2] = static_cast<FLAC__byte>(b);
      out[3] = static_cast<FLAC__byte>(b >> 8);
    }
    return;
  }
  if (bytes_per_sample == 2 && channels == 1) {
    const FLAC__int32 *m = signal[0];
    for (unsigned i = 0; i < samples; ++i, out += 2) {
      const u32 a = static_cast<u32>(m[i]);
      out[0] = static_cast<FLAC__byte>(a);
      out[1] = static_cast<FLAC__byte>(a >> 8);
    }
    return;
  }
  for (unsigned i = 0; i < samples; ++i) {
    for (unsigned c = 0; c < channels; ++c, out += bytes_per_sample) put_le(out, signal[c][i], bytes_per_sample);
  }
}

// 16-bit samples straight from the channel arrays: each block's words are built in registers, without
// the staging copy. Samples that do not fill a block, or meet a block begun by an earlier call, are packed
// and go through update. Returns how many sample indexes were taken.
unsigned accumulate_16bit(FLAC__MD5State *ctx, const FLAC__int32 *const signal[], unsigned channels, unsigned samples) {
  const unsigned per_block = 32 / channels;
  unsigned i = 0;
  FLAC__byte packed[4];
  // Until the block on hand is complete: one sample index at a time.
  for (; i < samples && (ctx->bytes[0] & 63) != 0; ++i) {
    const FLAC__int32 *const one[2] = {signal[0] + i, channels == 2 ? signal[1] + i : nullptr};
    pack(packed, one, channels, 1, 2);
    update(ctx, packed, 2 * channels);
  }
  u32 m[16];
  for (; samples - i >= per_block; i += per_block) {
    if (channels == 2) {
      const FLAC__int32 *l = signal[0] + i, *r = signal[1] + i;
      for (int k = 0; k < 16; ++k) m[k] = (static_cast<u32>(l[k]) & 0xFFFF) | static_cast<u32>(r[k]) << 16;
    } else {
      const FLAC__int32 *x = signal[0] + i;
      for (int k = 0; k < 16; ++k) m[k] = (static_cast<u32>(x[2 * k]) & 0xFFFF) | static_cast<u32>(x[2 * k + 1]) << 16;
    }
    transform_words(ctx->state, m);
    count_bytes(ctx, 64);
  }
  return i;
}

}  // namespace

extern "C" {

void FLAC__MD5Init(FLAC__MD5State *ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->bytes[0] = ctx->bytes[1] = 0;
  ctx->staging = nullptr;
  ctx->staging_capacity = 0;
}

FLAC__bool FLAC__MD5Accumulate(FLAC__MD5State *ctx, const FLAC__int32 *const signal[], unsigned channels,
                               unsigned samples, unsigned bytes_per_sample) {
  if (bytes_per_sample == 0 || bytes_per_sample > 4) return false;
  if (samples == 0 || channels == 0) return true;
  if (bytes_per_sample == 2 && channels <= 2) {
    const unsigned done = accumulate_16bit(ctx, signal, channels, samples);
    const FLAC__int32 *const rest[2] = {signal[0] + done, channels == 2 ? signal[1] + done : nullptr};
    FLAC__byte tail[64];
    pack(tail, rest, channels, samples - done, 2);
    update(ctx, tail, static_cast<size_t>(samples - done) * 2 * channels);
    return true;
  }
  if (channels > SIZE_MAX / bytes_per_sample || static_cast<size_t>(channels) * bytes_per_sample > SIZE_MAX / samples)
    return false;
  const size_t needed = static_cast<size_t>(channels) * samples * bytes_per_sample;
  if (ctx->staging_capacity < needed) {
    auto *grown = static_cast<FLAC__byte *>(realloc(ctx->staging, needed));
    if (grown == nullptr) {
      free(ctx->staging);
      grown = static_cast<FLAC__byte *>(malloc(needed));
      if (grown == nullptr) {
        ctx->staging = nullptr;
        ctx->staging_capacity = 0;
        return false;
      }
    }
    ctx->staging = grown;
    ctx->staging_capacity = needed;
  }
  pack(ctx->staging, signal, channels, samples, bytes_per_sample);
  update(ctx, ctx->staging, needed);
  return true;
}

void FLAC__MD5Final(FLAC__byte digest[16], FLAC__MD5State *ctx) {
  FLAC__byte *block = block_bytes(ctx);
  u32 used = ctx->bytes[0] & 63;
  block[used++] = 0x80;
  if (used > 56) {
    memset(block + used, 0, 64 - used);
    transform(ctx->state, block);
    used = 0;
  }
  memset(block + used, 0, 56 - used);
  const u32 bits_low = ctx->bytes[0] << 3;
  const u32 bits_high = (ctx->bytes[1] << 3) | (ctx->bytes[0] >> 29);
  for (int k = 0; k < 4; ++k) {
    block[56 + k] = static_cast<FLAC__byte>(bits_low >> (8 * k));
    block[60 + k] = static_cast<FLAC__byte>(bits_high >> (8 * k));
  }
  transform(ctx->state, block);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<FLAC__byte>(ctx->state[i] >> (8 * k));
  }
  free(ctx->staging);
  ctx->staging = nullptr;
  ctx->staging_capacity = 0;
}

}  // extern "C"
