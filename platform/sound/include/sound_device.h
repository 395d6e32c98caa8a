// The one output device behind the DirectSound and waveform-out stand-ins: SDL 1.2 audio (SDL_AUDIODRIVER
// chooses the real device), or a virtual device that plays only when its caller advances its clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound_device {

struct pcm_format {
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;  // 8 (unsigned), 16 (signed) or 32 (float)
};

// Fills `bytes` bytes of output; runs on the device's thread (SDL's, or the one advancing the virtual clock).
using pull_function = void (*)(void *user, uint8_t *out, size_t bytes);

// Whether a device would open: SDL's audio starts and takes a common format, or the virtual device is on.
bool available();
// Opens the device paused; false when it cannot (one device at a time, as SDL 1.2 has).
bool open(const pcm_format &format, pull_function pull, void *user);
void set_playing(bool playing);
void close();

// The virtual device: while on, open() takes it instead of SDL audio.
void use_virtual(bool on);
// Plays `bytes` bytes through the pull function on the calling thread into `out` (silence while paused or
// closed); gives false when no virtual device is open.
bool advance(uint8_t *out, size_t bytes);

}  // namespace sound_device
