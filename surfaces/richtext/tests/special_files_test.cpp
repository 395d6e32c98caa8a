// Documents named by a path that is not a regular file (a pipe nobody writes to, an endless device, a
// socket, a directory): loading one fails at once with SDL's text for a file it cannot open. Each case runs
// in a child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include <string>

#include "richtext.h"
#include "special_files.h"
#include "support/fake_engine.h"

namespace {

TEST(SpecialFiles, DocumentsOfFilesThatAreNotRegularFail) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                RTF_FontEngine engine = rtftest::engine();
                RTF_Context *c = RTF_CreateContext(&engine);
                const int status = RTF_Load(c, name.path.c_str());
                const std::string error = SDL_GetError();
                RTF_FreeContext(c);
                return status == -1 && error == "Couldn't open " + name.path;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
