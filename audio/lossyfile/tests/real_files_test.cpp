// Real Ogg Vorbis files: the freedesktop sound theme Debian ships, made by another encoder than ours.
// Each is opened over memory, decoded whole in every sample format and as floats, and seeked by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "sound_files.h"
#include "support/memory_source.h"

namespace {

using testfile::memory_source;

using testsound::kSoundDir;
using testsound::read_file;
using testsound::sound_files;
// Test instances that share the sounds: instance s takes files s, s + 4, s + 8 and so on, so they
// can run in parallel.
constexpr int kShards = 4;

// The 16-bit signed value ov_read gives for a float sample.
int16_t to_s16(float f) { return int16_t(std::nearbyint(std::clamp(f * 32768.f, -32768.f, 32767.f))); }

// The whole file through ov_read in one sample format, as raw bytes.
std::vector<uint8_t> read_bytes(ov_file *vf, int bigendian, int word, int sgned, int *result) {
  std::vector<uint8_t> out;
  // A fixed buffer of 4096 bytes; since ov_read returns whole frames, the pieces can be joined
  // without gaps.
  char buf[4096];
  int32_t n;
  while ((n = ov_read(vf, buf, sizeof buf, bigendian, word, sgned, nullptr)) > 0) out.insert(out.end(), buf, buf + n);
  *result = n;
  // result has received the last return value: 0 at a proper end, negative if decoding stopped on
  // an error. The bytes collected until then are returned in both cases.
  return out;
}

// Frames read from the current position, up to `frames`, as 16-bit signed little-endian samples.
std::vector<int16_t> read_frames(ov_file *vf, int channels, int64_t frames) {
  std::vector<int16_t> got;
  char buf[4096];
  while (int64_t(got.size()) < frames * channels) {
    // Asks for no more than what is left, so the position ends exactly behind the requested
    // frames. For 2048 stereo frames, 8192 bytes are due and the first request is capped at 4096.
    const int want = int(std::min<int64_t>(sizeof buf, (frames * channels - int64_t(got.size())) * 2));
    const int32_t n = ov_read(vf, buf, want, 0, 2, 1, nullptr);
    // The end of the file and an error both stop the loop and give a short result, so callers
    // compare the size with what they expect.
    if (n <= 0) break;
    // The bytes were requested as little-endian, so reading them in place as int16_t gives the
    // sample values on a little-endian host.
    const auto *s = reinterpret_cast<const int16_t *>(buf);
    got.insert(got.end(), s, s + n / 2);
  }
  return got;
}

// Opens one file over memory, decodes it once as 16-bit little-endian signed, and keeps both.
struct RealFile {
  // vf reads through a pointer to this source, so the two live in one record, which must stay at
  // the same address while the file is open.
  memory_source src;
  ov_file vf{};
  bool open = false;
  int channels = 0;
  int64_t total = 0;
  // The reference decode, interleaved: channel c of frame p is at p * channels + c.
  std::vector<int16_t> full;

  // Fails the current test, leaving the record unopened or partly filled, when the file does not decode.
  void load(const std::string &path) {
    src.bytes = read_file(path);
    ASSERT_FALSE(src.bytes.empty());
    ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
    // Set as soon as the open succeeds, so that the destructor also clears the file when one of
    // the checks below leaves load early.
    open = true;
    vorbis_info *vi = ov_info(&vf, -1);
    ASSERT_NE(vi, nullptr);
    channels = vi->channels;
    total = ov_pcm_total(&vf, -1);
    const testfile::decoded d = testfile::read_all(&vf);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.gaps, 0);
    full = d.samples;
    // The full decode ended at the last sample; every test body starts from frame 0 instead.
    ASSERT_EQ(ov_pcm_seek(&vf, 0), 0);
  }
  ~RealFile() {
    if (open) ov_clear(&vf);
  }
};

// Runs a test body over the sounds of one shard, with a freshly loaded RealFile for each, so that
// what one sound leaves behind can't reach the next.
class RealVorbis : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Without installed sounds the tests are reported as skipped, not as passed.
    if (sound_files().empty()) GTEST_SKIP() << "no sounds in " << kSoundDir << " (sound-theme-freedesktop)";
  }
  // Calls fn with the record and the file's index in the full list, which some tests use to vary
  // their choices. With 10 sounds, shard 1 takes indices 1, 5 and 9.
  template <typename Fn> void each(Fn fn) {
    for (size_t i = GetParam(); i < sound_files().size(); i += kShards) {
      SCOPED_TRACE(sound_files()[i]);
      RealFile f;
      f.load(sound_files()[i]);
      // A failed ASSERT returns only from the function it stands in, so load's failure must be
      // looked for here before fn uses the record. A fatal failure inside fn is noticed at the
      // same place, once the next file has loaded.
      if (testing::Test::HasFatalFailure()) return;
      fn(f, i);
    }
  }
};

TEST_P(RealVorbis, StreamInformationAndCommentsAreSane) {
  each([](RealFile &f, size_t) {
    EXPECT_EQ(ov_seekable(&f.vf), 1);
    ASSERT_GE(ov_streams(&f.vf), 1);
    const vorbis_info *vi = ov_info(&f.vf, 0);
    ASSERT_NE(vi, nullptr);
    EXPECT_GE(vi->channels, 1);
    EXPECT_LE(vi->channels, 8);
    EXPECT_GE(vi->rate, 8000);
    EXPECT_LE(vi->rate, 192000);
    EXPECT_EQ(vi->version, 0);
    const vorbis_comment *vc = ov_comment(&f.vf, 0);
    ASSERT_NE(vc, nullptr);
    ASSERT_NE(vc->vendor, nullptr);
    EXPECT_GT(std::strlen(vc->vendor), 0u);
    ASSERT_GE(vc->comments, 0);
    for (int c = 0; c < vc->comments; ++c) {
      ASSERT_NE(vc->user_comments[c], nullptr);
      // The stored length excludes the terminating zero; a comment with a zero byte inside it
      // would make the two differ.
      EXPECT_EQ(int32_t(std::strlen(vc->user_comments[c])), vc->comment_lengths[c]) << c;
      EXPECT_NE(std::strchr(vc->user_comments[c], '='), nullptr) << vc->user_comments[c];
    }
    EXPECT_GT(f.total, 0);
    EXPECT_GT(ov_raw_total(&f.vf, -1), 0);
    // Links need not fill the whole file, so the total may be smaller than the file but not
    // larger.
    EXPECT_LE(ov_raw_total(&f.vf, -1), int64_t(f.src.bytes.size()));
    const double expected_time = double(f.total) / vi->rate;
    // The tolerance grows with the duration, since it allows only for rounding in the division.
    EXPECT_NEAR(ov_time_total(&f.vf, -1), expected_time, 1e-9 * expected_time);
    EXPECT_GT(ov_bitrate(&f.vf, -1), 0);
  });
}

TEST_P(RealVorbis, DecodesWholeAndIsAudible) {
  each([](RealFile &f, size_t) {
    ASSERT_EQ(int64_t(f.full.size()), f.total * f.channels);
    double energy = 0;
    size_t clipped = 0;
    for (int16_t s : f.full) {
      energy += double(s) * s;
      if (s == 32767 || s == -32768) ++clipped;
    }
    // Scaled so that full range is 1; the limit of 0.001 corresponds to about 33 steps of a 16-bit
    // sample.
    const double rms = std::sqrt(energy / double(f.full.size())) / 32768.0;
    EXPECT_GT(rms, 1e-3) << "silent";
    // Samples at the very limits may occur in loud sounds, but one in a hundred or more points to
    // a wrong scale.
    EXPECT_LT(double(clipped), 0.01 * double(f.full.size())) << "clipped";
    EXPECT_EQ(ov_pcm_tell(&f.vf), 0);
  });
}

TEST_P(RealVorbis, UnseekableAndFileOpensDecodeTheSame) {
  each([](RealFile &f, size_t i) {
    // A second source over the same bytes keeps the read position of f's own source untouched.
    memory_source stream;
    stream.bytes = f.src.bytes;
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &stream, false), 0);
    EXPECT_EQ(ov_seekable(&vf), 0);
    // Read sizes run from 4 bytes, one stereo frame, to 4 + 6 * 613 = 3682. Many are not a
    // multiple of the frame size, so a read must round down without losing samples.
    testfile::decoded d = testfile::read_all(&vf, 4 + int(i % 7) * 613);  // any size of at least one frame
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.gaps, 0);
    // Comparing inside EXPECT_TRUE prints only the sizes on failure, not hundreds of thousands of
    // samples.
    EXPECT_TRUE(d.samples == f.full) << d.samples.size() << " vs " << f.full.size();
    ov_clear(&vf);

    ASSERT_EQ(ov_fopen(sound_files()[i].c_str(), &vf), 0);
    EXPECT_EQ(ov_pcm_total(&vf, -1), f.total);
    d = testfile::read_all(&vf);
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.samples == f.full);
    ov_clear(&vf);
  });
}

TEST_P(RealVorbis, EverySampleFormatAgreesWithTheSixteenBitDecode) {
  each([](RealFile &f, size_t) {
    for (int word : {1, 2})
      for (int bigendian : {0, 1})
        for (int sgned : {0, 1}) {
          // This is the format of f.full itself, so comparing it would show nothing.
          if (word == 2 && bigendian == 0 && sgned == 1) continue;
          SCOPED_TRACE(testing::Message() << "word " << word << " bigendian " << bigendian << " signed " << sgned);
          ASSERT_EQ(ov_pcm_seek(&f.vf, 0), 0);
          // Starts at a value that can't pass for a proper end, so the check below depends on
          // read_bytes having set it.
          int result = 1;
          const std::vector<uint8_t> got = read_bytes(&f.vf, bigendian, word, sgned, &result);
          ASSERT_EQ(result, 0);
          ASSERT_EQ(got.size(), f.full.size() * word);
          size_t mismatches = 0;
          for (size_t i = 0; i < f.full.size(); ++i) {
            if (word == 2) {
              const uint8_t hi = got[2 * i + (bigendian ? 0 : 1)], lo = got[2 * i + (bigendian ? 1 : 0)];
              // Unsigned samples are signed ones with the top bit flipped, so 0x9234 becomes
              // 0x1234 again. In the signed formats nothing is flipped.
              const uint16_t raw = uint16_t(hi << 8 | lo) ^ (sgned ? 0 : 0x8000);
              if (int16_t(raw) != f.full[i]) ++mismatches;
            } else {
              // Eight-bit samples round the same float separately, so they may differ by one step.
              const int v8 = sgned ? int(int8_t(got[i])) : int(got[i]) - 128;
              // One 8-bit step is 256 of the 16-bit ones. The sample 4660 becomes 18, or 4608,
              // which is 52 away; at the top 32767 becomes 127, or 32512, which is 255 away and
              // still within the limit.
              if (std::abs(v8 * 256 - f.full[i]) > 256) ++mismatches;
            }
          }
          EXPECT_EQ(mismatches, 0u);
        }
  });
}

TEST_P(RealVorbis, FloatDecodeMatchesTheSixteenBitDecode) {
  each([](RealFile &f, size_t) {
    float **pcm = nullptr;
    int64_t frames = 0;
    size_t mismatches = 0;
    int32_t n;
    while ((n = ov_read_float(&f.vf, &pcm, 1000, nullptr)) > 0) {
      // Keeps the index into f.full within its bounds if the float path ever gives more frames
      // than the total.
      ASSERT_LE(frames + n, f.total);
      for (int32_t j = 0; j < n; ++j)
        for (int c = 0; c < f.channels; ++c) {
          const float v = pcm[c][j];
          ASSERT_TRUE(std::isfinite(v));
          // pcm has an array per channel while f.full is interleaved, so frame j of this read is
          // compared at (frames + j) * channels + c.
          if (to_s16(v) != f.full[size_t((frames + j) * f.channels + c)]) ++mismatches;
        }
      frames += n;
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(frames, f.total);
    EXPECT_EQ(mismatches, 0u);
  });
}

TEST_P(RealVorbis, PcmSeekThenReadEqualsTheFullDecode) {
  each([](RealFile &f, size_t i) {
    const int64_t N = 2048;
    // Seeded from the file's index, so each sound gets its own positions and a failure can be
    // repeated.
    uint64_t state = i * 2654435761u + 1;
    auto next = [&state](int64_t below) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Uses the upper bits, as the low bits of such a generator repeat quickly, and avoids a
      // division by zero when below is 0.
      return below <= 0 ? 0 : int64_t((state >> 33) % uint64_t(below));
    };
    const int64_t t = f.total;
    // Covers both ends, the middle and some scattered places; min and max keep the fixed offsets
    // inside sounds shorter than 4096 or 2048 frames. Position t itself is a valid target.
    const std::vector<int64_t> positions = {
        t / 2,   0,       1, std::min<int64_t>(4096, t), t / 3, std::max<int64_t>(0, t - N), t - 1, next(t),
        next(t), next(t), t};
    for (int64_t p : positions) {
      SCOPED_TRACE(p);
      ASSERT_EQ(ov_pcm_seek(&f.vf, p), 0);
      EXPECT_EQ(ov_pcm_tell(&f.vf), p);
      const std::vector<int16_t> got = read_frames(&f.vf, f.channels, N);
      // Near the end fewer than N frames remain. At p == t it is zero, so the read must give
      // nothing and the comparison is of empty ranges.
      const int64_t avail = std::min(N, t - p);
      ASSERT_EQ(int64_t(got.size()), avail * f.channels);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), f.full.begin() + p * f.channels));
    }
    // Time seeks land on the sample the time names.
    const vorbis_info *vi = ov_info(&f.vf, -1);
    const int64_t p = t / 4;
    ASSERT_EQ(ov_time_seek(&f.vf, double(p) / vi->rate), 0);
    // Turning the sample number into seconds and back can fall just below a whole number, hence
    // the tolerance of one sample.
    EXPECT_NEAR(double(ov_pcm_tell(&f.vf)), double(p), 1.0);
  });
}

TEST_P(RealVorbis, PageAndRawSeeksLandOnTheFullDecode) {
  each([](RealFile &f, size_t) {
    const int64_t N = 1024, t = f.total;
    // Takes the position the file reports after a seek and checks that the next samples are those
    // of the full decode there. The landing place itself is free within 0 to at_most; what counts
    // is that the reported position and the sound agree.
    const auto check_here = [&f, N, t](int64_t at_most) {
      const int64_t at = ov_pcm_tell(&f.vf);
      EXPECT_GE(at, 0);
      EXPECT_LE(at, at_most);
      const std::vector<int16_t> got = read_frames(&f.vf, f.channels, N);
      ASSERT_EQ(int64_t(got.size()), std::min(N, t - at) * f.channels) << at;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), f.full.begin() + at * f.channels)) << at;
    };
    for (int64_t p : {int64_t(0), t / 5, t / 2, t - 1}) {
      SCOPED_TRACE(p);
      // A page seek stops at or before the requested sample, so p is the upper limit for the
      // position.
      ASSERT_EQ(ov_pcm_seek_page(&f.vf, p), 0);
      check_here(p);
    }
    const int64_t bytes = ov_raw_total(&f.vf, -1);
    for (int64_t b : {int64_t(0), bytes / 3, bytes / 2}) {
      SCOPED_TRACE(b);
      ASSERT_EQ(ov_raw_seek(&f.vf, b), 0);
      // A byte offset names no particular sample, so the position may be anywhere up to the total.
      check_here(t);
    }
  });
}

// The conventions' properties over every real file: the same bytes however the source hands them over and
// however much each ov_read asks for, the same again after rewinding (by samples and by bytes), and every
// sample the file's granules promise.
TEST_P(RealVorbis, ReadSizesRewindsAndCountsHold) {
  each([](RealFile &f, size_t) {
    EXPECT_EQ(int64_t(f.full.size()), f.total * f.channels) << "every sample the granules count";
    const int frame = 2 * f.channels;
    // Single-byte pieces split every page header and packet across source reads, while the third
    // pair makes each ov_read return just one frame. The output may depend on neither.
    for (const auto &[source_piece, read_piece] :
         {std::pair{1, 4096}, std::pair{7, 7 * frame}, std::pair{4096, frame}, std::pair{0, 1 << 20}}) {
      SCOPED_TRACE(testing::Message() << "source pieces of " << source_piece << ", reads of " << read_piece);
      memory_source src;
      src.bytes = f.src.bytes;
      // Limits how much the source hands over in one read, independently of the size asked for in
      // ov_read.
      src.max_read = source_piece;
      ov_file vf;
      ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
      EXPECT_TRUE(testfile::read_all(&vf, read_piece).samples == f.full);
      ov_clear(&vf);
    }
    for (int rewind = 0; rewind < 2; ++rewind) {
      // The first round rewinds by sample and the second by byte. Each starts at the end of the
      // file, the first because reading there is what load's decode, or here the previous round,
      // has to be undone.
      ASSERT_EQ(rewind == 0 ? ov_pcm_seek(&f.vf, 0) : ov_raw_seek(&f.vf, 0), 0);
      EXPECT_EQ(ov_pcm_tell(&f.vf), 0);
      const testfile::decoded again = testfile::read_all(&f.vf);
      EXPECT_EQ(again.result, 0);
      EXPECT_TRUE(again.samples == f.full) << (rewind == 0 ? "after ov_pcm_seek" : "after ov_raw_seek");
      EXPECT_EQ(ov_pcm_tell(&f.vf), f.total);
    }
  });
}

// Bits flipped in the set-up header of real files (the page resealed, so the damage is seen only by the
// codec): whatever opens, the usual decode loop ends, through ov_read and ov_read_float alike.
TEST_P(RealVorbis, FlippedSetupBitsEndTheDecodeLoop) {
  each([](RealFile &f, size_t index) {
    const auto spans = testfile::page_spans(f.src.bytes);
    ASSERT_GE(spans.size(), 2u);
    // Taken from the undamaged open: pages before this offset carry headers, pages from it on
    // carry audio.
    const int64_t audio = f.vf.dataoffsets[0];
    int opened = 0;
    for (const testfile::page_span &span : spans) {
      if (span.offset == 0 || int64_t(span.offset) >= audio) continue;  // the set-up's pages only
      const size_t bits = span.body_len * 8;
      constexpr size_t kFlips = 24;
      for (size_t k = 0; k < kFlips; ++k) {
        // Spreads the flips evenly over the second half of the page body and shifts them by 13
        // bits per file. For a body of 32000 bits in file 0 the first flips hit bits 16000, 16666
        // and 17333. The remainder wraps positions that run past the end.
        const size_t bit = (bits / 2 + k * (bits / 2) / kFlips + index * 13) % bits;
        std::vector<uint8_t> bad = f.src.bytes;
        // Bit positions count from the start of the body, so the page header is skipped and stays
        // intact.
        bad[span.offset + span.header_len + bit / 8] ^= uint8_t(1u << (bit % 8));
        testfile::reseal_page(bad, span);
        // Four consecutive values of k give the four combinations: seekable and unseekable with
        // floats, then the same two with integers. The 24 flips try each of them six times.
        const bool seekable = k % 2 == 0, floats = k % 4 < 2;
        SCOPED_TRACE(testing::Message() << "bit " << bit << " of the page at " << span.offset
                                        << (seekable ? "" : ", unseekable") << (floats ? ", floats" : ""));
        memory_source src;
        src.bytes = bad;
        ov_file vf;
        // Refusing a damaged set-up is a correct outcome, and a failed open leaves nothing to
        // clear.
        if (testfile::open_memory(&vf, &src, seekable) != 0) continue;
        ++opened;
        EXPECT_TRUE(testfile::usual_loop(&vf, bad.size(), floats).ended);
        ov_clear(&vf);
      }
    }
    // Without this the test would pass without a single decode if every damaged file were refused.
    EXPECT_GT(opened, 0) << "some damaged set-ups still open";
  });
}

// Switching half rate tears the decoder down; the pages it held must not be lost. Short files like
// these fit in a page or two, so losing them lost most or all of the sound. Half-rate output is the
// same sound at half the rate.
TEST_P(RealVorbis, HalfRateSwitchesLoseNothing) {
  each([](RealFile &f, size_t) {
    // Called at frame 0 before any read in this test, so samples dropped by the switch would be
    // missing from the start of the decode.
    ASSERT_EQ(ov_halfrate(&f.vf, 0), 0);
    EXPECT_TRUE(testfile::read_all(&f.vf).samples == f.full);

    ASSERT_EQ(ov_pcm_seek(&f.vf, 0), 0);
    ASSERT_EQ(ov_halfrate(&f.vf, 1), 0);
    const testfile::decoded half = testfile::read_all(&f.vf);
    EXPECT_EQ(half.result, 0);
    // Half rate gives one frame for two, and a tolerance of one covers an odd total.
    EXPECT_NEAR(double(half.samples.size() / f.channels), double(f.total) / 2, 1.0);
    // Half-rate samples fall midway between pairs of full-rate ones; only content above a quarter of
    // the rate, which half rate drops, makes them differ.
    double error = 0, signal = 0;
    for (size_t j = 0; j < half.samples.size() / f.channels && 2 * j + 1 < size_t(f.total); ++j)
      for (int c = 0; c < f.channels; ++c) {
        // Half-rate frame j is compared with the mean of full-rate frames 2j and 2j + 1, so frame
        // 3 is set against frames 6 and 7. The loop condition makes sure that the second of the
        // pair exists.
        const double mid = 0.5 * (f.full[2 * j * f.channels + c] + f.full[(2 * j + 1) * f.channels + c]);
        const double d = half.samples[j * f.channels + c] - mid;
        error += d * d;
        signal += mid * mid;
      }
    // The ratio is one of amplitudes; 0.35 allows about 12 percent of the energy to differ.
    EXPECT_LT(std::sqrt(error / signal), 0.35);

    // Back to full rate in mid-stream: decoding goes on at the position ov_pcm_tell gave.
    ASSERT_EQ(ov_halfrate(&f.vf, 0), 0);
    ASSERT_EQ(ov_pcm_seek(&f.vf, 0), 0);
    // Shorter sounds use their full length, in which case the rest to be read is empty.
    const int64_t at = std::min<int64_t>(3000, f.total);
    ASSERT_EQ(int64_t(read_frames(&f.vf, f.channels, at).size()), at * f.channels);
    ASSERT_EQ(ov_pcm_tell(&f.vf), at);
    // Setting the rate that is already in force must also keep the position and the frames decoded
    // but not yet delivered.
    ASSERT_EQ(ov_halfrate(&f.vf, 0), 0);
    EXPECT_EQ(ov_pcm_tell(&f.vf), at);
    // Asks for more frames than remain; read_frames stops at the end, and the next check holds the
    // count to exactly f.total - at.
    const std::vector<int16_t> rest = read_frames(&f.vf, f.channels, f.total);
    ASSERT_EQ(int64_t(rest.size()), (f.total - at) * f.channels);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), f.full.begin() + at * f.channels));
  });
}

// Two of the sounds are the 425 Hz call-progress tone at 8 kHz: nearly all their energy must sit in the
// few 10 Hz bins around it, at full and at half rate. Wrong floors, residues or transforms would spread
// it over the spectrum.
TEST(RealVorbisTone, CallProgressSoundsAreA425HzTone) {
  // Bins are 10 Hz wide, so 40 to 45 cover 400 to 450 Hz with 425 Hz in the middle.
  constexpr int kLowBin = 40, kHighBin = 45;
  int checked = 0;
  for (int half : {0, 1})
    for (const char *name : {"phone-outgoing-busy.oga", "phone-outgoing-calling.oga"}) {
      // A tenth of a second: 800 samples at 8 kHz, or 400 at 4 kHz. The same bin numbers therefore
      // mean the same frequencies at both rates.
      const int kFrame = 800 >> half;  // 10 Hz bins at 8 kHz or 4 kHz
      const std::string path = std::string(kSoundDir) + "/" + name;
      SCOPED_TRACE(testing::Message() << path << (half ? " at half rate" : ""));
      memory_source src;
      src.bytes = read_file(path);
      // A sound that isn't installed is passed over; the test is skipped only when checked stays
      // 0.
      if (src.bytes.empty()) continue;
      ov_file vf;
      ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
      ASSERT_EQ(ov_info(&vf, -1)->rate, 8000);
      ASSERT_EQ(ov_halfrate(&vf, half), 0);
      std::vector<double> x;
      float **pcm = nullptr;
      int32_t n;
      while ((n = ov_read_float(&vf, &pcm, 4096, nullptr)) > 0) x.insert(x.end(), pcm[0], pcm[0] + n);
      EXPECT_EQ(n, 0);
      // ov_pcm_total goes on counting full-rate samples in half-rate mode, so the expected number
      // is shifted right by one.
      EXPECT_NEAR(double(x.size()), double(ov_pcm_total(&vf, -1) >> half), 1.0);
      ov_clear(&vf);
      double band = 0, total = 0;
      // Frames follow each other without overlap, and an incomplete one at the end is left out of
      // both sums.
      for (size_t start = 0; start + kFrame <= x.size(); start += kFrame) {
        std::vector<double> w(kFrame);
        for (int i = 0; i < kFrame; ++i) {
          // The Hann window fades each frame to zero at its edges. 425 Hz lies between two bins,
          // and without the window its energy would leak into distant ones.
          w[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kFrame));
          total += w[i] * w[i] * kFrame;  // the energy of all bins, by Parseval
        }
        for (int k = kLowBin; k <= kHighBin; ++k) {
          double re = 0, im = 0;
          for (int i = 0; i < kFrame; ++i) {
            // Computes this one bin of the discrete Fourier transform directly, which is enough
            // when only six bins are needed.
            re += w[i] * std::cos(2 * std::numbers::pi * k * i / kFrame);
            im += w[i] * std::sin(2 * std::numbers::pi * k * i / kFrame);
          }
          band += 2 * (re * re + im * im);  // the bin and its mirror
        }
      }
      ASSERT_GT(total, 0);
      EXPECT_GT(band / total, 0.9);
      ++checked;
    }
  if (checked == 0) GTEST_SKIP() << "no sounds in " << kSoundDir << " (sound-theme-freedesktop)";
}

// FNV-1a over bytes, continuing from `h`.
uint64_t fnv1a(const void *data, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
  const auto *p = static_cast<const uint8_t *>(data);
  // Each byte is mixed in before the multiplication, and the product wraps modulo 2^64. Passing an
  // earlier result as h continues that hash, so pieces hashed in turn equal one hash over their
  // concatenation.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// The decoded output of each sound, pinned: the 16-bit samples of ov_read and the bits of ov_read_float's
// samples, as this decoder gave them when the pins were taken. A sound whose file differs (another
// package version) is not compared.
struct pinned_sound {
  const char *name;
  // Decides whether the pin applies: the output hashes are compared only if the installed file has
  // exactly these bytes.
  uint64_t file_hash;
  uint64_t s16_hash;
  // Covers the channel arrays read by read, so for more than one channel it depends on how many
  // frames each ov_read_float call returns, not just on the sample values.
  uint64_t float_hash;
};
// Some names share all three hashes, such as dialog-error.oga and dialog-warning.oga, because
// their files have the same content. A sound without an entry is still decoded but not compared.
constexpr pinned_sound kPinned[] = {
    {"alarm-clock-elapsed.oga", 0x1a867a24c8227659ull, 0x6f03601372dc2b45ull, 0x150447799dac0f4dull},
    {"audio-channel-front-center.oga", 0x2550487947648528ull, 0x2bb2948c566038feull, 0x9b01fca6d4c02f19ull},
    {"audio-channel-front-left.oga", 0xe0a3fb17ee19ca18ull, 0xe47a5182ed617e3eull, 0xfc455b2031dad1dbull},
    {"audio-channel-front-right.oga", 0x526fdeb76c3dd109ull, 0x04cc3acbe34371ecull, 0x8643dbbf68e8a4e7ull},
    {"audio-channel-rear-center.oga", 0xa81a80a514094545ull, 0x53f5ac444310c908ull, 0x2c99ccc97f93f7a1ull},
    {"audio-channel-rear-left.oga", 0xea875e9772e719caull, 0x8ef858718234ecc7ull, 0x23c771ee5054f468ull},
    {"audio-channel-rear-right.oga", 0x5637a7a73ad2283aull, 0xdfac72fcd8000db9ull, 0x695afe9bbc538432ull},
    {"audio-channel-side-left.oga", 0x1c9d5539edf2a975ull, 0x857b8fe97240fdf6ull, 0x27835214297a62c0ull},
    {"audio-channel-side-right.oga", 0xeae76b6ffd5b701aull, 0x73b8a2c269d97b33ull, 0x38f2f066071b5c97ull},
    {"audio-test-signal.oga", 0x940a3033b800bdbaull, 0x1c0266b39c419e73ull, 0x80398ed9676963ceull},
    {"audio-volume-change.oga", 0xd511921f2185ccb7ull, 0x382ed3a1515fcf0dull, 0x8bb66b59e37cbcbdull},
    {"bell.oga", 0x4198742b9f72a2bcull, 0xe4b73529d9f73ecbull, 0xe4832bb2e0d9c677ull},
    {"camera-shutter.oga", 0x1a48bcf387af926bull, 0x07290b57a6d06a39ull, 0x896a781b893d159bull},
    {"complete.oga", 0xff092bdab1922a7full, 0x0f93404d5edff5c2ull, 0x9a26a04546a2d290ull},
    {"device-added.oga", 0xd7c3e5eafa5eb8bfull, 0x03e18e7282d7026cull, 0x0ac3d66e988e1cb8ull},
    {"device-removed.oga", 0xed8acd77e2174757ull, 0x040336c1cea5ec4eull, 0x3eb173544735dfc1ull},
    {"dialog-error.oga", 0xad10460c4d334ee4ull, 0x9356cdf06fc3a413ull, 0xec42976a847a384dull},
    {"dialog-information.oga", 0x84603e0d2c0347deull, 0x2f67d976d8fabffbull, 0x1655157c27832acaull},
    {"dialog-warning.oga", 0xad10460c4d334ee4ull, 0x9356cdf06fc3a413ull, 0xec42976a847a384dull},
    {"message-new-instant.oga", 0x916a79f7be038268ull, 0x83fbd0f28f0e9a62ull, 0x22d49ce879fc6c60ull},
    {"message.oga", 0xc3bc94a67ec5c037ull, 0x2e1cb9ed391f9e54ull, 0xc875551a736fe784ull},
    {"network-connectivity-established.oga", 0xd7c3e5eafa5eb8bfull, 0x03e18e7282d7026cull, 0x0ac3d66e988e1cb8ull},
    {"network-connectivity-lost.oga", 0xed8acd77e2174757ull, 0x040336c1cea5ec4eull, 0x3eb173544735dfc1ull},
    {"phone-incoming-call.oga", 0xedc79a0f6fd6574dull, 0xeaa01c4e87db387dull, 0x0cfab27b41e39c4aull},
    {"phone-outgoing-busy.oga", 0x6bbc49d37e34bad3ull, 0xdd10b5014183042eull, 0x6037d5dbfd9feea0ull},
    {"phone-outgoing-calling.oga", 0x2ae9416b474a87acull, 0x9e3a7ada97df2136ull, 0x8c59bef97c5869e5ull},
    {"power-plug.oga", 0xd7c3e5eafa5eb8bfull, 0x03e18e7282d7026cull, 0x0ac3d66e988e1cb8ull},
    {"power-unplug.oga", 0xed8acd77e2174757ull, 0x040336c1cea5ec4eull, 0x3eb173544735dfc1ull},
    {"screen-capture.oga", 0x1a48bcf387af926bull, 0x07290b57a6d06a39ull, 0x896a781b893d159bull},
    {"service-login.oga", 0xae9ed2d73e5eca49ull, 0x94dd53d584b72cf0ull, 0x683646dc0f1666f8ull},
    {"service-logout.oga", 0x0f71522daaa320fdull, 0x8e1deea5e3c20b3aull, 0xbbeb55ce952d97ebull},
    {"suspend-error.oga", 0x6b83b262909557fcull, 0x0460f6f5f971ba4aull, 0x8695a13c876e1d6full},
    {"trash-empty.oga", 0x71630b1bccd4afc2ull, 0x3c16d3a042181f30ull, 0xe32b81e4d85c0001ull},
    {"window-attention.oga", 0xad10460c4d334ee4ull, 0x9356cdf06fc3a413ull, 0xec42976a847a384dull},
    {"window-question.oga", 0xad10460c4d334ee4ull, 0x9356cdf06fc3a413ull, 0xec42976a847a384dull},
};

TEST(RealVorbisPins, DecodedSamplesAreUnchangedBitForBit) {
  int checked = 0;
  for (const std::string &path : sound_files()) {
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    memory_source src;
    src.bytes = read_file(path);
    const uint64_t file_hash = fnv1a(src.bytes.data(), src.bytes.size());
    ov_file vf{};
    ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
    const testfile::decoded d = testfile::read_all(&vf);
    ASSERT_EQ(d.result, 0);
    // Hashes the samples as they lie in memory, so the pinned values hold for a little-endian
    // host.
    const uint64_t s16_hash = fnv1a(d.samples.data(), d.samples.size() * sizeof(int16_t));
    ASSERT_EQ(ov_pcm_seek(&vf, 0), 0);
    // Hashing zero bytes returns the starting value, to which the loop then adds each piece.
    uint64_t float_hash = fnv1a(nullptr, 0);
    float **pcm;
    int32_t n;
    const int channels = ov_info(&vf, -1)->channels;
    // The request size of 4096 belongs to the pinned result: a change to it can alter the order in
    // which channel pieces enter the hash.
    while ((n = ov_read_float(&vf, &pcm, 4096, nullptr)) > 0)
      for (int c = 0; c < channels; ++c) float_hash = fnv1a(pcm[c], sizeof(float) * size_t(n), float_hash);
    EXPECT_EQ(n, 0);
    ov_clear(&vf);
    // Name and content must both match, so a renamed or changed sound finds no pin.
    const auto pin = std::find_if(std::begin(kPinned), std::end(kPinned),
                                  [&](const pinned_sound &p) { return name == p.name && file_hash == p.file_hash; });
    if (pin == std::end(kPinned)) continue;
    EXPECT_EQ(s16_hash, pin->s16_hash);
    EXPECT_EQ(float_hash, pin->float_hash);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no pinned sounds in " << kSoundDir << " (sound-theme-freedesktop)";
}

// The range must run over 0 to kShards - 1, since each skips ahead by kShards; a missing value
// would leave a quarter of the sounds untested.
INSTANTIATE_TEST_SUITE_P(Shard, RealVorbis, ::testing::Range(0, kShards));

}  // namespace
