// The standard mixer through the no-sound driver: tick sizes, byte counts, the kernels' gains, ramps, loops,
// the conversions and their relations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tambour.h"

namespace {

// Receives the raw 32-bit mix buffer, before it is shifted and clamped to the output format, so
// tests can check gains exactly; interleaved left and right in stereo.
std::vector<int32_t> captured;
// Reads md_mode at the time of the call for the channel count, because `frames` counts frames and
// not values. It appends, so a test clears `captured` to start from a known frame.
void capture(int32_t *mix, size_t frames) {
  size_t values = frames * ((md_mode & MODE_STEREO) ? 2 : 1);
  captured.insert(captured.end(), mix, mix + values);
}

// Counts calls of the player routine that SetUp registers, which the mixer makes once per tick.
int ticks = 0;
void count_tick() { ++ticks; }
const uint16_t stereo_default = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;

// Gives each test a mixer session on the no-sound driver. SetUp only resets the hooks and
// counters; the test calls start() itself, since rate and format must be set before Tambour_Init.
// Tests that go through several sessions end each one themselves, so TearDown's Tambour_Exit may
// be the second in a row.
class Mixer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Tambour_RegisterDriver(&drv_nos); }
  // Also resets md_reverb and md_bpm, so a test that wants other values sets them after this call.
  // An ASSERT that fails here returns from this helper only, and the test body carries on.
  void start(uint16_t mode, uint16_t rate = 44100, int voices = 4) {
    md_mode = mode;
    md_mixfreq = rate;
    md_device = 0;
    md_reverb = 0;
    md_bpm = 125;
    ASSERT_EQ(Tambour_Init(nullptr), 0);
    if (voices > 0) {
      ASSERT_EQ(Tambour_SetNumVoices(voices, 0), 0);
    }
    ASSERT_EQ(Tambour_EnableOutput(), 0);
  }
  void SetUp() override {
    captured.clear();
    ticks = 0;
    VC_SetCallback(nullptr);
    Tambour_RegisterPlayer(count_tick);
  }
  void TearDown() override {
    // Samples are released while the session that loaded them still exists, before Tambour_Exit.
    for (int16_t h : handles) VC_SampleUnload(h);
    handles.clear();
    Tambour_Exit();
    md_mode = stereo_default;
    VC_SetCallback(nullptr);
    Tambour_RegisterPlayer(nullptr);
    md_mixfreq = 44100;
  }
  // Loads signed 16-bit values into the mixer and returns a sample record that names them.
  Tambour_Sample load(const std::vector<int16_t> &values, uint16_t flags = SAMPLE_16BIT | SAMPLE_SIGNED,
                      uint32_t loop_start = 0, uint32_t loop_end = 0) {
    Tambour_Sample s{};
    // Length counts values while the reader below counts bytes: 3000 values are a length of 3000
    // and a reader of 6000 bytes.
    s.length = static_cast<uint32_t>(values.size());
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.flags = flags;
    // SL_LoadSamples fills the handle in through the registered pointer, so `s` and the reader
    // must both stay alive until it returns; only then is the handle recorded for unloading.
    s.handle = -1;
    s.speed = md_mixfreq;
    Tambour_Reader *r = _tb_new_mem_reader(values.data(), static_cast<int32_t>(values.size() * 2));
    Tambour_SampleLoader *l = SL_RegisterSample(&s, 0, r);
    EXPECT_NE(l, nullptr);
    EXPECT_EQ(SL_LoadSamples(), 0);
    _tb_delete_mem_reader(r);
    handles.push_back(s.handle);
    return s;
  }
  // Renders 16-bit output in calls of at most `piece` frames, 0 meaning one call for everything:
  // 100 frames in pieces of 15 are six calls of 15 and one of 10. The 8-bit and float formats need
  // other sizes and call VC_WriteBytes directly.
  std::vector<int16_t> render16(uint32_t frames, uint32_t piece = 0) {
    size_t channels = (md_mode & MODE_STEREO) ? 2 : 1;
    std::vector<int16_t> out(frames * channels);
    if (piece == 0) piece = frames;
    for (uint32_t done = 0; done < frames;) {
      uint32_t n = frames - done < piece ? frames - done : piece;
      uint32_t bytes = static_cast<uint32_t>(n * channels * 2);
      EXPECT_EQ(VC_WriteBytes(out.data() + done * channels, bytes), bytes);
      done += n;
    }
    return out;
  }
  std::vector<int16_t> handles;
};

const uint16_t stereo16 = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;

// A tick lasts rate x 5 / (2 x tempo) frames, cut to a whole number: 22050 x 5 / 64 gives 1722.
// The last two rows match a rate of 4000 and a tempo of 32 standing in for values that are too
// low: 4000 x 5 / 250 = 80 and 4000 x 5 / 64 = 312.
TEST_F(Mixer, TicksFollowTheRateAndTempo) {
  struct {
    uint16_t rate, bpm;
    int frames_per_tick;
  } cases[] = {{44100, 125, 882}, {22050, 32, 1722}, {0, 125, 80}, {3000, 0, 312}};
  for (auto &c : cases) {
    start(stereo16, c.rate);
    md_bpm = c.bpm;
    ticks = 0;
    // The first tick is called at once; the next one after a tick's frames.
    render16(static_cast<uint32_t>(c.frames_per_tick));
    EXPECT_EQ(ticks, 1) << c.rate << " " << c.bpm;
    render16(1);
    EXPECT_EQ(ticks, 2) << c.rate << " " << c.bpm;
    // The lower limit on the rate applies to the tick length only; the caller's md_mixfreq is not
    // rewritten.
    EXPECT_EQ(md_mixfreq, c.rate);
    Tambour_Exit();
  }
}

TEST_F(Mixer, ByteCountsAreCutToWholeFramesAndSilenceFitsTheFormat) {
  start(stereo16);
  std::vector<uint8_t> buffer(1024, 0x11);
  // A 16-bit stereo frame is 4 bytes, so 1023 bytes hold 255 whole frames, 1020 bytes; the rest is
  // left out of the count.
  EXPECT_EQ(VC_WriteBytes(buffer.data(), 1023), 1020u);
  Tambour_Exit();
  start(MODE_SOFT_MUSIC, 44100, 0);  // 8-bit mono without voices
  // Zeroed first, so that the 0x80 found below, the middle of unsigned 8-bit output, must have
  // been written by the mixer.
  std::fill(buffer.begin(), buffer.end(), 0);
  EXPECT_EQ(VC_WriteBytes(buffer.data(), 100), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(buffer[i], 0x80);
  EXPECT_EQ(VC_SilenceBytes(buffer.data(), 7), 7u);
}

TEST_F(Mixer, ASoundAtTheOutputRateComesOutAsItselfTimesItsGain) {
  start(MODE_SOFT_MUSIC | MODE_16BIT, 22050);
  std::vector<int16_t> values(3000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.05)));
  Tambour_Sample s = load(values);
  Voice_Play_internal(0, &s, 0);
  VC_VoiceSetFrequency(0, 22050);
  VC_VoiceSetVolume(0, 256);
  VC_SetCallback(capture);
  auto out = render16(4000);
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(captured[i], 256 * values[i]) << i;
    // At full volume one voice comes out at half its value: 20000 x 256 >> 9 = 10000. The shift
    // rounds down, so -3 becomes -2.
    ASSERT_EQ(out[i], (256 * values[i]) >> 9) << i;
  }
  for (size_t i = values.size(); i < 4000; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(VC_VoiceStopped(0), 1);
}

// Each side gets volume x (255 - panning) / 256 or volume x panning / 256, so 128 splits into 127
// and 128. Panning 512 is the surround position: half the volume on both sides, with the right
// side negated when MODE_SURROUND is on.
TEST_F(Mixer, PanningSurroundAndTheirGains) {
  start(stereo16);
  Tambour_Sample s = load(std::vector<int16_t>(100, 1000));
  struct {
    uint16_t surround;
    uint32_t panning;
    int32_t left, right;
  } cases[] = {
      {0, 0, 255, 0}, {0, 255, 0, 255}, {0, 128, 127, 128}, {0, 512, 128, 128}, {MODE_SURROUND, 512, 128, -128}};
  for (auto &c : cases) {
    // The surround bit changes within a running session, and the voice is started again so that it
    // takes up the new mode.
    md_mode = static_cast<uint16_t>((stereo16 & ~MODE_SURROUND) | c.surround);
    Voice_Play_internal(0, &s, 0);
    VC_VoiceSetFrequency(0, md_mixfreq);
    VC_VoiceSetVolume(0, 256);
    VC_VoiceSetPanning(0, c.panning);
    captured.clear();
    VC_SetCallback(capture);
    render16(10);
    EXPECT_EQ(captured[0], c.left * 1000) << c.panning;
    EXPECT_EQ(captured[1], c.right * 1000) << c.panning;
  }
}

TEST_F(Mixer, InterpolatedVolumeChangesRampOverSixtyFourFrames) {
  start(MODE_SOFT_MUSIC | MODE_16BIT | MODE_INTERPOLATE, 44100);
  Tambour_Sample s = load(std::vector<int16_t>(1000, 1000));
  Voice_Play_internal(0, &s, 0);
  VC_VoiceSetFrequency(0, 44100);
  VC_VoiceSetVolume(0, 200);
  VC_SetCallback(capture);
  // Runs past the 64 frames a ramp may take, so the capture below begins at a steady volume of
  // 200.
  render16(100);
  captured.clear();
  VC_VoiceSetVolume(0, 100);  // a change of more than 32 ramps
  render16(100);
  for (int f = 0; f < 64; ++f) {
    // The gain has 6 fraction bits and starts at the old volume: frame 0 has 6400 + 6400 = 12800,
    // which is 200 x 64, and frame 63 has 6500, just above the new 6400.
    int32_t gain = (100 << 6) + (200 - 100) * (64 - f);
    ASSERT_EQ(captured[f], (gain * 1000) >> 6) << f;
  }
  EXPECT_EQ(captured[64], 100 * 1000);
  captured.clear();
  VC_VoiceSetVolume(0, 80);  // a small change applies at once
  render16(10);
  EXPECT_EQ(captured[0], 80 * 1000);
}

TEST_F(Mixer, PingPongLoopsTurnAtTheirEnds) {
  start(MODE_SOFT_MUSIC | MODE_16BIT, 44100);
  std::vector<int16_t> ramp(300);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  Tambour_Sample s = load(ramp, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_LOOP | SAMPLE_BIDI, 100, 200);
  Voice_Play_internal(0, &s, 0);
  VC_VoiceSetFrequency(0, 44100);
  // Volume 1 on a ramp whose values equal their indices makes each captured value the number of
  // the sample frame played.
  VC_VoiceSetVolume(0, 1);
  VC_SetCallback(capture);
  render16(500);
  // Forwards to 199, a turn at 200 x 2048 - 2 (frame 199 again), back to 100, forwards again.
  for (int f = 0; f < 200; ++f) ASSERT_EQ(captured[f], f) << f;
  // The end frame and the start frame are each heard twice at a turn: 199 at output frames 199 and
  // 200, 100 at 299 and 300.
  for (int f = 200; f < 300; ++f) ASSERT_EQ(captured[f], 399 - f) << f;
  EXPECT_EQ(captured[300], 100);
  EXPECT_EQ(captured[301], 101);
  EXPECT_EQ(VC_VoiceStopped(0), 0);
}

TEST_F(Mixer, ShortPingPongLoopsKeepTheirGuardsInside) {
  start(MODE_SOFT_MUSIC | MODE_16BIT | MODE_INTERPOLATE, 44100);
  Tambour_Sample s = load({5, 6, 7, 8}, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_LOOP | SAMPLE_BIDI, 0, 3);
  Voice_Play_internal(0, &s, 0);
  VC_VoiceSetFrequency(0, 30000);
  VC_VoiceSetVolume(0, 64);
  // 5000 output frames at 30000 / 44100 cover about 3400 sample frames, more than a thousand
  // passes over the three-frame loop. What is checked is that the voice is still playing after
  // them.
  render16(5000);
  EXPECT_EQ(VC_VoiceStopped(0), 0);
}

TEST_F(Mixer, ConversionsClampAndAgreeWithEachOther) {
  // 2^24 in the mix buffer is 32767 out, -2^24 - 1 is -32768.
  start(MODE_SOFT_MUSIC | MODE_16BIT, 44100);
  Tambour_Sample s = load(std::vector<int16_t>(2000, 32767));
  // Four voices at full scale add up to 4 x 256 x 32767, almost twice 2^24, so the conversion has
  // to clamp.
  for (int v = 0; v < 4; ++v) {
    Voice_Play_internal(static_cast<int8_t>(v), &s, 0);
    VC_VoiceSetFrequency(static_cast<uint8_t>(v), 44100);
    VC_VoiceSetVolume(static_cast<uint8_t>(v), 256);
  }
  auto loud = render16(100);
  EXPECT_EQ(loud[0], 32767);
  Tambour_Exit();

  std::vector<int16_t> wave(20000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(std::lround(30000 * std::sin(i * 0.013)));
  std::vector<int16_t> sixteen;
  std::vector<uint8_t> eight;
  std::vector<float> floats;
  // The same sound, step and gains go through each output format in a fresh session. 10000 stereo
  // frames are 20000 values: 40000 bytes as 16-bit, 20000 as 8-bit, 80000 as float.
  for (uint16_t format : {uint16_t{MODE_16BIT}, uint16_t{0}, uint16_t{MODE_FLOAT}}) {
    start(static_cast<uint16_t>(MODE_SOFT_MUSIC | MODE_STEREO | MODE_INTERPOLATE | format), 44100);
    Tambour_Sample w = load(wave);
    Voice_Play_internal(0, &w, 0);
    VC_VoiceSetFrequency(0, 30000);
    VC_VoiceSetVolume(0, 256);
    VC_VoiceSetPanning(0, 60);
    if (format == MODE_16BIT) {
      sixteen = render16(10000);
    } else if (format == 0) {
      eight.resize(20000);
      VC_WriteBytes(eight.data(), 20000);
    } else {
      floats.resize(20000);
      VC_WriteBytes(floats.data(), 80000);
    }
    for (int16_t h : handles) VC_SampleUnload(h);
    handles.clear();
    Tambour_Exit();
  }
  for (size_t i = 0; i < 20000; ++i) {
    // The 8-bit value is the high byte of the 16-bit one moved to unsigned: 300 gives 1 + 128 =
    // 129 and -1 gives 127.
    ASSERT_EQ(eight[i], static_cast<uint8_t>((sixteen[i] >> 8) + 128)) << i;
    // Float keeps the fraction that the 16-bit shift drops, hence a tolerance of one 16-bit step.
    ASSERT_NEAR(floats[i] * 32768.0f, sixteen[i], 1.0f) << i;
  }
}

TEST_F(Mixer, ThePieceSizeDoesNotChangeTheOutput) {
  std::vector<int16_t> wave(30000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>((i * 37) % 4000 - 2000);
  std::vector<int16_t> first;
  // The single call comes first and is the reference for the others. 40000 frames at 33000 / 44100
  // reach sample frame 29931, past the loop end at 29000, so the wrap, the reverb and the noise
  // reduction all have to carry over between calls.
  for (uint32_t piece : {0u, 1u, 255u, 2048u, 16384u}) {
    start(stereo16 | MODE_INTERPOLATE | MODE_NOISE_REDUCTION, 44100);
    // Set after start(), which resets it to 0.
    md_reverb = 6;
    Tambour_Sample w = load(wave, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_LOOP, 1000, 29000);
    Voice_Play_internal(0, &w, 0);
    VC_VoiceSetFrequency(0, 33000);
    VC_VoiceSetVolume(0, 200);
    auto out = render16(40000, piece);
    if (first.empty()) {
      first = out;
    } else {
      ASSERT_EQ(out, first) << piece;
    }
    // Cleared as well as unloaded, so TearDown does not release these handles again. If the ASSERT
    // above fails, they are still listed and TearDown releases them.
    for (int16_t h : handles) VC_SampleUnload(h);
    handles.clear();
    Tambour_Exit();
  }
}

TEST_F(Mixer, ReverbIsCappedAndMuLawFollowsTheStandard) {
  start(stereo16);
  md_reverb = 20;
  Tambour_Sample s = load(std::vector<int16_t>(10, 100));
  Voice_Play_internal(0, &s, 0);
  render16(10);
  // The cap is written back to the global once mixing has run, which is why a few frames are
  // rendered first.
  EXPECT_EQ(md_reverb, 15);
  char bytes[4] = {static_cast<char>(128), 0, static_cast<char>(255), static_cast<char>(127)};
  // Converts in place from unsigned 8-bit, where 128 is the middle. The results are compared as
  // uint8_t because plain char may be signed.
  unsignedtoulaw(bytes, 4);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFE);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x00);
  EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0x68);
}

TEST_F(Mixer, SampleSlotsAndLengths) {
  start(stereo16);
  Tambour_Sample s{};
  s.length = 10;
  // The size is in bytes with 16 extra: 10 + 16 for 8-bit, 20 + 16 for 16-bit. A null sample takes
  // none.
  EXPECT_EQ(VC_SampleLength(1, &s), 26u);
  s.flags = SAMPLE_16BIT;
  EXPECT_EQ(VC_SampleLength(1, &s), 36u);
  EXPECT_EQ(VC_SampleLength(1, nullptr), 0u);
  EXPECT_EQ(VC_SampleSpace(1), 0u);
  Tambour_SampleLoader l{};
  l.sample = &s;
  EXPECT_EQ(VC_SampleLoad(&l, 0), -1);  // device memory is not the mixer's
  // Handles that name no loaded sample must be ignored; the test passes here if the calls return.
  VC_SampleUnload(-1);
  VC_SampleUnload(400);
}

}  // namespace

namespace {

// Reverb against a test-side delay network written from its formula: eight lines per channel of
// rate x (5000, 5078, ..., 8828) / 110000 frames, fed a / 8 plus their own echo, summed with alternating signs.
TEST_F(Mixer, ReverbFollowsItsDelayLines) {
  const uint32_t factors[8] = {5000, 5078, 5313, 5703, 6250, 6953, 7813, 8828};
  std::vector<int16_t> wave(30000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(((i * 91) % 3000) * 7 - 10000);
  // The same voice is captured without and with reverb. The dry run is then put through the test's
  // own delay lines, and the result must equal the wet run in each value.
  std::vector<int32_t> dry, wet;
  for (uint8_t reverb : {uint8_t{0}, uint8_t{9}}) {
    start(stereo16, 22050);
    md_reverb = reverb;
    Tambour_Sample w = load(wave);
    Voice_Play_internal(0, &w, 0);
    VC_VoiceSetFrequency(0, 22050);
    VC_VoiceSetVolume(0, 200);
    VC_VoiceSetPanning(0, 90);
    captured.clear();
    VC_SetCallback(capture);
    render16(20000, 3000);
    (reverb == 0 ? dry : wet) = captured;
    for (int16_t h : handles) VC_SampleUnload(h);
    handles.clear();
    Tambour_Exit();
  }
  ASSERT_EQ(dry.size(), wet.size());
  std::vector<std::vector<int32_t>> lines[2];
  uint32_t length[8];
  for (int n = 0; n < 8; ++n) {
    // Rounded down: 22050 x 5000 / 110000 is 1002 and the longest line is 1769 frames. Positions
    // wrap at this length.
    length[n] = 22050 * factors[n] / 110000;
    for (auto &side : lines) side.push_back(std::vector<int32_t>(length[n] + 1, 0));
  }
  EXPECT_EQ(length[0], 1002u);
  // Feedback in 128ths: setting 9 gives 110, so an echo keeps about 86 percent of its level on
  // each pass through a line.
  const int32_t p = 92 + 2 * 9;
  for (size_t f = 0, i = 0; f < dry.size() / 2; ++f, ++i) {
    for (int c = 0; c < 2; ++c) {
      int32_t v = dry[2 * f + c];
      int32_t a = v >> 3;
      for (int n = 0; n < 8; ++n) {
        int32_t &slot = lines[c][n][i % length[n]];
        // Before this store the slot still holds the value from length[n] frames ago, which is the
        // echo being fed back.
        slot = a + ((slot * p) >> 7);
      }
      // One past the slot just written is the oldest entry of the line. Even lines are added and
      // odd ones subtracted.
      for (int n = 0; n < 8; ++n) v += (n % 2 == 0 ? 1 : -1) * lines[c][n][(i + 1) % length[n]];
      ASSERT_EQ(wet[2 * f + c], v) << "frame " << f << " channel " << c;
    }
  }
}

}  // namespace

namespace {

const uint16_t high_quality = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO | MODE_HIGH_QUALITY;

// Four frames are mixed for each output frame, so a tick is counted at four times the rate: tempo
// 127 gives 176400 x 5 / 254 = 3472 mixed frames, which are 868 output frames. Starting this mixer
// also sets MODE_INTERPOLATE, and the bit stays set after Tambour_Exit.
TEST_F(Mixer, HighQualityTicksCountMixedFrames) {
  struct {
    uint16_t bpm;
    uint32_t output_frames;
  } cases[] = {{125, 882}, {127, 868}};
  for (auto &c : cases) {
    start(high_quality, 44100);
    EXPECT_NE(md_mode & MODE_INTERPOLATE, 0);
    md_bpm = c.bpm;
    ticks = 0;
    render16(c.output_frames);
    EXPECT_EQ(ticks, 1) << c.bpm;
    render16(1);
    EXPECT_EQ(ticks, 2) << c.bpm;
    Tambour_Exit();
    EXPECT_NE(md_mode & MODE_INTERPOLATE, 0);
  }
}

TEST_F(Mixer, HighQualityFadesInAndAveragesFourMixedFrames) {
  start(high_quality, 44100);
  Tambour_Sample s = load(std::vector<int16_t>(5000, 1000));
  Voice_Play_internal(0, &s, 0);
  VC_VoiceSetFrequency(0, 44100);
  VC_VoiceSetVolume(0, 256);
  VC_VoiceSetPanning(0, 512);
  auto out = render16(1000);
  // Both gains 256 x 256 / 480 = 136; after the 256-frame start crossfade each value is 136 x 1000 / 512.
  EXPECT_EQ(out[2 * 100], 136 * 1000 / 512);
  EXPECT_EQ(out[2 * 100 + 1], 136 * 1000 / 512);
  // The crossfade's 256 mixed frames are 64 output frames, so frames 0 and 30 lie inside it and
  // frame 100 after it.
  EXPECT_LT(out[0], out[2 * 30]);
  EXPECT_LT(out[2 * 30], out[2 * 100]);
  EXPECT_EQ(VC_VoiceGetPosition(0), 1000);
}

std::vector<int32_t> injected;
// Overwrites the mix with chosen values, one per frame, so it suits mono only. Each call begins at
// injected[0], so the test needs its 12 mixed frames to arrive in one call.
void inject(int32_t *mix, size_t frames) {
  for (size_t i = 0; i < frames && i < injected.size(); ++i) mix[i] = injected[i];
}

TEST_F(Mixer, HighQualityConversionTruncatesTowardZero) {
  start(MODE_SOFT_MUSIC | MODE_16BIT | MODE_HIGH_QUALITY, 44100);
  Tambour_Sample s = load(std::vector<int16_t>(100, 0));
  Voice_Play_internal(0, &s, 0);
  // Each group of four is summed and divided by 2048: 2049 gives 1, -2052 gives -1 where a right
  // shift would give -2, and 2^26 gives 32768, which is clamped to 32767.
  injected = {512, 512, 512, 513, -513, -513, -513, -513, 1 << 24, 1 << 24, 1 << 24, 1 << 24};
  VC_SetCallback(inject);
  auto out = render16(3);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 32767);
}

// A piece may end with a voice exactly on the last position of its loop or its sample (or, backwards, on the
// loop's start): the next piece plays that position, as one piece over both would. Each rate and frequency
// make an increment that lands there after whole output frames: the standard mixer's 4369 goes into
// 32 x 2048 - 1 fifteen times; the high-quality mixer's 53353631 into 32 x 2^28 - 1 161 times, so that
// after 644 mixed frames (161 output frames) the ping-pong is back on the loop's start.
TEST_F(Mixer, APieceEndingOnALimitChangesNothing) {
  const uint16_t mono16 = MODE_SOFT_MUSIC | MODE_16BIT;
  const struct {
    const char *name;
    uint16_t mode;
    uint16_t rate;
    uint32_t frequency;
    uint16_t flags;
    // A piece length whose multiples fall on the landing frame: 15 reaches it in one call, and 7
    // reaches output frame 161 after 23 calls.
    uint32_t piece;
  } cases[] = {
      {"loop", mono16, 8192, 17476, SAMPLE_LOOP, 15},
      {"ping-pong, back on the loop start", mono16, 8192, 17476, SAMPLE_LOOP | SAMPLE_BIDI, 15},
      {"sample end", mono16, 8192, 17476, 0, 15},
      {"high quality ping-pong, back on the loop start", high_quality, 4025, 3200, SAMPLE_LOOP | SAMPLE_BIDI, 7}};
  std::vector<int16_t> wave(32);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(1000 * (i + 1));
  for (const auto &c : cases) {
    std::vector<int16_t> whole;
    for (uint32_t piece : {0u, 1u, c.piece}) {
      start(c.mode, c.rate);
      Tambour_Sample s = load(wave, SAMPLE_16BIT | SAMPLE_SIGNED | c.flags, 0, 32);
      Voice_Play_internal(0, &s, 0);
      VC_VoiceSetFrequency(0, c.frequency);
      VC_VoiceSetVolume(0, 200);
      const auto out = render16(700, piece);
      if (piece == 0) {
        whole = out;
      } else {
        EXPECT_EQ(out, whole) << c.name << ", pieces of " << piece;
      }
      for (int16_t h : handles) VC_SampleUnload(h);
      handles.clear();
      Tambour_Exit();
    }
  }
  md_mode &= static_cast<uint16_t>(~MODE_HIGH_QUALITY);
}

TEST_F(Mixer, HighQualityOutputDoesNotDependOnThePieceSize) {
  std::vector<int16_t> wave(30000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>((i * 37) % 4000 - 2000);
  std::vector<int16_t> first;
  // 20000 output frames cover about 14965 sample frames, so this compares the fade-in, filter and
  // reverb state carried between calls; the turn at a loop end is compared in the test above.
  for (uint32_t piece : {0u, 1u, 255u, 2048u}) {
    start(high_quality | MODE_NOISE_REDUCTION, 44100);
    md_reverb = 3;
    Tambour_Sample w = load(wave, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_LOOP | SAMPLE_BIDI, 1000, 29000);
    Voice_Play_internal(0, &w, 0);
    VC_VoiceSetFrequency(0, 33000);
    VC_VoiceSetVolume(0, 200);
    auto out = render16(20000, piece);
    if (first.empty()) {
      first = out;
    } else {
      ASSERT_EQ(out, first) << piece;
    }
    for (int16_t h : handles) VC_SampleUnload(h);
    handles.clear();
    Tambour_Exit();
  }
  md_mode &= static_cast<uint16_t>(~MODE_HIGH_QUALITY);
}

}  // namespace
