// Ogg Vorbis files named by a path that is not a regular file (a pipe nobody writes to, an endless device,
// a socket, a directory): ov_fopen fails at once as for a file it cannot open. Each case runs in a child
// the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include "lossyfile.h"
#include "special_files.h"

namespace {

TEST(SpecialFiles, OpensOfFilesThatAreNotRegularFail) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                ov_file vf;
                return ov_fopen(name.path.c_str(), &vf) == -1;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
