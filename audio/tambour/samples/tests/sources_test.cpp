// Sound effects from every kind of source a program has at hand: an open stdio stream (WAV and raw), and a
// reader of its own. The same bytes give the same sample whatever the source.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/recording_driver.h"
#include "tambour.h"

namespace {

// The driver is registered by its address, so it needs static storage that outlasts every test in
// the suite.
Tambour_Driver driver = recording::make_driver("recorder", 0, 255);

class Sources : public ::testing::Test {
 protected:
  // This runs once for the whole suite, while SetUp runs before each test, so the driver is
  // registered a single time however many tests there are.
  static void SetUpTestSuite() { Tambour_RegisterDriver(&driver); }
  void SetUp() override {
    recording::reset();
    // The device and mode globals are set ahead of Tambour_Init, so that initialisation sees them.
    md_device = 1;
    md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
    ASSERT_EQ(Tambour_Init(nullptr), 0);
    Tambour_errno = 0;
  }
  void TearDown() override { Tambour_Exit(); }
};

// Appends the low bytes of v, least significant first, whatever the byte order of the host: 22050
// is 0x5622, so put(s, 22050, 4) adds 22 56 00 00 in hex.
void put(std::string &s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// A RIFF/WAVE file of 16-bit PCM laid out as the format defines it.
std::string wave(uint16_t channels, uint32_t rate, const std::vector<int16_t> &values) {
  std::string fmt, data, body = "WAVE";
  put(fmt, 1, 2);
  put(fmt, channels, 2);
  put(fmt, rate, 4);
  // Bytes per second, then bytes per sample frame: 22050 Hz mono gives 44100 and 2.
  put(fmt, rate * channels * 2, 4);
  put(fmt, channels * 2u, 2);
  put(fmt, 16, 2);
  for (int16_t v : values) put(data, static_cast<uint16_t>(v), 2);
  // The fmt chunk has to come before the data it describes, and its id is padded with a space to
  // four characters. No pad byte is needed after a chunk, since 16 bytes and whole 16-bit samples
  // are both even sizes.
  for (const auto &[id, chunk] : {std::pair<std::string, std::string>{"fmt ", fmt}, {"data", data}}) {
    body += id;
    put(body, static_cast<uint32_t>(chunk.size()), 4);
    body += chunk;
  }
  std::string file = "RIFF";
  // The RIFF size counts what follows it, "WAVE" included. Six mono samples give 4 + 24 + 20 = 48,
  // and a file of 56 bytes.
  put(file, static_cast<uint32_t>(body.size()), 4);
  return file + body;
}

// The temporary file vanishes when the caller closes it. Without the rewind the loader would start
// at the end of the bytes just written.
FILE *stream_of(const std::string &bytes) {
  FILE *f = tmpfile();
  if (f == nullptr) return nullptr;
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  return f;
}

// Both ends of the 16-bit range are here, so a wrong sign, a swapped byte or a scaling step would
// change what the driver records.
const std::vector<int16_t> kValues = {0, 1000, -1000, 32767, -32768, 7};

TEST_F(Sources, WaveFromAnOpenStream) {
  FILE *f = stream_of(wave(1, 22050, kValues));
  ASSERT_NE(f, nullptr);
  Tambour_Sample *s = Sample_LoadFP(f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, kValues.size());
  EXPECT_EQ(s->speed, 22050u);
  EXPECT_EQ(s->flags, SAMPLE_16BIT | SAMPLE_SIGNED);
  EXPECT_EQ(recording::recorder().samples.back(), kValues);
  EXPECT_EQ(ftell(f), static_cast<long>(wave(1, 22050, kValues).size())) << "the stream was read, not closed";
  Sample_Free(s);
  fclose(f);
}

TEST_F(Sources, WaveThroughAReaderOfTheCaller) {
  const std::string bytes = wave(1, 8000, kValues);
  Tambour_Reader *r = _tb_new_mem_reader(bytes.data(), static_cast<int32_t>(bytes.size()));
  Tambour_Sample *s = Sample_LoadGeneric(r);
  // The reader stays the caller's to delete, and it goes before the assertion so that a failed
  // load does not leak it.
  _tb_delete_mem_reader(r);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, kValues.size());
  EXPECT_EQ(s->speed, 8000u);
  EXPECT_EQ(recording::recorder().samples.back(), kValues);
  Sample_Free(s);

  // Not RIFF/WAVE at all: no sample and no error.
  const std::string other = "FORM....8SVX";
  r = _tb_new_mem_reader(other.data(), static_cast<int32_t>(other.size()));
  Tambour_errno = 0;
  EXPECT_EQ(Sample_LoadGeneric(r), nullptr);
  EXPECT_EQ(Tambour_errno, 0);
  _tb_delete_mem_reader(r);
}

TEST_F(Sources, RawFromAnOpenStreamTakesTheChosenChannel) {
  std::string raw;
  // The values are interleaved pairs, channel 0 first, so six of them make the three sample frames
  // expected below.
  for (int16_t v : {1, 10, 2, 20, 3, 30}) put(raw, static_cast<uint16_t>(v), 2);
  for (int channel : {0, 1}) {
    FILE *f = stream_of(raw);
    ASSERT_NE(f, nullptr);
    Tambour_Sample *s = Sample_LoadRawFP(f, 11025, channel, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_STEREO);
    ASSERT_NE(s, nullptr) << channel;
    EXPECT_EQ(s->length, 3u);
    EXPECT_EQ(s->speed, 11025u);
    EXPECT_EQ(recording::recorder().samples.back(),
              channel == 0 ? (std::vector<int16_t>{1, 2, 3}) : (std::vector<int16_t>{10, 20, 30}));
    Sample_Free(s);
    fclose(f);
  }
}

TEST_F(Sources, EveryTruncatedStreamLoadsOrFails) {
  const std::string whole = wave(2, 8000, kValues);
  // The cuts run from an empty stream to one byte short of the whole, through the headers as well
  // as the samples.
  for (size_t n = 0; n < whole.size(); ++n) {
    FILE *f = stream_of(whole.substr(0, n));
    ASSERT_NE(f, nullptr);
    // A failed load hands null to Sample_Free, so this also relies on null being accepted there.
    // No values are checked.
    Sample_Free(Sample_LoadFP(f));
    fclose(f);
  }
}

}  // namespace
