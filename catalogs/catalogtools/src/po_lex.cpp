// The PO lexer: multibyte characters of the file's own character set (found through iconv, or directly for
// UTF-8), positions, escapes, keywords and comment lines.
#include <errno.h>
#include <limits.h>

#include "po_gram.h"

filepos_ty gram_pos;
int gram_pos_column;
unsigned int gram_max_allowed_errors = 20;
bool pass_obsolete_entries = false;
const char *po_lex_charset;
iconv_t po_lex_iconv = reinterpret_cast<iconv_t>(-1);
bool po_lex_weird_cjk;
po_token_value po_gram_lval;
bool po_lex_utf8_fast_path = true;

static bool pass_comments;
static bool signal_eilseq;
static bool po_lex_obsolete;
static bool po_lex_previous;

const char *intern_file_name(const char *name) {
  static hash_table names;
  static bool initialised;
  if (!initialised) {
    hash_init(&names, 16);
    initialised = true;
  }
  size_t len = strlen(name) + 1;
  void *kept;
  if (hash_find_entry(&names, name, len, &kept) == 0) return static_cast<const char *>(kept);
  const void *stored = hash_insert_entry(&names, name, len, nullptr);
  hash_set_value(&names, name, len, const_cast<void *>(stored));
  return static_cast<const char *>(stored);
}

// ---- Errors, counted against the limit.

static void check_error_limit() {
  if (error_message_count >= gram_max_allowed_errors) po_error(EXIT_FAILURE, 0, "%s", _("too many errors, aborting"));
}

static void gram_error_v(const filepos_ty *pos, size_t column, const char *fmt, va_list args) {
  char *text;
  if (toolbase_vasprintf(&text, fmt, args) < 0) error(EXIT_FAILURE, 0, "%s", _("memory exhausted"));
  po_xerror(PO_SEVERITY_ERROR, nullptr, pos->file_name, pos->line_number, column, false, text);
  free(text);
  check_error_limit();
}

void po_gram_error(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gram_error_v(&gram_pos, static_cast<size_t>(gram_pos_column + 1), fmt, args);
  va_end(args);
}

void po_gram_error_at_line(const filepos_ty *pos, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gram_error_v(pos, kNoLine, fmt, args);
  va_end(args);
}

// ---- Multibyte characters.

namespace {
constexpr size_t kMaxCharBytes = 24;

struct mbchar {
  size_t bytes;  // 0 at the end of input
  bool uc_valid;
  ucs4_t uc;
  char buf[kMaxCharBytes];
};

// The stream is read in blocks; `next` .. `end` are the bytes of the block not yet looked at.
constexpr size_t kInputBlock = 64 * 1024;
unsigned char input_block[kInputBlock];

struct mbfile {
  FILE *fp;
  bool eof_seen;
  const unsigned char *next;
  const unsigned char *end;
  size_t npending;
  unsigned char pending[kMaxCharBytes];
  int npushback;
  // A backslash read ahead keeps its follower pushed back, so an escape can stack three.
  mbchar pushback[4];
} mbf;

bool is_eof(const mbchar &c) { return c.bytes == 0; }
bool is_char(const mbchar &c, char ch) { return c.bytes == 1 && c.buf[0] == ch; }

void take_pending(mbchar *mbc, size_t n, bool valid, ucs4_t uc) {
  mbc->bytes = n;
  mbc->uc_valid = valid;
  mbc->uc = uc;
  memcpy(mbc->buf, mbf.pending, n);
  mbf.npending -= n;
  if (mbf.npending > 0) memmove(mbf.pending, mbf.pending + n, mbf.npending);
}

// What the converter makes of each byte standing alone, found once per charset: most bytes of most
// charsets are whole characters, and a lone pending byte is then decided without calling iconv.
struct lone_byte {
  enum : uint8_t { unknown, complete, invalid } kind;
  ucs4_t uc;
};
lone_byte lone_bytes[256];

// The column width of a character with a Unicode value other than a tab.
int unicode_width(ucs4_t uc) {
  if (uc >= 0x20 && uc < 0x7F) return 1;
  int w = uc_width(uc, po_lex_iconv != reinterpret_cast<iconv_t>(-1) ? po_lex_charset : "");
  if (w >= 0) return w;
  if (uc < 0x20 || (uc >= 0x7F && uc < 0xA0) || uc == 0x2028 || uc == 0x2029) return 0;
  return 1;
}

// How each byte standing first in the input is read in runs: as a whole character of this width, as the lead
// of a UTF-8 sequence decoded in place, or only by the general path (escapes, line ends, tabs, control
// characters and bytes whose character needs the converter).
constexpr signed char kGeneralPath = -1, kUtf8Lead = -2;
signed char run_width[256];

// Whether every byte below 0x80 is a whole character of that value, so that the blanks, keywords and numbers
// between strings can be read straight from the block.
bool ascii_whole;

void learn_run_widths() {
  bool converting = po_lex_iconv != reinterpret_cast<iconv_t>(-1);
  bool utf8 = converting && po_lex_charset == po_charset_utf8;
  ascii_whole = po_lex_utf8_fast_path;
  for (int b = 0; b < 0x80 && converting && !utf8; ++b)
    if (lone_bytes[b].kind != lone_byte::complete || lone_bytes[b].uc != static_cast<ucs4_t>(b)) ascii_whole = false;
  for (int b = 0; b < 256; ++b) {
    signed char w = kGeneralPath;
    // The tests' switch sends every character through the general path.
    if (!po_lex_utf8_fast_path) {
      run_width[b] = w;
      continue;
    }
    if (b >= 0x20 && b < 0x7F && !converting) w = 1;
    else if (b >= 0x80 && !converting && !po_lex_weird_cjk) w = 1;
    else if (b < 0x80 && utf8) w = b >= 0x20 && b < 0x7F ? 1 : kGeneralPath;
    else if (utf8) w = kUtf8Lead;
    else if (converting && lone_bytes[b].kind == lone_byte::complete && lone_bytes[b].uc >= 0x20 &&
             lone_bytes[b].uc != 0x7F)
      w = static_cast<signed char>(unicode_width(lone_bytes[b].uc));
    run_width[b] = w;
  }
  run_width[static_cast<unsigned char>('\\')] = kGeneralPath;
}

void learn_lone_bytes() {
  for (int b = 0; b < 256; ++b) {
    lone_bytes[b] = {lone_byte::unknown, 0};
    char in_byte = static_cast<char>(b);
    char scratch[64];
    iconv(po_lex_iconv, nullptr, nullptr, nullptr, nullptr);
    char *in = &in_byte;
    size_t in_left = 1;
    char *out = scratch;
    size_t out_left = sizeof scratch;
    size_t res = iconv(po_lex_iconv, &in, &in_left, &out, &out_left);
    size_t produced = sizeof scratch - out_left;
    if (res != static_cast<size_t>(-1) && in_left == 0 && produced > 0) {
      ucs4_t uc;
      int len = u8_mbtouc(&uc, reinterpret_cast<const uint8_t *>(scratch), produced);
      if (static_cast<size_t>(len) == produced) lone_bytes[b] = {lone_byte::complete, uc};
    } else if (res == static_cast<size_t>(-1) && errno == EILSEQ && produced == 0) {
      lone_bytes[b] = {lone_byte::invalid, 0};
    }
  }
}

// Reads one more byte into the pending area; false at the end of input.
bool read_pending_byte() {
  if (mbf.next == mbf.end) {
    size_t n = fread(input_block, 1, sizeof input_block, mbf.fp);
    mbf.next = input_block;
    mbf.end = input_block + n;
    if (n == 0) return false;
  }
  mbf.pending[mbf.npending++] = *mbf.next++;
  return true;
}

void report_eilseq(const char *text) {
  if (signal_eilseq) po_gram_error("%s", text);
}

conversion convert_iconv(size_t *length, ucs4_t *uc, bool *single) {
  char scratch[64];
  iconv(po_lex_iconv, nullptr, nullptr, nullptr, nullptr);
  char *in = reinterpret_cast<char *>(mbf.pending);
  size_t in_left = mbf.npending;
  char *out = scratch;
  size_t out_left = sizeof(scratch);
  size_t res = iconv(po_lex_iconv, &in, &in_left, &out, &out_left);
  size_t consumed = mbf.npending - in_left;
  size_t produced = sizeof(scratch) - out_left;
  if (res == static_cast<size_t>(-1) && produced == 0) {
    if (errno == EINVAL) return conversion::incomplete;
    if (errno == EILSEQ) return conversion::invalid;
    // Any other failure: reported once, and the byte taken as it stands.
    char *text = xasprintf("%s: %s", _("iconv failure"), strerror(errno));
    po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, nullptr, kNoLine, kNoLine, false, text);
    free(text);
    return conversion::invalid;
  }
  if (res == static_cast<size_t>(-1) && consumed == 0) return conversion::invalid;
  *length = consumed;
  ucs4_t first;
  int first_len = u8_mbtouc(&first, reinterpret_cast<const uint8_t *>(scratch), produced);
  *uc = first;
  *single = static_cast<size_t>(first_len) == produced;
  return conversion::complete;
}

void mbfile_getc(mbchar *mbc) {
  if (mbf.npushback > 0) {
    *mbc = mbf.pushback[--mbf.npushback];
    return;
  }
  if (mbf.npending == 0) {
    if (mbf.eof_seen || !read_pending_byte()) {
      mbf.eof_seen = true;
      mbc->bytes = 0;
      return;
    }
  }
  if (po_lex_iconv != reinterpret_cast<iconv_t>(-1)) {
    bool fast = po_lex_utf8_fast_path && po_lex_charset == po_charset_utf8;
    if (!fast && mbf.npending == 1) {
      const lone_byte &lone = lone_bytes[mbf.pending[0]];
      if (lone.kind == lone_byte::complete) {
        take_pending(mbc, 1, true, lone.uc);
        return;
      }
      if (lone.kind == lone_byte::invalid) {
        report_eilseq(_("invalid multibyte sequence"));
        take_pending(mbc, 1, false, 0);
        return;
      }
    }
    while (true) {
      size_t length = 0;
      ucs4_t uc = 0;
      bool single = true;
      conversion result = fast ? utf8_conversion(mbf.pending, mbf.npending, &length, &uc)
                               : convert_iconv(&length, &uc, &single);
      // The converter's output would be no Unicode character: one invalid character, reported.
      if (result == conversion::beyond_unicode) {
        result = conversion::complete;
        single = false;
      }
      if (result == conversion::complete) {
        if (!single) report_eilseq(_("invalid multibyte sequence"));
        take_pending(mbc, length, single, uc);
        return;
      }
      if (result == conversion::invalid) {
        report_eilseq(_("invalid multibyte sequence"));
        take_pending(mbc, 1, false, 0);
        return;
      }
      // Incomplete: read on, up to the longest sequence kept.
      if (mbf.npending == kMaxCharBytes) {
        take_pending(mbc, 1, false, 0);
        return;
      }
      if (!read_pending_byte()) {
        mbf.eof_seen = true;
        if (ferror(mbf.fp)) {
          mbc->bytes = 0;
          return;
        }
        report_eilseq(_("incomplete multibyte sequence at end of file"));
        take_pending(mbc, mbf.npending, false, 0);
        return;
      }
      if (mbf.pending[mbf.npending - 1] == '\n') {
        report_eilseq(_("incomplete multibyte sequence at end of line"));
        take_pending(mbc, mbf.npending - 1, false, 0);
        return;
      }
    }
  }
  if (po_lex_weird_cjk && mbf.pending[0] >= 0x80) {
    if (mbf.npending == 1 && !mbf.eof_seen && !read_pending_byte()) {
      if (ferror(mbf.fp)) {
        mbc->bytes = 0;
        return;
      }
    }
    if (mbf.npending >= 2 && mbf.pending[1] >= 0x30) {
      take_pending(mbc, 2, false, 0);
      return;
    }
  }
  if (mbf.pending[0] < 0x80) take_pending(mbc, 1, true, mbf.pending[0]);
  else take_pending(mbc, 1, false, 0);
}

void mbfile_ungetc(const mbchar &mbc) {
  if (!is_eof(mbc)) mbf.pushback[mbf.npushback++] = mbc;
}

int mb_width(const mbchar &mbc) {
  if (mbc.uc_valid) {
    if (mbc.uc == '\t') return 8 - (gram_pos_column & 7);
    return unicode_width(mbc.uc);
  }
  if (mbc.bytes == 1) {
    unsigned char b = static_cast<unsigned char>(mbc.buf[0]);
    if (b == '\t') return 8 - (gram_pos_column & 7);
    if (b < 0x20 || b == 0x7F) return 0;
  }
  return 1;
}

// Whether the next character comes straight from the input block: nothing pushed back or pending.
bool at_block() { return mbf.npushback == 0 && mbf.npending == 0; }

// An ASCII byte other than the backslash, straight from the block, when it is a whole character: most of
// what the lexer reads outside runs.
bool take_ascii_char(mbchar *mbc) {
  if (!ascii_whole || !at_block() || mbf.next == mbf.end) return false;
  unsigned char c = *mbf.next;
  if (c >= 0x80 || c == '\\') return false;
  mbf.next++;
  mbc->bytes = 1;
  mbc->uc_valid = true;
  mbc->uc = c;
  mbc->buf[0] = static_cast<char>(c);
  if (c == '\n') {
    gram_pos.line_number++;
    gram_pos_column = 0;
  } else if (c == '\t') {
    gram_pos_column += 8 - (gram_pos_column & 7);
  } else if (c >= 0x20 && c < 0x7F) {
    gram_pos_column++;
  }
  return true;
}

void lex_getc(mbchar *mbc) {
  if (take_ascii_char(mbc)) return;
  while (true) {
    mbfile_getc(mbc);
    if (is_eof(*mbc)) {
      if (ferror(mbf.fp)) {
        char *reading = xasprintf(_("error while reading \"%s\""), gram_pos.file_name);
        char *text = xasprintf("%s: %s", reading, strerror(errno));
        po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, nullptr, kNoLine, kNoLine, false, text);
        free(text);
        free(reading);
      }
      return;
    }
    if (is_char(*mbc, '\n')) {
      gram_pos.line_number++;
      gram_pos_column = 0;
      return;
    }
    gram_pos_column += mb_width(*mbc);
    if (!is_char(*mbc, '\\')) return;
    mbchar next;
    mbfile_getc(&next);
    if (!is_char(next, '\n')) {
      mbfile_ungetc(next);
      return;
    }
    // A continuation: both characters vanish.
    gram_pos.line_number++;
    gram_pos_column = 0;
  }
}

void lex_ungetc(const mbchar &mbc) {
  if (is_eof(mbc)) return;
  if (is_char(mbc, '\n')) gram_pos.line_number--;
  else gram_pos_column -= mb_width(mbc);
  mbfile_ungetc(mbc);
}

// A growable byte buffer for strings and comments.
struct text_buffer {
  char *bytes = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  void add(const char *p, size_t n) {
    if (length + n + 1 > capacity) {
      // Geometric growth keeps long strings linear.
      capacity = 2 * capacity + n + 100;
      bytes = static_cast<char *>(xrealloc(bytes, capacity));
    }
    memcpy(bytes + length, p, n);
    length += n;
    bytes[length] = '\0';
  }
  void add(char c) { add(&c, 1); }
};
text_buffer string_buf;
text_buffer comment_buf;

// Takes from the input block the longest run of characters that need nothing but their bytes and widths,
// stopping before `stop` (a quote in strings, -1 for none), before anything the general path must see and at
// the end of the block: the same characters, columns and text as one character at a time.
void take_run(text_buffer *buf, int stop, bool keep) {
  const unsigned char *p = mbf.next, *end = mbf.end;
  int column = gram_pos_column;
  while (p < end) {
    unsigned char c = *p;
    signed char w = run_width[c];
    if (w >= 0) {
      if (c == stop) break;
      column += w;
      ++p;
      continue;
    }
    if (w != kUtf8Lead) break;
    size_t length;
    ucs4_t uc;
    if (utf8_conversion(p, static_cast<size_t>(end - p), &length, &uc) != conversion::complete) break;
    column += unicode_width(uc);
    p += length;
  }
  if (keep) buf->add(reinterpret_cast<const char *>(mbf.next), static_cast<size_t>(p - mbf.next));
  gram_pos_column = column;
  mbf.next = p;
}

bool is_ident_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
bool is_digit_byte(unsigned char c) { return c >= '0' && c <= '9'; }

// The rest of an identifier or number, one column a byte. True when it ends at a printable ASCII byte of the
// block, which then stays unread: reading it and pushing it back would change nothing. (A backslash may begin
// a line continuation; a line end or tab pushed back leaves the column changed; other bytes may be reported.)
bool take_ascii_run(text_buffer *buf, bool (*member)(unsigned char)) {
  if (!ascii_whole || !at_block()) return false;
  const unsigned char *p = mbf.next;
  while (p < mbf.end && member(*p)) ++p;
  size_t n = static_cast<size_t>(p - mbf.next);
  buf->add(reinterpret_cast<const char *>(mbf.next), n);
  gram_pos_column += static_cast<int>(n);
  mbf.next = p;
  return p < mbf.end && *p >= 0x20 && *p < 0x7F && *p != '\\';
}

// Blanks and line ends between tokens.
void skip_blanks() {
  if (!ascii_whole || !at_block()) return;
  const unsigned char *p = mbf.next;
  int column = gram_pos_column;
  for (; p < mbf.end; ++p) {
    switch (*p) {
      case ' ': column++; continue;
      case '\t': column += 8 - (column & 7); continue;
      case '\r':
      case '\f':
      case '\v': continue;
      case '\n':
        gram_pos.line_number++;
        column = 0;
        po_lex_obsolete = false;
        po_lex_previous = false;
        continue;
      default: break;
    }
    break;
  }
  gram_pos_column = column;
  mbf.next = p;
}

int hex_value(const mbchar &c) {
  if (c.bytes != 1) return -1;
  char ch = c.buf[0];
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// After a backslash: the byte the escape stands for, or -1 after reporting a bad one.
int control_sequence() {
  mbchar mbc;
  lex_getc(&mbc);
  if (mbc.bytes == 1) {
    switch (mbc.buf[0]) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'b': return '\b';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'v': return '\v';
      case 'a': return '\a';
      case '\\':
      case '"': return mbc.buf[0];
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        int value = 0;
        for (int j = 0; j < 3; ++j) {
          if (!(mbc.bytes == 1 && mbc.buf[0] >= '0' && mbc.buf[0] <= '7')) {
            lex_ungetc(mbc);
            break;
          }
          value = value * 8 + (mbc.buf[0] - '0');
          if (j < 2) lex_getc(&mbc);
        }
        return value & 0xFF;
      }
      case 'x': {
        mbchar first;
        lex_getc(&first);
        if (hex_value(first) < 0) {
          lex_ungetc(first);
          break;
        }
        unsigned value = 0;
        mbchar d = first;
        while (hex_value(d) >= 0) {
          value = value * 16 + static_cast<unsigned>(hex_value(d));
          lex_getc(&d);
        }
        lex_ungetc(d);
        return static_cast<int>(value & 0xFF);
      }
      default: break;
    }
  }
  lex_ungetc(mbc);
  po_gram_error("%s", _("invalid control sequence"));
  return -1;
}

bool is_ident_start(const mbchar &c) {
  if (c.bytes != 1) return false;
  char ch = c.buf[0];
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '$';
}
bool is_ident_char(const mbchar &c) {
  return is_ident_start(c) || (c.bytes == 1 && c.buf[0] >= '0' && c.buf[0] <= '9');
}

// The keyword's token, or 0 for another identifier; on "#|" lines only the previous-string keywords count.
int keyword_token(const char *word, size_t length) {
  struct keyword {
    const char *word;
    int token;
    int previous_token;
  };
  static const keyword kKeywords[] = {{"domain", T_DOMAIN, 0},
                                      {"msgid", T_MSGID, T_PREV_MSGID},
                                      {"msgid_plural", T_MSGID_PLURAL, T_PREV_MSGID_PLURAL},
                                      {"msgstr", T_MSGSTR, 0},
                                      {"msgctxt", T_MSGCTXT, T_PREV_MSGCTXT}};
  for (const keyword &k : kKeywords)
    if (strlen(k.word) == length && memcmp(k.word, word, length) == 0)
      return po_lex_previous ? k.previous_token : k.token;
  return 0;
}

int finish_token(int token) {
  po_gram_lval.pos = gram_pos;
  po_gram_lval.obsolete = po_lex_obsolete;
  return token;
}
}  // namespace

void lex_start(FILE *fp, const char *real_filename, const char *) {
  mbf.fp = fp;
  mbf.eof_seen = false;
  mbf.next = mbf.end = input_block;
  mbf.npending = 0;
  mbf.npushback = 0;
  gram_pos.file_name = intern_file_name(real_filename);
  gram_pos.line_number = 1;
  gram_pos_column = 0;
  signal_eilseq = true;
  po_lex_obsolete = false;
  po_lex_previous = false;
  po_lex_charset_init();
}

void lex_end(void) {
  mbf.fp = nullptr;
  gram_pos.file_name = nullptr;
  gram_pos.line_number = 0;
  gram_pos_column = 0;
  signal_eilseq = false;
  po_lex_obsolete = false;
  po_lex_previous = false;
  po_lex_charset_close();
  free(string_buf.bytes);
  string_buf = text_buffer();
  free(comment_buf.bytes);
  comment_buf = text_buffer();
}

void po_lex_pass_comments(bool flag) { pass_comments = flag; }
void po_lex_pass_obsolete_entries(bool flag) { pass_obsolete_entries = flag; }

int po_gram_lex(void) {
  mbchar mbc;
  while (true) {
    skip_blanks();
    lex_getc(&mbc);
    if (is_eof(mbc)) return finish_token(T_EOF);
    if (mbc.bytes != 1) return finish_token(T_JUNK);
    char c = mbc.buf[0];
    switch (c) {
      case '\n':
        po_lex_obsolete = false;
        po_lex_previous = false;
        continue;
      case ' ':
      case '\t':
      case '\r':
      case '\f':
      case '\v': continue;
      case '#': {
        lex_getc(&mbc);
        if (is_char(mbc, '~')) {
          po_lex_obsolete = true;
          lex_getc(&mbc);
          if (is_char(mbc, '|')) po_lex_previous = true;
          else lex_ungetc(mbc);
          continue;
        }
        if (is_char(mbc, '|')) {
          po_lex_previous = true;
          continue;
        }
        signal_eilseq = false;
        comment_buf.length = 0;
        comment_buf.add("", 0);
        while (!is_eof(mbc) && !is_char(mbc, '\n')) {
          if (pass_comments) comment_buf.add(mbc.buf, mbc.bytes);
          if (at_block()) take_run(&comment_buf, -1, pass_comments);
          lex_getc(&mbc);
        }
        signal_eilseq = true;
        if (pass_comments) {
          po_gram_lval.string = comment_buf.bytes;
          finish_token(T_COMMENT);
          po_lex_obsolete = false;
          return T_COMMENT;
        }
        po_lex_obsolete = false;
        continue;
      }
      case '"': {
        string_buf.length = 0;
        string_buf.add("", 0);
        while (true) {
          if (at_block()) take_run(&string_buf, '"', true);
          lex_getc(&mbc);
          if (is_eof(mbc)) {
            po_gram_error_at_line(&gram_pos, "%s", _("end-of-file within string"));
            break;
          }
          if (is_char(mbc, '\n')) {
            po_gram_error_at_line(&gram_pos, "%s", _("end-of-line within string"));
            break;
          }
          if (is_char(mbc, '"')) break;
          if (is_char(mbc, '\\')) {
            int byte = control_sequence();
            string_buf.add(byte < 0 ? ' ' : static_cast<char>(byte));
            continue;
          }
          string_buf.add(mbc.buf, mbc.bytes);
        }
        if (memchr(string_buf.bytes, '\x04', string_buf.length) != nullptr)
          po_gram_error_at_line(&gram_pos, "%s", _("context separator <EOT> within string"));
        po_gram_lval.string = static_cast<char *>(xmemdup(string_buf.bytes, string_buf.length + 1));
        return finish_token(po_lex_previous ? T_PREV_STRING : T_STRING);
      }
      case '[':
      case ']': return finish_token(c);
      default: break;
    }
    if (is_ident_start(mbc)) {
      string_buf.length = 0;
      string_buf.add("", 0);
      bool ended = false;
      while (!ended && is_ident_char(mbc)) {
        string_buf.add(mbc.buf[0]);
        ended = take_ascii_run(&string_buf, is_ident_byte);
        if (!ended) lex_getc(&mbc);
      }
      if (!ended) lex_ungetc(mbc);
      const char *word = string_buf.bytes;
      if (int token = keyword_token(word, string_buf.length)) return finish_token(token);
      po_gram_error_at_line(&gram_pos, _("keyword \"%s\" unknown"), word);
      po_gram_lval.string = xstrdup(word);
      return finish_token(T_NAME);
    }
    if (c >= '0' && c <= '9') {
      string_buf.length = 0;
      string_buf.add("", 0);
      bool ended = false;
      while (!ended && mbc.bytes == 1 && mbc.buf[0] >= '0' && mbc.buf[0] <= '9') {
        string_buf.add(mbc.buf[0]);
        ended = take_ascii_run(&string_buf, is_digit_byte);
        if (!ended) lex_getc(&mbc);
      }
      if (!ended) lex_ungetc(mbc);
      po_gram_lval.number = strtol(string_buf.bytes, nullptr, 10);
      if (po_gram_lval.number > INT_MAX || po_gram_lval.number < 0) po_gram_lval.number = INT_MAX;
      return finish_token(T_NUMBER);
    }
    return finish_token(T_JUNK);
  }
}

// ---- The file's character set, from its header.

void po_lex_charset_init(void) {
  po_lex_charset = nullptr;
  po_lex_iconv = reinterpret_cast<iconv_t>(-1);
  po_lex_weird_cjk = false;
  learn_run_widths();
}

void po_lex_charset_close(void) {
  if (po_lex_iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(po_lex_iconv);
  po_lex_charset_init();
}

static bool ends_with_pot(const char *filename) {
  size_t len = strlen(filename);
  return len >= 4 && memcmp(filename + len - 4, ".pot", 4) == 0;
}

void po_lex_charset_set(const char *header_entry, const char *filename) {
  char *charset = header_charset(header_entry);
  if (charset == nullptr) {
    if (!ends_with_pot(filename))
      po_xerror(PO_SEVERITY_WARNING, nullptr, filename, kNoLine, kNoLine, true,
                _("Charset missing in header.\nMessage conversion to user's charset will not work.\n"));
    return;
  }
  const char *canon = po_charset_canonicalize(charset);
  if (canon == nullptr) {
    if (!(ends_with_pot(filename) && strcmp(charset, "CHARSET") == 0)) {
      char *text = xasprintf(
          _("Charset \"%s\" is not a portable encoding name.\nMessage conversion to user's charset might not work.\n"),
          charset);
      po_xerror(PO_SEVERITY_WARNING, nullptr, filename, kNoLine, kNoLine, true, text);
      free(text);
    }
    free(charset);
    return;
  }
  po_lex_charset = canon;
  if (po_lex_iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(po_lex_iconv);
  po_lex_iconv = reinterpret_cast<iconv_t>(-1);
  po_lex_weird_cjk = false;
  const char *old_input = getenv("OLD_PO_FILE_INPUT");
  if (old_input == nullptr || *old_input == '\0') {
    po_lex_iconv = iconv_open("UTF-8", canon);
    if (po_lex_iconv != reinterpret_cast<iconv_t>(-1)) learn_lone_bytes();
    if (po_lex_iconv == reinterpret_cast<iconv_t>(-1)) {
      po_lex_weird_cjk = po_is_charset_weird_cjk(canon);
      char *base = tarn_basename(program_name != nullptr ? program_name : "");
      char *first = xasprintf(
          _("Charset \"%s\" is not supported. %s relies on iconv(),\nand iconv() does not support \"%s\".\n"), canon,
          base, canon);
      char *text = xasprintf("%s%s\n", first, _("Continuing anyway."));
      po_xerror(PO_SEVERITY_WARNING, nullptr, filename, kNoLine, kNoLine, true, text);
      free(text);
      free(first);
    }
  }
  learn_run_widths();
  free(charset);
}
