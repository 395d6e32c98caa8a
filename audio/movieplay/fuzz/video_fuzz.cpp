// Fuzz target: MOVIEPLAY_new_data over any bytes with the pictures decoded and no display set. The first
// byte picks video alone or video with the sound pulled beside it, a seek into the middle, and decoding to
// the end or from the last group of pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movieplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data + 1), int(size - 1), &info, 0);
  if (MOVIEPLAY_error(h) == nullptr && info.video_found) {
    const bool with_audio = (choice & 1) != 0 && info.audio_found;
    MOVIEPLAY_enableaudio(h, with_audio);
    MOVIEPLAY_enablevideo(h, 1);
    if (with_audio) {
      MOVIEPLAY_play(h);
      std::vector<Uint8> buffer(4096);
      for (int reads = 0; reads < 1 << 12; ++reads)
        if (MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())) < int(buffer.size())) break;
      MOVIEPLAY_stop(h);
    }
    if (choice & 4) MOVIEPLAY_seek(h, int(size / 2));
    // Every picture that is left, decoded without being shown; or the last group's.
    if (choice & 2) MOVIEPLAY_renderFinal(h, nullptr, 0, 0);
    else MOVIEPLAY_renderFrame(h, 0x7FFFFFFF);
    MOVIEPLAY_getinfo(h, &info);
  }
  MOVIEPLAY_delete(h);
  return 0;
}
