// Fuzzes the synchroniser and the depacketiser: arbitrary bytes in arbitrary pieces, every page and packet taken.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corvel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // The first input byte picks the feed size: 0 gives 1 byte at a time, 255 gives 16321.
  const size_t piece = 1 + data[0] * 64u;
  ++data;
  --size;

  ogg_sync oy;
  ogg_sync_init(&oy);
  ogg_stream os;
  bool have_stream = false;
  size_t at = 0;
  for (;;) {
    ogg_page og;
    const int r = ogg_sync_pageout(&oy, &og);
    // A negative result does not ask for data, so the call is simply repeated; zero does, and ends
    // the run once the input is used up.
    if (r < 0) continue;
    if (r == 0) {
      if (at == size) break;
      const size_t n = size - at < piece ? size - at : piece;
      char *buf = ogg_sync_buffer(&oy, static_cast<int32_t>(n));
      if (!buf) break;
      std::memcpy(buf, data + at, n);
      ogg_sync_wrote(&oy, static_cast<int32_t>(n));
      at += n;
      continue;
    }
    ogg_page_packets(&og);
    ogg_page_granulepos(&og);
    if (!have_stream) {
      // The first page found decides the serial number. Until then `os` is uninitialised, which is
      // why the final clear depends on have_stream.
      ogg_stream_init(&os, ogg_page_serialno(&og));
      have_stream = true;
    }
    if (ogg_stream_pagein(&os, &og) == 0) {
      ogg_packet op;
      int p;
      while ((p = ogg_stream_packetout(&os, &op)) != 0) {
        if (p > 0 && op.bytes > 0) {
          // Touching both ends of the packet through a volatile forces real reads, so a sanitizer
          // can catch a view with wrong bounds.
          volatile unsigned char sink = op.packet[0] ^ op.packet[op.bytes - 1];
          (void)sink;
        }
      }
    }
  }
  if (have_stream) ogg_stream_clear(&os);
  ogg_sync_clear(&oy);
  return 0;
}
