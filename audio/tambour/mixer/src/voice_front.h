// The voice-control front both software mixers share over their own voice records: the voice table, the
// VC*_Voice* setters and getters, play and stop, and the gains and increment each portion starts from.
// `Traits` names the record (`voice`), the fraction bits of its positions (`position_bits`), the frames of
// a gain ramp (`ramp_frames`), the gain of a surround voice (`surround_gain`), the increment at a mixing
// rate (`increment`) and what a note start sets beyond the position (`kicked`).
#pragma once

#include <cstdint>

#include "sample_store.h"
#include "tambour.h"

namespace tambour {

template <class Traits> struct voice_front {
  using voice = typename Traits::voice;

  sample_store samples;
  voice *voices = nullptr;
  int voice_count = 0;

  voice *voice_at(uint8_t n) { return n < voice_count ? &voices[n] : nullptr; }

  // Voice n as a new table holds it: silent, alternately right and left.
  static void make_fresh(voice &v, int n) {
    v = {};
    v.frequency = 10000;
    v.panning = (n & 1) ? TAMBOUR_PAN_LEFT : TAMBOUR_PAN_RIGHT;
  }

  // A new table of md_softchn voices; 1 when memory runs out.
  int set_voice_count() {
    if (md_softchn == 0) return 0;
    Tambour_free(voices);
    voice_count = 0;
    voices = static_cast<voice *>(Tambour_calloc(md_softchn, sizeof(voice)));
    if (voices == nullptr) return 1;
    voice_count = md_softchn;
    for (int n = 0; n < voice_count; ++n) make_fresh(voices[n], n);
    return 0;
  }

  // The first `count` voices (a song's) back to new: what a ramp, an interpolation or a crossfade carries
  // from one note to the next would otherwise carry over a restart. The voices after them play on.
  void restart_voices(int count) {
    for (int n = 0; n < count && n < voice_count; ++n) make_fresh(voices[n], n);
  }

  void release() {
    samples.close();
    Tambour_free(voices);
    voices = nullptr;
    voice_count = 0;
  }

  // A ramp runs from the gains last mixed with to the ones the next portion computes.
  static void start_ramp(voice &v) {
    v.ramp = Traits::ramp_frames;
    v.old_left_gain = v.left_gain;
    v.old_right_gain = v.right_gain;
  }

  void set_volume(uint8_t n, uint16_t volume) {
    voice *v = voice_at(n);
    if (v == nullptr) return;
    int32_t change = int32_t{volume} - v->volume;
    if (change > 32 || change < -32) start_ramp(*v);
    v->volume = volume;
  }

  uint16_t volume(uint8_t n) {
    voice *v = voice_at(n);
    return v != nullptr ? static_cast<uint16_t>(v->volume) : 0;
  }

  void set_frequency(uint8_t n, uint32_t rate) {
    if (voice *v = voice_at(n)) v->frequency = rate;
  }

  uint32_t frequency(uint8_t n) {
    voice *v = voice_at(n);
    return v != nullptr ? v->frequency : 0;
  }

  void set_panning(uint8_t n, uint32_t panning) {
    voice *v = voice_at(n);
    if (v == nullptr) return;
    int32_t p = panning == TAMBOUR_PAN_SURROUND ? TAMBOUR_PAN_SURROUND
                                                : static_cast<int32_t>(panning > 255 ? 255 : panning);
    int32_t change = p - v->panning;
    if (change > 48 || change < -48) start_ramp(*v);
    v->panning = p;
  }

  uint32_t panning(uint8_t n) {
    voice *v = voice_at(n);
    return v != nullptr ? static_cast<uint32_t>(v->panning) : TAMBOUR_PAN_CENTER;
  }

  void play(uint8_t n, int16_t handle, uint32_t start, uint32_t size, uint32_t loop_start, uint32_t loop_end,
            uint16_t flags) {
    voice *v = voice_at(n);
    if (v == nullptr) return;
    // Bounds come from the caller's sample record: keep them inside the buffer the slot really holds.
    uint32_t held = samples.held(handle);
    if (size > held) size = held;
    if (loop_end > size) loop_end = size;
    if (loop_start >= loop_end) flags &= static_cast<uint16_t>(~SAMPLE_LOOP);
    v->flags = flags;
    v->handle = handle;
    v->start = start < size ? start : size;
    v->size = size;
    v->loop_start = loop_start;
    v->loop_end = loop_end;
    v->kick = 1;
  }

  void stop(uint8_t n) {
    if (voice *v = voice_at(n)) v->active = 0;
  }

  int stopped(uint8_t n) {
    voice *v = voice_at(n);
    return v == nullptr || !v->active;
  }

  int32_t position(uint8_t n) {
    voice *v = voice_at(n);
    return v != nullptr ? static_cast<int32_t>(v->position >> Traits::position_bits) : 0;
  }

  uint32_t real_volume(uint8_t n) {
    voice *v = voice_at(n);
    if (v == nullptr || !v->active) return 0;
    return samples.real_volume(v->handle, v->position >> Traits::position_bits);
  }

  // A portion's start for one voice: a kicked note starts, then the increment at `rate` and the gains for
  // its volume and panning. False when the voice plays nothing in this portion.
  static bool start_portion(voice &v, uint32_t rate, bool stereo) {
    if (v.kick) {
      v.position = int64_t{v.start} << Traits::position_bits;
      v.kick = 0;
      v.active = 1;
      Traits::kicked(v);
    }
    if (v.frequency == 0) v.active = 0;
    if (!v.active) return false;
    v.increment = Traits::increment(v.frequency, rate);
    if (v.flags & SAMPLE_REVERSE) v.increment = -v.increment;
    // A running ramp keeps the gains it started from, however the caller cuts the output into pieces.
    if (v.ramp == 0) {
      v.old_left_gain = v.left_gain;
      v.old_right_gain = v.right_gain;
    }
    if (stereo) {
      if (v.panning == TAMBOUR_PAN_SURROUND) {
        v.left_gain = v.right_gain = Traits::surround_gain(v.volume);
      } else {
        v.left_gain = (v.volume * (255 - v.panning)) >> 8;
        v.right_gain = (v.volume * v.panning) >> 8;
      }
    } else {
      v.left_gain = v.volume;
    }
    return true;
  }
};

}  // namespace tambour
