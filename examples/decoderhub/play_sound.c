/* Decodes a sound file through decoderhub into 16-bit stereo at 44.1 kHz, whatever its format, and plays
 * it through SDL's audio device: with SDL_AUDIODRIVER=dummy, as the tests run it, nothing is heard and the
 * program checks that the device took every byte. Usage: play_sound FILE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "decoderhub.h"

struct playback {
  const uint8_t *data;
  uint32_t left;
};

static void feed(void *user, Uint8 *stream, int len) {
  struct playback *p = user;
  uint32_t n = p->left < (uint32_t)len ? p->left : (uint32_t)len;
  memcpy(stream, p->data, n);
  memset(stream + n, 0, (size_t)len - n);
  p->data += n;
  p->left -= n;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || !Tone_Init()) {
    fprintf(stderr, "set-up failed: %s\n", SDL_GetError());
    return 1;
  }
  Tone_AudioInfo want = {AUDIO_S16SYS, 2, 44100};
  Tone_Sample *sample = Tone_NewSampleFromFile(argv[1], &want, 16384);
  if (!sample) {
    fprintf(stderr, "%s: %s\n", argv[1], Tone_GetError());
    return 1;
  }
  uint32_t bytes = Tone_DecodeAll(sample);
  printf("%s: decoded by \"%s\": %u bytes of 16-bit stereo at 44100 Hz (%.2f s)%s\n", argv[1],
         sample->decoder->description, bytes, bytes / 4.0 / 44100,
         sample->flags & TONE_SAMPLEFLAG_ERROR ? ", with an error" : "");

  SDL_AudioSpec spec = {0};
  spec.freq = 44100;
  spec.format = AUDIO_S16SYS;
  spec.channels = 2;
  spec.samples = 4096;
  spec.callback = feed;
  struct playback playback = {sample->buffer, bytes};
  spec.userdata = &playback;
  if (SDL_OpenAudio(&spec, NULL) != 0) {
    fprintf(stderr, "no audio device: %s\n", SDL_GetError());
    return 1;
  }
  SDL_PauseAudio(0);
  for (int waited = 0; waited < 60000; waited += 10) {
    SDL_LockAudio();
    uint32_t left = playback.left;
    SDL_UnlockAudio();
    if (left == 0) break;
    SDL_Delay(10);
  }
  SDL_CloseAudio();
  const char *driver = getenv("SDL_AUDIODRIVER");
  printf("  played through SDL's \"%s\" audio driver\n", driver ? driver : "default");
  int played = playback.left == 0;
  Tone_FreeSample(sample);
  Tone_Quit();
  SDL_Quit();
  return bytes > 0 && played ? 0 : 1;
}
