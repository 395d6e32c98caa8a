// Registration, fitting into the driver's sample memory, and sound effects from WAV and raw data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/recording_driver.h"
#include "tambour.h"

namespace {

// Stands in for a sound device: it keeps the values it is given and a log of calls, so the tests
// can compare what reached the driver. It is registered by address and therefore lives at
// namespace scope.
Tambour_Driver driver = recording::make_driver("recorder", 0, 255);

class Samples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Tambour_RegisterDriver(&driver); }
  void SetUp() override {
    // The recorder is shared by all tests, so it is cleared before Tambour_Init starts the driver
    // again.
    recording::reset();
    md_device = 1;
    // MODE_SOFT_EFFECTS has to be set for the path loaders, which return nullptr without it.
    md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(nullptr), 0);
    Tambour_errno = 0;
  }
  void TearDown() override { Tambour_Exit(); }
};

// The space of 1 means 1024 bytes. The data alone takes 2400 bytes, 1800 once a is narrowed and
// 1200 once b is too. Halving b, the faster one, brings it to 900, which leaves room for what the
// driver adds per sample.
TEST_F(Samples, FittingNarrowsThenHalvesTheFastest) {
  recording::recorder().sample_space = 1;
  recording::recorder().bytes_per_sample = 16;
  recording::recorder().load_as_16bit = false;
  std::vector<uint8_t> data(2400, 0x10);
  Tambour_Reader *r = _tb_new_mem_reader(data.data(), static_cast<int32_t>(data.size()));
  Tambour_Sample a{}, b{};
  for (Tambour_Sample *s : {&a, &b}) {
    s->length = s->loop_end = 600;
    s->flags = SAMPLE_16BIT | SAMPLE_SIGNED;
    s->handle = -1;
  }
  a.speed = 8000;
  b.speed = 22050;
  // b's data follows a's 600 two-byte values. a keeps offset 0, which means reading from the
  // current position, here the start of the new reader.
  b.data_offset = 1200;
  ASSERT_NE(SL_RegisterSample(&a, 0, r), nullptr);
  ASSERT_NE(SL_RegisterSample(&b, 0, r), nullptr);
  EXPECT_EQ(SL_LoadSamples(), 0);
  EXPECT_EQ(a.flags & SAMPLE_16BIT, 0);
  EXPECT_EQ(b.flags & SAMPLE_16BIT, 0);
  // Zero shows that a was never halved.
  EXPECT_EQ(a.rate_divisor, 0);
  EXPECT_EQ(b.rate_divisor, 2);
  EXPECT_EQ(b.length, 300u);
  EXPECT_EQ(b.loop_end, 300u);
  ASSERT_EQ(recording::recorder().samples.size(), 2u);
  EXPECT_EQ(recording::recorder().samples[1].size(), 300u);
  _tb_delete_mem_reader(r);
}

TEST_F(Samples, FittingGivesUpOnceNothingCanShrink) {
  recording::recorder().sample_space = 1;
  recording::recorder().bytes_per_sample = 2000;  // no sample fits, however small
  std::vector<uint8_t> data(100);
  Tambour_Reader *r = _tb_new_mem_reader(data.data(), 100);
  Tambour_Sample a{};
  a.length = 100;
  a.handle = -1;
  ASSERT_NE(SL_RegisterSample(&a, 0, r), nullptr);
  // The sample is already 8-bit, so the first pass halves it. The second finds nothing left to
  // narrow or halve and gives up with error 4, before the driver is asked to load anything.
  EXPECT_EQ(SL_LoadSamples(), 1);
  EXPECT_EQ(Tambour_errno, 4);
  EXPECT_EQ(a.handle, -1);
  // Only kinds 0 and 1 exist. The refused call queues nothing, so the lists are still empty for
  // the next check.
  EXPECT_EQ(SL_RegisterSample(&a, 2, r), nullptr);
  EXPECT_EQ(SL_LoadSamples(), 0);  // the lists were emptied
  _tb_delete_mem_reader(r);
}

// Builds a RIFF file from (tag, data) pairs in the order given, so a test can repeat, swap or
// leave out chunks. No pad byte follows odd data; the chunks used here all have even lengths.
std::string wav(const std::vector<std::pair<std::string, std::string>> &chunks) {
  std::string body = "WAVE";
  for (auto &[id, data] : chunks) {
    body += id;
    uint32_t n = static_cast<uint32_t>(data.size());
    // Lengths are written low byte first, as RIFF stores them.
    for (int i = 0; i < 4; ++i) body += static_cast<char>(n >> (8 * i));
    body += data;
  }
  std::string file = "RIFF";
  // The outer size counts the WAVE tag and all chunks, but not the RIFF tag or the size itself.
  uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) file += static_cast<char>(n >> (8 * i));
  return file + body;
}

// The 16-byte body of a format chunk. The loader uses only channels, rate and align; the other
// fields are there to keep the layout right.
std::string fmt(uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
  std::string f;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f += static_cast<char>(v >> (8 * i));
  };
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * align, 4);
  put(align, 2);
  put(bits, 2);
  return f;
}

TEST_F(Samples, WaveSoundsLoadAndBadOnesAreRefused) {
  std::string pcm = {1, 0, 2, 0, static_cast<char>(0xFF), static_cast<char>(0xFF)};
  // The LIST chunk in front makes the loader skip a chunk it does not know before it reaches the
  // format.
  std::string good = wav({{"LIST", "xyz!"}, {"fmt ", fmt(1, 22050, 2, 16)}, {"data", pcm}});
  Tambour_Sample *s = Sample_LoadMem(good.data(), static_cast<int>(good.size()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 3u);
  EXPECT_EQ(s->speed, 22050u);
  EXPECT_EQ(s->flags, SAMPLE_16BIT | SAMPLE_SIGNED);
  EXPECT_EQ(s->handle, 0);
  EXPECT_EQ(recording::recorder().samples[0], (std::vector<int16_t>{1, 2, -1}));
  Sample_Free(s);
  EXPECT_TRUE(recording::called("SampleUnload 0"));

  // In order: a second format chunk, two channels, data before its format, no channels, no rate,
  // and no data chunk. The last one fails the header check already, and that records no error.
  struct {
    std::string file;
    int want_errno;
  } bad[] = {
      {wav({{"fmt ", fmt(1, 8000, 1, 8)}, {"fmt ", fmt(1, 8000, 1, 8)}, {"data", "ab"}}), 6},
      {wav({{"fmt ", fmt(2, 8000, 2, 8)}, {"data", "ab"}}), 6},
      {wav({{"data", "ab"}, {"fmt ", fmt(1, 8000, 1, 8)}}), 6},
      {wav({{"fmt ", fmt(0, 8000, 1, 8)}, {"data", "ab"}}), 6},
      {wav({{"fmt ", fmt(1, 0, 1, 8)}, {"data", "ab"}}), 6},
      {wav({{"fmt ", fmt(1, 8000, 1, 8)}}), 6},
      {"RIFX....WAVE", 0},
  };
  for (auto &b : bad) {
    Tambour_errno = 0;
    EXPECT_EQ(Sample_LoadMem(b.file.data(), static_cast<int>(b.file.size())), nullptr);
    EXPECT_EQ(Tambour_errno, b.want_errno);
  }
  // Every truncation fails or loads, never more.
  for (size_t n = 0; n < good.size(); ++n) Sample_Free(Sample_LoadMem(good.data(), static_cast<int>(n)));
}

TEST_F(Samples, RawStereoGivesOneChannelOfEveryFrame) {
  // Left and right values alternate. Channel 1 starts 2 bytes into each 4-byte frame and so picks
  // 10, 20, 30, 40.
  int16_t frames[8] = {1, 10, 2, 20, 3, 30, 4, 40};
  Tambour_Sample *s = Sample_LoadRawMem(frames, sizeof frames, 11025, 1, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_STEREO);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 4u);
  EXPECT_EQ(s->speed, 11025u);
  EXPECT_EQ(recording::recorder().samples.back(), (std::vector<int16_t>{10, 20, 30, 40}));
  // Releases through the locking form, while the mono sample below uses the plain one, so both are
  // run.
  Sample_Free_internal(s);

  // Flags 0 mean unsigned bytes, so 0x81 is one step above the middle and arrives as 256, and 0x00
  // as -32768. The odd count also checks that the stream's last byte is not lost.
  uint8_t mono[5] = {0x80, 0x81, 0x7F, 0x80, 0x00};
  s = Sample_LoadRawMem(mono, sizeof mono, 8000, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 5u);
  EXPECT_EQ(recording::recorder().samples.back(), (std::vector<int16_t>{0, 256, -256, 0, -32768}));
  Sample_Free(s);
}

TEST_F(Samples, FreeCallsTheOwnerFirst) {
  // on_free is a plain function pointer, so the lambda cannot capture anything and reaches the log
  // through a static.
  static std::vector<std::string> *log;
  log = &recording::recorder().calls;
  uint8_t mono[2] = {1, 2};
  Tambour_Sample *s = Sample_LoadRawMem(mono, 2, 8000, 0, SAMPLE_SIGNED);
  ASSERT_NE(s, nullptr);
  s->on_free = [](void *context) { log->push_back(static_cast<const char *>(context)); };
  s->on_free_context = const_cast<char *>("owner");
  // Drops the calls made while loading, leaving only those of the release to compare.
  recording::recorder().calls.clear();
  Sample_Free(s);
  EXPECT_EQ(recording::recorder().calls, (std::vector<std::string>{"owner", "SampleUnload 0"}));
  Sample_Free(nullptr);
}

TEST_F(Samples, EffectsNeedSoftwareEffectMixing) {
  md_mode &= static_cast<uint16_t>(~MODE_SOFT_EFFECTS);
  // The mode is checked before the path is used, so the missing file is never opened and no error
  // is recorded.
  EXPECT_EQ(Sample_Load("/nonexistent.wav"), nullptr);
  EXPECT_EQ(Sample_LoadRaw("/nonexistent.raw", 8000, 0, 0), nullptr);
  EXPECT_EQ(Tambour_errno, 0);
}

}  // namespace

namespace {

// A header asking for more frames than the stream holds gets the frames there are, not memory for the rest.
TEST_F(Samples, LengthsAreLimitedToTheDataPresent) {
  std::vector<uint8_t> data(1000, 0x10);
  Tambour_Reader *r = _tb_new_mem_reader(data.data(), static_cast<int32_t>(data.size()));
  // From offset 100, 900 bytes remain, or 450 wide values; from 900, 100 packed bytes stand for at
  // most 800. A length of 10 fits and stays. The case with offset 0 has to come first: it reads
  // from the shared reader's current position, which later cases move.
  struct {
    uint16_t flags;
    uint32_t offset, stated, want;
  } cases[] = {{SAMPLE_SIGNED, 0, 2000000000, 1000},
               {SAMPLE_SIGNED | SAMPLE_16BIT, 100, 2000000000, 450},
               {SAMPLE_SIGNED | SAMPLE_IT_PACKED, 900, 4000000000u, 800},
               {SAMPLE_SIGNED, 5, 10, 10}};
  for (auto &c : cases) {
    Tambour_Sample s{};
    s.length = s.loop_end = c.stated;
    s.flags = c.flags;
    s.data_offset = c.offset;
    s.handle = -1;
    ASSERT_NE(SL_RegisterSample(&s, 0, r), nullptr);
    EXPECT_EQ(SL_LoadSamples(), 0);
    EXPECT_EQ(s.length, c.want) << c.stated;
    EXPECT_LE(s.loop_end, c.want);
  }
  _tb_delete_mem_reader(r);
}

}  // namespace
