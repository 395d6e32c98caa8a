// LPC analysis and line spectral pairs.
#include "lsp.h"

#include <array>
#include <cmath>

#include "codebooks.h"

namespace voicecodec {

namespace {

// Converts between windowed speech, LPC coefficients and line spectral frequencies, and moves
// those frequencies into and out of the bit stream. The output of autocorr fits levinson, whose
// coefficients lpc_to_lsp turns into rising frequencies in radians; lsp_to_lpc goes back, from
// frequencies that may first be interpolated and spaced apart. Each quantiser packs 6-bit codebook
// indices in the order its unquantiser reads them, so the two must change together. Apart from the
// window table, built once, nothing is kept between calls.
constexpr int kMaxOrder = 10;
constexpr int kLspRows = 64;
constexpr int kLspIndexBits = 6;
constexpr double kPi = 3.141592653589793;
// Roughly 1/256, 1/512 and 1/1024: the unit of a codebook entry at each refinement stage. An entry
// of 10 moves a frequency by 0.039 in the first stage and by 0.0098 in the third.
constexpr float kScale1 = 0.0039062f;
constexpr float kScale2 = 0.0019531f;
constexpr float kScale3 = 0.00097656f;

// Clenshaw recurrence for a Chebyshev series, which needs no cosine per term. Coefficients run
// from the highest order down: coef[0] multiplies T_m(x) and coef[m] is the constant.
float cheb_eval(const float *coef, float x, int m) {
  float b0 = 0;
  float b1 = 0;
  const float x2 = 2 * x;
  for (int k = m; k > 0; --k) {
    const float t = b0;
    b0 = x2 * b0 - b1 + coef[m - k];
    b1 = t;
  }
  return -b1 + 0.5f * x2 * b0 + coef[m];
}

// cos(f) by the codec's polynomial, exact to the stream's needs and the same everywhere.
float lsp_cos(float f) {
  // The polynomial takes f squared and is used up to pi/2 only; larger angles go through cos(f) =
  // -cos(pi - f). For f = 3, g is 0.1416 and the result is about -0.98999.
  auto c = [](float y) { return 0.9999933f + y * (-0.49991244f + y * (0.041487746f + y * (-0.0012712094f))); };
  if (static_cast<double>(f) < 1.5707963268) return c(f * f);
  const float g = static_cast<float>(kPi) - f;
  return -c(g * g);
}

// Picks the row with the least squared distance and leaves the residual in x, which is what the
// next stage quantises. Equal distances keep the lower index, and row 0 stands if no distance is
// below 1e15.
int codebook_search(float *x, const signed char *cdbk, int n) {
  float best = 1e15f;
  int best_id = 0;
  for (int k = 0; k < kLspRows; ++k) {
    float dist = 0;
    for (int j = 0; j < n; ++j) {
      const float d = x[j] - cdbk[k * n + j];
      dist += d * d;
    }
    if (dist < best) {
      best = dist;
      best_id = k;
    }
  }
  for (int j = 0; j < n; ++j) x[j] -= cdbk[best_id * n + j];
  return best_id;
}

// The weights steer the choice of row only; the residual left in x is unweighted, so stages can
// still be summed by the reader.
int codebook_search_weighted(float *x, const float *w, const signed char *cdbk, int n) {
  float best = 1e15f;
  int best_id = 0;
  for (int k = 0; k < kLspRows; ++k) {
    float dist = 0;
    for (int j = 0; j < n; ++j) {
      const float d = x[j] - cdbk[k * n + j];
      dist += w[j] * d * d;
    }
    if (dist < best) {
      best = dist;
      best_id = k;
    }
  }
  for (int j = 0; j < n; ++j) x[j] -= cdbk[best_id * n + j];
  return best_id;
}

// The analysis window: a Hamming rise over 121 samples, a flat top, then a fall known at four points
// (171, 180, 190, 199), joined linearly between them from the top's 1.0 at 170.
std::array<float, kLpcWindowSize> make_lpc_window() {
  std::array<float, kLpcWindowSize> w{};
  // The rise goes from 0.08 at sample 0 to exactly 1.0 at sample 120, so it meets the flat top
  // without a step.
  for (int i = 0; i <= 120; ++i) w[static_cast<size_t>(i)] = static_cast<float>(0.54 - 0.46 * std::cos(kPi * i / 120));
  for (int i = 121; i <= 170; ++i) w[static_cast<size_t>(i)] = 1.0f;
  constexpr int knots[] = {170, 171, 180, 190, 199};
  constexpr double values[] = {1.0, 0.99864, 0.867179, 0.505964, 0.103524};
  for (int k = 0; k < 4; ++k) {
    for (int i = knots[k] + 1; i <= knots[k + 1]; ++i) {
      // For sample 175 the knots are 171 and 180, t is 4/9 and the value is about 0.940.
      const double t = static_cast<double>(i - knots[k]) / (knots[k + 1] - knots[k]);
      w[static_cast<size_t>(i)] = static_cast<float>(values[k] + t * (values[k + 1] - values[k]));
    }
  }
  return w;
}

// Evenly spaced starting frequencies, 0.25 to 2.5, so that the codebooks hold signed deviations.
// Writer and reader must use the same ones.
float nb_start(int i) { return 0.25f * static_cast<float>(i) + 0.25f; }

// Stages shared by the 30- and 18-bit quantisers: the first stage and the low half's first refinement.
void quant_common(const float *lsp, float *x, float *w, speex_bits *bits) {
  compute_quant_weights(lsp, w, kMaxOrder);
  for (int i = 0; i < kMaxOrder; ++i) x[i] = 256 * (lsp[i] - nb_start(i));
  speex_bits_pack(bits, codebook_search(x, codebooks::cdbk_nb, 10), kLspIndexBits);
  // Doubling moves all ten residuals to units of 1/512. The upper five are not refined here but
  // leave at the scale their own first refinement expects.
  for (int i = 0; i < kMaxOrder; ++i) x[i] *= 2;
  speex_bits_pack(bits, codebook_search_weighted(x, w, codebooks::cdbk_nb_low1, 5), kLspIndexBits);
}

}  // namespace

const float lag_window[kLagWindowSize] = {1.0f,     0.99716f, 0.98869f, 0.97474f, 0.95554f, 0.9314f,
                                          0.90273f, 0.86998f, 0.83367f, 0.79434f, 0.75258f};

const float *lpc_window() {
  // Built on the first call; C++ makes this initialisation happen once even with several threads,
  // and the returned pointer stays valid for later calls.
  static const std::array<float, kLpcWindowSize> window = make_lpc_window();
  return window.data();
}

// The gap to the nearer neighbour sets the weight, with 0 and pi acting as neighbours of the end
// frequencies. A gap of 0.21 gives 40; the 0.04 holds the weight to 250 when two frequencies
// coincide.
void compute_quant_weights(const float *lsp, float *w, int p) {
  for (int i = 0; i < p; ++i) {
    const float before = i == 0 ? lsp[0] : lsp[i] - lsp[i - 1];
    const float after = i == p - 1 ? static_cast<float>(kPi - lsp[p - 1]) : lsp[i + 1] - lsp[i];
    const float d = before < after ? before : after;
    w[i] = 10 / (0.04f + d);
  }
}

void autocorr(const float *x, float *ac, int lags, int n) {
  for (int k = 0; k < lags; ++k) {
    float sum = 0;
    for (int i = k; i < n; ++i) sum += x[i] * x[i - k];
    ac[k] = sum;
  }
  // Acts as a small noise floor: digital silence gives ac[0] = 10 rather than 0, so levinson has a
  // non-zero energy to divide by.
  ac[0] += 10;
}

// Needs p + 1 autocorrelation values, since the last step reads ac[p]. The coefficients follow the
// convention 1 + sum of lpc[i] z^-(i+1), and the return value is the remaining prediction error.
float levinson(float *lpc, const float *ac, int p) {
  if (ac[0] == 0) {
    for (int i = 0; i < p; ++i) lpc[i] = 0;
    return 0;
  }
  float error = ac[0];
  for (int i = 0; i < p; ++i) {
    float rr = -ac[i + 1];
    for (int j = 0; j < i; ++j) rr -= lpc[j] * ac[i - j];
    // The extra 0.3% of ac[0] keeps the divisor away from zero as the error shrinks, and pulls the
    // reflection coefficient slightly towards zero.
    const float r = rr / (error + 0.003f * ac[0]);
    lpc[i] = r;
    // Updates in place from both ends, so t must save the old value for the mirrored entry. With i
    // = 3 the loop handles entries 0 and 2, and entry 1, its own mirror, is done after it.
    for (int j = 0; j < i / 2; ++j) {
      const float t = lpc[j];
      lpc[j] += r * lpc[i - 1 - j];
      lpc[i - 1 - j] += r * t;
    }
    if (i & 1) lpc[i / 2] += lpc[i / 2] * r;
    error -= r * r * error;
  }
  return error;
}

// Returns the number of roots found. They fill freq from the front, and once the scan passes x =
// -1 the remaining entries stay unwritten, so a result below p means freq is incomplete. p must be
// even and at most kMaxOrder.
int lpc_to_lsp(const float *a, int p, float *freq, int nb, float delta) {
  const int m = p / 2;
  float P[kMaxOrder / 2 + 1];
  float Q[kMaxOrder / 2 + 1];
  P[0] = Q[0] = 1;
  for (int i = 0; i < m; ++i) {
    // Forms the sum and difference polynomials with their fixed roots at z = -1 and z = 1 already
    // divided out, leaving m roots in each.
    P[i + 1] = a[i] + a[p - 1 - i] - P[i];
    Q[i + 1] = a[i] - a[p - 1 - i] + Q[i];
  }
  // Symmetric coefficients pair up into cosines and count twice; the middle one, at index m, has
  // no partner and stays single.
  for (int i = 0; i < m; ++i) {
    P[i] *= 2;
    Q[i] *= 2;
  }
  int roots = 0;
  float xl = 1;
  float xr = 0;
  for (int j = 0; j < p; ++j) {
    // The roots of the two polynomials alternate along the circle, so each search switches
    // polynomial and carries on from the previous root.
    const float *poly = (j & 1) ? Q : P;
    float vl = cheb_eval(poly, xl, m);
    bool found = false;
    while (!found && xr >= -1) {
      // Steps shrink near x = 1 and x = -1, where a small change in x is a large change in angle:
      // delta at x = 0, a tenth of it at the ends. Near a zero they are halved, so close roots are
      // less easily stepped over.
      float dd = delta * (1 - 0.9f * xl * xl);
      if (std::fabs(vl) < 0.2f) dd *= 0.5f;
      xr = xl - dd;
      const float vr = cheb_eval(poly, xr, m);
      if (vl * vr < 0) {
        float xm = 0;
        // Bisects nb + 1 times; nb = 4 narrows the bracket to 1/32 of the step.
        for (int k = 0; k <= nb; ++k) {
          xm = 0.5f * (xl + xr);
          const float vm = cheb_eval(poly, xm, m);
          if (vm * vl >= 0) {
            vl = vm;
            xl = xm;
          } else {
            xr = xm;
          }
        }
        freq[j] = std::acos(xm);
        xl = xm;
        found = true;
        ++roots;
      } else {
        vl = vr;
        xl = xr;
      }
    }
  }
  return roots;
}

// Sends a unit impulse through two chains of second-order sections, one for the even-numbered
// frequencies and one for the odd. Their outputs, with the fixed roots put back through end[0] and
// end[1], average to the coefficients. Sample 0 is the implied leading 1 and is not stored.
void lsp_to_lpc(const float *freq, float *a, int p) {
  const int m = p / 2;
  float x[kMaxOrder];
  for (int i = 0; i < p; ++i) x[i] = lsp_cos(freq[i]);
  float work[4 * (kMaxOrder / 2) + 2] = {};
  float *end = work + 4 * m;
  for (int j = 0; j <= p; ++j) {
    float xin1 = j == 0 ? 1.0f : 0.0f;
    float xin2 = xin1;
    for (int i = 0; i < m; ++i) {
      float *d = work + 4 * i;  // p1, p2, q1, q2
      const float out1 = xin1 - 2 * x[2 * i] * d[0] + d[1];
      const float out2 = xin2 - 2 * x[2 * i + 1] * d[2] + d[3];
      d[1] = d[0];
      d[3] = d[2];
      d[0] = xin1;
      d[2] = xin2;
      xin1 = out1;
      xin2 = out2;
    }
    const float out1 = xin1 + end[0];
    const float out2 = xin2 - end[1];
    if (j > 0) a[j - 1] = 0.5f * (out1 + out2);
    end[0] = xin1;
    end[1] = xin2;
  }
}

void lsp_interpolate(const float *old_lsp, const float *new_lsp, float *out, int p, int sub, int n) {
  // With n = 4 the share of new_lsp is 0.25, 0.5, 0.75 and 1, so the last sub-frame uses the new
  // set exactly.
  const float t = static_cast<float>(1 + sub) / static_cast<float>(n);
  for (int i = 0; i < p; ++i) out[i] = (1 - t) * old_lsp[i] + t * new_lsp[i];
}

void lsp_enforce_margin(float *lsp, int p, float margin) {
  if (lsp[0] < margin) lsp[0] = margin;
  if (lsp[p - 1] > static_cast<float>(kPi) - margin) lsp[p - 1] = static_cast<float>(kPi) - margin;
  // Runs upwards, so each frequency is held against its already adjusted lower neighbour. One too
  // close to the next moves halfway to the limit: with margin 0.002 and both at 1.000, it becomes
  // 0.999.
  for (int i = 1; i < p - 1; ++i) {
    if (lsp[i] < lsp[i - 1] + margin) lsp[i] = lsp[i - 1] + margin;
    if (lsp[i] > lsp[i + 1] - margin) lsp[i] = 0.5f * (lsp[i] + lsp[i + 1] - margin);
  }
}

void lsp_quant_nb(const float *lsp, float *qlsp, int, speex_bits *bits) {
  float x[kMaxOrder];
  float w[kMaxOrder];
  quant_common(lsp, x, w, bits);
  // Only the lower half is doubled, because the upper half still has to go through its first
  // refinement at 1/512.
  for (int i = 0; i < 5; ++i) x[i] *= 2;
  speex_bits_pack(bits, codebook_search_weighted(x, w, codebooks::cdbk_nb_low2, 5), kLspIndexBits);
  speex_bits_pack(bits, codebook_search_weighted(x + 5, w + 5, codebooks::cdbk_nb_high1, 5), kLspIndexBits);
  for (int i = 5; i < kMaxOrder; ++i) x[i] *= 2;
  speex_bits_pack(bits, codebook_search_weighted(x + 5, w + 5, codebooks::cdbk_nb_high2, 5), kLspIndexBits);
  // Both halves are now in units of 1/1024. Subtracting what no stage captured gives the values
  // lsp_unquant_nb rebuilds, up to rounding.
  for (int i = 0; i < kMaxOrder; ++i) qlsp[i] = lsp[i] - kScale3 * x[i];
}

void lsp_unquant_nb(float *lsp, int, speex_bits *bits) {
  for (int i = 0; i < kMaxOrder; ++i) lsp[i] = nb_start(i);
  // Six bits give 0 to 63, matching the 64 rows; multiplying by the row width finds the row.
  const int k1 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < kMaxOrder; ++i) lsp[i] += kScale1 * codebooks::cdbk_nb[k1 * 10 + i];
  const int k2 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < 5; ++i) lsp[i] += kScale2 * codebooks::cdbk_nb_low1[k2 * 5 + i];
  const int k3 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < 5; ++i) lsp[i] += kScale3 * codebooks::cdbk_nb_low2[k3 * 5 + i];
  const int k4 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < 5; ++i) lsp[i + 5] += kScale2 * codebooks::cdbk_nb_high1[k4 * 5 + i];
  const int k5 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < 5; ++i) lsp[i + 5] += kScale3 * codebooks::cdbk_nb_high2[k5 * 5 + i];
}

void lsp_quant_lbr(const float *lsp, float *qlsp, int, speex_bits *bits) {
  float x[kMaxOrder];
  float w[kMaxOrder];
  quant_common(lsp, x, w, bits);
  speex_bits_pack(bits, codebook_search_weighted(x + 5, w + 5, codebooks::cdbk_nb_high1, 5), kLspIndexBits);
  // With no third stage, the residual is still in units of 1/512, hence kScale2.
  for (int i = 0; i < kMaxOrder; ++i) qlsp[i] = lsp[i] - kScale2 * x[i];
}

void lsp_unquant_lbr(float *lsp, int, speex_bits *bits) {
  for (int i = 0; i < kMaxOrder; ++i) lsp[i] = nb_start(i);
  const int k1 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < kMaxOrder; ++i) lsp[i] += kScale1 * codebooks::cdbk_nb[k1 * 10 + i];
  const int k2 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < 5; ++i) lsp[i] += kScale2 * codebooks::cdbk_nb_low1[k2 * 5 + i];
  const int k3 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < 5; ++i) lsp[i + 5] += kScale2 * codebooks::cdbk_nb_high1[k3 * 5 + i];
}

namespace {
constexpr int kHighOrder = 8;
// Starting points for the eight high-band frequencies, 0.75 to 2.9375.
float high_start(int i) { return 0.3125f * static_cast<float>(i) + 0.75f; }
}  // namespace

void lsp_quant_high(const float *lsp, float *qlsp, int, speex_bits *bits) {
  float x[kHighOrder];
  float w[kHighOrder];
  compute_quant_weights(lsp, w, kHighOrder);
  for (int i = 0; i < kHighOrder; ++i) x[i] = 256 * (lsp[i] - high_start(i));
  speex_bits_pack(bits, codebook_search(x, codebooks::high_lsp_cdbk, kHighOrder), kLspIndexBits);
  for (int i = 0; i < kHighOrder; ++i) x[i] *= 2;
  speex_bits_pack(bits, codebook_search_weighted(x, w, codebooks::high_lsp_cdbk2, kHighOrder), kLspIndexBits);
  // Two stages, 12 bits in all, end at 1/512.
  for (int i = 0; i < kHighOrder; ++i) qlsp[i] = lsp[i] - kScale2 * x[i];
}

void lsp_unquant_high(float *lsp, int, speex_bits *bits) {
  for (int i = 0; i < kHighOrder; ++i) lsp[i] = high_start(i);
  const int k1 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < kHighOrder; ++i) lsp[i] += kScale1 * codebooks::high_lsp_cdbk[k1 * kHighOrder + i];
  const int k2 = static_cast<int>(speex_bits_unpack_unsigned(bits, kLspIndexBits));
  for (int i = 0; i < kHighOrder; ++i) lsp[i] += kScale2 * codebooks::high_lsp_cdbk2[k2 * kHighOrder + i];
}

}  // namespace voicecodec
