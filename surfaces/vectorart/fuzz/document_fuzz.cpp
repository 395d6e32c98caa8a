// Fuzz target: any bytes as an SVG document, loaded from memory and rendered onto small 4-, 2- and 1-byte
// surfaces with and without destination alpha.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vectorart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  SDL_vectorart_context *ctx = SVG_LoadBuffer(text.data(), static_cast<int>(text.size()));
  if (ctx == nullptr) return 0;
  SDL_Surface *surfaces[] = {
      SDL_CreateRGBSurface(SDL_SWSURFACE, 24, 24, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
      SDL_CreateRGBSurface(SDL_SWSURFACE, 24, 24, 16, 0xF800, 0x07E0, 0x001F, 0),
      SDL_CreateRGBSurface(SDL_SWSURFACE, 24, 24, 8, 0, 0, 0, 0),
  };
  int flags = 0;
  for (SDL_Surface *s : surfaces) {
    if (s == nullptr) continue;
    SVG_Set_Flags(ctx, flags ^= 1);
    SVG_RenderToSurface(ctx, 2, 3, s);
    SDL_FreeSurface(s);
  }
  SVG_Free(ctx);
  return 0;
}
