// Turns the transcribed MPEG audio and video tables into C++ headers at build time, checking them as it goes:
// every variable-length code set must be prefix-free, its Kraft sum may not pass 1 and must be exactly 1 where
// the set is known to be complete, and every table must have the size and shape its standard gives it.
//
//   mpegtables_gen <mpeg1-audio-tables.txt> <mpeg2-lsf-audio-tables.txt> <mpeg1-video-tables.txt>
//                  <audio header out> <video header out>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

struct Section {
  std::string heading;  // the rest of the "[name] ..." line
  std::vector<Row> rows;
};

using Sections = std::map<std::string, Section>;

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "mpegtables_gen: %s\n", what.c_str());
  std::exit(1);
}

Sections read_sections(const char *path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read ") + path);
  Sections out;
  Section *current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t end = line.find(']');
      if (end == std::string::npos) fail("bad section line: " + line);
      std::string name = line.substr(1, end - 1);
      current = &out[name];
      current->heading = line.substr(end + 1);
      continue;
    }
    if (current == nullptr) fail("row outside a section: " + line);
    std::istringstream words(line);
    Row row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty()) current->rows.push_back(row);
  }
  return out;
}

const Section &section(const Sections &s, const std::string &name) {
  auto it = s.find(name);
  if (it == s.end()) fail("missing section [" + name + "]");
  return it->second;
}

long to_int(const std::string &w) {
  char *end = nullptr;
  long v = std::strtol(w.c_str(), &end, 10);
  if (end == w.c_str() || *end != '\0') fail("not a number: " + w);
  return v;
}

double to_double(const std::string &w) {
  char *end = nullptr;
  double v = std::strtod(w.c_str(), &end);
  if (end == w.c_str() || *end != '\0') fail("not a number: " + w);
  return v;
}

std::vector<long> numbers_of(const Row &row, size_t from = 0) {
  std::vector<long> v;
  for (size_t i = from; i < row.size(); ++i) v.push_back(to_int(row[i]));
  return v;
}

// All numbers of a section's rows, row after row (for tables written as one or several lines of values).
std::vector<long> flat_numbers(const Section &s) {
  std::vector<long> v;
  for (const Row &r : s.rows)
    for (const std::string &w : r) v.push_back(to_int(w));
  return v;
}

// ---- variable-length codes ----

struct Code {
  std::string bits;
  int value;
};

struct BuiltVlc {
  std::vector<int> value, length, sub;
  int root = 0;
  int max_length = 0;
};

bool is_bits(const std::string &w) {
  if (w.empty()) return false;
  for (char c : w)
    if (c != '0' && c != '1') return false;
  return true;
}

// Checks the set and builds its two-level lookup table.
BuiltVlc build_vlc(const std::string &name, std::vector<Code> codes, int root_wanted, bool complete) {
  if (codes.empty()) fail(name + ": no codes");
  std::vector<Code> sorted = codes;
  std::sort(sorted.begin(), sorted.end(), [](const Code &a, const Code &b) { return a.bits < b.bits; });
  int max_len = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (!is_bits(sorted[i].bits)) fail(name + ": bad code " + sorted[i].bits);
    max_len = std::max<int>(max_len, sorted[i].bits.size());
    // In lexicographic order a code that is a prefix of another sits right before one it prefixes.
    if (i > 0 && sorted[i].bits.compare(0, sorted[i - 1].bits.size(), sorted[i - 1].bits) == 0)
      fail(name + ": code " + sorted[i - 1].bits + " is a prefix of " + sorted[i].bits);
  }
  if (max_len > 30) fail(name + ": code too long");
  // Kraft sum in units of 2^-max_len, exact.
  uint64_t kraft = 0, whole = uint64_t(1) << max_len;
  for (const Code &c : sorted) kraft += uint64_t(1) << (max_len - c.bits.size());
  if (kraft > whole) fail(name + ": Kraft sum above 1");
  if (complete && kraft != whole) fail(name + ": the set is complete but its Kraft sum is below 1");
  if (!complete && kraft == whole) fail(name + ": the set is complete, declare it so");

  BuiltVlc t;
  t.root = std::min(root_wanted, max_len);
  t.max_length = max_len;
  size_t n = size_t(1) << t.root;
  t.value.assign(n, 0);
  t.length.assign(n, 0);
  t.sub.assign(n, 0);
  std::map<uint32_t, int> sub_width;  // root prefix -> bits its subtable is indexed by
  for (const Code &c : codes) {
    int len = c.bits.size();
    uint32_t bits = std::stoul(c.bits, nullptr, 2);
    if (len <= t.root) {
      uint32_t first = bits << (t.root - len);
      for (uint32_t k = 0; k < (uint32_t(1) << (t.root - len)); ++k) {
        t.value[first + k] = c.value;
        t.length[first + k] = len;
      }
    } else {
      uint32_t prefix = bits >> (len - t.root);
      sub_width[prefix] = std::max(sub_width[prefix], len - t.root);
    }
  }
  for (auto [prefix, width] : sub_width) {
    int offset = t.value.size();
    if (offset > 32767) fail(name + ": table too large");
    t.value[prefix] = offset;
    t.sub[prefix] = width;
    t.value.resize(offset + (size_t(1) << width), 0);
    t.length.resize(t.value.size(), 0);
    t.sub.resize(t.value.size(), 0);
    for (const Code &c : codes) {
      int len = c.bits.size();
      uint32_t bits = std::stoul(c.bits, nullptr, 2);
      if (len <= t.root || (bits >> (len - t.root)) != prefix) continue;
      int rest = len - t.root;
      uint32_t tail = bits & ((uint32_t(1) << rest) - 1);
      uint32_t first = tail << (width - rest);
      for (uint32_t k = 0; k < (uint32_t(1) << (width - rest)); ++k) {
        t.value[offset + first + k] = c.value;
        t.length[offset + first + k] = rest;
      }
    }
  }
  return t;
}

std::string vlc_source(const std::string &name, const BuiltVlc &t) {
  std::ostringstream o;
  o << "inline constexpr Vlc " << name << "_entries[" << t.value.size() << "] = {";
  for (size_t i = 0; i < t.value.size(); ++i) {
    if (i % 8 == 0) o << "\n ";
    o << " {" << t.value[i] << ", " << t.length[i] << ", " << t.sub[i] << "},";
  }
  o << "\n};\n";
  o << "inline constexpr VlcTable " << name << " = {" << name << "_entries, " << t.root << ", " << t.max_length
    << "};\n\n";
  return o.str();
}

// ---- emitting plain arrays ----

template <class T> std::string list_of(const std::vector<T> &v, int per_line = 12) {
  std::ostringstream o;
  o.precision(17);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i % per_line == 0) o << "\n   ";
    o << " " << v[i] << ",";
  }
  return o.str();
}

std::string array_1d(const char *type, const std::string &name, const std::vector<long> &v) {
  return "inline constexpr " + std::string(type) + " " + name + "[" + std::to_string(v.size()) + "] = {" + list_of(v) +
         "\n};\n\n";
}

std::string array_1d(const char *type, const std::string &name, const std::vector<double> &v) {
  return "inline constexpr " + std::string(type) + " " + name + "[" + std::to_string(v.size()) + "] = {" +
         list_of(v, 6) + "\n};\n\n";
}

void expect(bool ok, const std::string &what) {
  if (!ok) fail(what);
}

// ---- audio ----

std::string audio_header(const Sections &a, const Sections &lsf) {
  std::ostringstream o;
  o << "// Generated by mpegtables_gen from the transcribed ISO/IEC 11172-3 and 13818-3 tables; do not edit.\n"
       "#pragma once\n\n#include <stdint.h>\n\n#include \"mpeg_vlc.h\"\n\nnamespace mpegtab {\n\n";

  // Bit rates in kbit/s by [MPEG-1 / lower sampling frequencies][layer - 1][index]; index 15 (forbidden) is 0.
  std::vector<long> rates;
  for (const char *name : {"header_bitrate_kbps", "lsf_header_bitrate_kbps"}) {
    const Section &s = section(name == std::string("header_bitrate_kbps") ? a : lsf, name);
    expect(s.rows.size() == 15, std::string(name) + ": 15 rows wanted");
    for (int layer = 0; layer < 3; ++layer) {
      for (int i = 0; i < 15; ++i) {
        std::vector<long> r = numbers_of(s.rows[i]);
        expect(r.size() == 4 && r[0] == i, std::string(name) + ": bad row");
        expect(i == 0 ? r[layer + 1] == 0 : r[layer + 1] > 0, std::string(name) + ": bad rate");
        rates.push_back(r[layer + 1]);
      }
      rates.push_back(0);
    }
  }
  o << "// kbit/s by [0 MPEG-1, 1 lower sampling frequencies][layer - 1][bit-rate index]; index 0 free, 15 0.\n"
    << array_1d("int16_t", "kBitrateFlat", rates)
    << "inline constexpr int bitrate_kbps(int version, int layer, int index) {\n"
       "  return kBitrateFlat[(version * 3 + layer - 1) * 16 + index];\n}\n\n";

  std::vector<long> freqs;
  {
    const Section &s = section(a, "header_sampling_frequency_hz");
    expect(s.rows.size() == 3, "sampling frequencies: 3 rows wanted");
    for (const Row &r : s.rows) freqs.push_back(to_int(r[1]));
    const Section &l = section(lsf, "lsf_header_sampling_frequency_hz");
    expect(l.rows.size() == 3, "LSF sampling frequencies: 3 rows wanted");
    for (const Row &r : l.rows) freqs.push_back(to_int(r[1]));
    for (const Row &r : l.rows) freqs.push_back(to_int(r[2]));
  }
  o << "// Hz by [0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5][sampling-frequency index].\n"
    << array_1d("int32_t", "kSamplingFlat", freqs)
    << "inline constexpr int sampling_hz(int version, int index) { return kSamplingFlat[version * 3 + index]; }\n\n";

  {
    const Section &s = section(a, "B.1_scalefactors");
    expect(s.rows.size() == 63, "scale factors: 63 rows wanted");
    std::vector<double> v;
    for (size_t i = 0; i < s.rows.size(); ++i) {
      double x = to_double(s.rows[i][1]);
      expect(std::fabs(x - std::pow(2.0, 1.0 - i / 3.0)) < 1e-12, "scale factor " + std::to_string(i));
      v.push_back(x);
    }
    v.push_back(0.0);
    o << "// Layer I and II scale factors 2^(1 - i/3); index 63 is not used and gives 0.\n"
      << array_1d("double", "kScalefactor", v);
  }

  // Layer II quantisation classes.
  std::vector<long> steps_of_class, quant_grouped, quant_bits;
  {
    const Section &s = section(a, "quant_classes_layerII");
    expect(s.rows.size() == 17, "quantisation classes: 17 rows wanted");
    std::vector<long> steps, grouped, bits;
    std::vector<double> c, d;
    for (const Row &r : s.rows) {
      long n = to_int(r[0]);
      bool g = r[1] == "yes";
      long b = to_int(r[3]);
      int width = 0;
      while ((1L << width) < n) ++width;
      expect(g ? to_int(r[2]) == 3 : to_int(r[2]) == 1 && b == width, "class code width");
      double cc = to_double(r[4]), dd = to_double(r[5]);
      expect(std::fabs(cc - double(1L << width) / n) < 1e-10, "class C");
      expect(std::fabs(dd - (1.0 - double(n - 1) / double(1L << width))) < 1e-10, "class D");
      steps.push_back(n);
      grouped.push_back(g);
      bits.push_back(b);
      c.push_back(double(1L << width) / n);
      d.push_back(1.0 - double(n - 1) / double(1L << width));
    }
    // A grouped code carries three samples of n levels in ceil(log2(n^3)) bits.
    for (size_t i = 0; i < steps.size(); ++i)
      if (grouped[i]) {
        long n3 = steps[i] * steps[i] * steps[i];
        int width = 0;
        while ((1L << width) < n3) ++width;
        expect(bits[i] == width, "grouped class bits");
      }
    steps_of_class = steps;
    quant_grouped = grouped;
    quant_bits = bits;
    o << "// Layer II quantisation classes (steps, grouping, code bits, C and D).\n"
      << array_1d("int32_t", "kQuantSteps", steps) << array_1d("uint8_t", "kQuantGrouped", grouped)
      << array_1d("uint8_t", "kQuantBits", bits) << array_1d("double", "kQuantC", c)
      << array_1d("double", "kQuantD", d);
  }
  {
    const Section &s = section(a, "layerI_allocation");
    expect(s.rows.size() == 15, "layer I allocation: 15 rows");
    for (const Row &r : s.rows) {
      long code = to_int(r[0]), b = to_int(r[1]), n = to_int(r[2]);
      expect(code == 0 ? b == 0 && n == 0 : b == code + 1 && n == (1L << b) - 1, "layer I allocation row");
    }
  }

  // Layer II allocation tables: B.2a to B.2d, then the lower-sampling-frequency one.
  o << "struct Layer2Alloc {\n  uint8_t sblimit;\n  uint8_t nbal[32];      // allocation field bits by subband\n"
       "  int8_t cls[32][16];     // quantisation class by subband and allocation code; -1 not allocated\n};\n\n";
  o << "enum { kAllocB2a, kAllocB2b, kAllocB2c, kAllocB2d, kAllocLsf };\n";
  o << "inline constexpr Layer2Alloc kLayer2Alloc[5] = {\n";
  const std::pair<const Sections *, const char *> alloc_names[] = {
      {&a, "B.2a"}, {&a, "B.2b"}, {&a, "B.2c"}, {&a, "B.2d"}, {&lsf, "B.1_lsf_layerII_allocation"}};
  std::ostringstream alloc_pairs;
  for (const auto &src_name : alloc_names) {
    const auto [src, name] = src_name;
    const Section &s = section(*src, name);
    size_t at = s.heading.find("sblimit=");
    expect(at != std::string::npos, std::string(name) + ": no sblimit");
    long sblimit = std::strtol(s.heading.c_str() + at + 8, nullptr, 10);
    expect(long(s.rows.size()) == sblimit, std::string(name) + ": one row per subband wanted");
    std::vector<long> nbal(32, 0);
    std::vector<std::vector<long>> cls(32, std::vector<long>(16, -1));
    for (long sb = 0; sb < sblimit; ++sb) {
      std::vector<long> r = numbers_of(s.rows[sb]);
      expect(r[0] == sb && long(r.size()) == 2 + (1L << r[1]), std::string(name) + ": bad row");
      nbal[sb] = r[1];
      expect(r[2] == 0, std::string(name) + ": code 0 must be unallocated");
      for (long code = 1; code < (1L << r[1]); ++code) {
        long steps = r[2 + code];
        auto it = std::find(steps_of_class.begin(), steps_of_class.end(), steps);
        expect(it != steps_of_class.end(), std::string(name) + ": no class of " + std::to_string(steps));
        cls[sb][code] = it - steps_of_class.begin();
      }
    }
    o << "  {" << sblimit << ", {";
    for (long v : nbal) o << v << ",";
    o << "}, {";
    for (auto &row : cls) {
      o << "\n    {";
      for (long v : row) o << v << ",";
      o << "},";
    }
    o << "}},\n";
    // The same table as C data: per subband 2^nbal pairs (bits, d), the first (nbal, 0); an allocation of
    // ungrouped b-bit samples has d = -(2^(b-1) - 1), a grouped one its code bits and d = 3, 5 or 9 levels.
    const int number = int(&src_name - alloc_names);
    long count = 0;
    alloc_pairs << "#define MPEGTAB_ALLOC_PAIRS_" << number;
    for (long sb = 0; sb < sblimit; ++sb) {
      alloc_pairs << " \\\n  {" << nbal[sb] << ", 0},";
      ++count;
      for (long code = 1; code < (1L << nbal[sb]); ++code, ++count) {
        const int c = int(cls[sb][code]);
        const long steps = steps_of_class[c];
        if (quant_grouped[c]) {
          alloc_pairs << " {" << quant_bits[c] << ", " << steps << "},";
        } else {
          expect((1L << quant_bits[c]) - 1 == steps, std::string(name) + ": ungrouped steps are 2^b - 1");
          alloc_pairs << " {" << quant_bits[c] << ", " << -((steps - 1) / 2) << "},";
        }
      }
    }
    alloc_pairs << "\n#define MPEGTAB_ALLOC_PAIRS_" << number << "_SIZE " << count << "\n";
  }
  o << "};\n\n";
  o << "// Initialisers of C arrays of (bits, d) pairs: the allocation tables above, by subband.\n"
    << alloc_pairs.str() << "\n";

  {
    const Section &s = section(a, "B.3_synthesis_window_D");
    expect(s.rows.size() == 512, "synthesis window: 512 rows");
    std::vector<double> d;
    for (size_t i = 0; i < 512; ++i) {
      expect(to_int(s.rows[i][0]) == long(i), "window index");
      d.push_back(to_double(s.rows[i][1]));
    }
    o << "// The synthesis window D[i].\n" << array_1d("double", "kSynthesisWindow", d);
    // D is given in steps of 2^-16: D[0..256] as those integers, the initialiser of a C array.
    o << "#define MPEGTAB_SYNTHESIS_WINDOW_Q16";
    for (size_t i = 0; i <= 256; ++i) {
      const double q = d[i] * 65536.0;
      expect(std::fabs(q - std::round(q)) < 1e-3, "window coefficient " + std::to_string(i) + " off the 2^-16 grid");
      o << (i % 12 == 0 ? " \\\n   " : "") << " " << std::lround(q) << (i < 256 ? "," : "");
    }
    o << "\n\n";
  }

  // Layer III Huffman tables 0-31 and count1 tables A and B (as 32 and 33).
  {
    const Section &index = section(a, "B.7_huffman_table_index");
    expect(index.rows.size() == 32, "Huffman index: 32 rows");
    std::map<long, BuiltVlc> built;
    std::ostringstream records;
    for (const Row &r : index.rows) {
      long table = to_int(r[0]), xlen = to_int(r[1]), ylen = to_int(r[2]), linbits = to_int(r[3]);
      expect(table == long(&r - &index.rows[0]), "Huffman index out of order");
      if (r[4].rfind("none", 0) == 0 || r[4] == "not_used") {
        records << "  {{nullptr, 0, 0}, 0, 0},\n";
        continue;
      }
      long from = to_int(r[4]);
      expect(xlen == ylen, "Huffman tables are square");
      if (!built.count(from)) {
        const Section &s = section(a, "B.7_huffman_" + std::to_string(from));
        std::vector<Code> codes;
        std::vector<int> seen(xlen * ylen, 0);
        for (const Row &c : s.rows) {
          long x = to_int(c[1]), y = to_int(c[2]);
          expect(x >= 0 && x < xlen && y >= 0 && y < ylen, "Huffman value out of range");
          expect(!seen[x * ylen + y]++, "Huffman value twice");
          codes.push_back({c[0], int(x << 4 | y)});
        }
        expect(long(codes.size()) == xlen * ylen, "Huffman table " + std::to_string(from) + " incomplete");
        built[from] = build_vlc("Huffman table " + std::to_string(from), codes, 8, true);
        o << vlc_source("kHuff" + std::to_string(from), built[from]);
      }
      records << "  {kHuff" << from << ", " << linbits << ", " << xlen << "},\n";
    }
    for (const char *name : {"B.7_count1_A", "B.7_count1_B"}) {
      const Section &s = section(a, name);
      std::vector<Code> codes;
      for (const Row &c : s.rows) {
        std::vector<long> v = numbers_of(c, 1);
        expect(v.size() == 4, "count1 row");
        codes.push_back({c[0], int(v[0] << 3 | v[1] << 2 | v[2] << 1 | v[3])});
      }
      expect(codes.size() == 16, "count1 tables have 16 codes");
      std::string id = std::string("kCount1") + name[11];
      o << vlc_source(id, build_vlc(name, codes, 8, true));
      records << "  {" << id << ", 0, 2},\n";
    }
    o << "// Big-value tables 0-31 (value x << 4 | y; the empty tables have no entries) and the count1 tables\n"
         "// A and B as 32 and 33 (value v << 3 | w << 2 | x << 1 | y).\n"
         "struct HuffTable {\n  VlcTable vlc;\n  uint8_t linbits;\n  uint8_t xlen;\n};\n"
         "inline constexpr HuffTable kHuffman[34] = {\n"
      << records.str() << "};\n\n";
  }

  // Scale-factor bands by [0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5][sampling-frequency index].
  {
    std::vector<long> longs, shorts;
    const char *rates[3][3] = {{"44100", "48000", "32000"}, {"22050", "24000", "16000"}, {"11025", "12000", "8000"}};
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 3; ++i) {
        const Sections &src = v == 0 ? a : lsf;
        std::string prefix = v == 0 ? "B.8_sfb_" : v == 1 ? "B.2_sfb_" : "x2.5_sfb_";
        std::vector<long> l = flat_numbers(section(src, prefix + "long_" + rates[v][i]));
        std::vector<long> s = flat_numbers(section(src, prefix + "short_" + rates[v][i]));
        expect(l.size() == 23 && l[0] == 0 && l[22] == 576, "long bands of " + std::string(rates[v][i]));
        expect(s.size() == 14 && s[0] == 0 && s[13] == 192, "short bands of " + std::string(rates[v][i]));
        for (size_t k = 1; k < l.size(); ++k) expect(l[k] > l[k - 1], "long bands increase");
        for (size_t k = 1; k < s.size(); ++k) expect(s[k] > s[k - 1], "short bands increase");
        longs.insert(longs.end(), l.begin(), l.end());
        shorts.insert(shorts.end(), s.begin(), s.end());
      }
    o << "// Layer III scale-factor band starts (then 576 or 192) by [0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5][rate index].\n"
      << array_1d("int16_t", "kSfbLongFlat", longs) << array_1d("int16_t", "kSfbShortFlat", shorts)
      << "inline constexpr const int16_t *sfb_long(int version, int index) { return kSfbLongFlat + (version * 3 + "
         "index) * 23; }\n"
      << "inline constexpr const int16_t *sfb_short(int version, int index) { return kSfbShortFlat + (version * "
         "3 + index) * 14; }\n\n";
  }
  {
    std::vector<long> p = flat_numbers(section(a, "B.6_pretab"));
    expect(p.size() == 21, "pretab: 21 values");
    p.push_back(0);
    o << array_1d("uint8_t", "kPretab", p);
    const Section &s = section(a, "slen");
    expect(s.rows.size() == 16, "slen: 16 rows");
    std::vector<long> slen(32);
    for (int i = 0; i < 16; ++i) {
      std::vector<long> r = numbers_of(s.rows[i]);
      expect(r[0] == i, "slen row");
      slen[i] = r[1];
      slen[16 + i] = r[2];
    }
    o << "// slen1 for scalefac_compress 0-15, then slen2.\n" << array_1d("uint8_t", "kSlen", slen);
  }
  {
    const Section &s = section(lsf, "lsf_nr_of_sfb");
    expect(s.rows.size() == 18, "LSF partitions: 18 rows");
    std::vector<long> parts(6 * 3 * 4);
    const char *kinds[3] = {"long", "short", "mixed"};
    const int sums[3] = {21, 36, 33};
    for (const Row &r : s.rows) {
      long cls = to_int(r[0]);
      int kind = std::find(kinds, kinds + 3, r[1]) - kinds;
      expect(cls >= 0 && cls < 6 && kind < 3, "LSF partition row");
      long sum = 0;
      for (int k = 0; k < 4; ++k) sum += parts[(cls * 3 + kind) * 4 + k] = to_int(r[2 + k]);
      expect(sum == sums[kind] || (cls == 2 && kind == 2 && sum == 33), "LSF partition sum");
    }
    o << "// Scale factors per partition of a lower-sampling-frequency granule by [class][long, short, mixed][4].\n"
      << array_1d("uint8_t", "kLsfPartitionFlat", parts);
    const Section &rule = section(lsf, "lsf_slen_rule");
    expect(rule.rows.size() == 6, "LSF slen rule: 6 rows");
    std::vector<long> flat;
    for (size_t i = 0; i < 6; ++i) {
      std::vector<long> r = numbers_of(rule.rows[i], 2);
      expect(to_int(rule.rows[i][0]) == long(i) && r.size() == 6, "LSF slen row");
      flat.insert(flat.end(), r.begin(), r.end());
    }
    o << "// Per class: first compress value, the radices of slen1-slen4, preflag.\n"
      << array_1d("int16_t", "kLsfSlenRule", flat);
  }
  o << "}  // namespace mpegtab\n";
  return o.str();
}

// ---- video ----

std::vector<Code> codes_of(const Section &s, int (*value)(const Row &)) {
  std::vector<Code> c;
  for (const Row &r : s.rows) c.push_back({r[0], value(r)});
  return c;
}

std::string video_header(const Sections &v) {
  std::ostringstream o;
  o << "// Generated by mpegtables_gen from the transcribed ISO/IEC 11172-2 tables; do not edit.\n"
       "#pragma once\n\n#include <stdint.h>\n\n#include \"mpeg_vlc.h\"\n\nnamespace mpegtab {\n\n";
  o << "// Address increment symbols besides 1 to 33.\nenum { kMbEscape = 35, kMbStuffing = 34 };\n";
  o << vlc_source("kMbAddrInc", build_vlc("macroblock_address_increment",
                                          codes_of(section(v, "B.1_macroblock_address_increment"),
                                                   [](const Row &r) -> int {
                                                     if (r[1] == "escape") return 35;
                                                     if (r[1] == "stuffing") return 34;
                                                     return to_int(r[1]);
                                                   }),
                                          11, false));
  o << "// Macroblock type flags.\nenum { kMbQuant = 16, kMbForward = 8, kMbBackward = 4, kMbPattern = 2, "
       "kMbIntra = 1 };\n";
  auto type_value = [](const Row &r) -> int {
    int f = 0;
    for (int i = 1; i <= 5; ++i) f = f << 1 | int(to_int(r[i]));
    return f;
  };
  const char *types[4] = {"B.2a_macroblock_type_I", "B.2b_macroblock_type_P", "B.2c_macroblock_type_B",
                          "B.2d_macroblock_type_D"};
  const char *type_ids[4] = {"kMbTypeI", "kMbTypeP", "kMbTypeB", "kMbTypeD"};
  for (int i = 0; i < 4; ++i)
    o << vlc_source(type_ids[i], build_vlc(types[i], codes_of(section(v, types[i]), type_value), 6, false));
  o << vlc_source("kCodedBlockPattern", build_vlc("coded_block_pattern",
                                                  codes_of(section(v, "B.3_coded_block_pattern"),
                                                           [](const Row &r) -> int { return to_int(r[1]); }),
                                                  9, false));
  o << vlc_source(
      "kMotionCode",
      build_vlc("motion_code",
                codes_of(section(v, "B.4_motion_code"), [](const Row &r) -> int { return to_int(r[1]); }), 11, false));
  auto size_value = [](const Row &r) -> int { return to_int(r[1]); };
  o << vlc_source("kDcSizeLuma", build_vlc("dct_dc_size_luminance",
                                           codes_of(section(v, "B.5a_dct_dc_size_luminance"), size_value), 7, false));
  o << vlc_source(
      "kDcSizeChroma",
      build_vlc("dct_dc_size_chrominance", codes_of(section(v, "B.5b_dct_dc_size_chrominance"), size_value), 8, false));
  o << "// Coefficient symbols: run << 6 | level, or the escape and end-of-block markers.\n"
       "enum { kCoeffEscape = 61 << 6, kCoeffEnd = 62 << 6 };\n";
  auto coeff_value = [](const Row &r) -> int {
    if (r[1] == "escape") return 61 << 6;
    if (r[1] == "eob") return 62 << 6;
    long run = to_int(r[1]), level = to_int(r[2]);
    if (run < 0 || run > 31 || level < 1 || level > 40) fail("coefficient out of range");
    return int(run << 6 | level);
  };
  o << vlc_source("kCoeffFirst",
                  build_vlc("dct_coeff_first", codes_of(section(v, "B.5c_dct_coeff_first"), coeff_value), 8, false));
  o << vlc_source("kCoeffNext",
                  build_vlc("dct_coeff_next", codes_of(section(v, "B.5d_dct_coeff_next"), coeff_value), 8, false));

  {
    const Section &s = section(v, "zigzag_scan");
    expect(s.rows.size() == 64, "zig-zag: 64 rows");
    std::vector<long> z(64);
    std::vector<int> seen(64, 0);
    for (int i = 0; i < 64; ++i) {
      std::vector<long> r = numbers_of(s.rows[i]);
      expect(r[0] == i && r[1] >= 0 && r[1] < 64 && !seen[r[1]]++, "zig-zag row");
      z[i] = r[1];
    }
    o << "// Raster position of each scan index.\n" << array_1d("uint8_t", "kZigzag", z);
  }
  {
    std::vector<long> m = flat_numbers(section(v, "default_intra_quantiser_matrix"));
    expect(m.size() == 64, "intra matrix: 64 values");
    o << "// Raster order.\n" << array_1d("uint8_t", "kDefaultIntraMatrix", m);
  }
  {
    const Section &s = section(v, "picture_rate");
    std::vector<double> rate(16, 0.0);
    for (const Row &r : s.rows) {
      long code = to_int(r[0]);
      expect(code >= 1 && code <= 8, "picture rate code");
      rate[code] = to_double(r[1]);
    }
    o << "// Pictures per second by picture-rate code; 0 for the forbidden and reserved codes.\n"
      << array_1d("double", "kPictureRate", rate);
  }
  o << "}  // namespace mpegtab\n";
  return o.str();
}

void write(const char *path, const std::string &text) {
  std::ofstream out(path);
  out << text;
  if (!out) fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) fail("usage: mpegtables_gen audio.txt lsf.txt video.txt audio.h video.h");
  Sections audio = read_sections(argv[1]);
  Sections lsf = read_sections(argv[2]);
  Sections video = read_sections(argv[3]);
  write(argv[4], audio_header(audio, lsf));
  write(argv[5], video_header(video));
  return 0;
}
