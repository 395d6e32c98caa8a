// Helpers of movieplay's tests: open a memory stream, pull all its sound the way decoderhub does.
#pragma once

#include <stdint.h>

#include <vector>

#include "movieplay.h"

namespace mptest {

struct Pulled {
  std::vector<int16_t> pcm;
  SDL_AudioSpec spec{};
  MOVIEPLAY_PlaybackInfo info{};
  const char *error = nullptr;
};

// Opens `data` with SDL audio off and pulls every sample through MOVIEPLAY_playAudio in `chunk`-byte reads,
// passing `actual` (when given) as the output format instead of the wanted one.
Pulled pull_all(const std::vector<uint8_t> &data, int chunk = 4096, const SDL_AudioSpec *actual = nullptr);

// Samples of one channel of interleaved PCM, as doubles in [-1, 1).
std::vector<double> channel(const std::vector<int16_t> &pcm, int channels, int which);

// The signal-to-noise ratio in dB of `got` against `want` at the best lag in [0, max_lag], and that lag.
double snr_db(const std::vector<double> &want, const std::vector<double> &got, int max_lag, int *lag = nullptr);

// The frequency in Hz of the largest spectral peak of `x` (a DFT over its first power-of-two samples).
double peak_hz(const std::vector<double> &x, int rate);

}  // namespace mptest
