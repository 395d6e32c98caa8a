// The render context of one loaded document, which the SDL engine and the fill draw with.
#ifndef VECTORART_CONTEXT_H
#define VECTORART_CONTEXT_H

#include <SDL.h>

#include "vectorart.h"
#include "vectorart_svg.h"

namespace vectorart {

inline constexpr int kStackDepth = 16;  // entries kept in the context; deeper ones are allocated
inline constexpr int kPoolSize = 262144;  // the rasteriser's working memory, reused by every fill
inline constexpr int kMaxOutline = 32767;  // points or contours the rasteriser's 16-bit counts hold
inline constexpr int kRampSize = 256;

// The inherited properties the engine draws with, saved when a group or element opens and restored when it
// closes, so that what one sets holds for its children and not for its siblings.
struct FillState {
  const svg_paint_t *paint;
  double opacity;
  int rule;
};

using SpanPainter = void (*)(SDL_vectorart_context *, int x, int len, int coverage, int y);
using PixelWriter = void (*)(SDL_Surface *, int x, int y, Uint32 colour, int coverage);

}  // namespace vectorart

struct SDL_vectorart_context {
  SDL_Surface *target;
  int flags;
  int internal_flags;
  int num_points, points_size;
  float *points;  // pairs, in surface pixels
  unsigned char *tags;
  int num_contours, contours_size;
  int16_t *contours;
  float current_x, current_y;
  double fill_opacity;
  const svg_paint_t *fill_paint;
  // Fill states saved by open groups and elements, and transforms: the first kStackDepth in place, deeper
  // ones in the heap arrays.
  vectorart::FillState state_stack[vectorart::kStackDepth];
  int state_depth;
  vectorart::FillState *state_overflow;
  int state_overflow_size;
  float gradient_geometry[5];
  int spread;
  int transform_index;
  svg_matrix_t transform_stack[vectorart::kStackDepth];
  svg_matrix_t *transform_overflow;
  int transform_overflow_size;
  Uint32 ramp[vectorart::kRampSize];
  // The stops the ramp was built from in this render (gradients that share stops share the ramp); null when
  // it must be built again.
  const svg_gradient_stop_t *ramp_stops;
  int ramp_stop_count;
  Uint32 solid;
  vectorart::SpanPainter painter;
  vectorart::PixelWriter writer;
  unsigned char pool[vectorart::kPoolSize];
  svg_matrix_t gradient_matrix;
  float bbox[4];  // min x, min y, max x, max y in user space
  int fill_rule;
  float width, height;
  double offset_x, offset_y;
  double scale_x, scale_y;
  svg_document_t *document;
  int origin_x, origin_y;
  int clip[4];  // xmin, ymin, xmax, ymax; right and bottom exclusive
  bool outline_too_large;  // the element's outline passed the rasteriser's limits: it is not drawn
  bool outline_not_finite;  // a point was NaN or infinite: the element is not drawn
};

// The current transform.
svg_matrix_t *current_matrix(SDL_vectorart_context *ctx);

// Fills the outline built so far with the current fill paint.
void svg_render_solid(SDL_vectorart_context *ctx);

#endif
