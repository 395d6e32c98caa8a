// Colour values: the 147 keywords of CSS Color Level 3, "transparent", #rgb, #rrggbb, and rgb() of three
// integers or three percentages, clipped to the channel range.
#include <string.h>

#include <initializer_list>

#include "css_model.h"

namespace css {

namespace {

struct named_color {
  const char *name;
  uint32_t rgb;
};

constexpr named_color kColors[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};
static_assert(sizeof kColors / sizeof kColors[0] == 147, "the keywords of CSS Color Level 3");

void set_rgb(CRRgb *out, uint32_t rgb) {
  out->kind = CR_COLOR_RGB;
  out->red = rgb >> 16;
  out->green = rgb >> 8 & 0xFF;
  out->blue = rgb & 0xFF;
  out->is_percentage = false;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

bool parse_hash(const token &t, CRRgb *out) {
  if (t.len != 3 && t.len != 6) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < t.len; i++) {
    int d = hex_digit(t.text[i]);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
    // #rgb doubles each digit.
    if (t.len == 3) v = v << 4 | static_cast<uint32_t>(d);
  }
  set_rgb(out, v);
  return true;
}

void skip_space(tokenizer &t) {
  while (t.peek().type == token_type::space) t.next();
}

// rgb( c , c , c ): three integers or three percentages, each with an optional sign.
bool parse_rgb_arguments(tokenizer &t, CRRgb *out) {
  double channel[3];
  token_type kind = token_type::end;
  for (int i = 0; i < 3; i++) {
    skip_space(t);
    double sign = 1;
    const token &s = t.peek();
    if (s.type == token_type::delim && (s.delim == '+' || s.delim == '-')) {
      sign = s.delim == '-' ? -1 : 1;
      t.next();
    }
    // A ')' too early is left for the caller's skip to close the parentheses on.
    if (t.peek().type == token_type::rparen) return false;
    token v = t.next();
    if (v.type == token_type::number && !v.integer) return false;
    if (v.type != token_type::number && v.type != token_type::percentage) return false;
    if (kind != token_type::end && v.type != kind) return false;
    kind = v.type;
    double limit = kind == token_type::percentage ? 100 : 255;
    double value = sign * v.number;
    channel[i] = value < 0 ? 0 : value > limit ? limit : value;
    skip_space(t);
    bool last = i == 2;
    if (!last && t.peek().type == token_type::rparen) return false;
    token sep = t.next();
    if (last ? sep.type != token_type::rparen : !(sep.type == token_type::delim && sep.delim == ',')) return false;
  }
  out->kind = CR_COLOR_RGB;
  out->red = channel[0];
  out->green = channel[1];
  out->blue = channel[2];
  out->is_percentage = kind == token_type::percentage;
  return true;
}

// A bad argument list is passed over up to its ')', which may be far: a ';' or '}' inside the
// parentheses belongs to them.
bool parse_rgb_function(tokenizer &t, CRRgb *out) {
  if (parse_rgb_arguments(t, out)) return true;
  size_t depth = 1;
  for (;;) {
    token v = t.next();
    if (v.type == token_type::end) return false;
    if (v.type == token_type::lparen || v.type == token_type::function) depth++;
    else if (v.type == token_type::rparen && --depth == 0) return false;
  }
}

}  // namespace

bool parse_keyword_color(const char *name, CRRgb *out) {
  if (equal_ignoring_case(name, "transparent")) {
    out->kind = CR_COLOR_TRANSPARENT;
    return true;
  }
  for (const auto &c : kColors)
    if (equal_ignoring_case(name, c.name)) {
      set_rgb(out, c.rgb);
      return true;
    }
  return false;
}

bool parse_color(tokenizer &t, CRRgb *out) {
  token v = t.next();
  switch (v.type) {
    case token_type::ident: return parse_keyword_color(v.text, out);
    case token_type::hash: return parse_hash(v, out);
    case token_type::function: return equal_ignoring_case(v.text, "rgb") && parse_rgb_function(t, out);
    default: return false;
  }
}

}  // namespace css

void cr_rgb_compute_from_percentage(CRRgb *rgb) {
  if (rgb->kind != CR_COLOR_RGB || !rgb->is_percentage) return;
  for (double *c : {&rgb->red, &rgb->green, &rgb->blue})
    *c = static_cast<double>(static_cast<long>(*c * 255 / 100 + 0.5));
  rgb->is_percentage = false;
}
