/* Lists the chunks of a PNG file with netimagecompat's exported signature and chunk-name tables, then reads
 * the image through the same library to check that the file decodes. Usage: list_chunks FILE.png */
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "netimagecompat.h"

/* main steps through the file with stdio, from one chunk header to the next, and looks each type
   up in this table. Only a walk that reaches IEND goes on to decodes, which opens the file afresh
   and has the library read it in full. */
static const png_byte *const known[] = {png_IHDR, png_PLTE, png_IDAT, png_IEND, png_tRNS, png_gAMA, png_cHRM,
                                        png_sRGB, png_iCCP, png_tEXt, png_zTXt, png_iTXt, png_bKGD, png_pHYs,
                                        png_sBIT, png_tIME, png_hIST, png_sPLT, png_oFFs, png_pCAL, png_sCAL};

static int decodes(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  /* A damaged image jumps back here out of png_read_png and is reported as 0. */
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, NULL);
    fclose(f);
    return 0;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, NULL);
  png_destroy_read_struct(&png, &info, NULL);
  fclose(f);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  png_byte head[8];
  if (!f || fread(head, 1, 8, f) != 8 || memcmp(head, png_sig, 8) != 0) {
    fprintf(stderr, "%s: not a PNG file\n", argv[1]);
    return 1;
  }
  int chunks = 0, ended = 0;
  png_byte frame[8];
  while (!ended && fread(frame, 1, 8, f) == 8) {
    /* The length is big-endian and counts the data alone: 0 0 0 13 means 13 bytes. */
    png_uint_32 length = png_get_uint_32(frame);
    const char *kind = "unknown";
    for (size_t i = 0; i < sizeof known / sizeof known[0]; i++)
      if (memcmp(frame + 4, known[i], 4) == 0) kind = "standard";
    printf("  %.4s %8u bytes (%s)\n", (const char *)frame + 4, (unsigned)length, kind);
    chunks++;
    ended = memcmp(frame + 4, png_IEND, 4) == 0;
    /* After a 13-byte chunk this skips 17. Seeking past the end can succeed, so a truncated file
       shows up as a short fread, with ended still 0. */
    if (fseek(f, (long)length + 4, SEEK_CUR) != 0) break; /* the data and its CRC */
  }
  fclose(f);
  int ok = ended && decodes(argv[1]);
  printf("%s: %d chunks, %s\n", argv[1], chunks, ok ? "decodes" : "does NOT decode");
  return ok ? 0 : 1;
}
