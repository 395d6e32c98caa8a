// Finding the catalog file entry for one language of the user's list: the entry made for the whole name,
// or, on the first use of a name, its alias expanded and the entry with all its variants created.
#include <stdlib.h>
#include <string.h>

#include "vernac_internal.h"

namespace {

// Decides the entry; when it has no catalog, its variants in order until one has.
void load_with_variants(l10n_file *entry, domain_binding *binding) {
  if (entry->decided.load(std::memory_order_acquire) <= 0) _nl_load_domain(entry, binding);
  if (entry->data.load(std::memory_order_acquire) != nullptr) return;
  for (l10n_file **s = entry->successor; *s != nullptr; s++) {
    if ((*s)->decided.load(std::memory_order_acquire) <= 0) _nl_load_domain(*s, binding);
    if ((*s)->data.load(std::memory_order_acquire) != nullptr) break;
  }
}

}  // namespace

extern "C" VERNAC_EXPORT l10n_file *_nl_find_domain(const char *dirname, char *locale, const char *domainname,
                                                    domain_binding *domainbinding) {
  size_t dirname_len = strlen(dirname) + 1;
  vernac_rwlock_rdlock(&_nl_loaded_domains_lock);
  l10n_file *entry = _nl_make_l10nflist(&_nl_loaded_domains, dirname, dirname_len, 0, locale, nullptr, nullptr, nullptr,
                                        nullptr, domainname, 0);
  vernac_rwlock_unlock(&_nl_loaded_domains_lock);
  if (entry != nullptr) {
    load_with_variants(entry, domainbinding);
    return entry;
  }

  char *alias_copy = nullptr;
  if (const char *alias_value = _nl_expand_alias(locale); alias_value != nullptr) {
    alias_copy = strdup(alias_value);
    if (alias_copy == nullptr) return nullptr;
    locale = alias_copy;
  }

  const char *language, *modifier, *territory, *codeset, *normalized_codeset;
  int mask = _nl_explode_name(locale, &language, &modifier, &territory, &codeset, &normalized_codeset);
  if (mask == -1) {
    free(alias_copy);
    return nullptr;
  }

  vernac_rwlock_wrlock(&_nl_loaded_domains_lock);
  entry = _nl_make_l10nflist(&_nl_loaded_domains, dirname, dirname_len, mask, language, territory, codeset,
                             normalized_codeset, modifier, domainname, 1);
  vernac_rwlock_unlock(&_nl_loaded_domains_lock);
  if (entry != nullptr) load_with_variants(entry, domainbinding);
  free(alias_copy);
  free(const_cast<char *>(normalized_codeset));
  return entry;
}
