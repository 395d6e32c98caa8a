// Floor 1 on the encoder side: fitting posts to a channel's masking curve by least-squares lines split
// where the error is too large, blending two fits for the intermediate passes, and coding the posts
// with the integer curve the decoder will render from them.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "codec_internal.h"

using namespace lossycodec;

namespace {

constexpr int32_t kUncodedFlag = 0x8000;
constexpr int32_t kValueMask = 0x7fff;
constexpr int kUnset = -200;
constexpr int kMaxQuantDb = 1023;

// The quantised-dB domain of the fit; clamped in floating point, so that NaN and huge values from a
// degenerate mask give 0 or the top instead of an undefined conversion.
int dB_quant(float v) {
  const float q = v * 7.3142857f + 1023.5f;
  if (!(q > 0.f)) return 0;
  if (q >= static_cast<float>(kMaxQuantDb)) return kMaxQuantDb;
  return static_cast<int>(q);
}

int clamp_quant(double v) {
  if (!(v > 0.)) return 0;
  if (v >= kMaxQuantDb) return kMaxQuantDb;
  return static_cast<int>(v);
}

// A bin as the fit sees it, quantised once per fit: the segment checks revisit bins at every split.
struct fit_bin {
  int16_t q;  // the mask in the quantised-dB domain
  bool near;  // the spectrum reaches within the attenuation of the mask
};

struct fit_acc {
  int x0;
  int x1;
  double xa, ya, x2a, y2a, xya, an;
};

// Sums of one interval between neighbouring posts, both ends included; bins the spectrum reaches (near)
// weigh more than bins far under the mask. Returns the near count. The sums are of integers and stay far
// below 2^53, so adding them as integers and converting at the end gives the same doubles.
int accumulate_fit(const fit_bin *bins, int x0, int x1, fit_acc *a, int n, const vorbis_info_floor1 *info) {
  struct sums {
    int64_t x = 0, y = 0, x2 = 0, y2 = 0, xy = 0, count = 0;
    // Adds a bin of weight 0 or 1.
    void add(int64_t i, int64_t q, int64_t weight) {
      x += i * weight;
      y += q * weight;
      x2 += i * i * weight;
      y2 += q * q * weight;
      xy += i * q * weight;
      count += weight;
    }
    sums operator-(const sums &o) const { return {x - o.x, y - o.y, x2 - o.x2, y2 - o.y2, xy - o.xy, count - o.count}; }
  } all_sums, near_sums;
  a->x0 = x0;
  a->x1 = x1;
  if (x1 >= n) x1 = n - 1;
  // Every bin goes into both sums, weighed 0 or 1, and the far sums are the rest: whether the spectrum
  // reaches a bin changes from bin to bin, past any branch prediction.
  for (int i = x0; i <= x1; i++) {
    const int q = bins[i].q;
    const int64_t counted = q != 0;
    all_sums.add(i, q, counted);
    near_sums.add(i, q, counted & static_cast<int64_t>(bins[i].near));
  }
  const sums far_sums = all_sums - near_sums;
  const double near_count = static_cast<double>(near_sums.count), far_count = static_cast<double>(far_sums.count);
  const float weight_f = static_cast<float>(near_count + far_count) * info->twofitweight /
                         static_cast<float>(near_count + 1);
  const double weight = std::isfinite(weight_f) ? std::trunc(weight_f) : 0.;
  auto blend = [weight](int64_t near, int64_t far) {
    return static_cast<double>(near) * weight + static_cast<double>(near) + static_cast<double>(far);
  };
  a->xa = blend(near_sums.x, far_sums.x);
  a->ya = blend(near_sums.y, far_sums.y);
  a->x2a = blend(near_sums.x2, far_sums.x2);
  a->y2a = blend(near_sums.y2, far_sums.y2);
  a->xya = blend(near_sums.xy, far_sums.xy);
  a->an = blend(near_sums.count, far_sums.count);
  return static_cast<int>(near_sums.count);
}

// Least-squares line over `fits` interval records, through the fixed ends given as non-negative values;
// 1 when the points do not determine a line (both ends become 0).
int fit_line(const fit_acc *a, int fits, int *y0, int *y1) {
  double xb = 0, yb = 0, x2b = 0, xyb = 0, bn = 0;
  const int x0 = a[0].x0;
  const int x1 = a[fits - 1].x1;
  for (int i = 0; i < fits; i++) {
    xb += a[i].xa;
    yb += a[i].ya;
    x2b += a[i].x2a;
    xyb += a[i].xya;
    bn += a[i].an;
  }
  if (*y0 >= 0) {
    xb += x0;
    yb += *y0;
    x2b += static_cast<double>(x0) * x0;
    xyb += static_cast<double>(*y0) * x0;
    bn++;
  }
  if (*y1 >= 0) {
    xb += x1;
    yb += *y1;
    x2b += static_cast<double>(x1) * x1;
    xyb += static_cast<double>(*y1) * x1;
    bn++;
  }
  const double denom = bn * x2b - xb * xb;
  if (!(denom > 0.)) {
    *y0 = 0;
    *y1 = 0;
    return 1;
  }
  const double intercept = (yb * x2b - xyb * xb) / denom;
  const double slope = (bn * xyb - xb * yb) / denom;
  *y0 = clamp_quant(std::floor(intercept + slope * x0 + .5));
  *y1 = clamp_quant(std::floor(intercept + slope * x1 + .5));
  return 0;
}

// 1 when the segment strays too far from the mask where the spectrum reaches it, or fits it badly overall.
int inspect_error(int x0, int x1, int y0, int y1, const fit_bin *bins, int n, const vorbis_info_floor1 *info) {
  int64_t mse = 0;
  int count = 0;
  bool split = false;
  const float maxover = info->maxover, maxunder = info->maxunder;
  // A split decides the answer, so the walk stops there. The test takes no branch: whether the spectrum
  // reaches a bin changes from bin to bin, past any prediction.
  floor1_walk_line_while(n, x0, x1, y0, y1, [&](int x, int y) {
    const int v = bins[x].q;
    mse += static_cast<int64_t>(y - v) * (y - v);
    count++;
    const bool checked = bins[x].near & ((x == x0) | (v != 0));
    split = checked & ((y + maxover < v) | (y - maxunder > v));
    return !split;
  });
  if (split) return 1;
  if (!count) return 0;
  if (info->maxover * info->maxover / count > info->maxerr) return 0;
  if (info->maxunder * info->maxunder / count > info->maxerr) return 0;
  return mse / count > info->maxerr ? 1 : 0;
}

int post_Y(const int *A, const int *B, int pos) {
  if (A[pos] < 0) return B[pos];
  if (B[pos] < 0) return A[pos];
  return (A[pos] + B[pos]) >> 1;
}

}  // namespace

int32_t *lossycodec::floor1_fit(vorbis_block *vb, vorbis_look_floor1 *look, const float *logmdct,
                                const float *logmask) {
  const vorbis_info_floor1 *info = look->vi;
  const int posts = look->posts;
  // The fit never reads past the block's spectrum, whatever length the floor claims.
  const int n = std::min<int>(look->n, vb->pcmend / 2);
  if (n <= 0) return nullptr;
  int fit_valueA[kMaxPosts], fit_valueB[kMaxPosts];
  int loneighbor[kMaxPosts], hineighbor[kMaxPosts], memo[kMaxPosts];
  fit_acc fits[kMaxPosts];
  for (int i = 0; i < posts; i++) {
    fit_valueA[i] = kUnset;
    fit_valueB[i] = kUnset;
    loneighbor[i] = 0;
    hineighbor[i] = 1;
    memo[i] = -1;
  }

  auto *bins = static_cast<fit_bin *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(fit_bin)) * n));
  if (!bins) return nullptr;
  for (int i = 0; i < n; i++)
    bins[i] = {static_cast<int16_t>(dB_quant(logmask[i])), logmdct[i] + info->twofitatten >= logmask[i]};
  int nonzero = 0;
  for (int i = 0; i < posts - 1; i++)
    nonzero += accumulate_fit(bins, look->sorted_index[i], look->sorted_index[i + 1], fits + i, n, info);
  if (!nonzero) return nullptr;

  int y0 = kUnset, y1 = kUnset;
  fit_line(fits, posts - 1, &y0, &y1);
  fit_valueA[0] = fit_valueB[0] = y0;
  fit_valueA[1] = fit_valueB[1] = y1;

  for (int i = 2; i < posts; i++) {
    const int sortpos = look->reverse_index[i];
    const int ln = loneighbor[sortpos];
    const int hn = hineighbor[sortpos];
    if (memo[ln] == hn) continue;
    memo[ln] = hn;
    const int lsortpos = look->reverse_index[ln];
    const int hsortpos = look->reverse_index[hn];
    const int lx = info->postlist[ln];
    const int hx = info->postlist[hn];
    const int ly = post_Y(fit_valueA, fit_valueB, ln);
    const int hy = post_Y(fit_valueA, fit_valueB, hn);
    if (!inspect_error(lx, hx, ly, hy, bins, n, info)) {
      fit_valueA[i] = fit_valueB[i] = kUnset;
      continue;
    }
    int ly0 = kUnset, ly1 = kUnset, hy0 = kUnset, hy1 = kUnset;
    const int ret0 = fit_line(fits + lsortpos, sortpos - lsortpos, &ly0, &ly1);
    const int ret1 = fit_line(fits + sortpos, hsortpos - sortpos, &hy0, &hy1);
    if (ret0) {
      ly0 = ly;
      ly1 = hy0;
    }
    if (ret1) {
      hy0 = ly1;
      hy1 = hy;
    }
    if (ret0 && ret1) {
      fit_valueA[i] = fit_valueB[i] = kUnset;
      continue;
    }
    fit_valueB[ln] = ly0;
    if (ln == 0) fit_valueA[ln] = ly0;
    fit_valueA[i] = ly1;
    fit_valueB[i] = hy0;
    fit_valueA[hn] = hy1;
    if (hn == 1) fit_valueB[hn] = hy1;
    if (ly1 >= 0 || hy0 >= 0) {
      for (int j = sortpos - 1; j >= 0 && hineighbor[j] == hn; j--) hineighbor[j] = i;
      for (int j = sortpos + 1; j < posts && loneighbor[j] == ln; j++) loneighbor[j] = i;
    }
  }

  auto *output = static_cast<int32_t *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(int32_t)) * posts));
  if (!output) return nullptr;
  output[0] = post_Y(fit_valueA, fit_valueB, 0);
  output[1] = post_Y(fit_valueA, fit_valueB, 1);
  for (int i = 2; i < posts; i++) {
    const int ln = look->loneighbor[i - 2];
    const int hn = look->hineighbor[i - 2];
    const int predicted = floor1_predict(info->postlist[ln], info->postlist[hn], output[ln], output[hn],
                                         info->postlist[i]);
    const int vx = post_Y(fit_valueA, fit_valueB, i);
    output[i] = vx >= 0 && predicted != vx ? vx : predicted | kUncodedFlag;
  }
  return output;
}

int32_t *lossycodec::floor1_interpolate_fit(vorbis_block *vb, vorbis_look_floor1 *look, const int32_t *A,
                                            const int32_t *B, int del) {
  if (!A || !B) return nullptr;
  const int posts = look->posts;
  auto *output = static_cast<int32_t *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(int32_t)) * posts));
  if (!output) return nullptr;
  for (int i = 0; i < posts; i++) {
    output[i] = ((65536 - del) * (A[i] & kValueMask) + del * (B[i] & kValueMask) + 32768) >> 16;
    if ((A[i] & kUncodedFlag) && (B[i] & kUncodedFlag)) output[i] |= kUncodedFlag;
  }
  return output;
}

int lossycodec::floor1_encode(oggpack *opb, vorbis_block *vb, vorbis_look_floor1 *look, int32_t *post,
                              int32_t *ilogmask) {
  const vorbis_info_floor1 *info = look->vi;
  const int posts = look->posts;
  const int n = vb->pcmend / 2;
  vorbis_codebook *books = look->books;
  if (!post) {
    oggpack_write(opb, 0, 1);
    std::memset(ilogmask, 0, sizeof(*ilogmask) * n);
    return 0;
  }

  int out[kMaxPosts];
  for (int i = 0; i < posts; i++) {
    int val = post[i] & kValueMask;
    switch (info->mult) {
      case 1: val >>= 2; break;
      case 2: val >>= 3; break;
      case 3: val /= 12; break;
      default: val >>= 4; break;
    }
    post[i] = val | (post[i] & kUncodedFlag);
  }
  out[0] = post[0];
  out[1] = post[1];
  for (int i = 2; i < posts; i++) {
    const int ln = look->loneighbor[i - 2];
    const int hn = look->hineighbor[i - 2];
    const int predicted = floor1_predict(info->postlist[ln], info->postlist[hn], post[ln], post[hn], info->postlist[i]);
    if ((post[i] & kUncodedFlag) || predicted == post[i]) {
      post[i] = predicted | kUncodedFlag;
      out[i] = 0;
      continue;
    }
    const int headroom = std::min(look->quant_q - predicted, predicted);
    int val = post[i] - predicted;
    if (val < 0) val = val < -headroom ? headroom - val - 1 : -1 - (val << 1);
    else val = val >= headroom ? val + headroom : val << 1;
    out[i] = val;
    post[ln] &= kValueMask;
    post[hn] &= kValueMask;
  }

  oggpack_write(opb, 1, 1);
  const int endbits = _ilog(static_cast<uint32_t>(look->quant_q - 1));
  oggpack_write(opb, static_cast<uint32_t>(out[0]), endbits);
  oggpack_write(opb, static_cast<uint32_t>(out[1]), endbits);

  for (int i = 0, j = 2; i < info->partitions; i++) {
    const int cls = info->partitionclass[i];
    const int cdim = info->class_dim[cls];
    const int csubbits = info->class_subs[cls];
    const int csub = 1 << csubbits;
    int bookas[kMaxSubBooks] = {};
    if (csubbits) {
      int maxval[kMaxSubBooks];
      for (int k = 0; k < csub; k++) {
        const int booknum = info->class_subbook[cls][k];
        maxval[k] = booknum < 0 ? 1 : books[booknum].entries;
      }
      int cval = 0, cshift = 0;
      for (int k = 0; k < cdim; k++) {
        for (int l = 0; l < csub; l++) {
          if (out[j + k] < maxval[l]) {
            bookas[k] = l;
            break;
          }
        }
        cval |= bookas[k] << cshift;
        cshift += csubbits;
      }
      assert(cval < books[info->class_book[cls]].entries && "a class word the master book cannot carry");
      vorbis_book_encode(books + info->class_book[cls], cval, opb);
    }
    for (int k = 0; k < cdim; k++) {
      const int book = info->class_subbook[cls][bookas[k]];
      // A code no subclass book carries would desynchronise the packet; sound set-ups never make one.
      assert((book >= 0 ? out[j + k] < books[book].entries : out[j + k] == 0) && "a post code no book carries");
      if (book >= 0 && out[j + k] < books[book].entries) vorbis_book_encode(books + book, out[j + k], opb);
    }
    j += cdim;
  }

  int hx = 0, lx = 0;
  int ly = post[0] * info->mult;
  for (int j = 1; j < posts; j++) {
    const int current = look->forward_index[j];
    int hy = post[current] & kValueMask;
    if (hy != post[current]) continue;
    hy *= info->mult;
    hx = info->postlist[current];
    floor1_walk_line(n, lx, hx, ly, hy, [ilogmask](int x, int y) { ilogmask[x] = y; });
    lx = hx;
    ly = hy;
  }
  for (int j = hx; j < n; j++) ilogmask[j] = ly;
  return 1;
}
