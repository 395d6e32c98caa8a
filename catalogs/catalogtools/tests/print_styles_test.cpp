// The writer's process-wide style switches, each turned on in turn (they stay on), against the PO text the
// switch describes; the English catalog made from the msgids; conversion checks; and a diagnostic about two
// places.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "support/catalog_support.h"

using namespace cttest;

namespace {

// The sentence is far longer than the 40 columns the tests ask for, so it has to wrap. The two
// bytes C3 A9 are one letter outside ASCII, which the escape and conversion tests rely on.
const std::string kCatalog =
    "msgid \"\"\n"
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n"
    "#: src/a.c:3\n"
    "msgid \"caf\xC3\xA9 au lait and a long sentence that runs well past the narrow page width set here\"\n"
    "msgstr \"\"\n";

TEST(PrintStyles, EachSwitchAsItIsDescribed) {
  capture cap;
  msgdomain_list_ty *mdlp = read_text(kCatalog);
  const std::string plain = write_text(mdlp, 40);
  EXPECT_NE(plain.find("#: src/a.c:3\n"), std::string::npos);
  EXPECT_NE(plain.find("msgid \"\"\n\"caf\xC3\xA9 au lait"), std::string::npos) << "wrapped at the width:\n" << plain;

  // This switch is turned off again two lines down because the next search looks for the raw UTF-8
  // bytes. In octal C3 is 303 and A9 is 251.
  message_print_style_escape(true);
  EXPECT_NE(write_text(mdlp, 40).find("caf\\303\\251"), std::string::npos) << "bytes outside ASCII in octal";
  message_print_style_escape(false);

  // From here on the switches are not undone, so the later texts are written with the earlier
  // styles still in force and the order of the steps matters.
  message_page_width_ignore();
  const std::string unwrapped = write_text(mdlp, 40);
  EXPECT_NE(unwrapped.find("msgid \"caf\xC3\xA9 au lait and a long sentence that runs well past the narrow page "
                           "width set here\"\n"),
            std::string::npos)
      << "one line whatever the width:\n"
      << unwrapped;

  message_print_style_indent();
  const std::string indented = write_text(mdlp, 40);
  // Searching from the reference line skips the header entry, which has a msgid line of its own
  // and comes first.
  const size_t line = indented.find("msgid ", indented.find("#: "));
  ASSERT_NE(line, std::string::npos) << indented;
  EXPECT_EQ(indented.find('"', line) - line, 8u) << "the string at the next tab stop:\n" << indented;

  message_print_style_uniforum();
  const std::string uniforum = write_text(mdlp, 40);
  EXPECT_NE(uniforum.find("# File: src/a.c, line: 3\n"), std::string::npos) << uniforum;
  EXPECT_EQ(uniforum.find("#: "), std::string::npos);
  msgdomain_list_free(mdlp);
}

TEST(EnglishCatalog, TranslationsAreTheMsgids) {
  capture cap;
  msgdomain_list_ty *mdlp = read_text(
      "msgid \"one\"\nmsgstr \"\"\n\nmsgid \"apple\"\nmsgid_plural \"apples\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n");
  // The same pointer comes back, so the list is freed only once.
  EXPECT_EQ(msgdomain_list_english(mdlp), mdlp) << "changed in place";
  message_list_ty *ml = messages(mdlp);
  ASSERT_EQ(ml->nitems, 2u);
  EXPECT_STREQ(ml->item[0]->msgstr, "one");
  // The length counts both terminating NULs, 5 + 1 + 6 + 1 = 13. A plain string comparison stops
  // at the first one, so the plural is checked from its own start.
  EXPECT_EQ(ml->item[1]->msgstr_len, strlen("apple") + 1 + strlen("apples") + 1) << "singular, then plural";
  EXPECT_STREQ(ml->item[1]->msgstr, "apple");
  EXPECT_STREQ(ml->item[1]->msgstr + strlen("apple") + 1, "apples");
  msgdomain_list_free(mdlp);
}

TEST(Conversion, ListsAndStrings) {
  capture cap;
  msgdomain_list_ty *mdlp = read_text(kCatalog);
  message_list_ty *ml = messages(mdlp);
  EXPECT_TRUE(is_message_list_iconvable(ml, po_charset_canonicalize("UTF-8"), po_charset_canonicalize("ISO-8859-1")))
      << "the e with acute exists there";
  EXPECT_FALSE(is_message_list_iconvable(ml, po_charset_canonicalize("UTF-8"), po_charset_canonicalize("ASCII")));
  iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // The context names the source charset first, while iconv_open takes the target first.
  conversion_context context{"UTF-8", "ISO-8859-1", "test.po", nullptr};
  char *latin = convert_string(cd, "caf\xC3\xA9", &context);
  EXPECT_STREQ(latin, "caf\xE9");
  free(latin);
  iconv_close(cd);
  msgdomain_list_free(mdlp);
}

TEST(Diagnostics, TwoPlacesCountOnce) {
  error_message_count = 0;
  ::testing::internal::CaptureStderr();
  // A column of size_t -1 stands for no column, so the expected prefix is only file and line. The
  // ellipses tie the two halves together, and the pair adds one to the count.
  textmode_xerror2(PO_SEVERITY_ERROR, nullptr, "a.po", 3, static_cast<size_t>(-1), false, "duplicate", nullptr, "b.po",
                   7, static_cast<size_t>(-1), false, "first here");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("a.po:3: duplicate..."), std::string::npos) << err;
  EXPECT_NE(err.find("b.po:7: ...first here"), std::string::npos) << err;
  EXPECT_EQ(error_message_count, 1u);
  // The counter is global, so it goes back to zero for whatever runs next.
  error_message_count = 0;
}

}  // namespace

namespace {

TEST(StyleFile, TheOptionStoresTheNameUnresolved) {
  // The option changes a global pointer, so the old value is put back; EXPECT_STREQ does not end
  // the test on failure, and the restore still runs.
  const char *saved = style_file_name;
  handle_style_option("does/not/exist.css");
  EXPECT_STREQ(style_file_name, "does/not/exist.css");
  style_file_name = saved;
}

// The check looks only at the locale: in the C locale, whose character set has a portable name, it is
// silent.
TEST(Conversion, ThePortableLocaleCharsetGivesNoWarning) {
  capture cap;
  // The catalog declares UTF-8 and holds a letter outside ASCII, yet stderr has to stay empty.
  msgdomain_list_ty *mdlp = read_text(kCatalog);
  ::testing::internal::CaptureStderr();
  compare_po_locale_charsets(mdlp);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  msgdomain_list_free(mdlp);
}

}  // namespace
