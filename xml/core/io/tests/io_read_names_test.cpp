// The default file source given names of files that are not regular ones (a pipe nobody writes to, an
// endless device, a socket, a directory): its open refuses each at once, as the buffer made for the name
// does, while "-" still reads the standard input. Each case runs in a child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include "quorle/errors.h"
#include "quorle/io.h"
#include "special_files.h"

namespace {

void quiet(void *, xmlErrorPtr) {}

TEST(ReadNames, FilesThatAreNotRegularAreNotOpened) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    for (const std::string &form : {name.path, "file://" + name.path}) {
      EXPECT_EQ(testsupport::watched([&] {
                  xmlSetStructuredErrorFunc(nullptr, quiet);
                  void *opened = xmlFileOpen(form.c_str());
                  if (opened != nullptr) xmlFileClose(opened);
                  xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateFilename(form.c_str(), CHAR_ENC_NONE);
                  if (buffer != nullptr) xmlFreeParserInputBuffer(buffer);
                  return opened == nullptr && buffer == nullptr;
                }),
                testsupport::watched_result::answered_true)
          << name.kind << " " << form;
    }
  }
  void *in = xmlFileOpen("-");
  EXPECT_EQ(in, stdin);
}

}  // namespace
