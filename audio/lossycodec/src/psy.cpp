// The psychoacoustic model: look-ups on the eighth-octave and Bark scales, the noise mask by a running-sum
// regression, the tone mask spread from spectral peaks, their mix into the mask floor 1 is fitted to,
// and after the floor is known the floor removal, noise normalisation and square-polar coupling.
#include "psy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "encode_kernels.h"
#include "floor1_table.h"

using namespace lossycodec;

namespace {

constexpr int kAthEntries = 88;
constexpr float kAthPastEnd = -30.f;
constexpr int kNoiseCompandMax = kCompandPoints - 1;

double octs(double f) { return std::log(f) * 1.442695 - 5.965784; }
double hzof(double o) { return std::exp((o + 5.965784) * 0.693147); }
double barks(double f) { return 13.1 * std::atan(7.4e-4 * f) + 2.24 * std::atan(f * f * 1.85e-8) + 1e-4 * f; }
double nearest(double x) { return std::floor(x + .5); }
float nearestf(float x) { return std::floor(x + .5f); }

// A float index into a small table, clamped in floating point (NaN gives the low end).
int clamped_index(float v, int lo, int hi) {
  if (!(v > static_cast<float>(lo))) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

float *alloc_floats(vorbis_block *vb, int n) {
  return static_cast<float *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float) * std::max(n, 1))));
}

// Builds the 17 x 8 spreading curves on the eighth-octave scale from the designed masking table, the
// absolute threshold and the setting's attenuations, rendered through the bins of this block size.
bool setup_tone_curves(psy_lookup *p, const float curveatt_dB[kToneBands], float binHz, int n, float center_boost,
                       float center_decay_rate) {
  float ath[kToneCurveSteps];
  float workc[kToneBands][kToneLevels][kToneCurveSteps];
  float athc[kToneLevels][kToneCurveSteps];
  float *brute = static_cast<float *>(std::malloc(sizeof(float) * n));
  if (!brute) return false;

  p->tonecurves = static_cast<float ***>(std::calloc(kToneBands, sizeof(float **)));
  if (!p->tonecurves) {
    std::free(brute);
    return false;
  }
  for (int i = 0; i < kToneBands; i++) {
    p->tonecurves[i] = static_cast<float **>(std::calloc(kToneLevels, sizeof(float *)));
    if (!p->tonecurves[i]) {
      std::free(brute);
      return false;
    }
    for (int j = 0; j < kToneLevels; j++) {
      p->tonecurves[i][j] = static_cast<float *>(std::calloc(kToneCurveFloats, sizeof(float)));
      if (!p->tonecurves[i][j]) {
        std::free(brute);
        return false;
      }
    }
  }

  for (int i = 0; i < kToneBands; i++) {
    for (int j = 0; j < kToneCurveSteps; j++) {
      float min_ath = 999.f;
      for (int k = 0; k < 4; k++) {
        const int idx = 4 * i + j + k;
        min_ath = std::min(min_ath, idx < kAthEntries ? ATH[idx] : kAthPastEnd);
      }
      ath[j] = min_ath;
    }
    for (int j = 0; j < kToneLevels; j++)
      std::memcpy(workc[i][j], tonemasks[i][std::max(j - 2, 0)], sizeof(workc[i][j]));

    for (int j = 0; j < kToneLevels; j++) {
      for (int k = 0; k < kToneCurveSteps; k++) {
        float adj = center_boost + std::abs(16 - k) * center_decay_rate;
        if ((adj < 0 && center_boost > 0) || (adj > 0 && center_boost < 0)) adj = 0;
        workc[i][j][k] += adj;
      }
    }

    for (int j = 0; j < kToneLevels; j++) {
      std::memcpy(athc[j], ath, sizeof(ath));
      for (int k = 0; k < kToneCurveSteps; k++) {
        workc[i][j][k] += curveatt_dB[i] + 100 - std::max(j, 2) * 10 - 30;
        athc[j][k] += 100 - j * 10 - 30;
        athc[j][k] = std::max(athc[j][k], workc[i][j][k]);
      }
    }
    for (int j = 1; j < kToneLevels; j++) {
      for (int k = 0; k < kToneCurveSteps; k++) {
        athc[j][k] = std::min(athc[j][k], athc[j - 1][k]);
        workc[i][j][k] = std::min(workc[i][j][k], athc[j][k]);
      }
    }
  }

  auto clamp_bin = [n](double v) { return static_cast<int>(std::clamp(v, 0., static_cast<double>(n))); };
  // The bins each step of a curve painted at band `at` covers, worked out once: every level and every
  // neighbouring band paints at the same positions.
  int lo_bins[kToneBands][kToneCurveSteps], hi_bins[kToneBands][kToneCurveSteps];
  for (int at = 0; at < kToneBands; at++)
    for (int j = 0; j < kToneCurveSteps; j++) {
      lo_bins[at][j] = clamp_bin(hzof(j * .125 + at * .5 - 2.0625) / binHz);
      hi_bins[at][j] = clamp_bin(hzof(j * .125 + at * .5 - 1.9375) / binHz + 1);
    }
  // Paints one band's curve at band `at`'s positions into the scratch.
  auto paint = [&](const float *curve, int at) {
    for (int j = 0; j < kToneCurveSteps; j++)
      for (int l = lo_bins[at][j]; l < hi_bins[at][j]; l++) brute[l] = std::min(brute[l], curve[j]);
    for (int l = hi_bins[at][kToneCurveSteps - 1]; l < n; l++)
      brute[l] = std::min(brute[l], curve[kToneCurveSteps - 1]);
  };

  for (int i = 0; i < kToneBands; i++) {
    const int bin = static_cast<int>(std::floor(hzof(i * .5) / binHz));
    const int lo_curve = std::clamp(static_cast<int>(std::ceil(octs(bin * binHz + 1) * 2)), 0, i);
    const int hi_curve = std::min(static_cast<int>(std::floor(octs((bin + 1) * binHz) * 2)), kToneBands - 1);
    int sample_bins[kToneCurveSteps];
    for (int j = 0; j < kToneCurveSteps; j++) sample_bins[j] = static_cast<int>(hzof(j * .125 + i * .5 - 2.) / binHz);
    for (int m = 0; m < kToneLevels; m++) {
      for (int j = 0; j < n; j++) brute[j] = 999.f;
      for (int k = lo_curve; k <= hi_curve; k++) paint(workc[k][m], k);
      if (i + 1 < kToneBands) paint(workc[i + 1][m], i);

      float *out = p->tonecurves[i][m];
      for (int j = 0; j < kToneCurveSteps; j++) {
        const int b = sample_bins[j];
        out[j + 2] = b < 0 || b >= n ? -999.f : brute[b];
      }
      int first = 16;
      for (int j = 0; j < 16; j++)
        if (out[j + 2] > -200.f) {
          first = j;
          break;
        }
      int last = 17;
      for (int j = kToneCurveSteps - 1; j > 17; j--)
        if (out[j + 2] > -200.f) {
          last = j;
          break;
        }
      out[0] = static_cast<float>(first);
      out[1] = static_cast<float>(last);
    }
  }
  std::free(brute);
  return true;
}

// Weighted local linear regression of f over each bin's noise window, from running sums.
bool bark_noise_hybridmp(vorbis_block *vb, int n, const int32_t *b, int windows_inside, const float *f, float *noise,
                         float offset, int fixed) {
  float *N = alloc_floats(vb, n), *X = alloc_floats(vb, n), *XX = alloc_floats(vb, n);
  float *Y = alloc_floats(vb, n), *XY = alloc_floats(vb, n), *clamped = alloc_floats(vb, n);
  if (!N || !X || !XX || !Y || !XY || !clamped) return false;
  // Clamped in a loop of their own: in the sums' loop the clamp becomes a branch, which values near 1
  // mispredict.
  for (int i = 0; i < n; i++) clamped[i] = std::max(f[i] + offset, 1.f);

  float tN = 0, tX = 0, tXX = 0, tY = 0, tXY = 0;
  float y = clamped[0];
  float w = y * y * .5f;
  tN += w;
  tX += w;
  tY += w * y;
  N[0] = tN;
  X[0] = tX;
  XX[0] = tXX;
  Y[0] = tY;
  XY[0] = tXY;
  float x = 1.f;
  for (int i = 1; i < n; i++, x += 1.f) {
    y = clamped[i];
    w = y * y;
    tN += w;
    tX += w * x;
    tXX += w * x * x;
    tY += w * y;
    tXY += w * x * y;
    N[i] = tN;
    X[i] = tX;
    XX[i] = tXX;
    Y[i] = tY;
    XY[i] = tXY;
  }

  float A = 0, B = 0, D = 1;
  auto solve = [&](int lo, int hi, bool reflected) {
    if (reflected) {
      tN = N[hi] + N[-lo];
      tX = X[hi] - X[-lo];
      tXX = XX[hi] + XX[-lo];
      tY = Y[hi] + Y[-lo];
      tXY = XY[hi] - XY[-lo];
    } else {
      tN = N[hi] - N[lo];
      tX = X[hi] - X[lo];
      tXX = XX[hi] - XX[lo];
      tY = Y[hi] - Y[lo];
      tXY = XY[hi] - XY[lo];
    }
    A = tY * tXX - tX * tXY;
    B = tN * tXY - tX * tY;
    D = tN * tXX - tX * tX;
  };

  int i = 0;
  x = 0.f;
  // Windows reaching below bin 0 are reflected; indexes stay inside the sums for tiny blocks.
  for (; i < n; i++, x += 1.f) {
    const int lo = b[i] >> 16;
    const int hi = b[i] & 0xffff;
    if (lo >= 0) break;
    solve(std::max(lo, -(n - 1)), std::min(hi, n - 1), true);
    noise[i] = std::max((A + x * B) / D, 0.f) - offset;
  }
  // The windows inside the block, up to the first that reaches past its end; the bins beyond take the
  // last of their lines.
  const int inside = std::max(i, windows_inside);
  encode_kernels->noise_fit({N, X, XX, Y, XY}, b, i, inside, offset, noise);
  if (inside > i) solve(b[inside - 1] >> 16, b[inside - 1] & 0xffff, false);
  i = inside;
  x = static_cast<float>(i);
  for (; i < n; i++, x += 1.f) noise[i] = std::max((A + x * B) / D, 0.f) - offset;

  if (fixed <= 0) return true;
  i = 0;
  x = 0.f;
  for (; i < n; i++, x += 1.f) {
    const int hi = i + fixed / 2;
    const int lo = hi - fixed;
    if (lo >= 0) break;
    solve(std::max(lo, -(n - 1)), std::min(hi, n - 1), true);
    noise[i] = std::min(noise[i], (A + x * B) / D - offset);
  }
  // The windows wholly inside the block slide by one bin: a plain loop over the sums, which vectorises.
  const int inside_end = std::max(i, n - fixed / 2);
  for (int k = i; k < inside_end; k++) {
    const int hi = k + fixed / 2;
    const int lo = hi - fixed;
    const float sN = N[hi] - N[lo], sX = X[hi] - X[lo], sXX = XX[hi] - XX[lo];
    const float sY = Y[hi] - Y[lo], sXY = XY[hi] - XY[lo];
    const float a = sY * sXX - sX * sXY, bb = sN * sXY - sX * sY, d = sN * sXX - sX * sX;
    noise[k] = std::min(noise[k], (a + static_cast<float>(k) * bb) / d - offset);
  }
  if (inside_end > i) {
    solve(inside_end - 1 + fixed / 2 - fixed, inside_end - 1 + fixed / 2, false);
    i = inside_end;
    x = static_cast<float>(i);
  }
  for (; i < n; i++, x += 1.f) noise[i] = std::min(noise[i], (A + x * B) / D - offset);
  return true;
}

// The seeds of one tone curve fall every linesper lines, so they are kept in rows of lines with the same
// remainder: each curve then spreads over consecutive values of one row, a loop that runs in vector
// registers. The rows hold total lines: line l is rows[(l % linesper) * row_length + l / linesper].
struct seed_rows {
  float *v;
  int row_length;
  int linesper;
  int total;
  int short_row_lines;  // total / linesper
  int long_rows;  // total % linesper: these first rows hold one line more
};

void seed_curve(const seed_rows &seeds, const float *curve, float amp, int oc) {
  const int linesper = seeds.linesper;
  const int first = static_cast<int>(curve[0]);
  const int last = static_cast<int>(curve[1]);
  int seedptr = oc + (first - 16) * linesper - (linesper >> 1);
  int i = first;
  // Points at or below the first line are skipped.
  for (; i < last && seedptr <= 0; i++) seedptr += linesper;
  if (i >= last || seedptr >= seeds.total) return;
  // One division per curve.
  const int column = seedptr / linesper, row = seedptr - column * linesper;
  const int row_lines = seeds.short_row_lines + (row < seeds.long_rows);
  const int count = std::min(last - i, row_lines - column);
  encode_kernels->spread(seeds.v + row * seeds.row_length + column, curve + i + 2, amp, count);
}

void seed_loop(const psy_lookup *p, const float *f, const float *flr, const seed_rows &seeds, float specmax) {
  const int n = p->n;
  const float dBoffset = p->vi->max_curve_dB - specmax;
  for (int i = 0; i < n; i++) {
    const int oc = p->octave[i];
    const int first = i;
    while (i + 1 < n && p->octave[i + 1] == oc) i++;
    // The loudest bin of the line, kept without a branch: which bin is louder is a coin toss.
    float max = f[first];
    for (int j = first + 1; j <= i; j++) max = f[j] > max ? f[j] : max;
    if (max + 6.f > flr[i]) {
      const int band = std::clamp(oc >> p->shiftoc, 0, kToneBands - 1);
      const int level = clamped_index((max + dBoffset - 30.f) * .1f, 0, kToneLevels - 1);
      seed_curve(seeds, p->tonecurves[band][level], max, p->octave[i] - p->firstoc);
    }
  }
}

// Keeps only the seeds that stand out within a line's width, with one stack, in linear time.
bool seed_chase(vorbis_block *vb, float *seeds, int linesper, int n) {
  auto *posstack = static_cast<int32_t *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(int32_t) * n)));
  float *ampstack = alloc_floats(vb, n);
  if (!posstack || !ampstack) return false;
  int stack = 0;
  for (int i = 0; i < n; i++) {
    if (stack >= 2) {
      while (true) {
        if (seeds[i] < ampstack[stack - 1]) break;
        if (i < posstack[stack - 1] + linesper && stack > 1 && ampstack[stack - 1] <= ampstack[stack - 2] &&
            i < posstack[stack - 2] + linesper) {
          stack--;
          continue;
        }
        break;
      }
    }
    posstack[stack] = i;
    ampstack[stack++] = seeds[i];
  }
  int pos = 0;
  for (int i = 0; i < stack; i++) {
    int endpos = i < stack - 1 && ampstack[i + 1] > ampstack[i] ? posstack[i + 1] : posstack[i] + linesper + 1;
    endpos = std::min(endpos, n);
    for (; pos < endpos; pos++) seeds[pos] = ampstack[i];
  }
  return true;
}

void max_seeds(const psy_lookup *p, const float *seed, float *flr) {
  const int n = p->n;
  const int linesper = p->eighth_octave_lines;
  const int total = p->total_octave_lines;
  // The look-up's fields as locals: the stores to flr could otherwise change them for the compiler.
  const int32_t *octave = p->octave;
  const int firstoc = p->firstoc;
  const float limit = p->vi->tone_abs_limit;
  int linpos = 0;
  int pos = std::clamp(octave[0] - firstoc - (linesper >> 1), 0, total - 1);
  while (linpos + 1 < n) {
    float minV = std::min(seed[pos], limit);
    const int end = std::min(((octave[linpos] + octave[linpos + 1]) >> 1) - firstoc, total - 1);
    // The least seed of the span, chosen without a branch.
    while (pos < end) {
      pos++;
      const float s = seed[pos];
      const bool take = ((s > kNoSeed) & (s < minV)) | (minV == kNoSeed);
      minV = take ? s : minV;
    }
    const int oc_end = pos + firstoc;
    for (; linpos < n && octave[linpos] <= oc_end; linpos++) flr[linpos] = std::max(flr[linpos], minV);
  }
  const float minV = seed[total - 1];
  for (; linpos < n; linpos++) flr[linpos] = std::max(flr[linpos], minV);
}

float unitnorm(float x) { return std::signbit(x) ? -1.f : 1.f; }

// Sorts a partition's bin indexes by descending magnitude.
void apsort(int32_t *idx, int count, const float *mags) {
  // A partition sorts its magnitudes beside the indexes, so a comparison reads no table; the sort sees
  // the same comparisons either way and leaves the same order, ties included.
  constexpr int kKeyed = 64;
  if (count <= 1) return;
  if (count > kKeyed) {
    std::sort(idx, idx + count, [mags](int32_t a, int32_t b) { return std::fabs(mags[a]) > std::fabs(mags[b]); });
    return;
  }
  // With distinct magnitudes the order is the only one there is, and each bin's place is the number of
  // larger magnitudes: counted without a branch, in lanes, over a row padded with keys below every
  // magnitude. Equal (or unordered) magnitudes give two bins one place; the sort then decides, since
  // ties must keep the order it leaves.
  constexpr int kLanes = 8;
  const int padded = (count + kLanes - 1) / kLanes * kLanes;
  float key[kKeyed];
  for (int i = 0; i < count; i++) key[i] = std::fabs(mags[idx[i]]);
  for (int i = count; i < padded; i++) key[i] = -1.f;
  int32_t placed[kKeyed];
  uint64_t places = 0;
  for (int i = 0; i < count; i++) {
    int32_t larger = 0;
    for (int j = 0; j < padded; j++) larger += key[j] > key[i];
    places |= 1ull << larger;
    placed[larger] = idx[i];
  }
  if (places == (~0ull >> (kKeyed - count))) {
    std::memcpy(idx, placed, sizeof(int32_t) * static_cast<size_t>(count));
    return;
  }
  struct keyed {
    float magnitude;
    int32_t index;
  } keys[kKeyed];
  for (int i = 0; i < count; i++) keys[i] = {key[i], idx[i]};
  std::sort(keys, keys + count, [](const keyed &a, const keyed &b) { return a.magnitude > b.magnitude; });
  for (int i = 0; i < count; i++) idx[i] = keys[i].index;
}

}  // namespace

int lossycodec::_vp_psy_init(psy_lookup *p, const psy_params *vi, const psy_global_params *gi, int n, int32_t rate) {
  std::memset(p, 0, sizeof(*p));
  const double r = rate;
  // The tone mask's seed rows need at least one line per eighth octave.
  if (gi->eighth_octave_lines < 1) return 1;
  p->eighth_octave_lines = gi->eighth_octave_lines;
  p->shiftoc = static_cast<int32_t>(nearest(std::log(gi->eighth_octave_lines * 8.) / std::log(2.))) - 1;
  const double S = static_cast<double>(1 << (p->shiftoc + 1));
  p->firstoc = static_cast<int32_t>(S * octs(.25 * r * .5 / n)) - gi->eighth_octave_lines;
  const int maxoc = static_cast<int>(S * octs((n + .25) * r * .5 / n) + .5);
  p->total_octave_lines = maxoc - p->firstoc + 1;
  p->m_val = rate < 26000 ? 0.f : rate < 38000 ? .94f : rate > 46000 ? 1.275f : 1.f;
  p->n = n;
  p->rate = rate;
  p->vi = vi;

  p->ath = static_cast<float *>(std::malloc(sizeof(float) * n));
  p->octave = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * n));
  p->bark = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * n));
  p->noiseoffset = static_cast<float **>(std::calloc(3, sizeof(float *)));
  if (!p->ath || !p->octave || !p->bark || !p->noiseoffset) {
    _vp_psy_clear(p);
    return 1;
  }
  for (int i = 0; i < 3; i++) {
    p->noiseoffset[i] = static_cast<float *>(std::malloc(sizeof(float) * n));
    if (!p->noiseoffset[i]) {
      _vp_psy_clear(p);
      return 1;
    }
  }

  int j = 0;
  for (int i = 0; i < kAthEntries - 1; i++) {
    const int endpos = static_cast<int>(nearest(hzof((i + 1) * .125 - 2.) * 2 * n / r));
    float base = ATH[i];
    if (j < endpos) {
      const float delta = (ATH[i + 1] - base) / (endpos - j);
      for (; j < endpos && j < n; j++) {
        p->ath[j] = base + 100.f;
        base += delta;
      }
    }
  }
  for (; j < n; j++) p->ath[j] = j ? p->ath[j - 1] : ATH[kAthEntries - 1] + 100.f;

  const int hz = rate / (2 * n);
  int lo = -99, hi = 1;
  for (int i = 0; i < n; i++) {
    const double b = barks(static_cast<double>(hz) * i);
    for (; lo + vi->noisewindowlomin < i && barks(static_cast<double>(hz) * lo) < b - vi->noisewindowlo; lo++) {
    }
    for (; hi <= n && (hi < i + vi->noisewindowhimin || barks(static_cast<double>(hz) * hi) < b + vi->noisewindowhi);
         hi++) {
    }
    p->bark[i] = static_cast<int32_t>(static_cast<uint32_t>(lo - 1) << 16) + (hi - 1);
  }
  int inside = 0;
  while (inside < n && (p->bark[inside] >> 16) < 0) inside++;
  while (inside < n && (p->bark[inside] & 0xffff) < n) inside++;
  p->bark_inside_end = inside;

  for (int i = 0; i < n; i++) p->octave[i] = static_cast<int32_t>(S * octs((i + .25) * .5 * r / n) + .5);

  if (!setup_tone_curves(p, vi->toneatt, static_cast<float>(r * .5 / n), n, vi->tone_centerboost, vi->tone_decay)) {
    _vp_psy_clear(p);
    return 1;
  }

  for (int i = 0; i < n; i++) {
    float halfoc = static_cast<float>(octs((i + .5) * r / (2. * n)) * 2.);
    halfoc = std::clamp(halfoc, 0.f, 16.f);
    const int inthalfoc = static_cast<int>(halfoc);
    const float del = halfoc - inthalfoc;
    for (int k = 0; k < 3; k++) {
      const float next = inthalfoc + 1 < kToneBands ? vi->noiseoff[k][inthalfoc + 1] : 0.f;
      p->noiseoffset[k][i] = vi->noiseoff[k][inthalfoc] * (1.f - del) + next * del;
    }
  }
  return 0;
}

void lossycodec::_vp_psy_clear(psy_lookup *p) {
  if (!p) return;
  std::free(p->ath);
  std::free(p->octave);
  std::free(p->bark);
  if (p->tonecurves) {
    for (int i = 0; i < kToneBands; i++) {
      if (!p->tonecurves[i]) continue;
      for (int j = 0; j < kToneLevels; j++) std::free(p->tonecurves[i][j]);
      std::free(p->tonecurves[i]);
    }
    std::free(p->tonecurves);
  }
  if (p->noiseoffset) {
    for (int i = 0; i < 3; i++) std::free(p->noiseoffset[i]);
    std::free(p->noiseoffset);
  }
  std::memset(p, 0, sizeof(*p));
}

void lossycodec::_vi_psy_free(psy_params *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(*i));
  std::free(i);
}

void lossycodec::_vi_gpsy_free(psy_global_params *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(*i));
  std::free(i);
}

psy_global_lookup *lossycodec::_vp_global_look(vorbis_dsp *vd) {
  auto *look = static_cast<psy_global_lookup *>(std::calloc(1, sizeof(psy_global_lookup)));
  if (!look) return nullptr;
  look->channels = vd->vi->channels;
  look->ampmax = kNoSeed;
  look->gi = &setup_of(vd->vi)->psy_g_param;
  return look;
}

void lossycodec::_vp_global_free(psy_global_lookup *look) {
  if (!look) return;
  std::memset(look, 0, sizeof(*look));
  std::free(look);
}

float lossycodec::_vp_ampmax_decay(float amp, vorbis_dsp *vd) {
  const codec_setup_info *ci = setup_of(vd->vi);
  const int n = ci->blocksizes[vd->W] / 2;
  const float secs = static_cast<float>(n) / vd->vi->rate;
  amp += secs * ci->psy_g_param.ampmax_att_per_sec;
  return std::max(amp, kNoSeed);
}

bool lossycodec::_vp_noisemask(vorbis_block *vb, const psy_lookup *p, const float *logmdct, float *logmask) {
  const int n = p->n;
  float *work = alloc_floats(vb, n);
  if (!work) return false;
  if (!bark_noise_hybridmp(vb, n, p->bark, p->bark_inside_end, logmdct, logmask, 140.f, -1)) return false;
  for (int i = 0; i < n; i++) work[i] = logmdct[i] - logmask[i];
  if (!bark_noise_hybridmp(vb, n, p->bark, p->bark_inside_end, work, logmask, 0.f, p->vi->noisewindowfixed))
    return false;
  for (int i = 0; i < n; i++) work[i] = logmdct[i] - work[i];
  for (int i = 0; i < n; i++) {
    const int dB = clamped_index(logmask[i] + .5f, 0, kNoiseCompandMax);
    logmask[i] = work[i] + p->vi->noisecompand[dB];
  }
  return true;
}

bool lossycodec::_vp_tonemask(vorbis_block *vb, const psy_lookup *p, const float *logfft, float *logmask,
                              float global_specmax, float local_specmax) {
  const int n = p->n;
  const int total = p->total_octave_lines, linesper = p->eighth_octave_lines;
  const int row_length = (total + linesper - 1) / linesper;
  const seed_rows rows{
      alloc_floats(vb, row_length * linesper), row_length, linesper, total, total / linesper, total % linesper};
  float *seed = alloc_floats(vb, total);
  if (!rows.v || !seed) return false;
  for (int i = 0; i < row_length * linesper; i++) rows.v[i] = kNoSeed;
  const float att = std::max(local_specmax + p->vi->ath_adjatt, p->vi->ath_maxatt);
  const float *ath = p->ath;  // a local pointer, which the stores cannot change
  for (int i = 0; i < n; i++) logmask[i] = ath[i] + att;
  seed_loop(p, logfft, logmask, rows, global_specmax);
  for (int r = 0; r < linesper; r++)
    for (int k = 0, line = r; line < total; k++, line += linesper) seed[line] = rows.v[r * row_length + k];
  if (!seed_chase(vb, seed, p->eighth_octave_lines, p->total_octave_lines)) return false;
  max_seeds(p, seed, logmask);
  return true;
}

void lossycodec::_vp_offset_and_mix(const psy_lookup *p, const float *noise, const float *tone, int offset_select,
                                    float *logmask, float *mdct, const float *logmdct) {
  const int n = p->n;
  const float toneatt = p->vi->tone_masteratt[offset_select];
  const float cx = p->m_val;
  const float *offset = p->noiseoffset[offset_select];
  const float maxsupp = p->vi->noisemaxsupp;
  if (offset_select == 1) {
    encode_kernels->mask_and_attenuate(noise, offset, tone, toneatt, maxsupp, cx, logmdct, logmask, mdct, n);
    return;
  }
  for (int i = 0; i < n; i++) logmask[i] = std::max(std::min(noise[i] + offset[i], maxsupp), tone[i] + toneatt);
}

void lossycodec::_vp_remove_floor(const psy_lookup *p, const float *mdct, const int32_t *codedflr, float *residue,
                                  int sliding_lowpass) {
  const int n = p->n;
  const int lp = std::clamp(sliding_lowpass, 0, n);
  encode_kernels->remove_floor(mdct, codedflr, residue, lp);
  for (int i = lp; i < n; i++) residue[i] = 0.f;
}

partition_order lossycodec::_vp_partition_order(const float *magnitudes, int32_t *index, int start, int partition,
                                                int n) {
  for (int j = start; j < n; j += partition) index[j - start] = -1;
  return {magnitudes, index, start, partition, n};
}

const int32_t *lossycodec::_vp_partition_sorted(partition_order *o, int j) {
  int32_t *idx = o->index + (j - o->start);
  if (idx[0] >= 0) return idx;
  const int count = std::min(o->partition, o->n - j);
  for (int i = 0; i < count; i++) idx[i] = j + i;
  apsort(idx, count, o->magnitudes);
  return idx;
}

partition_walk::partition_walk(partition_order *order, int j)
    : order_(order), j_(j), count_(std::min(order->partition, order->n - j)) {
  if (order->index[j - order->start] >= 0 || count_ > kMaxBins) {
    sorted_ = _vp_partition_sorted(order, j);
    return;
  }
  bool unordered = false;
  for (int i = 0; i < count_; i++) {
    key_[i] = std::fabs(order->magnitudes[j + i]);
    unordered |= std::isnan(key_[i]);
  }
  if (unordered) sorted_ = _vp_partition_sorted(order, j);
}

int32_t partition_walk::next() {
  if (!sorted_ && step_ < kPicked) {
    // The largest magnitude left comes next in any sorted order when no other bin left equals it; the
    // bins picked so far are each above every bin after them, so the sort puts them first, in turn.
    // Found without a branch: which bin is larger is a coin toss.
    float top = -1.f;
    for (int i = 0; i < count_; i++) top = std::max(top, key_[i]);
    int equal = 0, best = 0;
    for (int i = 0; i < count_; i++) {
      equal += key_[i] == top;
      best = key_[i] == top ? i : best;
    }
    if (equal == 1) {
      key_[best] = -2.f;
      step_++;
      return j_ + best;
    }
  }
  if (!sorted_) sorted_ = _vp_partition_sorted(order_, j_);
  return sorted_[step_++];
}

void lossycodec::_vp_noise_normalize(const psy_lookup *p, const float *in, float *out, partition_order *order) {
  const psy_params *vi = p->vi;
  const int n = p->n;
  const int partition = vi->normal_partition;
  int j = 0;
  if (vi->normal_channel_p && partition > 0 && order) {
    const int start = std::min(vi->normal_start, n);
    encode_kernels->nearest(in, out, start);
    j = start;
    for (; j + partition <= n; j += partition) {
      float acc = 0.f;
      int large = 0;
      for (int i = 0; i < partition; i++) {
        acc += in[i + j] * in[i + j];
        large += in[i + j] * in[i + j] >= .25f;
      }
      // Where every bin rounds, or none does and the energy is already spent, the order changes nothing.
      if (large == 0 && acc < vi->normal_thresh) {
        std::fill(out + j, out + j + partition, 0.f);
        continue;
      }
      if (large == partition) {
        encode_kernels->nearest(in + j, out + j, partition);
        continue;
      }
      // The bins the walk does not reach become 0.
      std::fill(out + j, out + j + partition, 0.f);
      partition_walk walk(order, j);
      for (int i = 0; i < partition; i++) {
        const int k = walk.next();
        if (in[k] * in[k] >= .25f) {
          out[k] = nearestf(in[k]);
          acc -= in[k] * in[k];
        } else {
          if (acc < vi->normal_thresh) break;
          out[k] = unitnorm(in[k]);
          acc -= 1.f;
        }
      }
    }
  }
  encode_kernels->nearest(in + j, out + j, n - j);
}

float **lossycodec::_vp_quantize_couple_memo(vorbis_block *vb, const psy_global_params *g, const psy_lookup *p,
                                             const vorbis_info_mapping0 *vi, float **mdct) {
  const int n = p->n;
  auto **ret = static_cast<float **>(
      _vorbis_block_alloc(vb, static_cast<int32_t>(vi->coupling_steps * sizeof(float *))));
  if (!ret) return nullptr;
  const int limit = std::clamp(g->coupling_pointlimit[p->vi->blockflag][kOwnBlob], 0, n);
  // Coupling reads the magnitudes below the highest lowpass of the packet's candidates, and sorts
  // whole partitions.
  const int *lowpass = g->sliding_lowpass[p->vi->blockflag];
  int end = std::max(*std::max_element(lowpass, lowpass + kPacketBlobs), 0);
  if (p->vi->normal_point_p && p->vi->normal_partition > 0)
    end = (end + p->vi->normal_partition - 1) / p->vi->normal_partition * p->vi->normal_partition;
  end = std::min(end, n);
  for (int i = 0; i < vi->coupling_steps; i++) {
    const float *mdctM = mdct[vi->coupling_mag[i]];
    const float *mdctA = mdct[vi->coupling_ang[i]];
    ret[i] = alloc_floats(vb, n);
    if (!ret[i]) return nullptr;
    encode_kernels->couple_magnitudes(mdctM, mdctA, ret[i], end, std::min(limit, end));
  }
  return ret;
}

partition_order *lossycodec::_vp_quantize_couple_sort(vorbis_block *vb, const psy_lookup *p,
                                                      const vorbis_info_mapping0 *vi, float **mags) {
  if (!p->vi->normal_point_p || p->vi->normal_partition <= 0 || !mags) return nullptr;
  const int n = p->n;
  auto *ret = static_cast<partition_order *>(
      _vorbis_block_alloc(vb, static_cast<int32_t>(vi->coupling_steps * sizeof(partition_order))));
  if (!ret) return nullptr;
  for (int i = 0; i < vi->coupling_steps; i++) {
    auto *index = static_cast<int32_t *>(_vorbis_block_alloc(vb, static_cast<int32_t>(n * sizeof(int32_t))));
    if (!index) return nullptr;
    ret[i] = _vp_partition_order(mags[i], index, 0, p->vi->normal_partition, n);
  }
  return ret;
}

void lossycodec::_vp_couple(int blobno, const psy_global_params *g, const psy_lookup *p, const vorbis_info_mapping0 *vi,
                            float **res, float **mag_memo, partition_order *mag_sort, int32_t **ifloor, int *nonzero,
                            int sliding_lowpass) {
  const int n = p->n;
  const int partition = p->vi->normal_point_p && p->vi->normal_partition > 0 ? p->vi->normal_partition : n;
  const int pre_index = std::clamp<int>(g->coupling_prepointamp[blobno], 0, 8);
  const int post_index = std::clamp<int>(g->coupling_postpointamp[blobno], 0, 8);
  const double prepoint = stereo_threshholds[pre_index];
  const double postpoint = n > 1000 ? stereo_threshholds_limited[post_index] : stereo_threshholds[post_index];
  const int limit = g->coupling_pointlimit[p->vi->blockflag][blobno];
  const float pre = couple_threshold(prepoint), post = couple_threshold(postpoint);
  constexpr int kCoupleRun = 256;
  float zero_energy[kCoupleRun];
  for (int i = 0; i < vi->coupling_steps; i++) {
    const int mag = vi->coupling_mag[i], ang = vi->coupling_ang[i];
    if (!nonzero[mag] && !nonzero[ang]) continue;
    const float *rM = res[mag];
    const float *rA = res[ang];
    float *qM = res[mag] + n;
    float *qA = res[ang] + n;
    const int32_t *floorM = ifloor[mag];
    const int32_t *floorA = ifloor[ang];
    nonzero[mag] = nonzero[ang] = 1;
    for (int j = 0; j < n; j += partition) {
      const int count = std::min(partition, n - j);
      const int coupled = std::clamp(sliding_lowpass - j, 0, count);
      // Summed in bin order, as the rounding of the sum depends on it; adding a zero changes nothing.
      float acc = 0.f;
      for (int c = 0; c < coupled; c += kCoupleRun) {
        const int l = j + c, run = std::min(kCoupleRun, coupled - c);
        encode_kernels->couple_points(rM + l, rA + l, qM + l, qA + l, mag_memo[i] + l, floorM + l, floorA + l, run,
                                      std::max(limit - l, 0), pre, post, zero_energy);
        for (int k = 0; k < run; k++) acc += zero_energy[k];
      }
      for (int k = coupled; k < count; k++) qM[j + k] = qA[j + k] = 0.f;
      // A partition without the energy, or wholly outside the points normalised, changes nothing.
      if (!mag_sort || !(acc >= p->vi->normal_thresh) || j + count <= limit || j >= sliding_lowpass) continue;
      partition_walk walk(&mag_sort[i], j);
      for (int k = 0; k < count && acc >= p->vi->normal_thresh; k++) {
        const int l = walk.next();
        if (l < sliding_lowpass && l >= limit && nearestf(qM[l]) == 0.f) {
          qM[l] = unitnorm(qM[l]);
          acc -= 1.f;
        }
      }
    }
  }
}
