// Generates psnames' constant tables from the transcribed standards: the Adobe Glyph List as the byte trie
// the lookup walks, the 258 Macintosh glyph names, the 391 CFF standard strings and the Standard and Expert
// encodings. Every count is checked; a damaged input fails the build instead of producing a wrong table.
//
//   psnames_gen glyphlist.txt mac-glyph-names.txt cff-standard-data.txt out.h
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "psnames_gen: %s\n", why.c_str());
  std::exit(1);
}

std::vector<std::string> read_lines(const char *path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read ") + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Node {
  char letter = 0;
  bool terminal = false;
  unsigned value = 0;
  std::map<char, std::unique_ptr<Node>> children;
};

// A node with one child and no value of its own is a chain node: its child follows it without an offset.
void emit(const Node &node, std::vector<unsigned char> &out) {
  if (node.children.size() == 1 && !node.terminal) {
    out.push_back(static_cast<unsigned char>(node.letter | 0x80));
    emit(*node.children.begin()->second, out);
    return;
  }
  if (node.children.size() > 127) fail("a trie node with more than 127 children");
  out.push_back(static_cast<unsigned char>(node.letter));
  out.push_back(static_cast<unsigned char>(node.children.size() | (node.terminal ? 0x80 : 0)));
  if (node.terminal) {
    out.push_back(static_cast<unsigned char>(node.value >> 8));
    out.push_back(static_cast<unsigned char>(node.value));
  }
  size_t slots = out.size();
  out.resize(out.size() + 2 * node.children.size());
  size_t k = 0;
  for (const auto &[letter, child] : node.children) {
    size_t at = out.size();
    if (at > 0xFFFF) fail("the trie outgrows 16-bit offsets");
    out[slots + 2 * k] = static_cast<unsigned char>(at >> 8);
    out[slots + 2 * k + 1] = static_cast<unsigned char>(at);
    ++k;
    emit(*child, out);
  }
}

std::vector<unsigned char> build_trie(const std::vector<std::string> &lines, size_t *names) {
  Node root;
  *names = 0;
  for (const std::string &line : lines) {
    if (line.empty() || line[0] == '#') continue;
    size_t semi = line.find(';');
    if (semi == std::string::npos || semi == 0) fail("glyph list line without a name: " + line);
    std::string name = line.substr(0, semi);
    std::istringstream codes(line.substr(semi + 1));
    std::vector<unsigned> values;
    for (std::string hex; codes >> hex;) {
      if (hex.size() != 4 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        fail("glyph list value is not four hexadecimal digits: " + line);
      values.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
    }
    if (values.empty()) fail("glyph list line without a value: " + line);
    // Names mapped to a sequence of characters stay out: the table holds one value per name.
    if (values.size() != 1) continue;
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
        fail("glyph list name with an unexpected character: " + name);
    if (!((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
      fail("glyph list name not starting with a letter: " + name);
    Node *node = &root;
    for (char c : name) {
      auto &child = node->children[c];
      if (!child) {
        child = std::make_unique<Node>();
        child->letter = c;
      }
      node = child.get();
    }
    if (node->terminal) fail("glyph list name listed twice: " + name);
    node->terminal = true;
    node->value = values[0];
    ++*names;
  }
  if (*names != 4200) fail("expected 4200 single-valued glyph list names, found " + std::to_string(*names));
  if (root.children.size() != 52) fail("expected 52 root letters, found " + std::to_string(root.children.size()));
  std::vector<unsigned char> out{0, static_cast<unsigned char>(root.children.size())};
  out.resize(2 + 2 * root.children.size());
  size_t k = 0;
  for (const auto &[letter, child] : root.children) {
    size_t at = out.size();
    out[2 + 2 * k] = static_cast<unsigned char>(at >> 8);
    out[3 + 2 * k] = static_cast<unsigned char>(at);
    ++k;
    emit(*child, out);
  }
  if (out.size() > 0xFFFF) fail("the trie outgrows 16-bit offsets");
  return out;
}

// Reads "N name" lines numbered 0.. in order.
std::vector<std::string> numbered_names(const std::vector<std::string> &lines, size_t from, size_t count,
                                        const char *what) {
  std::vector<std::string> names;
  for (size_t i = from; i < lines.size() && names.size() < count; ++i) {
    const std::string &line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') break;
    std::istringstream in(line);
    size_t number;
    std::string name;
    if (!(in >> number >> name) || number != names.size()) fail(std::string(what) + ": bad line: " + line);
    names.push_back(name);
  }
  if (names.size() != count) fail(std::string(what) + ": expected " + std::to_string(count) + " names");
  return names;
}

size_t section(const std::vector<std::string> &lines, const std::string &title, size_t count) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("[" + title + "]", 0) == 0) {
      if (lines[i].find("count=" + std::to_string(count) + " ") == std::string::npos)
        fail("section " + title + " does not hold " + std::to_string(count) + " entries");
      return i + 1;
    }
  fail("no section " + title);
}

// code SID name lines, the SID's standard string equal to the name.
std::vector<unsigned> encoding(const std::vector<std::string> &lines, const std::string &title,
                               const std::vector<std::string> &strings) {
  size_t at = section(lines, title, 256);
  std::vector<unsigned> sids;
  for (size_t i = at; i < lines.size() && sids.size() < 256; ++i) {
    if (lines[i].empty() || lines[i][0] == '#') continue;
    std::istringstream in(lines[i]);
    unsigned code, sid;
    std::string name;
    if (!(in >> code >> sid >> name) || code != sids.size() || sid >= strings.size() || strings[sid] != name)
      fail(title + ": bad line: " + lines[i]);
    sids.push_back(sid);
  }
  if (sids.size() != 256) fail(title + ": fewer than 256 codes");
  return sids;
}

// GID SID name lines numbered from 0, the SID's standard string equal to the name.
std::vector<unsigned> charset(const std::vector<std::string> &lines, const std::string &title, size_t count,
                              const std::vector<std::string> &strings) {
  size_t at = section(lines, title, count);
  std::vector<unsigned> sids;
  for (size_t i = at; i < lines.size() && sids.size() < count; ++i) {
    if (lines[i].empty() || lines[i][0] == '#') continue;
    if (lines[i][0] == '[') break;
    std::istringstream in(lines[i]);
    unsigned gid, sid;
    std::string name;
    if (!(in >> gid >> sid >> name) || gid != sids.size() || sid >= strings.size() || strings[sid] != name)
      fail(title + ": bad line: " + lines[i]);
    sids.push_back(sid);
  }
  if (sids.size() != count) fail(title + ": expected " + std::to_string(count) + " glyphs");
  return sids;
}

void write_u16_array(std::FILE *out, const char *name, const std::vector<unsigned> &values) {
  std::fprintf(out, "inline constexpr uint16_t %s[%zu] = {", name, values.size());
  for (size_t i = 0; i < values.size(); ++i) std::fprintf(out, "%s%u,", i % 16 ? " " : "\n    ", values[i]);
  std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) fail("usage: psnames_gen glyphlist.txt mac-glyph-names.txt cff-standard-data.txt out.h");
  size_t agl_names;
  std::vector<unsigned char> trie = build_trie(read_lines(argv[1]), &agl_names);
  std::vector<std::string> mac = numbered_names(read_lines(argv[2]), 0, 258, "Macintosh names");
  std::vector<std::string> cff = read_lines(argv[3]);
  std::vector<std::string> strings = numbered_names(cff, section(cff, "standard-strings", 391), 391, "CFF strings");
  if (mac[0] != ".notdef" || mac[257] != "dcroat") fail("Macintosh names do not run from .notdef to dcroat");
  if (strings[0] != ".notdef" || strings[390] != "Semibold") fail("CFF strings do not run from .notdef to Semibold");
  std::vector<unsigned> standard = encoding(cff, "standard-encoding", strings);
  std::vector<unsigned> expert = encoding(cff, "expert-encoding", strings);
  std::vector<unsigned> isoadobe = charset(cff, "isoadobe-charset", 229, strings);
  std::vector<unsigned> expert_charset = charset(cff, "expert-charset", 166, strings);
  std::vector<unsigned> expert_subset = charset(cff, "expertsubset-charset", 87, strings);

  // One pool of names: the Macintosh names, then the CFF strings.
  std::string pool;
  std::vector<unsigned> mac_offsets, sid_offsets;
  for (const auto &name : mac) mac_offsets.push_back(static_cast<unsigned>(pool.size())), pool += name + '\0';
  for (const auto &name : strings) sid_offsets.push_back(static_cast<unsigned>(pool.size())), pool += name + '\0';
  if (pool.size() > 0xFFFF) fail("the name pool outgrows 16-bit offsets");
  if (pool.find_first_of("\"\\") != std::string::npos) fail("a name with a quote or backslash");

  std::FILE *out = std::fopen(argv[4], "w");
  if (!out) fail(std::string("cannot write ") + argv[4]);
  std::fprintf(out,
               "// Generated by psnames_gen from the Adobe Glyph List, the TrueType 'post' names and the CFF\n"
               "// standard data; %zu glyph list names. Do not edit.\n#pragma once\n#include <cstdint>\n\n"
               "namespace psnames_tables {\n\n",
               agl_names);
  std::fprintf(out, "inline constexpr char kNamePool[%zu] =", pool.size() + 1);
  for (size_t i = 0; i < pool.size(); i += 96) {
    std::fprintf(out, "\n    \"");
    for (size_t j = i; j < pool.size() && j < i + 96; ++j)
      pool[j] ? std::fputc(pool[j], out) : std::fputs("\\000", out);  // three digits: a digit may follow
    std::fputc('"', out);
  }
  std::fprintf(out, ";\n\n");
  write_u16_array(out, "kMacNameOffsets", mac_offsets);
  write_u16_array(out, "kStandardStringOffsets", sid_offsets);
  write_u16_array(out, "kStandardEncoding", standard);
  write_u16_array(out, "kExpertEncoding", expert);
  write_u16_array(out, "kISOAdobeCharset", isoadobe);
  write_u16_array(out, "kExpertCharset", expert_charset);
  write_u16_array(out, "kExpertSubsetCharset", expert_subset);
  std::fprintf(out, "inline constexpr unsigned char kGlyphListTrie[%zu] = {", trie.size());
  for (size_t i = 0; i < trie.size(); ++i) std::fprintf(out, "%s%u,", i % 24 ? " " : "\n    ", trie[i]);
  std::fprintf(out, "\n};\n\n} // namespace psnames_tables\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
