// Long-term (pitch) prediction.
#include "pitch.h"

#include <cmath>
#include <cstring>

#include "filters.h"

namespace voicecodec {

namespace {

// Codes the periodic part of a sub-frame as a scaled repeat of past excitation. The encoder
// shortlists lags by open-loop correlation on the weighted signal, then tries a codebook of
// three-tap gains at each shortlisted lag, packs the winner and leaves in the target only what the
// prediction did not explain. The decoder unpacks lag and gain row in the same order and rebuilds
// the excitation through the same helper, so both ends extend short lags alike. The forced pair
// packs nothing and works from a given lag and coefficient.
constexpr int kMaxLags = 160;  // pitch_max - pitch_min + 1 is at most 128
constexpr int kMaxSubframe = 80;  // the largest sub-frame of any band
constexpr int kMaxCandidates = 10;  // complexity 10

// Tables lie end to end, each with 1 << gain_bits rows of four bytes: three gains and a gain
// weight. With 5 gain bits a table is 128 bytes, so offset 2 starts at byte 256.
const signed char *offset_codebook(const LtpParams &params, int cdbk_offset) {
  return params.gain_cdbk + 4 * (1 << params.gain_bits) * cdbk_offset;
}

// The 3-tap excitation at one lag: lags shorter than the sub-frame repeat the newest period.
void three_tap_excitation(const float *exc_history, float *exc, int pitch, const float *gain, int nsf) {
  // Adds into exc, so the caller clears it first. gain[0] goes with delay pitch - 1, gain[1] with
  // pitch and gain[2] with pitch + 1. At pitch 17 and nsf 40 the shortest tap (pp = 16) fills
  // samples 0 to 15 directly and 16 to 32 from one period further back, and adds nothing from 33
  // on.
  for (int i = 0; i < 3; ++i) {
    const int pp = pitch + 1 - i;
    const int first = nsf < pp ? nsf : pp;
    for (int j = 0; j < first; ++j) exc[j] += gain[2 - i] * exc_history[j - pp];
    const int second = nsf < pp + pitch ? nsf : pp + pitch;
    for (int j = first; j < second; ++j) exc[j] += gain[2 - i] * exc_history[j - pp - pitch];
  }
}

struct GainResult {
  int row;
  float error;
};

GainResult pitch_gain_search_3tap(const LtpSearch &s, const signed char *cdbk, int pitch, float *target, float *exc) {
  const int nsf = s.nsf;
  const int rows = 1 << s.params->gain_bits;
  // Row byte 3 is a signed char, so a limit of 128 excludes nothing, while 31 admits just the rows
  // that shrink cumul_gain (see pitch_search_3tap).
  const int max_gain = *s.cumul_gain > 262144 ? 31 : 128;
  float x[3][kMaxSubframe];
  float e[kMaxSubframe];
  for (int j = 0; j < nsf; ++j) {
    if (j < pitch - 1) e[j] = s.exc_history[j - (pitch - 1)];
    else if (j - (pitch - 1) - pitch < 0) e[j] = s.exc_history[j - (pitch - 1) - pitch];
    else e[j] = 0;
  }
  syn_percep_zero16(e, s.ak, s.awk1, s.awk2, x[2], nsf, s.p);
  // One more sample of delay is the same excitation shifted by one with a new first sample, so
  // each further response comes from the previous one plus that sample's impulse response. Only
  // x[2] needs the full filter run.
  for (int t = 1; t >= 0; --t) {
    const float e0 = s.exc_history[t - pitch - 1];
    x[t][0] = s.r[0] * e0;
    for (int j = 0; j < nsf - 1; ++j) x[t][j + 1] = x[t + 1][j] + s.r[j + 1] * e0;
  }
  float corr[3];
  float A[3][3];
  for (int t = 0; t < 3; ++t) {
    corr[t] = inner_prod(x[t], target, nsf);
    for (int u = 0; u <= t; ++u) A[t][u] = A[u][t] = inner_prod(x[t], x[u], nsf);
  }
  float C[9] = {corr[2], corr[1], corr[0], A[1][2], A[0][1], A[0][2], A[2][2], A[1][1], A[0][0]};
  int k = s.plc_tuning < 2 ? 2 : (s.plc_tuning > 30 ? 30 : s.plc_tuning);
  // The squared error, scaled by -2048 and without its constant term, has exactly 0.5 on the
  // squared gains. The excess penalises large gains: k = 2 gives 0.52, k = 30 gives 0.8.
  const float plc = 0.5f * (1 + 0.02f * static_cast<float>(k));
  C[6] *= plc;
  C[7] *= plc;
  C[8] *= plc;
  float best = -1e15f;
  int best_row = 0;
  for (int i = 0; i < rows; ++i) {
    const signed char *row = cdbk + 4 * i;
    const float g0 = static_cast<float>(row[0] + 32);
    const float g1 = static_cast<float>(row[1] + 32);
    const float g2 = static_cast<float>(row[2] + 32);
    if (row[3] > max_gain) continue;
    const float sum = 64 * (g0 * C[0] + g1 * C[1] + g2 * C[2]) - g0 * g1 * C[3] - g2 * g1 * C[4] - g2 * g0 * C[5] -
                      g0 * g0 * C[6] - g1 * g1 * C[7] - g2 * g2 * C[8];
    if (sum > best) {
      best = sum;
      best_row = i;
    }
  }
  const signed char *row = cdbk + 4 * best_row;
  const float gain[3] = {row[0] / 64.0f + 0.5f, row[1] / 64.0f + 0.5f, row[2] / 64.0f + 0.5f};
  std::memset(exc, 0, sizeof(float) * static_cast<size_t>(nsf));
  three_tap_excitation(s.exc_history, exc, pitch, gain, nsf);
  // The target keeps the remainder. The returned error is its plain energy, without the penalty
  // above, and is what the lags are compared by.
  for (int j = 0; j < nsf; ++j) target[j] -= gain[0] * x[2][j] + gain[1] * x[1][j] + gain[2] * x[0][j];
  return {best_row, inner_prod(target, target, nsf)};
}

}  // namespace

// Needs end samples of history before sw, nbest from 1 to kMaxCandidates and at most kMaxLags
// lags. Scores are squared correlation over energy, best first; squaring drops the sign, so a
// negatively correlated lag can be listed, with its gain reported as 0.
void open_loop_nbest_pitch(const float *sw, int start, int end, int n, int *pitch, float *gain, int nbest) {
  float best_score[kMaxCandidates];
  float best_energy[kMaxCandidates];
  for (int k = 0; k < nbest; ++k) {
    best_score[k] = -1;
    best_energy[k] = 0;
    pitch[k] = start;
  }
  const int lags = end - start + 1;
  float energy[kMaxLags + 1];
  float corr[kMaxLags];
  energy[0] = inner_prod(sw - start, sw - start, n);
  const float e0 = inner_prod(sw, sw, n);
  for (int lag = start; lag < end; ++lag) {
    // Moving the window one sample back adds the sample that enters and drops the one that leaves.
    // Rounding can push the running value below zero, hence the clamp.
    const float next = energy[lag - start] + sw[-lag - 1] * sw[-lag - 1] - sw[-lag + n - 1] * sw[-lag + n - 1];
    energy[lag - start + 1] = next < 0 ? 0 : next;
  }
  pitch_xcorr(sw, sw - end, corr, n, lags);
  for (int lag = start; lag <= end; ++lag) {
    const float c = corr[lag - start];
    const float score = c * c;
    const float en = energy[lag - start];
    // Cross-multiplying compares the two ratios without dividing. The starting values -1 and 0 let
    // the first lags fill the empty slots. Passing this test for the last slot also guarantees
    // that the scan for k stops inside the list.
    if (score * best_energy[nbest - 1] > best_score[nbest - 1] * (1 + en)) {
      int k = 0;
      while (!(score * best_energy[k] > best_score[k] * (1 + en))) ++k;
      for (int m = nbest - 1; m > k; --m) {
        best_score[m] = best_score[m - 1];
        best_energy[m] = best_energy[m - 1];
        pitch[m] = pitch[m - 1];
      }
      best_score[k] = score;
      best_energy[k] = en + 1;
      pitch[k] = lag;
    }
  }
  if (gain != nullptr) {
    for (int k = 0; k < nbest; ++k) {
      const int lag = pitch[k];
      const float g = corr[lag - start] / (std::sqrt(e0) * std::sqrt(energy[lag - start]) + 10);
      gain[k] = g < 0 ? 0 : g;
    }
  }
}

int pitch_search_3tap(const LtpSearch &s) {
  const int nsf = s.nsf;
  int n = s.complexity < 1 ? 1 : (s.complexity > 10 ? 10 : s.complexity);
  const signed char *cdbk = offset_codebook(*s.params, s.cdbk_offset);
  // An empty range still packs both fields, so the frame keeps its bit layout; target and
  // cumul_gain stay as they were.
  if (s.end < s.start) {
    speex_bits_pack(s.bits, 0, s.params->pitch_bits);
    speex_bits_pack(s.bits, 0, s.params->gain_bits);
    std::memset(s.exc, 0, sizeof(float) * static_cast<size_t>(nsf));
    return s.start;
  }
  if (n > s.end - s.start + 1) n = s.end - s.start + 1;
  int candidates[kMaxCandidates];
  if (s.end == s.start) {
    candidates[0] = s.start;
  } else {
    open_loop_nbest_pitch(s.sw, s.start, s.end, nsf, candidates, nullptr, n);
  }
  float best_target[kMaxSubframe];
  float best_exc[kMaxSubframe];
  float best_error = 0;
  int best_pitch = candidates[0];
  int best_row = 0;
  for (int i = 0; i < n; ++i) {
    float target[kMaxSubframe];
    float exc[kMaxSubframe];
    std::memcpy(target, s.target, sizeof(float) * static_cast<size_t>(nsf));
    const GainResult result = pitch_gain_search_3tap(s, cdbk, candidates[i], target, exc);
    if (i == 0 || result.error < best_error) {
      best_error = result.error;
      best_pitch = candidates[i];
      best_row = result.row;
      std::memcpy(best_target, target, sizeof(float) * static_cast<size_t>(nsf));
      std::memcpy(best_exc, exc, sizeof(float) * static_cast<size_t>(nsf));
    }
  }
  speex_bits_pack(s.bits, best_pitch - s.start, s.params->pitch_bits);
  speex_bits_pack(s.bits, best_row, s.params->gain_bits);
  // A weight of 32 leaves the running gain unchanged, since 32 * 0.03125 = 1. At weight 64 it
  // doubles: from the floor of 1024, eight doublings reach 262144 and the ninth passes it, after
  // which the search is held to weights of 31 or less.
  const float cumul = *s.cumul_gain > 1024 ? *s.cumul_gain : 1024;
  *s.cumul_gain = 0.03125f * cumul * static_cast<float>(s.params->gain_cdbk[4 * best_row + 3]);
  std::memcpy(s.exc, best_exc, sizeof(float) * static_cast<size_t>(nsf));
  std::memcpy(s.target, best_target, sizeof(float) * static_cast<size_t>(nsf));
  return best_pitch;
}

LtpDecoded pitch_unquant_3tap(const LtpUnquant &u) {
  LtpDecoded out;
  out.pitch = u.start + static_cast<int>(speex_bits_unpack_unsigned(u.bits, u.params->pitch_bits));
  const int row = static_cast<int>(speex_bits_unpack_unsigned(u.bits, u.params->gain_bits));
  const signed char *cdbk = offset_codebook(*u.params, u.cdbk_offset) + 4 * row;
  for (int t = 0; t < 3; ++t) out.gain[t] = cdbk[t] / 64.0f + 0.5f;
  // After a loss, a lag longer than subframe_offset has its gains limited, so that damaged history
  // is not amplified. Negative side taps count half. With last_pitch_gain 1.2 and four losses the
  // limit is 0.6; gains 0.2, 0.9, -0.2 sum to 1.2 and are halved.
  if (u.lost_count > 0 && out.pitch > u.subframe_offset) {
    float limit = u.lost_count < 4 ? u.last_pitch_gain : 0.5f * u.last_pitch_gain;
    if (limit > 0.95f) limit = 0.95f;
    const float g0 = out.gain[0] > 0 ? out.gain[0] : -0.5f * out.gain[0];
    const float g2 = out.gain[2] > 0 ? out.gain[2] : -0.5f * out.gain[2];
    const float sum = std::fabs(out.gain[1]) + g0 + g2;
    if (sum > limit) {
      const float scale = limit / sum;
      for (float &g : out.gain) g *= scale;
    }
  }
  std::memset(u.exc_out, 0, sizeof(float) * static_cast<size_t>(u.nsf));
  three_tap_excitation(u.exc_history, u.exc_out, out.pitch, out.gain, u.nsf);
  return out;
}

int forced_pitch_quant(const LtpSearch &s) {
  const float coef = s.pitch_coef < 0.99f ? s.pitch_coef : 0.99f;
  // Past the first period the loop reads its own output, so coef applies again with each repeat.
  // start must be at least 1.
  for (int j = 0; j < s.nsf; ++j)
    s.exc[j] = j < s.start ? coef * s.exc_history[j - s.start] : coef * s.exc[j - s.start];
  float response[kMaxSubframe];
  syn_percep_zero16(s.exc, s.ak, s.awk1, s.awk2, response, s.nsf, s.p);
  for (int j = 0; j < s.nsf; ++j) s.target[j] -= response[j];
  return s.start;
}

LtpDecoded forced_pitch_unquant(const LtpUnquant &u) {
  const float coef = u.pitch_coef < 0.99f ? u.pitch_coef : 0.99f;
  for (int j = 0; j < u.nsf; ++j) {
    u.exc_out[j] = coef * u.exc_history[j - u.start];
    // Writing the history as it goes lets a lag shorter than the sub-frame read samples made
    // earlier in this loop, which gives the same recursion as forced_pitch_quant.
    u.exc_history[j] = u.exc_out[j];
  }
  LtpDecoded out;
  out.pitch = u.start;
  out.gain[0] = 0;
  out.gain[1] = coef;
  out.gain[2] = 0;
  return out;
}

}  // namespace voicecodec
