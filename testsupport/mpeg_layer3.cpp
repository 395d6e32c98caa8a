// Test-side Layer III writer and reference decoder.
#include "mpeg_layer3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mpeg_audio_tables.h"
#include "mpeg_writer.h"
#include "msb_bits.h"

namespace mpegtest {

namespace {

// The code is right-aligned in `bits`, so leading zeros survive only through `length`: the string
// "0001" is value 1 with length 4.
struct Code {
  uint32_t bits;
  int length;
};

// The Huffman codes by table, read from the transcribed standard: [table][x * 16 + y] (count1: [32 + t][v w x y]).
struct Codes {
  std::map<int, std::map<int, Code>> table;
  int linbits[32] = {};
  // The table whose codes this one shares, or -1 when it has none.
  int from[32] = {};
  int xlen[32] = {};
};

// Parses the text once, on the first call, and hands out the same object afterwards.
const Codes &codes() {
  static const Codes c = [] {
    Codes r;
    for_each_table_row(shared_data("mpeg1-audio-tables.txt"), [&](const std::string &section, std::istringstream &row) {
      // This section's name also begins with "B.7_huffman_", so it has to be tested before the
      // prefix match, where the text after the prefix would fail to parse as a number.
      if (section == "B.7_huffman_table_index") {
        int t, x, y, lin;
        std::string from;
        row >> t >> x >> y >> lin >> from;
        r.linbits[t] = lin;
        r.xlen[t] = x;
        r.from[t] = std::isdigit(static_cast<unsigned char>(from[0])) ? std::stoi(from) : -1;
      } else if (section.rfind("B.7_huffman_", 0) == 0) {
        const int t = std::stoi(section.substr(12));
        std::string bits;
        int x, y;
        row >> bits >> x >> y;
        r.table[t][x * 16 + y] = {uint32_t(std::stoul(bits, nullptr, 2)), int(bits.size())};
      } else if (section == "B.7_count1_A" || section == "B.7_count1_B") {
        std::string bits;
        int v, w, x, y;
        row >> bits >> v >> w >> x >> y;
        // The four values are 0 or 1 and form a key: v=1, w=0, x=1, y=0 gives 10. code_granule
        // builds its key the same way.
        r.table[section == "B.7_count1_A" ? 32 : 33][v << 3 | w << 2 | x << 1 | y] = {
            uint32_t(std::stoul(bits, nullptr, 2)), int(bits.size())};
      }
    });
    return r;
  }();
  return c;
}

// Every field is checked against its width, so that an oversized value fails the fixture instead of
// silently corrupting the frame.
class Bits : public testsupport::msb_bits {
 public:
  // Widths of 32 skip the check because shifting a 32-bit value by 32 is undefined.
  void put(uint32_t value, int n) {
    if (n < 32 && (value >> n) != 0) throw std::runtime_error("a field too wide for its bits");
    msb_bits::put(value, n);
  }
};

int rate_index(const L3Stream &s) {
  for (int i = 0; i < 3; ++i)
    if (mpegtab::sampling_hz(s.version, i) == s.rate) return i;
  throw std::runtime_error("rate");
}

// Searches 1 to 14, leaving out the free-format index 0 and the forbidden index 15.
int bitrate_index(const L3Stream &s) {
  for (int i = 1; i < 15; ++i)
    if (mpegtab::bitrate_kbps(s.version, 3, i) == s.kbps) return i;
  throw std::runtime_error("bit rate");
}

int channels_of(const L3Stream &s) { return s.mode == 3 ? 1 : 2; }

bool short_blocks(const L3Granule &g) { return g.block_type == 2; }

// Mode 1 is joint stereo and bit 0 of its extension turns intensity on; the right channel then
// carries positions in place of scale factors.
bool intensity_channel(const L3Stream &s, int ch) { return s.mode == 1 && (s.mode_extension & 1) && ch == 1; }

// The lower sampling frequencies' scale factors (13818-3): the widths of the four groups from
// scalefac_compress, by its own rule for the right channel of an intensity-stereo frame, and the number of
// values in each group from the standard's table for the block kind (long, short, mixed). Values come in
// the order long bands, then short bands window by window.
struct LsfLayout {
  int slen[4] = {};
  int count[4] = {};
  bool preflag = false;
  // Subtracts whole groups until the value falls inside one. With counts 6, 5, 5, 5, value 12
  // becomes 6, then 1, and takes the third group's width. Past the last group the width is 0.
  int width_of_value(int n) const {
    for (int g = 0; g < 4; n -= count[g], ++g)
      if (n < count[g]) return slen[g];
    return 0;
  }
};

int block_kind(const L3Granule &g) { return !short_blocks(g) ? 0 : g.mixed ? 2 : 1; }

// Unpacks scalefac_compress as a mixed-radix number whose range selects the formula and the row of
// group counts. The encoder uses it for field widths, the reference decoder for the illegal
// intensity positions.
LsfLayout lsf_layout(int compress, bool intensity, int kind) {
  LsfLayout l;
  int row;
  if (!intensity) {
    // For 123 the upper part is 7, giving widths 1 and 2, and the remainder 11 gives 2 and 3.
    if (compress < 400) {
      l.slen[0] = (compress >> 4) / 5, l.slen[1] = (compress >> 4) % 5;
      l.slen[2] = (compress % 16) >> 2, l.slen[3] = compress % 4, row = 0;
    } else if (compress < 500) {
      const int c = compress - 400;
      l.slen[0] = (c >> 2) / 5, l.slen[1] = (c >> 2) % 5, l.slen[2] = c % 4, row = 1;
    } else {
      const int c = compress - 500;
      l.slen[0] = c / 3, l.slen[1] = c % 3, l.preflag = true, row = 2;
    }
  } else {
    // The lowest bit is dropped here because it selects the intensity step, read separately in
    // reference_layer3. A halved value of 100 gives widths 2, 4 and 4.
    const int c = compress >> 1;
    if (c < 180) {
      l.slen[0] = c / 36, l.slen[1] = c % 36 / 6, l.slen[2] = c % 36 % 6, row = 3;
    } else if (c < 244) {
      l.slen[0] = (c - 180) % 64 >> 4, l.slen[1] = (c - 180) % 16 >> 2, l.slen[2] = (c - 180) % 4, row = 4;
    } else {
      l.slen[0] = (c - 244) / 3, l.slen[1] = (c - 244) % 3, row = 5;
    }
  }
  // Each row holds three block kinds of four counts, so row 3 with mixed blocks starts at 36 + 8 =
  // 44.
  for (int g = 0; g < 4; ++g) l.count[g] = mpegtab::kLsfPartitionFlat[12 * row + 4 * kind + g];
  return l;
}

// Bits of the scale factors and spectrum of one granule and channel, and the counts the side information needs.
struct Coded {
  Bits bits;
  // Counted in pairs of spectral lines, not single lines.
  int big_values;
};

// `reused`: the scfsi bits of granule 1, whose groups take granule 0's scale factors (`first`).
Coded code_granule(const L3Stream &s, const L3Granule &g, bool intensity, int reused = 0,
                   const L3Granule *first = nullptr) {
  // Scale factors go first, then the pairs of large values, then the quadruples of values no
  // larger than 1. The bit count of all three together becomes the granule's length in the side
  // information, so nothing else may be put into `bits`.
  Coded c;
  const Codes &h = codes();
  if (s.version == 0) {
    // The table holds sixteen first widths followed by sixteen second widths.
    const int slen1 = mpegtab::kSlen[g.scalefac_compress], slen2 = mpegtab::kSlen[16 + g.scalefac_compress];
    if (short_blocks(g)) {
      int band = 0;
      // Eight long bands cover the same lines as the first three short bands, so the short ones
      // resume at band 3.
      if (g.mixed) {
        for (int b = 0; b < 8; ++b) c.bits.put(g.sfl[b], slen1);
        band = 3;
      }
      for (; band < 12; ++band)
        for (int w = 0; w < 3; ++w) c.bits.put(g.sfs[w][band], band < 6 ? slen1 : slen2);
    } else {
      static const int kGroupStart[5] = {0, 6, 11, 16, 21};
      for (int group = 0; group < 4; ++group)
        for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b) {
          // The first group is the highest of the four scfsi bits. A reused factor takes no bits,
          // so it must equal granule 0's, or the reference decoder would work from a value the
          // stream does not carry.
          if (!(reused >> (3 - group) & 1)) c.bits.put(g.sfl[b], b < 11 ? slen1 : slen2);
          else if (first == nullptr || short_blocks(*first) || first->sfl[b] != g.sfl[b])
            throw std::runtime_error("scfsi reuses granule 0's long-block scale factors");
        }
    }
  } else if (g.scalefac_compress != 0) {
    // A zero scalefac_compress means zero widths in all groups, so that case writes no scale
    // factors.
    const LsfLayout l = lsf_layout(g.scalefac_compress, intensity, block_kind(g));
    // The lower rates have no preflag bit in the side information. The decoder infers it from
    // values of 500 and up, so the granule's own flag has to agree.
    if (l.preflag != g.preflag) throw std::runtime_error("preflag follows scalefac_compress");
    int n = 0;
    auto put = [&](int value) {
      const int width = l.width_of_value(n++);
      if (value >= (1 << width)) throw std::runtime_error("scale factor too wide");
      c.bits.put(uint32_t(value), width);
    };
    if (!short_blocks(g)) {
      for (int b = 0; b < 21; ++b) put(g.sfl[size_t(b)]);
    } else {
      // At the lower rates a mixed block has six long bands, against eight above.
      if (g.mixed)
        for (int b = 0; b < 6; ++b) put(g.sfl[size_t(b)]);
      for (int b = g.mixed ? 3 : 0; b < 12; ++b)
        for (int w = 0; w < 3; ++w) put(g.sfs[w][b]);
    }
  }
  int last_big = -1, last = -1;
  for (int i = 0; i < 576; ++i) {
    if (g.ix[i] != 0) last = i;
    if (std::abs(g.ix[i]) > 1) last_big = i;
  }
  c.big_values = (last_big + 2) / 2;
  const int t = g.table, base = h.from[t], lin = h.linbits[t];
  for (int i = 0; i < 2 * c.big_values; i += 2) {
    const int x = g.ix[i], y = g.ix[i + 1];
    // Magnitudes of 15 and more share the code for 15, with the excess in linbits. With 4 linbits,
    // 20 is coded as 15 plus 5, and the largest possible value is 15 + 15 = 30.
    const int ax = std::min(std::abs(x), 15), ay = std::min(std::abs(y), 15);
    const int largest = lin == 0 ? 15 : 15 + (1 << lin) - 1;
    if (std::abs(x) > largest || std::abs(y) > largest || base < 0) throw std::runtime_error("value beyond the table");
    // A pair without a code in the table makes at() throw, so a badly chosen table fails the
    // fixture.
    const Code code = h.table.at(base).at(ax * 16 + ay);
    c.bits.put(code.bits, code.length);
    // The order is fixed: the pair's code, then x's excess and sign, then y's. Zeros have no sign
    // bit.
    if (lin && ax == 15) c.bits.put(uint32_t(std::abs(x) - 15), lin);
    if (x) c.bits.put(x < 0, 1);
    if (lin && ay == 15) c.bits.put(uint32_t(std::abs(y) - 15), lin);
    if (y) c.bits.put(y < 0, 1);
  }
  // Stops after the last non-zero line; the decoder takes the remainder as zero.
  for (int i = 2 * c.big_values; i <= last; i += 4) {
    int q[4];
    int key = 0;
    for (int k = 0; k < 4; ++k) {
      q[k] = i + k < 576 ? g.ix[i + k] : 0;
      key |= (q[k] != 0) << (3 - k);
    }
    const Code code = h.table.at(32 + g.count1_table).at(key);
    c.bits.put(code.bits, code.length);
    for (int k = 0; k < 4; ++k)
      if (q[k]) c.bits.put(q[k] < 0, 1);
  }
  return c;
}

}  // namespace

// Runs in two passes. The first codes all frames, placing their main data in one continuous run of
// slots while noting the side information. The second interleaves headers and side information
// with equal slices of that run. Two passes are needed because a frame's slots can hold data
// belonging to a later frame.
std::vector<uint8_t> encode_layer3(const L3Stream &s, const std::vector<L3Frame> &frames) {
  const int channels = channels_of(s), granules = s.version == 0 ? 2 : 1;
  // The division truncates and the padding bit stays clear, so all frames are equally long: 128
  // kbps at 44100 Hz in version 0 gives 417 bytes. Without a CRC, stereo then leaves 417 - 4 - 32
  // = 381 main-data slots.
  const int length = 144000 * s.kbps / (s.rate << s.version);
  const int side = s.version == 0 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
  const int slots = length - 4 - side - (s.crc ? 2 : 0);
  std::vector<uint8_t> main_data;  // every frame's main-data slots, end to end
  std::vector<std::vector<uint8_t>> sides;
  size_t data_end = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    std::vector<Coded> coded;
    Bits data;
    for (int gr = 0; gr < granules; ++gr)
      for (int ch = 0; ch < channels; ++ch) {
        // Reuse applies to the second granule's long blocks; other granules always write their own
        // factors.
        const bool reuse = s.version == 0 && gr == 1 && !short_blocks(frames[f].gr[1][ch]);
        coded.push_back(code_granule(s, frames[f].gr[gr][ch], intensity_channel(s, ch), reuse ? frames[f].scfsi[ch] : 0,
                                     &frames[f].gr[0][ch]));
        const Coded &c = coded.back();
        // Copied bit by bit because granules follow each other without byte alignment; only the
        // whole frame's data is rounded up to bytes.
        for (size_t b = 0; b < c.bits.count(); ++b) data.put((c.bits.bytes[b / 8] >> (7 - b % 8)) & 1, 1);
      }
    const size_t before = f * size_t(slots);
    // Starts up to back_reference bytes before the frame's own slots, but never over earlier data.
    // With 381 slots, frame 2 begins at 762; a back reference of 100 allows 662, yet data ending
    // at 700 pushes the start there, and the stored distance is 62.
    const size_t start = std::max(data_end, before > size_t(s.back_reference) ? before - size_t(s.back_reference) : 0);
    const size_t begin = before - start;
    // These limits are the largest values the 9-bit and 8-bit distance fields can hold.
    if (start > before || begin > size_t(s.version == 0 ? 511 : 255)) throw std::runtime_error("reservoir");
    data_end = start + data.bytes.size();
    // Data may reach back into earlier slots but not beyond the end of the frame's own.
    if (data_end > before + size_t(slots)) throw std::runtime_error("main data do not fit");
    main_data.resize(std::max(main_data.size(), (f + 1) * size_t(slots)), 0);
    std::copy(data.bytes.begin(), data.bytes.end(), main_data.begin() + long(start));

    Bits si;
    si.put(uint32_t(begin), s.version == 0 ? 9 : 8);
    // Private bits, whose number brings the side information to whole bytes.
    si.put(0, s.version == 0 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
    if (s.version == 0)
      for (int ch = 0; ch < channels; ++ch) si.put(uint32_t(frames[f].scfsi[ch]), 4);
    int k = 0;
    for (int gr = 0; gr < granules; ++gr)
      for (int ch = 0; ch < channels; ++ch, ++k) {
        const L3Granule &g = frames[f].gr[gr][ch];
        si.put(uint32_t(coded[size_t(k)].bits.count()), 12);
        si.put(uint32_t(coded[size_t(k)].big_values), 9);
        si.put(uint32_t(g.global_gain), 8);
        si.put(uint32_t(g.scalefac_compress), s.version == 0 ? 4 : 9);
        const bool switching = g.block_type != 0;
        si.put(switching, 1);
        // Both branches write 22 bits, so the side information has a fixed size. In version 0 a
        // granule takes 59 bits, and stereo adds up to 9 + 3 + 8 + 4 * 59 = 256 bits, or 32 bytes.
        if (switching) {
          si.put(uint32_t(g.block_type), 2);
          si.put(g.mixed, 1);
          si.put(uint32_t(g.table), 5);
          si.put(uint32_t(g.table), 5);
          for (int w = 0; w < 3; ++w) si.put(uint32_t(g.subblock_gain[w]), 3);
        } else {
          for (int r = 0; r < 3; ++r) si.put(uint32_t(g.table), 5);
          // All three regions use the same table, so these region boundaries do not affect how the
          // values are decoded.
          si.put(7, 4);
          si.put(7, 3);
        }
        if (s.version == 0) si.put(g.preflag, 1);
        si.put(uint32_t(g.scalefac_scale), 1);
        si.put(uint32_t(g.count1_table), 1);
      }
    sides.push_back(si.bytes);
  }
  std::vector<uint8_t> out;
  const uint8_t header[4] = {0xFF, uint8_t(s.version == 0 ? 0xFA : 0xF2 | (s.crc ? 0 : 1)), 0, 0};
  for (size_t f = 0; f < frames.size(); ++f) {
    out.push_back(0xFF);
    // The last bit is set when there is no CRC; 0xFA and 0xF2 differ in the bit that marks the
    // lower sampling frequencies.
    out.push_back(uint8_t((s.version == 0 ? 0xFA : 0xF2) | (s.crc ? 0 : 1)));
    out.push_back(uint8_t(bitrate_index(s) << 4 | rate_index(s) << 2));
    out.push_back(uint8_t(s.mode << 6 | s.mode_extension << 4));
    // The two CRC bytes are a fixed filler, not computed from the frame.
    if (s.crc) out.insert(out.end(), {0x12, 0x34});
    std::vector<uint8_t> si = sides[f];
    si.resize(size_t(side), 0);
    out.insert(out.end(), si.begin(), si.end());
    out.insert(out.end(), main_data.begin() + long(f * size_t(slots)),
               main_data.begin() + long((f + 1) * size_t(slots)));
  }
  (void)header;
  return out;
}

namespace {

// The synthesis by the standard's own description: a 1024-value FIFO, matrixing N[i][k] and the window D.
class Synthesis {
 public:
  void step(const double *s, std::vector<int16_t> &out, int channels, int ch, size_t at) {
    // Shifts the FIFO up by 64 values. The ranges overlap, so the copy has to run from the end.
    std::copy_backward(v_, v_ + 960, v_ + 1024);
    for (int i = 0; i < 64; ++i) {
      double sum = 0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64.0) * s[k];
      v_[i] = sum;
    }
    for (int j = 0; j < 32; ++j) {
      double sum = 0;
      // Picks the first 32 of each 128 values and the 32 that start at 96, pairing them with
      // consecutive halves of the window.
      for (int i = 0; i < 8; ++i) {
        sum += v_[128 * i + j] * mpegtab::kSynthesisWindow[64 * i + j];
        sum += v_[128 * i + 96 + j] * mpegtab::kSynthesisWindow[64 * i + 32 + j];
      }
      // Clips first, then truncates toward zero, so 1.9 becomes 1 and -1.9 becomes -1.
      const double x = sum * 32768.0;
      out[(at + size_t(j)) * size_t(channels) + size_t(ch)] = int16_t(x >= 32767    ? 32767
                                                                      : x <= -32768 ? -32768
                                                                                    : std::trunc(x));
    }
  }

 private:
  double v_[1024] = {};
};

// Type 1 rises long and falls short, type 3 is its mirror image, and the rest get the plain sine.
// Short blocks are windowed by the caller and do not come here.
double window_value(int type, int i) {
  const double long_w = std::sin(M_PI / 36 * (i + 0.5));
  switch (type) {
    case 1: return i < 18 ? long_w : i < 24 ? 1.0 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0.0;
    case 3: return i < 6 ? 0.0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : long_w;
    default: return long_w;
  }
}

}  // namespace

// Works from the same granules that encode_layer3 takes, without parsing its bytes, so bit-stream
// errors in a decoder show up as differences. Each granule passes through requantisation, stereo,
// alias reduction, inverse transform with overlap, and synthesis. The order matters, since each
// step reads the previous one's lines.
std::vector<int16_t> reference_layer3(const L3Stream &s, const std::vector<L3Frame> &frames) {
  const int channels = channels_of(s), granules = s.version == 0 ? 2 : 1;
  const int ri = rate_index(s);
  const int16_t *l = mpegtab::sfb_long(s.version, ri);
  const int16_t *sb_short = mpegtab::sfb_short(s.version, ri);
  std::vector<int16_t> out(frames.size() * size_t(granules) * 576 * size_t(channels));
  Synthesis synthesis[2];
  // Second halves of the transforms, held per channel and subband from one granule to the next;
  // the first granule overlaps with zeros.
  double overlap[2][32][18] = {};
  size_t at = 0;
  for (const L3Frame &frame : frames)
    for (int gr = 0; gr < granules; ++gr) {
      double xr[2][576] = {};
      for (int ch = 0; ch < channels; ++ch) {
        const L3Granule &g = frame.gr[gr][ch];
        const double mult = 0.5 * (1 + g.scalefac_scale);
        // At global_gain 210 with zero scale factors the exponent is 0, so a value of 8 becomes
        // 8^(4/3) = 16. Four more gain steps double it.
        auto value = [&](int i, double exponent) {
          const int x = g.ix[size_t(i)];
          return (x < 0 ? -1 : 1) * std::pow(std::abs(x), 4.0 / 3.0) * std::exp2(exponent);
        };
        // In a mixed block the first 36 lines, two subbands, are long.
        const int long_end = !short_blocks(g) ? 576 : g.mixed ? 36 : 0;
        // Band 21 has no scale factor in the stream, so the granule's entry for it must be 0 to
        // match a decoder. The same goes for short band 12 below.
        for (int b = 0; b < 22; ++b)
          for (int i = l[b]; i < l[b + 1] && i < long_end; ++i)
            xr[ch][i] = value(
                i, (g.global_gain - 210) / 4.0 - mult * (g.sfl[size_t(b)] + (g.preflag ? mpegtab::kPretab[b] : 0)));
        if (long_end < 576)
          for (int b = g.mixed ? 3 : 0; b < 13; ++b) {
            const int width = sb_short[b + 1] - sb_short[b];
            for (int w = 0; w < 3; ++w)
              for (int k = 0; k < width; ++k) {
                // Within a band, window 0's lines come first, then window 1's, then window 2's.
                const int i = 3 * sb_short[b] + w * width + k;
                // One step of subblock gain lowers the exponent by 2, dividing the result by 4.
                xr[ch][i] = value(i, (g.global_gain - 210 - 8 * g.subblock_gain[w]) / 4.0 - mult * g.sfs[w][b]);
              }
          }
      }
      // Stereo processing: intensity above the right channel's last non-zero band (per window in short
      // blocks, and in the long bands of a mixed block whose short bands are all zero), mid/side elsewhere.
      if (channels == 2 && s.mode == 1) {
        const bool ms = s.mode_extension & 2, intensity = s.mode_extension & 1;
        const L3Granule &right = frame.gr[gr][1];
        const bool lower = s.version != 0;
        const LsfLayout layout = lsf_layout(right.scalefac_compress, true, block_kind(right));
        int position[576], illegal[576];
        // -1 marks lines outside the intensity range, which go on to mid/side or stay unchanged.
        std::fill(position, position + 576, -1);
        auto mark = [&](int i, int pos, int value_index) {
          position[i] = pos;
          // A 3-bit scale factor gives 7 at the lower rates too, but a width of 0 gives 0, so
          // position 0 is then illegal.
          illegal[i] = lower ? (1 << layout.width_of_value(value_index)) - 1 : 7;
        };
        // Finds the first band above the right channel's last non-zero line and marks everything
        // from there to `end_band`.
        auto mark_long = [&](int end_band) {
          int first = 0;
          for (int b = 0; b < end_band; ++b)
            for (int i = l[b]; i < l[b + 1]; ++i)
              if (xr[1][i] != 0) first = b + 1;
          for (int b = first; b < end_band; ++b) {
            // The top long band has no factor of its own and borrows band 20's position.
            const int coded = std::min(b, end_band == 22 ? 20 : end_band - 1);
            for (int i = l[b]; i < l[b + 1]; ++i) mark(i, right.sfl[size_t(coded)], coded);
          }
        };
        if (intensity && !short_blocks(right)) mark_long(22);
        if (intensity && short_blocks(right)) {
          const int first_band = right.mixed ? 3 : 0, long_values = lower ? 6 : 8;
          bool any_short = false;
          for (int w = 0; w < 3; ++w) {
            // Each window has its own boundary, so one may use intensity in a band where another
            // still carries a real right channel.
            int first = first_band;
            for (int b = first_band; b < 13; ++b) {
              const int width = sb_short[b + 1] - sb_short[b];
              for (int k = 0; k < width; ++k)
                if (xr[1][3 * sb_short[b] + w * width + k] != 0) first = b + 1, any_short = true;
            }
            for (int b = first; b < 13; ++b) {
              const int coded = std::min(b, 11), width = sb_short[b + 1] - sb_short[b];
              // The index of the value in transmission order, needed to look up its width. In a
              // pure short block band 5, window 1 is 16; in a lower-rate mixed block band 4,
              // window 2 is 6 + 3 + 2 = 11.
              const int n = right.mixed ? long_values + 3 * (coded - 3) + w : 3 * coded + w;
              for (int k = 0; k < width; ++k) mark(3 * sb_short[b] + w * width + k, right.sfs[w][coded], n);
            }
          }
          if (right.mixed && !any_short) {
            int end_band = 0;
            while (l[end_band] < 36) ++end_band;
            mark_long(end_band);
          }
        }
        for (int i = 0; i < 576; ++i) {
          const int pos = position[i];
          const double left = xr[0][i];
          // Position 7 is illegal here and falls through to mid/side. Position 3 splits the signal
          // evenly, as tan(45 degrees) is 1. Position 6 would need an infinite ratio, so it is
          // handled on its own.
          if (pos >= 0 && !lower && pos < 7) {
            const double ratio = std::tan(pos * M_PI / 12);
            xr[0][i] = pos == 6 ? left : left * ratio / (1 + ratio);
            xr[1][i] = pos == 6 ? 0.0 : left / (1 + ratio);
            continue;
          }
          // The lower rates: the largest value of the scale factor's width marks a band without intensity.
          if (pos >= 0 && lower && pos != illegal[i]) {
            // Odd positions weaken the left output and even ones the right. Position 3 scales left
            // by io squared and leaves right at full level; position 0 leaves both equal.
            const double io = (right.scalefac_compress & 1) ? std::sqrt(0.5) : std::pow(2.0, -0.25);
            xr[0][i] = pos & 1 ? left * std::pow(io, (pos + 1) / 2) : left;
            xr[1][i] = pos & 1 ? left : left * std::pow(io, pos / 2);
            continue;
          }
          if (ms) {
            const double m = xr[0][i], d = xr[1][i];
            xr[0][i] = (m + d) / std::sqrt(2.0);
            xr[1][i] = (m - d) / std::sqrt(2.0);
          }
        }
      }
      static const double kCi[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
      for (int ch = 0; ch < channels; ++ch) {
        const L3Granule &g = frame.gr[gr][ch];
        double lines[576];
        std::copy(xr[ch], xr[ch] + 576, lines);
        // Alias reduction joins neighbouring long subbands: all 31 boundaries in a long block,
        // just the first in a mixed one, and none in a pure short one.
        const int boundaries = !short_blocks(g) ? 31 : g.mixed ? 1 : 0;
        for (int b = 1; b <= boundaries; ++b)
          for (int i = 0; i < 8; ++i) {
            // cs and ca satisfy cs^2 + ca^2 = 1, so each butterfly is a rotation that keeps the
            // pair's energy.
            const double cs = 1 / std::sqrt(1 + kCi[i] * kCi[i]), ca = kCi[i] * cs;
            const double lo = lines[18 * b - 1 - i], hi = lines[18 * b + i];
            lines[18 * b - 1 - i] = lo * cs - hi * ca;
            lines[18 * b + i] = hi * cs + lo * ca;
          }
        double slot[18][32];
        for (int sb = 0; sb < 32; ++sb) {
          double z[36] = {};
          const bool is_short = short_blocks(g) && !(g.mixed && sb < 2);
          if (is_short) {
            for (int w = 0; w < 3; ++w) {
              double X[6];
              for (int m = 0; m < 6; ++m) {
                // `j` is the line's number within a single window. Subband 2, m = 1 gives 13; the
                // band containing it then tells where the windowed order put that line.
                const int j = 6 * sb + m;
                int b = 0;
                while (sb_short[b + 1] <= j) ++b;
                const int width = sb_short[b + 1] - sb_short[b];
                X[m] = xr[ch][3 * sb_short[b] + w * width + (j - sb_short[b])];
              }
              for (int i = 0; i < 12; ++i) {
                double y = 0;
                for (int k = 0; k < 6; ++k) y += X[k] * std::cos(M_PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
                // The three 12-value windows start at 6, 12 and 18 and overlap by half, leaving
                // the first and last six outputs zero.
                z[6 + 6 * w + i] += y * std::sin(M_PI / 12 * (i + 0.5));
              }
            }
          } else {
            // The two long subbands of a mixed block use the normal window, not one chosen by
            // block type 2.
            const int type = g.mixed && sb < 2 ? 0 : g.block_type;
            for (int i = 0; i < 36; ++i) {
              double x = 0;
              for (int k = 0; k < 18; ++k)
                x += lines[18 * sb + k] * std::cos(M_PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
              z[i] = x * window_value(type, i);
            }
          }
          for (int i = 0; i < 18; ++i) {
            // The saved half is added before it is replaced. The sign change below affects the
            // output alone, so the overlap is kept without it.
            slot[i][sb] = z[i] + overlap[ch][sb][i];
            overlap[ch][sb][i] = z[18 + i];
            if ((sb & 1) && (i & 1)) slot[i][sb] = -slot[i][sb];
          }
        }
        // Eighteen slots of 32 samples make up the granule's 576 samples per channel.
        for (int t = 0; t < 18; ++t) synthesis[ch].step(slot[t], out, channels, ch, at + size_t(t) * 32);
      }
      at += 576;
    }
  return out;
}

L3Stream layer3_stream(int version, int kbps, int rate, int mode, int mode_extension, int back_reference, bool crc) {
  L3Stream s;
  s.version = version;
  s.kbps = kbps;
  s.rate = rate;
  s.mode = mode;
  s.mode_extension = mode_extension;
  s.back_reference = back_reference;
  s.crc = crc;
  return s;
}

// Compares the common length only, so a difference in size does not show in the result and has to
// be checked separately. The first position with the worst difference is kept. For a wanted {3, 4}
// and a result of {3, 2} the worst is 2 at index 1, with mean energy 12.5.
PcmDistance pcm_distance(const std::vector<int16_t> &got, const std::vector<int16_t> &want) {
  PcmDistance d;
  double energy = 0;
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    energy += double(want[i]) * want[i];
    const int diff = std::abs(got[i] - want[i]);
    if (diff > d.worst) d.worst = diff, d.where = i;
  }
  d.mean_energy = want.empty() ? 0 : energy / double(want.size());
  return d;
}

// The tag is the last 128 bytes: "TAG" without its terminator, then 125 filler characters. It
// tests that a decoder does not take trailing bytes for audio.
std::vector<uint8_t> with_id3v1_tag(std::vector<uint8_t> stream) {
  std::vector<uint8_t> tag(128, 'x');
  std::copy_n("TAG", 3, tag.begin());
  stream.insert(stream.end(), tag.begin(), tag.end());
  return stream;
}

}  // namespace mpegtest
