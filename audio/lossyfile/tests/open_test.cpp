// Opening: the link map, queries, test opens, standard streams, and sources that are not Ogg Vorbis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/memory_source.h"
#include "vorbis_writer.h"

namespace {

using testfile::memory_source;
using testsupport::vorbis_stream_params;

// Fields not set here keep the defaults of vorbis_stream_params, the seed and the bitrates among
// them.
vorbis_stream_params stream(int channels, int rate, int64_t frames, int32_t serial = 0x5eed) {
  vorbis_stream_params p;
  p.channels = channels;
  p.rate = rate;
  p.frames = frames;
  p.serial = serial;
  return p;
}

// An Ogg stream of one logical stream whose packets are not Vorbis.
std::vector<uint8_t> foreign_ogg() {
  ogg_stream os;
  ogg_stream_init(&os, 99);
  std::vector<uint8_t> out;
  // Only the first five bytes are given; the language fills the other 35 with zeros.
  unsigned char data[40] = {'\x7f', 'F', 'L', 'A', 'C'};
  for (int i = 0; i < 3; ++i) {
    // The first packet carries the beginning-of-stream mark and the last one the end mark, so the
    // result is a well-formed Ogg stream that can be refused only for its content.
    ogg_packet op{data, 40, i == 0, i == 2, i, 0};
    ogg_stream_packetin(&os, &op);
    ogg_page og;
    // Flushing after each packet forces it onto a page of its own. The header and body pointers
    // lead into the stream's storage, so the bytes are copied out before the next call.
    while (ogg_stream_flush(&os, &og)) {
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  }
  ogg_stream_clear(&os);
  return out;
}

TEST(Open, SourcesThatAreNotOggVorbis) {
  std::vector<uint8_t> garbage(100000);
  // A fixed multiplicative pattern, so the garbage is the same in every run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    int want;
  } cases[] = {
      {"empty", {}, OV_NOT_VORBIS},
      {"garbage", garbage, OV_NOT_VORBIS},
      {"foreign stream", foreign_ogg(), OV_NOT_VORBIS},
  };
  for (const auto &c : cases) {
    for (bool seekable : {true, false}) {
      memory_source src;
      src.bytes = c.bytes;
      // Deliberately left uninitialised: open must set the record up itself, even when it fails.
      ov_file vf;
      EXPECT_EQ(testfile::open_memory(&vf, &src, seekable), c.want) << c.name;
      // A failed open leaves the record closed, so a later ov_clear has nothing to release and
      // still returns 0. The source stays with the caller.
      EXPECT_EQ(vf.ready_state, OV_STATE_CLOSED);
      EXPECT_EQ(ov_clear(&vf), 0);
      EXPECT_EQ(src.closes, 0) << "a failed open never closes the source";
    }
  }
}

TEST(Open, ReadFailureIsReported) {
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(stream(2, 44100, 1000));
  src.fail_reads = true;
  ov_file vf;
  EXPECT_EQ(testfile::open_memory(&vf, &src), OV_READ_ERROR);
  // With every callback null there is no way to read, which is reported with the same code as a
  // read that fails.
  ov_io_callbacks none{};
  EXPECT_EQ(ov_open_callbacks(&src, &vf, nullptr, 0, none), OV_READ_ERROR);
}

TEST(Open, DuplicateSerialOnTwoBeginningPagesIsABadHeader) {
  memory_source src;
  // Both logical streams begin in the same group of opening pages with serial 7, so later pages
  // could not be told apart. In a chain, by contrast, a serial may return.
  src.bytes = testsupport::write_multiplexed_file({stream(2, 44100, 3000, 7), stream(1, 44100, 3000, 7)});
  ov_file vf;
  EXPECT_EQ(testfile::open_memory(&vf, &src), OV_BAD_HEADER);
}

TEST(Open, SingleLinkMap) {
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(stream(2, 44100, 30000));
  const auto spans = testfile::page_spans(src.bytes);
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  // The states are ordered, so this accepts OPEN and any state further on, such as one with the
  // headers already set up.
  EXPECT_GE(vf.ready_state, OV_STATE_OPEN);
  EXPECT_EQ(ov_streams(&vf), 1);
  EXPECT_EQ(ov_seekable(&vf), 1);
  EXPECT_EQ(vf.offsets[0], 0);
  // offsets has one entry more than there are links: entry i is where link i starts and entry i +
  // 1 where it ends. For a single link the last entry is the file size.
  EXPECT_EQ(vf.offsets[1], int64_t(src.bytes.size()));
  EXPECT_EQ(ov_raw_total(&vf, 0), int64_t(src.bytes.size()));
  EXPECT_EQ(ov_pcm_total(&vf, 0), 30000);
  EXPECT_EQ(ov_serialnumber(&vf, 0), 0x5eed);
  // An index past the last link still gets a serial number here, whereas the time and bitrate
  // queries below refuse index 1.
  EXPECT_EQ(ov_serialnumber(&vf, 9), 0x5eed);
  // The data begins after the page that completes the third header.
  bool at_page_start = false;
  // Compares with every page start, because a data offset in the middle of a page would make later
  // raw seeks begin out of step.
  for (const auto &s : spans) at_page_start |= int64_t(s.offset) == vf.dataoffsets[0];
  EXPECT_TRUE(at_page_start);
  EXPECT_GT(vf.dataoffsets[0], 0);
  EXPECT_EQ(ov_pcm_tell(&vf), 0);
  EXPECT_DOUBLE_EQ(ov_time_total(&vf, -1), 30000 / 44100.0);
  EXPECT_DOUBLE_EQ(ov_time_tell(&vf), 0);
  EXPECT_STREQ(ov_comment(&vf, 0)->user_comments[0], "TITLE=test tone");
  // Nothing has been decoded since the open, so there is no recent bitrate to report.
  EXPECT_EQ(ov_bitrate_instant(&vf), OV_NONE);
  const double seconds = 30000 / 44100.0;
  // The average counts only bytes from the data offset on, so header pages are left out, and
  // rounds to the nearest whole number by adding 0.5 before floor.
  EXPECT_EQ(ov_bitrate(&vf, 0), int32_t(std::floor((src.bytes.size() - vf.dataoffsets[0]) * 8 / seconds + 0.5)));
  EXPECT_EQ(ov_time_total(&vf, 1), double(OV_BAD_ARGUMENT));
  EXPECT_EQ(ov_bitrate(&vf, 1), OV_BAD_ARGUMENT);
  ov_clear(&vf);
  EXPECT_EQ(src.closes, 1);
}

TEST(Open, UnseekableQueries) {
  vorbis_stream_params p = stream(2, 44100, 30000);
  p.bitrate_nominal = 0;
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(p);
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src, false), 0);
  // Without seeking there is no link map to build; the record goes straight to the state in which
  // the current stream's headers are known.
  EXPECT_EQ(vf.ready_state, OV_STATE_STREAM);
  EXPECT_EQ(ov_seekable(&vf), 0);
  EXPECT_EQ(ov_raw_total(&vf, -1), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_pcm_total(&vf, -1), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_time_total(&vf, -1), double(OV_BAD_ARGUMENT));
  // Only the current stream is known, so the link index is ignored and both calls return the same
  // pointer.
  EXPECT_EQ(ov_info(&vf, 5), ov_info(&vf, 0));
  EXPECT_EQ(ov_serialnumber(&vf, 3), 0x5eed);
  EXPECT_EQ(ov_raw_seek(&vf, 0), OV_NOT_SEEKABLE);
  EXPECT_EQ(ov_time_seek(&vf, 0.1), OV_NOT_SEEKABLE);
  EXPECT_EQ(ov_halfrate(&vf, 1), OV_BAD_ARGUMENT);
  const struct {
    // The expected rate is the nominal one if set, else the mean of the limits, (160000 + 96000) /
    // 2 = 128000, else the upper limit alone. With none of them set the answer is OV_NONE.
    int32_t nominal, upper, lower, want;
  } rates[] = {{0, 160000, 96000, 128000}, {0, 160000, 0, 160000}, {112000, 160000, 96000, 112000}, {0, 0, 0, OV_NONE}};
  for (const auto &r : rates) {
    // Changing the parsed header in place tries each combination without writing a new file.
    vf.vi->bitrate_nominal = r.nominal;
    vf.vi->bitrate_upper = r.upper;
    vf.vi->bitrate_lower = r.lower;
    EXPECT_EQ(ov_bitrate(&vf, 0), r.want);
    EXPECT_EQ(ov_bitrate(&vf, -1), r.want);
  }
  ov_clear(&vf);
}

TEST(Open, TestThenOpen) {
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(stream(1, 16000, 5000));
  ov_file vf;
  ASSERT_EQ(ov_test_callbacks(&src, &vf, nullptr, 0, testfile::memory_callbacks(true)), 0);
  EXPECT_EQ(vf.ready_state, OV_STATE_TESTED);
  EXPECT_EQ(ov_info(&vf, -1)->rate, 16000);
  // Testing reads the headers of the first stream but builds no link map, so the rate is known
  // while the total is not.
  EXPECT_EQ(ov_pcm_total(&vf, -1), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_test_open(&vf), 0);
  // Only a record in the tested state can be opened this way. The refused second call must leave
  // the open file usable, as the total below shows.
  EXPECT_EQ(ov_test_open(&vf), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_pcm_total(&vf, -1), 5000);
  ov_clear(&vf);
}

TEST(Open, InitialBytesCountAsRead) {
  memory_source src;
  src.bytes = testsupport::write_vorbis_file(stream(2, 44100, 6000));
  const std::string initial(src.bytes.begin(), src.bytes.begin() + 100);
  // The source is placed just behind the 100 bytes handed over, as if the caller had read them
  // already. The library must count them in its offsets, or its seeks would be off by 100 bytes.
  src.pos = 100;
  ov_file vf;
  ASSERT_EQ(ov_open_callbacks(&src, &vf, initial.data(), 100, testfile::memory_callbacks(true)), 0);
  EXPECT_EQ(ov_pcm_total(&vf, -1), 6000);
  EXPECT_EQ(testfile::read_all(&vf).samples.size(), 12000u);
  ov_clear(&vf);
}

TEST(Open, StandardStreams) {
  ov_file vf;
  // A path that can't be opened gives -1, distinct from the code for a file that opens but holds
  // no Vorbis.
  EXPECT_EQ(ov_fopen("/nonexistent/lossyfile/test.ogg", &vf), -1);

  const std::vector<uint8_t> bytes = testsupport::write_vorbis_file(stream(2, 44100, 7000));
  const std::string path = std::string(TEST_BINARY_DIR) + "/standard_stream.ogg";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the data, which has to be on disk before the path is opened for reading.
  std::fclose(f);

  ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
  EXPECT_EQ(ov_pcm_total(&vf, -1), 7000);
  EXPECT_EQ(testfile::read_all(&vf).samples.size(), 14000u);
  ov_clear(&vf);

  f = std::fopen(path.c_str(), "rb");
  ASSERT_EQ(ov_test(f, &vf, nullptr, 0), 0);
  ASSERT_EQ(ov_test_open(&vf), 0);
  // Seeking through stdio must give the file's full byte count, just as the memory callbacks do.
  EXPECT_EQ(ov_raw_total(&vf, -1), int64_t(bytes.size()));
  ov_clear(&vf);  // closes f

  const std::vector<uint8_t> notvorbis = foreign_ogg();
  f = std::fopen(path.c_str(), "wb");
  std::fwrite(notvorbis.data(), 1, notvorbis.size(), f);
  std::fclose(f);
  EXPECT_EQ(ov_fopen(path.c_str(), &vf), OV_NOT_VORBIS);
  std::remove(path.c_str());
}

TEST(Open, ClearIsSafeOnZeroedAndNull) {
  // All fields zero means closed. Position and bitrate queries then return the error code, as a
  // double from ov_time_tell, and ov_clear accepts the record as well as a null pointer.
  ov_file vf{};
  EXPECT_EQ(ov_clear(&vf), 0);
  EXPECT_EQ(ov_clear(nullptr), 0);
  EXPECT_EQ(ov_raw_tell(&vf), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_pcm_tell(&vf), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_time_tell(&vf), double(OV_BAD_ARGUMENT));
  EXPECT_EQ(ov_bitrate_instant(&vf), OV_BAD_ARGUMENT);
  EXPECT_EQ(ov_halfrate_p(&vf), OV_BAD_ARGUMENT);
}

}  // namespace

namespace {

TEST(Open, BackwardSearchStopsAtTheStartOfTheSource) {
  // The headers arrive as initial bytes; the source itself holds no page at all, so the search for the
  // last page walks back to offset 0 and must give up there.
  const std::vector<uint8_t> file = testsupport::write_vorbis_file(stream(2, 44100, 4000));
  memory_source src;
  // A run of one letter can't contain the capture pattern that starts an Ogg page.
  src.bytes.assign(200000, 'x');
  src.pos = 0;
  ov_file vf;
  const std::string initial(file.begin(), file.end());
  EXPECT_EQ(ov_open_callbacks(&src, &vf, initial.data(), int32_t(initial.size()), testfile::memory_callbacks(true)),
            OV_NONE);
  EXPECT_EQ(src.closes, 0);
}

}  // namespace

namespace {

TEST(Open, InitialSampleOffsetFromTheFirstAudioPage) {
  const std::vector<uint8_t> good = testsupport::write_vorbis_file(stream(2, 44100, 50000));
  const auto spans = testfile::page_spans(good);
  memory_source probe;
  probe.bytes = good;
  // This first open serves only to learn where the audio begins; the record is cleared and used
  // again for each case.
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &probe), 0);
  const int64_t data = vf.dataoffsets[0];
  ov_clear(&vf);
  size_t first = 0;
  while (first < spans.size() && int64_t(spans[first].offset) != data) ++first;
  ASSERT_LT(first, spans.size());
  int64_t granule = 0;
  // Bytes 6 to 13 of an Ogg page header hold the granule position, lowest byte first, so reading
  // from byte 7 of the field down to 0 rebuilds the number.
  for (int i = 7; i >= 0; --i) granule = granule << 8 | good[spans[first].offset + 6 + i];
  ASSERT_GE(granule, 0);

  // A granule ahead of what the page's packets account for starts the link later; one behind is clamped to 0.
  const struct { int64_t shift, want_offset; } cases[] = {{400, 400}, {0, 0}, {-granule - 600, 0}};
  for (const auto &c : cases) {
    std::vector<uint8_t> bytes = good;
    // The last shift makes the granule -600; as an unsigned number it has the two's complement
    // bytes that a signed 64-bit field stores.
    const uint64_t g = uint64_t(granule + c.shift);
    for (int i = 0; i < 8; ++i) bytes[spans[first].offset + 6 + i] = uint8_t(g >> (8 * i));
    // The page checksum covers the header, so it must be renewed or the reader would discard the
    // page instead of seeing the new granule.
    testfile::reseal_page(bytes, spans[first]);
    memory_source src;
    src.bytes = bytes;
    ASSERT_EQ(testfile::open_memory(&vf, &src), 0) << c.shift;
    // Entry 0 of pcmlengths holds the link's initial offset. The last page's granule is unchanged,
    // so a start of 400 leaves 50000 - 400 = 49600 frames.
    EXPECT_EQ(vf.pcmlengths[0], c.want_offset) << c.shift;
    EXPECT_EQ(ov_pcm_total(&vf, 0), 50000 - c.want_offset) << c.shift;
    ov_clear(&vf);
  }
}

TEST(Open, BitratesAfterReading) {
  const std::vector<vorbis_stream_params> links = {stream(1, 22050, 20000, 1), stream(2, 44100, 30000, 2)};
  memory_source src;
  src.bytes = testsupport::write_chained_file(links);
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  int64_t bits = 0;
  // Adds up the audio bytes of each link without its headers; the span from the first data offset
  // to the end would include link 1's headers.
  for (int i = 0; i < 2; ++i) bits += (vf.offsets[i + 1] - vf.dataoffsets[i]) * 8;
  // The expected value is worked out in float because the comparison is exact, and double
  // arithmetic could round to a neighbouring integer.
  const float seconds = float(20000 / 22050.0 + 30000 / 44100.0);
  EXPECT_EQ(ov_bitrate(&vf, -1), int32_t(std::floor(float(bits) / seconds + 0.5f)));
  std::vector<char> buf(4096);
  ASSERT_GT(ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, nullptr), 0);
  // Asking for the instant bitrate also resets its counters, so a second call with no read in
  // between has nothing to report.
  EXPECT_GT(ov_bitrate_instant(&vf), 0);
  EXPECT_EQ(ov_bitrate_instant(&vf), OV_NONE);  // nothing decoded since the last call
  ov_clear(&vf);
}

}  // namespace
