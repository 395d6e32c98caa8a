// The synthesiser's process-wide state: the search path, the master tone banks and drum sets, the default
// patch name, and the configuration file that fills them. Nothing here is locked; initialisation and song
// loading belong to one thread at a time.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "hub_internal.h"
#include "patchsynth_internal.h"
#include "suite/installed.h"

// The configuration folder as the install layout places it, from the folder the library is installed in.
#ifndef PATCHSYNTH_DIR_FROM_LIBDIR
#define PATCHSYNTH_DIR_FROM_LIBDIR "../share/patchsynth"
#endif

extern "C" {
// Turns a text configuration into tables of instrument names and options that the rest of the
// synthesiser reads. Patchsynth_Init puts the installed folder on the search path, creates bank 0
// of both tables and reads the top-level file. parse_config_file cuts a file into lines and
// parse_line acts on them, calling parse_config_file again for "source", with config_depth and
// config_chain tracking the nesting. Files are opened through open_found, so a "dir" line affects
// the opens after it. Patchsynth_Exit releases the banks and the path. A null slot is a bank not
// created yet.
InstrumentBank *master_tonebank[128];
InstrumentBank *master_drumset[128];
}

namespace patchsynth {

// Declared ahead because parse_line needs it while its definition needs open_found further down.
bool sources_itself(const char *name);

char default_instrument_name[256];

namespace {

// A longer line is not refused: after 1024 bytes the buffer is parsed as one line and the rest
// starts another.
constexpr int kLineSize = 1024;
// Words after the tenth are dropped without an error; a leading "#extension" does not count.
constexpr int kMaxWords = 10;
// The top-level file has depth 0, so depths 0 to 50 are read and config_chain needs 51 slots.
constexpr int kMaxDepth = 50;
constexpr const char *kConfigName = "patchsynth.cfg";

// A node owns its name, a copy made by add_to_pathlist.
struct PathNode {
  char *name;
  PathNode *next;
};

// New folders go to the front, so the one added last is searched first.
PathNode *search_path;
// Depth of the file being read, and its index in config_chain.
int config_depth;

// The files being read, outermost first: a file already on the chain is not read again. Sourcing branches
// as well as nests, so the files read under one top-level file are counted too.
constexpr int kMaxFiles = 1000;
// Device and inode identify a file however its path is spelled, so "a.cfg" and "./a.cfg" compare
// equal.
struct FileId {
  dev_t device;
  ino_t inode;
};
FileId config_chain[kMaxDepth + 1];
// Without this count, files that each source two others could double the work at each of the 50
// levels while no file ever sources itself.
int config_files;

// Copies `name` with every backslash read as '/'; false when it does not fit.
bool copy_name(char *dst, size_t size, const char *name) {
  size_t n = 0;
  for (; name[n] != '\0'; ++n) {
    // Keeps one byte for the terminator: a size of 4 takes 3 characters. On failure dst is left
    // unterminated and must not be used.
    if (n + 1 >= size) return false;
    dst[n] = name[n] == '\\' ? '/' : name[n];
  }
  dst[n] = '\0';
  return true;
}

InstrumentBank *new_bank() {
  auto *bank = static_cast<InstrumentBank *>(allocate_zeroed(1, sizeof(InstrumentBank)));
  if (bank == nullptr) return nullptr;
  // Zeroed entries have null names, which lets free_bank and the program lines free a name without
  // checking it first.
  bank->entries = static_cast<BankEntry *>(allocate_zeroed(kBankCount, sizeof(BankEntry)));
  if (bank->entries == nullptr) {
    std::free(bank);
    return nullptr;
  }
  return bank;
}

void free_bank(InstrumentBank *bank) {
  if (bank == nullptr) return;
  for (int i = 0; i < kBankCount; ++i) std::free(bank->entries[i].name);
  std::free(bank->entries);
  std::free(bank);
}

// A decimal number the way the configuration reads one: an optional sign and the digits that follow,
// saturated; no leading number reads as 0.
long read_number(const char *s) {
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    // Digits stop counting once v has nine of them, so "12345678901" reads as 123456789. The
    // result fits a 32-bit long and still fails the range checks of the callers.
    if (v < 100000000) v = v * 10 + (*s - '0');
  }
  return negative ? -v : v;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class LineResult { ok, syntax_error };

// One "key=value" option of a program line into its entry.
bool apply_option(BankEntry *entry, char *word) {
  // The word is split in place at '='. On false, options applied earlier on the same line stay in
  // the entry.
  char *eq = std::strchr(word, '=');
  if (eq == nullptr) return false;
  *eq = '\0';
  const char *key = word, *value = eq + 1;
  if (std::strcmp(key, "amp") == 0) {
    const long v = read_number(value);
    // The first character must be a digit, which refuses an empty value and a signed one; text
    // after the digits is ignored.
    if (!is_digit(value[0]) || v < 0 || v > 800) return false;
    entry->amp = static_cast<int32_t>(v);
  } else if (std::strcmp(key, "note") == 0) {
    const long v = read_number(value);
    if (!is_digit(value[0]) || v < 0 || v > 127) return false;
    entry->note = static_cast<int32_t>(v);
  } else if (std::strcmp(key, "pan") == 0) {
    long v;
    if (std::strcmp(value, "center") == 0) {
      v = 64;
    } else if (std::strcmp(value, "left") == 0) {
      v = 0;
    } else if (std::strcmp(value, "right") == 0) {
      v = 127;
    } else {
      // Maps -100..100 onto 0..127: -100 gives 0, 0 gives 10000 / 157 = 63 and 100 gives 20000 /
      // 157 = 127.
      v = ((read_number(value) + 100) * 100) / 157;
      if (v < 0 || v > 127) return false;
      if (v == 0 && value[0] != '-' && !is_digit(value[0])) return false;
    }
    entry->pan = static_cast<int32_t>(v);
  } else if (std::strcmp(key, "keep") == 0) {
    if (std::strcmp(value, "env") == 0) {
      // The strip fields have three states: 0 keep, 1 strip, and the -1 that parse_line sets when
      // the line names neither.
      entry->strip_envelope = 0;
    } else if (std::strcmp(value, "loop") == 0) {
      entry->strip_loop = 0;
    } else {
      return false;
    }
  } else if (std::strcmp(key, "strip") == 0) {
    if (std::strcmp(value, "env") == 0) {
      entry->strip_envelope = 1;
    } else if (std::strcmp(value, "loop") == 0) {
      entry->strip_loop = 1;
    } else if (std::strcmp(value, "tail") == 0) {
      entry->strip_tail = 1;
    } else {
      return false;
    }
  } else {
    return false;
  }
  return true;
}

// Lines starting with these words are accepted and have no effect, so a configuration using them
// still loads.
bool is_ignored_keyword(const char *w) {
  static const char *const ignored[] = {"comm",      "HTTPproxy",   "FTPproxy", "mailaddr", "opt",
                                        "timeout",   "copydrumset", "copybank", "undef",    "altassign",
                                        "soundfont", "font",        "progbase", "map"};
  for (const char *k : ignored) {
    if (std::strcmp(w, k) == 0) return true;
  }
  return false;
}

// Selects (creating when missing) bank n of `banks` as the current one.
bool select_bank(InstrumentBank **banks, const char *word, InstrumentBank **current) {
  const long n = read_number(word);
  if (n < 0 || n >= kBankCount) return false;
  // An existing bank is reused, so naming it again adds to its entries instead of clearing them.
  if (banks[n] == nullptr) banks[n] = new_bank();
  if (banks[n] == nullptr) return false;
  *current = banks[n];
  return true;
}

// Splits the line in place, then acts on its first word. Blank and comment lines are ok.
LineResult parse_line(char *line, InstrumentBank **current) {
  char *words[kMaxWords];
  int count = 0;
  bool first = true;
  char *p = line;
  while (count < kMaxWords) {
    while (*p == ' ' || *p == '\t' || static_cast<unsigned char>(*p) == 0xA0) ++p;
    if (*p == '\0') break;
    char *start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && static_cast<unsigned char>(*p) != 0xA0) ++p;
    if (*p != '\0') *p++ = '\0';
    // Only a first word "#extension" is stepped over, and the directive after it is obeyed;
    // further along the line it starts a comment like any other '#' word.
    if (first && std::strcmp(start, "#extension") == 0) {
      first = false;
      continue;
    }
    first = false;
    // A '#' inside a word, as in "a#b", is part of the word.
    if (start[0] == '#') break;
    words[count++] = start;
  }
  if (count == 0) return LineResult::ok;
  const char *w = words[0];
  if (is_ignored_keyword(w)) return LineResult::ok;
  if (std::strcmp(w, "dir") == 0) {
    if (count < 2) return LineResult::syntax_error;
    for (int i = 1; i < count; ++i) add_to_pathlist(words[i]);
  } else if (std::strcmp(w, "source") == 0) {
    if (count < 2) return LineResult::syntax_error;
    for (int i = 1; i < count; ++i) {
      // The count rises only for files that are not already on the chain, and it includes names
      // that then fail to open.
      if (sources_itself(words[i]) || ++config_files > kMaxFiles) return LineResult::syntax_error;
      // The nested file must see a higher depth, or it would overwrite its parent's chain slot and
      // reset config_files.
      ++config_depth;
      // The result is dropped: a sourced file that is missing or has a bad line does not stop the
      // file naming it.
      parse_config_file(words[i]);
      --config_depth;
    }
  } else if (std::strcmp(w, "default") == 0) {
    if (count != 2) return LineResult::syntax_error;
    std::strncpy(default_instrument_name, words[1], sizeof default_instrument_name - 1);
    default_instrument_name[sizeof default_instrument_name - 1] = '\0';
  } else if (std::strcmp(w, "drumset") == 0) {
    if (count < 2 || !select_bank(master_drumset, words[1], current)) return LineResult::syntax_error;
  } else if (std::strcmp(w, "bank") == 0) {
    if (count < 2 || !select_bank(master_tonebank, words[1], current)) return LineResult::syntax_error;
  } else if (is_digit(w[0])) {
    const long n = read_number(w);
    // A program line needs a "bank" or "drumset" line before it in the same file, since the
    // current bank is local to parse_config_file.
    if (count < 2 || n < 0 || n >= kBankCount || *current == nullptr) return LineResult::syntax_error;
    BankEntry *entry = &(*current)->entries[n];
    // Copied before the old name is freed, so a failed allocation leaves the entry as it was.
    char *name = strdup(words[1]);
    if (name == nullptr) return LineResult::syntax_error;
    std::free(entry->name);
    entry->name = name;
    // -1 means not given. Resetting all options keeps a redefined program from inheriting those of
    // its earlier line.
    entry->note = entry->amp = entry->pan = -1;
    entry->strip_loop = entry->strip_envelope = entry->strip_tail = -1;
    for (int i = 2; i < count; ++i) {
      if (!apply_option(entry, words[i])) return LineResult::syntax_error;
    }
  } else {
    return LineResult::syntax_error;
  }
  return LineResult::ok;
}

}  // namespace

// malloc(0) may return null; asking for at least one byte makes null mean failure alone.
void *allocate(size_t bytes) { return std::malloc(bytes != 0 ? bytes : 1); }

void *allocate_zeroed(size_t count, size_t size) { return std::calloc(count != 0 ? count : 1, size != 0 ? size : 1); }

void add_to_pathlist(const char *dir) {
  auto *node = static_cast<PathNode *>(allocate(sizeof(PathNode)));
  char *name = node != nullptr ? strdup(dir) : nullptr;
  // Covers a failure of either allocation; the folder is then left off the path without a report.
  if (name == nullptr) {
    std::free(node);
    return;
  }
  node->name = name;
  node->next = search_path;
  search_path = node;
}

void free_pathlist() {
  while (search_path != nullptr) {
    PathNode *next = search_path->next;
    std::free(search_path->name);
    std::free(search_path);
    search_path = next;
  }
}

// Opens `name` as open_file does and says which file it opened, when `found` is given.
SDL_RWops *open_found(const char *name, char (*found)[kPathSize]) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  char own[kPathSize];
  if (!copy_name(own, sizeof own, name)) return nullptr;
  // The name is tried as given first, relative to the working directory, and the search path comes
  // after.
  if (SDL_RWops *rw = tone::open_regular_rw(own)) {
    if (found != nullptr) std::memcpy(*found, own, sizeof own);
    return rw;
  }
  // Tested on the converted copy, so a leading backslash counts as absolute too.
  if (own[0] == '/') return nullptr;
  for (PathNode *node = search_path; node != nullptr; node = node->next) {
    char candidate[kPathSize];
    // Skipping empty folder names keeps dir_length - 1 a valid index below.
    if (node->name[0] == '\0' || !copy_name(candidate, sizeof candidate, node->name)) continue;
    const size_t dir_length = std::strlen(candidate);
    const bool slash = candidate[dir_length - 1] != '/';
    // `slash` counts as 0 or 1. "/a" and "x.pat" need 2 + 1 + 5 = 8 characters plus the
    // terminator; the strcpy below relies on this test.
    if (dir_length + slash + std::strlen(own) >= sizeof candidate) continue;
    if (slash) candidate[dir_length] = '/';
    std::strcpy(candidate + dir_length + slash, own);
    if (SDL_RWops *rw = tone::open_regular_rw(candidate)) {
      if (found != nullptr) std::memcpy(*found, candidate, sizeof candidate);
      return rw;
    }
  }
  return nullptr;
}

SDL_RWops *open_file(const char *name) { return open_found(name, nullptr); }

FileId identity(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 ? FileId{info.st_dev, info.st_ino} : FileId{0, 0};
}

// Whether `name` opens a file being read already, from the outermost one to the current one.
bool sources_itself(const char *name) {
  char found[kPathSize];
  SDL_RWops *rw = open_found(name, &found);
  // A name that does not open is not a cycle; parse_config_file meets the same failure itself.
  if (rw == nullptr) return false;
  SDL_RWclose(rw);
  const FileId id = identity(found);
  for (int i = 0; i <= config_depth; ++i)
    if (config_chain[i].device == id.device && config_chain[i].inode == id.inode) return true;
  return false;
}

// Returns 0 when the file was read, -1 when it did not open or is nested too deeply, -2 at the
// first bad line. Lines before the bad one stay in effect.
int parse_config_file(const char *name) {
  if (config_depth > kMaxDepth) return -1;
  if (config_depth == 0) config_files = 0;
  char found[kPathSize];
  SDL_RWops *rw = open_found(name, &found);
  if (rw == nullptr) return -1;
  // Must be recorded before any line is parsed, because a "source" line compares against it.
  config_chain[config_depth] = identity(found);
  InstrumentBank *current = nullptr;
  char line[kLineSize + 1];
  int used = 0;
  unsigned char block[4096];
  int result = 0;
  for (;;) {
    const int got = SDL_RWread(rw, block, 1, sizeof block);
    // A read error is treated like the end of the file.
    if (got <= 0) {
      // The end of the stream ends a pending partial line too.
      line[used] = '\0';
      if (used > 0 && parse_line(line, &current) == LineResult::syntax_error) result = -2;
      break;
    }
    for (int i = 0; i < got && result == 0; ++i) {
      // With CR LF endings the LF ends an empty line, which parse_line accepts.
      const bool end_of_line = block[i] == '\r' || block[i] == '\n';
      if (!end_of_line) line[used++] = static_cast<char>(block[i]);
      if (end_of_line || used == kLineSize) {
        line[used] = '\0';
        used = 0;
        if (parse_line(line, &current) == LineResult::syntax_error) result = -2;
      }
    }
    if (result != 0) break;
  }
  SDL_RWclose(rw);
  return result;
}

// Replaces bank 0 of both tables and leaves the others alone. It has to run before the
// configuration is read, or it would discard what that put there.
int init_banks() {
  free_bank(master_tonebank[0]);
  master_tonebank[0] = new_bank();
  free_bank(master_drumset[0]);
  master_drumset[0] = new_bank();
  return master_tonebank[0] != nullptr && master_drumset[0] != nullptr ? 0 : -1;
}

}  // namespace patchsynth

using namespace patchsynth;

extern "C" {

int Patchsynth_Init_NoConfig(void) { return init_banks(); }

int Patchsynth_Init(void) {
  char installed[kPathSize];
  // Added before the configuration is read so the file can be found there, and so that its "dir"
  // folders are searched ahead of this one. Without an installed folder, initialisation goes on.
  if (suite::installed_folder(reinterpret_cast<const void *>(&Patchsynth_Init), PATCHSYNTH_DIR_FROM_LIBDIR, installed,
                              sizeof installed))
    patchsynth::add_to_pathlist(installed);
  if (init_banks() != 0) return -1;
  return parse_config_file(kConfigName);
}

void Patchsynth_Exit(void) {
  for (int i = 0; i < kBankCount; ++i) {
    free_bank(master_tonebank[i]);
    // Cleared so that a later initialisation does not free the bank again and select_bank creates
    // a new one.
    master_tonebank[i] = nullptr;
    free_bank(master_drumset[i]);
    master_drumset[i] = nullptr;
  }
  patchsynth::free_pathlist();
}

// The explicit namespace is needed: with the using directive above, the bare name would be
// ambiguous between this function and the one it calls.
void add_to_pathlist(const char *dir) { patchsynth::add_to_pathlist(dir); }
void free_pathlist(void) { patchsynth::free_pathlist(); }
SDL_RWops *open_file(const char *name) { return patchsynth::open_file(name); }
void *safe_malloc(size_t count) { return patchsynth::allocate(count); }

}  // extern "C"
