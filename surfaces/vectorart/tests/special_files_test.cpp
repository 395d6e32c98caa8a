// SVG files named by a path that is not a regular file (a pipe nobody writes to, an endless device, a
// socket, a directory): parsing one is a read error at once. Each case runs in a child the watchdog kills
// if it blocks.
#include <gtest/gtest.h>

#include "special_files.h"
#include "vectorart_svg.h"

namespace {

TEST(SpecialFiles, DocumentsOfFilesThatAreNotRegularAreReadErrors) {
  testsupport::special_files files;
  for (const auto &name : files.names()) {
    EXPECT_EQ(testsupport::watched([&] {
                svg_document_t *doc = nullptr;
                if (svg_create(&doc) != SVGSTAT_OK) return false;
                const svg_status_t status = svg_parse(doc, name.path.c_str());
                svg_destroy(doc);
                return status == SVGSTAT_READ_ERROR;
              }),
              testsupport::watched_result::answered_true)
        << name.kind;
  }
}

}  // namespace
