#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "font_subsetters.h"
#include "memory_faces.h"
#include "quillet_driver.h"
#include "support/charstrings.h"
#include "support/document_fixtures.h"
#include "support/type1_programs.h"
#include "t1_reader.h"

namespace {

using namespace canvas_doc_test;

constexpr const char *kNimbusSans = "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char *kNimbusRoman = "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";

// A font opened by quillet, either from bytes (a memory stream) or from its file (read through the stream's
// read operation), as canvas sees it, with a subset of glyphs given by name.
class type1_font {
 public:
  explicit type1_font(const bytes &file) {
    error_ = lib_.open(file, &gy_);
    if (error_ == 0) face_ = canvas_gy_font_face_create_for_gy_face(gy_, 0);
    init();
  }
  explicit type1_font(const std::string &path) : path_(path) {
    error_ = lib_.open(quillet_test::read_file(path), &gy_);  // the source, for names and outlines
    if (error_ == 0) face_ = face_for_file(path);
    init();
  }
  ~type1_font() {
    if (font_ != nullptr) canvas_scaled_font_destroy(font_);
    if (face_ != nullptr) canvas_font_face_destroy(face_);
    canvas_debug_reset_static_data();  // held-over fonts still use the engine face
    if (gy_ != nullptr) GY_Done_Face(gy_);
  }
  type1_font(const type1_font &) = delete;
  type1_font &operator=(const type1_font &) = delete;

  GY_Error error() const { return error_; }
  GY_Face *source() const { return gy_; }
  uint32_t glyph(const char *name) const { return GY_Get_Name_Index(gy_, name); }
  canvas_scaled_font_subset_t *subset(const std::vector<std::string> &names) {
    glyphs_ = {0};
    for (const std::string &name : names) glyphs_.push_back(glyph(name.c_str()));
    record_ = {};
    record_.scaled_font = font_;
    record_.font_id = 4;
    record_.subset_id = 2;
    record_.glyphs = glyphs_.data();
    record_.num_glyphs = uint32_t(glyphs_.size());
    return &record_;
  }

 private:
  void init() {
    if (face_ != nullptr) font_ = scaled_font(face_, 10);
  }
  quillet_test::MemoryLibrary lib_;
  std::string path_;
  GY_Error error_ = 0;
  GY_Face *gy_ = nullptr;
  canvas_font_face_t *face_ = nullptr;
  canvas_scaled_font_t *font_ = nullptr;
  std::vector<uint32_t> glyphs_;
  canvas_scaled_font_subset_t record_ = {};
};

struct subset_result {
  canvas_type1_subset_t r = {};
  ~subset_result() { _canvas_type1_subset_fini(&r); }
  bytes all() const { return bytes(r.data, r.data + r.header_length + r.data_length + r.trailer_length); }
  std::string header() const { return std::string(r.data, r.header_length); }
};

contours unscaled_outline(GY_Face *face, uint32_t glyph, long *advance) {
  EXPECT_EQ(GY_Load_Glyph(face, glyph, GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING | GY_LOAD_NO_BITMAP), 0);
  *advance = face->glyph->metrics.horiAdvance;
  return from_outline(face->glyph->outline);
}

// An embedded subset's name: its tag, "+" and the font's name.
std::string tagged(const canvas_scaled_font_subset_t *subset, const char *name) {
  char tag[7];
  _canvas_font_subset_tag(subset, name, tag);
  return std::string(tag) + "+" + name;
}

// The subset program opened by quillet: code i shows the source's subset glyph i, outline and advance.
void expect_same_glyphs(type1_font &source, const canvas_scaled_font_subset_t *subset, const subset_result &out) {
  quillet_test::MemoryLibrary lib;
  GY_Face *face = nullptr;
  ASSERT_EQ(lib.open(out.all(), &face), 0);
  ASSERT_EQ(GY_Select_Charmap(face, GY_ENCODING_ADOBE_CUSTOM), 0);
  for (unsigned int i = 1; i < subset->num_glyphs; ++i) {
    SCOPED_TRACE(i);
    uint32_t got = GY_Get_Char_Index(face, i);
    ASSERT_NE(got, 0u);
    long want_advance = 0, got_advance = 0;
    contours want = unscaled_outline(source.source(), subset->glyphs[i], &want_advance);
    EXPECT_EQ(unscaled_outline(face, got, &got_advance), want);
    EXPECT_EQ(got_advance, want_advance);
    EXPECT_EQ(out.r.widths[i], want_advance);
  }
  GY_Done_Face(face);
}

// The test-side reader's view of a program: its CharStrings names and its decrypted private part.
t1_test::Program read(const subset_result &out) {
  t1_test::Program program;
  EXPECT_EQ(t1_test::read_program(out.all(), program), "");
  return program;
}

// The advances an AFM file gives, by glyph name ("C code ; WX width ; N name ; ..." lines).
std::map<std::string, long> afm_widths(const std::string &path) {
  std::map<std::string, long> widths;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("^C -?[0-9]+ ; WX ([0-9]+) ; N ([^ ;]+) ;")))
      widths[m[2]] = std::stol(m[1]);
  }
  return widths;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A URW font in its three forms (binary eexec without segments, PFB, hexadecimal PFA), from its file and from
// memory, subset to binary and hexadecimal eexec: the glyphs come back unchanged and only the subset's are kept.
TEST(Type1Subset, AURWFontInEveryFormKeepsItsGlyphs) {
  std::string path = font_path(kNimbusSans);
  SKIP_WITHOUT_FONTS(path.empty());
  bytes t1 = quillet_test::read_file(path);
  // The metrics file the package ships beside the font says what the widths are.
  std::map<std::string, long> afm = afm_widths(path.substr(0, path.size() - 3) + ".afm");
  ASSERT_GT(afm.size(), 800u);
  const std::vector<std::string> names = {"H", "e", "l", "o", "space", "quotedblleft", "Euro"};
  struct row {
    const char *form;
    bytes file;  // empty: the file itself, read through its stream
  } rows[] = {{"file", {}},
              {"binary in memory", t1},
              {"pfb", to_pfb(t1)},
              {"pfb in three binary segments", to_pfb(t1, 3)},
              {"hex pfa", to_hex_pfa(t1)}};
  for (const row &r : rows) {
    for (bool hex : {false, true}) {
      SCOPED_TRACE(std::string(r.form) + (hex ? " to hex" : " to binary"));
      type1_font font = r.file.empty() ? type1_font(path) : type1_font(r.file);
      ASSERT_EQ(font.error(), 0);
      canvas_scaled_font_subset_t *subset = font.subset(names);
      subset_result out;
      ASSERT_EQ(_canvas_type1_subset_init(&out.r, "CanvasFont-4-2", subset, hex), CANVAS_STATUS_SUCCESS);
      expect_same_glyphs(font, subset, out);
      for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(out.r.widths[i + 1], afm.at(names[i])) << names[i];
      EXPECT_EQ(std::string(out.r.base_font), tagged(subset, "NimbusSans"));
      EXPECT_EQ(out.r.x_min, font.source()->bbox.xMin);
      EXPECT_EQ(out.r.y_max, font.source()->bbox.yMax);
      EXPECT_EQ(out.r.ascent, font.source()->ascender);
      EXPECT_EQ(out.r.descent, font.source()->descender);
      t1_test::Program program = read(out);
      EXPECT_EQ(program.font_name, "CanvasFont-4-2");
      std::vector<std::string> kept = names;
      kept.push_back(".notdef");
      EXPECT_EQ(sorted(program.names), sorted(kept));
      std::string header = out.header();
      EXPECT_EQ(header.find("UniqueID"), std::string::npos);
      EXPECT_EQ(header.find("XUID"), std::string::npos);
      EXPECT_NE(header.find("dup 1 /H put\n"), std::string::npos);
      EXPECT_NE(header.find("dup 7 /Euro put\n"), std::string::npos);
      std::string clear(program.private_text.begin(), program.private_text.end());
      EXPECT_NE(clear.find("/CharStrings 8"), std::string::npos);
      // The trailer: 512 zeros, then the font's own closing text.
      std::string trailer(out.r.data + out.r.header_length + out.r.data_length, out.r.trailer_length);
      EXPECT_EQ(trailer.rfind(std::string(64, '0') + "\n", 0), 0u);
      EXPECT_NE(trailer.find("cleartomark"), std::string::npos);
      if (hex) {
        std::string data(out.r.data + out.r.header_length, out.r.data_length);
        EXPECT_EQ(data.find_first_not_of("0123456789abcdef\n"), std::string::npos);
      }
    }
  }
}

// The glyphs that seac accents build on join the subset, its CharStrings and its widths.
TEST(Type1Subset, SeacAccentsBringTheirBaseAndAccent) {
  type1_contents contents;
  contents.glyphs = {{".notdef", type1_charstring().n(0).n(500).op(13).op(14).code},
                     {"A", box_glyph(600, 50, 0, 500, 700)},
                     {"acute", box_glyph(300, 100, 750, 100, 100)},
                     {"B", box_glyph(620, 60, 0, 480, 700)},
                     // asb adx ady bchar achar seac: A (65) with acute (194) over it
                     {"Aacute", type1_charstring().n(0).n(600).op(13).n(50).n(200).n(0).n(65).n(194).esc(6).code}};
  type1_font font(make_type1(contents));
  ASSERT_EQ(font.error(), 0);
  canvas_scaled_font_subset_t *subset = font.subset({"Aacute"});
  subset_result out;
  ASSERT_EQ(_canvas_type1_subset_init(&out.r, "Accents", subset, false), CANVAS_STATUS_SUCCESS);
  t1_test::Program program = read(out);
  EXPECT_EQ(sorted(program.names), sorted({".notdef", "A", "Aacute", "acute"}));
  std::string clear(program.private_text.begin(), program.private_text.end());
  EXPECT_NE(clear.find("/CharStrings 4"), std::string::npos);
  // The base and accent get indices after the subset's own; the widths cover them.
  std::string header = out.header();
  EXPECT_NE(header.find("dup 1 /Aacute put\n"), std::string::npos);
  EXPECT_NE(header.find("dup 2 /A put\n"), std::string::npos);
  EXPECT_NE(header.find("dup 3 /acute put\n"), std::string::npos);
  EXPECT_EQ(out.r.widths[1], 600);
  EXPECT_EQ(out.r.widths[2], 600);
  EXPECT_EQ(out.r.widths[3], 300);
  EXPECT_EQ(std::string(out.r.base_font), tagged(subset, "TestFamily"));
  expect_same_glyphs(font, subset, out);
}

// A charstring several times longer than the text the subsetter reads at once comes out whole, as do the
// glyphs on either side of it.
TEST(Type1Subset, AGlyphLongerThanTheReadingWindowIsKeptWhole) {
  type1_charstring zigzag;
  zigzag.n(0).n(600).op(13).n(10).n(10).op(21);  // hsbw, rmoveto
  for (int i = 0; i < 3000; ++i) zigzag.n(1).n(1).op(5).n(1).n(-1).op(5);  // rlineto pairs, 18 KB
  zigzag.op(9).op(14);
  type1_contents contents;
  contents.glyphs = {{".notdef", type1_charstring().n(0).n(500).op(13).op(14).code},
                     {"A", box_glyph(600, 50, 0, 500, 700)},
                     {"Z", zigzag.code},
                     {"B", box_glyph(620, 60, 0, 480, 700)}};
  const bytes made = make_type1(contents);
  for (const bytes &file : {made, to_pfb(made), to_hex_pfa(made)}) {
    type1_font font(file);
    ASSERT_EQ(font.error(), 0);
    canvas_scaled_font_subset_t *subset = font.subset({"B", "Z", "A"});
    for (bool hex : {false, true}) {
      subset_result out;
      ASSERT_EQ(_canvas_type1_subset_init(&out.r, "Long", subset, hex), CANVAS_STATUS_SUCCESS);
      EXPECT_EQ(sorted(read(out).names), sorted({".notdef", "A", "B", "Z"}));
      expect_same_glyphs(font, subset, out);
    }
  }
}

// A full simple subset whose accents bring two more glyphs: codes stop at 255, and the two are reached through
// CharStrings alone.
TEST(Type1Subset, GlyphsThatSeacAddsPastCode255StayOutOfTheEncoding) {
  type1_contents contents;
  contents.glyphs = {{".notdef", type1_charstring().n(0).n(500).op(13).op(14).code},
                     {"A", box_glyph(600, 50, 0, 500, 700)},
                     {"acute", box_glyph(300, 100, 750, 100, 100)},
                     {"Aacute", type1_charstring().n(0).n(600).op(13).n(50).n(200).n(0).n(65).n(194).esc(6).code}};
  std::vector<std::string> names = {"Aacute"};
  for (int i = 0; i < 254; ++i) {
    names.push_back("g" + std::to_string(i));
    contents.glyphs.push_back({names.back(), box_glyph(500, 10, 0, 10 + i, 10)});
  }
  type1_font font(make_type1(contents));
  ASSERT_EQ(font.error(), 0);
  canvas_scaled_font_subset_t *subset = font.subset(names);
  ASSERT_EQ(subset->num_glyphs, 256u);
  subset_result out;
  ASSERT_EQ(_canvas_type1_subset_init(&out.r, "Full", subset, false), CANVAS_STATUS_SUCCESS);
  std::string header = out.header();
  EXPECT_NE(header.find("dup 255 /g253 put\n"), std::string::npos);
  EXPECT_EQ(header.find("dup 256 "), std::string::npos);
  EXPECT_EQ(header.find("/A put"), std::string::npos);
  t1_test::Program program = read(out);
  EXPECT_EQ(program.names.size(), 258u);
  EXPECT_EQ(out.r.widths[256], 600);  // A
  EXPECT_EQ(out.r.widths[257], 300);  // acute
  expect_same_glyphs(font, subset, out);
}

// Widths and the box are written in thousandths of an em whatever unit the font's matrix gives.
TEST(Type1Subset, MetricsAreThousandthsOfAnEm) {
  type1_contents contents;
  contents.font_matrix = "[0.0005 0 0 0.0005 0 0]";  // 2000 units per em
  contents.glyphs = {{".notdef", type1_charstring().n(0).n(1000).op(13).op(14).code},
                     {"A", box_glyph(1200, 100, 0, 1000, 1400)}};
  type1_font font(make_type1(contents));
  ASSERT_EQ(font.error(), 0);
  ASSERT_EQ(font.source()->units_per_EM, 2000);
  subset_result out;
  ASSERT_EQ(_canvas_type1_subset_init(&out.r, "Half", font.subset({"A"}), false), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(out.r.widths[0], 500);
  EXPECT_EQ(out.r.widths[1], 600);
  EXPECT_EQ(out.r.x_max, font.source()->bbox.xMax / 2);
}

// A seac naming a StandardEncoding code without a glyph, or a glyph the font lacks, cannot be subset.
TEST(Type1Subset, ASeacOfAMissingGlyphIsUnsupported) {
  for (int base : {1, 67}) {  // code 1 names nothing; 67 is C, which the font does not have
    type1_contents contents;
    contents.glyphs = {{".notdef", type1_charstring().n(0).n(500).op(13).op(14).code},
                       {"acute", box_glyph(300, 100, 750, 100, 100)},
                       {"Cacute", type1_charstring().n(0).n(600).op(13).n(50).n(200).n(0).n(base).n(194).esc(6).code}};
    type1_font font(make_type1(contents));
    ASSERT_EQ(font.error(), 0);
    subset_result out;
    EXPECT_EQ(_canvas_type1_subset_init(&out.r, "X", font.subset({"Cacute"}), false), CANVAS_INT_STATUS_UNSUPPORTED)
        << base;
    EXPECT_EQ(out.r.data, nullptr);
  }
}

// The definition tokens a font uses are kept; its identifiers become blanks of the same length.
TEST(Type1Subset, DefinitionTokensAndIdentifiers) {
  type1_contents contents;
  contents.rd = "-|";
  contents.nd = "|-";
  contents.np = "|";
  contents.glyphs = {{".notdef", type1_charstring().n(0).n(500).op(13).op(14).code},
                     {"A", box_glyph(600, 50, 0, 500, 700)}};
  bytes file = make_type1(contents);
  type1_font font(file);
  ASSERT_EQ(font.error(), 0);
  canvas_scaled_font_subset_t *subset = font.subset({"A"});
  subset_result out;
  ASSERT_EQ(_canvas_type1_subset_init(&out.r, "Name With (odd) bytes", subset, true), CANVAS_STATUS_SUCCESS);
  t1_test::Program program = read(out);
  std::string clear(program.private_text.begin(), program.private_text.end());
  EXPECT_TRUE(std::regex_search(clear, std::regex("\n/A [0-9]+ -\\| "))) << clear;
  EXPECT_NE(clear.find("|-\n"), std::string::npos);
  // The reader drops the four leading plain bytes; the subsetter wrote spaces there.
  EXPECT_EQ(clear.rfind("dup /Private", 0), 0u);
  bytes data(out.r.data + out.r.header_length, out.r.data + out.r.header_length + out.r.data_length);
  std::string digits(data.begin(), data.end());
  bytes cipher;
  for (size_t k = 0; k + 1 < digits.size(); k += 2) {
    if (digits[k] == '\n') ++k;
    cipher.push_back(uint8_t(std::stoi(digits.substr(k, 2), nullptr, 16)));
  }
  t1_test::decrypt(cipher.data(), cipher.size(), 55665);
  EXPECT_EQ(std::string(cipher.begin(), cipher.begin() + 4), "    ");
  std::string header = out.header();
  std::string source(file.begin(), file.end());
  std::string unique = "/UniqueID 4123456 def", xuid = "/XUID [1 4123456 7] def";
  EXPECT_NE(header.find(std::string(unique.size(), ' ') + "\n" + std::string(xuid.size(), ' ') + "\n"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("/FontName /Name_With__odd__bytes def"), std::string::npos);
  expect_same_glyphs(font, subset, out);
}

// Fonts whose program does not add up answer unsupported (the fallback then embeds them), never read past
// what they hold.
TEST(Type1Subset, DamagedProgramsAreUnsupported) {
  auto with_glyph_name = [](const std::string &name) {
    type1_contents contents;
    contents.glyphs = {{".notdef", type1_charstring().n(0).n(500).op(13).op(14).code},
                       {name, box_glyph(600, 50, 0, 500, 700)}};
    return make_type1(contents);
  };
  // A glyph name longer than any name buffer.
  {
    std::string long_name(300, 'a');
    type1_font font(with_glyph_name(long_name));
    ASSERT_EQ(font.error(), 0);
    subset_result out;
    EXPECT_EQ(_canvas_type1_subset_init(&out.r, "X", font.subset({long_name}), false), CANVAS_INT_STATUS_UNSUPPORTED);
  }
  // The same font cut short and with bytes changed: whatever quillet still opens either subsets or is
  // refused, and a subset that comes out is one quillet reads.
  bytes good = with_glyph_name("A");
  std::vector<bytes> damaged;
  for (size_t cut = good.size() / 2; cut < good.size(); cut += 7)
    damaged.emplace_back(good.begin(), good.begin() + long(cut));
  for (size_t at = 0; at < good.size(); at += 3) {
    bytes copy = good;
    copy[at] ^= 0x5a;
    damaged.push_back(copy);
  }
  int subset_count = 0;
  for (const bytes &file : damaged) {
    type1_font font(file);
    if (font.error() != 0 || font.glyph("A") == 0) continue;
    subset_result out;
    canvas_int_status_t status = _canvas_type1_subset_init(&out.r, "X", font.subset({"A"}), false);
    EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_INT_STATUS_UNSUPPORTED) << status;
    if (status != CANVAS_STATUS_SUCCESS) continue;
    ++subset_count;
    quillet_test::MemoryLibrary lib;
    GY_Face *face = nullptr;
    if (lib.open(out.all(), &face) == 0) GY_Done_Face(face);
  }
  EXPECT_GT(subset_count, 0);
}

// A face whose stream is the caller's read operation: the font is read through it from offset 0, and a read
// that comes back short gives the read-error status.
struct reading_stream {
  GY_Stream stream = {};
  bytes file;
  bool short_reads = false;
  static unsigned long read(GY_Stream *stream, unsigned long offset, uint8_t *buffer, unsigned long count) {
    auto *self = reinterpret_cast<reading_stream *>(stream);
    if (offset >= self->file.size()) return 0;
    unsigned long n = std::min<unsigned long>(count, self->file.size() - offset);
    if (self->short_reads && n > 1) --n;
    std::copy_n(self->file.begin() + long(offset), n, buffer);
    return n;
  }
};

TEST(Type1Subset, AFontIsReadThroughItsStreamAndAShortReadIsAReadError) {
  type1_contents contents;
  contents.glyphs = {{".notdef", type1_charstring().n(0).n(500).op(13).op(14).code},
                     {"A", box_glyph(600, 50, 0, 500, 700)}};
  reading_stream source;
  source.file = make_type1(contents);
  source.stream.size = source.file.size();
  source.stream.read = reading_stream::read;
  quillet_test::MemoryLibrary lib;
  GY_Open_Args args = {};
  args.flags = GY_OPEN_STREAM;
  args.stream = &source.stream;
  GY_Face *gy = nullptr;
  ASSERT_EQ(GY_Open_Face(lib.library, &args, 0, &gy), 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_gy_face(gy, 0);
  canvas_scaled_font_t *font = scaled_font(face, 10);
  uint32_t glyphs[] = {0, GY_Get_Name_Index(gy, "A")};
  canvas_scaled_font_subset_t subset = {};
  subset.scaled_font = font;
  subset.glyphs = glyphs;
  subset.num_glyphs = 2;
  {
    subset_result out;
    ASSERT_EQ(_canvas_type1_subset_init(&out.r, "Streamed", &subset, false), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(sorted(read(out).names), sorted({".notdef", "A"}));
  }
  // The same face laid out vertically is left to the fallback.
  {
    canvas_font_face_t *vertical_face = canvas_gy_font_face_create_for_gy_face(gy, GY_LOAD_VERTICAL_LAYOUT);
    canvas_scaled_font_t *vertical = scaled_font(vertical_face, 10);
    canvas_scaled_font_subset_t vertical_subset = subset;
    vertical_subset.scaled_font = vertical;
    subset_result out;
    EXPECT_EQ(_canvas_type1_subset_init(&out.r, "Streamed", &vertical_subset, false), CANVAS_INT_STATUS_UNSUPPORTED);
    canvas_scaled_font_destroy(vertical);
    canvas_font_face_destroy(vertical_face);
  }
  source.short_reads = true;
  {
    subset_result out;
    EXPECT_EQ(_canvas_type1_subset_init(&out.r, "Streamed", &subset, false), CANVAS_STATUS_READ_ERROR);
    EXPECT_EQ(out.r.data, nullptr);
  }
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
  canvas_debug_reset_static_data();
  GY_Done_Face(gy);
}

// Faces that are not genuine Type 1 fonts are left to the other ways.
TEST(Type1Subset, OtherFacesAreUnsupported) {
  for (const char *relative :
       {quillet_test::kDejaVuSans, "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"}) {
    std::string path = font_path(relative);
    if (path.empty()) continue;
    type1_font font(path);
    subset_result out;
    EXPECT_EQ(_canvas_type1_subset_init(&out.r, "X", font.subset({}), false), CANVAS_INT_STATUS_UNSUPPORTED)
        << relative;
  }
}

TEST(Type1Subset, RunningOutOfMemoryIsReportedAndLeaksNothing) {
  std::string path = font_path(kNimbusRoman);
  SKIP_WITHOUT_FONTS(path.empty());
  bool done = false;
  for (uint64_t n = 1; n < 500 && !done; ++n) {
    type1_font font(path);
    canvas_scaled_font_subset_t *subset = font.subset({"A", "b", "c"});
    subset_result out;
    canvas_int_status_t status = alloc_hook::failing_at(
        n, [&] { return _canvas_type1_subset_init(&out.r, "F", subset, n % 2 == 0); });
    EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
    done = status == CANVAS_STATUS_SUCCESS;
  }
  EXPECT_TRUE(done);
}

}  // namespace
