// Layer III: side information, scale factors, Huffman-coded spectra, requantisation, middle/side and
// intensity stereo, reordering, alias reduction, the hybrid filterbank (IMDCT with overlap-add) and
// frequency inversion, then the polyphase synthesis.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "decoderhub.h"
#include "layerdec_internal.h"
#include "mpeg_audio_tables.h"

namespace {

constexpr MP3BandInfo band_row(int index) {
  MP3BandInfo b{};
  const int16_t *l = mpegtab::kSfbLongFlat + 23 * index, *s = mpegtab::kSfbShortFlat + 14 * index;
  for (int i = 0; i < 23; ++i) b.long_starts[i] = l[i];
  for (int i = 0; i < 22; ++i) b.long_widths[i] = int16_t(l[i + 1] - l[i]);
  for (int i = 0; i < 14; ++i) b.short_starts[i] = int16_t(3 * s[i]);
  for (int i = 0; i < 13; ++i) b.short_widths[i] = int16_t(s[i + 1] - s[i]);
  return b;
}

}  // namespace

extern "C" {
// By sampling_frequency index, which is also the generated tables' [version][rate index].
const MP3BandInfo bandInfo[9] = {band_row(0), band_row(1), band_row(2), band_row(3), band_row(4),
                                 band_row(5), band_row(6), band_row(7), band_row(8)};
int longLimit[9][23], shortLimit[9][14];
float gain_powers[378];
float powers43[8207];
float alias_cs[8], alias_ca[8];
float is_ratios[2][7][2];
float lsf_is_ratios[2][2][16][2];
float imdct_windows[4][36], odd_windows[4][36];
uint16_t lsf_slen_codes[2][512];
unsigned char sfb_counts[3][6][4];
int preemphasis[22];
}

namespace layerdec {
namespace {

constexpr int kLines = 576;
constexpr int kMaxValue = 8206;  // 15 plus 13 linbits, the last entry of powers43
constexpr int kLastGain = 377;

// The transforms x_i = sum over k of X_k cos((2k + 1) t_i), with t_i = (2i + 19) pi / 72 (36 outputs of 18)
// or (2i + 7) pi / 24 (12 of 6): times 2 cos t_i such a sum is the sum over m of (X_m + X_(m-1)) cos(2m t_i),
// a DCT-III at shifted points, which its even and odd coefficients split into two transforms of 9 (3)
// points. The windows carry the 0.5 / cos t_i back.
float dct9_even[9][9], dct9_odd[9][9], dct3_even[3][3], dct3_odd[3][3];

struct Granule {
  int part2_3_length;
  int big_values;
  int global_gain;
  int scalefac_compress;
  int block_type;
  bool mixed;
  int table_select[3];
  int subblock_gain[3];
  int region1_start, region2_start;  // in lines
  bool preflag;
  int scalefac_scale;
  int count1_table;
};

struct ScaleFactors {
  int l[22];
  int s[13][3];
};

bool read_granule(Granule &g, const MP3Frame *fr) {
  g.part2_3_length = int(getbits(12));
  g.big_values = int(getbits(9));
  if (g.big_values > 288) g.big_values = 288;
  g.global_gain = int(getbits(8));
  g.scalefac_compress = int(getbits(fr->lsf ? 9 : 4));
  const int16_t *bands = bandInfo[fr->sampling_frequency].long_starts;
  if (get1bit()) {
    g.block_type = int(getbits(2));
    g.mixed = get1bit() != 0;
    g.table_select[0] = int(getbits(5));
    g.table_select[1] = int(getbits(5));
    g.table_select[2] = 0;
    for (int &s : g.subblock_gain) s = int(getbits(3));
    if (g.block_type == 0) {
      __Tone_SetError("LAYERDEC: Blocktype == 0 and window-switching == 1 not allowed.");
      return false;
    }
    if (g.block_type != 2) g.mixed = false;
    g.region1_start = g.block_type == 2 ? 36 : bands[8];
    g.region2_start = kLines;
  } else {
    for (int &t : g.table_select) t = int(getbits(5));
    const int r0 = int(getbits(4)), r1 = int(getbits(3));
    g.region1_start = bands[r0 + 1];
    g.region2_start = bands[r0 + r1 + 2 < 22 ? r0 + r1 + 2 : 22];
    g.block_type = 0;
    g.mixed = false;
    for (int &s : g.subblock_gain) s = 0;
  }
  g.preflag = fr->lsf ? false : get1bit() != 0;
  g.scalefac_scale = int(get1bit());
  g.count1_table = int(get1bit());
  return true;
}

// MPEG-1 scale factors; granule 1 may reuse granule 0's long-block groups (scfsi). Returns the bits read.
int read_scale_factors_mpeg1(ScaleFactors &sf, const Granule &g, int scfsi, int granule) {
  const int slen1 = mpegtab::kSlen[g.scalefac_compress], slen2 = mpegtab::kSlen[16 + g.scalefac_compress];
  int bits = 0;
  auto read = [&](int width) {
    bits += width;
    return int(getbits(width));
  };
  if (g.block_type == 2) {
    int band = 0;
    if (g.mixed) {
      for (int b = 0; b < 8; ++b) sf.l[b] = read(slen1);
      band = 3;
    }
    for (int b = band; b < 12; ++b)
      for (int w = 0; w < 3; ++w) sf.s[b][w] = read(b < 6 ? slen1 : slen2);
    for (int w = 0; w < 3; ++w) sf.s[12][w] = 0;
    return bits;
  }
  static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    if (granule == 1 && (scfsi >> (3 - group) & 1)) continue;
    for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b) sf.l[b] = read(group < 2 ? slen1 : slen2);
  }
  sf.l[21] = 0;
  return bits;
}

// Scale factors of the lower sampling frequencies; `intensity_channel` is channel 1 of an intensity
// stereo frame, whose compress value codes other widths. Returns the bits read; `illegal` gets, per scale
// factor in the order read, the largest value of its width (a band without intensity).
int read_scale_factors_lsf(ScaleFactors &sf, Granule &g, bool intensity_channel, int *illegal) {
  const unsigned code = intensity_channel ? lsf_slen_codes[1][g.scalefac_compress >> 1 & 255]
                                          : lsf_slen_codes[0][g.scalefac_compress & 511];
  if (code >> 15) g.preflag = true;
  const int kind = g.block_type != 2 ? 0 : g.mixed ? 2 : 1;
  const unsigned char *counts = sfb_counts[kind][code >> 12 & 7];
  int slen[4];
  for (int part = 0; part < 4; ++part) slen[part] = int(code >> (3 * part) & 7);
  int values[40], n = 0, bits = 0;
  for (int part = 0; part < 4; ++part)
    for (int i = 0; i < counts[part]; ++i) {
      illegal[n] = (1 << slen[part]) - 1;
      values[n++] = slen[part] != 0 ? int(getbits(slen[part])) : 0;
      bits += slen[part];
    }
  int at = 0;
  if (kind == 0) {
    for (int b = 0; b < 21; ++b) sf.l[b] = at < n ? values[at++] : 0;
    sf.l[21] = 0;
  } else {
    int band = 0;
    if (kind == 2) {
      for (int b = 0; b < 6; ++b) sf.l[b] = values[at++];
      band = 3;
    }
    for (int b = band; b < 12; ++b)
      for (int w = 0; w < 3; ++w) sf.s[b][w] = at < n ? values[at++] : 0;
    for (int w = 0; w < 3; ++w) sf.s[12][w] = 0;
  }
  return bits;
}

// Where each coded line goes and its factor: long bands in order, short bands window by window into the
// reordered layout (line 3f + window).
struct LineMap {
  int16_t to[kLines];
  float factor[kLines];
};

// A band's factor: gain_powers at the gain base plus the scale factor shifted by 1 + scalefac_scale; damaged
// scale factors with a small global gain would index past the table and take its last, quietest entry.
inline float gain_of(int index) { return gain_powers[index < kLastGain ? index : kLastGain]; }

void map_lines(LineMap &m, const Granule &g, const ScaleFactors &sf, const MP3Frame *fr, bool ms) {
  const MP3BandInfo &bi = bandInfo[fr->sampling_frequency];
  const int shift = 1 + g.scalefac_scale;
  const int base = 256 - g.global_gain + (ms ? 2 : 0);
  int at = 0;
  int first_short = 0;
  if (g.block_type != 2 || g.mixed) {
    const int long_end = g.block_type != 2 ? kLines : bi.short_starts[3];
    for (int b = 0; b < 22 && bi.long_starts[b] < long_end; ++b) {
      // The long bands of a mixed block are requantised as long blocks, pre-emphasis included.
      const int pre = g.preflag ? preemphasis[b] : 0;
      const float f = gain_of(base + ((sf.l[b] + pre) << shift));
      const int end = bi.long_starts[b + 1] < long_end ? bi.long_starts[b + 1] : long_end;
      for (; at < end; ++at) {
        m.to[at] = int16_t(at);
        m.factor[at] = f;
      }
    }
    first_short = 3;
  }
  if (g.block_type != 2) return;
  for (int b = first_short; b < 13; ++b) {
    const int width = bi.short_widths[b];
    for (int w = 0; w < 3; ++w) {
      const float f = gain_of(base + 8 * g.subblock_gain[w] + (sf.s[b][w] << shift));
      for (int k = 0; k < width && at < kLines; ++k, ++at) {
        m.to[at] = int16_t(bi.short_starts[b] + 3 * k + w);
        m.factor[at] = f;
      }
    }
  }
}

// Decodes the granule's spectrum into xr; false (with the text set) when the codes run past its end.
bool decode_spectrum(float *xr, const Granule &g, const LineMap &m, long end) {
  const int big = 2 * g.big_values;
  int r1 = g.region1_start < big ? g.region1_start : big;
  int r2 = g.region2_start < big ? g.region2_start : big;
  if (r2 < r1) r2 = r1;
  int i = 0;
  for (int region = 0; region < 3; ++region) {
    const int limit = region == 0 ? r1 : region == 1 ? r2 : big;
    const mpegtab::HuffTable &t = mpegtab::kHuffman[g.table_select[region]];
    for (; i < limit; i += 2) {
      int xy[2] = {0, 0};
      if (t.vlc.entries != nullptr) {
        const mpegtab::VlcHit hit = mpegtab::vlc_lookup(t.vlc, peekbits32());
        if (hit.length == 0) break;
        seek_bits(bit_offset() + hit.length);
        xy[0] = hit.value >> 4;
        xy[1] = hit.value & 15;
      }
      for (int k = 0; k < 2; ++k) {
        int v = xy[k];
        if (v == 15 && t.linbits != 0) v += int(getbits(t.linbits));
        float value = 0.0f;
        if (v != 0) {
          value = powers43[v < kMaxValue ? v : kMaxValue] * m.factor[i + k];
          if (get1bit()) value = -value;
        }
        xr[m.to[i + k]] = value;
      }
    }
  }
  if (bit_offset() > end) {
    char text[64];
    snprintf(text, sizeof(text), "LAYERDEC: Can't rewind stream by %ld bits!", bit_offset() - end);
    __Tone_SetError(text);
    for (int k = 0; k < kLines; ++k) xr[k] = 0.0f;
    return false;
  }
  const mpegtab::VlcTable &q = mpegtab::kHuffman[32 + g.count1_table].vlc;
  for (; i + 4 <= kLines && bit_offset() < end; i += 4) {
    const long start = bit_offset();
    const mpegtab::VlcHit hit = mpegtab::vlc_lookup(q, peekbits32());
    if (hit.length == 0) break;
    seek_bits(start + hit.length);
    float v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = 0.0f;
      if (hit.value >> (3 - k) & 1) v[k] = get1bit() ? -m.factor[i + k] : m.factor[i + k];
    }
    // A quadruple that ends past the granule belongs to the next one's bits: it is not taken.
    if (bit_offset() > end) break;
    for (int k = 0; k < 4; ++k) xr[m.to[i + k]] = v[k];
  }
  seek_bits(end);
  return true;
}

// The last band holding a non-zero value, -1 for none: long bands below `bands`, or per short window from
// band `first`.
int last_long_band(const float *xr, const MP3BandInfo &bi, int bands) {
  int last = -1;
  for (int b = 0; b < bands; ++b)
    for (int i = bi.long_starts[b]; i < bi.long_starts[b + 1]; ++i)
      if (xr[i] != 0.0f) last = b;
  return last;
}
int last_short_band(const float *xr, const MP3BandInfo &bi, int w, int first) {
  int last = -1;
  for (int b = first; b < 13; ++b)
    for (int k = 0; k < bi.short_widths[b]; ++k)
      if (xr[bi.short_starts[b] + 3 * k + w] != 0.0f) last = b;
  return last;
}

// The number of subbands that carry values, alias spill included: the limits past the last non-zero band.
int subbands_used(const float *xr, const Granule &g, const MP3BandInfo &bi, int rate) {
  if (g.block_type != 2) return longLimit[rate][last_long_band(xr, bi, 22) + 1];
  // A mixed block always transforms its two long subbands.
  int last_short = g.mixed ? 2 : -1;
  for (int w = 0; w < 3; ++w) {
    const int last = last_short_band(xr, bi, w, g.mixed ? 3 : 0);
    if (last > last_short) last_short = last;
  }
  if (last_short >= 0) return shortLimit[rate][last_short + 1];
  return longLimit[rate][last_long_band(xr, bi, 8) + 1];
}

// The factors of an intensity position for channels 0 and 1, or null for a band coded without intensity:
// position 7 and up in MPEG-1 (7 marks such a band, and the ratio formula has no sensible value above it:
// 1 + tan(9 pi / 12) is 0), and in the lower rates the largest value of the scale factor's width.
const float *position_factors(const MP3Frame *fr, int row, bool ms, int pos, int illegal) {
  if (!fr->lsf) return pos < 7 ? is_ratios[ms][pos] : nullptr;
  return pos < illegal && pos < 16 ? lsf_is_ratios[row][ms][pos] : nullptr;
}

// `right` is channel 1 as decoded, before middle/side: above the band where it ends, channel 0's values
// are shared out by the band's position. `illegal` holds the lower rates' illegal position of each scale
// factor in the order read (null for MPEG-1).
void intensity(float (*xr)[kLines], const float *right, const Granule &g1, const ScaleFactors &sf1, const MP3Frame *fr,
               bool ms, const int *illegal) {
  const MP3BandInfo &bi = bandInfo[fr->sampling_frequency];
  const int row = g1.scalefac_compress & 1;
  auto limit = [&](int n) { return illegal != nullptr ? illegal[n] : 7; };
  auto apply = [&](int from, int to, int step, const float *f) {
    if (f == nullptr) return;
    for (int i = from; i < to; i += step) {
      const float v = xr[0][i];
      xr[0][i] = v * f[0];
      xr[1][i] = v * f[1];
    }
  };
  auto long_bands = [&](int first, int end_band, int last_coded) {
    for (int b = first; b < end_band; ++b) {
      const int sfb = b < last_coded ? b : last_coded;
      apply(bi.long_starts[b], bi.long_starts[b + 1], 1, position_factors(fr, row, ms, sf1.l[sfb], limit(sfb)));
    }
  };
  if (g1.block_type != 2) {
    long_bands(last_long_band(right, bi, 22) + 1, 22, 20);
    return;
  }
  // Short bands by window, band 12 with band 11's position; a mixed block's short bands start at 3 and
  // its scale factors after the six (lower rates) or eight long ones.
  const int first = g1.mixed ? 3 : 0;
  const int long_count = fr->lsf ? 6 : 8;
  bool any_short = false;
  for (int w = 0; w < 3; ++w) {
    const int last = last_short_band(right, bi, w, first);
    any_short = any_short || last >= 0;
    for (int b = last >= first ? last + 1 : first; b < 13; ++b) {
      const int sfb = b < 12 ? b : 11;
      const int n = g1.mixed ? long_count + 3 * (sfb - 3) + w : 3 * sfb + w;
      apply(bi.short_starts[b] + w, bi.short_starts[b] + 3 * bi.short_widths[b], 3,
            position_factors(fr, row, ms, sf1.s[sfb][w], limit(n)));
    }
  }
  // With no short values in channel 1 the long bands of a mixed block may be intensity-coded too.
  if (g1.mixed && !any_short) {
    int end_band = 0;
    while (end_band < 22 && bi.long_starts[end_band] < bi.short_starts[3]) ++end_band;
    long_bands(last_long_band(right, bi, end_band) + 1, end_band, end_band - 1);
  }
}

// Over the boundaries below the last used subband: the limits already count the subband the spill reaches.
void alias_reduce(float *xr, const Granule &g, int maxb) {
  if (g.block_type == 2 && !g.mixed) return;
  const int boundaries = g.block_type == 2 ? 1 : maxb - 1;
  for (int s = 0; s < boundaries; ++s) {
    float *lo = xr + 18 * s + 17, *hi = xr + 18 * (s + 1);
    for (int i = 0; i < 8; ++i) {
      const float u = lo[-i], d = hi[i];
      lo[-i] = u * alias_cs[i] - d * alias_ca[i];
      hi[i] = d * alias_cs[i] + u * alias_ca[i];
    }
  }
}

// y_n = sum over m < 2N of Y_m cos(pi m (2n + 1) / 4N), n < 2N, from the two N-point halves.
template <int N> void split_dct3(const float *Y, const float (&even)[N][N], const float (&odd)[N][N], float *y) {
  for (int n = 0; n < N; ++n) {
    float e = 0.0f, o = 0.0f;
    for (int p = 0; p < N; ++p) {
      e += Y[2 * p] * even[n][p];
      o += Y[2 * p + 1] * odd[n][p];
    }
    y[n] = e + o;
    y[2 * N - 1 - n] = e - o;
  }
}

// 18 coefficients to 36 windowed outputs. Output i is the DCT-III at n = i + 9, which repeats with period
// 36 and mirrors about 17.5.
void imdct36(const float *x, const float *window, float *z) {
  float Y[18], y[18];
  Y[0] = x[0];
  for (int m = 1; m < 18; ++m) Y[m] = x[m] + x[m - 1];
  split_dct3<9>(Y, dct9_even, dct9_odd, y);
  for (int i = 0; i < 36; ++i) {
    const int n = i + 9;
    z[i] = (n < 18 ? y[n] : n < 36 ? y[35 - n] : y[n - 36]) * window[i];
  }
}

// The three short windows of a subband (coefficients 3k + w), each 12 outputs added at 6 + 6w.
void imdct12(const float *x, const float *window, float *z) {
  for (int w = 0; w < 3; ++w) {
    float Y[6], y[6];
    Y[0] = x[w];
    for (int m = 1; m < 6; ++m) Y[m] = x[3 * m + w] + x[3 * (m - 1) + w];
    split_dct3<3>(Y, dct3_even, dct3_odd, y);
    for (int i = 0; i < 12; ++i) {
      const int n = i + 3;
      z[6 + 6 * w + i] += (n < 6 ? y[n] : n < 12 ? y[11 - n] : y[n - 12]) * window[i];
    }
  }
}

// IMDCT, window and overlap-add of the subbands below maxb into time slots out[t][sb]; odd subbands take
// the odd windows, whose negated odd entries invert their frequencies, in the output and in the overlap
// kept. The subbands above give the previous overlap alone. The overlap is read from one half and the
// next one written to the other.
void hybrid(const float *xr, const float *overlap_in, float *overlap_out, const Granule &g, int maxb,
            float (*out)[32]) {
  for (int sbn = 0; sbn < 32; ++sbn) {
    float z[36] = {};
    const int type = g.mixed && sbn < 2 ? 0 : g.block_type;
    const float *window = (sbn & 1 ? odd_windows : imdct_windows)[type];
    if (sbn < maxb && type == 2) imdct12(xr + 18 * sbn, window, z);
    else if (sbn < maxb) imdct36(xr + 18 * sbn, window, z);
    const float *ov = overlap_in + 18 * sbn;
    float *next = overlap_out + 18 * sbn;
    for (int t = 0; t < 18; ++t) {
      out[t][sbn] = z[t] + ov[t];
      next[t] = z[18 + t];
    }
  }
}

}  // namespace

void init_layer3(int subband_limit) {
  for (int i = 0; i < 378; ++i) gain_powers[i] = float(std::exp2(-0.25 * (i - 46)));
  for (int r = 0; r < 9; ++r) {
    for (int i = 0; i < 23; ++i) {
      const int v = (bandInfo[r].long_starts[i] - 1 + 8) / 18 + 1;
      longLimit[r][i] = v < subband_limit ? v : subband_limit;
    }
    for (int i = 0; i < 14; ++i) {
      const int v = (bandInfo[r].short_starts[i] - 1) / 18 + 1;
      shortLimit[r][i] = v < subband_limit ? v : subband_limit;
    }
  }
  for (int i = 0; i <= kMaxValue; ++i) powers43[i] = float(std::pow(double(i), 4.0 / 3.0));
  for (int n = 0; n < 9; ++n)
    for (int p = 0; p < 9; ++p) {
      dct9_even[n][p] = float(std::cos(M_PI * (2 * p) * (2 * n + 1) / 36));
      dct9_odd[n][p] = float(std::cos(M_PI * (2 * p + 1) * (2 * n + 1) / 36));
    }
  for (int n = 0; n < 3; ++n)
    for (int p = 0; p < 3; ++p) {
      dct3_even[n][p] = float(std::cos(M_PI * (2 * p) * (2 * n + 1) / 12));
      dct3_odd[n][p] = float(std::cos(M_PI * (2 * p + 1) * (2 * n + 1) / 12));
    }
  for (int i = 0; i < 36; ++i) {
    const double normal = std::sin(M_PI / 36 * (i + 0.5));
    const double window[4] = {normal,
                              i < 18   ? normal
                              : i < 24 ? 1.0
                              : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5))
                                       : 0.0,
                              i < 12 ? std::sin(M_PI / 12 * (i + 0.5)) : 0.0,
                              i < 6    ? 0.0
                              : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5))
                              : i < 18 ? 1.0
                                       : normal};
    for (int type = 0; type < 4; ++type) {
      const double t = type == 2 ? (2 * i + 7) * M_PI / 24 : (2 * i + 19) * M_PI / 72;
      imdct_windows[type][i] = float(window[type] * 0.5 / std::cos(t));
      odd_windows[type][i] = i & 1 ? -imdct_windows[type][i] : imdct_windows[type][i];
    }
  }
  // Per scalefac_compress value of the lower rates (halved for the right channel of intensity stereo):
  // four widths of 3 bits, the row of sfb_counts, and preflag, from the standard's rule of ranges and
  // radices.
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < (t ? 256 : 512); ++c) {
      int row = 3 * t;
      while (row < 3 * t + 2 && c >= mpegtab::kLsfSlenRule[6 * (row + 1)]) ++row;
      const int16_t *rule = mpegtab::kLsfSlenRule + 6 * row;
      int x = c - rule[0], code = 0;
      for (int i = 3; i >= 1; --i) {
        code |= x % rule[1 + i] << (3 * i);
        x /= rule[1 + i];
      }
      lsf_slen_codes[t][c] = uint16_t(code | x | row << 12 | rule[5] << 15);
    }
  for (int kind = 0; kind < 3; ++kind)
    for (int row = 0; row < 6; ++row)
      for (int g = 0; g < 4; ++g) sfb_counts[kind][row][g] = mpegtab::kLsfPartitionFlat[12 * row + 4 * kind + g];
  for (int b = 0; b < 22; ++b) preemphasis[b] = mpegtab::kPretab[b];
  for (int ms = 0; ms < 2; ++ms) {
    const double k = ms ? M_SQRT2 : 1.0;
    for (int p = 0; p < 7; ++p) {
      const double t = std::tan(p * M_PI / 12);
      is_ratios[ms][p][0] = float(k * (p == 6 ? 1.0 : t / (1 + t)));
      is_ratios[ms][p][1] = float(k * (p == 6 ? 0.0 : 1 / (1 + t)));
    }
    for (int j = 0; j < 2; ++j) {
      const double base = std::exp2(-0.25 * (j + 1));
      for (int p = 0; p < 16; ++p) {
        lsf_is_ratios[j][ms][p][0] = float(k * (p & 1 ? std::pow(base, (p + 1) / 2) : 1.0));
        lsf_is_ratios[j][ms][p][1] = float(k * (p & 1 || p == 0 ? 1.0 : std::pow(base, p / 2)));
      }
    }
  }
  static constexpr double kC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; ++i) {
    const double r = std::sqrt(1.0 + kC[i] * kC[i]);
    alias_cs[i] = float(1.0 / r);
    alias_ca[i] = float(kC[i] / r);
  }
}

int do_layer3(MP3Frame *fr, unsigned char *out, int *done, MP3State *state) {
  const int channels = fr->channels;
  const bool ms = fr->mode == 1 && (fr->mode_ext & 2);
  const bool is = fr->mode == 1 && (fr->mode_ext & 1);
  const int granules = fr->lsf ? 1 : 2;
  Granule side[2][2];
  int scfsi[2] = {0, 0};
  const long main_data_begin = long(getbits(fr->lsf ? 8 : 9));
  getbits(fr->lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3));
  if (!fr->lsf)
    for (int ch = 0; ch < channels; ++ch) scfsi[ch] = int(getbits(4));
  // Damaged side information or main data that cannot be had yet still give the frame's length of
  // output: from there on the spectra are silent and the filterbanks play out what they hold.
  bool have_data = true;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch)
      if (have_data && !read_granule(side[gr][ch], fr)) have_data = false;
  if (have_data && set_pointer(main_data_begin, state) != 0) have_data = false;

  // Under the decode lock; granule 1 may reuse granule 0's scale factors.
  static ScaleFactors sf[2];
  static LineMap map;
  float xr[2][kLines];
  float time[2][18][32];
  int clipped = 0;
  for (int gr = 0; gr < granules; ++gr) {
    int illegal[40];
    for (int ch = 0; ch < channels; ++ch) {
      Granule &g = side[gr][ch];
      for (float &v : xr[ch]) v = 0.0f;
      if (!have_data) continue;
      // part2_3_length counts the scale factors' bits too.
      const long start = bit_offset();
      if (fr->lsf) read_scale_factors_lsf(sf[ch], g, is && ch == 1, illegal);
      else read_scale_factors_mpeg1(sf[ch], g, scfsi[ch], gr);
      map_lines(map, g, sf[ch], fr, ms);
      if (!decode_spectrum(xr[ch], g, map, start + g.part2_3_length)) have_data = false;
    }
    if (!have_data)
      for (int ch = 0; ch < channels; ++ch) {
        for (float &v : xr[ch]) v = 0.0f;
        side[gr][ch] = Granule{};
      }
    int maxb[2];
    for (int ch = 0; ch < channels; ++ch)
      maxb[ch] = subbands_used(xr[ch], side[gr][ch], bandInfo[fr->sampling_frequency], fr->sampling_frequency);
    if (channels == 2) {
      float right[kLines];
      if (is) std::memcpy(right, xr[1], sizeof(right));
      if (ms) {
        for (int i = 0; i < kLines; ++i) {
          const float a = xr[0][i], b = xr[1][i];
          xr[0][i] = a + b;
          xr[1][i] = a - b;
        }
      }
      if (is) intensity(xr, right, side[gr][1], sf[1], fr, ms, fr->lsf ? illegal : nullptr);
      if (ms || is) maxb[0] = maxb[1] = maxb[0] > maxb[1] ? maxb[0] : maxb[1];
    }
    for (int ch = 0; ch < channels; ++ch) {
      alias_reduce(xr[ch], side[gr][ch], maxb[ch]);
      const int half = state->overlap_half[ch];
      hybrid(xr[ch], state->overlap[half][ch], state->overlap[1 - half][ch], side[gr][ch], maxb[ch], time[ch]);
      state->overlap_half[ch] = 1 - half;
    }
    for (int t = 0; t < 18; ++t) {
      if (channels == 1) {
        clipped += synth_1to1_mono(time[0][t], out, done, state);
      } else {
        int copy = *done;
        clipped += synth_1to1(time[0][t], 0, out, &copy, state) + synth_1to1(time[1][t], 1, out, done, state);
      }
    }
  }
  return clipped;
}

}  // namespace layerdec
