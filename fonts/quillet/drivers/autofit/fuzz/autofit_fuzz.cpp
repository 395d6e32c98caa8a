// The auto-hinter's latin and CJK hinting on random glyphs: the input gives the measured widths and blue
// zones, the scales and render mode, the script, and an outline in font units. Whatever arrives, the
// hinting ends with an outline of the same points, inside its arrays, without leaks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "afmodule.h"
#include "test_memory.h"

namespace {

struct Input {
  const uint8_t *data;
  size_t size, at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int16_t word() { return int16_t(byte() << 8 | byte()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  TestMemory memory;
  AF_LatinMetricsRec metrics{};
  const AF_ScriptClassRec *clazz = in.byte() & 1 ? &af_cjk_script_class : &af_latin_script_class;
  metrics.root.clazz = clazz;
  metrics.units_per_em = uint16_t(in.word()) | 16;
  for (AF_LatinAxisRec &axis : metrics.axis) {
    axis.width_count = in.byte() % (AF_LATIN_MAX_WIDTHS + 1);
    for (uint32_t w = 0; w < axis.width_count; ++w) axis.widths[w].org = uint16_t(in.word()) % 2048;
    axis.standard_width = axis.width_count ? axis.widths[0].org : 24;
    axis.edge_distance_threshold = axis.standard_width / 5;
  }
  AF_LatinAxisRec &vertical = metrics.axis[AF_DIMENSION_VERT];
  vertical.blue_count = in.byte() % (AF_LATIN_MAX_BLUES + 1);
  for (uint32_t b = 0; b < vertical.blue_count; ++b) {
    vertical.blues[b].ref.org = in.word();
    vertical.blues[b].shoot.org = in.word();
    vertical.blues[b].flags = in.byte() & (AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ADJUSTMENT);
  }
  AF_ScalerRec scaler{};
  scaler.x_scale = (in.word() & 0x7FFF) << 4;
  scaler.y_scale = (in.word() & 0x7FFF) << 4;
  scaler.render_mode = in.byte() % 5;
  clazz->script_metrics_scale(&metrics.root, &scaler);

  int32_t n_points = in.byte() % 96;
  std::vector<GY_Vector> points(size_t(n_points) + 1);
  std::vector<uint8_t> tags(size_t(n_points) + 1);
  std::vector<int16_t> ends;
  for (int32_t i = 0; i < n_points; ++i) {
    points[size_t(i)] = GY_Vector{in.word() % 4096, in.word() % 4096};
    uint8_t t = in.byte();
    tags[size_t(i)] = t & 1 ? GY_CURVE_TAG_ON : (t & 2 ? GY_CURVE_TAG_CUBIC : GY_CURVE_TAG_CONIC);
    if ((t & 0x80) || i + 1 == n_points) ends.push_back(int16_t(i));
  }
  GY_Outline outline{int16_t(ends.size()), int16_t(n_points), points.data(), tags.data(), ends.data(), 0};
  AF_GlyphHintsRec hints;
  af_glyph_hints_init(&hints, memory.get());
  if (clazz->script_hints_init(&hints, &metrics.root) == GY_Err_Ok && n_points > 0)
    clazz->script_hints_apply(&hints, &outline, &metrics.root);
  af_glyph_hints_done(&hints);
  if (!memory.live.empty()) std::abort();
  return 0;
}
