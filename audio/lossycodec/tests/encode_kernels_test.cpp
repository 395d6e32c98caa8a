// Every vector form of the encoder's per-bin loops gives exactly the portable form's results: on zeros of
// both signs, halves, infinities, NaNs and huge values, on random values, and on real recorded sounds, at
// every length around the vector width.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "encode_kernels.h"
#include "suite/cpu.h"
#include "wav_sounds.h"

namespace {

using lossycodec::encode_kernel_set;

std::vector<const encode_kernel_set *> vector_kernels() {
  std::vector<const encode_kernel_set *> kernels;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) kernels.push_back(&lossycodec::encode_avx2_kernels);
#endif
  return kernels;
}

TEST(EncodeKernels, TheSetInUseIsTheBestThisProcessorRuns) {
  auto kernels = vector_kernels();
  EXPECT_EQ(kernels.empty() ? &lossycodec::encode_portable_kernels : kernels.back(), lossycodec::encode_kernels)
      << lossycodec::encode_kernels->name;
}

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

const float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();

// Edge values, then random ones, then samples of the deepin theme's recordings at residue scale.
std::vector<std::vector<float>> inputs() {
  std::vector<std::vector<float>> sets;
  const std::vector<float> edges = {0.f,  -0.f,  .5f,        -.5f,       1.5f,  -1.5f,  .49999997f, -.49999997f,
                                    2.5f, -2.5f, 8388607.5f, -8388608.f, 1e30f, -1e30f, kInf,       -kInf,
                                    kNaN, -kNaN, 1e-40f,     -1e-40f,    3.f,   -7.25f, 100.5f};
  // Three turns of the edge values, rotated so that each falls in several vector lanes.
  std::vector<float> edge_set;
  for (size_t turn : {0, 5, 11})
    for (size_t i = 0; i < edges.size(); i++) edge_set.push_back(edges[(i + turn) % edges.size()]);
  sets.push_back(edge_set);
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> wide(-40.f, 40.f);
  std::vector<float> random(1000);
  for (float &v : random) v = wide(gen);
  sets.push_back(random);
  int sounds = 0;
  for (const std::string &path : testsound::wav_files()) {
    const testsound::pcm_sound s = testsound::read_wav_file(path);
    if (s.interleaved.size() < 3000 || s.bps != 16) continue;
    std::vector<float> real(1000);
    for (size_t i = 0; i < real.size(); i++) real[i] = s.interleaved[s.interleaved.size() / 2 + i] / 1024.f;
    sets.push_back(real);
    if (++sounds == 3) break;
  }
  return sets;
}

const size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 1000};

TEST(EncodeKernels, NearestGivesThePortableBits) {
  for (const encode_kernel_set *k : vector_kernels())
    for (const std::vector<float> &in : inputs())
      for (size_t n : kLengths) {
        if (n > in.size()) continue;
        // One spare value past the end shows any write beyond n.
        std::vector<float> want(n + 1, 7.f), got(n + 1, 7.f);
        lossycodec::encode_portable_kernels.nearest(in.data(), want.data(), int(n));
        k->nearest(in.data(), got.data(), int(n));
        for (size_t i = 0; i <= n; i++) ASSERT_TRUE(same(want[i], got[i])) << k->name << " " << n << " at " << i;
      }
}

TEST(EncodeKernels, RemoveFloorGivesThePortableBits) {
  std::mt19937 gen(9);
  std::uniform_int_distribution<int32_t> post(-20, 280);
  for (const encode_kernel_set *k : vector_kernels())
    for (const std::vector<float> &mdct : inputs()) {
      std::vector<int32_t> flr(mdct.size());
      for (int32_t &f : flr) f = post(gen);
      // Posts far outside the table clamp to its ends.
      for (size_t i = 0; i < flr.size(); i += 37) flr[i] = i % 2 ? INT_MAX : INT_MIN;
      for (size_t n : kLengths) {
        if (n > mdct.size()) continue;
        std::vector<float> want(n + 1, 7.f), got(n + 1, 7.f);
        lossycodec::encode_portable_kernels.remove_floor(mdct.data(), flr.data(), want.data(), int(n));
        k->remove_floor(mdct.data(), flr.data(), got.data(), int(n));
        for (size_t i = 0; i <= n; i++) ASSERT_TRUE(same(want[i], got[i])) << k->name << " " << n << " at " << i;
      }
    }
}

// Threshold sets that do not descend, evenly spaced or not, with repeats and both zeros, of every count
// the vector form takes and beyond; values at, beside and between the thresholds, and the edge values.
TEST(EncodeKernels, ThresholdIndexesArePortableIndexes) {
  std::mt19937 gen(3);
  for (const encode_kernel_set *k : vector_kernels())
    for (int count : {1, 2, 3, 4, 8, 9, 14, 16, 17, 24, 25, 30}) {
      std::vector<float> thresh(count);
      std::uniform_real_distribution<float> gap(0.f, 3.f);
      float at = -gap(gen) * count / 2;
      for (int i = 0; i < count; i++) {
        thresh[i] = i % 5 == 3 ? thresh[i - 1] : at;  // repeats
        at += gap(gen);
      }
      if (count > 3) thresh[count / 2] = -0.f, thresh[count / 2 + 1] = 0.f;
      std::sort(thresh.begin(), thresh.end());
      std::vector<int32_t> quantmap(count + 1);
      for (int i = 0; i <= count; i++) quantmap[i] = (i * 7 + 3) % (count + 1);
      vorbis_encode_aux_threshmatch tt{thresh.data(), quantmap.data(), count + 1, count + 1};
      const float inv_step = thresh.back() > thresh.front() ? (count - 1) / (thresh.back() - thresh.front()) : 0.f;
      std::vector<float> probes;
      for (float t : thresh)
        for (float v : {t, std::nextafter(t, -kInf), std::nextafter(t, kInf), t + .5f}) probes.push_back(v);
      for (const std::vector<float> &in : inputs()) probes.insert(probes.end(), in.begin(), in.end());
      for (int dim : {1, 2, 3, 4, 8}) {
        if (std::pow(double(count + 1), dim) > INT32_MAX) continue;  // a book's entries number no more
        std::vector<float> vec(600 * dim);
        std::uniform_int_distribution<size_t> pick(0, probes.size() - 1);
        for (float &v : vec) v = probes[pick(gen)];
        for (int vectors : {0, 1, 3, 5, 100, 600}) {
          std::vector<int32_t> want(vectors + 1, -7), got(vectors + 1, -7);
          lossycodec::encode_portable_kernels.threshold_indexes(&tt, inv_step, vec.data(), vectors, dim, want.data());
          k->threshold_indexes(&tt, inv_step, vec.data(), vectors, dim, got.data());
          ASSERT_EQ(want, got) << k->name << " count " << count << " dim " << dim << " vectors " << vectors;
        }
      }
    }
}

// The float threshold compares as the double one does, at the limit's neighbours and far from it.
TEST(EncodeKernels, CoupleThresholdComparesAsTheDoubleLimit) {
  for (double limit : {0.0, .5, 1.5, 16.5, 9e10, .1, 1e-50, -3.0, 1e300, double(kInf)}) {
    const float t = lossycodec::couple_threshold(limit);
    const float near = static_cast<float>(limit);
    std::vector<float> probes = {0.f, -0.f, kInf, kNaN, 1e-45f, near, -near};
    for (int i = 0; i < 3; i++) {
      probes.push_back(std::nextafter(probes[probes.size() - 2], kInf));
      probes.push_back(std::nextafter(probes[probes.size() - 2], -kInf));
    }
    for (float v : probes) EXPECT_EQ(std::fabs(v) < t, std::fabs(v) < limit) << limit << " at " << v;
  }
}

// Residues of all sizes against both thresholds, floors near and far apart and outside the table, and
// noise-normalised values of both signs, equal magnitudes, zeros and NaNs.
TEST(EncodeKernels, CouplePointsGiveThePortableBits) {
  std::mt19937 gen(13);
  std::uniform_int_distribution<int32_t> post(-5, 260);
  const std::vector<std::vector<float>> sets = inputs();
  for (const encode_kernel_set *k : vector_kernels())
    for (size_t s = 0; s < sets.size(); s++) {
      const std::vector<float> &a = sets[s], &b = sets[(s + 1) % sets.size()];
      const size_t size = std::min(a.size(), b.size());
      std::vector<float> rM(size), rA(size), premag(size), qM(size), qA(size);
      std::vector<int32_t> fM(size), fA(size);
      for (size_t i = 0; i < size; i++) {
        rM[i] = a[i] / 8;
        rA[i] = i % 6 == 0 ? -rM[i] : b[(i * 7) % size] / 8;  // ties of both magnitudes
        premag[i] = a[(i * 3) % size];
        qM[i] = std::floor(a[i]);
        qA[i] = i % 5 == 0 ? qM[i] : i % 5 == 1 ? -qM[i] : std::floor(b[i]);
        fM[i] = post(gen);
        fA[i] = i % 4 == 0 ? fM[i] + int(i % 40) - 20 : post(gen);
        if (i % 9 == 0) fM[i] = fA[i] = -int(i % 200);  // both floors below the table
      }
      for (auto [pre, postlimit] : {std::pair{.5, 2.5}, std::pair{0.0, 9e10}, std::pair{16.5, 1.0}})
        for (int post_from : {0, 3, 9, 100000})
          for (size_t n : kLengths) {
            if (n > size) continue;
            std::vector<float> wM = qM, wA = qA, gM = qM, gA = qA, we(n + 1, 7.f), ge(n + 1, 7.f);
            const float tpre = lossycodec::couple_threshold(pre), tpost = lossycodec::couple_threshold(postlimit);
            lossycodec::encode_portable_kernels.couple_points(rM.data(), rA.data(), wM.data(), wA.data(), premag.data(),
                                                              fM.data(), fA.data(), int(n), post_from, tpre, tpost,
                                                              we.data());
            k->couple_points(rM.data(), rA.data(), gM.data(), gA.data(), premag.data(), fM.data(), fA.data(), int(n),
                             post_from, tpre, tpost, ge.data());
            for (size_t i = 0; i < size; i++)
              ASSERT_TRUE(same(wM[i], gM[i]) && same(wA[i], gA[i]))
                  << k->name << " set " << s << " n " << n << " post from " << post_from << " at " << i;
            for (size_t i = 0; i <= n; i++) ASSERT_TRUE(same(we[i], ge[i])) << k->name << " n " << n << " at " << i;
          }
    }
}

// Both channels' signs in every combination, equal and opposite values, and the edge values against
// each other, with the dipole form ending inside and outside the vector width.
TEST(EncodeKernels, CoupleMagnitudesGiveThePortableBits) {
  const std::vector<std::vector<float>> sets = inputs();
  for (const encode_kernel_set *k : vector_kernels())
    for (size_t s = 0; s < sets.size(); s++) {
      const std::vector<float> &a = sets[s], &b = sets[(s + 1) % sets.size()];
      const size_t size = std::min(a.size(), b.size());
      std::vector<float> m(size), g(size);
      for (size_t i = 0; i < size; i++) {
        m[i] = a[i];
        g[i] = i % 7 == 0 ? a[i] : i % 7 == 1 ? -a[i] : i % 7 == 2 ? a[(i * 5) % size] : b[i];
      }
      for (size_t n : kLengths) {
        if (n > size) continue;
        for (size_t dipole_end : {size_t{0}, size_t{3}, size_t{8}, n / 2, n}) {
          if (dipole_end > n) continue;
          std::vector<float> want(n + 1, 7.f), got(n + 1, 7.f);
          lossycodec::encode_portable_kernels.couple_magnitudes(m.data(), g.data(), want.data(), int(n),
                                                                int(dipole_end));
          k->couple_magnitudes(m.data(), g.data(), got.data(), int(n), int(dipole_end));
          for (size_t i = 0; i <= n; i++)
            ASSERT_TRUE(same(want[i], got[i]))
                << k->name << " set " << s << " n " << n << " dipole to " << dipole_end << " at " << i;
        }
      }
    }
}

// Running sums of real and random spectra (and a constant one, whose windows fit with D = 0), windows
// growing along the block as the bark table's do and some empty, against the portable fit.
TEST(EncodeKernels, NoiseFitGivesThePortableBits) {
  std::mt19937 gen(17);
  for (const encode_kernel_set *k : vector_kernels())
    for (const std::vector<float> &in : inputs()) {
      const int n = int(in.size());
      std::vector<std::vector<float>> sums(5, std::vector<float>(n));
      float t[5] = {};
      for (int i = 0; i < n; i++) {
        const float y = std::max(std::isfinite(in[i]) ? in[i] + 20.f : 1.f, 1.f), w = y * y, x = float(i);
        const float terms[5] = {w, w * x, w * x * x, w * y, w * x * y};
        for (int j = 0; j < 5; j++) sums[j][i] = t[j] += (n < 100 ? 1.f : terms[j]);
      }
      std::vector<int32_t> b(n);
      for (int i = 0; i < n; i++) {
        const int half = 1 + i / 8 + int(gen() % 3);
        const int lo = std::max(i - half, 0), hi = std::min(i + half, n - 1);
        b[i] = (i % 11 == 5 ? hi : lo) << 16 | hi;
      }
      const lossycodec::noise_sums s{sums[0].data(), sums[1].data(), sums[2].data(), sums[3].data(), sums[4].data()};
      for (size_t len : kLengths) {
        if (len > size_t(n)) continue;
        for (int from : {0, 3}) {
          const int to = std::max(from, int(len));
          std::vector<float> want(n + 1, 7.f), got(n + 1, 7.f);
          lossycodec::encode_portable_kernels.noise_fit(s, b.data(), from, to, 140.f, want.data());
          k->noise_fit(s, b.data(), from, to, 140.f, got.data());
          for (int i = 0; i <= n; i++) ASSERT_TRUE(same(want[i], got[i])) << k->name << " to " << to << " at " << i;
        }
      }
    }
}

// The largest magnitude, NaNs passed over wherever they fall, at every length around the vector width.
TEST(EncodeKernels, AbsMaxGivesThePortableValue) {
  for (const encode_kernel_set *k : vector_kernels())
    for (std::vector<float> in : inputs()) {
      for (int pass = 0; pass < 2; pass++) {
        for (size_t n : kLengths) {
          if (n > in.size()) continue;
          for (size_t from = 0; from < 3 && from <= n; from++) {
            const float want = lossycodec::encode_portable_kernels.abs_max(in.data() + from, int(n - from));
            const float got = k->abs_max(in.data() + from, int(n - from));
            ASSERT_TRUE(same(want, got)) << k->name << " pass " << pass << " n " << n << ": " << want << " vs " << got;
          }
        }
        // Then with NaNs sprinkled through, first of all where a lane's maximum starts.
        for (size_t i = 0; i < in.size(); i += 5) in[i] = i % 2 ? kNaN : -kNaN;
      }
    }
}

// A curve spread over seeds: each sum against the seed it may raise, ties, NaNs and no-seed values alike.
TEST(EncodeKernels, SpreadGivesThePortableBits) {
  const std::vector<std::vector<float>> sets = inputs();
  for (const encode_kernel_set *k : vector_kernels())
    for (size_t s = 0; s < sets.size(); s++) {
      const std::vector<float> &curve = sets[s], &seeds = sets[(s + 1) % sets.size()];
      const size_t size = std::min(curve.size(), seeds.size());
      for (float amp : {0.f, -9999.f, 12.5f, kNaN})
        for (size_t n : kLengths) {
          if (n > size) continue;
          std::vector<float> want(seeds.begin(), seeds.begin() + long(size)), got = want;
          want.push_back(7.f);
          got.push_back(7.f);
          lossycodec::encode_portable_kernels.spread(want.data(), curve.data(), amp, int(n));
          k->spread(got.data(), curve.data(), amp, int(n));
          for (size_t i = 0; i < want.size(); i++)
            ASSERT_TRUE(same(want[i], got[i])) << k->name << " amp " << amp << " n " << n << " at " << i;
        }
    }
}

// The mask and the attenuation on both sides of the knee, at the floor of the steep side, with masks
// capped by the suppression limit and NaNs among the values.
TEST(EncodeKernels, MaskAndAttenuateGiveThePortableBits) {
  const std::vector<std::vector<float>> sets = inputs();
  for (const encode_kernel_set *k : vector_kernels())
    for (size_t s = 0; s < sets.size(); s++) {
      const std::vector<float> &a = sets[s], &b = sets[(s + 1) % sets.size()], &c = sets[(s + 2) % sets.size()];
      const size_t size = std::min({a.size(), b.size(), c.size()});
      std::vector<float> noise(size), offset(size), tone(size), logmdct(size), mdct(size);
      for (size_t i = 0; i < size; i++) {
        noise[i] = a[i] * 3 - 40;
        offset[i] = b[i] / 4;
        tone[i] = c[i] * 3 - 45;
        logmdct[i] = i % 7 == 0 ? noise[i] + offset[i] + 17.2f : b[(i * 5) % size] * 4 - 50;
        if (i % 11 == 3) {
          // A log value where the steep attenuation at cx = 1 is exactly zero, which is not below zero.
          const float val = std::min(noise[i] + offset[i], -6.f);
          for (float l = val - 182.81f; l < val - 182.79f; l = std::nextafter(l, kInf))
            if (1.f - ((val - l) - -17.2f) * .005f * 1.f == 0.f) {
              logmdct[i] = l;
              break;
            }
        }
        mdct[i] = c[(i * 3) % size];
      }
      for (float cx : {0.f, .94f, 1.f, 1.275f, 400.f})
        for (size_t n : kLengths) {
          if (n > size) continue;
          std::vector<float> wmask(n + 1, 7.f), gmask(n + 1, 7.f), wmdct = mdct, gmdct = mdct;
          lossycodec::encode_portable_kernels.mask_and_attenuate(noise.data(), offset.data(), tone.data(), -3.f, -6.f,
                                                                 cx, logmdct.data(), wmask.data(), wmdct.data(),
                                                                 int(n));
          k->mask_and_attenuate(noise.data(), offset.data(), tone.data(), -3.f, -6.f, cx, logmdct.data(), gmask.data(),
                                gmdct.data(), int(n));
          for (size_t i = 0; i <= n; i++) ASSERT_TRUE(same(wmask[i], gmask[i])) << k->name << " n " << n << " at " << i;
          for (size_t i = 0; i < size; i++)
            ASSERT_TRUE(same(wmdct[i], gmdct[i])) << k->name << " n " << n << " at " << i;
        }
    }
}

}  // namespace
