// Locale aliases (german -> de_DE.ISO-8859-1) from the locale.alias files of the alias search path. Each
// directory of the path is read at most once per process, and only when a name is not yet known.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "suite/regular_file.h"
#include "vernac_internal.h"

#ifndef VERNAC_LOCALE_ALIAS_PATH
#error "VERNAC_LOCALE_ALIAS_PATH lists the directories searched for locale.alias"
#endif

namespace {

struct alias_map {
  const char *alias;
  const char *value;
};

// Strings are kept in blocks that never move, so a value handed out stays valid.
struct string_block {
  string_block *previous;
  size_t size;
  size_t used;
  char text[];
};

constexpr size_t kLineSize = 400;
constexpr size_t kMinBlock = 1024;
constexpr size_t kFirstTableSize = 100;

vernac_lock alias_lock = VERNAC_LOCK_INITIALIZER;
const char *alias_path_position = VERNAC_LOCALE_ALIAS_PATH;
alias_map *map = nullptr;
size_t map_size = 0;
size_t map_capacity = 0;
string_block *strings = nullptr;

int alias_compare(const void *a, const void *b) {
  return strcasecmp(static_cast<const alias_map *>(a)->alias, static_cast<const alias_map *>(b)->alias);
}

// Room for size more bytes in the current block.
bool reserve(size_t size) {
  if (strings != nullptr && strings->size - strings->used >= size) return true;
  size_t block_size = size > kMinBlock ? size : kMinBlock;
  auto *block = static_cast<string_block *>(malloc(sizeof(string_block) + block_size));
  if (block == nullptr) return false;
  block->previous = strings;
  block->size = block_size;
  block->used = 0;
  strings = block;
  return true;
}

// Copies into room already reserved.
const char *keep_string(const char *text, size_t len) {
  char *kept = strings->text + strings->used;
  memcpy(kept, text, len);
  kept[len] = '\0';
  strings->used += len + 1;
  return kept;
}

bool add_pair(const char *alias, size_t alias_len, const char *value, size_t value_len) {
  if (map_size == map_capacity) {
    size_t capacity = map_capacity == 0 ? kFirstTableSize : 2 * map_capacity;
    auto *grown = static_cast<alias_map *>(realloc(map, capacity * sizeof(alias_map)));
    if (grown == nullptr) return false;
    map = grown;
    map_capacity = capacity;
  }
  if (!reserve(alias_len + 1 + value_len + 1)) return false;
  const char *kept_alias = keep_string(alias, alias_len);
  map[map_size++] = alias_map{kept_alias, keep_string(value, value_len)};
  return true;
}

bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

size_t read_alias_file(const char *fname, size_t fname_len) {
  static const char kFileName[] = "/locale.alias";
  auto *full = static_cast<char *>(malloc(fname_len + sizeof kFileName));
  if (full == nullptr) return 0;
  memcpy(full, fname, fname_len);
  memcpy(full + fname_len, kFileName, sizeof kFileName);
  const char *relocated = vernac_relocate(full);
  FILE *fp = suite::fopen_regular_file(relocated, "r");
  if (relocated != full) free(const_cast<char *>(relocated));
  free(full);
  if (fp == nullptr) return 0;

  size_t added = 0;
  char buf[kLineSize];
  while (fgets(buf, sizeof buf, fp) != nullptr) {
    // A line longer than the buffer counts by its first part; the rest is skipped.
    if (strchr(buf, '\n') == nullptr) {
      int c;
      while ((c = getc(fp)) != EOF && c != '\n') {
      }
    }
    char *cp = buf;
    while (is_space(*cp)) cp++;
    if (*cp == '\0' || *cp == '#') continue;
    char *alias = cp;
    while (*cp != '\0' && !is_space(*cp)) cp++;
    size_t alias_len = static_cast<size_t>(cp - alias);
    while (is_space(*cp)) cp++;
    if (*cp == '\0') continue;
    char *value = cp;
    while (*cp != '\0' && !is_space(*cp)) cp++;
    size_t value_len = static_cast<size_t>(cp - value);
    if (!add_pair(alias, alias_len, value, value_len)) break;
    added++;
  }
  fclose(fp);
  if (added > 0) qsort(map, map_size, sizeof(alias_map), alias_compare);
  return added;
}

}  // namespace

extern "C" VERNAC_EXPORT const char *_nl_expand_alias(const char *name) {
  vernac_lock_lock(&alias_lock);
  const char *result = nullptr;
  for (;;) {
    if (map_size > 0) {
      alias_map key = {name, nullptr};
      auto *hit = static_cast<const alias_map *>(bsearch(&key, map, map_size, sizeof(alias_map), alias_compare));
      if (hit != nullptr) {
        result = hit->value;
        break;
      }
    }
    size_t added = 0;
    while (added == 0 && alias_path_position[0] != '\0') {
      while (alias_path_position[0] == ':') alias_path_position++;
      const char *start = alias_path_position;
      while (alias_path_position[0] != '\0' && alias_path_position[0] != ':') alias_path_position++;
      if (alias_path_position > start) added = read_alias_file(start, static_cast<size_t>(alias_path_position - start));
    }
    if (added == 0) break;
  }
  vernac_lock_unlock(&alias_lock);
  return result;
}
