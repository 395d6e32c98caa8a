// Fuzzer bytes as drawing commands for the content operators: paths of lines and curves, fills, clips and
// strokes under fuzzer-chosen styles (dashes included) and transforms. Nothing may crash, leak or loop,
// and every call answers success or nothing-to-draw.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdf_operators.h"

namespace {

// Past its end the input reads as zeros, so a command cut short still completes with zero values;
// `more` is asked only between commands, and each command takes at least one real byte, which ends
// the loop.
struct reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // A coordinate in [-128, 128) with quarter steps, and now and then a far one.
  double number() {
    // The byte is signed, and its two lowest bits both set make it far: 6 gives 1.5, 7 gives 7000,
    // 0xFF (-1) gives -1000.
    int v = static_cast<int8_t>(byte());
    return (v & 1) && (v & 2) ? v * 1000.0 : v / 4.0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  canvas_matrix_t canvas_to_pdf;
  // Flips the y axis over a height of 800: (10, 100) becomes (10, 700).
  canvas_matrix_init(&canvas_to_pdf, 1, 0, 0, -1, 0, 800);
  // One operators object serves all commands, so state left by one can affect the next.
  canvas_pdf_operators_t ops;
  _canvas_pdf_operators_init(&ops, memory, &canvas_to_pdf, nullptr);

  while (in.more()) {
    canvas_path_fixed_t path;
    _canvas_path_fixed_init(&path);
    int segments = in.byte() % 12;
    for (int i = 0; i < segments; ++i) {
      uint8_t kind = in.byte() % 4;
      canvas_fixed_t p[6];
      // All six values are read whatever the kind, so a segment always takes seven bytes.
      for (canvas_fixed_t &v : p) v = _canvas_fixed_from_double(in.number());
      // Without a current point any kind becomes a move, so lines, curves and closes have a place
      // to start from.
      if (kind == 0 || !path.has_current_point) _canvas_path_fixed_move_to(&path, p[0], p[1]);
      else if (kind == 1) _canvas_path_fixed_line_to(&path, p[0], p[1]);
      else if (kind == 2) _canvas_path_fixed_curve_to(&path, p[0], p[1], p[2], p[3], p[4], p[5]);
      else _canvas_path_fixed_close_path(&path);
    }
    // The low two bits pick the operation, 4 the fill rule, and 8 a reset after strokes: 15 is an
    // even-odd fill and stroke, then a reset.
    uint8_t action = in.byte();
    canvas_fill_rule_t rule = (action & 4) ? CANVAS_FILL_RULE_EVEN_ODD : CANVAS_FILL_RULE_WINDING;
    canvas_int_status_t status;
    switch (action % 4) {
      case 0: status = _canvas_pdf_operators_fill(&ops, &path, rule); break;
      case 1: status = _canvas_pdf_operators_clip(&ops, &path, rule); break;
      default: {
        std::vector<double> dashes(in.byte() % 6);
        for (double &d : dashes) d = (in.byte() % 5) / 2.0;
        bool all_zero = !dashes.empty();
        for (double d : dashes) all_zero = all_zero && d == 0;
        if (all_zero) dashes.clear();  // as the drawing context refuses such arrays
        canvas_stroke_style_t style;
        _canvas_stroke_style_init(&style);
        style.line_width = in.byte() / 16.0;
        style.line_cap = static_cast<canvas_line_cap_t>(in.byte() % 3);
        style.line_join = static_cast<canvas_line_join_t>(in.byte() % 3);
        style.miter_limit = in.byte() / 32.0;
        // Points into `dashes`, which must stay unchanged and alive until the stroke call returns.
        style.dash = dashes.empty() ? nullptr : dashes.data();
        style.num_dashes = static_cast<unsigned>(dashes.size());
        style.dash_offset = in.number();
        canvas_matrix_t ctm;
        canvas_matrix_init(&ctm, in.number(), in.number() / 8, in.number() / 8, in.number(), 0, 0);
        // Exhausted input gives an all-zero matrix, for one, which has no inverse.
        if (!_canvas_matrix_is_invertible(&ctm)) canvas_matrix_init_identity(&ctm);
        status = action % 4 == 2 ? _canvas_pdf_operators_stroke(&ops, &path, &style, &ctm, &ctm)
                                 : _canvas_pdf_operators_fill_stroke(&ops, &path, rule, &style, &ctm, &ctm);
        if (action & 8) _canvas_pdf_operators_reset(&ops);
        break;
      }
    }
    _canvas_path_fixed_fini(&path);
    if (status != CANVAS_STATUS_SUCCESS) std::abort();
  }
  // The operators were set up on `memory`, so they are finished before it is destroyed.
  if (_canvas_pdf_operators_fini(&ops) != CANVAS_STATUS_SUCCESS) std::abort();
  _canvas_output_stream_destroy(memory);
  return 0;
}
