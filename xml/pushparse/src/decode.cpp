// Bytes to UTF-8: each input encoding through one loop, the ASCII bytes of all of them on a fast path.
#include "decode.h"

#include <strings.h>

#include <cstring>

namespace pushparse {
namespace {

constexpr uint32_t kNoChar = 0xFFFFFFFF;

// ASCII bytes that stand for themselves: printable ones, tab and line feed.
struct PlainAscii {
  bool plain[256] = {};
  constexpr PlainAscii() {
    for (int b = 0x20; b < 0x80; b++) plain[b] = true;
    plain[uint8_t('\t')] = plain[uint8_t('\n')] = true;
  }
};
constexpr PlainAscii kPlainAscii;

// Writes c as UTF-8 at out, returning the end; c is a valid scalar value.
inline char *put_utf8(char *out, uint32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// One character from p (at most `avail` bytes): its length in bytes, 0 when incomplete; c = kNoChar when the
// bytes are malformed.
size_t next_utf8(const uint8_t *p, size_t avail, uint32_t &c) {
  uint8_t b = p[0];
  size_t n;
  uint32_t min;
  if (b < 0x80) {
    c = b;
    return 1;
  } else if (b >= 0xC2 && b < 0xE0) {
    n = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b < 0xF0) {
    n = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b < 0xF5) {
    n = 4, c = b & 0x07, min = 0x10000;
  } else {
    c = kNoChar;
    return 1;
  }
  for (size_t i = 1; i < n; i++) {
    if (i >= avail) return 0;
    if ((p[i] & 0xC0) != 0x80) {
      c = kNoChar;
      return i;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min) c = kNoChar;
  return n;
}

size_t next_utf16(const uint8_t *p, size_t avail, bool big_endian, uint32_t &c) {
  auto unit = [&](size_t at) -> uint32_t {
    return big_endian ? (uint32_t(p[at]) << 8 | p[at + 1]) : (uint32_t(p[at + 1]) << 8 | p[at]);
  };
  if (avail < 2) return 0;
  uint32_t u = unit(0);
  if (u < 0xD800 || u >= 0xE000) {
    c = u;
    return 2;
  }
  if (u >= 0xDC00) {
    c = kNoChar;
    return 2;
  }
  if (avail < 4) return 0;
  uint32_t low = unit(2);
  if (low < 0xDC00 || low >= 0xE000) {
    c = kNoChar;
    return 2;
  }
  c = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  return 4;
}

}  // namespace

bool encoding_from_name(const char *name, size_t length, Encoding &out) {
  struct Known {
    const char *name;
    Encoding encoding;
  };
  static constexpr Known kKnown[] = {
      {"UTF-8", Encoding::utf8},       {"UTF-16", Encoding::utf16be},    {"UTF-16BE", Encoding::utf16be},
      {"UTF-16LE", Encoding::utf16le}, {"ISO-8859-1", Encoding::latin1}, {"US-ASCII", Encoding::ascii},
  };
  for (const Known &k : kKnown) {
    if (std::strlen(k.name) == length && strncasecmp(k.name, name, length) == 0) {
      out = k.encoding;
      return true;
    }
  }
  return false;
}

// One character of the decoder's encoding from at (avail bytes): bytes used, 0 when incomplete.
static size_t next_char(Encoding encoding, const uint8_t *at, size_t avail, uint32_t &c) {
  switch (encoding) {
    case Encoding::utf8: return next_utf8(at, avail, c);
    case Encoding::utf16le: return next_utf16(at, avail, false, c);
    case Encoding::utf16be: return next_utf16(at, avail, true, c);
    case Encoding::latin1: c = at[0]; return 1;
    case Encoding::ascii: c = at[0] < 0x80 ? at[0] : kNoChar; return 1;
  }
  return 1;
}

XML_Error Decoder::decode(const uint8_t *in, size_t length, ByteBuffer &out) {
  // The longest growth is Latin-1's: two bytes out for one in; a pending character adds four.
  size_t room = 0;
  if (!suite::checked_mul(length, size_t{2}, room) || !suite::checked_add(room, size_t{8}, room) ||
      !out.reserve_more(room))
    return XML_ERROR_NO_MEMORY;
  char *const start = out.end();
  char *dst = start;
  const uint8_t *p = in;
  const uint8_t *end = in + length;
  XML_Error status = XML_ERROR_NONE;
  const bool ascii_based = encoding == Encoding::utf8 || encoding == Encoding::latin1 || encoding == Encoding::ascii;

  auto emit = [&](uint32_t c) {
    if (c == '\r') {
      *dst++ = '\n';
      after_cr = true;
      return;
    }
    bool dropped = c == '\n' && after_cr;
    after_cr = false;
    if (!dropped) dst = put_utf8(dst, c);
  };

  // A character cut by the last chunk boundary is completed byte by byte first.
  while (pending_length > 0 && p < end) {
    pending[pending_length++] = *p++;
    uint32_t c = kNoChar;
    size_t used = next_char(encoding, pending, size_t(pending_length), c);
    if (used == 0 && pending_length < 4) continue;
    pending_length = 0;
    if (used == 0 || c == kNoChar || !is_xml_char(c)) {
      status = XML_ERROR_INVALID_TOKEN;
      p = end;
      break;
    }
    emit(c);
  }

  while (status == XML_ERROR_NONE && p < end) {
    if (ascii_based && !after_cr) {
      // The fast path: ASCII that needs no change, straight from the input (a LF right after a CR does).
      const uint8_t *q = p;
      while (q < end && kPlainAscii.plain[*q]) q++;
      if (q != p) {
        std::memcpy(dst, p, size_t(q - p));
        dst += q - p;
        p = q;
        after_cr = false;
        continue;
      }
    }
    uint32_t c = kNoChar;
    size_t used = next_char(encoding, p, size_t(end - p), c);
    if (used == 0) {
      pending_length = int(end - p);
      std::memcpy(pending, p, size_t(pending_length));
      break;
    }
    if (c == kNoChar || !is_xml_char(c)) {
      status = XML_ERROR_INVALID_TOKEN;
      break;
    }
    p += used;
    emit(c);
  }
  out.commit(size_t(dst - start));
  return status;
}

}  // namespace pushparse
