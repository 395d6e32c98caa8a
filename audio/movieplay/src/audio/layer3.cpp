// Layer III: side information, the bit reservoir, scale factors, Huffman-coded spectra, requantisation,
// stereo processing, reordering and alias reduction, the hybrid filterbank and frequency inversion.
#include <pthread.h>

#include <cmath>
#include <cstring>

#include "mpeg_audio.h"

namespace {

// Read-only lookup data shared by all decoders; it is filled once by build_layer3_tables and must
// be ready before any Layer III frame is decoded.
struct Layer3Tables {
  float pow43[8192];  // i^(4/3)
  float gain[640];  // 2^((q - 512) / 4)
  float rat_1[16][2];  // intensity ratios, MPEG-1
  float rat_2[2][64][2];  // intensity ratios, lower sampling frequencies
  float cs[8], ca[8];  // alias butterflies
  float win[4][36];  // windows by block type (2: the short window in its first 12)
  float cos36[36][18];  // long IMDCT
  float cos12[12][6];  // short IMDCT
};

Layer3Tables t3;
// Guards t3, so that decoders starting on several threads build it once and none goes on before it
// is complete.
pthread_once_t t3_once = PTHREAD_ONCE_INIT;

void build_layer3_tables() {
  for (int i = 0; i < 8192; ++i) t3.pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
  for (int q = 0; q < 640; ++q) t3.gain[q] = float(std::exp2((q - 512) / 4.0));
  // tan(i pi / 12); position 6 is the infinite ratio, position 9 would divide by zero.
  static constexpr double kTan12[16] = {
      0,           0.26794919, 0.57735027,  1.0,         1.73205081, 3.73205081, 9.9999999e10, -3.73205081,
      -1.73205081, -1.01,      -0.57735027, -0.26794919, 0,          0.26794919, 0.57735027,   1.0};
  // Entry 0 is the left factor r / (1 + r), entry 1 the right 1 / (1 + r), so they add up to 1:
  // position 3 (r = 1) gives 0.5 each, position 0 puts all the sound on the right.
  for (int i = 0; i < 16; ++i) {
    t3.rat_1[i][0] = float(kTan12[i] / (1.0 + kTan12[i]));
    t3.rat_1[i][1] = float(1.0 / (1.0 + kTan12[i]));
  }
  for (int k = 0; k < 2; ++k) {
    const double a = k == 0 ? 0.840896415256 : 0.707106781188;
    t3.rat_2[k][0][0] = t3.rat_2[k][0][1] = 1.0f;
    // Odd positions attenuate the left channel, even ones the right, by a growing power of a. With
    // a = 0.7071, position 3 gives left 0.7071^2 = 0.5 and right 1.
    for (int i = 1; i < 64; ++i) {
      t3.rat_2[k][i][0] = (i & 1) ? float(std::pow(a, (i + 1) / 2)) : 1.0f;
      t3.rat_2[k][i][1] = (i & 1) ? 1.0f : float(std::pow(a, i / 2));
    }
  }
  static constexpr double kCi[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; ++i) {
    // This makes cs^2 + ca^2 = 1, so each butterfly is a plain rotation and keeps the energy of
    // its pair.
    const double c = 1.0 / std::sqrt(1.0 + kCi[i] * kCi[i]);
    t3.cs[i] = float(c);
    t3.ca[i] = float(kCi[i] * c);
  }
  for (int i = 0; i < 36; ++i) {
    const double long_w = std::sin(M_PI / 36 * (i + 0.5));
    t3.win[0][i] = float(long_w);
    // The start window rises as a long one, stays flat for six samples, falls as a short one and
    // ends in zeros; type 3 is its mirror image. Their slopes match the neighbouring blocks, which
    // the overlap-add needs to cancel aliasing.
    t3.win[1][i] = float(i < 18 ? long_w : i < 24 ? 1.0 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0.0);
    t3.win[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : long_w);
    t3.win[2][i] = i < 12 ? float(std::sin(M_PI / 12 * (i + 0.5))) : 0.0f;
    for (int k = 0; k < 18; ++k) t3.cos36[i][k] = float(std::cos(M_PI / 72 * (2 * i + 1 + 18) * (2 * k + 1)));
  }
  for (int i = 0; i < 12; ++i)
    for (int k = 0; k < 6; ++k) t3.cos12[i][k] = float(std::cos(M_PI / 24 * (2 * i + 1 + 6) * (2 * k + 1)));
}

// x^(4/3) with the sign of x; magnitudes past the table are raised directly.
inline float pow43(int x) {
  // An escape can reach 15 + 8191 = 8206, just past the table's last index of 8191, hence the
  // direct path.
  const int m = x < 0 ? -x : x;
  const float v = m < 8192 ? t3.pow43[m] : float(std::pow(double(m), 4.0 / 3.0));
  return x < 0 ? -v : v;
}

// Takes an exponent in quarter powers of two, so 0 gives 1 and -4 gives 0.5; it is clamped to -512
// to 127 to stay inside the table.
inline float gain_of(int q) {
  q += 512;
  return t3.gain[q < 0 ? 0 : q > 639 ? 639 : q];
}

}  // namespace

// Returns the next 32 bits, first bit highest, without moving the read position. Each index is
// masked because the buffer is a ring of 4096 bytes.
uint32_t Mpegbitwindow::peek32() const {
  const int at = read_bit >> 3;
  uint32_t w = uint32_t(buffer[at & 4095]) << 24 | uint32_t(buffer[(at + 1) & 4095]) << 16 |
               uint32_t(buffer[(at + 2) & 4095]) << 8 | buffer[(at + 3) & 4095];
  const uint32_t fifth = buffer[(at + 4) & 4095];
  // Inside a byte, four bytes are not enough: at shift 3 the top 3 bits drop out and the fifth
  // byte's upper 3 bits fill the bottom.
  const int shift = read_bit & 7;
  return shift == 0 ? w : w << shift | fifth >> (8 - shift);
}

int Mpegbitwindow::getbits(int bits) {
  // Zero-width fields do occur, for instance scale factors of length 0, and the shift by 32 they
  // would need below is undefined.
  if (bits == 0) return 0;
  const uint32_t w = peek32();
  read_bit += bits;
  return int(w >> (32 - bits));
}

// Resets everything carried from one frame to the next: the reservoir, the overlap halves and the
// scale factors. With main_start and write_pos both 0, a first frame that points back into earlier
// data finds none.
void MPEGaudio::layer3initialize() noexcept {
  pthread_once(&t3_once, build_layer3_tables);
  main_start = 0;
  prev_block_index = 0;
  std::memset(prev_block, 0, sizeof prev_block);
  std::memset(scale_factors, 0, sizeof scale_factors);
  std::memset(&side_info, 0, sizeof side_info);
  bit_window.write_pos = 0;
  bit_window.read_bit = 0;
}

// Reads from the frame itself, not from the reservoir, and in stream order, so even unused fields
// must be read to keep the position right. Returns false when a forbidden block type was replaced;
// the fields are filled either way.
bool MPEGaudio::layer3getsideinfo() noexcept {
  const int channels = in_stereo ? 2 : 1;
  const int granules = version == 0 ? 2 : 1;
  Layer3SideInfo &si = side_info;
  if (version == 0) {
    si.main_data_begin = getbits(9);
    si.private_bits = getbits(channels == 1 ? 5 : 3);
    for (int ch = 0; ch < channels; ++ch)
      for (int i = 0; i < 4; ++i) si.ch[ch].scfsi[i] = getbit();
  } else {
    si.main_data_begin = getbits(8);
    si.private_bits = getbits(channels == 1 ? 1 : 2);
  }
  bool ok = true;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      Layer3GranuleInfo &g = si.ch[ch].gr[gr];
      g.part2_3_length = getbits(12);
      g.big_values = getbits(9);
      g.global_gain = getbits(8);
      g.scalefac_compress = getbits(version == 0 ? 4 : 9);
      g.window_switching_flag = getbit();
      if (g.window_switching_flag) {
        g.block_type = getbits(2);
        g.mixed_block_flag = getbit();
        g.table_select[0] = getbits(5);
        g.table_select[1] = getbits(5);
        g.table_select[2] = 0;
        for (int w = 0; w < 3; ++w) g.subblock_gain[w] = getbits(3);
        // Block type 0 with window switching is forbidden: decoded as a start block.
        if (g.block_type == 0) {
          g.block_type = 1;
          ok = false;
        }
        g.region0_count = g.block_type == 2 && !g.mixed_block_flag ? 8 : 7;
        // The two counts always add up to 20, which makes region 1 end at band 22, the end of the
        // spectrum. Region 2 is then empty and its table 0 is a mere filler.
        g.region1_count = 20 - g.region0_count;
      } else {
        for (int r = 0; r < 3; ++r) g.table_select[r] = getbits(5);
        g.region0_count = getbits(4);
        g.region1_count = getbits(3);
        g.block_type = 0;
        g.mixed_block_flag = 0;
        g.subblock_gain[0] = g.subblock_gain[1] = g.subblock_gain[2] = 0;
      }
      g.preflag = version == 0 ? getbit() : 0;
      g.scalefac_scale = getbit();
      g.count1table_select = getbit();
      g.short_blocks = g.window_switching_flag && g.block_type == 2;
    }
  return ok;
}

// MPEG-1 scale factors, read from the reservoir at the start of a granule's part. They stay in
// scale_factors, because the second granule may reuse those of the first.
void MPEGaudio::layer3getscalefactors(int ch, int gr) noexcept {
  const Layer3GranuleInfo &g = side_info.ch[ch].gr[gr];
  Layer3ScaleFactors &sf = scale_factors[ch];
  Mpegbitwindow &bw = bit_window;
  const int slen1 = mpegtab::kSlen[g.scalefac_compress], slen2 = mpegtab::kSlen[16 + g.scalefac_compress];
  if (g.short_blocks) {
    int band = 0;
    // A mixed block has 8 long bands for its lowest 36 lines, in place of short bands 0 to 2.
    if (g.mixed_block_flag) {
      for (int b = 0; b < 8; ++b) sf.l[b] = bw.getbits(slen1);
      band = 3;
    }
    for (; band < 6; ++band)
      for (int w = 0; w < 3; ++w) sf.s[w][band] = bw.getbits(slen1);
    for (; band < 12; ++band)
      for (int w = 0; w < 3; ++w) sf.s[w][band] = bw.getbits(slen2);
    // The top band has no scale factor in the stream; zero leaves it at the granule's gain.
    for (int w = 0; w < 3; ++w) sf.s[w][12] = 0;
    return;
  }
  static constexpr int kGroup[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    // With scfsi set nothing is sent, and the values granule 0 left in sf.l stay in force.
    if (gr == 1 && side_info.ch[ch].scfsi[group]) continue;
    for (int b = kGroup[group]; b < kGroup[group + 1]; ++b) sf.l[b] = bw.getbits(group < 2 ? slen1 : slen2);
  }
  sf.l[21] = sf.l[22] = 0;
}

// Scale factors at the lower sampling frequencies: scalefac_compress yields four bit lengths, one
// for each partition of bands. Also sets preflag, so it must run before layer3dequantizesample.
void MPEGaudio::layer3getscalefactors_2(int ch) noexcept {
  Layer3GranuleInfo &g = side_info.ch[ch].gr[0];
  Layer3ScaleFactors &sf = scale_factors[ch];
  const bool intensity_right = ch == 1 && mode == 1 && (mode_extension & 1);
  const int c = intensity_right ? g.scalefac_compress >> 1 : g.scalefac_compress;
  // Classes 0 to 2 serve ordinary channels, 3 to 5 the right channel of an intensity pair; the
  // search stops at the last class whose first value does not exceed c.
  int cls = intensity_right ? 3 : 0;
  while (cls < (intensity_right ? 5 : 2) && c >= mpegtab::kLsfSlenRule[(cls + 1) * 6]) ++cls;
  const int16_t *rule = mpegtab::kLsfSlenRule + cls * 6;
  int x = c - rule[0];
  int slen[4];
  // The lengths are digits of x in a mixed radix, taken off from the last partition to the first;
  // what is left over is the first length.
  for (int p = 3; p >= 0; --p) {
    slen[p] = p == 0 ? x : x % rule[1 + p];
    x /= rule[1 + p];
  }
  g.preflag = rule[5];
  const int kind = !g.short_blocks ? 0 : g.mixed_block_flag ? 2 : 1;
  // The values are read flat and dealt out to bands afterwards, because partition limits follow
  // the block kind; entries not read stay zero.
  int values[45] = {};
  int n = 0;
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < mpegtab::kLsfPartitionFlat[(cls * 3 + kind) * 4 + p]; ++k)
      values[n++] = bit_window.getbits(slen[p]);
  if (kind == 0) {
    for (int b = 0; b < 21; ++b) sf.l[b] = values[b];
    sf.l[21] = sf.l[22] = 0;
    return;
  }
  int at = 0, band = 0;
  // Here the long part of a mixed block has 6 bands, not the 8 of MPEG-1.
  if (kind == 2) {
    for (int b = 0; b < 6; ++b) sf.l[b] = values[at++];
    band = 3;
  }
  for (; band < 12; ++band)
    for (int w = 0; w < 3; ++w) sf.s[w][band] = values[at++];
  for (int w = 0; w < 3; ++w) sf.s[w][12] = 0;
}

// Decodes one granule's 576 quantised values: pairs from up to three regions, then quadruples of
// -1, 0 or 1, then zeros. Relies on part2_start, which the caller sets before the scale factors
// are read.
void MPEGaudio::layer3huffmandecode(int ch, int gr, int out[576]) noexcept {
  const Layer3GranuleInfo &g = side_info.ch[ch].gr[gr];
  Mpegbitwindow &bw = bit_window;
  // part2_3_length counts the scale factors too, so the end is measured from where they began.
  const int end = part2_start + g.part2_3_length;
  const int16_t *l = mpegtab::sfb_long(version, sampling_frequency);
  int big = g.big_values * 2;
  // The 9-bit field can ask for 1022 lines, but out holds 576.
  if (big > 576) big = 576;
  int bound1, bound2;
  if (g.short_blocks) {
    bound1 = 36;
    bound2 = 576;
  } else {
    // The counts are stored less one: region0_count 7 and region1_count 13 end the regions at
    // bands 8 and 22. Larger sums are held at 22, the last band edge.
    const int r1 = g.region0_count + 1, r2 = g.region0_count + g.region1_count + 2;
    bound1 = l[r1 < 22 ? r1 : 22];
    bound2 = l[r2 < 22 ? r2 : 22];
  }
  if (bound1 > big) bound1 = big;
  if (bound2 > big) bound2 = big;
  int i = 0;
  for (int region = 0; region < 3; ++region) {
    const int stop = region == 0 ? bound1 : region == 1 ? bound2 : big;
    const mpegtab::HuffTable &h = mpegtab::kHuffman[g.table_select[region]];
    // A table without entries takes no bits from the stream; its region is all zeros.
    if (h.vlc.entries == nullptr) {
      for (; i < stop; ++i) out[i] = 0;
      continue;
    }
    for (; i < stop; i += 2) {
      const mpegtab::VlcHit hit = mpegtab::vlc_lookup(h.vlc, bw.peek32());
      // Bits that match no code give length 0; skipping one bit keeps the reader moving through
      // damaged data.
      bw.read_bit += hit.length != 0 ? hit.length : 1;
      int x = hit.value >> 4, y = hit.value & 15;
      // 15 is the escape in tables with linbits, and the extra bits are added to it. Extra bits
      // and sign of x come before those of y, so this order is fixed.
      if (h.linbits != 0 && x == 15) x += bw.getbits(h.linbits);
      if (x != 0 && bw.getbit()) x = -x;
      if (h.linbits != 0 && y == 15) y += bw.getbits(h.linbits);
      if (y != 0 && bw.getbit()) y = -y;
      out[i] = x;
      out[i + 1] = y;
    }
  }
  const mpegtab::HuffTable &q = mpegtab::kHuffman[32 + g.count1table_select];
  while (bw.read_bit < end && i < 576) {
    const mpegtab::VlcHit hit = mpegtab::vlc_lookup(q.vlc, bw.peek32());
    bw.read_bit += hit.length != 0 ? hit.length : 1;
    int v[4];
    for (int k = 0; k < 4; ++k) {
      // The highest bit is the first line: 1010 gives 1, 0, 1, 0, with a sign bit read after the
      // first and the third.
      v[k] = (hit.value >> (3 - k)) & 1;
      if (v[k] && bw.getbit()) v[k] = -1;
    }
    for (int k = 0; k < 4 && i < 576; ++k) out[i++] = v[k];
  }
  for (; i < 576; ++i) out[i] = 0;
  // The next part starts at the declared end, whether the codes stopped short of it, as with
  // stuffing bits, or ran over it.
  bw.read_bit = end;
}

// Turns each value x into sign(x) |x|^(4/3) times its band's gain. Short bands stay in stream
// order, window after window, which the stereo step expects.
void MPEGaudio::layer3dequantizesample(int ch, int gr, const int in[576], float out[576]) noexcept {
  const Layer3GranuleInfo &g = side_info.ch[ch].gr[gr];
  const Layer3ScaleFactors &sf = scale_factors[ch];
  const int16_t *l = mpegtab::sfb_long(version, sampling_frequency);
  const int16_t *s = mpegtab::sfb_short(version, sampling_frequency);
  const int shift = 1 + g.scalefac_scale;  // quarter steps per scale-factor step, halved
  // Exponents count quarter powers of two, with a global_gain of 210 meaning a gain of 1.
  const int base = g.global_gain - 210;
  // Long bands cover everything of a long block and the first 36 lines of a mixed one.
  const int long_end = !g.short_blocks ? 576 : g.mixed_block_flag ? 36 : 0;
  for (int band = 0; band < 22 && l[band] < long_end; ++band) {
    // At scalefac_scale 0 a step is two quarters, a factor of 2^-0.5. With global_gain 210, scale
    // factor 2 and no preflag, q = -4, so a value of 8 becomes 16 * 0.5 = 8.
    const int q = base - 2 * shift * (sf.l[band] + (g.preflag ? mpegtab::kPretab[band] : 0));
    const float f = gain_of(q);
    const int to = l[band + 1] < long_end ? l[band + 1] : long_end;
    for (int i = l[band]; i < to; ++i) out[i] = in[i] ? f * pow43(in[i]) : 0.0f;
  }
  if (long_end == 576) return;
  int band = g.mixed_block_flag ? 3 : 0;
  for (; band < 13; ++band) {
    const int width = s[band + 1] - s[band];
    for (int w = 0; w < 3; ++w) {
      // One subblock_gain step is 8 quarters, so it divides that window by 4.
      const int q = base - 8 * g.subblock_gain[w] - 2 * shift * sf.s[w][band];
      const float f = gain_of(q);
      const int from = 3 * s[band] + w * width;
      for (int k = 0; k < width; ++k) out[from + k] = in[from + k] ? f * pow43(in[from + k]) : 0.0f;
    }
  }
}

// Undoes joint stereo in place once both channels are dequantised. It must run before the
// reordering, because it finds short bands by their window-after-window layout.
void MPEGaudio::layer3fixtostereo(int gr, float xr[2][576]) noexcept {
  if (mode != 1) return;
  const bool ms = mode_extension & 2, intensity = mode_extension & 1;
  constexpr float k = 0.7071068f;
  if (!intensity) {
    if (ms)
      for (int i = 0; i < 576; ++i) {
        // The channels carry sum and difference; scaling by 1/sqrt(2) restores left and right at
        // their original level.
        const float a = xr[0][i], b = xr[1][i];
        xr[0][i] = (a + b) * k;
        xr[1][i] = (a - b) * k;
      }
    return;
  }
  const Layer3GranuleInfo &g = side_info.ch[1].gr[gr];
  const Layer3ScaleFactors &sf = scale_factors[1];
  const int16_t *l = mpegtab::sfb_long(version, sampling_frequency);
  const int16_t *s = mpegtab::sfb_short(version, sampling_frequency);
  uint8_t is_pos[576];
  // 7 marks a line without intensity position; such lines get middle/side decoding or stay as they
  // are.
  std::memset(is_pos, 7, sizeof is_pos);
  auto position = [&](int p) { return p < 0 ? 0 : p > 63 ? 63 : p; };
  if (!g.short_blocks) {
    int top = 575;
    while (top > 0 && xr[1][top] == 0.0f) --top;
    int band = 0;
    while (band < 22 && l[band] <= top) ++band;
    // Above the right channel's last nonzero line, its scale factors are no gains but the stereo
    // positions of those bands.
    for (int b = band; b < 21; ++b)
      for (int i = l[b]; i < l[b + 1]; ++i) is_pos[i] = uint8_t(position(sf.l[b]));
    // Band 21 has no scale factor of its own and takes the position of band 20.
    const int last = band <= 20 ? position(sf.l[20]) : 7;
    for (int i = l[21] > l[band] ? l[21] : l[band]; i < 576 && band <= 21; ++i) is_pos[i] = uint8_t(last);
  } else {
    const int first = g.mixed_block_flag ? 3 : 0;
    bool any_high = false;
    // Each window has its own highest nonzero band, so intensity may start at a different band in
    // each of the three.
    for (int w = 0; w < 3; ++w) {
      int band = 12;
      for (; band >= first; --band) {
        const int width = s[band + 1] - s[band];
        const int from = 3 * s[band] + w * width;
        bool nonzero = false;
        for (int k = 0; k < width; ++k) nonzero |= xr[1][from + k] != 0.0f;
        if (nonzero) break;
      }
      if (band >= first) any_high = true;
      const int start = band >= first ? band + 1 : first;
      for (int b = start; b < 13; ++b) {
        const int width = s[b + 1] - s[b];
        const int from = 3 * s[b] + w * width;
        const int p = b < 12 ? position(sf.s[w][b]) : position(sf.s[w][11]);
        for (int k = 0; k < width; ++k) is_pos[from + k] = uint8_t(p);
      }
    }
    // Intensity reaches down into the long bands of a mixed block only when the right channel is
    // zero in every short band.
    if (g.mixed_block_flag && !any_high) {
      int top = 35;
      while (top > 0 && xr[1][top] == 0.0f) --top;
      int band = 0;
      while (band < 8 && l[band] <= top) ++band;
      for (int b = band; b < 8 && l[b] < 36; ++b)
        for (int i = l[b]; i < l[b + 1] && i < 36; ++i) is_pos[i] = uint8_t(position(sf.l[b]));
    }
  }
  const float(*ratio)[2] = version == 0 ? t3.rat_1 : t3.rat_2[side_info.ch[0].gr[gr].scalefac_compress & 1];
  for (int i = 0; i < 576; ++i) {
    const int p = is_pos[i];
    // The MPEG-1 ratio table has just 16 rows, so higher positions must not index it.
    if (p != 7 && (version == 1 || p < 16)) {
      const float a = xr[0][i];
      xr[0][i] = a * ratio[p][0];
      xr[1][i] = a * ratio[p][1];
    } else if (ms) {
      const float a = xr[0][i], b = xr[1][i];
      xr[0][i] = (a + b) * k;
      xr[1][i] = (a - b) * k;
    }
  }
}

// Brings the lines into the order the hybrid filterbank reads, then reduces the aliasing between
// neighbouring subbands.
void MPEGaudio::layer3reorderandantialias(int ch, int gr, const float in[576], float out[576]) noexcept {
  const Layer3GranuleInfo &g = side_info.ch[ch].gr[gr];
  if (g.short_blocks) {
    const int16_t *s = mpegtab::sfb_short(version, sampling_frequency);
    int band = 0;
    if (g.mixed_block_flag) {
      std::memcpy(out, in, 36 * sizeof(float));
      band = 3;
    }
    for (; band < 13; ++band) {
      // Interleaves the windows so that each frequency's three lines lie together: in a band of
      // width 4, input offset 4, the first line of window 1, moves to offset 1.
      const int start = s[band], width = s[band + 1] - s[band];
      for (int k = 0; k < width; ++k)
        for (int j = 0; j < 3; ++j) out[3 * start + 3 * k + j] = in[3 * start + j * width + k];
    }
    if (!g.mixed_block_flag) return;
  } else {
    std::memcpy(out, in, 576 * sizeof(float));
  }
  // Butterflies belong between long-block subbands only: all 31 boundaries of a long block, but
  // just the first of a mixed one, whose two lowest subbands are long.
  const int boundaries = g.short_blocks ? 1 : 31;
  for (int sb = 1; sb <= boundaries; ++sb)
    for (int i = 0; i < 8; ++i) {
      // Both values are saved first, as each result needs the two old ones.
      const float a = out[18 * sb - 1 - i], b = out[18 * sb + i];
      out[18 * sb - 1 - i] = a * t3.cs[i] - b * t3.ca[i];
      out[18 * sb + i] = b * t3.cs[i] + a * t3.ca[i];
    }
}

// Inverse transform of each subband's 18 lines into 36 windowed samples: the first half is added
// to the tail of the previous granule and put out, the second half is kept for the next.
void MPEGaudio::layer3hybrid(int ch, int gr, const float in[576], float out[18][32]) noexcept {
  const Layer3GranuleInfo &g = side_info.ch[ch].gr[gr];
  // The two overlap buffers swap roles when the caller flips prev_block_index, which must happen
  // once before each granule.
  const float(*prev)[18] = prev_block[ch][prev_block_index ^ 1];
  float(*next)[18] = prev_block[ch][prev_block_index];
  const int subbands = half_rate ? 16 : 32;
  for (int sb = 0; sb < 32; ++sb) {
    const float *x = in + 18 * sb;
    // In the two lowest subbands a mixed block uses the normal long window.
    const int type = sb < 2 && g.mixed_block_flag ? 0 : g.block_type;
    bool silent = sb >= subbands;
    if (!silent) {
      silent = true;
      for (int k = 0; k < 18; ++k) silent &= x[k] == 0.0f;
    }
    float z[36];
    // A silent subband skips the transform but still goes through the overlap below, so that the
    // previous tail is played and cleared.
    if (silent) {
      std::memset(z, 0, sizeof z);
    } else if (type == 2 && g.short_blocks) {
      std::memset(z, 0, sizeof z);
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 12; ++i) {
          float sum = 0.0f;
          for (int k = 0; k < 6; ++k) sum += x[3 * k + j] * t3.cos12[i][k];
          // The three short windows start at 6, 12 and 18 and overlap by half; samples 0 to 5 and
          // 30 to 35 stay zero.
          z[6 + 6 * j + i] += sum * t3.win[2][i];
        }
    } else {
      const float *w = t3.win[type == 2 ? 0 : type];
      for (int i = 0; i < 36; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < 18; ++k) sum += x[k] * t3.cos36[i][k];
        z[i] = sum * w[i];
      }
    }
    for (int i = 0; i < 18; ++i) {
      out[i][sb] = z[i] + prev[sb][i];
      next[sb][i] = z[18 + i];
    }
  }
  // Frequency inversion.
  for (int slot = 1; slot < 18; slot += 2)
    for (int sb = 1; sb < 32; sb += 2) out[slot][sb] = -out[slot][sb];
}

// Side information comes from the frame, but scale factors and spectra come from the reservoir,
// where this frame's data may start inside earlier frames.
void MPEGaudio::extractlayer3() noexcept {
  const int channels = in_stereo ? 2 : 1;
  const int granules = version == 0 ? 2 : 1;
  layer3getsideinfo();
  // The main data join the reservoir; this frame's begin main_data_begin bytes before them.
  Mpegbitwindow &bw = bit_window;
  // Taken before the bytes are added, since main_data_begin counts back from this point.
  const int frame_start = bw.write_pos;
  const int from = bit_pos >> 3;
  for (int i = 0; i < main_slots; ++i) bw.put(from + i < kFrameBufSize ? frame_buf[from + i] : 0);
  // main_start is the oldest byte the window still holds, so `held` counts the bytes before this frame.
  const int held = frame_start - main_start;
  // The second test is needed because held was counted before this frame's bytes went in: with 400
  // new ones, at most 3696 older bytes survive in the ring. The new bytes stay in the window, so
  // later frames can still use them.
  if (side_info.main_data_begin > held || side_info.main_data_begin > 4096 - main_slots) {
    emit_silence();
    rebase_window();
    return;
  }
  bw.read_bit = (frame_start - side_info.main_data_begin) * 8;
  for (int gr = 0; gr < granules; ++gr) {
    int is[576];
    float xr[2][576];
    for (int ch = 0; ch < channels; ++ch) {
      // Must be noted before the scale factors are read, as the Huffman decoder derives the end of
      // the part from it.
      part2_start = bw.read_bit;
      if (version == 0) layer3getscalefactors(ch, gr);
      else layer3getscalefactors_2(ch);
      layer3huffmandecode(ch, gr, is);
      layer3dequantizesample(ch, gr, is, xr[ch]);
    }
    if (channels == 2) layer3fixtostereo(gr, xr);
    // Flipped once per granule, outside the channel loop, because both channels share the index.
    prev_block_index ^= 1;
    float hybrid[2][18][32];
    for (int ch = 0; ch < (out_stereo ? 2 : 1); ++ch) {
      float ordered[576];
      layer3reorderandantialias(ch, gr, xr[ch], ordered);
      layer3hybrid(ch, gr, ordered, hybrid[ch]);
    }
    // With mono output the left channel's samples are passed for both arguments.
    for (int slot = 0; slot < 18; ++slot) subbandsynthesis(hybrid[0][slot], hybrid[out_stereo ? 1 : 0][slot]);
  }
  rebase_window();
}

// Keeps the reservoir's byte counts small: both move back by whole windows together.
void MPEGaudio::rebase_window() noexcept {
  Mpegbitwindow &bw = bit_window;
  // Moving by 4096 keeps every ring index, taken modulo 4096, on the same byte: write_pos 8300
  // becomes 4204, and both map to 108.
  while (bw.write_pos >= 8192) {
    bw.write_pos -= 4096;
    bw.read_bit -= 4096 * 8;
    main_start -= 4096;
  }
  // Older bytes have been overwritten, so the next frame must not count them as held.
  if (main_start < bw.write_pos - 4096) main_start = bw.write_pos - 4096;
}
