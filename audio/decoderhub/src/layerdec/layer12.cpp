// Layers I and II: bit allocation, scale factors and samples read with the bit reader, dequantised into
// subband samples and handed to the synthesis 32 per channel at a time.
#include "layerdec_internal.h"
#include "mpeg_audio_tables.h"

namespace layerdec {
namespace {

using mpegtab::kLayer2Alloc;
using mpegtab::kQuantBits;
using mpegtab::kQuantGrouped;
using mpegtab::kQuantSteps;

constexpr int kClasses = 17;

// muls[c][i]: a quantisation class's level step 2/steps times scale factor i (63 gives silence). A sample
// v of class c dequantises to (v - (steps - 1) / 2) x muls[c][i]; so does each digit of a grouped code.
float muls[kClasses][64];

// The three digits of each grouped code of 3, 5 and 9 levels, first sample from the lowest digit.
uint8_t triples3[27][3], triples5[125][3], triples9[729][3];

// [rate index][2 - channels][bit-rate index]: the MPEG-1 allocation table of 11172-3.
constexpr uint8_t kTableChoice[3][2][16] = {
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};

template <int N> void build_triples(uint8_t (&t)[N * N * N][3]) {
  for (int c = 0; c < N * N * N; ++c) {
    t[c][0] = uint8_t(c % N);
    t[c][1] = uint8_t(c / N % N);
    t[c][2] = uint8_t(c / (N * N));
  }
}

inline float dequantise(unsigned v, int cls, int scale) {
  return (float(v) - float((kQuantSteps[cls] - 1) / 2)) * muls[cls][scale];
}

// Layer I's class for an allocation of n: n + 1 bits, 2^(n+1) - 1 steps.
inline int layer1_class(int n) { return n == 1 ? 0 : n == 2 ? 2 : n + 1; }

int synthesise_row(MP3Frame *fr, const float (*row)[32], unsigned char *out, int *done, MP3State *state) {
  if (fr->channels == 1) return synth_1to1_mono(row[0], out, done, state);
  int copy = *done;
  return synth_1to1(row[0], 0, out, &copy, state) + synth_1to1(row[1], 1, out, done, state);
}

void I_step_one(int (*alloc)[32], int (*scale)[32], MP3Frame *fr) {
  const int channels = fr->channels;
  for (int sb = 0; sb < 32; ++sb) {
    if (channels == 2 && sb < fr->joint_bound) {
      alloc[0][sb] = int(getbits(4));
      alloc[1][sb] = int(getbits(4));
    } else {
      alloc[0][sb] = alloc[1][sb] = int(getbits(4));
    }
  }
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < channels; ++ch) scale[ch][sb] = alloc[ch][sb] != 0 ? int(getbits(6)) : 63;
}

void I_step_two(float (*fraction)[32], int (*alloc)[32], int (*scale)[32], MP3Frame *fr) {
  const int channels = fr->channels;
  for (int sb = 0; sb < 32; ++sb) {
    const bool shared = channels == 2 && sb >= fr->joint_bound;
    for (int ch = 0; ch < (shared ? 1 : channels); ++ch) {
      const int n = alloc[ch][sb];
      if (n == 0) {
        fraction[ch][sb] = 0.0f;
        if (shared) fraction[1][sb] = 0.0f;
        continue;
      }
      const int cls = layer1_class(n);
      const unsigned v = getbits(n + 1);
      fraction[ch][sb] = dequantise(v, cls, scale[ch][sb]);
      // From the bound on one sample serves both channels, each with its own scale factor.
      if (shared) fraction[1][sb] = dequantise(v, cls, scale[1][sb]);
    }
  }
}

}  // namespace

void init_layer2() {
  for (int c = 0; c < kClasses; ++c) {
    for (int i = 0; i < 63; ++i) muls[c][i] = float(2.0 / kQuantSteps[c] * mpegtab::kScalefactor[i]);
    muls[c][63] = 0.0f;
  }
  build_triples<3>(triples3);
  build_triples<5>(triples5);
  build_triples<9>(triples9);
}

int do_layer1(MP3Frame *fr, unsigned char *out, int *done, MP3State *state) {
  fr->joint_bound = fr->mode == 1 ? fr->mode_ext * 4 + 4 : 32;
  int alloc[2][32], scale[2][32];
  float fraction[2][32];
  I_step_one(alloc, scale, fr);
  int clipped = 0;
  for (int i = 0; i < 12; ++i) {
    I_step_two(fraction, alloc, scale, fr);
    clipped += synthesise_row(fr, fraction, out, done, state);
  }
  return clipped;
}

int do_layer2(MP3Frame *fr, unsigned char *out, int *done, MP3State *state) {
  const int table = fr->lsf ? int(mpegtab::kAllocLsf)
                            : kTableChoice[fr->sampling_frequency][2 - fr->channels][fr->bitrate_index];
  const mpegtab::Layer2Alloc &at = kLayer2Alloc[table];
  fr->alloc_table = &at;
  fr->subband_limit = at.sblimit;
  const int limit = at.sblimit, channels = fr->channels;
  int bound = fr->mode == 1 ? fr->mode_ext * 4 + 4 : limit;
  if (bound > limit) bound = limit;
  fr->joint_bound = bound;

  // Class per subband and channel (-1: nothing sent), then the three scale factors of each.
  int cls[2][32], scale[2][32][3];
  for (int sb = 0; sb < limit; ++sb) {
    const int bits = at.nbal[sb];
    if (channels == 2 && sb < bound) {
      cls[0][sb] = at.cls[sb][getbits(bits)];
      cls[1][sb] = at.cls[sb][getbits(bits)];
    } else {
      cls[0][sb] = cls[1][sb] = at.cls[sb][getbits(bits)];
    }
  }
  int select[2][32];
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < channels; ++ch) select[ch][sb] = cls[ch][sb] >= 0 ? int(getbits(2)) : 0;
  for (int sb = 0; sb < limit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      int *s = scale[ch][sb];
      if (cls[ch][sb] < 0) {
        s[0] = s[1] = s[2] = 63;
        continue;
      }
      switch (select[ch][sb]) {
        case 0:
          s[0] = int(getbits(6));
          s[1] = int(getbits(6));
          s[2] = int(getbits(6));
          break;
        case 1:
          s[0] = s[1] = int(getbits(6));
          s[2] = int(getbits(6));
          break;
        case 2: s[0] = s[1] = s[2] = int(getbits(6)); break;
        default:
          s[0] = int(getbits(6));
          s[1] = s[2] = int(getbits(6));
          break;
      }
    }
  }

  float fraction[3][2][32] = {};
  int clipped = 0;
  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr / 4;
    for (int sb = 0; sb < limit; ++sb) {
      const bool shared = channels == 2 && sb >= bound;
      for (int ch = 0; ch < (shared ? 1 : channels); ++ch) {
        const int c = cls[ch][sb];
        unsigned v[3] = {0, 0, 0};
        if (c >= 0) {
          if (kQuantGrouped[c]) {
            const unsigned code = getbits(kQuantBits[c]);
            const uint8_t *digits = kQuantSteps[c] == 3   ? triples3[code < 27 ? code : 26]
                                    : kQuantSteps[c] == 5 ? triples5[code < 125 ? code : 124]
                                                          : triples9[code < 729 ? code : 728];
            for (int r = 0; r < 3; ++r) v[r] = digits[r];
          } else {
            for (int r = 0; r < 3; ++r) v[r] = getbits(kQuantBits[c]);
          }
        }
        for (int out_ch = ch; out_ch < (shared ? 2 : ch + 1); ++out_ch)
          for (int r = 0; r < 3; ++r)
            fraction[r][out_ch][sb] = c >= 0 ? dequantise(v[r], c, scale[out_ch][sb][part]) : 0.0f;
      }
    }
    for (int r = 0; r < 3; ++r) clipped += synthesise_row(fr, fraction[r], out, done, state);
  }
  return clipped;
}

}  // namespace layerdec
