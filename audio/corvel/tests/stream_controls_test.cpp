// The framing calls around the main loop: packets gathered from pieces, the end-of-stream flags of streams
// and pages (RFC 3533: header byte 4 the version, byte 5 bit 2 the last page), a stream restarted under a new
// serial number, a synchroniser that drops what it held, records allocated on the heap and let go there, and
// the bit readers' look-one and advance calls in both bit orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvel.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Page {
  Bytes header, body;
};

// Byte i is seed * 37 + i * 11 modulo 256, so seed 3 begins 111, 122, 133. As 11 is odd, no value
// repeats within 256 bytes, and a lost or shifted byte shows up in a comparison.
Bytes packet_bytes(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed * 37 + i * 11);
  return b;
}

// Flushing forces out pages that are not yet full, until the stream holds nothing more. Each page
// is copied at once because og points into the stream's own storage, which the next call on the
// stream may reuse.
std::vector<Page> drain(ogg_stream *os) {
  std::vector<Page> pages;
  ogg_page og;
  while (ogg_stream_flush(os, &og) > 0)
    pages.push_back({Bytes(og.header, og.header + og.header_len), Bytes(og.body, og.body + og.body_len)});
  return pages;
}

// The result borrows p's two vectors, so p must outlive it and must not be resized while it is in
// use.
ogg_page view(Page &p) {
  ogg_page og{};
  og.header = p.header.data();
  og.header_len = static_cast<int32_t>(p.header.size());
  og.body = p.body.data();
  og.body_len = static_cast<int32_t>(p.body.size());
  return og;
}

// Both streams get the same serial number and granule position, so their pages must agree to the
// byte. Comparing the whole header takes in the lacing values and the checksum as well.
TEST(StreamControls, PacketFromPiecesFramesAsTheWholePacket) {
  const Bytes whole = packet_bytes(700, 3);
  ogg_stream a, b;
  ASSERT_EQ(ogg_stream_init(&a, 9), 0);
  ASSERT_EQ(ogg_stream_init(&b, 9), 0);
  ogg_packet op{};
  op.packet = const_cast<unsigned char *>(whole.data());
  op.bytes = 700;
  op.b_o_s = 1;
  op.granulepos = 1234;
  ASSERT_EQ(ogg_stream_packetin(&a, &op), 0);
  Bytes copy = whole;
  // The lengths 1, 400 and 299 add up to 700. The joins at 1 and 401 miss the 255-byte segment
  // ends at 255 and 510, so segments have to run across pieces.
  ogg_iovec pieces[3] = {{copy.data(), 1}, {copy.data() + 1, 400}, {copy.data() + 401, 299}};
  // The 0 is the end-of-stream flag. No argument marks the beginning, so equal headers also show
  // that the stream flags its first page by itself.
  ASSERT_EQ(ogg_stream_iovecin(&b, pieces, 3, 0, 1234), 0);
  const std::vector<Page> pa = drain(&a), pb = drain(&b);
  ASSERT_EQ(pa.size(), 1u);
  ASSERT_EQ(pb.size(), pa.size());
  EXPECT_EQ(pb[0].header, pa[0].header);
  EXPECT_EQ(pb[0].body, pa[0].body);
  ogg_stream_clear(&a);
  ogg_stream_clear(&b);
}

TEST(StreamControls, EndOfStreamOnStreamAndPage) {
  ogg_stream os;
  ASSERT_EQ(ogg_stream_init(&os, 5), 0);
  std::vector<Bytes> packets = {packet_bytes(10, 1), packet_bytes(5000, 2), packet_bytes(20, 3)};
  std::vector<Page> pages;
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(ogg_stream_eos(&os), 0) << "before the last packet";
    ogg_packet op{};
    op.packet = packets[i].data();
    op.bytes = static_cast<int32_t>(packets[i].size());
    op.b_o_s = i == 0;
    op.e_o_s = i + 1 == packets.size();
    op.granulepos = static_cast<int64_t>(i);
    ASSERT_EQ(ogg_stream_packetin(&os, &op), 0);
    // Draining after every packet puts each one on a page or pages of its own, hence at least
    // three pages. How the 5000-byte packet is split is left to the library.
    for (Page &p : drain(&os)) pages.push_back(std::move(p));
  }
  EXPECT_EQ(ogg_stream_eos(&os), 1);
  ASSERT_GE(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    ogg_page og = view(pages[i]);
    EXPECT_EQ(ogg_page_version(&og), 0) << "page " << i;
    EXPECT_EQ(ogg_page_eos(&og), i + 1 == pages.size() ? 4 : 0) << "the flag bit itself, page " << i;
  }
  // A page claiming another version is seen as such.
  Page odd = pages[0];
  // The stored checksum no longer matches after this change, which does not matter here because
  // the page goes to the version query alone.
  odd.header[4] = 1;
  ogg_page og = view(odd);
  EXPECT_EQ(ogg_page_version(&og), 1);

  // Read back, the stream ends with its last page.
  ogg_stream in;
  ASSERT_EQ(ogg_stream_init(&in, 5), 0);
  // The flag is checked before each page goes in, so even with the last page pending the stream
  // must not yet report its end.
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(ogg_stream_eos(&in), 0);
    ogg_page p = view(pages[i]);
    ASSERT_EQ(ogg_stream_pagein(&in, &p), 0);
  }
  ogg_packet op;
  int count = 0;
  while (ogg_stream_packetout(&in, &op) == 1) ++count;
  EXPECT_EQ(count, 3);
  // op still holds the third packet here: the call that ended the loop returned no packet and has
  // to leave op as it was.
  EXPECT_EQ(op.e_o_s, 0x200) << "the last packet carries the lacing entry's end mark";
  EXPECT_EQ(ogg_stream_eos(&in), 1);
  ogg_stream_clear(&in);
  ogg_stream_clear(&os);
}

// The top byte is widened before its shift, since a value of 0x80 or more shifted by 24 would not
// fit an int. Bytes 7A 7A 00 00 give 0x7A7A. The caller ensures that four bytes exist from at.
uint32_t le32(const Bytes &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(StreamControls, ResetSerialNumberStartsAFreshStream) {
  ogg_stream os;
  ASSERT_EQ(ogg_stream_init(&os, 1), 0);
  Bytes data = packet_bytes(50, 4);
  ogg_packet op{};
  op.packet = data.data();
  op.bytes = 50;
  op.b_o_s = 1;
  // Two packets, each flushed, use up page numbers 0 and 1. Without them the later check for page
  // number 0 would pass even if the reset left the counter alone.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(ogg_stream_packetin(&os, &op), 0);
    drain(&os);
    op.b_o_s = 0;
  }
  ASSERT_EQ(ogg_stream_reset_serialno(&os, 0x7A7A), 0);
  EXPECT_EQ(os.serialno, 0x7A7A);
  op.b_o_s = 1;
  ASSERT_EQ(ogg_stream_packetin(&os, &op), 0);
  const std::vector<Page> pages = drain(&os);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(le32(pages[0].header, 14), 0x7A7Au) << "serial number field";
  EXPECT_EQ(le32(pages[0].header, 18), 0u) << "page sequence restarts";
  ogg_stream_clear(&os);
}

// The 300-byte packet has lacing values 255 and 45, so the page is 27 + 2 + 300 = 329 bytes and
// its first half is 164. Were that half kept, it would be joined to the start of the next feed and
// the checksum would fail.
TEST(SyncControls, ResetDropsAPartialPage) {
  ogg_stream os;
  ASSERT_EQ(ogg_stream_init(&os, 3), 0);
  Bytes data = packet_bytes(300, 5);
  ogg_packet op{};
  op.packet = data.data();
  op.bytes = 300;
  op.b_o_s = 1;
  ASSERT_EQ(ogg_stream_packetin(&os, &op), 0);
  const Page page = drain(&os).at(0);
  ogg_stream_clear(&os);
  Bytes bytes = page.header;
  bytes.insert(bytes.end(), page.body.begin(), page.body.end());

  // The record comes from malloc because ogg_sync_destroy frees it along with its contents; a
  // local variable could not be passed there.
  ogg_sync *oy = static_cast<ogg_sync *>(std::malloc(sizeof(ogg_sync)));
  ASSERT_EQ(ogg_sync_init(oy), 0);
  auto feed = [&](size_t from, size_t n) {
    char *buf = ogg_sync_buffer(oy, static_cast<int32_t>(n));
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, bytes.data() + from, n);
    ASSERT_EQ(ogg_sync_wrote(oy, static_cast<int32_t>(n)), 0);
  };
  ogg_page og;
  feed(0, bytes.size() / 2);
  EXPECT_EQ(ogg_sync_pageout(oy, &og), 0) << "half a page";
  ASSERT_EQ(ogg_sync_reset(oy), 0);
  feed(0, bytes.size());
  ASSERT_EQ(ogg_sync_pageout(oy, &og), 1) << "a whole page, with no stray bytes to skip first";
  EXPECT_EQ(Bytes(og.body, og.body + og.body_len), page.body);
  EXPECT_EQ(ogg_sync_pageout(oy, &og), 0);
  EXPECT_EQ(ogg_sync_destroy(oy), 0);  // frees the record too

  ogg_stream *heap = static_cast<ogg_stream *>(std::malloc(sizeof(ogg_stream)));
  ASSERT_EQ(ogg_stream_init(heap, 1), 0);
  // The packet is never drained, so the stream is destroyed while it still holds data.
  ASSERT_EQ(ogg_stream_packetin(heap, &op), 0);
  EXPECT_EQ(ogg_stream_destroy(heap), 0);
}

// Look one bit and step over bits, against the fields written: LSb first and MSb first.
TEST(BitReaders, LookOneAndAdvanceInBothOrders) {
  // One test body runs over both function families through this table. Rows are filled by
  // position, so their entries must keep the order of these members.
  struct Order {
    void (*writeinit)(oggpack *);
    void (*write)(oggpack *, uint32_t, int);
    unsigned char *(*buffer)(oggpack *);
    int32_t (*bytes)(oggpack *);
    void (*readinit)(oggpack *, unsigned char *, int32_t);
    int32_t (*look1)(oggpack *);
    int32_t (*read)(oggpack *, int);
    void (*adv)(oggpack *, int);
    void (*adv1)(oggpack *);
    int32_t (*bits)(oggpack *);
    void (*clear)(oggpack *);
  } orders[] = {{oggpack_writeinit, oggpack_write, oggpack_get_buffer, oggpack_bytes, oggpack_readinit, oggpack_look1,
                 oggpack_read, oggpack_adv, oggpack_adv1, oggpack_bits, oggpack_writeclear},
                {oggpackB_writeinit, oggpackB_write, oggpackB_get_buffer, oggpackB_bytes, oggpackB_readinit,
                 oggpackB_look1, oggpackB_read, oggpackB_adv, oggpackB_adv1, oggpackB_bits, oggpackB_writeclear}};
  for (const Order &o : orders) {
    oggpack w;
    o.writeinit(&w);
    // The fields take 1 + 1 + 10 + 3 + 16 + 1 = 32 bits, exactly four bytes, so no padding bits
    // follow the last field.
    o.write(&w, 1, 1);
    o.write(&w, 0, 1);
    o.write(&w, 0x2AB, 10);
    o.write(&w, 0x5, 3);
    o.write(&w, 0xFFFF, 16);
    o.write(&w, 0x1, 1);
    // The bytes are copied out first because clearing the writer releases its buffer.
    Bytes buf(o.buffer(&w), o.buffer(&w) + o.bytes(&w));
    o.clear(&w);
    oggpack r;
    o.readinit(&r, buf.data(), static_cast<int32_t>(buf.size()));
    EXPECT_EQ(o.look1(&r), 1);
    EXPECT_EQ(o.look1(&r), 1) << "looking does not move";
    o.adv1(&r);
    EXPECT_EQ(o.bits(&r), 1);
    EXPECT_EQ(o.look1(&r), 0);
    o.adv1(&r);
    o.adv(&r, 10);
    EXPECT_EQ(o.bits(&r), 12);
    EXPECT_EQ(o.read(&r, 3), 0x5);
    // The reader stands at bit 15 after the 3-bit field; 16 more bring it to bit 31, the final 1.
    o.adv(&r, 16);
    EXPECT_EQ(o.look1(&r), 1);
    o.adv1(&r);
    EXPECT_EQ(o.bits(&r), 32);
    o.adv(&r, static_cast<int>(buf.size() * 8));  // past the end
    EXPECT_EQ(o.look1(&r), -1);
    EXPECT_EQ(o.read(&r, 1), -1);
  }
}

TEST(BitWriters, MsbFirstResetAndCheck) {
  oggpack w;
  oggpackB_writeinit(&w);
  EXPECT_EQ(oggpackB_writecheck(&w), 0);
  oggpackB_write(&w, 0xA, 4);
  EXPECT_EQ(oggpackB_bits(&w), 4);
  // If the four bits written before survived the reset, the first byte would read 0xAC instead of
  // 0xC3.
  oggpackB_reset(&w);
  EXPECT_EQ(oggpackB_bits(&w), 0);
  oggpackB_write(&w, 0xC3, 8);
  oggpackB_write(&w, 0x1, 2);
  ASSERT_EQ(oggpackB_bytes(&w), 2);
  EXPECT_EQ(oggpackB_get_buffer(&w)[0], 0xC3) << "only what follows the reset";
  // Ten bits round up to two bytes. The two-bit value 01 fills the top of the second, giving
  // 01000000.
  EXPECT_EQ(oggpackB_get_buffer(&w)[1], 0x40) << "most significant bit first";
  EXPECT_EQ(oggpackB_writecheck(&w), 0);
  oggpackB_writeclear(&w);
  EXPECT_NE(oggpackB_writecheck(&w), 0) << "a cleared writer has no buffer";
}

}  // namespace
