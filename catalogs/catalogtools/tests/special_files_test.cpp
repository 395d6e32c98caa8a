// Catalogs and name lists named by a path that is not a regular file (a pipe nobody writes to, an endless
// device, a socket, a directory): reading one ends at once in the error for a file that cannot be opened for
// reading (which ends the program). Each case runs in a child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include <cstdio>

#include "catalogtools.h"
#include "special_files.h"

namespace {

TEST(SpecialFiles, FilesThatAreNotRegularAreRefusedForReading) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                std::freopen("/dev/null", "w", stderr);
                read_catalog_file(name.path.c_str(), &input_format_po);
                return true;
              }),
              testsupport::watched_result::answered_false)
        << "read_catalog_file " << name.kind;
    EXPECT_EQ(testsupport::watched([&] {
                std::freopen("/dev/null", "w", stderr);
                read_names_from_file(name.path.c_str());
                return true;
              }),
              testsupport::watched_result::answered_false)
        << "read_names_from_file " << name.kind;
  }
}

}  // namespace
