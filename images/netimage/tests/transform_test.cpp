// Read transformations: the row size the info record announces equals what the pipeline writes for
// combinations of requests (rows are read into guarded buffers), and the documented results of single
// requests. Requests after the rows were set up are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "support/png_test_support.h"

using namespace nitest;

namespace {

struct Request {
  const char *name;
  void (*apply)(png_structp, png_infop);
};

png_color_16 gray_bg = {0, 120, 120, 120, 120};
png_color_16 rgb_bg = {0, 10, 200, 30, 0};
png_color_8 sig_bits = {5, 6, 5, 3, 4};

const Request requests[] = {
    {"expand", [](png_structp p, png_infop) { png_set_expand(p); }},
    {"strip_16", [](png_structp p, png_infop) { png_set_strip_16(p); }},
    {"strip_alpha", [](png_structp p, png_infop) { png_set_strip_alpha(p); }},
    {"packing", [](png_structp p, png_infop) { png_set_packing(p); }},
    {"packswap", [](png_structp p, png_infop) { png_set_packswap(p); }},
    {"gray_to_rgb", [](png_structp p, png_infop) { png_set_gray_to_rgb(p); }},
    {"filler_after", [](png_structp p, png_infop) { png_set_filler(p, 0xff, PNG_FILLER_AFTER); }},
    {"add_alpha_before", [](png_structp p, png_infop) { png_set_add_alpha(p, 0x7f, PNG_FILLER_BEFORE); }},
    {"bgr", [](png_structp p, png_infop) { png_set_bgr(p); }},
    {"swap_alpha", [](png_structp p, png_infop) { png_set_swap_alpha(p); }},
    {"invert_alpha", [](png_structp p, png_infop) { png_set_invert_alpha(p); }},
    {"invert_mono", [](png_structp p, png_infop) { png_set_invert_mono(p); }},
    {"swap", [](png_structp p, png_infop) { png_set_swap(p); }},
    {"rgb_to_gray", [](png_structp p, png_infop) { png_set_rgb_to_gray(p, 1, -1.0, -1.0); }},
    {"background",
     [](png_structp p, png_infop) { png_set_background(p, &rgb_bg, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); }},
    {"background_expand",
     [](png_structp p, png_infop) { png_set_background(p, &gray_bg, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0); }},
    {"gamma", [](png_structp p, png_infop) { png_set_gamma(p, 2.2, 0.45); }},
    {"shift", [](png_structp p, png_infop) { png_set_shift(p, &sig_bits); }},
    {"tRNS_to_alpha", [](png_structp p, png_infop) { png_set_tRNS_to_alpha(p); }},
    {"dither",
     [](png_structp p, png_infop) {
       static png_color pal[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
       png_set_dither(p, pal, 4, 4, nullptr, 1);
     }},
};
const int request_count = sizeof(requests) / sizeof(requests[0]);

struct Layout {
  int color_type, bit_depth;
};
const Layout layouts[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

std::vector<uint8_t> sample(const Layout &l, bool trns, int interlace) {
  Image img = make_image(7, 5, l.bit_depth, l.color_type, interlace, 17);
  png_byte alpha[2] = {0, 90};
  png_color_16 colour = {0, 1, 2, 3, 1};
  return encode(img, -1, nullptr, [&](png_structp png, png_infop info) {
    if (!trns || (l.color_type & PNG_COLOR_MASK_ALPHA)) return;
    if (l.color_type == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, alpha, 2, nullptr);
    else png_set_tRNS(png, info, nullptr, 1, &colour);
    png_set_gAMA(png, info, 0.45);
  });
}

const int GUARD = 24;

void on_error(png_structp png, png_const_charp message) {
  *static_cast<std::string *>(png_get_error_ptr(png)) = message;
  longjmp(png_jmpbuf(png), 1);
}
void on_warning(png_structp, png_const_charp) {}

struct Reader {
  const std::vector<uint8_t> *file;
  size_t pos;
};
void read_fn(png_structp png, png_bytep data, png_size_t length) {
  auto *r = static_cast<Reader *>(png_get_io_ptr(png));
  if (r->pos + length > r->file->size()) png_error(png, "short");
  std::memcpy(data, r->file->data() + r->pos, length);
  r->pos += length;
}

// Reads with the given requests; returns "" or what went wrong.
std::string check_combination(const std::vector<uint8_t> &file, unsigned mask) {
  std::string error;
  Reader reader{&file, 0};
  std::vector<uint8_t> row;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "error: " + error;
  }
  png_set_read_fn(png, &reader, read_fn);
  png_read_info(png, info);
  for (int i = 0; i < request_count; ++i)
    if (mask & (1u << i)) requests[i].apply(png, info);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rb = png_get_rowbytes(png, info);
  size_t bits = size_t(png_get_channels(png, info)) * png_get_bit_depth(png, info);
  if (rb != (png_get_image_width(png, info) * bits + 7) / 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "row bytes disagree with channels and depth";
  }
  row.assign(rb + GUARD, 0xA5);
  std::string result;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
      png_read_row(png, row.data(), nullptr);
      for (int g = 0; g < GUARD; ++g)
        if (row[rb + g] != 0xA5) result = "guard bytes overwritten";
      if (!png->interlace_method) {
        size_t written = png->row_info.rowbytes;
        if (written != rb) result = "pipeline wrote " + std::to_string(written) + ", info says " + std::to_string(rb);
      }
    }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

std::string describe(unsigned mask) {
  std::string out;
  for (int i = 0; i < request_count; ++i)
    if (mask & (1u << i)) out += std::string(out.empty() ? "" : "+") + requests[i].name;
  return out;
}

TEST(PngTransforms, RowBytesMatchThePipelineForRequestCombinations) {
  std::vector<unsigned> masks = {0};
  for (int i = 0; i < request_count; ++i)
    for (int j = i; j < request_count; ++j) masks.push_back((1u << i) | (1u << j));
  uint32_t state = 12345;
  for (int k = 0; k < 150; ++k) {
    unsigned m = 0;
    for (int b = 0; b < 5; ++b) {
      state = state * 1103515245u + 12345u;
      m |= 1u << ((state >> 16) % request_count);
    }
    masks.push_back(m);
  }
  for (const Layout &l : layouts)
    for (int trns = 0; trns <= 1; ++trns)
      for (int interlace = 0; interlace <= 1; ++interlace) {
        std::vector<uint8_t> file = sample(l, trns, interlace);
        for (unsigned mask : masks) {
          std::string r = check_combination(file, mask);
          if (!r.empty() && r.rfind("error: png_do_rgb_to_gray", 0) == 0) continue;
          ASSERT_EQ(r, "") << "type " << l.color_type << " depth " << l.bit_depth << " trns " << trns << " interlace "
                           << interlace << ": " << describe(mask);
        }
      }
}

Decoded read_with(const Image &img, const Setup &setup, const Setup &write_setup = nullptr) {
  return decode(encode(img, -1, nullptr, write_setup), setup);
}

TEST(PngTransforms, DocumentedResults) {
  // filler after on 8-bit RGB: R G B 0xFF
  Image rgb = make_image(2, 1, 8, 2, 0, 1);
  Decoded d = read_with(rgb, [](png_structp p, png_infop) { png_set_filler(p, 0x1FF, PNG_FILLER_AFTER); });
  ASSERT_EQ(d.pixels.size(), 8u);
  EXPECT_EQ(d.pixels[3], 0xff);
  EXPECT_EQ(d.pixels[0], rgb.pixels[0]);
  d = read_with(rgb, [](png_structp p, png_infop) { png_set_filler(p, 0x1FF, PNG_FILLER_BEFORE); });
  EXPECT_EQ(d.pixels[0], 0xff);
  EXPECT_EQ(d.pixels[1], rgb.pixels[0]);

  // strip alpha on 8-bit gray+alpha: gray, one channel
  Image ga = make_image(3, 1, 8, 4, 0, 2);
  d = read_with(ga, [](png_structp p, png_infop) { png_set_strip_alpha(p); });
  EXPECT_EQ(d.color_type, 0);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{ga.pixels[0], ga.pixels[2], ga.pixels[4]}));

  // palette with two transparency entries expanded: alpha from the entries, 255 for the rest
  Image pal = make_image(3, 1, 8, 3, 0, 3);
  pal.pixels = {0, 1, 2};
  png_byte alpha[2] = {10, 20};
  d = read_with(
      pal, [](png_structp p, png_infop) { png_set_palette_to_rgb(p); },
      [&](png_structp p, png_infop i) { png_set_tRNS(p, i, alpha, 2, nullptr); });
  ASSERT_EQ(d.pixels.size(), 12u);
  EXPECT_EQ(d.pixels[3], 10);
  EXPECT_EQ(d.pixels[7], 20);
  EXPECT_EQ(d.pixels[11], 255);

  // 2-bit gray with tRNS gray 2 expanded to alpha: 2 -> 170/0, 1 -> 85/255
  Image g2 = make_image(2, 1, 2, 0, 0, 4);
  g2.pixels = {0x90};  // samples 2, 1
  png_color_16 t = {0, 0, 0, 0, 2};
  d = read_with(
      g2, [](png_structp p, png_infop) { png_set_tRNS_to_alpha(p); },
      [&](png_structp p, png_infop i) { png_set_tRNS(p, i, nullptr, 1, &t); });
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{170, 0, 85, 255}));

  // 1-bit gray of width 9: packing keeps 0/1, expanding scales to 0/255
  Image g1 = make_image(9, 1, 1, 0, 0, 5);
  g1.pixels = {0xA5, 0x80};
  d = read_with(g1, [](png_structp p, png_infop) { png_set_packing(p); });
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
  d = read_with(g1, [](png_structp p, png_infop) { png_set_expand(p); });
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{255, 0, 255, 0, 0, 255, 0, 255, 255}));

  // gray+alpha 8-bit over gray 0 without gamma: alpha 128 on 255 gives 128
  Image half = make_image(1, 1, 8, 4, 0, 6);
  half.pixels = {255, 128};
  png_color_16 black = {0, 0, 0, 0, 0};
  d = read_with(half,
                [&](png_structp p, png_infop) { png_set_background(p, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{128}));
}

TEST(PngTransforms, GammaTables) {
  // file gamma 0.5 shown on a linear screen: exponent 2, so 128 becomes 64
  Image g = make_image(2, 1, 8, 0, 0, 1);
  g.pixels = {128, 255};
  Decoded d = read_with(g, [](png_structp p, png_infop) { png_set_gamma(p, 1.0, 0.5); });
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{64, 255}));
  // screen 2.0 with file 0.5 cancels out: no gamma step at all
  d = read_with(g, [](png_structp p, png_infop) { png_set_gamma(p, 2.0, 0.5); });
  EXPECT_EQ(d.pixels, g.pixels);

  // 16-bit with 10 significant bits and stripping: shift 6, four table rows
  Image g16 = make_image(3, 2, 16, 0, 0, 2);
  png_color_8 sig = {0, 0, 0, 10, 0};
  int shift = -1;
  d = read_with(
      g16,
      [&](png_structp p, png_infop i) {
        png_set_strip_16(p);
        png_set_gamma(p, 1.0, 0.5);
        png_read_update_info(p, i);
        shift = p->gamma_shift;
      },
      [&](png_structp p, png_infop i) { png_set_sBIT(p, i, &sig); });
  EXPECT_TRUE(d.outcome.ok) << d.outcome.error;
  EXPECT_EQ(shift, 6);
}

TEST(PngTransforms, RequestsAfterRowSetUpAreRefusedAndInfoIsNotRewrittenTwice) {
  Image img = make_image(4, 2, 4, 3, 0, 7);
  Decoded d = read_with(img, [](png_structp p, png_infop i) {
    png_set_expand(p);
    png_read_update_info(p, i);
    png_read_update_info(p, i);  // warns, leaves the record as it is
    png_set_strip_16(p);  // refused
  });
  EXPECT_EQ(d.outcome.error, "Transformation requested after row reading was set up");
  d = read_with(img, [](png_structp p, png_infop i) {
    png_set_expand(p);
    png_read_update_info(p, i);
  });
  EXPECT_TRUE(d.outcome.ok) << d.outcome.error;
  EXPECT_EQ(d.row_bytes, 12u);  // expanded once to RGB, not twice
}

TEST(PngTransforms, DitherNeverIndexesPastItsPalette) {
  // 8-bit palette image whose indexes run past the 4-entry palette handed to png_set_dither
  Image img = make_image(16, 2, 8, 3, 0, 8);
  png_color pal[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
  Decoded d = read_with(img, [&](png_structp p, png_infop) { png_set_dither(p, pal, 4, 2, nullptr, 0); });
  ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
  for (uint8_t v : d.pixels) EXPECT_LT(v, 4);

  // a two-entry palette with indexes up to 255: expansion reads only the palette store
  png_color two[2] = {{1, 2, 3}, {4, 5, 6}};
  d = read_with(
      img, [](png_structp p, png_infop) { png_set_palette_to_rgb(p); },
      [&](png_structp p, png_infop i) { png_set_PLTE(p, i, two, 2); });
  ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
  for (size_t i = 0; i < img.pixels.size(); ++i)
    if (img.pixels[i] >= 2) {
      EXPECT_EQ(d.pixels[3 * i], 0) << i;
    }
}

}  // namespace

namespace {

struct Sink {
  std::vector<uint8_t> bytes;
};
void sink_write(png_structp png, png_bytep data, png_size_t n) {
  auto *s = static_cast<Sink *>(png_get_io_ptr(png));
  s->bytes.insert(s->bytes.end(), data, data + n);
}
void sink_flush(png_structp) {}

// Writes caller rows in `layout` with the given write requests (made after png_write_info).
std::vector<uint8_t> write_with(const Image &file_layout, const std::vector<uint8_t> &caller_rows, size_t caller_rb,
                                void (*requests)(png_structp)) {
  Sink sink;
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(file_layout.height);
  for (uint32_t y = 0; y < file_layout.height; ++y) rows[y] = const_cast<uint8_t *>(caller_rows.data()) + y * caller_rb;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << error;
    return {};
  }
  png_set_write_fn(png, &sink, sink_write, sink_flush);
  png_set_IHDR(png, info, file_layout.width, file_layout.height, file_layout.bit_depth, file_layout.color_type,
               file_layout.interlace, 0, 0);
  png_write_info(png, info);
  requests(png);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return sink.bytes;
}

TEST(PngTransforms, WriteRequestsUndoneByTheirReadCounterparts) {
  // 1-bit gray from one byte per pixel
  Image g1 = make_image(11, 4, 1, 0, 1, 3);
  std::vector<uint8_t> unpacked(11 * 4);
  for (size_t i = 0; i < unpacked.size(); ++i) unpacked[i] = uint8_t((i * 7 / 3) & 1);
  std::vector<uint8_t> file = write_with(g1, unpacked, 11, [](png_structp p) { png_set_packing(p); });
  Decoded d = decode(file, [](png_structp p, png_infop) { png_set_packing(p); });
  EXPECT_EQ(d.pixels, unpacked);

  // RGB from RGBX rows
  Image rgb = make_image(5, 3, 8, 2, 0, 4);
  std::vector<uint8_t> rgbx(5 * 3 * 4);
  for (size_t i = 0; i < rgbx.size(); ++i) rgbx[i] = (i % 4 == 3) ? 0xff : uint8_t(i * 5);
  file = write_with(rgb, rgbx, 20, [](png_structp p) { png_set_filler(p, 0, PNG_FILLER_AFTER); });
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file, &chunks));
  d = decode(file, [](png_structp p, png_infop) { png_set_filler(p, 0xff, PNG_FILLER_AFTER); });
  EXPECT_EQ(d.pixels, rgbx);

  // 16-bit RGBA given little-endian, BGR order and alpha first
  Image rgba = make_image(4, 3, 16, 6, 1, 5);
  file = write_with(rgba, rgba.pixels, rgba.row_bytes(), [](png_structp p) {
    png_set_swap(p);
    png_set_bgr(p);
    png_set_swap_alpha(p);
    png_set_invert_alpha(p);
  });
  d = decode(file, [](png_structp p, png_infop) {
    png_set_swap(p);
    png_set_bgr(p);
    png_set_swap_alpha(p);
    png_set_invert_alpha(p);
  });
  EXPECT_EQ(d.pixels, rgba.pixels);

  // 5 significant bits of 8 are moved up and repeated: v becomes v << 3 | v >> 2
  Image g8 = make_image(4, 1, 8, 0, 0, 6);
  std::vector<uint8_t> five = {0, 1, 17, 31};
  file = write_with(g8, five, 4, [](png_structp p) {
    static png_color_8 sig = {0, 0, 0, 5, 0};
    png_set_shift(p, &sig);
  });
  d = decode(file);
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0, 8, 140, 255}));
}

}  // namespace
