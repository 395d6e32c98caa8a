// CCITT fax: the generated tables, rows coded as T.4 says (a test-side coder reading the project's code
// file), round trips of every scheme and option, and damaged strips.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/captured.h"
#include "support/codec_files.h"
#include "tagimage.h"
#include "tagimage_io.h"

using namespace tifftest;

namespace {

// The terminating and make-up codes of T.4, read from the code file the library's tables are made from.
struct T4Codes {
  // Both maps go from run length to code bits, kept as text of '0' and '1' characters so that
  // coded rows can be built by plain concatenation.
  std::map<int, std::string> white, black;
  T4Codes() {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/data/fax-codes.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream f(line);
      std::string set, name, bits;
      f >> set >> name >> bits;
      // Lines of the "extended" set serve both colours, so they land in both maps. std::stoi is
      // reached only for the run sets, since a mode line's name need not be a number.
      if (set == "white" || set == "extended") white[std::stoi(name)] = bits;
      if (set == "black" || set == "extended") black[std::stoi(name)] = bits;
    }
  }
  // Spells a run as make-up codes followed by exactly one terminating code, which is present even
  // when nothing remains (a run of 64 is the code for 64, then the code for 0). A run of 3000
  // becomes 2560 + 384 + 56.
  std::string run(int n, bool black_run) const {
    const auto &t = black_run ? black : white;
    std::string out;
    // The limit is 2560 + 64: a remainder of 2560 to 2623 is still one make-up code and one
    // terminating code, handled below. At 2624 the loop emits 2560 and leaves 64.
    for (; n >= 2624; n -= 2560) out += t.at(2560);
    if (n >= 64) {
      out += t.at(n / 64 * 64);
      n %= 64;
    }
    return out + t.at(n);
  }
};

// The test-side decoder: T.4 4.2 and T.6 2-D coding read bit by bit over pixel rows, the codes looked up
// in the code file by prefix.
struct ReferenceDecoder {
  // Held by reference, so the strip must outlive the decoder. The position below counts bits, not
  // bytes, and carries over from one row to the next.
  const std::vector<uint8_t> &data;
  size_t pos = 0;
  uint32_t width;
  // The reverse of the coder's maps: code bits to run length, so that a code can be recognised
  // while its bits arrive.
  std::map<std::string, int> white, black;
  std::map<std::string, std::string> modes;
  // Sticky: once set it ends the loops of every reading method, and nothing here clears it.
  // Callers need to test it only after a row or after the whole strip.
  bool bad = false;

  ReferenceDecoder(const std::vector<uint8_t> &d, uint32_t w) : data(d), width(w) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/data/fax-codes.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream f(line);
      std::string set, name, bits;
      f >> set >> name >> bits;
      if (set == "white" || set == "extended") white[bits] = std::stoi(name);
      if (set == "black" || set == "extended") black[bits] = std::stoi(name);
      // EOL and EXT are kept out of the mode map, so meeting either where a mode is expected ends
      // as an unknown code and sets bad.
      if (set == "mode" && name != "EOL" && name != "EXT") modes[bits] = name;
    }
  }
  // Takes the most significant bit of each byte first. Past the end it returns 0 and sets bad, so
  // callers looking for a 1 bit cannot loop for ever.
  int bit() {
    if (pos >= data.size() * 8) {
      bad = true;
      return 0;
    }
    int b = (data[pos / 8] >> (7 - pos % 8)) & 1;
    pos++;
    return b;
  }
  // Grows a prefix one bit at a time until the map knows it. No T.4 code is the start of another
  // of the same set, so the first match is the right one. After 14 bits without a match the data
  // is bad, and the result is an empty value: 0 for a run, an empty string for a mode.
  template <class M> typename M::mapped_type code(const M &set) {
    std::string s;
    while (!bad && s.size() <= 13) {
      s += static_cast<char>('0' + bit());
      auto it = set.find(s);
      if (it != set.end()) return it->second;
    }
    bad = true;
    return {};
  }
  int run(bool black_run) {
    int total = 0;
    for (;;) {
      int r = code(black_run ? black : white);
      total += r;
      // Values of 64 and more are make-up codes and the run goes on; a value below 64 is the
      // terminating code. So 2560, 384, 56 adds up to 3000 and stops at the 56.
      if (r < 64 || bad) return total;
    }
  }
  // Accepts eleven or more zeros before the 1, so fill bits inserted ahead of an EOL are swallowed
  // as extra zeros.
  void eol() {
    int zeros = 0;
    while (!bad && bit() == 0) zeros++;
    if (zeros < 11) bad = true;
  }
  // Runs alternate from white, so a row that starts black opens with a white run of 0, which
  // inserts nothing. The row has no end mark: it is complete when the runs reach the width, and a
  // run that goes beyond it makes the row bad.
  std::vector<bool> row_1d() {
    std::vector<bool> row;
    bool colour = false;
    while (row.size() < width && !bad) {
      row.insert(row.end(), static_cast<size_t>(run(colour)), colour);
      colour = !colour;
    }
    if (row.size() != width) bad = true;
    return row;
  }
  // Rebuilds a row from its differences to the row above. Each pass finds b1 and b2 in the
  // reference row, reads one mode and fills pixels up to the new a0. The names are those of T.4
  // and T.6.
  std::vector<bool> row_2d(const std::vector<bool> &ref) {
    // A changing element differs from its left neighbour; column 0 is compared with an imaginary
    // white pixel.
    auto changing = [&](const std::vector<bool> &r, int64_t x) {
      return x < static_cast<int64_t>(width) && r[x] != (x == 0 ? false : r[x - 1]);
    };
    std::vector<bool> row;
    // The imaginary white pixel before the row. Starting at -1 rather than 0 lets column 0 itself
    // be b1, which a row that begins black under another such row needs.
    int64_t a0 = -1;
    bool colour = false;
    while (a0 < static_cast<int64_t>(width) && !bad) {
      // b1 is the first change to the right of a0 whose colour is opposite to the current one, b2
      // the next change after it. Both become the width when the reference row has no such change,
      // so an all-white row under a white row is a single V0.
      int64_t b1 = a0 + 1;
      while (b1 < width && !(changing(ref, b1) && ref[b1] != colour)) b1++;
      int64_t b2 = b1 + 1;
      while (b2 < width && !changing(ref, b2)) b2++;
      if (b1 >= width) b2 = width;
      const int64_t start = a0 < 0 ? 0 : a0;
      const std::string mode = code(modes);
      int64_t end;
      if (mode == "P") {
        // Pass mode: the run continues under b2, so the pixels are filled but the colour is not
        // switched at the bottom of the loop.
        end = b2;
      } else if (mode == "H") {
        // Horizontal mode: two complete runs in 1-D codes, the current colour first. The colour is
        // the same again after the pair, hence the continue past the switch below. An overlong
        // pair is caught by the size check after the loop.
        int64_t r1 = run(colour), r2 = run(!colour);
        row.insert(row.end(), static_cast<size_t>(r1), colour);
        end = start + r1 + r2;
        row.insert(row.end(), static_cast<size_t>(r2), !colour);
        a0 = end;
        continue;
      } else if (mode[0] == 'V') {
        // Vertical mode puts the change at most a few columns from b1: with b1 at 10, VR2 gives 12
        // and VL2 gives 8.
        end = b1 + (mode == "V0" ? 0 : (mode[1] == 'R' ? 1 : -1) * (mode[2] - '0'));
      } else {
        bad = true;
        break;
      }
      // A change left of the current position would turn the count in the insert below into a huge
      // unsigned number. An end equal to the start is valid: a row that begins black uses it to
      // switch colour at column 0.
      if (end < start || end > width) {
        bad = true;
        break;
      }
      row.insert(row.end(), static_cast<size_t>(end - start), colour);
      a0 = end;
      if (mode != "P") colour = !colour;
    }
    if (row.size() != width) bad = true;
    return row;
  }
};

// Packs rows into the layout page() makes, first pixel in the top bit and 1 for black, so the two
// can be compared directly. Pixels missing from a short row stay white.
std::vector<uint8_t> packed_rows(const std::vector<std::vector<bool>> &rows, uint32_t width) {
  const uint32_t rb = (width + 7) / 8;
  std::vector<uint8_t> out(rows.size() * rb, 0);
  for (size_t y = 0; y < rows.size(); y++)
    for (uint32_t x = 0; x < width && x < rows[y].size(); x++)
      if (rows[y][x]) out[y * rb + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return out;
}

const T4Codes &codes() {
  // Built on first use and shared by the tests, so the code file is parsed once for the coder.
  static const T4Codes c;
  return c;
}

bool pixel(const std::vector<uint8_t> &img, uint32_t row_bytes, uint32_t y, uint32_t x) {
  return (img[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
}

// Modified Huffman coding of one row: alternating runs, the first white.
std::string mh_row(const std::vector<uint8_t> &img, uint32_t row_bytes, uint32_t y, uint32_t width) {
  std::string out;
  bool colour = false;
  uint32_t x = 0;
  // The body runs before the test so that the first white run is always emitted, with length 0
  // when the row begins black. That empty run leaves x in place, and the colour switch then lets
  // the loop advance.
  do {
    uint32_t end = x;
    while (end < width && pixel(img, row_bytes, y, end) == colour) end++;
    out += codes().run(static_cast<int>(end - x), colour);
    x = end;
    colour = !colour;
  } while (x < width);
  return out;
}

// Takes its argument by value because it pads it with zeros to a whole byte. The twelve bits of
// one EOL become 0x00 0x10.
std::vector<uint8_t> pack(std::string bits) {
  while (bits.size() % 8) bits += '0';
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bits.size(); i += 8)
    out.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  return out;
}

// A page-like bilevel picture: text-ish strokes, long white runs, a black bar and a full black row.
std::vector<uint8_t> page(uint32_t width, uint32_t length) {
  const uint32_t rb = (width + 7) / 8;
  std::vector<uint8_t> img(rb * length, 0);
  // A fixed seed and wrapping unsigned arithmetic give the same picture on every run, so files
  // written separately from it can be compared byte for byte.
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < length; y++)
    for (uint32_t x = 0; x < width; x++) {
      seed = seed * 1103515245u + 12345u;
      // The strokes are three columns wide, repeat every 21 columns and step three columns left
      // every five rows; the generator's bits punch holes in them. Row 3 is black throughout, and
      // the bar at the right edge covers the first four of every nine rows.
      bool black = ((x / 3 + y / 5) % 7 == 0 && (seed >> 16) % 4 != 0) || (y == 3) || (x >= width - 5 && y % 9 < 4);
      if (black) img[y * rb + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return img;
}

struct FaxCase {
  const char *name;
  uint16_t compression;
  uint32_t options;  // Group3Options
  uint16_t fillorder;
  bool tiled;
  int fax_mode = -1;  // -1: the scheme's default
};

// Returns the whole file, or an empty vector if the open or any strip or tile write fails. Strips
// hold 10 rows, so a test with at most 10 rows finds its entire image in chunk 0.
std::vector<uint8_t> write_fax(const FaxCase &c, uint32_t width, uint32_t length, const std::vector<uint8_t> &img) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, c.fillorder);
  // Set before the Group 3 options and FaxMode, which are fields of the chosen scheme's codec.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
  if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.options);
  if (c.fax_mode >= 0) TIFFSetField(tif, TIFFTAG_FAXMODE, c.fax_mode);
  bool ok = true;
  if (c.tiled) {
    // The tile is as wide as the image, giving a single column of tiles whose rows match the
    // image's rows. Widths must therefore be multiples of 16.
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    const uint32_t rb = (width + 7) / 8;
    for (uint32_t t = 0; t * 16 < length && ok; t++) {
      // A fresh zeroed tile leaves the rows below the image white: 37 rows make three tiles, the
      // last with 5 real rows and 11 blank ones.
      std::vector<uint8_t> tile(rb * 16, 0);
      for (uint32_t y = 0; y < 16 && t * 16 + y < length; y++)
        std::copy_n(img.begin() + (t * 16 + y) * rb, rb, tile.begin() + y * rb);
      ok = TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<int32_t>(tile.size())) >= 0;
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 10u);
    const uint32_t rb = (width + 7) / 8;
    for (uint32_t s = 0; s * 10 < length && ok; s++) {
      const uint32_t rows = std::min(10u, length - s * 10);
      std::vector<uint8_t> strip(img.begin() + s * 10 * rb, img.begin() + (s * 10 + rows) * rb);
      ok = TIFFWriteEncodedStrip(tif, s, strip.data(), static_cast<int32_t>(strip.size())) >= 0;
    }
  }
  // The file is complete only after the close, which writes the directory, so the data is taken
  // afterwards.
  TIFFClose(tif);
  return ok ? f.data : std::vector<uint8_t>{};
}

std::vector<uint8_t> read_all(const std::vector<uint8_t> &file, uint32_t length) {
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  std::vector<uint8_t> out;
  if (TIFFIsTiled(tif)) {
    // One tile column: the tiles hold the rows in order, the last one padded.
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    const size_t image_bytes = static_cast<size_t>(TIFFScanlineSize(tif)) * length;
    for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); t++) {
      if (TIFFReadEncodedTile(tif, t, tile.data(), -1) < 0) break;
      out.insert(out.end(), tile.begin(), tile.end());
    }
    TIFFClose(tif);
    // Cuts the padding rows of the last tile: at width 64, three tiles give 384 bytes and 37 rows
    // need 296. Taking the smaller size keeps a failed read short, so it cannot pass as a full
    // image with zeros added.
    out.resize(std::min(out.size(), image_bytes));
    return out;
  }
  const uint32_t rb = static_cast<uint32_t>(TIFFScanlineSize(tif));
  std::vector<uint8_t> row(rb);
  for (uint32_t y = 0; y < length; y++) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
      TIFFClose(tif);
      return {};
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  TIFFClose(tif);
  return out;
}

TEST(Fax, DecodeTablesHoldTheCodeCounts) {
  struct Count {
    const TIFFFaxTabEnt *table;
    size_t size;
    std::map<int, int> states;
  };
  const Count counts[] = {
      {TIFFFaxMainTable, 128, {{3, 64}, {4, 19}, {5, 19}, {2, 16}, {1, 8}, {6, 1}, {12, 1}}},
      {TIFFFaxWhiteTable, 4096, {{7, 3424}, {9, 640}, {11, 16}, {12, 2}, {0, 14}}},
      {TIFFFaxBlackTable, 8192, {{8, 8088}, {10, 40}, {11, 32}, {12, 4}, {0, 28}}},
  };
  for (const Count &c : counts) {
    // A code shorter than the index fills every entry that ends in its bits: V0 has one bit of the
    // seven in the main table, hence 64 entries. Comparing whole maps also catches a state that
    // should not occur at all.
    std::map<int, int> seen;
    for (size_t i = 0; i < c.size; i++) seen[c.table[i].State]++;
    EXPECT_EQ(seen, c.states);
  }
  // Index bit 0 is the first coded bit: white run 2 is 0111, so index 0b1110 in the low bits.
  EXPECT_EQ(TIFFFaxWhiteTable[0xE].State, 7);
  EXPECT_EQ(TIFFFaxWhiteTable[0xE].Width, 4);
  EXPECT_EQ(TIFFFaxWhiteTable[0xE].Param, 2u);
  EXPECT_EQ(TIFFFaxMainTable[1].State, 3);  // V0 is the single bit 1
  EXPECT_EQ(TIFFFaxMainTable[0x40].State, 6);  // 0000001
  EXPECT_EQ(TIFFFaxMainTable[0x40].Width, 7);
}

TEST(Fax, EncoderTablesFollowT4) {
  // Indexes 0 to 63 are the terminating codes and the make-up codes follow in steps of 64, so run
  // 1728 sits at 64 + 27 - 1 = 90. A negative run length marks an entry that is not a run; the one
  // at 104 is the EOL code.
  struct Row {
    const tableentry *table;
    int index;
    unsigned length, code;
    int runlen;
  } rows[] = {
      {TIFFFaxWhiteCodes, 0, 8, 0x35, 0},       {TIFFFaxBlackCodes, 0, 10, 0x37, 0},
      {TIFFFaxWhiteCodes, 90, 9, 0x9b, 1728},   {TIFFFaxBlackCodes, 64, 10, 0x0f, 64},
      {TIFFFaxWhiteCodes, 103, 12, 0x1f, 2560}, {TIFFFaxBlackCodes, 91, 11, 0x08, 1792},
      {TIFFFaxWhiteCodes, 104, 12, 1, -1},      {TIFFFaxBlackCodes, 108, 12, 0, -2},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(r.table[r.index].length, r.length) << r.index;
    EXPECT_EQ(r.table[r.index].code, r.code) << r.index;
    EXPECT_EQ(r.table[r.index].runlen, r.runlen) << r.index;
  }
}

TEST(Fax, EverySchemeIsConfigured) {
  for (int scheme : {2, 3, 4, 32771}) EXPECT_EQ(TIFFIsCODECConfigured(static_cast<uint16_t>(scheme)), 1);
}

// Rows written by tagimage are the test-side T.4 coder's, bit for bit.
TEST(Fax, OneDimensionalRowsAreT4Codes) {
  const uint32_t width = 3000, length = 10;  // wide enough for the extended make-up codes
  std::vector<uint8_t> img = page(width, length);
  const uint32_t rb = (width + 7) / 8;
  std::string rle, rlew, g3;
  for (uint32_t y = 0; y < length; y++) {
    std::string row = mh_row(img, rb, y, width);
    // The schemes differ only in what surrounds the same row codes: RLE pads each row to a byte,
    // RLEW to 16 bits, and Group 3 puts an EOL before each row without padding between them.
    rle += row;
    while (rle.size() % 8) rle += '0';
    rlew += row;
    while (rlew.size() % 16) rlew += '0';
    g3 += "000000000001" + row;
  }
  struct {
    FaxCase c;
    std::string bits;
  } cases[] = {{{"rle", COMPRESSION_CCITTRLE, 0, 1, false}, rle},
               {{"rlew", COMPRESSION_CCITTRLEW, 0, 1, false}, rlew},
               {{"g3", COMPRESSION_CCITTFAX3, 0, 1, false}, g3}};
  for (const auto &k : cases) {
    std::vector<uint8_t> file = write_fax(k.c, width, length, img);
    ASSERT_FALSE(file.empty()) << k.c.name;
    EXPECT_EQ(raw_chunk(file, 0), pack(k.bits)) << k.c.name;
    EXPECT_EQ(read_all(file, length), img) << k.c.name;
  }
}

// Group 4 and 2-D Group 3 strips written by tagimage decode in the test-side decoder to the same rows.
TEST(Fax, TwoDimensionalStripsDecodeInTheReference) {
  const uint32_t width = 1728, length = 10;
  std::vector<uint8_t> img = page(width, length);
  for (uint32_t options : {0u, 1u, 5u}) {  // Group 4; Group 3 2-D, with fill bits
    const bool g4 = options == 0;
    std::vector<uint8_t> file = write_fax(
        {"2d", static_cast<uint16_t>(g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3), options, 1, false}, width,
        length, img);
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> raw = raw_chunk(file, 0);
    ReferenceDecoder ref(raw, width);
    std::vector<std::vector<bool>> rows;
    // The first 2-D row refers to an imaginary white row.
    std::vector<bool> previous(width, false);
    for (uint32_t y = 0; y < length && !ref.bad; y++) {
      bool one_d = false;
      if (!g4) {
        ref.eol();
        // In 2-D Group 3 a tag bit follows each EOL: 1 for a 1-D row, 0 for one coded against the
        // previous row. Group 4 has neither EOL nor tag between rows.
        one_d = ref.bit() == 1;
      }
      rows.push_back(one_d ? ref.row_1d() : ref.row_2d(previous));
      previous = rows.back();
    }
    ASSERT_FALSE(ref.bad) << options;
    EXPECT_EQ(packed_rows(rows, width), img) << options;
    if (g4) {  // end-of-block: two EOLs
      ref.eol();
      ref.eol();
      EXPECT_FALSE(ref.bad);
    }
  }
}

// With FaxMode asking for it, the image ends with RTC: six EOLs, then the partial byte.
TEST(Fax, ReturnToControlEndsTheImageWhenAsked) {
  // Five whole bytes a row, so width / 8 below needs no rounding up, and three rows fit one strip,
  // which is then the end of the image.
  const uint32_t width = 40, length = 3;
  std::vector<uint8_t> img = page(width, length);
  std::string bits;
  for (uint32_t y = 0; y < length; y++) bits += "000000000001" + mh_row(img, width / 8, y, width);
  // The strip's last partial byte is written before RTC; RTC's 72 bits end on a byte boundary, so a 0 follows.
  std::vector<uint8_t> expected = pack(bits);
  std::string rtc;
  for (int i = 0; i < 6; i++) rtc += "000000000001";
  for (uint8_t b : pack(rtc)) expected.push_back(b);
  expected.push_back(0);
  std::vector<uint8_t> file = write_fax({"rtc", COMPRESSION_CCITTFAX3, 0, 1, false, FAXMODE_CLASSIC}, width, length,
                                        img);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(raw_chunk(file, 0), expected);
  EXPECT_EQ(read_all(file, length), img);
}

// A raster narrower than the page takes only its columns from the decoder: every scheme gives the page's
// own pixels there, the rows decoded whole underneath (2-D rows refer to the whole previous row).
TEST(Fax, NarrowRgbaRasterHoldsThePagesLeftColumns) {
  const FaxCase cases[] = {
      {"rle", COMPRESSION_CCITTRLE, 0, 1, false},    {"rlew", COMPRESSION_CCITTRLEW, 0, 1, false},
      {"g3-1d", COMPRESSION_CCITTFAX3, 0, 1, false}, {"g3-2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, false},
      {"g4", COMPRESSION_CCITTFAX4, 0, 1, false},
  };
  const uint32_t width = 1728, length = 37, rb = (width + 7) / 8;
  const std::vector<uint8_t> img = page(width, length);
  for (const FaxCase &c : cases) {
    const std::vector<uint8_t> file = write_fax(c, width, length, img);
    // The full page, a single pixel, one pixel past a byte, a width inside a byte, and one column
    // short of the page.
    for (uint32_t w : {1728u, 1u, 9u, 37u, 1727u}) {
      MemoryFile f{file};
      TIFF *tif = open_memory(f, "r");
      ASSERT_NE(tif, nullptr) << c.name;
      std::vector<uint32_t> raster(size_t{w} * length);
      ASSERT_EQ(TIFFReadRGBAImage(tif, w, length, raster.data(), 1), 1) << c.name << " " << w;
      int wrong = 0;
      for (uint32_t y = 0; y < length; y++)
        for (uint32_t x = 0; x < w; x++) {
          const bool black = img[y * rb + x / 8] & (0x80 >> (x % 8));  // white is 0 in this photometric
          // The raster runs bottom row first: page row 0 is raster row 36 of 37.
          wrong += raster[size_t{length - 1 - y} * w + x] != (black ? 0xFF000000u : 0xFFFFFFFFu);
        }
      EXPECT_EQ(wrong, 0) << c.name << " into " << w << " columns";
      TIFFClose(tif);
    }
  }
}

TEST(Fax, RoundTripEverySchemeFillOrderAndLayout) {
  const FaxCase cases[] = {
      {"rle", COMPRESSION_CCITTRLE, 0, 1, false},
      {"rlew", COMPRESSION_CCITTRLEW, 0, 1, false},
      {"g3-1d", COMPRESSION_CCITTFAX3, 0, 1, false},
      {"g3-1d-fill", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 1, false},
      {"g3-2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, false},
      {"g3-2d-fill", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, 1, false},
      {"g4", COMPRESSION_CCITTFAX4, 0, 1, false},
      {"g4-tiles", COMPRESSION_CCITTFAX4, 0, 1, true},
      {"g3-2d-tiles", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, true},
  };
  for (uint32_t width : {1u, 13u, 64u, 1728u}) {
    const uint32_t length = 37;
    std::vector<uint8_t> img = page(width, length);
    // Copied rather than referenced, because the fill order is changed for each pass.
    for (FaxCase c : cases) {
      if (c.tiled && width % 16 != 0) continue;  // tile widths are multiples of 16
      for (uint16_t fill : {1, 2}) {
        c.fillorder = fill;
        std::vector<uint8_t> file = write_fax(c, width, length, img);
        ASSERT_FALSE(file.empty()) << c.name;
        EXPECT_EQ(read_all(file, length), img) << c.name << " width " << width << " fill order " << fill;
      }
    }
  }
}

// FillOrder 2 stores each byte's bits reversed, once.
TEST(Fax, FillOrderTwoReversesEachByteOnce) {
  const uint32_t width = 200, length = 10;
  std::vector<uint8_t> img = page(width, length);
  std::vector<uint8_t> msb = raw_chunk(write_fax({"g4", COMPRESSION_CCITTFAX4, 0, 1, false}, width, length, img), 0);
  std::vector<uint8_t> lsb = raw_chunk(write_fax({"g4", COMPRESSION_CCITTFAX4, 0, 2, false}, width, length, img), 0);
  // Must hold before the loop, which indexes both strips by the length of the first.
  ASSERT_EQ(msb.size(), lsb.size());
  const unsigned char *rev = TIFFGetBitRevTable(1);
  for (size_t i = 0; i < msb.size(); i++) EXPECT_EQ(rev[msb[i]], lsb[i]);
}

// Describes a one-bit image for wrapping hand-made or damaged strip data in a file, without going
// through the encoder.
Shape fax_shape(uint16_t compression, uint32_t width, uint32_t length) {
  Shape s;
  s.width = width;
  s.length = length;
  s.bits = 1;
  s.compression = compression;
  return s;
}

TEST(Fax, TruncatedAndDamagedStripsStayInBounds) {
  const uint32_t width = 300, length = 10;
  std::vector<uint8_t> img = page(width, length);
  for (uint16_t compression : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4}) {
    std::vector<uint8_t> raw = raw_chunk(write_fax({"x", compression, 0, 1, false}, width, length * 1, img), 0);
    ASSERT_FALSE(raw.empty());
    // Truncated: rows past the data are white and the read reports the shortfall.
    std::vector<uint8_t> cut(raw.begin(), raw.begin() + static_cast<long>(raw.size() / 3));
    Captured c;
    MemoryFile f{file_with_strip(fax_shape(compression, width, 10), cut)};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> out(static_cast<size_t>(TIFFStripSize(tif)), 0x55);
    TIFFReadEncodedStrip(tif, 0, out.data(), -1);
    TIFFClose(tif);
    EXPECT_FALSE(c.warnings.empty() && c.errors.empty()) << compression;
    // Bit flips: whatever is decoded, every row still sums to the width (no overrun; ASan watches).
    for (size_t i = 0; i < raw.size(); i += 7) {
      // Starts from the intact strip each time, so every read meets exactly one damaged byte. The
      // decoded pixels are not compared, as damage may still decode to something.
      std::vector<uint8_t> bad = raw;
      bad[i] ^= 0x5a;
      MemoryFile g{file_with_strip(fax_shape(compression, width, 10), bad)};
      TIFF *t = open_memory(g, "r");
      ASSERT_NE(t, nullptr);
      TIFFReadEncodedStrip(t, 0, out.data(), -1);
      TIFFClose(t);
    }
  }
}

// Runs of one pixel separated by white runs of 0: more runs than columns is a bad line, not an overflow.
TEST(Fax, RowWithMoreRunsThanColumnsIsABadLine) {
  const uint32_t width = 8;
  std::string bits;
  // Eighty runs that cover 40 pixels, for a row of 8 columns.
  for (int i = 0; i < 40; i++) bits += codes().run(0, false) + codes().run(1, true);
  Captured c;
  MemoryFile f{file_with_strip(fax_shape(COMPRESSION_CCITTRLE, width, 1), pack(bits))};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> out(1);
  TIFFReadEncodedStrip(tif, 0, out.data(), -1);
  TIFFClose(tif);
  EXPECT_TRUE(c.error_has("Too many runs"));
}

TEST(Fax, TagsSetGetAndPrint) {
  MemoryFile f;
  TIFF *tif = open_memory(f, "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  int mode = -1;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_FAXMODE, &mode), 1);
  EXPECT_EQ(mode, FAXMODE_CLASSF);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS), 1);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_REGENERATED), 1);
  EXPECT_EQ(TIFFSetField(tif, TIFFTAG_FAXDCS, "dcs"), 1);
  uint32_t options = 0;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options), 1);
  EXPECT_EQ(options, 5u);
  char *dcs = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_FAXDCS, &dcs), 1);
  EXPECT_STREQ(dcs, "dcs");
  char *text = nullptr;
  size_t size = 0;
  // The stream's buffer and size can be relied on only after the fclose below, and the buffer then
  // belongs to the caller, who frees it.
  FILE *mem = open_memstream(&text, &size);
  TIFFPrintDirectory(tif, mem, 0);
  std::fclose(mem);
  std::string printed(text, size);
  std::free(text);
  EXPECT_NE(printed.find("  Group 3 Options: 2-d encoding+EOL padding (5 = 0x5)\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  Fax Data: receiver regenerated (1 = 0x1)\n"), std::string::npos);
  EXPECT_NE(printed.find("  Fax DCS: dcs\n"), std::string::npos);
  TIFFClose(tif);
}

}  // namespace

namespace {

// A client whose writes fail after the header.
int32_t failing_write(thandle_t h, void *buf, int32_t n) {
  auto *f = static_cast<MemoryFile *>(h);
  // The 8-byte TIFF header still goes through, so the open succeeds and the first failure comes
  // later, from the image data.
  if (f->data.size() >= 8) return -1;
  return mem_write(h, buf, n);
}

// A write that fails while the coder flushes its small buffer fails the write call with 0, in every scheme.
TEST(Fax, FailedFlushFailsTheWrite) {
  const uint32_t width = 1728, length = 40;
  std::vector<uint8_t> img = page(width, length);
  const FaxCase cases[] = {
      {"rle", COMPRESSION_CCITTRLE, 0, 1, false},    {"rlew", COMPRESSION_CCITTRLEW, 0, 1, false},
      {"g3-1d", COMPRESSION_CCITTFAX3, 0, 1, false}, {"g3-2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, false},
      {"g4", COMPRESSION_CCITTFAX4, 0, 1, false},
  };
  for (const FaxCase &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile f;
    TIFF *tif = TIFFClientOpen("failing", "w", &f, mem_read, failing_write, mem_seek, mem_close, mem_size, mem_map,
                               mem_unmap);
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.options);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, length);
    // A 64-byte buffer cannot hold the 40 coded rows, so the coder has to flush in the middle of
    // the strip, where the failure must be noticed and passed up.
    ASSERT_EQ(TIFFWriteBufferSetup(tif, nullptr, 64), 1);
    Captured cap;
    EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, img.data(), static_cast<int32_t>(img.size())), 0);
    // Checked before the close, which may report failed writes of its own.
    EXPECT_FALSE(cap.errors.empty());
    TIFFClose(tif);
  }
}

}  // namespace
