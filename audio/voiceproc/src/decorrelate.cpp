// The stereo decorrelator: every channel passes its own all-pass filter whose order and coefficient wander at
// random from frame to frame; the old and new filters are cross-faded with a sine-based window, whose squares
// on the two halves add to 1, so that the changes do not click.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "samples.h"
#include "voiceproc.h"

namespace {

// The filter reads this many samples back into the previous frame; its direct path delays by as much.
constexpr int kDelay = 20;
constexpr int kMinOrder = 5;
constexpr int kMaxOrder = 10;

}  // namespace

struct speex_decorrelate_state {
  int rate;
  int channels;
  int frame_size;
  float *y;  // frame_size
  float *buff;  // 2 frame_size per channel: the previous frame, then the current one
  float *ring;  // kDelay per channel
  int *ring_position;
  int *order;
  float *alpha;
  float *window;  // 2 frame_size + kDelay; the last kDelay stay 0
  int seed;
};

namespace {

uint32_t next_seed(SpeexDecorrState *st) {
  const uint32_t s = 1664525u * static_cast<uint32_t>(st->seed) + 1013904223u;
  st->seed = static_cast<int>(s);
  return s;
}

int integer_draw(SpeexDecorrState *st) { return static_cast<int>(next_seed(st) >> 16); }

// The low 23 bits as the mantissa of a float in [1, 2), mapped to [-1, 1).
float uniform_draw(SpeexDecorrState *st) {
  const uint32_t bits = (next_seed(st) & 0x007fffffu) | 0x3f800000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return 2 * (f - 1.5f);
}

// One pass of the all-pass filter over the frame x (x[-kDelay] reaches into the previous frame), weighted by
// the window w (read at i + order and at i); adds v w[i] into y, or stores it when `add` is false.
void all_pass(const float *x, const float *w, int n, int order, float a, float beta, float *ring, int &pos, float *y,
              bool add) {
  for (int i = 0; i < n; ++i) {
    const int next = pos + 1 < order ? pos + 1 : 0;
    const float v = a * (x[i - kDelay + order] - beta * x[i - kDelay - 1 + order]) * w[i + order] +
                    x[i - kDelay] * w[i] - a * (ring[pos] - beta * ring[next]);
    ring[pos] = v;
    pos = next;
    y[i] = add ? y[i] + v * w[i] : v * w[i];
  }
}

}  // namespace

extern "C" {

SpeexDecorrState *speex_decorrelate_new(int rate, int channels, int frame_size) {
  if (channels < 1 || frame_size < kDelay) return nullptr;
  auto *st = static_cast<SpeexDecorrState *>(std::calloc(1, sizeof(SpeexDecorrState)));
  if (!st) return nullptr;
  const size_t n = static_cast<size_t>(frame_size), c = static_cast<size_t>(channels);
  st->rate = rate;
  st->channels = channels;
  st->frame_size = frame_size;
  st->y = static_cast<float *>(std::calloc(n, sizeof(float)));
  st->buff = static_cast<float *>(std::calloc(2 * n * c, sizeof(float)));
  st->ring = static_cast<float *>(std::calloc(kDelay * c, sizeof(float)));
  st->ring_position = static_cast<int *>(std::calloc(c, sizeof(int)));
  st->order = static_cast<int *>(std::calloc(c, sizeof(int)));
  st->alpha = static_cast<float *>(std::calloc(c, sizeof(float)));
  st->window = static_cast<float *>(std::calloc(2 * n + kDelay, sizeof(float)));
  if (!st->y || !st->buff || !st->ring || !st->ring_position || !st->order || !st->alpha || !st->window) {
    speex_decorrelate_destroy(st);
    return nullptr;
  }
  for (size_t i = 0; i < 2 * n; ++i) {
    const double s = std::sin(0.5 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    st->window[i] = static_cast<float>(std::sin(0.5 * M_PI * s * s));
  }
  for (size_t ch = 0; ch < c; ++ch) st->order[ch] = kMaxOrder;
  st->seed = std::rand();
  return st;
}

void speex_decorrelate_destroy(SpeexDecorrState *st) {
  if (!st) return;
  std::free(st->y);
  std::free(st->buff);
  std::free(st->ring);
  std::free(st->ring_position);
  std::free(st->order);
  std::free(st->alpha);
  std::free(st->window);
  std::free(st);
}

void speex_decorrelate(SpeexDecorrState *st, const spx_int16_t *in, spx_int16_t *out, int strength) {
  const int n = st->frame_size, channels = st->channels;
  strength = std::clamp(strength, 0, 100);
  const float amount = 0.01f * strength;
  const float beta = std::max(0.0f, 1.0f - 0.63246f * amount);
  for (int ch = 0; ch < channels; ++ch) {
    float *buff = st->buff + static_cast<size_t>(2 * n) * ch;
    float *ring = st->ring + static_cast<size_t>(kDelay) * ch;
    int pos = st->ring_position[ch];
    int order = st->order[ch];
    float a = st->alpha[ch];

    std::memmove(buff, buff + n, sizeof(float) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) buff[n + i] = in[static_cast<size_t>(i) * channels + ch];
    const float *x = buff + n;

    // Fade out the old filter, then draw the new one and fade it in.
    all_pass(x, st->window + n, n, order, a, beta, ring, pos, st->y, false);
    order = std::clamp(order + integer_draw(st) % 3 - 1, kMinOrder, kMaxOrder);
    float limit = std::pow(0.96f + 0.04f * (amount - 1), static_cast<float>(order));
    limit = std::min(limit, 0.98f / (1 + beta));
    a = std::clamp(a + 0.4f * uniform_draw(st), -limit, limit);
    std::fill(ring, ring + kDelay, 0.0f);
    pos = 0;
    all_pass(x, st->window, n, order, a, beta, ring, pos, st->y, true);

    for (int i = 0; i < n; ++i)
      out[static_cast<size_t>(i) * channels + ch] = voiceproc::truncate_to_int16(st->y[i], -32767.0f, 32767.0f);
    st->ring_position[ch] = pos;
    st->order[ch] = order;
    st->alpha[ch] = a;
  }
}

}  // extern "C"
