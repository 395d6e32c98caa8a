// Message catalogs of ordinary Debian programs, read in place from their unpacked packages: every
// message the test-side reader finds is looked up, converted to UTF-8 by the test's own iconv call.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <string>

#include "real_files.h"
#include "support/mo_file.h"
#include "support/test_env.h"

using namespace motest;

namespace {

// Compares lookups in installed catalogs with an independent reading of the same files. Each test
// finds a catalog under a package's locale directory, reads it with read_mo into expected
// messages, then sets the language, binds the domain to that directory with UTF-8 output and looks
// the messages up by the ids just read. A catalog that is not there skips the test.
std::string package_locale_dir(const std::string &package) {
  return std::string(TEST_DATA_DIR) + "/" + package + "/usr/share/locale";
}

// Takes the text after "charset=" (8 characters) up to white space or the end of the header, so
// "charset=UTF-8\n" gives "UTF-8". An absent field gives an empty string, which the caller
// rejects.
std::string charset_of(const std::string &header) {
  size_t at = header.find("charset=");
  if (at == std::string::npos) return "";
  at += 8;
  return header.substr(at, header.find_first_of(" \t\n", at) - at);
}

// The whole translation, NULs included, in UTF-8; empty when it does not convert.
std::string to_utf8(const std::string &text, const std::string &charset) {
  iconv_t cd = iconv_open("UTF-8//TRANSLIT", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  // A UTF-8 character takes at most four bytes, hence the factor.
  std::string out(text.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  char *o = out.data();
  size_t out_left = out.size();
  bool ok = iconv(cd, &in, &in_left, &o, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return "";
  // out_left counts the unused tail, so the difference is what iconv wrote; embedded NULs stay in.
  out.resize(out.size() - out_left);
  return out;
}

struct fixture_file {
  const char *package;
  const char *language;
  const char *domain;
};

// The skip and the ASSERT macros return from this function only, so the caller has to look at the
// test's state afterwards.
void check_every_message(const fixture_file &f, size_t *checked) {
  std::string dir = package_locale_dir(f.package);
  std::string path = dir + "/" + f.language + "/LC_MESSAGES/" + f.domain + ".mo";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " missing (scripts/fetch-test-data)";
  catalog expected;
  ASSERT_TRUE(read_mo(testfiles::read_file(path), host_segments(), &expected)) << path;
  std::string charset = charset_of(expected.header);
  ASSERT_FALSE(charset.empty()) << path;
  // LANG must name a locale other than C, or LANGUAGE would be ignored.
  set_language_environment(f.language, nullptr, nullptr, "de_DE.UTF-8");
  bind_utf8(f.domain, dir);
  for (const auto &[msgid, translation] : expected.messages) {
    std::string want = to_utf8(translation, charset);
    // Only the first form comes back from a singular lookup.
    want = want.empty() ? msgid : std::string(want.c_str());
    ASSERT_EQ(lookup(f.domain, msgid), want) << path << ": " << msgid;
    ++*checked;
  }
}

}  // namespace

TEST(RealFiles, EveryMessageOfEachCatalog) {
  const fixture_file files[] = {
      {"git", "de", "git"},
      {"libglib2.0-data", "de", "glib20"},
      {"tar", "ja", "tar"},
      {"psmisc", "ja", "psmisc"},
      {"coreutils", "fr", "coreutils"},
      {"iso-codes", "de", "iso_639-3"},
      {"iso-codes", "ja", "iso_3166-1"},
  };
  for (const fixture_file &f : files) {
    SCOPED_TRACE(f.domain);
    size_t checked = 0;
    check_every_message(f, &checked);
    if (HasFatalFailure() || IsSkipped()) return;
    // Keeps the test from passing on a catalog in which the reader found next to nothing.
    EXPECT_GT(checked, 20u);
  }
}

TEST(RealFiles, ContextsAndPluralsOfGlib) {
  std::string dir = package_locale_dir("libglib2.0-data");
  if (!std::filesystem::exists(dir + "/de/LC_MESSAGES/glib20.mo")) GTEST_SKIP() << "glib20.mo missing";
  catalog expected;
  ASSERT_TRUE(read_mo(testfiles::read_file(dir + "/de/LC_MESSAGES/glib20.mo"), host_segments(), &expected));
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  bind_utf8("glib20", dir);
  size_t contexts = 0, plurals = 0;
  for (const auto &[msgid, translation] : expected.messages) {
    // Byte 4 joins context and id in a catalog key, so the msgid passed on here carries both
    // parts.
    if (msgid.find('\x04') != std::string::npos) {
      // A context entry is found only under context and id together.
      EXPECT_EQ(lookup("glib20", msgid), std::string(translation.c_str()));
      contexts++;
    }
    size_t nul = translation.find('\0');
    if (nul + 1 < translation.size()) {
      std::string id_plural = msgid + "-plural";
      std::string second = translation.c_str() + nul + 1;
      EXPECT_STREQ(vernac_dngettext("glib20", msgid.c_str(), id_plural.c_str(), 1), translation.c_str());
      EXPECT_EQ(std::string(vernac_dngettext("glib20", msgid.c_str(), id_plural.c_str(), 7)), second);
      plurals++;
    }
  }
  EXPECT_GT(contexts, 10u);
  EXPECT_GT(plurals, 10u);
}
