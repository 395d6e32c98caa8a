// The decoder as a player drives it: files opened through stdio or by path (native and Ogg), the Ogg serial
// number to follow, the metadata filters, the frame-level getters, reset and frame skipping. Streams come from
// the test-side writer, whose layout (frame offsets, first samples) is the oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "flac_writer.h"
#include "scratch_dir.h"
#include "support/memory_decoder.h"

namespace {

namespace tf = testsupport::flac;
using sorvane_test::harness;

// Keeps the encoded stream next to the samples it was made from, so a test can compare decoded
// audio with pcm and byte positions with the frame offsets in stream.
struct written {
  tf::stream stream;
  std::vector<std::vector<int32_t>> pcm;
};

// The signal is generated from the same channel count and sample width that the writer then
// encodes. Tests that need two distinguishable streams pass different seeds. An empty p gives the
// writer's default parameters.
written make(tf::params p, size_t samples, uint32_t seed = 7) {
  written w;
  w.pcm = tf::test_signal(p.channels, samples, p.bps, seed);
  w.stream = tf::write(p, w.pcm);
  return w;
}

// The unnamed ofstream is destroyed at the end of its statement, which flushes and closes the
// file. The decoder can therefore open the returned path at once and see every byte.
std::string save(const testsupport::scratch_dir &dir, const char *name, const std::vector<uint8_t> &bytes) {
  const std::string path = dir.path() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Two independent choices in one value: who opens the file (the test through stdio, or the decoder
// from a path) and whether the FLAC data is wrapped in Ogg.
enum class opened { FILE_native, FILE_ogg, path_native, path_ogg };

class FileInputs : public ::testing::TestWithParam<opened> {};

TEST_P(FileInputs, DecodeEverySampleAndCheckTheSum) {
  const written w = make({}, 20000);
  // Decides both how the file is written and which init variant is called. The two must agree,
  // since the harness is told the container rather than finding it out.
  const bool ogg = GetParam() == opened::FILE_ogg || GetParam() == opened::path_ogg;
  testsupport::scratch_dir dir("sorvane-files");
  const std::string path = save(dir, "in.flac", ogg ? tf::ogg_wrap(w.stream, 5, 20000) : w.stream.bytes);

  // The harness gets no bytes of its own here because the input comes from the file.
  harness h({});
  // Set before init, as the decoder's setters are refused afterwards. Checking is off by default,
  // which the last expectation of this test relies on.
  ASSERT_TRUE(FLAC__stream_decoder_set_md5_checking(h.decoder, true));
  EXPECT_TRUE(FLAC__stream_decoder_get_md5_checking(h.decoder));
  FLAC__StreamDecoderInitStatus status;
  if (GetParam() == opened::FILE_native || GetParam() == opened::FILE_ogg) {
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    status = h.init_FILE(f, ogg);  // the decoder closes it at finish
  } else {
    status = h.init_file(path.c_str(), ogg);
  }
  ASSERT_EQ(status, FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(FLAC__stream_decoder_get_md5_checking(h.decoder)) << "the setting outlives init";
  ASSERT_TRUE(h.run());
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_END_OF_STREAM);
  // The same signal is expected for all four parameters, so neither the container nor the way of
  // opening may change a sample.
  EXPECT_EQ(h.out.pcm, w.pcm);
  EXPECT_TRUE(h.out.errors.empty());
  // The sum is compared at finish, so a mismatch would show here as false and not during decoding.
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder)) << "the MD5 of the audio holds";
  EXPECT_FALSE(FLAC__stream_decoder_get_md5_checking(h.decoder)) << "finish restores the defaults";
}

INSTANTIATE_TEST_SUITE_P(Opened, FileInputs,
                         ::testing::Values(opened::FILE_native, opened::FILE_ogg, opened::path_native,
                                           opened::path_ogg));

TEST(FileInputs, OggPathThatCannotBeOpened) {
  harness h({});
  // A failed open must leave the decoder as if init had not been called, so the state is checked
  // as well as the status.
  EXPECT_EQ(h.init_file("/nonexistent/in.oga", true), FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE);
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_UNINITIALIZED);
}

// Two complete Ogg streams with serial numbers 100 and 200 are laid end to end. Their lengths
// (9000 and 7000 samples) and seeds differ, so decoding the wrong one, or both, can't match the
// expected audio.
TEST(OggSerialNumber, FollowsTheChosenStreamEvenWhenAnotherComesFirst) {
  tf::params p;
  p.channels = 1;
  const written first = make(p, 9000, 1), second = make(p, 7000, 2);
  std::vector<uint8_t> both = tf::ogg_wrap(first.stream, 100, 9000);
  const std::vector<uint8_t> later = tf::ogg_wrap(second.stream, 200, 7000);
  both.insert(both.end(), later.begin(), later.end());

  {
    harness h(both);
    // Choosing 200 forces the decoder to pass over the pages of stream 100, which fill the start
    // of the input, before it finds its first header.
    ASSERT_TRUE(FLAC__stream_decoder_set_ogg_serial_number(h.decoder, 200));
    ASSERT_EQ(h.init(true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    ASSERT_TRUE(h.run());
    EXPECT_EQ(h.out.pcm, second.pcm);
    EXPECT_FALSE(FLAC__stream_decoder_set_ogg_serial_number(h.decoder, 100)) << "only before init";
  }
  {
    harness h(both);  // by default the first stream seen is followed
    ASSERT_EQ(h.init(true), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    ASSERT_TRUE(h.run());
    // One channel is expected. Checking the outer size first tells a wrong channel count apart
    // from wrong samples.
    ASSERT_EQ(h.out.pcm.size(), 1u);
    // Equality also proves that decoding stopped with stream 100: samples from stream 200 appended
    // to it would make the vector longer than 9000.
    EXPECT_EQ(h.out.pcm, first.pcm);
  }
}

// STREAMINFO, a comment block, two APPLICATION blocks told apart by their lengths and a padding block.
constexpr uint32_t kAaaaLength = 4 + 3, kBbbbLength = 4 + 5;

// The filter is a plain function pointer, so the cases can use lambdas without captures. Each one
// configures a fresh decoder before init.
struct FilterCase {
  const char *name;
  void (*filter)(FLAC__StreamDecoder *);
  std::vector<uint32_t> lengths;  // of the blocks handed out, in stream order
};

class MetadataFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(MetadataFilters, HandOutOnlyWhatWasAskedFor) {
  tf::params p;
  // The blocks have five different body lengths counting STREAMINFO: 34, 17, 7, 9 and 10. A list
  // of lengths is therefore enough to tell which blocks were handed out and in what order.
  p.metadata = {tf::vorbis_comment("me", {"A=1"}), tf::application("AAAA", {1, 2, 3}),
                tf::application("BBBB", {1, 2, 3, 4, 5}), tf::padding(10)};
  const written w = make(p, 5000);
  harness h(w.stream.bytes);
  // Must run before init, because the filter setters return false on an initialised decoder.
  GetParam().filter(h.decoder);
  ASSERT_EQ(h.init(false, true, false), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.metadata_lengths, GetParam().lengths);
  EXPECT_EQ(h.out.pcm, w.pcm) << "filters never touch the audio";
}

// Two 4-byte fields (vendor length and comment count), the 2 bytes of "me", the comment's own
// 4-byte length and the 3 bytes of "A=1": 17 in total.
constexpr uint32_t kComment = 8 + 2 + 4 + 3;
// Application ids are four raw bytes without a terminating zero, hence arrays and not string
// literals.
const FLAC__byte kAaaa[4] = {'A', 'A', 'A', 'A'}, kBbbb[4] = {'B', 'B', 'B', 'B'};

INSTANTIATE_TEST_SUITE_P(
    Filters, MetadataFilters,
    ::testing::Values(FilterCase{"defaults", [](FLAC__StreamDecoder *) {}, {34}},
                      FilterCase{"ignore_all_respond_one_id",
                                 [](FLAC__StreamDecoder *d) {
                                   // Drops STREAMINFO too, which is handed out by default. The
                                   // single id added next is then the sole exception, leaving just
                                   // length 7.
                                   FLAC__stream_decoder_set_metadata_ignore_all(d);
                                   FLAC__stream_decoder_set_metadata_respond_application(d, kAaaa);
                                 },
                                 {kAaaaLength}},
                      FilterCase{"respond_all_ignore_one_id",
                                 [](FLAC__StreamDecoder *d) {
                                   FLAC__stream_decoder_set_metadata_respond_all(d);
                                   // An id ignored while its type is responded to acts as an
                                   // exception: AAAA still arrives and BBBB's length 9 is missing
                                   // from the list.
                                   FLAC__stream_decoder_set_metadata_ignore_application(d, kBbbb);
                                 },
                                 {34, kComment, kAaaaLength, 10}},
                      FilterCase{"ignore_types",
                                 [](FLAC__StreamDecoder *d) {
                                   FLAC__stream_decoder_set_metadata_respond_all(d);
                                   // This keeps STREAMINFO from the callback only. The decoder
                                   // still reads it for itself, as the audio comparison in the
                                   // test body shows.
                                   FLAC__stream_decoder_set_metadata_ignore(d, FLAC__METADATA_TYPE_STREAMINFO);
                                   FLAC__stream_decoder_set_metadata_ignore(d, FLAC__METADATA_TYPE_PADDING);
                                 },
                                 {kComment, kAaaaLength, kBbbbLength}},
                      FilterCase{"ignoring_applications_forgets_the_ids",
                                 [](FLAC__StreamDecoder *d) {
                                   FLAC__stream_decoder_set_metadata_respond_application(d, kBbbb);
                                   // The order matters: ignoring the whole type after naming BBBB
                                   // must also clear the list of ids, or BBBB would turn into an
                                   // exception and 9 would follow the 34.
                                   FLAC__stream_decoder_set_metadata_ignore(d, FLAC__METADATA_TYPE_APPLICATION);
                                 },
                                 {34}},
                      FilterCase{"respond_to_an_id_already_responded",
                                 [](FLAC__StreamDecoder *d) {
                                   FLAC__stream_decoder_set_metadata_respond(d, FLAC__METADATA_TYPE_APPLICATION);
                                   // With the type already responded to, the list of ids holds
                                   // exceptions to ignore. Adding AAAA to it here would wrongly
                                   // hide that block, so the call has to change nothing.
                                   FLAC__stream_decoder_set_metadata_respond_application(d, kAaaa);
                                 },
                                 {34, kAaaaLength, kBbbbLength}},
                      FilterCase{"ignore_an_id_already_ignored",
                                 [](FLAC__StreamDecoder *d) {
                                   // The mirror case: applications are ignored by default, so
                                   // storing AAAA would make it an exception that is handed out.
                                   // The expected result is the default one.
                                   FLAC__stream_decoder_set_metadata_ignore_application(d, kAaaa);
                                 },
                                 {34}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MetadataFilters, ManyIdsGrowTheList) {
  tf::params p;
  p.metadata = {tf::application("AAAA", {1, 2, 3}), tf::application("BBBB", {1, 2, 3, 4, 5})};
  const written w = make(p, 2000);
  harness h(w.stream.bytes);
  FLAC__stream_decoder_set_metadata_ignore_all(h.decoder);
  // Past the list's first capacity: every id is kept.
  for (int i = 0; i < 40; ++i) {
    // Builds the ids XX00 to XX39, for example i = 37 gives '3' and '7'. None of them occurs in
    // the stream, so they fill the list without selecting a block.
    const FLAC__byte id[4] = {'X', 'X', static_cast<FLAC__byte>('0' + i / 10), static_cast<FLAC__byte>('0' + i % 10)};
    ASSERT_TRUE(FLAC__stream_decoder_set_metadata_respond_application(h.decoder, id));
  }
  // The 41st id is the one that matches. It is found only if the list still works after growing,
  // while AAAA, which was never named, must stay hidden.
  ASSERT_TRUE(FLAC__stream_decoder_set_metadata_respond_application(h.decoder, kBbbb));
  ASSERT_EQ(h.init(false, true, false), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.metadata_lengths, (std::vector<uint32_t>{kBbbbLength}));
  EXPECT_FALSE(FLAC__stream_decoder_set_metadata_ignore_application(h.decoder, kAaaa)) << "only before init";
}

TEST(FrameGetters, BlocksizeAndUnconsumedBytesFollowTheFrames) {
  tf::params p;
  p.variable = true;
  // The writer goes through this list in turn and starts over, so the 7488 samples make frames of
  // 1152, 4608, 576 and again 1152.
  p.block_sizes = {1152, 4608, 576};
  const written w = make(p, 1152 + 4608 + 576 + 1152);
  harness h(w.stream.bytes);  // reads hand over as much as asked
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(FLAC__stream_decoder_process_until_end_of_metadata(h.decoder));
  // What the reader holds is all read from the file and not yet taken, from the first frame on.
  EXPECT_EQ(FLAC__stream_decoder_get_input_bytes_unconsumed(h.decoder), h.src.pos - w.stream.frame_offsets[0]);
  FLAC__uint64 position = 0;
  // The decode position counts from the start of the file to the first byte not yet decoded, so
  // straight after the metadata it is the offset of the first frame.
  ASSERT_TRUE(FLAC__stream_decoder_get_decode_position(h.decoder, &position));
  EXPECT_EQ(position, w.stream.frame_offsets[0]);

  const unsigned sizes[] = {1152, 4608, 576, 1152};
  for (size_t f = 0; f < 4; ++f) {
    ASSERT_TRUE(FLAC__stream_decoder_process_single(h.decoder));
    EXPECT_EQ(FLAC__stream_decoder_get_blocksize(h.decoder), sizes[f]) << "frame " << f;
    // After frame f the decoder stands at the start of frame f + 1, or at the end of the file
    // after the last one. What it has read beyond that point is the unconsumed count.
    const uint64_t next = f + 1 < 4 ? w.stream.frame_offsets[f + 1] : w.stream.bytes.size();
    EXPECT_EQ(FLAC__stream_decoder_get_input_bytes_unconsumed(h.decoder), h.src.pos - next) << "frame " << f;
  }
  EXPECT_EQ(h.out.pcm, w.pcm);
}

TEST(FrameGetters, ChannelAssignmentOfEachFrame) {
  tf::params p;
  p.block_sizes = {1024};
  const tf::assignment kinds[] = {tf::assignment::independent, tf::assignment::left_side, tf::assignment::right_side,
                                  tf::assignment::mid_side};
  // Frame settings apply in order, so the list is emptied first to make entry 0 belong to the
  // first frame.
  p.frames.clear();
  for (tf::assignment a : kinds) p.frames.push_back({a, {}, {}});
  // 4096 samples in blocks of 1024 give four frames, one for each assignment.
  const written w = make(p, 4096);
  harness h(w.stream.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(FLAC__stream_decoder_process_until_end_of_metadata(h.decoder));
  const FLAC__ChannelAssignment want[] = {FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT, FLAC__CHANNEL_ASSIGNMENT_LEFT_SIDE,
                                          FLAC__CHANNEL_ASSIGNMENT_RIGHT_SIDE, FLAC__CHANNEL_ASSIGNMENT_MID_SIDE};
  for (FLAC__ChannelAssignment a : want) {
    ASSERT_TRUE(FLAC__stream_decoder_process_single(h.decoder));
    EXPECT_EQ(FLAC__stream_decoder_get_channel_assignment(h.decoder), a);
  }
  // The getter reports how a frame was coded, while the output must hold plain left and right
  // again, whichever side or mid channel was stored.
  EXPECT_EQ(h.out.pcm, w.pcm);
}

TEST(Reset, RewindsAndDecodesTheStreamAgain) {
  tf::params p;
  p.metadata = {tf::vorbis_comment("me", {"TITLE=again"})};
  const written w = make(p, 12000);
  harness h(w.stream.bytes);
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(h.run());
  const std::vector<uint32_t> blocks = h.out.metadata_lengths;
  // Empties the collected output so that the second pass is judged alone. Otherwise its samples
  // would be appended to those of the first.
  h.out = {};
  ASSERT_TRUE(FLAC__stream_decoder_reset(h.decoder));
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_SEARCH_FOR_METADATA);
  EXPECT_EQ(h.src.pos, 0u) << "rewound through the seek callback";
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.metadata_lengths, blocks) << "STREAMINFO and the comments are read again";
  EXPECT_EQ(h.out.comments, (std::vector<std::string>{"TITLE=again"}));
  EXPECT_EQ(h.out.pcm, w.pcm);
  // If the running sum had carried on across the reset, it would cover the audio twice and finish
  // would return false.
  EXPECT_TRUE(FLAC__stream_decoder_finish(h.decoder)) << "the MD5 restarted with the stream";
}

TEST(Reset, OfAStreamThatCannotRewind) {
  const written w = make({}, 5000);
  harness h(w.stream.bytes);
  h.src.seekable = false;  // no seek callback: reset rewinds nothing and trusts the client
  ASSERT_EQ(h.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(h.run());
  h.out = {};
  // Without a seek callback the test has to rewind the source itself. Reset then expects the next
  // read to start at the stream's first byte.
  h.src.pos = 0;
  ASSERT_TRUE(FLAC__stream_decoder_reset(h.decoder));
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.pcm, w.pcm);
}

TEST(Reset, OfStandardInputFails) {
  harness h({});
  ASSERT_EQ(h.init_FILE(stdin), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_FALSE(FLAC__stream_decoder_reset(h.decoder));
  // Right after init the decoder would be searching for metadata. This state shows that the
  // refused reset had already moved it on, so a failed reset is not without effect.
  EXPECT_EQ(FLAC__stream_decoder_get_state(h.decoder), FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC);
}

TEST(SkipSingleFrame, PassesOverFramesWithoutWritingThem) {
  tf::params p;
  p.block_sizes = {1024};
  // Six frames with first samples 0, 1024, 2048, 3072, 4096 and 5120. The write callback's record,
  // frame_samples, holds these numbers.
  const written w = make(p, 1024 * 6);
  harness h(w.stream.bytes);
  ASSERT_EQ(h.init(false, false), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_FALSE(FLAC__stream_decoder_skip_single_frame(h.decoder)) << "still before the metadata";
  ASSERT_TRUE(FLAC__stream_decoder_process_until_end_of_metadata(h.decoder));
  ASSERT_TRUE(FLAC__stream_decoder_skip_single_frame(h.decoder));
  ASSERT_TRUE(FLAC__stream_decoder_skip_single_frame(h.decoder));
  EXPECT_TRUE(h.out.frame_samples.empty()) << "skipped frames reach no write callback";
  EXPECT_EQ(FLAC__stream_decoder_get_blocksize(h.decoder), 1024u) << "but they were parsed";
  ASSERT_TRUE(FLAC__stream_decoder_process_single(h.decoder));
  // Two frames were skipped, so the first one written starts at 2 * 1024 = 2048. The sample
  // numbers go on counting over skipped frames.
  EXPECT_EQ(h.out.frame_samples, (std::vector<uint64_t>{2048}));
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.out.frame_samples, (std::vector<uint64_t>{2048, 3072, 4096, 5120}));
  // The collected audio is compared with the signal from sample 2048 onwards, which also shows
  // that skipping left no trace in the output.
  EXPECT_EQ(h.interleaved(), sorvane_test::interleave(w.pcm, 2048));
  EXPECT_TRUE(h.out.errors.empty());
  EXPECT_TRUE(FLAC__stream_decoder_skip_single_frame(h.decoder)) << "at the end it only returns true";
}

}  // namespace
