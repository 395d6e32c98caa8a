// Reading a 2,000 x 2,000 RGB TIFF in 100-row strips from a std::istringstream against reading the same
// file through tagimage's own file open, in the same run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagestream.h"
#include "suite_bench.h"

namespace {

// 2000 / 100 gives 20 strips of 2000 * 100 * 3 = 600,000 bytes. Keep kSide a multiple of kRows,
// since the division in make_image drops a remainder.
constexpr uint32_t kSide = 2000, kRows = 100;

std::string make_image() {
  std::ostringstream out;
  TIFF *tif = TIFFStreamOpen("bench", &out);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRows);
  std::vector<uint8_t> strip(kSide * kRows * 3);
  for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i * 13);
  for (uint32_t s = 0; s < kSide / kRows; ++s)
    TIFFWriteEncodedStrip(tif, s, strip.data(), static_cast<int32_t>(strip.size()));
  // Closing flushes what the handle still holds, so it must precede out.str().
  TIFFClose(tif);
  return out.str();
}

// Closes the handle it is given, so each timed call opens a new one. Summing one byte per strip
// makes the result depend on the data read.
uint64_t read_all(TIFF *tif) {
  std::vector<uint8_t> strip(kSide * kRows * 3);
  uint64_t sum = 0;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<int32_t>(strip.size()));
    sum += strip[s];
  }
  TIFFClose(tif);
  return sum;
}

}  // namespace

int main() {
  const std::string image = make_image();
  char path[] = "/tmp/imagestream-bench-XXXXXX";
  // mkstemp fills in the X's in place, so path must be a writable array.
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  close(fd);
  // The temporary ofstream is destroyed at the end of this statement, which flushes the file
  // before it is timed.
  std::ofstream(path, std::ios::binary) << image;
  std::istringstream in(image);
  const double file = suite_bench::seconds_per_call([&] { suite_bench::keep(read_all(TIFFOpen(path, "r"))); });
  const double stream = suite_bench::seconds_per_call([&] {
    // seekg fails while failbit is set, so clear comes first; TIFFStreamOpen then starts at
    // position 0.
    in.clear();
    in.seekg(0);
    suite_bench::keep(read_all(TIFFStreamOpen("bench", &in)));
  });
  unlink(path);
  const double mb = image.size() / 1e6;
  suite_bench::report("imagestream 2000x2000 RGB strips, tagimage file open", mb / file, "MB/s");
  suite_bench::report("imagestream 2000x2000 RGB strips, std::istringstream", mb / stream, "MB/s");
  // Seconds over seconds: 0.004 for the file and 0.005 for the stream give 0.8, so above 1 the
  // stream is faster.
  suite_bench::report("imagestream stream / file", file / stream, "ratio");
  return 0;
}
