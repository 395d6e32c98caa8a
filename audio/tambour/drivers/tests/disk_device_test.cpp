// Both device drivers through SDL's disk audio driver, which writes what the device plays to a file: after
// the leading silence SDL plays before the song starts, the file holds the PCM of a no-sound pull.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/device_song.h"

namespace {

std::string output_file() { return std::string(TEST_BINARY_DIR) + "/disk_device_" + std::to_string(getpid()); }

long file_bytes(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

std::vector<uint8_t> read_file(const std::string &path) {
  std::vector<uint8_t> bytes;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

size_t first_sound(const std::vector<uint8_t> &pcm) {
  size_t i = 0;
  while (i < pcm.size() && pcm[i] == 0) ++i;
  return i & ~size_t{3};  // whole 16-bit stereo frames
}

class DiskDevice : public ::testing::TestWithParam<Tambour_Driver *> {
 protected:
  void SetUp() override {
    path_ = output_file();
    // Before SDL's audio starts in this process; the slow writes keep the test far from any deadline.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "20", 1);
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_P(DiskDevice, WritesTheSongsPcm) {
  constexpr size_t wanted = 8 * 16384;
  std::vector<uint8_t> expected = device_song::reference_pcm(wanted, 8);
  ASSERT_EQ(expected.size(), wanted);
  ASSERT_EQ(device_song::start(GetParam(), "buffer=14"), 0) << Tambour_errno;
  std::vector<uint8_t> song = device_song::module_bytes();
  Tambour_Module *module = Player_LoadMem(song.data(), static_cast<int>(song.size()), 64, 0);
  ASSERT_NE(module, nullptr);
  Player_Start(module);
  // Leading silence, the song, and room for what stdio still holds back.
  while (file_bytes(path_) < static_cast<long>(wanted + 4 * 65536)) {
    Tambour_Update();
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
  Player_Stop();
  Player_Free(module);
  Tambour_Exit();
  std::vector<uint8_t> heard = read_file(path_);
  ASSERT_GE(first_sound(heard), first_sound(expected));
  size_t offset = first_sound(heard) - first_sound(expected);
  ASSERT_GE(heard.size(), offset + wanted);
  size_t same = 0;
  while (same < wanted && heard[offset + same] == expected[same]) ++same;
  EXPECT_EQ(same, wanted);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DiskDevice, ::testing::Values(&drv_ds, &drv_win),
                         [](const auto &info) { return std::string(info.param->alias); });

}  // namespace
