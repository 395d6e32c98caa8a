// Fuzz target: RTF_Load_RW of any bytes from a memory stream, then layouts at two widths and a draw, with an
// engine of 8-pixel cells whose pieces are small surfaces.
#include <cstddef>
#include <cstdint>

#include "richtext.h"

namespace {

int font_handle;

void *create_font(const char *, int, int, int) { return &font_handle; }
int line_spacing(void *) { return 16; }
int character_offsets(void *, const char *text, int *bytes, int *pixels, int max) {
  int n = 0, i = 0;
  for (; text[i] != '\0' && n < max - 1; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    bytes[n] = i;
    pixels[n] = 8 * n;
    ++n;
  }
  while (text[i] != '\0') ++i;
  bytes[n] = i;
  pixels[n] = 8 * n;
  return n;
}
SDL_Surface *render_text(void *, const char *, SDL_Color) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 16, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}
void free_font(void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const RTF_FontEngine engine = {RTF_FONT_ENGINE_VERSION, create_font, line_spacing,
                                        character_offsets,       render_text, free_font};
  RTF_Context *c = RTF_CreateContext(&engine);
  RTF_Load_RW(c, SDL_RWFromConstMem(data, int(size)), 1);
  RTF_GetHeight(c, 37);
  SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 120, 60, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  RTF_Render(c, target, nullptr, size > 0 ? data[0] - 128 : 0);
  SDL_FreeSurface(target);
  RTF_GetTitle(c);
  RTF_FreeContext(c);
  return 0;
}
