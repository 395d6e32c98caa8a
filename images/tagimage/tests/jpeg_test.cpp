// JPEG in TIFF: round trips of every layout and tables mode within a PSNR, raw YCbCr clumps checked against
// planes brisa decodes directly, the JPEGTables stream's contents, and brisa's errors as failure returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brisa.h"
#include "support/captured.h"
#include "support/codec_files.h"
#include "support/memory_file.h"
#include "tagimage.h"
#include "tagimage_io.h"

using namespace tifftest;

namespace {

// How the picture is stored and in what form the caller hands it over. With rgb_mode the file is
// still YCbCr with the given subsampling, and only the samples exchanged with the library are RGB.
// Layouts that are not YCbCr leave the subsampling at 1x1.
struct Layout {
  const char *name;
  uint16_t photometric;
  uint16_t spp;
  bool planar;
  uint16_t sub_h, sub_v;  // YCbCr subsampling
  bool rgb_mode;  // JPEGCOLORMODE_RGB: the caller's samples are RGB
};

// Tests below pick rows by position: 0 is grey, 1 is rgb, 4 and 5 are the 2x2 and 2x1 clumps. A
// new row belongs at the end, or those tests change their subject.
const Layout layouts[] = {
    {"grey", PHOTOMETRIC_MINISBLACK, 1, false, 1, 1, false},
    {"rgb", PHOTOMETRIC_RGB, 3, false, 1, 1, false},
    {"rgb planar", PHOTOMETRIC_RGB, 3, true, 1, 1, false},
    {"ycbcr 1x1", PHOTOMETRIC_YCBCR, 3, false, 1, 1, false},
    {"ycbcr 2x2 clumps", PHOTOMETRIC_YCBCR, 3, false, 2, 2, false},
    {"ycbcr 2x1 clumps", PHOTOMETRIC_YCBCR, 3, false, 2, 1, false},
    {"ycbcr 2x2 as rgb", PHOTOMETRIC_YCBCR, 3, false, 2, 2, true},
};

// The length is deliberately uneven against the chunks: 40 rows give strips of 16, 16 and 8, and a
// third row of tiles that reaches 8 rows below the image. The width of 48 divides evenly into
// tiles and clumps.
constexpr uint32_t W = 48, L = 40, TILE = 16;

// A smooth picture with a little texture, as photographs are: JPEG at quality 75 keeps it above 30 dB.
uint8_t sample_at(uint32_t x, uint32_t y, uint32_t c) {
  // The channel number shifts both waves, so the channels differ and a swapped plane lowers the
  // PSNR. The sum stays between 28 and 232, inside the clamp. It is defined for any x and y, which
  // lets tiles take samples past the image edge.
  double v = 128 + 60 * std::sin(x * 0.11 + c) + 40 * std::cos(y * 0.09 - c) + ((x * 7 + y * 13 + c) % 5);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The bytes of one strip or tile as the library expects them, from the picture.
std::vector<uint8_t> chunk_bytes(const Layout &lay, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint16_t plane) {
  std::vector<uint8_t> out;
  // Clumps are the form used only when subsampled YCbCr is exchanged raw. The same file in RGB
  // mode, or YCbCr at 1x1, takes the plain pixel loop below.
  bool clumps = lay.photometric == PHOTOMETRIC_YCBCR && !lay.rgb_mode && (lay.sub_h != 1 || lay.sub_v != 1);
  if (clumps) {
    for (uint32_t cy = 0; cy < h; cy += lay.sub_v)
      for (uint32_t cx = 0; cx < w; cx += lay.sub_h) {
        // A clump is its luma samples row by row, then one Cb and one Cr taken at its top left
        // pixel. At 2x2 that is 6 bytes for 4 pixels, so a strip of 48x16 is 24 x 8 x 6 = 1152
        // bytes.
        for (uint32_t j = 0; j < lay.sub_v; j++)
          for (uint32_t i = 0; i < lay.sub_h; i++) out.push_back(sample_at(x0 + cx + i, y0 + cy + j, 0));
        out.push_back(sample_at(x0 + cx, y0 + cy, 1));
        out.push_back(sample_at(x0 + cx, y0 + cy, 2));
      }
    return out;
  }
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      // A planar chunk holds one channel, picked by plane; in the interleaved layouts plane is
      // ignored and the pixel's channels follow each other.
      if (lay.planar) out.push_back(sample_at(x0 + x, y0 + y, plane));
      else
        for (uint32_t c = 0; c < lay.spp; c++) out.push_back(sample_at(x0 + x, y0 + y, c));
    }
  return out;
}

// One file to write: a layout, strips or tiles, the JPEGTablesMode value, and big or little byte
// order.
struct Case {
  Layout lay;
  bool tiled;
  int tables_mode;
  bool big;
};

// Sets the tags for both writers and refusal tests. Compression comes before the JPEG tags because
// those belong to the codec it selects. Tests may override single tags afterwards, as the codec
// checks them when the first chunk is written.
void describe(TIFF *tif, const Case &k) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, L);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.lay.spp);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.lay.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.lay.photometric);
  if (k.lay.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, k.lay.sub_h, k.lay.sub_v);
  TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, k.tables_mode);
  TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 75);
  if (k.lay.rgb_mode) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (k.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, TILE);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, TILE);
  } else {
    // 16 rows are two 8-row blocks, the height of one MCU at 2x2 sampling, so the same strip
    // height fits all the layouts.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
  }
}

// Every chunk of the image, in the order of their numbers.
std::vector<std::vector<uint8_t>> all_chunks(const Case &k) {
  std::vector<std::vector<uint8_t>> chunks;
  // Separate planes are numbered one after the other: rgb planar in strips has 9 chunks, and plane
  // 1 starts at number 3. write_case uses the index as the strip or tile number, so this order
  // must match the library's.
  uint16_t planes = k.lay.planar ? k.lay.spp : 1;
  for (uint16_t p = 0; p < planes; p++) {
    if (k.tiled) {
      for (uint32_t y = 0; y < L; y += TILE)
        for (uint32_t x = 0; x < W; x += TILE) chunks.push_back(chunk_bytes(k.lay, x, y, TILE, TILE, p));
    } else {
      for (uint32_t y = 0; y < L; y += 16) chunks.push_back(chunk_bytes(k.lay, 0, y, W, std::min(16u, L - y), p));
    }
  }
  return chunks;
}

// Returns the finished file, or an empty vector once a chunk is not taken in full; callers check
// for empty where they need to. Mode "wb" asks for big-endian and "wl" for little-endian.
std::vector<uint8_t> write_case(const Case &k) {
  MemoryFile f;
  TIFF *tif = open_memory(f, k.big ? "wb" : "wl");
  describe(tif, k);
  std::vector<std::vector<uint8_t>> chunks = all_chunks(k);
  bool ok = true;
  for (uint32_t n = 0; n < chunks.size() && ok; n++) {
    int32_t size = static_cast<int32_t>(chunks[n].size());
    ok = (k.tiled ? TIFFWriteEncodedTile(tif, n, chunks[n].data(), size)
                  : TIFFWriteEncodedStrip(tif, n, chunks[n].data(), size)) == size;
  }
  // The directory reaches the file on close, so f.data is complete only after this line.
  TIFFClose(tif);
  return ok ? f.data : std::vector<uint8_t>{};
}

// Peak signal to noise ratio in decibels over the length of a, so b must be at least as long. The
// 30 dB that tests ask for is a mean squared error of about 65, or roughly 8 levels per sample.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); i++) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  // Identical data has no error to divide by, so it gets a fixed high value.
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / se);
}

// Reads every chunk back through the same colour mode; the decoded bytes of each, clipped to the image.
std::vector<std::vector<uint8_t>> read_case(const std::vector<uint8_t> &file, const Case &k) {
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  // The colour mode is a choice of the reader and is not stored in the file, so it is set again
  // here. It must come before the size queries, since RGB strips are larger than clump strips.
  if (k.lay.rgb_mode) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  std::vector<std::vector<uint8_t>> out;
  uint32_t n = k.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (uint32_t i = 0; i < n; i++) {
    std::vector<uint8_t> buf(static_cast<size_t>(k.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif)));
    int32_t got = k.tiled ? TIFFReadEncodedTile(tif, i, buf.data(), -1) : TIFFReadEncodedStrip(tif, i, buf.data(), -1);
    // A failed chunk ends the list early, which callers notice as a wrong count.
    if (got < 0) break;
    // The last strip has 8 rows and returns fewer bytes than TIFFStripSize, so the buffer is cut
    // to what was decoded and compares in size with chunk_bytes.
    buf.resize(static_cast<size_t>(got));
    out.push_back(buf);
  }
  TIFFClose(tif);
  return out;
}

// Runs 7 layouts by 2 chunk kinds by 4 table modes by 2 byte orders, 112 files in all. Counts and
// sizes are asserted before the PSNR, because psnr indexes both buffers by the length of the
// first.
TEST(JPEG, RoundTripEveryLayoutTablesModeAndByteOrder) {
  for (const Layout &lay : layouts)
    for (bool tiled : {false, true})
      for (int mode : {0, 1, 2, 3})
        for (bool big : {false, true}) {
          Case k{lay, tiled, mode, big};
          SCOPED_TRACE(std::string(lay.name) + (tiled ? " tiles" : " strips") + " mode " + std::to_string(mode) +
                       (big ? " big" : " little"));
          std::vector<uint8_t> file = write_case(k);
          ASSERT_FALSE(file.empty());
          std::vector<std::vector<uint8_t>> want = all_chunks(k), got = read_case(file, k);
          ASSERT_EQ(got.size(), want.size());
          for (size_t i = 0; i < want.size(); i++) {
            ASSERT_EQ(got[i].size(), want[i].size()) << "chunk " << i;
            EXPECT_GT(psnr(want[i], got[i]), 30.0) << "chunk " << i;
          }
        }
}

// The JPEGTables stream holds what the tables mode asks, one set for grey and two for YCbCr.
TEST(JPEG, TablesStreamHoldsWhatTheModeAsks) {
  // Expected table counts for a layout and mode. Mode 1 stores quantization tables, mode 2 Huffman
  // tables and mode 3 both. A set is one quantization table and two Huffman tables, DC and AC, so
  // YCbCr in mode 3 has 2 and 4.
  struct Row {
    Layout lay;
    int mode;
    int dqt_tables, dht_tables;
  } rows[] = {
      {layouts[0], 3, 1, 2},
      {layouts[4], 3, 2, 4},
      {layouts[0], 1, 1, 0},
      {layouts[4], 2, 0, 4},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.lay.name) + " mode " + std::to_string(r.mode));
    std::vector<uint8_t> file = write_case({r.lay, false, r.mode, false});
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    uint32_t n = 0;
    uint8_t *t = nullptr;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_JPEGTABLES, &n, &t), 1);
    // Copied before the close, as t points into memory the handle owns.
    std::vector<uint8_t> tables(t, t + n);
    TIFFClose(tif);
    // Walk the marker segments between SOI and EOI, counting tables (T.81 B.2.4).
    ASSERT_GE(tables.size(), 4u);
    EXPECT_EQ(tables[0], 0xFF);
    EXPECT_EQ(tables[1], 0xD8);
    int dqt = 0, dht = 0;
    size_t p = 2;
    // p stands on the 0xFF of a marker and p + 1 on its code. At the closing EOI only two bytes
    // are left, so the walk stops there by either condition.
    while (p + 4 <= tables.size() && tables[p + 1] != 0xD9) {
      size_t len = size_t{tables[p + 2]} << 8 | tables[p + 3];
      // A table is one byte of precision and number plus 64 one-byte entries. A length of 67
      // therefore counts as one table and 132 as two, with the length field's own 2 bytes taken
      // off.
      if (tables[p + 1] == 0xDB) dqt += static_cast<int>((len - 2) / 65);
      if (tables[p + 1] == 0xC4) {
        // A DHT segment may hold several tables, so each is stepped over: one class and number
        // byte, 16 counts of codes by length, then as many values as the counts add up to. A table
        // with 12 values takes 17 + 12 = 29 bytes.
        for (size_t q = p + 4; q < p + 2 + len;) {
          int count = 0;
          for (int i = 1; i <= 16; i++) count += tables[q + static_cast<size_t>(i)];
          q += 17 + static_cast<size_t>(count);
          dht++;
        }
      }
      // The length includes its own two bytes but not the two of the marker.
      p += 2 + len;
    }
    // The walk must land exactly on EOI with nothing behind it; a wrong segment length would miss
    // this spot.
    EXPECT_EQ(p + 2, tables.size());
    EXPECT_EQ(dqt, r.dqt_tables);
    EXPECT_EQ(dht, r.dht_tables);
  }
  // Mode 0 writes no JPEGTables and every strip is a complete stream.
  std::vector<uint8_t> file = write_case({layouts[0], false, 0, false});
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  uint32_t n;
  uint8_t *t;
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_JPEGTABLES, &n, &t), 0);
  TIFFClose(tif);
}

// A memory source for brisa over the test's bytes.
struct Source {
  jpeg_source_mgr mgr{};
  std::vector<uint8_t> bytes;
  static void init(j_decompress_ptr) {}
  // Returning 0 tells the decoder that no more data is coming for now; there is nothing to refill,
  // as attach already gave it the whole buffer.
  static int fill(j_decompress_ptr) { return 0; }
  static void skip(j_decompress_ptr d, int32_t n) {
    // Limits the skip to what is left, so the pointer cannot run past the end of the buffer.
    size_t k = std::min(static_cast<size_t>(n), d->src->bytes_in_buffer);
    d->src->next_input_byte += k;
    d->src->bytes_in_buffer -= k;
  }
  static void term(j_decompress_ptr) {}
  void attach(j_decompress_ptr d) {
    mgr = {bytes.data(), bytes.size(), init, fill, skip, jpeg_resync_to_restart, term};
    d->src = &mgr;
  }
};

// Raw clumps: each sample of tagimage's clump lines is the sample brisa decodes into its planes, placed as
// TIFF's YCbCr clump layout says.
TEST(JPEG, ClumpsAreBrisaPlanesReassembled) {
  for (const Layout &lay : {layouts[4], layouts[5]}) {
    SCOPED_TRACE(lay.name);
    // In mode 3 the strip's stream leaves its tables to the JPEGTables tag, so a decoder needs
    // both pieces, the tables first.
    Case k{lay, false, 3, false};
    std::vector<uint8_t> file = write_case(k);
    std::vector<std::vector<uint8_t>> got = read_case(file, k);
    ASSERT_FALSE(got.empty());
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    uint32_t n;
    uint8_t *t;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_JPEGTABLES, &n, &t), 1);
    Source tables, strip;
    tables.bytes.assign(t, t + n);
    uint32_t *counts;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    strip.bytes.resize(counts[0]);
    TIFFReadRawStrip(tif, 0, strip.bytes.data(), static_cast<int32_t>(counts[0]));
    TIFFClose(tif);

    jpeg_decompress d{};
    jpeg_error_mgr err;
    // The error manager has to be in place before the decompressor is created, since creation
    // itself can report errors.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    tables.attach(&d);
    // A second argument of 0 accepts a stream without an image. The tables stay in d, and the
    // strip attached next is decoded with them.
    ASSERT_EQ(jpeg_read_header(&d, 0), JPEG_HEADER_TABLES_ONLY);
    strip.attach(&d);
    ASSERT_EQ(jpeg_read_header(&d, 1), JPEG_HEADER_OK);
    // Asks for the component planes as stored. Naming both colour spaces unknown keeps colour
    // conversion out, and raw output skips upsampling, so these are the samples the clumps should
    // hold.
    d.raw_data_out = 1;
    d.fancy_upsampling = 0;
    d.jpeg_color_space = JCS_UNKNOWN;
    d.out_color_space = JCS_UNKNOWN;
    jpeg_start_decompress(&d);
    // Raw reads work in whole MCU rows: 2 x 8 = 16 lines at 2x2 and 8 at 2x1.
    const int rows = d.max_v_samp_factor * DCTSIZE;
    std::vector<std::vector<JSAMPLE>> store(3);
    std::vector<std::vector<JSAMPROW>> ptrs(3);
    JSAMPARRAY planes[3];
    for (int c = 0; c < 3; c++) {
      // Planes are padded to whole blocks. At 2x2 luma is 48 wide and 16 high and chroma 24 wide
      // and 8 high, so each component needs its own buffer and row pointers.
      int pw = static_cast<int>(d.comp_info[c].width_in_blocks) * DCTSIZE, ph = d.comp_info[c].v_samp_factor * DCTSIZE;
      store[c].resize(static_cast<size_t>(pw * ph));
      for (int r = 0; r < ph; r++) ptrs[c].push_back(store[c].data() + r * pw);
      planes[c] = ptrs[c].data();
    }
    ASSERT_EQ(jpeg_read_raw_data(&d, planes, static_cast<JDIMENSION>(rows)), static_cast<JDIMENSION>(rows));
    // The first clump lines of the strip, from the planes.
    std::vector<uint8_t> want;
    for (uint32_t cl = 0; cl < DCTSIZE; cl++)
      for (uint32_t cx = 0; cx < W / lay.sub_h; cx++) {
        for (uint32_t j = 0; j < lay.sub_v; j++)
          for (uint32_t i = 0; i < lay.sub_h; i++) want.push_back(ptrs[0][cl * lay.sub_v + j][cx * lay.sub_h + i]);
        want.push_back(ptrs[1][cl][cx]);
        want.push_back(ptrs[2][cl][cx]);
      }
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&d));
    ASSERT_GE(got[0].size(), want.size());
    // Both sides decode the same compressed strip, so the bytes must be equal and no PSNR
    // tolerance applies.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got[0].begin()));
  }
}

// The codec's tag rows merged into the table leave ReferenceBlackWhite a RATIONAL tag: the default the
// encoder sets for YCbCr reads back as written.
TEST(JPEG, YCbCrKeepsItsReferenceBlackWhite) {
  std::vector<uint8_t> file = write_case({layouts[4], false, 3, false});
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  float *ref = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &ref), 1);
  // Black and white pairs for Y, Cb and Cr: full range luma, and chroma centred on 128.
  const float want[6] = {0, 255, 128, 255, 128, 255};
  for (int i = 0; i < 6; i++) EXPECT_EQ(ref[i], want[i]) << i;
  TIFFClose(tif);
}

TEST(JPEG, ColourModeRgbSetsUpsampled) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  describe(tif, {layouts[4], false, 3, false});
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
  EXPECT_EQ(TIFFIsUpSampled(tif), 0);
  // The raw clump size, 1152 bytes for a 48x16 strip, against 2304 as RGB. Going back to raw must
  // give this number again, which shows that the size follows the mode in both directions.
  int32_t clumps = TIFFStripSize(tif);
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  EXPECT_EQ(TIFFIsUpSampled(tif), 1);
  EXPECT_EQ(TIFFStripSize(tif), static_cast<int32_t>(W * 16 * 3));
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
  EXPECT_EQ(TIFFIsUpSampled(tif), 0);
  EXPECT_EQ(TIFFStripSize(tif), clumps);
  TIFFClose(tif);
}

// Set-up refusals, each with its text and a failed write.
TEST(JPEG, EncoderSetupRefusesWhatJpegCannotHold) {
  // Each row overrides three tags after describe so that one of them is refused. 20 rows per strip
  // is neither a multiple of 16 nor the image length of 40, which would be accepted.
  struct Row {
    const char *text;
    uint16_t bits, photometric;
    uint32_t rows_per_strip;
  } rows[] = {
      {"BitsPerSample 16 not allowed for JPEG", 16, PHOTOMETRIC_MINISBLACK, 16},
      {"PhotometricInterpretation 3 not allowed for JPEG", 8, PHOTOMETRIC_PALETTE, 16},
      {"RowsPerStrip must be multiple of 16 for JPEG", 8, PHOTOMETRIC_YCBCR, 20},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    MemoryFile f;
    TIFF *tif = open_memory(f, "w");
    describe(tif, {r.photometric == PHOTOMETRIC_YCBCR ? layouts[4] : layouts[0], false, 3, false});
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, r.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, r.photometric);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, r.rows_per_strip);
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
    Captured c;
    // The tags themselves are set without complaint; the codec checks them together when the first
    // write sets up the encoder, so the refusal appears here.
    EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, buf.data(), static_cast<int32_t>(buf.size())), -1);
    EXPECT_TRUE(c.error_has(r.text));
    TIFFClose(tif);
  }
  // RowsPerStrip equal to the image length is taken whatever its value.
  Layout odd = layouts[4];
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  describe(tif, {odd, false, 3, false});
  // 40 is no multiple of 16 either, but the single strip ends with the image, so no later strip
  // has to start on an MCU boundary.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, L);
  std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)), 128);
  EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, buf.data(), static_cast<int32_t>(buf.size())),
            static_cast<int32_t>(buf.size()));
  TIFFClose(tif);
}

TEST(JPEG, DefaultStripSizeIsAMultipleOfTheBlockRows) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  describe(tif, {layouts[4], false, 3, false});
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1000u);
  // At 2x2 the request of 20 goes up to the next multiple of 16, which is 32. The request of 2000
  // is 125 x 16 already and stays, although the image has only 1000 rows.
  EXPECT_EQ(TIFFDefaultStripSize(tif, 20), 32u);
  EXPECT_EQ(TIFFDefaultStripSize(tif, 2000), 2000u);
  TIFFClose(tif);
}

// Replaces strip n of a written file with other bytes at the end of the file.
std::vector<uint8_t> with_strip(const std::vector<uint8_t> &file, uint32_t n, const std::vector<uint8_t> &bytes) {
  // Works on a copy, so the caller's good file can be damaged again for the next case.
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r+");
  // The raw write puts the bytes in without passing them through the codec, which is how a stream
  // the encoder would not produce gets into the file.
  EXPECT_EQ(TIFFWriteRawStrip(tif, n, const_cast<uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
  // The strip's new offset and byte count exist only in the handle until the directory is written
  // again.
  TIFFRewriteDirectory(tif);
  TIFFClose(tif);
  return f.data;
}

// Every brisa error is a failed read with brisa's text, and the next strip still reads.
TEST(JPEG, BrisaErrorsAreFailuresAndTheHandleGoesOn) {
  Case k{layouts[1], false, 3, false};
  std::vector<uint8_t> good = write_case(k);
  // The compressed bytes of strip 0 as they lie in the file, the base for the damaged variants
  // below.
  std::vector<uint8_t> raw = [&] {
    MemoryFile f{good};
    TIFF *tif = open_memory(f, "r");
    uint32_t *counts;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    std::vector<uint8_t> r(counts[0]);
    TIFFReadRawStrip(tif, 0, r.data(), static_cast<int32_t>(r.size()));
    TIFFClose(tif);
    return r;
  }();
  std::vector<uint8_t> not_jpeg(64, 0x55);
  std::vector<uint8_t> bad_sof = raw;
  for (size_t i = 0; i + 4 < bad_sof.size(); i++)
    if (bad_sof[i] == 0xFF && (bad_sof[i + 1] == 0xC0 || bad_sof[i + 1] == 0xC1)) {
      bad_sof[i + 4] = 12;  // precision
      break;
    }
  struct Row {
    const char *name;
    std::vector<uint8_t> strip;
    const char *text;
  } rows[] = {
      {"not a stream", not_jpeg, "brisa: "},
      {"12-bit", bad_sof, "brisa: "},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> file = with_strip(good, 0, r.strip);
    MemoryFile f{file};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
    {
      // The capture lives only for the failing read, so the good read of strip 1 that follows is
      // outside it.
      Captured c;
      EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
      EXPECT_TRUE(c.error_has(r.text));
    }
    // Uses the same handle after the failure: the decoder must have been left in a state from
    // which it can start a new stream.
    EXPECT_EQ(TIFFReadEncodedStrip(tif, 1, buf.data(), -1), static_cast<int32_t>(buf.size()));
    EXPECT_GT(psnr(all_chunks(k)[1], buf), 30.0);
    TIFFClose(tif);
  }
  // A strip cut short decodes to its end with one warning.
  std::vector<uint8_t> cut(raw.begin(), raw.begin() + static_cast<long>(raw.size() / 2));
  std::vector<uint8_t> file = with_strip(good, 0, cut);
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
  Captured c;
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), static_cast<int32_t>(buf.size()));
  EXPECT_TRUE(c.warning_has("brisa: Premature end of JPEG file"));
  TIFFClose(tif);
}

TEST(JPEG, BogusTablesFailTheDecoderSetup) {
  // Mode 0 makes the strip a complete stream with its own tables, which gives a well-formed JPEG
  // that is still wrong as a JPEGTables value.
  Case k{layouts[0], false, 0, false};
  std::vector<uint8_t> file = write_case(k);
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  uint32_t *counts;
  TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
  std::vector<uint8_t> stream(counts[0]);
  TIFFReadRawStrip(tif, 0, stream.data(), static_cast<int32_t>(stream.size()));
  // An empty table is refused when the tag is set. Other contents are taken as they come and
  // judged only when the first read sets up the decoder.
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_JPEGTABLES, 0u, stream.data()), 0);
  // A whole image where tables are expected.
  ASSERT_EQ(TIFFSetField(tif, TIFFTAG_JPEGTABLES, static_cast<uint32_t>(stream.size()), stream.data()), 1);
  std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
  Captured c;
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("Bogus JPEGTables field"));
  TIFFClose(tif);
}

// Lets writes through until the file holds 8 bytes, the size of a classic TIFF header. Opening
// therefore succeeds and the next write, the first with strip data, fails.
int32_t failing_write(thandle_t h, void *buf, int32_t n) {
  auto *f = static_cast<MemoryFile *>(h);
  if (f->data.size() >= 8) return -1;
  return mem_write(h, buf, n);
}

// A write that fails while brisa empties its buffer fails the write call.
TEST(JPEG, FailedFlushFailsTheWrite) {
  MemoryFile f;
  TIFF *tif = TIFFClientOpen("failing", "w", &f, mem_read, failing_write, mem_seek, mem_close, mem_size, mem_map,
                             mem_unmap);
  ASSERT_NE(tif, nullptr);
  describe(tif, {layouts[1], false, 0, false});
  // With 256 bytes the raw buffer fills before the strip's stream is finished, so brisa has to
  // empty it in the middle of encoding and meets the failing write there.
  ASSERT_EQ(TIFFWriteBufferSetup(tif, nullptr, 256), 1);
  std::vector<uint8_t> strip = all_chunks({layouts[1], false, 0, false})[0];
  Captured c;
  EXPECT_LE(TIFFWriteEncodedStrip(tif, 0, strip.data(), static_cast<int32_t>(strip.size())), 0);
  EXPECT_TRUE(c.error_has("brisa: "));
  TIFFClose(tif);
}

// The RGBA reader takes the codec's own conversion: its pixels are the RGB colour mode's samples.
TEST(JPEG, RgbaReaderUsesTheCodecsRgb) {
  Case k{layouts[4], false, 3, false};
  std::vector<uint8_t> file = write_case(k);
  // The same file read twice: by strips in RGB mode for the reference, then through the RGBA
  // reader with no colour mode set by the caller.
  Case as_rgb = k;
  as_rgb.lay.rgb_mode = true;
  std::vector<std::vector<uint8_t>> rgb = read_case(file, as_rgb);
  ASSERT_EQ(rgb.size(), 3u);
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  std::vector<uint32_t> raster(W * L);
  ASSERT_EQ(TIFFReadRGBAImageOriented(tif, W, L, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
  TIFFClose(tif);
  for (uint32_t y = 0; y < L; y++)
    for (uint32_t x = 0; x < W; x++) {
      // Finds the pixel in its 16-row strip: for x = 5 and y = 20 that is strip 1, row 4, byte (4
      // x 48 + 5) x 3 = 591. The top-left orientation asked for above lets the raster use plain y
      // * W + x.
      const uint8_t *s = &rgb[y / 16][((y % 16) * W + x) * 3];
      uint32_t p = raster[y * W + x];
      ASSERT_EQ(TIFFGetR(p), s[0]) << x << "," << y;
      ASSERT_EQ(TIFFGetG(p), s[1]) << x << "," << y;
      ASSERT_EQ(TIFFGetB(p), s[2]) << x << "," << y;
      ASSERT_EQ(TIFFGetA(p), 255u);
    }
}

// A complete greyscale stream of the picture made by brisa directly, with a restart marker every MCU row.
std::vector<uint8_t> stream_with_restarts() {
  // A fixed 64 KiB buffer, far more than a 48x40 grey picture needs, so empty is not expected to
  // be called; its 0 would report that no room can be made.
  struct Dest {
    jpeg_destination_mgr mgr{};
    std::vector<uint8_t> out = std::vector<uint8_t>(1 << 16);
    static void init(j_compress_ptr) {}
    static int empty(j_compress_ptr) { return 0; }
    static void term(j_compress_ptr) {}
  } dest;
  jpeg_compress c{};
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  dest.mgr = {dest.out.data(), dest.out.size(), Dest::init, Dest::empty, Dest::term};
  c.dest = &dest.mgr;
  c.image_width = W;
  c.image_height = L;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on the input colour space, so that is set first. They also reset the
  // restart settings, so restart_in_rows has to follow.
  jpeg_set_defaults(&c);
  // A grey MCU row is 8 lines, so the 40 lines make 5 rows with the markers RST0 to RST3 between
  // them.
  c.restart_in_rows = 1;
  jpeg_start_compress(&c, 1);
  std::vector<uint8_t> row(W);
  for (uint32_t y = 0; y < L; y++) {
    for (uint32_t x = 0; x < W; x++) row[x] = sample_at(x, y, 0);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  // Cuts off the unused end of the buffer; jpeg_finish_compress has to run first, because it
  // writes the last bytes and EOI.
  dest.out.resize(dest.out.size() - dest.mgr.free_in_buffer);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&c));
  return dest.out;
}

// A damaged restart marker costs the rows up to it: brisa resyncs and the rows after it decode.
TEST(JPEG, DamagedRestartMarkerResyncs) {
  std::vector<uint8_t> stream = stream_with_restarts();
  size_t at = 0;
  // Looks for RST1, which stands after the second MCU row. In entropy-coded data an 0xFF byte is
  // followed by a stuffed zero, so this pair there is a real marker. Position 0 can mean not found
  // because the stream begins with SOI.
  for (size_t i = 0; i + 1 < stream.size(); i++)
    if (stream[i] == 0xFF && stream[i + 1] == 0xD1) at = i;
  ASSERT_NE(at, 0u);
  // Turns RST1 into RST5, a marker number four steps away from the one the decoder waits for.
  stream[at + 1] = 0xD5;
  Shape s;
  s.width = W;
  s.length = L;
  s.compression = COMPRESSION_JPEG;
  MemoryFile f{file_with_strip(s, stream)};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
  Captured c;
  ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), static_cast<int32_t>(buf.size()));
  TIFFClose(tif);
  EXPECT_FALSE(c.warnings.empty());
  std::vector<uint8_t> want, got;
  for (uint32_t y = L - 8; y < L; y++)
    for (uint32_t x = 0; x < W; x++) {
      want.push_back(sample_at(x, y, 0));
      got.push_back(buf[y * W + x]);
    }
  EXPECT_GT(psnr(want, got), 30.0);
}

}  // namespace

namespace {

// A stream smaller than its strip decodes with a warning; a larger one is refused before any row.
TEST(JPEG, StreamSizeAgainstTheStrip) {
  std::vector<uint8_t> stream = stream_with_restarts();
  // The stream is 48x40 throughout, and the strip around it is made wider, narrower or shorter.
  // reads says whether the read succeeds in spite of the mismatch.
  struct Row {
    uint32_t width, length;
    bool reads;
    const char *text;
  } rows[] = {
      {W + 16, L, true, "Improper JPEG strip/tile size, expected 64x40, got 48x40"},
      {W - 16, L, false, "JPEG strip/tile size exceeds expected dimensions, expected 32x40, got 48x40"},
      {W, L - 8, false, "JPEG strip/tile size exceeds expected dimensions, expected 48x32, got 48x40"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    Shape s;
    s.width = r.width;
    s.length = r.length;
    s.compression = COMPRESSION_JPEG;
    MemoryFile f{file_with_strip(s, stream)};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
    Captured c;
    // Compares success with the expected outcome, so one line covers both the row that only warns
    // and the two that fail.
    EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1) >= 0, r.reads);
    EXPECT_TRUE(c.warning_has(r.text) || c.error_has(r.text));
    TIFFClose(tif);
  }
}

}  // namespace

namespace {

// Renames an entry of the first directory of a little-endian file to a private tag, so the file lacks it.
void drop_tag(std::vector<uint8_t> &file, uint16_t tag) {
  // A classic TIFF header keeps the offset of the first directory in bytes 4 to 7. The directory
  // is a two-byte count followed by 12-byte entries, each starting with its tag.
  const uint32_t dir = file[4] | file[5] << 8 | file[6] << 16 | uint32_t{file[7]} << 24;
  const uint32_t n = file[dir] | file[dir + 1] << 8;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t *e = &file[dir + 2 + 12 * i];
    if ((e[0] | e[1] << 8) != tag) continue;
    // Low byte first, this is 0xFDE8 or 65000, in the private range. The entry count and the
    // positions of the other entries stay as they were, so nothing else in the file has to move.
    e[0] = 0xE8;
    e[1] = 0xFD;
  }
}

// Without YCbCrSubsampling the directory says 2x2; over strips sampled 2x1 the codec reads the data's
// sampling when the tag is asked for, warns, and the tag and the strip size then follow the data.
TEST(JPEG, DataSamplingCorrectsTheDefault) {
  std::vector<uint8_t> file = write_case({layouts[5], false, 3, false});
  ASSERT_FALSE(file.empty());
  drop_tag(file, TIFFTAG_YCBCRSUBSAMPLING);
  // Starts before the file is opened, so the warnings are caught wherever between opening and the
  // tag query they are raised.
  Captured c;
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint16_t h = 0, v = 0;
  // No strip has been read yet: asking for the tag is what makes the codec look at the data, and
  // the answer is already 2,1 rather than the default 2,2.
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v), 1);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(c.warning_has("Improper JPEG sampling factors 2,1\nApparently should be 2,2."));
  EXPECT_TRUE(c.warning_has("Decompressor will try reading with sampling 2,1."));
  std::vector<uint8_t> want = all_chunks({layouts[5], false, 3, false})[0];
  // The strip size must follow the correction: 24 x 16 clumps of 4 bytes are 1536 bytes, where 2x2
  // would give 1152.
  ASSERT_EQ(TIFFStripSize(tif), static_cast<int32_t>(want.size()));
  std::vector<uint8_t> strip(want.size());
  ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, strip.data(), -1), static_cast<int32_t>(strip.size()));
  EXPECT_GT(psnr(want, strip), 30.0);
  TIFFClose(tif);
}

}  // namespace

namespace {

// Scanlines of subsampled clumps are shorter than a clump line: the read fails with a text, not silently.
TEST(JPEG, ClumpScanlinesAreRefused) {
  std::vector<uint8_t> file = write_case({layouts[4], false, 3, false});
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
  Captured c;
  // At 2x2 a clump line is 24 clumps of 6 bytes, 144 bytes that cover two image rows, so a single
  // row cannot be handed out on its own.
  EXPECT_EQ(TIFFReadScanline(tif, line.data(), 0, 0), -1);
  EXPECT_TRUE(c.error_has("JPEG YCbCr clumps are read by strip or tile, not by scanline"));
  TIFFClose(tif);
}

}  // namespace

namespace {

// A directory whose YCbCrSubsampling says 2x2 over strips sampled 2x1: once a strip shows the data's
// sampling, the strip size and the tag follow it.
TEST(JPEG, DataSamplingCorrectsAWrongTag) {
  std::vector<uint8_t> file = write_case({layouts[5], false, 3, false});
  const uint32_t dir = file[4] | file[5] << 8 | file[6] << 16 | uint32_t{file[7]} << 24;
  for (uint32_t i = 0, n = file[dir] | file[dir + 1] << 8; i < n; i++) {
    uint8_t *e = &file[dir + 2 + 12 * i];
    // Two 16-bit values fit in the entry's own value field, the horizontal factor at byte 8 and
    // the vertical one at byte 10. Writing 2 there turns 2,1 into 2,2.
    if ((e[0] | e[1] << 8) == TIFFTAG_YCBCRSUBSAMPLING) e[10] = 2;
  }
  Captured c;
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  // Sized while the handle still believes the tag, so this buffer is for 2x2 clumps. The first
  // read is therefore only required not to fail, and the pixels are checked on strip 1 with the
  // corrected size.
  std::vector<uint8_t> first(static_cast<size_t>(TIFFStripSize(tif)));
  EXPECT_GE(TIFFReadEncodedStrip(tif, 0, first.data(), -1), 0);
  EXPECT_TRUE(c.warning_has("Decompressor will try reading with sampling 2,1."));
  std::vector<uint8_t> want = all_chunks({layouts[5], false, 3, false})[1];
  ASSERT_EQ(TIFFStripSize(tif), static_cast<int32_t>(want.size()));
  std::vector<uint8_t> strip(want.size());
  ASSERT_EQ(TIFFReadEncodedStrip(tif, 1, strip.data(), -1), static_cast<int32_t>(strip.size()));
  EXPECT_GT(psnr(want, strip), 30.0);
  uint16_t h = 0, v = 0;
  TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
  EXPECT_EQ(v, 1);
  TIFFClose(tif);
}

}  // namespace

namespace {

// Prints into a temporary file and reads it back; the rewind between writing and reading is
// required by C streams. ch is an int so that a 0xFF byte is not taken for EOF.
std::string printed(TIFF *tif) {
  FILE *f = std::tmpfile();
  TIFFPrintDirectory(tif, f, 0);
  std::rewind(f);
  std::string out;
  for (int ch; (ch = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(ch));
  std::fclose(f);
  return out;
}

TEST(JPEG, PrintsItsTags) {
  std::vector<uint8_t> file = write_case({layouts[0], false, 3, false});
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint32_t n = 0;
  uint8_t *t = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_JPEGTABLES, &n, &t), 1);
  // Set on the open handle only, as the written file has no such tag; the codec prints it from
  // there. The table size, in contrast, comes from the file.
  TIFFSetField(tif, TIFFTAG_FAXRECVTIME, 42u);
  const std::string text = printed(tif);
  EXPECT_NE(text.find("  JPEG Tables: (" + std::to_string(n) + " bytes)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Fax Receive Time: 42 secs\n"), std::string::npos) << text;
  TIFFClose(tif);
}

}  // namespace

namespace {

// In RGB colour mode scanlines are RGB rows: read one by one they are the strip's rows.
TEST(JPEG, RgbModeScanlinesAreTheStripsRows) {
  Case k{layouts[5], false, 3, false};
  std::vector<uint8_t> file = write_case(k);
  Case as_rgb = k;
  as_rgb.lay.rgb_mode = true;
  std::vector<std::vector<uint8_t>> strips = read_case(file, as_rgb);
  ASSERT_FALSE(strips.empty());
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  // Comes before the scanline size is asked for: in this mode a row is 48 x 3 = 144 bytes, and the
  // raw mode would refuse scanlines of this layout.
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  ASSERT_EQ(TIFFScanlineSize(tif), static_cast<int32_t>(W * 3));
  std::vector<uint8_t> line(W * 3);
  // Rows are read in ascending order, across strip borders too. Row 17 is row 1 of strip 1 and so
  // starts at byte 144 of that strip.
  for (uint32_t y = 0; y < L; y++) {
    ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1) << y;
    ASSERT_TRUE(std::equal(line.begin(), line.end(), strips[y / 16].begin() + (y % 16) * W * 3)) << y;
  }
  TIFFClose(tif);
}

}  // namespace
