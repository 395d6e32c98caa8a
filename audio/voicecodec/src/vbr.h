// VBR analysis: how much quality a frame needs, from its energy, stationarity and voicing, with a tracked
// background-noise level.
#ifndef VOICECODEC_VBR_H
#define VOICECODEC_VBR_H

#include <optional>

namespace voicecodec {

constexpr int kVbrHistory = 5;

struct VbrState {
  float energy_alpha;
  float average_energy;
  float last_energy;
  float last_log_energy[kVbrHistory];
  float accum_sum;
  float last_pitch_coef;
  float soft_pitch;
  float last_quality;
  float noise_level;
  float noise_accum;
  float noise_accum_count;
  int consec_noise;
};

void vbr_init(VbrState *vbr);
float vbr_analysis(VbrState *vbr, const float *x, int n, int pitch, float pitch_coef);

// The VBR quality a request may set: held to the 0-10 the threshold tables cover; NaN names none.
std::optional<float> vbr_quality_in_range(float quality);

// The threshold a sub-mode's row gives at a fractional quality.
float vbr_threshold(const float *row, float quality);

extern const float vbr_nb_thresh[9][11];

}  // namespace voicecodec

#endif
