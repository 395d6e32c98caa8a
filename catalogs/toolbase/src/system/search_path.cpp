// Search paths handed to child programs through the environment (CLASSPATH for Java, MONO_PATH for
// Mono, PATH for clix): the entries joined with ':', then the variable's previous value, swapped in for
// the duration of one run and put back exactly afterwards; and the other helpers of the drivers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "search_path.h"
#include "toolbase.h"

// Builds and swaps the colon-joined path variables. One function computes a new value without
// touching the environment; another saves the current value, installs the new one and hands the
// saved copy to the caller, who must give it back to the matching reset once the child has run.
// The CLASSPATH, MONO_PATH and PATH functions only fix the variable's name. The remaining helpers
// print command lines, guard file names and remember whether a program could be run.
char *new_search_path(const char *variable, const char *const *entries, unsigned int count, bool use_minimal) {
  const char *old = use_minimal ? nullptr : getenv(variable);
  if (old == nullptr) old = "";
  size_t len = 0;
  // One ':' is counted for each entry. With a.jar, b.jar and an old value of /lib that is 6 + 6 +
  // 4 = 16, "a.jar:b.jar:/lib".
  for (unsigned int i = 0; i < count; i++) len += strlen(entries[i]) + 1;
  size_t old_len = strlen(old);
  len += old_len;
  // Without an old value the last entry gets no ':', giving 11 for "a.jar:b.jar". The count test
  // keeps len from wrapping below zero when there are no entries either.
  if (old_len == 0 && count > 0) len--;
  char *result = static_cast<char *>(xmalloc(len + 1));
  char *p = result;
  for (unsigned int i = 0; i < count; i++) {
    size_t n = strlen(entries[i]);
    memcpy(p, entries[i], n);
    p += n;
    if (i + 1 < count || old_len > 0) *p++ = ':';
  }
  memcpy(p, old, old_len);
  p[old_len] = '\0';
  return result;
}

// The caller owns the returned copy. Nested swaps of one variable must be reset in the reverse
// order.
char *set_search_path(const char *variable, const char *const *entries, unsigned int count, bool use_minimal,
                      bool verbose) {
  const char *current = getenv(variable);
  // Copied before the variable changes, since setenv may invalidate the string getenv returned. A
  // variable set to "" gives an empty copy, not null, and so is later restored as set.
  char *old = current != nullptr ? xstrdup(current) : nullptr;
  char *value = new_search_path(variable, entries, count, use_minimal);
  // No newline, so that the command printed next completes the line, as in "CLASSPATH=a.jar java
  // Hello".
  if (verbose) printf("%s=%s ", variable, value);
  xsetenv(variable, value, 1);
  free(value);
  return old;
}

// Takes ownership of old and frees it, so it can be used for one reset only. Null removes the
// variable instead of leaving it empty.
void reset_search_path(const char *variable, char *old) {
  if (old != nullptr) {
    xsetenv(variable, old, 1);
    free(old);
  } else {
    unsetenv(variable);
  }
}

char *dash_safe_name(const char *name) { return name[0] == '-' ? xasprintf("./%s", name) : nullptr; }

void print_argv(char **argv) {
  char *line = shell_quote_argv(argv);
  printf("%s\n", line);
  free(line);
}

// The first answer stands for as long as p does, a negative one too: a program installed later
// goes unnoticed.
bool program_present(presence &p, const char *program, const char *arg, int max_code) {
  if (!p.tested) {
    // A null arg simply ends the vector early, so the program runs without arguments.
    char *argv[3] = {const_cast<char *>(program), const_cast<char *>(arg), nullptr};
    int code = execute(program, program, argv, false, false, true, true, true, false);
    // A negative code is never accepted. With max_code 1, codes 0 and 1 mean present and 127 means
    // absent.
    p.present = code >= 0 && code <= max_code;
    p.tested = true;
  }
  return p.present;
}

extern "C" {

// Leaves the environment alone; the caller frees the string.
TOOLBASE_EXPORT char *new_classpath(const char *const *classpaths, unsigned int count, bool use_minimal_classpath) {
  return new_search_path("CLASSPATH", classpaths, count, use_minimal_classpath);
}

TOOLBASE_EXPORT char *set_classpath(const char *const *classpaths, unsigned int count, bool use_minimal_classpath,
                                    bool verbose) {
  return set_search_path("CLASSPATH", classpaths, count, use_minimal_classpath, verbose);
}

TOOLBASE_EXPORT void reset_classpath(char *old_classpath) { reset_search_path("CLASSPATH", old_classpath); }

TOOLBASE_EXPORT char *new_monopath(const char *const *libdirs, unsigned int count, bool use_minimal_path) {
  return new_search_path("MONO_PATH", libdirs, count, use_minimal_path);
}

TOOLBASE_EXPORT char *set_monopath(const char *const *libdirs, unsigned int count, bool use_minimal_path,
                                   bool verbose) {
  return set_search_path("MONO_PATH", libdirs, count, use_minimal_path, verbose);
}

TOOLBASE_EXPORT void reset_monopath(char *old_monopath) { reset_search_path("MONO_PATH", old_monopath); }

TOOLBASE_EXPORT char *new_clixpath(const char *const *libdirs, unsigned int count, bool use_minimal_path) {
  return new_search_path("PATH", libdirs, count, use_minimal_path);
}

// With use_minimal_path the old PATH is dropped entirely, so until the reset a bare program name
// is looked up in libdirs alone.
TOOLBASE_EXPORT char *set_clixpath(const char *const *libdirs, unsigned int count, bool use_minimal_path,
                                   bool verbose) {
  return set_search_path("PATH", libdirs, count, use_minimal_path, verbose);
}

TOOLBASE_EXPORT void reset_clixpath(char *old_clixpath) { reset_search_path("PATH", old_clixpath); }

}  // extern "C"
