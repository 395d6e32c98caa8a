/* Decodes the first Vorbis stream of an Ogg file packet by packet with lossycodec (corvel does the framing):
 * reads the three header packets, prints the stream's parameters and comments, then runs every audio packet
 * through synthesis and reports the samples and the loudest one. Usage: vorbis_packets FILE.ogg */
#include <stdio.h>
#include <string.h>

#include "lossycodec.h"

struct reader {
  FILE *file;
  ogg_sync sync;
  ogg_stream stream;
  int started;
};

/* The next packet of the first logical stream; 0 at the end of the file. */
static int next_packet(struct reader *r, ogg_packet *packet) {
  for (;;) {
    if (r->started && ogg_stream_packetout(&r->stream, packet) == 1) return 1;
    ogg_page page;
    int got = ogg_sync_pageout(&r->sync, &page);
    if (got == 0) {
      char *room = ogg_sync_buffer(&r->sync, 4096);
      size_t n = room ? fread(room, 1, 4096, r->file) : 0;
      if (n == 0) return 0;
      ogg_sync_wrote(&r->sync, (int32_t)n);
      continue;
    }
    if (got < 0) continue;
    if (!r->started) {
      ogg_stream_init(&r->stream, ogg_page_serialno(&page));
      r->started = 1;
    }
    ogg_stream_pagein(&r->stream, &page); /* pages of other streams are refused */
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.ogg\n", argv[0]);
    return 2;
  }
  struct reader r;
  memset(&r, 0, sizeof r);
  r.file = fopen(argv[1], "rb");
  if (!r.file) {
    perror(argv[1]);
    return 1;
  }
  ogg_sync_init(&r.sync);
  vorbis_info info;
  vorbis_comment comments;
  vorbis_info_init(&info);
  vorbis_comment_init(&comments);
  ogg_packet packet;
  for (int i = 0; i < 3; i++) {
    int status = next_packet(&r, &packet) ? vorbis_synthesis_headerin(&info, &comments, &packet) : OV_BAD_HEADER;
    if (status != 0) {
      fprintf(stderr, "%s: header packet %d refused (%d)\n", argv[1], i + 1, status);
      return 1;
    }
  }
  printf("%s: %d channel(s) at %d Hz, nominal %d bit/s, vendor \"%s\"\n", argv[1], info.channels, info.rate,
         info.bitrate_nominal, comments.vendor);
  for (int i = 0; i < comments.comments; i++) printf("  %s\n", comments.user_comments[i]);

  vorbis_dsp dsp;
  vorbis_block block;
  if (vorbis_synthesis_init(&dsp, &info) != 0 || vorbis_block_init(&dsp, &block) != 0) return 1;
  long long samples = 0;
  float peak = 0;
  while (next_packet(&r, &packet)) {
    if (vorbis_synthesis(&block, &packet) != 0) continue; /* a damaged packet is skipped */
    vorbis_synthesis_blockin(&dsp, &block);
    float **pcm;
    int n;
    while ((n = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
      for (int c = 0; c < info.channels; c++)
        for (int k = 0; k < n; k++) {
          float v = pcm[c][k] < 0 ? -pcm[c][k] : pcm[c][k];
          if (v > peak) peak = v;
        }
      samples += n;
      vorbis_synthesis_read(&dsp, n);
    }
  }
  printf("  %lld samples per channel decoded (%.2f s), peak %.3f\n", samples, (double)samples / info.rate, peak);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comments);
  vorbis_info_clear(&info);
  ogg_stream_clear(&r.stream);
  ogg_sync_clear(&r.sync);
  fclose(r.file);
  return samples > 0 ? 0 : 1;
}
