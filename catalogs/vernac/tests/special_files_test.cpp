// A message catalog whose file is not a regular one (a pipe nobody writes to, an endless device, a socket,
// a directory): the lookup finds no catalog and answers the msgid at once. Each case runs in a child the
// watchdog kills if it blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "special_files.h"
#include "support/mo_file.h"
#include "support/test_env.h"

using namespace motest;

namespace {

TEST(SpecialFiles, CatalogsThatAreNotRegularFilesAreNotRead) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    const std::string root = files.folder() + "/locale-" + name.kind;
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/de").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/de/LC_MESSAGES").c_str(), 0700), 0);
    ASSERT_EQ(symlink(name.path.c_str(), (root + "/de/LC_MESSAGES/special.mo").c_str()), 0);
    EXPECT_EQ(testsupport::watched([&] {
                set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
                bind_utf8("special", root);
                return lookup("special", "hello") == "hello";
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
