// The polyphase synthesis filterbank: each time slot of 32 subband samples per channel becomes 32 PCM
// samples per channel (16 at half rate). The matrixing writes its 64 values into two alternating history
// buffers per channel; the window then takes 16 taps per output sample. The buffers hold 16 rows of 32
// values (row p, column j at 32 p + j) so that both steps run along j, over all outputs at once.
#include <pthread.h>

#include <cmath>

#include "mpeg_audio.h"

namespace {

struct SynthesisTables {
  float filter[16][32];  // filter[t][j] = D[j + 32 t]
  // 1 / (2 cos((2k + 1) pi / 2n)) for the fold of size n at hcos[n + k], k < n / 2 (n = 2, 4, ..., 32).
  float hcos[64];
};

SynthesisTables tables;
pthread_once_t tables_once = PTHREAD_ONCE_INIT;

void build_tables() {
  for (int t = 0; t < 16; ++t)
    for (int j = 0; j < 32; ++j) tables.filter[t][j] = float(mpegtab::kSynthesisWindow[j + 32 * t]);
  for (int n = 2; n <= 32; n *= 2)
    for (int k = 0; k < n / 2; ++k) tables.hcos[n + k] = float(1.0 / (2.0 * std::cos((2 * k + 1) * M_PI / (2.0 * n))));
}

// X[m] = sum over k of x[k] cos(pi m (2k + 1) / 2N), by folding: the even outputs are the transform of the
// sums x[k] + x[N - 1 - k], the odd ones X[2m + 1] = Z[m] + Z[m + 1] of the transform Z of the scaled
// differences.
template <int N> void dct(const float *x, float *out) {
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    float sums[N / 2], diffs[N / 2], even[N / 2], odd[N / 2];
    for (int k = 0; k < N / 2; ++k) {
      sums[k] = x[k] + x[N - 1 - k];
      diffs[k] = (x[k] - x[N - 1 - k]) * tables.hcos[N + k];
    }
    dct<N / 2>(sums, even);
    dct<N / 2>(diffs, odd);
    for (int m = 0; m < N / 2; ++m) {
      out[2 * m] = even[m];
      out[2 * m + 1] = odd[m] + (m + 1 < N / 2 ? odd[m + 1] : 0.0f);
    }
  }
}

// V[i] = sum over k of cos((16 + i)(2k + 1) pi / 64) s[k] is X[16 + i] of the 32-point transform, and
// V[33 + i] = -X[15 - i]; written in row `at`: V[0..31] into `now`, V[32..63] into `other`, using V[16] = 0,
// V[32 - i] = -V[i] and V[96 - i] = V[i].
void computebuffer(const float *s, float *now, float *other, int at, bool half) {
  float in[32], x[32];
  for (int k = 0; k < 32; ++k) in[k] = half && k >= 16 ? 0.0f : s[k];
  dct<32>(in, x);
  float *row = now + 32 * at, *next = other + 32 * at;
  for (int i = 0; i < 16; ++i) row[i] = x[16 + i];
  row[16] = 0.0f;
  for (int i = 17; i < 32; ++i) row[i] = -x[48 - i];
  next[0] = -x[16];
  for (int i = 1; i <= 16; ++i) next[i] = -x[16 - i];
  for (int i = 17; i < 32; ++i) next[i] = -x[i - 16];
}

inline int16_t to_sample(float s) {
  const float x = s * 32768.0f;
  if (x >= 32767.0f) return 32767;
  if (x <= -32768.0f) return -32768;
  return int16_t(x);
}

// The 32 outputs of one channel: tap t reads row (at - t) mod 16, tap 0 first.
void window(const float *buffer, int at, float out[32]) {
  for (int j = 0; j < 32; ++j) out[j] = 0.0f;
  for (int t = 0; t < 16; ++t) {
    const float *row = buffer + 32 * ((at - t) & 15);
    const float *f = tables.filter[t];
    for (int j = 0; j < 32; ++j) out[j] += f[j] * row[j];
  }
}

}  // namespace

void MPEGaudio::subbandsynthesis(const float *left, const float *right) noexcept {
  pthread_once(&tables_once, build_tables);
  const bool half = half_rate != 0;
  const int step = half ? 2 : 1;
  computebuffer(left, synth_left[synth_buffer], synth_left[synth_buffer ^ 1], synth_offset, half);
  float l[32], r[32];
  window(synth_left[synth_buffer], synth_offset, l);
  int16_t *out = pcm + pcm_count;
  if (out_stereo) {
    computebuffer(right, synth_right[synth_buffer], synth_right[synth_buffer ^ 1], synth_offset, half);
    window(synth_right[synth_buffer], synth_offset, r);
    for (int j = 0; j < 32; j += step) {
      *out++ = to_sample(l[j]);
      *out++ = to_sample(r[j]);
    }
  } else {
    for (int j = 0; j < 32; j += step) *out++ = to_sample(l[j]);
  }
  pcm_count = int(out - pcm);
  synth_offset = (synth_offset + 1) & 15;
  synth_buffer ^= 1;
}
