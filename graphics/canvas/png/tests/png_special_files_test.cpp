// PNG files named by a path that is not a regular file (a pipe nobody writes to, an endless device, a
// socket, a directory): the surface made from one is in the read error at once. Each case runs in a child
// the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include "canvas.h"
#include "special_files.h"

namespace {

TEST(PngSpecialFiles, FilesThatAreNotRegularAreReadErrors) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                canvas_surface_t *surface = canvas_image_surface_create_from_png(name.path.c_str());
                const canvas_status_t status = canvas_surface_status(surface);
                canvas_surface_destroy(surface);
                return status == CANVAS_STATUS_READ_ERROR;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
