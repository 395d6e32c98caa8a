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

#include "canvas.h"
#include "canvas_pdf.h"
#include "canvas_ps.h"
#include "canvas_svg.h"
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

// ---- the images in each kind of document ----

// PostScript: each image follows a "% Fallback Image: x=X, y=Y, ..." comment and its concat; RGB over white.
std::vector<fallback> ps_fallbacks(const std::string &document) {
  canvas_test::ps_summary summary;
  std::string error;
  EXPECT_TRUE(canvas_test::ps_check_document(document, summary, &error)) << error;
  std::vector<fallback> out;
  size_t at = 0;
  for (int n = 0;; n++) {
    at = document.find("% Fallback Image: ", at);
    if (at == std::string::npos) break;
    fallback f;
    EXPECT_EQ(std::sscanf(document.c_str() + at, "%% Fallback Image: x=%lf, y=%lf", &f.x, &f.y), 2);
    at++;
    const size_t concat_at = document.find("\n[ ", at), width_at = document.find("/Width ", at);
    const size_t height_at = document.find("/Height ", at);
    double points_per_pixel = 0;
    EXPECT_EQ(std::sscanf(document.c_str() + concat_at, "\n[ %lf", &points_per_pixel), 1);
    f.pixels_per_point = 1 / points_per_pixel;
    f.image.width = std::atoi(document.c_str() + width_at + 7);
    f.image.height = std::atoi(document.c_str() + height_at + 8);
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(canvas_test::ps_image_data(summary, n, rgb));
    EXPECT_EQ(rgb.size(), size_t(3) * f.image.width * f.image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) f.image.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2], 255});
    out.push_back(f);
  }
  return out;
}

// PDF: each image fills a tiling pattern whose matrix places one image pixel per unit, y up.
std::vector<fallback> pdf_fallbacks(const std::string &document) {
  canvas_test::pdf_file file;
  EXPECT_TRUE(file.parse(document)) << file.error;
  std::vector<fallback> out;
  for (const auto &[number, pattern] : file.objects) {
    if (pattern.get("PatternType") == nullptr || pattern.get("PatternType")->integer() != 1) continue;
    std::vector<double> m;
    for (const auto &item : pattern.get("Matrix")->items) m.push_back(item.value);
    const canvas_test::pdf_object *xobjects = pattern.get("Resources")->get("XObject");
    const canvas_test::pdf_object *image = file.resolve(&xobjects->entries.begin()->second);
    fallback f;
    f.image.width = image->get("Width")->integer();
    f.image.height = image->get("Height")->integer();
    f.pixels_per_point = 1 / m[0];
    f.x = m[4];
    f.y = page_height - (m[3] * f.image.height + m[5]);
    std::string rgb, alpha;
    EXPECT_TRUE(file.decode(*image, rgb));
    if (image->get("SMask") != nullptr) {
      EXPECT_TRUE(file.decode(*file.resolve(image->get("SMask")), alpha));
    }
    const auto byte = [](const std::string &s, size_t i) { return static_cast<unsigned char>(s[i]); };
    for (size_t i = 0; i < size_t(f.image.width) * f.image.height; i++)
      f.image.pixels.push_back(premultiplied(byte(rgb, 3 * i), byte(rgb, 3 * i + 1), byte(rgb, 3 * i + 2),
                                             alpha.empty() ? 255 : byte(alpha, i)));
    out.push_back(f);
  }
  return out;
}

// SVG: each image is a PNG placed by its transform.
std::vector<fallback> svg_fallbacks(const std::string &document) {
  canvas_test::svg_document svg;
  EXPECT_TRUE(svg.parse(document)) << svg.error;
  std::vector<fallback> out;
  for (const canvas_test::svg_element *element : svg.all("image")) {
    const std::string *href = element->attribute("xlink:href");
    const std::string prefix = "data:image/png;base64,";
    if (href == nullptr || href->compare(0, prefix.size(), prefix) != 0) continue;
    std::vector<uint8_t> png;
    EXPECT_TRUE(canvas_test::base64_decode(href->substr(prefix.size()), png));
    canvas_test::png_pixels decoded;
    std::string error;
    EXPECT_TRUE(canvas_test::png_decode(png, decoded, error)) << error;
    const canvas_test::affine m = canvas_test::transform_of(*element);
    fallback f;
    f.image.width = static_cast<int>(decoded.width);
    f.image.height = static_cast<int>(decoded.height);
    f.pixels_per_point = 1 / m[0];
    f.x = m[4];
    f.y = m[5];
    for (const auto &p : decoded.rgba) f.image.pixels.push_back(premultiplied(p[0], p[1], p[2], p[3]));
    out.push_back(f);
  }
  return out;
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

// A fallback image beyond the pixel cap is not made: the page keeps its native drawing, the document stays
// whole, and the surface reports the image it could not make.
TEST(FallbackResolution, AnImageBeyondThePixelCapLeavesAWholeDocument) {
  for (double resolution : {1e6, 10000.0})
    for (const auto &b : back_ends) {
      std::string bytes;
      canvas_surface_t *surface = b.create(append, &bytes, page_width, page_height);
      canvas_surface_set_fallback_resolution(surface, resolution, resolution);
      double x = 0;
      canvas_surface_get_fallback_resolution(surface, &x, nullptr);
      EXPECT_EQ(x, resolution);
      canvas_context_t *cr = canvas_create(surface);
      scene(cr, b.green);
      canvas_destroy(cr);
      canvas_surface_finish(surface);
      EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_NO_MEMORY) << b.name << " " << resolution;
      canvas_surface_destroy(surface);
      EXPECT_EQ(whole_document_fault(b.name, bytes), "") << b.name << " " << resolution;
      if (readable(b.fallbacks)) {
        EXPECT_TRUE(b.fallbacks(bytes).empty()) << b.name << " " << resolution;
      }
    }
}

}  // namespace
