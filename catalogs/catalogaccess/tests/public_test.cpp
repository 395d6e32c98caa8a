// The public catalog interface: reading with handlers, editing, header fields, plural forms, domains made by
// insertion, checks, and bad files that reach only the handlers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "catalogaccess.h"

namespace {

// One-message reports land in xerrors and two-message reports in xerrors2. Both outlive a single
// call and grow until cleared, so a test that counts reports must clear them first, through read()
// or by hand.
std::vector<std::string> xerrors, xerrors2;

// Keeps the severity and the text, as in "1:some text"; the message, file name and position are
// dropped, so tests can't tell from a report where it arose.
void on_xerror(int severity, po_message_t, const char *, size_t, size_t, int, const char *text) {
  xerrors.push_back(std::to_string(severity) + ":" + text);
}
void on_xerror2(int severity, po_message_t, const char *, size_t, size_t, int, const char *text1, po_message_t,
                const char *, size_t, size_t, int, const char *text2) {
  xerrors2.push_back(std::to_string(severity) + ":" + text1 + "|" + text2);
}
const struct po_xerror_handler kHandlers = {on_xerror, on_xerror2};

// A file of the test's own, named after the test and the process.
struct temp_file {
  std::string path;
  // Needs a running test, since current_test_info() is null outside one. Two files alive in the
  // same test need different tags: with equal tags both would share one path, the second would
  // overwrite the first, and whichever went first would unlink it for both.
  explicit temp_file(const std::string &contents, const char *tag = "in") {
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    path = testing::TempDir() + "catalogaccess_" + info->name() + "_" + tag + "_" + std::to_string(getpid()) + ".po";
    // The stream is a temporary, destroyed at the end of this statement, so the contents are
    // flushed and closed before anything opens the path.
    std::ofstream(path, std::ios::binary) << contents;
  }
  ~temp_file() { unlink(path.c_str()); }
  // Reads the file as it is now, not the contents given at construction; this is how tests see
  // what po_file_write_v2 put at the path.
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// Clears both lists before reading, so afterwards they hold this read's reports. Later checks and
// writes on the same catalog append to them.
po_file_t read(const temp_file &f) {
  xerrors.clear();
  xerrors2.clear();
  return po_file_read_v3(f.path.c_str(), &kHandlers);
}

TEST(Public, Version) { EXPECT_EQ(catalogaccess_version, 0x1100); }

TEST(Public, HeaderFields) {
  const char *header = "Project-Id-Version: x\nContent-Type: text/plain; charset=UTF-8\n";
  char *v = po_header_field(header, "Content-Type");
  EXPECT_STREQ(v, "text/plain; charset=UTF-8");
  free(v);
  // "Project" is only a prefix of "Project-Id-Version"; a field is found by its whole name.
  EXPECT_EQ(po_header_field(header, "Project"), nullptr);
  // The header given here lacks a final newline: one is put after "A: 1" before the new field is
  // appended, and the result ends in one too.
  char *h = po_header_set_field("A: 1", "B", "2");
  EXPECT_STREQ(h, "A: 1\nB: 2\n");
  free(h);
  // An existing field is replaced where it stands, so the order of the fields is kept. The result
  // is a new string that the caller frees.
  h = po_header_set_field(header, "Project-Id-Version", "y 2");
  EXPECT_STREQ(h, "Project-Id-Version: y 2\nContent-Type: text/plain; charset=UTF-8\n");
  free(h);
}

TEST(Public, PluralFormsAndFormats) {
  po_message_t m = po_message_create();
  po_message_set_msgid(m, "file");
  po_message_set_msgid_plural(m, "files");
  po_message_set_msgstr(m, "Datei");
  // Only form 0 exists at this point. Setting form 2 fills the gap, so form 1 reads as "" while
  // form 3, past the end, reads as null.
  po_message_set_msgstr_plural(m, 2, "Dateien");
  EXPECT_STREQ(po_message_msgstr_plural(m, 0), "Datei");
  EXPECT_STREQ(po_message_msgstr_plural(m, 1), "");
  EXPECT_STREQ(po_message_msgstr_plural(m, 2), "Dateien");
  EXPECT_EQ(po_message_msgstr_plural(m, 3), nullptr);
  // Null for the last form removes it, which is why form 2 then reads as null and not as "".
  po_message_set_msgstr_plural(m, 2, nullptr);
  EXPECT_EQ(po_message_msgstr_plural(m, 2), nullptr);
  po_message_set_msgstr_plural(m, 0, po_message_msgstr_plural(m, 0));  // a value inside the message itself
  EXPECT_STREQ(po_message_msgstr_plural(m, 0), "Datei");

  po_message_set_format(m, "c-format", 1);
  EXPECT_TRUE(po_message_is_format(m, "c-format"));
  EXPECT_FALSE(po_message_is_format(m, "no-c-format"));
  // The type must be spelled in full, with its "-format" ending; the pretty-name lookup of "elisp"
  // below fails for the same reason.
  EXPECT_FALSE(po_message_is_format(m, "c"));
  EXPECT_STREQ(po_format_pretty_name("elisp-format"), "Ormand Lisp");
  EXPECT_EQ(po_format_pretty_name("elisp"), nullptr);
  const char *const *list = po_format_list();
  EXPECT_STREQ(list[12], "object-pascal-format");
  // The list ends with a null pointer, and this pins its place: the names occupy indexes 0 to 21.
  EXPECT_EQ(list[22], nullptr);

  po_message_set_comments(m, "a\n\nb\n");
  const char *comments = po_message_comments(m);
  EXPECT_STREQ(comments, "a\n\nb\n");
  // The comments come back as a string the caller must free, in spite of the const in its type.
  free(const_cast<char *>(comments));
  po_message_add_filepos(m, "a.c", 3);
  po_message_add_filepos(m, "a.c", 3);
  po_message_add_filepos(m, "a.c", 4);
  EXPECT_EQ(po_filepos_start_line(po_message_filepos(m, 1)), 4u);
  EXPECT_EQ(po_message_filepos(m, 2), nullptr);
  po_message_remove_filepos(m, 0);
  EXPECT_EQ(po_filepos_start_line(po_message_filepos(m, 0)), 4u);

  // The message is put into a catalog so that po_file_free releases it along with the file.
  po_file_t file = po_file_create();
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  po_message_insert(it, m);
  po_message_iterator_free(it);
  po_file_free(file);
}

TEST(Public, NewMessageWithoutStringsIsWrittenAndChecked) {
  po_file_t file = po_file_create();
  // No domain "extra" exists yet; inserting through this iterator is what makes it.
  po_message_iterator_t it = po_message_iterator(file, "extra");
  po_message_t m = po_message_create();
  po_message_insert(it, m);
  po_message_iterator_free(it);
  po_message_check_format_v2(m, &kHandlers);
  temp_file out("", "out");
  po_file_write_v2(file, out.path.c_str(), &kHandlers);
  EXPECT_EQ(out.read(), "domain \"extra\"\n\nmsgid \"\"\nmsgstr \"\"\n");
  // The array made before a domain was added stays valid; a new call sees the new domain.
  const char *const *before = po_file_domains(file);
  EXPECT_STREQ(before[1], "extra");
  it = po_message_iterator(file, "third");
  po_message_t m2 = po_message_create();
  po_message_set_msgid(m2, "x");
  po_message_set_msgstr(m2, "y");
  po_message_insert(it, m2);
  po_message_iterator_free(it);
  const char *const *after = po_file_domains(file);
  EXPECT_STREQ(before[1], "extra");
  // The old array still ends after two names, although the file now has three domains.
  EXPECT_EQ(before[2], nullptr);
  EXPECT_STREQ(after[2], "third");
  po_file_free(file);
}

TEST(Public, ReadEditWrite) {
  temp_file f(
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n#, c-format\nmsgid \"%d x\"\n"
      "msgstr \"%s x\"\n\nmsgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n");
  po_file_t file = read(f);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(xerrors2.size(), 1u);  // the duplicate
  const char *header = po_file_domain_header(file, nullptr);
  EXPECT_STREQ(header, "Content-Type: text/plain; charset=UTF-8\n");
  free(const_cast<char *>(header));
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  po_message_t header_msg = po_next_message(it);
  po_message_t fmt = po_next_message(it);
  po_message_t dup = po_next_message(it);
  // Three messages come out of four entries: the second "a" was dropped and the first one, with
  // "b", kept.
  EXPECT_EQ(po_next_message(it), nullptr);
  EXPECT_STREQ(po_message_msgstr(dup), "b");
  // Drops whatever the read reported, so that the count below covers the format check alone.
  xerrors.clear();
  po_message_check_format_v2(fmt, &kHandlers);
  ASSERT_EQ(xerrors.size(), 1u);
  EXPECT_NE(xerrors[0].find("for argument 1 are not the same"), std::string::npos);
  xerrors.clear();
  po_message_check_all(header_msg, it, &kHandlers);
  // Messages belong to the file, not to the iterator, so fmt can still be changed after this.
  po_message_iterator_free(it);
  po_message_set_msgstr(fmt, "%d y");
  xerrors.clear();
  po_file_check_all(file, &kHandlers);
  // Other reports are allowed here; with "%d" now on both sides, just those that mention a format
  // would be wrong.
  for (const std::string &e : xerrors) EXPECT_EQ(e.find("format"), std::string::npos) << e;
  temp_file out("", "out");
  po_file_write_v2(file, out.path.c_str(), &kHandlers);
  EXPECT_NE(out.read().find("#, c-format\nmsgid \"%d x\"\nmsgstr \"%d y\"\n"), std::string::npos);
  po_file_free(file);
  // A file that can't be opened gives null, unlike one with bad contents, which gives a catalog.
  EXPECT_EQ(po_file_read_v3("/nonexistent/dir/x.po", &kHandlers), nullptr);
}

// Read and written again through the public interface: no report, and the same bytes.
struct round_trip {
  std::string written;
  std::vector<std::pair<std::string, std::string>> messages;  // msgid, msgstr as read
};

round_trip read_and_write(const std::string &text) {
  round_trip r;
  temp_file f(text);
  po_file_t file = read(f);
  // EXPECT and an early return stand in for ASSERT, which can't be used in a function that returns
  // a value. The caller then gets an empty result.
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return r;
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  while (po_message_t m = po_next_message(it)) r.messages.emplace_back(po_message_msgid(m), po_message_msgstr(m));
  po_message_iterator_free(it);
  // Needs its own tag because the input file f is still alive.
  temp_file out("", "out");
  po_file_write_v2(file, out.path.c_str(), &kHandlers);
  po_file_free(file);
  r.written = out.read();
  return r;
}

// Some literals are split after a hex escape because the escape would otherwise swallow a
// following letter such as "e" as one more digit. The 0xFF byte matters because as a signed char
// it equals -1, the usual value of EOF.
TEST(Public, OneByteCharsetWithEscapesReadsAndWritesBack) {
  // ISO-8859-1: tab, quotes, backslash, then o, i, e and u with their marks and y with diaeresis (0xFF).
  const std::pair<std::string, std::string> entries[] = {
      {"Tab\there", "Tab\tl\xe0"},
      {"Say \"hi\"", "Dis \"salut\" \xf6\xef"},
      {"Back\\slash",
       "Barre\\obliqu\xe9"
       "e \xfc"},
      {"y with diaeresis", "\xff"},
      {"ends in it",
       "na\xef"
       "ve \xff\xff"},
      {"Next", "Suivant \xff\t\"\\"},
      {"Last", "Dernier"},
  };
  std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n";
  for (const auto &e : entries) {
    std::string id, str;
    // Turns raw bytes into PO escapes: a tab becomes backslash and t, and a quote or backslash
    // gets a backslash before it.
    for (char c : e.first)
      id += c == '\t' ? std::string("\\t") : c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    for (char c : e.second)
      str += c == '\t' ? std::string("\\t") : c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    po += "\nmsgid \"" + id + "\"\nmsgstr \"" + str + "\"\n";
  }
  round_trip r = read_and_write(po);
  // The header entry is message 0, hence the one extra and the shift by one in the loop below.
  ASSERT_EQ(r.messages.size(), std::size(entries) + 1);
  for (size_t i = 0; i < std::size(entries); ++i) EXPECT_EQ(r.messages[i + 1], entries[i]) << i;
  EXPECT_EQ(r.written, po);
  EXPECT_TRUE(xerrors.empty() && xerrors2.empty()) << (xerrors.empty() ? xerrors2[0] : xerrors[0]);
}

// A real catalog read and written twice: the same messages and bytes. Its only reports are the writer's,
// one for each carriage-return escape in a translation (three in one entry of this file).
TEST(Public, RealCatalogReadsAndWritesBack) {
  std::string path = std::string(TEST_DATA_DIR) + "/pingus-data/usr/share/games/pingus/data/po/fr.po";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "pingus-data is not unpacked (scripts/fetch-test-data)";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t returns = 0;
  // Looks for the two characters backslash and r, not for a real carriage return.
  for (size_t at = text.find("\\r"); at != std::string::npos; at = text.find("\\r", at + 2)) returns++;
  round_trip first = read_and_write(text);
  std::string expected;
  for (size_t i = 0; i < returns; ++i)
    expected += "1:internationalized messages should not contain the `\\r' escape sequence\n";
  std::string all;
  for (const std::string &e : xerrors) all += e + "\n";
  for (const std::string &e : xerrors2) all += e + "\n";
  // Must come before the second round trip, whose read() clears the reports. The read and the
  // write of the first one are both covered, and a two-message report would fail the comparison
  // too.
  EXPECT_EQ(all, expected);
  EXPECT_GT(first.messages.size(), 400u);
  // Starts from the first output, not from the original text, so the test asks for a stable result
  // without requiring the file's own layout to survive.
  round_trip second = read_and_write(first.written);
  EXPECT_EQ(second.written, first.written);
  EXPECT_EQ(second.messages, first.messages);
}

// Bad files give reports and a catalog, never a crash, an exit or a leak.
TEST(Public, BadFiles) {
  std::string big(4 << 20, 'x');
  // The binary case passes its length because a plain C string would end at its first NUL byte.
  // Its literal is split after \x7f so that the E isn't read as another hex digit.
  const std::string cases[] = {
      "msgid \"unterminated",
      "msgid \"a\"\nmsgstr \"\\q\\xZ\"\n",
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"\xff\xfe\"\nmsgstr \"\xc3\"\n",
      "msgid \"a\\004b\"\nmsgstr \"\"\n",
      "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[5] \"x\"\nmsgstr[9] \"y\"\n",
      "msgid \"" + big + "\"\nmsgstr \"" + big + "\"\n",
      std::string("\x7f"
                  "ELF\x00\x01\x02\x03\xff\xfe\x00\x00msgid",
                  16),
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=NOPE-1\\n\"\n",
      "#~ msgid \"a\"\nmsgstr \"b\"\n#| msgid\n[ ] 12 msgctxt msgid \"",
  };
  for (const std::string &text : cases) {
    temp_file f(text);
    po_file_t file = read(f);
    ASSERT_NE(file, nullptr);
    // Exempts the case with the 4 MiB strings, which is merely long and need not cause a report.
    if (text.size() < big.size()) {
      EXPECT_FALSE(xerrors.empty() && xerrors2.empty()) << text.substr(0, 60);
    }
    po_file_check_all(file, &kHandlers);
    temp_file out("", "out");
    po_file_write_v2(file, out.path.c_str(), &kHandlers);
    po_file_free(file);
  }
}

// A real catalog cut at every eleventh of its length and with bits flipped: reports and a catalog, each time.
TEST(Public, TruncatedAndFlippedRealCatalog) {
  std::string path = std::string(TEST_DATA_DIR) + "/pingus-data/usr/share/games/pingus/data/po/fr.po";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "pingus-data is not unpacked (scripts/fetch-test-data)";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> variants;
  // Multiplies before dividing: a text of 1100 bytes gives cuts at 100, 200 and so on up to 1000.
  for (size_t k = 1; k <= 10; ++k) variants.push_back(text.substr(0, text.size() * k / 11));
  // A fixed seed makes the same variants on each run for the same catalog. It carries on from
  // round to round, so the rounds differ although each starts from an unflipped copy.
  uint32_t seed = 77;
  for (int round = 0; round < 10; ++round) {
    std::string flipped = text;
    for (int i = 0; i < 20; ++i) {
      // Unsigned arithmetic wraps at 2^32. From 77 the first step gives 3366307586, which flips
      // bit 0 of the byte at 13149639 modulo the size. The lowest bits are left out because they
      // repeat after short periods in such a generator.
      seed = seed * 1103515245 + 12345;
      flipped[(seed >> 8) % flipped.size()] ^= static_cast<char>(1 << ((seed >> 4) % 8));
    }
    variants.push_back(flipped);
  }
  for (const std::string &v : variants) {
    temp_file f(v);
    po_file_t file = read(f);
    ASSERT_NE(file, nullptr);
    po_file_check_all(file, &kHandlers);
    temp_file out("", "out");
    po_file_write_v2(file, out.path.c_str(), &kHandlers);
    po_file_free(file);
  }
}

}  // namespace
