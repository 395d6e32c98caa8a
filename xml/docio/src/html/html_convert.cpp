// The "HTML" output converter and the entity escaping of HTML text: characters outside ASCII become
// references by their HTML 4 entity name, or decimal references where HTML 4 has no name.
#include <stdio.h>
#include <string.h>

#include "html_internal.h"

namespace quorle::html {
namespace {

constexpr int kRefMax = 16;  // "&" + the longest entity name or "#" + 7 digits + ";"

enum class Decode { Ok, Incomplete, Invalid };

// One character at p (*p >= 0x80). A sequence cut by the end is Incomplete; a lead byte that starts no
// sequence, or a byte where a continuation byte is due but that is not one, is Invalid: taking such a
// byte into the character would lose it and write a character the text never held.
Decode decode(const unsigned char *p, const unsigned char *end, unsigned int *value, int *length) {
  unsigned int c = *p;
  int trailing;
  if (c < 0xC0 || c > 0xF7) return Decode::Invalid;
  if (c < 0xE0) {
    c &= 0x1F;
    trailing = 1;
  } else if (c < 0xF0) {
    c &= 0x0F;
    trailing = 2;
  } else {
    c &= 0x07;
    trailing = 3;
  }
  if (end - p <= trailing) return Decode::Incomplete;
  for (int i = 1; i <= trailing; i++) {
    if ((p[i] & 0xC0) != 0x80) return Decode::Invalid;
    c = c << 6 | (p[i] & 0x3F);
  }
  *value = c;
  *length = trailing + 1;
  return Decode::Ok;
}

// "&name;" or "&#value;" into ref; its length.
int reference(char *ref, unsigned int value) {
  const htmlEntityDesc *e = entity_by_value(value);
  return e != nullptr ? snprintf(ref, kRefMax, "&%s;", e->name) : snprintf(ref, kRefMax, "&#%u;", value);
}

}  // namespace
}  // namespace quorle::html

using namespace quorle::html;

extern "C" {

QUORLE_EXPORT int UTF8ToHtml(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  if (out == nullptr || outlen == nullptr || inlen == nullptr) return -1;
  if (in == nullptr) {
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  const unsigned char *p = in, *const end = in + *inlen;
  unsigned char *o = out, *const oend = out + *outlen;
  int ret = 0;
  while (p < end) {
    if (*p < 0x80) {
      if (oend - o < 2) break;  // one byte of the output stays free
      *o++ = *p++;
      continue;
    }
    unsigned int value;
    int length;
    Decode d = decode(p, end, &value, &length);
    if (d == Decode::Invalid) {
      ret = -2;
      break;
    }
    if (d == Decode::Incomplete) break;
    char ref[kRefMax];
    int n = reference(ref, value);
    if (oend - o <= n + 2) break;
    memcpy(o, ref, static_cast<size_t>(n));
    o += n;
    p += length;
  }
  *outlen = static_cast<int>(o - out);
  *inlen = static_cast<int>(p - in);
  return ret;
}

QUORLE_EXPORT int htmlEncodeEntities(unsigned char *out, int *outlen, const unsigned char *in, int *inlen,
                                     int quoteChar) {
  if (out == nullptr || outlen == nullptr || inlen == nullptr || in == nullptr) return -1;
  const unsigned char *p = in, *const end = in + *inlen;
  unsigned char *o = out, *const oend = out + *outlen;
  int ret = 0;
  while (p < end) {
    unsigned int value = *p;
    int length = 1;
    if (value >= 0x80) {
      Decode d = decode(p, end, &value, &length);
      if (d == Decode::Invalid) {
        ret = -2;
        break;
      }
      if (d == Decode::Incomplete) break;
    }
    bool markup = value == '<' || value == '>' || value == '&' ||
                  (quoteChar != 0 && value == static_cast<unsigned>(quoteChar));
    if (value < 0x80 && !markup) {
      if (o == oend) break;
      *o++ = *p++;
      continue;
    }
    char ref[kRefMax];
    int n = reference(ref, value);
    if (oend - o < n + 2) break;
    memcpy(o, ref, static_cast<size_t>(n));
    o += n;
    p += length;
  }
  *outlen = static_cast<int>(o - out);
  *inlen = static_cast<int>(p - in);
  return ret;
}

}  // extern "C"
