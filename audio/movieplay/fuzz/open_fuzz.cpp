// Fuzz target: MOVIEPLAY_new_data over any bytes (bare audio, bare video, system streams), then every sample
// pulled the way decoderhub pulls them. The first byte picks the output format and the read size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movieplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data + 1), int(size - 1), &info, 0);
  if (MOVIEPLAY_error(h) == nullptr && info.audio_found) {
    MOVIEPLAY_enablevideo(h, 0);
    MOVIEPLAY_enableaudio(h, 1);
    SDL_AudioSpec spec;
    if (MOVIEPLAY_wantedSpec(h, &spec)) {
      if (choice & 1) spec.channels = spec.channels == 1 ? 2 : 1;
      if (choice & 2) spec.freq /= 2;
      if (choice & 4) spec.format = AUDIO_S16MSB;
      MOVIEPLAY_actualSpec(h, &spec);
    }
    MOVIEPLAY_play(h);
    std::vector<Uint8> buffer(size_t(64) << (choice >> 5));
    // Every frame gives at most 4608 bytes, so the sound of `size` bytes is bounded.
    for (int reads = 0; reads < 1 << 16; ++reads) {
      const int n = MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
      if (n < int(buffer.size())) break;
    }
    MOVIEPLAY_getinfo(h, &info);
  }
  MOVIEPLAY_delete(h);
  return 0;
}
