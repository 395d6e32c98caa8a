// The resampler: a windowed-sinc polyphase filter, tabulated once per rate or quality change, run over a
// per-channel history so that a stream may be processed in pieces of any size.
//
// Per channel the history holds filter_length - 1 samples of the past followed by the new input (or, after
// the filter became shorter, by held samples still to be consumed); history_stride >= filter_length - 1 +
// held at all times, and >= filter_length - 1 + kChunk once allocated.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "kaiser_tables.h"
#include "samples.h"
#include "voiceproc_resampler.h"
#if SUITE_X86_SIMD
#include "x86/resampler_sums_sse2.h"
#endif

namespace {

using voiceproc::kaiser::window;

// The most new input samples taken into the history at a time (more for long filters, see chunk_for), and
// the 16-bit path's float buffer.
constexpr uint32_t kChunk = 160;
constexpr uint32_t kIntBuffer = 8192;
// Down-sampling lengthens the filter with the ratio up to this many taps, which bounds the table (at most
// 2^21 + 8 floats, as the oversampling falls with the ratio) and each channel's history.
constexpr uint64_t kMaxFilterLength = uint64_t{1} << 20;
// The reduced ratio's range either way: beyond it even quality 0's 8 taps per output period would pass the
// limit above, and up-sampling's output latency (half the filter times the ratio) the int it is reported in.
constexpr uint64_t kMaxRatio = kMaxFilterLength / 8;

// What one state may hold in all, its filter table and every channel's history: the longest filter serves
// twelve channels; a state that would pass this, at init or on a change of rate or quality, is refused.
constexpr uint64_t kMaxStateBytes = uint64_t{64} << 20;

// A long filter takes in a quarter of its length at a time, so that moving its history down after each
// piece costs at most four copies per input sample.
uint32_t chunk_for(uint32_t filter_length) { return std::max(kChunk, filter_length / 4); }

struct quality_row {
  uint32_t length, oversample;
  float down_bandwidth, up_bandwidth;
  window win;
};

constexpr quality_row kQualityMap[11] = {
    {8, 4, 0.830f, 0.860f, voiceproc::kaiser::kKaiser6},     {16, 4, 0.850f, 0.880f, voiceproc::kaiser::kKaiser6},
    {32, 4, 0.882f, 0.910f, voiceproc::kaiser::kKaiser6},    {48, 8, 0.895f, 0.917f, voiceproc::kaiser::kKaiser8},
    {64, 8, 0.921f, 0.940f, voiceproc::kaiser::kKaiser8},    {80, 16, 0.922f, 0.940f, voiceproc::kaiser::kKaiser10},
    {96, 16, 0.940f, 0.945f, voiceproc::kaiser::kKaiser10},  {128, 16, 0.950f, 0.950f, voiceproc::kaiser::kKaiser10},
    {160, 16, 0.960f, 0.960f, voiceproc::kaiser::kKaiser10}, {192, 32, 0.968f, 0.968f, voiceproc::kaiser::kKaiser12},
    {256, 32, 0.975f, 0.975f, voiceproc::kaiser::kKaiser12},
};

enum class kernel_kind { direct_single, direct_double, interpolate_single, interpolate_double };

}  // namespace

struct speex_resampler {
  uint32_t in_rate, out_rate;
  uint32_t num_rate, den_rate;
  int quality;
  uint32_t nb_channels;
  uint32_t filter_length;
  uint32_t history_stride;
  int int_advance, frac_advance;
  float cutoff;
  uint32_t oversample;
  bool initialised, started;
  int32_t *next_input_index;
  uint32_t *phase;
  uint32_t *held_samples;
  float *history;
  float *filter_table;
  uint32_t filter_table_length;
  kernel_kind kernel;
  int in_stride, out_stride;
};

namespace {

double window_value(double y, const window &w) {
  const double p = y * w.oversample;
  const int i = static_cast<int>(std::floor(p));
  const double f = p - i;
  const double x0 = -0.3333333333 * f + 0.5 * f * f - 0.1666666667 * f * f * f;
  const double x2 = f + 0.5 * f * f - 0.5 * f * f * f;
  const double x3 = -0.1666666667 * f + 0.1666666667 * f * f * f;
  const double x1 = 1.0 - x3 - x2 - x0;
  const double *t = w.table;
  return x0 * t[i] + x1 * t[i + 1] + x2 * t[i + 2] + x3 * t[i + 3];
}

float sinc(float cutoff, double x, int n, const window &w) {
  const double xx = x * cutoff;
  if (std::fabs(x) < 1e-6) return cutoff;
  if (std::fabs(x) > 0.5 * n) return 0;
  return static_cast<float>(cutoff * std::sin(M_PI * xx) / (M_PI * xx) * window_value(std::fabs(2.0 * x / n), w));
}

std::array<float, 4> cubic_coef(float f) {
  std::array<float, 4> c;
  c[0] = -0.16667f * f + 0.16667f * f * f * f;
  c[1] = f + 0.5f * f * f - 0.5f * f * f * f;
  c[3] = -0.33333f * f + 0.5f * f * f - 0.16667f * f * f * f;
  c[2] = 1.0f - c[0] - c[1] - c[3];
  return c;
}

// After each output: the input position advances by num_rate / den_rate samples.
inline void advance(const speex_resampler *st, int32_t &index, uint32_t &phase) {
  index += st->int_advance;
  phase += static_cast<uint32_t>(st->frac_advance);
  if (phase >= st->den_rate) {
    phase -= st->den_rate;
    index += 1;
  }
}

// The inner products of up to four outputs, each in four partial sums: lane l adds the products of taps
// j = l mod 4, in order (the double kernels add single-precision products in double precision). For the direct
// table t points at the output's row; for the interpolated one at its first tap, oversample apart.
template <class Acc, bool Interpolated> void output_sums(const float *const x[4], const float *const t[4], uint32_t n,
                                                         uint32_t over, std::array<Acc, 4> out[4]) {
#if SUITE_X86_SIMD
  voiceproc::sse2::sums4<Acc, Interpolated>(x, t, n, over, out);
#else
  for (int m = 0; m < 4; ++m) {
    std::array<Acc, 4> a{};
    if (Interpolated) {
      for (uint32_t j = 0; j < n; ++j)
        for (int l = 0; l < 4; ++l) a[l] += x[m][j] * t[m][size_t(j) * over + l];
    } else {
      for (uint32_t j = 0; j < n; j += 4)
        for (int l = 0; l < 4; ++l) a[l] += t[m][j + l] * x[m][j + l];
    }
    out[m] = a;
  }
#endif
}

// One kernel for the four: one channel's history in, outputs out_stride apart; it stops when the input
// position reaches in_len or the output is full, and returns the outputs made. Outputs are planned four at a
// time (their input positions, tables and interpolation weights), then computed together.
template <class Acc, bool Interpolated>
uint32_t kernel(speex_resampler *st, uint32_t channel, const float *in, uint32_t in_len, float *out, uint32_t out_len) {
  const uint32_t n = st->filter_length;
  const uint32_t over = st->oversample;
  int32_t index = st->next_input_index[channel];
  uint32_t phase = st->phase[channel];
  uint32_t made = 0;
  while (index < static_cast<int64_t>(in_len) && made < out_len) {
    const float *x[4], *t[4];
    std::array<float, 4> weights[4];
    int planned = 0;
    for (; planned < 4 && index < static_cast<int64_t>(in_len) && made + planned < out_len; ++planned) {
      x[planned] = in + index;
      if (Interpolated) {
        const uint64_t scaled = static_cast<uint64_t>(phase) * over;
        const uint32_t offset = static_cast<uint32_t>(scaled / st->den_rate);
        // Entry 4 + k holds the filter at k / oversample - n / 2; tap j starts at (j + 1) oversample - offset - 2.
        t[planned] = st->filter_table + 4 + over - offset - 2;
        weights[planned] = cubic_coef(static_cast<float>(scaled % st->den_rate) / st->den_rate);
      } else {
        t[planned] = st->filter_table + static_cast<size_t>(phase) * n;
      }
      advance(st, index, phase);
    }
    for (int m = planned; m < 4; ++m) x[m] = x[planned - 1], t[m] = t[planned - 1];
    std::array<Acc, 4> a[4];
    output_sums<Acc, Interpolated>(x, t, n, over, a);
    for (int m = 0; m < planned; ++m) {
      const std::array<Acc, 4> &s = a[m];
      float v;
      if (Interpolated) {
        const std::array<float, 4> &c = weights[m];
        v = static_cast<float>(c[0] * s[0] + c[1] * s[1] + c[2] * s[2] + c[3] * s[3]);
      } else {
        v = static_cast<float>(s[0] + s[1] + s[2] + s[3]);
      }
      out[static_cast<size_t>(made++) * st->out_stride] = v;
    }
  }
  st->next_input_index[channel] = index;
  st->phase[channel] = phase;
  return made;
}

uint32_t run_kernel(speex_resampler *st, uint32_t channel, const float *in, uint32_t in_len, float *out,
                    uint32_t out_len) {
  switch (st->kernel) {
    case kernel_kind::direct_single: return kernel<float, false>(st, channel, in, in_len, out, out_len);
    case kernel_kind::direct_double: return kernel<double, false>(st, channel, in, in_len, out, out_len);
    case kernel_kind::interpolate_single: return kernel<float, true>(st, channel, in, in_len, out, out_len);
    case kernel_kind::interpolate_double: return kernel<double, true>(st, channel, in, in_len, out, out_len);
  }
  return 0;
}

float *channel_history(speex_resampler *st, uint32_t channel) {
  return st->history + static_cast<size_t>(channel) * st->history_stride;
}

// Runs the kernel over the history's in_len new samples; the history then moves down by what was consumed,
// so that its first filter_length - 1 samples are the newest ones.
void process_native(speex_resampler *st, uint32_t channel, uint32_t *in_len, float *out, uint32_t *out_len) {
  const uint32_t n = st->filter_length;
  float *mem = channel_history(st, channel);
  st->started = true;
  const uint32_t made = run_kernel(st, channel, mem, *in_len, out, *out_len);
  int32_t &index = st->next_input_index[channel];
  if (index < static_cast<int64_t>(*in_len)) *in_len = static_cast<uint32_t>(index);
  *out_len = made;
  index -= static_cast<int32_t>(*in_len);
  std::memmove(mem, mem + *in_len, sizeof(float) * (n - 1));
}

// Spends the held samples (left after the filter became shorter) into out; returns the outputs made.
uint32_t spend_held(speex_resampler *st, uint32_t channel, float **out, uint32_t room) {
  uint32_t consumed = st->held_samples[channel];
  float *mem = channel_history(st, channel);
  const uint32_t n = st->filter_length;
  process_native(st, channel, &consumed, *out, &room);
  st->held_samples[channel] -= consumed;
  if (st->held_samples[channel])
    std::memmove(mem + n - 1, mem + n - 1 + consumed, sizeof(float) * st->held_samples[channel]);
  *out += static_cast<size_t>(room) * st->out_stride;
  return room;
}

// Builds the filter for the current ratio and quality and carries the history over to it. On failure
// nothing changes and the error code is returned.
int update_filter(speex_resampler *st) {
  const quality_row &row = kQualityMap[st->quality];
  const uint32_t old_length = st->filter_length;
  uint64_t length = row.length;
  uint32_t oversample = row.oversample;
  float cutoff;
  if (st->num_rate > st->den_rate) {
    cutoff = row.down_bandwidth * st->den_rate / st->num_rate;
    length = length * st->num_rate / st->den_rate;
    length = length / 4 * 4;
    for (uint64_t m = 2; m <= 16; m *= 2)
      if (m * st->den_rate < st->num_rate) oversample >>= 1;
    if (oversample < 1) oversample = 1;
  } else {
    cutoff = row.up_bandwidth;
  }
  const uint32_t n = static_cast<uint32_t>(std::min(length, kMaxFilterLength));

  // The table: den_rate rows of taps when that is no larger than the oversampled one.
  const bool direct = st->den_rate <= oversample;
  const uint64_t needed = direct ? uint64_t{n} * st->den_rate : uint64_t{n} * oversample + 8;

  // The history's new stride, big enough for the held samples of the carry-over below.
  uint64_t stride = st->history_stride;
  const bool fresh = !st->history || !st->started;
  if (fresh) {
    stride = uint64_t{n} - 1 + chunk_for(n);
  } else if (n > old_length) {
    stride = std::max<uint64_t>(stride, uint64_t{n} - 1 + chunk_for(n));
    for (uint32_t c = 0; c < st->nb_channels; ++c)
      stride = std::max<uint64_t>(stride, uint64_t{old_length} - 1 + 2 * uint64_t{st->held_samples[c]});
  }
  const uint64_t table_floats = std::max<uint64_t>(needed, st->filter_table_length);
  if ((table_floats + stride * st->nb_channels) * sizeof(float) > kMaxStateBytes) return RESAMPLER_ERR_INVALID_ARG;
  float *table = st->filter_table;
  if (needed > st->filter_table_length) {
    table = static_cast<float *>(std::malloc(sizeof(float) * needed));
    if (!table) return RESAMPLER_ERR_ALLOC_FAILED;
  }
  float *history = st->history;
  if (fresh || stride > st->history_stride) {
    const uint64_t total = stride * st->nb_channels;
    history = total <= std::numeric_limits<size_t>::max() / sizeof(float)
                  ? static_cast<float *>(std::calloc(static_cast<size_t>(total), sizeof(float)))
                  : nullptr;
    if (!history) {
      if (table != st->filter_table) std::free(table);
      return RESAMPLER_ERR_ALLOC_FAILED;
    }
  }

  // Commit: nothing below fails.
  const window &win = row.win;
  const int half = static_cast<int>(n / 2);
  if (direct) {
    for (uint32_t i = 0; i < st->den_rate; ++i)
      for (uint32_t j = 0; j < n; ++j)
        table[static_cast<size_t>(i) * n + j] = sinc(
            cutoff, (static_cast<int>(j) + 1 - half) - static_cast<double>(i) / st->den_rate, n, win);
    st->kernel = st->quality > 8 ? kernel_kind::direct_double : kernel_kind::direct_single;
  } else {
    for (int64_t k = -4; k < static_cast<int64_t>(n) * oversample + 4; ++k)
      table[k + 4] = sinc(cutoff, static_cast<double>(k) / oversample - half, n, win);
    st->kernel = st->quality > 8 ? kernel_kind::interpolate_double : kernel_kind::interpolate_single;
  }
  if (table != st->filter_table) {
    std::free(st->filter_table);
    st->filter_table = table;
    st->filter_table_length = static_cast<uint32_t>(needed);
  }
  st->filter_length = n;
  st->oversample = oversample;
  st->cutoff = cutoff;
  st->int_advance = static_cast<int>(st->num_rate / st->den_rate);
  st->frac_advance = static_cast<int>(st->num_rate % st->den_rate);

  const uint32_t old_stride = st->history_stride;
  float *old = st->history;
  st->history = history;
  st->history_stride = static_cast<uint32_t>(stride);
  if (fresh) {
    std::free(old);
    return RESAMPLER_ERR_SUCCESS;
  }
  for (uint32_t c = st->nb_channels; c-- > 0;) {
    float *mem = history + static_cast<size_t>(c) * stride;
    uint32_t &held = st->held_samples[c];
    if (n > old_length) {
      // The old window and held samples move up by held places; what then fits in the new window is kept,
      // centred, and the rest is held again.
      const float *from = old + static_cast<size_t>(c) * old_stride;
      std::memmove(mem + held, from, sizeof(float) * (old_length - 1 + held));
      std::fill(mem, mem + held, 0.0f);
      const uint32_t olen = old_length + 2 * held;
      held = 0;
      if (n > olen) {
        std::memmove(mem + (n - olen), mem, sizeof(float) * (olen - 1));
        std::fill(mem, mem + (n - olen), 0.0f);
        st->next_input_index[c] += static_cast<int32_t>((n - olen) / 2);
      } else {
        held = (olen - n) / 2;
        std::memmove(mem, mem + held, sizeof(float) * (n - 1 + held));
      }
    } else if (n < old_length) {
      const uint32_t dropped = (old_length - n) / 2;
      std::memmove(mem, mem + dropped, sizeof(float) * (n - 1 + dropped + held));
      held += dropped;
    }
  }
  if (history != old) std::free(old);
  return RESAMPLER_ERR_SUCCESS;
}

// Reduces num:den by their common factors (dividing by every common factor is dividing by the gcd).
void reduce(uint32_t &num, uint32_t &den) {
  const uint32_t g = std::gcd(num, den);
  num /= g;
  den /= g;
}

bool ratio_in_range(uint32_t num, uint32_t den) {
  reduce(num, den);
  return num <= kMaxRatio * den && den <= kMaxRatio * num;
}

// A channel past the last is refused: nothing is consumed or produced.
int refuse_channel(spx_uint32_t *in_len, spx_uint32_t *out_len) {
  *in_len = 0;
  *out_len = 0;
  return RESAMPLER_ERR_INVALID_ARG;
}

// Every channel is offered the caller's input and room. Channels driven only together keep equal positions,
// so each takes and makes what the first does: the frames stay aligned whatever the pieces.
template <class Sample, class Process> int process_interleaved(SpeexResamplerState *st, const Sample *in,
                                                               spx_uint32_t *in_len, Sample *out, spx_uint32_t *out_len,
                                                               Process process) {
  const int saved_in = st->in_stride, saved_out = st->out_stride;
  const uint32_t offered = *in_len, room = *out_len;
  st->in_stride = st->out_stride = static_cast<int>(st->nb_channels);
  for (uint32_t c = 0; c < st->nb_channels; ++c) {
    uint32_t taken = offered, made = room;
    process(st, c, in ? in + c : nullptr, &taken, out + c, &made);
    if (c == 0) {
      *in_len = taken;
      *out_len = made;
    }
  }
  st->in_stride = saved_in;
  st->out_stride = saved_out;
  return RESAMPLER_ERR_SUCCESS;
}

}  // namespace

extern "C" {

SpeexResamplerState *speex_resampler_init(spx_uint32_t nb_channels, spx_uint32_t in_rate, spx_uint32_t out_rate,
                                          int quality, int *err) {
  return speex_resampler_init_frac(nb_channels, in_rate, out_rate, in_rate, out_rate, quality, err);
}

SpeexResamplerState *speex_resampler_init_frac(spx_uint32_t nb_channels, spx_uint32_t ratio_num, spx_uint32_t ratio_den,
                                               spx_uint32_t in_rate, spx_uint32_t out_rate, int quality, int *err) {
  auto fail = [err](int code) -> SpeexResamplerState * {
    if (err) *err = code;
    return nullptr;
  };
  if (quality < 0 || quality > SPEEX_RESAMPLER_QUALITY_MAX || nb_channels == 0 || ratio_num == 0 || ratio_den == 0 ||
      in_rate == 0 || out_rate == 0)
    return fail(RESAMPLER_ERR_INVALID_ARG);
  auto *st = static_cast<speex_resampler *>(std::calloc(1, sizeof(speex_resampler)));
  if (!st) return fail(RESAMPLER_ERR_ALLOC_FAILED);
  st->quality = -1;
  st->nb_channels = nb_channels;
  st->cutoff = 1.0f;
  st->in_stride = st->out_stride = 1;
  st->next_input_index = static_cast<int32_t *>(std::calloc(nb_channels, sizeof(int32_t)));
  st->phase = static_cast<uint32_t *>(std::calloc(nb_channels, sizeof(uint32_t)));
  st->held_samples = static_cast<uint32_t *>(std::calloc(nb_channels, sizeof(uint32_t)));
  if (!st->next_input_index || !st->phase || !st->held_samples) {
    speex_resampler_destroy(st);
    return fail(RESAMPLER_ERR_ALLOC_FAILED);
  }
  st->quality = quality;
  int code = speex_resampler_set_rate_frac(st, ratio_num, ratio_den, in_rate, out_rate);
  if (code == RESAMPLER_ERR_SUCCESS) code = update_filter(st);
  if (code != RESAMPLER_ERR_SUCCESS) {
    speex_resampler_destroy(st);
    return fail(code);
  }
  st->initialised = true;
  if (err) *err = RESAMPLER_ERR_SUCCESS;
  return st;
}

void speex_resampler_destroy(SpeexResamplerState *st) {
  if (!st) return;
  std::free(st->history);
  std::free(st->filter_table);
  std::free(st->next_input_index);
  std::free(st->phase);
  std::free(st->held_samples);
  std::free(st);
}

int speex_resampler_process_float(SpeexResamplerState *st, spx_uint32_t channel_index, const float *in,
                                  spx_uint32_t *in_len, float *out, spx_uint32_t *out_len) {
  if (channel_index >= st->nb_channels) return refuse_channel(in_len, out_len);
  uint32_t ilen = *in_len, olen = *out_len;
  const uint32_t window = st->filter_length - 1;
  float *mem = channel_history(st, channel_index);
  if (st->held_samples[channel_index]) olen -= spend_held(st, channel_index, &out, olen);
  if (!st->held_samples[channel_index]) {
    while (ilen && olen) {
      uint32_t ichunk = std::min(ilen, st->history_stride - window), ochunk = olen;
      if (in) {
        for (uint32_t j = 0; j < ichunk; ++j) mem[window + j] = in[static_cast<size_t>(j) * st->in_stride];
      } else {
        std::fill(mem + window, mem + window + ichunk, 0.0f);
      }
      process_native(st, channel_index, &ichunk, out, &ochunk);
      ilen -= ichunk;
      olen -= ochunk;
      out += static_cast<size_t>(ochunk) * st->out_stride;
      if (in) in += static_cast<size_t>(ichunk) * st->in_stride;
    }
  }
  *in_len -= ilen;
  *out_len -= olen;
  return RESAMPLER_ERR_SUCCESS;
}

int speex_resampler_process_int(SpeexResamplerState *st, spx_uint32_t channel_index, const spx_int16_t *in,
                                spx_uint32_t *in_len, spx_int16_t *out, spx_uint32_t *out_len) {
  if (channel_index >= st->nb_channels) return refuse_channel(in_len, out_len);
  uint32_t ilen = *in_len, olen = *out_len;
  const uint32_t window = st->filter_length - 1;
  float *mem = channel_history(st, channel_index);
  const int saved_stride = st->out_stride;
  std::array<float, kIntBuffer> buffer;
  const uint32_t buffer_len = std::min(olen, kIntBuffer);
  st->out_stride = 1;
  while (ilen && olen) {
    float *y = buffer.data();
    uint32_t ichunk = std::min(ilen, st->history_stride - window), ochunk = std::min(olen, buffer_len);
    uint32_t from_held = 0;
    if (st->held_samples[channel_index]) {
      from_held = spend_held(st, channel_index, &y, ochunk);
      ochunk -= from_held;
      olen -= from_held;
    }
    if (!st->held_samples[channel_index]) {
      if (in) {
        for (uint32_t j = 0; j < ichunk; ++j) mem[window + j] = in[static_cast<size_t>(j) * st->in_stride];
      } else {
        std::fill(mem + window, mem + window + ichunk, 0.0f);
      }
      process_native(st, channel_index, &ichunk, y, &ochunk);
    } else {
      ichunk = 0;
      ochunk = 0;
    }
    for (uint32_t j = 0; j < ochunk + from_held; ++j)
      out[static_cast<size_t>(j) * saved_stride] = voiceproc::round_to_int16(buffer[j]);
    ilen -= ichunk;
    olen -= ochunk;
    out += static_cast<size_t>(ochunk + from_held) * saved_stride;
    if (in) in += static_cast<size_t>(ichunk) * st->in_stride;
  }
  st->out_stride = saved_stride;
  *in_len -= ilen;
  *out_len -= olen;
  return RESAMPLER_ERR_SUCCESS;
}

int speex_resampler_process_interleaved_float(SpeexResamplerState *st, const float *in, spx_uint32_t *in_len,
                                              float *out, spx_uint32_t *out_len) {
  return process_interleaved(st, in, in_len, out, out_len, speex_resampler_process_float);
}

int speex_resampler_process_interleaved_int(SpeexResamplerState *st, const spx_int16_t *in, spx_uint32_t *in_len,
                                            spx_int16_t *out, spx_uint32_t *out_len) {
  return process_interleaved(st, in, in_len, out, out_len, speex_resampler_process_int);
}

int speex_resampler_set_rate(SpeexResamplerState *st, spx_uint32_t in_rate, spx_uint32_t out_rate) {
  return speex_resampler_set_rate_frac(st, in_rate, out_rate, in_rate, out_rate);
}

void speex_resampler_get_rate(SpeexResamplerState *st, spx_uint32_t *in_rate, spx_uint32_t *out_rate) {
  *in_rate = st->in_rate;
  *out_rate = st->out_rate;
}

int speex_resampler_set_rate_frac(SpeexResamplerState *st, spx_uint32_t ratio_num, spx_uint32_t ratio_den,
                                  spx_uint32_t in_rate, spx_uint32_t out_rate) {
  if (ratio_num == 0 || ratio_den == 0 || in_rate == 0 || out_rate == 0 || !ratio_in_range(ratio_num, ratio_den))
    return RESAMPLER_ERR_INVALID_ARG;
  if (st->in_rate == in_rate && st->out_rate == out_rate && st->num_rate == ratio_num && st->den_rate == ratio_den)
    return RESAMPLER_ERR_SUCCESS;
  const speex_resampler saved = *st;
  st->in_rate = in_rate;
  st->out_rate = out_rate;
  st->num_rate = ratio_num;
  st->den_rate = ratio_den;
  reduce(st->num_rate, st->den_rate);
  if (!st->initialised) return RESAMPLER_ERR_SUCCESS;
  const int code = update_filter(st);
  if (code != RESAMPLER_ERR_SUCCESS) {
    st->in_rate = saved.in_rate;
    st->out_rate = saved.out_rate;
    st->num_rate = saved.num_rate;
    st->den_rate = saved.den_rate;
    return code;
  }
  // The phase keeps its place as a fraction of an input sample, below the new den_rate.
  for (uint32_t c = 0; c < st->nb_channels; ++c) {
    const uint64_t phase = uint64_t{st->phase[c]} * st->den_rate / saved.den_rate;
    st->phase[c] = static_cast<uint32_t>(std::min<uint64_t>(phase, st->den_rate - 1));
  }
  return RESAMPLER_ERR_SUCCESS;
}

void speex_resampler_get_ratio(SpeexResamplerState *st, spx_uint32_t *ratio_num, spx_uint32_t *ratio_den) {
  *ratio_num = st->num_rate;
  *ratio_den = st->den_rate;
}

int speex_resampler_set_quality(SpeexResamplerState *st, int quality) {
  if (quality < 0 || quality > SPEEX_RESAMPLER_QUALITY_MAX) return RESAMPLER_ERR_INVALID_ARG;
  if (st->quality == quality) return RESAMPLER_ERR_SUCCESS;
  const int old = st->quality;
  st->quality = quality;
  if (!st->initialised) return RESAMPLER_ERR_SUCCESS;
  const int code = update_filter(st);
  if (code != RESAMPLER_ERR_SUCCESS) st->quality = old;
  return code;
}

void speex_resampler_get_quality(SpeexResamplerState *st, int *quality) { *quality = st->quality; }

void speex_resampler_set_input_stride(SpeexResamplerState *st, spx_uint32_t stride) {
  st->in_stride = static_cast<int>(stride);
}
void speex_resampler_get_input_stride(SpeexResamplerState *st, spx_uint32_t *stride) {
  *stride = static_cast<uint32_t>(st->in_stride);
}
void speex_resampler_set_output_stride(SpeexResamplerState *st, spx_uint32_t stride) {
  st->out_stride = static_cast<int>(stride);
}
void speex_resampler_get_output_stride(SpeexResamplerState *st, spx_uint32_t *stride) {
  *stride = static_cast<uint32_t>(st->out_stride);
}

int speex_resampler_get_input_latency(SpeexResamplerState *st) { return static_cast<int>(st->filter_length / 2); }

// In 64 bits; the ratio's range keeps the result within an int.
int speex_resampler_get_output_latency(SpeexResamplerState *st) {
  const uint64_t half = st->filter_length / 2;
  return static_cast<int>((half * st->den_rate + st->num_rate / 2) / st->num_rate);
}

int speex_resampler_skip_zeros(SpeexResamplerState *st) {
  for (uint32_t c = 0; c < st->nb_channels; ++c) st->next_input_index[c] = static_cast<int32_t>(st->filter_length / 2);
  return RESAMPLER_ERR_SUCCESS;
}

int speex_resampler_reset_mem(SpeexResamplerState *st) {
  for (uint32_t c = 0; c < st->nb_channels; ++c) {
    float *mem = channel_history(st, c);
    std::fill(mem, mem + st->filter_length - 1, 0.0f);
  }
  return RESAMPLER_ERR_SUCCESS;
}

const char *speex_resampler_strerror(int err) {
  switch (err) {
    case RESAMPLER_ERR_SUCCESS: return "Success.";
    case RESAMPLER_ERR_ALLOC_FAILED: return "Memory allocation failed.";
    case RESAMPLER_ERR_BAD_STATE: return "Bad resampler state.";
    case RESAMPLER_ERR_INVALID_ARG: return "Invalid argument.";
    case RESAMPLER_ERR_PTR_OVERLAP: return "Input and output buffers overlap.";
    default: return "Unknown error. Bad error code or strange version mismatch.";
  }
}

}  // extern "C"
