// The BDF driver on fonts written here line by line: line ends, properties, glyphs at every depth, the
// face fields, and the parser's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gzip_writer.h"
#include "memory_faces.h"
#include "quillet_driver.h"

namespace {

using Library = quillet_test::MemoryLibrary;

// The box line sets the numbers tested later: 13 rows starting 2 below the baseline give an ascent
// of 11 and a descent of 2. The SIZE line has no fourth number, so the glyphs load as one bit per
// pixel.
const char *kHeader =
    "STARTFONT 2.1\n"
    "COMMENT made by hand\n"
    "FONT -Test-Fixed-Bold-O-Semi Condensed--13-120-75-75-C-70-ISO10646-1\n"
    "SIZE 12 75 75\n"
    "FONTBOUNDINGBOX 7 13 0 -2\n";

// Nine entries, matching the declared count. FONT_ASCENT and FONT_DESCENT are left out so that the
// driver has to supply them, and there is no AVERAGE_WIDTH or PIXEL_SIZE, so the strike's width
// and pixel size have to be derived.
const char *kProperties =
    "STARTPROPERTIES 9\n"
    "FAMILY_NAME \"Fixed Sans\"\n"
    "WEIGHT_NAME \"Bold\"\n"
    "SLANT \"O\"\n"
    "SETWIDTH_NAME \"Semi Condensed\"\n"
    "POINT_SIZE  120\n"
    "SPACING \"C\"\n"
    "CHARSET_REGISTRY \"ISO10646\"\n"
    "CHARSET_ENCODING \"1\"\n"
    "DEFAULT_CHAR 66\n"
    "ENDPROPERTIES\n";

// Builds one whole glyph record. The bbx text is width, height, left offset and bottom offset;
// rows must end each bitmap row with its own newline, since ENDCHAR is appended directly after it.
// An encoding of -1 makes a glyph without a code.
std::string glyph(const char *name, int encoding, const char *bbx, const std::string &rows, int dwidth = 7) {
  return std::string("STARTCHAR ") + name + "\nENCODING " + std::to_string(encoding) + "\nSWIDTH 538 0\nDWIDTH " +
         std::to_string(dwidth) + " 0\nBBX " + bbx + "\nBITMAP\n" + rows + "ENDCHAR\n";
}

// Each glyph carries its own edge case. A has four rows for a height of 3 and set bits beyond its
// width of 5; B is wider than the header's box and has a short second row; "again" repeats code
// 65; "none" has no code. Several tests share this text, so a change here moves their expected
// counts and bytes.
std::string small_font() {
  return std::string(kHeader) + kProperties + "CHARS 4\n" + glyph("A", 65, "5 3 1 0", "F8\nFF\n20\n0F\n") +
         glyph("B", 66, "9 2 0 -2", "FFFF\n8\n") + glyph("again", 65, "1 1 0 0", "80\n") +
         glyph("none", -1, "2 2 0 0", "C0\nC0\n") + "ENDFONT\n";
}

TEST(BdfFace, FieldsAndProperties) {
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(small_font(), &face), 0);
  EXPECT_STREQ(GY_Get_Font_Format(face), "BDF");
  EXPECT_STREQ(face->family_name, "Fixed Sans");
  // Weight, slant and set width are joined by spaces, while the space inside "Semi Condensed"
  // becomes a hyphen so that it stays one word.
  EXPECT_STREQ(face->style_name, "Bold Oblique Semi-Condensed");
  EXPECT_EQ(face->style_flags, uint32_t(GY_STYLE_FLAG_BOLD | GY_STYLE_FLAG_ITALIC));
  EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_FIXED_WIDTH);
  // Index 0, the default glyph, is counted too, so two mapped glyphs make three.
  EXPECT_EQ(face->num_glyphs, 3);  // A and B; the second 65 and the -1 glyph have no index
  ASSERT_EQ(face->num_fixed_sizes, 1);
  // FONT_ASCENT and FONT_DESCENT came from the header's box (11 and 2), set before the glyphs corrected it.
  EXPECT_EQ(face->available_sizes[0].height, 13);
  EXPECT_EQ(face->available_sizes[0].width, 8);  // 13 * 2 / 3
  // The sum is 55332135 / 72270 = 765 in 26.6 units, just under 12 points, because the property
  // counts points of 72.27 to the inch.
  EXPECT_EQ(face->available_sizes[0].size, (120 * 460800 + 36135) / 72270);

  GY_BDF_Property prop;
  // The value's type follows the property's name and not its text: POINT_SIZE and DEFAULT_CHAR are
  // both bare digits, yet one reads as signed and the other as unsigned.
  ASSERT_EQ(GY_Get_BDF_Property(face, "POINT_SIZE", &prop), 0);
  EXPECT_EQ(prop.type, GY_BDF_PROPERTY_TYPE_INTEGER);
  EXPECT_EQ(prop.u.integer, 120);
  ASSERT_EQ(GY_Get_BDF_Property(face, "FONT_ASCENT", &prop), 0);
  EXPECT_EQ(prop.type, GY_BDF_PROPERTY_TYPE_INTEGER);
  EXPECT_EQ(prop.u.integer, 11);  // from the header's box: 13 - 2, before the glyphs corrected it
  ASSERT_EQ(GY_Get_BDF_Property(face, "DEFAULT_CHAR", &prop), 0);
  EXPECT_EQ(prop.type, GY_BDF_PROPERTY_TYPE_CARDINAL);
  EXPECT_EQ(prop.u.cardinal, 66u);
  // The header does hold a COMMENT line, but comments can't be looked up as properties.
  EXPECT_EQ(GY_Get_BDF_Property(face, "COMMENT", &prop), GY_Err_Invalid_Argument);
  const char *encoding, *registry;
  // The encoding comes before the registry in the argument list, the reverse of their order in a
  // font name.
  ASSERT_EQ(GY_Get_BDF_Charset_ID(face, &encoding, &registry), 0);
  EXPECT_STREQ(registry, "ISO10646");
  EXPECT_STREQ(encoding, "1");
  GY_Done_Face(face);
}

TEST(BdfFace, CrLfAndAnUnendedLastLine) {
  std::string lf = small_font(), crlf, cr;
  // Rewrites the same font with two-byte and with lone carriage-return line ends, so all variants
  // must give the same three glyphs.
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  // The third text adds a line without an end after ENDFONT. It opens, because the font was
  // already complete by then.
  for (const std::string &text : {crlf, cr, lf + "COMMENT trailing"}) {
    Library lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(text, &face), 0);
    EXPECT_EQ(face->num_glyphs, 3);
    GY_Done_Face(face);
  }
  Library lib;
  GY_Face *face;
  std::string cut = lf.substr(0, lf.size() - 1);  // "ENDFONT" without its line end is not read
  EXPECT_EQ(lib.open(cut, &face), 0xB9);
}

TEST(BdfGlyphs, BitmapsRowsAndMapping) {
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(small_font(), &face), 0);
  ASSERT_EQ(GY_Set_Charmap(face, face->charmaps[0]), 0);
  EXPECT_EQ(face->charmaps[0]->encoding, GY_ENCODING_UNICODE);
  // Indexes start at 1 for encoded glyphs. Code 65 occurs twice and the first one keeps it, as the
  // width of 5 below shows; "again" is only 1 wide.
  EXPECT_EQ(GY_Get_Char_Index(face, 65), 1u);
  EXPECT_EQ(GY_Get_Char_Index(face, 66), 2u);
  uint32_t g;
  EXPECT_EQ(GY_Get_First_Char(face, &g), 65u);
  EXPECT_EQ(GY_Get_Next_Char(face, 65, &g), 66u);
  // Running past the last code returns 0, which ends an iteration.
  EXPECT_EQ(GY_Get_Next_Char(face, 66, &g), 0u);

  ASSERT_EQ(GY_Load_Glyph(face, 1, 0), 0);
  // A reference into the face's glyph slot, so after the next load it shows the new glyph and the
  // old values are gone.
  const GY_Bitmap &b = face->glyph->bitmap;
  EXPECT_EQ(b.pixel_mode, GY_PIXEL_MODE_MONO);
  EXPECT_EQ(b.width, 5u);
  EXPECT_EQ(b.rows, 3u);
  EXPECT_EQ(b.pitch, 1);
  // The top 5 bits of each row are kept; the fourth row is beyond the height.
  EXPECT_EQ(std::vector<uint8_t>(b.buffer, b.buffer + 3), (std::vector<uint8_t>{0xF8, 0xF8, 0x20}));
  // Left is the box's third number. Top is height plus bottom offset, 3 + 0 here, counted up from
  // the baseline.
  EXPECT_EQ(face->glyph->bitmap_left, 1);
  EXPECT_EQ(face->glyph->bitmap_top, 3);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 7 * 64);

  ASSERT_EQ(GY_Load_Glyph(face, 2, 0), 0);  // a short row is zero-filled
  // Nine pixels need two bytes a row. FFFF is cut to nine bits, giving FF 80, and the single digit
  // 8 fills only the upper half of the first byte, giving 80 00.
  EXPECT_EQ(std::vector<uint8_t>(b.buffer, b.buffer + 4), (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0x00}));
  ASSERT_EQ(GY_Load_Glyph(face, 0, 0), 0);  // the default glyph: DEFAULT_CHAR 66
  EXPECT_EQ(face->glyph->bitmap.width, 9u);
  // Index 3 equals num_glyphs and is the first one out of range.
  EXPECT_EQ(GY_Load_Glyph(face, 3, 0), GY_Err_Invalid_Argument);

  EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 13), GY_Err_Invalid_Pixel_Size);  // 12 points at 75 dpi: 12 pixels
  EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 12), 0);
  // A real-dimension request is compared with ascent plus descent, 13, where the nominal one above
  // is compared with the pixel size, 12. With both resolutions 0 the height is taken as 26.6
  // pixels.
  GY_Size_Request real{GY_SIZE_REQUEST_TYPE_REAL_DIM, 0, 13 * 64, 0, 0};
  EXPECT_EQ(GY_Request_Size(face, &real), 0);
  EXPECT_EQ(face->size->metrics.ascender, 11 * 64);
  GY_Done_Face(face);
}

// One row of five pixels is loaded at each depth from the same 20 hex digits, so pitch is 5 times
// the depth in bits, rounded up to bytes. Depth 3 is stored as 4 bits (20 bits, 3 bytes), depth 0
// as 2, and depth 16 loads with no pixel mode.
TEST(BdfGlyphs, GreyDepths) {
  struct Case {
    const char *size_line;
    uint8_t mode;
    uint32_t pitch;
  } cases[] = {{"SIZE 12 75 75 2", GY_PIXEL_MODE_GRAY2, 2}, {"SIZE 12 75 75 3", GY_PIXEL_MODE_GRAY4, 3},
               {"SIZE 12 75 75 8", GY_PIXEL_MODE_GRAY, 5},  {"SIZE 12 75 75 16", GY_PIXEL_MODE_NONE, 10},
               {"SIZE 12 75 75 0", GY_PIXEL_MODE_GRAY2, 2}, {"SIZE 12 75 75 1", GY_PIXEL_MODE_MONO, 1}};
  for (const Case &c : cases) {
    std::string text = std::string("STARTFONT 2.1\nFONT f\n") + c.size_line +
                       "\nFONTBOUNDINGBOX 5 1 0 0\nSTARTPROPERTIES 0\nENDPROPERTIES\nCHARS 1\n" +
                       glyph("g", 32, "5 1 0 0", "FEDCBA98765432100123\n") + "ENDFONT\n";
    Library lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(text, &face), 0) << c.size_line;
    EXPECT_EQ(face->charmaps[0]->encoding, GY_ENCODING_ADOBE_STANDARD);  // no charset properties
    EXPECT_EQ(face->charmap, face->charmaps[0]);
    ASSERT_EQ(GY_Load_Glyph(face, 1, 0), 0);
    const GY_Bitmap &b = face->glyph->bitmap;
    EXPECT_EQ(b.pixel_mode, c.mode) << c.size_line;
    ASSERT_EQ(b.pitch, int32_t(c.pitch)) << c.size_line;
    static const uint8_t hex[] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x01, 0x23};
    // Recovers the stored depth from the pitch, which is different for each depth: pitch 3 means 4
    // bits, so 20 bits in all.
    uint32_t bits = 5 * (c.pitch == 1 ? 1 : c.pitch == 2 ? 2 : c.pitch == 3 ? 4 : c.pitch == 5 ? 8 : 16);
    for (uint32_t i = 0; i < c.pitch; ++i) {
      uint8_t want = hex[i];
      // Only the last byte can hold bits beyond the row. At depth 2 the row has 10 bits, so the
      // mask is C0 and DC becomes C0.
      if (i == c.pitch - 1 && bits % 8) want &= static_cast<uint8_t>(0xFF << (8 - bits % 8));
      EXPECT_EQ(b.buffer[i], want) << c.size_line << " byte " << i;
    }
    if (c.mode == GY_PIXEL_MODE_GRAY) {
      EXPECT_EQ(b.num_grays, 256);
    }
    GY_Done_Face(face);
  }
}

// Covers a property name the format doesn't define, given twice, and a point size whose product,
// 46080000000, doesn't fit in 32 bits.
TEST(BdfFace, UserPropertiesAndSixtyFourBitSizes) {
  std::string text = std::string(kHeader) +
                     "STARTPROPERTIES 4\nMY_NOTE  \"two  words\"  \nMY_NOTE replaced\nPOINT_SIZE 100000\n"
                     "RESOLUTION_Y 150\nENDPROPERTIES\nCHARS 0\nENDFONT\n";
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(text, &face), 0);
  GY_BDF_Property prop;
  ASSERT_EQ(GY_Get_BDF_Property(face, "MY_NOTE", &prop), 0);
  // An undefined name holds text. The later line replaces the earlier one, so the lookup finds a
  // single MY_NOTE.
  EXPECT_EQ(prop.type, GY_BDF_PROPERTY_TYPE_ATOM);
  EXPECT_STREQ(prop.u.atom, "replaced");
  int64_t size = (int64_t(100000) * 460800 + 36135) / 72270;
  EXPECT_EQ(face->available_sizes[0].size, size);
  // The point size is scaled from 72 to 150 dots per inch: 637609 * 150 / 72 = 1328352.
  EXPECT_EQ(face->available_sizes[0].y_ppem, size * 150 / 72);
  EXPECT_EQ(face->num_glyphs, 1);
  EXPECT_EQ(GY_Load_Glyph(face, 0, 0), GY_Err_Invalid_Argument);  // no glyph to stand for the default
  GY_Done_Face(face);
}

// A font of n properties of its own (declared, or not, in STARTPROPERTIES), or of n comments among the
// properties or the glyphs: the face keeps every one, and the bytes asked of the caller's allocator (all
// of which one that moves copies) only double with n.
std::string many_properties_font(int kind, int n) {
  // Kind 1 declares one property but writes n, so the declared count can't be relied on for
  // storage.
  std::string text = std::string(kHeader) + "STARTPROPERTIES " + (kind == 1 ? "1" : std::to_string(n)) + "\n";
  for (int i = 0; i < n; ++i) {
    std::string number = std::to_string(i);
    // Kinds 0 and 1 write properties P0, P1 and so on, each with its number as value; kind 2
    // writes comments in their place. Kind 3 writes nothing here and puts its comments after
    // CHARS.
    text += kind < 2 ? "P" + number + " " + number + "\n" : kind == 2 ? "COMMENT note " + number + "\n" : "";
  }
  text += "ENDPROPERTIES\nCHARS 1\n";
  for (int i = 0; kind == 3 && i < n; ++i) text += "COMMENT note " + std::to_string(i) + "\n";
  return text + glyph("A", 65, "5 3 1 0", "F8\nFF\n20\n") + "ENDFONT\n";
}

TEST(BdfFace, ManyPropertiesAndCommentsCostLinearMemory) {
  const char *kinds[] = {"declared properties", "undeclared properties", "property comments", "glyph comments"};
  for (int kind = 0; kind < 4; ++kind) {
    long last_bytes = 0, last_calls = 0;
    // Each size is twice the one before, so the ratio of two neighbouring runs shows how the cost
    // grows.
    for (int n : {3125, 6250, 12500, 25000}) {
      SCOPED_TRACE(testing::Message() << kinds[kind] << ", " << n);
      Library lib;
      GY_Face *face;
      // Measured as differences, which keeps out whatever the library allocated before the font
      // was opened.
      const long bytes_before = lib.memory.requested_bytes, calls_before = lib.memory.allocations;
      ASSERT_EQ(lib.open(many_properties_font(kind, n), &face), 0);
      const long bytes = lib.memory.requested_bytes - bytes_before, calls = lib.memory.allocations - calls_before;
      if (kind < 2) {
        GY_BDF_Property prop;
        std::string last = "P" + std::to_string(n - 1);
        // The last property is the one lost if storage stops growing early. Its digits come back
        // as text, since P-names aren't defined ones.
        ASSERT_EQ(GY_Get_BDF_Property(face, last.c_str(), &prop), 0);
        EXPECT_STREQ(prop.u.atom, std::to_string(n - 1).c_str());
      }
      if (last_bytes) {
        // Linear growth gives a ratio near 2 and quadratic growth one near 4; 2.2 leaves a tenth
        // for buffers that grow in steps.
        EXPECT_LE(bytes, 2.2 * last_bytes);
        EXPECT_LE(calls, 2.2 * last_calls);
      }
      last_bytes = bytes;
      last_calls = calls;
      GY_Done_Face(face);
    }
  }
}

TEST(BdfFace, ParserErrors) {
  std::string props = "STARTPROPERTIES 0\nENDPROPERTIES\n";
  std::string head = std::string(kHeader) + props + "CHARS 1\n";
  std::string long_name(255, 'n');
  // 0xB1 to 0xB6 report a keyword that comes before one it needs, such as BBX before ENCODING for
  // 0xB5. 0xB7 is a bitmap too large, here 300 * 300 * 8 bits = 90000 bytes, and 0xB8 and 0xB9 are
  // texts that end in the header or among the glyphs.
  struct Case {
    std::string text;
    GY_Error error;
  } cases[] = {
      {"COMMENT only\nFONT x\n", GY_Err_Unknown_File_Format},
      {"STARTFONT 2.1\nSIZE 12 75 75\n", 0xB1},
      {"STARTFONT 2.1\nFONT x\nFONTBOUNDINGBOX 1 1 0 0\n", 0xB2},
      {std::string(kHeader) + "CHARS 1\n", GY_Err_Invalid_File_Format},
      {std::string(kHeader) + props + "STARTCHAR a\n", 0xB3},
      {head + "ENCODING 65\n", 0xB4},
      {head + "STARTCHAR a\nBBX 1 1 0 0\n", 0xB5},
      {head + "STARTCHAR a\nSWIDTH 1 0\n", 0xB5},
      {head + "STARTCHAR a\nENCODING 65\nBITMAP\n", 0xB6},
      {"STARTFONT 2.1\nFONT x\nSIZE 12 75 75 8\nFONTBOUNDINGBOX 1 1 0 0\n" + props +
           "CHARS 1\nSTARTCHAR a\nENCODING 1\nBBX 300 300 0 0\nBITMAP\n",
       0xB7},
      {std::string(kHeader), 0xB8},
      {head + glyph("a", 1, "1 1 0 0", "80\n"), 0xB9},
      {head + "STARTCHAR a\nENCODING 65536\n", GY_Err_Invalid_File_Format},
      {std::string(kHeader) + props + "CHARS 1114112\n", GY_Err_Invalid_Argument},
      {"STARTFONT 2.1\nFONT " + long_name + "\n", GY_Err_Invalid_Argument},
      {"STARTFONT 2.1\nFONT\n", GY_Err_Invalid_File_Format},
      {"STARTFONT 2.1\nFONT \n", GY_Err_Invalid_Argument},
      {head + "STARTCHAR a\nENCODING 1\nBBX -1 1 0 0\n", GY_Err_Invalid_File_Format},
      {head + "STARTCHAR a\nENCODING 1\nBBX 1 -1 0 0\n", GY_Err_Invalid_File_Format},
      {head + "STARTCHAR a\nENCODING 1\nWIDTH 1\n", GY_Err_Invalid_File_Format},
      {std::string(kHeader) + "STARTPROPERTIES 1\nSPACING \"\"\nENDPROPERTIES\n", GY_Err_Invalid_File_Format},
      {"STARTFONT 2.1\nCOMMENT " + std::string(65536, 'x') + "\n", GY_Err_Invalid_Argument},
      // A first line longer than any line is no STARTFONT line: other data, not a broken font.
      {std::string(70000, '\xEE'), GY_Err_Unknown_File_Format},
      {"COMMENT " + std::string(65536, 'x') + "\nSTARTFONT 2.1\n", GY_Err_Unknown_File_Format},
  };
  for (const Case &c : cases) {
    Library lib;
    GY_Face *face = nullptr;
    // A failed open leaves no face to release. The message quotes only the start of the text, as
    // some cases are over 65000 characters long.
    EXPECT_EQ(lib.open(c.text, &face), c.error) << c.text.substr(0, 160);
  }
  // A line just short of the limit still reads.
  Library lib;
  GY_Face *face;
  // A comment may stand before STARTFONT, provided its line fits the limit.
  ASSERT_EQ(lib.open("COMMENT " + std::string(65000, 'x') + "\n" + small_font(), &face), 0);
  GY_Done_Face(face);
}

TEST(BdfFace, EveryTruncationEndsInAnError) {
  std::string text = small_font();
  // Starts with the empty file and stops at the prefix ending in "ENDFON". The next longer one,
  // complete but for its line end, is checked in CrLfAndAnUnendedLastLine.
  for (size_t n = 0; n + 1 < text.size(); ++n) {
    Library lib;
    GY_Face *face = nullptr;
    EXPECT_NE(lib.open(text.substr(0, n), &face), 0) << n;
  }
}

TEST(BdfFace, EveryFlippedByteIsHandled) {
  std::string text = small_font();
  quillet_test::expect_flipped_bytes_handled(std::vector<uint8_t>(text.begin(), text.end()));
}

// Plain and gzip-wrapped, where the lines are read from the inflating stream.
TEST(BdfFace, EveryAllocationFailureIsReported) {
  std::string text = small_font();
  std::vector<uint8_t> bytes(text.begin(), text.end());
  quillet_test::expect_open_out_of_memory_only(bytes, 0, "plain");
  quillet_test::expect_open_out_of_memory_only(quillet_test::gzip_of(bytes, 6), 0, "gzip");
}

}  // namespace
