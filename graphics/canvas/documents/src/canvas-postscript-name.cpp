// Names written into PostScript font programs, cut down to the syntax's regular characters.
#include "canvas-postscript-name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes from 0x80 up fail as well, so a two-byte UTF-8 character becomes two underscores in
// _canvas_postscript_name_create.
bool is_regular(unsigned char c) { return c > ' ' && c < 0x7f && std::strchr("()<>[]{}/%", c) == nullptr; }

}  // namespace

bool _canvas_postscript_name_is_regular(const char *name) {
  if (name == nullptr || name[0] == '\0') return false;
  size_t length = 0;
  // length counts the bytes already accepted: a 127-byte name passes, and a 128th byte fails it
  // without reading further.
  for (const char *p = name; *p != '\0'; ++p, ++length)
    if (length == kPostscriptNameMax || !is_regular(static_cast<unsigned char>(*p))) return false;
  return true;
}

char *_canvas_postscript_name_create(const char *name, const canvas_scaled_font_subset_t *subset) {
  if (name == nullptr || name[0] == '\0') {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "CanvasFont-%u-%u", subset->font_id, subset->subset_id);
    return strdup(fallback);
  }
  char *copy = strdup(name);
  if (copy == nullptr) return nullptr;
  // Bytes are replaced in place, so the length stays the same: "A B/C" becomes "A_B_C".
  for (char *p = copy; *p != '\0'; ++p)
    if (!is_regular(static_cast<unsigned char>(*p))) *p = '_';
  return copy;
}
