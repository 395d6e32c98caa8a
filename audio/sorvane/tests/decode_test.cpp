// Decoding streams made by the test-side writer: every subframe kind, residual coding, channel
// assignment, header code and metadata type decodes to exactly the samples written, and the MD5 holds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "alloc_hook.h"
#include "flac_writer.h"
#include "support/memory_decoder.h"

namespace {

namespace tf = testsupport::flac;
using sorvane_test::harness;

using Signal = std::function<std::vector<std::vector<int32_t>>(const tf::params &, unsigned)>;

// One stream to write and decode. setup changes the default parameters, samples is the length per
// channel, and an empty signal means the common test signal.
struct Case {
  Case(const char *n, std::function<void(tf::params &)> s, unsigned count = 10000, Signal sig = {})
      : name(n), setup(std::move(s)), samples(count), signal(std::move(sig)) {}
  const char *name;
  std::function<void(tf::params &)> setup;
  unsigned samples;
  Signal signal;
};

tf::subframe_spec fixed(unsigned order) { return {tf::subframe_kind::fixed, order}; }
tf::subframe_spec lpc(unsigned order, unsigned precision) {
  tf::subframe_spec s{tf::subframe_kind::lpc, order};
  s.precision = precision;
  return s;
}
void all_frames(tf::params &p, tf::subframe_spec s) { p.frames = {tf::frame_spec{tf::assignment::independent, s, {}}}; }

// Clears the low three bits, rounding down: 13 becomes 8 and -5 becomes -8. Three wasted bits can
// then be shifted out without loss.
std::vector<std::vector<int32_t>> multiples_of_8(const tf::params &p, unsigned n) {
  auto pcm = tf::test_signal(p.channels, n, p.bps, 3);
  for (auto &ch : pcm)
    for (auto &v : ch) v = static_cast<int32_t>(static_cast<uint32_t>(v) & ~7u);
  return pcm;
}

std::vector<std::vector<int32_t>> constant(const tf::params &p, unsigned n) {
  return std::vector<std::vector<int32_t>>(p.channels, std::vector<int32_t>(n, -1234));
}

// Both channels at and near the ends of 31 bits, so that the side channel takes all 32 bits and rounds
// both ways.
std::vector<std::vector<int32_t>> far_apart(const tf::params &, unsigned n) {
  // The widest gap, (2^30 - 1) - (-2^30) = 2^31 - 1, just fits the 32 bits of a side channel.
  // Pairs with an odd sum make the halving to mid drop a bit.
  const int32_t ends[] = {-(1 << 30), (1 << 30) - 1, -(1 << 30) + 1, (1 << 30) - 2, 0, -1, 1, 12345, -54321};
  constexpr unsigned kEnds = sizeof ends / sizeof ends[0];
  std::vector<std::vector<int32_t>> pcm(2, std::vector<int32_t>(n));
  // With i = 9r + k the left channel takes entry k and the right entry (r + 3k) mod 9, so 81
  // samples meet each of the 81 pairs. At i = 55, r is 6 and k is 1: left is 2^30 - 1, right is
  // entry 9 mod 9 = 0, which is -2^30.
  for (unsigned i = 0; i < n; ++i) pcm[0][i] = ends[i % kEnds], pcm[1][i] = ends[(i / kEnds + 3 * i) % kEnds];
  return pcm;
}

std::vector<Case> cases() {
  std::vector<Case> v;
  v.push_back({"default", [](tf::params &) {}});
  v.push_back({"constant", [](tf::params &p) { all_frames(p, {tf::subframe_kind::constant}); }, 10000, constant});
  v.push_back({"verbatim", [](tf::params &p) { all_frames(p, {tf::subframe_kind::verbatim}); }});
  for (unsigned order = 0; order <= 4; ++order)
    v.push_back({"fixed", [order](tf::params &p) { all_frames(p, fixed(order)); }});
  // Orders on both sides of the AVX2 loops' range: 3 to 12 have a loop of their own there, while
  // 1, 2 and those from 13 up go wholly to the portable one. Precision runs up to 15 bits, the
  // format's largest.
  for (unsigned order : {1u, 2u, 3u, 5u, 8u, 9u, 12u, 13u, 20u, 32u})
    for (unsigned precision : {2u, 5u, 12u, 15u})
      v.push_back({"lpc", [order, precision](tf::params &p) { all_frames(p, lpc(order, precision)); }});
  // At order 8 a block of 4096 falls into 256 partitions of 16. The two warm-up samples of
  // fixed(2) count towards the first, which therefore holds 14 residuals.
  for (int po = 0; po <= 8; ++po)
    v.push_back({"partition order", [po](tf::params &p) {
                   auto s = fixed(2);
                   s.partition_order = po;
                   all_frames(p, s);
                 }});
  v.push_back({"rice2", [](tf::params &p) {
                 auto s = lpc(8, 12);
                 s.rice2 = true;
                 all_frames(p, s);
               }});
  v.push_back({"escaped partitions", [](tf::params &p) {
                 auto s = fixed(1);
                 s.partition_order = 3;
                 s.escape_every = 2;
                 all_frames(p, s);
               }});
  v.push_back({"escaped rice2", [](tf::params &p) {
                 auto s = fixed(1);
                 s.rice2 = true;
                 s.partition_order = 2;
                 s.escape_every = 1;
                 all_frames(p, s);
               }});
  v.push_back({"escape width 0 over silence",
               [](tf::params &p) {
                 // Order 0 predicts nothing, so the residual is the signal itself. Here that is
                 // all zeros, and an escaped partition needs 0 bits a value.
                 auto s = fixed(0);
                 s.escape_every = 1;
                 all_frames(p, s);
               },
               5000,
               [](const tf::params &p, unsigned n) {
                 return std::vector<std::vector<int32_t>>(p.channels, std::vector<int32_t>(n, 0));
               }});
  v.push_back({"wasted bits",
               [](tf::params &p) {
                 auto s = lpc(8, 12);
                 s.wasted = 3;
                 all_frames(p, s);
               },
               10000, multiples_of_8});
  for (auto a : {tf::assignment::left_side, tf::assignment::right_side, tf::assignment::mid_side})
    v.push_back({"stereo", [a](tf::params &p) { p.frames = {tf::frame_spec{a, lpc(8, 12), {}}}; }});
  v.push_back({"mid-side at the ends of 31 bits",
               [](tf::params &p) {
                 // The side channel takes one bit more than the samples, so 31 is the widest
                 // mid-side stream that still fits in 32.
                 p.bps = 31;
                 p.frames = {tf::frame_spec{tf::assignment::mid_side, {tf::subframe_kind::verbatim}, {}}};
               },
               5000, far_apart});
  v.push_back({"mixed frames", [](tf::params &p) {
                 // 10000 samples in blocks of 4096 make three frames, of 4096, 4096 and 1808, one
                 // for each entry.
                 p.frames = {tf::frame_spec{tf::assignment::mid_side, fixed(3), {}},
                             tf::frame_spec{tf::assignment::independent, lpc(4, 10), {fixed(1), lpc(12, 14)}},
                             tf::frame_spec{tf::assignment::right_side, {tf::subframe_kind::verbatim}, {}}};
               }});
  // The first twelve sizes have header codes of their own; the last five must be spelled out in
  // the header. Sizes above 4096 get one and a half blocks, 12288 samples for 8192, so that a
  // short last frame follows a full one.
  for (uint32_t bs :
       {192u, 576u, 1152u, 2304u, 4608u, 256u, 512u, 1024u, 2048u, 8192u, 16384u, 32768u, 100u, 4095u, 65535u, 16u, 1u})
    v.push_back({"block size", [bs](tf::params &p) { p.block_sizes = {bs}; }, bs > 4096 ? bs + bs / 2 : 5000});
  v.push_back({"block size code 7 for a small block", [](tf::params &p) {
                 p.block_sizes = {200};
                 p.blocksize_code = 7;
               }});
  // The first eleven rates have header codes of their own. 655350 is 10 * 65535, the most that a
  // 16-bit field in tens of Hz can hold.
  for (uint32_t rate : {88200u, 176400u, 192000u, 8000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u, 96000u, 11025u,
                        32100u, 200000u, 655350u, 1u})
    v.push_back({"sample rate", [rate](tf::params &p) { p.rate = rate; }});
  v.push_back({"sample rate from STREAMINFO", [](tf::params &p) { p.samplerate_code = 0; }});
  for (unsigned bps : {4u, 8u, 12u, 16u, 20u, 24u, 28u, 31u})
    v.push_back({"bits per sample", [bps](tf::params &p) {
                   p.bps = bps;
                   auto s = lpc(8, 15);
                   // Residuals of samples wider than 24 bits can call for Rice parameters above
                   // 14, the largest the 4-bit field can give; rice2 has 5 bits.
                   s.rice2 = bps > 24;
                   all_frames(p, s);
                 }});
  v.push_back({"32-bit independent", [](tf::params &p) {
                 p.bps = 32;
                 auto s = lpc(4, 15);
                 s.rice2 = true;
                 all_frames(p, s);
               }});
  v.push_back({"full scale 24-bit lpc 32",
               [](tf::params &p) {
                 p.bps = 24;
                 // 32 products of 24-bit samples and 15-bit coefficients can take 24 + 15 + 5 = 44
                 // bits, so the prediction has to be summed in 64 bits.
                 all_frames(p, lpc(32, 15));
               },
               10000, [](const tf::params &p, unsigned n) { return tf::test_signal(p.channels, n, p.bps, 9, 1.4); }});
  v.push_back({"bits from STREAMINFO", [](tf::params &p) { p.bps_code = 0; }});
  for (unsigned ch = 1; ch <= 8; ++ch) v.push_back({"channels", [ch](tf::params &p) { p.channels = ch; }});
  v.push_back({"variable block sizes, 36-bit sample numbers", [](tf::params &p) {
                 p.variable = true;
                 p.block_sizes = {1000, 4096, 17, 2500};
                 // The 10000 samples end 20000 short of 2^36, so the sample numbers in the frame
                 // headers take the longest coding.
                 p.first_sample = (uint64_t{1} << 36) - 30000;
                 // A total far below these sample numbers would end the stream early, as
                 // TotalSamplesEndTheStreamEarly shows, so it is left unknown.
                 p.total_known = false;
               }});
  v.push_back({"ID3v2 prefix", [](tf::params &p) { p.id3 = true; }});
  v.push_back({"every metadata type", [](tf::params &p) {
                 p.seek_points = 3;
                 // Corner cases here are an empty comment, a value with a second '=', an
                 // application block with no data, padding of length 0 and the types 99 and 126,
                 // which the format doesn't define.
                 p.metadata = {tf::vorbis_comment("someone", {"TITLE=x", "ARTIST=a=b", ""}),
                               tf::application("abcd", {1, 2, 3}),
                               tf::application("wxyz", {}),
                               tf::padding(100),
                               tf::cuesheet("1234567890123", 88200, true,
                                            {{0, 1, "ABCDE1234567", true, {{0, 1}}}, {441000, 170, "", true, {}}}),
                               tf::picture(3, "image/png", "cover \xC3\xA9", 1, 1, {9, 9, 9}),
                               tf::block{99, {1, 2, 3, 4, 5}},
                               tf::block{126, {}},
                               tf::padding(0)};
               }});
  return v;
}

TEST(Decode, WriterStreamsDecodeExactly) {
  int index = 0;
  for (const Case &c : cases()) {
    // Several cases share a name, so the running number tells them apart in a failure.
    SCOPED_TRACE(testing::Message() << c.name << " #" << index++);
    tf::params p;
    // setup must run before the signal is made, which reads channels and bps from p.
    c.setup(p);
    const auto pcm = c.signal ? c.signal(p, c.samples) : tf::test_signal(p.channels, c.samples, p.bps, 7);
    const tf::stream s = tf::write(p, pcm);
    harness h(s.bytes);
    ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(h.run());
    EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_END_OF_STREAM);
    EXPECT_TRUE(h.out.errors.empty()) << "first error " << (h.out.errors.empty() ? 0 : h.out.errors[0]);
    ASSERT_EQ(h.out.pcm.size(), p.channels);
    EXPECT_TRUE(h.out.pcm == pcm);
    EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder)) << "MD5 verdict";
  }
}

TEST(Decode, MetadataReachesTheCallbackInOrder) {
  tf::params p;
  p.seek_points = 2;
  p.metadata = {tf::vorbis_comment("v", {"TITLE=x", ""}), tf::application("abcd", {7}), tf::padding(3),
                tf::block{77, {1}}};
  const tf::stream s = tf::write(p, tf::test_signal(2, 9000, 16, 1));
  harness h(s.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(FLAC__stream_decoder_process_until_end_of_metadata(h.decoder));
  // STREAMINFO and the seek table aren't in p.metadata; the writer puts them in front. The unknown
  // type 77 comes through with its number, which needs the cast as the enum has no name for it.
  const std::vector<FLAC__MetadataType> want = {
      FLAC__METADATA_TYPE_STREAMINFO,  FLAC__METADATA_TYPE_SEEKTABLE, FLAC__METADATA_TYPE_VORBIS_COMMENT,
      FLAC__METADATA_TYPE_APPLICATION, FLAC__METADATA_TYPE_PADDING,   static_cast<FLAC__MetadataType>(77)};
  EXPECT_EQ(h.out.metadata, want);
  ASSERT_EQ(h.out.metadata_lengths.size(), want.size());
  EXPECT_EQ(h.out.metadata_lengths[4], 3u) << "PADDING comes with its length";
  EXPECT_EQ(h.out.comments, (std::vector<std::string>{"TITLE=x", ""}));
  EXPECT_EQ(h.out.streaminfo.total_samples, 9000u);
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC);
}

TEST(Decode, OneByteReadsGiveTheSameResult) {
  tf::params p;
  p.frames = {tf::frame_spec{tf::assignment::mid_side, lpc(12, 13), {}}};
  const auto pcm = tf::test_signal(2, 20000, 16, 5);
  const tf::stream s = tf::write(p, pcm);
  // With one byte a read, each field longer than a byte is split between reads, so code that
  // assumes a whole field is buffered would fail here.
  harness h(s.bytes, 1);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_TRUE(h.out.pcm == pcm);
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder));
}

TEST(Decode, StreamWithoutMetadataDecodesFromFrameHeaders) {
  tf::params p;
  p.streaminfo = false;
  const auto pcm = tf::test_signal(2, 12000, 16, 2);
  const tf::stream s = tf::write(p, pcm);
  harness h(s.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_TRUE(h.out.errors.empty());
  EXPECT_TRUE(h.out.pcm == pcm);
  EXPECT_TRUE(h.out.metadata.empty());
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder)) << "MD5 checking goes off without STREAMINFO";
}

TEST(Decode, WrongMd5IsReportedOnlyByFinish) {
  tf::params p;
  const auto pcm = tf::test_signal(1, 5000, 16, 2);
  p.channels = 1;
  tf::stream s = tf::write(p, pcm);
  // Marker (4) and block header (4) are followed by 18 bytes of block sizes (4), frame sizes (6)
  // and packed format and total (8) before the MD5.
  s.bytes[4 + 4 + 18] ^= 0x01;  // the first MD5 byte of STREAMINFO
  harness h(s.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_TRUE(h.out.pcm == pcm);
  EXPECT_FALSE(FLAC__stream_decoder_finish(h.decoder));
}

TEST(Decode, TotalSamplesEndTheStreamEarly) {
  tf::params p;
  p.channels = 1;
  const auto pcm = tf::test_signal(1, 8192, 16, 2);
  tf::stream s = tf::write(p, pcm);
  // STREAMINFO claims 1000 samples: after the first frame the sync search ends the stream.
  s.bytes[8 + 13] &= 0xF0;  // the 36-bit total ends the 8 bytes after the frame sizes
  // The total takes the low four bits of byte 13 and bytes 14 to 17; the mask above keeps the
  // upper four bits, which belong to the sample width. The bytes set from here on spell 0x3E8 =
  // 1000.
  s.bytes[8 + 14] = 0;
  s.bytes[8 + 15] = 0;
  s.bytes[8 + 16] = 0x03;
  s.bytes[8 + 17] = 0xE8;
  harness h(s.bytes);
  ASSERT_EQ(h.init(false, false), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  // 8192 samples make two frames. The first is delivered although its 4096 samples pass the
  // claimed 1000, and the second isn't.
  EXPECT_EQ(h.out.frame_samples.size(), 1u);
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_END_OF_STREAM);
}

TEST(Decode, OggFlacDecodesLikeTheNativeStream) {
  for (uint32_t seed : {1u, 2u}) {
    tf::params p;
    p.metadata = {tf::vorbis_comment("v", {"A=1"}), tf::padding(10)};
    const auto pcm = tf::test_signal(2, 30000, 16, seed);
    const tf::stream s = tf::write(p, pcm);
    // The second seed also limits reads to 7 bytes, less than an Ogg page header, so pages arrive
    // in pieces.
    harness h(tf::ogg_wrap(s, 77, 30000), seed == 1 ? 0 : 7);
    ASSERT_EQ(h.init(true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(h.run());
    EXPECT_TRUE(h.out.errors.empty());
    EXPECT_TRUE(h.out.pcm == pcm);
    EXPECT_EQ(h.out.comments, std::vector<std::string>{"A=1"});
    FLAC__uint64 pos;
    // For an Ogg stream the call gives no byte position. pos has no initial value, so it mustn't
    // be read afterwards.
    EXPECT_FALSE(FLAC__stream_decoder_get_decode_position(h.decoder, &pos));
    EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder));
  }
}

// Counts samples and keeps nothing, so that every allocation seen is the decoder's.
struct Counting {
  const std::vector<uint8_t> *bytes;
  size_t pos = 0;
  uint64_t samples = 0;
};

FLAC__StreamDecoderReadStatus counting_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *n, void *c) {
  auto *k = static_cast<Counting *>(c);
  // pos never passes the size, so the subtraction can't wrap. The last bytes may come back as a
  // short read with CONTINUE; the next call then takes 0 and reports the end.
  const size_t take = std::min(*n, k->bytes->size() - k->pos);
  memcpy(buffer, k->bytes->data() + k->pos, take);
  k->pos += take;
  *n = take;
  return take == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderWriteStatus counting_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                              const FLAC__int32 *const[], void *c) {
  // blocksize counts samples per channel, so the stereo stream of 60000 adds up to 60000, not
  // 120000.
  static_cast<Counting *>(c)->samples += frame->header.blocksize;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void counting_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

TEST(Decode, NoAllocationPerFrameAfterTheLargest) {
  tf::params p;
  p.variable = true;
  p.block_sizes = {4096, 1152, 576, 2000};
  p.frames = {tf::frame_spec{tf::assignment::mid_side, lpc(8, 12), {}}};
  const tf::stream s = tf::write(p, tf::test_signal(2, 60000, 16, 3));
  Counting k{&s.bytes};
  FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
  // With MD5 on, its work falls under the allocation count too. The setter must run before init.
  FLAC__stream_decoder_set_md5_checking(d, true);
  ASSERT_EQ(FLAC__stream_decoder_init_stream(d, counting_read, nullptr, nullptr, nullptr, nullptr, counting_write,
                                             nullptr, counting_error, &k),
            FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(FLAC__stream_decoder_process_until_end_of_metadata(d));
  ASSERT_TRUE(FLAC__stream_decoder_process_single(d));  // the largest frame comes first
  // Taken after the first frame, so that the allocations for metadata and buffers don't count.
  // From here to the end of the stream not one more is allowed.
  const uint64_t before = alloc_hook::allocations();
  EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(d));
  EXPECT_EQ(alloc_hook::allocations(), before);
  EXPECT_EQ(k.samples, 60000u);
  EXPECT_TRUE(FLAC__stream_decoder_finish(d));
  FLAC__stream_decoder_delete(d);
}

}  // namespace
