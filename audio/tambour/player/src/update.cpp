// The last step of a tick: envelopes, auto-vibrato, fade-out, and each song voice's volume, panning and
// frequency handed to the voice layer.
#include <cstdlib>

#include "core.h"
#include "envelope_view.h"
#include "player.h"

namespace tambour {
namespace {

// Needs at least one point: a count of 0 would wrap to 255, so the callers test for that first.
uint8_t last_point(const Tambour_EnvelopeState &e) { return static_cast<uint8_t>(e.point_count - 1); }

int16_t start_envelope(Tambour_EnvelopeState &e, uint8_t channel_flags, const envelope_view &src, uint8_t key_state) {
  e.flags = channel_flags;
  // Point counts come from files: keep every index inside the 32 points.
  e.point_count = src.points > TAMBOUR_ENVELOPE_POINTS ? TAMBOUR_ENVELOPE_POINTS : src.points;
  e.sustain_begin = src.sustain_start;
  e.sustain_end = src.sustain_end;
  e.loop_begin = src.loop_start;
  e.loop_end = src.loop_end;
  e.points = src.nodes;
  e.env_time = 0;
  e.point_a = 0;
  // With sustain on and the key down both indices start at point 0, which holds the first value
  // for a step; otherwise the first segment starts at once.
  e.point_b = (e.flags & ENVELOPE_SUSTAIN) && !(key_state & 1) ? 0 : 1;
  if (e.point_count == 0) return 0;
  // Two first points at the same position form a segment of no length, so the envelope starts from
  // the second.
  if (e.point_count >= 2 && e.points[0].position == e.points[1].position) {
    ++e.point_a;
    ++e.point_b;
  }
  if (e.point_a > last_point(e)) e.point_a = last_point(e);
  if (e.point_b > last_point(e)) e.point_b = last_point(e);
  return e.points[e.point_a].value;
}

// The indices are clamped to the last point, and the time is set to the chosen point's position so
// that the next step interpolates from there. Equal ends give a single point that holds its value.
void jump_to(Tambour_EnvelopeState &e, uint8_t begin, uint8_t end) {
  uint8_t last = last_point(e);
  e.point_a = begin > last ? last : begin;
  e.point_b = begin == end ? e.point_a : static_cast<uint16_t>(e.point_a + 1 > last ? last : e.point_a + 1);
  e.env_time = e.points[e.point_a].position;
}

// Returns the value for this tick, then moves the time on. The fallback is the caller's neutral
// value, used when there is no running envelope or no points.
int16_t step_envelope(Tambour_EnvelopeState &e, Tambour_NoteState &note, int16_t fallback) {
  if (!(e.flags & ENVELOPE_ON) || e.point_count == 0 || e.points == nullptr) return fallback;
  const bool key_on = !(note.key_state & 1);
  const bool sustain = (e.flags & ENVELOPE_SUSTAIN) && key_on;
  uint8_t last = last_point(e);
  // A sustain of one point freezes the time there while the key is down; after a key off the
  // envelope goes on from that point.
  if (sustain && e.sustain_begin == e.sustain_end && e.sustain_begin <= last &&
      e.env_time == e.points[e.sustain_begin].position)
    return e.points[e.sustain_begin].value;
  int16_t value;
  // Sustain comes before the loop, so the loop takes over once the key is released.
  if (sustain && e.point_a >= e.sustain_end) {
    jump_to(e, e.sustain_begin, e.sustain_end);
    value = e.points[e.point_a].value;
  } else if ((e.flags & ENVELOPE_LOOP) && e.point_a >= e.loop_end) {
    jump_to(e, e.loop_begin, e.loop_end);
    value = e.points[e.point_a].value;
  } else {
    const Tambour_EnvelopePoint &a = e.points[e.point_a], &b = e.points[e.point_b];
    if (e.point_a == e.point_b || a.position == b.position) {
      value = a.value;
    } else {
      // Linear between the two points: from 64 at position 0 to 0 at position 8, time 2 gives 64 -
      // 64 * 2 / 8 = 48.
      value = static_cast<int16_t>(a.value + (int32_t{b.value} - a.value) * (e.env_time - a.position) /
                                                 (int32_t{b.position} - a.position));
    }
  }
  if (e.env_time >= e.points[last].position) {
    // At its end such an envelope starts the fade-out, and if it ends on 0 the voice is stopped in
    // this same update.
    if (e.flags & ENVELOPE_IT_VOLUME) {
      note.key_state |= 2;
      if (value == 0) note.fade_volume = 0;
    }
  } else {
    ++e.env_time;
    // point_b stops at the last point, which keeps both indices inside the array.
    if (e.env_time >= e.points[e.point_b].position && e.point_b < last) {
      e.point_a = e.point_b;
      ++e.point_b;
    }
  }
  return value;
}

// One cycle is 256 positions. The sine table covers half of it and bit 7 flips the sign. Type 2
// falls from -1 to -64, jumps to 63 at position 128 and falls to 0; the default ramp is its
// mirror, rising from 0 to 63 and then from -64 to -1.
int32_t autovibrato_wave(uint8_t type, uint16_t pos) {
  bool negative = (pos & 0x80) != 0;
  switch (type) {
    case 0: return negative ? -autovibrato_sine[pos & 127] : autovibrato_sine[pos & 127];
    case 1: return negative ? -64 : 64;
    case 2: return 63 - (((pos + 128) & 255) >> 1);
    default: return (((pos + 128) & 255) >> 1) - 64;
  }
}

}  // namespace
}  // namespace tambour

using namespace tambour;

extern "C" void pt_UpdateVoices(Tambour_Module *m, int fade_limit) {
  m->audible_voices = 0;
  m->active_voices = 0;
  int voices = playing_voices(m);
  for (int n = 0; n < voices; ++n) {
    Tambour_Voice &v = m->voices[n];
    Tambour_NoteState &a = v.main;
    Tambour_Sample *s = a.sample;
    if (s == nullptr || s->length == 0) continue;
    const int8_t voice = static_cast<int8_t>(n);
    if (a.period < 40) a.period = 40;
    if (a.period > 50000) a.period = 50000;
    // Kicks 1 and 2 start the sample again, while the envelopes below restart on 1 and 4. So 2
    // replays the sample under running envelopes, and 4 restarts the envelopes over a running
    // sample.
    if (a.kick == 1 || a.kick == 2) {
      uint32_t start = a.start == -1 ? ((s->flags & SAMPLE_UST_LOOP) ? s->loop_start : 0)
                                     : static_cast<uint32_t>(a.start);
      Voice_Play_internal(voice, s, start);
      a.fade_volume = 32768;
      v.autovibrato_sweep = 0;
    }

    // Neutral values: with these the envelopes change neither volume, panning nor pitch.
    int32_t env_volume = 256, env_panning = 128, env_pitch = 32;
    Tambour_Instrument *in = a.instrument;
    if (in != nullptr && (a.kick == 1 || a.kick == 4)) {
      if (a.volume_env_flags & ENVELOPE_ON)
        env_volume = start_envelope(v.volume_env, a.volume_env_flags, volume_envelope(*in), a.key_state);
      if (a.panning_env_flags & ENVELOPE_ON)
        env_panning = start_envelope(v.panning_env, a.panning_env_flags, panning_envelope(*in), a.key_state);
      if (a.pitch_env_flags & ENVELOPE_ON)
        env_pitch = start_envelope(v.pitch_env, a.pitch_env_flags, pitch_envelope(*in), a.key_state);
      if (v.pitch_env.flags & ENVELOPE_ON) {
        uint32_t speed = v.owner != nullptr ? v.owner->base_speed : s->speed;
        // The note's period without the envelope, kept so that the pitch step below can work out
        // how far the envelope moves it.
        v.envelope_base_period = period_of(m->flags, static_cast<uint16_t>(a.note * 2), speed);
      }
    } else {
      if (a.volume_env_flags & ENVELOPE_ON) env_volume = step_envelope(v.volume_env, a, 256);
      if (a.panning_env_flags & ENVELOPE_ON) env_panning = step_envelope(v.panning_env, a, 128);
      if (a.pitch_env_flags & ENVELOPE_ON) env_pitch = step_envelope(v.pitch_env, a, 32);
    }
    if (a.kick == 1) a.kick_seen = 1;
    // A voice its channel has let go is no longer overwritten by pt_SetupVoices, so a kick left
    // set would restart it on the next tick.
    a.kick = 0;

    uint64_t t = uint64_t{a.fade_volume} * static_cast<uint32_t>(a.channel_volume < 0 ? 0 : a.channel_volume) *
                 static_cast<uint32_t>(a.out_volume < 0 ? 0 : a.out_volume);
    // Leaves out envelope and global volume; this is the loudness score() compares when a voice
    // has to be taken.
    v.total_volume = static_cast<uint32_t>(t >> 16);
    int64_t gv = m->global_volume < 0 ? 0 : m->global_volume;
    // Fade 32768, channel volume 64 and output volume 256 make t >> 14 equal 32768. Times envelope
    // 256 and global volume 128, shifted by 22, that gives 256, the top of the range.
    int64_t volume = (int64_t(t >> 14) * (env_volume < 0 ? 0 : env_volume) * gv) >> 22;
    volume = (volume * fade_limit) >> 7;
    if (m->position >= m->position_count) volume = 0;
    if (volume > 256) volume = 256;
    bool counted = false;
    // Going by owner_index also silences background notes of a muted channel. The voice keeps
    // running, so its sound comes back mid-note after unmuting.
    if (v.owner_index != -1 && v.owner_index < m->channel_count && m->channels[v.owner_index].muted) {
      Voice_SetVolume_internal(voice, 0);
    } else {
      Voice_SetVolume_internal(voice, static_cast<uint16_t>(volume));
      ++m->active_voices;
      if (volume != 0 && v.owned) {
        ++m->audible_voices;
        counted = true;
      }
    }

    if (a.panning == TAMBOUR_PAN_SURROUND) {
      Voice_SetPanning_internal(voice, TAMBOUR_PAN_SURROUND);
    } else if (m->panning_enabled && (v.panning_env.flags & ENVELOPE_ON)) {
      int32_t p = a.panning;
      // The swing narrows towards the edges: at the centre an envelope value of 160 moves the
      // panning by 32, at 192 by 32 * 64 / 128 = 16, and at 255 by nothing.
      p += (env_panning - 128) * (128 - std::abs(p - 128)) / 128;
      Voice_SetPanning_internal(voice, static_cast<uint32_t>(p < 0 ? 0 : (p > 255 ? 255 : p)));
    } else {
      Voice_SetPanning_internal(voice, static_cast<uint32_t>(a.panning < 0 ? 0 : a.panning));
    }

    int32_t period = a.period;
    int32_t depth = s->vibrato_depth;
    int32_t w = autovibrato_wave(s->vibrato_type, v.autovibrato_pos);
    if (a.period == 0 || depth == 0) w = 0;
    if (s->vibrato_flags & 1) {
      int32_t used;
      // Here the sweep grows in 1/256 steps of depth until its high byte reaches the full depth.
      if ((v.autovibrato_sweep >> 8) < depth) {
        v.autovibrato_sweep = static_cast<uint16_t>(v.autovibrato_sweep + s->vibrato_sweep);
        used = v.autovibrato_sweep;
      } else {
        used = depth * 256;
      }
      w = (w * used) >> 16;
      if (!(m->flags & MODULE_LINEAR)) w >>= 1;
      if (v.owned) period -= w;
    } else {
      int32_t used;
      if (!(a.key_state & 1)) {
        if (v.autovibrato_sweep < s->vibrato_sweep) {
          // In this form the sweep counts ticks: depth 8 at tick 5 of 20 gives 2. The comparison
          // before it also rules out a division by zero.
          used = depth * v.autovibrato_sweep / s->vibrato_sweep;
          ++v.autovibrato_sweep;
        } else {
          used = depth;
        }
      } else {
        // After a key off the sweep no longer grows, so a vibrato that had not reached full depth
        // is dropped.
        used = v.autovibrato_sweep >= s->vibrato_sweep ? depth : 0;
      }
      period -= (w * used) >> 8;
    }
    v.autovibrato_pos = static_cast<uint16_t>((v.autovibrato_pos + s->vibrato_rate) & 255);

    if ((a.pitch_env_flags & ENVELOPE_ON) && env_pitch != 32) {
      // 32 is the centre and one step is half a semitone, so 34 raises the note by a semitone. The
      // next line keeps the index from going below 0.
      int32_t d = env_pitch - 32;
      if (2 * a.note + d < 0) d = -2 * a.note;
      uint32_t speed = v.owner != nullptr ? v.owner->base_speed : s->speed;
      // Just the difference between the two periods is added, so slides and vibrato already in the
      // period are kept.
      int32_t p1 = int32_t{period_of(m->flags, static_cast<uint16_t>(2 * a.note + d), speed)} - v.envelope_base_period;
      int32_t moved = (period & 0xFFFF) + p1;
      // A shift that would leave the 16-bit period range is dropped and the key is released
      // instead.
      if ((p1 > 0 && moved > 0xFFFF) || (p1 < 0 && moved < 0)) {
        p1 = 0;
        a.key_state |= 1;
      }
      period += p1;
    }

    if (a.fade_volume == 0) {
      Voice_Stop_internal(voice);
      --m->active_voices;
      if (counted) --m->audible_voices;
    } else {
      Voice_SetFrequency_internal(voice, getfrequency(m->flags, static_cast<uint32_t>(period < 0 ? 0 : period)));
      // The subtraction stops at 0 so that the unsigned value can't wrap: 300 with a fadeout of
      // 512 becomes 0, and the next tick stops the voice.
      if (in != nullptr && (a.key_state & 2))
        a.fade_volume = static_cast<uint16_t>(a.fade_volume > in->fadeout ? a.fade_volume - in->fadeout : 0);
    }

    // The offset changes the tempo given to the mixer without altering m->tempo. Above 255 is let
    // through just for modules flagged for it.
    int32_t bpm = m->tempo + m->tempo_offset;
    if (bpm < 32) bpm = 32;
    if (bpm > 255 && !(m->flags & MODULE_HIGH_BPM)) bpm = 255;
    md_bpm = static_cast<uint16_t>(bpm);
  }
}
