// Colour values: the 147 keywords of CSS Color Level 3, "transparent", #rgb, #rrggbb, and rgb() of three
// integers or three percentages, clipped to the channel range.
#include <string.h>

#include <initializer_list>

#include "css_model.h"
#include "suite/color_keywords.h"

namespace css {

namespace {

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
  for (const auto &c : suite::kColorKeywords)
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
