// decoderhub asks the module loaders first about every stream it is given no hint for, so no loader may take
// a sound of another format: the hub's fixtures and the sounds Debian ships stay with their own decoders, and
// its module fixtures with their own loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_writer.h"
#include "real_files.h"
#include "support/loader_fixture.h"
#include "tambour.h"

namespace {

std::vector<std::string> other_sounds() {
  std::vector<std::string> all;
  const std::string data = TEST_DATA_DIR;
  const std::pair<std::string, const char *> places[] = {
      {"/usr/share/sounds", ".oga"}, {"/usr/share/sounds", ".wav"},       {"/usr/share/sounds", ".ogg"},
      {data + "/freepats", ".pat"},  {data + "/openttd-openmsx", ".mid"}, {data + "/hydrogen-data", ".flac"},
      {data + "/alsa-utils", ".wav"}};
  for (const auto &[root, extension] : places)
    for (const std::string &f : testfiles::files_under(root, extension, true)) all.push_back(f);
  return all;
}

TEST(Recognition, HubFixturesGoToTheirOwnDecoders) {
  const std::string corpus = std::string(TEST_SOURCE_DIR) + "/../../decoderhub/fuzz/corpus/decode";
  auto files = testfiles::files_under(corpus, "");
  ASSERT_FALSE(files.empty()) << corpus;
  struct {
    const char *name;
    Tambour_Loader *loader;
  } modules[] = {{"module_m15", &load_m15}, {"module_mod", &load_mod}, {"module_mtm", &load_mtm}};
  for (const std::string &path : files) {
    Tambour_Loader *want = nullptr;
    for (auto &m : modules)
      if (path.size() >= std::strlen(m.name) &&
          path.compare(path.size() - std::strlen(m.name), std::string::npos, m.name) == 0)
        want = m.loader;
    EXPECT_EQ(loader_test::recognised_by(testfiles::read_file(path)), want) << path;
  }
}

TEST(Recognition, DebianSoundsAreNoModules) {
  auto files = other_sounds();
  if (files.empty()) GTEST_SKIP() << "no sounds installed or unpacked";
  for (const std::string &path : files) {
    Tambour_Loader *l = loader_test::recognised_by(testfiles::read_file(path, 1 << 20));
    EXPECT_EQ(l, nullptr) << path << " taken by " << (l != nullptr ? l->version : "");
  }
}

}  // namespace

class SharedWriter : public loader_test::LoaderTest {};

// The shared module writer's song in every format both players read: its own loader takes it before any
// other in the test order, and it loads with the writer's orders and samples. Each is its loader's fuzz seed.
TEST_F(SharedWriter, ModulesGoToTheirOwnLoaders) {
  using namespace module_writer;
  const Song song = fixture_song(false);
  const Song packed = fixture_song(true);
  ModSpec mod = fixture_mod();
  mod.samples[1].adpcm = false;  // a form of cadrel's alone
  struct {
    const char *seed;
    std::vector<uint8_t> bytes;
    Tambour_Loader *loader;
  } cases[] = {
      {"mod_writer", build_mod(mod), &load_mod},        {"s3m_writer", build_s3m(song), &load_s3m},
      {"xm_writer", build_xm(song), &load_xm},          {"it_writer", build_it(song), &load_it},
      {"it_writer_packed", build_it(packed), &load_it},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(loader_test::recognised_by(c.bytes), c.loader);
    ASSERT_NE(load(c.bytes), nullptr) << Tambour_errno;
    loader_test::offer_seed(c.seed, c.bytes);
    expect_sound(c.seed);
  }
}
