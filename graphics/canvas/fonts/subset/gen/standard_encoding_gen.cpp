// Generates the Adobe StandardEncoding table of the Type 1 subsetter (seac names its base and accent by
// StandardEncoding code) from the transcribed predefined encodings of Adobe's Technical Note 5176: the glyph
// name of every code, empty where the code has none. A damaged input fails the build.
//
//   standard_encoding_gen cff-standard-data.txt out.h
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "standard_encoding_gen: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) fail("usage: standard_encoding_gen cff-standard-data.txt out.h");
  std::ifstream in(argv[1]);
  if (!in) fail(std::string("cannot read ") + argv[1]);
  std::string names[256];
  bool in_section = false;
  int read = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (in_section) break;
      in_section = line.rfind("[standard-encoding] count=256 ", 0) == 0;
      continue;
    }
    if (!in_section) continue;
    std::istringstream fields(line);
    int code = -1, sid = -1;
    std::string name, rest;
    if (!(fields >> code >> sid >> name) || (fields >> rest)) fail("a bad line: " + line);
    if (code != read) fail("codes out of order at: " + line);
    if ((sid == 0) != (name == ".notdef")) fail("SID 0 and .notdef disagree at: " + line);
    for (char c : name)
      if (c <= ' ' || c > '~' || c == '"' || c == '\\') fail("a bad name in: " + line);
    if (sid != 0) names[code] = name;
    ++read;
  }
  if (read != 256) fail("expected 256 codes, read " + std::to_string(read));
  std::FILE *out = std::fopen(argv[2], "w");
  if (out == nullptr) fail(std::string("cannot write ") + argv[2]);
  std::fprintf(out, "// Generated from cff-standard-data.txt by standard_encoding_gen; do not edit.\n#pragma once\n\n");
  std::fprintf(out, "constexpr const char *kStandardEncodingNames[256] = {");
  for (int code = 0; code < 256; ++code)
    std::fprintf(out, "%s\"%s\",", code % 8 == 0 ? "\n  " : " ", names[code].c_str());
  std::fprintf(out, "\n};\n");
  if (std::fclose(out) != 0) fail(std::string("cannot write ") + argv[2]);
  return 0;
}
