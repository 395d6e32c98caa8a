// The HTML tokenizer and the pull-mode loops: character decoding with the ISO-8859-1 fallback, names,
// start and end tags with their attributes, references, text, script and style content, comments,
// processing instructions, the DOCTYPE, the META charset switch, and the content loop. The content loop
// keeps its state in the open-element name stack, so nesting depth costs no machine stack.
#include <string.h>
#include <strings.h>

#include "html_internal.h"
#include "pair_map.h"
#include "parser_internal.h"
#include "quorle/chartables.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/sax2.h"

namespace quorle::html {
namespace {

// Bounds the stack buffer in parse_html_name. The part of a longer name beyond this stays in the
// input and is read as whatever follows.
constexpr int kMaxNameLength = 100;
constexpr int kErrSystemUriMissing = 70;
constexpr int kErrPublicIdMissing = 71;
constexpr int kTextPiece = 1000;  // text and script content are delivered in pieces of about this size
constexpr int kAttrArrayStart = 22;  // 11 name/value pairs
constexpr int kValueBufferStart = 100;
// One past U+10FFFF, the last code point, so that a clamped value cannot be mistaken for a valid
// character.
constexpr unsigned kCharRefLimit = 0x110000;  // references above saturate here and are invalid

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// The end state is what parse_err_memory sets. Readers test this after decoding a character,
// because decoding can itself end the parse, and current_char then returns 0 with length 0.
bool stopped(const xmlParserCtxt *ctxt) { return ctxt->state == XML_PARSER_END; }

// Tops up the lookahead in pull mode; in push mode (progressive not 0) the data is left as it is.
// Growing may move the buffer, so a pointer taken from input->cur earlier must be read again after
// a call.
void grow(xmlParserCtxt *ctxt) {
  xmlParserInput *in = ctxt->input;
  if (ctxt->progressive == 0 && in->end - in->cur < INPUT_CHUNK) xmlParserInputGrow(in, INPUT_CHUNK);
}

// Drops consumed input in pull mode when much lies behind the cursor and little ahead.
void shrink(xmlParserCtxt *ctxt) {
  xmlParserInput *in = ctxt->input;
  // Both conditions have to hold, so the buffer is not compacted for every small step, and the
  // data is moved while little of it remains ahead of the cursor.
  if (ctxt->progressive == 0 && in->cur - in->base > 2 * INPUT_CHUNK && in->end - in->cur < 2 * INPUT_CHUNK)
    xmlParserInputShrink(in);
  grow(ctxt);
}

// Steps over one character whose byte length is len, keeping line and column. Use this and not
// advance wherever the character may be a line feed.
void next_char(xmlParserCtxt *ctxt, int c, int len) {
  // A pushed-back token occupies no input, so consuming it clears the token and leaves the cursor
  // alone. charCount still rises, since the loops take it as the sign of progress.
  if (len == 0) {  // the pushed-back token
    ctxt->token = 0;
    ctxt->charCount++;
    return;
  }
  if (c == '\n') {
    ctxt->input->line++;
    ctxt->input->col = 1;
  } else {
    ctxt->input->col++;
  }
  ctxt->input->cur += len;
  ctxt->charCount++;
}

// The characters XML allows. Surrogates, U+FFFE, U+FFFF and control codes other than tab, line
// feed and carriage return are out. Zero is out too, which lets the readers of comments and PIs
// stop at the end of the data with this test.
bool is_char(int c) {
  if (c < 0x100) return c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void bad_utf8(xmlParserCtxt *ctxt) {
  const xmlChar *p = ctxt->input->cur;
  char bytes[64];
  // Four bytes are shown when that many are left; nearer the end just the first is, so the message
  // does not read beyond the input.
  if (ctxt->input->end - p >= 4)
    snprintf(bytes, sizeof bytes, "Bytes: 0x%02X 0x%02X 0x%02X 0x%02X\n", p[0], p[1], p[2], p[3]);
  else snprintf(bytes, sizeof bytes, "Bytes: 0x%02X\n", p[0]);
  parse_err(ctxt, XML_ERR_INVALID_ENCODING, "Input is not proper UTF-8, indicate encoding !\n", X(bytes));
}

// The character at the cursor and its length in bytes (0 for the pushed-back token).
int current_char(xmlParserCtxt *ctxt, int *len) {
  // Zero with length 0 is also what a caller sees after a stop, so callers must test stopped
  // before trusting the character.
  if (stopped(ctxt)) {
    *len = 0;
    return 0;
  }
  if (ctxt->token != 0) {
    *len = 0;
    return ctxt->token;
  }
  const xmlChar *p = ctxt->input->cur;
  int c = *p;
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  // ASCII needs no decision about the encoding, so the choice is put off until the first byte of
  // 0x80 or more. Once charset says UTF-8, this branch is not taken again unless a malformed
  // sequence resets it below.
  if (ctxt->charset != CHAR_ENC_UTF8) {
    // Undeclared bytes above ASCII are read as ISO-8859-1 from here on.
    xmlSwitchEncoding(ctxt, CHAR_ENC_8859_1);
    ctxt->charset = CHAR_ENC_UTF8;
    return xmlCurrentChar(ctxt, len);
  }
  // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For E2 82 AC
  // two follow: 0xE2 gives 2, then 2 << 6 | 2 is 130, and 130 << 6 | 0x2C is 8364, the euro sign.
  // Leads from 0xF8 up get -1 and go straight to the error path.
  int trailing = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : -1;
  int value = trailing == 1 ? c & 0x1F : trailing == 2 ? c & 0x0F : c & 0x07;
  for (int i = 1; i <= trailing; i++) {
    // A zero here may be the end of the buffered data in the middle of a character, so pull mode
    // fetches more before judging the byte. p is read again because the buffer may have moved.
    if (p[i] == 0 && ctxt->progressive == 0) {
      xmlParserInputGrow(ctxt->input, INPUT_CHUNK);
      p = ctxt->input->cur;
    }
    if ((p[i] & 0xC0) != 0x80) {
      trailing = -1;
      break;
    }
    value = value << 6 | (p[i] & 0x3F);
  }
  if (trailing < 0) {
    bad_utf8(ctxt);
    // The bad byte is returned as a character of its own, and the changed charset sends the next
    // byte above ASCII through the ISO-8859-1 switch. So one malformed sequence changes how the
    // rest of the input is read, and the error is not repeated for each byte.
    ctxt->charset = CHAR_ENC_8859_1;
    *len = 1;
    return *ctxt->input->cur;
  }
  // A well-formed sequence for a forbidden character, such as a surrogate, is reported and still
  // returned. Callers that must not keep it test is_char themselves.
  if (!is_char(value)) parse_err_int(ctxt, XML_ERR_INVALID_CHAR, "Char 0x%X out of allowed range\n", value);
  *len = trailing + 1;
  return value;
}

// A growing UTF-8 text through the allocator hooks.
using Text = quorle::parser::TextBuf;

// Reserves four bytes, the most one character takes in UTF-8. The terminator written after each
// append keeps t.data usable as a C string at any point. False means that memory ran out, and the
// caller reports it.
bool put_char(Text &t, int c) {
  if (!t.reserve(4)) return false;
  t.len += xmlCopyChar(0, t.data + t.len, c);
  t.data[t.len] = 0;
  return true;
}

bool put_bytes(Text &t, const xmlChar *s, int n) {
  if (!t.reserve(n)) return false;
  memcpy(t.data + t.len, s, static_cast<size_t>(n));
  t.len += n;
  t.data[t.len] = 0;
  return true;
}

// Hands the text over: clearing t.data leaves the caller as the one owner, who releases it with
// xmlFree. The reserve(0) covers a text to which nothing was added, so that null from here means a
// failed allocation.
xmlChar *take(Text &t) {
  if (t.data == nullptr && !t.reserve(0)) return nullptr;
  xmlChar *d = t.data;
  t.data = nullptr;
  return d;
}

bool html_name_start(int c) { return is_ascii_letter(c) || c == '_' || c == ':'; }
// Unlike XML names, these take no full stop and nothing above ASCII, so "a.b" is read as the name
// a with ".b" left at the cursor.
bool html_name_char(int c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_'; }

// Tag and attribute names: ASCII, folded to lower case, at most 100 characters; interned.
const xmlChar *parse_html_name(xmlParserCtxt *ctxt, bool consume) {
  // Looks ahead without moving the cursor, which is what allows consume = false: parse_content
  // peeks that way at the tag that follows script text.
  const xmlChar *p = ctxt->input->cur;
  if (!html_name_start(*p)) return nullptr;
  xmlChar buf[kMaxNameLength];
  int n = 0;
  // A zero byte is not a name character, so the run ends at the end of the data. Adding 32 turns A
  // to Z into a to z, which later exact comparisons such as the one in in_script depend on.
  while (n < kMaxNameLength && html_name_char(p[n])) {
    buf[n] = static_cast<xmlChar>(p[n] >= 'A' && p[n] <= 'Z' ? p[n] + 32 : p[n]);
    n++;
  }
  if (consume) advance(ctxt, n);
  const xmlChar *name = xmlDictLookup(ctxt->dict, buf, n);
  if (name == nullptr) parse_err_memory(ctxt, nullptr);
  return name;
}

bool xml_name_start(int c) {
  return c < 0x80 ? is_ascii_letter(c) || c == '_' || c == ':' : quorle::parser::name_start_char(c, true);
}
bool xml_name_char(int c) {
  if (c < 0x80) return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
  return quorle::parser::name_char(c, true);
}

// Entity, PI target and DOCTYPE names: the XML Name production, case kept; interned.
const xmlChar *parse_name(xmlParserCtxt *ctxt) {
  const xmlChar *p = ctxt->input->cur;
  // A run of ASCII name characters is taken in one step.
  if (*p < 0x80 && xml_name_start(*p)) {
    int n = 1;
    while (p[n] < 0x80 && xml_name_char(p[n])) n++;
    // If the run stops at a byte above ASCII, the name may go on with it. Nothing has been
    // consumed yet, so the slower loop below starts again from the first character.
    if (p[n] < 0x80) {
      // The name is interned before the cursor moves, and the dictionary string is what gets
      // returned, so it does not depend on the input buffer staying in place.
      const xmlChar *name = xmlDictLookup(ctxt->dict, p, n);
      if (name == nullptr) parse_err_memory(ctxt, nullptr);
      advance(ctxt, n);
      return name;
    }
  }
  int len;
  int c = current_char(ctxt, &len);
  if (!xml_name_start(c) || c == ' ' || c == '/' || c == '>') return nullptr;
  Text t;
  // Decodes one character at a time for names outside ASCII. Blanks, / and > end the name here
  // too.
  while (xml_name_char(c) && c != ' ' && c != '/' && c != '>' && !stopped(ctxt)) {
    if (!put_char(t, c)) {
      parse_err_memory(ctxt, nullptr);
      return nullptr;
    }
    next_char(ctxt, c, len);
    c = current_char(ctxt, &len);
  }
  const xmlChar *name = xmlDictLookup(ctxt->dict, t.data, t.len);
  if (name == nullptr) parse_err_memory(ctxt, nullptr);
  return name;
}

// "&#" digits ";" or "&#x" hex digits ";": the value, saturated at kCharRefLimit.
unsigned accumulate(unsigned value, unsigned digit, unsigned base) {
  // value is at most 0x110000 on entry, so the product cannot overflow. Once clamped, a value
  // stays clamped: for 99999999 the seventh digit passes the limit, and the eighth multiplies a
  // number that is already at it.
  unsigned long long v = static_cast<unsigned long long>(value) * base + digit;
  return v >= kCharRefLimit ? kCharRefLimit : static_cast<unsigned>(v);
}

// Returns the character, or 0 when there is none to use, with the error already reported. "&#x41;"
// goes 4, then 4 * 16 + 1 = 65, the letter A.
int parse_char_ref(xmlParserCtxt *ctxt) {
  unsigned value = 0;
  if (cur(ctxt) == '&' && nxt(ctxt, 1) == '#' && (nxt(ctxt, 2) == 'x' || nxt(ctxt, 2) == 'X')) {
    advance(ctxt, 3);
    for (;;) {
      int c = cur(ctxt);
      if (c == ';') {
        advance(ctxt, 1);
        break;
      }
      unsigned digit;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
      else {
        // A missing semicolon is an error, but the digits read so far still count, and the
        // character that ended them stays in the input. "&#65 " therefore gives A followed by a
        // blank.
        parse_err(ctxt, XML_ERR_INVALID_HEX_CHARREF, "htmlParseCharRef: missing semicolumn\n");
        break;
      }
      value = accumulate(value, digit, 16);
      advance(ctxt, 1);
    }
  } else if (cur(ctxt) == '&' && nxt(ctxt, 1) == '#') {
    advance(ctxt, 2);
    for (;;) {
      int c = cur(ctxt);
      if (c == ';') {
        advance(ctxt, 1);
        break;
      }
      if (c < '0' || c > '9') {
        parse_err(ctxt, XML_ERR_INVALID_DEC_CHARREF, "htmlParseCharRef: missing semicolumn\n");
        break;
      }
      value = accumulate(value, static_cast<unsigned>(c - '0'), 10);
      advance(ctxt, 1);
    }
  } else {
    parse_err(ctxt, XML_ERR_INVALID_CHARREF, "htmlParseCharRef: invalid value\n");
  }
  // "&#;" ends up here with value 0, which is_char rejects, so a reference without digits is
  // reported as an invalid character.
  if (value < kCharRefLimit && is_char(static_cast<int>(value))) return static_cast<int>(value);
  parse_err_int(ctxt, XML_ERR_INVALID_CHAR, "htmlParseCharRef: invalid xmlChar value %d\n",
                value >= kCharRefLimit ? 0 : static_cast<int>(value));
  return 0;
}

// Reads "&name;" and returns its entity or null. On null, *str still holds the name if there was
// one, so that callers can put the text back as it was written. The name is interned and not the
// caller's to free.
const htmlEntityDesc *parse_entity_ref(xmlParserCtxt *ctxt, const xmlChar **str) {
  if (str != nullptr) *str = nullptr;
  if (cur(ctxt) != '&') return nullptr;
  advance(ctxt, 1);
  const xmlChar *name = parse_name(ctxt);
  if (name == nullptr) {
    parse_err(ctxt, XML_ERR_NAME_REQUIRED, "htmlParseEntityRef: no name\n");
    return nullptr;
  }
  // The name may have ended at the edge of the buffered data, so more is fetched before the
  // semicolon is looked for.
  grow(ctxt);
  if (str != nullptr) *str = name;
  if (cur(ctxt) != ';') {
    parse_err(ctxt, XML_ERR_ENTITYREF_SEMICOL_MISSING, "htmlParseEntityRef: expecting ';'\n");
    // Without its semicolon even a known name is not replaced: "&copy 2" stays text.
    return nullptr;
  }
  const htmlEntityDesc *ent = htmlEntityLookup(name);
  // The semicolon is consumed just for a known entity. For an unknown one it remains in the input
  // and follows the restored "&name" as ordinary text, so nothing of the source is lost.
  if (ent != nullptr) advance(ctxt, 1);
  return ent;
}

// An attribute value up to the stop character (a blank or ">" too when unquoted), references decoded.
xmlChar *parse_attr_value(xmlParserCtxt *ctxt, int stop) {
  // Most values are plain ASCII without references: one copy straight from the input.
  const xmlChar *p = ctxt->input->cur;
  // Control characters, line feeds among them, end this run, because advance does not count lines.
  // Such values take the slower loop, as do those with references or non-ASCII bytes.
  const xmlChar *q = p;
  while (*q >= 0x20 && *q < 0x80 && *q != '&' && (stop != 0 ? *q != stop : *q != ' ' && *q != '>')) q++;
  // The copy is valid when the run ended at the real end of the value. A zero byte may be the end
  // of the buffered data, so it is left to the loop below, which can fetch more.
  if (*q != 0 && (*q == stop || (stop == 0 && (is_blank(*q) || *q == '>')))) {
    xmlChar *value = xmlStrndup(p, static_cast<int>(q - p));
    if (value == nullptr) {
      parse_err_memory(ctxt, "growing buffer\n");
      return nullptr;
    }
    advance(ctxt, static_cast<int>(q - p));
    return value;
  }
  Text t;
  if (!t.reserve(kValueBufferStart)) {
    parse_err_memory(ctxt, "buffer allocation failed\n");
    return nullptr;
  }
  for (;;) {
    // The buffer may move here, so the loop works from the context's cursor and no longer uses p
    // and q.
    grow(ctxt);
    int c = cur(ctxt);
    // A zero byte counts as the end when the cursor has reached the end of the data, not when it
    // merely occurs in the text.
    if (c == 0 && ctxt->input->cur >= ctxt->input->end) break;
    if (stopped(ctxt)) break;
    if (stop != 0 ? c == stop : (is_blank(c) || c == '>')) break;
    bool ok = true;
    if (c == '&') {
      if (nxt(ctxt, 1) == '#') {
        int v = parse_char_ref(ctxt);
        // An invalid character reference gives 0 and adds nothing; its error was reported where it
        // was read.
        if (v != 0) ok = put_char(t, v);
      } else {
        const xmlChar *name;
        const htmlEntityDesc *ent = parse_entity_ref(ctxt, &name);
        if (ent != nullptr) {
          ok = put_char(t, static_cast<int>(ent->value));
        } else {
          // An unknown or unfinished entity goes back into the value literally, so a link such as
          // "a?x=1&y=2" keeps its &y.
          ok = put_bytes(t, X("&"), 1);
          if (ok && name != nullptr) ok = put_bytes(t, name, xmlStrlen(name));
        }
      }
    } else {
      int len;
      int v = current_char(ctxt, &len);
      ok = put_char(t, v);
      next_char(ctxt, v, len == 0 ? 1 : len);
    }
    if (!ok) {
      parse_err_memory(ctxt, "growing buffer\n");
      return nullptr;
    }
  }
  return take(t);
}

// Returns a string the caller must free, or null when memory ran out. A value whose closing quote
// is missing is reported and still returned.
xmlChar *parse_attr_value_quoted(xmlParserCtxt *ctxt) {
  int q = cur(ctxt);
  if (q == '"' || q == '\'') {
    advance(ctxt, 1);
    xmlChar *value = parse_attr_value(ctxt, q);
    if (cur(ctxt) != q) {
      parse_err(ctxt, XML_ERR_ATTRIBUTE_NOT_FINISHED, q == '"' ? "AttValue: \" expected\n" : "AttValue: ' expected\n");
    } else {
      advance(ctxt, 1);
    }
    return value;
  }
  xmlChar *value = parse_attr_value(ctxt, 0);
  // For "href=>" the value is an empty string: the error is reported, but the attribute is kept
  // with that value.
  if (value == nullptr || value[0] == 0) {
    parse_err(ctxt, XML_ERR_ATTRIBUTE_WITHOUT_VALUE, "AttValue: no value found\n");
  }
  return value;
}

// Zero counts as a control here, so loops that stop at a control character also stop at the end of
// the data.
bool is_control(int c) { return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D; }

// Looks for an http-equiv of Content-Type and a content attribute. The charset is examined after
// the loop because the two may come in either order. Values can be null, for an attribute written
// without one, hence the tests on v.
void meta_attributes(xmlParserCtxt *ctxt, const xmlChar **atts) {
  bool content_type = false;
  const xmlChar *content = nullptr;
  for (int i = 0; atts[i] != nullptr; i += 2) {
    const xmlChar *v = atts[i + 1];
    if (v != nullptr && xmlStrcasecmp(atts[i], X("http-equiv")) == 0 && xmlStrcasecmp(v, X("Content-Type")) == 0)
      content_type = true;
    else if (v != nullptr && xmlStrcasecmp(atts[i], X("content")) == 0) content = v;
  }
  if (content_type && content != nullptr) check_encoding(ctxt, content);
}

// Frees the values alone, since the names belong to the dictionary. The slots are cleared because
// attrArray stays with the context and is used again for the next tag.
void free_values(xmlParserCtxt *ctxt, int pairs) {
  for (int i = 0; i < pairs; i++) {
    xmlFree(const_cast<xmlChar *>(ctxt->attrArray[2 * i + 1]));
    ctxt->attrArray[2 * i + 1] = nullptr;
  }
}

bool append_pair(xmlParserCtxt *ctxt, int pairs, const xmlChar *name, xmlChar *value) {
  // Room for this pair and for the two nulls that end the list. The starting size of 22 thus
  // serves ten attributes; the eleventh needs 24 and doubles it to 44.
  int need = 2 * pairs + 4;
  if (need > ctxt->attrArrayMax) {
    int capacity = ctxt->attrArrayMax > 0 ? ctxt->attrArrayMax : kAttrArrayStart;
    while (capacity < need) capacity *= 2;
    auto *grown = static_cast<const xmlChar **>(
        xmlRealloc(const_cast<xmlChar **>(ctxt->attrArray), static_cast<size_t>(capacity) * sizeof(xmlChar *)));
    // The old array is still valid and in the context, and value has not been stored, so the
    // caller remains its owner. After a true return the array holds it until free_values.
    if (grown == nullptr) return false;
    ctxt->attrArray = grown;
    ctxt->attrArrayMax = capacity;
  }
  ctxt->attrArray[2 * pairs] = name;
  ctxt->attrArray[2 * pairs + 1] = value;
  ctxt->attrArray[2 * pairs + 2] = nullptr;
  ctxt->attrArray[2 * pairs + 3] = nullptr;
  return true;
}

// Whether the input at the cursor, where a PI or comment or tag may start, ends the document.
bool at_end(const xmlParserCtxt *ctxt) { return cur(ctxt) == 0 && ctxt->input->cur >= ctxt->input->end; }

}  // namespace

void parse_err(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *s1, const xmlChar *s2) {
  // Once the parse has stopped, further reports are dropped. This keeps the out-of-memory code in
  // errorCode, which htmlParseDocument looks at when it finishes.
  if (ctxt != nullptr && ctxt->disableSax != 0 && ctxt->state == XML_PARSER_END) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_HTML, code, XML_ERR_ERROR, nullptr, 0, C(s1),
                  C(s2), nullptr, 0, 0, msg, C(s1), C(s2));
  if (ctxt != nullptr) ctxt->wellFormed = 0;
}

void parse_err_int(xmlParserCtxt *ctxt, int code, const char *msg, int val) {
  if (ctxt != nullptr && ctxt->disableSax != 0 && ctxt->state == XML_PARSER_END) return;
  if (ctxt != nullptr) ctxt->errorCode = code;
  __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_HTML, code, XML_ERR_ERROR, nullptr, 0, nullptr,
                  nullptr, nullptr, val, 0, msg, val);
  if (ctxt != nullptr) ctxt->wellFormed = 0;
}

void parse_err_memory(xmlParserCtxt *ctxt, const char *extra) {
  if (ctxt != nullptr) {
    ctxt->errorCode = XML_ERR_NO_MEMORY;
    // The end state and disableSax are both needed: the first ends the reading loops, and the two
    // together make sax_live false. They are set before the report is raised, so they hold while
    // an error handler runs.
    ctxt->state = XML_PARSER_END;
    ctxt->disableSax = 1;
    ctxt->wellFormed = 0;
  }
  if (extra != nullptr)
    __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                    nullptr, 0, extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
  else
    __xmlRaiseError(nullptr, nullptr, nullptr, ctxt, nullptr, XML_FROM_PARSER, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                    nullptr, 0, nullptr, nullptr, nullptr, 0, 0, "Memory allocation failed\n");
}

void advance(xmlParserCtxt *ctxt, int n) {
  ctxt->input->cur += n;
  ctxt->input->col += n;
  // The loops over attributes and content compare charCount to see whether a pass consumed
  // something, so each move of the cursor has to be counted here.
  ctxt->charCount += n;
}

// Sends text without the blank and paragraph rules of deliver_text. References use it, so a blank
// written as "&#32;" arrives as characters and not as ignorable whitespace.
void deliver_characters(xmlParserCtxt *ctxt, const xmlChar *text, int len) {
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->characters != nullptr && sax_live(ctxt))
    ctxt->saxHandler->characters(ctxt->userData, text, len);
}

bool at_nocase(const xmlParserCtxt *ctxt, const char *s) {
  const xmlChar *p = ctxt->input->cur;
  // A zero in the input differs from each character of s, so the comparison stops there and does
  // not run beyond the data.
  for (; *s != 0; s++, p++) {
    int c = *p >= 'A' && *p <= 'Z' ? *p + 32 : *p;
    int want = *s >= 'A' && *s <= 'Z' ? *s + 32 : *s;
    if (c != want) return false;
  }
  return true;
}

void skip_blanks(xmlParserCtxt *ctxt) {
  for (;;) {
    int c = cur(ctxt);
    if (c == 0) {
      // In push mode the missing data comes with a later call, so the function returns. In pull
      // mode a zero ends the blanks only when no more input can be had.
      if (ctxt->progressive != 0 || xmlParserInputGrow(ctxt->input, INPUT_CHUNK) <= 0) return;
      continue;
    }
    if (!is_blank(c)) return;
    next_char(ctxt, c, 1);
  }
}

bool at_script_end(const xmlParserCtxt *ctxt) {
  if (cur(ctxt) != '<' || nxt(ctxt, 1) != '/') return false;
  // Without recovery, "</" and a letter end the content whatever the name. With recovery the name
  // of the open element has to follow, so "</b>" inside a script's string does not end it.
  // parse_script applies the same two rules while it collects text.
  if (ctxt->recovery == 0) return is_ascii_letter(nxt(ctxt, 2));
  return strncasecmp(C(ctxt->name), C(ctxt->input->cur + 2), static_cast<size_t>(xmlStrlen(ctxt->name))) == 0;
}

bool in_script(const xmlParserCtxt *ctxt) {
  return ctxt->name != nullptr && (same(ctxt->name, "script") || same(ctxt->name, "style"));
}

void deliver_text(xmlParserCtxt *ctxt, const xmlChar *text, int len) {
  if (len <= 0 || !sax_live(ctxt)) return;
  // Blank text is sorted out first and returns early, so it does not reach check_paragraph.
  // Without an ignorableWhitespace handler it is dropped.
  if (are_blanks(ctxt, text, len)) {
    if (ctxt->saxHandler->ignorableWhitespace != nullptr)
      ctxt->saxHandler->ignorableWhitespace(ctxt->userData, text, len);
    return;
  }
  check_paragraph(ctxt);
  deliver_characters(ctxt, text, len);
}

// Reads a start tag up to but not including its ">" or "/>", which finish_start_tag or
// finish_dropped_tag takes. Returns 0 for a tag that was accepted, 1 for one that was dropped, and
// -1 when there was no usable tag or memory ran out.
int parse_start_tag(xmlParserCtxt *ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) {
    parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "htmlParseStartTag: context error\n");
    return -1;
  }
  if (stopped(ctxt) || cur(ctxt) != '<') return -1;
  // Taken before the "<" is consumed, so that the recorded element begins at its tag and not after
  // it.
  uint32_t begin = position(ctxt), begin_line = static_cast<uint32_t>(ctxt->input->line);
  advance(ctxt, 1);
  const xmlChar *name = parse_html_name(ctxt, true);
  if (name == nullptr) {
    parse_err(ctxt, XML_ERR_NAME_REQUIRED, "htmlParseStartTag: invalid element name\n");
    // Skip what cannot be a tag, up to its ">".
    while (!at_end(ctxt) && cur(ctxt) != '>' && !is_control(cur(ctxt))) {
      int len;
      int c = current_char(ctxt, &len);
      next_char(ctxt, c, len == 0 ? 1 : len);
      if (stopped(ctxt)) break;
      grow(ctxt);
    }
    return -1;
  }
  // These rules look at the open elements as they were before this tag, so they run before
  // name_push.
  auto_close(ctxt, name);
  check_implied(ctxt, name);
  // The attributes of a dropped tag are still read, because the cursor has to get past them; the
  // difference comes at the end, where nothing is pushed and no startElement is sent.
  bool dropped = misplaced(ctxt, name);

  int pairs = 0;
  quorle::PairMap<int> seen;
  skip_blanks(ctxt);
  while (!at_end(ctxt) && cur(ctxt) != '>' && !is_control(cur(ctxt)) && !(cur(ctxt) == '/' && nxt(ctxt, 1) == '>') &&
         !stopped(ctxt)) {
    // Remembered so that the test at the end of the loop can leave it when a pass consumes
    // nothing, which would otherwise repeat for ever.
    int before = ctxt->charCount;
    grow(ctxt);
    const xmlChar *attname = parse_html_name(ctxt, true);
    if (attname == nullptr) {
      parse_err(ctxt, XML_ERR_NAME_REQUIRED, "error parsing attribute name\n");
      // Skips the malformed piece up to the next blank or the end of the tag, so the attributes
      // after it are still read.
      while (!at_end(ctxt) && !is_blank(cur(ctxt)) && !is_control(cur(ctxt)) && cur(ctxt) != '>' &&
             !(cur(ctxt) == '/' && nxt(ctxt, 1) == '>')) {
        int len;
        int c = current_char(ctxt, &len);
        next_char(ctxt, c, len == 0 ? 1 : len);
        if (stopped(ctxt)) break;
      }
    } else {
      xmlChar *value = nullptr;
      skip_blanks(ctxt);
      if (cur(ctxt) == '=') {
        advance(ctxt, 1);
        skip_blanks(ctxt);
        value = parse_attr_value_quoted(ctxt);
      } else if (htmlIsBooleanAttr(attname)) {
        value = xmlStrdup(attname);
      }
      // Names come from the dictionary: equal names are the same string.
      if (seen.find(attname, nullptr) != nullptr) {
        // The first occurrence wins, and the repeated value is freed at once because it is not in
        // the array.
        parse_err(ctxt, XML_ERR_ATTRIBUTE_REDEFINED, "Attribute %s redefined\n", attname);
        xmlFree(value);
      } else if (!seen.add(attname, nullptr, pairs) || !append_pair(ctxt, pairs, attname, value)) {
        // The new value did not get into the array, so it is freed apart from the pairs stored
        // before it.
        xmlFree(value);
        free_values(ctxt, pairs);
        parse_err_memory(ctxt, nullptr);
        return -1;
      } else {
        pairs++;
      }
    }
    skip_blanks(ctxt);
    if (ctxt->charCount == before) {
      parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "htmlParseStartTag: problem parsing attributes\n");
      break;
    }
  }
  const xmlChar **atts = pairs > 0 ? ctxt->attrArray : nullptr;
  // A charset declared by this tag is applied now, before the content that follows it is read.
  if (atts != nullptr && xmlStrEqual(name, X("meta"))) meta_attributes(ctxt, atts);
  if (!dropped && !stopped(ctxt)) {
    // The name goes on the stack first, and startElement is sent only if that worked, so that
    // starts and ends stay paired.
    if (name_push(ctxt, name) >= 0 && ctxt->saxHandler != nullptr && ctxt->saxHandler->startElement != nullptr &&
        sax_live(ctxt)) {
      ctxt->saxHandler->startElement(ctxt->userData, name, atts);
      record_start(ctxt, begin, begin_line);
    }
  }
  // The values live just for the duration of the startElement call; a handler that wants to keep
  // one has to copy it.
  free_values(ctxt, pairs);
  return dropped ? 1 : 0;
}

void finish_start_tag(xmlParserCtxt *ctxt, const xmlChar *name) {
  const htmlElemDesc *info = htmlTagLookup(name);
  if (info == nullptr) parse_err(ctxt, 801, "Tag %s invalid\n", name);
  // "/>" closes whatever element was opened, not just those declared empty, so "<div/>" has no
  // content.
  if (cur(ctxt) == '/' && nxt(ctxt, 1) == '>') {
    advance(ctxt, 2);
    end_element(ctxt);
    return;
  }
  if (cur(ctxt) != '>') {
    parse_err(ctxt, XML_ERR_GT_REQUIRED, "Couldn't find end of Start Tag %s\n", name);
    // The element ends here, with its endElement: every start is matched by one end.
    if (same(name, ctxt->name)) end_element(ctxt);
    return;
  }
  advance(ctxt, 1);
  if (info != nullptr && info->empty) end_element(ctxt);
}

// The tag was not pushed, so there is no element to end; just its closing characters are consumed.
void finish_dropped_tag(xmlParserCtxt *ctxt) {
  if (cur(ctxt) == '/' && nxt(ctxt, 1) == '>') advance(ctxt, 2);
  else if (cur(ctxt) == '>') advance(ctxt, 1);
}

int parse_end_tag(xmlParserCtxt *ctxt) {
  if (cur(ctxt) != '<' || nxt(ctxt, 1) != '/') {
    parse_err(ctxt, XML_ERR_LTSLASH_REQUIRED, "htmlParseEndTag: '</' not found\n");
    return 0;
  }
  advance(ctxt, 2);
  const xmlChar *name = parse_html_name(ctxt, true);
  // With no name, the "</" is already consumed and what follows is read as content.
  if (name == nullptr) return 0;
  skip_blanks(ctxt);
  if (cur(ctxt) != '>') {
    parse_err(ctxt, XML_ERR_GT_REQUIRED, "End tag : expected '>'\n");
    // In recovery mode the junk up to ">" is thrown away. Otherwise the cursor stays where it is
    // and the junk becomes content. Either way the named element is then matched against the open
    // ones.
    if (ctxt->recovery != 0) {
      while (!at_end(ctxt) && cur(ctxt) != '>') {
        next_char(ctxt, cur(ctxt), 1);
        grow(ctxt);
      }
      if (cur(ctxt) == '>') advance(ctxt, 1);
    }
  } else {
    advance(ctxt, 1);
  }
  return match_end_tag(ctxt, name);
}

void parse_char_data(xmlParserCtxt *ctxt) {
  // The spare bytes allow for the last character: n is at most 999 when a decoded character is
  // added, and that takes up to four bytes.
  xmlChar buf[kTextPiece + 8];
  int n = 0;
  for (;;) {
    if (ctxt->progressive == 0 && ctxt->input->end - ctxt->input->cur < INPUT_CHUNK) shrink(ctxt);
    const xmlChar *p = ctxt->input->cur;
    // A run of plain ASCII text is copied in one piece.
    const xmlChar *q = p;
    while (n + (q - p) < kTextPiece && *q >= 0x20 && *q < 0x80 && *q != '<' && *q != '&') q++;
    if (q > p) {
      int run = static_cast<int>(q - p);
      memcpy(buf + n, p, static_cast<size_t>(run));
      n += run;
      advance(ctxt, run);
    }
    // Delivering a full piece and starting again keeps the memory constant however long the text
    // is.
    if (n >= kTextPiece) {
      deliver_text(ctxt, buf, n);
      n = 0;
      continue;
    }
    int c = cur(ctxt);
    if (c == '<' || (c == '&' && ctxt->token == 0)) break;
    if (c == 0 && at_end(ctxt)) {
      if (ctxt->progressive == 0 && xmlParserInputGrow(ctxt->input, INPUT_CHUNK) > 0) continue;
      break;
    }
    int len;
    c = current_char(ctxt, &len);
    if (stopped(ctxt)) break;
    if (c == '<' || c == '&') break;  // the pushed-back token is delivered by the content state
    if (!is_char(c)) {
      // The invalid character is reported and left out of the text, then stepped over below.
      parse_err_int(ctxt, XML_ERR_INVALID_CHAR, "Invalid char in CDATA 0x%X\n", c);
    } else {
      n += xmlCopyChar(0, buf + n, c);
    }
    next_char(ctxt, c, len == 0 ? 1 : len);
  }
  if (n > 0) deliver_text(ctxt, buf, n);
}

void parse_script(xmlParserCtxt *ctxt, bool more_coming) {
  xmlChar buf[kTextPiece + 8];
  int n = 0;
  auto flush = [&] {
    if (n == 0 || !sax_live(ctxt)) return;
    // Script text goes to cdataBlock if the handler has one, so it can be told from ordinary text;
    // characters is the fallback.
    if (ctxt->saxHandler->cdataBlock != nullptr) ctxt->saxHandler->cdataBlock(ctxt->userData, buf, n);
    else if (ctxt->saxHandler->characters != nullptr) ctxt->saxHandler->characters(ctxt->userData, buf, n);
    n = 0;
  };
  for (;;) {
    if (ctxt->progressive == 0) shrink(ctxt);
    int c = cur(ctxt);
    if (c == 0 && at_end(ctxt)) {
      if (ctxt->progressive == 0) {
        if (xmlParserInputGrow(ctxt->input, INPUT_CHUNK) > 0) continue;
        parse_err_int(ctxt, XML_ERR_INVALID_CHAR, "Invalid char in CDATA 0x%X\n", 0);
      }
      break;
    }
    if (c == '<' && more_coming && avail(ctxt) < 3) break;
    if (c == '<' && nxt(ctxt, 1) == '/') {
      if (ctxt->recovery != 0) {
        const xmlChar *p = ctxt->input->cur + 2;
        int len = xmlStrlen(ctxt->name);
        // The name may be cut off by the end of this chunk. For script, 2 + 6 = 8 bytes are needed
        // to decide; with fewer, the text is left for the next call.
        if (more_coming && avail(ctxt) < 2 + len) break;
        if (strncasecmp(C(ctxt->name), C(p), static_cast<size_t>(len)) == 0) break;
        parse_err(ctxt, XML_ERR_TAG_NAME_MISMATCH, "Element %s embeds close tag\n", ctxt->name);
      } else if (is_ascii_letter(nxt(ctxt, 2))) {
        break;
      }
    }
    int len;
    c = current_char(ctxt, &len);
    if (stopped(ctxt)) break;
    if (!is_char(c)) {
      parse_err_int(ctxt, XML_ERR_INVALID_CHAR, "Invalid char in CDATA 0x%X\n", c);
      next_char(ctxt, c, len == 0 ? 1 : len);
      // The bad character has been consumed, so parse_content can simply call again for the rest
      // of the script.
      break;
    }
    n += xmlCopyChar(0, buf + n, c);
    next_char(ctxt, c, len == 0 ? 1 : len);
    if (n >= kTextPiece) flush();
  }
  flush();
}

void parse_comment(xmlParserCtxt *ctxt) {
  if (ctxt->token != 0 || !(cur(ctxt) == '<' && nxt(ctxt, 1) == '!' && nxt(ctxt, 2) == '-' && nxt(ctxt, 3) == '-'))
    return;
  // The state is put back on the normal and on the unterminated exit. The exits for a stopped
  // parse or exhausted memory leave it alone, since restoring it would undo the stop.
  xmlParserInputState state = ctxt->state;
  ctxt->state = XML_PARSER_COMMENT;
  advance(ctxt, 4);
  Text t;
  if (!t.reserve(kValueBufferStart)) {
    parse_err_memory(ctxt, "buffer allocation failed\n");
    return;
  }
  for (;;) {
    grow(ctxt);
    if (cur(ctxt) == '-' && nxt(ctxt, 1) == '-' && nxt(ctxt, 2) == '>') {
      advance(ctxt, 3);
      if (ctxt->saxHandler != nullptr && ctxt->saxHandler->comment != nullptr && sax_live(ctxt))
        ctxt->saxHandler->comment(ctxt->userData, t.data);
      ctxt->state = state;
      return;
    }
    int len;
    int c = current_char(ctxt, &len);
    if (stopped(ctxt)) return;
    if (!is_char(c) || (c == 0 && at_end(ctxt))) break;
    if (!put_char(t, c)) {
      parse_err_memory(ctxt, "growing buffer failed\n");
      return;
    }
    next_char(ctxt, c, len == 0 ? 1 : len);
  }
  // An unterminated comment is reported with its first 50 bytes but not delivered, and parsing
  // goes on from where the reading ended.
  parse_err(ctxt, XML_ERR_COMMENT_NOT_FINISHED, "Comment not terminated \n<!--%.50s\n", t.data);
  ctxt->state = state;
}

void parse_pi(xmlParserCtxt *ctxt) {
  if (ctxt->token != 0 || cur(ctxt) != '<' || nxt(ctxt, 1) != '?') return;
  xmlParserInputState state = ctxt->state;
  ctxt->state = XML_PARSER_PI;
  advance(ctxt, 2);
  const xmlChar *target = parse_name(ctxt);
  if (target == nullptr) {
    parse_err(ctxt, XML_ERR_PI_NOT_STARTED, "PI is not started correctly");
    ctxt->state = state;
    return;
  }
  // Delivers the instruction and restores the state; both of its normal ends go through here.
  auto deliver = [&](const xmlChar *data) {
    if (ctxt->saxHandler != nullptr && ctxt->saxHandler->processingInstruction != nullptr && sax_live(ctxt))
      ctxt->saxHandler->processingInstruction(ctxt->userData, target, data);
    ctxt->state = state;
  };
  if (cur(ctxt) == '>') {
    advance(ctxt, 1);
    deliver(nullptr);
    return;
  }
  if (!is_blank(cur(ctxt))) parse_err(ctxt, XML_ERR_SPACE_REQUIRED, "ParsePI: PI %s space expected\n", target);
  skip_blanks(ctxt);
  Text t;
  for (;;) {
    grow(ctxt);
    // An HTML processing instruction ends at the first ">", not at "?>". "<?php x?>" therefore has
    // the target php and the data "x?".
    if (cur(ctxt) == '>') {
      advance(ctxt, 1);
      // Gives an instruction with a blank but no data a buffer, whereas one that ends right after
      // its target passes null.
      if (!t.reserve(0)) {
        parse_err_memory(ctxt, nullptr);
        return;
      }
      deliver(t.data);
      return;
    }
    int len;
    int c = current_char(ctxt, &len);
    if (stopped(ctxt)) return;
    if (!is_char(c) || (c == 0 && at_end(ctxt))) break;
    if (!put_char(t, c)) {
      parse_err_memory(ctxt, nullptr);
      return;
    }
    next_char(ctxt, c, len == 0 ? 1 : len);
  }
  parse_err(ctxt, XML_ERR_PI_NOT_FINISHED, "ParsePI: PI %s never end ...\n", target);
  ctxt->state = state;
}

namespace {

// Returns the text between the quotes, which the caller frees, or null after an error. The quote
// that opens it must also close it, so the other kind may occur inside.
xmlChar *parse_system_literal(xmlParserCtxt *ctxt) {
  int q = cur(ctxt);
  if (q != '"' && q != '\'') {
    parse_err(ctxt, XML_ERR_LITERAL_NOT_STARTED, " or ' expected\n");
    return nullptr;
  }
  advance(ctxt, 1);
  Text t;
  for (;;) {
    grow(ctxt);
    int len;
    int c = current_char(ctxt, &len);
    if (stopped(ctxt)) return nullptr;
    if (c == q) break;
    if (is_control(c) || (c == 0 && at_end(ctxt))) {
      parse_err(ctxt, XML_ERR_LITERAL_NOT_FINISHED, "Unfinished SystemLiteral\n");
      return nullptr;
    }
    if (!put_char(t, c)) {
      parse_err_memory(ctxt, nullptr);
      return nullptr;
    }
    next_char(ctxt, c, len == 0 ? 1 : len);
  }
  advance(ctxt, 1);
  return take(t);
}

xmlChar *parse_pubid_literal(xmlParserCtxt *ctxt) {
  int q = cur(ctxt);
  if (q != '"' && q != '\'') {
    parse_err(ctxt, XML_ERR_LITERAL_NOT_STARTED, "PubidLiteral \" or ' expected\n");
    return nullptr;
  }
  advance(ctxt, 1);
  Text t;
  for (;;) {
    grow(ctxt);
    int c = cur(ctxt);
    if (c == q) break;
    // c is an unsigned byte, so it stays within the 256 entries of the table. A byte that may not
    // occur in a public identifier ends the reading with an error and stays in the input.
    if (xmlIsPubidChar_tab[c] == 0 || (c == 0 && at_end(ctxt))) {
      parse_err(ctxt, XML_ERR_LITERAL_NOT_FINISHED, "Unfinished PubidLiteral\n");
      return nullptr;
    }
    xmlChar b = static_cast<xmlChar>(c);
    if (!put_bytes(t, &b, 1)) {
      parse_err_memory(ctxt, nullptr);
      return nullptr;
    }
    next_char(ctxt, c, 1);
  }
  advance(ctxt, 1);
  return take(t);
}

}  // namespace

void parse_doctype(xmlParserCtxt *ctxt) {
  // Steps over "<!DOCTYPE", nine characters, which the caller has already matched.
  advance(ctxt, 9);
  skip_blanks(ctxt);
  const xmlChar *name = parse_name(ctxt);
  if (name == nullptr) parse_err(ctxt, XML_ERR_NAME_REQUIRED, "htmlParseDocTypeDecl : no DOCTYPE name !\n");
  skip_blanks(ctxt);
  xmlChar *public_id = nullptr, *system_id = nullptr;
  if (at_nocase(ctxt, "SYSTEM")) {
    advance(ctxt, 6);
    if (!is_blank(cur(ctxt))) parse_err(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after 'SYSTEM'\n");
    skip_blanks(ctxt);
    system_id = parse_system_literal(ctxt);
    if (system_id == nullptr) parse_err(ctxt, kErrSystemUriMissing, "htmlParseExternalID: SYSTEM, no URI\n");
  } else if (at_nocase(ctxt, "PUBLIC")) {
    advance(ctxt, 6);
    if (!is_blank(cur(ctxt))) parse_err(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after 'PUBLIC'\n");
    skip_blanks(ctxt);
    public_id = parse_pubid_literal(ctxt);
    if (public_id == nullptr)
      parse_err(ctxt, kErrPublicIdMissing, "htmlParseExternalID: PUBLIC, no Public Identifier\n");
    skip_blanks(ctxt);
    // After PUBLIC the system identifier may be left out, as HTML allows, so its absence is not an
    // error here, unlike after SYSTEM.
    if (cur(ctxt) == '"' || cur(ctxt) == '\'') system_id = parse_system_literal(ctxt);
  }
  skip_blanks(ctxt);
  if (cur(ctxt) != '>') parse_err(ctxt, XML_ERR_DOCTYPE_NOT_FINISHED, "DOCTYPE improperly terminated\n");
  if (!at_end(ctxt)) {
    int len;
    int c = current_char(ctxt, &len);
    next_char(ctxt, c, len == 0 ? 1 : len);
  }
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->internalSubset != nullptr && sax_live(ctxt))
    ctxt->saxHandler->internalSubset(ctxt->userData, name, public_id, system_id);
  // The two literals belong to this function and are released after the handler has returned. The
  // name is interned and is not freed.
  xmlFree(public_id);
  xmlFree(system_id);
}

void parse_reference(xmlParserCtxt *ctxt) {
  if (cur(ctxt) != '&') return;
  xmlChar out[8];
  if (nxt(ctxt, 1) == '#') {
    int c = parse_char_ref(ctxt);
    // The error has been reported and there is no character, so nothing is delivered and no
    // paragraph check is made.
    if (c == 0) return;
    int n = xmlCopyChar(0, out, c);
    check_paragraph(ctxt);
    deliver_characters(ctxt, out, n);
    return;
  }
  const xmlChar *name;
  const htmlEntityDesc *ent = parse_entity_ref(ctxt, &name);
  check_paragraph(ctxt);
  if (ent != nullptr) {
    int n = xmlCopyChar(0, out, static_cast<int>(ent->value));
    deliver_characters(ctxt, out, n);
    return;
  }
  // "&nope;" is delivered as "&" and "nope", and the semicolon still in the input follows as
  // ordinary text.
  deliver_characters(ctxt, X("&"), 1);
  if (name != nullptr) deliver_characters(ctxt, name, xmlStrlen(name));
}

void check_encoding(xmlParserCtxt *ctxt, const xmlChar *content) {
  xmlParserInput *in = ctxt->input;
  // The first declaration decides: once the input has an encoding, a later META is ignored.
  if (content == nullptr || in == nullptr || in->encoding != nullptr) return;
  const char *p = strcasestr(C(content), "charset=");
  if (p != nullptr) {
    p += 8;
  } else if ((p = strcasestr(C(content), "charset =")) != nullptr) {
    p += 9;
  } else {
    return;
  }
  while (*p == ' ' || *p == '\t') p++;
  // Recorded before the name is known to be supported, so even an unsupported name counts as the
  // first declaration.
  in->encoding = xmlStrdup(X(p));
  xmlCharEncoding enc = xmlParseCharEncoding(p);
  if (enc == CHAR_ENC_ERROR) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(p);
    if (handler != nullptr) xmlSwitchToEncoding(ctxt, handler);
    else ctxt->errorCode = XML_ERR_UNSUPPORTED_ENCODING;
  } else if (enc >= CHAR_ENC_UTF16LE && enc <= CHAR_ENC_UCS4BE && in->buf != nullptr && in->buf->decoder == nullptr) {
    // The tag could be read byte by byte without a decoder, so the input cannot be in a two- or
    // four-byte encoding; the claim is reported and not followed.
    parse_err(ctxt, XML_ERR_INVALID_ENCODING, "htmlCheckEncoding: wrong encoding meta\n");
  } else if (enc != CHAR_ENC_NONE) {
    xmlSwitchEncoding(ctxt, enc);
  }
  // Turns off the ISO-8859-1 fallback in current_char, which would otherwise switch the encoding
  // again at the next byte above ASCII.
  ctxt->charset = CHAR_ENC_UTF8;
}

void detect_encoding(xmlParserCtxt *ctxt) {
  if (ctxt->encoding != nullptr || avail(ctxt) < quorle::parser::DETECT_BYTES) return;
  xmlCharEncoding enc = xmlDetectCharEncoding(ctxt->input->cur, quorle::parser::DETECT_BYTES);
  if (enc != CHAR_ENC_NONE) xmlSwitchEncoding(ctxt, enc);
}

void add_default_dtd(xmlParserCtxt *ctxt) {
  if (ctxt->document != nullptr && ctxt->document->internalSubset == nullptr &&
      xmlCreateIntSubset(ctxt->document, X("html"), X(kHtml40PublicId), X(kHtml40SystemId)) == nullptr)
    parse_err_memory(ctxt, nullptr);
}

namespace {

// The content loop. With floor 0 it reads to the end of the input, or until an end tag leaves no element
// open; with a floor it returns as soon as fewer elements than that are open.
void parse_content(xmlParserCtxt *ctxt, int floor) {
  for (;;) {
    if (stopped(ctxt)) return;
    grow(ctxt);
    // With a floor of 3, the loop runs while at least three elements are open and returns when the
    // third is closed, whether by its end tag or by a rule.
    if (floor > 0 && ctxt->nameCount < floor) return;
    int before = ctxt->charCount;
    int c = cur(ctxt);
    if (c == '<' && nxt(ctxt, 1) == '/') {
      if (parse_end_tag(ctxt) != 0 && ctxt->nameCount == 0 && floor == 0) return;
      continue;
    }
    // A start tag may close a script or style element; elsewhere the start tag's own rules close what
    // it ends.
    if (c == '<' && html_name_start(nxt(ctxt, 1)) && in_script(ctxt)) {
      // Peeks at the tag name: the cursor goes past "<", the name is read without being consumed,
      // and the next line takes back the three counters that advance moved.
      advance(ctxt, 1);
      const xmlChar *name = parse_html_name(ctxt, false);
      ctxt->input->cur--, ctxt->input->col--, ctxt->charCount--;
      if (name != nullptr && check_auto_close(name, ctxt->name)) {
        auto_close(ctxt, name);
        // Just the script or style element was closed; the start tag is still at the cursor and is
        // read by the next pass.
        continue;
      }
    }
    if (in_script(ctxt) && !at_end(ctxt)) {
      parse_script(ctxt, false);
    } else if (c == '<' && nxt(ctxt, 1) == '!' && at_nocase(ctxt, "<!DOCTYPE")) {
      // The declaration is reported but still parsed, so its text does not end up in the content.
      parse_err(ctxt, 800, "Misplaced DOCTYPE declaration\n", X("DOCTYPE"));
      parse_doctype(ctxt);
    } else if (c == '<' && nxt(ctxt, 1) == '!' && nxt(ctxt, 2) == '-' && nxt(ctxt, 3) == '-') {
      parse_comment(ctxt);
    } else if (c == '<' && nxt(ctxt, 1) == '?') {
      parse_pi(ctxt);
    } else if (c == '<') {
      const xmlChar *name = nullptr;
      int r = parse_start_tag(ctxt);
      // Taken after the call, as the new element is then the current one.
      if (r == 0) name = ctxt->name;
      if (r < 0 || ctxt->name == nullptr) {
        if (cur(ctxt) == '>') advance(ctxt, 1);
      } else if (r == 0) {
        finish_start_tag(ctxt, name);
      } else {
        finish_dropped_tag(ctxt);
      }
    } else if (c == '&') {
      parse_reference(ctxt);
    } else if (at_end(ctxt)) {
      // The input is used up, so the elements still open are closed before returning.
      auto_close_on_end(ctxt);
      return;
    } else {
      parse_char_data(ctxt);
    }
    if (ctxt->charCount == before && !stopped(ctxt)) {
      // Skipping the character that made no progress keeps the rest of the page.
      if (ctxt->node != nullptr) parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "detected an error in element content\n");
      int len;
      int ch = current_char(ctxt, &len);
      next_char(ctxt, ch, len == 0 ? 1 : len);
    }
  }
}

void skip_misc(xmlParserCtxt *ctxt) {
  for (;;) {
    skip_blanks(ctxt);
    if (cur(ctxt) == '<' && nxt(ctxt, 1) == '!' && nxt(ctxt, 2) == '-' && nxt(ctxt, 3) == '-') {
      int before = ctxt->charCount;
      parse_comment(ctxt);
      // parse_comment returns without consuming when a token is pushed back; leaving here avoids
      // an endless loop.
      if (ctxt->charCount == before) return;
    } else if (cur(ctxt) == '<' && nxt(ctxt, 1) == '?') {
      int before = ctxt->charCount;
      parse_pi(ctxt);
      if (ctxt->charCount == before) return;
    } else {
      return;
    }
  }
}

}  // namespace
}  // namespace quorle::html

using namespace quorle::html;

extern "C" {

QUORLE_EXPORT int htmlParseCharRef(htmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) {
    parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "htmlParseCharRef: context error\n");
    return 0;
  }
  return parse_char_ref(ctxt);
}

QUORLE_EXPORT const htmlEntityDesc *htmlParseEntityRef(htmlParserCtxtPtr ctxt, const xmlChar **str) {
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  return parse_entity_ref(ctxt, str);
}

QUORLE_EXPORT void htmlParseElement(htmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) {
    parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "htmlParseElement: context error\n");
    return;
  }
  if (stopped(ctxt)) return;
  int r = parse_start_tag(ctxt);
  if (r < 0 || ctxt->name == nullptr) {
    if (cur(ctxt) == '>') advance(ctxt, 1);
    return;
  }
  // Counted with the new element included, so parse_content returns as soon as this element is
  // closed.
  int depth = ctxt->nameCount;
  if (r == 0) {
    finish_start_tag(ctxt, ctxt->name);
    // The element ended with its own tag, as "<br>" does, so what follows is not its content.
    if (ctxt->nameCount < depth) return;
  } else {
    finish_dropped_tag(ctxt);
  }
  parse_content(ctxt, depth);
  if (at_end(ctxt)) auto_close_on_end(ctxt);
}

QUORLE_EXPORT void __htmlParseContent(void *ctxt) {
  if (ctxt != nullptr) parse_content(static_cast<xmlParserCtxt *>(ctxt), 0);
}

QUORLE_EXPORT int htmlParseDocument(htmlParserCtxtPtr ctxt) {
  xmlInitParser();
  htmlDefaultSAXHandlerInit();
  if (ctxt == nullptr || ctxt->input == nullptr) {
    parse_err(ctxt, XML_ERR_INTERNAL_ERROR, "htmlParseDocument: context error\n");
    return -1;
  }
  ctxt->htmlMode = 1;
  xmlSAXHandler *sax = ctxt->saxHandler;
  if (sax != nullptr && sax->setDocumentLocator != nullptr)
    sax->setDocumentLocator(ctxt->userData, __xmlDefaultSAXLocator());
  grow(ctxt);
  // Has to come before blanks are skipped, because it judges the first bytes of the input.
  detect_encoding(ctxt);
  skip_blanks(ctxt);
  // An empty document is an error but not a stop: startDocument and endDocument are still sent.
  if (at_end(ctxt)) parse_err(ctxt, XML_ERR_DOCUMENT_EMPTY, "Document is empty\n");
  if (sax != nullptr && sax->startDocument != nullptr && sax_live(ctxt)) sax->startDocument(ctxt->userData);
  skip_misc(ctxt);
  if (cur(ctxt) == '<' && nxt(ctxt, 1) == '!' && at_nocase(ctxt, "<!DOCTYPE")) {
    parse_doctype(ctxt);
    skip_blanks(ctxt);
  }
  skip_misc(ctxt);
  parse_content(ctxt, 0);
  if (at_end(ctxt)) auto_close_on_end(ctxt);
  // Not tied to sax_live as startDocument is, so a handler also gets endDocument after a parse
  // that was stopped.
  if (sax != nullptr && sax->endDocument != nullptr) sax->endDocument(ctxt->userData);
  add_default_dtd(ctxt);
  // The tree builder stops on exhausted memory without touching wellFormed: a tree cut short is not one.
  if (ctxt->errorCode == XML_ERR_NO_MEMORY) ctxt->wellFormed = 0;
  // A single reported error makes this -1, even though the parser went on and may have built a
  // complete tree.
  return ctxt->wellFormed != 0 ? 0 : -1;
}

}  // extern "C"
