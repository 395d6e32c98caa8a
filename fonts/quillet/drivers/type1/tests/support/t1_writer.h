// Test-side writers of Type 1 programs: PFB and hexadecimal PFA copies of a binary-eexec font, and small
// fonts made from a font dictionary, private entries, subroutines and charstrings given in the clear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace t1_test {

using Bytes = std::vector<uint8_t>;

// The same program as PFB segments: clear text, the encrypted section (in `binary_segments' pieces), the trailer.
Bytes to_pfb(const Bytes &t1, int binary_segments = 1);
// The same program with its encrypted section as hexadecimal text, `per_line' digits a line.
Bytes to_hex_pfa(const Bytes &t1, size_t per_line = 64);

struct FontSpec {
  std::string header = "%!PS-AdobeFont-1.0: Test 001.000\n";
  std::string font_dict;  // entries of the font dictionary, e.g. "/FontName /Test def\n"
  std::string encoding = "/Encoding StandardEncoding def\n";
  std::string private_entries;  // e.g. "/BlueValues [-15 0] def\n"
  int lenIV = 4;
  std::vector<Bytes> subrs;
  std::vector<std::pair<std::string, Bytes>> glyphs;  // name, plain charstring
};
Bytes make_font(const FontSpec &spec);

// Charstring assembly: numbers and operators (escape operators as 12 n).
struct Charstring {
  Bytes bytes;
  Charstring &n(int32_t v);
  Charstring &op(int code);
  Charstring &esc(int code);
};

}  // namespace t1_test
