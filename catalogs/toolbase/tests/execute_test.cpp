// Child processes: arguments verbatim, the caller's descriptors untouched and none leaked, exit codes,
// signals and start failures, the three pipe forms, and slaves terminated when the caller exits.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "toolbase.h"

namespace {

// Starts real child processes and checks what they receive, what they return and what they leave
// behind in the caller. A small helper builds each argument vector, and two others take a count of
// open descriptors and the identity of a descriptor's file, to be compared before and after. Tests
// that read a pipe drain it before they wait for the child, since a child blocked on a full pipe
// would never exit. The last test needs a process of its own, because the behaviour it checks
// happens at exit.
struct args {
  std::vector<std::string> words;
  std::vector<char *> ptrs;
  args(std::initializer_list<std::string> w) : words(w) {
    // The pointers lead into the strings of words, which must therefore not change afterwards. A
    // copied object would still point into the original's strings.
    for (auto &s : words) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  char **argv() { return ptrs.data(); }
};

// The count includes the entries "." and ".." and the descriptor opened for the listing itself. It
// is useful only for comparison with another call, where these cancel out.
size_t open_descriptors() {
  size_t n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) n++;
  closedir(d);
  return n;
}

ino_t inode_of(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(Execute, ArgumentsVerbatim) {
  // The word after the script becomes $0, so the loop prints only the arguments that follow, each
  // in brackets. The empty one must show up as [].
  args a{"sh",
         "-c",
         "for a; do printf '[%s]' \"$a\"; done",
         "sh",
         "with \"quotes\"",
         "two  spaces",
         "back\\slash\\",
         "",
         "caf\xc3\xa9",
         "'single'",
         "$HOME",
         "*"};
  int fd[1];
  pid_t child = create_pipe_in("sh", "/bin/sh", a.argv(), nullptr, false, false, true, fd);
  ASSERT_GT(child, 0);
  std::string out = read_to_end(fd[0]);
  close(fd[0]);
  EXPECT_EQ(wait_subprocess(child, "sh", false, false, false, true), 0);
  EXPECT_EQ(out, "[with \"quotes\"][two  spaces][back\\slash\\][][caf\xc3\xa9]['single'][$HOME][*]");
}

TEST(Execute, ExitCodesAndFailures) {
  set_program_name("prog");
  // Taken before the first child starts, so that the comparison at the end covers every call in
  // the test, failures included.
  size_t before = open_descriptors();
  ino_t in0 = inode_of(0), in1 = inode_of(1), in2 = inode_of(2);
  args three{"sh", "-c", "exit 3"};
  EXPECT_EQ(execute("sh", "sh", three.argv(), false, true, true, true, false, false), 3);
  args missing{"no-such-program-here"};
  std::string err = captured_stderr([&] {
    // The two calls for the missing program differ in one flag: with it set, the failure shows
    // only in the return value 127.
    EXPECT_EQ(execute("missing", "no-such-program-here", missing.argv(), false, false, false, true, false, false), 127);
  });
  EXPECT_EQ(err, "") << "silent with null_stderr";
  err = captured_stderr([&] {
    EXPECT_EQ(execute("missing", "no-such-program-here", missing.argv(), false, false, false, false, false, false),
              127);
  });
  EXPECT_EQ(err, "prog: missing subprocess failed: " + std::string(strerror(ENOENT)) + "\n");
  // A child that exits with 127 itself is reported as a failure too, but without a system error
  // text, as the child did start.
  args exit127{"sh", "-c", "exit 127"};
  err = captured_stderr(
      [&] { EXPECT_EQ(execute("child", "sh", exit127.argv(), false, true, true, true, false, false), 127); });
  EXPECT_EQ(err, "");
  err = captured_stderr(
      [&] { EXPECT_EQ(execute("child", "sh", exit127.argv(), false, true, true, false, false, false), 127); });
  EXPECT_EQ(err, "prog: child subprocess failed\n");
  args killed{"sh", "-c", "kill -TERM $$"};
  err = captured_stderr(
      [&] { EXPECT_EQ(execute("child", "sh", killed.argv(), false, true, true, false, false, false), 127); });
  EXPECT_EQ(err, "prog: child subprocess got fatal signal 15\n");
  args piped{"sh", "-c", "kill -PIPE $$"};
  // With the first flag set, death by SIGPIPE counts as success.
  EXPECT_EQ(execute("child", "sh", piped.argv(), true, true, true, false, false, false), 0);
  EXPECT_EXIT(execute("missing", "no-such-program-here", missing.argv(), false, false, false, false, false, true),
              testing::ExitedWithCode(1), "missing subprocess failed");

  // A child that writes to all three: the caller's descriptors are still the same files afterwards.
  args noisy{"sh", "-c", "echo out; echo err >&2; cat"};
  EXPECT_EQ(execute("noisy", "sh", noisy.argv(), false, true, true, true, true, false), 0);
  EXPECT_EQ(inode_of(0), in0);
  EXPECT_EQ(inode_of(1), in1);
  EXPECT_EQ(inode_of(2), in2);
  EXPECT_EQ(open_descriptors(), before) << "no descriptor leaked";
}

TEST(Execute, Pipes) {
  size_t before = open_descriptors();
  args cat{"cat"};
  int fd[2];
  pid_t child = create_pipe_bidi("cat", "cat", cat.argv(), false, false, true, fd);
  ASSERT_GT(child, 0);
  ASSERT_EQ(write(fd[1], "echo\n", 5), 5);
  // cat ends only when its input does, so this end must be closed before reading to the end, or
  // both sides would wait for each other.
  close(fd[1]);
  EXPECT_EQ(read_to_end(fd[0]), "echo\n");
  close(fd[0]);
  EXPECT_EQ(wait_subprocess(child, "cat", false, false, false, true), 0);

  char path[] = "/tmp/toolbase-exec-XXXXXX";
  close(mkstemp(path));
  child = create_pipe_out("cat", "cat", cat.argv(), path, false, false, true, fd);
  ASSERT_GT(child, 0);
  // For an output pipe the single descriptor is the writing end.
  ASSERT_EQ(write(fd[0], "to the file", 11), 11);
  close(fd[0]);
  // Once the child has been waited for, cat has written everything, so the file can be read.
  EXPECT_EQ(wait_subprocess(child, "cat", false, false, false, true), 0);
  int file = open(path, O_RDONLY);
  EXPECT_EQ(read_to_end(file), "to the file");
  close(file);

  child = create_pipe_in("cat", "cat", cat.argv(), path, false, false, true, fd);
  EXPECT_EQ(read_to_end(fd[0]), "to the file");
  close(fd[0]);
  EXPECT_EQ(wait_subprocess(child, "cat", false, false, false, true), 0);
  unlink(path);

  set_program_name("prog");
  // The input file cannot be opened, so no child is returned and the descriptor array is not used
  // afterwards.
  std::string err = captured_stderr(
      [&] { EXPECT_EQ(create_pipe_in("cat", "cat", cat.argv(), "/nonexistent/input", false, false, false, fd), -1); });
  EXPECT_NE(err.find("prog: cat subprocess failed"), std::string::npos) << err;
  EXPECT_EQ(open_descriptors(), before) << "no descriptor leaked";
}

TEST(Execute, SlavesEndWithTheCaller) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t caller = fork();
  if (caller == 0) {
    args sleeper{"sleep", "30"};
    pid_t children[40];
    int fd[1];
    // Beyond the 32 entries of the static list; one collected, so not terminated later.
    for (pid_t &c : children) {
      // The flag that is true here and false in the other tests registers the child as a slave, to
      // be terminated with its caller.
      c = create_pipe_in("sleep", "sleep", sleeper.argv(), nullptr, false, true, true, fd);
      close(fd[0]);
    }
    kill(children[0], SIGKILL);
    // Collecting the killed child takes it off the list, so the checks below start at index 1.
    wait_subprocess(children[0], "sleep", false, true, true, false);
    // The 160 bytes of process ids fit into one atomic pipe write, so the parent gets them with
    // one read.
    if (write(report[1], children, sizeof children) != sizeof children) _exit(2);
    // The slaves are terminated by work done at normal exit, which _exit would skip.
    exit(0);
  }
  close(report[1]);
  pid_t children[40];
  ASSERT_EQ(read(report[0], children, sizeof children), static_cast<ssize_t>(sizeof children));
  close(report[0]);
  int status;
  // The caller must have ended before its slaves are checked.
  ASSERT_EQ(waitpid(caller, &status, 0), caller);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 1; i < 40; i++) {
    bool gone = false;
    for (int tries = 0; tries < 200 && !gone; tries++) {
      // Signal 0 only asks whether the process exists. It may take a moment to disappear, so each
      // gets up to 200 tries 10 ms apart, about 2 seconds, against the 30 that sleep would last.
      gone = kill(children[i], 0) != 0;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "slave " << i << " outlived its caller";
  }
}
