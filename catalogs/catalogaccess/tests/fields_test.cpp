// Every field of a catalog entry a program reads and edits, from the PO syntax: contexts, plurals, the
// previous strings of a fuzzy entry ("#|"), extracted comments ("#."), references ("#:"), flags ("#,") and
// obsolete entries ("#~"); read with the plain and the older-handler calls, edited, written and read again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <fstream>
#include <string>
#include <vector>

#include "catalogaccess.h"

namespace {

// Checks the interface from the caller's side on one small catalog, kCatalog. The first test
// writes it to a temporary file and compares each field after reading. The second edits entries,
// writes them to another file, then looks at both the raw text and a second read, so a mistake in
// the writer and one in the reader show up separately. The third checks a message made without a
// file. The older handlers count into the shared variables reports and last_report, so a test
// resets the count before a call it wants to measure.
std::string path_of(const char *tag) {
  const auto *info = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "catalogaccess_fields_" + info->name() + "_" + tag + "_" + std::to_string(getpid()) +
         ".po";
}

// Binary mode keeps the bytes as written, so searches for text with "\n" match exactly.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The older handlers: printf-style reports, counted.
int reports = 0;
// Kept so that a failed expectation of no reports can print what was reported.
std::string last_report;
// Formats the report as a real handler would; vsnprintf cuts it at 511 characters.
void on_error(int, int, const char *format, ...) {
  ++reports;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  last_report = buf;
}
void on_error_at_line(int, int, const char *, unsigned int, const char *format, ...) {
  ++reports;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  last_report = buf;
}
// Both strings are handed over to the handler, which frees them after copying. Either may be null
// here.
void on_multiline(char *prefix, char *message) {
  ++reports;
  last_report = std::string(prefix ? prefix : "") + (message ? message : "");
  free(prefix);
  free(message);
}
const struct po_error_handler kOldHandlers = {on_error, on_error_at_line, on_multiline, on_multiline};

// Three entries in order: the header, a fuzzy plural entry that uses every kind of comment line,
// and an obsolete one. The tests rely on this order as m[0], m[1] and m[2].
const char kCatalog[] =
    "msgid \"\"\n"
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n"
    "\n"
    "#. Shown in the menu bar\n"
    "#: src/menu.c:12 src/bar.c:7\n"
    "#, fuzzy, c-format\n"
    "#| msgctxt \"old menu\"\n"
    "#| msgid \"%d file\"\n"
    "#| msgid_plural \"%d files\"\n"
    "msgctxt \"menu\"\n"
    "msgid \"%d document\"\n"
    "msgid_plural \"%d documents\"\n"
    "msgstr[0] \"%d Dokument\"\n"
    "msgstr[1] \"%d Dokumente\"\n"
    "\n"
    "#~ msgid \"gone\"\n"
    "#~ msgstr \"weg\"\n";

// Gathers the messages of the default domain. The iterator is handed back through it and the
// caller frees it; the message pointers belong to the file and end with po_file_free.
std::vector<po_message_t> messages(po_file_t file, po_message_iterator_t *it) {
  *it = po_message_iterator(file, nullptr);
  std::vector<po_message_t> v;
  while (po_message_t m = po_next_message(*it)) v.push_back(m);
  return v;
}

TEST(EntryFields, ReadAsTheSyntaxSays) {
  const std::string in = path_of("in");
  std::ofstream(in, std::ios::binary) << kCatalog;
  po_file_t file = po_file_read(in.c_str());
  ASSERT_NE(file, nullptr);
  po_message_iterator_t it;
  const std::vector<po_message_t> m = messages(file, &it);
  // The header and the obsolete entry are iterated like ordinary messages, hence 3.
  ASSERT_EQ(m.size(), 3u);
  po_message_t e = m[1];
  EXPECT_STREQ(po_message_msgctxt(e), "menu");
  EXPECT_STREQ(po_message_msgid(e), "%d document");
  EXPECT_STREQ(po_message_msgid_plural(e), "%d documents");
  EXPECT_STREQ(po_message_msgstr_plural(e, 1), "%d Dokumente");
  EXPECT_STREQ(po_message_prev_msgctxt(e), "old menu");
  EXPECT_STREQ(po_message_prev_msgid(e), "%d file");
  EXPECT_STREQ(po_message_prev_msgid_plural(e), "%d files");
  EXPECT_TRUE(po_message_is_fuzzy(e));
  EXPECT_TRUE(po_message_is_format(e, "c-format"));
  EXPECT_FALSE(po_message_is_obsolete(e));
  const char *extracted = po_message_extracted_comments(e);
  // The final line end is added when the lines are joined. The result is not empty, so it is an
  // allocated string and may be freed.
  EXPECT_STREQ(extracted, "Shown in the menu bar\n");
  free(const_cast<char *>(extracted));
  po_filepos_t pos0 = po_message_filepos(e, 0), pos1 = po_message_filepos(e, 1);
  ASSERT_NE(pos0, nullptr);
  ASSERT_NE(pos1, nullptr);
  EXPECT_STREQ(po_filepos_file(pos0), "src/menu.c");
  EXPECT_EQ(po_filepos_start_line(pos0), 12u);
  EXPECT_STREQ(po_filepos_file(pos1), "src/bar.c");
  // Two references were given, so index 2 is past the end and gives null.
  EXPECT_EQ(po_message_filepos(e, 2), nullptr);
  EXPECT_EQ(po_message_msgctxt(m[0]), nullptr) << "no context given";
  EXPECT_EQ(po_message_prev_msgid(m[0]), nullptr);
  EXPECT_TRUE(po_message_is_obsolete(m[2]));
  EXPECT_STREQ(po_message_msgid(m[2]), "gone");
  po_message_iterator_free(it);
  po_file_free(file);
  unlink(in.c_str());
}

TEST(EntryFields, EditedWrittenAndReadAgain) {
  const std::string in = path_of("in"), out = path_of("out");
  std::ofstream(in, std::ios::binary) << kCatalog;
  // The count is shared by all tests in the process.
  reports = 0;
  po_file_t file = po_file_read_v2(in.c_str(), &kOldHandlers);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(reports, 0) << last_report;
  po_message_iterator_t it;
  std::vector<po_message_t> m = messages(file, &it);
  ASSERT_EQ(m.size(), 3u);
  po_message_t e = m[1];
  // Clears the flag but keeps previous strings, which shows that they are written without "fuzzy"
  // too.
  po_message_set_fuzzy(e, 0);
  po_message_set_msgctxt(e, "toolbar");
  // Null removes the field, so the "old menu" line must be missing from the output.
  po_message_set_prev_msgctxt(e, nullptr);
  po_message_set_prev_msgid(e, "%d item");
  po_message_set_prev_msgid_plural(e, "%d items");
  // No line end after the last line; both lines must still be written as "#." comments.
  po_message_set_extracted_comments(e, "Two lines\nof notes");
  po_message_set_obsolete(m[2], 0);  // back in use
  po_message_iterator_free(it);
  ASSERT_NE(po_file_write(file, out.c_str(), &kOldHandlers), nullptr);
  EXPECT_EQ(reports, 0) << last_report;
  po_file_free(file);

  const std::string text = slurp(out);
  for (const char *line :
       {"#. Two lines\n#. of notes\n", "#, c-format\n", "#| msgid \"%d item\"\n", "#| msgid_plural \"%d items\"\n",
        "msgctxt \"toolbar\"\n", "msgid \"gone\"\nmsgstr \"weg\"\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  // Text that must be gone: the cleared flag, the removed previous context and the obsolete mark.
  EXPECT_EQ(text.find("fuzzy"), std::string::npos);
  EXPECT_EQ(text.find("old menu"), std::string::npos);
  EXPECT_EQ(text.find("#~"), std::string::npos);

  // The first file is freed by now, so m is filled again with entries of the new one.
  file = po_file_read(out.c_str());
  ASSERT_NE(file, nullptr);
  m = messages(file, &it);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_STREQ(po_message_msgctxt(m[1]), "toolbar");
  EXPECT_EQ(po_message_prev_msgctxt(m[1]), nullptr);
  EXPECT_STREQ(po_message_prev_msgid(m[1]), "%d item");
  EXPECT_FALSE(po_message_is_fuzzy(m[1]));
  EXPECT_FALSE(po_message_is_obsolete(m[2]));
  po_message_iterator_free(it);
  po_file_free(file);
  unlink(in.c_str());
  unlink(out.c_str());
}

// Works on a message that belongs to no file, which the older check allows since it takes no
// iterator.
TEST(EntryFields, FormatCheckThroughTheOlderHandlers) {
  po_message_t m = po_message_create();
  po_message_set_msgid(m, "%d of %s");
  po_message_set_msgstr(m, "%s von %d");
  // Marks the message as a C format string; the flags are handed to the check along with the
  // strings.
  po_message_set_format(m, "c-format", 1);
  reports = 0;
  po_message_check_format(m, &kOldHandlers);
  EXPECT_GE(reports, 1) << "swapped directives are reported";
  po_message_set_msgstr(m, "%d von %s");
  reports = 0;
  po_message_check_format(m, &kOldHandlers);
  EXPECT_EQ(reports, 0) << last_report;
  // The older form compares the strings directly, an untranslated one too: its missing directives are reported.
  po_message_set_msgstr(m, "");
  // The count was reset before the previous check, which is expected to report nothing, so a count
  // of 1 or more comes from this call.
  po_message_check_format(m, &kOldHandlers);
  EXPECT_GE(reports, 1);
  // A lone message is owned by whoever made it; a catalog frees the ones inserted into it.
  po_file_t file = po_file_create();
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  // Hands the message to the file, so po_file_free below releases it and the test must not.
  po_message_insert(it, m);
  po_message_iterator_free(it);
  po_file_free(file);
}

}  // namespace
