// The built-in converters between UTF-8 and ASCII, ISO-8859-1 and UTF-16, and the libiconv step.
// Every converter stops before an incomplete character at the end of its input and leaves it for the
// next call, and reports an invalid one with the lengths covering exactly what came before it.
#include <errno.h>
#include <libiconv.h>
#include <string.h>

#include "encoding_internal.h"

namespace quorle::enc {
namespace {

constexpr unsigned int kMaxCodePoint = 0x10FFFF;
constexpr unsigned int kFirstSupplementary = 0x10000;
constexpr unsigned int kHighSurrogateFirst = 0xD800;
constexpr unsigned int kHighSurrogateLast = 0xDBFF;
constexpr unsigned int kLowSurrogateFirst = 0xDC00;
constexpr unsigned int kLowSurrogateLast = 0xDFFF;
// Each surrogate carries ten bits of the code point, less 0x10000.
constexpr unsigned int kSurrogatePayload = 0x3FF;

// For the decoders, which need an input. The encoders make their own test, because a null input
// has a meaning for them.
bool valid_args(const unsigned char *out, const int *outlen, const unsigned char *in, const int *inlen) {
  return out != nullptr && outlen != nullptr && in != nullptr && inlen != nullptr && *outlen >= 0 && *inlen >= 0;
}

// Turns the final pointers into the two lengths. Since p stands on the first character not
// converted, the caller can drop *inlen bytes and resume there. Success returns the bytes written,
// so 0 can also mean that nothing fitted.
int finish(int result, unsigned char *out, int *outlen, const unsigned char *o, const unsigned char *in, int *inlen,
           const unsigned char *p) {
  *outlen = static_cast<int>(o - out);
  *inlen = static_cast<int>(p - in);
  return result < 0 ? result : *outlen;
}

int utf8_length(unsigned int c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes c as UTF-8; the caller has checked the room.
unsigned char *put_utf8(unsigned char *o, unsigned int c) {
  // For example U+20AC takes the three-byte branch and gives E2 82 AC.
  if (c < 0x80) {
    *o++ = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  return o;
}

// Output from UTF-8 to a single-byte set whose code points are those below `limit`.
int utf8_to_single_byte(unsigned char *out, int *outlen, const unsigned char *in, int *inlen, unsigned int limit) {
  if (out == nullptr || outlen == nullptr || inlen == nullptr || *outlen < 0 || *inlen < 0) return kConvMissingArgument;
  // The call that opens the output: these sets have no byte order mark, so it succeeds with
  // nothing written.
  if (in == nullptr) {
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  const unsigned char *p = in, *end = in + *inlen;
  unsigned char *o = out, *oend = out + *outlen;
  while (p < end && o < oend) {
    if (*p < 0x80) {
      *o++ = *p++;
      continue;
    }
    Utf8Char d = decode_utf8(p, end);
    if (d.step == Utf8Step::Incomplete) break;
    // A character outside the set stops the same way as a malformed one, with p still on it, which
    // lets xmlCharEncOutFunc put a character reference in its place. With limit 0x100, C3 A9
    // becomes E9 but E2 82 AC stops here.
    if (d.step == Utf8Step::Invalid || d.value >= limit) return finish(kConvInvalid, out, outlen, o, in, inlen, p);
    *o++ = static_cast<unsigned char>(d.value);
    p += d.length;
  }
  return finish(0, out, outlen, o, in, inlen, p);
}

template <bool BigEndian> void put_unit(unsigned char *o, unsigned int u) {
  o[BigEndian ? 0 : 1] = static_cast<unsigned char>(u >> 8);
  o[BigEndian ? 1 : 0] = static_cast<unsigned char>(u);
}

// The bytes 3D D8 read as 0xD83D in little-endian order and as 0x3DD8 in big-endian order.
template <bool BigEndian> unsigned int get_unit(const unsigned char *p) {
  return BigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

template <bool BigEndian> int utf8_to_utf16(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  if (out == nullptr || outlen == nullptr || inlen == nullptr || *outlen < 0 || *inlen < 0) return kConvMissingArgument;
  if (in == nullptr) {
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  const unsigned char *p = in, *end = in + *inlen;
  // An odd last byte of room cannot hold a unit and is left out.
  unsigned char *o = out, *oend = out + (*outlen & ~1);
  while (p < end && oend - o >= 2) {
    if (*p < 0x80) {
      put_unit<BigEndian>(o, *p++);
      o += 2;
      continue;
    }
    Utf8Char d = decode_utf8(p, end);
    if (d.step == Utf8Step::Incomplete) break;
    if (d.step == Utf8Step::Invalid) return finish(kConvInvalid, out, outlen, o, in, inlen, p);
    if (d.value < kFirstSupplementary) {
      put_unit<BigEndian>(o, d.value);
      o += 2;
    } else {
      // A pair is written whole or not at all: with two bytes of room left, the character stays in
      // the input for the next call.
      if (d.value > kMaxCodePoint || oend - o < 4) break;
      // For U+1F600, v is 0xF600: the upper ten bits 0x3D give D83D and the lower ten 0x200 give
      // DE00.
      unsigned int v = d.value - kFirstSupplementary;
      put_unit<BigEndian>(o, kHighSurrogateFirst | (v >> 10));
      put_unit<BigEndian>(o + 2, kLowSurrogateFirst | (v & kSurrogatePayload));
      o += 4;
    }
    p += d.length;
  }
  return finish(0, out, outlen, o, in, inlen, p);
}

// One UTF-16 character at p: its value and size in bytes, 0 when a high surrogate waits for its partner
// at the end, or -1 for an unpaired surrogate.
template <bool BigEndian> int utf16_char(const unsigned char *p, const unsigned char *end, unsigned int *value) {
  // The caller guarantees two bytes at p; only the second unit of a pair is checked against end.
  unsigned int c = get_unit<BigEndian>(p);
  if (c < kHighSurrogateFirst || c > kLowSurrogateLast) {
    *value = c;
    return 2;
  }
  // A low surrogate with no high one before it.
  if (c > kHighSurrogateLast) return -1;
  if (end - p < 4) return 0;
  unsigned int lo = get_unit<BigEndian>(p + 2);
  // The unit after a lone high surrogate may be a good character, but nothing is consumed: the
  // caller stops at the high one.
  if (lo < kLowSurrogateFirst || lo > kLowSurrogateLast) return -1;
  *value = (((c & kSurrogatePayload) << 10) | (lo & kSurrogatePayload)) + kFirstSupplementary;
  return 4;
}

// The ASCII and little-endian UTF-16 decoders keep the room of a whole character in hand before each one.
constexpr int kCharRoomReserve = 5;

}  // namespace

// Needs at least one byte at in. Only a Char step has a length; the other two return 0, so callers
// must test the step before they advance.
Utf8Char decode_utf8(const unsigned char *in, const unsigned char *end) {
  unsigned int c = in[0];
  if (c < 0x80) return {Utf8Step::Char, c, 1};
  // 0x80 to 0xBF only continue a character, and no lead byte lies at 0xF8 or above.
  if (c < 0xC0 || c >= 0xF8) return {Utf8Step::Invalid, 0, 0};
  int n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // Keeps the payload of the lead byte: the mask is 0x1F, 0x0F or 0x07 for two, three or four
  // bytes.
  unsigned int value = c & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    // The bytes present are judged before the missing ones, so E2 82 at the end is incomplete and
    // waits, while E2 41 is invalid at once.
    if (end - in <= i) return {Utf8Step::Incomplete, 0, 0};
    unsigned int b = in[i];
    if ((b & 0xC0) != 0x80) return {Utf8Step::Invalid, 0, 0};
    value = value << 6 | (b & 0x3F);
  }
  // Surrogates belong to UTF-16 and are no characters in UTF-8.
  if (value >= kHighSurrogateFirst && value <= kLowSurrogateLast) return {Utf8Step::Invalid, 0, 0};
  return {Utf8Step::Char, value, n};
}

// Copies as many bytes as both lengths allow without looking at them, so a short output can end in
// the middle of a character.
int utf8_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  if (out == nullptr || outlen == nullptr || in == nullptr || inlen == nullptr) return kConvMissingArgument;
  int n = *outlen < *inlen ? *outlen : *inlen;
  // The smaller length is negative if either one is, so one test covers both.
  if (n < 0) return kConvMissingArgument;
  memcpy(out, in, static_cast<size_t>(n));
  *outlen = n;
  *inlen = n;
  return n;
}

int ascii_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  if (!valid_args(out, outlen, in, inlen)) return kConvMissingArgument;
  const unsigned char *p = in, *end = in + *inlen;
  unsigned char *o = out;
  // The reserve is held back even though ASCII needs one byte: room for 16 takes at most 11
  // characters, and room for 5 takes none.
  while (p < end && (o - out) + kCharRoomReserve < *outlen) {
    // Reported with a different code from the invalid characters of the other converters; the text
    // before the byte is still counted.
    if (*p >= 0x80) return finish(kConvMissingArgument, out, outlen, o, in, inlen, p);
    *o++ = *p++;
  }
  return finish(0, out, outlen, o, in, inlen, p);
}

int utf8_to_ascii(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  return utf8_to_single_byte(out, outlen, in, inlen, 0x80);
}

int utf16le_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  if (!valid_args(out, outlen, in, inlen)) return kConvMissingArgument;
  // Half a unit at the end is left for the next call.
  const unsigned char *p = in, *end = in + (*inlen & ~1);
  unsigned char *o = out, *oend = out + *outlen;
  while (p < end && oend - o > kCharRoomReserve) {
    // Runs of ASCII are the common case.
    while (p < end && oend - o > kCharRoomReserve && p[1] == 0 && p[0] < 0x80) {
      *o++ = p[0];
      p += 2;
    }
    // The run may have ended because the input or the room ran out, so both are tested again
    // before a unit is read.
    if (p >= end || oend - o <= kCharRoomReserve) break;
    unsigned int c;
    int size = utf16_char<false>(p, end, &c);
    if (size == 0) break;
    if (size < 0) return finish(kConvInvalid, out, outlen, o, in, inlen, p);
    // More than five bytes are free here, and a character takes at most four.
    o = put_utf8(o, c);
    p += size;
  }
  return finish(0, out, outlen, o, in, inlen, p);
}

int utf16be_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  if (!valid_args(out, outlen, in, inlen)) return kConvMissingArgument;
  const unsigned char *p = in, *end = in + (*inlen & ~1);
  unsigned char *o = out, *oend = out + *outlen;
  while (p < end && o < oend) {
    unsigned int c;
    int size = utf16_char<true>(p, end, &c);
    if (size == 0) break;
    if (size < 0) return finish(kConvInvalid, out, outlen, o, in, inlen, p);
    // Without a reserve the output can fill to its last byte: with one byte left an ASCII
    // character still fits, while U+00E9 waits.
    if (oend - o < utf8_length(c)) break;
    o = put_utf8(o, c);
    p += size;
  }
  return finish(0, out, outlen, o, in, inlen, p);
}

int utf8_to_utf16le(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  return utf8_to_utf16<false>(out, outlen, in, inlen);
}

int utf8_to_utf16be(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  return utf8_to_utf16<true>(out, outlen, in, inlen);
}

// Only a null input writes the byte order mark, so a caller asks for it once at the start and
// later pieces carry none. The text itself is little-endian, as the mark says.
int utf8_to_utf16(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  static constexpr unsigned char kByteOrderMark[] = {0xFF, 0xFE};
  if (in == nullptr && out != nullptr && outlen != nullptr && inlen != nullptr) {
    *inlen = 0;
    // Half a mark would be useless, so too little room writes nothing and still succeeds.
    if (*outlen < static_cast<int>(sizeof kByteOrderMark)) {
      *outlen = 0;
      return 0;
    }
    memcpy(out, kByteOrderMark, sizeof kByteOrderMark);
    *outlen = sizeof kByteOrderMark;
    return *outlen;
  }
  return utf8_to_utf16<false>(out, outlen, in, inlen);
}

// Unlike the built-in converters it returns 0 on success, not the bytes written; callers read the
// count from *outlen. Both lengths are set even when the conversion stops early.
int iconv_step(iconv_t cd, unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  if (out == nullptr || inlen == nullptr || in == nullptr) {
    if (outlen != nullptr) *outlen = 0;
    return kConvMissingArgument;
  }
  if (outlen == nullptr || *outlen < 0 || *inlen < 0) return kConvMissingArgument;
  size_t in_left = static_cast<size_t>(*inlen), out_left = static_cast<size_t>(*outlen);
  // libiconv takes a pointer to non-const char but only reads the input.
  char *ip = const_cast<char *>(reinterpret_cast<const char *>(in));
  char *op = reinterpret_cast<char *>(out);
  size_t r = libiconv(cd, &ip, &in_left, &op, &out_left);
  *inlen -= static_cast<int>(in_left);
  *outlen -= static_cast<int>(out_left);
  if (r != static_cast<size_t>(-1)) return 0;
  if (errno == EILSEQ) return kConvInvalid;
  // Here the code means a full output; decode and xmlCharEncOutFunc both rely on that.
  if (errno == E2BIG) return kConvMissingArgument;
  // Chiefly EINVAL, a character cut off at the end of the input.
  return kConvPartial;
}

}  // namespace quorle::enc

extern "C" {

QUORLE_EXPORT int isolat1ToUTF8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  using namespace quorle::enc;
  if (!valid_args(out, outlen, in, inlen)) return kConvMissingArgument;
  const unsigned char *p = in, *end = in + *inlen;
  unsigned char *o = out, *oend = out + *outlen;
  while (p < end && o < oend) {
    if (*p < 0x80) {
      // The shorter of the two remainders bounds the run, so the inner loop needs a single limit
      // for input and output.
      const unsigned char *stop = p + ((end - p) < (oend - o) ? (end - p) : (oend - o));
      while (p < stop && *p < 0x80) *o++ = *p++;
      continue;
    }
    // Bytes from 0x80 up take two in UTF-8; with one byte of room the character stays in the
    // input.
    if (oend - o < 2) break;
    o = put_utf8(o, *p++);
  }
  return finish(0, out, outlen, o, in, inlen, p);
}

QUORLE_EXPORT int UTF8Toisolat1(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  // Latin-1 holds exactly the code points below 0x100.
  return quorle::enc::utf8_to_single_byte(out, outlen, in, inlen, 0x100);
}

}  // extern "C"
