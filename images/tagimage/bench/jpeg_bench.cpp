// Speed of the JPEG codec on one core, in memory: Debian's Window Maker swirl decoded by brisa and repeated
// to 2048 x 2048, written as YCbCr 2x2 JPEG in strips of 16 rows, then read through the RGBA reader against
// brisa decoding the same strips to RGB directly in the same run.
#include <cstdio>
#include <string>
#include <vector>

#include "brisa.h"
#include "real_files.h"
#include "suite_bench.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// 2048 / 16 = 128 strips with no short one at the end. Sixteen rows are also one row of 2x2
// subsampled JPEG blocks, since 8 x 2 = 16.
constexpr uint32_t side = 2048, rows = 16;

// The whole stream is handed over at once, so the callbacks never load anything. The manager keeps
// pointers only: the byte vector has to stay alive and unchanged while decoding, and the Source
// must not move, because d->src points into it.
struct Source {
  jpeg_source_mgr mgr{};
  static void init(j_decompress_ptr) {}
  // By the libjpeg convention 0 means that no more bytes can be supplied now.
  static int fill(j_decompress_ptr) { return 0; }
  static void skip(j_decompress_ptr d, int32_t n) {
    // Clamped so the byte count cannot wrap: with 10 bytes left, a skip of 25 moves 10 and leaves
    // 0.
    size_t k = std::min(static_cast<size_t>(n), d->src->bytes_in_buffer);
    d->src->next_input_byte += k;
    d->src->bytes_in_buffer -= k;
  }
  static void term(j_decompress_ptr) {}
  void attach(j_decompress_ptr d, const std::vector<uint8_t> &bytes) {
    // Assigning the whole manager also resets the read position, which lets main attach the tables
    // and then strip after strip to one Source.
    mgr = {bytes.data(), bytes.size(), init, fill, skip, jpeg_resync_to_restart, term};
    d->src = &mgr;
  }
};

// The photo as RGB rows, repeated to side x side.
std::vector<uint8_t> photo() {
  std::vector<uint8_t> jpeg = testfiles::read_file(std::string(TEST_DATA_DIR) +
                                                   "/wmaker-common/usr/share/WindowMaker/Backgrounds/DebianSwirl.jpg");
  // An empty result is the signal on which main prints its skip message and exits with 0.
  if (jpeg.empty()) return {};
  jpeg_decompress d{};
  jpeg_error_mgr err;
  // The error manager has to be in place before the create call, which may already report through
  // it.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  Source src;
  src.attach(&d, jpeg);
  jpeg_read_header(&d, 1);
  // Reading the header picks a default output colour space and starting the decoder fixes it, so
  // the override belongs between the two.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const uint32_t w = d.output_width, h = d.output_height;
  std::vector<uint8_t> pic(size_t{w} * h * 3);
  while (d.output_scanline < h) {
    JSAMPROW row = pic.data() + size_t{d.output_scanline} * w * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&d));
  std::vector<uint8_t> out(size_t{side} * side * 3);
  // The modulo tiles the picture: were it 640 pixels wide, column 700 would copy column 60.
  for (uint32_t y = 0; y < side; y++)
    for (uint32_t x = 0; x < side; x++)
      for (uint32_t c = 0; c < 3; c++) out[(size_t{y} * side + x) * 3 + c] = pic[(size_t{y % h} * w + x % w) * 3 + c];
  return out;
}

std::vector<uint8_t> write_jpeg(const std::vector<uint8_t> &rgb) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  // The codec takes RGB rows and does the colour conversion and subsampling itself. This setting
  // belongs to the JPEG codec, so COMPRESSION must be set first.
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
  // Used as the step through the RGB buffer too, so the colour mode must already be set: 2048 x 16
  // x 3 = 98304 bytes a strip.
  const int32_t strip = TIFFStripSize(tif);
  for (uint32_t s = 0; s < side / rows; s++)
    TIFFWriteEncodedStrip(tif, s, const_cast<uint8_t *>(rgb.data()) + size_t{s} * static_cast<uint32_t>(strip), strip);
  // Closing writes the directory, so f.data is a complete file only after this.
  TIFFClose(tif);
  return f.data;
}

}  // namespace

int main() {
  std::vector<uint8_t> rgb = photo();
  if (rgb.empty()) {
    std::printf("skipped: wmaker-common's DebianSwirl.jpg is not in build/test-data\n");
    return 0;
  }
  // Every rate here is based on the RGB size, 2048 x 2048 x 3 = 12582912 bytes, not the compressed
  // size, so the figures compare directly.
  suite_bench::report_throughput("JPEG YCbCr 2x2 encode from RGB, 2048x2048 photo, memory", double(rgb.size()),
                                 [&] { suite_bench::keep(write_jpeg(rgb)); });
  std::vector<uint8_t> file = write_jpeg(rgb);
  std::vector<uint32_t> raster(size_t{side} * side);
  suite_bench::report_throughput("JPEG YCbCr 2x2 through TIFFReadRGBAImage, 2048x2048 photo", double(rgb.size()), [&] {
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    TIFFReadRGBAImage(tif, side, side, raster.data(), 0);
    TIFFClose(tif);
    suite_bench::keep(raster[0]);
  });
  std::vector<uint8_t> strip_rgb(size_t{side} * rows * 3);
  suite_bench::report_throughput("JPEG YCbCr 2x2 strips as RGB through TIFFReadEncodedStrip", double(rgb.size()), [&] {
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    // The colour mode is not stored in the file, so each reader has to ask for RGB again before it
    // decodes.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    for (uint32_t s = 0; s < side / rows; s++) TIFFReadEncodedStrip(tif, s, strip_rgb.data(), -1);
    TIFFClose(tif);
    suite_bench::keep(strip_rgb[0]);
  });
  // The same strips straight through brisa: the tables once, then each strip to RGB rows.
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  uint32_t n = 0;
  uint8_t *t = nullptr;
  TIFFGetField(tif, TIFFTAG_JPEGTABLES, &n, &t);
  // The tables belong to the TIFF handle; they are copied because the handle is closed before they
  // are used.
  std::vector<uint8_t> tables(t, t + n);
  std::vector<std::vector<uint8_t>> strips(side / rows);
  uint32_t *counts = nullptr;
  TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
  for (uint32_t s = 0; s < strips.size(); s++) {
    strips[s].resize(counts[s]);
    TIFFReadRawStrip(tif, s, strips[s].data(), static_cast<int32_t>(counts[s]));
  }
  TIFFClose(tif);
  // Into a whole image, as an application keeps it.
  std::vector<uint8_t> out(size_t{side} * side * 3);
  suite_bench::report_throughput("brisa alone on the same strips to an RGB image", double(rgb.size()), [&] {
    jpeg_decompress d{};
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    Source src;
    src.attach(&d, tables);
    // The 0 accepts a stream that holds tables and no image. The tables stay in d, and the strips,
    // decoded with the same object, rely on them.
    jpeg_read_header(&d, 0);
    for (uint32_t s = 0; s < strips.size(); s++) {
      src.attach(&d, strips[s]);
      jpeg_read_header(&d, 1);
      d.out_color_space = JCS_RGB;
      jpeg_start_decompress(&d);
      // Sixteen rows a call, as the codec asks for them.
      while (d.output_scanline < d.output_height) {
        JSAMPROW row[16];
        // Strip s begins at image row s x 16, so the first call for strip 2 fills rows 32 to 47.
        for (uint32_t i = 0; i < 16; i++) row[i] = out.data() + (size_t{s} * rows + d.output_scanline + i) * side * 3;
        jpeg_read_scanlines(&d, row,
                            d.output_height - d.output_scanline < 16 ? d.output_height - d.output_scanline : 16);
      }
      jpeg_finish_decompress(&d);
    }
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&d));
    suite_bench::keep(out[0]);
  });
  return 0;
}
