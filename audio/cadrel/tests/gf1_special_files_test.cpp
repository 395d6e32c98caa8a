// GF1 patch banks whose configuration or patch files are not regular ones (a pipe nobody writes to, an
// endless device, a socket, a directory): neither is read; a configuration that cannot be read leaves the
// slots empty and a patch that cannot be read gets the synthetic wave, at once. Each case runs in a child
// the watchdog kills if it blocks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "cadrel_song.h"
#include "gf1.h"
#include "special_files.h"

namespace {

constexpr uint32_t kSyntheticLength = 30000;

TEST(Gf1SpecialFiles, ConfigurationsAndPatchesThatAreNotRegularAreNotRead) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    const std::string bank = files.folder() + "/bank-" + name.kind;
    ASSERT_EQ(mkdir(bank.c_str(), 0700), 0);
    ASSERT_EQ(symlink(name.path.c_str(), (bank + "/patchsynth.cfg").c_str()), 0);
    EXPECT_EQ(testsupport::watched([&] {
                setenv("TBPAT_PATH_TO_CFG", bank.c_str(), 1);
                cadrel::LoadGuard guard;
                cadrel::pat_init_patnames();
                return std::string(cadrel::pat_gm_name(1)).empty();
              }),
              testsupport::watched_result::answered_true)
        << "configuration " << name.kind;

    const std::string patches = files.folder() + "/patches-" + name.kind;
    ASSERT_EQ(mkdir(patches.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((patches + "/instruments").c_str(), 0700), 0);
    std::ofstream(patches + "/patchsynth.cfg") << "0 tones/special\n";
    ASSERT_EQ(symlink(name.path.c_str(), (patches + "/instruments/special.pat").c_str()), 0);
    EXPECT_EQ(testsupport::watched([&] {
                setenv("TBPAT_PATH_TO_CFG", patches.c_str(), 1);
                CSoundFile song;
                cadrel::LoadGuard guard;
                cadrel::pat_resetsmp();
                cadrel::pat_init_patnames();
                cadrel::pat_gmtosmp(1);
                return cadrel::PAT_Load_Instruments(&song) == 1 && song.samples[1].length == kSyntheticLength;
              }),
              testsupport::watched_result::answered_true)
        << "patch " << name.kind;
  }
}

}  // namespace
