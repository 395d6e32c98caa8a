// The fallback images of a document, read with the tests' own PDF, PostScript and SVG readers and handed
// over one at a time, so that a document of many large images is checked without holding all its pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace canvas_test {

struct fallback_image {
  double x = 0, y = 0;  // the top-left corner on the page, in points
  double pixels_per_point = 0;
  int width = 0, height = 0;
  std::vector<std::array<uint8_t, 4>> rgba;  // straight RGBA, row by row; PostScript's are opaque
  const std::array<uint8_t, 4> &at(int px, int py) const { return rgba[static_cast<size_t>(py) * width + px]; }
};

using fallback_visitor = std::function<void(const fallback_image &)>;

// PostScript: each image follows a "% Fallback Image: x=X, y=Y, ..." comment and its concat; RGB over white.
bool ps_fallback_images(const std::string &document, const fallback_visitor &visit, std::string &error);
// PDF: each image fills a tiling pattern whose matrix places one image pixel per unit, y up from the bottom
// of a page `page_height` points tall.
bool pdf_fallback_images(const std::string &document, double page_height, const fallback_visitor &visit,
                         std::string &error);
// SVG: each image is a PNG placed by its transform.
bool svg_fallback_images(const std::string &document, const fallback_visitor &visit, std::string &error);

}  // namespace canvas_test
