// The tests' font engine: every character is an 8-pixel cell, every line 16 pixels, and every rendered piece
// a 32-bit surface filled with its call's number, so that pieces, their texts and positions can be read back
// from the surface a document is drawn into.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "richtext.h"

namespace rtftest {

constexpr int kCell = 8, kLineSpacing = 16;

struct FontCall {
  std::string name;
  int family, size, style;
};
struct RenderCall {
  std::string text;
  SDL_Color colour;
};

// The engine's calls, in order. One engine at a time: the callbacks carry no user data.
struct EngineLog {
  std::vector<FontCall> created;
  int freed = 0;
  std::vector<RenderCall> rendered;  // call i fills its surface with the pixel value i + 1
};
EngineLog &log();
RTF_FontEngine engine();

// A piece found in a surface: its text and where its top-left corner was drawn.
struct Seen {
  std::string text;
  int x, y;
  bool operator==(const Seen &) const = default;
};
inline void PrintTo(const Seen &s, std::ostream *os) { *os << '"' << s.text << "\" at " << s.x << "," << s.y; }
// Draws the document into a width x height surface (laid out at width) and reads the pieces back, in rows
// from the top and from the left.
std::vector<Seen> draw(RTF_Context *c, int width, int height, int y_offset = 0);

// A context with the fake engine holding the document; the load's result in *result when asked.
RTF_Context *load(const std::string &document, int *result = nullptr);

}  // namespace rtftest
