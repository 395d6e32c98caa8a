// The auto-hinter's loader on hand-made TrueType composites. Asked not to recurse, the TrueType driver hands
// each composite over as its components and the auto-hinter walks them itself: its nesting is capped where
// the driver caps its own (error 21 past the limit, for chains and for loops), and below the cap the
// composite loads whole. GY_Load_Glyph turns hinting off with no-recurse, so the tests call the hinter's
// service the way the engine does, with that flag.
#include <gtest/gtest.h>

#include "afglobal.h"
#include "afmodule.h"
#include "sfnt_builder.h"
#include "test_memory.h"

using namespace quillet_test;

namespace {

GY_Error auto_hinted_load(GY_Face *face, uint32_t glyph, int32_t flags) {
  GY_Module *hinter = face->driver->root.library->auto_hinter;
  auto *service = static_cast<const GY_AutoHinter_Service *>(hinter->clazz->module_interface);
  return service->load_glyph(hinter, face->glyph, face->size, glyph, flags);
}

struct ChainFont {
  Bytes bytes;
  GY_Library *library = nullptr;
  GY_Face *face = nullptr;
  explicit ChainFont(const TinyFontOptions &options) : bytes(tiny_font(options)) {
    EXPECT_EQ(GY_Init_Quillet(&library), GY_Err_Ok);
    EXPECT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), GY_Err_Ok);
    EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), GY_Err_Ok);
  }
  ~ChainFont() {
    if (face) GY_Done_Face(face);
    GY_Done_Quillet(library);
  }
};

TEST(AfLoader, CompositeNestingCappedAsTheTrueTypeDriverCapsIt) {
  // Glyph 4 nests two deep already; a chain of n more composites nests n + 2 deep.
  bool loaded_some = false, refused_some = false;
  for (int chain = 1; chain <= 20; ++chain) {
    TinyFontOptions options;
    options.chain = chain;
    ChainFont font(options);
    ASSERT_NE(font.face, nullptr);
    uint32_t top = uint32_t(4 + chain);
    GY_Error plain = GY_Load_Glyph(font.face, top, GY_LOAD_NO_HINTING);
    GY_Error hinted = auto_hinted_load(font.face, top, GY_LOAD_NO_RECURSE);
    EXPECT_EQ(hinted, plain) << chain;
    EXPECT_TRUE(plain == GY_Err_Ok || plain == GY_Err_Invalid_Composite) << chain << " " << plain;
    if (plain == GY_Err_Ok) {
      EXPECT_FALSE(refused_some) << "a deeper chain loaded after a shallower one was refused: " << chain;
      EXPECT_EQ(font.face->glyph->outline.n_points, 11) << chain;  // the triangle and the square with a hole
      loaded_some = true;
    } else {
      refused_some = true;
    }
  }
  EXPECT_TRUE(loaded_some);
  EXPECT_TRUE(refused_some);
}

TEST(AfLoader, CompositeLoopsEndInError21) {
  for (int length : {1, 2, 5}) {
    TinyFontOptions options;
    options.chain = length;
    options.chain_loops = true;
    ChainFont font(options);
    ASSERT_NE(font.face, nullptr);
    uint32_t top = uint32_t(4 + length);
    EXPECT_EQ(GY_Load_Glyph(font.face, top, GY_LOAD_DEFAULT), GY_Err_Invalid_Composite) << length;
    for (int32_t mode : {GY_RENDER_MODE_NORMAL, GY_RENDER_MODE_MONO})
      EXPECT_EQ(auto_hinted_load(font.face, top, GY_LOAD_NO_RECURSE | GY_LOAD_TARGET(mode)), GY_Err_Invalid_Composite)
          << length;
    // The face still loads its other glyphs afterwards.
    EXPECT_EQ(GY_Load_Glyph(font.face, 4, GY_LOAD_DEFAULT), GY_Err_Ok);
  }
}

// A font of the test-side writer's, at 16 px, over a counting allocator.
struct MadeFont {
  TestMemory memory;
  Bytes bytes;
  GY_Library *library = nullptr;
  GY_Face *face = nullptr;
  explicit MadeFont(Bytes font) : bytes(std::move(font)) {
    EXPECT_EQ(GY_New_Library(memory.get(), &library), GY_Err_Ok);
    GY_Add_Default_Modules(library);
    EXPECT_EQ(GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face), GY_Err_Ok);
    EXPECT_EQ(GY_Set_Pixel_Sizes(face, 0, 16), GY_Err_Ok);
    EXPECT_EQ(GY_Load_Glyph(face, 0, GY_LOAD_DEFAULT), GY_Err_Ok);  // the hinter's globals exist from here
  }
  ~MadeFont() {
    if (face) GY_Done_Face(face);
    GY_Done_Library(library);
  }
  AF_GlyphHintsRec &hints() { return static_cast<AF_FaceGlobalsRec *>(face->autohint.data)->hints; }
  // The hinter's steps a load of the glyph takes.
  uint64_t steps_of(uint32_t glyph, int32_t flags = GY_LOAD_DEFAULT) {
    uint64_t before = hints().steps;
    EXPECT_EQ(GY_Load_Glyph(face, glyph, flags), GY_Err_Ok) << glyph;
    return hints().steps - before;
  }
};

const std::vector<GlyphPoint> kSquare = {{0, 0}, {0, 500}, {500, 500}, {500, 0}};

// Glyph i (1..9) is glyph i - 1 placed twice, 4 * 2^i points in one outline; glyph 10 is glyph 9 and one
// square more. Up to the cap the hinter weighs the outline's segments in pairs; beyond it the outline is
// the font units scaled, one step a point, and the advance is rounded.
TEST(AfLoader, OutlinesBeyondTheCapAreScaledOnly) {
  std::vector<Bytes> glyphs{simple_glyph_record({kSquare})};
  for (uint16_t i = 1; i <= 9; ++i)
    glyphs.push_back(composite_glyph_record({{uint16_t(i - 1), 1, 1}, {uint16_t(i - 1), 1, 1}}));
  glyphs.push_back(composite_glyph_record({{9, 0, 0}, {0, 0, 0}}));
  MadeFont font(glyph_records_font(glyphs));
  ASSERT_NE(font.face, nullptr);
  ASSERT_EQ(AF_MAX_HINTED_POINTS, 2048);
  EXPECT_GT(font.steps_of(9), 4u * 2048);  // at the cap: hinted

  ASSERT_EQ(GY_Load_Glyph(font.face, 10, GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING), GY_Err_Ok);
  const GY_Outline &units = font.face->glyph->outline;
  ASSERT_EQ(units.n_points, 2052);
  std::vector<GY_Vector> expected;
  const GY_Fixed x_scale = font.face->size->metrics.x_scale, y_scale = font.face->size->metrics.y_scale;
  for (int i = 0; i < units.n_points; ++i)
    expected.push_back({GY_Pos(GY_MulFix(units.points[i].x, x_scale)), GY_Pos(GY_MulFix(units.points[i].y, y_scale))});
  EXPECT_EQ(font.steps_of(10), 2052u);
  const GY_GlyphSlot *slot = font.face->glyph;
  ASSERT_EQ(slot->outline.n_points, 2052);
  for (int i = 0; i < slot->outline.n_points; ++i) {
    EXPECT_EQ(slot->outline.points[i].x, expected[size_t(i)].x) << i;
    EXPECT_EQ(slot->outline.points[i].y, expected[size_t(i)].y) << i;
  }
  EXPECT_EQ(slot->advance.x, 640);  // 600 units at 16 px, rounded to a whole pixel
  EXPECT_EQ(GY_Render_Glyph(font.face->glyph, GY_RENDER_MODE_NORMAL), GY_Err_Ok);
}

// Composites of doubled point counts, hinted at 16 px whole (as TrueType glyphs load) and walked by the
// hinter component by component (no recursion, as the engine's other drivers hand composites over): from
// the cap on, the hinter's steps only double with the points.
TEST(AfLoader, HintingStepsGrowWithThePoints) {
  MadeFont font(composite_tree_font(12, 2));
  ASSERT_NE(font.face, nullptr);
  for (int32_t flags : {GY_LOAD_DEFAULT, GY_LOAD_TARGET(GY_RENDER_MODE_MONO), GY_LOAD_TARGET(GY_RENDER_MODE_LIGHT)}) {
    uint64_t last = 0;
    for (uint32_t glyph = 9; glyph <= 12; ++glyph) {  // 2048 to 16,384 points
      uint64_t steps = font.steps_of(glyph, flags);
      if (last) {
        EXPECT_LE(steps, 2.2 * last) << "glyph " << glyph << " flags " << flags;
      }
      last = steps;
    }
  }
  auto *hinter = font.face->driver->root.library->auto_hinter;
  ASSERT_NE(hinter, nullptr);
  uint64_t last = 0;
  for (uint32_t glyph = 9; glyph <= 12; ++glyph) {
    uint64_t before = font.hints().steps;
    ASSERT_EQ(auto_hinted_load(font.face, glyph, GY_LOAD_NO_RECURSE), GY_Err_Ok);
    uint64_t steps = font.hints().steps - before;
    if (last) {
      EXPECT_LE(steps, 2.2 * last) << "glyph " << glyph;
    }
    last = steps;
  }
}

// 200 glyphs that each place a 16,384-point composite (a 6 KB font that took 50 s to hint): each is one
// step a point.
TEST(AfLoader, ManyLargeCompositesAreScaledOnly) {
  MadeFont font(composite_tree_font(12, 2, 200));
  ASSERT_NE(font.face, nullptr);
  uint64_t steps = 0;
  for (uint32_t glyph = 13; glyph < 213; ++glyph) steps += font.steps_of(glyph);
  EXPECT_EQ(steps, 200u * 16384);
}

// The memory side of the same composites: a fresh face loading one, unhinted, hinted whole or walked by the
// hinter in parts, asks its allocator for bytes that only double with the points.
TEST(AfLoader, CompositeMemoryGrowsWithThePoints) {
  Bytes tree = composite_tree_font(12, 2);
  for (int way = 0; way < 3; ++way) {
    long last = 0;
    for (uint32_t glyph = 9; glyph <= 12; ++glyph) {
      MadeFont font(tree);
      ASSERT_NE(font.face, nullptr);
      const long before = font.memory.requested_bytes;
      GY_Error error = way == 0   ? GY_Load_Glyph(font.face, glyph, GY_LOAD_NO_HINTING)
                       : way == 1 ? GY_Load_Glyph(font.face, glyph, GY_LOAD_DEFAULT)
                                  : auto_hinted_load(font.face, glyph, GY_LOAD_NO_RECURSE);
      ASSERT_EQ(error, GY_Err_Ok);
      const long bytes = font.memory.requested_bytes - before;
      if (last) {
        EXPECT_LE(bytes, 2.2 * last) << "glyph " << glyph << ", way " << way;
      }
      last = bytes;
    }
  }
}

}  // namespace
