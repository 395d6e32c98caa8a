// The polyphase synthesis of ISO/IEC 11172-3: 32 subband samples are matrixed into 64 values V, which
// enter a history of 16 such blocks per channel, and each PCM sample is the windowed sum of 16 history
// values. V[16] is 0, V[32 - i] = -V[i] and V[48 + i] = V[48 - i], so a block is kept as its 33 values
// V[0..15] and V[32..48], in a ring of 16 blocks in the record's synth_buffers, newest at synth_offset.
#include <cmath>
#include <cstring>

#include "layerdec_internal.h"
#include "mpeg_audio_tables.h"

namespace layerdec {
namespace {

constexpr int kBlock = 33;
static_assert(16 * kBlock <= 2 * 272, "a channel's history fits its synth_buffers");

// V[i] = sum over k of cos((16 + i)(2k + 1) pi / 64) S[k], for the 33 kept values, by k first.
float matrix[32][kBlock];

// The window D (scaled to 16-bit full scale) by history pair m = 0..7, ordered as the sums read it: PCM
// sample j takes V[j] of block 2m and V[32 + j] of block 2m + 1 with D[64m + j] and D[64m + 32 + j].
// Samples 0..15 read kept values directly (`low_*`), sample 16 only the odd block, and samples 32 - k for
// k = 1..15 read V[k] negated and V[64 - k] = V[32 + k] (`high_*`).
float low_even[8][16], low_odd[8][16], high_even[8][16], high_odd[8][16], middle[8];

inline int row_of(int r) { return r < 16 ? r : 16 + r; }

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

// One channel's 32 samples, written `stride` bytes apart from `at`.
int synthesise(const float *samples, float *ring, int offset, unsigned char *at, int stride) {
  float *v = ring + offset * kBlock;
  for (int r = 0; r < kBlock; ++r) v[r] = 0.0f;
  for (int k = 0; k < 32; ++k) {
    const float s = samples[k];
    for (int r = 0; r < kBlock; ++r) v[r] += matrix[k][r] * s;
  }
  float low[16] = {}, high[16] = {}, mid = 0.0f;
  for (int m = 0; m < 8; ++m) {
    const float *even = ring + ((offset + 2 * m) & 15) * kBlock;
    const float *odd = ring + ((offset + 2 * m + 1) & 15) * kBlock + 16;
    for (int j = 0; j < 16; ++j) low[j] += low_even[m][j] * even[j] + low_odd[m][j] * odd[j];
    for (int k = 0; k < 16; ++k) high[k] += high_even[m][k] * even[k] + high_odd[m][k] * odd[k];
    mid += middle[m] * odd[16];
  }
  int clipped = 0;
  for (int j = 0; j < 16; ++j) clipped += write_pcm(low[j], at + j * stride);
  clipped += write_pcm(mid, at + 16 * stride);
  for (int k = 1; k < 16; ++k) clipped += write_pcm(high[k], at + (32 - k) * stride);
  return clipped;
}

}  // namespace

void make_decode_tables() {
  for (int k = 0; k < 32; ++k)
    for (int r = 0; r < kBlock; ++r) matrix[k][r] = float(std::cos((16 + row_of(r)) * (2 * k + 1) * M_PI / 64.0));
  auto d = [](int i) { return float(mpegtab::kSynthesisWindow[i] * 32767.0); };
  for (int m = 0; m < 8; ++m) {
    for (int j = 0; j < 16; ++j) {
      low_even[m][j] = d(64 * m + j);
      low_odd[m][j] = d(64 * m + 32 + j);
      high_even[m][j] = j == 0 ? 0.0f : -d(64 * m + 32 - j);
      high_odd[m][j] = j == 0 ? 0.0f : d(64 * m + 64 - j);
    }
    middle[m] = d(64 * m + 48);
  }
}

int synth_1to1(const float *samples, int channel, unsigned char *out, int *position, MP3State *state) {
  if (channel == 0) state->synth_offset = (state->synth_offset - 1) & 15;
  float *ring = &state->synth_buffers[channel][0][0];
  const int clipped = synthesise(samples, ring, state->synth_offset, out + *position + 2 * channel, 4);
  *position += 128;
  return clipped;
}

int synth_1to1_mono(const float *samples, unsigned char *out, int *position, MP3State *state) {
  state->synth_offset = (state->synth_offset - 1) & 15;
  const int clipped = synthesise(samples, &state->synth_buffers[0][0][0], state->synth_offset, out + *position, 2);
  *position += 64;
  return clipped;
}

}  // namespace layerdec
