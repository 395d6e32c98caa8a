// The test-side TIFF writer.
#include "tiff_writer.h"

#include <algorithm>
#include <cstring>

namespace tifftest {

namespace {

// Builds a TIFF as bytes from Directory descriptions, with no help from the library under test.
// Writer::bytes emits each directory's chunks, then its out-of-line values, then its entry table,
// and remembers where the links sit; offsets are patched in once every directory has a position.
// Out appends integers in the chosen byte order, and encode_values uses it to turn an entry into
// file bytes. The free functions at the end prepare entries, a basic image directory and PackBits
// data for callers.
struct Out {
  bool big;
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    if (big) {
      u8(v >> 8);
      u8(v);
    } else {
      u8(v);
      u8(v >> 8);
    }
  }
  void u32(uint32_t v) {
    if (big) {
      u16(v >> 16);
      u16(v & 0xffff);
    } else {
      u16(v & 0xffff);
      u16(v >> 16);
    }
  }
  void u64(uint64_t v) {
    if (big) {
      u32(static_cast<uint32_t>(v >> 32));
      u32(static_cast<uint32_t>(v));
    } else {
      u32(static_cast<uint32_t>(v));
      u32(static_cast<uint32_t>(v >> 32));
    }
  }
  // Overwrites four bytes already emitted, so at + 4 must not pass the end of b; the temporary Out
  // gives them the same byte order as the rest.
  void put32(size_t at, uint32_t v) {
    Out t{big, {}};
    t.u32(v);
    std::memcpy(&b[at], t.b.data(), 4);
  }
  // Pads to an even offset, as TIFF requires values and directories to begin on a word boundary.
  void align() {
    if (b.size() & 1) u8(0);
  }
};

// Must pick the same source vector as encode_values for each type, or the count and the bytes
// disagree. ASCII counts its final zero, so "abc" gives 4.
uint32_t value_count(const Entry &e) {
  if (e.type == ASCII) return static_cast<uint32_t>(e.text.size() + 1);
  if (e.type == RATIONAL || e.type == SRATIONAL) return static_cast<uint32_t>(e.rationals.size());
  if (e.type == FLOAT || e.type == DOUBLE) return static_cast<uint32_t>(e.reals.size());
  return static_cast<uint32_t>(e.ints.size());
}

std::vector<uint8_t> encode_values(bool big, const Entry &e) {
  Out o{big, {}};
  switch (e.type) {
    case ASCII:
      for (char c : e.text) o.u8(static_cast<uint8_t>(c));
      o.u8(0);
      break;
    case BYTE:
    case SBYTE:
    case UNDEFINED:
      for (auto v : e.ints) o.u8(static_cast<uint32_t>(v));
      break;
    case SHORT:
    case SSHORT:
      // The narrowing casts keep the low bits, so a negative value is stored in two's complement:
      // -1 becomes ff ff.
      for (auto v : e.ints) o.u16(static_cast<uint32_t>(v));
      break;
    case LONG:
    case SLONG:
    case IFD:
      for (auto v : e.ints) o.u32(static_cast<uint32_t>(v));
      break;
    case RATIONAL:
    case SRATIONAL:
      for (auto &r : e.rationals) {
        o.u32(static_cast<uint32_t>(r.first));
        o.u32(static_cast<uint32_t>(r.second));
      }
      break;
    case FLOAT:
      for (double d : e.reals) {
        float f = static_cast<float>(d);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        o.u32(u);
      }
      break;
    case DOUBLE:
      for (double d : e.reals) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        o.u64(u);
      }
      break;
    default:
      for (auto v : e.ints) o.u8(static_cast<uint32_t>(v));
      break;
  }
  return o.b;
}

}  // namespace

std::vector<uint8_t> Writer::bytes(int loop_to, bool unsorted) const {
  Out o{big_, {}};
  o.u16(big_ ? 0x4d4d : 0x4949);
  o.u16(42);
  // Placeholder for the first directory's offset at byte 4; it stays 0 when the writer holds no
  // directories.
  o.u32(0);
  offsets_.assign(dirs_.size(), 0);
  // Directories named in a subifd_of list are left out of the main chain. Those indexes must be
  // below dirs_.size(), since they are used unchecked here and when patching.
  std::vector<bool> is_sub(dirs_.size(), false);
  for (auto &d : dirs_)
    for (uint32_t s : d.subifd_of) is_sub[s] = true;
  // Lay out every directory's data, then its entries; link positions are patched at the end.
  std::vector<size_t> link_at(dirs_.size(), 0);
  std::vector<std::vector<size_t>> subifd_value_at(dirs_.size());
  for (size_t di = 0; di < dirs_.size(); di++) {
    const Directory &d = dirs_[di];
    std::vector<uint32_t> chunk_offsets, chunk_counts;
    for (auto &c : d.chunks) {
      o.align();
      chunk_offsets.push_back(static_cast<uint32_t>(o.b.size()));
      chunk_counts.push_back(static_cast<uint32_t>(c.size()));
      o.b.insert(o.b.end(), c.begin(), c.end());
    }
    // A copy takes the generated entries, so dirs_ is unchanged and bytes() can be called again
    // with other arguments.
    std::vector<Entry> entries = d.entries;
    if (!d.chunks.empty()) {
      Entry off{static_cast<uint16_t>(d.tiled ? 324 : 273), LONG, {}, {}, {}, {}};
      Entry cnt{static_cast<uint16_t>(d.tiled ? 325 : 279), LONG, {}, {}, {}, {}};
      for (auto v : chunk_offsets) off.ints.push_back(v);
      for (auto v : chunk_counts) cnt.ints.push_back(v);
      entries.push_back(off);
      if (!d.omit_byte_counts) entries.push_back(cnt);
    }
    if (!d.subifd_of.empty()) {
      Entry sub{330, IFD, {}, {}, {}, {}};
      // The zeros reserve a 4-byte slot per linked directory, because a directory laid out later
      // has no offset yet.
      sub.ints.assign(d.subifd_of.size(), 0);
      entries.push_back(sub);
    }
    // TIFF wants entries in ascending tag order; the stable sort keeps entries with equal tags in
    // the order they were added.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    if (unsorted && entries.size() > 1) std::swap(entries.front(), entries.back());
    std::vector<std::vector<uint8_t>> values;
    std::vector<uint32_t> value_offsets;
    for (auto &e : entries) {
      values.push_back(encode_values(big_, e));
      if (values.back().size() > 4) {
        o.align();
        value_offsets.push_back(static_cast<uint32_t>(o.b.size()));
        o.b.insert(o.b.end(), values.back().begin(), values.back().end());
      } else {
        value_offsets.push_back(0);
      }
    }
    o.align();
    offsets_[di] = static_cast<uint32_t>(o.b.size());
    o.u16(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++) {
      const Entry &e = entries[i];
      o.u16(e.tag);
      o.u16(e.type);
      // An override changes this field alone; the stored bytes and the choice between inline and
      // out of line still follow the real values.
      o.u32(e.count_override >= 0 ? static_cast<uint32_t>(e.count_override) : value_count(e));
      if (values[i].size() > 4) {
        // Both branches record where the first SubIFD slot lies: one link takes 4 bytes and is
        // inside the entry, two take 8 and are at the value offset.
        if (e.tag == 330) subifd_value_at[di].push_back(value_offsets[i]);
        o.u32(value_offsets[i]);
      } else {
        if (e.tag == 330) subifd_value_at[di].push_back(o.b.size());
        std::vector<uint8_t> v = values[i];
        // Short values are padded on the right, so a big-endian SHORT of 1 is stored as 00 01 00
        // 00.
        v.resize(4, 0);
        o.b.insert(o.b.end(), v.begin(), v.end());
      }
    }
    link_at[di] = o.b.size();
    o.u32(0);
  }
  // SubIFD offsets, then the main chain.
  for (size_t di = 0; di < dirs_.size(); di++) {
    if (subifd_value_at[di].empty()) continue;
    size_t at = subifd_value_at[di][0];
    for (size_t k = 0; k < dirs_[di].subifd_of.size(); k++) o.put32(at + 4 * k, offsets_[dirs_[di].subifd_of[k]]);
  }
  int prev = -1;
  for (size_t di = 0; di < dirs_.size(); di++) {
    if (is_sub[di]) continue;
    if (prev < 0) o.put32(4, offsets_[di]);
    else o.put32(link_at[static_cast<size_t>(prev)], offsets_[di]);
    prev = static_cast<int>(di);
  }
  // Replaces the last chained directory's zero link with the offset of directory loop_to, which
  // must be a valid index.
  if (loop_to >= 0 && prev >= 0) o.put32(link_at[static_cast<size_t>(prev)], offsets_[static_cast<size_t>(loop_to)]);
  return o.b;
}

Entry ints(uint16_t tag, uint16_t type, std::vector<int64_t> v) { return Entry{tag, type, std::move(v), {}, {}, {}}; }
Entry text(uint16_t tag, const std::string &s) { return Entry{tag, ASCII, {}, {}, {}, s}; }
Entry rational(uint16_t tag, std::vector<std::pair<int64_t, int64_t>> v, bool is_signed) {
  return Entry{tag, static_cast<uint16_t>(is_signed ? SRATIONAL : RATIONAL), {}, std::move(v), {}, {}};
}
Entry reals(uint16_t tag, uint16_t type, std::vector<double> v) { return Entry{tag, type, {}, {}, std::move(v), {}}; }

// The returned reference points into the writer's vector, so finish filling this directory before
// adding another, which may move it.
Directory &image(Writer &w, uint32_t width, uint32_t length, uint16_t bits, uint16_t spp, uint16_t photometric,
                 uint16_t planar, uint32_t rows_or_tile_width, uint32_t tile_length, uint16_t compression) {
  Directory &d = w.add();
  d.entries.push_back(ints(256, LONG, {width}));
  d.entries.push_back(ints(257, LONG, {length}));
  // BitsPerSample holds one value per sample: three 8-bit samples give 8, 8, 8, which is 6 bytes
  // and goes out of line.
  d.entries.push_back(ints(258, SHORT, std::vector<int64_t>(spp, bits)));
  d.entries.push_back(ints(259, SHORT, {compression}));
  d.entries.push_back(ints(262, SHORT, {photometric}));
  d.entries.push_back(ints(277, SHORT, {spp}));
  d.entries.push_back(ints(284, SHORT, {planar}));
  // A nonzero tile_length selects tiles; with zero, the same rows_or_tile_width argument is
  // written as rows per strip.
  if (tile_length != 0) {
    d.tiled = true;
    d.entries.push_back(ints(322, LONG, {rows_or_tile_width}));
    d.entries.push_back(ints(323, LONG, {tile_length}));
  } else {
    d.entries.push_back(ints(278, LONG, {rows_or_tile_width}));
  }
  return d;
}

// Takes a run of two or more equal bytes as a replicate, and otherwise gathers literals up to the
// next equal pair. AA AA AA BB CC becomes FE AA 01 BB CC: the header FE is 1 - 3, and 01 announces
// two literals.
std::vector<uint8_t> packbits(const uint8_t *p, size_t n) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && p[i + run] == p[i]) run++;
    if (run >= 2) {
      // Runs of 2 to 128 give headers from -1 to -127, so -128, which PackBits reserves as a
      // no-op, is not produced.
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    size_t start = i, len = 0;
    while (i < n && len < 128 && !(i + 1 < n && p[i + 1] == p[i])) {
      i++;
      len++;
    }
    if (len == 0) {
      i++;
      len = 1;
    }
    out.push_back(static_cast<uint8_t>(len - 1));
    out.insert(out.end(), p + start, p + start + len);
  }
  return out;
}

}  // namespace tifftest
