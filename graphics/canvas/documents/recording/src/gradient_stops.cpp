/*
 * Copies a gradient's stops into an array that the caller frees, and for repeat and reflect adds
 * stops at the ends so that one period runs from 0 to 1.
 */
#include "gradient_stops.h"

#include <cstdlib>
#include <cstring>

#include "suite/checked.h"

canvas_status_t _canvas_gradient_prepare_stops(const canvas_gradient_pattern_t *gradient, canvas_color_stop_t **out,
                                               unsigned int *count) {
  unsigned int n = gradient->n_stops;
  size_t bytes = 0;
  // Room for one extra stop at each end.
  if (!suite::checked_mul(size_t{n} + 2, sizeof(canvas_color_stop_t), bytes))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto *stops = static_cast<canvas_color_stop_t *>(std::malloc(bytes));
  if (stops == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  for (unsigned int i = 0; i < n; ++i) {
    const canvas_color_t &c = gradient->stops[i].color;
    stops[i] = {gradient->stops[i].offset, {c.red, c.green, c.blue, c.alpha}};
  }
  int extend = gradient->base.extend;
  // Without stops there is nothing to extend, and n - 1 would wrap round.
  if (n > 0 && (extend == CANVAS_EXTEND_REPEAT || extend == CANVAS_EXTEND_REFLECT)) {
    if (stops[0].offset > 1e-6) {
      canvas_color_stop_t first = stops[0];
      if (extend == CANVAS_EXTEND_REPEAT) {
        // The colour where the last stop wraps round to the first.
        double f = stops[0].offset, l = stops[n - 1].offset, t = f / (f + 1 - l);
        for (int c = 0; c < 3; ++c)
          first.color[c] = stops[0].color[c] + (stops[n - 1].color[c] - stops[0].color[c]) * t;
      }
      std::memmove(stops + 1, stops, n * sizeof(canvas_color_stop_t));
      stops[0] = first;
      ++n;
    }
    // Also snaps an offset within 1e-6 of 0, for which no stop was added.
    stops[0].offset = 0;
    if (stops[n - 1].offset < 1 - 1e-6) {
      // Repeat ends on the colour it starts with, so neighbouring periods join; reflect holds its
      // last colour.
      stops[n] = extend == CANVAS_EXTEND_REFLECT ? stops[n - 1] : stops[0];
      ++n;
    }
    stops[n - 1].offset = 1;
  }
  *out = stops;
  *count = n;
  return CANVAS_STATUS_SUCCESS;
}
