// Synchroniser throughput on page data, and the packer's read and write speed.
#include <cstring>
#include <vector>

#include "corvel.h"
#include "suite_bench.h"

namespace {

// Feeds equal 400-byte packets to one stream and appends each page it gives out until at least
// `total` bytes are collected. The result may overshoot by part of a page, and packets still held
// in the stream at the end are dropped.
std::vector<unsigned char> make_pages(size_t total) {
  std::vector<unsigned char> out;
  ogg_stream os;
  ogg_stream_init(&os, 42);
  std::vector<unsigned char> packet(400);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<unsigned char>(i * 29);
  ogg_page og;
  for (int64_t n = 0; out.size() < total; ++n) {
    ogg_packet op{packet.data(), static_cast<int32_t>(packet.size()), 0, 0, n * 1024, 0};
    ogg_stream_packetin(&os, &op);
    while (ogg_stream_pageout(&os, &og)) {
      // The page only views its bytes, so they are copied out before the stream is called again.
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  }
  ogg_stream_clear(&os);
  return out;
}

}  // namespace

int main() {
  const std::vector<unsigned char> pages = make_pages(16 << 20);
  constexpr size_t kChunk = 65536;
  ogg_sync oy;
  ogg_sync_init(&oy);
  suite_bench::report_throughput("corvel sync pageout (64 KiB pieces)", double(pages.size()), [&] {
    // Resetting inside the timed body starts each repetition with an empty synchroniser; init and
    // clear are not timed here.
    ogg_sync_reset(&oy);
    ogg_page og;
    long count = 0;
    for (size_t at = 0; at < pages.size(); at += kChunk) {
      const size_t n = std::min(kChunk, pages.size() - at);
      std::memcpy(ogg_sync_buffer(&oy, static_cast<int32_t>(n)), pages.data() + at, n);
      ogg_sync_wrote(&oy, static_cast<int32_t>(n));
      while (ogg_sync_pageout(&oy, &og) == 1) ++count;
    }
    suite_bench::keep(count);
  });
  ogg_sync_clear(&oy);

  ogg_stream os;
  // The serial number must match the one in make_pages, so that the pages belong to this stream.
  ogg_stream_init(&os, 42);
  suite_bench::report_throughput("corvel sync + stream packetout", double(pages.size()), [&] {
    // Here init and clear of the synchroniser are part of the timed work, while the stream is only
    // reset.
    ogg_sync_init(&oy);
    ogg_stream_reset(&os);
    ogg_page og;
    ogg_packet op;
    long bytes = 0;
    for (size_t at = 0; at < pages.size(); at += kChunk) {
      const size_t n = std::min(kChunk, pages.size() - at);
      std::memcpy(ogg_sync_buffer(&oy, static_cast<int32_t>(n)), pages.data() + at, n);
      ogg_sync_wrote(&oy, static_cast<int32_t>(n));
      while (ogg_sync_pageout(&oy, &og) == 1) {
        ogg_stream_pagein(&os, &og);
        while (ogg_stream_packetout(&os, &op) == 1) bytes += op.bytes;
      }
    }
    suite_bench::keep(bytes);
    ogg_sync_clear(&oy);
  });
  ogg_stream_clear(&os);

  constexpr int kFields = 1 << 20;
  oggpack w;
  oggpack_writeinit(&w);
  suite_bench::report("corvel oggpack_write 13-bit fields",
                      suite_bench::seconds_per_call([&] {
                        // Reset keeps the grown buffer, so only the first repetition pays for
                        // growth: 1048576 fields of 13 bits need 1703936 bytes, reached in steps
                        // of 256.
                        oggpack_reset(&w);
                        for (int i = 0; i < kFields; ++i) oggpack_write(&w, static_cast<uint32_t>(i), 13);
                      }) / kFields *
                          1e9,
                      "ns/field");
  oggpack r;
  suite_bench::report("corvel oggpack_read 13-bit fields",
                      suite_bench::seconds_per_call([&] {
                        // The reader borrows the writer's buffer, so `w` must stay uncleared until
                        // the last read, and `r` itself has nothing to free.
                        oggpack_readinit(&r, oggpack_get_buffer(&w), oggpack_bytes(&w));
                        int32_t sum = 0;
                        for (int i = 0; i < kFields; ++i) sum += oggpack_read(&r, 13);
                        suite_bench::keep(sum);
                      }) / kFields *
                          1e9,
                      "ns/field");
  oggpack_writeclear(&w);
  return 0;
}
