// Speed of tagimage on one core: uncompressed strip reading mapped and through read(2), with the 16-bit
// byte swap, PackBits decoding and encoding, the RGBA reader per family, opening a file and walking to
// directory 1000. Files are written by tagimage itself into a scratch directory.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "suite_bench.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Smooth shading with a little noise, as in a photograph's sky and skin.
std::vector<uint8_t> photo_like(uint32_t w, uint32_t h, uint32_t spp) {
  std::vector<uint8_t> v(size_t{w} * h * spp);
  uint32_t seed = 1;
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++)
      for (uint32_t c = 0; c < spp; c++) {
        // Unsigned arithmetic wraps and the seed is fixed, so every run gets the same pixels. The
        // noise comes from bit 16 upwards because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245 + 12345;
        // The product of sine and cosine stays within -1 to 1, so base lies in 28 to 228; with
        // noise of 0 to 2 the result is at most 230 and fits a byte.
        double base = 128 + 100 * std::sin((x + 3 * c) / 97.0) * std::cos(y / 131.0);
        v[(size_t{y} * w + x) * spp + c] = static_cast<uint8_t>(base + ((seed >> 16) % 3));
      }
  return v;
}

// Pixels are raw bytes already laid out as the file's rows, one after another. The caller must
// supply at least h times the scanline size that the library computes from these tags.
void write_file(const std::string &path, const char *mode, uint32_t w, uint32_t h, uint16_t bits, uint16_t spp,
                uint16_t photometric, uint16_t compression, const std::vector<uint8_t> &pixels,
                void (*extra)(TIFF *) = nullptr) {
  TIFF *tif = TIFFOpen(path.c_str(), mode);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // Runs before the scanline size is asked for, so that a tag set here, such as the YCbCr
  // subsampling, is counted in it.
  if (extra != nullptr) extra(tif);
  uint32_t rows = 32;
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
  int32_t line = TIFFScanlineSize(tif);
  for (uint32_t s = 0; s * rows < h; s++) {
    // The last strip may be short: a height of 100 gives strips of 32, 32, 32 and 4 rows.
    uint32_t n = std::min(rows, h - s * rows);
    TIFFWriteEncodedStrip(tif, s, const_cast<uint8_t *>(pixels.data()) + size_t{s} * rows * static_cast<uint32_t>(line),
                          static_cast<int32_t>(n * static_cast<uint32_t>(line)));
  }
  TIFFClose(tif);
}

// Opening and closing happen inside the call, so callers that time it count them along with the
// strips. The mode picks the path: "r" allows mapping, "rm" turns it off.
double read_strips(const std::string &path, const char *mode) {
  TIFF *tif = TIFFOpen(path.c_str(), mode);
  std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
  double bytes = 0;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++) bytes += TIFFReadEncodedStrip(tif, s, buf.data(), -1);
  suite_bench::keep(buf[0]);
  TIFFClose(tif);
  return bytes;
}

// The file is opened and the raster allocated once, outside the timed call, which leaves the
// conversion alone to be measured.
void rgba_bench(const char *name, const std::string &path) {
  TIFF *tif = TIFFOpen(path.c_str(), "r");
  uint32_t w, h;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(size_t{w} * h);
  double s = suite_bench::seconds_per_call([&] {
    TIFFReadRGBAImage(tif, w, h, raster.data(), 0);
    suite_bench::keep(raster[0]);
  });
  // As an example, 1024 x 1024 pixels in 0.002 s are 1048576 / 0.002 / 1e6 = 524 Mpixel/s.
  suite_bench::report(name, double(w) * h / s / 1e6, "Mpixel/s");
  TIFFClose(tif);
}

}  // namespace

int main() {
  TIFFSetWarningHandler(nullptr);
  testsupport::scratch_dir dir("tagimage-bench");
  const uint32_t big = 4096;
  auto rgb = photo_like(big, big, 3);
  std::string rgb8 = dir.path() + "/rgb8.tif";
  write_file(rgb8, "w", big, big, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, rgb);
  double bytes = double(big) * big * 3;
  suite_bench::report_throughput("strips 4096x4096 RGB8 mapped", bytes, [&] { read_strips(rgb8, "r"); });
  suite_bench::report_throughput("strips 4096x4096 RGB8 read(2)", bytes, [&] { read_strips(rgb8, "rm"); });
  std::string rgb16 = dir.path() + "/rgb16be.tif";
  // Six bytes a pixel stand for three 16-bit samples.
  auto rgb16px = photo_like(2048, 2048, 6);
  // The "b" asks for a big-endian file, so a little-endian machine has to swap each sample when
  // reading it back.
  write_file(rgb16, "wb", 2048, 2048, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, rgb16px);
  suite_bench::report_throughput("strips 2048x2048 RGB16 big-endian mapped, swapped", double(rgb16px.size()),
                                 [&] { read_strips(rgb16, "r"); });

  // PackBits alone: encoded into and decoded from memory, so no file system time is counted.
  auto photo = photo_like(2048, 2048, 3);
  MemoryFile packed;
  // PackBits adds about one byte in 128 at worst, so twice the size is ample and the vector need
  // not grow during the timed encoding; clear() keeps the capacity.
  packed.data.reserve(photo.size() * 2);
  auto encode = [&] {
    packed.data.clear();
    TIFF *tif = open_memory(packed, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2048u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2048u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32u);
    int32_t strip = TIFFStripSize(tif);
    // 2048 / 32 = 64 strips of 2048 x 32 x 3 = 196608 bytes, which together cover the photo
    // exactly.
    for (uint32_t s = 0; s < 64; s++)
      TIFFWriteEncodedStrip(tif, s, photo.data() + size_t{s} * static_cast<uint32_t>(strip), strip);
    TIFFClose(tif);
  };
  suite_bench::report_throughput("PackBits encode 2048x2048 RGB8 photo-like, memory", double(photo.size()), encode);
  // One more call leaves a finished file in packed for the decoder. From here on packed must stay
  // unchanged while ptif is open.
  encode();
  // Room for one decoded strip, overwritten by each of the 64.
  std::vector<uint8_t> out(photo.size() / 64);
  TIFF *ptif = open_memory(packed, "r");
  suite_bench::report_throughput("PackBits decode 2048x2048 RGB8 photo-like, memory", double(photo.size()), [&] {
    for (uint32_t s = 0; s < TIFFNumberOfStrips(ptif); s++) TIFFReadEncodedStrip(ptif, s, out.data(), -1);
    suite_bench::keep(out[0]);
  });
  TIFFCleanup(ptif);

  std::string rgbsmall = dir.path() + "/rgb-1k.tif";
  write_file(rgbsmall, "w", 1024, 1024, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, photo_like(1024, 1024, 3));
  rgba_bench("RGBA 1024x1024 RGB8 contiguous", rgbsmall);
  std::string pal = dir.path() + "/palette.tif";
  write_file(pal, "w", 1024, 1024, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, photo_like(1024, 1024, 1), [](TIFF *t) {
    // Three ramps of 256 entries in one array. The cast wraps at 16 bits: entry 255 is 65535,
    // while entry 256 is 65792 - 65536 = 256.
    static std::vector<uint16_t> map(3 * 256);
    for (size_t i = 0; i < map.size(); i++) map[i] = static_cast<uint16_t>(i * 257);
    // The bit depth fixes the length of each colour map, 1 << 8 = 256 entries, so it has to be
    // known before the map is set.
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  });
  rgba_bench("RGBA 1024x1024 palette 8-bit", pal);
  std::string ycc = dir.path() + "/ycbcr22.tif";
  // 2x2 units of 6 bytes: 1024x1024 pixels are 512x512 units.
  write_file(ycc, "w", 1024, 1024, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_NONE, photo_like(1024, 1024, 2),
             [](TIFF *t) { TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2); });
  rgba_bench("RGBA 1024x1024 YCbCr 2x2", ycc);
  std::string bilevel = dir.path() + "/bilevel.tif";
  // At one bit a pixel, 4096 pixels take 512 bytes, hence a byte picture 512 wide.
  write_file(bilevel, "w", 4096, 1024, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, photo_like(512, 1024, 1));
  rgba_bench("RGBA 4096x1024 bilevel 1-bit", bilevel);

  // Opening a file whose first directory holds 30 tags, from memory.
  MemoryFile tags;
  {
    TIFF *tif = open_memory(tags, "w");
    // TIFFSetField is variadic and converts nothing, so each argument must be written in the type
    // its tag expects: 16u for a 32-bit value, 8 for a short, 72.0 for a rational.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, 2);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 1);
    const uint32_t text_tags[] = {269, 270, 271, 272, 285, 305, 315, 316, 337, 33432};
    for (uint32_t t : text_tags) TIFFSetField(tif, t, "some text of a tag");
    TIFFSetField(tif, TIFFTAG_ORIENTATION, 1);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, 1, 2);
    TIFFSetField(tif, TIFFTAG_HALFTONEHINTS, 1, 2);
    TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, 0);
    TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, 255);
    TIFFSetField(tif, TIFFTAG_XPOSITION, 1.0);
    TIFFSetField(tif, TIFFTAG_YPOSITION, 1.0);
    TIFFSetField(tif, TIFFTAG_THRESHHOLDING, 1);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0u);
    std::vector<uint8_t> px(256, 1);
    // The image is one strip of 16 x 16 one-byte pixels, 256 bytes.
    TIFFWriteEncodedStrip(tif, 0, px.data(), 256);
    TIFFClose(tif);
  }
  // Opening with "r" already reads the first directory, so open and cleanup are all that is timed.
  double open_s = suite_bench::seconds_per_call([&] {
    TIFF *tif = open_memory(tags, "r");
    suite_bench::keep(tif);
    TIFFCleanup(tif);
  });
  suite_bench::report("open and read a 30-tag directory", open_s * 1e6, "us");

  MemoryFile chain;
  {
    TIFF *tif = open_memory(chain, "w");
    uint8_t px = 0;
    // Directories count from 0, so 1001 of them are needed for number 1000 to exist.
    for (int i = 0; i < 1001; i++) {
      // TIFFWriteDirectory starts the next directory with default values, so the tags are set
      // again in each pass.
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFWriteScanline(tif, &px, 0, 0);
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
  }
  TIFF *tif = open_memory(chain, "r");
  // TIFF has no table of its directories, only a link from each to the next, so number 1000 is
  // found by following the chain.
  double set_s = suite_bench::seconds_per_call([&] { TIFFSetDirectory(tif, 1000); }, 0.1, 3);
  suite_bench::report("TIFFSetDirectory to directory 1000 of 1001", set_s * 1e6, "us");
  TIFFCleanup(tif);
  return 0;
}
