// Quoting strings for messages and command lines: seven styles, into a caller buffer, a new string or
// one of the reusable result slots, so that several quoted texts can appear in one message.
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include "toolbase.h"
#include "vernac.h"

// Turns a string into quoted text by one core pass, quote_pass, which writes into a sink that
// counts bytes even when they do not fit. Calls with no buffer therefore measure, and the
// allocating functions measure first and then run the pass again to fill. The bare shell style
// gives up at the first byte that needs quotes, and quote_restyled then starts over with
// shell-always. The slot functions keep their results in a table shared by the whole process, so a
// result lasts until its slot is used again or quotearg_free runs. A null options pointer, where a
// function accepts one, stands for the default record, which setters can change.
static_assert(sizeof(quoting_options) == 36, "callers copy the record by its size");

extern "C" {

// Runs parallel to quoting_style_vals: a name's index here is its style's index there, so a new
// style goes into both at the same position. Only this array has an end marker.
const char *const quoting_style_args[] = {"literal", "shell",  "shell-always", "c",
                                          "escape",  "locale", "clocale",      nullptr};
const quoting_style quoting_style_vals[] = {literal_quoting_style, shell_quoting_style,  shell_always_quoting_style,
                                            c_quoting_style,       escape_quoting_style, locale_quoting_style,
                                            clocale_quoting_style};

// Read at each call that uses the defaults, so a change made through a setter with a null record
// affects later calls at once.
TOOLBASE_EXPORT quoting_options default_quoting_options = {};

}  // extern "C"

namespace {

// As an argument size it means "ends at the NUL". Being the largest size_t, it also serves as a
// buffer size that never limits, and bounds such as i + 2 < argsize hold for it.
constexpr size_t kWholeString = static_cast<size_t>(-1);

// Writes while there is room and counts every byte, so that a call with no room measures.
struct quote_sink {
  char *buffer;
  size_t size;
  size_t len = 0;
  // With size 0 the buffer is never touched and may be null. After an overflow len goes on
  // growing, so it ends as the length the full text needs.
  void put(char c) {
    if (len < size) buffer[len] = c;
    len++;
  }
  void put(const char *s) {
    while (*s != '\0') put(*s++);
  }
};

// One bit for each byte value in eight 32-bit words: ':' is 58, so word 1, bit 26. A null set has
// no members.
bool bit_set(const uint32_t *bits, unsigned char c) { return bits != nullptr && (bits[c / 32] >> (c % 32) & 1); }

// The translated quotation mark; "clocale" turns an untranslated one into a double quote.
const char *quotation_mark(const char *msgid, int style) {
  // The test below compares pointers, not text: getting msgid itself back means there is no
  // translation. The "locale" style keeps the plain ` and ' in that case.
  const char *translation = vernac_gettext(msgid);
  if (translation == msgid && style == clocale_quoting_style) return "\"";
  return translation;
}

// NUL is ruled out first because strchr would find the terminator of the list and report a match.
bool is_shell_special_inner(unsigned char c) { return c != '\0' && strchr("[\\^`|", c) != nullptr; }

// What the steps of one quoting pass share. The argument's size is kept apart, in the pass, so that its loop
// holds it in a register; a step replaces an unknown size by the measured length when it needs one.
struct quote_pass_state {
  quote_sink &out;
  const char *arg;
  int style;
  const uint32_t *quote_these_too;
  const char *closing = "";
  size_t closing_len = 0;
  // Set for the c, escape, locale and clocale styles; the literal and shell styles write control
  // bytes raw.
  bool escapes = false;
  // True only for the bare "shell" style, which writes no marks and must abandon the pass once a
  // byte needs them.
  bool shell = false;
};

// Writes the style's opening mark and records its closing one and whether it escapes.
void open_quote(quote_pass_state &st, size_t &argsize) {
  switch (st.style) {
    case c_quoting_style:
      st.out.put('"');
      st.closing = "\"";
      st.escapes = true;
      break;
    case escape_quoting_style: st.escapes = true; break;
    case locale_quoting_style:
    case clocale_quoting_style:
      st.out.put(quotation_mark("`", st.style));
      st.closing = quotation_mark("'", st.style);
      st.escapes = true;
      break;
    case shell_always_quoting_style:
      st.out.put('\'');
      st.closing = "'";
      break;
    default: break;
  }
  st.closing_len = strlen(st.closing);
  st.shell = st.style == shell_quoting_style;
  // A mark longer than one byte is compared with memcmp against a known end, so the length is
  // needed before the loop starts.
  if (argsize == kWholeString && st.closing_len > 1) argsize = strlen(st.arg);
}

// With a known size the mark must fit in what is left before it is compared, since the argument
// need not end in a NUL.
bool at_closing_mark(const quote_pass_state &st, size_t argsize, size_t i) {
  if (argsize == kWholeString) return strncmp(st.arg + i, st.closing, st.closing_len) == 0;
  return i + st.closing_len <= argsize && memcmp(st.arg + i, st.closing, st.closing_len) == 0;
}

// Measures the character starting at i: its byte count and whether it prints. False when "shell" must
// start again, for a byte of a multibyte character that a shell would read specially.
bool measure_character(const quote_pass_state &st, size_t &argsize, size_t i, unsigned char c, size_t &m,
                       bool &printable) {
  if (MB_CUR_MAX == 1) {
    m = 1;
    printable = isprint(c) != 0;
    return true;
  }
  // argsize is the pass's own variable, taken by reference, so strlen runs at most once per pass
  // and the loop goes on with the measured length.
  if (argsize == kWholeString) argsize = strlen(st.arg);
  mbstate_t state = {};
  m = 0;
  printable = true;
  // Repeats until the conversion state is initial again, so in an encoding with shift states m can
  // cover several characters that go out as one unit.
  do {
    wchar_t w;
    size_t bytes = mbrtowc(&w, st.arg + i + m, argsize - (i + m), &state);
    if (bytes == 0) break;
    // An invalid sequence adds nothing to m. If it comes first, m stays 0 and the caller treats
    // the byte at i as a single unprintable one.
    if (bytes == static_cast<size_t>(-1)) {
      printable = false;
      break;
    }
    // The argument ends inside a character: all bytes left are taken as one unprintable unit.
    if (bytes == static_cast<size_t>(-2)) {
      printable = false;
      while (i + m < argsize && st.arg[i + m] != '\0') m++;
      break;
    }
    // In some encodings the second byte of a character can have the code of a backslash or '|'.
    // The first byte is not tested here, as the switch in quote_pass has already sorted it.
    if (st.shell)
      for (size_t j = 1; j < bytes; j++)
        if (is_shell_special_inner(static_cast<unsigned char>(st.arg[i + m + j]))) return false;
    if (!iswprint(static_cast<wint_t>(w))) printable = false;
    m += bytes;
  } while (!mbsinit(&state));
  return true;
}

enum class other_byte { restart, written, plain };

// A byte outside the portable set: a multibyte character goes out whole, an unprintable byte as octal
// escapes where the style escapes; otherwise the caller writes it as it is.
other_byte quote_other_byte(const quote_pass_state &st, size_t &argsize, size_t &i, unsigned char c) {
  size_t m;
  bool printable;
  if (!measure_character(st, argsize, i, c, m, printable)) return other_byte::restart;
  // This also takes m == 0, an invalid byte, which goes out raw in styles that do not escape.
  if (m <= 1 && (!st.escapes || printable)) return other_byte::plain;
  size_t last = i + (m > 0 ? m - 1 : 0);
  for (;;) {
    if (st.escapes && !printable) {
      // Two digits are written here and the third replaces c, to be written below: 0x9B becomes
      // \233. Each byte of an unprintable multibyte character gets its own escape.
      st.out.put('\\');
      st.out.put(static_cast<char>('0' + (c >> 6)));
      st.out.put(static_cast<char>('0' + ((c >> 3) & 7)));
      c = static_cast<unsigned char>('0' + (c & 7));
    }
    if (i >= last) break;
    st.out.put(static_cast<char>(c));
    c = static_cast<unsigned char>(st.arg[++i]);
  }
  st.out.put(static_cast<char>(c));
  return other_byte::written;
}

// One quoting pass; returns false when "shell" must start again as "shell-always".
bool quote_pass(quote_sink &out, const char *arg, size_t argsize, int style, const uint32_t *quote_these_too) {
  quote_pass_state st{out, arg, style, quote_these_too};
  open_quote(st, argsize);
  const bool escapes = st.escapes, shell = st.shell;

  size_t i = 0;
  // With a given size, NUL bytes inside the argument are quoted like others. When a step measures
  // argsize midway, the end stays the same, because the measured length stops at the same NUL.
  for (; argsize == kWholeString ? arg[i] != '\0' : i < argsize; i++) {
    unsigned char c = static_cast<unsigned char>(arg[i]);
    if (escapes && st.closing_len > 0 && at_closing_mark(st, argsize, i)) out.put('\\');

    // A control escape's letter or an octal escape's last digit, stored without the extra-bits test.
    char escaped = '\0';
    switch (c) {
      case '\0':
        if (escapes) {
          // All three octal digits are written, the last through c, so that a digit following in
          // the text is not read as part of the escape: NUL then '1' gives \0001.
          out.put('\\');
          out.put('0');
          out.put('0');
          c = '0';
        }
        break;
      case '?':
        if (shell) return false;
        if (style == c_quoting_style && i + 2 < argsize && arg[i + 1] == '?' && arg[i + 2] != '\0' &&
            strchr("!'()-/<=>", arg[i + 2]) != nullptr) {
          c = static_cast<unsigned char>(arg[i + 2]);
          i += 2;
          out.put('?');
          out.put('\\');
          out.put('?');
        }
        break;
      case '\a': escaped = 'a'; break;
      case '\b': escaped = 'b'; break;
      case '\f': escaped = 'f'; break;
      case '\v': escaped = 'v'; break;
      // Newline, carriage return, tab and backslash force quotes in the shell style; the control
      // bytes above do not.
      case '\n': escaped = 'n'; goto shell_escape;
      case '\r': escaped = 'r'; goto shell_escape;
      case '\t': escaped = 't'; goto shell_escape;
      case '\\':
        escaped = '\\';
      shell_escape:
        if (shell) return false;
        break;
      case '{':
      case '}':
        // A brace counts as special only when it is the whole argument: { gets quotes, {a} stays
        // bare.
        if (!(argsize == kWholeString ? arg[1] == '\0' : argsize == 1)) break;
        [[fallthrough]];
      case '#':
      case '~':
        // These matter to a shell only at the start of a word: ~a gets quotes, a~ does not.
        if (i != 0) break;
        [[fallthrough]];
      case ' ':
      case '"':
      case '!':
      case '$':
      case '&':
      case '(':
      case ')':
      case '*':
      case ';':
      case '<':
      case '=':
      case '>':
      case '[':
      case '^':
      case '`':
      case '|':
        if (shell) return false;
        break;
      case '\'':
        if (shell) return false;
        // Closes the quotes, adds an escaped quote and reopens them with the quote written below:
        // a'b becomes 'a'\''b'.
        if (style == shell_always_quoting_style) {
          out.put('\'');
          out.put('\\');
          out.put('\'');
        }
        break;
      case '%':
      case '+':
      case ',':
      case '-':
      case '.':
      case '/':
      case ':':
      case ']':
      case '_': break;
      default:
        if (isdigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) break;
        switch (quote_other_byte(st, argsize, i, c)) {
          case other_byte::restart: return false;
          // Goes on with the for loop, past the extra-bits test and the final write, since the
          // character is already out.
          case other_byte::written: continue;
          case other_byte::plain: break;
        }
        break;
    }
    if (escaped != '\0' && escapes) {
      out.put('\\');
      out.put(escaped);
      continue;
    }
    // The extra characters count only in styles that escape; literal and shell-always ignore them.
    if (escapes && bit_set(quote_these_too, c)) out.put('\\');
    out.put(static_cast<char>(c));
  }
  // An empty word would vanish from a command line, so it is redone as ''.
  if (i == 0 && shell) return false;
  out.put(st.closing);
  return true;
}

size_t quote_restyled(char *buffer, size_t buffersize, const char *arg, size_t argsize, int style,
                      const uint32_t *quote_these_too) {
  quote_sink out{buffer, buffersize};
  if (!quote_pass(out, arg, argsize, style, quote_these_too)) {
    // The second pass overwrites what the first wrote. It cannot fail, since only the bare shell
    // style returns false.
    out.len = 0;
    quote_pass(out, arg, argsize, shell_always_quoting_style, nullptr);
  }
  // The terminator is written only if it fits. The returned length excludes it, so a result of
  // buffersize or more means the text was cut and has no NUL.
  if (out.len < buffersize) buffer[out.len] = '\0';
  return out.len;
}

const quoting_options *or_default(const quoting_options *o) { return o != nullptr ? o : &default_quoting_options; }

// Result slots; slot 0 starts in static storage so that the common single quote needs no allocation.
struct slot {
  size_t size;
  char *val;
};
char slot0[256];
slot slotvec0 = {sizeof slot0, slot0};
slot *slotvec = &slotvec0;
int nslots = 1;

// The slot table owns the returned string; callers must not free it. A later call with the same n
// may overwrite or free it, so texts used together need different n.
char *quotearg_n_options(int n, const char *arg, size_t argsize, const quoting_options *options) {
  if (n < 0) abort();
  int saved_errno = errno;
  if (n >= nslots) {
    size_t count = static_cast<size_t>(n) + 1;
    if (count > SIZE_MAX / sizeof(slot)) xalloc_die();
    if (slotvec == &slotvec0) {
      slotvec = static_cast<slot *>(xmalloc(count * sizeof(slot)));
      // Slot 0 moves by value, so its string, static or allocated, stays where it is and earlier
      // results remain valid.
      slotvec[0] = slotvec0;
    } else {
      slotvec = static_cast<slot *>(xrealloc(slotvec, count * sizeof(slot)));
    }
    // A new slot has size 0 and a null string, so its first use always takes the allocating branch
    // below.
    memset(slotvec + nslots, 0, (count - static_cast<size_t>(nslots)) * sizeof(slot));
    nslots = static_cast<int>(count);
  }
  slot &s = slotvec[n];
  size_t needed = quote_restyled(s.val, s.size, arg, argsize, options->style, options->quote_these_too);
  // Equality counts as too small, because the NUL needs a byte: 255 bytes fit the static slot of
  // 256, while 256 bytes lead to an allocation of 257.
  if (needed >= s.size) {
    if (s.val != slot0) free(s.val);
    s.size = needed + 1;
    s.val = static_cast<char *>(xmalloc(s.size));
    quote_restyled(s.val, s.size, arg, argsize, options->style, options->quote_these_too);
  }
  // Decoding and allocation may change errno; restoring it lets a caller quote a file name before
  // reporting the error.
  errno = saved_errno;
  return s.val;
}

// Starts from zero rather than from the defaults, so functions that name a style are not affected
// by extra characters set there.
quoting_options style_options(int style) {
  quoting_options o = {};
  o.style = style;
  return o;
}

// The options of shell quoting, made once and kept for the process.
const quoting_options *shell_options() {
  static quoting_options *options = nullptr;
  if (options == nullptr) {
    options = clone_quoting_options(nullptr);
    set_quoting_style(options, shell_quoting_style);
  }
  return options;
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT quoting_options *clone_quoting_options(quoting_options *o) {
  int saved_errno = errno;
  auto *copy = static_cast<quoting_options *>(xmemdup(or_default(o), sizeof(quoting_options)));
  errno = saved_errno;
  return copy;
}

TOOLBASE_EXPORT quoting_style get_quoting_style(quoting_options *o) {
  return static_cast<quoting_style>(or_default(o)->style);
}

TOOLBASE_EXPORT void set_quoting_style(quoting_options *o, quoting_style style) {
  (o != nullptr ? o : &default_quoting_options)->style = style;
}

// Going through unsigned char keeps the index from being negative for bytes of 0x80 and up. The
// xor flips the bit only when it differs from the low bit of on, and the old value is returned so
// that a caller can put it back.
TOOLBASE_EXPORT int set_char_quoting(quoting_options *o, char c, int on) {
  quoting_options *options = o != nullptr ? o : &default_quoting_options;
  unsigned char uc = static_cast<unsigned char>(c);
  uint32_t &word = options->quote_these_too[uc / 32];
  int shift = uc % 32;
  int previous = static_cast<int>(word >> shift & 1);
  word ^= static_cast<uint32_t>((on & 1) ^ previous) << shift;
  return previous;
}

TOOLBASE_EXPORT size_t quotearg_buffer(char *buffer, size_t buffersize, const char *arg, size_t argsize,
                                       const quoting_options *o) {
  const quoting_options *options = or_default(o);
  int saved_errno = errno;
  size_t len = quote_restyled(buffer, buffersize, arg, argsize, options->style, options->quote_these_too);
  errno = saved_errno;
  return len;
}

// The options must give the same text in both runs, as the second fills a buffer sized by the
// first.
TOOLBASE_EXPORT char *quotearg_alloc(const char *arg, size_t argsize, const quoting_options *o) {
  const quoting_options *options = or_default(o);
  int saved_errno = errno;
  size_t size = quote_restyled(nullptr, 0, arg, argsize, options->style, options->quote_these_too) + 1;
  char *buf = static_cast<char *>(xmalloc(size));
  quote_restyled(buf, size, arg, argsize, options->style, options->quote_these_too);
  errno = saved_errno;
  return buf;
}

// Makes all slot results invalid and returns to the initial state, so the slot functions can be
// used again afterwards.
TOOLBASE_EXPORT void quotearg_free(void) {
  for (int i = 1; i < nslots; i++) free(slotvec[i].val);
  // Once slot 0 has outgrown its static buffer, slotvec0 may still hold an old heap pointer even
  // if the table has moved, so it is reset along with the free.
  if (slotvec[0].val != slot0) {
    free(slotvec[0].val);
    slotvec0.size = sizeof slot0;
    slotvec0.val = slot0;
  }
  if (slotvec != &slotvec0) {
    free(slotvec);
    slotvec = &slotvec0;
  }
  nslots = 1;
}

TOOLBASE_EXPORT char *quotearg_n(int n, const char *arg) {
  return quotearg_n_options(n, arg, kWholeString, &default_quoting_options);
}

TOOLBASE_EXPORT char *quotearg(const char *arg) { return quotearg_n(0, arg); }

TOOLBASE_EXPORT char *quotearg_n_style(int n, quoting_style style, const char *arg) {
  quoting_options o = style_options(style);
  return quotearg_n_options(n, arg, kWholeString, &o);
}

// For text that holds NUL bytes or does not end in one.
TOOLBASE_EXPORT char *quotearg_n_style_mem(int n, quoting_style style, const char *arg, size_t argsize) {
  quoting_options o = style_options(style);
  return quotearg_n_options(n, arg, argsize, &o);
}

TOOLBASE_EXPORT char *quotearg_style(quoting_style style, const char *arg) { return quotearg_n_style(0, style, arg); }

// Works on a copy, so the defaults stay as they are. The backslash before ch appears only if the
// default style escapes.
TOOLBASE_EXPORT char *quotearg_char(const char *arg, char ch) {
  quoting_options o = default_quoting_options;
  set_char_quoting(&o, ch, 1);
  return quotearg_n_options(0, arg, kWholeString, &o);
}

TOOLBASE_EXPORT char *quotearg_colon(const char *arg) { return quotearg_char(arg, ':'); }

TOOLBASE_EXPORT const char *quote_n(int n, const char *name) { return quotearg_n_style(n, locale_quoting_style, name); }

// Uses slot 0, so two calls within one message would share a buffer; quote_n with separate numbers
// avoids that.
TOOLBASE_EXPORT const char *quote(const char *name) { return quote_n(0, name); }

TOOLBASE_EXPORT size_t shell_quote_length(const char *string) {
  return quotearg_buffer(nullptr, 0, string, kWholeString, shell_options());
}

// The caller must provide shell_quote_length(string) + 1 bytes, since no limit is applied. The
// result points at the terminating NUL, ready for appending.
TOOLBASE_EXPORT char *shell_quote_copy(char *p, const char *string) {
  return p + quotearg_buffer(p, kWholeString, string, kWholeString, shell_options());
}

TOOLBASE_EXPORT char *shell_quote(const char *string) { return quotearg_alloc(string, kWholeString, shell_options()); }

TOOLBASE_EXPORT char *shell_quote_argv(char *const *argv) {
  size_t length = 0;
  // The extra byte per word pays for the space after it or, for the last, the NUL: "ls" and "a b"
  // need 3 + 6 = 9 bytes for ls 'a b'.
  for (char *const *a = argv; *a != nullptr; a++) length += shell_quote_length(*a) + 1;
  char *command = static_cast<char *>(xmalloc(length > 0 ? length : 1));
  char *p = command;
  for (char *const *a = argv; *a != nullptr; a++) {
    // Overwrites the NUL left by the previous word.
    if (p != command) *p++ = ' ';
    p = shell_quote_copy(p, *a);
  }
  *p = '\0';
  return command;
}

// Returns name, its translation or, if the translation does not contain the name, a new string
// with both. Only that last one is allocated here.
TOOLBASE_EXPORT const char *proper_name(const char *name) {
  const char *translation = vernac_gettext(name);
  if (translation == name) return name;
  if (mbsstr(translation, name) != nullptr) return translation;
  // The 4 covers the space, the two parentheses and the NUL.
  char *both = static_cast<char *>(xmalloc(strlen(translation) + strlen(name) + 4));
  vernac_sprintf(both, "%s (%s)", translation, name);
  return both;
}

TOOLBASE_EXPORT const char *proper_name_utf8(const char *name_ascii, const char *name_utf8) {
  const char *translation = vernac_gettext(name_ascii);
  const char *charset = locale_charset();
  char *converted = nullptr, *transliterated = nullptr;
  const char *shown_converted, *shown_transliterated;
  // No conversion is needed here, and the two owned pointers stay null, so name_utf8 is never
  // freed below.
  if (c_strcasecmp(charset, "UTF-8") == 0) {
    shown_converted = shown_transliterated = name_utf8;
  } else {
    converted = xstr_iconv(name_utf8, "UTF-8", charset);
    // The suffix asks iconv to approximate characters that the charset lacks, as a second choice
    // when the exact conversion gives null.
    char *translit_charset = xasprintf("%s//TRANSLIT", charset);
    transliterated = xstr_iconv(name_utf8, "UTF-8", translit_charset);
    free(translit_charset);
    shown_converted = converted;
    shown_transliterated = transliterated;
  }
  const char *shown = shown_converted != nullptr        ? shown_converted
                      : shown_transliterated != nullptr ? shown_transliterated
                                                        : name_ascii;
  const char *result;
  if (translation == name_ascii) {
    // The name shown stands alone; the strings it does not point at are not needed.
    result = shown;
  } else if (c_strstr(translation, name_ascii) != nullptr ||
             (shown_converted != nullptr && mbsstr(translation, shown_converted) != nullptr) ||
             (shown_transliterated != nullptr && mbsstr(translation, shown_transliterated) != nullptr)) {
    result = translation;
  } else {
    char *both = static_cast<char *>(xmalloc(strlen(translation) + strlen(shown) + 4));
    vernac_sprintf(both, "%s (%s)", translation, shown);
    result = both;
  }
  // Frees each conversion unless it is the result itself; the combined string holds its own copy,
  // so both can go then.
  if (converted != nullptr && converted != result) free(converted);
  if (transliterated != nullptr && transliterated != result) free(transliterated);
  return result;
}

}  // extern "C"
