// The WAV decoder: PCM and Microsoft ADPCM, chunk walking, seeking.
#include <random>

#include "support/hub_fixture.h"
#include "support/sound_writers.h"

namespace {

using namespace hubtest;
namespace sw = soundwriters;

// Builds WAV files in memory, opens them through the hub and compares format fields, flags,
// refusal texts and decoded bytes with what the files call for. PCM data must come back byte for
// byte. For ADPCM, adpcm_file draws random blocks, packs them with encode_block and runs
// reference_decode over the same blocks, so the expected samples do not come from the hub. Seeks
// are given in milliseconds and checked against the tail of the full sound.
class Wav : public Hub {};

bytes counting(size_t n) { return sw::counting(n, 3, 7); }

struct OpenCase {
  const char *name;
  int channels;
  uint32_t rate;
  int bits;
  uint16_t format;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.name; }

class WavOpen : public Wav, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(WavOpen, FormatFollowsTheHeader) {
  const OpenCase &c = GetParam();
  // 400 bytes are whole frames in each case (4, 1 and 2 bytes a frame), so nothing is left over at
  // the end.
  const bytes data = counting(400);
  Tone_Sample *s = open_bytes(sw::wav_pcm(c.channels, c.rate, c.bits, data), nullptr);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(s->actual.format, c.format);
  EXPECT_EQ(s->actual.channels, c.channels);
  EXPECT_EQ(s->actual.rate, c.rate);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_CANSEEK);
  EXPECT_EQ(decode_all(s), data);
  Tone_FreeSample(s);
}

INSTANTIATE_TEST_SUITE_P(Pcm, WavOpen,
                         ::testing::Values(OpenCase{"s16_stereo_44100", 2, 44100, 16, AUDIO_S16LSB},
                                           OpenCase{"u8_mono_8000", 1, 8000, 8, AUDIO_U8},
                                           OpenCase{"s16_mono_22050", 1, 22050, 16, AUDIO_S16LSB}),
                         [](const ::testing::TestParamInfo<OpenCase> &i) { return std::string(i.param.name); });

struct RefuseCase {
  const char *name;
  bytes file;
  const char *text;
};
void PrintTo(const RefuseCase &c, std::ostream *os) { *os << c.name; }

class WavRefuse : public Wav, public ::testing::WithParamInterface<RefuseCase> {};

// Opened through the hint so that the WAV decoder's own text is the last one set before the others try.
TEST_P(WavRefuse, WithItsText) {
  const RefuseCase &c = GetParam();
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_WAV, c.file, "WAV"), c.text);
}

bytes with_tag_bits(uint16_t tag, int bits) {
  // The data chunk is present so that the refusal can't be the one for missing data.
  return sw::wav_file({sw::wav_fmt_pcm(1, 8000, bits, tag), sw::riff_chunk("data", bytes(16, 0))});
}

// Texts are compared whole, punctuation included: the one for tag_3 has no full stop. The 10-byte
// chunk of short_fmt is found but is shorter than the 16 bytes of PCM fields, which sets it apart
// from no_fmt.
INSTANTIATE_TEST_SUITE_P(
    Headers, WavRefuse,
    ::testing::Values(
        RefuseCase{"not_riff", bytes(44, 'x'), "WAV: Not a RIFF file."},
        RefuseCase{"not_wave",
                   [] {
                     bytes b = sw::wav_pcm(1, 8000, 8, {});
                     // Bytes 0 to 7 hold the RIFF tag and the size, so this spoils only the form
                     // type and the file still passes the RIFF check.
                     b[8] = 'X';
                     return b;
                   }(),
                   "WAV: Not a WAVE file."},
        RefuseCase{"no_fmt", sw::wav_file({sw::riff_chunk("data", bytes(4, 0))}), "WAV: No format chunk."},
        RefuseCase{"short_fmt", sw::wav_file({sw::riff_chunk("fmt ", bytes(10, 0))}), "WAV: Can't read format chunk."},
        RefuseCase{"bits_12", with_tag_bits(1, 12), "WAV: Unsupported sample size."},
        RefuseCase{"pcm_with_4_bits", with_tag_bits(1, 4), "WAV: Unsupported sample size."},
        RefuseCase{"adpcm_with_8_bits", with_tag_bits(2, 8), "WAV: Unsupported sample size."},
        RefuseCase{"adpcm_with_16_bits", with_tag_bits(2, 16), "WAV: Unsupported sample size."},
        RefuseCase{"tag_3", with_tag_bits(3, 16), "WAV: Unsupported format"},
        RefuseCase{"no_data", sw::wav_file({sw::wav_fmt_pcm(1, 8000, 8)}), "WAV: No data chunk."}),
    [](const ::testing::TestParamInfo<RefuseCase> &i) { return std::string(i.param.name); });

// Chunks of odd size carry a pad byte; the walk must step over it to find the next chunk.
TEST_F(Wav, OddChunksArePaddedAndOtherChunksSkipped) {
  // An odd length here too, so a pad byte and the cue chunk follow the sound; neither may show up
  // in the output.
  const bytes data = counting(101);
  const bytes file = sw::wav_file({sw::riff_chunk("junk", bytes(3, 9)), sw::wav_fmt_pcm(1, 8000, 8),
                                   sw::riff_chunk("LIST", bytes(5, 'L')), sw::riff_chunk("data", data),
                                   sw::riff_chunk("cue ", bytes(24, 0xCC))});
  Tone_Sample *s = open_bytes(file, nullptr, nullptr, 64);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(decode_stepwise(s), data);
  Tone_FreeSample(s);
}

TEST_F(Wav, LastReadSetsEof) {
  Tone_Sample *s = open_bytes(sw::wav_pcm(1, 8000, 8, counting(100)), nullptr, nullptr, 64);
  ASSERT_NE(s, nullptr);
  // 36 bytes are still to come, so a full buffer must not raise the flag. The short read raises it
  // itself, without a further call that returns 0.
  EXPECT_EQ(Tone_Decode(s), 64u);
  EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_EOF);
  EXPECT_EQ(Tone_Decode(s), 36u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  Tone_FreeSample(s);
}

TEST_F(Wav, PcmSeekPositionsAndClampsPastTheEnd) {
  const bytes data = counting(30000);
  Tone_Sample *s = open_bytes(sw::wav_pcm(1, 22050, 8, data), nullptr);
  ASSERT_NE(s, nullptr);
  // 1000 ms at 22050 one-byte frames a second is byte 22050, which leaves 7950 bytes to decode.
  ASSERT_EQ(Tone_Seek(s, 1000), 1);
  EXPECT_EQ(decode_all(s), bytes(data.begin() + 22050, data.end()));
  // Far past the 30000 bytes there are: the seek still succeeds, and the next read finds the end.
  // The rewind after it must bring the whole sound back.
  ASSERT_EQ(Tone_Seek(s, 100000), 1);
  EXPECT_EQ(Tone_Decode(s), 0u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  ASSERT_EQ(Tone_Rewind(s), 1);
  EXPECT_EQ(decode_all(s), data);
  Tone_FreeSample(s);
}

// An independent Microsoft ADPCM decoder for the expected samples.
const std::vector<int16_t> kCoefficients = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
// Factors in 256ths, indexed by the raw nibble: 230 shrinks the delta and 768 triples it. Entries
// 9 to 15 stand for -7 to -1 and mirror 7 to 1; entry 8 stands for -8.
constexpr int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// The first four vectors hold one entry a channel; s1 is the newer header sample and s2 the older.
// The nibbles in codes alternate between the channels.
struct AdpcmBlock {
  std::vector<uint8_t> predictor;
  std::vector<int> delta, s1, s2;
  bytes codes;  // nibbles packed high first
};

// Each field is written for all channels before the next field starts, 7 header bytes a channel.
// The newer sample goes before the older one, the reverse of the order in which they are played.
bytes encode_block(const AdpcmBlock &b, int channels) {
  bytes out;
  for (int c = 0; c < channels; ++c) out.push_back(b.predictor[c]);
  for (int c = 0; c < channels; ++c) sw::put_le16(out, static_cast<uint32_t>(b.delta[c]));
  for (int c = 0; c < channels; ++c) sw::put_le16(out, static_cast<uint16_t>(b.s1[c]));
  for (int c = 0; c < channels; ++c) sw::put_le16(out, static_cast<uint16_t>(b.s2[c]));
  out.insert(out.end(), b.codes.begin(), b.codes.end());
  return out;
}

// The block is taken by value because its delta, s1 and s2 serve as the running state. The result
// is interleaved by channel.
std::vector<int16_t> reference_decode(AdpcmBlock b, int channels, int samples_per_block) {
  std::vector<int16_t> out;
  for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(b.s2[c]));
  for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(b.s1[c]));
  size_t nibble_index = 0;
  // The two header samples count towards samples_per_block, so the codes start at frame 2.
  for (int f = 2; f < samples_per_block; ++f) {
    for (int c = 0; c < channels; ++c) {
      const uint8_t byte = b.codes[nibble_index / 2];
      const int nib = (nibble_index % 2 == 0) ? byte >> 4 : byte & 15;
      ++nibble_index;
      const int16_t *k = &kCoefficients[2 * b.predictor[c]];
      // Division rounds towards zero where a shift would round down: -1 / 256 is 0, but -1 >> 8 is
      // -1.
      const int pred = (b.s1[c] * k[0] + b.s2[c] * k[1]) / 256;
      int v = pred + (nib >= 8 ? nib - 16 : nib) * b.delta[c];
      v = std::clamp(v, -32768, 32767);
      // The sample above must use the delta from before this update. The floor of 16 is applied
      // before the cut to 16 bits: 30000 with nibble 8 gives 90000, kept as 24464.
      b.delta[c] = std::max(16, b.delta[c] * kAdapt[nib] / 256) & 0xFFFF;  // stored in 16 bits
      // The older sample must be taken over before s1 is replaced. The history keeps the clamped
      // value, as the next prediction builds on it.
      b.s2[c] = b.s1[c];
      b.s1[c] = v;
      out.push_back(static_cast<int16_t>(v));
    }
  }
  return out;
}

struct AdpcmFile {
  bytes file;
  std::vector<int16_t> expected;
};

AdpcmFile adpcm_file(int channels, int samples_per_block, int blocks, uint32_t seed, uint32_t rate = 1000) {
  std::mt19937 rng(seed);
  // Two stereo channels of 500 samples need 498 code bytes, a block of 512. A mono block needs an
  // even sample count: with 5, three nibbles would get one byte and reference_decode would read
  // past it.
  const int code_bytes = (samples_per_block - 2) * channels / 2;
  const int block_align = 7 * channels + code_bytes;
  bytes data;
  AdpcmFile f;
  for (int k = 0; k < blocks; ++k) {
    AdpcmBlock b;
    for (int c = 0; c < channels; ++c) {
      // Seven coefficient pairs, so the index stays within 0 to 6.
      b.predictor.push_back(static_cast<uint8_t>(rng() % 7));
      b.delta.push_back(static_cast<int>(16 + rng() % 500));
      b.s1.push_back(static_cast<int16_t>(rng()));
      b.s2.push_back(static_cast<int16_t>(rng()));
    }
    for (int i = 0; i < code_bytes; ++i) b.codes.push_back(static_cast<uint8_t>(rng()));
    const bytes enc = encode_block(b, channels);
    data.insert(data.end(), enc.begin(), enc.end());
    const auto dec = reference_decode(b, channels, samples_per_block);
    f.expected.insert(f.expected.end(), dec.begin(), dec.end());
  }
  f.file = sw::wav_file(
      {sw::wav_fmt_adpcm(channels, rate, block_align, samples_per_block, kCoefficients), sw::riff_chunk("data", data)});
  return f;
}

// Writes low byte first whatever the host's order, to match AUDIO_S16LSB.
bytes as_bytes(const std::vector<int16_t> &v) {
  bytes b;
  for (int16_t x : v) sw::put_le16(b, static_cast<uint16_t>(x));
  return b;
}

TEST_F(Wav, AdpcmBlocksDecodeLikeTheReference) {
  // A decoded block is 2000 bytes: 4096 spans blocks, 4 is a single frame, 6 is not a whole number
  // of frames and 1000 is half a block.
  for (uint32_t buffer : {4096u, 4u, 6u, 1000u}) {
    const AdpcmFile f = adpcm_file(2, 500, 3, 7);
    Tone_Sample *s = open_bytes(f.file, nullptr, nullptr, buffer);
    ASSERT_NE(s, nullptr) << error_text();
    EXPECT_EQ(s->actual.format, AUDIO_S16LSB);
    EXPECT_EQ(s->actual.channels, 2);
    const bytes got = decode_stepwise(s);
    EXPECT_EQ(got.size(), 3u * 500 * 4) << buffer;
    EXPECT_EQ(got, as_bytes(f.expected)) << buffer;
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    Tone_FreeSample(s);
  }
}

TEST_F(Wav, AdpcmNibblesAndMinimumDelta) {
  // Predictor 0 is the pair 256, 0, so each prediction is just the previous sample, and the zero
  // nibbles of the last frame repeat 16 and -16. The first four expected values are the header's
  // samples.
  AdpcmBlock b{{0, 0}, {16, 16}, {0, 0}, {0, 0}, {0x1F, 0x00}};
  bytes data = encode_block(b, 2);
  const bytes file = sw::wav_file({sw::wav_fmt_adpcm(2, 8000, 16, 4, kCoefficients), sw::riff_chunk("data", data)});
  Tone_Sample *s = open_bytes(file, nullptr);
  ASSERT_NE(s, nullptr) << error_text();
  const bytes got = decode_all(s);
  // Frame 2: nibble 1 gives +16 and nibble 15 (-1) gives -16; frame 3: nibble 0 with the delta raised to 16.
  EXPECT_EQ(got, as_bytes({0, 0, 0, 0, 16, -16, 16, -16}));
  Tone_FreeSample(s);
}

TEST_F(Wav, AdpcmSeekLandsInTheRightBlockAndClamps) {
  // At the default rate of 1000 a millisecond is one frame, so seek times read as frame numbers.
  // The file has 400 frames.
  const AdpcmFile f = adpcm_file(1, 100, 4, 3);
  Tone_Sample *s = open_bytes(f.file, nullptr);
  ASSERT_NE(s, nullptr) << error_text();
  ASSERT_EQ(Tone_Seek(s, 200), 1);  // 200 frames in: block 2, its header's older sample consumed
  const bytes tail = decode_all(s);
  const bytes all = as_bytes(f.expected);
  // Frame 201, not 200, is the first one expected: 199 frames of 2 bytes remain.
  EXPECT_EQ(tail, bytes(all.begin() + 201 * 2, all.end()));
  ASSERT_EQ(Tone_Seek(s, 100000), 1);
  EXPECT_EQ(Tone_Decode(s), 0u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  Tone_FreeSample(s);
}

}  // namespace
