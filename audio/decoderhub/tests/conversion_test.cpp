// Audio format conversion: plans and their filters, run over small buffers with known bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoderhub.h"
#include "hub_internal.h"

namespace {

using bytes = std::vector<uint8_t>;

// Checks conversion plans by what they do to small buffers and by their fields. A table of cases
// builds a plan for each pair of formats and compares the converted bytes; separate tests cover
// multipliers and rate steps, whole frames under fractional steps, and streams converted piece by
// piece. The tests share run, which either converts a buffer in one go or, when given a running
// frame count, as the next piece of a stream.
struct ConvCase {
  const char *name;
  uint16_t from_format;
  uint8_t from_channels;
  uint32_t from_rate;
  uint16_t to_format;
  uint8_t to_channels;
  uint32_t to_rate;
  int planned;  // Tone_BuildAudioCVT's result
  bytes input;
  bytes expected;
};

// CTest names show the case name, not a byte dump.
void PrintTo(const ConvCase &c, std::ostream *os) { *os << c.name; }

// Runs the plan as a caller does, or, given the frames taken before, as one piece of a stream the way the hub
// runs its samples' plans.
bytes run(Tone_AudioCVT &cvt, const bytes &input, int channels = 0, uint64_t *taken = nullptr) {
  // Conversion happens in place, so the buffer is enlarged to the plan's multiplier before the
  // call and cut to the reported output length after it. The extra byte keeps the pointer non-null
  // even for empty input.
  bytes buf(input);
  buf.resize(input.size() * static_cast<size_t>(cvt.length_multiplier) + 1);
  cvt.data = buf.data();
  cvt.input_length = static_cast<int>(input.size());
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(taken != nullptr ? tone::convert_piece(&cvt, channels, taken) : Tone_ConvertAudio(&cvt), 0);
  buf.resize(static_cast<size_t>(cvt.output_length));
  return buf;
}

class Conversion : public ::testing::TestWithParam<ConvCase> {};

TEST_P(Conversion, GivesTheExpectedBytes) {
  const ConvCase &c = GetParam();
  Tone_AudioCVT cvt;
  ASSERT_EQ(Tone_BuildAudioCVT(&cvt, c.from_format, c.from_channels, c.from_rate, c.to_format, c.to_channels, c.to_rate,
                               4096),
            c.planned);
  // A refused plan is never run; it only has to leave needed at 0.
  if (c.planned < 0) {
    EXPECT_EQ(cvt.needed, 0);
    return;
  }
  EXPECT_EQ(cvt.needed, c.planned);
  EXPECT_EQ(run(cvt, c.input), c.expected);
}

// Here planned is 1 when filters are needed, 0 when none are and -1 for a refusal. Some results by
// hand: 0x1234 becomes 0x92 in U8, the high byte 0x12 moved up by 0x80; U8 stereo 200 and 100 mix
// to 200 + 100 - 128 = 172; S16 1000 + 2000 gives 3000 (0x0BB8), while 30000 + 30000 clips to
// 32767. In the last case the frames mix to 0x2000, 0x4000, 0x6000 and a fourth; halving the rate
// keeps the first and third, 0xA0 and 0xE0 in U8.
INSTANTIATE_TEST_SUITE_P(
    Table, Conversion,
    ::testing::Values(
        ConvCase{"same_format", AUDIO_S16LSB, 2, 44100, AUDIO_S16LSB, 2, 44100, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
        ConvCase{"s16lsb_to_u8",
                 AUDIO_S16LSB,
                 1,
                 8000,
                 AUDIO_U8,
                 1,
                 8000,
                 1,
                 {0x34, 0x12, 0xFF, 0x7F, 0x00, 0x80},
                 {0x92, 0xFF, 0x00}},
        ConvCase{"s16msb_to_s8", AUDIO_S16MSB, 1, 8000, AUDIO_S8, 1, 8000, 1, {0x12, 0x34, 0x80, 0x00}, {0x12, 0x80}},
        ConvCase{"u8_to_s16msb",
                 AUDIO_U8,
                 1,
                 8000,
                 AUDIO_S16MSB,
                 1,
                 8000,
                 1,
                 {0x80, 0xFF, 0x00},
                 {0x00, 0x00, 0x7F, 0x00, 0x80, 0x00}},
        ConvCase{"s8_to_u16lsb", AUDIO_S8, 1, 8000, AUDIO_U16LSB, 1, 8000, 1, {0x00, 0x7F}, {0x00, 0x80, 0x00, 0xFF}},
        ConvCase{"s16lsb_to_s16msb", AUDIO_S16LSB, 1, 8000, AUDIO_S16MSB, 1, 8000, 1, {1, 2, 3, 4}, {2, 1, 4, 3}},
        ConvCase{"mono_to_stereo_u8", AUDIO_U8, 1, 8000, AUDIO_U8, 2, 8000, 1, {1, 2}, {1, 1, 2, 2}},
        ConvCase{"mono_to_stereo_s16", AUDIO_S16LSB, 1, 8000, AUDIO_S16LSB, 2, 8000, 1, {1, 2}, {1, 2, 1, 2}},
        ConvCase{"stereo_to_mono_u8",
                 AUDIO_U8,
                 2,
                 8000,
                 AUDIO_U8,
                 1,
                 8000,
                 1,
                 {128, 128, 200, 100, 255, 255},
                 {128, 172, 255}},
        ConvCase{"stereo_to_mono_s8", AUDIO_S8, 2, 8000, AUDIO_S8, 1, 8000, 1, {0x80, 0x80, 0x10, 0x20}, {0x80, 0x30}},
        ConvCase{"stereo_to_mono_s16_clips",
                 AUDIO_S16LSB,
                 2,
                 8000,
                 AUDIO_S16LSB,
                 1,
                 8000,
                 1,
                 {0xE8, 0x03, 0xD0, 0x07, 0x30, 0x75, 0x30, 0x75},
                 {0xB8, 0x0B, 0xFF, 0x7F}},
        ConvCase{"stereo_to_mono_u16msb",
                 AUDIO_U16MSB,
                 2,
                 8000,
                 AUDIO_U16MSB,
                 1,
                 8000,
                 1,
                 {0x80, 0x00, 0x80, 0x10},
                 {0x80, 0x10}},
        ConvCase{"four_to_one", AUDIO_S8, 4, 8000, AUDIO_S8, 1, 8000, 1, {1, 2, 3, 4}, {10}},
        ConvCase{"six_to_one_refused", AUDIO_S8, 6, 8000, AUDIO_S8, 1, 8000, -1, {}, {}},
        ConvCase{"three_to_two_refused", AUDIO_S8, 3, 8000, AUDIO_S8, 2, 8000, -1, {}, {}},
        ConvCase{"zero_channels_refused", AUDIO_S8, 0, 8000, AUDIO_S8, 1, 8000, -1, {}, {}},
        ConvCase{"unknown_target_refused", AUDIO_S16LSB, 1, 8000, 0x8020, 1, 8000, -1, {}, {}},
        ConvCase{"unknown_source_refused", 0x0004, 1, 8000, AUDIO_U8, 1, 8000, -1, {}, {}},
        ConvCase{"rate_zero_refused", AUDIO_U8, 1, 0, AUDIO_U8, 1, 44100, -1, {}, {}},
        ConvCase{"target_rate_zero_refused", AUDIO_U8, 1, 44100, AUDIO_U8, 1, 0, -1, {}, {}},
        // Whole frames: a stereo frame is doubled or dropped as one.
        ConvCase{"double_rate_stereo_s16",
                 AUDIO_S16LSB,
                 2,
                 22050,
                 AUDIO_S16LSB,
                 2,
                 44100,
                 1,
                 {1, 0, 2, 0, 3, 0, 4, 0},
                 {1, 0, 2, 0, 1, 0, 2, 0, 3, 0, 4, 0, 3, 0, 4, 0}},
        ConvCase{
            "halve_rate_stereo_u8", AUDIO_U8, 2, 44100, AUDIO_U8, 2, 22050, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 5, 6}},
        ConvCase{"halve_rate_6ch",
                 AUDIO_U8,
                 6,
                 44100,
                 AUDIO_U8,
                 6,
                 22050,
                 1,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                 {1, 2, 3, 4, 5, 6}},
        ConvCase{"same_hundreds_no_filter", AUDIO_U8, 1, 44100, AUDIO_U8, 1, 44150, 0, {9}, {9}},
        ConvCase{"s16_stereo_44k_to_u8_mono_22k",
                 AUDIO_S16LSB,
                 2,
                 44100,
                 AUDIO_U8,
                 1,
                 22050,
                 1,
                 {0, 0x10, 0, 0x10, 0, 0x20, 0, 0x20, 0, 0x30, 0, 0x30, 0, 0x40, 0, 0x40},
                 {0xA0, 0xE0}}),
    [](const ::testing::TestParamInfo<ConvCase> &i) { return std::string(i.param.name); });

TEST(ConversionPlan, MultipliersStepsAndRatios) {
  Tone_AudioCVT cvt;
  ASSERT_EQ(Tone_BuildAudioCVT(&cvt, AUDIO_S16LSB, 1, 22050, AUDIO_S16LSB, 1, 44100, 0), 1);
  EXPECT_EQ(cvt.length_multiplier, 2);
  EXPECT_EQ(cvt.rate_step, 0.0);
  // 8000 Hz is doubled twice to 32000, which leaves a step of 32000 / 44100. That step is below 1
  // and lengthens the data again, so the buffer needs 8 times the input rather than 4.
  ASSERT_EQ(Tone_BuildAudioCVT(&cvt, AUDIO_S16LSB, 1, 8000, AUDIO_S16LSB, 1, 44100, 0), 1);
  EXPECT_EQ(cvt.length_multiplier, 8);
  EXPECT_DOUBLE_EQ(cvt.rate_step, 32000.0 / 44100.0);
  // Downwards, two halvings give 11025 Hz, and 11025 / 8000 is 1.378125. The data never grows, so
  // the multiplier stays 1.
  ASSERT_EQ(Tone_BuildAudioCVT(&cvt, AUDIO_S16LSB, 1, 44100, AUDIO_S16LSB, 1, 8000, 0), 1);
  EXPECT_EQ(cvt.length_multiplier, 1);
  EXPECT_DOUBLE_EQ(cvt.rate_step, 1.378125);
  ASSERT_EQ(Tone_BuildAudioCVT(&cvt, AUDIO_S16LSB, 2, 44100, AUDIO_U8, 1, 44100, 0), 1);
  // Half for going from two bytes to one, and half again for two channels to one.
  EXPECT_DOUBLE_EQ(cvt.length_ratio, 0.25);
  // A valid plan without a buffer must fail instead of being run.
  cvt.data = nullptr;
  EXPECT_EQ(Tone_ConvertAudio(&cvt), -1);
}

// A fractional step keeps every frame whole: each stereo output frame is some input frame.
TEST(ConversionPlan, FractionalStepMovesWholeFrames) {
  // These rates are no power of two away from 44100, so each plan needs a fractional step.
  for (uint32_t to : {33075u, 11000u, 48000u, 96000u}) {
    Tone_AudioCVT cvt;
    ASSERT_EQ(Tone_BuildAudioCVT(&cvt, AUDIO_S16LSB, 2, 44100, AUDIO_S16LSB, 2, to, 0), 1);
    bytes in;
    // Frame f holds the 16-bit values 2f and 2f + 1: frame 200 is 0x0190 and 0x0191. The left
    // value is even, so adding 1 never carries, and both high bytes are f >> 7. An output frame
    // put together from two different input frames breaks one of these relations.
    for (int f = 0; f < 300; ++f) {
      in.push_back(static_cast<uint8_t>(2 * f));
      in.push_back(static_cast<uint8_t>(f >> 7));
      in.push_back(static_cast<uint8_t>(2 * f + 1));
      in.push_back(static_cast<uint8_t>(f >> 7));
    }
    const bytes out = run(cvt, in);
    ASSERT_EQ(out.size() % 4, 0u) << to;
    // Allows 2 percent and 2 frames: 33075 Hz should give 225 frames, within 6.5.
    EXPECT_NEAR(static_cast<double>(out.size()) / 4, 300.0 * to / 44100, 300.0 * to / 44100 * 0.02 + 2) << to;
    for (size_t i = 0; i < out.size(); i += 4) {
      EXPECT_EQ(out[i + 2], static_cast<uint8_t>(out[i] + 1)) << to << " frame " << i / 4;
      EXPECT_EQ(out[i + 1], out[i + 3]);
    }
  }
}

}  // namespace

namespace {

// The hub converts a sample's stream in pieces: each run goes on from where the last one stopped, so pieces of
// any size give the frames of one run over the whole input (the caller's run of the plan), and the frame
// count keeps the sound's length (in the rate the plan reaches: rates are compared in hundreds of Hz).
TEST(ConversionPlan, PiecesOfAnySizeGiveTheWholeConversion) {
  struct Rates {
    uint32_t from, to;
  } cases[] = {{44100, 1},    {44100, 100},   {4000, 3999},   {44100, 8000},  {44100, 22050},
               {8000, 44100}, {22050, 44100}, {8000, 400000}, {11025, 192000}};
  // Below 65536, so in the first channel every frame carries its own number as a 16-bit value, and
  // a frame lost, repeated or moved at a piece border shows up in the comparison.
  constexpr size_t kFrames = 44100;
  for (uint8_t channels : {1, 2}) {
    const size_t frame = 2u * channels;
    bytes input;
    for (size_t f = 0; f < kFrames; ++f) {
      for (uint8_t c = 0; c < channels; ++c) {
        input.push_back(static_cast<uint8_t>(f + c));
        input.push_back(static_cast<uint8_t>(f >> 8));
      }
    }
    for (const Rates &r : cases) {
      SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to) + " Hz, channels " +
                   std::to_string(channels));
      Tone_AudioCVT cvt;
      ASSERT_EQ(Tone_BuildAudioCVT(&cvt, AUDIO_S16LSB, channels, r.from, AUDIO_S16LSB, channels, r.to, 0), 1);
      // The reference for the pieces. The plan can be reused for every run because run sets its
      // data and input length anew each time.
      const bytes whole = run(cvt, input);
      // The margin covers rates being cut to hundreds: 4000 to 3999 Hz runs as 40 to 39, giving
      // about 42998 frames where the exact ratio gives 44089. The difference of 1091 lies within
      // the 1103 allowed.
      EXPECT_NEAR(static_cast<double>(whole.size() / frame), static_cast<double>(kFrames) * r.to / r.from,
                  static_cast<double>(kFrames) * r.to / r.from * 0.025 + 1);
      // One frame at a time is the hardest case: when the rate falls, many pieces give no output
      // at all, and only the running count knows which frame is due next.
      for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(piece);
        // Starts at 0 for each stream and is handed to every piece in order; resetting it between
        // pieces would restart the stepping at each border.
        uint64_t taken = 0;
        bytes pieces;
        for (size_t at = 0; at < kFrames; at += piece) {
          // The last piece may be shorter: after ten pieces of 4096 frames, 3140 are left.
          const size_t n = std::min(piece, kFrames - at);
          // Offsets are multiplied by the frame size, so a piece never splits a frame.
          const bytes out = run(cvt, bytes(input.begin() + frame * at, input.begin() + frame * (at + n)), channels,
                                &taken);
          pieces.insert(pieces.end(), out.begin(), out.end());
        }
        EXPECT_EQ(pieces.size(), whole.size());
        EXPECT_TRUE(pieces == whole);
      }
    }
  }
}

}  // namespace
