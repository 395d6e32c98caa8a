// The standard software mixer: 16-bit samples in a table of slots, voices stepped with 11 fraction bits, mixed
// into an int32 buffer portion by portion with the player ticking between, then reverb, smoothing and
// conversion to the caller's 8-bit, 16-bit or float PCM.
#include <cstring>

#include "core.h"
#include "mixer.h"
#include "sample_store.h"
#include "steady.h"
#include "voice_front.h"

namespace tambour {
namespace {

constexpr uint32_t mix_entries = 8192 + 32;
constexpr uint32_t max_reverb = 15;

// Positions with 11 fraction bits, 64-frame ramps, half the volume each side for surround.
struct standard_voices {
  using voice = Tambour_MixVoice;
  static constexpr int position_bits = fraction_bits;
  static constexpr int32_t ramp_frames = 64;
  static int32_t surround_gain(int32_t volume) { return volume / 2; }
  static int64_t increment(uint32_t frequency, uint32_t rate) {
    return static_cast<uint32_t>(frequency << fraction_bits) / rate;
  }
  static void kicked(voice &) {}
};

// State shared by the mixing functions and the VC1_ calls. output_mode is copied from md_mode in
// VC1_Init, so the output format holds until the next start, while interpolation, surround and
// noise reduction are read from md_mode as portions are mixed. tick_left carries over between
// render calls.
struct standard_mixer : voice_front<standard_voices> {
  int32_t *mix = nullptr;
  uint16_t output_mode = 0;
  uint32_t tick_left = 0;
  uint32_t portion = 0;
  reverb_lines reverb;
  int32_t smooth[2] = {0, 0};  // half of each channel's last value
  const steady_set *steady = &portable_steady;
} vc;

bool stereo() { return (vc.output_mode & MODE_STEREO) != 0; }
int channels() { return stereo() ? 2 : 1; }

uint32_t frame_bytes() {
  uint32_t value = (vc.output_mode & MODE_FLOAT) ? 4 : (vc.output_mode & MODE_16BIT) ? 2 : 1;
  return value * static_cast<uint32_t>(channels());
}

// One voice over T frames from `out`: loops, ping-pong turns and ends, then the kernel for each stretch.
// The last position that plays (an empty sample's is -1), the loop's first and last: a piece may end with the
// voice on a limit, and the next piece plays it, as one piece over both would.
struct bounds {
  int64_t end, loop_start, loop_end;
};

enum class layout { mono, stereo, surround };

// Expects a stretch in which the voice crosses no limit, as add_voice cuts them, and leaves
// v.position after it. With interpolation, frames still ramping are mixed here one at a time; the
// rest go to the chosen steady set.
template <bool Interpolate, layout L>
void kernel(Tambour_MixVoice &v, const int16_t *data, int32_t *out, int32_t frames) {
  int64_t position = v.position;
  const int64_t step = v.increment;
  int32_t left = v.left_gain, right = v.right_gain;
  int32_t old_left = v.old_left_gain, old_right = v.old_right_gain;
  if constexpr (L == layout::surround) {
    // One gain, the larger side's (left when equal), added left and taken away right.
    if (!(left >= right)) {
      left = right;
      old_left = old_right;
    }
  }
  int32_t f = 0;
  if constexpr (Interpolate) {
    // Gains carry 6 extra bits during a ramp: from 100 to 200 with ramp 64, l is 12800 - 6400 =
    // 6400, a gain of 100; with ramp 1 it is 12700, about 198. Without interpolation the new gains
    // apply at once and v.ramp isn't touched.
    for (; f < frames && v.ramp > 0; ++f, --v.ramp, position += step) {
      int32_t s = value_at<true>(data, position);
      int32_t l = (left << 6) + (old_left - left) * v.ramp;
      if constexpr (L == layout::mono) {
        out[f] += (l * s) >> 6;
      } else if constexpr (L == layout::stereo) {
        int32_t r = (right << 6) + (old_right - right) * v.ramp;
        out[2 * f] += (l * s) >> 6;
        out[2 * f + 1] += (r * s) >> 6;
      } else {
        out[2 * f] += (l * s) >> 6;
        out[2 * f + 1] -= (l * s) >> 6;
      }
    }
  }
  if (f < frames) {
    constexpr int i = Interpolate ? 1 : 0;
    if constexpr (L == layout::mono) {
      vc.steady->mono[i](data, position, step, left, 0, out + f, frames - f);
    } else if constexpr (L == layout::stereo) {
      vc.steady->stereo[i](data, position, step, left, right, out + 2 * f, frames - f);
    } else if (Interpolate || v.left_gain >= v.right_gain) {
      // Steady kernels only add, so a negated gain does the taking away. The voice's own gains are
      // compared because left may already hold the right side's value. Without interpolation a
      // louder right side swaps which channel is subtracted.
      vc.steady->stereo[i](data, position, step, left, -left, out + 2 * f, frames - f);
    } else {
      vc.steady->stereo[i](data, position, step, -left, left, out + 2 * f, frames - f);
    }
    position += (frames - f) * step;
  }
  v.position = position;
}

// The modes are settled once per stretch, so the kernels' inner loops hold no mode tests.
void run_kernel(Tambour_MixVoice &v, const int16_t *data, int32_t *out, int32_t frames) {
  bool interpolate = (md_mode & MODE_INTERPOLATE) != 0;
  layout l = !stereo()                                                          ? layout::mono
             : (v.panning == TAMBOUR_PAN_SURROUND && (md_mode & MODE_SURROUND)) ? layout::surround
                                                                                : layout::stereo;
  switch (l) {
    case layout::mono:
      interpolate ? kernel<true, layout::mono>(v, data, out, frames)
                  : kernel<false, layout::mono>(v, data, out, frames);
      break;
    case layout::stereo:
      interpolate ? kernel<true, layout::stereo>(v, data, out, frames)
                  : kernel<false, layout::stereo>(v, data, out, frames);
      break;
    case layout::surround:
      interpolate ? kernel<true, layout::surround>(v, data, out, frames)
                  : kernel<false, layout::surround>(v, data, out, frames);
      break;
  }
}

void silence_voice(Tambour_MixVoice &v) {
  v.active = 0;
  v.position = 0;
}

// A round first brings the position inside its limits, then mixes as many frames as fit before the
// next limit, until the piece is full or the voice stops.
void add_voice(Tambour_MixVoice &v, int32_t *out, int32_t frames, const bounds &b) {
  const sample_slot *slot = vc.samples.find(v.handle);
  const int16_t *data = slot != nullptr ? slot->data : nullptr;
  if (data == nullptr) {
    silence_voice(v);
    return;
  }
  while (frames > 0) {
    bool looping = (v.flags & SAMPLE_LOOP) != 0;
    bool bidi = (v.flags & SAMPLE_BIDI) != 0;
    if (v.flags & SAMPLE_REVERSE) {
      if (looping && v.position < b.loop_start) {
        if (bidi) {
          v.position = 2 * b.loop_start - v.position;
          v.flags &= static_cast<uint16_t>(~SAMPLE_REVERSE);
          v.increment = -v.increment;
        } else {
          v.position = b.loop_end - (b.loop_start - v.position);
        }
      } else if (v.position < 0) {
        silence_voice(v);
        return;
      }
    } else if (looping && v.position > b.loop_end) {
      if (bidi) {
        v.flags |= SAMPLE_REVERSE;
        v.increment = -v.increment;
        v.position = 2 * b.loop_end - v.position;
      } else {
        v.position = b.loop_start + (v.position - b.loop_end);
      }
    } else if (v.position > b.end) {
      // Only active is cleared here, so the position stays past the end, whereas a voice running
      // backwards off the start is reset to 0.
      v.active = 0;
      return;
    }
    // A turn or wrap may still leave the position outside the loop when one frame steps over it; the next
    // round turns it again, each time by the loop's length.
    bool backwards = (v.flags & SAMPLE_REVERSE) != 0;
    int64_t limit = backwards ? (looping ? b.loop_start : 0) : (looping ? b.loop_end : b.end);
    if ((backwards ? v.position < limit : v.position > limit) && looping) continue;
    // A zero increment would divide by zero below, and a position outside the sample would make
    // the kernel read outside its values.
    if (v.increment == 0 || v.position < 0 || v.position > b.end) {
      v.active = 0;
      return;
    }
    // Counts the frame at the current position too: from 200000 to a limit of 204799 with
    // increment 1024, 4799 / 1024 + 1 = 5 frames, the last at 204096. Backwards, distance and
    // increment are both negative, so the count still comes out positive.
    int64_t span = (limit - v.position) / v.increment + 1;
    int32_t d = span < frames ? static_cast<int32_t>(span) : frames;
    if (d <= 0) {
      v.active = 0;
      return;
    }
    if (v.volume != 0) {
      run_kernel(v, data, out, d);
    } else {
      // A silent voice still moves on, so it resumes at the right place when its volume rises.
      v.position += d * v.increment;
    }
    frames -= d;
    out += d * channels();
  }
}

void mix_portion(int32_t *mix, uint32_t frames) {
  // Voices add into the buffer, so the last portion has to be wiped first.
  std::memset(mix, 0, frames * static_cast<uint32_t>(channels()) * sizeof(int32_t));
  const uint32_t rate = mixing_rate();
  for (int n = 0; n < vc.voice_count; ++n) {
    Tambour_MixVoice &v = vc.voices[n];
    if (!vc.start_portion(v, rate, stereo())) continue;
    bounds b;
    // A size of 100 gives 204799, the last fraction of value 99. A loop_end of 0 stays 0 instead
    // of becoming -1.
    b.end = (int64_t{v.size} << fraction_bits) - 1;
    b.loop_end = v.loop_end != 0 ? (int64_t{v.loop_end} << fraction_bits) - 1 : 0;
    b.loop_start = int64_t{v.loop_start} << fraction_bits;
    add_voice(v, mix, static_cast<int32_t>(frames), b);
  }
}

// A value becomes half of itself plus half of the one before: 8 then 4, from silence, give 4 and
// 6. vc.smooth carries the half over, so portion borders make no difference.
void smooth_portion(int32_t *mix, uint32_t frames) {
  int ch = channels();
  for (uint32_t f = 0; f < frames; ++f)
    for (int c = 0; c < ch; ++c) {
      int32_t half = mix[f * ch + c] >> 1;
      mix[f * ch + c] = half + vc.smooth[c];
      vc.smooth[c] = half;
    }
}

// The cap is written back to md_reverb. At 15 the feedback is 122 in stereo and 118 in mono, both
// under the 128 that run divides by, so echoes die away.
void reverb_portion(int32_t *mix, uint32_t frames) {
  if (md_reverb > max_reverb) md_reverb = max_reverb;
  vc.reverb.run(mix, frames, channels(), stereo() ? 92 + 2 * md_reverb : 58 + 4 * md_reverb);
}

template <class T> T clamp(int32_t v, int32_t lo, int32_t hi) { return static_cast<T>(v < lo ? lo : v > hi ? hi : v); }

// Full scale is 32768 x 512 = 16777216 in the mix: the shift by 5 and the factor 1 / 524288 make
// it 1.0, the shift by 9 makes it 32768, held to 32767, and the shift by 17 makes it 128, held to
// 127 and moved to 255 for unsigned bytes.
void convert_portion(const int32_t *mix, uint32_t values, uint8_t *out) {
  if (vc.output_mode & MODE_FLOAT) {
    auto *f = reinterpret_cast<float *>(out);
    for (uint32_t i = 0; i < values; ++i) {
      float x = static_cast<float>(mix[i] >> 5) * (1.0f / 524288.0f);
      f[i] = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
    }
  } else if (vc.output_mode & MODE_16BIT) {
    auto *s = reinterpret_cast<int16_t *>(out);
    for (uint32_t i = 0; i < values; ++i) s[i] = clamp<int16_t>(mix[i] >> 9, -32768, 32767);
  } else {
    for (uint32_t i = 0; i < values; ++i) out[i] = static_cast<uint8_t>(clamp<int32_t>(mix[i] >> 17, -128, 127) + 128);
  }
}

// Tick timing doesn't depend on the caller's buffer size: with 882 frames per tick (tempo 125 at
// 44100), a first call for 1000 frames plays 882, ticks, plays 118 and leaves 764 in tick_left.
// vc.portion must not be 0, or the inner loop would not end; VC1_WriteBytes checks that.
void render(uint8_t *out, uint32_t frames) {
  const uint32_t bytes_per_frame = frame_bytes();
  while (frames > 0) {
    if (vc.tick_left == 0) {
      // The player runs before the tick's length is worked out, so a tempo it sets counts from
      // this tick on.
      if ((vc.output_mode & MODE_SOFT_MUSIC) && md_player != nullptr) md_player();
      vc.tick_left = frames_per_tick();
    }
    uint32_t todo = vc.tick_left < frames ? vc.tick_left : frames;
    vc.tick_left -= todo;
    frames -= todo;
    while (todo > 0) {
      uint32_t n = todo < vc.portion ? todo : vc.portion;
      mix_portion(vc.mix, n);
      if (md_mode & MODE_NOISE_REDUCTION) smooth_portion(vc.mix, n);
      if (md_reverb != 0 && vc.reverb.is_open()) reverb_portion(vc.mix, n);
      if (vc_callback != nullptr) vc_callback(vc.mix, n);
      convert_portion(vc.mix, n * static_cast<uint32_t>(channels()), out);
      out += n * bytes_per_frame;
      todo -= n;
    }
  }
}

}  // namespace

void restart_standard_mixer(int song_voices) {
  vc.restart_voices(song_voices);
  vc.tick_left = 0;
  vc.smooth[0] = vc.smooth[1] = 0;
  vc.reverb.clear();
}

}  // namespace tambour

using namespace tambour;

extern "C" {

// In high-quality mode the start passes to VC2_Init before anything is allocated here. After a
// failure, whatever was allocated stays and a later call reuses it.
int VC1_Init(void) {
  VC_SetupPointers();
  if (md_mode & MODE_HIGH_QUALITY) return VC2_Init();
  bool table = vc.samples.open();
  if (vc.mix == nullptr) vc.mix = static_cast<int32_t *>(Tambour_calloc(mix_entries, sizeof(int32_t)));
  if (!table || vc.mix == nullptr) {
    Tambour_errno = TAMBOUR_ERR_INITIALIZING_MIXER;
    return 1;
  }
  vc.output_mode = md_mode;
  vc.steady = &pick_steady();
  return 0;
}

// Nulling mix makes a later VC1_Init allocate again and VC1_WriteBytes give silence meanwhile.
void VC1_Exit(void) {
  vc.release();
  Tambour_free(vc.mix);
  vc.reverb.close();
  vc.mix = nullptr;
  VC_SetupPointers();
}

int VC1_SetNumVoices(void) { return vc.set_voice_count(); }

uint32_t VC1_SampleSpace(int) { return 0; }

uint32_t VC1_SampleLength(int, Tambour_Sample *s) {
  if (s == nullptr) return 0;
  return ((s->flags & SAMPLE_16BIT) ? s->length * 2 : s->length) + 16;
}

int VC1_PlayStart(void) {
  if (!vc.reverb.open(mixing_rate())) return 1;
  vc.tick_left = 0;
  // Each output stream starts smoothing from silence, so that a render does not depend on the one before.
  vc.smooth[0] = vc.smooth[1] = 0;
  // 4096 stereo or 8192 mono frames both make 8192 values, which the mix buffer holds.
  vc.portion = stereo() ? 4096 : 8192;
  return 0;
}

void VC1_PlayStop(void) { vc.reverb.close(); }

int16_t VC1_SampleLoad(Tambour_SampleLoader *l, int kind) { return vc.samples.load(l, kind); }

void VC1_SampleUnload(int16_t handle) { vc.samples.unload(handle); }

// Rounds down to whole frames, 1023 bytes of 16-bit stereo to 1020. Unsigned 8-bit silence is the
// middle value 0x80; for the other formats it is 0.
uint32_t VC1_SilenceBytes(void *buffer, uint32_t bytes) {
  uint32_t per_frame = frame_bytes();
  bytes -= bytes % per_frame;
  std::memset(buffer, (vc.output_mode & (MODE_16BIT | MODE_FLOAT)) ? 0 : 0x80, bytes);
  return bytes;
}

uint32_t VC1_WriteBytes(void *buffer, uint32_t bytes) {
  // Without voices, a buffer from VC1_Init or a portion size from VC1_PlayStart, render can't run,
  // so the caller gets silence.
  if (vc.voice_count == 0 || vc.mix == nullptr || vc.portion == 0) return VC1_SilenceBytes(buffer, bytes);
  uint32_t frames = bytes / frame_bytes();
  render(static_cast<uint8_t *>(buffer), frames);
  return frames * frame_bytes();
}

void VC1_VoiceSetVolume(uint8_t n, uint16_t volume) { vc.set_volume(n, volume); }
uint16_t VC1_VoiceGetVolume(uint8_t n) { return vc.volume(n); }
void VC1_VoiceSetFrequency(uint8_t n, uint32_t rate) { vc.set_frequency(n, rate); }
uint32_t VC1_VoiceGetFrequency(uint8_t n) { return vc.frequency(n); }
void VC1_VoiceSetPanning(uint8_t n, uint32_t panning) { vc.set_panning(n, panning); }
uint32_t VC1_VoiceGetPanning(uint8_t n) { return vc.panning(n); }

void VC1_VoicePlay(uint8_t n, int16_t handle, uint32_t start, uint32_t size, uint32_t loop_start, uint32_t loop_end,
                   uint16_t flags) {
  vc.play(n, handle, start, size, loop_start, loop_end, flags);
}

void VC1_VoiceStop(uint8_t n) { vc.stop(n); }
int VC1_VoiceStopped(uint8_t n) { return vc.stopped(n); }
int32_t VC1_VoiceGetPosition(uint8_t n) { return vc.position(n); }
uint32_t VC1_VoiceRealVolume(uint8_t n) { return vc.real_volume(n); }

}  // extern "C"
