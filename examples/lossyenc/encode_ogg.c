/* Encodes two seconds of a stereo chord at 44.1 kHz into an Ogg Vorbis file with lossyenc's quality set-up,
 * or raw 16-bit signed little-endian stereo PCM from a file when one is given.
 * Usage: encode_ogg OUT.ogg [QUALITY -0.1..1.0] [INPUT.raw] */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "lossyenc.h"

/* Frames go from next_frames into the analysis buffer, come out as blocks, become packets in the
   bitrate stage and are gathered into Ogg pages, which write_pages puts in the file. The three
   header packets must go in before any audio. A count of 0 from next_frames does two jobs: it
   tells the encoder that the input is over, and it ends the loop once the last blocks have been
   drained. */
enum { RATE = 44100, CHANNELS = 2, CHUNK = 1024 };
static const double PI = 3.14159265358979323846;

/* With flush set, partly filled pages are forced out too; otherwise only pages that are ready are
   written and the remaining packets wait in the stream. */
static void write_pages(ogg_stream *os, FILE *out, int flush) {
  ogg_page og;
  while (flush ? ogg_stream_flush(os, &og) : ogg_stream_pageout(os, &og)) {
    fwrite(og.header, 1, (size_t)og.header_len, out);
    fwrite(og.body, 1, (size_t)og.body_len, out);
  }
}

/* Fills up to CHUNK frames; returns how many (0 at the end). */
static int next_frames(FILE *in, long *made, float **buf) {
  if (in) {
    unsigned char raw[CHUNK * CHANNELS * 2];
    /* Counting in four-byte frames drops a partial one at the end: a 10-byte file gives 2 frames. */
    size_t frames = fread(raw, CHANNELS * 2, CHUNK, in);
    for (size_t i = 0; i < frames; i++)
      for (int c = 0; c < CHANNELS; c++) {
        const unsigned char *p = raw + (i * CHANNELS + (size_t)c) * 2;
        /* The cast to short restores the sign: bytes 00 80 make 0x8000, then -32768, then -1.0. */
        buf[c][i] = (short)(p[0] | p[1] << 8) / 32768.f;
      }
    return (int)frames;
  }
  int n = 0;
  /* The count lives in the caller, so the phase carries on from chunk to chunk: 88200 frames make
     86 full chunks, one of 136, then 0. */
  for (; n < CHUNK && *made < 2 * RATE; n++, (*made)++) {
    const double t = (double)*made / RATE;
    buf[0][n] = (float)(.2 * sin(2 * PI * 261.63 * t) + .1 * sin(2 * PI * 392.0 * t));
    buf[1][n] = (float)(.2 * sin(2 * PI * 329.63 * t) + .1 * sin(2 * PI * 523.25 * t));
  }
  return n;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) {
    fprintf(stderr, "usage: %s OUT.ogg [QUALITY] [INPUT.raw]\n", argv[0]);
    return 2;
  }
  const float quality = argc > 2 ? strtof(argv[2], NULL) : .4f;
  FILE *in = argc > 3 ? fopen(argv[3], "rb") : NULL;
  if (argc > 3 && !in) {
    perror(argv[3]);
    return 1;
  }
  vorbis_info vi;
  vorbis_info_init(&vi);
  int status = vorbis_encode_init_vbr(&vi, CHANNELS, RATE, quality);
  if (status != 0) {
    fprintf(stderr, "no set-up for quality %.2f (%d)\n", quality, status);
    return 1;
  }
  FILE *out = fopen(argv[1], "wb");
  if (!out) {
    perror(argv[1]);
    vorbis_info_clear(&vi);
    return 1;
  }
  vorbis_dsp vd;
  vorbis_block vb;
  vorbis_comment vc;
  ogg_stream os;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "encode_ogg example");
  ogg_stream_init(&os, 1);
  ogg_packet id, comments, books;
  vorbis_analysis_headerout(&vd, &vc, &id, &comments, &books);
  ogg_stream_packetin(&os, &id);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &books);
  write_pages(&os, out, 1); /* audio starts on a fresh page */

  long made = 0, bytes = 0;
  int n;
  do {
    float **buf = vorbis_analysis_buffer(&vd, CHUNK);
    n = next_frames(in, &made, buf);
    vorbis_analysis_wrote(&vd, n); /* 0 marks the end */
    /* One write may complete several blocks or none, so everything ready is drained before the
       next buffer is requested. */
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, NULL);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        bytes += op.bytes;
        ogg_stream_packetin(&os, &op);
        write_pages(&os, out, 0);
      }
    }
  } while (n > 0);
  write_pages(&os, out, 1);
  printf("%s: quality %.2f, nominal %d bit/s, %ld bytes of audio packets\n", argv[1], quality, (int)vi.bitrate_nominal,
         bytes);

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  /* The info goes after the block and the dsp state, which were set up from it. */
  vorbis_info_clear(&vi);
  fclose(out);
  if (in) fclose(in);
  return 0;
}
