// Reading PO text: comment classification, flags, the lexer's escapes and positions, the grammar's entries,
// its errors and recovery, duplicates, charsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "po_gram.h"
#include "support/catalog_support.h"

using namespace cttest;

namespace {

// Reads PO text and checks the messages that come out: their fields, references, positions and the
// reports made on the way. A read runs under a capture that collects its reports, and its result
// is held here, where the destructor frees the whole list; a copy would free it twice. list() and
// at() look at the first domain alone. The later tests read one text in two ways, with
// po_lex_utf8_fast_path off and on or cut into blocks at different places, and demand equal
// results. That flag is global and has to be true again when such a test ends.
struct read_result {
  msgdomain_list_ty *mdlp;
  ~read_result() { msgdomain_list_free(mdlp); }
  message_list_ty *list() const { return mdlp->item[0]->messages; }
  message_ty *at(size_t i) const { return list()->item[i]; }
};

TEST(References, CommentForms) {
  struct {
    const char *comment;
    // A reference without a line number is expected as the largest size_t, the value that -1
    // converts to.
    std::vector<std::pair<std::string, size_t>> refs;
  } cases[] = {
      {"#: a.c:10 b.c:20", {{"a.c", 10}, {"b.c", 20}}},
      {"#: a.c : 10", {{"a.c", 10}}},
      {"#: a.c: 10", {{"a.c", 10}}},
      {"#: a.c", {{"a.c", static_cast<size_t>(-1)}}},
      {"#: x:1:2", {{"x:1", 2}}},
      {"# File: a.c, line: 12", {{"a.c", 12}}},
      {"# File: a.c, line number: 12", {{"a.c", 12}}},
  };
  for (const auto &c : cases) {
    capture cap;
    read_result r{read_text(std::string(c.comment) + "\nmsgid \"x\"\nmsgstr \"y\"\n")};
    ASSERT_EQ(r.list()->nitems, 1u) << c.comment;
    message_ty *mp = r.at(0);
    ASSERT_EQ(mp->filepos_count, c.refs.size()) << c.comment;
    for (size_t i = 0; i < c.refs.size(); ++i) {
      EXPECT_EQ(mp->filepos[i].file_name, c.refs[i].first) << c.comment;
      EXPECT_EQ(mp->filepos[i].line_number, c.refs[i].second) << c.comment;
    }
  }
}

// Gives one "file:line " per reference, with a blank after the last one too, which the expected
// strings must repeat. The cast to long shows a missing line number as -1.
std::string references_of(const message_ty *mp) {
  std::string refs;
  for (size_t k = 0; k < mp->filepos_count; ++k)
    refs += std::string(mp->filepos[k].file_name) + ":" +
            std::to_string(static_cast<long>(mp->filepos[k].line_number)) + " ";
  return refs;
}

TEST(References, RepeatsDroppedInTheOrderOfFirstAppearance) {
  // The two strings hold the same 100 references but place the blank differently: in front of each
  // for the PO comment, behind each to match references_of.
  std::string many_in, many_out;
  for (int i = 0; i < 100; ++i) many_in += " m.c:" + std::to_string(i);
  for (int i = 0; i < 100; ++i) many_out += "m.c:" + std::to_string(i) + " ";
  struct {
    std::string comments, refs;
  } cases[] = {
      {"#: a.c:3 a.c:3 a.c:4\n", "a.c:3 a.c:4 "},
      {"#: b.c:2 a.c:1 b.c:2\n#: a.c:1 c.c\n#: c.c\n", "b.c:2 a.c:1 c.c:-1 "},
      {"#: a.c:1 a.b:1 a.c:10 a.c:1 a.b:10\n", "a.c:1 a.b:1 a.c:10 a.b:10 "},
      {"#:" + many_in + "\n#:" + many_in + "\n", many_out},
      // A repeated entry brings its references to the first one.
      {"#: a.c:1 b.c:1\nmsgid \"x\"\nmsgstr \"y\"\n#: b.c:1 c.c:1" + many_in + "\n", "a.c:1 b.c:1 c.c:1 " + many_out},
  };
  for (const auto &c : cases) {
    capture cap;
    // The last row already contains a full entry "x", so the entry appended here is its duplicate.
    // The two must merge into one message, with the references of the first entry leading.
    read_result r{read_text(c.comments + "msgid \"x\"\nmsgstr \"y\"\n")};
    ASSERT_EQ(r.list()->nitems, 1u) << c.comments;
    EXPECT_EQ(references_of(r.at(0)), c.refs) << c.comments;
    // A copy holds the same references in the same order.
    message_ty *copy = message_copy(r.at(0));
    // Comparing the copy as well catches a message_copy that loses references or changes their
    // order.
    EXPECT_EQ(references_of(copy), c.refs) << c.comments;
    message_free(copy);
  }
}

// Guards the cost of dropping repeats by counting probes instead of measuring time, so the outcome
// does not depend on the speed of the machine.
TEST(References, RepeatsDroppedInStepsThatGrowWithTheReferences) {
  // One entry whose references each come twice, on two lines: 1x to 8x.
  size_t previous = 0;
  for (int n = 2000; n <= 16000; n *= 2) {
    std::string line = "#:";
    for (int i = 0; i < n; ++i) line += " f.c:" + std::to_string(i);
    capture cap;
    // The counter is global and keeps running, so the cost of one read is the difference between
    // two readings.
    const size_t before = filepos_probes;
    read_result r{read_text(line + "\n" + line + "\nmsgid \"x\"\nmsgstr \"y\"\n")};
    const size_t probes = filepos_probes - before;
    ASSERT_EQ(r.at(0)->filepos_count, static_cast<size_t>(n));
    // The text holds 2n references, of which n are kept, and up to 4 probes are allowed for each
    // one read. For n = 2000 that is at most 16000 probes.
    EXPECT_LE(probes, 4u * 2 * static_cast<size_t>(n)) << n;
    if (previous != 0) {
      // n doubles from round to round, so linear work gives a ratio near 2 and quadratic work one
      // near 4. The limit of 2.5 separates them; the first round has nothing to compare with.
      EXPECT_LT(static_cast<double>(probes) / static_cast<double>(previous), 2.5) << n;
    }
    previous = probes;
  }
}

TEST(Comments, TranslatorAndExtracted) {
  capture cap;
  // The blank before the colon in "line : 12" keeps the first line from being taken as a
  // reference, so it stays a translator comment. One blank after the marker is dropped: "#. note"
  // and "#.note" both give "note", and "#  two" keeps its second blank.
  read_result r{read_text("# File: a.c, line : 12\n#. note\n#.note\n#  two\nmsgid \"x\"\nmsgstr \"\"\n")};
  message_ty *mp = r.at(0);
  ASSERT_NE(mp->comment, nullptr);
  ASSERT_EQ(mp->comment->nitems, 2u);
  EXPECT_STREQ(mp->comment->item[0], "File: a.c, line : 12");
  EXPECT_STREQ(mp->comment->item[1], " two");
  ASSERT_EQ(mp->comment_dot->nitems, 2u);
  EXPECT_STREQ(mp->comment_dot->item[0], "note");
  EXPECT_STREQ(mp->comment_dot->item[1], "note");
}

TEST(Flags, Words) {
  auto flags = [](const char *text) {
    bool fuzzy;
    enum is_format formats[NFORMATS];
    enum is_wrap wrap;
    // The three outputs are uninitialised here, so the parser has to set them all, including the
    // formats that the text does not mention.
    po_parse_comment_special(text, &fuzzy, formats, &wrap);
    // The array ends with the lambda, so its contents are copied into a vector before returning.
    return std::make_tuple(fuzzy, std::vector<enum is_format>(formats, formats + NFORMATS), wrap);
  };
  auto [fuzzy, formats, wrap] = flags(" fuzzy, c-format");
  EXPECT_TRUE(fuzzy);
  // The fixed indexes here and below (0, 9, 12 and 16) are positions in the table of formats.
  // Inserting a format ahead of them shifts them, and these lines must follow.
  EXPECT_EQ(formats[0], yes);
  EXPECT_EQ(std::get<1>(flags(" no-c-format"))[0], no);
  EXPECT_EQ(std::get<1>(flags(" possible-java-format"))[9], possible);
  EXPECT_EQ(std::get<1>(flags(" impossible-object-pascal-format"))[12], impossible);
  EXPECT_EQ(std::get<1>(flags(" no-perl-brace-format"))[16], no);
  auto none = std::get<1>(flags(" no-format"));
  // "no-format" names no language, so it must not be read as switching formats off: the entries
  // stay undecided.
  for (auto v : none) EXPECT_EQ(v, undecided);
  EXPECT_EQ(std::get<2>(flags("no-wrap")), wrap_no);
  EXPECT_EQ(std::get<2>(flags("wrap")), wrap_yes);

  capture cap;
  read_result r{read_text("#, fuzzy\n#, c-format\nmsgid \"x\"\nmsgstr \"y\"\n")};
  // A second "#," line replaces the first instead of adding to it, so fuzzy is lost and c-format
  // remains.
  EXPECT_FALSE(r.at(0)->is_fuzzy);
  EXPECT_EQ(r.at(0)->is_format[0], yes);
}

// A hex escape takes as many digits as follow and keeps the low eight bits: \x414 is 0x414, which
// leaves 0x14. After an invalid escape the backslash becomes a blank and the character behind it
// is kept, so \8 reads as " 8".
TEST(Lexer, EscapesAndContinuations) {
  struct {
    const char *source;  // the string's contents as written
    std::string value;
    const char *report;  // null: none
  } cases[] = {
      {"a\\\nb", "ab", nullptr},
      {"\\x41\\x4a", "AJ", nullptr},
      {"\\x414", "\x14", nullptr},
      {"\\101", "A", nullptr},
      {"\\8", " 8", "invalid control sequence"},
      {"\\x", " x", "invalid control sequence"},
      {"\\x\\n", " x\n", "invalid control sequence"},
      {"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"", "\a\b\f\n\r\t\v\\\"", nullptr},
      {"\\004", "\x04", "context separator <EOT> within string"},
  };
  for (const auto &c : cases) {
    capture cap;
    read_result r{read_text(std::string("msgid \"x\"\nmsgstr \"") + c.source + "\"\n")};
    ASSERT_EQ(r.list()->nitems, 1u) << c.source;
    EXPECT_EQ(std::string(r.at(0)->msgstr), c.value) << c.source;
    if (c.report != nullptr) EXPECT_EQ(cap.count(c.report), 1u) << c.source << "\n" << cap.all();
    else EXPECT_TRUE(reports().empty()) << c.source << "\n" << cap.all();
  }
  // The continuation keeps the line count right.
  capture cap;
  read_result r{read_text("msgid \"a\\\nb\"\nmsgstr \"c\"\nmsgid \"d\"\nmsgstr \"e\"\n")};
  EXPECT_EQ(r.at(1)->pos.line_number, 5u);
}

// A stream that cannot be read (here a directory) is a fatal error, reported once.
TEST(Lexer, ReadErrorIsFatal) {
  FILE *fp = fopen("/", "r");
  ASSERT_NE(fp, nullptr);
  capture cap;
  msgdomain_list_ty *mdlp = read_catalog_stream(fp, "dir.po", "dir.po", &input_format_po);
  fclose(fp);
  // The text after the colon depends on the system's error message, so just the part before it is
  // matched.
  EXPECT_EQ(cap.count("error while reading \"dir.po\": "), 1u) << cap.all();
  EXPECT_EQ(reports().at(0).severity, PO_SEVERITY_FATAL_ERROR);
  // Even after a fatal error the reader returns a list, since the capture keeps the error from
  // ending the program, and the list still has to be freed.
  msgdomain_list_free(mdlp);
}

TEST(Lexer, ObsoleteAndPreviousLines) {
  capture cap;
  read_result r{
      read_text("#~| msgid \"old\"\n#~ msgid \"x\"\n#~ msgstr \"y\"\n\n#| msgid \"p\"\nmsgid \"z\"\nmsgstr \"w\"\n")};
  ASSERT_EQ(r.list()->nitems, 2u) << cap.all();
  EXPECT_TRUE(r.at(0)->obsolete);
  EXPECT_STREQ(r.at(0)->prev_msgid, "old");
  EXPECT_FALSE(r.at(1)->obsolete);
  EXPECT_STREQ(r.at(1)->prev_msgid, "p");
  EXPECT_TRUE(reports().empty()) << cap.all();

  capture cap2;
  // Lines starting with "#|" carry earlier msgid text, so msgstr is not a keyword there.
  read_result r2{read_text("#| msgstr \"x\"\nmsgid \"a\"\nmsgstr \"b\"\n")};
  EXPECT_EQ(cap2.count("keyword \"msgstr\" unknown"), 1u) << cap2.all();
}

TEST(Grammar, Entries) {
  capture cap;
  read_result r{
      read_text("msgid \"a\"\n\"b\"\nmsgstr \"\"\n\nmsgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"f0\"\n"
                "msgstr[1] \"f1\"\n\nmsgctxt \"c\"\nmsgid \"a\"\nmsgstr \"ctx\"\n")};
  ASSERT_EQ(r.list()->nitems, 3u) << cap.all();
  EXPECT_STREQ(r.at(0)->msgid, "ab");
  // The length counts the closing NUL, so an empty msgstr has length 1.
  EXPECT_EQ(r.at(0)->msgstr_len, 1u);
  EXPECT_STREQ(r.at(1)->msgid_plural, "many");
  // Plural forms lie one after another, each ended by a NUL: "f0" and "f1" take 3 bytes apiece, 6
  // in all. Both strings are built with a length because a plain C string would stop after "f0".
  EXPECT_EQ(std::string(r.at(1)->msgstr, r.at(1)->msgstr_len), std::string("f0\0f1\0", 6));
  EXPECT_STREQ(r.at(2)->msgctxt, "c");
  EXPECT_EQ(message_list_search(r.list(), nullptr, "ab"), r.at(0));
  EXPECT_EQ(message_list_search(r.list(), "c", "a"), r.at(2));
  // Context is part of the key. The msgid "a" exists under context "c" alone, so a search without
  // a context must miss it.
  EXPECT_EQ(message_list_search(r.list(), nullptr, "a"), nullptr);
  EXPECT_TRUE(reports().empty()) << cap.all();
  // The position is that of the msgstr keyword.
  EXPECT_EQ(r.at(0)->pos.line_number, 3u);
}

TEST(Grammar, SemanticErrors) {
  struct {
    const char *text;
    const char *report;
    // The number of messages still delivered despite the error: an entry without its msgstr is
    // lost, while one with wrong plural indexes is kept.
    size_t delivered;
  } cases[] = {
      {"msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[1] \"x\"\nmsgstr[2] \"y\"\n", "first plural form has nonzero index", 1},
      {"msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"x\"\nmsgstr[2] \"y\"\n", "plural form has wrong index", 1},
      {"msgid \"a\"\nmsgid_plural \"b\"\n", "missing `msgstr[]' section", 0},
      {"msgid \"a\"\nmsgstr[0] \"b\"\n", "missing `msgid_plural' section", 0},
      {"msgid \"a\"\n", "missing `msgstr' section", 0},
      {"\"stray\"\nmsgid \"a\"\nmsgstr \"b\"\n", "syntax error", 1},
      {"#~ msgid \"a\"\nmsgstr \"b\"\n", "inconsistent use of #~", 1},
      {"domain \"d\"\nmsgid \"a\"\nmsgstr \"b\"\nmsgid \"a\"\nmsgstr \"c\"\n", "duplicate message definition", 1},
  };
  for (const auto &c : cases) {
    capture cap;
    read_result r{read_text(c.text)};
    // At least one, not exactly one, because some errors are reported at more than one token.
    EXPECT_GE(cap.count(c.report), 1u) << c.text << "\n" << cap.all();
    size_t total = 0;
    // The row with a domain line puts its message outside the first domain, so the sum runs over
    // every domain instead of using list().
    for (size_t k = 0; k < r.mdlp->nitems; ++k) total += r.mdlp->item[k]->messages->nitems;
    EXPECT_EQ(total, c.delivered) << c.text;
  }
  // "#~" on the msgid line only: reported at the msgstr keyword and at its string.
  capture cap;
  read_result r{read_text("#~ msgid \"a\"\nmsgstr \"b\"\n")};
  EXPECT_EQ(cap.count("inconsistent use of #~"), 2u) << cap.all();
  // The entry counts as obsolete although its msgstr line lacks the marker.
  EXPECT_TRUE(r.at(0)->obsolete);
}

// A duplicate reports once and merges its comments, references and flags into the first definition, whose
// own repeated references collapse; the index stays usable.
TEST(Reader, DuplicateMergesIntoTheFirst) {
  capture cap;
  read_result r{
      read_text("# first\n#: a.c:3 a.c:3 a.c:4\nmsgid \"a\"\nmsgstr \"b\"\n\n# second\n#: a.c:4 b.c:1\n"
                "#, fuzzy\nmsgid \"a\"\nmsgstr \"c\"\n\nmsgid \"d\"\n\"e\"\n\"f\"\nmsgstr \"g\"\n")};
  ASSERT_EQ(r.list()->nitems, 2u) << cap.all();
  EXPECT_EQ(cap.count("duplicate message definition"), 1u) << cap.all();
  message_ty *mp = r.at(0);
  EXPECT_STREQ(mp->msgstr, "b");
  ASSERT_NE(mp->comment, nullptr);
  ASSERT_EQ(mp->comment->nitems, 2u);
  EXPECT_STREQ(mp->comment->item[1], "second");
  std::string refs;
  for (size_t k = 0; k < mp->filepos_count; ++k)
    refs += std::string(mp->filepos[k].file_name) + ":" + std::to_string(mp->filepos[k].line_number) + " ";
  // The reads give 3, 3, 4 and then 4 from a.c and 1 from b.c. With both repeats dropped, three
  // references are left in order of appearance.
  EXPECT_EQ(refs, "a.c:3 a.c:4 b.c:1 ");
  // The flag stands on the second definition alone, so it can only have come through the merge.
  EXPECT_TRUE(mp->is_fuzzy);
  EXPECT_EQ(message_list_search(r.list(), nullptr, "a"), mp);
  // An entry read after the duplicate must still be found under its joined msgid, which shows that
  // the merge left the index in order.
  EXPECT_EQ(message_list_search(r.list(), nullptr, "def"), r.at(1));
}

TEST(Grammar, RecoveryReportsOnceUntilThreeTokens) {
  capture cap;
  read_result r{read_text("] ] ] ]\nmsgid \"a\"\nmsgstr \"b\"\n[ [\nmsgid \"c\"\nmsgstr \"d\"\n")};
  // The four brackets at the start make one report. The entry after them has four tokens, more
  // than the three that end recovery, so the next run of brackets is reported again.
  EXPECT_EQ(cap.count("syntax error"), 2u) << cap.all();
  EXPECT_EQ(r.list()->nitems, 2u);
  // A thousand syntax errors are reported, never fatal under the caller's handler.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "msgid \"a" + std::to_string(i) + "\"\nmsgstr ]\n";
  capture cap2;
  read_result r2{read_text(text)};
  // Between two wrong brackets stand exactly three good tokens (msgid, its string, msgstr), just
  // enough to end recovery, so none of the thousand errors is swallowed.
  EXPECT_EQ(cap2.count("syntax error"), 1000u);
}

TEST(Grammar, EmptyAndTruncated) {
  capture cap;
  read_result r{read_text("")};
  // Empty input still yields a first domain with an empty list, which list() relies on.
  EXPECT_EQ(r.list()->nitems, 0u);
  EXPECT_TRUE(reports().empty());
  capture cap2;
  read_result r2{read_text("msgid \"abc")};
  EXPECT_EQ(cap2.count("end-of-file within string"), 1u) << cap2.all();
  capture cap3;
  read_result r3{read_text("msgid \"abc\nmsgstr \"\"\n")};
  EXPECT_EQ(cap3.count("end-of-line within string"), 1u) << cap3.all();
}

TEST(Charset, Names) {
  EXPECT_STREQ(po_charset_canonicalize("utf-8"), "UTF-8");
  // Canonical names are compared by address, not by text. A charset has to go through
  // po_charset_canonicalize before it is compared with po_charset_utf8 or given to the other
  // charset functions.
  EXPECT_EQ(po_charset_canonicalize("utf-8"), po_charset_utf8);
  EXPECT_STREQ(po_charset_canonicalize("ISO_8859-1"), "ISO-8859-1");
  EXPECT_STREQ(po_charset_canonicalize("us-ascii"), "ASCII");
  // An unknown name gives null, and "latin1" is not among the known aliases.
  EXPECT_EQ(po_charset_canonicalize("latin1"), nullptr);
  EXPECT_FALSE(po_charset_ascii_compatible(po_charset_canonicalize("SHIFT_JIS")));
  EXPECT_TRUE(po_is_charset_weird_cjk(po_charset_canonicalize("big5")));
  EXPECT_EQ(po_charset_character_iterator(po_charset_canonicalize("EUC-JP"))("\x8f\xa1\xa1"), 3u);
  EXPECT_EQ(po_charset_character_iterator(po_charset_utf8)("\xe2\x82\xac"), 3u);

  auto header = [](const char *charset) {
    return std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=") + charset + "\\n\"\n";
  };
  {
    capture cap;
    // The placeholder CHARSET is accepted in a template. The file name passed here decides: the
    // same header is reported below under "x.po".
    read_result r{read_text(header("CHARSET"), "x.pot")};
    EXPECT_TRUE(reports().empty()) << cap.all();
  }
  {
    capture cap;
    read_result r{read_text(header("CHARSET"), "x.po")};
    EXPECT_EQ(cap.count("is not a portable encoding name"), 1u) << cap.all();
  }
  {
    capture cap;
    read_result r{read_text("msgid \"\"\nmsgstr \"Project-Id-Version: x\\n\"\n", "x.po")};
    EXPECT_EQ(cap.count("Charset missing in header"), 1u) << cap.all();
  }
}

TEST(Charset, Big5BackslashSecondByte) {
  // 0xA5 0x5C is one BIG5 character; its second byte must not start an escape.
  std::string text =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=BIG5\\n\"\n\nmsgid \"a\"\nmsgstr \"\xa5\x5c\"\n";
  {
    capture cap;
    read_result r{read_text(text)};
    ASSERT_EQ(r.list()->nitems, 2u) << cap.all();
    EXPECT_EQ(std::string(r.at(1)->msgstr), "\xa5\x5c");
    EXPECT_TRUE(reports().empty()) << cap.all();
  }
  // The variable changes how the lexer treats the second byte, so the same text must now read
  // differently. It applies to the whole process and is removed at the end to leave later tests
  // alone.
  setenv("OLD_PO_FILE_INPUT", "1", 1);
  {
    capture cap;
    read_result r{read_text(text)};
    EXPECT_NE(std::string(r.at(1)->msgstr), "\xa5\x5c");
  }
  unsetenv("OLD_PO_FILE_INPUT");
}

// The UTF-8 fast path yields exactly what converting character by character yields.
TEST(Charset, Utf8FastPathMatchesConversion) {
  std::string header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  // A fixed seed makes the texts the same in every run, so a failing one can be reproduced. The
  // unsigned arithmetic wraps by definition.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245 + 12345;
    // The higher bits are used because the low bits of such a generator repeat after a short
    // cycle.
    return (seed >> 16) & 0xFF;
  };
  static const unsigned char kBytes[] = {'a',  ' ',  '\n', '"',  '\\', 0x80, 0xBF, 0xC2, 0xC0, 0xDF, 0xE0,
                                         0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x90, 0x8F};
  for (int round = 0; round < 300; ++round) {
    std::string body = "msgid \"x\"\nmsgstr \"";
    int n = 1 + static_cast<int>(next() % 12);
    for (int i = 0; i < n; ++i) body += static_cast<char>(kBytes[next() % sizeof kBytes]);
    // A sound entry follows the random bytes, so a difference in how the two paths recover or
    // count lines shows up in its text or position.
    body += "\"\n#: after.c:1\nmsgid \"y\"\nmsgstr \"z\"\n";
    std::string results[2];
    for (int fast = 0; fast < 2; ++fast) {
      po_lex_utf8_fast_path = fast != 0;
      capture cap;
      read_result r{read_text(header + body)};
      std::string s;
      for (size_t j = 0; j < r.list()->nitems; ++j)
        s += std::string(r.at(j)->msgstr) + "@" + std::to_string(r.at(j)->pos.line_number) + ";";
      for (const report &rep : reports())
        s += rep.text + ":" + std::to_string(rep.line) + ":" + std::to_string(rep.column) + ";";
      results[fast] = s;
    }
    // The loop leaves the flag true, but setting it again here keeps that independent of the
    // loop's order.
    po_lex_utf8_fast_path = true;
    EXPECT_EQ(results[0], results[1]) << body;
  }
}

// Everything a read yields, for comparing two ways of reading the same text.
std::string describe_read(const std::string &text) {
  capture cap;
  read_result r{read_text(text)};
  std::string s;
  // Null and empty must stay distinct in the description: a null field gives "null|" and an empty
  // one just "|".
  auto add = [&s](const char *p) { s += p != nullptr ? std::string(p) + "|" : std::string("null|"); };
  for (size_t j = 0; j < r.list()->nitems; ++j) {
    message_ty *mp = r.at(j);
    add(mp->msgctxt);
    add(mp->msgid);
    add(mp->msgid_plural);
    add(mp->prev_msgid);
    // The length is passed so that plural forms behind the first NUL take part in the comparison.
    s += std::string(mp->msgstr, mp->msgstr_len) + "@" + std::to_string(mp->pos.line_number) +
         (mp->obsolete ? "~" : "") + (mp->is_fuzzy ? "f" : "") + std::to_string(mp->is_format[0]) + ";";
    for (const string_list_ty *list : {mp->comment, mp->comment_dot})
      for (size_t k = 0; list != nullptr && k < list->nitems; ++k) add(list->item[k]);
    for (size_t k = 0; k < mp->filepos_count; ++k)
      s += std::string(mp->filepos[k].file_name) + ":" + std::to_string(mp->filepos[k].line_number) + ";";
  }
  for (const report &rep : reports())
    s += rep.text + ":" + std::to_string(rep.line) + ":" + std::to_string(rep.column) + ";";
  return s;
}

std::string with_and_without_shortcuts(const std::string &text, std::string *slow) {
  // The flag has to be set before the read begins. The slow result goes out through the pointer
  // and the fast one is returned, with the flag left at true.
  po_lex_utf8_fast_path = false;
  *slow = describe_read(text);
  po_lex_utf8_fast_path = true;
  return describe_read(text);
}

// Runs of bytes taken at once (strings, comments, blanks, keywords, numbers, in every kind of charset) yield
// exactly what reading character by character yields, with the same reports and positions.
TEST(Charset, ShortcutsMatchCharacterByCharacter) {
  // The null entry stands for a text without a header entry, so no charset is declared.
  static const char *const kCharsets[] = {"UTF-8", "ISO-8859-1", "KOI8-R", "EUC-JP", "BIG5", "SHIFT_JIS", nullptr};
  static const char *const kPieces[] = {"msgid ",
                                        "msgstr ",
                                        "msgctxt ",
                                        "msgid_plural ",
                                        "msgstr[0] ",
                                        "msgstr[1] ",
                                        "\"",
                                        "\\",
                                        "\\n",
                                        "\\\n",
                                        "\n",
                                        " ",
                                        "\t",
                                        "\r",
                                        "#",
                                        "#~ ",
                                        "#| ",
                                        "#. ",
                                        "#: a.c:1 ",
                                        "#, fuzzy, c-format",
                                        "[",
                                        "]",
                                        "7",
                                        "ab",
                                        "\x04",
                                        "\xc3\xa9",
                                        "\xe6\x97\xa5",
                                        "\xa4\xa2",
                                        "\xa5\x5c",
                                        "\x81\x5c",
                                        "\x8e\xa1",
                                        "\xff",
                                        "\x80",
                                        "\xc3",
                                        "\xe0\x80",
                                        "\xf0\x9f\x98\x80",
                                        "\xed\xa0\x80",
                                        "\xf4\x90\x80\x80",
                                        "\xf6\x92\x8c\x93",
                                        "\xfb",
                                        "\xf8\x88\x80\x80\x80",
                                        "\xfd\xbf\xbf\xbf\xbf\xbf",
                                        "\xfe"};
  uint32_t seed = 4711;
  auto next = [&]() {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  for (const char *charset : kCharsets) {
    std::string header = charset == nullptr ? ""
                                            : std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=") +
                                                  charset + "\\n\"\n\n";
    for (int round = 0; round < 150; ++round) {
      // Even rounds begin inside an open msgstr, so the pieces first meet the string reader. Odd
      // rounds begin at the start of an entry, where they meet the grammar and the comments.
      std::string body = round % 2 == 0 ? "# note\n#: a.c:3\nmsgid \"x\"\nmsgstr \"" : "";
      int n = 1 + static_cast<int>(next() % 30);
      for (int i = 0; i < n; ++i) body += kPieces[next() % (sizeof kPieces / sizeof kPieces[0])];
      body += "\"\n#: after.c:1\nmsgid \"y\"\nmsgstr \"z\"\n";
      std::string slow;
      std::string fast = with_and_without_shortcuts(header + body, &slow);
      EXPECT_EQ(fast, slow) << (charset != nullptr ? charset : "no charset") << ": " << body;
    }
  }
  po_lex_utf8_fast_path = true;
}

// A character cut by the end of a block of input is read whole.
TEST(Charset, CharactersAcrossInputBlocks) {
  std::string header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (size_t shift = 0; shift < 4; ++shift) {
    // The header's length cancels out, so the four characters of the "#." line start at byte 65522
    // + shift and take 12 bytes. With shift 2 they end exactly at the 65536-byte block; with shift
    // 3 the last one is cut after two of its three bytes.
    std::string filler(65536 - header.size() - 20 + shift, 'a');
    for (size_t i = 0; i < filler.size(); i += 37) filler[i] = ' ';
    std::string text = header + "# " + filler + "\n#. \xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\n" +
                       "msgid \"x\"\nmsgstr \"" + std::string(20, 'b') + "\xf0\x9f\x98\x80\xe6\x97\xa5\xc3\xa9\"\n" +
                       "msgid \"\xc3\"\nmsgstr \"\\q\"\n";
    std::string slow;
    std::string fast = with_and_without_shortcuts(text, &slow);
    EXPECT_EQ(fast, slow) << shift;
    // Two equally wrong results would pass the comparison, so the characters are also looked for
    // directly.
    EXPECT_NE(fast.find("\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"), std::string::npos);
  }
}

}  // namespace

namespace {

// A stream that hands out at most `piece` bytes per read.
struct pieces {
  const std::string *text;
  size_t at, piece;
  static ssize_t read(void *cookie, char *buf, size_t size) {
    auto *p = static_cast<pieces *>(cookie);
    // The last term is what remains of the text. It reaches 0 at the end, and a read of 0 bytes
    // tells the stream that the file is over.
    size_t n = std::min({size, p->piece, p->text->size() - p->at});
    memcpy(buf, p->text->data() + p->at, n);
    p->at += n;
    return static_cast<ssize_t>(n);
  }
};

// The catalog as written, with what was reported while reading.
std::string read_in_pieces(const std::string &text, size_t piece) {
  capture cap;
  // A piece of 0 stands for no limit. One more than the text's size is never the smallest term in
  // read, and it stays above 0 even for an empty text.
  pieces state{&text, 0, piece == 0 ? text.size() + 1 : piece};
  // The stream keeps a pointer to state, which must therefore outlive it. There is no close
  // function, so fclose leaves state alone.
  FILE *fp = fopencookie(&state, "r", cookie_io_functions_t{pieces::read, nullptr, nullptr, nullptr});
  msgdomain_list_ty *mdlp = read_catalog_stream(fp, "pieces.po", "pieces.po", &input_format_po);
  fclose(fp);
  std::string out = write_text(mdlp) + cap.all();
  msgdomain_list_free(mdlp);
  return out;
}

// The same catalog and reports for every piece size, and wherever the reader's blocks end: here inside an
// escape, between the bytes of a character and beside byte 0xFF in a one-byte charset.
TEST(Reader, SameCatalogForEveryPieceSizeAndBlockEnd) {
  const std::string bodies[] = {
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
      "msgid \"a\\tb\\\"c\\\\d\"\nmsgstr \"\xf6\xef\xe9\xfc\xff\\t\\\"\\\\\xff\"\n\n"
      "msgid \"next\"\nmsgstr \"\xff\"\n\nmsgid \"last\"\nmsgstr \"\\q\xff\"\n",
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgid \"a\\tb\\\"c\\\\d\"\nmsgstr \"\xc3\xb6\xc3\xaf\xc3\xa9\xc3\xbc\xc3\xbf\\t\\\"\\\\\xe6\x97\xa5\"\n\n"
      "msgid \"next\"\nmsgstr \"\xf0\x9f\x98\x80\"\n\nmsgid \"last\"\nmsgstr \"\\q\xc3\"\n",
  };
  for (const std::string &body : bodies) {
    std::string reference = read_in_pieces(body, 0);
    // Without this check, reads that all failed in the same way would count as equal.
    EXPECT_NE(reference.find("msgid \"next\""), std::string::npos) << reference;
    // Pieces of one byte split each escape and each character of several bytes between reads.
    for (size_t piece : {1, 7, 4096}) EXPECT_EQ(read_in_pieces(body, piece), reference) << piece;
    // A comment in front moves the end of the 64 KiB input block across every byte of the entries.
    size_t header_end = body.find("\n\n") + 2;
    auto with_comment = [&](size_t length) {
      return body.substr(0, header_end) + "# " + std::string(length, 'x') + "\n" + body.substr(header_end);
    };
    // The results below contain the comment, so they are compared with a text that has a comment
    // of one x, not with the reference above.
    std::string short_comment = read_in_pieces(with_comment(1), 0);
    for (size_t at = header_end; at < body.size(); ++at) {
      // The comment adds length + 3 bytes: "# ", the x's and the newline. The byte at offset `at`
      // thus moves to offset 65536, the first one of the second block.
      size_t length = 65536 - at - 3;
      std::string got = read_in_pieces(with_comment(length), 0);
      // Cuts the long comment back to a single x, so that the block end is the one thing that
      // differs. The comment is one line in both texts, so line numbers in the reports agree.
      got.erase(got.find("# x") + 3, length - 1);
      EXPECT_EQ(got, short_comment) << at;
    }
  }
}

}  // namespace
