// Exports the catalog tools call directly: the printf parser with the argument fetcher, as a positional
// formatter drives them; the C# runtimes' search paths; and the installed Java VM's version, against a
// stub VM on a test PATH.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "printf_parse.h"
#include "scratch_dir.h"
#include "support.h"
#include "toolbase.h"
#include "vernac.h"

// Exported by toolbase without a public declaration.
extern "C" int printf_parse(const char *format, printf_directives *d, printf_arguments *a);

namespace {

std::string text_of(const char *format, size_t start, size_t end) { return std::string(format + start, end - start); }

int fetch(printf_arguments *a, ...) {
  va_list args;
  va_start(args, a);
  int result = printf_fetchargs(args, a);
  va_end(args);
  return result;
}

TEST(PrintfParse, PositionalDirectivesTheirTextsAndArgumentKinds) {
  const char *format = "%2$s got %1$-8.3f%% of %3$*4$d";
  printf_directives d;
  printf_arguments a;
  ASSERT_EQ(printf_parse(format, &d, &a), 0);
  ASSERT_EQ(d.count, 4u);
  EXPECT_EQ(text_of(format, d.dir[0].dir_start, d.dir[0].dir_end), "%2$s");
  EXPECT_EQ(d.dir[0].conversion, 's');
  EXPECT_EQ(d.dir[0].arg_index, 1u);

  EXPECT_EQ(text_of(format, d.dir[1].dir_start, d.dir[1].dir_end), "%1$-8.3f");
  EXPECT_EQ(d.dir[1].flags, 2);  // '-'
  EXPECT_EQ(text_of(format, d.dir[1].width_start, d.dir[1].width_end), "8");
  EXPECT_EQ(text_of(format, d.dir[1].precision_start, d.dir[1].precision_end), ".3");
  EXPECT_EQ(d.dir[1].arg_index, 0u);

  EXPECT_EQ(d.dir[2].conversion, '%');
  EXPECT_EQ(d.dir[2].arg_index, ARG_NONE);

  EXPECT_EQ(text_of(format, d.dir[3].width_start, d.dir[3].width_end), "*");
  EXPECT_EQ(d.dir[3].width_arg_index, 3u);
  EXPECT_EQ(d.dir[3].arg_index, 2u);
  EXPECT_EQ(d.dir[4].dir_start, std::strlen(format)) << "the extra entry marks the end of the format";
  EXPECT_EQ(d.max_width_length, 1u);
  EXPECT_EQ(d.max_precision_length, 2u);

  ASSERT_EQ(a.count, 4u);
  EXPECT_EQ(a.arg[0].type, TYPE_DOUBLE);
  EXPECT_EQ(a.arg[1].type, TYPE_STRING);
  EXPECT_EQ(a.arg[2].type, TYPE_INT);
  EXPECT_EQ(a.arg[3].type, TYPE_INT);  // the '*' width

  ASSERT_EQ(fetch(&a, 99.5, static_cast<const char *>(nullptr), -7, 6), 0);
  EXPECT_EQ(a.arg[0].a.a_double, 99.5);
  EXPECT_STREQ(a.arg[1].a.a_string, "(NULL)");
  EXPECT_EQ(a.arg[2].a.a_int, -7);
  EXPECT_EQ(a.arg[3].a.a_int, 6);
}

TEST(PrintfParse, ArgumentNumberZeroAndUnusedNumbersAreRefused) {
  printf_directives d;
  printf_arguments a;
  errno = 0;
  EXPECT_EQ(printf_parse("%0$d", &d, &a), -1);
  EXPECT_EQ(errno, EINVAL);
  // Argument 1 is never used: the parse succeeds, the fetch cannot know its kind.
  ASSERT_EQ(printf_parse("%2$d", &d, &a), 0);
  ASSERT_EQ(a.count, 2u);
  EXPECT_EQ(a.arg[0].type, TYPE_NONE);
  EXPECT_EQ(fetch(&a, 1, 2), -1);
}

// The C# runtimes' library paths are built as a class path is: joined, then the variable's old value.
TEST(SearchPaths, MonoAndClixPathsJoinTheDirectoriesBeforeTheOldValue) {
  struct Case {
    const char *variable;
    char *(*build)(const char *const *, unsigned int, bool);
  };
  const char *dirs[] = {"L1", "L2"};
  std::string saved_path = getenv("PATH");
  for (const Case &c : {Case{"MONO_PATH", new_monopath}, Case{"PATH", new_clixpath}}) {
    SCOPED_TRACE(c.variable);
    unsetenv(c.variable);
    EXPECT_EQ(take(c.build(dirs, 2, false)), "L1:L2");
    setenv(c.variable, "old", 1);
    EXPECT_EQ(take(c.build(dirs, 2, false)), "L1:L2:old");
    EXPECT_EQ(take(c.build(dirs, 1, true)), "L1") << "the minimal flag leaves the old value out";
    EXPECT_EQ(take(c.build(nullptr, 0, false)), "old");
  }
  unsetenv("MONO_PATH");
  setenv("PATH", saved_path.c_str(), 1);
}

// The version helper's first output line, from the VM $JAVA names; null with no VM at all.
TEST(JavaVersion, FirstLineOfTheVersionHelperOrNullWithoutAVm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testsupport::scratch_dir root{"toolbase-javaversion"};
        std::string bin = root.path() + "/bin";
        std::filesystem::create_directory(bin);
        setenv("PATH", bin.c_str(), 1);
        unsetenv("CLASSPATH");
        {
          std::ofstream(bin + "/java")
              << "#!/bin/sh\n[ \"$1\" = javaversion ] && printf '1.5\\nsecond line\\n'\nexit 0\n";
        }
        chmod((bin + "/java").c_str(), 0755);
        setenv("JAVA", (bin + "/java").c_str(), 1);
        bool same = take(javaexec_version()) == "1.5";
        unsetenv("JAVA");
        std::filesystem::remove(bin + "/java");
        set_program_name("prog");
        std::string err;
        std::string none = "(unset)";
        err = captured_stderr([&] { none = take(javaexec_version()); });
        // Which check failed shows in the exit code; exit runs no destructor, so the folder goes first.
        int code = !same ? 2
                   : none != "(null)"
                       ? 3
                       : err == "prog: Java virtual machine not found, try installing lingo-java or set $JAVA\n" ? 0 : 4;
        std::filesystem::remove_all(root.path());
        exit(code);
      },
      testing::ExitedWithCode(0), "");
}

void destroy_never_set_up() {
  vernac_lock never = VERNAC_LOCK_INITIALIZER;
  vernac_lock_destroy(&never);
}

void destroy_while_held() {
  vernac_recursive_lock held;
  vernac_recursive_lock_init(&held);
  vernac_recursive_lock_lock(&held);
  vernac_recursive_lock_destroy(&held);
}

// Toolbase's own copy of the locks: a destroyed lock can be set up again; destroying one never set up, or a
// recursive lock still held, ends the process.
TEST(Locks, DestroyAfterUseAndTheMisusesThatEndTheProcess) {
  vernac_lock lock;
  vernac_lock_init(&lock);
  vernac_lock_lock(&lock);
  vernac_lock_unlock(&lock);
  vernac_lock_destroy(&lock);
  vernac_lock_init(&lock);
  vernac_lock_lock(&lock);
  vernac_lock_unlock(&lock);
  vernac_lock_destroy(&lock);

  vernac_recursive_lock rlock;
  vernac_recursive_lock_init(&rlock);
  vernac_recursive_lock_lock(&rlock);
  vernac_recursive_lock_lock(&rlock);
  vernac_recursive_lock_unlock(&rlock);
  vernac_recursive_lock_unlock(&rlock);
  vernac_recursive_lock_destroy(&rlock);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(destroy_never_set_up(), "");
  EXPECT_DEATH(destroy_while_held(), "");
}

}  // namespace
