// Generates the code-point-to-name table of the font-subset collector from the Adobe Glyph List: for every
// entry naming one code point, the name a document gives that code point's glyph. Where several names share
// a code point the shortest wins, then the first in byte order, so the choice is stable. A damaged input
// fails the build instead of producing a wrong table.
//
//   glyph_list_gen glyphlist.txt out.h
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "glyph_list_gen: %s\n", why.c_str());
  std::exit(1);
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool is_hex4(const std::string &s) {
  if (s.size() != 4) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) fail("usage: glyph_list_gen glyphlist.txt out.h");
  std::ifstream in(argv[1]);
  if (!in) fail(std::string("cannot read ") + argv[1]);
  std::map<unsigned, std::string> names;
  size_t entries = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t semicolon = line.find(';');
    if (semicolon == std::string::npos || semicolon == 0) fail("no name in: " + line);
    std::string name = line.substr(0, semicolon), codes = line.substr(semicolon + 1);
    for (char c : name)
      if (!is_name_char(c)) fail("a bad name in: " + line);
    ++entries;
    if (codes.find(' ') != std::string::npos) continue;  // a sequence of code points names no single glyph
    if (!is_hex4(codes)) fail("a bad code point in: " + line);
    unsigned code = static_cast<unsigned>(std::stoul(codes, nullptr, 16));
    auto [it, inserted] = names.emplace(code, name);
    if (!inserted && (name.size() < it->second.size() || (name.size() == it->second.size() && name < it->second)))
      it->second = name;
  }
  // The published list has 4281 entries; a cut or doubled copy shows here.
  if (entries != 4281) fail("expected 4281 entries, read " + std::to_string(entries));

  std::FILE *out = std::fopen(argv[2], "w");
  if (out == nullptr) fail(std::string("cannot write ") + argv[2]);
  std::fprintf(out,
               "// Generated from glyphlist.txt by glyph_list_gen; do not edit.\n#pragma once\n#include <cstdint>\n\n");
  std::fprintf(out, "constexpr unsigned kGlyphListSize = %zu;\n", names.size());
  std::fprintf(out, "constexpr uint16_t kGlyphListCodes[kGlyphListSize] = {");
  size_t i = 0;
  for (const auto &[code, name] : names) std::fprintf(out, "%s0x%04X,", i++ % 12 == 0 ? "\n  " : " ", code);
  std::fprintf(out, "\n};\nconstexpr uint16_t kGlyphListNameOffsets[kGlyphListSize] = {");
  size_t offset = 0;
  i = 0;
  for (const auto &[code, name] : names) {
    if (offset > 0xFFFF) fail("the names outgrow 16-bit offsets");
    std::fprintf(out, "%s%zu,", i++ % 12 == 0 ? "\n  " : " ", offset);
    offset += name.size() + 1;
  }
  std::fprintf(out, "\n};\nconstexpr char kGlyphListNames[] =");
  for (const auto &[code, name] : names) std::fprintf(out, "\n  \"%s\\0\"", name.c_str());
  std::fprintf(out, ";\n");
  if (std::fclose(out) != 0) fail(std::string("cannot write ") + argv[2]);
  return 0;
}
