// VBR analysis.
#include "vbr.h"

#include <algorithm>
#include <cmath>

namespace voicecodec {

namespace {
// Scores how much quality a frame needs and turns a requested quality into a threshold for such
// scores. vbr_init must run before the first vbr_analysis, which then depends on frames arriving
// in order: it compares each one with the energies, pitch and noise level left by earlier frames,
// and stores its own for the next. The noise level is a running sum divided by a running weight,
// so both must be updated together.
constexpr float kLogEnergyFloor = 8.6995144f;  // ln(6000)
}

const float vbr_nb_thresh[9][11] = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                    {4.0f, 2.5f, 2.0f, 1.2f, 0.5f, 0.0f, -0.5f, -0.7f, -0.8f, -0.9f, -1.0f},
                                    {10.0f, 6.5f, 5.2f, 4.5f, 3.9f, 3.5f, 3.0f, 2.5f, 2.3f, 1.8f, 1.0f},
                                    {11.0f, 8.8f, 7.5f, 6.5f, 5.0f, 3.9f, 3.9f, 3.9f, 3.5f, 3.0f, 1.0f},
                                    {11.0f, 11.0f, 9.9f, 8.5f, 7.0f, 6.0f, 4.5f, 4.0f, 4.0f, 4.0f, 2.0f},
                                    {11.0f, 11.0f, 11.0f, 11.0f, 9.5f, 8.5f, 8.0f, 7.0f, 6.0f, 5.0f, 3.0f},
                                    {11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 9.5f, 8.5f, 7.0f, 6.0f, 5.0f},
                                    {11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 9.8f, 9.5f, 7.5f},
                                    {7.0f, 4.5f, 3.7f, 3.0f, 2.5f, 2.0f, 1.8f, 1.5f, 1.0f, 0.0f, 0.0f}};

void vbr_init(VbrState *vbr) {
  vbr->energy_alpha = 0.1f;
  vbr->average_energy = 0;
  vbr->last_energy = 1;
  for (float &e : vbr->last_log_energy) e = kLogEnergyFloor;
  vbr->accum_sum = 0;
  vbr->last_pitch_coef = 0;
  vbr->soft_pitch = 0;
  vbr->last_quality = 0;
  // Starts the level at 6000 to the power 0.3, about 13.6, with a weight of 0.05.
  vbr->noise_accum = 0.05f * std::pow(6000.0f, 0.3f);
  vbr->noise_accum_count = 0.05f;
  vbr->noise_level = vbr->noise_accum / vbr->noise_accum_count;
  vbr->consec_noise = 0;
}

float vbr_analysis(VbrState *vbr, const float *x, int n, int, float pitch_coef) {
  float e1 = 0;
  float e2 = 0;
  for (int i = 0; i < n / 2; ++i) e1 += x[i] * x[i];
  for (int i = n / 2; i < n; ++i) e2 += x[i] * x[i];
  const float energy = e1 + e2;
  const float log_energy = std::log(energy + 6000);
  // Squared distance from the last five log energies, so a steady signal is near 0. Five
  // differences of 1 give 5 / 150 = 0.03; five of 2.5 give 0.21.
  float non_st = 0;
  for (float last : vbr->last_log_energy) non_st += (log_energy - last) * (log_energy - last);
  non_st /= 150;
  if (non_st > 1) non_st = 1;
  // A square that keeps its sign: a pitch coefficient of 0.8 gives 0.48, 0.4 gives 0 and 0 gives
  // -0.48.
  const float voicing = 3 * (pitch_coef - 0.4f) * std::fabs(pitch_coef - 0.4f);
  vbr->average_energy = (1 - vbr->energy_alpha) * vbr->average_energy + vbr->energy_alpha * energy;
  vbr->noise_level = vbr->noise_accum / vbr->noise_accum_count;
  const float pow_energy = std::pow(energy, 0.3f);
  // Holds only until the first noise update, which lifts the weight from 0.05 to 0.0975. Until
  // then the level simply follows the latest frame above 6000.
  if (vbr->noise_accum_count < 0.06f && energy > 6000) vbr->noise_accum = 0.05f * pow_energy;

  const float level = vbr->noise_level;
  // Levels are compared as energy to the power 0.3, so a factor of 1.2 here is about 1.8 in
  // energy.
  const bool noisy = (voicing < 0.3f && non_st < 0.2f && pow_energy < 1.2f * level) ||
                     (voicing < 0.3f && non_st < 0.05f && pow_energy < 1.5f * level) ||
                     (voicing < 0.4f && non_st < 0.05f && pow_energy < 1.2f * level) || (voicing < 0 && non_st < 0.05f);
  if (noisy) {
    ++vbr->consec_noise;
    // Three noisy frames in a row change nothing yet; from the fourth on the level adapts, with
    // the cap limiting what one loud frame adds.
    if (vbr->consec_noise >= 4) {
      const float capped = pow_energy < 3 * level ? pow_energy : 3 * level;
      vbr->noise_accum = 0.95f * vbr->noise_accum + 0.05f * capped;
      vbr->noise_accum_count = 0.95f * vbr->noise_accum_count + 0.05f;
    }
  } else {
    vbr->consec_noise = 0;
  }
  // A frame below the level pulls it down at once, without waiting for a noisy run.
  if (pow_energy < vbr->noise_level && energy > 6000) {
    vbr->noise_accum = 0.95f * vbr->noise_accum + 0.05f * pow_energy;
    vbr->noise_accum_count = 0.95f * vbr->noise_accum_count + 0.05f;
  }

  float q = 7;
  if (energy < 30000) {
    q -= 0.7f;
    if (energy < 10000) q -= 0.7f;
    if (energy < 3000) q -= 0.7f;
  } else {
    const float short_diff = std::log((energy + 1) / (1 + vbr->last_energy));
    // The average already includes this frame. On the first frame it is a tenth of the energy, so
    // the logarithm is about 2.3 and gets cut to 2.
    float long_diff = std::log((energy + 1) / (1 + vbr->average_energy));
    if (long_diff < -5) long_diff = -5;
    if (long_diff > 2) long_diff = 2;
    if (long_diff > 0) q += 0.6f * long_diff;
    if (long_diff < 0) q += 0.5f * long_diff;
    if (short_diff > 0) q += 0.5f * (short_diff < 5 ? short_diff : 5);
    if (e2 > 1.6f * e1) q += 0.5f;
  }
  vbr->last_energy = energy;
  vbr->soft_pitch = 0.6f * vbr->soft_pitch + 0.4f * pitch_coef;
  q += 2.2f * ((pitch_coef - 0.4f) + (vbr->soft_pitch - 0.4f));
  // Quality rises at once but falls halfway: after an 8, a 5 becomes 6.5.
  if (q < vbr->last_quality) q = 0.5f * q + 0.5f * vbr->last_quality;
  if (q < 4) q = 4;
  if (q > 10) q = 10;
  // Overrides the score during noise, and the penalties below then start from 4. With a run of 3
  // and energy 6000, noise_run is ln 2 = 0.69, giving 3.31, then 2.61 after both halves, then
  // about 1.9 after the energy term.
  if (vbr->consec_noise >= 3) q = 4;
  const float noise_run = std::log(3.0f + static_cast<float>(vbr->consec_noise)) - std::log(3.0f);
  if (vbr->consec_noise > 0) q -= noise_run;
  if (q < 0) q = 0;
  if (energy < 60000) {
    if (vbr->consec_noise > 2) q -= 0.5f * noise_run;
    if (vbr->consec_noise > 2 && energy < 10000) q -= 0.5f * noise_run;
    if (q < 0) q = 0;
    // The small constant keeps the logarithm finite for a silent frame, which loses about 2.8.
    q += 0.3f * std::log(0.0001f + energy / 60000);
  }
  if (q < -1) q = -1;
  vbr->last_pitch_coef = pitch_coef;
  vbr->last_quality = q;
  // Shifts from the oldest end so that no entry is overwritten before it is copied.
  for (int i = kVbrHistory - 1; i > 0; --i) vbr->last_log_energy[i] = vbr->last_log_energy[i - 1];
  vbr->last_log_energy[0] = log_energy;
  return q;
}

std::optional<float> vbr_quality_in_range(float quality) {
  // Tested first because clamp would pass a NaN through. Infinities are clamped like other values.
  if (std::isnan(quality)) return std::nullopt;
  return std::clamp(quality, 0.0f, 10.0f);
}

// Interpolates between neighbouring columns: 4.5 and 5.2 at quality 2.5 give 4.85. The quality
// must not be negative or NaN, as vbr_quality_in_range ensures; from 10 up the last column is
// returned, since row[v + 1] would lie past the row.
float vbr_threshold(const float *row, float quality) {
  const int v = static_cast<int>(std::floor(quality));
  if (v >= 10) return row[10];
  const float fv = static_cast<float>(v);
  return (quality - fv) * row[v + 1] + (fv + 1 - quality) * row[v];
}

}  // namespace voicecodec
