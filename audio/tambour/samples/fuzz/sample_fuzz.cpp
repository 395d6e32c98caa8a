// Sound effects from untrusted bytes: WAV parsing, conversion and the mixer's load, then a short render.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tambour.h"

namespace {

bool started() {
  static bool ready = [] {
    Tambour_RegisterDriver(&drv_nos);
    md_mode = MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO | MODE_INTERPOLATE;
    return Tambour_Init("") == 0 && Tambour_SetNumVoices(0, 2) == 0 && Tambour_EnableOutput() == 0;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!started() || size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  Tambour_Sample *s = Sample_LoadMem(bytes.data(), static_cast<int>(bytes.size()));
  if (s == nullptr && size > 0) {
    // The same bytes as raw PCM, in a format their first byte picks.
    uint32_t flags = data[0] & (SAMPLE_16BIT | SAMPLE_STEREO | SAMPLE_SIGNED | SAMPLE_BIG_ENDIAN | SAMPLE_DELTA);
    s = Sample_LoadRawMem(bytes.data(), static_cast<int>(bytes.size()), 22050, data[0] >> 7, flags);
  }
  if (s != nullptr) {
    int voice = Sample_Play(s, 0, 0);
    static int16_t pcm[4410 * 2];
    VC_WriteBytes(pcm, sizeof pcm);
    if (voice >= 0) Voice_Stop(static_cast<int8_t>(voice));
    Sample_Free(s);
  }
  return 0;
}
