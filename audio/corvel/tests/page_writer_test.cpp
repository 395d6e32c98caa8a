// The test support's own Ogg page writer, checked against RFC 3533's framing rules and read back by the
// library, so a framing fault can hide in neither.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvel.h"
#include "ogg_page_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::ogg::page_writer;

struct Packet {
  Bytes data;
  int64_t granule;
};

struct Case {
  const char *name;
  std::vector<size_t> sizes;  // of the packets, in order
  bool flush_each;  // a page boundary after every packet
};

std::vector<Packet> make_packets(const std::vector<size_t> &sizes) {
  std::vector<Packet> packets;
  for (size_t i = 0; i < sizes.size(); ++i) {
    Bytes b(sizes[i]);
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(i * 37 + k * 11);
    packets.push_back({std::move(b), static_cast<int64_t>(i) * 1000 + 7});
  }
  return packets;
}

std::vector<Bytes> write(const std::vector<Packet> &packets, uint32_t serial, bool flush_each) {
  page_writer w(serial);
  for (size_t i = 0; i < packets.size(); ++i) {
    w.packet(packets[i].data, packets[i].granule, i + 1 == packets.size());
    if (flush_each || i == 0) w.flush();
    else w.pageout();
  }
  w.flush();
  return w.take_pages();
}

uint64_t le(const Bytes &b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

const Case kCases[] = {
    {"empty_packet", {0}, false},
    {"one_full_segment", {255}, false},
    {"two_full_segments", {510}, false},
    {"headers_then_300_byte_packets",
     {30, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300},
     false},
    {"packet_spanning_pages", {10, 70000, 20}, false},
    {"many_small_packets", std::vector<size_t>(600, 3), false},
    {"page_per_packet", {1, 254, 255, 256, 0, 5000}, true},
};

class PageWriter : public testing::TestWithParam<Case> {};

// Each page as RFC 3533 lays it out, and the packets its segment tables give back.
TEST_P(PageWriter, PagesFollowTheFramingRules) {
  const std::vector<Packet> packets = make_packets(GetParam().sizes);
  const uint32_t serial = 0x89abcdefu;
  const std::vector<Bytes> pages = write(packets, serial, GetParam().flush_each);
  ASSERT_FALSE(pages.empty());

  std::vector<Bytes> rebuilt;
  Bytes open;
  bool continuing = false;
  for (size_t n = 0; n < pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const Bytes &p = pages[n];
    ASSERT_GE(p.size(), 27u);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 4), "OggS");
    EXPECT_EQ(p[4], 0);  // stream structure version
    const unsigned flags = p[5];
    EXPECT_EQ(flags & ~7u, 0u);
    EXPECT_EQ((flags & 1) != 0, continuing);
    EXPECT_EQ((flags & 2) != 0, n == 0);
    EXPECT_EQ((flags & 4) != 0, n + 1 == pages.size());
    EXPECT_EQ(le(p, 14, 4), serial);
    EXPECT_EQ(le(p, 18, 4), n);
    const size_t segments = p[26];
    ASSERT_GE(segments, 1u);
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += p[27 + i];
    ASSERT_EQ(p.size(), 27 + segments + body);
    EXPECT_LE(body, 4096u + 255u);

    // The granule position is that of the last packet ending on the page, -1 where none ends.
    auto granule = static_cast<int64_t>(le(p, 6, 8));
    int64_t expected = -1;
    size_t at = 27 + segments;
    for (size_t i = 0; i < segments; ++i) {
      const uint8_t lace = p[27 + i];
      open.insert(open.end(), p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + lace));
      at += lace;
      continuing = lace == 255;
      if (!continuing) {
        expected = packets[rebuilt.size()].granule;
        rebuilt.push_back(std::move(open));
        open.clear();
      }
    }
    EXPECT_EQ(granule, expected);
    // The first page holds the first packet alone.
    if (n == 0) {
      EXPECT_EQ(rebuilt.size(), 1u);
    }
  }
  EXPECT_FALSE(continuing);
  ASSERT_EQ(rebuilt.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(rebuilt[i], packets[i].data) << "packet " << i;
}

// The library finds every page (so every CRC holds) and returns the packets with their flags.
TEST_P(PageWriter, LibraryReadsThePagesBack) {
  const std::vector<Packet> packets = make_packets(GetParam().sizes);
  const std::vector<Bytes> pages = write(packets, 77, GetParam().flush_each);
  Bytes file;
  for (const Bytes &p : pages) file.insert(file.end(), p.begin(), p.end());

  ogg_sync oy;
  ogg_stream os;
  ASSERT_EQ(ogg_sync_init(&oy), 0);
  ASSERT_EQ(ogg_stream_init(&os, 77), 0);
  char *buffer = ogg_sync_buffer(&oy, static_cast<int32_t>(file.size()));
  ASSERT_NE(buffer, nullptr);
  memcpy(buffer, file.data(), file.size());
  ASSERT_EQ(ogg_sync_wrote(&oy, static_cast<int32_t>(file.size())), 0);

  std::vector<ogg_packet> got;
  std::vector<Bytes> data;
  ogg_page og;
  int result, page_count = 0;
  while ((result = ogg_sync_pageout(&oy, &og)) != 0) {
    ASSERT_EQ(result, 1) << "a page the library could not find or whose CRC failed";
    ++page_count;
    ASSERT_EQ(ogg_stream_pagein(&os, &og), 0);
    ogg_packet op;
    while ((result = ogg_stream_packetout(&os, &op)) != 0) {
      ASSERT_EQ(result, 1);
      got.push_back(op);
      data.emplace_back(op.packet, op.packet + op.bytes);
    }
  }
  EXPECT_EQ(page_count, static_cast<int>(pages.size()));
  ASSERT_EQ(got.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(data[i], packets[i].data) << "packet " << i;
    EXPECT_EQ(got[i].b_o_s != 0, i == 0);
    EXPECT_EQ(got[i].e_o_s != 0, i + 1 == packets.size());
    // Only the last packet a page completes carries a position; the others get -1.
    EXPECT_TRUE(got[i].granulepos == -1 || got[i].granulepos == packets[i].granule) << "packet " << i;
  }
  EXPECT_EQ(got.back().granulepos, packets.back().granule);
  ogg_stream_clear(&os);
  ogg_sync_clear(&oy);
}

INSTANTIATE_TEST_SUITE_P(Framings, PageWriter, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// The catalogued check value of this CRC (CRC-32/POSIX before its final inversion) over "123456789".
TEST(PageCrc, MatchesTheCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(testsupport::ogg::page_crc(reinterpret_cast<const uint8_t *>(check.data()), check.size()), ~0x765e7680u);
}

// The CRC field itself counts as zero, so a page checks against the value stored in it.
TEST(PageCrc, IgnoresItsOwnField) {
  Bytes page(40, 0x5a);
  const uint32_t before = testsupport::ogg::page_crc(page.data(), page.size());
  for (size_t i = 22; i < 26; ++i) page[i] = 0;
  EXPECT_EQ(testsupport::ogg::page_crc(page.data(), page.size()), before);
  page[21] = 0;
  EXPECT_NE(testsupport::ogg::page_crc(page.data(), page.size()), before);
}

}  // namespace
