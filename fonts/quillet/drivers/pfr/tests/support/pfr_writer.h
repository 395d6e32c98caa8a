// PFR fonts of the tests' own, written from the published layout: the header, logical fonts, one physical
// font with its extra items (strikes, font identifier, stem snaps, kerning) and auxiliary names, the
// character table, the strikes' bitmap character tables and the glyph program strings. Glyph programs are
// assembled from contours (simple), component lists (compound) and pixel images (bitmaps in the three
// image formats); the expected outline of a simple glyph comes from the same contours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet_test {

// ---- Simple glyphs ----

struct PfrPoint {
  int32_t x, y;
  bool operator==(const PfrPoint &) const = default;
};

// A drawing operation: move, line, or cubic curve (two control points and the end point).
struct PfrOp {
  enum Kind { Move, Line, Curve } kind;
  PfrPoint p[3];
};
inline PfrOp pfr_move(int32_t x, int32_t y) { return {PfrOp::Move, {{x, y}}}; }
inline PfrOp pfr_line(int32_t x, int32_t y) { return {PfrOp::Line, {{x, y}}}; }
inline PfrOp pfr_curve(PfrPoint a, PfrPoint b, PfrPoint c) { return {PfrOp::Curve, {a, b, c}}; }

// The glyph program of the drawing: control values of every x and y the points use, then each operation
// in the shortest instruction that draws it (horizontal and vertical lines to control values, the two
// quarter curves, points by control index, byte delta, repeat or 16-bit value).
std::vector<uint8_t> pfr_simple_program(const std::vector<PfrOp> &ops);

// The outline the driver must make of the drawing: points with their tags (1 on, 2 cubic control) and the
// last point of each contour; a contour drawn back to its start loses the repeated point.
struct PfrOutline {
  std::vector<PfrPoint> points;
  std::vector<uint8_t> tags;
  std::vector<int16_t> contours;
};
PfrOutline pfr_expected_outline(const std::vector<PfrOp> &ops);

// ---- Compound glyphs ----

struct PfrComponent {
  int program;  // index into PfrFont::programs
  int16_t x_scale = 0, y_scale = 0;  // as stored (shifted left by 4 into 16.16); 0: no scale field
  int32_t dx = 0, dy = 0;
  bool wide = true;  // 16-bit size and 24-bit offset, else 8-bit and 16-bit
};

// ---- Bitmaps ----

// A one-bit image, rows top to bottom, each row's pixels left to right.
struct PfrImage {
  uint32_t width = 0, height = 0;
  std::vector<std::vector<bool>> rows;
};

enum class PfrImageFormat : uint8_t { PackedBits = 0, NibbleRuns = 1, ByteRuns = 2 };

struct PfrBitmapGlyph {
  int32_t x = 0, y = 0;  // position of the image's bottom-left corner, pixels
  std::optional<int32_t> advance;  // pixels x 256; none: the font's default
  PfrImageFormat format = PfrImageFormat::PackedBits;
  PfrImage image;
  int position_width = -1, size_width = -1, advance_width = -1;  // the 2-bit field choices; -1: the smallest
};

// The bitmap glyph program; rows go bottom row first unless top_row_first.
std::vector<uint8_t> pfr_bitmap_program(const PfrBitmapGlyph &glyph, bool top_row_first);

// ---- The font ----

// A glyph program string: raw bytes, a compound of other programs, or a bitmap.
struct PfrProgram {
  std::vector<uint8_t> bytes;
  std::vector<PfrComponent> components;  // when not empty: a compound
  uint8_t compound_flags = 0;  // added to the compound's flags byte (0x40: extra items)
};

struct PfrChar {
  uint32_t code;
  int16_t advance;
  int program = -1;  // -1: none (offset 0, size 0)
  char ascii = 0;
};

struct PfrStrikeBitmap {
  uint32_t code;
  int program;
};

struct PfrStrike {
  uint32_t x_ppm, y_ppm;
  bool wide_code = false, wide_size = false, wide_offset = false;
  std::vector<PfrStrikeBitmap> bitmaps;  // sorted by code
};

struct PfrKernPair {
  uint32_t first, second;
  int32_t adjustment;
};

struct PfrKernItem {
  bool wide_codes = false, wide_adjustments = false;
  int16_t base_adjustment = 0;
  std::vector<PfrKernPair> pairs;  // sorted by (first, second)
};

struct PfrFont {
  uint16_t version = 3;
  uint8_t color_flags = 0;
  bool size_high_byte = false;  // the header's high size byte set: logical fonts carry a third size byte
  int num_log_fonts = 1;
  uint8_t log_flags = 0;  // stroke, bold and extra-item flags of the logical fonts
  uint16_t outline_resolution = 1000, metrics_resolution = 1000;
  int16_t bbox[4] = {-50, -200, 900, 800};
  bool vertical = false, proportional = true, ascii_codes = false;
  bool wide_fields = false;  // two-byte codes, two-byte sizes, three-byte offsets even when not needed
  int16_t standard_advance = 500;
  std::string font_id = "TestPFR-Regular";
  std::vector<uint8_t> family_record, style_record;  // auxiliary name records' data; empty: none
  bool metrics_record = true;
  int16_t ascent = 780, descent = -190, leading = 40;
  std::vector<int16_t> blue_values = {-15, 0, 700, 715};
  std::vector<std::vector<int16_t>> stem_snap_items;  // each item: vertical values then horizontal
  std::vector<int> stem_snap_vertical_counts;
  std::vector<PfrChar> chars;
  std::vector<PfrProgram> programs;
  std::vector<PfrStrike> strikes;
  std::vector<PfrKernItem> kern_items;
};

// Where the writer put things, for tests that change single fields.
struct PfrLayout {
  size_t log_dir, log_font, log_font_size, phy_font, phy_font_size, chars, gps_section;
};

std::vector<uint8_t> write_pfr(const PfrFont &font, PfrLayout *layout = nullptr);

// The sample font's drawings and images.
std::vector<PfrOp> pfr_sample_square();
std::vector<PfrOp> pfr_sample_curves();
std::vector<PfrOp> pfr_sample_triangle();
PfrImage pfr_sample_image(int which);  // 0 to 2

// A font of several glyph kinds the tests share: characters 0x20 (an empty program), 0x41 (a square), 0x42
// (curves), 0x43 (a compound of a half-size 0x41 and 0x42), 0x44 (a triangle); a strike at 12 pixels with
// bitmaps of 0x41, 0x42 and 0x43 (images 0 to 2, packed bits, nibble runs, byte runs); two kerning items.
PfrFont pfr_sample_font(uint8_t color_flags = 0);

}  // namespace quillet_test
