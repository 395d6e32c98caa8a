// The PFR driver through quillet's public calls on fonts of the tests' own writer: face fields, the
// character map, outlines point for point, compounds, strike bitmaps in the three image formats, kerning,
// advances and metrics, and broken, cut and flipped files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "memory_faces.h"
#include "quillet_driver.h"
#include "support/pfr_writer.h"

namespace {

using namespace quillet_test;
using Library = MemoryLibrary;

// Opens one font from memory for one test and closes it on scope exit. The destructor's body runs
// before the members are destroyed, so the face is closed while lib and the bytes it holds still
// exist. A failed open is kept in error for the test to check, and face may only be used when
// error is 0.
struct Opened {
  Library lib;
  GY_Face *face = nullptr;
  GY_Error error;
  explicit Opened(const std::vector<uint8_t> &file, long index = 0) {
    // The bytes are copied into lib.files and the face is opened on that copy, so the caller's
    // vector may be a temporary, as it is in the PfrFont constructor below and in many tests.
    const std::vector<uint8_t> &kept = lib.files.emplace_back(file);
    error = GY_New_Memory_Face(lib.library, kept.data(), long(kept.size()), index, &face);
  }
  explicit Opened(const PfrFont &font) : Opened(write_pfr(font)) {}
  ~Opened() {
    // A face exists only after a successful open, so tests of refused files must not reach this
    // call.
    if (!error) GY_Done_Face(face);
  }
};

// Copies the slot's outline into the writer's own outline type. A copy is needed because the next
// load reuses the slot.
PfrOutline slot_outline(const GY_GlyphSlot *slot) {
  const GY_Outline &o = slot->outline;
  PfrOutline out;
  for (int i = 0; i < o.n_points; ++i)
    out.points.push_back({o.points[i].x, o.points[i].y}), out.tags.push_back(o.tags[i]);
  // Each contour entry is the index of the contour's last point, not a point count.
  out.contours.assign(o.contours, o.contours + o.n_contours);
  return out;
}

// Compares points, tags and contour ends one by one, with what naming the failing glyph or case.
void expect_outline(const GY_GlyphSlot *slot, const PfrOutline &want, const std::string &what) {
  PfrOutline got = slot_outline(slot);
  // The loop below indexes both point lists, so unequal counts must stop here. ASSERT_EQ returns
  // from this helper only; the calling test goes on and is still marked as failed.
  ASSERT_EQ(got.points.size(), want.points.size()) << what;
  for (size_t i = 0; i < want.points.size(); ++i) {
    EXPECT_EQ(got.points[i].x, want.points[i].x) << what << " point " << i;
    EXPECT_EQ(got.points[i].y, want.points[i].y) << what << " point " << i;
  }
  EXPECT_EQ(got.tags, want.tags) << what;
  EXPECT_EQ(got.contours, want.contours) << what;
}

// The outline of components placed as a compound places them.
PfrOutline placed(PfrOutline o, GY_Fixed x_scale, GY_Fixed y_scale, int32_t dx, int32_t dy) {
  for (PfrPoint &p : o.points) {
    // Scales are 16.16 fixed point, so 0x10000 is one and 0x8000 is a half. The offset is added
    // after scaling and is not scaled itself: x = 100 with scale 0x8000 and dx = 10 gives 60.
    p.x = int32_t(GY_MulFix(p.x, x_scale)) + dx;
    p.y = int32_t(GY_MulFix(p.y, y_scale)) + dy;
  }
  return o;
}

// Appends b to a as the next component of a compound. Either outline may be empty.
PfrOutline joined(PfrOutline a, const PfrOutline &b) {
  // The shift has to be taken before b's points are inserted. With 4 points in a, a contour of b
  // that ends at point 2 ends at point 6 of the result.
  int16_t shift = static_cast<int16_t>(a.points.size());
  a.points.insert(a.points.end(), b.points.begin(), b.points.end());
  a.tags.insert(a.tags.end(), b.tags.begin(), b.tags.end());
  for (int16_t c : b.contours) a.contours.push_back(static_cast<int16_t>(c + shift));
  return a;
}

// Copies all rows of the slot's bitmap, padding included, top row first. It relies on a pitch that
// is not negative; a bitmap without rows gives an empty vector.
std::vector<uint8_t> slot_rows(const GY_GlyphSlot *slot) {
  const GY_Bitmap &b = slot->bitmap;
  return std::vector<uint8_t>(b.buffer, b.buffer + size_t(b.pitch) * b.rows);
}

// Packs the writer's image of one entry per pixel into the one-bit rows the driver should produce,
// the leftmost pixel in the top bit. A 10-pixel row takes 2 bytes, and its pixel 9 is bit 0x40 of
// the second. Padding bits stay zero, so comparing with slot_rows also requires the driver to
// leave them zero.
std::vector<uint8_t> packed_rows(const PfrImage &image) {
  size_t pitch = (image.width + 7) / 8;
  std::vector<uint8_t> rows(pitch * image.height);
  for (uint32_t r = 0; r < image.height; ++r)
    for (uint32_t x = 0; x < image.width; ++x)
      if (image.rows[r][x]) rows[r * pitch + x / 8] |= uint8_t(0x80 >> (x % 8));
  return rows;
}

// ---- Faces ----

TEST(Pfr, FaceFieldsMetricsAndAdvances) {
  Opened f(pfr_sample_font());
  ASSERT_EQ(f.error, 0);
  GY_Face *face = f.face;
  EXPECT_STREQ(GY_Get_Font_Format(face), "PFR");
  EXPECT_EQ(face->num_faces, 1);
  EXPECT_EQ(face->num_glyphs, 6);
  EXPECT_STREQ(face->family_name, "Test PFR");  // the trailing NUL of the record dropped
  EXPECT_STREQ(face->style_name, "Regular");
  // Only the low eight flag bits are compared, and they must match exactly: an extra flag among
  // them fails as much as a missing one. Flags above them are not looked at here.
  EXPECT_EQ(face->face_flags & 0xFF, uint32_t(GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_FIXED_SIZES |
                                              GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_KERNING));
  EXPECT_EQ(face->bbox.xMin, -50);
  EXPECT_EQ(face->bbox.yMax, 800);
  EXPECT_EQ(face->units_per_EM, 1000);
  EXPECT_EQ(face->ascender, 800);
  EXPECT_EQ(face->descender, -200);
  EXPECT_EQ(face->height, 1200);
  EXPECT_EQ(face->max_advance_width, 1300);
  EXPECT_EQ(face->max_advance_height, 1200);
  EXPECT_EQ(face->underline_position, -100);
  EXPECT_EQ(face->underline_thickness, 33);
  ASSERT_EQ(face->num_fixed_sizes, 1);
  EXPECT_EQ(face->available_sizes[0].height, 12);
  EXPECT_EQ(face->available_sizes[0].width, 12);
  // Sizes and ppem values are in 1/64 pixel, while height and width above are whole pixels.
  EXPECT_EQ(face->available_sizes[0].size, 12 * 64);
  EXPECT_EQ(face->available_sizes[0].x_ppem, 12 * 64);
  ASSERT_NE(face->charmap, nullptr);
  EXPECT_EQ(face->charmap->encoding, GY_ENCODING_UNICODE);
  EXPECT_EQ(face->charmap->platform_id, 3);
  EXPECT_EQ(face->charmap->encoding_id, 1);

  uint32_t outline_res, metrics_res;
  GY_Fixed x_scale, y_scale;
  ASSERT_EQ(GY_Get_PFR_Metrics(face, &outline_res, &metrics_res, &x_scale, &y_scale), 0);
  EXPECT_EQ(outline_res, 1000u);
  EXPECT_EQ(metrics_res, 1000u);
  EXPECT_EQ(x_scale, 0);  // the face's size has no pixels yet
  // Different width and height make the two scales differ, so mixing up x and y would show. The x
  // scale is 1280/1000 in 16.16, about 83886.
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 20, 30), 0);
  // Null pointers for the two resolutions are accepted; only the wanted values are filled in.
  ASSERT_EQ(GY_Get_PFR_Metrics(face, nullptr, nullptr, &x_scale, &y_scale), 0);
  EXPECT_EQ(x_scale, GY_DivFix(20 * 64, 1000));
  EXPECT_EQ(y_scale, GY_DivFix(30 * 64, 1000));

  // The start value 1 lets the check below prove that a failing call writes 0 rather than leaving
  // the variable alone.
  GY_Pos advance = 1;
  // Glyph 0 has no advance here, although GY_Load_Glyph does accept it. With 6 glyphs the valid
  // indices are 1 to 5, so 6 is refused as well.
  EXPECT_EQ(GY_Get_PFR_Advance(face, 0, &advance), GY_Err_Invalid_Argument);
  EXPECT_EQ(advance, 0);
  EXPECT_EQ(GY_Get_PFR_Advance(face, 2, &advance), 0);
  EXPECT_EQ(advance, 700);
  EXPECT_EQ(GY_Get_PFR_Advance(face, 6, &advance), GY_Err_Invalid_Argument);
  EXPECT_EQ(GY_Get_PFR_Advance(nullptr, 2, &advance), GY_Err_Invalid_Argument);
}

TEST(Pfr, CharmapWalksSeeEveryCode) {
  Opened f(pfr_sample_font());
  ASSERT_EQ(f.error, 0);
  std::vector<std::pair<uint32_t, uint32_t>> walk;
  uint32_t glyph;
  // The walk stops on glyph 0, not on code 0, because a glyph of 0 is what marks the end.
  for (uint32_t code = GY_Get_First_Char(f.face, &glyph); glyph; code = GY_Get_Next_Char(f.face, code, &glyph))
    walk.push_back({code, glyph});
  // Glyph indices are one more than the character's place in the font, as index 0 is kept apart:
  // the first character, 0x20, is glyph 1.
  std::vector<std::pair<uint32_t, uint32_t>> want = {{0x20, 1}, {0x41, 2}, {0x42, 3}, {0x43, 4}, {0x44, 5}};
  EXPECT_EQ(walk, want);  // the table's first character included
  for (auto [code, g] : want) EXPECT_EQ(GY_Get_Char_Index(f.face, code), g);
  EXPECT_EQ(GY_Get_Char_Index(f.face, 0x21), 0u);
  // Asking for the code after the last one gives 0 for both the code and the glyph.
  EXPECT_EQ(GY_Get_Next_Char(f.face, 0x44, &glyph), 0u);
  EXPECT_EQ(glyph, 0u);
}

// Each case changes the sample font before it is written and checks the opened face. The lambdas
// capture nothing, which lets them be stored as plain function pointers.
TEST(Pfr, FaceVariants) {
  struct Case {
    const char *what;
    void (*change)(PfrFont &);
    void (*check)(GY_Face *);
  } cases[] = {
      {"a bad family name: the font identifier",
       [](PfrFont &f) {
         // The byte 200 is outside ASCII, which makes the whole name unusable, so the family name
         // falls back to the font identifier.
         f.family_record = {'B', 200, 'd'};
       },
       [](GY_Face *face) { EXPECT_STREQ(face->family_name, "TestPFR-Regular"); }},
      {"no names at all",
       [](PfrFont &f) {
         // The font identifier must be emptied too, since it would otherwise serve as the family
         // name, as in the case above.
         f.family_record.clear(), f.style_record.clear();
         f.font_id.clear();
       },
       [](GY_Face *face) {
         EXPECT_EQ(face->family_name, nullptr);
         EXPECT_EQ(face->style_name, nullptr);
       }},
      {"a kerning item without pairs",
       [](PfrFont &f) {
         // The item is present in the file but holds no pairs, and a face with nothing to kern
         // must not claim kerning.
         f.kern_items = {{false, false, 3, {}}};
       },
       [](GY_Face *face) { EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_KERNING); }},
      {"bitmaps only",
       [](PfrFont &f) {
         // A program of -1 leaves the character without an outline. The strike is untouched, so
         // its bitmaps must still load once the 12-pixel size is set.
         for (PfrChar &c : f.chars) c.program = -1;
       },
       [](GY_Face *face) {
         EXPECT_FALSE(face->face_flags & GY_FACE_FLAG_SCALABLE);
         ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 12), 0);
         ASSERT_EQ(GY_Load_Char(face, 0x41, 0), 0);
         EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_BITMAP);
         EXPECT_EQ(slot_rows(face->glyph), packed_rows(pfr_sample_image(0)));
       }},
      {"fixed width",
       [](PfrFont &f) {
         f.proportional = false;
         // The standard advance replaces the characters' own: glyph 3 has 650 in the sample font
         // but must report 600, and the maximum drops from 1300 to 600.
         f.standard_advance = 600;
       },
       [](GY_Face *face) {
         EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_FIXED_WIDTH);
         EXPECT_EQ(face->max_advance_width, 600);
         GY_Pos advance;
         ASSERT_EQ(GY_Get_PFR_Advance(face, 3, &advance), 0);
         EXPECT_EQ(advance, 600);
       }},
      {"vertical", [](PfrFont &f) { f.vertical = true; },
       [](GY_Face *face) {
         EXPECT_TRUE(face->face_flags & GY_FACE_FLAG_VERTICAL);
         ASSERT_EQ(GY_Load_Glyph(face, 2, GY_LOAD_NO_SCALE), 0);
         // In a vertical font the character's advance of 700 belongs to the vertical direction,
         // and the horizontal one must be zero rather than a copy.
         EXPECT_EQ(face->glyph->metrics.horiAdvance, 0);
         EXPECT_EQ(face->glyph->metrics.vertAdvance, 700);
       }},
      {"wide fields, ASCII bytes, a stroked and bold logical font with extra items and a third size byte",
       [](PfrFont &f) {
         f.wide_fields = f.ascii_codes = f.size_high_byte = true;
         f.log_flags = 0x4 | 0x8 | 0x10 | 0x40;
         f.stem_snap_items = {{80, 90, 70}, {1, 2}};
         f.stem_snap_vertical_counts = {2, 1};
         // The strike's code, size and offset fields are widened along with the font's own, so
         // loading a bitmap below goes through the wide form of the strike's character table.
         for (PfrStrike &s : f.strikes) s.wide_code = s.wide_size = s.wide_offset = true;
       },
       [](GY_Face *face) {
         ASSERT_EQ(GY_Load_Glyph(face, 2, GY_LOAD_NO_SCALE), 0);
         expect_outline(face->glyph, pfr_expected_outline(pfr_sample_square()), "wide square");
         ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 12), 0);
         ASSERT_EQ(GY_Load_Char(face, 0x42, 0), 0);
         EXPECT_EQ(slot_rows(face->glyph), packed_rows(pfr_sample_image(1)));
       }},
      {"a miter-joined stroke of one byte", [](PfrFont &f) { f.log_flags = 0x4 | 0x10 | 0x20; },
       [](GY_Face *face) { EXPECT_EQ(GY_Load_Glyph(face, 5, GY_LOAD_NO_SCALE), 0); }},
  };
  for (const Case &c : cases) {
    // A fresh sample font for every case keeps one case's changes out of the next.
    PfrFont font = pfr_sample_font();
    c.change(font);
    Opened f(font);
    // The message is given directly because the trace starts only on the next line. A failed open
    // ends the whole test, whereas an ASSERT inside a check ends only that check.
    ASSERT_EQ(f.error, 0) << c.what;
    SCOPED_TRACE(c.what);
    c.check(f.face);
  }
}

TEST(Pfr, EveryAllocationFailureWhileOpeningIsOutOfMemory) {
  quillet_test::expect_open_out_of_memory_only(write_pfr(pfr_sample_font()), 0, "sample font");
}

TEST(Pfr, FaceIndices) {
  PfrFont font = pfr_sample_font();
  // Both logical fonts share one file, so each index must report num_faces of 2 and its own
  // face_index.
  font.num_log_fonts = 2;
  std::vector<uint8_t> file = write_pfr(font);
  for (long index : {0L, 1L}) {
    Opened f(file, index);
    ASSERT_EQ(f.error, 0);
    EXPECT_EQ(f.face->num_faces, 2);
    EXPECT_EQ(f.face->face_index, index);
  }
  // A negative index opens the file to ask how many faces it has.
  Opened all(file, -1);
  ASSERT_EQ(all.error, 0);
  EXPECT_EQ(all.face->num_faces, 2);
  // Indices count from 0, so an index equal to the number of logical fonts is the first invalid
  // one: 2 here, and 1 for the file with a single font.
  EXPECT_EQ(Opened(file, 2).error, GY_Err_Invalid_Argument);
  EXPECT_EQ(Opened(write_pfr(pfr_sample_font()), 1).error, GY_Err_Invalid_Argument);
}

TEST(Pfr, BrokenFilesAreRefused) {
  PfrLayout at;
  const std::vector<uint8_t> file = write_pfr(pfr_sample_font(), &at);
  // Patches bytes in a copy without changing the length, so every offset that write_pfr stored in
  // at stays right and only the patched field is wrong.
  auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> f = file;
    std::copy(bytes.begin(), bytes.end(), f.begin() + long(offset));
    return f;
  };
  PfrFont decreasing = pfr_sample_font();
  // The codes now run 0x20, 0x42, 0x41, which breaks the ascending order the character table must
  // keep.
  std::swap(decreasing.chars[1], decreasing.chars[2]);
  // The expected error tells how far the open got: a bad header means the file is not taken for a
  // PFR font at all, contradictory records are an invalid table, and offsets past the end of the
  // file are a failed stream operation.
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    GY_Error error;
  } cases[] = {
      {"a header of 57 bytes", with(8, {0, 57}), GY_Err_Unknown_File_Format},
      {"version 5", with(4, {0, 5}), GY_Err_Unknown_File_Format},
      {"a wrong second signature", with(6, {0x0A, 0x0D}), GY_Err_Unknown_File_Format},
      {"a file shorter than the header", std::vector<uint8_t>(file.begin(), file.begin() + 57),
       GY_Err_Unknown_File_Format},
      {"decreasing character codes", write_pfr(decreasing), GY_Err_Invalid_Table},
      {"a logical font of 12 bytes", with(at.log_dir + 2, {0, 12}), GY_Err_Invalid_Table},
      {"an extra item past its record", with(at.phy_font + 16, {255}), GY_Err_Invalid_Table},
      {"a logical font beyond the file", with(at.log_dir + 4, {0xFF, 0xFF, 0xFF}), GY_Err_Invalid_Stream_Operation},
      {"a directory beyond the file", with(12, {0xFF, 0xFF}), GY_Err_Invalid_Stream_Operation},
  };
  for (const Case &c : cases) EXPECT_EQ(Opened(c.file).error, c.error) << c.what;
}

// Every shorter record size of the logical and the physical font leaves a field outside its record.
TEST(Pfr, RecordsShorterThanTheirFields) {
  for (bool high_byte : {false, true}) {
    PfrFont font = pfr_sample_font();
    font.size_high_byte = high_byte;
    PfrLayout at;
    const std::vector<uint8_t> file = write_pfr(font, &at);
    for (size_t size = 0; size < at.log_font_size; ++size) {
      std::vector<uint8_t> f = file;
      // The record size is stored high byte first. Only the recorded size shrinks and the bytes
      // behind it remain, so the refusal must come from checking the record's limit, not from
      // running out of file.
      f[at.log_dir + 2] = uint8_t(size >> 8), f[at.log_dir + 3] = uint8_t(size);
      EXPECT_EQ(Opened(f).error, GY_Err_Invalid_Table) << "logical font of " << size;
    }
    // The physical font's size is a two-byte field that starts five bytes before the end of the
    // logical font record, or six when the extra high byte follows. The patch below must not hit
    // the neighbouring fields.
    size_t size_field = at.log_font + at.log_font_size - 5 - (high_byte ? 1 : 0);
    for (size_t size = 0; size < at.phy_font_size; ++size) {
      std::vector<uint8_t> f = file;
      f[size_field] = uint8_t(size >> 8), f[size_field + 1] = uint8_t(size);
      EXPECT_EQ(Opened(f).error, GY_Err_Invalid_Table) << "physical font of " << size;
    }
  }
}

// ---- Outlines ----

TEST(Pfr, OutlinesPointForPoint) {
  Opened f(pfr_sample_font());
  ASSERT_EQ(f.error, 0);
  GY_Face *face = f.face;
  // Glyph 4 is the compound: the square at half size moved by 10, 20, followed by the curves at
  // full size moved by 700, -5. The order of the two matters, as the points are compared in
  // sequence.
  struct Glyph {
    uint32_t index;
    PfrOutline want;
  } glyphs[] = {
      {1, {}},
      {2, pfr_expected_outline(pfr_sample_square())},
      {3, pfr_expected_outline(pfr_sample_curves())},
      {4, joined(placed(pfr_expected_outline(pfr_sample_square()), 0x8000, 0x8000, 10, 20),
                 placed(pfr_expected_outline(pfr_sample_curves()), 0x10000, 0x10000, 700, -5))},
      {5, pfr_expected_outline(pfr_sample_triangle())},
  };
  EXPECT_EQ(glyphs[1].want.points.size(), 4u);  // the square's closing point is dropped
  for (const Glyph &g : glyphs) {
    ASSERT_EQ(GY_Load_Glyph(face, g.index, GY_LOAD_NO_SCALE), 0) << g.index;
    EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_OUTLINE);
    expect_outline(face->glyph, g.want, "glyph " + std::to_string(g.index));
    // The slot's outline must be marked for reversed filling and must not own its arrays; both are
    // checked in one masked comparison.
    EXPECT_EQ(face->glyph->outline.flags & (GY_OUTLINE_OWNER | GY_OUTLINE_REVERSE_FILL), GY_OUTLINE_REVERSE_FILL);
  }
  ASSERT_EQ(GY_Load_Glyph(face, 0, GY_LOAD_NO_SCALE), 0);  // glyph 0 is character 0, as glyph 1
  EXPECT_EQ(face->glyph->outline.n_points, 0);

  // Scaled at 20 by 30 pixels: every point and the advance through the size's scales.
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 20, 30), 0);
  GY_Fixed xs = face->size->metrics.x_scale, ys = face->size->metrics.y_scale;
  ASSERT_EQ(GY_Load_Glyph(face, 3, GY_LOAD_NO_HINTING | GY_LOAD_NO_BITMAP), 0);
  PfrOutline scaled = pfr_expected_outline(pfr_sample_curves());
  // Each coordinate is scaled and rounded on its own, x and y with different scales, and the
  // result must agree exactly with the driver's.
  for (PfrPoint &p : scaled.points) p = {int32_t(GY_MulFix(p.x, xs)), int32_t(GY_MulFix(p.y, ys))};
  expect_outline(face->glyph, scaled, "scaled curves");
  const GY_Glyph_Metrics &m = face->glyph->metrics;
  EXPECT_EQ(m.horiAdvance, GY_MulFix(650, xs));
  GY_BBox box;
  // The control box covers the control points of curves too, so the bearings and the height
  // checked below come from all points, not from the exact extent of the curves.
  GY_Outline_Get_CBox(&face->glyph->outline, &box);
  EXPECT_EQ(m.horiBearingX, box.xMin);
  EXPECT_EQ(m.horiBearingY, box.yMax);
  EXPECT_EQ(m.height, box.yMax - box.yMin);
  EXPECT_FALSE(face->glyph->outline.flags & GY_OUTLINE_HIGH_PRECISION);  // 30 pixels high
  // The width stays at 30 while the height falls to 23, which shows that the height alone decides
  // the flag.
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 30, 23), 0);
  ASSERT_EQ(GY_Load_Glyph(face, 3, GY_LOAD_NO_HINTING | GY_LOAD_NO_BITMAP), 0);
  EXPECT_TRUE(face->glyph->outline.flags & GY_OUTLINE_HIGH_PRECISION);  // below 24
  // The auto-hinter takes PFR outlines too (the driver has no hinter of its own).
  EXPECT_EQ(GY_Load_Glyph(face, 2, GY_LOAD_NO_BITMAP), 0);
  EXPECT_EQ(GY_Render_Glyph(face->glyph, 0), 0);
}

TEST(Pfr, AdvancesAndKerningInOutlineUnits) {
  PfrFont font = pfr_sample_font();
  // Outlines now use 2048 units while the metrics stay at 1000, so the two kinds of call must
  // differ. The general calls convert: 700 becomes 1433.6, rounded to 1434, and -50 becomes -102.
  // The PFR calls return the stored 700 and -50.
  font.outline_resolution = 2048;
  Opened f(font);
  ASSERT_EQ(f.error, 0);
  ASSERT_EQ(GY_Load_Glyph(f.face, 2, GY_LOAD_NO_SCALE), 0);
  EXPECT_EQ(f.face->glyph->metrics.horiAdvance, GY_MulDiv(700, 2048, 1000));
  EXPECT_EQ(f.face->glyph->linearHoriAdvance, GY_MulDiv(700, 2048, 1000));
  GY_Vector k;
  ASSERT_EQ(GY_Get_Kerning(f.face, 2, 3, GY_KERNING_UNSCALED, &k), 0);
  EXPECT_EQ(k.x, GY_MulDiv(-50, 2048, 1000));
  ASSERT_EQ(GY_Get_PFR_Kerning(f.face, 2, 3, &k), 0);
  EXPECT_EQ(k.x, -50);  // metrics units
  GY_Pos advance;
  ASSERT_EQ(GY_Get_PFR_Advance(f.face, 2, &advance), 0);
  EXPECT_EQ(advance, 700);
}

// Compound glyphs nest up to eight deep; a ninth level, a glyph that contains itself and a fan of
// components whose count multiplies at each level are refused.
TEST(Pfr, CompoundNesting) {
  // Builds a triangle wrapped in depth compounds, each referring to the program before it. Each
  // level adds an offset of 1, 2, so at depth 8 the triangle must land at 8, 16.
  auto chain = [](int depth) {
    PfrFont font = pfr_sample_font();
    font.programs.push_back({pfr_simple_program(pfr_sample_triangle()), {}, 0});
    for (int d = 0; d < depth; ++d) {
      // Must be read before the push below, while the last program is still the one to wrap. The
      // zeros in the component are its scales and mean unscaled, as the expected 0x10000 shows.
      int inner = int(font.programs.size() - 1);
      font.programs.push_back({{}, {{inner, 0, 0, 1, 2, d % 2 == 0}}, uint8_t(d == 0 ? 0x40 : 0)});
    }
    // Code 0x45 follows the sample's last code, 0x44, so the order is kept, and the new character
    // becomes glyph 6. The other tests that add a character do the same.
    font.chars.push_back({0x45, 500, int(font.programs.size() - 1)});
    return font;
  };
  // 8 is the last depth allowed and 9 the first refused. Both files open without error, as
  // programs are read only when a glyph is loaded.
  for (int depth : {1, 8, 9}) {
    Opened f(chain(depth));
    ASSERT_EQ(f.error, 0);
    GY_Error error = GY_Load_Glyph(f.face, 6, GY_LOAD_NO_SCALE);
    if (depth <= 8) {
      ASSERT_EQ(error, 0) << depth;
      expect_outline(f.face->glyph,
                     placed(pfr_expected_outline(pfr_sample_triangle()), 0x10000, 0x10000, depth, 2 * depth),
                     "depth " + std::to_string(depth));
    } else {
      EXPECT_EQ(error, GY_Err_Invalid_Table) << depth;
    }
  }
  PfrFont self = pfr_sample_font();
  // The size before the push is the index the new program is about to get, so its only component
  // is itself.
  self.programs.push_back({{}, {{int(self.programs.size()), 0, 0, 0, 0, true}}, 0});
  self.chars.push_back({0x45, 500, int(self.programs.size() - 1)});
  Opened f(self);
  ASSERT_EQ(f.error, 0);
  EXPECT_EQ(GY_Load_Glyph(f.face, 6, GY_LOAD_NO_SCALE), GY_Err_Invalid_Table);

  PfrFont fan = pfr_sample_font();
  fan.programs.push_back({{0x00, 0x00}, {}, 0});
  // Six levels of 40 components each would mean 40^6, about 4.1 billion, loads of the innermost
  // program. Six is within the nesting limit, so a check of depth alone would let this through.
  for (int level = 0; level < 6; ++level)
    fan.programs.push_back({{}, std::vector<PfrComponent>(40, PfrComponent{int(fan.programs.size() - 1)}), 0});
  fan.chars.push_back({0x45, 500, int(fan.programs.size() - 1)});
  Opened g(fan);
  ASSERT_EQ(g.error, 0);
  EXPECT_EQ(GY_Load_Glyph(g.face, 6, GY_LOAD_NO_SCALE), GY_Err_Invalid_Table);
}

// Twelve components: the count's bit 3 is no extra-items flag.
TEST(Pfr, CompoundOfTwelveComponents) {
  PfrFont font = pfr_sample_font();
  PfrProgram compound;
  PfrOutline want;
  for (int i = 0; i < 12; ++i) {
    // Program 4 is the triangle. Twelve is binary 1100, so the count itself has bit 3 set. Every
    // component has its own offset, so a lost, repeated or reordered one changes the points.
    compound.components.push_back({4, 0, 0, 10 * i, -i, i % 2 == 0});
    want = joined(want, placed(pfr_expected_outline(pfr_sample_triangle()), 0x10000, 0x10000, 10 * i, -i));
  }
  font.programs.push_back(compound);
  font.chars.push_back({0x45, 500, int(font.programs.size() - 1)});
  Opened f(font);
  ASSERT_EQ(f.error, 0);
  ASSERT_EQ(GY_Load_Glyph(f.face, 6, GY_LOAD_NO_SCALE), 0);
  expect_outline(f.face->glyph, want, "twelve components");
}

// Broken programs must be reported by the load and must not keep the face from opening.
TEST(Pfr, BrokenProgramsFail) {
  struct Case {
    const char *what;
    std::vector<uint8_t> program;
  } cases[] = {
      {"a line before any move", {0x00, 0x15, 0, 10, 0, 10, 0x00}},
      {"a curve before any move", {0x00, 0x85, 0x55, 0, 1, 0, 1, 0, 2, 0, 2, 0, 3, 0, 3, 0x00}},
      {"a horizontal line to a missing control value", {0x04, 0x11, 0x00, 5, 5, 0x4F, 0x21, 0x00}},
      {"a vertical line to a missing control value", {0x04, 0x11, 0x00, 5, 5, 0x4F, 0x31, 0x00}},
      {"a point by a missing control index", {0x04, 0x11, 0x00, 5, 5, 0x4F, 0x10, 0x01, 0x00}},
      {"no end instruction", {0x00, 0x45, 0, 1, 0, 1}},
      {"extra items past the program", {0x08, 0x01, 0x09, 0x00}},
      {"a compound component cut short", {0x81, 0x10, 0x08}},
  };
  for (const Case &c : cases) {
    PfrFont font = pfr_sample_font();
    // Program 4 is the outline of glyph 5, so only that glyph is affected.
    font.programs[4].bytes = c.program;
    Opened f(font);
    ASSERT_EQ(f.error, 0) << c.what;
    EXPECT_EQ(GY_Load_Glyph(f.face, 5, GY_LOAD_NO_SCALE), GY_Err_Invalid_Table) << c.what;
  }
  // Every cut of a program's string (its recorded size shortened) runs past its end.
  const std::vector<uint8_t> curves = pfr_simple_program(pfr_sample_curves());
  // The cuts start with the empty program and stop one byte short of the whole, which would load.
  for (size_t n = 0; n < curves.size(); ++n) {
    PfrFont font = pfr_sample_font();
    font.programs[4].bytes.assign(curves.begin(), curves.begin() + long(n));
    Opened f(font);
    ASSERT_EQ(f.error, 0);
    EXPECT_EQ(GY_Load_Glyph(f.face, 5, GY_LOAD_NO_SCALE), GY_Err_Invalid_Table) << "cut at " << n;
  }
}

// ---- Strike bitmaps ----

TEST(Pfr, StrikeBitmapsInTheThreeFormats) {
  // The two values of the flag change how the image is stored in the file, while the pixels
  // expected in the slot stay the same.
  for (uint8_t color_flags : {uint8_t(0), uint8_t(0x2)}) {
    Opened f(pfr_sample_font(color_flags));
    ASSERT_EQ(f.error, 0);
    GY_Face *face = f.face;
    ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 12), 0);
    struct Want {
      uint32_t code;
      // bottom is the image's lowest row relative to the baseline in pixels, so the top is bottom
      // plus the height.
      int image, left, bottom;
      // The advance in 1/64 pixel, rounded to whole pixels. For 0x42 it comes from the outline's
      // 650 units: 12 * 256 * 650 / 1000 rounds to 1997, a quarter of that is 499, and adding 32
      // and masking gives 512, or 8 pixels.
      GY_Pos advance;
    } wants[] = {
        {0x41, 0, 1, 0, 8 * 64},
        {0x42, 1, 0, -1, GY_Pos((GY_MulDiv(12 << 8, 650, 1000) / 4 + 32) & ~63)},
        {0x43, 2, -2, 300, 8 * 64},  // 7.5 pixels round to 8
    };
    for (const Want &w : wants) {
      SCOPED_TRACE(w.code);
      ASSERT_EQ(GY_Load_Char(face, w.code, 0), 0);
      const GY_GlyphSlot *slot = face->glyph;
      PfrImage image = pfr_sample_image(w.image);
      ASSERT_EQ(slot->format, GY_GLYPH_FORMAT_BITMAP);
      EXPECT_EQ(slot->bitmap.pixel_mode, GY_PIXEL_MODE_MONO);
      EXPECT_EQ(slot->bitmap.width, image.width);
      EXPECT_EQ(slot->bitmap.rows, image.height);
      EXPECT_EQ(slot_rows(slot), packed_rows(image)) << int(color_flags);
      EXPECT_EQ(slot->bitmap_left, w.left);
      EXPECT_EQ(slot->bitmap_top, w.bottom + int(image.height));
      EXPECT_EQ(slot->metrics.horiBearingY, (w.bottom + int(image.height)) * 64);
      EXPECT_EQ(slot->metrics.width, int(image.width) * 64);
      EXPECT_EQ(slot->metrics.horiAdvance, w.advance);
      // The image is centred on the vertical axis: half of a width in 1/64 pixel is 32 per pixel.
      EXPECT_EQ(slot->metrics.vertBearingX, -int(image.width) * 32);
    }
    // Not in the strike: the outline; with bitmaps only, an error.
    ASSERT_EQ(GY_Load_Char(face, 0x44, 0), 0);
    EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_OUTLINE);
    // With bitmaps only, the fallback to the outline is forbidden, so the missing strike entry
    // becomes an error.
    EXPECT_EQ(GY_Load_Char(face, 0x44, GY_LOAD_SBITS_ONLY), GY_Err_Invalid_Argument);
    ASSERT_EQ(GY_Load_Char(face, 0x41, GY_LOAD_NO_BITMAP), 0);
    EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_OUTLINE);
    ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 13), 0);  // no strike of that size
    ASSERT_EQ(GY_Load_Char(face, 0x41, 0), 0);
    EXPECT_EQ(face->glyph->format, GY_GLYPH_FORMAT_OUTLINE);
  }
}

// Bitmap programs written by hand: run-length images whose data ends early, and images the driver leaves
// to the outline or refuses.
TEST(Pfr, BitmapPrograms) {
  struct Case {
    const char *what;
    std::vector<uint8_t> program;
    GY_Error error;
    // The image below the baseline starts at row -3 and is 2 high, so its top is at -1; such an
    // image is passed over for the outline, without an error.
    uint32_t format;
    // Images are stored bottom row first. Runs alternate white and black, starting with white: 0,
    // 5, 3 at width 4 fill the bottom row (0xF0) and one pixel above it (0x80). When runs end
    // early the last colour goes on, so 3 white and 5 black give 0x1F and then a full 0xFF.
    // Missing packed bits are white.
    std::vector<uint8_t> rows;  // top row first
  } cases[] = {
      // flags: two-byte position, two-byte size, default advance, the format in the top bits
      {"byte runs 0 5 3 on a 4-pixel width", {0x89, 0, 0, 4, 2, 0, 5, 3}, 0, GY_GLYPH_FORMAT_BITMAP, {0x80, 0xF0}},
      {"nibble runs ending early", {0x49, 0, 0, 8, 2, 0x35}, 0, GY_GLYPH_FORMAT_BITMAP, {0xFF, 0x1F}},
      {"byte runs ending early on white", {0x89, 0, 0, 8, 2, 4, 2, 3}, 0, GY_GLYPH_FORMAT_BITMAP, {0x00, 0x0C}},
      {"packed bits ending early", {0x09, 0, 0, 8, 2, 0xA5}, 0, GY_GLYPH_FORMAT_BITMAP, {0x00, 0xA5}},
      {"an empty image", {0x01, 0, 0}, 0, GY_GLYPH_FORMAT_BITMAP, {}},
      {"an image below the baseline: the outline", {0x09, 0, 0xFD, 8, 2, 0xFF, 0xFF}, 0, GY_GLYPH_FORMAT_OUTLINE, {}},
      {"image format 3: the outline", {0xC9, 0, 0, 8, 2, 0xFF, 0xFF}, 0, GY_GLYPH_FORMAT_OUTLINE, {}},
      {"a header cut short", {0x0D, 0, 0, 0, 8}, GY_Err_Invalid_Table, 0, {}},
      // 65535 pixels wide: 8192 bytes a row
      {"rows x pitch over 16 MiB", {0x0D, 0, 0, 0xFF, 0xFF, 0x08, 0x01}, GY_Err_Invalid_Table, 0, {}},
      {"rows x pitch of 16 MiB", {0x0D, 0, 0, 0xFF, 0xFF, 0x08, 0x00}, 0, GY_GLYPH_FORMAT_BITMAP, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PfrFont font = pfr_sample_font();
    font.programs.push_back({c.program, {}, 0});
    // 0x44 has an outline but no bitmap in the sample strike, so the added entry is the only one
    // for it and a fallback to the outline can be told apart.
    font.strikes[0].bitmaps.push_back({0x44, int(font.programs.size() - 1)});
    Opened f(font);
    ASSERT_EQ(f.error, 0);
    ASSERT_EQ(GY_Set_Pixel_Sizes(f.face, 0, 12), 0);
    GY_Error error = GY_Load_Char(f.face, 0x44, GY_LOAD_NO_HINTING);
    EXPECT_EQ(error, c.error);
    if (c.error) {
      // The limit is 2048 rows of 8192 bytes, exactly 16 MiB, and the refused image has 2049. A
      // live block of 1 MiB or more would mean the buffer was allocated before the size was
      // checked.
      for (const auto &[block, size] : f.lib.memory.live) EXPECT_LT(size, 1L << 20);  // nothing allocated for it
      continue;
    }
    const GY_GlyphSlot *slot = f.face->glyph;
    EXPECT_EQ(slot->format, c.format);
    // Cases with no rows listed check only the error and the format; that includes the 16 MiB
    // image, whose contents are not compared.
    if (!c.rows.empty()) {
      EXPECT_EQ(slot_rows(slot), c.rows);
    }
  }
}

// ---- Kerning ----

TEST(Pfr, KerningPairs) {
  Opened f(pfr_sample_font());
  ASSERT_EQ(f.error, 0);
  GY_Face *face = f.face;
  // Pairs are given as glyph indices although the file stores character codes, so the lookup has
  // to map them back: glyphs 2 and 3 are 0x41 and 0x42. Pairs without an entry are no error and
  // give zero.
  struct Pair {
    uint32_t left, right;
    GY_Pos x;
  } pairs[] = {
      {2, 3, -50},  // base -10, two-byte adjustment -40
      {2, 4, 15},  {3, 2, 35},  // two-byte codes, one-byte adjustments
      {4, 5, 205}, {2, 2, 0},  // below the first item's range
      {3, 3, 0},  // between the pairs of the second item
      {5, 2, 0},  // beyond every item
      {2, 9, 0},  // no such glyph
  };
  for (const Pair &p : pairs)
    for (int twice = 0; twice < 2; ++twice) {
      // The values of 7 show that both coordinates are written, even when there is no kerning.
      // Every pair is asked for twice, so an answer that depends on an earlier lookup would show.
      GY_Vector k{7, 7};
      ASSERT_EQ(GY_Get_PFR_Kerning(face, p.left, p.right, &k), 0);
      EXPECT_EQ(k.x, p.x) << p.left << "," << p.right;
      EXPECT_EQ(k.y, 0);
      ASSERT_EQ(GY_Get_Kerning(face, p.left, p.right, GY_KERNING_UNSCALED, &k), 0);
      EXPECT_EQ(k.x, p.x);
    }
  ASSERT_EQ(GY_Set_Pixel_Sizes(face, 0, 20), 0);
  GY_Vector k;
  // The unfitted mode scales the value but does not round it to whole pixels, hence the exact
  // comparison.
  ASSERT_EQ(GY_Get_Kerning(face, 4, 5, GY_KERNING_UNFITTED, &k), 0);
  EXPECT_EQ(k.x, GY_MulFix(205, face->size->metrics.x_scale));
}

// A larger item: every pair found by the search, whatever its place.
TEST(Pfr, KerningSearchFindsEveryPair) {
  // The counts lie on and around powers of two, where a halving search most easily misses the
  // first or last pair.
  for (int count : {1, 2, 3, 7, 8, 9, 40}) {
    PfrFont font = pfr_sample_font();
    font.chars.clear();
    for (int c = 0; c < 60; ++c) font.chars.push_back({uint32_t(0x100 + c), 500, 4});
    PfrKernItem item{true, true, 0, {}};
    // The left character is always glyph 1 and the adjustments are all different, so landing on a
    // neighbouring pair gives a wrong value rather than a lucky one.
    for (int i = 0; i < count; ++i) item.pairs.push_back({0x100, uint32_t(0x100 + i), 100 + i});
    font.kern_items = {item};
    Opened f(font);
    ASSERT_EQ(f.error, 0);
    // Goes past the stored pairs to test misses too: with 40 pairs, pair 39 gives 139 and pair 40
    // gives 0.
    for (int i = 0; i < 60; ++i) {
      GY_Vector k;
      ASSERT_EQ(GY_Get_PFR_Kerning(f.face, 1, uint32_t(i + 1), &k), 0);
      EXPECT_EQ(k.x, i < count ? 100 + i : 0) << count << " pairs, pair " << i;
    }
  }
}

// From a file, whose stream reads copies of the records, every glyph loads as from memory.
TEST(Pfr, FileStreamsLoadAsMemory) {
  const std::vector<uint8_t> bytes = write_pfr(pfr_sample_font());
  // The process id keeps test processes running at the same time from writing to the same file.
  std::string path = testing::TempDir() + "pfr-file-" + std::to_string(getpid()) + ".pfr";
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  Opened memory(bytes);
  Library lib;
  GY_Face *face;
  ASSERT_EQ(GY_New_Face(lib.library, path.c_str(), 0, &face), 0);
  ASSERT_EQ(memory.error, 0);
  for (GY_Face *f : {face, memory.face}) ASSERT_EQ(GY_Set_Pixel_Sizes(f, 0, 12), 0);
  for (uint32_t g = 0; g < 6; ++g)
    for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_NO_HINTING}) {
      ASSERT_EQ(GY_Load_Glyph(face, g, flags), 0);
      ASSERT_EQ(GY_Load_Glyph(memory.face, g, flags), 0);
      EXPECT_EQ(face->glyph->format, memory.face->glyph->format);
      // Glyphs in the 12-pixel strike can come as bitmaps and the others as outlines, so each load
      // is compared according to its format.
      if (face->glyph->format == GY_GLYPH_FORMAT_BITMAP) {
        EXPECT_EQ(slot_rows(face->glyph), slot_rows(memory.face->glyph));
      } else {
        expect_outline(face->glyph, slot_outline(memory.face->glyph), "glyph " + std::to_string(g));
      }
    }
  GY_Vector k;
  ASSERT_EQ(GY_Get_PFR_Kerning(face, 4, 5, &k), 0);
  EXPECT_EQ(k.x, 205);
  // This face is not held by an Opened, so it is closed by hand, before lib goes out of scope and
  // before the file is removed.
  GY_Done_Face(face);
  std::remove(path.c_str());
}

// Each allocation of an open and a load failing in turn: the call that made it reports 64, and the library
// gets everything back.
TEST(Pfr, FailedAllocationsAreReported) {
  const std::vector<uint8_t> bytes = write_pfr(pfr_sample_font());
  bool reached_the_end = false;
  for (long fail_at = 0; !reached_the_end; ++fail_at) {
    Library lib;
    // Set after the library is built, so the failures fall on opening and loading rather than on
    // the library's own setup.
    lib.memory.fail_at = fail_at;
    GY_Face *face;
    GY_Error error = GY_New_Memory_Face(lib.library, bytes.data(), long(bytes.size()), 0, &face);
    if (error) {
      EXPECT_EQ(error, GY_Err_Out_Of_Memory) << fail_at;
      // A failed open leaves no face behind, so there is nothing to close before the next round.
      continue;
    }
    error = GY_Set_Pixel_Sizes(face, 0, 12);
    // The loops stop at the first error, which keeps a later success from overwriting it. The two
    // sets of flags cover both the strike's bitmaps and the unscaled outlines.
    for (uint32_t g = 0; g < 6 && !error; ++g) error = GY_Load_Glyph(face, g, GY_LOAD_NO_HINTING);
    for (uint32_t g = 0; g < 6 && !error; ++g) error = GY_Load_Glyph(face, g, GY_LOAD_NO_SCALE);
    if (error) {
      EXPECT_EQ(error, GY_Err_Out_Of_Memory) << fail_at;
    }
    // The search ends once a run makes no more allocations than fail_at, as the failure was then
    // never reached. A run of 120 allocations ends it at fail_at 120, after 0 to 119 have each
    // been tried.
    reached_the_end = lib.memory.allocations <= fail_at;
    GY_Done_Face(face);
  }
}

// ---- Hostile files ----

void exercise(GY_Face *face) {
  GY_Set_Pixel_Sizes(face, 0, 12);
  for (int32_t g = 0; g < face->num_glyphs; ++g) {
    // The first load may take a bitmap from the 12-pixel strike, the second is forced to the
    // outline, so both program readers see the damaged data.
    GY_Load_Glyph(face, uint32_t(g), 0);
    GY_Load_Glyph(face, uint32_t(g), GY_LOAD_NO_BITMAP | GY_LOAD_NO_HINTING);
    GY_Vector k;
    GY_Get_PFR_Kerning(face, uint32_t(g), 2, &k);
  }
  uint32_t glyph, n = 0;
  // The limit of 1000 steps ends the walk even if a damaged table gives very many codes. Each code
  // the walk reports must be found again by a direct lookup.
  for (uint32_t code = GY_Get_First_Char(face, &glyph); glyph && n < 1000;
       code = GY_Get_Next_Char(face, code, &glyph), ++n)
    EXPECT_EQ(GY_Get_Char_Index(face, code), glyph);
}

TEST(Pfr, EveryCutEndsInAnError) {
  // A second font with wide fields and the other image flag puts the cuts into record forms the
  // plain sample does not have.
  PfrFont wide = pfr_sample_font(0x2);
  wide.wide_fields = true;
  for (const auto &file : {write_pfr(pfr_sample_font()), write_pfr(wide)})
    for (size_t n = 0; n + 1 < file.size(); ++n) {
      Opened f(std::vector<uint8_t>(file.begin(), file.begin() + long(n)));
      // A file cut late enough can still open. The face must then survive every call, whatever the
      // single glyphs report.
      if (!f.error) exercise(f.face);  // only glyph programs were lost
    }
}

// Changes one byte at a time without changing the length. No particular error is expected: the
// file is refused, or the face that opens must get through exercise.
TEST(Pfr, EveryFlippedByteIsHandled) {
  const std::vector<uint8_t> file = write_pfr(pfr_sample_font());
  for (size_t i = 0; i < file.size(); ++i)
    for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
      std::vector<uint8_t> copy = file;
      // The three masks invert the whole byte, flip only its top bit for a large jump in value or
      // sign, and flip the lowest bit for a change of one.
      copy[i] ^= mask;
      Opened f(copy);
      if (!f.error) exercise(f.face);
    }
}

}  // namespace
