// The thread locale and ANSI code page, derived from the process's POSIX locale unless set.
#include "nls.h"

#include <langinfo.h>
#include <locale.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string_view>

namespace {

struct NamedLanguage {
  const char *name;  // language, territory and modifier as POSIX locale names give them
  WORD id;  // sublanguage in the top 6 bits, primary language in the low 10
};

// Sorted by name.
constexpr NamedLanguage kLanguages[] = {
    {"af_ZA", 0x0436},
    {"am_ET", 0x045E},
    {"ar", 0x0001},
    {"ar_AE", 0x3801},
    {"ar_BH", 0x3C01},
    {"ar_DZ", 0x1401},
    {"ar_EG", 0x0C01},
    {"ar_IQ", 0x0801},
    {"ar_JO", 0x2C01},
    {"ar_KW", 0x3401},
    {"ar_LB", 0x3001},
    {"ar_LY", 0x1001},
    {"ar_MA", 0x1801},
    {"ar_OM", 0x2001},
    {"ar_QA", 0x4001},
    {"ar_SA", 0x0401},
    {"ar_SY", 0x2801},
    {"ar_TN", 0x1C01},
    {"ar_YE", 0x2401},
    {"as_IN", 0x044D},
    {"az", 0x002C},
    {"az_AZ@cyrillic", 0x082C},
    {"az_AZ@latin", 0x042C},
    {"be_BY", 0x0423},
    {"ber_DZ@latin", 0x085F},
    {"ber_MA", 0x005F},
    {"ber_MA@arabic", 0x045F},
    {"bg_BG", 0x0402},
    {"bin_NG", 0x0466},
    {"bn", 0x0045},
    {"bn_BD", 0x0845},
    {"bn_IN", 0x0445},
    {"bnt_TZ", 0x0430},
    {"bo_CN", 0x0451},
    {"ca_ES", 0x0403},
    {"chr_US", 0x045C},
    {"cpe_US", 0x0475},
    {"cs_CZ", 0x0405},
    {"cy_GB", 0x0452},
    {"da_DK", 0x0406},
    {"de", 0x0007},
    {"de_AT", 0x0C07},
    {"de_CH", 0x0807},
    {"de_DE", 0x0407},
    {"de_LI", 0x1407},
    {"de_LU", 0x1007},
    {"dv_MV", 0x0465},
    {"el_GR", 0x0408},
    {"en", 0x0009},
    {"en_AU", 0x0C09},
    {"en_BZ", 0x2809},
    {"en_CA", 0x1009},
    {"en_GB", 0x0809},
    {"en_GD", 0x2409},
    {"en_HK", 0x3C09},
    {"en_ID", 0x3809},
    {"en_IE", 0x1809},
    {"en_IN", 0x4009},
    {"en_JM", 0x2009},
    {"en_MY", 0x4409},
    {"en_NZ", 0x1409},
    {"en_PH", 0x3409},
    {"en_SG", 0x4809},
    {"en_TT", 0x2C09},
    {"en_US", 0x0409},
    {"en_ZA", 0x1C09},
    {"en_ZW", 0x3009},
    {"es", 0x000A},
    {"es_AR", 0x2C0A},
    {"es_BO", 0x400A},
    {"es_CL", 0x340A},
    {"es_CO", 0x240A},
    {"es_CR", 0x140A},
    {"es_DO", 0x1C0A},
    {"es_EC", 0x300A},
    {"es_ES", 0x040A},
    {"es_ES@modern", 0x0C0A},
    {"es_GT", 0x100A},
    {"es_HN", 0x480A},
    {"es_MX", 0x080A},
    {"es_NI", 0x4C0A},
    {"es_PA", 0x180A},
    {"es_PE", 0x280A},
    {"es_PR", 0x500A},
    {"es_PY", 0x3C0A},
    {"es_SV", 0x440A},
    {"es_UY", 0x380A},
    {"es_VE", 0x200A},
    {"et_EE", 0x0425},
    {"eu", 0x002D},
    {"eu_ES", 0x042D},
    {"fa_IR", 0x0429},
    {"ff_NG", 0x0467},
    {"fi_FI", 0x040B},
    {"fo_FO", 0x0438},
    {"fr", 0x000C},
    {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C},
    {"fr_CG", 0x240C},
    {"fr_CH", 0x100C},
    {"fr_CI", 0x300C},
    {"fr_CM", 0x2C0C},
    {"fr_FR", 0x040C},
    {"fr_HT", 0x3C0C},
    {"fr_LU", 0x140C},
    {"fr_MA", 0x380C},
    {"fr_MC", 0x180C},
    {"fr_ML", 0x340C},
    {"fr_RE", 0x200C},
    {"fr_SN", 0x280C},
    {"fy_NL", 0x0462},
    {"ga_IE", 0x083C},
    {"gd_GB", 0x043C},
    {"gl_ES", 0x0456},
    {"gn_PY", 0x0474},
    {"gu_IN", 0x0447},
    {"ha_NG", 0x0468},
    {"he_IL", 0x040D},
    {"hi_IN", 0x0439},
    {"hr", 0x001A},
    {"hr_HR", 0x041A},
    {"hu_HU", 0x040E},
    {"hy_AM", 0x042B},
    {"id_ID", 0x0421},
    {"ig_NG", 0x0470},
    {"is_IS", 0x040F},
    {"it", 0x0010},
    {"it_CH", 0x0810},
    {"it_IT", 0x0410},
    {"iu_CA", 0x045D},
    {"ja_JP", 0x0411},
    {"ka_GE", 0x0437},
    {"kk_KZ", 0x043F},
    {"km_KH", 0x0453},
    {"kn_IN", 0x044B},
    {"ko_KR", 0x0412},
    {"kok_IN", 0x0457},
    {"kr_NG", 0x0471},
    {"ks", 0x0060},
    {"ks_IN", 0x0860},
    {"ks_PK", 0x0460},
    {"ky_KG", 0x0440},
    {"la_VA", 0x0476},
    {"lo_LA", 0x0454},
    {"lt_LT", 0x0427},
    {"lv_LV", 0x0426},
    {"mk_MK", 0x042F},
    {"ml_IN", 0x044C},
    {"mn", 0x0050},
    {"mn_MN", 0x0450},
    {"mni_IN", 0x0458},
    {"mr_IN", 0x044E},
    {"ms", 0x003E},
    {"ms_BN", 0x083E},
    {"ms_MY", 0x043E},
    {"mt_MT", 0x043A},
    {"my_MM", 0x0455},
    {"nb_NO", 0x0414},
    {"ne", 0x0061},
    {"ne_IN", 0x0861},
    {"ne_NP", 0x0461},
    {"nic_NG", 0x0469},
    {"nl", 0x0013},
    {"nl_BE", 0x0813},
    {"nl_NL", 0x0413},
    {"nn_NO", 0x0814},
    {"no", 0x0014},
    {"om_ET", 0x0472},
    {"or_IN", 0x0448},
    {"pa", 0x0046},
    {"pa_IN", 0x0446},
    {"pa_PK", 0x0846},
    {"pap_AN", 0x0479},
    {"pl_PL", 0x0415},
    {"ps", 0x0463},
    {"pt", 0x0016},
    {"pt_BR", 0x0416},
    {"pt_PT", 0x0816},
    {"rm_CH", 0x0417},
    {"ro", 0x0018},
    {"ro_MD", 0x0818},
    {"ro_RO", 0x0418},
    {"ru", 0x0019},
    {"ru_RU", 0x0419},
    {"sa_IN", 0x044F},
    {"sd", 0x0059},
    {"sd_AF", 0x0859},
    {"sd_PK", 0x0459},
    {"se_NO", 0x043B},
    {"si_LK", 0x045B},
    {"sit_CN", 0x0478},
    {"sk_SK", 0x041B},
    {"sl_SI", 0x0424},
    {"so_SO", 0x0477},
    {"sq_AL", 0x041C},
    {"sr_CS", 0x081A},
    {"sr_CS@cyrillic", 0x0C1A},
    {"sv", 0x001D},
    {"sv_FI", 0x081D},
    {"sv_SE", 0x041D},
    {"sw_KE", 0x0441},
    {"syr_TR", 0x045A},
    {"ta", 0x0049},
    {"ta_IN", 0x0449},
    {"te_IN", 0x044A},
    {"tg_TJ", 0x0428},
    {"th_TH", 0x041E},
    {"ti", 0x0073},
    {"ti_ER", 0x0873},
    {"ti_ET", 0x0473},
    {"tk_TM", 0x0442},
    {"tl_PH", 0x0464},
    {"tn_BW", 0x0432},
    {"tr_TR", 0x041F},
    {"ts_ZA", 0x0431},
    {"tt_RU", 0x0444},
    {"uk_UA", 0x0422},
    {"ur", 0x0020},
    {"ur_IN", 0x0820},
    {"ur_PK", 0x0420},
    {"uz", 0x0043},
    {"uz_UZ", 0x0443},
    {"uz_UZ@cyrillic", 0x0843},
    {"ve_ZA", 0x0433},
    {"vi_VN", 0x042A},
    {"wen_DE", 0x042E},
    {"xh_ZA", 0x0434},
    {"yi_IL", 0x043D},
    {"yo_NG", 0x046A},
    {"zh", 0x0004},
    {"zh_CN", 0x0804},
    {"zh_HK", 0x0C04},
    {"zh_MO", 0x1404},
    {"zh_SG", 0x1004},
    {"zh_TW", 0x0404},
    {"zu_ZA", 0x0435},
};

constexpr bool sortedByName() {
  for (size_t i = 1; i < std::size(kLanguages); i++)
    if (std::string_view(kLanguages[i - 1].name) >= std::string_view(kLanguages[i].name)) return false;
  return true;
}
static_assert(sortedByName());

constexpr LCID kNeutral = 0;

const NamedLanguage *firstNotBelow(std::string_view name) {
  return std::lower_bound(std::begin(kLanguages), std::end(kLanguages), name,
                          [](const NamedLanguage &l, std::string_view n) { return std::string_view(l.name) < n; });
}

struct CodePage {
  const char *codeset;  // as nl_langinfo(CODESET) gives it
  UINT number;
};

constexpr CodePage kCodePages[] = {
    {"ANSI_X3.4-1968", 20127},
    {"BIG5", 950},
    {"CP1250", 1250},
    {"CP1251", 1251},
    {"CP1252", 1252},
    {"CP1253", 1253},
    {"CP1254", 1254},
    {"CP1255", 1255},
    {"CP1256", 1256},
    {"CP1257", 1257},
    {"CP1258", 1258},
    {"CP437", 437},
    {"CP850", 850},
    {"CP866", 866},
    {"EUC-JP", 51932},
    {"EUC-KR", 51949},
    {"EUC-TW", 51950},
    {"GB18030", 54936},
    {"GB2312", 20936},
    {"GBK", 936},
    {"ISO-8859-1", 28591},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
    {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"SHIFT_JIS", 932},
    {"TIS-620", 874},
    {"UTF-8", 65001},
};
constexpr UINT kAscii = 20127;

thread_local bool threadLocaleSet = false;
thread_local LCID threadLocale = kNeutral;
std::atomic<UINT> setCodePage{0};

// The first n characters of text (all of it when shorter), without substr's range check, which would bring
// the C++ library's throwing path into a library that must not throw.
std::string_view head(std::string_view text, size_t n) {
  return std::string_view(text.data(), std::min(n, text.size()));
}

}  // namespace

// "ll_CC.codeset@modifier": the name with its modifier, then without, then the language alone (the first
// row of that language).
LCID nls_locale_of_name(const char *locale) {
  const std::string_view full(locale);
  const size_t at = full.find('@');
  const std::string_view base = head(full, std::min(full.find('.'), at));
  const std::string_view modifier = at == std::string_view::npos ? std::string_view()
                                                                 : std::string_view(full.data() + at, full.size() - at);
  char withModifier[64];
  if (!modifier.empty() && base.size() + modifier.size() < sizeof withModifier) {
    memcpy(withModifier, base.data(), base.size());
    memcpy(withModifier + base.size(), modifier.data(), modifier.size());
    const std::string_view name(withModifier, base.size() + modifier.size());
    const NamedLanguage *l = firstNotBelow(name);
    if (l != std::end(kLanguages) && l->name == name) return l->id;
  }
  const NamedLanguage *l = firstNotBelow(base);
  if (l != std::end(kLanguages) && l->name == base) return l->id;
  const std::string_view language = head(base, base.find('_'));
  if (language.empty()) return kNeutral;
  l = firstNotBelow(language);
  if (l == std::end(kLanguages)) return kNeutral;
  const std::string_view found(l->name);
  if (!found.starts_with(language)) return kNeutral;
  if (found.size() > language.size() && found[language.size()] != '_' && found[language.size()] != '@') return kNeutral;
  return l->id;
}

LCID GetThreadLocale(void) {
  if (threadLocaleSet) return threadLocale;
  const char *name = setlocale(LC_MESSAGES, nullptr);
  return name != nullptr ? nls_locale_of_name(name) : kNeutral;
}

BOOL SetThreadLocale(LCID locale) {
  threadLocaleSet = locale != LOCALE_USER_DEFAULT;
  threadLocale = locale;
  return TRUE;
}

UINT GetACP(void) {
  if (const UINT set = setCodePage.load(std::memory_order_relaxed); set != 0) return set;
  const char *codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return kAscii;
  // Message lookups ask on every call: the thread's last name and its number answer without the table walk.
  thread_local char last_codeset[32];
  thread_local UINT last_number;
  if (last_codeset[0] != '\0' && strcmp(codeset, last_codeset) == 0) return last_number;
  UINT number = kAscii;
  for (const CodePage &c : kCodePages)
    if (strcmp(c.codeset, codeset) == 0) {
      number = c.number;
      break;
    }
  if (strlen(codeset) < sizeof last_codeset) {
    strcpy(last_codeset, codeset);
    last_number = number;
  }
  return number;
}

void nls_set_acp(UINT code_page) { setCodePage.store(code_page, std::memory_order_relaxed); }
