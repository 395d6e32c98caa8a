// PNG output checked by our own chunk and filter reader, PNG input against fixtures of our own writer in
// every colour type and depth, round trips, damaged files, failing callbacks and allocation failures, and
// real PNG files Debian ships.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "canvas.h"
#include "image_surface.h"
#include "real_files.h"
#include "scratch_dir.h"
#include "support/png_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

canvas_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  auto *out = static_cast<bytes *>(closure);
  out->insert(out->end(), data, data + length);
  return CANVAS_STATUS_SUCCESS;
}

struct source {
  const bytes *data;
  size_t at = 0;
};

canvas_status_t take(void *closure, unsigned char *data, unsigned int length) {
  auto *in = static_cast<source *>(closure);
  // Asking for more than is left fails whole: nothing is copied and the position stays, so a cut
  // file shows up as a read error and not as a short read.
  if (length > in->data->size() - in->at) return CANVAS_STATUS_READ_ERROR;
  std::memcpy(data, in->data->data() + in->at, length);
  in->at += length;
  return CANVAS_STATUS_SUCCESS;
}

canvas_surface_t *read_png(const bytes &file) {
  // Living on the stack is enough, because the whole stream is read before the create call
  // returns. A failed read gives a surface in error rather than null, so callers look at its
  // status and destroy the result.
  source in{&file};
  return canvas_image_surface_create_from_png_stream(take, &in);
}

bytes write_png(canvas_surface_t *surface, canvas_status_t *status) {
  bytes out;
  *status = canvas_surface_write_to_png_stream(surface, append, &out);
  // After a failure this holds whatever the codec had passed to append by then, so callers check
  // the status before they use the bytes.
  return out;
}

uint32_t pixel(canvas_surface_t *s, int x, int y) {
  uint32_t p;
  // Valid for the two 32-bit formats only, as it steps four bytes per pixel, and x and y are not
  // checked. The copy reads a native word, the same way png.cpp loads and stores pixels.
  std::memcpy(&p, canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s) + 4 * x, 4);
  return p;
}

void set_pixel(canvas_surface_t *s, int x, int y, uint32_t p) {
  std::memcpy(canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s) + 4 * x, &p, 4);
}

// Every pixel of an image surface, rows without their padding.
std::vector<uint32_t> pixels_of(canvas_surface_t *s) {
  // Filled row by row, so pixel (x, y) is entry y * width + x, the order in which sample_image
  // pushes its pixels too.
  std::vector<uint32_t> out;
  for (int y = 0; y < canvas_image_surface_get_height(s); y++)
    for (int x = 0; x < canvas_image_surface_get_width(s); x++) out.push_back(pixel(s, x, y));
  return out;
}

// Works out by arithmetic what png.cpp takes from its premultiplied table, so a wrong table entry
// shows as a difference. For component 255 at alpha 128, t is 32768, and (32768 + 128) >> 8 gives
// 128.
uint32_t premultiplied(const std::array<uint8_t, 4> &c) {
  auto m = [&](uint32_t v) {
    uint32_t t = c[3] * v + 128;
    return (t + (t >> 8)) >> 8;
  };
  return uint32_t{c[3]} << 24 | m(c[0]) << 16 | m(c[1]) << 8 | m(c[2]);
}

// ---- writing ----

struct write_case {
  const char *name;
  canvas_format_t format;
  uint32_t pixel;  // first pixel as stored (A8, A1: its low byte or bit)
  uint8_t type, depth;
  // Compared as a prefix of the decoded row, so a case lists only the bytes it cares about.
  bytes first_row_start;
  // The chunk's raw bytes, two per sample with the high byte first: white is 0, 255 three times
  // for colour, once for 8-bit grey, and 0, 1 at depth 1.
  bytes bkgd;
};

TEST(PngWrite, ColourTypeDepthAndBackgroundByFormat) {
  // In the half red case red 128 at alpha 128 becomes (128 * 255 + 64) / 128 = 255 in the file.
  // The A1 case sets the lowest bit, which must come out as the highest, 0x80, since PNG puts the
  // leftmost pixel there.
  const write_case cases[] = {
      {"argb32 half red", CANVAS_FORMAT_ARGB32, 0x80800000u, 6, 8, {255, 0, 0, 128}, {0, 255, 0, 255, 0, 255}},
      {"argb32 clear", CANVAS_FORMAT_ARGB32, 0x00000000u, 6, 8, {0, 0, 0, 0}, {0, 255, 0, 255, 0, 255}},
      {"argb32 opaque", CANVAS_FORMAT_ARGB32, 0xff102030u, 6, 8, {0x10, 0x20, 0x30, 255}, {0, 255, 0, 255, 0, 255}},
      {"rgb24", CANVAS_FORMAT_RGB24, 0x00a0b0c0u, 2, 8, {0xa0, 0xb0, 0xc0}, {0, 255, 0, 255, 0, 255}},
      {"a8", CANVAS_FORMAT_A8, 0x7f, 0, 8, {0x7f}, {0, 255}},
      {"a1 first pixel set", CANVAS_FORMAT_A1, 0x1, 0, 1, {0x80}, {0, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    canvas_surface_t *s = canvas_image_surface_create(c.format, 3, 2);
    unsigned char *data = canvas_image_surface_get_data(s);
    // The 32-bit formats take the whole word; A8 and A1 take one byte, as a word would spill over
    // the neighbouring pixels.
    if (c.format == CANVAS_FORMAT_ARGB32 || c.format == CANVAS_FORMAT_RGB24) std::memcpy(data, &c.pixel, 4);
    else data[0] = static_cast<unsigned char>(c.pixel);
    canvas_status_t status;
    bytes file = write_png(s, &status);
    ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
    pngfixture::decoded d = pngfixture::read(file);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.width, 3u);
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_EQ(d.interlace, 0);
    EXPECT_EQ(d.bkgd, c.bkgd);
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(bytes(d.rows[0].begin(), d.rows[0].begin() + c.first_row_start.size()), c.first_row_start);
    canvas_surface_destroy(s);
  }
}

TEST(PngWrite, UnpremultipliesEveryAlphaAndColourExactly) {
  // Row is alpha and column is red, with green as the rest of alpha, so both components run
  // through every value from 0 to alpha. Columns beyond alpha stay untouched, as no premultiplied
  // component may exceed it.
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 256, 256);
  for (int a = 0; a < 256; a++)
    for (int c = 0; c <= a; c++) set_pixel(s, c, a, uint32_t(a) << 24 | uint32_t(c) << 16 | uint32_t(a - c) << 8 | 0);
  // The codec is given row pointers straight into the surface's memory, so a conversion done in
  // place there would change these values.
  std::vector<uint32_t> before = pixels_of(s);
  canvas_status_t status;
  pngfixture::decoded d = pngfixture::read(write_png(s, &status));
  ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(d.error, "");
  for (int a = 0; a < 256; a++)
    for (int c = 0; c <= a; c++) {
      const uint8_t *b = &d.rows[a][4 * c];
      // Division rounded to nearest, with alpha 0 set apart because it would divide by zero. For
      // component 1 at alpha 2 it gives (255 + 1) / 2 = 128.
      auto straight = [a](int v) { return a == 0 ? 0 : (v * 255 + a / 2) / a; };
      ASSERT_EQ(b[0], straight(c)) << a << " " << c;
      ASSERT_EQ(b[1], straight(a - c)) << a << " " << c;
      ASSERT_EQ(b[3], a);
    }
  EXPECT_EQ(pixels_of(s), before) << "writing must leave the surface as it was";
  canvas_surface_destroy(s);
}

TEST(PngWrite, RefusalsComeBeforeTheCodec) {
  bytes out;
  canvas_surface_t *empty = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 0, 5);
  // Width 0 is caught in write_surface, before a codec exists, so not even the signature reaches
  // append.
  EXPECT_EQ(canvas_surface_write_to_png_stream(empty, append, &out), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_TRUE(out.empty());
  canvas_surface_destroy(empty);

  canvas_surface_t *finished = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 2, 2);
  canvas_surface_finish(finished);
  EXPECT_EQ(canvas_surface_write_to_png_stream(finished, append, &out), CANVAS_STATUS_SURFACE_FINISHED);
  canvas_surface_destroy(finished);

  // Format 9 is outside the enum, so the surface is already in error when it is made, and writing
  // hands back that same status.
  canvas_surface_t *broken = canvas_image_surface_create(static_cast<canvas_format_t>(9), 2, 2);
  EXPECT_EQ(canvas_surface_write_to_png_stream(broken, append, &out), CANVAS_STATUS_INVALID_FORMAT);
  EXPECT_TRUE(out.empty());
}

canvas_status_t refuse_write(void *, const unsigned char *, unsigned int) { return CANVAS_STATUS_WRITE_ERROR; }

TEST(PngWrite, FailingStreamAndFileReportWriteError) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 4, 4);
  // The callback's status travels through stream_write and fail, which stores it before the codec
  // jumps out to the clean-up in write_image.
  EXPECT_EQ(canvas_surface_write_to_png_stream(s, refuse_write, nullptr), CANVAS_STATUS_WRITE_ERROR);
  // Here fopen itself fails, and any errno other than ENOMEM is reported as a write error.
  EXPECT_EQ(canvas_surface_write_to_png(s, "/nonexistent-dir/x.png"), CANVAS_STATUS_WRITE_ERROR);
  // This device opens normally but refuses the data. So small a file can sit in stdio's buffer
  // until the end, so the failure may first appear in fclose, whose result has to be checked too.
  EXPECT_EQ(canvas_surface_write_to_png(s, "/dev/full"), CANVAS_STATUS_WRITE_ERROR);
  canvas_surface_destroy(s);
}

// ---- reading ----

pngfixture::image sample_image(pngfixture::color_type type, uint8_t depth, bool interlaced, uint32_t w = 11,
                               uint32_t h = 9) {
  pngfixture::image img;
  img.width = w;
  img.height = h;
  img.depth = depth;
  img.type = type;
  img.interlaced = interlaced;
  // Largest sample value: 1 at depth 1, 65535 at depth 16. Palette images stop at 7, since only
  // eight entries are built below, whatever the depth could address.
  uint32_t top = type == pngfixture::palette ? std::min(7u, (1u << depth) - 1) : (1u << depth) - 1;
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      std::array<uint16_t, 4> p{};
      // The x * y term keeps rows from being shifted copies of each other, and c * 53 sets the
      // channels apart, so swapped channels or misplaced rows are noticed. Pixel (1, 0) at depth 8
      // is 37, 90, 143, 196.
      for (int c = 0; c < 4; c++) p[c] = static_cast<uint16_t>((x * 37 + y * 91 + c * 53 + x * y * 7) % (top + 1));
      img.pixels.push_back(p);
    }
  if (type == pngfixture::palette)
    for (int i = 0; i < 8; i++) img.palette.push_back({uint8_t(i * 30), uint8_t(255 - i * 20), uint8_t(i * i)});
  return img;
}

struct read_case {
  const char *name;
  pngfixture::image img;
  // The format the reader has to choose: ARGB32 when the file has an alpha channel or a tRNS
  // chunk, otherwise RGB24.
  canvas_format_t format;
};

std::vector<read_case> read_cases() {
  using namespace pngfixture;
  // Each colour type comes plain and interlaced, at the depths PNG allows for it, so that each of
  // decode's conversion settings is used by some case.
  std::vector<read_case> cases;
  for (bool adam7 : {false, true}) {
    for (uint8_t depth : {1, 2, 4, 8, 16})
      cases.push_back({"grey", sample_image(grey, depth, adam7), CANVAS_FORMAT_RGB24});
    for (uint8_t depth : {8, 16}) {
      cases.push_back({"grey alpha", sample_image(grey_alpha, depth, adam7), CANVAS_FORMAT_ARGB32});
      cases.push_back({"rgb", sample_image(rgb, depth, adam7), CANVAS_FORMAT_RGB24});
      cases.push_back({"rgba", sample_image(rgba, depth, adam7), CANVAS_FORMAT_ARGB32});
    }
    for (uint8_t depth : {1, 2, 4, 8}) {
      image img = sample_image(palette, depth, adam7);
      // One bit can address two entries only, so the other six are dropped.
      if (depth == 1) img.palette.resize(2);
      for (auto &p : img.pixels) p[0] = static_cast<uint16_t>(p[0] % img.palette.size());
      // The image is copied into the list here, so the tRNS set afterwards belongs to the next
      // case alone.
      cases.push_back({"palette", img, CANVAS_FORMAT_RGB24});
      // One alpha per palette entry, from the first on: clear, half, opaque. Entries past the end
      // of the list count as opaque.
      img.trns = {0, 128, 255};
      // A tRNS chunk may not be longer than the palette; at depth 1 this leaves 0 and 128.
      img.trns.resize(std::min(img.trns.size(), img.palette.size()));
      cases.push_back({"palette tRNS", img, CANVAS_FORMAT_ARGB32});
    }
    image keyed = sample_image(grey, 16, adam7);
    // The clear grey is pixel 3's own value, 111, stored high byte first as 0, 111. Pixels 0 to 2
    // hold 0, 37 and 74, which share its high byte, so comparing after the cut to 8 bits would
    // wrongly clear them too.
    keyed.trns = {uint8_t(keyed.pixels[3][0] >> 8), uint8_t(keyed.pixels[3][0])};
    cases.push_back({"grey 16 tRNS", keyed, CANVAS_FORMAT_ARGB32});
    image keyed_rgb = sample_image(rgb, 8, adam7);
    // Two bytes per channel even at depth 8, the high one zero. Pixel 5 is 185, 238, 35, so at
    // least one pixel matches the key.
    keyed_rgb.trns = {0, uint8_t(keyed_rgb.pixels[5][0]), 0, uint8_t(keyed_rgb.pixels[5][1]),
                      0, uint8_t(keyed_rgb.pixels[5][2])};
    cases.push_back({"rgb tRNS", keyed_rgb, CANVAS_FORMAT_ARGB32});
  }
  // With a single pixel, six of the seven interlace passes are empty.
  cases.push_back({"one pixel", sample_image(rgba, 8, true, 1, 1), CANVAS_FORMAT_ARGB32});
  // The second interlace pass starts at column 4, so an image three pixels wide has nothing in it;
  // the rows of three 2-bit pixels also end in unused bits.
  cases.push_back({"narrow interlaced", sample_image(grey, 2, true, 3, 17), CANVAS_FORMAT_RGB24});
  return cases;
}

TEST(PngRead, EveryColourTypeDepthAndInterlacing) {
  for (const read_case &c : read_cases()) {
    SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(c.img.depth) +
                 (c.img.interlaced ? " interlaced" : ""));
    canvas_surface_t *s = read_png(pngfixture::write(c.img));
    ASSERT_EQ(canvas_surface_status(s), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(canvas_image_surface_get_format(s), c.format);
    // Fatal on a mismatch, because the loop below uses the surface's pixel index to look up the
    // fixture's pixel.
    ASSERT_EQ(canvas_image_surface_get_width(s), static_cast<int>(c.img.width));
    ASSERT_EQ(canvas_image_surface_get_height(s), static_cast<int>(c.img.height));
    std::vector<uint32_t> got = pixels_of(s);
    for (size_t i = 0; i < got.size(); i++) {
      auto rgba = pngfixture::rgba8(c.img, i);
      // RGB24 pixels are expected with the unused top byte at 0xff, which rgbx_to_xrgb_row fills
      // in; ARGB32 ones are premultiplied.
      uint32_t want = c.format == CANVAS_FORMAT_RGB24
                          ? 0xff000000u | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2]
                          : premultiplied(rgba);
      ASSERT_EQ(got[i], want) << "pixel " << i;
    }
    canvas_surface_destroy(s);
  }
}

TEST(PngRead, PremultipliesByTheFormula) {
  pngfixture::image img;
  img.width = 2;
  img.height = 1;
  // Red 255 at alpha 128 becomes 0x80, and a colour under alpha 0 is lost altogether, leaving a
  // zero word.
  img.pixels = {{255, 0, 0, 128}, {10, 20, 30, 0}};
  canvas_surface_t *s = read_png(pngfixture::write(img));
  ASSERT_EQ(canvas_surface_status(s), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(pixel(s, 0, 0), 0x80800000u);
  EXPECT_EQ(pixel(s, 1, 0), 0u);
  canvas_surface_destroy(s);
}

TEST(PngRead, RoundTripsKeepPixels) {
  canvas_surface_t *argb = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 256, 256);
  for (int a = 0; a < 256; a++)
    for (int c = 0; c < 256; c++) {
      int v = c * a / 255;  // premultiplied: no component above alpha
      // Green a - v and blue v / 2 stay within alpha as well. Such pixels survive the trip
      // exactly: 64 at alpha 128 is written as 128, and reading gives (16512 + 64) >> 8 = 64
      // again.
      set_pixel(argb, c, a, uint32_t(a) << 24 | uint32_t(v) << 16 | uint32_t(a - v) << 8 | uint32_t(v / 2));
    }
  canvas_surface_t *rgb = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 7, 5);
  // The top byte is set because the reader sets it, and whole words are compared. The largest
  // product, 34 * 0x050311, still fits in 24 bits and leaves that byte alone.
  for (int i = 0; i < 35; i++) set_pixel(rgb, i % 7, i / 7, 0xff000000u | uint32_t(i * 0x050311));
  for (canvas_surface_t *s : {argb, rgb}) {
    canvas_status_t status;
    bytes file = write_png(s, &status);
    ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
    canvas_surface_t *back = read_png(file);
    ASSERT_EQ(canvas_surface_status(back), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(canvas_image_surface_get_format(back), canvas_image_surface_get_format(s));
    EXPECT_EQ(pixels_of(back), pixels_of(s));
    canvas_surface_destroy(back);
    canvas_surface_destroy(s);
  }
}

TEST(PngRead, AlphaFormatsComeBackAsGreyRgb) {
  canvas_surface_t *a8 = canvas_image_surface_create(CANVAS_FORMAT_A8, 3, 1);
  canvas_image_surface_get_data(a8)[1] = 0x40;
  // Forty pixels need five bytes, so the row runs past the first 32-bit word and bytes beyond it
  // are checked too.
  canvas_surface_t *a1 = canvas_image_surface_create(CANVAS_FORMAT_A1, 40, 1);
  uint32_t bits = 0x5;  // pixels 0 and 2
  std::memcpy(canvas_image_surface_get_data(a1), &bits, 4);
  canvas_status_t status;
  canvas_surface_t *back = read_png(write_png(a8, &status));
  // The reader has no alpha-only result: A8 was written as grey, so 0x40 returns in all three
  // channels of an opaque pixel.
  EXPECT_EQ(pixels_of(back), (std::vector<uint32_t>{0xff000000u, 0xff404040u, 0xff000000u}));
  canvas_surface_destroy(back);
  back = read_png(write_png(a1, &status));
  std::vector<uint32_t> got = pixels_of(back);
  ASSERT_EQ(got.size(), 40u);
  // A set bit becomes full grey, 255, when depth 1 is expanded to 8. Pixels 0 and 2 in their
  // places show that the bit order was swapped on writing.
  for (int x = 0; x < 40; x++) EXPECT_EQ(got[x], x == 0 || x == 2 ? 0xffffffffu : 0xff000000u) << x;
  canvas_surface_destroy(back);
  canvas_surface_destroy(a8);
  canvas_surface_destroy(a1);
}

TEST(PngRead, FilesByNameWriteAndReadBack) {
  testsupport::scratch_dir dir("canvas-png");
  std::string path = dir.path() + "/out.png";
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 5, 3);
  // The last pixel of the last row, so a wrong stride or a lost final row would be seen.
  set_pixel(s, 4, 2, 0xff00ff00u);
  ASSERT_EQ(canvas_surface_write_to_png(s, path.c_str()), CANVAS_STATUS_SUCCESS);
  canvas_surface_t *back = canvas_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(canvas_surface_status(back), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(pixels_of(back), pixels_of(s));
  canvas_surface_destroy(back);
  canvas_surface_destroy(s);
  EXPECT_EQ(canvas_surface_status(canvas_image_surface_create_from_png((dir.path() + "/missing.png").c_str())),
            CANVAS_STATUS_FILE_NOT_FOUND);
  // A directory exists, so it must not be reported as missing; it is refused for not being a
  // regular file.
  EXPECT_EQ(canvas_surface_status(canvas_image_surface_create_from_png(dir.path().c_str())), CANVAS_STATUS_READ_ERROR);
}

canvas_status_t refuse_read(void *, unsigned char *, unsigned int) { return CANVAS_STATUS_READ_ERROR; }

TEST(PngRead, DamagedInputGivesReadError) {
  bytes good = pngfixture::write(sample_image(pngfixture::rgba, 8, true));
  EXPECT_EQ(canvas_surface_status(canvas_image_surface_create_from_png_stream(refuse_read, nullptr)),
            CANVAS_STATUS_READ_ERROR);
  // Cut at every byte: the reader runs out of input, never past it.
  for (size_t n = 0; n < good.size() - 12; n++) {
    // The loop stops short of the final 12 bytes, which are the empty IEND chunk: length, type and
    // CRC of four bytes each. Every cut tried therefore also loses part of what comes before it.
    bytes cut(good.begin(), good.begin() + n);
    ASSERT_EQ(canvas_surface_status(read_png(cut)), CANVAS_STATUS_READ_ERROR) << n;
  }
  // A flipped bit anywhere past the signature fails a CRC or the image data.
  for (size_t n = 8; n < good.size(); n += 7) {
    bytes bad = good;
    bad[n] ^= 0x10;
    canvas_surface_t *s = read_png(bad);
    canvas_status_t status = canvas_surface_status(s);
    // No memory counts as well, since that is what the reader reports when a size or an allocation
    // is refused.
    EXPECT_TRUE(status == CANVAS_STATUS_READ_ERROR || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
    canvas_surface_destroy(s);
  }
  bytes not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(canvas_surface_status(read_png(not_png)), CANVAS_STATUS_READ_ERROR);
}

TEST(PngRead, HeaderBeyondTheImageSizeIsRefusedAsNoMemory) {
  // At one bit per pixel the 40000 pixels take only 5000 bytes, so the file is small and sound,
  // and the width alone makes decode refuse it before it allocates pixels.
  pngfixture::image img = sample_image(pngfixture::grey, 1, false, 40000, 1);
  EXPECT_EQ(canvas_surface_status(read_png(pngfixture::write(img))), CANVAS_STATUS_NO_MEMORY);
}

TEST(PngAllocation, FailureAtEveryStepGivesNoMemoryAndLeaksNothing) {
  bytes file = pngfixture::write(sample_image(pngfixture::palette, 4, true));
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 9, 7);
  bool read_done = false, write_done = false;
  // Each round moves the failure one allocation further, until n lies past the last one and the
  // call succeeds. The limit of 400 ends the loop if that never happens.
  for (uint64_t n = 1; n < 400 && !(read_done && write_done); n++) {
    if (!read_done) {
      canvas_surface_t *s = alloc_hook::failing_at(n, [&] { return read_png(file); });
      canvas_status_t status = canvas_surface_status(s);
      read_done = status == CANVAS_STATUS_SUCCESS;
      // In between, only no memory will do: codec_malloc notes the failed allocation, so
      // codec_error doesn't report it as a read error.
      ASSERT_TRUE(read_done || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
      canvas_surface_destroy(s);
    }
    if (!write_done) {
      bytes out;
      // Reserved outside the counted call, and far more than a 9x7 image needs, so append never
      // allocates and the injected failure hits the library, not the test's own vector.
      out.reserve(1 << 16);
      canvas_status_t status = alloc_hook::failing_at(
          n, [&] { return canvas_surface_write_to_png_stream(image, append, &out); });
      write_done = status == CANVAS_STATUS_SUCCESS;
      ASSERT_TRUE(write_done || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
    }
  }
  // Without this the loop could run out at its limit with only failures seen, and the test would
  // still pass.
  EXPECT_TRUE(read_done && write_done);
  canvas_surface_destroy(image);
}

// ---- real files ----

std::vector<std::string> real_pngs() {
  std::vector<std::string> files = testfiles::files_under(std::string(TEST_DATA_DIR) + "/tecnoballz-data", ".png",
                                                          true);
  // A few files are enough and keep the running time bounded.
  if (files.size() > 8) files.resize(8);
  return files;
}

TEST(PngRealFiles, ReadTheSameByNameAndStreamTwiceAndRoundTrip) {
  std::vector<std::string> files = real_pngs();
  if (files.empty()) GTEST_SKIP() << "no PNG files under " << TEST_DATA_DIR;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    canvas_surface_t *by_name = canvas_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(canvas_surface_status(by_name), CANVAS_STATUS_SUCCESS);
    bytes file = testfiles::read_file(path);
    // Reading the same bytes twice would show anything carried over from one read to the next.
    canvas_surface_t *first = read_png(file), *second = read_png(file);
    EXPECT_EQ(pixels_of(first), pixels_of(by_name));
    EXPECT_EQ(pixels_of(second), pixels_of(by_name));

    canvas_status_t status;
    bytes written = write_png(by_name, &status);
    ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
    pngfixture::decoded d = pngfixture::read(written);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.width, static_cast<uint32_t>(canvas_image_surface_get_width(by_name)));
    canvas_surface_t *back = read_png(written);
    // Comparing words works for any file here, as the reader yields only the two 32-bit formats
    // and their pixels come through a write and a read unchanged.
    EXPECT_EQ(pixels_of(back), pixels_of(by_name));
    for (canvas_surface_t *s : {by_name, first, second, back}) canvas_surface_destroy(s);
  }
}

}  // namespace
