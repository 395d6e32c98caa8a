// decoderhub asks the module loaders first about every stream it is given no hint for, so no loader may take
// a sound of another format: the hub's fixtures and the sounds Debian ships stay with their own decoders, and
// its module fixtures with their own loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
