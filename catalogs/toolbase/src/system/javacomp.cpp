// Compiling Java sources for a source and target version with whichever compiler there is: $JAVAC, the
// tool family's own compiler, javac, jikes. Each candidate is first probed on tiny classes in a private
// temporary directory: does it work, are its class files old enough for the target, which options does
// it need for the versions. Every answer is kept for the life of the process.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "javaexec.h"
#include "search_path.h"
#include "suite/regular_file.h"

namespace {

// These sizes bound the version lists, the snippet arrays and the answer tables alike, so a new
// version must be added to all of them.
constexpr int kSources = 3;
constexpr int kTargets = 6;

// The match is on the exact text. The index also picks the snippets and the row of the answer
// tables, so the order of kVersions matters.
int source_version_index(const char *v) {
  static const char *const kVersions[kSources] = {"1.3", "1.4", "1.5"};
  for (int i = 0; i < kSources; i++)
    if (strcmp(v, kVersions[i]) == 0) return i;
  toolbase_error(1, 0, "%s", vernac_gettext("invalid source_version argument to compile_java_class"));
  return -1;
}

int target_version_index(const char *v) {
  static const char *const kVersions[kTargets] = {"1.1", "1.2", "1.3", "1.4", "1.5", "1.6"};
  for (int i = 0; i < kTargets; i++)
    if (strcmp(v, kVersions[i]) == 0) return i;
  toolbase_error(1, 0, "%s", vernac_gettext("invalid target_version argument to compile_java_class"));
  return -1;
}

// Major versions rise by one with each target: "1.1" gives 45, "1.4" at index 3 gives 48 and "1.6"
// gives 50.
int corresponding_classfile_version(const char *target) { return 45 + target_version_index(target); }

// Each snippet uses something its source version brought in, assert for 1.4 and generics for 1.5,
// so compiling it proves the compiler accepts that version.
const char *goodcode_snippet(const char *source) {
  static const char *const kGood[kSources] = {"class conftest {}\n", "class conftest { static { assert(true); } }\n",
                                              "class conftest<T> { T foo() { return null; } }\n"};
  return kGood[source_version_index(source)];
}

// Each snippet needs the version after the given one, so a compiler held to the given source
// version has to reject it. Null for 1.5 means there is no such test.
const char *failcode_snippet(const char *source) {
  static const char *const kFail[kSources] = {"class conftestfail { static { assert(true); } }\n",
                                              "class conftestfail<T> { T foo() { return null; } }\n", nullptr};
  return kFail[source_version_index(source)];
}

// INT_MAX stands for a file that can't be read or isn't a class file. It is above every target's
// version, so the comparison in works fails without a separate error path.
int classfile_version(const char *path) {
  int fd = suite::open_regular_file(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INT_MAX;
  unsigned char header[8];
  bool ok = safe_read(fd, header, 8) == 8 && header[0] == 0xCA && header[1] == 0xFE && header[2] == 0xBA &&
            header[3] == 0xBE;
  close(fd);
  // The major version is stored high byte first in bytes 6 and 7; the low byte is enough for the
  // versions compared here.
  return ok ? header[7] : INT_MAX;
}

bool exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// The compilers, as the probes and the real compilation run them.
enum class compiler_kind { envjavac, ownjavac, javac, jikes };

// Holds borrowed pointers, so the sources and the directory must outlive the call. A null
// directory leaves out -d. Probes set null_stderr to keep expected compiler errors from the user.
struct compilation {
  const char *const *sources;
  unsigned int count;
  const char *directory;
  bool optimize, debug, verbose, null_stderr;
};

// $JAVAC with its options already added, run by the shell; true when it failed.
bool compile_using_envjavac(const char *javac, const compilation &c) {
  // This first pass measures the command and the second writes it. A piece added to one must be
  // added to the other with the same length, such as 3 for " -O" and 4 for " -d ".
  size_t length = strlen(javac);
  if (c.optimize) length += 3;
  if (c.debug) length += 3;
  if (c.directory != nullptr) length += 4 + shell_quote_length(c.directory);
  char **safe = static_cast<char **>(xnmalloc(c.count > 0 ? c.count : 1, sizeof(char *)));
  for (unsigned int i = 0; i < c.count; i++) {
    // A null result means the name can be used as it is, so both passes fall back to the caller's
    // string.
    safe[i] = dash_safe_name(c.sources[i]);
    length += 1 + shell_quote_length(safe[i] != nullptr ? safe[i] : c.sources[i]);
  }
  char *command = static_cast<char *>(xmalloc(length + 1));
  // Copied without quoting, so that the shell splits options inside the command into words. The
  // directory and the sources are quoted.
  char *p = stpcpy(command, javac);
  if (c.optimize) p = stpcpy(p, " -O");
  if (c.debug) p = stpcpy(p, " -g");
  if (c.directory != nullptr) {
    p = stpcpy(p, " -d ");
    p = shell_quote_copy(p, c.directory);
  }
  for (unsigned int i = 0; i < c.count; i++) {
    *p++ = ' ';
    p = shell_quote_copy(p, safe[i] != nullptr ? safe[i] : c.sources[i]);
    free(safe[i]);
  }
  free(safe);
  // Catches a mismatch between the measuring and the writing pass.
  if (static_cast<size_t>(p - command) != length) abort();
  if (c.verbose) printf("%s\n", command);
  char *argv[4] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), command, nullptr};
  int code = execute(javac, "/bin/sh", argv, false, false, false, c.null_stderr, true, true);
  free(command);
  return code != 0;
}

// The own compiler, javac or jikes with the options given (each already in its final form).
bool compile_using(compiler_kind kind, const char *const *options, size_t noptions, const compilation &c) {
  const char *program = kind == compiler_kind::ownjavac ? TOOLBASE_OWN_JAVAC
                        : kind == compiler_kind::javac  ? "javac"
                                                        : "jikes";
  // Two slots for the program and -C, four for -O, -g, -d and the directory, then the options and
  // the sources.
  arg_vector argv(2 + noptions + 4 + c.count);
  argv.add(program);
  if (kind == compiler_kind::ownjavac) argv.add("-C");
  for (size_t i = 0; i < noptions; i++) argv.add(options[i]);
  if (c.optimize) argv.add("-O");
  if (c.debug) argv.add("-g");
  if (c.directory != nullptr) {
    argv.add("-d");
    argv.add(c.directory);
  }
  for (unsigned int i = 0; i < c.count; i++) argv.add_file(c.sources[i]);
  if (c.verbose) print_argv(argv.argv);
  return execute(program, program, argv.argv, false, false, false, c.null_stderr, true, true) != 0;
}

// A probe's compiler with the options of one attempt.
struct prober {
  // Selects how compile runs: a shell command line for envjavac, an argument vector for the
  // others.
  compiler_kind kind;
  const char *envjavac;  // for compiler_kind::envjavac
  // Borrowed from the probe_dir, which must outlive the prober.
  const char *dir;

  // True means failure, as in the functions it calls. For $JAVAC the options are joined to the
  // command text with blanks, so they go through the shell without quotes.
  bool compile(const char *source, const char *const *options, size_t noptions) const {
    compilation c = {&source, 1, dir, false, false, false, true};
    if (kind != compiler_kind::envjavac) return compile_using(kind, options, noptions, c);
    size_t len = strlen(envjavac);
    for (size_t i = 0; i < noptions; i++) len += 1 + strlen(options[i]);
    char *command = static_cast<char *>(xmalloc(len + 1));
    char *p = stpcpy(command, envjavac);
    for (size_t i = 0; i < noptions; i++) {
      *p++ = ' ';
      p = stpcpy(p, options[i]);
    }
    bool failed = compile_using_envjavac(command, c);
    free(command);
    return failed;
  }
  // Exit code 0 and a class file no newer than the target, when one is given.
  bool works(const char *source, const char *class_file, const char *const *options, size_t noptions,
             int max_version) const {
    // A class file left by an earlier attempt would make a failed one look good, so it goes first.
    unlink(class_file);
    // The order matters: the file is looked at only after a successful compile. A max_version of 0
    // accepts any class file version.
    return !compile(source, options, noptions) && exists(class_file) &&
           (max_version == 0 || classfile_version(class_file) <= max_version);
  }
};

// Returns true on failure, the opposite of probe_dir's make and make_fail.
bool write_temp_file(temp_dir *tmpdir, const char *file_name, const char *contents) {
  // Registered before it is created, so there is no moment when the file exists unknown to the
  // clean-up.
  register_temp_file(tmpdir, file_name);
  FILE *fp = fopen_temp(file_name, "w");
  if (fp == nullptr) {
    toolbase_error(0, errno, vernac_gettext("failed to create \"%s\""), file_name);
    // Nothing was created, so the entry is withdrawn. After a write error below the file does
    // exist and stays registered.
    unregister_temp_file(tmpdir, file_name);
    return true;
  }
  fputs(contents, fp);
  if (fwriteerror_temp(fp)) {
    toolbase_error(0, errno, vernac_gettext("error while writing \"%s\" file"), file_name);
    return true;
  }
  return false;
}

// A private directory with conftest.java in it.
struct probe_dir {
  // The null defaults let the destructor run after a make that stopped half-way.
  temp_dir *dir = nullptr;
  char *source = nullptr, *class_file = nullptr;

  bool make(const char *code) {
    dir = create_temp_dir("java", nullptr, false);
    if (dir == nullptr) return false;
    source = concatenated_filename(dir->dir_name, "conftest.java", nullptr);
    if (write_temp_file(dir, source, code)) return false;
    class_file = concatenated_filename(dir->dir_name, "conftest.class", nullptr);
    // The compiler creates this file later; registering it now lets the clean-up remove it.
    register_temp_file(dir, class_file);
    return true;
  }
  // conftestfail.java and its class, registered for the clean-up.
  bool make_fail(const char *code, char **fail_source, char **fail_class) {
    *fail_source = concatenated_filename(dir->dir_name, "conftestfail.java", nullptr);
    *fail_class = concatenated_filename(dir->dir_name, "conftestfail.class", nullptr);
    // Both names are already set when this fails, so the caller frees them in either case.
    if (write_temp_file(dir, *fail_source, code)) return false;
    register_temp_file(dir, *fail_class);
    return true;
  }
  ~probe_dir() {
    free(source);
    free(class_file);
    if (dir != nullptr) cleanup_temp_dir(dir);
  }
};

// What a probe found out for one compiler and one pair of versions.
struct usability {
  // All false is the state of a table entry not probed yet. first_needed means the source option,
  // or -fno-assert for the older own compiler; second_needed means the target option.
  bool tested, usable, first_needed, second_needed;
};

// The probe of a compiler that takes version options: first is the source option (-source S or
// -fsource=S), second the target option (-target T or -ftarget=T). False when the probe itself failed.
bool probe_with_options(compiler_kind kind, const char *envjavac, bool own43, const char *source_version,
                        const char *target_version, usability *result) {
  // Attempts run from the fewest options to the most, and the first that works decides. d removes
  // the directory on every return.
  probe_dir d;
  if (!d.make(goodcode_snippet(source_version))) return false;
  prober p{kind, envjavac, d.dir->dir_name};
  // For target 1.4 this is 48. A compiler that writes 50 by default fails the plain attempt, and
  // if -target 1.4 brings it down to 48, second_needed is set.
  int max_version = corresponding_classfile_version(target_version);
  char *fsource = xasprintf("-fsource=%s", source_version);
  char *ftarget = xasprintf("-ftarget=%s", target_version);
  const char *first[2], *second[2];
  size_t nfirst, nsecond;
  // The own compiler takes an option and its version as one word, the others as two, hence the
  // counts beside the arrays.
  if (own43) {
    first[0] = fsource, nfirst = 1;
    second[0] = ftarget, nsecond = 1;
  } else {
    first[0] = "-source", first[1] = source_version, nfirst = 2;
    second[0] = "-target", second[1] = target_version, nsecond = 2;
  }
  *result = {true, false, false, false};
  // Cleared by the lambda below when the fail code can't be written, so that an incomplete answer
  // isn't kept.
  bool ok = true;

  // Whether the fail code compiles with the plain options but not once the first is added.
  auto first_option_needed = [&](const char *const *plain, size_t nplain) -> bool {
    const char *failcode = failcode_snippet(source_version);
    if (failcode == nullptr) return false;
    char *fail_source, *fail_class;
    bool made = d.make_fail(failcode, &fail_source, &fail_class);
    bool needed = false;
    // compile returns true on failure, so this asks whether the newer code gets through with the
    // plain options. If it is already rejected, the source option adds nothing.
    if (made && !p.compile(fail_source, plain, nplain) && exists(fail_class)) {
      const char *with_first[4];
      size_t n = 0;
      for (size_t i = 0; i < nplain; i++) with_first[n++] = plain[i];
      for (size_t i = 0; i < nfirst; i++) with_first[n++] = first[i];
      unlink(fail_class);
      // A failure here is the wanted outcome. For source 1.3, a compiler that takes assert by
      // default but rejects it under -source 1.3 needs the option.
      needed = p.compile(fail_source, with_first, n);
    }
    if (!made) ok = false;
    free(fail_source);
    free(fail_class);
    return needed;
  };

  if (p.works(d.source, d.class_file, nullptr, 0, max_version)) {
    // The source option is tried on the good code first. If the compiler doesn't accept it,
    // first_needed stays false and the compiler is used without it.
    if (p.works(d.source, d.class_file, first, nfirst, max_version))
      result->first_needed = first_option_needed(nullptr, 0);
    result->usable = true;
  } else {
    const char *both[4];
    size_t nboth = 0;
    for (size_t i = 0; i < nsecond; i++) both[nboth++] = second[i];
    for (size_t i = 0; i < nfirst; i++) both[nboth++] = first[i];
    // The target option alone is tried only for compilers with two-word options; the own compiler
    // goes straight to both options.
    if (!own43 && p.works(d.source, d.class_file, second, nsecond, max_version)) {
      if (p.works(d.source, d.class_file, both, nboth, max_version))
        result->first_needed = first_option_needed(second, nsecond);
      result->usable = true;
      result->second_needed = true;
    } else {
      // The own compiler names the options the other way round.
      const char *own_both[2] = {fsource, ftarget};
      if (own43 ? p.works(d.source, d.class_file, own_both, 2, max_version)
                : p.works(d.source, d.class_file, both, nboth, max_version)) {
        result->usable = true;
        result->first_needed = result->second_needed = true;
      }
    }
  }
  free(fsource);
  free(ftarget);
  return ok;
}

// The older own compiler serves target 1.4 only; for source 1.3 it may need -fno-assert.
bool probe_old_own(compiler_kind kind, const char *envjavac, const char *source_version, usability *result) {
  *result = {true, false, false, false};
  probe_dir d;
  if (!d.make(goodcode_snippet(source_version))) return false;
  prober p{kind, envjavac, d.dir->dir_name};
  const char *no_assert[1] = {"-fno-assert"};
  // Source 1.4 has to work without options. The 0 passed to works leaves the class file version
  // unchecked in this function.
  if (strcmp(source_version, "1.4") == 0) {
    result->usable = p.works(d.source, d.class_file, nullptr, 0, 0);
  } else if (kind == compiler_kind::envjavac) {
    // When both ways work, the order decides the answer: $JAVAC is used plain, while the own
    // compiler below gets -fno-assert.
    if (p.works(d.source, d.class_file, nullptr, 0, 0)) result->usable = true;
    else if (p.works(d.source, d.class_file, no_assert, 1, 0)) result->usable = result->first_needed = true;
  } else {
    if (p.works(d.source, d.class_file, no_assert, 1, 0)) result->usable = result->first_needed = true;
    else if (p.works(d.source, d.class_file, nullptr, 0, 0)) result->usable = true;
  }
  return true;
}

// A version line's first number: 4.3 or later.
bool version_43_or_later(const char *line) {
  const char *p = line;
  while (*p != '\0' && (*p < '0' || *p > '9')) p++;
  // The first digit in the line decides, and a line without one fails here. "4.2.1" is turned down
  // below for its 2, while "4.3.0" passes.
  if (*p < '4' || *p > '9') return false;
  return !(p[0] == '4' && p[1] == '.' && p[2] >= '0' && p[2] <= '2');
}

// What "$JAVAC --version" says, once.
struct envjavac_identity {
  bool tested, own, own43;
};
envjavac_identity envjavac_id;

void identify_envjavac(const char *javac) {
  if (envjavac_id.tested) return;
  // Left unquoted for the shell, so options inside $JAVAC still work with --version behind them.
  char *command = xasprintf("%s --version", javac);
  char *argv[4] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), command, nullptr};
  int fd[1];
  pid_t child = create_pipe_in(javac, "/bin/sh", argv, "/dev/null", true, true, false, fd);
  char *line = nullptr;
  if (child != -1) {
    FILE *fp = fdopen(fd[0], "r");
    size_t size = 0;
    if (fp != nullptr) {
      // rpl_getline may have allocated a buffer even when it read nothing, so it is freed before
      // line goes back to null.
      if (rpl_getline(&line, &size, fp) <= 0) {
        free(line);
        line = nullptr;
      }
      fclose(fp);
    } else {
      // Without a stream nothing else would close the descriptor; otherwise fclose does it.
      close(fd[0]);
    }
    // A line from a command that failed isn't believed, and $JAVAC then counts as a foreign
    // compiler.
    if (wait_subprocess(child, javac, false, true, true, false) != 0) {
      free(line);
      line = nullptr;
    }
  }
  envjavac_id = {true, line != nullptr && strstr(line, TOOLBASE_OWN_JAVAC) != nullptr,
                 line != nullptr && version_43_or_later(line)};
  free(line);
  free(command);
}

// The own compiler: there, at least 3.2, and able to build a program; then whether it is 4.3 or later.
struct own_presence {
  bool tested, present, v43;
};
own_presence own;

void test_own_compiler() {
  if (own.tested) return;
  // Set before the work, so that a failure is remembered too and the compiler isn't started again.
  own.tested = true;
  char *argv[3] = {const_cast<char *>(TOOLBASE_OWN_JAVAC), const_cast<char *>("--version"), nullptr};
  int fd[1];
  pid_t child = create_pipe_in(TOOLBASE_OWN_JAVAC, TOOLBASE_OWN_JAVAC, argv, "/dev/null", true, true, false, fd);
  if (child == -1) return;
  // The first line, and its first digit: 3.2 or later.
  char line[256];
  size_t len = 0;
  char c;
  bool line_done = false;
  ssize_t n;
  // Reads on to the end of the output after the first line is complete, so that the child doesn't
  // block or die writing to a closed pipe. Characters past the buffer are dropped.
  while ((n = read(fd[0], &c, 1)) == 1) {
    if (!line_done) {
      if (c == '\n') line_done = true;
      else if (len + 1 < sizeof line) line[len++] = c;
    }
  }
  line[len] = '\0';
  close(fd[0]);
  const char *digit = line;
  while (*digit != '\0' && (*digit < '0' || *digit > '9')) digit++;
  // "3.1" is rejected and "3.2" accepted, as is a first digit from 4 to 9.
  bool present = *digit >= '3' && *digit <= '9' &&
                 !(digit[0] == '3' && digit[1] == '.' && (digit[2] == '0' || digit[2] == '1'));
  if (wait_subprocess(child, TOOLBASE_OWN_JAVAC, false, true, true, false) != 0) present = false;
  if (present) {
    temp_dir *dir = create_temp_dir("java", nullptr, false);
    // From here the version no longer counts: only a compile that succeeds sets present again, so
    // a missing temporary directory also means no compiler.
    present = false;
    if (dir != nullptr) {
      char *source = concatenated_filename(dir->dir_name, "conftestlib.java", nullptr);
      char *class_file = concatenated_filename(dir->dir_name, "conftestlib.class", nullptr);
      if (!write_temp_file(dir, source,
                           "public class conftestlib {\n  public static void main (String[] args) {\n  }\n}\n")) {
        register_temp_file(dir, class_file);
        compilation comp = {&source, 1, dir->dir_name, false, false, false, true};
        present = !compile_using(compiler_kind::ownjavac, nullptr, 0, comp);
      }
      free(source);
      free(class_file);
      cleanup_temp_dir(dir);
    }
  }
  own.present = present;
  // Taken from the version line whatever present says, so present has to be checked first.
  own.v43 = version_43_or_later(line);
}

// The probe answers of each compiler, by source and target version.
usability envjavac_table[kSources][kTargets], own_table[kSources][kTargets], javac_table[kSources][kTargets];

// Probes once; false when the probe could not be made.
bool usable(compiler_kind kind, const char *envjavac, bool own43, const char *source, const char *target,
            usability *out) {
  usability *table = kind == compiler_kind::envjavac   ? &envjavac_table[0][0]
                     : kind == compiler_kind::ownjavac ? &own_table[0][0]
                                                       : &javac_table[0][0];
  // The table is addressed as one flat row: source 1.4 and target 1.5 give 1 * 6 + 4 = 10.
  usability &u = table[source_version_index(source) * kTargets + target_version_index(target)];
  if (!u.tested) {
    // An older own compiler is probed only for target 1.4. For other targets it is recorded as
    // unusable without running anything.
    bool made = (own43 || kind == compiler_kind::javac || (kind == compiler_kind::envjavac && !envjavac_id.own))
                    ? probe_with_options(kind, envjavac, own43, source, target, &u)
                    : (strcmp(target, "1.4") == 0 ? probe_old_own(kind, envjavac, source, &u)
                                                  : (u = {true, false, false, false}, true));
    if (!made) {
      // The probes may already have set tested. Clearing it makes the next call probe again
      // instead of trusting half an answer.
      u.tested = false;
      return false;
    }
  }
  *out = u;
  return true;
}

// Passed to program_present for javac and jikes; the own compiler keeps its state in own instead.
presence javac_presence, jikes_presence;

}  // namespace

extern "C" {

// Returns true on failure. A usable $JAVAC settles the matter; otherwise the own compiler, javac
// and jikes are asked in turn. The first one chosen does the real compilation, and if that fails
// no other is tried.
TOOLBASE_EXPORT bool compile_java_class(const char *const *java_sources, unsigned int java_sources_count,
                                        const char *const *classpaths, unsigned int classpaths_count,
                                        const char *source_version, const char *target_version, const char *directory,
                                        bool optimize, bool debug, bool use_minimal_classpath, bool verbose) {
  // Bad versions end the process before anything runs.
  source_version_index(source_version);
  if (target_version != nullptr) target_version_index(target_version);
  compilation c = {java_sources, java_sources_count, directory, optimize, debug, verbose, false};

  const char *javac = getenv("JAVAC");
  // An empty variable counts as unset. A $JAVAC that was probed and found unusable falls through
  // to the other compilers.
  if (javac != nullptr && *javac != '\0') {
    const char *target = target_version != nullptr ? target_version : default_target_version();
    identify_envjavac(javac);
    usability u;
    // A probe that couldn't be made returns at once. JAVA_HOME and the class path haven't been
    // touched yet, so there is nothing to put back.
    if (!usable(compiler_kind::envjavac, javac, envjavac_id.own && envjavac_id.own43, source_version, target, &u))
      return true;
    if (u.usable) {
      bool own_old = envjavac_id.own && !envjavac_id.own43;
      char *old = set_classpath(classpaths, classpaths_count, false, verbose);
      char *command;
      // The options take the form the probe tried. For a foreign compiler with both needed, source
      // 1.3 and target 1.4 add " -source 1.3 -target 1.4".
      if (own_old) command = xasprintf("%s%s", javac, u.first_needed ? " -fno-assert" : "");
      else if (envjavac_id.own)
        command = xasprintf("%s%s%s%s%s", javac, u.first_needed ? " -fsource=" : "",
                            u.first_needed ? source_version : "", u.second_needed ? " -ftarget=" : "",
                            u.second_needed ? target : "");
      else
        command = xasprintf("%s%s%s%s%s", javac, u.first_needed ? " -source " : "",
                            u.first_needed ? source_version : "", u.second_needed ? " -target " : "",
                            u.second_needed ? target : "");
      bool err = compile_using_envjavac(command, c);
      free(command);
      // The class path has to be put back after the compiler has run and before returning, since
      // it is shared by the whole process.
      reset_classpath(old);
      return err;
    }
  }

  // From here to restore_java_home nothing may return early, which is why the branches below set
  // decided and result instead.
  char *java_home = saved_java_home_unset();
  bool result = true;
  bool decided = false;
  test_own_compiler();
  if (own.present) {
    const char *target = target_version != nullptr ? target_version : default_target_version();
    // Zeroed because usable leaves it alone when the probe fails, and u.usable is read after that
    // too.
    usability u = {};
    // A probe that could not be made ends the search; an unusable compiler passes it on.
    decided = !usable(compiler_kind::ownjavac, nullptr, own.v43, source_version, target, &u) || u.usable;
    if (decided && u.usable) {
      char *old = set_classpath(classpaths, classpaths_count, use_minimal_classpath, verbose);
      char *fsource = xasprintf("-fsource=%s", source_version);
      char *ftarget = xasprintf("-ftarget=%s", target);
      // Two slots are enough: an older own compiler gets at most -fno-assert, a 4.3 or later one
      // at most the source and the target option.
      const char *options[2];
      size_t n = 0;
      if (!own.v43 && u.first_needed) options[n++] = "-fno-assert";
      if (own.v43 && u.first_needed) options[n++] = fsource;
      if (own.v43 && u.second_needed) options[n++] = ftarget;
      result = compile_using(compiler_kind::ownjavac, options, n, c);
      free(fsource);
      free(ftarget);
      reset_classpath(old);
    }
  }
  // The test of decided comes first, so javac isn't looked for once the own compiler has settled
  // the matter.
  if (!decided && program_present(javac_presence, "javac", nullptr, 2)) {
    const char *target = target_version != nullptr ? target_version : default_target_version();
    usability u;
    if (!usable(compiler_kind::javac, nullptr, false, source_version, target, &u)) {
      // The search ends with result still true, so the caller sees a failure and no later compiler
      // is tried.
      decided = true;
    } else if (u.usable) {
      decided = true;
      char *old = set_classpath(classpaths, classpaths_count, use_minimal_classpath, verbose);
      // Room for both options with their versions as separate words.
      const char *options[4];
      size_t n = 0;
      if (u.first_needed) options[n++] = "-source", options[n++] = source_version;
      if (u.second_needed) options[n++] = "-target", options[n++] = target;
      result = compile_using(compiler_kind::javac, options, n, c);
      reset_classpath(old);
    }
  }
  // jikes is taken without a probe and gets no version options, so it serves source 1.3 alone and
  // the target isn't checked.
  if (!decided && program_present(jikes_presence, "jikes", nullptr, 1) && strcmp(source_version, "1.3") == 0) {
    decided = true;
    char *old = set_classpath(classpaths, classpaths_count, false, verbose);
    result = compile_using(compiler_kind::jikes, nullptr, 0, c);
    reset_classpath(old);
  }
  // Reached when no compiler was chosen. A probe that couldn't be made sets decided, so it doesn't
  // lead to this message.
  if (!decided)
    toolbase_error(0, 0, vernac_gettext("Java compiler not found, try installing %s or set $JAVAC"),
                   TOOLBASE_OWN_JAVAC);
  restore_java_home(java_home);
  return result;
}

}  // extern "C"
