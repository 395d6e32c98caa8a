// Bytes as an MO catalog: loaded through the runtime's own loader from a memory file, every message it
// lists looked up, the plural rule evaluated; then the catalog is released here (the runtime keeps
// catalogs for the life of the process, which a fuzzing run would not survive).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "mo_format.h"
#include "plural.h"
#include "vernac_internal.h"

namespace {

void release(l10n_file *list) {
  while (list != nullptr) {
    l10n_file *next = list->next;
    mo_catalog *catalog = list->data.load();
    if (catalog != nullptr) {
      if (catalog->plural != &vernac_lingo_germanic_plural)
        vernac_lingo_free_exp(const_cast<plural_expression *>(catalog->plural));
      vernac_rwlock_destroy(&catalog->conversions_lock);
      free(catalog->expansion);
      free(const_cast<char *>(catalog->data));
      free(catalog);
    }
    free(list->filename);
    free(list);
    list = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int fd = memfd_create("vernac_mo_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char dir[64];
  snprintf(dir, sizeof dir, "/proc/self/fd/%d", fd);
  auto *entry = static_cast<l10n_file *>(malloc(sizeof(l10n_file) + sizeof(l10n_file *)));
  l10n_file *list = entry;
  if (entry != nullptr) {
    entry->filename = strdup(dir);
    new (&entry->decided) std::atomic<int>(0);
    new (&entry->data) std::atomic<mo_catalog *>(nullptr);
    entry->next = nullptr;
    entry->successor[0] = nullptr;
    _nl_load_domain(entry, nullptr);
    mo_catalog *catalog = entry->data.load();
    if (catalog != nullptr) {
      for (uint32_t n = 0; n < 20; n++) plural_eval(catalog->plural, n);
      uint32_t count = catalog->nstrings < 500 ? catalog->nstrings : 500;
      size_t length;
      for (uint32_t i = 0; i < count; i++) {
        const char *id = catalog->data + mo_load(catalog->orig_tab + 8 * i + 4, catalog->must_swap);
        _nl_find_msg(entry, nullptr, id, 0, &length);
      }
      for (uint32_t i = 0; i < catalog->n_sysdep_strings && i < 500; i++)
        _nl_find_msg(entry, nullptr, catalog->orig_sysdep_tab[i].pointer, 0, &length);
      _nl_find_msg(entry, nullptr, "not a message of any catalog", 0, &length);
    }
  }
  release(list);
  close(fd);
  return 0;
}
