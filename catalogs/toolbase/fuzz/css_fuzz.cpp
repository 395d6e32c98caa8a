// Style sheets, then class lists: the bytes up to the first zero are a style sheet, the rest names the
// classes of a nesting (separated by spaces); every element of the chain is matched and styled.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "css.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  const char *zero = static_cast<const char *>(memchr(text, 0, size));
  size_t css_len = zero != nullptr ? static_cast<size_t>(zero - text) : size;
  CRStyleSheet *sheet = cr_om_parser_parse_buf(text, css_len);
  if (sheet == nullptr) return 0;

  constexpr size_t kMaxClasses = 16;
  char names[256];
  const char *classes[kMaxClasses];
  size_t count = 0;
  if (zero != nullptr) {
    size_t n = size - css_len - 1;
    if (n > sizeof names - 1) n = sizeof names - 1;
    memcpy(names, zero + 1, n);
    names[n] = '\0';
    for (char *p = strtok(names, " "); p != nullptr && count < kMaxClasses; p = strtok(nullptr, " "))
      classes[count++] = p;
  }
  CRStyle styles[kMaxClasses + 1];
  size_t nstyles = 0;
  for (size_t e = 0; e <= count; e++) {
    CRPropList *list = cr_sel_eng_get_matched_properties(sheet, classes, e);
    if (list == nullptr) abort();
    if (cr_prop_list_length(list) > 0) {
      cr_style_init(&styles[nstyles], nstyles > 0 ? &styles[nstyles - 1] : nullptr);
      for (size_t i = 0; i < cr_prop_list_length(list); i++)
        cr_style_set_style_from_decl(&styles[nstyles], cr_prop_list_at(list, i));
      CRRgb c = styles[nstyles].color;
      cr_rgb_compute_from_percentage(&c);
      if (c.kind == CR_COLOR_RGB &&
          (c.red < 0 || c.red > 255 || c.green < 0 || c.green > 255 || c.blue < 0 || c.blue > 255))
        abort();
      nstyles++;
    }
    cr_prop_list_destroy(list);
  }
  cr_stylesheet_destroy(sheet);
  return 0;
}
