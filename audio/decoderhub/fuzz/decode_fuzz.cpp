// Fuzz target: Tone_NewSample, Tone_DecodeAll, seeks and rewinds over every decoder. The first byte picks the hint (and
// so the decoder tried first), the second the desired format; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cadrel.h"
#include "decoderhub.h"
#include "tambour.h"

namespace {

const char *const kHints[] = {nullptr, "WAV", "AIFF", "AU",   "OGG", "VOC", "RAW",
                              "SHN",   "au",  "shn",  "FLAC", "MP3", "mpg", "spx"};
const Tone_AudioInfo kDesired[] = {{0, 0, 0},
                                   {AUDIO_S16LSB, 2, 44100},
                                   {AUDIO_U8, 1, 22050},
                                   {AUDIO_S16MSB, 1, 8000},
                                   {AUDIO_S8, 2, 11025},
                                   {AUDIO_U16LSB, 4, 96000}};

// A song plays for at most this long through either module player (30 minutes by default), so that a small
// module that loops for ever decodes quickly: what the decoders do with a song does not grow past this.
constexpr uint32_t kSongSeconds = 5;

bool hub_ready() {
  static const bool ready = [] {
    Player_SetTimeLimit(kSongSeconds);
    Cadrel_SetTimeLimit(kSongSeconds);
    return Tone_Init() == 1;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || !hub_ready()) return 0;
  const char *hint = kHints[data[0] % (sizeof(kHints) / sizeof(kHints[0]))];
  Tone_AudioInfo desired = kDesired[data[1] % (sizeof(kDesired) / sizeof(kDesired[0]))];
  SDL_RWops *rw = SDL_RWFromConstMem(data + 2, static_cast<int>(size - 2));
  if (rw == nullptr) return 0;
  Tone_Sample *s = Tone_NewSample(rw, hint, &desired, 1024 + data[1]);
  if (s == nullptr) {
    // A stream the decoders refused is closed by the hub; only a failure before them (here no memory for
    // the sample) leaves it ours.
    const char *e = Tone_GetError();
    if (e == nullptr || strcmp(e, "Out of memory") == 0) SDL_RWclose(rw);
    return 0;
  }
  Tone_DecodeAll(s);
  // A seek after the end, then a rewind.
  if (Tone_Seek(s, 20)) Tone_Decode(s);
  if (Tone_Rewind(s)) {
    Tone_Decode(s);
    if (Tone_Seek(s, 20)) Tone_Decode(s);
  }
  Tone_FreeSample(s);
  return 0;
}
