// The font finder of checks that draw no text: it knows no font.
#include "gdi_font_finder.h"

namespace {

char *match(const char *, bool, bool, int *, bool *out_of_memory) {
  *out_of_memory = false;
  return nullptr;
}

unsigned char_index(GY_Face *, uint32_t) { return 0; }

}  // namespace

const gdi_font_finder_t gdi_font_finder = {match, char_index};
