// The locale-name and character-set functions over the national-language stand-in: the thread
// locale's name for every primary language and sublanguage, the code page names and their aliases.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nls.h"
#include "vernac_internal.h"

namespace {

// The names of languages with one name whatever the sublanguage, as "number name; ...".
const char kOneName[] =
    "2 bg_BG; 3 ca_ES; 5 cs_CZ; 6 da_DK; 8 el_GR; 11 fi_FI; 13 he_IL; 14 hu_HU; 15 is_IS; 17 ja_JP; 18 "
    "ko_KR; 21 pl_PL; 23 rm_CH; 27 sk_SK; 28 sq_AL; 30 th_TH; 31 tr_TR; 33 id_ID; 34 uk_UA; 35 be_BY; 36 "
    "sl_SI; 37 et_EE; 38 lv_LV; 39 lt_LT; 40 tg_TJ; 41 fa_IR; 42 vi_VN; 43 hy_AM; 46 wen_DE; 47 mk_MK; 48 "
    "bnt_TZ; 49 ts_ZA; 50 tn_BW; 51 ve_ZA; 52 xh_ZA; 53 zu_ZA; 54 af_ZA; 55 ka_GE; 56 fo_FO; 57 hi_IN; 58 "
    "mt_MT; 59 se_NO; 61 yi_IL; 63 kk_KZ; 64 ky_KG; 65 sw_KE; 66 tk_TM; 68 tt_RU; 71 gu_IN; 72 or_IN; 74 "
    "te_IN; 75 kn_IN; 76 ml_IN; 77 as_IN; 78 mr_IN; 79 sa_IN; 81 bo_CN; 82 cy_GB; 83 km_KH; 84 lo_LA; 85 "
    "my_MM; 86 gl_ES; 87 kok_IN; 88 mni_IN; 90 syr_TR; 91 si_LK; 92 chr_US; 93 iu_CA; 94 am_ET; 98 fy_NL; "
    "99 ps; 100 tl_PH; 101 dv_MV; 102 bin_NG; 103 ff_NG; 104 ha_NG; 105 nic_NG; 106 yo_NG; 112 ig_NG; 113 "
    "kr_NG; 114 om_ET; 116 gn_PY; 117 cpe_US; 118 la_VA; 119 so_SO; 120 sit_CN; 121 pap_AN";

// Languages whose name depends on the sublanguage: "number: sublanguage name, ...; other name".
const char *const kBySublanguage[] = {
    "1: 1 ar_SA, 2 ar_IQ, 3 ar_EG, 4 ar_LY, 5 ar_DZ, 6 ar_MA, 7 ar_TN, 8 ar_OM, 9 ar_YE, 10 ar_SY, 11 ar_JO, 12 ar_LB, "
    "13 ar_KW, 14 ar_AE, 15 ar_BH, 16 ar_QA; other ar",
    "4: 1 zh_TW, 2 zh_CN, 3 zh_HK, 4 zh_SG, 5 zh_MO; other zh",
    "7: 1 de_DE, 2 de_CH, 3 de_AT, 4 de_LU, 5 de_LI; other de",
    "9: 1 en_US, 2 en_GB, 3 en_AU, 4 en_CA, 5 en_NZ, 6 en_IE, 7 en_ZA, 8 en_JM, 9 en_GD, 10 en_BZ, 11 en_TT, 12 en_ZW, "
    "13 en_PH, 14 en_ID, 15 en_HK, 16 en_IN, 17 en_MY, 18 en_SG; other en",
    "10: 1 es_ES, 2 es_MX, 3 es_ES@modern, 4 es_GT, 5 es_CR, 6 es_PA, 7 es_DO, 8 es_VE, 9 es_CO, 10 es_PE, 11 es_AR, "
    "12 es_EC, 13 es_CL, 14 es_UY, 15 es_PY, 16 es_BO, 17 es_SV, 18 es_HN, 19 es_NI, 20 es_PR; other es",
    "12: 1 fr_FR, 2 fr_BE, 3 fr_CA, 4 fr_CH, 5 fr_LU, 6 fr_MC, 8 fr_RE, 9 fr_CG, 10 fr_SN, 11 fr_CM, 12 fr_CI, 13 "
    "fr_ML, 14 fr_MA, 15 fr_HT; other (7 included) fr",
    "16: 1 it_IT, 2 it_CH; other it",
    "19: 1 nl_NL, 2 nl_BE; other nl",
    "20: 1 nb_NO, 2 nn_NO; other no",
    "22: 1 pt_BR, 2 pt_PT; other pt",
    "24: 1 ro_RO, 2 ro_MD; other ro",
    "25: 1 ru_RU; other ru",
    "26: 1 hr_HR, 2 sr_CS, 3 sr_CS@cyrillic; other hr",
    "29: 1 sv_SE, 2 sv_FI; other sv",
    "32: 1 ur_PK, 2 ur_IN; other ur",
    "44: 1 az_AZ@latin, 2 az_AZ@cyrillic; other az",
    "45: 1 eu_ES; other eu",
    "60: 1 gd_GB, 2 ga_IE; other \"C\"",
    "62: 1 ms_MY, 2 ms_BN; other ms",
    "67: 1 uz_UZ, 2 uz_UZ@cyrillic; other uz",
    "69: 1 bn_IN, 2 bn_BD; other bn",
    "70: 1 pa_IN, 2 pa_PK; other pa",
    "73: 1 ta_IN; other ta",
    "80: 1 mn_MN; other mn",
    "89: 1 sd_PK, 2 sd_AF; other sd",
    "95: 1 ber_MA@arabic, 2 ber_DZ@latin; other ber_MA",
    "96: 1 ks_PK, 2 ks_IN; other ks",
    "97: 1 ne_NP, 2 ne_IN; other ne",
    "115: 1 ti_ET, 2 ti_ER; other ti",
};

// A lookup tries exact first and falls back to any; a language in neither map has the name C.
struct Names {
  std::map<unsigned, std::string> any;  // primary language -> name for every other sublanguage
  std::map<std::pair<unsigned, unsigned>, std::string> exact;
};

// The tables above read into maps, independently of the library's own form of them.
Names expected_names() {
  Names n;
  // Entries are cut at semicolons, and >> skips the blanks around each field, so it does not
  // matter where the literal is broken across lines.
  std::istringstream one(kOneName);
  std::string entry;
  while (std::getline(one, entry, ';')) {
    std::istringstream fields(entry);
    unsigned primary;
    std::string name;
    fields >> primary >> name;
    n.any[primary] = name;
  }
  for (const char *line : kBySublanguage) {
    const std::string text(line);
    // The conversion stops at the colon, so the line for Irish and Gaelic starts with 60 and
    // nothing else needs cutting off.
    const unsigned primary = static_cast<unsigned>(std::stoul(text));
    const size_t other = text.find("; other ");
    // The fallback is the last word of the line, which also passes over a remark such as "(7
    // included)" before fr. The quotes around "C" are then taken off.
    std::string fallback = text.substr(text.rfind(' ') + 1);
    if (fallback.front() == '"') fallback = fallback.substr(1, fallback.size() - 2);
    n.any[primary] = fallback;
    // Only the text between the colon and "; other " holds rows, so each line must contain both.
    // For 60 that leaves 1 gd_GB and 2 ga_IE, stored under {60, 1} and {60, 2}.
    std::istringstream rows(text.substr(text.find(':') + 1, other - text.find(':') - 1));
    std::string row;
    while (std::getline(rows, row, ',')) {
      std::istringstream fields(row);
      unsigned sublanguage;
      std::string name;
      fields >> sublanguage >> name;
      n.exact[{primary, sublanguage}] = name;
    }
  }
  return n;
}

// The primary language takes the low 10 bits and the sublanguage those above: 7 and 1 give 0x0407.
// A primary above 0x3FF would spill into the sublanguage.
LCID locale_id(unsigned primary, unsigned sublanguage) { return sublanguage << 10 | primary; }

// Clears the locale variables for the test and puts them back after it.
class LocaleNames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : kVariables) {
      const char *value = getenv(name);
      // The value is copied because the pointer from getenv need not outlive a change to the
      // environment. An unset variable is kept apart from an empty one, so that TearDown can
      // restore either.
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto &[name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
    // Runs even when an ASSERT ends a test early. It drops the thread's own locale, lets the code
    // page follow the character set again and resets that set, so one test's settings do not reach
    // the next.
    SetThreadLocale(LOCALE_USER_DEFAULT);
    nls_set_acp(0);
    setlocale(LC_CTYPE, "C");
  }

 private:
  static constexpr const char *kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char *, std::optional<std::string>>> saved_;
};

TEST_F(LocaleNames, TheReadTablesHoldEveryRow) {
  const Names n = expected_names();
  // Checks the parser before its maps are relied on: a row lost or run into its neighbour shows up
  // here as a wrong count.
  EXPECT_EQ(n.any.size(), 116u);  // primary languages 1 to 121 but 107 to 111
  EXPECT_EQ(n.exact.size(), 121u);
}

// Goes through all 1024 * 64 = 65536 identifiers, so numbers without a language are checked to
// give C as well. ASSERT stops at the first mismatch instead of reporting thousands.
TEST_F(LocaleNames, ThreadLocaleNamesEveryPrimaryLanguageAndSublanguage) {
  const Names n = expected_names();
  int named = 0;
  for (unsigned primary = 0; primary <= 0x3FF; primary++) {
    for (unsigned sublanguage = 0; sublanguage <= 0x3F; sublanguage++) {
      std::string expected = "C";
      if (auto e = n.exact.find({primary, sublanguage}); e != n.exact.end()) expected = e->second;
      else if (auto a = n.any.find(primary); a != n.any.end()) expected = a->second;
      if (expected != "C") named++;
      ASSERT_EQ(SetThreadLocale(locale_id(primary, sublanguage)), TRUE);
      ASSERT_STREQ(_nl_locale_name_default(), expected.c_str()) << primary << " " << sublanguage;
    }
  }
  // That is 7424 - 62 = 7362. The count guards against expectations that are C too often, which
  // the comparison in the loop could not notice if the library were wrong in the same way.
  EXPECT_EQ(named, 116 * 64 - 62);  // every sublanguage of every row, but those of 60 other than 1 and 2
  // The bits above the sublanguage (the sort order) do not change the name.
  ASSERT_EQ(SetThreadLocale(0x10407), TRUE);
  // 0x10407 has 0x0407 in its low 16 bits, language 7 with sublanguage 1; the extra bit lies above
  // both.
  EXPECT_STREQ(_nl_locale_name_default(), "de_DE");
}

TEST_F(LocaleNames, NamedIdentifiers) {
  // Written by hand, apart from the parsed tables. 0x1C0C splits into language 12 and sublanguage
  // 7, which has no row, so plain fr. 0x0C5F is language 95 with sublanguage 3 and takes the
  // fallback ber_MA. 0x003C is language 60 with sublanguage 0, hence C.
  const struct {
    LCID id;
    const char *name;
  } cases[] = {
      {0x0409, "en_US"},
      {0x0809, "en_GB"},
      {0x0009, "en"},
      {0x0C0A, "es_ES@modern"},
      {0x1C0C, "fr"},
      {0x081A, "sr_CS"},
      {0x0C1A, "sr_CS@cyrillic"},
      {0x041A, "hr_HR"},
      {0x083C, "ga_IE"},
      {0x003C, "C"},
      {0x0079, "pap_AN"},
      {0x007A, "C"},
      {0x006B, "C"},
      {0x006F, "C"},
      {0x0070, "ig_NG"},
      {0x0000, "C"},
      {0x0814, "nn_NO"},
      {0x0C14, "no"},
      {0x0C5F, "ber_MA"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(SetThreadLocale(c.id), TRUE);
    EXPECT_STREQ(_nl_locale_name_default(), c.name) << std::hex << c.id;
    // With the fixture's variables cleared, the general function finds nothing in the environment
    // and must agree with the thread locale's name.
    EXPECT_STREQ(_nl_locale_name(LC_MESSAGES, "LC_MESSAGES"), c.name) << std::hex << c.id;
  }
}

// On this system the thread locale comes from the messages locale's name: every name the table gives
// leads back to itself.
TEST_F(LocaleNames, LocaleNamesGiveTheIdentifiersOfTheirNames) {
  const Names n = expected_names();
  std::vector<std::string> names;
  for (const auto &[primary, name] : n.any) names.push_back(name);
  for (const auto &[key, name] : n.exact) names.push_back(name);
  for (const std::string &name : names) {
    // C is the fallback of language 60 but names no language, so it cannot lead back there; the
    // table below expects 0 for it.
    if (name == "C") continue;
    ASSERT_EQ(SetThreadLocale(nls_locale_of_name(name.c_str())), TRUE);
    // Fallbacks are in the list too, so a bare de has to come back as de and not as de_DE.
    EXPECT_EQ(_nl_locale_name_default(), name);
  }
  // The charset is dropped wherever it stands, but a known modifier after it counts:
  // sr_CS.UTF-8@cyrillic gives 3 << 10 | 26 = 0x0C1A. Names with no match give 0, and deu_DE must
  // not pass for de merely because it begins that way.
  const struct {
    const char *name;
    LCID id;
  } cases[] = {
      {"de_DE.UTF-8", 0x0407},
      {"de_AT", 0x0C07},
      {"de_BE.ISO-8859-1", 0x0007},  // a territory without a row: the language
      {"sr_CS.UTF-8@cyrillic", 0x0C1A},
      {"sr_CS@latin", 0x081A},  // an unknown modifier is dropped
      {"es_ES", 0x040A},
      {"es_ES@modern", 0x0C0A},
      {"bg", 0x0402},  // a language alone: its first row
      {"pt_BR", 0x0416},
      {"C", 0},
      {"POSIX", 0},
      {"C.UTF-8", 0},
      {"", 0},
      {"eo", 0},
      {"b", 0},
      {"zz_ZZ", 0},
      {"deu_DE", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(nls_locale_of_name(c.name), c.id) << c.name;
}

// The thread locale is set throughout but may answer only when no variable does. LC_ALL is set to
// an empty string, which counts as unset, so LANG decides until LC_MESSAGES is given, and that one
// affects its own category only.
TEST_F(LocaleNames, EnvironmentComesBeforeTheThreadLocale) {
  ASSERT_EQ(SetThreadLocale(0x0407), TRUE);
  EXPECT_EQ(_nl_locale_name_posix(LC_MESSAGES, "LC_MESSAGES"), nullptr);
  setenv("LC_ALL", "", 1);
  setenv("LANG", "de_AT", 1);
  EXPECT_STREQ(_nl_locale_name_posix(LC_MESSAGES, "LC_MESSAGES"), "de_AT");
  EXPECT_STREQ(_nl_locale_name(LC_MESSAGES, "LC_MESSAGES"), "de_AT");
  setenv("LC_MESSAGES", "fr_CA", 1);
  EXPECT_STREQ(_nl_locale_name(LC_MESSAGES, "LC_MESSAGES"), "fr_CA");
  EXPECT_STREQ(_nl_locale_name(LC_TIME, "LC_TIME"), "de_AT");
  unsetenv("LANG");
  // LC_ALL is still empty and LANG is gone, so this category falls through to the thread locale
  // 0x0407.
  EXPECT_STREQ(_nl_locale_name(LC_TIME, "LC_TIME"), "de_DE");
  EXPECT_EQ(_nl_language_preferences_default(), nullptr);
}

TEST_F(LocaleNames, TheThreadLocaleBelongsToItsThread) {
  ASSERT_EQ(SetThreadLocale(0x0407), TRUE);
  std::string other;
  // The thread is joined before other is read, so the two threads never touch the string at the
  // same time.
  std::thread([&] { other = _nl_locale_name_default(); }).join();
  EXPECT_EQ(other, "C");  // the test's messages locale is "C"
  EXPECT_STREQ(_nl_locale_name_default(), "de_DE");
  // This takes back the thread's own choice, and the name comes from the messages locale again.
  SetThreadLocale(LOCALE_USER_DEFAULT);
  EXPECT_STREQ(_nl_locale_name_default(), "C");
}

TEST_F(LocaleNames, CodePagesByTheirCommonNames) {
  // Several numbers may share a name, as 28598 and 38598 do, so the code page cannot be recovered
  // from the name.
  const struct {
    UINT code_page;
    const char *name;
  } aliases[] = {
      {936, "GBK"},          {1361, "JOHAB"},       {20127, "ASCII"},      {20866, "KOI8-R"},
      {20936, "GB2312"},     {21866, "KOI8-RU"},    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
      {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
      {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28605, "ISO-8859-15"},
      {38598, "ISO-8859-8"}, {51932, "EUC-JP"},     {51936, "GB2312"},     {51949, "EUC-KR"},
      {51950, "EUC-TW"},     {54936, "GB18030"},    {65001, "UTF-8"},
  };
  for (const auto &a : aliases) {
    nls_set_acp(a.code_page);
    EXPECT_STREQ(locale_charset(), a.name) << a.code_page;
  }
  // Others keep their number; names that only begin like an alias are not one.
  const struct {
    UINT code_page;
    const char *name;
  } plain[] = {{1252, "CP1252"}, {437, "CP437"}, {93, "CP93"}, {9360, "CP9360"}, {4294967295u, "CP4294967295"}};
  for (const auto &p : plain) {
    nls_set_acp(p.code_page);
    EXPECT_STREQ(locale_charset(), p.name) << p.code_page;
  }
}

TEST_F(LocaleNames, OneBufferIsRewrittenByEachCall) {
  nls_set_acp(1252);
  const char *first = locale_charset();
  EXPECT_STREQ(first, "CP1252");
  nls_set_acp(850);
  const char *second = locale_charset();
  // The pointers are compared, not the text: both calls return the same buffer, so a caller who
  // wants to keep a name must copy it before the next call.
  EXPECT_EQ(second, first);
  EXPECT_STREQ(first, "CP850");
  nls_set_acp(65001);
  EXPECT_STREQ(locale_charset(), "UTF-8");
  EXPECT_STREQ(first, "CP65001");  // the buffer names the code page even when an alias is returned
}

// With no code page set by hand, the number is derived from the LC_CTYPE charset. A number set by
// hand wins over the locale, and setting 0 gives the choice back to it.
TEST_F(LocaleNames, CodePageFollowsTheCharacterSetOfTheLocale) {
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(GetACP(), 20127u);
  EXPECT_STREQ(locale_charset(), "ASCII");
  // Has to succeed, since a failed setlocale leaves the old locale in force and the checks below
  // would then be testing C again.
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_STREQ(locale_charset(), "UTF-8");
  nls_set_acp(1252);
  EXPECT_STREQ(locale_charset(), "CP1252");
  nls_set_acp(0);
  EXPECT_STREQ(locale_charset(), "UTF-8");
}

}  // namespace
