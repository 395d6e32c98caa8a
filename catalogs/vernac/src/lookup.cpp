// The translation lookup: which languages the user wants, the first catalog of the domain that translates
// the message, its plural form; or the caller's msgid, logged on request. errno is kept across every lookup.
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "find_msg.h"
#include "known_translations.h"
#include "locale_name.h"
#include "plural.h"
#include "vernac_internal.h"

extern char **environ;

namespace {

const char *category_to_name(int category) {
  switch (category) {
    case LC_CTYPE: return "LC_CTYPE";
    case LC_NUMERIC: return "LC_NUMERIC";
    case LC_TIME: return "LC_TIME";
    case LC_COLLATE: return "LC_COLLATE";
    case LC_MONETARY: return "LC_MONETARY";
    case LC_MESSAGES: return "LC_MESSAGES";
    case LC_ALL: return "LC_ALL";
    case LC_PAPER: return "LC_PAPER";
    case LC_NAME: return "LC_NAME";
    case LC_ADDRESS: return "LC_ADDRESS";
    case LC_TELEPHONE: return "LC_TELEPHONE";
    case LC_MEASUREMENT: return "LC_MEASUREMENT";
    case LC_IDENTIFICATION: return "LC_IDENTIFICATION";
    default: return "LC_XXX";
  }
}

// What a lookup reads of the environment, on every call.
struct lookup_environment {
  const char *languages;  // the list to walk
  const char *logfile;  // LINGO_LOG_UNTRANSLATED when set, or null
};

constexpr size_t kLookupNames = 5;

// The environment values of the last scan in this thread, and the environment array they were read from.
// setenv, putenv, unsetenv and a new environ all change the array's pointers, so a lookup that finds them
// all as they were reads the same values without scanning the entries; values are read in place, so a
// value rewritten behind an entry's pointer is seen too.
struct environment_memo {
  static constexpr size_t kMaxEntries = 256;  // larger environments are scanned on every lookup
  char **array = nullptr;
  size_t count = 0;  // entries, the terminating null not included
  char *entries[kMaxEntries + 1];
  int category = -1;
  const char *values[kLookupNames];
};

thread_local environment_memo memo;

// Never reads past the first null of the current array, however it has shrunk. Every lookup runs this
// over the whole array: it stays out of line, where the two arrays keep their registers.
[[gnu::noinline]] bool memo_holds(const environment_memo &m, int category) {
  char **env = environ;
  if (m.category != category || m.array != env) return false;
#pragma GCC unroll 8
  for (char *const *remembered = m.entries, *const *end = m.entries + m.count; remembered <= end; remembered++, env++)
    if (*env != *remembered) return false;
  return true;
}

void environment_values(int category, const char *categoryname, const char **values) {
  environment_memo &m = memo;
  if (environ != nullptr && memo_holds(m, category)) {
    memcpy(values, m.values, sizeof m.values);
    return;
  }
  const char *names[kLookupNames] = {"LC_ALL", categoryname, "LANG", "LANGUAGE", "LINGO_LOG_UNTRANSLATED"};
  scan_environment(names, values, kLookupNames);
  m.category = -1;
  char **env = environ;
  if (env == nullptr) return;
  size_t count = 0;
  while (count < environment_memo::kMaxEntries && env[count] != nullptr) count++;
  if (env[count] != nullptr) return;
  memcpy(m.entries, env, (count + 1) * sizeof(char *));
  m.array = env;
  m.count = count;
  memcpy(m.values, values, sizeof m.values);
  m.category = category;
}

lookup_environment read_environment(int category, const char *categoryname) {
  const char *values[kLookupNames];
  environment_values(category, categoryname, values);
  lookup_environment env;
  const char *locale = locale_name_from(values[0], values[1], values[2]);
  bool defaulted = locale == nullptr;
  if (defaulted) locale = _nl_locale_name_default();
  const char *preferences = defaulted ? _nl_language_preferences_default() : nullptr;
  if (locale[0] == 'C' && locale[1] == '\0') env.languages = locale;
  else if (values[3] != nullptr && values[3][0] != '\0') env.languages = values[3];
  else if (preferences != nullptr) env.languages = preferences;
  else env.languages = locale;
  // A privileged process writes no file its caller names.
  env.logfile = !vernac_secure_process() && values[4] != nullptr && values[4][0] != '\0' ? values[4] : nullptr;
  return env;
}

domain_binding *find_binding(const char *domainname) {
  for (domain_binding *b = vernac_nl_domain_bindings; b != nullptr; b = b->next) {
    int compare = strcmp(domainname, b->domainname);
    if (compare == 0) return b;
    if (compare < 0) break;
  }
  return nullptr;
}

// The current directory followed by "/" and dirname; null when it cannot be had.
char *absolute_directory(const char *dirname) {
  size_t size = 261;
  for (;;) {
    auto *buf = static_cast<char *>(malloc(size));
    if (buf == nullptr) return nullptr;
    if (getcwd(buf, size) != nullptr) {
      size_t cwd_len = strlen(buf);
      size_t dir_len = strlen(dirname);
      auto *joined = static_cast<char *>(realloc(buf, cwd_len + 1 + dir_len + 1));
      if (joined == nullptr) {
        free(buf);
        return nullptr;
      }
      joined[cwd_len] = '/';
      memcpy(joined + cwd_len + 1, dirname, dir_len + 1);
      return joined;
    }
    free(buf);
    if (errno != ERANGE || size > SIZE_MAX / 2) return nullptr;
    size += size / 2 + 32;
  }
}

struct lookup_result {
  known_value value = {nullptr, 0, nullptr};
  bool cacheable = true;  // false when the answer may differ next time with the same inputs
};

// Under the state lock held for reading.
lookup_result translate(const char *domainname, const char *msgid, const char *categoryname, const char *languages) {
  lookup_result result;
  domain_binding *binding = find_binding(domainname);
  const char *dirname = binding != nullptr ? binding->dirname : vernac_nl_default_dirname;
  char *made_absolute = nullptr;
  if (!is_absolute_path(dirname)) {
    // The answer then depends on the current directory.
    result.cacheable = false;
    made_absolute = absolute_directory(dirname);
    if (made_absolute == nullptr) return result;
    dirname = made_absolute;
  }

  size_t category_len = strlen(categoryname);
  size_t domain_len = strlen(domainname);
  size_t languages_len = strlen(languages);
  auto *filename = static_cast<char *>(malloc(category_len + 1 + domain_len + 4));
  auto *list = static_cast<char *>(malloc(languages_len + 1));
  if (filename == nullptr || list == nullptr) {
    result.cacheable = false;
  } else {
    memcpy(filename, categoryname, category_len);
    filename[category_len] = '/';
    memcpy(filename + category_len + 1, domainname, domain_len);
    memcpy(filename + category_len + 1 + domain_len, ".mo", 4);
    memcpy(list, languages, languages_len + 1);

    // The elements are cut out of the copy in place; _nl_find_domain may rewrite each.
    for (char *element = list; *element != '\0';) {
      char *end = strchrnul(element, ':');
      bool last = *end == '\0';
      *end = '\0';
      char *next = last ? end : end + 1;
      if (element[0] == '\0' || (vernac_secure_process() && strchr(element, '/') != nullptr)) {
        element = next;
        continue;
      }
      if (strcmp(element, "C") == 0 || strcmp(element, "POSIX") == 0) break;

      l10n_file *entry = _nl_find_domain(dirname, element, filename, binding);
      if (entry == nullptr) {
        result.cacheable = false;
        element = next;
        continue;
      }
      size_t length = 0;
      find_status status;
      l10n_file *source = entry;
      char *found = find_message(entry, binding, msgid, true, &length, &status);
      if (status == find_status::conversion_failed) result.cacheable = false;
      for (l10n_file **s = entry->successor; found == nullptr && *s != nullptr; s++) {
        source = *s;
        found = find_message(*s, binding, msgid, true, &length, &status);
        if (status == find_status::conversion_failed) result.cacheable = false;
      }
      if (found == kLookupFailed) {
        result.cacheable = false;
        break;
      }
      if (found != nullptr) {
        result.value = known_value{found, length, source->data.load(std::memory_order_acquire)};
        break;
      }
      element = next;
    }
  }
  free(filename);
  free(list);
  free(made_absolute);
  return result;
}

// The form the catalog's formula picks for n; the first form when the index is out of range.
const char *plural_form(const known_value &value, uint32_t n) {
  const mo_catalog *catalog = value.catalog;
  bool failed = false;
  uint32_t index = plural_eval_checked(catalog->plural, n, &failed);
  if (failed || index >= catalog->nplurals) index = 0;
  const char *p = value.translation;
  const char *end = value.translation + value.length;
  while (index-- > 0) {
    const char *nul = static_cast<const char *>(memchr(p, '\0', static_cast<size_t>(end - p)));
    if (nul == nullptr || nul + 1 >= end) return value.translation;
    p = nul + 1;
  }
  return p;
}

}  // namespace

extern "C" {

VERNAC_EXPORT char *vernac_dcilingo(const char *domainname, const char *msgid1, const char *msgid2, int plural,
                                    uint32_t n, int category) {
  if (msgid1 == nullptr) return nullptr;
  int saved_errno = errno;
  known_msgid msgid = known_prepare(msgid1);
  const char *categoryname = category_to_name(category);
  lookup_environment env = read_environment(category, categoryname);

  known_key key = {domainname != nullptr ? domainname : current_default_domain(), category, env.languages,
                   locale_charset(), msgid};
  known_value value;
  if (!known_find(key, catalog_counter(), &value)) {
    vernac_rwlock_rdlock(&_nl_state_lock);
    int counter = catalog_counter();
    if (domainname == nullptr) key.domain = vernac_nl_current_default_domain;
    lookup_result result = translate(key.domain, msgid1, categoryname, env.languages);
    if (result.cacheable) known_record(key, counter, result.value);
    vernac_rwlock_unlock(&_nl_state_lock);
    value = result.value;
  }

  const char *answer;
  if (value.translation != nullptr) {
    answer = plural ? plural_form(value, n) : value.translation;
  } else {
    if (env.logfile != nullptr) _nl_log_untranslated(env.logfile, key.domain, msgid1, msgid2, plural);
    answer = plural && n != 1 ? msgid2 : msgid1;
  }
  errno = saved_errno;
  return const_cast<char *>(answer);
}

VERNAC_EXPORT char *vernac_dcgettext(const char *domainname, const char *msgid, int category) {
  return vernac_dcilingo(domainname, msgid, nullptr, 0, 0, category);
}

VERNAC_EXPORT char *vernac_dgettext(const char *domainname, const char *msgid) {
  return vernac_dcgettext(domainname, msgid, LC_MESSAGES);
}

VERNAC_EXPORT char *vernac_gettext(const char *msgid) { return vernac_dcgettext(nullptr, msgid, LC_MESSAGES); }

VERNAC_EXPORT char *vernac_dcngettext(const char *domainname, const char *msgid1, const char *msgid2, uint32_t n,
                                      int category) {
  return vernac_dcilingo(domainname, msgid1, msgid2, 1, n, category);
}

VERNAC_EXPORT char *vernac_dngettext(const char *domainname, const char *msgid1, const char *msgid2, uint32_t n) {
  return vernac_dcngettext(domainname, msgid1, msgid2, n, LC_MESSAGES);
}

VERNAC_EXPORT char *vernac_ngettext(const char *msgid1, const char *msgid2, uint32_t n) {
  return vernac_dcngettext(nullptr, msgid1, msgid2, n, LC_MESSAGES);
}

}  // extern "C"
