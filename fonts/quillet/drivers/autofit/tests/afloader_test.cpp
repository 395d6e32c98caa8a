// The auto-hinter's loader on hand-made TrueType composites. Asked not to recurse, the TrueType driver hands
// each composite over as its components and the auto-hinter walks them itself: its nesting is capped where
// the driver caps its own (error 21 past the limit, for chains and for loops), and below the cap the
// composite loads whole. GY_Load_Glyph turns hinting off with no-recurse, so the tests call the hinter's
// service the way the engine does, with that flag.
#include <gtest/gtest.h>

#include "afmodule.h"
#include "sfnt_builder.h"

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

}  // namespace
