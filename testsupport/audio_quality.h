// Test-side measures of how close decoded audio is to its source: the signal-to-noise ratio, and a
// noise-to-mask ratio from the literature's simple model (per short frame, Bark-band energies of signal
// and coding noise; the signal's bands spread by a two-slope spreading function and lowered by a masking
// offset give the threshold, never below a fixed absolute threshold). Never part of a library.
#pragma once

#include <vector>

namespace testsupport {

// Over interleaved samples of equal length: 10 log10(signal energy / error energy).
double snr_db(const std::vector<float> &ref, const std::vector<float> &got);

// Mean over frames and bands of noise energy / masking threshold, in dB (lower is better; below 0 the
// noise is masked on average). Interleaved, `channels` channels at `rate` Hz.
double nmr_db(const std::vector<float> &ref, const std::vector<float> &got, int channels, int rate);

}  // namespace testsupport
