// Answers of earlier lookups, so that a repeated lookup costs one hash probe. An answer is reused only while
// the catalog counter has not moved and for the same domain, category, language list and character set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vernac_internal.h"

// A msgid with its length and hash, made once per lookup.
struct known_msgid {
  const char *text;
  size_t length;
  uint64_t hash;
};

// Hashes msgid and starts fetching its slot, so that what a lookup does before known_find overlaps the
// cache miss that a program cycling through many messages has there.
known_msgid known_prepare(const char *msgid);

struct known_key {
  const char *domain;
  int category;
  const char *languages;  // the list the lookup walks
  const char *charset;  // the locale's character set
  known_msgid msgid;
};

struct known_value {
  const char *translation;  // null: untranslated
  size_t length;
  mo_catalog *catalog;  // the catalog that gave the translation
};

// Lock-free: true with the answer recorded at this counter value.
bool known_find(const known_key &key, int counter, known_value *value);

// Called under the state lock, with the counter read under it.
void known_record(const known_key &key, int counter, const known_value &value);
