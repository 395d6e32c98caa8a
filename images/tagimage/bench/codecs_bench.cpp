// Speed of the LZW, Deflate and PixarLog codecs on one core, in memory: a 2048 x 2048 RGB8 photo-like image in
// strips of 32 rows, encoded and decoded with and without Predictor 2, and Deflate against squeeze's own
// deflate and inflate on the same strips in the same run (the codec should add no copy); LogLuv on the image
// as float XYZ.
#include <cmath>
#include <cstdio>
#include <vector>

#include "squeeze.h"
#include "suite_bench.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

constexpr uint32_t side = 2048, rows = 32, strips = side / rows;

// Smooth shading with a little noise, as in a photograph's sky and skin.
std::vector<uint8_t> photo_like() {
  std::vector<uint8_t> v(size_t{side} * side * 3);
  uint32_t seed = 1;
  for (uint32_t y = 0; y < side; y++)
    for (uint32_t x = 0; x < side; x++)
      for (uint32_t c = 0; c < 3; c++) {
        seed = seed * 1103515245 + 12345;
        double base = 128 + 100 * std::sin((x + 3 * c) / 97.0) * std::cos(y / 131.0);
        v[(size_t{y} * side + x) * 3 + c] = static_cast<uint8_t>(base + ((seed >> 16) % 3));
      }
  return v;
}

void encode(MemoryFile &f, const std::vector<uint8_t> &photo, uint16_t compression, uint16_t predictor) {
  f.data.clear();
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
  int32_t strip = TIFFStripSize(tif);
  for (uint32_t s = 0; s < strips; s++)
    TIFFWriteEncodedStrip(tif, s, const_cast<uint8_t *>(photo.data()) + size_t{s} * static_cast<uint32_t>(strip),
                          strip);
  TIFFClose(tif);
}

void decode(TIFF *tif, std::vector<uint8_t> &out) {
  for (uint32_t s = 0; s < strips; s++) TIFFReadEncodedStrip(tif, s, out.data(), -1);
  suite_bench::keep(out[0]);
}

void codec(const char *name, const std::vector<uint8_t> &photo, uint16_t compression, uint16_t predictor) {
  MemoryFile f;
  f.data.reserve(photo.size() * 2);
  char label[128];
  std::snprintf(label, sizeof label, "%s encode 2048x2048 RGB8 photo-like, memory", name);
  suite_bench::report_throughput(label, double(photo.size()), [&] { encode(f, photo, compression, predictor); });
  encode(f, photo, compression, predictor);
  std::vector<uint8_t> out(photo.size() / strips);
  TIFF *tif = open_memory(f, "r");
  std::snprintf(label, sizeof label, "%s decode 2048x2048 RGB8 photo-like, memory", name);
  suite_bench::report_throughput(label, double(photo.size()), [&] { decode(tif, out); });
  TIFFClose(tif);
}

// squeeze alone on the same strips: one zlib stream per strip, as the codec makes them.
void squeeze_alone(const std::vector<uint8_t> &photo) {
  size_t strip = photo.size() / strips;
  std::vector<std::vector<uint8_t>> packed(strips, std::vector<uint8_t>(strip + strip / 2 + 64));
  z_stream_rec z{};
  deflateInit_(&z, -1, SQ_VERSION_TEXT, static_cast<int>(sizeof z));
  suite_bench::report_throughput("squeeze deflate alone, same strips", double(photo.size()), [&] {
    for (uint32_t s = 0; s < strips; s++) {
      deflateReset(&z);
      z.in_ptr = photo.data() + s * strip;
      z.in_left = static_cast<uint32_t>(strip);
      z.out_ptr = packed[s].data();
      z.out_left = static_cast<uint32_t>(packed[s].size());
      deflate(&z, FLUSH_FINISH);
      packed[s].resize(z.out_total);
    }
  });
  deflateEnd(&z);
  inflateInit_(&z, SQ_VERSION_TEXT, static_cast<int>(sizeof z));
  std::vector<uint8_t> out(strip);
  suite_bench::report_throughput("squeeze inflate alone, same strips", double(photo.size()), [&] {
    for (uint32_t s = 0; s < strips; s++) {
      inflateReset(&z);
      z.in_ptr = packed[s].data();
      z.in_left = static_cast<uint32_t>(packed[s].size());
      z.out_ptr = out.data();
      z.out_left = static_cast<uint32_t>(strip);
      inflate(&z, FLUSH_PARTIAL);
    }
    suite_bench::keep(out[0]);
  });
  inflateEnd(&z);
}

// LogLuv on the photo as float XYZ (sRGB primaries, linear), 1024 x 1024, strips of 32 rows.
void logluv(const std::vector<uint8_t> &photo, uint16_t compression, const char *name) {
  constexpr uint32_t n = 1024;
  std::vector<float> xyz(size_t{n} * n * 3);
  for (uint32_t y = 0; y < n; y++)
    for (uint32_t x = 0; x < n; x++) {
      const uint8_t *p = &photo[(size_t{y} * side + x) * 3];
      const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
      float *o = &xyz[(size_t{y} * n + x) * 3];
      o[0] = 0.4124f * r + 0.3576f * g + 0.1805f * b;
      o[1] = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      o[2] = 0.0193f * r + 0.1192f * g + 0.9505f * b;
    }
  MemoryFile f;
  f.data.reserve(xyz.size() * 4);
  auto write = [&] {
    f.data.clear();
    TIFF *tif = open_memory(f, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, n);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, n);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_FLOAT);
    TIFFSetField(tif, TIFFTAG_ORLINLOGENCODE, LOGLUV_ENCODE_NODITHER);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    const int32_t strip = TIFFStripSize(tif);
    for (uint32_t s = 0; s < n / rows; s++)
      TIFFWriteEncodedStrip(tif, s, reinterpret_cast<uint8_t *>(xyz.data()) + size_t{s} * static_cast<uint32_t>(strip),
                            strip);
    TIFFClose(tif);
  };
  char label[128];
  std::snprintf(label, sizeof label, "%s encode 1024x1024 float XYZ, memory", name);
  suite_bench::report_throughput(label, double(xyz.size() * 4), write);
  write();
  TIFF *tif = open_memory(f, "r");
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_FLOAT);
  std::vector<uint8_t> out(static_cast<size_t>(TIFFStripSize(tif)));
  std::snprintf(label, sizeof label, "%s decode 1024x1024 float XYZ, memory", name);
  suite_bench::report_throughput(label, double(xyz.size() * 4), [&] {
    for (uint32_t s = 0; s < n / rows; s++) TIFFReadEncodedStrip(tif, s, out.data(), -1);
    suite_bench::keep(out[0]);
  });
  TIFFClose(tif);
}

}  // namespace

int main() {
  auto photo = photo_like();
  codec("LZW", photo, COMPRESSION_LZW, PREDICTOR_NONE);
  codec("LZW predictor 2", photo, COMPRESSION_LZW, PREDICTOR_HORIZONTAL);
  codec("Deflate", photo, COMPRESSION_DEFLATE, PREDICTOR_NONE);
  squeeze_alone(photo);
  codec("Deflate predictor 2", photo, COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL);
  codec("PixarLog 8-bit", photo, COMPRESSION_PIXARLOG, PREDICTOR_NONE);
  logluv(photo, COMPRESSION_ORLINLOG, "LogLuv32");
  logluv(photo, COMPRESSION_ORLINLOG24, "LogLuv24");
  return 0;
}
