// Finding a message in one loaded catalog, and converting its translation to the output character set.
// Converted translations are made once per message and character set and packed into shared blocks.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "find_msg.h"
#include "mo_format.h"
#include "vernac_internal.h"

namespace {

// Converted strings: a machine word with the byte length, then the bytes; blocks are never released.
constexpr size_t kPoolBlock = 4080;
vernac_lock pool_lock = VERNAC_LOCK_INITIALIZER;
char *pool_free = nullptr;
size_t pool_free_size = 0;

// OUTPUT_CHARSET as it was when first needed, or null.
vernac_once_control output_charset_once = VERNAC_ONCE_INITIALIZER;
const char *output_charset_copy = nullptr;

void read_output_charset() {
  // secure_getenv: a privileged process takes no character set from its caller.
  const char *value = secure_getenv("OUTPUT_CHARSET");
  if (value != nullptr && value[0] != '\0') output_charset_copy = strdup(value);
}

const char *output_charset(const domain_binding *binding) {
  if (binding != nullptr && binding->codeset != nullptr) return binding->codeset;
  vernac_once(&output_charset_once, read_output_charset);
  if (output_charset_copy != nullptr) return output_charset_copy;
  return locale_charset();
}

std::atomic<const size_t *> *const kNoTable = reinterpret_cast<std::atomic<const size_t *> *>(-1);

// The index of msgid in the catalog, or false.
bool search(const mo_catalog *domain, const char *msgid, uint32_t *index) {
  size_t len = strlen(msgid);
  if (domain->hash_size > 2) {
    uint32_t size = domain->hash_size;
    // Past as many probes as there are filled slots the sequence only repeats (sizes that are not prime).
    uint64_t limit = std::min<uint64_t>(size, static_cast<uint64_t>(domain->nstrings) + domain->n_sysdep_strings + 1);
    mo_probe probe(vernac_hash_string(msgid), size);
    for (uint64_t steps = 0; steps < limit; steps++, probe.advance(size)) {
      uint32_t slot = mo_load(domain->hash_tab + 4 * static_cast<size_t>(probe.index), domain->must_swap_hash_tab);
      if (slot == 0) return false;
      uint32_t k = slot - 1;
      if (k < domain->nstrings) {
        const char *desc = domain->orig_tab + static_cast<size_t>(k) * kMoDescriptorSize;
        uint32_t length = mo_load(desc, domain->must_swap);
        if (length >= len && memcmp(domain->data + mo_load(desc + 4, domain->must_swap), msgid, len + 1) == 0) {
          *index = k;
          return true;
        }
      } else {
        const sysdep_string_desc &d = domain->orig_sysdep_tab[k - domain->nstrings];
        if (d.length > len && memcmp(d.pointer, msgid, len + 1) == 0) {
          *index = k;
          return true;
        }
      }
    }
    return false;
  }
  uint32_t bottom = 0;
  uint32_t top = domain->nstrings;
  while (bottom < top) {
    uint32_t act = bottom + (top - bottom) / 2;
    const char *desc = domain->orig_tab + static_cast<size_t>(act) * kMoDescriptorSize;
    int cmp = strcmp(msgid, domain->data + mo_load(desc + 4, domain->must_swap));
    if (cmp < 0) top = act;
    else if (cmp > 0) bottom = act + 1;
    else {
      *index = act;
      return true;
    }
  }
  return false;
}

// The converter for one output character set, made on first need. Null when out of memory.
catalog_conversion *conversion_for(l10n_file *domain_file, mo_catalog *domain, domain_binding *binding,
                                   const char *encoding) {
  auto find = [&]() -> catalog_conversion * {
    for (size_t i = domain->nconversions; i > 0; i--)
      if (strcmp(domain->conversions[i - 1]->encoding, encoding) == 0) return domain->conversions[i - 1];
    return nullptr;
  };
  vernac_rwlock_rdlock(&domain->conversions_lock);
  catalog_conversion *found = find();
  vernac_rwlock_unlock(&domain->conversions_lock);
  if (found != nullptr) return found;

  vernac_rwlock_wrlock(&domain->conversions_lock);
  found = find();
  if (found == nullptr) {
    auto **grown = static_cast<catalog_conversion **>(
        realloc(domain->conversions, (domain->nconversions + 1) * sizeof(catalog_conversion *)));
    auto *created = static_cast<catalog_conversion *>(malloc(sizeof(catalog_conversion)));
    char *name = strdup(encoding);
    if (grown != nullptr) domain->conversions = grown;
    if (grown != nullptr && created != nullptr && name != nullptr) {
      created->encoding = name;
      created->conv = kNoConversion;
      new (&created->conv_tab) std::atomic<std::atomic<const size_t *> *>(nullptr);
      size_t header_length;
      const char *header = _nl_find_msg(domain_file, binding, "", 0, &header_length);
      const char *charset = header != nullptr ? strstr(header, "charset=") : nullptr;
      if (charset != nullptr) {
        charset += 8;
        size_t charset_len = strcspn(charset, " \t\n");
        size_t name_len = strlen(encoding);
        bool translit = strchr(encoding, '/') == nullptr;
        char *from = strndup(charset, charset_len);
        auto *to = static_cast<char *>(malloc(name_len + (translit ? 10 : 0) + 1));
        if (from != nullptr && to != nullptr) {
          memcpy(to, encoding, name_len);
          strcpy(to + name_len, translit ? "//TRANSLIT" : "");
          created->conv = iconv_open(to, from);
        }
        free(from);
        free(to);
      }
      domain->conversions[domain->nconversions++] = created;
      found = created;
    } else {
      free(created);
      free(name);
    }
  }
  vernac_rwlock_unlock(&domain->conversions_lock);
  return found;
}

// Converts the whole translation into the pool. Null for a conversion error, kLookupFailed without memory.
const size_t *convert_into_pool(iconv_t conv, const char *translation, size_t length) {
  char *block = nullptr;  // made during this conversion
  size_t tries = 0;
  for (;;) {
    if (pool_free_size >= sizeof(size_t)) {
      char *in = const_cast<char *>(translation);
      size_t in_left = length;
      char *out = pool_free + sizeof(size_t);
      size_t out_left = pool_free_size - sizeof(size_t);
      iconv(conv, nullptr, nullptr, nullptr, nullptr);
      bool done = iconv(conv, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) &&
                  iconv(conv, nullptr, nullptr, &out, &out_left) != static_cast<size_t>(-1);
      if (done) {
        auto *stored = reinterpret_cast<size_t *>(pool_free);
        *stored = static_cast<size_t>(out - (pool_free + sizeof(size_t)));
        size_t used = static_cast<size_t>(out - pool_free);
        size_t pad = (sizeof(size_t) - used % sizeof(size_t)) % sizeof(size_t);
        if (used + pad > pool_free_size) pad = pool_free_size - used;
        pool_free += used + pad;
        pool_free_size -= used + pad;
        return stored;
      }
      if (errno != E2BIG) return nullptr;
    }
    tries++;
    char *grown = static_cast<char *>(realloc(block, tries * kPoolBlock));
    if (grown == nullptr) {
      free(block);
      pool_free = nullptr;
      pool_free_size = 0;
      return reinterpret_cast<const size_t *>(kLookupFailed);
    }
    block = grown;
    pool_free = block;
    pool_free_size = tries * kPoolBlock;
  }
}

}  // namespace

char *find_message(l10n_file *domain_file, domain_binding *binding, const char *msgid, bool convert, size_t *lengthp,
                   find_status *status) {
  *status = find_status::absent;
  if (domain_file->decided.load(std::memory_order_acquire) <= 0) _nl_load_domain(domain_file, binding);
  mo_catalog *domain = domain_file->data.load(std::memory_order_acquire);
  if (domain == nullptr) return nullptr;
  uint32_t k;
  if (!search(domain, msgid, &k)) return nullptr;

  const char *translation;
  size_t length;
  if (k < domain->nstrings) {
    const char *desc = domain->trans_tab + static_cast<size_t>(k) * kMoDescriptorSize;
    translation = domain->data + mo_load(desc + 4, domain->must_swap);
    length = static_cast<size_t>(mo_load(desc, domain->must_swap)) + 1;
  } else {
    const sysdep_string_desc &d = domain->trans_sysdep_tab[k - domain->nstrings];
    translation = d.pointer;
    length = d.length;
  }
  *status = find_status::found;
  if (!convert) {
    *lengthp = length;
    return const_cast<char *>(translation);
  }

  catalog_conversion *conversion = conversion_for(domain_file, domain, binding, output_charset(binding));
  if (conversion == nullptr) {
    *status = find_status::failed;
    return kLookupFailed;
  }
  if (conversion->conv == kNoConversion) {
    *lengthp = length;
    return const_cast<char *>(translation);
  }

  std::atomic<const size_t *> *tab = conversion->conv_tab.load(std::memory_order_acquire);
  if (tab == nullptr) {
    size_t slots = static_cast<size_t>(domain->nstrings) + domain->n_sysdep_strings;
    auto *made = static_cast<std::atomic<const size_t *> *>(calloc(slots, sizeof(std::atomic<const size_t *>)));
    std::atomic<const size_t *> *wanted = made != nullptr ? made : kNoTable;
    if (conversion->conv_tab.compare_exchange_strong(tab, wanted, std::memory_order_acq_rel)) tab = wanted;
    else free(made);
  }
  if (tab == kNoTable) {
    *status = find_status::failed;
    return kLookupFailed;
  }

  const size_t *converted = tab[k].load(std::memory_order_acquire);
  if (converted == nullptr) {
    vernac_lock_lock(&pool_lock);
    converted = tab[k].load(std::memory_order_relaxed);
    if (converted == nullptr) {
      converted = convert_into_pool(conversion->conv, translation, length);
      if (converted != nullptr && converted != reinterpret_cast<const size_t *>(kLookupFailed))
        tab[k].store(converted, std::memory_order_release);
    }
    vernac_lock_unlock(&pool_lock);
    if (converted == nullptr) {
      *status = find_status::conversion_failed;
      return nullptr;
    }
    if (converted == reinterpret_cast<const size_t *>(kLookupFailed)) {
      *status = find_status::failed;
      return kLookupFailed;
    }
  }
  *lengthp = converted[0];
  return const_cast<char *>(reinterpret_cast<const char *>(converted + 1));
}

extern "C" VERNAC_EXPORT char *_nl_find_msg(l10n_file *domain_file, domain_binding *domainbinding, const char *msgid,
                                            int convert, size_t *lengthp) {
  find_status status;
  return find_message(domain_file, domainbinding, msgid, convert != 0, lengthp, &status);
}
