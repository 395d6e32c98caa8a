// The voice layer: global volume, stereo separation and rate divisors applied on the way to the driver, the
// sample last started on each voice, and sound effects on the effect voices.
#include "core.h"

namespace tambour {
namespace {

// The voice number is the index. A null entry means nothing has been started there yet. The
// samples are not owned: only the table itself is freed.
Tambour_Sample **voice_sample = nullptr;  // md_sngchn + md_sfxchn entries, music voices first
// Indexed by voice - md_sngchn, so effect slot 0 is the first voice after the music voices.
uint8_t *effect_flags = nullptr;  // md_sfxchn entries
// The slot the next effect tries first. It indexes effect_flags directly, so it has to stay below
// md_sfxchn whenever that count changes.
int effect_cursor = 0;

bool valid(int8_t voice) { return voice >= 0 && voice < md_numchn; }
bool ready(int8_t voice) { return valid(voice) && md_driver != nullptr; }
// Entries of the sample table; the counts may exceed md_numchn after the reduction steps.
bool has_sample_slot(int8_t voice) { return voice_sample != nullptr && voice < md_sngchn + md_sfxchn; }

}  // namespace

// Setting both pointers to null makes the table checks in the play, stop and rate code skip the
// tables until new ones are allocated.
void release_voice_tables() {
  Tambour_free(voice_sample);
  Tambour_free(effect_flags);
  voice_sample = nullptr;
  effect_flags = nullptr;
}

// Overwrites both pointers without freeing them, so earlier tables must be released first. A kind
// with no voices gets no table. On failure neither table is left behind, and calloc's zeroes mean
// no sample and no flags.
bool allocate_voice_tables() {
  int voices = md_sngchn + md_sfxchn;
  if (voices != 0) {
    voice_sample = static_cast<Tambour_Sample **>(Tambour_calloc(voices, sizeof(Tambour_Sample *)));
    if (voice_sample == nullptr) return false;
  }
  if (md_sfxchn != 0) {
    effect_flags = static_cast<uint8_t *>(Tambour_calloc(md_sfxchn, 1));
    if (effect_flags == nullptr) {
      release_voice_tables();
      return false;
    }
  }
  return true;
}

void reset_effect_cursor() { effect_cursor = 0; }

}  // namespace tambour

using namespace tambour;

extern "C" {

// The internal forms take no lock, so code already holding the vars lock can call them. Each
// volume setting is capped at 128 in place, and 16384 is 128 * 128: volume 256 with md_volume 128
// and md_musicvolume 64 reaches the driver as 128. The product is formed in 32 bits because it
// outgrows 16.
void Voice_SetVolume_internal(int8_t voice, uint16_t volume) {
  if (!ready(voice)) return;
  if (md_volume > 128) md_volume = 128;
  if (md_musicvolume > 128) md_musicvolume = 128;
  if (md_sndfxvolume > 128) md_sndfxvolume = 128;
  uint32_t kind_volume = voice < md_sngchn ? md_musicvolume : md_sndfxvolume;
  md_driver->VoiceSetVolume(static_cast<uint8_t>(voice),
                            static_cast<uint16_t>(uint32_t{volume} * md_volume * kind_volume / 16384));
}

void Voice_SetVolume(int8_t voice, uint16_t volume) {
  scoped_lock guard(lock_name::vars);
  Voice_SetVolume_internal(voice, volume);
}

uint16_t Voice_GetVolume(int8_t voice) {
  scoped_lock guard(lock_name::vars);
  return ready(voice) ? md_driver->VoiceGetVolume(static_cast<uint8_t>(voice)) : 0;
}

// The division is whole-number and a divisor of 0 leaves the rate alone: 44100 with a divisor of 2
// becomes 22050. The divisor comes from the sample last started here, so a rate set before
// Voice_Play uses the previous sample's.
void Voice_SetFrequency_internal(int8_t voice, uint32_t rate) {
  if (!ready(voice)) return;
  if (has_sample_slot(voice)) {
    Tambour_Sample *s = voice_sample[voice];
    if (s != nullptr && s->rate_divisor != 0) rate /= s->rate_divisor;
  }
  md_driver->VoiceSetFrequency(static_cast<uint8_t>(voice), rate);
}

void Voice_SetFrequency(int8_t voice, uint32_t rate) {
  scoped_lock guard(lock_name::vars);
  Voice_SetFrequency_internal(voice, rate);
}

// Asks the driver and does not multiply the rate divisor back in.
uint32_t Voice_GetFrequency(int8_t voice) {
  scoped_lock guard(lock_name::vars);
  return ready(voice) ? md_driver->VoiceGetFrequency(static_cast<uint8_t>(voice)) : 0;
}

// The surround value is a marker, not a position, so it skips the arithmetic. Other values have
// their distance from the centre, 128, scaled by md_pansep: 255 with a separation of 64 gives 127
// * 64 / 128 + 128 = 191, and a separation of 0 puts everything at 128.
void Voice_SetPanning_internal(int8_t voice, uint32_t panning) {
  if (!ready(voice)) return;
  if (panning != TAMBOUR_PAN_SURROUND) {
    if (md_pansep > 128) md_pansep = 128;
    // Signed, because positions left of the centre give a negative distance.
    int32_t p = static_cast<int32_t>(panning);
    if (md_mode & MODE_REVERSE_STEREO) p = 255 - p;
    panning = static_cast<uint32_t>((p - 128) * md_pansep / 128 + 128);
  }
  md_driver->VoiceSetPanning(static_cast<uint8_t>(voice), panning);
}

void Voice_SetPanning(int8_t voice, uint32_t panning) {
  scoped_lock guard(lock_name::vars);
  Voice_SetPanning_internal(voice, panning);
}

uint32_t Voice_GetPanning(int8_t voice) {
  scoped_lock guard(lock_name::vars);
  return ready(voice) ? md_driver->VoiceGetPanning(static_cast<uint8_t>(voice)) : TAMBOUR_PAN_CENTER;
}

void Voice_Play_internal(int8_t voice, Tambour_Sample *sample, uint32_t start) {
  if (!ready(voice) || sample == nullptr) return;
  // Stored before the driver starts, so later rate changes use this sample's divisor.
  if (has_sample_slot(voice)) voice_sample[voice] = sample;
  uint32_t loop_end = sample->loop_end;
  // Only looping samples are trimmed: length 1000 with loop_end 1200 loops to 1000.
  if ((sample->flags & SAMPLE_LOOP) && sample->length < loop_end) loop_end = sample->length;
  md_driver->VoicePlay(static_cast<uint8_t>(voice), sample->handle, start, sample->length, sample->loop_start, loop_end,
                       sample->flags);
}

void Voice_Play(int8_t voice, Tambour_Sample *sample, uint32_t start) {
  // A start equal to the length is still accepted.
  if (sample == nullptr || start > sample->length) return;
  scoped_lock guard(lock_name::vars);
  Voice_Play_internal(voice, sample, start);
}

void Voice_Stop_internal(int8_t voice) {
  if (!ready(voice)) return;
  // Clearing the flags gives up a critical effect's hold on its slot.
  if (voice >= md_sngchn && effect_flags != nullptr && voice - md_sngchn < md_sfxchn)
    effect_flags[voice - md_sngchn] = 0;
  md_driver->VoiceStop(static_cast<uint8_t>(voice));
}

void Voice_Stop(int8_t voice) {
  scoped_lock guard(lock_name::vars);
  Voice_Stop_internal(voice);
}

// Gives 0, the same as a playing voice, when the voice is out of range or there is no driver.
int Voice_Stopped_internal(int8_t voice) {
  return ready(voice) ? md_driver->VoiceStopped(static_cast<uint8_t>(voice)) : 0;
}

int Voice_Stopped(int8_t voice) {
  scoped_lock guard(lock_name::vars);
  return Voice_Stopped_internal(voice);
}

int32_t Voice_GetPosition(int8_t voice) {
  scoped_lock guard(lock_name::vars);
  if (!ready(voice)) return 0;
  // The driver may leave this entry null; -1 tells that apart from position 0.
  return md_driver->VoiceGetPosition != nullptr ? md_driver->VoiceGetPosition(static_cast<uint8_t>(voice)) : -1;
}

uint32_t Voice_RealVolume(int8_t voice) {
  scoped_lock guard(lock_name::vars);
  if (!ready(voice) || md_driver->VoiceRealVolume == nullptr) return 0;
  return md_driver->VoiceRealVolume(static_cast<uint8_t>(voice));
}

// Searches the effect slots in a ring from the cursor and returns the voice used, or -1. A slot is
// taken when its last effect was not critical, even if still sounding, or when its voice has
// stopped. With md_sngchn 4, md_sfxchn 3 and the cursor at 2, voices 6, 4 and 5 are tried.
int Sample_Play_internal(Tambour_Sample *sample, uint32_t start, uint8_t flags) {
  if (md_sfxchn == 0 || sample == nullptr || effect_flags == nullptr || md_driver == nullptr) return -1;
  if (sample->volume > 64) sample->volume = 64;
  int began = effect_cursor;
  for (;;) {
    int voice = md_sngchn + effect_cursor;
    if (!(effect_flags[effect_cursor] & EFFECT_CRITICAL) || md_driver->VoiceStopped(static_cast<uint8_t>(voice))) {
      effect_flags[effect_cursor] = flags;
      Voice_Play_internal(static_cast<int8_t>(voice), sample, start);
      // Volume and rate go straight to the driver, so the global volumes and the rate divisor play
      // no part; only panning passes through the separation step. A volume of 64 becomes 256.
      md_driver->VoiceSetVolume(static_cast<uint8_t>(voice), static_cast<uint16_t>(sample->volume * 4));
      Voice_SetPanning_internal(static_cast<int8_t>(voice), static_cast<uint32_t>(sample->panning));
      md_driver->VoiceSetFrequency(static_cast<uint8_t>(voice), sample->speed);
      effect_cursor = (effect_cursor + 1) % md_sfxchn;
      return voice;
    }
    effect_cursor = (effect_cursor + 1) % md_sfxchn;
    // Back at the starting slot: each one holds a critical effect that is still playing.
    if (effect_cursor == began) return -1;
  }
}

int Sample_Play(Tambour_Sample *sample, uint32_t start, uint8_t flags) {
  scoped_lock guard(lock_name::vars);
  return Sample_Play_internal(sample, start, flags);
}

void (*vc_callback)(int32_t *mix, size_t frames) = nullptr;

void VC_SetCallback(void (*callback)(int32_t *mix, size_t frames)) { vc_callback = callback; }

}  // extern "C"
