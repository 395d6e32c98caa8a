/*
 * Turns quantised coefficients into a complete arithmetic-coded JPEG in a byte vector.
 * write_arith_jpeg writes the headers and then runs its scans; each one sends its blocks through
 * encode_dc, encode_ac or encode_ac_refine, which break values into binary decisions, and
 * QmEncoder turns those decisions into bytes. The adaptive bins belong to a table, the last DC
 * values and contexts to a component's slot in the scan, and all of them start afresh with each
 * scan and restart interval. The encoder appends straight to the shared output, so flush() has to
 * end a segment before any marker follows.
 */
#include "qm_writer.h"

#include "writer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bt {
namespace {

// Table D.3, read from the transcription of the standard: Qe, next state after LPS and MPS, switch.
struct QeRow {
  uint32_t qe;
  int nlps, nmps, sw;
};
// Parsed once, on first use. A line starting with "==" opens a section, and only rows below a
// heading that contains "D3" are taken.
const std::vector<QeRow> &qe_table() {
  static const std::vector<QeRow> table = [] {
    std::vector<QeRow> rows;
    std::ifstream in(std::string(TEST_SHARED_DIR) + "/data/jpeg-tables.txt");
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
      if (line.rfind("==", 0) == 0) {
        in_section = line.find("D3") != std::string::npos;
        continue;
      }
      if (!in_section || line.empty() || line[0] == '#') continue;
      std::istringstream ss(line);
      int idx, nlps, nmps, sw;
      std::string qe;
      if (ss >> idx >> qe >> nlps >> nmps >> sw)
        rows.push_back({(uint32_t)std::stoul(qe, nullptr, 16), nlps, nmps, sw});
    }
    // States index this table unchecked, so a missing or half-read file stops the program here.
    if (rows.size() != 113) abort();
    return rows;
  }();
  return table;
}

// A statistics bin: state index and the sense of the more probable symbol.
struct Bin {
  int index = 0;
  int mps = 0;
};

struct QmEncoder {
  std::vector<uint8_t> &out;
  // C is the low end of the interval and A its width. CT counts the shifts left until the next
  // byte stands in bits 19 to 26 of C, with a carry in bit 27.
  uint32_t C = 0, A = 0x10000;
  int CT = 11, SC = 0;
  size_t start;  // position of the (discarded) byte before the segment
  // The placeholder gives a carry a byte to increment before any real one is written; flush()
  // erases it.
  explicit QmEncoder(std::vector<uint8_t> &o) : out(o) {
    out.push_back(0);
    start = out.size() - 1;
  }
  // Byte_out (Figure D.8): B is the last byte written; a carry increments it.
  void byte_out() {
    uint32_t T = C >> 19;
    // Bit 8 of T is the carry: 0x134 adds one to the byte already written, and 0x34 follows it.
    if (T > 0xFF) {
      out.back()++;
      if (out.back() == 0xFF) out.push_back(0);  // Stuff_0
      for (; SC > 0; SC--) out.push_back(0);  // stacked 0xFF bytes became zeros
      out.push_back((uint8_t)T);
    } else if (T == 0xFF) {
      // Only counted for now: a later carry would turn this 0xFF into 0x00 and pass on to the byte
      // before it.
      SC++;
    } else {
      for (; SC > 0; SC--) {
        out.push_back(0xFF);
        out.push_back(0);
      }
      out.push_back((uint8_t)T);
    }
    C &= 0x7FFFF;
  }
  void renorm() {
    do {
      A <<= 1;
      C <<= 1;
      if (--CT == 0) {
        byte_out();
        CT = 8;
      }
    } while (A < 0x8000);
  }
  void code(Bin &s, int bit) {
    const QeRow &row = qe_table()[s.index];
    A -= row.qe;
    if (bit != s.mps) {  // Code_LPS (Figure D.3)
      // The less probable symbol gets the smaller part of the interval. When the remaining A is
      // already below Qe, the two parts swap roles, here and in the branch below.
      if (A >= row.qe) {
        C += A;
        A = row.qe;
      }
      if (row.sw) s.mps ^= 1;
      s.index = row.nlps;
      renorm();
    } else {  // Code_MPS (Figure D.4)
      // While A stays at 0x8000 or more nothing is shifted and the state is kept, so estimates
      // adapt only on renormalisation.
      if (A < 0x8000) {
        if (A < row.qe) {
          C += A;
          A = row.qe;
        }
        s.index = row.nmps;
        renorm();
      }
    }
  }
  void fixed(int bit) {
    // A new bin at each call keeps the estimate from adapting.
    Bin b;
    code(b, bit);
  }
  // Flush (Figure D.12): the value in the final interval with the most trailing zero bits.
  void flush() {
    // With C = 0x12345 and A = 0x9000, T is 0x10000, which lies below C, so 0x18000 is used; it is
    // still inside the interval.
    uint32_t T = (C + A - 1) & 0xFFFF0000u;
    C = T < C ? T + 0x8000 : T;
    C <<= CT;
    byte_out();
    C <<= 8;
    byte_out();
    for (; SC > 0; SC--) {
      out.push_back(0xFF);
      out.push_back(0);
    }
    // Discard final zeros that are data (a zero stuffed after 0xFF stays).
    while (out.size() - 1 > start && out.back() == 0 && out[out.size() - 2] != 0xFF) out.pop_back();
    out.erase(out.begin() + (long)start);
  }
};

struct Stats {
  Bin dc[64];
  Bin ac[256];
};

// Encode_V (Figures F.7 to F.9): the magnitude category of v > 0 ... then its low bits.
void encode_dc(QmEncoder &e, Stats &st, int &context, int diff, int L, int U) {
  // The context selects a group of bins: zero or not, sign, then the first magnitude decision for
  // each sign. The bins from 20 up serve all contexts.
  Bin *s0 = &st.dc[context];
  if (diff == 0) {
    e.code(*s0, 0);
    context = 0;
    return;
  }
  e.code(*s0, 1);
  int sign = diff < 0;
  e.code(s0[1], sign);
  // For diff = -6, v is 5: the loop ends with m = 4, and the two bits below it, 0 and 1, go to the
  // bins 14 further on.
  int v = (sign ? -diff : diff) - 1;
  Bin *s = &s0[2 + sign];
  int m = 0;
  if (v == 0) {
    e.code(*s, 0);
  } else {
    e.code(*s, 1);
    m = 1;
    s = &st.dc[20];
    for (int t = v >> 1; t != 0; t >>= 1) {
      e.code(*s, 1);
      m <<= 1;
      s++;
    }
    e.code(*s, 0);
  }
  // Sets the context for this component's next block. With L = 0 and U = 1, differences of 1 and 2
  // count as small, and from 3 on as large.
  if (m < ((1 << L) >> 1)) context = 0;
  else if (m > ((1 << U) >> 1)) context = 12 + 4 * sign;
  else context = 4 + 4 * sign;
  s += 14;
  while (m >>= 1) e.code(*s, (v & m) ? 1 : 0);
}

void encode_ac_value(QmEncoder &e, Stats &st, int k, int value, int K) {
  e.fixed(value < 0);
  int v = (value < 0 ? -value : value) - 1;
  // This one bin codes two decisions in turn: magnitude above 1, then above 2.
  Bin *s = &st.ac[3 * (k - 1) + 2];
  if (v == 0) {
    e.code(*s, 0);
    return;
  }
  e.code(*s, 1);
  int m = 1;
  if ((v >> 1) == 0) {
    e.code(*s, 0);
  } else {
    e.code(*s, 1);
    m = 2;
    s = &st.ac[k <= K ? 189 : 217];
    for (int t = v >> 2; t != 0; t >>= 1) {
      e.code(*s, 1);
      m <<= 1;
      s++;
    }
    e.code(*s, 0);
  }
  s += 14;
  while (m >>= 1) e.code(*s, (v & m) ? 1 : 0);
}

// AC coefficients ss..se of one block (values already point-transformed), F.1.4.2 / G.1.3.2.
void encode_ac(QmEncoder &e, Stats &st, const int *zz, int ss, int se, int K) {
  int eob = 0;
  for (int k = se; k >= ss; k--)
    if (zz[k]) {
      eob = k;
      break;
    }
  for (int k = ss; k <= se; k++) {
    Bin *se_bin = &st.ac[3 * (k - 1)];
    if (k > eob) {
      e.code(*se_bin, 1);
      return;
    }
    e.code(*se_bin, 0);
    // Needs no bound, since k is at most eob here and zz[eob] is not zero. No end-of-block
    // decision is coded inside a run.
    while (zz[k] == 0) {
      e.code(st.ac[3 * (k - 1) + 1], 0);
      k++;
    }
    e.code(st.ac[3 * (k - 1) + 1], 1);
    encode_ac_value(e, st, k, zz[k], K);
  }
}

// AC refinement (G.1.3.3): ah and al of this scan, coefficients as stored.
void encode_ac_refine(QmEncoder &e, Stats &st, const int16_t *b, int ss, int se, int ah, int al) {
  // Shifts the magnitude, not the signed value, so coefficients round towards zero just as in the
  // first pass.
  auto mag = [&](int k, int shift) {
    int v = b[zigzag_order[k]];
    return (v < 0 ? -v : v) >> shift;
  };
  int eob = 0, eobx = 0;
  for (int k = se; k >= ss; k--)
    if (mag(k, al)) {
      eob = k;
      break;
    }
  for (int k = se; k >= ss; k--)
    if (mag(k, ah)) {
      eobx = k;
      break;
    }
  for (int k = ss; k <= se; k++) {
    // Up to eobx an earlier pass already coded a non-zero coefficient, so the block cannot end
    // there and no end decision is written.
    if (k > eobx) {
      e.code(st.ac[3 * (k - 1)], k > eob ? 1 : 0);
      if (k > eob) return;
    }
    for (;;) {
      if (mag(k, ah)) {
        e.code(st.ac[3 * (k - 1) + 2], mag(k, al) & 1);
        break;
      }
      if (mag(k, al)) {
        e.code(st.ac[3 * (k - 1) + 1], 1);
        e.fixed(b[zigzag_order[k]] < 0);
        break;
      }
      e.code(st.ac[3 * (k - 1) + 1], 0);
      k++;
    }
  }
}

}  // namespace

std::vector<uint8_t> write_arith_jpeg(const Coefficients &c, const ArithOptions &o) {
  std::vector<uint8_t> out = begin_jpeg(c, o.progressive ? 0xCA : 0xC9, true);
  int nc = (int)c.components.size();
  if (o.write_dac)
    put_marker(out, 0xCC,
               {0, (uint8_t)(o.dc_L[0] | o.dc_U[0] << 4), 1, (uint8_t)(o.dc_L[1] | o.dc_U[1] << 4), 16, o.ac_K[0], 17,
                o.ac_K[1]});
  if (o.restart_interval) put_marker(out, 0xDD, {(uint8_t)(o.restart_interval >> 8), (uint8_t)o.restart_interval});
  auto tbl = [](int ci) { return ci == 0 ? 0 : 1; };
  auto selector = [&](int ci) { return (uint8_t)(tbl(ci) << 4 | tbl(ci)); };

  auto scan = [&](const std::vector<int> &comps, int ss, int se, int ah, int al) {
    put_sos(out, c, comps, selector, ss, se, ah, al);
    Stats stats[2];
    int last_dc[4] = {}, context[4] = {};
    // On the heap because a restart replaces it: the reference member rules out assignment.
    QmEncoder *enc = new QmEncoder(out);
    unsigned mcus = 0;
    int rst = 0;
    auto block = [&](int slot, int ci, const int16_t *b) {
      Stats &st = stats[tbl(ci)];
      int t = tbl(ci);
      if (ss == 0 && ah == 0) {
        // DC uses a plain arithmetic shift, which rounds down: -3 becomes -2 with al = 1. The AC
        // path below gives -1.
        int v = b[0] >> al;
        encode_dc(*enc, st, context[slot], v - last_dc[slot], o.dc_L[t], o.dc_U[t]);
        last_dc[slot] = v;
        if (!(ss == 0 && se == 63)) return;  // a progressive DC scan
      } else if (ss == 0) {
        enc->fixed((b[0] >> al) & 1);
        return;
      }
      int k0 = ss == 0 ? 1 : ss;
      if (ah == 0) {
        int zz[64] = {};
        for (int k = k0; k <= se; k++) {
          int v = b[zigzag_order[k]];
          zz[k] = v < 0 ? -((-v) >> al) : v >> al;
        }
        encode_ac(*enc, st, zz, k0, se, o.ac_K[t]);
      } else {
        encode_ac_refine(*enc, st, b, k0, se, ah, al);
      }
    };
    auto restart = [&]() {
      // Runs before each MCU, so a marker falls between intervals and never after the last MCU.
      if (o.restart_interval && mcus > 0 && mcus % o.restart_interval == 0) {
        enc->flush();
        delete enc;
        out.push_back(0xFF);
        out.push_back((uint8_t)(0xD0 + rst));
        rst = (rst + 1) & 7;
        stats[0] = stats[1] = Stats();
        for (int i = 0; i < 4; i++) last_dc[i] = context[i] = 0;
        enc = new QmEncoder(out);
      }
      mcus++;
    };
    for_each_mcu(c, comps, restart, block);
    enc->flush();
    delete enc;
  };
  std::vector<int> all;
  for (int ci = 0; ci < nc; ci++) all.push_back(ci);
  if (!o.progressive) {
    scan(all, 0, 63, 0, 0);
  } else {
    // DC and AC first go out without their lowest bit; the scans with ah = 1 and al = 0 then add
    // it, so they must come last.
    scan(all, 0, 0, 0, 1);
    scan({0}, 1, 5, 0, 1);
    scan({0}, 6, 63, 0, 1);
    for (int ci = 1; ci < nc; ci++) scan({ci}, 1, 63, 0, 1);
    scan(all, 0, 0, 1, 0);
    for (int ci = 0; ci < nc; ci++) scan({ci}, 1, 63, 1, 0);
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace bt
