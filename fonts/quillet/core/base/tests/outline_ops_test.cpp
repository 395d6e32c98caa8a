// Outline and matrix calls a program makes on glyphs: fixed-point rounding, matrix products and scaled
// transforms, outlines made, copied, reversed and emboldened by hand, slots emboldened on a real font, the
// stream readers of the other byte orders and widths, and the library's and charmaps' own numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "quillet.h"
#include "quillet_driver.h"
#include "test_fonts.h"

namespace {

constexpr GY_Fixed one = 0x10000;

GY_BBox cbox(const GY_Outline &o) {
  GY_BBox b;
  GY_Outline_Get_CBox(&o, &b);
  return b;
}

// A square from (0, 0) to (size, size), counter-clockwise as PostScript fills it.
void fill_square(GY_Outline &o, GY_Pos size) {
  const GY_Vector corners[] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
  for (int i = 0; i < 4; i++) {
    o.points[i] = corners[i];
    o.tags[i] = 1;  // on the curve
  }
  o.contours[0] = 3;
}

struct library {
  GY_Library *lib = nullptr;
  library() { EXPECT_EQ(0, GY_Init_Quillet(&lib)); }
  ~library() { GY_Done_Quillet(lib); }
};

}  // namespace

TEST(FixedRounding, CeilAndFloorGoToWholeUnits) {
  struct round_case {
    GY_Fixed in, ceil, floor;
  };
  const round_case cases[] = {{0, 0, 0},
                              {1, one, 0},
                              {one, one, one},
                              {one + 1, 2 * one, one},
                              {-1, 0, -one},
                              {-one, -one, -one},
                              {-one - 1, -one, -2 * one},
                              {5 * one + one / 2, 6 * one, 5 * one}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.ceil, GY_CeilFix(c.in)) << c.in;
    EXPECT_EQ(c.floor, GY_FloorFix(c.in)) << c.in;
  }
}

TEST(MatrixCalls, ProductsAndScaledTransforms) {
  // Diagonal matrices commute: any order of the product gives (6, 12).
  GY_Matrix a = {2 * one, 0, 0, 3 * one}, b = {3 * one, 0, 0, 4 * one};
  GY_Matrix_Multiply(&a, &b);
  EXPECT_EQ((GY_Matrix{6 * one, 0, 0, 12 * one}).xx, b.xx);
  EXPECT_EQ(12 * one, b.yy);
  EXPECT_EQ(0, b.xy);
  EXPECT_EQ(0, b.yx);
  // A rotation by 90 degrees times its inverse is the identity.
  GY_Matrix turn = {0, -one, one, 0}, back = {0, one, -one, 0};
  GY_Matrix_Multiply(&turn, &back);
  EXPECT_EQ(one, back.xx);
  EXPECT_EQ(one, back.yy);
  EXPECT_EQ(0, back.xy);
  EXPECT_EQ(0, back.yx);

  // The scaled forms read the first matrix in units of `scale`: 2000 of 1000 is 2.
  GY_Matrix scaled = {2000, 0, 0, 500}, target = {3 * one, 0, 0, 4 * one};
  GY_Matrix_Multiply_Scaled(&scaled, &target, 1000);
  EXPECT_EQ(6 * one, target.xx);
  EXPECT_EQ(2 * one, target.yy);
  GY_Vector v = {300, -80};
  const GY_Matrix shear = {1000, 500, 0, 1000};  // x' = x + y / 2, y' = y, in thousandths
  GY_Vector_Transform_Scaled(&v, &shear, 1000);
  EXPECT_EQ(260, v.x);
  EXPECT_EQ(-80, v.y);
}

TEST(OutlineCalls, MadeCopiedReversedAndFreed) {
  library l;
  GY_Outline square{}, copy{}, small{};
  ASSERT_EQ(0, GY_Outline_New(l.lib, 4, 1, &square));
  EXPECT_EQ(4, square.n_points);
  EXPECT_EQ(1, square.n_contours);
  fill_square(square, 640);
  EXPECT_EQ(0, GY_Outline_Check(&square));
  ASSERT_EQ(0, GY_Outline_New(l.lib, 4, 1, &copy));
  ASSERT_EQ(0, GY_Outline_Copy(&square, &copy));
  EXPECT_EQ(0, std::memcmp(square.points, copy.points, 4 * sizeof(GY_Vector)));
  EXPECT_EQ(0, std::memcmp(square.tags, copy.tags, 4));
  EXPECT_EQ(3, copy.contours[0]);
  // A target of another size is refused.
  ASSERT_EQ(0, GY_Outline_New(l.lib, 3, 1, &small));
  EXPECT_EQ(GY_Err_Invalid_Argument, GY_Outline_Copy(&square, &small));

  // Reversing turns the direction and keeps the shape; twice gives the original back.
  const int32_t before = GY_Outline_Get_Orientation(&square);
  GY_Outline_Reverse(&copy);
  EXPECT_NE(before, GY_Outline_Get_Orientation(&copy));
  const GY_BBox b1 = cbox(square), b2 = cbox(copy);
  EXPECT_EQ(0, std::memcmp(&b1, &b2, sizeof b1));
  GY_Outline_Reverse(&copy);
  EXPECT_EQ(0, std::memcmp(square.points, copy.points, 4 * sizeof(GY_Vector)));
  EXPECT_EQ(before, GY_Outline_Get_Orientation(&copy));

  EXPECT_EQ(0, GY_Outline_Done(l.lib, &small));
  EXPECT_EQ(0, GY_Outline_Done(l.lib, &copy));
  EXPECT_EQ(0, GY_Outline_Done(l.lib, &square));
}

TEST(OutlineCalls, EmboldeningWidensEitherDirectionOutwards) {
  library l;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    GY_Outline o{};
    ASSERT_EQ(0, GY_Outline_New(l.lib, 4, 1, &o));
    fill_square(o, 640);
    if (reversed) GY_Outline_Reverse(&o);
    ASSERT_EQ(0, GY_Outline_Embolden(&o, 64));
    // Every edge moves out by half the strength: the box grows by the strength in each direction.
    const GY_BBox b = cbox(o);
    EXPECT_NEAR(-32, b.xMin, 1);
    EXPECT_NEAR(-32, b.yMin, 1);
    EXPECT_NEAR(672, b.xMax, 1);
    EXPECT_NEAR(672, b.yMax, 1);
    EXPECT_EQ(0, GY_Outline_Done(l.lib, &o));
  }
}

TEST(GlyphSlots, EmboldenedGlyphsAreWiderAndAdvanceFurther) {
  const std::string path = quillet_test::font_path(quillet_test::kDejaVuSans);
  if (path.empty()) GTEST_SKIP() << "DejaVu Sans absent (scripts/fetch-test-data)";
  library l;
  GY_Face *face = nullptr;
  ASSERT_EQ(0, GY_New_Face(l.lib, path.c_str(), 0, &face));
  ASSERT_EQ(0, GY_Set_Pixel_Sizes(face, 0, 32));
  for (uint32_t ch : {'H', 'o', 'l'}) {
    SCOPED_TRACE(static_cast<char>(ch));
    ASSERT_EQ(0, GY_Load_Char(face, ch, GY_LOAD_DEFAULT));
    ASSERT_EQ(GY_GLYPH_FORMAT_OUTLINE, face->glyph->format);
    const GY_BBox plain = cbox(face->glyph->outline);
    const GY_Pos plain_advance = face->glyph->advance.x, plain_width = face->glyph->metrics.width;
    GY_GlyphSlot_Embolden(face->glyph);
    const GY_BBox bold = cbox(face->glyph->outline);
    EXPECT_GT(bold.xMax - bold.xMin, plain.xMax - plain.xMin);
    EXPECT_GT(face->glyph->advance.x, plain_advance);
    EXPECT_GT(face->glyph->metrics.width, plain_width);
  }
  // Every charmap knows its own place in the face's list.
  ASSERT_GT(face->num_charmaps, 0);
  for (int32_t i = 0; i < face->num_charmaps; i++) EXPECT_EQ(i, GY_Get_Charmap_Index(face->charmaps[i]));
  EXPECT_EQ(0, GY_Done_Face(face));
}

TEST(LibraryNumbers, TheVersionIsWrittenWhereAsked) {
  library l;
  int32_t major = -1, minor = -1, patch = -1;
  GY_Library_Version(l.lib, &major, &minor, &patch);
  EXPECT_GT(major, 0);
  EXPECT_GE(minor, 0);
  EXPECT_GE(patch, 0);
  int32_t only_major = -1;
  GY_Library_Version(l.lib, &only_major, nullptr, nullptr);
  EXPECT_EQ(major, only_major);
}

TEST(StreamReaders, OtherWidthsAndByteOrders) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01};
  GY_Stream s;
  GY_Stream_OpenMemory(&s, data, sizeof data);
  GY_Error error = -1;
  EXPECT_EQ(0x12345678u, GY_Stream_ReadLong(&s, &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ(0x9ABCDEu, GY_Stream_ReadOffset(&s, &error));  // three bytes, big-endian
  EXPECT_EQ(0, error);
  EXPECT_EQ(0x01F0u, GY_Stream_ReadShortLE(&s, &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ(9u, GY_Stream_Pos(&s));
  // Past the end: an error and no bytes consumed.
  for (auto read : {+[](GY_Stream *st, GY_Error *e) { return GY_Stream_ReadLong(st, e); },
                    +[](GY_Stream *st, GY_Error *e) { return GY_Stream_ReadOffset(st, e); },
                    +[](GY_Stream *st, GY_Error *e) { return static_cast<uint32_t>(GY_Stream_ReadShortLE(st, e)); }}) {
    GY_Stream_Seek(&s, 8);
    error = 0;
    read(&s, &error);
    EXPECT_NE(0, error);
    EXPECT_EQ(8u, GY_Stream_Pos(&s));
  }
  GY_Stream_Close(&s);
}
