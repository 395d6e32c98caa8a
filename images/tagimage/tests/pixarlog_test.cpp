// PixarLog: the log codes of the quoted values, the differenced codes as stored, round trips of every
// layout within the format's quantisation, and hostile strips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "squeeze.h"
#include "support/captured.h"
#include "support/codec_files.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

struct Layout {
  uint32_t width = 1, length = 1;
  uint16_t spp = 1;
  bool planar = false, tiled = false, big = false;
  int format = PIXARLOG_FMT_8BIT;
};

uint32_t bytes_of(int format) {
  return format == PIXARLOG_FMT_FLOAT ? 4 : format == PIXARLOG_FMT_8BIT || format == PIXARLOG_FMT_8BITABGR ? 1 : 2;
}

// Writes `samples` (the format's type, host order) as one image of strips of 8 rows or 16 x 16 tiles.
std::vector<uint8_t> write_pixarlog(const Layout &l, const std::vector<uint8_t> &samples) {
  MemoryFile f;
  TIFF *tif = open_memory(f, l.big ? "wb" : "wl");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.length);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.spp);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG);
  TIFFSetField(tif, TIFFTAG_PIXARLOGFORMAT, l.format);
  if (l.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
  }
  const uint32_t b = bytes_of(l.format);
  bool ok = true;
  // Scatter the image into chunks as the layout wants them.
  const uint32_t planes = l.planar ? l.spp : 1, per = l.planar ? 1 : l.spp;
  const uint32_t cw = l.tiled ? 16 : l.width, ch = l.tiled ? 16 : 8;
  uint32_t n = 0;
  for (uint32_t p = 0; p < planes; p++)
    for (uint32_t y0 = 0; y0 < l.length; y0 += ch)
      for (uint32_t x0 = 0; x0 < l.width; x0 += cw, n++) {
        const uint32_t rows = l.tiled ? ch : std::min(ch, l.length - y0);
        std::vector<uint8_t> chunk(size_t{cw} * rows * per * b, 0);
        for (uint32_t y = 0; y < rows && y0 + y < l.length; y++)
          for (uint32_t x = 0; x < cw && x0 + x < l.width; x++)
            for (uint32_t s = 0; s < per; s++)
              std::memcpy(&chunk[((size_t{y} * cw + x) * per + s) * b],
                          &samples[((size_t{y0 + y} * l.width + x0 + x) * l.spp + p + s) * b], b);
        const int32_t size = static_cast<int32_t>(chunk.size());
        ok = ok && (l.tiled ? TIFFWriteEncodedTile(tif, n, chunk.data(), size)
                            : TIFFWriteEncodedStrip(tif, n, chunk.data(), size)) == size;
      }
  TIFFClose(tif);
  return ok ? f.data : std::vector<uint8_t>{};
}

// Reads the image back in `format`, gathered from its chunks in the same layout; empty on failure.
std::vector<uint8_t> read_pixarlog(const std::vector<uint8_t> &file, const Layout &l, int format) {
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_PIXARLOGFORMAT, format);
  const uint32_t b = bytes_of(format);
  const uint32_t planes = l.planar ? l.spp : 1, per = l.planar ? 1 : l.spp;
  const uint32_t cw = l.tiled ? 16 : l.width, ch = l.tiled ? 16 : 8;
  std::vector<uint8_t> out(size_t{l.width} * l.length * l.spp * b);
  uint32_t n = 0;
  bool ok = true;
  for (uint32_t p = 0; p < planes; p++)
    for (uint32_t y0 = 0; y0 < l.length; y0 += ch)
      for (uint32_t x0 = 0; x0 < l.width; x0 += cw, n++) {
        std::vector<uint8_t> chunk(size_t{cw} * ch * per * b);
        const int32_t got = l.tiled ? TIFFReadEncodedTile(tif, n, chunk.data(), -1)
                                    : TIFFReadEncodedStrip(tif, n, chunk.data(), -1);
        ok = ok && got > 0;
        const uint32_t rows = l.tiled ? ch : std::min(ch, l.length - y0);
        for (uint32_t y = 0; y < rows && y0 + y < l.length; y++)
          for (uint32_t x = 0; x < cw && x0 + x < l.width; x++)
            for (uint32_t s = 0; s < per; s++)
              std::memcpy(&out[((size_t{y0 + y} * l.width + x0 + x) * l.spp + p + s) * b],
                          &chunk[((size_t{y} * cw + x) * per + s) * b], b);
      }
  TIFFClose(tif);
  return ok ? out : std::vector<uint8_t>{};
}

template <class T> std::vector<uint8_t> as_bytes(const std::vector<T> &v) {
  std::vector<uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}
template <class T> std::vector<T> from_bytes(const std::vector<uint8_t> &b) {
  std::vector<T> v(b.size() / sizeof(T));
  std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
  return v;
}

// The code of one float sample, seen through the 11-bit format.
uint16_t code_of(float v) {
  Layout l;
  l.format = PIXARLOG_FMT_FLOAT;
  return from_bytes<uint16_t>(
             read_pixarlog(write_pixarlog(l, as_bytes(std::vector<float>{v})), l, PIXARLOG_FMT_11BITLOG))
      .at(0);
}

TEST(PixarLog, QuotedCodes) {
  const struct {
    float in;
    uint16_t code;
  } floats[] = {{-1.0f, 0}, {1.0f, 1250}, {2.0f, 1423}, {10.0f, 1826}, {30.0f, 2047}};
  for (const auto &r : floats) EXPECT_EQ(code_of(r.in), r.code) << r.in;
  // 8-bit samples: 128 and 255 are codes 1078 and 1250.
  Layout l;
  l.length = 2;
  std::vector<uint8_t> file = write_pixarlog(l, {128, 255});
  EXPECT_EQ(from_bytes<uint16_t>(read_pixarlog(file, l, PIXARLOG_FMT_11BITLOG)), (std::vector<uint16_t>{1078, 1250}));
  // Code 1250 (1.0) and 2047 in every output format.
  Layout f;
  f.length = 2;
  f.format = PIXARLOG_FMT_FLOAT;
  file = write_pixarlog(f, as_bytes(std::vector<float>{1.0f, 30.0f}));
  std::vector<float> fl = from_bytes<float>(read_pixarlog(file, f, PIXARLOG_FMT_FLOAT));
  EXPECT_EQ(fl.at(0), 1.0f);
  EXPECT_NEAR(fl.at(1), 24.24, 0.01);
  EXPECT_EQ(from_bytes<uint16_t>(read_pixarlog(file, f, PIXARLOG_FMT_16BIT)).at(0), 65535);
  EXPECT_EQ(read_pixarlog(file, f, PIXARLOG_FMT_8BIT).at(0), 255);
  EXPECT_EQ(from_bytes<int16_t>(read_pixarlog(file, f, PIXARLOG_FMT_12BIT)), (std::vector<int16_t>{2048, 3071}));
}

// The stored words are each code less the code of the same sample one pixel before, in 11 bits, in the
// file's byte order.
TEST(PixarLog, StoredCodesAreDifferencesInTheFilesOrder) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    Layout l;
    l.width = 6;
    l.big = big;
    std::vector<uint8_t> file = write_pixarlog(l, {200, 220, 210, 3, 0, 255});
    std::vector<uint16_t> codes = from_bytes<uint16_t>(read_pixarlog(file, l, PIXARLOG_FMT_11BITLOG));
    ASSERT_EQ(codes.size(), 6u);
    std::vector<uint8_t> raw = raw_chunk(file, 0);
    std::vector<uint8_t> words(12);
    z_stream_rec z{};
    inflateInit_(&z, SQ_VERSION_TEXT, static_cast<int>(sizeof z));
    z.in_ptr = raw.data();
    z.in_left = static_cast<uint32_t>(raw.size());
    z.out_ptr = words.data();
    z.out_left = 12;
    EXPECT_EQ(inflate(&z, FLUSH_FINISH), STATUS_STREAM_END);
    inflateEnd(&z);
    for (size_t i = 0; i < 6; i++) {
      const uint16_t stored = big ? static_cast<uint16_t>(words[2 * i] << 8 | words[2 * i + 1])
                                  : static_cast<uint16_t>(words[2 * i + 1] << 8 | words[2 * i]);
      const uint16_t want = i == 0 ? codes[0] : static_cast<uint16_t>((codes[i] - codes[i - 1]) & 0x7FF);
      EXPECT_EQ(stored, want) << i;
    }
  }
}

// Picture samples of each format: smooth values over the format's range.
std::vector<uint8_t> picture(const Layout &l) {
  const size_t n = size_t{l.width} * l.length * l.spp;
  std::vector<float> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<float>(0.5 + 0.45 * std::sin(i * 0.037) * std::cos(i * 0.011));
  if (l.format == PIXARLOG_FMT_FLOAT) {
    for (size_t i = 0; i < n; i++) v[i] *= 16.0f;
    return as_bytes(v);
  }
  if (l.format == PIXARLOG_FMT_16BIT) {
    std::vector<uint16_t> s(n);
    for (size_t i = 0; i < n; i++) s[i] = static_cast<uint16_t>(v[i] * 65535);
    return as_bytes(s);
  }
  std::vector<uint8_t> s(n);
  for (size_t i = 0; i < n; i++) s[i] = static_cast<uint8_t>(v[i] * 255);
  return s;
}

// Round trips within the log coding's quantisation: codes 0.4% apart above the linear range, so 8-bit
// samples come back within 1, 16-bit ones within 0.25% (and 4 units below), floats within 0.25%.
TEST(PixarLog, RoundTripEveryLayoutWithinTheQuantisation) {
  for (int format : {PIXARLOG_FMT_8BIT, PIXARLOG_FMT_16BIT, PIXARLOG_FMT_FLOAT})
    for (bool big : {false, true})
      for (bool tiled : {false, true})
        for (bool planar : {false, true}) {
          Layout l;
          l.width = 37;
          l.length = 21;
          l.spp = 3;
          l.format = format;
          l.big = big;
          l.tiled = tiled;
          l.planar = planar;
          SCOPED_TRACE("format " + std::to_string(format) + (big ? " big" : " little") +
                       (tiled ? " tiles" : " strips") + (planar ? " planar" : " contig"));
          std::vector<uint8_t> in = picture(l);
          std::vector<uint8_t> file = write_pixarlog(l, in);
          ASSERT_FALSE(file.empty());
          std::vector<uint8_t> out = read_pixarlog(file, l, format);
          ASSERT_EQ(out.size(), in.size());
          for (size_t i = 0; i < in.size() / bytes_of(format); i++) {
            if (format == PIXARLOG_FMT_8BIT) {
              ASSERT_NEAR(out[i], in[i], 1) << i;
            } else if (format == PIXARLOG_FMT_16BIT) {
              const double a = from_bytes<uint16_t>({in[2 * i], in[2 * i + 1]})[0];
              const double b = from_bytes<uint16_t>({out[2 * i], out[2 * i + 1]})[0];
              ASSERT_NEAR(b, a, std::max(4.0, a * 0.0025)) << i;
            } else {
              float a, b;
              std::memcpy(&a, &in[4 * i], 4);
              std::memcpy(&b, &out[4 * i], 4);
              ASSERT_NEAR(b, a, a * 0.0025 + 1e-4) << i;
            }
          }
        }
}

TEST(PixarLog, WrittenFilesSayEightBitsAndTheFormatSetsTheLayout) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 10u);
  TIFFSetField(tif, TIFFTAG_PIXARLOGFORMAT, PIXARLOG_FMT_FLOAT);
  uint16_t bits = 0, format = 0;
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
  EXPECT_EQ(TIFFScanlineSize(tif), 40);
  TIFFClose(tif);
  Layout l;
  l.format = PIXARLOG_FMT_FLOAT;
  MemoryFile g{write_pixarlog(l, as_bytes(std::vector<float>{1.0f}))};
  tif = open_memory(g, "r");
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(format, SAMPLEFORMAT_UINT);
  TIFFClose(tif);
}

std::vector<uint8_t> deflated(const std::vector<uint16_t> &codes) {
  std::vector<uint8_t> out(codes.size() * 2 + 64);
  z_stream_rec z{};
  deflateInit_(&z, -1, SQ_VERSION_TEXT, static_cast<int>(sizeof z));
  z.in_ptr = reinterpret_cast<const uint8_t *>(codes.data());
  z.in_left = static_cast<uint32_t>(codes.size() * 2);
  z.out_ptr = out.data();
  z.out_left = static_cast<uint32_t>(out.size());
  deflate(&z, FLUSH_FINISH);
  out.resize(z.out_total);
  deflateEnd(&z);
  return out;
}

// Single strips without RowsPerStrip, ABGR output four bytes a pixel, streams longer or shorter than the
// strip, and damaged ones: each decodes or fails, never past its buffers.
TEST(PixarLog, HostileAndUnusualStrips) {
  Shape s;
  s.width = 4;
  s.length = 3;
  s.spp = 3;
  s.compression = COMPRESSION_PIXARLOG;
  std::vector<uint16_t> codes(4 * 3 * 3, 0);
  for (size_t i = 0; i < codes.size(); i++) codes[i] = i % 3 == 0 ? 1250 : 0;
  // file_with_strip writes no RowsPerStrip.
  std::vector<uint8_t> file = file_with_strip(s, deflated(codes));
  std::vector<uint8_t> out = decoded_chunk(file, 0);
  ASSERT_EQ(out.size(), 36u);
  EXPECT_EQ(out[0], 255);
  {
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    TIFFSetField(tif, TIFFTAG_PIXARLOGFORMAT, PIXARLOG_FMT_8BITABGR);
    // The strip's size counts three bytes a pixel: two whole rows of four-byte pixels fit it.
    std::vector<uint8_t> abgr(36, 0xEE);
    ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, abgr.data(), -1), 36);
    EXPECT_EQ(abgr[32], 0xEE);
    // A pixel after its first differences: red 1250 + 1250, the others 0.
    EXPECT_EQ(abgr[0], 0);
    EXPECT_EQ(abgr[3], 255);
    TIFFClose(tif);
  }
  // A stream holding twice the strip.
  std::vector<uint16_t> twice = codes;
  twice.insert(twice.end(), codes.begin(), codes.end());
  EXPECT_EQ(decoded_chunk(file_with_strip(s, deflated(twice)), 0).size(), 36u);
  // Cut short, and bit-flipped everywhere.
  std::vector<uint8_t> raw = deflated(codes);
  Captured c;
  EXPECT_TRUE(decoded_chunk(file_with_strip(s, std::vector<uint8_t>(raw.begin(), raw.begin() + 6)), 0).empty());
  EXPECT_TRUE(c.error_has("Not enough data") || c.error_has("Decoding error"));
  for (size_t bit = 0; bit < raw.size() * 8; bit += 5) {
    std::vector<uint8_t> flipped = raw;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    std::vector<uint8_t> o = decoded_chunk(file_with_strip(s, flipped), 0);
    EXPECT_TRUE(o.empty() || o.size() == 36u);
  }
  // A 16-bit signed image gives the codec no format to guess.
  Shape signed16 = s;
  signed16.bits = 16;
  signed16.sampleformat = SAMPLEFORMAT_INT;
  EXPECT_TRUE(decoded_chunk(file_with_strip(signed16, raw), 0).empty());
  EXPECT_TRUE(c.error_has("PixarLog compression can't handle bits depth/data format combination (depth: 16)"));
}

}  // namespace

namespace {

// A codec that takes over the byte swap gives it back when Compression changes: 16-bit samples of a
// big-endian file read in host order again.
TEST(PixarLog, ChangingCompressionRestoresTheByteSwap) {
  Shape s;
  s.width = 4;
  s.bits = 16;
  s.big = true;
  std::vector<uint8_t> raw = {0x12, 0x34, 0x00, 0x01, 0xAB, 0xCD, 0xFF, 0x00};
  MemoryFile f{file_with_strip(s, raw)};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint16_t> out(4);
  {
    Captured quiet;
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG);
    TIFFReadEncodedStrip(tif, 0, out.data(), -1);
  }
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, out.data(), -1), 8);
  EXPECT_EQ(out, (std::vector<uint16_t>{0x1234, 0x0001, 0xABCD, 0xFF00}));
  TIFFClose(tif);
}

}  // namespace
