// The polyphase synthesis filterbank: each time slot of 32 subband samples per channel becomes 32 PCM
// samples per channel (16 at half rate). The matrixing writes its 64 values into two alternating history
// buffers per channel; the window then takes 16 taps per output sample.
#include <pthread.h>

#include <array>
#include <cmath>
#include <utility>

#include "mpeg_audio.h"

namespace {

struct SynthesisTables {
  float filter[512];      // filter[16 j + t] = D[j + 32 t]
  float matrix[32][16];   // rows: V[0..15], then V[33..48], folded over the mirrored inputs
};

SynthesisTables tables;
pthread_once_t tables_once = PTHREAD_ONCE_INIT;

void build_tables() {
  for (int j = 0; j < 32; ++j)
    for (int t = 0; t < 16; ++t) tables.filter[16 * j + t] = float(mpegtab::kSynthesisWindow[j + 32 * t]);
  for (int r = 0; r < 32; ++r) {
    const int i = r < 16 ? r : 17 + r;
    for (int k = 0; k < 16; ++k) tables.matrix[r][k] = float(std::cos((16 + i) * (2 * k + 1) * M_PI / 64.0));
  }
}

// The 64 values V[i] = sum over k of cos((16 + i)(2k + 1) pi / 64) s[k], written at offset `at` of each
// block: V[0..31] into `now`, V[32..63] into `other`. Since column 31 - k equals column k times (-1)^i,
// even rows need the sums s[k] + s[31 - k] and odd rows the differences.
void computebuffer(const float *s, float *now, float *other, int at, bool half) {
  float even[16], odd[16];
  for (int k = 0; k < 16; ++k) {
    const float mirror = half ? 0.0f : s[31 - k];
    even[k] = s[k] + mirror;
    odd[k] = s[k] - mirror;
  }
  float v[32];
  for (int r = 0; r < 32; ++r) {
    const int i = r < 16 ? r : 17 + r;
    const float *in = (i & 1) ? odd : even;
    float sum = 0.0f;
    for (int k = 0; k < 16; ++k) sum += tables.matrix[r][k] * in[k];
    v[r] = sum;
  }
  // V[16] = 0, V[32 - i] = -V[i], V[96 - i] = V[i].
  for (int i = 0; i < 16; ++i) now[16 * i + at] = v[i];
  now[16 * 16 + at] = 0.0f;
  for (int i = 17; i < 32; ++i) now[16 * i + at] = -v[32 - i];
  other[at] = -v[0];
  for (int i = 1; i <= 16; ++i) other[16 * i + at] = v[15 + i];
  for (int i = 17; i < 32; ++i) other[16 * i + at] = v[47 - i];
}

inline int16_t to_sample(float s) {
  const float x = s * 32768.0f;
  if (x >= 32767.0f) return 32767;
  if (x <= -32768.0f) return -32768;
  return int16_t(x);
}

// One output sample: the 16 taps of row j over block j, tap t at offset (at - t) mod 16, unrolled per offset.
template <int At> float window(const float *filter_row, const float *block) {
  float sum = 0.0f;
  [&]<int... T>(std::integer_sequence<int, T...>) {
    ((sum += filter_row[T] * block[(At - T) & 15]), ...);
  }(std::make_integer_sequence<int, 16>{});
  return sum;
}

using WindowFn = float (*)(const float *, const float *);
template <int... At> constexpr auto window_table(std::integer_sequence<int, At...>) {
  return std::array<WindowFn, 16>{window<At>...};
}
constexpr auto kWindow = window_table(std::make_integer_sequence<int, 16>{});

}  // namespace

void MPEGaudio::subbandsynthesis(const float *left, const float *right) noexcept {
  pthread_once(&tables_once, build_tables);
  const bool half = half_rate != 0;
  const int step = half ? 2 : 1;
  computebuffer(left, synth_left[synth_buffer], synth_left[synth_buffer ^ 1], synth_offset, half);
  if (out_stereo) computebuffer(right, synth_right[synth_buffer], synth_right[synth_buffer ^ 1], synth_offset, half);
  const WindowFn win = kWindow[synth_offset];
  const float *l = synth_left[synth_buffer], *r = synth_right[synth_buffer];
  int16_t *out = pcm + pcm_count;
  if (out_stereo) {
    for (int j = 0; j < 32; j += step) {
      *out++ = to_sample(win(tables.filter + 16 * j, l + 16 * j));
      *out++ = to_sample(win(tables.filter + 16 * j, r + 16 * j));
    }
  } else {
    for (int j = 0; j < 32; j += step) *out++ = to_sample(win(tables.filter + 16 * j, l + 16 * j));
  }
  pcm_count = int(out - pcm);
  synth_offset = (synth_offset + 1) & 15;
  synth_buffer ^= 1;
}
