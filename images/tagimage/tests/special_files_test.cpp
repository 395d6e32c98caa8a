// Images named by a path that is not a regular file (a pipe nobody writes to, an endless device, a socket,
// a directory): TIFFOpen for reading refuses each at once, as a file it cannot open. Each case runs in a
// child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include "special_files.h"
#include "tagimage.h"

namespace {

TEST(SpecialFiles, ReadOpensOfFilesThatAreNotRegularAreRefused) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                TIFFSetErrorHandler(nullptr);
                TIFF *tif = TIFFOpen(name.path.c_str(), "r");
                if (tif != nullptr) TIFFClose(tif);
                return tif == nullptr;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
