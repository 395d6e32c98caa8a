// Modules and samples named by a path that is not a regular file (a pipe nobody writes to, an endless
// device, a socket, a directory): the loads fail at once with the error of a file that cannot be opened,
// and asking whether such a file exists opens nothing. Each case runs in a child the watchdog kills if it
// blocks.
#include <gtest/gtest.h>

#include "special_files.h"
#include "tambour.h"

namespace {

TEST(SpecialFiles, LoadsOfFilesThatAreNotRegularFail) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                Tambour_errno = 0;
                const bool module = Player_Load(name.path.c_str(), 8, 0) == nullptr &&
                                    Tambour_errno == TAMBOUR_ERR_OPENING_FILE;
                Tambour_errno = 0;
                const bool sample = Sample_Load(name.path.c_str()) == nullptr &&
                                    Tambour_errno == TAMBOUR_ERR_OPENING_FILE;
                return module && sample && _tb_FileExists(name.path.c_str()) == 1;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
