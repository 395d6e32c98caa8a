// Fallback images at the fallback resolution, per document back end: the image a back end embeds for what
// it cannot draw holds the region drawn at that resolution (the image surface's drawing of the same region,
// scaled by resolution / 72 and moved by the region's corner), and the page rebuilt from it agrees with the
// image surface's drawing of the page. The images are decoded by the tests' own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "canvas.h"
#include "canvas_pdf.h"
#include "canvas_ps.h"
#include "canvas_svg.h"
#include "paginated_surface.h"
#include "support/document_fixtures.h"
#include "support/fallback_images.h"
#include "support/pdf_reader.h"
#include "support/ps_reader.h"
#include "support/svg_reader.h"

namespace {

constexpr double page_width = 200, page_height = 150;

// Premultiplied 8-bit RGBA, row by row.
struct rgba_image {
  int width = 0, height = 0;
  std::vector<std::array<int, 4>> pixels;
  const std::array<int, 4> &at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One embedded fallback image and where it lies: its top-left corner on the page, in points.
struct fallback {
  double x = 0, y = 0;
  double pixels_per_point = 0;
  rgba_image image;
};

using green_t = std::function<void(canvas_context_t *)>;

// The scene: an opaque red rectangle and a green one at alpha 0.5 over it, drawn as `green` says.
void scene(canvas_context_t *cr, const green_t &green) {
  canvas_set_source_rgb(cr, 1, 0, 0);
  canvas_rectangle(cr, 10, 10, 80, 60);
  canvas_fill(cr);
  canvas_rectangle(cr, 50, 40, 100, 80);
  green(cr);
  canvas_fill(cr);
}

// The red rectangle on half points, and a green right-angled triangle whose long side runs through pixel
// centres at 72 and 144 dpi.
void triangle_scene(canvas_context_t *cr, const green_t &green, canvas_antialias_t antialias) {
  canvas_set_antialias(cr, antialias);
  canvas_set_source_rgb(cr, 1, 0, 0);
  canvas_rectangle(cr, 10.5, 10.5, 80, 60);
  canvas_fill(cr);
  canvas_move_to(cr, 64, 44);
  canvas_line_to(cr, 96, 44);
  canvas_line_to(cr, 64, 76);
  canvas_close_path(cr);
  green(cr);
  canvas_fill(cr);
}

void unantialiased_scene(canvas_context_t *cr, const green_t &green) {
  triangle_scene(cr, green, CANVAS_ANTIALIAS_NONE);
}

void antialiased_scene(canvas_context_t *cr, const green_t &green) {
  triangle_scene(cr, green, CANVAS_ANTIALIAS_DEFAULT);
}

using scene_t = void (*)(canvas_context_t *, const green_t &);

// Translucency: PostScript has no form of it.
void translucent_green(canvas_context_t *cr) { canvas_set_source_rgba(cr, 0, 1, 0, 0.5); }

// Source over other drawing: PDF has no form of it.
void green_by_source(canvas_context_t *cr) {
  canvas_set_operator(cr, CANVAS_OPERATOR_SOURCE);
  canvas_set_source_rgba(cr, 0, 1, 0, 0.5);
}

// A padded image: SVG has no pattern form of it.
void green_padded_image(canvas_context_t *cr) {
  canvas_surface_t *tile = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 1, 1);
  canvas_context_t *t = canvas_create(tile);
  canvas_set_source_rgba(t, 0, 1, 0, 0.5);
  canvas_set_operator(t, CANVAS_OPERATOR_SOURCE);
  canvas_paint(t);
  canvas_destroy(t);
  canvas_pattern_t *pattern = canvas_pattern_create_for_surface(tile);
  canvas_pattern_set_extend(pattern, CANVAS_EXTEND_PAD);
  canvas_set_source(cr, pattern);
  canvas_pattern_destroy(pattern);
  canvas_surface_destroy(tile);
}

rgba_image pixels_of(canvas_surface_t *surface) {
  canvas_surface_flush(surface);
  rgba_image out;
  out.width = canvas_image_surface_get_width(surface);
  out.height = canvas_image_surface_get_height(surface);
  const unsigned char *data = canvas_image_surface_get_data(surface);
  const int stride = canvas_image_surface_get_stride(surface);
  for (int y = 0; y < out.height; y++)
    for (int x = 0; x < out.width; x++) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + 4 * x, 4);
      out.pixels.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff), int(p >> 24)});
    }
  return out;
}

// The image surface's drawing of the scene at `scale` pixels a point, the page point (x, y) at pixel (0, 0).
rgba_image on_image(const green_t &green, int width, int height, double scale, double x, double y,
                    scene_t draw = scene) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, width, height);
  canvas_context_t *cr = canvas_create(surface);
  canvas_scale(cr, scale, scale);
  canvas_translate(cr, -x, -y);
  draw(cr, green);
  canvas_destroy(cr);
  rgba_image out = pixels_of(surface);
  canvas_surface_destroy(surface);
  return out;
}

// Premultiplied over an opaque white backdrop, as a page without alpha shows it.
std::array<int, 4> over_white(const std::array<int, 4> &p) {
  return {p[0] + 255 - p[3], p[1] + 255 - p[3], p[2] + 255 - p[3], 255};
}

std::array<int, 4> premultiplied(int r, int g, int b, int a) {
  auto mul = [a](int c) { return (c * a + 127) / 255; };
  return {mul(r), mul(g), mul(b), a};
}

// The number of pixels differing by more than one level in some channel; the first few are named.
std::string compare(const rgba_image &got, const rgba_image &expected, bool flatten) {
  if (got.width != expected.width || got.height != expected.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  int differing = 0;
  std::string named;
  for (int y = 0; y < got.height; y++)
    for (int x = 0; x < got.width; x++) {
      const std::array<int, 4> want = flatten ? over_white(expected.at(x, y)) : expected.at(x, y);
      const std::array<int, 4> &have = got.at(x, y);
      bool same = true;
      for (int c = 0; c < 4; c++) same = same && std::abs(have[c] - want[c]) <= 1;
      if (same) continue;
      if (++differing <= 4) {
        named += " (" + std::to_string(x) + "," + std::to_string(y) + "): got";
        for (int c = 0; c < 4; c++) named += " " + std::to_string(have[c]);
        named += " expected";
        for (int c = 0; c < 4; c++) named += " " + std::to_string(want[c]);
      }
    }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ" + named;
}

canvas_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

using create_t = canvas_surface_t *(*)(canvas_write_func_t, void *, double, double);

std::string document_of(create_t create, const green_t &green, double resolution, scene_t draw = scene) {
  std::string bytes;
  canvas_surface_t *surface = create(append, &bytes, page_width, page_height);
  canvas_surface_set_fallback_resolution(surface, resolution, resolution);
  canvas_context_t *cr = canvas_create(surface);
  draw(cr, green);
  canvas_show_page(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_SUCCESS);
  canvas_surface_destroy(surface);
  return bytes;
}

// The images of a document as the checks here compare them: premultiplied, as the image surface draws.
std::vector<fallback> fallbacks_of(bool (*read)(const std::string &, const canvas_test::fallback_visitor &,
                                                std::string &),
                                   const std::string &document) {
  std::vector<fallback> out;
  std::string error;
  EXPECT_TRUE(read(
      document,
      [&](const canvas_test::fallback_image &image) {
        fallback f;
        f.x = image.x;
        f.y = image.y;
        f.pixels_per_point = image.pixels_per_point;
        f.image.width = image.width;
        f.image.height = image.height;
        for (const auto &p : image.rgba) f.image.pixels.push_back(premultiplied(p[0], p[1], p[2], p[3]));
        out.push_back(f);
      },
      error))
      << error;
  return out;
}

std::vector<fallback> ps_fallbacks(const std::string &document) {
  return fallbacks_of(canvas_test::ps_fallback_images, document);
}

std::vector<fallback> pdf_fallbacks(const std::string &document) {
  return fallbacks_of([](const std::string &d, const canvas_test::fallback_visitor &visit,
                         std::string &error) { return canvas_test::pdf_fallback_images(d, page_height, visit, error); },
                      document);
}

std::vector<fallback> svg_fallbacks(const std::string &document) {
  return fallbacks_of(canvas_test::svg_fallback_images, document);
}

const struct {
  const char *name;
  create_t create;
  green_t green;
  std::vector<fallback> (*fallbacks)(const std::string &);
  bool opaque;  // the images are flattened over the white page
} back_ends[] = {
    {"PostScript", canvas_ps_surface_create_for_stream, translucent_green, ps_fallbacks, true},
    {"PDF", canvas_pdf_surface_create_for_stream, green_by_source, pdf_fallbacks, false},
    {"SVG", canvas_svg_surface_create_for_stream, green_padded_image, svg_fallbacks, false},
};

// SVG documents are read with quorle, when the suite was built with it.
bool readable(std::vector<fallback> (*fallbacks)(const std::string &)) {
  return fallbacks != svg_fallbacks || canvas_test::svg_reader_available();
}

TEST(FallbackResolution, EachImageHoldsItsRegionDrawnAtTheResolution) {
  for (double resolution : {300.0, 144.0, 72.0}) {
    const double scale = resolution / 72;
    for (const auto &b : back_ends) {
      if (!readable(b.fallbacks)) continue;
      const std::vector<fallback> images = b.fallbacks(document_of(b.create, b.green, resolution));
      ASSERT_FALSE(images.empty()) << b.name << " at " << resolution;
      for (const fallback &f : images) {
        EXPECT_NEAR(f.pixels_per_point, scale, 1e-6) << b.name;
        // Every region starts at a whole point: the image is the drawing moved by that corner.
        EXPECT_EQ(f.x, std::round(f.x)) << b.name;
        EXPECT_EQ(f.y, std::round(f.y)) << b.name;
        const rgba_image expected = on_image(b.green, f.image.width, f.image.height, scale, f.x, f.y);
        EXPECT_EQ(compare(f.image, expected, b.opaque), "")
            << b.name << " at " << resolution << " dpi, region at " << f.x << "," << f.y;
      }
    }
  }
}

// The page at 72 dpi rebuilt from the images (each page pixel sampled at its centre) against the image
// surface's page: they agree wherever an image lies, and the images cover the green rectangle.
TEST(FallbackResolution, ThePageRebuiltFromTheImagesAgreesWithTheImageSurface) {
  for (const auto &b : back_ends) {
    if (!readable(b.fallbacks)) continue;
    const std::vector<fallback> images = b.fallbacks(document_of(b.create, b.green, 300));
    const rgba_image page = on_image(b.green, int(page_width), int(page_height), 1, 0, 0);
    int covered = 0, differing = 0;
    for (int y = 0; y < page.height; y++)
      for (int x = 0; x < page.width; x++) {
        for (const fallback &f : images) {
          const int ix = static_cast<int>(std::floor((x + 0.5 - f.x) * f.pixels_per_point));
          const int iy = static_cast<int>(std::floor((y + 0.5 - f.y) * f.pixels_per_point));
          if (ix < 0 || iy < 0 || ix >= f.image.width || iy >= f.image.height) continue;
          const bool green_rectangle = x >= 50 && x < 150 && y >= 40 && y < 120;
          covered += green_rectangle;
          const std::array<int, 4> want = b.opaque ? over_white(page.at(x, y)) : page.at(x, y);
          for (int c = 0; c < 4; c++)
            if (std::abs(f.image.at(ix, iy)[c] - want[c]) > 1) {
              differing++;
              break;
            }
        }
      }
    EXPECT_EQ(differing, 0) << b.name;
    EXPECT_GE(covered, 100 * 80) << b.name;
  }
}

// The mode reaches the images: they equal the image surface's unantialiased drawing, which differs from
// its antialiased one.
TEST(FallbackResolution, UnantialiasedDrawingStaysUnantialiasedInTheImages) {
  for (double resolution : {72.0, 144.0}) {
    const double scale = resolution / 72;
    for (const auto &b : back_ends) {
      if (!readable(b.fallbacks)) continue;
      const std::vector<fallback> images = b.fallbacks(document_of(b.create, b.green, resolution, unantialiased_scene));
      ASSERT_FALSE(images.empty()) << b.name;
      for (const fallback &f : images) {
        const rgba_image expected = on_image(b.green, f.image.width, f.image.height, scale, f.x, f.y,
                                             unantialiased_scene);
        EXPECT_EQ(compare(f.image, expected, b.opaque), "") << b.name << " at " << resolution << " dpi";
      }
      const fallback &f = images.front();
      const rgba_image smooth = on_image(b.green, f.image.width, f.image.height, scale, f.x, f.y, antialiased_scene);
      EXPECT_NE(compare(f.image, smooth, b.opaque), "") << b.name << " at " << resolution << " dpi";
    }
  }
}

// A resolution no fallback image can have is refused at once, and the one set before stays.
TEST(FallbackResolution, ResolutionsThatAreNotFiniteAndPositiveAreRefused) {
  const double nan = std::nan(""), inf = INFINITY;
  const struct {
    double x, y;
  } refused[] = {{0, 0}, {-1, -1}, {nan, nan}, {inf, inf}, {-inf, 300}, {300, 0}, {300, nan}};
  for (const auto &b : back_ends)
    for (const auto &r : refused) {
      std::string bytes;
      canvas_surface_t *surface = b.create(append, &bytes, page_width, page_height);
      canvas_surface_set_fallback_resolution(surface, 144, 144);
      canvas_surface_set_fallback_resolution(surface, r.x, r.y);
      EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_INVALID_MATRIX) << b.name << " " << r.x << " " << r.y;
      double x = 0, y = 0;
      canvas_surface_get_fallback_resolution(surface, &x, &y);
      EXPECT_EQ(x, 144) << b.name;
      EXPECT_EQ(y, 144) << b.name;
      canvas_surface_destroy(surface);
    }
}

// Whether the document reads as a whole: every object a PDF refers to is there, the PostScript keeps its
// structure, the SVG is well formed with every reference resolved; each with one page.
std::string whole_document_fault(const char *name, const std::string &bytes) {
  const std::string kind = name;
  if (kind == "PDF") {
    canvas_test::pdf_file file;
    if (!file.parse(bytes)) return file.error;
    if (!file.missing().empty()) return "an object referred to is missing";
    return file.pages().size() == 1 ? "" : "not one page";
  }
  if (kind == "PostScript") {
    canvas_test::ps_summary summary;
    std::string error;
    if (!canvas_test::ps_check_document(bytes, summary, &error)) return error;
    return summary.pages == 1 ? "" : "not one page";
  }
  if (!canvas_test::svg_reader_available()) return "";
  canvas_test::svg_document document;
  if (!document.parse(bytes)) return document.error;
  return document.unresolved().empty() ? "" : "an unresolved reference";
}

// ---- pages at print resolutions ----

// A print page: a red rectangle, a line of text when the font is unpacked, and over everything a translucent
// blue by XOR, which no back end draws natively, so the whole page is one fallback region.
struct print_page {
  const char *name;
  double width, height;
  // The red rectangle, a sixth of the page from its top-left corner.
  double red_x() const { return width / 6; }
  double red_y() const { return height / 6; }
  double red_width() const { return width / 3; }
  double red_height() const { return height / 8; }
};

constexpr print_page a4 = {"A4", 595, 842}, letter = {"Letter", 612, 792};

void print_scene(canvas_context_t *cr, const print_page &page, canvas_font_face_t *face) {
  canvas_set_source_rgb(cr, 1, 0, 0);
  canvas_rectangle(cr, page.red_x(), page.red_y(), page.red_width(), page.red_height());
  canvas_fill(cr);
  if (face != nullptr) {
    canvas_set_source_rgb(cr, 0, 0, 0);
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 20);
    // Right of the red, so that the areas never meet, however low the page.
    canvas_move_to(cr, page.red_x() + page.red_width() + 10, page.height / 2);
    canvas_show_text(cr, "Fallback images at print resolutions");
  }
  canvas_set_operator(cr, CANVAS_OPERATOR_XOR);
  canvas_set_source_rgba(cr, 0, 0, 1, 0.5);
  canvas_paint(cr);
}

// The XOR's result as a reader gives it (straight RGBA; flattened over white when the back end is opaque),
// over the red or over nothing, from the image surface's drawing of one pixel.
std::array<int, 4> xor_pixel(bool over_red, bool opaque) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 1, 1);
  canvas_context_t *cr = canvas_create(surface);
  if (over_red) {
    canvas_set_source_rgb(cr, 1, 0, 0);
    canvas_paint(cr);
  }
  canvas_set_operator(cr, CANVAS_OPERATOR_XOR);
  canvas_set_source_rgba(cr, 0, 0, 1, 0.5);
  canvas_paint(cr);
  canvas_destroy(cr);
  std::array<int, 4> p = pixels_of(surface).pixels[0];
  canvas_surface_destroy(surface);
  if (opaque) return over_white(p);
  for (int c = 0; c < 3; c++) p[c] = p[3] == 0 ? 0 : (p[c] * 255 + p[3] / 2) / p[3];
  return p;
}

// What the checks need of a document's images, gathered one image at a time.
struct band {
  double x, y;
  double pixels_per_point;
  int width, height;
};

struct page_images {
  std::vector<band> bands;
  int64_t xor_over_red = 0, xor_alone = 0, other = 0;
};

// A document's images by the reader of its kind.
using reader_t = bool (*)(const std::string &, const print_page &, const canvas_test::fallback_visitor &,
                          std::string &);

page_images images_of(const std::string &document, const print_page &page, bool opaque, reader_t read) {
  const std::array<int, 4> red = xor_pixel(true, opaque), alone = xor_pixel(false, opaque);
  const auto near = [](const std::array<uint8_t, 4> &p, const std::array<int, 4> &q) {
    for (int c = 0; c < 4; c++)
      if (std::abs(p[c] - q[c]) > 2) return false;
    return true;
  };
  page_images out;
  std::string error;
  EXPECT_TRUE(read(
      document, page,
      [&](const canvas_test::fallback_image &image) {
        out.bands.push_back({image.x, image.y, image.pixels_per_point, image.width, image.height});
        // Pixels come in long runs of one value: each run is classified once.
        const uint8_t *p = image.rgba.data()->data();
        uint32_t last = 0;
        int64_t *counter = nullptr;
        for (size_t i = 0; i < image.rgba.size(); i++, p += 4) {
          uint32_t value;
          std::memcpy(&value, p, 4);
          if (counter == nullptr || value != last) {
            const std::array<uint8_t, 4> &pixel = image.rgba[i];
            counter = near(pixel, red) ? &out.xor_over_red : near(pixel, alone) ? &out.xor_alone : &out.other;
            last = value;
          }
          ++*counter;
        }
      },
      error))
      << error;
  return out;
}

bool read_ps(const std::string &d, const print_page &, const canvas_test::fallback_visitor &v, std::string &e) {
  return canvas_test::ps_fallback_images(d, v, e);
}
bool read_pdf(const std::string &d, const print_page &page, const canvas_test::fallback_visitor &v, std::string &e) {
  return canvas_test::pdf_fallback_images(d, page.height, v, e);
}
bool read_svg(const std::string &d, const print_page &, const canvas_test::fallback_visitor &v, std::string &e) {
  return canvas_test::svg_fallback_images(d, v, e);
}

const struct {
  const char *name;
  create_t create;
  bool opaque;
  reader_t read;
  bool xml;  // read with quorle, when the suite was built with it
} print_back_ends[] = {
    {"PostScript", canvas_ps_surface_create_for_stream, true, read_ps, false},
    {"PDF", canvas_pdf_surface_create_for_stream, false, read_pdf, false},
    {"SVG", canvas_svg_surface_create_for_stream, false, read_svg, true},
};

struct print_case {
  int back_end;  // in print_back_ends
  print_page page;
  double resolution;
  // Lower bounds than the library's, set through the internal hook; none for the library's own.
  bool lowered;
  canvas_paginated_fallback_limits_t limits;
};

void PrintTo(const print_case &c, std::ostream *out) {
  *out << print_back_ends[c.back_end].name << " " << c.page.name << " at " << c.resolution << " dpi";
}

std::string print_document(const print_case &c, canvas_status_t *status) {
  const std::string font = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  canvas_font_face_t *face = font.empty() ? nullptr : canvas_doc_test::face_for_file(font);
  std::string bytes;
  canvas_surface_t *surface = print_back_ends[c.back_end].create(append, &bytes, c.page.width, c.page.height);
  if (c.lowered) _canvas_paginated_surface_set_fallback_limits(surface, c.limits);
  canvas_surface_set_fallback_resolution(surface, c.resolution, c.resolution);
  canvas_context_t *cr = canvas_create(surface);
  print_scene(cr, c.page, face);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  *status = canvas_surface_status(surface);
  canvas_surface_destroy(surface);
  if (face != nullptr) canvas_font_face_destroy(face);
  return bytes;
}

// The page's images at `scale` pixels a point: bands of whole rows under the tile bound, one below the
// other from the top of the page to its foot; the red and the XOR over the rest fill their areas.
void expect_bands_over_the_page(const page_images &images, const print_page &page, double scale,
                                const canvas_paginated_fallback_limits_t &limits, const std::string &what) {
  ASSERT_FALSE(images.bands.empty()) << what;
  std::vector<band> bands = images.bands;
  std::sort(bands.begin(), bands.end(), [](const band &a, const band &b) { return a.y < b.y; });
  const int64_t width = static_cast<int64_t>(std::ceil(page.width * scale));
  const int64_t height = static_cast<int64_t>(std::ceil(page.height * scale));
  int64_t rows = 0;
  for (const band &b : bands) {
    EXPECT_NEAR(b.pixels_per_point, scale, scale * 1e-5) << what;
    EXPECT_EQ(b.width, width) << what;
    EXPECT_LE(int64_t{b.width} * b.height, limits.tile_pixels) << what;
    EXPECT_NEAR(b.x, 0, 1e-5) << what;
    // The documents print their numbers to six places.
    EXPECT_NEAR(b.y, rows / scale, 1e-4 + b.y * 1e-5) << what << " band at row " << rows;
    rows += b.height;
  }
  EXPECT_EQ(rows, height) << what;
  const int64_t all = width * height;
  EXPECT_EQ(images.xor_over_red + images.xor_alone + images.other, all) << what;
  // Every edge pixel of the red may be partly covered, and the text is in neither area.
  const double red = page.red_width() * page.red_height() * scale * scale;
  const double edges = 2 * (page.red_width() + page.red_height()) * scale + 4;
  EXPECT_NEAR(static_cast<double>(images.xor_over_red), red, edges) << what;
  const double text = 400 * 30 * scale * scale;
  EXPECT_GE(static_cast<double>(images.xor_alone), static_cast<double>(all) - red - edges - text) << what;
}

class FallbackBands : public ::testing::TestWithParam<print_case> {};

// The whole page is drawn at the resolution asked for, in bands each within the bound on an image's pixels,
// and nothing is reported that did not happen.
TEST_P(FallbackBands, APrintPageKeepsItsDrawingAtTheResolutionAsked) {
  const print_case &c = GetParam();
  const auto &b = print_back_ends[c.back_end];
  if (b.xml && !canvas_test::svg_reader_available()) GTEST_SKIP() << "no XML reader";
  const std::string what = std::string(b.name) + " " + c.page.name + " at " + std::to_string(c.resolution);
  canvas_status_t status;
  const std::string bytes = print_document(c, &status);
  EXPECT_EQ(status, CANVAS_STATUS_SUCCESS) << what;
  EXPECT_EQ(whole_document_fault(b.name, bytes), "") << what;
  const canvas_paginated_fallback_limits_t limits = c.lowered ? c.limits : _canvas_paginated_fallback_limits;
  expect_bands_over_the_page(images_of(bytes, c.page, b.opaque, b.read), c.page, c.resolution / 72, limits, what);
}

// The library's own bounds on whole pages at 300 dpi, and on A4 at 1200 dpi (139 million pixels, 9 bands);
// Letter at 1200 dpi and both at 2400 dpi on strips of the pages' widths a fortieth of their height, with a
// lower tile bound, so that the bands are many and the run stays short.
constexpr canvas_paginated_fallback_limits_t lower_tiles = {int64_t{1} << 20, int64_t{1} << 32, int64_t{1} << 22};
constexpr print_page a4_strip = {"A4 strip", 595, 842 / 40}, letter_strip = {"Letter strip", 612, 792 / 40};

std::vector<print_case> print_cases() {
  std::vector<print_case> cases;
  for (int b = 0; b < 3; b++) {
    for (const print_page &page : {a4, letter}) cases.push_back({b, page, 300, false, {}});
    cases.push_back({b, a4, 1200, false, {}});
    cases.push_back({b, letter_strip, 1200, true, lower_tiles});
    for (const print_page &page : {a4_strip, letter_strip}) cases.push_back({b, page, 2400, true, lower_tiles});
  }
  return cases;
}

std::string print_case_name(const ::testing::TestParamInfo<print_case> &info) {
  std::string name = std::string(print_back_ends[info.param.back_end].name) + "_" + info.param.page.name + "_" +
                     std::to_string(static_cast<int>(info.param.resolution));
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(PrintPages, FallbackBands, ::testing::ValuesIn(print_cases()), print_case_name);

canvas_status_t discard(void *, const unsigned char *, unsigned int) { return CANVAS_STATUS_SUCCESS; }

// The most heap a strip of the A4 page's width takes while drawn and written at `resolution`, over what was
// held before, with tiles of at most 2^18 pixels.
int64_t peak_growth(int back_end, double resolution) {
  constexpr print_page strip = {"A4 strip", 595, 84};
  constexpr canvas_paginated_fallback_limits_t limits = {int64_t{1} << 18, int64_t{1} << 32, int64_t{1} << 22};
  const int64_t before = alloc_hook::bytes_held();
  alloc_hook::reset_peak();
  canvas_surface_t *surface = print_back_ends[back_end].create(discard, nullptr, strip.width, strip.height);
  _canvas_paginated_surface_set_fallback_limits(surface, limits);
  canvas_surface_set_fallback_resolution(surface, resolution, resolution);
  canvas_context_t *cr = canvas_create(surface);
  print_scene(cr, strip, nullptr);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_SUCCESS) << print_back_ends[back_end].name;
  canvas_surface_destroy(surface);
  return alloc_hook::peak_bytes_held() - before;
}

// The memory a page's fallback images take does not grow with the resolution: from 300 to 1200 dpi the
// page has 16 times the pixels, from 4 to 54 tiles, and its peak stays within twice that at 300 dpi.
TEST(FallbackResolution, APagesMemoryDoesNotGrowWithTheResolution) {
  for (int b = 0; b < 3; b++) {
    const int64_t at_300 = peak_growth(b, 300), at_1200 = peak_growth(b, 1200);
    EXPECT_GT(at_300, int64_t{1} << 20) << print_back_ends[b].name;
    EXPECT_LT(at_1200, 2 * at_300) << print_back_ends[b].name << ": " << at_300 << " bytes at 300 dpi, " << at_1200
                                   << " at 1200";
  }
}

// A resolution whose region would pass the bounds on its pixels is lowered to the highest within them (to a
// pixel), the same along both axes; the page is drawn whole and no error is reported. The bounds are lowered
// through the hook so that the page stays small.
TEST(FallbackResolution, AResolutionPastTheBoundsIsLoweredToTheHighestWithinThem) {
  constexpr canvas_paginated_fallback_limits_t limits = {int64_t{1} << 16, int64_t{1} << 20, int64_t{1} << 22};
  constexpr print_page page = {"small", page_width, page_height};
  const auto pixels = [&](double scale) { return std::ceil(page.width * scale) * std::ceil(page.height * scale); };
  for (double resolution : {1e6, 1e4, 1e300})
    for (int b = 0; b < 3; b++) {
      const auto &back_end = print_back_ends[b];
      if (back_end.xml && !canvas_test::svg_reader_available()) continue;
      const std::string what = std::string(back_end.name) + " at " + std::to_string(resolution);
      canvas_status_t status;
      const std::string bytes = print_document({b, page, resolution, true, limits}, &status);
      EXPECT_EQ(status, CANVAS_STATUS_SUCCESS) << what;
      EXPECT_EQ(whole_document_fault(back_end.name, bytes), "") << what;
      const page_images images = images_of(bytes, page, back_end.opaque, back_end.read);
      ASSERT_FALSE(images.bands.empty()) << what;
      const double scale = images.bands[0].pixels_per_point;
      EXPECT_LT(scale, resolution / 72) << what;
      EXPECT_LE(pixels(scale), static_cast<double>(limits.region_pixels)) << what;
      EXPECT_GT(pixels(scale * 1.005), static_cast<double>(limits.region_pixels)) << what;
      EXPECT_GT(images.bands.size(), 1u) << what;
      expect_bands_over_the_page(images, page, scale, limits, what);
    }
}

}  // namespace
