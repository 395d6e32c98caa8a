// The acoustic echo canceller: a multidelay block frequency-domain adaptive filter. The background filter
// adapts every frame with a per-bin step set from the leak estimate (how much of the remaining error is
// echo); the foreground filter makes the output and takes the background weights over only when they are
// measurably better, so double talk cannot drive the output off.
//
// Weights are laid out [microphone][block][loudspeaker][spectrum], and every reader (the two echo estimates,
// the block shares, the gradient, the constraint and the impulse response) indexes them through weights().
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fft.h"
#include "messages.h"
#include "samples.h"
#include "spectrum.h"
#include "voiceproc_echo.h"

namespace {

constexpr float kPreemphasis = 0.9f;
constexpr int kDefaultRate = 8000;
// Frames or filters beyond this many samples are refused: the state would not fit in memory.
constexpr int64_t kMaxSamples = int64_t{1} << 26;

}  // namespace

struct speex_echo_state {
  int frame_size;  // n
  int window_size;  // N = 2n
  int M;  // blocks
  int cancel_count;
  int adapted;
  int saturated;
  int screwed_up;
  int C, K;
  int sampling_rate;
  float spec_average, beta0, beta_max;
  float sum_adapt;
  float leak_estimate;

  float *e;  // C x N
  float *x;  // K x N
  float *X;  // (M + 1) x K x N, newest first
  float *input;  // C x n
  float *y;  // C x N
  float *last_y;  // N
  float *Y;  // C x N
  float *E;  // C x N
  float *PHI;  // N
  float *W;  // C x M x K x N
  float *foreground;  // C x M x K x N
  float Davg1, Davg2, Dvar1, Dvar2;
  float *power;  // n + 1
  float *power_1;  // n + 1
  float *wtmp;  // N
  float *Rf, *Yf, *Xf, *Eh, *Yh;  // n + 1 each
  float Pey, Pyy;
  float *window;  // N
  float *prop;  // M
  spx_fft_table *fft;
  float *memX, *memD, *memE;  // K, C, C
  float notch_radius;
  float *notch_mem;  // 2 C
  spx_int16_t *play_buf;  // K x 3n
  int play_buf_pos;  // samples queued, all loudspeakers
  int play_buf_started;
};

namespace {

float *weights(float *w, const SpeexEchoState *st, int c, int j, int k) {
  return w + ((static_cast<size_t>(c) * st->M + j) * st->K + k) * st->window_size;
}
float *spectrum_x(const SpeexEchoState *st, int j, int k) {
  return st->X + (static_cast<size_t>(j) * st->K + k) * st->window_size;
}

void set_rate(SpeexEchoState *st, int rate) {
  st->sampling_rate = rate;
  st->spec_average = static_cast<float>(st->frame_size) / rate;
  st->beta0 = 2.0f * st->frame_size / rate;
  st->beta_max = 0.5f * st->frame_size / rate;
  st->notch_radius = rate < 12000 ? 0.9f : rate < 24000 ? 0.982f : 0.992f;
}

// The DC notch on one microphone's interleaved samples.
void dc_notch(const spx_int16_t *in, float radius, float *out, int n, float *mem, int stride) {
  const float den2 = radius * radius + 0.7f * (1 - radius) * (1 - radius);
  for (int i = 0; i < n; ++i) {
    const float v = in[static_cast<size_t>(i) * stride];
    const float o = mem[0] + v;
    mem[0] = mem[1] + 2 * (-v + radius * o);
    mem[1] = v - den2 * o;
    out[i] = radius * o;
  }
}

// Block shares of the adaptation from the background weights' energy per block.
void adjust_prop(SpeexEchoState *st) {
  const int N = st->window_size;
  float max_sum = 1, prop_sum = 1;
  for (int j = 0; j < st->M; ++j) {
    float sum = 1;
    for (int c = 0; c < st->C; ++c)
      for (int k = 0; k < st->K; ++k) sum += voiceproc::energy(weights(st->W, st, c, j, k), N);
    st->prop[j] = std::sqrt(sum);
    max_sum = std::max(max_sum, st->prop[j]);
  }
  for (int j = 0; j < st->M; ++j) {
    st->prop[j] += 0.1f * max_sum;
    prop_sum += st->prop[j];
  }
  for (int j = 0; j < st->M; ++j) st->prop[j] = 0.99f * st->prop[j] / prop_sum;
}

template <class T> T *alloc(size_t count) { return static_cast<T *>(std::calloc(count ? count : 1, sizeof(T))); }

}  // namespace

extern "C" {

SpeexEchoState *speex_echo_state_init(int frame_size, int filter_length) {
  return speex_echo_state_init_mc(frame_size, filter_length, 1, 1);
}

SpeexEchoState *speex_echo_state_init_mc(int frame_size, int filter_length, int nb_mic, int nb_speakers) {
  if (frame_size < 1 || filter_length < 1 || nb_mic < 1 || nb_speakers < 1) return nullptr;
  const int64_t blocks = (int64_t{filter_length} + frame_size - 1) / frame_size;
  const int64_t weights_size = int64_t{nb_mic} * blocks * nb_speakers * 2 * frame_size;
  if (frame_size > kMaxSamples / 4 || filter_length > kMaxSamples || weights_size > kMaxSamples ||
      (blocks + 1) * nb_speakers * 2 * frame_size > kMaxSamples)
    return nullptr;
  auto *st = alloc<SpeexEchoState>(1);
  if (!st) return nullptr;
  const int n = frame_size, N = 2 * frame_size, M = static_cast<int>(blocks), C = nb_mic, K = nb_speakers;
  st->frame_size = n;
  st->window_size = N;
  st->M = M;
  st->C = C;
  st->K = K;
  const size_t bins = static_cast<size_t>(n) + 1;
  st->e = alloc<float>(size_t(C) * N);
  st->x = alloc<float>(size_t(K) * N);
  st->X = alloc<float>(size_t(M + 1) * K * N);
  st->input = alloc<float>(size_t(C) * n);
  st->y = alloc<float>(size_t(C) * N);
  st->last_y = alloc<float>(N);
  st->Y = alloc<float>(size_t(C) * N);
  st->E = alloc<float>(size_t(C) * N);
  st->PHI = alloc<float>(N);
  st->W = alloc<float>(static_cast<size_t>(weights_size));
  st->foreground = alloc<float>(static_cast<size_t>(weights_size));
  st->power = alloc<float>(bins);
  st->power_1 = alloc<float>(bins);
  st->wtmp = alloc<float>(N);
  st->Rf = alloc<float>(bins);
  st->Yf = alloc<float>(bins);
  st->Xf = alloc<float>(bins);
  st->Eh = alloc<float>(bins);
  st->Yh = alloc<float>(bins);
  st->window = alloc<float>(N);
  st->prop = alloc<float>(M);
  st->memX = alloc<float>(K);
  st->memD = alloc<float>(C);
  st->memE = alloc<float>(C);
  st->notch_mem = alloc<float>(2 * size_t(C));
  st->play_buf = alloc<spx_int16_t>(size_t(K) * 3 * n);
  st->fft = spx_fft_init(N);
  if (!st->e || !st->x || !st->X || !st->input || !st->y || !st->last_y || !st->Y || !st->E || !st->PHI || !st->W ||
      !st->foreground || !st->power || !st->power_1 || !st->wtmp || !st->Rf || !st->Yf || !st->Xf || !st->Eh ||
      !st->Yh || !st->window || !st->prop || !st->memX || !st->memD || !st->memE || !st->notch_mem || !st->play_buf ||
      !st->fft) {
    speex_echo_state_destroy(st);
    return nullptr;
  }
  set_rate(st, kDefaultRate);
  for (int i = 0; i < N; ++i) st->window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / N));
  for (size_t i = 0; i < bins; ++i) st->power_1[i] = 1;
  float sum = 0;
  st->prop[0] = 0.7f;
  for (int j = 1; j < M; ++j) st->prop[j] = st->prop[j - 1] * std::exp(-2.4f / M);
  for (int j = 0; j < M; ++j) sum += st->prop[j];
  for (int j = 0; j < M; ++j) st->prop[j] = 0.8f * st->prop[j] / sum;
  st->Pey = st->Pyy = 1;
  st->play_buf_pos = 2 * n * K;
  return st;
}

void speex_echo_state_destroy(SpeexEchoState *st) {
  if (!st) return;
  for (float *p : {st->e,  st->x,          st->X,     st->input,   st->y,    st->last_y, st->Y,        st->E,  st->PHI,
                   st->W,  st->foreground, st->power, st->power_1, st->wtmp, st->Rf,     st->Yf,       st->Xf, st->Eh,
                   st->Yh, st->window,     st->prop,  st->memX,    st->memD, st->memE,   st->notch_mem})
    std::free(p);
  std::free(st->play_buf);
  spx_fft_destroy(st->fft);
  std::free(st);
}

void speex_echo_state_reset(SpeexEchoState *st) {
  const int n = st->frame_size, N = st->window_size, M = st->M, C = st->C, K = st->K;
  const size_t bins = static_cast<size_t>(n) + 1, weights_size = size_t(C) * M * K * N;
  st->cancel_count = 0;
  st->screwed_up = 0;
  std::fill(st->W, st->W + weights_size, 0.0f);
  std::fill(st->foreground, st->foreground + weights_size, 0.0f);
  std::fill(st->X, st->X + size_t(M + 1) * K * N, 0.0f);
  std::fill(st->power, st->power + bins, 0.0f);
  std::fill(st->power_1, st->power_1 + bins, 1.0f);
  std::fill(st->Eh, st->Eh + bins, 0.0f);
  std::fill(st->Yh, st->Yh + bins, 0.0f);
  std::fill(st->last_y, st->last_y + n, 0.0f);
  std::fill(st->E, st->E + size_t(C) * N, 0.0f);
  std::fill(st->x, st->x + size_t(K) * N, 0.0f);
  std::fill(st->notch_mem, st->notch_mem + 2 * size_t(C), 0.0f);
  std::fill(st->memD, st->memD + C, 0.0f);
  std::fill(st->memE, st->memE + C, 0.0f);
  std::fill(st->memX, st->memX + K, 0.0f);
  st->saturated = 0;
  st->adapted = 0;
  st->sum_adapt = 0;
  st->Pey = st->Pyy = 1;
  st->Davg1 = st->Davg2 = st->Dvar1 = st->Dvar2 = 0;
  std::fill(st->play_buf, st->play_buf + size_t(K) * 3 * n, spx_int16_t{0});
  st->play_buf_pos = 2 * n * K;
  st->play_buf_started = 0;
}

}  // extern "C"

namespace {

// One frame's sums over the signals, handed from stage to stage.
struct EchoFrame {
  const spx_int16_t *in;
  spx_int16_t *out;
  float Sxx = 0, Syy = 0, See = 0, Sff = 0, Sey = 0, Sdd = 0, Dbf = 0;
};

// The microphones: DC notch, then pre-emphasis.
void take_microphones(SpeexEchoState *st, const spx_int16_t *in) {
  const int n = st->frame_size;
  for (int c = 0; c < st->C; ++c) {
    float *input = st->input + size_t(c) * n;
    dc_notch(in + c, st->notch_radius, input, n, st->notch_mem + 2 * c, st->C);
    for (int i = 0; i < n; ++i) {
      const float v = input[i];
      input[i] = v - kPreemphasis * st->memD[c];
      st->memD[c] = v;
    }
  }
}

// The far end: time buffers, the spectra history one frame older, the newest spectrum.
void take_far_end(SpeexEchoState *st, const spx_int16_t *far_end, EchoFrame &f) {
  const int n = st->frame_size, N = st->window_size, K = st->K;
  for (int k = 0; k < K; ++k) {
    float *x = st->x + size_t(k) * N;
    for (int i = 0; i < n; ++i) {
      x[i] = x[i + n];
      const float v = far_end[static_cast<size_t>(i) * K + k];
      x[i + n] = v - kPreemphasis * st->memX[k];
      st->memX[k] = v;
    }
    for (int j = st->M - 1; j >= 0; --j) std::memcpy(spectrum_x(st, j + 1, k), spectrum_x(st, j, k), sizeof(float) * N);
    spx_fft(st->fft, x, spectrum_x(st, 0, k));
    f.Sxx += voiceproc::energy(x + n, n);
  }
}

// The echo estimate of one microphone through the weights w, into Y and (in time) y.
void estimate_echo(SpeexEchoState *st, float *w, int c, float *Y, float *y) {
  const int N = st->window_size;
  std::fill(Y, Y + N, 0.0f);
  for (int j = 0; j < st->M; ++j)
    for (int k = 0; k < st->K; ++k) voiceproc::spectral_mul_accum(spectrum_x(st, j, k), weights(w, st, c, j, k), Y, N);
  spx_ifft(st->fft, Y, y);
}

// The foreground echo estimate and its error.
void foreground_error(SpeexEchoState *st, EchoFrame &f) {
  const int n = st->frame_size, N = st->window_size;
  for (int c = 0; c < st->C; ++c) {
    float *e = st->e + size_t(c) * N;
    const float *input = st->input + size_t(c) * n;
    estimate_echo(st, st->foreground, c, st->Y + size_t(c) * N, e);
    for (int i = 0; i < n; ++i) e[i] = input[i] - e[i + n];
    f.Sff += voiceproc::energy(e, n);
  }
}

// The filter-bank update: the background weights' gradient step from the last frame's error and far-end
// spectra, then the constraint that keeps the blocks causal (block 0 every frame, the others in turn).
void adapt_background(SpeexEchoState *st) {
  const int n = st->frame_size, N = st->window_size, M = st->M;
  if (st->adapted) adjust_prop(st);
  if (st->saturated == 0) {
    for (int c = 0; c < st->C; ++c)
      for (int k = 0; k < st->K; ++k)
        for (int j = M - 1; j >= 0; --j) {
          voiceproc::weighted_spectral_mul_conj(st->power_1, st->prop[j], spectrum_x(st, j + 1, k),
                                                st->E + size_t(c) * N, st->PHI, N);
          float *w = weights(st->W, st, c, j, k);
          for (int i = 0; i < N; ++i) w[i] += st->PHI[i];
        }
  } else {
    st->saturated--;
  }

  for (int c = 0; c < st->C; ++c)
    for (int k = 0; k < st->K; ++k)
      for (int j = 0; j < M; ++j) {
        if (j != 0 && st->cancel_count % (M - 1) != j - 1) continue;
        float *w = weights(st->W, st, c, j, k);
        spx_ifft(st->fft, w, st->wtmp);
        std::fill(st->wtmp + n, st->wtmp + N, 0.0f);
        spx_fft(st->fft, st->wtmp, w);
      }
}

// The background echo estimate and its error; Dbf is the energy of the two estimates' difference.
void background_error(SpeexEchoState *st, EchoFrame &f) {
  const int n = st->frame_size, N = st->window_size;
  for (int c = 0; c < st->C; ++c) {
    float *y = st->y + size_t(c) * N, *e = st->e + size_t(c) * N;
    const float *input = st->input + size_t(c) * n;
    estimate_echo(st, st->W, c, st->Y + size_t(c) * N, y);
    for (int i = 0; i < n; ++i) e[i] = e[i + n] - y[i + n];
    f.Dbf += 10 + voiceproc::energy(e, n);
    for (int i = 0; i < n; ++i) e[i] = input[i] - y[i + n];
    f.See += voiceproc::energy(e, n);
  }
}

// Choose between the filters: the background becomes the foreground when it is measurably better, and
// goes back to it when it went astray.
void choose_filter(SpeexEchoState *st, EchoFrame &f) {
  const int n = st->frame_size, N = st->window_size;
  const float Sff = f.Sff, Dbf = f.Dbf;
  st->Davg1 = 0.6f * st->Davg1 + 0.4f * (Sff - f.See);
  st->Davg2 = 0.85f * st->Davg2 + 0.15f * (Sff - f.See);
  st->Dvar1 = 0.36f * st->Dvar1 + (0.4f * Sff) * (0.4f * Dbf);
  st->Dvar2 = 0.7225f * st->Dvar2 + (0.15f * Sff) * (0.15f * Dbf);
  const float D = Sff - f.See;
  const size_t weights_size = size_t(st->C) * st->M * st->K * N;
  if (D * std::fabs(D) > Sff * Dbf || st->Davg1 * std::fabs(st->Davg1) > 0.5f * st->Dvar1 ||
      st->Davg2 * std::fabs(st->Davg2) > 0.25f * st->Dvar2) {
    // Cross-faded over the frame.
    st->Davg1 = st->Davg2 = st->Dvar1 = st->Dvar2 = 0;
    std::memcpy(st->foreground, st->W, sizeof(float) * weights_size);
    for (int c = 0; c < st->C; ++c) {
      float *e = st->e + size_t(c) * N;
      const float *y = st->y + size_t(c) * N;
      for (int i = 0; i < n; ++i) e[i + n] = st->window[i + n] * e[i + n] + st->window[i] * y[i + n];
    }
  } else if (-D * std::fabs(D) > 4 * Sff * Dbf || -st->Davg1 * std::fabs(st->Davg1) > 4 * st->Dvar1 ||
             -st->Davg2 * std::fabs(st->Davg2) > 4 * st->Dvar2) {
    std::memcpy(st->W, st->foreground, sizeof(float) * weights_size);
    for (int c = 0; c < st->C; ++c) {
      float *e = st->e + size_t(c) * N, *y = st->y + size_t(c) * N;
      const float *input = st->input + size_t(c) * n;
      for (int i = 0; i < n; ++i) y[i + n] = e[i + n];
      for (int i = 0; i < n; ++i) e[i] = input[i] - y[i + n];
    }
    f.See = Sff;
    st->Davg1 = st->Davg2 = st->Dvar1 = st->Dvar2 = 0;
  }
}

// The output: the foreground error with the pre-emphasis undone; then the spectra of this frame's error and
// background echo, for the next gradient and the step sizes.
void write_output(SpeexEchoState *st, EchoFrame &f) {
  const int n = st->frame_size, N = st->window_size, C = st->C;
  std::fill(st->Rf, st->Rf + n + 1, 0.0f);
  std::fill(st->Yf, st->Yf + n + 1, 0.0f);
  for (int c = 0; c < C; ++c) {
    float *e = st->e + size_t(c) * N, *y = st->y + size_t(c) * N;
    float *E = st->E + size_t(c) * N, *Y = st->Y + size_t(c) * N;
    const float *input = st->input + size_t(c) * n;
    for (int i = 0; i < n; ++i) {
      const float t = input[i] - e[i + n] + kPreemphasis * st->memE[c];
      st->memE[c] = t;
      const spx_int16_t mic = f.in[static_cast<size_t>(i) * C + c];
      if ((mic <= -32000 || mic >= 32000) && st->saturated == 0) st->saturated = 1;
      f.out[static_cast<size_t>(i) * C + c] = voiceproc::round_to_int16(t);
    }
    for (int i = 0; i < n; ++i) {
      e[i + n] = e[i];
      e[i] = 0;
    }
    for (int i = 0; i < n; ++i) {
      f.Sey += e[i + n] * y[i + n];
      f.Syy += y[i + n] * y[i + n];
      f.Sdd += input[i] * input[i];
    }
    spx_fft(st->fft, e, E);
    std::fill(y, y + n, 0.0f);
    spx_fft(st->fft, y, Y);
    voiceproc::power_spectrum<true>(E, st->Rf, N);
    voiceproc::power_spectrum<true>(Y, st->Yf, N);
  }
}

// Divergence: silence and, if it lasts, a reset; true when the state was reset.
bool check_divergence(SpeexEchoState *st, const EchoFrame &f) {
  const int N = st->window_size;
  if (!(f.Syy >= 0 && f.Sxx >= 0 && f.See >= 0) || !(f.Sff < N * 1e9f && f.Syy < N * 1e9f && f.Sxx < N * 1e9f)) {
    st->screwed_up += 50;
    std::fill(f.out, f.out + size_t(st->C) * st->frame_size, spx_int16_t{0});
  } else if (f.Sff > f.Sdd + N * 10000.0f) {
    st->screwed_up++;
  } else {
    st->screwed_up = 0;
  }
  if (st->screwed_up < 50) return false;
  voiceproc::warning("The echo canceller started acting funny and got slapped (reset). It swears it will behave now.");
  speex_echo_state_reset(st);
  return true;
}

// The leak estimate: how much the error's spectral changes follow the echo's.
void estimate_leak(SpeexEchoState *st, const EchoFrame &f) {
  float Pey = 1, Pyy = 1;
  for (int b = st->frame_size; b >= 0; --b) {
    const float e1 = st->Rf[b] - st->Eh[b], y1 = st->Yf[b] - st->Yh[b];
    Pey += e1 * y1;
    Pyy += y1 * y1;
    st->Eh[b] = (1 - st->spec_average) * st->Eh[b] + st->spec_average * st->Rf[b];
    st->Yh[b] = (1 - st->spec_average) * st->Yh[b] + st->spec_average * st->Yf[b];
  }
  Pyy = std::sqrt(Pyy);
  Pey = Pey / Pyy;
  const float alpha = std::min(st->beta0 * f.Syy, st->beta_max * f.See) / f.See;
  st->Pey = (1 - alpha) * st->Pey + alpha * Pey;
  st->Pyy = (1 - alpha) * st->Pyy + alpha * Pyy;
  st->Pyy = std::max(st->Pyy, 1.0f);
  st->Pey = std::clamp(st->Pey, 0.005f * st->Pyy, st->Pyy);
  st->leak_estimate = st->Pey / st->Pyy;
}

// The adaptation's step per bin: the far end's smoothed power, the leak estimate, and from them the
// residual-to-error ratio (before convergence, a fixed rate).
void set_step_sizes(SpeexEchoState *st, EchoFrame &f) {
  const int n = st->frame_size, N = st->window_size;
  const size_t bins = static_cast<size_t>(n) + 1;
  const float ss = 0.35f / st->M, ss_1 = 1 - ss;
  f.See = std::max(f.See, N * 100.0f);
  std::fill(st->Xf, st->Xf + bins, 0.0f);
  for (int k = 0; k < st->K; ++k) {
    f.Sxx += voiceproc::energy(st->x + size_t(k) * N + n, n);
    voiceproc::power_spectrum<true>(spectrum_x(st, 0, k), st->Xf, N);
  }
  for (size_t b = 0; b < bins; ++b) st->power[b] = ss_1 * st->power[b] + 1 + ss * st->Xf[b];

  estimate_leak(st, f);

  float RER = (0.0001f * f.Sxx + 3 * st->leak_estimate * f.Syy) / f.See;
  RER = std::max(RER, f.Sey * f.Sey / (1 + f.See * f.Syy));
  RER = std::min(RER, 0.5f);
  if (!st->adapted && st->sum_adapt > st->M && st->leak_estimate * f.Syy > 0.03f * f.Syy) st->adapted = 1;
  if (st->adapted) {
    for (size_t b = 0; b < bins; ++b) {
      const float e = st->Rf[b] + 1;
      float r = std::min(st->leak_estimate * st->Yf[b], 0.5f * e);
      r = 0.7f * r + 0.3f * RER * e;
      st->power_1[b] = r / (e * (st->power[b] + 10));
    }
  } else {
    float rate = 0;
    if (f.Sxx > N * 1000.0f) rate = std::min(0.25f * f.Sxx, 0.25f * f.See) / f.See;
    for (size_t b = 0; b < bins; ++b) st->power_1[b] = rate / (st->power[b] + 10);
    st->sum_adapt += rate;
  }
}

// The last two frames of the first microphone's estimated echo, for the residual echo.
void keep_echo(SpeexEchoState *st, const EchoFrame &f) {
  const int n = st->frame_size, C = st->C;
  std::memmove(st->last_y, st->last_y + n, sizeof(float) * n);
  if (st->adapted)
    for (int i = 0; i < n; ++i)
      st->last_y[n + i] = static_cast<float>(f.in[static_cast<size_t>(i) * C]) -
                          static_cast<float>(f.out[static_cast<size_t>(i) * C]);
}

}  // namespace

extern "C" {

void speex_echo_cancellation(SpeexEchoState *st, const spx_int16_t *in, const spx_int16_t *far_end, spx_int16_t *out) {
  EchoFrame f;
  f.in = in;
  f.out = out;
  st->cancel_count++;
  take_microphones(st, in);
  take_far_end(st, far_end, f);
  foreground_error(st, f);
  adapt_background(st);
  background_error(st, f);
  choose_filter(st, f);
  write_output(st, f);
  if (check_divergence(st, f)) return;
  set_step_sizes(st, f);
  keep_echo(st, f);
}

void speex_echo_cancel(SpeexEchoState *st, const spx_int16_t *rec, const spx_int16_t *play, spx_int16_t *out,
                       spx_int32_t *) {
  speex_echo_cancellation(st, rec, play, out);
}

void speex_echo_capture(SpeexEchoState *st, const spx_int16_t *rec, spx_int16_t *out) {
  const int frame = st->frame_size * st->K;
  st->play_buf_started = 1;
  if (st->play_buf_pos >= frame) {
    speex_echo_cancellation(st, rec, st->play_buf, out);
    st->play_buf_pos -= frame;
    std::memmove(st->play_buf, st->play_buf + frame, sizeof(spx_int16_t) * st->play_buf_pos);
  } else {
    voiceproc::warning("No playback frame available (your application is buggy and/or got xruns)");
    if (st->play_buf_pos != 0) {
      voiceproc::warning("internal playback buffer corruption?");
      st->play_buf_pos = 0;
    }
    std::memcpy(out, rec, sizeof(spx_int16_t) * st->frame_size * st->C);
  }
}

void speex_echo_playback(SpeexEchoState *st, const spx_int16_t *play) {
  const int frame = st->frame_size * st->K;
  if (!st->play_buf_started) {
    voiceproc::warning("discarded first playback frame");
    return;
  }
  if (st->play_buf_pos <= 2 * frame) {
    std::memcpy(st->play_buf + st->play_buf_pos, play, sizeof(spx_int16_t) * frame);
    st->play_buf_pos += frame;
    if (st->play_buf_pos <= frame) {
      voiceproc::warning("Auto-filling the buffer (your application is buggy and/or got xruns)");
      std::memcpy(st->play_buf + st->play_buf_pos, play, sizeof(spx_int16_t) * frame);
      st->play_buf_pos += frame;
    }
  } else {
    voiceproc::warning("Had to discard a playback frame (your application is buggy and/or got xruns)");
  }
}

void speex_echo_get_residual(SpeexEchoState *st, float *residual, int len) {
  const int n = st->frame_size, N = st->window_size;
  if (len <= 0) return;
  for (int i = 0; i < N; ++i) st->wtmp[i] = st->window[i] * st->last_y[i];
  spx_fft(st->fft, st->wtmp, st->PHI);
  // The power spectrum goes to the front of wtmp (n + 1 <= N values), then at most len of them out.
  voiceproc::power_spectrum<false>(st->PHI, st->wtmp, N);
  const float leak2 = st->leak_estimate > 0.5f ? 1.0f : 2 * st->leak_estimate;
  const int count = std::min(len, n + 1);
  for (int i = 0; i < count; ++i) residual[i] = std::trunc(leak2 * st->wtmp[i]);
}

int speex_echo_ctl(SpeexEchoState *st, int request, void *ptr) {
  auto *value = static_cast<spx_int32_t *>(ptr);
  switch (request) {
    case SPEEX_ECHO_GET_FRAME_SIZE: *value = st->frame_size; return 0;
    case SPEEX_ECHO_SET_SAMPLING_RATE:
      if (*value < 1) return -1;
      set_rate(st, *value);
      return 0;
    case SPEEX_ECHO_GET_SAMPLING_RATE: *value = st->sampling_rate; return 0;
    case SPEEX_ECHO_GET_IMPULSE_RESPONSE_SIZE: *value = st->M * st->frame_size; return 0;
    case SPEEX_ECHO_GET_IMPULSE_RESPONSE: {
      const int n = st->frame_size;
      for (int j = 0; j < st->M; ++j) {
        spx_ifft(st->fft, weights(st->W, st, 0, j, 0), st->wtmp);
        for (int t = 0; t < n; ++t) {
          const float v = 32767 * st->wtmp[t];
          value[j * n + t] = std::isnan(v) ? 0 : static_cast<spx_int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
        }
      }
      return 0;
    }
    default: voiceproc::warning("Unknown speex_echo_ctl request: ", request); return -1;
  }
}

}  // extern "C"
