/* Plays a WAV sound as a sound effect through tambour's software mixer and writes the mixed 16-bit stereo PCM
   it pulls with VC_WriteBytes to a WAV file. Usage: play_effect IN.wav OUT.wav */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tambour.h>

static void put32(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

static void write_header(FILE *out, unsigned rate, unsigned pcm_bytes) {
  unsigned char h[44];
  memcpy(h, "RIFF\0\0\0\0WAVEfmt ", 16);
  put32(h + 4, pcm_bytes + 36);
  put32(h + 16, 16);
  h[20] = 1, h[21] = 0, h[22] = 2, h[23] = 0;
  put32(h + 24, rate);
  put32(h + 28, rate * 4);
  h[32] = 4, h[33] = 0, h[34] = 16, h[35] = 0;
  memcpy(h + 36, "data", 4);
  put32(h + 40, pcm_bytes);
  fwrite(h, 1, sizeof h, out);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN.wav OUT.wav\n", argv[0]);
    return 2;
  }
  Tambour_RegisterDriver(&drv_nos);
  md_mode = MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO | MODE_INTERPOLATE;
  md_mixfreq = 44100;
  if (Tambour_Init("") != 0 || Tambour_SetNumVoices(0, 4) != 0 || Tambour_EnableOutput() != 0) {
    fprintf(stderr, "tambour: %s\n", Tambour_strerror(Tambour_errno));
    return 1;
  }
  Tambour_Sample *sound = Sample_Load(argv[1]);
  if (sound == NULL) {
    fprintf(stderr, "%s: %s\n", argv[1], Tambour_strerror(Tambour_errno));
    Tambour_Exit();
    return 1;
  }
  int voice = Sample_Play(sound, 0, 0);
  FILE *out = fopen(argv[2], "wb");
  if (voice < 0 || out == NULL) {
    fprintf(stderr, "cannot play %s into %s\n", argv[1], argv[2]);
    Sample_Free(sound);
    Tambour_Exit();
    return 1;
  }
  write_header(out, md_mixfreq, 0);
  static short block[4096 * 2];
  unsigned pcm = 0;
  /* Pull until the voice has played the whole sound, at most a minute. */
  while (!Voice_Stopped((signed char)voice) && pcm < 60u * 44100u * 4u) {
    unsigned bytes = VC_WriteBytes(block, sizeof block);
    fwrite(block, 1, bytes, out);
    pcm += bytes;
  }
  fseek(out, 0, SEEK_SET);
  write_header(out, md_mixfreq, pcm);
  fclose(out);
  printf("%s: %u frames at %u Hz mixed into %u frames at 44100 Hz\n", argv[1], sound->length, sound->speed, pcm / 4);
  Sample_Free(sound);
  Tambour_Exit();
  return 0;
}
