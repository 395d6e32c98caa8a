// Decoding whole files: exact lengths, every output format, chained and multiplexed files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "alloc_hook.h"
#include "support/memory_source.h"
#include "vorbis_writer.h"

namespace {

using testfile::memory_source;
using testsupport::vorbis_stream_params;

// The seed is serial plus frames, so equal arguments describe the same stream again; serial 11
// with 3000 frames gives seed 3011.
vorbis_stream_params stream(int channels, int rate, int64_t frames, int32_t serial = 0x5eed) {
  vorbis_stream_params p;
  p.channels = channels;
  p.rate = rate;
  p.frames = frames;
  p.serial = serial;
  p.seed = static_cast<uint32_t>(serial + frames);
  return p;
}

// Reads to the end through ov_read: the links must come in order, each with its own stream information and
// exactly its frames, and the last read must end the file.
void expect_links_read_in_full(ov_file *vf, const std::vector<vorbis_stream_params> &links, bool seekable) {
  std::vector<char> buf(8192);
  std::vector<int64_t> per_link(links.size());
  // previous starts at 0, so the first read may not report a negative link index.
  int link = -1, previous = 0;
  int32_t n;
  // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. A positive result is a
  // byte count; zero and negative results both end the loop, and the check after it accepts zero
  // alone.
  while ((n = ov_read(vf, buf.data(), int(buf.size()), 0, 2, 1, &link)) > 0) {
    EXPECT_GE(link, previous);
    // EXPECT_GE lets the test go on, so this break keeps a wrong index from reaching links[link]
    // and per_link[link]. It leaves n positive, so the check for the end of the file fails as
    // well.
    if (link < previous || link >= int(links.size())) break;
    previous = link;
    EXPECT_EQ(ov_info(vf, -1)->channels, links[link].channels) << link;
    // Bytes become frames by dividing by two bytes per channel: with six channels a frame is 12
    // bytes, so 8184 bytes count as 682 frames. This relies on one read holding whole frames of a
    // single link.
    per_link[link] += n / (2 * links[link].channels);
  }
  EXPECT_EQ(n, 0);
  for (size_t i = 0; i < links.size(); ++i) EXPECT_EQ(per_link[i], links[i].frames) << i << " seekable " << seekable;
}

// Rounds first and clamps afterwards. In the default rounding mode ties go to the even number, so
// 1.5 and 2.5 steps both give 2, while 1.0 scales to 32768 and is clamped to 32767.
int16_t to_s16(float v) {
  float x = std::nearbyint(v * 32768.f);
  return static_cast<int16_t>(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
}

TEST(Decode, LengthIsExactForEveryEdge) {
  // The lengths include an empty stream, a single frame, and values on and just beside 64 and
  // 2048. Each is opened both ways, because a source that can't seek has to find the exact end
  // without knowing the total.
  for (int64_t frames : {0, 1, 63, 64, 2047, 2048, 2049, 100000}) {
    for (bool seekable : {true, false}) {
      memory_source src;
      src.bytes = testsupport::write_vorbis_file(stream(2, 44100, frames));
      ov_file vf;
      ASSERT_EQ(testfile::open_memory(&vf, &src, seekable), 0) << frames;
      if (seekable) {
        EXPECT_EQ(ov_pcm_total(&vf, -1), frames);
      }
      const testfile::decoded d = testfile::read_all(&vf);
      EXPECT_EQ(d.result, 0);
      EXPECT_EQ(d.gaps, 0);
      // Samples are interleaved, two to a frame, so 2049 frames must give 4098 values.
      EXPECT_EQ(int64_t(d.samples.size()), frames * 2) << frames << " seekable " << seekable;
      if (seekable) {
        EXPECT_EQ(ov_pcm_tell(&vf), frames);
      }
      ov_clear(&vf);
      // A successful open hands the source over to the record, and ov_clear must close it exactly
      // once.
      EXPECT_EQ(src.closes, 1);
    }
  }
}

TEST(Decode, SamplesMatchTheReferenceDecode) {
  const vorbis_stream_params p = stream(2, 44100, 20000);
  const std::vector<float> want = testsupport::expected_decode(p);
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(p);
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  const testfile::decoded d = testfile::read_all(&vf, 1000);
  // A fatal check, because the loop below indexes both vectors up to want.size().
  ASSERT_EQ(d.samples.size(), want.size());
  int worst = 0;
  for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(d.samples[i] - to_s16(want[i])));
  // One step of difference is allowed between this decoder and the reference; anything larger
  // fails.
  EXPECT_LE(worst, 1);
  ov_clear(&vf);
}

}  // namespace

namespace {

// Overwrites the first samples with known values so that the conversion can be checked exactly.
const float kProbe[] = {1.0f, -1.0f, 0.5f, 1.5f / 32768, 2.5f / 32768, float(0x1234) / 32768, 2.0f, -3.0f};

// Runs on the decoded floats before they are converted and overwrites them in place. The probe
// index starts again at 0 in every call, so the probes appear in table order from the first sample
// of a read.
void probe_filter(float **pcm, int32_t channels, int32_t samples, void *) {
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < samples; ++i) pcm[c][i] = kProbe[i % std::size(kProbe)];
}

TEST(Decode, EveryOutputFormat) {
  memory_source src;
  // One channel makes output order equal probe order, and 4000 frames are far more than the eight
  // probes need.
  src.bytes = testsupport::write_vorbis_file(stream(1, 8000, 4000));
  const struct {
    int word, bigendian, sgned;
    // The probe 0x1234 / 32768 shows the rules: signed 16-bit gives 34 12 or 12 34 by byte order,
    // unsigned adds 0x8000 and gives 0x9234, signed 8-bit keeps 0x12 and unsigned 8-bit gives
    // 0x92. The probes at 1.5 and 2.5 steps both become 2, and 2.0 and -3.0 clamp to the limits.
    std::vector<uint8_t> want;  // bytes for the probe values in order
  } cases[] = {
      {2, 0, 1, {0xff, 0x7f, 0x00, 0x80, 0x00, 0x40, 0x02, 0x00, 0x02, 0x00, 0x34, 0x12, 0xff, 0x7f, 0x00, 0x80}},
      {2, 1, 1, {0x7f, 0xff, 0x80, 0x00, 0x40, 0x00, 0x00, 0x02, 0x00, 0x02, 0x12, 0x34, 0x7f, 0xff, 0x80, 0x00}},
      {2, 0, 0, {0xff, 0xff, 0x00, 0x00, 0x00, 0xc0, 0x02, 0x80, 0x02, 0x80, 0x34, 0x92, 0xff, 0xff, 0x00, 0x00}},
      {2, 1, 0, {0xff, 0xff, 0x00, 0x00, 0xc0, 0x00, 0x80, 0x02, 0x80, 0x02, 0x92, 0x34, 0xff, 0xff, 0x00, 0x00}},
      {1, 0, 1, {0x7f, 0x80, 0x40, 0x00, 0x00, 0x12, 0x7f, 0x80}},
      {1, 0, 0, {0xff, 0x00, 0xc0, 0x80, 0x80, 0x92, 0xff, 0x00}},
  };
  for (const auto &c : cases) {
    // The source is shared by the cases and keeps its position, so it must be rewound before each
    // open.
    src.pos = 0;
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
    // Sized for exactly eight samples, 16 bytes or 8, so that one call has to return the whole
    // probe table and nothing more.
    std::vector<char> buf(c.want.size());
    const int32_t n = ov_read_filter(&vf, buf.data(), int(buf.size()), c.bigendian, c.word, c.sgned, nullptr,
                                     probe_filter, nullptr);
    ASSERT_EQ(n, int32_t(c.want.size()));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), c.want)
        << "word " << c.word << " big " << c.bigendian << " signed " << c.sgned;
    ov_clear(&vf);
  }
}

TEST(Decode, BufferSizesAndWordSizes) {
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(stream(1, 8000, 4000));
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  char buf[4];
  // A mono 16-bit frame takes two bytes, so a 3-byte buffer yields one frame and leaves the third
  // byte unused. A 1-byte buffer can't hold a frame and is refused, as are word sizes other than 1
  // and 2 and a negative length.
  EXPECT_EQ(ov_read(&vf, buf, 3, 0, 2, 1, nullptr), 2);
  EXPECT_EQ(ov_read(&vf, buf, 1, 0, 2, 1, nullptr), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_read(&vf, buf, 4, 0, 0, 1, nullptr), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_read(&vf, buf, 4, 0, 3, 1, nullptr), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_read(&vf, buf, -4, 0, 2, 1, nullptr), OV_BAD_ARGUMENT);
  ov_clear(&vf);
  // A zeroed record counts as closed, so both read calls must refuse it before they use any
  // decoder state.
  ov_file closed{};
  EXPECT_EQ(ov_read(&closed, buf, 4, 0, 2, 1, nullptr), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_read_float(&closed, nullptr, 4, nullptr), OV_BAD_ARGUMENT);
}

TEST(Decode, FloatOutputAgreesWithIntegerOutput) {
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(stream(3, 32000, 9000));
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  const testfile::decoded ints = testfile::read_all(&vf);
  // read_all left the position at the end; going back to byte 0 lets the float pass decode the
  // same samples again.
  ASSERT_EQ(ov_raw_seek(&vf, 0), 0);
  std::vector<int16_t> floats;
  float **pcm;
  int32_t n;
  // ov_read_float points pcm at one array per channel. The inner loop runs over the channels so
  // that floats gets the same interleaved order as ints.samples.
  while ((n = ov_read_float(&vf, &pcm, 700, nullptr)) > 0)
    for (int32_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) floats.push_back(to_s16(pcm[c][i]));
  EXPECT_EQ(n, 0);
  // Equality is exact here, so to_s16 must round and clamp just as ov_read does.
  EXPECT_EQ(floats, ints.samples);
  ov_clear(&vf);
}

TEST(Decode, ChainedLinksWithDifferentRatesAndChannels) {
  const std::vector<vorbis_stream_params> links = {stream(1, 22050, 3000, 11), stream(2, 44100, 5000, 22),
                                                   stream(6, 48000, 2500, 33)};
  memory_source src;
  src.bytes = testsupport::write_chained_file(links);
  for (bool seekable : {true, false}) {
    src.pos = 0;
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src, seekable), 0);
    if (seekable) {
      // Fatal, since the loop below asks for links 0 to 2 and dereferences what ov_info returns.
      ASSERT_EQ(ov_streams(&vf), 3);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ov_info(&vf, i)->channels, links[i].channels);
        EXPECT_EQ(ov_info(&vf, i)->rate, links[i].rate);
        EXPECT_EQ(ov_pcm_total(&vf, i), links[i].frames);
        EXPECT_EQ(ov_serialnumber(&vf, i), links[i].serial);
      }
      // The total over all links is 3000 + 5000 + 2500 frames, although the links differ in rate.
      EXPECT_EQ(ov_pcm_total(&vf, -1), 10500);
      EXPECT_EQ(ov_raw_total(&vf, -1), int64_t(src.bytes.size()));
      // Time can't be taken from the summed frames: each link is divided by its own rate, about
      // 0.136 + 0.113 + 0.052 = 0.302 seconds.
      EXPECT_NEAR(ov_time_total(&vf, -1), 3000 / 22050.0 + 5000 / 44100.0 + 2500 / 48000.0, 1e-9);
      // The valid indices are 0 to 2; on a seekable file the first one past them gives null.
      EXPECT_EQ(ov_info(&vf, 3), nullptr);
    }
    // Reading follows the links; the link index and the stream information change on the way.
    expect_links_read_in_full(&vf, links, seekable);
    ov_clear(&vf);
  }
}

TEST(Decode, ALaterLinkMayRepeatASerialNumber) {
  // Links 0 and 2 share a serial number but not their set-ups: each is decoded with its own, from the
  // start and after seeking into it, and reading gives what the totals say.
  const std::vector<vorbis_stream_params> links = {stream(2, 44100, 2000, 7), stream(1, 22050, 8000, 8),
                                                   stream(1, 32000, 2000, 7), stream(2, 48000, 2000, 9)};
  memory_source src;
  src.bytes = testsupport::write_chained_file(links);
  for (bool seekable : {true, false}) {
    src.pos = 0;
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src, seekable), 0);
    if (seekable) {
      ASSERT_EQ(ov_streams(&vf), 4);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(ov_pcm_total(&vf, i), links[i].frames);
    }
    expect_links_read_in_full(&vf, links, seekable);
    if (seekable) {
      std::vector<char> buf(8192);
      int link = -1;
      // Links 0 and 1 hold 2000 + 8000 frames, so link 2 starts at 10000 and this target lies 500
      // frames into it.
      ASSERT_EQ(ov_pcm_seek(&vf, 10500), 0);  // in link 2
      ASSERT_GT(ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &link), 0);
      EXPECT_EQ(link, 2);
      // Link 0 has the same serial number but a rate of 44100, so the rate tells which link's
      // headers are in use.
      EXPECT_EQ(ov_info(&vf, -1)->rate, 32000);
      // offsets[2] is the byte at which link 2 begins, so this seek enters the link by its header
      // pages and not in mid-audio.
      ASSERT_EQ(ov_raw_seek(&vf, vf.offsets[2]), 0);
      ASSERT_GT(ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &link), 0);
      EXPECT_EQ(link, 2);
    }
    ov_clear(&vf);
  }
}

TEST(Decode, ALastLinkRepeatingTheFirstSerialNumberIsALinkOfItsOwn) {
  // The file's last page carries link 0's serial number, so nothing at either end shows the chain: the map
  // still has all three links, and decoding gives what the totals say, from the start and after seeking.
  const std::vector<vorbis_stream_params> links = {stream(2, 44100, 3000, 7), stream(1, 44100, 4000, 8),
                                                   stream(1, 44100, 5000, 7)};
  memory_source src;
  src.bytes = testsupport::write_chained_file(links);
  for (bool seekable : {true, false}) {
    src.pos = 0;
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src, seekable), 0);
    if (seekable) {
      ASSERT_EQ(ov_streams(&vf), 3);
      EXPECT_EQ(ov_pcm_total(&vf, -1), 12000);
    }
    expect_links_read_in_full(&vf, links, seekable);
    if (seekable) {
      std::vector<char> buf(8192);
      int link = -1;
      // Link 2 covers frames 7000 to 11999, after 3000 + 4000 frames in the links before it.
      ASSERT_EQ(ov_pcm_seek(&vf, 9000), 0);  // in link 2
      ASSERT_GT(ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &link), 0);
      EXPECT_EQ(link, 2);
    }
    ov_clear(&vf);
  }
}

TEST(Decode, MultiplexedStreamsDecodeTheFirstVorbisStream) {
  memory_source src;
  // The streams differ in channels and length, so taking the wrong one would show up as one
  // channel or 9000 samples.
  src.bytes = testsupport::write_multiplexed_file({stream(2, 44100, 7000, 5), stream(1, 44100, 9000, 6)});
  for (bool seekable : {true, false}) {
    src.pos = 0;
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src, seekable), 0);
    EXPECT_EQ(ov_info(&vf, -1)->channels, 2);
    if (seekable) {
      // Streams that run side by side form a single link; only streams that follow one another add
      // links.
      EXPECT_EQ(ov_streams(&vf), 1);
      EXPECT_EQ(ov_pcm_total(&vf, -1), 7000);
    }
    const testfile::decoded d = testfile::read_all(&vf);
    EXPECT_EQ(d.samples.size(), 14000u);
    ov_clear(&vf);
  }
}

TEST(Decode, NoAllocationPerPacketAfterWarmUp) {
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(stream(2, 44100, 200000));
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  std::vector<char> buf(4096);
  // Warm-up covers at least 400000 bytes, half of the 800000 that 200000 stereo 16-bit frames
  // produce. Buffers that grow on first use have to reach their final size in that half.
  int64_t bytes = 0;
  while (bytes < 400000) bytes += ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, nullptr);
  // buf exists already and the loop below contains no test macros, so an allocation counted from
  // here on comes from ov_read.
  const uint64_t before = alloc_hook::allocations();
  int32_t n;
  while ((n = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, nullptr)) > 0) bytes += n;
  EXPECT_EQ(alloc_hook::allocations() - before, 0u);
  EXPECT_EQ(bytes, 200000 * 4);
  ov_clear(&vf);
}

}  // namespace
