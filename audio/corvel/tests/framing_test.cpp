// Ogg framing: packets through pages and back, fed in random pieces; damaged, foreign and missing pages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "alloc_hook.h"
#include "corvel.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds Ogg streams in memory, damages or rearranges them, and checks what comes out of decoding.
// frame turns packets into page bytes and records where each page lies; unframe runs those bytes
// through the synchroniser and one logical stream, counting each kind of trouble separately. The
// contents made here depend on the seed and the position, so a lost, swapped or shifted packet
// shows up in a comparison. Other tests call the C functions directly to check page limits,
// refused input and failing allocations.
Bytes packet_bytes(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed * 131 + i * 7);
  return b;
}

// The spans let a test damage, drop or insert before a page by its index.
struct Pages {
  Bytes bytes;
  std::vector<std::pair<size_t, size_t>> spans;  // offset, length of every page
};

// Frames the packets as one logical stream; the last packet ends the stream.
Pages frame(const std::vector<Bytes> &packets, int serial, bool flush_each = false) {
  ogg_stream os;
  EXPECT_EQ(ogg_stream_init(&os, serial), 0);
  Pages out;
  ogg_page og;
  // Copies each page at once, because the next one overwrites the header kept inside the stream.
  auto take = [&](ogg_page &p) {
    out.spans.push_back({out.bytes.size(), size_t(p.header_len + p.body_len)});
    out.bytes.insert(out.bytes.end(), p.header, p.header + p.header_len);
    out.bytes.insert(out.bytes.end(), p.body, p.body + p.body_len);
  };
  for (size_t i = 0; i < packets.size(); ++i) {
    ogg_packet op{};
    // The cast is harmless here, since ogg_stream_packetin only copies from the buffer.
    op.packet = const_cast<unsigned char *>(packets[i].data());
    op.bytes = static_cast<int32_t>(packets[i].size());
    op.e_o_s = i + 1 == packets.size();
    op.granulepos = static_cast<int64_t>(i) * 100;
    EXPECT_EQ(ogg_stream_packetin(&os, &op), 0);
    while (ogg_stream_pageout(&os, &og)) take(og);
    // Forces out what is left after every packet, so no page holds parts of two packets.
    if (flush_each)
      while (ogg_stream_flush(&os, &og)) take(og);
  }
  while (ogg_stream_flush(&os, &og)) take(og);
  ogg_stream_clear(&os);
  return out;
}

// gaps counts lost pages reported by the stream, sync_losses counts skipped bytes reported by the
// synchroniser, and refused counts pages the stream did not take.
struct Decoded {
  std::vector<Bytes> packets;
  std::vector<int64_t> granules;
  int gaps = 0;
  int sync_losses = 0;
  int refused = 0;
};

// Feeds the bytes in random pieces and gathers the packets of one serial number.
Decoded unframe(const Bytes &data, int serial, unsigned seed) {
  std::mt19937 rng(seed);
  ogg_sync oy;
  ogg_sync_init(&oy);
  ogg_stream os;
  ogg_stream_init(&os, serial);
  Decoded d;
  size_t at = 0;
  while (true) {
    ogg_page og;
    const int r = ogg_sync_pageout(&oy, &og);
    if (r < 0) {
      ++d.sync_losses;
      continue;
    }
    if (r == 1) {
      if (ogg_stream_pagein(&os, &og) != 0) {
        ++d.refused;
        continue;
      }
      ogg_packet op;
      int p;
      // Drains all packets before the next page goes in; a gap does not end the loop, since
      // packets may follow it.
      while ((p = ogg_stream_packetout(&os, &op)) != 0) {
        if (p < 0) {
          ++d.gaps;
          continue;
        }
        // Copied now, as the next ogg_stream_pagein may move the bytes op.packet points at.
        d.packets.emplace_back(op.packet, op.packet + op.bytes);
        d.granules.push_back(op.granulepos);
      }
      continue;
    }
    // Reached only when the synchroniser needs more input, so running out here means all whole
    // pages were handled.
    if (at == data.size()) break;
    // Pieces of 1 to 5000 bytes cut through headers and bodies at arbitrary places.
    const size_t n = std::min<size_t>(data.size() - at, 1 + rng() % 5000);
    char *buf = ogg_sync_buffer(&oy, static_cast<int32_t>(n));
    std::memcpy(buf, data.data() + at, n);
    EXPECT_EQ(ogg_sync_wrote(&oy, static_cast<int32_t>(n)), 0);
    at += n;
  }
  ogg_stream_clear(&os);
  ogg_sync_clear(&oy);
  return d;
}

// Sizes around multiples of 255, where the closing lacing value changes. 65025 is 255 * 255 and
// needs 256 lacing values, one more than a page can hold.
const size_t kSizes[] = {0, 254, 255, 256, 510, 65025, 65026};

TEST(Framing, PacketSizesRoundTripInRandomPieces) {
  std::vector<Bytes> packets;
  // The second round puts the empty packet in mid-stream; in the first it is alone on the first
  // page.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(kSizes); ++i) packets.push_back(packet_bytes(kSizes[i], unsigned(packets.size())));
  for (bool flush_each : {false, true}) {
    const Pages pages = frame(packets, 0x1234, flush_each);
    for (unsigned seed = 1; seed <= 4; ++seed) {
      const Decoded d = unframe(pages.bytes, 0x1234, seed);
      EXPECT_EQ(d.gaps, 0);
      EXPECT_EQ(d.sync_losses, 0);
      ASSERT_EQ(d.packets.size(), packets.size());
      for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(d.packets[i], packets[i]) << i;
        // Only the last packet ending on a page carries a granule position.
        if (flush_each || i + 1 == packets.size()) EXPECT_EQ(d.granules[i], int64_t(i) * 100) << i;
        else EXPECT_TRUE(d.granules[i] == -1 || d.granules[i] == int64_t(i) * 100) << i;
      }
    }
  }
}

TEST(Framing, LacingOfSmallPackets) {
  const struct {
    size_t bytes;
    std::vector<unsigned char> lacing;
  } cases[] = {{0, {0}}, {255, {255, 0}}, {510, {255, 255, 0}}, {300, {255, 45}}};
  for (const auto &c : cases) {
    const Pages pages = frame({packet_bytes(c.bytes, 1)}, 9);
    ASSERT_EQ(pages.spans.size(), 1u);
    const unsigned char *h = pages.bytes.data();
    ASSERT_EQ(h[26], c.lacing.size());
    EXPECT_TRUE(std::equal(c.lacing.begin(), c.lacing.end(), h + 27)) << c.bytes;
    // A lone packet makes one page that is both first and last.
    EXPECT_EQ(h[5], 0x02 | 0x04);
  }
}

TEST(Framing, PagesCloseAfterFourKilobytes) {
  ogg_stream os;
  ogg_stream_init(&os, 5);
  const Bytes body = packet_bytes(300, 3);
  ogg_packet op{};
  op.packet = const_cast<unsigned char *>(body.data());
  op.bytes = 300;
  ogg_page og;
  op.granulepos = 1;
  ogg_stream_packetin(&os, &op);
  op.granulepos = 2;
  ogg_stream_packetin(&os, &op);
  ASSERT_EQ(ogg_stream_pageout(&os, &og), 1);  // the first page holds the first packet alone
  EXPECT_EQ(og.header[26], 2);
  // The first page reports 0 although its packet was given 1.
  EXPECT_EQ(ogg_page_granulepos(&og), 0);
  EXPECT_EQ(ogg_page_bos(&og), 0x02);
  EXPECT_EQ(ogg_page_pageno(&og), 0);
  // The second packet alone, 300 bytes, is too little to close a page.
  EXPECT_EQ(ogg_stream_pageout(&os, &og), 0);
  // After i = 14 there are 13 packets waiting, 3900 bytes, still under the target.
  for (int i = 3; i <= 14; ++i) {
    op.granulepos = i;
    ogg_stream_packetin(&os, &op);
    ASSERT_EQ(ogg_stream_pageout(&os, &og), 0) << i;
  }
  op.granulepos = 15;
  ogg_stream_packetin(&os, &op);  // 14 packets wait: 4200 bytes
  ASSERT_EQ(ogg_stream_pageout(&os, &og), 1);
  // 13 packets of two segments plus the first 255 bytes of the fourteenth: 27 segments, 13 * 300 +
  // 255 = 4155 bytes.
  EXPECT_EQ(og.header[26], 27);
  EXPECT_EQ(og.body_len, 4155);
  EXPECT_EQ(ogg_page_granulepos(&og), 14);
  EXPECT_EQ(ogg_page_packets(&og), 13);
  ASSERT_EQ(ogg_stream_flush(&os, &og), 1);
  // The remaining 45 bytes of the fourteenth packet open this page.
  EXPECT_TRUE(ogg_page_continued(&og));
  ogg_stream_clear(&os);
}

TEST(Framing, TwoHundredFiftyFiveSegmentsMakeAPage) {
  ogg_stream os;
  ogg_stream_init(&os, 5);
  ogg_packet op{};
  unsigned char byte = 1;
  op.packet = &byte;
  op.bytes = 1;
  ogg_page og;
  ogg_stream_packetin(&os, &op);
  ASSERT_EQ(ogg_stream_pageout(&os, &og), 1);
  // 254 one-byte packets leave one segment free; the next packet makes the page due through its
  // segment count, with a body of only 255 bytes.
  for (int i = 0; i < 254; ++i) {
    ogg_stream_packetin(&os, &op);
    ASSERT_EQ(ogg_stream_pageout(&os, &og), 0);
  }
  ogg_stream_packetin(&os, &op);
  ASSERT_EQ(ogg_stream_pageout(&os, &og), 1);
  EXPECT_EQ(og.header[26], 255);
  ogg_stream_clear(&os);
}

TEST(Framing, PacketsCountsOnlyPacketEnds) {
  unsigned char header[31] = {'O', 'g', 'g', 'S'};
  header[26] = 4;
  header[27] = 255;
  header[28] = 255;
  header[29] = 10;
  header[30] = 255;
  // The body can be null, since counting packets looks only at the header.
  ogg_page og{header, 31, nullptr, 0};
  EXPECT_EQ(ogg_page_packets(&og), 1);
}

// The largest packet used, 3110 bytes, is still below the page target, so with a flush after each
// packet page i holds exactly packet i.
std::vector<Bytes> small_packets(int n) {
  std::vector<Bytes> p;
  for (int i = 0; i < n; ++i) p.push_back(packet_bytes(3000 + i * 10, unsigned(i)));
  return p;
}

TEST(Framing, DamageIsSkippedAndReported) {
  const std::vector<Bytes> packets = small_packets(12);
  const Pages pages = frame(packets, 77, true);
  ASSERT_EQ(pages.spans.size(), packets.size());

  {  // a flipped CRC byte loses that page's packet behind one gap
    Bytes bad = pages.bytes;
    // Offset 22 is the first byte of the stored checksum, so the page's lengths stay plausible and
    // only the CRC comparison can reject it.
    bad[pages.spans[4].first + 22] ^= 0x40;
    const Decoded d = unframe(bad, 77, 3);
    EXPECT_EQ(d.sync_losses, 1);
    // The page number jumps from 3 to 5, which the stream turns into one gap.
    EXPECT_EQ(d.gaps, 1);
    ASSERT_EQ(d.packets.size(), packets.size() - 1);
    EXPECT_EQ(d.packets[4], packets[5]);
  }
  {  // garbage between pages costs nothing but one report
    Bytes bad(pages.bytes.begin(), pages.bytes.begin() + pages.spans[6].first);
    // Contains several false starts, "Og", "O" and "Ogg", so the search stops and resumes more
    // than once, yet a single loss is reported.
    const Bytes junk = {'O', 'g', 'x', 1, 2, 'O', 'O', 'g', 'g', 9};
    bad.insert(bad.end(), junk.begin(), junk.end());
    bad.insert(bad.end(), pages.bytes.begin() + pages.spans[6].first, pages.bytes.end());
    const Decoded d = unframe(bad, 77, 5);
    EXPECT_EQ(d.sync_losses, 1);
    EXPECT_EQ(d.gaps, 0);
    EXPECT_EQ(d.packets, packets);
  }
  {  // a dropped page is one hole, and decoding goes on
    Bytes bad(pages.bytes.begin(), pages.bytes.begin() + pages.spans[7].first);
    bad.insert(bad.end(), pages.bytes.begin() + pages.spans[8].first, pages.bytes.end());
    const Decoded d = unframe(bad, 77, 6);
    // The remaining pages still adjoin, so the synchroniser notices nothing; only the page numbers
    // reveal the hole.
    EXPECT_EQ(d.sync_losses, 0);
    EXPECT_EQ(d.gaps, 1);
    ASSERT_EQ(d.packets.size(), packets.size() - 1);
    EXPECT_EQ(d.packets[7], packets[8]);
    EXPECT_EQ(d.packets.back(), packets.back());
  }
  {  // pages of another serial are refused and leave the stream alone
    const Pages other = frame(small_packets(3), 78, true);
    Bytes mixed(pages.bytes.begin(), pages.bytes.begin() + pages.spans[2].first);
    mixed.insert(mixed.end(), other.bytes.begin(), other.bytes.end());
    mixed.insert(mixed.end(), pages.bytes.begin() + pages.spans[2].first, pages.bytes.end());
    const Decoded d = unframe(mixed, 77, 7);
    // One refusal per foreign page. The serial number is compared before the page number, so the
    // foreign numbers cause no gap.
    EXPECT_EQ(d.refused, 3);
    EXPECT_EQ(d.gaps, 0);
    EXPECT_EQ(d.packets, packets);
  }
}

TEST(Framing, ContinuedPageAfterAGapStartsAtTheNextWholePacket) {
  std::vector<Bytes> packets = {packet_bytes(10, 1), packet_bytes(6000, 2), packet_bytes(20, 3), packet_bytes(30, 4)};
  const Pages pages = frame(packets, 3);
  // Pages: [p0], [p1 start, 4335 bytes], [p1 rest, p2, p3]; drop the second.
  ASSERT_EQ(pages.spans.size(), 3u);
  Bytes bad(pages.bytes.begin(), pages.bytes.begin() + pages.spans[1].first);
  bad.insert(bad.end(), pages.bytes.begin() + pages.spans[2].first, pages.bytes.end());
  const Decoded d = unframe(bad, 3, 1);
  // The tail of the 6000-byte packet is skipped silently; only the missing page counts as a gap.
  EXPECT_EQ(d.gaps, 1);
  ASSERT_EQ(d.packets.size(), 3u);
  EXPECT_EQ(d.packets[1], packets[2]);
  EXPECT_EQ(d.packets[2], packets[3]);
}

TEST(Framing, SequenceNumbersAfterInitAndReset) {
  const Pages pages = frame({packet_bytes(5, 1)}, 1);
  Bytes page = pages.bytes;
  page[18] = 5;  // sequence number 5
  // The header is 27 bytes and one lacing value, so the 5 body bytes start at 28.
  ogg_page og{page.data(), 28, page.data() + 28, 5};
  ogg_page_checksum_set(&og);

  ogg_stream os;
  // A fresh stream expects page 0, so page 5 queues a gap ahead of its packet.
  ogg_stream_init(&os, 1);
  ogg_packet op;
  ASSERT_EQ(ogg_stream_pagein(&os, &og), 0);
  EXPECT_EQ(ogg_stream_packetpeek(&os, nullptr), -1);  // a gap is consumed even by a peek
  EXPECT_EQ(ogg_stream_packetpeek(&os, nullptr), 1);
  EXPECT_EQ(ogg_stream_packetout(&os, &op), 1);
  EXPECT_EQ(op.bytes, 5);
  EXPECT_TRUE(op.b_o_s);
  EXPECT_TRUE(op.e_o_s);

  ogg_stream_reset(&os);
  ASSERT_EQ(ogg_stream_pagein(&os, &og), 0);
  EXPECT_EQ(ogg_stream_packetout(&os, &op), 1);  // after a reset any sequence number is accepted
  ogg_packet in{page.data(), 5, 0, 0, 0, 0};
  ogg_stream_reset(&os);
  ogg_stream_packetin(&os, &in);
  ASSERT_EQ(ogg_stream_flush(&os, &og), 1);
  // Encoding after a reset numbers its pages from 0, whatever was decoded before.
  EXPECT_EQ(ogg_page_pageno(&og), 0);
  ogg_stream_clear(&os);
}

TEST(Framing, MalformedPagesAreRefused) {
  const Pages pages = frame({packet_bytes(40, 1)}, 1);
  Bytes page = pages.bytes;
  ogg_stream os;
  ogg_stream_init(&os, 1);
  const struct {
    int32_t header_len, body_len;
    unsigned char version;
  } cases[] = {{20, 40, 0}, {27, 40, 0}, {28, 39, 0}, {28, 40, 1}};
  for (const auto &c : cases) {
    page[4] = c.version;
    ogg_page og{page.data(), c.header_len, page.data() + 28, c.body_len};
    EXPECT_EQ(ogg_stream_pagein(&os, &og), -1);
  }
  // None of the refused pages left anything in the queue.
  EXPECT_EQ(ogg_stream_packetpeek(&os, nullptr), 0);
  ogg_stream_clear(&os);
}

TEST(Sync, StrayBytesBeforeAPage) {
  const Pages pages = frame({packet_bytes(40, 1)}, 1);
  Bytes data = {'x', 'y'};
  data.insert(data.end(), pages.bytes.begin(), pages.bytes.end());
  // ogg_sync_pageseek tells how many bytes it skipped or found; ogg_sync_pageout reduces the same
  // steps to -1 and 1.
  for (bool seek : {true, false}) {
    ogg_sync oy;
    ogg_sync_init(&oy);
    std::memcpy(ogg_sync_buffer(&oy, int32_t(data.size())), data.data(), data.size());
    ogg_sync_wrote(&oy, int32_t(data.size()));
    ogg_page og;
    if (seek) {
      EXPECT_EQ(ogg_sync_pageseek(&oy, &og), -2);
      EXPECT_EQ(ogg_sync_pageseek(&oy, &og), int32_t(pages.bytes.size()));
    } else {
      EXPECT_EQ(ogg_sync_pageout(&oy, &og), -1);
      EXPECT_EQ(ogg_sync_pageout(&oy, &og), 1);
    }
    EXPECT_EQ(ogg_sync_pageout(&oy, &og), 0);
    ogg_sync_clear(&oy);
  }
}

TEST(Sync, BadChecksumLeavesTheBytesAlone) {
  Bytes data = frame({packet_bytes(40, 1)}, 1).bytes;
  // Byte 23 lies inside the checksum field at 22 to 25.
  data[23] ^= 1;
  ogg_sync oy;
  ogg_sync_init(&oy);
  char *buf = ogg_sync_buffer(&oy, int32_t(data.size()));
  std::memcpy(buf, data.data(), data.size());
  ogg_sync_wrote(&oy, int32_t(data.size()));
  // No later byte is an 'O', so the whole input, 28 + 40 = 68 bytes, is skipped at once.
  EXPECT_EQ(ogg_sync_pageseek(&oy, nullptr), -int32_t(data.size()));
  // buf is still valid, because skipping only advances an index and no new buffer was asked for.
  EXPECT_EQ(std::memcmp(buf, data.data(), data.size()), 0);
  ogg_sync_clear(&oy);
}

TEST(Sync, WroteBeyondTheBufferIsRefused) {
  ogg_sync oy;
  ogg_sync_init(&oy);
  ASSERT_NE(ogg_sync_buffer(&oy, 10), nullptr);
  const int32_t storage = oy.storage;
  EXPECT_EQ(ogg_sync_wrote(&oy, storage + 1), -1);
  EXPECT_EQ(oy.fill, 0);
  EXPECT_EQ(ogg_sync_wrote(&oy, -1), -1);
  // The whole allocation may be filled, not just the 10 bytes requested: storage is 10 + 4096 =
  // 4106.
  EXPECT_EQ(ogg_sync_wrote(&oy, storage), 0);
  // Forces the unusable state by hand; the real size is put back before the clear.
  oy.storage = -1;
  EXPECT_EQ(ogg_sync_check(&oy), -1);
  EXPECT_EQ(ogg_sync_buffer(&oy, 1), nullptr);
  EXPECT_EQ(ogg_sync_pageout(&oy, nullptr), 0);
  oy.storage = storage;
  ogg_sync_clear(&oy);
}

TEST(OutOfMemory, FailuresAreReportedNotHidden) {
  ogg_stream os;
  alloc_hook::fail_after(2);
  // Init makes three allocations and has to fail as a whole when one is refused.
  EXPECT_EQ(ogg_stream_init(&os, 1), -1);
  alloc_hook::fail_after(0);
  EXPECT_EQ(ogg_stream_check(&os), -1);

  ASSERT_EQ(ogg_stream_init(&os, 1), 0);
  // Larger than the initial 16384-byte body, so taking the packet in must reallocate.
  Bytes big = packet_bytes(20000, 1);
  ogg_packet op{big.data(), int32_t(big.size()), 0, 0, 0, 0};
  alloc_hook::fail_after(1);
  EXPECT_EQ(ogg_stream_packetin(&os, &op), -1);
  alloc_hook::fail_after(0);
  // The failed growth cleared the stream, so the calls after it fail too, even with memory
  // available again.
  EXPECT_EQ(ogg_stream_check(&os), -1);
  ogg_page og;
  EXPECT_EQ(ogg_stream_flush(&os, &og), 0);
  EXPECT_EQ(ogg_stream_packetin(&os, &op), -1);
  ogg_stream_clear(&os);

  ogg_sync oy;
  ogg_sync_init(&oy);
  alloc_hook::fail_after(1);
  EXPECT_EQ(ogg_sync_buffer(&oy, 100), nullptr);
  alloc_hook::fail_after(0);
  // Unlike a stream, the synchroniser recovers: clearing leaves it empty but usable, so asking
  // again allocates afresh.
  EXPECT_NE(ogg_sync_buffer(&oy, 100), nullptr);
  ogg_sync_clear(&oy);
}

}  // namespace
