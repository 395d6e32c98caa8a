// Encoding speed, size, quality and memory of brisa on Debian's photos (mate-backgrounds and
// ukui-wallpapers, decoded and cropped to at most 2047 x 1531), from memory into memory, on one core.
#include <malloc.h>

#include <cstring>
#include <string>

#include "suite_bench.h"
#include "support/encode_support.h"
#include "support/jpeg_support.h"

namespace {

// Loads up to twelve three-component photos once, then measures the encoder over the whole set,
// with different options for each run. report_mode times one set of options and, when asked,
// encodes again untimed for size and PSNR. main then times a transcode through the raw library
// calls and ends with the heap growth of a single-pass and a multi-pass compression, which use a
// generated row instead of photos. The speed figures depend on which photo packages are installed;
// with none, main prints a note and returns 0 before measuring anything.
std::vector<bt::Image> load_photos() {
  std::vector<bt::Image> out;
  for (const auto &path : bt::debian_photos()) {
    if (path.find("/mate/") == std::string::npos && path.find("ukui") == std::string::npos &&
        path.find("backgrounds/") == std::string::npos)
      continue;
    auto d = bt::decode(bt::read_file(path));
    // A file that does not decode or lacks three components is passed over without counting toward
    // the twelve.
    if (!d.ok || d.image.components != 3) continue;
    bt::Image img;
    // The crop keeps the top left corner. Neither limit is a multiple of 8: 2047 is 255 blocks and
    // 7 samples, 1531 is 191 blocks and 3 samples, so a photo cut to them has partial blocks at
    // its right and bottom edges.
    img.width = std::min<uint32_t>(2047, d.image.width);
    img.height = std::min<uint32_t>(1531, d.image.height);
    img.components = 3;
    img.pixels.resize((size_t)img.width * img.height * 3);
    // Rows are copied one by one because the two strides differ: the source advances by its full
    // width, the copy by the cropped width. A single memcpy would shear a photo whose width was
    // cut.
    for (uint32_t y = 0; y < img.height; y++)
      memcpy(&img.pixels[(size_t)y * img.width * 3], &d.image.pixels[(size_t)y * d.image.width * 3],
             (size_t)img.width * 3);
    out.push_back(std::move(img));
    if (out.size() == 12) break;
  }
  return out;
}

double pixels_of(const std::vector<bt::Image> &set) {
  double p = 0;
  for (auto &i : set) p += (double)i.width * i.height;
  return p;
}

// One timed call encodes the whole set, so the speed is the set's pixels over that time: twelve
// photos of 2047 x 1531 are about 37.6 million pixels, and 0.5 s per call gives about 75 Mpixel/s.
// The set must not be empty, since pixels and photo count are both divisors below; main returns
// early in that case.
void report_mode(const char *name, const std::vector<bt::Image> &set, const bt::EncodeOptions &o, bool quality) {
  double secs = suite_bench::seconds_per_call(
      [&] {
        for (auto &img : set) suite_bench::keep(bt::encode(img, o).file);
      },
      0.2, 2);
  suite_bench::report((std::string("brisa encode ") + name).c_str(), pixels_of(set) / secs / 1e6, "Mpixel/s");
  if (!quality) return;
  double bytes = 0, psnr = 0;
  for (auto &img : set) {
    auto e = bt::encode(img, o);
    bytes += e.file.size();
    psnr += bt::psnr(bt::decode(e.file).image.pixels, img.pixels);
  }
  // Size is total bits over total pixels, so large photos weigh more, while PSNR is the plain mean
  // of the photos' decibel values, so a small photo counts as much as a large one.
  suite_bench::report((std::string("brisa size ") + name).c_str(), bytes * 8 / pixels_of(set), "bit/pixel");
  suite_bench::report((std::string("brisa PSNR ") + name).c_str(), psnr / set.size(), "dB");
}

// glibc counts blocks it serves by mmap in hblkhd and not in uordblks, so both are needed: large
// image buffers would otherwise be missed.
double heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return (double)(m.uordblks + m.hblkhd);
}

// Heap beyond the caller's rows while a 6000 x 4000 image is compressed (measured at its peak: after
// the last row, before the finish frees the image pool).
double heap_of_encode(bool multi_pass, double *coef_bytes) {
  bt::Catcher catcher;
  jpeg_compress cinfo;
  bt::MemoryDestination dest;
  std::vector<uint8_t> out;
  // This holds 67,108,864 bytes. The heap figure relies on the compressed image fitting, because a
  // reallocation during the rows would be counted as the encoder's memory.
  out.reserve(64 << 20);
  std::vector<uint8_t> row(6000 * 3);
  for (size_t i = 0; i < row.size(); i++) row[i] = (uint8_t)(i * 13 % 251);
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  volatile double before = heap_in_use();
  double peak = 0;
  // A library error in the calls below comes back here and makes the result -1 instead of a byte
  // count.
  if (setjmp(catcher.jump)) return -1;
  jpeg_create_compress(&cinfo);
  cinfo.image_width = 6000;
  cinfo.image_height = 4000;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // The progression script is built for the components that jpeg_set_defaults has set up, so it
  // has to follow that call. Several scans over the same image make the compressor keep the
  // coefficients of the whole image until it finishes.
  if (multi_pass) jpeg_simple_progression(&cinfo);
  bt::use_memory_destination(&cinfo, dest, out);
  jpeg_start_compress(&cinfo, 1);
  *coef_bytes = 0;
  // The block counts are known once compression has started. They are rounded up to whole sampling
  // groups, and a block takes 64 coefficients of 2 bytes, or 128. With 2x2 luma and 1x1 chroma
  // sampling, 6000 x 4000 gives 750 x 500 plus twice 375 x 250 blocks, 562,500 in all, or 72 MB.
  for (int ci = 0; ci < cinfo.num_components; ci++)
    *coef_bytes += (double)jround_up((int32_t)cinfo.comp_info[ci].width_in_blocks, cinfo.comp_info[ci].h_samp_factor) *
                   jround_up((int32_t)cinfo.comp_info[ci].height_in_blocks, cinfo.comp_info[ci].v_samp_factor) * 128;
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  peak = heap_in_use() - before;  // the output vector was reserved before the first reading
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return peak;
}

}  // namespace

int main() {
  auto photos = load_photos();
  if (photos.empty()) {
    std::fprintf(stderr, "brisa bench: Debian's wallpaper packages are not installed\n");
    return 0;
  }
  bt::EncodeOptions q75;
  report_mode("defaults, quality 75", photos, q75, true);
  bt::EncodeOptions q90;
  q90.quality = 90;
  report_mode("defaults, quality 90", photos, q90, true);
  bt::EncodeOptions q50;
  q50.quality = 50;
  report_mode("defaults, quality 50", photos, q50, true);
  bt::EncodeOptions opt;
  opt.optimize = true;
  report_mode("optimize_coding", photos, opt, true);
  bt::EncodeOptions prog;
  prog.progressive = true;
  report_mode("simple progression", photos, prog, true);
  bt::EncodeOptions arith;
  arith.arith = true;
  report_mode("arithmetic sequential", photos, arith, true);
  bt::EncodeOptions fast;
  fast.dct_method = JDCT_IFAST;
  report_mode("dct_method 1", photos, fast, true);
  bt::EncodeOptions flt;
  flt.dct_method = JDCT_FLOAT;
  report_mode("dct_method 2", photos, flt, true);
  bt::EncodeOptions smooth;
  smooth.smoothing = 20;
  report_mode("smoothing 20", photos, smooth, false);
  // Transcoding: read the coefficients of the default files and write them again, in MB/s of input.
  {
    std::vector<std::vector<uint8_t>> files;
    double bytes = 0;
    for (auto &img : photos) {
      // The input files are made before the clock starts, so their encoding is not part of the
      // transcode figure.
      files.push_back(bt::encode(img).file);
      bytes += files.back().size();
    }
    double secs = suite_bench::seconds_per_call(
        [&] {
          for (auto &f : files) {
            bt::Catcher catcher;
            jpeg_decompress src;
            jpeg_compress dst;
            bt::MemorySource msrc;
            bt::MemoryDestination mdst;
            std::vector<uint8_t> out;
            bt::install_catcher(catcher, (j_common_ptr)&src);
            // Both objects share one error manager, so a failure on the reading or the writing
            // side reaches the same setjmp. It has to be set before the create calls, which may
            // already report errors.
            dst.err = src.err;
            if (setjmp(catcher.jump)) return;
            jpeg_create_decompress(&src);
            jpeg_create_compress(&dst);
            bt::use_memory_source(&src, msrc, f);
            jpeg_read_header(&src, 1);
            jvirt_barray_ptr *arrays = jpeg_read_coefficients(&src);
            jpeg_copy_critical_parameters(&src, &dst);
            bt::use_memory_destination(&dst, mdst, out);
            jpeg_write_coefficients(&dst, arrays);
            // The coefficient arrays belong to src, and jpeg_finish_compress is what reads them
            // out into the file. Finishing or destroying src before this would release them too
            // early.
            jpeg_finish_compress(&dst);
            jpeg_finish_decompress(&src);
            jpeg_destroy_compress(&dst);
            jpeg_destroy_decompress(&src);
            suite_bench::keep(out);
          }
        },
        0.2, 2);
    suite_bench::report("brisa transcode (read_coefficients into write_coefficients)", bytes / secs / 1e6, "MB/s");
  }
  double coef = 0;
  suite_bench::report("brisa heap, single-pass 6000x4000 compression", heap_of_encode(false, &coef) / 1e6, "MB");
  // coef is filled by the call itself, so the subtraction in the report has to come after it. What
  // remains is the progressive encoder's memory other than the coefficients.
  double multi = heap_of_encode(true, &coef);
  suite_bench::report("brisa heap, progressive 6000x4000 compression, beyond its coefficients", (multi - coef) / 1e6,
                      "MB");
  return 0;
}
