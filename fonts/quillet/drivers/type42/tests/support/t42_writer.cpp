// The test-side Type 42 writer.
#include "t42_writer.h"

namespace t42_test {

namespace {

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

void append(Bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// Lays the tables end to end in directory order and rewrites their offsets, dropping gaps and
// trailing bytes. The result is then exactly as long as add_sfnts_bytes computes from the
// directory, which refuses any surplus. The input has to be a well-formed single TrueType file.
Bytes packed_truetype(const Bytes &ttf) {
  size_t tables = size_t(ttf[4]) << 8 | ttf[5];
  Bytes out(ttf.begin(), ttf.begin() + long(12 + 16 * tables));
  for (size_t i = 0; i < tables; ++i) {
    uint32_t offset = be32(ttf.data() + 12 + 16 * i + 8), length = be32(ttf.data() + 12 + 16 * i + 12);
    // The table will start at the present end of the output: one of 10 bytes at 44 ends at 54, is
    // padded to 56, and the next gets offset 56.
    put32(out.data() + 12 + 16 * i + 8, uint32_t(out.size()));
    out.insert(out.end(), ttf.begin() + offset, ttf.begin() + offset + length);
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

Bytes make_type42(const Bytes &ttf, const Spec &spec) {
  Bytes data = packed_truetype(ttf);
  Bytes out;
  // This opening check gives the driver's skip_font_directory something to pass over, with
  // /FontType inside its braces.
  append(out,
         "%!PS-TrueTypeFont-1.0-2.0\n%%Creator: test\n"
         "FontDirectory/" +
             spec.font_name + " known{/" + spec.font_name +
             " findfont dup/UniqueID known{dup/UniqueID get 4 eq exch/FontType get 42 eq and}{pop false}ifelse "
             "{save true}{false}ifelse}{false}ifelse\n");
  append(out, "11 dict begin\n/FontName /" + spec.font_name + " def\n/FontType " + spec.font_type +
                  " def\n/FontMatrix " + spec.font_matrix + " def\n/FontBBox [0 0 0 0] def\n/PaintType 0 def\n");
  append(out, "/FontInfo 4 dict dup begin\n" + spec.font_info + "end readonly def\n");
  append(out, spec.encoding);
  append(out, "/CharStrings " + std::to_string(spec.charstrings.size()) + " dict dup begin\n");
  for (const auto &[name, glyph] : spec.charstrings) append(out, "/" + name + " " + std::to_string(glyph) + " def\n");
  append(out, "end readonly def\n/sfnts [\n");
  static const char digits[] = "0123456789ABCDEF";
  // Strings are cut at string_size without regard to table ends, so the reader's joining is
  // exercised. The size must not be 0, or the loop would not advance.
  for (size_t at = 0; at < data.size(); at += spec.string_size) {
    size_t n = std::min(spec.string_size, data.size() - at);
    if (spec.hex) {
      out.push_back('<');
      for (size_t i = 0; i < n; ++i) {
        out.push_back(uint8_t(digits[data[at + i] >> 4]));
        out.push_back(uint8_t(digits[data[at + i] & 15]));
        if (i % 40 == 39) out.push_back('\n');
      }
      // A 4-byte string is written as 5, and the reader drops the last zero again.
      append(out, n % 2 == 0 ? "00>\n" : ">\n");  // an even string gets the zero pad that makes it odd
    } else {
      // Exactly one space follows RD, which the reader steps over.
      append(out, std::to_string(n) + " RD ");
      out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
      append(out, "\n");
    }
  }
  append(out, "] def\nFontName currentdict end definefont pop\n");
  return out;
}

}  // namespace t42_test
