// PO files named by a path that is not a regular file (a pipe nobody writes to, an endless device, a
// socket, a directory): reading one fails at once as for a file that cannot be opened. Each case runs in a
// child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include "catalogaccess.h"
#include "special_files.h"

namespace {

void ignore(int, po_message_t, const char *, size_t, size_t, int, const char *) {}
void ignore2(int, po_message_t, const char *, size_t, size_t, int, const char *, po_message_t, const char *, size_t,
             size_t, int, const char *) {}
const struct po_xerror_handler kQuiet = {ignore, ignore2};

TEST(SpecialFiles, ReadsOfFilesThatAreNotRegularFail) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] { return po_file_read_v3(name.path.c_str(), &kQuiet) == nullptr; }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
