// Relocation of built-in paths: a program installed under another prefix than the build's maps paths under
// the build prefix to its own. The runtime relocates only the locale alias files it reads.
#include <stdlib.h>
#include <string.h>

#include "vernac_internal.h"

#ifndef VERNAC_INSTALL_PREFIX
#error "VERNAC_INSTALL_PREFIX names the build's installation prefix"
#endif

namespace {

// Both prefixes live in one allocation, published whole so that a reader never sees half a pair.
struct relocation {
  relocation *previous;
  size_t orig_len;
  size_t curr_len;
  char *orig;
  char *curr;
};

std::atomic<relocation *> recorded{nullptr};
vernac_once_control first_call = VERNAC_ONCE_INITIALIZER;

// Pairs are kept (chained to the one they replace): a path handed out earlier may be a pair's current prefix,
// and a reader may still be using the pair it loaded.
void record(const char *orig_prefix, const char *curr_prefix) {
  static relocation *replaced = nullptr;
  relocation *pair = nullptr;
  if (orig_prefix != nullptr && curr_prefix != nullptr && strcmp(orig_prefix, curr_prefix) != 0) {
    size_t orig_len = strlen(orig_prefix);
    size_t curr_len = strlen(curr_prefix);
    pair = static_cast<relocation *>(malloc(sizeof(relocation) + orig_len + 1 + curr_len + 1));
    if (pair != nullptr) {
      pair->previous = replaced;
      replaced = pair;
      pair->orig_len = orig_len;
      pair->curr_len = curr_len;
      pair->orig = reinterpret_cast<char *>(pair + 1);
      pair->curr = pair->orig + orig_len + 1;
      memcpy(pair->orig, orig_prefix, orig_len + 1);
      memcpy(pair->curr, curr_prefix, curr_len + 1);
    }
  }
  recorded.store(pair, std::memory_order_release);
}

// The first relocation puts the build's own prefix in front of whatever current prefix was recorded.
void adopt_built_in_prefix() {
  relocation *pair = recorded.load(std::memory_order_acquire);
  record(VERNAC_INSTALL_PREFIX, pair != nullptr ? pair->curr : nullptr);
}

}  // namespace

extern "C" {

VERNAC_EXPORT void vernac_set_relocation_prefix(const char *orig_prefix, const char *curr_prefix) {
  record(orig_prefix, curr_prefix);
}

VERNAC_EXPORT const char *vernac_relocate(const char *path) {
  vernac_once(&first_call, adopt_built_in_prefix);
  relocation *pair = recorded.load(std::memory_order_acquire);
  if (pair == nullptr || strncmp(path, pair->orig, pair->orig_len) != 0) return path;
  const char *rest = path + pair->orig_len;
  if (rest[0] == '\0') return pair->curr;
  if (rest[0] != '/') return path;
  size_t rest_len = strlen(rest);
  auto *result = static_cast<char *>(malloc(pair->curr_len + rest_len + 1));
  if (result == nullptr) return path;
  memcpy(result, pair->curr, pair->curr_len);
  memcpy(result + pair->curr_len, rest, rest_len + 1);
  return result;
}

}  // extern "C"
