// Escaping of text and attribute values for XML output. Every form leaves out, with report 1401, a
// character XML 1.0 cannot hold, and writes a byte that does not start a complete UTF-8 sequence as a
// reference to its value (report 1400), so that the rest of the text always follows.
#include <string.h>

#include "base_internal.h"
#include "save_internal.h"

namespace quorle::save {
namespace {

// What a byte needs in the escapes: nothing, a reference, a check, or the UTF-8 decoder.
enum ByteClass : unsigned char { kPlain, kLt, kGt, kAmp, kCr, kControl, kHigh, kQuot, kTab, kLf };

// The order of the writes matters: the loop first sorts bytes by range, and the named characters
// then override it. Tab, line feed and carriage return lie below 0x20, so without the later lines
// they would stay kControl and be dropped as invalid.
constexpr auto kClasses = [] {
  struct Table {
    ByteClass c[256];
  } t{};
  for (int i = 0; i < 256; i++) t.c[i] = i >= 0x80 ? kHigh : i < 0x20 ? kControl : kPlain;
  t.c[uint8_t('<')] = kLt;
  t.c[uint8_t('>')] = kGt;
  t.c[uint8_t('&')] = kAmp;
  t.c[uint8_t('\r')] = kCr;
  t.c[uint8_t('"')] = kQuot;
  t.c[uint8_t('\t')] = kTab;
  t.c[uint8_t('\n')] = kLf;
  return t;
}();

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Three bytes of prefix, six hex digits and the semicolon make the longest reference.
constexpr int kRefMax = 10;  // "&#x10FFFF;"

enum class TextMode { Ascii, Encoded, Raw };

// The escaping loop of the three text forms; stops when the next item does not fit.
template <TextMode mode> int escape_text(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  // On a null argument neither length is changed. Otherwise *outlen comes in as room and *inlen as
  // input size, and both go out as the bytes written and consumed.
  if (out == nullptr || outlen == nullptr || inlen == nullptr || in == nullptr) return -1;
  unsigned char *o = out;
  unsigned char *const oend = out + *outlen;
  const unsigned char *p = in;
  const unsigned char *const end = in + *inlen;
  while (p < end) {
    ByteClass c = kClasses.c[*p];
    // The Raw test leans on the order of ByteClass: kPlain to kCr pass unchanged, markup
    // characters included, while kControl and kHigh still go through the checks below. A new class
    // must be placed with this comparison in mind.
    if (c == kPlain || c == kQuot || c == kTab || c == kLf || (mode == TextMode::Raw && c <= kCr)) {
      if (o == oend) break;
      *o++ = *p++;
      continue;
    }
    // One test covers every branch below, even those that write four or five bytes. The caller
    // therefore has to offer at least kRefMax free bytes: with nine, a lone "<" is not consumed
    // and the call still returns 0.
    if (oend - o < kRefMax) break;
    switch (c) {
      case kLt: memcpy(o, "&lt;", 4), o += 4; break;
      case kGt: memcpy(o, "&gt;", 4), o += 4; break;
      case kAmp: memcpy(o, "&amp;", 5), o += 5; break;
      case kCr:
        if (mode == TextMode::Ascii) memcpy(o, "&#xD;", 5), o += 5;
        else memcpy(o, "&#13;", 5), o += 5;
        break;
      // Nothing is written, and the p++ after the switch steps over the byte.
      case kControl: save_err(kErrInvalidChar, nullptr, nullptr); break;
      default: {
        Utf8Seq seq = decode_utf8(p, end);
        if (seq.length == 0) {
          save_err(kErrNotUtf8, nullptr, nullptr);
          // Just one byte is consumed, so decoding resumes at the next one. A lone 0xE9 before "a"
          // gives "&#xE9;a".
          o += hex_char_ref(o, *p);
          p++;
          continue;
        }
        if (!is_xml_char(seq.value)) {
          save_err(kErrInvalidChar, nullptr, nullptr);
        } else if (mode == TextMode::Ascii) {
          o += hex_char_ref(o, seq.value);
        } else {
          memcpy(o, p, static_cast<size_t>(seq.length));
          o += seq.length;
        }
        p += seq.length;
        continue;
      }
    }
    p++;
  }
  *outlen = static_cast<int>(o - out);
  *inlen = static_cast<int>(p - in);
  return 0;
}

}  // namespace

// Needs p < end. Length 0 means no complete sequence starts here, with the lead byte as value.
// ASCII bytes also give 0, so callers sort them out through kClasses first.
Utf8Seq decode_utf8(const unsigned char *p, const unsigned char *end) {
  unsigned int lead = *p;
  int length = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
  if (length == 0) return {0, lead};
  // Has to precede the loop, which reads length - 1 bytes past the lead.
  if (end - p < length) return {0, lead};
  // The shift leaves the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
  // C3 A9 the lead gives 3, and 3 << 6 | 0x29 is 0xE9.
  unsigned int value = lead & (0x7F >> length);
  for (int i = 1; i < length; i++) {
    if ((p[i] & 0xC0) != 0x80) return {0, lead};
    value = value << 6 | (p[i] & 0x3F);
  }
  return {length, value};
}

// Writes no terminating zero; callers use the returned length. For 0xE9 the digit count stops at 2
// and the result is 6 bytes, "&#xE9;". Zero still gets one digit, and the cap of six digits keeps
// the result within kRefMax.
int hex_char_ref(unsigned char *out, unsigned int value) {
  int digits = 1;
  while (digits < 6 && (value >> (4 * digits)) != 0) digits++;
  unsigned char *o = out;
  memcpy(o, "&#x", 3);
  o += 3;
  for (int i = digits - 1; i >= 0; i--) *o++ = static_cast<unsigned char>(kHexDigits[(value >> (4 * i)) & 0xF]);
  *o++ = ';';
  return static_cast<int>(o - out);
}

// Output is pure ASCII, which is why init_context picks this form when no encoding is named.
int escape_entities(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  return escape_text<TextMode::Ascii>(out, outlen, in, inlen);
}

int escape_content(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  return escape_text<TextMode::Encoded>(out, outlen, in, inlen);
}

int copy_checked(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  return escape_text<TextMode::Raw>(out, outlen, in, inlen);
}

// Only the unknown encoding message has a place for extra; code 2 goes out as the library's own
// memory error with no message.
void save_err(int code, xmlNodePtr node, const char *extra) {
  const char *message;
  switch (code) {
    case 2: __xmlSimpleError(XML_FROM_OUTPUT, XML_ERR_NO_MEMORY, node, nullptr, extra); return;
    case kErrNotUtf8: message = "string is not in UTF-8\n"; break;
    case kErrInvalidChar: message = "invalid character value\n"; break;
    case kErrNoDoctype: message = "document has no DOCTYPE\n"; break;
    case kErrUnknownEncoding: message = "unknown encoding %s\n"; break;
    default: message = "unexpected error number\n"; break;
  }
  __xmlSimpleError(XML_FROM_OUTPUT, code, node, message, extra);
}

}  // namespace quorle::save

using namespace quorle::save;

// Plain bytes are not copied one by one: run marks the start of the stretch not yet written, and
// flush appends it whole. For "a<b" that means "a", then "&lt;", then "b" from the final flush.
extern "C" QUORLE_EXPORT void xmlAttrSerializeTxtContent(xmlBufferPtr buf, xmlDocPtr doc, xmlAttrPtr attr,
                                                         const xmlChar *string) {
  if (buf == nullptr || string == nullptr) return;
  // Bytes above ASCII go out as they are when the document names an encoding: its converter takes them.
  const bool copy_high = doc != nullptr && doc->encoding != nullptr;
  xmlNodePtr node = reinterpret_cast<xmlNodePtr>(attr);
  const unsigned char *p = string;
  const unsigned char *run = p;
  const unsigned char *end = p + strlen(reinterpret_cast<const char *>(p));
  auto flush = [&] {
    if (p > run) xmlBufferAdd(buf, run, static_cast<int>(p - run));
  };
  auto put = [&](const char *text, int length) { xmlBufferAdd(buf, reinterpret_cast<const xmlChar *>(text), length); };
  while (p < end) {
    ByteClass c = kClasses.c[*p];
    if (c == kPlain) {
      p++;
      continue;
    }
    // The pending stretch must go out before the replacement, or the text would change order.
    flush();
    // Holds for everything but a complete UTF-8 sequence, which sets its own length below.
    int step = 1;
    switch (c) {
      case kLt: put("&lt;", 4); break;
      case kGt: put("&gt;", 4); break;
      case kAmp: put("&amp;", 5); break;
      case kQuot: put("&quot;", 6); break;
      // A parser turns literal tabs and line breaks in attribute values into spaces, so references
      // are needed to bring them back intact.
      case kTab: put("&#9;", 4); break;
      case kLf: put("&#10;", 5); break;
      case kCr: put("&#13;", 5); break;
      case kControl: save_err(kErrInvalidChar, node, nullptr); break;
      default: {
        unsigned char ref[kRefMax];
        Utf8Seq seq = decode_utf8(p, end);
        if (seq.length == 0) {
          save_err(kErrNotUtf8, node, nullptr);
          put(reinterpret_cast<char *>(ref), hex_char_ref(ref, *p));
          break;
        }
        // Set before the character check, so that a rejected character is skipped whole rather
        // than byte by byte.
        step = seq.length;
        if (!is_xml_char(seq.value)) save_err(kErrInvalidChar, node, nullptr);
        else if (copy_high) xmlBufferAdd(buf, p, seq.length);
        else put(reinterpret_cast<char *>(ref), hex_char_ref(ref, seq.value));
      }
    }
    p += step;
    run = p;
  }
  flush();
}
