// The fuzzers' drawing commands over the SVG back end, from every seed of its corpus, in both versions: each
// document must parse as XML with its namespaces, its ids unique and every reference resolved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/document_commands.h"
#include "canvas.h"
#include "canvas_svg.h"
#include "support/svg_reader.h"

namespace {

canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

void change_version(canvas_surface_t *surface, double width, double) {
  canvas_svg_surface_restrict_to_version(surface,
                                         static_cast<int>(width) % 2 ? CANVAS_SVG_VERSION_1_2 : CANVAS_SVG_VERSION_1_1);
}

// The document the commands of `input` draw, and its status.
canvas_status_t draw(const std::vector<uint8_t> &input, canvas_svg_version_t version, std::string &bytes) {
  document_fuzz::reader in{input.data(), input.size()};
  document_fuzz::set_size = change_version;
  canvas_surface_t *svg = canvas_svg_surface_create_for_stream(keep, &bytes, in.byte() % 80 + 1, in.byte() % 80 + 1);
  canvas_surface_set_fallback_resolution(svg, 36, 36);
  in.byte();  // the fuzzer's version byte: the test picks the version
  canvas_svg_surface_restrict_to_version(svg, version);
  canvas_font_face_t *face = document_fuzz::bar_font();
  canvas_context_t *cr = canvas_create(svg);
  for (int n = 0; in.more() && n < 200; n++) document_fuzz::one_command(cr, svg, in, face, 0);
  canvas_destroy(cr);
  canvas_font_face_destroy(face);
  canvas_surface_finish(svg);
  canvas_status_t status = canvas_surface_status(svg);
  canvas_surface_destroy(svg);
  return status;
}

TEST(SvgCommands, EverySeedGivesAWellFormedDocumentWhoseReferencesResolve) {
  if (!canvas_test::svg_reader_available()) GTEST_SKIP() << "built without quorle";
  const std::filesystem::path corpus = std::filesystem::path(TEST_SOURCE_DIR) / "fuzz" / "corpus" / "svg";
  int documents = 0;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (canvas_svg_version_t version : {CANVAS_SVG_VERSION_1_1, CANVAS_SVG_VERSION_1_2}) {
      SCOPED_TRACE(entry.path().filename().string() + (version == CANVAS_SVG_VERSION_1_1 ? " 1.1" : " 1.2"));
      std::string bytes;
      canvas_status_t status = draw(input, version, bytes);
      // Degenerate matrices from the commands are the one error the drawing itself may report.
      if (status == CANVAS_STATUS_INVALID_MATRIX) continue;
      ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
      canvas_test::svg_document doc;
      ASSERT_TRUE(doc.parse(bytes)) << doc.error;
      EXPECT_EQ(doc.duplicate_ids, std::vector<std::string>{});
      EXPECT_EQ(doc.unresolved(), std::vector<std::string>{});
      ++documents;
    }
  }
  EXPECT_GE(documents, 8);
}

}  // namespace
