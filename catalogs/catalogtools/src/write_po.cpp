// The PO writer: domain lines, comments, flags, previous strings, keyword lines with their strings broken at
// the page width, and the obsolete entries at the end of each domain. On a styled stream every piece is
// wrapped in a named class and format directives are marked.
#include <errno.h>
#include <limits.h>

#include "lingo.h"

// Writes catalogs as PO text. msgdomain_list_print_po walks the domains, finds the charset in the
// header entry, opens a charset_measure for it and prints live messages before obsolete ones. A
// string passes through print_string, which cuts it at newlines, has escape_line turn the piece
// into output bytes with attributes, asks for line breaks and writes the quoted lines. Output goes
// through the out wrapper, which buffers plain streams and passes styled ones through, so a flush
// must follow the last piece. The style flags here are process-wide and have to be set before
// printing starts.
static bool wrap_strings = true;
static bool uniforum;
static bool escape;
static bool indent;

// Switches off the breaking of strings alone; source references are still wrapped at the page
// width.
void message_page_width_ignore(void) { wrap_strings = false; }
void message_print_style_indent(void) { indent = true; }
void message_print_style_uniforum(void) { uniforum = true; }
void message_print_style_escape(bool flag) { escape = flag; }

// The two values left out here are ones for which make_format_description_string aborts, so the
// flag printer tests with this before asking for a description.
static bool is_significant(enum is_format is_format) { return is_format != undecided && is_format != impossible; }

bool significant_format_p(enum is_format is_format) { return is_significant(is_format); }

// The words of a flag, cut to the room as snprintf would cut them.
static void join_words(char *to, size_t room, const char *a, const char *b, const char *c) {
  const char *words[] = {a, b, c};
  size_t n = 0;
  for (const char *w : words)
    for (; *w != '\0' && n + 1 < room; ++w) to[n++] = *w;
  to[n] = '\0';
}

// The result lives in a static buffer that the next call overwrites, so it must be used or copied
// before then. With lang c the words are c-format, no-c-format and, when debug is set,
// possible-c-format; without debug a possible format is written like a certain one.
const char *make_format_description_string(enum is_format is_format, const char *lang, bool debug) {
  static char result[100];
  switch (is_format) {
    case possible:
      if (debug) {
        join_words(result, sizeof result, "possible-", lang, "-format");
        break;
      }
      [[fallthrough]];
    case yes_by_context:
    case yes: join_words(result, sizeof result, "", lang, "-format"); break;
    case no: join_words(result, sizeof result, "no-", lang, "-format"); break;
    default: abort();
  }
  return result;
}

// ":" and the number in decimal, as ":%ld" prints it; the length.
static size_t format_line_number(char *to, long number) {
  // Digits are found last first and then copied in reverse: 120 is collected as 021 and written as
  // :120. The caller's room must hold the colon, a sign, the digits and the null byte.
  char digits[24];
  size_t n = 0;
  // Negating as unsigned avoids the overflow that negating the smallest long would cause.
  unsigned long magnitude = number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  to[length++] = ':';
  if (number < 0) to[length++] = '-';
  while (n > 0) to[length++] = digits[--n];
  to[length] = '\0';
  return length;
}

static const char *or_empty(const char *s) { return s != nullptr ? s : ""; }

namespace {
// Plain streams get their bytes in blocks, not piece by piece; styled streams see every piece between its
// class brackets, which only they receive.
struct out_buffer {
  char data[8192];
  size_t used = 0;
};

// A small handle whose methods are const because they change just what its pointers lead to. Calls
// of begin and end must be paired, closing in reverse order of opening; on a plain stream they do
// nothing.
struct out {
  ostream_t stream;
  bool styled;
  out_buffer *buffer;  // null on styled streams

  void begin(const char *css) const {
    if (kStyledOutput && styled) styled_ostream_begin_use_class(stream, css);
  }
  void end(const char *css) const {
    if (kStyledOutput && styled) styled_ostream_end_use_class(stream, css);
  }
  void put(const char *s) const { put(s, strlen(s)); }
  // Collects pieces while there is room. With 8000 of 8192 bytes used, a piece of 300 first
  // flushes the block and then starts a new one. A piece of 8192 bytes or more is written
  // directly, after the same flush, which keeps the output in order.
  void put(const char *s, size_t n) const {
    if (buffer == nullptr) {
      ostream_write_mem(stream, s, n);
      return;
    }
    if (n == 0) return;
    if (n > sizeof buffer->data - buffer->used) {
      flush();
      if (n >= sizeof buffer->data) {
        ostream_write_mem(stream, s, n);
        return;
      }
    }
    memcpy(buffer->data + buffer->used, s, n);
    buffer->used += n;
  }
  void spaces(int n) const {
    static const char kSpaces[] = "        ";
    for (; n > 0; n -= 8) put(kSpaces, n < 8 ? static_cast<size_t>(n) : 8);
  }
  // Must be called before the buffer goes out of scope, since no destructor does it. A second call
  // writes nothing, as used is back at 0.
  void flush() const {
    if (buffer != nullptr && buffer->used > 0) {
      ostream_write_mem(stream, buffer->data, buffer->used);
      buffer->used = 0;
    }
  }
};

out make_out(ostream_t stream, out_buffer *buffer) {
  bool styled = kStyledOutput && is_instance_of_styled_ostream(stream);
  // A styled stream gets no buffer, because text held back would arrive after the class marks that
  // go directly to the stream.
  return {stream, styled, styled ? nullptr : buffer};
}

void print_comment(const message_ty *mp, const out &o) {
  if (mp->comment == nullptr) return;
  o.begin("translator-comment");
  for (size_t j = 0; j < mp->comment->nitems; ++j) {
    // Every piece between newlines is a line; the space goes only before remaining text.
    for (const char *s = mp->comment->item[j];;) {
      const char *e = strchr(s, '\n');
      o.put("#", 1);
      if (*s != '\0') o.put(" ", 1);
      o.put(s, e != nullptr ? static_cast<size_t>(e - s) : strlen(s));
      o.put("\n", 1);
      if (e == nullptr) break;
      s = e + 1;
    }
  }
  o.end("translator-comment");
}

void print_comment_dot(const message_ty *mp, const out &o) {
  if (mp->comment_dot == nullptr) return;
  o.begin("extracted-comment");
  for (size_t j = 0; j < mp->comment_dot->nitems; ++j) {
    const char *s = mp->comment_dot->item[j];
    o.put("#.", 2);
    if (*s != '\0') o.put(" ", 1);
    o.put(s);
    o.put("\n", 1);
  }
  o.end("extracted-comment");
}

void print_comment_filepos(const message_ty *mp, const out &o, bool uniforum_style, size_t page_width) {
  if (mp->filepos_count == 0) return;
  o.begin("reference-comment");
  if (uniforum_style) {
    for (size_t j = 0; j < mp->filepos_count; ++j) {
      const char *name = mp->filepos[j].file_name;
      while (name[0] == '.' && name[1] == '/') name += 2;
      char *text = xasprintf("File: %s, line: %ld", name, static_cast<long>(mp->filepos[j].line_number));
      o.put("# ");
      o.begin("reference");
      o.put(text);
      o.end("reference");
      o.put("\n");
      free(text);
    }
  } else {
    o.put("#:");
    // Counts the bytes on the current line, starting after the two of "#:". The reference
    // src/a.c:12 adds 11: one for the space, seven for the name and three for the number.
    size_t column = 2;
    for (size_t j = 0; j < mp->filepos_count; ++j) {
      const char *name = mp->filepos[j].file_name;
      while (name[0] == '.' && name[1] == '/') name += 2;
      char buffer[32] = "";
      size_t number_length = 0;
      if (mp->filepos[j].line_number != kNoLine)
        number_length = format_line_number(buffer, static_cast<long>(mp->filepos[j].line_number));
      size_t name_length = strlen(name);
      size_t len = name_length + number_length + 1;
      // A new line starts when the reference would reach the page width, but the first one on a
      // line is written whatever its length. Without the column test a very long name would leave
      // a bare "#:" line before it.
      if (column > 2 && column + len >= page_width) {
        o.put("\n#:", 3);
        column = 2;
      }
      o.put(" ", 1);
      o.begin("reference");
      o.put(name, name_length);
      o.put(buffer, number_length);
      o.end("reference");
      column += len;
    }
    o.put("\n", 1);
  }
  o.end("reference-comment");
}

void print_comment_flags(const message_ty *mp, const out &o, bool debug) {
  // A message whose translation is empty is not marked fuzzy in the output, even if is_fuzzy is
  // set.
  bool fuzzy = mp->is_fuzzy && or_empty(mp->msgstr)[0] != '\0';
  bool any_format = false;
  for (size_t i = 0; i < NFORMATS; ++i)
    if (is_significant(mp->is_format[i])) any_format = true;
  // The line is started only if at least one flag will follow, so this test has to cover the same
  // cases as the calls of flag below.
  if (!(fuzzy || any_format || mp->do_wrap == wrap_no)) return;
  bool first = true;
  auto flag = [&](const char *word, bool is_fuzzy_flag) {
    if (!first) o.put(",", 1);
    o.put(" ", 1);
    o.begin("flag");
    if (is_fuzzy_flag) o.begin("fuzzy-flag");
    o.put(word);
    if (is_fuzzy_flag) o.end("fuzzy-flag");
    o.end("flag");
    first = false;
  };
  o.begin("flag-comment");
  o.put("#,", 2);
  if (fuzzy) flag("fuzzy", true);
  for (size_t i = 0; i < NFORMATS; ++i)
    if (is_significant(mp->is_format[i]))
      flag(make_format_description_string(mp->is_format[i], format_language[i], debug), false);
  if (mp->do_wrap == wrap_no) flag("no-wrap", false);
  o.put("\n", 1);
  o.end("flag-comment");
}

}  // namespace

void message_print_comment(const message_ty *mp, ostream_t stream) {
  out_buffer buffer;
  out o = make_out(stream, &buffer);
  print_comment(mp, o);
  o.flush();
}

void message_print_comment_dot(const message_ty *mp, ostream_t stream) {
  out_buffer buffer;
  out o = make_out(stream, &buffer);
  print_comment_dot(mp, o);
  o.flush();
}

void message_print_comment_filepos(const message_ty *mp, ostream_t stream, bool uniforum_style, size_t page_width) {
  out_buffer buffer;
  out o = make_out(stream, &buffer);
  print_comment_filepos(mp, o, uniforum_style, page_width);
  o.flush();
}

void message_print_comment_flags(const message_ty *mp, ostream_t stream, bool debug) {
  out_buffer buffer;
  out o = make_out(stream, &buffer);
  print_comment_flags(mp, o, debug);
  o.flush();
}

namespace {

// Measures characters of the domain's charset; opened once per domain.
struct charset_measure {
  const char *canon = nullptr;  // null: treated as ASCII without a converter
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  bool weird_cjk = false;
  bool utf8 = false;
  bool latin1 = false;  // every byte a character

  // Expects a fresh object. A nonempty OLD_PO_FILE_OUTPUT or a charset without a canonical name
  // leaves the converters off, and characters are then taken byte by byte. UTF-8 needs no iconv
  // descriptor, and latin1 is a shortcut set only when the descriptor could be opened.
  void open(const char *charset) {
    canon = po_charset_canonicalize(charset);
    const char *old_output = getenv("OLD_PO_FILE_OUTPUT");
    if ((old_output != nullptr && *old_output != '\0') || canon == nullptr) return;
    utf8 = canon == po_charset_utf8;
    if (!utf8) cd = iconv_open("UTF-8", canon);
    latin1 = cd != reinterpret_cast<iconv_t>(-1) && strcmp(canon, "ISO-8859-1") == 0;
    if (!utf8 && cd == reinterpret_cast<iconv_t>(-1)) weird_cjk = po_is_charset_weird_cjk(canon);
  }
  void close() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    cd = reinterpret_cast<iconv_t>(-1);
  }
  bool has_converter() const { return utf8 || cd != reinterpret_cast<iconv_t>(-1); }
  const char *encoding() const { return canon != nullptr ? canon : po_charset_ascii; }

  // The length of the character at s (n bytes left in the line): > 0, or 0 for an invalid or cut byte.
  size_t measure(const char *s, size_t n) const {
    const auto *b = reinterpret_cast<const unsigned char *>(s);
    // n must be at least 1, as the first byte is read without a test. A byte below 0x80 in first
    // place counts as a whole character whatever the charset.
    if (b[0] < 0x80 || latin1) return 1;
    if (utf8) {
      size_t length;
      ucs4_t uc;
      return utf8_conversion(b, n, &length, &uc) == conversion::complete ? length : 0;
    }
    // Offers iconv one byte more per round until a whole character converts. For a two-byte
    // character k = 1 fails as incomplete and k = 2 succeeds, so 2 is returned. More bytes cannot
    // mend EILSEQ, so it ends the search; a character cut off by the end of the line runs out of
    // the loop and gives 0.
    for (size_t k = 1; k <= n; ++k) {
      char scratch[64];
      // Puts the converter back in its initial state, so that a failed round leaves nothing behind
      // for the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char *in = const_cast<char *>(s);
      size_t in_left = k;
      char *outp = scratch;
      size_t out_left = sizeof scratch;
      size_t res = iconv(cd, &in, &in_left, &outp, &out_left);
      if (res != static_cast<size_t>(-1) && in_left == 0) return k;
      if (res == static_cast<size_t>(-1) && errno == EILSEQ) return 0;
    }
    return 0;
  }
};

// One escaped logical line: bytes, their attributes, break overrides and the breaks found. One is kept for a
// whole catalog so that its arrays are allocated a few times, not once per line.
struct escaped_line {
  // The four arrays have the same capacity and share their indexes: attr[i], override_[i] and
  // breaks[i] speak of bytes[i]. The breaks are filled later, by print_string.
  char *bytes = nullptr;
  char *attr = nullptr;
  char *override_ = nullptr;
  char *breaks = nullptr;
  size_t length = 0, capacity = 0;

  // Room for `more` bytes beyond the current length.
  void reserve(size_t more) {
    if (more <= capacity - length) return;
    size_t need = length + more;
    // These limits keep 2 * need + 64 from wrapping. An empty line that needs 100 bytes gets a
    // capacity of 264, which leaves room for later lines. The arrays may move below, so pointers
    // into them taken earlier no longer hold.
    if (need < length || need > SIZE_MAX / 2 - 64) xalloc_die();
    capacity = 2 * need + 64;
    bytes = static_cast<char *>(xrealloc(bytes, capacity));
    attr = static_cast<char *>(xrealloc(attr, capacity));
    override_ = static_cast<char *>(xrealloc(override_, capacity));
    breaks = static_cast<char *>(xrealloc(breaks, capacity));
  }
  // Callers reserve first.
  void add(char byte, char attribute, char over) {
    bytes[length] = byte;
    attr[length] = attribute;
    override_[length] = over;
    length++;
  }
  // Bytes that go out as they are: their attributes are the directive marks (or none), no overrides.
  void add_run(const char *s, size_t n, const char *marks) {
    memcpy(bytes + length, s, n);
    if (marks != nullptr) memcpy(attr + length, marks, n);
    else memset(attr + length, 0, n);
    memset(override_ + length, 0, n);
    length += n;
  }
  // The bytes of one character: all take the attribute of its first byte.
  void add_character(const char *s, size_t n, char attribute) {
    memcpy(bytes + length, s, n);
    memset(attr + length, attribute, n);
    memset(override_ + length, 0, n);
    length += n;
  }
  // Leaves the pointers and the capacity as they are, so the object must not be used again.
  void release() {
    free(bytes);
    free(attr);
    free(override_);
    free(breaks);
  }
};

// Separate bits, so that an escape sequence inside a directive can carry both: escape_line
// combines the mark 2 with 1 and gets 3.
constexpr char kAttrEscape = 1, kAttrFormat = 2, kAttrInvalidFormat = 4;

void report_error(const message_ty *mp, const char *text) {
  po_xerror(PO_SEVERITY_ERROR, mp, nullptr, kNoLine, kNoLine, false, text);
}

// Directive attributes per byte of value (2 valid, 4 invalid, else 0), or null.
char *format_attributes(const message_ty *mp, const char *keyword, const char *value) {
  // Takes the first language whose format possible_format_p accepts; NFORMATS, one past the last
  // index, means that none was found.
  size_t kind = NFORMATS;
  for (size_t i = 0; i < NFORMATS; ++i)
    if (possible_format_p(mp->is_format[i])) {
      kind = i;
      break;
    }
  if (kind == NFORMATS || formatstring_parsers[kind] == nullptr) return nullptr;
  size_t n = strlen(value);
  char *marks = static_cast<char *>(xzalloc(n));
  char *invalid_reason = nullptr;
  struct formatstring_parser *parser = formatstring_parsers[kind];
  void *descr = parser->parse(value, strncmp(keyword, "msgstr", 6) == 0, marks, &invalid_reason);
  if (descr != nullptr) parser->free(descr);
  free(invalid_reason);
  // Turns start and end flags into a fill over the whole directive. For a%sb the marks none,
  // start, end, none become 0, 2, 2, 0. The end is found before the directive's bytes are
  // overwritten, and a directive without an end runs to the last byte.
  for (size_t i = 0; i < n; ++i) {
    if (!(marks[i] & FMTDIR_START)) {
      marks[i] = 0;
      continue;
    }
    size_t j = i;
    while (j < n && !(marks[j] & (FMTDIR_END | FMTDIR_ERROR))) ++j;
    if (j == n) j = n - 1;
    char fill = (marks[j] & FMTDIR_ERROR) ? kAttrInvalidFormat : kAttrFormat;
    for (size_t k = i; k <= j; ++k) marks[k] = fill;
    i = j;
  }
  return marks;
}

// How escape_line treats each byte value.
enum byte_kind : uint8_t { kPlain, kControl, kQuoted, kOther };

// Built at compile time, so that escape_line looks a byte up instead of testing ranges. The
// control characters, the quote and the backslash are set after the ranges because they overwrite
// the kind given there. A letter has meaning just for the kind kControl.
struct byte_kinds {
  byte_kind kind[256] = {};
  char letter[256] = {};
  constexpr byte_kinds() {
    for (int c = 0; c < 256; ++c) kind[c] = c >= 0x20 && c <= 0x7E ? kPlain : kOther;
    const char controls[] = "\a\b\t\n\v\f\r", letters[] = "abtnvfr";
    for (int k = 0; controls[k] != '\0'; ++k) {
      kind[static_cast<unsigned char>(controls[k])] = kControl;
      letter[static_cast<unsigned char>(controls[k])] = letters[k];
    }
    kind[static_cast<unsigned char>('"')] = kind[static_cast<unsigned char>('\\')] = kQuoted;
  }
};
constexpr byte_kinds kByteKinds;

// Appends the escaped form of n bytes to line without emptying it first. In an escape sequence the
// backslash gets the override 0 and the bytes after it get 1, so a break may fall before the
// sequence but not inside it. Marks, if given, must start at the same byte as s.
void escape_line(const message_ty *mp, const char *s, size_t n, const char *marks, const charset_measure &cs,
                 escaped_line *line) {
  // An octal escape, the longest form, takes four bytes for one.
  if (n > SIZE_MAX / 4) xalloc_die();
  line->reserve(4 * n);
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    byte_kind kind = kByteKinds.kind[c];
    if (kind == kPlain) {
      size_t run = i + 1;
      while (run < n && kByteKinds.kind[static_cast<unsigned char>(s[run])] == kPlain) ++run;
      line->add_run(s + i, run - i, marks != nullptr ? marks + i : nullptr);
      i = run;
      continue;
    }
    char mark = marks != nullptr ? marks[i] : 0;
    char escaped = static_cast<char>(mark | kAttrEscape);
    if (kind == kControl) {
      char letter = kByteKinds.letter[c];
      line->add('\\', escaped, 0);
      line->add(letter, escaped, 1);
      // Escapes other than the tab and the newline are still written, but each is reported.
      if (letter != 't' && letter != 'n') {
        char *text = xasprintf(_("internationalized messages should not contain the `\\%c' escape sequence"), letter);
        report_error(mp, text);
        free(text);
      }
      i++;
    } else if (escape && (c < 0x20 || c > 0x7E)) {
      // The byte is split into two, three and three bits: 0xC3 gives the digits 3, 0 and 3 and is
      // written as \303.
      line->add('\\', escaped, 0);
      line->add(static_cast<char>('0' + ((c >> 6) & 7)), escaped, 1);
      line->add(static_cast<char>('0' + ((c >> 3) & 7)), escaped, 1);
      line->add(static_cast<char>('0' + (c & 7)), escaped, 1);
      i++;
    } else if (kind == kQuoted) {
      line->add('\\', escaped, 0);
      line->add(static_cast<char>(c), escaped, 1);
      i++;
    } else if (cs.has_converter()) {
      size_t len = cs.measure(s + i, n - i);
      if (len == 0) {
        // Reported once per measuring pass and once per filling pass, as the two-pass writer did.
        report_error(mp, _("invalid multibyte sequence"));
        report_error(mp, _("invalid multibyte sequence"));
        i++;
        continue;
      }
      line->add_character(s + i, len, mark);
      i += len;
    } else if (cs.weird_cjk && c >= 0x80 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) >= 0x30) {
      // Without a converter, a byte from 0x80 up and a following byte of 0x30 or more count as one
      // character. Taken alone, a second byte of 0x5C would be escaped as a backslash.
      line->add_character(s + i, 2, mark);
      i += 2;
    } else {
      line->add(s[i], mark, 0);
      i++;
    }
  }
}

struct string_output {
  const message_ty *mp;
  out o;
  const char *prefix;  // may be null
  int extra_indent;
  const char *css;
  const char *keyword;
  enum is_wrap do_wrap;
  size_t page_width;
  const charset_measure *cs;
  escaped_line *line;  // scratch, reused
};

// Rounds down to a multiple of 8. Callers add 8 first, which gives the next tab stop: 5 + 8 = 13
// becomes 8, and 8 + 8 stays 16.
int round_tab(int x) { return x & ~7; }

// Splits value after its newlines; a piece is escaped, given line breaks and written as one or
// more quoted lines. The loop runs at least once, so an empty value still gives the keyword with
// an empty string. The scratch line is overwritten by the next piece.
void print_string(const string_output &so, const char *value) {
  const out &o = so.o;
  int P = so.prefix != nullptr ? static_cast<int>(strlen(so.prefix)) : 0;
  int kwlen = static_cast<int>(strlen(so.keyword));
  // A is the column where the text of a continuation line starts, counting the opening quote, and
  // W is the room for text between the quotes. With width 79, no prefix and no indent, A is 1 and
  // W is 79 - 1 - 1 = 77, so a full line with both quotes takes 79 columns.
  int A = (indent ? round_tab(P + so.extra_indent + 8) : P) + 1;
  long width_limit = (wrap_strings && so.do_wrap != wrap_no) ? static_cast<long>(so.page_width) : INT_MAX;
  if (width_limit > INT_MAX) width_limit = INT_MAX;
  int W = static_cast<int>(width_limit) - 1 - A;
  char *marks = (o.styled && value[0] != '\0') ? format_attributes(so.mp, so.keyword, value) : nullptr;
  bool first_line = true;
  auto put_prefix = [&]() {
    if (so.prefix != nullptr) o.put(so.prefix, static_cast<size_t>(P));
  };
  escaped_line &line = *so.line;
  const char *s = value;
  do {
    const char *nl = strchr(s, '\n');
    size_t n = nl != nullptr ? static_cast<size_t>(nl - s) + 1 : strlen(s);
    line.length = 0;
    escape_line(so.mp, s, n, marks != nullptr ? marks + (s - value) : nullptr, *so.cs, &line);
    // A newline ends the piece as a backslash and an n. Forbidding a break before the backslash
    // keeps the pair on the line it ends.
    if (nl != nullptr && line.length >= 2) line.override_[line.length - 2] = 1;
    // Taken after escape_line, because growing the line can move the array.
    char *breaks = line.breaks;
    // Gives the column of the first text byte relative to A. For msgid without prefix or indent
    // that is 0 + 5 + 1 + 1 - 1 = 6, and on a continuation line it is 0 + 1 - 1 = 0.
    auto start_column = [&]() {
      int S = first_line ? (indent ? round_tab(P + kwlen + so.extra_indent + 8) : P + kwlen + 1)
                         : (indent ? round_tab(P + so.extra_indent + 8) : P);
      return S + 1 - A;
    };
    // Fills breaks for text that starts at column S and tells whether a break was found. An empty
    // line has nothing to break, and its arrays may still be null.
    auto compute_breaks = [&](int S) {
      if (line.length > 0)
        mbs_width_linebreaks(line.bytes, line.length, W, S, 0, line.override_, so.cs->encoding(), breaks);
      return line.length > 0 && memchr(breaks, UC_BREAK_POSSIBLE, line.length) != nullptr;
    };
    int S = start_column();
    const char *rest = s + n;
    // A first line that is not the only one, or that cannot start on the keyword line, or that would break
    // there, goes after an empty string on a line of its own: the breaks are found for where it will stand.
    bool own_line = first_line && !indent && line.length > 0 && (*rest != '\0' || S > W);
    // compute_breaks must stay first in this condition, because the call also fills breaks for
    // lines that are not the first. When own_line is set already, breaks is filled below instead.
    if (!own_line) own_line = compute_breaks(S) && first_line && !indent && line.length > 0;
    if (own_line) {
      put_prefix();
      o.begin(so.css);
      o.begin("keyword");
      o.put(so.keyword, static_cast<size_t>(kwlen));
      o.end("keyword");
      o.put(" ", 1);
      o.begin("string");
      o.put("\"\"", 2);
      o.end("string");
      o.end(so.css);
      o.put("\n", 1);
      // Has to change before start_column runs, since the lambda reads it and must now give the
      // column of a continuation line.
      first_line = false;
      S = start_column();
      compute_breaks(S);
    }
    put_prefix();
    o.begin(so.css);
    if (first_line) {
      o.begin("keyword");
      o.put(so.keyword, static_cast<size_t>(kwlen));
      o.end("keyword");
      if (indent) {
        if (so.extra_indent > 0) o.spaces(so.extra_indent);
        // Fills up to the next tab stop: msgid has 5 letters, so 3 spaces follow, and a keyword
        // that ends on a stop gets 8.
        o.spaces(8 - ((P + so.extra_indent + kwlen) % 8));
      } else {
        o.put(" ", 1);
      }
    } else if (indent) {
      if (so.extra_indent > 0) o.spaces(so.extra_indent);
      o.spaces(8 - ((P + so.extra_indent) % 8));
    }
    o.begin("string");
    o.put("\"", 1);
    o.begin("text");
    auto end_string_line = [&]() {
      o.end("text");
      o.put("\"", 1);
      o.end("string");
      o.end(so.css);
      o.put("\n", 1);
    };
    if (!o.styled) {
      // Without classes the text goes out between the breaks; none comes before the first byte.
      auto next_break = [&](size_t from) {
        // The search starts one byte after from, so a break before the first byte of a line cannot
        // produce an empty string.
        if (from + 1 >= line.length) return line.length;
        const void *at = memchr(breaks + from + 1, UC_BREAK_POSSIBLE, line.length - from - 1);
        return at != nullptr ? static_cast<size_t>(static_cast<const char *>(at) - breaks) : line.length;
      };
      size_t from = 0;
      for (size_t i; (i = next_break(from)) < line.length; from = i) {
        o.put(&line.bytes[from], i - from);
        o.put("\"\n", 2);
        put_prefix();
        if (indent) o.spaces(8 - (P % 8));
        o.put("\"", 1);
      }
      o.put(&line.bytes[from], line.length - from);
    } else {
      char current = 0;
      auto close_attrs = [&]() {
        if (current & kAttrEscape) o.end("escape-sequence");
        if (current & kAttrFormat) o.end("format-directive");
        if (current & kAttrInvalidFormat) o.end("invalid-format-directive");
        current = 0;
      };
      for (size_t i = 0; i < line.length; ++i) {
        if (i > 0 && breaks[i] == UC_BREAK_POSSIBLE) {
          // The classes are closed before the quote; since close_attrs sets current to 0, the
          // comparison below opens them again on the new line.
          close_attrs();
          end_string_line();
          put_prefix();
          o.begin(so.css);
          if (indent) o.spaces(8 - (P % 8));
          o.begin("string");
          o.put("\"", 1);
          o.begin("text");
        }
        char a = line.attr[i];
        if (a != current) {
          // The escape class is the innermost one. It is closed before a directive class is closed
          // or opened, and opened again last, so the classes stay nested.
          if (current & kAttrEscape) o.end("escape-sequence");
          if ((current & kAttrFormat) && !(a & kAttrFormat)) o.end("format-directive");
          if ((current & kAttrInvalidFormat) && !(a & kAttrInvalidFormat)) o.end("invalid-format-directive");
          if ((a & kAttrFormat) && !(current & kAttrFormat)) o.begin("format-directive");
          if ((a & kAttrInvalidFormat) && !(current & kAttrInvalidFormat)) o.begin("invalid-format-directive");
          if (a & kAttrEscape) o.begin("escape-sequence");
          current = a;
        }
        // The bytes up to the next break or change of attribute go out together.
        size_t run = i + 1;
        while (run < line.length && breaks[run] != UC_BREAK_POSSIBLE && line.attr[run] == a) ++run;
        o.put(&line.bytes[i], run - i);
        i = run - 1;
      }
      close_attrs();
    }
    end_string_line();
    first_line = false;
    s = rest;
  } while (*s != '\0');
  free(marks);
}

void print_blank_line(const out &o) {
  if (uniforum) {
    o.begin("comment");
    o.put("#");
    o.end("comment");
  }
  o.put("\n");
}

// Catalogs in UTF-8 are exempt. For others a byte of 0x80 or more in the context or msgid gives a
// warning, and the message is still printed.
void warn_non_ascii(const message_ty *mp, const charset_measure &cs) {
  if (cs.canon == po_charset_utf8) return;
  auto non_ascii = [](const char *s) {
    for (; *s != '\0'; ++s)
      if (static_cast<unsigned char>(*s) >= 0x80) return true;
    return false;
  };
  if (mp->msgctxt != nullptr && non_ascii(mp->msgctxt)) {
    char *text = xasprintf(_("The following msgctxt contains non-ASCII characters.\nThis will cause problems to "
                             "translators who use a character encoding\ndifferent from yours. Consider using a pure "
                             "ASCII msgctxt instead.\n%s\n"),
                           mp->msgctxt);
    po_xerror(PO_SEVERITY_WARNING, mp, nullptr, kNoLine, kNoLine, true, text);
    free(text);
  }
  if (non_ascii(or_empty(mp->msgid))) {
    char *text = xasprintf(_("The following msgid contains non-ASCII characters.\nThis will cause problems to "
                             "translators who use a character encoding\ndifferent from yours. Consider using a pure "
                             "ASCII msgid instead.\n%s\n"),
                           or_empty(mp->msgid));
    po_xerror(PO_SEVERITY_WARNING, mp, nullptr, kNoLine, kNoLine, true, text);
    free(text);
  }
}

void print_keyword_lines(const message_ty *mp, const out &o, const char *prefix, int extra_indent, size_t page_width,
                         const charset_measure &cs, escaped_line *line) {
  string_output so{mp, o, prefix, extra_indent, "msgid", "msgctxt", mp->do_wrap, page_width, &cs, line};
  if (mp->msgctxt != nullptr) print_string(so, mp->msgctxt);
  so.keyword = "msgid";
  print_string(so, or_empty(mp->msgid));
  const char *msgstr = or_empty(mp->msgstr);
  if (mp->msgid_plural != nullptr) {
    so.keyword = "msgid_plural";
    print_string(so, mp->msgid_plural);
    so.css = "msgstr";
    // The plural forms stand one after another, each ended by a null byte, and msgstr_len counts
    // those bytes too. The forms a and b take 4 bytes and give msgstr[0] and msgstr[1]. Without a
    // msgstr the end lies one past an empty string, so that one empty msgstr[0] is written.
    const char *end = mp->msgstr != nullptr ? mp->msgstr + mp->msgstr_len : msgstr + 1;
    unsigned i = 0;
    for (const char *p = msgstr; p < end; p += strlen(p) + 1, ++i) {
      char keyword[32];
      vernac_sprintf(keyword, "msgstr[%u]", i);
      so.keyword = keyword;
      print_string(so, p);
    }
  } else {
    so.css = "msgstr";
    so.keyword = "msgstr";
    print_string(so, msgstr);
  }
}

void print_previous(const message_ty *mp, const out &o, const char *prefix, size_t page_width,
                    const charset_measure &cs, escaped_line *line) {
  o.begin("previous-comment");
  string_output so{mp, o, prefix, 0, "previous", "msgctxt", mp->do_wrap, page_width, &cs, line};
  if (mp->prev_msgctxt != nullptr) print_string(so, mp->prev_msgctxt);
  so.keyword = "msgid";
  if (mp->prev_msgid != nullptr) print_string(so, mp->prev_msgid);
  so.keyword = "msgid_plural";
  if (mp->prev_msgid_plural != nullptr) print_string(so, mp->prev_msgid_plural);
  o.end("previous-comment");
}

bool has_previous(const message_ty *mp) {
  return mp->prev_msgctxt != nullptr || mp->prev_msgid != nullptr || mp->prev_msgid_plural != nullptr;
}

void message_print(const message_ty *mp, const out &o, const charset_measure &cs, escaped_line *line, size_t page_width,
                   bool blank_line, bool debug) {
  // In uniforum style an empty first comment prints a line with "#" itself, so it serves as the
  // separator.
  if (blank_line && !(uniforum && mp->comment != nullptr && mp->comment->nitems > 0 && mp->comment->item[0][0] == '\0'))
    print_blank_line(o);
  // The order of the tests matters: a header is recognised before its translation is looked at,
  // and an entry with an empty translation counts as untranslated even when is_fuzzy is set.
  const char *state = (mp->msgctxt == nullptr && or_empty(mp->msgid)[0] == '\0') ? "header"
                      : or_empty(mp->msgstr)[0] == '\0'                          ? "untranslated"
                      : mp->is_fuzzy                                             ? "fuzzy"
                                                                                 : "translated";
  o.begin(state);
  o.begin("comment");
  print_comment(mp, o);
  print_comment_dot(mp, o);
  print_comment_filepos(mp, o, uniforum, page_width);
  print_comment_flags(mp, o, debug);
  print_previous(mp, o, "#| ", page_width, cs, line);
  // Makes up for the prefix of the previous strings, so that in indent style the texts line up:
  // "#| " takes 3 columns and live keywords have no prefix. For obsolete entries the prefixes take
  // 4 and 3 columns, which leaves 1.
  int extra_indent = has_previous(mp) ? 3 : 0;
  o.end("comment");
  warn_non_ascii(mp, cs);
  print_keyword_lines(mp, o, nullptr, extra_indent, page_width, cs, line);
  o.end(state);
}

void message_print_obsolete(const message_ty *mp, const out &o, const charset_measure &cs, escaped_line *line,
                            size_t page_width, bool blank_line) {
  // An obsolete entry without a translation is left out of the output, its comments included.
  if (or_empty(mp->msgstr)[0] == '\0') return;
  if (blank_line) print_blank_line(o);
  o.begin("obsolete");
  o.begin("comment");
  print_comment(mp, o);
  print_comment_dot(mp, o);
  print_comment_filepos(mp, o, uniforum, page_width);
  // Written here and not by print_comment_flags, so format flags and no-wrap do not appear on
  // obsolete entries.
  if (mp->is_fuzzy) {
    o.put("#,");
    o.put(" fuzzy");
    o.put("\n");
  }
  print_previous(mp, o, "#~| ", page_width, cs, line);
  int extra_indent = has_previous(mp) ? 1 : 0;
  o.end("comment");
  warn_non_ascii(mp, cs);
  print_keyword_lines(mp, o, "#~ ", extra_indent, page_width, cs, line);
  o.end("obsolete");
}

}  // namespace

void msgdomain_list_print_po(msgdomain_list_ty *mdlp, ostream_t stream, size_t page_width, bool debug) {
  out_buffer buffer;
  out o = make_out(stream, &buffer);
  escaped_line line;
  bool blank_line = false;
  for (size_t k = 0; k < mdlp->nitems; ++k) {
    const msgdomain_ty *mdp = mdlp->item[k];
    const message_list_ty *mlp = mdp->messages;
    // The first domain needs no domain line when it has the default name; a later one gets its
    // line whatever its name.
    if (!(k == 0 && strcmp(mdp->domain, MESSAGE_DOMAIN_DEFAULT) == 0)) {
      if (blank_line) print_blank_line(o);
      o.begin("keyword");
      o.put("domain");
      o.end("keyword");
      o.put(" ");
      o.begin("string");
      o.put("\"");
      o.begin("text");
      o.put(mdp->domain);
      o.end("text");
      o.put("\"");
      o.end("string");
      o.put("\n");
      blank_line = true;
    }
    char *charset = nullptr;
    for (size_t j = 0; j < mlp->nitems; ++j) {
      const message_ty *mp = mlp->item[j];
      if (!mp->obsolete && mp->msgctxt == nullptr && or_empty(mp->msgid)[0] == '\0') {
        charset = header_charset(or_empty(mp->msgstr));
        break;
      }
    }
    charset_measure cs;
    // CHARSET is the placeholder in a header that has not been filled in; like a missing charset
    // it is treated as ASCII.
    cs.open(charset == nullptr || strcmp(charset, "CHARSET") == 0 ? "ASCII" : charset);
    free(charset);
    for (size_t j = 0; j < mlp->nitems; ++j)
      if (!mlp->item[j]->obsolete) {
        message_print(mlp->item[j], o, cs, &line, page_width, blank_line, debug);
        blank_line = true;
      }
    for (size_t j = 0; j < mlp->nitems; ++j)
      if (mlp->item[j]->obsolete) {
        message_print_obsolete(mlp->item[j], o, cs, &line, page_width, blank_line);
        blank_line = true;
      }
    cs.close();
  }
  // The scratch line and the output buffer serve the whole catalog, so both are finished here,
  // after the last domain.
  line.release();
  o.flush();
}

// Formats a time as local time with its offset from UTC, such as 2024-01-01 01:00+0200. The string
// is allocated and belongs to the caller.
char *po_strftime(const time_t *tp) {
  struct tm local_time, utc_time;
  localtime_r(tp, &local_time);
  gmtime_r(tp, &utc_time);
  // Local minus universal time, in seconds.
  long days = local_time.tm_yday - utc_time.tm_yday;
  // Adding 1899 gives the year before, so the formula counts leap days of completed years while
  // tm_yday covers the running one. For 1 January 2024 01:00 local and 31 December 2023 23:00 UTC
  // the days are 0 - 364, plus 0 leap days, plus 365, which makes 1.
  int y1 = local_time.tm_year + 1899, y0 = utc_time.tm_year + 1899;
  days += (y1 / 4 - y0 / 4) - (y1 / 100 - y0 / 100) + (y1 / 400 - y0 / 400);
  days += 365L * (local_time.tm_year - utc_time.tm_year);
  long seconds = ((days * 24 + (local_time.tm_hour - utc_time.tm_hour)) * 60 + (local_time.tm_min - utc_time.tm_min)) *
                     60 +
                 (local_time.tm_sec - utc_time.tm_sec);
  // In the same example 1 * 24 + 1 - 23 gives 2 hours, so 7200 seconds become 120 minutes and the
  // text ends in +0200.
  long minutes = seconds / 60;
  char sign = minutes < 0 ? '-' : '+';
  // The sign is written apart, so the division works on a positive number: -210 minutes give the
  // parts 3 and 30 and the text -0330.
  long offset = minutes < 0 ? -minutes : minutes;
  return xasprintf("%d-%02d-%02d %02d:%02d%c%02ld%02ld", local_time.tm_year + 1900, local_time.tm_mon + 1,
                   local_time.tm_mday, local_time.tm_hour, local_time.tm_min, sign, offset / 60, offset % 60);
}
