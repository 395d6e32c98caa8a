// What every loader's fuzz target does with untrusted bytes: that loader alone tests and loads them, and the
// module plays for 100 ms with the standard mixer (interpolating or not, as the input's size picks) and
// again, loaded afresh, with the high-quality mixer, whose mode bit counts at start-up only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tambour.h"

namespace loader_fuzz {

inline void play_100ms(const std::vector<uint8_t> &bytes, uint16_t mode, int curious) {
  md_mode = mode;
  md_mixfreq = 44100;
  if (Tambour_Init("") != 0) return;
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, curious);
  if (m != nullptr) {
    m->wrap_at_end = 0;
    m->allow_backward_jumps = 0;
    Player_Start(m);
    Player_SetPosition(0);
    static int16_t pcm[4410 * 2];
    if (Player_Active()) VC_WriteBytes(pcm, sizeof pcm);
    Player_Stop();
    Player_Free(m);
  }
  Tambour_Exit();
}

inline int run(Tambour_Loader &loader, const uint8_t *data, size_t size) {
  static bool registered = [&loader] {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterLoader(&loader);
    return true;
  }();
  if (!registered || size > (4u << 20)) return 0;
  const uint16_t base = MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
  std::vector<uint8_t> bytes(data, data + size);
  play_100ms(bytes, size % 3 == 0 ? base | MODE_INTERPOLATE : base, size % 2);
  play_100ms(bytes, base | MODE_HIGH_QUALITY, size % 2);
  return 0;
}

}  // namespace loader_fuzz
