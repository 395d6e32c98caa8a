// Modules from untrusted bytes: every registered format's test and load, then 100 ms of playing with the
// standard mixer (with and without interpolation) or the high-quality mixer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tambour.h"

namespace {

constexpr uint16_t base_mode = MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;

// Starts the library with the mixer this input asks for; the mode bit counts at start-up only.
bool started(bool high_quality) {
  static bool registered = [] {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
    return true;
  }();
  static int current = -1;
  if (current == int{high_quality}) return registered;
  Tambour_Exit();
  md_mode = high_quality ? base_mode | MODE_HIGH_QUALITY : base_mode;
  current = high_quality;
  return Tambour_Init("") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (4u << 20) || !started(size % 4 == 3)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, size % 2);
  if (m == nullptr) return 0;
  m->wrap_at_end = 0;
  m->allow_backward_jumps = 0;
  if (!(md_mode & MODE_HIGH_QUALITY))
    md_mode = static_cast<uint16_t>(size % 3 == 0 ? md_mode | MODE_INTERPOLATE : md_mode & ~MODE_INTERPOLATE);
  Player_Start(m);
  Player_SetPosition(0);
  static int16_t pcm[4410 * 2];
  if (Player_Active()) VC_WriteBytes(pcm, sizeof pcm);
  Player_Stop();
  Player_Free(m);
  return 0;
}
