// A drawing-call interpreter over bytes: path building (arcs too) with any doubles (NaN, infinities, huge
// values), transforms, sources of every kind, operators, fill rules, antialiasing modes, clips, strokes with
// dashes, saves and restores, groups, fills, paints and masks, the queries and page ends, on a small image,
// or on a surface of our own test back end that only lends its pixels (bounded or not, clipping to paths
// itself or not). The sanitizers catch overruns and leaks; every call must return.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "canvas.h"
#include "support/lending_surface.h"

namespace {

// Hands the input out from the front. Once it is used up byte() yields 0, so number() yields 0 /
// 4.0 = 0.0: a call cut off in mid-argument still gets values, and the main loop stops at its next
// empty() test.
struct reader {
  const uint8_t *data;
  size_t size;
  bool empty() const { return size == 0; }
  uint8_t byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  double number() {
    // Mostly small values on the image; sometimes an edge value of double.
    uint8_t kind = byte();
    // The second byte is read as signed quarters: 0xF6 is -10, which gives -2.5. The range is -32
    // to 31.75, so most coordinates fall on or near the 24x24 target.
    if (kind < 200) return static_cast<int8_t>(byte()) / 4.0;
    // 8388608 is 2^23, the first value above the signed 24.8 range, and -8388609 is one below its
    // lowest, so these two press on the conversion to fixed point.
    static constexpr double edges[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       1e300,
                                       -1e300,
                                       8388608.0,
                                       -8388609.0,
                                       1e-300};
    // Only kinds 200 to 255 get here, seven for each entry: 200 gives the NaN, 203 gives 1e300. No
    // second byte is used up.
    return edges[kind % 8];
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Static, so that the addresses given to lending::create stay valid for the whole run. The order
  // matters, because kind - 4 is the index.
  static const canvas_surface_backend_t lenders[3] = {lending::backend({}), lending::backend({.bounded = false}),
                                                      lending::backend({.clips_paths = true})};
  reader in{data, size};
  // 0 to 3 are image formats and 4 to 6 are lending back ends: a first byte of 12 gives 5, which
  // picks lenders[1], the unbounded one.
  const int kind = in.byte() % 7;
  lending::surface *lender = kind >= 4 ? lending::create(&lenders[kind - 4], 24, 24) : nullptr;
  canvas_surface_t *target = lender != nullptr
                                 ? &lender->base
                                 : canvas_image_surface_create(static_cast<canvas_format_t>(kind), 24, 24);
  canvas_surface_t *other = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 5, 3);
  canvas_context_t *cr = canvas_create(target);
  // Each round uses up at least the byte that selects the call, so the loop ends with the input;
  // the limit of 300 bounds the time spent on a long one.
  for (int calls = 0; !in.empty() && calls < 300; calls++) {
    // Every remainder has a case. Adding one changes the modulus and with it the meaning of stored
    // inputs: byte 40 is case 4 here but would be case 3 under 37.
    switch (in.byte() % 36) {
      case 0: canvas_move_to(cr, in.number(), in.number()); break;
      case 1: canvas_line_to(cr, in.number(), in.number()); break;
      case 2: {
        double v[6];
        // The loop fixes which bytes feed which coordinate, since C++ leaves the evaluation order
        // of call arguments open.
        for (double &d : v) d = in.number();
        canvas_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      }
      case 3: canvas_rel_line_to(cr, in.number(), in.number()); break;
      case 4: canvas_close_path(cr); break;
      case 5: canvas_rectangle(cr, in.number(), in.number(), in.number(), in.number()); break;
      case 6: canvas_fill_preserve(cr); break;
      case 7: canvas_fill(cr); break;
      case 8: canvas_paint(cr); break;
      case 9: canvas_set_operator(cr, static_cast<canvas_operator_t>(in.byte() % 14)); break;
      case 10: canvas_set_fill_rule(cr, static_cast<canvas_fill_rule_t>(in.byte() & 1)); break;
      case 11: canvas_set_source_rgba(cr, in.number(), in.number(), in.number(), in.number()); break;
      case 12: canvas_set_source_surface(cr, other, in.number(), in.number()); break;
      case 13: {
        canvas_pattern_t *p = (in.byte() & 1)
                                  ? canvas_pattern_create_linear(in.number(), in.number(), in.number(), in.number())
                                  : canvas_pattern_create_radial(in.number(), in.number(), in.number(), in.number(),
                                                                 in.number(), in.number());
        // Zero to four stops, so a gradient without any stop is drawn with too.
        for (int n = in.byte() % 5; n > 0; n--)
          canvas_pattern_add_color_stop_rgba(p, in.number(), in.number(), in.number(), in.number(), in.number());
        canvas_pattern_set_extend(p, static_cast<canvas_extend_t>(in.byte() % 4));
        canvas_set_source(cr, p);
        // Gives up the local reference only; the context goes on drawing with the gradient in
        // later rounds.
        canvas_pattern_destroy(p);
        break;
      }
      case 14: canvas_translate(cr, in.number(), in.number()); break;
      case 15: canvas_scale(cr, in.number(), in.number()); break;
      case 16: canvas_rotate(cr, in.number()); break;
      // Saves and restores need not pair up. States still stacked at the end are popped by
      // canvas_destroy.
      case 17: canvas_save(cr); break;
      case 18: canvas_restore(cr); break;
      case 20: canvas_clip(cr); break;
      case 22: canvas_stroke(cr); break;
      case 28: canvas_paint_with_alpha(cr, in.number()); break;
      case 29: canvas_mask_surface(cr, other, in.number(), in.number()); break;
      case 27: {
        double v[5];
        for (double &d : v) d = in.number();
        if (in.byte() & 1) canvas_arc(cr, v[0], v[1], v[2], v[3], v[4]);
        else canvas_arc_negative(cr, v[0], v[1], v[2], v[3], v[4]);
        break;
      }
      case 23: canvas_set_line_width(cr, in.number()); break;
      case 24: {
        double dashes[3] = {in.number(), in.number(), in.number()};
        // The count is 0 to 3 and so never exceeds the array; 0 passes an empty dash list.
        canvas_set_dash(cr, dashes, in.byte() % 4, in.number());
        break;
      }
      case 25:
        canvas_set_line_join(cr, static_cast<canvas_line_join_t>(in.byte() % 3));
        canvas_set_line_cap(cr, static_cast<canvas_line_cap_t>(in.byte() % 3));
        canvas_set_miter_limit(cr, in.number());
        break;
      case 26: {
        double x1, y1, x2, y2;
        canvas_in_stroke(cr, in.number(), in.number());
        canvas_stroke_extents(cr, &x1, &y1, &x2, &y2);
        break;
      }
      case 21: canvas_reset_clip(cr); break;
      // Gives 0x1000, 0x2000 or 0x3000, the last being the bits of the first two together.
      case 30: canvas_push_group_with_content(cr, static_cast<canvas_content_t>(0x1000 * (1 + in.byte() % 3))); break;
      case 31: canvas_pop_group_to_source(cr); break;
      // The popped group belongs to the caller, who has to destroy it; case 31 makes it the source
      // instead.
      case 32: canvas_pattern_destroy(canvas_pop_group(cr)); break;
      case 33: canvas_rectangle_list_destroy(canvas_copy_clip_rectangle_list(cr)); break;
      case 34: {
        canvas_set_antialias(cr, static_cast<canvas_antialias_t>(in.byte() % 4));
        double x1, y1, x2, y2;
        canvas_path_extents(cr, &x1, &y1, &x2, &y2);
        break;
      }
      case 35: {
        double dx = in.number(), dy = in.number();
        canvas_user_to_device_distance(cr, &dx, &dy);
        canvas_device_to_user_distance(cr, &dx, &dy);
        (in.byte() & 1) ? canvas_show_page(cr) : canvas_copy_page(cr);
        break;
      }
      case 19: {
        double x1, y1, x2, y2;
        canvas_in_fill(cr, in.number(), in.number());
        canvas_fill_extents(cr, &x1, &y1, &x2, &y2);
        canvas_set_tolerance(cr, in.number());
        break;
      }
    }
  }
  // The context goes before the surfaces it draws on and reads from.
  canvas_destroy(cr);
  canvas_surface_destroy(other);
  // A lending surface is taken down by its own destroy function, the counterpart of
  // lending::create; an image target only needs its reference dropped.
  if (lender != nullptr) lending::destroy(lender);
  else canvas_surface_destroy(target);
  return 0;
}
