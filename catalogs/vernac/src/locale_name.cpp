// The user's locale name for a category (environment first, then the thread locale, named by the table
// below) and the locale's character set (the ANSI code page, named by its common name where it has one).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>

#include "locale_name.h"
#include "nls.h"
#include "vernac_internal.h"

extern char **environ;

bool vernac_secure_process() {
  static const bool secure = getauxval(AT_SECURE) != 0;
  return secure;
}

void scan_environment(const char *const *names, const char **values, size_t count) {
  for (size_t i = 0; i < count; i++) values[i] = nullptr;
  char **env = environ;
  if (env == nullptr) return;
  // Most entries share no first letter with any name: one comparison rejects them.
  bool firsts[256] = {};
  for (size_t i = 0; i < count; i++) firsts[static_cast<unsigned char>(names[i][0])] = true;
  for (; *env != nullptr; env++) {
    const char *entry = *env;
    if (!firsts[static_cast<unsigned char>(entry[0])]) continue;
    for (size_t i = 0; i < count; i++) {
      const char *name = names[i];
      if (values[i] != nullptr || entry[0] != name[0]) continue;
      size_t k = 1;
      while (name[k] != '\0' && entry[k] == name[k]) k++;
      if (name[k] == '\0' && entry[k] == '=') values[i] = entry + k + 1;
    }
  }
}

const char *usable_locale_value(const char *value) {
  if (value == nullptr || value[0] == '\0') return nullptr;
  // A privileged process must not let its caller's environment name files outside the locale directory.
  if (vernac_secure_process() && strchr(value, '/') != nullptr) return nullptr;
  return value;
}

const char *locale_name_from(const char *lc_all, const char *lc_category, const char *lang) {
  const char *value = usable_locale_value(lc_all);
  if (value == nullptr) value = usable_locale_value(lc_category);
  if (value == nullptr) value = usable_locale_value(lang);
  return value;
}

namespace {

constexpr uint8_t kAnySublanguage = 0xFF;

struct LanguageName {
  uint16_t primary;
  uint8_t sublanguage;  // kAnySublanguage: every sublanguage without a row of its own
  const char *name;
};

// The POSIX-style names of the thread locale's primary language and sublanguage. Primary languages
// without rows (0, 107 to 111, and all above 121) have no name.
constexpr LanguageName kLanguageNames[] = {
    {1, 1, "ar_SA"},
    {1, 2, "ar_IQ"},
    {1, 3, "ar_EG"},
    {1, 4, "ar_LY"},
    {1, 5, "ar_DZ"},
    {1, 6, "ar_MA"},
    {1, 7, "ar_TN"},
    {1, 8, "ar_OM"},
    {1, 9, "ar_YE"},
    {1, 10, "ar_SY"},
    {1, 11, "ar_JO"},
    {1, 12, "ar_LB"},
    {1, 13, "ar_KW"},
    {1, 14, "ar_AE"},
    {1, 15, "ar_BH"},
    {1, 16, "ar_QA"},
    {1, kAnySublanguage, "ar"},
    {2, kAnySublanguage, "bg_BG"},
    {3, kAnySublanguage, "ca_ES"},
    {4, 1, "zh_TW"},
    {4, 2, "zh_CN"},
    {4, 3, "zh_HK"},
    {4, 4, "zh_SG"},
    {4, 5, "zh_MO"},
    {4, kAnySublanguage, "zh"},
    {5, kAnySublanguage, "cs_CZ"},
    {6, kAnySublanguage, "da_DK"},
    {7, 1, "de_DE"},
    {7, 2, "de_CH"},
    {7, 3, "de_AT"},
    {7, 4, "de_LU"},
    {7, 5, "de_LI"},
    {7, kAnySublanguage, "de"},
    {8, kAnySublanguage, "el_GR"},
    {9, 1, "en_US"},
    {9, 2, "en_GB"},
    {9, 3, "en_AU"},
    {9, 4, "en_CA"},
    {9, 5, "en_NZ"},
    {9, 6, "en_IE"},
    {9, 7, "en_ZA"},
    {9, 8, "en_JM"},
    {9, 9, "en_GD"},
    {9, 10, "en_BZ"},
    {9, 11, "en_TT"},
    {9, 12, "en_ZW"},
    {9, 13, "en_PH"},
    {9, 14, "en_ID"},
    {9, 15, "en_HK"},
    {9, 16, "en_IN"},
    {9, 17, "en_MY"},
    {9, 18, "en_SG"},
    {9, kAnySublanguage, "en"},
    {10, 1, "es_ES"},
    {10, 2, "es_MX"},
    {10, 3, "es_ES@modern"},
    {10, 4, "es_GT"},
    {10, 5, "es_CR"},
    {10, 6, "es_PA"},
    {10, 7, "es_DO"},
    {10, 8, "es_VE"},
    {10, 9, "es_CO"},
    {10, 10, "es_PE"},
    {10, 11, "es_AR"},
    {10, 12, "es_EC"},
    {10, 13, "es_CL"},
    {10, 14, "es_UY"},
    {10, 15, "es_PY"},
    {10, 16, "es_BO"},
    {10, 17, "es_SV"},
    {10, 18, "es_HN"},
    {10, 19, "es_NI"},
    {10, 20, "es_PR"},
    {10, kAnySublanguage, "es"},
    {11, kAnySublanguage, "fi_FI"},
    {12, 1, "fr_FR"},
    {12, 2, "fr_BE"},
    {12, 3, "fr_CA"},
    {12, 4, "fr_CH"},
    {12, 5, "fr_LU"},
    {12, 6, "fr_MC"},
    {12, 8, "fr_RE"},
    {12, 9, "fr_CG"},
    {12, 10, "fr_SN"},
    {12, 11, "fr_CM"},
    {12, 12, "fr_CI"},
    {12, 13, "fr_ML"},
    {12, 14, "fr_MA"},
    {12, 15, "fr_HT"},
    {12, kAnySublanguage, "fr"},
    {13, kAnySublanguage, "he_IL"},
    {14, kAnySublanguage, "hu_HU"},
    {15, kAnySublanguage, "is_IS"},
    {16, 1, "it_IT"},
    {16, 2, "it_CH"},
    {16, kAnySublanguage, "it"},
    {17, kAnySublanguage, "ja_JP"},
    {18, kAnySublanguage, "ko_KR"},
    {19, 1, "nl_NL"},
    {19, 2, "nl_BE"},
    {19, kAnySublanguage, "nl"},
    {20, 1, "nb_NO"},
    {20, 2, "nn_NO"},
    {20, kAnySublanguage, "no"},
    {21, kAnySublanguage, "pl_PL"},
    {22, 1, "pt_BR"},
    {22, 2, "pt_PT"},
    {22, kAnySublanguage, "pt"},
    {23, kAnySublanguage, "rm_CH"},
    {24, 1, "ro_RO"},
    {24, 2, "ro_MD"},
    {24, kAnySublanguage, "ro"},
    {25, 1, "ru_RU"},
    {25, kAnySublanguage, "ru"},
    {26, 1, "hr_HR"},
    {26, 2, "sr_CS"},
    {26, 3, "sr_CS@cyrillic"},
    {26, kAnySublanguage, "hr"},
    {27, kAnySublanguage, "sk_SK"},
    {28, kAnySublanguage, "sq_AL"},
    {29, 1, "sv_SE"},
    {29, 2, "sv_FI"},
    {29, kAnySublanguage, "sv"},
    {30, kAnySublanguage, "th_TH"},
    {31, kAnySublanguage, "tr_TR"},
    {32, 1, "ur_PK"},
    {32, 2, "ur_IN"},
    {32, kAnySublanguage, "ur"},
    {33, kAnySublanguage, "id_ID"},
    {34, kAnySublanguage, "uk_UA"},
    {35, kAnySublanguage, "be_BY"},
    {36, kAnySublanguage, "sl_SI"},
    {37, kAnySublanguage, "et_EE"},
    {38, kAnySublanguage, "lv_LV"},
    {39, kAnySublanguage, "lt_LT"},
    {40, kAnySublanguage, "tg_TJ"},
    {41, kAnySublanguage, "fa_IR"},
    {42, kAnySublanguage, "vi_VN"},
    {43, kAnySublanguage, "hy_AM"},
    {44, 1, "az_AZ@latin"},
    {44, 2, "az_AZ@cyrillic"},
    {44, kAnySublanguage, "az"},
    {45, 1, "eu_ES"},
    {45, kAnySublanguage, "eu"},
    {46, kAnySublanguage, "wen_DE"},
    {47, kAnySublanguage, "mk_MK"},
    {48, kAnySublanguage, "bnt_TZ"},
    {49, kAnySublanguage, "ts_ZA"},
    {50, kAnySublanguage, "tn_BW"},
    {51, kAnySublanguage, "ve_ZA"},
    {52, kAnySublanguage, "xh_ZA"},
    {53, kAnySublanguage, "zu_ZA"},
    {54, kAnySublanguage, "af_ZA"},
    {55, kAnySublanguage, "ka_GE"},
    {56, kAnySublanguage, "fo_FO"},
    {57, kAnySublanguage, "hi_IN"},
    {58, kAnySublanguage, "mt_MT"},
    {59, kAnySublanguage, "se_NO"},
    {60, 1, "gd_GB"},
    {60, 2, "ga_IE"},
    {60, kAnySublanguage, "C"},
    {61, kAnySublanguage, "yi_IL"},
    {62, 1, "ms_MY"},
    {62, 2, "ms_BN"},
    {62, kAnySublanguage, "ms"},
    {63, kAnySublanguage, "kk_KZ"},
    {64, kAnySublanguage, "ky_KG"},
    {65, kAnySublanguage, "sw_KE"},
    {66, kAnySublanguage, "tk_TM"},
    {67, 1, "uz_UZ"},
    {67, 2, "uz_UZ@cyrillic"},
    {67, kAnySublanguage, "uz"},
    {68, kAnySublanguage, "tt_RU"},
    {69, 1, "bn_IN"},
    {69, 2, "bn_BD"},
    {69, kAnySublanguage, "bn"},
    {70, 1, "pa_IN"},
    {70, 2, "pa_PK"},
    {70, kAnySublanguage, "pa"},
    {71, kAnySublanguage, "gu_IN"},
    {72, kAnySublanguage, "or_IN"},
    {73, 1, "ta_IN"},
    {73, kAnySublanguage, "ta"},
    {74, kAnySublanguage, "te_IN"},
    {75, kAnySublanguage, "kn_IN"},
    {76, kAnySublanguage, "ml_IN"},
    {77, kAnySublanguage, "as_IN"},
    {78, kAnySublanguage, "mr_IN"},
    {79, kAnySublanguage, "sa_IN"},
    {80, 1, "mn_MN"},
    {80, kAnySublanguage, "mn"},
    {81, kAnySublanguage, "bo_CN"},
    {82, kAnySublanguage, "cy_GB"},
    {83, kAnySublanguage, "km_KH"},
    {84, kAnySublanguage, "lo_LA"},
    {85, kAnySublanguage, "my_MM"},
    {86, kAnySublanguage, "gl_ES"},
    {87, kAnySublanguage, "kok_IN"},
    {88, kAnySublanguage, "mni_IN"},
    {89, 1, "sd_PK"},
    {89, 2, "sd_AF"},
    {89, kAnySublanguage, "sd"},
    {90, kAnySublanguage, "syr_TR"},
    {91, kAnySublanguage, "si_LK"},
    {92, kAnySublanguage, "chr_US"},
    {93, kAnySublanguage, "iu_CA"},
    {94, kAnySublanguage, "am_ET"},
    {95, 1, "ber_MA@arabic"},
    {95, 2, "ber_DZ@latin"},
    {95, kAnySublanguage, "ber_MA"},
    {96, 1, "ks_PK"},
    {96, 2, "ks_IN"},
    {96, kAnySublanguage, "ks"},
    {97, 1, "ne_NP"},
    {97, 2, "ne_IN"},
    {97, kAnySublanguage, "ne"},
    {98, kAnySublanguage, "fy_NL"},
    {99, kAnySublanguage, "ps"},
    {100, kAnySublanguage, "tl_PH"},
    {101, kAnySublanguage, "dv_MV"},
    {102, kAnySublanguage, "bin_NG"},
    {103, kAnySublanguage, "ff_NG"},
    {104, kAnySublanguage, "ha_NG"},
    {105, kAnySublanguage, "nic_NG"},
    {106, kAnySublanguage, "yo_NG"},
    {112, kAnySublanguage, "ig_NG"},
    {113, kAnySublanguage, "kr_NG"},
    {114, kAnySublanguage, "om_ET"},
    {115, 1, "ti_ET"},
    {115, 2, "ti_ER"},
    {115, kAnySublanguage, "ti"},
    {116, kAnySublanguage, "gn_PY"},
    {117, kAnySublanguage, "cpe_US"},
    {118, kAnySublanguage, "la_VA"},
    {119, kAnySublanguage, "so_SO"},
    {120, kAnySublanguage, "sit_CN"},
    {121, kAnySublanguage, "pap_AN"},
};

const char *thread_locale_name(LCID locale) {
  const unsigned primary = locale & 0x3FF;
  const unsigned sublanguage = (locale >> 10) & 0x3F;
  const char *fallback = "C";
  for (const LanguageName &l : kLanguageNames) {
    if (l.primary != primary) continue;
    if (l.sublanguage == sublanguage) return l.name;
    if (l.sublanguage == kAnySublanguage) fallback = l.name;
  }
  return fallback;
}

// Code pages by their common names, as NUL-separated pairs ended by an empty name.
constexpr char kCodePageAliases[] =
    "CP936\0GBK\0"
    "CP1361\0JOHAB\0"
    "CP20127\0ASCII\0"
    "CP20866\0KOI8-R\0"
    "CP20936\0GB2312\0"
    "CP21866\0KOI8-RU\0"
    "CP28591\0ISO-8859-1\0"
    "CP28592\0ISO-8859-2\0"
    "CP28593\0ISO-8859-3\0"
    "CP28594\0ISO-8859-4\0"
    "CP28595\0ISO-8859-5\0"
    "CP28596\0ISO-8859-6\0"
    "CP28597\0ISO-8859-7\0"
    "CP28598\0ISO-8859-8\0"
    "CP28599\0ISO-8859-9\0"
    "CP28605\0ISO-8859-15\0"
    "CP38598\0ISO-8859-8\0"
    "CP51932\0EUC-JP\0"
    "CP51936\0GB2312\0"
    "CP51949\0EUC-KR\0"
    "CP51950\0EUC-TW\0"
    "CP54936\0GB18030\0"
    "CP65001\0UTF-8\0";

// "CP" and the largest code page number fit with their terminator. One buffer per thread: threads under
// locales of other code pages ask at the same time, and each answer is its own thread's.
thread_local char code_page_name[13];

}  // namespace

extern "C" {

VERNAC_EXPORT const char *_nl_locale_name_posix(int /*category*/, const char *categoryname) {
  const char *names[] = {"LC_ALL", categoryname, "LANG"};
  const char *values[3];
  scan_environment(names, values, 3);
  return locale_name_from(values[0], values[1], values[2]);
}

VERNAC_EXPORT const char *_nl_locale_name_default(void) { return thread_locale_name(GetThreadLocale()); }

VERNAC_EXPORT const char *_nl_locale_name(int category, const char *categoryname) {
  const char *name = _nl_locale_name_posix(category, categoryname);
  return name != nullptr ? name : _nl_locale_name_default();
}

VERNAC_EXPORT const char *_nl_language_preferences_default(void) { return nullptr; }

VERNAC_EXPORT const char *locale_charset(void) {
  UINT code_page = GetACP();
  // Every lookup asks: a thread whose code page is the one it last named reuses its answer without the
  // formatting or the walk of the aliases.
  thread_local UINT last_code_page;
  thread_local const char *last_result = nullptr;
  if (last_result != nullptr && code_page == last_code_page) return last_result;
  snprintf(code_page_name, sizeof code_page_name, "CP%u", code_page);
  const char *result = code_page_name;
  for (const char *alias = kCodePageAliases; *alias != '\0';) {
    const char *second = alias + strlen(alias) + 1;
    if (strcmp(alias, code_page_name) == 0) {
      result = second;
      break;
    }
    alias = second + strlen(second) + 1;
  }
  last_code_page = code_page;
  last_result = result;
  return result;
}

}  // extern "C"
