// The fallback images of the three kinds of document, by the tests' readers of each.
#include "fallback_images.h"

#include <cstdio>
#include <cstdlib>

#include "pdf_reader.h"
#include "ps_reader.h"
#include "svg_reader.h"

namespace canvas_test {

// Walks the document from one marker comment to the next. The same n counts the markers and
// selects the image asked of ps_image_data, so the two sequences have to run in step. The walk
// succeeds when no further marker is found, so a document without fallback images passes with no
// visit.
bool ps_fallback_images(const std::string &document, const fallback_visitor &visit, std::string &error) {
  ps_summary summary;
  if (!ps_check_document(document, summary, &error)) return false;
  size_t at = 0;
  for (int n = 0;; n++) {
    at = document.find("% Fallback Image: ", at);
    if (at == std::string::npos) return true;
    fallback_image f;
    const size_t concat_at = document.find("\n[ ", at), width_at = document.find("/Width ", at);
    const size_t height_at = document.find("/Height ", at);
    double points_per_pixel = 0;
    // The npos tests come before the second sscanf, which would otherwise read from an offset
    // outside the text; the scale must be positive because it is divided by below.
    if (std::sscanf(document.c_str() + at, "%% Fallback Image: x=%lf, y=%lf", &f.x, &f.y) != 2 ||
        concat_at == std::string::npos || width_at == std::string::npos || height_at == std::string::npos ||
        std::sscanf(document.c_str() + concat_at, "\n[ %lf", &points_per_pixel) != 1 || points_per_pixel <= 0) {
      error = "fallback image " + std::to_string(n) + " is not placed";
      return false;
    }
    // Steps past the start of this marker, or the next find would return the same one for ever.
    at++;
    // The first number of the concat is points per pixel: 0.25 gives 4 pixels per point.
    f.pixels_per_point = 1 / points_per_pixel;
    f.width = std::atoi(document.c_str() + width_at + 7);
    f.height = std::atoi(document.c_str() + height_at + 8);
    std::vector<unsigned char> rgb;
    if (!ps_image_data(summary, n, rgb) || rgb.size() != size_t(3) * f.width * f.height) {
      error = "fallback image " + std::to_string(n) + " does not decode to its size";
      return false;
    }
    f.rgba.resize(rgb.size() / 3);
    uint8_t *out = f.rgba.data()->data();
    const unsigned char *in = rgb.data();
    for (size_t i = 0; i < f.rgba.size(); i++, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
    visit(f);
  }
}

bool pdf_fallback_images(const std::string &document, double page_height, const fallback_visitor &visit,
                         std::string &error) {
  pdf_file file;
  if (!file.parse(document)) {
    error = file.error;
    return false;
  }
  for (const auto &[number, pattern] : file.objects) {
    // Objects without the key, and patterns of another type such as shadings, are passed over.
    if (pattern.get("PatternType") == nullptr || pattern.get("PatternType")->integer() != 1) continue;
    std::vector<double> m;
    for (const auto &item : pattern.get("Matrix")->items) m.push_back(item.value);
    const pdf_object *xobjects = pattern.get("Resources")->get("XObject");
    const pdf_object *image = file.resolve(&xobjects->entries.begin()->second);
    fallback_image f;
    f.width = image->get("Width")->integer();
    f.height = image->get("Height")->integer();
    f.pixels_per_point = 1 / m[0];
    f.x = m[4];
    // PDF measures up from the bottom of the page and f.y runs down from its top: on a page 800
    // high, a scale of 0.25, 400 rows and an offset of 100 put the image's top edge 200 up, so y
    // is 600.
    f.y = page_height - (m[3] * f.height + m[5]);
    std::string rgb, alpha;
    const size_t count = size_t(f.width) * f.height;
    // alpha stays empty when the image has no SMask, which the copy below turns into opaque
    // pixels; otherwise it must hold one byte per pixel, since a[i] is read for each.
    if (!file.decode(*image, rgb) || rgb.size() != 3 * count ||
        (image->get("SMask") != nullptr &&
         (!file.decode(*file.resolve(image->get("SMask")), alpha) || alpha.size() != count))) {
      error = "the image of pattern " + std::to_string(number) + " does not decode to its size";
      return false;
    }
    f.rgba.resize(count);
    uint8_t *out = f.rgba.data()->data();
    const auto *in = reinterpret_cast<const uint8_t *>(rgb.data());
    const auto *a = reinterpret_cast<const uint8_t *>(alpha.data());
    for (size_t i = 0; i < count; i++, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = alpha.empty() ? 255 : a[i];
    }
    visit(f);
  }
  return true;
}

bool svg_fallback_images(const std::string &document, const fallback_visitor &visit, std::string &error) {
  svg_document svg;
  if (!svg.parse(document)) {
    error = svg.error;
    return false;
  }
  const std::string prefix = "data:image/png;base64,";
  for (const svg_element *element : svg.all("image")) {
    const std::string *href = element->attribute("xlink:href");
    // Images that are linked or in another format are skipped, not reported as errors.
    if (href == nullptr || href->compare(0, prefix.size(), prefix) != 0) continue;
    std::vector<uint8_t> png;
    png_pixels decoded;
    if (!base64_decode(href->substr(prefix.size()), png) || !png_decode(png, decoded, error)) {
      // base64_decode is not handed error, so its failure gets a text here, while a message from
      // png_decode is kept.
      if (error.empty()) error = "an image's base64 does not decode";
      return false;
    }
    const affine m = transform_of(*element);
    fallback_image f;
    f.width = static_cast<int>(decoded.width);
    f.height = static_cast<int>(decoded.height);
    f.pixels_per_point = 1 / m[0];
    f.x = m[4];
    // SVG's y already runs down the page, so the flip done for PDF is not needed.
    f.y = m[5];
    f.rgba = std::move(decoded.rgba);
    visit(f);
  }
  return true;
}

}  // namespace canvas_test
