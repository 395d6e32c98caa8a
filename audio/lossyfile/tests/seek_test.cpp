// Seeking by byte, sample and time, at page and sample precision, the lapping variants and cross-lapping.
#include <gtest/gtest.h>

#include <cstring>

#include "ogg_page_writer.h"
#include "support/memory_source.h"
#include "vorbis_writer.h"

namespace {

using testfile::memory_source;
using testsupport::vorbis_stream_params;

// The defaults give mixed blocks and one fixed serial, so single-stream tests name only channels,
// rate and length. Files that hold several streams pass a distinct serial for each.
vorbis_stream_params stream(int channels, int rate, int64_t frames, int32_t serial = 0x5eed,
                            testsupport::block_pattern pattern = testsupport::block_pattern::mixed) {
  vorbis_stream_params p;
  p.channels = channels;
  p.rate = rate;
  p.frames = frames;
  p.serial = serial;
  // The seed depends only on the serial and the length, so equal arguments describe the same
  // stream on every run: serial 1 with 30000 frames gives 30007.
  p.seed = static_cast<uint32_t>(serial * 7 + frames);
  p.pattern = pattern;
  return p;
}

// Reads up to `frames` frames after the current position.
std::vector<int16_t> read_frames(ov_file *vf, int channels, int64_t frames) {
  std::vector<int16_t> out;
  std::vector<char> buf(4096);
  while (int64_t(out.size()) < frames * channels) {
    // Sizes passed to ov_read are bytes, at two per sample. For 3000 stereo frames 12000 bytes are
    // due, so the first request is capped at 4096, and the last asks for just the remainder so
    // that no frame past the limit is consumed.
    const int64_t want = std::min<int64_t>(int64_t(buf.size()), (frames * channels - int64_t(out.size())) * 2);
    const int32_t n = ov_read(vf, buf.data(), int(want), 0, 2, 1, nullptr);
    // Zero means the end and a negative value an error or a gap. Both stop the loop, so the caller
    // sees a short result and has to check its size.
    if (n <= 0) break;
    const auto *s = reinterpret_cast<const int16_t *>(buf.data());
    out.insert(out.end(), s, s + n / 2);
  }
  return out;
}

// Holds an encoded file in memory together with its straight decode, which the tests use as the
// reference for audio read after a seek. A handle opened by open() reads through src, so the
// fixture must outlive it.
struct SeekFixture {
  memory_source src;
  std::vector<int16_t> full;
  int channels;
  // Counted in frames over all links, whereas full holds interleaved samples. Frame p of a stereo
  // file therefore starts at full[p * 2].
  int64_t total;

  explicit SeekFixture(std::vector<uint8_t> bytes, int ch) : channels(ch) {
    src.bytes = std::move(bytes);
    ov_file vf;
    EXPECT_EQ(testfile::open_memory(&vf, &src), 0);
    total = ov_pcm_total(&vf, -1);
    full = testfile::read_all(&vf).samples;
    ov_clear(&vf);
  }
  void open(ov_file *vf) {
    // The constructor's decode and any earlier handle leave the source part way through, so it is
    // rewound before each open.
    src.pos = 0;
    ASSERT_EQ(testfile::open_memory(vf, &src), 0);
  }
};

TEST(Seek, PcmSeekThenReadEqualsTheFullDecode) {
  SeekFixture fx(testsupport::write_vorbis_file(stream(2, 44100, 60000)), 2);
  // If the straight decode were short, the comparisons below would run past the end of full.
  ASSERT_EQ(int64_t(fx.full.size()), fx.total * 2);
  const int64_t N = 3000;
  ov_file vf;
  fx.open(&vf);
  for (int64_t p : {int64_t(0), int64_t(1), int64_t(255), int64_t(1024), int64_t(33333), fx.total / 2, fx.total - 1000,
                    fx.total - 1, fx.total}) {
    ASSERT_EQ(ov_pcm_seek(&vf, p), 0) << p;
    EXPECT_EQ(ov_pcm_tell(&vf), p);
    const std::vector<int16_t> got = read_frames(&vf, 2, N);
    // Near the end fewer than N frames remain. With a total of 60000, p = 59000 leaves 1000
    // frames, and p = 60000 is a valid position that yields nothing.
    const int64_t avail = std::min(N, fx.total - p);
    ASSERT_EQ(int64_t(got.size()), avail * 2) << p;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), fx.full.begin() + p * 2)) << p;
  }
  // The total itself was accepted in the loop above, so the valid range is 0 to total inclusive,
  // and one step beyond either end is refused.
  EXPECT_EQ(ov_pcm_seek(&vf, fx.total + 1), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_pcm_seek(&vf, -1), OV_BAD_ARGUMENT);
  ov_clear(&vf);
}

TEST(Seek, PageSeekLandsAtOrBeforeTheTarget) {
  SeekFixture fx(testsupport::write_vorbis_file(stream(1, 44100, 200000)), 1);
  ov_file vf;
  fx.open(&vf);
  for (int64_t p : {int64_t(0), int64_t(5000), int64_t(100000), int64_t(150001), fx.total - 1}) {
    ASSERT_EQ(ov_pcm_seek_page(&vf, p), 0) << p;
    // A page seek promises only a position at or before the target, so the audio is compared from
    // the position reported, not from p. The file is mono, which makes a frame index a sample
    // index.
    const int64_t at = ov_pcm_tell(&vf);
    EXPECT_LE(at, p);
    EXPECT_GE(at, 0);
    const std::vector<int16_t> got = read_frames(&vf, 1, 500);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), fx.full.begin() + at)) << p;
  }
  ov_clear(&vf);
}

TEST(Seek, RawSeeks) {
  SeekFixture fx(testsupport::write_vorbis_file(stream(2, 22050, 40000)), 2);
  ov_file vf;
  fx.open(&vf);
  // Moves the decoder away from the start, so that the raw seek to 0 has a real position to reset.
  read_frames(&vf, 2, 10000);
  ASSERT_EQ(ov_raw_seek(&vf, 0), 0);
  EXPECT_EQ(ov_pcm_tell(&vf), 0);
  const std::vector<int16_t> again = read_frames(&vf, 2, 2000);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), fx.full.begin()));
  // The file size is a valid byte offset: it puts the position at the total with nothing left to
  // read. One byte more is refused below.
  ASSERT_EQ(ov_raw_seek(&vf, int64_t(fx.src.bytes.size())), 0);
  EXPECT_EQ(ov_pcm_tell(&vf), fx.total);
  EXPECT_EQ(read_frames(&vf, 2, 10).size(), 0u);
  // An arbitrary byte offset need not fall on a page boundary, so the test fixes no expected
  // sample. It takes the position reported and requires the decoded audio to match the reference
  // there.
  ASSERT_EQ(ov_raw_seek(&vf, int64_t(fx.src.bytes.size()) / 2), 0);
  const int64_t at = ov_pcm_tell(&vf);
  ASSERT_GT(at, 0);
  const std::vector<int16_t> mid = read_frames(&vf, 2, 1000);
  EXPECT_TRUE(std::equal(mid.begin(), mid.end(), fx.full.begin() + at * 2));
  EXPECT_EQ(ov_raw_seek(&vf, -1), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_raw_seek(&vf, int64_t(fx.src.bytes.size()) + 1), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_raw_tell(&vf) >= 0, true);
  ov_clear(&vf);
}

TEST(Seek, TimeSeeks) {
  // 16000 frames at 8000 Hz last exactly 2 seconds, so 0.5 s is frame 4000 and 1.5 s is frame
  // 12000, with no rounding.
  SeekFixture fx(testsupport::write_vorbis_file(stream(2, 8000, 16000)), 2);
  ov_file vf;
  fx.open(&vf);
  ASSERT_EQ(ov_time_seek(&vf, 0.5), 0);
  EXPECT_EQ(ov_pcm_tell(&vf), 4000);
  EXPECT_DOUBLE_EQ(ov_time_tell(&vf), 0.5);
  ASSERT_EQ(ov_time_seek_page(&vf, 1.5), 0);
  EXPECT_LE(ov_pcm_tell(&vf), 12000);
  // Time seeks exclude the end, unlike ov_pcm_seek, which accepts the total.
  EXPECT_EQ(ov_time_seek(&vf, 2.0), OV_BAD_ARGUMENT);  // exactly the duration
  EXPECT_EQ(ov_time_seek(&vf, -0.1), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_time_seek_page(&vf, 2.5), OV_BAD_ARGUMENT);
  ov_clear(&vf);
}

TEST(Seek, AcrossChainedLinksIncludingAnEmptyOne) {
  const std::vector<vorbis_stream_params> links = {stream(1, 22050, 30000, 1), stream(2, 44100, 0, 2),
                                                   stream(2, 48000, 50000, 3), stream(6, 44100, 4000, 4)};
  // The links differ in channel count, so no single number fits. This test checks positions, links
  // and channel counts rather than comparing samples with full.
  SeekFixture fx(testsupport::write_chained_file(links), 0);
  ov_file vf;
  fx.open(&vf);
  ASSERT_EQ(ov_streams(&vf), 4);
  EXPECT_EQ(ov_pcm_total(&vf, 1), 0);
  EXPECT_EQ(ov_bitrate(&vf, 1), OV_NONE);  // no duration
  // 30000 + 0 + 50000 + 4000 frames: the empty link adds nothing.
  ASSERT_EQ(fx.total, 84000);
  // Positions are absolute over all links.
  const struct {
    int64_t pos;
    int link, channels;
  } cases[] = {{0, 0, 1}, {29999, 0, 1}, {30000, 2, 2}, {55000, 2, 2}, {80000, 3, 6}, {83999, 3, 6}};
  // The cases sit on both sides of the joins. Position 30000 belongs to link 2, not link 1,
  // because the empty link owns no position.
  for (const auto &c : cases) {
    ASSERT_EQ(ov_pcm_seek(&vf, c.pos), 0) << c.pos;
    EXPECT_EQ(ov_pcm_tell(&vf), c.pos);
    // Room for 64 frames at the widest layout, six channels of two bytes each.
    std::vector<char> buf(64 * 12);
    // Starts at a value no link has, so the check below passes only if ov_read stores the link.
    int link = -1;
    ASSERT_GT(ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &link), 0) << c.pos;
    EXPECT_EQ(link, c.link);
    EXPECT_EQ(ov_info(&vf, -1)->channels, c.channels);
  }
  // Each link's time runs at its own rate. The first term is the whole of link 0, and the
  // remaining 0.25 s falls in link 2 at 48000 Hz, which is 12000 frames.
  ASSERT_EQ(ov_time_seek(&vf, 30000 / 22050.0 + 0.25), 0);
  EXPECT_EQ(ov_pcm_tell(&vf), 30000 + 12000);
  ASSERT_EQ(ov_pcm_seek_page(&vf, 84000), 0);
  ov_clear(&vf);
}

TEST(Seek, LappingVariantsKeepDecoding) {
  SeekFixture fx(testsupport::write_vorbis_file(stream(2, 44100, 50000)), 2);
  ov_file vf;
  fx.open(&vf);
  // Decodes some audio first, so the lapped seek has an old position to take its tail from.
  read_frames(&vf, 2, 3000);
  EXPECT_EQ(ov_pcm_seek_lap(&vf, 20000), 0);
  EXPECT_EQ(ov_pcm_tell(&vf), 20000);
  EXPECT_EQ(read_frames(&vf, 2, 1000).size(), 2000u);
  EXPECT_EQ(ov_raw_seek_lap(&vf, 0), 0);
  EXPECT_EQ(ov_pcm_seek_page_lap(&vf, 30000), 0);
  EXPECT_EQ(ov_time_seek_lap(&vf, 0.2), 0);
  EXPECT_EQ(ov_time_seek_page_lap(&vf, 0.9), 0);
  // 50000 frames at 44100 Hz last about 1.13 s, so 0.9 above is within the file and 5.0 is beyond
  // it.
  EXPECT_EQ(ov_time_seek_lap(&vf, 5.0), OV_BAD_ARGUMENT);
  // A lap taken at the very end comes from the tail or is silence.
  EXPECT_EQ(ov_pcm_seek(&vf, fx.total), 0);
  EXPECT_EQ(ov_pcm_seek_lap(&vf, 1000), 0);
  EXPECT_EQ(read_frames(&vf, 2, 1000).size(), 2000u);

  // The lap splices the old position's tail into the new one: far from the join the samples are the plain decode.
  ASSERT_EQ(ov_pcm_seek_lap(&vf, 10000), 0);
  const std::vector<int16_t> got = read_frames(&vf, 2, 2000);
  ASSERT_EQ(got.size(), 4000u);
  // Skips the first 1000 interleaved samples, 500 frames, where the splice may alter the audio.
  // The same offset is added on the reference side.
  EXPECT_TRUE(std::equal(got.begin() + 1000, got.end(), fx.full.begin() + 10000 * 2 + 1000));

  EXPECT_EQ(ov_crosslap(&vf, &vf), 0);
  ov_file other;
  memory_source src2;
  src2.bytes = testsupport::write_vorbis_file(stream(1, 44100, 9000, 77));
  ASSERT_EQ(testfile::open_memory(&other, &src2), 0);
  // Laps a stereo stream into a mono one. The full 9000 samples read afterwards show that the lap
  // uses up none of the second stream's output.
  EXPECT_EQ(ov_crosslap(&vf, &other), 0);
  EXPECT_EQ(testfile::read_all(&other).samples.size(), 9000u);
  // Zero-initialised and never opened, so it stands for a handle with no stream behind it.
  ov_file closed{};
  EXPECT_EQ(ov_crosslap(&closed, &other), OV_BAD_ARGUMENT);
  ov_clear(&other);
  ov_clear(&vf);
}

TEST(Seek, HalfRate) {
  SeekFixture fx(testsupport::write_vorbis_file(stream(2, 44100, 20000)), 2);
  ov_file vf;
  fx.open(&vf);
  ASSERT_EQ(ov_halfrate(&vf, 1), 0);
  EXPECT_EQ(ov_halfrate_p(&vf), 1);
  ASSERT_EQ(ov_raw_seek(&vf, 0), 0);
  const size_t half = testfile::read_all(&vf).samples.size();
  // Full rate gives 20000 x 2 = 40000 samples, so half rate should give about 20000. The margin
  // allows for a slightly different count.
  EXPECT_NEAR(double(half), 20000.0, 600.0);
  ASSERT_EQ(ov_halfrate(&vf, 0), 0);
  ASSERT_EQ(ov_raw_seek(&vf, 0), 0);
  EXPECT_EQ(testfile::read_all(&vf).samples.size(), 40000u);
  ov_clear(&vf);
}

// Switching right after opening, or in mid-stream, loses none of the pages the old decoder held.
TEST(Seek, HalfRateSwitchResumesWhereDecodingWas) {
  for (int64_t frames : {int64_t(3000), int64_t(60000)}) {
    SCOPED_TRACE(frames);
    SeekFixture fx(testsupport::write_vorbis_file(stream(2, 44100, frames)), 2);
    ASSERT_EQ(int64_t(fx.full.size()), frames * 2);
    ov_file vf;
    fx.open(&vf);
    // Full rate is already in force, yet the call must still leave the very first samples in
    // place, hence the comparison with the whole decode.
    ASSERT_EQ(ov_halfrate(&vf, 0), 0);
    EXPECT_TRUE(testfile::read_all(&vf).samples == fx.full);
    ov_clear(&vf);

    fx.open(&vf);
    ASSERT_EQ(ov_halfrate(&vf, 1), 0);
    EXPECT_EQ(int64_t(testfile::read_all(&vf).samples.size()), frames);  // half of frames x 2 channels
    ov_clear(&vf);

    fx.open(&vf);
    const int64_t at = frames / 3;
    ASSERT_EQ(int64_t(read_frames(&vf, 2, at).size()), at * 2);
    ASSERT_EQ(ov_halfrate(&vf, 0), 0);
    EXPECT_EQ(ov_pcm_tell(&vf), at);
    // Asks for more frames than remain, so the read runs to the end and the exact size check
    // catches lost as well as repeated audio. With 3000 frames, at is 1000 and 4000 samples must
    // follow.
    const std::vector<int16_t> rest = read_frames(&vf, 2, frames);
    ASSERT_EQ(int64_t(rest.size()), (frames - at) * 2);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), fx.full.begin() + at * 2));
    ov_clear(&vf);
  }
}

TEST(Seek, CorruptFinalGranuleNeverMakesPositionsNegative) {
  const std::vector<uint8_t> good = testsupport::write_vorbis_file(stream(2, 44100, 100000));
  ASSERT_GT(good.size(), 65536u * 2) << "large enough for the page search to interpolate";
  const auto spans = testfile::page_spans(good);
  // Values below the real length, a negative one, and one far beyond any real length.
  const int64_t granules[] = {0, 1, 100, -5, int64_t(1) << 62};
  for (int64_t g : granules) {
    std::vector<uint8_t> bad = good;
    const auto &last = spans.back();
    // An Ogg page header keeps its granule position in bytes 6 to 13, lowest byte first. 100 is
    // written as 0x64 and seven zeros, -5 as 0xfb and seven 0xff.
    for (int i = 0; i < 8; ++i) bad[last.offset + 6 + i] = uint8_t(uint64_t(g) >> (8 * i));
    // The page checksum covers the header, so a page with an altered granule has to be resealed
    // before it is read.
    testfile::reseal_page(bad, last);
    memory_source src;
    src.bytes = bad;
    ov_file vf;
    // Refusing such a file is an acceptable outcome. The checks below apply only to files that
    // open.
    if (testfile::open_memory(&vf, &src) != 0) continue;
    EXPECT_GE(ov_pcm_total(&vf, -1), 0) << g;
    std::vector<char> buf(4096);
    // The bound makes the test finish even if reads never report an end.
    for (int guard = 0; guard < 100000; ++guard) {
      const int32_t n = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, nullptr);
      EXPECT_GE(ov_pcm_tell(&vf), 0);
      // A gap is reported as a negative value but decoding can go on after it, so only the end or
      // another error stops the loop.
      if (n <= 0 && n != OV_GAP) break;
    }
    // A final granule at or below the first sample leaves an empty span for the page search to interpolate over.
    for (int64_t p : {int64_t(0), ov_pcm_total(&vf, -1) / 2, ov_pcm_total(&vf, -1)}) {
      const int ret = ov_pcm_seek(&vf, p);
      if (ret == 0) {
        // Running out of packets before the claimed end lands at the end.
        EXPECT_GE(ov_pcm_tell(&vf), p);
        EXPECT_LE(ov_pcm_tell(&vf), ov_pcm_total(&vf, -1));
      } else {
        // A failed seek leaves no defined position, and tell reports that as -1.
        EXPECT_EQ(ov_pcm_tell(&vf), -1);
      }
    }
    if (ov_pcm_total(&vf, -1) == 0) {
      EXPECT_EQ(ov_pcm_seek_page(&vf, 0), 0) << g;
    }
    ov_clear(&vf);
  }
}

}  // namespace

namespace {

TEST(Seek, MultiplexedFileSeeksInItsVorbisStream) {
  SeekFixture fx(testsupport::write_multiplexed_file({stream(2, 44100, 70000, 5), stream(1, 44100, 90000, 6)}), 2);
  // The length is that of the first stream alone, neither the other's 90000 frames nor the sum.
  ASSERT_EQ(fx.total, 70000);
  ov_file vf;
  fx.open(&vf);
  for (int64_t p : {int64_t(0), int64_t(12345), int64_t(69999), int64_t(70000)}) {
    ASSERT_EQ(ov_pcm_seek(&vf, p), 0) << p;
    const std::vector<int16_t> got = read_frames(&vf, 2, 500);
    ASSERT_EQ(int64_t(got.size()), std::min<int64_t>(500, fx.total - p) * 2) << p;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), fx.full.begin() + p * 2)) << p;
  }
  ov_clear(&vf);
}

}  // namespace

namespace {

// One Vorbis stream with a second stream begun beside it whose `count` one-byte pages all follow the Vorbis
// stream's last page, as in a film whose sound ends before its picture.
std::vector<uint8_t> sound_ends_first(const std::vector<uint8_t> &vorbis, int count) {
  testsupport::ogg::page_writer picture(0xf11);
  picture.packet({'x'}, 0);
  for (int i = 1; i <= count; ++i) {
    // Flushing before each packet closes the page holding the previous one, so each packet gets
    // its own page. A count of 3 gives four pages: the opening one and three more.
    picture.flush();
    picture.packet({'y'}, i, i == count);
  }
  picture.flush();
  const std::vector<std::vector<uint8_t>> pages = picture.take_pages();
  // The picture's first page stands right after the sound's, before its headers.
  const testfile::page_span first = testfile::page_spans(vorbis).front();
  // Ogg requires the first pages of all multiplexed streams to come before any other page, so the
  // cut falls just after the first Vorbis page.
  const auto split = vorbis.begin() + long(first.offset + first.header_len + first.body_len);
  std::vector<uint8_t> out(vorbis.begin(), split);
  out.insert(out.end(), pages[0].begin(), pages[0].end());
  out.insert(out.end(), split, vorbis.end());
  // Starts at 1 because page 0 was already placed beside the first Vorbis page.
  for (size_t i = 1; i < pages.size(); ++i) out.insert(out.end(), pages[i].begin(), pages[i].end());
  return out;
}

TEST(Seek, ASoundThatEndsBeforeItsPictureSeeksInWorkOfItsOwnPages) {
  // Every kind of seek lands where a straight decode says, and what a seek reads grows at most with the
  // picture's pages, never with their square: a probe that meets only picture pages leaves them behind.
  const std::vector<uint8_t> vorbis = testsupport::write_vorbis_file(stream(2, 44100, 60000, 0x5eed));
  const int64_t kSeeks = 24;
  int64_t previous = 0;
  for (int count : {8000, 16000, 32000, 64000}) {
    SCOPED_TRACE(count);
    SeekFixture fx(sound_ends_first(vorbis, count), 2);
    ASSERT_EQ(fx.total, 60000);
    ov_file vf;
    fx.open(&vf);
    // Taken after opening, so the cost of the constructor's decode and of the open stays out of
    // the per-seek figure.
    const int64_t opened = fx.src.bytes_read;
    for (int64_t i = 0; i < kSeeks; ++i) {
      // A fixed multiplier scatters the targets the same way on every run: i = 0, 1, 2 give 0,
      // 42947, 25894. The remainder of i by 3 picks the kind of seek.
      int64_t p = (i * 7919 * 13) % fx.total;
      switch (i % 3) {
        case 0:
          ASSERT_EQ(ov_pcm_seek(&vf, p), 0) << p;
          ASSERT_EQ(ov_pcm_tell(&vf), p);
          break;
        case 1: {
          const double seconds = double(p) / 44100;
          // Dividing and multiplying back in floating point can land just under a whole number, so
          // the expected frame is recomputed with the same truncation.
          p = int64_t(seconds * 44100);
          ASSERT_EQ(ov_time_seek(&vf, seconds), 0) << p;
          ASSERT_EQ(ov_pcm_tell(&vf), p);
          break;
        }
        default:
          ASSERT_EQ(ov_pcm_seek_page(&vf, p), 0) << p;
          ASSERT_LE(ov_pcm_tell(&vf), p);
          break;
      }
      const int64_t at = ov_pcm_tell(&vf);
      const std::vector<int16_t> got = read_frames(&vf, 2, 300);
      ASSERT_EQ(int64_t(got.size()), std::min<int64_t>(300, fx.total - at) * 2) << p;
      ASSERT_TRUE(std::equal(got.begin(), got.end(), fx.full.begin() + at * 2)) << p;
    }
    const int64_t per_seek = (fx.src.bytes_read - opened) / kSeeks;
    if (previous) {
      // The picture pages double each round. Linear work gives a ratio near 2 and quadratic work
      // one near 4, so 2.6 tells them apart with some slack. The first round has nothing to
      // compare with.
      EXPECT_LT(double(per_seek) / double(previous), 2.6) << per_seek << " after " << previous;
    }
    previous = per_seek;
    ov_clear(&vf);
  }
}

}  // namespace
