// Names and qualified names: the name-character classes of both rule sets, the scanners over the
// input (fast ASCII path, full decoding path) whose results are dictionary strings, and the scanners
// over strings.
#include <string.h>

#include "parser_internal.h"

using namespace quorle::parser;

namespace {

// Counts characters, not bytes, between two refills in parse_name_complex.
constexpr int NAME_GROW_EVERY = 100;

// Without a context the newer name rules apply.
bool fourth_edition(const xmlParserCtxt *ctxt) { return ctxt != nullptr && (ctxt->options & XML_PARSE_FOURTH_EDITION); }

// Characters below 0x100 are answered directly here and in the two tests below; the range tables
// serve the rest.
bool is_digit4(int c) { return c < 0x100 ? is_ascii_digit(c) : xmlCharInRange(c, &xmlIsDigitGroup); }
bool is_combining4(int c) { return c >= 0x100 && xmlCharInRange(c, &xmlIsCombiningGroup); }
bool is_extender4(int c) { return c < 0x100 ? c == 0xB7 : xmlCharInRange(c, &xmlIsExtenderGroup); }

bool ascii_name_start(int c) { return is_ascii_letter(c) || c == '_' || c == ':'; }
bool ascii_name_char(int c) { return ascii_name_start(c) || is_ascii_digit(c) || c == '-' || c == '.'; }

// The name run ends where the cursor stands, one byte earlier when the ending character was read
// from a carriage return and line feed pair.
const xmlChar *intern_behind(xmlParserCtxt *ctxt, const xmlChar *start, int c) {
  const xmlChar *stop = ctxt->input->cur;
  // xmlCurrentChar steps onto the LF of a CR LF pair, which leaves the CR behind the cursor. For
  // "ab" followed by CR LF the cursor stands at offset 3, and stepping back gives the right length
  // of 2.
  if (c == 0x0A && stop > start && stop[0] == 0x0A && stop[-1] == 0x0D) stop--;
  const xmlChar *ret = xmlDictLookup(ctxt->dict, start, static_cast<int>(stop - start));
  if (ret == nullptr) xmlErrMemory(ctxt, nullptr);
  return ret;
}

// Full path shared by Name and NCName. The name is taken from the input it started in: a reader
// never leaves that input in the middle of a name.
const xmlChar *parse_name_complex(xmlParserCtxt *ctxt, bool colon) {
  // Growing comes before the input is remembered, since the current input may change while its end
  // is handled.
  grow(ctxt);
  xmlParserInput *in = ctxt->input;
  int len = 0;
  int c = xmlCurrentChar(ctxt, &len);
  if (c == ' ' || c == '>' || c == '/' || !is_name_start_char(ctxt, c) || (!colon && c == ':')) return nullptr;
  // Growing, here or while a character is read, may move the storage: the start is kept as an offset.
  size_t start = static_cast<size_t>(in->cur - in->base);
  int count = 0;
  while (len > 0 && c != ' ' && c != '>' && c != '/' && is_name_char(ctxt, c) && (colon || c != ':')) {
    if (++count > NAME_GROW_EVERY) {
      count = 0;
      // Long names are topped up on the way, so they may exceed the usual look-ahead. start
      // remains correct because it is an offset from base.
      if (ctxt->progressive == 0 && in->buf != nullptr) xmlParserInputGrow(in, INPUT_CHUNK);
    }
    next_char_len(ctxt, c, len);
    // A name may not continue in another input, so a change of input or a stopped parser gives no
    // name at all.
    if (ctxt->input != in || ctxt->state == XML_PARSER_END) return nullptr;
    c = xmlCurrentChar(ctxt, &len);
    if (ctxt->input != in) return nullptr;
  }
  if (in->cur == in->base + start) return nullptr;
  return intern_behind(ctxt, in->base + start, c);
}

// Scans ASCII names directly in the buffer. The cursor does not move until the name is complete,
// so parse_name_complex can start again from the same place whenever this path gives up.
const xmlChar *parse_name_fast(xmlParserCtxt *ctxt, bool colon) {
  if (ctxt->progressive == 0 && avail(ctxt) < INPUT_CHUNK) grow(ctxt);
  const xmlChar *p = ctxt->input->cur;
  int c = *p;
  if (!(is_ascii_letter(c) || c == '_' || (colon && c == ':'))) return parse_name_complex(ctxt, colon);
  p++;
  while (ascii_name_char(*p) && (colon || *p != ':')) p++;
  // A zero may be just the end of the buffered bytes, and a byte from 0x80 up may continue the
  // name; both need the decoding path.
  if (*p == 0 || *p >= 0x80) return parse_name_complex(ctxt, colon);
  // All the bytes are ASCII and none is a line feed, so one count serves for bytes, columns and
  // characters.
  int count = static_cast<int>(p - ctxt->input->cur);
  const xmlChar *ret = xmlDictLookup(ctxt->dict, ctxt->input->cur, count);
  if (ret == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  ctxt->input->cur = p;
  ctxt->input->col += count;
  ctxt->charCount += count;
  return ret;
}

}  // namespace

namespace quorle::parser {

// The two rule sets come from different editions of XML 1.0. The gaps are deliberate: 0xD7 and
// 0xF7 are the multiplication and division signs, not letters.
bool name_start_char(int c, bool fourth) {
  if (!fourth) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
  }
  return xmlIsLetter(c) || c == '_' || c == ':';
}

bool name_char(int c, bool fourth) {
  if (!fourth) {
    return name_start_char(c, false) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
  }
  // The older rules work by character class: letters, digits, combining characters and extenders,
  // plus four punctuation marks.
  return xmlIsLetter(c) || is_digit4(c) || c == '.' || c == '-' || c == '_' || c == ':' || is_combining4(c) ||
         is_extender4(c);
}

bool is_name_start_char(const xmlParserCtxt *ctxt, int c) {
  // The three commonest characters after a name are turned away before the range tests.
  return c != ' ' && c != '>' && c != '/' && name_start_char(c, fourth_edition(ctxt));
}

bool is_name_char(const xmlParserCtxt *ctxt, int c) {
  return c != ' ' && c != '>' && c != '/' && name_char(c, fourth_edition(ctxt));
}

const xmlChar *parse_ncname(xmlParserCtxt *ctxt) { return parse_name_fast(ctxt, false); }

// Any name character may come first, so "1b" is accepted here although it is no name. Returns null
// when no character was taken.
const xmlChar *parse_nmtoken_dict(xmlParserCtxt *ctxt) {
  xmlParserInput *in = ctxt->input;
  // Reading a character may grow the input and move its storage.
  size_t start = static_cast<size_t>(in->cur - in->base);
  int len = 0;
  int c = xmlCurrentChar(ctxt, &len);
  while (len > 0 && is_name_char(ctxt, c)) {
    next_char_len(ctxt, c, len);
    if (ctxt->input != in) return nullptr;
    c = xmlCurrentChar(ctxt, &len);
  }
  if (in->cur == in->base + start) return nullptr;
  return intern_behind(ctxt, in->base + start, c);
}

// Reads prefix and local part, both owned by the dictionary, so callers must not free them. "a:b"
// gives prefix a and returns b; "a" leaves the prefix null. Malformed names are reported but still
// returned in a usable form.
const xmlChar *parse_qname(xmlParserCtxt *ctxt, const xmlChar **prefix) {
  *prefix = nullptr;
  if (ctxt->progressive == 0 && avail(ctxt) < INPUT_CHUNK) grow(ctxt);
  const xmlChar *l = parse_ncname(ctxt);
  if (l == nullptr) {
    if (cur(ctxt) == ':') {
      // For ":a" the whole name, colon included, is read as an ordinary name and returned without
      // a prefix.
      l = xmlParseName(ctxt);
      if (l != nullptr) {
        ns_err(ctxt, XML_NS_ERR_QNAME, "Failed to parse QName '%s'\n", l, nullptr, nullptr);
        return l;
      }
    }
    return nullptr;
  }
  if (cur(ctxt) != ':') return l;
  xmlNextChar(ctxt);
  const xmlChar *p = l;
  l = parse_ncname(ctxt);
  if (l == nullptr) {
    if (ctxt->state == XML_PARSER_END) return nullptr;
    ns_err(ctxt, XML_NS_ERR_QNAME, "Failed to parse QName '%s:'\n", p, nullptr, nullptr);
    // For "a:1b" the part after the colon is no name. It is read as a token, and "a:1b" is
    // returned as a whole with a null prefix, so no namespace lookup is tried on it.
    const xmlChar *tok = parse_nmtoken_dict(ctxt);
    xmlChar *full = xmlBuildQName(tok != nullptr ? tok : BAD_CAST "", p, nullptr, 0);
    if (full == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
    l = xmlDictLookup(ctxt->dict, full, -1);
    // The dictionary keeps its own copy, so the joined string can go.
    xmlFree(full);
    if (l == nullptr) xmlErrMemory(ctxt, nullptr);
    return l;
  }
  if (cur(ctxt) == ':') {
    ns_err(ctxt, XML_NS_ERR_QNAME, "Failed to parse QName '%s:%s:'\n", p, l, nullptr);
    // For "a:b:c" the prefix stays a and the local part becomes "b:c".
    xmlNextChar(ctxt);
    const xmlChar *tail = xmlParseName(ctxt);
    xmlChar *full = xmlBuildQName(tail != nullptr ? tail : BAD_CAST "", l, nullptr, 0);
    if (full == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
    l = xmlDictLookup(ctxt->dict, full, -1);
    xmlFree(full);
    if (l == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
  }
  *prefix = p;
  return l;
}

}  // namespace quorle::parser

extern "C" {

int xmlIsLetter(int c) {
  if (c < 0x100)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
           c >= 0xF8;
  // The tested ranges are the ideographs: the main block, the ideographic zero 0x3007 and the
  // numerals 0x3021 to 0x3029.
  return xmlCharInRange(c, &xmlIsBaseCharGroup) || (c >= 0x4E00 && c <= 0x9FA5) || c == 0x3007 ||
         (c >= 0x3021 && c <= 0x3029);
}

const xmlChar *xmlParseName(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  return parse_name_fast(ctxt, true);
}

// Reads a name from a string. The result is allocated and belongs to the caller. *str moves past
// the name on success and stays unchanged on failure, so a caller can tell where to go on.
xmlChar *xmlParseStringName(xmlParserCtxtPtr ctxt, const xmlChar **str) {
  if (str == nullptr || *str == nullptr) return nullptr;
  const xmlChar *p = *str;
  int l = 0;
  int c = xmlStringCurrentChar(ctxt, p, &l);
  if (l == 0 || !is_name_start_char(ctxt, c)) return nullptr;
  const xmlChar *start = p;
  while (l > 0 && is_name_char(ctxt, c)) {
    p += l;
    c = xmlStringCurrentChar(ctxt, p, &l);
  }
  xmlChar *ret = xmlStrndup(start, static_cast<int>(p - start));
  if (ret == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  *str = p;
  return ret;
}

// Splits at the first colon: "a:b:c" gives prefix a and local part "b:c". Names with no colon, a
// leading one or nothing after it come back whole with a null prefix. The caller frees both
// strings.
xmlChar *xmlSplitQName(xmlParserCtxtPtr ctxt, const xmlChar *name, xmlChar **prefix) {
  if (prefix == nullptr) return nullptr;
  *prefix = nullptr;
  if (name == nullptr) return nullptr;
  auto copy = [ctxt](const xmlChar *s, int len) {
    // A negative length copies the whole string.
    xmlChar *r = len < 0 ? xmlStrdup(s) : xmlStrndup(s, len);
    if (r == nullptr) xmlErrMemory(ctxt, nullptr);
    return r;
  };
  if (name[0] == ':') return copy(name, -1);
  const xmlChar *colon = name;
  while (*colon != 0 && *colon != ':') colon++;
  if (*colon == 0) return copy(name, -1);
  if (colon[1] == 0) return copy(name, -1);
  xmlChar *pre = copy(name, static_cast<int>(colon - name));
  if (pre == nullptr) return nullptr;
  const xmlChar *rest = colon + 1;
  int c = *rest;
  if (!(is_ascii_letter(c) || c == '_' || c == ':')) {
    int l = 0;
    // Only a start that is not plain ASCII needs decoding. With a null context a malformed
    // sequence yields 0, which then fails the letter test below.
    c = xmlStringCurrentChar(nullptr, rest, &l);
    // The name is reported, but the split goes on.
    if (!xmlIsLetter(c) && c != '_')
      fatal_msg_str(ctxt, XML_NS_ERR_QNAME, "Name %s is not XML Namespace compliant\n", name);
  }
  xmlChar *local = copy(rest, -1);
  if (local == nullptr) {
    // *prefix is assigned only after both copies exist, so on this path the caller sees null and
    // has nothing to free.
    xmlFree(pre);
    return nullptr;
  }
  *prefix = pre;
  return local;
}

}  // extern "C"
