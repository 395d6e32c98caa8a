// What the device-driver tests share: a small song with a looped sample on every row, and the PCM the
// no-sound driver's pull gives for it, the reference every device's output must equal.
#pragma once

#include <cstdint>
#include <vector>

#include "tambour.h"

namespace device_song {

std::vector<uint8_t> module_bytes();

// Registers the drivers and loaders (once), selects `driver` and starts the library with `options`.
int start(Tambour_Driver *driver, const char *options);

// `bytes` bytes of the song from the start, pulled with VC_WriteBytes through drv_nos in `pieces` reads.
std::vector<uint8_t> reference_pcm(size_t bytes, size_t pieces);

}  // namespace device_song
