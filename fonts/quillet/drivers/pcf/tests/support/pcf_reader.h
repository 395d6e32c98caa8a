// A PCF reader of the tests' own, from the published format, and a BDF writer for what it read: the
// oracle the PCF and BDF drivers are both checked against.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillet_test {

struct PcfGlyph {
  int lsb = 0, rsb = 0, width = 0, ascent = 0, descent = 0;
  std::vector<uint8_t> rows;  // most significant bit first, (rsb - lsb + 7) / 8 bytes a row
};

struct PcfFont {
  std::vector<std::pair<std::string, std::string>> string_props;
  std::vector<std::pair<std::string, int32_t>> int_props;
  int font_ascent = 0, font_descent = 0;
  bool constant_width = false;
  std::vector<PcfGlyph> glyphs;
  std::map<uint32_t, uint16_t> encoding;  // code to glyph number
  const std::string *string_prop(const std::string &name) const;
  const int32_t *int_prop(const std::string &name) const;
};

// False when the bytes are not a PCF font this reader understands.
bool read_pcf(const std::vector<uint8_t> &file, PcfFont *font);
// The font as BDF text, every glyph with its encoding; props of the writer's own choice come first.
std::string pcf_to_bdf(const PcfFont &font);

}  // namespace quillet_test
