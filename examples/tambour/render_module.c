/* Renders a tracker module once through to a WAV file with tambour's WAV driver, then pulls the same song as
   PCM through the no-sound driver with VC_WriteBytes and checks that both give the same number of bytes.
   Usage: render_module MODULE OUT.wav */
#include <stdio.h>
#include <string.h>

#include <tambour.h>

static int fail(const char *what) {
  fprintf(stderr, "%s: %s\n", what, Tambour_strerror(Tambour_errno));
  Tambour_Exit();
  return 1;
}

/* Loads the module and starts it to play once; null on failure. */
static Tambour_Module *start(const char *path) {
  Tambour_Module *m = Player_Load(path, 64, 0);
  if (m == NULL) return NULL;
  m->wrap_at_end = 0;
  m->allow_backward_jumps = 0;
  Player_Start(m);
  return m;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s MODULE OUT.wav\n", argv[0]);
    return 2;
  }
  Tambour_RegisterDriver(&drv_wav);
  Tambour_RegisterDriver(&drv_nos);
  Tambour_RegisterAllLoaders();
  md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO | MODE_INTERPOLATE;
  md_mixfreq = 44100;

  /* 1: the WAV driver, pumped by Tambour_Update; the header gets its counts at Tambour_Exit. */
  char options[4096];
  snprintf(options, sizeof options, "file=%s", argv[2]);
  md_device = 1;
  if (Tambour_Init(options) != 0) return fail("wav driver");
  Tambour_Module *m = start(argv[1]);
  if (m == NULL) return fail(argv[1]);
  printf("%s: \"%s\", %s, %d channels, %d positions\n", argv[1], m->title, m->format_description, m->channel_count,
         m->position_count);
  while (Player_Active()) Tambour_Update();
  Player_Free(m);
  Tambour_Exit();

  /* 2: the no-sound driver, the PCM pulled here. */
  md_device = 2;
  if (Tambour_Init("") != 0) return fail("no-sound driver");
  m = start(argv[1]);
  if (m == NULL) return fail(argv[1]);
  static unsigned char block[32768];
  unsigned long pulled = 0;
  while (Player_Active()) pulled += VC_WriteBytes(block, sizeof block);
  Player_Free(m);
  Tambour_Exit();

  FILE *f = fopen(argv[2], "rb");
  unsigned char header[44];
  if (f == NULL || fread(header, 1, 44, f) != 44) return fail(argv[2]);
  fclose(f);
  unsigned long written = header[40] | header[41] << 8 | (unsigned long)header[42] << 16 |
                          (unsigned long)header[43] << 24;
  printf("%s: %lu bytes of PCM (%.1f s); pulled %lu bytes\n", argv[2], written, written / 176400.0, pulled);
  return written == pulled && written > 0 ? 0 : 1;
}
