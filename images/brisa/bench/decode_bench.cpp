// Decoding speed and memory of brisa on Debian's photos (mate-backgrounds, lomiri-wallpapers,
// ukui-wallpapers), from memory, on one core: per class of file, per output option, the inverse kernels
// per block against memcpy, arithmetic against Huffman coding of the same coefficients, and the heap a
// 6000 x 4000 decode takes.
#include <malloc.h>

#include <cstring>
#include <map>
#include <string>

#include "suite_bench.h"
#include "support/jpeg_support.h"
#include "support/kernel_support.h"
#include "support/qm_writer.h"
#include "support/writer.h"

namespace {

// One file held in memory together with what its headers say. Copying it keeps width and height,
// so a re-encoded variant needs only new data to be timed against the same pixel count.
struct Photo {
  std::string path;
  std::vector<uint8_t> data;
  uint32_t width = 0, height = 0;
  bool progressive = false;
  std::string cls;
};

// Classifies a file from its own headers: process, sampling, restarts, Adobe marker.
std::string classify(const std::vector<uint8_t> &d, bool *progressive) {
  bool restart = false, adobe = false;
  std::string sampling = "other";
  *progressive = false;
  // Starts after the two-byte start marker and walks from segment to segment. It ends at the scan
  // header (0xDA), after which compressed data follows, or at the first byte that is not a marker.
  for (size_t i = 2; i + 4 < d.size();) {
    if (d[i] != 0xFF) break;
    int code = d[i + 1];
    size_t len = (d[i + 2] << 8) | d[i + 3];
    if (code == 0xDA) break;
    if (code == 0xC2) *progressive = true;
    // An interval of 0 switches restarts off, so the presence of the segment alone proves nothing.
    if (code == 0xDD) restart = ((d[i + 4] << 8) | d[i + 5]) != 0;
    if (code == 0xEE) adobe = true;
    // Extended sequential frames (0xC1) are handled like baseline ones and end up under that name.
    if ((code == 0xC0 || code == 0xC1 || code == 0xC2) && i + 12 < d.size()) {
      int n = d[i + 9];
      if (n == 1) {
        sampling = "gray";
      } else {
        // High nibble horizontal, low nibble vertical, from the first component alone: 0x21 means
        // 2 by 1 and is named 4:2:2.
        int f = d[i + 11];
        sampling = f == 0x11 ? "4:4:4" : f == 0x21 ? "4:2:2" : f == 0x22 ? "4:2:0" : "other";
      }
    }
    // The length counts its own two bytes but not the marker, hence the extra 2.
    i += 2 + len;
  }
  std::string c = (*progressive ? "progressive " : "baseline ") + sampling;
  if (restart) c += " restarts";
  if (adobe) c += " adobe";
  return c;
}

// Decodes a whole file from memory to rows; returns the pixels delivered.
double decode_once(const std::vector<uint8_t> &file, const bt::DecodeOptions &o, std::vector<uint8_t> &rows_buf) {
  bt::Catcher catcher;
  jpeg_decompress cinfo;
  bt::MemorySource src;
  // Installed before the decompressor is created, because that call can already report an error.
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  // Errors in the library jump back here. The decoder's memory is released and 0 pixels are
  // returned.
  if (setjmp(catcher.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  bt::use_memory_source(&cinfo, src, file);
  jpeg_read_header(&cinfo, 1);
  // A negative value keeps the library's own choice. The options must be set after
  // jpeg_read_header, which fills in defaults over them, and before jpeg_start_decompress, which
  // acts on them.
  if (o.out_color_space >= 0) cinfo.out_color_space = o.out_color_space;
  cinfo.scale_num = o.scale_num;
  cinfo.scale_denom = o.scale_denom;
  cinfo.dct_method = o.dct_method;
  cinfo.quantize_colors = o.quantize_colors;
  cinfo.two_pass_quantize = o.two_pass_quantize;
  cinfo.buffered_image = o.buffered_image;
  jpeg_start_decompress(&cinfo);
  size_t row_bytes = (size_t)cinfo.output_width * cinfo.output_components;
  // The caller's buffer only grows and is reused across files, which keeps repeated allocations
  // out of the timing. The row pointers are taken afterwards because resizing can move the
  // storage.
  if (rows_buf.size() < row_bytes * 16) rows_buf.resize(row_bytes * 16);
  JSAMPROW rows[16];
  for (int i = 0; i < 16; i++) rows[i] = rows_buf.data() + i * row_bytes;
  auto read_all = [&] {
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 16);
  };
  // Each round renders the full image from the scans read so far. Finishing an output pass reads
  // on to the next scan or the end of the file, which is what eventually ends the loop.
  if (o.buffered_image) {
    while (!jpeg_input_complete(&cinfo)) {
      jpeg_consume_input(&cinfo);
      jpeg_start_output(&cinfo, cinfo.input_scan_number);
      read_all();
      jpeg_finish_output(&cinfo);
    }
  } else {
    read_all();
  }
  // Taken before the decompressor is destroyed, while its fields are still valid.
  double px = (double)cinfo.output_width * cinfo.output_height;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return px;
}

// Mpixel/s (of the stored image) over a set of files.
double rate(const std::vector<const Photo *> &set, const bt::DecodeOptions &o) {
  std::vector<uint8_t> rows;
  double pixels = 0;
  // Uses the stored size even when the output is scaled down, so reduced decodes can be compared
  // with full ones. One timed call covers the whole set, so large photos weigh more.
  for (auto *p : set) pixels += (double)p->width * p->height;
  double secs = suite_bench::seconds_per_call(
      [&] {
        for (auto *p : set) decode_once(p->data, o, rows);
      },
      0.2, 3);
  return pixels / secs / 1e6;
}

// Calls the inverse transforms directly, with just the range table and the multiplier table filled
// in on otherwise zeroed structures.
void kernels() {
  jpeg_decompress cinfo{};
  JSAMPLE table[bt::kRangeTableSize];
  cinfo.sample_range_limit = bt::fill_range_limit(table);
  jpeg_component_info comp{};
  int32_t mult[64];
  float fmult[64];
  for (int i = 0; i < 64; i++) {
    mult[i] = 8;
    fmult[i] = 8;
  }
  // Room for 64 blocks side by side, each 16 samples wide and high, the size of the largest
  // kernel's output.
  static JSAMPLE out[16][16 * 64];
  JSAMPROW rows[16];
  for (int i = 0; i < 16; i++) rows[i] = out[i];
  const int BLOCKS = 4096;
  std::vector<JCOEF> coefs = bt::typical_blocks(BLOCKS);
  struct K {
    const char *name;
    inverse_DCT_method_ptr fn;
    bool is_float;
  } ks[] = {{"islow", jpeg_idct_islow, false}, {"ifast", jpeg_idct_ifast, false}, {"float", jpeg_idct_float, true},
            {"16x16", jpeg_idct_16x16, false}, {"4x4", jpeg_idct_4x4, false},     {"1x1", jpeg_idct_1x1, false}};
  for (auto &k : ks) {
    // The float kernel reads its multipliers as floats, the others as integers, so the table has
    // to match the function.
    comp.dct_table = k.is_float ? (void *)fmult : (void *)mult;
    double s = suite_bench::seconds_per_call([&] {
      // The output column cycles through 64 positions: block 63 starts at 1008 and ends at 1024,
      // the row's length, and block 64 goes back to column 0.
      for (int b = 0; b < BLOCKS; b++) k.fn(&cinfo, &comp, &coefs[b * 64], rows, (JDIMENSION)((b % 64) * 16));
      suite_bench::keep(out);
    });
    suite_bench::report((std::string("brisa idct ") + k.name).c_str(), s / BLOCKS * 1e9, "ns/block");
  }
  std::vector<JCOEF> dst(64 * BLOCKS);
  double s = suite_bench::seconds_per_call([&] {
    // 128 bytes are the 64 two-byte coefficients of a block, so this is the cost of merely moving
    // a kernel's input.
    for (int b = 0; b < BLOCKS; b++) memcpy(&dst[b * 64], &coefs[b * 64], 128);
    suite_bench::keep(dst);
  });
  suite_bench::report("brisa idct memcpy of the coefficient block", s / BLOCKS * 1e9, "ns/block");
}

// Heap growth while a decode holds all its memory (after jpeg_start_decompress).
double heap_of_decode(const std::vector<uint8_t> &file) {
  bt::Catcher catcher;
  jpeg_decompress cinfo;
  bt::MemorySource src;
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  // Large blocks are mapped, not taken from the arena: count both.
  auto in_use = [] {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  size_t before = in_use();
  if (setjmp(catcher.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  jpeg_create_decompress(&cinfo);
  bt::use_memory_source(&cinfo, src, file);
  jpeg_read_header(&cinfo, 1);
  jpeg_start_decompress(&cinfo);
  // Measured between starting and aborting, without reading any row, while the decoder still holds
  // its buffers.
  size_t during = in_use();
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return (double)(during - before);
}

}  // namespace

int main() {
  std::vector<Photo> photos;
  for (const auto &path : bt::debian_photos()) {
    Photo p;
    p.path = path;
    p.data = bt::read_file(path);
    p.cls = classify(p.data, &p.progressive);
    auto d = bt::read_coefficients(p.data);
    // Files whose coefficients cannot be read are left out, so the later sets hold decodable
    // photos with known dimensions.
    if (!d.ok) continue;
    p.width = d.width;
    p.height = d.height;
    photos.push_back(std::move(p));
  }
  if (photos.empty()) {
    std::fprintf(stderr, "brisa bench: Debian's wallpaper packages are not installed\n");
    // Missing photos are reported but count as success, so a machine without them does not fail
    // the run.
    return 0;
  }
  std::vector<const Photo *> baseline, progressive, all;
  std::map<std::string, std::vector<const Photo *>> classes;
  // Pointers into photos are collected after the vector is complete; a later push_back could move
  // the elements and leave them dangling.
  for (const auto &p : photos) {
    (p.progressive ? progressive : baseline).push_back(&p);
    all.push_back(&p);
    classes[p.cls].push_back(&p);
  }
  bt::DecodeOptions rgb;
  suite_bench::report("brisa decode baseline to RGB (aggregate)", rate(baseline, rgb), "Mpixel/s");
  if (!progressive.empty())
    suite_bench::report("brisa decode progressive to RGB (aggregate)", rate(progressive, rgb), "Mpixel/s");
  for (auto &[name, set] : classes)
    suite_bench::report(("brisa decode " + name + " (" + std::to_string(set.size()) + " files)").c_str(),
                        rate(set, rgb), "Mpixel/s");
  bt::DecodeOptions gray;
  gray.out_color_space = JCS_GRAYSCALE;
  suite_bench::report("brisa decode baseline to grayscale", rate(baseline, gray), "Mpixel/s");
  for (int m : {JDCT_IFAST, JDCT_FLOAT}) {
    bt::DecodeOptions o;
    o.dct_method = m;
    suite_bench::report(m == JDCT_IFAST ? "brisa decode baseline dct_method 1" : "brisa decode baseline dct_method 2",
                        rate(baseline, o), "Mpixel/s");
  }
  for (unsigned denom : {2u, 4u, 8u}) {
    bt::DecodeOptions o;
    // Gives 4, 2 and 1, which match the label's 1/2, 1/4 and 1/8 as long as scale_denom is 8 by
    // default.
    o.scale_num = 8 / denom;
    suite_bench::report(("brisa decode baseline at 1/" + std::to_string(denom) + " (stored pixels)").c_str(),
                        rate(baseline, o), "Mpixel/s");
  }
  if (!progressive.empty()) {
    bt::DecodeOptions o;
    o.buffered_image = 1;
    suite_bench::report("brisa decode progressive, buffered image, a pass per scan", rate(progressive, o), "Mpixel/s");
  }
  // At most four photos, shared by the quantiser runs and the re-encoding below.
  std::vector<const Photo *> few(baseline.begin(), baseline.begin() + std::min<size_t>(4, baseline.size()));
  for (int two : {0, 1}) {
    bt::DecodeOptions o;
    o.quantize_colors = 1;
    o.two_pass_quantize = two;
    suite_bench::report(
        two ? "brisa decode to 256 colours, two-pass quantiser" : "brisa decode to 256 colours, one-pass quantiser",
        rate(few, o), "Mpixel/s");
  }
  // The same coefficients, Huffman against arithmetic coding (test-side writers).
  {
    std::vector<Photo> recoded;
    for (auto *p : few) {
      auto c = bt::read_coefficients(p->data);
      Photo h = *p, a = *p;
      h.data = bt::write_jpeg(c);
      a.data = bt::write_arith_jpeg(c);
      recoded.push_back(h);
      recoded.push_back(a);
    }
    std::vector<const Photo *> hs, as;
    // The files were stored in pairs, Huffman at even and arithmetic at odd positions. The
    // addresses are taken in this second loop because the vector was still growing in the first.
    for (size_t i = 0; i < recoded.size(); i += 2) {
      hs.push_back(&recoded[i]);
      as.push_back(&recoded[i + 1]);
    }
    suite_bench::report("brisa decode sequential Huffman (same coefficients)", rate(hs, rgb), "Mpixel/s");
    suite_bench::report("brisa decode sequential arithmetic (same coefficients)", rate(as, rgb), "Mpixel/s");
  }
  kernels();
  // A 6000 x 4000 image tiled from a photo's coefficients, baseline and progressive.
  {
    auto c = bt::read_coefficients(photos[0].data);
    // A second copy is enlarged while c stays as it was, since the tiling below reads from c after
    // the blocks of big are resized.
    bt::Coefficients big = c;
    big.width = 6000;
    big.height = 4000;
    for (size_t i = 0; i < big.components.size(); i++) {
      auto &bc = big.components[i];
      const auto &sc = c.components[i];
      // Rounds up the component's share of the width. With max_h = 2, a component with h = 2 gets
      // 12015 / 16 = 750 blocks and one with h = 1 gets 6015 / 16 = 375.
      bc.width_in_blocks = (6000 * bc.h + 8 * big.max_h - 1) / (8 * big.max_h);
      bc.height_in_blocks = (4000 * bc.v + 8 * big.max_v - 1) / (8 * big.max_v);
      // Rounded up to a multiple of h, and the rows to a multiple of v, so that the units at the
      // right and bottom borders are complete: 375 blocks with h = 2 would become 376.
      bc.stride_blocks = (bc.width_in_blocks + bc.h - 1) / bc.h * bc.h;
      bc.rows_blocks = (bc.height_in_blocks + bc.v - 1) / bc.v * bc.v;
      bc.blocks.resize((size_t)bc.stride_blocks * bc.rows_blocks * 64);
      for (uint32_t y = 0; y < bc.rows_blocks; y++)
        for (uint32_t x = 0; x < bc.stride_blocks; x++)
          memcpy(&bc.blocks[((size_t)y * bc.stride_blocks + x) * 64],
                 sc.block(y % sc.rows_blocks, x % sc.stride_blocks), 128);
    }
    double coef_bytes = 0;
    // 128 bytes per block. For 4:2:0 this is 48 MB for the first component and 12 MB for each of
    // the other two.
    for (auto &bc : big.components) coef_bytes += (double)bc.stride_blocks * bc.rows_blocks * 128;
    suite_bench::report("brisa heap, baseline 6000x4000 decode", heap_of_decode(bt::write_jpeg(big)) / 1e6, "MB");
    // A progressive decode has to hold the coefficients of the whole image between scans, so their
    // size is subtracted to show what the decoder needs besides.
    suite_bench::report("brisa heap, progressive 6000x4000 decode, beyond its coefficients",
                        (heap_of_decode(bt::write_jpeg(big, {bt::Process::Progressive, 0, true})) - coef_bytes) / 1e6,
                        "MB");
  }
  return 0;
}
