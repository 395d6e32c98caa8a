// The stream classes: the instance test over the class model, and the descriptor stream's buffering.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support.h"
#include "toolbase.h"

namespace {

// Checks the stream objects through their calls and visible fields. One case compares type
// descriptors and vtables, one sets the file size after each write against the 4096-byte buffer,
// and one lets a write to a broken pipe end a child process. The size comes from fstat, so it
// counts bytes handed to the kernel and not those the stream still holds.
off_t size_of(int fd) {
  struct stat st;
  fstat(fd, &st);
  return st.st_size;
}

}  // namespace

TEST(Ostream, ClassModel) {
  file_ostream_t f = file_ostream_create(stdout);
  fd_ostream_t d = fd_ostream_create(1, "standard output", false);
  for (ostream_t s : {reinterpret_cast<ostream_t>(f), reinterpret_cast<ostream_t>(d)}) {
    // The last argument goes with the class asked about: 2 for ostream and 3 for a class right
    // below it.
    EXPECT_TRUE(ostream_is_instance_of(s, &ostream_typeinfo, 2));
    EXPECT_FALSE(is_instance_of_styled_ostream(s));
  }
  EXPECT_TRUE(ostream_is_instance_of(reinterpret_cast<ostream_t>(f), &file_ostream_typeinfo, 3));
  EXPECT_FALSE(ostream_is_instance_of(reinterpret_cast<ostream_t>(f), &fd_ostream_typeinfo, 3));
  EXPECT_STREQ(file_ostream_typeinfo.classname, "file_ostream");
  EXPECT_EQ(styled_ostream_vtable.superclasses_length, 3u);
  EXPECT_EQ(styled_ostream_vtable.superclasses[0], &styled_ostream_typeinfo);
  EXPECT_EQ(fd_ostream_vtable.instance_size, sizeof(struct fd_ostream_representation));
  ostream_free(reinterpret_cast<ostream_t>(f));
  ostream_free(reinterpret_cast<ostream_t>(d));
  // The death check runs in a child process, and the empty pattern accepts any message.
  EXPECT_DEATH(ostream__flush(nullptr), "");
}

TEST(Ostream, DescriptorBuffering) {
  int fd = unnamed_temp_fd();
  ostream_t s = reinterpret_cast<ostream_t>(fd_ostream_create(fd, "temp", true));
  std::string block(1000, 'a');
  for (int i = 0; i < 3; i++) ostream_write_mem(s, block.data(), block.size());
  EXPECT_EQ(size_of(fd), 0) << "three writes of 1000 bytes stay in the buffer";
  std::string two(2000, 'b');
  // 3000 bytes held and 2000 new make 5000: one full buffer of 4096 goes out and 904 stay.
  ostream_write_mem(s, two.data(), two.size());
  EXPECT_EQ(size_of(fd), 4096);
  EXPECT_EQ(reinterpret_cast<fd_ostream_t>(s)->avail, 4096u - 904u);
  // An empty write must add nothing, so the flush brings out just the 904 bytes left.
  ostream_write_mem(s, "", 0);
  ostream_flush(s);
  EXPECT_EQ(size_of(fd), 5000);
  ostream_free(s);
  EXPECT_EQ(size_of(fd), 5000);
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor stays open";

  int big = unnamed_temp_fd();
  s = reinterpret_cast<ostream_t>(fd_ostream_create(big, "temp", true));
  std::string ten(10000, 'c');
  // 10000 is two buffers of 4096 and 1808 left over, so 8192 bytes are in the file at once.
  ostream_write_mem(s, ten.data(), ten.size());
  EXPECT_EQ(size_of(big), 8192);
  EXPECT_EQ(reinterpret_cast<fd_ostream_t>(s)->avail, 4096u - 1808u);
  ostream_write_str(s, "end");
  // Freeing writes out what is held: 8192 + 1808 + 3 = 10003.
  ostream_free(s);
  EXPECT_EQ(size_of(big), 10003);
  close(fd);
  close(big);
}

TEST(Ostream, WriteErrorEndsTheProcess) {
  set_program_name("prog");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // Without this the signal would kill the child before the failed write could be reported with
  // exit code 1.
  signal(SIGPIPE, SIG_IGN);
  ostream_t s = reinterpret_cast<ostream_t>(fd_ostream_create(fds[1], "the pipe", false));
  EXPECT_EXIT(ostream_write_str(s, "x"), testing::ExitedWithCode(1), "^prog: error writing to the pipe: ");
  ostream_free(s);
  close(fds[1]);
}
