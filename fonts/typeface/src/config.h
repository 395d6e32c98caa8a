// Configurations inside: the font directories and aliases read from the files, and the font set scanned
// from the directories, with each font's match keys worked out once.
#pragma once

#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "keymap.h"
#include "suite/heap.h"
#include "typeface.h"

namespace typeface {

// A list of families (owned copies).
struct FamilyList {
  char **names;
  size_t count;
};

struct Alias {
  const char *key;  // the family, interned in lower case
  FamilyList prefer, accept, fallback;
  size_t next_same;  // the next alias of the family in configuration order, or kNoAlias
};

// A scanned font with what matching compares.
struct Font {
  TfPattern *pattern;
  const char *family_key;  // interned lower case; null without a family
  int slant, weight, width;
  bool scalable;
  double *strikes;  // pixel sizes of a bitmap-only font (malloc'd)
  size_t strike_count;
};

struct FileId {
  dev_t device;
  ino_t inode;
};

inline FileId file_id(const struct stat &st) { return FileId{st.st_dev, st.st_ino}; }
inline bool operator==(const FileId &a, const FileId &b) { return a.device == b.device && a.inode == b.inode; }
inline uint64_t key_hash(const FileId &id) {
  return uint64_t(id.inode) ^ (uint64_t(id.device) * 0x9E3779B97F4A7C15ull);
}
// Files by identity, each held once: a file reached by two paths is one file.
using FileIds = KeyMap<FileId, bool>;

// An alias's place among those of its family: the first and the last in configuration order.
struct AliasRun {
  size_t first, last;
};
constexpr size_t kNoAlias = SIZE_MAX;

// One line on standard error after "Typeface warning: ", naming the file and line it is about (warn) or not.
void warn(const char *file, unsigned long line, const char *format, ...) __attribute__((format(printf, 3, 4)));
void warn_plain(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Scans every directory not scanned yet into the font set; false when out of memory.
bool scan_directories(TfConfig *config);

// The configuration a call means: `config`, or the current one (loaded on first use), with a reference the
// caller drops with TfConfigDestroy; null only when out of memory.
TfConfig *resolve(TfConfig *config);

}  // namespace typeface

struct TfConfig {
  int references;
  suite::growable<char *> directories;  // absolute paths (malloc'd)
  size_t scanned_directories;
  suite::growable<typeface::Alias> aliases;
  typeface::KeyMap<const char *, typeface::AliasRun> alias_runs;  // by family key
  suite::growable<typeface::Font> fonts;
  typeface::FileIds loaded_files;  // configuration files read, so none is read twice
  typeface::FileIds scanned_ids;  // font directories and files scanned, each once
  pthread_mutex_t scan_lock;  // held while matching brings the font set up to date
};
