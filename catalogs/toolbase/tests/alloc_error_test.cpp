// Allocation that never returns null, the error reporters' exact output, and the program name.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support.h"
#include "toolbase.h"

// Checks that the allocators return usable memory or end the process, and compares what the error
// reporters print, count and exit with. The reporters depend on process-wide settings such as the
// program name, the message counter and the hook, so the tests set the name they expect and put
// changed switches back. Cases that exit run in a child process through EXPECT_EXIT and leave this
// process's state alone.
TEST(Alloc, NeverNull) {
  void *zero = xmalloc(0);
  ASSERT_NE(zero, nullptr);
  void *fresh = xrealloc(zero, 0);
  ASSERT_NE(fresh, nullptr);
  free(fresh);
  char *grown = static_cast<char *>(xrealloc(nullptr, 10));
  memcpy(grown, "123456789", 10);
  grown = static_cast<char *>(xrealloc(grown, 100000));
  EXPECT_STREQ(grown, "123456789");
  free(grown);
  unsigned char *z = static_cast<unsigned char *>(xzalloc(64));
  for (int i = 0; i < 64; i++) EXPECT_EQ(z[i], 0);
  free(z);
  char *copy = xstrdup("copy me");
  EXPECT_STREQ(copy, "copy me");
  free(copy);
  void *none = xcalloc(0, 8);
  EXPECT_NE(none, nullptr);
  free(none);
}

TEST(Alloc, ExhaustionEndsTheProcess) {
  set_program_name("prog");
  // The product is 2 to the power 65, which wraps to 0 in 64 bits: without an overflow check this
  // would pass as a request for no bytes.
  EXPECT_EXIT(xnmalloc(uint64_t{1} << 62, 8), testing::ExitedWithCode(1), "^prog: memory exhausted\n$");
  xmalloc_exit_failure = 3;
  EXPECT_EXIT(xalloc_die(), testing::ExitedWithCode(3), "memory exhausted");
  xmalloc_exit_failure = 1;
}

TEST(Error, ReportsAndCounts) {
  set_program_name("prog");
  // The counter belongs to the whole process, so it is compared with its value at the start, not
  // with a fixed number.
  unsigned int count = error_message_count;
  std::string out = captured_stderr([] { error(0, ENOENT, "cannot open %s", "x"); });
  EXPECT_EQ(out, std::string("prog: cannot open x: ") + strerror(ENOENT) + "\n");
  EXPECT_EQ(error_message_count, count + 1);
  EXPECT_EQ(captured_stderr([] { error(0, 0, "%2$s then %1$s", "one", "two"); }), "prog: two then one\n");
  EXPECT_EXIT(error(4, 0, "fatal"), testing::ExitedWithCode(4), "^prog: fatal\n$");
  // The hook replaces the whole "prog: " prefix, separator included.
  toolbase_error_print_progname = [] { fputs("[hook] ", stderr); };
  EXPECT_EQ(captured_stderr([] { error(0, 0, "m"); }), "[hook] m\n");
  toolbase_error_print_progname = nullptr;
}

TEST(Error, AtLine) {
  set_program_name("tool");
  EXPECT_EQ(captured_stderr([] { error_at_line(0, 0, "input.po", 12, "text"); }), "tool:input.po:12: text\n");
  // Without a file name the line number is left out too.
  EXPECT_EQ(captured_stderr([] { error_at_line(0, 0, nullptr, 5, "m"); }), "tool: m\n");
  unsigned int count = error_message_count;
  error_one_per_line = 1;
  std::string twice = captured_stderr([] {
    error_at_line(0, 0, "a.po", 3, "m");
    error_at_line(0, 0, "a.po", 3, "m");
  });
  EXPECT_EQ(twice, "tool:a.po:3: m\n");
  EXPECT_EQ(error_message_count, count + 1);
  std::string between = captured_stderr([] {
    error_at_line(0, 0, "a.po", 4, "m");
    error_at_line(0, 0, "a.po", 3, "m");
  });
  EXPECT_EQ(between, "tool:a.po:4: m\ntool:a.po:3: m\n");
  // A suppressed report does not end the process either.
  error_at_line(9, 0, "a.po", 3, "m");
  error_one_per_line = 0;
}

TEST(Error, ProgramName) {
  // The directory is dropped only after "/.libs/" or before an "lt-" prefix. A leading ".libs/"
  // without a slash before it does not count, nor do backslashes.
  const char *cases[][2] = {{"lt-x", "x"},
                            {"a/.libs/x", "x"},
                            {"/.libs/x", "x"},
                            {".libs/x", ".libs/x"},
                            {"/x/.libs/lt-tool", "tool"},
                            {"/x/bin/lt-tool", "tool"},
                            {"c:\\bin\\tool", "c:\\bin\\tool"},
                            {"/usr/bin/msgfmt", "/usr/bin/msgfmt"}};
  for (const auto &c : cases) {
    set_program_name(c[0]);
    EXPECT_STREQ(program_name, c[1]) << c[0];
  }
  set_program_name("p");
  error_with_progname = true;
  EXPECT_EQ(captured_stderr([] { maybe_print_progname(); }), "p: ");
  error_with_progname = false;
  EXPECT_EQ(captured_stderr([] { maybe_print_progname(); }), "");
  error_with_progname = true;
}

TEST(Error, Multiline) {
  set_program_name("p");
  error_with_progname = true;
  // Later lines are indented by the width of the whole prefix: "p: " and "warning: " make 3 + 9 =
  // 12.
  EXPECT_EQ(captured_stderr([] { multiline_warning(xstrdup("warning: "), xstrdup("line1\nline2\n")); }),
            "p: warning: line1\n" + std::string(12, ' ') + "line2\n");
  // With no prefix, every line takes the indentation left by the previous call, so this check
  // depends on the one above.
  EXPECT_EQ(captured_stderr([] { multiline_warning(nullptr, xstrdup("x\ny")); }),
            std::string(12, ' ') + "x\n" + std::string(12, ' ') + "y");
  error_with_progname = false;
  unsigned int count = error_message_count;
  EXPECT_EQ(captured_stderr([] { multiline_error(xstrdup("warning: "), xstrdup("a\nb\n")); }),
            "warning: a\n" + std::string(9, ' ') + "b\n");
  // Two lines of text still count as one error.
  EXPECT_EQ(error_message_count, count + 1);
  error_with_progname = true;
}
