// One sounding voice: pitch (note, bend, vibrato), loudness (velocity, channel, gain, envelope, tremolo),
// pan, resampling of its sample with loops, and mixing into the 32-bit accumulators. Per-frame work is
// integer; floating point runs only at note start, controller changes and the control and vibrato updates.
#include <cmath>
#include <cstdlib>

#include "patchsynth_internal.h"

namespace patchsynth {
namespace {

// Turns one voice of a song into accumulator samples. mix_voice handles a block: it resamples the
// block first, then mixes it in stretches between control updates; a voice in VOICE_DIE takes the
// fading path instead. Levels go from update_voice_amplitude through apply_envelope_to_amp into
// the integer left_mix and right_mix that mixing reads, so new amplitudes are not heard until the
// latter has run. Pitch goes from update_voice_frequency into step, which vibrato replaces during
// resampling. State carried between blocks lives in SynthVoice, but the resample buffer belongs to
// the song, so its contents must be mixed before another voice is resampled.
constexpr double kTwoPi = 6.283185307179586;
// Keeps a single product inside 32 bits: 8191 * -32768 is -268,402,688. Only the sums in the
// accumulators need saturation.
constexpr int32_t kMaxMix = 8191;

double sine(double phase_1024) { return std::sin(kTwoPi * phase_1024 / 1024.0); }

// A 20.12 step as stored: truncated, kept away from 0 (a voice must move) and from overflowing positions.
int32_t bounded_step(double step) {
  const int32_t s = clamp_to_int(step, -kMaxStep, kMaxStep);
  return s == 0 ? 1 : s;
}

// Source samples consumed per output frame: 1.0 plays the sample at its recorded pitch when its
// rate equals the song's. Callers multiply by 4096 to get a 20.12 step. root_frequency and the
// song's rate must not be 0.
double step_ratio(const SynthSong *song, const SynthVoice *vp) {
  const PatchSample *sp = vp->sample;
  return static_cast<double>(sp->sample_rate) * vp->frequency / (static_cast<double>(sp->root_frequency) * song->rate);
}

// Moves the vibrato one of its 64 phases on and returns the step for it, negative when the voice
// is running backwards through a ping-pong loop. Steps are cached as magnitudes, with 0 meaning
// not yet computed; bounded_step never yields 0, so the marker is unambiguous.
int32_t next_vibrato_step(SynthSong *song, SynthVoice *vp, bool backwards) {
  vp->vibrato_phase = vp->vibrato_phase >= 63 ? 0 : vp->vibrato_phase + 1;
  const int32_t p = vp->vibrato_phase;
  // Folds 64 phases onto 32 entries, as the sine passes similar values on its way up and down:
  // phases 15 and 16 both give entry 0, phases 47 and 48 both give entry 31. Whichever phase comes
  // first fills the entry for both.
  const int index = p < 16 ? 15 - p : p < 48 ? p - 16 : 79 - p;
  if (vp->vibrato_steps[index] != 0) return backwards ? -vp->vibrato_steps[index] : vp->vibrato_steps[index];
  int32_t depth = vp->sample->vibrato_depth * 128;
  if (vp->vibrato_sweep != 0) {
    // The sweep fades the vibrato in: at position 32768 half the depth applies, and from 65536 on
    // the full depth does.
    vp->vibrato_sweep_position += vp->vibrato_sweep;
    if (vp->vibrato_sweep_position >= 65536) {
      vp->vibrato_sweep = 0;
    } else {
      depth = static_cast<int32_t>((static_cast<int64_t>(depth) * vp->vibrato_sweep_position) >> 16);
    }
  }
  double a = static_cast<float>(step_ratio(song, vp) * 4096.0);
  const auto q = static_cast<int32_t>(sine(p * 16.0) * depth);
  const int32_t m = q < 0 ? -q : q;
  // The deviation is split into a coarse entry per 8192 units and a fine one per 32: m = 8512 uses
  // ps_bend_coarse[1] and ps_bend_fine[10]. Downward deviations divide by the same factor, so both
  // directions span the same interval.
  const double factor = ps_bend_fine[(m >> 5) & 0xFF] * ps_bend_coarse[m >> 13];
  a = q >= 0 ? a * factor : a / factor;
  const int32_t step = bounded_step(a);
  const int32_t magnitude = step < 0 ? -step : step;
  // During the sweep the depth still grows, so a step stored then would freeze a vibrato that is
  // too shallow.
  if (vp->vibrato_sweep == 0) vp->vibrato_steps[index] = magnitude;
  return backwards ? -magnitude : magnitude;
}

// Interpolates n samples from `ofs`, advancing by `step` after each.
inline int16_t *interpolate(const int16_t *s, int64_t &ofs, int32_t step, int32_t n, int16_t *out) {
  // Positions have 12 fraction bits: halfway (0x800) between 100 and 200 gives 150. The fraction
  // is never negative, even when step is, so the neighbour is always s[i + 1], and the data must
  // be readable one sample past the last position used.
  int64_t o = ofs;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t i = o >> 12;
    const int32_t f = static_cast<int32_t>(o & 0xFFF);
    out[k] = static_cast<int16_t>(s[i] + (((s[i + 1] - s[i]) * f) >> 12));
    o += step;
  }
  ofs = o;
  return out + n;
}

int32_t min32(int64_t a, int32_t b) { return a < b ? static_cast<int32_t>(a) : b; }

// count samples of the voice at the output rate; count is lowered when the sample ends (the voice is then
// free). The result lies in the song's resample buffer or, for a pre-resampled sample, in its data.
const int16_t *resample_voice(SynthSong *song, SynthVoice *vp, int32_t *count) {
  const PatchSample *sp = vp->sample;
  // A pre-resampled sample is played straight from its data, without loop, step or vibrato. With
  // 1000 samples, the offset at 900 and 256 requested, count becomes 100 and the voice is freed.
  if (sp->sample_rate == 0) {
    const int32_t i = vp->offset >> 12;
    const int32_t r = (sp->data_length >> 12) - i;
    if (*count >= r) {
      vp->status = VOICE_FREE;
      *count = r > 0 ? r : 0;
    } else {
      vp->offset += *count * 4096;
    }
    return sp->data + (i < (sp->data_length >> 12) ? i : sp->data_length >> 12);
  }
  // Without an envelope, looping stops once the voice is no longer on or sustained, and the rest
  // of the sample plays out. The check that the loop is not empty also keeps the modulo below from
  // dividing by 0.
  const bool loop = (sp->mode_flags & PATCH_LOOPING) && sp->loop_end > sp->loop_start &&
                    ((sp->mode_flags & PATCH_ENVELOPE) || vp->status == VOICE_ON || vp->status == VOICE_SUSTAINED);
  const bool pingpong = loop && (sp->mode_flags & PATCH_PINGPONG);
  const bool vibrato = vp->vibrato_period != 0;
  const int64_t ls = sp->loop_start, le = sp->loop_end, dl = sp->data_length;
  int64_t ofs = vp->offset;
  int32_t step = vp->step;
  // A ping-pong voice can leave its loop while moving backwards; it then has to turn forward to
  // reach the end of the data.
  if (!pingpong && step < 0) step = -step;
  int32_t countdown = vp->vibrato_countdown;
  int16_t *out = song->resample_buffer;
  int32_t produced = 0;
  while (produced < *count) {
    int32_t want = *count - produced;
    if (vibrato) {
      // The step is constant between vibrato updates, so a run may not cross one. The countdown is
      // stored back in the voice, which keeps the vibrato's timing independent of block sizes.
      if (countdown <= 0) {
        countdown = vp->vibrato_period;
        step = next_vibrato_step(song, vp, pingpong && step < 0);
      }
      if (want > countdown) want = countdown;
    }
    int32_t run;
    if (!loop) {
      // Reached only while samples are still wanted. A voice whose data runs out exactly at the
      // end of a request therefore stays active and is freed by the next call, with a count of 0.
      if (ofs >= dl) {
        vp->status = VOICE_FREE;
        break;
      }
      // Rounds up, to count the positions strictly before the end: 10000 units left at step 4096
      // give 3 samples, at 0, 4096 and 8192.
      run = min32((dl - ofs + step - 1) / step, want);
    } else if (!pingpong) {
      // Counts a position exactly on the loop end as well: 8192 units left at step 4096 give 3
      // samples, and the position then lies past the end and is wrapped. The ping-pong cases count
      // the same way, the backward one with both operands negative.
      run = min32((le - ofs) / step + 1, want);
    } else if (step > 0) {
      run = min32((le - ofs) / step + 1, want);
    } else {
      run = min32((ls - ofs) / step + 1, want);
    }
    out = interpolate(sp->data, ofs, step, run, out);
    produced += run;
    if (vibrato) countdown -= run;
    // A position past the loop's end moves back into it at once, so that what is stored between calls
    // stays inside the data.
    if (loop && !pingpong && ofs >= le) ofs = ls + (ofs - ls) % (le - ls);
    if (pingpong) {
      if (step > 0 && ofs >= le) {
        // Reflects the overshoot: with the end at 10000, position 10600 becomes 9400 and the
        // direction turns. If the overshoot is longer than the loop, the position stops at the
        // opposite end instead of leaving it.
        ofs = 2 * le - ofs;
        if (ofs < ls) ofs = ls;
        step = -step;
      } else if (step < 0 && ofs <= ls) {
        ofs = 2 * ls - ofs;
        if (ofs > le) ofs = le;
        step = -step;
      }
    }
  }
  *count = produced;
  // Capping at the data length keeps the 64-bit position within the stored 32 bits, and still
  // marks the sample as finished for the next call.
  vp->offset = static_cast<int32_t>(ofs < dl ? ofs : dl);
  vp->step = step;
  vp->vibrato_countdown = countdown;
  return song->resample_buffer;
}

// Overflow needs both operands to have the same sign, so the sign of v alone tells which limit was
// passed.
inline void add_saturated(int32_t &acc, int32_t v) {
  int32_t r;
  acc = __builtin_add_overflow(acc, v, &r) ? (v > 0 ? INT32_MAX : INT32_MIN) : r;
}

// Adds n samples at the voice's current amplitudes.
void mix_run(const SynthSong *song, const SynthVoice *vp, int32_t *acc, const int16_t *s, int32_t n) {
  // In mono and in every pan mode but 0, left_mix is the only level used, even for mode 2, which
  // sounds on the right channel alone.
  const int32_t l = vp->left_mix, r = vp->right_mix;
  if (song->encoding & PATCHSYNTH_ENCODING_MONO) {
    for (int32_t k = 0; k < n; ++k) add_saturated(acc[k], l * s[k]);
    return;
  }
  switch (vp->pan_mode) {
    case 0:
      for (int32_t k = 0; k < n; ++k) {
        add_saturated(acc[2 * k], l * s[k]);
        add_saturated(acc[2 * k + 1], r * s[k]);
      }
      break;
    case 1:
      for (int32_t k = 0; k < n; ++k) add_saturated(acc[2 * k], l * s[k]);
      break;
    case 2:
      for (int32_t k = 0; k < n; ++k) add_saturated(acc[2 * k + 1], l * s[k]);
      break;
    default:
      for (int32_t k = 0; k < n; ++k) {
        add_saturated(acc[2 * k], l * s[k]);
        add_saturated(acc[2 * k + 1], l * s[k]);
      }
      break;
  }
}

// A killed voice fades out over kDyingFrames frames counted across calls (its control countdown holds the
// frames left), so that the fade does not depend on how the output was requested.
void mix_dying(SynthSong *song, int32_t *acc, SynthVoice *vp, int32_t count) {
  if (count > vp->control_countdown) count = vp->control_countdown;
  // Frames already faded in earlier calls. Each level is computed from this and the unchanged
  // left_mix and right_mix, so two calls of 10 frames give the same levels as one of 20.
  const int32_t done = kDyingFrames - vp->control_countdown;
  const int16_t *s = resample_voice(song, vp, &count);
  const bool mono = song->encoding & PATCHSYNTH_ENCODING_MONO;
  // At least 1 per frame, or a level below kDyingFrames would divide to 0 and never fall.
  const int32_t left_fall = vp->left_mix / kDyingFrames > 1 ? vp->left_mix / kDyingFrames : 1;
  const int32_t right_fall = vp->right_mix / kDyingFrames;
  // Read after resampling, which frees the voice when its sample ends during the fade.
  bool faded = vp->status == VOICE_FREE;
  if (!mono && vp->pan_mode == 0) {
    for (int32_t k = 0; k < count; ++k) {
      const int32_t step = done + k + 1;
      const int32_t left = vp->left_mix - step * left_fall, right = vp->right_mix - step * right_fall;
      add_saturated(acc[2 * k], (left > 0 ? left : 0) * s[k]);
      add_saturated(acc[2 * k + 1], (right > 0 ? right : 0) * s[k]);
    }
  } else {
    for (int32_t k = 0; k < count; ++k) {
      const int32_t left = vp->left_mix - (done + k + 1) * left_fall;
      if (left < 0) {
        faded = true;
        break;
      }
      const int32_t v = left * s[k];
      if (mono) {
        add_saturated(acc[k], v);
      } else {
        if (vp->pan_mode != 2) add_saturated(acc[2 * k], v);
        if (vp->pan_mode != 1) add_saturated(acc[2 * k + 1], v);
      }
    }
  }
  vp->control_countdown -= count;
  if (faded || vp->control_countdown <= 0) vp->status = VOICE_FREE;
}

// The envelope and tremolo update every control period; 1 when the voice ended.
int advance_voice_controls(SynthSong *song, int v) {
  SynthVoice *vp = &song->voices[v];
  if (vp->envelope_step != 0) {
    vp->envelope_level += vp->envelope_step;
    // The envelope can jump past its target in one update, so the level is set to the target
    // exactly before the next stage is chosen.
    const bool reached = vp->envelope_step < 0 ? vp->envelope_level <= vp->envelope_target
                                               : vp->envelope_level >= vp->envelope_target;
    if (reached) {
      vp->envelope_level = vp->envelope_target;
      if (recompute_envelope(song, v)) return 1;
    }
  }
  if (vp->tremolo_step != 0) {
    int32_t depth = vp->sample->tremolo_depth * 128;
    if (vp->tremolo_sweep != 0) {
      vp->tremolo_sweep_position += vp->tremolo_sweep;
      if (vp->tremolo_sweep_position > 65535) {
        vp->tremolo_sweep = 0;
      } else {
        depth = static_cast<int32_t>((static_cast<int64_t>(depth) * vp->tremolo_sweep_position) >> 16);
      }
    }
    // The phase wraps; the sine's period divides 2^32.
    vp->tremolo_phase = static_cast<int32_t>(static_cast<uint32_t>(vp->tremolo_phase) +
                                             static_cast<uint32_t>(vp->tremolo_step));
    // The gain swings between 1 and 1 - depth / 65536: a tremolo_depth of 128 gives depth 16384,
    // and so a lowest gain of 0.75. Tremolo only ever lowers the level.
    vp->tremolo_gain = static_cast<float>(1.0 - (sine(vp->tremolo_phase >> 5) + 1.0) * depth * (1.0 / 131072.0));
  }
  apply_envelope_to_amp(song, v);
  return 0;
}

}  // namespace

void kill_voice(SynthVoice *vp) {
  // A second kill must not restart a fade already under way.
  if (vp->status == VOICE_DIE) return;
  vp->status = VOICE_DIE;
  vp->control_countdown = kDyingFrames;
}

void update_voice_frequency(SynthSong *song, int v) {
  SynthVoice *vp = &song->voices[v];
  const PatchSample *sp = vp->sample;
  if (sp->sample_rate == 0) return;
  // The cached vibrato steps were computed from the old frequency.
  if (vp->vibrato_period != 0) {
    for (int32_t &s : vp->vibrato_steps) s = 0;
  }
  SynthChannel *ch = &song->channel_state[vp->channel];
  const int32_t b = ch->pitch_bend;
  if (b == 8192 || b < 0 || b > 16383) {
    vp->frequency = vp->base_frequency;
  } else {
    const int32_t d = b - 8192;
    // The factor is shared by the channel's voices and reused while it is not 0, so it has to be
    // reset to 0 whenever the bend or its range changes. Bend 12288 with range 2 gives i = 8192,
    // hence ps_bend_coarse[1] and ps_bend_fine[0].
    if (ch->bend_factor == 0) {
      const int32_t i = std::abs(d * ch->bend_range);
      ch->bend_factor = static_cast<float>(ps_bend_fine[(i >> 5) & 0xFF] * ps_bend_coarse[(i >> 13) & 0x7F]);
    }
    const double f = d > 0 ? ch->bend_factor * static_cast<double>(vp->base_frequency)
                           : vp->base_frequency / static_cast<double>(ch->bend_factor);
    vp->frequency = clamp_to_int(f, 1, INT32_MAX);
  }
  const int32_t step = bounded_step(static_cast<float>(step_ratio(song, vp) * 4096.0));
  // A voice moving backwards through a ping-pong loop keeps its direction.
  vp->step = vp->step < 0 ? -step : step;
}

void update_voice_amplitude(SynthSong *song, int v) {
  SynthVoice *vp = &song->voices[v];
  const SynthChannel *ch = &song->channel_state[vp->channel];
  const double t = static_cast<double>(vp->velocity) * ch->volume * ch->expression;
  const double g = t * vp->sample->gain * song->volume_factor;
  if (song->encoding & PATCHSYNTH_ENCODING_MONO) {
    vp->pan_mode = 3;
    vp->left_amp = static_cast<float>(g * 0x1p-21);
    return;
  }
  // The scales meet at the borders of the pan zones: the weighted form at pan 64 gives 64 * 2^-27,
  // which is the centre's 2^-21, and near either side it approaches 2^-20, twice the centre's
  // level, since only one channel sounds.
  if (vp->pan >= 61 && vp->pan <= 67) {
    vp->pan_mode = 3;
    vp->left_amp = static_cast<float>(g * 0x1p-21);
  } else if (vp->pan < 5) {
    vp->pan_mode = 1;
    vp->left_amp = static_cast<float>(g * 0x1p-20);
  } else if (vp->pan > 123) {
    vp->pan_mode = 2;
    vp->left_amp = static_cast<float>(g * 0x1p-20);
  } else {
    vp->pan_mode = 0;
    const double a = g * 0x1p-27;
    vp->right_amp = static_cast<float>(a * vp->pan);
    vp->left_amp = static_cast<float>(a * (127 - vp->pan));
  }
}

void apply_envelope_to_amp(SynthSong *song, int v) {
  SynthVoice *vp = &song->voices[v];
  float l = vp->left_amp, r = vp->right_amp;
  if (vp->tremolo_step != 0) {
    l *= vp->tremolo_gain;
    r *= vp->tremolo_gain;
  }
  if (vp->sample->mode_flags & PATCH_ENVELOPE) {
    // The top bits of the level select one of 128 table entries: 2^29 gives 64, and 2^30 would
    // give 128 and is held at 127.
    int32_t index = vp->envelope_level >> 23;
    index = index < 0 ? 0 : index > 127 ? 127 : index;
    const auto e = static_cast<float>(ps_vol_table[index]);
    l *= e;
    r *= e;
  }
  // 4096 stands for a gain of 1, so the limit lies just below 2.
  vp->left_mix = clamp_to_int(l * 4096.0, 0, kMaxMix);
  if (vp->pan_mode == 0) vp->right_mix = clamp_to_int(r * 4096.0, 0, kMaxMix);
}

// Starts the next envelope stage that has somewhere to go, skipping those whose target is already
// the current level. Returns 1, with the voice freed, once all six stages are used up.
int recompute_envelope(SynthSong *song, int v) {
  SynthVoice *vp = &song->voices[v];
  const PatchSample *sp = vp->sample;
  for (;;) {
    if (vp->envelope_stage > 5) {
      vp->status = VOICE_FREE;
      return 1;
    }
    // A held note rests here after stages 0 to 2. With a step of 0 the control updates no longer
    // call this function, so it must be called again after the release for stage 3 to begin.
    if ((sp->mode_flags & PATCH_ENVELOPE) && (vp->status == VOICE_ON || vp->status == VOICE_SUSTAINED) &&
        vp->envelope_stage > 2) {
      vp->envelope_step = 0;
      return 0;
    }
    const int stage = vp->envelope_stage++;
    const int32_t target = sp->envelope_levels[stage];
    if (vp->envelope_level == target) continue;
    vp->envelope_target = target;
    vp->envelope_step = target < vp->envelope_level ? -sp->envelope_rates[stage] : sp->envelope_rates[stage];
    return 0;
  }
}

void mix_voice(SynthSong *song, int32_t *acc, int v, int32_t count) {
  SynthVoice *vp = &song->voices[v];
  if (vp->status == VOICE_DIE) {
    mix_dying(song, acc, vp, count);
    return;
  }
  const int16_t *s = resample_voice(song, vp, &count);
  const int per_frame = (song->encoding & PATCHSYNTH_ENCODING_MONO) ? 1 : 2;
  if (vp->envelope_step == 0 && vp->tremolo_step == 0) {
    mix_run(song, vp, acc, s, count);
    // The control clock runs on, as the updates it would make change nothing: where the next one falls
    // must not depend on how the output was requested.
    const int32_t period = song->control_period;
    // A countdown of 0 means an update is due before the next frame. With a period of 100, 30
    // frames left and 250 mixed, the last update falls 20 frames before the end, so 80 remain.
    int32_t c = vp->control_countdown == 0 ? period : vp->control_countdown;
    if (count <= c) {
      c -= count;
    } else {
      const int32_t r = (count - c) % period;
      c = r == 0 ? 0 : period - r;
    }
    vp->control_countdown = c;
    return;
  }
  // An update falling exactly on the end of the last block was left for this call.
  if (vp->control_countdown == 0) {
    vp->control_countdown = song->control_period;
    if (advance_voice_controls(song, v)) return;
  }
  while (vp->control_countdown < count) {
    const int32_t n = vp->control_countdown;
    mix_run(song, vp, acc, s, n);
    acc += n * per_frame;
    s += n;
    count -= n;
    vp->control_countdown = song->control_period;
    // When the envelope ends the voice here, the rest of the resampled block is dropped.
    if (advance_voice_controls(song, v)) return;
  }
  mix_run(song, vp, acc, s, count);
  vp->control_countdown -= count;
}

}  // namespace patchsynth
