/* Renders a line of text in a TrueType font, with the font's kerning, into a grey image: a PGM file when
 * one is named, else a text dump on the terminal. Try it on a font Debian ships:
 *
 *     ./render_text /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 24 "Quillet, WAVE" line.pgm
 *     ./render_text /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 12 "Hello"
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quillet.h>

/* The next code point of a UTF-8 string (bad bytes are taken one by one as Latin-1). */
static uint32_t next_utf8(const unsigned char **p) {
  const unsigned char *s = *p;
  int extra = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : s[0] >= 0xC0 ? 1 : 0;
  uint32_t code = extra ? s[0] & (0x3F >> extra) : s[0];
  for (int i = 1; i <= extra; i++) {
    if ((s[i] & 0xC0) != 0x80) {
      *p = s + 1;
      return s[0];
    }
    code = code << 6 | (s[i] & 0x3F);
  }
  *p = s + 1 + extra;
  return code;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s FONT PIXELS TEXT [OUT.pgm]\n", argv[0]);
    return 2;
  }
  int pixels = atoi(argv[2]);
  GY_Library *library;
  GY_Face *face;
  GY_Error error = GY_Init_Quillet(&library);
  if (error) return 1;
  if ((error = GY_New_Face(library, argv[1], 0, &face))) {
    fprintf(stderr, "%s: cannot open (error %d)\n", argv[1], (int)error);
    return 1;
  }
  if ((error = GY_Set_Pixel_Sizes(face, 0, (uint32_t)pixels))) {
    fprintf(stderr, "%s: no size of %d pixels (error %d)\n", argv[1], pixels, (int)error);
    return 1;
  }

  /* The image is one line high: the face's ascender to its descender, at this size. */
  long ascender = (face->size->metrics.ascender + 63) >> 6;
  long descender = face->size->metrics.descender >> 6; /* negative */
  long rows = ascender - descender, width = 0, pen = 0;
  /* First pass: the line's width; second: draw. */
  unsigned char *image = NULL;
  for (int pass = 0; pass < 2; pass++) {
    const unsigned char *text = (const unsigned char *)argv[3];
    uint32_t previous = 0;
    pen = 0;
    while (*text) {
      uint32_t glyph = GY_Get_Char_Index(face, next_utf8(&text));
      if (previous && glyph && (face->face_flags & GY_FACE_FLAG_KERNING)) {
        GY_Vector kern;
        if (!GY_Get_Kerning(face, previous, glyph, GY_KERNING_DEFAULT, &kern)) pen += kern.x;
      }
      previous = glyph;
      if (GY_Load_Glyph(face, glyph, GY_LOAD_RENDER)) continue;
      const GY_GlyphSlot *slot = face->glyph;
      const GY_Bitmap *b = &slot->bitmap;
      long left = (pen >> 6) + slot->bitmap_left;
      if (pass == 0) {
        if (left + (long)b->width > width) width = left + (long)b->width;
      } else {
        for (unsigned r = 0; r < b->rows; r++) {
          long y = ascender - slot->bitmap_top + (long)r;
          const unsigned char *src = b->buffer + (long)r * b->pitch;
          for (unsigned c = 0; c < b->width; c++) {
            long x = left + (long)c;
            if (y < 0 || y >= rows || x < 0 || x >= width) continue;
            unsigned v = b->pixel_mode == GY_PIXEL_MODE_MONO ? ((src[c >> 3] >> (7 - (c & 7))) & 1) * 255 : src[c];
            unsigned char *dst = image + y * width + x;
            if (v > *dst) *dst = (unsigned char)v; /* overlapping glyphs keep the darker */
          }
        }
      }
      pen += slot->advance.x;
    }
    if (pass == 0) {
      if ((pen >> 6) > width) width = pen >> 6;
      if (width == 0) width = 1;
      image = calloc((size_t)(width * rows), 1);
      if (!image) return 1;
    }
  }

  if (argc > 4) {
    FILE *out = fopen(argv[4], "wb");
    if (!out) {
      perror(argv[4]);
      return 1;
    }
    fprintf(out, "P5\n%ld %ld\n255\n", width, rows);
    fwrite(image, 1, (size_t)(width * rows), out);
    fclose(out);
  } else {
    static const char shades[] = " .:-=+*#%@";
    for (long y = 0; y < rows; y++) {
      for (long x = 0; x < width; x++) putchar(shades[image[y * width + x] * 9 / 255]);
      putchar('\n');
    }
  }
  printf("%s %s, %d px: %ld x %ld pixels\n", face->family_name ? face->family_name : "?",
         face->style_name ? face->style_name : "", pixels, width, rows);
  free(image);
  GY_Done_Face(face);
  GY_Done_Quillet(library);
  return 0;
}
