// The current module and the calls that give a module its playing state, start it and stop it.
#include <atomic>
#include <cstdarg>

#include "core.h"
#include "player.h"

extern "C" {
// The module being played, or null. The calls below read and change it under the vars lock.
Tambour_Module *pf = nullptr;
}

namespace tambour {

namespace {
// In seconds, with 0 for no limit. It is atomic because it is set and read without the vars lock,
// and relaxed order is enough since no other data depends on it.
std::atomic<uint32_t> time_limit{TAMBOUR_DEFAULT_TIME_LIMIT};
}  // namespace

bool past_time_limit(const Tambour_Module *m) {
  // Held in 64 bits so that the multiplication below cannot overflow for large limits.
  const uint64_t limit = time_limit.load(std::memory_order_relaxed);
  return limit != 0 && m->song_time >= limit * song_time_per_second;
}

// The count comes from the size of the allocation, so it stays what Player_Init allocated even if
// md_sngchn changes later.
int module_voice_count(const Tambour_Module *module) {
  if (module->voices == nullptr) return 0;
  return static_cast<int>(block_size(module->voices) / sizeof(Tambour_Voice));
}

// Sets the song to its beginning. The channel records must exist if channel_count is not 0, and
// channel_panning must already hold the wanted values, since they are copied from there.
void reset_song(Tambour_Module *m) {
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    m->channels[c].main.channel_volume = static_cast<int8_t>(m->channel_volume[c]);
    m->channels[c].main.panning = static_cast<int16_t>(m->channel_panning[c]);
  }
  m->song_time = 0;
  m->time_remainder = 0;
  m->repeat_row_zero = 0;
  m->position = 0;
  // An initial speed of 0 means 6, and anything above 32 is cut to 32.
  m->speed = m->initial_speed == 0 ? 6 : (m->initial_speed > 32 ? 32 : m->initial_speed);
  m->global_volume = m->initial_volume > 128 ? 128 : m->initial_volume;
  m->tick = m->speed;  // the first tick starts a row
  m->pattern_delay_request = 0;
  m->pattern_delay_count = 0;
  m->tempo = m->initial_tempo < 32 ? 32 : m->initial_tempo;
  m->audible_voices = 0;
  m->row = 0;
  // The same value Player_SetPosition uses: playing is to begin at the position set above.
  m->jump_pending = 2;
  m->rows_in_pattern = 0xFFFF;
  m->break_row = 0;
}

namespace {

// The channel records' block holds, after them, the channel panning the module was loaded with: panning
// effects overwrite the module's, and a restart gives it back.
uint16_t *loaded_panning(Tambour_Module *m) { return reinterpret_cast<uint16_t *>(m->channels + m->channel_count); }

// Back to what a fresh load and start give: channel and voice records zero (the mute switches kept), the
// loaded panning, the random generator as start-up seeds it, and the mixer's tick countdown, smoothing,
// reverb and music voices as at the start of its output.
void restart_song(Tambour_Module *m) {
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    // Zeroing the record would unmute the channel, so the switch is carried across.
    const uint8_t muted = m->channels[c].muted;
    m->channels[c] = {};
    m->channels[c].muted = muted;
    m->channel_panning[c] = loaded_panning(m)[c];
  }
  for (int v = 0; v < module_voice_count(m); ++v) m->voices[v] = {};
  m->global_slide_memory = 0;
  seed_random();
  restart_mixing(md_sngchn);
  // Comes last because it copies the restored panning and the volumes into the records that were
  // just zeroed.
  reset_song(m);
}

}  // namespace

}  // namespace tambour

using namespace tambour;

extern "C" {

// Returns 0, or 1 when memory runs out. A channel block allocated before the failure stays in the
// module, where Player_Exit_internal frees it. md_sngchn must be final by now, as it sizes the
// voices.
int Player_Init(Tambour_Module *m) {
  m->extended_speed = 1;
  m->panning_enabled = 1;
  m->wrap_at_end = 0;
  m->allow_backward_jumps = 1;
  m->fade_last_pattern = 0;
  m->tempo_offset = 0;
  if (m->channel_count != 0) {
    // One block holds the channel records and, behind them, one uint16_t per channel for the
    // panning that loaded_panning finds again.
    m->channels = static_cast<Tambour_Channel *>(
        Tambour_calloc(1, m->channel_count * (sizeof(Tambour_Channel) + sizeof(uint16_t))));
    if (m->channels == nullptr) return 1;
    for (uint8_t c = 0; c < m->channel_count; ++c) loaded_panning(m)[c] = m->channel_panning[c];
  }
  if (md_sngchn != 0) {
    m->voices = static_cast<Tambour_Voice *>(Tambour_calloc(md_sngchn, sizeof(Tambour_Voice)));
    if (m->voices == nullptr) return 1;
  }
  reset_song(m);
  return 0;
}

// The caller holds the vars lock. Output goes off only if no voices are set aside for sound
// effects, which would otherwise fall silent with the song.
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
  // The current module is stopped before its records are freed, so that pf never points at a
  // module without them.
  if (m == pf) {
    Player_Stop_internal();
    pf = nullptr;
  }
  Tambour_free(m->channels);
  Tambour_free(m->voices);
  // Cleared so that a second call frees nothing twice and module_voice_count answers 0.
  m->channels = nullptr;
  m->voices = nullptr;
}

void Player_Exit(Tambour_Module *m) {
  scoped_lock guard(lock_name::vars);
  Player_Exit_internal(m);
}

void Player_Start(Tambour_Module *m) {
  if (m == nullptr) return;
  if (!Tambour_Active()) Tambour_EnableOutput();
  m->paused = 0;
  scoped_lock guard(lock_name::vars);
  // A module prepared with more voices than the mixer now has gets them back, so none of its voices is lost.
  int own = module_voice_count(m);
  if (own > md_sngchn) Tambour_SetNumVoices_internal(own, -1);
  if (pf != nullptr && pf != m) {
    // The old module stays paused, and all song voices are silenced so that its notes do not sound
    // on into the new one.
    pf->paused = 1;
    for (int v = 0; v < md_sngchn; ++v) Voice_Stop_internal(static_cast<int8_t>(v));
  }
  pf = m;
}

int Player_Active(void) {
  scoped_lock guard(lock_name::vars);
  // A song that has ended stands at position_count, which counts as not active.
  return pf != nullptr && pf->position < pf->position_count;
}

// Having no module counts as paused. The caller holds the vars lock.
int Player_Paused_internal(void) { return pf == nullptr || pf->paused; }

int Player_Paused(void) {
  scoped_lock guard(lock_name::vars);
  return Player_Paused_internal();
}

void Player_TogglePause(void) {
  scoped_lock guard(lock_name::vars);
  // Works as a switch only because paused is always 0 or 1.
  if (pf != nullptr) pf->paused = 1 - pf->paused;
}

namespace {

// Stops every song voice and forgets instruments and samples, so that the new position starts clean.
void clear_for_jump(Tambour_Module *m) {
  int voices = playing_voices(m);
  for (int v = 0; v < voices; ++v) {
    Voice_Stop_internal(static_cast<int8_t>(v));
    m->voices[v].main.instrument = nullptr;
    m->voices[v].main.sample = nullptr;
  }
  for (uint8_t c = 0; c < m->channel_count; ++c) {
    m->channels[c].main.instrument = nullptr;
    m->channels[c].main.sample = nullptr;
  }
}

// Called with the vars lock held. pending is 1 for the previous position, 2 for the one in target
// and 3 for the next; target is null for the relative moves.
void move(int16_t pending, const uint16_t *target) {
  Tambour_Module *m = pf;
  if (m == nullptr || m->channels == nullptr) return;
  m->paused = 1;
  m->jump_pending = pending;
  m->break_row = 0;
  if (target != nullptr) m->position = static_cast<int16_t>(*target);
  // A tick equal to the speed makes the next tick start a row, which is when the pending jump is
  // taken.
  m->tick = m->speed;
  clear_for_jump(m);
  // Going to position 0 is a full restart. It follows clear_for_jump, so the mixer's voices are
  // stopped before the voice records are zeroed.
  if (target != nullptr && *target == 0) restart_song(m);
  m->paused = 0;
}

}  // namespace

void Player_SetPosition(uint16_t position) {
  scoped_lock guard(lock_name::vars);
  if (pf == nullptr) return;
  // A position past the end is cut to position_count, one after the last, where Player_Active
  // answers no.
  uint16_t p = position > pf->position_count ? pf->position_count : position;
  move(2, &p);
}

void Player_PrevPosition(void) {
  scoped_lock guard(lock_name::vars);
  move(1, nullptr);
}

void Player_NextPosition(void) {
  scoped_lock guard(lock_name::vars);
  move(3, nullptr);
}

void Player_SetSpeed(uint16_t speed) {
  scoped_lock guard(lock_name::vars);
  if (pf != nullptr) pf->speed = speed == 0 ? 1 : (speed > 32 ? 32 : speed);
}

void Player_SetTempo(uint16_t tempo) {
  scoped_lock guard(lock_name::vars);
  if (pf == nullptr) return;
  if (tempo < 32) tempo = 32;
  // Tempos above 255 are kept only for modules that carry the high-tempo flag; others are cut to
  // 255.
  if (tempo > 255 && !(pf->flags & MODULE_HIGH_BPM)) tempo = 255;
  pf->tempo = tempo;
}

void Player_SetVolume(int16_t volume) {
  scoped_lock guard(lock_name::vars);
  if (pf != nullptr) pf->global_volume = volume < 0 ? 0 : (volume > 128 ? 128 : volume);
}

namespace {

enum class mute_change { mute, unmute, toggle };

void apply_mute(Tambour_Channel &ch, mute_change how) {
  ch.muted = how == mute_change::mute ? 1 : how == mute_change::unmute ? 0 : static_cast<uint8_t>(!ch.muted);
}

// The two further arguments are read only when the first one is a range marker; otherwise it is
// itself the channel number.
void change_mute(mute_change how, int32_t first_argument, va_list rest) {
  scoped_lock guard(lock_name::vars);
  Tambour_Module *m = pf;
  if (m == nullptr || m->channels == nullptr) return;
  if (first_argument == TAMBOUR_MUTE_INCLUSIVE || first_argument == TAMBOUR_MUTE_EXCLUSIVE) {
    int32_t first = va_arg(rest, int32_t), last = va_arg(rest, int32_t);
    // The range 0 to 0 is refused along with reversed and outlying ones, so channel 0 alone has to
    // be named directly.
    if ((first == 0 && last == 0) || first > last || first < 0 || last >= m->channel_count) return;
    for (int32_t c = 0; c < m->channel_count; ++c) {
      bool inside = c >= first && c <= last;
      // With 8 channels and the range 2 to 4, inclusive changes 2, 3 and 4, and exclusive changes
      // 0, 1, 5, 6 and 7.
      if (inside == (first_argument == TAMBOUR_MUTE_INCLUSIVE)) apply_mute(m->channels[c], how);
    }
  } else if (first_argument >= 0 && first_argument < m->channel_count) {
    apply_mute(m->channels[first_argument], how);
  }
}

}  // namespace

void Player_Mute(int32_t channel, ...) {
  va_list rest;
  va_start(rest, channel);
  change_mute(mute_change::mute, channel, rest);
  va_end(rest);
}

void Player_Unmute(int32_t channel, ...) {
  va_list rest;
  va_start(rest, channel);
  change_mute(mute_change::unmute, channel, rest);
  va_end(rest);
}

void Player_ToggleMute(int32_t channel, ...) {
  va_list rest;
  va_start(rest, channel);
  change_mute(mute_change::toggle, channel, rest);
  va_end(rest);
}

int Player_Muted(uint8_t channel) {
  scoped_lock guard(lock_name::vars);
  // A channel that does not exist is reported as muted.
  if (pf == nullptr || pf->channels == nullptr || channel >= pf->channel_count) return 1;
  return pf->channels[channel].muted;
}

int Player_GetChannelVoice(uint8_t channel) {
  scoped_lock guard(lock_name::vars);
  // Without a playing module the answer is 0, while a channel number out of range gives -1.
  if (pf == nullptr || pf->channels == nullptr) return 0;
  if (channel >= pf->channel_count) return -1;
  return pf->channels[channel].voice_index;
}

uint16_t Player_GetChannelPeriod(uint8_t channel) {
  scoped_lock guard(lock_name::vars);
  if (pf == nullptr || pf->channels == nullptr || channel >= pf->channel_count) return 0;
  return pf->channels[channel].main.period;
}

void Player_SetTimeLimit(uint32_t seconds) { time_limit.store(seconds, std::memory_order_relaxed); }

uint32_t Player_GetTimeLimit(void) { return time_limit.load(std::memory_order_relaxed); }

Tambour_Module *Player_GetModule(void) {
  scoped_lock guard(lock_name::vars);
  return pf;
}

uint16_t Player_GetRow(void) {
  scoped_lock guard(lock_name::vars);
  return pf != nullptr ? pf->row : 0;
}

uint16_t Player_GetOrder(void) {
  scoped_lock guard(lock_name::vars);
  if (pf == nullptr || pf->positions == nullptr || pf->position_count == 0) return 0;
  // Reports the entry before position: 3 gives positions[2]. Position 0 gives the first entry, and
  // a position past the end gives the last.
  int at = pf->position > 0 ? pf->position - 1 : 0;
  if (at >= pf->position_count) at = pf->position_count - 1;
  return pf->positions[at];
}

int Player_QueryVoices(uint16_t count, Tambour_VoiceInfo *reports) {
  scoped_lock guard(lock_name::vars);
  int n = count < md_sngchn ? count : md_sngchn;
  // With nowhere to write, or no module, only the count is returned.
  if (pf == nullptr || reports == nullptr) return n;
  int voices = playing_voices(pf);
  if (n > voices) n = voices;
  for (int v = 0; v < n; ++v) {
    Tambour_Voice &voice = pf->voices[v];
    reports[v] = Tambour_VoiceInfo{voice.main.instrument,     voice.main.sample, voice.main.panning,
                                   voice.main.channel_volume, voice.main.period, voice.main.kick_seen};
    // Cleared once reported, so a caller asking repeatedly sees each kick a single time.
    voice.main.kick_seen = 0;
  }
  return n;
}

}  // extern "C"
