/*
 * Decodes an SFNT font straight from its bytes into plain values that tests can compare against.
 * parse copies the file, records where each table lies and fills in the general values; glyph and
 * strike_bitmap then decode on demand from that copy, so parse must come first. Table pointers are
 * turned back into offsets into data_, so that fields can be read through u16 and u32, which give
 * zero past the end. Glyphs and bitmaps may be made of others, and both decoders follow these by
 * recursion with a depth limit.
 */
#include "sfnt_oracle.h"

#include <cstring>

namespace quillet_test {
namespace {

constexpr uint32_t tag(const char *t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Writes one to four bytes by the size of c: U+00E9 becomes 0xC3 0xA9.
void put_utf8(std::string &s, uint32_t c) {
  if (c < 0x80) s += char(c);
  else if (c < 0x800) {
    s += char(0xC0 | c >> 6);
    s += char(0x80 | (c & 63));
  } else if (c < 0x10000) {
    s += char(0xE0 | c >> 12);
    s += char(0x80 | ((c >> 6) & 63));
    s += char(0x80 | (c & 63));
  } else {
    s += char(0xF0 | c >> 18);
    s += char(0x80 | ((c >> 12) & 63));
    s += char(0x80 | ((c >> 6) & 63));
    s += char(0x80 | (c & 63));
  }
}

// Rounds to nearest with halves away from zero. It works on the magnitude because shifting a
// negative product would round down: 3 and -3 times 8192 (0.5) give 2 and -2.
int32_t f2dot14_mul(int32_t v, int32_t m) {
  int64_t p = int64_t(v) * m;
  int64_t a = p < 0 ? -p : p;
  int64_t r = (a + 8192) >> 14;
  return static_cast<int32_t>(p < 0 ? -r : r);
}

}  // namespace

uint16_t SfntOracle::u16(size_t at) const {
  return at + 2 <= data_.size() ? uint16_t(data_[at] << 8 | data_[at + 1]) : 0;
}
uint32_t SfntOracle::u32(size_t at) const { return uint32_t(u16(at)) << 16 | u16(at + 2); }

// The pointer leads into data_, so it lasts until the next parse. When the table is absent,
// *length is left as it was.
const uint8_t *SfntOracle::table(uint32_t t, uint32_t *length) const {
  auto it = tables_.find(t);
  if (it == tables_.end()) return nullptr;
  if (length) *length = it->second.second;
  return data_.data() + it->second.first;
}

// Fails only when head is missing; other absent tables leave their values unset. face_index counts
// only for a collection. Lists are appended to without being cleared, so use a fresh object for
// each file.
bool SfntOracle::parse(const std::vector<uint8_t> &file, unsigned face_index) {
  data_ = file;
  size_t dir = 0;
  if (u32(0) == tag("ttcf")) {
    num_faces = u32(8);
    dir = u32(12 + 4 * face_index);
  }
  uint16_t n = u16(dir + 4);
  for (uint16_t i = 0; i < n; ++i) {
    size_t e = dir + 12 + 16 * i;
    uint32_t off = u32(e + 8), len = u32(e + 12);
    // The sum is taken in 64 bits so that it cannot wrap. A table reaching past the file's end is
    // left out and later counts as absent.
    if (off + uint64_t(len) <= data_.size()) tables_[u32(e)] = {off, len};
  }
  uint32_t len;
  const uint8_t *head = table(tag("head"), &len);
  if (!head) return false;
  size_t h = head - data_.data();
  units_per_em = u16(h + 18);
  x_min = int16_t(u16(h + 36));
  y_min = int16_t(u16(h + 38));
  x_max = int16_t(u16(h + 40));
  y_max = int16_t(u16(h + 42));
  loca_format_ = int16_t(u16(h + 50));
  if (const uint8_t *maxp = table(tag("maxp"), &len)) num_glyphs = u16(maxp - data_.data() + 4);
  if (const uint8_t *hhea = table(tag("hhea"), &len)) {
    size_t a = hhea - data_.data();
    ascender = int16_t(u16(a + 4));
    descender = int16_t(u16(a + 6));
    line_gap = int16_t(u16(a + 8));
    advance_max = u16(a + 10);
    number_of_hmetrics = u16(a + 34);
  }
  // Needs the counts from maxp and hhea, read above. Glyphs beyond the full metrics repeat the
  // last advance: with 4 metrics glyph 4 takes entry 3.
  if (const uint8_t *hmtx = table(tag("hmtx"), &len)) {
    size_t a = hmtx - data_.data();
    for (uint32_t g = 0; g < num_glyphs; ++g)
      advances.push_back(u16(a + 4 * (g < number_of_hmetrics ? g : number_of_hmetrics - 1)));
  }
  if (const uint8_t *name = table(tag("name"), &len)) {
    size_t a = name - data_.data();
    uint16_t count = u16(a + 2), storage = u16(a + 4);
    for (uint16_t i = 0; i < count; ++i) {
      size_t r = a + 6 + 12 * i;
      if (u16(r) != 3 || u16(r + 2) != 1 || u16(r + 4) != 0x409) continue;
      uint16_t id = u16(r + 6), length = u16(r + 8), off = u16(r + 10);
      if (id != 1 && id != 2) continue;
      std::string s;
      for (uint16_t k = 0; k + 1 < length; k += 2) {
        uint32_t c = u16(a + storage + off + k);
        // Joins a surrogate pair and skips its second half: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00) {
          uint32_t lo = u16(a + storage + off + k + 2);
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          k += 2;
        }
        put_utf8(s, c);
      }
      (id == 1 ? family : style) = s;
    }
  }
  if (const uint8_t *cmap = table(tag("cmap"), &len)) {
    size_t a = cmap - data_.data();
    uint16_t count = u16(a + 2);
    size_t f4 = 0, f12 = 0;
    for (uint16_t i = 0; i < count; ++i) {
      size_t r = a + 4 + 8 * i;
      size_t sub = a + u32(r + 4);
      if (u16(r) == 3 && u16(r + 2) == 10 && u16(sub) == 12) f12 = sub;
      if (u16(r) == 3 && u16(r + 2) == 1 && u16(sub) == 4) f4 = sub;
    }
    // Format 12 wins when both are present, since format 4 cannot hold codes above 0xFFFF. Either
    // way, codes that lead to glyph 0 or past num_glyphs are left out of the map.
    if (f12) {
      uint32_t groups = u32(f12 + 12);
      for (uint32_t i = 0; i < groups; ++i) {
        size_t g = f12 + 16 + 12 * i;
        // c is 64 bits wide so that the loop ends even when a group's last code is 0xFFFFFFFF.
        for (uint64_t c = u32(g); c <= u32(g + 4); ++c) {
          uint32_t glyph = u32(g + 8) + uint32_t(c - u32(g));
          if (glyph && glyph < num_glyphs) unicode[uint32_t(c)] = glyph;
        }
      }
    } else if (f4) {
      uint16_t segs = u16(f4 + 6) / 2;
      // The extra 2 skips the reserved word between the end and start codes.
      size_t ends = f4 + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
      for (uint16_t s = 0; s < segs; ++s) {
        uint16_t start = u16(starts + 2 * s), end = u16(ends + 2 * s), delta = u16(deltas + 2 * s),
                 range = u16(ranges + 2 * s);
        for (uint32_t c = start; c <= end; ++c) {
          uint32_t glyph;
          if (range == 0) glyph = (c + delta) & 0xFFFF;
          else {
            // The range offset counts from its own place in the array, so that address is the
            // base. A zero found there stays "no glyph" and gets no delta.
            glyph = u16(ranges + 2 * s + range + 2 * (c - start));
            if (glyph) glyph = (glyph + delta) & 0xFFFF;
          }
          if (glyph && glyph < num_glyphs) unicode[c] = glyph;
        }
      }
    }
  }
  has_glyf = table(tag("glyf"), nullptr) && table(tag("loca"), nullptr);
  if (const uint8_t *eblc = table(tag("EBLC"), &len)) {
    size_t a = eblc - data_.data();
    uint32_t count = u32(a + 4);
    for (uint32_t i = 0; i < count; ++i) strike_ppem.push_back(data_[a + 8 + 48 * i + 45]);
  }
  return true;
}

// Composites call this again for their components; beyond depth 16, which a loop of composites
// reaches, the result is not ok and each caller passes that on. An empty glyph returns early
// without points.
OracleGlyph SfntOracle::glyph(uint32_t index, int depth) const {
  OracleGlyph out;
  uint32_t len;
  const uint8_t *loca = table(tag("loca"), &len), *glyf = table(tag("glyf"), &len);
  if (!loca || !glyf || depth > 16) {
    out.ok = false;
    return out;
  }
  size_t l = loca - data_.data(), g0 = glyf - data_.data();
  size_t a = loca_format_ ? u32(l + 4 * index) : 2u * u16(l + 2 * index);
  size_t b = loca_format_ ? u32(l + 4 * index + 4) : 2u * u16(l + 2 * index + 2);
  if (b <= a) return out;
  size_t g = g0 + a;
  int16_t contours = int16_t(u16(g));
  size_t p = g + 10;
  if (contours >= 0) {
    for (int c = 0; c < contours; ++c) out.ends.push_back(u16(p + 2 * c));
    int n = contours ? out.ends.back() + 1 : 0;
    p += 2 * contours;
    // Steps over the instructions: their length word and that many bytes.
    p += 2 + u16(p);
    std::vector<uint8_t> flags;
    while (int(flags.size()) < n) {
      uint8_t f = data_[p++];
      flags.push_back(f);
      if (f & 8)
        for (int r = data_[p++]; r > 0; --r) flags.push_back(f);
    }
    // Bit 2 means a one-byte distance with its sign in bit 16. Without bit 2, bit 16 means the
    // coordinate is unchanged and takes no bytes, otherwise a signed word follows. All x values
    // come before the y values, which use bits 4 and 32 alike.
    int32_t x = 0, y = 0;
    out.points.resize(n);
    for (int i = 0; i < n; ++i) {
      uint8_t f = flags[i];
      if (f & 2) {
        x += (f & 16) ? data_[p] : -data_[p];
        ++p;
      } else if (!(f & 16)) {
        x += int16_t(u16(p));
        p += 2;
      }
      out.points[i].x = x;
      out.points[i].on = f & 1;
    }
    for (int i = 0; i < n; ++i) {
      uint8_t f = flags[i];
      if (f & 4) {
        y += (f & 32) ? data_[p] : -data_[p];
        ++p;
      } else if (!(f & 32)) {
        y += int16_t(u16(p));
        p += 2;
      }
      out.points[i].y = y;
    }
    return out;
  }
  uint16_t flags;
  do {
    flags = u16(p);
    uint32_t component = u16(p + 2);
    p += 4;
    int32_t a1, a2;
    if (flags & 1) {
      a1 = (flags & 2) ? int16_t(u16(p)) : u16(p);
      a2 = (flags & 2) ? int16_t(u16(p + 2)) : u16(p + 2);
      p += 4;
    } else {
      a1 = (flags & 2) ? int8_t(data_[p]) : data_[p];
      a2 = (flags & 2) ? int8_t(data_[p + 1]) : data_[p + 1];
      p += 2;
    }
    int32_t xx = 16384, xy = 0, yx = 0, yy = 16384;
    bool transformed = flags & (8 | 64 | 128);
    if (flags & 8) {
      xx = yy = int16_t(u16(p));
      p += 2;
    } else if (flags & 64) {
      xx = int16_t(u16(p));
      yy = int16_t(u16(p + 2));
      p += 4;
    } else if (flags & 128) {
      // The file stores yx before xy, so this order of reads matters.
      xx = int16_t(u16(p));
      yx = int16_t(u16(p + 2));
      xy = int16_t(u16(p + 4));
      yy = int16_t(u16(p + 6));
      p += 8;
    }
    OracleGlyph sub = glyph(component, depth + 1);
    if (!sub.ok) {
      out.ok = false;
      return out;
    }
    for (auto &pt : sub.points) {
      if (transformed) {
        int32_t nx = f2dot14_mul(pt.x, xx) + f2dot14_mul(pt.y, xy), ny = f2dot14_mul(pt.x, yx) + f2dot14_mul(pt.y, yy);
        pt.x = nx;
        pt.y = ny;
      }
    }
    int32_t dx, dy;
    if (flags & 2) {
      dx = a1;
      dy = a2;
      // The offset goes through the transform only with flag 0x800; otherwise it is added as
      // stored, after the component's points are transformed.
      if (transformed && (flags & 0x800)) {
        dx = f2dot14_mul(a1, xx) + f2dot14_mul(a2, xy);
        dy = f2dot14_mul(a1, yx) + f2dot14_mul(a2, yy);
      }
    } else {
      // The arguments are point numbers here: a1 among the points placed so far, a2 in the
      // transformed component, which is moved until the two meet.
      dx = out.points[a1].x - sub.points[a2].x;
      dy = out.points[a1].y - sub.points[a2].y;
    }
    // Contour ends are renumbered past the points already present: after a triangle of 3 points,
    // ends 3 and 7 become 6 and 10.
    int base = int(out.points.size());
    for (auto &pt : sub.points) out.points.push_back({pt.x + dx, pt.y + dy, pt.on});
    for (int e : sub.ends) out.ends.push_back(e + base);
  } while (flags & 0x20);
  return out;
}

bool SfntOracle::strike_bitmap(int strike, uint32_t glyph, OracleBitmap *out) const {
  *out = OracleBitmap{};
  return draw_bitmap(strike, glyph, out, 0, 0, true, 0);
}

// Draws one glyph at (dx, dy) into *out. The top call sets the metrics and a blank canvas;
// components are then or-ed into it, their own metrics unused. Returns false when no range holds
// the glyph, it has no data, a format is not handled, or nesting passes 8.
bool SfntOracle::draw_bitmap(int strike, uint32_t glyph, OracleBitmap *out, int dx, int dy, bool top, int depth) const {
  uint32_t len;
  const uint8_t *eblc = table(tag("EBLC"), &len), *ebdt = table(tag("EBDT"), &len);
  if (!eblc || !ebdt || depth > 8) return false;
  size_t a = eblc - data_.data(), d = ebdt - data_.data();
  size_t s = a + 8 + 48 * strike;
  size_t array = a + u32(s);
  uint32_t subtables = u32(s + 8);
  int bit_depth = data_[s + 46];
  for (uint32_t i = 0; i < subtables; ++i) {
    size_t e = array + 8 * i;
    uint16_t first = u16(e), last = u16(e + 2);
    if (glyph < first || glyph > last) continue;
    size_t sub = array + u32(e + 4);
    uint16_t index_format = u16(sub), image_format = u16(sub + 2);
    size_t image = d + u32(sub + 4);
    size_t start = 0, end = 0;
    uint32_t k = glyph - first;
    const uint8_t *big = nullptr;
    if (index_format == 1) {
      // An image ends where the next entry starts, so the entry after the glyph's own is read too.
      start = u32(sub + 8 + 4 * k);
      end = u32(sub + 12 + 4 * k);
    } else if (index_format == 3) {
      start = u16(sub + 8 + 2 * k);
      end = u16(sub + 10 + 2 * k);
    } else if (index_format == 2) {
      uint32_t size = u32(sub + 8);
      // All images of format 2 share one size and one set of metrics, kept in the index; image
      // format 5 takes them from here.
      big = &data_[sub + 12];
      start = size * k;
      end = start + size;
    } else return false;
    if (end <= start) return false;
    size_t p = image + start;
    int h, w, bx, by, adv;
    if (image_format == 1 || image_format == 2 || image_format == 8) {
      h = data_[p];
      w = data_[p + 1];
      bx = int8_t(data_[p + 2]);
      by = int8_t(data_[p + 3]);
      adv = data_[p + 4];
      p += 5;
      if (image_format == 8) ++p;
    } else if (image_format == 6 || image_format == 7 || image_format == 9) {
      h = data_[p];
      w = data_[p + 1];
      bx = int8_t(data_[p + 2]);
      by = int8_t(data_[p + 3]);
      adv = data_[p + 4];
      p += 8;
    } else if (image_format == 5 && big) {
      h = big[0];
      w = big[1];
      bx = int8_t(big[2]);
      by = int8_t(big[3]);
      adv = big[4];
    } else {
      return false;
    }
    if (top) {
      out->width = w;
      out->rows = h;
      out->left = bx;
      out->top = by;
      out->advance = adv;
      out->pixels.assign(size_t(w) * h, 0);
    }
    if (image_format == 8 || image_format == 9) {
      // Each component takes four bytes: a glyph number and two signed offsets, which add to the
      // caller's.
      uint16_t n = u16(p);
      for (uint16_t c = 0; c < n; ++c)
        if (!draw_bitmap(strike, u16(p + 2 + 4 * c), out, dx + int8_t(data_[p + 4 + 4 * c]),
                         dy + int8_t(data_[p + 5 + 4 * c]), false, depth + 1))
          return false;
      return true;
    }
    bool aligned = image_format == 1 || image_format == 6;
    // Aligned rows are rounded up to whole bytes: 5 pixels of 1 bit take 8 bits, against 5 when
    // rows run on.
    size_t row_bits = size_t(w) * bit_depth, pitch_bits = aligned ? (row_bits + 7) / 8 * 8 : row_bits;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        size_t bit = r * pitch_bits + size_t(c) * bit_depth;
        int v = 0;
        // Bits are gathered from the top of each byte down. In a 4-pixel-wide bit-aligned image,
        // row 2 starts at bit 8, the top bit of the second byte.
        for (int b = 0; b < bit_depth; ++b) v = v << 1 | ((data_[p + ((bit + b) >> 3)] >> (7 - ((bit + b) & 7))) & 1);
        int x = dx + c, y = dy + r;
        // Components may reach outside the top glyph's canvas; those pixels are dropped.
        if (x >= 0 && x < out->width && y >= 0 && y < out->rows && v)
          out->pixels[size_t(y) * out->width + x] |= uint8_t(v);
      }
    return true;
  }
  return false;
}

}  // namespace quillet_test
