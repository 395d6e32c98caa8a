// What the Win32 font tests share: a typeface configuration over Debian's DejaVu fonts, LOGFONTWs by name,
// scaled fonts from a size and a CTM, and pixel access.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "canvas-gy.h"
#include "scratch_dir.h"
#include "test_fonts.h"
#include "win32_surface.h"

namespace win32_font_test {

// Typeface reads the tests' own configuration: DejaVu and Terminus (bitmap strikes only), so that a fresh
// machine matches the same way.
struct FontEnvironment : ::testing::Environment {
  void SetUp() override {
    std::string dirs;
    for (const char *package : {"fonts-dejavu-core/usr/share/fonts", "fonts-terminus-otb/usr/share/fonts"}) {
      const std::string dir = quillet_test::font_path(package);
      if (!dir.empty()) dirs += "<dir>" + dir + "</dir>";
    }
    if (dirs.empty()) return;
    std::string file = config_.emplace("canvas-win32-fonts").path() + "/fonts.conf";
    std::ofstream(file) << "<typeface>" << dirs << "</typeface>\n";
    setenv("TYPEFACE_FILE", file.c_str(), 1);
  }
  void TearDown() override {
    canvas_debug_reset_static_data();
    config_.reset();
  }

 private:
  std::optional<testsupport::scratch_dir> config_;
};

inline LOGFONTW logfont_for(const char16_t *name, LONG weight = 400) {
  LOGFONTW lf = {};
  lf.lfHeight = -12;
  lf.lfWeight = weight;
  for (int i = 0; name[i] != 0 && i < LF_FACESIZE - 1; i++) lf.lfFaceName[i] = name[i];
  return lf;
}

inline canvas_font_face_t *gy_face_for_file(const std::string &path) {
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  return face;
}

inline canvas_scaled_font_t *scaled(canvas_font_face_t *face, const canvas_matrix_t &font_matrix,
                                    const canvas_matrix_t &ctm, const canvas_font_options_t *options) {
  return canvas_scaled_font_create(face, &font_matrix, &ctm, options);
}

inline uint32_t pixel(canvas_surface_t *image, int x, int y) {
  return reinterpret_cast<const uint32_t *>(canvas_image_surface_get_data(image) +
                                            y * canvas_image_surface_get_stride(image))[x];
}

#define SKIP_WITHOUT_DEJAVU()                                                     \
  do {                                                                            \
    if (quillet_test::font_path(quillet_test::kDejaVuSans).empty())               \
      GTEST_SKIP() << "fonts-dejavu-core not unpacked (scripts/fetch-test-data)"; \
  } while (0)

}  // namespace win32_font_test
