// The raw, WAV and standard-output drivers write exactly the PCM a no-sound pull gives, under headers that
// say what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module_writer/mod.h"
#include "real_files.h"
#include "scratch_dir.h"
#include "tambour.h"

namespace {

// Builds a two-order song that plays pattern 0 twice. A note falls on each fourth row and moves on
// one channel each time: row 4 gives cell 4 * 4 + 1 = 17, which is channel 1. The period drops
// with the row, from 428 down to 368 at row 60.
std::vector<uint8_t> module_bytes() {
  mod_writer::module m;
  m.orders = {0, 0};
  m.patterns = {mod_writer::empty_pattern(4)};
  for (int r = 0; r < 64; r += 4)
    m.patterns[0][static_cast<size_t>(r * 4 + (r / 4) % 4)] = {static_cast<uint16_t>(428 - r), 1, 0, 0};
  mod_writer::sample s;
  // 13 and 200 share no factor, so the 200 bytes take each value from -100 to 99 once; i = 16
  // gives 208 % 200 - 100 = -92.
  for (int i = 0; i < 200; ++i) s.data.push_back(static_cast<int8_t>((i * 13) % 200 - 100));
  s.repeat_start = 10;
  s.repeat_length = 80;
  m.samples.push_back(s);
  return mod_writer::write(m);
}

// What read_riff found in a header. The zero defaults stay when the file is too short, so the
// caller's comparisons then fail instead of using unset values.
struct riff {
  uint16_t tag = 0, channels = 0, block = 0, bits = 0;
  uint32_t riff_size = 0, rate = 0, byte_rate = 0, data_size = 0;
  std::vector<uint8_t> data;
};

// Reads a little-endian number from its last byte down: 22 56 00 00 (hex) becomes 0x5622, or
// 22050. It checks no bounds, so the caller must know that at + bytes lies inside the vector.
uint32_t le(const std::vector<uint8_t> &b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// A plain reader of the canonical 44-byte WAV header and its data.
riff read_riff(const std::vector<uint8_t> &b) {
  riff r;
  EXPECT_GE(b.size(), 44u);
  // EXPECT_GE records a failure but does not leave the function, so this return is what keeps the
  // reads below inside the buffer.
  if (b.size() < 44) return r;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // Eight bytes cover the form type and the id of the chunk after it, whose fourth character is a
  // space.
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  r.riff_size = le(b, 4, 4);
  r.tag = static_cast<uint16_t>(le(b, 20, 2));
  r.channels = static_cast<uint16_t>(le(b, 22, 2));
  r.rate = le(b, 24, 4);
  r.byte_rate = le(b, 28, 4);
  r.block = static_cast<uint16_t>(le(b, 32, 2));
  r.bits = static_cast<uint16_t>(le(b, 34, 2));
  r.data_size = le(b, 40, 4);
  r.data.assign(b.begin() + 44, b.end());
  return r;
}

class FileDrivers : public ::testing::Test {
 protected:
  // The order of registration sets the ordinals the tests use: 1 no-sound, 2 raw, 3 WAV, 4
  // standard output.
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterDriver(&drv_raw);
    Tambour_RegisterDriver(&drv_wav);
    Tambour_RegisterDriver(&drv_stdout);
    Tambour_RegisterAllLoaders();
  }
  // Plays the module once through driver `ordinal`; for the no-sound driver the PCM is pulled here.
  std::vector<uint8_t> play(uint16_t ordinal, uint16_t mode, const std::string &options) {
    // Tambour_Init takes its device, mode and rate from these globals, so they must be set before
    // it.
    md_device = ordinal;
    md_mode = static_cast<uint16_t>(mode | MODE_SOFT_MUSIC);
    md_mixfreq = 22050;
    EXPECT_EQ(Tambour_Init(options.c_str()), 0) << Tambour_strerror(Tambour_errno);
    auto bytes = module_bytes();
    Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 8, 0);
    EXPECT_NE(m, nullptr);
    std::vector<uint8_t> pulled;
    if (m != nullptr) {
      // Without wrapping the song comes to an end and Player_Active turns false; the cap of 1000
      // rounds below bounds the loop if it does not.
      m->wrap_at_end = 0;
      Player_Start(m);
      std::vector<uint8_t> block(32768);
      for (int n = 0; Player_Active() && n < 1000; ++n) {
        if (ordinal == 1) {
          uint32_t got = VC_WriteBytes(block.data(), 32768);
          // Just the count that VC_WriteBytes returns is kept, as the rest of the block may hold
          // bytes of an earlier round.
          pulled.insert(pulled.end(), block.begin(), block.begin() + got);
        } else {
          Tambour_Update();
        }
      }
      Player_Free(m);
    }
    // The callers read the output file after play returns, so the driver has to be shut down here
    // first.
    Tambour_Exit();
    return pulled;
  }
  // The test's own folder, removed with what the drivers wrote into it.
  testsupport::scratch_dir scratch{"tambour-drivers"};
  // Members are initialised in the order they are declared, so scratch must stay above dir.
  std::string dir = scratch.path();
};

TEST_F(FileDrivers, EveryFileHoldsThePulledPcm) {
  struct {
    uint16_t mode;
    uint16_t tag, channels, bits;
  } formats[] = {{MODE_16BIT | MODE_STEREO, 1, 2, 16},
                 {0, 1, 1, 8},
                 {MODE_FLOAT | MODE_STEREO, 3, 2, 32},
                 {MODE_16BIT | MODE_INTERPOLATE, 1, 1, 16}};
  for (auto &f : formats) {
    std::vector<uint8_t> pulled = play(1, f.mode, "");
    // A floor on the length, so that two empty outputs cannot pass as equal.
    ASSERT_GT(pulled.size(), 100000u);

    std::string wav = dir + "/out.wav", raw = dir + "/out.raw", out = dir + "/stdout.raw";
    play(3, f.mode, "file=" + wav);
    riff r = read_riff(testfiles::read_file(wav));
    EXPECT_EQ(r.tag, f.tag);
    EXPECT_EQ(r.channels, f.channels);
    EXPECT_EQ(r.bits, f.bits);
    EXPECT_EQ(r.rate, 22050u);
    EXPECT_EQ(r.block, f.channels * f.bits / 8);
    EXPECT_EQ(r.byte_rate, 22050u * r.block);
    EXPECT_EQ(r.data_size, pulled.size());
    // The RIFF size leaves out its own 8 bytes of id and size: 44 - 8 = 36, plus the data.
    EXPECT_EQ(r.riff_size, pulled.size() + 36);
    EXPECT_TRUE(r.data == pulled) << "wav mode " << f.mode;

    play(2, f.mode, "file=" + raw);
    EXPECT_TRUE(testfiles::read_file(raw) == pulled) << "raw mode " << f.mode;

    int saved = dup(STDOUT_FILENO);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Text still buffered in stdio would otherwise be written to the file once descriptor 1 points
    // there.
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
    // Descriptor 1 keeps the file open after this copy is closed.
    close(fd);
    play(4, f.mode, "");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_TRUE(testfiles::read_file(out) == pulled) << "stdout mode " << f.mode;
  }
}

TEST_F(FileDrivers, OptionsNameTheFileAndFailuresReportErrorOne) {
  md_device = 2;
  EXPECT_EQ(Tambour_Init(("file=" + dir + "/missing/x.raw").c_str()), 1);
  EXPECT_EQ(Tambour_errno, 1);
  md_device = 3;
  EXPECT_EQ(Tambour_Init(("file=" + dir + "/missing/x.wav").c_str()), 1);
  EXPECT_EQ(Tambour_errno, 1);
  // The raw writer does not follow a link planted where its file goes.
  std::string target = dir + "/target", link = dir + "/link.raw";
  // The target does not exist, so if it appears later, the driver has created it through the link.
  symlink(target.c_str(), link.c_str());
  md_device = 2;
  EXPECT_EQ(Tambour_Init(("file=" + link).c_str()), 1);
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  char *info = Tambour_InfoDriver();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info,
               " 1 Nosound Driver v3.0\n 2 Raw disk writer (music.raw) v1.1\n 3 Wav disk writer (music.wav) v1.2\n"
               " 4 Standard output driver v1.1");
  Tambour_free(info);
  EXPECT_EQ(Tambour_DriverFromAlias("WAV"), 3);
}

TEST_F(FileDrivers, BothFileWritersRefuseLinksAndKeepTheirFilesPrivate) {
  struct {
    int device;
    const char *name;
  } writers[] = {{2, "out.raw"}, {3, "out.wav"}};
  // With this mask a file asked for as 0666 would come out as 0644, so finding 0600 below shows
  // the driver's own choice. The old mask is put back at the end.
  const mode_t saved_mask = umask(022);
  for (auto &w : writers) {
    const std::string target = dir + "/target", link = dir + "/link-" + w.name, file = dir + "/" + w.name;
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    md_device = static_cast<uint16_t>(w.device);
    // Cleared so that the second writer's error cannot be the one left by the first.
    Tambour_errno = 0;
    EXPECT_EQ(Tambour_Init(("file=" + link).c_str()), 1) << w.name;
    EXPECT_EQ(Tambour_errno, TAMBOUR_ERR_OPENING_FILE) << w.name;
    EXPECT_NE(access(target.c_str(), F_OK), 0) << w.name;
    // lstat looks at the link itself, which shows that the driver neither replaced nor removed it.
    struct stat link_status {};
    EXPECT_EQ(lstat(link.c_str(), &link_status), 0) << w.name;
    EXPECT_TRUE(S_ISLNK(link_status.st_mode)) << w.name;

    ASSERT_EQ(Tambour_Init(("file=" + file).c_str()), 0) << w.name;
    Tambour_Exit();
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0) << w.name;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << w.name;
  }
  umask(saved_mask);
}

}  // namespace
