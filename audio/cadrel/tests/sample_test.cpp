// ReadSample's stored encodings, the loop padding, WriteSample round trips, 4-bit packing and transposes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cadrel_song.h"
#include "support/shared_writer.h"

using cadreltest::bytes;

namespace {

// Owns a heap-allocated CSoundFile for the length of a test and forwards -> to it. Each test
// builds its own, so the song type and the compression table don't carry over from one test to
// another.
struct Song {
  std::unique_ptr<CSoundFile> song = std::make_unique<CSoundFile>();
  CSoundFile *operator->() { return song.get(); }
};

// Everything but the length is zero: no data, no flags and no loop. A test that needs a loop sets
// it on the result before calling ReadSample.
_MODINSTRUMENT Sample(uint32_t length) {
  _MODINSTRUMENT s{};
  s.length = length;
  return s;
}

// Keeps a reference rather than the pointer, because ReadSample fills in data after the guard is
// made. Declare it after the instrument it guards, so that it is destroyed first. Where ReadSample
// gave no data it passes null to FreeSample, which SampleMemory checks.
struct SampleGuard {
  _MODINSTRUMENT &s;
  ~SampleGuard() { CSoundFile::FreeSample(s.data); }
};

// Bytes step * i + 3 modulo 256. With step 7 they run 3, 10, 17 and so on, reach 255 at index 36
// and go on with 6, so the longer ramps hold values of both signs when read as int8_t.
bytes Ramp(size_t n, int step = 7) {
  bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * step + 3);
  return b;
}

// Three frames are refused and four are the fewest accepted here. A length with the top bit set is
// refused outright, while 20000000 is cut to 16000000, in the header as well as in the result.
TEST(ReadSample, LengthLimits) {
  Song song;
  bytes src(32, 1);
  _MODINSTRUMENT three = Sample(3), four = Sample(4);
  SampleGuard g3{three}, g4{four};
  EXPECT_EQ(song->ReadSample(&three, SampPcm8S, src.data(), 32), 0u);
  EXPECT_EQ(three.data, nullptr);
  EXPECT_EQ(song->ReadSample(&four, SampPcm8S, src.data(), 32), 4u);
  EXPECT_NE(four.data, nullptr);
  _MODINSTRUMENT negative = Sample(0x80000000u);
  EXPECT_EQ(song->ReadSample(&negative, SampPcm8S, src.data(), 32), 0u);

  std::vector<uint8_t> big(20000000, 5);
  _MODINSTRUMENT huge = Sample(20000000);
  SampleGuard gh{huge};
  EXPECT_EQ(song->ReadSample(&huge, SampPcm8S, big.data(), static_cast<uint32_t>(big.size())), 16000000u);
  EXPECT_EQ(huge.length, 16000000u);
}

// Each fixed-width code: the frames it gives and the bytes it uses, and what a source one byte short does.
TEST(ReadSample, PlainCodes) {
  Song song;
  const bytes src = Ramp(64);
  auto s8 = [&](size_t i) { return static_cast<int8_t>(src[i]); };
  // Both helpers take an index in 16-bit values, not bytes. The ramp starts 3, 10, so le(0) is 10
  // * 256 + 3 = 2563 and be(0) is 3 * 256 + 10 = 778.
  auto le = [&](size_t i) { return static_cast<int16_t>(src[2 * i] | src[2 * i + 1] << 8); };
  auto be = [&](size_t i) { return static_cast<int16_t>(src[2 * i] << 8 | src[2 * i + 1]); };
  struct Case {
    // A shortUsed of 0 means that the sample is refused and gets no data. Other results are whole
    // frames: with 31 of 32 bytes, interleaved 16-bit stereo uses 7 frames of 4 bytes, 28.
    uint32_t code, frames, used, shortUsed;  // shortUsed: result with one byte fewer than used
    std::function<int32_t(size_t)> frame;  // expected value at i (interleaved for stereo)
  };
  // In the split stereo codes the whole left channel comes before the right one, while ReadSample
  // stores them interleaved. With 16 frames, value 3 is the right side of frame 1 and comes from
  // src[17].
  const std::vector<Case> cases = {
      {SampPcm8S, 16, 16, 15, [&](size_t i) { return s8(i); }},
      {SampPcm8U, 16, 16, 15, [&](size_t i) { return static_cast<int8_t>(src[i] - 128); }},
      {SampPcm8D, 16, 16, 0,
       [&](size_t i) {
         // Delta codes store differences, so a value is the sum of all bytes up to it, wrapping at
         // 8 bits: 3, 13, 30 and so on. The seventh sum, 168, reads as -88.
         uint8_t a = 0;
         for (size_t k = 0; k <= i; ++k) a = static_cast<uint8_t>(a + src[k]);
         return static_cast<int8_t>(a);
       }},
      {SampPcm16S, 16, 32, 0, le},
      {SampPcm16U, 16, 32, 0, [&](size_t i) { return static_cast<int16_t>(le(i) - 0x8000); }},
      {SampPcm16D, 16, 32, 0,
       [&](size_t i) {
         uint16_t a = 0;
         for (size_t k = 0; k <= i; ++k) a = static_cast<uint16_t>(a + le(k));
         return static_cast<int16_t>(a);
       }},
      {SampPcm16M, 16, 32, 30, be},
      {SampStereo8S, 16, 32, 16, [&](size_t i) { return s8(i % 2 ? 16 + i / 2 : i / 2); }},
      {SampStereo8U, 16, 32, 16, [&](size_t i) { return static_cast<int8_t>(src[i % 2 ? 16 + i / 2 : i / 2] - 128); }},
      {SampStereo16S, 8, 32, 8, [&](size_t i) { return le(i % 2 ? 8 + i / 2 : i / 2); }},
      {SampStereo16U, 8, 32, 8, [&](size_t i) { return static_cast<int16_t>(le(i % 2 ? 8 + i / 2 : i / 2) - 0x8000); }},
      {SampStereo16M, 8, 32, 16, [&](size_t i) { return be(i % 2 ? 8 + i / 2 : i / 2); }},
      {SampStereoI8S, 16, 32, 30, [&](size_t i) { return s8(i); }},
      {SampStereoI8U, 16, 32, 30, [&](size_t i) { return static_cast<int8_t>(src[i] - 128); }},
      {SampStereoI16S, 8, 32, 28, le},
      {SampStereoI16U, 8, 32, 28, [&](size_t i) { return static_cast<int16_t>(le(i) - 0x8000); }},
      {SampPtm8To16, 16, 32, 0,
       [&](size_t i) {
         // The deltas run over single bytes, not 16-bit values, and the sum carries on from the
         // low byte into the high one. Bytes 3 and 10 give sums 3 and 13, so the first value is 13
         // * 256 + 3 = 3331.
         uint8_t lo = 0, hi = 0, a = 0;
         for (size_t k = 0; k <= 2 * i + 1; ++k) {
           a = static_cast<uint8_t>(a + src[k]);
           (k % 2 ? hi : lo) = a;
         }
         return static_cast<int16_t>(lo | hi << 8);
       }},
      {99, 16, 16, 15, [&](size_t i) { return s8(i); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    _MODINSTRUMENT s = Sample(c.frames);
    SampleGuard g{s};
    ASSERT_EQ(song->ReadSample(&s, c.code, src.data(), c.used), c.used);
    // Bit 4 of a code marks 16-bit data and bit 8 stereo. Code 99 has neither bit, and the table
    // expects it to be read like SampPcm8S.
    const bool wide = c.code & 4, stereo = c.code & 8;
    EXPECT_EQ((s.flags & Chn16Bit) != 0, wide);
    EXPECT_EQ((s.flags & ChnStereo) != 0, stereo);
    for (size_t i = 0; i < c.frames * (stereo ? 2 : 1); ++i) {
      int32_t got = wide ? reinterpret_cast<int16_t *>(s.data)[i] : s.data[i];
      ASSERT_EQ(got, c.frame(i)) << "value " << i;
    }
    // The short read needs a fresh header, since the first one already holds data and flags.
    _MODINSTRUMENT t = Sample(c.frames);
    SampleGuard gt{t};
    EXPECT_EQ(song->ReadSample(&t, c.code, src.data(), c.used - 1), c.shortUsed);
    EXPECT_EQ(t.data == nullptr, c.shortUsed == 0);
  }
}

// The header promises 40 frames but the source has 10, so ReadSample must lower the length to what
// it really read.
TEST(ReadSample, ShortUnsignedSourceShortensTheSample) {
  Song song;
  const bytes src = Ramp(10);
  _MODINSTRUMENT s = Sample(40);
  SampleGuard g{s};
  EXPECT_EQ(song->ReadSample(&s, SampPcm8U, src.data(), 10), 10u);
  EXPECT_EQ(s.length, 10u);
}

TEST(ReadSample, Adpcm) {
  Song song;
  bytes src(16 + 3);
  // Each nibble picks an entry here, and the entry is added to the running value. This table maps
  // a nibble to its own signed 4-bit value, so 0x21 adds 1 and then 2.
  const int8_t table[16] = {0, 1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1};
  memcpy(src.data(), table, 16);
  src[16] = 0x21;  // +1 then +2
  src[17] = 0x43;
  src[18] = 0x65;  // the high nibble is the sixth frame, in the padding
  _MODINSTRUMENT s = Sample(5);
  SampleGuard g{s};
  // Five frames take the 16 table bytes plus (5 + 1) / 2 = 3 packed bytes, 19 in all.
  EXPECT_EQ(song->ReadSample(&s, SampAdpcm4, src.data(), 19), 19u);
  const int8_t expected[6] = {1, 3, 6, 10, 15, 21};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.data[i], expected[i]);
  EXPECT_EQ(memcmp(song->compressionTable, table, 16), 0);
  // Too short for the codes but not for the packed count: a silent sample using that count.
  _MODINSTRUMENT t = Sample(5);
  SampleGuard gt{t};
  EXPECT_EQ(song->ReadSample(&t, SampAdpcm4, src.data(), 18), 3u);
  ASSERT_NE(t.data, nullptr);
  EXPECT_EQ(t.data[0], 0);
}

TEST(ReadSample, NullSourceChangesNothing) {
  Song song;
  _MODINSTRUMENT s = Sample(100);
  EXPECT_EQ(song->ReadSample(&s, SampPcm8S, nullptr, 100), 0u);
  EXPECT_EQ(s.length, 100u);
  EXPECT_EQ(s.data, nullptr);
}

// The pointer lies inside its block, with 16 readable bytes before the 13 asked for and 16 after
// them, so it has to go back through FreeSample.
TEST(SampleMemory, LeadZeroFillAndPadding) {
  int8_t *p = CSoundFile::AllocateSample(13);
  ASSERT_NE(p, nullptr);
  for (int i = -16; i < 13 + 16; ++i) EXPECT_EQ(p[i], 0) << i;  // lead and tail readable and zero
  CSoundFile::FreeSample(p);
  CSoundFile::FreeSample(nullptr);
}

// ReadSample adjusts the loop as part of loading, so the loop fields must be set before the call.
// A loop of two frames loses both its bounds and its flag.
TEST(AdjustSampleLoop, ShortLoopIsRemoved) {
  Song song;
  const bytes src = Ramp(100);
  _MODINSTRUMENT s = Sample(100);
  SampleGuard g{s};
  s.loopStart = 10;
  s.loopEnd = 12;
  s.flags = ChnLoop;
  song->ReadSample(&s, SampPcm8S, src.data(), 100);
  EXPECT_EQ(s.loopStart, 0u);
  EXPECT_EQ(s.loopEnd, 0u);
  EXPECT_FALSE(s.flags & ChnLoop);
}

// The five frames from loopEnd on repeat those from loopStart. Here that overwrites frames 98 and
// 99 of the sample itself and fills three more past its end.
TEST(AdjustSampleLoop, LoopPaddingCopiesTheLoopStart) {
  Song song;
  const bytes src = Ramp(100);
  _MODINSTRUMENT s = Sample(100);
  SampleGuard g{s};
  s.loopStart = 20;
  s.loopEnd = 98;
  s.flags = ChnLoop;
  song->ReadSample(&s, SampPcm8S, src.data(), 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.data[98 + i], static_cast<int8_t>(src[20 + i]));

  _MODINSTRUMENT w = Sample(50);
  SampleGuard gw{w};
  w.loopStart = 4;
  w.loopEnd = 49;
  w.flags = ChnLoop;
  song->ReadSample(&w, SampPcm16S, src.data(), 100);
  // The padding counts frames, not bytes, so 16-bit data has to be indexed through an int16_t
  // pointer.
  const int16_t *p = reinterpret_cast<int16_t *>(w.data);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[49 + i], p[4 + i]);
}

TEST(AdjustSampleLoop, HardEndOfAModSampleBecomesARamp) {
  Song song;
  // The type must be set before ReadSample, because it decides whether the silent tail is
  // replaced.
  song->type = TypeMod;
  bytes src(1000, 10);
  src[899] = 60;
  for (int i = 900; i < 1000; ++i) src[i] = 0;
  _MODINSTRUMENT s = Sample(1000);
  SampleGuard g{s};
  song->ReadSample(&s, SampPcm8S, src.data(), 1000);
  int v = 60;
  for (int i = 900; i < 1000; ++i) {
    // The ramp falls by one at each frame index divisible by 8, not every eight frames from its
    // start. Frames 900 to 903 stay at 60, 904 is the first at 59, and the twelfth drop at 992
    // leaves 48.
    if (i % 8 == 0) --v;
    ASSERT_EQ(s.data[i], v) << i;
  }
  EXPECT_EQ(s.data[999], 60 - 12);
  // An IT song keeps the sample as it is.
  Song it;
  it->type = TypeIt;
  _MODINSTRUMENT t = Sample(1000);
  SampleGuard gt{t};
  it->ReadSample(&t, SampPcm8S, src.data(), 1000);
  EXPECT_EQ(t.data[950], 0);
}

// A sample written with each code reads back with its counterpart.
TEST(WriteSample, RoundTrips) {
  Song song;
  const bytes src = Ramp(400, 13);
  struct Case {
    uint32_t readCode, writeCode, frames, bytes;
  };
  // The stereo delta codes are not in the PlainCodes table, so reading them is checked only here,
  // through WriteSample's output.
  const Case cases[] = {
      {SampPcm8S, SampPcm8S, 400, 400},         {SampPcm8S, SampPcm8U, 400, 400},
      {SampPcm8S, SampPcm8D, 400, 400},         {SampPcm16S, SampPcm16S, 200, 400},
      {SampPcm16S, SampPcm16U, 200, 400},       {SampPcm16S, SampPcm16D, 200, 400},
      {SampStereo8S, SampStereo8S, 200, 400},   {SampStereo8S, SampStereo8U, 200, 400},
      {SampStereo8S, SampStereo8D, 200, 400},   {SampStereo16S, SampStereo16S, 100, 400},
      {SampStereo16S, SampStereo16U, 100, 400}, {SampStereo16S, SampStereo16D, 100, 400},
      {SampStereoI8S, SampStereoI8S, 200, 400}, {SampStereoI16S, SampStereoI16S, 100, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.writeCode);
    _MODINSTRUMENT s = Sample(c.frames);
    SampleGuard g{s};
    ASSERT_EQ(song->ReadSample(&s, c.readCode, src.data(), c.bytes), c.bytes);
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    // A last argument of 0 writes the whole sample; a positive one, as in the stereo to mono test,
    // limits the frames.
    EXPECT_EQ(song->WriteSample(f, &s, c.writeCode, 0), c.bytes);
    bytes back(c.bytes);
    // A stream open for update needs repositioning between writing and reading.
    rewind(f);
    ASSERT_EQ(fread(back.data(), 1, back.size(), f), back.size());
    fclose(f);
    _MODINSTRUMENT t = Sample(c.frames);
    SampleGuard gt{t};
    ASSERT_EQ(song->ReadSample(&t, c.writeCode, back.data(), c.bytes), c.bytes);
    // The size of the audio alone in bytes, without the padding: 100 frames of 16-bit stereo are
    // 400.
    const size_t n = c.frames * ((c.readCode & 4) ? 2 : 1) * ((c.readCode & 8) ? 2 : 1);
    EXPECT_EQ(memcmp(s.data, t.data, n), 0);
  }
}

TEST(WriteSample, StereoToMonoIsTheRoundedMean) {
  Song song;
  // As signed bytes, left is 10, -1, 20, -127 and right is 11, -2, 21, -128. The frame limit of 3
  // leaves the last pair unwritten.
  const bytes src = {10, 0xFF, 20, 0x81, 11, 0xFE, 21, 0x80};  // left halves, then right halves
  _MODINSTRUMENT s = Sample(4);
  SampleGuard g{s};
  ASSERT_EQ(song->ReadSample(&s, SampStereo8S, src.data(), 8), 8u);
  FILE *f = tmpfile();
  EXPECT_EQ(song->WriteSample(f, &s, SampPcm8S, 3), 3u);
  rewind(f);
  uint8_t back[3];
  ASSERT_EQ(fread(back, 1, 3, f), 3u);
  fclose(f);
  EXPECT_EQ(static_cast<int8_t>(back[0]), 11);  // (10 + 11 + 1) / 2
  EXPECT_EQ(static_cast<int8_t>(back[1]), -1);  // (-1 + -2 + 1) / 2
  EXPECT_EQ(static_cast<int8_t>(back[2]), 21);
  EXPECT_EQ(song->WriteSample(nullptr, &s, SampPcm8S, 0), 0u);
}

TEST(PackSample, AdpcmRoundTripAndTableChoice) {
  Song song;
  std::vector<int8_t> wave(4096);
  // The steepest change is 40 / 20 = 2 a frame, which small delta steps can follow.
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(40 * std::sin(i / 20.0));
  // Starts at a value the refusal must overwrite, which shows that quality is set even when the
  // answer is no.
  uint8_t quality = 77;
  EXPECT_FALSE(song->CanPackSample(wave.data(), 1023, 0, &quality));
  EXPECT_EQ(quality, 0);
  EXPECT_TRUE(song->CanPackSample(wave.data(), 4096, 0, &quality));
  EXPECT_LE(quality, 100);
  // Quality stays within 100, so a demand of 1000 can't be met; the quality pointer may be null.
  EXPECT_FALSE(song->CanPackSample(wave.data(), 4096, 1000, nullptr));

  _MODINSTRUMENT s = Sample(4096);
  SampleGuard g{s};
  ASSERT_EQ(song->ReadSample(&s, SampPcm8S, reinterpret_cast<uint8_t *>(wave.data()), 4096), 4096u);
  // The result is dropped: the call is made for the table it leaves in the song, which WriteSample
  // then packs with.
  song->CanPackSample(s.data, 4096, 0, nullptr);
  FILE *f = tmpfile();
  EXPECT_EQ(song->WriteSample(f, &s, SampAdpcm4, 0), 16u + 2048);
  bytes back(16 + 2048);
  rewind(f);
  ASSERT_EQ(fread(back.data(), 1, back.size(), f), back.size());
  fclose(f);
  _MODINSTRUMENT t = Sample(4096);
  SampleGuard gt{t};
  ASSERT_EQ(song->ReadSample(&t, SampAdpcm4, back.data(), static_cast<uint32_t>(back.size())), back.size());
  int worst = 0;
  for (int i = 0; i < 4096; ++i) worst = std::max(worst, std::abs(t.data[i] - wave[i]));
  EXPECT_LE(worst, 8);  // a slowly moving wave stays within the table's small steps
}

TEST(Transpose, Conversions) {
  // A transpose counts 128 steps a semitone from 8363 Hz, so one octave up, 16726 Hz, is 12 * 128
  // = 1536.
  EXPECT_EQ(CSoundFile::FrequencyToTranspose(16726u), 1536);
  EXPECT_EQ(CSoundFile::FrequencyToTranspose(8363u), 0);
  EXPECT_EQ(CSoundFile::TransposeToFrequency(12, 0), 16726u);
  EXPECT_EQ(CSoundFile::TransposeToFrequency(0, 0), 8363u);
  _MODINSTRUMENT s{};
  s.baseFrequency = 8363;
  // Nonzero values beforehand show that the conversion replaces both fields rather than adding to
  // them.
  s.relativeTone = 5;
  s.fineTune = 5;
  CSoundFile::FrequencyToTranspose(&s);
  EXPECT_EQ(s.relativeTone, 0);
  EXPECT_EQ(s.fineTune, 0);
  s.baseFrequency = 44100;  // 1536 x log2(44100 / 8363) = 3684.6: 28 semitones and 100/128, rounded up
  CSoundFile::FrequencyToTranspose(&s);
  // A fine part above half a semitone moves to the next tone with a negative fine tune: 29 * 128 -
  // 28 equals 28 * 128 + 100, or 3684.
  EXPECT_EQ(s.relativeTone, 29);
  EXPECT_EQ(s.fineTune, 100 - 128);
}

}  // namespace
