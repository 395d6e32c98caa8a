// Running a Java class with whichever virtual machine there is ($JAVA, the tool family's own runtime,
// java, jre, jview), or the native program compiled from it; the caller's executer starts it. Also the
// installed VM's version, from which the compiler driver takes its default target.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "javaexec.h"
#include "search_path.h"

namespace {

// Runs a class through the caller's executer in one of three ways, tried in this order: the native
// program in exe_dir, the command in $JAVA through /bin/sh, then the first machine in the table
// that answers a trial run. Each way sets CLASSPATH just before the executer runs and puts it back
// straight after, so the executer must have finished with the child when it returns. The version
// query is one such run, with an executer that captures a line of output instead of showing it,
// and the compiler's default target is derived from that line.
struct vm {
  const char *command;
  const char *test_arg;  // or null
  // Highest exit code of the trial run that still counts as present; jre and jview may exit with
  // 1.
  int max_ok_code;
  // Filled in by the first trial run and kept in the table, so later calls start no further
  // trials.
  presence found;
};

// The order is the preference: execute_java_class takes the first entry that is present.
vm vms[] = {{TOOLBASE_OWN_JAVA, "--version", 0, {}},
            {"java", "-version", 0, {}},
            {"jre", nullptr, 1, {}},
            {"jview", "-?", 1, {}}};

// The closing null is not counted, so callers add room for the program and class name themselves.
size_t count_args(const char *const *args) {
  size_t n = 0;
  while (args[n] != nullptr) n++;
  return n;
}

}  // namespace

// Returns a copy, because the environment's own string may not outlive unsetenv; null means there
// was nothing to restore. Pass the result to restore_java_home exactly once.
char *saved_java_home_unset() {
  const char *home = getenv("JAVA_HOME");
  char *saved = home != nullptr ? xstrdup(home) : nullptr;
  unsetenv("JAVA_HOME");
  return saved;
}

void restore_java_home(char *saved) {
  if (saved != nullptr) {
    xsetenv("JAVA_HOME", saved, 1);
    free(saved);
  }
}

// Once the child has started, every path waits for it, so none is left unreaped. Because the
// result is always false, a caller learns of success only from private_data, which is left
// untouched on failure.
bool execute_and_read_line(const char *progname, const char *prog_path, char **prog_argv, void *private_data) {
  int fd[1];
  pid_t child = create_pipe_in(progname, prog_path, prog_argv, "/dev/null", false, true, false, fd);
  if (child == -1) return false;
  FILE *fp = fdopen(fd[0], "r");
  if (fp == nullptr) {
    toolbase_error(0, errno, "%s", vernac_gettext("fdopen() failed"));
    close(fd[0]);
    wait_subprocess(child, progname, false, false, true, false);
    return false;
  }
  char *line = nullptr;
  size_t size = 0;
  ssize_t n = rpl_getline(&line, &size, fp);
  // No output at all is an error, while an empty first line (n is 1) gives an empty string. The
  // buffer is freed here too, since getline may allocate it even when it fails.
  if (n <= 0) {
    toolbase_error(0, 0, vernac_gettext("%s subprocess I/O error"), progname);
    free(line);
    fclose(fp);
    wait_subprocess(child, progname, false, false, true, false);
    return false;
  }
  if (line[n - 1] == '\n') line[n - 1] = '\0';
  // Closed before waiting, so that a child with more to print gets a write error instead of
  // blocking on a full pipe.
  fclose(fp);
  if (wait_subprocess(child, progname, false, false, true, false) == 0) *static_cast<char **>(private_data) = line;
  else free(line);
  return false;
}

const char *default_target_version() {
  static const char *kept = nullptr;
  static char version[4];
  if (kept == nullptr) {
    char *v = javaexec_version();
    // The length is checked before the characters are looked at. "1.4" is kept as it is; "1.8",
    // "17.0.2" or no answer at all give "1.1".
    if (v != nullptr && strlen(v) == 3 && v[0] == '1' && v[1] == '.' && v[2] >= '1' && v[2] <= '6') {
      memcpy(version, v, 4);
      kept = version;
    } else {
      kept = "1.1";
    }
    free(v);
  }
  return kept;
}

extern "C" {

// Returns the executer's result, or true when no machine is found. args must end with a null.
TOOLBASE_EXPORT bool execute_java_class(const char *class_name, const char *const *classpaths,
                                        unsigned int classpaths_count, bool use_minimal_classpath, const char *exe_dir,
                                        const char *const *args, bool verbose, bool quiet, execute_fn *executer,
                                        void *private_data) {
  size_t nargs = count_args(args);
  if (exe_dir != nullptr) {
    char *program = concatenated_filename(exe_dir, class_name, nullptr);
    char *old = set_classpath(classpaths, classpaths_count, use_minimal_classpath, verbose);
    arg_vector argv(nargs + 1);
    argv.add(program);
    for (size_t i = 0; i < nargs; i++) argv.add(args[i]);
    if (verbose) print_argv(argv.argv);
    bool err = executer(class_name, program, argv.argv, private_data);
    reset_classpath(old);
    free(program);
    return err;
  }

  const char *java = getenv("JAVA");
  if (java != nullptr && *java != '\0') {
    // use_minimal_classpath is not consulted here: the user's own CLASSPATH stays behind the given
    // entries.
    char *old = set_classpath(classpaths, classpaths_count, false, verbose);
    size_t length = strlen(java) + 1 + shell_quote_length(class_name);
    for (size_t i = 0; i < nargs; i++) length += 1 + shell_quote_length(args[i]);
    char *command = static_cast<char *>(xmalloc(length + 1));
    char *p = command;
    // $JAVA goes in unquoted so that it can carry options, while the class name and arguments are
    // quoted: "java -v", Hello and x make "java -v Hello x", 7 + 1 + 5 + 1 + 1 = 15 bytes and a
    // terminator.
    memcpy(p, java, strlen(java));
    p += strlen(java);
    *p++ = ' ';
    p = shell_quote_copy(p, class_name);
    for (size_t i = 0; i < nargs; i++) {
      *p++ = ' ';
      p = shell_quote_copy(p, args[i]);
    }
    if (static_cast<size_t>(p - command) != length) abort();
    if (verbose) printf("%s\n", command);
    char *argv[4] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), command, nullptr};
    bool err = executer(java, "/bin/sh", argv, private_data);
    free(command);
    reset_classpath(old);
    return err;
  }

  // Unset before the trial runs as well, so a machine is tried in the same environment it will run
  // in. Both ways out below restore it.
  char *java_home = saved_java_home_unset();
  for (vm &v : vms) {
    if (!program_present(v.found, v.command, v.test_arg, v.max_ok_code)) continue;
    char *old = set_classpath(classpaths, classpaths_count, use_minimal_classpath, verbose);
    arg_vector argv(nargs + 2);
    argv.add(v.command);
    argv.add(class_name);
    for (size_t i = 0; i < nargs; i++) argv.add(args[i]);
    if (verbose) print_argv(argv.argv);
    bool err = executer(v.command, v.command, argv.argv, private_data);
    reset_classpath(old);
    restore_java_home(java_home);
    return err;
  }
  if (!quiet)
    toolbase_error(0, 0, vernac_gettext("Java virtual machine not found, try installing %s or set $JAVA"),
                   TOOLBASE_OWN_JAVA);
  restore_java_home(java_home);
  return true;
}

TOOLBASE_EXPORT char *javaexec_version(void) {
  const char *classpaths[1] = {TOOLBASE_PKGDATADIR};
  const char *no_args[1] = {nullptr};
  char *line = nullptr;
  // The result is ignored because this executer returns false even on failure; line stays null
  // unless a version was read. The caller frees it.
  execute_java_class("javaversion", classpaths, 1, true, nullptr, no_args, false, false, execute_and_read_line, &line);
  return line;
}

}  // extern "C"
