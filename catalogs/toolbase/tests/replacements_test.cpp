// The small replacements and helpers the tools reach for: ASCII classes by the ASCII table, UTF-16 surrogate
// pairs, large short-lived buffers, the open calls, and temporary files opened, registered, let go and
// cleaned up one by one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "toolbase.h"

namespace {

TEST(AsciiClasses, ByTheAsciiTable) {
  for (int c = -1; c < 256; ++c) {
    EXPECT_EQ(c_isascii(c), c >= 0 && c < 128) << c;
    EXPECT_EQ(c_isblank(c), c == ' ' || c == '\t') << c;
    EXPECT_EQ(c_isprint(c), c >= 0x20 && c <= 0x7E) << c;
  }
}

TEST(Utf16, SurrogatePairsAndStrayUnits) {
  struct Case {
    uint16_t units[2];
    size_t n;
    ucs4_t want;
    int length;
  } cases[] = {{{0xD83D, 0xDE00}, 2, 0x1F600, 2}, {{0xD800, 0xDC00}, 2, 0x10000, 2}, {{0xDBFF, 0xDFFF}, 2, 0x10FFFF, 2},
               {{0xD83D, 0x0041}, 2, 0xFFFD, 1},  {{0xDE00, 0xD83D}, 2, 0xFFFD, 1},  {{0xD83D, 0}, 1, 0xFFFD, 1}};
  for (const Case &c : cases) {
    ucs4_t uc = 0;
    EXPECT_EQ(u16_mbtouc_unsafe_aux(&uc, c.units, c.n), c.length) << std::hex << c.units[0];
    EXPECT_EQ(uc, c.want) << std::hex << c.units[0];
  }
}

TEST(Buffers, LargeShortLivedBlocks) {
  char *big = static_cast<char *>(xmmalloca(100000));
  ASSERT_NE(big, nullptr);
  memset(big, 'x', 100000);  // the whole block is usable
  freea(big);
  freea(nullptr);
  char own[16];
  freea(own);  // not one of its blocks: nothing happens
}

TEST(OpenCalls, OpenAsTheCLibraryDoes) {
  const std::string path = testing::TempDir() + "toolbase_open_" + std::to_string(getpid());
  FILE *f = rpl_fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("abc", f);
  fclose(f);
  const int fd = rpl_open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  EXPECT_EQ(read(fd, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  close(fd);
  const int created = rpl_open((path + ".new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(created, 0) << "the mode argument is passed on";
  close(created);
  struct stat st;
  ASSERT_EQ(stat((path + ".new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(rpl_fopen("/nonexistent/dir/x", "r"), nullptr);
  FILE *null = rpl_fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr) << "the null device opens";
  fclose(null);
  void *grown = rpl_realloc(nullptr, 10);
  ASSERT_NE(grown, nullptr);
  grown = rpl_realloc(grown, 1000);
  ASSERT_NE(grown, nullptr);
  free(grown);
  unlink(path.c_str());
  unlink((path + ".new").c_str());
}

bool exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(TempFiles, OpenedRegisteredAndCleanedOneByOne) {
  temp_dir *dir = create_temp_dir("tbrep", nullptr, false);
  ASSERT_NE(dir, nullptr);
  const std::string base = dir->dir_name;
  const std::string kept = base + "/kept", removed = base + "/removed", sub = base + "/sub";

  register_temp_file(dir, kept.c_str());
  const int fd = open_temp(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "k", 1), 1);
  EXPECT_EQ(close_temp(fd), 0);
  unregister_temp_file(dir, kept.c_str());  // no longer the directory's to remove

  register_temp_file(dir, removed.c_str());
  FILE *fp = fopen_temp(removed.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  fputs("r", fp);
  EXPECT_EQ(fclose_temp(fp), 0);
  EXPECT_TRUE(exists(removed));
  EXPECT_EQ(cleanup_temp_file(dir, removed.c_str()), 0);
  EXPECT_FALSE(exists(removed));

  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  register_temp_subdir(dir, sub.c_str());
  EXPECT_EQ(cleanup_temp_subdir(dir, sub.c_str()), 0);
  EXPECT_FALSE(exists(sub));
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  register_temp_subdir(dir, sub.c_str());
  unregister_temp_subdir(dir, sub.c_str());

  // The directory's clean-up leaves what was let go; it fails only because they remain in it.
  cleanup_temp_dir(dir);
  EXPECT_TRUE(exists(kept));
  EXPECT_TRUE(exists(sub));
  unlink(kept.c_str());
  rmdir(sub.c_str());
  rmdir(base.c_str());
}

}  // namespace

namespace {

struct Pool {
  int chunks = 0, frees = 0;
};
void *pool_chunk(void *arg, size_t n) {
  ++static_cast<Pool *>(arg)->chunks;
  return malloc(n);
}
void pool_free(void *arg, void *p) {
  ++static_cast<Pool *>(arg)->frees;
  free(p);
}

// An obstack whose chunk functions take the caller's argument: every chunk comes from them and goes back.
TEST(Obstacks, ChunkFunctionsWithTheirArgument) {
  Pool pool;
  struct obstack h;
  ASSERT_EQ(toolbase_obstack_begin_1(&h, 256, 0, pool_chunk, pool_free, &pool), 1);
  EXPECT_EQ(pool.chunks, 1);
  std::string big(1000, 'q');
  char *copy = static_cast<char *>(obstack_copy(&h, big.c_str(), big.size() + 1));
  EXPECT_STREQ(copy, big.c_str());
  EXPECT_GE(pool.chunks, 2) << "a bigger object took a new chunk";
  EXPECT_EQ(toolbase_obstack_allocated_p(&h, copy), 1);
  obstack_free(&h, nullptr);  // everything
  EXPECT_EQ(pool.frees, pool.chunks);
}

// Long options given with a single dash, as the long-only scanner takes them; a single letter that is no
// long option's prefix stays a short option.
TEST(Options, LongOptionsWithOneDash) {
  const struct option longopts[] = {
      {"verbose", no_argument, nullptr, 'v'}, {"output", required_argument, nullptr, 'o'}, {nullptr, 0, nullptr, 0}};
  char a0[] = "prog", a1[] = "-verbose", a2[] = "-output=x.po", a3[] = "-q", a4[] = "file";
  char *argv[] = {a0, a1, a2, a3, a4, nullptr};
  rpl_optind = 0;
  rpl_opterr = 0;
  int index = -1;
  EXPECT_EQ(rpl_getopt_long_only(5, argv, "qo:", longopts, &index), 'v');
  EXPECT_EQ(index, 0);
  EXPECT_EQ(rpl_getopt_long_only(5, argv, "qo:", longopts, &index), 'o');
  EXPECT_STREQ(rpl_optarg, "x.po");
  EXPECT_EQ(rpl_getopt_long_only(5, argv, "qo:", longopts, &index), 'q');
  EXPECT_EQ(rpl_getopt_long_only(5, argv, "qo:", longopts, &index), -1);
  EXPECT_STREQ(argv[rpl_optind], "file");
}

}  // namespace
