// The test-side Type 1 reader: file structure and the charstring language as Adobe's Type 1 format book
// describes them, kept simple (doubles, standard containers) and separate from the library's code.
#include "t1_reader.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace t1_test {

// Works in place. The high byte of the 16-bit key masks each byte, and the ciphertext byte then
// drives the next key. With key 4330 (0x10EA) the first mask is 0x10, so a ciphertext byte 0x10
// decrypts to 0 and the next key is 48945.
void decrypt(uint8_t *bytes, size_t n, uint16_t key) {
  uint32_t r = key;
  for (size_t i = 0; i < n; ++i) {
    // Saved before the write below, because the key update needs the ciphertext, not the plain
    // byte.
    uint8_t c = bytes[i];
    bytes[i] = static_cast<uint8_t>(c ^ (r >> 8));
    r = ((c + r) * 52845u + 22719u) & 0xFFFF;
  }
}

// The inverse of decrypt for the same key. Here the byte just produced is the ciphertext, so that
// is what feeds the key and keeps both directions in step.
void encrypt(uint8_t *bytes, size_t n, uint16_t key) {
  uint32_t r = key;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(bytes[i] ^ (r >> 8));
    bytes[i] = c;
    r = ((c + r) * 52845u + 22719u) & 0xFFFF;
  }
}

namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

// Finds the first "/key" and returns the value after it: "/FullName (Foo Bar)" gives "Foo Bar" and
// "/FontName /Foo def" gives "Foo". A missing key or any other kind of value gives "".
std::string text_value(const std::string &text, const std::string &key) {
  size_t at = text.find("/" + key);
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  while (at < text.size() && is_space(text[at])) ++at;
  if (at >= text.size()) return "";
  if (text[at] == '(') {
    size_t end = text.find(')', at);
    return text.substr(at + 1, end - at - 1);
  }
  if (text[at] == '/') {
    size_t end = at + 1;
    while (end < text.size() && !is_space(text[end]) && text[end] != '/' && text[end] != '[') ++end;
    return text.substr(at + 1, end - at - 1);
  }
  return "";
}

// Returns -1 for a character that is no hex digit; callers test the sign.
int hexval(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `n RD <n bytes>' at p (after white space); returns the bytes and moves p past them.
bool binary_string(const std::vector<uint8_t> &t, size_t &p, std::vector<uint8_t> &out) {
  while (p < t.size() && is_space(t[p])) ++p;
  size_t n = 0;
  // Tells a real length of 0 from a missing number.
  bool digits = false;
  while (p < t.size() && t[p] >= '0' && t[p] <= '9') n = n * 10 + (t[p++] - '0'), digits = true;
  if (!digits) return false;
  while (p < t.size() && is_space(t[p])) ++p;
  while (p < t.size() && !is_space(t[p])) ++p;  // RD or -|
  // Exactly one separator follows the token. Skipping more white space would eat data bytes that
  // happen to look like it.
  ++p;
  if (p + n > t.size()) return false;
  out.assign(t.begin() + long(p), t.begin() + long(p + n));
  p += n;
  return true;
}

// A negative lenIV means the bytes are not encrypted. Otherwise the lead bytes must be decrypted
// with the rest, since the key runs through them, and are dropped afterwards. Input shorter than
// lenIV gives an empty result.
std::vector<uint8_t> charstring_plain(std::vector<uint8_t> bytes, int lenIV) {
  if (lenIV < 0) return bytes;
  decrypt(bytes.data(), bytes.size(), 4330);
  bytes.erase(bytes.begin(), bytes.begin() + std::min<long>(lenIV, long(bytes.size())));
  return bytes;
}

bool starts(const std::vector<uint8_t> &t, size_t p, const char *word) {
  size_t n = std::strlen(word);
  return p + n <= t.size() && std::memcmp(t.data() + p, word, n) == 0;
}

// The Adobe standard encoding's names, from the transcribed CFF tables.
const std::map<int, std::string> &standard_encoding() {
  // Read once, on the first call. If the data file cannot be opened the map stays empty, and seac
  // then fails with "seac component".
  static std::map<int, std::string> names = [] {
    std::map<int, std::string> m;
    std::ifstream in(std::string(QUILLET_DATA_DIR) + "/cff-standard-data.txt");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (line.rfind("[", 0) == 0) {
        inside = line.rfind("[standard-encoding]", 0) == 0;
        continue;
      }
      if (!inside || line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      int code, sid;
      std::string name;
      // Lines hold code, string id and name; codes with id 0, which is .notdef, are left out, so
      // looking them up finds nothing.
      if (fields >> code >> sid >> name && sid != 0) m[code] = name;
    }
    return m;
  }();
  return names;
}

// Runs one glyph's charstring. Operators take operands from stack, move the current point x, y and
// add rounded points to contour; close and start pass contours on to glyph. Program and glyph are
// references, so the two further Machines that seac creates draw into the same glyph.
struct Machine {
  Machine(const Program &p, Glyph &g) : program(p), glyph(g) {}
  const Program &program;
  Glyph &glyph;
  std::vector<double> stack;
  std::vector<double> ps_stack;  // results of othersubrs, taken by pop
  // The origin is zero except for the accent of a seac, where it shifts the start point that hsbw
  // or sbw sets.
  double x = 0, y = 0, origin_x = 0, origin_y = 0;
  // in_path is cleared by a moveto, so the next drawing operator begins a contour. While flex is
  // set, movetos leave it alone.
  bool in_path = false, flex = false;
  int flex_count = 0;
  std::vector<Point> contour;
  int depth = 0;
  bool in_seac = false;

  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Only stored points are rounded; x and
  // y keep their fractions, so errors do not add up.
  static long rounded(double v) { return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
  void point(bool on) { contour.push_back({rounded(x), rounded(y), on}); }
  void close() {
    if (contour.size() > 1 && contour.back().on && contour.back().x == contour.front().x &&
        contour.back().y == contour.front().y)
      contour.pop_back();
    if (contour.size() > 1) glyph.contours.push_back(contour);
    contour.clear();
    in_path = false;
  }
  // Called before the current point moves, so the contour's first point is where the last moveto
  // ended. Does nothing inside a path.
  void start() {
    if (!in_path) {
      if (!contour.empty()) glyph.contours.push_back(contour);
      contour.clear();
      point(true);
      in_path = true;
    }
  }

  // Returns "" or an error. Nested calls share ended, so an endchar inside a subroutine stops the
  // callers' loops too. Too few operands for arg, or a number cut short, throw std::out_of_range
  // instead.
  std::string run(const std::vector<uint8_t> &code, bool &ended) {
    // The glyph's own charstring is level 1, so 19 nested subroutine calls fit and a subroutine
    // that calls itself ends in an error.
    if (++depth > 20) return "nesting";
    for (size_t i = 0; i < code.size() && !ended;) {
      uint8_t b = code[i++];
      if (b >= 32) {
        double v;
        // One byte covers -107 to 107 (139 is 0). Two bytes extend that to 1131 either way: 247, 0
        // gives 108 and 254, 255 gives -768 - 255 - 108 = -1131.
        if (b <= 246) v = b - 139;
        else if (b <= 250) v = (b - 247) * 256 + code.at(i++) + 108;
        else if (b <= 254) v = -(b - 251) * 256 - code.at(i++) - 108;
        else {
          // A big-endian signed 32-bit integer, without a fraction; fractions come from div.
          v = int32_t(uint32_t(code.at(i)) << 24 | uint32_t(code.at(i + 1)) << 16 | uint32_t(code.at(i + 2)) << 8 |
                      code.at(i + 3));
          i += 4;
        }
        stack.push_back(v);
        continue;
      }
      auto arg = [&](size_t k) { return stack.at(stack.size() - k); };  // k-th from the top
      std::string error;
      switch (b) {
        case 13:  // hsbw
          glyph.lsb += arg(2);
          glyph.advance = arg(1);
          x = origin_x + arg(2);
          y = origin_y;
          stack.clear();
          break;
        case 21:  // rmoveto
          x += arg(2), y += arg(1);
          // Inside flex a moveto only carries the point to the next flex position, which othersubr
          // 2 records. Ending the path here would split the contour.
          if (!flex) in_path = false;
          stack.clear();
          break;
        case 22:
          x += arg(1);
          if (!flex) in_path = false;
          stack.clear();
          break;
        case 4:
          y += arg(1);
          if (!flex) in_path = false;
          stack.clear();
          break;
        case 5:
        case 6:
        case 7:
          start();
          if (b == 5) x += arg(2), y += arg(1);
          else if (b == 6) x += arg(1);
          else y += arg(1);
          point(true);
          stack.clear();
          break;
        case 8:
        case 30:
        case 31: {
          start();
          // Three dx, dy pairs, each relative to the point before it. The two short forms leave
          // out the zero parts of the first and last tangents.
          double d[6];
          if (b == 8) {
            for (int k = 0; k < 6; ++k) d[k] = arg(6 - k);
          } else if (b == 31) {  // hvcurveto
            // From (0, 0), operands 10 20 30 40 give (10, 0), (30, 30) and (30, 70).
            d[0] = arg(4), d[1] = 0, d[2] = arg(3), d[3] = arg(2), d[4] = 0, d[5] = arg(1);
          } else {  // vhcurveto
            d[0] = 0, d[1] = arg(4), d[2] = arg(3), d[3] = arg(2), d[4] = arg(1), d[5] = 0;
          }
          for (int k = 0; k < 3; ++k) {
            x += d[2 * k], y += d[2 * k + 1];
            point(k == 2);
          }
          stack.clear();
          break;
        }
        // The current point stays where it is, and the next moveto is relative to it.
        case 9:  // closepath
          close();
          stack.clear();
          break;
        case 10: {  // callsubr
          // Only the index is popped; what lies below it stays on the stack as operands for the
          // subroutine.
          size_t n = size_t(arg(1));
          stack.pop_back();
          if (n >= program.subrs.size()) return "subr index";
          if ((error = run(program.subrs[n], ended)) != "") return error;
          break;
        }
        case 11: --depth; return "";
        case 14:  // endchar
          if (!contour.empty()) close();
          ended = true;
          break;
        // Stem hints are discarded, as nothing here hints.
        case 1:
        case 3: stack.clear(); break;
        case 12: {
          uint8_t e = code.at(i++);
          if (e == 7) {  // sbw
            glyph.lsb += arg(4);
            glyph.advance = arg(2);
            x = origin_x + arg(4);
            y = origin_y + arg(3);
            stack.clear();
          } else if (e == 12) {  // div
            // The quotient replaces both operands and the rest of the stack stays, so it can serve
            // the next operator: 7 2 div leaves 3.5.
            double q = arg(2) / arg(1);
            stack.pop_back();
            stack.back() = q;
          } else if (e == 16) {  // callothersubr
            int other = int(arg(1)), n = int(arg(2));
            stack.resize(stack.size() - 2);
            // The stack held the arguments, then their count, then the othersubr number on top.
            // args[0] is the deepest argument.
            std::vector<double> args(stack.end() - n, stack.end());
            stack.resize(stack.size() - size_t(n));
            ps_stack.clear();
            if (other == 1) {
              start();
              flex = true;
              flex_count = 0;
            } else if (other == 2) {
              // Flex makes seven of these calls. Number 0 is the reference point and is not drawn;
              // 1 to 6 are two curves, whose end points 3 and 6 lie on the outline.
              int idx = flex_count++;
              if (idx > 0) point(idx == 3 || idx == 6);
            } else if (other == 0) {
              flex = false;
              ps_stack = {args[2], args[1]};  // popped as x, then y
            } else {
              // Pushed in reverse, so the first pop returns args[0]. In hint replacement, 5 1 3
              // callothersubr pop callsubr thus gets 5 back and runs subrs[5].
              for (auto it = args.rbegin(); it != args.rend(); ++it) ps_stack.push_back(*it);
            }
          } else if (e == 17) {  // pop
            stack.push_back(ps_stack.back());
            ps_stack.pop_back();
          } else if (e == 33) {  // setcurrentpoint
            x = arg(2), y = arg(1);
            stack.clear();
          } else if (e == 6) {  // seac
            if (in_seac) return "seac in seac";
            double asb = arg(5), adx = arg(4), ady = arg(3);
            int bchar = int(arg(2)), achar = int(arg(1));
            stack.clear();
            // Goes from a standard encoding code to its name and then to the glyph of that name,
            // or -1.
            auto find = [&](int c) -> long {
              auto it = standard_encoding().find(c);
              if (it == standard_encoding().end()) return -1;
              for (size_t g = 0; g < program.names.size(); ++g)
                if (program.names[g] == it->second) return long(g);
              return -1;
            };
            long base = find(bchar), accent = find(achar);
            if (base < 0 || accent < 0) return "seac component";
            // Saved because the hsbw of each part overwrites the composite's metrics; they are put
            // back after the accent.
            double lsb = glyph.lsb, advance = glyph.advance;
            Machine part{program, glyph};
            part.in_seac = true;
            bool done = false;
            if ((error = part.run(program.charstrings[size_t(base)], done)) != "") return error;
            Machine top{program, glyph};
            top.in_seac = true;
            // The accent's own hsbw adds its side bearing to this origin. With lsb 50, adx 200 and
            // asb 30 the origin is 220, and an accent whose bearing is 30 starts at 250, which is
            // lsb + adx.
            top.origin_x = lsb + adx - asb;
            top.origin_y = ady;
            glyph.lsb = 0;
            done = false;
            if ((error = top.run(program.charstrings[size_t(accent)], done)) != "") return error;
            glyph.lsb = lsb;
            glyph.advance = advance;
            ended = true;
          } else if (e == 0 || e == 1 || e == 2) {
            stack.clear();
          } else {
            return "escape " + std::to_string(e);
          }
          break;
        }
        default: return "operator " + std::to_string(b);
      }
    }
    // Code that runs out without a return counts as returning; draw reports it if no endchar was
    // met.
    --depth;
    return "";
  }
};

}  // namespace

std::string read_program(const std::vector<uint8_t> &file, Program &out) {
  std::vector<uint8_t> clear, secret;
  if (file.size() > 6 && file[0] == 0x80 && file[1] == 1) {
    size_t p = 0;
    while (p + 2 <= file.size() && file[p] == 0x80 && file[p + 1] != 3) {
      // A PFB segment has a 6-byte header: 0x80, the type, then a little-endian length. Length
      // bytes 00 10 00 00 mean 4096.
      uint32_t len = file[p + 2] | file[p + 3] << 8 | file[p + 4] << 16 | uint32_t(file[p + 5]) << 24;
      // Text segments before the first binary one are the clear part; whatever follows is joined
      // to the encrypted part.
      auto &to = file[p + 1] == 1 && secret.empty() ? clear : secret;
      to.insert(to.end(), file.begin() + long(p + 6), file.begin() + long(p + 6 + len));
      p += 6 + len;
    }
  } else {
    std::string text(file.begin(), file.end());
    size_t at = text.find("eexec");
    if (at == std::string::npos) return "no eexec";
    at += 5;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
    clear.assign(file.begin(), file.begin() + long(at));
    secret.assign(file.begin() + long(at), file.end());
    // Four hex digits at the start mark the hex form; the format requires binary data to have a
    // non-hex character among its first four bytes.
    if (secret.size() >= 4 && hexval(secret[0]) >= 0 && hexval(secret[1]) >= 0 && hexval(secret[2]) >= 0 &&
        hexval(secret[3]) >= 0) {
      std::vector<uint8_t> bytes;
      // The pending high digit, or -1. White space may split a pair, any other character ends the
      // data, and an odd last digit is dropped.
      int high = -1;
      for (uint8_t c : secret) {
        int v = hexval(c);
        if (v < 0) {
          if (is_space(c)) continue;
          break;
        }
        if (high < 0) high = v;
        else bytes.push_back(uint8_t(high << 4 | v)), high = -1;
      }
      secret = bytes;
    }
  }
  std::string clear_text(clear.begin(), clear.end());
  out.font_name = text_value(clear_text, "FontName");
  out.family_name = text_value(clear_text, "FamilyName");
  out.full_name = text_value(clear_text, "FullName");
  out.weight = text_value(clear_text, "Weight");
  decrypt(secret.data(), secret.size(), 55665);
  // The eexec section begins with four filler bytes, which had to go through the cipher to bring
  // the key into step.
  secret.erase(secret.begin(), secret.begin() + std::min<long>(4, long(secret.size())));
  out.private_text = secret;
  const std::vector<uint8_t> &t = secret;
  size_t p = 0;
  // Holds the same bytes as t, so an offset found in one is valid in the other.
  std::string s(t.begin(), t.end());
  size_t leniv = s.find("/lenIV");
  // Must be known before the first subroutine or glyph is decrypted; without an entry the default
  // of 4 in Program stays.
  if (leniv != std::string::npos) out.lenIV = std::atoi(s.c_str() + leniv + 6);
  size_t subrs = s.find("/Subrs");
  if (subrs != std::string::npos) {
    p = subrs + 6;
    size_t count = std::strtoul(s.c_str() + p, nullptr, 10);
    out.subrs.resize(count);
    for (;;) {
      size_t dup = s.find("dup", p);
      size_t cs = s.find("/CharStrings", p);
      // Entries end once the next "dup" lies beyond /CharStrings. Each search starts after the
      // previous entry's binary data, so those bytes are not mistaken for tokens.
      if (dup == std::string::npos || dup > cs) break;
      p = dup + 3;
      size_t idx = std::strtoul(s.c_str() + p, nullptr, 10);
      while (p < t.size() && is_space(t[p])) ++p;
      while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
      std::vector<uint8_t> bytes;
      if (!binary_string(t, p, bytes) || idx >= count) return "bad subr";
      out.subrs[idx] = charstring_plain(bytes, out.lenIV);
    }
  }
  size_t cs = s.find("/CharStrings");
  if (cs == std::string::npos) return "no CharStrings";
  p = cs + 12;
  for (;;) {
    while (p < t.size() && is_space(t[p])) ++p;
    if (p >= t.size() || starts(t, p, "end")) break;
    // Words between entries, such as the count, "dict" or the token that ends a definition, are
    // skipped.
    if (t[p] != '/') {
      while (p < t.size() && !is_space(t[p])) ++p;
      continue;
    }
    size_t name_end = p + 1;
    while (name_end < t.size() && !is_space(t[name_end])) ++name_end;
    std::string name(s, p + 1, name_end - p - 1);
    p = name_end;
    std::vector<uint8_t> bytes;
    if (!binary_string(t, p, bytes)) return "bad charstring for " + name;
    // names and charstrings grow together, so one index serves both; seac relies on this.
    out.names.push_back(name);
    out.charstrings.push_back(charstring_plain(bytes, out.lenIV));
  }
  return "";
}

// Clears out first. After an error it keeps the contours finished so far. A glyph index out of
// range throws from at().
std::string draw(const Program &program, size_t glyph, Glyph &out) {
  out = Glyph{};
  Machine machine{program, out};
  bool ended = false;
  std::string error = machine.run(program.charstrings.at(glyph), ended);
  if (error.empty() && !ended) error = "no endchar";
  return error;
}

}  // namespace t1_test
