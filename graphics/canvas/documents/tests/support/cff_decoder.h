// A test-side reader of CFF fonts written from Adobe TN5176 (header, INDEX, DICT, charset, FDSelect,
// FDArray, private DICTs and local subrs) with a walker of Type 2 charstrings from TN5177 that lists the
// subroutines a glyph calls. It checks what the subsetter writes without sharing its code.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace canvas_doc_test {

// Parses a whole CFF font into public tables as soon as it is constructed, so a test reads `ok`
// and `error` first and then the fields. Decoding runs front to back: header, the leading INDEXes,
// top DICT, CharStrings, charset, then private DICTs, with FDSelect and FDArray read first when
// the font is CID-keyed. INDEXes are kept as positions into `d`, and `element` copies bytes out on
// demand. `calls_of` runs a walker over one glyph's charstring and lists its subroutine calls,
// relying on the font dicts gathered during decoding.
class cff_decoder {
 public:
  using dict = std::map<int, std::vector<double>>;
  struct index_t : std::vector<std::pair<size_t, size_t>> {  // (offset, length) of each element
    // Position just past the INDEX in `d`, which is where the next of the leading INDEXes starts.
    size_t end = 0;
  };
  struct font_dict {
    dict font, priv;
    index_t subrs;
    // Operator 19 holds the offset of the local subrs, which depends on layout; without it, two
    // private DICTs can be compared by content.
    dict private_dict_without_subrs() const {
      dict d = priv;
      d.erase(19);
      return d;
    }
  };
  struct call {
    bool global;
    int index;
    std::vector<uint8_t> code;
  };

  bool ok = false;
  std::string error;
  std::vector<uint8_t> d;
  index_t names, strings, global_subrs, charstrings;
  dict top;
  // Stays -1 if the top DICT has no operator. Escaped operators are stored as 0x0C00 plus the
  // second byte, here and in every `dict` key.
  int first_top_operator = -1;
  std::map<int, size_t> operand_bytes;  // of the top DICT's operators
  bool is_cid = false;
  // Stays empty when the top DICT has no charset operator or its value is 0 to 2, which select
  // predefined charsets rather than an offset.
  std::vector<size_t> charset;  // glyph to SID or CID
  int fdselect_format = -1;
  std::vector<int> fdselect;
  std::vector<font_dict> fds;

  explicit cff_decoder(std::vector<uint8_t> bytes) : d(std::move(bytes)) { ok = decode(); }

  // An index past the end gives an empty vector, the same result as an element of length zero.
  std::vector<uint8_t> element(const index_t &index, size_t i) const {
    if (i >= index.size()) return {};
    return std::vector<uint8_t>(d.begin() + index[i].first, d.begin() + index[i].first + index[i].second);
  }
  std::string name(size_t i) const {
    const std::vector<uint8_t> e = element(names, i);
    return std::string(e.begin(), e.end());
  }
  // SIDs below 391 are the standard strings, which the font does not store, so SID 391 is element
  // 0 of the String INDEX.
  std::string string_of(int sid) const {
    if (sid < 391) return "<standard " + std::to_string(sid) + ">";
    const std::vector<uint8_t> e = element(strings, static_cast<size_t>(sid - 391));
    return std::string(e.begin(), e.end());
  }
  int fd_of(size_t glyph) const { return fdselect.empty() ? 0 : fdselect.at(glyph); }

  static bool read_index(const std::vector<uint8_t> &d, size_t pos, index_t &out) {
    out.clear();
    if (pos + 2 > d.size()) return false;
    const size_t count = d[pos] << 8 | d[pos + 1];
    // An empty INDEX is just its two count bytes, with no offset size or offset array after them.
    if (count == 0) {
      out.end = pos + 2;
      return true;
    }
    if (pos + 3 > d.size()) return false;
    const size_t off_size = d[pos + 2];
    if (off_size < 1 || off_size > 4 || pos + 3 + (count + 1) * off_size > d.size()) return false;
    auto offset = [&](size_t i) {
      size_t v = 0;
      for (size_t k = 0; k < off_size; ++k) v = v << 8 | d[pos + 3 + i * off_size + k];
      return v;
    };
    // Offsets count from 1, so the base is the byte before the data. With pos 4, one 4-byte
    // element and off_size 4, base is 4 + 3 + 8 - 1 = 14, the element starts at 15 and `end` is
    // 19.
    const size_t base = pos + 3 + (count + 1) * off_size - 1;
    for (size_t i = 0; i < count; ++i) {
      if (offset(i + 1) < offset(i) || base + offset(i + 1) > d.size()) return false;
      out.push_back({base + offset(i), offset(i + 1) - offset(i)});
    }
    out.end = base + offset(count);
    return true;
  }

  // Operands pile up until an operator takes them all; a repeated operator keeps its last
  // operands. `first_op` is written only while negative, so the caller must start it at -1.
  static dict parse_dict(const uint8_t *p, size_t n, int *first_op = nullptr, std::map<int, size_t> *bytes = nullptr) {
    dict out;
    std::vector<double> operands;
    size_t i = 0, start = 0;
    while (i < n) {
      const int b = p[i];
      if (b <= 21) {
        int op = b;
        if (b == 12) op = 0x0C00 | p[++i];
        ++i;
        if (first_op != nullptr && *first_op < 0) *first_op = op;
        // Encoded length of the operands alone: a 5-byte integer before a one-byte operator
        // advances i by 6 and records 5.
        if (bytes != nullptr) (*bytes)[op] = i - start - (op > 0xFF ? 2 : 1);
        out[op] = operands;
        operands.clear();
        start = i;
      } else if (b == 28) {
        operands.push_back(static_cast<int16_t>(p[i + 1] << 8 | p[i + 2]));
        i += 3;
      } else if (b == 29) {
        operands.push_back(
            static_cast<int32_t>(static_cast<uint32_t>(p[i + 1]) << 24 | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]));
        i += 5;
      } else if (b == 30) {
        std::string text;
        bool done = false;
        for (++i; i < n && !done; ++i) {
          // Each byte holds two digits, high nibble first, and 0xF ends the number. Bytes 0A 5F
          // give "0.5"; when 0xF is the high nibble, the low one is skipped as padding.
          for (int nibble : {p[i] >> 4, p[i] & 15}) {
            if (done) break;
            if (nibble <= 9) text += static_cast<char>('0' + nibble);
            else if (nibble == 0xA) text += '.';
            else if (nibble == 0xB) text += 'E';
            else if (nibble == 0xC) text += "E-";
            else if (nibble == 0xE) text += '-';
            else if (nibble == 0xF) done = true;
          }
        }
        operands.push_back(std::strtod(text.c_str(), nullptr));
      } else if (b >= 32 && b <= 246) {
        operands.push_back(b - 139);
        i += 1;
      } else if (b >= 247 && b <= 250) {
        operands.push_back((b - 247) * 256 + p[i + 1] + 108);
        i += 2;
      } else {
        // Covers -108 (bytes 251, 0) down to -1131 (bytes 254, 255).
        operands.push_back(-(b - 251) * 256 - p[i + 1] - 108);
        i += 2;
      }
    }
    return out;
  }

  // The subroutines glyph `g` calls, directly or through other subroutines.
  std::vector<call> calls_of(size_t g) const {
    std::vector<call> calls;
    walker w{*this, fds.empty() ? nullptr : &fds[static_cast<size_t>(fd_of(g))].subrs, calls, {}, 0, false};
    const std::vector<uint8_t> code = element(charstrings, g);
    w.walk(code, 0);
    return calls;
  }

 private:
  // One walker serves the glyph and all its subroutines, because operands, the stem count and the
  // end flag carry across calls.
  struct walker {
    const cff_decoder &font;
    const index_t *local;
    std::vector<call> &calls;
    std::vector<double> stack;
    size_t stems = 0;
    bool ended = false;

    // Subroutine numbers are stored with this bias subtracted: in an INDEX of two, operand -107
    // means subroutine 0.
    static int bias(size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

    void walk(const std::vector<uint8_t> &p, int level) {
      size_t i = 0;
      // The level limit ends the walk when subroutines call each other in a cycle, and `ended`
      // stops every caller once endchar is met.
      while (i < p.size() && !ended && level < 12) {
        const int b = p[i];
        if (b == 28) {
          stack.push_back(static_cast<int16_t>(p[i + 1] << 8 | p[i + 2]));
          i += 3;
        } else if (b >= 32 && b <= 246) {
          stack.push_back(b - 139);
          i += 1;
        } else if (b >= 247 && b <= 250) {
          stack.push_back((b - 247) * 256 + p[i + 1] + 108);
          i += 2;
        } else if (b >= 251 && b <= 254) {
          stack.push_back(-(b - 251) * 256 - p[i + 1] - 108);
          i += 2;
        } else if (b == 255) {
          stack.push_back(
              static_cast<int32_t>(static_cast<uint32_t>(p[i + 1]) << 24 | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]) /
              65536.0);
          i += 5;
        } else {
          ++i;
          if (b == 1 || b == 3 || b == 18 || b == 23) {
            // Each stem takes two operands; halving drops an odd leading width, so five operands
            // count as two stems.
            stems += stack.size() / 2;
            stack.clear();
          } else if (b == 19 || b == 20) {
            // Operands still on the stack before a hint mask are stems with their operator left
            // out, so they must be counted before the mask is sized.
            stems += stack.size() / 2;
            stack.clear();
            // The mask has one bit per stem, rounded up to bytes: three stems take one byte. A
            // wrong count would make mask bytes read as operators.
            i += (stems + 7) / 8;
          } else if (b == 10 || b == 29) {
            const bool global = b == 29;
            const index_t &subrs = global ? font.global_subrs : *local;
            const int n = static_cast<int>(stack.back()) + bias(subrs.size());
            stack.pop_back();
            // Recorded before descending, so a caller precedes what it calls. A number outside the
            // INDEX is still listed, with empty code.
            calls.push_back({global, n, font.element(subrs, static_cast<size_t>(n))});
            walk(font.element(subrs, static_cast<size_t>(n)), level + 1);
          } else if (b == 11) {
            return;
          } else if (b == 14) {
            ended = true;
          } else {
            if (b == 12) ++i;
            stack.clear();
          }
        }
      }
    }
  };

  bool fail(const char *what) {
    error = what;
    return false;
  }

  // `owner` is the top DICT in a name-keyed font and the FDArray entry in a CID-keyed one.
  // Operator 18 gives size first, then offset.
  bool read_private(const dict &owner, font_dict &fd) {
    if (owner.count(18) == 0 || owner.at(18).size() != 2) return fail("Private");
    const size_t size = static_cast<size_t>(owner.at(18)[0]), offset = static_cast<size_t>(owner.at(18)[1]);
    if (offset + size > d.size()) return fail("Private outside");
    fd.priv = parse_dict(d.data() + offset, size);
    // The Subrs offset counts from the start of the private DICT: a DICT at 500 with operand 20
    // has its subrs at 520. Without operator 19, `subrs` stays empty.
    if (fd.priv.count(19) != 0 && !read_index(d, offset + static_cast<size_t>(fd.priv.at(19)[0]), fd.subrs))
      return fail("Subrs");
    return true;
  }

  bool decode() {
    if (d.size() < 4 || d[0] != 1) return fail("header");
    index_t tops;
    // These INDEXes lie end to end with no offsets pointing to them, so each can be found only
    // after the one before is read.
    if (!read_index(d, d[2], names) || !read_index(d, names.end, tops) || tops.size() != 1 ||
        !read_index(d, tops.end, strings) || !read_index(d, strings.end, global_subrs))
      return fail("leading INDEXes");
    top = parse_dict(d.data() + tops[0].first, tops[0].second, &first_top_operator, &operand_bytes);
    is_cid = top.count(0x0C1E) != 0;
    if (top.count(17) == 0 || !read_index(d, static_cast<size_t>(top.at(17)[0]), charstrings))
      return fail("CharStrings");
    const size_t glyphs = charstrings.size();
    if (top.count(15) != 0 && top.at(15)[0] > 2) {
      size_t p = static_cast<size_t>(top.at(15)[0]);
      // Glyph 0 is implied and not stored in the charset, so the data starts with glyph 1.
      charset.push_back(0);
      const int format = d.at(p++);
      while (charset.size() < glyphs) {
        if (format == 0) {
          charset.push_back(d.at(p) << 8 | d.at(p + 1));
          p += 2;
        } else if (format == 1 || format == 2) {
          const size_t first = d.at(p) << 8 | d.at(p + 1);
          const size_t left = format == 1 ? d.at(p + 2) : (d.at(p + 2) << 8 | d.at(p + 3));
          p += format == 1 ? 3 : 4;
          // `left` excludes the first value: first 5 with left 3 adds 5, 6, 7 and 8.
          for (size_t k = 0; k <= left; ++k) charset.push_back(first + k);
        } else {
          return fail("charset format");
        }
      }
    }
    if (!is_cid) {
      // A name-keyed font gets a single entry, matching the 0 that `fd_of` returns when `fdselect`
      // is empty.
      fds.resize(1);
      return read_private(top, fds[0]);
    }
    if (top.count(0x0C25) == 0 || top.count(0x0C24) == 0) return fail("FDSelect or FDArray");
    size_t p = static_cast<size_t>(top.at(0x0C25)[0]);
    fdselect_format = d.at(p++);
    if (fdselect_format == 0) {
      for (size_t g = 0; g < glyphs; ++g) fdselect.push_back(d.at(p + g));
    } else if (fdselect_format == 3) {
      const size_t ranges = d.at(p) << 8 | d.at(p + 1);
      p += 2;
      for (size_t r = 0; r < ranges; ++r) {
        const size_t first = d.at(p + 3 * r) << 8 | d.at(p + 3 * r + 1);
        const size_t next = d.at(p + 3 * r + 3) << 8 | d.at(p + 3 * r + 4);
        // Ranges must start at glyph 0 and follow without gaps. `next` is the following range's
        // first glyph or, for the last range, the sentinel, which must equal the glyph count.
        if (first != fdselect.size() || next <= first) return fail("FDSelect ranges");
        fdselect.insert(fdselect.end(), next - first, d.at(p + 3 * r + 2));
      }
      if (fdselect.size() != glyphs) return fail("FDSelect sentinel");
    } else {
      return fail("FDSelect format");
    }
    index_t array;
    if (!read_index(d, static_cast<size_t>(top.at(0x0C24)[0]), array)) return fail("FDArray");
    for (size_t k = 0; k < array.size(); ++k) {
      fds.emplace_back();
      fds.back().font = parse_dict(d.data() + array[k].first, array[k].second);
      if (!read_private(fds.back().font, fds.back())) return false;
    }
    // Guarantees that `calls_of` can index `fds` with any glyph's dict number.
    for (int fd : fdselect)
      if (fd >= static_cast<int>(fds.size())) return fail("FD number");
    return true;
  }
};

}  // namespace canvas_doc_test
