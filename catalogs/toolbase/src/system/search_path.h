// What the Java and C# drivers share: search paths in environment variables, names that must not look
// like options, and the build settings naming the tool family's own programs.
#pragma once

#include <stdbool.h>
#include <stdlib.h>

#include "toolbase.h"

char *new_search_path(const char *variable, const char *const *entries, unsigned int count, bool use_minimal);
// Returns the previous value (a copy) or null when the variable was unset.
char *set_search_path(const char *variable, const char *const *entries, unsigned int count, bool use_minimal,
                      bool verbose);
void reset_search_path(const char *variable, char *old);

// "./name" (a new string) for a file name that starts with '-', so that no program takes it for an
// option; null when the name can be passed as it is.
char *dash_safe_name(const char *name);

// Prints a command line, shell-quoted, on standard output (the drivers' verbose mode).
void print_argv(char **argv);

// Whether a program is there, by running it once (output and errors silenced, as a slave) with one
// argument or none: present when it exits with 0 up to max_code. The answer is kept.
struct presence {
  bool tested, present;
};
bool program_present(presence &p, const char *program, const char *arg, int max_code);

// An argument vector of a known greatest size, freeing the strings made for it.
struct arg_vector {
  size_t capacity;
  char **argv;
  char **owned;
  size_t count = 0, nowned = 0;
  explicit arg_vector(size_t cap)
      : capacity(cap),
        argv(static_cast<char **>(xnmalloc(cap + 1, sizeof(char *)))),
        owned(static_cast<char **>(xnmalloc(cap > 0 ? cap : 1, sizeof(char *)))) {
    argv[0] = nullptr;
  }
  ~arg_vector() {
    for (size_t i = 0; i < nowned; i++) free(owned[i]);
    free(owned);
    free(argv);
  }
  arg_vector(const arg_vector &) = delete;
  arg_vector &operator=(const arg_vector &) = delete;
  void add(const char *s) {
    if (count == capacity) abort();
    argv[count++] = const_cast<char *>(s);
    argv[count] = nullptr;
  }
  void add_owned(char *s) {
    owned[nowned++] = s;
    add(s);
  }
  // A file name, never to be taken for an option.
  void add_file(const char *name) {
    char *safe = dash_safe_name(name);
    if (safe != nullptr) add_owned(safe);
    else add(name);
  }
};
