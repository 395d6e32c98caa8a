// A reader of the SVG documents the back end writes, for the tests: the XML parsed by quorle (well-formed,
// namespaces resolved), ids and the references to them, style properties, path data and transforms read
// from the SVG grammar, base64 from RFC 4648 and PNG images from the PNG standard (deflate through squeeze).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace canvas_test {

struct svg_element {
  std::string name;  // local name
  std::string ns;  // namespace URI
  std::map<std::string, std::string> attributes;  // by qualified name ("xlink:href")
  std::vector<std::unique_ptr<svg_element>> children;
  const svg_element *parent = nullptr;

  const std::string *attribute(const std::string &name) const;
  std::map<std::string, std::string> style() const;  // the style attribute's properties
};

struct svg_document {
  // False with `error` set when the text is not well-formed XML or not an SVG document.
  bool parse(const std::string &text);
  std::string error;
  std::unique_ptr<svg_element> root;
  std::map<std::string, const svg_element *> ids;
  std::vector<std::string> duplicate_ids;

  // Elements of a local name in document order (under `from`, the root by default).
  std::vector<const svg_element *> all(const std::string &name, const svg_element *from = nullptr) const;
  // Every "url(#x)" and "#x" reference whose target is missing.
  std::vector<std::string> unresolved() const;
};

// Whether the reader can parse XML here (quorle was built with the suite).
bool svg_reader_available();

struct path_command {
  char op;  // M, L, C or Z
  std::vector<double> v;
};
bool parse_path_data(const std::string &d, std::vector<path_command> &out);

// "matrix(a,b,c,d,e,f)" into {xx, yx, xy, yy, x0, y0}; an absent attribute is the identity.
using affine = std::array<double, 6>;
bool parse_transform(const std::string &text, affine &out);
affine transform_of(const svg_element &element, const char *attribute = "transform");
void apply(const affine &m, double &x, double &y);

bool base64_decode(const std::string &text, std::vector<uint8_t> &out);

// An 8-bit RGB or RGBA, non-interlaced PNG as straight RGBA pixels; false with `error` set otherwise.
struct png_pixels {
  uint32_t width = 0, height = 0;
  int color_type = 0;
  std::vector<std::array<uint8_t, 4>> rgba;
};
bool png_decode(const std::vector<uint8_t> &file, png_pixels &out, std::string &error);

}  // namespace canvas_test
