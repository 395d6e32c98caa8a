/* Reads a TIFF file's directories as RGBA pixels and prints them, then writes a small RGB image with three
 * directories (LZW, Deflate with horizontal differencing, and JPEG-compressed YCbCr), reads it back as RGBA
 * and prints its directories. */
#include <stdio.h>
#include <stdlib.h>

#include <tagimage.h>

/* Reads the current directory as RGBA and prints its size and average colour; 0 on failure. */
static int read_rgba(TIFF *tif) {
  uint32_t width = 0, length = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
  size_t n = (size_t)width * length;
  uint32_t *raster = malloc((n ? n : 1) * sizeof *raster);
  if (raster == NULL || !TIFFReadRGBAImage(tif, width, length, raster, 1)) {
    free(raster);
    return 0;
  }
  unsigned long long sum[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < n; i++) {
    sum[0] += TIFFGetR(raster[i]);
    sum[1] += TIFFGetG(raster[i]);
    sum[2] += TIFFGetB(raster[i]);
    sum[3] += TIFFGetA(raster[i]);
  }
  if (n == 0) n = 1;
  printf("directory %u: %ux%u, average RGBA %llu %llu %llu %llu\n", (unsigned)TIFFCurrentDirectory(tif),
         (unsigned)width, (unsigned)length, sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
  free(raster);
  return 1;
}

/* One 8 x 4 RGB image in two strips, its colour ramp shifted by `shade`. */
static int write_image(TIFF *tif, int shade, uint16_t compression, uint16_t predictor) {
  unsigned char row[8 * 3];
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, shade ? "second image" : "first image");
  for (uint32_t y = 0; y < 4; y++) {
    for (int x = 0; x < 8; x++) {
      row[3 * x] = (unsigned char)(x * 32);
      row[3 * x + 1] = (unsigned char)(y * 64);
      row[3 * x + 2] = (unsigned char)shade;
    }
    if (TIFFWriteScanline(tif, row, y, 0) != 1) return 0;
  }
  return TIFFWriteDirectory(tif);
}

/* A 16 x 16 JPEG image stored as YCbCr with 2 x 2 chroma subsampling; the codec takes RGB rows and
 * converts them itself. */
static int write_jpeg_image(TIFF *tif) {
  unsigned char row[16 * 3];
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "third image");
  for (uint32_t y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      row[3 * x] = (unsigned char)(x * 16);
      row[3 * x + 1] = (unsigned char)(y * 16);
      row[3 * x + 2] = 100;
    }
    if (TIFFWriteScanline(tif, row, y, 0) != 1) return 0;
  }
  return TIFFWriteDirectory(tif);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT.tif OUTPUT.tif\n", argv[0]);
    return 2;
  }
  TIFF *tif = TIFFOpen(argv[1], "r");
  if (tif == NULL) return 1;
  int ok = 1;
  do {
    ok &= read_rgba(tif);
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);

  tif = TIFFOpen(argv[2], "w");
  if (tif == NULL) return 1;
  ok &= write_image(tif, 0, COMPRESSION_LZW, PREDICTOR_NONE) &&
        write_image(tif, 200, COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL) && write_jpeg_image(tif);
  TIFFClose(tif);
  tif = TIFFOpen(argv[2], "r");
  if (tif == NULL) return 1;
  do {
    ok &= read_rgba(tif);
    TIFFPrintDirectory(tif, stdout, TIFFPRINT_STRIPS);
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return ok ? 0 : 1;
}
