// The Java properties reader: "key = value" lines in ISO-8859-1 with "\uXXXX" escapes and backslash
// continuations, delivered to the catalog reader in UTF-8. "!key=value" lines are hidden entries, read
// as fuzzy.
#include "side_reader.h"

namespace {

// The reading state of the one file being read.
struct properties_input {
  FILE *fp;
  const char *file_name;
  // A stack: the character pushed back last is read first.
  int pushback[8];
  int pushed;
};
properties_input in;

int phase1_getc() { return side_getc(in.fp, in.file_name); }

// Lines: CR LF is one line feed; every line feed counts a line.
int phase2_getc() {
  int c;
  if (in.pushed > 0) {
    c = in.pushback[--in.pushed];
  } else {
    c = phase1_getc();
    if (c == '\r') {
      // A carriage return without a line feed stays as it is and does not count as a line;
      // is_blank later treats it as a blank.
      int next = phase1_getc();
      if (next == '\n') c = '\n';
      else if (next != kEof) ungetc(next, in.fp);
    }
  }
  if (c == '\n') gram_pos.line_number++;
  return c;
}

void phase2_ungetc(int c) {
  if (c == kEof) return;
  // Undoes the count made when the line feed was read. It is counted again on the next read, so
  // line numbers stay right however often it goes back.
  if (c == '\n') gram_pos.line_number--;
  in.pushback[in.pushed++] = c;
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

// Continuations: a backslash before a line feed joins the next line without its leading blanks.
int phase3_getc() {
  while (true) {
    int c = phase2_getc();
    if (c != '\\') return c;
    int next = phase2_getc();
    if (next != '\n') {
      // The character after the backslash goes back unread, so that read_string can interpret the
      // escape itself.
      phase2_ungetc(next);
      return '\\';
    }
    do c = phase2_getc();
    while (is_blank(c));
    // The loop then reads this character again, since it may be a backslash that starts another
    // continuation.
    phase2_ungetc(c);
  }
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_high_surrogate(unsigned u) { return u >= 0xD800 && u < 0xDC00; }
bool is_low_surrogate(unsigned u) { return u >= 0xDC00 && u < 0xE000; }

// UTF-16 units to a fresh UTF-8 string; a lone surrogate becomes U+FFFD.
char *utf16_to_utf8(const side_buffer<uint16_t> &units) {
  side_buffer<char> out;
  for (size_t i = 0; i < units.count; ++i) {
    unsigned u = units.items[i];
    // A pair makes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
    // increment of i in the call skips the second unit.
    if (is_high_surrogate(u) && i + 1 < units.count && is_low_surrogate(units.items[i + 1])) {
      append_utf8(&out, 0x10000 + ((u - 0xD800) << 10) + (units.items[++i] - 0xDC00u));
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      append_utf8(&out, 0xFFFD);
    } else {
      append_utf8(&out, u);
    }
  }
  char *s = static_cast<char *>(xmalloc(out.count + 1));
  if (out.count > 0) memcpy(s, out.items, out.count);
  s[out.count] = '\0';
  return s;
}

// Reads a key (key_mode) or a value; null when the line holds no string.
char *read_string(bool key_mode) {
  int c;
  do c = phase3_getc();
  while (is_blank(c));
  // Here the line feed is used up. For a key this skips a blank line; for a value it means an
  // empty one, as in "key=".
  if (c == '\n' || c == kEof) return nullptr;
  phase2_ungetc(c);
  side_buffer<uint16_t> units;
  while (true) {
    c = phase3_getc();
    if (c == kEof) break;
    if (c == '\n') {
      // The line feed goes back so that the value read next finds the end of its line at once,
      // instead of taking the following line as the value.
      if (key_mode) phase2_ungetc(c);
      break;
    }
    // In "key = value" the blank ends the key, the loop runs on to "=" and that is dropped. In
    // "key value" the loop stops at "v", which goes back as the start of the value. An escaped
    // separator such as "\=" does not come through here and stays in the key.
    if (key_mode && (c == '=' || c == ':' || is_blank(c))) {
      do c = phase3_getc();
      while (is_blank(c));
      if (c != '=' && c != ':') phase2_ungetc(c);
      break;
    }
    if (c != '\\') {
      // An ISO-8859-1 byte has the same number as its Unicode character, so it can serve as a
      // UTF-16 unit directly.
      units.push(static_cast<uint16_t>(c));
      continue;
    }
    // The escaped character comes from below the continuation layer: "\\" before a line end is a
    // backslash, not a continuation.
    c = phase2_getc();
    switch (c) {
      case kEof: goto done;
      case 't': units.push('\t'); break;
      case 'n': units.push('\n'); break;
      case 'r': units.push('\r'); break;
      case 'f': units.push('\f'); break;
      case 'u': {
        unsigned value = 0;
        int digits = 0;
        for (; digits < 4; ++digits) {
          // Digits are read above the continuation layer, so an escape may be split across two
          // lines.
          int d = phase3_getc();
          if (hex_value(d) < 0) {
            phase2_ungetc(d);
            break;
          }
          value = value * 16 + static_cast<unsigned>(hex_value(d));
        }
        if (digits == 4) {
          units.push(static_cast<uint16_t>(value));
        } else {
          po_xerror(PO_SEVERITY_ERROR, nullptr, in.file_name, gram_pos.line_number, kNoLine, false,
                    _("warning: invalid \\uxxxx syntax for Unicode character"));
          units.push('u');
        }
        break;
      }
      default: units.push(static_cast<uint16_t>(c));
    }
  }
done:
  return utf16_to_utf8(units);
}

// A comment line's text: ISO-8859-1 bytes and "\uXXXX" escapes to UTF-8.
char *convert_comment(const side_buffer<char> &line) {
  side_buffer<char> out;
  for (size_t i = 0; i < line.count;) {
    unsigned char b = static_cast<unsigned char>(line.items[i]);
    auto escape_at = [&](size_t j, unsigned *value) {
      // An escape takes six characters. The bound also lets the caller probe at i + 6 for a second
      // half without checking the length first.
      if (j + 6 > line.count || line.items[j] != '\\' || line.items[j + 1] != 'u') return false;
      unsigned v = 0;
      for (size_t k = j + 2; k < j + 6; ++k) {
        int h = hex_value(static_cast<unsigned char>(line.items[k]));
        if (h < 0) return false;
        v = v * 16 + static_cast<unsigned>(h);
      }
      *value = v;
      return true;
    };
    unsigned unit, low;
    if (b == '\\' && escape_at(i, &unit)) {
      if (is_high_surrogate(unit) && escape_at(i + 6, &low) && is_low_surrogate(low)) {
        append_utf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 12;
        continue;
      }
      // A surrogate without its partner is not converted: its backslash is copied as an ordinary
      // character and the rest follows as plain text.
      if (!is_high_surrogate(unit) && !is_low_surrogate(unit)) {
        append_utf8(&out, unit);
        i += 6;
        continue;
      }
    }
    // A byte from 0x80 up becomes two bytes in UTF-8, for example 0xE9 turns into C3 A9.
    if (b >= 0x80) append_utf8(&out, b);
    else out.push(static_cast<char>(b));
    i++;
  }
  out.push('\0');
  char *s = out.items;
  // The array leaves the buffer and now belongs to the caller; read_comment_line frees it.
  out.items = nullptr;
  return s;
}

void read_comment_line() {
  side_buffer<char> line;
  int c;
  while ((c = phase2_getc()) != kEof && c != '\n') line.push(static_cast<char>(c));
  char *text = convert_comment(line);
  po_callback_comment_dispatcher(text);
  free(text);
}

// The positions are copied before each string is read, because continuations and line ends move
// gram_pos on. A line without a key delivers nothing.
void read_entry(bool hidden) {
  filepos_ty key_pos = gram_pos;
  char *key = read_string(true);
  if (key == nullptr) return;
  filepos_ty value_pos = gram_pos;
  char *value = read_string(false);
  if (value == nullptr) value = xstrdup("");
  // A hidden entry counts as fuzzy only if it has a key and a translation; "!key=" is simply
  // untranslated.
  bool force_fuzzy = hidden && key[0] != '\0' && value[0] != '\0';
  // The length includes the terminating null, so an empty value has length 1.
  po_callback_message(nullptr, key, &key_pos, nullptr, value, strlen(value) + 1, &value_pos, nullptr, nullptr, nullptr,
                      force_fuzzy, false);
}

}  // namespace

void properties_parse(catalog_reader_ty *, FILE *fp, const char *real_filename, const char *) {
  in = properties_input{fp, real_filename, {}, 0};
  // Message positions point at this name, while read_catalog_file frees real_filename after the
  // parse, so an interned copy is used.
  gram_pos.file_name = intern_file_name(real_filename);
  gram_pos.line_number = 1;
  while (true) {
    int c = phase2_getc();
    if (c == kEof) break;
    if (c == '#') {
      read_comment_line();
    } else if (c == '!') {
      int next = phase2_getc();
      phase2_ungetc(next);
      // "! text" and a bare "!" are comments, "!key=value" is a hidden entry. The character looked
      // at has gone back, so whichever function follows sees it.
      if (next == ' ' || next == '\n' || next == kEof) read_comment_line();
      else read_entry(true);
    } else {
      phase2_ungetc(c);
      read_entry(false);
    }
  }
  in.fp = nullptr;
  in.file_name = nullptr;
  gram_pos.file_name = nullptr;
  gram_pos.line_number = 0;
}

// The true is produces_utf8, by which read_catalog_stream marks the catalog as UTF-8.
const catalog_input_format input_format_properties = {properties_parse, true};
