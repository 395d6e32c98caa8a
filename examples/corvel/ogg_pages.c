/* Reads an Ogg file with corvel: finds its pages, takes the first logical stream apart into packets, and
 * prints what the framing says (streams, pages, packets, the last granule position).
 * Usage: ogg_pages FILE.ogg */
#include <stdio.h>
#include <string.h>

#include "corvel.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.ogg\n", argv[0]);
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  ogg_sync sync;
  ogg_stream stream;
  ogg_sync_init(&sync);
  int have_stream = 0, streams = 0;
  long pages = 0, packets = 0;
  int64_t last_granule = -1;
  for (;;) {
    ogg_page page;
    int r = ogg_sync_pageout(&sync, &page);
    if (r == 0) {
      char *room = ogg_sync_buffer(&sync, 4096);
      size_t n = room ? fread(room, 1, 4096, f) : 0;
      if (n == 0) break;
      ogg_sync_wrote(&sync, (int32_t)n);
      continue;
    }
    if (r < 0) continue; /* bytes skipped to the next page */
    pages++;
    if (ogg_page_bos(&page)) {
      streams++;
      if (!have_stream) {
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        have_stream = 1;
      }
    }
    if (!have_stream || ogg_page_serialno(&page) != stream.serialno) continue;
    if (ogg_stream_pagein(&stream, &page) != 0) continue;
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1) packets++;
    if (ogg_page_granulepos(&page) >= 0) last_granule = ogg_page_granulepos(&page);
  }
  fclose(f);
  printf("%s: %d logical stream(s), %ld pages; the first stream has %ld packets, last granule %lld\n", argv[1], streams,
         pages, packets, (long long)last_granule);
  if (have_stream) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return streams > 0 && packets > 0 ? 0 : 1;
}
