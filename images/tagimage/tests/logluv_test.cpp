// LogLuv: the encoding's quoted values and its uv grid, conversions within their quantisation as the LogLuv
// paper defines them, the run-length byte planes as stored, and file round trips of every format.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/captured.h"
#include "support/codec_files.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// Pins single code values first, then the tolerances of the float conversions, then whole files.
// The file tests share one path: pixels makes a buffer in the client format of a Case,
// write_logluv codes it into memory as strips or tiles, and read_logluv decodes it back.
// pixel_bytes must agree with what pixels appends, since both copy loops index by it. Where a form
// loses precision, the expected value comes from running the exported conversions on the input or
// from a tolerance worked out from the code's step. Both file helpers report failure as an empty
// vector, so callers check for emptiness or size before comparing contents.
TEST(LogLuv, QuotedValues) {
  EXPECT_EQ(LogL16fromY(0.0, LOGLUV_ENCODE_NODITHER), 0);
  EXPECT_EQ(LogL16toY(0), 0.0);
  // The code is 256 x (log2 Y + 64), so Y = 1 gives 256 x 64 = 16384.
  EXPECT_EQ(LogL16fromY(1.0, LOGLUV_ENCODE_NODITHER), 16384);
  // Decoding returns the middle of the code's interval, half a step above 1.0, hence 2^(0.5/256)
  // and not 1.
  EXPECT_NEAR(LogL16toY(16384), std::exp2(0.5 / 256), 1e-12);
  // A negative Y keeps the magnitude's code and sets the top bit: 0x8000 | 0x4000.
  EXPECT_EQ(LogL16fromY(-1.0, LOGLUV_ENCODE_NODITHER), 0xC000);
  // The 10-bit code is 64 x (log2 Y + 12): 64 x 12 = 768 here.
  EXPECT_EQ(LogL10fromY(1.0, LOGLUV_ENCODE_NODITHER), 768);
  // log2 16 = 4 would give 64 x 16 = 1024, one past ten bits, so the result is held at 1023.
  EXPECT_EQ(LogL10fromY(16.0, LOGLUV_ENCODE_NODITHER), 1023);
  // 0.0002 is about 2^-12.3, below the 2^-12 where the 10-bit scale begins, so it becomes 0.
  EXPECT_EQ(LogL10fromY(0.0002, LOGLUV_ENCODE_NODITHER), 0);
  double u, v;
  // Valid cells run from 0 to 16288; the first index past either end is refused.
  EXPECT_EQ(uv_decode(&u, &v, 16289), -1);
  EXPECT_EQ(uv_decode(&u, &v, -1), -1);
  // The grid's corners: the first cell of row 0 and the last of row 162.
  ASSERT_EQ(uv_decode(&u, &v, 0), 0);
  EXPECT_NEAR(u, 0.247663 + 0.5 * 0.0035, 1e-6);
  EXPECT_NEAR(v, 0.01694 + 0.5 * 0.0035, 1e-6);
  ASSERT_EQ(uv_decode(&u, &v, 16288), 0);
  // Cell 16288 is the 21st of its row, so its centre is 20.5 cell widths from the row's start,
  // near 0.0954.
  EXPECT_NEAR(u, 0.023659 + 20.5 * 0.0035, 1e-6);
  EXPECT_NEAR(v, 0.01694 + 162.5 * 0.0035, 1e-6);
}

// Every cell's centre encodes to that cell; a colour outside the grid to a border cell inside it.
TEST(LogLuv, UvGridEncodesItsOwnCentres) {
  for (int c = 0; c < 16289; c++) {
    double u, v;
    ASSERT_EQ(uv_decode(&u, &v, c), 0);
    ASSERT_EQ(uv_encode(u, v, LOGLUV_ENCODE_NODITHER), c) << c;
  }
  // The grid's top edge is 0.01694 + 163 x 0.0035 = 0.58744, so v = 0.6 has no row of its own. The
  // checks accept any border cell whose centre lies within the rows and left of u = 0.6, without
  // fixing which one.
  const int c = uv_encode(0.6, 0.6, LOGLUV_ENCODE_NODITHER);
  double u, v;
  ASSERT_EQ(uv_decode(&u, &v, c), 0);
  EXPECT_GE(v, 0.01694);
  EXPECT_LT(v, 0.01694 + 163 * 0.0035);
  EXPECT_LT(u, 0.6);
}

// u' = 4X / (X + 15Y + 3Z), v' = 9Y / (X + 15Y + 3Z), as the paper defines them.
void uv_of(const float *xyz, double *u, double *v) {
  // The sum must not be zero, so callers here pass colours with positive Y. For X, Y, Z = 0.95, 1,
  // 1.09 it is 19.22, giving u' = 0.198 and v' = 0.468.
  const double s = xyz[0] + 15.0 * xyz[1] + 3.0 * xyz[2];
  *u = 4 * xyz[0] / s;
  *v = 9 * xyz[1] / s;
}

// The paper's quantisation: LogLuv32 keeps Y to 1/256 of an octave and u', v' to 1/410; LogLuv24 keeps Y to
// 1/64 of an octave and u', v' to a cell of 0.0035.
TEST(LogLuv, ColourWordsKeepThePapersPrecision) {
  // Each Y lies between 2^-12 and 16, the span of the 10-bit luminance; outside it LogLuv24 would
  // clamp and miss its tolerance.
  for (double Y : {0.001, 0.03, 0.5, 1.0, 3.7, 12.0})
    for (const auto &chroma :
         {std::array<double, 2>{0.95, 1.09}, std::array<double, 2>{0.4, 0.2}, std::array<double, 2>{1.5, 0.8}}) {
      // The pairs hold X/Y and Z/Y, so scaling by Y changes the brightness and leaves u', v' as
      // they were.
      float xyz[3] = {static_cast<float>(chroma[0] * Y), static_cast<float>(Y), static_cast<float>(chroma[1] * Y)};
      double u0, v0;
      uv_of(xyz, &u0, &v0);
      float back[3];
      LogLuv32toXYZ(LogLuv32fromXYZ(xyz, LOGLUV_ENCODE_NODITHER), back);
      double u1, v1;
      uv_of(back, &u1, &v1);
      // A step of the log code is a ratio, so the error is checked as a quotient: one 1/256 octave
      // step is about 0.27 %, and the 1/64 octave step below about 1.1 %.
      EXPECT_NEAR(back[1] / Y, 1.0, std::exp2(1.0 / 256) - 1) << Y;
      EXPECT_NEAR(u1, u0, 1.0 / 410);
      EXPECT_NEAR(v1, v0, 1.0 / 410);
      LogLuv24toXYZ(LogLuv24fromXYZ(xyz, LOGLUV_ENCODE_NODITHER), back);
      uv_of(back, &u1, &v1);
      EXPECT_NEAR(back[1] / Y, 1.0, std::exp2(1.0 / 64) - 1) << Y;
      EXPECT_NEAR(u1, u0, 0.0035);
      EXPECT_NEAR(v1, v0, 0.0035);
    }
}

// One way of storing an image: compression and photometric choose the coded form, format the
// layout of the caller's buffer. The name appears in failure traces.
struct Case {
  const char *name;
  uint16_t compression, photometric;
  int format;
};

// The order matters: later tests take cases[2] as LogLuv32 with float XYZ, and assume 12 bytes a
// pixel.
const Case cases[] = {
    {"LogL float", COMPRESSION_ORLINLOG, PHOTOMETRIC_LOGL, LOGLUV_DATAFMT_FLOAT},
    {"LogL 16-bit", COMPRESSION_ORLINLOG, PHOTOMETRIC_LOGL, LOGLUV_DATAFMT_16BIT},
    {"LogLuv32 float", COMPRESSION_ORLINLOG, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_FLOAT},
    {"LogLuv32 48-bit", COMPRESSION_ORLINLOG, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_16BIT},
    {"LogLuv32 raw", COMPRESSION_ORLINLOG, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_RAW},
    {"LogLuv24 float", COMPRESSION_ORLINLOG24, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_FLOAT},
    {"LogLuv24 48-bit", COMPRESSION_ORLINLOG24, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_16BIT},
    {"LogLuv24 raw", COMPRESSION_ORLINLOG24, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_RAW},
};

// 20 rows divide evenly by neither the strip height 8 nor the tile height 16, so the last strip
// and the bottom tiles are partly filled. The width must stay a multiple of 16, because the tile
// copies take 16 whole pixels a row without clipping on the right.
constexpr uint32_t W = 32, L = 20;

uint32_t pixel_bytes(const Case &c) {
  if (c.photometric == PHOTOMETRIC_LOGL) return c.format == LOGLUV_DATAFMT_FLOAT ? 4 : 2;
  // Three floats, three 16-bit words or one packed 32-bit word. A raw LogLuv24 pixel also takes
  // four bytes.
  return c.format == LOGLUV_DATAFMT_FLOAT ? 12 : c.format == LOGLUV_DATAFMT_16BIT ? 6 : 4;
}

// Pixels of the format, with runs and smooth parts so the byte planes have both runs and literals.
std::vector<uint8_t> pixels(const Case &c) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < W * L; i++) {
    // Y stays between 0.01 and 8.01, inside the 10-bit range. The sine varies slowly, while the
    // factor doubles the brightness for 7 pixels in every 21, which makes sudden steps.
    const double Y = 0.01 + 4.0 * (1 + std::sin(i / 50.0)) * ((i / 7) % 3 == 0 ? 1.0 : 0.5);
    // Z/Y cycles through 0.8 to 1.2 every five pixels, so neighbouring chroma codes differ even
    // where Y hardly moves.
    float xyz[3] = {static_cast<float>(0.9 * Y), static_cast<float>(Y), static_cast<float>((0.8 + (i % 5) * 0.1) * Y)};
    auto append = [&](const void *p, size_t n) {
      out.insert(out.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
    };
    if (c.photometric == PHOTOMETRIC_LOGL) {
      if (c.format == LOGLUV_DATAFMT_FLOAT) append(&xyz[1], 4);
      else {
        const uint16_t l = static_cast<uint16_t>(LogL16fromY(Y, 0));
        append(&l, 2);
      }
    } else if (c.format == LOGLUV_DATAFMT_FLOAT) {
      append(xyz, 12);
    } else if (c.format == LOGLUV_DATAFMT_16BIT) {
      double u, v;
      uv_of(xyz, &u, &v);
      // Chroma is a fraction scaled by 2^15 and truncated: u' = 0.2 becomes 6553.
      const uint16_t w[3] = {static_cast<uint16_t>(LogL16fromY(Y, 0)), static_cast<uint16_t>(u * 32768),
                             static_cast<uint16_t>(v * 32768)};
      append(w, 6);
    } else {
      // Raw pixels are already the coded words, which is why the round trip can demand equality
      // for them.
      const uint32_t p = c.compression == COMPRESSION_ORLINLOG24 ? LogLuv24fromXYZ(xyz, 0) : LogLuv32fromXYZ(xyz, 0);
      append(&p, 4);
    }
  }
  return out;
}

// px must hold W x L pixels of pixel_bytes(c) each, in the machine's own byte order; big affects
// the file alone.
std::vector<uint8_t> write_logluv(const Case &c, bool big, bool tiled, const std::vector<uint8_t> &px) {
  MemoryFile f;
  TIFF *tif = open_memory(f, big ? "wb" : "wl");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, L);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.photometric == PHOTOMETRIC_LOGL ? 1 : 3);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
  // A setting of the codec, so it follows the compression tag that selects the codec. It describes
  // the buffers passed to the write calls.
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, c.format);
  TIFFSetField(tif, TIFFTAG_ORLINLOGENCODE, LOGLUV_ENCODE_NODITHER);
  const uint32_t pb = pixel_bytes(c);
  bool ok = true;
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    uint32_t t = 0;
    for (uint32_t y0 = 0; y0 < L; y0 += 16)
      for (uint32_t x0 = 0; x0 < W; x0 += 16, t++) {
        // Zero-filled because the bottom tiles receive 20 - 16 = 4 image rows; the other 12 are
        // padding with a fixed value.
        std::vector<uint8_t> tile(16 * 16 * pb, 0);
        for (uint32_t y = 0; y < 16 && y0 + y < L; y++)
          std::memcpy(&tile[y * 16 * pb], &px[((y0 + y) * W + x0) * pb], 16 * pb);
        // After a failure the && skips further writes, but the loop still runs out and the file is
        // still closed.
        ok = ok && TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<int32_t>(tile.size())) > 0;
      }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
    for (uint32_t s = 0; s * 8 < L; s++) {
      // Strips get 8, 8 and 4 rows; passing 8 for the last would read beyond px.
      const uint32_t rows = std::min(8u, L - s * 8);
      ok = ok && TIFFWriteEncodedStrip(tif, s, const_cast<uint8_t *>(&px[s * 8 * W * pb]),
                                       static_cast<int32_t>(rows * W * pb)) > 0;
    }
  }
  TIFFClose(tif);
  // Closing writes the directory, so the bytes are complete from here on and not before.
  return ok ? f.data : std::vector<uint8_t>{};
}

std::vector<uint8_t> read_logluv(const std::vector<uint8_t> &file, const Case &c, bool tiled) {
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  // The buffer format is the reader's choice, so it is set again before reading; out is sized for
  // it.
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, c.format);
  const uint32_t pb = pixel_bytes(c);
  std::vector<uint8_t> out(W * L * pb);
  bool ok = true;
  if (tiled) {
    uint32_t t = 0;
    for (uint32_t y0 = 0; y0 < L; y0 += 16)
      for (uint32_t x0 = 0; x0 < W; x0 += 16, t++) {
        std::vector<uint8_t> tile(16 * 16 * pb);
        ok = ok && TIFFReadEncodedTile(tif, t, tile.data(), -1) > 0;
        // Padding rows below the image are dropped; copying them would run past the end of out.
        for (uint32_t y = 0; y < 16 && y0 + y < L; y++)
          std::memcpy(&out[((y0 + y) * W + x0) * pb], &tile[y * 16 * pb], 16 * pb);
      }
  } else {
    // Size -1 asks for the whole strip. The third has 4 rows, which is exactly the room left in
    // out.
    for (uint32_t s = 0; s * 8 < L; s++) ok = ok && TIFFReadEncodedStrip(tif, s, &out[s * 8 * W * pb], -1) > 0;
  }
  TIFFClose(tif);
  return ok ? out : std::vector<uint8_t>{};
}

// Coded forms come back exact; floats come back as the exported conversions decode their own codes.
TEST(LogLuv, RoundTripEveryFormatByteOrderAndLayout) {
  for (const Case &c : cases)
    for (bool big : {false, true})
      for (bool tiled : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (big ? " big" : " little") + (tiled ? " tiles" : " strips"));
        std::vector<uint8_t> in = pixels(c);
        std::vector<uint8_t> file = write_logluv(c, big, tiled, in);
        ASSERT_FALSE(file.empty());
        std::vector<uint8_t> out = read_logluv(file, c, tiled);
        ASSERT_EQ(out.size(), in.size());
        const bool luv24 = c.compression == COMPRESSION_ORLINLOG24;
        if (c.format == LOGLUV_DATAFMT_RAW || (c.format == LOGLUV_DATAFMT_16BIT && c.photometric == PHOTOMETRIC_LOGL)) {
          EXPECT_EQ(out, in);
        } else if (c.format == LOGLUV_DATAFMT_FLOAT) {
          const size_t n = in.size() / 4;
          std::vector<float> fi(n), fo(n);
          std::memcpy(fi.data(), in.data(), in.size());
          std::memcpy(fo.data(), out.data(), out.size());
          // p counts floats, so it advances by a whole pixel: one float for LogL, three for XYZ.
          for (size_t p = 0; p < n; p += c.photometric == PHOTOMETRIC_LOGL ? 1 : 3) {
            float want[3];
            // The input itself can't be expected back, since coding loses precision. Sending it
            // through the same conversions gives the very float the codec should produce, so exact
            // equality holds.
            if (c.photometric == PHOTOMETRIC_LOGL) want[0] = static_cast<float>(LogL16toY(LogL16fromY(fi[p], 0)));
            else if (luv24) LogLuv24toXYZ(LogLuv24fromXYZ(&fi[p], 0), want);
            else LogLuv32toXYZ(LogLuv32fromXYZ(&fi[p], 0), want);
            for (int k = 0; k < (c.photometric == PHOTOMETRIC_LOGL ? 1 : 3); k++) ASSERT_EQ(fo[p + k], want[k]) << p;
          }
        } else {
          // The 48-bit form: luminance to LogL16's step (24-bit: within 2 of 4 x L10 + 13314), chroma to the code.
          for (size_t p = 0; p < in.size(); p += 6) {
            uint16_t a[3], b[3];
            std::memcpy(a, &in[p], 6);
            std::memcpy(b, &out[p], 6);
            // LogLuv32 carries the 16-bit luminance unchanged, so no difference is allowed.
            ASSERT_NEAR(b[0], a[0], luv24 ? 2 : 0) << p;
            // One chroma step in 2^15 units: 0.0035 x 32768 is about 115 for a grid cell, 32768 /
            // 410 about 80, plus one for truncation.
            ASSERT_NEAR(b[1], a[1], luv24 ? 0.0035 * 32768 : 32768.0 / 410 + 1) << p;
            ASSERT_NEAR(b[2], a[2], luv24 ? 0.0035 * 32768 : 32768.0 / 410 + 1) << p;
          }
        }
      }
}

// The 24-bit form's luminance through the 48-bit form, over its whole range: L16 = 4 x L10 + 13312 both
// ways (the code's centre on the way out), so Y comes back within half a 10-bit step plus a LogL16 step
// (both codes truncate, and both stand for their centres).
TEST(LogLuv, Luv48LuminanceRoundTripsOverTheRange) {
  // The offset follows from the two scales: 256 x (64 - 12) = 13312. For Y = 1, L10 is 768 and 4 x
  // 768 + 13312 = 16384.
  Case c{"LogLuv24 48-bit", COMPRESSION_ORLINLOG24, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_16BIT};
  std::vector<uint8_t> in;
  std::vector<double> ys;
  for (uint32_t i = 0; i < W * L; i++) {
    // Exponents run evenly from -11.9 to 3.9, just inside the 10-bit limits of -12 and 4, so
    // neither end is clamped.
    const double Y = std::exp2(-11.9 + 15.8 * i / (W * L - 1));
    ys.push_back(Y);
    // Chroma is fixed at u' = 0.2105, v' = 0.4737, so that luminance alone varies.
    const uint16_t w[3] = {static_cast<uint16_t>(LogL16fromY(Y, 0)), 6898, 15521};
    in.insert(in.end(), reinterpret_cast<const uint8_t *>(w), reinterpret_cast<const uint8_t *>(w) + 6);
  }
  std::vector<uint8_t> out = read_logluv(write_logluv(c, false, false, in), c, false);
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < ys.size(); i++) {
    uint16_t w[3];
    std::memcpy(w, &out[6 * i], 6);
    // Half a 10-bit step is 1/128 octave and a LogL16 step 1/256, together a ratio error of about
    // 0.8 %.
    EXPECT_NEAR(LogL16toY(w[0]) / ys[i], 1.0, std::exp2(1.0 / 128 + 1.0 / 256) - 1) << ys[i];
  }
}

// Byte planes, most significant first: two equal bytes before a run of four are a short run (128), the
// run is 126 + its length, and the low plane here is one literal.
TEST(LogLuv, BytePlanesAreRunLengthCoded) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGL);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ORLINLOG);
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_16BIT);
  // The high bytes are 5 5 7 7 7 7 and the low bytes 1 to 6, so one row exercises a short run, a
  // long run and a literal.
  uint16_t row[6] = {0x0501, 0x0502, 0x0703, 0x0704, 0x0705, 0x0706};
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, row, 12), 12);
  TIFFClose(tif);
  // 128 = 126 + 2 repeats 5 twice, 130 = 126 + 4 repeats 7 four times, and 6, being below 128,
  // announces six literal bytes.
  EXPECT_EQ(raw_chunk(f.data, 0), (std::vector<uint8_t>{128, 5, 130, 7, 6, 1, 2, 3, 4, 5, 6}));
}

TEST(LogLuv, DamagedStripsAndRefusals) {
  Case c = cases[2];
  std::vector<uint8_t> file = write_logluv(c, false, false, pixels(c));
  std::vector<uint8_t> raw = raw_chunk(file, 0);
  // Strips cut short fail with the row's shortfall; flipped ones decode or fail, within the strip.
  auto with_strip = [&](const std::vector<uint8_t> &strip) {
    // Works on a copy, so every damaged strip starts from the same intact file.
    MemoryFile g{file};
    TIFF *w = open_memory(g, "r+");
    TIFFWriteRawStrip(w, 0, const_cast<uint8_t *>(strip.data()), static_cast<int32_t>(strip.size()));
    // The directory must record the replaced strip's place and size, or the reader would not see
    // the new bytes.
    TIFFRewriteDirectory(w);
    TIFFClose(w);
    return g.data;
  };
  auto read0 = [&](const std::vector<uint8_t> &bytes) {
    MemoryFile h{bytes};
    TIFF *r = open_memory(h, "r");
    TIFFSetField(r, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_FLOAT);
    // The strip size depends on the format, so it is asked for after that is set: 8 x 32 x 12 =
    // 3072 bytes.
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(r)));
    const int32_t got = TIFFReadEncodedStrip(r, 0, buf.data(), -1);
    TIFFClose(r);
    return got;
  };
  {
    Captured cap;
    EXPECT_EQ(read0(with_strip(std::vector<uint8_t>(raw.begin(), raw.begin() + static_cast<long>(raw.size() / 3)))),
              -1);
    EXPECT_TRUE(cap.error_has("LogLuvDecode32: Not enough data at row"));
  }
  // Steps of 11 bits share no factor with 8, so the flips reach each bit position within a byte in
  // turn.
  for (size_t bit = 0; bit < raw.size() * 8; bit += 11) {
    std::vector<uint8_t> flipped = raw;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    Captured cap;
    const int32_t got = read0(with_strip(flipped));
    // A flipped strip may decode to other pixels, so contents aren't compared; a partial byte
    // count is not accepted.
    EXPECT_TRUE(got == -1 || got == static_cast<int32_t>(8 * W * 12));
  }
  // Separate planes are refused.
  MemoryFile p;
  TIFF *tif = open_memory(p, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ORLINLOG);
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_FLOAT);
  // One plane of four float samples, 16 bytes, the size that a separate layout would call for.
  std::vector<uint8_t> plane(16);
  Captured cap;
  EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, plane.data(), 16), -1);
  EXPECT_TRUE(cap.error_has("OrlinLog compression cannot handle non-contiguous data"));
  TIFFClose(tif);
}

// The RGBA reader asks for display RGB and gets the colour conversion's bytes.
TEST(LogLuv, RgbaReaderShowsLogLuv) {
  Case c = cases[2];
  std::vector<uint8_t> in = pixels(c);
  std::vector<uint8_t> file = write_logluv(c, false, false, in);
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  std::vector<uint32_t> raster(W * L);
  // The top-left orientation puts the image's first pixel at raster[0], so index i means the same
  // pixel in raster and in the input.
  ASSERT_EQ(TIFFReadRGBAImageOriented(tif, W, L, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
  TIFFClose(tif);
  for (uint32_t i = 0; i < W * L; i++) {
    float xyz[3];
    std::memcpy(xyz, &in[12 * i], 12);
    float back[3];
    // The reader sees colours that have been through the 32-bit code, so the expected bytes must
    // start from the decoded colour, not from the original XYZ.
    LogLuv32toXYZ(LogLuv32fromXYZ(xyz, 0), back);
    uint8_t rgb[3];
    XYZtoRGB24(back, rgb);
    ASSERT_EQ(TIFFGetR(raster[i]), rgb[0]) << i;
    ASSERT_EQ(TIFFGetG(raster[i]), rgb[1]) << i;
    ASSERT_EQ(TIFFGetB(raster[i]), rgb[2]) << i;
  }
}

}  // namespace

namespace {

TEST(LogLuv, FormatsAndDithering) {
  // RAW makes a LogLuv scanline four bytes a pixel.
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ORLINLOG);
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_RAW);
  // Three samples are declared, yet raw pixels are single packed words: 4 x 32 = 128 bytes.
  EXPECT_EQ(TIFFScanlineSize(tif), static_cast<int32_t>(4 * W));
  TIFFClose(tif);
  // LogL read as 8-bit grey: one byte a pixel, 255 from Y = 1 up.
  Case logl{"LogL float", COMPRESSION_ORLINLOG, PHOTOMETRIC_LOGL, LOGLUV_DATAFMT_FLOAT};
  std::vector<float> ys(W * L);
  for (size_t i = 0; i < ys.size(); i++) ys[i] = static_cast<float>(i) / 300.0f;
  std::vector<uint8_t> in(ys.size() * 4);
  std::memcpy(in.data(), ys.data(), in.size());
  std::vector<uint8_t> file = write_logluv(logl, false, false, in);
  MemoryFile g{file};
  tif = open_memory(g, "r");
  // Set before the size is asked for, so the strip measures 256 bytes and not the 1024 of its
  // floats.
  TIFFSetField(tif, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_8BIT);
  std::vector<uint8_t> grey(static_cast<size_t>(TIFFStripSize(tif)));
  ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, grey.data(), -1), static_cast<int32_t>(8 * W));
  TIFFClose(tif);
  for (uint32_t i = 0; i < 8 * W; i++) {
    const double Y = LogL16toY(LogL16fromY(ys[i], 0));
    // The root gives a gamma of 2: pixel 75 has Y = 0.25 and shows as 128. The expected grey
    // starts from the decoded luminance, as the codec's does.
    EXPECT_EQ(grey[i], Y <= 0 ? 0 : Y >= 1 ? 255 : static_cast<int>(256 * std::sqrt(Y))) << i;
  }
  // LogLuv24 written twice from the same floats: the same file without dithering, not with it.
  Case luv24{"LogLuv24 float", COMPRESSION_ORLINLOG24, PHOTOMETRIC_LOGLUV, LOGLUV_DATAFMT_FLOAT};
  std::vector<uint8_t> px = pixels(luv24);
  EXPECT_EQ(write_logluv(luv24, false, false, px), write_logluv(luv24, false, false, px));
  // Unlike write_logluv, this leaves TIFFTAG_ORLINLOGENCODE unset, so the codec's default encoding
  // applies.
  auto dithered = [&] {
    MemoryFile d;
    TIFF *t = open_memory(d, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, L);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ORLINLOG24);
    TIFFSetField(t, TIFFTAG_ORLINLOGDATAFMT, LOGLUV_DATAFMT_FLOAT);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, L);
    // EXPECT is needed here: ASSERT returns without a value, which does not compile in a lambda
    // that returns bytes. The single strip holds all 20 rows, 7680 bytes.
    EXPECT_EQ(TIFFWriteEncodedStrip(t, 0, px.data(), static_cast<int32_t>(px.size())), static_cast<int32_t>(px.size()));
    TIFFClose(t);
    return d.data;
  };
  // Holds as long as the dither's random sequence moves on between files; restarting it for each
  // one would make the two equal.
  EXPECT_NE(dithered(), dithered());
}

}  // namespace
