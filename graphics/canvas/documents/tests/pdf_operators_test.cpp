/*
 * Compares the PDF content written for paths, strokes and text with expected strings, and tests
 * the coordinate formatter and the word-wrapping stream on their own. A helper class gives the
 * emitter a memory stream and returns what was added since the last look, so a test can follow the
 * state kept between calls, such as the line style already written or an open text object. Glyphs
 * are held back by the emitter, so text tests flush before they read. Their fixture adds a real
 * font and a composite subset collector that the test and the emitter share.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_operators.h"
#include "support/document_fixtures.h"

namespace {

using canvas_doc_test::fixed_path;
using canvas_doc_test::memory_text;

// The emitter over a memory stream, with the identity as canvas-to-PDF matrix unless a test sets one.
class operators {
 public:
  // The emitter starts with the identity, so expected strings can carry path coordinates
  // unchanged. subsets is borrowed and has to outlive this object; null is enough for tests that
  // show no text.
  explicit operators(canvas_scaled_font_subsets_t *subsets = nullptr) : stream_(_canvas_memory_stream_create()) {
    canvas_matrix_t identity;
    canvas_matrix_init_identity(&identity);
    _canvas_pdf_operators_init(&ops_, stream_, &identity, subsets);
  }
  ~operators() { _canvas_output_stream_destroy(stream_); }
  canvas_pdf_operators_t *get() { return &ops_; }
  canvas_output_stream_t *stream() { return stream_; }
  // What was written since the last call.
  std::string take() {
    // memory_text returns the whole stream, so taken_ remembers how far earlier calls have read.
    // Nothing is flushed here: glyphs that the emitter still holds back do not appear.
    std::string all = memory_text(stream_);
    std::string fresh = all.substr(taken_);
    taken_ = all.size();
    return fresh;
  }

 private:
  canvas_output_stream_t *stream_;
  canvas_pdf_operators_t ops_;
  size_t taken_ = 0;
};

// The style points at the caller's dash values, so the vector has to live as long as the style is
// used. Without dashes the offset is ignored.
canvas_stroke_style_t style_with(double width, canvas_line_cap_t cap, std::vector<double> *dashes = nullptr,
                                 double offset = 0) {
  canvas_stroke_style_t style;
  _canvas_stroke_style_init(&style);
  style.line_width = width;
  style.line_cap = cap;
  if (dashes != nullptr) {
    style.dash = dashes->data();
    style.num_dashes = static_cast<unsigned int>(dashes->size());
    style.dash_offset = offset;
  }
  return style;
}

canvas_matrix_t identity() {
  canvas_matrix_t m;
  canvas_matrix_init_identity(&m);
  return m;
}

// The fast formatter has to agree with the general one on signed zeros, ties in the last decimal,
// tiny values and magnitudes up to 1e300, in its text and in the length it returns. ASSERT stops
// at the first mismatch, as there are over 200000 values.
TEST(PdfOperators, CoordinatesPrintAsTheGeneralFormatterPrintsThem) {
  std::vector<double> values = {0,   -0.0, 0.0625, -0.0625, 0.0005, 0.0015, 1.0005, -2.5e-4, 1e-9,   -1e-9,
                                1e6, -1e7, 2.1e6,  2.2e6,   1e300,  -1e300, 0.1,    0.7,     1.0 / 3};
  // Every 24.8 value of a page and more, whose fourth decimal often ties.
  for (int f = -200000; f <= 200000; f += 7) values.push_back(f / 256.0);
  // A xorshift generator with a fixed start, so that a failure repeats. The start must not be 0,
  // because shifts and xors would keep it there.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // The low four bits choose a scale from 1e-6 to 1e9 and the upper 53 bits a fraction, so
    // magnitude and digits come from separate bits. The cast comes before the subtraction because
    // x is unsigned and 3 - 6 would wrap.
    double scale = std::pow(10.0, static_cast<double>(x % 16) - 6);
    values.push_back((static_cast<double>(x >> 11) / 9007199254740992.0 - 0.5) * scale);
  }
  for (double d : values) {
    char fast[512], general[512];
    int n = _canvas_pdf_format_coordinate(fast, sizeof fast, d);
    _canvas_format_double(general, sizeof general, d, true);
    ASSERT_STREQ(fast, general) << d;
    ASSERT_EQ(n, static_cast<int>(std::strlen(general)));
  }
}

TEST(WordWrapStream, BreaksAtSpacesAndBetweenHexDigits) {
  // In the second row 70 letters and a space take 71 columns, so bb would end at 73 and moves to
  // the next line, while the space stays behind. The hex string keeps 72 digits on its first line
  // and has 28 on the second. The two parts of 60 letters exceed 72 together, but the newline
  // between them restarts the count.
  struct row {
    const char *name;
    std::vector<std::string> writes;
    std::string expected;
  } rows[] = {
      {"short text passes", {"1 2 m "}, "1 2 m "},
      {"a line breaks at the space before the word that reaches column 72",
       {std::string(70, 'a') + " bb cc"},
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa \nbb cc"},
      {"a single long token is never split", {std::string(80, 'x') + " y"}, std::string(80, 'x') + "\n y"},
      {"newlines reset the column",
       {std::string(60, 'a') + "\n", std::string(60, 'b') + " c"},
       std::string(60, 'a') + "\n" + std::string(60, 'b') + " c"},
      {"hex digits break inside the string, never after <",
       {"<" + std::string(100, '0') + ">"},
       "<" + std::string(72, '0') + "\n" + std::string(28, '0') + ">"},
  };
  for (const row &r : rows) {
    canvas_output_stream_t *target = _canvas_memory_stream_create();
    canvas_word_wrap_stream_t wrap;
    _canvas_word_wrap_stream_init(&wrap, target, CANVAS_PDF_WORD_WRAP_COLUMNS);
    std::string input;
    for (const std::string &w : r.writes) {
      _canvas_output_stream_write(&wrap.base, w.data(), static_cast<unsigned int>(w.size()));
      input += w;
    }
    EXPECT_EQ(_canvas_output_stream_close(&wrap.base), CANVAS_STATUS_SUCCESS);
    std::string out = memory_text(target);
    EXPECT_EQ(out, r.expected) << r.name;
    // Only newlines are ever added, and the text between them is the input's.
    std::string without;
    // i walks the output and j the input. A newline in the output is dropped unless the input has
    // one at j, so inserted newlines vanish and the caller's own remain.
    for (size_t i = 0, j = 0; i < out.size(); ++i) {
      if (out[i] == '\n' && (j >= input.size() || input[j] != '\n')) continue;
      without += out[i];
      ++j;
    }
    EXPECT_EQ(without, input) << r.name;
    _canvas_output_stream_destroy(target);
  }
}

TEST(WordWrapStream, LongHexStringLinesStayNearTheColumn) {
  canvas_output_stream_t *target = _canvas_memory_stream_create();
  canvas_word_wrap_stream_t wrap;
  _canvas_word_wrap_stream_init(&wrap, target, CANVAS_PDF_WORD_WRAP_COLUMNS);
  // Lines and pieces do not coincide, so the stream has to carry its column, and the fact that it
  // is inside a hex string, from one write to the next.
  std::string hex = "<" + std::string(1000, 'a') + ">Tj\n";
  // In pieces of 7, as a run of glyph writes would come.
  for (size_t i = 0; i < hex.size(); i += 7) {
    std::string piece = hex.substr(i, 7);
    _canvas_output_stream_write(&wrap.base, piece.data(), static_cast<unsigned int>(piece.size()));
  }
  _canvas_output_stream_close(&wrap.base);
  std::string out = memory_text(target);
  size_t start = 0;
  for (size_t nl = out.find('\n'); nl != std::string::npos; start = nl + 1, nl = out.find('\n', start)) {
    EXPECT_LE(nl - start, 74u);
    EXPECT_NE(out[nl - 1], '<');
  }
  _canvas_output_stream_destroy(target);
}

TEST(WordWrapStream, ATargetInErrorAbsorbsEverything) {
  canvas_output_stream_t *target = _canvas_output_stream_create_in_error(CANVAS_STATUS_WRITE_ERROR);
  canvas_word_wrap_stream_t wrap;
  _canvas_word_wrap_stream_init(&wrap, target, CANVAS_PDF_WORD_WRAP_COLUMNS);
  _canvas_output_stream_write(&wrap.base, "1 2 m ", 6);
  EXPECT_EQ(_canvas_output_stream_close(&wrap.base), CANVAS_STATUS_WRITE_ERROR);
  _canvas_output_stream_destroy(target);
}

TEST(PdfOperators, PathsComeOutInTheirShortestForm) {
  struct row {
    const char *name;
    fixed_path *path;
    canvas_fill_rule_t rule;
    bool clip;
    const char *expected;
  };
  fixed_path rectangle{{'m', {10, 20}}, {'l', {110, 20}}, {'l', {110, 70}}, {'l', {10, 70}}, {'h', {}}};
  fixed_path curve{{'m', {0, 0}}, {'l', {10, 0}}, {'c', {1, 2, 3, 4, 5.5, 6.25}}, {'h', {}}};
  // Path points are held in 24.8 fixed point: 1/3 becomes 85/256 = 0.33203125 and prints as 0.332,
  // not 0.333.
  fixed_path fine{{'m', {0.5, 0.125}}, {'l', {1.0 / 3, 7}}};
  fixed_path empty;
  fixed_path lone{{'m', {3, 4}}};
  fixed_path degenerate{{'m', {5, 5}}, {'l', {5, 5}}, {'h', {}}};
  row rows[] = {
      {"a rectangle is one re", &rectangle, CANVAS_FILL_RULE_WINDING, false, "10 20 100 50 re f\n"},
      {"even-odd fill", &rectangle, CANVAS_FILL_RULE_EVEN_ODD, false, "10 20 100 50 re f*\n"},
      {"lines and curves", &curve, CANVAS_FILL_RULE_WINDING, false, "0 0 m 10 0 l 1 2 3 4 5.5 6.25 c h\nf\n"},
      {"three decimals at most", &fine, CANVAS_FILL_RULE_WINDING, false, "0.5 0.125 m 0.332 7 l f\n"},
      {"fills keep degenerate sub-paths", &degenerate, CANVAS_FILL_RULE_WINDING, false, "5 5 m 5 5 l h\nf\n"},
      {"an empty clip clips everything", &empty, CANVAS_FILL_RULE_WINDING, true, "0 0 m W n\n"},
      {"even-odd clip", &rectangle, CANVAS_FILL_RULE_EVEN_ODD, true, "10 20 100 50 re W* n\n"},
      {"a lone move-to is kept, so a clip always has a path", &lone, CANVAS_FILL_RULE_WINDING, true, "3 4 m W n\n"},
  };
  for (const row &r : rows) {
    // A new emitter for each row keeps state from passing between rows. For the empty clip a lone
    // move-to is written: it encloses no area, so W hides what follows, whereas writing nothing
    // would leave the earlier clip in force.
    operators ops;
    canvas_int_status_t status = r.clip ? _canvas_pdf_operators_clip(ops.get(), r.path->get(), r.rule)
                                        : _canvas_pdf_operators_fill(ops.get(), r.path->get(), r.rule);
    EXPECT_EQ(status, CANVAS_STATUS_SUCCESS) << r.name;
    EXPECT_EQ(ops.take(), r.expected) << r.name;
  }
}

TEST(PdfOperators, PathsFollowTheCanvasToPdfMatrix) {
  operators ops;
  canvas_matrix_t flip;
  // y becomes 100 - y: the corner (10, 20) lands on (10, 80) and the height of 50 turns into -50,
  // which re accepts.
  canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 100);
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(ops.get(), &flip);
  fixed_path rectangle{{'m', {10, 20}}, {'l', {110, 20}}, {'l', {110, 70}}, {'l', {10, 70}}, {'h', {}}};
  _canvas_pdf_operators_fill(ops.get(), rectangle.get(), CANVAS_FILL_RULE_WINDING);
  EXPECT_EQ(ops.take(), "10 80 100 -50 re f\n");

  // A rotation does not keep the rectangle's axes: the general form is written.
  canvas_matrix_t rotate;
  canvas_matrix_init(&rotate, 0, 1, -1, 0, 0, 0);
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(ops.get(), &rotate);
  _canvas_pdf_operators_fill(ops.get(), rectangle.get(), CANVAS_FILL_RULE_WINDING);
  EXPECT_EQ(ops.take(), "-20 10 m -20 110 l -70 110 l -70 10 l h\nf\n");
}

TEST(PdfOperators, StrokesDropDegenerateSubPathsOnlyUnderButtAndSquareCaps) {
  struct row {
    canvas_line_cap_t cap;
    const char *path_text;
  } rows[] = {
      {CANVAS_LINE_CAP_BUTT, "1 1 m 2 1 l S\n"},
      {CANVAS_LINE_CAP_SQUARE, "1 1 m 2 1 l S\n"},
      {CANVAS_LINE_CAP_ROUND, "5 5 m 5 5 l h\n1 1 m 2 1 l S\n"},
  };
  for (const row &r : rows) {
    operators ops;
    // The first sub-path has no length. PDF paints it as a dot under round caps, so there it has
    // to be written. Butt and square caps paint nothing for it, so leaving it out does not change
    // the page.
    fixed_path path{{'m', {5, 5}}, {'l', {5, 5}}, {'h', {}}, {'m', {1, 1}}, {'l', {2, 1}}};
    canvas_stroke_style_t style = style_with(2, r.cap);
    canvas_matrix_t ctm = identity();
    EXPECT_EQ(_canvas_pdf_operators_stroke(ops.get(), path.get(), &style, &ctm, &ctm), CANVAS_STATUS_SUCCESS);
    std::string style_text = "2 w\n" + std::to_string(r.cap) + " J\n0 j\n[] 0.0 d\n10 M ";
    EXPECT_EQ(ops.take(), style_text + r.path_text) << r.cap;
  }
}

TEST(PdfOperators, DashesAreNormalisedForButtCaps) {
  // A butt-capped dash of length 0 draws nothing, so it is removed and the gaps around it are
  // joined. {0, 2, 3, 4} becomes 3 on and 4 + 2 = 6 off; the line used to begin with the gap of 2,
  // which is now the end of a period of 9, hence offset 7. A single length serves as both dash and
  // gap, so [3 3] equals [3]. If no dash has any length, not even the style is written. Round caps
  // keep zero dashes, which show as dots.
  struct row {
    std::vector<double> dashes;
    double offset;
    canvas_line_cap_t cap;
    const char *dash_text;  // null: nothing at all is drawn
  } rows[] = {
      {{0, 5}, 0, CANVAS_LINE_CAP_BUTT, nullptr},
      {{0, 2, 3, 4}, 0, CANVAS_LINE_CAP_BUTT, "[ 3 6] 7 d\n"},
      {{2, 3, 0, 4}, 0, CANVAS_LINE_CAP_BUTT, "[ 2 7] 0 d\n"},
      {{0, 5}, 0, CANVAS_LINE_CAP_ROUND, "[ 0 5] 0 d\n"},
      {{0, 2, 3, 4}, 1, CANVAS_LINE_CAP_ROUND, "[ 0 2 3 4] 1 d\n"},
      {{3}, 0, CANVAS_LINE_CAP_BUTT, "[ 3 3] 0 d\n"},
      {{3}, 0, CANVAS_LINE_CAP_ROUND, "[ 3] 0 d\n"},
      // Every zero on-length folds, including one that a fold moves into place.
      {{1, 2, 0, 3, 0, 4}, 0, CANVAS_LINE_CAP_BUTT, "[ 1 9] 0 d\n"},
      {{0, 1, 0, 2}, 0, CANVAS_LINE_CAP_BUTT, nullptr},
  };
  for (const row &r : rows) {
    operators ops;
    std::vector<double> dashes = r.dashes;
    canvas_stroke_style_t style = style_with(1, r.cap, &dashes, r.offset);
    fixed_path line{{'m', {0, 0}}, {'l', {10, 0}}};
    canvas_matrix_t ctm = identity();
    EXPECT_EQ(_canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &ctm, &ctm), CANVAS_STATUS_SUCCESS);
    std::string out = ops.take();
    if (r.dash_text == nullptr) {
      EXPECT_EQ(out, "") << r.dashes.size();
    } else {
      std::string expected = "1 w\n" + std::to_string(r.cap) + " J\n0 j\n" + r.dash_text + "10 M 0 0 m 10 0 l S\n";
      EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(dashes, r.dashes) << "the style's own array is left alone";
  }
}

TEST(PdfOperators, TheLineStyleIsWrittenOnceUntilForgotten) {
  operators ops;
  fixed_path line{{'m', {0, 0}}, {'l', {10, 0}}};
  canvas_stroke_style_t style = style_with(1, CANVAS_LINE_CAP_BUTT);
  // PDF wants a miter limit of at least 1, so 0.5 is written as 1 M.
  style.miter_limit = 0.5;
  canvas_matrix_t ctm = identity();
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &ctm, &ctm);
  EXPECT_EQ(ops.take(), "1 w\n0 J\n0 j\n[] 0.0 d\n1 M 0 0 m 10 0 l S\n");
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &ctm, &ctm);
  EXPECT_EQ(ops.take(), "0 0 m 10 0 l S\n");
  style.line_join = CANVAS_LINE_JOIN_ROUND;
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &ctm, &ctm);
  EXPECT_EQ(ops.take(), "1 j\n0 0 m 10 0 l S\n");

  const char *full = "1 w\n0 J\n1 j\n[] 0.0 d\n1 M 0 0 m 10 0 l S\n";
  // After reset, a new stream or a new matrix the full style is written again, even if the stream
  // or the matrix is the same as before, because the emitter drops what it remembers of the
  // graphics state. The text has 1 j since the style still holds the round join set above.
  _canvas_pdf_operators_reset(ops.get());
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &ctm, &ctm);
  EXPECT_EQ(ops.take(), full);
  _canvas_pdf_operators_set_stream(ops.get(), ops.stream());
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &ctm, &ctm);
  EXPECT_EQ(ops.take(), full);
  canvas_matrix_t m = identity();
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(ops.get(), &m);
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &ctm, &ctm);
  EXPECT_EQ(ops.take(), full);
}

TEST(PdfOperators, AScaledStrokeFactorsTheScaleOutIntoCm) {
  operators ops;
  canvas_matrix_t flip;
  canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 100);
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(ops.get(), &flip);
  fixed_path line{{'m', {2, 4}}, {'l', {20, 4}}};
  canvas_stroke_style_t style = style_with(1.5, CANVAS_LINE_CAP_BUTT);
  canvas_matrix_t scale;
  canvas_matrix_init_scale(&scale, 2, 2);
  // The width 1.5 times the scale 2 is written as 3, and cm carries just the flip, so the path
  // keeps its canvas coordinates. The style stands before q: Q would otherwise undo it, and the
  // cached values would no longer match the page.
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &scale, &scale);
  EXPECT_EQ(ops.take(), "3 w\n0 J\n0 j\n[] 0.0 d\n10 M q 1 0 0 -1 0 100 cm\n2 4 m 20 4 l S Q\n");

  // The same width under another scale is written again: the cache holds what was written.
  canvas_matrix_t unit = identity();
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &unit, &unit);
  EXPECT_EQ(ops.take(), "1.5 w\n2 96 m 20 96 l S\n");

  // A shear keeps its shape in cm and the path in the sheared space.
  canvas_matrix_t shear;
  canvas_matrix_init(&shear, 1, 0, 0.5, 1, 0, 0);
  // No style is written, as the width 1.5 is still in force. The path goes through the inverse
  // shear, x - 0.5y, so at y = 4 the ends 2 and 20 become 0 and 18. cm moves them back and shears
  // the pen as well.
  _canvas_pdf_operators_fill_stroke(ops.get(), line.get(), CANVAS_FILL_RULE_EVEN_ODD, &style, &shear, &shear);
  EXPECT_EQ(ops.take(), "q 1 0 0.5 -1 0 100 cm\n0 4 m 18 4 l B* Q\n");
}

TEST(PdfOperators, APenScalesWithAScalingCanvasToPdfMatrix) {
  operators ops;
  canvas_matrix_t half;
  canvas_matrix_init_scale(&half, 0.5, 0.5);
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(ops.get(), &half);
  fixed_path line{{'m', {2, 4}}, {'l', {20, 4}}};
  canvas_stroke_style_t style = style_with(4, CANVAS_LINE_CAP_BUTT);
  canvas_matrix_t unit = identity();
  _canvas_pdf_operators_stroke(ops.get(), line.get(), &style, &unit, &unit);
  // 4 units wide in canvas space is 2 on the page, as the path is half its size.
  EXPECT_EQ(ops.take(), "4 w\n0 J\n0 j\n[] 0.0 d\n10 M q 0.5 0 0 0.5 0 0 cm\n2 4 m 20 4 l S Q\n");
}

TEST(PdfOperators, AFailedStreamStaysFailed) {
  canvas_output_stream_t *stream = _canvas_output_stream_create_in_error(CANVAS_STATUS_WRITE_ERROR);
  canvas_pdf_operators_t ops;
  canvas_matrix_t m = identity();
  _canvas_pdf_operators_init(&ops, stream, &m, nullptr);
  fixed_path line{{'m', {0, 0}}, {'l', {10, 0}}};
  canvas_stroke_style_t style = style_with(1, CANVAS_LINE_CAP_BUTT);
  EXPECT_EQ(_canvas_pdf_operators_fill(&ops, line.get(), CANVAS_FILL_RULE_WINDING), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(_canvas_pdf_operators_clip(&ops, line.get(), CANVAS_FILL_RULE_WINDING), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(_canvas_pdf_operators_stroke(&ops, line.get(), &style, &m, &m), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(_canvas_pdf_operators_flush(&ops), CANVAS_STATUS_WRITE_ERROR);
  _canvas_output_stream_destroy(stream);
}

}  // namespace

namespace {

using canvas_doc_test::face_for_file;
using canvas_doc_test::font_path;

// DejaVu Sans at 10 units under a y flip to an 800-unit page, shown through a composite collector.
class text_scene : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = font_path(quillet_test::kDejaVuSans);
    if (path.empty()) GTEST_SKIP() << "font package not unpacked (scripts/fetch-test-data)";
    face_ = face_for_file(path);
    font_ = canvas_doc_test::scaled_font(face_, 10);
    subsets_ = _canvas_scaled_font_subsets_create_composite();
    ops_ = std::make_unique<operators>(subsets_);
    canvas_matrix_t flip;
    canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 800);
    _canvas_pdf_operators_set_canvas_to_pdf_matrix(ops_->get(), &flip);
  }
  void TearDown() override {
    // The emitter goes first, since it was given subsets_, then the collector, the font and the
    // face the font was made from. After a skip the pointers are null, hence the tests.
    ops_.reset();
    if (subsets_ != nullptr) _canvas_scaled_font_subsets_destroy(subsets_);
    if (font_ != nullptr) canvas_scaled_font_destroy(font_);
    if (face_ != nullptr) canvas_font_face_destroy(face_);
  }
  unsigned long glyph_of(uint32_t code) { return font_->backend->ucs4_to_index(font_, code); }
  // The glyph's advance in device units at this size.
  double advance(unsigned long glyph) {
    // Mapping also enters the glyph in the subset, so calling this already settles its code. The
    // advance comes as a fraction of the em and 10 is the size of font_, so the result does not
    // hold for a font of another size.
    canvas_scaled_font_subsets_glyph_t g{};
    _canvas_scaled_font_subsets_map_glyph(subsets_, font_, glyph, nullptr, -1, &g);
    return g.x_advance * 10;
  }
  // Glyphs of one code point from (x, y), each `extra` device units past its natural place.
  std::vector<canvas_glyph_t> run(uint32_t code, int count, double x, double y, double extra = 0) {
    std::vector<canvas_glyph_t> glyphs;
    unsigned long g = glyph_of(code);
    for (int i = 0; i < count; ++i) {
      // The glyph is stored before x moves on, so the first one stands exactly at (x, y).
      glyphs.push_back({g, x, y});
      x += advance(g) + extra;
    }
    return glyphs;
  }
  canvas_int_status_t show(const std::vector<canvas_glyph_t> &glyphs) {
    return _canvas_pdf_operators_show_text_glyphs(ops_->get(), nullptr, 0, glyphs.data(),
                                                  static_cast<int>(glyphs.size()), nullptr, 0,
                                                  static_cast<canvas_text_cluster_flags_t>(0), font_);
  }
  std::string finish() {
    EXPECT_EQ(_canvas_pdf_operators_flush(ops_->get()), CANVAS_STATUS_SUCCESS);
    return ops_->take();
  }

  canvas_font_face_t *face_ = nullptr;
  canvas_scaled_font_t *font_ = nullptr;
  canvas_scaled_font_subsets_t *subsets_ = nullptr;
  std::unique_ptr<operators> ops_;
};

TEST_F(text_scene, GlyphsAtTheirAdvancesAreOneString) {
  // y = 200 becomes 800 - 200 = 600 in Tm. H is the first glyph after .notdef, hence code 0001,
  // and glyphs at their natural spacing need no adjustment between them.
  EXPECT_EQ(show(run('H', 3, 100, 200)), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(finish(), "BT\n10 0 0 10 100 600 Tm\n/f-0-0 1 Tf\n<000100010001>Tj\nET\n");
}

TEST_F(text_scene, DisplacedGlyphsAreAdjustedInThousandths) {
  // 2.5 units at size 10 are 0.25 em, or 250 thousandths. TJ subtracts its numbers, so a move to
  // the right is negative.
  show(run('H', 2, 100, 200, 2.5));
  EXPECT_EQ(finish(), "BT\n10 0 0 10 100 600 Tm\n/f-0-0 1 Tf\n[<0001>-250<0001>]TJ\nET\n");
}

TEST_F(text_scene, FarOrOffBaselineGlyphsMoveTheLine) {
  std::vector<canvas_glyph_t> glyphs = run('H', 1, 100, 200);
  // 200 units to the right are 20 in text space at size 10 and are written as a Td. The next glyph
  // follows at the natural advance but 0.1 lower, which is -0.01 in text space. Td counts from the
  // start of the current line, here the second glyph, so its x is one advance.
  glyphs.push_back({glyphs[0].index, 300, 200});
  glyphs.push_back({glyphs[0].index, 300 + advance(glyphs[0].index), 200.1});
  show(glyphs);
  char second_move[64];
  std::snprintf(second_move, sizeof second_move, "%.6f -0.01 Td\n", advance(glyphs[0].index) / 10);
  std::string expected = "BT\n10 0 0 10 100 600 Tm\n/f-0-0 1 Tf\n<0001>Tj\n20 0 Td\n<0001>Tj\n";
  // %.6f pads with zeros that the emitter does not write. The loop erases the zeros before the
  // space one at a time, so 0.750000 would become 0.75.
  std::string trimmed = second_move;
  while (trimmed.find("0 -0.01") != std::string::npos) trimmed.erase(trimmed.find("0 -0.01"), 1);
  expected += trimmed + "<0001>Tj\nET\n";
  EXPECT_EQ(finish(), expected);
}

TEST_F(text_scene, TheTwoHundredthGlyphFlushes) {
  // One glyph more than a string holds: 200 codes of four digits fill the first Tj and a single
  // code is left for the second. Newlines from word wrapping are skipped when the digits are
  // counted.
  show(run('H', 201, 10, 200, 0));
  std::string out = finish();
  size_t first = out.find(">Tj\n"), second = out.find(">Tj\n", first + 1);
  ASSERT_NE(second, std::string::npos);
  std::string digits;
  for (size_t i = out.find('<'); i < first; ++i)
    if (out[i] != '\n' && out[i] != '<') digits += out[i];
  EXPECT_EQ(digits.size(), 200u * 4);
  EXPECT_EQ(out.substr(second - 5, 9), "<0001>Tj\n");
  for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    EXPECT_LE(nl - start, 75u) << "hex strings break between digits";
}

TEST_F(text_scene, FontChangesSelectTheSubsetAndTellTheOwner) {
  std::vector<std::pair<unsigned, unsigned>> used;
  _canvas_pdf_operators_set_font_subsets_callback(
      ops_->get(),
      [](unsigned font_id, unsigned subset_id, void *closure) {
        static_cast<std::vector<std::pair<unsigned, unsigned>> *>(closure)->emplace_back(font_id, subset_id);
        return CANVAS_STATUS_SUCCESS;
      },
      &used);
  show(run('H', 1, 100, 200));
  show(run('H', 1, 100 + advance(glyph_of('H')), 200));
  EXPECT_EQ(used.size(), 1u) << "the same subset is selected once a text object";
  // A new size gives a new text matrix and keeps the subset.
  canvas_scaled_font_t *big = canvas_doc_test::scaled_font(face_, 20);
  std::vector<canvas_glyph_t> glyphs = run('H', 1, 100, 300);
  // Size 20 changes Tm, but the subset does not depend on the size, so neither a second Tf nor a
  // second callback follows.
  _canvas_pdf_operators_show_text_glyphs(ops_->get(), nullptr, 0, glyphs.data(), 1, nullptr, 0,
                                         static_cast<canvas_text_cluster_flags_t>(0), big);
  EXPECT_EQ(finish(), "BT\n10 0 0 10 100 600 Tm\n/f-0-0 1 Tf\n<00010001>Tj\n20 0 0 20 100 500 Tm\n<0001>Tj\nET\n");
  EXPECT_EQ(used.size(), 1u);

  // A failing owner ends the call with its status.
  _canvas_pdf_operators_set_font_subsets_callback(
      ops_->get(), [](unsigned, unsigned, void *) { return CANVAS_STATUS_NO_MEMORY; }, nullptr);
  // finish() has ended the text object, so the font has to be selected again and the new callback
  // is reached. Inside the earlier object the same subset would not have been announced a second
  // time.
  EXPECT_EQ(show(run('H', 1, 100, 200)), CANVAS_STATUS_NO_MEMORY);
  canvas_scaled_font_destroy(big);
}

TEST_F(text_scene, TextTheSubsetCannotCarryBecomesActualText) {
  unsigned long ligature = glyph_of(0xFB01), f = glyph_of('f');
  ASSERT_NE(ligature, 0u);
  // advance(f) maps f before the text is shown, so f has code 0001 and the ligature 0002. The
  // clusters give f one byte and the ligature two, and ActualText holds those two as UTF-16 after
  // the feff mark.
  canvas_glyph_t glyphs[] = {{f, 100, 200}, {ligature, 100 + advance(f), 200}};
  canvas_text_cluster_t clusters[] = {{1, 1}, {2, 1}};
  EXPECT_EQ(_canvas_pdf_operators_show_text_glyphs(ops_->get(), "ffi", 3, glyphs, 2, clusters, 2,
                                                   static_cast<canvas_text_cluster_flags_t>(0), font_),
            CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(finish(),
            "BT\n10 0 0 10 100 600 Tm\n/f-0-0 1 Tf\n<0001>Tj\n/Span << /ActualText <feff00660069> >> BDC\n"
            "<0002>Tj\nEMC\nET\n");
}

TEST_F(text_scene, ClustersThatOverrunTheirTextOrGlyphsAreRefused) {
  unsigned long f = glyph_of('f');
  canvas_glyph_t glyphs[] = {{f, 100, 200}, {f, 110, 200}};
  // Checking the sums is not enough: the third row adds up to 2 bytes and 2 glyphs, yet its
  // negative count has to be refused. The second row claims 6 bytes of 3.
  struct row {
    canvas_text_cluster_t clusters[2];
    int utf8_len;
  } rows[] = {
      {{{1, 1}, {1, 2}}, 2},  // one glyph too many
      {{{1, 1}, {5, 1}}, 3},  // bytes past the text
      {{{-1, 1}, {3, 1}}, 2},
      {{{1, 1}, {1, 1}}, -1},  // text without any
  };
  for (const row &r : rows) {
    EXPECT_EQ(_canvas_pdf_operators_show_text_glyphs(ops_->get(), "ff", r.utf8_len, glyphs, 2, r.clusters, 2,
                                                     static_cast<canvas_text_cluster_flags_t>(0), font_),
              CANVAS_STATUS_INVALID_CLUSTERS);
  }
  // One cluster covers 1 of the 2 bytes and 1 of the 2 glyphs. Clusters that fall short are
  // accepted, unlike those that overrun.
  EXPECT_EQ(_canvas_pdf_operators_show_text_glyphs(ops_->get(), "ff", 2, glyphs, 2, rows[0].clusters, 1,
                                                   CANVAS_TEXT_CLUSTER_FLAG_BACKWARD, font_),
            CANVAS_STATUS_SUCCESS);
}

TEST_F(text_scene, ASingularFontMatrixWritesNothing) {
  canvas_scaled_font_t *flat = canvas_doc_test::scaled_font(face_, 10);
  canvas_matrix_t saved = flat->font_matrix;
  // With both scales at 0 the matrix has no inverse, so glyph positions cannot be brought to text
  // space. The call still reports success and writes nothing, not even BT.
  flat->font_matrix.xx = flat->font_matrix.yy = 0;
  std::vector<canvas_glyph_t> glyphs = run('H', 2, 100, 200);
  EXPECT_EQ(_canvas_pdf_operators_show_text_glyphs(ops_->get(), nullptr, 0, glyphs.data(), 2, nullptr, 0,
                                                   static_cast<canvas_text_cluster_flags_t>(0), flat),
            CANVAS_STATUS_SUCCESS);
  flat->font_matrix = saved;
  canvas_scaled_font_destroy(flat);
  EXPECT_EQ(finish(), "");
}

TEST_F(text_scene, PaintingClosesTheTextObjectAndClipsDoNot) {
  show(run('H', 1, 100, 200));
  fixed_path box{{'m', {0, 0}}, {'l', {1, 0}}, {'l', {1, 1}}, {'l', {0, 1}}, {'h', {}}};
  _canvas_pdf_operators_clip(ops_->get(), box.get(), CANVAS_FILL_RULE_WINDING);
  // A fill may not stand inside a text object, so the waiting <0001>Tj and ET come out before it.
  // Under the flip the unit box starts at 0 800 and has height -1.
  _canvas_pdf_operators_fill(ops_->get(), box.get(), CANVAS_FILL_RULE_WINDING);
  EXPECT_EQ(finish(), "BT\n10 0 0 10 100 600 Tm\n/f-0-0 1 Tf\n0 800 1 -1 re W n\n<0001>Tj\nET\n0 800 1 -1 re f\n");
}

// Backward clusters pair the text with glyphs taken from the end of the array.
canvas_status_t render_bar(canvas_scaled_font_t *, unsigned long, canvas_context_t *cr, canvas_text_extents_t *e) {
  canvas_rectangle(cr, 0, -1, 0.2, 1);
  canvas_fill(cr);
  e->x_advance = 1;
  return CANVAS_STATUS_SUCCESS;
}

TEST(PdfOperatorsText, BackwardClustersPairTextWithGlyphsFromTheEnd) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(face, render_bar);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 10);
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  {
    // The inner scope ends the emitter before the collector it points to is destroyed.
    operators ops(subsets);
    // x goes with glyph 5, the last in the array, and gets code 00; y goes with glyph 6 and gets
    // 01. Tm starts at x = 10, so -1000 moves 10 units right to 20. The advance of code 00 leads
    // to 30, and 2000 moves 20 units back to 10.
    canvas_glyph_t glyphs[] = {{6, 10, 10}, {5, 20, 10}};
    canvas_text_cluster_t clusters[] = {{1, 1}, {1, 1}};
    EXPECT_EQ(_canvas_pdf_operators_show_text_glyphs(ops.get(), "xy", 2, glyphs, 2, clusters, 2,
                                                     CANVAS_TEXT_CLUSTER_FLAG_BACKWARD, font),
              CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(_canvas_pdf_operators_flush(ops.get()), CANVAS_STATUS_SUCCESS);
    // Scaled subsets advance in the font's own units, brought to text space by the inverse font matrix.
    EXPECT_EQ(ops.take(), "BT\n10 0 0 10 10 10 Tm\n/f-0-0 1 Tf\n[-1000<00>2000<01>]TJ\nET\n");
  }
  std::vector<std::string> texts;
  _canvas_scaled_font_subsets_foreach_user(
      subsets,
      [](canvas_scaled_font_subset_t *subset, void *closure) {
        for (unsigned i = 0; i < subset->num_glyphs; ++i)
          static_cast<std::vector<std::string> *>(closure)->push_back(std::to_string(subset->glyphs[i]) + "=" +
                                                                      subset->utf8[i]);
        return CANVAS_STATUS_SUCCESS;
      },
      &texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"5=x", "6=y"}));
  _canvas_scaled_font_subsets_destroy(subsets);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
}

}  // namespace
