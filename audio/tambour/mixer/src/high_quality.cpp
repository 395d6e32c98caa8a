// The high-quality software mixer: four mixed frames per output frame, always interpolated with 28 fraction
// bits, a crossfade from the voice's last output at every note start, 256-frame volume ramps, and each group
// of four mixed frames averaged into one output frame.
#include <cstring>

#include "core.h"
#include "mixer.h"
#include "sample_store.h"
#include "steady.h"
#include "voice_front.h"

namespace tambour {
namespace {

// The largest portion is 8192 values, either 4096 stereo frames or 8192 mono ones; 32 entries
// remain beyond it. VC2_PlayStart's portion sizes must stay within this.
constexpr uint32_t mix_entries = 8192 + 32;
// Tied to the shifts by 8 in mix_chunk, which divide by 256; changing one means changing the
// other. It counts mixed frames, so a fade lasts 64 output frames.
constexpr int32_t fade_frames = 256;
constexpr uint32_t oversampling = 4;
constexpr uint32_t max_reverb = 15;

// State of one voice between portions. `click` and `ramp` count down from fade_frames to 0, and
// the old gains are what a ramp starts from. last_left and last_right hold gain times sample, not
// yet shifted down by 8, so that the crossfade can blend them with new products of the same scale.
struct hq_voice {
  uint8_t kick, active;
  uint16_t flags;
  int16_t handle;
  uint32_t start, size, loop_start, loop_end, frequency;
  int32_t volume, panning;
  int32_t click, ramp;
  int32_t last_left, last_right;
  int32_t left_gain, right_gain, old_left_gain, old_right_gain;
  int64_t position, increment;
};

// Positions with 28 fraction bits, 256-frame ramps, a surround voice at 256/480 of its volume, and a
// crossfade from the last output at every note start.
struct hq_voices {
  using voice = hq_voice;
  static constexpr int position_bits = fine_bits;
  static constexpr int32_t ramp_frames = fade_frames;
  static int32_t surround_gain(int32_t volume) { return volume * 256 / 480; }
  // Shifts by 26 rather than 28 because four mixed frames make one output frame: a 44100 Hz sample
  // at a 44100 Hz output advances 2^26, a quarter of a sample, per mixed frame. The shift needs 64
  // bits.
  static int64_t increment(uint32_t frequency, uint32_t rate) {
    return static_cast<int64_t>((uint64_t{frequency} << 26) / rate);
  }
  // Ends any volume ramp, so mix_chunk goes straight to the crossfade, which already brings the
  // new gains in gradually.
  static void kicked(voice &v) {
    v.click = fade_frames;
    v.ramp = 0;
  }
};

struct hq_mixer : voice_front<hq_voices> {
  reverb_lines reverb;
  int32_t *mix = nullptr;
  // A copy of md_mode made in VC2_Init. The sample format and channel count come from it, so later
  // changes to md_mode cannot alter the frame size in mid-stream.
  uint16_t output_mode = 0;
  uint32_t tick_left = 0;  // in mixed frames
  uint32_t portion = 0;
  int32_t smooth[2] = {0, 0};
  const steady_set *steady = &portable_steady;
} hq;

bool stereo() { return (hq.output_mode & MODE_STEREO) != 0; }
int channels() { return stereo() ? 2 : 1; }
uint32_t frame_bytes() {
  uint32_t value = (hq.output_mode & MODE_FLOAT) ? 4 : (hq.output_mode & MODE_16BIT) ? 2 : 1;
  return value * static_cast<uint32_t>(channels());
}

// Mixed frames per tick, a multiple of four.
uint32_t mixed_frames_per_tick() {
  // At 44100 Hz and 125 bpm this gives 22050000 / 6250 = 3528 mixed frames, or 882 output frames,
  // which is 20 ms. Rounding to a multiple of four keeps output frames from straddling two ticks,
  // and the minimum of four keeps render advancing.
  uint32_t bpm = md_bpm == 0 ? 32u : md_bpm;
  uint32_t frames = (mixing_rate() * 500u / (bpm * 50u)) & ~3u;
  return frames == 0 ? oversampling : frames;
}

// Channels is 1 or 2; a surround voice mixes its left gain into the left channel and takes it from the right.
// The voice's fields live in locals, as the stores into `out` could otherwise alias them.
template <int Channels, bool Surround> void mix_chunk(hq_voice &v, const int16_t *data, int32_t *out, int32_t frames) {
  constexpr int used = Surround ? 1 : Channels;
  int64_t position = v.position;
  const int64_t step = v.increment;
  const int32_t gains[2] = {v.left_gain, v.right_gain}, old[2] = {v.old_left_gain, v.old_right_gain};
  const int32_t last[2] = {v.last_left, v.last_right};
  int32_t ramp = v.ramp, click = v.click;
  int32_t s = 0;
  // Adds to the buffer instead of storing, since the voices are summed in it; mix_portion clears
  // it beforehand.
  auto put = [&](int32_t f, const int32_t *value) {
    if constexpr (Surround) {
      out[2 * f] += value[0];
      out[2 * f + 1] -= value[0];
    } else {
      for (int c = 0; c < Channels; ++c) out[f * Channels + c] += value[c];
    }
  };
  int32_t f = 0;
  // Blends the gains linearly: going from 0 to 128 with ramp at 64, the gain is (64 * 0 + 192 *
  // 128) >> 8 = 96. The first frame of a full ramp uses the old gain alone, so there is no step.
  for (; f < frames && ramp > 0; ++f, --ramp, position += step) {
    s = fine_value_at(data, position);
    int32_t value[2];
    for (int c = 0; c < used; ++c)
      value[c] = static_cast<int32_t>(
          (int64_t{s} * (int64_t{ramp} * old[c] + int64_t{fade_frames - ramp} * gains[c])) >> 8);
    put(f, value);
  }
  // Here the old output fades out while the new note fades in: at click 192 the result is a
  // quarter of the new value and three quarters of the last one. `last` already contains its gain
  // and is multiplied by click alone.
  for (; f < frames && click > 0; ++f, --click, position += step) {
    s = fine_value_at(data, position);
    int32_t value[2];
    for (int c = 0; c < used; ++c)
      value[c] = static_cast<int32_t>((int64_t{fade_frames - click} * gains[c] * s + int64_t{click} * last[c]) >> 8);
    put(f, value);
  }
  // Once both fades are over the gains are constant, and the rest goes to the routine chosen by
  // pick_steady. The position is advanced here, and `s` is fetched again for the last frame mixed,
  // as the fields below need it.
  if (f < frames) {
    if constexpr (Surround) {
      hq.steady->fine_stereo(data, position, step, gains[0], -gains[0], out + 2 * f, frames - f);
    } else if constexpr (Channels == 2) {
      hq.steady->fine_stereo(data, position, step, gains[0], gains[1], out + 2 * f, frames - f);
    } else {
      hq.steady->fine_mono(data, position, step, gains[0], 0, out + f, frames - f);
    }
    position += (frames - f) * step;
    s = fine_value_at(data, position - step);
  }
  v.position = position;
  v.ramp = ramp;
  v.click = click;
  // A start crossfade keeps the value it fades from, however the caller cuts the output into pieces.
  if (click == 0) {
    v.last_left = v.left_gain * s;
    v.last_right = Surround ? v.left_gain * s : v.right_gain * s;
  }
}

// Turns the run-time choice into template arguments, keeping these tests out of the per-frame
// loops. `surround` implies stereo, which add_voice ensures.
void mix_chunk(hq_voice &v, const int16_t *data, int32_t *out, int32_t frames, bool surround) {
  if (surround) {
    mix_chunk<2, true>(v, data, out, frames);
  } else if (stereo()) {
    mix_chunk<2, false>(v, data, out, frames);
  } else {
    mix_chunk<1, false>(v, data, out, frames);
  }
}

// Leaves last_left and last_right alone, so a note started later can still fade from the voice's
// last output.
void silence(hq_voice &v) {
  v.active = 0;
  v.position = 0;
}

void add_voice(hq_voice &v, int32_t *out, int32_t frames) {
  const sample_slot *slot = hq.samples.find(v.handle);
  if (slot == nullptr) {
    silence(v);
    return;
  }
  // The last positions that play, as the standard mixer's bounds.
  const int64_t end = (int64_t{v.size} << fine_bits) - 1;
  // A loop end of 0 stays 0 instead of becoming -1.
  const int64_t loop_end = v.loop_end != 0 ? (int64_t{v.loop_end} << fine_bits) - 1 : 0;
  const int64_t loop_start = int64_t{v.loop_start} << fine_bits;
  const bool surround = stereo() && v.panning == TAMBOUR_PAN_SURROUND && (hq.output_mode & MODE_SURROUND);
  // Each turn first brings the position back inside the loop or ends the voice, then mixes up to
  // the next boundary or the end of the request, whichever comes first. Within one mix_chunk call
  // the direction therefore never changes.
  while (frames > 0) {
    bool looping = (v.flags & SAMPLE_LOOP) != 0, bidi = (v.flags & SAMPLE_BIDI) != 0;
    if (v.flags & SAMPLE_REVERSE) {
      if (looping && v.position < loop_start) {
        if (bidi) {
          // Reflects the overshoot: with the loop starting at 10, position 8 becomes 12. Direction
          // flag and increment must change together, because the flag picks the boundary and the
          // increment does the moving.
          v.position = 2 * loop_start - v.position;
          v.flags &= static_cast<uint16_t>(~SAMPLE_REVERSE);
          v.increment = -v.increment;
        } else {
          v.position = loop_end - (loop_start - v.position);
        }
      } else if (v.position < 0) {
        silence(v);
        return;
      }
    } else if (looping && v.position > loop_end) {
      if (bidi) {
        v.flags |= SAMPLE_REVERSE;
        v.increment = -v.increment;
        v.position = 2 * loop_end - v.position;
      } else {
        // Carries the overshoot over, so 3 units past the loop end become 3 units past its start;
        // resetting to loop_start would shift the pitch of short loops.
        v.position = loop_start + (v.position - loop_end);
      }
    } else if (v.position > end) {
      v.active = 0;
      return;
    }
    bool backwards = (v.flags & SAMPLE_REVERSE) != 0;
    int64_t limit = backwards ? (looping ? loop_start : 0) : (looping ? loop_end : end);
    // With a loop shorter than one step, a single correction can still land outside it, so the
    // position is corrected again before anything is mixed.
    if ((backwards ? v.position < limit : v.position > limit) && looping) continue;
    if (v.increment == 0 || v.position < 0 || v.position > end) {
      v.active = 0;
      return;
    }
    // Counts the frames up to and including the limit: a distance of 10 with an increment of 4
    // gives 10 / 4 + 1 = 3 frames, at 0, 4 and 8. Backwards, both terms are negative and the
    // quotient is again positive.
    int64_t span = (limit - v.position) / v.increment + 1;
    int32_t d = span < frames ? static_cast<int32_t>(span) : frames;
    if (d <= 0) {
      v.active = 0;
      return;
    }
    // A silent voice with no ramp pending skips the mixing but still moves on, so it is at the
    // right place when its volume returns. Zeroing the last output makes the next start fade from
    // silence.
    if (v.volume != 0 || v.ramp != 0) {
      mix_chunk(v, slot->data, out, d, surround);
    } else {
      v.last_left = v.last_right = 0;
      v.position += d * v.increment;
    }
    frames -= d;
    out += d * channels();
  }
}

void mix_portion(uint32_t frames) {
  std::memset(hq.mix, 0, frames * static_cast<uint32_t>(channels()) * sizeof(int32_t));
  const uint32_t rate = mixing_rate();
  for (int n = 0; n < hq.voice_count; ++n) {
    hq_voice &v = hq.voices[n];
    if (!hq.start_portion(v, rate, stereo())) continue;
    add_voice(v, hq.mix, static_cast<int32_t>(frames));
  }
}

template <class T> T clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<T>(v < lo ? lo : v > hi ? hi : v); }

// Every four mixed values of a channel make one output value.
template <uint32_t Ch, class Out, class Value>
void average(const int32_t *mix, uint32_t mixed_frames, Out *out, Value value) {
  const uint32_t values = mixed_frames / oversampling * Ch;
  for (uint32_t at = 0; at < values; ++at) {
    // Steps over interleaved channels: in stereo, at = 5 is the right value of output frame 2 and
    // reads entries 17, 19, 21 and 23.
    const int32_t *v = mix + (at / Ch) * oversampling * Ch + at % Ch;
    out[at] = value(v[0], v[Ch], v[2 * Ch], v[3 * Ch]);
  }
}

template <class Out, class Value> void average(const int32_t *mix, uint32_t mixed_frames, Out *out, Value value) {
  stereo() ? average<2>(mix, mixed_frames, out, value) : average<1>(mix, mixed_frames, out, value);
}

void convert(const int32_t *mix, uint32_t mixed_frames, uint8_t *out) {
  if (hq.output_mode & MODE_FLOAT) {
    average(mix, mixed_frames, reinterpret_cast<float *>(out), [](int32_t a, int32_t b, int32_t c, int32_t d) {
      auto one_value = [](int32_t x) {
        // Full scale in the mix buffer is 2^24. The four values are clipped one by one before
        // averaging, here and in the 8-bit branch.
        float y = static_cast<float>(x) * (1.0f / 16777216.0f);
        return y < -1.0f ? -1.0f : y > 1.0f ? 1.0f : y;
      };
      float sum = 0;
      sum += one_value(a);
      sum += one_value(b);
      sum += one_value(c);
      sum += one_value(d);
      return sum * 0.25f;
    });
  } else if (hq.output_mode & MODE_16BIT) {
    // Index 0 is the mono routine and 1 the stereo one. Its count is in output frames, unlike the
    // mixed frames taken by average.
    hq.steady->average16[channels() - 1](mix, mixed_frames / oversampling, reinterpret_cast<int16_t *>(out));
  } else {
    average(mix, mixed_frames, out, [](int32_t a, int32_t b, int32_t c, int32_t d) {
      auto one_value = [](int32_t x) { return clamp<int32_t>(x / 131072, -128, 127); };
      // Clamped values summing to 40 give 10, and adding 128 moves the result to unsigned 8-bit,
      // where 128 is silence.
      return static_cast<uint8_t>(((one_value(a) + one_value(b) + one_value(c) + one_value(d)) >> 2) + 128);
    });
  }
}

// Averages each value with the one before it in its channel: after silence, 100 and 200 become 50
// and 150. hq.smooth carries the last half over to the next portion, so portion borders leave no
// step.
void smooth_portion(int32_t *mix, uint32_t frames) {
  int ch = channels();
  for (uint32_t f = 0; f < frames; ++f)
    for (int c = 0; c < ch; ++c) {
      int32_t half = mix[f * ch + c] >> 1;
      mix[f * ch + c] = half + hq.smooth[c];
      hq.smooth[c] = half;
    }
}

void render(uint8_t *out, uint32_t output_frames) {
  uint32_t left = output_frames * oversampling;
  const uint32_t bytes_per_frame = frame_bytes();
  while (left > 0) {
    // tick_left survives between calls, so ticks keep their length whatever buffer sizes are asked
    // for. The player runs before the length is computed, so a tempo it sets applies to this very
    // tick.
    if (hq.tick_left == 0) {
      if ((hq.output_mode & MODE_SOFT_MUSIC) && md_player != nullptr) md_player();
      hq.tick_left = mixed_frames_per_tick();
    }
    uint32_t todo = hq.tick_left < left ? hq.tick_left : left;
    hq.tick_left -= todo;
    left -= todo;
    while (todo > 0) {
      uint32_t n = todo < hq.portion ? todo : hq.portion;
      mix_portion(n);
      // Noise reduction and reverb read the live globals, not output_mode, so they can be switched
      // during playback.
      if (md_mode & MODE_NOISE_REDUCTION) smooth_portion(hq.mix, n);
      if (md_reverb != 0 && hq.reverb.is_open()) {
        if (md_reverb > max_reverb) md_reverb = max_reverb;
        hq.reverb.run(hq.mix, n, channels(), 58 + 4 * md_reverb);
      }
      // The callback gets the mix after reverb and before clipping, at four frames per output
      // frame, so `n` counts mixed frames.
      if (vc_callback != nullptr) vc_callback(hq.mix, n);
      convert(hq.mix, n, out);
      out += n / oversampling * bytes_per_frame;
      todo -= n;
    }
  }
}

}  // namespace

void restart_high_quality_mixer(int song_voices) {
  hq.restart_voices(song_voices);
  // Makes the next render call the player at once instead of finishing the old tick.
  hq.tick_left = 0;
  hq.smooth[0] = hq.smooth[1] = 0;
  hq.reverb.clear();
}

}  // namespace tambour

using namespace tambour;

extern "C" {

int VC2_Init(void) {
  VC_SetupPointers();
  // Reached through an outdated table: VC_SetupPointers has just selected the standard mixer, so
  // its Init takes over.
  if (!(md_mode & MODE_HIGH_QUALITY)) return VC1_Init();
  bool table = hq.samples.open();
  if (hq.mix == nullptr) hq.mix = static_cast<int32_t *>(Tambour_calloc(mix_entries, sizeof(int32_t)));
  if (!table || hq.mix == nullptr) {
    Tambour_errno = TAMBOUR_ERR_INITIALIZING_MIXER;
    return 1;
  }
  // Set before the copy, so output_mode has the bit too.
  md_mode |= MODE_INTERPOLATE;
  hq.output_mode = md_mode;
  hq.steady = &pick_steady();
  return 0;
}

void VC2_Exit(void) {
  hq.release();
  hq.reverb.close();
  Tambour_free(hq.mix);
  // The null pointer makes VC2_WriteBytes give silence from here on and lets a later VC2_Init
  // allocate again.
  hq.mix = nullptr;
  VC_SetupPointers();
}

int VC2_SetNumVoices(void) {
  md_mode |= MODE_INTERPOLATE;
  return hq.set_voice_count();
}

uint32_t VC2_SampleSpace(int kind) { return VC1_SampleSpace(kind); }
uint32_t VC2_SampleLength(int kind, Tambour_Sample *s) { return VC1_SampleLength(kind, s); }

int VC2_PlayStart(void) {
  md_mode |= MODE_INTERPOLATE;
  if (!hq.reverb.open(mixing_rate())) return 1;
  hq.tick_left = 0;
  hq.smooth[0] = hq.smooth[1] = 0;
  // Either way 8192 values. Both sizes are multiples of four, so a portion holds whole output
  // frames.
  hq.portion = stereo() ? 4096 : 8192;
  return 0;
}

void VC2_PlayStop(void) { hq.reverb.close(); }

int16_t VC2_SampleLoad(Tambour_SampleLoader *l, int kind) { return hq.samples.load(l, kind); }
void VC2_SampleUnload(int16_t handle) { hq.samples.unload(handle); }

uint32_t VC2_SilenceBytes(void *buffer, uint32_t bytes) {
  uint32_t per_frame = frame_bytes();
  bytes -= bytes % per_frame;
  // Unsigned 8-bit output has its midpoint at 0x80; the other formats are silent at 0.
  std::memset(buffer, (hq.output_mode & (MODE_16BIT | MODE_FLOAT)) ? 0 : 0x80, bytes);
  return bytes;
}

uint32_t VC2_WriteBytes(void *buffer, uint32_t bytes) {
  // A portion of 0, as before the first VC2_PlayStart, would keep render's inner loop from ever
  // advancing, so it is answered with silence.
  if (hq.voice_count == 0 || hq.mix == nullptr || hq.portion == 0) return VC2_SilenceBytes(buffer, bytes);
  uint32_t frames = bytes / frame_bytes();
  render(static_cast<uint8_t *>(buffer), frames);
  return frames * frame_bytes();
}

void VC2_VoiceSetVolume(uint8_t n, uint16_t volume) { hq.set_volume(n, volume); }
uint16_t VC2_VoiceGetVolume(uint8_t n) { return hq.volume(n); }
void VC2_VoiceSetFrequency(uint8_t n, uint32_t rate) { hq.set_frequency(n, rate); }
uint32_t VC2_VoiceGetFrequency(uint8_t n) { return hq.frequency(n); }
void VC2_VoiceSetPanning(uint8_t n, uint32_t panning) { hq.set_panning(n, panning); }
uint32_t VC2_VoiceGetPanning(uint8_t n) { return hq.panning(n); }

void VC2_VoicePlay(uint8_t n, int16_t handle, uint32_t start, uint32_t size, uint32_t loop_start, uint32_t loop_end,
                   uint16_t flags) {
  hq.play(n, handle, start, size, loop_start, loop_end, flags);
}

void VC2_VoiceStop(uint8_t n) { hq.stop(n); }
int VC2_VoiceStopped(uint8_t n) { return hq.stopped(n); }
int32_t VC2_VoiceGetPosition(uint8_t n) { return hq.position(n); }
uint32_t VC2_VoiceRealVolume(uint8_t n) { return hq.real_volume(n); }

}  // extern "C"
