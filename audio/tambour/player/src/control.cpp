// The current module and the calls that give a module its playing state, start it and stop it.
#include "core.h"
#include "player.h"

extern "C" {
Tambour_Module *pf = nullptr;
}

namespace tambour {

int module_voice_count(const Tambour_Module *module) {
  if (module->voices == nullptr) return 0;
  return static_cast<int>(block_size(module->voices) / sizeof(Tambour_Voice));
}

void reset_song(Tambour_Module *m) {
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    m->channels[c].main.channel_volume = static_cast<int8_t>(m->channel_volume[c]);
    m->channels[c].main.panning = static_cast<int16_t>(m->channel_panning[c]);
  }
  m->song_time = 0;
  m->time_remainder = 0;
  m->repeat_row_zero = 0;
  m->position = 0;
  m->speed = m->initial_speed == 0 ? 6 : (m->initial_speed > 32 ? 32 : m->initial_speed);
  m->global_volume = m->initial_volume > 128 ? 128 : m->initial_volume;
  m->tick = m->speed;  // the first tick starts a row
  m->pattern_delay_request = 0;
  m->pattern_delay_count = 0;
  m->tempo = m->initial_tempo < 32 ? 32 : m->initial_tempo;
  m->audible_voices = 0;
  m->row = 0;
  m->jump_pending = 2;
  m->rows_in_pattern = 0xFFFF;
  m->break_row = 0;
}

}  // namespace tambour

using namespace tambour;

extern "C" {

int Player_Init(Tambour_Module *m) {
  m->extended_speed = 1;
  m->panning_enabled = 1;
  m->wrap_at_end = 0;
  m->allow_backward_jumps = 1;
  m->fade_last_pattern = 0;
  m->tempo_offset = 0;
  if (m->channel_count != 0) {
    m->channels = static_cast<Tambour_Channel *>(Tambour_calloc(m->channel_count, sizeof(Tambour_Channel)));
    if (m->channels == nullptr) return 1;
  }
  if (md_sngchn != 0) {
    m->voices = static_cast<Tambour_Voice *>(Tambour_calloc(md_sngchn, sizeof(Tambour_Voice)));
    if (m->voices == nullptr) return 1;
  }
  reset_song(m);
  return 0;
}

void Player_Stop_internal(void) {
  if (md_sfxchn == 0) Tambour_DisableOutput_internal();
  if (pf != nullptr) pf->paused = 1;
  pf = nullptr;
}

void Player_Stop(void) {
  scoped_lock guard(lock_name::vars);
  Player_Stop_internal();
}

void Player_Exit_internal(Tambour_Module *m) {
  if (m == nullptr) return;
  if (m == pf) {
    Player_Stop_internal();
    pf = nullptr;
  }
  Tambour_free(m->channels);
  Tambour_free(m->voices);
  m->channels = nullptr;
  m->voices = nullptr;
}

void Player_Exit(Tambour_Module *m) {
  scoped_lock guard(lock_name::vars);
  Player_Exit_internal(m);
}

}  // extern "C"
