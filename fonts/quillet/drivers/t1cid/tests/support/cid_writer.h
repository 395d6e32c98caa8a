// A test-side writer of CID-keyed Type 1 fonts (CIDFontType 0) from the published resource layout: the
// PostScript header with its font dictionaries, then a data section (binary or hexadecimal) holding the
// CIDMap, each dictionary's subroutine map, the subroutines and the charstrings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cid_test {

using Bytes = std::vector<uint8_t>;

struct Dict {
  std::string matrix = "[0.001 0 0 0.001 0 0]";
  std::vector<Bytes> subrs;  // plain
};

struct Glyph {
  uint32_t dict = 0;
  Bytes charstring;  // plain; empty: an empty glyph
};

struct Spec {
  bool hex = false;
  int lenIV = 4;
  std::string before_fdarray;  // text put before /FDArray (comments, keywords)
  std::vector<Dict> dicts = {Dict{}};
  std::vector<Glyph> glyphs;
  int fd_bytes = 1, gd_bytes = 2, sd_bytes = 2;
  bool reversed_subr_maps = false;  // each dictionary's offsets written last first
};

Bytes make_cid_font(const Spec &spec);

// The square (100,100)-(300,300) with a 500 advance, its last side drawn by subroutine 0 (line_subr).
Bytes square_with_subr();
Bytes line_subr();

}  // namespace cid_test
