// Writing PO text: keyword lines, line breaking, escapes, comments and flags, obsolete entries, domains, and
// round trips through reading on real catalogs and on fixtures in several character sets.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/catalog_support.h"

using namespace cttest;

namespace {

// Drives PO text through the reader and the writer and compares the result with exact text, with a
// second round trip or with recorded hashes. Most tests build their input as a string, convert it
// with iconv when another charset is wanted, and read and write it through the support helpers.
// Diagnostics go to a capture that lives as long as the block using it, so a test can also require
// that a report does or does not appear. Two tests call smaller functions directly, for the date
// and for the format flag words.
std::string round_write(const std::string &text, size_t width = 79) {
  msgdomain_list_ty *mdlp = read_text(text);
  std::string out = write_text(mdlp, width);
  msgdomain_list_free(mdlp);
  return out;
}

TEST(Writer, KeywordLines) {
  capture cap;
  // Input and output differ where the writer normalises. A newline inside a string moves the text
  // to lines of its own, while a single one at the end does not. A leading ./ is dropped from a
  // file reference, and an obsolete entry without a translation disappears.
  struct {
    const char *in;
    const char *out;
  } cases[] = {
      {"msgid \"Hello\"\nmsgstr \"\"\n", "msgid \"Hello\"\nmsgstr \"\"\n"},
      {"msgid \"a\\nb\"\nmsgstr \"\"\n", "msgid \"\"\n\"a\\n\"\n\"b\"\nmsgstr \"\"\n"},
      {"msgid \"a\\n\"\nmsgstr \"\"\n", "msgid \"a\\n\"\nmsgstr \"\"\n"},
      {"msgid \"t\\tq\\\"b\\\\\"\nmsgstr \"\"\n", "msgid \"t\\tq\\\"b\\\\\"\nmsgstr \"\"\n"},
      {"msgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n",
       "msgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n"},
      {"#, fuzzy, c-format, no-wrap\nmsgid \"%d\"\nmsgstr \"%d\"\n",
       "#, fuzzy, c-format, no-wrap\nmsgid \"%d\"\nmsgstr \"%d\"\n"},
      {"#  two\n#. note\n#: a.c:1 ./b.c c.c:3\nmsgid \"x\"\nmsgstr \"y\"\n",
       "#  two\n#. note\n#: a.c:1 b.c c.c:3\nmsgid \"x\"\nmsgstr \"y\"\n"},
      {"#| msgid \"old\"\nmsgid \"x\"\nmsgstr \"y\"\n", "#| msgid \"old\"\nmsgid \"x\"\nmsgstr \"y\"\n"},
      {"#~ msgid \"gone\"\n#~ msgstr \"\"\n\n#~ msgid \"kept\"\n#~ msgstr \"k\"\n",
       "\n#~ msgid \"kept\"\n#~ msgstr \"k\"\n"},
      {"domain \"other\"\nmsgid \"x\"\nmsgstr \"y\"\n", "domain \"other\"\n\nmsgid \"x\"\nmsgstr \"y\"\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(round_write(c.in), c.out) << c.in;
}

TEST(Writer, BreaksAtSpacesWithinWidth) {
  capture cap;
  std::string words;
  // Ten words of 6 characters and thirty of 7, spaces included, make 270 characters. A line holds
  // at most 77 between its quotes, so at least four lines are needed.
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
  std::string out = round_write("msgid \"" + words + "\"\nmsgstr \"\"\n");
  std::istringstream lines(out);
  std::string line, joined;
  std::getline(lines, line);
  // A broken string leaves an empty string on the keyword line and starts on the next.
  EXPECT_EQ(line, "msgid \"\"");
  // Searching backwards from position 0 tests for a prefix, so the loop ends at the msgstr line.
  while (std::getline(lines, line) && line.rfind("msgstr", 0) != 0) {
    EXPECT_LE(line.size(), 79u) << line;
    // Drops the two quotes. The pieces must join to the original exactly, so the space at a break
    // has to stay in one of them.
    joined += line.substr(1, line.size() - 2);
  }
  EXPECT_EQ(joined, words);
  // No break opportunity: the long string stays on the keyword line.
  std::string solid(200, 'x');
  EXPECT_EQ(round_write("msgid \"" + solid + "\"\nmsgstr \"\"\n"), "msgid \"" + solid + "\"\nmsgstr \"\"\n");
}

TEST(Writer, ControlEscapesAreReported) {
  capture cap;
  std::string out = round_write("msgid \"x\"\nmsgstr \"ring\\a\"\n");
  // The escape is reported but still written unchanged.
  EXPECT_EQ(out, "msgid \"x\"\nmsgstr \"ring\\a\"\n");
  EXPECT_EQ(cap.count("should not contain the `\\a' escape sequence"), 1u) << cap.all();
}

TEST(Writer, NonAsciiMsgidWarnedUnlessUtf8) {
  const char *entry = "msgid \"caf\xc3\xa9\"\nmsgstr \"\"\n";
  {
    capture cap;
    // The charset in this header is the template placeholder, so the reader has no real charset
    // for the two bytes of the accented letter.
    round_write(std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CHARSET\\n\"\n\n") + entry);
    EXPECT_EQ(cap.count("The following msgid contains non-ASCII characters"), 1u) << cap.all();
  }
  {
    // A new capture empties the list, so the warning from the first block is not counted here.
    capture cap;
    std::string out = round_write(std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n") +
                                  entry);
    EXPECT_EQ(cap.count("non-ASCII"), 0u) << cap.all();
    EXPECT_NE(out.find("caf\xc3\xa9"), std::string::npos);
  }
}

TEST(Writer, DateWithZone) {
  setenv("TZ", "XXX1", 1);  // one hour behind universal time
  // The C library takes up the changed TZ through this call; the one at the end brings back the
  // normal zone for later tests.
  tzset();
  // This is 12:00 universal time on the first day of the epoch, which is 11:00 in the zone set
  // above.
  time_t noon = 12 * 3600;
  char *date = po_strftime(&noon);
  EXPECT_STREQ(date, "1970-01-01 11:00-0100");
  free(date);
  unsetenv("TZ");
  tzset();
}

// Declared ahead because line_width needs it before its definition further down.
std::string to_charset_from(const std::string &text, const char *charset);

// Display columns of a line in the file's charset.
int line_width(const std::string &line, const char *charset) {
  // Width is counted per character, not per byte: two CJK characters take six bytes in UTF-8 but
  // four columns.
  std::string utf8 = to_charset_from(line, charset);
  int width = 0;
  for (size_t i = 0; i < utf8.size();) {
    ucs4_t uc;
    int n = u8_mbtouc(&uc, reinterpret_cast<const uint8_t *>(utf8.data() + i), utf8.size() - i);
    // The charset matters because some characters are two columns wide in East Asian charsets and
    // one elsewhere.
    int w = uc_width(uc, charset);
    // Control characters have a negative width and are counted as one column.
    width += w >= 0 ? w : 1;
    i += static_cast<size_t>(n);
  }
  return width;
}

// Read, write, read: equal catalogs; a second write gives the same bytes; lines within the width where a
// break exists.
void expect_round_trip(const std::string &text, const std::string &name, const char *charset = "UTF-8") {
  capture cap;
  // Positions change with the first write; from then on the catalog and the bytes stay the same.
  msgdomain_list_ty *original = read_text(text, name.c_str());
  // The catalog compared later is read from written text, not from the original, so its positions
  // already match the writer's layout.
  msgdomain_list_ty *first = read_text(write_text(original), name.c_str());
  std::string written = write_text(first);
  msgdomain_list_ty *second = read_text(written, name.c_str());
  EXPECT_TRUE(msgdomain_list_equal(first, second, false)) << name;
  std::string rewritten = write_text(second);
  EXPECT_EQ(written, rewritten) << name;
  msgdomain_list_free(original);
  std::istringstream lines(written);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() > 79 && line[0] == '"' && line_width(line, charset) > 79) {
      // A continuation line may exceed the width only if it has no space at which it could have
      // been broken.
      EXPECT_EQ(line.find(' '), std::string::npos) << name << ": " << line;
    }
  msgdomain_list_free(first);
  msgdomain_list_free(second);
}

TEST(RoundTrip, DebianCatalogs) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(TEST_DATA_DIR) / "pingus-data/usr/share/games/pingus/data/po";
  // With an error code the check does not throw for a missing directory, and the test is skipped
  // instead.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) GTEST_SKIP() << "pingus-data is not unpacked (scripts/fetch-test-data)";
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expect_round_trip(text, entry.path().filename().string());
    files++;
  }
  // Without this lower bound an empty or half-unpacked directory would pass with nothing tested.
  EXPECT_GE(files, 20u);
}

std::string convert(const std::string &text, const char *from, const char *to) {
  iconv_t cd = iconv_open(to, from);
  const std::string &utf8 = text;
  const char *charset = to;
  // One call must fit the whole result, so the buffer allows four output bytes per input byte; the
  // extra 16 keep it from being empty for empty text.
  std::string out(utf8.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(utf8.data());
  size_t in_left = utf8.size();
  char *o = out.data();
  size_t out_left = out.size();
  // The error value covers both a character the target charset lacks and a buffer that is too
  // small. No closing call resets a shift state, which suits the stateless charsets used here.
  EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<size_t>(-1)) << charset;
  iconv_close(cd);
  // What is left of the buffer is cut off: 416 bytes with 300 left over give 116 bytes of text.
  out.resize(out.size() - out_left);
  return out;
}

std::string to_charset(const std::string &utf8, const char *charset) { return convert(utf8, "UTF-8", charset); }
std::string to_charset_from(const std::string &text, const char *charset) { return convert(text, charset, "UTF-8"); }

TEST(RoundTrip, CharsetFixtures) {
  // The BIG5 and SHIFT_JIS texts contain characters whose second byte is 0x5C, the code of a
  // backslash. Code that looked at single bytes would take it for the start of an escape.
  struct {
    const char *charset;
    const char *text;  // UTF-8
  } cases[] = {
      {"UTF-8", "Grüße aus Köln, 東京 und “Anführungszeichen” — lange Zeile mit vielen Wörtern zum Umbrechen bitte"},
      {"ISO-8859-1", "Déjà vu: une très longue phrase française qui doit être coupée à la bonne largeur de ligne"},
      {"BIG5", "許功蓋 成功 中文 許功蓋 成功 中文 許功蓋 成功 中文 許功蓋 成功 中文 許功蓋 成功 中文 許功蓋 成功"},
      {"SHIFT_JIS", "ソフト 表示 能力 ソフト 表示 能力 ソフト 表示 能力 ソフト 表示 能力 ソフト 表示 能力 ソフト"},
      {"EUC-JP", "日本語のテキスト 日本語のテキスト 日本語のテキスト 日本語のテキスト 日本語のテキスト"},
  };
  for (const auto &c : cases) {
    std::string po = std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=") + c.charset +
                     "\\n\"\n\n#: src/a.c:12\nmsgid \"Some English text that is long enough to be wrapped over two "
                     "lines of output\"\nmsgstr \"" +
                     c.text + "\"\n";
    std::string encoded = to_charset(po, c.charset);
    if (std::string(c.charset) == "BIG5" || std::string(c.charset) == "SHIFT_JIS") {
      // Searching from offset 60 passes the header's msgstr, and the 8 passes the keyword and
      // opening quote. The header's own backslash therefore cannot satisfy the test; the text has
      // none of its own, so a hit must be a second byte.
      EXPECT_NE(encoded.find('\\', encoded.find("msgstr \"", 60) + 8), std::string::npos) << "second byte 0x5C";
    }
    expect_round_trip(encoded, std::string("fixture-") + c.charset + ".po", c.charset);
    // Made only after the round trip, which has a capture of its own and resets the hooks when it
    // ends.
    capture cap;
    msgdomain_list_ty *mdlp = read_text(encoded);
    EXPECT_TRUE(reports().empty()) << c.charset << "\n" << cap.all();
    iconv_t back = iconv_open("UTF-8", c.charset);
    // Entry 0 is the header, so the fixture's message is entry 1. It is copied because iconv takes
    // a writable pointer.
    std::string stored = messages(mdlp)->item[1]->msgstr;
    char *in = stored.data();
    size_t in_left = stored.size();
    std::string utf8(stored.size() * 4, '\0');
    char *o = utf8.data();
    size_t out_left = utf8.size();
    iconv(back, &in, &in_left, &o, &out_left);
    iconv_close(back);
    utf8.resize(utf8.size() - out_left);
    EXPECT_EQ(utf8, c.text) << c.charset << "\n" << cap.all();
    msgdomain_list_free(mdlp);
  }
}

// PO quoting of a message: backslash, quote and tab escaped.
std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (char c : text)
    out += c == '\t' ? std::string("\\t") : c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

// Catalogs whose messages hold tabs, quotes, backslashes and letters up to byte 0xFF in a one-byte charset:
// each entry keeps its own msgid, nothing is reported, and what the writer gives reads and writes the same.
TEST(RoundTrip, EscapesAndHighLettersInEveryCharset) {
  // Some literals are split because a hex escape takes in each hex digit that follows, and a
  // letter such as e would become part of it. The letter with code 0xFF in ISO-8859-1 is included
  // because, as a signed char, it equals -1 and is easily mistaken for the end of input.
  const std::pair<std::string, std::string> entries[] = {
      {"Tab\there", "Tab\tl\xc3\xa0"},
      {"Say \"hi\"", "Dis \"salut\" \xc3\xb6\xc3\xaf"},
      {"Back\\slash",
       "Barre\\obliqu\xc3\xa9"
       "e \xc3\xbc"},
      {"y with diaeresis", "\xc3\xbf"},
      {"ends in it",
       "na\xc3\xaf"
       "ve \xc3\xbf\xc3\xbf"},
      {"Next", "Suivant \xc3\xbf\t\"\\"},
      {"A long message with a tab\tand \"quotes\" and a \\ that the writer has to break over lines",
       "Un long message \xc3\xbf\xc3\xbf avec une tabulation\tet des \"guillemets\" et un \\ que l'\xc3\xa9"
       "crivain doit couper \xc3\xbf na\xc3\xaf"
       "ve \xc3\xbc\xc3\xb6 \xc3\xbf"},
      {"Last", "Dernier"},
  };
  for (const char *charset : {"UTF-8", "ISO-8859-1"}) {
    SCOPED_TRACE(charset);
    std::string po = std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=") + charset + "\\n\"\n";
    for (const auto &e : entries) po += "\nmsgid " + quoted(e.first) + "\nmsgstr " + quoted(e.second) + "\n";
    capture cap;
    // Read the text, then what the writer made of it: the same entries each time, the same bytes written.
    std::string text = to_charset(po, charset), written;
    // Pass 0 reads the text built above, and pass 1 reads what pass 0 wrote.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      msgdomain_list_ty *mdlp = read_text(text);
      message_list_ty *list = messages(mdlp);
      // The extra entry is the header. The assertion also protects the indexing below from a list
      // that came out too short.
      ASSERT_EQ(list->nitems, std::size(entries) + 1) << cap.all();
      for (size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(std::string(list->item[i + 1]->msgid), to_charset(entries[i].first, charset)) << i;
        EXPECT_EQ(std::string(list->item[i + 1]->msgstr), to_charset(entries[i].second, charset)) << i;
      }
      std::string out = write_text(mdlp);
      msgdomain_list_free(mdlp);
      // Pass 0 has no earlier output to compare with.
      if (pass == 1) {
        EXPECT_EQ(out, written);
      }
      // The output becomes both the next input and the expected result.
      written = text = out;
    }
    EXPECT_TRUE(reports().empty()) << cap.all();
  }
}

}  // namespace

// Seeded random catalogs in several charsets, written plain and as HTML at several widths. The output is pinned
// by its hash, taken from the writer before it was made fast; any change to line breaking, escaping or class
// brackets shows here.
struct lcg {
  // A small generator with its own state and fixed arithmetic, so a seed gives the same numbers on
  // each platform. The recorded hashes depend on the number and order of draws, so adding,
  // removing or moving one changes the texts that follow.
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the upper 31 bits, because the low bits of such a generator repeat after short
    // periods.
    return static_cast<uint32_t>(state >> 33);
  }
  // Gives 0 to n - 1 and uses up one draw; n must not be zero.
  uint32_t below(uint32_t n) { return next() % n; }
};

std::string random_text(lcg &rng, const std::vector<std::string> &extra) {
  // The pieces are PO source text, so an escape such as \n is two characters here and becomes a
  // newline when read. The space is listed three times, which makes break opportunities more
  // frequent: 3 of 28 picks.
  static const char *const kPieces[] = {" ",   " ",   " ",   "-",   "/",     ".",     ",",     ";",  "!",    "?",
                                        "(",   ")",   "[",   "]",   "%d",    "%s",    "%5.2f", "%%", "\\\"", "\\\\",
                                        "\\t", "\\n", "\\a", "\\r", "\\001", "\\177", "x",     "'"};
  std::string s;
  // About one text in eight is empty outright. The others have up to 29 pieces, or in a quarter of
  // cases up to 119.
  uint32_t pieces = rng.below(8) == 0 ? 0 : rng.below(rng.below(4) == 0 ? 120 : 30);
  for (uint32_t i = 0; i < pieces; ++i) {
    uint32_t pick = rng.below(10);
    if (pick < 5) {
      // Usually 1 to 9 letters, but one word in ten may reach 90, longer than a normal line and
      // without a place to break.
      uint32_t len = 1 + rng.below(rng.below(10) == 0 ? 90 : 9);
      for (uint32_t k = 0; k < len; ++k) s += static_cast<char>('a' + rng.below(26));
    } else if (pick < 7 && !extra.empty()) {
      s += extra[rng.below(static_cast<uint32_t>(extra.size()))];
    } else {
      s += kPieces[rng.below(sizeof kPieces / sizeof kPieces[0])];
    }
  }
  return s;
}

std::string random_catalog(uint64_t seed, const char *charset, const std::vector<std::string> &extra) {
  lcg rng{seed};
  std::string po = std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=") + charset + "\\n\"\n\n";
  for (int i = 0; i < 150; ++i) {
    bool obsolete = rng.below(8) == 0;
    std::string lead = obsolete ? "#~ " : "";
    // No extra strings are passed, so the text is ASCII and cutting it at 40 bytes cannot split a
    // character.
    if (rng.below(3) == 0) po += "# " + random_text(rng, {}).substr(0, 40) + "\n";
    if (rng.below(3) == 0) po += "#. extracted " + std::to_string(i) + "\n";
    if (rng.below(2) == 0) {
      po += "#:";
      // Gives 0 to 11 references, so a bare reference comment can occur too.
      for (uint32_t k = rng.below(12); k > 0; --k) {
        // The line is drawn before the file, as the recorded hashes were made.
        const uint32_t line = rng.below(100000);
        // The file number is the one draw left in this expression. Two draws here could happen in
        // either order, as C++ does not fix the order of the operands.
        po += " src/file" + std::to_string(rng.below(1000)) + ".c:" + std::to_string(line);
      }
      po += "\n";
    }
    // Bits 1, 2 and 4 switch the flags independently: a draw of 3 gives fuzzy and c-format.
    uint32_t flags = rng.below(16);
    if (flags & 1) po += "#, fuzzy\n";
    if (flags & 2) po += "#, c-format\n";
    if (flags & 4) po += "#, no-wrap\n";
    if (rng.below(6) == 0) po += lead + "#| msgid \"" + random_text(rng, extra) + "\"\n";
    if (rng.below(5) == 0) po += lead + "msgctxt \"" + random_text(rng, extra) + "\"\n";
    // The entry number keeps message ids distinct and non-empty. An empty text in entry 7 still
    // gives " 7", which is neither a duplicate nor the header's id.
    po += lead + "msgid \"" + random_text(rng, extra) + " " + std::to_string(i) + "\"\n";
    if (rng.below(4) == 0) {
      po += lead + "msgid_plural \"" + random_text(rng, extra) + "\"\n";
      po += lead + "msgstr[0] \"" + random_text(rng, extra) + "\"\n";
      po += lead + "msgstr[1] \"" + random_text(rng, extra) + "\"\n";
    } else {
      po += lead + "msgstr \"" + random_text(rng, extra) + "\"\n";
    }
    po += "\n";
  }
  // The charset is applied once to the finished text, so the strings in extra must be UTF-8 that
  // the target charset can represent.
  return to_charset(po, charset);
}

std::string html_text_of(msgdomain_list_ty *mdlp, size_t width) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&buf, &size);
  ostream_t file_stream = reinterpret_cast<ostream_t>(file_ostream_create(fp));
  // The HTML stream writes into the file stream, so it is freed first, then the file stream, and
  // the memory file is closed last.
  ostream_t html = reinterpret_cast<ostream_t>(html_styled_ostream_create(file_stream, nullptr));
  msgdomain_list_print_po(mdlp, html, width, false);
  ostream_free(html);
  ostream_free(file_stream);
  fclose(fp);
  std::string result(buf, size);
  free(buf);
  return result;
}

// Passing an earlier result as h continues it, so hashing two strings in turn equals hashing them
// joined. The unsigned char keeps bytes above 0x7F from being sign-extended.
uint64_t fnv1a(const std::string &s, uint64_t h = 14695981039346656037ull) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST(Writer, RandomCatalogsAsBefore) {
  // The extra strings include cases that are hard for width and line breaking: a combining accent,
  // a line separator, full-width digits, a soft hyphen and no-break spaces.
  struct {
    const char *charset;
    std::vector<std::string> extra;  // UTF-8, converted with the catalog
    uint64_t plain_hash, html_hash;
  } cases[] = {
      {"UTF-8",
       {"é", "ü", "東京", "ソフト", "—", "“", "”", "\xcc\x81", "\xe2\x80\xa8", "　", "１２", "\xc2\xa0"},
       0xe900499aa7fcadccull,
       0xcc4cf2e9f681d38cull},
      {"ISO-8859-1", {"é", "ü", "ß", "«", "»", "\xc2\xad", "\xc2\xa0"}, 0x91d3aab0edc9d38cull, 0xde6b03fba3aab191ull},
      {"EUC-JP", {"日本語", "テキスト", "、", "。", "（", "）"}, 0x7b5203eb6dd63e3eull, 0xc0d95cc02f182cb6ull},
      {"SHIFT_JIS", {"ソフト", "表示", "能力", "。"}, 0x76a99fe019b2c5b3ull, 0x23bda6561a9b14c6ull},
      {"ASCII", {}, 0xd688149fd85029aaull, 0x2106cf628be38401ull},
  };
  for (const auto &c : cases) {
    // One capture spans the four seeds, so it gathers the reports of reading as well as those of
    // the plain and HTML writes.
    capture cap;
    uint64_t plain = fnv1a(""), html = fnv1a("");
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      msgdomain_list_ty *mdlp = read_text(random_catalog(seed, c.charset, c.extra));
      // Four seeds at four widths chain sixteen outputs into each hash, so the order of both loops
      // is part of the recorded value.
      for (size_t width : {79, 20, 37, 1000}) {
        plain = fnv1a(write_text(mdlp, width), plain);
        html = fnv1a(html_text_of(mdlp, width), html);
      }
      msgdomain_list_free(mdlp);
    }
    // The writer's reports (control escapes, invalid sequences) count too.
    plain = fnv1a(cap.all(), plain);
    EXPECT_EQ(plain, c.plain_hash) << c.charset;
    EXPECT_EQ(html, c.html_hash) << c.charset;
  }
}

TEST(Writer, FlagWordsAndLineNumbers) {
  // A possible format is marked as such only in debug mode; otherwise it reads like a certain one.
  struct {
    enum is_format value;
    bool debug;
    const char *word;
  } flags[] = {{yes, false, "c-format"},
               {yes_by_context, false, "c-format"},
               {no, false, "no-c-format"},
               {possible, false, "c-format"},
               {possible, true, "possible-c-format"}};
  for (const auto &f : flags) EXPECT_STREQ(make_format_description_string(f.value, "c", f.debug), f.word);
  std::string lang(120, 'x');
  // The 100 bytes hold "no-", 96 letters and the terminating null, so the "-format" ending is
  // lost.
  EXPECT_EQ(std::string(make_format_description_string(no, lang.c_str(), false)), "no-" + std::string(96, 'x'))
      << "cut to the 100-byte result";
  capture cap;
  EXPECT_EQ(round_write("#: a.c:0 b.c:7 d.c:4294967296\nmsgid \"x\"\nmsgstr \"y\"\n"),
            "#: a.c:0 b.c:7 d.c:4294967296\nmsgid \"x\"\nmsgstr \"y\"\n");
}
