/*
 * Exercises the collection that sorts glyphs of scaled fonts into numbered subsets, along with its
 * neighbours: glyph naming, reverse cmap lookup, subset tags and the result structs of the
 * subsetters. A typical test builds a font wrapper, maps glyphs through a collector and compares
 * the returned font id, subset id and glyph index. It then calls walk, which runs a foreach
 * function with record as the callback; record copies the subset's contents out, so they can be
 * compared after the walk has ended. Indices depend on the order of the map calls, so reordering
 * them changes the expected numbers. Tests that need font files skip themselves when the files are
 * absent.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "font_subsetters.h"
#include "scaled_font_subsets.h"
#include "support/document_fixtures.h"

namespace {

using canvas_doc_test::face_for_file;
using canvas_doc_test::font_path;

// A scaled font of a real face, released with the test.
class font {
 public:
  // An empty path means the font file is not installed. Both pointers then stay null and missing()
  // reports true, which a test has to check before it uses the font.
  explicit font(const char *relative, double size = 12) : path_(font_path(relative)) {
    if (path_.empty()) return;
    face_ = face_for_file(path_);
    font_ = canvas_doc_test::scaled_font(face_, size);
  }
  // The null checks cover the missing-file case, where nothing was created. The scaled font goes
  // before the face it was made from.
  ~font() {
    if (font_ != nullptr) canvas_scaled_font_destroy(font_);
    if (face_ != nullptr) canvas_font_face_destroy(face_);
  }
  // A copy would hold the same two pointers and destroy them a second time.
  font(const font &) = delete;
  font &operator=(const font &) = delete;
  bool missing() const { return path_.empty(); }
  canvas_scaled_font_t *get() const { return font_; }
  // Asks the backend directly and dereferences font_, so it must not be called on a missing font.
  unsigned long glyph_of(uint32_t code) const { return font_->backend->ucs4_to_index(font_, code); }

 private:
  std::string path_;
  canvas_font_face_t *face_ = nullptr;
  canvas_scaled_font_t *font_ = nullptr;
};

// A user font whose glyphs are squares, advancing one em.
canvas_status_t render_square(canvas_scaled_font_t *, unsigned long, canvas_context_t *cr,
                              canvas_text_extents_t *extents) {
  // Y grows downwards, so a top edge of -0.5 and a height of 0.5 put the square on the baseline.
  // It covers half an em while the advance is a whole one.
  canvas_rectangle(cr, 0, -0.5, 0.5, 0.5);
  canvas_fill(cr);
  extents->x_advance = 1;
  return CANVAS_STATUS_SUCCESS;
}

// Needs no font file, so tests built on it alone run everywhere. The render callback ignores the
// glyph number, which lets tests pick whatever numbers they like.
class user_font {
 public:
  user_font() : face_(canvas_user_font_face_create()) {
    // The callback is installed before the scaled font is made, so the font starts from a face
    // that can already draw.
    canvas_user_font_face_set_render_glyph_func(face_, render_square);
    font_ = canvas_doc_test::scaled_font(face_, 10);
  }
  ~user_font() {
    canvas_scaled_font_destroy(font_);
    canvas_font_face_destroy(face_);
  }
  user_font(const user_font &) = delete;
  user_font &operator=(const user_font &) = delete;
  canvas_scaled_font_t *get() const { return font_; }

 private:
  canvas_font_face_t *face_;
  canvas_scaled_font_t *font_;
};

// Takes ownership of the collection and destroys it at the end of the scope; a test must not
// destroy it as well.
struct collector {
  explicit collector(canvas_scaled_font_subsets_t *s) : subsets(s) {}
  ~collector() { _canvas_scaled_font_subsets_destroy(subsets); }
  // The defaults, a null text and a length of -1, stand for a glyph mapped without text. A failed
  // mapping is reported here as a test failure and the zeroed result is still returned, so tests
  // that expect an error call the mapping function directly.
  canvas_scaled_font_subsets_glyph_t map(canvas_scaled_font_t *f, unsigned long glyph, const char *utf8 = nullptr,
                                         int len = -1) {
    canvas_scaled_font_subsets_glyph_t g{};
    EXPECT_EQ(_canvas_scaled_font_subsets_map_glyph(subsets, f, glyph, utf8, len, &g), CANVAS_STATUS_SUCCESS);
    return g;
  }
  canvas_scaled_font_subsets_t *subsets;
};

// What a walk hands over, copied out of the callback.
struct seen_subset {
  unsigned int font_id, subset_id;
  std::vector<uint32_t> glyphs;
  std::vector<std::string> texts;
  std::vector<std::string> names;
  bool is_composite;
  bool to_unicode_preset;
};

// Copies one subset into the vector behind closure. Returning a failure status from here makes the
// walk end with it, which walk() then reports.
canvas_status_t record(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *out = static_cast<std::vector<seen_subset> *>(closure);
  seen_subset s{subset->font_id, subset->subset_id, {}, {}, {}, subset->is_composite, true};
  // The names have to be created before the loop, which reads glyph_names at each index.
  canvas_status_t status = _canvas_scaled_font_subset_create_glyph_names(subset);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) {
    s.glyphs.push_back(subset->glyphs[i]);
    // A glyph without text is stored as an empty string, which is how .notdef shows up in the
    // comparisons.
    s.texts.push_back(subset->utf8[i] != nullptr ? subset->utf8[i] : "");
    s.names.push_back(subset->glyph_names[i]);
    // The flag starts out true, and one entry other than 0xFFFD, or a missing array, clears it for
    // the whole subset.
    if (subset->to_unicode == nullptr || subset->to_unicode[i] != 0xFFFD) s.to_unicode_preset = false;
  }
  out->push_back(s);
  return CANVAS_STATUS_SUCCESS;
}

// The foreach function is a parameter, so the same helper serves the unscaled, scaled and user
// walks. If the walk fails, the subsets recorded up to then are still returned.
std::vector<seen_subset> walk(canvas_scaled_font_subsets_t *subsets,
                              canvas_status_t (*each)(canvas_scaled_font_subsets_t *,
                                                      canvas_scaled_font_subset_callback_func_t, void *)) {
  std::vector<seen_subset> out;
  EXPECT_EQ(each(subsets, record, &out), CANVAS_STATUS_SUCCESS);
  return out;
}

TEST(FontSubsets, GlyphsGetStableTriplesAfterNotdef) {
  font dejavu(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(dejavu.missing());
  collector c(_canvas_scaled_font_subsets_create_simple());
  // Glyph numbers belong to the font file, so they are looked up here instead of being written
  // into the expectations.
  unsigned long a = dejavu.glyph_of('A'), b = dejavu.glyph_of('B');
  canvas_scaled_font_subsets_glyph_t ga = c.map(dejavu.get(), a, "A", 1);
  EXPECT_EQ(ga.font_id, 0u);
  EXPECT_EQ(ga.subset_id, 0u);
  EXPECT_EQ(ga.subset_glyph_index, 1u) << "index 0 is .notdef";
  EXPECT_FALSE(ga.is_scaled);
  EXPECT_FALSE(ga.is_composite);
  EXPECT_EQ(ga.unicode, 0x41u);
  EXPECT_TRUE(ga.utf8_is_mapped);
  EXPECT_GT(ga.x_advance, 0.5);  // in em units of the unit-size font
  EXPECT_LT(ga.x_advance, 1.0);

  // Maps the same glyph again with differing texts. The index must stay at 1, while utf8_is_mapped
  // tells whether the given text agrees with the "A" stored first. A length of 2 still matches for
  // "A", because the second byte is the terminating NUL; "AB" with the same length does not. A
  // null text or a length of 0 counts as no match.
  struct row {
    const char *text;
    int length;
    bool mapped;
  } rows[] = {
      {"A", 1, true},   {"A", 2, true},       {"", 1, false},  {"B", 1, false},
      {"AB", 2, false}, {nullptr, -1, false}, {"A", 0, false},
  };
  for (const row &r : rows) {
    canvas_scaled_font_subsets_glyph_t again = c.map(dejavu.get(), a, r.text, r.length);
    EXPECT_EQ(again.subset_glyph_index, ga.subset_glyph_index);
    EXPECT_EQ(again.utf8_is_mapped, r.mapped) << (r.text ? r.text : "(none)") << " " << r.length;
  }
  // This glyph is mapped without text, yet the walk below expects "B" for it, so the collection
  // has to find the text from the font itself.
  EXPECT_EQ(c.map(dejavu.get(), b).subset_glyph_index, 2u);
  // Glyph 0 is answered with the slot reserved at index 0 and takes no new one; otherwise it would
  // get index 3 here.
  EXPECT_EQ(c.map(dejavu.get(), 0).subset_glyph_index, 0u);

  // Another size of the same face shares its sub-font.
  font bigger(quillet_test::kDejaVuSans, 40);
  EXPECT_EQ(c.map(bigger.get(), b).subset_glyph_index, 2u);
  std::vector<seen_subset> subsets = walk(c.subsets, _canvas_scaled_font_subsets_foreach_unscaled);
  ASSERT_EQ(subsets.size(), 1u);
  // The glyph list follows the order of mapping behind .notdef, so an entry's position is the
  // subset_glyph_index handed out for it.
  EXPECT_EQ(subsets[0].glyphs, (std::vector<uint32_t>{0, static_cast<uint32_t>(a), static_cast<uint32_t>(b)}));
  EXPECT_EQ(subsets[0].texts, (std::vector<std::string>{"", "A", "B"}));
  EXPECT_EQ(subsets[0].names, (std::vector<std::string>{".notdef", "A", "B"}));
  EXPECT_TRUE(subsets[0].to_unicode_preset);
}

TEST(FontSubsets, EverySubsetBeginsWithNotdef) {
  font dejavu(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(dejavu.missing());
  // The creation function is stored in the row so that both kinds of collection go through the
  // same steps. subset_of_257th is the id of the subset in which glyph 256 must land.
  struct row {
    canvas_scaled_font_subsets_t *(*create)();
    unsigned int subset_of_257th;
    bool composite;
  } rows[] = {
      {_canvas_scaled_font_subsets_create_simple, 1, false},
      {_canvas_scaled_font_subsets_create_composite, 0, true},
  };
  for (const row &r : rows) {
    collector c(r.create());
    // Glyphs 1 to 255 fill subset 0 behind .notdef; glyph 256 is the 257th.
    for (unsigned long g = 1; g <= 255; ++g) EXPECT_EQ(c.map(dejavu.get(), g).subset_glyph_index, g);
    canvas_scaled_font_subsets_glyph_t last = c.map(dejavu.get(), 256);
    // A simple subset is full at 256 entries, so glyph 256 opens subset 1. A composite one has
    // room for 65536 and keeps it in subset 0.
    EXPECT_EQ(last.subset_id, r.subset_of_257th);
    EXPECT_EQ(last.is_composite, r.composite);
    if (!r.composite) {
      EXPECT_EQ(last.subset_glyph_index, 1u) << "index 0 of the new subset is .notdef";
      // Once subset 1 is open, glyph 0 is answered from it and no longer from subset 0, although
      // both begin with .notdef.
      canvas_scaled_font_subsets_glyph_t notdef = c.map(dejavu.get(), 0);
      EXPECT_EQ(notdef.subset_id, 1u);
      EXPECT_EQ(notdef.subset_glyph_index, 0u);
      // Indices 0 and 1 of the new subset belong to .notdef and glyph 256, so the next glyph gets
      // 2.
      EXPECT_EQ(c.map(dejavu.get(), 257).subset_glyph_index, 2u);
    }
    std::vector<seen_subset> subsets = walk(c.subsets, _canvas_scaled_font_subsets_foreach_unscaled);
    ASSERT_EQ(subsets.size(), r.composite ? 1u : 2u);
    for (const seen_subset &s : subsets) {
      EXPECT_EQ(s.glyphs[0], 0u) << "subset " << s.subset_id;
      EXPECT_EQ(s.names[0], ".notdef");
      EXPECT_LE(s.glyphs.size(), r.composite ? 65536u : 256u);
    }
  }
}

// Sends three kinds of face through one composite collection to show that the face, and not just
// the collection, decides between simple, composite and scaled.
TEST(FontSubsets, FacesChooseTheirFamilyAndLimit) {
  font type1("fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
  font bitmap(quillet_test::kTerminus);
  font dejavu(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(type1.missing() || bitmap.missing() || dejavu.missing());
  EXPECT_TRUE(_canvas_type1_scaled_font_is_type1(type1.get()));
  EXPECT_FALSE(_canvas_type1_scaled_font_is_type1(dejavu.get()));

  collector c(_canvas_scaled_font_subsets_create_composite());
  canvas_scaled_font_subsets_glyph_t t = c.map(type1.get(), type1.glyph_of('a'));
  EXPECT_FALSE(t.is_scaled);
  EXPECT_FALSE(t.is_composite) << "Type 1 faces stay in simple subsets";
  canvas_scaled_font_subsets_glyph_t d = c.map(dejavu.get(), dejavu.glyph_of('a'));
  EXPECT_TRUE(d.is_composite);
  // Font ids are given out in order of first use: 0 for the Type 1 face, 1 for this one.
  EXPECT_EQ(d.font_id, 1u);
  canvas_scaled_font_subsets_glyph_t b = c.map(bitmap.get(), bitmap.glyph_of('a'));
  EXPECT_TRUE(b.is_scaled) << "a glyph without an outline goes to the scaled family";
  EXPECT_FALSE(b.is_composite);
  // The numbering runs on across families: the first scaled sub-font gets 2 here, not 0.
  EXPECT_EQ(b.font_id, 2u);
  EXPECT_EQ(b.subset_glyph_index, 1u);

  // Its subsets hold 256 glyphs, .notdef included, even in a composite collector.
  for (unsigned long g = 1; g <= 255; ++g) EXPECT_EQ(c.map(type1.get(), g).subset_id, 0u);
  // The loop above fits into subset 0 only because the 'a' mapped earlier is itself one of glyphs
  // 1 to 255 and needs no further slot. With .notdef that makes 256 entries, so glyph 256 goes to
  // the next subset.
  EXPECT_EQ(c.map(type1.get(), 256).subset_id, 1u);

  // Scaled subsets advance in the font's own user space.
  EXPECT_EQ(walk(c.subsets, _canvas_scaled_font_subsets_foreach_scaled).size(), 1u);
  EXPECT_EQ(walk(c.subsets, _canvas_scaled_font_subsets_foreach_user).size(), 0u);
  std::vector<seen_subset> unscaled = walk(c.subsets, _canvas_scaled_font_subsets_foreach_unscaled);
  // Two subsets of the Type 1 face and one of the composite face. The bitmap face is missing from
  // this walk because it was counted by the scaled one.
  ASSERT_EQ(unscaled.size(), 3u);
  EXPECT_EQ(unscaled[0].font_id, 0u) << "walks go in font id order";
  EXPECT_EQ(unscaled[1].font_id, 0u);
  EXPECT_EQ(unscaled[1].subset_id, 1u);
  EXPECT_EQ(unscaled[2].font_id, 1u);
  // Index 1 holds the first glyph mapped from this face. It was mapped without text, so the
  // expected name cannot have come from the caller.
  EXPECT_EQ(unscaled[0].names[1], "a") << "the Type 1 face names its own glyphs";

  // A scaled collector never makes unscaled sub-fonts.
  collector scaled(_canvas_scaled_font_subsets_create_scaled());
  // This face has outlines and went to an unscaled sub-font above, so here it is the kind of
  // collection that forces the scaled family.
  EXPECT_TRUE(scaled.map(dejavu.get(), dejavu.glyph_of('a')).is_scaled);
  EXPECT_EQ(walk(scaled.subsets, _canvas_scaled_font_subsets_foreach_unscaled).size(), 0u);
}

TEST(FontSubsets, UserFontsHaveNoNotdefAndNamesFromTheirText) {
  user_font user;
  collector c(_canvas_scaled_font_subsets_create_composite());
  // User glyphs are marked as scaled, but they have a walk of their own: below, the scaled walk
  // finds nothing and the user walk finds the subset.
  canvas_scaled_font_subsets_glyph_t first = c.map(user.get(), 7, "A", 1);
  EXPECT_TRUE(first.is_scaled);
  EXPECT_EQ(first.subset_glyph_index, 0u) << "no .notdef in a user font";
  EXPECT_TRUE(first.utf8_is_mapped);
  // The render callback advances by 1 em and the font size is 10, so the advance is given in user
  // space and not in em units as for unscaled fonts.
  EXPECT_DOUBLE_EQ(first.x_advance, 10.0);
  // Names must be unique within a subset. The first "A" takes the glyph list name, the second
  // falls back to its code point as uni0041, and the third, at index 2, becomes g2. The number in
  // such a name is the subset index, not the font's glyph number 9.
  c.map(user.get(), 8, "A", 1);
  c.map(user.get(), 9, "A", 1);
  c.map(user.get(), 10, "\xc3\xa9", 2);
  // These two bytes are U+00E9, which the glyph list names eacute. The four bytes of the next
  // glyph are U+1F600, which has no entry there, so that glyph is named g4 after its index.
  c.map(user.get(), 11, "\xf0\x9f\x98\x80", 4);
  // Glyph 0 has no special role in a user font: it is appended like the others, at index 5, and is
  // named from its text.
  c.map(user.get(), 0, "x", 1);
  EXPECT_EQ(walk(c.subsets, _canvas_scaled_font_subsets_foreach_scaled).size(), 0u);
  std::vector<seen_subset> subsets = walk(c.subsets, _canvas_scaled_font_subsets_foreach_user);
  ASSERT_EQ(subsets.size(), 1u);
  EXPECT_EQ(subsets[0].glyphs, (std::vector<uint32_t>{7, 8, 9, 10, 11, 0}));
  EXPECT_EQ(subsets[0].names, (std::vector<std::string>{"A", "uni0041", "g2", "eacute", "g4", "x"}));

  // 256 glyphs to a subset of a scaled sub-font in a composite collector; the 257th opens the next.
  for (unsigned long g = 100; g < 350; ++g) c.map(user.get(), g);
  // Six glyphs were mapped above and the loop adds 250, which fills subset 0 with exactly 256.
  // Glyph 350 therefore starts subset 1, at index 0 because there is no .notdef to reserve.
  canvas_scaled_font_subsets_glyph_t over = c.map(user.get(), 350);
  EXPECT_EQ(over.subset_id, 1u);
  EXPECT_EQ(over.subset_glyph_index, 0u);
}

// A toy face's fonts are made through the face that implements it: every size of it still shares one
// sub-font, found again for every glyph.
TEST(FontSubsets, ToyFacesShareOneSubFont) {
  std::string dir = font_path("fonts-dejavu-core/usr/share/fonts");
  SKIP_WITHOUT_FONTS(dir.empty());
  // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmp[] = "/tmp/canvas-docs-XXXXXX";
  ASSERT_NE(mkdtemp(tmp), nullptr);
  std::string config = std::string(tmp) + "/fonts.conf";
  {
    // Limits font lookup to the directory of the test fonts. The block closes the file, and so
    // flushes it, before the environment variable points to it.
    FILE *f = std::fopen(config.c_str(), "w");
    std::fprintf(f, "<typeface>\n<dir>%s</dir>\n</typeface>\n", dir.c_str());
    std::fclose(f);
  }
  setenv("TYPEFACE_FILE", config.c_str(), 1);
  canvas_font_face_t *toy = canvas_toy_font_face_create("DejaVu Sans", CANVAS_FONT_SLANT_NORMAL,
                                                        CANVAS_FONT_WEIGHT_NORMAL);
  canvas_scaled_font_t *small = canvas_doc_test::scaled_font(toy, 10);
  canvas_scaled_font_t *large = canvas_doc_test::scaled_font(toy, 30);
  ASSERT_EQ(small->status, CANVAS_STATUS_SUCCESS);
  collector c(_canvas_scaled_font_subsets_create_composite());
  // The first call creates the sub-font and the other three must find it again. A lookup keyed on
  // the size, or on the toy face in one call and the implementing face in another, would show up
  // as a font_id other than 0.
  for (int round = 0; round < 2; ++round) {
    for (canvas_scaled_font_t *f : {small, large}) {
      canvas_scaled_font_subsets_glyph_t g = c.map(f, f->backend->ucs4_to_index(f, 'k'));
      EXPECT_EQ(g.font_id, 0u);
      EXPECT_EQ(g.subset_glyph_index, 1u);
    }
  }
  EXPECT_EQ(walk(c.subsets, _canvas_scaled_font_subsets_foreach_unscaled).size(), 1u);
  canvas_scaled_font_destroy(large);
  canvas_scaled_font_destroy(small);
  canvas_font_face_destroy(toy);
  // The file goes first, because rmdir removes only an empty directory.
  std::remove(config.c_str());
  rmdir(tmp);
}

// Here the mapping function is called directly, since collector::map expects success.
TEST(FontSubsets, AFontInErrorMapsNothing) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  // An init callback that fails puts its status on the scaled font, which gives a font in error
  // without touching the allocator.
  canvas_user_font_face_set_init_func(face, [](canvas_scaled_font_t *, canvas_context_t *, canvas_font_extents_t *) {
    return CANVAS_STATUS_NO_MEMORY;
  });
  canvas_scaled_font_t *broken = canvas_doc_test::scaled_font(face, 10);
  EXPECT_EQ(broken->status, CANVAS_STATUS_NO_MEMORY);
  collector c(_canvas_scaled_font_subsets_create_composite());
  canvas_scaled_font_subsets_glyph_t g{};
  // The status returned is the one the font already carries.
  EXPECT_EQ(_canvas_scaled_font_subsets_map_glyph(c.subsets, broken, 3, "a", 1, &g), CANVAS_STATUS_NO_MEMORY);
  // The nil font that failed creations hand out has no face at all.
  canvas_scaled_font_t *nil = _canvas_scaled_font_create_in_error(CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(_canvas_scaled_font_subsets_map_glyph(c.subsets, nil, 3, "a", 1, &g), CANVAS_STATUS_NO_MEMORY);
  // A refused font must not leave an empty sub-font behind, neither in the user family nor in the
  // scaled one.
  EXPECT_TRUE(walk(c.subsets, _canvas_scaled_font_subsets_foreach_user).empty());
  EXPECT_TRUE(walk(c.subsets, _canvas_scaled_font_subsets_foreach_scaled).empty());
  canvas_scaled_font_destroy(broken);
  canvas_font_face_destroy(face);
}

// Runs the three walks over each of the three kinds of collection, so a family without sub-fonts
// has to end a walk with success and no callback. An error would be caught inside walk().
TEST(FontSubsets, AnEmptyCollectorWalksNothing) {
  for (auto create : {_canvas_scaled_font_subsets_create_scaled, _canvas_scaled_font_subsets_create_simple,
                      _canvas_scaled_font_subsets_create_composite}) {
    collector c(create());
    for (auto each : {_canvas_scaled_font_subsets_foreach_unscaled, _canvas_scaled_font_subsets_foreach_scaled,
                      _canvas_scaled_font_subsets_foreach_user})
      EXPECT_TRUE(walk(c.subsets, each).empty());
  }
}

TEST(FontSubsets, AFailingCallbackEndsTheWalk) {
  user_font user;
  collector c(_canvas_scaled_font_subsets_create_simple());
  // At 256 glyphs to a subset, 600 glyphs make three subsets. The single call expected below
  // therefore shows that the walk stopped early and did not simply run out of subsets.
  for (unsigned long g = 0; g < 600; ++g) c.map(user.get(), g);
  int calls = 0;
  // The lambda captures nothing, so it converts to the plain callback type, and the counter
  // travels through closure.
  auto fail = [](canvas_scaled_font_subset_t *, void *closure) {
    ++*static_cast<int *>(closure);
    return CANVAS_STATUS_WRITE_ERROR;
  };
  EXPECT_EQ(_canvas_scaled_font_subsets_foreach_user(c.subsets, fail, &calls), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(calls, 1);
}

// Code points without an entry must give null and no made-up name, so that the caller can choose a
// fallback itself.
TEST(FontSubsets, TheGlyphListNamesCodePoints) {
  struct row {
    uint32_t code;
    const char *name;
  } rows[] = {{0x41, "A"}, {0x20, "space"}, {0xE9, "eacute"}, {0x20AC, "Euro"}, {0x1F600, nullptr}, {0, nullptr}};
  for (const row &r : rows) {
    const char *name = _canvas_glyph_list_name(r.code);
    if (r.name == nullptr) EXPECT_EQ(name, nullptr) << r.code;
    else EXPECT_STREQ(name, r.name) << r.code;
  }
}

TEST(FontSubsets, TheCmapGivesUnicodeBack) {
  font dejavu(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(dejavu.missing());
  // Goes from code to glyph and back. The reverse lookup yields one code per glyph, so it has to
  // pick the code we started from.
  for (uint32_t code : {0x41u, 0x7Au, 0xE9u, 0x416u, 0x20ACu}) {
    uint32_t back = 0;
    EXPECT_EQ(_canvas_truetype_index_to_ucs4(dejavu.get(), dejavu.glyph_of(code), &back), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(back, code);
  }
  user_font user;
  uint32_t none = 0;
  // A user font has no TrueType tables to read, so the lookup reports unsupported and not an
  // unknown glyph.
  EXPECT_EQ(_canvas_truetype_index_to_ucs4(user.get(), 1, &none), CANVAS_INT_STATUS_UNSUPPORTED);
}

// A font whose only table is a cmap made here from the TrueType format: records (1, 0), then (3, 1) with a
// format 6 subtable, then (3, 1) with a format 4 subtable of a delta segment and a glyph-array segment.
struct cmap_font {
  // Must stay the first member. load_cmap casts the font pointer it is handed straight to
  // cmap_font, which works only while base sits at the start of the struct.
  canvas_scaled_font_t base{};
  canvas_scaled_font_backend_t backend{};
  // The table bytes that load_cmap serves. Empty means the font has no cmap.
  std::vector<uint8_t> cmap;
};

// TrueType numbers are big-endian, so the high byte goes first; bits above the lowest 16 are
// dropped.
void put16(std::vector<uint8_t> &v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}

void put32(std::vector<uint8_t> &v, unsigned x) {
  put16(v, x >> 16);
  put16(v, x & 0xFFFF);
}

// Works in two steps: with a null buffer it reports the table size through length, and with a
// buffer it copies *length bytes starting at offset.
canvas_int_status_t load_cmap(void *font, unsigned long tag, long offset, unsigned char *buffer,
                              unsigned long *length) {
  auto *f = static_cast<cmap_font *>(font);
  if (tag != 0x636d6170 || f->cmap.empty()) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (buffer == nullptr) {
    *length = f->cmap.size();
    return CANVAS_STATUS_SUCCESS;
  }
  // The sign is tested before the cast, since a negative offset would turn into a huge size_t. A
  // range past the end is refused whole and not shortened.
  if (offset < 0 || static_cast<size_t>(offset) + *length > f->cmap.size()) return CANVAS_INT_STATUS_UNSUPPORTED;
  std::memcpy(buffer, f->cmap.data() + offset, *length);
  return CANVAS_STATUS_SUCCESS;
}

std::vector<uint8_t> format4() {
  // Segments: 0x41..0x43 with delta -0x40 (glyphs 1 to 3); 0x100..0x102 through the glyph array [7, 9, 0];
  // the closing 0xFFFF.
  std::vector<uint8_t> t;
  const unsigned segments = 3;
  put16(t, 4), put16(t, 0), put16(t, 0);  // format, length (set below), language
  // Segment count times two, then the three binary search fields the format derives from it. For
  // three segments the largest power of two is 2, which gives a search range of 4, a selector of 1
  // and a remaining shift of 6 - 4 = 2.
  put16(t, segments * 2), put16(t, 4), put16(t, 1), put16(t, 2);
  for (unsigned end : {0x43u, 0x102u, 0xFFFFu}) put16(t, end);
  // The format puts a padding word between the end codes and the start codes.
  put16(t, 0);
  for (unsigned start : {0x41u, 0x100u, 0xFFFFu}) put16(t, start);
  // Deltas are added modulo 65536: 0x41 + 0xFFC0 wraps to glyph 1. For the closing segment 0xFFFF
  // + 1 wraps to glyph 0.
  for (unsigned delta : {0x10000u - 0x40u, 0u, 1u}) put16(t, delta);
  // The second segment's array starts right after the idRangeOffset entries: 2 entries on from its own.
  for (unsigned range : {0u, 4u, 0u}) put16(t, range);
  // The array gives 0x100 glyph 7 and 0x101 glyph 9, while 0x102 holds 0, meaning no glyph.
  for (unsigned glyph : {7u, 9u, 0u}) put16(t, glyph);
  // The length is known only now. The table comes to 46 bytes, so the high byte is 0 and the low
  // byte 46.
  t[2] = static_cast<uint8_t>(t.size() >> 8);
  t[3] = static_cast<uint8_t>(t.size());
  return t;
}

std::vector<uint8_t> make_cmap(bool truncate_format4) {
  // A format 6 subtable of 12 bytes that maps the single code 0x41 to glyph 5. The format 4
  // subtable maps the same code to glyph 1, so the two can be told apart.
  std::vector<uint8_t> format6 = {0, 6, 0, 12, 0, 0, 0, 0x41, 0, 1, 0, 5};
  std::vector<uint8_t> four = format4();
  // Only the declared length changes; the bytes stay in place. The high byte is already 0, so the
  // subtable now claims 20 bytes.
  if (truncate_format4) four[3] = 20;  // shorter than its segments need
  std::vector<uint8_t> t;
  put16(t, 0), put16(t, 3);
  // Subtables start behind the 4-byte header and three 8-byte records, at offset 28. The first two
  // records both point there, and the third points 12 bytes further, at 40.
  unsigned at = 4 + 3 * 8;
  put16(t, 1), put16(t, 0), put32(t, at);
  put16(t, 3), put16(t, 1), put32(t, at);
  put16(t, 3), put16(t, 1), put32(t, at + static_cast<unsigned>(format6.size()));
  t.insert(t.end(), format6.begin(), format6.end());
  t.insert(t.end(), four.begin(), four.end());
  return t;
}

TEST(FontSubsets, TheCmapReaderFollowsTheFormat) {
  cmap_font font;
  // The table loader is the only backend entry filled in, so the reader has to manage with it.
  font.backend.load_truetype_table = load_cmap;
  font.base.backend = &font.backend;
  font.cmap = make_cmap(false);
  // Glyphs 1 and 3 come from the delta segment, 7 and 9 from the glyph array. Glyph 4 is mapped by
  // no segment, which is a success with the code 0xFFFFFFFF. Glyph 0 must give 0xFFFF and not
  // 0x102, although the array holds a 0 for that code.
  struct row {
    unsigned long glyph;
    uint32_t code;
  } rows[] = {{1, 0x41}, {3, 0x43}, {7, 0x100}, {9, 0x101}, {4, 0xFFFFFFFF}, {0, 0xFFFF}};  // the closing segment
  for (const row &r : rows) {
    // Starts from a value that no row expects, so an output left untouched would be noticed.
    uint32_t code = 0x1234;
    EXPECT_EQ(_canvas_truetype_index_to_ucs4(&font.base, r.glyph, &code), CANVAS_STATUS_SUCCESS) << r.glyph;
    EXPECT_EQ(code, r.code) << r.glyph;
  }
  // A damaged subtable is passed over like an unknown format; without a usable one the answer is unsupported.
  font.cmap = make_cmap(true);
  uint32_t code = 0x1234;
  EXPECT_EQ(_canvas_truetype_index_to_ucs4(&font.base, 1, &code), CANVAS_INT_STATUS_UNSUPPORTED);
  // No (3, 1) record: the caller's value stands.
  font.cmap = {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 12};
  code = 0x1234;
  EXPECT_EQ(_canvas_truetype_index_to_ucs4(&font.base, 1, &code), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(code, 0x1234u);
  // Records running past the table, and no table at all.
  font.cmap = {0, 0, 0, 9, 0, 3};
  EXPECT_EQ(_canvas_truetype_index_to_ucs4(&font.base, 1, &code), CANVAS_INT_STATUS_UNSUPPORTED);
  // With no bytes, load_cmap itself answers unsupported to the size query.
  font.cmap.clear();
  EXPECT_EQ(_canvas_truetype_index_to_ucs4(&font.base, 1, &code), CANVAS_INT_STATUS_UNSUPPORTED);
}

TEST(FontSubsets, RunningOutOfMemoryLeavesTheCollectorUsable) {
  SKIP_WITHOUT_FONTS(font_path(quillet_test::kDejaVuSans).empty());
  // Moves the injected failure one allocation further in each round, through creation, mapping and
  // walking, until the mapping and the walk both succeed in the same round.
  for (uint64_t n = 1; n < 400; ++n) {
    canvas_scaled_font_subsets_t *subsets = alloc_hook::failing_at(
        n, [] { return _canvas_scaled_font_subsets_create_composite(); });
    // Creation itself was hit and returned null, so there is no collection to test in this round.
    if (subsets == nullptr) continue;
    collector c(subsets);
    // A failure may leave the font itself in error; the collector must not be.
    bool failed = false;
    {
      font dejavu(quillet_test::kDejaVuSans, 11);
      canvas_scaled_font_subsets_glyph_t g{};
      // The glyph lookup runs inside the lambda too, so its allocations are among those that can
      // fail.
      canvas_status_t status = alloc_hook::failing_at(n, [&] {
        return _canvas_scaled_font_subsets_map_glyph(c.subsets, dejavu.get(), dejavu.glyph_of('Q'), "Q", 1, &g);
      });
      EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
      failed = status != CANVAS_STATUS_SUCCESS;
    }
    font fresh(quillet_test::kDejaVuSans, 13);
    // A fresh font of another size probes the collection, because the first font may carry an
    // error. The id must be 0 either way: a failed mapping may not use up an id, and a successful
    // one is shared between sizes.
    if (fresh.get()->status == CANVAS_STATUS_SUCCESS) {
      EXPECT_EQ(c.map(fresh.get(), fresh.glyph_of('Q')).font_id, 0u) << n;
    }
    // The callback allocates nothing of its own, so that every failure it sees is the walk's.
    int walked = 0;
    auto count = [](canvas_scaled_font_subset_t *subset, void *closure) {
      ++*static_cast<int *>(closure);
      // Checks that the subset begins with .notdef even after a failure. INVALID_INDEX is not
      // among the statuses accepted below, so a wrong first glyph fails the test.
      return subset->glyphs[0] == 0 ? CANVAS_STATUS_SUCCESS : CANVAS_STATUS_INVALID_INDEX;
    };
    canvas_status_t walk_status = alloc_hook::failing_at(
        n, [&] { return _canvas_scaled_font_subsets_foreach_unscaled(c.subsets, count, &walked); });
    EXPECT_TRUE(walk_status == CANVAS_STATUS_SUCCESS || walk_status == CANVAS_STATUS_NO_MEMORY);
    // Neither step met the failure, so n lies beyond their allocations and larger values would
    // show nothing new.
    if (!failed && walk_status == CANVAS_STATUS_SUCCESS) break;
  }
}

TEST(FontSubsets, SubsetTagsAreSixLettersOfTheSubsetsContent) {
  // The two lists differ in the last glyph alone, which must be enough to change the tag.
  uint32_t glyphs_a[] = {0, 36, 37}, glyphs_b[] = {0, 36, 38};
  canvas_scaled_font_subset_t a{}, b{};
  a.glyphs = glyphs_a;
  a.num_glyphs = 3;
  b.glyphs = glyphs_b;
  b.num_glyphs = 3;
  // Six letters and the terminating NUL.
  char tag_a[7], again[7], tag_b[7], other_name[7];
  _canvas_font_subset_tag(&a, "DejaVuSans", tag_a);
  _canvas_font_subset_tag(&a, "DejaVuSans", again);
  _canvas_font_subset_tag(&b, "DejaVuSans", tag_b);
  // Same glyphs under another font name: the name has to enter the tag as well.
  _canvas_font_subset_tag(&a, "DejaVuSerif", other_name);
  EXPECT_EQ(std::strlen(tag_a), 6u);
  for (char c : std::string(tag_a)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << tag_a;
  EXPECT_STREQ(tag_a, again);
  EXPECT_STRNE(tag_a, tag_b);
  EXPECT_STRNE(tag_a, other_name);
}

TEST(FontSubsets, SubsettersAnswerUnsupportedAndResultsFreeWhatTheyHold) {
  font dejavu(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(dejavu.missing());
  collector c(_canvas_scaled_font_subsets_create_composite());
  c.map(dejavu.get(), dejavu.glyph_of('a'));
  struct closure_t {
    int subsets = 0;
  } closure;
  // Runs inside the walk because the subset is handed out there. The CFF and Type 1 subsetters
  // must decline this face with unsupported, which lets a caller go on to another format.
  auto each = [](canvas_scaled_font_subset_t *subset, void *p) {
    ++static_cast<closure_t *>(p)->subsets;
    canvas_cff_subset_t cff{};
    canvas_type1_subset_t type1{};
    EXPECT_EQ(_canvas_cff_subset_init(&cff, "CanvasFont-0-0", subset), CANVAS_INT_STATUS_UNSUPPORTED);
    EXPECT_EQ(_canvas_type1_subset_init(&type1, "CanvasFont-0-0", subset, false), CANVAS_INT_STATUS_UNSUPPORTED);
    return CANVAS_STATUS_SUCCESS;
  };
  EXPECT_EQ(_canvas_scaled_font_subsets_foreach_unscaled(c.subsets, each, &closure), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(closure.subsets, 1);

  // Results as a subsetter would fill them: the finis release every block (the leak checker watches).
  canvas_cff_subset_t cff{};
  // The blocks are handed over to the fini, so the test frees none of them itself.
  cff.base_font = strdup("ABCDEF+Font");
  cff.widths = static_cast<int32_t *>(std::calloc(3, sizeof(int32_t)));
  cff.data = static_cast<char *>(std::malloc(16));
  _canvas_cff_subset_fini(&cff);
  EXPECT_EQ(cff.base_font, nullptr);
  // Some pointers stay null here, so the fini has to cope with a result that was only partly
  // filled.
  canvas_truetype_subset_t truetype{};
  truetype.widths = static_cast<double *>(std::calloc(3, sizeof(double)));
  truetype.string_offsets = static_cast<unsigned long *>(std::calloc(2, sizeof(unsigned long)));
  _canvas_truetype_subset_fini(&truetype);
  canvas_type1_subset_t type1{};
  type1.data = static_cast<char *>(std::malloc(16));
  // Both finis run on the same struct, so the one that releases data must leave the struct fit for
  // the other.
  _canvas_type1_fallback_fini(&type1);
  _canvas_type1_subset_fini(&type1);
}

}  // namespace
