// The polyphase synthesis of ISO/IEC 11172-3. The 64 matrixed values V of a block are V[i] = X[16 + i] of
// the 32-point DCT-II X of the subband samples, and X[64 - m] = -X[m], X[32] = 0, so a block is kept as
// X[0..31] only: dct64 writes them straight into the history at the ring position, a column of 16-slot
// rows in two interleaved halves per channel, and decwin holds the window D in the order and with the signs
// the summation then reads it.
#include <cmath>
#include <cstring>

#include "layerdec_internal.h"
#include "mpeg_audio_tables.h"

namespace {
float cos64[16], cos32[8], cos16[4], cos8[2], cos4[1];
}

extern "C" {
const int32_t window_base[257] = {MPEGTAB_SYNTHESIS_WINDOW_Q16};
float *const pnts[5] = {cos64, cos32, cos16, cos8, cos4};
float decwin[544];
}

namespace layerdec {
namespace {

// The unnormalised DCT-II X[m] = sum of x[n] cos(pi (2n + 1) m / 2N) by halving: the sums x[n] + x[N-1-n]
// give the even X, the differences over 2 cos(pi (2n + 1) / 2N) (the pnts table of size N/2) give H with
// X[2k + 1] = H[k] + H[k + 1].
template <int N> void dct(const float *x, float *out, int level) {
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    const float *c = pnts[level];
    float sum[N / 2], diff[N / 2], even[N / 2], odd[N / 2];
    for (int n = 0; n < N / 2; ++n) {
      sum[n] = x[n] + x[N - 1 - n];
      diff[n] = (x[n] - x[N - 1 - n]) * c[n];
    }
    dct<N / 2>(sum, even, level + 1);
    dct<N / 2>(diff, odd, level + 1);
    for (int k = 0; k < N / 2; ++k) {
      out[2 * k] = even[k];
      out[2 * k + 1] = k + 1 < N / 2 ? odd[k] + odd[k + 1] : odd[k];
    }
  }
}

// The caller's buffer holds native 16-bit samples at any byte offset.
int write_pcm(float sum, unsigned char *at) {
  int16_t v;
  int clipped = 0;
  if (sum > 32767.0f) {
    v = 32767;
    clipped = 1;
  } else if (sum < -32768.0f) {
    v = -32768;
    clipped = 1;
  } else {
    v = int16_t(sum);
  }
  std::memcpy(at, &v, 2);
  return clipped;
}

}  // namespace

// out1[16k] = V[k] = X[16 + k] for k = 0..15, out0[16k] = -V[32 + k] = X[16 - k] for k = 0..16.
void dct64(float *out0, float *out1, const float *samples) {
  float x[32];
  dct<32>(samples, x, 0);
  for (int k = 0; k < 16; ++k) out1[16 * k] = x[16 + k];
  for (int k = 0; k <= 16; ++k) out0[16 * k] = x[16 - k];
}

void make_decode_tables(int scale) {
  for (int i = 0; i < 5; ++i) {
    const int size = 16 >> i, period = 64 >> i;
    for (int k = 0; k < size; ++k) pnts[i][k] = float(1.0 / (2.0 * std::cos(M_PI * (2 * k + 1) / period)));
  }
  // decwin holds -scale x D[i] in the order the sums read it. window_base keeps D[0..256] with their own
  // signs; past 256 D[i] = -D[512 - i], except at multiples of 64, where D changes sign between runs.
  int t = 0;
  for (int i = 0; i < 512; ++i) {
    const int j = i < 256 ? i : 512 - i;
    const int32_t d = i <= 256 || i % 64 == 0 ? window_base[j] : -window_base[j];
    if (t < 528) decwin[t] = decwin[t + 16] = float(d / 65536.0 * -double(scale));
    if (i % 32 == 31) t -= 1023;
    t += 32;
  }
}

int synth_1to1(const float *samples, int channel, unsigned char *out, int *position, MP3State *state) {
  unsigned char *at = out + *position + 2 * channel;
  float *h0 = state->synth_buffers[channel][0], *h1 = state->synth_buffers[channel][1];
  int bo = state->synth_offset;
  if (channel == 0) bo = (bo - 1) & 15;
  const float *b0;
  int bo1;
  if (bo & 1) {
    dct64(h1 + ((bo + 1) & 15), h0 + bo, samples);
    b0 = h0;
    bo1 = bo;
  } else {
    dct64(h0 + bo, h1 + bo + 1, samples);
    b0 = h1;
    bo1 = bo + 1;
  }
  state->synth_offset = bo;

  int clipped = 0;
  const float *window = decwin + 16 - bo1;
  for (int j = 0; j < 16; ++j, b0 += 16, window += 32, at += 4) {
    float sum = 0.0f;
    for (int k = 0; k < 16; k += 2) sum += window[k] * b0[k] - window[k + 1] * b0[k + 1];
    clipped += write_pcm(sum, at);
  }
  {
    float sum = 0.0f;
    for (int k = 0; k < 16; k += 2) sum += window[k] * b0[k];
    clipped += write_pcm(sum, at);
    b0 -= 16;
    window -= 32;
    at += 4;
  }
  window += 2 * bo1;
  for (int j = 0; j < 15; ++j, b0 -= 16, window -= 32, at += 4) {
    float sum = 0.0f;
    for (int k = 0; k < 16; ++k) sum += window[-1 - k] * b0[k];
    clipped += write_pcm(-sum, at);
  }
  *position += 128;
  return clipped;
}

int synth_1to1_mono(const float *samples, unsigned char *out, int *position, MP3State *state) {
  unsigned char scratch[128];
  int at = 0;
  const int clipped = synth_1to1(samples, 0, scratch, &at, state);
  for (int j = 0; j < 32; ++j) std::memcpy(out + *position + 2 * j, scratch + 4 * j, 2);
  *position += 64;
  return clipped;
}

}  // namespace layerdec
