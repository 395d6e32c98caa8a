// Linear prediction (autocorrelation and Levinson-Durbin, prediction), the conversion of LPC
// coefficients to line spectral pairs, and the LSP curve that floor 0 renders.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "codec_internal.h"
#include "suite/heap.h"

namespace {

// Work arrays sized by the caller's order and length; a failed allocation is reported, never thrown.
using work_array = suite::growable<double>;

constexpr double kNoiseFloorScale = 1e-9;  // about 100 dB below the signal
constexpr double kTiny = 1e-10;
constexpr double kDamping = .99;
constexpr double kLaguerreClamp = 1e-6;
constexpr double kLaguerreTolerance = 1e-11;
constexpr int kLaguerreMaxIterations = 1000;
constexpr double kNewtonTolerance = 1e-20;
constexpr int kNewtonPasses = 40;
constexpr float kDbPerNeper = .11512925f;  // ln(10) / 20

// Evaluates a polynomial (coefficients from degree 0) with its first and second derivatives.
void evaluate(const double *a, int deg, double x, double &p, double &d1, double &d2) {
  p = a[deg];
  d1 = 0;
  d2 = 0;
  for (int i = deg - 1; i >= 0; i--) {
    d2 = d2 * x + 2 * d1;
    d1 = d1 * x + p;
    p = p * x + a[i];
  }
}

// Real roots of a polynomial in cos(w) by Laguerre's method with deflation; false for complex roots (or
// when the work array cannot be had).
bool laguerre_roots(const double *a, int ord, double *r) {
  work_array defl;
  if (!defl.assign(a, static_cast<size_t>(ord) + 1)) return false;
  for (int deg = ord; deg > 0; deg--) {
    double root = 0;
    for (int it = 0; it < kLaguerreMaxIterations; it++) {
      double p, d1, d2;
      evaluate(defl.data(), deg, root, p, d1, d2);
      double denom = (deg - 1) * ((deg - 1) * d1 * d1 - deg * p * d2);
      if (denom < 0) return false;
      double sum = d1 > 0 ? d1 + std::sqrt(denom) : d1 - std::sqrt(denom);
      if (sum >= 0 && sum < kLaguerreClamp) sum = kLaguerreClamp;
      if (sum < 0 && sum > -kLaguerreClamp) sum = -kLaguerreClamp;
      double step = deg * p / sum;
      root -= step;
      // A zero step is convergence even at a root of exactly 0.
      if (step == 0 || std::fabs(step / root) < kLaguerreTolerance) break;
    }
    r[deg - 1] = root;
    for (int i = deg; i > 0; i--) defl[i - 1] += root * defl[i];
    for (int i = 0; i < deg; i++) defl[i] = defl[i + 1];
  }
  return true;
}

// Refines the roots in place once they meet the tolerance; false only when the work array cannot be had.
bool newton_polish(const double *a, int ord, double *r) {
  work_array root;
  if (!root.assign(r, static_cast<size_t>(ord))) return false;
  for (int pass = 0; pass < kNewtonPasses; pass++) {
    double error = 0;
    for (int i = 0; i < ord; i++) {
      double p, d1, d2;
      evaluate(a, ord, root[i], p, d1, d2);
      double delta = d1 != 0 ? p / d1 : 0;
      root[i] -= delta;
      error += delta * delta;
    }
    if (error <= kNewtonTolerance) {
      std::copy(root.begin(), root.end(), r);
      return true;
    }
  }
  return true;
}

// Rewrites a polynomial in z + 1/z as one in cos(w).
void to_chebyshev(double *g, int ord) {
  g[0] *= .5;
  for (int i = 2; i <= ord; i++)
    for (int j = ord; j >= i; j--) {
      g[j - 2] -= g[j];
      g[j] *= 2.;
    }
}

}  // namespace

extern "C" {

// Without room for its work arrays the analysis answers an all-zero filter of zero error.
float vorbis_lpc_from_data(float *data, float *lpci, int n, int m) {
  work_array aut, lpc;
  if (!aut.resize(static_cast<size_t>(m) + 1) || !lpc.resize(static_cast<size_t>(m))) {
    for (int i = 0; i < m; i++) lpci[i] = 0;
    return 0;
  }
  for (int j = m; j >= 0; j--) {
    double d = 0;
    for (int i = j; i < n; i++) d += static_cast<double>(data[i]) * data[i - j];
    aut[j] = d;
  }
  double error = aut[0] * (1. + kTiny);
  double epsilon = kNoiseFloorScale * aut[0] + kTiny;
  int i = 0;
  for (; i < m; i++) {
    if (error < epsilon) break;
    double r = -aut[i + 1];
    for (int j = 0; j < i; j++) r -= lpc[j] * aut[i - j];
    r /= error;
    lpc[i] = r;
    for (int j = 0; j < i / 2; j++) {
      double tmp = lpc[j];
      lpc[j] += r * lpc[i - 1 - j];
      lpc[i - 1 - j] += r * tmp;
    }
    if (i & 1) lpc[i / 2] += lpc[i / 2] * r;
    error *= 1. - r * r;
  }
  for (; i < m; i++) lpc[i] = 0;
  double g = kDamping, damp = g;
  for (int j = 0; j < m; j++) {
    lpc[j] *= damp;
    damp *= g;
  }
  for (int j = 0; j < m; j++) lpci[j] = static_cast<float>(lpc[j]);
  return static_cast<float>(error);
}

// Without room for its work array the prediction is silence.
void vorbis_lpc_predict(float *coeff, float *prime, int m, float *data, int32_t n) {
  suite::growable<float> work;
  if (!work.resize(static_cast<size_t>(m) + static_cast<size_t>(n))) {
    for (int32_t i = 0; i < n; i++) data[i] = 0;
    return;
  }
  if (prime)
    for (int i = 0; i < m; i++) work[i] = prime[i];
  for (int32_t i = 0; i < n; i++) {
    float y = 0;
    for (int j = 0; j < m; j++) y -= work[i + j] * coeff[m - 1 - j];
    data[i] = work[i + m] = y;
  }
}

int vorbis_lpc_to_lsp(float *lpc, float *lsp, int m) {
  const int order2 = m / 2;
  const int order1 = (m + 1) / 2;
  work_array g1, g2, g1r, g2r;
  if (!g1.resize(static_cast<size_t>(order1) + 1) || !g2.resize(static_cast<size_t>(order2) + 1) ||
      !g1r.resize(static_cast<size_t>(order1)) || !g2r.resize(static_cast<size_t>(order2)))
    return -1;
  g1[order1] = 1.;
  for (int i = 1; i <= order1; i++) g1[order1 - i] = lpc[i - 1] + lpc[m - i];
  g2[order2] = 1.;
  for (int i = 1; i <= order2; i++) g2[order2 - i] = lpc[i - 1] - lpc[m - i];

  if (m & 1) {
    for (int i = 2; i <= order2; i++) g2[order2 - i] += g2[order2 - i + 2];
  } else {
    for (int i = 1; i <= order1; i++) g1[order1 - i] -= g1[order1 - i + 1];
    for (int i = 1; i <= order2; i++) g2[order2 - i] += g2[order2 - i + 1];
  }
  to_chebyshev(g1.data(), order1);
  to_chebyshev(g2.data(), order2);

  if (!laguerre_roots(g1.data(), order1, g1r.data())) return -1;
  if (!laguerre_roots(g2.data(), order2, g2r.data())) return -1;
  if (!newton_polish(g1.data(), order1, g1r.data()) || !newton_polish(g2.data(), order2, g2r.data())) return -1;
  std::sort(g1r.begin(), g1r.end(), std::greater<>());
  std::sort(g2r.begin(), g2r.end(), std::greater<>());
  for (int i = 0; i < order1; i++) lsp[i * 2] = static_cast<float>(std::acos(std::clamp(g1r[i], -1., 1.)));
  for (int i = 0; i < order2; i++) lsp[i * 2 + 1] = static_cast<float>(std::acos(std::clamp(g2r[i], -1., 1.)));
  return 0;
}

void vorbis_lsp_to_curve(float *curve, const int32_t *map, int n, int ln, float *lsp, int m, float amp,
                         float ampoffset) {
  const float wdel = static_cast<float>(M_PI) / ln;
  for (int i = 0; i < m; i++) lsp[i] = 2.f * std::cos(lsp[i]);
  int i = 0;
  while (i < n) {
    int k = map[i];
    float p = .5f, q = .5f;
    float w = 2.f * std::cos(wdel * k);
    int j = 1;
    for (; j < m; j += 2) {
      q *= w - lsp[j - 1];
      p *= w - lsp[j];
    }
    if (j == m) {
      q *= w - lsp[j - 1];
      p *= p * (4.f - w * w);
      q *= q;
    } else {
      p *= p * (2.f - w);
      q *= q * (2.f + w);
    }
    float gain = std::exp((amp / std::sqrt(p + q) - ampoffset) * kDbPerNeper);
    curve[i] *= gain;
    while (map[++i] == k) curve[i] *= gain;
  }
}

}  // extern "C"
