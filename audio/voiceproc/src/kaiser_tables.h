// The four Kaiser windows of the resampler, computed at build time: entry i for i <= oversampling + 1 is
// I0(b sqrt(1 - x^2)) / I0(b) at x = (i - 1) / oversampling, rounded to 8 decimals, and two fixed entries
// close each table (the cubic interpolation reads up to three entries past the window's end).
#pragma once

#include <array>
#include <cstddef>

namespace voiceproc::kaiser {

constexpr double bessel_i0(double x) {
  // The power series sum of ((x/2)^k / k!)^2 converges fast for the arguments used here (x <= 12).
  double sum = 1, term = 1;
  for (int k = 1; k < 200; ++k) {
    term *= (x / 2) / k;
    sum += term * term;
    if (term * term < sum * 1e-22) break;
  }
  return sum;
}

constexpr double square_root(double v) {
  if (v <= 0) return 0;
  double r = v < 1 ? 1 : v;
  for (int i = 0; i < 100; ++i) r = 0.5 * (r + v / r);
  return r;
}

constexpr double round8(double v) {
  const double scaled = v * 1e8;
  const long long whole = static_cast<long long>(scaled + 0.5);
  return static_cast<double>(whole) / 1e8;
}

template <int Oversample>
constexpr std::array<double, Oversample + 4> make_table(double beta, double last0, double last1) {
  std::array<double, Oversample + 4> t{};
  for (int i = 0; i <= Oversample + 1; ++i) {
    const double x = static_cast<double>(i - 1) / Oversample;
    t[i] = round8(bessel_i0(beta * square_root(1 - x * x)) / bessel_i0(beta));
  }
  t[Oversample + 2] = last0;
  t[Oversample + 3] = last1;
  return t;
}

inline constexpr auto kaiser6 = make_table<32>(6, 0.00752, 0.0);
inline constexpr auto kaiser8 = make_table<32>(8, 0.0005, 0.0);
inline constexpr auto kaiser10 = make_table<32>(10, 0.0, 0.0);
inline constexpr auto kaiser12 = make_table<64>(12, 0.00001, 0.0);

template <size_t N> constexpr bool well_formed(const std::array<double, N> &t) { return t[1] == 1.0 && t[0] == t[2]; }
static_assert(well_formed(kaiser6) && well_formed(kaiser8) && well_formed(kaiser10) && well_formed(kaiser12));

// A window: its table and the table's oversampling.
struct window {
  const double *table;
  int oversample;
};

inline constexpr window kKaiser6{kaiser6.data(), 32};
inline constexpr window kKaiser8{kaiser8.data(), 32};
inline constexpr window kKaiser10{kaiser10.data(), 32};
inline constexpr window kKaiser12{kaiser12.data(), 64};

}  // namespace voiceproc::kaiser
