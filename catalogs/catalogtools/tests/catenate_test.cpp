// Catenation of catalog files: counting and selection, identical and differing translations with their
// marker lines, fuzzy, obsolete and untranslated entries, comments and references, charsets and their
// conversion, and every report, which returns to the caller under a caller's hooks.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/catalog_support.h"
#include "support/side_formats.h"

using namespace cttest;

namespace {

// Shared store of the capturing hooks below. They are plain functions and cannot carry state of
// their own, so the reports sit in one static vector that tests clear between runs.
std::vector<std::string> &plain_reports() {
  static std::vector<std::string> r;
  return r;
}

// Records the status in front of the text, so an error meant to be fatal reads "1 present charset
// ...". It returns whatever the status is, which forces the catenation to carry on and hand a
// result back to the test.
void capture_error(int status, int, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = xvasprintf(format, args);
  va_end(args);
  plain_reports().push_back(std::to_string(status) + " " + text);
  free(text);
}

// The hook owns both strings and frees them once they are copied. The leading word "warning " is a
// tag of this capture, separate from any "warning: " inside the text itself.
void capture_warning(char *prefix, char *message) {
  plain_reports().push_back(std::string("warning ") + prefix + message);
  free(prefix);
  free(message);
}

// Returns like the others, and tags its entries "error " so that a test can tell a multiline error
// from a multiline warning.
void capture_multiline_error(char *prefix, char *message) {
  plain_reports().push_back(std::string("error ") + prefix + message);
  free(prefix);
  free(message);
}

// Files of one test in their own directory; the hooks capture every report; the selection is reset.
class Catenate : public testing::Test {
 protected:
  // The directory name holds the test's name and the process id, so tests running side by side in
  // several processes do not overwrite each other's files.
  void SetUp() override {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = testing::TempDir() + "catalogtools_cat_" + info->name() + "_" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    plain_reports().clear();
    po_error = capture_error;
    po_multiline_warning = capture_warning;
    po_multiline_error = capture_multiline_error;
    // An entry is kept when its count lies strictly between the two bounds, so 0 and INT_MAX keep
    // whatever occurs at least once.
    more_than = 0;
    less_than = INT_MAX;
  }
  // The hooks and switches are globals that outlive the fixture, so they go back to their defaults
  // here for the next test. Files are unlinked first because rmdir removes only an empty
  // directory.
  void TearDown() override {
    for (const std::string &f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
    po_error = toolbase_error;
    po_multiline_warning = multiline_warning;
    po_multiline_error = multiline_error;
    more_than = less_than = 0;
    use_first = msgcomm_mode = omit_header = false;
    // A test that frees the result itself has to set result_ to null, or it would be freed a
    // second time here.
    if (result_ != nullptr) msgdomain_list_free(result_);
  }

  // Binary mode writes the bytes exactly as given, which the charset tests rely on. The temporary
  // stream is closed at the end of its statement, so the file is complete before its path is
  // returned. The path is remembered for TearDown.
  std::string file(const std::string &name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    files_.push_back(path);
    return path;
  }

  // Runs the catenation and keeps the result in result_, where find looks and TearDown frees. A
  // second call overwrites the pointer, so a loop has to free the earlier result first. A null
  // to_code leaves the choice of the output charset to the catenation.
  msgdomain_list_ty *cat(const std::vector<std::string> &paths, const char *to_code = nullptr,
                         catalog_input_format_ty syntax = &input_format_po) {
    string_list_ty list;
    string_list_init(&list);
    for (const std::string &p : paths) string_list_append(&list, p.c_str());
    result_ = catenate_msgdomain_list(&list, syntax, to_code);
    string_list_destroy(&list);
    return result_;
  }

  // Looks an entry up without a context, by default in the first domain. It gives null when the
  // msgid is absent, and the pointer it returns is good only until result_ is freed.
  const message_ty *find(const char *msgid, size_t domain = 0) {
    return message_list_search(result_->item[domain]->messages, nullptr, msgid);
  }

  std::string dir_;
  std::vector<std::string> files_;
  msgdomain_list_ty *result_ = nullptr;
};

// The doubled backslashes put a literal \n escape into the PO text, which the reader turns into a
// newline. The closing blank line lets an entry follow directly.
std::string header(const char *charset, const char *project = nullptr) {
  std::string h = "msgid \"\"\nmsgstr \"\"\n";
  if (project != nullptr) h += std::string("\"Project-Id-Version: ") + project + "\\n\"\n";
  return h + "\"Content-Type: text/plain; charset=" + charset + "\\n\"\n\n";
}

// The length counts the NUL after each plural form, the last one included, so the string keeps
// them: an empty translation gives one NUL byte, not an empty string. Expected values therefore
// have to include the final NUL too.
std::string msgstr_of(const message_ty *mp) { return std::string(mp->msgstr, mp->msgstr_len); }

// Puts "|" between the items so that a list compares as one string: two comments "x" and "y" give
// "x|y". A null list, as an entry without comments may have, gives an empty string.
std::string joined(const string_list_ty *list) {
  std::string s;
  for (size_t i = 0; list != nullptr && i < list->nitems; ++i) s += std::string(i > 0 ? "|" : "") + list->item[i];
  return s;
}

// Agreement on the translation means no marker lines and no fuzzy flag, while the references of
// both files are kept in file order.
TEST_F(Catenate, IdenticalTranslationsMergeIntoOneEntry) {
  std::string a = file("a.po", header("UTF-8") + "#: a.c:1\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n");
  std::string b = file("b.po", header("UTF-8") + "#: b.c:2\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n");
  ASSERT_NE(cat({a, b}), nullptr);
  const message_ty *mp = find("Open");
  ASSERT_NE(mp, nullptr);
  EXPECT_FALSE(mp->is_fuzzy);
  EXPECT_FALSE(mp->obsolete);
  // sizeof includes the terminating NUL, matching msgstr_len: in UTF-8 the word takes 7 bytes, so
  // 8 are compared.
  EXPECT_EQ(msgstr_of(mp), std::string("Öffnen", sizeof "Öffnen"));
  ASSERT_EQ(mp->filepos_count, 2u);
  EXPECT_STREQ(mp->filepos[0].file_name, "a.c");
  EXPECT_STREQ(mp->filepos[1].file_name, "b.c");
  EXPECT_EQ(mp->alternative_count, 0);
  EXPECT_TRUE(plain_reports().empty());
}

TEST_F(Catenate, DifferingTranslationsGetMarkerLinesPerForm) {
  std::string a = file("a.po",
                       header("UTF-8", "Proj 1.0") +
                           "msgid \"Open\"\nmsgstr \"Öffnen\"\n\n"
                           "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Datei\"\nmsgstr[1] \"Dateien\"\n");
  // This translation ends in a newline and the one in a.po does not. The merge adds a newline only
  // where the next marker needs one, so "Aufmachen" must not end up with two.
  std::string b = file("b.po", header("UTF-8") +
                                   "msgid \"Open\"\nmsgstr \"Aufmachen\\n\"\n\n"
                                   "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Akte\"\nmsgstr[1] \"Akten\"\n");
  ASSERT_NE(cat({a, b}), nullptr);
  const message_ty *open = find("Open");
  EXPECT_TRUE(open->is_fuzzy);
  EXPECT_EQ(msgstr_of(open), std::string("#-#-#-#-#  a.po (Proj 1.0)  #-#-#-#-#\nÖffnen\n"
                                         "#-#-#-#-#  b.po  #-#-#-#-#\nAufmachen\n",
                                         sizeof "#-#-#-#-#  a.po (Proj 1.0)  #-#-#-#-#\nÖffnen\n"
                                                "#-#-#-#-#  b.po  #-#-#-#-#\nAufmachen\n"));
  const message_ty *file_entry = find("file");
  // The \0 inside the literal separates the two plural forms. Each form gets its own pair of
  // marker lines, and sizeof keeps both the inner and the final NUL in the comparison.
  static const char kPlural[] =
      "#-#-#-#-#  a.po (Proj 1.0)  #-#-#-#-#\nDatei\n#-#-#-#-#  b.po  #-#-#-#-#\nAkte\0"
      "#-#-#-#-#  a.po (Proj 1.0)  #-#-#-#-#\nDateien\n#-#-#-#-#  b.po  #-#-#-#-#\nAkten";
  EXPECT_EQ(msgstr_of(file_entry), std::string(kPlural, sizeof kPlural));
  EXPECT_TRUE(file_entry->is_fuzzy);
  // Checks the same entry as written: the fuzzy flag appears, and the text is broken into one
  // quoted line per newline.
  EXPECT_NE(
      write_text(result_).find("#, fuzzy\nmsgid \"Open\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po (Proj 1.0)  #-#-#-#-#\\n\"\n"
                               "\"Öffnen\\n\"\n\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"Aufmachen\\n\"\n"),
      std::string::npos)
      << write_text(result_);
  // The headers differ too: the result's header is merged the same way.
  const message_ty *h = find("");
  // A reverse search limited to position 0 matches only at the start, so this checks that the
  // merged header begins with the marker of a.po followed by its first field.
  EXPECT_EQ(msgstr_of(h).rfind("#-#-#-#-#  a.po (Proj 1.0)  #-#-#-#-#\nProject-Id-Version: Proj 1.0\n", 0), 0u);
}

// An empty form and a missing form are treated differently. The empty msgstr[1] of a.po still gets
// its marker line with no text below it, while b.po has no msgstr[2] and leaves no marker there.
TEST_F(Catenate, UnevenPluralFormsAndEmptyForms) {
  std::string a = file("a.po", header("UTF-8") +
                                   "msgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"\"\n"
                                   "msgstr[2] \"c\"\n");
  std::string b = file("b.po",
                       header("UTF-8") + "msgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"A\"\nmsgstr[1] \"B\"\n");
  ASSERT_NE(cat({a, b}), nullptr);
  // Three forms, parted by NULs: "a" with "A", then the bare marker with "B", then "c" alone under
  // the marker of a.po.
  static const char kMerged[] =
      "#-#-#-#-#  a.po  #-#-#-#-#\na\n#-#-#-#-#  b.po  #-#-#-#-#\nA\0"
      "#-#-#-#-#  a.po  #-#-#-#-#\n#-#-#-#-#  b.po  #-#-#-#-#\nB\0"
      "#-#-#-#-#  a.po  #-#-#-#-#\nc";
  EXPECT_EQ(msgstr_of(find("x")), std::string(kMerged, sizeof kMerged));
}

// Weak means fuzzy or untranslated. The count in used is positive when it counts good translations
// and negative when only weak ones were found.
TEST_F(Catenate, WeakTranslationsCountOnlyWithoutGoodOnes) {
  std::string a = file("a.po", header("UTF-8") +
                                   "#, fuzzy\nmsgid \"Open\"\nmsgstr \"Auf\"\n\n"
                                   "msgid \"Close\"\nmsgstr \"\"\n\n"
                                   "#, fuzzy\nmsgid \"Quit\"\nmsgstr \"Ende\"\n");
  std::string b = file("b.po", header("UTF-8") +
                                   "msgid \"Open\"\nmsgstr \"Öffnen\"\n\n"
                                   "msgid \"Close\"\nmsgstr \"\"\n\n"
                                   "#, fuzzy\nmsgid \"Quit\"\nmsgstr \"Beenden\"\n");
  ASSERT_NE(cat({a, b}), nullptr);
  const message_ty *open = find("Open");
  // The fuzzy "Auf" is left out of the count once b.po offers a good translation. With one
  // contributor left there is nothing to merge, so the result is neither marked nor fuzzy.
  EXPECT_EQ(open->used, 1);
  EXPECT_FALSE(open->is_fuzzy);
  EXPECT_STREQ(open->msgstr, "Öffnen");
  // Two weak occurrences: both merged, the same empty translation kept as it is.
  const message_ty *close = find("Close");
  // Both occurrences are empty, so the count is 2 weak ones, stored as -2. Being identical, they
  // stay an empty translation of length 1 without marker lines.
  EXPECT_EQ(close->used, -2);
  EXPECT_EQ(msgstr_of(close), std::string("", 1));
  // Here both weak translations have text and it differs, so they are merged under marker lines
  // just as good ones would be.
  const message_ty *quit = find("Quit");
  EXPECT_TRUE(quit->is_fuzzy);
  EXPECT_NE(msgstr_of(quit).find("Ende\n#-#-#-#-#  b.po  #-#-#-#-#\nBeenden"), std::string::npos);
}

// "both" occurs twice, "one" and "two" once each.
TEST_F(Catenate, SelectionByCountAndHeader) {
  std::string a = file("a.po", header("UTF-8") + "msgid \"one\"\nmsgstr \"1\"\n\nmsgid \"both\"\nmsgstr \"b\"\n");
  std::string b = file("b.po", header("UTF-8") + "msgid \"both\"\nmsgstr \"b\"\n\nmsgid \"two\"\nmsgstr \"2\"\n");
  // Both bounds are exclusive: more 1 keeps only "both", and less 2 keeps only the entries that
  // occur once. The header ignores the bounds, staying even under 0 and 0 where nothing else can
  // qualify, and goes only when omit is set.
  struct {
    int more, less;
    bool omit;
    std::vector<const char *> kept;
  } cases[] = {
      {0, INT_MAX, false, {"", "one", "both", "two"}},
      {1, INT_MAX, false, {"", "both"}},
      {1, INT_MAX, true, {"both"}},
      {0, 2, false, {"", "one", "two"}},
      {0, 0, false, {""}},
      {0, 2, true, {"one", "two"}},
  };
  for (const auto &c : cases) {
    more_than = c.more;
    less_than = c.less;
    omit_header = c.omit;
    ASSERT_NE(cat({a, b}), nullptr);
    const message_list_ty *mlp = result_->item[0]->messages;
    std::vector<std::string> got;
    // The order is checked as well: entries stand where their msgid was first met, so "both" comes
    // before "two".
    for (size_t j = 0; j < mlp->nitems; ++j) got.push_back(mlp->item[j]->msgid);
    EXPECT_EQ(got, std::vector<std::string>(c.kept.begin(), c.kept.end())) << c.more << " " << c.less << " " << c.omit;
    // The next round's cat would overwrite the pointer, so the result is freed here. Setting it to
    // null keeps TearDown from freeing it again if a later assertion leaves the loop.
    msgdomain_list_free(result_);
    result_ = nullptr;
  }
}

// With use_first the second file adds nothing at all: not its translation, and not its comment or
// reference either. The differing "%d B" therefore causes no marker lines and no fuzzy flag.
TEST_F(Catenate, UseFirstTakesTheFirstEntryWhole) {
  std::string a = file("a.po", header("UTF-8") + "# first\n#: a.c:1\n#, c-format\nmsgid \"%d\"\nmsgstr \"%d A\"\n");
  std::string b = file("b.po", header("UTF-8") + "# second\n#: b.c:1\nmsgid \"%d\"\nmsgstr \"%d B\"\n");
  use_first = true;
  ASSERT_NE(cat({a, b}), nullptr);
  const message_ty *mp = find("%d");
  EXPECT_STREQ(mp->msgstr, "%d A");
  EXPECT_FALSE(mp->is_fuzzy);
  EXPECT_EQ(joined(mp->comment), "first");
  ASSERT_EQ(mp->filepos_count, 1u);
  EXPECT_STREQ(mp->filepos[0].file_name, "a.c");
  EXPECT_EQ(mp->is_format[0], yes);
}

// Four msgids cover one rule each: "k" has equal comments but conflicting flags, "w" has differing
// comments, "gone" is obsolete in both files and "half" in the first only.
TEST_F(Catenate, CommentsFlagsAndObsoleteEntries) {
  std::string a = file("a.po", header("UTF-8") +
                                   "# same\n#. shared\n#, c-format\nmsgid \"k\"\nmsgstr \"A\"\n\n"
                                   "# only a\nmsgid \"w\"\nmsgstr \"A\"\n\n"
                                   "#~ msgid \"gone\"\n#~ msgstr \"weg\"\n\n"
                                   "#~ msgid \"half\"\n#~ msgstr \"halb\"\n");
  std::string b = file("b.po", header("UTF-8") +
                                   "# same\n#. shared\n#, no-c-format, no-wrap\nmsgid \"k\"\nmsgstr \"B\"\n\n"
                                   "# only b\n#. dot b\nmsgid \"w\"\nmsgstr \"B\"\n\n"
                                   "#~ msgid \"gone\"\n#~ msgstr \"fort\"\n\n"
                                   "msgid \"half\"\nmsgstr \"Hälfte\"\n");
  ASSERT_NE(cat({a, b}), nullptr);
  const message_ty *k = find("k");
  // Equal comments are kept once and without marker lines, even though the translations of the
  // same entry differ and are merged.
  EXPECT_EQ(joined(k->comment), "same");
  EXPECT_EQ(joined(k->comment_dot), "shared");
  EXPECT_EQ(k->is_format[0], yes);  // yes wins over no
  // Only b.po asks for no-wrap, and one such file is enough.
  EXPECT_EQ(k->do_wrap, wrap_no);
  const message_ty *w = find("w");
  // Each file's comments follow its own marker line. The extracted comment exists only in b.po and
  // still gets a marker, so the reader can tell where it came from.
  EXPECT_EQ(joined(w->comment), "#-#-#-#-#  a.po  #-#-#-#-#|only a|#-#-#-#-#  b.po  #-#-#-#-#|only b");
  EXPECT_EQ(joined(w->comment_dot), "#-#-#-#-#  b.po  #-#-#-#-#|dot b");
  EXPECT_TRUE(find("gone")->obsolete);
  // One live occurrence makes the whole entry live.
  EXPECT_FALSE(find("half")->obsolete);
}

// In this mode an untranslated entry counts like any other, so used is 2 although the translation
// in a.po is empty. Otherwise it would be weak and the "B" of b.po would win.
TEST_F(Catenate, CommonModeMergesByCommentsAndReferences) {
  std::string a = file("a.po", header("UTF-8") + "#. from a\n#: a.c:1\nmsgid \"k\"\nmsgstr \"\"\n");
  std::string b = file("b.po", header("UTF-8") + "#. from b\n#: b.c:1\n#, c-format\nmsgid \"k\"\nmsgstr \"B\"\n");
  msgcomm_mode = true;
  ASSERT_NE(cat({a, b}), nullptr);
  const message_ty *k = find("k");
  EXPECT_EQ(k->used, 2);
  EXPECT_EQ(msgstr_of(k), std::string("", 1));  // the first translation stays
  // The extracted comments come from the first file alone, whereas references and format flags are
  // gathered from both.
  EXPECT_EQ(joined(k->comment_dot), "from a");
  EXPECT_EQ(k->filepos_count, 2u);
  EXPECT_EQ(k->is_format[0], yes);
  EXPECT_FALSE(k->obsolete);
}

// Both files switch domain before their header, so header, project and entry all belong to
// "other".
TEST_F(Catenate, DomainsAndTheirIdentifications) {
  std::string a = file("a.po", "domain \"other\"\n" + header("UTF-8", "P") + "msgid \"x\"\nmsgstr \"1\"\n");
  std::string b = file("b.po", "domain \"other\"\n" + header("UTF-8") + "msgid \"x\"\nmsgstr \"2\"\n");
  ASSERT_NE(cat({a, b}), nullptr);
  ASSERT_EQ(result_->nitems, 2u);
  // The default domain stands first even though it stays empty, which puts "other" at index 1.
  // That is why find is given a domain below.
  EXPECT_STREQ(result_->item[0]->domain, "messages");
  EXPECT_EQ(result_->item[0]->messages->nitems, 0u);
  EXPECT_STREQ(result_->item[1]->domain, "other");
  // For a named domain the marker reads file:domain, with the project after it.
  static const char kMerged[] = "#-#-#-#-#  a.po:other (P)  #-#-#-#-#\n1\n#-#-#-#-#  b.po:other  #-#-#-#-#\n2";
  EXPECT_EQ(msgstr_of(find("x", 1)), std::string(kMerged, sizeof kMerged));
}

TEST_F(Catenate, CharsetsOfTheInputs) {
  // The literal is split because a hex escape takes as many hex digits as follow it: unsplit, the
  // two letters f would become part of \xd6. The same split is used after \x9f, where an e
  // follows.
  std::string latin1 = file("latin1.po", header("ISO-8859-1") +
                                             "msgid \"Open\"\nmsgstr \"\xd6"
                                             "ffnen\"\n");
  std::string latin2 = file("latin2.po", header("ISO-8859-2") + "msgid \"Close\"\nmsgstr \"Zav\xf8\xedt\"\n");
  std::string utf8 = file("utf8.po", header("UTF-8") +
                                         "msgid \"Quit\"\nmsgstr \"Schlie\xc3\x9f"
                                         "en\"\n");
  // This file has no header at all. It is accepted because its text is pure ASCII.
  std::string ascii1 = file("ascii1.po", "msgid \"a\"\nmsgstr \"b\"\n");
  std::string ascii2 = file("ascii2.po", header("ASCII") + "msgid \"c\"\nmsgstr \"d\"\n");
  // Inputs that disagree end up in UTF-8 with a warning, unless the caller names a charset. ASCII
  // fits beside ISO-8859-1, so that pair keeps ISO-8859-1 without a warning. Two ASCII files leave
  // the result's encoding null. The last row passes "utf-8" in lower case and expects the
  // canonical "UTF-8" in both the header and the encoding.
  struct {
    std::vector<std::string> files;
    const char *to_code;
    const char *warning;  // null: none
    const char *charset;  // of the result's header
    const char *encoding;
  } cases[] = {
      {{latin1, utf8}, nullptr, "UTF-8 among others", "UTF-8", "UTF-8"},
      {{latin1, latin2}, nullptr, "ISO-8859-1 and ISO-8859-2 among others", "UTF-8", "UTF-8"},
      {{latin1, latin2, utf8}, nullptr, "UTF-8 among others", "UTF-8", "UTF-8"},
      {{ascii1, ascii2}, nullptr, nullptr, "ASCII", nullptr},
      {{ascii1, latin1}, nullptr, nullptr, "ISO-8859-1", "ISO-8859-1"},
      {{latin1, utf8}, "ISO-8859-1", nullptr, "ISO-8859-1", "ISO-8859-1"},
      {{latin1, latin2}, "utf-8", nullptr, "UTF-8", "UTF-8"},
  };
  for (const auto &c : cases) {
    plain_reports().clear();
    ASSERT_NE(cat(c.files, c.to_code), nullptr) << c.charset;
    // The reports are joined so that the warning is found in whichever report it arrives, and so
    // that an unexpected one shows up in the comparison with "".
    std::string all;
    for (const std::string &r : plain_reports()) all += r;
    if (c.warning == nullptr) {
      EXPECT_EQ(all, "") << c.charset;
    } else {
      EXPECT_NE(all.find(c.warning), std::string::npos) << all;
    }
    EXPECT_NE(std::string(find("")->msgstr).find(std::string("charset=") + c.charset), std::string::npos)
        << find("")->msgstr;
    // This comparison takes null pointers and treats two of them as equal, which the ASCII row
    // depends on.
    EXPECT_STREQ(result_->encoding, c.encoding) << c.charset;
    iconv_t cd = iconv_open(c.charset, "UTF-8");
    // Every translation now reads the same as its UTF-8 form converted to the result's charset.
    static const std::pair<const char *, const char *> kTexts[] = {
        {"Open", "Öffnen"}, {"Close", "Zavřít"}, {"Quit", "Schließen"}};
    for (auto [msgid, utf8_text] : kTexts) {
      const message_ty *mp = find(msgid);
      // Each row combines only some of the files, so a msgid from a file left out of the row is
      // simply absent.
      if (mp == nullptr) continue;
      char *expected = xstr_cd_iconv(utf8_text, cd);
      if (expected != nullptr) {
        EXPECT_STREQ(mp->msgstr, expected) << msgid << " in " << c.charset;
      }
      free(expected);
    }
    iconv_close(cd);
    msgdomain_list_free(result_);
    result_ = nullptr;
  }
}

// Properties files are read in UTF-8 whatever their header says; converted, the result's encoding follows,
// so that its writers convert from what it now holds.
TEST_F(Catenate, ConvertedCatalogsCarryTheirNewEncoding) {
  std::string a = file("a.properties", "cream=caf\\u00e9 cr\\u00e8me\n");
  std::string b = file("b.properties", "cream=caf\\u00e9 cr\\u00e8me\nplain=text\n");
  ASSERT_NE(cat({a, b}, nullptr, &input_format_properties), nullptr);
  // Compares the pointer, not the text: the encoding has to be the shared constant itself.
  EXPECT_EQ(result_->encoding, po_charset_utf8);
  msgdomain_list_free(result_);
  result_ = nullptr;
  ASSERT_NE(cat({a, b}, "ISO-8859-1", &input_format_properties), nullptr);
  EXPECT_STREQ(result_->encoding, "ISO-8859-1");
  // After the conversion each accented letter is a single byte, \xe9 or \xe8, where UTF-8 would
  // use two.
  EXPECT_STREQ(message_list_search(result_->item[0]->messages, nullptr, "cream")->msgstr, "caf\xe9 cr\xe8me");
  size_t size = 0;
  // Writing the catalog back needs the new encoding to be right. If it still said UTF-8, the lone
  // byte \xe9 before a space would not be valid text and the escapes could not be restored.
  char *buf = write_side_bytes(result_, msgdomain_list_print_properties, &size);
  EXPECT_NE(std::string(buf, size).find("cream=caf\\u00e9 cr\\u00e8me\n"), std::string::npos) << std::string(buf, size);
  free(buf);
}

TEST_F(Catenate, ReportsReturnToTheCaller) {
  // Same text as placeholder.po below, but with the .pot suffix. The CHARSET placeholder is
  // accepted in a template and refused in a .po file, so the name alone decides.
  std::string pot = file("messages.pot", header("CHARSET") + "msgid \"a\"\nmsgstr \"\"\n");
  std::string placeholder = file("placeholder.po", header("CHARSET") + "msgid \"a\"\nmsgstr \"\"\n");
  std::string bogus = file("bogus.po", header("FOO-9") + "msgid \"a\"\nmsgstr \"\"\n");
  // No header, but a byte pair outside ASCII, so the charset cannot be left open as it was for the
  // headerless ASCII file above.
  std::string bare = file("bare.po", "msgid \"a\"\nmsgstr \"\xc3\xa4\"\n");
  // The header stands in the default domain and does not cover "d": each domain that holds
  // non-ASCII text needs a header of its own.
  std::string bare_domain = file("bare_domain.po",
                                 header("UTF-8") + "domain \"d\"\nmsgid \"a\"\nmsgstr \"\xc3\xa4\"\n");
  // Non-ASCII letters in the msgid itself. Converting it would change the key under which a
  // program looks the message up, so the conversion is refused.
  std::string latin1_id = file("latin1_id.po", header("ISO-8859-1") + "msgid \"\xe9t\xe9\"\nmsgstr \"summer\"\n");
  std::string utf8 = file("utf8.po", header("UTF-8") + "msgid \"b\"\nmsgstr \"\xc3\xa4\"\n");
  std::string latin1 = file("latin1.po", header("ISO-8859-1") + "msgid \"c\"\nmsgstr \"\xe4\"\n");
  EXPECT_NE(cat({pot}), nullptr);
  EXPECT_TRUE(plain_reports().empty());
  msgdomain_list_free(result_);
  result_ = nullptr;
  // Each expected text starts with the tag its hook records: "1 " for a fatal status given to
  // po_error, "error " for a multiline error. The last row has no tag, as it is searched for among
  // the reports of the other capture too.
  struct {
    std::vector<std::string> files;
    const char *to_code;
    std::string report;
  } cases[] = {
      {{placeholder}, nullptr, "1 present charset \"CHARSET\" is not a portable encoding name"},
      {{bogus}, nullptr, "1 present charset \"FOO-9\" is not a portable encoding name"},
      {{bare}, nullptr, "1 input file `" + bare + "' doesn't contain a header entry with a charset specification"},
      {{bare_domain},
       nullptr,
       "1 domain \"d\" in input file `" + bare_domain +
           "' doesn't contain a header entry with a charset "
           "specification"},
      {{utf8}, "FOO-9", "1 target charset \"FOO-9\" is not a portable encoding name."},
      {{latin1_id, utf8},
       nullptr,
       "error Conversion of file " + latin1_id +
           " from ISO-8859-1 encoding to UTF-8 encoding\nchanges some msgids or msgctxts.\nEither change all msgids "
           "and msgctxts to be pure ASCII, or ensure they are\nUTF-8 encoded from the beginning, i.e. already in your "
           "source code files.\n"},
      {{latin1}, "ASCII", "error while converting from \"ISO-8859-1\" encoding to \"ASCII\" encoding"},
  };
  capture xerrors;
  for (const auto &c : cases) {
    plain_reports().clear();
    reports().clear();
    // Failure is a null result, so result_ stays null and there is nothing to free between rounds.
    EXPECT_EQ(cat(c.files, c.to_code), nullptr) << c.report;
    // Both stores are searched together, because the rows do not all report through the same hook.
    std::string all;
    for (const std::string &r : plain_reports()) all += r + "\n";
    for (const report &r : reports()) all += r.text + "\n";
    EXPECT_NE(all.find(c.report), std::string::npos) << all;
  }
}

// Counterpart of the test above: the same bad inputs, but with the default reporters, which exit
// instead of returning.
TEST_F(Catenate, DefaultHooksEndTheProcess) {
  std::string bogus = file("bogus.po", header("FOO-9") + "msgid \"a\"\nmsgstr \"\"\n");
  std::string latin1_id = file("latin1_id.po", header("ISO-8859-1") + "msgid \"\xe9t\xe9\"\nmsgstr \"summer\"\n");
  std::string utf8 = file("utf8.po", header("UTF-8") + "msgid \"b\"\nmsgstr \"\xc3\xa4\"\n");
  // Undoes what SetUp installed. With the capturing hooks still in place the calls would return
  // and neither exit would happen.
  po_error = toolbase_error;
  po_multiline_warning = multiline_warning;
  po_multiline_error = multiline_error;
  set_program_name("catenate_test");
  // The statement runs in a child process, so its exit leaves this one untouched. The exit code
  // has to be 1 and the pattern has to match what the child printed on standard error.
  EXPECT_EXIT(cat({bogus}), testing::ExitedWithCode(1), "present charset \"FOO-9\"");
  EXPECT_EXIT(cat({latin1_id, utf8}), testing::ExitedWithCode(1), "changes some msgids or msgctxts");
}

// Even without input the default domain exists, so callers can rely on a first item being there.
TEST_F(Catenate, NoFilesGiveAnEmptyCatalog) {
  ASSERT_NE(cat({}), nullptr);
  ASSERT_EQ(result_->nitems, 1u);
  EXPECT_EQ(result_->item[0]->messages->nitems, 0u);
}

// Catalogs catenated from hand-made files, each with its whole output as the PO writer gives it.
struct po_file_text {
  // Also the name shown in marker lines, which use the base name without the directory.
  const char *name;
  std::string text;
};

// Rows are filled by position, so the order of the fields matters. The defaults let a plain row
// stop after the expected text, but a row that needs a late field has to spell out the ones before
// it: setting omit means giving reports, to_code, more, less, first and common too.
struct cat_case {
  const char *what;
  std::vector<po_file_text> files;
  std::string expected;
  // Every report of the row joined together, without the tags the hooks put in front. The default
  // demands that nothing is reported.
  std::string reports = "";
  const char *to_code = nullptr;
  // Exclusive bounds on the count, copied to more_than and less_than.
  int more = 0, less = INT_MAX;
  bool first = false, common = false, omit = false;
};

// The header as an input file spells it, with a blank line at the end so that entries can be
// appended directly.
const std::string kUtf8 = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
// The same header as the writer prints it, on one line because its text holds a single newline at
// the end. No blank line follows, so expected entries after it begin with "\n".
const std::string kUtf8Out = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";

// Gives the file a project, which then appears in parentheses in its marker lines.
std::string project_header(const char *project, const char *charset) {
  return std::string("msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: ") + project +
         "\\n\"\n\"Content-Type: text/plain; charset=" + charset + "\\n\"\n\n";
}

std::string plain_header(const char *charset) {
  return std::string("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=") + charset + "\\n\"\n\n";
}

// The warning when UTF-8 is among the inputs. It has two sentences only; the hint about --to-code
// is expected just in the rows where none of the inputs is UTF-8.
const char kDifferentTo8[] =
    "warning: Input files contain messages in different encodings, UTF-8 among others.\n"
    "Converting the output to UTF-8.\n";

std::vector<cat_case> catenation_cases() {
  // x is good in one file only; y is weak in all three.
  const std::vector<po_file_text> weak_files = {
      {"a.po",
       kUtf8 + "#, fuzzy\nmsgid \"x\"\nmsgstr \"xa\"\n\nmsgid \"y\"\nmsgstr \"\"\n\nmsgid \"solo\"\nmsgstr \"s\"\n"},
      {"b.po", kUtf8 + "#: b.c:1\nmsgid \"x\"\nmsgstr \"xb\"\n\n#, fuzzy\nmsgid \"y\"\nmsgstr \"ya\"\n"},
      {"c.po", kUtf8 + "#: c.c:1\nmsgid \"x\"\nmsgstr \"\"\n\nmsgid \"y\"\nmsgstr \"\"\n"}};
  // The files with an empty y contribute bare marker lines, and "ya" stands between them. The text
  // ends in a newline because the last marker line has nothing after it.
  const std::string weak_merged =
      "\n#, fuzzy\nmsgid \"y\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po  #-#-#-#-#\\n\"\n\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n"
      "\"ya\\n\"\n\"#-#-#-#-#  c.po  #-#-#-#-#\\n\"\n";
  return {
      {"identical translations, references unioned in order, one header",
       {{"a.po", kUtf8 + "#: a.c:1\nmsgid \"Open\"\nmsgstr \"Auf\"\n"},
        {"b.po", kUtf8 + "#: b.c:2 a.c:1\nmsgid \"Open\"\nmsgstr \"Auf\"\n"}},
       kUtf8Out + "\n#: a.c:1 b.c:2\nmsgid \"Open\"\nmsgstr \"Auf\"\n"},
      {"differing headers and translations, comments under their marker lines",
       {{"a.po", project_header("A 1", "UTF-8") + "# ta\n#. xa\nmsgid \"Open\"\nmsgstr \"Auf\"\n"},
        {"b.po", kUtf8 + "# tb\nmsgid \"Open\"\nmsgstr \"Offen\"\n"}},
       "#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po (A 1)  #-#-#-#-#\\n\"\n\"Project-Id-Version: A 1\\n\"\n"
       "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n"
       "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
       "# #-#-#-#-#  a.po (A 1)  #-#-#-#-#\n# ta\n# #-#-#-#-#  b.po  #-#-#-#-#\n# tb\n"
       "#. #-#-#-#-#  a.po (A 1)  #-#-#-#-#\n#. xa\n#, fuzzy\nmsgid \"Open\"\nmsgstr \"\"\n"
       "\"#-#-#-#-#  a.po (A 1)  #-#-#-#-#\\n\"\n\"Auf\\n\"\n\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"Offen\"\n"},
      {"a fuzzy header of a single file stays fuzzy",
       {{"a.po", "#, fuzzy\n" + kUtf8 + "msgid \"x\"\nmsgstr \"y\"\n"}},
       "#, fuzzy\n" + kUtf8Out + "\nmsgid \"x\"\nmsgstr \"y\"\n"},
      {"plural forms merged form by form, uneven counts",
       {{"a.po", kUtf8 + "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"a0\"\nmsgstr[1] \"a1\"\n"},
        {"b.po", kUtf8 + "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"b0\"\nmsgstr[1] \"b1\"\nmsgstr[2] \"b2\"\n"}},
       kUtf8Out +
           "\n#, fuzzy\nmsgid \"f\"\nmsgid_plural \"fs\"\n"
           "msgstr[0] \"\"\n\"#-#-#-#-#  a.po  #-#-#-#-#\\n\"\n\"a0\\n\"\n\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"b0\"\n"
           "msgstr[1] \"\"\n\"#-#-#-#-#  a.po  #-#-#-#-#\\n\"\n\"a1\\n\"\n\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"b1\"\n"
           "msgstr[2] \"\"\n\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"b2\"\n"},
      {"weak occurrences count only where no file has a good translation", weak_files,
       kUtf8Out + "\n#: b.c:1\nmsgid \"x\"\nmsgstr \"xb\"\n" + weak_merged + "\nmsgid \"solo\"\nmsgstr \"s\"\n"},
      {"more than one: counts of good translations, or of weak ones where none is good", weak_files,
       kUtf8Out + weak_merged, "", nullptr, 1},
      {"less than two without the header: entries of one file only",
       {{"a.po", kUtf8 + "msgid \"p\"\nmsgstr \"1\"\n\nmsgid \"q\"\nmsgstr \"2\"\n"},
        {"b.po", kUtf8 + "msgid \"q\"\nmsgstr \"3\"\n\nmsgid \"r\"\nmsgstr \"4\"\n"}},
       "msgid \"p\"\nmsgstr \"1\"\n\nmsgid \"r\"\nmsgstr \"4\"\n",
       "",
       nullptr,
       0,
       2,
       false,
       false,
       true},
      {"use first: the first needed occurrence whole, a weak earlier one skipped",
       {{"a.po", project_header("A", "UTF-8") + "#, fuzzy\nmsgid \"x\"\nmsgstr \"xa\"\n"},
        {"b.po", kUtf8 + "# cb\n#: b.c:3\n#, c-format\n#| msgid \"old\"\nmsgid \"x\"\nmsgstr \"xb\"\n"},
        {"c.po", kUtf8 + "#: c.c:4\nmsgid \"x\"\nmsgstr \"xc\"\n"}},
       "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: A\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
       "\n# cb\n#: b.c:3\n#, c-format\n#| msgid \"old\"\nmsgid \"x\"\nmsgstr \"xb\"\n",
       "",
       nullptr,
       0,
       INT_MAX,
       true},
      {"common mode: the first translation, first comments, all references and flags",
       {{"a.po", kUtf8 + "#. ex a\n#: a.c:1\nmsgid \"k\"\nmsgstr \"\"\n"},
        {"b.po", kUtf8 + "# tb\n#. ex b\n#: b.c:2\n#, fuzzy, c-format\nmsgid \"k\"\nmsgstr \"B\"\n"}},
       kUtf8Out + "\n# tb\n#. ex a\n#: a.c:1 b.c:2\n#, c-format\nmsgid \"k\"\nmsgstr \"\"\n",
       "",
       nullptr,
       0,
       INT_MAX,
       false,
       true},
      {"obsolete entries: merged while obsolete everywhere, live once live anywhere",
       {{"a.po", kUtf8 + "#~ msgid \"gone\"\n#~ msgstr \"weg\"\n\n#~ msgid \"half\"\n#~ msgstr \"halb\"\n"},
        {"b.po", kUtf8 + "#~ msgid \"gone\"\n#~ msgstr \"fort\"\n\nmsgid \"half\"\nmsgstr \"halb\"\n"}},
       kUtf8Out + "\nmsgid \"half\"\nmsgstr \"halb\"\n"
                  "\n#, fuzzy\n#~ msgid \"gone\"\n#~ msgstr \"\"\n#~ \"#-#-#-#-#  a.po  #-#-#-#-#\\n\"\n#~ \"weg\\n\"\n"
                  "#~ \"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n#~ \"fort\"\n"},
      {"flags: a format yes wins, no only over undecided, no-wrap from any file",
       {{"a.po", kUtf8 + "#, c-format\nmsgid \"k\"\nmsgstr \"A\"\n\n#, no-python-format\nmsgid \"w\"\nmsgstr \"A\"\n"},
        {"b.po", kUtf8 + "#, no-c-format, no-wrap\nmsgid \"k\"\nmsgstr \"B\"\n\nmsgid \"w\"\nmsgstr \"A\"\n"}},
       kUtf8Out +
           "\n#, fuzzy, c-format, no-wrap\nmsgid \"k\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po  #-#-#-#-#\\n\"\n\"A\\n\"\n"
           "\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"B\"\n"
           "\n#, no-python-format\nmsgid \"w\"\nmsgstr \"A\"\n"},
      {"a domain after the first: base name and domain in the marker",
       {{"a.po", "domain \"d\"\n" + project_header("P", "UTF-8") + "msgid \"x\"\nmsgstr \"1\"\n"},
        {"b.po", "domain \"d\"\n" + kUtf8 + "msgid \"x\"\nmsgstr \"2\"\n"}},
       "domain \"d\"\n\n#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po:d (P)  #-#-#-#-#\\n\"\n"
       "\"Project-Id-Version: P\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
       "\"#-#-#-#-#  b.po:d  #-#-#-#-#\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
       "#, fuzzy\nmsgid \"x\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po:d (P)  #-#-#-#-#\\n\"\n\"1\\n\"\n"
       "\"#-#-#-#-#  b.po:d  #-#-#-#-#\\n\"\n\"2\"\n"},
      {"ISO-8859-1 and UTF-8: converted to UTF-8 with a warning, the headers agree afterwards",
       {{"latin1.po", plain_header("ISO-8859-1") + "msgid \"Open\"\nmsgstr \"\xd6"
                                                   "ffnen\"\n"},
        {"utf8.po", kUtf8 + "msgid \"Quit\"\nmsgstr \"Schlie\xc3\x9f"
                            "en\"\n"}},
       kUtf8Out + "\nmsgid \"Open\"\nmsgstr \"\xc3\x96"
                  "ffnen\"\n\nmsgid \"Quit\"\nmsgstr \"Schlie\xc3\x9f"
                  "en\"\n",
       kDifferentTo8},
      {"ISO-8859-1 and ISO-8859-2: converted to UTF-8, the warning names both",
       {{"latin1.po", plain_header("ISO-8859-1") + "msgid \"Open\"\nmsgstr \"\xd6"
                                                   "ffnen\"\n"},
        {"latin2.po", plain_header("ISO-8859-2") + "msgid \"Close\"\nmsgstr \"Zav\xf8\xedt\"\n"}},
       kUtf8Out + "\nmsgid \"Open\"\nmsgstr \"\xc3\x96"
                  "ffnen\"\n\nmsgid \"Close\"\nmsgstr \"Zav\xc5\x99\xc3\xadt\"\n",
       "warning: Input files contain messages in different encodings, ISO-8859-1 and ISO-8859-2 among others.\n"
       "Converting the output to UTF-8.\nTo select a different output encoding, use the --to-code option.\n"},
      {"the caller's charset: UTF-8 converted to ISO-8859-1 without a warning",
       {{"latin1.po", plain_header("ISO-8859-1") + "msgid \"Open\"\nmsgstr \"\xd6"
                                                   "ffnen\"\n"},
        {"utf8.po", kUtf8 + "msgid \"Quit\"\nmsgstr \"Schlie\xc3\x9f"
                            "en\"\n"}},
       "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n"
       "\nmsgid \"Open\"\nmsgstr \"\xd6"
       "ffnen\"\n\nmsgid \"Quit\"\nmsgstr \"Schlie\xdf"
       "en\"\n",
       "",
       "ISO-8859-1"},
      {"ASCII beside an encoding that is not ASCII-compatible: UTF-8, ASCII named second",
       {{"ascii.po", "msgid \"a\"\nmsgstr \"b\"\n"},
        {"sjis.po", plain_header("SHIFT_JIS") + "msgid \"k\"\nmsgstr \"\x95\\\"\n"}},
       "msgid \"a\"\nmsgstr \"b\"\n\n" + kUtf8Out + "\nmsgid \"k\"\nmsgstr \"\xe8\xa1\xa8\"\n",
       "warning: Input files contain messages in different encodings, SHIFT_JIS and ASCII among others.\n"
       "Converting the output to UTF-8.\nTo select a different output encoding, use the --to-code option.\n"},
      {"ASCII beside ISO-8859-1: the ASCII file is only checked, the result stays ISO-8859-1",
       {{"ascii.po", "msgid \"a\"\nmsgstr \"b\"\n"},
        {"latin1.po", plain_header("ISO-8859-1") + "msgid \"Open\"\nmsgstr \"\xd6"
                                                   "ffnen\"\n"}},
       "msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n"
       "\nmsgid \"Open\"\nmsgstr \"\xd6"
       "ffnen\"\n"},
      {"a template's CHARSET placeholder is ASCII and takes the UTF-8 of the other file",
       {{"messages.pot", plain_header("CHARSET") + "msgid \"a\"\nmsgstr \"\"\n"},
        {"utf8.po", kUtf8 + "msgid \"a\"\nmsgstr \"\xc3\xa4\"\n"}},
       kUtf8Out + "\nmsgid \"a\"\nmsgstr \"\xc3\xa4\"\n"},
      {"a plural msgid in ISO-8859-1 is converted with the rest",
       {{"latin1.po",
         plain_header("ISO-8859-1") +
             "msgid \"%d file\"\nmsgid_plural \"%d fichiers \xe9t\xe9\"\nmsgstr[0] \"x\"\nmsgstr[1] \"y\"\n"},
        {"utf8.po", kUtf8 + "msgid \"Quit\"\nmsgstr \"Schlie\xc3\x9f"
                            "en\"\n"}},
       kUtf8Out +
           "\nmsgid \"%d file\"\nmsgid_plural \"%d fichiers \xc3\xa9t\xc3\xa9\"\nmsgstr[0] \"x\"\nmsgstr[1] \"y\"\n"
           "\nmsgid \"Quit\"\nmsgstr \"Schlie\xc3\x9f"
           "en\"\n",
       kDifferentTo8},
      {"a plural msgid from a dropped occurrence in another charset does not reach the result",
       {{"latin1.po", plain_header("ISO-8859-1") +
                          "#, fuzzy\nmsgid \"%d file\"\nmsgid_plural \"%d fichiers \xe9t\xe9\"\nmsgstr[0] \"x\"\n"
                          "msgstr[1] \"y\"\n"},
        {"utf8.po", kUtf8 + "msgid \"%d file\"\nmsgid_plural \"%d fichiers \xc3\xa9t\xc3\xa9\"\nmsgstr[0] \"a\"\n"
                            "msgstr[1] \"b\"\n"}},
       kUtf8Out +
           "\nmsgid \"%d file\"\nmsgid_plural \"%d fichiers \xc3\xa9t\xc3\xa9\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n",
       kDifferentTo8},
      {"the project in a marker line is converted with its file",
       {{"a.po", project_header("Caf\xe9 1", "ISO-8859-1") + "msgid \"Open\"\nmsgstr \"\xd6"
                                                             "ffnen\"\n"},
        {"b.po", kUtf8 + "msgid \"Open\"\nmsgstr \"Auf\"\n"}},
       "#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po (Caf\xc3\xa9 1)  #-#-#-#-#\\n\"\n"
       "\"Project-Id-Version: Caf\xc3\xa9 1\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
       "\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
       "#, fuzzy\nmsgid \"Open\"\nmsgstr \"\"\n\"#-#-#-#-#  a.po (Caf\xc3\xa9 1)  #-#-#-#-#\\n\"\n\"\xc3\x96"
       "ffnen\\n\"\n"
       "\"#-#-#-#-#  b.po  #-#-#-#-#\\n\"\n\"Auf\"\n",
       kDifferentTo8},
  };
}

// Compares the complete output, so an entry out of order, a stray flag or an extra blank line
// fails the row as surely as a wrong translation.
TEST_F(Catenate, HandWrittenCatalogs) {
  for (const cat_case &c : catenation_cases()) {
    std::vector<std::string> paths;
    // Rows reuse names such as a.po in the same directory. Each row writes its files anew and
    // unlinks them at the end.
    for (const po_file_text &f : c.files) paths.push_back(file(f.name, f.text));
    plain_reports().clear();
    // All five switches are set for every row, so a row never inherits a value from the one
    // before.
    more_than = c.more;
    less_than = c.less;
    use_first = c.first;
    msgcomm_mode = c.common;
    omit_header = c.omit;
    ASSERT_NE(cat(paths, c.to_code), nullptr) << c.what;
    EXPECT_EQ(write_text(result_), c.expected) << c.what;
    std::string all;
    // Drops the first word, which is the capture's own tag: "warning warning: Input files ..."
    // becomes "warning: Input files ...", the text the user would see.
    for (const std::string &r : plain_reports()) all += r.substr(r.find(' ') + 1);
    EXPECT_EQ(all, c.reports) << c.what;
    msgdomain_list_free(result_);
    result_ = nullptr;
    for (const std::string &p : paths) unlink(p.c_str());
  }
}

// A second header in one domain never reaches the charset rule: the reader refuses it as a duplicate, even
// when duplicates are allowed, so the first header's charset governs.
TEST_F(Catenate, SecondHeaderIsADuplicateNotASecondCharset) {
  // The first header says UTF-8, the second ISO-8859-1. The two bytes of the translation are one
  // letter in the first and two in the second, so the output shows which header was followed.
  std::string two = file("two.po", kUtf8 + plain_header("ISO-8859-1") + "msgid \"a\"\nmsgstr \"\xc3\xa4\"\n");
  capture xerrors;
  for (bool duplicates : {false, true}) {
    // Switched on for the catenation only and cleared right after it, since TearDown does not
    // reset this one.
    allow_duplicates = duplicates;
    plain_reports().clear();
    reports().clear();
    ASSERT_NE(cat({two}), nullptr);
    allow_duplicates = false;
    // The duplicate is reported once per run whichever way the switch is set, and it comes through
    // the xerror capture; the plain hooks stay silent.
    EXPECT_EQ(xerrors.count("duplicate message definition"), 1u) << xerrors.all();
    EXPECT_TRUE(plain_reports().empty());
    // One header is left and the bytes are unchanged, so nothing was converted from ISO-8859-1.
    EXPECT_EQ(write_text(result_), kUtf8Out + "\nmsgid \"a\"\nmsgstr \"\xc3\xa4\"\n");
    msgdomain_list_free(result_);
    result_ = nullptr;
  }
}

}  // namespace

namespace {

// A one-byte catalog whose messages hold tabs, quotes, backslashes and byte 0xFF, catenated alone and into
// UTF-8: every translation stays with its own msgid and nothing is reported.
TEST_F(Catenate, OneByteCatalogWithEscapesAndByteFF) {
  // Where char is signed, byte 0xFF becomes -1, the usual value of EOF, so a reader that mixes the
  // two would stop early. The entries have it after a tab, alone, and doubled at the very end of
  // the last translation.
  const std::pair<const char *, const char *> entries[] = {{"Tab", "l\xe0\t\xff"},
                                                           {"Quote", "\"\xf6\xef\""},
                                                           {"Slash", "\\\xe9\\\xfc"},
                                                           {"Y", "\xff"},
                                                           {"Last", "Z\xff\xff"}};
  std::string text = header("ISO-8859-1");
  for (auto [id, str] : entries) {
    std::string quoted;
    // Writes the bytes as PO text: a tab becomes \t, quotes and backslashes get a backslash in
    // front, and the rest goes through as it is. The Slash entry, with two backslashes among its
    // four bytes, thus takes six in the file.
    for (const char *c = str; *c != '\0'; ++c)
      quoted += *c == '\t' ? std::string("\\t") : *c == '"' || *c == '\\' ? std::string("\\") + *c : std::string(1, *c);
    text += std::string("msgid \"") + id + "\"\nmsgstr \"" + quoted + "\"\n\n";
  }
  std::string path = file("latin1.po", text);
  // The null round keeps the catalog in its own charset; the other converts it.
  for (const char *to_code : {static_cast<const char *>(nullptr), "UTF-8"}) {
    SCOPED_TRACE(to_code == nullptr ? "kept" : to_code);
    plain_reports().clear();
    ASSERT_NE(cat({path}, to_code), nullptr);
    // The message after the check is evaluated only on failure, when there is at least one report
    // to index.
    EXPECT_TRUE(plain_reports().empty()) << plain_reports()[0];
    // In the kept round this converts ISO-8859-1 to itself, so both rounds can compare through the
    // same path.
    iconv_t cd = iconv_open(to_code == nullptr ? "ISO-8859-1" : to_code, "ISO-8859-1");
    for (auto [id, str] : entries) {
      // Looking each translation up by its msgid catches a shift: a byte that swallowed the end of
      // its string would leave later entries missing or holding a neighbour's text.
      const message_ty *mp = find(id);
      ASSERT_NE(mp, nullptr) << id;
      char *expected = xstr_cd_iconv(str, cd);
      EXPECT_STREQ(mp->msgstr, expected) << id;
      free(expected);
    }
    iconv_close(cd);
    msgdomain_list_free(result_);
    result_ = nullptr;
  }
}

}  // namespace
