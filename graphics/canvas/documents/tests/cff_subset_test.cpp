/*
 * Checks that font subsets written as CFF keep the glyphs of their source font, by reading each
 * result twice: a test decoder takes the bytes apart, and quillet loads the outlines again. A test
 * opens a font, maps glyphs into a composite collection, and runs an init function on the
 * resulting subset inside a foreach callback. The callback copies the result into a plain struct,
 * so the checks run after the collection is destroyed. Fonts come from installed files, passed
 * over when not found, or are built in memory, some damaged on purpose. Further tests make single
 * allocations fail, and the last ones feed hand-made bytes to the integer, INDEX and DICT code.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "cff_writer.h"
#include "font_subsetters.h"
#include "scaled_font_subsets.h"
#include "support/cff_builder.h"
#include "support/cff_decoder.h"
#include "support/document_fixtures.h"

namespace {

using canvas_doc_test::cff_decoder;
using canvas_doc_test::face_for_file;
using canvas_doc_test::font_path;

// Paths relative to what font_path() resolves. The tests rely on their kinds: the first two must
// be name-keyed CFF, the CJK one CID-keyed with more than two font dicts, and the last one without
// CFF data.
constexpr const char *free_serif = "fonts-freefont-otf/usr/share/fonts/opentype/freefont/FreeSerif.otf";
constexpr const char *termes = "fonts-texgyre/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf";
constexpr const char *noto_cjk = "fonts-noto-cjk/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char *dejavu = "fonts-dejavu-core/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A source font: its canvas scaled font, its quillet face (opened apart, unscaled loads) and its CFF table.
class source_font {
 public:
  // When the path is empty nothing is opened and the pointers stay null, so a test must ask
  // missing() before it uses anything else.
  explicit source_font(const char *relative) : path_(font_path(relative)) {
    if (path_.empty()) return;
    face_ = face_for_file(path_);
    font_ = canvas_doc_test::scaled_font(face_, 12);
    GY_Init_Quillet(&library_);
    GY_New_Face(library_, path_.c_str(), 0, &gy_);
    unsigned long length = 0;
    // The first call passes no buffer and only learns the length; the second fills the buffer
    // sized from it. A font without the table leaves cff_ empty.
    if (font_->backend->load_truetype_table(font_, tag("CFF "), 0, nullptr, &length) == CANVAS_STATUS_SUCCESS) {
      cff_.resize(length);
      font_->backend->load_truetype_table(font_, tag("CFF "), 0, cff_.data(), &length);
    }
  }
  // Each handle is checked because a font that was not found leaves them null. The quillet face
  // goes before its library, and the scaled font before the font face it was made from.
  ~source_font() {
    if (gy_ != nullptr) GY_Done_Face(gy_);
    if (library_ != nullptr) GY_Done_Quillet(library_);
    if (font_ != nullptr) canvas_scaled_font_destroy(font_);
    if (face_ != nullptr) canvas_font_face_destroy(face_);
  }
  // The destructor releases raw handles, so a copy would release them twice.
  source_font(const source_font &) = delete;
  source_font &operator=(const source_font &) = delete;
  bool missing() const { return path_.empty(); }
  canvas_scaled_font_t *get() const { return font_; }
  GY_Face *gy() const { return gy_; }
  GY_Library *library() const { return library_; }
  const std::vector<uint8_t> &cff() const { return cff_; }
  // Packs four characters with the first in the highest byte: "CFF " becomes 0x43464620. The
  // trailing space is part of the tag.
  static unsigned long tag(const char *t) {
    return static_cast<unsigned long>(t[0]) << 24 | static_cast<unsigned long>(t[1]) << 16 |
           static_cast<unsigned long>(t[2]) << 8 | static_cast<unsigned long>(t[3]);
  }

 private:
  std::string path_;
  canvas_font_face_t *face_ = nullptr;
  canvas_scaled_font_t *font_ = nullptr;
  GY_Library *library_ = nullptr;
  GY_Face *gy_ = nullptr;
  std::vector<uint8_t> cff_;
};

// What one subsetter call gave for the single composite subset of the glyphs.
struct subset_result {
  // Stays -1 when the foreach callback never ran, which the damaged-font test uses to tell
  // "nothing collected" from a refusal by the subsetter.
  canvas_int_status_t status = -1;
  std::vector<uint32_t> glyphs;  // source glyph of each subset glyph
  std::vector<uint8_t> data;
  std::vector<int32_t> widths;
  std::string base_font;
  // In order: x_min, y_min, x_max, y_max, ascent, descent. The tests index it by number, so the
  // order in run_subsetter must stay.
  int32_t box[6] = {};
  int32_t units_per_em = 0;
};

// A subset's name without its tag, which is six capitals and "+".
std::string untagged(const std::string &name) {
  // Both searches must stop at index 6: the first character that is no capital, and the first plus
  // sign. "ABCDEF+Tiny" gives "Tiny"; a name with nothing after the tag gives an empty string.
  EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 6u) << name;
  EXPECT_EQ(name.find('+'), 6u) << name;
  return name.size() > 7 ? name.substr(7) : std::string();
}

// The foreach call passes a single closure pointer, so the place for the result and the init
// function to run travel together. The pointer lets the subsetter and the fallback share one
// callback.
struct walk_state {
  subset_result *out;
  canvas_int_status_t (*init)(canvas_cff_subset_t *, const char *, canvas_scaled_font_subset_t *);
};

// Returns success even when init fails, so that the walk itself is not reported as failed; the
// init status goes to the test through the result. A second subset would overwrite the first, so
// this fits only glyph lists that end up in one subset.
canvas_status_t run_subsetter(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *state = static_cast<walk_state *>(closure);
  subset_result &r = *state->out;
  r.glyphs.assign(subset->glyphs, subset->glyphs + subset->num_glyphs);
  canvas_cff_subset_t cff = {};
  r.status = state->init(&cff, "TestSubset", subset);
  if (r.status == CANVAS_STATUS_SUCCESS) {
    // Data, widths and name are copied here because the cff struct is finished at the end of the
    // callback. The width count comes from the subset, one per subset glyph.
    r.data.assign(cff.data, cff.data + cff.data_length);
    r.widths.assign(cff.widths, cff.widths + subset->num_glyphs);
    r.base_font = cff.base_font;
    const int32_t box[6] = {cff.x_min, cff.y_min, cff.x_max, cff.y_max, cff.ascent, cff.descent};
    std::memcpy(r.box, box, sizeof box);
    r.units_per_em = cff.units_per_em;
  } else {
    EXPECT_EQ(cff.data, nullptr) << "the result is filled only on success";
  }
  _canvas_cff_subset_fini(&cff);
  return CANVAS_STATUS_SUCCESS;
}

// Maps the glyphs in the order given and runs init once on what was collected. The subset begins
// with glyph 0 even when the caller does not list it: {3, 2, 1} comes back as {0, 3, 2, 1}.
// Positions in the result are therefore subset numbers, and result.glyphs leads back to the
// source.
subset_result subset_glyphs(canvas_scaled_font_t *font, const std::vector<unsigned long> &glyphs,
                            decltype(walk_state::init) init = _canvas_cff_subset_init) {
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  for (unsigned long g : glyphs) {
    canvas_scaled_font_subsets_glyph_t mapped{};
    EXPECT_EQ(_canvas_scaled_font_subsets_map_glyph(subsets, font, g, nullptr, -1, &mapped), CANVAS_STATUS_SUCCESS);
  }
  subset_result result;
  walk_state state{&result, init};
  EXPECT_EQ(_canvas_scaled_font_subsets_foreach_unscaled(subsets, run_subsetter, &state), CANVAS_STATUS_SUCCESS);
  _canvas_scaled_font_subsets_destroy(subsets);
  return result;
}

// Coordinates are stored flat as x, y, x, y, so n points give 2n entries. The defaulted comparison
// covers all four members, which lets one EXPECT_EQ compare whole glyphs.
struct outline {
  std::vector<long> points;
  std::vector<int> tags, contours;
  long advance = 0;
  bool operator==(const outline &) const = default;
};

// Loads without scaling, so the numbers are in font units and two faces can be compared exactly,
// with no size or rounding in between. Values are copied out of the face's glyph slot, so later
// loads do not change them.
outline unscaled(GY_Face *face, uint32_t glyph) {
  outline o;
  EXPECT_EQ(GY_Load_Glyph(face, glyph, GY_LOAD_NO_SCALE), 0) << "glyph " << glyph;
  const GY_Outline &ol = face->glyph->outline;
  for (int i = 0; i < ol.n_points; ++i) {
    o.points.push_back(ol.points[i].x);
    o.points.push_back(ol.points[i].y);
    // Only the two low bits of each tag take part in the comparison; higher bits are dropped.
    o.tags.push_back(ol.tags[i] & 3);
  }
  for (int i = 0; i < ol.n_contours; ++i) o.contours.push_back(ol.contours[i]);
  o.advance = face->glyph->metrics.horiAdvance;
  return o;
}

// Every subset glyph, loaded by quillet from the subset in memory, has the source glyph's outline and advance.
void expect_same_glyphs(const source_font &source, const subset_result &r) {
  GY_Face *sub = nullptr;
  ASSERT_EQ(GY_New_Memory_Face(source.library(), r.data.data(), static_cast<long>(r.data.size()), 0, &sub), 0);
  EXPECT_EQ(sub->num_glyphs, static_cast<int32_t>(r.glyphs.size()));
  EXPECT_EQ(sub->units_per_EM, source.gy()->units_per_EM) << "the font matrix holds";
  for (size_t i = 0; i < r.glyphs.size(); ++i)
    EXPECT_EQ(unscaled(sub, static_cast<uint32_t>(i)), unscaled(source.gy(), r.glyphs[i]))
        << "subset glyph " << i << " (source " << r.glyphs[i] << ")";
  GY_Done_Face(sub);
}

// The CID-keyed layout every subset has: ROS Adobe-Identity-0, CIDCount, identity charset, FDSelect format 3,
// the source's charstrings in subset order.
void expect_cid_layout(const cff_decoder &out, const cff_decoder &in, const subset_result &r) {
  // A failed ASSERT leaves only this helper, not the test that called it, so callers may still run
  // their own checks on a subset that did not decode.
  ASSERT_TRUE(out.ok) << out.error;
  ASSERT_EQ(out.names.size(), 1u);
  EXPECT_EQ(out.name(0), "TestSubset");
  const cff_decoder::dict &top = out.top;
  // The decoder keys a two-byte operator as 0x0C00 plus its second byte, so 12 30 (ROS) is 0x0C1E
  // and 12 34 (CIDCount) is 0x0C22. One-byte operators keep their own number.
  ASSERT_EQ(top.count(0x0C1E), 1u);
  EXPECT_EQ(out.string_of(static_cast<int>(top.at(0x0C1E)[0])), "Adobe");
  EXPECT_EQ(out.string_of(static_cast<int>(top.at(0x0C1E)[1])), "Identity");
  EXPECT_EQ(top.at(0x0C1E)[2], 0);
  EXPECT_EQ(top.at(0x0C22), std::vector<double>{static_cast<double>(r.glyphs.size())});
  // The sum is zero only if none of the four is present. In a CID-keyed font the Private entry
  // belongs to the font dicts, not to the Top DICT.
  EXPECT_EQ(top.count(13) + top.count(14) + top.count(16) + top.count(18), 0u) << "UniqueID, XUID, Encoding, Private";
  EXPECT_EQ(out.first_top_operator, 0x0C1E) << "ROS comes first";
  if (in.top.count(0x0C07) != 0) {
    EXPECT_EQ(out.top.at(0x0C07), in.top.at(0x0C07)) << "FontMatrix";
  }
  // The operators for charset, CharStrings, FDArray and FDSelect must use the five-byte integer
  // form even for small values. With a fixed width, the length of the Top DICT does not depend on
  // the positions it holds, which in turn depend on that length.
  for (int op : {15, 17, 0x0C24, 0x0C25}) EXPECT_EQ(out.operand_bytes.at(op), 5u) << "position operator " << op;
  ASSERT_EQ(out.charset.size(), r.glyphs.size());
  for (size_t g = 0; g < r.glyphs.size(); ++g) EXPECT_EQ(out.charset[g], g);
  EXPECT_EQ(out.fdselect_format, 3);
  ASSERT_EQ(out.charstrings.size(), r.glyphs.size());
  // Charstrings must be copied unchanged, so the subroutine numbers inside them keep their source
  // meaning. The subroutine INDEXes of the subset have to fit that.
  for (size_t g = 0; g < r.glyphs.size(); ++g)
    EXPECT_EQ(out.element(out.charstrings, g), in.element(in.charstrings, r.glyphs[g])) << "glyph " << g;
  // Every subroutine a kept glyph calls is the source's own, byte for byte.
  for (size_t g = 0; g < r.glyphs.size(); ++g) {
    for (const cff_decoder::call &c : out.calls_of(g)) {
      // A local subroutine number means something only within one font dict, so the dict is looked
      // up for the source glyph, not for the subset number g.
      const int in_fd = in.fd_of(r.glyphs[g]);
      EXPECT_EQ(c.code, c.global ? in.element(in.global_subrs, c.index) : in.element(in.fds[in_fd].subrs, c.index))
          << "glyph " << g << (c.global ? " global" : " local") << " subr " << c.index;
    }
  }
}

// Gives one glyph per code point up to the terminating zero. Repeated characters give repeated
// entries.
std::vector<unsigned long> glyphs_of(canvas_scaled_font_t *font, const char32_t *text) {
  std::vector<unsigned long> glyphs;
  for (const char32_t *c = text; *c != 0; ++c) glyphs.push_back(font->backend->ucs4_to_index(font, *c));
  return glyphs;
}

TEST(CffSubset, NameKeyedFontsComeOutCidKeyedWithTheSameGlyphs) {
  struct {
    const char *font;
    const char32_t *text;
  } const cases[] = {
      {free_serif, U"Quixotic fjord: \u00e9\u00e7\u00df \u03a9\u0416 fi 12,50"},
      {termes, U"Hamburgefonstiv \u00c5ngstr\u00f6m \u2014 ffl"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.font);
    source_font source(c.font);
    // Goes on to the next font instead of skipping, so one font not installed does not stop the
    // test of the other.
    if (source.missing()) continue;
    const cff_decoder in(source.cff());
    ASSERT_TRUE(in.ok) << in.error;
    ASSERT_FALSE(in.is_cid);
    const subset_result r = subset_glyphs(source.get(), glyphs_of(source.get(), c.text));
    ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
    // Builds a new collection and subsets again; the bytes must not vary from run to run.
    EXPECT_EQ(subset_glyphs(source.get(), glyphs_of(source.get(), c.text)).data, r.data) << "the same every time";
    const cff_decoder out(r.data);
    expect_cid_layout(out, in, r);
    // A name-keyed font has a single Private DICT, which becomes font dict 0 of the subset, so
    // FDSelect sends all glyphs to 0.
    ASSERT_EQ(out.fds.size(), 1u);
    EXPECT_EQ(out.fdselect, std::vector<int>(r.glyphs.size(), 0));
    // Subrs is left out of the comparison because its value is an offset, which changes with the
    // layout of the new font.
    EXPECT_EQ(out.fds[0].private_dict_without_subrs(), in.fds[0].private_dict_without_subrs());
    EXPECT_LT(r.data.size(), source.cff().size() / 4) << "a small subset keeps little of the font";
    expect_same_glyphs(source, r);
    // Custom strings are renumbered after Adobe (391) and Identity (392).
    if (in.top.count(2) != 0 && in.top.at(2)[0] >= 391) {
      // Operator 2 is FullName. Its number may be above 393 when other strings are carried over
      // first, so the text is compared and not the number.
      EXPECT_GE(out.top.at(2)[0], 393);
      EXPECT_EQ(out.string_of(static_cast<int>(out.top.at(2)[0])), in.string_of(static_cast<int>(in.top.at(2)[0])));
    }
    // Entry 0 is reported as 0 and is not held against the source's advance, which is why the loop
    // starts at 1.
    EXPECT_EQ(r.widths[0], 0);
    for (size_t g = 1; g < r.glyphs.size(); ++g) EXPECT_EQ(r.widths[g], unscaled(source.gy(), r.glyphs[g]).advance);
    // The box describes the whole source font, not just the glyphs kept.
    EXPECT_EQ(r.box[0], source.gy()->bbox.xMin);
    EXPECT_EQ(r.box[3], source.gy()->bbox.yMax);
    EXPECT_EQ(r.units_per_em, source.gy()->units_per_EM);
    const std::string name = untagged(r.base_font);
    EXPECT_EQ(name.find(' '), std::string::npos);
    EXPECT_FALSE(name.empty());
  }
}

TEST(CffSubset, CidKeyedFontKeepsTheFontDictsItsGlyphsUse) {
  source_font source(noto_cjk);
  SKIP_WITHOUT_FONTS(source.missing());
  const cff_decoder in(source.cff());
  ASSERT_TRUE(in.ok) << in.error;
  ASSERT_TRUE(in.is_cid);
  // With fewer dicts the renumbering below would prove little.
  ASSERT_GT(in.fds.size(), 2u);
  // Glyphs from several font dicts, the later dicts first.
  std::vector<unsigned long> glyphs = glyphs_of(source.get(), U"\u4e2d\u6587\uac00 Latin \u3042\u30a2 123");
  const subset_result r = subset_glyphs(source.get(), glyphs);
  ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
  const cff_decoder out(r.data);
  expect_cid_layout(out, in, r);
  // Font dicts renumbered by first use in subset order.
  std::vector<int> order;
  std::vector<int> expected_fdselect;
  // Works out the expected numbering apart from the writer. A dict not yet in the list gets the
  // next number: source dicts 5, 2, 5, 7 give the order {5, 2, 7} and the FDSelect values 0, 1, 0,
  // 2.
  for (uint32_t g : r.glyphs) {
    const int fd = in.fd_of(g);
    size_t k = 0;
    while (k < order.size() && order[k] != fd) ++k;
    if (k == order.size()) order.push_back(fd);
    expected_fdselect.push_back(static_cast<int>(k));
  }
  ASSERT_GT(order.size(), 2u) << "the text reaches several font dicts";
  EXPECT_EQ(out.fdselect, expected_fdselect);
  ASSERT_EQ(out.fds.size(), order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    EXPECT_EQ(out.fds[k].private_dict_without_subrs(), in.fds[order[k]].private_dict_without_subrs()) << "FD " << k;
    // Operator 12 38 is the FontName of a font dict. The strings are compared, since string
    // numbers change in the subset.
    if (in.fds[order[k]].font.count(0x0C26) != 0) {
      EXPECT_EQ(out.string_of(static_cast<int>(out.fds[k].font.at(0x0C26)[0])),
                in.string_of(static_cast<int>(in.fds[order[k]].font.at(0x0C26)[0])));
    }
  }
  expect_same_glyphs(source, r);
}

TEST(CffSubset, OneGlyphSubsetWritesAnEmptyCharset) {
  source_font source(free_serif);
  SKIP_WITHOUT_FONTS(source.missing());
  const subset_result r = subset_glyphs(source.get(), {0});
  ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
  const cff_decoder out(r.data);
  ASSERT_TRUE(out.ok) << out.error;
  // A charset does not list glyph 0, so a subset with that glyph alone holds just the format byte.
  // FDSelect must then start one byte later.
  const size_t charset = static_cast<size_t>(out.top.at(15)[0]);
  EXPECT_EQ(r.data[charset], 0) << "format 0";
  EXPECT_EQ(static_cast<size_t>(out.top.at(0x0C25)[0]), charset + 1) << "no entries follow";
  EXPECT_EQ(out.charset, std::vector<size_t>{0});
  expect_same_glyphs(source, r);
}

TEST(CffSubset, FontsWithoutCffDataAreLeftToTheNextWay) {
  source_font source(dejavu);
  SKIP_WITHOUT_FONTS(source.missing());
  const subset_result r = subset_glyphs(source.get(), {0, 36, 37});
  // The callback did run here, or the status would still be -1; it also checks that a refused font
  // leaves no data behind.
  EXPECT_EQ(r.status, CANVAS_INT_STATUS_UNSUPPORTED);
}

TEST(CffSubset, UncalledSubroutinesAreCutToABareReturn) {
  source_font source(free_serif);
  SKIP_WITHOUT_FONTS(source.missing());
  const cff_decoder in(source.cff());
  const subset_result r = subset_glyphs(source.get(), glyphs_of(source.get(), U"AVo"));
  ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
  const cff_decoder out(r.data);
  ASSERT_TRUE(out.ok) << out.error;
  size_t called = 0;
  for (size_t g = 0; g < r.glyphs.size(); ++g) called += out.calls_of(g).size();
  // The counts stay, so that biased numbers hold; what no glyph calls is one return byte, or gone entirely.
  auto check = [&](const cff_decoder::index_t &kept, const cff_decoder::index_t &source_subrs) {
    // An INDEX that no kept glyph needs may be written empty, and then there is nothing to
    // compare.
    if (kept.empty()) return;
    // Type 2 charstrings store a subroutine number minus a bias that depends on the count: 107
    // below 1240 subroutines, 1131 below 33900, else 32768. In an INDEX of 1500 the operand -1131
    // means subroutine 0; cut to 100 entries, the same operand would give -1024. Hence the count
    // must stay while the bodies shrink.
    ASSERT_EQ(kept.size(), source_subrs.size());
    size_t bare = 0;
    // Byte 11 is the return operator. Each comparison adds 0 or 1, so the sum counts the emptied
    // subroutines.
    for (size_t i = 0; i < kept.size(); ++i) bare += out.element(kept, i) == std::vector<uint8_t>{11};
    EXPECT_GT(bare, kept.size() / 2);
  };
  check(out.global_subrs, in.global_subrs);
  check(out.fds[0].subrs, in.fds[0].subrs);
  EXPECT_LT(r.data.size(), 20000u);
  expect_same_glyphs(source, r);
  (void)called;
}

// ---- fonts made here ----

using canvas_doc_test::cff_damage;
using canvas_doc_test::make_otf;
using canvas_doc_test::make_tiny_cff;

// A font opened from bytes in memory, as quillet and canvas see it.
class memory_font {
 public:
  // Takes the bytes by value and keeps them as a member, so the buffer handed to quillet lives as
  // long as the face does. If quillet refuses them, gy_ and font_ stay null and only opened() is
  // of use.
  explicit memory_font(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    GY_Init_Quillet(&library_);
    if (GY_New_Memory_Face(library_, bytes_.data(), static_cast<long>(bytes_.size()), 0, &gy_) != 0) {
      gy_ = nullptr;
      return;
    }
    // The canvas face is built on gy_ itself, unlike source_font, where the two are opened apart.
    // That is why the destructor must let go of the canvas side first.
    face_ = canvas_gy_font_face_create_for_gy_face(gy_, 0);
    font_ = canvas_doc_test::scaled_font(face_, 12);
  }
  ~memory_font() {
    if (font_ != nullptr) canvas_scaled_font_destroy(font_);
    if (face_ != nullptr) canvas_font_face_destroy(face_);
    // Held-over fonts still point at the engine face: release them before it goes.
    canvas_debug_reset_static_data();
    if (gy_ != nullptr) GY_Done_Face(gy_);
    // Needs no check for a null face: the library was set up before the constructor could return
    // early.
    GY_Done_Quillet(library_);
  }
  memory_font(const memory_font &) = delete;
  memory_font &operator=(const memory_font &) = delete;
  // The order matters: font_ is null when the face did not open, so gy_ has to be tested first.
  bool opened() const { return gy_ != nullptr && font_->status == CANVAS_STATUS_SUCCESS; }
  canvas_scaled_font_t *get() const { return font_; }
  GY_Face *gy() const { return gy_; }
  GY_Library *library() const { return library_; }

 private:
  std::vector<uint8_t> bytes_;
  GY_Library *library_ = nullptr;
  GY_Face *gy_ = nullptr;
  canvas_font_face_t *face_ = nullptr;
  canvas_scaled_font_t *font_ = nullptr;
};

void expect_same_glyphs(const memory_font &source, const subset_result &r) {
  GY_Face *sub = nullptr;
  ASSERT_EQ(GY_New_Memory_Face(source.library(), r.data.data(), static_cast<long>(r.data.size()), 0, &sub), 0);
  for (size_t i = 0; i < r.glyphs.size(); ++i)
    EXPECT_EQ(unscaled(sub, static_cast<uint32_t>(i)), unscaled(source.gy(), r.glyphs[i])) << "subset glyph " << i;
  GY_Done_Face(sub);
}

TEST(CffSubset, MadeFontsKeepTheirDictsSubroutinesAndHintMasks) {
  for (bool cid : {false, true}) {
    SCOPED_TRACE(cid ? "CID-keyed" : "name-keyed");
    const canvas_doc_test::tiny_font tiny = make_tiny_cff(cid);
    const cff_decoder in(tiny.cff);
    ASSERT_TRUE(in.ok) << in.error;
    ASSERT_EQ(in.is_cid, cid);
    memory_font source(make_otf(tiny.cff, tiny.widths, "Tiny Test"));
    ASSERT_TRUE(source.opened());
    // Asking for the glyphs in falling order makes subset numbers differ from source numbers, so a
    // mix-up of the two shows.
    const subset_result r = subset_glyphs(source.get(), {3, 2, 1});
    ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(r.glyphs, (std::vector<uint32_t>{0, 3, 2, 1}));
    // The space of "Tiny Test" is gone from the base font name, though the FullName string checked
    // further down keeps it.
    EXPECT_EQ(untagged(r.base_font), "TinyTest");
    EXPECT_EQ(r.units_per_em, 1000);
    EXPECT_EQ(r.widths, (std::vector<int32_t>{0, tiny.widths[3], tiny.widths[2], tiny.widths[1]}));
    const cff_decoder out(r.data);
    expect_cid_layout(out, in, r);
    // First use orders the dicts: glyph 0 is in FD 2, glyph 3 in FD 0, glyph 2 in FD 1.
    EXPECT_EQ(out.fdselect, cid ? (std::vector<int>{0, 1, 2, 1}) : (std::vector<int>{0, 0, 0, 0}));
    // Maps each new dict number to its source dict. New dict 1 is source FD 0, which glyphs 3 and
    // 1 share, so 1 appears twice in the expected FDSelect.
    const std::vector<int> order = cid ? std::vector<int>{2, 0, 1} : std::vector<int>{0};
    ASSERT_EQ(out.fds.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      EXPECT_EQ(out.fds[k].private_dict_without_subrs(), in.fds[order[k]].private_dict_without_subrs());
      // Only the glyphs of FD 0 call local subroutines: the other dicts lose Subrs, FD 0 keeps its with the
      // subroutine nobody calls cut to a return.
      const bool calls_local = order[k] == 0;
      // Operator 19 is Subrs.
      EXPECT_EQ(out.fds[k].priv.count(19), calls_local ? 1u : 0u) << "FD " << k;
      if (calls_local) {
        // Two entries remain although one is unused, because the count sets the bias of the calls.
        ASSERT_EQ(out.fds[k].subrs.size(), 2u);
        EXPECT_EQ(out.element(out.fds[k].subrs, 0), in.element(in.fds[order[k]].subrs, 0));
        EXPECT_EQ(out.element(out.fds[k].subrs, 1), std::vector<uint8_t>{11});
      }
      if (cid) {
        // The name shows which source dict was copied: new dict 0 comes from source FD 2 and so
        // must be "Tiny-C".
        EXPECT_EQ(out.string_of(static_cast<int>(out.fds[k].font.at(0x0C26)[0])),
                  std::string("Tiny-") + char('A' + order[k]));
      }
    }
    ASSERT_EQ(out.global_subrs.size(), 2u);
    EXPECT_EQ(out.element(out.global_subrs, 1), std::vector<uint8_t>{11});
    EXPECT_EQ(out.string_of(static_cast<int>(out.top.at(2)[0])), "Tiny Test");
    EXPECT_EQ(out.top.at(2)[0], 393) << "after Adobe and Identity";
    expect_same_glyphs(source, r);
  }
}

TEST(CffSubset, BareCffFontsAreReadFromTheFaceFile) {
  // A made name-keyed font, a made CID-keyed one, and a subset of FreeSerif (itself bare CFF) subset again.
  std::vector<std::vector<uint8_t>> fonts = {make_tiny_cff(false).cff, make_tiny_cff(true).cff};
  {
    source_font serif(free_serif);
    if (!serif.missing()) fonts.push_back(subset_glyphs(serif.get(), glyphs_of(serif.get(), U"Bare CFF")).data);
  }
  for (size_t f = 0; f < fonts.size(); ++f) {
    SCOPED_TRACE(testing::Message() << "font " << f);
    // Passes a copy, as fonts[f] is decoded again below for the comparison.
    memory_font source(fonts[f]);
    ASSERT_TRUE(source.opened());
    // Makes sure the font has no sfnt wrapper, so that no table directory leads to the CFF data.
    ASSERT_EQ(source.gy()->face_flags & GY_FACE_FLAG_SFNT, 0u);
    const subset_result r = subset_glyphs(source.get(), {3, 1});
    ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
    const cff_decoder in(fonts[f]), out(r.data);
    expect_cid_layout(out, in, r);
    // The third font was written by run_subsetter, which names its output "TestSubset"; the two
    // made fonts carry "Tiny".
    EXPECT_EQ(untagged(r.base_font), f < 2 ? "Tiny" : "TestSubset") << "the Name INDEX names a bare font";
    EXPECT_EQ(r.units_per_em, source.gy()->units_per_EM);
    for (size_t g = 1; g < r.glyphs.size(); ++g) EXPECT_EQ(r.widths[g], unscaled(source.gy(), r.glyphs[g]).advance);
    EXPECT_EQ(r.box[0], source.gy()->bbox.xMin);
    EXPECT_EQ(r.box[4], source.gy()->ascender);
    expect_same_glyphs(source, r);
  }
}

TEST(CffSubset, AllocationFailureAnywhereIsNoMemory) {
  // An OpenType font read through its tables, and a bare CFF font read from the face's file.
  struct {
    const char *what;
    std::vector<uint8_t> bytes;
    std::vector<unsigned long> glyphs;
  } cases[] = {
      {"FreeSerif", {}, {}},
      {"bare CID-keyed", make_tiny_cff(true).cff, {3, 2, 1}},
  };
  {
    source_font serif(free_serif);
    if (!serif.missing()) {
      std::FILE *f = std::fopen(font_path(free_serif).c_str(), "rb");
      ASSERT_NE(f, nullptr);
      // Reads at most 4 MiB and then trims the buffer to the bytes read. When FreeSerif is not
      // found the case keeps its empty bytes and the loop below passes over it.
      std::vector<uint8_t> bytes(1 << 22);
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
      std::fclose(f);
      cases[0].bytes = bytes;
      cases[0].glyphs = glyphs_of(serif.get(), U"fix");
    }
  }
  struct attempt {
    uint64_t fail_at;
    canvas_int_status_t status;
    bool filled;
  };
  // Captures nothing, so it converts to the plain function pointer the walk takes; its state comes
  // through the closure.
  auto each = [](canvas_scaled_font_subset_t *subset, void *closure) -> canvas_status_t {
    auto *a = static_cast<attempt *>(closure);
    canvas_cff_subset_t cff = {};
    // Only init runs with the failing allocator. The walk around it and the clean-up after it
    // allocate normally, so a failure seen here belongs to init.
    a->status = alloc_hook::failing_at(a->fail_at, [&] { return _canvas_cff_subset_init(&cff, "S", subset); });
    a->filled = cff.data != nullptr;
    _canvas_cff_subset_fini(&cff);
    return CANVAS_STATUS_SUCCESS;
  };
  for (const auto &c : cases) {
    if (c.bytes.empty()) continue;
    SCOPED_TRACE(c.what);
    memory_font source(c.bytes);
    ASSERT_TRUE(source.opened());
    // One collection and one font serve all attempts, so a failed init must also leave both fit
    // for the next one.
    canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
    for (unsigned long g : c.glyphs) {
      canvas_scaled_font_subsets_glyph_t mapped{};
      ASSERT_EQ(_canvas_scaled_font_subsets_map_glyph(subsets, source.get(), g, nullptr, -1, &mapped),
                CANVAS_STATUS_SUCCESS);
    }
    bool succeeded = false;
    // Fails the first allocation, then the second, and so on until init gets through. If init
    // makes 30 allocations, attempts 1 to 30 must report no memory and attempt 31 succeeds. The
    // bound ends the loop should that never happen; the check after it then fails.
    for (uint64_t n = 1; n < 400 && !succeeded; ++n) {
      attempt a{n, -1, false};
      ASSERT_EQ(_canvas_scaled_font_subsets_foreach_unscaled(subsets, each, &a), CANVAS_STATUS_SUCCESS);
      if (a.status == CANVAS_STATUS_SUCCESS) {
        succeeded = true;
        EXPECT_TRUE(a.filled);
      } else {
        EXPECT_EQ(a.status, CANVAS_STATUS_NO_MEMORY) << "allocation " << n;
        EXPECT_FALSE(a.filled);
      }
    }
    EXPECT_TRUE(succeeded) << "some allocation count lets it through";
    _canvas_scaled_font_subsets_destroy(subsets);
  }
}

TEST(CffSubset, FontsThatDoNotAddUpAreUnsupported) {
  const cff_damage cases[] = {
      cff_damage::charstrings_past_end,
      cff_damage::fdselect_format,
      cff_damage::fd_number,
      cff_damage::private_past_end,
      cff_damage::subrs_past_end,
      cff_damage::missing_subr,
      cff_damage::string_id,
      cff_damage::string_offset,
      cff_damage::truncated,
      cff_damage::accent_endchar,
      cff_damage::arithmetic,
  };
  // Eleven kinds of damage on two kinds of font, less the two that need an FDSelect, make 20
  // combinations. Fonts refused earlier are not counted, and the minimum at the end keeps the test
  // from passing with nearly everything skipped.
  int tried = 0;
  for (bool cid : {false, true}) {
    for (cff_damage damage : cases) {
      if (!cid && (damage == cff_damage::fdselect_format || damage == cff_damage::fd_number)) continue;
      SCOPED_TRACE(testing::Message() << (cid ? "CID-keyed" : "name-keyed") << ", damage " << int(damage));
      const canvas_doc_test::tiny_font tiny = make_tiny_cff(cid, damage);
      memory_font source(make_otf(tiny.cff, tiny.widths, "Tiny Test"));
      if (!source.opened()) continue;  // quillet refuses it already
      const subset_result r = subset_glyphs(source.get(), {1, 2, 3});
      if (r.status == -1) continue;  // no glyph of it could be collected
      ++tried;
      EXPECT_EQ(r.status, CANVAS_INT_STATUS_UNSUPPORTED);
    }
  }
  EXPECT_GE(tried, 10) << "most damaged fonts get past quillet to the subsetter";
}

// ---- the fallback ----

TEST(CffFallback, OutlinesPackedAsACidKeyedFontNamedByTheCaller) {
  const struct {
    const char *font;
    std::vector<unsigned long> glyphs;  // besides .notdef
  } cases[] = {
      {free_serif, {36, 68, 1200}},
      {dejavu, {36, 68, 79}},
      {free_serif, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.font << ", " << c.glyphs.size() + 1 << " glyphs");
    source_font source(c.font);
    if (source.missing()) continue;
    // The case without extra glyphs maps glyph 0 itself, because the walk needs something
    // collected to yield a subset.
    const subset_result r = subset_glyphs(source.get(), c.glyphs.empty() ? std::vector<unsigned long>{0} : c.glyphs,
                                          _canvas_cff_fallback_init);
    ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
    // The CFF header: major version 1, minor 0, header size 4, offset size 4.
    EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 4), (std::vector<uint8_t>{1, 0, 4, 4}));
    EXPECT_EQ(r.base_font, "TestSubset");
    // The em is 1000 whatever the source uses, so coordinates and advances cannot be held against
    // the source directly. The checks below compare advances with the reported widths, and only
    // the number of contours with the source.
    EXPECT_EQ(r.units_per_em, 1000) << "drawn at 1000 units per em";
    const cff_decoder out(r.data);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.name(0), "TestSubset");
    EXPECT_EQ(out.string_of(static_cast<int>(out.top.at(0x0C1E)[0])), "Adobe");
    EXPECT_EQ(out.string_of(static_cast<int>(out.top.at(0x0C1E)[1])), "Identity");
    // Operator 5 is FontBBox, which must agree with the box given back to the caller.
    EXPECT_EQ(out.top.at(5),
              (std::vector<double>{double(r.box[0]), double(r.box[1]), double(r.box[2]), double(r.box[3])}));
    EXPECT_EQ(r.box[4], r.box[3]) << "ascent is the box's top";
    EXPECT_EQ(r.box[5], r.box[1]) << "descent its bottom";
    EXPECT_TRUE(out.global_subrs.empty());
    ASSERT_EQ(out.fds.size(), 1u);
    EXPECT_TRUE(out.fds[0].priv.empty()) << "an empty private DICT";
    // Private has two operands, size then offset; the first is checked.
    EXPECT_EQ(out.fds[0].font.at(18)[0], 0) << "of size 0";
    ASSERT_EQ(out.charset.size(), r.glyphs.size());
    if (r.glyphs.size() == 1) {
      EXPECT_EQ(r.data[static_cast<size_t>(out.top.at(15)[0])], 0) << "empty charset";
    }
    GY_Face *sub = nullptr;
    ASSERT_EQ(GY_New_Memory_Face(source.library(), r.data.data(), static_cast<long>(r.data.size()), 0, &sub), 0);
    ASSERT_EQ(sub->num_glyphs, static_cast<int32_t>(r.glyphs.size()));
    for (size_t g = 0; g < r.glyphs.size(); ++g) {
      const outline drawn = unscaled(sub, static_cast<uint32_t>(g));
      EXPECT_EQ(drawn.advance, r.widths[g]) << "glyph " << g;
      // Point counts may differ rightly: TrueType outlines use quadratic curves, while CFF
      // charstrings have only cubic ones.
      EXPECT_EQ(drawn.contours.size(), unscaled(source.gy(), r.glyphs[g]).contours.size()) << "glyph " << g;
    }
    GY_Done_Face(sub);
  }
}

TEST(CffFallback, AllocationFailureAnywhereIsNoMemory) {
  // Tested once here, because the loop opens the font again for each attempt and does not ask
  // missing().
  SKIP_WITHOUT_FONTS(font_path(dejavu).empty());
  struct attempt {
    uint64_t fail_at;
    canvas_int_status_t status;
    bool filled;
  };
  auto each = [](canvas_scaled_font_subset_t *subset, void *closure) -> canvas_status_t {
    auto *a = static_cast<attempt *>(closure);
    canvas_cff_subset_t cff = {};
    a->status = alloc_hook::failing_at(a->fail_at, [&] { return _canvas_cff_fallback_init(&cff, "S", subset); });
    a->filled = cff.data != nullptr;
    _canvas_cff_fallback_fini(&cff);
    return CANVAS_STATUS_SUCCESS;
  };
  bool succeeded = false;
  // The same search as for the subsetter, with a higher bound. Only init runs under the failing
  // allocator; opening the font and mapping the glyphs come before it.
  for (uint64_t n = 1; n < 2000 && !succeeded; ++n) {
    // A failed glyph load leaves its scaled font in error, so every attempt has a font of its own.
    source_font source(dejavu);
    canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
    for (unsigned long g : {36ul, 68ul}) {
      canvas_scaled_font_subsets_glyph_t mapped{};
      ASSERT_EQ(_canvas_scaled_font_subsets_map_glyph(subsets, source.get(), g, nullptr, -1, &mapped),
                CANVAS_STATUS_SUCCESS);
    }
    attempt a{n, -1, false};
    ASSERT_EQ(_canvas_scaled_font_subsets_foreach_unscaled(subsets, each, &a), CANVAS_STATUS_SUCCESS);
    _canvas_scaled_font_subsets_destroy(subsets);
    if (a.status == CANVAS_STATUS_SUCCESS) {
      succeeded = true;
      EXPECT_TRUE(a.filled);
    } else {
      EXPECT_EQ(a.status, CANVAS_STATUS_NO_MEMORY) << "allocation " << n;
      EXPECT_FALSE(a.filled);
    }
  }
  EXPECT_TRUE(succeeded);
}

// ---- the pieces, on bytes made here ----

std::vector<uint8_t> encoded(int32_t v) {
  // Five bytes hold the longest form, the prefix 29 and a 32-bit value.
  unsigned char b[5];
  const size_t n = canvas_cff::encode_integer(v, b);
  return std::vector<uint8_t>(b, b + n);
}

// The values sit on the edges between forms. One byte holds v + 139 for -107 to 107. Two bytes
// reach 1131 as (250 - 247) * 256 + 255 + 108, and -1131 likewise with prefix 254. From there
// prefix 28 takes 16-bit values and 29 the rest.
TEST(CffPieces, IntegersTakeTheShortestForm) {
  const struct {
    int32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {139}},
      {107, {246}},
      {-107, {32}},
      {108, {247, 0}},
      {1131, {250, 255}},
      {-108, {251, 0}},
      {-1131, {254, 255}},
      {1132, {28, 0x04, 0x6C}},
      {-32768, {28, 0x80, 0x00}},
      {32768, {29, 0, 0, 0x80, 0}},
      {-40000, {29, 0xFF, 0xFF, 0x63, 0xC0}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encoded(c.value), c.bytes) << c.value;
    // The test decoder, written apart from the writer, reads the same value back.
    std::vector<uint8_t> dict = c.bytes;
    // A DICT operand counts only with the operator that follows it, so one is added to make the
    // bytes a whole DICT.
    dict.push_back(17);
    EXPECT_EQ(cff_decoder::parse_dict(dict.data(), dict.size()).at(17), std::vector<double>{double(c.value)});
  }
}

// INDEX offsets start at 1, so the last one is the data length plus 1. With 254 bytes it is 255
// and fits in one byte; with 255 it is 256 and needs two. The step from 65534 to 65535 does the
// same for three bytes.
TEST(CffPieces, IndexOffsetSizeFollowsTheDataLength) {
  const struct {
    size_t total;
    int off_size;
  } cases[] = {{1, 1}, {254, 1}, {255, 2}, {65534, 2}, {65535, 3}, {70000, 3}};
  for (const auto &c : cases) {
    const std::vector<uint8_t> bytes(c.total, 7);
    // Splits the total in two with the odd byte in the first: 255 gives 128 and 127. A total of 1
    // gives 1 and 0, which also covers an empty element.
    const canvas_cff::cff_element e[2] = {{bytes.data(), static_cast<uint32_t>(c.total - c.total / 2)},
                                          {bytes.data(), static_cast<uint32_t>(c.total / 2)}};
    canvas_cff::byte_array out;
    ASSERT_EQ(canvas_cff::index_write(out, e, 2), CANVAS_STATUS_SUCCESS);
    // The offset size follows the two-byte count.
    EXPECT_EQ(out[2], c.off_size) << c.total;
    const std::vector<uint8_t> written(out.begin(), out.end());
    cff_decoder::index_t index;
    ASSERT_TRUE(cff_decoder::read_index(written, 0, index));
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].second, c.total - c.total / 2);
    EXPECT_EQ(index[1].second, c.total / 2);
    EXPECT_EQ(index.end, written.size());
  }
}

// Each case breaks one rule: the count, offset size and offsets must be there in full, the size
// must be 1 to 4, the first offset 1, the offsets must not fall, and the data must lie within the
// buffer. The last case has the end offset 0xFFFFFFFF, where a 32-bit sum could wrap round and
// seem to fit.
TEST(CffPieces, IndexesThatDoNotFitAreRefused) {
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count cut", {0}},
      {"offSize missing", {0, 1}},
      {"offSize 0", {0, 1, 0, 1, 1}},
      {"offSize 5", {0, 1, 5, 0, 0, 0, 0, 1}},
      {"offsets cut", {0, 2, 1, 1, 2}},
      {"first offset not 1", {0, 1, 1, 2, 3, 'a', 'b'}},
      {"offsets fall", {0, 2, 1, 1, 3, 2, 'a', 'b'}},
      {"data past the end", {0, 1, 1, 1, 9, 'a'}},
      {"huge offset", {0, 1, 4, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto &c : cases) {
    canvas_cff::cff_index index;
    size_t position = 0;
    EXPECT_EQ(canvas_cff::index_read(index, c.bytes.data(), c.bytes.size(), position), CANVAS_INT_STATUS_UNSUPPORTED)
        << c.what;
  }
  // Three header bytes and the offsets 1, 2, 4 make six bytes, then come "a" and "bc". Reading
  // must stop at 9, in front of the "x" that belongs to what follows.
  const std::vector<uint8_t> good = {0, 2, 1, 1, 2, 4, 'a', 'b', 'c', 'x'};
  canvas_cff::cff_index index;
  size_t position = 0;
  ASSERT_EQ(canvas_cff::index_read(index, good.data(), good.size(), position), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(position, 9u);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[1].length, 2u);
  EXPECT_EQ(index[1].data[0], 'b');
}

TEST(CffPieces, DictsThatDoNotAddUpAreRefused) {
  // The first case is well formed: 139 is 0, the real's nibbles 1, a, 5, f spell 1.5 and end it, 5
  // is the operator, and 12 30 follows with no operands, which is accepted. The others end inside
  // a number or operator, use the reserved byte 255, or leave an operand with no operator after
  // it.
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    canvas_int_status_t status;
  } cases[] = {
      {"integers and a real", {139, 30, 0x1A, 0x5F, 5, 12, 30}, CANVAS_STATUS_SUCCESS},
      {"cut 28", {28, 1}, CANVAS_INT_STATUS_UNSUPPORTED},
      {"cut 29", {29, 1, 2, 3}, CANVAS_INT_STATUS_UNSUPPORTED},
      {"unended real", {30, 0x12, 0x34}, CANVAS_INT_STATUS_UNSUPPORTED},
      {"cut escape", {139, 12}, CANVAS_INT_STATUS_UNSUPPORTED},
      {"reserved byte", {255, 17}, CANVAS_INT_STATUS_UNSUPPORTED},
      {"operands without operator", {17, 139}, CANVAS_INT_STATUS_UNSUPPORTED},
      {"cut two-byte number", {247}, CANVAS_INT_STATUS_UNSUPPORTED},
  };
  for (const auto &c : cases) {
    canvas_cff::cff_dict dict;
    EXPECT_EQ(dict.read(c.bytes.data(), c.bytes.size()), c.status) << c.what;
  }
}

}  // namespace
