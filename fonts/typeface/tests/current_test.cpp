// The current configuration: loaded once from TYPEFACE_FILE on first use, however many threads ask at once;
// never changed by loading; replaced whole by TfConfigSetCurrent.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/typeface_fixture.h"
#include "typeface.h"

namespace {

using typeface_test::ScratchDir;

// Takes a request through alias substitution, then defaults, then matching, and returns the first
// family of the font found. "none" stands for both no match and a match without a family. A null
// config makes the library use the current configuration, which is what the test below relies on.
std::string family_for(TfConfig *config, const char *request) {
  TfPattern *p = TfPatternCreate();
  TfPatternAddString(p, TF_FAMILY, request);
  TfConfigSubstitute(config, p, TfMatchPattern);
  TfDefaultSubstitute(p);
  TfResult result;
  TfPattern *m = TfFontMatch(config, p, &result);
  std::string family = "none";
  const char *f;
  // The name is copied into a std::string before m is destroyed, so the result does not depend on
  // the pattern's storage.
  if (m != nullptr && TfPatternGetString(m, TF_FAMILY, 0, &f) == TfResultMatch) family = f;
  TfPatternDestroy(m);
  TfPatternDestroy(p);
  return family;
}

TEST(Current, LoadedOnceOnFirstUseAndReplacedWhole) {
  std::string dejavu = typeface_test::package_fonts("fonts-dejavu-core");
  std::string liberation = typeface_test::package_fonts("fonts-liberation2");
  if (dejavu.empty() || liberation.empty()) GTEST_SKIP() << "font packages not unpacked";
  ScratchDir dir;
  std::string file = dir.write("first.conf", "<typeface><dir>" + dejavu +
                                                 "</dir><alias><family>x</family><prefer><family>DejaVu Serif"
                                                 "</family></prefer></alias></typeface>");
  // Has to be set before the first call with a null config, since that call is what loads the
  // file.
  setenv("TYPEFACE_FILE", file.c_str(), 1);

  // Sized before the threads start and never resized, so each thread writes its own slot without a
  // lock. The index is captured by value because i moves on.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); i++) threads.emplace_back([&seen, i] { seen[i] = family_for(nullptr, "x"); });
  for (std::thread &t : threads) t.join();
  for (const std::string &f : seen) EXPECT_EQ(f, "DejaVu Serif");

  EXPECT_FALSE(TfConfigLoadFile(nullptr, file.c_str()));
  EXPECT_FALSE(TfConfigSetCurrent(nullptr));

  TfConfig *second = typeface_test::load_config(
      dir, "<typeface><dir>" + liberation +
               "</dir><alias><family>x</family><prefer><family>Liberation Mono</family></prefer></alias></typeface>");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(TfConfigSetCurrent(second));
  TfConfigDestroy(second);  // the current one keeps its own reference
  // TYPEFACE_FILE still names first.conf here, so this answer shows that the configuration set by
  // hand wins over the file.
  EXPECT_EQ(family_for(nullptr, "x"), "Liberation Mono");
  unsetenv("TYPEFACE_FILE");
}

}  // namespace
