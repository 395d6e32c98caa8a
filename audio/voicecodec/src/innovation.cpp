// Innovation coding: split vector codebooks and the noise codebook.
#include "innovation.h"

#include <cstring>

#include "filters.h"

namespace voicecodec {

namespace {

constexpr float kCodewordScale = 0.03125f;
constexpr int kMaxSubframe = 80;
constexpr int kMaxCodebookFloats = 256 * 8;  // the largest codebook: 256 rows of 5, 128 of 8, 32 of 20
constexpr int kMaxRows = 256;
constexpr int kMaxSubvects = 8;
constexpr int kMaxBest = 6;

float dot(const float *x, const float *y, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) sum += x[i] * y[i];
  return sum;
}

// Each row's response through the weighted synthesis filter, stored by position (resp[j * rows + k] is
// row k's sample j) so that the searches correlate all rows at once, and its energy.
void weighted_codebook(const SplitCbParams &params, const float *r, float *resp, float *energy) {
  const int size = params.subvect_size;
  const int rows = 1 << params.shape_bits;
  for (int k = 0; k < rows; ++k) {
    const signed char *row = params.shape_cb + k * size;
    float e = 0;
    for (int j = 0; j < size; ++j) {
      float sum = 0;
      for (int i = 0; i <= j; ++i) sum += static_cast<float>(row[i]) * r[j - i];
      const float res = kCodewordScale * sum;
      resp[j * rows + k] = res;
      e += res * res;
    }
    energy[k] = e;
  }
}

// Keeps the n smallest distances in order; an equal distance goes after the ones already kept.
void insert_best(int index, float d, int n, int *count, int *best, float *dist) {
  if (*count >= n && !(d < dist[n - 1])) return;
  int pos = *count < n ? *count : n - 1;
  while (pos > 0 && d < dist[pos - 1]) {
    best[pos] = best[pos - 1];
    dist[pos] = dist[pos - 1];
    --pos;
  }
  best[pos] = index;
  dist[pos] = d;
  if (*count < n) ++*count;
}

// The n nearest rows of x by weighted distance; with signs, a negated row is reported as index + entries.
// Every row's correlation sums its products in position order, as a plain dot product would.
void vq_nbest(const float *x, const float *resp, const float *energy, int len, int entries, bool sign, int n, int *best,
              float *dist) {
  float corr[kMaxRows] = {};
  for (int j = 0; j < len; ++j) {
    const float xj = x[j];
    const float *column = resp + j * entries;
    for (int k = 0; k < entries; ++k) corr[k] += xj * column[k];
  }
  int count = 0;
  for (int k = 0; k < entries; ++k) {
    const float c = corr[k];
    const bool negated = sign && c <= 0;
    const float d = negated ? 0.5f * energy[k] + c : 0.5f * energy[k] - c;
    if (count < n || d < dist[n - 1]) insert_best(negated ? k + entries : k, d, n, &count, best, dist);
  }
}

// Removes the response tail of codeword index (placed at sub-vector i) from the target after sub-vector i.
void subtract_tail(float *t, const SplitCbParams &params, const float *r, int nsf, int i, int index) {
  const int size = params.subvect_size;
  const int entries = 1 << params.shape_bits;
  const float sign = index >= entries ? -1.0f : 1.0f;
  const signed char *row = params.shape_cb + (index % entries) * size;
  const int from = size * (i + 1);
  for (int m = 0; m < size; ++m) {
    const float g = sign * kCodewordScale * static_cast<float>(row[m]);
    for (int n = 0; from + n < nsf; ++n) t[from + n] -= g * r[size - m + n];
  }
}

void add_codewords(float *e, const SplitCbParams &params, const int *indices) {
  const int size = params.subvect_size;
  const int entries = 1 << params.shape_bits;
  for (int i = 0; i < params.nb_subvect; ++i) {
    const float sign = indices[i] >= entries ? -1.0f : 1.0f;
    const signed char *row = params.shape_cb + (indices[i] % entries) * size;
    for (int j = 0; j < size; ++j) e[size * i + j] += sign * kCodewordScale * static_cast<float>(row[j]);
  }
}

}  // namespace

void split_cb_search_shape_sign(const InnovationSearch &s) {
  const SplitCbParams &params = *s.params;
  const int size = params.subvect_size;
  const int entries = 1 << params.shape_bits;
  const int field_bits = params.shape_bits + (params.have_sign ? 1 : 0);
  int n = 2 * (s.complexity < 10 ? s.complexity : 10) / 3;
  if (n < 1) n = 1;
  if (n > kMaxBest) n = kMaxBest;

  float resp[kMaxCodebookFloats];
  float energy[kMaxRows];
  weighted_codebook(params, s.r, resp, energy);

  // N candidate paths through the sub-vectors, each with its own remaining target and indices.
  float targets[2][kMaxBest][kMaxSubframe];
  int indices[2][kMaxBest][kMaxSubvects] = {};
  float dists[2][kMaxBest] = {};
  int paths = 1;
  int cur = 0;
  std::memcpy(targets[cur][0], s.target, sizeof(float) * static_cast<size_t>(s.nsf));
  for (int i = 0; i < params.nb_subvect; ++i) {
    const int next = 1 - cur;
    float new_dist[kMaxBest];
    int parent[kMaxBest];
    int chosen[kMaxBest];
    int count = 0;
    for (int j = 0; j < paths; ++j) {
      const float *x = targets[cur][j] + size * i;
      const float tener = 0.5f * dot(x, x, size);
      int best[kMaxBest];
      float dist[kMaxBest];
      vq_nbest(x, resp, energy, size, entries, params.have_sign != 0, n, best, dist);
      for (int k = 0; k < n; ++k) {
        const float err = dists[cur][j] + dist[k] + tener;
        if (count >= n && !(err < new_dist[n - 1])) continue;
        int pos = count < n ? count : n - 1;
        while (pos > 0 && err < new_dist[pos - 1]) {
          new_dist[pos] = new_dist[pos - 1];
          parent[pos] = parent[pos - 1];
          chosen[pos] = chosen[pos - 1];
          --pos;
        }
        new_dist[pos] = err;
        parent[pos] = j;
        chosen[pos] = best[k];
        if (count < n) ++count;
      }
    }
    for (int k = 0; k < count; ++k) {
      std::memcpy(targets[next][k], targets[cur][parent[k]], sizeof(float) * static_cast<size_t>(s.nsf));
      subtract_tail(targets[next][k], params, s.r, s.nsf, i, chosen[k]);
      std::memcpy(indices[next][k], indices[cur][parent[k]], sizeof indices[next][k]);
      indices[next][k][i] = chosen[k];
      dists[next][k] = new_dist[k];
    }
    paths = count;
    cur = next;
  }

  for (int i = 0; i < params.nb_subvect; ++i) speex_bits_pack(s.bits, indices[cur][0][i], field_bits);
  float e[kMaxSubframe] = {};
  add_codewords(e, params, indices[cur][0]);
  for (int j = 0; j < s.nsf; ++j) s.exc[j] += e[j];
  if (s.update_target) {
    float response[kMaxSubframe];
    syn_percep_zero16(e, s.ak, s.awk1, s.awk2, response, s.nsf, s.p);
    for (int j = 0; j < s.nsf; ++j) s.target[j] -= response[j];
  }
}

void split_cb_shape_sign_unquant(float *exc, const SplitCbParams *params, int, speex_bits *bits, int32_t *) {
  const int field_bits = params->shape_bits + (params->have_sign ? 1 : 0);
  int indices[kMaxSubvects];
  for (int i = 0; i < params->nb_subvect; ++i)
    indices[i] = static_cast<int>(speex_bits_unpack_unsigned(bits, field_bits));
  add_codewords(exc, *params, indices);
}

void noise_codebook_quant(const InnovationSearch &s) {
  float tmp[kMaxSubframe];
  residue_percep_zero16(s.target, s.ak, s.awk1, s.awk2, tmp, s.nsf, s.p);
  for (int i = 0; i < s.nsf; ++i) s.exc[i] += tmp[i];
  std::memset(s.target, 0, sizeof(float) * static_cast<size_t>(s.nsf));
}

void noise_codebook_unquant(float *exc, const SplitCbParams *, int nsf, speex_bits *, int32_t *seed) {
  for (int i = 0; i < nsf; ++i) exc[i] = noise_sample(1.0f, seed);
}

}  // namespace voicecodec
