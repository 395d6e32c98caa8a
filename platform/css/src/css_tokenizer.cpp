// CSS 2.1 tokens: identifiers, strings, numbers and the punctuation of the core grammar, with escapes
// decoded and comments dropped. An unterminated string is a bad string; the end of the input closes a
// comment.
#include <stdlib.h>
#include <string.h>

#include "css_model.h"

namespace css {

namespace {

// Splits UTF-8 text into tokens on demand and provides the arena that their text is stored in. The
// parser calls peek() and next(), which share a one-token lookahead filled by scan(); scan() picks
// the kind from the first characters and hands names, strings and numbers to helpers. Text is
// decoded twice by the same routine, first to measure and then to write, so each buffer fits
// exactly. When the arena fails, the token becomes an end token and the position jumps to the end
// of the input, so callers' loops finish.
constexpr size_t kBlockSize = 8192;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters is_hex() accepts. Setting bit 0x20 folds the case: 'F' becomes 'f' and
// gives 15.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
bool is_space(char c) { return c == ' ' || c == '\t' || is_newline(c); }
// The subtraction wraps for characters below 'a', so one comparison tests both ends of the range.
bool is_nmstart(unsigned char c) { return c == '_' || static_cast<unsigned>((c | 0x20) - 'a') < 26u || c >= 0x80; }
bool is_nmchar(unsigned char c) { return is_nmstart(c) || (c >= '0' && c <= '9') || c == '-'; }

// Writes up to 4 bytes. Zero, surrogates and values past 0x10FFFF become U+FFFD, so an escape
// cannot put a NUL into text that is NUL-terminated. 0x20AC comes out as E2 82 AC.
void put_utf8(char *&out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | cp >> 6);
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | cp >> 12);
    *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | cp >> 18);
    *out++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Frees memory only and runs no destructors, so objects made in the arena must not own anything
// outside it.
arena::~arena() {
  while (head_ != nullptr) {
    block *next = head_->next;
    free(head_);
    head_ = next;
  }
}

void *arena::alloc(size_t n) {
  // Sizes are rounded up to 16 to keep each following allocation aligned: 1 takes 16 bytes, 17
  // takes 32.
  n = (n + 15) & ~static_cast<size_t>(15);
  // Only the newest block is tried. What is left in older blocks stays unused.
  if (head_ == nullptr || head_->size - head_->used < n) {
    size_t header = (sizeof(block) + 15) & ~static_cast<size_t>(15);
    size_t size = n > kBlockSize ? n : kBlockSize;
    if (size > SIZE_MAX - header) {
      failed_ = true;
      return nullptr;
    }
    auto *b = static_cast<block *>(malloc(header + size));
    if (b == nullptr) {
      failed_ = true;
      return nullptr;
    }
    b->next = head_;
    // used and size both include the header, so their difference is the free space and used is the
    // offset of the next allocation.
    b->used = header;
    b->size = header + size;
    head_ = b;
  }
  void *p = reinterpret_cast<char *>(head_) + head_->used;
  head_->used += n;
  return p;
}

// The reference shows the single lookahead slot, which the first peek() after a next() overwrites.
// Copy what must last longer.
const token &tokenizer::peek() {
  if (!have_lookahead_) {
    lookahead_ = scan();
    have_lookahead_ = true;
  }
  return lookahead_;
}

token tokenizer::next() {
  peek();
  have_lookahead_ = false;
  return lookahead_;
}

// A backslash before a line end, or as the last byte, does not start an escape; outside a string
// it becomes a delimiter.
bool tokenizer::starts_escape(const char *p) const {
  return p < end_ && *p == '\\' && p + 1 < end_ && !is_newline(p[1]);
}

bool tokenizer::starts_ident(const char *p) const {
  // One leading '-' is allowed, so "-moz" is an identifier, but "--" and "-5" are not.
  if (p < end_ && *p == '-') p++;
  if (p >= end_) return false;
  return is_nmstart(static_cast<unsigned char>(*p)) || starts_escape(p);
}

// Decoded text goes to a buffer, or is only measured when there is none.
struct tokenizer::sink {
  char *out = nullptr;
  size_t len = 0;
  void put(char c) {
    if (out != nullptr) out[len] = c;
    len++;
  }
};

// p must point at a character inside the input that is not a line end; both callers check this
// first.
const char *tokenizer::escape(const char *p, sink &out) const {
  if (is_hex(*p)) {
    unsigned long cp = 0;
    int digits = 0;
    while (p < end_ && digits < 6 && is_hex(*p)) cp = cp * 16 + static_cast<unsigned long>(hex_value(*p++)), digits++;
    // One white space after the digits belongs to the escape, with CR LF counting as one, so "\41
    // b" decodes to "Ab". After six digits no separator is needed.
    if (p < end_ && *p == '\r' && p + 1 < end_ && p[1] == '\n') p += 2;
    else if (p < end_ && is_space(*p)) p++;
    char utf8[4];
    char *q = utf8;
    put_utf8(q, cp);
    for (char *u = utf8; u < q; u++) out.put(*u);
    return p;
  }
  // Any other character stands for itself, a multibyte one whole.
  out.put(*p++);
  while (p < end_ && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) out.put(*p++);
  return p;
}

const char *tokenizer::decode_name(const char *p, sink &out) const {
  while (p < end_) {
    if (is_nmchar(static_cast<unsigned char>(*p))) out.put(*p++);
    else if (starts_escape(p)) p = escape(p + 1, out);
    else break;
  }
  return p;
}

// p after the opening quote; stops after the closing one, or before an unescaped line end.
const char *tokenizer::decode_string(const char *p, sink &out, bool *terminated) const {
  // Reads the opening quote just before p, so callers must pass the position right after it.
  char quote = p[-1];
  *terminated = false;
  while (p < end_) {
    char c = *p;
    if (c == quote) {
      *terminated = true;
      return p + 1;
    }
    if (is_newline(c)) break;
    if (c == '\\') {
      if (p + 1 >= end_) return p + 1;
      if (is_newline(p[1])) {
        // An escaped line end continues the string and adds nothing to it. With CR LF three
        // characters are skipped, otherwise two.
        p += p[1] == '\r' && p + 2 < end_ && p[2] == '\n' ? 3 : 2;
        continue;
      }
      p = escape(p + 1, out);
      continue;
    }
    out.put(c);
    p++;
  }
  return p;
}

const char *tokenizer::name(const char *p, token &t) {
  sink measure;
  decode_name(p, measure);
  char *buf = static_cast<char *>(mem_.alloc(measure.len + 1));
  if (buf == nullptr) {
    // Overrides the type the caller has set, which is why callers set it before this call and not
    // after.
    t.type = token_type::end;
    return end_;
  }
  sink out{buf, 0};
  p = decode_name(p, out);
  buf[out.len] = '\0';
  t.text = buf;
  t.len = out.len;
  return p;
}

const char *tokenizer::string(const char *p, token &t) {
  bool terminated;
  sink measure;
  decode_string(p + 1, measure, &terminated);
  char *buf = static_cast<char *>(mem_.alloc(measure.len + 1));
  if (buf == nullptr) {
    t.type = token_type::end;
    return end_;
  }
  sink out{buf, 0};
  p = decode_string(p + 1, out, &terminated);
  buf[out.len] = '\0';
  t.type = terminated ? token_type::string : token_type::bad_string;
  t.text = buf;
  t.len = out.len;
  return p;
}

const char *tokenizer::number(const char *p, token &t) {
  double value = 0;
  bool integer = true;
  while (p < end_ && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  // The '.' is taken only when a digit follows, so "12." leaves the dot for the next token. 1.25
  // is summed as 1 + 2 * 0.1 + 5 * 0.01.
  if (p + 1 < end_ && *p == '.' && p[1] >= '0' && p[1] <= '9') {
    integer = false;
    p++;
    double scale = 0.1;
    while (p < end_ && *p >= '0' && *p <= '9') value += (*p++ - '0') * scale, scale /= 10;
  }
  t.number = value;
  t.integer = integer;
  if (p < end_ && *p == '%') {
    t.type = token_type::percentage;
    return p + 1;
  }
  // Signs and exponents are not part of a number: "1e3" is a dimension with the unit "e3".
  if (starts_ident(p)) {
    t.type = token_type::dimension;
    return name(p, t);
  }
  t.type = token_type::number;
  return p;
}

token tokenizer::scan() {
  token t;
  const char *p = p_;
  for (;;) {
    if (p + 1 < end_ && p[0] == '/' && p[1] == '*') {
      const char *close = nullptr;
      for (const char *q = p + 2; q + 1 < end_; q++)
        if (q[0] == '*' && q[1] == '/') {
          close = q;
          break;
        }
      p = close != nullptr ? close + 2 : end_;
      continue;
    }
    break;
  }
  if (p >= end_) {
    p_ = end_;
    t.type = token_type::end;
    return t;
  }
  char c = *p;
  if (is_space(c)) {
    while (p < end_ && is_space(*p)) p++;
    t.type = token_type::space;
  } else if (c == '"' || c == '\'') {
    p = string(p, t);
  } else if (starts_ident(p)) {
    t.type = token_type::ident;
    p = name(p, t);
    // The '(' must follow at once: "rgb (" gives an identifier, a space and a parenthesis. The
    // type is tested again because name() changes it when memory runs out.
    if (t.type == token_type::ident && p < end_ && *p == '(') {
      t.type = token_type::function;
      p++;
    }
  } else if ((c >= '0' && c <= '9') || (c == '.' && p + 1 < end_ && p[1] >= '0' && p[1] <= '9')) {
    p = number(p, t);
  } else if (c == '@' && starts_ident(p + 1)) {
    t.type = token_type::atkeyword;
    p = name(p + 1, t);
  } else if (c == '#' && p + 1 < end_ && (is_nmchar(static_cast<unsigned char>(p[1])) || starts_escape(p + 1))) {
    t.type = token_type::hash;
    p = name(p + 1, t);
  } else if (end_ - p >= 4 && memcmp(p, "<!--", 4) == 0) {
    t.type = token_type::cdo;
    p += 4;
  } else if (end_ - p >= 3 && memcmp(p, "-->", 3) == 0) {
    t.type = token_type::cdc;
    p += 3;
  } else if ((c == '~' || c == '|') && p + 1 < end_ && p[1] == '=') {
    t.type = c == '~' ? token_type::includes : token_type::dashmatch;
    p += 2;
  } else {
    p++;
    switch (c) {
      case ':': t.type = token_type::colon; break;
      case ';': t.type = token_type::semicolon; break;
      case '{': t.type = token_type::lbrace; break;
      case '}': t.type = token_type::rbrace; break;
      case '(': t.type = token_type::lparen; break;
      case ')': t.type = token_type::rparen; break;
      case '[': t.type = token_type::lbracket; break;
      case ']': t.type = token_type::rbracket; break;
      default:
        t.type = token_type::delim;
        t.delim = c;
        // A multibyte character is one delimiter.
        while (p < end_ && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) p++;
        break;
    }
  }
  p_ = p;
  return t;
}

}  // namespace css
