/* Renders a Standard MIDI File to a 44.1 kHz 16-bit stereo WAV file through patchsynth, with the
 * instruments patchsynth.cfg names (the working directory's, else the installed one).
 * Usage: midi2wav SONG.mid OUT.wav */
#include <stdio.h>
#include <stdlib.h>

#include "patchsynth.h"

static void put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

/* The 44-byte header of a PCM WAV file holding `bytes` bytes of 44100 Hz 16-bit stereo. */
static void wav_header(unsigned char *h, uint32_t bytes) {
  static const unsigned char fixed[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                          4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  for (int i = 0; i < 44; ++i) h[i] = fixed[i];
  put32(h + 4, bytes + 36);
  put32(h + 40, bytes);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s SONG.mid OUT.wav\n", argv[0]);
    return 2;
  }
  int status = Patchsynth_Init();
  if (status < 0) {
    fprintf(stderr, "patchsynth.cfg %s\n", status == -1 ? "not found" : "has a syntax error");
    return 1;
  }
  SDL_RWops *rw = SDL_RWFromFile(argv[1], "rb");
  SDL_AudioSpec spec = {0};
  spec.freq = 44100;
  spec.format = AUDIO_S16LSB;
  spec.channels = 2;
  spec.samples = 4096;
  SynthSong *song = rw ? Patchsynth_LoadSong(rw, &spec) : NULL;
  if (rw) SDL_RWclose(rw);
  if (!song) {
    fprintf(stderr, "%s: not a MIDI file\n", argv[1]);
    return 1;
  }
  FILE *out = fopen(argv[2], "wb");
  if (!out) {
    perror(argv[2]);
    return 1;
  }
  unsigned char header[44];
  fwrite(header, 1, sizeof header, out); /* rewritten once the length is known */
  Patchsynth_SetVolume(song, 100);
  Patchsynth_Start(song);
  static unsigned char pcm[65536];
  uint32_t total = 0;
  int32_t got;
  while ((got = Patchsynth_PlaySome(song, pcm, sizeof pcm)) > 0) {
    fwrite(pcm, 1, (size_t)got, out);
    total += (uint32_t)got;
  }
  wav_header(header, total);
  fseek(out, 0, SEEK_SET);
  fwrite(header, 1, sizeof header, out);
  fclose(out);
  printf("%s: %.2f s of 44100 Hz stereo written to %s\n", argv[1], total / 4.0 / 44100, argv[2]);
  Patchsynth_FreeSong(song);
  Patchsynth_Exit();
  return 0;
}
