// Locale names and their variants: splitting a name into language, territory, codeset and modifier,
// normalising codesets, and the process-wide list of catalog file entries with the variants of each.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "vernac_internal.h"

l10n_file *_nl_loaded_domains = nullptr;
vernac_rwlock _nl_loaded_domains_lock = VERNAC_RWLOCK_INITIALIZER;

namespace {

size_t count_bits(int mask) { return static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask))); }

// The number of NUL-terminated names in a directory list.
size_t count_directories(const char *dirlist, size_t dirlist_len) {
  size_t count = 0;
  for (const char *p = dirlist; p < dirlist + dirlist_len; p += strlen(p) + 1) count++;
  return count;
}

// A string builder over one allocation sized in advance.
struct name_builder {
  char *text;
  size_t at = 0;

  void add(const char *s) { add(s, strlen(s)); }
  void add(const char *s, size_t n) {
    memcpy(text + at, s, n);
    at += n;
  }
  void add(char c) { text[at++] = c; }
};

}  // namespace

extern "C" {

VERNAC_EXPORT char *_nl_normalize_codeset(const char *codeset, size_t name_len) {
  size_t len = 0;
  bool only_digit = true;
  for (size_t i = 0; i < name_len; i++) {
    unsigned char c = static_cast<unsigned char>(codeset[i]);
    if (isalpha(c)) {
      len++;
      only_digit = false;
    } else if (c >= '0' && c <= '9') {
      len++;
    }
  }
  auto *result = static_cast<char *>(malloc((only_digit ? 3 : 0) + len + 1));
  if (result == nullptr) return nullptr;
  char *out = result;
  if (only_digit) out = stpcpy(out, "iso");
  for (size_t i = 0; i < name_len; i++) {
    unsigned char c = static_cast<unsigned char>(codeset[i]);
    if (isalpha(c)) *out++ = static_cast<char>(tolower(c));
    else if (c >= '0' && c <= '9') *out++ = static_cast<char>(c);
  }
  *out = '\0';
  return result;
}

VERNAC_EXPORT int _nl_explode_name(char *name, const char **language, const char **modifier, const char **territory,
                                   const char **codeset, const char **normalized_codeset) {
  *modifier = *territory = *codeset = *normalized_codeset = nullptr;
  int mask = 0;
  *language = name;
  char *cp = name;
  while (*cp != '\0' && *cp != '_' && *cp != '@' && *cp != '.') cp++;
  if (cp == name) {
    // No language before the first separator: the whole name is taken as the language.
    return 0;
  }
  if (*cp == '_') {
    *cp++ = '\0';
    *territory = cp;
    while (*cp != '\0' && *cp != '.' && *cp != '@') cp++;
    mask |= XPG_TERRITORY;
  }
  if (*cp == '.') {
    *cp++ = '\0';
    *codeset = cp;
    while (*cp != '\0' && *cp != '@') cp++;
    mask |= XPG_CODESET;
    size_t codeset_len = static_cast<size_t>(cp - *codeset);
    if (codeset_len > 0) {
      char *normalized = _nl_normalize_codeset(*codeset, codeset_len);
      if (normalized == nullptr) return -1;
      if (strncmp(*codeset, normalized, codeset_len) == 0 && normalized[codeset_len] == '\0') {
        free(normalized);
      } else {
        *normalized_codeset = normalized;
        mask |= XPG_NORM_CODESET;
      }
    }
  }
  if (*cp == '@') {
    *cp++ = '\0';
    *modifier = cp;
    if (cp[0] != '\0') mask |= XPG_MODIFIER;
  }
  if (*territory != nullptr && (*territory)[0] == '\0') mask &= ~XPG_TERRITORY;
  if (*codeset != nullptr && (*codeset)[0] == '\0') mask &= ~XPG_CODESET;
  return mask;
}

VERNAC_EXPORT l10n_file *_nl_make_l10nflist(l10n_file **l10nfile_list, const char *dirlist, size_t dirlist_len,
                                            int mask, const char *language, const char *territory, const char *codeset,
                                            const char *normalized_codeset, const char *modifier, const char *filename,
                                            int do_allocate) {
  bool absolute = is_absolute_path(language);
  size_t length = (absolute ? 0 : dirlist_len) + strlen(language) + 1 + strlen(filename) + 1;
  if (mask & XPG_TERRITORY) length += 1 + strlen(territory);
  if (mask & XPG_CODESET) length += 1 + strlen(codeset);
  if (mask & XPG_NORM_CODESET) length += 1 + strlen(normalized_codeset);
  if (mask & XPG_MODIFIER) length += 1 + strlen(modifier);
  name_builder name{static_cast<char *>(malloc(length))};
  if (name.text == nullptr) return nullptr;
  if (!absolute) {
    // The directories joined by ':' make the name of an aggregate entry, which is no real file.
    name.add(dirlist, dirlist_len - 1);
    for (size_t i = 0; i + 1 < dirlist_len; i++)
      if (name.text[i] == '\0') name.text[i] = ':';
    name.add('/');
  }
  name.add(language);
  if (mask & XPG_TERRITORY) name.add('_'), name.add(territory);
  if (mask & XPG_CODESET) name.add('.'), name.add(codeset);
  if (mask & XPG_NORM_CODESET) name.add('.'), name.add(normalized_codeset);
  if (mask & XPG_MODIFIER) name.add('@'), name.add(modifier);
  name.add('/');
  name.add(filename);
  name.add('\0');

  // The list is sorted by file name, largest first.
  l10n_file **link = l10nfile_list;
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->filename == nullptr) continue;
    int compare = strcmp((*link)->filename, name.text);
    if (compare == 0) {
      free(name.text);
      return *link;
    }
    if (compare < 0) break;
  }
  if (!do_allocate) {
    free(name.text);
    return nullptr;
  }

  size_t directories = absolute ? 1 : count_directories(dirlist, dirlist_len);
  size_t successors = (directories << count_bits(mask)) + (directories > 1 ? 1 : 0) + 1;
  auto *entry = static_cast<l10n_file *>(malloc(sizeof(l10n_file) + successors * sizeof(l10n_file *)));
  if (entry == nullptr) {
    free(name.text);
    return nullptr;
  }
  entry->filename = name.text;
  // An aggregate of several directories is no file, nor is a name carrying both forms of its codeset.
  bool decided = directories > 1 || (mask & (XPG_CODESET | XPG_NORM_CODESET)) == (XPG_CODESET | XPG_NORM_CODESET);
  new (&entry->decided) std::atomic<int>(decided ? 1 : 0);
  new (&entry->data) std::atomic<mo_catalog *>(nullptr);
  entry->next = *link;
  *link = entry;

  size_t entries = 0;
  for (int cnt = directories > 1 ? mask : mask - 1; cnt >= 0; cnt--) {
    if ((cnt & ~mask) != 0 || (cnt & (XPG_CODESET | XPG_NORM_CODESET)) == (XPG_CODESET | XPG_NORM_CODESET)) continue;
    if (directories > 1) {
      for (const char *dir = dirlist; dir < dirlist + dirlist_len; dir += strlen(dir) + 1) {
        l10n_file *s = _nl_make_l10nflist(l10nfile_list, dir, strlen(dir) + 1, cnt, language, territory, codeset,
                                          normalized_codeset, modifier, filename, 1);
        if (s != nullptr) entry->successor[entries++] = s;
      }
    } else {
      l10n_file *s = _nl_make_l10nflist(l10nfile_list, dirlist, dirlist_len, cnt, language, territory, codeset,
                                        normalized_codeset, modifier, filename, 1);
      if (s != nullptr) entry->successor[entries++] = s;
    }
  }
  entry->successor[entries] = nullptr;
  return entry;
}

}  // extern "C"
