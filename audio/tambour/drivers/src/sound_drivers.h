// What the DirectSound and wave-device drivers share: their error codes, the mode bit they set when they
// start, and the PCM format both give the device.
#pragma once

#include <cstdint>

#include "tambour.h"

namespace tambour {

// Error codes of the device drivers (the error table's texts).
enum device_error : int {
  error_playback_priority = 51,
  error_playback_buffers = 52,
  error_playback_format = 53,
  error_register_callback = 54,
  error_register_event = 55,
  error_create_thread = 56,
  error_init_thread = 57,
  error_device_handle = 58,
  error_allocated = 59,
  error_device_identifier = 60,
  error_unknown = 62,
};

// Set in md_mode by both device drivers when they start; nothing reads it.
constexpr uint16_t mode_device_started = 0x0800;

// The integer PCM format of the current settings, for either stand-in's format record.
template <typename Format> Format device_format(uint16_t tag) {
  Format f{};
  f.wFormatTag = tag;
  f.nChannels = (md_mode & MODE_STEREO) ? 2 : 1;
  f.nSamplesPerSec = md_mixfreq;
  f.wBitsPerSample = (md_mode & MODE_16BIT) ? 16 : 8;
  f.nBlockAlign = static_cast<uint16_t>(f.nChannels * f.wBitsPerSample / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

// The DirectSound driver's half-buffer size in bytes (its "buffer" option).
uint32_t directsound_half_bytes();
// The wave-device driver's block size, blocks at the device and open device (null when closed).
uint32_t wave_block_bytes();
int wave_blocks_queued();
void *wave_device_handle();

}  // namespace tambour
