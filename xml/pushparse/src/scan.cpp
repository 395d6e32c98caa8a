// The scanner: reads the decoded UTF-8 one construct at a time (text, a reference, a tag, a comment, a
// processing instruction, a CDATA section, the XML and document type declarations) and reports elements and
// text. A construct that runs past the text scanned so far is left whole for the next chunk, so that every
// way of cutting a document into chunks gives the same events.
#include <string.h>

#include <cstring>

#include "decode.h"
#include "names.h"
#include "parser.h"

namespace pushparse {
namespace {

// Outcome of reading one construct, and the contract that run() is built on. `done` means the
// construct was consumed and `scan_at` moved past it; `more` means the text ran out, so `scan_at`
// still points at its start and it is tried again with the next chunk; `fail` means the error and
// its offset are already recorded in the parser. A function that returns `more` must not have
// advanced `scan_at` or reported anything, otherwise the retry would repeat it.
enum class Step { done, more, fail };

constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Bytes that end a run of character data.
struct TextStops {
  // Indexed by the byte value as unsigned, hence the uint8_t casts: a plain char may be negative
  // for bytes from 0x80 up. ']' ends a run because it may begin "]]>", which text() has to reject.
  bool stop[256] = {};
  constexpr TextStops() { stop[uint8_t('<')] = stop[uint8_t('&')] = stop[uint8_t(']')] = true; }
};
constexpr TextStops kTextStops;

// is_name_char() worked out once for the ASCII range. The index must be below 128; name() tests
// that before looking here and decodes anything higher.
struct AsciiNameChars {
  bool allowed[128] = {};
  constexpr AsciiNameChars() {
    for (uint32_t c = 0; c < 128; c++) allowed[c] = is_name_char(c);
  }
};
constexpr AsciiNameChars kAsciiNameChars;

// The five predefined entities.
struct Predefined {
  const char *name;
  char value;
};
// The entity names reference() accepts. Entities declared in a document type declaration are not
// recorded, since the internal subset is just read past.
constexpr Predefined kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// Encodes one character as one to four bytes of UTF-8 and appends them in a single call. U+20AC
// takes the three-byte branch and gives E2 82 AC. No check for surrogates or values past U+10FFFF
// is made here; reference() runs is_xml_char() on numeric values first. False means the append
// failed.
bool append_utf8(ByteBuffer &out, uint32_t c) {
  char bytes[4];
  size_t n;
  if (c < 0x80) {
    bytes[0] = char(c), n = 1;
  } else if (c < 0x800) {
    bytes[0] = char(0xC0 | (c >> 6)), bytes[1] = char(0x80 | (c & 0x3F)), n = 2;
  } else if (c < 0x10000) {
    bytes[0] = char(0xE0 | (c >> 12)), bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = char(0x80 | (c & 0x3F)), n = 3;
  } else {
    bytes[0] = char(0xF0 | (c >> 18)), bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = char(0x80 | ((c >> 6) & 0x3F)), bytes[3] = char(0x80 | (c & 0x3F)), n = 4;
  }
  return out.append(bytes, n);
}

// Hash of a zero-terminated name for duplicate_attribute(): each byte is xored in, then the value
// is multiplied, wrapping modulo 2^32. Equal hashes prove nothing, so the caller still compares
// the names.
uint32_t hash_name(const char *s) {
  uint32_t h = 2166136261u;
  for (; *s != 0; s++) h = (h ^ uint8_t(*s)) * 16777619u;
  return h;
}

class Scanner {
 public:
  // The text pointer and size are copied once, so p.text must not grow, move or be trimmed while
  // this scanner runs. Offsets handed between methods are all relative to the same s_.
  Scanner(XML_ParserStruct &p, bool at_end) : p_(p), s_(p.text.data()), end_(p.text.size()), at_end_(at_end) {}

  // Consumes constructs until the text is used up, one is unfinished, or an error is set.
  // Collected character data is not delivered when a chunk ends; it stays in pending_text until
  // the next tag, so "ab" and "cd" in two chunks reach the handler as "abcd".
  bool run() {
    p_.waiting_length = 0;
    while (p_.scan_at < end_) {
      Step r = step(p_.scan_at);
      if (r == Step::fail) return false;
      // The searched distance is measured from one construct's start, so it must not carry over to
      // the next, where it would skip unsearched text.
      if (r == Step::done) p_.close_searched = 0;
      if (r == Step::more) {
        if (at_end_) return fail(XML_ERROR_UNCLOSED_TOKEN, p_.scan_at);
        p_.waiting_length = end_ - p_.scan_at;
        return true;
      }
    }
    if (!at_end_) return true;
    // With the final text consumed, `content` means an element is still open, and `start` or
    // `prolog` means no root was seen, which includes an empty document. Only `epilog` is a
    // complete document.
    if (p_.stage == Stage::content) return fail(XML_ERROR_UNCLOSED_ELEMENT, end_);
    if (p_.stage != Stage::epilog) return fail(XML_ERROR_NO_ELEMENTS, end_);
    return true;
  }

 private:
  // Records the error and where it stands. The offset is turned into line and column by
  // count_position(), so `at` is an offset into the current text.
  bool fail(XML_Error error, size_t at) {
    p_.error = error;
    p_.event_at = at;
    return false;
  }
  Step failed(XML_Error error, size_t at) {
    fail(error, at);
    return Step::fail;
  }
  // What running out of text at `at` means: wait for more, or an error at the end.
  Step short_at(size_t at, XML_Error error = XML_ERROR_UNCLOSED_TOKEN) {
    if (!at_end_) return Step::more;
    return failed(error, at);
  }
  // The length test comes first so that memcmp stays inside the text. `at` must not exceed end_,
  // or the unsigned subtraction would wrap.
  bool has(size_t at, const char *literal, size_t length) const {
    return end_ - at >= length && std::memcmp(s_ + at, literal, length) == 0;
  }
  // Whether the text at `at` could still become `literal` once more arrives.
  bool could_be(size_t at, const char *literal, size_t length) const {
    // True just for a proper prefix: "<!-" could become "<!--", while a complete "<!--" gives
    // false and is left to has(). With no bytes left the comparison is of length zero and the
    // answer is true.
    size_t have = end_ - at;
    return have < length && std::memcmp(s_ + at, literal, have) == 0;
  }
  // Stops at end_ at the latest, so a caller must compare the result with end_ before reading the
  // character there.
  size_t skip_space(size_t at) const {
    while (at < end_ && is_space(s_[at])) at++;
    return at;
  }

  // A name at `at`: `after` is where it ends. Needs the character after it unless at the end.
  Step name(size_t at, size_t &after) {
    if (at >= end_) return short_at(at);
    size_t length;
    if (!is_name_start(utf8_at(s_ + at, length))) return failed(XML_ERROR_INVALID_TOKEN, at);
    at += length;
    while (at < end_) {
      // ASCII names, the common case, from a table; other characters decoded.
      uint8_t b = uint8_t(s_[at]);
      if (b < 0x80) {
        if (!kAsciiNameChars.allowed[b]) break;
        at++;
      } else if (is_name_char(utf8_at(s_ + at, length))) {
        at += length;
      } else {
        break;
      }
    }
    // A name touching the end of a chunk may go on in the next: "<ab" could become "<abc". On the
    // final chunk the name is accepted as it is, so `after` may equal end_ and callers check
    // before reading the delimiter.
    if (at == end_ && !at_end_) return Step::more;
    after = at;
    return Step::done;
  }

  // A reference at `at` ('&'): the character it stands for and where it ends.
  Step reference(size_t at, uint32_t &value, size_t &after) {
    size_t i = at + 1;
    if (i >= end_) return short_at(i);
    if (s_[i] == '#') {
      i++;
      // Only a lower-case 'x' selects hexadecimal. With 'X' the digit loop stops at once, no
      // digits are counted, and the reference is an invalid token.
      bool hex = i < end_ && s_[i] == 'x';
      if (hex) i++;
      uint32_t v = 0;
      size_t digits = 0;
      for (;; i++, digits++) {
        if (i >= end_) return short_at(i);
        char c = s_[i];
        uint32_t d;
        if (c >= '0' && c <= '9') {
          d = uint32_t(c - '0');
        } else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
          d = uint32_t((c | 0x20) - 'a' + 10);
        } else {
          break;
        }
        // "&#x41;" runs through 4, then 4 * 16 + 1 = 65, the letter A. Because the value is capped
        // at 0x110000 after each digit, the largest intermediate is 0x110000F, so a uint32_t
        // cannot overflow however many digits come.
        v = v * (hex ? 16 : 10) + d;
        if (v > 0x10FFFF) v = 0x110000;  // saturates: past the last character is all the same
      }
      // The loop left through a character that is not a digit, so s_[i] is inside the text. "&#;"
      // fails here for lack of digits.
      if (digits == 0 || s_[i] != ';') return failed(XML_ERROR_INVALID_TOKEN, i);
      if (!is_xml_char(v)) return failed(XML_ERROR_BAD_CHAR_REF, at);
      value = v;
      after = i + 1;
      return Step::done;
    }
    size_t name_end;
    Step r = name(i, name_end);
    if (r != Step::done) return r;
    // Possible on the final chunk, where name() may end exactly at the end of the text.
    if (name_end >= end_) return short_at(name_end);
    if (s_[name_end] != ';') return failed(XML_ERROR_INVALID_TOKEN, name_end);
    for (const Predefined &e : kPredefined) {
      // The length is compared first: the name in the text is not zero-terminated, and "l" or
      // "ltx" must not match "lt".
      if (std::strlen(e.name) == name_end - i && std::memcmp(e.name, s_ + i, name_end - i) == 0) {
        value = uint8_t(e.value);
        after = name_end + 1;
        return Step::done;
      }
    }
    return failed(XML_ERROR_UNDEFINED_ENTITY, at);
  }

  // Picks the reader by the first character and the stage. Outside the root element only markup
  // and white space are allowed, so any other character is an error there: junk after the root, a
  // syntax error before it.
  Step step(size_t at) {
    char c = s_[at];
    if (c == '<') return markup(at);
    if (p_.stage == Stage::content) return c == '&' ? content_reference(at) : text(at);
    size_t after = skip_space(at);
    if (after == at) {
      return failed(p_.stage == Stage::epilog ? XML_ERROR_JUNK_AFTER_DOC_ELEMENT : XML_ERROR_SYNTAX, at);
    }
    // Leading white space uses up the chance of an XML declaration: a later "<?xml" is then
    // reported as misplaced.
    if (p_.stage == Stage::start) p_.stage = Stage::prolog;
    p_.scan_at = after;
    return Step::done;
  }

  // Takes a run of plain text up to '<', '&' or the end into pending_text. Text needs no
  // terminator to be consumed, so "abc" at the end of a chunk is taken at once, and "abc]" is
  // taken up to the ']', which waits.
  Step text(size_t at) {
    size_t i = at;
    for (;;) {
      while (i < end_ && !kTextStops.stop[uint8_t(s_[i])]) i++;
      if (i >= end_ || s_[i] != ']') break;
      // "]]>" may not stand in text; a ']' near the end waits until that is known.
      if (end_ - i < 3 && !at_end_) break;
      // On the final chunk fewer than three bytes may remain; has() then gives false and the ']'
      // counts as ordinary text.
      if (has(i, "]]>", 3)) {
        if (!p_.pending_text.append(s_ + at, i - at)) return failed(XML_ERROR_NO_MEMORY, at);
        return failed(XML_ERROR_INVALID_TOKEN, i);
      }
      i++;
    }
    // Nothing was taken, which happens when the text starts with a ']' that cannot be judged yet.
    // Returning `done` here would make run() loop without progress.
    if (i == at) return Step::more;
    if (!p_.pending_text.append(s_ + at, i - at)) return failed(XML_ERROR_NO_MEMORY, at);
    p_.scan_at = i;
    return Step::done;
  }

  // The character joins pending_text, so "a&lt;b" arrives as the one run "a<b", and the '<' is
  // never scanned as markup.
  Step content_reference(size_t at) {
    uint32_t value;
    size_t after;
    Step r = reference(at, value, after);
    if (r != Step::done) return r;
    if (!append_utf8(p_.pending_text, value)) return failed(XML_ERROR_NO_MEMORY, at);
    p_.scan_at = after;
    return Step::done;
  }

  // Tells constructs apart by the bytes after '<'. For "<!" each candidate is tested complete
  // first, then as a possible prefix, so "<!" or "<![CD" at the end of a chunk waits instead of
  // failing.
  Step markup(size_t at) {
    if (end_ - at < 2) return short_at(at);
    char next = s_[at + 1];
    if (next == '/') return end_tag(at);
    if (next == '?') return processing_instruction(at);
    if (next == '!') {
      if (has(at, "<!--", 4)) return comment(at);
      if (could_be(at, "<!--", 4)) return short_at(at);
      // CDATA sections are limited to the root element's content. A document type declaration is
      // accepted once and before the root; a second one falls through to the syntax error.
      if (p_.stage == Stage::content) {
        if (has(at, "<![CDATA[", 9)) return cdata(at);
        if (could_be(at, "<![CDATA[", 9)) return short_at(at);
      } else if (p_.stage != Stage::epilog && !p_.seen_doctype) {
        if (has(at, "<!DOCTYPE", 9)) return doctype(at);
        if (could_be(at, "<!DOCTYPE", 9)) return short_at(at);
      }
      return failed(XML_ERROR_SYNTAX, at);
    }
    return start_tag(at);
  }

  // Delivers the collected text and empties the buffer, also when no handler is set, so that it
  // does not pile up. Both tag readers call it just before their own events, which keeps text and
  // tags in document order. Comments and processing instructions do not flush: "a<!--x-->b" is
  // reported as "ab".
  void flush_text() {
    ByteBuffer &t = p_.pending_text;
    if (p_.on_text != nullptr) {
      for (size_t done = 0; done < t.size();) {
        // The handler takes an int length, so a longer run goes out in pieces of at most INT32_MAX
        // bytes.
        size_t piece = t.size() - done < size_t(INT32_MAX) ? t.size() - done : size_t(INT32_MAX);
        p_.on_text(p_.user_data, t.data() + done, int(piece));
        done += piece;
      }
    }
    t.clear();
  }

  // Where the start tag at `tag` is read to, for the next chunk to go on from; `quote` when inside a value.
  void tag_checkpoint(size_t tag, size_t at, char quote) {
    // The position is kept relative to the tag because offsets into the text shift when scanned
    // bytes are dropped between chunks. The two sizes let the resumed read cut off whatever was
    // stored after this point.
    p_.tag_resume = at - tag;
    p_.tag_resume_bytes = p_.attribute_bytes.size();
    p_.tag_resume_offsets = p_.attribute_offsets.size();
    p_.tag_resume_quote = quote;
  }

  // An attribute value of the start tag at `tag` from `at`, just past its opening `quote`: normalised into
  // attribute_bytes, `after` past the closing quote.
  Step attribute_value(size_t tag, char quote, size_t at, size_t &after) {
    ByteBuffer &out = p_.attribute_bytes;
    size_t i = at;
    for (;;) {
      // Taken before the run is appended, since a reference after the run may be cut. For "ab&am"
      // then "p;c", the next chunk drops the stored "ab", rereads from 'a', and gets "ab&c" with
      // nothing doubled.
      tag_checkpoint(tag, i, quote);
      size_t run = i;
      while (i < end_ && s_[i] != quote && s_[i] != '&' && s_[i] != '<' && s_[i] != '\n' && s_[i] != '\t') i++;
      if (!out.append(s_ + run, i - run)) return failed(XML_ERROR_NO_MEMORY, i);
      if (i >= end_) {
        // Here the run itself reached the end, so the checkpoint moves past it and those bytes are
        // not read again.
        tag_checkpoint(tag, i, quote);
        return short_at(i);
      }
      char c = s_[i];
      if (c == quote) break;
      if (c == '<') return failed(XML_ERROR_INVALID_TOKEN, i);
      if (c == '&') {
        uint32_t value;
        size_t ref_end;
        Step r = reference(i, value, ref_end);
        if (r != Step::done) return r;
        if (!append_utf8(out, value)) return failed(XML_ERROR_NO_MEMORY, i);
        i = ref_end;
        continue;
      }
      // Literal white space becomes a space; white space from a character reference stays as it is.
      if (!out.push(' ')) return failed(XML_ERROR_NO_MEMORY, i);
      i++;
    }
    // The terminator makes the value a C string for the start handler and separates it from the
    // next attribute's name in the shared buffer.
    if (!out.push('\0')) return failed(XML_ERROR_NO_MEMORY, i);
    after = i + 1;
    return Step::done;
  }

  // Whether two of the first `count` attributes share a name. attribute_offsets holds pairs: entry
  // 2k is where name k starts in attribute_bytes and 2k + 1 where its value starts.
  bool duplicate_attribute(size_t count) {
    const char *base = p_.attribute_bytes.data();
    auto name_of = [&](size_t k) { return base + p_.attribute_offsets[2 * k]; };
    // For up to 16 attributes comparing every pair costs at most 120 comparisons and needs no
    // table.
    if (count <= 16) {
      for (size_t a = 1; a < count; a++)
        for (size_t b = 0; b < a; b++)
          if (std::strcmp(name_of(a), name_of(b)) == 0) return true;
      return false;
    }
    // The table size is a power of two so that a mask can replace the modulo, and at least twice
    // the count, so an empty slot always ends the probing. 32 attributes use 64 slots, 33 use 128.
    size_t slots = 64;
    while (slots < count * 2) slots *= 2;
    if (!p_.attribute_slots.resize(slots, UINT32_MAX)) return false;
    // Slots used for an earlier tag still hold that tag's indices, so all are reset to the empty
    // marker.
    for (size_t k = 0; k < slots; k++) p_.attribute_slots[k] = UINT32_MAX;
    for (size_t a = 0; a < count; a++) {
      size_t h = hash_name(name_of(a)) & (slots - 1);
      while (p_.attribute_slots[h] != UINT32_MAX) {
        if (std::strcmp(name_of(p_.attribute_slots[h]), name_of(a)) == 0) return true;
        // Linear probing: a slot taken by a different name sends the search to the next one,
        // wrapping at the end of the table.
        h = (h + 1) & (slots - 1);
      }
      p_.attribute_slots[h] = uint32_t(a);
    }
    return false;
  }

  // Reads a whole start tag into attribute_bytes and attribute_offsets before changing the
  // document state or calling a handler. Until the '>' is seen the tag can be left and resumed;
  // after that the element opens, pending text goes out, and the events follow.
  Step start_tag(size_t at) {
    if (p_.stage == Stage::epilog) return failed(XML_ERROR_JUNK_AFTER_DOC_ELEMENT, at);
    ByteBuffer &bytes = p_.attribute_bytes;
    size_t name_end, i;
    Step r;
    if (p_.tag_resume != 0) {
      // Go on where the last chunk stopped, with what it had read of the tag.
      bytes.truncate(p_.tag_resume_bytes);
      (void)p_.attribute_offsets.resize(p_.tag_resume_offsets);
      // The element name is the first string in attribute_bytes, so its length there gives back
      // where it ends in the text.
      name_end = at + 1 + std::strlen(bytes.data());
      i = at + p_.tag_resume;
      // The tag stopped inside a value whose name and value offsets are already stored. Finishing
      // the value first brings the state to where the loop expects it, just after an attribute.
      if (p_.tag_resume_quote != 0) {
        r = attribute_value(at, p_.tag_resume_quote, i, i);
        if (r != Step::done) return r;
      }
    } else {
      bytes.clear();
      p_.attribute_offsets.clear();
      r = name(at + 1, name_end);
      if (r != Step::done) return r;
      if (!bytes.append(s_ + at + 1, name_end - at - 1) || !bytes.push('\0')) return failed(XML_ERROR_NO_MEMORY, at);
      i = name_end;
    }
    bool empty = false;
    for (;;) {
      // Everything before `i` is stored. If the next attribute breaks off in its name, around '='
      // or before the quote, only that attribute is dropped and read again.
      tag_checkpoint(at, i, 0);
      size_t after_space = skip_space(i);
      if (after_space >= end_) return short_at(after_space);
      char c = s_[after_space];
      if (c == '>') {
        i = after_space + 1;
        break;
      }
      if (c == '/') {
        if (after_space + 1 >= end_) return short_at(after_space);
        if (s_[after_space + 1] != '>') return failed(XML_ERROR_INVALID_TOKEN, after_space);
        i = after_space + 2;
        empty = true;
        break;
      }
      // Attributes are separated from the name and from each other by white space.
      if (after_space == i) return failed(XML_ERROR_INVALID_TOKEN, i);
      size_t attr_end;
      r = name(after_space, attr_end);
      if (r != Step::done) return r;
      // Offsets are stored, not pointers, because attribute_bytes may move as it grows. The second
      // offset is where the value that attribute_value() is about to append will start.
      if (!p_.attribute_offsets.push_back(bytes.size()) || !bytes.append(s_ + after_space, attr_end - after_space) ||
          !bytes.push('\0') || !p_.attribute_offsets.push_back(bytes.size()))
        return failed(XML_ERROR_NO_MEMORY, at);
      size_t eq = skip_space(attr_end);
      if (eq >= end_) return short_at(eq);
      if (s_[eq] != '=') return failed(XML_ERROR_INVALID_TOKEN, eq);
      size_t quote = skip_space(eq + 1);
      if (quote >= end_) return short_at(quote);
      if (s_[quote] != '"' && s_[quote] != '\'') return failed(XML_ERROR_INVALID_TOKEN, quote);
      r = attribute_value(at, s_[quote], quote + 1, i);
      if (r != Step::done) return r;
    }
    // The tag is complete; a leftover nonzero value would make the next start tag resume in the
    // middle of this one.
    p_.tag_resume = 0;
    size_t count = p_.attribute_offsets.size() / 2;
    if (duplicate_attribute(count)) return failed(XML_ERROR_DUPLICATE_ATTRIBUTE, at);
    if (count > 16 && p_.attribute_slots.size() == 0) return failed(XML_ERROR_NO_MEMORY, at);

    // The element is complete: it opens, and the text before it goes out first.
    size_t name_length = name_end - at - 1;
    // The name is copied because the text it came from is dropped between chunks, while end_tag()
    // needs it later. An empty element never enters the stack.
    if (!empty) {
      if (!p_.open_starts.push_back(p_.open_names.size()) || !p_.open_names.append(s_ + at + 1, name_length) ||
          !p_.open_names.push('\0'))
        return failed(XML_ERROR_NO_MEMORY, at);
    }
    // Pointers can be formed now that attribute_bytes no longer grows. The extra entry holds the
    // null that ends the list: two attributes give name, value, name, value, null.
    if (!p_.attribute_pointers.resize(2 * count + 1)) return failed(XML_ERROR_NO_MEMORY, at);
    for (size_t k = 0; k < 2 * count; k++) p_.attribute_pointers[k] = bytes.data() + p_.attribute_offsets[k];
    p_.attribute_pointers[2 * count] = nullptr;
    p_.event_at = at;
    p_.scan_at = i;
    // "<a/>" as the root ends the document's content at once; inside another element the stack is
    // not empty and the stage stays `content`.
    p_.stage = empty && p_.open_starts.empty() ? Stage::epilog : Stage::content;
    flush_text();
    if (p_.on_start != nullptr) p_.on_start(p_.user_data, bytes.data(), p_.attribute_pointers.data());
    if (empty && p_.on_end != nullptr) p_.on_end(p_.user_data, bytes.data());
    return Step::done;
  }

  // Matches the name against the innermost open element. In stage `content` at least one element
  // is open, so back() is valid.
  Step end_tag(size_t at) {
    if (p_.stage != Stage::content) return failed(XML_ERROR_SYNTAX, at);
    size_t name_end;
    Step r = name(at + 2, name_end);
    if (r != Step::done) return r;
    size_t close = skip_space(name_end);
    if (close >= end_) return short_at(close);
    if (s_[close] != '>') return failed(XML_ERROR_INVALID_TOKEN, close);
    const char *open = p_.open_names.data() + p_.open_starts.back();
    size_t length = name_end - at - 2;
    // Lengths are compared first so that a prefix does not match: "</ab>" does not close "<a>".
    if (std::strlen(open) != length || std::memcmp(open, s_ + at + 2, length) != 0)
      return failed(XML_ERROR_TAG_MISMATCH, at);
    p_.event_at = at;
    p_.scan_at = close + 1;
    flush_text();
    if (p_.on_end != nullptr) p_.on_end(p_.user_data, open);
    // The name is removed only after the handler has run, because `open` points into open_names.
    p_.open_names.truncate(p_.open_starts.back());
    (void)p_.open_starts.resize(p_.open_starts.size() - 1);
    if (p_.open_starts.empty()) p_.stage = Stage::epilog;
    return Step::done;
  }

  // The offset of `literal` at or after `from`, or SIZE_MAX when it is not in the text yet.
  size_t find(size_t from, const char *literal, size_t length) const {
    while (from < end_) {
      const void *hit = std::memchr(s_ + from, literal[0], end_ - from);
      if (hit == nullptr) return SIZE_MAX;
      size_t i = size_t(static_cast<const char *>(hit) - s_);
      // First byte found, but the rest of the literal would pass the end. A later hit would have
      // even less room, so the search can stop.
      if (end_ - i < length) return SIZE_MAX;
      if (std::memcmp(s_ + i, literal, length) == 0) return i;
      from = i + 1;
    }
    return SIZE_MAX;
  }

  // The closing delimiter of the construct at `at`, searched from `from` or where the last chunk's search
  // stopped; when absent, notes how far it is known to be absent.
  size_t find_close(size_t at, size_t from, const char *literal, size_t length) {
    // Starts from whichever is further on: the earliest place a delimiter may stand or the end of
    // the earlier search.
    size_t known = at + p_.close_searched;
    size_t hit = find(known > from ? known : from, literal, length);
    if (hit == SIZE_MAX) {
      // The last length - 1 bytes are searched again. For "]]>" with the text ending at 50, the
      // next search starts at 48, so a "]]" there can still be completed by a '>'.
      size_t kept = length - 1 < end_ ? end_ - (length - 1) : 0;  // a delimiter may straddle the next chunk
      p_.close_searched = (kept > from ? kept : from) - at;
    } else {
      // A found position is kept too: comment() may still need the character after its "--", and
      // the retry then hits it at once.
      p_.close_searched = hit - at;
    }
    return hit;
  }

  // The search starts after "<!--", so the opening dashes cannot serve as closing ones. The first
  // "--" must be followed by '>', since XML forbids a double dash inside a comment.
  Step comment(size_t at) {
    size_t dashes = find_close(at, at + 4, "--", 2);
    if (dashes == SIZE_MAX || dashes + 2 >= end_) return short_at(at);
    if (s_[dashes + 2] != '>') return failed(XML_ERROR_INVALID_TOKEN, dashes);
    leave_start();
    p_.scan_at = dashes + 3;
    return Step::done;
  }

  // The content goes into pending_text byte for byte, joining the text around it; '<' and '&' have
  // no meaning here. An empty section appends zero bytes.
  Step cdata(size_t at) {
    size_t close = find_close(at, at + 9, "]]>", 3);
    if (close == SIZE_MAX) return short_at(at, XML_ERROR_UNCLOSED_CDATA_SECTION);
    if (!p_.pending_text.append(s_ + at + 9, close - at - 9)) return failed(XML_ERROR_NO_MEMORY, at);
    p_.scan_at = close + 3;
    return Step::done;
  }

  // Called once a comment or processing instruction is complete, since an XML declaration may only
  // come first. Doing it on an unfinished one would change state before the retry.
  void leave_start() {
    if (p_.stage == Stage::start) p_.stage = Stage::prolog;
  }

  Step processing_instruction(size_t at) {
    size_t target_end;
    Step r = name(at + 2, target_end);
    if (r != Step::done) return r;
    // Matches "xml" in any mix of case. Only the lower-case form at the very start is the XML
    // declaration; the others are reserved and rejected. Longer targets such as "xml-stylesheet"
    // are not affected.
    bool reserved = target_end - at - 2 == 3 && (s_[at + 2] | 0x20) == 'x' && (s_[at + 3] | 0x20) == 'm' &&
                    (s_[at + 4] | 0x20) == 'l';
    if (reserved) {
      if (at == 0 && p_.stage == Stage::start && std::memcmp(s_ + 2, "xml", 3) == 0) return xml_declaration(at);
      return failed(XML_ERROR_MISPLACED_XML_PI, at);
    }
    if (target_end >= end_) return short_at(target_end);
    if (!is_space(s_[target_end]) && s_[target_end] != '?') return failed(XML_ERROR_INVALID_TOKEN, target_end);
    size_t close = find_close(at, target_end, "?>", 2);
    if (close == SIZE_MAX) return short_at(at);
    leave_start();
    p_.scan_at = close + 2;
    return Step::done;
  }

  // <?xml version="1.x" encoding="..." standalone="yes|no"?>, each pseudo-attribute in that order.
  Step xml_declaration(size_t at) {
    // Nothing is judged until the closing "?>" is in the text; `close` then bounds the reads
    // below.
    size_t close = find(at + 5, "?>", 2);
    if (close == SIZE_MAX) return short_at(at);
    size_t i = at + 5;
    const char *names[] = {"version", "encoding", "standalone"};
    size_t values[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX}, lengths[3] = {0, 0, 0};
    size_t next_name = 0;
    for (;;) {
      size_t after_space = i;
      while (after_space < close && is_space(s_[after_space])) after_space++;
      if (after_space == close) break;
      if (after_space == i) return failed(XML_ERROR_XML_DECL, i);
      i = after_space;
      // Searching on from next_name enforces the order and rules out repeats: after "encoding"
      // only "standalone" can still match. Skipped names keep SIZE_MAX, which marks them as
      // absent.
      size_t k = next_name;
      while (k < 3 && !(has(i, names[k], std::strlen(names[k])))) k++;
      if (k == 3) return failed(XML_ERROR_XML_DECL, i);
      i += std::strlen(names[k]);
      while (i < close && is_space(s_[i])) i++;
      if (i >= close || s_[i] != '=') return failed(XML_ERROR_XML_DECL, i);
      i++;
      while (i < close && is_space(s_[i])) i++;
      if (i >= close || (s_[i] != '"' && s_[i] != '\'')) return failed(XML_ERROR_XML_DECL, i);
      const void *q = std::memchr(s_ + i + 1, s_[i], close - i - 1);
      if (q == nullptr) return failed(XML_ERROR_XML_DECL, i);
      values[k] = i + 1;
      lengths[k] = size_t(static_cast<const char *>(q) - s_) - values[k];
      i = values[k] + lengths[k] + 1;
      next_name = k + 1;
    }
    // VersionNum ::= '1.' [0-9]+
    if (values[0] == SIZE_MAX) return failed(XML_ERROR_XML_DECL, at);
    const char *v = s_ + values[0];
    if (lengths[0] < 3 || v[0] != '1' || v[1] != '.') return failed(XML_ERROR_XML_DECL, at);
    for (size_t k = 2; k < lengths[0]; k++)
      if (v[k] < '0' || v[k] > '9') return failed(XML_ERROR_XML_DECL, at);
    if (values[2] != SIZE_MAX && !(lengths[2] == 3 && has(values[2], "yes", 3)) &&
        !(lengths[2] == 2 && has(values[2], "no", 2)))
      return failed(XML_ERROR_XML_DECL, at);
    if (values[1] != SIZE_MAX) {
      // EncName ::= [A-Za-z] ([A-Za-z0-9._] | '-')*
      const char *e = s_ + values[1];
      size_t n = lengths[1];
      bool good = n > 0 && ((e[0] | 0x20) >= 'a' && (e[0] | 0x20) <= 'z');
      for (size_t k = 1; good && k < n; k++) {
        char c = e[k];
        good = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
      }
      if (!good) return failed(XML_ERROR_XML_DECL, values[1]);
      // An encoding given by the caller wins over the declared one, whose name is then checked for
      // form alone.
      if (p_.encoding_source != EncodingSource::argument) {
        Encoding declared;
        if (!encoding_from_name(e, n, declared)) return failed(XML_ERROR_UNKNOWN_ENCODING, values[1]);
        // Compares the declaration with how the bytes are being read. A declared UTF-16 needs a
        // UTF-16 mark and the reverse; byte order is not compared. After a UTF-8 mark, only UTF-8
        // is accepted.
        bool wide = declared == Encoding::utf16be || declared == Encoding::utf16le;
        bool read_wide = p_.encoding_source == EncodingSource::utf16_mark;
        if (wide != read_wide || (p_.encoding_source == EncodingSource::utf8_mark && declared != Encoding::utf8))
          return failed(XML_ERROR_INCORRECT_ENCODING, values[1]);
      }
    }
    p_.stage = Stage::prolog;
    p_.scan_at = close + 2;
    return Step::done;
  }

  // A quoted literal at `at`, `after` past its closing quote.
  Step literal(size_t at, size_t &after) {
    if (at >= end_) return short_at(at);
    char quote = s_[at];
    if (quote != '"' && quote != '\'') return failed(XML_ERROR_SYNTAX, at);
    const void *q = std::memchr(s_ + at + 1, quote, end_ - at - 1);
    if (q == nullptr) return short_at(at);
    after = size_t(static_cast<const char *>(q) - s_) + 1;
    return Step::done;
  }

  // <!DOCTYPE name (SYSTEM lit | PUBLIC lit lit)? [internal subset]? >; the subset is read past, not used.
  Step doctype(size_t at) {
    if (p_.stage == Stage::content) return failed(XML_ERROR_SYNTAX, at);
    // The name and external identifier were accepted on an earlier chunk, so reading goes on
    // inside the subset.
    if (p_.subset_resume != 0) return doctype_end(at, at + p_.subset_resume);
    size_t i = at + 9;
    size_t after = skip_space(i);
    if (after >= end_) return short_at(after);
    if (after == i) return failed(XML_ERROR_SYNTAX, i);
    Step r = name(after, i);
    if (r != Step::done) return r;
    after = skip_space(i);
    if (after >= end_) return short_at(after);
    if (after > i && (s_[after] == 'S' || s_[after] == 'P')) {
      bool is_public = s_[after] == 'P';
      const char *keyword = is_public ? "PUBLIC" : "SYSTEM";
      if (could_be(after, keyword, 6)) return short_at(after);
      if (!has(after, keyword, 6)) return failed(XML_ERROR_SYNTAX, after);
      i = after + 6;
      // SYSTEM takes one literal and PUBLIC two, each with white space before it.
      for (int k = 0; k < (is_public ? 2 : 1); k++) {
        after = skip_space(i);
        if (after >= end_) return short_at(after);
        if (after == i) return failed(XML_ERROR_SYNTAX, i);
        r = literal(after, i);
        if (r != Step::done) return r;
      }
      after = skip_space(i);
      if (after >= end_) return short_at(after);
    }
    if (s_[after] == '[') return doctype_end(at, after + 1);
    return doctype_close(after);
  }

  // The rest of a document type declaration from `subset` inside its internal subset.
  Step doctype_end(size_t at, size_t subset) {
    size_t i;
    Step r = internal_subset(at, subset, i);
    if (r != Step::done) return r;
    // The subset is closed. If the text ends before the '>', the next chunk reads the declaration
    // again from its start.
    p_.subset_resume = 0;
    size_t after = skip_space(i);
    if (after >= end_) return short_at(after);
    return doctype_close(after);
  }

  // Accepts the final '>' and nothing else; `at` must be inside the text. Setting seen_doctype
  // here makes markup() refuse another declaration.
  Step doctype_close(size_t at) {
    if (s_[at] != '>') return failed(XML_ERROR_SYNTAX, at);
    p_.seen_doctype = true;
    p_.stage = Stage::prolog;
    p_.scan_at = at + 1;
    return Step::done;
  }

  // Declarations, comments, processing instructions and parameter-entity references up to ']', from `at`
  // in the declaration that starts at `doctype`.
  Step internal_subset(size_t doctype, size_t at, size_t &after) {
    size_t i = at;
    for (;;) {
      // Everything before i is read: a chunk that ends inside the next declaration resumes here.
      p_.subset_resume = i - doctype;
      i = skip_space(i);
      if (i >= end_) return short_at(i);
      char c = s_[i];
      if (c == ']') {
        after = i + 1;
        return Step::done;
      }
      if (c == '%') {
        size_t name_end;
        Step r = name(i + 1, name_end);
        if (r != Step::done) return r;
        if (name_end >= end_) return short_at(name_end);
        if (s_[name_end] != ';') return failed(XML_ERROR_SYNTAX, name_end);
        i = name_end + 1;
        continue;
      }
      if (c != '<') return failed(XML_ERROR_SYNTAX, i);
      if (could_be(i, "<!--", 4) || could_be(i, "<!", 2) || could_be(i, "<?", 2)) return short_at(i);
      if (has(i, "<!--", 4)) {
        size_t dashes = find(i + 4, "--", 2);
        if (dashes == SIZE_MAX || dashes + 2 >= end_) return short_at(i);
        if (s_[dashes + 2] != '>') return failed(XML_ERROR_INVALID_TOKEN, dashes);
        i = dashes + 3;
      } else if (has(i, "<?", 2)) {
        size_t close = find(i + 2, "?>", 2);
        if (close == SIZE_MAX) return short_at(i);
        i = close + 2;
      } else if (has(i, "<!", 2)) {
        // A markup declaration: up to its '>', quoted literals read whole.
        size_t k = i + 2;
        for (;;) {
          if (k >= end_) return short_at(i);
          char d = s_[k];
          if (d == '>') break;
          // A '>' inside quotes does not end the declaration: in <!ENTITY e "a>b"> the literal is
          // jumped over and the last '>' is the one that counts.
          if (d == '"' || d == '\'') {
            size_t lit_end;
            Step r = literal(k, lit_end);
            if (r != Step::done) return r;
            k = lit_end;
            continue;
          }
          if (d == '<') return failed(XML_ERROR_SYNTAX, k);
          k++;
        }
        i = k + 1;
      } else {
        return failed(XML_ERROR_SYNTAX, i);
      }
    }
  }

  XML_ParserStruct &p_;
  const char *s_;
  size_t end_;
  bool at_end_;
};

}  // namespace

bool scan(XML_ParserStruct &p, bool at_end) { return Scanner(p, at_end).run(); }

void count_position(XML_ParserStruct &p, size_t to) {
  // Counting never goes backwards; an offset already passed leaves the position as it is.
  if (to <= p.counted) return;
  const char *from = p.text.data() + p.counted;
  const char *end = p.text.data() + to;
  // Lines first, in a loop the compiler vectorises; then the columns after the last line end.
  size_t lines = 0;
  for (const char *c = from; c < end; c++) lines += *c == '\n';
  if (lines > 0) {
    p.line += lines;
    p.column = 0;
    from = static_cast<const char *>(memrchr(from, '\n', size_t(end - from))) + 1;
  }
  for (const char *c = from; c < end; c++) p.column += (uint8_t(*c) & 0xC0) != 0x80;
  p.counted = to;
}

}  // namespace pushparse
