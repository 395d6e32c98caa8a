// An infinite line width is the widest finite one: every surface draws it, and the stroke extents bound
// it, exactly as they do a width of 1e300, whatever the shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "canvas.h"
#include "canvas_pdf.h"
#include "canvas_ps.h"
#include "canvas_svg.h"

namespace {

// Draws each shape onto each kind of surface at several widths and compares what comes out byte
// for byte. The two tables drive the first test: stroke() sends a null creator to the image path
// and the others to the document path, and both hand back a string, so one comparison serves all.
// The second test draws nothing and checks only how a width is stored.
constexpr double inf = std::numeric_limits<double>::infinity();

// The closure is the string that collects the document. The length is passed on because the data
// may hold zero bytes.
canvas_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

const struct {
  const char *name;
  void (*path)(canvas_context_t *);
} shapes[] = {
    {"line",
     [](canvas_context_t *cr) {
       canvas_move_to(cr, 20, 20);
       canvas_line_to(cr, 60, 40);
     }},
    {"curve",
     [](canvas_context_t *cr) {
       canvas_move_to(cr, 20, 20);
       canvas_curve_to(cr, 30, 60, 60, 10, 70, 40);
     }},
    {"rectangle", [](canvas_context_t *cr) { canvas_rectangle(cr, 20, 20, 30, 20); }},
    {"dot",
     [](canvas_context_t *cr) {
       // The subpath has no length, so its ink has to come from the round cap. The cap stays with
       // this context, and every stroke makes a new one.
       canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
       canvas_move_to(cr, 40, 40);
       canvas_close_path(cr);
     }},
};

// What a surface made of the stroke: the image's pixels and the stroke extents, or the document's bytes.
std::string image_stroke(double width, void (*path)(canvas_context_t *)) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 100, 100);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_line_width(cr, width);
  path(cr);
  double extents[4];
  // Measured before canvas_stroke is called, while the path is still there.
  canvas_stroke_extents(cr, &extents[0], &extents[1], &extents[2], &extents[3]);
  canvas_stroke(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  // The four doubles go in as raw bytes, so a difference in the last bit counts. With 8-byte
  // doubles the result is 32 + 100 * 100 * 4 = 40032 bytes. The pixels are copied before the
  // surface that owns them is destroyed.
  std::string out(reinterpret_cast<const char *>(extents), sizeof extents);
  out.append(reinterpret_cast<const char *>(canvas_image_surface_get_data(surface)), 100 * 100 * 4);
  canvas_surface_destroy(surface);
  return out;
}

using create_t = canvas_surface_t *(*)(canvas_write_func_t, void *, double, double);

std::string document_stroke(create_t create, double width, void (*path)(canvas_context_t *)) {
  std::string out;
  canvas_surface_t *surface = create(append, &out, 100, 100);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_line_width(cr, width);
  path(cr);
  canvas_stroke(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  // The surface writes through the address of `out`, so it has to finish and go before the string
  // is returned.
  canvas_surface_finish(surface);
  EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_SUCCESS);
  canvas_surface_destroy(surface);
  return out;
}

const struct {
  const char *name;
  create_t create;  // null for the image surface
} surfaces[] = {
    {"image", nullptr},
    {"PDF", canvas_pdf_surface_create_for_stream},
    {"PostScript", canvas_ps_surface_create_for_stream},
    {"SVG", canvas_svg_surface_create_for_stream},
};

std::string stroke(create_t create, double width, void (*path)(canvas_context_t *)) {
  return create == nullptr ? image_stroke(width, path) : document_stroke(create, width, path);
}

TEST(WideLines, AnInfiniteWidthDrawsAsTheWidestFiniteOne) {
  for (const auto &surface : surfaces)
    for (const auto &shape : shapes) {
      const std::string infinite = stroke(surface.create, inf, shape.path);
      // Anything in a document that varied between the two runs would fail here too.
      EXPECT_TRUE(infinite == stroke(surface.create, 1e300, shape.path)) << surface.name << ", " << shape.name;
      // Something was drawn: a stroke of width 0 leaves the surface as it was.
      EXPECT_FALSE(infinite == stroke(surface.create, 0, shape.path)) << surface.name << ", " << shape.name;
    }
}

TEST(WideLines, AnInfiniteWidthReadsBackAsTheWidestFiniteOne) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_line_width(cr, inf);
  EXPECT_EQ(canvas_get_line_width(cr), std::numeric_limits<double>::max());
  // A negative width is held at 0, while NaN below passes through unchanged. Neither puts the
  // context in error.
  canvas_set_line_width(cr, -inf);
  EXPECT_EQ(canvas_get_line_width(cr), 0);
  canvas_set_line_width(cr, std::nan(""));
  EXPECT_TRUE(std::isnan(canvas_get_line_width(cr)));
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
}

}  // namespace
