// Test-side charstring reading, written from Adobe's Type 1 font format and Type 2 charstring format: the
// numbers and operators of one plain charstring, and the contours its path operators draw. Only what
// outline charstrings without hints use is understood; anything else is reported.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "quillet.h"

namespace canvas_doc_test {

enum class charstring_format { type1, type2 };

struct charstring_token {
  bool is_operator;
  int op;  // escaped operators are 1200 + the second byte
  long value;  // numbers: the integer (Type 2 fixed values keep only whole ones)
  int bytes;  // encoded length
  bool operator==(const charstring_token &o) const {
    return is_operator == o.is_operator && (is_operator ? op == o.op : value == o.value);
  }
};

inline void PrintTo(const charstring_token &t, std::ostream *os) {
  if (t.is_operator) *os << "op" << t.op;
  else *os << t.value;
}

inline charstring_token number(long v) { return {false, 0, v, 0}; }
inline charstring_token op(int o) { return {true, o, 0, 0}; }

constexpr int kOpRLineTo = 5, kOpRRCurveTo = 8, kOpClosePath = 9, kOpEndChar = 14, kOpRMoveTo = 21, kOpSbw = 1207;

// "" on success, else what was wrong.
inline std::string tokenize(const std::vector<uint8_t> &cs, charstring_format format,
                            std::vector<charstring_token> &out) {
  out.clear();
  size_t p = 0;
  while (p < cs.size()) {
    int v = cs[p];
    if (format == charstring_format::type2 && v == 28) {
      if (p + 3 > cs.size()) return "short 28";
      out.push_back({false, 0, static_cast<int16_t>(cs[p + 1] << 8 | cs[p + 2]), 3});
      p += 3;
    } else if (v < 32) {
      if (v == 12) {
        if (p + 2 > cs.size()) return "short escape";
        out.push_back({true, 1200 + cs[p + 1], 0, 2});
        p += 2;
      } else {
        out.push_back({true, v, 0, 1});
        ++p;
      }
    } else if (v <= 246) {
      out.push_back({false, 0, v - 139, 1});
      ++p;
    } else if (v <= 254) {
      if (p + 2 > cs.size()) return "short number";
      long w = cs[p + 1];
      out.push_back({false, 0, v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108, 2});
      p += 2;
    } else {
      if (p + 5 > cs.size()) return "short 255";
      auto bits = static_cast<int32_t>(uint32_t(cs[p + 1]) << 24 | uint32_t(cs[p + 2]) << 16 |
                                       uint32_t(cs[p + 3]) << 8 | cs[p + 4]);
      if (format == charstring_format::type2) {
        if ((bits & 0xffff) != 0) return "fraction in a fixed value";
        bits >>= 16;
      }
      out.push_back({false, 0, bits, 5});
      p += 5;
    }
  }
  return "";
}

struct outline_point {
  long x, y;
  bool on;
  bool operator==(const outline_point &o) const { return x == o.x && y == o.y && on == o.on; }
};
inline void PrintTo(const outline_point &p, std::ostream *os) { *os << p.x << "," << p.y << (p.on ? "" : "*"); }
using contours = std::vector<std::vector<outline_point>>;

// A closing point equal to the first is not a point of its own, and a lone point (a move that nothing
// follows) draws nothing.
inline void drop_closing_points(contours &c) {
  for (auto &contour : c)
    if (contour.size() > 1 && contour.back() == contour.front()) contour.pop_back();
  std::erase_if(c, [](const std::vector<outline_point> &contour) { return contour.size() < 2; });
}

// The contours and advance a charstring draws, from its tokens.
inline std::string draw(const std::vector<charstring_token> &tokens, charstring_format format, contours &out,
                        long &advance) {
  out.clear();
  advance = 0;
  std::vector<long> stack;
  long x = 0, y = 0;
  bool width_seen = format == charstring_format::type1, ended = false;
  for (const charstring_token &t : tokens) {
    if (ended) return "operators after endchar";
    if (!t.is_operator) {
      stack.push_back(t.value);
      continue;
    }
    // Type 2: a first stack-clearing operator with one argument more than it takes carries the width.
    size_t takes = t.op == kOpRMoveTo ? 2 : t.op == kOpEndChar ? 0 : stack.size();
    if (!width_seen) {
      if (stack.size() == takes + 1) {
        advance = stack.front();
        stack.erase(stack.begin());
      }
      width_seen = true;
    }
    switch (t.op) {
      case kOpSbw:
        if (stack.size() != 4) return "sbw takes 4";
        x = stack[0];
        y = stack[1];
        advance = stack[2];
        break;
      case kOpRMoveTo:
        if (stack.size() != 2) return "rmoveto takes 2";
        x += stack[0];
        y += stack[1];
        out.push_back({{x, y, true}});
        break;
      case kOpRLineTo:
        if (stack.empty() || stack.size() % 2 != 0 || out.empty()) return "bad rlineto";
        if (format == charstring_format::type1 && stack.size() != 2) return "rlineto takes 2";
        for (size_t i = 0; i < stack.size(); i += 2) {
          x += stack[i];
          y += stack[i + 1];
          out.back().push_back({x, y, true});
        }
        break;
      case kOpRRCurveTo:
        if (stack.empty() || stack.size() % 6 != 0 || out.empty()) return "bad rrcurveto";
        if (format == charstring_format::type1 && stack.size() != 6) return "rrcurveto takes 6";
        for (size_t i = 0; i < stack.size(); i += 2) {
          x += stack[i];
          y += stack[i + 1];
          out.back().push_back({x, y, i % 6 == 4});
        }
        break;
      case kOpClosePath:
        if (format == charstring_format::type2) return "closepath in Type 2";
        break;
      case kOpEndChar:
        if (!stack.empty()) return "arguments to endchar";
        ended = true;
        break;
      default: return "unexpected operator " + std::to_string(t.op);
    }
    stack.clear();
  }
  if (!ended) return "no endchar";
  drop_closing_points(out);
  return "";
}

// A quillet outline as contours (cubic control points are off-curve).
inline contours from_outline(const GY_Outline &o) {
  contours out;
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    std::vector<outline_point> contour;
    for (int i = first; i <= o.contours[c]; ++i)
      contour.push_back({o.points[i].x, o.points[i].y, GY_CURVE_TAG(o.tags[i]) == GY_CURVE_TAG_ON});
    out.push_back(contour);
    first = o.contours[c] + 1;
  }
  drop_closing_points(out);
  return out;
}

}  // namespace canvas_doc_test
