// Bluestein's chirp transform: with kt = (k^2 + t^2 - (k - t)^2) / 2, the DFT of n points becomes a
// convolution with the chirp w[j] = exp(i pi j^2 / n), taken by power-of-two FFTs of M >= 2n - 1 points.
// The arithmetic is in double precision, so that the long convolution keeps the float results accurate.
#include "bluestein.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace voiceproc {

struct Bluestein {
  int n;
  int m;  // power of two, at least 2n - 1
  double *chirp;  // w[k] for k < n, interleaved re, im
  double *chirp_fft;  // the M-point transform of the chirp laid out for the convolution, divided by M
  double *twiddles;  // exp(-2 pi i k / M) for k < M / 2
  double *work;  // M complex values
};

namespace {

// The largest convolution length: its complex work space is 16 GiB already.
constexpr int64_t kMaxConvolution = int64_t{1} << 30;

int64_t power_of_two_at_least(int64_t v) {
  int64_t m = 1;
  while (m < v) m <<= 1;
  return m;
}

int log2_of(int64_t m) {
  int bits = 0;
  while ((int64_t{1} << bits) < m) ++bits;
  return bits;
}

// Complex multiply-adds of the general real FFT for length n, path by path: odd lengths transform directly;
// even ones run a complex FFT of n/2 points, radix 2 for a power of two, else mixed radix stages of the
// radices 4, 2, 3, 5, 7, ... in that order, each costing its radix per point.
double general_fft_work(int n) {
  if (n % 2 == 1) return static_cast<double>(n) * (n / 2 + 1);
  const int m = n / 2;
  if ((m & (m - 1)) == 0) return 0.5 * m * log2_of(m);
  double radices = 0;
  for (int rest = m; rest > 1;) {
    int r = rest % 4 == 0 ? 4 : 2;
    if (rest % r != 0) {
      r = 3;
      while (rest % r != 0) r += 2;
    }
    rest /= r;
    radices += r;
  }
  return static_cast<double>(m) * radices;
}

// Two M-point transforms and three pointwise passes.
double bluestein_work(int n) {
  const int64_t m = power_of_two_at_least(2 * static_cast<int64_t>(n) - 1);
  return static_cast<double>(m) * log2_of(m) + 3.0 * m;
}

// In-place radix-2 FFT of m complex values; inverse = conjugate twiddles, no scaling.
void fft(double *z, int m, const double *twiddles, bool inverse) {
  for (int i = 1, j = 0; i < m; ++i) {
    int bit = m >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(z[2 * i], z[2 * j]);
      std::swap(z[2 * i + 1], z[2 * j + 1]);
    }
  }
  const double sign = inverse ? -1 : 1;
  for (int half = 1; half < m; half <<= 1) {
    const int stride = m / (2 * half);
    for (int s = 0; s < m; s += 2 * half) {
      double *a = z + 2 * s;
      double *b = a + 2 * half;
      for (int k = 0; k < half; ++k) {
        const double wr = twiddles[2 * k * stride], wi = sign * twiddles[2 * k * stride + 1];
        const double br = b[2 * k] * wr - b[2 * k + 1] * wi, bi = b[2 * k] * wi + b[2 * k + 1] * wr;
        b[2 * k] = a[2 * k] - br;
        b[2 * k + 1] = a[2 * k + 1] - bi;
        a[2 * k] += br;
        a[2 * k + 1] += bi;
      }
    }
  }
}

double *allocate(int64_t doubles) {
  return static_cast<double *>(std::calloc(static_cast<size_t>(doubles), sizeof(double)));
}

// The forward DFT of the n complex values already in work[0 .. n), left in work[0 .. n): spread by the
// conjugate chirp, convolved with the chirp, spread by the conjugate chirp again.
void chirp_transform(Bluestein *p) {
  double *z = p->work;
  const double *w = p->chirp;
  for (int t = 0; t < p->n; ++t) {
    const double re = z[2 * t], im = z[2 * t + 1];
    z[2 * t] = re * w[2 * t] + im * w[2 * t + 1];
    z[2 * t + 1] = im * w[2 * t] - re * w[2 * t + 1];
  }
  std::memset(z + 2 * p->n, 0, sizeof(double) * 2 * static_cast<size_t>(p->m - p->n));
  fft(z, p->m, p->twiddles, false);
  for (int k = 0; k < p->m; ++k) {
    const double re = z[2 * k], im = z[2 * k + 1];
    const double br = p->chirp_fft[2 * k], bi = p->chirp_fft[2 * k + 1];
    z[2 * k] = re * br - im * bi;
    z[2 * k + 1] = re * bi + im * br;
  }
  fft(z, p->m, p->twiddles, true);
  for (int k = 0; k < p->n; ++k) {
    const double re = z[2 * k], im = z[2 * k + 1];
    z[2 * k] = re * w[2 * k] + im * w[2 * k + 1];
    z[2 * k + 1] = im * w[2 * k] - re * w[2 * k + 1];
  }
}

}  // namespace

bool bluestein_pays(int n) { return n > 1 && general_fft_work(n) > 2 * bluestein_work(n); }

Bluestein *bluestein_create(int n) {
  const int64_t convolution = power_of_two_at_least(2 * static_cast<int64_t>(n) - 1);
  if (n < 2 || convolution > kMaxConvolution) return nullptr;
  auto *p = static_cast<Bluestein *>(std::calloc(1, sizeof(Bluestein)));
  if (p == nullptr) return nullptr;
  p->n = n;
  p->m = static_cast<int>(convolution);
  p->chirp = allocate(2 * static_cast<int64_t>(n));
  p->chirp_fft = allocate(2 * static_cast<int64_t>(p->m));
  p->twiddles = allocate(p->m);
  p->work = allocate(2 * static_cast<int64_t>(p->m));
  if (p->chirp == nullptr || p->chirp_fft == nullptr || p->twiddles == nullptr || p->work == nullptr) {
    bluestein_destroy(p);
    return nullptr;
  }
  const int m = p->m;
  for (int k = 0; k < m / 2; ++k) {
    p->twiddles[2 * k] = std::cos(2 * M_PI * k / m);
    p->twiddles[2 * k + 1] = -std::sin(2 * M_PI * k / m);
  }
  // j^2 taken mod 2n keeps the chirp's angle small, hence exact, for any j.
  for (int j = 0; j < n; ++j) {
    const int64_t turn = static_cast<int64_t>(j) * j % (2 * static_cast<int64_t>(n));
    const double angle = M_PI * static_cast<double>(turn) / n;
    p->chirp[2 * j] = std::cos(angle);
    p->chirp[2 * j + 1] = std::sin(angle);
  }
  // The chirp at lags -(n - 1) .. n - 1, negative lags wrapped to the end, transformed once.
  double *b = p->chirp_fft;
  for (int j = 0; j < n; ++j) {
    const double scale = 1.0 / m;
    b[2 * j] = p->chirp[2 * j] * scale;
    b[2 * j + 1] = p->chirp[2 * j + 1] * scale;
    if (j > 0) {
      b[2 * (m - j)] = b[2 * j];
      b[2 * (m - j) + 1] = b[2 * j + 1];
    }
  }
  fft(b, m, p->twiddles, false);
  return p;
}

void bluestein_destroy(Bluestein *p) {
  if (p == nullptr) return;
  std::free(p->chirp);
  std::free(p->chirp_fft);
  std::free(p->twiddles);
  std::free(p->work);
  std::free(p);
}

void bluestein_forward(Bluestein *p, float *data) {
  const int n = p->n;
  double *z = p->work;
  for (int t = 0; t < n; ++t) {
    z[2 * t] = data[t];
    z[2 * t + 1] = 0;
  }
  chirp_transform(p);
  data[0] = static_cast<float>(z[0]);
  for (int k = 1; 2 * k < n; ++k) {
    data[2 * k - 1] = static_cast<float>(z[2 * k]);
    data[2 * k] = static_cast<float>(z[2 * k + 1]);
  }
  if (n % 2 == 0) data[n - 1] = static_cast<float>(z[n]);
}

// x[t] = sum of X[k] exp(2 pi i k t / n) is the real part of the forward transform of conj(X), X being the
// whole Hermitian spectrum that the packed half stands for.
void bluestein_backward(Bluestein *p, float *data) {
  const int n = p->n;
  double *z = p->work;
  z[0] = data[0];
  z[1] = 0;
  for (int k = 1; 2 * k < n; ++k) {
    z[2 * k] = z[2 * (n - k)] = data[2 * k - 1];
    z[2 * k + 1] = -data[2 * k];
    z[2 * (n - k) + 1] = data[2 * k];
  }
  if (n % 2 == 0) {
    z[n] = data[n - 1];
    z[n + 1] = 0;
  }
  chirp_transform(p);
  for (int t = 0; t < n; ++t) data[t] = static_cast<float>(z[2 * t]);
}

}  // namespace voiceproc
