// Font files named by a path that is not a regular file (a pipe nobody writes to, an endless device, a
// socket, a directory): the face is refused at once with the error for a file that cannot be opened. Each
// case runs in a child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include "quillet.h"
#include "special_files.h"

namespace {

TEST(SpecialFiles, FacesOfFilesThatAreNotRegularAreRefused) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                GY_Library *library = nullptr;
                if (GY_Init_Quillet(&library) != 0) return false;
                GY_Face *face = nullptr;
                const GY_Error error = GY_New_Face(library, name.path.c_str(), 0, &face);
                GY_Done_Quillet(library);
                return error == GY_Err_Cannot_Open_Resource;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
