// Fuzz target: path data of any bytes, stored, copied and replayed into a null engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vectorart_svg.h"

namespace {

// Stores the input as path data, replays the stored operations through callbacks that draw
// nothing, then copies the path and releases both. The callbacks all return SVGSTAT_OK, since any
// other status would end the replay early.
svg_status_t ok2(void *, double, double) { return SVGSTAT_OK; }
svg_status_t ok4(void *, double, double, double, double) { return SVGSTAT_OK; }
svg_status_t ok6(void *, double, double, double, double, double, double) { return SVGSTAT_OK; }
svg_status_t arc(void *, double, double, double, int, int, double, double) { return SVGSTAT_OK; }
svg_status_t ok0(void *) { return SVGSTAT_OK; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  svg_path_t path, copy;
  _svg_path_init(&path);
  // c_str() ends the path data at the input's first zero byte.
  _svg_path_add_from_str(&path, text.c_str());
  // Zeroed, so the operations not set below are null.
  svg_render_engine_t e{};
  e.move_to = ok2, e.line_to = ok2, e.curve_to = ok6, e.quadratic_curve_to = ok4, e.arc_to = arc;
  e.close_path = ok0, e.render_path = ok0;
  _svg_path_render(&path, &e, nullptr);
  _svg_path_init_copy(&copy, &path);
  _svg_path_deinit(&copy);
  _svg_path_deinit(&path);
  return 0;
}
