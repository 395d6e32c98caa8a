/* Loads a tracker module and prints what it holds: format, title, counts, sample names and the first
 * rows of its first pattern.  Usage: modinfo FILE */
#include <stdio.h>
#include <stdlib.h>

#include <cadrel.h>

static const char *format_name(int32_t type) {
  switch (type) {
    case 0x1: return "MOD";
    case 0x2: return "S3M";
    case 0x4: return "XM";
    case 0x20: return "IT";
    default: return "other";
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  if (in == NULL) {
    perror(argv[1]);
    return 1;
  }
  fseek(in, 0, SEEK_END);
  long size = ftell(in);
  rewind(in);
  unsigned char *image = malloc(size > 0 ? (size_t)size : 1);
  if (image == NULL || fread(image, 1, (size_t)size, in) != (size_t)size) {
    fclose(in);
    return 1;
  }
  fclose(in);

  Cadrel_File *song = Cadrel_Load(image, (int32_t)size);
  free(image); /* the song keeps its own copy of everything it needs */
  if (song == NULL) {
    fprintf(stderr, "%s: not a module cadrel reads\n", argv[1]);
    return 1;
  }
  printf("%s \"%s\": %u channels, %u orders, %u samples, %u instruments\n", format_name(Cadrel_GetModuleType(song)),
         Cadrel_GetName(song), Cadrel_NumChannels(song), Cadrel_NumPatterns(song), Cadrel_NumSamples(song),
         Cadrel_NumInstruments(song));
  char name[32];
  for (uint32_t i = 1; i <= Cadrel_NumSamples(song); ++i) {
    if (Cadrel_SampleName(song, i, name) > 0) printf("  sample %2u: %s\n", i, name);
  }
  uint32_t rows = 0;
  const _MODCOMMAND *cells = Cadrel_GetPattern(song, 0, &rows);
  if (cells != NULL) {
    /* Row 0, channel 0; rows are as wide as the song's pattern channels. */
    printf("pattern 0: %u rows, first cell note %u instrument %u effect %u/%u\n", rows, cells[0].note,
           cells[0].instrument, cells[0].command, cells[0].param);
  }
  if (Cadrel_GetMessage(song) != NULL) printf("message:\n%s\n", Cadrel_GetMessage(song));
  Cadrel_Unload(song);
  return 0;
}
