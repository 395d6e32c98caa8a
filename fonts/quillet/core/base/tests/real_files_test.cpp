// The properties every reader of outside data keeps, on a table of Debian's fonts of each format: the same
// glyphs whether a face reads a file, its bytes in memory or a gzip member of them inflated on demand; the
// same glyphs again when loaded in the other order; a character-map walk that progresses and agrees with
// the lookups; and the on-demand gzip stream giving the same bytes however it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "gy_base.h"
#include "gzip_writer.h"
#include "lzw_writer.h"
#include "memory_faces.h"
#include "quillet_driver.h"
#include "test_fonts.h"

namespace {

using quillet_test::font_path;
using quillet_test::read_file;

struct RealFont {
  const char *path;
  long face_index;
};
const RealFont real_fonts[] = {
    {quillet_test::kDejaVuSans, 0},
    {"fonts-urw-base35/usr/share/fonts/opentype/urw-base35/D050000L.otf", 0},
    {"fonts-urw-base35/usr/share/fonts/type1/urw-base35/C059-Roman.t1", 0},
    {"fonts-wine/usr/share/wine/fonts/ssee1255.fon", 1},
    {"xfonts-base/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz", 0},
    {quillet_test::kTerminus, 0},
};

// What a glyph load gives, flattened: metrics, outline points, tags and contours, or bitmap rows.
std::vector<long> glyph_of(GY_Face *face, uint32_t index) {
  int32_t flags = (face->face_flags & GY_FACE_FLAG_SCALABLE) ? GY_LOAD_NO_SCALE : GY_LOAD_DEFAULT;
  std::vector<long> out{static_cast<long>(GY_Load_Glyph(face, index, flags))};
  const GY_GlyphSlot *slot = face->glyph;
  out.insert(out.end(), {static_cast<long>(slot->format), slot->metrics.horiAdvance, slot->metrics.width,
                         slot->metrics.height, slot->metrics.horiBearingX, slot->metrics.horiBearingY});
  const GY_Outline &o = slot->outline;
  for (int i = 0; i < o.n_points; ++i) out.insert(out.end(), {o.points[i].x, o.points[i].y, long(o.tags[i])});
  for (int i = 0; i < o.n_contours; ++i) out.push_back(o.contours[i]);
  const GY_Bitmap &b = slot->bitmap;
  out.insert(out.end(), {long(b.width), long(b.rows), long(b.pitch)});
  if (b.buffer)
    for (size_t i = 0; i < size_t(b.pitch < 0 ? -b.pitch : b.pitch) * b.rows; ++i) out.push_back(b.buffer[i]);
  return out;
}

// About a hundred glyphs spread over the face, the last one included.
std::vector<uint32_t> sample(GY_Face *face) {
  std::vector<uint32_t> glyphs;
  uint32_t n = static_cast<uint32_t>(face->num_glyphs), step = std::max(1u, n / 100);
  for (uint32_t g = 0; g < n; g += step) glyphs.push_back(g);
  if (n && glyphs.back() != n - 1) glyphs.push_back(n - 1);
  return glyphs;
}

std::vector<std::vector<long>> glyphs_of(GY_Face *face, const std::vector<uint32_t> &glyphs) {
  if (face->num_fixed_sizes > 0 && !(face->face_flags & GY_FACE_FLAG_SCALABLE)) {
    EXPECT_EQ(GY_Select_Size(face, 0), 0);
  }
  std::vector<std::vector<long>> out;
  for (uint32_t g : glyphs) out.push_back(glyph_of(face, g));
  return out;
}

TEST(RealFontProperties, SameGlyphsFromAFileItsBytesAndTheirGzip) {
  int checked = 0;
  for (const RealFont &rf : real_fonts) {
    std::string path = font_path(rf.path);
    if (path.empty()) continue;
    std::vector<uint8_t> bytes = read_file(path);
    quillet_test::MemoryLibrary lib;
    GY_Face *from_file, *from_memory, *from_gzip;
    ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), rf.face_index, &from_file), 0) << rf.path;
    const std::vector<uint8_t> &kept = lib.files.emplace_back(bytes);
    ASSERT_EQ(GY_New_Memory_Face(lib.library, kept.data(), long(kept.size()), rf.face_index, &from_memory), 0);
    const std::vector<uint8_t> &packed = lib.files.emplace_back(quillet_test::gzip_of(bytes, 6));
    ASSERT_EQ(GY_New_Memory_Face(lib.library, packed.data(), long(packed.size()), rf.face_index, &from_gzip), 0)
        << rf.path;
    std::vector<uint32_t> glyphs = sample(from_file);
    auto want = glyphs_of(from_file, glyphs);
    EXPECT_EQ(from_memory->num_glyphs, from_file->num_glyphs) << rf.path;
    EXPECT_EQ(from_gzip->num_glyphs, from_file->num_glyphs) << rf.path;
    EXPECT_EQ(glyphs_of(from_memory, glyphs), want) << rf.path << " from memory";
    EXPECT_EQ(glyphs_of(from_gzip, glyphs), want) << rf.path << " gzip-wrapped";
    for (GY_Face *face : {from_file, from_memory, from_gzip}) GY_Done_Face(face);
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "the font packages are not unpacked (scripts/fetch-test-data)";
}

TEST(RealFontProperties, SameGlyphsLoadedBackwards) {
  int checked = 0;
  for (const RealFont &rf : real_fonts) {
    std::string path = font_path(rf.path);
    if (path.empty()) continue;
    quillet_test::MemoryLibrary lib;
    GY_Face *face;
    ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), rf.face_index, &face), 0) << rf.path;
    std::vector<uint32_t> glyphs = sample(face);
    auto forwards = glyphs_of(face, glyphs);
    std::reverse(glyphs.begin(), glyphs.end());
    auto backwards = glyphs_of(face, glyphs);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, forwards) << rf.path;
    GY_Done_Face(face);
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "the font packages are not unpacked (scripts/fetch-test-data)";
}

// Every map of the face: the walk's codes rise, each glyph index is the lookup's, and the walk ends.
TEST(RealFontProperties, CharacterMapWalksProgressAndAgree) {
  int checked = 0;
  for (const RealFont &rf : real_fonts) {
    std::string path = font_path(rf.path);
    if (path.empty()) continue;
    quillet_test::MemoryLibrary lib;
    GY_Face *face;
    ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), rf.face_index, &face), 0) << rf.path;
    ASSERT_GT(face->num_charmaps, 0) << rf.path;
    for (int32_t m = 0; m < face->num_charmaps; ++m) {
      ASSERT_EQ(GY_Set_Charmap(face, face->charmaps[m]), 0);
      uint32_t gindex = 0, count = 0;
      bool rising = true, agree = true;
      uint32_t code = GY_Get_First_Char(face, &gindex), last = 0;
      while (gindex != 0 && count <= 0x110000) {
        rising &= count == 0 || code > last;
        agree &= GY_Get_Char_Index(face, code) == gindex && gindex < uint32_t(face->num_glyphs);
        last = code;
        ++count;
        code = GY_Get_Next_Char(face, code, &gindex);
      }
      std::string what = std::string(rf.path) + " map " + std::to_string(m);
      EXPECT_LE(count, 0x110000u) << what;
      EXPECT_GT(count, 0u) << what;
      EXPECT_TRUE(rising) << what;
      EXPECT_TRUE(agree) << what;
    }
    GY_Done_Face(face);
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "the font packages are not unpacked (scripts/fetch-test-data)";
}

// Memory running out at any allocation of an open, for that one or for good, is reported as such (or
// survived), never as a font the drivers do not read, and the open gives back everything it took; from a
// file, from its bytes, from their gzip and, for a gzip file, from the bytes inside and their compress.
TEST(RealFontProperties, EveryAllocationFailureWhileOpeningIsOutOfMemory) {
  const RealFont fonts[] = {
      {quillet_test::kDejaVuSans, 0},
      {quillet_test::kUMing, 1},
      {"fonts-urw-base35/usr/share/fonts/opentype/urw-base35/D050000L.otf", 0},
      {"fonts-urw-base35/usr/share/fonts/X11/Type1/D050000L.pfb", 0},
      {"fonts-urw-base35/usr/share/fonts/type1/urw-base35/D050000L.t1", 0},
      {"fonts-wine/usr/share/wine/fonts/ssee1255.fon", 1},
      {"xfonts-base/usr/share/fonts/X11/misc/micro.pcf.gz", 0},
      {quillet_test::kTerminus, 0},
  };
  int checked = 0;
  for (const RealFont &rf : fonts) {
    std::string path = font_path(rf.path);
    if (path.empty()) continue;
    std::vector<uint8_t> bytes = read_file(path);
    quillet_test::expect_open_out_of_memory_only(
        [&](GY_Library *library, GY_Face **face) { return GY_New_Face(library, path.c_str(), rf.face_index, face); },
        std::string(rf.path) + " file");
    quillet_test::expect_open_out_of_memory_only(bytes, rf.face_index, std::string(rf.path) + " bytes");
    quillet_test::expect_open_out_of_memory_only(quillet_test::gzip_of(bytes, 6), rf.face_index,
                                                 std::string(rf.path) + " gzip");
    if (bytes.size() > 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
      std::vector<uint8_t> plain = quillet_test::gunzip(bytes);
      quillet_test::expect_open_out_of_memory_only(plain, rf.face_index, std::string(rf.path) + " gunzipped");
      quillet_test::expect_open_out_of_memory_only(quillet_test::compress_lzw(plain, 16), rf.face_index,
                                                   std::string(rf.path) + " compressed");
    }
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "the font packages are not unpacked (scripts/fetch-test-data)";
}

// The same through a library on the C heap: whichever heap allocation fails while it is made and opens a
// file, the answer is success or out of memory (a library missing a driver would call its fonts unknown).
TEST(RealFontProperties, EveryHeapFailureWhileMakingALibraryAndOpeningIsOutOfMemory) {
  int checked = 0;
  for (const RealFont &rf : real_fonts) {
    std::string path = font_path(rf.path);
    if (path.empty()) continue;
    auto open = [&] {
      GY_Library *library;
      GY_Error error = GY_Init_Quillet(&library);
      if (error) return error;
      GY_Face *face;
      error = GY_New_Face(library, path.c_str(), rf.face_index, &face);
      GY_Done_Quillet(library);
      return error;
    };
    const uint64_t before = alloc_hook::allocations();
    ASSERT_EQ(open(), 0) << rf.path;
    const uint64_t total = alloc_hook::allocations() - before;
    for (uint64_t n = 1; n <= total; ++n) {
      GY_Error error = alloc_hook::failing_at(n, open);
      ASSERT_TRUE(error == GY_Err_Ok || error == GY_Err_Out_Of_Memory)
          << rf.path << ", allocation " << n << ": error " << error;
    }
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "the font packages are not unpacked (scripts/fetch-test-data)";
}

// The face opener's gzip stream over a real member gives its bytes whatever the size of the reads and
// wherever they start, forwards or back.
TEST(RealFontProperties, GzipStreamGivesTheSameBytesHoweverRead) {
  std::string path = font_path(real_fonts[4].path);
  if (path.empty()) GTEST_SKIP() << "xfonts-base is not unpacked";
  std::vector<uint8_t> packed = read_file(path), plain = quillet_test::gunzip(packed);
  ASSERT_FALSE(plain.empty());
  for (unsigned long piece : {1ul, 7ul, 4096ul, 1ul << 24}) {
    for (bool backwards : {false, true}) {
      TestMemory memory;
      GY_Stream source, stream;
      GY_Stream_OpenMemory(&source, packed.data(), packed.size());
      source.memory = memory.get();
      ASSERT_EQ(gy_gzip_open_font(&stream, &source, false, memory.get(), GY_GZIP_FONT_LIMIT), 0);
      EXPECT_EQ(stream.size, plain.size());
      std::vector<uint8_t> got(plain.size());
      unsigned long pieces = (plain.size() + piece - 1) / piece;
      for (unsigned long k = 0; k < pieces; ++k) {
        unsigned long at = (backwards ? pieces - 1 - k : k) * piece;
        unsigned long count = std::min<unsigned long>(piece, plain.size() - at);
        ASSERT_EQ(GY_Stream_ReadAt(&stream, at, got.data() + at, count), 0) << "piece " << piece;
      }
      EXPECT_EQ(got, plain) << "piece " << piece << (backwards ? " backwards" : "");
      uint8_t past;
      EXPECT_NE(GY_Stream_ReadAt(&stream, plain.size(), &past, 1), 0);
      GY_Stream_Close(&stream);
      EXPECT_TRUE(memory.live.empty());
    }
  }
}

}  // namespace
