// Trains voicecodec's codebooks by vector quantiser design (LBG: k-means grown by splitting) on the vectors
// the encoder's own analysis gives for speech: LSPs and their multi-stage residues, 3-tap pitch gains, and
// excitation shapes scaled as the encoder scales its targets, for the narrowband and the high band; then the
// excitation codebooks are refined in the encoder's closed loop. Rows the format fixes stay pinned. Writes
// the codebook file that the build turns into tables:
//
//   voicecodec_codebooks_train OUT.txt WAV...   (16-bit mono WAVs, any rate)
// train/run makes the speech and runs it as the committed file was made.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "filters.h"
#include "lsp.h"
#include "pitch.h"
#include "speech.h"

namespace {

using namespace voicecodec;

using Vector = std::vector<float>;

struct Training {
  std::vector<Vector> vectors;
  std::vector<Vector> weights;  // empty: unweighted
};

struct Codebook {
  std::string name;
  int rows;
  int columns;
  std::map<int, std::vector<int>> pinned;
  std::vector<std::vector<int>> data;
};

float distance(const Vector &x, const Vector &c, const Vector *w, float polarity = 1) {
  float d = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    const float e = polarity * x[j] - c[j];
    d += (w != nullptr ? (*w)[j] : 1.0f) * e * e;
  }
  return d;
}

// With signs, a vector may match a centroid negated; the centroids then learn shapes, not polarities.
int nearest(const Vector &x, const std::vector<Vector> &cents, const Vector *w, bool sign, bool *negated) {
  int best = 0;
  float best_d = 1e30f;
  for (size_t k = 0; k < cents.size(); ++k) {
    float d = distance(x, cents[k], w);
    bool neg = false;
    if (sign) {
      const float dn = distance(x, cents[k], w, -1);
      if (dn < d) {
        d = dn;
        neg = true;
      }
    }
    if (d < best_d) {
      best_d = d;
      best = static_cast<int>(k);
      if (negated != nullptr) *negated = neg;
    }
  }
  return best;
}

// LBG design: start from the mean, split every free centroid in two, refine by Lloyd iterations, until
// `rows` centroids. Pinned rows (in codebook units / scale) take part in every assignment but never move.
std::vector<Vector> design(const Training &t, int rows, const std::map<int, Vector> &pinned, bool sign) {
  const size_t dim = t.vectors.front().size();
  const size_t free_rows = static_cast<size_t>(rows) - pinned.size();
  auto lloyd = [&](std::vector<Vector> &free_cents, int iterations) {
    for (int it = 0; it < iterations; ++it) {
      std::vector<Vector> all;
      for (const auto &p : pinned) all.push_back(p.second);
      all.insert(all.end(), free_cents.begin(), free_cents.end());
      std::vector<Vector> sum(all.size(), Vector(dim, 0));
      std::vector<Vector> wsum(all.size(), Vector(dim, 0));
      for (size_t v = 0; v < t.vectors.size(); ++v) {
        const Vector *w = t.weights.empty() ? nullptr : &t.weights[v];
        bool neg = false;
        const size_t k = static_cast<size_t>(nearest(t.vectors[v], all, w, sign, &neg));
        for (size_t j = 0; j < dim; ++j) {
          const float wj = w != nullptr ? (*w)[j] : 1.0f;
          sum[k][j] += wj * (neg ? -t.vectors[v][j] : t.vectors[v][j]);
          wsum[k][j] += wj;
        }
      }
      for (size_t k = 0; k < free_cents.size(); ++k) {
        const size_t a = k + pinned.size();
        if (wsum[a][0] == 0) {
          // An empty cell takes over a training vector far from the others.
          free_cents[k] = t.vectors[(k * 7919 + static_cast<size_t>(it) * 104729) % t.vectors.size()];
          continue;
        }
        for (size_t j = 0; j < dim; ++j) free_cents[k][j] = sum[a][j] / wsum[a][j];
      }
    }
  };
  std::vector<Vector> cents;
  {
    Vector mean(dim, 0);
    for (const Vector &v : t.vectors)
      for (size_t j = 0; j < dim; ++j) mean[j] += sign ? std::fabs(v[j]) : v[j];
    for (float &m : mean) m /= static_cast<float>(t.vectors.size());
    cents.push_back(mean);
  }
  while (cents.size() < free_rows) {
    const size_t n = std::min(cents.size(), free_rows - cents.size());
    for (size_t k = 0; k < n; ++k) {
      Vector a = cents[k];
      Vector b = cents[k];
      for (size_t j = 0; j < dim; ++j) {
        const float delta = 0.01f * (std::fabs(a[j]) + 1) * ((j + k) % 2 ? 1.0f : -1.0f);
        a[j] += delta;
        b[j] -= delta;
      }
      cents[k] = a;
      cents.push_back(b);
    }
    lloyd(cents, 8);
  }
  lloyd(cents, 12);
  std::vector<Vector> out(static_cast<size_t>(rows));
  size_t next = 0;
  for (int r = 0; r < rows; ++r) {
    const auto p = pinned.find(r);
    out[static_cast<size_t>(r)] = p != pinned.end() ? p->second : cents[next++];
  }
  return out;
}

std::vector<std::vector<int>> to_bytes(const std::vector<Vector> &cents, float scale) {
  std::vector<std::vector<int>> rows;
  for (const Vector &c : cents) {
    std::vector<int> row;
    for (float v : c) row.push_back(std::clamp(static_cast<int>(std::lround(v * scale)), -128, 127));
    rows.push_back(row);
  }
  return rows;
}

std::map<int, Vector> pinned_units(const std::map<int, std::vector<int>> &pinned, float scale) {
  std::map<int, Vector> out;
  for (const auto &p : pinned) {
    Vector v;
    for (int b : p.second) v.push_back(static_cast<float>(b) / scale);
    out[p.first] = v;
  }
  return out;
}

// Designs one codebook whose values are stored as round(value * scale) and removes the chosen rows from the
// training vectors (the residue the next stage trains on).
std::vector<std::vector<int>> train_stage(Training &t, int rows, const std::map<int, std::vector<int>> &pinned,
                                          float scale) {
  const std::vector<Vector> cents = design(t, rows, pinned_units(pinned, scale), false);
  const std::vector<std::vector<int>> bytes = to_bytes(cents, scale);
  std::vector<Vector> quantised;
  for (const auto &row : bytes) {
    Vector v;
    for (int b : row) v.push_back(static_cast<float>(b) / scale);
    quantised.push_back(v);
  }
  for (size_t v = 0; v < t.vectors.size(); ++v) {
    const Vector *w = t.weights.empty() ? nullptr : &t.weights[v];
    const Vector &c = quantised[static_cast<size_t>(nearest(t.vectors[v], quantised, w, false, nullptr))];
    for (size_t j = 0; j < c.size(); ++j) t.vectors[v][j] -= c[j];
  }
  return bytes;
}

Training slice(const Training &t, size_t from, size_t count, float gain) {
  Training s;
  for (size_t v = 0; v < t.vectors.size(); ++v) {
    Vector x(t.vectors[v].begin() + static_cast<long>(from), t.vectors[v].begin() + static_cast<long>(from + count));
    for (float &e : x) e *= gain;
    s.vectors.push_back(x);
    if (!t.weights.empty())
      s.weights.push_back(Vector(t.weights[v].begin() + static_cast<long>(from),
                                 t.weights[v].begin() + static_cast<long>(from + count)));
  }
  return s;
}

// One band's analysis: per frame the LSPs of the windowed LPC, the LPC residual, per sub-frame the best
// 3-tap pitch gains (least squares on the residual's past) and the normalised shape left after them.
struct BandVectors {
  std::vector<Vector> lsps;
  std::vector<Vector> lsp_weights;
  std::vector<Vector> gains;
  std::vector<Vector> shapes;  // one per sub-frame, normalised as the encoder scales its target
  std::vector<Vector> responses;  // the sub-frame's weighted synthesis filter's impulse response
};

constexpr float kGamma1 = 0.9f;  // the perceptual weighting filter's, the same in both bands
constexpr float kGamma2 = 0.6f;

float energy_of(const float *x, int n) {
  float e = 0;
  for (int i = 0; i < n; ++i) e += x[i] * x[i];
  return e;
}

// The high band's innovation scale follows the lower band's excitation through a 4-bit gain whose smallest
// step is far above most sub-frames' gain: this is the scale the encoder divides its target by.
float high_band_scale(const float *low_lpc, const float *lpc, int order, float eh, float el) {
  constexpr float kSmallestGain = 0.97979f;
  constexpr float kGainValueScale = 0.8736f;
  float low_pi_gain = 1;
  for (int i = 0; i < 10; i += 2) low_pi_gain += low_lpc[i + 1] - low_lpc[i];
  float rh = 1;
  for (int i = 0; i < order; i += 2) rh += lpc[i + 1] - lpc[i];
  const float ratio = (low_pi_gain + 0.01f) / (rh + 0.01f);
  const float gc = std::max(ratio * (1 + eh) / (1 + el), kSmallestGain);
  return kGainValueScale * gc * (1 + el) / ratio;
}

// `low`, for the high band, is the lower band beside it: its LPC residual stands for the excitation the
// lower band's coder sends.
BandVectors analyse(const std::vector<float> &signal, int frame, int order, float lsp_start, float lsp_step, bool pitch,
                    const std::vector<float> *low = nullptr) {
  BandVectors out;
  constexpr int kSub = 40;
  const float *window = lpc_window();
  const int look = kLpcWindowSize - frame;
  std::vector<float> residual(signal.size(), 0);
  float fir_mem[10] = {};
  float low_fir_mem[10] = {};
  float hp_mem[2] = {};
  std::vector<float> x(signal);
  if (pitch) highpass(x.data(), x.data(), static_cast<int>(x.size()), kHighpassNbInput, hp_mem);
  for (size_t start = static_cast<size_t>(look); start + static_cast<size_t>(frame) <= x.size();
       start += static_cast<size_t>(frame)) {
    float w[kLpcWindowSize];
    for (int i = 0; i < kLpcWindowSize; ++i)
      w[i] = x[start - static_cast<size_t>(look) + static_cast<size_t>(i)] * window[i];
    float ac[11];
    autocorr(w, ac, order + 1, kLpcWindowSize);
    ac[0] += ac[0] * 0.0002f;
    for (int i = 0; i <= order; ++i) ac[i] *= lag_window[i];
    float lpc[10];
    levinson(lpc, ac, order);
    float lsp[10];
    if (lpc_to_lsp(lpc, order, lsp, 10, 0.2f) != order && lpc_to_lsp(lpc, order, lsp, 10, 0.05f) != order) continue;
    // Speech frames only: silence teaches the quantisers nothing. The upper band is much quieter.
    const float floor = pitch ? 200.0f : 30.0f;
    if (ac[0] < static_cast<float>(kLpcWindowSize) * floor * floor) continue;
    Vector v;
    Vector wt(static_cast<size_t>(order));
    for (int i = 0; i < order; ++i) v.push_back(256 * (lsp[i] - (lsp_start + lsp_step * static_cast<float>(i))));
    compute_quant_weights(lsp, wt.data(), order);
    out.lsps.push_back(v);
    out.lsp_weights.push_back(wt);
    float a[10];
    lsp_to_lpc(lsp, a, order);
    float bw1[10];
    float bw2[10];
    bw_lpc(kGamma1, a, bw1, order);
    bw_lpc(kGamma2, a, bw2, order);
    Vector response(kSub);
    compute_impulse_response(a, bw1, bw2, response.data(), kSub, order);
    const size_t at = start - static_cast<size_t>(look);
    fir_mem16(x.data() + at, a, residual.data() + at, frame, order, fir_mem);
    float low_lpc[10] = {};
    std::vector<float> low_residual(static_cast<size_t>(frame), 0);
    if (low != nullptr) {
      for (int i = 0; i < kLpcWindowSize; ++i)
        w[i] = (*low)[start - static_cast<size_t>(look) + static_cast<size_t>(i)] * window[i];
      float lac[11];
      autocorr(w, lac, 11, kLpcWindowSize);
      lac[0] += lac[0] * 0.0002f;
      for (int i = 0; i <= 10; ++i) lac[i] *= lag_window[i];
      levinson(low_lpc, lac, 10);
      fir_mem16(low->data() + at, low_lpc, low_residual.data(), frame, 10, low_fir_mem);
    }
    for (int sub = 0; sub < frame / kSub; ++sub) {
      const size_t s0 = at + static_cast<size_t>(sub * kSub);
      float *e = residual.data() + s0;
      float target[kSub];
      for (int i = 0; i < kSub; ++i) target[i] = e[i];
      if (pitch && s0 >= 200) {
        int lag = 0;
        float g = 0;
        open_loop_nbest_pitch(e, 17, 144, kSub, &lag, &g, 1);
        // Least-squares 3 taps at lags lag+1, lag, lag-1 (gain[0] belongs to lag - 1).
        double R[3][3] = {};
        double c[3] = {};
        for (int i = 0; i < kSub; ++i) {
          const double p[3] = {e[i - lag + 1], e[i - lag], e[i - lag - 1]};
          for (int m = 0; m < 3; ++m) {
            c[m] += p[m] * e[i];
            for (int n = 0; n < 3; ++n) R[m][n] += p[m] * p[n];
          }
        }
        for (int m = 0; m < 3; ++m) R[m][m] += 1e-3 * (R[0][0] + R[1][1] + R[2][2]) + 1;
        // Solve by Gaussian elimination (3 x 3, diagonally loaded).
        double M[3][4];
        for (int m = 0; m < 3; ++m) {
          for (int n = 0; n < 3; ++n) M[m][n] = R[m][n];
          M[m][3] = c[m];
        }
        for (int col = 0; col < 3; ++col)
          for (int row = col + 1; row < 3; ++row) {
            const double f = M[row][col] / M[col][col];
            for (int k = col; k < 4; ++k) M[row][k] -= f * M[col][k];
          }
        double gsol[3];
        for (int row = 2; row >= 0; --row) {
          double s = M[row][3];
          for (int k = row + 1; k < 3; ++k) s -= M[row][k] * gsol[k];
          gsol[row] = s / M[row][row];
        }
        Vector gains;
        // Gains beyond these come from ill-conditioned sub-frames and would only waste rows.
        for (double gv : gsol) gains.push_back(std::clamp(static_cast<float>(gv), -0.6f, 1.3f));
        out.gains.push_back(gains);
        for (int i = 0; i < kSub; ++i)
          target[i] -= gains[0] * e[i - lag + 1] + gains[1] * e[i - lag] + gains[2] * e[i - lag - 1];
      }
      float energy = 0;
      for (float tv : target) energy += tv * tv;
      const float rms = std::sqrt(energy / kSub);
      if (rms < 1) continue;
      // The narrowband encoder divides its target by the innovation's RMS.
      const float scale = low == nullptr
                              ? rms
                              : high_band_scale(low_lpc, a, order, rms,
                                                std::sqrt(energy_of(low_residual.data() + sub * kSub, kSub) / kSub));
      Vector shape;
      for (float tv : target) shape.push_back(tv / scale);
      out.shapes.push_back(shape);
      out.responses.push_back(response);
    }
  }
  return out;
}

// Solves m x = v for a small symmetric positive definite m (Gaussian elimination, no pivoting needed).
Vector solve(std::vector<std::vector<double>> m, std::vector<double> v) {
  const size_t n = v.size();
  for (size_t col = 0; col < n; ++col)
    for (size_t row = col + 1; row < n; ++row) {
      const double f = m[row][col] / m[col][col];
      for (size_t k = col; k < n; ++k) m[row][k] -= f * m[col][k];
      v[row] -= f * v[col];
    }
  Vector x(n);
  for (size_t row = n; row-- > 0;) {
    double sum = v[row];
    for (size_t k = row + 1; k < n; ++k) sum -= m[row][k] * x[k];
    x[row] = static_cast<float>(sum / m[row][row]);
  }
  return x;
}

// Closed-loop refinement: the encoder picks each sub-vector's row by its error after the weighted synthesis
// filter, in order, each choice's response tail taken from the targets after it. These iterations pick rows
// that way and move every free row to the least-squares best codeword for the targets it was picked for.
std::vector<Vector> refine_closed_loop(const std::vector<Vector> &shapes, const std::vector<Vector> &responses,
                                       std::vector<Vector> cents, const std::map<int, Vector> &pinned, bool sign) {
  constexpr int kIterations = 6;
  const size_t dim = cents.front().size();
  const size_t rows = cents.size();
  for (int it = 0; it <= kIterations; ++it) {
    std::vector<std::vector<std::vector<double>>> gram(
        rows, std::vector<std::vector<double>>(dim, std::vector<double>(dim, 0)));
    std::vector<std::vector<double>> cross(rows, std::vector<double>(dim, 0));
    std::vector<size_t> uses(rows, 0);
    double error = 0;
    double energy = 0;
    for (size_t s = 0; s < shapes.size(); ++s) {
      const Vector &h = responses[s];
      const size_t n = h.size();
      Vector t(n, 0);  // the weighted target: the shape through the filter
      for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i <= j; ++i) t[j] += shapes[s][i] * h[j - i];
      for (float v : t) energy += v * v;
      // Each row's response within a sub-vector, and the sub-vector's filter matrix's Gram matrix.
      std::vector<Vector> resp(rows, Vector(dim, 0));
      for (size_t k = 0; k < rows; ++k)
        for (size_t j = 0; j < dim; ++j)
          for (size_t i = 0; i <= j; ++i) resp[k][j] += cents[k][i] * h[j - i];
      std::vector<std::vector<double>> hth(dim, std::vector<double>(dim, 0));
      for (size_t a = 0; a < dim; ++a)
        for (size_t b = 0; b < dim; ++b)
          for (size_t j = std::max(a, b); j < dim; ++j) hth[a][b] += h[j - a] * h[j - b];
      for (size_t at = 0; at + dim <= n; at += dim) {
        size_t best = 0;
        float best_sign = 1;
        float best_d = 1e30f;
        for (size_t k = 0; k < rows; ++k) {
          float e = 0;
          float c = 0;
          for (size_t j = 0; j < dim; ++j) {
            e += resp[k][j] * resp[k][j];
            c += resp[k][j] * t[at + j];
          }
          const float g = sign && c < 0 ? -1.0f : 1.0f;
          const float d = e - 2 * g * c;
          if (d < best_d) {
            best_d = d;
            best = k;
            best_sign = g;
          }
        }
        ++uses[best];
        for (size_t a = 0; a < dim; ++a) {
          for (size_t b = 0; b < dim; ++b) gram[best][a][b] += hth[a][b];
          double hx = 0;
          for (size_t j = a; j < dim; ++j) hx += h[j - a] * t[at + j];
          cross[best][a] += best_sign * hx;
        }
        for (size_t j = at; j < n; ++j) {
          float y = 0;
          for (size_t i = 0; i < dim && at + i <= j; ++i) y += cents[best][i] * h[j - at - i];
          t[j] -= best_sign * y;
        }
      }
      for (float v : t) error += v * v;
    }
    std::fprintf(stderr, "  closed loop %d: weighted SNR %.2f dB\n", it, 10 * std::log10(energy / error));
    if (it == kIterations) break;
    for (size_t k = 0; k < rows; ++k) {
      if (pinned.count(static_cast<int>(k)) != 0 || uses[k] == 0) continue;
      double trace = 0;
      for (size_t a = 0; a < dim; ++a) trace += gram[k][a][a];
      for (size_t a = 0; a < dim; ++a) gram[k][a][a] += 1e-6 * trace;
      cents[k] = solve(gram[k], cross[k]);
    }
  }
  return cents;
}

Training shapes_of(const std::vector<Vector> &shapes, int size) {
  Training t;
  for (const Vector &s : shapes)
    for (size_t at = 0; at + static_cast<size_t>(size) <= s.size(); at += static_cast<size_t>(size))
      t.vectors.emplace_back(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at) + size);
  return t;
}

// Gain rows: bytes 0-2 are (gain - 0.5) * 64, byte 3 the summed magnitude times 32.
std::vector<std::vector<int>> train_gains(const std::vector<Vector> &gains, int rows,
                                          const std::map<int, std::vector<int>> &pinned) {
  Training t;
  for (const Vector &g : gains) t.vectors.push_back({g[0] - 0.5f, g[1] - 0.5f, g[2] - 0.5f});
  std::map<int, std::vector<int>> taps;
  for (const auto &p : pinned) taps[p.first] = {p.second[0], p.second[1], p.second[2]};
  std::vector<std::vector<int>> bytes = train_stage(t, rows, taps, 64);
  for (size_t r = 0; r < bytes.size(); ++r) {
    const auto p = pinned.find(static_cast<int>(r));
    if (p != pinned.end()) {
      bytes[r] = p->second;
      continue;
    }
    float sum = 0;
    for (int j = 0; j < 3; ++j) sum += std::fabs(static_cast<float>(bytes[r][static_cast<size_t>(j)]) / 64 + 0.5f);
    bytes[r].push_back(std::clamp(static_cast<int>(std::lround(32 * sum)), 0, 127));
  }
  return bytes;
}

void write(FILE *f, const std::string &name, const std::vector<std::vector<int>> &rows) {
  std::fprintf(f, "table %s %zu %zu\n", name.c_str(), rows.size(), rows.front().size());
  for (const auto &row : rows) {
    for (size_t j = 0; j < row.size(); ++j) std::fprintf(f, j ? " %d" : "%d", row[j]);
    std::fprintf(f, "\n");
  }
}

// The two halves of the wideband signal, as the sub-band coder splits them.
void split_bands(const std::vector<float> &wide, std::vector<float> &low, std::vector<float> &high) {
  float mem[kQmfOrder] = {};
  constexpr int kBlock = 320;
  for (size_t at = 0; at + kBlock <= wide.size(); at += kBlock) {
    float lo[kBlock / 2];
    float hi[kBlock / 2];
    qmf_decomp(wide.data() + at, qmf_h0, lo, hi, kBlock, kQmfOrder, mem);
    low.insert(low.end(), lo, lo + kBlock / 2);
    high.insert(high.end(), hi, hi + kBlock / 2);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: voicecodec_codebooks_train OUT.txt WAV...\n");
    return 2;
  }
  std::vector<float> narrow;
  std::vector<float> wide;
  for (int i = 2; i < argc; ++i) {
    const std::vector<float> n = speech::read_speech(argv[i], 8000);
    narrow.insert(narrow.end(), n.begin(), n.end());
    const std::vector<float> w = speech::read_speech(argv[i], 16000);
    wide.insert(wide.end(), w.begin(), w.end());
  }
  if (narrow.empty()) {
    std::fprintf(stderr, "voicecodec_codebooks_train: no speech read\n");
    return 1;
  }
  const BandVectors nb = analyse(narrow, 160, 10, 0.25f, 0.25f, true);
  std::vector<float> low_band;
  std::vector<float> high_band;
  split_bands(wide, low_band, high_band);
  const BandVectors hb = analyse(high_band, 160, 8, 0.75f, 0.3125f, false, &low_band);
  std::fprintf(stderr,
               "%zu s narrowband, %zu s wideband: %zu LSP frames, %zu gain vectors, %zu shapes; "
               "high band %zu LSP frames, %zu shapes\n",
               narrow.size() / 8000, wide.size() / 16000, nb.lsps.size(), nb.gains.size(), nb.shapes.size(),
               hb.lsps.size(), hb.shapes.size());

  FILE *f = std::fopen(argv[1], "w");
  if (f == nullptr) return 1;
  std::fprintf(f, "# voicecodec codebooks: LBG vector quantisers (excitation rows refined in the encoder's closed\n");
  std::fprintf(f, "# loop) trained by voicecodec_codebooks_train on\n");
  std::fprintf(f, "# %zu s of speech (%zu narrowband LSP frames, %zu high-band LSP frames).\n", narrow.size() / 8000,
               nb.lsps.size(), hb.lsps.size());
  std::fprintf(f, "# Made by: audio/voicecodec/train/run BUILD_DIR (flite's five voices and three of espeak-ng's\n");
  std::fprintf(f, "# speaking train/sentences.txt, alsa-utils' prompts and pocketsphinx-testdata's cards).\n");

  // Narrowband LSPs: stage 1 on all ten, then the halves at twice and four times the resolution.
  Training lsp{nb.lsps, nb.lsp_weights};
  Training unweighted{nb.lsps, {}};
  const auto cdbk_nb = train_stage(unweighted, 64, {{0, {30, 19, 38, 34, 40, 32, 46, 43, 58, 43}}}, 1);
  lsp.vectors = unweighted.vectors;
  Training low = slice(lsp, 0, 5, 2);
  const auto low1 = train_stage(low, 64, {{0, {-34, -52, -15, 45, 2}}}, 1);
  Training low_2 = slice(low, 0, 5, 2);
  const auto low2 = train_stage(low_2, 64, {}, 1);
  Training high = slice(lsp, 5, 5, 2);
  const auto high1 = train_stage(high, 64, {}, 1);
  Training high_2 = slice(high, 0, 5, 2);
  const auto high2 = train_stage(high_2, 64, {}, 1);

  Training hl{hb.lsps, {}};
  const auto hcb1 = train_stage(hl, 64, {{0, {39, 12, -14, -20, -29, -61, -67, -76}}}, 1);
  Training hl2 = slice(Training{hl.vectors, hb.lsp_weights}, 0, 8, 2);
  const auto hcb2 = train_stage(hl2, 64, {{0, {-36, -62, 6, -9, -10, -14, -56, 23}}}, 1);

  const auto gain_nb = train_gains(nb.gains, 128, {{0, {-32, -32, -32, 0}}, {1, {-28, -67, -5, 33}}});
  const auto gain_lbr = train_gains(nb.gains, 32, {{0, {-32, -32, -32, 0}}, {1, {-31, -58, -16, 22}}});

  // Excitation rows: LBG on the shapes' pieces, then refined in the loop the encoder's search closes.
  auto shapes = [](const BandVectors &band, int size, int rows, std::map<int, std::vector<int>> pinned, bool sign) {
    std::fprintf(stderr, "%d rows of %d:\n", rows, size);
    const std::map<int, Vector> fixed = pinned_units(pinned, 32);
    const std::vector<Vector> open = design(shapes_of(band.shapes, size), rows, fixed, sign);
    return to_bytes(refine_closed_loop(band.shapes, band.responses, open, fixed, sign), 32);
  };
  write(f, "cdbk_nb", cdbk_nb);
  write(f, "cdbk_nb_low1", low1);
  write(f, "cdbk_nb_low2", low2);
  write(f, "cdbk_nb_high1", high1);
  write(f, "cdbk_nb_high2", high2);
  write(f, "high_lsp_cdbk", hcb1);
  write(f, "high_lsp_cdbk2", hcb2);
  write(f, "gain_cdbk_nb", gain_nb);
  write(f, "gain_cdbk_lbr", gain_lbr);
  write(f, "exc_5_256_table", shapes(nb, 5, 256, {}, false));
  write(f, "exc_5_64_table", shapes(nb, 5, 64, {{0, {1, 5, -15, 49, -66}}}, false));
  write(f, "exc_8_128_table", shapes(nb, 8, 128, {}, false));
  write(f, "exc_10_32_table", shapes(nb, 10, 32, {}, false));
  write(f, "exc_10_16_table", shapes(nb, 10, 16, {{0, {22, 39, 14, 44, 11, 35, -2, 23, -4, 6}}}, false));
  write(f, "exc_20_32_table", shapes(nb, 20, 32, {}, false));
  write(f, "hexc_10_32_table", shapes(hb, 10, 32, {}, false));
  write(f, "hexc_table", shapes(hb, 8, 128, {{0, {-24, 21, -20, 5, -5, -7, 14, -10}}}, true));
  std::fclose(f);
  return 0;
}
