/* Draws shapes and a caption over a BMP picture, rotates and zooms the result, darkens it with a byte filter
 * and writes it as a BMP file; then reads that file back and checks a few pixels. */
#include <stdio.h>
#include <string.h>

#include <SDL.h>
#include <plotkit.h>

static Uint32 pixel_at(SDL_Surface *s, int x, int y) {
  Uint32 v;
  memcpy(&v, (Uint8 *)s->pixels + y * s->pitch + x * 4, 4);
  return v;
}

int main(int argc, char **argv) {
  SDL_Surface *loaded, *canvas, *turned, *small, *back;
  const Sint16 star_x[] = {60, 72, 110, 80, 92, 60, 28, 40, 10, 48};
  const Sint16 star_y[] = {10, 45, 45, 66, 102, 80, 102, 66, 45, 45};
  int status = 1;
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN.bmp OUT.bmp\n", argv[0]);
    return 2;
  }
  loaded = SDL_LoadBMP(argv[1]);
  if (loaded == NULL) {
    fprintf(stderr, "%s: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  /* Work in 32-bit RGBA whatever the file held. */
  canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  SDL_BlitSurface(loaded, NULL, canvas, NULL);
  SDL_FreeSurface(loaded);

  boxColor(canvas, 5, 5, 120, 110, 0x20204080);             /* a translucent panel */
  filledPolygonColor(canvas, star_x, star_y, 10, 0xFFD700FF); /* a gold star */
  aacircleColor(canvas, 60, 60, 50, 0xFFFFFFFF);
  filledPieColor(canvas, 180, 60, 40, 30, 300, 0xE0403080);
  aalineColor(canvas, 0, 0, (Sint16)(canvas->w - 1), (Sint16)(canvas->h - 1), 0x00FF00FF);
  stringColor(canvas, 8, 114, "plotkit", 0xFFFFFFFF);

  turned = rotozoomSurface(canvas, 30.0, 0.5, 1);
  small = shrinkSurface(canvas, 2, 2);
  if (turned == NULL || small == NULL) {
    fprintf(stderr, "transform: %s\n", SDL_GetError());
    return 1;
  }
  /* Halve every byte of the shrunk copy but the alpha; a darker picture under the same shapes. */
  SDL_imageFilterShiftRight((unsigned char *)small->pixels, (unsigned char *)small->pixels,
                            (unsigned int)(small->pitch * small->h), 1);
  SDL_plotSetAlpha(small, 255);
  printf("canvas %dx%d, rotated %dx%d, shrunk %dx%d\n", canvas->w, canvas->h, turned->w, turned->h, small->w,
         small->h);

  if (SDL_SaveBMP(small, argv[2]) == 0 && (back = SDL_LoadBMP(argv[2])) != NULL) {
    SDL_Surface *check = SDL_CreateRGBSurface(SDL_SWSURFACE, back->w, back->h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    SDL_BlitSurface(back, NULL, check, NULL);
    /* The star's centre was gold (255, 215, 0): halved, then averaged over 2 x 2 of the same colour. */
    Uint32 centre = pixel_at(check, 30, 30);
    printf("star centre after halving: r %u g %u b %u\n", centre & 0xFF, centre >> 8 & 0xFF, centre >> 16 & 0xFF);
    status = (centre & 0xFF) == 127 && (centre >> 8 & 0xFF) == 107 && (centre >> 16 & 0xFF) == 0 ? 0 : 1;
    SDL_FreeSurface(check);
    SDL_FreeSurface(back);
  }
  SDL_FreeSurface(small);
  SDL_FreeSurface(turned);
  SDL_FreeSurface(canvas);
  return status;
}
