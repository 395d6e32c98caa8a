// What the document tests share: paths built from doubles, a memory stream's text, and faces and scaled
// fonts made from the font files Debian ships (unpacked by scripts/fetch-test-data; tests skip without them).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "canvas-gy.h"
#include "canvas.h"
#include "output_stream.h"
#include "path_fixed.h"
#include "test_fonts.h"

namespace canvas_doc_test {

using quillet_test::font_path;

// A path of sub-paths, each a list of points: 2 numbers a line, 6 a curve; the first pair moves there.
struct path_op {
  char op;  // 'm', 'l', 'c' or 'h'
  std::initializer_list<double> v;
};

class fixed_path {
 public:
  fixed_path() { _canvas_path_fixed_init(&path_); }
  explicit fixed_path(std::initializer_list<path_op> ops) : fixed_path() {
    for (const path_op &op : ops) {
      const double *v = op.v.begin();
      auto f = [](double d) { return _canvas_fixed_from_double(d); };
      switch (op.op) {
        case 'm': _canvas_path_fixed_move_to(&path_, f(v[0]), f(v[1])); break;
        case 'l': _canvas_path_fixed_line_to(&path_, f(v[0]), f(v[1])); break;
        case 'c': _canvas_path_fixed_curve_to(&path_, f(v[0]), f(v[1]), f(v[2]), f(v[3]), f(v[4]), f(v[5])); break;
        default: _canvas_path_fixed_close_path(&path_); break;
      }
    }
  }
  fixed_path(const fixed_path &) = delete;
  fixed_path &operator=(const fixed_path &) = delete;
  ~fixed_path() { _canvas_path_fixed_fini(&path_); }
  canvas_path_fixed_t *get() { return &path_; }

 private:
  canvas_path_fixed_t path_;
};

inline std::string memory_text(canvas_output_stream_t *stream) {
  const unsigned char *data = _canvas_memory_stream_data(stream);
  return data == nullptr ? std::string()
                         : std::string(reinterpret_cast<const char *>(data), _canvas_memory_stream_length(stream));
}

inline canvas_font_face_t *face_for_file(const std::string &path, int index = 0) {
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, index);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  return face;
}

// An unhinted font of the face at `size` under the CTM.
inline canvas_scaled_font_t *scaled_font(canvas_font_face_t *face, double size, const canvas_matrix_t *ctm = nullptr) {
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
  canvas_matrix_t font_matrix, identity;
  canvas_matrix_init_scale(&font_matrix, size, size);
  canvas_matrix_init_identity(&identity);
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &font_matrix, ctm != nullptr ? ctm : &identity, options);
  canvas_font_options_destroy(options);
  return font;
}

#define SKIP_WITHOUT_FONTS(missing)                                                     \
  do {                                                                                  \
    if (missing) GTEST_SKIP() << "font package not unpacked (scripts/fetch-test-data)"; \
  } while (0)

}  // namespace canvas_doc_test
