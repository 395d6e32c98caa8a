// The test-side TIFF reader.
#include "tiff_reader.h"

#include <cstring>
#include <set>

namespace tifftest {

// Parses a TIFF held in memory into one ReadDirectory for each directory on the main chain,
// following the next-directory links until a zero. Numeric values are widened to double whatever
// their type, and strip or tile bytes are copied once a directory's entries are known. SubIFD
// offsets stay plain values and are not followed. A structural fault drops all directories read so
// far, while number() answers 0 for a missing tag or index, the same as for a stored 0.
uint32_t ReadDirectory::number(uint16_t tag, size_t i) const {
  auto it = entries.find(tag);
  return it == entries.end() || i >= it->second.numbers.size() ? 0 : static_cast<uint32_t>(it->second.numbers[i]);
}

std::vector<ReadDirectory> read_tiff(const std::vector<uint8_t> &f) {
  std::vector<ReadDirectory> out;
  if (f.size() < 8 || !((f[0] == 'I' && f[1] == 'I') || (f[0] == 'M' && f[1] == 'M'))) return {};
  bool big = f[0] == 'M';
  // Neither this lambda nor u32 checks bounds, so the range must be tested against f.size() before
  // each use.
  auto u16 = [&](uint64_t at) -> uint32_t { return big ? (f[at] << 8 | f[at + 1]) : (f[at] | f[at + 1] << 8); };
  auto u32 = [&](uint64_t at) -> uint32_t {
    return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at) | u16(at + 2) << 16);
  };
  if (u16(2) != 42) return {};
  // Bytes per value, indexed by the entry's type; the 0 at index 0 makes that type fail the w == 0
  // test below.
  static const int widths[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  std::set<uint32_t> seen;
  for (uint32_t off = u32(4); off != 0;) {
    // A link to a directory already visited ends the parse with an empty result, so a looped chain
    // cannot run forever.
    if (!seen.insert(off).second || uint64_t{off} + 2 > f.size()) return {};
    ReadDirectory d;
    d.offset = off;
    uint32_t n = u16(off);
    if (uint64_t{off} + 2 + 12ull * n + 4 > f.size()) return {};
    for (uint32_t i = 0; i < n; i++) {
      uint64_t e = off + 2 + 12ull * i;
      ReadEntry re;
      uint16_t tag = static_cast<uint16_t>(u16(e));
      re.type = static_cast<uint16_t>(u16(e + 2));
      re.count = u32(e + 4);
      int w = re.type < 14 ? widths[re.type] : 0;
      uint64_t bytes = uint64_t{re.count} * static_cast<uint32_t>(w);
      // Values totalling at most 4 bytes sit in the entry itself: two SHORTs are inline, three
      // take 6 bytes and are reached through an offset.
      uint64_t at = bytes <= 4 ? e + 8 : u32(e + 8);
      if (w == 0 || at + bytes > f.size()) return {};
      for (uint32_t k = 0; k < re.count; k++) {
        uint64_t p = at + uint64_t{k} * static_cast<uint32_t>(w);
        switch (re.type) {
          case 1:
          case 7: re.numbers.push_back(f[p]); break;
          case 2:
            if (f[p] != 0) re.text.push_back(static_cast<char>(f[p]));
            break;
          case 6: re.numbers.push_back(static_cast<int8_t>(f[p])); break;
          case 3: re.numbers.push_back(u16(p)); break;
          case 8: re.numbers.push_back(static_cast<int16_t>(u16(p))); break;
          case 4:
          case 13: re.numbers.push_back(u32(p)); break;
          case 9: re.numbers.push_back(static_cast<int32_t>(u32(p))); break;
          case 5: re.numbers.push_back(u32(p + 4) ? double(u32(p)) / u32(p + 4) : 0); break;
          case 10:
            re.numbers.push_back(u32(p + 4) ? double(static_cast<int32_t>(u32(p))) / static_cast<int32_t>(u32(p + 4))
                                            : 0);
            break;
          case 11: {
            uint32_t v = u32(p);
            float x;
            std::memcpy(&x, &v, 4);
            re.numbers.push_back(x);
            break;
          }
          case 12: {
            // The 32-bit halves follow the file's byte order too: the high half comes first only
            // in a big-endian file.
            uint64_t v = uint64_t{u32(p + (big ? 0 : 4))} << 32 | u32(p + (big ? 4 : 0));
            double x;
            std::memcpy(&x, &v, 8);
            re.numbers.push_back(x);
            break;
          }
          default: break;
        }
      }
      d.entries[tag] = re;
    }
    bool tiled = d.entries.count(324) != 0;
    auto offs = d.entries.find(tiled ? 324 : 273), counts = d.entries.find(tiled ? 325 : 279);
    if (offs != d.entries.end() && counts != d.entries.end()) {
      // The shorter of the two lists sets the number of chunks.
      for (size_t k = 0; k < offs->second.numbers.size() && k < counts->second.numbers.size(); k++) {
        uint64_t o = static_cast<uint64_t>(offs->second.numbers[k]),
                 c = static_cast<uint64_t>(counts->second.numbers[k]);
        if (o + c > f.size()) return {};
        d.chunks.emplace_back(f.begin() + static_cast<long>(o), f.begin() + static_cast<long>(o + c));
      }
    }
    out.push_back(d);
    off = u32(off + 2 + 12ull * n);
  }
  return out;
}

}  // namespace tifftest
