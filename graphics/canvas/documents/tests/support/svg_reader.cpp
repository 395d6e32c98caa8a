/*
 * Turns the text of an SVG document into a tree of elements that tests can query, and decodes the
 * path, matrix, base64 and PNG data such documents carry. Parsing copies the XML tree into
 * svg_element objects, frees the XML tree and then indexes the ids, so later queries touch nothing
 * but the copy. The reference check reads that index, so it means something only after a
 * successful parse. The decoders are free functions without shared state; they report malformed
 * input by returning false, or in transform_of by a zero matrix.
 */
#include "support/svg_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "squeeze.h"

#if __has_include(<quorle/parser.h>)
#include <quorle/memory.h>
#include <quorle/parser.h>
#include <quorle/tree.h>
// Chooses between the real parser and the stubs further down; svg_reader_available tells the tests
// at run time which of the two was built.
#define CANVAS_TEST_HAS_QUORLE 1
#endif

namespace canvas_test {

// The pointer leads into the element's own map, so it lives no longer than the element. Null tells
// an absent attribute from an empty one.
const std::string *svg_element::attribute(const std::string &name) const {
  auto it = attributes.find(name);
  return it == attributes.end() ? nullptr : &it->second;
}

// Splits at semicolons, then at the first colon of the item: "fill:none; stroke:red" gives fill
// and stroke, with the space before the key dropped and the value kept as it stands. Items without
// a colon are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> svg_element::style() const {
  std::map<std::string, std::string> out;
  const std::string *text = attribute("style");
  if (text == nullptr) return out;
  size_t at = 0;
  while (at < text->size()) {
    size_t end = text->find(';', at);
    if (end == std::string::npos) end = text->size();
    std::string item = text->substr(at, end - at);
    size_t colon = item.find(':');
    if (colon != std::string::npos) {
      std::string key = item.substr(0, colon), value = item.substr(colon + 1);
      while (!key.empty() && key.front() == ' ') key.erase(0, 1);
      out[key] = value;
    }
    at = end + 1;
  }
  return out;
}

#ifdef CANVAS_TEST_HAS_QUORLE
bool svg_reader_available() { return true; }

namespace {

// Copies the node and, by recursion, its element children; text and comments are dropped. The
// parent pointers hold because an element is allocated on its own and does not move when its
// owner's vector grows.
std::unique_ptr<svg_element> convert(xmlDocPtr doc, const xmlNode *node, const svg_element *parent) {
  auto element = std::make_unique<svg_element>();
  element->name = reinterpret_cast<const char *>(node->name);
  element->ns = node->ns != nullptr ? reinterpret_cast<const char *>(node->ns->href) : "";
  element->parent = parent;
  for (const xmlAttr *a = node->attributes; a != nullptr; a = a->next) {
    std::string name = reinterpret_cast<const char *>(a->name);
    if (a->ns != nullptr && a->ns->prefix != nullptr)
      name = std::string(reinterpret_cast<const char *>(a->ns->prefix)) + ":" + name;
    // The parser allocates this string, so it is freed once copied; a null result is stored as an
    // empty value.
    xmlChar *value = xmlNodeListGetString(doc, a->children, 1);
    element->attributes[name] = value != nullptr ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
  }
  for (const xmlNode *c = node->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) element->children.push_back(convert(doc, c, element.get()));
  return element;
}

}  // namespace

// The tree is built before the root is checked, so `root` can be set even when this returns false.
// Call it on a fresh document: ids are added to the index, which is not reset here.
bool svg_document::parse(const std::string &text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "page.svg", nullptr, 0);
  if (doc == nullptr) {
    error = "not well-formed XML";
    return false;
  }
  const xmlNode *top = xmlDocGetRootElement(doc);
  if (top == nullptr) {
    xmlFreeDoc(doc);
    error = "no root element";
    return false;
  }
  root = convert(doc, top, nullptr);
  xmlFreeDoc(doc);
  if (root->name != "svg" || root->ns != "http://www.w3.org/2000/svg") {
    error = "the root is not an SVG element";
    return false;
  }
  std::function<void(const svg_element &)> walk = [&](const svg_element &e) {
    if (const std::string *id = e.attribute("id")) {
      // An id met again is recorded as a duplicate, and the index then points at the later
      // element.
      if (ids.count(*id)) duplicate_ids.push_back(*id);
      ids[*id] = &e;
    }
    for (const auto &c : e.children) walk(*c);
  };
  walk(*root);
  return true;
}
#else
bool svg_reader_available() { return false; }

bool svg_document::parse(const std::string &) {
  error = "built without quorle";
  return false;
}
#endif

// The walk is preorder and counts the starting element too: asking for "g" under a group returns
// that group first.
std::vector<const svg_element *> svg_document::all(const std::string &name, const svg_element *from) const {
  std::vector<const svg_element *> out;
  std::function<void(const svg_element &)> walk = [&](const svg_element &e) {
    if (e.name == name) out.push_back(&e);
    for (const auto &c : e.children) walk(*c);
  };
  if (from != nullptr) walk(*from);
  else if (root) walk(*root);
  return out;
}

std::vector<std::string> svg_document::unresolved() const {
  std::vector<std::string> out;
  auto check = [&](const std::string &id) {
    if (!ids.count(id)) out.push_back(id);
  };
  std::function<void(const svg_element &)> walk = [&](const svg_element &e) {
    for (const auto &[name, value] : e.attributes) {
      if (name == "xlink:href" && !value.empty() && value[0] == '#') check(value.substr(1));
      // One value can hold several references. The 5 skips "url(#", so "url(#a)" checks "a";
      // without a closing bracket the whole value is reported.
      for (size_t at = value.find("url(#"); at != std::string::npos; at = value.find("url(#", at + 1)) {
        size_t end = value.find(')', at);
        if (end == std::string::npos) out.push_back(value);
        else check(value.substr(at + 5, end - at - 5));
      }
    }
    for (const auto &c : e.children) walk(*c);
  };
  if (root) walk(*root);
  return out;
}

// Accepts absolute M, L, C and Z, with the letter written for every command; other letters fail,
// as does a number where a letter is due. "M 1 2 L 3 4 Z" gives three commands with 2, 2 and 0
// numbers. Commands read before a failure stay in `out`.
bool parse_path_data(const std::string &d, std::vector<path_command> &out) {
  size_t at = 0;
  auto skip = [&] {
    while (at < d.size() && (d[at] == ' ' || d[at] == ',')) ++at;
  };
  while (true) {
    skip();
    if (at >= d.size()) return true;
    char op = d[at++];
    int count = op == 'M' || op == 'L' ? 2 : op == 'C' ? 6 : op == 'Z' ? 0 : -1;
    if (count < 0) return false;
    path_command command{op, {}};
    for (int i = 0; i < count; ++i) {
      skip();
      char *end = nullptr;
      double v = std::strtod(d.c_str() + at, &end);
      if (end == d.c_str() + at) return false;
      at = static_cast<size_t>(end - d.c_str());
      command.v.push_back(v);
    }
    out.push_back(command);
  }
}

// Wants exactly six numbers with commas between them and nothing after the bracket. On failure
// `out` may already hold some of the new numbers.
bool parse_transform(const std::string &text, affine &out) {
  if (text.compare(0, 7, "matrix(") != 0 || text.back() != ')') return false;
  const char *p = text.c_str() + 7;
  for (int i = 0; i < 6; ++i) {
    char *end = nullptr;
    out[i] = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    if (i < 5) {
      if (*p != ',') return false;
      ++p;
    }
  }
  return std::strcmp(p, ")") == 0;
}

affine transform_of(const svg_element &element, const char *attribute) {
  affine m = {1, 0, 0, 1, 0, 0};
  if (const std::string *text = element.attribute(attribute)) {
    // A malformed matrix sends all points to the origin, so a geometry check does not mistake it
    // for the identity. The assignment also discards numbers stored before the failure.
    if (!parse_transform(*text, m)) m = {0, 0, 0, 0, 0, 0};
  }
  return m;
}

void apply(const affine &m, double &x, double &y) {
  // Both results are computed before x is overwritten, since each needs the old pair.
  const double nx = m[0] * x + m[2] * y + m[4];
  const double ny = m[1] * x + m[3] * y + m[5];
  x = nx;
  y = ny;
}

bool base64_decode(const std::string &text, std::vector<uint8_t> &out) {
  if (text.size() % 4 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    uint32_t group = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + j];
      int v;
      // Padding is accepted in the last two places of the final group; elsewhere "=" has no value
      // and fails.
      if (c == '=' && last && j >= 2) {
        ++pad;
        v = 0;
      } else {
        if (pad > 0) return false;
        v = value(c);
        if (v < 0) return false;
      }
      // Four digits of 6 bits make 24 bits. "TWE=" gives 19, 22, 4 and 0, which is 0x4D6100; one
      // pad drops the last byte and leaves "Ma".
      group = group << 6 | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(group));
  }
  return true;
}

namespace {

uint32_t be32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For 10, 20 and 12 the
// estimate is 18, the distances are 8, 2 and 6, and b is taken.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool png_decode(const std::vector<uint8_t> &file, png_pixels &out, std::string &error) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
    error = "no PNG signature";
    return false;
  }
  std::vector<uint8_t> idat;
  bool ended = false;
  int depth = 0, interlace = 0;
  for (size_t at = 8; at + 12 <= file.size() && !ended;) {
    const uint32_t length = be32(&file[at]);
    // The loop condition guarantees 12 bytes for length, type and CRC, so this subtraction cannot
    // wrap.
    if (length > file.size() - at - 12) {
      error = "chunk past the end";
      return false;
    }
    const std::string type(reinterpret_cast<const char *>(&file[at + 4]), 4);
    const uint8_t *body = &file[at + 8];
    // The CRC covers the type and the data but not the length field, hence `length + 4` from the
    // type onwards.
    if (crc32(crc32(0, nullptr, 0), &file[at + 4], length + 4) != be32(body + length)) {
      error = "bad CRC in " + type;
      return false;
    }
    if (type == "IHDR" && length == 13) {
      out.width = be32(body);
      out.height = be32(body + 4);
      depth = body[8];
      out.color_type = body[9];
      interlace = body[12];
    } else if (type == "IDAT") {
      idat.insert(idat.end(), body, body + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended || depth != 8 || interlace != 0 || (out.color_type != 2 && out.color_type != 6)) {
    error = "not an 8-bit RGB or RGBA image with an end";
    return false;
  }
  const size_t channels = out.color_type == 6 ? 4 : 3;
  const size_t row = out.width * channels;
  // Each row is preceded by its filter byte: 2 RGB pixels take 7 bytes.
  std::vector<uint8_t> raw((row + 1) * out.height);
  uint32_t raw_length = static_cast<uint32_t>(raw.size());
  if (uncompress(raw.data(), &raw_length, idat.data(), static_cast<uint32_t>(idat.size())) != STATUS_OK ||
      raw_length != raw.size()) {
    error = "the image data does not inflate to its rows";
    return false;
  }
  std::vector<uint8_t> previous(row, 0), current(row);
  out.rgba.clear();
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t *line = &raw[y * (row + 1)];
    const int filter = line[0];
    for (size_t i = 0; i < row; ++i) {
      // Neighbours are one whole pixel apart, not one byte, and count as 0 beyond the left edge or
      // above the first row.
      const int a = i >= channels ? current[i - channels] : 0, b = previous[i],
                c = i >= channels ? previous[i - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = paeth(a, b, c); break;
        default: error = "bad filter type"; return false;
      }
      // The cast gives the sum modulo 256 that PNG filters rely on: 200 + 100 becomes 44.
      current[i] = static_cast<uint8_t>(line[1 + i] + predictor);
    }
    for (uint32_t x = 0; x < out.width; ++x) {
      const uint8_t *p = &current[x * channels];
      out.rgba.push_back({p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t{255}});
    }
    // The next row is predicted from reconstructed bytes, not from the filtered ones in `raw`.
    previous = current;
  }
  return true;
}

}  // namespace canvas_test
