// Speech material for voicecodec's tests, benchmarks and codebook trainer: the recorded prompts Debian's
// alsa-utils ships (48 kHz mono), brought to the codec's rates by a windowed-sinc low-pass and decimation of
// our own (windowed-sinc interpolation for a rate that does not divide the file's).
#pragma once

#include <string>
#include <vector>

namespace speech {

// The prompts' folder under the unpacked test data.
std::string alsa_sound_dir();
// The prompt files in name order (Noise.wav left out: it is not speech); empty when they are absent.
std::vector<std::string> alsa_speech_files();
// A 16-bit mono WAV read and resampled to `rate`; empty when unreadable.
std::vector<float> read_speech(const std::string &path, int rate);
// All prompts, each resampled to `rate`, one after the other.
std::vector<float> all_speech(int rate);

// Segmental SNR in dB over frames of `frame` samples (frames quieter than the floor are skipped), after
// shifting `got` back by `delay` samples.
double segmental_snr(const std::vector<float> &ref, const std::vector<float> &got, int delay, int frame);

}  // namespace speech
