// Configurations: the objects, the current one (loaded once, on first use), finding and reading the
// configuration files with pushparse, and what their elements add: font directories, included files and
// aliases. A file is read whole before anything of it applies, so a file that cannot be parsed adds nothing.
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "config.h"
#include "pattern.h"
#include "pushparse.h"
#include "suite/mutex.h"
#include "suite/regular_file.h"

namespace typeface {
namespace {

// The name used when neither the caller nor TYPEFACE_FILE gives one.
constexpr const char *kDefaultFile = "fonts.conf";
// Deeper include chains than this are refused: each level holds a frame of the reader.
constexpr int kMaxIncludeDepth = 32;

// <dir of the library>/../etc/typeface, found when the library is loaded; empty when it cannot be known.
char builtin_directory[PATH_MAX];

// Asks the dynamic linker which file holds this very function. realpath resolves symbolic links,
// so the relative part counts from where the library really lies: /opt/x/lib/libt.so gives
// /opt/x/lib/../etc/typeface. On any failure the buffer stays empty and find_file skips it.
__attribute__((constructor)) void find_builtin_directory() {
  Dl_info info;
  char resolved[PATH_MAX];
  if (dladdr(reinterpret_cast<void *>(&find_builtin_directory), &info) == 0 || info.dli_fname == nullptr ||
      realpath(info.dli_fname, resolved) == nullptr)
    return;
  char *slash = std::strrchr(resolved, '/');
  if (slash == nullptr) return;
  *slash = 0;
  static constexpr char kRelative[] = "/../etc/typeface";
  size_t n = std::strlen(resolved);
  // sizeof kRelative includes the terminating zero, so the sum is the whole size needed and the
  // second copy ends the string.
  if (n + sizeof kRelative > sizeof builtin_directory) return;
  std::memcpy(builtin_directory, resolved, n);
  std::memcpy(builtin_directory + n, kRelative, sizeof kRelative);
}

// The source need not be terminated. With n 0 it may even be null, as the data of an empty buffer
// can be, which is why memcpy is skipped. The caller frees the result.
char *copy_text(const char *s, size_t n) {
  auto *c = static_cast<char *>(std::malloc(n + 1));
  if (c == nullptr) return nullptr;
  if (n != 0) std::memcpy(c, s, n);
  c[n] = 0;
  return c;
}

// The two extra bytes are the slash and the terminator: "/etc" and "x.conf" need 4 + 6 + 2 = 12.
// The terminator comes along with the second copy.
char *join(const char *directory, const char *name) {
  size_t a = std::strlen(directory), b = std::strlen(name);
  auto *c = static_cast<char *>(std::malloc(a + b + 2));
  if (c == nullptr) return nullptr;
  std::memcpy(c, directory, a);
  c[a] = '/';
  std::memcpy(c + a + 1, name, b + 1);
  return c;
}

// Resets the list after freeing it, so a list may pass through here twice, as the reader's alias
// does when it is dropped and the reader is destroyed later.
void free_list(FamilyList &list) {
  for (size_t i = 0; i < list.count; i++) std::free(list.names[i]);
  std::free(list.names);
  list = FamilyList{nullptr, 0};
}

// Takes over name only on success. On failure the old array is intact and the caller still has to
// free name.
bool list_append(FamilyList &list, char *name) {
  auto *grown = static_cast<char **>(std::realloc(list.names, (list.count + 1) * sizeof(char *)));
  if (grown == nullptr) return false;
  list.names = grown;
  list.names[list.count++] = name;
  return true;
}

// What a configuration file says, in document order; applied once the whole file has been read.
struct Directive {
  enum Kind { directory, include, alias } kind;
  unsigned long line;
  char *text;  // the path, or the alias's family
  bool ignore_missing;
  FamilyList prefer, accept, fallback;
};

// The lists are reset but text is not, so a directive that had a text must be overwritten or
// abandoned afterwards.
void free_directive(Directive &d) {
  std::free(d.text);
  free_list(d.prefer);
  free_list(d.accept);
  free_list(d.fallback);
}

// Where the reader stands in the document.
enum class Node { root, directory, include, alias, alias_family, prefer, accept, fallback, listed_family };

// Turns the parser's events into directives without touching the configuration. The stack of open
// elements decides which names are allowed where, and text gathers the content of the innermost
// one. Whatever is still held at destruction, including a half-read alias, is freed.
struct Reader {
  const char *file;
  XML_Parser parser;
  suite::growable<Directive> directives;
  suite::growable<Node> open;
  int skipping = 0;  // depth inside an element that is warned about and ignored
  suite::growable<char> text;
  Directive alias{};  // the alias being read
  bool include_ignore_missing = false;
  unsigned long element_line = 0;  // where the open <dir> or <include> starts
  bool out_of_memory = false;

  ~Reader() {
    for (Directive &d : directives) free_directive(d);
    free_directive(alias);
  }

  unsigned long line() const { return XML_GetCurrentLineNumber(parser); }

  // Expects to be called from start, before the element is put on the stack; end then counts
  // skipping down instead of popping.
  void skip(const char *name, const char *why) {
    warn(file, line(), "%s element \"%s\" ignored", why, name);
    skipping = 1;
  }

  // The collected text without surrounding white space, as a new string.
  char *trimmed_text() {
    size_t a = 0, b = text.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (a < b && space(text[a])) a++;
    while (b > a && space(text[b - 1])) b--;
    char *s = copy_text(text.data() + a, b - a);
    if (s == nullptr) out_of_memory = true;
    return s;
  }

  void start(const char *name, const char **attributes) {
    // Nested elements only move the depth: for an ignored <x><y/></x> it goes 1, 2, 1, 0, and
    // reading resumes after the closing tag of x.
    if (skipping > 0) {
      skipping++;
      return;
    }
    Node child;
    if (open.empty()) {
      // With a foreign root the whole document is skipped, yet it still counts as read: it gives a
      // warning and no directives.
      if (std::strcmp(name, "typeface") != 0) return skip(name, "root");
      child = Node::root;
    } else {
      Node parent = open.back();
      bool list = parent == Node::prefer || parent == Node::accept || parent == Node::fallback;
      if (parent == Node::root && std::strcmp(name, "dir") == 0) {
        child = Node::directory;
      } else if (parent == Node::root && std::strcmp(name, "include") == 0) {
        child = Node::include;
        // Cleared for each include, so that a "yes" on an earlier one does not carry over. Values
        // other than "yes" count as no.
        include_ignore_missing = false;
        for (int i = 0; attributes[i] != nullptr; i += 2)
          if (std::strcmp(attributes[i], "ignore_missing") == 0 && std::strcmp(attributes[i + 1], "yes") == 0)
            include_ignore_missing = true;
      } else if (parent == Node::root && std::strcmp(name, "alias") == 0) {
        child = Node::alias;
        // An alias that could not be stored earlier may still be held here, and overwriting it
        // would leak its strings.
        free_directive(alias);
        alias = Directive{Directive::alias, line(), nullptr, false, {}, {}, {}};
      } else if (parent == Node::alias && std::strcmp(name, "family") == 0) {
        if (alias.text != nullptr) return skip(name, "second family");
        child = Node::alias_family;
      } else if (parent == Node::alias && std::strcmp(name, "prefer") == 0) {
        child = Node::prefer;
      } else if (parent == Node::alias && std::strcmp(name, "accept") == 0) {
        child = Node::accept;
      } else if (parent == Node::alias && std::strcmp(name, "default") == 0) {
        child = Node::fallback;
      } else if (list && std::strcmp(name, "family") == 0) {
        child = Node::listed_family;
      } else {
        return skip(name, "unknown");
      }
    }
    // Reached only by accepted elements. An ignored element inside a path leaves the collected
    // text alone: <dir>/a<b>x</b>/c</dir> gives "/a/c".
    text.clear();
    element_line = line();
    if (!open.push_back(child)) {
      out_of_memory = true;  // the file fails; its rest is read past
      skipping = 1;
    }
  }

  void end() {
    // Must come first: ignored elements were never pushed, so popping for them would close the
    // wrong element.
    if (skipping > 0) {
      skipping--;
      return;
    }
    Node node = open.back();
    (void)open.resize(open.size() - 1);
    // After the pop the top of the stack is the enclosing element, which tells a listed family
    // which of the three lists it belongs to.
    Node parent = open.empty() ? Node::root : open.back();
    switch (node) {
      case Node::directory:
      case Node::include: {
        char *path = trimmed_text();
        if (path == nullptr) return;
        if (*path == 0) {
          warn(file, element_line, "empty <%s> ignored", node == Node::directory ? "dir" : "include");
          std::free(path);
          return;
        }
        Directive d{node == Node::directory ? Directive::directory : Directive::include,
                    element_line,
                    path,
                    include_ignore_missing,
                    {},
                    {},
                    {}};
        // Once stored, the path belongs to the directive list; only a failed push leaves it to be
        // freed here.
        if (!directives.push_back(d)) {
          std::free(path);
          out_of_memory = true;
        }
        return;
      }
      case Node::alias_family: alias.text = trimmed_text(); return;
      case Node::listed_family: {
        char *family = trimmed_text();
        if (family == nullptr) return;
        FamilyList &list = parent == Node::prefer   ? alias.prefer
                           : parent == Node::accept ? alias.accept
                                                    : alias.fallback;
        if (!list_append(list, family)) {
          std::free(family);
          out_of_memory = true;
        }
        return;
      }
      // The alias is stored when it closes, because its family may come after its lists.
      case Node::alias:
        if (alias.text == nullptr) {
          warn(file, alias.line, "alias without a family ignored");
          free_directive(alias);
        } else if (directives.push_back(alias)) {
          // The stored copy now owns the strings, so the reader's alias is emptied to keep the
          // destructor from freeing them twice.
          alias = Directive{};
        } else {
          out_of_memory = true;
        }
        return;
      default: return;
    }
  }

  // The parser may deliver one element's text in several calls, so each appends. Text elsewhere,
  // such as the line breaks between elements, is dropped.
  void characters(const char *s, int len) {
    if (skipping > 0 || open.empty()) return;
    Node node = open.back();
    if (node != Node::directory && node != Node::include && node != Node::alias_family && node != Node::listed_family)
      return;
    for (int i = 0; i < len; i++)
      if (!text.push_back(s[i])) out_of_memory = true;
  }
};

// "~/..." names a file in the home directory, a relative name one beside the configuration file.
char *resolve_path(const char *text, const char *base_directory, const char *file, unsigned long line) {
  // Only the user's own home is expanded: "~/x" and "~" qualify, while "~name/x" is treated as a
  // relative name. The result is a new string for the caller to free, or null.
  if (text[0] == '~' && (text[1] == '/' || text[1] == 0)) {
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == 0) home = std::getenv("USERPROFILE");
    if (home == nullptr || *home == 0) {
      warn(file, line, "no home directory for \"%s\"", text);
      return nullptr;
    }
    return text[1] == 0 ? copy_text(home, std::strlen(home)) : join(home, text + 2);
  }
  if (text[0] == '/') return copy_text(text, std::strlen(text));
  return join(base_directory, text);
}

// Declared ahead because included files and directories lead back to it through apply.
bool load(TfConfig *config, const char *path, int depth, const char *from_file, unsigned long from_line);

// Compares bytes, not numbers: "10-a.conf" sorts before "9-b.conf". Names that should apply in
// numeric order need leading zeros.
int compare_names(const void *a, const void *b) {
  return std::strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// Every "*.conf" file of a directory, in name order.
void load_directory(TfConfig *config, const char *directory, int depth, const char *file, unsigned long line) {
  DIR *d = opendir(directory);
  if (d == nullptr) {
    warn(file, line, "cannot read directory \"%s\"", directory);
    return;
  }
  // The names are collected and sorted first because readdir returns them in no particular order,
  // while the order of files sets the order of aliases and directories.
  suite::growable<char *> names;
  while (dirent *entry = readdir(d)) {
    size_t n = std::strlen(entry->d_name);
    // The length must exceed 5, so a file called just ".conf" is passed over.
    if (n <= 5 || std::strcmp(entry->d_name + n - 5, ".conf") != 0) continue;
    char *name = copy_text(entry->d_name, n);
    if (name == nullptr || !names.push_back(name)) std::free(name);
  }
  closedir(d);
  if (!names.empty()) std::qsort(names.data(), names.size(), sizeof(char *), compare_names);
  for (char *name : names) {
    char *path = join(directory, name);
    struct stat st;
    // Subdirectories and other special entries are left out silently. A file that fails to load
    // does not stop the ones after it.
    if (path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode)) load(config, path, depth, file, line);
    std::free(path);
    std::free(name);
  }
}

// Takes over path in every case: it is stored, or freed as a duplicate or when memory runs out.
// Paths are compared as text, so "/a" and "/a/" are two directories.
bool add_directory(TfConfig *config, char *path) {
  for (char *known : config->directories) {
    if (std::strcmp(known, path) == 0) {
      std::free(path);
      return true;
    }
  }
  if (config->directories.push_back(path)) return true;
  std::free(path);
  return false;
}

// Appends an alias, taking the directive's lists; out of memory leaves it out and the lists to the directive.
void add_alias(TfConfig *config, const char *key, Directive &d) {
  size_t index = config->aliases.size();
  if (!config->aliases.push_back(Alias{key, d.prefer, d.accept, d.fallback, kNoAlias})) return;
  // For a key already present, insert yields the existing run, whose last still points at an
  // earlier alias. The first alias of a key gets a run that starts and ends at itself.
  AliasRun *run = config->alias_runs.insert(key, AliasRun{index, index});
  if (run == nullptr) {
    config->aliases.pop_back();
    return;
  }
  // Chains aliases of one family in the order they were read. If aliases 2 and 7 share a key, 2
  // gets next_same 7 and the run's last becomes 7.
  if (run->last != index) {
    config->aliases[run->last].next_same = index;
    run->last = index;
  }
  // The configuration owns the lists now; cleared here, they are not freed again with the reader's
  // directives.
  d.prefer = d.accept = d.fallback = FamilyList{};
}

// Carries out one directive. Includes are followed on the spot, so what an included file adds
// comes before the directives that follow the include.
void apply(TfConfig *config, Directive &d, const char *file, const char *base_directory, int depth) {
  if (d.kind == Directive::alias) {
    const char *key = family_key(d.text, true);
    if (key == nullptr) {
      warn(file, d.line, "alias family \"%s\" ignored", d.text);
      return;
    }
    add_alias(config, key, d);
    return;
  }
  char *path = resolve_path(d.text, base_directory, file, d.line);
  if (path == nullptr) return;
  if (d.kind == Directive::directory) {
    (void)add_directory(config, path);
    return;
  }
  // Checking first separates a missing target, which ignore_missing silences, from one that exists
  // but cannot be read, which load always warns about.
  struct stat st;
  if (stat(path, &st) != 0) {
    if (!d.ignore_missing) warn(file, d.line, "cannot open include \"%s\"", path);
  } else if (S_ISDIR(st.st_mode)) {
    load_directory(config, path, depth + 1, file, d.line);
  } else {
    load(config, path, depth + 1, file, d.line);
  }
  std::free(path);
}

void on_start(void *user, const XML_Char *name, const XML_Char **attributes) {
  static_cast<Reader *>(user)->start(name, attributes);
}
void on_end(void *user, const XML_Char *) { static_cast<Reader *>(user)->end(); }
void on_text(void *user, const XML_Char *s, int len) { static_cast<Reader *>(user)->characters(s, len); }

// Reads the file at `path` (absolute) into `config`. A warning names the including file and line when
// there is one.
bool load(TfConfig *config, const char *path, int depth, const char *from_file, unsigned long from_line) {
  struct stat st;
  // A pipe would block the open for ever, a device might never end: only a regular file is opened.
  FILE *f = suite::fopen_regular_file(path, "rb");
  if (f == nullptr || fstat(fileno(f), &st) != 0) {
    if (f != nullptr) std::fclose(f);
    if (from_file != nullptr) {
      warn(from_file, from_line, "cannot read \"%s\"", path);
    } else {
      warn_plain("cannot read \"%s\"", path);
    }
    return false;
  }
  // The identity comes from the opened file, not its path, so a second path to the same file is
  // recognised too. The outermost file has depth 0, so depth 32 is still read and 33 refused.
  if (config->loaded_files.contains(file_id(st)) || depth > kMaxIncludeDepth) {
    std::fclose(f);
    const char *why = depth > kMaxIncludeDepth ? "includes nested too deeply at" : "already read:";
    if (from_file != nullptr) {
      warn(from_file, from_line, "%s \"%s\"", why, path);
    } else {
      warn_plain("%s \"%s\"", why, path);
    }
    return false;
  }

  Reader reader;
  reader.file = path;
  reader.parser = XML_ParserCreate(nullptr);
  if (reader.parser == nullptr) {
    std::fclose(f);
    return false;
  }
  XML_SetUserData(reader.parser, &reader);
  XML_SetElementHandler(reader.parser, on_start, on_end);
  XML_SetCharacterDataHandler(reader.parser, on_text);
  // Lives on the stack of every nested include: 33 levels come to about 540 KB for these buffers
  // alone.
  char chunk[16384];
  bool parsed = true;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    // A short read marks the end. A file of exactly 16384 bytes takes a second round with 0 bytes,
    // which tells the parser that the document is complete.
    bool last = n < sizeof chunk;
    if (XML_Parse(reader.parser, chunk, int(n), last) != XML_STATUS_OK) {
      warn(path, XML_GetCurrentLineNumber(reader.parser), "%s", XML_ErrorString(XML_GetErrorCode(reader.parser)));
      parsed = false;
      break;
    }
    if (last) break;
  }
  std::fclose(f);
  // Released before the directives are applied, so a chain of includes does not keep a parser
  // alive per level.
  XML_ParserFree(reader.parser);
  reader.parser = nullptr;
  if (parsed && reader.out_of_memory) {
    warn_plain("out of memory reading \"%s\"", path);
    parsed = false;
  }
  // Recorded before anything is applied, so a file that includes itself, directly or through
  // others, is refused as already read. A file that failed to parse is not recorded and can be
  // tried again.
  if (!parsed || !config->loaded_files.insert(file_id(st), true)) return false;

  char *base = copy_text(path, std::strlen(path));
  if (base == nullptr) return false;
  *std::strrchr(base, '/') = 0;
  // For a file in the root directory the cut leaves an empty base, which "/" replaces.
  for (Directive &d : reader.directives) apply(config, d, path, *base != 0 ? base : "/", depth);
  std::free(base);
  return true;
}

// The configuration file a name stands for (absolute: as it stands; else in the TYPEFACE_PATH directories,
// then the built-in one), as a new string; null when none exists.
char *find_file(const char *name) {
  // An absolute name is not checked here; load reports it if it cannot be opened.
  if (name[0] == '/') return copy_text(name, std::strlen(name));
  const char *list = std::getenv("TYPEFACE_PATH");
  while (list != nullptr && *list != 0) {
    const char *colon = std::strchr(list, ':');
    size_t n = colon != nullptr ? size_t(colon - list) : std::strlen(list);
    // Empty pieces are skipped: "/a::/b" searches /a and /b, not the working directory.
    if (n > 0) {
      char *directory = copy_text(list, n);
      char *path = directory != nullptr ? join(directory, name) : nullptr;
      std::free(directory);
      if (path != nullptr && access(path, R_OK) == 0) return path;
      std::free(path);
    }
    list = colon != nullptr ? colon + 1 : nullptr;
  }
  if (builtin_directory[0] != 0) {
    char *path = join(builtin_directory, name);
    if (path != nullptr && access(path, R_OK) == 0) return path;
    std::free(path);
  }
  return nullptr;
}

// An absolute form of a path that may be relative to the working directory.
char *absolute(char *path) {
  // Takes over path and returns either the same string or a new one, so the caller frees only the
  // result. load relies on the leading slash when it cuts off the file name.
  if (path == nullptr || path[0] == '/') return path;
  char cwd[PATH_MAX];
  char *whole = getcwd(cwd, sizeof cwd) != nullptr ? join(cwd, path) : nullptr;
  std::free(path);
  return whole;
}

pthread_once_t current_once = PTHREAD_ONCE_INIT;
// Guards the pointer current and the taking of a reference through it, so that no other thread can
// drop the last reference in between.
suite::static_mutex current_lock;
TfConfig *current = nullptr;

// Loading and scanning run without the lock, since they can take long. A missing or broken file
// still leaves an empty configuration to make current.
void load_current() {
  TfConfig *config = TfConfigCreate();
  if (config == nullptr) return;
  (void)TfConfigLoadFile(config, nullptr);
  (void)scan_directories(config);
  {
    // A configuration made current meanwhile wins.
    suite::scoped_lock hold(current_lock);
    if (current == nullptr) {
      current = config;
      config = nullptr;
    }
  }
  if (config != nullptr) TfConfigDestroy(config);
}

}  // namespace

// The message is cut at 1023 characters, so long paths cannot overrun the buffer.
void warn(const char *file, unsigned long line, const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "Typeface warning: %s:%lu: %s\n", file, line, message);
}

void warn_plain(const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "Typeface warning: %s\n", message);
}

// Gives the caller a reference of its own, to be released with TfConfigDestroy, whether the
// configuration was passed in or is the current one. Null comes back only if none could be
// created.
TfConfig *resolve(TfConfig *config) {
  if (config != nullptr) return TfConfigReference(config);
  {
    suite::scoped_lock hold(current_lock);
    if (current != nullptr) return TfConfigReference(current);
  }
  // Called with the lock released, because load_current takes it itself. Threads arriving together
  // wait here until the one load is done, then read current again.
  pthread_once(&current_once, load_current);
  suite::scoped_lock hold(current_lock);
  return current != nullptr ? TfConfigReference(current) : nullptr;
}

}  // namespace typeface

extern "C" {

// Built by placement new in malloc memory, so a failed allocation gives null instead of an
// exception; TfConfigDestroy mirrors it with an explicit destructor call and free.
TfConfig *TfConfigCreate(void) {
  void *block = std::malloc(sizeof(TfConfig));
  if (block == nullptr) return nullptr;
  auto *config = new (block) TfConfig;
  config->references = 1;
  config->scanned_directories = 0;
  pthread_mutex_init(&config->scan_lock, nullptr);
  return config;
}

TfConfig *TfConfigReference(TfConfig *config) {
  if (config != nullptr) __atomic_add_fetch(&config->references, 1, __ATOMIC_RELAXED);
  return config;
}

void TfConfigDestroy(TfConfig *config) {
  // Only the thread that brings the count to zero goes on. The acquire-release order makes the
  // other threads' earlier writes visible before the memory is freed.
  if (config == nullptr || __atomic_sub_fetch(&config->references, 1, __ATOMIC_ACQ_REL) != 0) return;
  for (char *d : config->directories) std::free(d);
  for (typeface::Alias &a : config->aliases) {
    typeface::free_list(a.prefer);
    typeface::free_list(a.accept);
    typeface::free_list(a.fallback);
  }
  for (typeface::Font &f : config->fonts) {
    TfPatternDestroy(f.pattern);
    std::free(f.strikes);
  }
  pthread_mutex_destroy(&config->scan_lock);
  config->~TfConfig();
  std::free(config);
}

// Settles the name first, then finds the file, makes its path absolute and loads it at depth 0
// with no including file, so warnings about opening it carry no line.
TfBool TfConfigLoadFile(TfConfig *config, const char *file) {
  if (config == nullptr) return TfFalse;
  if (file == nullptr) {
    file = std::getenv("TYPEFACE_FILE");
    if (file == nullptr || *file == 0) file = typeface::kDefaultFile;
  }
  char *path = typeface::absolute(typeface::find_file(file));
  if (path == nullptr) {
    typeface::warn_plain("cannot find the configuration file \"%s\"", file);
    return TfFalse;
  }
  bool loaded = typeface::load(config, path, 0, nullptr, 0);
  std::free(path);
  return loaded ? TfTrue : TfFalse;
}

TfBool TfConfigSetCurrent(TfConfig *config) {
  // Scanned before it is published, so threads that pick it up as current find its fonts ready.
  if (config == nullptr || !typeface::scan_directories(config)) return TfFalse;
  // The new reference is taken before the old one is dropped, so setting the current configuration
  // again never brings its count to zero.
  TfConfigReference(config);
  TfConfig *previous;
  {
    suite::scoped_lock hold(typeface::current_lock);
    previous = typeface::current;
    typeface::current = config;
  }
  // Dropped outside the lock, as freeing a whole configuration may take a while; null on the first
  // call, which TfConfigDestroy accepts.
  TfConfigDestroy(previous);
  return TfTrue;
}

}  // extern "C"
