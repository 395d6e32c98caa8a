/*
 * Hands hand-built CFF, TrueType and Type 1 subset results to the PDF font writers, then parses
 * the finished document and checks the font objects in it. The fixture gathers the output in a
 * string through a stream callback. A test builds a subset, selects it to get a font object, emits
 * the font program, finishes the surface and follows references from that object. Selection has to
 * come before emission, because the writer skips a font that was not selected.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_fonts.h"
#include "support/document_fixtures.h"
#include "support/pdf_reader.h"

namespace {

using canvas_test::pdf_file;
using canvas_test::pdf_object;

canvas_status_t sink_write(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

// A PDF surface to write fonts into directly, with a subset made by hand: the writers' inputs are what a
// subsetter would hand over.
class pdf_fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
    if (path.empty()) GTEST_SKIP() << "font package not unpacked (scripts/fetch-test-data)";
    face_ = canvas_doc_test::face_for_file(path);
    font_ = canvas_doc_test::scaled_font(face_, 10);
    paginated_ = _canvas_pdf_surface_create_for_stream_internal(
        _canvas_output_stream_create(sink_write, nullptr, &bytes_), 100, 100);
    pdf_ = reinterpret_cast<canvas_pdf_surface_t *>(_canvas_paginated_surface_get_target(paginated_));
  }
  void TearDown() override {
    // gtest runs TearDown even after SetUp has skipped, and then these pointers are still null.
    // pdf_ is not destroyed here: it is the target handed out by paginated_ and is valid no longer
    // than that.
    if (paginated_ != nullptr) canvas_surface_destroy(paginated_);
    if (font_ != nullptr) canvas_scaled_font_destroy(font_);
    if (face_ != nullptr) canvas_font_face_destroy(face_);
  }
  // A subset of `n` glyphs whose texts are given for the first few.
  canvas_scaled_font_subset_t subset(unsigned int n, bool composite, std::vector<const char *> texts) {
    // The returned struct points into glyphs_ and utf8_, so it holds until the next call of
    // subset(). Entries beyond texts keep a null utf8, and surplus texts are ignored. Glyph i is
    // index i, with .notdef at 0. The ids 7 and 2 have to match those in select().
    glyphs_.resize(n);
    utf8_.assign(n, nullptr);
    for (unsigned int i = 0; i < n; ++i) glyphs_[i] = i;
    for (size_t i = 0; i < texts.size() && i < n; ++i) utf8_[i] = const_cast<char *>(texts[i]);
    canvas_scaled_font_subset_t s = {};
    s.scaled_font = font_;
    s.font_id = 7;
    s.subset_id = 2;
    s.glyphs = glyphs_.data();
    s.utf8 = utf8_.data();
    s.num_glyphs = n;
    s.is_composite = composite;
    return s;
  }
  // Selects the subset as content would, so that it has a font object.
  canvas_pdf_resource_t select() {
    // The font is registered first, since the lookup below finds the resource by the same pair of
    // ids. The id of the returned resource is the object number under which tests find the font in
    // the parsed file.
    EXPECT_EQ(_canvas_pdf_surface_add_font(7, 2, pdf_), CANVAS_STATUS_SUCCESS);
    return _canvas_pdf_surface_get_font_resource(pdf_, 7, 2);
  }
  pdf_file finish() {
    // Fonts have to be emitted before this call, which completes bytes_. Pointers that a test
    // takes from the parsed file point into it, so the test keeps the returned value while it uses
    // them.
    canvas_surface_finish(paginated_);
    EXPECT_EQ(canvas_surface_status(paginated_), CANVAS_STATUS_SUCCESS);
    pdf_file file;
    EXPECT_TRUE(file.parse(bytes_)) << file.error;
    EXPECT_EQ(file.missing(), std::vector<int>{});
    return file;
  }
  // Flattens the ToUnicode map into pairs of hex strings. CMap entries stand between the begin and
  // end words, so the parser attaches them to the end operator, while the entry count precedes
  // beginbfchar. A two-byte font with code 1 for "A" gives {0000, ffff}, {block, 1}, {0001, 0041}.
  // A stream that does not decode gives an empty list.
  std::vector<std::pair<std::string, std::string>> cmap(const pdf_file &file, const pdf_object *font) {
    std::string text;
    std::vector<std::pair<std::string, std::string>> out;
    if (!file.decode(*file.resolve(font->get("ToUnicode")), text)) return out;
    std::vector<canvas_test::pdf_operation> ops;
    canvas_test::pdf_parse_content(text, ops);
    for (const auto &op : ops) {
      if (op.op == "beginbfchar") out.push_back({"block", std::to_string(op.operands.back().integer())});
      if (op.op == "endbfchar" || op.op == "endcodespacerange")
        for (size_t i = 0; i + 1 < op.operands.size(); i += 2) {
          auto hex = [](const std::string &bytes) {
            std::string h;
            char digits[3];
            for (unsigned char c : bytes) std::snprintf(digits, sizeof digits, "%02x", c), h += digits;
            return h;
          };
          out.push_back({hex(op.operands[i].text), hex(op.operands[i + 1].text)});
        }
    }
    return out;
  }

  std::string bytes_;
  canvas_font_face_t *face_ = nullptr;
  canvas_scaled_font_t *font_ = nullptr;
  canvas_surface_t *paginated_ = nullptr;
  canvas_pdf_surface_t *pdf_ = nullptr;
  std::vector<uint32_t> glyphs_;
  std::vector<char *> utf8_;
};

std::vector<double> numbers(const pdf_object *array) {
  std::vector<double> out;
  // A null array gives an empty vector, so an absent key shows as a failed comparison and not as a
  // crash.
  if (array != nullptr)
    for (const auto &item : array->items) out.push_back(item.value);
  return out;
}

TEST_F(pdf_fonts, CffResultBecomesAType0FontWithEscapedNames) {
  canvas_scaled_font_subset_t s = subset(3, true, {nullptr, "A", "fi"});
  canvas_pdf_resource_t font = select();
  char name[] = "Evil/Name (x)>>";
  int32_t widths[] = {500, 600, 700};
  char data[] = "CFF-DATA";
  canvas_cff_subset_t cff = {name, widths, -10, -200, 900, 800, 750, -250, data, 8, 1000};
  ASSERT_EQ(_canvas_pdf_surface_emit_cff_font(pdf_, &s, &cff), CANVAS_STATUS_SUCCESS);
  pdf_file file = finish();
  // Checked on the raw bytes, because the parser undoes the escapes and its name equals the
  // original again. Characters that would end a PDF name are written as # and two hex digits, such
  // as #2F for the slash.
  EXPECT_NE(file.bytes.find("/BaseFont /Evil#2FName#20#28x#29#3E#3E\n"), std::string::npos);
  const pdf_object &type0 = file.objects.at(static_cast<int>(font.id));
  EXPECT_EQ(type0.get("Subtype")->text, "Type0");
  EXPECT_EQ(type0.get("BaseFont")->text, name);
  EXPECT_EQ(type0.get("Encoding")->text, "Identity-H");
  const pdf_object *cid = file.resolve(&type0.get("DescendantFonts")->items.at(0));
  EXPECT_EQ(cid->get("Subtype")->text, "CIDFontType0");
  EXPECT_EQ(numbers(&cid->get("W")->items.at(1)), (std::vector<double>{500, 600, 700}));
  const pdf_object *descriptor = file.resolve(cid->get("FontDescriptor"));
  EXPECT_EQ(descriptor->get("FontName")->text, name);
  EXPECT_EQ(numbers(descriptor->get("FontBBox")), (std::vector<double>{-10, -200, 900, 800}));
  EXPECT_EQ(descriptor->get("Descent")->integer(), -250);
  const pdf_object *program = file.resolve(descriptor->get("FontFile3"));
  EXPECT_EQ(program->get("Subtype")->text, "CIDFontType0C");
  std::string decoded;
  ASSERT_TRUE(file.decode(*program, decoded));
  EXPECT_EQ(decoded, "CFF-DATA");
  // Two-byte codes; .notdef has no entry, a glyph without text maps to fffd.
  EXPECT_EQ(cmap(file, &type0), (std::vector<std::pair<std::string, std::string>>{
                                    {"0000", "ffff"}, {"block", "2"}, {"0001", "0041"}, {"0002", "00660069"}}));
}

TEST_F(pdf_fonts, TrueTypeResultIsMeasuredInThousandths) {
  canvas_scaled_font_subset_t s = subset(3, true, {nullptr, "B", "C"});
  canvas_pdf_resource_t font = select();
  char name[] = "ABCDEF+DejaVuSans";
  // Rounded to the nearest thousandth: 1001 units of a 1000-unit em are not 1000.
  double widths[] = {0.5, 0.6125, 1001 / 1000.0};
  unsigned char data[] = {0, 1, 0, 0, 't', 't'};
  canvas_truetype_subset_t truetype = {name, widths, -0.1, -0.25, 1.0, 0.9, 0.8, -0.2, data, 6, nullptr, 0};
  ASSERT_EQ(_canvas_pdf_surface_emit_truetype_font(pdf_, &s, &truetype), CANVAS_STATUS_SUCCESS);
  pdf_file file = finish();
  const pdf_object &type0 = file.objects.at(static_cast<int>(font.id));
  const pdf_object *cid = file.resolve(&type0.get("DescendantFonts")->items.at(0));
  EXPECT_EQ(cid->get("Subtype")->text, "CIDFontType2");
  // Widths come in as fractions of the em and are multiplied by 1000: 0.6125 gives 612.5, which is
  // written as 613.
  EXPECT_EQ(numbers(&cid->get("W")->items.at(1)), (std::vector<double>{500, 613, 1001}));
  const pdf_object *descriptor = file.resolve(cid->get("FontDescriptor"));
  EXPECT_EQ(numbers(descriptor->get("FontBBox")), (std::vector<double>{-100, -250, 1000, 900}));
  // The cap height is taken from the top of the bounding box, 0.9 of the em, and not from the 0.8
  // that follows it in the initialiser.
  EXPECT_EQ(descriptor->get("CapHeight")->integer(), 900);
  const pdf_object *program = file.resolve(descriptor->get("FontFile2"));
  EXPECT_EQ(program->get("Length1")->integer(), 6);
  std::string decoded;
  ASSERT_TRUE(file.decode(*program, decoded));
  EXPECT_EQ(decoded, std::string(reinterpret_cast<char *>(data), 6));
}

TEST_F(pdf_fonts, Type1ResultEmbedsHeaderAndEncryptedPartOnly) {
  canvas_scaled_font_subset_t s = subset(3, false, {nullptr, "x", "y"});
  canvas_pdf_resource_t font = select();
  char name[] = "NimbusSans-Regular";
  int32_t widths[] = {0, 556, 500};
  char data[] =
      "HEADER"
      "ENCRYPTED"
      "TRAILER0000";
  // The last three numbers are the lengths of the parts of data: 6 for HEADER, 9 for ENCRYPTED and
  // 11 for TRAILER0000. The trailer is left out of the embedded program, so Length3 is 0 and the
  // decoded stream has 15 bytes.
  canvas_type1_subset_t type1 = {name, widths, 0, -100, 800, 700, 700, -200, data, 6, 9, 11};
  ASSERT_EQ(_canvas_pdf_surface_emit_type1_font(pdf_, &s, &type1), CANVAS_STATUS_SUCCESS);
  pdf_file file = finish();
  const pdf_object &t1 = file.objects.at(static_cast<int>(font.id));
  EXPECT_EQ(t1.get("Subtype")->text, "Type1");
  EXPECT_EQ(t1.get("LastChar")->integer(), 2);
  EXPECT_EQ(t1.get("Encoding"), nullptr);
  EXPECT_EQ(numbers(t1.get("Widths")), (std::vector<double>{0, 556, 500}));
  const pdf_object *program = file.resolve(file.resolve(t1.get("FontDescriptor"))->get("FontFile"));
  EXPECT_EQ(program->get("Length1")->integer(), 6);
  EXPECT_EQ(program->get("Length2")->integer(), 9);
  EXPECT_EQ(program->get("Length3")->integer(), 0);
  std::string decoded;
  ASSERT_TRUE(file.decode(*program, decoded));
  EXPECT_EQ(decoded, "HEADERENCRYPTED");
  // This subset is not composite, so codes have one byte and the code space runs from 00 to ff.
  EXPECT_EQ(cmap(file, &t1).at(0), (std::pair<std::string, std::string>{"00", "ff"}));
}

TEST_F(pdf_fonts, UnicodeMapsComeInBlocksOfAHundred) {
  canvas_scaled_font_subset_t s = subset(250, false, {});
  canvas_pdf_resource_t font = select();
  char name[] = "F";
  std::vector<int32_t> widths(250, 1);
  char data[] = "hd";
  canvas_type1_subset_t type1 = {name, widths.data(), 0, 0, 0, 0, 0, 0, data, 1, 1, 0};
  ASSERT_EQ(_canvas_pdf_surface_emit_type1_font(pdf_, &s, &type1), CANVAS_STATUS_SUCCESS);
  pdf_file file = finish();
  const pdf_object &t1 = file.objects.at(static_cast<int>(font.id));
  std::vector<std::string> blocks;
  int fffd = 0;
  // Of the 250 glyphs .notdef has no entry, which leaves 249 in blocks of 100, 100 and 49. The
  // CMap format allows at most 100 entries a block. No glyph has text here, so the 249 entries map
  // to fffd.
  for (const auto &[code, text] : cmap(file, &t1)) {
    if (code == "block") blocks.push_back(text);
    fffd += text == "fffd";
  }
  EXPECT_EQ(blocks, (std::vector<std::string>{"100", "100", "49"}));
  EXPECT_EQ(fffd, 249);
}

TEST_F(pdf_fonts, ASubsetNoContentSelectedIsNotWritten) {
  canvas_scaled_font_subset_t s = subset(2, true, {});
  char name[] = "Unused";
  int32_t widths[] = {1, 2};
  char data[] = "x";
  canvas_cff_subset_t cff = {name, widths, 0, 0, 0, 0, 0, 0, data, 1, 1000};
  // Without a call of select() the pair 7 and 2 has no font object. The writer still reports
  // success, and the font's name does not reach the file.
  ASSERT_EQ(_canvas_pdf_surface_emit_cff_font(pdf_, &s, &cff), CANVAS_STATUS_SUCCESS);
  pdf_file file = finish();
  EXPECT_EQ(file.bytes.find("/Unused"), std::string::npos);
}

}  // namespace
