/*
 * Checks how a Type 3 glyph surface turns the glyphs of a scaled font into content-stream
 * procedures measured in ems. The fixture builds a font, a memory stream and the surface over
 * them. Tests then either ask the surface to emit a whole glyph into a stream of its own, or call
 * the surface's backend so that operators land in the shared stream. Expected results come from
 * the face opened separately, from the glyph's own bitmap, or from exact operator text. Tests that
 * need a font file skip when none is found.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document.h"
#include "image_surface.h"
#include "pattern.h"
#include "quillet.h"
#include "support/document_fixtures.h"
#include "type3_glyph_surface.h"

namespace {

using canvas_doc_test::face_for_file;
using canvas_doc_test::font_path;
using canvas_doc_test::memory_text;

struct point {
  double x, y;
};

// The end points of the path operators in a procedure, and its d1 numbers.
struct procedure {
  std::vector<double> d1;
  std::vector<point> ends;
  std::vector<std::string> operators;
};

// Splits the text at white space and treats it as postfix: numbers pile up until an operator token
// uses them. For "0 0 m 0.5 0 l f" it yields the ends (0,0) and (0.5,0) and the operators m, l and
// f. It suits procedures made of path operators, not the raw bytes of an inline image.
procedure parse(const std::string &text) {
  procedure p;
  std::istringstream in(text);
  std::vector<double> operands;
  for (std::string token; in >> token;) {
    char *end = nullptr;
    double value = std::strtod(token.c_str(), &end);
    // A token counts as a number only if strtod consumed all of it, so "d1" goes on to be an
    // operator.
    if (end != token.c_str() && *end == '\0') {
      operands.push_back(value);
      continue;
    }
    p.operators.push_back(token);
    if (token == "d1") p.d1 = operands;
    if ((token == "m" || token == "l") && operands.size() == 2) p.ends.push_back({operands[0], operands[1]});
    // The first four operands of a curve are its control points, so only the last pair is kept as
    // an end.
    if (token == "c" && operands.size() == 6) p.ends.push_back({operands[4], operands[5]});
    // Operands belong to one operator. Without this, the six d1 numbers would still be there at
    // the first m and its size check would fail.
    operands.clear();
  }
  return p;
}

// A face as canvas sees it, and the same file opened by quillet directly for the expected outlines.
class type3_font : public ::testing::Test {
 protected:
  // Leaves every handle null when the font file isn't found, so callers must test path_ before
  // using them. The surface gets no subset collector here; tests that need one build the fixture's
  // members by hand.
  void open(const char *relative, double size) {
    path_ = font_path(relative);
    if (path_.empty()) return;
    face_ = face_for_file(path_);
    font_ = canvas_doc_test::scaled_font(face_, size);
    stream_ = _canvas_memory_stream_create();
    surface_ = _canvas_type3_glyph_surface_create(font_, stream_, _canvas_pdf_emit_imagemask, nullptr);
  }
  void TearDown() override { close(); }
  // The surface goes first because it was made over the stream and the font, and the face goes
  // last. Nulling the handles lets it run again, as when a test calls it between fonts and
  // TearDown calls it at the end.
  void close() {
    if (surface_ != nullptr) canvas_surface_destroy(surface_);
    if (stream_ != nullptr) _canvas_output_stream_destroy(stream_);
    if (font_ != nullptr) canvas_scaled_font_destroy(font_);
    if (face_ != nullptr) canvas_font_face_destroy(face_);
    surface_ = nullptr, stream_ = nullptr, font_ = nullptr, face_ = nullptr;
  }
  // Goes through the scaled font's backend, so the index is the one that font's own glyph calls
  // expect. Callers treat 0 as a character the face lacks.
  unsigned long glyph_of(uint32_t code) { return font_->backend->ucs4_to_index(font_, code); }
  // Emits into a stream of its own and not into stream_. That is why tests can emit glyphs and
  // still require stream_ to be empty afterwards, as proof that analysis wrote nothing.
  std::string emit(unsigned long glyph, canvas_type3_glyph_box_t *box, double *width,
                   canvas_status_t expected = CANVAS_STATUS_SUCCESS) {
    canvas_output_stream_t *out = _canvas_memory_stream_create();
    EXPECT_EQ(_canvas_type3_glyph_surface_emit_glyph(surface_, out, glyph, box, width), expected);
    std::string text = memory_text(out);
    _canvas_output_stream_destroy(out);
    return text;
  }

  std::string path_;
  canvas_font_face_t *face_ = nullptr;
  canvas_scaled_font_t *font_ = nullptr;
  canvas_output_stream_t *stream_ = nullptr;
  canvas_surface_t *surface_ = nullptr;
};

// TrueType, OpenType/CFF and Type 1 faces: until their subsetters exist, their text reaches documents
// through these procedures, so each must be the face's own outline.
TEST_F(type3_font, OutlineGlyphsAreTheirOutlinesInEmUnits) {
  const char *faces[] = {
      quillet_test::kDejaVuSans,
      "fonts-freefont-otf/usr/share/fonts/opentype/freefont/FreeSans.otf",
      "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
  };
  GY_Library *library = nullptr;
  ASSERT_EQ(GY_Init_Quillet(&library), 0);
  // Counts the faces that were found: a missing package passes over one face, and the test is
  // skipped only if none could be opened.
  int tried = 0;
  // The collector's outline subsets come at one device unit per em: the procedures must not depend on it.
  for (double size : {1000.0, 1.0})
    for (const char *relative : faces) {
      // Frees the objects of the previous round before open() overwrites the handles; those of the
      // last round are left to TearDown.
      close();
      open(relative, size);
      if (path_.empty()) continue;
      ++tried;
      GY_Face *face = nullptr;
      ASSERT_EQ(GY_New_Face(library, path_.c_str(), 0, &face), 0) << relative;
      const double em = face->units_per_EM;
      for (uint32_t code : {0x48u, 0x4Fu, 0x67u, 0x26u}) {
        unsigned long glyph = glyph_of(code);
        ASSERT_NE(glyph, 0u) << relative << " U+" << std::hex << code;
        canvas_type3_glyph_box_t box{};
        double width = 0;
        procedure p = parse(emit(glyph, &box, &width));
        // Unscaled loading gives integer font units, so dividing by units_per_EM gives ems
        // whatever size the canvas font has. In a face of 2048 units per em, a coordinate of 512
        // is 0.25.
        ASSERT_EQ(GY_Load_Glyph(face, static_cast<uint32_t>(glyph), GY_LOAD_NO_SCALE), 0);
        const GY_Outline &outline = face->glyph->outline;

        EXPECT_NEAR(width, face->glyph->advance.x / em, 1e-6)
            << relative << " at " << size << " U+" << std::hex << code;
        // Six operands also prove that a d1 was parsed, so the operator list isn't empty when
        // back() is called below.
        ASSERT_EQ(p.d1.size(), 6u);
        // Exact equality holds because a whole number divided by 1e6 rounds to the same double
        // that strtod makes of the six-decimal text.
        EXPECT_EQ(p.d1[0], std::round(width * 1e6) / 1e6);
        EXPECT_EQ(p.operators.back(), "f");
        // Every point on the outline is a segment end of the procedure (3 decimals of an em).
        double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
        for (int i = 0; i < outline.n_points; ++i) {
          double x = outline.points[i].x / em, y = outline.points[i].y / em;
          min_x = std::fmin(min_x, x), max_x = std::fmax(max_x, x);
          min_y = std::fmin(min_y, y), max_y = std::fmax(max_y, y);
          // Bit 0 of the tag marks a point on the outline. Control points are passed over because
          // the procedure's ends don't list them, but they have already widened the extents above.
          if (!(outline.tags[i] & 1)) continue;
          bool found = false;
          // Rounding to three decimals moves a coordinate by up to 0.0005; the limit of 0.0006
          // leaves a little room beyond that.
          for (const point &e : p.ends) found = found || (std::fabs(e.x - x) < 6e-4 && std::fabs(e.y - y) < 6e-4);
          EXPECT_TRUE(found) << relative << " at " << size << " U+" << std::hex << code << " point " << std::dec << i;
        }
        // The box holds the outline (its control points may reach past the ink).
        EXPECT_LE(box.x1, min_x + 1e-3) << relative;
        EXPECT_LE(box.y1, min_y + 1e-3) << relative;
        // The upper edges get a further 5% of the extent. For points spanning 0.7 em, the box may
        // stop 0.036 em short of the furthest one.
        EXPECT_GE(box.x2, max_x - 1e-3 - (max_x - min_x) * 0.05) << relative;
        EXPECT_GE(box.y2, max_y - 1e-3 - (max_y - min_y) * 0.05) << relative;
      }
      GY_Done_Face(face);
    }
  GY_Done_Quillet(library);
  if (tried == 0) GTEST_SKIP() << "font packages not unpacked (scripts/fetch-test-data)";
}

TEST_F(type3_font, TheOutlineCopyOfASmallFontGoesWithTheSurface) {
  open(quillet_test::kDejaVuSans, 1);
  SKIP_WITHOUT_FONTS(path_.empty());
  // The cast reaches outline_font, which the generic surface type doesn't show. At size 1 the
  // surface keeps a second font at scale 1000 to take outlines from.
  auto *glyphs = reinterpret_cast<canvas_type3_glyph_surface_t *>(surface_);
  ASSERT_NE(glyphs->outline_font, nullptr);
  EXPECT_EQ(_canvas_scaled_font_get_max_scale(glyphs->outline_font), 1000);
  // The test's own reference keeps the font alive past the surface, so its count can still be
  // read. That reference is included in `before`, and the drop of one is the surface's.
  canvas_scaled_font_t *outline = canvas_scaled_font_reference(glyphs->outline_font);
  unsigned int before = canvas_scaled_font_get_reference_count(outline);
  canvas_surface_destroy(surface_);
  surface_ = nullptr;
  EXPECT_EQ(canvas_scaled_font_get_reference_count(outline), before - 1);
  canvas_scaled_font_destroy(outline);
}

TEST_F(type3_font, BitmapGlyphsBecomeImageMasks) {
  open(quillet_test::kTerminus, 16);
  SKIP_WITHOUT_FONTS(path_.empty());
  unsigned long glyph = glyph_of('A');
  canvas_type3_glyph_box_t box{};
  double width = 0;
  std::string text = emit(glyph, &box, &width);

  // The cache stays frozen while the pixels of the glyph it holds are read. The expected bytes are
  // copied into `bits`, so they remain usable after the thaw.
  _canvas_scaled_font_freeze_cache(font_);
  canvas_scaled_glyph_t *scaled = nullptr;
  ASSERT_EQ(_canvas_scaled_glyph_lookup(font_, glyph, CANVAS_SCALED_GLYPH_INFO_SURFACE, &scaled),
            CANVAS_STATUS_SUCCESS);
  canvas_image_surface_t *image = scaled->surface;
  int w = image->width, h = image->height;
  // The mask's set pixels, first pixel in the high bit, whatever the glyph image's format.
  std::string bits;
  for (int y = 0; y < h; ++y) {
    // Rows are padded to whole bytes: a width of 10 takes two bytes, and the last six bits stay 0.
    for (int xb = 0; xb < (w + 7) / 8; ++xb) {
      unsigned char byte = 0;
      for (int b = 0; b < 8 && xb * 8 + b < w; ++b) {
        int x = xb * 8 + b;
        const unsigned char *row = image->data + y * image->stride;
        // A1 rows hold their first pixel in the low bit, the reverse of the mask's order. Other
        // formats are read as one byte per pixel, set from 0x80 up.
        bool set = image->format == CANVAS_FORMAT_A1 ? (row[x >> 3] >> (x & 7)) & 1 : row[x] >= 0x80;
        // The shift binds before the OR, so pixel 2 of a byte sets 0x20.
        if (set) byte = static_cast<unsigned char>(byte | 0x80 >> b);
      }
      bits += static_cast<char>(byte);
    }
  }
  _canvas_scaled_font_thaw_cache(font_);

  char header[160];
  std::snprintf(header, sizeof header, "BI\n/IM true\n/W %d\n/H %d\n/BPC 1\n/D [1 0]\nID ", w, h);
  size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos) << text;
  // The first line must end in d1: the operator has to start two characters before the first
  // newline.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1).find("d1"), text.find('\n') - 2);
  EXPECT_NE(text.find(" cm\nBI"), std::string::npos);
  // The lengths come from bits.size() because mask data may contain zero bytes, which would end a
  // C string early.
  EXPECT_EQ(text.substr(at + std::strlen(header), bits.size()), bits);
  EXPECT_EQ(text.substr(at + std::strlen(header) + bits.size()), "\nEI\nQ\n");
  EXPECT_GT(width, 0.3);

  // A blank cell is a mask that paints nothing, and analysing any glyph of the font writes nothing.
  std::string space = emit(glyph_of(' '), &box, &width);
  // The blank cell still gets a complete inline image; what lies between "ID " and the end marker
  // must be zero bytes only.
  size_t data = space.find("ID "), data_end = space.find("\nEI\n");
  ASSERT_NE(data_end, std::string::npos);
  EXPECT_EQ(space.substr(data + 3, data_end - data - 3).find_first_not_of('\0'), std::string::npos);
  EXPECT_EQ(_canvas_type3_glyph_surface_analyze_glyph(surface_, glyph), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(memory_text(stream_), "");
}

TEST_F(type3_font, DrawingInsideAGlyphIsShapeOnly) {
  open(quillet_test::kDejaVuSans, 1000);
  SKIP_WITHOUT_FONTS(path_.empty());
  // Calling the backend directly passes by glyph emission, so the stream holds bare operators with
  // no d1 line.
  const canvas_surface_backend_t *backend = surface_->backend;
  EXPECT_EQ(backend->type, CANVAS_SURFACE_TYPE_TYPE3_GLYPH);

  canvas_pattern_t *solid = canvas_pattern_create_rgb(1, 0, 0);
  // A solid paint has no bounded shape to write, so it is handed back for the image fallback and
  // leaves nothing in the stream. The same red source colours nothing in the fill below, whose
  // output has no colour operator.
  EXPECT_EQ(backend->paint(surface_, CANVAS_OPERATOR_OVER, solid), CANVAS_INT_STATUS_IMAGE_FALLBACK);
  // At size 1000, 500 device units are 0.5 em. Device y runs down and glyph y runs up, so the
  // square comes out with a height of -0.5.
  canvas_doc_test::fixed_path square{{'m', {0, 0}}, {'l', {500, 0}}, {'l', {500, 500}}, {'l', {0, 500}}, {'h', {}}};
  EXPECT_EQ(backend->fill(surface_, CANVAS_OPERATOR_OVER, solid, square.get(), CANVAS_FILL_RULE_EVEN_ODD, 0.1,
                          CANVAS_ANTIALIAS_DEFAULT),
            CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(
      backend->intersect_clip_path(surface_, square.get(), CANVAS_FILL_RULE_WINDING, 0.1, CANVAS_ANTIALIAS_DEFAULT),
      CANVAS_STATUS_SUCCESS);
  // A null path means no clip. It shows in the output as "Q q", which restores the unclipped state
  // and saves it again.
  EXPECT_EQ(backend->intersect_clip_path(surface_, nullptr, CANVAS_FILL_RULE_WINDING, 0.1, CANVAS_ANTIALIAS_DEFAULT),
            CANVAS_STATUS_SUCCESS);
  canvas_pattern_destroy(solid);

  // A 4 x 2 image painted at the origin is an image mask over 4 x 2 device units, rows running down.
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 4, 2);
  // One opaque pixel at the top left should give 0x80 for the first row and 0 for the second.
  // Marking the surface dirty tells it that its pixels were changed directly.
  canvas_image_surface_get_data(image)[0] = 0xFF;
  canvas_surface_mark_dirty(image);
  canvas_pattern_t *pattern = canvas_pattern_create_for_surface(image);
  EXPECT_EQ(backend->paint(surface_, CANVAS_OPERATOR_OVER, pattern), CANVAS_STATUS_SUCCESS);
  canvas_pattern_destroy(pattern);
  canvas_surface_destroy(image);
  // The image matrix is 4/1000 by 2/1000, moved down by 0.002 so that the image's top edge sits on
  // the origin. The zero byte is added as a separate string because it would cut a literal short.
  EXPECT_EQ(memory_text(stream_), std::string("0 0 0.5 -0.5 re f*\n0 0 0.5 -0.5 re W n\nQ q\n"
                                              "q 0.004 0 0 0.002 0 -0.002 cm\nBI\n/IM true\n/W 4\n/H 2\n/BPC 1\n"
                                              "/D [1 0]\nID \x80") +
                                      std::string(1, '\0') + "\nEI\nQ\n");
}

// A glyph's recording draws in the font's device space, its glyphs' fonts scaled by the outer font: inside
// the procedure they keep their own size in em units of the outer font, and their place.
TEST_F(type3_font, GlyphsInsideAGlyphKeepTheirSizeAndPlace) {
  path_ = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path_.empty());
  face_ = face_for_file(path_);
  font_ = canvas_doc_test::scaled_font(face_, 1000);
  stream_ = _canvas_memory_stream_create();
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  surface_ = _canvas_type3_glyph_surface_create(font_, stream_, _canvas_pdf_emit_imagemask, subsets);
  // The callback appends to this through its closure pointer, so it must outlive the surface. It
  // should receive the same font and subset numbers that form the name /f-0-0.
  std::vector<std::pair<unsigned, unsigned>> used;
  _canvas_type3_glyph_surface_set_font_subsets_callback(
      surface_,
      [](unsigned font_id, unsigned subset_id, void *closure) {
        static_cast<std::vector<std::pair<unsigned, unsigned>> *>(closure)->emplace_back(font_id, subset_id);
        return CANVAS_STATUS_SUCCESS;
      },
      &used);

  canvas_matrix_t outer_scale;
  canvas_matrix_init_scale(&outer_scale, 1000, 1000);
  // Size 0.5 under a scale of 1000 is 500 device units, which is 0.5 em of the outer font and
  // gives the 0.5 in the text matrix. The position (100, 200) becomes (0.1, -0.2) by the same
  // division and the flip of y.
  canvas_scaled_font_t *inner = canvas_doc_test::scaled_font(face_, 0.5, &outer_scale);
  canvas_glyph_t glyph = {glyph_of('H'), 100, 200};
  EXPECT_EQ(surface_->backend->show_glyphs(surface_, CANVAS_OPERATOR_OVER, nullptr, &glyph, 1, inner, nullptr),
            CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(glyph.x, 100) << "the caller's glyphs are left as they were";
  // The surface is destroyed before its output is read and before the collector it was given goes
  // away. Nulling the handle keeps TearDown from destroying it twice.
  canvas_surface_destroy(surface_);
  surface_ = nullptr;
  EXPECT_EQ(memory_text(stream_), "BT\n0.5 0 0 0.5 0.1 -0.2 Tm\n/f-0-0 1 Tf\n<0001>Tj\nET\n");
  EXPECT_EQ(used, (std::vector<std::pair<unsigned, unsigned>>{{0, 0}}));
  canvas_scaled_font_destroy(inner);
  _canvas_scaled_font_subsets_destroy(subsets);
}

// A glyph without an outline, such as the space, is its d1 line and nothing more: a fill needs a path.
TEST_F(type3_font, EmptyOutlinesLeaveOnlyTheD1Line) {
  open(quillet_test::kDejaVuSans, 1000);
  SKIP_WITHOUT_FONTS(path_.empty());
  canvas_type3_glyph_box_t box{};
  double width = 0;
  std::string text = emit(glyph_of(' '), &box, &width);
  EXPECT_GT(width, 0.2);
  // find() returns the first match, so "d1\n" being the last three characters means that nothing
  // follows it.
  EXPECT_EQ(text.find("d1\n"), text.size() - 3) << text;
}

// Gives the font's glyph a recording of what `draw` draws in the glyph's device space, as user fonts record.
template <class Draw> void record_glyph(canvas_scaled_font_t *font, unsigned long index, Draw draw) {
  canvas_surface_t *recording = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, -1, -1);
  canvas_context_t *cr = canvas_create(recording);
  draw(cr);
  canvas_destroy(cr);
  _canvas_scaled_font_freeze_cache(font);
  canvas_scaled_glyph_t *glyph = nullptr;
  ASSERT_EQ(_canvas_scaled_glyph_lookup(font, index, CANVAS_SCALED_GLYPH_INFO_METRICS, &glyph), CANVAS_STATUS_SUCCESS);
  _canvas_scaled_glyph_set_meta_surface(glyph, font, recording);
  _canvas_scaled_font_thaw_cache(font);
}

TEST_F(type3_font, RecordedGlyphsReplayAsContentOperators) {
  open(quillet_test::kDejaVuSans, 1000);
  SKIP_WITHOUT_FONTS(path_.empty());
  // Each row records into a different character, so no row meets the recording of another.
  struct row {
    const char *name;
    uint32_t code;
    void (*draw)(canvas_context_t *);
    const char *body;  // after the d1 line; null: an image mask
  } rows[] = {
      {"a gradient fill is a plain path fill", 'A',
       [](canvas_context_t *cr) {
         canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, 500, 0);
         canvas_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
         canvas_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
         canvas_set_source(cr, gradient);
         canvas_rectangle(cr, 0, -500, 500, 500);
         canvas_fill(cr);
         canvas_pattern_destroy(gradient);
       },
       "q\n0 0.5 0.5 -0.5 re f\nQ\n"},
      {"strokes and clips in glyph space", 'B',
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 0, -600, 400, 600);
         canvas_clip(cr);
         canvas_move_to(cr, 0, -100);
         canvas_line_to(cr, 400, -100);
         canvas_set_line_width(cr, 50);
         canvas_stroke(cr);
       },
       // The replay resets the clip around its commands; the pen is 50 device units, 0.05 em, wide.
       "q\nQ q\n0 0.6 0.4 -0.6 re W n\n50 w\n0 J\n0 j\n[] 0.0 d\n10 M q 0.001 0 0 -0.001 0 0 cm\n"
       "0 -100 m 400 -100 l S Q\nQ q\nQ\n"},
      {"a recording that draws nothing leaves only the d1 line", 'D', [](canvas_context_t *) {}, ""},
      {"a solid paint becomes an image mask", 'C',
       [](canvas_context_t *cr) {
         canvas_set_source_rgb(cr, 0, 0, 0);
         canvas_paint(cr);
       },
       nullptr},
  };
  for (const row &r : rows) {
    unsigned long glyph = glyph_of(r.code);
    record_glyph(font_, glyph, r.draw);
    canvas_type3_glyph_box_t box{};
    double width = 0;
    std::string text = emit(glyph, &box, &width);
    // Cuts off the d1 line, whose numbers these rows don't check, and keeps what follows its
    // newline.
    std::string body = text.substr(text.find("d1\n") + 3);
    if (r.body != nullptr) {
      EXPECT_EQ(body, r.body) << r.name;
    } else {
      EXPECT_EQ(body.substr(0, 2), "q ") << r.name << "\n" << text;
      EXPECT_NE(body.find(" cm\nBI\n/IM true\n"), std::string::npos) << r.name;
    }
    EXPECT_EQ(_canvas_type3_glyph_surface_analyze_glyph(surface_, glyph), CANVAS_STATUS_SUCCESS) << r.name;
  }
  EXPECT_EQ(memory_text(stream_), "") << "analysis writes nothing";
}

// Analysing a glyph whose recording shows text files that text's glyphs in the collector, before any font
// is written; nothing reaches the surface's stream.
TEST_F(type3_font, AnalysisCollectsTheFontsUsedInsideGlyphs) {
  path_ = font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path_.empty());
  face_ = face_for_file(path_);
  font_ = canvas_doc_test::scaled_font(face_, 1000);
  stream_ = _canvas_memory_stream_create();
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  surface_ = _canvas_type3_glyph_surface_create(font_, stream_, _canvas_pdf_emit_imagemask, subsets);
  // A static can be read by a lambda without captures. It is assigned in a separate statement
  // because an initializer would run only once, while face_ is new each time the test runs.
  static canvas_font_face_t *inner_face;
  inner_face = face_;
  record_glyph(font_, glyph_of('X'), [](canvas_context_t *cr) {
    canvas_set_font_face(cr, inner_face);
    canvas_set_font_size(cr, 0.5);
    canvas_move_to(cr, 0, 0);
    canvas_show_text(cr, "ab");
  });
  EXPECT_EQ(_canvas_type3_glyph_surface_analyze_glyph(surface_, glyph_of('X')), CANVAS_STATUS_SUCCESS);
  std::vector<uint32_t> collected;
  _canvas_scaled_font_subsets_foreach_unscaled(
      subsets,
      [](canvas_scaled_font_subset_t *subset, void *closure) {
        for (unsigned i = 0; i < subset->num_glyphs; ++i)
          static_cast<std::vector<uint32_t> *>(closure)->push_back(subset->glyphs[i]);
        return CANVAS_STATUS_SUCCESS;
      },
      &collected);
  // Glyph 0 heads the subset although the text never uses it, so a and b take places 1 and 2. This
  // is also why a subset's first real glyph is written as <0001> when shown.
  EXPECT_EQ(collected,
            (std::vector<uint32_t>{0, static_cast<uint32_t>(glyph_of('a')), static_cast<uint32_t>(glyph_of('b'))}));
  EXPECT_EQ(memory_text(stream_), "");
  canvas_surface_destroy(surface_);
  surface_ = nullptr;
  _canvas_scaled_font_subsets_destroy(subsets);
}

TEST_F(type3_font, TextInsideAGlyphWithoutACollectorIsAnImage) {
  open(quillet_test::kDejaVuSans, 1000);
  SKIP_WITHOUT_FONTS(path_.empty());
  static canvas_font_face_t *inner_face;
  inner_face = face_;
  record_glyph(font_, glyph_of('Y'), [](canvas_context_t *cr) {
    canvas_set_font_face(cr, inner_face);
    canvas_set_font_size(cr, 0.5);
    canvas_show_text(cr, "a");
  });
  canvas_type3_glyph_box_t box{};
  double width = 0;
  // open() gave the surface no collector, so the text can't refer to a font: the procedure must
  // hold an inline image and no Tf.
  std::string text = emit(glyph_of('Y'), &box, &width);
  EXPECT_NE(text.find(" cm\nBI\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Tf"), std::string::npos) << text;

  // The text operators are tried on their own, also with a null collector, to show that they
  // answer "unsupported" instead of writing text.
  canvas_pdf_operators_t ops;
  canvas_matrix_t identity;
  canvas_matrix_init_identity(&identity);
  _canvas_pdf_operators_init(&ops, stream_, &identity, nullptr);
  canvas_glyph_t glyph = {glyph_of('a'), 0, 0};
  EXPECT_EQ(_canvas_pdf_operators_show_text_glyphs(&ops, nullptr, 0, &glyph, 1, nullptr, 0,
                                                   static_cast<canvas_text_cluster_flags_t>(0), font_),
            CANVAS_INT_STATUS_UNSUPPORTED);
}

// Needs no font file, so it runs outside the fixture and is never skipped.
TEST(Type3ImageMasks, WritersTakeOnlyA1) {
  canvas_surface_t *a1 = canvas_image_surface_create(CANVAS_FORMAT_A1, 3, 2);
  unsigned char *data = canvas_image_surface_get_data(a1);
  int stride = canvas_image_surface_get_stride(a1);
  // The writers must reverse the bits of each byte: 0x05, pixels 0 and 2 counted from the low bit,
  // is written as a0, and 0x02 as 40.
  data[0] = 0x05;  // pixels 0 and 2 of the first row
  data[stride] = 0x02;  // pixel 1 of the second
  canvas_surface_mark_dirty(a1);
  canvas_output_stream_t *out = _canvas_memory_stream_create();
  auto *image = reinterpret_cast<canvas_image_surface_t *>(a1);
  EXPECT_EQ(_canvas_ps_emit_imagemask(image, out), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(memory_text(out),
            "<<\n   /ImageType 1\n   /Width 3\n   /Height 2\n   /ImageMatrix [3 0 0 -2 0 2]\n   /Decode [1 0]\n"
            "   /BitsPerComponent 1\n   /DataSource {<\n   a0 \n   40 \n   >}\n>>\nimagemask\n");
  _canvas_output_stream_destroy(out);

  canvas_surface_t *a8 = canvas_image_surface_create(CANVAS_FORMAT_A8, 3, 2);
  // Both writers share this stream, so the single check that it is empty covers them both: the
  // format is refused before any header is written.
  out = _canvas_memory_stream_create();
  EXPECT_EQ(_canvas_pdf_emit_imagemask(reinterpret_cast<canvas_image_surface_t *>(a8), out),
            CANVAS_STATUS_INVALID_FORMAT);
  EXPECT_EQ(_canvas_ps_emit_imagemask(reinterpret_cast<canvas_image_surface_t *>(a8), out),
            CANVAS_STATUS_INVALID_FORMAT);
  EXPECT_EQ(memory_text(out), "");
  _canvas_output_stream_destroy(out);
  canvas_surface_destroy(a8);
  canvas_surface_destroy(a1);
}

}  // namespace
