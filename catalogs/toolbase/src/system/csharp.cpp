// Compiling and running C# programs with whichever implementation there is: the tool family's own C#
// toolchain, Mono (mcs, mono), or the shared-source CLI (csc, clix). Each is tested once; the first one
// present does the work, and its result is final.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "javaexec.h"
#include "search_path.h"

namespace {

// Turns a request to compile or run C# into a command line for one of three toolchains and starts
// it as a child process. Both entry points pack their arguments into a struct and offer it to
// three attempt functions in a fixed order. An attempt returns -1 when its program is absent,
// which passes the request on to the next; any other result ends the search. These variables
// remember the outcome of the presence tests between calls, so a tool installed while the process
// runs goes unnoticed once it has been tested.
presence own_compiler, mcs, csc, own_runtime, mono, clix;

// Runs program with arg and looks at its whole output, one byte at a time, through keep (which sees
// every byte); present when keep says so and the program exits with 0.
template <class F> bool present_by_output(presence &p, const char *program, const char *arg, F &&keep) {
  // The flag is set before the program is started, so a failed start is remembered too and later
  // calls create no further child.
  if (p.tested) return p.present;
  p.tested = true;
  char *argv[3] = {const_cast<char *>(program), const_cast<char *>(arg), nullptr};
  int fd[1];
  pid_t child = create_pipe_in(program, program, argv, "/dev/null", true, true, false, fd);
  if (child == -1) return false;
  char c;
  while (read(fd[0], &c, 1) == 1) keep(c);
  // The loop has read to end of file, so the child cannot be stuck writing to a full pipe while
  // the caller waits for it.
  close(fd[0]);
  // This '\0' asks keep for its verdict; both callers answer it without moving their window. A
  // non-zero exit status settles the matter before keep is asked.
  p.present = wait_subprocess(child, program, false, true, true, false) == 0 && keep('\0');
  return p.present;
}

bool mcs_present() {
  // A sliding window over the latest four bytes finds the word at any offset without storing the
  // output: after "The Mono" it holds exactly "Mono". Once seen is true, later bytes cannot undo
  // it.
  char last[4] = {};
  bool seen = false;
  return present_by_output(mcs, "mcs", "--version", [&](char c) {
    if (c == '\0') return seen;
    memmove(last, last + 1, 3);
    last[3] = c;
    seen |= memcmp(last, "Mono", 4) == 0;
    return seen;
  });
}

// Works the other way round from mcs_present: the word found rules the program out, because the
// Chicken Scheme compiler is also called csc. Output without that word counts as present, provided
// the exit status is 0.
bool csc_present() {
  char last[7] = {};
  bool chicken = false;
  return present_by_output(csc, "csc", "-help", [&](char c) {
    if (c == '\0') return !chicken;
    memmove(last, last + 1, 6);
    // Folds ASCII capitals so that "Chicken" and "CHICKEN" both match: 'C' is 67, and 67 + 32
    // gives 99, 'c'.
    last[6] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    chicken |= memcmp(last, "chicken", 7) == 0;
    return !chicken;
  });
}

// The length test comes first so that s + n - m never points before the string: "a.cs" against
// ".resources" has n = 4 and m = 10 and is rejected at once.
bool ends_with(const char *s, const char *suffix) {
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && memcmp(s + n - m, suffix, m) == 0;
}

// Holds borrowed pointers for the length of one compile_csharp_class call. It is initialised there
// by position, so a reordered or inserted field must be matched in that initialiser.
struct csharp_compilation {
  const char *const *sources;
  unsigned int sources_count;
  const char *const *libdirs;
  unsigned int libdirs_count;
  const char *const *libraries;
  unsigned int libraries_count;
  const char *output_file;
  bool output_is_library, optimize, debug, verbose;
};

// A source, or a resource with the option that embeds it.
void add_source(arg_vector &argv, const char *name, const char *resource_option) {
  // With mcs, "a.resources" becomes "-resource:a.resources", while "a.cs" is passed as a plain
  // file argument.
  if (ends_with(name, ".resources")) argv.add_owned(xasprintf("%s%s", resource_option, name));
  else argv.add_file(name);
}

int compile_using_own(const csharp_compilation &c) {
  if (!program_present(own_compiler, TOOLBASE_OWN_CSHARP_COMPILER, "--version", 0)) return -1;
  // Room for the largest command line: six single arguments, two for each directory and library
  // since option and value are separate, one for each source. One directory, two libraries and
  // three sources give 6 + 2 + 4 + 3 = 15. A new option needs a larger constant.
  arg_vector argv(6 + 2 * c.libdirs_count + 2 * c.libraries_count + c.sources_count);
  argv.add(TOOLBASE_OWN_CSHARP_COMPILER);
  if (c.output_is_library) argv.add("-shared");
  argv.add("-o");
  argv.add_file(c.output_file);
  for (unsigned int i = 0; i < c.libdirs_count; i++) argv.add("-L"), argv.add(c.libdirs[i]);
  for (unsigned int i = 0; i < c.libraries_count; i++) argv.add("-l"), argv.add(c.libraries[i]);
  if (c.optimize) argv.add("-O");
  if (c.debug) argv.add("-g");
  for (unsigned int i = 0; i < c.sources_count; i++) add_source(argv, c.sources[i], "-fresources=");
  if (c.verbose) print_argv(argv.argv);
  const char *program = TOOLBASE_OWN_CSHARP_COMPILER;
  // The comparison reduces the exit code to 0 or 1, so a compiler that ran and failed can never
  // look like the -1 of an absent one.
  return execute(program, program, argv.argv, false, false, false, false, true, true) != 0;
}

// mcs's standard output is copied to standard error, except a last line saying that all went well.
int compile_using_mono(const csharp_compilation &c) {
  if (!mcs_present()) return -1;
  arg_vector argv(4 + c.libdirs_count + c.libraries_count + c.sources_count);
  argv.add("mcs");
  if (c.output_is_library) argv.add("-target:library");
  argv.add_owned(xasprintf("-out:%s", c.output_file));
  for (unsigned int i = 0; i < c.libdirs_count; i++) argv.add_owned(xasprintf("-lib:%s", c.libdirs[i]));
  for (unsigned int i = 0; i < c.libraries_count; i++) argv.add_owned(xasprintf("-reference:%s.dll", c.libraries[i]));
  if (c.debug) argv.add("-debug");
  for (unsigned int i = 0; i < c.sources_count; i++) add_source(argv, c.sources[i], "-resource:");
  if (c.verbose) print_argv(argv.argv);
  int fd[1];
  pid_t child = create_pipe_in("mcs", "mcs", argv.argv, nullptr, false, true, true, fd);
  FILE *fp = fdopen(fd[0], "r");
  if (fp == nullptr) toolbase_error(1, errno, "%s", vernac_gettext("fdopen() failed"));
  // Two buffers take turns so that output lags one line behind input. With lines A, B, C: A is
  // held, reading B writes A, reading C writes B, and C is left for the test below. A length of -1
  // marks a buffer not filled yet, which also covers empty output.
  char *lines[2] = {nullptr, nullptr};
  size_t sizes[2] = {0, 0};
  ssize_t lengths[2] = {-1, -1};
  int current = 0;
  for (;;) {
    ssize_t n = rpl_getline(&lines[current], &sizes[current], fp);
    if (n < 0) break;
    lengths[current] = n;
    int previous = 1 - current;
    if (lengths[previous] >= 0) fwrite(lines[previous], 1, static_cast<size_t>(lengths[previous]), stderr);
    current = previous;
  }
  // The last line read is the one not written yet.
  int last = 1 - current;
  // Only the first 21 characters are compared, so a success line with more text after them is
  // dropped as well. The length test keeps memcmp within a shorter line.
  if (lengths[last] >= 0 && !(lengths[last] >= 21 && memcmp(lines[last], "Compilation succeeded", 21) == 0))
    fwrite(lines[last], 1, static_cast<size_t>(lengths[last]), stderr);
  free(lines[0]);
  free(lines[1]);
  fclose(fp);
  return wait_subprocess(child, "mcs", false, false, true, true) != 0;
}

int compile_using_sscli(const csharp_compilation &c) {
  if (!csc_present()) return -1;
  arg_vector argv(5 + c.libdirs_count + c.libraries_count + c.sources_count);
  argv.add("csc");
  argv.add(c.output_is_library ? "-target:library" : "-target:exe");
  argv.add_owned(xasprintf("-out:%s", c.output_file));
  for (unsigned int i = 0; i < c.libdirs_count; i++) argv.add_owned(xasprintf("-lib:%s", c.libdirs[i]));
  for (unsigned int i = 0; i < c.libraries_count; i++) argv.add_owned(xasprintf("-reference:%s.dll", c.libraries[i]));
  if (c.optimize) argv.add("-optimize+");
  if (c.debug) argv.add("-debug+");
  for (unsigned int i = 0; i < c.sources_count; i++) add_source(argv, c.sources[i], "-resource:");
  if (c.verbose) print_argv(argv.argv);
  return execute("csc", "csc", argv.argv, false, false, false, false, true, true) != 0;
}

struct csharp_run {
  const char *assembly;
  const char *const *libdirs;
  unsigned int libdirs_count;
  const char *const *args;
  size_t nargs;
  bool verbose;
  execute_fn *executer;
  void *private_data;
};

// Builds and runs the command for all three runtimes. The assembly comes after the runtime's own
// options and before the program's arguments. With library_options false, the caller must have
// made the directories known in another way.
int run_with(const char *command, const csharp_run &r, bool library_options) {
  arg_vector argv(2 + (library_options ? 2 * r.libdirs_count : 0) + r.nargs);
  argv.add(command);
  if (library_options)
    for (unsigned int i = 0; i < r.libdirs_count; i++) argv.add("-L"), argv.add(r.libdirs[i]);
  argv.add_file(r.assembly);
  for (size_t i = 0; i < r.nargs; i++) argv.add(r.args[i]);
  if (r.verbose) print_argv(argv.argv);
  return r.executer(command, command, argv.argv, r.private_data);
}

int execute_using_own(const csharp_run &r) {
  if (!program_present(own_runtime, TOOLBASE_OWN_CSHARP_RUNTIME, "--version", 0)) return -1;
  return run_with(TOOLBASE_OWN_CSHARP_RUNTIME, r, true);
}

int execute_using_mono(const csharp_run &r) {
  if (!program_present(mono, "mono", "--version", 0)) return -1;
  // Directories reach mono through set_monopath instead of options, so it has to come before the
  // run. The value it returns goes back to reset_monopath whether or not the program succeeded.
  char *old = set_monopath(r.libdirs, r.libdirs_count, false, r.verbose);
  int result = run_with("mono", r, false);
  reset_monopath(old);
  return result;
}

int execute_using_sscli(const csharp_run &r) {
  if (!program_present(clix, "clix", nullptr, 1)) return -1;
  char *old = set_clixpath(r.libdirs, r.libdirs_count, false, r.verbose);
  int result = run_with("clix", r, false);
  reset_clixpath(old);
  return result;
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT bool compile_csharp_class(const char *const *sources, unsigned int sources_count,
                                          const char *const *libdirs, unsigned int libdirs_count,
                                          const char *const *libraries, unsigned int libraries_count,
                                          const char *output_file, bool optimize, bool debug, bool verbose) {
  csharp_compilation c = {sources,   sources_count,   libdirs,     libdirs_count,
                          libraries, libraries_count, output_file, ends_with(output_file, ".dll"),
                          optimize,  debug,           verbose};
  // If the first attempt gives -1 and the second gives 1, the function returns true, meaning
  // failure, and the third is not tried: a compile error is not retried with another compiler.
  for (int (*attempt)(const csharp_compilation &) : {compile_using_own, compile_using_mono, compile_using_sscli}) {
    int result = attempt(c);
    if (result != -1) return result != 0;
  }
  toolbase_error(0, 0, vernac_gettext("C# compiler not found, try installing %s"), TOOLBASE_OWN_CSHARP_TOOLCHAIN);
  return true;
}

TOOLBASE_EXPORT bool execute_csharp_program(const char *assembly_path, const char *const *libdirs,
                                            unsigned int libdirs_count, const char *const *args, bool verbose,
                                            bool quiet, execute_fn *executer, void *private_data) {
  // args must end with a null pointer; the count sizes the command line in run_with.
  size_t nargs = 0;
  while (args[nargs] != nullptr) nargs++;
  csharp_run r = {assembly_path, libdirs, libdirs_count, args, nargs, verbose, executer, private_data};
  for (int (*attempt)(const csharp_run &) : {execute_using_own, execute_using_mono, execute_using_sscli}) {
    int result = attempt(r);
    if (result != -1) return result != 0;
  }
  // quiet silences only this message; the return value still reports the failure.
  if (!quiet)
    toolbase_error(0, 0, vernac_gettext("C# virtual machine not found, try installing %s"),
                   TOOLBASE_OWN_CSHARP_TOOLCHAIN);
  return true;
}

}  // extern "C"
