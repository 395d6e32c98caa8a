// The NeXTstep strings-table reader: "key" = "value"; entries with C comments, in UCS-2, UTF-8 or
// ISO-8859-1. The writer's comment conventions come back: "Flag:" comments are flags, "Comment:" extracted
// comments, "File:" source references, and an untranslated entry's fuzzy translation follows its value
// in a comment of the form = "text".
#include <errno.h>

#include "side_reader.h"

namespace {

// Turns a strings table into calls of the po_callback functions through stacked character readers.
// Bytes become characters in phase2_getc, which settles the encoding on its first call;
// phase3_getc on top of it takes comments out and hands them to comment_line. That function leaves
// what it learns in the file-wide entry. stringtable_parse resets entry before a key, reads key
// and value, and reports the message last. The input state and the entry state are single global
// objects, so one parse has to finish before another starts.
enum class encoding { undetermined, ucs2_be, ucs2_le, utf8, latin1 };

struct stringtable_input {
  FILE *fp;
  const char *file_name;
  encoding enc;
  // Both pushback arrays are stacks, so what was pushed last is read first, and callers must stay
  // within their sizes. Three bytes are enough because detect_encoding returns at most three; the
  // parser pushes back at most two characters, when it peeks for a line comment.
  int byte_pushback[3];
  int bytes_pushed;
  int char_pushback[4];
  int chars_pushed;
};
stringtable_input in;

// The state of one entry.
struct entry_state {
  char *special_comment;
  bool next_is_obsolete;
  bool next_is_fuzzy;
  char *fuzzy_msgstr;
  // The two expect flags are raised just around the places where a fuzzy translation may stand, so
  // the same text elsewhere stays an ordinary comment.
  bool expect_fuzzy_msgstr_as_c_comment;
  bool expect_fuzzy_msgstr_as_cxx_comment;
};
entry_state entry;

void warn(const char *text) {
  po_xerror(PO_SEVERITY_ERROR, nullptr, in.file_name, gram_pos.line_number, kNoLine, false, text);
}

int read_byte() {
  if (in.bytes_pushed > 0) return in.byte_pushback[--in.bytes_pushed];
  return side_getc(in.fp, in.file_name);
}

// Dropping kEof here lets detect_encoding give back its three results unchecked, even when the
// file holds fewer than three bytes.
void unread_byte(int b) {
  if (b != kEof) in.byte_pushback[in.bytes_pushed++] = b;
}

// Tries the byte order marks and leaves the input just after the one it finds. Without a mark the
// bytes go back in reverse order, because the pushback is a stack, and the text is taken as
// ISO-8859-1.
void detect_encoding() {
  int b0 = read_byte(), b1 = read_byte();
  if (b0 == 0xFE && b1 == 0xFF) {
    in.enc = encoding::ucs2_be;
    return;
  }
  if (b0 == 0xFF && b1 == 0xFE) {
    in.enc = encoding::ucs2_le;
    return;
  }
  int b2 = read_byte();
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
    in.enc = encoding::utf8;
    return;
  }
  in.enc = encoding::latin1;
  unread_byte(b2);
  unread_byte(b1);
  unread_byte(b0);
}

// Characters in the detected encoding; every line feed counts a line.
int phase2_getc() {
  int c;
  if (in.chars_pushed > 0) {
    c = in.char_pushback[--in.chars_pushed];
  } else {
    if (in.enc == encoding::undetermined) detect_encoding();
    c = read_byte();
    if (c != kEof) {
      if (in.enc == encoding::ucs2_be || in.enc == encoding::ucs2_le) {
        // A unit is two bytes: 0x26 0x03 gives 0x2603 in big-endian order, and 0x03 0x26 gives the
        // same in little-endian order. An odd byte at the end of the file counts as the end.
        int second = read_byte();
        if (second == kEof) c = kEof;
        else c = in.enc == encoding::ucs2_be ? (c << 8) | second : (second << 8) | c;
      } else if (in.enc == encoding::utf8 && c >= 0xC0) {
        uint8_t bytes[6] = {static_cast<uint8_t>(c)};
        size_t n = 1;
        for (; n < 6; ++n) {
          int next = read_byte();
          if (next == kEof) return kEof;
          if (next < 0x80 || next > 0xBF) {
            unread_byte(next);
            break;
          }
          bytes[n] = static_cast<uint8_t>(next);
        }
        ucs4_t uc;
        u8_mbtouc(&uc, bytes, n);
        c = static_cast<int>(uc);
      }
    }
  }
  // Pushed-back characters are counted here again when they are reread, which is why phase2_ungetc
  // takes the line off.
  if (c == '\n') gram_pos.line_number++;
  return c;
}

void phase2_ungetc(int c) {
  if (c == kEof) return;
  if (c == '\n') gram_pos.line_number--;
  in.char_pushback[in.chars_pushed++] = c;
}

// The result is allocated and belongs to the caller. Clearing out.items takes the buffer away from
// its destructor, which would otherwise free the string being returned.
char *to_utf8(const side_buffer<int> &chars, size_t from = 0) {
  side_buffer<char> out;
  for (size_t i = from; i < chars.count; ++i) append_utf8(&out, static_cast<ucs4_t>(chars.items[i]));
  out.push('\0');
  char *s = out.items;
  out.items = nullptr;
  return s;
}

bool is_hex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The escape after a backslash in a quoted string, from next(); returns the character or kEof.
template <typename Next, typename Unget> int read_escape(Next next, Unget unget) {
  int c = next();
  if (c == kEof) return kEof;
  // Takes up to three octal digits: \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A, and \18
  // gives 1 with the 8 pushed back.
  if (c >= '0' && c <= '7') {
    int value = c - '0';
    for (int i = 1; i < 3; ++i) {
      int d = next();
      if (d < '0' || d > '7') {
        unget(d);
        break;
      }
      value = value * 8 + d - '0';
    }
    return value;
  }
  if (c == 'u' || c == 'U') {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      int d = next();
      if (!is_hex(d)) {
        unget(d);
        break;
      }
      value = value * 16 + hex_value(d);
    }
    return value;
  }
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;
  }
}

void add_flag(const char *flag) {
  if (entry.special_comment == nullptr) {
    entry.special_comment = xstrdup(flag);
  } else {
    char *joined = xasprintf("%s, %s", entry.special_comment, flag);
    free(entry.special_comment);
    entry.special_comment = joined;
  }
}

// = "text" as a fuzzy translation: the text, or null when the line is not of that form.
char *fuzzy_msgstr_of(const side_buffer<int> &line) {
  const int *c = line.items;
  size_t n = line.count;
  if (n < 3 || c[0] != '=' || c[1] != ' ' || c[2] != '"') return nullptr;
  side_buffer<int> text;
  size_t i = 3;
  auto next = [&]() { return i < n ? c[i++] : kEof; };
  // Stepping back fits because next moves i for a real character but not for kEof.
  auto unget = [&](int ch) {
    if (ch != kEof) i--;
  };
  while (true) {
    int ch = next();
    if (ch == kEof) return nullptr;
    if (ch == '"') break;
    if (ch == '\\') {
      ch = read_escape(next, unget);
      if (ch == kEof) return nullptr;
    }
    text.push(ch);
  }
  return to_utf8(text);
}

bool starts_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// A finished comment line; one_line tells a block comment that ended on its first line.
void comment_line(side_buffer<int> *line, bool block, bool one_line) {
  while (line->count > 0 && (line->items[line->count - 1] == ' ' || line->items[line->count - 1] == '\t'))
    line->count--;
  bool expected = block ? entry.expect_fuzzy_msgstr_as_c_comment && one_line : entry.expect_fuzzy_msgstr_as_cxx_comment;
  if (expected) {
    char *fuzzy = fuzzy_msgstr_of(*line);
    if (fuzzy != nullptr) {
      free(entry.fuzzy_msgstr);
      entry.fuzzy_msgstr = fuzzy;
      return;
    }
  }
  char *text = to_utf8(*line);
  // The untranslated flag becomes fuzzy, and next_is_fuzzy makes the parser look for the
  // translation in a comment near the value.
  if (strcmp(text, "Flag: untranslated") == 0) {
    add_flag("fuzzy");
    entry.next_is_fuzzy = true;
  } else if (strcmp(text, "Flag: unmatched") == 0) {
    entry.next_is_obsolete = true;
  } else if (starts_with(text, "Flag: ")) {
    add_flag(text + 6);
  } else if (starts_with(text, "Comment: ")) {
    po_callback_comment_dot(text + 9);
  } else if (starts_with(text, "File: ") && strrchr(text, ':') != nullptr && strrchr(text, ':') > text + 5) {
    char *colon = strrchr(text, ':');
    char *end;
    errno = 0;
    unsigned long number = colon[1] != '\0' ? strtoul(colon + 1, &end, 10) : 0;
    if (colon[1] != '\0' && *end == '\0' && errno == 0) {
      *colon = '\0';
      po_callback_comment_filepos(text + 6, number);
    } else {
      po_callback_comment(text);
    }
  } else {
    po_callback_comment(text);
  }
  free(text);
}

// Characters with comments: a block comment reads as a space, a line comment as a line feed.
int phase3_getc() {
  int c = phase2_getc();
  if (c != '/') return c;
  int next = phase2_getc();
  side_buffer<int> line;
  if (next == '*') {
    bool after_star = false;  // "*/" ends the comment, also right after the opening stars
    while ((c = phase2_getc()) == '*') after_star = true;
    bool at_line_start = true, first_line = true;
    while (true) {
      if (at_line_start) {
        while (c == ' ' || c == '\t') c = phase2_getc();
        at_line_start = false;
      }
      if (c == kEof) {
        comment_line(&line, true, false);
        break;
      }
      if (c == '\n') {
        comment_line(&line, true, false);
        line.clear();
        // From here on the comment no longer counts as one line, which bars its last line from
        // being read as a fuzzy translation.
        first_line = false;
        at_line_start = true;
      } else if (c == '/' && after_star) {
        while (line.count > 0 && line.items[line.count - 1] == '*') line.count--;
        comment_line(&line, true, first_line);
        break;
      } else {
        line.push(c);
      }
      after_star = c == '*';
      c = phase2_getc();
    }
    return ' ';
  }
  if (next == '/') {
    do c = phase2_getc();
    while (c == ' ' || c == '\t');
    while (c != '\n' && c != kEof) {
      line.push(c);
      c = phase2_getc();
    }
    comment_line(&line, false, true);
    // The line feed that ended the comment has been consumed, so it is returned here in the
    // comment's place.
    return c == kEof ? kEof : '\n';
  }
  phase2_ungetc(next);
  return '/';
}

bool is_whitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\b'; }

int skip_whitespace_and_comments() {
  int c;
  do c = phase3_getc();
  while (is_whitespace(c));
  return c;
}

bool is_bare_char(int c) {
  return c == '!' || (c >= '#' && c <= '&') || c == '*' || c == '+' || (c >= '-' && c <= ':') ||
         (c >= '?' && c <= 'Z') || c == '^' || c == '_' || (c >= 'a' && c <= 'z') || c == '|' || c == '~';
}

// A quoted or bare string, or null at the end of the input; *pos gets its position.
char *read_string(filepos_ty *pos) {
  int c = skip_whitespace_and_comments();
  if (c == kEof) return nullptr;
  *pos = gram_pos;
  side_buffer<int> chars;
  if (c == '"') {
    while (true) {
      c = phase2_getc();
      if (c == kEof) {
        warn(_("warning: unterminated string"));
        break;
      }
      if (c == '"') break;
      if (c == '\\') {
        c = read_escape(phase2_getc, phase2_ungetc);
        if (c == kEof) {
          warn(_("warning: unterminated string"));
          break;
        }
      }
      chars.push(c);
    }
  } else if (is_bare_char(c)) {
    while (is_bare_char(c)) {
      chars.push(c);
      c = phase2_getc();
    }
    phase2_ungetc(c);
  } else {
    warn(_("warning: syntax error"));
  }
  return to_utf8(chars);
}

void reset_entry() {
  free(entry.special_comment);
  free(entry.fuzzy_msgstr);
  entry = entry_state{};
}

}  // namespace

void stringtable_parse(catalog_reader_ty *, FILE *fp, const char *real_filename, const char *) {
  in = stringtable_input{fp, real_filename, encoding::undetermined, {}, 0, {}, 0};
  gram_pos.file_name = intern_file_name(real_filename);
  gram_pos.line_number = 1;
  while (true) {
    // Has to come before the key is read, because the comments ahead of the key fill entry.
    reset_entry();
    filepos_ty key_pos;
    char *key = read_string(&key_pos);
    if (key == nullptr) break;
    if (entry.special_comment != nullptr) po_callback_comment_special(entry.special_comment);
    int c = skip_whitespace_and_comments();
    filepos_ty value_pos = key_pos;
    char *value;
    if (c == ';') {
      value = xstrdup("");
    } else if (c == '=') {
      value = read_string(&value_pos);
      if (value == nullptr) {
        warn(_("warning: unterminated key/value pair"));
        free(key);
        break;
      }
      entry.expect_fuzzy_msgstr_as_c_comment = entry.next_is_fuzzy && entry.fuzzy_msgstr == nullptr;
      c = skip_whitespace_and_comments();
      entry.expect_fuzzy_msgstr_as_c_comment = false;
      if (c != ';') {
        warn(_("warning: syntax error, expected ';' after string"));
        free(key);
        free(value);
        break;
      }
      // The second place for a fuzzy translation is a line comment after the semicolon on the same
      // line. Just spaces are skipped, so a line feed ends the search and goes back for the next
      // entry. The first slash is pushed back last, so that phase3_getc reads both slashes in
      // order.
      if (entry.next_is_fuzzy && entry.fuzzy_msgstr == nullptr) {
        do c = phase2_getc();
        while (c == ' ');
        if (c == '/') {
          int next = phase2_getc();
          phase2_ungetc(next);
          if (next == '/') {
            phase2_ungetc(c);
            entry.expect_fuzzy_msgstr_as_cxx_comment = true;
            c = phase3_getc();
            entry.expect_fuzzy_msgstr_as_cxx_comment = false;
          }
        }
        phase2_ungetc(c);
      }
      // The fuzzy text replaces the value when the value merely repeats the key; a value that
      // differs from its key is kept.
      if (entry.fuzzy_msgstr != nullptr && strcmp(value, key) == 0) {
        free(value);
        value = entry.fuzzy_msgstr;
        entry.fuzzy_msgstr = nullptr;
      }
    } else {
      warn(c == kEof ? _("warning: unterminated key/value pair")
                     : _("warning: syntax error, expected '=' or ';' after string"));
      free(key);
      break;
    }
    // The length counts the ending null byte. This function frees key and value itself just on the
    // paths that do not reach this call.
    po_callback_message(nullptr, key, &key_pos, nullptr, value, strlen(value) + 1, &value_pos, nullptr, nullptr,
                        nullptr, false, entry.next_is_obsolete);
  }
  reset_entry();
  in.fp = nullptr;
  in.file_name = nullptr;
  gram_pos.file_name = nullptr;
  gram_pos.line_number = 0;
}

const catalog_input_format input_format_stringtable = {stringtable_parse, true};
