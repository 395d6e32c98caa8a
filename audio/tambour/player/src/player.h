// The player state the control calls and the tick share.
#pragma once

#include "tambour.h"

namespace tambour {

// Song voices the module was prepared with: ticks and queries never go past its voice array.
int module_voice_count(const Tambour_Module *module);
// Song voices a tick acts on: the module's own count, never more than the mixer now has.
int playing_voices(const Tambour_Module *module);
// Speed, tempo, volume and position back to their starting values.
void reset_song(Tambour_Module *module);

// `song_time` counts 1024 steps a second (2560 / tempo a tick of 2.5 / tempo seconds).
constexpr uint64_t song_time_per_second = 1024;
// Whether the song has played as long as the time limit lets it.
bool past_time_limit(const Tambour_Module *module);

// The period of half-semitone index n (twice the note) at speed (or fine-tune) s, in the module's system.
uint16_t period_of(uint16_t flags, uint16_t half_semitone, uint32_t speed);
// random(n): 0 .. n - 1 from the library's own 15-bit generator, reseeded by Tambour_Init.
int random_below(int n);
void seed_random();

extern const uint8_t autovibrato_sine[128];
extern const uint8_t vibrato_sine[32];
extern const int8_t panbrello_sine[256];

// One effect opcode of a row; returns 1 for an explicit volume slide.
using effect_handler = int (*)(uint16_t tick, uint16_t flags, Tambour_Channel *ch, Tambour_Module *m, int channel);
extern const effect_handler effect_handlers[OP_LAST];
int skip_effect(uint16_t tick, uint16_t flags, Tambour_Channel *ch, Tambour_Module *m, int channel);
int s3m_volume_slide(uint16_t tick, uint16_t flags, Tambour_Channel *ch, uint8_t parameter);
void new_note_action(Tambour_Module *m, Tambour_Channel *ch, int channel, uint8_t action);
// Key off for one voice's note state: key_state bit 0, and a kill when no looping volume envelope follows.
void key_off(Tambour_NoteState &note, uint8_t volume_envelope_flags);

}  // namespace tambour
