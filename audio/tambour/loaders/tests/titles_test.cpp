// Song titles read without loading the song, from files on disk, for the formats whose title sits at a fixed
// place: S3M (the first 28 bytes), IT (after "IMPM", 26 bytes) and the 15-sample MOD (the first 20 bytes);
// and a module let go with Player_Exit while it plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "module_writer/it.h"
#include "module_writer/mod.h"
#include "module_writer/s3m.h"
#include "scratch_dir.h"
#include "tambour.h"

namespace {

class Titles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_device = 0;
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override { Tambour_Exit(); }

  std::string save(const char *name, const std::vector<uint8_t> &bytes) {
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string title_of(const std::string &path) {
    char *t = Player_LoadTitle(path.c_str());
    if (t == nullptr) return "(none)";
    std::string s = t;
    Tambour_free(t);
    return s;
  }
  testsupport::scratch_dir dir{"tambour-titles"};
};

TEST_F(Titles, FromFilesOfEachFormat) {
  s3m_writer::module s3m;
  s3m.title = "Scream title";
  s3m.channel_settings[0] = 0;
  EXPECT_EQ(title_of(save("a.s3m", s3m_writer::write(s3m))), "Scream title");

  it_writer::module it;
  it.title = "Impulse title";
  EXPECT_EQ(title_of(save("b.it", it_writer::write(it))), "Impulse title");

  mod_writer::module m15;
  m15.title = "Soundtracker";
  m15.signature = "";
  m15.sample_headers = 15;
  m15.patterns = {mod_writer::empty_pattern(4)};
  m15.samples.push_back({"s", std::vector<int8_t>(32, 10), 0, 32, 0, 16});
  EXPECT_EQ(title_of(save("c.mod", mod_writer::write(m15))), "Soundtracker");

  EXPECT_EQ(title_of(dir.path() + "/missing.s3m"), "(none)");
}

TEST_F(Titles, AModuleLetGoWhilePlaying) {
  mod_writer::module m;
  m.patterns = {mod_writer::empty_pattern(4)};
  m.patterns[0][0] = {428, 1, 0, 0};
  m.samples.push_back({"s", std::vector<int8_t>(64, 20), 0, 64, 0, 32});
  const std::vector<uint8_t> bytes = mod_writer::write(m);
  Tambour_Module *module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
  ASSERT_NE(module, nullptr);
  Player_Start(module);
  std::vector<int16_t> pcm(2 * 882);
  VC_WriteBytes(pcm.data(), 882 * 4);
  ASSERT_EQ(Player_Active(), 1);
  Player_Exit(module);  // stops it and releases its channels and voices
  EXPECT_EQ(Player_GetModule(), nullptr);
  EXPECT_EQ(Player_Active(), 0);
  EXPECT_EQ(module->channels, nullptr);
  EXPECT_EQ(module->voices, nullptr);
  Player_Free(module);
}

}  // namespace
