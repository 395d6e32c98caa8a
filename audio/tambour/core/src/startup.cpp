// The settings, start-up and shut-down, output on and off, and the voice-count negotiation with the driver.
#include "core.h"
#include "player.h"

extern "C" {

// Holds the settings and the state of the current driver, and moves that driver through its life:
// detection and Init, voice negotiation, output on and off, then Exit. The public functions take
// the library locks and the _internal ones expect the caller to hold them. Start-up picks the
// driver, and voice negotiation then splits the music and effect voices between device and
// software mixing and sizes the voice tables. Most failure paths end in shut_down, which leaves
// the no-sound driver in place so that md_driver can still be called.
uint16_t md_mixfreq = 44100;
uint16_t md_mode = MODE_SURROUND | MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_STEREO | MODE_16BIT;
uint8_t md_pansep = 128;
uint8_t md_volume = 128;
uint8_t md_musicvolume = 128;
uint8_t md_sndfxvolume = 128;
uint16_t md_bpm = 125;
uint8_t md_reverb = 0;
uint16_t md_device = 0;
Tambour_Driver *md_driver = nullptr;
void (*md_player)(void) = Player_HandleTick;
uint8_t md_numchn = 0;
uint8_t md_sngchn = 0;
uint8_t md_sfxchn = 0;
// The negotiated voices by where they are mixed, device here and software below; md_numchn is
// their sum, capped at 255.
uint8_t md_hardchn = 0;
uint8_t md_softchn = 0;

}  // extern "C"

namespace tambour {
namespace {

bool initialised = false;
bool output_enabled = false;
// The place of the driver last detected; Tambour_Reset compares it with md_device to see whether
// another device was chosen.
int16_t remembered_device = -1;

// Start-up shared by Tambour_Init and Tambour_Reset: 0 on success, 1 on failure.
int start_up(const char *options) {
  Tambour_critical = 1;
  seed_random();
  Tambour_Driver *chosen = nullptr;
  int failure = TAMBOUR_ERR_NONE;
  // Zero asks for detection: the first driver in list order that reports a device wins.
  if (md_device == 0) {
    uint16_t place = 1;
    for (Tambour_Driver *d = driver_list(); d != nullptr; d = d->next, ++place) {
      if (d->Detect != nullptr && d->Detect() != 0) {
        chosen = d;
        // Storing the place means a later start-up goes straight to this driver, unless md_device
        // is set back to 0.
        md_device = place;
        remembered_device = static_cast<int16_t>(place);
        break;
      }
    }
    if (chosen == nullptr) failure = TAMBOUR_ERR_DETECTING_DEVICE;
  } else {
    chosen = Tambour_DriverByOrdinal(md_device);
    if (chosen == nullptr) {
      failure = TAMBOUR_ERR_INVALID_DEVICE;
    } else {
      // Options are parsed before Detect, so they can affect what the driver looks for.
      if (options != nullptr && chosen->ParseOptions != nullptr) chosen->ParseOptions(options);
      if (chosen->Detect == nullptr || chosen->Detect() == 0) {
        failure = TAMBOUR_ERR_DETECTING_DEVICE;
      } else {
        remembered_device = static_cast<int16_t>(md_device);
      }
    }
  }
  if (failure != TAMBOUR_ERR_NONE) {
    md_driver = &drv_nos;
    record_error(failure);
    return 1;
  }
  md_driver = chosen;
  if (md_driver->Init() != 0) {
    shut_down();
    // The code is not recorded here: Init is expected to have stored its own, and only the handler
    // is still due.
    call_error_handler();
    return 1;
  }
  initialised = true;
  Tambour_critical = 0;
  return 0;
}

// The reduction steps of one side (device or software): cuts the kinds mixed there to the limit, then lowers
// effects (odd steps, not below 4) and music (even steps, not below 8) until their sum fits or neither can
// give up more. Returns the sum.
uint8_t fit_voices(bool music_here, bool effects_here, uint8_t limit) {
  // Each kind is first cut alone, then both are lowered in turn. With a limit of 16, music 14 and
  // effects 6 go to 14+5, 13+5, 13+4 and 12+4.
  if (music_here && md_sngchn > limit) md_sngchn = limit;
  if (effects_here && md_sfxchn > limit) md_sfxchn = limit;
  auto sum = [&] { return (music_here ? md_sngchn : 0) + (effects_here ? md_sfxchn : 0); };
  for (unsigned step = 1; sum() > limit; ++step) {
    bool effects_can = effects_here && md_sfxchn > 4;
    bool music_can = music_here && md_sngchn > 8;
    if (!effects_can && !music_can) break;  // the floors are reached: keep what remains
    if (step % 2 == 1) {
      if (effects_can) --md_sfxchn;
    } else if (music_can) {
      --md_sngchn;
    }
  }
  int total = sum();
  return static_cast<uint8_t>(total > 255 ? 255 : total);
}

}  // namespace

void shut_down() {
  if (output_enabled && md_driver != nullptr) {
    // The flag is cleared first, so output already counts as off while the driver stops.
    output_enabled = false;
    md_driver->PlayStop();
  }
  if (md_driver != nullptr) md_driver->Exit();
  md_sngchn = md_sfxchn = md_numchn = 0;
  md_driver = &drv_nos;
  release_voice_tables();
  initialised = false;
}

}  // namespace tambour

using namespace tambour;

extern "C" {

int Tambour_Init(const char *options) {
  scoped_both_locks guard;
  return start_up(options);
}

int Tambour_Reset(const char *options) {
  scoped_both_locks guard;
  if (!initialised) return start_up(options);
  bool resume = output_enabled;
  if (resume) md_driver->PlayStop();
  // The driver's own Reset serves only while the device is unchanged; otherwise the old driver
  // exits and a full start-up selects again.
  if (md_driver->Reset != nullptr && md_device == static_cast<uint16_t>(remembered_device)) {
    if (md_driver->Reset() != 0) {
      shut_down();
      if (Tambour_errno != 0) call_error_handler();
      return 1;
    }
  } else {
    md_driver->Exit();
    if (start_up(options) != 0) {
      shut_down();
      if (Tambour_errno != 0) call_error_handler();
      return 1;
    }
  }
  if (resume) md_driver->PlayStart();
  return 0;
}

void Tambour_Exit(void) {
  scoped_both_locks guard;
  shut_down();
}

int Tambour_EnableOutput_internal(void) {
  Tambour_critical = 1;
  if (!output_enabled) {
    if (md_driver == nullptr || md_driver->PlayStart() != 0) return 1;
    // Set only after PlayStart succeeded, so a failed attempt can be repeated.
    output_enabled = true;
  }
  Tambour_critical = 0;
  return 0;
}

int Tambour_EnableOutput(void) {
  scoped_lock guard(lock_name::vars);
  return Tambour_EnableOutput_internal();
}

void Tambour_DisableOutput_internal(void) {
  if (output_enabled && md_driver != nullptr) {
    output_enabled = false;
    md_driver->PlayStop();
  }
}

void Tambour_DisableOutput(void) {
  scoped_lock guard(lock_name::vars);
  Tambour_DisableOutput_internal();
}

int Tambour_Active_internal(void) { return output_enabled ? 1 : 0; }

int Tambour_Active(void) {
  scoped_lock guard(lock_name::vars);
  return Tambour_Active_internal();
}

void Tambour_Update(void) {
  scoped_lock guard(lock_name::vars);
  if (!output_enabled || md_driver == nullptr) return;
  // With no current module the driver is still updated, so sound effects play without music.
  if (pf == nullptr || !pf->paused) {
    md_driver->Update();
  } else if (md_driver->Pause != nullptr) {
    md_driver->Pause();
  }
}

void (*Tambour_RegisterPlayer(void (*player)(void)))(void) {
  scoped_lock guard(lock_name::vars);
  void (*previous)(void) = md_player;
  md_player = player;
  return previous;
}

int Tambour_SetNumVoices_internal(int music, int effects) {
  if (music == 0 && effects == 0) return 1;
  // Nothing reaches a driver before start-up.
  if (md_driver == nullptr) return 1;
  Tambour_critical = 1;
  // With output off, all voices are stopped below. With output on, only the added ones are: going
  // from 12 to 16 stops voices 12 to 15.
  int first_reset = 0;
  bool resume = false;
  if (output_enabled) {
    Tambour_DisableOutput_internal();
    first_reset = md_numchn;
    resume = true;
  }
  // The old tables go before the counts change, since their size belongs to the old counts.
  release_voice_tables();
  // -1 keeps the present count of that kind.
  if (music != -1) md_sngchn = static_cast<uint8_t>(music);
  if (effects != -1) md_sfxchn = static_cast<uint8_t>(effects);

  bool soft_music = (md_mode & MODE_SOFT_MUSIC) != 0;
  bool soft_effects = (md_mode & MODE_SOFT_EFFECTS) != 0;
  // A kind mixed in software is left out of the device sum and the reverse, so each voice is
  // counted on one side only.
  md_hardchn = fit_voices(!soft_music, !soft_effects, md_driver->hard_voice_limit);
  md_numchn = md_hardchn;
  md_softchn = fit_voices(soft_music, soft_effects, md_driver->soft_voice_limit);
  md_numchn = static_cast<uint8_t>(md_numchn + md_softchn > 255 ? 255 : md_numchn + md_softchn);

  if (md_driver->SetNumVoices() != 0) {
    shut_down();
    if (Tambour_errno != 0) call_error_handler();
    // shut_down leaves the device and software counts alone, so they are cleared here.
    md_numchn = md_sngchn = md_sfxchn = md_hardchn = md_softchn = 0;
    return 1;
  }
  if (!allocate_voice_tables()) {
    // Without its tables the voice layer cannot track samples: refuse the counts instead of running blind.
    md_numchn = md_sngchn = md_sfxchn = md_hardchn = md_softchn = 0;
    record_error(TAMBOUR_ERR_OUT_OF_MEMORY);
    return 1;
  }
  for (int v = first_reset; v < md_numchn; ++v) Voice_Stop_internal(static_cast<int8_t>(v));
  reset_effect_cursor();
  if (resume) Tambour_EnableOutput_internal();
  Tambour_critical = 0;
  return 0;
}

int Tambour_SetNumVoices(int music, int effects) {
  scoped_lock guard(lock_name::vars);
  return Tambour_SetNumVoices_internal(music, effects);
}

}  // extern "C"
