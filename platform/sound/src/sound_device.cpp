#include "sound_device.h"

#include <SDL.h>
#include <pthread.h>

#include <cstring>

namespace sound_device {
namespace {

// Guards the state below against SDL's thread and the one advancing the virtual clock.
pthread_mutex_t state_lock = PTHREAD_MUTEX_INITIALIZER;
bool virtual_on = false;
bool opened = false;
bool opened_virtual = false;
bool playing = false;
pull_function puller = nullptr;
void *puller_user = nullptr;
uint8_t silence_byte = 0;

void sdl_callback(void *, Uint8 *stream, int length) {
  if (length <= 0) return;
  pthread_mutex_lock(&state_lock);
  if (playing && puller != nullptr) {
    puller(puller_user, stream, static_cast<size_t>(length));
  } else {
    std::memset(stream, silence_byte, static_cast<size_t>(length));
  }
  pthread_mutex_unlock(&state_lock);
}

bool start_sdl_audio() { return SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

bool open_sdl(const pcm_format &format) {
  if (!start_sdl_audio()) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(format.rate);
  // SDL 1.2 has no float samples: a 32-bit device format is refused.
  if (format.bits == 8) {
    wanted.format = AUDIO_U8;
  } else if (format.bits == 16) {
    wanted.format = AUDIO_S16SYS;
  } else {
    return false;
  }
  wanted.channels = static_cast<Uint8>(format.channels);
  wanted.samples = 1024;
  wanted.callback = sdl_callback;
  // A null obtained record makes SDL convert to whatever the device takes.
  return SDL_OpenAudio(&wanted, nullptr) == 0;
}

}  // namespace

bool available() {
  pthread_mutex_lock(&state_lock);
  bool on = virtual_on;
  bool busy = opened;
  pthread_mutex_unlock(&state_lock);
  if (on || busy) return true;
  if (!start_sdl_audio()) return false;
  SDL_AudioSpec probe{};
  probe.freq = 44100;
  probe.format = AUDIO_S16SYS;
  probe.channels = 2;
  probe.samples = 1024;
  probe.callback = sdl_callback;
  if (SDL_OpenAudio(&probe, nullptr) != 0) return false;
  SDL_CloseAudio();
  return true;
}

bool open(const pcm_format &format, pull_function pull, void *user) {
  pthread_mutex_lock(&state_lock);
  bool refused = opened || format.rate == 0 || format.channels == 0;
  bool take_virtual = virtual_on;
  if (!refused) {
    puller = pull;
    puller_user = user;
    playing = false;
    silence_byte = format.bits == 8 ? 0x80 : 0;
  }
  pthread_mutex_unlock(&state_lock);
  if (refused) return false;
  // SDL_OpenAudio runs the callback's lock itself, so it is called without the state lock.
  if (!take_virtual && !open_sdl(format)) return false;
  pthread_mutex_lock(&state_lock);
  opened = true;
  opened_virtual = take_virtual;
  pthread_mutex_unlock(&state_lock);
  if (!take_virtual) SDL_PauseAudio(0);  // the callback plays silence until set_playing
  return true;
}

void set_playing(bool on) {
  pthread_mutex_lock(&state_lock);
  playing = on && opened;
  pthread_mutex_unlock(&state_lock);
}

void close() {
  pthread_mutex_lock(&state_lock);
  bool was_sdl = opened && !opened_virtual;
  pthread_mutex_unlock(&state_lock);
  // Closing SDL audio joins its thread, whose callback takes the state lock.
  if (was_sdl) SDL_CloseAudio();
  pthread_mutex_lock(&state_lock);
  opened = opened_virtual = playing = false;
  puller = nullptr;
  puller_user = nullptr;
  pthread_mutex_unlock(&state_lock);
}

void use_virtual(bool on) {
  pthread_mutex_lock(&state_lock);
  virtual_on = on;
  pthread_mutex_unlock(&state_lock);
}

bool advance(uint8_t *out, size_t bytes) {
  pthread_mutex_lock(&state_lock);
  bool ok = opened && opened_virtual;
  if (ok && playing && puller != nullptr) {
    puller(puller_user, out, bytes);
  } else if (ok) {
    std::memset(out, silence_byte, bytes);
  }
  pthread_mutex_unlock(&state_lock);
  return ok;
}

}  // namespace sound_device
