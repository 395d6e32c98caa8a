// Fuzzes the reader of DNS answers: whatever it accepts gives targets with names of bounded text, which the
// RFC 2782 ordering then takes.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "gresolver_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GList *targets = nullptr;
  if (!_g_dns_read_srv_answer(data, size, &targets)) {
    if (targets != nullptr) abort();
    return 0;
  }
  for (GList *l = targets; l != nullptr; l = l->next)
    if (strlen(g_srv_target_get_hostname(static_cast<GSrvTarget *>(l->data))) > 1020) abort();
  g_resolver_free_targets(g_srv_target_list_sort(targets));
  return 0;
}
