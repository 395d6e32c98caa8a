// Damaged and hostile streams: every report is the one the format calls for, decoding goes on where it
// can, and nothing is read or allocated beyond what the bytes hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "flac_writer.h"
#include "support/memory_decoder.h"

namespace {

namespace tf = testsupport::flac;
using sorvane_test::harness;
using Pcm = std::vector<std::vector<int32_t>>;

constexpr auto kLostSync = FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC;
constexpr auto kBadHeader = FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER;
constexpr auto kCrcMismatch = FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH;
constexpr auto kUnparseable = FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM;

// The size test must come first: std::equal takes its length from part and would read past the end
// of a shorter whole. An empty part counts as a prefix.
bool is_prefix(const std::vector<int32_t> &part, const std::vector<int32_t> &whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

Pcm slice(const Pcm &pcm, size_t from, size_t to) {
  Pcm out;
  for (const auto &ch : pcm) out.emplace_back(ch.begin() + static_cast<long>(from), ch.begin() + static_cast<long>(to));
  return out;
}

// Appends b to a channel by channel. The loop runs over a's channels and indexes b with them, so b
// needs at least as many.
Pcm join(const Pcm &a, const Pcm &b) {
  Pcm out = a;
  for (size_t c = 0; c < out.size(); ++c) out[c].insert(out[c].end(), b[c].begin(), b[c].end());
  return out;
}

// Cuts run from 0 bytes to one short of the whole stream. What run returns is left open; the end
// state and the samples count, and output that is still empty passes as a prefix.
TEST(Damage, TruncationAtEveryByteEndsWithAPrefix) {
  tf::params p;
  p.channels = 1;
  p.block_sizes = {256};
  p.metadata = {tf::vorbis_comment("v", {"A=b"})};
  const Pcm pcm = tf::test_signal(1, 700, 16, 4);
  const tf::stream s = tf::write(p, pcm);
  for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    harness h(std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<long>(cut)));
    ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    h.run();
    EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_END_OF_STREAM);
    EXPECT_TRUE(is_prefix(h.interleaved(), pcm[0]));
  }
}

TEST(Damage, FlippedFrameCrcDeliversZeros) {
  tf::params p;
  const Pcm pcm = tf::test_signal(2, 3 * 4096, 16, 4);
  tf::stream s = tf::write(p, pcm);
  s.bytes[s.frame_offsets[1] - 1] ^= 0x40;  // the CRC-16 of frame 0
  harness h(s.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_EQ(h.out.errors, std::vector<FLAC__StreamDecoderErrorStatus>{kCrcMismatch});
  // A frame that fails its CRC-16 keeps its place in time: 4096 zeros per channel stand in for it,
  // so the samples after it don't move.
  const Pcm zeros(2, std::vector<int32_t>(4096, 0));
  EXPECT_TRUE(h.out.pcm == join(zeros, slice(pcm, 4096, 3 * 4096)));
}

TEST(Damage, FlippedHeaderCrcDropsTheFrame) {
  tf::params p;
  const Pcm pcm = tf::test_signal(2, 3 * 4096, 16, 4);
  tf::stream s = tf::write(p, pcm);
  s.bytes[s.frame_offsets[1] + 5] ^= 0x01;  // sync 2, codes 2, frame number 1, then the CRC-8
  harness h(s.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  // Just the first report is pinned, since the sync search that follows runs through the body of
  // the dropped frame and may report more.
  ASSERT_FALSE(h.out.errors.empty());
  EXPECT_EQ(h.out.errors[0], kBadHeader);
  // The dropped frame leaves no zeros behind: 8192 of the 12288 samples per channel come out,
  // frame 2 directly after frame 0.
  EXPECT_TRUE(h.out.pcm == join(slice(pcm, 0, 4096), slice(pcm, 8192, 3 * 4096)));
}

TEST(Damage, JunkBetweenFramesIsOneLostSync) {
  tf::params p;
  const Pcm pcm = tf::test_signal(2, 3 * 4096, 16, 4);
  tf::stream s = tf::write(p, pcm);
  std::vector<uint8_t> junk(37);
  // The bytes run 1, 8, 15 and so on up to 36 * 7 + 1 = 253, so none is 0xFF, the first byte of a
  // frame sync, and the search can't take junk for a frame.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7 + 1);
  s.bytes.insert(s.bytes.begin() + static_cast<long>(s.frame_offsets[2]), junk.begin(), junk.end());
  harness h(s.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_EQ(h.out.errors, std::vector<FLAC__StreamDecoderErrorStatus>{kLostSync});
  EXPECT_TRUE(h.out.pcm == pcm);
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder));
}

TEST(Damage, HeaderCornerCases) {
  // A stream starting with a frame (no marker) and one starting "ffLaC": the first decodes with MD5 off,
  // the second never finds the marker and reports the lost bytes once.
  tf::params p;
  p.streaminfo = false;
  const Pcm pcm = tf::test_signal(1, 100, 8, 1);
  p.channels = 1;
  p.bps = 8;
  const tf::stream s = tf::write(p, pcm);
  harness direct(s.bytes);
  ASSERT_EQ(direct.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(direct.run());
  EXPECT_TRUE(direct.out.pcm == pcm);

  harness wrong({'f', 'f', 'L', 'a', 'C', 0, 0, 0});
  ASSERT_EQ(wrong.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_FALSE(FLAC__stream_decoder_process_until_end_of_metadata(wrong.decoder));
  EXPECT_EQ(wrong.out.errors, std::vector<FLAC__StreamDecoderErrorStatus>{kLostSync});
}

// A stream whose metadata holds one hostile block, then STREAMINFO-described frames.
struct Hostile {
  const char *name;
  tf::block block;
  bool streaminfo_first = true;
};

// Vorbis comment lengths are little-endian and picture fields big-endian, hence the pair: le(100)
// gives 100, 0, 0, 0 and be(24) gives 0, 0, 0, 24.
std::vector<uint8_t> le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> be(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

TEST(Damage, InnerLengthsAreBoundedByTheBlock) {
  // A cue sheet's fixed part is 128 + 8 + 1 + 258 + 1 = 396 bytes, and the last of them is the
  // track count.
  std::vector<uint8_t> cue(396, 0);
  cue[395] = 255;  // 255 tracks announced, none there
  // Each entry gives the block type and a body that ends before its own fields do. In the third, a
  // comment of 100 bytes is announced after vendor and count, and 2 bytes follow.
  const std::vector<Hostile> cases = {
      {"vendor length 0xFFFFFFFF", {4, cat({le(0xFFFFFFFF), {'a', 'b'}})}},
      {"comment count 0xFFFFFFFF", {4, cat({le(1), {'v'}, le(0xFFFFFFFF)})}},
      {"comment past the block", {4, cat({le(1), {'v'}, le(1), le(100), {'A', '='}})}},
      {"MIME length 0xFFFFFFFF", {6, cat({be(3), be(0xFFFFFFFF), {'x'}})}},
      {"picture data past the block", {6, cat({be(3), be(0), be(0), be(1), be(1), be(24), be(0), be(1000), {1, 2}})}},
      {"cue sheet tracks past the block", {5, cue}},
      {"application shorter than its id", {2, {'a', 'b'}}},
      {"short STREAMINFO", {0, std::vector<uint8_t>(10, 0)}},
  };
  for (const Hostile &c : cases) {
    SCOPED_TRACE(c.name);
    tf::params p;
    // The good comment block behind the bad one shows where reading resumes: B=2 arrives if the
    // decoder goes on at the end of the bad block, not where its inner lengths point.
    p.metadata = {c.block, tf::vorbis_comment("after", {"B=2"})};
    const Pcm pcm = tf::test_signal(2, 5000, 16, 1);
    const tf::stream s = tf::write(p, pcm);
    harness h(s.bytes);
    ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(h.run());
    EXPECT_EQ(h.out.errors, std::vector<FLAC__StreamDecoderErrorStatus>{kUnparseable});
    EXPECT_EQ(h.out.comments, std::vector<std::string>{"B=2"}) << "the block after is read";
    EXPECT_TRUE(h.out.pcm == pcm);
  }
}

TEST(Damage, LeftoverBodyBytesAreSkipped) {
  tf::params p;
  tf::block vc = tf::vorbis_comment("v", {"A=1"});
  // The three bytes belong to the block body but lie behind the last comment, so the inner lengths
  // are valid and simply end early; this is no error.
  vc.body.insert(vc.body.end(), {9, 9, 9});
  p.metadata = {vc, tf::vorbis_comment("w", {"B=2"})};
  const Pcm pcm = tf::test_signal(2, 5000, 16, 1);
  harness h(tf::write(p, pcm).bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  EXPECT_TRUE(h.out.errors.empty());
  EXPECT_EQ(h.out.comments, (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_TRUE(h.out.pcm == pcm);
}

struct BadFrame {
  const char *name;
  unsigned bps;
  tf::frame_spec frame;
  uint32_t blocksize;
};

TEST(Damage, UndefinedFrameDataIsUnparseable) {
  tf::subframe_spec negative_shift{tf::subframe_kind::lpc, 4};
  negative_shift.shift = -3;
  tf::subframe_spec all_wasted{tf::subframe_kind::verbatim};
  all_wasted.wasted = 16;
  tf::subframe_spec ragged{tf::subframe_kind::fixed, 1};
  // Order 2 asks for 4 partitions, but the block of 4095 is 4 * 1023 + 3, so they can't be equal.
  ragged.partition_order = 2;
  ragged.exact_partition_order = true;
  const std::vector<BadFrame> cases = {
      {"negative LPC shift", 16, {tf::assignment::independent, negative_shift, {}}, 4096},
      {"every bit wasted", 16, {tf::assignment::independent, all_wasted, {}}, 4096},
      {"33-bit side channel", 32, {tf::assignment::mid_side, {tf::subframe_kind::verbatim}, {}}, 4096},
      {"partitions that do not tile the block", 16, {tf::assignment::independent, ragged, {}}, 4095},
  };
  for (const BadFrame &c : cases) {
    SCOPED_TRACE(c.name);
    tf::params p;
    p.bps = c.bps;
    p.block_sizes = {c.blocksize};
    p.frames = {tf::frame_spec{}, c.frame, tf::frame_spec{}};
    Pcm pcm = tf::test_signal(2, 3 * c.blocksize, c.bps, 8);
    // Zeros lose nothing when 16 bits are dropped, and their side difference is 0, so a silent
    // block can be written in these forms.
    for (auto &ch : pcm)
      std::fill(ch.begin() + c.blocksize, ch.begin() + 2 * c.blocksize, 0);  // the bad frame holds silence
    const tf::stream s = tf::write(p, pcm);
    harness h(s.bytes);
    ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(h.run());
    ASSERT_FALSE(h.out.errors.empty());
    EXPECT_EQ(h.out.errors[0], kUnparseable);
    // The delivered frames carry sample numbers 0 and twice the block size, 8192 for 4096. The
    // last frame keeps its position although the bad one is left out, here with no zeros in its
    // place.
    EXPECT_EQ(h.out.frame_samples, (std::vector<uint64_t>{0, 2ull * c.blocksize}));
    EXPECT_TRUE(h.out.pcm == join(slice(pcm, 0, c.blocksize), slice(pcm, 2 * c.blocksize, 3 * c.blocksize)));
  }
}

TEST(Damage, OggMappingErrors) {
  tf::params p;
  const Pcm pcm = tf::test_signal(2, 5000, 16, 1);
  const tf::stream s = tf::write(p, pcm);
  std::vector<uint8_t> ogg = tf::ogg_wrap(s, 5, 5000);
  // The mapping's major version lies 5 bytes into the first packet, which starts after the 28-byte header.
  ogg[28 + 5] = 2;
  // The header is 27 fixed bytes and one segment length; that length, at ogg[27], is also the size
  // of the page body.
  ogg_page page{ogg.data(), 28, ogg.data() + 28, static_cast<int32_t>(ogg[27])};
  // The changed version byte breaks the page checksum. Without a new one the page would count as
  // corrupt before its version is looked at.
  ogg_page_checksum_set(&page);
  harness h(ogg);
  ASSERT_EQ(h.init(true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  // Either outcome passes: the call fails, or it returns true with the decoder already aborted.
  // The next check pins the state in both.
  EXPECT_FALSE(FLAC__stream_decoder_process_until_end_of_metadata(h.decoder) &&
               FLAC__stream_decoder_get_state(h.decoder) != FLAC__STREAM_DECODER_ABORTED);
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_ABORTED);
}

}  // namespace
