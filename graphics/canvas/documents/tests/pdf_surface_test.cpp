/*
 * Draws small scenes on a PDF surface whose output goes to memory, parses the bytes back and
 * checks what was written. draw runs a scene into a sink, parsed turns the bytes into a pdf_file
 * and checks its references, and page_ops gives one page's operators. From there the tests read
 * dictionaries and count operators, or work out pixel colours from the PDF and compare them with
 * the same scene on an image surface. The helpers hand out pointers into the pdf_file, so it has
 * to stay alive while they are used. The tests that read fonts from disk skip when these are not
 * found, and the last two tests make writes and allocations fail one after another.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "canvas.h"
#include "canvas_pdf.h"
#include "memory_faces.h"
#include "support/cff_builder.h"
#include "support/document_fixtures.h"
#include "support/pdf_reader.h"
#include "support/quillet_face.h"
#include "support/sfnt_tables.h"
#include "t1_reader.h"

namespace {

using canvas_test::pdf_file;
using canvas_test::pdf_object;
using canvas_test::pdf_operation;

// Collects the written bytes and counts the writes that succeeded. fail_at is the number of writes
// to let through before refusing; the default -1 never refuses.
struct sink {
  std::string bytes;
  int writes = 0;
  int fail_at = -1;
};

canvas_status_t sink_write(void *closure, const unsigned char *data, unsigned int length) {
  auto *s = static_cast<sink *>(closure);
  // A refused write is not counted, so once the limit is reached each later write is refused too.
  // With fail_at = 2 the calls that see writes at 0 and 1 succeed, writes then stays at 2, and no
  // more bytes are stored.
  if (s->fail_at >= 0 && s->writes >= s->fail_at) return CANVAS_STATUS_WRITE_ERROR;
  ++s->writes;
  s->bytes.append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

using scene = std::function<void(canvas_context_t *, canvas_surface_t *)>;

// Draws the scene on a PDF surface of the given size; returns the surface's status after finishing.
canvas_status_t draw(sink &s, double width, double height, const scene &paint) {
  // The surface keeps the address of s as its closure, so s has to outlive it. It does, because
  // the surface is destroyed before this function returns.
  canvas_surface_t *surface = canvas_pdf_surface_create_for_stream(sink_write, &s, width, height);
  canvas_context_t *cr = canvas_create(surface);
  paint(cr, surface);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  // The status is read between finish and destroy: finishing can still write and so still fail,
  // and after the destroy the pointer may no longer be used.
  canvas_status_t status = canvas_surface_status(surface);
  canvas_surface_destroy(surface);
  return status;
}

// Every page's content streams, XObjects included, as operations; and a check that every name a content
// stream uses is in its resources.
struct page_content {
  std::vector<pdf_operation> ops;  // the page stream's
  std::string text;
};

// The resources are looked up in the dictionary of the stream itself, as a form has them. A page
// keeps them on the page object, so page_ops copies them over first. A failed decode or parse only
// returns false, which callers have to assert on; a name that its resources lack also records a
// test failure here.
bool read_content(const pdf_file &file, const pdf_object &stream, page_content &out) {
  if (!file.decode(stream, out.text)) return false;
  if (!canvas_test::pdf_parse_content(out.text, out.ops)) return false;
  const pdf_object *resources = file.resolve(stream.get("Resources"));
  for (const auto &op : out.ops) {
    // Maps the operators that take a resource name to the sub-dictionary the name must be in.
    // Other operators give a null category and are passed over.
    const char *category = op.op == "gs"                        ? "ExtGState"
                           : op.op == "Do"                      ? "XObject"
                           : op.op == "Tf"                      ? "Font"
                           : (op.op == "scn" || op.op == "SCN") ? "Pattern"
                                                                : nullptr;
    if (category == nullptr) continue;
    const pdf_object *name = nullptr;
    // The last name operand wins, and the colour space name Pattern is not taken for a resource.
    // An scn or SCN with numbers only leaves name null and fails below, so content checked here
    // may use these operators for patterns only.
    for (const auto &operand : op.operands)
      if (operand.kind == pdf_object::name && operand.text != "Pattern") name = &operand;
    const pdf_object *dict = resources ? file.resolve(resources->get(category)) : nullptr;
    if (name == nullptr || dict == nullptr || dict->get(name->text) == nullptr) {
      ADD_FAILURE() << op.op << " uses a name its resources lack";
      return false;
    }
  }
  return true;
}

// Parses a finished document and checks that each object is referred to and that each reference
// has its object. The checks are EXPECT because a fatal assertion needs a void function; after a
// failed parse the caller therefore goes on with whatever was read.
pdf_file parsed(const std::string &bytes) {
  pdf_file file;
  EXPECT_TRUE(file.parse(bytes)) << file.error;
  EXPECT_EQ(file.unreferenced(), std::vector<int>{});
  EXPECT_EQ(file.missing(), std::vector<int>{});
  return file;
}

// Reads one page's content stream, with pages counted from 0; at() throws on a page that does not
// exist. The result is returned by value, which lets a caller pass a temporary pdf_file and keep
// the operators.
page_content page_ops(const pdf_file &file, size_t page) {
  page_content content;
  const pdf_object *p = file.pages().at(page);
  const pdf_object *stream = file.resolve(p->get("Contents"));
  // Works on a copy of the stream object, so the page's Resources can be put beside the data,
  // where read_content looks for them, while the parsed file stays unchanged.
  pdf_object with_resources = *stream;
  with_resources.entries["Resources"] = *p->get("Resources");
  EXPECT_TRUE(read_content(file, with_resources, content));
  return content;
}

// Compares whole operator names, so counting "f" leaves out "f*", and counting "rg" leaves out
// "RG".
int count(const page_content &content, const std::string &op) {
  return static_cast<int>(
      std::count_if(content.ops.begin(), content.ops.end(), [&](const pdf_operation &o) { return o.op == op; }));
}

// A null array gives an empty vector. A missing dictionary entry then shows up as a failed
// comparison in the test instead of a null dereference.
std::vector<double> numbers(const pdf_object *array) {
  std::vector<double> out;
  if (array != nullptr)
    for (const auto &item : array->items) out.push_back(item.value);
  return out;
}

// Two fills and a stroke share one red. PDF keeps the fill colour and the stroke colour apart, so
// the first fill writes rg, the second repeats nothing, and the stroke still needs an RG of its
// own.
TEST(PdfSurface, ColoursAreWrittenOnceWhileTheyHold) {
  sink s;
  ASSERT_EQ(draw(s, 200, 100,
                 [](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_source_rgb(cr, 1, 0, 0);
                   canvas_rectangle(cr, 10, 10, 20, 20);
                   canvas_fill(cr);
                   canvas_rectangle(cr, 50, 10, 20, 20);
                   canvas_fill(cr);
                   canvas_move_to(cr, 0, 0);
                   canvas_line_to(cr, 100, 50);
                   canvas_stroke(cr);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  ASSERT_EQ(file.pages().size(), 1u);
  page_content content = page_ops(file, 0);
  EXPECT_EQ(count(content, "rg"), 1) << content.text;
  EXPECT_EQ(count(content, "RG"), 1) << content.text;
  EXPECT_EQ(count(content, "f"), 2);
  EXPECT_EQ(count(content, "S"), 1);
  EXPECT_EQ(count(content, "gs"), 2);  // the alpha of each kind of colour, /a0
}

// The fill keeps its path and the stroke uses the same one, which is what allows the single
// operator B. With stroke alpha 1 the page has one B and neither f nor S; with 0.5 it has no B,
// one fill and one stroke.
TEST(PdfSurface, AFillAndStrokeOfOnePathInOpaqueColoursIsOneOperator) {
  for (double stroke_alpha : {1.0, 0.5}) {
    sink s;
    ASSERT_EQ(draw(s, 100, 100,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_rectangle(cr, 10, 10, 50, 30);
                     canvas_set_source_rgb(cr, 1, 1, 0);
                     canvas_fill_preserve(cr);
                     // PDF composes the two halves of B as a knockout group: a translucent stroke
                     // would replace the inner edge it covers instead of blending over the yellow
                     // fill. That is why the alpha decides between one operator and two.
                     canvas_set_source_rgba(cr, 0, 0, 1, stroke_alpha);
                     canvas_stroke(cr);
                   }),
              CANVAS_STATUS_SUCCESS);
    page_content content = page_ops(parsed(s.bytes), 0);
    // A translucent stroke cannot share the operator: the fill and the stroke come apart.
    EXPECT_EQ(count(content, "B"), stroke_alpha == 1.0 ? 1 : 0) << content.text;
    EXPECT_EQ(count(content, "f") + count(content, "S"), stroke_alpha == 1.0 ? 0 : 2) << content.text;
  }
}

// The corners of every "re" in PDF space.
std::vector<std::vector<double>> rectangles(const page_content &content) {
  std::vector<std::vector<double>> out;
  for (const auto &op : content.ops)
    if (op.op == "re") {
      // A re may have a negative width or height, so the corners are sorted into left, bottom,
      // right, top: 10 180 30 -40 gives 10, 140, 40, 180. The operands are taken as written, so
      // the result is in page space only where no cm comes before the rectangle.
      double x = op.operands[0].value, y = op.operands[1].value, w = op.operands[2].value, h = op.operands[3].value;
      out.push_back({std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)});
    }
  return out;
}

// The rows cover whole numbers, fractions that must survive being written as decimals, and a
// rectangle that starts outside the page and must come out with its full size, not cut at the
// edge.
TEST(PdfSurface, PathsLandWhereTheyWereDrawnWithYFlipped) {
  struct row {
    double x, y, w, h;
  } rows[] = {{10, 20, 30, 40}, {0.5, 0.25, 1.125, 99.75}, {-5, -5, 10, 10}};
  for (const auto &r : rows) {
    sink s;
    ASSERT_EQ(draw(s, 300, 200,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_rectangle(cr, r.x, r.y, r.w, r.h);
                     canvas_fill(cr);
                   }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    std::vector<std::vector<double>> boxes = rectangles(page_ops(file, 0));
    ASSERT_EQ(boxes.size(), 1u);
    // PDF measures y upwards from the bottom of the page, so top and bottom trade places. The
    // first row, y 20 and height 40 on a page of 200, lands between 200 - 60 = 140 and 200 - 20 =
    // 180.
    std::vector<double> expect = {r.x, 200 - (r.y + r.h), r.x + r.w, 200 - r.y};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(boxes[0][i], expect[i], 1e-6) << i;
  }
}

// The rg operator has no alpha, so the opacity goes into an ExtGState entry ca that the content
// selects with gs. Blue and green differ in colour but share the alpha 0.5, and so share one
// state.
TEST(PdfSurface, TranslucentColourGoesThroughAnAlphaState) {
  sink s;
  ASSERT_EQ(draw(s, 100, 100,
                 [](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_source_rgba(cr, 0, 0, 1, 0.5);
                   canvas_rectangle(cr, 10, 10, 20, 20);
                   canvas_fill(cr);
                   canvas_set_source_rgba(cr, 0, 1, 0, 0.5);
                   canvas_rectangle(cr, 40, 10, 20, 20);
                   canvas_fill(cr);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  const pdf_object *page = file.pages().at(0);
  const pdf_object *states = file.resolve(file.resolve(page->get("Resources"))->get("ExtGState"));
  ASSERT_NE(states, nullptr);
  ASSERT_NE(states->get("a0"), nullptr);
  EXPECT_EQ(states->get("a0")->get("ca")->value, 0.5);
  EXPECT_EQ(states->get("a1"), nullptr);  // the second fill reuses /a0
  EXPECT_EQ(page->get("Group"), page->get("Group"));
}

// The new size is set after show_page and before anything is drawn on the next page, so it applies
// to page two and leaves page one at 612 by 792. The document also ends with a show_page, and the
// count of two shows that finishing adds no empty third page.
TEST(PdfSurface, EachPageHasItsOwnSize) {
  sink s;
  ASSERT_EQ(draw(s, 612, 792,
                 [](canvas_context_t *cr, canvas_surface_t *surface) {
                   canvas_rectangle(cr, 0, 0, 10, 10);
                   canvas_fill(cr);
                   canvas_surface_show_page(surface);
                   canvas_pdf_surface_set_size(surface, 300.5, 200);
                   canvas_rectangle(cr, 0, 0, 10, 10);
                   canvas_fill(cr);
                   canvas_surface_show_page(surface);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  ASSERT_EQ(file.pages().size(), 2u);
  EXPECT_EQ(numbers(file.pages()[0]->get("MediaBox")), (std::vector<double>{0, 0, 612, 792}));
  EXPECT_EQ(numbers(file.pages()[1]->get("MediaBox")), (std::vector<double>{0, 0, 300.5, 200}));
  // The second page flips y with its own height.
  std::vector<std::vector<double>> boxes = rectangles(page_ops(file, 1));
  ASSERT_EQ(boxes.size(), 1u);
  // The rectangle at the top of a page 200 high spans 190 to 200. With the first page's height it
  // would have come out at 782 to 792.
  EXPECT_EQ(boxes[0], (std::vector<double>{0, 190, 10, 200}));
}

// The call has no return value, so a wrong surface type is reported through the status of the
// surface it was given.
TEST(PdfSurface, SetSizeOnAnotherSurfaceIsATypeMismatch) {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  canvas_pdf_surface_set_size(image, 10, 10);
  EXPECT_EQ(canvas_surface_status(image), CANVAS_STATUS_WRONG_SURFACE_TYPE);
  canvas_surface_destroy(image);
}

// An unwritable path is reported as soon as the surface is created, and the same status must still
// be there after finish. A null filename is no error: the document is produced and goes nowhere.
TEST(PdfSurface, CreationReportsItsStreamsFailure) {
  struct row {
    const char *filename;
    canvas_status_t status;
  } rows[] = {
      {"/nonexistent-folder/out.pdf", CANVAS_STATUS_WRITE_ERROR}, {nullptr, CANVAS_STATUS_SUCCESS},  // written nowhere
  };
  for (const auto &r : rows) {
    canvas_surface_t *surface = canvas_pdf_surface_create(r.filename, 100, 100);
    EXPECT_EQ(canvas_surface_status(surface), r.status);
    if (r.status == CANVAS_STATUS_SUCCESS) {
      EXPECT_EQ(canvas_surface_get_type(surface), CANVAS_SURFACE_TYPE_PDF);
    }
    // Finish and destroy are called on the failed surface as well, so both must accept a surface
    // that is already in an error state.
    canvas_surface_finish(surface);
    EXPECT_EQ(canvas_surface_status(surface), r.status);
    canvas_surface_destroy(surface);
  }
}

// The scene neither paints nor calls show_page, so the one page has to come from finishing the
// surface.
TEST(PdfSurface, AnEmptyDocumentHasOnePage) {
  sink s;
  ASSERT_EQ(draw(s, 100, 50, [](canvas_context_t *, canvas_surface_t *) {}), CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  EXPECT_EQ(file.pages().size(), 1u);
}

// Makes an image that is orange all over with its top-left quarter blue, so that a flipped or
// shifted copy shows. Only the orange takes the translucency; the blue is opaque in either case.
// The caller owns the returned surface.
canvas_surface_t *checker(canvas_format_t format, int w, int h, bool translucent) {
  canvas_surface_t *image = canvas_image_surface_create(format, w, h);
  canvas_context_t *cr = canvas_create(image);
  canvas_set_source_rgba(cr, 1, 0.5, 0, translucent ? 0.5 : 1);
  canvas_paint(cr);
  canvas_set_source_rgba(cr, 0, 0, 1, 1);
  // At 8 by 6 the blue quarter is 4 by 3 pixels, which puts the first pixel in blue and the last
  // one in orange.
  canvas_rectangle(cr, 0, 0, w / 2.0, h / 2.0);
  canvas_fill(cr);
  canvas_destroy(cr);
  return image;
}

TEST(PdfSurface, ImagesBecomeImageObjectsWithAMaskOnlyWhenTranslucent) {
  struct row {
    canvas_format_t format;
    bool translucent;
    bool smask;
  } rows[] = {
      {CANVAS_FORMAT_RGB24, false, false}, {CANVAS_FORMAT_ARGB32, false, false}, {CANVAS_FORMAT_ARGB32, true, true}};
  for (const auto &r : rows) {
    sink s;
    ASSERT_EQ(draw(s, 100, 100,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_surface_t *image = checker(r.format, 8, 6, r.translucent);
                     canvas_set_source_surface(cr, image, 20, 30);
                     canvas_paint(cr);
                     canvas_surface_destroy(image);
                   }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    const pdf_object *image = nullptr;
    // A soft mask is an image object too, so the Subtype alone does not find the picture; the
    // DeviceRGB colour space tells the two apart.
    for (const auto &[n, o] : file.objects)
      if (o.get("Subtype") != nullptr && o.get("Subtype")->text == "Image" && o.get("ColorSpace")->text == "DeviceRGB")
        image = &o;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get("Width")->integer(), 8);
    EXPECT_EQ(image->get("Height")->integer(), 6);
    EXPECT_EQ(image->get("SMask") != nullptr, r.smask);
    std::string rgb;
    ASSERT_TRUE(file.decode(*image, rgb));
    // Three bytes a pixel with no padding at the end of a row: 8 * 6 * 3 = 144.
    ASSERT_EQ(rgb.size(), 8u * 6 * 3);
    // The top-left pixel is blue, the bottom-right orange, un-premultiplied.
    EXPECT_EQ(rgb.substr(0, 3), std::string("\x00\x00\xff", 3));
    EXPECT_EQ(static_cast<unsigned char>(rgb[rgb.size() - 3]), 255);
    // The image surface stores premultiplied colour. Orange at half alpha has green near 64 with
    // alpha 128, and dividing back gives 64 * 255 / 128 = 127.5, hence the tolerance of one.
    EXPECT_NEAR(static_cast<unsigned char>(rgb[rgb.size() - 2]), 128, 1);
    if (r.smask) {
      std::string alpha;
      ASSERT_TRUE(file.decode(*file.resolve(image->get("SMask")), alpha));
      // The last pixel is orange at alpha 0.5, stored as 127.5 rounded up to 128. Mask samples are
      // in the same order as the picture's pixels.
      EXPECT_EQ(static_cast<unsigned char>(alpha.back()), 128);
    }
    // The page fills through a tiling pattern that places the image at (20, 30) from the top.
    page_content content = page_ops(file, 0);
    EXPECT_EQ(count(content, "scn"), 1) << content.text;
    const pdf_object *patterns = file.resolve(file.resolve(file.pages()[0]->get("Resources"))->get("Pattern"));
    ASSERT_NE(patterns, nullptr);
    ASSERT_EQ(patterns->entries.size(), 1u);
    const pdf_object *tiling = file.resolve(&patterns->entries.begin()->second);
    EXPECT_EQ(tiling->get("PatternType")->integer(), 1);
    // The tile has its origin at its lower left corner, so the matrix places the bottom edge of
    // the image: 100 less the offset of 30 less its 6 rows is 64.
    EXPECT_EQ(numbers(tiling->get("Matrix")), (std::vector<double>{1, 0, 0, 1, 20, 100 - 30 - 6}));
    EXPECT_GT(tiling->get("XStep")->value, 100);  // no second copy on the page
  }
}

// The one shading pattern a page paints with, and its function.
struct shading {
  // All three point into the pdf_file and stay null where something is not found, so a test can
  // check them without knowing how far the search went.
  const pdf_object *pattern = nullptr, *shading = nullptr, *function = nullptr;
};

shading page_shading(const pdf_file &file) {
  shading out;
  const pdf_object *patterns = file.resolve(file.resolve(file.pages().at(0)->get("Resources"))->get("Pattern"));
  // With no pattern, or more than one, there is no single answer and the result stays empty. Tests
  // for fallback images count on this: they expect a null shading, not an error.
  if (patterns == nullptr || patterns->entries.size() != 1) return out;
  out.pattern = file.resolve(&patterns->entries.begin()->second);
  // A tiling pattern has no Shading entry, so for it pattern is set while shading and function
  // stay null. The shading is read straight from the pattern, while the function may be an object
  // of its own and is resolved.
  out.shading = out.pattern->get("Shading");
  out.function = out.shading ? file.resolve(out.shading->get("Function")) : nullptr;
  return out;
}

// PAD can be written as one pair of colours whose ends extend. REPEAT and REFLECT need a stitching
// function, type 3, with one interval for each period of the vector across the Domain.
TEST(PdfSurface, GradientsBecomeShadingPatterns) {
  struct row {
    canvas_extend_t extend;
    double x2;  // the vector runs from x 0 to x2
    std::vector<double> domain;
    // The PAD row's intervals and first_encode are not read; only the branch for repeating
    // gradients looks at them.
    int function_type, intervals;
    std::string first_encode;
  } rows[] = {
      {CANVAS_EXTEND_PAD, 400, {0, 1}, 2, 0, ""},
      {CANVAS_EXTEND_REPEAT, 100, {-5, 5}, 3, 10, "0 1"},
      {CANVAS_EXTEND_REFLECT, 100, {-5, 5}, 3, 10, "1 0"},  // -5 is odd: mirrored
  };
  for (const auto &r : rows) {
    sink s;
    ASSERT_EQ(draw(s, 500, 500,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, r.x2, 0);
                     canvas_pattern_add_color_stop_rgb(gradient, 0.25, 1, 0, 0);
                     canvas_pattern_add_color_stop_rgb(gradient, 0.75, 0, 0, 1);
                     canvas_pattern_set_extend(gradient, r.extend);
                     canvas_set_source(cr, gradient);
                     canvas_paint(cr);
                     canvas_pattern_destroy(gradient);
                   }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    shading sh = page_shading(file);
    ASSERT_NE(sh.function, nullptr) << r.extend;
    EXPECT_EQ(sh.pattern->get("PatternType")->integer(), 2);
    EXPECT_EQ(sh.shading->get("ShadingType")->integer(), 2);
    EXPECT_EQ(numbers(sh.shading->get("Domain")), r.domain) << r.extend;
    EXPECT_EQ(sh.function->get("FunctionType")->integer(), r.function_type);
    if (r.extend == CANVAS_EXTEND_PAD) {
      // A quarter and three quarters along the vector; the function runs over 0..1 between the two colours.
      EXPECT_EQ(numbers(sh.shading->get("Coords")), (std::vector<double>{100, 0, 300, 0}));
      EXPECT_EQ(numbers(sh.function->get("C0")), (std::vector<double>{1, 0, 0}));
      // The axis covers x 100 to 300 of a page 500 wide; without Extend the areas before the first
      // stop and after the last would stay unpainted.
      EXPECT_TRUE(sh.shading->get("Extend")->items.at(0).flag);
    } else {
      EXPECT_EQ(sh.function->get("Functions")->items.size(), static_cast<size_t>(r.intervals));
      std::vector<double> encode = numbers(sh.function->get("Encode"));
      // Encode has two numbers for each interval, so ten intervals make twenty.
      ASSERT_EQ(encode.size(), 20u);
      // Each pair gives the input range of its interval's function: 0 1 runs the colours forwards
      // and 1 0 runs them backwards, which is how a mirrored period reuses the same function.
      EXPECT_EQ(std::to_string(static_cast<int>(encode[0])) + " " + std::to_string(static_cast<int>(encode[1])),
                r.first_encode);
      // The stops now span 0..1 exactly: offsets 0.25 and 0.75 grew a stop at each end.
      const pdf_object *stitched = file.resolve(&sh.function->get("Functions")->items[0]);
      // Bounds lists only the inner joins. The pieces are 0 to 0.25 in plain red, 0.25 to 0.75
      // from red to blue, and 0.75 to 1 in plain blue.
      EXPECT_EQ(numbers(stitched->get("Bounds")), (std::vector<double>{0.25, 0.75}));
    }
  }
}

// A PDF shading carries colour but no alpha, so a gradient with varying alpha is written twice:
// once in colour and once as a grey twin used as a mask. The opaque row shows that the twin is
// left out when it is not needed.
TEST(PdfSurface, TranslucentGradientsCarryTheirAlphaAsASoftMask) {
  for (double alpha : {1.0, 0.25}) {
    sink s;
    ASSERT_EQ(draw(s, 200, 100,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, 200, 0);
                     canvas_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
                     canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, alpha);
                     canvas_set_source(cr, gradient);
                     canvas_rectangle(cr, 10, 10, 100, 50);
                     canvas_fill(cr);
                     canvas_pattern_destroy(gradient);
                   }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    page_content content = page_ops(file, 0);
    EXPECT_EQ(count(content, "Do"), 0) << content.text;  // drawn natively, not as a fallback image
    const pdf_object *states = file.resolve(file.resolve(file.pages()[0]->get("Resources"))->get("ExtGState"));
    const pdf_object *gstate = nullptr;
    // States are told apart by name: those starting with s hold a soft mask, while plain alpha
    // states are called a0 and so on.
    for (const auto &[name, value] : states->entries)
      if (name[0] == 's') gstate = file.resolve(&value);
    // Searches the whole file and not just the page, so that in the opaque case a grey dictionary
    // left over anywhere would be noticed.
    bool gray = s.bytes.find("/DeviceGray") != std::string::npos;
    if (alpha == 1.0) {
      EXPECT_EQ(gstate, nullptr);
      EXPECT_FALSE(gray);
      continue;
    }
    ASSERT_NE(gstate, nullptr);
    const pdf_object *mask = file.resolve(gstate->get("SMask"));
    // With Luminosity the brightness of the form is the alpha: grey 1 leaves the gradient opaque
    // and grey 0.25 lets a quarter through. The alphas 1 and 0.25 are therefore expected as the
    // end colours C0 and C1 of the twin.
    EXPECT_EQ(mask->get("S")->text, "Luminosity");
    const pdf_object *form = file.resolve(mask->get("G"));
    EXPECT_EQ(form->get("Group")->get("CS")->text, "DeviceGray");
    // The form paints the grey twin whose function runs from the first alpha to the last.
    const pdf_object *twin = file.resolve(&form->get("Resources")->get("Pattern")->entries.begin()->second);
    EXPECT_EQ(twin->get("Shading")->get("ColorSpace")->text, "DeviceGray");
    const pdf_object *function = file.resolve(twin->get("Shading")->get("Function"));
    EXPECT_EQ(numbers(function->get("C0")), std::vector<double>{1});
    EXPECT_EQ(numbers(function->get("C1")), std::vector<double>{0.25});
  }
}

// The group must reach the file as operators and not as pixels: the page fills with a tiling
// pattern, the pattern draws a form, and the form holds the rectangle and its colour.
TEST(PdfSurface, GroupsBecomeFormsReplayedFromTheirRecording) {
  sink s;
  ASSERT_EQ(draw(s, 120, 100,
                 [](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_push_group(cr);
                   canvas_set_source_rgb(cr, 0, 0, 1);
                   canvas_rectangle(cr, 10, 20, 30, 40);
                   canvas_fill(cr);
                   canvas_pop_group_to_source(cr);
                   canvas_paint(cr);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  page_content content = page_ops(file, 0);
  EXPECT_EQ(count(content, "scn"), 1) << content.text;
  EXPECT_EQ(count(content, "Do"), 0) << content.text;  // no fallback image
  const pdf_object *patterns = file.resolve(file.resolve(file.pages()[0]->get("Resources"))->get("Pattern"));
  ASSERT_NE(patterns, nullptr);
  const pdf_object *tiling = file.resolve(&patterns->entries.begin()->second);
  EXPECT_EQ(tiling->get("PatternType")->integer(), 1);
  // The form is in the pattern's resources, not in the page's, so looking through the page's
  // XObjects would not find it.
  const pdf_object *form = file.resolve(&tiling->get("Resources")->get("XObject")->entries.begin()->second);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->get("Subtype")->text, "Form");
  page_content inside;
  ASSERT_TRUE(read_content(file, *form, inside));
  EXPECT_EQ(count(inside, "rg"), 1) << inside.text;
  std::vector<std::vector<double>> boxes = rectangles(inside);
  ASSERT_EQ(boxes.size(), 1u);
  // The form has the group's own size (the page's, 120 x 100) and flips y with it.
  EXPECT_EQ(boxes[0], (std::vector<double>{10, 40, 40, 80}));
}

// Each kind of mask must become a form inside a soft mask state, whatever it is painted with. The
// gradient and the image fill through a pattern, scn, and the plain colour fills directly, rg.
TEST(PdfSurface, MasksBecomeAlphaSoftMasks) {
  struct row {
    const char *name;
    // Makes a new mask pattern for each run; the scene that calls it destroys the pattern after
    // use.
    std::function<canvas_pattern_t *()> make;
    const char *painted;  // what the mask's form fills with
  } rows[] = {
      {"gradient",
       [] {
         canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 100, 0);
         // The stops are black at alpha 1 and alpha 0. In a mask only the alpha counts, so the
         // colour of the stops plays no part in the result.
         canvas_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 1);
         canvas_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
         return g;
       },
       "scn"},
      {"colour", [] { return canvas_pattern_create_rgba(0, 0, 0, 0.5); }, "rg"},
      {"image",
       [] {
         canvas_surface_t *a8 = canvas_image_surface_create(CANVAS_FORMAT_A8, 10, 10);
         canvas_context_t *cr = canvas_create(a8);
         canvas_rectangle(cr, 0, 0, 5, 10);
         canvas_fill(cr);
         canvas_destroy(cr);
         canvas_pattern_t *p = canvas_pattern_create_for_surface(a8);
         // The image handle is dropped here and only the pattern goes back to the caller, which
         // then has a single object to destroy.
         canvas_surface_destroy(a8);
         return p;
       },
       "scn"},
  };
  for (const auto &r : rows) {
    sink s;
    ASSERT_EQ(draw(s, 100, 100,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_set_source_rgb(cr, 1, 0, 0);
                     canvas_pattern_t *mask = r.make();
                     canvas_mask(cr, mask);
                     canvas_pattern_destroy(mask);
                   }),
              CANVAS_STATUS_SUCCESS)
        << r.name;
    pdf_file file = parsed(s.bytes);
    page_content content = page_ops(file, 0);
    EXPECT_EQ(count(content, "Do"), 0) << r.name << ": " << content.text;  // no fallback image
    const pdf_object *states = file.resolve(file.resolve(file.pages()[0]->get("Resources"))->get("ExtGState"));
    const pdf_object *gstate = nullptr;
    for (const auto &[name, value] : states->entries)
      if (name[0] == 's') gstate = file.resolve(&value);
    ASSERT_NE(gstate, nullptr) << r.name;
    const pdf_object *mask = file.resolve(gstate->get("SMask"));
    // The form's own alpha does the masking, so S is Alpha here, unlike the Luminosity mask made
    // from the grey twin of a translucent gradient.
    EXPECT_EQ(mask->get("S")->text, "Alpha");
    page_content inside;
    ASSERT_TRUE(read_content(file, *file.resolve(mask->get("G")), inside)) << r.name;
    EXPECT_EQ(count(inside, r.painted), 1) << r.name << ": " << inside.text;
    EXPECT_EQ(count(inside, "f"), 1);
  }
}

TEST(PdfSurface, RadialGradientsAreNativeOnlyWhenOneCircleHoldsTheOther) {
  struct row {
    // The first circle is always at (50, 50). It is inside the second when the distance of the
    // centres plus r1 is at most r2: 10 + 5 <= 30 holds for the second row, 40 + 5 <= 20 fails for
    // the third. The fourth row passes this and is still not native, because it repeats.
    double cx2, r1, r2;
    canvas_extend_t extend;
    bool native;
  } rows[] = {
      {50, 0, 30, CANVAS_EXTEND_PAD, true},  // concentric
      {60, 5, 30, CANVAS_EXTEND_NONE, true},  // off centre, still inside
      {90, 5, 20, CANVAS_EXTEND_PAD, false},  // apart
      {50, 0, 30, CANVAS_EXTEND_REFLECT, false},  // repeated
  };
  for (const auto &r : rows) {
    sink s;
    ASSERT_EQ(draw(s, 100, 100,
                   [&](canvas_context_t *cr, canvas_surface_t *surface) {
                     // Sets the resolution for the rows that end up as images: at 72 dpi they need
                     // one pixel a point.
                     canvas_surface_set_fallback_resolution(surface, 72, 72);
                     canvas_pattern_t *g = canvas_pattern_create_radial(50, 50, r.r1, r.cx2, 50, r.r2);
                     canvas_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
                     canvas_pattern_add_color_stop_rgb(g, 1, 0, 0.5, 0);
                     canvas_pattern_set_extend(g, r.extend);
                     canvas_set_source(cr, g);
                     canvas_rectangle(cr, 10, 10, 80, 80);
                     canvas_fill(cr);
                     canvas_pattern_destroy(g);
                   }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    shading sh = page_shading(file);
    // Only the presence of a shading is compared. For a fallback row page_shading leaves it null
    // whether the page has no pattern or one without a shading.
    EXPECT_EQ(sh.shading != nullptr, r.native) << r.cx2 << " " << r.extend;
    if (sh.shading != nullptr) {
      EXPECT_EQ(sh.shading->get("ShadingType")->integer(), 3);
    }
  }
}

// Draws three gradients along different vectors. The first two run from red to the same blue and
// must share one function; the third ends in a darker blue and needs a second.
TEST(PdfSurface, GradientFunctionsAreWrittenOncePerPairOfColours) {
  sink s;
  ASSERT_EQ(draw(s, 100, 100,
                 [](canvas_context_t *cr, canvas_surface_t *surface) {
                   for (int i = 0; i < 3; ++i) {
                     canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 50 + i, 0);
                     canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
                     canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, i == 2 ? 0.5 : 1);
                     canvas_set_source(cr, g);
                     canvas_rectangle(cr, 10 * i, 10, 8, 8);
                     canvas_fill(cr);
                     canvas_pattern_destroy(g);
                     // Ending the page after the first gradient puts the two equal ones on
                     // different pages, so sharing their function means that it was remembered
                     // across the page break.
                     if (i == 0) canvas_surface_show_page(surface);  // the cache outlives the page
                   }
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  int functions = 0;
  // Counts numbered objects with a FunctionType; a function written inline in its shading would
  // not be seen here.
  for (const auto &[n, o] : file.objects) functions += o.get("FunctionType") != nullptr;
  EXPECT_EQ(functions, 2);
}

// A PDF function of one input (types 2 and 3, the kinds the back end writes) evaluated at t.
std::vector<double> evaluate(const pdf_file &file, const pdf_object *function, double t) {
  // Works by recursion: a type 3 function picks the piece that t falls in, maps t to that piece's
  // input and evaluates the piece, until a type 2 function gives the colour. The result has one
  // number for each colour component.
  std::vector<double> domain = numbers(function->get("Domain"));
  t = std::clamp(t, domain[0], domain[1]);
  if (function->get("FunctionType")->integer() == 2) {
    std::vector<double> c0 = numbers(function->get("C0")), c1 = numbers(function->get("C1")), out;
    // Interpolates in a straight line between C0 and C1. The exponent N is not read, so this holds
    // for functions written with an exponent of 1.
    double x = (t - domain[0]) / (domain[1] - domain[0]);
    for (size_t i = 0; i < c0.size(); ++i) out.push_back(c0[i] + x * (c1[i] - c0[i]));
    return out;
  }
  const auto &functions = function->get("Functions")->items;
  std::vector<double> bounds = numbers(function->get("Bounds")), encode = numbers(function->get("Encode"));
  // Finds the piece for t; a value on a bound belongs to the piece after it. With bounds 0.25 and
  // 0.75, t = 0.25 gives k = 1. Two equal bounds, a sharp change of colour, are both stepped over,
  // so their empty piece is not chosen and does not divide by zero below.
  size_t k = 0;
  while (k < bounds.size() && t >= bounds[k]) ++k;
  // Bounds holds inner joins only, so the first piece starts and the last one ends at the edge of
  // the domain.
  double low = k == 0 ? domain[0] : bounds[k - 1], high = k == bounds.size() ? domain[1] : bounds[k];
  // Encode may run backwards. Three quarters of the way through a piece with Encode 1 0 gives 1 +
  // 0.75 * (0 - 1) = 0.25, the mirrored position.
  double x = encode[2 * k] + (t - low) / (high - low) * (encode[2 * k + 1] - encode[2 * k]);
  return evaluate(file, file.resolve(&functions[k]), x);
}

// Works out each pixel's colour from the shading's matrix, coordinates and function, and compares
// it with the same gradient on an image surface. This checks geometry and colours together without
// needing a PDF renderer.
TEST(PdfSurface, LinearShadingsPaintTheColoursTheImageSurfaceDoes) {
  struct row {
    canvas_extend_t extend;
    double x1, x2;
  } rows[] = {{CANVAS_EXTEND_PAD, 20, 80}, {CANVAS_EXTEND_REPEAT, 30, 50}, {CANVAS_EXTEND_REFLECT, 30, 50}};
  for (const auto &r : rows) {
    // One function draws both versions, so a difference can come only from the surfaces. The stops
    // leave 0 and 1 free and the vector is slanted, which brings in the colour before the first
    // stop, after the last stop and both coordinates.
    auto scene_of = [&](canvas_context_t *cr) {
      canvas_pattern_t *g = canvas_pattern_create_linear(r.x1, 10, r.x2, 30);
      canvas_pattern_add_color_stop_rgb(g, 0.2, 1, 0, 0);
      canvas_pattern_add_color_stop_rgb(g, 0.5, 0, 1, 0);
      canvas_pattern_add_color_stop_rgb(g, 0.9, 0, 0, 1);
      canvas_pattern_set_extend(g, r.extend);
      canvas_set_source(cr, g);
      canvas_rectangle(cr, 0, 0, 100, 60);
      canvas_fill(cr);
      canvas_pattern_destroy(g);
    };
    constexpr int kWidth = 100, kHeight = 60;
    canvas_surface_t *direct = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, kWidth, kHeight);
    canvas_context_t *cr = canvas_create(direct);
    scene_of(cr);
    canvas_destroy(cr);
    // Pending drawing has to be flushed before the pixels are read straight from the image's
    // memory.
    canvas_surface_flush(direct);
    sink s;
    ASSERT_EQ(draw(s, kWidth, kHeight, [&](canvas_context_t *pdf_cr, canvas_surface_t *) { scene_of(pdf_cr); }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    shading sh = page_shading(file);
    ASSERT_NE(sh.function, nullptr) << r.extend;
    std::vector<double> m = numbers(sh.pattern->get("Matrix")), c = numbers(sh.shading->get("Coords"));
    std::vector<double> t01 = numbers(sh.shading->get("Domain"));
    bool extend = sh.shading->get("Extend")->items[0].flag;
    // The matrix maps shading space to the page, while the test starts from a pixel on the page
    // and needs the way back, so the 2 by 2 part is inverted with this determinant.
    double det = m[0] * m[3] - m[1] * m[2];
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The pixel's centre on the page, then in the shading's space through the inverse pattern matrix.
        double px = x + 0.5 - m[4], py = kHeight - (y + 0.5) - m[5];
        double sx = (m[3] * px - m[2] * py) / det, sy = (-m[1] * px + m[0] * py) / det;
        double dx = c[2] - c[0], dy = c[3] - c[1];
        // Projects the point onto the axis: 0 at its start, 1 at its end, and outside that range
        // before or after it.
        double along = ((sx - c[0]) * dx + (sy - c[1]) * dy) / (dx * dx + dy * dy);
        // A shading that does not extend paints nothing beyond its ends, so there is no colour to
        // compare there.
        if (!extend && (along < 0 || along > 1)) continue;
        // The position along the axis, 0 to 1, is stretched over the Domain. With a Domain of -5
        // to 5, a point 0.55 along has the input 0.5, the middle of a period.
        std::vector<double> rgb = evaluate(file, sh.function, t01[0] + std::clamp(along, 0.0, 1.0) * (t01[1] - t01[0]));
        uint32_t p;
        // A pixel is one 32-bit word in the machine's byte order, and rows are stride bytes apart,
        // which may be more than 4 * width. Copying the bytes avoids a cast to a pointer type of
        // stricter alignment.
        std::memcpy(&p, canvas_image_surface_get_data(direct) + y * canvas_image_surface_get_stride(direct) + 4 * x, 4);
        // Shifts of 16, 8 and 0 pick red, green and blue. The scene is opaque, so the
        // premultiplied values are the colours themselves. The limit of 0.04 is about 10 steps of
        // 255, and a pixel counts once however many channels are off.
        for (int k = 0; k < 3; ++k)
          if (std::fabs(rgb[k] - ((p >> (16 - 8 * k)) & 0xff) / 255.0) > 0.04) {
            ++differing;
            break;
          }
      }
    EXPECT_EQ(differing, 0) << r.extend;
    canvas_surface_destroy(direct);
  }
}

// The same comparison as for linear shadings, with the position found from circles instead of a
// projection. One row is concentric; the other has centres 8 apart with radii 2 and 35, so the
// first circle is still inside the second.
TEST(PdfSurface, RadialShadingsPaintTheColoursTheImageSurfaceDoes) {
  struct row {
    double cx2, r1, r2;
  } rows[] = {{50, 5, 40}, {58, 2, 35}};
  for (const auto &r : rows) {
    auto scene_of = [&](canvas_context_t *cr) {
      canvas_pattern_t *g = canvas_pattern_create_radial(50, 30, r.r1, r.cx2, 30, r.r2);
      canvas_pattern_add_color_stop_rgb(g, 0, 1, 1, 0);
      canvas_pattern_add_color_stop_rgb(g, 0.6, 0, 0.5, 1);
      canvas_pattern_add_color_stop_rgb(g, 1, 0.2, 0, 0.2);
      canvas_pattern_set_extend(g, CANVAS_EXTEND_PAD);
      canvas_set_source(cr, g);
      canvas_rectangle(cr, 0, 0, 100, 60);
      canvas_fill(cr);
      canvas_pattern_destroy(g);
    };
    constexpr int kWidth = 100, kHeight = 60;
    canvas_surface_t *direct = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, kWidth, kHeight);
    canvas_context_t *cr = canvas_create(direct);
    scene_of(cr);
    canvas_destroy(cr);
    canvas_surface_flush(direct);
    sink s;
    ASSERT_EQ(draw(s, kWidth, kHeight, [&](canvas_context_t *pdf_cr, canvas_surface_t *) { scene_of(pdf_cr); }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    shading sh = page_shading(file);
    ASSERT_NE(sh.function, nullptr);
    std::vector<double> m = numbers(sh.pattern->get("Matrix")), c = numbers(sh.shading->get("Coords"));
    double det = m[0] * m[3] - m[1] * m[2];
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        double px = x + 0.5 - m[4], py = kHeight - (y + 0.5) - m[5];
        double sx = (m[3] * px - m[2] * py) / det, sy = (-m[1] * px + m[0] * py) / det;
        // The largest s whose circle, between the two, passes through the point.
        double dcx = c[3] - c[0], dcy = c[4] - c[1], dr = c[5] - c[2], dpx = sx - c[0], dpy = sy - c[1];
        double a = dcx * dcx + dcy * dcy - dr * dr, b = dpx * dcx + dpy * dcy + c[2] * dr;
        double k = dpx * dpx + dpy * dpy - c[2] * c[2];
        // Rounding can push the root's argument slightly below zero, as at the common centre where
        // it is exactly zero in theory; the max keeps sqrt from giving NaN.
        double root = std::sqrt(std::max(0.0, b * b - a * k));
        // Here a is negative, since one circle holds the other, so it is not known beforehand
        // which root is larger. Radii 5 and 40 about one centre and a point 40 away give a =
        // -1225, b = 175, k = 1575, root = 1400: of -1.29 and 1 the result is 1, the outer circle.
        // When a is nearly zero the equation is linear.
        double t = std::fabs(a) < 1e-12 ? k / (2 * b) : std::max((b + root) / a, (b - root) / a);
        // PAD carries the end colours on, so positions outside 0 to 1 are clamped. The common
        // centre of the first row comes out at -1/7, inside the first circle, and gets the first
        // stop's colour.
        std::vector<double> rgb = evaluate(file, sh.function, std::clamp(t, 0.0, 1.0));
        uint32_t p;
        std::memcpy(&p, canvas_image_surface_get_data(direct) + y * canvas_image_surface_get_stride(direct) + 4 * x, 4);
        for (int ch = 0; ch < 3; ++ch)
          if (std::fabs(rgb[ch] - ((p >> (16 - 8 * ch)) & 0xff) / 255.0) > 0.04) {
            ++differing;
            break;
          }
      }
    EXPECT_EQ(differing, 0) << r.cx2;
    canvas_surface_destroy(direct);
  }
}

// With one stop the gradient has the same colour everywhere and is written as a plain fill; with
// none there is nothing to paint. The number of stops is therefore also the expected count of rg
// and of f.
TEST(PdfSurface, SingleStopGradientIsAColourAndNoStopsDrawNothing) {
  for (int stops : {0, 1}) {
    sink s;
    ASSERT_EQ(draw(s, 100, 100,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, 100, 0);
                     if (stops == 1) canvas_pattern_add_color_stop_rgb(gradient, 0.5, 0, 1, 0);
                     canvas_set_source(cr, gradient);
                     canvas_rectangle(cr, 10, 10, 10, 10);
                     canvas_fill(cr);
                     canvas_pattern_destroy(gradient);
                   }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    page_content content = page_ops(file, 0);
    EXPECT_EQ(page_shading(file).pattern, nullptr);
    EXPECT_EQ(count(content, "rg"), stops) << content.text;
    EXPECT_EQ(count(content, "f"), stops);
  }
}

// The black square can be written natively and the repeated radial gradient cannot, so one page
// mixes both kinds. The page itself then holds a single Do of a group, and the pieces are drawn
// inside that group.
TEST(PdfSurface, UnsupportedDrawingBecomesAFallbackImageInAKnockoutGroup) {
  sink s;
  ASSERT_EQ(draw(s, 100, 100,
                 [](canvas_context_t *cr, canvas_surface_t *surface) {
                   canvas_surface_set_fallback_resolution(surface, 72, 72);
                   canvas_set_source_rgb(cr, 0, 0, 0);
                   canvas_rectangle(cr, 0, 0, 10, 10);
                   canvas_fill(cr);
                   // Repeated radial gradients have no shading of their own.
                   canvas_pattern_t *gradient = canvas_pattern_create_radial(50, 50, 0, 50, 50, 10);
                   canvas_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
                   canvas_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
                   canvas_pattern_set_extend(gradient, CANVAS_EXTEND_REPEAT);
                   canvas_set_source(cr, gradient);
                   canvas_rectangle(cr, 20, 20, 50, 50);
                   canvas_fill(cr);
                   canvas_pattern_destroy(gradient);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  page_content content = page_ops(file, 0);
  ASSERT_EQ(count(content, "Do"), 1) << content.text;
  const pdf_object *xobjects = file.resolve(file.resolve(file.pages()[0]->get("Resources"))->get("XObject"));
  const pdf_object *group = file.resolve(&xobjects->entries.begin()->second);
  // In a knockout group a later piece replaces what earlier pieces put in the same place instead
  // of blending with it, so the image stands alone where it covers native drawing.
  EXPECT_TRUE(group->get("Group")->get("K")->flag);
  page_content pieces;
  // The group is a form with Resources of its own, so it can go to read_content as it is, without
  // the copy that page_ops makes for a page.
  ASSERT_TRUE(read_content(file, *group, pieces));
  EXPECT_GE(count(pieces, "Do"), 2) << pieces.text;  // the native piece, then the fallback piece
  bool has_image = false;
  for (const auto &[n, o] : file.objects)
    if (o.get("Subtype") != nullptr && o.get("Subtype")->text == "Image") has_image = true;
  EXPECT_TRUE(has_image);
}

// The text a page shows, read back through each font's ToUnicode map, or the ActualText of a marked span.
std::string shown_text(const pdf_file &file, const pdf_object *page, const page_content &content) {
  // Only the Resources entry of page is used, so a form can be passed in its place, as the test
  // for text in groups does.
  const pdf_object *fonts = file.resolve(file.resolve(page->get("Resources"))->get("Font"));
  std::string text, font;
  bool in_actual_text = false;  // a marked span whose ActualText stands for the glyphs inside it
  for (const auto &op : content.ops) {
    if (op.op == "Tf") font = op.operands.at(0).text;
    if (op.op == "BDC" && op.operands.size() == 2 && op.operands[1].get("ActualText") != nullptr) {
      const std::string &utf16 = op.operands[1].get("ActualText")->text;  // big-endian after its byte-order mark
      // Starts after the two bytes of the mark and takes one character for each two-byte unit.
      // Units with a high byte other than zero are dropped, so this reads text below U+0100 only.
      for (size_t k = 2; k + 1 < utf16.size(); k += 2)
        if (utf16[k] == 0) text += utf16[k + 1];
      in_actual_text = true;
    }
    if (op.op == "EMC") in_actual_text = false;
    // Glyphs inside a span with ActualText are skipped because their text was added at the BDC;
    // reading them as well would give it twice.
    if ((op.op != "TJ" && op.op != "Tj") || in_actual_text) continue;
    // Built anew for each text operator, since a Tf between two of them can change the font and
    // with it the meaning of the codes.
    std::map<int, std::string> map;
    const pdf_object *dict = fonts ? file.resolve(fonts->get(font)) : nullptr;
    std::string cmap;
    // Returns a marker instead of text, so the test that compares the result prints the reason for
    // the failure.
    if (dict == nullptr || !file.decode(*file.resolve(dict->get("ToUnicode")), cmap)) return "(no ToUnicode)";
    std::vector<pdf_operation> entries;
    // A ToUnicode map is written in the same token syntax as page content, so the content parser
    // can split it into operands and operators.
    canvas_test::pdf_parse_content(cmap, entries);
    for (const auto &e : entries)
      if (e.op == "beginbfchar" || e.op == "endbfchar" || e.op.empty()) continue;
    // bfchar pairs are operands of the endbfchar that closes them; codes are big-endian, two bytes in a
    // Type 0 font.
    const size_t width = dict->get("Subtype")->text == "Type0" ? 2 : 1;
    auto code_at = [](const std::string &bytes, size_t at, size_t n) {
      int code = 0;
      for (size_t k = 0; k < n && at + k < bytes.size(); ++k)
        code = code << 8 | static_cast<unsigned char>(bytes[at + k]);
      return code;
    };
    for (const auto &e : entries)
      if (e.op == "endbfchar")
        for (size_t i = 0; i + 1 < e.operands.size(); i += 2) {
          // One code may stand for several characters: a ligature mapped to 0066 0069 gives "fi".
          // Only ASCII units are kept, which covers the strings these tests show.
          std::string utf16 = e.operands[i + 1].text, utf8;
          for (size_t k = 0; k + 1 < utf16.size(); k += 2) {
            unsigned u = static_cast<unsigned char>(utf16[k]) << 8 | static_cast<unsigned char>(utf16[k + 1]);
            if (u < 0x80) utf8 += static_cast<char>(u);
          }
          map[code_at(e.operands[i].text, 0, width)] = utf8;
        }
    // TJ has one array that mixes strings with position adjustments, and Tj has the string itself
    // as operand. Taking only the strings out of either list treats both alike.
    const auto &items = op.op == "TJ" ? op.operands.at(0).items : op.operands;
    for (const auto &item : items)
      if (item.kind == pdf_object::string)
        for (size_t at = 0; at < item.text.size(); at += width) text += map[code_at(item.text, at, width)];
  }
  return text;
}

// An embedded Type 1 program: Length1 and Length2 are its clear-text and eexec parts, which are all the stream
// holds (the trailer of zeros is left out), and quillet reads it back with the widths the font dictionary gives.
void expect_type1_program(const pdf_file &file, const pdf_object *font, const std::string &distinct,
                          canvas_font_face_t *face, const char *relative) {
  // distinct lists the characters in order of first use. Character i has code i + 1, because 0 is
  // .notdef, and that is why the widths and glyph counts below are one more than its length.
  const pdf_object *descriptor = file.resolve(font->get("FontDescriptor"));
  ASSERT_NE(descriptor, nullptr) << relative;
  EXPECT_EQ(descriptor->get("FontName")->text, font->get("BaseFont")->text);
  const pdf_object *program = file.resolve(descriptor->get("FontFile"));
  ASSERT_NE(program, nullptr) << relative;
  std::string bytes;
  ASSERT_TRUE(file.decode(*program, bytes));
  ASSERT_NE(program->get("Length1"), nullptr);
  ASSERT_NE(program->get("Length2"), nullptr);
  ASSERT_NE(program->get("Length3"), nullptr);
  const long header = program->get("Length1")->integer(), eexec = program->get("Length2")->integer();
  EXPECT_EQ(program->get("Length3")->integer(), 0);
  EXPECT_EQ(long(bytes.size()), header + eexec) << relative;
  EXPECT_GT(header, 0);
  // The clear text ends with "eexec" and one white-space character.
  EXPECT_EQ(bytes.compare(header - 6, 5, "eexec"), 0) << relative;
  EXPECT_TRUE(std::isspace(static_cast<unsigned char>(bytes[header - 1]))) << relative;
  EXPECT_EQ(bytes.find("cleartomark"), std::string::npos);
  std::vector<double> widths = numbers(font->get("Widths"));
  ASSERT_EQ(widths.size(), distinct.size() + 1) << relative;
  EXPECT_EQ(font->get("LastChar")->integer(), int(distinct.size()));
  // Only the glyphs shown (and .notdef) are in the program, whichever way it was made.
  t1_test::Program parts;
  // read_program returns a message, empty on success, so comparing it with "" prints the cause
  // when the program cannot be read.
  ASSERT_EQ(t1_test::read_program(std::vector<uint8_t>(bytes.begin(), bytes.end()), parts), "") << relative;
  EXPECT_EQ(parts.charstrings.size(), distinct.size() + 1) << relative;
  // Code i shows subset glyph i; its advance in the program and in /Widths is the face's, in thousandths.
  quillet_test::MemoryLibrary lib;
  GY_Face *embedded = nullptr;
  ASSERT_EQ(lib.open(std::vector<uint8_t>(bytes.begin(), bytes.end()), &embedded), 0) << relative;
  // The program has an encoding of its own, where codes 1, 2 and so on name the subset's glyphs.
  // Selecting that charmap makes the lookups below go by those codes and not by Unicode.
  ASSERT_EQ(GY_Select_Charmap(embedded, GY_ENCODING_ADOBE_CUSTOM), 0);
  canvas_scaled_font_t *unit = canvas_doc_test::scaled_font(face, 1);
  for (size_t i = 0; i < distinct.size(); ++i) {
    canvas_text_extents_t e;
    canvas_scaled_font_text_extents(unit, distinct.substr(i, 1).c_str(), &e);
    // At size 1 the advance is in ems, so it is multiplied by 1000 for comparison with the widths.
    // One unit of difference allows for rounding in the measured advance.
    EXPECT_NEAR(widths[i + 1], e.x_advance * 1000, 1) << relative << " " << distinct[i];
    uint32_t glyph = GY_Get_Char_Index(embedded, uint32_t(i + 1));
    ASSERT_NE(glyph, 0u) << relative << " " << distinct[i];
    ASSERT_EQ(GY_Load_Glyph(embedded, glyph, GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING), 0);
    // Without scaling the advance is in the font's own units and must equal the written width
    // exactly; a viewer would otherwise space the text differently from the glyphs.
    EXPECT_EQ(embedded->glyph->metrics.horiAdvance, long(widths[i + 1])) << relative << " " << distinct[i];
    EXPECT_EQ(embedded->glyph->outline.n_contours > 0, distinct[i] != ' ') << relative << " " << distinct[i];
  }
  canvas_scaled_font_destroy(unit);
  // The face is released before lib, the library it was opened from, goes out of scope.
  GY_Done_Face(embedded);
}

// A Type 3 font: one glyph procedure per glyph, in ems, with the glyph's outline filled.
void expect_type3_font(const pdf_file &file, const pdf_object *font, const std::string &distinct,
                       canvas_font_face_t *face, const char *relative) {
  // The identity matrix makes one unit of a glyph procedure a whole em, so these widths are not
  // multiplied by 1000 as in other fonts.
  EXPECT_EQ(numbers(font->get("FontMatrix")), (std::vector<double>{1, 0, 0, 1, 0, 0}));
  const pdf_object *procs = file.resolve(font->get("CharProcs"));
  ASSERT_EQ(procs->entries.size(), distinct.size() + 1) << relative;
  std::vector<double> widths = numbers(font->get("Widths"));
  ASSERT_EQ(widths.size(), distinct.size() + 1);
  // Widths are in ems: each glyph's advance at size 1, which canvas measures in 26.6 units of the device,
  // so to a ten-thousandth of an em.
  canvas_scaled_font_t *unit = canvas_doc_test::scaled_font(face, 1);
  for (size_t i = 0; i < distinct.size(); ++i) {
    canvas_text_extents_t e;
    canvas_scaled_font_text_extents(unit, distinct.substr(i, 1).c_str(), &e);
    EXPECT_NEAR(widths[i + 1], e.x_advance, 1e-4) << relative << " " << distinct[i];
    std::string procedure;
    // Glyph procedures are named by their code as a decimal number: the first character shown is
    // "1".
    ASSERT_TRUE(file.decode(*file.resolve(procs->get(std::to_string(i + 1))), procedure));
    std::vector<pdf_operation> ops;
    ASSERT_TRUE(canvas_test::pdf_parse_content(procedure, ops));
    ASSERT_FALSE(ops.empty());
    // d1 gives the advance and the bounding box and has to come first. It also makes the glyph a
    // shape that takes the colour of the text instead of setting its own.
    EXPECT_EQ(ops.front().op, "d1");
    EXPECT_NEAR(ops.front().operands.at(0).value, widths[i + 1], 1e-6);
    // A glyph with ink is an outline filled; the space has no outline, so nothing follows its d1.
    int segments = 0;
    for (const auto &op : ops) segments += op.op == "m" || op.op == "l" || op.op == "c" || op.op == "re";
    EXPECT_EQ(segments > 0, distinct[i] != ' ') << relative << " " << distinct[i];
    EXPECT_EQ(ops.back().op, distinct[i] == ' ' ? "d1" : "f") << relative << " " << distinct[i];
  }
  canvas_scaled_font_destroy(unit);
}

// A Type 0 font over a CID-keyed descendant of the given subtype, with the embedded program under
// `program_key`: CID i is the subset's glyph i, the one of distinct[i - 1] in the source font; the program
// opens with quillet and each of its glyphs has the source glyph's outline and advance, which W gives in
// thousandths of an em.
void check_cid_font(const pdf_file &file, const pdf_object *font, const std::string &path, const std::string &distinct,
                    const std::string &subtype, const std::string &program_key) {
  // With Identity-H a two-byte code in the content is the CID itself, so the CIDs checked here are
  // the numbers that the text operators show.
  EXPECT_EQ(font->get("Encoding")->text, "Identity-H");
  const std::string base_font = font->get("BaseFont")->text;
  // A subset of the font's own program, TrueType or CFF, is named by its tag: six capitals and "+".
  ASSERT_GE(base_font.size(), 8u);
  // Position 6 for the first character that is not a capital means that exactly six capitals come
  // before it.
  EXPECT_EQ(base_font.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 6u) << base_font;
  EXPECT_EQ(base_font[6], '+') << base_font;
  const pdf_object *cid = file.resolve(&font->get("DescendantFonts")->items.at(0));
  EXPECT_EQ(cid->get("Subtype")->text, subtype);
  EXPECT_EQ(cid->get("BaseFont")->text, base_font);
  EXPECT_EQ(cid->get("CIDSystemInfo")->get("Ordering")->text, "Identity");
  if (cid->get("CIDToGIDMap") != nullptr) {
    EXPECT_EQ(cid->get("CIDToGIDMap")->text, "Identity");
  }
  // W has to be a single run: the first CID, 0, followed by an array with the widths of CID 0 and
  // those after it. The width of distinct[i] is therefore at index i + 1.
  const pdf_object *w = cid->get("W");
  ASSERT_EQ(w->items.size(), 2u);
  EXPECT_EQ(w->items[0].value, 0);
  std::vector<double> widths = numbers(&w->items[1]);
  ASSERT_EQ(widths.size(), distinct.size() + 1);

  // Two-byte codes in the ToUnicode map as in the content.
  std::string cmap;
  ASSERT_TRUE(file.decode(*file.resolve(font->get("ToUnicode")), cmap));
  EXPECT_NE(cmap.find("begincodespacerange\n<0000> <ffff>\nendcodespacerange"), std::string::npos) << cmap;

  const pdf_object *descriptor = file.resolve(cid->get("FontDescriptor"));
  const pdf_object *program = file.resolve(descriptor->get(program_key));
  ASSERT_NE(program, nullptr) << program_key;
  std::string decoded;
  ASSERT_TRUE(file.decode(*program, decoded));
  std::vector<uint8_t> bytes(decoded.begin(), decoded.end());
  // A TrueType program must give its uncompressed size in Length1 and pass the table checks. A CFF
  // program has no Length1 to check here and names its format in Subtype.
  if (program_key == "FontFile2") {
    EXPECT_EQ(program->get("Length1")->integer(), static_cast<int>(decoded.size()));
    sfnt_test::read_checked(bytes);
  } else {
    EXPECT_EQ(program->get("Subtype")->text, "CIDFontType0C");
  }
  canvas_doc_test::quillet_face source(path), embedded(bytes);
  ASSERT_TRUE(source.ok());
  ASSERT_TRUE(embedded.ok()) << "quillet refuses the embedded program";
  const double em = source.get()->units_per_EM;
  for (size_t i = 0; i < distinct.size(); ++i) {
    uint32_t glyph = GY_Get_Char_Index(source.get(), static_cast<unsigned char>(distinct[i]));
    // The source glyph is found through the character, the embedded one through its place in the
    // subset. They have different numbers and must have the same points, contours and advance,
    // compared exactly in font units.
    canvas_doc_test::quillet_face::glyph want = source.load(glyph), got = embedded.load(static_cast<uint32_t>(i + 1));
    ASSERT_TRUE(want.loaded && got.loaded) << distinct[i];
    EXPECT_EQ(got.points, want.points) << distinct[i];
    EXPECT_EQ(got.contours, want.contours) << distinct[i];
    // Widths are rounded to whole thousandths of an em: an advance of 1024 in an em of 2048 units
    // is written as 500.
    EXPECT_EQ(widths[i + 1], std::round(want.advance * 1000 / em)) << distinct[i];
  }
}

TEST(PdfSurface, TextIsWrittenInEmbeddedFontsWithItsUnicode) {
  // TrueType and OpenType with CFF outlines become CID-keyed fonts over subsets of their own programs, a
  // Type 1 face a Type 1 font over its own program or one drawn from its outlines.
  struct row {
    const char *relative;
    const char *kind;  // the descendant's subtype for a Type 0 font, else the font's
    const char *program_key;
  } rows[] = {
      {quillet_test::kDejaVuSans, "CIDFontType2", "FontFile2"},
      {"fonts-liberation2/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", "CIDFontType2",
       "FontFile2"},
      {"fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "CIDFontType0", "FontFile3"},
      {"fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", "Type1", "FontFile"},
  };
  const std::string text = "Hello PDF";
  // "Hello PDF" has nine characters and the second l repeats the first, so there are eight glyphs:
  // H is 1, e 2, l 3, o 4, the space 5, and P, D and F are 6 to 8.
  const std::string distinct = "Helo PDF";  // the glyphs in order of first use, after .notdef
  int tested = 0;
  for (const row &r : rows) {
    const std::string path = canvas_doc_test::font_path(r.relative);
    // A font that is not installed only drops its own row. The test as a whole is skipped when no
    // row could run.
    if (path.empty()) continue;
    SCOPED_TRACE(r.relative);
    ++tested;
    canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
    sink s;
    ASSERT_EQ(draw(s, 300, 100,
                   [&](canvas_context_t *cr, canvas_surface_t *) {
                     canvas_set_font_face(cr, face);
                     canvas_set_font_size(cr, 24);
                     canvas_move_to(cr, 10, 50);
                     canvas_show_text(cr, text.c_str());
                   }),
              CANVAS_STATUS_SUCCESS);
    pdf_file file = parsed(s.bytes);
    const pdf_object *page = file.pages().at(0);
    page_content content = page_ops(file, 0);
    // The whole string must be one text object, not one for each glyph.
    EXPECT_EQ(count(content, "BT"), 1) << content.text;
    EXPECT_EQ(shown_text(file, page, content), text);
    const pdf_object *font_dict = file.resolve(file.resolve(page->get("Resources"))->get("Font"));
    ASSERT_NE(font_dict, nullptr);
    ASSERT_EQ(font_dict->entries.size(), 1u);
    const pdf_object *font = file.resolve(&font_dict->entries.begin()->second);
    const std::string subtype = font->get("Subtype")->text;
    // In a Type 0 font the kind of outline is told by its descendant, so that subtype is compared;
    // a simple font is compared by its own.
    if (subtype == "Type0") {
      const std::string descendant = file.resolve(&font->get("DescendantFonts")->items.at(0))->get("Subtype")->text;
      EXPECT_EQ(descendant, r.kind);
      check_cid_font(file, font, path, distinct, descendant, r.program_key);
    } else {
      EXPECT_EQ(subtype, r.kind);
      if (subtype == "Type1") {
        expect_type1_program(file, font, distinct, face, r.relative);
        // A subset of the font's own Type 1 program is named by its tag as well.
        const std::string base_font = font->get("BaseFont")->text;
        EXPECT_EQ(base_font.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 6u) << base_font;
        EXPECT_EQ(base_font.substr(6), "+NimbusSans") << base_font;
      } else if (subtype == "Type3") expect_type3_font(file, font, distinct, face, r.relative);
    }
    canvas_font_face_destroy(face);
  }
  if (tested == 0) GTEST_SKIP() << "font packages not unpacked (scripts/fetch-test-data)";
}

// More glyphs than a simple font holds go into one CID-keyed font, each CID its own glyph of the source.
TEST(PdfSurface, HundredsOfGlyphsShareOneCidFont) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  // 600 glyphs are more than the 256 codes of a single byte, so a simple font could not hold them.
  // They are consecutive glyph numbers beginning at 36.
  constexpr int first = 36, count_shown = 600;
  sink s;
  ASSERT_EQ(draw(s, 595, 842,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 8);
                   std::vector<canvas_glyph_t> glyphs;
                   // Places 40 glyphs in a row, 13 points apart, which makes 15 rows 12 points
                   // apart and keeps them all on the page.
                   for (int g = 0; g < count_shown; ++g)
                     glyphs.push_back({static_cast<unsigned long>(first + g), 20.0 + g % 40 * 13, 20.0 + g / 40 * 12});
                   canvas_show_glyphs(cr, glyphs.data(), count_shown);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  const pdf_object *fonts = file.resolve(file.resolve(file.pages().at(0)->get("Resources"))->get("Font"));
  ASSERT_EQ(fonts->entries.size(), 1u);
  const pdf_object *font = file.resolve(&fonts->entries.begin()->second);
  ASSERT_EQ(font->get("Subtype")->text, "Type0");
  const pdf_object *cid = file.resolve(&font->get("DescendantFonts")->items.at(0));
  ASSERT_EQ(numbers(&cid->get("W")->items.at(1)).size(), count_shown + 1u);
  std::string decoded;
  ASSERT_TRUE(file.decode(*file.resolve(file.resolve(cid->get("FontDescriptor"))->get("FontFile2")), decoded));
  std::vector<uint8_t> bytes(decoded.begin(), decoded.end());
  sfnt_test::read_checked(bytes);
  canvas_doc_test::quillet_face source(path), embedded(bytes);
  ASSERT_TRUE(source.ok() && embedded.ok());
  // Glyph 36 + g of the source was shown as number g, so it is CID g + 1. Checking each seventh
  // glyph is enough to notice a shift in the numbering.
  for (int g = 0; g < count_shown; g += 7) EXPECT_TRUE(source.load(first + g) == embedded.load(g + 1)) << g;
  canvas_font_face_destroy(face);
}

// The CIDs a page's text operators show, in order: two-byte codes in the strings of Tj and TJ.
std::vector<uint32_t> shown_codes(const page_content &content) {
  // Takes two bytes for each code, so it is meant for Type 0 fonts only; an odd byte at the end of
  // a string would be ignored.
  std::vector<uint32_t> codes;
  auto add = [&](const pdf_object &string) {
    for (size_t k = 0; k + 1 < string.text.size(); k += 2)
      codes.push_back(static_cast<unsigned char>(string.text[k]) << 8 | static_cast<unsigned char>(string.text[k + 1]));
  };
  for (const auto &op : content.ops) {
    if (op.op == "Tj" && !op.operands.empty()) add(op.operands[0]);
    if (op.op == "TJ" && !op.operands.empty())
      for (const auto &item : op.operands[0].items)
        if (item.kind == pdf_object::string) add(item);
  }
  return codes;
}

// A page of 3,000 distinct glyphs spread over the whole font, composites among them: the embedded TrueType
// subset holds every one, and the glyph each shown code names in it has the source glyph's points (the
// components of a composite resolved) and advance.
TEST(PdfSurface, ThreeThousandGlyphsAreEachEmbeddedWithTheirOutlines) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_doc_test::quillet_face source(path);
  ASSERT_TRUE(source.ok());
  constexpr int count_shown = 3000;
  const long font_glyphs = source.get()->num_glyphs;
  // With more glyphs than are shown, the spacing below is at least one and no glyph is picked
  // twice.
  ASSERT_GT(font_glyphs, count_shown);
  std::vector<uint32_t> glyphs;
  // Spreads the picks evenly and leaves out glyph 0. In a font of 6001 glyphs the step would be 2:
  // 1, 3, 5 and so on up to 5999.
  for (int k = 0; k < count_shown; ++k)
    glyphs.push_back(static_cast<uint32_t>(1 + static_cast<long>(k) * (font_glyphs - 1) / count_shown));
  // NO_RECURSE leaves a composite as a list of components, so its format tells it from a simple
  // glyph. The check below makes sure that enough composites are among the picks for the test to
  // say something about them.
  int composites = 0;
  for (uint32_t g : glyphs)
    if (GY_Load_Glyph(source.get(), g, GY_LOAD_NO_SCALE | GY_LOAD_NO_RECURSE) == 0)
      composites += source.get()->glyph->format == GY_GLYPH_FORMAT_COMPOSITE;
  EXPECT_GT(composites, 100);

  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  sink s;
  ASSERT_EQ(draw(s, 595, 842,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 4);
                   std::vector<canvas_glyph_t> placed;
                   for (int k = 0; k < count_shown; ++k)
                     placed.push_back({glyphs[k], 10.0 + k % 60 * 9.5, 12.0 + k / 60 * 16});
                   canvas_show_glyphs(cr, placed.data(), count_shown);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  const pdf_object *fonts = file.resolve(file.resolve(file.pages().at(0)->get("Resources"))->get("Font"));
  ASSERT_EQ(fonts->entries.size(), 1u);
  const pdf_object *font = file.resolve(&fonts->entries.begin()->second);
  ASSERT_EQ(font->get("Subtype")->text, "Type0");
  const pdf_object *cid = file.resolve(&font->get("DescendantFonts")->items.at(0));
  ASSERT_EQ(cid->get("Subtype")->text, "CIDFontType2");
  std::string decoded;
  ASSERT_TRUE(file.decode(*file.resolve(file.resolve(cid->get("FontDescriptor"))->get("FontFile2")), decoded));
  std::vector<uint8_t> bytes(decoded.begin(), decoded.end());
  sfnt_test::read_checked(bytes);
  canvas_doc_test::quillet_face embedded(bytes);
  ASSERT_TRUE(embedded.ok()) << "quillet refuses the embedded program";
  // At least one more than the glyphs shown, for .notdef. No exact number is expected, since the
  // components of composites may need glyphs that are not shown themselves.
  EXPECT_GT(embedded.get()->num_glyphs, count_shown);

  // The codes are read from the page instead of being assumed to count up from 1, so the test
  // follows what a viewer would look up.
  const std::vector<uint32_t> codes = shown_codes(page_ops(file, 0));
  ASSERT_EQ(codes.size(), static_cast<size_t>(count_shown));
  // Distinct codes for distinct glyphs: two glyphs under one code would make the set smaller than
  // the list.
  EXPECT_EQ(std::set<uint32_t>(codes.begin(), codes.end()).size(), static_cast<size_t>(count_shown));
  int differing = 0;
  for (int k = 0; k < count_shown; ++k) {
    const canvas_doc_test::quillet_face::glyph want = source.load(glyphs[k]), got = embedded.load(codes[k]);
    ASSERT_TRUE(want.loaded) << glyphs[k];
    // Names the first five glyphs that differ and only counts the others, so that a general
    // failure does not print thousands of lines.
    if (!(got == want) && ++differing <= 5) ADD_FAILURE() << "glyph " << glyphs[k] << " as CID " << codes[k];
  }
  EXPECT_EQ(differing, 0);
  canvas_font_face_destroy(face);
}

// A CFF font of 2048 units per em: PDF measures widths and the descriptor in thousandths of an em, so each
// is the font's figure scaled and rounded, not the figure itself.
TEST(PdfSurface, CffFontsOfAnotherEmAreMeasuredInThousandths) {
  // The last argument is the scale of the CFF's font matrix: 0.00048828125 is 1 / 2048 and agrees
  // with the 2048 units per em given to the font around it.
  const canvas_doc_test::tiny_font tiny = canvas_doc_test::make_tiny_cff(false, canvas_doc_test::cff_damage::none,
                                                                         "0.00048828125");
  const std::vector<uint8_t> otf = canvas_doc_test::make_otf(tiny.cff, tiny.widths, "Tiny Test", 2048);
  // mkstemp writes the generated name over the X characters, so this has to be an array that can
  // be changed and not a pointer to a literal.
  char path[] = "/tmp/canvas-em2048-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, otf.data(), otf.size()), static_cast<ssize_t>(otf.size()));
  close(fd);
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  sink s;
  ASSERT_EQ(draw(s, 300, 100,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 24);
                   const canvas_glyph_t glyphs[] = {{1, 10, 50}, {2, 40, 50}, {3, 70, 50}};
                   canvas_show_glyphs(cr, glyphs, 3);
                 }),
            CANVAS_STATUS_SUCCESS);
  canvas_font_face_destroy(face);
  pdf_file file = parsed(s.bytes);
  const pdf_object *fonts = file.resolve(file.resolve(file.pages().at(0)->get("Resources"))->get("Font"));
  ASSERT_EQ(fonts->entries.size(), 1u);
  const pdf_object *font = file.resolve(&fonts->entries.begin()->second);
  const pdf_object *cid = file.resolve(&font->get("DescendantFonts")->items.at(0));
  ASSERT_EQ(cid->get("Subtype")->text, "CIDFontType0");
  const pdf_object *descriptor = file.resolve(cid->get("FontDescriptor"));
  ASSERT_NE(descriptor->get("FontFile3"), nullptr);

  canvas_doc_test::quillet_face source{std::string(path)};
  // The file is removed once the last reader has opened it by path, and before the checks below,
  // whose failure would leave the function early.
  unlink(path);
  ASSERT_TRUE(source.ok());
  ASSERT_EQ(source.get()->units_per_EM, 2048);
  // Rounds as the writer is expected to: 900 units become 439, -10 become -5, 800 become 391 and
  // -200 become -98. Writing the unscaled figures would make each about twice too large.
  auto thousandths = [](double units) { return std::round(units * 1000 / 2048); };
  const std::vector<double> widths = numbers(&cid->get("W")->items.at(1));
  // Three glyphs and .notdef, which has index 0, so widths[g] belongs to glyph g.
  ASSERT_EQ(widths.size(), 4u);
  for (uint32_t g = 1; g <= 3; ++g) EXPECT_EQ(widths[g], thousandths(double(source.load(g).advance))) << g;
  // The made font's head box is 0 -10 900 700, its hhea ascender and descender 800 and -200.
  EXPECT_EQ(numbers(descriptor->get("FontBBox")),
            (std::vector<double>{thousandths(0), thousandths(-10), thousandths(900), thousandths(700)}));
  EXPECT_EQ(descriptor->get("Ascent")->value, thousandths(800));
  EXPECT_EQ(descriptor->get("Descent")->value, thousandths(-200));
}

// A TrueType face laid out vertically refuses its tables, so no subsetter takes it: its text must still be
// written in a font that reads the content's codes, and read back through its ToUnicode map.
TEST(PdfSurface, TextOfAFontNoSubsetterTakesIsStillWritten) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  // This setting is what separates the face from the ones in the other tests, which load the same
  // file by path.
  TfPatternAddBool(pattern, TF_VERTICAL_LAYOUT, true);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  sink s;
  ASSERT_EQ(draw(s, 300, 300,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 24);
                   canvas_move_to(cr, 100, 20);
                   canvas_show_text(cr, "Tall");
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  const pdf_object *page = file.pages().at(0);
  page_content content = page_ops(file, 0);
  EXPECT_EQ(shown_text(file, page, content), "Tall") << content.text;
  const pdf_object *fonts = file.resolve(file.resolve(page->get("Resources"))->get("Font"));
  ASSERT_EQ(fonts->entries.size(), 1u);
  const pdf_object *font = file.resolve(&fonts->entries.begin()->second);
  // The CFF font drawn from the outlines takes it.
  ASSERT_EQ(font->get("Subtype")->text, "Type0");
  EXPECT_EQ(file.resolve(&font->get("DescendantFonts")->items.at(0))->get("Subtype")->text, "CIDFontType0");
  // The codes shown are of the width the font reads: one byte in a simple font, two in a Type 0 one.
  const size_t width = font->get("Subtype")->text == "Type0" ? 2 : 1;
  // Adds up the bytes of the strings only; the numbers in a TJ array move the pen and are not
  // codes. "Tall" must come to 4 * 2 = 8 bytes, as l is shown twice although it is embedded once.
  size_t shown = 0;
  for (const auto &op : content.ops) {
    if (op.op != "TJ" && op.op != "Tj") continue;
    for (const auto &item : op.op == "TJ" ? op.operands.at(0).items : op.operands)
      if (item.kind == pdf_object::string) shown += item.text.size();
  }
  EXPECT_EQ(shown, 4 * width) << font->get("Subtype")->text;
  canvas_font_face_destroy(face);
}

TEST(PdfSurface, ALigatureMapsBackToTheTextOfItsCluster) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  sink s;
  ASSERT_EQ(draw(s, 200, 100,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 20);
                   // The one glyph of U+FB01 stands for the two characters "fi".
                   canvas_glyph_t *glyphs = nullptr;
                   int num_glyphs = 0;
                   // Turns the single character U+FB01 into its glyph; -1 stands for a string that
                   // ends at its null byte. No clusters are asked for, because the test passes its
                   // own together with a different text.
                   canvas_scaled_font_text_to_glyphs(canvas_get_scaled_font(cr), 10, 50, "\xef\xac\x81", -1, &glyphs,
                                                     &num_glyphs, nullptr, nullptr, nullptr);
                   ASSERT_EQ(num_glyphs, 1);
                   // Two bytes of text go with one glyph. The clusters have to add up to the whole
                   // text and the whole glyph list, here 2 and 1, as passed in the next call.
                   canvas_text_cluster_t cluster = {2, 1};
                   canvas_show_text_glyphs(cr, "fi", 2, glyphs, 1, &cluster, 1,
                                           static_cast<canvas_text_cluster_flags_t>(0));
                   // The glyph array was null when passed in, so it was allocated by the call and
                   // has to be freed here.
                   canvas_glyph_free(glyphs);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  page_content content = page_ops(file, 0);
  // shown_text understands both ToUnicode and ActualText, so the test does not prescribe which of
  // them carries the two letters.
  EXPECT_EQ(shown_text(file, file.pages().at(0), content), "fi") << content.text;
  canvas_font_face_destroy(face);
}

TEST(PdfSurface, TextInsideAGroupKeepsItsFontAndUnicode) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  sink s;
  ASSERT_EQ(draw(s, 200, 100,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_push_group(cr);
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 20);
                   canvas_move_to(cr, 10, 50);
                   canvas_show_text(cr, "grouped");
                   canvas_pop_group_to_source(cr);
                   // Painting the group at half alpha applies the opacity to the group as a whole.
                   // The text must stay text with its font instead of becoming an image.
                   canvas_paint_with_alpha(cr, 0.5);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  // The text is in the group's form, which a tiling pattern draws; its font is in the form's resources.
  const pdf_object *form = nullptr;
  page_content inside;
  // Tries each form in the file and keeps the one with a single text object, since the number or
  // name of the group's form is not known here. Its content is kept with it for the checks below.
  for (const auto &[n, o] : file.objects) {
    page_content candidate;
    if (o.get("Subtype") != nullptr && o.get("Subtype")->text == "Form" && read_content(file, o, candidate) &&
        count(candidate, "BT") == 1) {
      form = &o;
      inside = candidate;
    }
  }
  ASSERT_NE(form, nullptr);
  // The form is passed where a page is expected, which works because only its Resources are read.
  EXPECT_EQ(shown_text(file, form, inside), "grouped");
  const pdf_object *resources = file.resolve(form->get("Resources"));
  const pdf_object *fonts = file.resolve(resources->get("Font"));
  ASSERT_NE(fonts, nullptr);
  // An outline font: embedded as a font program.
  EXPECT_EQ(file.resolve(&fonts->entries.begin()->second)->get("Subtype")->text, "Type0");
  canvas_font_face_destroy(face);
}

TEST(PdfSurface, GlyphsWithoutTextAreWrittenToo) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  sink s;
  EXPECT_EQ(draw(s, 595, 842,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 10);
                   canvas_glyph_t run[50];
                   // Three runs of 50 glyphs, 4 points apart at size 10, so the rows overlap and
                   // share most of their glyphs. No text is given with them, yet they must be
                   // written as text operators; how many is left open, as runs may be joined.
                   for (int r = 0; r < 3; r++) {
                     for (int g = 0; g < 50; g++)
                       run[g] = {static_cast<unsigned long>(36 + (r + g) % 90), 20.0 + g * 11, 20.0 + r * 4};
                     canvas_show_glyphs(cr, run, 50);
                   }
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  page_content content = page_ops(file, 0);
  EXPECT_GE(count(content, "TJ") + count(content, "Tj"), 1) << content.text;
  canvas_font_face_destroy(face);
}

// The page rebuilt from its fallback images: every tiling pattern a piece fills with is an image placed by
// the pattern's matrix (PDF space, y up), composited over. Returns premultiplied RGBA, transparent elsewhere.
std::vector<double> rebuild_from_images(const pdf_file &file, int width, int height, double page_height) {
  // Four numbers a pixel, starting at zero, which is transparent black in premultiplied form.
  std::vector<double> page(static_cast<size_t>(width) * height * 4, 0.0);
  for (const auto &[n, pattern] : file.objects) {
    // Takes tiling patterns only; type 2 patterns are shadings and have no image.
    if (pattern.get("PatternType") == nullptr || pattern.get("PatternType")->integer() != 1) continue;
    std::vector<double> m = numbers(pattern.get("Matrix"));
    const pdf_object *xobjects = pattern.get("Resources")->get("XObject");
    const pdf_object *image = file.resolve(&xobjects->entries.begin()->second);
    int w = image->get("Width")->integer(), h = image->get("Height")->integer();
    std::string rgb, alpha;
    EXPECT_TRUE(file.decode(*image, rgb));
    if (image->get("SMask") != nullptr) {
      EXPECT_TRUE(file.decode(*file.resolve(image->get("SMask")), alpha));
    }
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // The pixel's centre in tile space (y up, the first row at the top), then on the page.
        double tx = i + 0.5, ty = h - j - 0.5;
        double px = m[0] * tx + m[2] * ty + m[4], py = m[1] * tx + m[3] * ty + m[5];
        // Turns the position back to rows counted from the top. The exact page height is used,
        // which may be a fraction, so a pattern placed with a rounded height could fall into a
        // neighbouring row.
        int x = static_cast<int>(std::floor(px)), y = static_cast<int>(std::floor(page_height - py));
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        size_t k = static_cast<size_t>(j) * w + i;
        // An image without a mask is opaque.
        double a = alpha.empty() ? 1.0 : static_cast<unsigned char>(alpha[k]) / 255.0;
        double *out = &page[(static_cast<size_t>(y) * width + x) * 4];
        // The image holds plain colour, so it is multiplied by its alpha here and laid over what
        // is already in place. Patterns are taken in the order of file.objects, which matters only
        // where images overlap.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(rgb[k * 3 + c]) / 255.0 * a + out[c] * (1 - a);
        out[3] = a + out[3] * (1 - a);
      }
  }
  return page;
}

TEST(PdfSurface, FallbackImagesShowWhatTheImageSurfaceDraws) {
  // The add operator has no PDF form, so the whole scene reaches the page as images, at 72 dpi one image
  // pixel a point; on a blank page adding is drawing over.
  auto scene_of = [](canvas_context_t *cr) {
    canvas_set_operator(cr, CANVAS_OPERATOR_ADD);
    // The three shapes do not touch each other. Where they overlapped, adding would sum their
    // colours, while rebuild_from_images lays one image over another.
    canvas_set_source_rgb(cr, 0.8, 0.2, 0.1);
    canvas_rectangle(cr, 5, 5, 30, 20);
    canvas_fill(cr);
    canvas_set_source_rgba(cr, 0.1, 0.3, 0.9, 0.6);
    canvas_arc(cr, 60, 55, 15, 0, 2 * M_PI);
    canvas_fill(cr);
    canvas_set_source_rgb(cr, 0, 0.7, 0.2);
    canvas_set_line_width(cr, 3);
    canvas_move_to(cr, 10, 70);
    canvas_line_to(cr, 40, 40);
    canvas_stroke(cr);
  };
  // A page height between whole points: patterns must flip y with the page's exact height, as content does.
  constexpr int kWidth = 90, kHeight = 80;
  constexpr double kPageHeight = 80.25;
  // The reference has 80 rows for a page 80.25 high; image pixels that fall into the last quarter
  // point are left out by the range check in rebuild_from_images.
  canvas_surface_t *reference = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, kWidth, kHeight);
  canvas_context_t *cr = canvas_create(reference);
  scene_of(cr);
  canvas_destroy(cr);
  sink s;
  ASSERT_EQ(draw(s, kWidth, kPageHeight,
                 [&](canvas_context_t *pdf_cr, canvas_surface_t *surface) {
                   canvas_surface_set_fallback_resolution(surface, 72, 72);
                   scene_of(pdf_cr);
                 }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  std::vector<double> page = rebuild_from_images(file, kWidth, kHeight, kPageHeight);
  canvas_surface_flush(reference);
  const unsigned char *data = canvas_image_surface_get_data(reference);
  int stride = canvas_image_surface_get_stride(reference), differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + 4 * x, 4);
      double a = (p >> 24) / 255.0;
      const double *got = &page[(static_cast<size_t>(y) * kWidth + x) * 4];
      // Allows two steps of 255 for rounding on the way through plain colour and back. Colour is
      // compared only where the reference has some alpha, and the loop stops at the first channel
      // that is off.
      bool same = std::fabs(got[3] - a) < 2.5 / 255;
      for (int c = 0; c < 3 && same && a > 0; ++c)
        same = std::fabs(got[c] - ((p >> (16 - 8 * c)) & 0xff) / 255.0) < 2.5 / 255;
      differing += !same;
    }
  EXPECT_EQ(differing, 0);
  canvas_surface_destroy(reference);
}

// Redraws a page's content operators (paths, clips, fills, strokes, colours, alphas, line styles, forms)
// with canvas on an image surface, y flipped: the test-side renderer of what the back end wrote.
class content_painter {
 public:
  // Keeps a reference to the file and a borrowed context: both must outlive the painter, which
  // destroys neither. The caller sets the flip of y on the context beforehand.
  content_painter(const pdf_file &file, canvas_context_t *cr) : file_(file), cr_(cr) {}
  // Runs the operators in order against the given resources. It is called again for each form that
  // a Do names. Operators that apply does not know, such as those for text or patterns, are passed
  // over without a message.
  void run(const std::string &content, const pdf_object *resources) {
    std::vector<pdf_operation> ops;
    ASSERT_TRUE(canvas_test::pdf_parse_content(content, ops));
    for (const auto &op : ops) apply(op, resources);
  }

 private:
  double n(const pdf_operation &op, size_t i) { return op.operands.at(i).value; }
  // Paints the current path and keeps it, because B uses it twice and a waiting clip needs it too;
  // apply clears it afterwards. The clip sets its own fill rule first, and the fill then sets the
  // rule of its operator.
  void paint(bool stroke, bool even_odd) {
    if (pending_clip_) {
      canvas_set_fill_rule(cr_, clip_even_odd_ ? CANVAS_FILL_RULE_EVEN_ODD : CANVAS_FILL_RULE_WINDING);
      canvas_clip_preserve(cr_);
      pending_clip_ = false;
    }
    if (stroke) {
      // canvas has one source where PDF has two colours, so the source is set from the matching
      // fields before each stroke or fill.
      canvas_set_source_rgba(cr_, stroke_[0], stroke_[1], stroke_[2], stroke_alpha_);
      canvas_stroke_preserve(cr_);
    } else {
      canvas_set_fill_rule(cr_, even_odd ? CANVAS_FILL_RULE_EVEN_ODD : CANVAS_FILL_RULE_WINDING);
      canvas_set_source_rgba(cr_, fill_[0], fill_[1], fill_[2], fill_alpha_);
      canvas_fill_preserve(cr_);
    }
  }
  void apply(const pdf_operation &op, const pdf_object *resources) {
    const std::string &o = op.op;
    if (o == "q") {
      canvas_save(cr_);
      // canvas_save covers the matrix, the clip and the line style, but not the colours and alphas
      // kept in this class. They are stacked as eight numbers: fill 0 to 2, stroke 3 to 5, then
      // the fill alpha and the stroke alpha.
      saved_.push_back({fill_[0], fill_[1], fill_[2], stroke_[0], stroke_[1], stroke_[2], fill_alpha_, stroke_alpha_});
    } else if (o == "Q") {
      canvas_restore(cr_);
      // Each Q needs an earlier q; there must be an entry on the stack to take.
      const auto &v = saved_.back();
      std::copy(v.begin(), v.begin() + 3, fill_);
      std::copy(v.begin() + 3, v.begin() + 6, stroke_);
      fill_alpha_ = v[6];
      stroke_alpha_ = v[7];
      saved_.pop_back();
    } else if (o == "cm") {
      canvas_matrix_t m;
      canvas_matrix_init(&m, n(op, 0), n(op, 1), n(op, 2), n(op, 3), n(op, 4), n(op, 5));
      // The new matrix applies before the one in force, as cm requires, so the flip set by the
      // caller stays outermost.
      canvas_transform(cr_, &m);
    } else if (o == "m") {
      canvas_move_to(cr_, n(op, 0), n(op, 1));
    } else if (o == "l") {
      canvas_line_to(cr_, n(op, 0), n(op, 1));
    } else if (o == "c") {
      canvas_curve_to(cr_, n(op, 0), n(op, 1), n(op, 2), n(op, 3), n(op, 4), n(op, 5));
    } else if (o == "h") {
      canvas_close_path(cr_);
    } else if (o == "re") {
      canvas_rectangle(cr_, n(op, 0), n(op, 1), n(op, 2), n(op, 3));
    } else if (o == "f" || o == "f*" || o == "S" || o == "B" || o == "B*" || o == "n") {
      // For B and B* the fill comes first and the stroke after it, so that the inner half of the
      // line lies on top of the fill.
      if (o == "f" || o == "f*" || o == "B" || o == "B*") paint(false, o == "f*" || o == "B*");
      if (o == "S" || o == "B" || o == "B*") paint(true, false);
      // The pair W n sets a clip without painting. paint is not called for n, so the waiting clip
      // is applied here.
      if (o == "n" && pending_clip_) {
        canvas_set_fill_rule(cr_, clip_even_odd_ ? CANVAS_FILL_RULE_EVEN_ODD : CANVAS_FILL_RULE_WINDING);
        canvas_clip_preserve(cr_);
        pending_clip_ = false;
      }
      // A painting operator uses up the path in PDF, so it is dropped here after the calls above
      // that preserved it.
      canvas_new_path(cr_);
    } else if (o == "W" || o == "W*") {
      // W only marks the path for clipping. The clip is made when the next painting operator or n
      // ends the path.
      pending_clip_ = true;
      clip_even_odd_ = o == "W*";
    } else if (o == "rg" || o == "RG") {
      double *c = o == "rg" ? fill_ : stroke_;
      for (int i = 0; i < 3; ++i) c[i] = n(op, static_cast<size_t>(i));
    } else if (o == "gs") {
      const pdf_object *state = file_.resolve(file_.resolve(resources->get("ExtGState"))->get(op.operands[0].text));
      // A state changes only the entries it has: one with ca alone leaves the stroke alpha as it
      // was. Other entries, soft masks among them, are not read.
      if (state->get("ca") != nullptr) fill_alpha_ = state->get("ca")->value;
      if (state->get("CA") != nullptr) stroke_alpha_ = state->get("CA")->value;
    } else if (o == "w") {
      canvas_set_line_width(cr_, n(op, 0));
    } else if (o == "J") {
      // Works by the cast alone, so the canvas constants for caps, and for joins below, must be
      // numbered as in PDF: 0 butt, 1 round, 2 square for caps.
      canvas_set_line_cap(cr_, static_cast<canvas_line_cap_t>(op.operands[0].integer()));
    } else if (o == "j") {
      canvas_set_line_join(cr_, static_cast<canvas_line_join_t>(op.operands[0].integer()));
    } else if (o == "M") {
      canvas_set_miter_limit(cr_, n(op, 0));
    } else if (o == "d") {
      // The operands are an array and the phase; an empty array gives zero dashes, which is a
      // solid line.
      std::vector<double> dashes = numbers(&op.operands[0]);
      canvas_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), n(op, 1));
    } else if (o == "Do") {
      const pdf_object *form = file_.resolve(file_.resolve(resources->get("XObject"))->get(op.operands[0].text));
      std::string text;
      ASSERT_TRUE(file_.decode(*form, text));
      canvas_save(cr_);
      // A form's names are looked up in its own resources and not in the page's. The save and
      // restore around it keep its matrix, clip and line style from leaking into what follows.
      run(text, file_.resolve(form->get("Resources")));
      canvas_restore(cr_);
    }
  }
  const pdf_file &file_;
  canvas_context_t *cr_;
  // Black and opaque are also the values with which a PDF page starts, so content that sets no
  // colour is painted correctly.
  double fill_[3] = {0, 0, 0}, stroke_[3] = {0, 0, 0};
  double fill_alpha_ = 1, stroke_alpha_ = 1;
  bool pending_clip_ = false, clip_even_odd_ = false;
  std::vector<std::vector<double>> saved_;
};

// Pixels differing by more than antialiasing may explain.
int differing_pixels(canvas_surface_t *a, canvas_surface_t *b) {
  canvas_surface_flush(a);
  canvas_surface_flush(b);
  // The size is taken from a alone, so b has to be at least as large, and both must have 32-bit
  // pixels.
  int w = canvas_image_surface_get_width(a), h = canvas_image_surface_get_height(a), differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p, q;
      std::memcpy(&p, canvas_image_surface_get_data(a) + y * canvas_image_surface_get_stride(a) + 4 * x, 4);
      std::memcpy(&q, canvas_image_surface_get_data(b) + y * canvas_image_surface_get_stride(b) + 4 * x, 4);
      // Compares all four bytes, alpha included, and counts a pixel once however many of them
      // differ by more than 24.
      for (int c = 0; c < 32; c += 8)
        if (std::abs(static_cast<int>((p >> c) & 0xff) - static_cast<int>((q >> c) & 0xff)) > 24) {
          ++differing;
          break;
        }
    }
  return differing;
}

// Draws a scene directly and also replays its PDF operators with content_painter; the two images
// must agree. The scene brings together clips, even-odd filling, alpha, dashes and a scaled
// matrix, whose order and nesting operator counts would not check.
TEST(PdfSurface, NativeOperatorsRedrawnLookLikeTheImageSurface) {
  auto scene_of = [](canvas_context_t *cr) {
    canvas_set_source_rgb(cr, 0.9, 0.6, 0.1);
    canvas_rectangle(cr, 5, 5, 60, 40);
    canvas_fill(cr);
    canvas_set_source_rgba(cr, 0.1, 0.2, 0.9, 0.5);
    canvas_arc(cr, 70, 50, 25, 0, 2 * M_PI);
    canvas_fill(cr);
    // An even-odd star, inside a clip.
    canvas_save(cr);
    canvas_rectangle(cr, 10, 50, 50, 40);
    canvas_clip(cr);
    canvas_set_fill_rule(cr, CANVAS_FILL_RULE_EVEN_ODD);
    canvas_set_source_rgb(cr, 0, 0.6, 0.3);
    canvas_move_to(cr, 35, 45);
    // Each point is 144 degrees after the last, two fifths of a turn, so the lines cross and
    // surround the middle twice. Even-odd leaves the middle open where the winding rule would fill
    // it, so a lost fill rule shows in the pixels.
    for (int i = 1; i < 5; ++i)
      canvas_line_to(cr, 35 + 30 * std::sin(i * 4 * M_PI / 5), 70 - 30 * std::cos(i * 4 * M_PI / 5));
    canvas_close_path(cr);
    canvas_fill(cr);
    canvas_restore(cr);
    // A dashed stroke with round caps under a scaled CTM.
    canvas_save(cr);
    // Doubles x only: the line runs from 10 to 110 on the page, dashes of 6 and 4 become 12 and 8,
    // and the round caps become ellipses. The writer thus has to keep the matrix for the stroke as
    // well as for the path.
    canvas_scale(cr, 2, 1);
    canvas_set_line_width(cr, 3);
    canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
    double dashes[] = {6, 4};
    canvas_set_dash(cr, dashes, 2, 0);
    canvas_set_source_rgb(cr, 0.5, 0, 0.5);
    canvas_move_to(cr, 5, 92);
    canvas_line_to(cr, 55, 92);
    canvas_stroke(cr);
    canvas_restore(cr);
  };
  constexpr int kWidth = 120, kHeight = 100;
  canvas_surface_t *direct = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, kWidth, kHeight);
  canvas_context_t *cr = canvas_create(direct);
  scene_of(cr);
  canvas_destroy(cr);

  sink s;
  ASSERT_EQ(draw(s, kWidth, kHeight, [&](canvas_context_t *pdf_cr, canvas_surface_t *) { scene_of(pdf_cr); }),
            CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  const pdf_object *page = file.pages().at(0);
  std::string content;
  ASSERT_TRUE(file.decode(*file.resolve(page->get("Contents")), content));
  EXPECT_EQ(content.find(" Do"), std::string::npos) << "all of it native";

  canvas_surface_t *redrawn = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, kWidth, kHeight);
  cr = canvas_create(redrawn);
  canvas_matrix_t flip;
  // Maps y to 100 - y, so the PDF's upward y lands on image rows counted from the top.
  canvas_matrix_init(&flip, 1, 0, 0, -1, 0, kHeight);
  canvas_set_matrix(cr, &flip);
  content_painter(file, cr).run(content, file.resolve(page->get("Resources")));
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  // A few pixels may differ, since coordinates go through decimal text and curves are flattened
  // again after the flip.
  EXPECT_LE(differing_pixels(direct, redrawn), 6);
  canvas_surface_destroy(direct);
  canvas_surface_destroy(redrawn);
}

// The scene ends its first page early, so some writes happen while drawing is still going on and
// others only at the end. An error at any of them must still be in the status that draw returns.
TEST(PdfSurface, FailingOnEveryWriteReportsTheWriteError) {
  auto scene_of = [](canvas_context_t *cr, canvas_surface_t *surface) {
    canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
    canvas_rectangle(cr, 10, 10, 20, 20);
    canvas_fill(cr);
    canvas_surface_show_page(surface);
    canvas_arc(cr, 50, 50, 20, 0, 6);
    canvas_stroke(cr);
  };
  sink whole;
  ASSERT_EQ(draw(whole, 100, 100, scene_of), CANVAS_STATUS_SUCCESS);
  // The first run gives the number of writes, and each of them is then the first to fail in a run
  // of its own: n = 0 refuses the very first write and the last value only the final one.
  for (int n = 0; n < whole.writes; ++n) {
    sink s;
    s.fail_at = n;
    EXPECT_EQ(draw(s, 100, 100, scene_of), CANVAS_STATUS_WRITE_ERROR) << n;
  }
}

TEST(PdfSurface, AllocationFailureAnywhereIsNoMemory) {
  // A page with text, a gradient and an image; what the scene itself needs is made before the failures.
  canvas_surface_t *image = checker(CANVAS_FORMAT_ARGB32, 4, 4, true);
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  // Without the font file the face stays null and the scene leaves the text out; the rest of the
  // test still runs.
  canvas_font_face_t *face = path.empty() ? nullptr : canvas_doc_test::face_for_file(path);
  canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, 100, 0);
  canvas_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
  canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 0.5);
  auto scene_of = [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
    canvas_rectangle(cr, 10, 10, 20, 20);
    canvas_fill(cr);
    canvas_set_source(cr, gradient);
    canvas_rectangle(cr, 40, 10, 50, 20);
    canvas_fill(cr);
    canvas_set_source_surface(cr, image, 0, 0);
    canvas_paint(cr);
    if (face != nullptr) {
      canvas_set_source_rgb(cr, 0, 0, 0);
      canvas_set_font_face(cr, face);
      canvas_set_font_size(cr, 12);
      canvas_move_to(cr, 10, 60);
      canvas_show_text(cr, "Hi");
    }
  };
  sink whole;
  // Space for a megabyte is set aside before counting starts, so that growth of the string is not
  // counted as an allocation of the surface.
  whole.bytes.reserve(1 << 20);
  uint64_t before = alloc_hook::allocations();
  ASSERT_EQ(draw(whole, 100, 100, scene_of), CANVAS_STATUS_SUCCESS);
  // An upper bound for the loop, not an exact figure: this run also counts what wrapping the
  // lambda in a scene allocates, which the runs below have already done.
  uint64_t used = alloc_hook::allocations() - before;
  const scene wrapped = scene_of;  // made before the failures: wrapping the lambda may allocate
  int failures = 0;
  // A failed region operation must not leave a malformed region behind, which the regions report on stderr.
  testing::internal::CaptureStderr();
  for (uint64_t n = 1; n <= used; ++n) {
    sink s;
    s.bytes.reserve(1 << 20);  // the sink itself never allocates while armed
    canvas_status_t status = alloc_hook::failing_at(n, [&] { return draw(s, 100, 100, wrapped); });
    // Success is accepted too: the failure may come after the last allocation of the run, or hit
    // one that the code can do without. Any other status would mean that the lack of memory was
    // reported as something else.
    EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
    failures += status == CANVAS_STATUS_NO_MEMORY;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Makes sure that the injected failures really reached the drawing code; if all runs succeeded,
  // the loop above would prove nothing.
  EXPECT_GT(failures, 0);
  canvas_pattern_destroy(gradient);
  if (face != nullptr) canvas_font_face_destroy(face);
  canvas_surface_destroy(image);
}

}  // namespace
