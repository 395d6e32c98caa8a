// File names, backups, canonical names, links and the end-of-output checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "support.h"
#include "toolbase.h"

namespace {

struct scratch_dir : testsupport::scratch_dir {
  scratch_dir() : testsupport::scratch_dir("toolbase-files") {}
  void touch(const std::string &name) const { fclose(fopen((path() + "/" + name).c_str(), "w")); }
};

}  // namespace

TEST(Files, Names) {
  const char *bases[][2] = {
      {"dir/file.po", "file.po"}, {"a/b\\c", "b\\c"}, {"C:", "C:"}, {"/", "/"}, {"//", "/"}, {"dir/", ""}, {"", ""},
      {"plain", "plain"}};
  for (const auto &b : bases) EXPECT_STREQ(tarn_basename(b[0]), b[1]) << b[0];
  EXPECT_EQ(take(concatenated_filename(".", "x", ".po")), "x.po");
  EXPECT_EQ(take(concatenated_filename("d", "x", nullptr)), "d/x");
  EXPECT_EQ(take(concatenated_filename("d/", "x", nullptr)), "d/x");
  EXPECT_EQ(take(concatenated_filename("C:", "x", nullptr)), "C:/x") << "a drive letter is an ordinary name";
  EXPECT_EQ(take(concatenated_filename("", "x", nullptr)), "x");
  char buf[600];
  std::string long_name(255, 'n');
  snprintf(buf, sizeof buf, "dir/%s", long_name.c_str());
  addext(buf, ".~1~", '~');
  EXPECT_EQ(std::string(buf), "dir/" + std::string(254, 'n') + "~");
  snprintf(buf, sizeof buf, "%s", std::string(253, 'm').c_str());
  addext(buf, ".~1~", '~');
  EXPECT_EQ(std::string(buf), std::string(253, 'm') + "~");
  snprintf(buf, sizeof buf, "short");
  addext(buf, ".bak", '~');
  EXPECT_STREQ(buf, "short.bak");
}

TEST(Files, BackupNames) {
  scratch_dir d;
  std::string f = d.path() + "/f";
  EXPECT_EQ(take(find_backup_file_name(f.c_str(), 1)), f + "~");
  EXPECT_EQ(take(find_backup_file_name(f.c_str(), 2)), f + "~");
  EXPECT_EQ(take(find_backup_file_name(f.c_str(), 3)), f + ".~1~");
  d.touch("f.~2~");
  d.touch("f.~10~");
  d.touch("f.~3x~");
  d.touch("f.~99~x");
  d.touch("g.~50~");
  EXPECT_EQ(take(find_backup_file_name(f.c_str(), 3)), f + ".~11~");
  EXPECT_EQ(take(find_backup_file_name(f.c_str(), 2)), f + ".~11~");
}

TEST(Files, CanonicalNamesAndLinks) {
  scratch_dir d;
  std::filesystem::create_directories(d.path() + "/a/b");
  std::filesystem::create_directories(d.path() + "/a/c");
  std::string real = take(rpl_realpath((d.path() + "/a/./b/../c/").c_str(), nullptr));
  EXPECT_EQ(real, d.path() + "/a/c");
  errno = 0;
  EXPECT_EQ(rpl_realpath((d.path() + "/a/missing/x").c_str(), nullptr), nullptr);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(rpl_realpath("", nullptr), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(take(rpl_realpath("/..", nullptr)), "/");
  char fixed[PATH_MAX];
  EXPECT_EQ(rpl_realpath("/tmp/.", fixed), fixed);
  EXPECT_STREQ(fixed, "/tmp");

  std::string target(3000, 't');
  std::string link = d.path() + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(take(areadlink(link.c_str())), target);
  errno = 0;
  EXPECT_EQ(areadlink((d.path() + "/a").c_str()), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(xreadlink((d.path() + "/none").c_str()), nullptr);
}

TEST(Files, EndOfOutputChecks) {
  FILE *good = tmpfile();
  fputs("text", good);
  EXPECT_EQ(fwriteerror(good), 0);
  FILE *full = fopen("/dev/full", "w");
  if (full != nullptr) {
    setvbuf(full, nullptr, _IONBF, 0);
    fputs("x", full);
    errno = 0;
    EXPECT_EQ(fwriteerror(full), -1);
    EXPECT_EQ(errno, ENOSPC);
  }
  EXPECT_EXIT(
      {
        set_program_name("prog");
        freopen("/dev/full", "w", stdout);
        fputs("lost", stdout);
        close_stdout();
        exit(0);
      },
      testing::ExitedWithCode(1), "prog: write error: ");
  char buf[8];
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(full_write(fds[1], "abc", 3), 3u);
  EXPECT_EQ(safe_read(fds[0], buf, sizeof buf), 3u);
  close(fds[0]);
  close(fds[1]);
}

TEST(Files, CopyPreservingTimesAndMode) {
  scratch_dir d;
  std::string src = d.path() + "/src", dst = d.path() + "/dst";
  {
    FILE *f = fopen(src.c_str(), "w");
    std::string big(10000, 'q');
    fputs(big.c_str(), f);
    fclose(f);
  }
  struct timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
  utimensat(AT_FDCWD, src.c_str(), times, 0);
  chmod(src.c_str(), 0444);
  d.touch("dst");  // an existing destination is overwritten
  copy_file_preserving(src.c_str(), dst.c_str());
  struct stat s1, s2;
  stat(src.c_str(), &s1);
  stat(dst.c_str(), &s2);
  EXPECT_EQ(s2.st_size, 10000);
  EXPECT_EQ(s2.st_mode & 07777, 0444u) << "read-only once the contents are in";
  EXPECT_EQ(s2.st_mtim.tv_sec, s1.st_mtim.tv_sec);
  EXPECT_EQ(s2.st_mtim.tv_nsec, s1.st_mtim.tv_nsec);
  EXPECT_EQ(s2.st_atim.tv_nsec, times[0].tv_nsec) << "the access time from before the copy read the source";
  set_program_name("prog");
  std::string missing = d.path() + "/missing", never = d.path() + "/never";
  EXPECT_EXIT(copy_file_preserving(missing.c_str(), never.c_str()), testing::ExitedWithCode(1),
              "error while opening \".*/missing\" for reading");
  EXPECT_FALSE(std::filesystem::exists(never));
  EXPECT_EQ(file_has_acl(src.c_str(), &s1), 0);
  const char *prog = "msgfmt";
  EXPECT_EQ(find_in_path(prog), prog);

  EXPECT_EQ(set_acl(dst.c_str(), -1, 0640), 0);
  EXPECT_EQ(copy_acl(src.c_str(), -1, dst.c_str(), -1, 0600), 0);
  stat(dst.c_str(), &s2);
  EXPECT_EQ(s2.st_mode & 07777, 0600u);
  std::string err = captured_stderr([&] { EXPECT_EQ(set_acl(missing.c_str(), -1, 0600), -1); });
  EXPECT_EQ(err, "prog: setting permissions for `" + missing + "': " + strerror(ENOENT) + "\n");
  err = captured_stderr([&] { EXPECT_EQ(copy_acl(src.c_str(), -1, missing.c_str(), -1, 0600), -1); });
  EXPECT_EQ(err, "prog: preserving permissions for `" + missing + "': " + strerror(ENOENT) + "\n");
}
