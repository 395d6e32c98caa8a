// Text-domain bindings (directory and output character set per domain), the default domain and the catalog
// counter that every change of them raises. All of it is guarded by the state lock.
#include <stdlib.h>
#include <string.h>

#include "vernac_internal.h"

#ifndef VERNAC_LOCALEDIR
#error "VERNAC_LOCALEDIR names the built-in locale directory"
#endif

// Declared with their export attribute in vernac.h.
const int vernac_version = 0x1100;
// Kept in strcmp order; both the search and the insertion below rely on it.
domain_binding *vernac_nl_domain_bindings = nullptr;
const char vernac_nl_default_dirname[] = VERNAC_LOCALEDIR;
const char vernac_nl_default_default_domain[] = "messages";
// Points at the static default or at a kept name, so the pointer stays valid after the domain
// changes.
const char *vernac_nl_current_default_domain = vernac_nl_default_default_domain;
int vernac_nl_msg_cat_cntr = 0;
vernac_rwlock _nl_state_lock = VERNAC_RWLOCK_INITIALIZER;

// The record is exported through the header, so its layout is pinned here for 8-byte pointers; the
// name starts at byte 24.
static_assert(offsetof(domain_binding, next) == 0 && offsetof(domain_binding, dirname) == 8 &&
                  offsetof(domain_binding, codeset) == 16 && offsetof(domain_binding, domainname) == 24,
              "domain_binding layout");

namespace {

char *copy_string(const char *text) { return strdup(text); }

// Every name the default domain has held, so that a lookup may read the current one without the lock.
struct kept_name {
  kept_name *next;
  char name[];
};
// Newest first; entries are not freed, because a caller may still hold the name.
kept_name *kept_default_domains = nullptr;

// Under the state lock held for writing: a kept copy of name, or null when out of memory.
const char *keep_default_domain(const char *name) {
  // Reusing an earlier copy keeps the list from growing when a program switches between the same
  // domains.
  for (kept_name *k = kept_default_domains; k != nullptr; k = k->next)
    if (strcmp(k->name, name) == 0) return k->name;
  size_t len = strlen(name) + 1;
  auto *k = static_cast<kept_name *>(malloc(sizeof(kept_name) + len));
  if (k == nullptr) return nullptr;
  memcpy(k->name, name, len);
  k->next = kept_default_domains;
  kept_default_domains = k;
  return k->name;
}

// Each slot is both input and output. A null slot leaves that value alone, a slot holding null
// asks for the current value, and any other content is the new value. On return the slot holds the
// value in force, or null if memory ran out.
void set_binding_values(const char *domainname, const char **dirnamep, const char **codesetp) {
  if (domainname == nullptr || domainname[0] == '\0') {
    if (dirnamep != nullptr) *dirnamep = nullptr;
    if (codesetp != nullptr) *codesetp = nullptr;
    return;
  }
  vernac_rwlock_wrlock(&_nl_state_lock);
  bool modified = false;

  domain_binding *binding = nullptr;
  // The list is sorted, so the search can stop at the first name that is equal or greater.
  for (domain_binding *b = vernac_nl_domain_bindings; b != nullptr; b = b->next) {
    int compare = strcmp(domainname, b->domainname);
    if (compare == 0) binding = b;
    if (compare <= 0) break;
  }

  if (binding != nullptr) {
    if (dirnamep != nullptr) {
      const char *dirname = *dirnamep;
      if (dirname == nullptr) {
        *dirnamep = binding->dirname;
      } else if (strcmp(dirname, binding->dirname) == 0) {
        *dirnamep = binding->dirname;
      } else {
        // The default directory is shared rather than copied, which is why the old value is
        // compared by address before it is freed.
        char *result = strcmp(dirname, vernac_nl_default_dirname) == 0 ? const_cast<char *>(vernac_nl_default_dirname)
                                                                       : copy_string(dirname);
        // The copy is made before the old string is released, so running out of memory leaves the
        // binding as it was.
        if (result != nullptr) {
          if (binding->dirname != vernac_nl_default_dirname) free(binding->dirname);
          binding->dirname = result;
          modified = true;
        }
        *dirnamep = result;
      }
    }
    if (codesetp != nullptr) {
      const char *codeset = *codesetp;
      // Null is a query here too, so a codeset once set can be replaced but not removed.
      if (codeset == nullptr) {
        *codesetp = binding->codeset;
      } else if (binding->codeset != nullptr && strcmp(codeset, binding->codeset) == 0) {
        *codesetp = binding->codeset;
      } else {
        char *result = copy_string(codeset);
        if (result != nullptr) {
          free(binding->codeset);
          binding->codeset = result;
          modified = true;
        }
        *codesetp = result;
      }
    }
  } else if ((dirnamep == nullptr || *dirnamep == nullptr) && (codesetp == nullptr || *codesetp == nullptr)) {
    // Asking about an unbound domain reports the defaults without creating a record.
    if (dirnamep != nullptr) *dirnamep = vernac_nl_default_dirname;
    if (codesetp != nullptr) *codesetp = nullptr;
  } else {
    size_t len = strlen(domainname) + 1;
    auto *created = static_cast<domain_binding *>(malloc(sizeof(domain_binding) + len));
    char *dirname = const_cast<char *>(vernac_nl_default_dirname);
    char *codeset = nullptr;
    // Everything is allocated before the record is linked, so a failure can be undone without
    // touching the list.
    bool failed = created == nullptr;
    if (!failed && dirnamep != nullptr && *dirnamep != nullptr && strcmp(*dirnamep, vernac_nl_default_dirname) != 0) {
      dirname = copy_string(*dirnamep);
      failed = dirname == nullptr;
    }
    if (!failed && codesetp != nullptr && *codesetp != nullptr) {
      codeset = copy_string(*codesetp);
      failed = codeset == nullptr;
    }
    if (failed) {
      // dirname may still be the static default, which must not reach free; the other two may be
      // null, which free accepts.
      if (dirname != vernac_nl_default_dirname) free(dirname);
      free(codeset);
      free(created);
      if (dirnamep != nullptr) *dirnamep = nullptr;
      if (codesetp != nullptr) *codesetp = nullptr;
    } else {
      memcpy(created->domainname, domainname, len);
      created->dirname = dirname;
      created->codeset = codeset;
      if (dirnamep != nullptr) *dirnamep = dirname;
      if (codesetp != nullptr) *codesetp = codeset;
      // Walks the links rather than the records, so the head needs no special case. Inserting "b"
      // between "a" and "c" stops at the next field of "a".
      domain_binding **link = &vernac_nl_domain_bindings;
      while (*link != nullptr && strcmp(domainname, (*link)->domainname) > 0) link = &(*link)->next;
      created->next = *link;
      *link = created;
      modified = true;
    }
  }

  // Raised before the lock is released, and only if a value really changed; queries and repeated
  // values leave the counter alone.
  if (modified) raise_catalog_counter();
  vernac_rwlock_unlock(&_nl_state_lock);
}

}  // namespace

extern "C" {

VERNAC_EXPORT char *vernac_bindtextdomain(const char *domainname, const char *dirname) {
  // The parameter itself serves as the slot, so it holds the answer afterwards; the null third
  // argument leaves the codeset untouched.
  set_binding_values(domainname, &dirname, nullptr);
  return const_cast<char *>(dirname);
}

VERNAC_EXPORT char *vernac_bind_textdomain_codeset(const char *domainname, const char *codeset) {
  set_binding_values(domainname, nullptr, &codeset);
  return const_cast<char *>(codeset);
}

VERNAC_EXPORT char *vernac_textdomain(const char *domainname) {
  // A query takes no lock, which works because names that were once current stay allocated.
  if (domainname == nullptr) return const_cast<char *>(current_default_domain());
  vernac_rwlock_wrlock(&_nl_state_lock);
  const char *result;
  // An empty name goes back to the built-in default and needs no allocation.
  if (domainname[0] == '\0' || strcmp(domainname, vernac_nl_default_default_domain) == 0) {
    result = vernac_nl_default_default_domain;
  } else if (strcmp(domainname, vernac_nl_current_default_domain) == 0) {
    result = vernac_nl_current_default_domain;
  } else {
    result = keep_default_domain(domainname);
  }
  // When no copy could be made, the current domain and the counter stay as they were and the
  // caller gets null.
  if (result != nullptr) {
    // The release order publishes the name's bytes before the pointer, for readers that load it
    // without the lock.
    std::atomic_ref<const char *>(vernac_nl_current_default_domain).store(result, std::memory_order_release);
    // Unlike a repeated binding, setting the same domain again still raises the counter.
    raise_catalog_counter();
  }
  vernac_rwlock_unlock(&_nl_state_lock);
  return const_cast<char *>(result);
}

}  // extern "C"
