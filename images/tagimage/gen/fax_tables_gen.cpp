// Turns data/fax-codes.txt into the fax codec's encoder and decoder tables, checking each code set first:
// prefix-free, complete where the code set is complete, every run length 0-2560 encodable.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Code {
  std::string set;
  std::string name;  // run length, or mode name
  std::string bits;
};

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "fax_tables_gen: %s\n", why.c_str());
  std::exit(1);
}

std::vector<Code> read_codes(const char *path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read ") + path);
  std::vector<Code> codes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Code c;
    if (!(fields >> c.set >> c.name >> c.bits)) fail("bad line: " + line);
    if (c.bits.size() > 13 || c.bits.find_first_not_of("01") != std::string::npos) fail("bad code: " + line);
    codes.push_back(c);
  }
  return codes;
}

void check_prefix_free(const std::vector<Code> &set, const std::string &what) {
  for (size_t i = 0; i < set.size(); i++)
    for (size_t j = 0; j < set.size(); j++)
      if (i != j && set[j].bits.compare(0, set[i].bits.size(), set[i].bits) == 0)
        fail(what + ": " + set[i].bits + " is a prefix of " + set[j].bits);
}

// Kraft sum in units of 2^-13 (the longest code).
long kraft(const std::vector<Code> &set) {
  long sum = 0;
  for (const Code &c : set) sum += 1L << (13 - c.bits.size());
  return sum;
}

unsigned code_value(const std::string &bits) {
  unsigned v = 0;
  for (char b : bits) v = v * 2 + static_cast<unsigned>(b - '0');
  return v;
}

struct DecodeEntry {
  int state, width;
  long param;
};

// Index bit i is code bit i (first bit in bit 0).
bool matches(unsigned index, const std::string &bits) {
  for (size_t i = 0; i < bits.size(); i++)
    if (((index >> i) & 1) != static_cast<unsigned>(bits[i] - '0')) return false;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) fail("usage: fax_tables_gen fax-codes.txt out.h");
  std::vector<Code> codes = read_codes(argv[1]);
  std::map<std::string, std::map<long, std::string>> runs;  // colour -> run -> bits
  std::vector<Code> white_set, black_set, mode_set;
  std::map<std::string, std::string> modes;
  std::string eol;
  for (const Code &c : codes) {
    if (c.set == "white" || c.set == "black" || c.set == "extended") {
      long run = std::strtol(c.name.c_str(), nullptr, 10);
      if (run < 0 || run > 2560 || (run >= 64 && run % 64 != 0)) fail("bad run " + c.name);
      if (c.set != "black") {
        if (runs["white"].count(run)) fail("duplicate white run " + c.name);
        runs["white"][run] = c.bits;
        white_set.push_back(c);
      }
      if (c.set != "white") {
        if (runs["black"].count(run)) fail("duplicate black run " + c.name);
        runs["black"][run] = c.bits;
        black_set.push_back(c);
      }
    } else if (c.set == "eol") {
      eol = c.bits;
    } else if (c.set == "mode") {
      modes[c.name] = c.bits;
      mode_set.push_back(c);
    } else {
      fail("unknown set " + c.set);
    }
  }
  if (eol != "000000000001") fail("EOL must be eleven 0 bits and a 1");
  for (const char *colour : {"white", "black"}) {
    auto &r = runs[colour];
    for (long run = 0; run < 64; run++)
      if (!r.count(run)) fail(std::string(colour) + " terminating code missing for " + std::to_string(run));
    for (long run = 64; run <= 2560; run += 64)
      if (!r.count(run)) fail(std::string(colour) + " make-up code missing for " + std::to_string(run));
  }
  white_set.push_back({"eol", "EOL", eol});
  black_set.push_back({"eol", "EOL", eol});
  check_prefix_free(white_set, "white codes");
  check_prefix_free(black_set, "black codes");
  check_prefix_free(mode_set, "mode codes");
  for (const char *m : {"P", "H", "V0", "VR1", "VR2", "VR3", "VL1", "VL2", "VL3", "EXT", "EOL"})
    if (!modes.count(m)) fail(std::string("mode code missing: ") + m);
  // The mode codes with the 7-bit extension and EOL prefixes cover every bit sequence.
  if (kraft(mode_set) != 1L << 13) fail("mode codes are not complete");
  // The run codes leave room only for EOL and the invalid patterns below it.
  if (kraft(white_set) > 1L << 13 || kraft(black_set) > 1L << 13) fail("run codes exceed the Kraft bound");

  FILE *out = std::fopen(argv[2], "w");
  if (out == nullptr) fail(std::string("cannot write ") + argv[2]);
  std::fprintf(out, "// Generated from data/fax-codes.txt by gen/fax_tables_gen.cpp; do not edit.\n#pragma once\n\n");

  // Encoder tables: terminating 0-63, make-up 64-1728, extended 1792-2560, EOL, invalid patterns.
  for (const char *colour : {"White", "Black"}) {
    auto &r = runs[colour[0] == 'W' ? "white" : "black"];
    std::fprintf(out, "#define FAX_%s_CODES_INIT { \\\n", colour[0] == 'W' ? "WHITE" : "BLACK");
    for (long run = 0; run < 64; run++)
      std::fprintf(out, "  {%zu, 0x%x, %ld}, \\\n", r[run].size(), code_value(r[run]), run);
    for (long run = 64; run <= 2560; run += 64)
      std::fprintf(out, "  {%zu, 0x%x, %ld}, \\\n", r[run].size(), code_value(r[run]), run);
    std::fprintf(out, "  {12, 0x1, -1}, {9, 0x1, -2}, {10, 0x1, -2}, {11, 0x1, -2}, {12, 0x0, -2} }\n\n");
  }

  // Decoder tables: state, width, param per index of 7, 12 or 13 bits.
  enum { S_Null, S_Pass, S_Horiz, S_V0, S_VR, S_VL, S_Ext, S_TermW, S_TermB, S_MakeUpW, S_MakeUpB, S_MakeUp, S_EOL };
  auto emit = [&](const char *name, const std::vector<DecodeEntry> &table) {
    std::fprintf(out, "#define %s_INIT { \\\n", name);
    for (size_t i = 0; i < table.size(); i++)
      std::fprintf(out, "  {%d, %d, {0, 0}, %ld},%s", table[i].state, table[i].width, table[i].param,
                   (i % 4 == 3) ? " \\\n" : "");
    std::fprintf(out, "}\n\n");
  };
  std::vector<DecodeEntry> main_table(128, DecodeEntry{S_Null, 0, 0});
  for (unsigned i = 0; i < 128; i++) {
    for (const auto &[name, bits] : modes) {
      if (!matches(i, bits)) continue;
      DecodeEntry e{S_Null, static_cast<int>(bits.size()), 0};
      if (name == "P") e.state = S_Pass;
      else if (name == "H") e.state = S_Horiz;
      else if (name == "V0") e.state = S_V0;
      else if (name == "EXT") e.state = S_Ext;
      else if (name == "EOL") e.state = S_EOL;
      else {
        e.state = name[1] == 'R' ? S_VR : S_VL;
        e.param = name[2] - '0';
      }
      main_table[i] = e;
    }
  }
  emit("FAX_MAIN_TABLE", main_table);
  for (const char *colour : {"white", "black"}) {
    const bool white = colour[0] == 'w';
    const int bits = white ? 12 : 13;
    std::vector<DecodeEntry> table(1u << bits, DecodeEntry{S_Null, 0, 0});
    for (unsigned i = 0; i < table.size(); i++) {
      if ((i & 0x7ff) == 0) {
        table[i] = {S_EOL, 11, 0};
        continue;
      }
      for (const auto &[run, code] : runs[colour]) {
        if (static_cast<int>(code.size()) > bits || !matches(i, code)) continue;
        int state = run < 64 ? (white ? S_TermW : S_TermB) : run >= 1792 ? S_MakeUp : (white ? S_MakeUpW : S_MakeUpB);
        table[i] = {state, static_cast<int>(code.size()), run};
      }
    }
    emit(white ? "FAX_WHITE_TABLE" : "FAX_BLACK_TABLE", table);
  }
  if (std::fclose(out) != 0) fail("write failed");
  return 0;
}
