// The Java and C# drivers against stub tools: shell scripts on a test PATH that log their arguments and
// behave like compilers that honour (or ignore) version options. Every driver keeps its probe answers
// for the process, so each scenario runs in a freshly started child process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "support.h"
#include "toolbase.h"

namespace {

// A compiler that writes class files of version 50 unless -target asks for an older one, and that
// rejects conftestfail.java when -source is given, as a compiler honouring it would.
const char kJavacStub[] = R"SH(#!/bin/sh
echo "${0##*/} $*" >> "$STUB_LOG"
[ "$1" = --version ] && { echo "stub compiler 1.0"; exit 0; }
dir=. target= source= files=
while [ $# -gt 0 ]; do
  case "$1" in
    -d) dir=$2; shift 2;;
    -target) target=$2; shift 2;;
    -source) source=$2; shift 2;;
    -O|-g|--opt) shift;;
    -*) echo "bad option $1" >&2; exit 2;;
    *) files="$files $1"; shift;;
  esac
done
[ -z "$files" ] && exit 2
case "$target" in 1.1) v='\055';; 1.2) v='\056';; 1.3) v='\057';; 1.4) v='\060';; 1.5) v='\061';; *) v='\062';; esac
for f in $files; do
  name=${f##*/}
  [ -n "$source" ] && [ "$name" = conftestfail.java ] && exit 1
  printf "\312\376\272\276\000\000\000$v" > "$dir/${name%.java}.class"
done
exit 0
)SH";

// Logs its arguments and reports success without running a class.
const char kJavaStub[] = R"SH(#!/bin/sh
echo "java $*" >> "$STUB_LOG"
exit 0
)SH";

// Names itself as Mono when asked for its version. Any other call prints a warning followed by a
// summary line, so that the test can see which of the two the driver passes on.
const char kMcsStub[] = R"SH(#!/bin/sh
echo "mcs $*" >> "$STUB_LOG"
[ "$1" = --version ] && { echo "Mono C# compiler version 6.8"; exit 0; }
echo "x.cs(1): warning: something"
echo "Compilation succeeded - 1 warning(s)"
exit 0
)SH";

// Has the right file name but does not say Mono in its answer, so the driver has to turn it down.
const char kOtherMcsStub[] = R"SH(#!/bin/sh
echo "Some other mcs"
exit 0
)SH";

// Another program that shares the name csc; its usage text gives it away.
const char kChickenCscStub[] = R"SH(#!/bin/sh
echo "Usage: csc [options] -- a CHICKEN Scheme compiler"
exit 0
)SH";

const char kMonoStub[] = R"SH(#!/bin/sh
echo "mono $*" >> "$STUB_LOG"
exit 0
)SH";

// Exits with 1 whatever it is asked, and the test still expects the driver to pick it. Failure
// status alone must not count as absence.
const char kClixStub[] = R"SH(#!/bin/sh
exit 1
)SH";

// A private directory with a bin folder as the entire PATH, so that only tools installed through
// tool() can be found. The constructor changes the environment and nothing puts it back, which is
// why it is created inside in_fresh_process.
struct stub_world {
  testsupport::scratch_dir root{"toolbase-stubs"};
  // These paths build on root and on each other, so the order of declaration matters.
  std::string dir = root.path(), bin = dir + "/bin", log = dir + "/log";
  stub_world() {
    std::filesystem::create_directory(bin);
    // With this PATH the stubs themselves cannot call ordinary utilities. They name /bin/sh by its
    // full path and otherwise keep to what the shell has built in.
    setenv("PATH", bin.c_str(), 1);
    setenv("STUB_LOG", log.c_str(), 1);
    unsetenv("JAVAC");
    unsetenv("JAVA");
    unsetenv("CLASSPATH");
    unsetenv("MONO_PATH");
  }
  void tool(const std::string &name, const char *script) const {
    std::string path = bin + "/" + name;
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is made executable and run.
    std::ofstream(path) << script;
    chmod(path.c_str(), 0755);
  }
  std::string file(const std::string &name, const std::string &text = "") const {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // Returns the log of the calls made so far, or an empty string if no stub has logged yet. The
  // log is never cleared, so tests look for a line in it or compare line counts.
  std::string logged() const {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// Runs a scenario in a freshly started process; it passes when nothing in it failed.
void in_fresh_process(const std::function<void()> &body) {
  // The "threadsafe" style starts the test binary again for the child instead of only forking.
  // Answers a driver has already stored in this process are therefore unknown there, but code of
  // the test that stands before the call runs again in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Expectations that fail in the child are not counted in the parent, so the exit status carries
  // them across.
  EXPECT_EXIT(
      {
        body();
        exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// What the callback saw at the moment a program would have been started; argv is joined with '|'.
struct run_record {
  std::string progname, path, argv, classpath, mono_path, search_path, java_home;
  bool java_home_set;
};

// Passed to the drivers in place of a function that starts the program. It takes down the command
// and the environment and returns false, which the drivers hand on as success. The variables have
// to be read here, because the drivers change them only for the length of this call.
bool record(const char *progname, const char *prog_path, char **argv, void *data) {
  auto *r = static_cast<run_record *>(data);
  r->progname = progname;
  r->path = prog_path;
  // Appends to argv, so a record must be empty before it is used. The arguments java, Hello and x
  // become "java|Hello|x".
  for (char **a = argv; *a != nullptr; a++) r->argv += std::string(a == argv ? "" : "|") + *a;
  const char *cp = getenv("CLASSPATH");
  r->classpath = cp != nullptr ? cp : "(unset)";
  const char *mp = getenv("MONO_PATH");
  r->mono_path = mp != nullptr ? mp : "(unset)";
  r->search_path = getenv("PATH");
  r->java_home_set = getenv("JAVA_HOME") != nullptr;
  return false;
}

}  // namespace

TEST(JavaCompile, ProbesOptionsAndNames) {
  in_fresh_process([&] {
    stub_world w;
    // The stub lets the driver's probes succeed. With -target 1.4 it writes octal 060, that is 48,
    // as the version byte of the class file, and 062, that is 50, when no target is given. With
    // -source it refuses conftestfail.java.
    w.tool("javac", kJavacStub);
    std::string hello = w.file("Hello.java", "class Hello {}\n");
    std::string out = w.dir + "/out";
    std::filesystem::create_directory(out);
    setenv("JAVA_HOME", "/the/jdk", 1);
    // Lets the relative name "-x.java" be found. The change of directory ends with the child
    // process.
    EXPECT_EQ(chdir(w.dir.c_str()), 0);
    w.file("-x.java", "class x {}\n");
    // The first name starts with a dash and would be taken for an option by the compiler, so the
    // driver has to pass it as "./-x.java".
    const char *sources[] = {"-x.java", hello.c_str()};
    EXPECT_FALSE(compile_java_class(sources, 2, nullptr, 0, "1.4", "1.4", out.c_str(), false, false, false, false));
    std::string log = w.logged();
    // The log also holds the probe calls, hence a search for the line instead of a comparison of
    // the whole text.
    EXPECT_NE(log.find("javac -source 1.4 -target 1.4 -d " + out + " ./-x.java " + hello + "\n"), std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::exists(out + "/Hello.class"));
    EXPECT_STREQ(getenv("JAVA_HOME"), "/the/jdk");
    // The same versions again: no probe, one compilation.
    size_t lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_FALSE(compile_java_class(sources, 2, nullptr, 0, "1.4", "1.4", out.c_str(), false, false, false, false));
    log = w.logged();
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), lines + 1);
    // Source 1.5 has no fail code: with a target the compiler meets unaided, no options at all.
    EXPECT_FALSE(compile_java_class(sources, 1, nullptr, 0, "1.5", "1.6", out.c_str(), false, true, false, false));
    EXPECT_NE(w.logged().find("javac -g -d " + out + " ./-x.java\n"), std::string::npos) << w.logged();
  });
}

TEST(JavaCompile, EnvironmentCompiler) {
  in_fresh_process([&] {
    stub_world w;
    w.tool("envjavac", kJavacStub);
    std::string hello = w.file("Hello.java", "class Hello {}\n");
    // The value is a command with an option of its own. It has to be split into words as a shell
    // would do it, or no program of that name would be found.
    setenv("JAVAC", "envjavac --opt", 1);
    const char *sources[] = {hello.c_str()};
    EXPECT_FALSE(compile_java_class(sources, 1, nullptr, 0, "1.3", "1.2", w.dir.c_str(), true, false, false, false));
    EXPECT_NE(w.logged().find("envjavac --opt -source 1.3 -target 1.2 -O -d " + w.dir + " " + hello + "\n"),
              std::string::npos)
        << w.logged();
  });
}

TEST(JavaCompile, NothingFoundAndBadVersions) {
  in_fresh_process([&] {
    // No stub is installed, so the search of PATH finds no compiler. A.java is never created
    // either, and the expected message shows that this does not come into play.
    stub_world w;
    set_program_name("prog");
    setenv("JAVAC", "", 1);
    const char *sources[] = {"A.java"};
    std::string err = captured_stderr([&] {
      EXPECT_TRUE(compile_java_class(sources, 1, nullptr, 0, "1.4", "1.4", nullptr, false, false, false, false));
    });
    EXPECT_EQ(err, "prog: Java compiler not found, try installing lingo-javac or set $JAVAC\n");
  });
  // Version arguments outside the supported sets end the process, even with an empty list of
  // sources. Here 1.2 is refused as a source version and, below, 1.7 as a target version.
  EXPECT_EXIT(compile_java_class(nullptr, 0, nullptr, 0, "1.2", "1.4", nullptr, false, false, false, false),
              testing::ExitedWithCode(1), "invalid source_version argument to compile_java_class");
  EXPECT_EXIT(compile_java_class(nullptr, 0, nullptr, 0, "1.4", "1.7", nullptr, false, false, false, false),
              testing::ExitedWithCode(1), "invalid target_version argument to compile_java_class");
}

TEST(JavaExecute, ClassPaths) {
  // This test works on the environment of the test process itself, so it starts from a known state
  // and leaves CLASSPATH unset at the end.
  unsetenv("CLASSPATH");
  const char *entries[] = {"a", "b"};
  EXPECT_EQ(take(new_classpath(entries, 2, false)), "a:b");
  EXPECT_EQ(take(new_classpath(nullptr, 0, false)), "");
  setenv("CLASSPATH", "c", 1);
  EXPECT_EQ(take(new_classpath(entries, 2, false)), "a:b:c");
  // The minimal form leaves out the value of the environment: "a:b" instead of "a:b:c".
  EXPECT_EQ(take(new_classpath(entries, 2, true)), "a:b");
  EXPECT_EQ(take(new_classpath(nullptr, 0, false)), "c");
  // Returns the previous value, which reset_classpath needs in order to put it back. Calls to the
  // two have to come in pairs.
  char *old = set_classpath(entries, 1, false, false);
  EXPECT_STREQ(getenv("CLASSPATH"), "a:c");
  reset_classpath(old);
  EXPECT_STREQ(getenv("CLASSPATH"), "c");
  unsetenv("CLASSPATH");
  // When the variable was unset before, the reset must remove it again; an empty CLASSPATH would
  // not be the same state.
  reset_classpath(set_classpath(entries, 2, false, false));
  EXPECT_EQ(getenv("CLASSPATH"), nullptr);
}

TEST(JavaExecute, Runners) {
  in_fresh_process([&] {
    stub_world w;
    const char *cp[] = {"cp1", "cp2"};
    // "a b" shows whether arguments survive a shell: it needs quotes in the command line below,
    // but must arrive untouched when a program is started directly. The null pointer ends the
    // list.
    const char *args[] = {"a b", "", nullptr};
    setenv("CLASSPATH", "old", 1);
    // As with JAVAC, the value may contain options, so the whole command goes through /bin/sh -c
    // and the arguments are quoted for it.
    setenv("JAVA", "myjava -X", 1);
    run_record r;
    EXPECT_FALSE(execute_java_class("Hello", cp, 2, true, nullptr, args, false, false, record, &r));
    EXPECT_EQ(r.progname, "myjava -X");
    EXPECT_EQ(r.path, "/bin/sh");
    EXPECT_EQ(r.argv, "/bin/sh|-c|myjava -X Hello 'a b' ''");
    EXPECT_EQ(r.classpath, "cp1:cp2:old") << "the minimal class path is not used with $JAVA";
    EXPECT_STREQ(getenv("CLASSPATH"), "old");

    setenv("JAVA", "", 1);
    setenv("JAVA_HOME", "/jdk", 1);
    set_program_name("prog");
    std::string err = captured_stderr(
        [&] { EXPECT_TRUE(execute_java_class("Hello", cp, 2, true, nullptr, args, false, false, record, &r)); });
    EXPECT_EQ(err, "prog: Java virtual machine not found, try installing lingo-java or set $JAVA\n");
    // The failing path has to restore JAVA_HOME as well.
    EXPECT_STREQ(getenv("JAVA_HOME"), "/jdk");
    r = {};
    run_record native;
    // With a directory for executables the class name becomes a program in it, so no virtual
    // machine is needed and the call succeeds where the last one failed. The minimal class path
    // holds here, leaving out "old".
    EXPECT_FALSE(execute_java_class("Hello", cp, 1, true, "/opt/bin", args, false, false, record, &native));
    EXPECT_EQ(native.argv, "/opt/bin/Hello|a b|");
    EXPECT_EQ(native.classpath, "cp1");
  });
  // A second child process, because the first has already looked for java without finding it, and
  // the drivers keep such answers.
  in_fresh_process([&] {
    stub_world w;
    w.tool("java", kJavaStub);
    setenv("JAVA_HOME", "/jdk", 1);
    const char *cp[] = {"cp1"};
    const char *args[] = {"x", nullptr};
    run_record r;
    EXPECT_FALSE(execute_java_class("Hello", cp, 1, true, nullptr, args, false, false, record, &r));
    EXPECT_EQ(r.argv, "java|Hello|x");
    EXPECT_EQ(r.classpath, "cp1");
    EXPECT_FALSE(r.java_home_set) << "JAVA_HOME is out of the way while the VM runs";
    EXPECT_STREQ(getenv("JAVA_HOME"), "/jdk");
    // CLASSPATH was unset before the call, so it has to be unset again and not left as "cp1".
    EXPECT_EQ(getenv("CLASSPATH"), nullptr);
  });
}

TEST(CSharp, MonoCompilerAndRuntime) {
  in_fresh_process([&] {
    stub_world w;
    w.tool("mcs", kMcsStub);
    w.tool("mono", kMonoStub);
    // The suffix decides how a source is passed: names ending in ".resources" become -resource
    // options, even when the suffix is the whole name, and the others are compiled.
    const char *sources[] = {"-s.cs", "strings.resources", ".resources"};
    const char *libdirs[] = {"L1", "L2"};
    const char *libs[] = {"System.Xml"};
    std::string err = captured_stderr(
        [&] { EXPECT_FALSE(compile_csharp_class(sources, 3, libdirs, 2, libs, 1, "out.dll", true, true, false)); });
    EXPECT_EQ(err, "x.cs(1): warning: something\n") << "the last line, saying all went well, is dropped";
    EXPECT_NE(w.logged().find("mcs -target:library -out:out.dll -lib:L1 -lib:L2 -reference:System.Xml.dll -debug "
                              "./-s.cs -resource:strings.resources -resource:.resources\n"),
              std::string::npos)
        << w.logged();
    // Captured only to keep the stub's warning out of the test output.
    captured_stderr([&] { compile_csharp_class(sources, 1, nullptr, 0, nullptr, 0, "prog.DLL", false, false, false); });
    EXPECT_NE(w.logged().find("mcs -out:prog.DLL ./-s.cs\n"), std::string::npos) << "upper-case DLL is a program";

    setenv("MONO_PATH", "before", 1);
    const char *args[] = {"x", nullptr};
    run_record r;
    // The program name gets the same "./" as a source that begins with a dash. The library
    // directories go in front of the existing MONO_PATH, which is restored after the call.
    EXPECT_FALSE(execute_csharp_program("-prog.exe", libdirs, 2, args, false, false, record, &r));
    EXPECT_EQ(r.argv, "mono|./-prog.exe|x");
    EXPECT_EQ(r.mono_path, "L1:L2:before");
    EXPECT_STREQ(getenv("MONO_PATH"), "before");
  });
}

TEST(CSharp, ImpostorsAndClix) {
  in_fresh_process([&] {
    stub_world w;
    // Both compiler names exist on PATH, but what they print identifies them as other programs, so
    // the result must be the same as with no compiler at all.
    w.tool("mcs", kOtherMcsStub);
    w.tool("csc", kChickenCscStub);
    w.tool("clix", kClixStub);
    set_program_name("prog");
    const char *sources[] = {"a.cs"};
    std::string err = captured_stderr(
        [&] { EXPECT_TRUE(compile_csharp_class(sources, 1, nullptr, 0, nullptr, 0, "a.exe", false, false, false)); });
    EXPECT_EQ(err, "prog: C# compiler not found, try installing lingo-csharp\n");
    const char *libdirs[] = {"D"};
    const char *args[] = {nullptr};
    run_record r;
    // Copied into a string before the call, since the driver changes PATH and the pointer from
    // getenv may not keep the old value.
    std::string path_before = getenv("PATH");
    EXPECT_FALSE(execute_csharp_program("a.exe", libdirs, 1, args, false, false, record, &r));
    EXPECT_EQ(r.argv, "clix|a.exe");
    // For clix the library directories go in front of PATH, and only while the program runs.
    EXPECT_EQ(r.search_path, "D:" + path_before);
    EXPECT_EQ(getenv("PATH"), path_before);
  });
  // A world without stubs: the call fails before record is reached, and the last flag keeps the
  // error message back.
  in_fresh_process([&] {
    stub_world w;
    const char *args[] = {nullptr};
    run_record r;
    std::string err = captured_stderr(
        [&] { EXPECT_TRUE(execute_csharp_program("a.exe", nullptr, 0, args, false, true, record, &r)); });
    EXPECT_EQ(err, "") << "quiet";
  });
}
