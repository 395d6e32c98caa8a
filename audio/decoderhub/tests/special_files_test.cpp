// Names of files that are not regular ones (a pipe nobody writes to, an endless device, a socket, a
// directory): a sample made from one fails at once with the error of a file that cannot be opened, and
// the synthesiser's configuration is not read from one. Each case runs in a child the watchdog kills if it
// blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "decoderhub.h"
#include "patchsynth.h"
#include "special_files.h"

namespace {

TEST(SpecialFiles, SamplesOfFilesThatAreNotRegularFail) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                if (Tone_Init() != 1) return false;
                Tone_Sample *sample = Tone_NewSampleFromFile(name.path.c_str(), nullptr, 4096);
                const std::string error = Tone_GetError();
                if (sample != nullptr) Tone_FreeSample(sample);
                Tone_Quit();
                return sample == nullptr && error == "Couldn't open " + name.path;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

TEST(SpecialFiles, TheSynthesiserConfigurationIsNotReadFromOne) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    const std::string folder = files.folder() + "/config-" + name.kind;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(name.path.c_str(), (folder + "/patchsynth.cfg").c_str()), 0);
    EXPECT_NE(testsupport::watched([&] {
                if (chdir(folder.c_str()) != 0) return false;
                const int loaded = Patchsynth_Init();
                Patchsynth_Exit();
                return loaded == 0;
              }),
              testsupport::watched_result::blocked)
        << name.kind;
  }
}

}  // namespace
