/*
 * Runs the TrueType subsetter on real font files and on fonts assembled in memory, and checks both
 * the record it returns and the font bytes in it. A glyph list reaches the subsetter either
 * through a collector or through a hand-filled subset. One helper then calls it, copies the result
 * out and frees the original. The bytes are split into tables for checks of their raw fields, and
 * reopened with quillet to compare outlines and advances with the source. The position of a glyph
 * in the list is its number in the new font, and most comparisons rest on that. Damaged tables and
 * failing allocations cover the refusals, while tests on real fonts skip when the font data is
 * absent.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "font_subsetters.h"
#include "scaled_font_subsets.h"
#include "support/document_fixtures.h"
#include "support/quillet_face.h"
#include "support/sfnt_tables.h"

namespace {

using canvas_doc_test::font_path;
using sfnt_test::get16;
using sfnt_test::get32;
using sfnt_test::tag;
using face = canvas_doc_test::quillet_face;

// What a subset result holds, copied out.
struct result {
  std::string base_font;
  // Fractions of the em, in the order of the subset's glyph list: an advance of 501 on a 1000-unit
  // em is 0.501.
  std::vector<double> widths;
  // These are fractions of the em too, taken from the source font as a whole and not from the
  // chosen glyphs.
  double x_min, y_min, x_max, y_max, ascent, descent;
  std::vector<uint8_t> data;
  // Byte positions in data at which it may be cut into strings; neither the start nor the end of
  // the data is listed.
  std::vector<unsigned long> string_offsets;
};

// Copies everything into containers and frees the subsetter's record before returning, so a test
// may leave early through an ASSERT without owning anything. On failure `out` is left untouched
// and there is no record to free.
canvas_int_status_t subset_into(canvas_scaled_font_subset_t *subset, result *out) {
  // The record has to start zeroed, because the failure branch takes null pointers as proof that
  // nothing was stored in it.
  canvas_truetype_subset_t r = {};
  canvas_int_status_t status = _canvas_truetype_subset_init(&r, subset);
  if (status != CANVAS_STATUS_SUCCESS) {
    // A refused subset leaves the caller's record as it was.
    EXPECT_EQ(r.base_font, nullptr);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.widths, nullptr);
    return status;
  }
  out->base_font = r.base_font;
  // The length comes from the request and not from the new font's glyph count, which also includes
  // appended components.
  out->widths.assign(r.widths, r.widths + subset->num_glyphs);
  out->x_min = r.x_min, out->y_min = r.y_min, out->x_max = r.x_max, out->y_max = r.y_max;
  out->ascent = r.ascent, out->descent = r.descent;
  out->data.assign(r.data, r.data + r.data_length);
  if (r.num_string_offsets != 0) out->string_offsets.assign(r.string_offsets, r.string_offsets + r.num_string_offsets);
  _canvas_truetype_subset_fini(&r);
  return status;
}

// The name after the subset's tag of six capitals and "+"; "(untagged)" without one.
std::string subset_name(const std::string &base_font) {
  // Checking the size first keeps index 6 in range. In "ABCDEF+Name" the plus sign is at 6 and the
  // name starts at 7; seven characters ending in "+" give an empty name.
  if (base_font.size() < 7 || base_font[6] != '+') return "(untagged)";
  for (int i = 0; i < 6; ++i)
    if (base_font[i] < 'A' || base_font[i] > 'Z') return "(untagged)";
  return base_font.substr(7);
}

// A subset of the given glyphs of any scaled font, as the collector would hand it over.
struct hand_subset {
  // Owns the list that subset.glyphs points into. It must not be resized after construction, and a
  // copy of the whole struct would still point at the first one's storage.
  std::vector<uint32_t> glyphs;
  canvas_scaled_font_subset_t subset{};
  // The default ids show up in the fallback font name, so the names test expects "CanvasFont-3-7".
  // The font is borrowed and must outlive this object.
  hand_subset(canvas_scaled_font_t *font, std::vector<uint32_t> g, unsigned font_id = 3, unsigned subset_id = 7)
      : glyphs(std::move(g)) {
    subset.scaled_font = font;
    subset.font_id = font_id;
    subset.subset_id = subset_id;
    subset.glyphs = glyphs.data();
    subset.num_glyphs = static_cast<unsigned>(glyphs.size());
    subset.is_composite = true;
  }
};

// Every glyph of the subset, opened from memory, is the source glyph it came from.
void expect_same_glyphs(const face &source, const std::vector<uint32_t> &glyphs, const result &r) {
  // A failed ASSERT in here ends this helper but not the calling test, which carries on with its
  // remaining checks.
  face subset(r.data);
  ASSERT_TRUE(subset.ok()) << "quillet refuses the subset";
  // At least as many, not equal: components that composites need are added behind the requested
  // glyphs.
  EXPECT_GE(subset.get()->num_glyphs, static_cast<long>(glyphs.size()));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // The source is asked by its own glyph number and the subset by list position. For the list
    // {0, 4, 5}, source glyph 4 is compared with subset glyph 1.
    face::glyph want = source.load(glyphs[i]), got = subset.load(static_cast<uint32_t>(i));
    ASSERT_TRUE(want.loaded && got.loaded) << "glyph " << glyphs[i];
    EXPECT_TRUE(want == got) << "glyph " << glyphs[i] << " at " << i;
    EXPECT_DOUBLE_EQ(r.widths[i], static_cast<double>(want.advance) / source.get()->units_per_EM) << i;
  }
}

// The source glyphs of `text` (UTF-32), after .notdef, in a composite collector's subset.
struct collected {
  canvas_font_face_t *font_face = nullptr;
  canvas_scaled_font_t *font = nullptr;
  canvas_scaled_font_subsets_t *subsets = nullptr;
  explicit collected(const std::string &path) {
    // Each object is released by the destructor, so the pointers handed out from here are good for
    // the lifetime of this object only.
    font_face = canvas_doc_test::face_for_file(path);
    font = canvas_doc_test::scaled_font(font_face, 12);
    subsets = _canvas_scaled_font_subsets_create_composite();
  }
  // Releases in the reverse order of creation, so the collector goes before the font it was given
  // and the font before its face.
  ~collected() {
    _canvas_scaled_font_subsets_destroy(subsets);
    canvas_scaled_font_destroy(font);
    canvas_font_face_destroy(font_face);
  }
  // A copy would make two destructors release the same three objects.
  collected(const collected &) = delete;
  collected &operator=(const collected &) = delete;
  // May be called again with a glyph already mapped. The subsetter refuses a list that names a
  // glyph twice, so the collector has to hand each one over once.
  void map(unsigned long glyph) {
    canvas_scaled_font_subsets_glyph_t g{};
    EXPECT_EQ(_canvas_scaled_font_subsets_map_glyph(subsets, font, glyph, nullptr, -1, &g), CANVAS_STATUS_SUCCESS);
  }
  // Zero is .notdef, which the callers take to mean that the font lacks the character.
  unsigned long glyph_of(uint32_t code) { return font->backend->ucs4_to_index(font, code); }
};

struct walked {
  std::vector<uint32_t> glyphs;
  result r;
  // Starts as something other than success, so a walk that never reaches the callback fails the
  // later status check instead of passing unnoticed.
  canvas_int_status_t status = -1;
};

// Returns success whatever the subsetter said, so its verdict is found in the closure's status and
// not in the result of the walk. The glyph list is copied because the comparison happens after the
// walk. A second call would overwrite the first.
canvas_status_t subset_each(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *out = static_cast<walked *>(closure);
  out->glyphs.assign(subset->glyphs, subset->glyphs + subset->num_glyphs);
  out->status = subset_into(subset, &out->r);
  return CANVAS_STATUS_SUCCESS;
}

// Every character needs a glyph in each font it is used with, as the test asserts that. The f and
// i near the end repeat earlier letters, so the collector also meets glyphs it already holds.
const char32_t kText[] = U"Hamburgefonstiv \u00C4\u00E9\u00F1\u00C5\u01FA\u1EA0fi\u2026";

TEST(TrueTypeSubset, RealFontsKeepEveryGlyph) {
  // Hinted fonts bring cvt, fpgm and prep along, ten tables in all; the CJK collection has none, seven tables.
  struct row {
    const char *relative;
    const char *name;  // the Macintosh full name without spaces
    const char32_t *text;
    bool hinted;
  } rows[] = {
      {quillet_test::kDejaVuSans, "DejaVuSans", kText, true},
      {quillet_test::kDejaVuSerif, "DejaVuSerif", kText, true},
      {quillet_test::kLiberationSans, "LiberationSans", kText, true},
      {quillet_test::kUMing, "ARPLUMingCN", U"\u6F22\u5B57\u4E2D\u6587\u3001\u6E2C\u8A66 Type", false},
  };
  // Fonts that are absent are passed over one by one; the test counts as skipped only if none was
  // found.
  int tested = 0;
  for (const row &r : rows) {
    std::string path = font_path(r.relative);
    if (path.empty()) continue;
    SCOPED_TRACE(r.relative);
    ++tested;
    collected c(path);
    for (const char32_t *p = r.text; *p; ++p) {
      ASSERT_NE(c.glyph_of(*p), 0u) << static_cast<uint32_t>(*p);
      c.map(c.glyph_of(*p));
    }
    walked w;
    ASSERT_EQ(_canvas_scaled_font_subsets_foreach_unscaled(c.subsets, subset_each, &w), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(w.status, CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(subset_name(w.r.base_font), r.name);
    sfnt_test::table_map tables = sfnt_test::read_checked(w.r.data);
    std::vector<uint32_t> want = {tag("cmap"), tag("glyf"), tag("head"), tag("hhea"),
                                  tag("hmtx"), tag("loca"), tag("maxp")};
    // Keeps the expected list in ascending tag order: "cvt " and "fpgm" belong between "cmap" and
    // "glyf", and "prep" comes last.
    if (r.hinted) want.insert(want.begin() + 1, {tag("cvt "), tag("fpgm")}), want.push_back(tag("prep"));
    std::vector<uint32_t> got;
    for (const auto &entry : tables) got.push_back(entry.first);
    EXPECT_EQ(got, want);
    // The three search fields follow from the table count. For ten tables the largest power of two
    // is 8, giving 8 * 16 = 128, log2 of 8 = 3 and 10 * 16 - 128 = 32. For seven it is 4, giving
    // 64, 2 and 112 - 64 = 48.
    EXPECT_EQ(get16(w.r.data, 6), r.hinted ? 128u : 64u);
    EXPECT_EQ(get16(w.r.data, 8), r.hinted ? 3u : 2u);
    EXPECT_EQ(get16(w.r.data, 10), r.hinted ? 32u : 48u);
    // glyf is written first, wherever the directory lists it.
    const unsigned glyf_position = r.hinted ? 3 : 1;
    // The directory starts after a 12-byte header, with 16 bytes an entry and the table's offset
    // at byte 8 of the entry. With ten tables glyf must start at 12 + 160 = 172, with seven at 12
    // + 112 = 124: the first byte behind the directory.
    EXPECT_EQ(get32(w.r.data, 12 + 16 * glyf_position + 8), 12u + 16 * static_cast<unsigned>(want.size()));
    sfnt_test::read_loca(tables);
    const unsigned n = get16(tables[tag("maxp")], 4);
    // Every glyph, appended components included, has a full metric of its own, an advance and a
    // side bearing in 4 bytes. The hmtx size below follows from that.
    EXPECT_EQ(get16(tables[tag("hhea")], 34), n);
    EXPECT_EQ(tables[tag("hmtx")].size(), 4u * n);
    face source(path);
    ASSERT_TRUE(source.ok());
    expect_same_glyphs(source, w.glyphs, w.r);
    const double em = source.get()->units_per_EM;
    EXPECT_DOUBLE_EQ(w.r.x_min, source.get()->bbox.xMin / em);
    EXPECT_DOUBLE_EQ(w.r.y_max, source.get()->bbox.yMax / em);
    EXPECT_DOUBLE_EQ(w.r.ascent, source.get()->ascender / em);
    EXPECT_DOUBLE_EQ(w.r.descent, source.get()->descender / em);
  }
  if (tested == 0) GTEST_SKIP() << "font packages not unpacked (scripts/fetch-test-data)";
}

// Every TrueType font the font packages ship: a subset of glyphs spread over the font is a sound font whose
// glyphs are the source's.
TEST(TrueTypeSubset, EveryShippedTrueTypeFontSubsetsGlyphForGlyph) {
  const char *packages[] = {"fonts-dejavu-core", "fonts-dejavu-extra", "fonts-liberation2", "fonts-lohit-deva",
                            "fonts-wine"};
  int tested = 0;
  for (const char *package : packages) {
    // With an error code given, a missing package directory yields an empty iteration instead of
    // an exception.
    std::error_code ec;
    for (const auto &entry :
         std::filesystem::recursive_directory_iterator(std::string(TEST_DATA_DIR) + "/" + package, ec)) {
      if (entry.path().extension() != ".ttf") continue;
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      ++tested;
      face source(path);
      ASSERT_TRUE(source.ok());
      collected c(path);
      const uint32_t count = static_cast<uint32_t>(source.get()->num_glyphs);
      std::vector<uint32_t> glyphs = {0};
      // Starting at 1 keeps .notdef from being listed twice, and the stride spreads the picks over
      // the font. A font of 6000 glyphs has stride 41 and takes 1, 42, 83 and so on; one of fewer
      // than 150 has stride 1 and takes them all.
      for (uint32_t g = 1; g < count && glyphs.size() < 150; g += 1 + count / 150) glyphs.push_back(g);
      hand_subset s(c.font, glyphs);
      result r;
      ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
      sfnt_test::read_loca(sfnt_test::read_checked(r.data));
      expect_same_glyphs(source, glyphs, r);
    }
  }
  if (tested == 0) GTEST_SKIP() << "font packages not unpacked (scripts/fetch-test-data)";
}

// The tables of a real font, read through quillet, to serve from memory as they are or changed.
sfnt_test::table_map tables_of(GY_Face *face) {
  sfnt_test::table_map tables;
  for (const char *name : {"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "prep"}) {
    const uint32_t t = GY_MAKE_TAG(name[0], name[1], name[2], name[3]);
    // A length of zero with no buffer asks for the table's size. A table that cannot be found is
    // left out of the map, so it stays distinct from one that is present but empty.
    unsigned long length = 0;
    if (GY_Load_Sfnt_Table(face, t, 0, nullptr, &length) != 0) continue;
    std::vector<uint8_t> bytes(length);
    if (length != 0) {
      EXPECT_EQ(GY_Load_Sfnt_Table(face, t, 0, bytes.data(), &length), 0);
    }
    tables[t] = bytes;
  }
  return tables;
}

// loca and hmtx are held whole or read entry by entry as the glyph data the subset copies weighs: glyf
// grown by unused bytes at its end turns the one way into the other, and the subset stays byte for byte.
TEST(TrueTypeSubset, TablesHeldWholeOrReadInPiecesGiveTheSameFont) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  face source(path);
  ASSERT_TRUE(source.ok());
  sfnt_test::table_map tables = tables_of(source.get());
  sfnt_test::table_map grown = tables;
  // Adds 8 MiB of zeros behind the last glyph. loca is unchanged, so no glyph reaches into them;
  // only the weight of glyf differs.
  grown[tag("glyf")].resize(grown[tag("glyf")].size() + (8 << 20));
  for (unsigned count : {3u, 25u, 400u}) {
    SCOPED_TRACE(count);
    std::vector<uint32_t> glyphs = {0};
    // Steps of 13 from glyph 30 give distinct glyphs, as the subsetter requires: 30, 43, 56 and so
    // on, up to 5204 for the count of 400.
    for (uint32_t g = 0; glyphs.size() < count; g += 13) glyphs.push_back(30 + g);
    sfnt_test::fake_font plain(tables), padded(grown);
    // Both subsets use the same ids and the same list, so the tables behind them are the only
    // difference that could reach the output.
    hand_subset a(&plain.base, glyphs), b(&padded.base, glyphs);
    result ra, rb;
    ASSERT_EQ(subset_into(&a.subset, &ra), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(subset_into(&b.subset, &rb), CANVAS_STATUS_SUCCESS);
    EXPECT_TRUE(ra.data == rb.data);
    EXPECT_EQ(ra.widths, rb.widths);
    expect_same_glyphs(source, glyphs, ra);
  }
}

// A real font's tables cut short at many lengths: each cut is refused or, where the subset needs none of
// what was cut, gives a sound font; never a read past what is there.
TEST(TrueTypeSubset, TablesCutShortAreRefusedOrUnneeded) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  face source(path);
  ASSERT_TRUE(source.ok());
  const sfnt_test::table_map tables = tables_of(source.get());
  const std::vector<uint32_t> glyphs = {0, 36, 37, 98, 129, 600};  // A B, and composites among them
  int refused = 0;
  for (const auto &[t, bytes] : tables) {
    for (size_t cut : {size_t{0}, size_t{1}, size_t{5}, size_t{31}, size_t{53}, bytes.size() / 2, bytes.size() - 1}) {
      // Skips cuts that would not shorten the table, since resize would lengthen it with zeros. It
      // also covers an empty table, where size() - 1 wraps round to the largest size_t.
      if (cut >= bytes.size()) continue;
      SCOPED_TRACE(std::to_string(t) + " cut at " + std::to_string(cut));
      sfnt_test::table_map damaged = tables;
      damaged[t].resize(cut);
      sfnt_test::fake_font font(damaged);
      hand_subset s(&font.base, glyphs);
      result r;
      canvas_int_status_t status = subset_into(&s.subset, &r);
      // This is the one refusal accepted. Any other failure status falls through to the assertion
      // below.
      if (status == CANVAS_INT_STATUS_UNSUPPORTED) {
        ++refused;
        continue;
      }
      ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
      sfnt_test::read_loca(sfnt_test::read_checked(r.data));
    }
  }
  // Keeps the test from passing when hardly any cut is noticed. Up to eleven tables with up to
  // seven cuts each make at most 77 cases.
  EXPECT_GT(refused, 20);
}

// Whether a source glyph is composite, from its own glyf data.
bool is_composite(GY_Face *face, uint32_t glyph) {
  unsigned long loca_length = 0;
  GY_Load_Sfnt_Table(face, tag("loca"), 0, nullptr, &loca_length);
  uint8_t entry[4];
  unsigned long four = 4;
  if (GY_Load_Sfnt_Table(face, tag("loca"), 4l * glyph, entry, &four) != 0) return false;
  // Font data is big-endian, so the first byte is the highest.
  uint32_t at = static_cast<uint32_t>(entry[0]) << 24 | entry[1] << 16 | entry[2] << 8 | entry[3];
  uint8_t contours[2];
  unsigned long two = 2;
  if (GY_Load_Sfnt_Table(face, tag("glyf"), at, contours, &two) != 0) return false;
  // The count is a signed 16-bit number and composites store a negative one, so the top bit of its
  // first byte decides: FF FF is -1, a composite.
  return (contours[0] & 0x80) != 0;
}

TEST(TrueTypeSubset, CompositeComponentsComeAfterTheSubset) {
  const char *fonts[] = {quillet_test::kDejaVuSans, quillet_test::kLiberationSans};
  for (const char *relative : fonts) {
    std::string path = font_path(relative);
    if (path.empty()) continue;
    SCOPED_TRACE(relative);
    collected c(path);
    face source(path);
    ASSERT_TRUE(source.ok());
    std::vector<uint32_t> glyphs = {0};
    for (char32_t code : {U'\u00C5', U'\u00E9', U'\u01FA'}) {
      unsigned long g = c.glyph_of(code);
      ASSERT_NE(g, 0u);
      // Only composites are kept, so the loop over the output can demand a negative contour count
      // at every position after .notdef.
      if (is_composite(source.get(), static_cast<uint32_t>(g))) glyphs.push_back(static_cast<uint32_t>(g));
    }
    ASSERT_GE(glyphs.size(), 2u) << "no composite glyphs found";
    hand_subset s(c.font, glyphs);
    result r;
    ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
    sfnt_test::table_map tables = sfnt_test::read_checked(r.data);
    std::vector<uint32_t> loca = sfnt_test::read_loca(tables);
    const unsigned n = get16(tables[tag("maxp")], 4);
    EXPECT_GT(n, glyphs.size()) << "components appended";
    EXPECT_EQ(r.widths.size(), glyphs.size()) << "the widths are the subset's only";
    // Each composite's components point past the subset's own glyphs or at them, never at source indices.
    const std::vector<uint8_t> &glyf = tables[tag("glyf")];
    for (size_t i = 1; i < glyphs.size(); ++i) {
      size_t at = loca[i];
      ASSERT_LT(static_cast<int16_t>(get16(glyf, at)), 0);
      // Steps over the glyph header: the contour count and four bounding-box values, 2 bytes each.
      // The first component record follows.
      at += 10;
      for (;;) {
        uint16_t flags = get16(glyf, at);
        // An index left in the source's numbering would usually be far above the count of this
        // small font.
        EXPECT_LT(get16(glyf, at + 2), n);
        // A record is flags and glyph index (4 bytes), then two arguments, as words if bit 0 is
        // set and else as bytes, then an optional transform: one scale (2 bytes), separate x and y
        // scales (4) or a 2x2 matrix (8). Flags 0x0021 thus give 4 + 4 + 0 = 8 bytes.
        at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
        // Bit 0x20 says that another component record follows; without it the list ends here.
        if (!(flags & 0x20)) break;
      }
    }
    expect_same_glyphs(source, glyphs, r);
  }
}

TEST(TrueTypeSubset, DirectoryHasSevenOrTenTables) {
  std::vector<std::vector<uint8_t>> glyphs = {sfnt_test::simple_glyph({{0, 0}, {100, 0}, {100, 100}}),
                                              sfnt_test::simple_glyph({{10, 10}, {200, 10}, {10, 300}})};
  struct row {
    bool hinting;
    unsigned tables, search_range, entry_selector, range_shift, glyf_position;
  } rows[] = {{false, 7, 64, 2, 48, 1}, {true, 10, 128, 3, 32, 3}};
  for (const row &w : rows) {
    sfnt_test::font_spec spec;
    spec.glyphs = glyphs;
    spec.hinting_tables = w.hinting;
    sfnt_test::fake_font font(sfnt_test::make_font(spec));
    hand_subset s(&font.base, {0, 1});
    result r;
    ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
    sfnt_test::table_map tables = sfnt_test::read_checked(r.data);
    EXPECT_EQ(get16(r.data, 4), w.tables);
    EXPECT_EQ(get16(r.data, 6), w.search_range);
    EXPECT_EQ(get16(r.data, 8), w.entry_selector);
    EXPECT_EQ(get16(r.data, 10), w.range_shift);
    // The position is the rank of glyf among the sorted tags: behind cmap alone, or behind cmap,
    // cvt and fpgm.
    EXPECT_EQ(get32(r.data, 12 + 16 * w.glyf_position), tag("glyf"));
    if (w.hinting) {
      for (uint32_t t : {tag("cvt "), tag("fpgm"), tag("prep")}) EXPECT_EQ(tables[t], font.tables[t]) << "copied";
    }
    // The made font gives its glyphs advances of 500 and 501 on a 1000-unit em. Differing advances
    // let the tests tell glyphs apart even when their outlines match.
    EXPECT_EQ(r.widths, (std::vector<double>{0.5, 0.501}));
    EXPECT_DOUBLE_EQ(r.x_min, -0.05);
    EXPECT_DOUBLE_EQ(r.y_min, -0.2);
    EXPECT_DOUBLE_EQ(r.ascent, 0.8);
    EXPECT_DOUBLE_EQ(r.descent, -0.2);
    face subset(r.data);
    ASSERT_TRUE(subset.ok());
    face::glyph g = subset.load(1);
    EXPECT_EQ(g.points, (std::vector<long>{10, 10, 200, 10, 10, 300}));
    EXPECT_EQ(g.advance, 501);
  }
}

// Composites of composites in a made font: every level's components come along, renumbered, and quillet
// draws each subset glyph as it draws the source's.
TEST(TrueTypeSubset, NestedCompositesBringEveryLevel) {
  sfnt_test::font_spec spec;
  // Glyph 3 is built from 1 and 2, and glyph 4 from 3 and 2, each entry giving a component and its
  // x and y offset. Reaching glyph 1 from glyph 4 therefore takes two levels.
  spec.glyphs = {sfnt_test::simple_glyph({{0, 0}, {100, 0}, {100, 100}}),
                 sfnt_test::simple_glyph({{10, 10}, {60, 10}, {35, 80}}),
                 sfnt_test::simple_glyph({{0, 0}, {20, 0}, {20, 20}, {0, 20}}),
                 sfnt_test::composite_glyph({{1, 0, 0}, {2, 70, 90}}),
                 sfnt_test::composite_glyph({{3, 5, 0}, {2, -30, -40}}),
                 sfnt_test::simple_glyph({{3, 3}, {9, 3}, {6, 9}})};
  spec.hinting_tables = true;
  const sfnt_test::table_map tables = sfnt_test::make_font(spec);
  // One set of tables serves twice: as a file for quillet, which gives the reference outlines, and
  // behind the fake font that the subsetter reads.
  const std::vector<uint8_t> file = sfnt_test::build(tables);
  sfnt_test::read_checked(file);
  face source(file);
  ASSERT_TRUE(source.ok());
  sfnt_test::fake_font font(tables);
  // Glyph 5 comes after the composite on purpose of numbering: requested glyphs keep their places
  // 0 to 2, so components found while copying glyph 4 must be numbered from 3 on.
  const std::vector<uint32_t> glyphs = {0, 4, 5};
  hand_subset s(&font.base, glyphs);
  result r;
  ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
  sfnt_test::table_map out = sfnt_test::read_checked(r.data);
  // 4 needs 3 and 2, and 3 needs 1 and 2: glyphs 3, 2 and 1 follow the subset's three, in order of first use.
  EXPECT_EQ(get16(out[tag("maxp")], 4), 6u);
  std::vector<uint32_t> loca = sfnt_test::read_loca(out);
  const std::vector<uint8_t> &glyf = out[tag("glyf")];
  // The first component's index lies 10 bytes of header and 2 of flags into the glyph. The first
  // record is 8 bytes long because its arguments are words, so the second index is at 10 + 8 + 2.
  EXPECT_EQ(get16(glyf, loca[1] + 12), 3u) << "source 3 is new 3";
  EXPECT_EQ(get16(glyf, loca[1] + 10 + 8 + 2), 4u) << "source 2 is new 4";
  EXPECT_EQ(get16(glyf, loca[3] + 12), 5u) << "source 1 is new 5";
  expect_same_glyphs(source, glyphs, r);
  face subset(r.data);
  // The comparison above covers the requested glyphs only. Source glyph 3 was appended as number
  // 3, so here the same number fits both fonts.
  EXPECT_TRUE(source.load(3) == subset.load(3));
}

TEST(TrueTypeSubset, TheFixedCmapMapsBothRanges) {
  std::vector<std::vector<uint8_t>> glyphs(3, sfnt_test::simple_glyph({{0, 0}, {100, 0}, {100, 100}}));
  sfnt_test::font_spec spec;
  spec.glyphs = glyphs;
  sfnt_test::fake_font font(sfnt_test::make_font(spec));
  // The order differs from the source's, so a map to source numbers would show. The outlines are
  // all alike; the advance of 502 is what identifies source glyph 2.
  hand_subset s(&font.base, {0, 2, 1});
  result r;
  ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
  face subset(r.data);
  ASSERT_TRUE(subset.ok());
  ASSERT_EQ(GY_Select_Charmap(subset.get(), GY_ENCODING_MS_SYMBOL), 0);
  // Codes in the symbol range count up from U+F000 in step with the new glyph numbers: U+F001
  // leads to glyph 1, which holds source glyph 2.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(GY_Get_Char_Index(subset.get(), 0xF000 + i), i);
  EXPECT_EQ(subset.load(1).advance, 502) << "glyph 2 of the source is glyph 1 of the subset";
}

// A short-loca font whose glyphs are 2 bytes off the 4-byte grid: the padded copy outgrows the short form.
TEST(TrueTypeSubset, LongLocaWhenTheGlyphDataOutgrowsTheShortForm) {
  struct row {
    unsigned glyphs;
    bool long_form;
  } rows[] = {{100, false}, {975, true}};
  for (const row &w : rows) {
    sfnt_test::font_spec spec;
    for (unsigned g = 0; g < w.glyphs; ++g) {
      std::vector<std::pair<int, int>> points;
      // The glyph's number is worked into its coordinates, so a wrong offset that lands on a
      // neighbouring glyph is caught below.
      for (int i = 0; i < 24; ++i) points.push_back({static_cast<int>(g) + 7 * i, 13 * i - static_cast<int>(g % 50)});
      spec.glyphs.push_back(sfnt_test::simple_glyph(points));
      // Two bytes over a multiple of 4 mean that padding adds exactly 2 bytes to every glyph.
      ASSERT_EQ(spec.glyphs.back().size() % 4, 2u);
    }
    sfnt_test::fake_font font(sfnt_test::make_font(spec));
    // Short loca stores half the offset in 16 bits, so it reaches 65535 * 2 = 131070 bytes. With
    // 134-byte glyphs, for example, 975 of them take 130650 and fit, but padded to 136 they take
    // 132600 and do not.
    ASSERT_LE(font.tables[tag("glyf")].size(), 131070u);
    std::vector<uint32_t> all;
    for (unsigned g = 0; g < w.glyphs; ++g) all.push_back(g);
    hand_subset s(&font.base, all);
    result r;
    ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
    sfnt_test::table_map tables = sfnt_test::read_checked(r.data);
    // Byte 50 of head names the loca form: 0 for 2-byte entries, 1 for 4-byte ones.
    EXPECT_EQ(get16(tables[tag("head")], 50), w.long_form ? 1u : 0u);
    sfnt_test::read_loca(tables);
    face subset(r.data);
    ASSERT_TRUE(subset.ok());
    for (unsigned g = 0; g < w.glyphs; g += 37) {
      face::glyph got = subset.load(g);
      ASSERT_EQ(got.points.size(), 48u) << g;
      // Points are flat x, y pairs, so 24 of them fill 48 numbers and the last, i = 23, is at 46
      // and 47.
      EXPECT_EQ(got.points[46], static_cast<long>(g) + 7 * 23) << g;
      EXPECT_EQ(got.points[47], 13 * 23 - static_cast<long>(g % 50)) << g;
    }
  }
}

TEST(TrueTypeSubset, StringOffsetsCutAtGlyphOrTableStarts) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  collected c(path);
  std::vector<uint32_t> glyphs;
  for (uint32_t g = 0; g < 2000; ++g) glyphs.push_back(g);
  hand_subset s(c.font, glyphs);
  result r;
  ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
  // Makes the test meaningful: pieces of at most 65534 bytes cover 196602 in three, so more than
  // 196605 bytes need at least three cuts.
  ASSERT_GT(r.data.size(), 3 * 65535u);
  sfnt_test::table_map tables = sfnt_test::read_checked(r.data);
  std::vector<uint32_t> loca = sfnt_test::read_loca(tables);
  std::vector<unsigned long> starts;
  const unsigned n = get16(r.data, 4);
  uint32_t glyf_at = 0;
  for (unsigned i = 0; i < n; ++i) {
    starts.push_back(get32(r.data, 12 + 16 * i + 8));
    if (get32(r.data, 12 + 16 * i) == tag("glyf")) glyf_at = get32(r.data, 12 + 16 * i + 8);
  }
  // loca counts from the start of glyf, while the string offsets count from the start of the font.
  for (uint32_t offset : loca) starts.push_back(glyf_at + offset);
  ASSERT_FALSE(r.string_offsets.empty());
  // Starting at 0 measures the first piece from the start of the font, and also rules out an
  // offset of 0, which would make an empty piece.
  unsigned long previous = 0;
  for (unsigned long offset : r.string_offsets) {
    EXPECT_NE(std::find(starts.begin(), starts.end(), offset), starts.end()) << offset;
    EXPECT_GT(offset, previous);
    EXPECT_LE(offset - previous, 65534u);
    previous = offset;
  }
  // The last piece has no offset at its end, so the loop does not measure it.
  EXPECT_LE(r.data.size() - previous, 65534u);
}

// Subsets of tens of thousands of glyphs: the fixed cmap stays within its formats' 16-bit fields.
TEST(TrueTypeSubset, LargeSubsetsKeepAValidCmap) {
  sfnt_test::font_spec spec;
  // Too many for a symbol range starting at 0xF000 to cover, as 16-bit codes leave room for 4096
  // there.
  spec.glyphs.resize(33000);  // empty glyphs but the first
  spec.glyphs[0] = sfnt_test::simple_glyph({{0, 0}, {100, 0}, {100, 100}});
  sfnt_test::fake_font font(sfnt_test::make_font(spec));
  std::vector<uint32_t> glyphs;
  for (uint32_t g = 0; g < 33000; ++g) glyphs.push_back(g);
  hand_subset s(&font.base, glyphs);
  result r;
  ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
  sfnt_test::table_map tables = sfnt_test::read_checked(r.data);
  const std::vector<uint8_t> &cmap = tables[tag("cmap")];
  // The cmap header takes 4 bytes and each encoding record 8, with the subtable offset in its last
  // 4. Two records end at 4 + 2 * 8 = 20, where the first subtable begins.
  ASSERT_EQ(get32(cmap, 4 + 4), 20u);
  // Format 4: each segment starts at or before its end, the ends ascend to 0xFFFF.
  const size_t format4 = 20, segments = get16(cmap, format4 + 6) / 2;
  ASSERT_EQ(segments, 2u);
  for (size_t i = 0; i < segments; ++i) {
    // Ends start at byte 14 of the subtable, and starts follow them after 2 bytes of padding. An
    // end computed as 0xF000 + 33000 - 1 = 94439 would wrap to 28903 in 16 bits and fall below its
    // start.
    EXPECT_LE(get16(cmap, format4 + 16 + 2 * segments + 2 * i), get16(cmap, format4 + 14 + 2 * i)) << i;
    if (i > 0) {
      EXPECT_LT(get16(cmap, format4 + 14 + 2 * i - 2), get16(cmap, format4 + 14 + 2 * i));
    }
  }
  EXPECT_EQ(get16(cmap, format4 + 14 + 2 * segments - 2), 0xFFFFu);
  // Format 6: its 16-bit length is its size.
  const uint32_t format6 = get32(cmap, 4 + 8 + 4);
  EXPECT_EQ(get16(cmap, format6), 6u);
  EXPECT_EQ(format6 + get16(cmap, format6 + 2), cmap.size());
  // Ten bytes of fixed fields, then 2 for each glyph number listed.
  EXPECT_EQ(get16(cmap, format6 + 2), 10u + 2u * get16(cmap, format6 + 8));
  face subset(r.data);
  ASSERT_TRUE(subset.ok());
  EXPECT_EQ(subset.get()->num_glyphs, 33000);
  ASSERT_EQ(GY_Select_Charmap(subset.get(), GY_ENCODING_MS_SYMBOL), 0);
  // 0xF000 + 4000 is 0xFFA0, close to the upper end of the 16-bit range.
  EXPECT_EQ(GY_Get_Char_Index(subset.get(), 0xF000 + 4000), 4000u);
}

TEST(TrueTypeSubset, NamesComeFromTheMacintoshFullName) {
  struct row {
    std::string full_name;
    const char *want;
  } rows[] = {{"Test Font Bold", "TestFontBold"}, {"", "CanvasFont-3-7"}, {"   ", "CanvasFont-3-7"}};
  // Spaces are dropped from the name. When nothing remains, the name is built from the font id and
  // subset id, here the defaults 3 and 7 of hand_subset.
  for (const row &w : rows) {
    sfnt_test::font_spec spec;
    spec.glyphs = {sfnt_test::simple_glyph({{0, 0}, {100, 0}, {100, 100}})};
    spec.full_name = w.full_name;
    sfnt_test::fake_font font(sfnt_test::make_font(spec));
    hand_subset s(&font.base, {0});
    result r;
    ASSERT_EQ(subset_into(&s.subset, &r), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(subset_name(r.base_font), w.want);
  }
}

// Fonts that do not add up are refused, so that the back end embeds the subset another way.
TEST(TrueTypeSubset, FontsThatDoNotAddUpAreUnsupported) {
  using sfnt_test::set16;
  // Three glyphs, then none or hundreds of empty ones: the subsetter holds the small loca and hmtx of the
  // first whole and reads those of the second, large next to its glyph data, entry by entry.
  auto base = [](bool padded) {
    sfnt_test::font_spec spec;
    spec.glyphs = {sfnt_test::simple_glyph({{0, 0}, {100, 0}, {100, 100}}), sfnt_test::composite_glyph({{0, 5, 5}}),
                   sfnt_test::simple_glyph({{1, 1}, {50, 0}, {9, 9}})};
    // The added glyphs are empty, so loca and hmtx grow while the glyph data does not.
    if (padded) spec.glyphs.resize(600);
    spec.full_name = "Base";
    return sfnt_test::make_font(spec);
  };
  // A row's glyph list must touch what it damages, or the subset may not need it. Short loca has 2
  // bytes an entry in units of 2 bytes: byte 4 is entry 2, the end of glyph 1, and byte 6 is the
  // end of glyph 2. So "loca past glyf" asks for glyph 2, whose end becomes 0x7000 * 2 = 57344.
  struct row {
    const char *what;
    void (*damage)(sfnt_test::table_map &);
    std::vector<uint32_t> glyphs;
  } rows[] = {
      {"sound", [](sfnt_test::table_map &) {}, {0, 1}},
      {"glyph past the font", [](sfnt_test::table_map &) {}, {0, 0xFFF0}},
      {"glyph twice", [](sfnt_test::table_map &) {}, {0, 2, 2}},
      {"no glyphs", [](sfnt_test::table_map &) {}, {}},
      {"loca backwards", [](sfnt_test::table_map &t) { set16(t[tag("loca")], 4, 1); }, {0, 1}},
      {"loca past glyf", [](sfnt_test::table_map &t) { set16(t[tag("loca")], 6, 0x7000); }, {0, 2}},
      {"loca short", [](sfnt_test::table_map &t) { t[tag("loca")].resize(6); }, {0}},
      {"two-byte glyph",
       [](sfnt_test::table_map &t) { set16(t[tag("loca")], 4, get16(t[tag("loca")], 2) + 1); },
       {0, 1}},
      {"component past the font",
       [](sfnt_test::table_map &t) { set16(t[tag("glyf")], get16(t[tag("loca")], 2) * 2 + 12, 0xFFF0); },
       {0, 1}},
      {"component cut short",
       [](sfnt_test::table_map &t) {
         auto &loca = t[tag("loca")];
         // Seven units are 14 bytes: 10 of header and 4 for the component's flags and index.
         set16(loca, 4, get16(loca, 2) + 7);  // 14 bytes: the component's word arguments are missing
       },
       {0, 1}},
      {"name record past the table", [](sfnt_test::table_map &t) { set16(t[tag("name")], 6 + 12 + 10, 400); }, {0}},
      {"no long metrics", [](sfnt_test::table_map &t) { set16(t[tag("hhea")], 34, 0); }, {0}},
      {"metrics past hmtx", [](sfnt_test::table_map &t) { t[tag("hmtx")].resize(4); }, {0, 2}},
      {"no head", [](sfnt_test::table_map &t) { t.erase(tag("head")); }, {0}},
      {"short maxp", [](sfnt_test::table_map &t) { t[tag("maxp")].resize(6); }, {0}},
      {"no glyf", [](sfnt_test::table_map &t) { t.erase(tag("glyf")); }, {0}},
  };
  for (bool padded : {false, true})
    for (const row &w : rows) {
      SCOPED_TRACE(std::string(w.what) + (padded ? ", padded" : ""));
      sfnt_test::table_map tables = base(padded);
      w.damage(tables);
      sfnt_test::fake_font font(tables);
      hand_subset s(&font.base, w.glyphs);
      result r;
      // The undamaged row is the control: it shows that the base font itself is accepted, so the
      // refusals come from the damage or the glyph list.
      EXPECT_EQ(subset_into(&s.subset, &r), std::string(w.what) == "sound"
                                                ? canvas_int_status_t{CANVAS_STATUS_SUCCESS}
                                                : canvas_int_status_t{CANVAS_INT_STATUS_UNSUPPORTED});
    }
}

TEST(TrueTypeSubset, AFontWithoutTheLoaderIsUnsupported) {
  canvas_scaled_font_t font{};
  // Value-initialised, so its function pointers are null. The subsetter has to notice this and
  // refuse instead of calling through them.
  canvas_scaled_font_backend_t backend{};
  font.backend = &backend;
  hand_subset s(&font, {0});
  result r;
  EXPECT_EQ(subset_into(&s.subset, &r), CANVAS_INT_STATUS_UNSUPPORTED);
}

TEST(TrueTypeSubset, RunningOutOfMemoryAtEveryAllocation) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  collected c(path);
  std::vector<uint32_t> few = {0};
  for (char32_t code : {U'A', U'\u00C5', U'\u01FA', U'z'}) few.push_back(static_cast<uint32_t>(c.glyph_of(code)));
  // Many glyphs, so that the output grows several times and the font's loca and hmtx are read whole.
  std::vector<uint32_t> many = few;
  // Glyphs already in the list are passed over, since a duplicate would be refused before the
  // allocations under test.
  for (uint32_t g = 100; g < 400; ++g)
    if (std::find(many.begin(), many.end(), g) == many.end()) many.push_back(g);
  for (const std::vector<uint32_t> &glyphs : {few, many}) {
    SCOPED_TRACE(glyphs.size());
    hand_subset s(c.font, glyphs);
    result good;
    // An undisturbed run gives the bytes that the run after all the failures must reproduce.
    ASSERT_EQ(subset_into(&s.subset, &good), CANVAS_STATUS_SUCCESS);
    uint64_t n = 1;
    // Moves the failure one allocation further each round. The loop ends when the call makes fewer
    // than n allocations, so that none fails and it succeeds.
    for (;; ++n) {
      canvas_truetype_subset_t r = {};
      canvas_int_status_t status = alloc_hook::failing_at(n,
                                                          [&] { return _canvas_truetype_subset_init(&r, &s.subset); });
      if (status == CANVAS_STATUS_SUCCESS) {
        EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.data_length), good.data);
        _canvas_truetype_subset_fini(&r);
        break;
      }
      EXPECT_EQ(status, CANVAS_STATUS_NO_MEMORY) << n;
      // A failed call must leave nothing in the record, as this loop frees it only after success.
      EXPECT_EQ(r.data, nullptr);
    }
    // At least five rounds must have failed. If the hook never took effect, the first round would
    // succeed and n would stay at 1.
    EXPECT_GT(n, 5u);
  }
}

}  // namespace
