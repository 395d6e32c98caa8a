/*
 * Builds a small module in memory, starts the library on a chosen driver and pulls the module's
 * PCM as a reference. reference_pcm runs the whole cycle through start and module_bytes and shuts
 * the library down, so a test calls it before starting its own device. The selected device, rate
 * and mode are library globals.
 */
#include "support/device_song.h"

#include "module_writer/mod.h"

namespace device_song {

std::vector<uint8_t> module_bytes() {
  mod_writer::module m;
  m.orders = {0, 1};
  m.patterns = {mod_writer::empty_pattern(4), mod_writer::empty_pattern(4)};
  static const uint16_t periods[] = {428, 381, 339, 320};
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 64; ++r)
      m.patterns[static_cast<size_t>(p)][static_cast<size_t>(r * 4 + r % 4)] = {periods[(r + p) % 4], 1, 0, 0};
  std::vector<int8_t> wave(64);
  // Falls from 90 to -65, then climbs from -70 to 54. The arithmetic is in size_t: at i = 19 it
  // wraps, and the narrowing cast gives -5.
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(i < 32 ? 90 - 5 * i : -70 + 4 * (i - 32));
  m.samples.push_back({"saw", wave, 0, 64, 0, 32});
  return mod_writer::write(m);
}

int start(Tambour_Driver *driver, const char *options) {
  static bool registered = false;
  if (!registered) {
    Tambour_RegisterAllDrivers();
    Tambour_RegisterAllLoaders();
    registered = true;
  }
  int ordinal = 0;
  while (Tambour_Driver *d = Tambour_DriverByOrdinal(++ordinal))
    if (d == driver) break;
  md_device = static_cast<uint16_t>(ordinal);
  md_mixfreq = 44100;
  md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
  return Tambour_Init(options);
}

std::vector<uint8_t> reference_pcm(size_t bytes, size_t pieces) {
  std::vector<uint8_t> pcm(bytes);
  if (start(&drv_nos, "") != 0) return {};
  std::vector<uint8_t> song = module_bytes();
  Tambour_Module *module = Player_LoadMem(song.data(), static_cast<int>(song.size()), 64, 0);
  if (module == nullptr) return {};
  Player_Start(module);
  // pieces must divide bytes exactly, or the last read would pass the end: 131072 / 8 = 16384.
  size_t piece = bytes / pieces;
  for (size_t at = 0; at < bytes; at += piece) VC_WriteBytes(pcm.data() + at, static_cast<uint32_t>(piece));
  Player_Stop();
  Player_Free(module);
  Tambour_Exit();
  return pcm;
}

}  // namespace device_song
