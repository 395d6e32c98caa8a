// Colours: "#rgb" and "#rrggbb", rgb(...) with numbers or percentages, keywords and currentColor.
#include <cstring>

#include "values.h"

namespace {

// One percent on the 0..255 scale: 10% gives about 25.5, which parse_component truncates to 25.
constexpr double kPercentToByte = 2.55;

int hex_or_zero(char c) {
  const int v = _svg_ascii_xdigit_value(c);
  return v < 0 ? 0 : v;
}

// Two characters as one byte; a character that is no hexadecimal digit counts 0, the terminator ends early.
int parse_hex_byte(const char *p) {
  if (p[0] == '\0') return 0;
  return hex_or_zero(p[0]) * 16 + (p[1] == '\0' ? 0 : hex_or_zero(p[1]));
}

// One rgb() component: a number, optionally a percentage; clamped to 0..255 and truncated.
svg_status_t parse_component(const char **str, int *component) {
  const char *end;
  double v = _svg_ascii_strtod(*str, &end);
  // Nothing was read as a number. *str and *component stay untouched, and parse_rgb returns before
  // it writes color->rgb, so the black set by _svg_color_init_from_str remains.
  if (end == *str) return SVGSTAT_BAD_SYNTAX;
  _svg_str_skip_space(&end);
  if (*end == '%') {
    v *= kPercentToByte;
    ++end;
    _svg_str_skip_space(&end);
  }
  *component = v > 255 ? 255 : v < 0 ? 0 : static_cast<int>(v);
  *str = end;
  return SVGSTAT_OK;
}

svg_status_t parse_rgb(svg_color_t *color, const char *p) {
  _svg_str_skip_space(&p);
  _svg_str_skip_char(&p, '(');
  int c[3];
  for (int i = 0; i < 3; ++i) {
    const svg_status_t status = parse_component(&p, &c[i]);
    if (status != SVGSTAT_OK) return status;
    // Nothing here checks that the separator was there, so a missing comma or bracket does not by
    // itself fail the parse.
    _svg_str_skip_char(&p, i < 2 ? ',' : ')');
  }
  // Packed as 0xRRGGBB, the layout the svg_color_get_* functions take apart: rgb(255, 128, 0)
  // becomes 0xFF8000.
  color->rgb = c[0] << 16 | c[1] << 8 | c[2];
  return SVGSTAT_OK;
}

}  // namespace

extern "C" {

svg_status_t _svg_color_init_rgb(svg_color_t *color, unsigned char r, unsigned char g, unsigned char b) {
  color->is_current_color = 0;
  color->rgb = r << 16 | g << 8 | b;
  return SVGSTAT_OK;
}

svg_status_t _svg_color_deinit(svg_color_t *) { return SVGSTAT_OK; }

unsigned int svg_color_get_red(const svg_color_t *color) { return (color->rgb >> 16) & 0xFF; }
unsigned int svg_color_get_green(const svg_color_t *color) { return (color->rgb >> 8) & 0xFF; }
unsigned int svg_color_get_blue(const svg_color_t *color) { return color->rgb & 0xFF; }

svg_status_t _svg_color_init_from_str(svg_color_t *color, const char *str) {
  color->is_current_color = 0;
  color->rgb = 0;
  if (str == nullptr || *str == '\0') return SVGSTAT_OK;
  // Compared exactly, and before spaces are skipped, unlike the names in the table below, which
  // match in either case.
  if (std::strcmp(str, "currentColor") == 0) {
    color->is_current_color = 1;
    return SVGSTAT_OK;
  }
  if (str[0] != '#') {
    const char *p = str;
    _svg_str_skip_space(&p);
    if (std::strncmp(p, "rgb", 3) == 0) return parse_rgb(color, p + 3);
    for (const auto &row : vectorart::kColorNames) {
      if (_svg_ascii_strcasecmp(row.name, p) == 0) {
        color->rgb = row.rgb;
        break;
      }
    }
    return SVGSTAT_OK;  // an unknown name is black
  }
  const char *hex = str + 1;
  const size_t n = std::strlen(hex);
  // Six or more characters use the first six, three to five use the first three, and fewer leave
  // black.
  if (n > 5) {
    color->rgb = parse_hex_byte(hex) << 16 | parse_hex_byte(hex + 2) << 8 | parse_hex_byte(hex + 4);
  } else if (n >= 3) {
    // Multiplying by 17 doubles a digit: "#f80" gives 15 * 17 = 255, 8 * 17 = 136 and 0, the same
    // colour as "#ff8800".
    color->rgb = hex_or_zero(hex[0]) * 17 << 16 | hex_or_zero(hex[1]) * 17 << 8 | hex_or_zero(hex[2]) * 17;
  }
  return SVGSTAT_OK;
}

}  // extern "C"
