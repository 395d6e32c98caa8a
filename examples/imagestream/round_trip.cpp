// Writes a small gradient TIFF into a std::ostringstream, reads it back from a std::istringstream and
// compares every pixel; then reads the first strip of each TIFF named on the command line from an ifstream.
#include <imagestream.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

// Each TIFF handle works on a stream that main owns, so the stream is declared first and the
// handle is closed while the stream still exists. A failure to open or write the gradient ends the
// program at once, whereas a pixel mismatch or a named file that won't open only sets the exit
// status and lets the rest run.
int main(int argc, char **argv) {
  const uint32_t width = 64, height = 32;
  std::vector<uint8_t> pixels(width * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t *p = &pixels[(y * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 8);
      // No cast loses bits: x * 4 peaks at 252, y * 8 at 248 and x ^ y at 63.
      p[2] = static_cast<uint8_t>(x ^ y);
    }
  std::ostringstream out;
  TIFF *tif = TIFFStreamOpen("gradient", &out);
  if (tif == nullptr) return 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One strip holds the whole image, so strip 0 is all there is to write: 64 * 32 * 3 = 6144
  // bytes.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  const int32_t size = static_cast<int32_t>(pixels.size());
  const bool written = TIFFWriteEncodedStrip(tif, 0, pixels.data(), size) == size;
  // Closing finishes the TIFF, directory included, so out.str() is taken only after it.
  TIFFClose(tif);
  if (!written) return 1;

  std::istringstream in(out.str());
  tif = TIFFStreamOpen("gradient", &in);
  if (tif == nullptr) return 1;
  std::vector<uint8_t> back(pixels.size());
  const bool same = TIFFReadEncodedStrip(tif, 0, back.data(), size) == size && back == pixels;
  TIFFClose(tif);
  std::printf("gradient: %zu bytes of TIFF, %s\n", out.str().size(), same ? "read back the same" : "DIFFERENT");
  int status = same ? 0 : 1;

  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    TIFF *t = TIFFStreamOpen(argv[i], &file);
    if (t == nullptr) {
      std::fprintf(stderr, "%s: not a TIFF\n", argv[i]);
      status = 1;
      continue;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::printf("%s: %ux%u, %u strips\n", argv[i], w, h, TIFFNumberOfStrips(t));
    TIFFClose(t);
  }
  return status;
}
