// A test-side writer of small bare CFF programs, laid out as the Compact Font Format note describes, and a
// Type 2 charstring assembler ("10 20 rmoveto 30 hlineto endchar"), so each test states its glyphs plainly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace cff_test {

using Bytes = std::vector<uint8_t>;

// Operator names of the Type 2 note and numbers: integers, reals with a point (16.16 through byte 255),
// 0x.. for raw bytes (hint masks).
Bytes charstring(const std::string &text);

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// DICT operands: every integer in the five-byte form, so that offsets can be patched in place.
Bytes dict_int(int32_t value);
Bytes dict_op(int op);  // 0..21, or 1200 + b for 12 b
Bytes dict_real(const std::string &text);  // "1.5", "-0.5", "2.5E-3"
Bytes index_of(const std::vector<Bytes> &items, int offset_size = 0);

struct FontSpec {
  std::string name = "Test";
  Bytes top_extra;  // further top DICT entries
  Bytes private_extra;  // private DICT entries
  std::vector<std::string> strings;  // SIDs from 391
  std::vector<Bytes> charstrings;  // glyph 0 first
  std::vector<Bytes> global_subrs, local_subrs;
  Bytes charset;  // the raw table; empty: format 0 with SID g for glyph g
  int32_t charset_offset = -1;  // 0, 1, 2: a predefined charset instead
  Bytes encoding;  // the raw table; empty: none written (the standard encoding)
  int32_t encoding_offset = -1;  // 0, 1: predefined
  int fd_count = 0;  // CID-keyed with this many font dictionaries
  Bytes fd_select;  // the raw table, required with fd_count
  bool no_private = false;
};

Bytes build_font(const FontSpec &spec);

// An OpenType font ('OTTO') around a CFF program of `glyphs` glyphs: head, hhea, maxp 0.5, hmtx (advance 600)
// and a Windows Unicode cmap mapping 'A' onward to glyphs 1 onward.
Bytes otf_font(const Bytes &cff, uint16_t glyphs);

}  // namespace cff_test
