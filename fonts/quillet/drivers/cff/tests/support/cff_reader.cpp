/*
 * Turns the bytes of a CFF program into a Font and then turns single glyphs into outlines, so
 * tests have a second opinion on the driver's results. read_font walks the four leading INDEXes,
 * then follows offsets found in the top DICT to the charstrings, private DICTs, FDSelect and
 * charset. decode_glyph runs one charstring through a fresh Decoder, which collects points, a
 * width and an error text. It relies on a Font that read_font filled successfully. Standard
 * strings and the standard encoding come from a text file under QUILLET_DATA_DIR, loaded on first
 * use and kept.
 */
#include "cff_reader.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace cff_test {

namespace {

// Reads n bytes, high byte first; n may be at most 4, since a fifth byte would push the first out
// of v.
uint32_t be(const uint8_t *p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Bounds-checked access to the font bytes. Once ok turns false it stays false, so read_font can
// make several calls and test it afterwards.
struct Reader {
  const std::vector<uint8_t> &d;
  bool ok = true;
  // Subtracting from the size instead of adding at and n keeps a huge offset from wrapping round
  // and passing the test.
  bool has(size_t at, size_t n) const { return at <= d.size() && n <= d.size() - at; }

  // One INDEX at `at`; `end` receives the offset behind it.
  std::vector<std::vector<uint8_t>> index(size_t at, size_t *end) {
    std::vector<std::vector<uint8_t>> items;
    if (!has(at, 2)) return ok = false, items;
    uint32_t count = be(&d[at], 2);
    // An empty INDEX is just its two count bytes, with no offset size or offset array behind them.
    if (count == 0) {
      *end = at + 2;
      return items;
    }
    if (!has(at + 2, 1)) return ok = false, items;
    int size = d[at + 2];
    // Stored offsets count from 1, so data lies one byte before the first item. With two items and
    // one-byte offsets at position 0, the offsets sit at 3 to 5, data is 5, and offset 1 means
    // byte 6.
    size_t offsets = at + 3, data = offsets + (count + 1) * size_t(size) - 1;
    if (size < 1 || size > 4 || !has(offsets, (count + 1) * size_t(size))) return ok = false, items;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t a = be(&d[offsets + i * size], size), b = be(&d[offsets + (i + 1) * size], size);
      // Offsets may repeat, which gives an empty item, but may not decrease. On failure the items
      // read so far are returned and end keeps its old value.
      if (b < a || !has(data + a, b - a)) return ok = false, items;
      items.emplace_back(d.begin() + long(data + a), d.begin() + long(data + b));
    }
    *end = data + be(&d[offsets + count * size], size);
    return items;
  }
};

// A DICT as operator -> operands (reals as doubles).
std::vector<std::pair<int, std::vector<double>>> read_dict(const std::vector<uint8_t> &b) {
  std::vector<std::pair<int, std::vector<double>>> out;
  std::vector<double> operands;
  for (size_t i = 0; i < b.size();) {
    // Operands pile up until an operator byte (0 to 21) arrives and takes them all. Two-byte
    // operators become 1200 plus the second byte, so 12 7 is filed as 1207.
    int v = b[i];
    if (v <= 21) {
      int op = v;
      if (v == 12) op = 1200 + b[++i];
      ++i;
      out.emplace_back(op, operands);
      operands.clear();
    } else if (v == 28) {
      // The cast through int16_t restores the sign: FF FF becomes -1, not 65535.
      operands.push_back(int16_t(be(&b[i + 1], 2)));
      i += 3;
    } else if (v == 29) {
      operands.push_back(int32_t(be(&b[i + 1], 4)));
      i += 5;
    } else if (v == 30) {
      std::string text;
      // Indexed by nibble value. 13 is reserved and adds nothing, and 15 ends the number before
      // the table is consulted.
      const char *nibbles[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "E", "E-", "", "-", ""};
      // Both exits leave i on the byte holding the end nibble, so one increment after the loop
      // suffices. 1E 0A 5F collects "0.5" and stops at the low nibble of 5F.
      for (++i;; ++i) {
        int hi = b[i] >> 4, lo = b[i] & 15;
        if (hi == 15) break;
        text += nibbles[hi];
        if (lo == 15) break;
        text += nibbles[lo];
      }
      ++i;
      operands.push_back(std::strtod(text.c_str(), nullptr));
    } else if (v >= 32 && v <= 246) {
      operands.push_back(v - 139);
      ++i;
    } else if (v >= 247 && v <= 250) {
      // Covers 108 (247 0) to 1131 (250 255); the next branch mirrors it for -108 to -1131.
      operands.push_back((v - 247) * 256 + b[i + 1] + 108);
      i += 2;
    } else if (v >= 251 && v <= 254) {
      operands.push_back(-(v - 251) * 256 - b[i + 1] - 108);
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

// Returns the operands of the first matching entry, or null when the operator is absent. The
// pointer goes into dict and lives only as long as it does.
const std::vector<double> *find(const std::vector<std::pair<int, std::vector<double>>> &dict, int op) {
  for (const auto &[o, values] : dict)
    if (o == op) return &values;
  return nullptr;
}

// Collects the lines between "[title]" and the next line starting with a bracket, dropping blank
// lines and # comments. A file that can't be opened gives an empty list.
std::vector<std::string> data_section(const char *title) {
  std::ifstream in(std::string(QUILLET_DATA_DIR) + "/cff-standard-data.txt");
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("[", 0) == 0) {
      if (inside) break;
      inside = line.rfind(std::string("[") + title + "]", 0) == 0;
      continue;
    }
    if (inside && !line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// Maps a character code to a SID by position: the code column is read but not used, so the rows
// must run from code 0 upward without gaps.
const std::vector<uint16_t> &standard_encoding() {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> sids;
    for (const auto &line : data_section("standard-encoding")) {
      std::istringstream in(line);
      unsigned code, sid;
      in >> code >> sid;
      sids.push_back(uint16_t(sid));
    }
    return sids;
  }();
  return table;
}

// Interpreter state for one glyph. The operand stack, pen position, hint count and width flag are
// shared across subroutine calls, because a subroutine continues its caller's work.
struct Decoder {
  Decoder(const Font &f, const FontDict &d) : font(f), dict(d) {}
  const Font &font;
  const FontDict &dict;
  Outline out;
  std::vector<Point> contour;
  int64_t x = 0, y = 0;  // 16.16
  std::vector<int64_t> st;
  int hints = 0;
  bool width_done = false;
  bool done = false;
  int depth = 0;

  // Subroutine numbers are stored with this amount subtracted to make short operands likely. In a
  // list of 3 subroutines, operand -107 selects number 0.
  int64_t bias(size_t n) const { return n < 1240 ? 107 : n < 33900 ? 1131 : 32768; }
  // The pen keeps its fraction and only the emitted point is floored, so two steps of 0.5 end
  // exactly at 1 and rounding errors don't build up.
  void point(bool on) { contour.push_back(Point{int32_t(x >> 16), int32_t(y >> 16), on}); }
  // Ends the current contour. A final on-curve point equal to the first is dropped, as closing is
  // implied, and a contour left with fewer than two points is discarded. contour_ends holds the
  // index of the last point, not one past it.
  void close() {
    if (contour.size() > 1 && contour.back().x == contour.front().x && contour.back().y == contour.front().y &&
        contour.back().on)
      contour.pop_back();
    if (contour.size() > 1) {
      out.points.insert(out.points.end(), contour.begin(), contour.end());
      out.contour_ends.push_back(int(out.points.size()) - 1);
    }
    contour.clear();
  }
  // The start point is added only when drawing begins, so a move followed by another move leaves
  // no stray point.
  void begin() {
    if (contour.empty()) point(true);
  }
  // The optional width is the bottom operand of the first operator that clears the stack. Each
  // caller decides from its operand count whether one is present; later calls do nothing. The
  // stored number is relative to nominal_width: with nominal 100, operand 50 gives 150.
  void width(bool present) {
    if (width_done) return;
    width_done = true;
    if (present) {
      out.width = dict.nominal_width + int32_t(st.front() >> 16);
      st.erase(st.begin());
    }
  }
  // Takes three successive deltas, each relative to the point before, and emits two control points
  // and one on-curve end.
  void curve(int64_t a, int64_t b, int64_t c, int64_t dd, int64_t e, int64_t f) {
    x += a, y += b, point(false);
    x += c, y += dd, point(false);
    x += e, y += f, point(true);
  }

  // Executes a charstring or subroutine, calling itself for subroutines. False means failure, with
  // the reason in out.error, and passes up through the callers. True with done set means endchar
  // was met, which also stops the loops of the callers.
  bool run(const std::vector<uint8_t> &cs) {
    // The glyph itself is level 1, which leaves room for ten nested subroutines.
    if (++depth > 11) return fail("deep");
    for (size_t i = 0; i < cs.size() && !done;) {
      int v = cs[i++];
      if (v == 28) {
        st.push_back(int64_t(int16_t(be(&cs[i], 2))) * 65536);
        i += 2;
        continue;
      }
      if (v >= 32 && v <= 246) {
        st.push_back(int64_t(v - 139) * 65536);
        continue;
      }
      if (v >= 247 && v <= 250) {
        st.push_back(int64_t((v - 247) * 256 + cs[i++] + 108) * 65536);
        continue;
      }
      if (v >= 251 && v <= 254) {
        st.push_back(int64_t(-(v - 251) * 256 - cs[i++] - 108) * 65536);
        continue;
      }
      if (v == 255) {
        // Byte 255 carries a value already in 16.16, so it is the one number form that isn't
        // multiplied by 65536.
        st.push_back(int32_t(be(&cs[i], 4)));
        i += 4;
        continue;
      }
      size_t n = st.size();
      switch (v) {
        case 1:
        case 3:
        case 18:
        case 23:  // stems
          // Stems come in pairs, so an odd count reveals a width. It must be removed before the
          // pairs are counted.
          width(n % 2 == 1);
          hints += int(st.size() / 2);
          st.clear();
          break;
        case 19:
        case 20:  // hintmask, cntrmask: implied vstems first
          width(n % 2 == 1);
          hints += int(st.size() / 2);
          st.clear();
          // The mask has one bit per stem, rounded up to whole bytes: 9 stems take 2 bytes. A
          // wrong stem count here would make mask bytes run as operators.
          i += size_t(hints + 7) / 8;
          break;
        case 21:
          width(n == 3);
          close();
          // Closing comes before the pen moves, and the new position is not emitted until begin().
          x += st[st.size() - 2], y += st[st.size() - 1];
          st.clear();
          break;
        case 22:
        case 4:
          width(n == 2);
          close();
          (v == 22 ? x : y) += st.back();
          st.clear();
          break;
        case 5:
          begin();
          for (size_t k = 0; k + 1 < st.size(); k += 2) x += st[k], y += st[k + 1], point(true);
          st.clear();
          break;
        case 6:
        case 7: {
          begin();
          bool horizontal = v == 6;
          // Each operand is one line, and the axis flips after each: for hlineto, 10 20 30 goes
          // right, up, right.
          for (int64_t d : st) {
            (horizontal ? x : y) += d;
            point(true);
            horizontal = !horizontal;
          }
          st.clear();
          break;
        }
        case 8:
          begin();
          for (size_t k = 0; k + 5 < st.size(); k += 6)
            curve(st[k], st[k + 1], st[k + 2], st[k + 3], st[k + 4], st[k + 5]);
          st.clear();
          break;
        case 24: {  // rcurveline
          begin();
          size_t k = 0;
          // Stops while two operands remain for the line. With 14 values, curves start at 0 and 6
          // and the line uses 12 and 13.
          for (; k + 8 <= st.size(); k += 6) curve(st[k], st[k + 1], st[k + 2], st[k + 3], st[k + 4], st[k + 5]);
          x += st[k], y += st[k + 1], point(true);
          st.clear();
          break;
        }
        case 25: {  // rlinecurve
          begin();
          size_t k = 0;
          // Lines use up pairs until exactly six operands are left for the curve: 8 values give
          // one line and one curve.
          for (; k + 6 < st.size(); k += 2) x += st[k], y += st[k + 1], point(true);
          curve(st[k], st[k + 1], st[k + 2], st[k + 3], st[k + 4], st[k + 5]);
          st.clear();
          break;
        }
        case 26:
        case 27: {  // vvcurveto, hhcurveto
          begin();
          size_t k = 0;
          int64_t first = 0;
          // A count that isn't a multiple of 4 means a leading cross-axis delta, which bends the
          // start of the first curve only.
          if (st.size() % 4) first = st[k++];
          for (; k + 3 < st.size(); k += 4) {
            if (v == 26) curve(first, st[k], st[k + 1], st[k + 2], 0, st[k + 3]);
            else curve(st[k], first, st[k + 1], st[k + 2], st[k + 3], 0);
            first = 0;
          }
          st.clear();
          break;
        }
        case 30:
        case 31: {  // vhcurveto, hvcurveto
          begin();
          bool horizontal = v == 31;
          for (size_t k = 0; k + 3 < st.size(); k += 4, horizontal = !horizontal) {
            // Curves start alternately horizontal and vertical and end on the other axis. A fifth
            // operand, possible only on the last curve, lets that end leave the axis: with 9
            // values, st[8] goes to the curve starting at 4.
            int64_t last = k + 5 == st.size() ? st[k + 4] : 0;
            if (horizontal) curve(st[k], 0, st[k + 1], st[k + 2], last, st[k + 3]);
            else curve(0, st[k], st[k + 1], st[k + 2], st[k + 3], last);
          }
          st.clear();
          break;
        }
        case 10:
        case 29: {
          const auto &subrs = v == 10 ? dict.subrs : font.global_subrs;
          int64_t index = (st.back() >> 16) + bias(subrs.size());
          // Only the subroutine number is removed; operands below it stay for the subroutine to
          // use.
          st.pop_back();
          if (index < 0 || size_t(index) >= subrs.size()) return fail("subr");
          if (!run(subrs[size_t(index)])) return false;
          break;
        }
        case 11: --depth; return true;
        case 14:
          // One or five operands include a width. Four left after removing it ask for an accented
          // glyph built from two others.
          width(n == 1 || n == 5);
          if (st.size() == 4) return seac();
          close();
          done = true;
          break;
        case 12: {
          int e = cs[i++];
          size_t m = st.size();
          // The flex forms are drawn as two ordinary curves. The flex depth, the thirteenth
          // operand here, has no effect on the points.
          if (e == 35) {  // flex
            begin();
            curve(st[0], st[1], st[2], st[3], st[4], st[5]);
            curve(st[6], st[7], st[8], st[9], st[10], st[11]);
          } else if (e == 34) {  // hflex
            begin();
            int64_t y0 = y;
            curve(st[0], 0, st[1], st[2], st[3], 0);
            // The first curve left y at y0 plus st[2], so y0 - y brings the second one back to the
            // starting height.
            curve(st[4], 0, st[5], y0 - y, st[6], 0);
          } else if (e == 36) {  // hflex1
            begin();
            int64_t y0 = y;
            curve(st[0], st[1], st[2], st[3], st[4], 0);
            curve(st[5], 0, st[6], st[7], st[8], 0);
            // The end point must share the start's height, but curve() has already emitted it, so
            // both the pen and the stored point are set.
            y = y0;
            contour.back().y = int32_t(y >> 16);
          } else if (e == 37) {  // flex1
            begin();
            int64_t x0 = x, y0 = y, dx = 0, dy = 0;
            for (int k = 0; k < 10; k += 2) dx += st[k], dy += st[k + 1];
            curve(st[0], st[1], st[2], st[3], st[4], st[5]);
            x += st[6], y += st[7], point(false);
            x += st[8], y += st[9], point(false);
            // The single last operand runs along the axis with the larger total over the first
            // five deltas, and the other coordinate returns to its start. Totals of 50 and 3 make
            // it horizontal; a tie makes it vertical.
            if (std::llabs(dx) > std::llabs(dy)) x += st[10], y = y0;
            else y += st[10], x = x0;
            point(true);
          } else {
            return fail("escape " + std::to_string(e) + " with " + std::to_string(m) + " values");
          }
          st.clear();
          break;
        }
        default: return fail("operator " + std::to_string(v));
      }
    }
    --depth;
    return true;
  }

  // Composes base and accent. Each code goes through the standard encoding to a SID and then by
  // linear search of the charset to a glyph.
  bool seac() {
    int64_t adx = st[0], ady = st[1];
    int achar = int(st[3] >> 16), bchar = int(st[2] >> 16);
    auto glyph_of = [&](int code) {
      uint16_t sid = standard_encoding()[size_t(code)];
      for (size_t g = 0; g < font.charset.size(); ++g)
        if (font.charset[g] == sid) return int(g);
      return -1;
    };
    int base = glyph_of(bchar), accent = glyph_of(achar);
    if (base < 0 || accent < 0) return fail("seac");
    // The composite keeps its own width, which assigning the base outline to out would overwrite.
    int32_t w = out.width;
    Outline a = decode_glyph(font, uint32_t(base)), b = decode_glyph(font, uint32_t(accent));
    out = a;
    int shift = int(out.points.size());
    for (const Point &p : b.points)
      out.points.push_back(Point{p.x + int32_t(adx >> 16), p.y + int32_t(ady >> 16), p.on});
    // The accent's contour ends are indexes into its own points, so they move up by the number of
    // base points.
    for (int e : b.contour_ends) out.contour_ends.push_back(e + shift);
    out.width = w;
    done = true;
    return true;
  }

  bool fail(const std::string &why) {
    out.error = why;
    return false;
  }
};

}  // namespace

// Position in the list is the SID, so the rows must be in SID order; the number read from each row
// isn't checked.
const std::vector<std::string> &standard_strings() {
  static const std::vector<std::string> strings = [] {
    std::vector<std::string> out;
    for (const auto &line : data_section("standard-strings")) {
      std::istringstream in(line);
      unsigned sid;
      std::string text;
      in >> sid >> text;
      out.push_back(text);
    }
    return out;
  }();
  return strings;
}

// SID 391 is the font's own string 0. A number past the font's strings gives an empty string.
std::string sid_string(const Font &font, uint32_t sid) {
  if (sid < 391) return standard_strings()[sid];
  return sid - 391 < font.strings.size() ? font.strings[sid - 391] : std::string();
}

std::vector<uint8_t> sfnt_table(const std::vector<uint8_t> &file, uint32_t face, const char *tag) {
  if (file.size() < 12) return {};
  size_t dir = 0;
  // In a collection, the face's directory offset sits in the array after the 12-byte header;
  // otherwise the directory starts at 0 and face is ignored.
  if (be(&file[0], 4) == be(reinterpret_cast<const uint8_t *>("ttcf"), 4)) dir = be(&file[12 + 4 * face], 4);
  uint32_t tables = be(&file[dir + 4], 2), want = be(reinterpret_cast<const uint8_t *>(tag), 4);
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t *entry = &file[dir + 12 + 16 * i];
    if (be(entry, 4) != want) continue;
    uint32_t offset = be(entry + 8, 4), length = be(entry + 12, 4);
    // Offsets count from the start of the file, also inside a collection.
    if (offset > file.size() || length > file.size() - offset) return {};
    return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
  }
  return {};
}

// Expects a newly made Font, since names, strings and dicts are appended to. After a failure the
// Font may be partly filled.
bool read_font(const std::vector<uint8_t> &d, Font *font, std::string *why) {
  Reader r{d};
  if (d.size() < 4 || d[0] != 1) return *why = "header", false;
  // Byte 2 is the header size, and so the place of the Name INDEX. Each of the four INDEXes starts
  // where the previous one ended, so their order is fixed.
  size_t at = d[2], end = 0;
  auto names = r.index(at, &end);
  auto tops = r.index(end, &end);
  auto strings = r.index(end, &end);
  font->global_subrs = r.index(end, &end);
  if (!r.ok || tops.empty()) return *why = "INDEXes", false;
  for (auto &n : names) font->names.emplace_back(n.begin(), n.end());
  for (auto &s : strings) font->strings.emplace_back(s.begin(), s.end());
  auto top = read_dict(tops[0]);
  const std::vector<double> *cs = find(top, 17);
  if (!cs) return *why = "no CharStrings", false;
  font->charstrings = r.index(size_t(cs->at(0)), &end);
  size_t glyphs = font->charstrings.size();
  // Operator 1230 (ROS) marks a CID-keyed font, which has an array of font dictionaries instead of
  // one private DICT.
  font->cid = find(top, 1230) != nullptr;
  if (auto *m = find(top, 1207)) font->top_matrix = *m;
  if (auto *v = find(top, 2)) font->full_name = int32_t(v->at(0));
  if (auto *v = find(top, 3)) font->family_name = int32_t(v->at(0));
  if (auto *v = find(top, 4)) font->weight = int32_t(v->at(0));

  // Reads the matrix and private DICT that a dictionary names. Without a Private entry the widths
  // stay 0 and the subroutine list stays empty.
  auto load_private = [&](const std::vector<std::pair<int, std::vector<double>>> &dict, FontDict *fd) {
    if (auto *m = find(dict, 1207)) fd->matrix = *m;
    const std::vector<double> *p = find(dict, 18);
    if (!p) return;
    size_t size = size_t(p->at(0)), offset = size_t(p->at(1));
    if (!r.has(offset, size)) return void(r.ok = false);
    auto priv = read_dict(std::vector<uint8_t>(d.begin() + long(offset), d.begin() + long(offset + size)));
    if (auto *v = find(priv, 20)) fd->default_width = int32_t(v->at(0));
    if (auto *v = find(priv, 21)) fd->nominal_width = int32_t(v->at(0));
    // The Subrs offset counts from the start of the private DICT, unlike the other offsets here,
    // which count from the start of the program.
    if (auto *v = find(priv, 19)) fd->subrs = r.index(offset + size_t(v->at(0)), &end);
  };
  if (font->cid) {
    const std::vector<double> *fda = find(top, 1236), *fds = find(top, 1237);
    if (!fda || !fds) return *why = "no FDArray", false;
    for (auto &fd_bytes : r.index(size_t(fda->at(0)), &end)) {
      font->dicts.emplace_back();
      load_private(read_dict(fd_bytes), &font->dicts.back());
    }
    size_t s = size_t(fds->at(0));
    if (d[s] == 0) {
      font->fd_of_glyph.assign(d.begin() + long(s + 1), d.begin() + long(s + 1 + glyphs));
    } else if (d[s] == 3) {
      uint32_t ranges = be(&d[s + 1], 2);
      font->fd_of_glyph.resize(glyphs);
      for (uint32_t k = 0; k < ranges; ++k) {
        const uint8_t *q = &d[s + 3 + 3 * k];
        // A range stores its first glyph and dictionary number and ends where the next begins; a
        // closing glyph number follows the last. Starts 0 and 5 with closing 9 cover glyphs 0 to 4
        // and 5 to 8.
        for (uint32_t g = be(q, 2); g < be(q + 3, 2) && g < glyphs; ++g) font->fd_of_glyph[g] = q[2];
      }
    } else {
      return *why = "FDSelect format", false;
    }
  } else {
    font->dicts.emplace_back();
    load_private(top, &font->dicts.back());
    font->fd_of_glyph.assign(glyphs, 0);
  }

  // Charset: formats 0, 1 and 2; the predefined ones are not used by the fonts the tests read.
  font->charset.assign(glyphs, 0);
  const std::vector<double> *charset = find(top, 15);
  if (charset && charset->at(0) > 2) {
    size_t c = size_t(charset->at(0));
    int format = d[c++];
    // Glyph 0 is not stored in the table, so filling starts at 1 and its entry stays 0.
    for (size_t g = 1; g < glyphs;) {
      if (format == 0) {
        font->charset[g++] = uint16_t(be(&d[c], 2));
        c += 2;
        continue;
      }
      uint32_t first = be(&d[c], 2), left = format == 1 ? d[c + 2] : be(&d[c + 2], 2);
      c += format == 1 ? 3 : 4;
      // The count excludes the first glyph, hence <=: first 34 with 2 left gives 34, 35 and 36.
      for (uint32_t k = 0; k <= left && g < glyphs; ++k) font->charset[g++] = uint16_t(first + k);
    }
  }
  // Catches range failures from the charstrings, font dictionaries, private DICTs and local
  // subroutines, which were only noted in r.ok.
  if (!r.ok) return *why = "bad offsets", false;
  return true;
}

// The glyph must be below charstrings.size(). A dictionary number out of range falls back to the
// first dictionary. The result of run() isn't needed, as a failure shows in the outline's error
// text.
Outline decode_glyph(const Font &font, uint32_t glyph) {
  const FontDict &dict = font.dicts[font.fd_of_glyph[glyph] < font.dicts.size() ? font.fd_of_glyph[glyph] : 0];
  Decoder decoder(font, dict);
  // Set before running, because the charstring replaces it only when it carries a width of its
  // own.
  decoder.out.width = dict.default_width;
  decoder.run(font.charstrings[glyph]);
  return decoder.out;
}

}  // namespace cff_test
