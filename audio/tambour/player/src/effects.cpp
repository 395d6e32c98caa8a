// The effect handlers, one per UNI opcode: each reads its own operands and changes the channel, the module's
// playing state or, for a few commands, the channel's voice.
#include "core.h"
#include "player.h"

namespace tambour {
namespace {

using C = Tambour_Channel;
using M = Tambour_Module;

constexpr uint16_t end_marker = 0xFFFF;

int16_t clamp_volume(int32_t v) { return static_cast<int16_t>(v < 0 ? 0 : (v > 64 ? 64 : v)); }
// The sum is formed in 32 bits and then limited to 0 to 64, so a large slide stops at an end
// instead of wrapping.
void add_volume(C *ch, int32_t delta) { ch->base_volume = clamp_volume(ch->base_volume + delta); }
uint8_t hi(uint8_t v) { return v >> 4; }
uint8_t lo(uint8_t v) { return v & 0x0F; }
// A zero parameter takes the stored one; a non-zero one is stored.
uint8_t remembered(uint8_t &memory, uint8_t parameter) {
  if (parameter != 0) memory = parameter;
  return memory;
}
// During a pattern delay the same row runs again. Commands that must act once per visit ask this
// first.
bool delay_running(const M *m) { return m->pattern_delay_count != 0; }

// Gives a strength of 0 to 255; callers take the direction from the sign of pos. Each half of the
// cycle has 32 steps of four positions, so 64 is step 16 and -128 is step 0 again.
int32_t waveform(uint8_t wave, int8_t pos, bool it_order) {
  uint8_t q = static_cast<uint8_t>((static_cast<uint8_t>(pos) >> 2) & 31);
  bool negative = pos < 0;
  if (it_order && (wave == 1 || wave == 2)) wave = wave == 1 ? 2 : 1;  // IT: 1 square, 2 ramp
  switch (wave & 3) {
    case 0: return vibrato_sine[q];
    // The ramp rises from 0 to 248 in the positive half and falls from 255 to 7 in the negative
    // one. Subtracted there, it makes one continuous saw.
    case 1: return negative ? 255 - q * 8 : q * 8;
    case 2: return 255;
    default: return random_below(256);
  }
}

// The offset goes into main.period only. base_period stays put, so a vibrato swings around the
// note without drifting, and own_period marks that the handler chose the period itself.
void set_period_with_offset(C *ch, int32_t v, bool negative) {
  int32_t p = negative ? ch->base_period - v : ch->base_period + v;
  ch->main.period = static_cast<uint16_t>(p < 0 ? 0 : p);
  ch->own_period = 1;
}

void pt_tone_slide(uint16_t tick, C *ch) {
  if (ch->main.fade_volume == 0) {
    ch->main.kick = ch->main.kick == 1 ? 1 : 2;
  } else {
    ch->main.kick = ch->main.kick == 1 ? 4 : 0;
  }
  // The first tick only takes over the current period; sliding begins with the second.
  if (tick == 0) {
    ch->base_period = ch->main.period;
  } else {
    int32_t d = int32_t{ch->main.period} - ch->target_period;
    // The last step lands on the target instead of passing it. From 400 towards 430 at speed 20,
    // one tick gives 420; then the speed exceeds the remaining 10 and the period becomes 430.
    if (d == 0 || ch->porta_speed > (d < 0 ? -d : d)) {
      ch->main.period = ch->base_period = ch->target_period;
    } else {
      int32_t step = d > 0 ? -int32_t{ch->porta_speed} : ch->porta_speed;
      ch->main.period = ch->base_period = static_cast<uint16_t>(ch->main.period + step);
    }
  }
  ch->own_period = 1;
}

// A zero parameter keeps the stored speed. Nothing slides until the channel has had a note and a
// period.
void it_tone_slide(uint16_t tick, C *ch, uint8_t parameter) {
  if (parameter != 0) ch->porta_speed = parameter;
  if (ch->previous_note == 0 || ch->main.period == 0) return;
  if (tick == 0 && ch->new_sample_period != 0) {
    ch->main.kick = 1;
    ch->main.start = -1;
  } else {
    ch->main.kick = ch->main.kick == 1 ? 4 : 0;
  }
  if (tick == 0) {
    ch->base_period = ch->main.period;
  } else {
    // This slide stores the plain parameter and scales it here, while pt_3 stores it already
    // multiplied by 4.
    int32_t speed = int32_t{ch->porta_speed} * 4;
    int32_t d = int32_t{ch->main.period} - ch->target_period;
    if (d == 0 || speed > (d < 0 ? -d : d)) {
      ch->main.period = ch->base_period = ch->target_period;
    } else {
      ch->main.period = ch->base_period = static_cast<uint16_t>(ch->main.period + (d > 0 ? -speed : speed));
    }
  }
  ch->own_period = 1;
}

void pt_vibrato(uint16_t tick, C *ch) {
  if (tick == 0) return;
  // At full depth 15 and strength 255 this is 3825 >> 7 = 29, times 4 = 116 period units.
  int32_t v = (waveform(ch->wave_control & 3, ch->vibrato_pos, false) * ch->vibrato_depth) >> 7 << 2;
  set_period_with_offset(ch, v, ch->vibrato_pos < 0);
  ch->vibrato_pos = static_cast<int8_t>(ch->vibrato_pos + ch->vibrato_speed);
}

// shift_back sets the size: at depth 15 and strength 255, 3825 >> 8 is 14, which a shift of 2
// makes 56 and a shift of 0 leaves as the fine form. Unlike pt_vibrato it also moves on the first
// tick.
void it_vibrato(C *ch, int shift_back) {
  int32_t v = (waveform(ch->wave_control & 3, ch->vibrato_pos, true) * ch->vibrato_depth) >> 8 << shift_back;
  set_period_with_offset(ch, v, ch->vibrato_pos < 0);
  ch->vibrato_pos = static_cast<int8_t>(ch->vibrato_pos + ch->vibrato_speed);
}

// Each nibble is kept separately when zero. 0x84 sets depth 4 and speed 32, so the 256 positions
// of a cycle pass in 8 ticks.
void vibrato_settings(C *ch, uint8_t parameter) {
  if (lo(parameter)) ch->vibrato_depth = lo(parameter);
  if (hi(parameter)) ch->vibrato_speed = static_cast<uint8_t>(hi(parameter) * 4);
}

void tremolo_settings(C *ch, uint8_t parameter) {
  if (lo(parameter)) ch->tremolo_depth = lo(parameter);
  if (hi(parameter)) ch->tremolo_speed = static_cast<uint8_t>(hi(parameter) * 4);
}

void pt_volume_slide(uint16_t tick, C *ch, uint8_t parameter) {
  if (tick == 0) return;
  // The low nibble wins if both are set: 0x23 lowers the volume by 3.
  if (lo(parameter)) {
    add_volume(ch, -lo(parameter));
  } else {
    add_volume(ch, hi(parameter));
  }
}

// Scream Tracker pitch slides: direction +1 slides down (the period grows), -1 up.
void s3m_pitch_slide(uint16_t tick, C *ch, uint8_t parameter, int direction) {
  if (parameter != 0) ch->slide_memory = parameter;
  uint8_t p = static_cast<uint8_t>(ch->slide_memory);
  int32_t change = 0;
  // The high nibble chooses the kind: 0xF3 moves 12 once on the first tick, 0xE3 moves 3 once, and
  // 0x13 moves 76 on every later tick.
  if (hi(p) == 0xF) {
    if (tick == 0) change = lo(p) * 4;
  } else if (hi(p) == 0xE) {
    if (tick == 0) change = lo(p);
  } else if (tick != 0) {
    change = p * 4;
  }
  int32_t period = ch->base_period + direction * change;
  ch->base_period = static_cast<uint16_t>(period < 0 ? 0 : period);
}

// Styles differ in the order of the steps. For 0x47 on note 48, style 0 plays 48, 52, 55; style 3
// plays 44, 48, 55; style 4 plays 48, 55, 48, 44. Style 5 is 48, 44, 55 and then 48 again. Other
// styles keep the plain note.
void arpeggio(uint16_t tick, C *ch, M *m, uint8_t style) {
  uint8_t memory = ch->arpeggio_memory;
  if (memory == 0) return;
  int32_t x = hi(memory), y = lo(memory), n = ch->main.note;
  switch (style) {
    case 0: n += tick % 3 == 1 ? x : (tick % 3 == 2 ? y : 0); break;
    case 3: n += tick % 3 == 0 ? -x : (tick % 3 == 2 ? y : 0); break;
    case 4: n += tick % 4 == 1 ? y : (tick % 4 == 3 ? -x : 0); break;
    case 5:
      if (tick != 0) n += tick % 3 == 1 ? -x : (tick % 3 == 2 ? y : 0);
      break;
    default: break;
  }
  if (n < 0) n = 0;
  // period_of counts in half notes, hence the doubled note number.
  ch->main.period = period_of(m->flags, static_cast<uint16_t>(2 * n), ch->base_speed);
  ch->own_period = 1;
}

// A start beyond the sample goes to the loop start if the sample loops, and otherwise to its end,
// where nothing is left to play. A negative start is left as it is.
void limit_start(C *ch) {
  Tambour_Sample *s = ch->main.sample;
  if (s != nullptr && ch->main.start >= 0 && static_cast<uint32_t>(ch->main.start) > s->length)
    ch->main.start = static_cast<int32_t>((s->flags & (SAMPLE_LOOP | SAMPLE_BIDI)) ? s->loop_start : s->length);
}

void set_start_from_offsets(C *ch) {
  // A high offset takes the place of the low one; the two are not added.
  ch->main.start = static_cast<int32_t>(ch->high_offset != 0 ? ch->high_offset : ch->offset_memory);
  limit_start(ch);
}

// The module's copy is changed too, and it_y swings around that copy. Panning slides and the
// volume column change only the channel.
void set_panning(C *ch, M *m, int channel, int32_t panning) {
  ch->main.panning = static_cast<int16_t>(panning);
  m->channel_panning[channel] = static_cast<uint16_t>(panning);
}

bool last_position(const M *m) { return m->position == m->position_count - 1; }

// Like jumps and breaks, a loop acts once per visit of its row: run again on every repeat of a pattern delay,
// its count would start over and the loop never end.
void pattern_loop(uint16_t tick, C *ch, M *m, uint8_t x) {
  if (tick != 0 || delay_running(m)) return;
  if (x == 0) {
    // The row before the start is kept, because the player steps on one row after the jump. A
    // start on row 0 gives -1, and -2 means that no start is set.
    ch->loop_row = static_cast<int16_t>(m->row - 1);
    return;
  }
  if (ch->loop_count != 0) {
    --ch->loop_count;
  } else {
    // With x = 2 the first visit sets 2 and jumps, the second leaves 1 and jumps, and the third
    // reaches 0 and goes on, so the passage plays three times.
    ch->loop_count = x;
  }
  if (ch->loop_count != 0) {
    // Without a start the loop repeats its own row.
    if (ch->loop_row == -2) ch->loop_row = static_cast<int16_t>(m->row - 1);
    if (ch->loop_row == -1) {
      // The unsigned row cannot hold -1, so a flag asks for row 0 itself.
      m->repeat_row_zero = 1;
      m->row = 0;
    } else {
      m->row = static_cast<uint16_t>(ch->loop_row);
    }
  } else {
    ch->loop_row = -2;
  }
}

void retrigger(uint16_t tick, uint16_t flags, C *ch, uint8_t x) {
  // The first tick counts only for a zero parameter in modules with the FT2 quirks flag; later
  // ticks need a non-zero one.
  bool run = tick == 0 ? ((flags & MODULE_FT2_QUIRKS) && x == 0) : x != 0;
  if (!run) return;
  // Counting starts at 0, so x = 3 kicks on ticks 1, 4 and 7. A channel without a period keeps
  // counting but is not kicked.
  if (ch->retrig_count == 0) {
    if (ch->main.period != 0) ch->main.kick = 1;
    ch->retrig_count = static_cast<int8_t>(x);
  }
  ch->retrig_count = static_cast<int8_t>(ch->retrig_count - 1);
}

// Set on the first tick and counted down on the others: x = 3 reaches 0 on tick 3.
void note_delay(uint16_t tick, C *ch, uint8_t x) {
  if (tick == 0) {
    ch->main.note_delay = x;
  } else if (ch->main.note_delay != 0) {
    --ch->main.note_delay;
  }
}

void extended(uint16_t tick, uint16_t flags, C *ch, M *m, int channel, uint8_t command, uint8_t x) {
  switch (command) {
    case 0x1:
      if (tick == 0 && ch->main.period != 0) ch->base_period = static_cast<uint16_t>(ch->base_period - x * 4);
      break;
    case 0x2:
      if (tick == 0 && ch->main.period != 0) ch->base_period = static_cast<uint16_t>(ch->base_period + x * 4);
      break;
    // One byte holds both waveforms, vibrato in the low nibble and tremolo in the high one, so
    // each command keeps the other half.
    case 0x4: ch->wave_control = static_cast<uint8_t>((ch->wave_control & 0xF0) | x); break;
    case 0x5:
      if (ch->main.period != 0) {
        // Modules with XM periods take the fine tune as an offset around 128, the others look up a
        // rate. The period is recomputed so the change is heard on the note already playing.
        ch->base_speed = (flags & MODULE_XM_PERIODS) ? x + 128u : finetune[x];
        ch->base_period = period_of(flags, static_cast<uint16_t>(ch->main.note * 2), ch->base_speed);
      }
      break;
    case 0x6: pattern_loop(tick, ch, m, x); break;
    case 0x7: ch->wave_control = static_cast<uint8_t>((ch->wave_control & 0x0F) | x << 4); break;
    case 0x8:
      // The scale has two parts so that 8 gives the exact middle, 128, and 15 gives the full
      // right, 255.
      if (m->panning_enabled) set_panning(ch, m, channel, x <= 8 ? x * 16 : x * 17);
      break;
    case 0x9: retrigger(tick, flags, ch, x); break;
    case 0xA:
      if (tick == 0) add_volume(ch, x);
      break;
    case 0xB:
      if (tick == 0) add_volume(ch, -x);
      break;
    case 0xC:
      if (tick >= x) ch->base_volume = 0;
      break;
    case 0xD: note_delay(tick, ch, x); break;
    case 0xE:
      // One is added because 0 means no request. Asking again during the delay is ruled out, since
      // the delay would otherwise renew itself.
      if (tick == 0 && !delay_running(m)) m->pattern_delay_request = static_cast<uint8_t>(x + 1);
      break;
    default: break;
  }
}

void envelope_switch(uint8_t &flags, bool on) {
  flags = static_cast<uint8_t>(on ? flags | ENVELOPE_ON : flags & ~ENVELOPE_ON);
}

// ---- the handlers ----

#define HANDLER(name) int name(uint16_t tick, uint16_t flags, C *ch, M *m, int channel)
// Lets a handler leave some of its five parameters unused without compiler warnings.
#define UNUSED (void)tick, (void)flags, (void)ch, (void)m, (void)channel

// Every handler reads all its operands before it may return, even on ticks where it does nothing:
// the reader goes on from there, and an operand left behind would be taken for an opcode.
HANDLER(pt_0) {
  UNUSED;
  uint8_t p = UniGetByte();
  // A zero parameter clears the arpeggio, unless the module's flag says that it repeats the last
  // one.
  if (tick == 0 && (p != 0 || !(flags & MODULE_ARP_MEMORY))) ch->arpeggio_memory = p;
  if (ch->main.period != 0) arpeggio(tick, ch, m, 0);
  return 0;
}
HANDLER(pt_1) {
  UNUSED;
  uint8_t p = UniGetByte();
  // Stored already multiplied by 4 and shared with pt_2, so a zero parameter repeats the last
  // slide amount of either direction.
  if (tick == 0 && p != 0) ch->slide_memory = static_cast<uint16_t>(p * 4);
  if (tick != 0 && ch->main.period != 0) ch->base_period = static_cast<uint16_t>(ch->base_period - ch->slide_memory);
  return 0;
}
HANDLER(pt_2) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0 && p != 0) ch->slide_memory = static_cast<uint16_t>(p * 4);
  if (tick != 0 && ch->main.period != 0) ch->base_period = static_cast<uint16_t>(ch->base_period + ch->slide_memory);
  return 0;
}
HANDLER(pt_3) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0 && p != 0) ch->porta_speed = static_cast<uint16_t>(p * 4);
  if (ch->main.period != 0) pt_tone_slide(tick, ch);
  return 0;
}
HANDLER(pt_4) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) vibrato_settings(ch, p);
  if (ch->main.period != 0) pt_vibrato(tick, ch);
  return 0;
}
// The parameter belongs to the volume slide; the tone slide goes on with the speed and target set
// earlier. pt_6 does the same for the vibrato.
HANDLER(pt_5) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (ch->main.period != 0) pt_tone_slide(tick, ch);
  pt_volume_slide(tick, ch, p);
  return 0;
}
HANDLER(pt_6) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (ch->main.period != 0) pt_vibrato(tick, ch);
  pt_volume_slide(tick, ch, p);
  return 0;
}
// Changes the sounding volume around base_volume, which stays as it was. At depth 15 and strength
// 255, shift 6 swings by 59 and shift 7 by 29. The position rests on the first tick.
void tremolo(uint16_t tick, C *ch, int shift) {
  int32_t t = (waveform(static_cast<uint8_t>((ch->wave_control >> 4) & 3), ch->tremolo_pos, false) *
               ch->tremolo_depth) >>
              shift;
  ch->volume = ch->tremolo_pos < 0 ? clamp_volume(ch->base_volume - t) : clamp_volume(ch->base_volume + t);
  ch->own_volume = 1;
  if (tick != 0) ch->tremolo_pos = static_cast<int8_t>(ch->tremolo_pos + ch->tremolo_speed);
}
HANDLER(pt_7) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) tremolo_settings(ch, p);
  if (ch->main.period != 0) tremolo(tick, ch, 6);
  return 0;
}
HANDLER(pt_8) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (m->panning_enabled) set_panning(ch, m, channel, p);
  return 0;
}
HANDLER(pt_9) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) {
    // The parameter counts blocks of 256 sample frames: 0x12 starts at 4608. Zero repeats the last
    // offset.
    if (p != 0) ch->offset_memory = static_cast<uint16_t>(p << 8);
    set_start_from_offsets(ch);
  }
  return 0;
}
HANDLER(pt_a) {
  UNUSED;
  pt_volume_slide(tick, ch, UniGetByte());
  return 0;
}
HANDLER(pt_b) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick != 0 || delay_running(m)) return 0;
  // A jump to the very row being played is ignored.
  if (p == m->position && m->break_row == m->row) return 0;
  // Without backward jumps a jump that stays on its position moves on too: such a song would never end.
  if (!m->allow_backward_jumps && m->break_row == 0 && (p <= m->position || last_position(m))) {
    m->jump_pending = 3;
    return 0;
  }
  // Jumping away from the last position begins the song again, so the global volume goes back to
  // its initial value.
  if (last_position(m)) m->global_volume = m->initial_volume > 128 ? 128 : m->initial_volume;
  m->position = static_cast<int16_t>(p);
  m->jump_pending = 2;
  m->row = 0;
  return 0;
}
HANDLER(pt_c) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick != 0) return 0;
  // 255 silences the channel and forgets its note, so that nothing is brought back by a later
  // volume.
  if (p == 255) {
    ch->played_note = 0;
    ch->base_volume = 0;
    ch->volume = 0;
  } else {
    ch->base_volume = p > 64 ? 64 : p;
  }
  return 0;
}
HANDLER(pt_d) {
  UNUSED;
  uint16_t r = UniGetByte();
  if (tick != 0 || delay_running(m)) return 0;
  // The position is checked before it is used as an index; end markers and numbers beyond the
  // pattern count have no row count to limit the break with.
  bool at_pattern = m->position >= 0 && m->position < m->position_count && m->positions[m->position] != end_marker &&
                    m->positions[m->position] < m->pattern_count;
  if (at_pattern) {
    uint16_t rows = m->pattern_rows[m->positions[m->position]];
    if (r > rows) r = rows;
  }
  m->break_row = r;
  // If a jump is already pending in this row, its target stands and the break only supplies the
  // row to enter at.
  if (m->jump_pending != 0) return 0;
  // A break on the last position restarts the song only where backward jumps are allowed: without them the
  // song ends, as a caller playing it once expects.
  if (last_position(m) && r != 0 && m->allow_backward_jumps) {
    m->position = 0;
    m->jump_pending = 2;
  } else {
    m->jump_pending = 3;
  }
  return 0;
}
HANDLER(pt_e) {
  UNUSED;
  uint8_t p = UniGetByte();
  extended(tick, flags, ch, m, channel, hi(p), lo(p));
  return 0;
}
HANDLER(pt_f) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick != 0 || delay_running(m)) return 0;
  // With a threshold of 32, 0x20 sets tempo 32 and 0x1F sets speed 31. When extended_speed is off,
  // larger values are speeds as well and are cut to 31.
  if (m->extended_speed && p >= m->tempo_threshold) {
    m->tempo = p;
  } else if (p != 0) {
    uint16_t top = m->tempo_threshold > 0 ? static_cast<uint16_t>(m->tempo_threshold - 1) : 1;
    m->speed = p < top ? p : top;
    if (m->speed == 0) m->speed = 1;
    m->tick = 0;
  }
  return 0;
}
HANDLER(s3m_a) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick != 0 || delay_running(m)) return 0;
  // Values above 128 lose the top bit's worth: 130 means speed 2.
  if (p > 128) p = static_cast<uint8_t>(p - 128);
  if (p != 0) {
    m->speed = p;
    m->tick = 0;
  }
  return 0;
}
HANDLER(s3m_d) {
  UNUSED;
  return s3m_volume_slide(tick, flags, ch, UniGetByte());
}
HANDLER(s3m_e) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (ch->main.period != 0) s3m_pitch_slide(tick, ch, p, +1);
  return 0;
}
HANDLER(s3m_f) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (ch->main.period != 0) s3m_pitch_slide(tick, ch, p, -1);
  return 0;
}
void tremor(C *ch, uint8_t on, uint8_t off) {
  uint32_t cycle = uint32_t{on} + off;
  if (cycle == 0) return;
  // Reduced before use, because a new parameter may have made the cycle shorter. With 2 on and 1
  // off, counts 0 and 1 sound and 2 is silent.
  ch->tremor_counter = static_cast<uint8_t>(ch->tremor_counter % cycle);
  ch->volume = ch->tremor_counter < on ? ch->base_volume : 0;
  ch->own_volume = 1;
  ++ch->tremor_counter;
}
HANDLER(s3m_i) {
  UNUSED;
  uint8_t p = remembered(ch->tremor_memory, UniGetByte());
  if (p == 0 || tick == 0) return 0;
  // Here each nibble means one tick more than it says: 0x21 is 3 on and 2 off. it_i takes the
  // nibbles as they are.
  tremor(ch, static_cast<uint8_t>(hi(p) + 1), static_cast<uint8_t>(lo(p) + 1));
  return 0;
}
HANDLER(s3m_q) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (ch->main.period == 0) return 0;
  // Both halves are stored together, so a new speed with a zero slide also ends the earlier volume
  // change.
  if (p != 0) {
    ch->retrig_slide_memory = hi(p);
    ch->retrig_speed_memory = lo(p);
  }
  if (ch->retrig_speed_memory == 0) return 0;
  if (ch->retrig_count == 0) {
    if (ch->main.kick != 1) ch->main.kick = 2;
    ch->retrig_count = static_cast<int8_t>(ch->retrig_speed_memory);
    if (tick != 0 || (flags & MODULE_S3M_SLIDES)) {
      int32_t v = ch->base_volume;
      // Values 1 to 5 take away 1, 2, 4, 8 or 16, and 9 to 13 add the same amounts; 0 and 8 change
      // nothing. Value 14 turns 48 into 72, which is then limited to 64.
      switch (ch->retrig_slide_memory) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: v -= 1 << (ch->retrig_slide_memory - 1); break;
        case 6: v = v * 2 / 3; break;
        case 7: v /= 2; break;
        case 9:
        case 10:
        case 11:
        case 12:
        case 13: v += 1 << (ch->retrig_slide_memory - 9); break;
        case 14: v = v * 3 / 2; break;
        case 15: v *= 2; break;
        default: break;
      }
      ch->base_volume = clamp_volume(v);
    }
  }
  ch->retrig_count = static_cast<int8_t>(ch->retrig_count - 1);
  return 0;
}
HANDLER(s3m_r) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) tremolo_settings(ch, p);
  tremolo(tick, ch, 7);
  return 0;
}
HANDLER(s3m_t) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0 && !delay_running(m)) m->tempo = p < 32 ? 32 : p;
  return 0;
}
HANDLER(s3m_u) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) {
    vibrato_settings(ch, p);
    return 0;
  }
  if (ch->main.period != 0) {
    // The fine vibrato: 3825 >> 8 is 14 at full depth, against 116 in pt_vibrato.
    int32_t v = (waveform(ch->wave_control & 3, ch->vibrato_pos, false) * ch->vibrato_depth) >> 8;
    set_period_with_offset(ch, v, ch->vibrato_pos < 0);
    ch->vibrato_pos = static_cast<int8_t>(ch->vibrato_pos + ch->vibrato_speed);
  }
  return 0;
}
HANDLER(keyoff) {
  UNUSED;
  key_off(ch->main, ch->main.volume_env_flags);
  return 0;
}
HANDLER(keyfade) {
  UNUSED;
  uint8_t p = UniGetByte();
  // The second test makes the fade happen by the row's last tick even when the parameter is larger
  // than the speed.
  if (tick >= p || tick == m->speed - 1) {
    ch->main.key_state = 3;
    // With no volume envelope to play out, the note ends at once.
    if (!(ch->main.volume_env_flags & ENVELOPE_ON)) ch->main.fade_volume = 0;
  }
  return 0;
}
HANDLER(volcolumn) {
  UNUSED;
  uint8_t kind = UniGetByte(), data = UniGetByte();
  // Only a pair of zeros recalls the last command; a volume of 0 comes with its own kind and is
  // obeyed.
  if (kind == 0 && data == 0) {
    kind = ch->volcol_effect_memory;
    data = ch->volcol_data_memory;
  } else {
    ch->volcol_effect_memory = kind;
    ch->volcol_data_memory = data;
  }
  switch (kind) {
    case VOLCOL_VOLUME:
      if (tick == 0) ch->base_volume = data > 64 ? 64 : data;
      break;
    case VOLCOL_PANNING:
      if (m->panning_enabled) ch->main.panning = data;
      break;
    case VOLCOL_VOLSLIDE: return s3m_volume_slide(tick, flags, ch, data);
    case VOLCOL_PITCH_DOWN:
      if (ch->main.period != 0) s3m_pitch_slide(tick, ch, data, +1);
      break;
    case VOLCOL_PITCH_UP:
      if (ch->main.period != 0) s3m_pitch_slide(tick, ch, data, -1);
      break;
    case VOLCOL_PORTAMENTO: it_tone_slide(tick, ch, data); break;
    case VOLCOL_VIBRATO:
      if (tick == 0) vibrato_settings(ch, data);
      if (ch->main.period != 0) it_vibrato(ch, 2);
      break;
    default: break;
  }
  return 0;
}
HANDLER(xm_6) {
  UNUSED;
  uint8_t p = remembered(ch->volume_slide_memory, UniGetByte());
  if (ch->main.period != 0) pt_vibrato(tick, ch);
  // The high nibble wins here, the reverse of pt_volume_slide: 0x23 raises the volume by 2.
  if (tick != 0) add_volume(ch, hi(p) ? hi(p) : -lo(p));
  return 0;
}
HANDLER(xm_a) {
  UNUSED;
  uint8_t p = remembered(ch->volume_slide_memory, UniGetByte());
  if (tick != 0) add_volume(ch, hi(p) ? hi(p) : -lo(p));
  return 0;
}
HANDLER(xm_e1) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick != 0) return 0;
  // Up and down keep separate memories, so a zero repeats the last fine slide of its own
  // direction.
  uint8_t x = remembered(ch->fine_porta_up_memory, p);
  if (ch->main.period != 0) ch->base_period = static_cast<uint16_t>(ch->base_period - x * 4);
  return 0;
}
HANDLER(xm_e2) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick != 0) return 0;
  uint8_t x = remembered(ch->fine_porta_down_memory, p);
  if (ch->main.period != 0) ch->base_period = static_cast<uint16_t>(ch->base_period + x * 4);
  return 0;
}
HANDLER(xm_ea) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0 && p != 0) ch->fine_vol_up_memory = p;
  add_volume(ch, ch->fine_vol_up_memory);
  return 0;
}
HANDLER(xm_eb) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0 && p != 0) ch->fine_vol_down_memory = p;
  add_volume(ch, -ch->fine_vol_down_memory);
  return 0;
}
HANDLER(xm_g) {
  UNUSED;
  uint8_t p = UniGetByte();
  // The parameter's 0 to 64 is spread over the module's range of 0 to 128.
  m->global_volume = static_cast<int16_t>(p > 64 ? 128 : p * 2);
  return 0;
}
HANDLER(xm_h) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) return 0;
  p = remembered(m->global_slide_memory, p);
  // If both nibbles are set only the upper one counts: 0x23 becomes 0x20 and raises the volume by
  // 4 per tick.
  if (p > 15) p = static_cast<uint8_t>(p & 0xF0);
  int32_t g = m->global_volume + (hi(p) - lo(p)) * 2;
  m->global_volume = static_cast<int16_t>(g < 0 ? 0 : (g > 128 ? 128 : g));
  return 0;
}
void set_envelope_time(Tambour_EnvelopeState &e, const Tambour_EnvelopePoint *points, uint8_t count, uint8_t p) {
  if (e.point_count == 0 || count == 0) return;
  // The count is limited to the size of the point array, so the last index stays inside it. The
  // new time cannot go past the last point.
  uint8_t last = count > TAMBOUR_ENVELOPE_POINTS ? TAMBOUR_ENVELOPE_POINTS - 1 : static_cast<uint8_t>(count - 1);
  e.env_time = p < points[last].position ? p : points[last].position;
}
HANDLER(xm_l) {
  UNUSED;
  uint8_t p = UniGetByte();
  Tambour_Instrument *in = ch->main.instrument;
  // Envelope times live in the voice, so a channel that has none has nothing to move.
  if (tick != 0 || in == nullptr || ch->voice == nullptr) return 0;
  set_envelope_time(ch->voice->volume_env, in->volume_envelope, in->volume_envelope_points, p);
  set_envelope_time(ch->voice->panning_env, in->panning_envelope, in->panning_envelope_points, p);
  return 0;
}
HANDLER(xm_p) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (!m->panning_enabled) return 0;
  p = remembered(ch->pan_slide_memory, p);
  if (tick == 0) return 0;
  // Surround is a marker and not a place between left and right, so a slide out of it begins in
  // the middle.
  int32_t pan = ch->main.panning == TAMBOUR_PAN_SURROUND ? 128 : ch->main.panning;
  pan += hi(p) ? hi(p) : -lo(p);
  ch->main.panning = static_cast<int16_t>(pan < 0 ? 0 : (pan > 255 ? 255 : pan));
  return 0;
}
HANDLER(xm_x1) {
  UNUSED;
  uint8_t x = remembered(ch->extra_fine_up_memory, UniGetByte());
  if (tick == 0 && ch->main.period != 0) {
    // Extra fine steps are not multiplied by 4. Both periods move, so the change holds on this
    // tick and on those that follow.
    ch->base_period = static_cast<uint16_t>(ch->base_period - x);
    ch->main.period = static_cast<uint16_t>(ch->main.period - x);
    ch->own_period = 1;
  }
  return 0;
}
HANDLER(xm_x2) {
  UNUSED;
  uint8_t x = remembered(ch->extra_fine_down_memory, UniGetByte());
  if (tick == 0 && ch->main.period != 0) {
    ch->base_period = static_cast<uint16_t>(ch->base_period + x);
    ch->main.period = static_cast<uint16_t>(ch->main.period + x);
    ch->own_period = 1;
  }
  return 0;
}
HANDLER(it_g) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (ch->main.period != 0) it_tone_slide(tick, ch, p);
  return 0;
}
HANDLER(it_h) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) vibrato_settings(ch, p);
  if (ch->main.period != 0) it_vibrato(ch, 2);
  return 0;
}
HANDLER(it_i) {
  UNUSED;
  uint8_t p = remembered(ch->tremor_memory, UniGetByte());
  if (p != 0) tremor(ch, hi(p), lo(p));
  return 0;
}
HANDLER(it_m) {
  UNUSED;
  uint8_t p = UniGetByte();
  // A parameter with the top bit set gives 0, and 65 to 127 give the full 64.
  ch->main.channel_volume = static_cast<int8_t>((p & 0x80) ? 0 : (p > 64 ? 64 : p));
  return 0;
}
HANDLER(it_n) {
  UNUSED;
  uint8_t p = remembered(ch->channel_volume_slide_memory, UniGetByte());
  int32_t v = ch->main.channel_volume;
  // Zero nibbles are tested before 0xF, so 0x0F slides down 15 on every tick and 0xF0 slides up
  // 15. 0xF3 goes down 3 and 0x3F up 3, on the first tick only; other mixed values do nothing.
  if (hi(p) == 0) {
    v -= lo(p);
  } else if (lo(p) == 0) {
    v += hi(p);
  } else if (hi(p) == 0xF) {
    if (tick == 0) v -= lo(p);
  } else if (lo(p) == 0xF) {
    if (tick == 0) v += hi(p);
  }
  ch->main.channel_volume = static_cast<int8_t>(v < 0 ? 0 : (v > 64 ? 64 : v));
  return 0;
}
HANDLER(it_p) {
  UNUSED;
  uint8_t p = remembered(ch->pan_slide_memory, UniGetByte());
  if (!m->panning_enabled) return 0;
  int32_t pan = ch->main.panning == TAMBOUR_PAN_SURROUND ? 128 : ch->main.panning;
  // The low nibble moves right and the high one left, in steps of 4: 0x03 adds 12 on each tick,
  // and 0xF3 adds 12 once.
  if (hi(p) == 0) {
    pan += lo(p) * 4;
  } else if (lo(p) == 0) {
    pan -= hi(p) * 4;
  } else if (hi(p) == 0xF) {
    if (tick == 0) pan += lo(p) * 4;
  } else if (lo(p) == 0xF) {
    if (tick == 0) pan -= hi(p) * 4;
  }
  ch->main.panning = static_cast<int16_t>(pan < 0 ? 0 : (pan > 255 ? 255 : pan));
  return 0;
}
HANDLER(it_t) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (delay_running(m)) return 0;
  // The bit 0x10 gives the direction: 0x15 adds 5 and 0x05 takes away 5.
  int32_t t = (p & 0x10) ? m->tempo + lo(p) : m->tempo - p;
  m->tempo = static_cast<uint16_t>(t < 1 ? 1 : (t > 255 ? 255 : t));
  return 0;
}
HANDLER(it_u) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) vibrato_settings(ch, p);
  if (ch->main.period != 0) it_vibrato(ch, 0);
  return 0;
}
HANDLER(it_w) {
  UNUSED;
  uint8_t p = remembered(m->global_slide_memory, UniGetByte());
  int32_t g = m->global_volume;
  // The low nibble is tested first here, so 0xFF is a fine slide up by 15. In it_n the same value
  // slides down.
  if (lo(p) == 0) {
    if (tick != 0) g += hi(p);
  } else if (hi(p) == 0) {
    if (tick != 0) g -= lo(p);
  } else if (lo(p) == 0xF) {
    if (tick == 0) g += hi(p);
  } else if (hi(p) == 0xF) {
    if (tick == 0) g -= lo(p);
  }
  m->global_volume = static_cast<int16_t>(g < 0 ? 0 : (g > 128 ? 128 : g));
  return 0;
}
HANDLER(it_y) {
  UNUSED;
  uint8_t p = UniGetByte();
  if (tick == 0) {
    if (lo(p)) ch->panbrello_depth = lo(p);
    if (hi(p)) ch->panbrello_speed = static_cast<int8_t>(hi(p));
  }
  if (!m->panning_enabled) return 0;
  int32_t value;
  switch (ch->panbrello_wave) {
    case 0: value = panbrello_sine[ch->panbrello_pos] * ch->panbrello_depth / 8; break;
    case 1: value = ch->panbrello_pos < 128 ? ch->panbrello_depth * 8 : 0; break;
    case 2: value = (ch->panbrello_pos & 31) * ch->panbrello_depth; break;
    default: value = random_below(256) * ch->panbrello_depth / 8; break;
  }
  // The swing starts from the module's panning, which is not written here, so it does not wander
  // off however long it runs.
  int32_t pan = value + m->channel_panning[channel];
  ch->main.panning = static_cast<int16_t>(pan < 0 ? 0 : (pan > 255 ? 255 : pan));
  ch->panbrello_pos = static_cast<uint8_t>(ch->panbrello_pos + ch->panbrello_speed);
  return 0;
}
HANDLER(it_s0) {
  UNUSED;
  uint8_t p = UniGetByte();
  uint8_t command, x;
  // Zero repeats the last command together with its data; anything else replaces both.
  if (p == 0) {
    command = ch->s_command_memory;
    x = ch->s_data_memory;
  } else {
    command = ch->s_command_memory = hi(p);
    x = ch->s_data_memory = lo(p);
  }
  switch (command) {
    // These commands are passed on under the numbers `extended` uses, as 0x3 becomes 0x4 there.
    // Its number 0x3 has no case, so this one has no effect.
    case 0x1: extended(tick, flags, ch, m, channel, 0x3, x); break;
    case 0x2: extended(tick, flags, ch, m, channel, 0x5, x); break;
    case 0x3: extended(tick, flags, ch, m, channel, 0x4, x); break;
    case 0x4: extended(tick, flags, ch, m, channel, 0x7, x); break;
    case 0x5: ch->panbrello_wave = x; break;
    case 0x6: extended(tick, flags, ch, m, channel, 0xE, x); break;
    case 0x7: new_note_action(m, ch, channel, x); break;
    case 0x8: extended(tick, flags, ch, m, channel, 0x8, x); break;
    case 0x9:
      if (m->panning_enabled) set_panning(ch, m, channel, TAMBOUR_PAN_SURROUND);
      break;
    case 0xA:
      if (tick == 0) {
        // Counts in steps of 65536 frames: 2 starts the sample at 131072.
        ch->high_offset = uint32_t{x} << 16;
        set_start_from_offsets(ch);
      }
      break;
    case 0xB: extended(tick, flags, ch, m, channel, 0x6, x); break;
    // A cut at 0 would silence the note on its first tick, so it is moved to tick 1.
    case 0xC: extended(tick, flags, ch, m, channel, 0xC, x == 0 ? 1 : x); break;
    case 0xD: extended(tick, flags, ch, m, channel, 0xD, x); break;
    case 0xE: extended(tick, flags, ch, m, channel, 0xE, x); break;
    default: break;
  }
  return 0;
}
HANDLER(ult_9) {
  UNUSED;
  uint16_t w = UniGetWord();
  if (w != 0) ch->ult_offset = w;
  // The operand counts groups of four frames: 1000 starts at 4000.
  ch->main.start = int32_t{ch->ult_offset} * 4;
  limit_start(ch);
  return 0;
}
HANDLER(med_speed) {
  UNUSED;
  uint16_t w = UniGetWord();
  m->tempo = w;
  return 0;
}
HANDLER(med_f1) {
  UNUSED;
  // Half the speed, so at speed 6 the note is struck on ticks 1 and 4. med_f3 uses a third and
  // strikes on 1, 3 and 5.
  retrigger(tick, flags, ch, static_cast<uint8_t>(m->speed / 2));
  return 0;
}
HANDLER(med_f2) {
  UNUSED;
  note_delay(tick, ch, static_cast<uint8_t>(m->speed / 2));
  return 0;
}
HANDLER(med_f3) {
  UNUSED;
  retrigger(tick, flags, ch, static_cast<uint8_t>(m->speed / 3));
  return 0;
}
HANDLER(okt_arp) {
  UNUSED;
  // The two declarations are evaluated from left to right, so the style is the first operand in
  // the row.
  uint8_t style = UniGetByte(), p = UniGetByte();
  if (tick == 0 && (p != 0 || !(flags & MODULE_ARP_MEMORY))) ch->arpeggio_memory = p;
  if (ch->main.period != 0) arpeggio(tick, ch, m, style);
  return 0;
}

#undef HANDLER
#undef UNUSED

}  // namespace

// Stands in the table for opcodes that have no effect to run here, and still moves the reader past
// their operands.
int skip_effect(uint16_t, uint16_t, Tambour_Channel *, Tambour_Module *, int) {
  UniSkipOpcode();
  return 0;
}

int s3m_volume_slide(uint16_t tick, uint16_t flags, Tambour_Channel *ch, uint8_t parameter) {
  uint8_t p = remembered(ch->volume_slide_memory, parameter);
  // The module's flag makes ordinary slides act on the first tick too. 0x30 adds 3 on each such
  // tick, while 0x3F adds 3 and 0xF3 takes away 3 on the first tick only.
  bool every = tick != 0 || (flags & MODULE_S3M_SLIDES);
  if (lo(p) == 0) {
    if (every) add_volume(ch, hi(p));
  } else if (hi(p) == 0) {
    if (every) add_volume(ch, -lo(p));
  } else if (lo(p) == 0xF) {
    if (tick == 0) add_volume(ch, hi(p));
  } else if (hi(p) == 0xF) {
    if (tick == 0) add_volume(ch, -lo(p));
  }
  // Handlers that end in this slide pass on its 1, where the others return 0.
  return 1;
}

// Actions 0 to 2 cut, release or fade every voice the channel owns, including those it has left
// behind. Actions from 3 on concern only the channel itself or its current voice.
void new_note_action(Tambour_Module *m, Tambour_Channel *ch, int, uint8_t action) {
  int voices = playing_voices(m);
  switch (action) {
    case 0:
    case 1:
    case 2:
      for (int n = 0; n < voices; ++n) {
        Tambour_Voice &v = m->voices[n];
        if (v.owner != ch) continue;
        if (action == 0) v.main.fade_volume = 0;
        if (action == 1) key_off(v.main, v.volume_env.flags);
        if (action == 2) v.main.key_state |= 2;
      }
      break;
    case 3:
    case 4:
    case 5:
    // Only the low two bits hold the action, so the others are kept: action 5 stores 2.
    case 6: ch->main.nna = static_cast<uint8_t>((ch->main.nna & ~3) | (action - 3)); break;
    case 7:
    case 8:
      // Envelope commands come in pairs, the odd number switching off and the even one on.
      if (ch->voice != nullptr) envelope_switch(ch->voice->main.volume_env_flags, action == 8);
      break;
    case 9:
    case 10:
      if (ch->voice != nullptr) envelope_switch(ch->voice->main.panning_env_flags, action == 10);
      break;
    case 11:
    case 12:
      if (ch->voice != nullptr) envelope_switch(ch->voice->main.pitch_env_flags, action == 12);
      break;
    default: break;
  }
}

// Indexed by opcode, so the order must follow the opcode list exactly. The size is fixed: an entry
// too few would leave a null handler at the end, and one too many does not compile.
const effect_handler effect_handlers[OP_LAST] = {
    skip_effect, skip_effect, skip_effect,  // none, note, instrument
    pt_0,        pt_1,        pt_2,        pt_3,   pt_4,   pt_5,    pt_6,  pt_7,  pt_8,  pt_9,  pt_a,        pt_b,
    pt_c,        pt_d,        pt_e,        pt_f,   s3m_a,  s3m_d,   s3m_e, s3m_f, s3m_i, s3m_q, s3m_r,       s3m_t,
    s3m_u,  //
    keyoff,      keyfade,     volcolumn,  //
    pt_4,        xm_6,        xm_a,        xm_e1,  xm_e2,  xm_ea,   xm_eb, xm_g,  xm_h,  xm_l,  xm_p,        xm_x1,
    xm_x2,  //
    it_g,        it_h,        it_i,        it_m,   it_n,   it_p,    it_t,  it_u,  it_w,  it_y,  skip_effect, it_s0,  //
    ult_9,       med_speed,   med_f1,      med_f2, med_f3, okt_arp,
};

}  // namespace tambour
