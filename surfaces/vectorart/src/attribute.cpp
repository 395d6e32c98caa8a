// Look-ups in the parser's attribute array of name/value pairs, which ends with a null name.
#include <cstring>

#include "vectorart_svg.h"

namespace {

const char *find(const char **attributes, const char *name) {
  if (attributes == nullptr) return nullptr;
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  }
  return nullptr;
}

}  // namespace

extern "C" {

svg_status_t _svg_attribute_get_string(const char **attributes, const char *name, const char **value,
                                       const char *default_value) {
  *value = default_value;
  const char *found = find(attributes, name);
  if (found == nullptr) return SVGSTAT_ATTRIBUTE_ABSENT;
  *value = found;
  return SVGSTAT_OK;
}

svg_status_t _svg_attribute_get_double(const char **attributes, const char *name, double *value, double default_value) {
  *value = default_value;
  const char *found = find(attributes, name);
  if (found == nullptr) return SVGSTAT_ATTRIBUTE_ABSENT;
  *value = _svg_ascii_strtod(found, nullptr);
  return SVGSTAT_OK;
}

svg_status_t _svg_attribute_get_length(const char **attributes, const char *name, svg_length_t *length,
                                       const char *default_value) {
  _svg_length_init_from_str(length, default_value);
  const char *found = find(attributes, name);
  if (found == nullptr) return SVGSTAT_ATTRIBUTE_ABSENT;
  _svg_length_init_from_str(length, found);  // a value without a number keeps the default
  return SVGSTAT_OK;
}

}  // extern "C"
