/* Opens an Ogg Vorbis file with lossyfile, prints its length and format, and decodes it to 16-bit signed
 * little-endian PCM written to a raw file (or nowhere, without a second argument).
 * Usage: decode_ogg FILE.ogg [OUTPUT.raw] */
#include <stdio.h>

#include "lossyfile.h"

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s FILE.ogg [OUTPUT.raw]\n", argv[0]);
    return 2;
  }
  ov_file vf;
  int status = ov_fopen(argv[1], &vf);
  if (status != 0) {
    fprintf(stderr, "%s: not opened as Ogg Vorbis (%d)\n", argv[1], status);
    return 1;
  }
  const vorbis_info *info = ov_info(&vf, -1);
  printf("%s: %d channel(s) at %d Hz, %lld samples per channel (%.2f s), seekable: %s\n", argv[1], info->channels,
         info->rate, (long long)ov_pcm_total(&vf, -1), ov_time_total(&vf, -1), ov_seekable(&vf) ? "yes" : "no");
  FILE *out = argc == 3 ? fopen(argv[2], "wb") : NULL;
  char pcm[8192];
  int link = 0;
  long long bytes = 0;
  int32_t n;
  while ((n = ov_read(&vf, pcm, sizeof pcm, 0, 2, 1, &link)) != 0) {
    if (n < 0) {
      fprintf(stderr, "%s: a gap or damaged data (%d), decoding goes on\n", argv[1], (int)n);
      continue;
    }
    if (out) fwrite(pcm, 1, (size_t)n, out);
    bytes += n;
  }
  if (out) fclose(out);
  printf("  decoded %lld bytes of PCM\n", bytes);
  ov_clear(&vf);
  return bytes > 0 ? 0 : 1;
}
