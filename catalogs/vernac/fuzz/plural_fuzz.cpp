// A catalog header's text: the plural rule extracted and evaluated for n = 0..200.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "plural.h"

// Copies the input into a NUL-terminated buffer, because the header is parsed as C text, then
// extracts its rule and evaluates it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *header = static_cast<char *>(malloc(size + 1));
  if (header == nullptr) return 0;
  memcpy(header, data, size);
  header[size] = '\0';
  const plural_expression *plural;
  uint32_t nplurals;
  vernac_lingo_extract_plural(header, &plural, &nplurals);
  for (uint32_t n = 0; n <= 200; n++) plural_eval(plural, n);
  // The germanic rule is static data, so only a parsed expression may be freed.
  if (plural != &vernac_lingo_germanic_plural) vernac_lingo_free_exp(const_cast<plural_expression *>(plural));
  free(header);
  return 0;
}
