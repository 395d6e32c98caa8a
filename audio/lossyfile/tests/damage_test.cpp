// Damaged files: cut anywhere, pages lost, packets with flipped bits behind valid checksums.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/memory_source.h"
#include "vorbis_writer.h"

namespace {

using testfile::memory_source;
using testsupport::vorbis_stream_params;

// The serial matters once links are joined: callers that build chained files pass a different one
// for each link, while single-stream tests keep the default.
vorbis_stream_params stream(int channels, int64_t frames, int32_t serial = 0x5eed) {
  vorbis_stream_params p;
  p.channels = channels;
  p.rate = 44100;
  p.frames = frames;
  p.serial = serial;
  p.pattern = testsupport::block_pattern::mixed;
  return p;
}

// Opens, decodes to the end and seeks about; every call must return, whatever it answers.
void exercise(const std::vector<uint8_t> &bytes, bool seekable, int *open_result = nullptr) {
  memory_source src;
  src.bytes = bytes;
  ov_file vf;
  const int opened = testfile::open_memory(&vf, &src, seekable);
  if (open_result) *open_result = opened;
  if (opened != 0) {
    EXPECT_LT(opened, 0);
    // A failed open leaves the source unclosed and there is nothing to clear, so this path returns
    // without ov_clear. After a successful open, ov_clear closes the source exactly once.
    EXPECT_EQ(src.closes, 0);
    return;
  }
  EXPECT_TRUE(testfile::usual_loop(&vf, bytes.size()).ended) << "the decode loop progresses";
  if (seekable) {
    const int64_t total = ov_pcm_total(&vf, -1);
    EXPECT_GE(total, 0);
    // The results of these calls go unchecked because a damaged file may refuse any of them. The
    // targets differ on purpose: a third of the way by samples, half way by bytes (usually inside
    // a page), the very end, then a lapping seek back from there.
    ov_pcm_seek(&vf, total / 3);
    testfile::read_all(&vf, 4096);
    ov_raw_seek(&vf, int64_t(bytes.size()) / 2);
    ov_read_float(&vf, nullptr, 100, nullptr);
    ov_pcm_seek_page(&vf, total);
    ov_time_seek_lap(&vf, 0.01);
  }
  ov_clear(&vf);
  EXPECT_EQ(src.closes, 1);
}

TEST(Damage, CutAtEveryHeaderByte) {
  const std::vector<uint8_t> file = testsupport::write_vorbis_file(stream(2, 3000));
  memory_source probe;
  probe.bytes = file;
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &probe), 0);
  // The offset where link 0's audio begins, read from an intact open and copied before ov_clear.
  // Any shorter prefix lacks part of the headers, so each cut below it must fail to open; cut 0 is
  // the empty file.
  const int64_t data = vf.dataoffsets[0];
  ov_clear(&vf);
  for (int64_t cut = 0; cut < data; ++cut) {
    const std::vector<uint8_t> part(file.begin(), file.begin() + cut);
    for (bool seekable : {true, false}) {
      int result = 0;
      exercise(part, seekable, &result);
      EXPECT_LT(result, 0) << "cut at " << cut;
    }
  }
}

TEST(Damage, CutAtRandomAudioOffsets) {
  const std::vector<uint8_t> file = testsupport::write_chained_file({stream(2, 40000, 1), stream(1, 30000, 2)});
  std::mt19937 rng(11);
  for (int i = 0; i < 24; ++i) {
    // The cut lies from an eighth of the file up to one byte short of its end. For 8000 bytes that
    // is 1000 + rng() % 7000, so 1000 to 7999, and at least one byte is always lost.
    const size_t cut = file.size() / 8 + rng() % (file.size() - file.size() / 8);
    exercise(std::vector<uint8_t>(file.begin(), file.begin() + cut), i % 2 == 0);
  }
}

TEST(Damage, FlippedBitsBehindValidChecksums) {
  const std::vector<uint8_t> file = testsupport::write_vorbis_file(stream(2, 20000));
  // The spans are taken once from the intact file and hold for every damaged copy, since flips
  // touch only page bodies and move nothing.
  const auto spans = testfile::page_spans(file);
  std::mt19937 rng(5);
  for (int i = 0; i < 60; ++i) {
    std::vector<uint8_t> bad = file;
    // Early rounds hit the header pages, later ones the audio.
    const auto &span = spans[i < 20 ? i % std::min<size_t>(3, spans.size()) : rng() % spans.size()];
    // An empty body has no bit to flip, and the modulo below would divide by zero.
    if (span.body_len == 0) continue;
    // One to three flips. Two may land on the same bit and cancel, so a round can leave the page
    // as it was.
    for (int flips = 1 + int(rng() % 3); flips > 0; --flips)
      bad[span.offset + span.header_len + rng() % span.body_len] ^= uint8_t(1u << (rng() % 8));
    // Without a fresh checksum the framing layer would drop the page, and the flipped bits would
    // never reach the packet decoder.
    testfile::reseal_page(bad, span);
    exercise(bad, i % 3 != 0);
  }
}

// The class book's first length goes from 2 to 1 bits: {1, 2, 2, 2} over-fills the code. The headers still
// read, but no decoder can be set up for the link.
std::vector<uint8_t> with_unbuildable_book(const vorbis_stream_params &params) {
  std::vector<uint8_t> file = testsupport::write_vorbis_file(params);
  const auto spans = testfile::page_spans(file);
  const std::vector<uint8_t> setup = testsupport::encode_vorbis_packets(params)[2].data;
  // Packet 2 is the setup header. Its first 64 bytes must lie unbroken within one page for this
  // search to find them.
  const auto at = std::search(file.begin(), file.end(), setup.begin(), setup.begin() + 64);
  EXPECT_NE(at, file.end());
  // EXPECT_NE does not stop the function, so this return keeps the code below from writing through
  // the end iterator.
  if (at == file.end()) return file;
  // Bit 130 is bit 2 of byte 16, as Vorbis packs low bits first. Lengths are stored minus one, so
  // clearing the low bit turns a stored 1 (length 2) into 0 (length 1). The code then sums to 1/2
  // + 3/4, more than 1.
  constexpr size_t kFirstClassLengthBit = 64 + 66;  // after type, magic, book count and the book's head
  uint8_t &byte = at[kFirstClassLengthBit / 8];
  EXPECT_TRUE(byte & (1u << (kFirstClassLengthBit % 8)));
  byte &= uint8_t(~(1u << (kFirstClassLengthBit % 8)));
  const size_t offset = size_t(at - file.begin());
  for (const auto &span : spans)
    if (span.offset <= offset && offset < span.offset + span.header_len + span.body_len)
      testfile::reseal_page(file, span);
  return file;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> links) {
  std::vector<uint8_t> out;
  for (const auto &l : links) out.insert(out.end(), l.begin(), l.end());
  return out;
}

// A link whose set-up cannot be used is reported once (OV_BAD_LINK) and passed over: decoding goes on with
// the next link or ends, and never answers the same error for ever at the same place.
TEST(Damage, ALinkThatCannotBeSetUpIsReportedOnceAndPassedOver) {
  const std::vector<uint8_t> bad = with_unbuildable_book(stream(2, 20000, 7));
  const std::vector<uint8_t> good = testsupport::write_vorbis_file(stream(1, 30000, 8));
  const struct {
    const char *name;
    std::vector<uint8_t> file;
    // The good links are mono, so their frame and sample counts are the same number.
    int64_t samples;  // what the usable links give
  } cases[] = {
      {"alone", bad, 0},
      {"then a good link", joined({bad, good}), 30000},
      {"after a good link", joined({good, bad}), 30000},
      {"between good links", joined({good, bad, testsupport::write_vorbis_file(stream(1, 30000, 9))}), 60000},
  };
  for (const auto &c : cases) {
    for (bool seekable : {true, false}) {
      for (bool floats : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << (seekable ? "" : ", unseekable") << (floats ? ", floats" : ""));
        memory_source src;
        src.bytes = c.file;
        ov_file vf;
        ASSERT_EQ(testfile::open_memory(&vf, &src, seekable), 0);
        const testfile::loop_result r = testfile::usual_loop(&vf, c.file.size(), floats);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(r.first_error, OV_BAD_LINK);
        EXPECT_EQ(r.samples, c.samples);
        ov_clear(&vf);
      }
    }
  }
  // Seeking into the unusable link answers the error; reading on passes over it, and a seek into a good
  // link lands.
  const std::vector<uint8_t> file = joined({bad, good});
  memory_source src;
  src.bytes = file;
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src, true), 0);
  ASSERT_EQ(ov_streams(&vf), 2);
  // Sample 100 falls in the bad link, which still takes up the first 20000 positions of the file.
  EXPECT_LT(ov_pcm_seek(&vf, 100), 0);
  const testfile::loop_result r = testfile::usual_loop(&vf, file.size());
  EXPECT_TRUE(r.ended);
  // The failed seek may already have used up the one report, so either none or one is accepted
  // here.
  EXPECT_LE(r.errors, 1);
  EXPECT_EQ(r.samples, 30000);
  // 1000 samples into the good link, past the bad link's 20000, which leaves 30000 - 1000 = 29000
  // to read.
  EXPECT_EQ(ov_pcm_seek(&vf, 20000 + 1000), 0);
  EXPECT_EQ(testfile::usual_loop(&vf, file.size()).samples, 29000);
  ov_clear(&vf);
}

TEST(Damage, ALostPageIsOneGapAndDecodingGoesOn) {
  const std::vector<uint8_t> file = testsupport::write_vorbis_file(stream(2, 60000));
  const auto spans = testfile::page_spans(file);
  // Enough pages that the middle one carries audio, not headers.
  ASSERT_GT(spans.size(), 8u);
  const auto &lost = spans[spans.size() / 2];
  std::vector<uint8_t> bad(file.begin(), file.begin() + lost.offset);
  // Header and body go together, so the remaining pages are intact and only the jump in their
  // sequence numbers shows the loss.
  bad.insert(bad.end(), file.begin() + lost.offset + lost.header_len + lost.body_len, file.end());
  for (bool seekable : {true, false}) {
    memory_source src;
    src.bytes = bad;
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src, seekable), 0);
    const testfile::decoded d = testfile::read_all(&vf);
    EXPECT_EQ(d.gaps, 1);
    EXPECT_EQ(d.result, 0);
    // The whole file is 60000 stereo frames, 120000 values. Losing one page must cost something,
    // but less than half.
    EXPECT_GT(d.samples.size(), 60000u);
    EXPECT_LT(d.samples.size(), 120000u);
    ov_clear(&vf);
  }
}

TEST(Damage, GarbageBetweenPagesIsSkipped) {
  const std::vector<uint8_t> file = testsupport::write_vorbis_file(stream(1, 30000));
  const auto spans = testfile::page_spans(file);
  std::vector<uint8_t> bad(file.begin(), file.begin() + spans[4].offset);
  // The junk starts like the page capture pattern but breaks off at the fourth byte, and a lone
  // 'O' follows, so the search for the next page must recover from false starts. No page is
  // missing, hence no gap and the full total.
  const uint8_t junk[] = {'O', 'g', 'g', 'x', 0, 'O', 1, 2, 3};
  bad.insert(bad.end(), std::begin(junk), std::end(junk));
  bad.insert(bad.end(), file.begin() + spans[4].offset, file.end());
  memory_source src;
  src.bytes = bad;
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  EXPECT_EQ(ov_pcm_total(&vf, -1), 30000);
  const testfile::decoded d = testfile::read_all(&vf);
  EXPECT_EQ(d.gaps, 0);
  EXPECT_EQ(d.samples.size(), 30000u);
  ov_clear(&vf);
}

}  // namespace
