// Files named for reading that are not regular ones (a pipe nobody writes to, an endless device, a socket,
// a directory): copying one and taking one as an HTML style sheet end at once in the error for a file that
// cannot be opened for reading (which ends the program); a terminal stream's style sheet is read from none.
// Each case runs in a child the watchdog kills if it blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "special_files.h"
#include "toolbase.h"

namespace {

TEST(SpecialFiles, FilesThatAreNotRegularAreRefusedForReading) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    const std::string copy = files.folder() + "/copy";
    EXPECT_EQ(testsupport::watched([&] {
                std::freopen("/dev/null", "w", stderr);
                copy_file_preserving(name.path.c_str(), copy.c_str());
                return true;
              }),
              testsupport::watched_result::answered_false)
        << "copy_file_preserving " << name.kind;
    EXPECT_NE(access(copy.c_str(), F_OK), 0) << name.kind;
    EXPECT_EQ(testsupport::watched([&] {
                std::freopen("/dev/null", "w", stderr);
                FILE *out = std::tmpfile();
                auto destination = reinterpret_cast<ostream_t>(file_ostream_create(out));
                html_styled_ostream_create(destination, name.path.c_str());
                return true;
              }),
              testsupport::watched_result::answered_false)
        << "html_styled_ostream_create " << name.kind;
    EXPECT_NE(testsupport::watched([&] {
                std::freopen("/dev/null", "w", stderr);
                return term_styled_ostream_create(STDOUT_FILENO, "stdout", name.path.c_str()) != nullptr;
              }),
              testsupport::watched_result::blocked)
        << "term_styled_ostream_create " << name.kind;
  }
}

}  // namespace
