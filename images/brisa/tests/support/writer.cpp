/*
 * Serialises quantised coefficients into a Huffman-coded JPEG, and supplies the marker, header and
 * crop helpers. write_jpeg gets everything up to the frame header from begin_jpeg, adds the
 * Huffman tables, then writes a scan header and an entropy-coded segment for each scan. Within a
 * scan, for_each_mcu calls restart and block, which send codes and value bits through a BitWriter
 * into the same output vector. The BitWriter may hold back up to seven bits, so it has to be
 * flushed before a marker is appended.
 */
#include "writer.h"

#include <cstring>

namespace bt {
namespace {

// Annex K tables (K.3 to K.6): counts of codes per length, then symbols.
const uint8_t dc_lum_bits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t dc_chr_bits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t dc_vals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t ac_lum_bits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t ac_lum_vals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
// Both arrays are indexed by symbol. A size of 0 means that the symbol has no code, and put()
// would then write nothing.
struct Code {
  uint32_t code[256] = {};
  int size[256] = {};
};

// Figures C.1 to C.3: code sizes in symbol order, then canonical codes.
Code make_code(const uint8_t *bits, const uint8_t *vals) {
  Code c;
  uint32_t code = 0;
  int k = 0;
  // Codes of one length count upwards, and the shift moves on to the next length. For the luma DC
  // table, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110.
  for (int len = 1; len <= 16; len++) {
    for (int i = 0; i < bits[len - 1]; i++) {
      c.code[vals[k]] = code++;
      c.size[vals[k]] = len;
      k++;
    }
    code <<= 1;
  }
  return c;
}

struct BitWriter {
  std::vector<uint8_t> &out;
  uint32_t acc = 0;
  int n = 0;
  void put(uint32_t bits, int size) {
    for (int i = size - 1; i >= 0; i--) {
      acc = (acc << 1) | ((bits >> i) & 1);
      if (++n == 8) {
        out.push_back((uint8_t)acc);
        // A zero byte follows each 0xFF in the data, so that a decoder does not take it for a
        // marker.
        if ((uint8_t)acc == 0xFF) out.push_back(0);
        acc = 0;
        n = 0;
      }
    }
  }
  // Fills the last byte with one bits; on a byte boundary it writes nothing.
  void flush() {
    while (n != 0) put(1, 1);
  }
};

// Gives the number of bits in the absolute value: 0 for 0, 3 for both 5 and -5.
int magnitude_bits(int v) {
  int a = v < 0 ? -v : v, n = 0;
  while (a) {
    n++;
    a >>= 1;
  }
  return n;
}

// A negative value is stored as the low n bits of v - 1: -5 in three bits is 010, the complement
// of 101. The leading bit thus tells the sign.
void put_value(BitWriter &bw, int v, int n) {
  if (n) bw.put((uint32_t)(v < 0 ? v - 1 : v) & ((1u << n) - 1), n);
}

// The high half of the index is the class, 0 for DC and 1 for AC, and the low half is the slot.
void dht(std::vector<uint8_t> &out, int index, const uint8_t *bits, const uint8_t *vals, int nvals) {
  std::vector<uint8_t> p;
  p.push_back((uint8_t)index);
  p.insert(p.end(), bits, bits + 16);
  p.insert(p.end(), vals, vals + nvals);
  put_marker(out, 0xC4, p);
}

}  // namespace

const uint8_t zigzag_order[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

void put_marker(std::vector<uint8_t> &out, int code, const std::vector<uint8_t> &payload) {
  out.push_back(0xFF);
  out.push_back((uint8_t)code);
  // The length counts its own two bytes but not the marker, so a payload can have at most 65533
  // bytes.
  size_t len = payload.size() + 2;
  out.push_back((uint8_t)(len >> 8));
  out.push_back((uint8_t)len);
  out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> begin_jpeg(const Coefficients &c, int sof_code, bool jfif) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  int nc = (int)c.components.size();
  if (jfif) put_marker(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  for (int ci = 0; ci < nc; ci++) {
    // One entry above 255 makes the whole table 16-bit, flagged by 0x10 in its first byte, with
    // the high byte of each entry first.
    bool wide = false;
    for (int k = 0; k < 64; k++) wide |= c.components[ci].quant[k] > 255;
    std::vector<uint8_t> p = {(uint8_t)((wide ? 0x10 : 0) | ci)};
    for (int k = 0; k < 64; k++) {
      uint16_t q = c.components[ci].quant[zigzag_order[k]];
      if (wide) p.push_back((uint8_t)(q >> 8));
      p.push_back((uint8_t)q);
    }
    put_marker(out, 0xDB, p);
  }
  std::vector<uint8_t> sof = {
      8, (uint8_t)(c.height >> 8), (uint8_t)c.height, (uint8_t)(c.width >> 8), (uint8_t)c.width, (uint8_t)nc};
  for (int ci = 0; ci < nc; ci++) {
    sof.push_back((uint8_t)c.components[ci].id);
    sof.push_back((uint8_t)(c.components[ci].h * 16 + c.components[ci].v));
    // The quantiser slot equals the component's index, matching the tables written above.
    sof.push_back((uint8_t)ci);
  }
  put_marker(out, sof_code, sof);
  return out;
}

void put_sos(std::vector<uint8_t> &out, const Coefficients &c, const std::vector<int> &comps,
             const std::function<uint8_t(int)> &tables, int ss, int se, int ah, int al) {
  std::vector<uint8_t> sos = {(uint8_t)comps.size()};
  for (int ci : comps) {
    sos.push_back((uint8_t)c.components[ci].id);
    sos.push_back(tables(ci));
  }
  sos.push_back((uint8_t)ss);
  sos.push_back((uint8_t)se);
  sos.push_back((uint8_t)(ah << 4 | al));
  put_marker(out, 0xDA, sos);
}

Coefficients crop(const Coefficients &c, uint32_t mx, uint32_t my) {
  Coefficients r = c;
  // Never grows the image: a crop larger than the source keeps the source's size.
  r.width = std::min<uint32_t>(c.width, mx * 8 * c.max_h);
  r.height = std::min<uint32_t>(c.height, my * 8 * c.max_v);
  for (size_t i = 0; i < c.components.size(); i++) {
    auto &rc = r.components[i];
    const auto &cc = c.components[i];
    // Rounds up to whole blocks. For a width of 20, max_h = 2 and h = 1, this is (20 + 15) / 16 =
    // 2.
    rc.width_in_blocks = (r.width * cc.h + 8 * c.max_h - 1) / (8 * c.max_h);
    rc.height_in_blocks = (r.height * cc.v + 8 * c.max_v - 1) / (8 * c.max_v);
    // Pads to a multiple of the sampling factor, because an interleaved scan reads h by v blocks
    // from every MCU, even past the image edge.
    rc.stride_blocks = (rc.width_in_blocks + cc.h - 1) / cc.h * cc.h;
    rc.rows_blocks = (rc.height_in_blocks + cc.v - 1) / cc.v * cc.v;
    // Padding blocks that the source does not have stay zero.
    rc.blocks.assign((size_t)rc.stride_blocks * rc.rows_blocks * 64, 0);
    for (uint32_t y = 0; y < rc.rows_blocks && y < cc.rows_blocks; y++)
      for (uint32_t x = 0; x < rc.stride_blocks && x < cc.stride_blocks; x++)
        memcpy(rc.blocks.data() + ((size_t)y * rc.stride_blocks + x) * 64, cc.block(y, x), 128);
  }
  return r;
}

std::vector<uint8_t> write_jpeg(const Coefficients &c, const WriteOptions &o) {
  bool prog = o.process == Process::Progressive;
  std::vector<uint8_t> out = begin_jpeg(c, prog ? 0xC2 : 0xC0, o.jfif);
  int nc = (int)c.components.size();
  // Luma tables in slot 0, chroma DC in slot 1; every AC table is K.5 (it holds all run/size symbols).
  dht(out, 0x00, dc_lum_bits, dc_vals, 12);
  dht(out, 0x01, dc_chr_bits, dc_vals, 12);
  dht(out, 0x10, ac_lum_bits, ac_lum_vals, 162);
  if (o.restart_interval) put_marker(out, 0xDD, {(uint8_t)(o.restart_interval >> 8), (uint8_t)o.restart_interval});
  Code dc0 = make_code(dc_lum_bits, dc_vals), dc1 = make_code(dc_chr_bits, dc_vals);
  Code ac = make_code(ac_lum_bits, ac_lum_vals);
  auto dc_code = [&](int ci) -> const Code & { return ci == 0 ? dc0 : dc1; };
  // The low half stays 0, so all components use AC slot 0.
  auto dc_selector = [](int ci) { return (uint8_t)((ci == 0 ? 0 : 1) << 4); };

  // Encodes one scan: components `comps`, coefficients ss..se.
  auto scan = [&](const std::vector<int> &comps, int ss, int se) {
    put_sos(out, c, comps, dc_selector, ss, se, 0, 0);
    BitWriter bw{out};
    int last_dc[4] = {0, 0, 0, 0};
    unsigned mcu_count = 0;
    int rst = 0;
    auto block = [&](int slot, int ci, const int16_t *b) {
      if (ss == 0) {
        // The prediction is kept per slot in the scan. The difference must fit in 11 bits, the
        // largest category in the DC tables.
        int diff = b[0] - last_dc[slot];
        last_dc[slot] = b[0];
        int n = magnitude_bits(diff);
        bw.put(dc_code(ci).code[n], dc_code(ci).size[n]);
        put_value(bw, diff, n);
      }
      int k0 = ss == 0 ? 1 : ss, k1 = se;
      // A scan with DC alone has no AC part, so it must not write an end-of-block code either.
      if (k0 > k1) return;
      int run = 0;
      for (int k = k0; k <= k1; k++) {
        int v = b[zigzag_order[k]];
        if (v == 0) {
          run++;
          continue;
        }
        // Symbol 0xF0 stands for 16 zeros and is written only once a non-zero value follows: a run
        // of 35 takes two of them and leaves 3.
        while (run > 15) {
          bw.put(ac.code[0xF0], ac.size[0xF0]);
          run -= 16;
        }
        int n = magnitude_bits(v);
        // The run is at most 15 here. The table has sizes up to 10, so AC magnitudes must stay
        // within 1023.
        int sym = run * 16 + n;
        bw.put(ac.code[sym], ac.size[sym]);
        put_value(bw, v, n);
        run = 0;
      }
      // Trailing zeros become one end-of-block code; a block whose last coefficient is non-zero
      // needs none.
      if (run > 0) bw.put(ac.code[0x00], ac.size[0x00]);
    };
    auto restart = [&]() {
      if (o.restart_interval && mcu_count > 0 && mcu_count % o.restart_interval == 0) {
        // The marker must start on a byte boundary, and it is written unstuffed, past the
        // BitWriter.
        bw.flush();
        out.push_back(0xFF);
        out.push_back((uint8_t)(0xD0 + rst));
        rst = (rst + 1) & 7;
        // A decoder restarts its DC prediction at zero after the marker, so the writer does too.
        for (int &d : last_dc) d = 0;
      }
      mcu_count++;
    };
    for_each_mcu(c, comps, restart, block);
    bw.flush();
  };

  std::vector<int> all;
  for (int ci = 0; ci < nc; ci++) all.push_back(ci);
  if (!prog) {
    scan(all, 0, 63);
  } else {
    // The DC scan comes first, as a progressive file needs it before any AC scan of a component;
    // then each component gets two AC bands of its own.
    scan(all, 0, 0);
    for (int ci = 0; ci < nc; ci++) {
      scan({ci}, 1, 5);
      scan({ci}, 6, 63);
    }
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace bt
