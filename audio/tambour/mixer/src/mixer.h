// The mixers' shared pieces: the dispatch table the VC_ calls go through, and the standard mixer's entry
// points (VC1_), which the high-quality mixer also names until it is built.
#pragma once

#include "tambour.h"

namespace tambour {

// The rate the mixers work at: a rate below 4000 Hz (decoderhub stores 0 before start-up) counts as 4000,
// so that nothing divides by zero; md_mixfreq itself is left as set.
inline uint32_t mixing_rate() { return md_mixfreq < 4000 ? 4000u : md_mixfreq; }

// Frames per player tick at the current tempo; a tempo of 0 counts as 32, and a tick is at least a frame.
inline uint32_t frames_per_tick() {
  uint32_t bpm = md_bpm == 0 ? 32u : md_bpm;
  uint32_t frames = mixing_rate() * 125u / (bpm * 50u);
  return frames == 0 ? 1 : frames;
}

// The mixers' output streams back to their start (tick countdown, smoothing, reverb) and their first
// `song_voices` voices back to new, without allocating.
void restart_standard_mixer(int song_voices);
void restart_high_quality_mixer(int song_voices);

}  // namespace tambour
