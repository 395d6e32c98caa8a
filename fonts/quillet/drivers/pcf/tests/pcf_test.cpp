// The PCF driver against fonts of the tests' own writer (every bitmap layout, the charset and size rules,
// broken tables of contents and tables) and against xfonts-base through the tests' own reader, also
// converted to BDF for the BDF driver and wrapped in Unix compress.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gzip_writer.h"
#include "lzw_writer.h"
#include "memory_faces.h"
#include "quillet_driver.h"
#include "support/pcf_reader.h"
#include "support/pcf_writer.h"
#include "test_fonts.h"

namespace {

using quillet_test::PcfSpec;
using quillet_test::PcfWriterGlyph;

using Library = quillet_test::MemoryLibrary;

// The slot's bitmap as rows of (width + 7) / 8 bytes.
std::vector<uint8_t> slot_rows(const GY_GlyphSlot *slot) {
  // Strips the padding the pitch adds, so that fonts stored with different paddings can be
  // compared byte for byte.
  const GY_Bitmap &b = slot->bitmap;
  size_t bpr = (b.width + 7) / 8;
  std::vector<uint8_t> rows(bpr * b.rows);
  for (uint32_t y = 0; y < b.rows; ++y) {
    std::memcpy(&rows[y * bpr], b.buffer + y * b.pitch, bpr);
    // Clears the bits beyond the width, which belong to no pixel. A width of 11 has 3 pixels in
    // its second byte and the mask 0xE0.
    if (b.width % 8) rows[y * bpr + bpr - 1] &= static_cast<uint8_t>(0xFF << (8 - b.width % 8));
  }
  return rows;
}

// The advance is one more than the bitmap's width, so a test that mixed the two up would fail. The
// seed gives each glyph its own byte pattern: seed 1 starts with 37, then 48.
PcfWriterGlyph glyph(int lsb, int rsb, int ascent, int descent, uint8_t seed) {
  PcfWriterGlyph g{lsb, rsb, rsb - lsb + 1, ascent, descent, {}};
  size_t bpr = (size_t(rsb - lsb) + 7) / 8;
  for (size_t i = 0; i < bpr * (ascent + descent); ++i) g.rows.push_back(static_cast<uint8_t>(seed * 37 + i * 11));
  int w = rsb - lsb;
  // The spare bits are cleared as slot_rows clears them, since the two results are compared
  // directly.
  if (w % 8)
    for (int y = 0; y < ascent + descent; ++y) g.rows[y * bpr + bpr - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
  return g;
}

// Three glyphs, 0x20-0x7E of row 0 encoded, 'A' (position 0x21) showing glyph 2.
PcfSpec small_font() {
  PcfSpec spec;
  // Other tests rely on this order: they replace the charset at places 5 and 6, erase PIXEL_SIZE
  // at place 7, and count on POINT_SIZE being last.
  spec.props = {{"FAMILY_NAME", true, "Fixed", 0},
                {"WEIGHT_NAME", true, "Bold", 0},
                {"SLANT", true, "O", 0},
                {"SETWIDTH_NAME", true, "Semi Condensed", 0},
                {"ADD_STYLE_NAME", true, "Sans Serif", 0},
                {"CHARSET_REGISTRY", true, "ISO10646", 0},
                {"CHARSET_ENCODING", true, "1", 0},
                {"PIXEL_SIZE", false, "", 13},
                {"POINT_SIZE", false, "", 120}};
  // Widths of 6, 10 and 38 pixels take rows of 1, 2 and 5 bytes, so the paddings of 2, 4 and 8
  // each add bytes to some glyph. The largest ascent is 10 and the largest descent 3.
  spec.glyphs = {glyph(0, 6, 9, 2, 1), glyph(1, 11, 10, 3, 2), glyph(-1, 37, 8, 0, 3)};
  spec.first_col = 0x20, spec.last_col = 0x7E;
  // 0xFFFF marks a code without a glyph; 95 cells cover the columns 0x20 to 0x7E.
  spec.grid.assign(0x7E - 0x20 + 1, 0xFFFF);
  spec.grid[0] = 0;
  // A cell's code is its place plus first_col, 0x21 + 0x20 = 0x41. The driver's index is one above
  // the stored number, so 0x41 is expected as 3 and 0x42 as 2.
  spec.grid[0x21] = 2;
  spec.grid[0x22] = 1;
  return spec;
}

TEST(PcfFace, FieldsPropertiesAndCharmap) {
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(quillet_test::write_pcf(small_font()), &face), 0);
  EXPECT_STREQ(GY_Get_Font_Format(face), "PCF");
  EXPECT_STREQ(face->family_name, "Fixed");
  // Built from the added style, weight, slant and set width, with the spaces inside a property
  // turned into hyphens.
  EXPECT_STREQ(face->style_name, "Sans-Serif Bold Oblique Semi-Condensed");
  EXPECT_EQ(face->style_flags, uint32_t(GY_STYLE_FLAG_BOLD | GY_STYLE_FLAG_ITALIC));
  EXPECT_EQ(face->face_flags & 0xFF,
            uint32_t(GY_FACE_FLAG_FIXED_SIZES | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_FAST_GLYPHS));
  // The three stored glyphs and the extra glyph 0.
  EXPECT_EQ(face->num_glyphs, 4);
  ASSERT_EQ(face->num_fixed_sizes, 1);
  EXPECT_EQ(face->available_sizes[0].height, 13);
  EXPECT_EQ(face->available_sizes[0].width, 8);  // no AVERAGE_WIDTH: 13 * 2 / 3
  // POINT_SIZE counts tenths of a point of 72.27 to the inch. The result is in 64ths of a point at
  // 72 to the inch, and 36135 is half the divisor for rounding: 120 gives 765.
  EXPECT_EQ(face->available_sizes[0].size, (120 * 460800 + 36135) / 72270);
  EXPECT_EQ(face->available_sizes[0].y_ppem, 13 * 64);
  ASSERT_EQ(face->num_charmaps, 1);
  EXPECT_EQ(face->charmaps[0]->encoding, GY_ENCODING_UNICODE);
  ASSERT_EQ(GY_Set_Charmap(face, face->charmaps[0]), 0);
  EXPECT_EQ(GY_Get_Char_Index(face, 0x41), 3u);
  EXPECT_EQ(GY_Get_Char_Index(face, 0x42), 2u);
  // An empty cell inside the grid maps to glyph 0.
  EXPECT_EQ(GY_Get_Char_Index(face, 0x21), 0u);
  uint32_t g;
  EXPECT_EQ(GY_Get_First_Char(face, &g), 0x20u);
  EXPECT_EQ(g, 1u);
  // Iteration jumps over the empty cells between 0x20 and 0x41, and after the last code returns 0
  // with glyph 0.
  EXPECT_EQ(GY_Get_Next_Char(face, 0x20, &g), 0x41u);
  EXPECT_EQ(GY_Get_Next_Char(face, 0x42, &g), 0u);
  EXPECT_EQ(g, 0u);

  GY_BDF_Property prop;
  ASSERT_EQ(GY_Get_BDF_Property(face, "FAMILY_NAME", &prop), 0);
  EXPECT_EQ(prop.type, GY_BDF_PROPERTY_TYPE_ATOM);
  EXPECT_STREQ(prop.u.atom, "Fixed");
  ASSERT_EQ(GY_Get_BDF_Property(face, "PIXEL_SIZE", &prop), 0);
  EXPECT_EQ(prop.type, GY_BDF_PROPERTY_TYPE_INTEGER);
  EXPECT_EQ(prop.u.integer, 13);
  EXPECT_EQ(GY_Get_BDF_Property(face, "NO_SUCH", &prop), GY_Err_Invalid_Argument);
  const char *encoding, *registry;
  ASSERT_EQ(GY_Get_BDF_Charset_ID(face, &encoding, &registry), 0);
  EXPECT_STREQ(encoding, "1");
  EXPECT_STREQ(registry, "ISO10646");

  EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 13), 0);
  EXPECT_EQ(face->size->metrics.ascender, 10 * 64);
  EXPECT_EQ(face->size->metrics.descender, -3 * 64);
  // The font's one strike is 13 pixels high and is not scaled to another size.
  EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 14), GY_Err_Invalid_Pixel_Size);
  GY_Done_Face(face);
}

TEST(PcfFace, CharsetsThatAreUnicode) {
  struct Case {
    const char *registry, *encoding;
    bool unicode;
  } cases[] = {{"ISO10646", "1", true},  {"iso10646", "0", true},   {"iso8859", "1", true},
               {"ISO8859", "15", false}, {"ISO8859-1", "1", false}, {"JISX0208.1983", "0", false}};
  // Letter case in the registry does not matter. ISO10646 counts as Unicode with either encoding,
  // ISO8859 only with encoding 1, and a registry that already includes the "-1" does not match.
  for (const Case &c : cases) {
    PcfSpec spec = small_font();
    spec.props[5].text = c.registry;
    spec.props[6].text = c.encoding;
    Library lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(quillet_test::write_pcf(spec), &face), 0);
    EXPECT_EQ(face->charmaps[0]->encoding, c.unicode ? GY_ENCODING_UNICODE : uint32_t(GY_ENCODING_NONE)) << c.registry;
    EXPECT_EQ(face->charmaps[0]->platform_id, c.unicode ? 3 : 0);
    GY_Done_Face(face);
  }
}

// Every padding, bit order, byte order and scan unit gives the same rows; so do big-endian tables and
// compressed metrics, and property counts that need padding (9) and those that do not (8).
TEST(PcfGlyphs, EveryBitmapLayout) {
  // The six bits run through padding, byte order, bit order and scan unit. The condition on the
  // inner loop skips units larger than the padding, which leaves 40 formats with three variants
  // each, 120 fonts in all.
  for (uint32_t format = 0; format < 64; ++format)
    for (int variant = 0; variant < 3 && (format >> 4 & 3) <= (format & 3); ++variant) {  // units within rows
      PcfSpec spec = small_font();
      spec.bitmap_format = format;
      spec.big_endian = variant == 1;
      spec.compressed_metrics = variant == 2;
      // Dropping POINT_SIZE leaves eight properties, the count that needs no padding in front of
      // the string table's size.
      if (variant == 2) spec.props.pop_back();
      Library lib;
      GY_Face *face;
      ASSERT_EQ(lib.open(quillet_test::write_pcf(spec), &face), 0) << format;
      for (uint32_t i = 0; i < spec.glyphs.size(); ++i) {
        ASSERT_EQ(GY_Load_Glyph(face, i + 1, 0), 0);
        const PcfWriterGlyph &g = spec.glyphs[i];
        EXPECT_EQ(slot_rows(face->glyph), g.rows) << "format " << format << " glyph " << i;
        EXPECT_EQ(face->glyph->bitmap_left, g.lsb);
        EXPECT_EQ(face->glyph->bitmap_top, g.ascent);
        EXPECT_EQ(face->glyph->metrics.horiAdvance, g.width * 64);
        EXPECT_EQ(face->glyph->bitmap.pitch % int32_t(1u << (format & 3)), 0);
      }
      ASSERT_EQ(GY_Load_Glyph(face, 0, 0), 0);  // glyph 0 shows the first metric
      EXPECT_EQ(slot_rows(face->glyph), spec.glyphs[0].rows);
      // The font has indices 0 to 3, so 4 is the first one out of range.
      EXPECT_EQ(GY_Load_Glyph(face, 4, 0), GY_Err_Invalid_Argument);
      GY_Done_Face(face);
    }
}

// A patch to the written file and the open's result: load failures become "not a PCF file".
TEST(PcfFace, BrokenFilesAreRefused) {
  // Both helpers work in little-endian order, which is how the table of contents is stored.
  auto put32 = [](std::vector<uint8_t> &f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto get32 = [](const std::vector<uint8_t> &f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
  };
  // The patches address entries by their place: 0 is the properties, 2 the metrics, 3 the bitmaps
  // and 4 the encodings. Cutting the table count to 4 therefore hides just the encodings. kSize
  // and kOffset are the places of those fields within an entry.
  constexpr size_t kToc = 8, kSize = 8, kOffset = 12;  // entry i at kToc + 16 * i
  struct Case {
    const char *what;
    // A plain function pointer takes only lambdas without captures, so the two helpers are passed
    // in as arguments.
    void (*patch)(std::vector<uint8_t> &f, decltype(put32) &, decltype(get32) &);
  } cases[] = {
      {"version", [](auto &f, auto &put, auto &) { put(f, 0, 0x70636602); }},
      {"no tables", [](auto &f, auto &put, auto &) { put(f, 4, 0); }},
      {"a table of contents larger than the file", [](auto &f, auto &put, auto &) { put(f, 4, 0x7FFFFFF); }},
      {"overlapping tables",
       [](auto &f, auto &put, auto &get) { put(f, kToc + kSize, get(f, kToc + 16 + kOffset) + 4); }},
      {"metrics before properties",
       [](auto &f, auto &put, auto &get) {
         uint32_t props = get(f, kToc + kOffset);
         put(f, kToc + 32 + kOffset, props);  // the metrics entry points at the properties' bytes
         put(f, kToc + kOffset, get(f, kToc + 48 + kOffset) - 4);
       }},
      {"a missing encodings table", [](auto &f, auto &put, auto &) { put(f, 4, 4); }},
      {"a property count beyond the table",
       [](auto &f, auto &put, auto &get) { put(f, get(f, kToc + kOffset) + 4, 0x10000000); }},
      {"a property name outside the strings",
       [](auto &f, auto &put, auto &get) { put(f, get(f, kToc + kOffset) + 8, 0x100000); }},
      {"a bitmap count other than the metric count",
       [](auto &f, auto &put, auto &get) { put(f, get(f, kToc + 48 + kOffset) + 4, 2); }},
      {"a grid whose first column lies beyond the last",
       [](auto &f, auto &, auto &get) {
         // Behind the format word come the first and last column as 16-bit numbers. Swapping their
         // low bytes makes the grid run from 0x7E to 0x20.
         size_t at = get(f, kToc + 64 + kOffset) + 4;
         std::swap(f[at], f[at + 2]);
       }},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> file = quillet_test::write_pcf(small_font());
    c.patch(file, put32, get32);
    Library lib;
    GY_Face *face = nullptr;
    // pcf_load_font reports a bad format, the bytes then fail as gzip and as compress data too,
    // and PCF_Face_Init turns that into the unknown format expected here.
    EXPECT_EQ(lib.open(file, &face), GY_Err_Unknown_File_Format) << c.what;
    EXPECT_LT(lib.memory.allocations, 200) << c.what;  // refused before allocating for it
  }
}

TEST(PcfFace, SizesNeedSixtyFourBits) {
  PcfSpec spec = small_font();
  spec.props.pop_back();
  spec.props.push_back({"POINT_SIZE", false, "", 100000});
  spec.props.push_back({"AVERAGE_WIDTH", false, "", 75});
  spec.props.push_back({"RESOLUTION_X", false, "", 150});
  spec.props.push_back({"RESOLUTION_Y", false, "", 75});
  spec.props.erase(spec.props.begin() + 7);  // PIXEL_SIZE: y_ppem comes from the size
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(quillet_test::write_pcf(spec), &face), 0);
  // 100000 * 64 * 7200 is 46080000000, beyond 32 bits. The size comes to 637609, and from it a
  // y_ppem of 664176 and an x_ppem of twice that, because the horizontal resolution is double the
  // vertical one.
  int64_t size = (int64_t(100000) * 64 * 7200 + 36135) / 72270;
  EXPECT_EQ(face->available_sizes[0].size, size);
  // AVERAGE_WIDTH is in tenths of a pixel: 75 means 7.5 and is rounded to 8.
  EXPECT_EQ(face->available_sizes[0].width, 8);
  EXPECT_EQ(face->available_sizes[0].y_ppem, size * 75 / 72);
  EXPECT_EQ(face->available_sizes[0].x_ppem, size * 75 / 72 * 150 / 75);
  GY_Done_Face(face);
}

TEST(PcfGlyphs, NegativeBoxesAreInvalid) {
  PcfSpec spec = small_font();
  // Ascent 2 and descent -3 give -1 rows; the next glyph's bearings of 4 and 0 give a width of -4.
  // Opening does not judge the boxes, so only loading these two glyphs fails and glyph 1 still
  // works.
  spec.glyphs.push_back({0, 4, 5, 2, -3, {}});
  spec.glyphs.push_back({4, 0, 5, 1, 1, {}});
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(quillet_test::write_pcf(spec), &face), 0);
  EXPECT_EQ(GY_Load_Glyph(face, 4, 0), GY_Err_Invalid_File_Format);
  EXPECT_EQ(GY_Load_Glyph(face, 5, 0), GY_Err_Invalid_File_Format);
  EXPECT_EQ(GY_Load_Glyph(face, 1, 0), 0);
  GY_Done_Face(face);
}

TEST(PcfFace, UnterminatedStringEndsWithItsTable) {
  std::vector<uint8_t> file = quillet_test::write_pcf(small_font());
  // The last string is the name "POINT_SIZE": a string table three bytes shorter cuts it to "POINT_SI".
  size_t props = file[8 + 12] | file[8 + 13] << 8;
  // After the format word come the 4-byte count, nine entries of 9 bytes and 3 bytes of padding,
  // then the size of the strings.
  size_t count_at = props + 4, strings_size_at = count_at + 4 + 9 * 9 + 3;
  uint32_t size = file[strings_size_at] | file[strings_size_at + 1] << 8;
  // Only the low byte is written back, so that byte must be at least 3 for the shortened size to
  // come out right.
  file[strings_size_at] = static_cast<uint8_t>(size - 3);
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(file, &face), 0);
  GY_BDF_Property prop;
  EXPECT_EQ(GY_Get_BDF_Property(face, "POINT_SI", &prop), 0);
  // The value is stored in the entry and not in the strings, so cutting the name leaves it intact.
  EXPECT_EQ(prop.u.integer, 120);
  GY_Done_Face(face);
}

TEST(PcfFace, WrappedFontsOpenThroughTheirStreams) {
  std::vector<uint8_t> plain = quillet_test::write_pcf(small_font());
  // The first font takes the gzip branch of PCF_Face_Init, the second the compress branch it falls
  // back to.
  for (const auto &wrapped : {quillet_test::gzip_of(plain), quillet_test::compress_lzw(plain, 12)}) {
    Library lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(wrapped, &face), 0);
    EXPECT_NE(face->stream->read, nullptr);  // the decompressing stream, until the face closes
    EXPECT_STREQ(face->family_name, "Fixed");
    // The bitmaps were passed on the way to the encodings while opening, so this read asks the
    // decompressing stream for bytes from before its position.
    ASSERT_EQ(GY_Load_Glyph(face, 3, 0), 0);
    EXPECT_EQ(slot_rows(face->glyph), small_font().glyphs[2].rows);
    GY_Done_Face(face);
  }
}

TEST(PcfFace, EveryTruncationIsRefused) {
  std::vector<uint8_t> file = quillet_test::write_pcf(small_font());
  for (size_t n = 8; n < file.size(); ++n) {  // shorter ones are too short for any driver
    std::vector<uint8_t> cut(file.begin(), file.begin() + n);
    Library lib;
    GY_Face *face = nullptr;
    GY_Error error = lib.open(cut, &face);
    if (!error) {  // only the last bitmap bytes or padding were lost
      // The results are ignored on purpose: a glyph whose bits were cut off may fail, but it has
      // to end in a status.
      for (int g = 0; g < face->num_glyphs; ++g) GY_Load_Glyph(face, g, 0);
      GY_Done_Face(face);
    } else {
      EXPECT_EQ(error, GY_Err_Unknown_File_Format) << n;
    }
  }
}

TEST(PcfFace, EveryFlippedByteIsHandled) {
  quillet_test::expect_flipped_bytes_handled(quillet_test::write_pcf(small_font()));
}

// ---- xfonts-base ----

std::vector<std::string> pcf_files(const char *package_dir) {
  std::vector<std::string> files;
  std::string dir = quillet_test::font_path(package_dir);
  if (dir.empty()) return files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      // The length test comes first so that name.size() - 7 cannot wrap for short names such as
      // "..".
      if (name.size() > 7 && name.compare(name.size() - 7, 7, ".pcf.gz") == 0) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir gives no fixed order, and the main test picks every tenth file by position, so sorting
  // keeps that choice the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// A failed ASSERT_EQ leaves only this helper; the calling test goes on with its next glyph.
void expect_glyph(GY_Face *face, uint32_t index, const quillet_test::PcfGlyph &g, const std::string &what) {
  ASSERT_EQ(GY_Load_Glyph(face, index, 0), 0) << what;
  EXPECT_EQ(slot_rows(face->glyph), g.rows) << what;
  EXPECT_EQ(face->glyph->bitmap.width, uint32_t(g.rsb - g.lsb)) << what;
  EXPECT_EQ(face->glyph->bitmap.rows, uint32_t(g.ascent + g.descent)) << what;
  EXPECT_EQ(face->glyph->bitmap_left, g.lsb) << what;
  EXPECT_EQ(face->glyph->bitmap_top, g.ascent) << what;
  EXPECT_EQ(face->glyph->metrics.horiAdvance, g.width * 64) << what;
}

TEST(PcfFonts, XfontsBaseThroughPcfBdfAndCompress) {
  std::vector<std::string> files = pcf_files("xfonts-base/usr/share/fonts/X11/misc");
  if (files.empty()) GTEST_SKIP() << "xfonts-base is not unpacked";
  size_t two_byte = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string &path = files[i];
    std::vector<uint8_t> gz = quillet_test::read_file(path);
    std::vector<uint8_t> raw = quillet_test::gunzip(gz);
    quillet_test::PcfFont font;
    ASSERT_TRUE(read_pcf(raw, &font)) << path;
    Library lib;
    GY_Face *pcf;
    // Opened from the gzip bytes, so the driver's own decompression is tested, while the expected
    // values come from the tests' reader.
    ASSERT_EQ(lib.open(gz, &pcf), 0) << path;
    EXPECT_EQ(pcf->num_glyphs, int32_t(font.glyphs.size() + 1)) << path;
    EXPECT_EQ(pcf->available_sizes[0].height, font.font_ascent + font.font_descent) << path;
    if (const std::string *family = font.string_prop("FAMILY_NAME")) {
      EXPECT_STREQ(pcf->family_name, family->c_str());
    }
    ASSERT_EQ(GY_Set_Charmap(pcf, pcf->charmaps[0]), 0);

    std::string bdf_text = quillet_test::pcf_to_bdf(font);
    std::vector<uint8_t> bdf_bytes(bdf_text.begin(), bdf_text.end());
    GY_Face *bdf;
    ASSERT_EQ(lib.open(bdf_bytes, &bdf), 0) << path;
    EXPECT_STREQ(GY_Get_Font_Format(bdf), "BDF");
    ASSERT_EQ(GY_Set_Charmap(bdf, bdf->charmaps[0]), 0);
    // The converted font has one glyph for each encoded code, plus glyph 0, so its count can
    // differ from that of the PCF font.
    EXPECT_EQ(bdf->num_glyphs, int32_t(font.encoding.size() + 1));
    for (auto [code, number] : font.encoding) {
      // A font's encoding may name a glyph number it has no glyph for; there is nothing to compare
      // then.
      if (number >= font.glyphs.size()) continue;
      two_byte += code > 0xFF;
      std::string what = path + " code " + std::to_string(code);
      uint32_t index = GY_Get_Char_Index(pcf, code);
      // The grid's numbers start at 0 and the face's glyphs at 1.
      ASSERT_EQ(index, number + 1u) << what;
      expect_glyph(pcf, index, font.glyphs[number], what + " (PCF)");
      // The two fonts number their glyphs differently, so the BDF index is looked up from the code
      // instead of being reused.
      expect_glyph(bdf, GY_Get_Char_Index(bdf, code), font.glyphs[number], what + " (BDF)");
    }
    GY_Done_Face(bdf);
    GY_Done_Face(pcf);

    // Every tenth font again, wrapped in Unix compress instead.
    if (i % 10 == 0) {
      GY_Face *z;
      ASSERT_EQ(lib.open(quillet_test::compress_lzw(raw, 16), &z), 0) << path;
      EXPECT_EQ(z->num_glyphs, int32_t(font.glyphs.size() + 1));
      // A sample of the glyphs, 1, 98, 195 and so on, keeps the repeated pass over large fonts
      // short.
      for (int32_t g = 1; g < z->num_glyphs; g += 97) expect_glyph(z, g, font.glyphs[g - 1], path + " (LZW)");
      GY_Done_Face(z);
    }
  }
  // Without this the test would pass even if no code above 0xFF had been compared.
  EXPECT_GT(two_byte, 0u);  // the CJK fonts' two-byte codes were reached
}

}  // namespace
