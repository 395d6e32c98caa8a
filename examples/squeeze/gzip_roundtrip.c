/* Compresses a file into a gzip file with squeeze's gzip file interface, reads it back, and checks that the
 * bytes and their CRC-32 come back unchanged. Usage: gzip_roundtrip INPUT OUTPUT.gz */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "squeeze.h"

/* Copies the input through a gzip file and back, keeping a running length and CRC-32 on each side,
   and exits with 0 only if both pairs agree. The same buffer serves both passes, so nothing is
   held in memory beyond one piece. The writer must be closed before the file is reopened, because
   closing writes out the remaining compressed data and the trailer. */
int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT OUTPUT.gz\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  gzhandle *out = gzopen(argv[2], "wb9");
  if (!out) {
    fprintf(stderr, "%s: cannot open for writing\n", argv[2]);
    return 1;
  }
  unsigned char buf[16384];
  size_t n;
  /* A CRC call with NULL gives the starting value, which each later call extends. */
  uint32_t crc_in = crc32(0, NULL, 0), size = 0;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
    if (gzwrite(out, buf, (uint32_t)n) != (int)n) {
      int code;
      fprintf(stderr, "gzwrite: %s\n", gzerror(out, &code));
      return 1;
    }
    crc_in = crc32(crc_in, buf, (uint32_t)n);
    size += (uint32_t)n;
  }
  fclose(in);
  if (gzclose(out) != STATUS_OK) {
    fprintf(stderr, "%s: could not be finished\n", argv[2]);
    return 1;
  }

  gzhandle *back = gzopen(argv[2], "rb");
  if (!back) {
    fprintf(stderr, "%s: cannot open for reading\n", argv[2]);
    return 1;
  }
  uint32_t crc_out = crc32(0, NULL, 0), size_out = 0;
  int got;
  while ((got = gzread(back, buf, sizeof buf)) > 0) {
    crc_out = crc32(crc_out, buf, (uint32_t)got);
    size_out += (uint32_t)got;
  }
  /* The read loop ends on 0 at the end of the data and on a negative value for an error, so the
     two are told apart here. */
  if (got < 0) {
    int code;
    fprintf(stderr, "gzread: %s\n", gzerror(back, &code));
    return 1;
  }
  gzclose(back);
  printf("%s: %u bytes, crc32 %08x; read back %u bytes, crc32 %08x (squeeze %s)\n", argv[1], size, crc_in, size_out,
         crc_out, squeezeVersion());
  return size == size_out && crc_in == crc_out ? 0 : 1;
}
