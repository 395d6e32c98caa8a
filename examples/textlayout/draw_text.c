/* Lays out the beginning of a text file, wrapped at 480 pixels under a title in markup, draws it into a new
 * surface as black letters on white and saves that as a BMP file.
 * Usage: draw_text TEXT-FILE OUT.bmp */
#include <stdio.h>
#include <string.h>

#include <SDL.h>
#include <textlayout.h>

int main(int argc, char **argv) {
  char text[2048];
  size_t n;
  FILE *f;
  SDLTextLayout_Context *context;
  SDL_Surface *surface;
  int ok;
  if (argc != 3) {
    fprintf(stderr, "usage: %s TEXT-FILE OUT.bmp\n", argv[0]);
    return 2;
  }
  f = fopen(argv[1], "rb");
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  SDLTextLayout_Init();
  context = SDLTextLayout_CreateContext();
  SDLTextLayout_SetDefaultColor(context, MATRIX_WHITE_BACK);
  SDLTextLayout_SetMinimumSize(context, 480, 0);
  SDLTextLayout_SetSurfaceCreateArgs(context, SDL_SWSURFACE, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
  SDLTextLayout_SetText(context, text, (int)n);
  surface = SDLTextLayout_CreateSurfaceDraw(context);
  ok = surface != NULL && SDL_SaveBMP(surface, argv[2]) == 0;
  if (ok) printf("%s: %dx%d pixels of text\n", argv[2], surface->w, surface->h);
  else fprintf(stderr, "drawing failed: %s\n", SDL_GetError());
  SDL_FreeSurface(surface);
  SDLTextLayout_FreeContext(context);
  return ok ? 0 : 1;
}
