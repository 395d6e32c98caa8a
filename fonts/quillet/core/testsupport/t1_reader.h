// A plain Type 1 reader for tests, written from Adobe's published Type 1 format: it takes a PFA or PFB
// program apart (eexec and charstring decryption, the Subrs and CharStrings entries, a few dictionary
// values) and runs charstrings into points in font units. It neither hints nor renders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace t1_test {

struct Program {
  std::string font_name, family_name, full_name, weight;
  int lenIV = 4;
  std::vector<std::vector<uint8_t>> subrs;  // decrypted, lenIV bytes removed
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> charstrings;
  std::vector<uint8_t> private_text;  // the decrypted eexec section
};

struct Point {
  long x, y;
  bool on;
  bool operator==(const Point &o) const { return x == o.x && y == o.y && on == o.on; }
};

struct Glyph {
  std::vector<std::vector<Point>> contours;
  double advance = 0, lsb = 0;
};

// Returns "" on success, or what was wrong.
std::string read_program(const std::vector<uint8_t> &file, Program &out);
// The glyph's contours as closed paths: a closing point equal to the first is dropped, one-point paths too.
std::string draw(const Program &program, size_t glyph, Glyph &out);

// The eexec and charstring ciphers, both ways.
void decrypt(uint8_t *bytes, size_t n, uint16_t key);
void encrypt(uint8_t *bytes, size_t n, uint16_t key);

}  // namespace t1_test
