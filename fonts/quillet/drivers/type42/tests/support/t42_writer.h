// A test-side writer of Type 42 fonts: a TrueType file wrapped in a PostScript dictionary, its bytes in
// /sfnts as hexadecimal strings (each padded with a final zero byte) or binary strings, and /CharStrings
// naming TrueType glyph numbers in any order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace t42_test {

using Bytes = std::vector<uint8_t>;

struct Spec {
  std::string font_name = "Test42";
  std::string font_info = "/FamilyName (Test) def\n/FullName (Test Bold) def\n";
  std::string font_type = "42";
  std::string encoding = "/Encoding StandardEncoding def\n";
  std::string font_matrix = "[1 0 0 1 0 0]";
  std::vector<std::pair<std::string, uint32_t>> charstrings;  // name, TrueType glyph, in file order
  bool hex = true;
  size_t string_size = 32766;  // TrueType bytes per /sfnts string
};

// The TrueType bytes as the wrapper carries them: the offset table, directory and every table (4-aligned).
Bytes packed_truetype(const Bytes &ttf);
Bytes make_type42(const Bytes &ttf, const Spec &spec);

}  // namespace t42_test
