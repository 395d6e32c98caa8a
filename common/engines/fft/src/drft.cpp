// The real FFT of any length n: for even n through a complex FFT of n/2 points (in-place radix 2 when
// n is a power of two, mixed radix otherwise), for odd n a direct transform.
//
// Lookup layout: trigcache holds n floats of work space, then cos and sin of 2 pi k / n for k < n;
// splitcache holds n, the factor count and the factors (trial order 4, 2, 3, 5, 7, 9, ..., a 2 found
// after other factors moved to the front).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "drft_core.h"
#include "drft_kernels.h"
#include "suite/cpu.h"

namespace {

constexpr int kSplitCacheSize = 32;
constexpr int kFirstTrials[] = {4, 2, 3, 5};

void factorize(int n, int32_t *ifac) {
  int nl = n, nf = 0, j = 0, ntry = 0;
  while (nl > 1) {
    ntry = j < 4 ? kFirstTrials[j] : ntry + 2;
    j++;
    while (nl % ntry == 0 && nf < kSplitCacheSize - 2) {
      nl /= ntry;
      ifac[nf + 2] = ntry;
      nf++;
      if (ntry == 2 && nf != 1) {
        for (int i = nf; i > 1; i--) ifac[i + 1] = ifac[i];
        ifac[2] = 2;
      }
    }
  }
  ifac[0] = n;
  ifac[1] = nf;
}

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

void portable_stage(float *z, int m, int half, const float *tw) {
  for (int s = 0; s < m; s += 2 * half) {
    float *a = z + 2 * s, *b = a + 2 * half;
    for (int k = 0; k < half; k++) {
      const float wr = tw[2 * k], wi = tw[2 * k + 1];
      const float br = b[2 * k] * wr - b[2 * k + 1] * wi, bi = b[2 * k] * wi + b[2 * k + 1] * wr;
      b[2 * k] = a[2 * k] - br;
      b[2 * k + 1] = a[2 * k + 1] - bi;
      a[2 * k] += br;
      a[2 * k + 1] += bi;
    }
  }
}

void portable_split(const float *data, float *out, const float *cs, int m, int from) {
  for (int k = from; k < m; k++) {
    const float zr = data[2 * k], zi = data[2 * k + 1];
    const float cr = data[2 * (m - k)], ci = -data[2 * (m - k) + 1];  // conj(Z[m - k])
    const float er = (zr + cr) / 2, ei = (zi + ci) / 2;
    const float dr = (zr - cr) / 2, di = (zi - ci) / 2;
    const float orr = di, oi = -dr;  // O = D / i
    const float wr = cs[2 * k], wi = -cs[2 * k + 1];
    out[2 * k - 1] = er + orr * wr - oi * wi;
    out[2 * k] = ei + orr * wi + oi * wr;
  }
}

const drft_core::fft_kernel_set *choose_kernels() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return &drft_core::fft_avx2_kernels;
#endif
  return &drft_core::fft_portable_kernels;
}

// In-place complex FFT of m points (m a power of two); sign -1 forward, +1 backward. Each stage's
// twiddles are gathered from the n-point table (stride n/len) into tw (m floats) once.
void complex_fft(float *z, int m, int n, const float *cs, int sign, float *tw) {
  for (int i = 1, j = 0; i < m; i++) {
    int bit = m >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(z[2 * i], z[2 * j]);
      std::swap(z[2 * i + 1], z[2 * j + 1]);
    }
  }
  for (int half = 1; half < m; half <<= 1) {
    const int stride = n / (2 * half);
    for (int k = 0; k < half; k++) {
      tw[2 * k] = cs[2 * k * stride];
      tw[2 * k + 1] = sign * cs[2 * k * stride + 1];
    }
    // The vector kernels take four values at a time.
    const drft_core::fft_kernel_set *kernel = m % 4 == 0 ? drft_core::fft_kernels_in_use
                                                         : &drft_core::fft_portable_kernels;
    kernel->stage(z, m, half, tw);
  }
}

// A complex value in the interleaved buffers, with the few operations the butterflies need.
struct cpx {
  float re, im;
};
cpx operator+(cpx a, cpx b) { return {a.re + b.re, a.im + b.im}; }
cpx operator-(cpx a, cpx b) { return {a.re - b.re, a.im - b.im}; }
cpx operator*(cpx a, cpx w) { return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }
cpx scaled(cpx a, float f) { return {a.re * f, a.im * f}; }
cpx times_i(cpx a, float s) { return {-s * a.im, s * a.re}; }  // a i s, for s = +1 or a sine
cpx load(const float *z, int i) { return {z[2 * i], z[2 * i + 1]}; }
void store(float *z, int i, cpx a) {
  z[2 * i] = a.re;
  z[2 * i + 1] = a.im;
}

// The r-point transforms of the radices with few multiplications; sign is the transform's (-1 forward).
void butterfly2(cpx *b) {
  const cpx a = b[0];
  b[0] = a + b[1];
  b[1] = a - b[1];
}

void butterfly3(cpx *b, float sign) {
  const float s = sign * 0.866025403784438646f;  // sin(2 pi / 3)
  const cpx t = b[1] + b[2], mid = b[0] - scaled(t, 0.5f), d = times_i(b[1] - b[2], s);
  b[0] = b[0] + t;
  b[1] = mid + d;
  b[2] = mid - d;
}

void butterfly4(cpx *b, float sign) {
  const cpx t0 = b[0] + b[2], t1 = b[0] - b[2], t2 = b[1] + b[3], t3 = times_i(b[1] - b[3], sign);
  b[0] = t0 + t2;
  b[1] = t1 + t3;
  b[2] = t0 - t2;
  b[3] = t1 - t3;
}

void butterfly5(cpx *b, float sign) {
  const float c1 = 0.309016994374947424f, c2 = -0.809016994374947424f;  // cos(2 pi / 5), cos(4 pi / 5)
  const float s1 = sign * 0.951056516295153572f, s2 = sign * 0.587785252292473129f;
  const cpx t1 = b[1] + b[4], t2 = b[2] + b[3], d1 = b[1] - b[4], d2 = b[2] - b[3];
  const cpx a1 = b[0] + scaled(t1, c1) + scaled(t2, c2), a2 = b[0] + scaled(t1, c2) + scaled(t2, c1);
  const cpx e1 = times_i(scaled(d1, s1) + scaled(d2, s2), 1.f), e2 = times_i(scaled(d1, s2) - scaled(d2, s1), 1.f);
  b[0] = b[0] + t1 + t2;
  b[1] = a1 + e1;
  b[2] = a2 + e2;
  b[3] = a2 - e2;
  b[4] = a1 - e1;
}

// Any other radix, for group (p, k) of a stage (see below): the r-point transform summed directly in double,
// each input turned by its twiddle and the kernel's turn at once, both from the n-point table.
void direct_group(const float *from, float *to, int r, int groups, int ns, int k, int n, const float *cs, int sign) {
  const int twiddle_step = n / (ns * r), kernel_step = n / r;
  for (int q = 0; q < r; q++) {
    double sr = 0, si = 0;
    // The table index k u twiddle_step + ((q u) mod r) n / r, kept up to date by additions: both terms
    // stay below n, so one subtraction reduces their sum mod n.
    int turn = 0, kernel = 0;
    for (int u = 0; u < r; u++) {
      const cpx a = load(from, u * groups);
      int t = turn + kernel * kernel_step;
      if (t >= n) t -= n;
      turn += k * twiddle_step;
      kernel += q;
      if (kernel >= r) kernel -= r;
      const double wr = cs[2 * t], wi = sign * cs[2 * t + 1];
      sr += a.re * wr - a.im * wi;
      si += a.re * wi + a.im * wr;
    }
    store(to, q * ns, {static_cast<float>(sr), static_cast<float>(si)});
  }
}

// A stage of radix 2 to 5 over all groups: inputs turned by their twiddles, then the small transform.
template <int r> void small_stage(const float *x, float *y, int m, int ns, int n, const float *cs, int sign) {
  const int groups = m / r, twiddle_step = n / (ns * r);
  for (int p = 0; p < groups / ns; p++)
    for (int k = 0; k < ns; k++) {
      const float *from = x + 2 * (p * ns + k);
      cpx b[r];
      b[0] = load(from, 0);
      for (int u = 1; u < r; u++) {
        const int t = k * u * twiddle_step;  // below n, as k u < ns r
        b[u] = load(from, u * groups) * cpx{cs[2 * t], sign * cs[2 * t + 1]};
      }
      if constexpr (r == 2) butterfly2(b);
      if constexpr (r == 3) butterfly3(b, static_cast<float>(sign));
      if constexpr (r == 4) butterfly4(b, static_cast<float>(sign));
      if constexpr (r == 5) butterfly5(b, static_cast<float>(sign));
      float *to = y + 2 * (p * ns * r + k);
      for (int q = 0; q < r; q++) store(to, q * ns, b[q]);
    }
}

void portable_radix_stage(const float *x, float *y, int m, int r, int ns, int n, const float *cs, int sign) {
  switch (r) {
    case 2: return small_stage<2>(x, y, m, ns, n, cs, sign);
    case 3: return small_stage<3>(x, y, m, ns, n, cs, sign);
    case 4: return small_stage<4>(x, y, m, ns, n, cs, sign);
    default: return small_stage<5>(x, y, m, ns, n, cs, sign);
  }
}

// Out-of-place mixed-radix complex FFT of m points (Stockham order, so no reordering pass): each stage
// of radix r reads x and writes y, then the two swap. Input u of group (p, k) lies at x[p ns + k + u m / r]
// and is turned by exp(sign 2 pi i k u / (ns r)); output q goes to y[p ns r + k + q ns].
// Returns the buffer holding the result.
float *stockham_fft(float *x, float *y, int m, int n, const float *cs, int sign) {
  int rest = m, ns = 1;
  while (rest > 1) {
    int r = rest % 4 == 0 ? 4 : 2;
    if (rest % r != 0) {
      r = 3;
      while (rest % r != 0) r += 2;
    }
    rest /= r;
    if (r <= 5) {
      drft_core::fft_kernels_in_use->radix_stage(x, y, m, r, ns, n, cs, sign);
    } else {
      for (int j = 0; j < m / r; j++)
        direct_group(x + 2 * j, y + 2 * ((j / ns) * ns * r + j % ns), r, m / r, ns, j % ns, n, cs, sign);
    }
    std::swap(x, y);
    ns *= r;
  }
  return x;
}

// A complex transform of the m points in z, in place, with `scratch` (2m floats) as work space.
void complex_transform(float *z, float *scratch, int m, int n, const float *cs, int sign) {
  if (power_of_two(m)) {
    complex_fft(z, m, n, cs, sign, scratch);
  } else if (stockham_fft(z, scratch, m, n, cs, sign) != z) {
    std::memcpy(z, scratch, sizeof(float) * 2 * m);
  }
}

// Odd n: the real transform computed directly into the packed layout.
void odd_forward(const float *x, float *out, int n, const float *cs) {
  for (int k = 0; k <= n / 2; k++) {
    double re = 0, im = 0;
    for (int j = 0; j < n; j++) {
      const int idx = static_cast<int>((static_cast<int64_t>(j) * k) % n);
      re += x[j] * cs[2 * idx];
      im -= x[j] * cs[2 * idx + 1];
    }
    if (k == 0) {
      out[0] = static_cast<float>(re);
    } else {
      out[2 * k - 1] = static_cast<float>(re);
      out[2 * k] = static_cast<float>(im);
    }
  }
}

void odd_backward(const float *X, float *out, int n, const float *cs) {
  for (int j = 0; j < n; j++) {
    double acc = X[0];
    for (int k = 1; k <= n / 2; k++) {
      const int idx = static_cast<int>((static_cast<int64_t>(j) * k) % n);
      acc += 2 * (X[2 * k - 1] * cs[2 * idx] - X[2 * k] * cs[2 * idx + 1]);
    }
    out[j] = static_cast<float>(acc);
  }
}

}  // namespace

namespace drft_core {

const fft_kernel_set fft_portable_kernels = {"portable", portable_stage, portable_split, portable_radix_stage};
const fft_kernel_set *const fft_kernels_in_use = choose_kernels();

void init(record *l, int n) {
  std::memset(l, 0, sizeof(*l));
  if (n < 1) return;
  l->trigcache = static_cast<float *>(std::calloc(static_cast<size_t>(3) * n, sizeof(float)));
  l->splitcache = static_cast<int32_t *>(std::calloc(kSplitCacheSize, sizeof(int32_t)));
  if (!l->trigcache || !l->splitcache) {
    release(l);
    std::memset(l, 0, sizeof(*l));
    return;
  }
  l->n = n;
  factorize(n, l->splitcache);
  float *cs = l->trigcache + n;
  for (int k = 0; k < n; k++) {
    cs[2 * k] = static_cast<float>(std::cos(2 * M_PI * k / n));
    cs[2 * k + 1] = static_cast<float>(std::sin(2 * M_PI * k / n));
  }
}

void release(record *l) {
  std::free(l->trigcache);
  std::free(l->splitcache);
}

void forward(record *l, float *data) {
  const int n = l->n;
  if (n <= 1 || !l->trigcache) return;
  float *work = l->trigcache;
  const float *cs = l->trigcache + n;
  if (n & 1) {
    odd_forward(data, work, n, cs);
    std::memcpy(data, work, sizeof(float) * n);
    return;
  }
  // Even samples as real parts, odd as imaginary: one complex transform of m points, then split.
  const int m = n / 2;
  complex_transform(data, work, m, n, cs, -1);
  work[0] = data[0] + data[1];
  work[n - 1] = data[0] - data[1];
  fft_kernels_in_use->split(data, work, cs, m, 1);
  std::memcpy(data, work, sizeof(float) * n);
}

void backward(record *l, float *data) {
  const int n = l->n;
  if (n <= 1 || !l->trigcache) return;
  float *work = l->trigcache;
  const float *cs = l->trigcache + n;
  if (n & 1) {
    odd_backward(data, work, n, cs);
    std::memcpy(data, work, sizeof(float) * n);
    return;
  }
  const int m = n / 2;
  // Z[k] = (X[k] + conj X[m-k]) + i (X[k] - conj X[m-k]) / W^k, W = exp(-2 pi i / n); X[0] and X[m] are real.
  auto combine = [&](int k, float xr, float xi, float yr, float yi) {
    yi = -yi;
    const float sr = xr + yr, si = xi + yi;
    const float dr = xr - yr, di = xi - yi;
    const float wr = cs[2 * k], wi = cs[2 * k + 1];  // 1 / W^k
    const float qr = dr * wr - di * wi, qi = dr * wi + di * wr;
    work[2 * k] = sr - qi;
    work[2 * k + 1] = si + qr;
  };
  combine(0, data[0], 0, data[n - 1], 0);
  for (int k = 1; k < m; k++) combine(k, data[2 * k - 1], data[2 * k], data[2 * (m - k) - 1], data[2 * (m - k)]);
  std::memcpy(data, work, sizeof(float) * n);
  complex_transform(data, work, m, n, cs, 1);
}

}  // namespace drft_core
