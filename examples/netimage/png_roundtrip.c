/* Decodes a PNG file with netimage (palettes, low bit depths and transparency expanded), writes the pixels to a
 * new PNG file, and reads that back to check every pixel. Usage: png_roundtrip INPUT.png OUTPUT.png */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "netimage.h"

/* read_png fills this struct with packed rows and the format needed to write them again, write_png
   turns it back into a file, and main compares the two reads. After a successful read the caller
   owns pixels and frees it. The first read already expands the image, so the copy holds no palette
   or small bit depths, and expanding it again leaves the pixels as they are. */
struct image {
  png_uint_32 width, height;
  int bit_depth, color_type;
  png_size_t row_bytes;
  unsigned char *pixels;
};

/* Reads the whole file through png_read_png; 0 on success. netimage reports errors by a long jump. */
static int read_png(const char *path, struct image *out) {
  FILE *f = fopen(path, "rb");
  if (!f) return -1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  /* Errors in the png calls below land here, with png and info unchanged since setjmp and so fit
     to destroy. */
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, NULL);
    fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_EXPAND, NULL);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  /* Asked after the read, these describe the expanded pixels: a 4-bit palette image without
     transparency reports 8 bits and RGB. */
  out->bit_depth = png_get_bit_depth(png, info);
  out->color_type = png_get_color_type(png, info);
  out->row_bytes = png_get_rowbytes(png, info);
  out->pixels = malloc(out->row_bytes * out->height);
  /* These rows are freed along with info, hence the copy. */
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; out->pixels && y < out->height; y++)
    memcpy(out->pixels + y * out->row_bytes, rows[y], out->row_bytes);
  png_destroy_read_struct(&png, &info, NULL);
  fclose(f);
  return out->pixels ? 0 : -1;
}

static int write_png(const char *path, const struct image *img) {
  FILE *f = fopen(path, "wb");
  if (!f) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  /* At least one entry is requested, since malloc(0) may return null and would look like a
     failure. */
  png_bytep *rows = malloc(sizeof(png_bytep) * (img->height ? img->height : 1));
  if (!info || !rows || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    free(rows);
    fclose(f);
    return -1;
  }
  /* The entries point into img->pixels, so freeing rows later leaves the image intact. */
  for (png_uint_32 y = 0; y < img->height; y++) rows[y] = img->pixels + y * img->row_bytes;
  png_init_io(png, f);
  png_set_IHDR(png, info, img->width, img->height, img->bit_depth, img->color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  /* png_write_png takes both header and rows from info, so they must be set before it. */
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, NULL);
  png_destroy_write_struct(&png, &info);
  free(rows);
  return fclose(f) == 0 ? 0 : -1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT.png OUTPUT.png\n", argv[0]);
    return 2;
  }
  struct image first, again;
  if (read_png(argv[1], &first) != 0) {
    fprintf(stderr, "%s: not a PNG file netimage can read\n", argv[1]);
    return 1;
  }
  /* The order matters: the output is read back only after write_png has closed it. */
  if (write_png(argv[2], &first) != 0 || read_png(argv[2], &again) != 0) {
    fprintf(stderr, "%s: could not be written and read back\n", argv[2]);
    return 1;
  }
  /* memcmp runs only once the dimensions and row sizes agree, so one length fits both buffers. */
  int same = first.width == again.width && first.height == again.height && first.row_bytes == again.row_bytes &&
             memcmp(first.pixels, again.pixels, first.row_bytes * first.height) == 0;
  printf("%s: %ux%u, %d bits, colour type %d; written to %s and read back %s\n", argv[1], (unsigned)first.width,
         (unsigned)first.height, first.bit_depth, first.color_type, argv[2], same ? "unchanged" : "CHANGED");
  free(first.pixels);
  free(again.pixels);
  return same ? 0 : 1;
}
