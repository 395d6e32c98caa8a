// Quoting: every style over a table of cases, measuring and truncation, the result slots, shell
// quoting checked by running the quoted text through /bin/sh, and names of persons.
#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbase.h"

namespace {

// Compares quoted text with exact expected strings, and for the shell styles also with what a real
// shell reads back. The helper calls quotearg_buffer twice: with no buffer to learn the length,
// then with room for that length and a terminator, and both calls must return the same number. The
// multibyte and name cases change LC_CTYPE, which decides what counts as a printable character,
// and set it back to "C" for the cases after them.
std::string quoted(quoting_style style, const std::string &arg, int extra = -1) {
  quoting_options o = {};
  o.style = style;
  if (extra >= 0) set_char_quoting(&o, static_cast<char>(extra), 1);
  size_t n = quotearg_buffer(nullptr, 0, arg.data(), arg.size(), &o);
  std::string out(n + 1, '\0');
  EXPECT_EQ(quotearg_buffer(out.data(), out.size(), arg.data(), arg.size(), &o), n);
  out.resize(n);
  return out;
}

// What /bin/sh makes of a word.
std::string through_shell(const std::string &word) {
  // The word goes in as it is, since its own quoting is under test; the '%s' format adds no
  // newline, so the output can be compared byte for byte.
  std::string command = "printf '%s' " + word;
  FILE *p = popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST(Quoting, Styles) {
  struct Case {
    quoting_style style;
    std::string in, out;
  } cases[] = {
      {literal_quoting_style, "a b\n\"", "a b\n\""},
      {shell_quoting_style, "abc", "abc"},
      {shell_quoting_style, "a b", "'a b'"},
      {shell_quoting_style, "it's", "'it'\\''s'"},
      {shell_quoting_style, "", "''"},
      {shell_quoting_style, "#x", "'#x'"},
      {shell_quoting_style, "x#", "x#"},
      {shell_quoting_style, "~x", "'~x'"},
      {shell_quoting_style, "{", "'{'"},
      {shell_quoting_style, "{a}", "{a}"},
      {shell_quoting_style, "a?", "'a?'"},
      {shell_quoting_style, "tab\there", "'tab\there'"},
      {shell_quoting_style, "a/b-c.d:e,f+g%h_i]", "a/b-c.d:e,f+g%h_i]"},
      {shell_always_quoting_style, "abc", "'abc'"},
      {shell_always_quoting_style, "'", "''\\'''"},
      {c_quoting_style, "q\"n\nt\t", "\"q\\\"n\\nt\\t\""},
      {c_quoting_style, "?\?(", "\"?\\?(\""},
      {c_quoting_style, "??x", "\"??x\""},
      {c_quoting_style, "\x01", "\"\\001\""},
      {c_quoting_style, "\a\b\f\v\r\\", "\"\\a\\b\\f\\v\\r\\\\\""},
      {c_quoting_style, std::string("a\0b", 3), "\"a\\000b\""},
      {c_quoting_style, "\x7f", "\"\\177\""},
      {escape_quoting_style, "say \"hi\"\\", "say \"hi\"\\\\"},
      {locale_quoting_style, "x", "`x'"},
      {locale_quoting_style, "it's", "`it\\'s'"},
      {clocale_quoting_style, "x", "\"x\""},
      {clocale_quoting_style, "a\"b", "\"a\\\"b\""},
  };
  for (const auto &c : cases) EXPECT_EQ(quoted(c.style, c.in), c.out) << c.style << " " << c.in;
  // The extra bytes matter only where backslash escapes are on.
  EXPECT_EQ(quoted(c_quoting_style, "a:b", ':'), "\"a\\:b\"");
  EXPECT_EQ(quoted(literal_quoting_style, "a:b", ':'), "a:b");
  EXPECT_STREQ(quotearg_colon("a:b"), "a:b");
}

TEST(Quoting, MultibyteCharacters) {
  // The rows below need a UTF-8 locale to read C3 A9 as one character, so the test stops here if
  // it is absent.
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(quoted(c_quoting_style, "caf\xc3\xa9"), "\"caf\xc3\xa9\"") << "printable characters stay";
  EXPECT_EQ(quoted(c_quoting_style, "\xc3"), "\"\\303\"") << "an incomplete character is escaped";
  // The literal is in two pieces because the hex escape would otherwise take the letter a as
  // another digit. FF cannot begin a UTF-8 character, so it is escaped alone and the a is read
  // afresh.
  EXPECT_EQ(quoted(c_quoting_style,
                   "\xff"
                   "a"),
            "\"\\377a\"");
  EXPECT_EQ(quoted(shell_quoting_style, "caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(quoted(c_quoting_style, "\xe2\x80\xa8"), "\"\\342\\200\\250\"") << "U+2028 is not printable";
  setlocale(LC_CTYPE, "C");
  EXPECT_EQ(quoted(c_quoting_style, "caf\xc3\xa9"), "\"caf\\303\\251\"") << "single-byte locale";
}

TEST(Quoting, MeasureAndTruncate) {
  quoting_options o = {};
  o.style = c_quoting_style;
  errno = 1234;
  // A length of -1 means up to the null byte. The result, 4, counts both quotes but not the
  // terminator, and errno keeps the marker set above.
  EXPECT_EQ(quotearg_buffer(nullptr, 0, "ab", static_cast<size_t>(-1), &o), 4u);
  EXPECT_EQ(errno, 1234);
  char buf[8];
  memset(buf, 'Z', sizeof buf);
  // Four bytes hold just the quoted text, so the fifth keeps its Z; with a size of 5 the
  // terminator fits too. The returned length is the same either way.
  EXPECT_EQ(quotearg_buffer(buf, 4, "ab", static_cast<size_t>(-1), &o), 4u);
  EXPECT_EQ(std::string(buf, 5), "\"ab\"Z") << "no room for the terminator";
  EXPECT_EQ(quotearg_buffer(buf, 5, "ab", static_cast<size_t>(-1), &o), 4u);
  EXPECT_STREQ(buf, "\"ab\"");
  char *a = quotearg_alloc("a b", static_cast<size_t>(-1), &o);
  EXPECT_STREQ(a, "\"a b\"");
  free(a);

  quoting_options *copy = clone_quoting_options(&o);
  EXPECT_EQ(get_quoting_style(copy), c_quoting_style);
  EXPECT_EQ(set_char_quoting(copy, 'x', 1), 0);
  // The call returns the earlier setting, here the 1 stored by the line before.
  EXPECT_EQ(set_char_quoting(copy, 'x', 0), 1);
  // Each word holds the flags of 32 characters: 'x' is 120, so its flag is in word 3, which must
  // be all clear again.
  EXPECT_EQ(copy->quote_these_too['x' / 32], 0u);
  free(copy);
}

TEST(Quoting, Slots) {
  const char *one = quote_n(1, "a");
  const char *zero = quote_n(0, "b");
  // Both results are read only after both calls, which shows that slots 0 and 1 do not overwrite
  // each other.
  EXPECT_STREQ(one, "`a'");
  EXPECT_STREQ(zero, "`b'");
  // With its quotes this takes 302 characters, which must come back whole from a slot.
  std::string big(300, 'x');
  const char *heap = quote(big.c_str());
  EXPECT_EQ(std::string(heap), "`" + big + "'");
  EXPECT_STREQ(quote_n(5, "far"), "`far'");
  EXPECT_STREQ(quotearg_n_style_mem(2, c_quoting_style, "a\0b", 3), "\"a\\000b\"");
  EXPECT_STREQ(quotearg_style(escape_quoting_style, "\n"), "\\n");
  EXPECT_STREQ(quotearg("plain"), "plain");
  // Results handed out before this must not be read any more; the next call has to work from the
  // released state.
  quotearg_free();
  EXPECT_STREQ(quote("again"), "`again'");
  quotearg_free();
  EXPECT_DEATH(quotearg_n(-1, "x"), "");
}

TEST(Quoting, ShellRoundTrip) {
  const char *words[] = {"plain", "a b",   "it's",        "",  "#x", "{",     "$HOME", "a\\b", "\"q\"", "*",
                         "a\nb",  "x;y|z", "caf\xc3\xa9", "~", "!",  "a'b'c", "tab\t", "?",    "[ab]"};
  for (const char *w : words) {
    char *q = shell_quote(w);
    // The length function must agree with the quoted text, not counting the terminator.
    EXPECT_EQ(strlen(q), shell_quote_length(w));
    EXPECT_EQ(through_shell(q), w) << q;
    free(q);
  }
  char *argv[] = {const_cast<char *>("a b"), const_cast<char *>("c"), nullptr};
  char *line = shell_quote_argv(argv);
  EXPECT_STREQ(line, "'a b' c");
  free(line);
  // An argument list with nothing before its null end gives an empty string, which is still the
  // caller's to free.
  char *empty[] = {nullptr};
  line = shell_quote_argv(empty);
  EXPECT_STREQ(line, "");
  free(line);
}

TEST(Quoting, ProperNames) {
  const char *name = "Bruno";
  // This compares addresses, not text: with no translation the argument itself comes back.
  EXPECT_EQ(proper_name(name), name) << "untranslated: the very name";
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const char *ascii = "Francois";
  EXPECT_STREQ(proper_name_utf8(ascii, "Fran\xc3\xa7ois"), "Fran\xc3\xa7ois");
  setlocale(LC_CTYPE, "C");
  const char *shown = proper_name_utf8(ascii, "Fran\xc3\xa7ois");
  // The C locale has no c with cedilla, so either the plain ASCII name or a converted one with a
  // question mark is accepted.
  EXPECT_TRUE(strcmp(shown, "Francois") == 0 || strcmp(shown, "Fran?ois") == 0) << shown;
  // The result is freed only when it is not the argument, which is a string literal.
  if (shown != ascii) free(const_cast<char *>(shown));
}
