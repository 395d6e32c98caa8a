/* Composites a PNG icon over a checkerboard with mondrel, the way a drawing library uses it: netimage reads
 * the icon into premultiplied 32-bit ARGB, mondrel fills the board and composites the icon OVER it, and
 * netimage writes the result. Usage: composite_icon ICON.png OUTPUT.png */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include "mondrel.h"
#include "netimage.h"

/* The mondrel images draw on pixel arrays that main allocates, so what is painted on the board
   shows up in board_pixels, which write_rgb then reads directly. The arrays must therefore outlive
   the images. The icon has to be premultiplied because OVER adds its colour as it stands to the
   board's colour scaled by 1 - alpha. The exit status is 0 only if the file was written and the
   centre pixel came out opaque. */
enum { SQUARE = 8 };

/* The icon as premultiplied a8r8g8b8 words, or null. */
static uint32_t *read_icon(const char *path, int *width, int *height) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  uint32_t *pixels = NULL;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  /* An error in a later png call jumps back here, so failed set-up and damaged files share one
     clean-up. Neither png nor info changes after setjmp, so both are still valid to destroy. */
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, NULL);
    fclose(f);
    return NULL;
  }
  png_init_io(png, f);
  /* Whatever the file holds becomes 8-bit B, G, R, A bytes: one little-endian ARGB word a pixel. */
  png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_BGR, NULL);
  *width = (int)png_get_image_width(png, info);
  *height = (int)png_get_image_height(png, info);
  int channels = png_get_channels(png, info);
  png_bytepp rows = png_get_rows(png, info);
  /* The rows belong to info and go with it, so the pixels are copied out first. If malloc fails,
     the loop is skipped and null is returned. */
  pixels = malloc(sizeof(uint32_t) * (size_t)*width * (size_t)*height);
  for (int y = 0; pixels && y < *height; y++)
    for (int x = 0; x < *width; x++) {
      const png_byte *p = rows[y] + (size_t)x * channels;
      unsigned b, g, r, a;
      if (channels >= 3) {
        b = p[0], g = p[1], r = p[2], a = channels == 4 ? p[3] : 255;
      } else {
        /* One or two channels mean grey, the second being alpha. */
        b = g = r = p[0], a = channels == 2 ? p[1] : 255;
      }
      /* Each colour is scaled by alpha and rounded down: red 200 at alpha 128 gives 200 * 128 /
         255 = 100. */
      pixels[(size_t)y * *width + x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    }
  png_destroy_read_struct(&png, &info, NULL);
  fclose(f);
  return pixels;
}

static int write_rgb(const char *path, const uint32_t *pixels, int width, int height) {
  FILE *f = fopen(path, "wb");
  png_bytep row = malloc((size_t)width * 3);
  /* If the file or the row buffer is missing, png and then info stay null, which leads to the
     clean-up below. */
  png_structp png = f && row ? png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL) : NULL;
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    free(row);
    if (f) fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      uint32_t v = pixels[(size_t)y * width + x]; /* opaque after compositing onto the board */
      row[3 * x] = (png_byte)(v >> 16), row[3 * x + 1] = (png_byte)(v >> 8), row[3 * x + 2] = (png_byte)v;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  free(row);
  /* Buffered output may reach the disk only at fclose, so its result counts as part of the write. */
  return fclose(f) == 0 ? 0 : -1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ICON.png OUTPUT.png\n", argv[0]);
    return 2;
  }
  int width = 0, height = 0;
  uint32_t *icon_pixels = read_icon(argv[1], &width, &height);
  /* An unreadable icon leaves both sizes at 0; the null icon_pixels is then caught below. */
  uint32_t *board_pixels = malloc(sizeof(uint32_t) * (size_t)width * (size_t)height);
  /* The size limit also keeps the coordinates within the 16-bit fields of the rectangles. */
  if (!icon_pixels || !board_pixels || width > 4096 || height > 4096) {
    fprintf(stderr, "%s: not an icon this example reads\n", argv[1]);
    return 1;
  }
  mondrel_image_t *icon = mondrel_image_create_bits(MONDREL_a8r8g8b8, width, height, icon_pixels, width * 4);
  mondrel_image_t *board = mondrel_image_create_bits(MONDREL_a8r8g8b8, width, height, board_pixels, width * 4);
  if (!icon || !board) return 1;

  const mondrel_color_t light = {0xdddd, 0xdddd, 0xdddd, 0xffff}, dark = {0x8888, 0x8888, 0x8888, 0xffff};
  mondrel_rectangle16_t all = {0, 0, (uint16_t)width, (uint16_t)height};
  /* SRC replaces what is there, so the uninitialised contents of board_pixels never show. */
  mondrel_image_fill_rectangles(MONDREL_OP_SRC, board, &light, 1, &all);
  /* Every other row of squares starts one square in: y = 0 gives x = 0, 16, 32, and y = 8 gives 8,
     24, 40. */
  for (int y = 0; y < height; y += SQUARE)
    for (int x = (y / SQUARE % 2) * SQUARE; x < width; x += 2 * SQUARE) {
      mondrel_rectangle16_t square = {(int16_t)x, (int16_t)y, SQUARE, SQUARE};
      mondrel_image_fill_rectangles(MONDREL_OP_SRC, board, &dark, 1, &square);
    }
  mondrel_image_composite(MONDREL_OP_OVER, icon, NULL, board, 0, 0, 0, 0, 0, 0, (uint16_t)width, (uint16_t)height);

  int status = write_rgb(argv[2], board_pixels, width, height);
  uint32_t centre = board_pixels[(size_t)(height / 2) * width + width / 2];
  printf("%s: %dx%d composited over a checkerboard into %s (mondrel %s); centre pixel %08x\n", argv[1], width, height,
         argv[2], mondrel_version_string(), centre);
  /* The images are released before the arrays they point into. */
  mondrel_image_unref(icon);
  mondrel_image_unref(board);
  free(icon_pixels);
  free(board_pixels);
  return status == 0 && (centre >> 24) == 0xff ? 0 : 1;
}
