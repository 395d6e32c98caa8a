// Layers I and II: allocation, scale factors and samples of one frame, requantised into subband samples
// and handed to the synthesis one time slot at a time.
#include "mpeg_audio.h"

namespace {

// A level of n steps, coded as `code`, requantised: (2 code - (n - 1)) / n.
inline float level(int code, int steps) { return float(2 * code - (steps - 1)) / float(steps); }

}  // namespace

// Reads the frame in stream order, all allocations, then the scale factors, then 12 slots of
// samples, since the allocations decide which later fields are present and how wide the samples
// are. Each slot goes to the synthesis as soon as it is requantised.
void MPEGaudio::extractlayer1() noexcept {
  int alloc[2][32] = {}, scale[2][32] = {};
  const int channels = in_stereo ? 2 : 1;
  for (int sb = 0; sb < 32; ++sb) {
    if (sb < jsbound) {
      for (int ch = 0; ch < channels; ++ch) alloc[ch][sb] = getbits(4);
    } else {
      // From jsbound up the channels share one allocation and one code, so it is read once; a
      // second read would shift every later field.
      alloc[0][sb] = alloc[1][sb] = getbits(4);
    }
  }
  // Shared subbands still carry a scale factor for each channel, which lets one code sound at
  // different levels left and right.
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (alloc[ch][sb] != 0) scale[ch][sb] = getbits(6);
  float fraction[2][32];
  for (int slot = 0; slot < 12; ++slot) {
    int code[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
      if (sb < jsbound) {
        for (int ch = 0; ch < channels; ++ch)
          if (alloc[ch][sb] != 0) code[ch][sb] = getbits(alloc[ch][sb] + 1);
      } else if (alloc[0][sb] != 0) {
        code[0][sb] = code[1][sb] = getbits(alloc[0][sb] + 1);
      }
    }
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < 32; ++sb) {
        // Allocation a reads a + 1 bits for 2^(a+1) - 1 steps: a = 3 takes 4 bits for 15 steps, so
        // code 7 gives (14 - 14) / 15 = 0 and code 14 gives 14/15.
        const int a = alloc[ch][sb];
        // Allocation 15 is forbidden: it reads 16 bits and gives silence.
        fraction[ch][sb] = a == 0 || a == 15 || (ch == 1 && channels == 1)
                               ? 0.0f
                               : level(code[ch][sb], (2 << a) - 1) * float(mpegtab::kScalefactor[scale[ch][sb]]);
      }
    subbandsynthesis(fraction[0], fraction[1]);
  }
}

// Works like Layer I, but the table sets the width of each allocation field and turns its value
// into a quantiser class, and samples come in 12 groups of three slots.
void MPEGaudio::extractlayer2() noexcept {
  const mpegtab::Layer2Alloc &table = mpegtab::kLayer2Alloc[alloc_table];
  const int channels = in_stereo ? 2 : 1;
  int cls[2][32], select[2][32] = {}, scale[2][32][3] = {};
  for (int sb = 0; sb < sblimit; ++sb) {
    const int bits = table.nbal[sb];
    if (sb < jsbound) {
      for (int ch = 0; ch < channels; ++ch) cls[ch][sb] = table.cls[sb][getbits(bits)];
    } else {
      cls[0][sb] = cls[1][sb] = table.cls[sb][getbits(bits)];
    }
    // A class of -1 means no bits; for the absent channel it makes the requantisation below write
    // silence.
    if (channels == 1) cls[1][sb] = -1;
  }
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (cls[ch][sb] >= 0) select[ch][sb] = getbits(2);
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      if (cls[ch][sb] < 0) continue;
      int *s = scale[ch][sb];
      // The selector says which scale factors are sent and which are repeated.
      switch (select[ch][sb]) {
        case 0: s[0] = getbits(6), s[1] = getbits(6), s[2] = getbits(6); break;
        case 1: s[0] = s[1] = getbits(6), s[2] = getbits(6); break;
        case 2: s[0] = s[1] = s[2] = getbits(6); break;
        default: s[0] = getbits(6), s[1] = s[2] = getbits(6); break;
      }
    }
  // Subbands from sblimit up are not written below, so these zeros keep them silent in all groups.
  float fraction[3][2][32] = {};
  for (int g = 0; g < 12; ++g) {
    int code[2][32][3];
    for (int sb = 0; sb < sblimit; ++sb) {
      const int reads = sb < jsbound ? channels : 1;
      for (int ch = 0; ch < reads; ++ch) {
        const int c = cls[ch][sb];
        if (c < 0) continue;
        const int steps = mpegtab::kQuantSteps[c], bits = mpegtab::kQuantBits[c];
        int *v = code[ch][sb];
        if (mpegtab::kQuantGrouped[c]) {
          int grouped = getbits(bits);
          // Codes past the last triple are taken as the last one.
          if (grouped >= steps * steps * steps) grouped = steps * steps * steps - 1;
          // The triple is packed as base-n digits, lowest first: with 3 steps, 14 gives 2, 1, 1.
          v[0] = grouped % steps, v[1] = grouped / steps % steps, v[2] = grouped / (steps * steps);
        } else {
          v[0] = getbits(bits), v[1] = getbits(bits), v[2] = getbits(bits);
        }
      }
      if (reads == 1 && channels == 2)
        for (int k = 0; k < 3; ++k) code[1][sb][k] = code[0][sb][k];
    }
    for (int ch = 0; ch < (out_stereo ? 2 : 1); ++ch)
      for (int sb = 0; sb < sblimit; ++sb) {
        const int c = cls[ch][sb];
        if (c < 0) {
          fraction[0][ch][sb] = fraction[1][ch][sb] = fraction[2][ch][sb] = 0.0f;
          continue;
        }
        // (2 code - (n - 1)) / n times the scale factor, as one multiply and one add.
        const float n = float(mpegtab::kQuantSteps[c]);
        // g >> 2 gives one scale factor to groups 0 to 3, the next to 4 to 7 and the last to 8 to
        // 11.
        const float f = float(mpegtab::kScalefactor[scale[ch][sb][g >> 2]]);
        const float slope = 2.0f * f / n, offset = -(n - 1.0f) * f / n;
        for (int k = 0; k < 3; ++k) fraction[k][ch][sb] = float(code[ch][sb][k]) * slope + offset;
      }
    for (int k = 0; k < 3; ++k) subbandsynthesis(fraction[k][0], fraction[k][1]);
  }
}
