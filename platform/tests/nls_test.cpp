// The national-language stand-in: locale identifiers from POSIX locale names, the thread locale (per
// thread, from the messages locale unless set) and the ANSI code page (from the character set unless set).
#include <gtest/gtest.h>
#include <locale.h>

#include <thread>

#include "nls.h"

namespace {

// Identifiers as Windows numbers them: sublanguage in the top 6 bits, primary language in the low 10.
constexpr LCID id(unsigned primary, unsigned sublanguage) { return sublanguage << 10 | primary; }

TEST(NlsNames, LocaleIdentifiers) {
  struct Case {
    const char *name;
    LCID expected;
  } cases[] = {
      {"de_DE", id(7, 1)},
      {"de_AT.UTF-8", id(7, 3)},
      {"de_CH.ISO-8859-1", id(7, 2)},
      {"en_US.UTF-8", id(9, 1)},
      {"en_GB", id(9, 2)},
      {"fr_CA", id(12, 3)},
      {"ja_JP.EUC-JP", id(17, 1)},
      {"zh_TW.BIG5", id(4, 1)},
      {"zh_CN.GB18030", id(4, 2)},
      {"pt_BR", id(22, 1)},
      {"sv_FI", id(29, 2)},
      // The modifier picks its own row; without one of its own the name without it counts.
      {"sr_CS@cyrillic", id(26, 3)},
      {"sr_CS.UTF-8@cyrillic", id(26, 3)},
      {"sr_CS", id(26, 2)},
      {"sr_CS@latin", id(26, 2)},
      {"az_AZ@latin", id(44, 1)},
      {"es_ES@modern", id(10, 3)},
      {"es_ES@euro", id(10, 1)},
      // A territory without a row of its own: the language's first row.
      {"de_XX", id(7, 0)},
      {"en_XX.UTF-8", id(9, 0)},
      {"ar_XX", id(1, 0)},
      // Unknown or neutral names: LANG_NEUTRAL.
      {"C", 0},
      {"POSIX", 0},
      {"C.UTF-8", 0},
      {"", 0},
      {"xx_YY", 0},
      {"e", 0},  // no language is a prefix of another's name
      {"_DE", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(nls_locale_of_name(c.name), c.expected) << c.name;
}

// Puts the process's locale back after the test.
class NlsLocale : public testing::Test {
 protected:
  void SetUp() override { nls_set_acp(0); }
  void TearDown() override {
    setlocale(LC_ALL, "C");
    SetThreadLocale(LOCALE_USER_DEFAULT);
    nls_set_acp(0);
  }
};

TEST_F(NlsLocale, ThreadLocaleComesFromTheMessagesLocaleUntilSet) {
  ASSERT_NE(setlocale(LC_MESSAGES, "C"), nullptr);
  EXPECT_EQ(GetThreadLocale(), 0u);
  EXPECT_EQ(SetThreadLocale(id(12, 1)), TRUE);
  EXPECT_EQ(GetThreadLocale(), id(12, 1));
  // Another thread keeps the user's default.
  LCID other = 1;
  std::thread([&] { other = GetThreadLocale(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetThreadLocale(), id(12, 1));
  EXPECT_EQ(SetThreadLocale(LOCALE_USER_DEFAULT), TRUE);
  EXPECT_EQ(GetThreadLocale(), 0u);
}

// Code page numbers as Windows gives them: 20127 US-ASCII, 65001 UTF-8.
TEST_F(NlsLocale, AnsiCodePageFollowsTheCharacterSetUntilSet) {
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(GetACP(), 20127u);
  if (setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_EQ(GetACP(), 65001u);
  }
  nls_set_acp(1252);
  EXPECT_EQ(GetACP(), 1252u);
  UINT other = 0;
  std::thread([&] { other = GetACP(); }).join();
  EXPECT_EQ(other, 1252u) << "the code page is the process's";
  nls_set_acp(0);
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(GetACP(), 20127u);
}

}  // namespace
