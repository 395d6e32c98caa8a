// What the document's parts share inside the library: the aspect-ratio byte, the element bound and the
// drawing of the basic shapes.
#ifndef VECTORART_DOCUMENT_H
#define VECTORART_DOCUMENT_H

#include "vectorart_svg.h"

enum : unsigned char {
  SVG_ASPECT_MASK = 0x0F,
  SVG_ASPECT_NONE = 1,
  SVG_ASPECT_XMINYMIN = 2,
  SVG_ASPECT_XMIDYMID = 6,
  SVG_ASPECT_MEET = 1 << 4,
  SVG_ASPECT_SLICE = 1 << 5,
};

namespace vectorart {

// Elements one document may hold, clones made for use included.
inline constexpr unsigned long kMaxElements = 1000000;
// Levels of elements a drawing walk may pass through, copies made for use included: each level is a few
// frames of the walk's recursion.
inline constexpr int kMaxNesting = 4096;

// render_rect, render_ellipse, render_line or render_text for a shape or text element.
svg_status_t render_shape(svg_element_t *element, const svg_render_engine_t *engine, void *closure);

}  // namespace vectorart

#endif
