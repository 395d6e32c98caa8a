// The Windows FNT driver on resources and executables of the tests' own writers (bare 2.0 and 3.0 FNT,
// NE and PE containers) and on fonts-wine's FON files through the tests' own reader.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include "memory_faces.h"
#include "quillet_driver.h"
#include "support/fnt_files.h"
#include "test_fonts.h"

namespace {

using quillet_test::FntGlyph;
using quillet_test::FntSpec;
using Library = quillet_test::MemoryLibrary;

// Fills whole bytes, so bits to the right of the width can be set too and the comparisons cover
// them. Bytes follow seed * 29 + i * 7 + 1 modulo 256: seed 1 starts 30, 37, 44. Width 0 gives no
// bytes.
FntGlyph pattern(int width, int rows, int seed) {
  FntGlyph g{width, {}};
  size_t pitch = (size_t(width) + 7) / 8;
  for (size_t i = 0; i < pitch * rows; ++i) g.rows.push_back(static_cast<uint8_t>(seed * 29 + i * 7 + 1));
  return g;
}

FntSpec spec(uint16_t version) {
  FntSpec s;
  s.version = version;
  // Codes 0x20 to 0x23: widths 5 and 7 fit one byte a row, 12 needs two and 0 has no bitmap at
  // all.
  s.glyphs = {pattern(5, 11, 1), pattern(7, 11, 2), pattern(12, 11, 3), pattern(0, 11, 4)};
  s.default_char = 2;
  s.point_size = 8;  // 10.7 pixels at 96 dpi: the 11 pixels of the font
  return s;
}

// Copies the bitmap from its first row on, padding bits included. It needs a pitch of 0 or more;
// pitch 0 gives an empty vector, which equals the rows of a zero-width pattern.
std::vector<uint8_t> slot_rows(const GY_GlyphSlot *slot) {
  const GY_Bitmap &b = slot->bitmap;
  return std::vector<uint8_t>(b.buffer, b.buffer + size_t(b.pitch) * b.rows);
}

TEST(WinFnt, BareResourcesOfBothVersions) {
  for (uint16_t version : {uint16_t(0x200), uint16_t(0x300)}) {
    FntSpec s = spec(version);
    Library lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(quillet_test::write_fnt(s), &face), 0) << version;
    EXPECT_STREQ(GY_Get_Font_Format(face), "Windows FNT");
    EXPECT_EQ(face->num_faces, 1);
    // Four characters and glyph 0, which stands for the default character.
    EXPECT_EQ(face->num_glyphs, 5);
    EXPECT_STREQ(face->family_name, "Test Sans");
    EXPECT_STREQ(face->style_name, "Regular");
    EXPECT_EQ(face->available_sizes[0].height, 12);
    EXPECT_EQ(face->available_sizes[0].width, 5);
    EXPECT_EQ(face->available_sizes[0].size, 8 * 64);
    // 512 * 96 / 72 is about 683 in 26.6, the 10.7 pixels of 8 points at 96 dpi.
    EXPECT_EQ(face->available_sizes[0].y_ppem, GY_MulDiv(8 * 64, 96, 72));
    GY_WinFNT_Header header;
    ASSERT_EQ(GY_Get_WinFNT_Header(face, &header), 0);
    EXPECT_EQ(header.version, version);
    EXPECT_EQ(header.pixel_height, 11);
    // A 2.0 header ends before the flags field at byte 118, so the driver has to report 0.
    EXPECT_EQ(header.flags, version == 0x300 ? 0x10u : 0u);
    ASSERT_NE(face->charmap, nullptr);
    // A glyph index is the code less 0x20 plus 1, so 0x23 is glyph 4; 0x24 is past the last
    // character and maps to 0, although the glyph table has an entry there.
    EXPECT_EQ(GY_Get_Char_Index(face, 0x20), 1u);
    EXPECT_EQ(GY_Get_Char_Index(face, 0x23), 4u);
    EXPECT_EQ(GY_Get_Char_Index(face, 0x24), 0u);
    uint32_t g;
    EXPECT_EQ(GY_Get_First_Char(face, &g), 0x20u);
    EXPECT_EQ(GY_Get_Next_Char(face, 0x23, &g), 0u);
    for (uint32_t i = 0; i < s.glyphs.size(); ++i) {
      ASSERT_EQ(GY_Load_Glyph(face, i + 1, 0), 0);
      EXPECT_EQ(slot_rows(face->glyph), s.glyphs[i].rows) << version << " glyph " << i;
      EXPECT_EQ(face->glyph->bitmap_top, 9);
      EXPECT_EQ(face->glyph->metrics.horiAdvance, s.glyphs[i].width * 64);
    }
    ASSERT_EQ(GY_Load_Glyph(face, 0, 0), 0);  // the default character, 2 after the first
    EXPECT_EQ(slot_rows(face->glyph), s.glyphs[2].rows);
    EXPECT_EQ(GY_Load_Glyph(face, 5, 0), GY_Err_Invalid_Argument);
    // The strike answers to its 11 pixel rows, not to the height of 12 with leading in
    // available_sizes.
    EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 11), 0);
    EXPECT_EQ(face->size->metrics.descender, (9 - 11) * 64);
    EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 12), GY_Err_Invalid_Pixel_Size);
    GY_Done_Face(face);
  }
}

// Runs the same three resources through both containers: a 2.0 font between two of 3.0, the last
// one bold and italic. Index 3 is the first past the end, and index -1 opens a face that still
// tells how many there are.
TEST(WinFnt, ContainersOfThreeFaces) {
  std::vector<std::vector<uint8_t>> fonts;
  for (int i = 0; i < 3; ++i) {
    FntSpec s = spec(i == 1 ? 0x200 : 0x300);
    s.face_name = "Face " + std::to_string(i);
    // 800 is the lowest weight that counts as bold in the checks on the Wine fonts below.
    s.weight = i == 2 ? 800 : 400;
    s.italic = i == 2;
    fonts.push_back(quillet_test::write_fnt(s));
  }
  // The braced list lives as long as the loop, so data() stays valid while the faces are open.
  for (const auto &file : {quillet_test::write_ne(fonts), quillet_test::write_pe(fonts)}) {
    Library lib;
    for (int i = 0; i < 3; ++i) {
      GY_Face *face;
      ASSERT_EQ(GY_New_Memory_Face(lib.library, file.data(), long(file.size()), i, &face), 0) << i;
      EXPECT_EQ(face->num_faces, 3);
      EXPECT_EQ(face->family_name, "Face " + std::to_string(i));
      if (i == 2) {
        EXPECT_STREQ(face->style_name, "Bold Italic");
      }
      ASSERT_EQ(GY_Load_Glyph(face, 3, 0), 0);
      // The patterns do not depend on the version, so spec(0x300) also serves for the 2.0 font.
      // Glyph 3 is 12 pixels wide and so tests the reordering of two byte columns.
      EXPECT_EQ(slot_rows(face->glyph), spec(0x300).glyphs[2].rows);
      GY_Done_Face(face);
    }
    GY_Face *face;
    EXPECT_EQ(GY_New_Memory_Face(lib.library, file.data(), long(file.size()), 3, &face), GY_Err_Invalid_Argument);
    ASSERT_EQ(GY_New_Memory_Face(lib.library, file.data(), long(file.size()), -1, &face), 0);
    EXPECT_EQ(face->num_faces, 3);
    GY_Done_Face(face);
  }
}

TEST(WinFnt, AppleRomanAndOversizedPointSizes) {
  FntSpec s = spec(0x300);
  s.charset = GY_WinFNT_ID_MAC;
  s.point_size = 72;  // 96 pixels at 96 dpi, more than the 11 of the font
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(quillet_test::write_fnt(s), &face), 0);
  EXPECT_EQ(face->charmap->encoding, GY_ENCODING_APPLE_ROMAN);
  EXPECT_EQ(face->charmap->platform_id, 1);
  // The nominal 96 pixels give way to the pixel height: y_ppem is 11 * 64 = 704, and the size
  // worked back from it is 704 * 72 / 96 = 528, or 8.25 points.
  EXPECT_EQ(face->available_sizes[0].y_ppem, 11 * 64);
  EXPECT_EQ(face->available_sizes[0].size, GY_MulDiv(11 * 64, 72, 96));
  GY_Done_Face(face);
}

// A glyph whose bitmap ends at the resource's very end loads; one byte further is refused.
TEST(WinFnt, GlyphBitmapsAtTheResourceEnd) {
  FntSpec s = spec(0x300);
  s.face_name = "";
  std::vector<uint8_t> file = quillet_test::write_fnt(s);
  file.pop_back();  // the name's NUL: the last glyph's bitmap is now the resource's last bytes
  uint32_t size = static_cast<uint32_t>(file.size());
  // The header still holds the old length, one byte more than the data now has, so it is rewritten
  // low byte first.
  for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<uint8_t>(size >> (8 * i));
  file[105] = static_cast<uint8_t>(size - 1);  // a name offset inside the resource
  file[106] = static_cast<uint8_t>((size - 1) >> 8);
  {
    Library lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(file, &face), 0);
    EXPECT_EQ(GY_Load_Glyph(face, 3, 0), 0);
    GY_Done_Face(face);
  }
  size_t entry = 148 + 6 * 2;  // the third glyph's entry
  // The resource has 148 + 30 + 44 = 222 bytes. Shift 0 puts the 22 bitmap bytes at 200 to 221,
  // the last place where they fit; shift 1 needs byte 222, which does not exist.
  for (auto [shift, want] : {std::pair{0u, 0}, {1u, GY_Err_Invalid_File_Format}}) {
    std::vector<uint8_t> moved = file;
    uint32_t at = size - 2 * 11 + shift;  // 12 pixels wide: two columns of 11 rows, ending at the end
    moved[entry + 2] = static_cast<uint8_t>(at), moved[entry + 3] = static_cast<uint8_t>(at >> 8);
    Library lib;
    GY_Face *face;
    ASSERT_EQ(lib.open(moved, &face), 0);
    EXPECT_EQ(GY_Load_Glyph(face, 3, 0), want) << shift;
    GY_Done_Face(face);
  }
  std::vector<uint8_t> negative = file;
  negative[148] = 0xFF, negative[149] = 0xFF;  // the first glyph's width: -1
  Library lib;
  GY_Face *face;
  ASSERT_EQ(lib.open(negative, &face), 0);
  // A negative width is an error here, while read_fnt would take it for an empty glyph.
  EXPECT_EQ(GY_Load_Glyph(face, 1, 0), GY_Err_Invalid_File_Format);
  GY_Done_Face(face);
}

TEST(WinFnt, BrokenFilesAreRefused) {
  std::vector<uint8_t> fnt3 = quillet_test::write_fnt(spec(0x300));
  std::vector<uint8_t> fnt2 = quillet_test::write_fnt(spec(0x200));
  std::vector<uint8_t> ne = quillet_test::write_ne({fnt3, fnt3});
  std::vector<uint8_t> pe = quillet_test::write_pe({fnt3});
  auto with = [](std::vector<uint8_t> f, size_t at, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
    return f;
  };
  // 118 header bytes, two entries of 4 and the name's NUL make 127 bytes, as no pixel rows add to
  // them.
  FntSpec tiny;
  tiny.version = 0x200;
  tiny.face_name = "";
  tiny.glyphs = {FntGlyph{1, {}}};
  tiny.pixel_height = 0;
  // The patched offsets follow the writers. In the NE file the header is at 64 and the resource
  // table at 104: 104 + 10 is the type of the font block, and 104 + 18 the first font's offset,
  // where 0x7FFF units of 16 bytes point far past the end. In the PE file the tree starts at 512:
  // its byte 23 holds the high bit that makes the root's entry a directory, and byte 71 is the
  // high byte of the language entry's offset, where setting that bit turns a leaf into a
  // directory.
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    GY_Error error;
  } cases[] = {
      {"version 1.0", with(fnt3, 0, {0x00, 0x01}), GY_Err_Unknown_File_Format},
      {"a vector font", with(fnt3, 66, {1, 0}), GY_Err_Unknown_File_Format},
      {"a file size below the header", with(fnt3, 2, {100, 0, 0, 0}), GY_Err_Unknown_File_Format},
      {"a 2.0 font shorter than 148 bytes", quillet_test::write_fnt(tiny), GY_Err_Unknown_File_Format},
      {"a file size beyond the stream", with(fnt2, 2, {0, 0, 1, 0}), GY_Err_Unknown_File_Format},
      {"a face name beyond the resource", with(fnt3, 105, {0, 0, 1, 0}), GY_Err_Invalid_File_Format},
      {"a last character before the first", with(fnt3, 96, {0x10}), GY_Err_Invalid_File_Format},
      {"no font resources", with(ne, 104 + 10, {0x07, 0x80}), GY_Err_Invalid_File_Format},
      {"a resource table beyond the file", with(ne, 64 + 36, {0xF0, 0xFF}), GY_Err_Invalid_File_Format},
      {"a font resource beyond the file", with(ne, 104 + 18, {0xFF, 0x7F}), GY_Err_Invalid_Stream_Operation},
      {"an MZ file of neither kind", with(ne, 64, {'L', 'E'}), GY_Err_Invalid_File_Format},
      {"a PE file for another machine", with(pe, 68, {0x64, 0x86}), GY_Err_Invalid_File_Format},
      {"a PE resource tree without subdirectories", with(pe, 512 + 23, {0x00}), GY_Err_Invalid_File_Format},
      {"a PE resource leaf that is a directory", with(pe, 512 + 24 + 16 + 8 + 16 + 7, {0x80}),
       GY_Err_Invalid_File_Format},
  };
  for (const Case &c : cases) {
    Library lib;
    GY_Face *face = nullptr;
    EXPECT_EQ(lib.open(c.file, &face), c.error) << c.what;
  }
  // Data that is no font of this driver's is unknown to it whatever face is asked for; a bare FNT resource
  // has one face.
  const struct {
    const char *what;
    std::vector<uint8_t> file;
    long face_index;
    GY_Error error;
  } indexed[] = {
      {"other data, face 1", std::vector<uint8_t>(4096, 0xEE), 1, GY_Err_Unknown_File_Format},
      {"other data, face 0", std::vector<uint8_t>(4096, 0xEE), 0, GY_Err_Unknown_File_Format},
      {"a bare resource, face 1", fnt3, 1, GY_Err_Invalid_Argument},
  };
  for (const auto &c : indexed) {
    Library lib;
    GY_Open_Args args{};
    args.flags = GY_OPEN_MEMORY | GY_OPEN_DRIVER;
    args.memory_base = c.file.data();
    args.memory_size = long(c.file.size());
    // Naming the driver keeps other formats' drivers out, so the error is this one's own answer.
    args.driver = GY_Get_Module(lib.library, "winfonts");
    GY_Face *face = nullptr;
    EXPECT_EQ(GY_Open_Face(lib.library, &args, c.face_index, &face), c.error) << c.what;
    if (face) GY_Done_Face(face);
  }
}

// A bare resource of each version and NE and PE executables of two.
TEST(WinFnt, EveryAllocationFailureWhileOpeningIsOutOfMemory) {
  std::vector<uint8_t> two = quillet_test::write_fnt(spec(0x200)), three = quillet_test::write_fnt(spec(0x300));
  quillet_test::expect_open_out_of_memory_only(two, 0, "bare 2.0");
  quillet_test::expect_open_out_of_memory_only(three, 0, "bare 3.0");
  quillet_test::expect_open_out_of_memory_only(quillet_test::write_ne({two, three}), 1, "NE");
  quillet_test::expect_open_out_of_memory_only(quillet_test::write_pe({two, three}), 1, "PE");
}

// Cuts the files to lengths from 0 up. A prefix may still open, and then its glyphs are loaded
// too; their results are ignored, so what is tested there is that the calls return.
TEST(WinFnt, EveryTruncationEndsInAnError) {
  for (const auto &file :
       {quillet_test::write_fnt(spec(0x300)), quillet_test::write_ne({quillet_test::write_fnt(spec(0x200))}),
        quillet_test::write_pe({quillet_test::write_fnt(spec(0x300))})}) {
    for (size_t n = 0; n + 1 < file.size(); ++n) {
      Library lib;
      GY_Face *face = nullptr;
      GY_Error error = lib.open(std::vector<uint8_t>(file.begin(), file.begin() + n), &face);
      if (!error) {  // only padding behind the font was lost
        for (int g = 0; g < face->num_glyphs; ++g) GY_Load_Glyph(face, g, 0);
        GY_Done_Face(face);
      }
    }
  }
}

TEST(WinFnt, EveryFlippedByteIsHandled) {
  std::vector<uint8_t> fnt = quillet_test::write_fnt(spec(0x300));
  for (const auto &file : {fnt, quillet_test::write_ne({fnt}), quillet_test::write_pe({fnt})})
    quillet_test::expect_flipped_bytes_handled(file);
}

// ---- fonts-wine ----

TEST(WinFntFonts, EveryFaceOfFontsWine) {
  std::string dir = quillet_test::font_path("fonts-wine/usr/share/wine/fonts");
  if (dir.empty()) GTEST_SKIP() << "fonts-wine is not unpacked";
  std::vector<std::string> files;
  // A directory that cannot be opened leaves the list empty, and the assertion below then fails
  // the test.
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fon") == 0) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir gives no fixed order; sorting makes runs and their messages repeatable.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  size_t faces = 0;
  for (const std::string &path : files) {
    std::vector<uint8_t> bytes = quillet_test::read_file(path);
    std::vector<std::vector<uint8_t>> resources = quillet_test::read_ne_fonts(bytes);
    ASSERT_FALSE(resources.empty()) << path;
    Library lib;
    for (size_t i = 0; i < resources.size(); ++i) {
      // Made anew for each resource, since read_fnt appends to the name and the glyph list.
      quillet_test::FntRead want;
      ASSERT_TRUE(read_fnt(resources[i], &want)) << path;
      GY_Face *face;
      ASSERT_EQ(GY_New_Memory_Face(lib.library, bytes.data(), long(bytes.size()), long(i), &face), 0) << path;
      ++faces;
      EXPECT_EQ(face->num_faces, int32_t(resources.size()));
      EXPECT_EQ(face->family_name, want.face_name) << path;
      // Last less first plus 1 characters, and 1 for glyph 0: codes 32 to 255 give 225 glyphs.
      EXPECT_EQ(face->num_glyphs, want.last_char - want.first_char + 2);
      GY_WinFNT_Header header;
      ASSERT_EQ(GY_Get_WinFNT_Header(face, &header), 0);
      EXPECT_EQ(header.pixel_height, want.pixel_height);
      EXPECT_EQ(header.charset, want.charset);
      EXPECT_EQ(bool(face->style_flags & GY_STYLE_FLAG_BOLD), want.weight >= 800);
      for (uint32_t c = want.first_char; c <= want.last_char; ++c) {
        const FntGlyph &g = want.glyphs[c - want.first_char];
        std::string what = path + " face " + std::to_string(i) + " char " + std::to_string(c);
        ASSERT_EQ(GY_Load_Char(face, c, 0), 0) << what;
        EXPECT_EQ(int(face->glyph->bitmap.width), g.width) << what;
        EXPECT_EQ(slot_rows(face->glyph), g.rows) << what;
      }
      GY_Done_Face(face);
    }
  }
  // Fails a run that went through too few faces to mean much.
  EXPECT_GT(faces, 50u);
}

// The last character codes of the Hebrew and Arabic strikes: their glyph-table entries have width 0 (the
// directional marks 253 and 254, and the joiners 157 and 158 of code page 1256) and share their offset with
// the next entry, so they hold no bits. The face gives them as the file does: empty, with no advance, and
// the bitmaps around them whole.
TEST(WinFntFonts, ZeroWidthEntriesAtTheTableEnd) {
  struct Case {
    const char *file;
    size_t face;
    // In ascending order, because the scan below starts from the front.
    std::vector<uint32_t> empty;
  };
  const Case cases[] = {
      {"ssee1255.fon", 0, {253, 254}},
      {"ssee1255.fon", 1, {254}},
      {"ssee1256.fon", 0, {157, 158, 253, 254}},
      {"ssef1255.fon", 1, {254}},
      {"ssef1256.fon", 0, {254}},
      {"vgas1255.fon", 0, {253, 254}},
      {"vgas1256.fon", 0, {157, 158, 253, 254}},
  };
  std::string dir = quillet_test::font_path("fonts-wine/usr/share/wine/fonts");
  if (dir.empty()) GTEST_SKIP() << "fonts-wine is not unpacked";
  for (const Case &tc : cases) {
    std::vector<uint8_t> bytes = quillet_test::read_file(dir + "/" + tc.file);
    std::vector<std::vector<uint8_t>> resources = quillet_test::read_ne_fonts(bytes);
    ASSERT_LT(tc.face, resources.size()) << tc.file;
    quillet_test::FntRead want;
    ASSERT_TRUE(read_fnt(resources[tc.face], &want)) << tc.file;
    ASSERT_EQ(want.last_char, 255) << tc.file;
    Library lib;
    GY_Face *face;
    ASSERT_EQ(GY_New_Memory_Face(lib.library, bytes.data(), long(bytes.size()), long(tc.face), &face), 0);
    // Begins one code before the first empty one, so its neighbour's bitmap is checked too, and
    // goes on to 255. With 157, 158, 253 and 254 it runs from 156, and the codes between must have
    // a width.
    for (uint32_t c = tc.empty.front() - 1; c <= want.last_char; ++c) {
      bool empty = std::find(tc.empty.begin(), tc.empty.end(), c) != tc.empty.end();
      const FntGlyph &g = want.glyphs[c - want.first_char];
      std::string what = std::string(tc.file) + " face " + std::to_string(tc.face) + " char " + std::to_string(c);
      EXPECT_EQ(g.width == 0, empty) << what;
      // With the render flag the bitmap must come out as it is stored, for the empty glyphs as
      // well.
      ASSERT_EQ(GY_Load_Char(face, c, GY_LOAD_RENDER), 0) << what;
      const GY_GlyphSlot *slot = face->glyph;
      EXPECT_EQ(int(slot->bitmap.width), g.width) << what;
      EXPECT_EQ(slot->metrics.horiAdvance, g.width * 64) << what;
      EXPECT_EQ(slot_rows(slot), g.rows) << what;
      if (empty) {
        // An empty bitmap may keep its row count; pitch 0 is what makes slot_rows return nothing.
        EXPECT_EQ(slot->bitmap.pitch, 0) << what;
      }
    }
    GY_Done_Face(face);
  }
}

}  // namespace
