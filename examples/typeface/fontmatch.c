/* Finds the font typeface would use for a family and a style, the way a drawing library asks for one, and
 * opens it with quillet to look a character up.
 * Usage: fontmatch FAMILY [bold] [italic] [PIXELS] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quillet.h>
#include <typeface.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FAMILY [bold] [italic] [PIXELS]\n", argv[0]);
    return 2;
  }
  TfPattern *request = TfPatternCreate();
  TfPatternAddString(request, TF_FAMILY, argv[1]);
  for (int i = 2; i < argc; i++) {
    if (strcmp(argv[i], "bold") == 0) {
      TfPatternAddInteger(request, TF_WEIGHT, TF_WEIGHT_BOLD);
    } else if (strcmp(argv[i], "italic") == 0) {
      TfPatternAddInteger(request, TF_SLANT, TF_SLANT_ITALIC);
    } else {
      TfPatternAddDouble(request, TF_PIXEL_SIZE, atof(argv[i]));
    }
  }
  /* The configuration's aliases, then the defaults, then the best font: null means the current one. */
  TfConfigSubstitute(NULL, request, TfMatchPattern);
  TfDefaultSubstitute(request);
  TfResult result;
  TfPattern *font = TfFontMatch(NULL, request, &result);
  TfPatternDestroy(request);
  if (font == NULL) {
    fprintf(stderr, "no font (result %d)\n", (int)result);
    return 1;
  }
  const char *file = "", *family = "", *style = "";
  int index = 0;
  double pixels = 0;
  TfPatternGetString(font, TF_FILE, 0, &file);
  TfPatternGetInteger(font, TF_INDEX, 0, &index);
  TfPatternGetString(font, TF_FAMILY, 0, &family);
  TfPatternGetString(font, TF_STYLE, 0, &style);
  TfPatternGetDouble(font, TF_PIXEL_SIZE, 0, &pixels);
  printf("%s %s: %s (face %d) at %g pixels\n", family, style, file, index, pixels);

  GY_Library *library;
  GY_Face *face;
  int status = 1;
  if (GY_Init_Quillet(&library) == 0) {
    if (GY_New_Face(library, file, index, &face) == 0) {
      printf("'A' is glyph %u\n", TfQuilletCharIndex(face, 'A'));
      GY_Done_Face(face);
      status = 0;
    }
    GY_Done_Quillet(library);
  }
  TfPatternDestroy(font);
  return status;
}
