// What the parts of the runtime share: the catalog file entries, the loaded catalog, and the internal
// entry points (most of them exported, for the catalog tools and for tests).
#pragma once

#include <iconv.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "vernac.h"

struct mo_catalog;

// One catalog file, or an aggregate of several that is no real file. Entries are never removed.
struct l10n_file {
  char *filename;
  std::atomic<int> decided;  // 0 not tried, -1 being loaded, 1 decided
  std::atomic<mo_catalog *> data;  // null when absent or invalid; complete once decided is 1
  l10n_file *next;  // the process-wide list, sorted by file name descending
  l10n_file *successor[];  // the variants to try next, ended by null
};

// The msgid and translation of a kept system-dependent string, expanded.
struct sysdep_string_desc {
  size_t length;  // counts the terminating NUL
  const char *pointer;
};

// Translations converted to one output character set. Records never move once published.
struct catalog_conversion {
  char *encoding;
  iconv_t conv;  // kNoConversion when none is needed or possible
  // One slot per message; each is null or points at a length word followed by the converted bytes.
  std::atomic<std::atomic<const size_t *> *> conv_tab;
};

inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

struct mo_catalog {
  const char *data;  // the whole file image, owned
  size_t size;
  bool must_swap;
  char *expansion;  // system-dependent strings, their descriptors and the augmented hash table
  uint32_t nstrings;
  const char *orig_tab;  // nstrings (length, offset) pairs in the image
  const char *trans_tab;
  uint32_t n_sysdep_strings;
  const sysdep_string_desc *orig_sysdep_tab;
  const sysdep_string_desc *trans_sysdep_tab;
  uint32_t hash_size;
  const char *hash_tab;  // hash_size 32-bit slots
  bool must_swap_hash_tab;
  catalog_conversion **conversions;
  size_t nconversions;
  vernac_rwlock conversions_lock;
  const plural_expression *plural;
  uint32_t nplurals;
};

// The answer that says a needed resource could not be allocated.
inline char *const kLookupFailed = reinterpret_cast<char *>(-1);

extern "C" {

VERNAC_EXPORT uint32_t vernac_hash_string(const char *str);
VERNAC_EXPORT void _nl_load_domain(l10n_file *domain_file, domain_binding *domainbinding);
VERNAC_EXPORT char *_nl_find_msg(l10n_file *domain_file, domain_binding *domainbinding, const char *msgid, int convert,
                                 size_t *lengthp);

VERNAC_EXPORT l10n_file *_nl_find_domain(const char *dirname, char *locale, const char *domainname,
                                         domain_binding *domainbinding);
VERNAC_EXPORT l10n_file *_nl_make_l10nflist(l10n_file **l10nfile_list, const char *dirlist, size_t dirlist_len,
                                            int mask, const char *language, const char *territory, const char *codeset,
                                            const char *normalized_codeset, const char *modifier, const char *filename,
                                            int do_allocate);
VERNAC_EXPORT int _nl_explode_name(char *name, const char **language, const char **modifier, const char **territory,
                                   const char **codeset, const char **normalized_codeset);
VERNAC_EXPORT char *_nl_normalize_codeset(const char *codeset, size_t name_len);
VERNAC_EXPORT const char *_nl_expand_alias(const char *name);

VERNAC_EXPORT void _nl_log_untranslated(const char *logfilename, const char *domainname, const char *msgid1,
                                        const char *msgid2, int plural);

VERNAC_EXPORT const char *_nl_locale_name_posix(int category, const char *categoryname);
VERNAC_EXPORT const char *_nl_locale_name_default(void);
VERNAC_EXPORT const char *_nl_locale_name(int category, const char *categoryname);
VERNAC_EXPORT const char *_nl_language_preferences_default(void);

VERNAC_EXPORT vernac_event *gl_waitqueue_add(vernac_waitqueue *queue, vernac_event *event);

}  // extern "C"

// Variant mask bits of a locale name.
enum : int {
  XPG_NORM_CODESET = 1,
  XPG_CODESET = 2,
  XPG_TERRITORY = 4,
  XPG_MODIFIER = 8,
};

// The process-wide list of catalog file entries and its lock.
extern l10n_file *_nl_loaded_domains;
extern vernac_rwlock _nl_loaded_domains_lock;

// The catalog counter, read without the state lock.
inline int catalog_counter() { return std::atomic_ref<int>(vernac_nl_msg_cat_cntr).load(std::memory_order_acquire); }
inline void raise_catalog_counter() {
  std::atomic_ref<int>(vernac_nl_msg_cat_cntr).fetch_add(1, std::memory_order_release);
}

// The current default domain. Every name it ever held is kept, so it may be read without the state lock.
inline const char *current_default_domain() {
  return std::atomic_ref<const char *>(vernac_nl_current_default_domain).load(std::memory_order_acquire);
}

// True in a set-user-id or otherwise privileged process, where the environment is not to be trusted.
bool vernac_secure_process();

// A name is absolute only when it starts with '/'.
inline bool is_absolute_path(const char *name) { return name[0] == '/'; }
