// The roads that draw pixel-aligned rectangles without a mask, against the mask road. The rectilinear stroker
// against the general one: the union of its boxes must cover exactly the pixels the general stroker's pieces
// cover, and every stroke it cannot draw as boxes must be answered unsupported. Through the context, strokes
// and non-solid fills of whole-pixel rectangles must leave the same pixels as the mask road does.
#include <gtest/gtest.h>

#include <vector>

#include "context.h"
#include "polygon_raster.h"
#include "stroke.h"

namespace {

// Draws each shape by two routes, reduces both to bytes and demands that the bytes be equal. The
// direct stroker tests turn a row's instructions into a fixed-point path; one helper rasterizes
// the general stroker's polygon, another marks the pixels that the rectilinear stroker's boxes
// contain, and both fill a mask indexed y * side + x. The rejection test builds its paths the same
// way but looks only at the returned status. The context tests do without these helpers: a lambda
// draws one row with a flag choosing the route, copies the surface's bytes, releases its objects
// and returns the copy for comparison.
struct path {
  canvas_path_fixed_t p;
  path() { _canvas_path_fixed_init(&p); }
  // Cleanup sits in the destructor because a failing ASSERT returns from the test in mid-loop; the
  // path is still released then.
  ~path() { _canvas_path_fixed_fini(&p); }
};

canvas_fixed_t fx(double v) { return _canvas_fixed_from_double(v); }

// Instructions: 'M' move, 'L' line, 'Z' close, each with device coordinates.
struct op {
  // Kinds other than 'M' and 'L' fall through to close in build, which ignores x and y there; the
  // rows write 'Z' with 0, 0 as filler.
  char kind;
  double x, y;
};

// The points go into the path untransformed, so a row's matrix never moves them; it reaches only
// the strokers, where it shapes the pen.
void build(canvas_path_fixed_t *p, const std::vector<op> &ops) {
  for (const op &o : ops) {
    if (o.kind == 'M') _canvas_path_fixed_move_to(p, fx(o.x), fx(o.y));
    else if (o.kind == 'L') _canvas_path_fixed_line_to(p, fx(o.x), fx(o.y));
    else _canvas_path_fixed_close_path(p);
  }
}

// Both the width and the height of the masks, and also the row stride given to the rasterizer. Ink
// beyond pixel 39 is not compared, so a new row should keep its shape within 0 to 40.
constexpr int side = 40;

std::vector<uint8_t> general(const canvas_path_fixed_t *p, const canvas_stroke_style_t &style,
                             const canvas_matrix_t &ctm) {
  canvas_matrix_t identity;
  canvas_matrix_init_identity(&identity);
  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  // EXPECT and not ASSERT: gtest's ASSERT macros need a function returning void. Execution
  // therefore goes on after a failure, and the polygon is still finalized below.
  EXPECT_EQ(_canvas_path_fixed_stroke_to_polygon(p, &style, &ctm, &identity, 0.1, &polygon), CANVAS_STATUS_SUCCESS);
  std::vector<uint8_t> mask(side * side);
  // The winding rule makes overlapping pieces wound alike count as one union; even-odd would punch
  // holes where two of them overlap.
  EXPECT_EQ(_canvas_polygon_rasterize_a8(&polygon, CANVAS_FILL_RULE_WINDING, {0, 0, side, side}, mask.data(), side),
            CANVAS_STATUS_SUCCESS);
  _canvas_polygon_fini(&polygon);
  return mask;
}

// Hands the stroker's status back unchecked, so the caller must test it before trusting the mask.
canvas_int_status_t boxes_of(const canvas_path_fixed_t *p, const canvas_stroke_style_t &style,
                             const canvas_matrix_t &ctm, std::vector<uint8_t> *mask) {
  canvas_matrix_t identity;
  canvas_matrix_init_identity(&identity);
  suite::growable<canvas_box_t> boxes;
  canvas_int_status_t status = _canvas_path_fixed_stroke_rectilinear_to_boxes(p, &style, &ctm, &identity, &boxes);
  // Cleared whatever the status, so the mask has its full size even when no box came back.
  mask->assign(side * side, 0);
  // A pixel is set only if a single box contains it whole, at 256 fixed units to the pixel. A
  // width 1 stroke along y = 20.5 gives a box from 5120 to 5376, which holds row 20 (20 * 256 to
  // 21 * 256) and no other. A box edge off the pixel grid leaves its pixel 0, which shows up as a
  // mismatch against partial coverage in the other mask. Overlapping boxes just write 255 again,
  // giving the union.
  for (const canvas_box_t &b : boxes)
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++)
        if (x * 256 >= b.p1.x && (x + 1) * 256 <= b.p2.x && y * 256 >= b.p1.y && (y + 1) * 256 <= b.p2.y)
          (*mask)[y * side + x] = 255;
  return status;
}

TEST(RectilinearStroke, BoxesCoverWhatThePiecesCover) {
  struct row {
    const char *name;
    std::vector<op> ops;
    double width;
    canvas_line_cap_t cap;
    double scale_x, scale_y;
  } rows[] = {
      {"rectangle",
       {{'M', 10.5, 20.5}, {'L', 30.5, 20.5}, {'L', 30.5, 35.5}, {'L', 10.5, 35.5}, {'Z', 0, 0}},
       1,
       CANVAS_LINE_CAP_BUTT,
       1,
       1},
      {"wide rectangle",
       {{'M', 5, 5}, {'L', 25, 5}, {'L', 25, 25}, {'L', 5, 25}, {'Z', 0, 0}},
       4,
       CANVAS_LINE_CAP_BUTT,
       1,
       1},
      {"open, butt", {{'M', 2, 3}, {'L', 20, 3}, {'L', 20, 30}, {'L', 8, 30}}, 2, CANVAS_LINE_CAP_BUTT, 1, 1},
      {"open, square", {{'M', 4, 3}, {'L', 20, 3}, {'L', 20, 30}, {'L', 8, 30}}, 2, CANVAS_LINE_CAP_SQUARE, 1, 1},
      {"straight on and back",
       {{'M', 4, 10}, {'L', 12, 10}, {'L', 30, 10}, {'L', 16, 10}},
       2,
       CANVAS_LINE_CAP_SQUARE,
       1,
       1},
      {"repeated points",
       {{'M', 6, 6}, {'L', 6, 6}, {'L', 30, 6}, {'L', 30, 6}, {'L', 30, 20}},
       2,
       CANVAS_LINE_CAP_SQUARE,
       1,
       1},
      {"closed, then on from the start",
       {{'M', 6, 6}, {'L', 20, 6}, {'L', 20, 16}, {'L', 6, 16}, {'Z', 0, 0}, {'L', 6, 30}},
       2,
       CANVAS_LINE_CAP_SQUARE,
       1,
       1},
      {"two sub-paths", {{'M', 2, 2}, {'L', 2, 12}, {'M', 10, 30}, {'L', 35, 30}}, 2, CANVAS_LINE_CAP_SQUARE, 1, 1},
      {"lone move-to", {{'M', 3, 3}, {'M', 10, 10}, {'L', 10, 20}}, 2, CANVAS_LINE_CAP_BUTT, 1, 1},
      {"scaled", {{'M', 4, 4}, {'L', 30, 4}, {'L', 30, 30}, {'L', 12, 30}}, 1, CANVAS_LINE_CAP_SQUARE, 2, 4},
      {"flipped",
       {{'M', 4, 4}, {'L', 30, 4}, {'L', 30, 30}, {'L', 4, 30}, {'Z', 0, 0}},
       1,
       CANVAS_LINE_CAP_BUTT,
       -2,
       2},
  };
  for (const row &r : rows) {
    path p;
    build(&p.p, r.ops);
    canvas_stroke_style_t style;
    // Init comes first so that the fields a row does not name, such as join, miter limit and
    // dashes, hold the library's defaults.
    _canvas_stroke_style_init(&style);
    style.line_width = r.width;
    style.line_cap = r.cap;
    canvas_matrix_t ctm;
    // The scales stretch the pen separately by axis. In the "scaled" row width 1 under 2 by 4
    // gives vertical segments 2 pixels wide and horizontal ones 4 high: the segment at y = 4 inks
    // rows 2 to 5.
    canvas_matrix_init_scale(&ctm, r.scale_x, r.scale_y);
    std::vector<uint8_t> got;
    ASSERT_EQ(boxes_of(&p.p, style, ctm, &got), CANVAS_STATUS_SUCCESS) << r.name;
    std::vector<uint8_t> want = general(&p.p, style, ctm);
    int inked = 0;
    for (int i = 0; i < side * side; i++) {
      inked += want[i] != 0;
      ASSERT_EQ(got[i], want[i]) << r.name << " at " << i % side << "," << i / side;
    }
    // Two empty masks would agree as well, so the row must also have inked something.
    EXPECT_GT(inked, 0) << r.name;
  }
}

TEST(RectilinearStroke, OtherStrokesAreLeftToTheGeneralStroker) {
  const std::vector<op> square = {{'M', 4, 4}, {'L', 30, 4}, {'L', 30, 30}, {'Z', 0, 0}};
  struct row {
    const char *name;
    std::vector<op> ops;
    // A plain function pointer, so the lambdas in the table cannot capture; what they change must
    // come in through the two arguments.
    void (*adjust)(canvas_stroke_style_t *, canvas_matrix_t *);
  } rows[] = {
      {"diagonal", {{'M', 4, 4}, {'L', 30, 30}}, [](canvas_stroke_style_t *, canvas_matrix_t *) {}},
      {"diagonal close",
       {{'M', 4, 4}, {'L', 30, 4}, {'L', 30, 30}, {'Z', 0, 0}, {'M', 1, 1}, {'L', 1, 9}, {'L', 9, 9}, {'Z', 0, 0}},
       [](canvas_stroke_style_t *, canvas_matrix_t *) {}},
      {"round join", square,
       [](canvas_stroke_style_t *s, canvas_matrix_t *) { s->line_join = CANVAS_LINE_JOIN_ROUND; }},
      {"bevel join", square,
       [](canvas_stroke_style_t *s, canvas_matrix_t *) { s->line_join = CANVAS_LINE_JOIN_BEVEL; }},
      {"low miter limit", square, [](canvas_stroke_style_t *s, canvas_matrix_t *) { s->miter_limit = 1.2; }},
      {"round cap", square, [](canvas_stroke_style_t *s, canvas_matrix_t *) { s->line_cap = CANVAS_LINE_CAP_ROUND; }},
      {"dashes", square,
       [](canvas_stroke_style_t *s, canvas_matrix_t *) {
         // Static because the style keeps only the pointer, and the stroker reads it after the
         // lambda has returned.
         static double dash[] = {3, 1};
         s->dash = dash;
         s->num_dashes = 2;
       }},
      {"rotated", square, [](canvas_stroke_style_t *, canvas_matrix_t *m) { canvas_matrix_init_rotate(m, 0.5); }},
      {"width off the grid", square, [](canvas_stroke_style_t *s, canvas_matrix_t *) { s->line_width = 1.0 / 3; }},
      {"no width", square, [](canvas_stroke_style_t *s, canvas_matrix_t *) { s->line_width = 0; }},
      {"square dot",
       {{'M', 5, 5}, {'L', 5, 5}},
       [](canvas_stroke_style_t *s, canvas_matrix_t *) { s->line_cap = CANVAS_LINE_CAP_SQUARE; }},
  };
  for (const row &r : rows) {
    path p;
    build(&p.p, r.ops);
    canvas_stroke_style_t style;
    _canvas_stroke_style_init(&style);
    canvas_matrix_t ctm, identity;
    canvas_matrix_init_identity(&ctm);
    canvas_matrix_init_identity(&identity);
    // Runs after both initialisations, which would otherwise overwrite the row's change.
    r.adjust(&style, &ctm);
    suite::growable<canvas_box_t> boxes;
    // Compares with the one status that means "use another stroker"; success or a different error
    // both fail the row.
    EXPECT_EQ(_canvas_path_fixed_stroke_rectilinear_to_boxes(&p.p, &style, &ctm, &identity, &boxes),
              CANVAS_INT_STATUS_UNSUPPORTED)
        << r.name;
  }
}

// Translucent rectangles stroked by the context with a solid source (the rectangle road: a mask of boxes
// where they are dense, a region where they are sparse or the operator is source) and with the same colour as
// a one-pixel repeating surface (the polygon's mask) leave the same pixels.
TEST(RectilinearStroke, TheRectangleRoadLeavesTheMaskRoadsPixels) {
  struct row {
    const char *name;
    int count;
    double size;
    canvas_operator_t op;
  } rows[] = {{"dense", 20, 30, CANVAS_OPERATOR_OVER},
              {"sparse", 2, 230, CANVAS_OPERATOR_OVER},
              {"dense, add", 20, 30, CANVAS_OPERATOR_ADD},
              {"dense, source", 20, 30, CANVAS_OPERATOR_SOURCE},
              {"sparse, atop", 2, 230, CANVAS_OPERATOR_ATOP}};
  // Hides the file-wide side of 40. The sparse rows need the room: their second rectangle starts
  // at x = 4.5 and is 230 wide, so its stroke ends at 235.
  constexpr int side = 256;
  for (const row &r : rows) {
    auto draw = [&r](bool solid) {
      canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, side, side);
      canvas_context_t *cr = canvas_create(s);
      canvas_set_source_rgba(cr, 0.9, 0.1, 0.2, 0.8);
      // A translucent background, laid down before the row's operator is set, gives the operators
      // destination colour and alpha to work on.
      canvas_paint(cr);
      canvas_surface_t *dot = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 1, 1);
      canvas_context_t *dc = canvas_create(dot);
      canvas_set_source_rgba(dc, 0.2, 0.4, 0.8, 0.7);
      canvas_paint(dc);
      canvas_destroy(dc);
      canvas_pattern_t *pattern = canvas_pattern_create_for_surface(dot);
      // Repeating spreads the single pixel over the whole plane, so both sources have the same
      // colour everywhere.
      canvas_pattern_set_extend(pattern, CANVAS_EXTEND_REPEAT);
      if (solid) canvas_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.7);
      else canvas_set_source(cr, pattern);
      canvas_set_operator(cr, r.op);
      canvas_set_line_width(cr, 1);
      // The half-pixel offsets put the edges of a width 1 stroke on whole pixels: x = 3.5 inks
      // column 3 alone. The rectangles gather in one path and are stroked once, so crossing
      // outlines are blended a single time; a stroke for each would darken the crossings.
      for (int i = 0; i < r.count; i++) canvas_rectangle(cr, 3.5 + i, 5.5 + 2 * i, r.size, r.size * 0.6);
      canvas_stroke(cr);
      EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
      canvas_surface_flush(s);
      // Copied out because the surface is destroyed before the return. Taking side * side * 4
      // bytes in one run relies on rows of 4-byte pixels without padding between them.
      std::vector<uint8_t> pixels(canvas_image_surface_get_data(s), canvas_image_surface_get_data(s) + side * side * 4);
      canvas_pattern_destroy(pattern);
      canvas_surface_destroy(dot);
      canvas_destroy(cr);
      canvas_surface_destroy(s);
      return pixels;
    };
    EXPECT_EQ(draw(true), draw(false)) << r.name;
  }
}

// A gradient over a whole-pixel rectangle (composited without a mask) against the same rectangle cut in two
// (a polygon, so through its coverage mask), under the operators bounded by the shape.
TEST(RectangleFill, GradientsWithoutAMaskLeaveTheMaskRoadsPixels) {
  struct row {
    canvas_operator_t op;
    double alpha0, alpha1;  // both 1: an opaque source, which over copies
  } rows[] = {{CANVAS_OPERATOR_OVER, 0.9, 0.4},    {CANVAS_OPERATOR_OVER, 1, 1}, {CANVAS_OPERATOR_ATOP, 0.9, 0.4},
              {CANVAS_OPERATOR_XOR, 0.9, 0.4},     {CANVAS_OPERATOR_ADD, 1, 1},  {CANVAS_OPERATOR_DEST_OVER, 0.9, 0.4},
              {CANVAS_OPERATOR_SATURATE, 0.9, 0.4}};
  for (const row &r : rows) {
    const canvas_operator_t op = r.op;
    auto draw = [&r, op](bool whole) {
      canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 48, 40);
      canvas_context_t *cr = canvas_create(s);
      canvas_set_source_rgba(cr, 0.1, 0.7, 0.3, 0.6);
      canvas_paint(cr);
      // The axis runs slantwise across the rectangle (5 to 41 by 4 to 34), so the colour varies in
      // both directions and a shifted gradient would show.
      canvas_pattern_t *gradient = canvas_pattern_create_linear(3, 2, 41, 37);
      canvas_pattern_add_color_stop_rgba(gradient, 0, 1, 0.2, 0, r.alpha0);
      canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0.3, 1, r.alpha1);
      canvas_set_source(cr, gradient);
      canvas_set_operator(cr, op);
      if (whole) {
        canvas_rectangle(cr, 5, 4, 36, 30);
      } else {
        // The halves cover rows 4 to 16 and 17 to 33, together the 30 rows of the whole rectangle.
        // They meet at y = 17, a pixel boundary, so no pixel is shared or only partly covered.
        canvas_rectangle(cr, 5, 4, 36, 13);
        canvas_rectangle(cr, 5, 17, 36, 17);
      }
      canvas_fill(cr);
      // Two draws that fail alike could leave equal pixels, so the comparison below means
      // something only if the context reports success.
      EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
      canvas_surface_flush(s);
      std::vector<uint8_t> pixels(canvas_image_surface_get_data(s), canvas_image_surface_get_data(s) + 48 * 40 * 4);
      canvas_pattern_destroy(gradient);
      canvas_destroy(cr);
      canvas_surface_destroy(s);
      return pixels;
    };
    EXPECT_EQ(draw(true), draw(false)) << op << " " << r.alpha0;
  }
}

}  // namespace
