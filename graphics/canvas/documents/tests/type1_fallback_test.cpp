/*
 * Hands hand-made glyph subsets to the Type 1 and Type 2 fallback writers, then checks what comes
 * out against the source font or against numbers worked out by hand. A subset_of supplies the
 * input, type1_result or type2_result holds the output and frees it, and the bytes go back through
 * quillet, the test-side reader or the charstring tokenizer. Outlines and advances are compared
 * per subset index, which is not the source glyph number when the subset skips glyphs. The last
 * test makes allocations fail in turn to see how the writers report it.
 */
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "memory_faces.h"
#include "support/charstrings.h"
#include "support/document_fixtures.h"
#include "t1_reader.h"
#include "type1_fallback.h"

namespace {

using namespace canvas_doc_test;

constexpr const char *kNimbusSans = "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// A canvas font of a face and a subset of its glyphs made by hand, as the collector hands subsets over.
class subset_of {
 public:
  // Takes over the caller's face: the destructor destroys it, so the caller must not destroy it as
  // well.
  subset_of(canvas_font_face_t *face, std::vector<uint32_t> glyphs) : face_(face), glyphs_(std::move(glyphs)) {
    font_ = scaled_font(face_, 12);
    record_.scaled_font = font_;
    record_.font_id = 3;
    record_.subset_id = 1;
    // The record only points into glyphs_, so that vector must keep its size and storage for as
    // long as the record is in use.
    record_.glyphs = glyphs_.data();
    record_.num_glyphs = static_cast<unsigned int>(glyphs_.size());
  }
  // The scaled font goes before the face it was made from, the reverse of the order in which they
  // were set up.
  ~subset_of() {
    canvas_scaled_font_destroy(font_);
    canvas_font_face_destroy(face_);
  }
  // A copy would destroy the same font and face twice, and its record would still point at the
  // first object's glyph vector.
  subset_of(const subset_of &) = delete;
  subset_of &operator=(const subset_of &) = delete;
  // The pointer is not const because a test may fill in further fields, as the glyph name test
  // does with glyph_names.
  canvas_scaled_font_subset_t *get() { return &record_; }
  const std::vector<uint32_t> &glyphs() const { return glyphs_; }

 private:
  canvas_font_face_t *face_;
  std::vector<uint32_t> glyphs_;
  canvas_scaled_font_t *font_ = nullptr;
  canvas_scaled_font_subset_t record_ = {};
};

// Starts zeroed and is finished by the destructor, so cleanup also runs when init fails or an
// ASSERT leaves the test early.
struct type1_result {
  canvas_type1_subset_t r = {};
  ~type1_result() { _canvas_type1_fallback_fini(&r); }
  std::vector<uint8_t> bytes() const {
    // Header, data and trailer lie one after another in a single buffer, so the sum of the three
    // lengths is the size of the whole program.
    return std::vector<uint8_t>(r.data, r.data + r.header_length + r.data_length + r.trailer_length);
  }
  std::string text() const { return std::string(r.data, r.header_length + r.data_length + r.trailer_length); }
};

struct type2_result {
  canvas_type2_charstrings_t r = {};
  ~type2_result() { _canvas_type2_charstrings_fini(&r); }
  // The charstrings are an array of byte arrays: the first lookup finds the inner array for subset
  // index i, the second the address of its first byte. The bytes are copied, so the vector stays
  // valid after the result is finished.
  std::vector<uint8_t> charstring(unsigned int i) {
    auto *cs = static_cast<canvas_array_t *>(_canvas_array_index(&r.charstrings, i));
    auto *bytes = static_cast<const uint8_t *>(_canvas_array_index(cs, 0));
    return std::vector<uint8_t>(bytes, bytes + _canvas_array_num_elements(cs));
  }
};

// A glyph as quillet loads it unscaled: contours and advance in font units.
struct loaded_glyph {
  contours outline;
  long advance = 0;
};

// Leaves the glyph in the face's slot, where a caller can still read it until the next load on
// that face replaces it.
loaded_glyph load(GY_Face *face, uint32_t glyph) {
  loaded_glyph g;
  // EXPECT is used because ASSERT returns without a value, which a function with a result does not
  // allow.
  EXPECT_EQ(GY_Load_Glyph(face, glyph, GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING | GY_LOAD_NO_BITMAP), 0) << glyph;
  g.outline = from_outline(face->glyph->outline);
  g.advance = face->glyph->metrics.horiAdvance;
  return g;
}

// The glyph that subset index i has in a fallback font: the program names them .notdef and g<i>.
uint32_t fallback_glyph(GY_Face *face, unsigned int i) {
  // Looking glyphs up by name avoids relying on how quillet numbers them. Index 5, for example, is
  // sought as "g5", whatever the source glyph was.
  std::string name = i == 0 ? ".notdef" : "g" + std::to_string(i);
  return GY_Get_Name_Index(face, name.c_str());
}

std::vector<uint32_t> first_glyphs(uint32_t count) {
  std::vector<uint32_t> glyphs(count);
  for (uint32_t i = 0; i < count; ++i) glyphs[i] = i;
  return glyphs;
}

// The source font opened by quillet on its own.
struct source_font {
  quillet_test::MemoryLibrary lib;
  GY_Face *face = nullptr;
  // A constructor cannot use ASSERT, so a failed open leaves face null and the tests check for
  // that before they use it.
  explicit source_font(const std::string &path) { EXPECT_EQ(lib.open(quillet_test::read_file(path), &face), 0); }
  // The destructor body runs before the members are destroyed, so the face is closed while its
  // library still exists.
  ~source_font() {
    if (face != nullptr) GY_Done_Face(face);
  }
};

// A Type 1 font through the fallback, in both eexec forms, opened by quillet and read by the test-side reader:
// every glyph's unscaled outline and advance are the source's (a 1000-unit Type 1 font draws exactly).
TEST(Type1Fallback, EveryGlyphOfAType1FontComesBackAsItWas) {
  std::string path = font_path(kNimbusSans);
  SKIP_WITHOUT_FONTS(path.empty());
  source_font source(path);
  ASSERT_NE(source.face, nullptr);
  // Capped at 256 glyphs, the number of codes that a one-byte encoding can reach.
  subset_of subset(face_for_file(path), first_glyphs(std::min<uint32_t>(256, uint32_t(source.face->num_glyphs))));
  for (bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "hex" : "binary");
    type1_result font;
    ASSERT_EQ(hex ? _canvas_type1_fallback_init_hex(&font.r, "CanvasFont-3-1", subset.get())
                  : _canvas_type1_fallback_init_binary(&font.r, "CanvasFont-3-1", subset.get()),
              CANVAS_STATUS_SUCCESS);
    quillet_test::MemoryLibrary lib;
    GY_Face *face = nullptr;
    ASSERT_EQ(lib.open(font.bytes(), &face), 0);
    // The program must hold exactly the subset's glyphs, with none added and none dropped.
    EXPECT_EQ(face->num_glyphs, int32_t(subset.glyphs().size()));
    t1_test::Program program;
    ASSERT_EQ(t1_test::read_program(font.bytes(), program), "");
    EXPECT_EQ(program.font_name, "CanvasFont-3-1");
    ASSERT_EQ(program.charstrings.size(), subset.glyphs().size());
    for (unsigned int i = 0; i < subset.glyphs().size(); ++i) {
      SCOPED_TRACE(i);
      loaded_glyph want = load(source.face, subset.glyphs()[i]);
      loaded_glyph got = load(face, fallback_glyph(face, i));
      EXPECT_EQ(got.outline, want.outline);
      EXPECT_EQ(got.advance, want.advance);
      // The widths are indexed by subset position and, for this 1000-unit font, equal the source
      // advances without scaling.
      EXPECT_EQ(font.r.widths[i], want.advance);
      // The test-side reader decrypts and draws the same.
      std::vector<charstring_token> tokens;
      // The reader's charstrings are taken by position, so this also requires the writer to put
      // them out in subset order.
      ASSERT_EQ(tokenize(program.charstrings[i], charstring_format::type1, tokens), "");
      loaded_glyph read;
      ASSERT_EQ(draw(tokens, charstring_format::type1, read.outline, read.advance), "");
      EXPECT_EQ(read.outline, want.outline);
      EXPECT_EQ(read.advance, want.advance);
    }
    GY_Done_Face(face);
  }
}

// The Type 2 charstrings of the same font draw the same contours, with the advance as their width.
TEST(Type2Charstrings, EveryGlyphOfAType1FontComesBackAsItWas) {
  std::string path = font_path(kNimbusSans);
  SKIP_WITHOUT_FONTS(path.empty());
  source_font source(path);
  ASSERT_NE(source.face, nullptr);
  // There is no cap of 256 here: the whole font goes into one Type 2 subset.
  subset_of subset(face_for_file(path), first_glyphs(uint32_t(source.face->num_glyphs)));
  type2_result type2;
  ASSERT_EQ(_canvas_type2_charstrings_init(&type2.r, subset.get()), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_array_num_elements(&type2.r.charstrings), int(subset.glyphs().size()));
  GY_BBox box = {0, 0, 0, 0};
  for (unsigned int i = 0; i < subset.glyphs().size(); ++i) {
    SCOPED_TRACE(i);
    loaded_glyph want = load(source.face, subset.glyphs()[i]);
    std::vector<charstring_token> tokens;
    ASSERT_EQ(tokenize(type2.charstring(i), charstring_format::type2, tokens), "");
    loaded_glyph got;
    ASSERT_EQ(draw(tokens, charstring_format::type2, got.outline, got.advance), "");
    EXPECT_EQ(got.outline, want.outline);
    EXPECT_EQ(got.advance, want.advance);
    EXPECT_EQ(type2.r.widths[i], want.advance);
    GY_BBox b;
    // This relies on the load of the source glyph above: its outline is still in the slot, because
    // nothing since has loaded another glyph on that face.
    GY_Outline_Get_CBox(&source.face->glyph->outline, &b);
    // Glyph 0 seeds all four sides. Later glyphs can only widen the box.
    if (i == 0 || b.xMin < box.xMin) box.xMin = b.xMin;
    if (i == 0 || b.yMin < box.yMin) box.yMin = b.yMin;
    if (i == 0 || b.xMax > box.xMax) box.xMax = b.xMax;
    if (i == 0 || b.yMax > box.yMax) box.yMax = b.yMax;
  }
  // Glyph 0 is empty here, so the box is the union of the others' and the origin.
  EXPECT_NEAR(type2.r.x_min, std::min(box.xMin, 0), 1);
  // The minimum is held at or below zero because the origin counts as part of the box. One unit of
  // difference is allowed for rounding.
  EXPECT_NEAR(type2.r.y_min, std::min(box.yMin, 0), 1);
  EXPECT_NEAR(type2.r.x_max, box.xMax, 1);
  EXPECT_NEAR(type2.r.y_max, box.yMax, 1);
  EXPECT_EQ(type2.r.ascent, type2.r.y_max);
  EXPECT_EQ(type2.r.descent, type2.r.y_min);
}

// A TrueType face (2048 units, quadratic) drawn both ways: the two kinds agree point for point, quillet reads
// the Type 1 program, and the advances are the source's in thousandths of an em.
TEST(Type1Fallback, ATrueTypeFaceDrawsTheSameInBothKinds) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  source_font source(path);
  ASSERT_NE(source.face, nullptr);
  std::vector<uint32_t> glyphs = first_glyphs(200);
  // The last glyph goes in at subset index 200, where index and source glyph number differ, so a
  // writer that mixed up the two would be caught.
  glyphs.push_back(uint32_t(source.face->num_glyphs - 1));
  subset_of subset(face_for_file(path), glyphs);
  type1_result font;
  ASSERT_EQ(_canvas_type1_fallback_init_binary(&font.r, "DejaVu", subset.get()), CANVAS_STATUS_SUCCESS);
  type2_result type2;
  ASSERT_EQ(_canvas_type2_charstrings_init(&type2.r, subset.get()), CANVAS_STATUS_SUCCESS);
  quillet_test::MemoryLibrary lib;
  GY_Face *face = nullptr;
  ASSERT_EQ(lib.open(font.bytes(), &face), 0);
  for (unsigned int i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    loaded_glyph got = load(face, fallback_glyph(face, i));
    std::vector<charstring_token> tokens;
    ASSERT_EQ(tokenize(type2.charstring(i), charstring_format::type2, tokens), "");
    loaded_glyph other;
    ASSERT_EQ(draw(tokens, charstring_format::type2, other.outline, other.advance), "");
    // Both kinds must round each point alike, so this comparison is exact although the source is
    // in other units.
    EXPECT_EQ(got.outline, other.outline);
    EXPECT_EQ(got.advance, other.advance);
    loaded_glyph want = load(source.face, glyphs[i]);
    // An advance of 1229 in a 2048-unit face is 1229 * 1000 / 2048, about 600.1, so 600 passes.
    // The tolerance of 1 covers rounding.
    EXPECT_NEAR(got.advance, want.advance * 1000.0 / source.face->units_per_EM, 1);
    // Points cannot be compared with the source directly: the units differ, and charstrings draw
    // cubic curves where TrueType has quadratic ones. Only the sizes of the outlines are checked.
    EXPECT_EQ(got.outline.size(), want.outline.size());
    EXPECT_EQ(font.r.widths[i], got.advance);
  }
  GY_Done_Face(face);
}

// A user font draws exactly what the table says, so the charstrings' numbers and forms can be checked.
canvas_status_t render_steps(canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr,
                             canvas_text_extents_t *extents) {
  // Font space is y down and one em wide: steps right by 107, 108, 1131 and 1132 thousandths, then up.
  if (glyph == 1) {
    // Only glyph 1 draws. Other glyphs skip this block and get an advance but no path.
    double x = 0, y = 0;
    canvas_move_to(cr, x, y);
    // The position accumulates: x runs through 0.107, 0.215, 1.346 and 2.478. The writer must turn
    // these absolute points back into steps of 107, 108, 1131 and 1132.
    for (double step : {0.107, 0.108, 1.131, 1.132}) canvas_line_to(cr, x += step, y);
    // Subtracting moves up in this y-down space, so the charstrings should show positive y steps.
    for (double step : {0.107, 0.108, 1.131, 1.132}) canvas_line_to(cr, x, y -= step);
    canvas_close_path(cr);
    canvas_fill(cr);
  }
  // One em of advance becomes the width of 1000 that the test expects for both glyphs.
  extents->x_advance = 1;
  return CANVAS_STATUS_SUCCESS;
}

// Does not destroy the face it creates. The subset_of that receives the face does that.
struct user_steps {
  canvas_font_face_t *face = canvas_user_font_face_create();
  user_steps() { canvas_user_font_face_set_render_glyph_func(face, render_steps); }
};

TEST(Type1Fallback, NumbersTakeTheirShortestForms) {
  subset_of subset(user_steps().face, {0, 1});
  // These values sit on the edges of the number encodings. 107 is the largest that fits one byte
  // (246), 108 the smallest with two (247 0), and 1131 the largest with two (250 255, as 3 * 256 +
  // 255 + 108). 1132 is past that range.
  std::vector<long> steps = {107, 108, 1131, 1132};
  // The rlineto arguments, in order: x steps, then y steps (y up).
  std::vector<charstring_token> path = {number(0), number(0), op(kOpRMoveTo)};
  for (long s : steps) path.insert(path.end(), {number(s), number(0), op(kOpRLineTo)});
  for (long s : steps) path.insert(path.end(), {number(0), number(s), op(kOpRLineTo)});
  // Expected encoded length in bytes of each step, in the order of steps.
  const int forms[] = {1, 2, 2, 5};

  type2_result type2;
  ASSERT_EQ(_canvas_type2_charstrings_init(&type2.r, subset.get()), CANVAS_STATUS_SUCCESS);
  std::vector<uint8_t> cs = type2.charstring(1);
  std::vector<charstring_token> tokens;
  ASSERT_EQ(tokenize(cs, charstring_format::type2, tokens), "");
  // A Type 2 charstring has no width operator: the width is an extra number ahead of the first
  // move. 1000 is encoded as 250 124, since 3 * 256 + 124 + 108 = 1000.
  std::vector<charstring_token> want = {number(1000)};
  want.insert(want.end(), path.begin(), path.end());
  // The path has no closing operator in Type 2, unlike the Type 1 form further down.
  want.push_back(op(kOpEndChar));
  EXPECT_EQ(tokens, want);
  // Four tokens (width, 0, 0, rmoveto) come before the first step, and each rlineto takes three,
  // so the x steps are tokens 4, 7, 10 and 13.
  for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(tokens[4 + 3 * k].bytes, forms[k]) << steps[k];
  // 1132 is a 16.16 value in Type 2.
  const uint8_t fixed_1132[] = {255, 0x04, 0x6c, 0x00, 0x00};
  EXPECT_NE(std::search(cs.begin(), cs.end(), std::begin(fixed_1132), std::end(fixed_1132)), cs.end());
  // Glyph 0 draws nothing: its width and endchar.
  EXPECT_EQ(type2.charstring(0), (std::vector<uint8_t>{250, 124, 14}));

  type1_result font;
  ASSERT_EQ(_canvas_type1_fallback_init_binary(&font.r, "Steps", subset.get()), CANVAS_STATUS_SUCCESS);
  t1_test::Program program;
  ASSERT_EQ(t1_test::read_program(font.bytes(), program), "");
  ASSERT_EQ(program.charstrings.size(), 2u);
  ASSERT_EQ(tokenize(program.charstrings[1], charstring_format::type1, tokens), "");
  // sbw puts the current point at the side bearing: the left bottom corner.
  want = {number(0), number(0), number(1000), number(0), op(kOpSbw)};
  want.insert(want.end(), path.begin(), path.end());
  want.insert(want.end(), {op(kOpClosePath), op(kOpEndChar)});
  EXPECT_EQ(tokens, want);
  // Here sbw with its four numbers, then 0, 0 and rmoveto, make eight leading tokens, so the x
  // steps are tokens 8, 11, 14 and 17.
  for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(tokens[8 + 3 * k].bytes, forms[k]) << steps[k];
  // In Type 1 the byte 255 introduces a 32-bit integer, so 1132 sits in the low two bytes instead
  // of the high two.
  const uint8_t integer_1132[] = {255, 0x00, 0x00, 0x04, 0x6c};
  EXPECT_NE(std::search(program.charstrings[1].begin(), program.charstrings[1].end(), std::begin(integer_1132),
                        std::end(integer_1132)),
            program.charstrings[1].end());
  ASSERT_EQ(tokenize(program.charstrings[0], charstring_format::type1, tokens), "");
  EXPECT_EQ(tokens,
            (std::vector<charstring_token>{number(0), number(0), number(1000), number(0), op(kOpSbw), op(kOpEndChar)}));
  EXPECT_EQ(font.r.widths[0], 1000);
  EXPECT_EQ(font.r.widths[1], 1000);
  // The far corner is the sum of the steps: 107 + 108 + 1131 + 1132 = 2478.
  EXPECT_EQ(font.r.x_max, 2478);
  EXPECT_EQ(font.r.y_max, 2478);
}

// The clear-text header, the eexec part and the trailer, in both forms.
TEST(Type1Fallback, TheProgramHasItsThreeParts) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  subset_of subset(face_for_file(path), first_glyphs(60));
  type1_result binary, hex;
  // The name contains PostScript delimiters, which would end the name token early. Each becomes
  // one underscore, so ")/" turns into two.
  ASSERT_EQ(_canvas_type1_fallback_init_binary(&binary.r, "Name(With)/Odd%Bytes", subset.get()), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_type1_fallback_init_hex(&hex.r, "Name(With)/Odd%Bytes", subset.get()), CANVAS_STATUS_SUCCESS);
  // The same header either way; the name keeps only regular characters.
  std::string header(binary.r.data, binary.r.header_length);
  EXPECT_EQ(header, std::string(hex.r.data, hex.r.header_length));
  EXPECT_EQ(std::string(binary.r.base_font), "Name_With__Odd_Bytes");
  // A search from the right that is limited to position 0 can only match at the start, so this
  // tests a prefix.
  EXPECT_EQ(header.rfind("%!FontType1-1.1 Name_With__Odd_Bytes 1.0\n", 0), 0u);
  EXPECT_NE(header.find("/FontName /Name_With__Odd_Bytes def\n"), std::string::npos);
  // The searched text is 18 characters long, so this distance means the header ends right after it
  // and the encrypted part follows at once.
  EXPECT_EQ(header.size() - header.rfind("currentfile eexec\n"), 18u);
  // The 60 glyphs have indices 0 to 59, so code 59 is the last one encoded.
  EXPECT_NE(header.find("dup 59 /g59 put\n"), std::string::npos);
  // FontBBox: the four numbers of the result, padded with spaces to 50 bytes.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(header, m, std::regex("/FontBBox \\{([^}]*)\\} readonly def\n")));
  // The fixed width keeps the header the same length however many digits the box needs.
  EXPECT_EQ(m[1].length(), 50);
  char numbers[64];
  // The format ends in a space so that the last number must match whole: without it, 12 would also
  // match the start of 123.
  std::snprintf(numbers, sizeof numbers, "%d %d %d %d ", binary.r.x_min, binary.r.y_min, binary.r.x_max,
                binary.r.y_max);
  EXPECT_EQ(m[1].str().rfind(numbers, 0), 0u) << m[1];
  EXPECT_EQ(m[1].str().find_first_not_of(' ', std::strlen(numbers)), std::string::npos);
  EXPECT_LT(binary.r.x_min, binary.r.x_max);
  EXPECT_EQ(binary.r.ascent, binary.r.y_max);
  EXPECT_EQ(binary.r.descent, binary.r.y_min);

  // The hexadecimal part is lines of 78 lower-case digits, the last one shorter, and decodes to the binary part.
  std::string lines(hex.r.data + hex.r.header_length, hex.r.data_length);
  std::vector<uint8_t> decoded;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    // The last line must end in a newline too, or the loop stops the test here.
    ASSERT_NE(end, std::string::npos);
    std::string line = lines.substr(start, end - start);
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
    // True when another line follows, so only the last line may be shorter.
    if (end + 1 < lines.size()) {
      EXPECT_EQ(line.size(), 78u) << start;
    }
    // An even count means no byte is split across two lines. A full line of 78 digits holds 39
    // bytes.
    EXPECT_TRUE(line.size() <= 78 && line.size() % 2 == 0 && !line.empty());
    for (size_t k = 0; k < line.size(); k += 2) decoded.push_back(uint8_t(std::stoi(line.substr(k, 2), nullptr, 16)));
    start = end + 1;
  }
  EXPECT_EQ(decoded, std::vector<uint8_t>(binary.r.data + binary.r.header_length,
                                          binary.r.data + binary.r.header_length + binary.r.data_length));
  // The private part starts with four spaces, so every program's first four cipher bytes are the same.
  std::vector<uint8_t> plain = decoded;
  // Decrypts in place, starting from the key that the Type 1 format fixes for eexec. The vector
  // keeps its four leading bytes, which is why the text checked below starts with the spaces.
  t1_test::decrypt(plain.data(), plain.size(), 55665);
  std::string clear(plain.begin(), plain.end());
  EXPECT_EQ(clear.rfind("    dup /Private 9 dict dup begin\n", 0), 0u);
  // The dictionary is declared one larger than the 60 glyphs it receives.
  EXPECT_NE(clear.find("2 index /CharStrings 61 dict dup begin\n"), std::string::npos);
  // The closing text is 27 characters long, so nothing follows it inside the encrypted part.
  EXPECT_EQ(clear.size() - clear.rfind("mark currentfile closefile\n"), 27u);

  // Eight lines of 64 make the 512 zeros that end an eexec section. They are plain text in both
  // forms, so the same trailer is expected of both.
  std::string zeros(64, '0');
  std::string trailer;
  for (int i = 0; i < 8; ++i) trailer += zeros + "\n";
  trailer += "cleartomark\n";
  for (const type1_result *r : {&binary, &hex}) {
    EXPECT_EQ(std::string(r->r.data + r->r.header_length + r->r.data_length, r->r.trailer_length), trailer);
  }
}

TEST(Type1Fallback, AOneGlyphSubsetHasNoEncodingEntries) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  subset_of subset(face_for_file(path), {0});
  type1_result font;
  ASSERT_EQ(_canvas_type1_fallback_init_hex(&font.r, "One", subset.get()), CANVAS_STATUS_SUCCESS);
  std::string header(font.r.data, font.r.header_length);
  // The searched text spans the line break, so an encoding entry between the loop and the closing
  // line would make it fail.
  EXPECT_NE(header.find("0 1 255 {1 index exch /.notdef put} for\nreadonly def\n"), std::string::npos);
  t1_test::Program program;
  ASSERT_EQ(t1_test::read_program(font.bytes(), program), "");
  std::string clear(program.private_text.begin(), program.private_text.end());
  // One glyph plus the one spare entry.
  EXPECT_NE(clear.find("/CharStrings 2 dict"), std::string::npos);
  EXPECT_EQ(program.names, std::vector<std::string>{".notdef"});
  quillet_test::MemoryLibrary lib;
  GY_Face *face = nullptr;
  ASSERT_EQ(lib.open(font.bytes(), &face), 0);
  EXPECT_EQ(face->num_glyphs, 1);
  GY_Done_Face(face);
}

// Names from the collector are used when every one is a plain PostScript name, never otherwise.
TEST(Type1Fallback, GlyphNamesAreTheSubsetsWhenTheyAreSafe) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  subset_of subset(face_for_file(path), {0, 36, 37});
  // names needs one entry per subset glyph, here three, because the record carries only a pointer
  // and no count of its own.
  struct row {
    std::vector<const char *> names;
    std::vector<std::string> want;
  } rows[] = {
      {{".notdef", "A", "B"}, {".notdef", "A", "B"}},
      {{".notdef", "A", "B(x)"}, {".notdef", "g1", "g2"}},
      {{".notdef", "A", ""}, {".notdef", "g1", "g2"}},
  };
  for (const row &r : rows) {
    // The record borrows the row's array, which must outlive the init call below.
    subset.get()->glyph_names = const_cast<char **>(r.names.data());
    type1_result font;
    ASSERT_EQ(_canvas_type1_fallback_init_binary(&font.r, "N", subset.get()), CANVAS_STATUS_SUCCESS);
    t1_test::Program program;
    ASSERT_EQ(t1_test::read_program(font.bytes(), program), "");
    // One unsuitable name discards the whole set: with "B(x)" in the list, the harmless "A"
    // becomes g1 as well.
    EXPECT_EQ(program.names, r.want);
    std::string header(font.r.data, font.r.header_length);
    // The encoding must use the same names as CharStrings, or code 2 would point to a glyph that
    // is not there.
    EXPECT_NE(header.find("dup 2 /" + r.want[2] + " put\n"), std::string::npos);
  }
  // Drops the borrowed pointer before the rows it points into go out of scope.
  subset.get()->glyph_names = nullptr;
}

TEST(Type1Fallback, RunningOutOfMemoryIsReportedAndLeaksNothing) {
  std::string path = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  bool done[3] = {false, false, false};
  // The failure point moves on by one each round until all three writers have succeeded. The limit
  // of 2000 keeps a writer that never succeeds from looping forever, and the check after the loop
  // then fails.
  for (uint64_t n = 1; n < 2000 && !(done[0] && done[1] && done[2]); ++n) {
    for (int kind = 0; kind < 3; ++kind) {
      if (done[kind]) continue;
      // A new face and font for each attempt keeps one attempt's state out of the next. They are
      // set up outside failing_at, so the forced failure is aimed at the writer alone.
      subset_of subset(face_for_file(path), {0, 36, 37, 68});
      canvas_int_status_t status;
      if (kind == 2) {
        // The result lives only in this block, so its cleanup runs on whatever a failed init left
        // behind before the status is checked.
        type2_result type2;
        status = alloc_hook::failing_at(n, [&] { return _canvas_type2_charstrings_init(&type2.r, subset.get()); });
      } else {
        type1_result font;
        status = alloc_hook::failing_at(n, [&] {
          return kind == 0 ? _canvas_type1_fallback_init_binary(&font.r, "F", subset.get())
                           : _canvas_type1_fallback_init_hex(&font.r, "F", subset.get());
        });
      }
      EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
      // A success means this round's failure point no longer stopped the writer, so larger values
      // of n are not tried for it.
      done[kind] = status == CANVAS_STATUS_SUCCESS;
    }
  }
  EXPECT_TRUE(done[0] && done[1] && done[2]);
}

}  // namespace
