// What the font tests share: Debian's fonts as scripts/fetch-test-data unpacks them, a typeface
// configuration of the tests' own, faces made straight from font files, and pixel access.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <list>
#include <string>

#include "canvas-gy.h"
#include "canvas.h"
#include "scratch_dir.h"
#include "test_fonts.h"

namespace canvas_font_test {

using quillet_test::font_path;

// Points typeface at a configuration file written here; call before anything asks typeface for fonts.
// Typeface may read the file at any time, so its folder goes only when the program ends.
inline void use_typeface_config(const std::string &body) {
  static std::list<testsupport::scratch_dir> folders;
  std::string file = folders.emplace_back("canvas-fonts").path() + "/fonts.conf";
  std::ofstream(file) << body;
  setenv("TYPEFACE_FILE", file.c_str(), 1);
}

// DejaVu and Liberation from the unpacked packages, with "Arial" taken to Liberation Sans.
inline std::string test_font_config() {
  std::string dirs;
  for (const char *pkg : {"fonts-dejavu-core/usr/share/fonts", "fonts-liberation2/usr/share/fonts"}) {
    std::string path = font_path(pkg);
    if (!path.empty()) dirs += "<dir>" + path + "</dir>\n";
  }
  return "<typeface>\n" + dirs +
         "<alias><family>Arial</family><prefer><family>Liberation Sans</family></prefer></alias>\n"
         "<alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
         "</typeface>\n";
}

inline canvas_font_face_t *face_for_file(const std::string &path, int index = 0) {
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, index);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  return face;
}

inline canvas_font_options_t *unhinted_options(canvas_antialias_t antialias = CANVAS_ANTIALIAS_GRAY) {
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_antialias(options, antialias);
  canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
  return options;
}

inline canvas_scaled_font_t *scaled(canvas_font_face_t *face, double size, const canvas_font_options_t *options) {
  canvas_matrix_t font_matrix, ctm;
  canvas_matrix_init_scale(&font_matrix, size, size);
  canvas_matrix_init_identity(&ctm);
  return canvas_scaled_font_create(face, &font_matrix, &ctm, options);
}

inline uint32_t pixel(canvas_surface_t *surface, int x, int y) {
  const unsigned char *row = canvas_image_surface_get_data(surface) + y * canvas_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t *>(row)[x];
}

#define SKIP_WITHOUT(path)                                                                     \
  do {                                                                                         \
    if ((path).empty()) GTEST_SKIP() << "font package not unpacked (scripts/fetch-test-data)"; \
  } while (0)

}  // namespace canvas_font_test
