/* Renders an SVG file into a 256x256 surface, scaled to fit, and saves it as BMP. */
#include <stdio.h>

#include <SDL.h>
#include <vectorart.h>

/* Loads the drawing, paints it over a white background and saves the surface; a drawing without a
   positive width and height is refused before the scale is divided by them. */
int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s in.svg out.bmp\n", argv[0]);
    return 2;
  }
  SDL_vectorart_context *doc = SVG_Load(argv[1]);
  if (doc == NULL || SVG_Width(doc) <= 0 || SVG_Height(doc) <= 0) {
    fprintf(stderr, "%s: no drawing\n", argv[1]);
    SVG_Free(doc);
    return 1;
  }
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_FillRect(s, NULL, SDL_MapRGB(s->format, 255, 255, 255));
  /* The longer side decides, which keeps the proportions: 512x128 gives 256 / 512 = 0.5, so
     256x64. */
  const float w = SVG_Width(doc), h = SVG_Height(doc), scale = 256 / (w > h ? w : h);
  SVG_SetScale(doc, scale, scale);
  const int status = SVG_RenderToSurface(doc, 0, 0, s);
  printf("%s: %gx%g, drawn at %g times, status %d\n", argv[1], w, h, scale, status);
  const int saved = SDL_SaveBMP(s, argv[2]);
  SDL_FreeSurface(s);
  SVG_Free(doc);
  return saved == 0 ? 0 : 1;
}
