// The Unicode block and general-category predicates and their lookup by name. The tables come
// from the Unicode Character Database through tools/gen_unicode.py.
#include "quorle/unicode.h"

#include "quorle/chartables.h"

namespace {

struct xmlUnicodeNameEntry {
  const char *name;
  int (*func)(int);
};

struct xmlUnicodeNameTable {
  const xmlUnicodeNameEntry *table;
  int numentries;
};

}  // namespace

extern "C" {
#include "unicode_tables.inc"
}

namespace {

const xmlUnicodeNameTable xmlUnicodeBlockTbl = {xmlUnicodeBlocks,
                                                sizeof(xmlUnicodeBlocks) / sizeof(xmlUnicodeBlocks[0])};
const xmlUnicodeNameTable xmlUnicodeCatTbl = {xmlUnicodeCats, sizeof(xmlUnicodeCats) / sizeof(xmlUnicodeCats[0])};

// Compares unsigned bytes, so that a byte of 0x80 or above sorts after ASCII. The tables have to
// be sorted in this same order, or the search below misses names that are there.
int compareNames(const char *a, const char *b) {
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  while (*x != 0 && *x == *y) {
    x++;
    y++;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// A binary search by halving: of five entries it probes index 2 first, and a smaller name leaves 0
// to 1. An unknown name ends with low above high and gives null, as a null table or name does.
int (*xmlUnicodeLookup(const xmlUnicodeNameTable *tbl, const char *name))(int) {
  if (tbl == nullptr || name == nullptr) return nullptr;
  int low = 0;
  int high = tbl->numentries - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int cmp = compareNames(name, tbl->table[middle].name);
    if (cmp == 0) return tbl->table[middle].func;
    if (cmp < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

// An unknown or null name gives -1, which counts as true in a condition, so a caller has to tell
// it from the predicate's own answer by its sign.
int xmlUCSIsBlock(int code, const char *block) {
  int (*func)(int) = xmlUnicodeLookup(&xmlUnicodeBlockTbl, block);
  return func != nullptr ? func(code) : -1;
}

int xmlUCSIsCat(int code, const char *cat) {
  int (*func)(int) = xmlUnicodeLookup(&xmlUnicodeCatTbl, cat);
  return func != nullptr ? func(code) : -1;
}

}  // extern "C"
