/* Lists the directories of a TIFF file and reads each one as RGBA pixels, printing its size, layout and
 * the average colour. */
#include <stdio.h>
#include <stdlib.h>

#include <tagimage.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.tif\n", argv[0]);
    return 2;
  }
  TIFF *tif = TIFFOpen(argv[1], "r");
  if (tif == NULL) return 1;
  int status = 0;
  do {
    uint32_t width = 0, length = 0;
    uint16_t bits = 0, samples = 0, compression = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    printf("directory %u: %ux%u, %u x %u bits, compression %u, photometric %u, %s, %s\n",
           (unsigned)TIFFCurrentDirectory(tif), (unsigned)width, (unsigned)length, (unsigned)samples, (unsigned)bits,
           (unsigned)compression, (unsigned)photometric, TIFFIsTiled(tif) ? "tiles" : "strips",
           TIFFIsBigEndian(tif) ? "big-endian" : "little-endian");
    uint32_t *raster = malloc((size_t)width * length * sizeof *raster);
    if (raster == NULL || !TIFFReadRGBAImage(tif, width, length, raster, 1)) {
      status = 1;
    } else {
      unsigned long long sum[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < (size_t)width * length; i++) {
        sum[0] += TIFFGetR(raster[i]);
        sum[1] += TIFFGetG(raster[i]);
        sum[2] += TIFFGetB(raster[i]);
        sum[3] += TIFFGetA(raster[i]);
      }
      size_t n = (size_t)width * length;
      if (n == 0) n = 1;
      printf("  average RGBA %llu %llu %llu %llu\n", sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
    }
    free(raster);
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return status;
}
