// The C edge: making and freeing parsers, the handlers, and XML_Parse, which decides the encoding from the
// first bytes, decodes each chunk and hands the text to the scanner.
#include <cstdlib>
#include <cstring>
#include <new>

#include "decode.h"
#include "parser.h"
#include "pushparse.h"

using pushparse::Encoding;
using pushparse::EncodingSource;

namespace {

// Enough bytes to find an XML declaration's end; a longer one is left to the scanner to refuse.
constexpr size_t kDeclarationWindow = 1024;

// The length is compared first, so memcmp stays within the bytes held.
bool starts_with(const pushparse::ByteBuffer &b, const char *literal, size_t length) {
  return b.size() >= length && std::memcmp(b.data(), literal, length) == 0;
}

// The value of encoding="..." in the declaration at the start of `raw` (ASCII bytes up to `close`).
bool declared_encoding(const char *raw, size_t close, Encoding &out) {
  // Starts after "<?xml" and keeps the eight compared bytes before `close`. In <?xml version="1.0"
  // encoding="UTF-8"?> the match is at 20, the opening quote at 29 and the closing one at 35, so
  // the name has 35 - 29 - 1 = 5 bytes.
  for (size_t i = 5; i + 8 <= close; i++) {
    if (std::memcmp(raw + i, "encoding", 8) != 0) continue;
    size_t k = i + 8;
    while (k < close && (raw[k] == ' ' || raw[k] == '\t' || raw[k] == '\r' || raw[k] == '\n')) k++;
    if (k >= close || raw[k] != '=') return false;
    k++;
    while (k < close && (raw[k] == ' ' || raw[k] == '\t' || raw[k] == '\r' || raw[k] == '\n')) k++;
    if (k >= close || (raw[k] != '"' && raw[k] != '\'')) return false;
    // Only the quote character that opened the value can close it, and it must stand before
    // `close`.
    const void *q = std::memchr(raw + k + 1, raw[k], close - k - 1);
    if (q == nullptr) return false;
    return pushparse::encoding_from_name(raw + k + 1, size_t(static_cast<const char *>(q) - raw) - k - 1, out);
  }
  return false;
}

// Decides the encoding once enough of `raw` is there; answers how many bytes (a byte-order mark) to skip, or
// SIZE_MAX to wait for more.
size_t decide_encoding(XML_ParserStruct &p, bool final) {
  const pushparse::ByteBuffer &raw = p.raw;
  // The longest mark tested has three bytes. On the final call shorter input is decided as it is,
  // so each test below checks the size itself.
  if (raw.size() < 4 && !final) return SIZE_MAX;
  const auto *u = reinterpret_cast<const uint8_t *>(raw.data());
  bool wide = p.decoder.encoding == Encoding::utf16be || p.decoder.encoding == Encoding::utf16le;
  if (raw.size() >= 2 && ((u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0xFF && u[1] == 0xFE))) {
    // A caller's encoding keeps its source, and the mark then only settles the byte order of a
    // UTF-16 one: "UTF-16LE" with FE FF at the front becomes big-endian and skips two bytes, while
    // "ISO-8859-1" skips none and decodes them as text.
    if (p.encoding_source != EncodingSource::argument) p.encoding_source = EncodingSource::utf16_mark;
    if (p.encoding_source == EncodingSource::utf16_mark || wide) {
      p.decoder.encoding = u[0] == 0xFE ? Encoding::utf16be : Encoding::utf16le;
      return 2;
    }
    return 0;
  }
  if (raw.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    if (p.encoding_source == EncodingSource::argument) return p.decoder.encoding == Encoding::utf8 ? 3 : 0;
    p.encoding_source = EncodingSource::utf8_mark;
    p.decoder.encoding = Encoding::utf8;
    return 3;
  }
  if (p.encoding_source == EncodingSource::argument) return 0;
  p.decoder.encoding = Encoding::utf8;
  // Fewer than four bytes have already returned, so exactly four are here: "<?xm" may still grow
  // into a declaration and waits, anything else is settled as UTF-8.
  if (raw.size() < 5 && !final && std::memcmp(raw.data(), "<?xml", raw.size()) == 0) return SIZE_MAX;
  if (starts_with(raw, "<?xml", 5)) {
    size_t close = SIZE_MAX;
    for (size_t i = 5; i + 1 < raw.size() && i < kDeclarationWindow; i++) {
      if (raw.data()[i] == '?' && raw.data()[i + 1] == '>') {
        close = i;
        break;
      }
    }
    // The window is searched whole (its last "?>" needs the byte after it) however the bytes arrived.
    if (close == SIZE_MAX && !final && raw.size() <= kDeclarationWindow) return SIZE_MAX;
    Encoding declared;
    // The declaration was just read one byte per character, so the input cannot be UTF-16 whatever
    // it claims; the decoder then stays on UTF-8.
    if (close != SIZE_MAX && declared_encoding(raw.data(), close, declared) && declared != Encoding::utf16be &&
        declared != Encoding::utf16le)
      p.decoder.encoding = declared;
  }
  // The declaration itself is not skipped; it is decoded with the rest and reaches the scanner.
  return 0;
}

// Whether the text decoded since `before` can finish the construct the last scan stopped at (see
// waiting_length); only then, or once the text waiting has doubled, is it read again.
bool worth_scanning(const XML_ParserStruct &p, size_t before) {
  if (p.waiting_length == 0) return true;
  size_t waiting = p.text.size() - p.scan_at;
  // Doubling bounds the cost of a long construct arriving in small chunks: with 100 bytes waiting,
  // the next forced scan comes at 200, so the total reread grows linearly with the input, not
  // quadratically.
  if (waiting >= 2 * p.waiting_length) return true;
  const char *fresh = p.text.data() + before;
  size_t n = p.text.size() - before;
  return std::memchr(fresh, '>', n) != nullptr || std::memchr(fresh, ';', n) != nullptr;
}

// The error sticks, since XML_Parse tests it first. The position becomes the end of the decoded
// text, which for a malformed byte is the place where that character would stand.
XML_Status fail(XML_ParserStruct &p, XML_Error error) {
  p.error = error;
  p.event_at = p.text.size();
  return XML_STATUS_ERROR;
}

}  // namespace

extern "C" {

XML_Parser XML_ParserCreate(const XML_Char *encoding) {
  Encoding chosen = Encoding::utf8;
  // The name is checked before anything is allocated, so a refusal leaves nothing to release.
  if (encoding != nullptr && !pushparse::encoding_from_name(encoding, std::strlen(encoding), chosen)) return nullptr;
  void *block = std::malloc(sizeof(XML_ParserStruct));
  if (block == nullptr) return nullptr;
  // Built in malloc'd memory, so running out gives null instead of an exception; XML_ParserFree
  // must therefore run the destructor itself and then call free.
  auto *p = new (block) XML_ParserStruct;
  if (encoding != nullptr) {
    p->encoding_source = EncodingSource::argument;
    p->decoder.encoding = chosen;
  }
  return p;
}

void XML_ParserFree(XML_Parser parser) {
  if (parser == nullptr) return;
  parser->~XML_ParserStruct();
  std::free(parser);
}

void XML_SetUserData(XML_Parser parser, void *userData) {
  if (parser != nullptr) parser->user_data = userData;
}

void *XML_GetUserData(XML_Parser parser) { return parser != nullptr ? parser->user_data : nullptr; }

void XML_SetElementHandler(XML_Parser parser, XML_StartElementHandler start, XML_EndElementHandler end) {
  if (parser == nullptr) return;
  parser->on_start = start;
  parser->on_end = end;
}

void XML_SetCharacterDataHandler(XML_Parser parser, XML_CharacterDataHandler handler) {
  if (parser != nullptr) parser->on_text = handler;
}

XML_Status XML_Parse(XML_Parser parser, const char *s, int len, int isFinal) {
  if (parser == nullptr) return XML_STATUS_ERROR;
  XML_ParserStruct &p = *parser;
  // Returns without going through fail, which would move the recorded position of the first error.
  if (p.error != XML_ERROR_NONE) return XML_STATUS_ERROR;
  if (p.finished) return fail(p, XML_ERROR_FINISHED);
  // A null pointer with length zero is accepted, which is how a caller ends the document without
  // more bytes.
  if (len < 0 || (s == nullptr && len > 0)) return fail(p, XML_ERROR_INVALID_ARGUMENT);
  const bool final = isFinal != 0;

  const auto *bytes = reinterpret_cast<const uint8_t *>(s);
  size_t length = size_t(len);
  bool from_raw = false;
  if (!p.encoding_known) {
    // Until the encoding is known, chunks gather in raw, so a mark or declaration may be split
    // anywhere.
    if (!p.raw.append(s, length)) return fail(p, XML_ERROR_NO_MEMORY);
    size_t skip = decide_encoding(p, final);
    // Success with nothing decoded yet. A final call does not stop here, because decide_encoding
    // waits only when more may come.
    if (skip == SIZE_MAX) return XML_STATUS_OK;
    p.encoding_known = true;
    // From here the input is everything gathered, not just this chunk. The pointer reaches into
    // raw, so raw may be cleared only after decoding.
    bytes = reinterpret_cast<const uint8_t *>(p.raw.data()) + skip;
    length = p.raw.size() - skip;
    from_raw = true;
  }

  // Text already scanned is dropped first, so the buffer holds only what waits.
  pushparse::count_position(p, p.scan_at);
  // Offsets count from the front of the text, so they move down with it: with scan_at 100, an
  // event at 130 becomes 30 and one at 80 becomes 0. The position had to be counted before the
  // bytes were dropped.
  p.event_at = p.event_at > p.scan_at ? p.event_at - p.scan_at : 0;
  p.counted -= p.scan_at;
  p.text.drop_front(p.scan_at);
  p.scan_at = 0;

  size_t before = p.text.size();
  XML_Error decoded = p.decoder.decode(bytes, length, p.text);
  if (from_raw) p.raw.clear();
  if (decoded == XML_ERROR_NO_MEMORY) return fail(p, decoded);
  // Bytes of a cut character are normal between chunks but an error once no more can follow.
  if (decoded == XML_ERROR_NONE && final && p.decoder.pending_length > 0) decoded = XML_ERROR_PARTIAL_CHAR;
  // A final call or a decoding error goes on to the scan regardless, since no later call would
  // read the waiting text.
  if (decoded == XML_ERROR_NONE && !final && !worth_scanning(p, before)) return XML_STATUS_OK;

  // After a decoding error the good text before it is still scanned, but not as the document's
  // end. Its events are delivered, and an error found in it wins over the later decoding error.
  if (!pushparse::scan(p, final && decoded == XML_ERROR_NONE)) return XML_STATUS_ERROR;
  if (decoded != XML_ERROR_NONE) return fail(p, decoded);
  if (final) p.finished = true;
  return XML_STATUS_OK;
}

XML_Error XML_GetErrorCode(XML_Parser parser) { return parser != nullptr ? parser->error : XML_ERROR_INVALID_ARGUMENT; }

const XML_LChar *XML_ErrorString(XML_Error code) {
  // Indexed by the XML_Error value, so the order must follow the enum: code 5 gives "unclosed
  // token". A new error needs its text at the same place.
  static constexpr const char *kTexts[] = {
      "no error",
      "out of memory",
      "syntax error",
      "no element found",
      "not well-formed (invalid token)",
      "unclosed token",
      "partial character",
      "mismatched tag",
      "duplicate attribute",
      "junk after document element",
      "undefined entity",
      "reference to invalid character number",
      "unknown encoding",
      "encoding specified in XML declaration is incorrect",
      "unclosed CDATA section",
      "XML or text declaration not at start of entity",
      "XML declaration not well-formed",
      "element not closed at the end of the document",
      "parsing finished",
      "invalid argument",
  };
  if (code < 0 || size_t(code) >= sizeof kTexts / sizeof kTexts[0]) return nullptr;
  return kTexts[code];
}

unsigned long XML_GetCurrentLineNumber(XML_Parser parser) {
  if (parser == nullptr) return 0;
  // Lines are counted on demand up to the event; the column getter does the same, so either may be
  // called first.
  pushparse::count_position(*parser, parser->event_at);
  return parser->line;
}

unsigned long XML_GetCurrentColumnNumber(XML_Parser parser) {
  if (parser == nullptr) return 0;
  pushparse::count_position(*parser, parser->event_at);
  return parser->column;
}

}  // extern "C"
