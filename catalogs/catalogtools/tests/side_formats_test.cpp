// The Java properties and NeXTstep strings-table readers and writers: the reading rules case by case,
// and round trips through a test-side writer and through the library's own writers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/catalog_support.h"
#include "support/side_formats.h"

namespace {
using namespace cttest;

// The length is passed along with the bytes, so text with embedded NULs, such as the two-byte
// encodings below, arrives whole. The caller frees the returned list.
msgdomain_list_ty *read_as(const std::string &text, catalog_input_format_ty format) {
  return read_side_bytes(text.data(), text.size(), format);
}

// The string is built from the reported size, not up to a NUL, and the writer's buffer is freed
// here, so callers own nothing but the string.
std::string write_as(msgdomain_list_ty *mdlp, catalog_writer *print) {
  size_t size = 0;
  char *buf = write_side_bytes(mdlp, print, &size);
  std::string result(buf, size);
  free(buf);
  return result;
}

// Looks up a message without a context. The result is null when nothing matches, and it belongs to
// the list, so it must not be used after the list is freed.
const message_ty *find(msgdomain_list_ty *mdlp, const char *msgid) {
  return message_list_search(messages(mdlp), nullptr, msgid);
}

// Puts a bar between items so that one comparison checks both their number and their order. A null
// list gives the empty string.
std::string joined(const string_list_ty *list) {
  std::string s;
  for (size_t i = 0; list != nullptr && i < list->nitems; ++i) s += std::string(i > 0 ? "|" : "") + list->item[i];
  return s;
}

TEST(PropertiesReader, EntriesAndEscapes) {
  capture c;
  // Several lines test where an entry ends: a backslash before a line end joins the next line
  // without its leading blanks, CR LF is one line end, a line of blanks gives no entry, and a
  // backslash at the end of input is dropped. The pair D83D DE00 combines to U+1F600, while a low
  // surrogate alone becomes U+FFFD.
  msgdomain_list_ty *mdlp = read_as(
      "key = value\nkey2:value2\nkey3 value3\na\\=b=c\nsp\\ =v\ncont=abc\\\n    def\n"
      "latin=caf\xe9\nesc=caf\\u00e9\nemoji=\\ud83d\\ude00\n!hidden=shown\n!blank=\n   \n"
      "path=C:\\\\\nafter=1\nlone=\\udc00\ncrlf=x\r\nend\\",
      &input_format_properties);
  struct {
    const char *msgid, *msgstr;
    bool fuzzy;
  } expected[] = {{"key", "value", false},
                  {"key2", "value2", false},
                  {"key3", "value3", false},
                  {"a=b", "c", false},
                  {"sp ", "v", false},
                  {"cont", "abcdef", false},
                  {"latin", "caf\xc3\xa9", false},
                  {"esc", "caf\xc3\xa9", false},
                  {"emoji", "\xf0\x9f\x98\x80", false},
                  {"hidden", "shown", true},
                  {"blank", "", false},
                  {"path", "C:\\", false},  // an escaped backslash before a line end is no continuation
                  {"after", "1", false},
                  {"lone", "\xef\xbf\xbd", false},
                  {"crlf", "x", false},
                  {"end", "", false}};
  // Comparing the count first catches surplus entries, which the lookups by key below would miss.
  ASSERT_EQ(messages(mdlp)->nitems, sizeof expected / sizeof *expected) << c.all();
  for (const auto &e : expected) {
    const message_ty *mp = find(mdlp, e.msgid);
    ASSERT_NE(mp, nullptr) << e.msgid;
    EXPECT_STREQ(mp->msgstr, e.msgstr) << e.msgid;
    EXPECT_EQ(mp->is_fuzzy, e.fuzzy) << e.msgid;
  }
  EXPECT_EQ(find(mdlp, "key2")->pos.line_number, 2u);
  EXPECT_TRUE(reports().empty()) << c.all();
  msgdomain_list_free(mdlp);
}

// Byte 0xFF in the one-byte forms of both readers is the letter y with diaeresis, never the end of input:
// the entries after it are read with their own keys.
TEST(SideReaders, ByteFFIsALetterNotTheEnd) {
  // Stored in a signed char and widened to int, 0xFF becomes -1, the usual value of EOF. The
  // inputs therefore place it in a value, right after an escape, in a comment and twice in a row.
  struct {
    catalog_input_format_ty format;
    const char *text;
  } cases[] = {
      {&input_format_properties, "a=\xff\nb=x\\t\\\"\xff\\\\\xff\n# \xff\nc=\xff\xff\n"},
      {&input_format_stringtable,
       "\"a\" = \"\xff\";\n\"b\" = \"x\\t\\\"\xff\\\\\xff\";\n/* \xff */\n\"c\" = \"\xff\xff\";\n"},
  };
  // Both formats must give the same result: the letter is U+00FF, which is C3 BF in UTF-8.
  const std::pair<const char *, const char *> expected[] = {
      {"a", "\xc3\xbf"}, {"b", "x\t\"\xc3\xbf\\\xc3\xbf"}, {"c", "\xc3\xbf\xc3\xbf"}};
  for (const auto &c : cases) {
    capture cap;
    msgdomain_list_ty *mdlp = read_as(c.text, c.format);
    ASSERT_EQ(messages(mdlp)->nitems, std::size(expected)) << c.text << cap.all();
    for (auto [id, str] : expected) {
      const message_ty *mp = find(mdlp, id);
      ASSERT_NE(mp, nullptr) << id;
      EXPECT_STREQ(mp->msgstr, str) << id;
    }
    EXPECT_TRUE(reports().empty()) << cap.all();
    msgdomain_list_free(mdlp);
  }
}

TEST(PropertiesReader, Comments) {
  capture c;
  // An exclamation mark line with no key and value is an ordinary comment. Valid escapes are
  // decoded in comments too, but a lone surrogate stays there as written, unlike in a value, where
  // it turns into U+FFFD.
  msgdomain_list_ty *mdlp = read_as("! note\n#. x\\u00e9\n# keep \\udc00 and caf\xe9\n#: src/a.java:12\nk=v\n",
                                    &input_format_properties);
  ASSERT_EQ(messages(mdlp)->nitems, 1u) << c.all();
  const message_ty *mp = messages(mdlp)->item[0];
  EXPECT_EQ(joined(mp->comment), "note|keep \\udc00 and caf\xc3\xa9");
  EXPECT_EQ(joined(mp->comment_dot), "x\xc3\xa9");
  ASSERT_EQ(mp->filepos_count, 1u);
  EXPECT_STREQ(mp->filepos[0].file_name, "src/a.java");
  msgdomain_list_free(mdlp);
}

TEST(PropertiesReader, BadEscapeAndDuplicates) {
  capture c;
  msgdomain_list_ty *mdlp = read_as("k=\\u12 x\nk=again\n", &input_format_properties);
  EXPECT_EQ(c.count("warning: invalid \\uxxxx syntax for Unicode character"), 1u) << c.all();
  EXPECT_EQ(c.count("duplicate message definition"), 1u) << c.all();
  // The escape needs four hex digits and meets a blank after two. The value keeps the u and goes
  // on from the blank, without the digits already read. The first definition wins over the
  // duplicate.
  EXPECT_STREQ(find(mdlp, "k")->msgstr, "u x");
  msgdomain_list_free(mdlp);
}

TEST(StringtableReader, EntriesAndEncodings) {
  capture c;
  // A key with no value is an entry with an empty msgstr, and plain words need no quotes. The
  // octal escape 101 is the letter A.
  msgdomain_list_ty *mdlp = read_as(
      "\"a\" = \"b\";\n\"alone\";\nbare = word ;\nx=y;\n\"esc\" = \"\\t\\101\\u00e9\\\"\";\n",
      &input_format_stringtable);
  ASSERT_EQ(messages(mdlp)->nitems, 5u) << c.all();
  EXPECT_STREQ(find(mdlp, "a")->msgstr, "b");
  EXPECT_STREQ(find(mdlp, "alone")->msgstr, "");
  EXPECT_EQ(find(mdlp, "alone")->pos.line_number, 2u);
  EXPECT_STREQ(find(mdlp, "bare")->msgstr, "word");
  EXPECT_STREQ(find(mdlp, "x")->msgstr, "y");
  EXPECT_STREQ(find(mdlp, "esc")->msgstr, "\tA\xc3\xa9\"");
  msgdomain_list_free(mdlp);

  // These are arrays because building a string from a bare literal would stop at the first NUL.
  // Each holds a byte-order mark and eight two-byte units, 18 bytes; the size minus one drops only
  // the terminator the compiler adds, so the little-endian text keeps the zero byte after its
  // semicolon.
  static const char le[] = "\xff\xfe\"\0k\0\"\0=\0\"\0\xe9\0\"\0;\0";
  static const char be[] = "\xfe\xff\0\"\0k\0\"\0=\0\"\0\xe9\0\"\0;";
  const std::string ucs2_le(le, sizeof le - 1), ucs2_be(be, sizeof be - 1);
  // The same entry in four encodings: both two-byte orders, UTF-8 with a mark, and one byte per
  // letter without a mark. Each must come out as the UTF-8 bytes C3 A9.
  for (const std::string &text :
       {ucs2_le, ucs2_be, std::string("\xef\xbb\xbf\"k\"=\"\xc3\xa9\";"), std::string("\"k\"=\"\xe9\";")}) {
    mdlp = read_as(text, &input_format_stringtable);
    ASSERT_EQ(messages(mdlp)->nitems, 1u) << c.all();
    EXPECT_STREQ(messages(mdlp)->item[0]->msgstr, "\xc3\xa9");
    msgdomain_list_free(mdlp);
  }
}

TEST(StringtableReader, CommentConventions) {
  capture c;
  // When the value merely repeats the key, the real translation is taken from the comment behind
  // it and marked fuzzy, so a becomes x. Entry b has a value that differs from its key, so that
  // value stands and the comment is ignored.
  msgdomain_list_ty *mdlp = read_as(
      "/* Flag: untranslated */\n\"a\" = \"a\" /* = \"x\" */;\n"
      "/* Flag: untranslated */\n\"b\" = \"c\" /* = \"x\" */;\n"
      "/* Flag: untranslated */\n\"d\" = \"d\"; // = \"y*/\"\n"
      "/* Flag: unmatched */\n\"old\" = \"gone\";\n"
      "/* Flag: c-format */\n/* Comment: for translators */\n/* File: a.c:12 */\n/* File: a.c */\n\"f\" = \"%d\";\n"
      "/* one\n   two\n three */\n\"g\" = \"h\";\n",
      &input_format_stringtable);
  EXPECT_TRUE(reports().empty()) << c.all();
  const message_ty *a = find(mdlp, "a"), *b = find(mdlp, "b"), *d = find(mdlp, "d");
  ASSERT_TRUE(a && b && d);
  EXPECT_STREQ(a->msgstr, "x");
  EXPECT_TRUE(a->is_fuzzy);
  EXPECT_STREQ(b->msgstr, "c");
  // This translation contains the mark that closes a block comment, so it sits in a line comment
  // after the semicolon.
  EXPECT_STREQ(d->msgstr, "y*/");
  EXPECT_TRUE(find(mdlp, "old")->obsolete);
  const message_ty *f = find(mdlp, "f");
  EXPECT_EQ(f->is_format[0], yes);
  EXPECT_EQ(joined(f->comment_dot), "for translators");
  // Only the File comment with a line number becomes a source reference; the one without stays an
  // ordinary comment, as checked below.
  ASSERT_EQ(f->filepos_count, 1u);
  EXPECT_STREQ(f->filepos[0].file_name, "a.c");
  EXPECT_EQ(f->filepos[0].line_number, 12u);
  EXPECT_EQ(joined(f->comment), "File: a.c");
  // A block comment of several lines is split into one item per line, with the indentation
  // removed.
  EXPECT_EQ(joined(find(mdlp, "g")->comment), "one|two|three");
  msgdomain_list_free(mdlp);
}

TEST(StringtableReader, SyntaxErrorsStopTheParse) {
  struct {
    const char *text;
    const char *report;
    // The number of entries left after the fault. An entry without its semicolon is not kept, so
    // the first case leaves none. In the second, z is already complete and stays, while the
    // well-formed pair after the comma must not be read.
    size_t entries;
  } cases[] = {{"\"a\" = \"b\"", "warning: syntax error, expected ';' after string", 0},
               {"\"z\";\n\"a\", \"b\" = \"c\";", "warning: syntax error, expected '=' or ';' after string", 1},
               {"\"a\" =", "warning: unterminated key/value pair", 0},
               {"\"a\"", "warning: unterminated key/value pair", 0},
               {"\"a\" = \"b", "warning: unterminated string", 0},
               {"= ;", "warning: syntax error", 1}};
  for (const auto &t : cases) {
    capture c;
    msgdomain_list_ty *mdlp = read_as(t.text, &input_format_stringtable);
    EXPECT_EQ(c.count(t.report), 1u) << t.text << "\n" << c.all();
    EXPECT_EQ(messages(mdlp)->nitems, t.entries) << t.text;
    msgdomain_list_free(mdlp);
  }
}

// Random keys and values with every character the escapes care about.
std::vector<std::pair<std::string, std::string>> random_entries(unsigned seed, unsigned count) {
  // The standard fixes the sequence mt19937 gives for a seed, and the remainders are taken
  // directly instead of through a library distribution, so a failing seed can be replayed
  // anywhere.
  std::mt19937 rng(seed);
  // The pieces outside ASCII are whole characters of two, three and four bytes, so joining them in
  // any order stays valid UTF-8. The comment marks are pieces of their own to make them turn up
  // often.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "0",
                                           " ",
                                           "=",
                                           ":",
                                           "#",
                                           "!",
                                           "\\",
                                           "\t",
                                           "\n",
                                           "\r",
                                           "\f",
                                           "\"",
                                           "*/",
                                           "/*",
                                           "//",
                                           ";",
                                           "\xc3\xa9",
                                           "\xe2\x82\xac",
                                           "\xf0\x9f\x98\x80",
                                           "{",
                                           "%s",
                                           "'",
                                           ","};
  std::vector<std::pair<std::string, std::string>> entries;
  for (unsigned i = 0; i < count; ++i) {
    // The prefix keeps the key from being empty, since an empty msgid is the catalog header.
    std::string key = "k" + std::to_string(i), value;
    for (unsigned n = rng() % 6; n > 0; --n) key += pieces[rng() % pieces.size()];
    // A value has one to eight pieces and is never empty, because an empty msgstr means
    // untranslated and the writers give that a form of its own.
    for (unsigned n = 1 + rng() % 8; n > 0; --n) value += pieces[rng() % pieces.size()];
    entries.push_back({key, value});
  }
  return entries;
}

// A properties writer of the test's own: every character but letters and digits as a \u escape.
std::string test_side_properties(const std::vector<std::pair<std::string, std::string>> &entries) {
  auto escape = [](const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      ucs4_t uc;
      // Decodes a whole character at a time, since the escapes name UTF-16 units and not bytes.
      // The return value is the number of bytes used, which moves the loop forward.
      int n = u8_mbtouc(&uc, reinterpret_cast<const uint8_t *>(s.data()) + i, s.size() - i);
      i += static_cast<size_t>(n);
      char buf[16];
      if (isalnum(static_cast<int>(uc)) && uc < 0x80) {
        out += static_cast<char>(uc);
      } else if (uc >= 0x10000) {
        // Characters beyond U+FFFF need a surrogate pair. For U+1F600 the offset is F600: its
        // upper bits give 3D and so D83D, its lower ten bits give 200 and so DE00.
        snprintf(buf, sizeof buf, "\\u%04X\\u%04X", 0xD800 + ((uc - 0x10000) >> 10), 0xDC00 + ((uc - 0x10000) & 0x3FF));
        out += buf;
      } else {
        snprintf(buf, sizeof buf, "\\u%04X", uc);
        out += buf;
      }
    }
    return out;
  };
  std::string text = "# generated\n";
  // Blanks and colons inside keys and values are escaped, so the bare ones written here can only
  // be the separator.
  for (const auto &e : entries) text += escape(e.first) + " : " + escape(e.second) + "\n";
  return text;
}

// A strings-table writer of the test's own: octal escapes for everything but letters and digits.
std::string test_side_stringtable(const std::vector<std::pair<std::string, std::string>> &entries) {
  auto quote = [](const std::string &s) {
    std::string out = "\"";
    // Going through unsigned char keeps bytes above 7F from turning negative, which isalnum does
    // not accept.
    for (unsigned char ch : s) {
      char buf[8];
      if (isalnum(ch)) {
        out += static_cast<char>(ch);
      } else if (ch < 0x80) {
        // Three digits are written even for small values, so a digit that follows is not taken
        // into the escape: a tab before 0 gives 011 and then a plain 0.
        snprintf(buf, sizeof buf, "\\%03o", ch);
        out += buf;
      } else {
        out += static_cast<char>(ch);  // UTF-8 bytes after the byte-order mark
      }
    }
    return out + "\"";
  };
  // The byte-order mark makes the reader take the raw bytes as UTF-8; without it they would be
  // read as one letter each.
  std::string text = "\xef\xbb\xbf// generated\n";
  // Comments, a line break and a blank are put between the tokens on purpose, so the reader has to
  // skip them in each of these places.
  for (const auto &e : entries) text += "/* c */ " + quote(e.first) + "/**/=\n\t" + quote(e.second) + " ;\n";
  return text;
}

// Compares by position, so the reader must also keep the order of the entries. A wrong count
// returns from this helper only, not from the calling test, which goes on to free its list.
void expect_entries(msgdomain_list_ty *mdlp, const std::vector<std::pair<std::string, std::string>> &entries) {
  ASSERT_EQ(messages(mdlp)->nitems, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const message_ty *mp = messages(mdlp)->item[i];
    EXPECT_EQ(mp->msgid, entries[i].first);
    EXPECT_EQ(mp->msgstr, entries[i].second) << mp->msgid;
  }
}

TEST(SideFormats, RoundTripsThroughTestSideWriters) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    auto entries = random_entries(seed, 60);
    capture c;
    msgdomain_list_ty *mdlp = read_as(test_side_properties(entries), &input_format_properties);
    expect_entries(mdlp, entries);
    msgdomain_list_free(mdlp);
    mdlp = read_as(test_side_stringtable(entries), &input_format_stringtable);
    expect_entries(mdlp, entries);
    msgdomain_list_free(mdlp);
    EXPECT_TRUE(reports().empty()) << c.all();
  }
}

TEST(SideFormats, RoundTripsThroughTheLibraryWriters) {
  for (unsigned seed = 11; seed <= 15; ++seed) {
    auto entries = random_entries(seed, 60);
    capture c;
    // The source catalog comes from the test's own text, so the library writers start from data
    // they had no part in producing.
    msgdomain_list_ty *source = read_as(test_side_properties(entries), &input_format_properties);
    std::string properties = write_as(source, msgdomain_list_print_properties);
    // Characters outside ASCII must have been written as escapes.
    for (unsigned char ch : properties) EXPECT_LT(ch, 0x80);
    msgdomain_list_ty *back = read_as(properties, &input_format_properties);
    expect_entries(back, entries);
    // Writing what was read back must give the same bytes, which also covers what expect_entries
    // does not compare, such as comments.
    EXPECT_EQ(write_as(back, msgdomain_list_print_properties), properties);
    msgdomain_list_free(back);
    // The table is written from the source and not from the list read back, so a fault in the
    // properties round trip cannot carry over into this one.
    std::string table = write_as(source, msgdomain_list_print_stringtable);
    back = read_as(table, &input_format_stringtable);
    expect_entries(back, entries);
    EXPECT_EQ(write_as(back, msgdomain_list_print_stringtable), table);
    msgdomain_list_free(back);
    msgdomain_list_free(source);
    EXPECT_TRUE(reports().empty()) << c.all();
  }
}

TEST(PropertiesWriter, Forms) {
  capture c;
  // The header declares ISO-8859-1, so byte E9 has to be converted on the way in before it can be
  // written as an escape.
  msgdomain_list_ty *mdlp = read_text(
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
      "# caf\xe9 \n#, fuzzy\nmsgid \"fz\"\nmsgstr \"x\"\n\nmsgid \"two words\"\nmsgstr \" a=b\"\n\n"
      "msgid \"untranslated\"\nmsgstr \"\"\n");
  std::string out = write_as(mdlp, msgdomain_list_print_properties);
  // The header has an empty key, so its line starts with the mark and the equals sign. The charset
  // it names changes to UTF-8, and the colon and equals sign inside the value are escaped.
  EXPECT_NE(out.find("!=Content-Type\\: text/plain; charset\\=UTF-8\\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("# caf\\u00e9 \n#, fuzzy\n!fz=x\n"), std::string::npos) << out;
  // A blank is escaped anywhere in a key, but in a value only at the start, where the reader would
  // otherwise skip it; the header line above keeps its inner blanks bare.
  EXPECT_NE(out.find("two\\ words=\\ a\\=b\n"), std::string::npos) << out;
  // The reader takes the same mark before an empty value as untranslated and not as fuzzy, so this
  // form reads back correctly.
  EXPECT_NE(out.find("!untranslated=\n"), std::string::npos) << out;
  msgdomain_list_free(mdlp);
}

TEST(StringtableWriter, Forms) {
  capture c;
  msgdomain_list_ty *mdlp = read_text(
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "#, fuzzy\nmsgid \"fz\"\nmsgstr \"x\"\n\n#, fuzzy\nmsgid \"fz2\"\nmsgstr \"x*/\"\n\n"
      "msgid \"untranslated\"\nmsgstr \"\"\n\n#~ msgid \"old\"\n#~ msgstr \"gone\"\n");
  std::string ascii = write_as(mdlp, msgdomain_list_print_stringtable);
  // A catalog of ASCII characters alone is written without a byte-order mark; the accented letter
  // at the end of this test makes one appear.
  EXPECT_NE(ascii.substr(0, 3), "\xef\xbb\xbf");
  EXPECT_NE(ascii.find("/* Flag: untranslated */\n\"fz\" = \"fz\" /* = \"x\" */;\n"), std::string::npos) << ascii;
  // The translation would close a block comment early, so it moves to a line comment. That comment
  // has to follow the semicolon, which it would otherwise swallow.
  EXPECT_NE(ascii.find("\"fz2\" = \"fz2\"; // = \"x*/\";\n"), std::string::npos) << ascii;
  EXPECT_NE(ascii.find("/* Flag: untranslated */\n\"untranslated\" = \"untranslated\";\n"), std::string::npos);
  EXPECT_NE(ascii.find("/* Flag: unmatched */\n\"old\" = \"gone\";\n"), std::string::npos) << ascii;
  msgdomain_list_free(mdlp);
  mdlp = read_text("msgid \"k\"\nmsgstr \"caf\xc3\xa9\"\n");
  EXPECT_EQ(write_as(mdlp, msgdomain_list_print_stringtable).substr(0, 3), "\xef\xbb\xbf");
  msgdomain_list_free(mdlp);
}

}  // namespace
