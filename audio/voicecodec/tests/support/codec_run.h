// Runs whole signals through voicecodec's encoder and decoder, frame by frame, one packet per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "voicecodec.h"

namespace codec_run {

struct Settings {
  const speex_mode *mode = &speex_nb_mode;
  int quality = 8;
  int complexity = 3;
  int vbr = 0;
  float vbr_quality = 8;
  int abr = 0;
  int vad = 0;
  int dtx = 0;
  int enhance = 1;
  int highpass = 1;
};

struct Encoded {
  std::vector<std::vector<char>> packets;
  std::vector<int> results;  // speex_encode's per frame
  int frame_size = 0;
};

// The signal cut to whole frames, encoded one frame per packet.
Encoded encode(const std::vector<float> &signal, const Settings &settings);
// Decodes every packet (a null entry in `lost` marks a lost one) into one signal.
std::vector<float> decode(const Encoded &encoded, const Settings &settings, const std::vector<bool> &lost = {});

// The codec's delay from input to output in samples (encoder look-ahead plus the decoder's sub-frame delay).
int delay(const speex_mode *mode);

// The codec high-passes its narrowband input and output: this is the signal those two filters alone give, the
// reference a narrowband SNR measures the coding against, so that their phase shift is not counted as noise.
std::vector<float> through_highpasses(std::vector<float> x);

}  // namespace codec_run
