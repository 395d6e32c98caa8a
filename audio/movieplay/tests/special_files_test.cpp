// Streams named by a path that is not a regular file (a pipe nobody writes to, an endless device, a socket,
// a directory): the player made for one reports at once that it could not open it. Each case runs in a
// child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include <string>

#include "movieplay.h"
#include "special_files.h"

namespace {

TEST(SpecialFiles, PlayersOfFilesThatAreNotRegularReportTheOpen) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                MOVIEPLAY_Handle *h = MOVIEPLAY_new(name.path.c_str(), nullptr, 0);
                const char *error = MOVIEPLAY_error(h);
                const bool refused = error != nullptr && std::string(error) == "Couldn't open " + name.path;
                MOVIEPLAY_delete(h);
                return refused;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
