// Temporary directories and files: names, slots, clean-up on request and on a fatal signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "toolbase.h"

namespace fs = std::filesystem;

// Checks how temporary names are built, then how directories and their registered contents are
// removed, first on request and then by a fatal signal. Names are made in two steps: path_search
// writes a template ending in six X, and gen_tempname replaces them and opens the file. Registered
// entries are kept with their temp_dir, and clean-up works from them.
TEST(TempFiles, PathSearchAndNames) {
  char buf[256];
  // A value from the caller's environment would change which directory the fallback below picks.
  unsetenv("TMPDIR");
  // The trailing slashes are dropped and the prefix is cut to five characters.
  ASSERT_EQ(path_search(buf, sizeof buf, "/tmp//", "abcdefg", false), 0);
  EXPECT_STREQ(buf, "/tmp/abcdeXXXXXX");
  ASSERT_EQ(path_search(buf, sizeof buf, "/tmp", "", false), 0);
  EXPECT_STREQ(buf, "/tmp/fileXXXXXX");
  // Directory, prefix, separator, six X and the terminator must fit.
  errno = 0;
  // The name needs 4 + 1 + 3 + 6 + 1 = 15 bytes; 14 is one too few, and 15 below is just enough.
  EXPECT_EQ(path_search(buf, 4 + 3 + 7, "/tmp", "abc", false), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(path_search(buf, 4 + 3 + 8, "/tmp", "abc", false), 0);
  ASSERT_EQ(path_search(buf, sizeof buf, "/no/such/dir", "p", true), 0);
  EXPECT_STREQ(buf, "/tmp/pXXXXXX") << "an absent directory falls back on /tmp";
  // The root directory also shows that no second slash is added.
  setenv("TMPDIR", "/", 1);
  ASSERT_EQ(path_search(buf, sizeof buf, nullptr, "q", true), 0);
  EXPECT_STREQ(buf, "/qXXXXXX");
  unsetenv("TMPDIR");

  // Only five X: the template is refused and left unchanged.
  char five[] = "/tmp/nameXXXXX";
  errno = 0;
  EXPECT_EQ(gen_tempname(five, 2), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_STREQ(five, "/tmp/nameXXXXX");
  // A writable array, because the name is filled in place and unlink needs the final one.
  char file[] = "/tmp/toolbase-genXXXXXX";
  int fd = gen_tempname(file, 0);
  ASSERT_GE(fd, 0);
  struct stat st;
  fstat(fd, &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
  unlink(file);
}

TEST(TempFiles, DirectoriesAndTheirContents) {
  temp_dir *a = create_temp_dir("tb", nullptr, true);
  temp_dir *b = create_temp_dir("tb", nullptr, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STRNE(a->dir_name, b->dir_name);
  struct stat st;
  stat(a->dir_name, &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string sub = std::string(a->dir_name) + "/sub", inner = sub + "/f", never = std::string(a->dir_name) + "/never";
  // Registered before it is made, so that a signal in between cannot leave it behind unrecorded.
  register_temp_subdir(a, sub.c_str());
  fs::create_directory(sub);
  register_temp_file(a, inner.c_str());
  // Registering the same path again must not add a second entry.
  register_temp_file(a, inner.c_str());
  EXPECT_EQ(gl_list_size(a->files), 1u);
  FILE *f = fopen_temp(inner.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  EXPECT_EQ(fwriteerror_temp(f), 0);
  register_temp_file(a, never.c_str());  // registered, never made: not an error
  // Copied because the clean-up ends the use of a, and the name is still needed after it.
  std::string a_name = a->dir_name;
  EXPECT_EQ(cleanup_temp_dir(a), 0);
  EXPECT_FALSE(fs::exists(a_name));
  temp_dir *c = create_temp_dir("tb", nullptr, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(cleanup_temp_dir(c), 0);
  EXPECT_EQ(cleanup_temp_dir(b), 0);
  EXPECT_DEATH(close_temp(12345), "");
}

TEST(TempFiles, FatalSignalRemovesEverything) {
  // The child tells the parent its directory's name through this pipe, since it will die by the
  // signal.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    temp_dir *d = create_temp_dir("sig", nullptr, false);
    std::string sub = std::string(d->dir_name) + "/sub", file = sub + "/f";
    register_temp_subdir(d, sub.c_str());
    mkdir(sub.c_str(), 0700);
    register_temp_file(d, file.c_str());
    // The descriptor stays open, so the clean-up meets a file still in use.
    int fd = open_temp(file.c_str(), O_WRONLY | O_CREAT, 0600);
    (void)fd;
    std::string name = d->dir_name;
    ssize_t n = write(fds[1], name.c_str(), name.size());
    (void)n;
    close(fds[1]);
    raise(SIGINT);
    // Reached only if the signal does not end the child; the WIFSIGNALED check then fails.
    _exit(0);
  }
  // With this end still open here, the read would wait forever if the child died before writing.
  close(fds[1]);
  char buf[512] = {};
  // One byte is held back so that the zeroed buffer always ends the name.
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status;
  // The child must be gone before the directory is looked for, as its clean-up may still be
  // running.
  waitpid(pid, &status, 0);
  ASSERT_GT(n, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_FALSE(fs::exists(buf)) << buf;
}
