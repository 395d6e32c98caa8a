// Modules from untrusted bytes: every registered format's test and load, then 100 ms of playing with the
// standard mixer, with and without interpolation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tambour.h"

namespace {

bool started() {
  static bool ready = [] {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
    md_mode = MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    return Tambour_Init("") == 0;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!started() || size > (4u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, size % 2);
  if (m == nullptr) return 0;
  m->wrap_at_end = 0;
  m->allow_backward_jumps = 0;
  md_mode = static_cast<uint16_t>(size % 3 == 0 ? md_mode | MODE_INTERPOLATE : md_mode & ~MODE_INTERPOLATE);
  Player_Start(m);
  Player_SetPosition(0);
  static int16_t pcm[4410 * 2];
  if (Player_Active()) VC_WriteBytes(pcm, sizeof pcm);
  Player_Stop();
  Player_Free(m);
  return 0;
}
