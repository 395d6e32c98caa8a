// The RGBA reader over files whose directories claim more than their data holds, on one core from memory:
// every strip of a 16 x N grey image of one-row strips read through TIFFReadRGBAStrip (strips empty or of
// one byte but the last, and all full), and a 17 x 13 read of a 32767 x 32767 image whose one JPEG strip of
// 64 bytes opens with its start marker.
#include <string>
#include <vector>

#include "suite_bench.h"
#include "support/memory_file.h"
#include "support/tiff_writer.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

constexpr uint32_t kWidth = 16;

// `n` one-row grey strips of `count` bytes but the last, which is whole; a count of kWidth makes all whole.
std::vector<uint8_t> one_row_strips(uint32_t n, uint32_t count) {
  Writer w(false);
  Directory &d = image(w, kWidth, n, 8, 1, PHOTOMETRIC_MINISBLACK, 1, 1, 0, COMPRESSION_NONE);
  std::vector<uint8_t> row(kWidth);
  for (uint32_t x = 0; x < kWidth; x++) row[x] = static_cast<uint8_t>(x);
  d.chunks.assign(n - 1, std::vector<uint8_t>(row.begin(), row.begin() + count));
  d.chunks.push_back(row);
  return w.bytes();
}

// Milliseconds to read every strip of the file through TIFFReadRGBAStrip.
double ms_per_image(const std::vector<uint8_t> &file) {
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  const uint32_t strips = TIFFNumberOfStrips(tif);
  std::vector<uint32_t> raster(kWidth);
  const double seconds = suite_bench::seconds_per_call(
      [&] {
        for (uint32_t s = 0; s < strips; s++) suite_bench::keep(TIFFReadRGBAStrip(tif, s, raster.data()));
      },
      0.2, 3);
  TIFFClose(tif);
  return seconds * 1e3;
}

// A 32767 x 32767 grey image of one JPEG strip: 64 bytes that open with the start-of-image marker alone.
std::vector<uint8_t> jpeg_start_marker_only() {
  constexpr uint32_t side = 0x7FFF;
  Writer w(false);
  Directory &d = image(w, side, side, 8, 1, PHOTOMETRIC_MINISBLACK, 1, side, 0, COMPRESSION_JPEG);
  std::vector<uint8_t> strip(64, 0);
  strip[0] = 0xFF;
  strip[1] = 0xD8;
  d.chunks.push_back(strip);
  return w.bytes();
}

}  // namespace

int main() {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  for (const uint32_t n : {10000u, 20000u, 40000u, 80000u}) {
    const std::string size = std::to_string(n);
    suite_bench::report(
        ("tagimage TIFFReadRGBAStrip every strip, 16 x " + size + ", strips empty but the last").c_str(),
        ms_per_image(one_row_strips(n, 0)), "ms");
    suite_bench::report(
        ("tagimage TIFFReadRGBAStrip every strip, 16 x " + size + ", strips of 1 byte but the last").c_str(),
        ms_per_image(one_row_strips(n, 1)), "ms");
    suite_bench::report(("tagimage TIFFReadRGBAStrip every strip, 16 x " + size + ", strips full").c_str(),
                        ms_per_image(one_row_strips(n, kWidth)), "ms");
  }
  MemoryFile f{jpeg_start_marker_only()};
  TIFF *tif = open_memory(f, "r");
  std::vector<uint32_t> raster(17 * 13);
  const double seconds = suite_bench::seconds_per_call(
      [&] { suite_bench::keep(TIFFReadRGBAImage(tif, 17, 13, raster.data(), 0)); }, 0.2, 3);
  suite_bench::report("tagimage TIFFReadRGBAImage 17 x 13 of a 32767 x 32767 JPEG strip of a start marker",
                      seconds * 1e3, "ms");
  TIFFClose(tif);
  return 0;
}
