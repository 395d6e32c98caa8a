// Ogg FLAC encoding: every page's CRC checked independently (rewritten pages included), the first packet
// and its header count, granules and the stream's end, metadata order, the seek table patched across
// pages, and the rewrite's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "flac_reader.h"
#include "flac_writer.h"
#include "sorvane.h"
#include "support/memory_decoder.h"
#include "support/memory_encoder.h"

namespace {

namespace ref = testsupport::flac;
using sorvane_test::encode;
using sorvane_test::encode_client;
using sorvane_test::encode_settings;
using sorvane_test::encoded;
using Bytes = std::vector<uint8_t>;

struct ogg_view {
  std::vector<ref::ogg_page_view> pages;
  std::vector<Bytes> packets;
  ref::ogg_flac flac;
};

ogg_view split(const Bytes &bytes) {
  ogg_view v;
  v.pages = ref::ogg_pages(bytes);
  v.packets = ref::ogg_packets(v.pages);
  v.flac = ref::ogg_unwrap(v.packets);
  return v;
}

bool is_frame(const Bytes &packet) { return packet.size() >= 2 && packet[0] == 0xFF && (packet[1] & 0xFE) == 0xF8; }

unsigned header_packets_carried(const ogg_view &v) {
  unsigned n = 0;
  for (size_t i = 1; i < v.packets.size() && !is_frame(v.packets[i]); ++i) n += v.packets[i].empty() ? 0 : 1;
  return n;
}

encode_settings ogg_settings() {
  encode_settings s;
  s.ogg = true;
  s.level = 5;
  return s;
}

TEST(EncoderOgg, PagesPacketsAndGranules) {
  const auto pcm = testsupport::flac::test_signal(2, 20000, 16, 7);
  FLAC__StreamMetadata *padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  padding->length = 100;
  FLAC__StreamMetadata *app = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
  memcpy(app->data.application.id, "test", 4);
  FLAC__StreamMetadata *padding2 = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  encode_settings s = ogg_settings();
  s.metadata = {padding, app, padding2};
  s.verify = true;
  s.tweak = [](FLAC__StreamEncoder *e) { FLAC__stream_encoder_set_ogg_serial_number(e, 0x1234567); };
  const encoded e = encode(s, pcm);
  ASSERT_TRUE(e.finished);
  const ogg_view v = split(e.client.bytes);
  for (const auto &p : v.pages) {
    EXPECT_TRUE(p.crc_ok) << "page at " << p.offset;
    EXPECT_EQ(p.serial, 0x1234567u);
  }
  // The encoder added a VORBIS_COMMENT: three caller blocks and it make four header packets.
  EXPECT_EQ(v.flac.major, 1u);
  EXPECT_EQ(v.flac.minor, 0u);
  EXPECT_EQ(v.flac.header_packets, 4u);
  EXPECT_EQ(header_packets_carried(v), 4u);
  // The first page holds only the 51-byte first packet, with the audio's MD5 patched in at 35-50.
  ASSERT_EQ(v.pages[0].body.size(), 51u);
  EXPECT_EQ(v.pages[0].header_type, 2u);
  uint8_t md5[16];
  testsupport::flac::pcm_md5(pcm, 16, md5);
  EXPECT_EQ(memcmp(v.pages[0].body.data() + 35, md5, 16), 0);
  // Granules count samples; only the last page ends the stream.
  int64_t last_granule = 0;
  for (size_t i = 0; i < v.pages.size(); ++i) {
    const auto &p = v.pages[i];
    EXPECT_EQ((p.header_type & 4) != 0, i + 1 == v.pages.size());
    if (p.granule != -1) {
      EXPECT_GE(p.granule, last_granule);
      last_granule = p.granule;
    }
  }
  EXPECT_EQ(last_granule, 20000);
  // Both readers agree with the input.
  const ref::decoded_stream r = ref::read(v.flac.native);
  EXPECT_EQ(r.pcm, pcm);
  EXPECT_EQ(r.streaminfo.total_samples, 20000u);
  EXPECT_EQ(memcmp(r.streaminfo.md5, md5, 16), 0);
  sorvane_test::harness h(e.client.bytes);
  ASSERT_EQ(h.init(true, true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.pcm, pcm);
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder));
  FLAC__metadata_object_delete(padding);
  FLAC__metadata_object_delete(app);
  FLAC__metadata_object_delete(padding2);
}

TEST(EncoderOgg, VorbisCommentMovesFirst) {
  FLAC__StreamMetadata *padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  padding->length = 10;
  FLAC__StreamMetadata *vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  FLAC__StreamMetadata *app = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
  encode_settings s = ogg_settings();
  s.metadata = {padding, vc, app};
  const encoded e = encode(s, testsupport::flac::test_signal(2, 100, 16, 1));
  ASSERT_TRUE(e.finished);
  const ogg_view v = split(e.client.bytes);
  EXPECT_EQ(v.flac.header_packets, 3u);
  ASSERT_GE(v.packets.size(), 5u);
  EXPECT_EQ(v.packets[1][0] & 0x7F, 4);
  EXPECT_EQ(v.packets[2][0] & 0x7F, 1);
  EXPECT_EQ(v.packets[3][0], 0x80 | 2);  // the last block
  FLAC__metadata_object_delete(padding);
  FLAC__metadata_object_delete(vc);
  FLAC__metadata_object_delete(app);
}

// A seek table of 1000 points spans several pages; finish patches it across all of them.
TEST(EncoderOgg, SeekTableAcrossPages) {
  const size_t samples = 1000 * 1152;
  std::vector<std::vector<int32_t>> pcm(1, std::vector<int32_t>(samples));
  for (size_t i = 0; i < samples; ++i) pcm[0][i] = static_cast<int32_t>(1000 * std::sin(0.001 * i));
  FLAC__StreamMetadata *table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
  ASSERT_TRUE(FLAC__metadata_object_seektable_template_append_spaced_points(table, 1000, samples));
  encode_settings s;
  s.ogg = true;
  s.channels = 1;
  s.metadata = {table};
  const encoded e = encode(s, pcm);
  ASSERT_TRUE(e.finished) << FLAC__StreamEncoderStateString[e.state_before_finish];
  const ogg_view v = split(e.client.bytes);
  unsigned table_pages = 0;
  for (const auto &p : v.pages) {
    EXPECT_TRUE(p.crc_ok) << "page at " << p.offset;
    if (p.offset > v.pages[1].offset && p.offset < v.pages[1].offset + 18100 && (p.header_type & 1)) ++table_pages;
  }
  EXPECT_GE(table_pages, 3u);  // continuation pages of the SEEKTABLE packet
  const ref::decoded_stream r = ref::read(v.flac.native);
  const ref::metadata_block *st = nullptr;
  for (const auto &m : r.metadata)
    if (m.type == 3) st = &m;
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->body.size(), 18000u);
  for (unsigned i = 0; i < 1000; ++i) {
    uint64_t sample = 0, frame_samples = 0;
    for (int k = 0; k < 8; ++k) sample = (sample << 8) | st->body[18 * i + k];
    for (int k = 0; k < 2; ++k) frame_samples = (frame_samples << 8) | st->body[18 * i + 16 + k];
    EXPECT_EQ(sample % 1152, 0u) << i;
    EXPECT_EQ(frame_samples, 1152u) << i;
  }
  FLAC__metadata_object_delete(table);
}

// A stream without audio still ends with a page marked end of stream.
TEST(EncoderOgg, EmptyStreamEnds) {
  const encoded e = encode(ogg_settings(), {{}, {}});
  ASSERT_TRUE(e.finished);
  const ogg_view v = split(e.client.bytes);
  ASSERT_GE(v.pages.size(), 3u);
  EXPECT_EQ(v.pages.back().header_type & 4, 4u);
  EXPECT_EQ(v.flac.header_packets, header_packets_carried(v));
  for (const auto &p : v.pages) EXPECT_TRUE(p.crc_ok);
}

TEST(EncoderOgg, RewriteRefusals) {
  const auto pcm = testsupport::flac::test_signal(2, 3000, 16, 3);
  {
    // A seek but no read callback: the rewrite is skipped and finish succeeds.
    encode_client client;
    client.readable = false;
    const encoded e = encode(ogg_settings(), pcm, sorvane_test::feed::whole, 0, client);
    EXPECT_TRUE(e.finished);
    const auto r = ref::read(split(e.client.bytes).flac.native);
    EXPECT_EQ(r.streaminfo.total_samples, 0u);
    EXPECT_EQ(r.pcm, pcm);
  }
  {
    // A read that keeps answering CONTINUE with nothing is given up.
    encode_client client;
    client.read_stalls = true;
    FLAC__StreamEncoder *enc = FLAC__stream_encoder_new();
    const encode_settings s = ogg_settings();
    sorvane_test::apply(enc, s);
    ASSERT_EQ(sorvane_test::init_memory(enc, s, &client), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    const auto inter = sorvane_test::interleave(pcm);
    ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(enc, inter.data(), 3000));
    EXPECT_FALSE(FLAC__stream_encoder_finish(enc));
    EXPECT_EQ(FLAC__stream_encoder_get_state(enc), FLAC__STREAM_ENCODER_CLIENT_ERROR);
    FLAC__stream_encoder_delete(enc);
  }
  {
    // A page that is no longer what was written: OGG_ERROR.
    encode_client client;
    client.fail_write_at = -1;
    FLAC__StreamEncoder *enc = FLAC__stream_encoder_new();
    const encode_settings s = ogg_settings();
    sorvane_test::apply(enc, s);
    ASSERT_EQ(sorvane_test::init_memory(enc, s, &client), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    const auto inter = sorvane_test::interleave(pcm);
    ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(enc, inter.data(), 3000));
    client.bytes[40] ^= 1;  // inside the first page's body: its CRC fails
    EXPECT_FALSE(FLAC__stream_encoder_finish(enc));
    EXPECT_EQ(FLAC__stream_encoder_get_state(enc), FLAC__STREAM_ENCODER_OGG_ERROR);
    FLAC__stream_encoder_delete(enc);
  }
}

}  // namespace
