// The compressor: every configuration decodes again, its entropy data reads back in a test-side Annex F
// decoder to exactly the coefficients brisa reads, the modes carry identical coefficients, suspension
// and suppressed tables behave, and marker bytes are right field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "support/encode_support.h"
#include "support/jpeg_support.h"

namespace {

// Built on the first call and shared by the tests as a constant. Neither side is a multiple of 8
// or 16 (203 is 12 * 16 + 11, 157 is 9 * 16 + 13), so the encoder has to pad partial blocks at the
// right and bottom edges. The pixels are empty when the photo packages are missing.
const bt::Image &photo() {
  static bt::Image img = bt::photo_crop(203, 157, 3);
  return img;
}
// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// be expanded in the test body itself to end the test.
#define NEED_PHOTO() \
  if (photo().pixels.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed"

// Makes an input in the given space out of RGB pixels. Spaces other than grayscale and CMYK fall
// through with the bytes unchanged, so for YCbCr the RGB samples are simply taken as YCbCr. The
// sums read from `rgb`, since `out` has already been resized.
bt::Image convert(const bt::Image &rgb, int space) {
  bt::Image out = rgb;
  if (space == JCS_GRAYSCALE) {
    out.components = 1;
    out.pixels.resize((size_t)rgb.width * rgb.height);
    for (size_t i = 0; i < out.pixels.size(); i++)
      out.pixels[i] = (uint8_t)((rgb.pixels[i * 3] * 299 + rgb.pixels[i * 3 + 1] * 587 + rgb.pixels[i * 3 + 2] * 114) /
                                1000);
  } else if (space == JCS_CMYK) {
    out.components = 4;
    out.pixels.resize((size_t)rgb.width * rgb.height * 4);
    for (size_t i = 0; i < (size_t)rgb.width * rgb.height; i++) {
      for (int c = 0; c < 3; c++) out.pixels[i * 4 + c] = (uint8_t)(255 - rgb.pixels[i * 3 + c]);
      // K is a ramp over the pixel index, unrelated to the picture: pixel 250 gets 250 and pixel
      // 251 starts again at 0. The fourth component thus carries data of its own that a mix-up of
      // channels would disturb.
      out.pixels[i * 4 + 3] = (uint8_t)(i % 251);
    }
  }
  return out;
}

// The width is checked before the blocks are read, and the row count is taken from `a`. As the
// ASSERTs return only from this helper, a mismatch is recorded as a failure while the caller
// carries on.
void expect_same_coefficients(const bt::Coefficients &a, const bt::Coefficients &b, const std::string &what) {
  ASSERT_EQ(a.components.size(), b.components.size()) << what;
  for (size_t i = 0; i < a.components.size(); i++) {
    const auto &x = a.components[i], &y = b.components[i];
    ASSERT_EQ(x.width_in_blocks, y.width_in_blocks) << what;
    for (uint32_t r = 0; r < x.height_in_blocks; r++)
      for (uint32_t c = 0; c < x.width_in_blocks; c++)
        ASSERT_EQ(0, memcmp(x.block(r, c), y.block(r, c), 128))
            << what << " component " << i << " block " << r << "," << c;
  }
}

struct Config {
  const char *name;
  int space;  // input colour space
  bt::EncodeOptions options;
  // Lowest accepted PSNR in dB against the source. Zero leaves out both the size check and the
  // quality check, for cases whose output cannot be compared with the source pixel by pixel.
  double min_psnr;
};

std::vector<Config> configs() {
  std::vector<Config> v;
  // Writes `space` into its own copy of the options, so the colour space the encoder is told and
  // the one the test converts the photo to cannot drift apart.
  auto add = [&](const char *name, int space, bt::EncodeOptions o, double psnr) {
    o.in_color_space = space;
    v.push_back({name, space, o, psnr});
  };
  bt::EncodeOptions o;
  add("defaults", JCS_RGB, o, 30);
  for (int q : {10, 50, 90, 100}) {
    bt::EncodeOptions oq;
    oq.quality = q;
    // Quality 10 scales the tables by 500 percent, so a basic entry of 99 becomes 495. Without the
    // baseline limit of 255 this value is kept, which needs 16-bit tables; the other qualities
    // stay within 8 bits.
    oq.force_baseline = q != 10;
    add(q == 10   ? "quality 10"
        : q == 50 ? "quality 50"
        : q == 90 ? "quality 90"
                  : "quality 100",
        JCS_RGB, oq, q == 10 ? 22 : 30);
  }
  bt::EncodeOptions opt;
  opt.optimize = true;
  add("optimize_coding", JCS_RGB, opt, 30);
  bt::EncodeOptions prog;
  prog.progressive = true;
  add("simple progression", JCS_RGB, prog, 30);
  // DC of all components, luminance AC 1 to 9, luminance AC 10 to 63 without its lowest bit, then
  // the AC of each chroma component. The last scan sends that missing bit (Ah 1, Al 0), so the
  // file ends with full precision. The array is static because the options that point to it are
  // used after this function has returned.
  static const jpeg_scan_entry script[] = {{3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 9, 0, 0},  {1, {0}, 10, 63, 0, 1},
                                           {1, {1}, 1, 63, 0, 0},      {1, {2}, 1, 63, 0, 0}, {1, {0}, 10, 63, 1, 0}};
  bt::EncodeOptions custom;
  custom.script = script;
  custom.num_scans = 6;
  add("custom script", JCS_RGB, custom, 30);
  bt::EncodeOptions rst;
  rst.restart_interval = 3;
  add("restart by MCUs", JCS_RGB, rst, 30);
  bt::EncodeOptions rows;
  // Counts MCU rows, which the compressor turns into MCUs. With MCUs 16 pixels wide, 203 pixels
  // make 13 MCUs across, so two rows give an interval of 26.
  rows.restart_in_rows = 2;
  add("restart by rows", JCS_RGB, rows, 30);
  add("grayscale", JCS_GRAYSCALE, bt::EncodeOptions(), 30);
  bt::EncodeOptions rgb;
  rgb.jpeg_color_space = JCS_RGB;
  add("RGB", JCS_RGB, rgb, 30);
  add("CMYK", JCS_CMYK, bt::EncodeOptions(), 30);
  bt::EncodeOptions ycck;
  ycck.jpeg_color_space = JCS_YCCK;
  add("YCCK", JCS_CMYK, ycck, 30);
  const std::pair<const char *, std::pair<int, int>> samplings[] = {{"sampling 1x1", {1, 1}},
                                                                    {"sampling 2x1", {2, 1}},
                                                                    {"sampling 1x2", {1, 2}},
                                                                    {"sampling 2x2", {2, 2}},
                                                                    {"sampling 4x1", {4, 1}}};
  for (const auto &s : samplings) {
    bt::EncodeOptions os;
    // Only the first component's factors vary; the other two stay at 1x1, so 4x1 stores them at a
    // quarter of the width. The largest MCU here is 4 + 1 + 1 = 6 blocks, below the limit of 10.
    os.sampling = {s.second, {1, 1}, {1, 1}};
    add(s.first, JCS_RGB, os, 30);
    bt::EncodeOptions plain = os;
    // The same sampling with the plain down-sampling filter, which is allowed 1 dB more loss.
    plain.fancy_downsampling = false;
    static std::vector<std::string> names;
    names.push_back(std::string(s.first) + " down-sampled");
    add(names.back().c_str(), JCS_RGB, plain, 29);
  }
  bt::EncodeOptions smooth;
  // Smoothing filters the source before it is coded, so the result is further from the original
  // pixels and the bound is lower.
  smooth.smoothing = 30;
  add("smoothing", JCS_RGB, smooth, 28);
  bt::EncodeOptions smooth11 = smooth;
  smooth11.sampling = {{1, 1}, {1, 1}, {1, 1}};
  add("smoothing full size", JCS_RGB, smooth11, 28);
  bt::EncodeOptions half;
  // A scaled file decodes to other dimensions than the source, hence the bound of 0 for this case
  // and the next: they have to decode, without a comparison of pixels.
  half.scale_num = 1;
  half.scale_denom = 2;
  add("scale 1/2", JCS_RGB, half, 0);
  bt::EncodeOptions twice;
  twice.scale_num = 2;
  add("scale 2/1", JCS_RGB, twice, 0);
  bt::EncodeOptions raw;
  raw.in_color_space = JCS_YCbCr;
  raw.raw_data = true;
  add("raw data", JCS_YCbCr, raw, 0);
  bt::EncodeOptions fast;
  fast.dct_method = JDCT_IFAST;
  add("dct_method 1", JCS_RGB, fast, 29);
  bt::EncodeOptions flt;
  flt.dct_method = JDCT_FLOAT;
  add("dct_method 2", JCS_RGB, flt, 30);
  return v;
}

// Checks each file in two ways: the library decodes it without warnings and close to the source,
// and for sequential Huffman files an independent decoder must find the same coefficients as the
// library's reader. An encoder and decoder that shared the same mistake would pass the first check
// but not the second.
TEST(Compress, EveryConfigurationDecodesAndItsHuffmanDataReadsBackExactly) {
  NEED_PHOTO();
  for (const auto &cfg : configs()) {
    bt::Image src = convert(photo(), cfg.space);
    auto e = bt::encode(src, cfg.options);
    ASSERT_TRUE(e.ok) << cfg.name << ": " << e.message;
    bt::DecodeOptions o;
    // The default output would be converted to RGB, while this input was handed over as YCbCr.
    if (cfg.space == JCS_YCbCr) o.out_color_space = JCS_YCbCr;
    auto d = bt::decode(e.file, o);
    ASSERT_TRUE(d.ok) << cfg.name << ": " << d.message;
    EXPECT_TRUE(d.warnings.empty()) << cfg.name;
    if (cfg.min_psnr > 0) {
      ASSERT_EQ(d.image.pixels.size(), src.pixels.size()) << cfg.name;
      EXPECT_GE(bt::psnr(d.image.pixels, src.pixels), cfg.min_psnr) << cfg.name;
    }
    auto coefs = bt::read_coefficients(e.file);
    ASSERT_TRUE(coefs.ok) << cfg.name;
    // The test-side decoder is used for sequential Huffman data only. Progressive, scripted and
    // arithmetic-coded files are covered by the decode above.
    bool sequential_huffman = !cfg.options.progressive && !cfg.options.script && !cfg.options.arith;
    if (sequential_huffman) {
      auto f = bt::annex_f_decode(e.file);
      ASSERT_TRUE(f.ok) << cfg.name << ": " << f.error;
      for (size_t c = 0; c < coefs.components.size(); c++) {
        const auto &comp = coefs.components[c];
        // The test-side decoder keeps each component as one flat array with `stride_blocks` blocks
        // to a row. With a stride of 26, block 2 of row 1 begins at (26 + 2) * 64 = 1792. Indexing
        // by the width instead would drift by the padding blocks of every row. The padding itself
        // is not compared.
        uint32_t pw = comp.stride_blocks;
        for (uint32_t r = 0; r < comp.height_in_blocks; r++)
          for (uint32_t x = 0; x < comp.width_in_blocks; x++)
            ASSERT_EQ(0, memcmp(comp.block(r, x), &f.components[c][((size_t)r * pw + x) * 64], 128))
                << cfg.name << " component " << c;
      }
    }
  }
}

// Entropy coding comes after the transform and quantisation and loses nothing. With everything
// else at its defaults, each mode must therefore give back the very coefficients of the plain
// file, and a difference points to the entropy coder or its reader.
TEST(Compress, ModesCarryTheSameCoefficients) {
  NEED_PHOTO();
  auto base = bt::read_coefficients(bt::encode(photo()).file);
  ASSERT_TRUE(base.ok);
  struct Mode {
    const char *name;
    bt::EncodeOptions o;
  } modes[4];
  modes[0].name = "optimize_coding";
  modes[0].o.optimize = true;
  modes[1].name = "simple progression";
  modes[1].o.progressive = true;
  modes[2].name = "arithmetic sequential";
  modes[2].o.arith = true;
  // Restarts reset the arithmetic coder's statistics and DC predictions, so this mode covers that
  // path too.
  modes[2].o.restart_interval = 5;
  modes[3].name = "arithmetic progressive";
  modes[3].o.arith = true;
  modes[3].o.progressive = true;
  for (auto &m : modes) {
    auto e = bt::encode(photo(), m.o);
    ASSERT_TRUE(e.ok) << m.name << ": " << e.message;
    auto c = bt::read_coefficients(e.file);
    ASSERT_TRUE(c.ok) << m.name;
    expect_same_coefficients(c, base, m.name);
  }
}

// Copies coefficients from a decompressor to a compressor without going through pixels. All four
// pairings of Huffman or arithmetic output with sequential or progressive files have to keep them
// bit for bit; the input is Huffman-coded each time.
TEST(Compress, TranscodingKeepsEveryCoefficient) {
  NEED_PHOTO();
  for (bool arith : {false, true}) {
    for (bool prog : {false, true}) {
      bt::EncodeOptions o;
      o.progressive = prog;
      auto original = bt::encode(photo(), o).file;
      // Read the coefficients and write them again.
      bt::Catcher *catcher = new bt::Catcher;
      jpeg_decompress src;
      jpeg_compress dst;
      bt::MemorySource msrc;
      bt::MemoryDestination mdst;
      std::vector<uint8_t> out;
      bt::install_catcher(*catcher, (j_common_ptr)&src);
      // Both objects share one error manager, so a failure in either jumps to the same place. It
      // has to be set before the create calls, which may already report errors.
      dst.err = src.err;
      ASSERT_EQ(setjmp(catcher->jump), 0) << catcher->message;
      jpeg_create_decompress(&src);
      jpeg_create_compress(&dst);
      bt::use_memory_source(&src, msrc, original);
      jpeg_read_header(&src, 1);
      // The arrays belong to the decompressor. It must stay unfinished and undestroyed until the
      // compressor is done with them.
      jvirt_barray_ptr *arrays = jpeg_read_coefficients(&src);
      jpeg_copy_critical_parameters(&src, &dst);
      // Set after the critical parameters have been copied, because that call first puts the
      // destination back to its defaults. The progression also needs the component count that the
      // copy brings.
      dst.arith_code = arith;
      if (prog) jpeg_simple_progression(&dst);
      bt::use_memory_destination(&dst, mdst, out);
      // This only starts the output. The coefficients are read and coded in jpeg_finish_compress,
      // so that call has to come before the source is finished.
      jpeg_write_coefficients(&dst, arrays);
      jpeg_finish_compress(&dst);
      jpeg_finish_decompress(&src);
      jpeg_destroy_compress(&dst);
      jpeg_destroy_decompress(&src);
      // Last, since destroying the two objects may still go through the error manager.
      delete catcher;
      auto a = bt::read_coefficients(original), b = bt::read_coefficients(out);
      ASSERT_TRUE(a.ok && b.ok);
      expect_same_coefficients(a, b, arith ? "arithmetic transcode" : "Huffman transcode");
    }
  }
}

// A destination that refuses buffers makes the compressor suspend and be called again. Comparing
// the bytes with an undisturbed run shows whether anything was lost or sent twice. The row counts
// change where the calls fall: 1 and 16 divide evenly into 16-line groups, while 5 crosses their
// borders.
TEST(Compress, RefusingDestinationGivesTheSameBytes) {
  NEED_PHOTO();
  for (int rows : {1, 5, 16}) {
    bt::EncodeOptions plain;
    plain.rows_per_call = (JDIMENSION)rows;
    auto a = bt::encode(photo(), plain);
    bt::EncodeOptions refusing = plain;
    refusing.refuse_seed = 12345;
    auto b = bt::encode(photo(), refusing);
    ASSERT_TRUE(a.ok && b.ok) << b.message;
    // Without this the comparison could pass with no suspension having taken place.
    EXPECT_GT(b.refusals, 0);
    EXPECT_EQ(a.file, b.file) << rows << " rows per call";
  }
  bt::EncodeOptions raw;
  raw.in_color_space = JCS_YCbCr;
  raw.raw_data = true;
  auto a = bt::encode(photo(), raw);
  // Set only after the reference file has been made, so both runs share all other options.
  raw.refuse_seed = 99;
  auto b = bt::encode(photo(), raw);
  ASSERT_TRUE(a.ok && b.ok) << b.message;
  EXPECT_EQ(a.file, b.file);
}

// Noise makes MCUs of several hundred bytes: the destination takes a buffer in the middle of an MCU and
// refuses the next, and the retried MCU must not send again what was taken.
TEST(Compress, RefusalInsideAnMcuGivesTheSameBytes) {
  bt::Image img;
  img.width = 97;
  img.height = 45;
  img.components = 3;
  // A fixed seed gives the same pixels on each run, so a failing case can be repeated.
  std::mt19937 rng(5);
  for (size_t i = 0; i < (size_t)img.width * img.height * 3; i++) img.pixels.push_back((uint8_t)rng());
  struct Case {
    JDIMENSION rows;
    unsigned restart_interval;
    uint32_t seed;
    size_t buffer_size;  // 0: the refusing destination's 64 bytes
  };
  // The last two cases use buffers of 1 and 5 bytes. With a single byte even a two-byte marker
  // cannot fit in one buffer, and an interval of 1 puts a restart between all neighbouring MCUs,
  // so refusals also fall around restart markers.
  for (const Case &c : {Case{16, 0, 7, 0}, Case{1, 0, 12345, 0}, Case{5, 2, 99, 0}, Case{16, 1, 3, 0},
                        Case{16, 0, 7, 1}, Case{3, 1, 11, 5}}) {
    bt::EncodeOptions plain;
    plain.rows_per_call = c.rows;
    plain.restart_interval = c.restart_interval;
    auto a = bt::encode(img, plain);
    bt::EncodeOptions refusing = plain;
    refusing.refuse_seed = c.seed;
    refusing.buffer_size = c.buffer_size;
    auto b = bt::encode(img, refusing);
    ASSERT_TRUE(a.ok && b.ok) << b.message;
    EXPECT_GT(b.refusals, 0);
    EXPECT_EQ(a.file, b.file) << c.rows << " rows per call, restart interval " << c.restart_interval << ", buffer "
                              << c.buffer_size;
  }
}

// Splits a file into its marker segments: (code, payload).
std::vector<std::pair<int, std::vector<uint8_t>>> segments(const std::vector<uint8_t> &f) {
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  // Starts behind SOI, which is therefore missing from the result.
  size_t i = 2;
  while (i + 1 < f.size()) {
    if (f[i] != 0xFF) {
      i++;
      continue;
    }
    int code = f[i + 1];
    // FF 00 is a data byte with its stuffing, and D0 to D7 are restart markers. Neither has a
    // length field, so reading one here would send the walk to a wrong place.
    if (code == 0x00 || code == 0xFF || (code >= 0xD0 && code <= 0xD7)) {
      i += 2;
      continue;
    }
    if (code == 0xD9) {
      out.push_back({code, {}});
      break;
    }
    // The length counts its own two bytes but not the marker. A length of 67 gives 65 bytes of
    // payload, and the walk moves on by 69. After SOS this skips just the scan header; the entropy
    // data is then passed byte by byte.
    size_t len = (f[i + 2] << 8) | f[i + 3];
    out.push_back({code, std::vector<uint8_t>(f.begin() + i + 4, f.begin() + i + 2 + len)});
    i += 2 + len;
  }
  return out;
}

std::vector<int> codes(const std::vector<uint8_t> &f) {
  std::vector<int> c;
  for (auto &s : segments(f)) c.push_back(s.first);
  return c;
}

TEST(Markers, DefaultsWriteJfifTwoTablesSof0FourDhtAndNoDri) {
  NEED_PHOTO();
  auto f = bt::encode(photo()).file;
  EXPECT_EQ(codes(f), (std::vector<int>{0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
  auto s = segments(f);
  // The identifier with its zero byte, version 1.1, density unit 0 with a density of 1 by 1, and a
  // thumbnail of 0 by 0.
  EXPECT_EQ(s[0].second, (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  // One byte for precision and table number, then 64 one-byte entries.
  EXPECT_EQ(s[1].second.size(), 65u);
  EXPECT_EQ(s[1].second[0], 0);
  EXPECT_EQ(s[1].second[1], 8);  // luminance 16 at quality 75
  // Three components as pairs of identifier and tables, where 0x11 means DC table 1 and AC table
  // 1, then the full band 0 to 63 and a zero for successive approximation.
  EXPECT_EQ(s[8].second, (std::vector<uint8_t>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
}

TEST(Markers, ChoicesOfFrameAndTables) {
  NEED_PHOTO();
  bt::EncodeOptions q10;
  q10.quality = 10;
  q10.force_baseline = false;
  auto e = bt::encode(photo(), q10);
  auto s = segments(e.file);
  EXPECT_EQ(s[1].first, 0xDB);
  EXPECT_EQ(s[1].second.size(), 129u);  // 16-bit table
  // The high half is the precision, 1 for 16-bit entries, and the low half is table number 0. The
  // size above follows from it: 1 + 64 * 2 = 129.
  EXPECT_EQ(s[1].second[0], 0x10);
  EXPECT_NE(std::find(codes(e.file).begin(), codes(e.file).end(), 0xC1), codes(e.file).end());
  bt::Encoded traced;
  {
    bt::EncodeOptions o = q10;
    o.setup = [](j_compress_ptr c) { c->err->trace_level = 0; };
    traced = bt::encode(photo(), o);
    EXPECT_NE(std::find(traced.traces.begin(), traced.traces.end(), JTRC_16BIT_TABLES), traced.traces.end());
  }
  bt::EncodeOptions prog;
  prog.progressive = true;
  auto pc = codes(bt::encode(photo(), prog).file);
  EXPECT_NE(std::find(pc.begin(), pc.end(), 0xC2), pc.end());
  bt::EncodeOptions ar;
  ar.arith = true;
  auto ac = codes(bt::encode(photo(), ar).file);
  EXPECT_NE(std::find(ac.begin(), ac.end(), 0xC9), ac.end());
  // Arithmetic coding has no Huffman tables to send; its conditioning travels in DAC instead, once
  // for this single scan and once per scan in the progressive file below.
  EXPECT_EQ(std::count(ac.begin(), ac.end(), 0xC4), 0);
  EXPECT_EQ(std::count(ac.begin(), ac.end(), 0xCC), 1);
  ar.progressive = true;
  auto apc = codes(bt::encode(photo(), ar).file);
  EXPECT_NE(std::find(apc.begin(), apc.end(), 0xCA), apc.end());
  EXPECT_EQ(std::count(apc.begin(), apc.end(), 0xCC), std::count(apc.begin(), apc.end(), 0xDA));
  // Tables 2 and 3 in a Huffman sequential file give SOF1.
  bt::EncodeOptions t2;
  t2.setup = [](j_compress_ptr c) {
    // Slot 2 has no table yet, so one is allocated and filled from table 1. Baseline allows only
    // table numbers 0 and 1, and the reference from component 1 is what forces the other frame
    // type.
    c->dc_huff_tables[2] = jpeg_alloc_huff_table((j_common_ptr)c);
    *c->dc_huff_tables[2] = *c->dc_huff_tables[1];
    c->comp_info[1].dc_tbl_no = 2;
  };
  auto t2c = codes(bt::encode(photo(), t2).file);
  EXPECT_NE(std::find(t2c.begin(), t2c.end(), 0xC1), t2c.end());
  // RGB: Adobe with transform 0 and no JFIF; YCCK: transform 2.
  bt::EncodeOptions rgb;
  rgb.jpeg_color_space = JCS_RGB;
  auto rs = segments(bt::encode(photo(), rgb).file);
  EXPECT_EQ(rs[0].first, 0xEE);
  EXPECT_EQ(rs[0].second, (std::vector<uint8_t>{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0}));
  bt::EncodeOptions ycck;
  ycck.in_color_space = JCS_CMYK;
  ycck.jpeg_color_space = JCS_YCCK;
  auto ys = segments(bt::encode(convert(photo(), JCS_CMYK), ycck).file);
  // The payload is 12 bytes: five letters, a two-byte version, two two-byte flag fields and, at
  // index 11, the transform.
  EXPECT_EQ(ys[0].second[11], 2);
}

// Progressive Huffman: DC tables before DC first scans, none before DC refinements, AC tables before AC
// scans; the SOS table byte names only the table kind the scan uses (none for a DC refinement).
TEST(Markers, TablesAndSosBytesPerScanKind) {
  NEED_PHOTO();
  bt::EncodeOptions o;
  o.progressive = true;
  auto segs = segments(bt::encode(photo(), o).file);
  // The tables seen since the last scan, by the first byte of each DHT payload: class in the high
  // half (0 for DC, 1 for AC), number in the low half. They are judged once the SOS tells which
  // kind of scan they were for, and then cleared.
  std::vector<int> pending_dht;
  int scans = 0;
  for (auto &seg : segs) {
    if (seg.first == 0xC4) {
      pending_dht.push_back(seg.second[0]);
    } else if (seg.first == 0xDA) {
      const auto &p = seg.second;
      int n = p[0];
      // After the count come `n` pairs, then Ss, Se and the byte with Ah and Al. For three
      // components Ss is at index 7 and Ah at index 9. The table byte of component `k` is at 2 + 2
      // * k.
      int ss = p[1 + 2 * n], ah = p[3 + 2 * n] >> 4;
      for (int k = 0; k < n; k++) {
        int tables = p[2 + 2 * k];
        if (ss == 0) {
          // The low half names the AC table, the high half the DC table.
          EXPECT_EQ(tables & 15, 0);
          if (ah) {
            EXPECT_EQ(tables, 0);
          }
        } else {
          EXPECT_EQ(tables >> 4, 0);
        }
      }
      for (int t : pending_dht) {
        if (ss == 0) {
          EXPECT_LT(t, 0x10) << "scan " << scans;
        } else {
          EXPECT_GE(t, 0x10) << "scan " << scans;
        }
      }
      if (ss == 0 && ah) {
        EXPECT_TRUE(pending_dht.empty()) << "scan " << scans;
      }
      pending_dht.clear();
      scans++;
    }
  }
  EXPECT_EQ(scans, 10);
}

TEST(Markers, DriOnlyWhenTheIntervalChanges) {
  NEED_PHOTO();
  bt::EncodeOptions o;
  o.progressive = true;
  o.restart_in_rows = 1;  // a different interval per scan kind (MCUs across differ)
  auto c = codes(bt::encode(photo(), o).file);
  int dri = (int)std::count(c.begin(), c.end(), 0xDD);
  // At 2x2 sampling this photo is 13 MCUs across in an interleaved scan and 26 blocks across in a
  // luminance scan, so the interval changes at least once after it is first set. Neighbouring
  // scans with the same interval need no new DRI, which keeps the count below the number of scans.
  EXPECT_GE(dri, 2);
  EXPECT_LT(dri, (int)std::count(c.begin(), c.end(), 0xDA));
}

TEST(Markers, TablesOnlyAndSuppressedTables) {
  bt::Catcher catcher;
  jpeg_compress cinfo;
  bt::MemoryDestination dest;
  std::vector<uint8_t> out1, out2, out3;
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  ASSERT_EQ(setjmp(catcher.jump), 0) << catcher.message;
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  bt::use_memory_destination(&cinfo, dest, out1);
  jpeg_write_tables(&cinfo);
  EXPECT_EQ(codes(out1), (std::vector<int>{0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xD9}));
  // The first call marked every table as sent, so the second has only SOI and EOI left to write.
  bt::use_memory_destination(&cinfo, dest, out2);
  jpeg_write_tables(&cinfo);
  EXPECT_EQ(out2, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
  // An image after the tables: an abbreviated stream without DQT and DHT.
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  bt::use_memory_destination(&cinfo, dest, out3);
  // The 0 keeps the sent marks. A 1 would clear them and write all tables into this stream again.
  jpeg_start_compress(&cinfo, 0);
  std::vector<uint8_t> row(48, 128);
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < 16) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  auto c3 = codes(out3);
  EXPECT_EQ(std::count(c3.begin(), c3.end(), 0xDB), 0);
  EXPECT_EQ(std::count(c3.begin(), c3.end(), 0xC4), 0);
  jpeg_destroy_compress(&cinfo);
  // The abbreviated image decodes after the tables-only stream, on one decompressor.
  bt::Catcher dc;
  jpeg_decompress d;
  bt::MemorySource s1, s2;
  bt::install_catcher(dc, (j_common_ptr)&d);
  ASSERT_EQ(setjmp(dc.jump), 0) << dc.message;
  jpeg_create_decompress(&d);
  bt::use_memory_source(&d, s1, out1);
  // With 0 a stream without an image is a valid result; with 1 it would be an error.
  EXPECT_EQ(jpeg_read_header(&d, 0), JPEG_HEADER_TABLES_ONLY);
  // Has to be the same decompressor: the tables read from the first stream stay in the object, and
  // the second stream brings none.
  bt::use_memory_source(&d, s2, out3);
  EXPECT_EQ(jpeg_read_header(&d, 1), JPEG_HEADER_OK);
  jpeg_start_decompress(&d);
  std::vector<uint8_t> orow(48);
  JSAMPROW orows[1] = {orow.data()};
  while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, orows, 1);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  EXPECT_NEAR(orow[0], 128, 2);
}

// The segment's 16-bit length includes its own two bytes: 65533 + 2 = 65535 is the largest that
// fits, and one byte more gives 65536.
TEST(Markers, CallerMarkerLengths) {
  std::vector<uint8_t> data(65534, 0x5A);
  for (unsigned len : {65533u, 65534u}) {
    bt::Catcher catcher;
    jpeg_compress cinfo;
    bt::MemoryDestination dest;
    std::vector<uint8_t> out;
    bt::install_catcher(catcher, (j_common_ptr)&cinfo);
    if (setjmp(catcher.jump) == 0) {
      jpeg_create_compress(&cinfo);
      cinfo.in_color_space = JCS_GRAYSCALE;
      cinfo.input_components = 1;
      cinfo.image_width = cinfo.image_height = 8;
      jpeg_set_defaults(&cinfo);
      bt::use_memory_destination(&cinfo, dest, out);
      jpeg_start_compress(&cinfo, 1);
      jpeg_write_marker(&cinfo, 0xE1, data.data(), len);
      // Reached only if none of the calls above jumped out, so a code of 0 afterwards means that
      // all of them succeeded.
      catcher.code = 0;
    }
    EXPECT_EQ(catcher.code, len == 65533 ? 0 : JERR_BAD_LENGTH) << len;
    jpeg_destroy_compress(&cinfo);
  }
}

// Caller errors, each with its code.
TEST(CompressErrors, TableOfCases) {
  // `setup` runs after the defaults are in place and can override them, then `run` makes the
  // calls. A `code` of 0 means that the case has to succeed.
  struct Case {
    const char *name;
    uint32_t width, height;
    std::function<void(j_compress_ptr)> setup;
    std::function<void(j_compress_ptr)> run;
    int code;
  };
  std::vector<std::unique_ptr<std::vector<jpeg_scan_entry>>> scripts;  // kept for the test's life
  auto scan_script = [&scripts](std::vector<jpeg_scan_entry> s) {
    size_t count = s.size();
    // The count is taken first, so an empty script keeps its 0 scans while `data()` still points
    // to an entry. A null pointer would mean that no script was given, which is not the case under
    // test.
    if (s.empty()) s.resize(1);
    scripts.push_back(std::make_unique<std::vector<jpeg_scan_entry>>(std::move(s)));
    jpeg_scan_entry *entries = scripts.back()->data();
    // Captures just a pointer and a number, so nothing needs destroying when an error jumps out.
    return [entries, count](j_compress_ptr c) {
      c->scan_script = entries;
      c->num_scans = (int)count;
    };
  };
  // No object with a destructor may be alive when the library's error jumps back: plain arrays.
  static uint8_t row_buffer[16 * 3];
  memset(row_buffer, 100, sizeof(row_buffer));
  auto cycle = [](j_compress_ptr c) {
    jpeg_start_compress(c, 1);
    JSAMPROW rows[1] = {row_buffer};
    while (c->next_scanline < c->image_height) jpeg_write_scanlines(c, rows, 1);
    jpeg_finish_compress(c);
  };
  auto none = [](j_compress_ptr) {};
  std::vector<Case> cases = {
      {"write_scanlines before start", 16, 16, none, [](j_compress_ptr c) { jpeg_write_scanlines(c, nullptr, 1); },
       JERR_BAD_STATE},
      {"finish before start", 16, 16, none, [](j_compress_ptr c) { jpeg_finish_compress(c); }, JERR_BAD_STATE},
      {"set_defaults while scanning", 16, 16, none,
       [](j_compress_ptr c) {
         jpeg_start_compress(c, 1);
         jpeg_set_defaults(c);
       },
       JERR_BAD_STATE},
      {"write_raw_data while scanning", 16, 16, none,
       [](j_compress_ptr c) {
         jpeg_start_compress(c, 1);
         jpeg_write_raw_data(c, nullptr, 16);
       },
       JERR_BAD_STATE},
      {"marker after a scanline", 16, 16, none,
       [](j_compress_ptr c) {
         jpeg_start_compress(c, 1);
         JSAMPROW rows[1] = {row_buffer};
         jpeg_write_scanlines(c, rows, 1);
         jpeg_write_marker(c, 0xE1, row_buffer, 4);
       },
       JERR_BAD_STATE},
      {"too few scanlines", 16, 16, none,
       [](j_compress_ptr c) {
         jpeg_start_compress(c, 1);
         jpeg_finish_compress(c);
       },
       JERR_TOO_LITTLE_DATA},
      {"script: no scans", 16, 16, scan_script({}), cycle, JERR_BAD_SCAN_SCRIPT},
      {"script: component twice", 16, 16, scan_script({{3, {0, 1, 2}, 0, 63, 0, 0}, {1, {0}, 0, 63, 0, 0}}), cycle,
       JERR_BAD_SCAN_SCRIPT},
      {"script: component missing", 16, 16, scan_script({{2, {0, 1}, 0, 63, 0, 0}}), cycle, JERR_MISSING_DATA},
      {"script: indices not ascending", 16, 16, scan_script({{2, {1, 0}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}}), cycle,
       JERR_BAD_SCAN_SCRIPT},
      {"script: five components", 16, 16, scan_script({{5, {0, 1, 2, 3}, 0, 63, 0, 0}}), cycle, JERR_COMPONENT_COUNT},
      {"script: second DC first", 16, 16, scan_script({{3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 0, 0, 0, 0}}), cycle,
       JERR_BAD_PROG_SCRIPT},
      {"script: AC before DC", 16, 16, scan_script({{1, {0}, 1, 63, 0, 0}, {3, {0, 1, 2}, 0, 0, 0, 0}}), cycle,
       JERR_BAD_PROG_SCRIPT},
      {"script: AC of two components", 16, 16, scan_script({{3, {0, 1, 2}, 0, 0, 0, 0}, {2, {0, 1}, 1, 63, 0, 0}}),
       cycle, JERR_BAD_PROG_SCRIPT},
      {"script: DC and AC mixed", 16, 16, scan_script({{3, {0, 1, 2}, 0, 5, 0, 0}}), cycle, JERR_BAD_PROG_SCRIPT},
      {"script: Al 11", 16, 16, scan_script({{3, {0, 1, 2}, 0, 0, 0, 11}}), cycle, JERR_BAD_PROG_SCRIPT},
      {"script: refinement skips a bit", 16, 16, scan_script({{3, {0, 1, 2}, 0, 0, 0, 2}, {3, {0, 1, 2}, 0, 0, 2, 0}}),
       cycle, JERR_BAD_PROG_SCRIPT},
      {"sampling 3x1 against 2x1", 16, 16,
       [](j_compress_ptr c) {
         // Scaling from 3 to 2 is not a whole ratio, so the second component cannot be
         // down-sampled by an integer step.
         c->comp_info[0].h_samp_factor = 3;
         c->comp_info[0].v_samp_factor = 1;
         c->comp_info[1].h_samp_factor = 2;
         c->comp_info[1].v_samp_factor = 1;
       },
       cycle, JERR_FRACT_SAMPLE_NOTIMPL},
      {"ccir601_sampling", 16, 16, [](j_compress_ptr c) { c->ccir601_sampling = 1; }, cycle, JERR_CCIR601_NOTIMPL},
      {"width 65501", 65501, 8, none, [](j_compress_ptr c) { jpeg_start_compress(c, 1); }, JERR_IMAGE_TOO_BIG},
      {"width 2^29 at 8/1", 1u << 29, 8, [](j_compress_ptr c) { c->scale_num = 8; },
       [](j_compress_ptr c) { jpeg_calc_jpeg_dimensions(c); }, JERR_IMAGE_TOO_BIG},
      {"12 blocks per MCU", 16, 16,
       [](j_compress_ptr c) {
         // Three components of 2 * 2 blocks make 12, above the limit of 10 blocks in an MCU.
         for (int i = 0; i < 3; i++) c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 2;
       },
       cycle, JERR_BAD_MCU_SIZE},
      {"raw buffer short", 16, 16, [](j_compress_ptr c) { c->raw_data_in = 1; },
       [](j_compress_ptr c) {
         jpeg_start_compress(c, 1);
         // Raw data is taken by whole MCU rows. With a vertical factor of 2 that is 2 * 8 = 16
         // lines, so 15 is one too few.
         jpeg_write_raw_data(c, nullptr, 15);
       },
       JERR_BUFFER_SIZE},
      // A DRI segment holds the interval in 16 bits: a larger one would lose every restart marker's meaning.
      {"restart interval 65535", 16, 16, [](j_compress_ptr c) { c->restart_interval = 65535; }, cycle, 0},
      {"restart interval 65536", 16, 16, [](j_compress_ptr c) { c->restart_interval = 65536; }, cycle, JERR_BAD_LENGTH},
      {"restart interval 2^32-1", 16, 16, [](j_compress_ptr c) { c->restart_interval = 0xFFFFFFFFu; }, cycle,
       JERR_BAD_LENGTH},
      {"DQT index 4", 16, 16, none,
       [](j_compress_ptr c) {
         // There are four table slots, 0 to 3, so 4 is the first number out of range.
         static const unsigned q[64] = {1};
         jpeg_add_quant_table(c, 4, q, 100, 1);
       },
       JERR_DQT_INDEX},
  };
  for (const auto &tc : cases) {
    bt::Catcher catcher;
    jpeg_compress cinfo;
    bt::MemoryDestination dest;
    std::vector<uint8_t> out;
    bt::install_catcher(catcher, (j_common_ptr)&cinfo);
    if (setjmp(catcher.jump) == 0) {
      jpeg_create_compress(&cinfo);
      cinfo.image_width = tc.width;
      cinfo.image_height = tc.height;
      cinfo.input_components = 3;
      cinfo.in_color_space = JCS_RGB;
      // Before `setup`, because the defaults would overwrite what a case has changed, and after
      // the input colour space, from which they are derived.
      jpeg_set_defaults(&cinfo);
      bt::use_memory_destination(&cinfo, dest, out);
      tc.setup(&cinfo);
      tc.run(&cinfo);
      catcher.code = 0;
    }
    EXPECT_EQ(catcher.code, tc.code) << tc.name << ": " << catcher.message;
    // Runs on both paths, after success and after a jump.
    jpeg_destroy_compress(&cinfo);
  }
}

TEST(CompressErrors, WidthLimitHoldsAfterScaling) {
  // 65501 wide at 1/2 is 32751: accepted.
  bt::Catcher catcher;
  jpeg_compress cinfo;
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  ASSERT_EQ(setjmp(catcher.jump), 0) << catcher.message;
  jpeg_create_compress(&cinfo);
  cinfo.image_width = 65501;
  cinfo.image_height = 8;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 2;
  // The limit of 65500 applies to the size that is coded, not to the input. Half of 65501 is
  // 32750.5, rounded up to 32751.
  jpeg_calc_jpeg_dimensions(&cinfo);
  EXPECT_EQ(cinfo.jpeg_width, 32751u);
  jpeg_destroy_compress(&cinfo);
}

// Checks the rule for qualities: below 50 the percentage is 5000 / quality, from 50 up it is 200 -
// 2 * quality. So 75 gives 50 and 100 gives 0, while 0 is treated as 1 and gives 5000.
TEST(Params, QuantTablesQualityAndProgression) {
  bt::Catcher catcher;
  jpeg_compress cinfo;
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  ASSERT_EQ(setjmp(catcher.jump), 0) << catcher.message;
  jpeg_create_compress(&cinfo);
  EXPECT_EQ(jpeg_quality_scaling(75), 50);
  EXPECT_EQ(jpeg_quality_scaling(1), 5000);
  EXPECT_EQ(jpeg_quality_scaling(0), 5000);
  EXPECT_EQ(jpeg_quality_scaling(100), 0);
  cinfo.in_color_space = JCS_GRAYSCALE;
  cinfo.input_components = 1;
  jpeg_set_defaults(&cinfo);
  // (16 * 50 + 50) / 100 = 8.
  EXPECT_EQ(cinfo.quant_tables[0]->quant_values[0], 8);
  jpeg_set_quality(&cinfo, 100, 1);
  // At 0 percent every entry would come out as 0, which cannot divide a coefficient, so it is
  // raised to 1.
  EXPECT_EQ(cinfo.quant_tables[0]->quant_values[63], 1);
  jpeg_set_quality(&cinfo, 0, 1);
  // 40 at 5000 percent is 2000, cut to the baseline limit of 255.
  EXPECT_EQ(cinfo.quant_tables[0]->quant_values[5], 255);
  // At 5000 percent, 430000 already gives a product of 2150000000, just past the signed 32-bit
  // range, and the last value goes far beyond 32 bits. The entries not listed are zero and have to
  // come out as 1.
  static const unsigned basic[64] = {99, 430000, 500000, 2000000000u};
  jpeg_add_quant_table(&cinfo, 2, basic, 5000, 0);
  EXPECT_EQ(cinfo.quant_tables[2]->quant_values[0], 4950);
  // Large products no longer wrap to small quantisers.
  EXPECT_EQ(cinfo.quant_tables[2]->quant_values[1], 32767);
  EXPECT_EQ(cinfo.quant_tables[2]->quant_values[2], 32767);
  EXPECT_EQ(cinfo.quant_tables[2]->quant_values[3], 32767);
  EXPECT_EQ(cinfo.quant_tables[2]->quant_values[4], 1);
  jpeg_simple_progression(&cinfo);
  EXPECT_EQ(cinfo.num_scans, 6);
  // Kept to show below that the longer script for three components is written into the same
  // memory.
  jpeg_scan_entry *space = cinfo.script_space;
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  EXPECT_EQ(cinfo.num_scans, 10);
  EXPECT_EQ(cinfo.script_space, space);  // reused: the first allocation held 10
  cinfo.in_color_space = JCS_UNKNOWN;
  cinfo.input_components = 5;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  // Five components are more than one scan can hold, so nothing is interleaved and each component
  // gets 6 scans of its own: 5 * 6 = 30. This is also more than the 10 entries held so far.
  EXPECT_EQ(cinfo.num_scans, 30);
  jpeg_destroy_compress(&cinfo);
}

}  // namespace
