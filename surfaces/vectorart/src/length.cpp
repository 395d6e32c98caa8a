// Lengths: a number and a unit suffix that must be the whole rest of the text, and their user-unit values.
#include <cstring>

#include "values.h"

namespace {

struct UnitSuffix {
  const char *suffix;
  svg_length_unit_t unit;
};

// Rows are compared with the entire remaining text and case matters, so "2em" finds the em row,
// while "2EM" or "2em " matches none and is stored as 2 px.
constexpr UnitSuffix kSuffixes[] = {
    {"px", SVG_LENGTH_UNIT_PX}, {"pt", SVG_LENGTH_UNIT_PT}, {"in", SVG_LENGTH_UNIT_IN},
    {"cm", SVG_LENGTH_UNIT_CM}, {"mm", SVG_LENGTH_UNIT_MM}, {"pc", SVG_LENGTH_UNIT_PC},
    {"em", SVG_LENGTH_UNIT_EM}, {"ex", SVG_LENGTH_UNIT_EX}, {"%", SVG_LENGTH_UNIT_PCT},
};

}  // namespace

extern "C" {

svg_status_t _svg_length_init(svg_length_t *length, double value) {
  return _svg_length_init_unit(length, value, SVG_LENGTH_UNIT_PX, SVG_LENGTH_ORIENTATION_OTHER);
}

svg_status_t _svg_length_init_unit(svg_length_t *length, double value, svg_length_unit_t unit,
                                   svg_length_orientation_t orientation) {
  length->value = value;
  length->unit = unit;
  length->orientation = orientation;
  return SVGSTAT_OK;
}

svg_status_t _svg_length_deinit(svg_length_t *length) {
  length->value = 0;
  length->unit = SVG_LENGTH_UNIT_PX;
  return SVGSTAT_OK;
}

// Writes the length only once a number has been read: on bad syntax the old value and unit stay.
// The orientation is not touched in either case and keeps whatever it held.
svg_status_t _svg_length_init_from_str(svg_length_t *length, const char *str) {
  const char *rest;
  const double value = _svg_ascii_strtod(str, &rest);
  if (rest == str) return SVGSTAT_BAD_SYNTAX;
  svg_length_unit_t unit = SVG_LENGTH_UNIT_PX;  // no suffix, or one followed by anything
  for (const auto &s : kSuffixes) {
    if (std::strcmp(rest, s.suffix) == 0) {
      unit = s.unit;
      break;
    }
  }
  length->value = value;
  length->unit = unit;
  return SVGSTAT_OK;
}

// The unit itself is the index into the factor table, so that table's order must follow the unit
// enumeration. Orientation plays no part here.
float ConvertLength(const svg_length_t *length) {
  return static_cast<float>(length->value * vectorart::kUnitFactors[length->unit]);
}

}  // extern "C"
