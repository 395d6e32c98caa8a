// Fuzz target: a sequence of control calls over a stream, as a program's control thread makes them while the
// decoding threads run: play, pause, stop, rewind, seeks, skips, the sound and the pictures switched off and
// on, sound pulled, status queries with looping, short waits. Every call must return. Byte 0 is the number of
// calls (up to 16), byte 1 how many times the stream is repeated in memory (1 to 32), then one byte per call
// (the call in the top four bits, its argument in the low four), then the stream.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "movieplay.h"

namespace {

enum Call { kPlay, kPause, kStop, kRewind, kSeek, kSkip, kSound, kPictures, kPull, kWait, kLoop, kStatus, kCalls };

constexpr size_t kMostCalls = 16;
constexpr int kMostRepeats = 32;

void call(MOVIEPLAY_Handle *h, uint8_t code, int size) {
  const int argument = code & 15;
  switch ((code >> 4) % kCalls) {
    case kPlay: MOVIEPLAY_play(h); break;
    case kPause: MOVIEPLAY_pause(h); break;
    case kStop: MOVIEPLAY_stop(h); break;
    case kRewind: MOVIEPLAY_rewind(h); break;
    case kSeek: MOVIEPLAY_seek(h, int(int64_t(size) * argument / 15)); break;
    case kSkip:
      // A bare stream is skipped only while no decoding thread runs: after a rewind.
      MOVIEPLAY_rewind(h);
      MOVIEPLAY_skip(h, float(argument) * 0.25f);
      break;
    case kSound: MOVIEPLAY_enableaudio(h, argument & 1); break;
    case kPictures: MOVIEPLAY_enablevideo(h, argument & 1); break;
    case kPull: {
      std::vector<Uint8> buffer(size_t(argument + 1) * 512);
      MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
      break;
    }
    case kWait: SDL_Delay(Uint32(argument)); break;
    case kLoop: MOVIEPLAY_loop(h, argument & 1); break;
    default: {
      MOVIEPLAY_status(h);
      MOVIEPLAY_PlaybackInfo info;
      MOVIEPLAY_getinfo(h, &info);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const size_t calls = data[0] % (kMostCalls + 1);
  const int repeats = 1 + data[1] % kMostRepeats;
  if (size < 2 + calls) return 0;
  const uint8_t *codes = data + 2, *stream = codes + calls;
  const size_t stream_size = size - 2 - calls;
  std::vector<uint8_t> film;
  for (int i = 0; i < repeats; ++i) film.insert(film.end(), stream, stream + stream_size);
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(film.data(), int(film.size()), nullptr, 0);
  if (MOVIEPLAY_error(h) == nullptr) {
    SDL_AudioSpec spec;
    if (MOVIEPLAY_wantedSpec(h, &spec)) MOVIEPLAY_actualSpec(h, &spec);
    for (size_t i = 0; i < calls; ++i) call(h, codes[i], int(film.size()));
  }
  MOVIEPLAY_delete(h);
  return 0;
}
