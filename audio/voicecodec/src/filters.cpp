// Signal routines shared by the encoders and decoders.
#include "filters.h"

#include <array>
#include <cmath>
#include <cstring>

namespace voicecodec {

namespace {

// Provides the sample-level arithmetic of the codec: recursive and non-recursive LPC filters,
// correlation, pitch interpolation, comb enhancement, band splitting and final sample conversion.
// The routines keep no state of their own; filter histories, the noise seed and the QMF memories
// belong to the caller, who passes the same buffers again for the next block of a signal. The
// zero-state helpers instead chain the LPC filters on local memory. multicomb relies on
// interp_pitch for two aligned copies of the excitation, and the QMF routines take their prototype
// taps as an argument.
constexpr float kShiftFilt[3][7] = {{-0.011915f, 0.046995f, -0.152373f, 0.614108f, 0.614108f, -0.152373f, 0.046995f},
                                    {-0.032485f, 0.085977f, -0.204299f, 0.96403f, 0.208642f, -0.030205f, -0.006365f},
                                    {-0.006365f, -0.030205f, 0.208642f, 0.96403f, -0.204299f, 0.085977f, -0.032485f}};

struct HighpassRow {
  float den1, den2, num0, num1;
};
constexpr HighpassRow kHighpass[5] = {{-1.9112f, 0.91498f, 0.95654f, -1.91309f},
                                      {-1.92683f, 0.93071f, 0.96446f, -1.92879f},
                                      {-1.93338f, 0.93553f, 0.96723f, -1.93445f},
                                      {-1.97226f, 0.97332f, 0.98645f, -1.97277f},
                                      {-1.37f, 0.399f, 0.88f, -1.76f}};

constexpr int kMaxOrder = 10;
constexpr int kEnhancerSpan = 80;

}  // namespace

float inner_prod(const float *x, const float *y, int n) {
  float sum = 0;
  for (int i = 0; i + 3 < n; i += 4) {
    const float part = x[i] * y[i] + x[i + 1] * y[i + 1] + x[i + 2] * y[i + 2] + x[i + 3] * y[i + 3];
    sum += part;
  }
  return sum;
}

// Results land in reverse: y + i goes to corr[count - 1 - i], so with count = 3 the product at y +
// 0 is stored in corr[2].
void pitch_xcorr(const float *x, const float *y, float *corr, int n, int count) {
  for (int i = 0; i < count; ++i) corr[count - 1 - i] = inner_prod(x, y + i, n);
}

// Scales coefficient i by gamma^(i + 1), which turns A(z) into A(z/gamma); gamma 0.9 gives factors
// 0.9, 0.81, 0.729. in and out may be the same array.
void bw_lpc(float gamma, const float *in, float *out, int p) {
  float g = gamma;
  for (int i = 0; i < p; ++i) {
    out[i] = in[i] * g;
    g *= gamma;
  }
}

void filter_mem16(const float *x, const float *num, const float *den, float *y, int n, int p, float *mem) {
  for (int i = 0; i < n; ++i) {
    // The input is read before y[i] is written, so filtering in place works; syn_percep_zero16
    // depends on that.
    const float xi = x[i];
    const float yi = xi + mem[0];
    for (int j = 0; j < p - 1; ++j) mem[j] = mem[j + 1] + num[j] * xi - den[j] * yi;
    mem[p - 1] = num[p - 1] * xi - den[p - 1] * yi;
    y[i] = yi;
  }
}

void iir_mem16(const float *x, const float *den, float *y, int n, int p, float *mem) {
  for (int i = 0; i < n; ++i) {
    const float yi = x[i] + mem[0];
    for (int j = 0; j < p - 1; ++j) mem[j] = mem[j + 1] - den[j] * yi;
    mem[p - 1] = -den[p - 1] * yi;
    y[i] = yi;
  }
}

void fir_mem16(const float *x, const float *num, float *y, int n, int p, float *mem) {
  for (int i = 0; i < n; ++i) {
    const float xi = x[i];
    const float yi = xi + mem[0];
    for (int j = 0; j < p - 1; ++j) mem[j] = mem[j + 1] + num[j] * xi;
    mem[p - 1] = num[p - 1] * xi;
    y[i] = yi;
  }
}

void syn_percep_zero16(const float *x, const float *ak, const float *awk1, const float *awk2, float *y, int n, int p) {
  float mem[kMaxOrder] = {};
  iir_mem16(x, ak, y, n, p, mem);
  std::memset(mem, 0, sizeof mem);
  filter_mem16(y, awk1, awk2, y, n, p, mem);
}

// Undoes syn_percep_zero16 by applying the inverse sections, also from zero state; p may not
// exceed kMaxOrder, the size of the local memory.
void residue_percep_zero16(const float *x, const float *ak, const float *awk1, const float *awk2, float *y, int n,
                           int p) {
  float mem[kMaxOrder] = {};
  filter_mem16(x, ak, awk1, y, n, p, mem);
  std::memset(mem, 0, sizeof mem);
  fir_mem16(y, awk2, y, n, p, mem);
}

// The numerator awk1 applied to a unit pulse is just 1 followed by its coefficients, so it is
// written straight into y and only the two recursive sections are run.
void compute_impulse_response(const float *ak, const float *awk1, const float *awk2, float *y, int n, int p) {
  y[0] = 1;
  for (int i = 0; i < p && i + 1 < n; ++i) y[i + 1] = awk1[i];
  for (int i = p + 1; i < n; ++i) y[i] = kTiny;
  float m1[kMaxOrder] = {};
  float mh[kMaxOrder] = {};
  for (int i = 0; i < n; ++i) {
    const float y1 = y[i] + m1[0];
    const float yi = y1 + mh[0];
    for (int j = 0; j < p - 1; ++j) {
      m1[j] = m1[j + 1] - awk2[j] * y1;
      mh[j] = mh[j + 1] - ak[j] * yi;
    }
    m1[p - 1] = -awk2[p - 1] * y1;
    mh[p - 1] = -ak[p - 1] * yi;
    y[i] = yi;
  }
}

// Second-order section whose first and last numerator taps are equal, hence only num0 and num1 are
// stored. mem holds two values carried between calls, and ids above 4 use the last row.
void highpass(const float *x, float *y, int n, int id, float *mem) {
  const HighpassRow &row = kHighpass[id > 4 ? 4 : id];
  for (int i = 0; i < n; ++i) {
    const float xi = x[i];
    const float out = row.num0 * xi + mem[0];
    mem[0] = row.num1 * xi + mem[1] - row.den1 * out;
    mem[1] = row.num0 * xi - row.den2 * out;
    y[i] = out;
  }
}

float compute_rms(const float *x, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) sum += x[i] * x[i];
  return std::sqrt(0.1f + sum / static_cast<float>(n));
}

void sanitize_values32(float *x, float lo, float hi, int n) {
  for (int i = 0; i < n; ++i) {
    if (std::isnan(x[i])) x[i] = 0;
    else if (x[i] < lo) x[i] = lo;
    else if (x[i] > hi) x[i] = hi;
  }
}

float noise_sample(float std, int32_t *seed) {
  const uint32_t next = static_cast<uint32_t>(*seed) * 1664525u + 1013904223u;
  *seed = static_cast<int32_t>(next);
  // The low 23 bits become the mantissa of a float in [1, 2); subtracting 1.5 centres it, and
  // 3.4642, about the square root of 12, gives the uniform value a standard deviation of std.
  const uint32_t bits = 0x3F800000u | (next & 0x7FFFFFu);
  float u;
  std::memcpy(&u, &bits, sizeof u);
  return 3.4642f * std * (u - 1.5f);
}

// Returns the first i with x <= bounds[i], or entries - 1 when there is none, so bounds needs
// entries - 1 ascending values. With bounds {1, 2} and entries 3, x = 2 gives 1 and x = 5 gives 2.
int scal_quant(float x, const float *bounds, int entries) {
  int i = 0;
  while (i < entries - 1 && x > bounds[i]) ++i;
  return i;
}

int interp_pitch(const float *exc, float *out, int pitch, int n) {
  float corr[4][7];
  // Slot i stands for lag pitch + 3 - i, so slot 3 is the nominal pitch. A negative pitch makes
  // this read ahead of exc, which multicomb uses.
  for (int i = 0; i < 7; ++i) corr[0][i] = inner_prod(exc, exc - pitch - 3 + i, n);
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 7; ++j) {
      float sum = 0;
      // Taps that would reach outside the seven correlations are dropped: j = 0 uses k = 3 to 6, j
      // = 6 uses k = 0 to 3.
      const int k0 = 3 - j > 0 ? 3 - j : 0;
      const int k1 = 10 - j < 7 ? 10 - j : 7;
      for (int k = k0; k < k1; ++k) sum += kShiftFilt[r][k] * corr[0][j + k - 3];
      corr[r + 1][j] = sum;
    }
  }
  float best = corr[0][0];
  int best_r = 0;
  int best_j = 0;
  for (int r = 0; r < 4; ++r) {
    for (int j = 0; j < 7; ++j) {
      if (corr[r][j] > best) {
        best = corr[r][j];
        best_r = r;
        best_j = j;
      }
    }
  }
  const int lag = pitch - best_j + 3;
  if (best_r == 0) {
    for (int i = 0; i < n; ++i) out[i] = exc[i - lag];
  } else {
    for (int i = 0; i < n; ++i) {
      float sum = 0;
      for (int k = 0; k < 7; ++k) sum += exc[i - lag + k - 3] * kShiftFilt[best_r - 1][k];
      out[i] = sum;
    }
  }
  return lag;
}

void multicomb(const float *exc, float *out, int n, int pitch, int max_pitch, float comb_gain) {
  float iexc0[kEnhancerSpan];
  float iexc1[kEnhancerSpan];
  interp_pitch(exc, iexc0, pitch, kEnhancerSpan);
  // The second copy comes from about one period ahead, or from two periods back when pitch exceeds
  // max_pitch, so exc needs valid samples on the side read.
  interp_pitch(exc, iexc1, pitch > max_pitch ? 2 * pitch : -pitch, kEnhancerSpan);
  const float m0 = std::sqrt(1000 + inner_prod(iexc0, iexc0, n));
  const float m1 = std::sqrt(1000 + inner_prod(iexc1, iexc1, n));
  const float me = std::sqrt(1 + inner_prod(exc, exc, n));
  const float c0 = std::fmax(0.0f, inner_prod(iexc0, exc, n));
  const float c1 = std::fmax(0.0f, inner_prod(iexc1, exc, n));
  const float pg0 = c0 > m0 * me ? 1.0f : c0 / me / m0;
  const float pg1 = c1 > m1 * me ? 1.0f : c1 / me / m1;
  float a = 0;
  float b = 0;
  // A gain of zero leaves a and b at 0, making g0 and g1 zero and out equal to exc. A gain of 1
  // gives a = 0.47 and b = 1.188, so full correlation reaches g0 = 1 and no correlation 0.47.
  if (comb_gain > 0) {
    a = 0.4f * comb_gain + 0.07f;
    b = 0.5f + 1.72f * (a - 0.07f);
  }
  const float g0 = a / std::fmax(a, 1 - b * pg0 * pg0);
  const float g1 = a / std::fmax(a, 1 - b * pg1 * pg1);
  const bool far = pitch > max_pitch;
  const float w0 = (far ? 0.7f : 0.6f) * g0 * me / m0;
  const float w1 = (far ? 0.3f : 0.6f) * g1 * me / m1;
  for (int i = 0; i < n; ++i) out[i] = exc[i] + w0 * iexc0[i] + w1 * iexc1[i];
  // The combed signal is only ever scaled down, not up. exc must still hold the unfiltered signal
  // here, so out has to be a different buffer.
  const float e_old = std::fmax(1.0f, compute_rms(exc, n));
  const float e_new = std::fmax(1.0f, compute_rms(out, n));
  const float scale = std::fmin(e_old, e_new) / e_new;
  for (int i = 0; i < n; ++i) out[i] *= scale;
}

namespace {

constexpr float kQmfHalf[kQmfOrder / 2] = {
    3.596e-05f,   -0.00011235f, -0.00011046f, 0.00027903f, 0.00022984f,  -0.00059536f, -0.00038236f, 0.00113826f,
    0.00053085f,  -0.00198618f, -0.00062437f, 0.00323588f, 0.00057432f,  -0.00498915f, -0.00025848f, 0.00736717f,
    -0.00048579f, -0.01050689f, 0.00189471f,  0.01459396f, -0.00431367f, -0.01994365f, 0.00828756f,  0.02716055f,
    -0.01485397f, -0.03764973f, 0.026447f,    0.05543245f, -0.05095487f, -0.09779096f, 0.1382363f,   0.46009809f};

constexpr std::array<float, kQmfOrder> make_h0() {
  std::array<float, kQmfOrder> h{};
  for (int i = 0; i < kQmfOrder / 2; ++i)
    h[static_cast<size_t>(i)] = h[static_cast<size_t>(kQmfOrder - 1 - i)] = kQmfHalf[i];
  return h;
}

constexpr std::array<float, kQmfOrder> kH0 = make_h0();
constexpr int kMaxQmfInput = 640;

}  // namespace

const float qmf_h0[kQmfOrder] = {
#define VC_H0(i) kH0[i], kH0[i + 1], kH0[i + 2], kH0[i + 3], kH0[i + 4], kH0[i + 5], kH0[i + 6], kH0[i + 7]
    VC_H0(0),  VC_H0(8),  VC_H0(16), VC_H0(24), VC_H0(32),
    VC_H0(40), VC_H0(48), VC_H0(56)
#undef VC_H0
};

void qmf_decomp(const float *x, const float *h, float *low, float *high, int n, int m, float *mem) {
  float buf[kMaxQmfInput + kQmfOrder];
  const int kept = m - 1;
  std::memcpy(buf, mem, sizeof(float) * static_cast<size_t>(kept));
  std::memcpy(buf + kept, x, sizeof(float) * static_cast<size_t>(n));
  std::memcpy(mem, buf + n, sizeof(float) * static_cast<size_t>(kept));
  for (int k = 0; k < n / 2; ++k) {
    const float *xi = buf + 2 * k;
    float lo = 0;
    float hi = 0;
    // Relies on h being symmetric: mirrored samples share one tap, which halves the
    // multiplications. The high band uses the same taps with alternating signs.
    for (int j = 0; j < m / 2; ++j) {
      const float tap = h[m - 1 - j];
      lo += tap * (xi[j] + xi[m - 1 - j]);
      const float diff = tap * (xi[j] - xi[m - 1 - j]);
      hi += (j & 1) ? diff : -diff;
    }
    low[k] = lo;
    high[k] = hi;
  }
}

void qmf_synth(const float *low, const float *high, const float *h, float *out, int n, int m, float *mem1,
               float *mem2) {
  const int nh = n / 2;
  const int mh = m / 2;
  float u1[kMaxQmfInput / 2 + kQmfOrder / 2];
  float u2[kMaxQmfInput / 2 + kQmfOrder / 2];
  for (int i = 0; i < nh; ++i) {
    // Samples are stored newest first, followed by the history kept in the odd slots of mem1 and
    // mem2, which must therefore hold m floats.
    u1[i] = low[nh - 1 - i];
    u2[i] = high[nh - 1 - i];
  }
  for (int i = 0; i < mh; ++i) {
    u1[nh + i] = mem1[2 * i + 1];
    u2[nh + i] = mem2[2 * i + 1];
  }
  // Each pass turns two samples per band into four outputs, so n must be a multiple of 4.
  for (int i = 0; i < nh; i += 2) {
    float y0 = 0, y1 = 0, y2 = 0, y3 = 0;
    float a10 = u1[nh - 2 - i];
    float a20 = u2[nh - 2 - i];
    for (int j = 0; j < mh; j += 2) {
      float h0 = h[2 * j];
      float h1 = h[2 * j + 1];
      const float a11 = u1[nh - 1 + j - i];
      const float a21 = u2[nh - 1 + j - i];
      y0 += h0 * (a11 - a21);
      y1 += h1 * (a11 + a21);
      y2 += h0 * (a10 - a20);
      y3 += h1 * (a10 + a20);
      h0 = h[2 * j + 2];
      h1 = h[2 * j + 3];
      a10 = u1[nh + j - i];
      a20 = u2[nh + j - i];
      y0 += h0 * (a10 - a20);
      y1 += h1 * (a10 + a20);
      y2 += h0 * (a11 - a21);
      y3 += h1 * (a11 + a21);
    }
    out[2 * i] = 2 * y0;
    out[2 * i + 1] = 2 * y1;
    out[2 * i + 2] = 2 * y2;
    out[2 * i + 3] = 2 * y3;
  }
  for (int i = 0; i < mh; ++i) {
    mem1[2 * i + 1] = u1[i];
    mem2[2 * i + 1] = u2[i];
  }
}

int16_t float_to_int16(float x) {
  // Written as a negated test so that NaN enters this branch too and becomes 0 instead of reaching
  // the cast.
  if (!(x < 32767.0f)) return std::isnan(x) ? 0 : 32767;
  if (x < -32768.0f) return -32768;
  return static_cast<int16_t>(std::floor(x + 0.5f));
}

}  // namespace voicecodec
