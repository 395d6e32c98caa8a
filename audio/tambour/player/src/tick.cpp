// One player tick: song time, rows, breaks, jumps and delays, then the row's notes, the effects, new-note
// actions, voice allocation and the voice update.
#include "core.h"
#include "player.h"

namespace tambour {
namespace {

// An order entry with this value is no pattern number: advance_row treats it as the end of the
// song, and fade_limit takes the entry before it as the last position.
constexpr uint16_t end_marker = 0xFFFF;
// The highest score() at which find_voice still takes a voice from another note. With fade 32768,
// channel volume 64 and output volume 256 the total volume is 8192; an owned voice scores 32768
// and can be taken, an owned looping one scores 65536 and is left alone.
constexpr uint32_t worst_score = 56000;

bool names_a_pattern(const Tambour_Module *m, int position) {
  return position >= 0 && position < m->position_count && m->positions[position] < m->pattern_count;
}

// Out-of-range starting values are clamped here: an initial speed of 0 becomes 6 and one above 32
// becomes 32. The tempo has only a lower bound, 32, so Player_HandleTick never divides by zero
// after it.
void reset_from_initial(Tambour_Module *m) {
  m->global_volume = m->initial_volume > 128 ? 128 : m->initial_volume;
  m->speed = m->initial_speed == 0 ? 6 : (m->initial_speed > 32 ? 32 : m->initial_speed);
  m->tempo = m->initial_tempo < 32 ? 32 : m->initial_tempo;
}

// The song ends: every later tick returns at once and Player_Active is false.
void end_song(Tambour_Module *m) { m->position = static_cast<int16_t>(m->position_count); }

// Moves to the next row; false when the song ended on the way.
bool advance_row(Tambour_Module *m) {
  // With this flag set the current row is played instead of being stepped over; it holds for a
  // single call.
  if (m->repeat_row_zero) {
    m->repeat_row_zero = 0;
  } else {
    ++m->row;
  }
  m->tick = 0;
  // The row is stepped back for as long as the count stays above zero. A request of 3 made on row
  // 10 goes 11 and back to 10 with count 2, the same again with count 1, then stays on 11 with
  // count 0. So a request of n repeats the row n - 1 times.
  if (m->pattern_delay_request != 0) {
    m->pattern_delay_count = m->pattern_delay_request;
    m->pattern_delay_request = 0;
  }
  if (m->pattern_delay_count != 0) {
    --m->pattern_delay_count;
    if (m->pattern_delay_count != 0 && m->row != 0) --m->row;
  }
  // A pattern of no rows ends at once, so that the song still moves on.
  if (m->row >= m->rows_in_pattern && m->jump_pending == 0) m->jump_pending = 3;
  if (m->jump_pending != 0) {
    // rows_in_pattern still belongs to the pattern being left, as pt_Notes reads the next one
    // later. Row 70 in a 64-row pattern wraps to 6; the test for zero keeps the modulo defined.
    m->row = m->rows_in_pattern != 0 ? static_cast<uint16_t>(m->break_row % m->rows_in_pattern) : 0;
    m->repeat_row_zero = 0;
    // jump_pending is the move plus 2, so that 0 can mean no jump: 3 goes one position on, 2 stays
    // and 1 goes one back.
    m->position = static_cast<int16_t>(m->position + m->jump_pending - 2);
    // Loop starts are rows of the pattern being left, so they must not survive the change of
    // position.
    for (uint8_t c = 0; c < m->channel_count; ++c) m->channels[c].loop_row = -1;
    m->jump_pending = 0;
    m->break_row = 0;
    // The position can be -1 here after a step back, hence the test before the array is indexed.
    if (m->position >= m->position_count || (m->position >= 0 && m->positions[m->position] == end_marker)) {
      if (!m->wrap_at_end) {
        end_song(m);
        return false;
      }
      m->position = static_cast<int16_t>(m->restart_position);
      // Speed, tempo and volume return to their starting values just for a restart from the top; a
      // later restart position keeps what the song has set.
      if (m->restart_position == 0) reset_from_initial(m);
    }
    if (m->position < 0) m->position = static_cast<int16_t>(m->position_count - 1);
  }
  return true;
}

// A factor out of 128 that pt_UpdateVoices applies to the volume. On the last position it falls
// with the row: row 48 of 64 gives (64 - 48) * 128 / 64 = 32.
int fade_limit(const Tambour_Module *m) {
  if (!m->fade_last_pattern) return 128;
  bool last = m->position == m->position_count - 1 ||
              (m->position + 1 < m->position_count && m->positions[m->position + 1] == end_marker);
  if (!last) return 128;
  if (m->rows_in_pattern == 0) return 0;
  return (m->rows_in_pattern - m->row) * 128 / m->rows_in_pattern;
}

// Cuts the link from both sides but leaves the voice sounding. Its owner and owner_index stay set,
// and pt_NNA and pt_UpdateVoices still use them for such background voices.
void let_go(Tambour_Channel &ch) {
  if (ch.voice != nullptr) ch.voice->owned = 0;
  ch.voice = nullptr;
}

// A higher score means the voice is more worth keeping: looping doubles it, and belonging to a
// channel multiplies it by four, so background notes tend to go first.
uint32_t score(const Tambour_Voice &v) {
  uint32_t s = v.total_volume;
  if (v.main.sample != nullptr && (v.main.sample->flags & SAMPLE_LOOP)) s *= 2;
  if (v.owned) s *= 4;
  return s;
}

// A free voice for a new note under new-note actions, or -1.
int find_voice(Tambour_Module *m) {
  int voices = playing_voices(m);
  for (int v = 0; v < voices; ++v) {
    // A voice given to an earlier channel in this tick is still stopped until pt_UpdateVoices
    // starts it. Its kick is what shows that it is taken; without this test two new notes could
    // land on one voice.
    uint8_t kick = m->voices[v].main.kick;
    if ((kick == 0 || kick == 4) && Voice_Stopped_internal(static_cast<int8_t>(v))) return v;
  }
  int best = -1;
  uint32_t best_score = 0;
  for (int v = 0; v < voices; ++v) {
    Tambour_Voice &voice = m->voices[v];
    if (voice.main.sample == nullptr) return v;
    if (voice.main.kick != 0 && voice.main.kick != 4) continue;
    // The strict comparison below keeps the lowest index among equal scores.
    uint32_t s = score(voice);
    if (best < 0 || s < best_score) {
      best = v;
      best_score = s;
    }
  }
  return best >= 0 && best_score <= worst_score ? best : -1;
}

}  // namespace

int playing_voices(const Tambour_Module *m) {
  int own = module_voice_count(m);
  return own < md_sngchn ? own : md_sngchn;
}

// Bit 1 of key_state starts the fade-out in pt_UpdateVoices. It is set at once when the volume
// envelope is off or loops; with a non-looping envelope just bit 0 is added, which releases the
// sustain and lets the envelope run on.
void key_off(Tambour_NoteState &note, uint8_t volume_envelope_flags) {
  note.key_state |= 1;
  if (!(volume_envelope_flags & ENVELOPE_ON) || (volume_envelope_flags & ENVELOPE_LOOP)) note.key_state = 3;
}

}  // namespace tambour

using namespace tambour;

extern "C" {

// Works on channel state alone and starts no voice: it leaves kick at 1 for pt_NNA and
// pt_SetupVoices to act on later in the tick.
void pt_Notes(Tambour_Module *m) {
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    Tambour_Channel &ch = m->channels[c];
    ch.row_data = nullptr;
    if (m->position >= 0 && m->position < m->position_count) {
      if (!names_a_pattern(m, m->position)) {
        // An order entry that names no pattern ends the song here.
        m->rows_in_pattern = 0;
        end_song(m);
        return;
      }
      uint16_t pattern = m->positions[m->position];
      m->rows_in_pattern = m->pattern_rows[pattern];
      // The table holds channel_count track numbers for each pattern, so channel 2 of pattern 3 in
      // an 8-channel module is entry 26. A track number out of range leaves row_data null and the
      // channel without events.
      uint32_t track = m->patterns[uint32_t{pattern} * m->channel_count + c];
      if (track < m->track_count) ch.row_data = UniFindRow(m->tracks[track], m->row);
    } else {
      m->rows_in_pattern = 0;
    }
    ch.new_sample_period = 0;
    if (m->tick == 0) ch.main.note_delay = 0;
    if (ch.row_data == nullptr) continue;

    bool note_seen = false, instrument_seen = false;
    UniSetRow(ch.row_data);
    for (uint8_t op = UniGetByte(); op != 0; op = UniGetByte()) {
      if (op == OP_NOTE) {
        uint8_t note = UniGetByte();
        // The operand has been read by now, so skipping the note still leaves the reader on the
        // next opcode.
        if (note >= 120) continue;  // no instrument maps it
        ch.previous_note = ch.played_note;
        ch.played_note = note;
        ch.main.kick = 1;
        // -1 stands for the sample's default start, which pt_UpdateVoices works out when it starts
        // the voice.
        ch.main.start = -1;
        ch.slide_active = 0;
        note_seen = true;
        // Bits 0x80 and 0x08 of wave_control let the tremolo and vibrato waves run on across notes
        // instead of starting again.
        if (!(ch.wave_control & 0x80)) ch.tremolo_pos = 0;
        if (!(ch.wave_control & 0x08)) ch.vibrato_pos = 0;
        if (ch.panbrello_wave == 0) ch.panbrello_pos = 0;
      } else if (op == OP_INSTRUMENT) {
        uint8_t number = UniGetByte();
        if (number >= m->instrument_count) continue;
        ch.main.instrument = (m->flags & MODULE_INSTRUMENTS) ? &m->instruments[number] : nullptr;
        ch.retrig_count = 0;
        ch.tremor_counter = 0;
        ch.ult_offset = 0;
        ch.main.sample_number = number;
        instrument_seen = true;
      } else {
        UniSkipOpcode();
      }
    }
    // Either one is enough to go on. A note alone uses the channel's remembered instrument, and an
    // instrument alone takes the last played note but sets no kick.
    if (!note_seen && !instrument_seen) continue;

    Tambour_Instrument *in = ch.main.instrument;
    uint32_t sample_index = in != nullptr ? in->note_sample[ch.played_note] : ch.main.sample_number;
    if (sample_index >= m->sample_count) continue;
    ch.main.note = in != nullptr ? in->note_map[ch.played_note] : ch.played_note;
    Tambour_Sample *s = &m->samples[sample_index];
    // The period in use at the moment of a sample change is kept in new_sample_period; it is 0 on
    // a row that changes no sample.
    if (ch.main.sample != s) {
      ch.main.sample = s;
      ch.new_sample_period = ch.main.period;
    }
    // The sample's own panning wins over the instrument's, which wins over the channel's.
    int32_t panning = m->channel_panning[c];
    if (s->flags & SAMPLE_OWN_PANNING) {
      panning = s->panning;
    } else if (in != nullptr && (in->flags & INSTRUMENT_OWN_PANNING)) {
      panning = in->panning;
    }
    ch.main.sample_handle = s->handle;
    ch.base_speed = s->speed;
    if (in != nullptr) {
      if (m->panning_enabled && (in->flags & INSTRUMENT_PITCH_PANNING) && panning != TAMBOUR_PAN_SURROUND) {
        // Notes away from the centre note move sideways: note 72 with centre 60 and separation 16
        // adds 12 * 16 / 8 = 24. Surround is kept out because it is a marker, not a place between
        // 0 and 255.
        panning += (int32_t{ch.played_note} - in->pitch_pan_center) * in->pitch_pan_separation / 8;
        panning = panning < 0 ? 0 : (panning > 255 ? 255 : panning);
      }
      ch.main.volume_env_flags = in->volume_envelope_flags;
      ch.main.panning_env_flags = in->panning_envelope_flags;
      ch.main.pitch_env_flags = in->pitch_envelope_flags;
      ch.main.nna = in->nna;
      ch.duplicate_action = in->duplicate_action;
      ch.duplicate_check = in->duplicate_check;
    } else {
      ch.main.volume_env_flags = ch.main.panning_env_flags = ch.main.pitch_env_flags = 0;
      ch.main.nna = 0;
      ch.duplicate_action = ch.duplicate_check = 0;
    }
    // Volume is reloaded just when the row names an instrument, so a bare note keeps the channel's
    // current volume.
    if (instrument_seen) {
      int32_t volume = s->volume;
      if (in != nullptr && in->random_volume != 0) {
        // The draw is 0 to 511, so this adds to the volume: 40 with a random volume of 10 and a
        // draw of 256 gains 40 * 10 * 256 / 25600 = 4.
        volume += volume * in->random_volume * random_below(512) / 25600;
        volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
      }
      ch.volume = ch.base_volume = static_cast<int16_t>(volume);
      if (in != nullptr && m->panning_enabled && panning != TAMBOUR_PAN_SURROUND) {
        panning += panning * in->random_panning * random_below(512) / 25600;
        panning = panning < 0 ? 0 : (panning > 255 ? 255 : panning);
      }
    }
    ch.main.panning = static_cast<int16_t>(panning);
    // period_of counts in half semitones, hence twice the note. The target period is set as well,
    // so no old slide target outlives the new note.
    ch.target_period = ch.base_period = period_of(m->flags, static_cast<uint16_t>(ch.main.note * 2), ch.base_speed);
    ch.main.key_state = 0;
  }
}

void pt_EffectsPass1(Tambour_Module *m) {
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    Tambour_Channel &ch = m->channels[c];
    // pt_SetupVoices copies ch.main over the voice's state later in the tick. Fade and period must
    // be fetched back first, or that copy would undo what the voice update did to them.
    if (ch.voice != nullptr) {
      ch.main.fade_volume = ch.voice->main.fade_volume;
      ch.main.period = ch.voice->main.period;
      if (ch.main.kick == 2) ch.main.key_state = ch.voice->main.key_state;
    }
    if (ch.row_data == nullptr) continue;
    // A handler sets these to keep the period or volume it worked out for this tick; otherwise the
    // base values are put back after the loop.
    ch.own_period = ch.own_volume = 0;
    int explicit_slide = 0;
    UniSetRow(ch.row_data);
    for (uint8_t op = UniGetByte(); op != 0; op = UniGetByte()) {
      effect_handler h = op < OP_LAST ? effect_handlers[op] : skip_effect;
      explicit_slide |= h(m->tick, m->flags, &ch, m, c);
      if (h != skip_effect) ch.slide_active = 0;
    }
    if (m->flags & MODULE_BG_SLIDES) {
      // A slide goes on with parameter 0 through rows that run no handler. A new note or another
      // handled effect clears slide_active, and a base volume of 0 does not arm it.
      if (!explicit_slide && ch.slide_active) {
        s3m_volume_slide(m->tick, m->flags, &ch, 0);
      } else if (ch.base_volume != 0) {
        ch.slide_active = static_cast<int8_t>(explicit_slide);
      }
    }
    if (!ch.own_period) ch.main.period = ch.base_period;
    if (!ch.own_volume) ch.volume = ch.base_volume;
    if (Tambour_Sample *s = ch.main.sample) {
      // Both shifts bring full volume to 256: 64 * 64 * 64 >> 10 with an instrument and 64 * 64 >>
      // 4 without.
      int32_t v = ch.main.instrument != nullptr
                      ? (int32_t{ch.volume} * s->global_volume * ch.main.instrument->global_volume) >> 10
                      : (int32_t{ch.volume} * s->global_volume) >> 4;
      ch.main.out_volume = static_cast<int16_t>(v < 0 ? 0 : (v > 256 ? 256 : v));
    }
  }
}

// Must run before pt_SetupVoices, which would otherwise write the new note over the old one's
// voice.
void pt_NNA(Tambour_Module *m) {
  int voices = playing_voices(m);
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    Tambour_Channel &ch = m->channels[c];
    if (ch.main.kick != 1) continue;
    // The action comes from the note still sounding, not from the new one. Action 0 keeps the
    // link, so the new note replaces the old; the others let the voice go to ring on, after a key
    // off for 2 or with a fade for 3.
    if (Tambour_Voice *v = ch.voice; v != nullptr && (v->main.nna & 3) != 0) {
      let_go(ch);
      switch (v->main.nna & 3) {
        case 2: key_off(v->main, v->main.volume_env_flags); break;
        case 3: v->main.key_state |= 2; break;
        default: break;
      }
    }
    if (ch.duplicate_check == 0) continue;
    for (int n = 0; n < voices; ++n) {
      // The search covers voices this channel has let go, found by owner_index. Check 1 compares
      // the note, 2 the sample handle, and 3 accepts the equal sample number already tested.
      Tambour_Voice &v = m->voices[n];
      if (Voice_Stopped_internal(static_cast<int8_t>(n)) || v.owner_index != c ||
          v.main.sample_number != ch.main.sample_number)
        continue;
      bool match = ch.duplicate_check == 1   ? v.main.note == ch.main.note
                   : ch.duplicate_check == 2 ? v.main.sample_handle == ch.main.sample_handle
                                             : ch.duplicate_check == 3;
      if (!match) continue;
      switch (ch.duplicate_action) {
        // A fade volume of 0 makes pt_UpdateVoices stop the voice.
        case 0: v.main.fade_volume = 0; break;
        case 1: key_off(v.main, v.main.volume_env_flags); break;
        case 2: v.main.key_state |= 2; break;
        default: break;
      }
    }
  }
}

void pt_SetupVoices(Tambour_Module *m) {
  int voices = playing_voices(m);
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    Tambour_Channel &ch = m->channels[c];
    // The kick stays pending while the delay is not zero, so the note starts on the tick that
    // finds it at zero.
    if (ch.main.note_delay != 0) continue;
    if (ch.main.kick == 1) {
      int found = -1;
      if (m->flags & MODULE_NNA) {
        // A channel that still has a voice after pt_NNA reuses it. Without new-note actions
        // channel c is tied to voice c.
        found = ch.voice != nullptr ? ch.voice_index : find_voice(m);
      } else if (c < voices) {
        found = c;
      }
      if (found >= 0 && found < voices) {
        Tambour_Voice &v = m->voices[found];
        // The former owner must lose its pointer, or two channels would write to one voice.
        if (v.owned && v.owner != nullptr && v.owner != &ch) v.owner->voice = nullptr;
        v.owner = &ch;
        v.owner_index = c;
        v.owned = 1;
        ch.voice = &v;
        ch.voice_index = static_cast<uint8_t>(found);
      } else if (m->flags & MODULE_NNA) {
        ch.voice = nullptr;
      }
    }
    if (ch.voice == nullptr) {
      ch.main.kick = 0;
      continue;
    }
    // The whole state is copied on each tick, which is how effect results reach the voice.
    // Clearing the channel's kick afterwards makes the note start once.
    ch.voice->main = ch.main;
    ch.main.kick = 0;
  }
}

// Runs after pt_SetupVoices so that the action meets the voices as this tick assigned them. Data
// 0x73 passes on action 3.
void pt_EffectsPass2(Tambour_Module *m) {
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    Tambour_Channel &ch = m->channels[c];
    if (ch.row_data == nullptr) continue;
    UniSetRow(ch.row_data);
    for (uint8_t op = UniGetByte(); op != 0; op = UniGetByte()) {
      if (op != OP_IT_S0) {
        UniSkipOpcode();
        continue;
      }
      uint8_t data = UniGetByte();
      if ((data >> 4) == 7) new_note_action(m, &ch, c, data & 0x0F);
    }
  }
}

void Player_HandleTick(void) {
  Tambour_Module *m = pf;
  if (m == nullptr || m->paused || m->position >= m->position_count || m->channels == nullptr) return;
  if (m->tempo == 0) m->tempo = 32;
  // The remainder is carried so that no time is lost to rounding. At tempo 125 the ticks add 20,
  // 20 and 21 steps, with remainders 60, 120 and 55, and 50 ticks make exactly 1024.
  m->time_remainder = static_cast<uint16_t>(m->time_remainder + 2560);
  m->song_time += m->time_remainder / m->tempo;
  m->time_remainder = static_cast<uint16_t>(m->time_remainder % m->tempo);
  if (past_time_limit(m)) {
    end_song(m);
    return;
  }
  if (++m->tick >= m->speed) {
    if (!advance_row(m)) return;
    // During a pattern delay the notes are not read again, but the row's effects still run from
    // tick 0.
    if (m->pattern_delay_count == 0) pt_Notes(m);
    if (m->position >= m->position_count) return;
  }
  // Taken after the row has advanced, since it depends on the position, row and row count that
  // advance_row and pt_Notes have just set.
  int limit = fade_limit(m);
  pt_EffectsPass1(m);
  if (m->flags & MODULE_NNA) pt_NNA(m);
  pt_SetupVoices(m);
  pt_EffectsPass2(m);
  pt_UpdateVoices(m, limit);
}

}  // extern "C"
