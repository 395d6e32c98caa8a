// The AIFF, AU, raw and VOC decoders.
#include "support/hub_fixture.h"
#include "support/sound_writers.h"

namespace {

using namespace hubtest;
namespace sw = soundwriters;

class Formats : public Hub {};

bytes counting(size_t n) { return sw::counting(n, 1, 5); }

TEST_F(Formats, AiffRatesSizesAndChunkOrder) {
  struct Case {
    const char *name;
    sw::aiff_params p;
    uint16_t format;
  };
  const bytes data = counting(200);
  Case cases[] = {{"s16_44100", {2, 16, 44100, data}, AUDIO_S16MSB},
                  {"s8_22050", {1, 8, 22050, data}, AUDIO_S8},
                  {"bits12", {1, 12, 8000, data}, AUDIO_S16MSB},
                  {"aifc_none", {1, 16, 8000, data, true}, AUDIO_S16MSB},
                  {"ssnd_first", {1, 16, 8000, data, false, "NONE", true}, AUDIO_S16MSB},
                  {"ssnd_offset_4", {1, 16, 8000, data, false, "NONE", false, 4}, AUDIO_S16MSB},
                  {"odd_frames_padded", {1, 8, 8000, counting(7)}, AUDIO_S8}};
  for (const Case &c : cases) {
    Tone_Sample *s = open_bytes(sw::aiff_file(c.p), nullptr, nullptr, 64);
    ASSERT_NE(s, nullptr) << c.name << ": " << error_text();
    EXPECT_EQ(decoder_name(s), "Audio Interchange File Format");
    EXPECT_EQ(s->actual.format, c.format) << c.name;
    EXPECT_EQ(s->actual.rate, c.p.rate) << c.name;
    EXPECT_EQ(decode_stepwise(s), c.p.data) << c.name;
    Tone_FreeSample(s);
  }
}

TEST_F(Formats, AiffRateBytesAndRefusals) {
  sw::aiff_params p{1, 16, 44100, counting(8)};
  const bytes r = sw::extended80(44100);
  EXPECT_EQ(r, (bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
  p.rate = 1;
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_AIFF, sw::aiff_file(p), nullptr), "AIFF: Unsupported sample rate.");
  p.rate = 8000;
  p.aifc = true;
  p.compression = "ulaw";
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_AIFF, sw::aiff_file(p), nullptr), "AIFF: Unsupported format");
  p = {1, 24, 8000, counting(9)};
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_AIFF, sw::aiff_file(p), nullptr), "AIFF: Unsupported sample size.");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_AIFF, bytes(12, 'F'), nullptr), "AIFF: Not a FORM file.");
}

TEST_F(Formats, AiffSeeks) {
  const bytes data = counting(16000);
  Tone_Sample *s = open_bytes(sw::aiff_file({1, 16, 8000, data}), nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(Tone_Seek(s, 500), 1);
  EXPECT_EQ(decode_all(s), bytes(data.begin() + 8000, data.end()));
  Tone_FreeSample(s);
}

TEST_F(Formats, AuEncodings) {
  const bytes data = counting(1000);
  // Mu-law: independent G.711 expansion.
  auto mulaw = [](uint8_t b) {
    const int u = ~b & 0xFF;
    const int t = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
  };
  bytes expanded;
  for (uint8_t b : data) sw::put_le16(expanded, static_cast<uint16_t>(mulaw(b)));
  EXPECT_EQ(mulaw(0x00), -32124);
  EXPECT_EQ(mulaw(0x80), 32124);
  EXPECT_EQ(mulaw(0x7F), 0);

  struct Case {
    const char *name;
    bytes file;
    const char *hint;
    uint16_t format;
    bytes expected;
  } cases[] = {{"mulaw", sw::au_file(1, 8000, 1, data), nullptr, AUDIO_S16LSB, expanded},
               {"linear8", sw::au_file(2, 8000, 1, data), nullptr, AUDIO_S8, data},
               {"linear16_annotated", sw::au_file(3, 8000, 2, data, 28), nullptr, AUDIO_S16MSB, data},
               {"headerless", data, "AU", AUDIO_S16LSB, expanded}};
  for (const Case &c : cases) {
    Tone_Sample *s = open_bytes(c.file, c.hint, nullptr, 4096);
    ASSERT_NE(s, nullptr) << c.name << ": " << error_text();
    EXPECT_EQ(decoder_name(s), "Sun/NeXT audio file format");
    EXPECT_EQ(s->actual.format, c.format) << c.name;
    EXPECT_EQ(decode_stepwise(s), c.expected) << c.name;
    Tone_FreeSample(s);
  }
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_AU, sw::au_file(27, 8000, 1, data), nullptr),
            "AU: Unsupported .au encoding");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_AU, data, nullptr), "AU: Not an .AU stream.");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_AU, bytes(10, 0), nullptr), "AU: bad header");
}

TEST_F(Formats, AuMulawReadsHalfABufferAndSeeks) {
  const bytes data = counting(10000);
  Tone_Sample *s = open_bytes(sw::au_file(1, 8000, 1, data), nullptr, nullptr, 4096);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Tone_Decode(s), 4096u);
  ASSERT_EQ(Tone_Seek(s, 1000), 1);
  EXPECT_EQ(decode_all(s).size(), 2u * 2000);
  Tone_FreeSample(s);
}

TEST_F(Formats, RawNeedsItsHintAndAFullFormat) {
  const bytes data = counting(88200 + 400);
  Tone_AudioInfo want{AUDIO_S16LSB, 2, 44100};
  Tone_Sample *s = open_bytes(data, "raw", &want);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(decoder_name(s), "Raw audio");
  EXPECT_FALSE(s->internal->conversion.needed);
  ASSERT_EQ(Tone_Seek(s, 500), 1);
  EXPECT_EQ(decode_all(s), bytes(data.begin() + 88200, data.end()));
  Tone_FreeSample(s);
  Tone_AudioInfo four{AUDIO_S16LSB, 4, 44100};
  Tone_Sample fake{};
  fake.desired = four;
  EXPECT_EQ(__Tone_DecoderFunctions_RAW.open(&fake, "RAW"), 0);
  EXPECT_EQ(error_text(), "RAW: invalid desired format.");
  EXPECT_EQ(__Tone_DecoderFunctions_RAW.open(&fake, nullptr), 0);
  EXPECT_EQ(error_text(), "RAW: extension isn't explicitly \"RAW\".");
}

bytes sound_block(uint8_t tc, const bytes &samples) {
  bytes body{tc, 0};
  body.insert(body.end(), samples.begin(), samples.end());
  return sw::voc_block(1, body);
}
bytes silence_block(uint16_t period, uint8_t tc) {
  return sw::voc_block(3, {static_cast<uint8_t>(period), static_cast<uint8_t>(period >> 8), tc});
}
bytes new_sound_block(uint32_t rate, int bits, int channels, const bytes &samples) {
  bytes body;
  sw::put_le32(body, rate);
  body.push_back(static_cast<uint8_t>(bits));
  body.push_back(static_cast<uint8_t>(channels));
  body.insert(body.end(), 6, 0);
  body.insert(body.end(), samples.begin(), samples.end());
  return sw::voc_block(9, body);
}

struct VocCase {
  const char *name;
  std::vector<bytes> blocks;
  uint16_t format;
  uint8_t channels;
  uint32_t rate;
  bytes expected;
};
void PrintTo(const VocCase &c, std::ostream *os) { *os << c.name; }

class Voc : public Hub, public ::testing::WithParamInterface<VocCase> {};

TEST_P(Voc, DecodesTheBlockChain) {
  const VocCase &c = GetParam();
  for (uint32_t buffer : {4096u, 7u, 64u}) {
    Tone_Sample *s = open_bytes(sw::voc_file(c.blocks), nullptr, nullptr, buffer);
    ASSERT_NE(s, nullptr) << error_text();
    EXPECT_EQ(decoder_name(s), "Creative Labs Voice format");
    EXPECT_EQ(s->actual.format, c.format);
    EXPECT_EQ(s->actual.channels, c.channels);
    EXPECT_EQ(s->actual.rate, c.rate);
    EXPECT_EQ(decode_stepwise(s), c.expected) << buffer;
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    Tone_FreeSample(s);
  }
}

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const bytes kA = counting(100), kB = counting(33);

INSTANTIATE_TEST_SUITE_P(
    Blocks, Voc,
    ::testing::Values(
        VocCase{"sound_tc156", {sound_block(156, kA)}, AUDIO_U8, 1, 10000, kA},
        VocCase{
            "extended_then_sound", {sw::voc_block(8, {0x54, 0xE9, 0, 1}), sound_block(7, kA)}, AUDIO_U8, 2, 22053, kA},
        VocCase{"new_format_16bit", {new_sound_block(44100, 16, 2, kA)}, AUDIO_S16LSB, 2, 44100, kA},
        // Longer than one read of the small buffers: the silence must not turn into data.
        VocCase{"long_silence_8bit",
                {sound_block(156, kB), silence_block(300, 156), sound_block(156, kB)},
                AUDIO_U8,
                1,
                10000,
                cat({kB, bytes(300, 0x80), kB})},
        VocCase{"silence_16bit",
                {new_sound_block(8000, 16, 1, kA), sw::voc_block(3, {100, 0, 131})},
                AUDIO_S16LSB,
                1,
                8000,
                cat({kA, bytes(100 * 8000 * 125 / 1000000, 0)})},
        VocCase{"rescaled_silence",
                {sound_block(156, kB), silence_block(100, 206)},
                AUDIO_U8,
                1,
                10000,
                cat({kB, bytes(50, 0x80)})},
        // A stored rate of 256 Hz is not a time constant; silence after it must not divide by zero.
        VocCase{"rate_value_256",
                {new_sound_block(256, 8, 1, kB), silence_block(10, 56)},
                AUDIO_U8,
                1,
                256,
                cat({kB, bytes(10 * 256 * 200 / 1000000, 0x80)})},
        VocCase{"marker_text_repeat_continuation",
                {sound_block(156, kA), sw::voc_block(4, {1, 0}), sw::voc_block(5, bytes(9, 't')),
                 sw::voc_block(6, {2, 0}), sw::voc_block(2, kB), sw::voc_block(7, {}), sw::voc_block(200, {1})},
                AUDIO_U8,
                1,
                10000,
                cat({kA, kB})}),
    [](const ::testing::TestParamInfo<VocCase> &i) { return std::string(i.param.name); });

TEST_F(Formats, VocRefusalsAndShortBlocks) {
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_VOC, bytes(30, 'C'), nullptr), "VOC: Wrong signature; not a VOC file.");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_VOC, sw::voc_file({}), nullptr), "VOC: data had no sound!");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_VOC, sw::voc_file({sound_block(0, kA)}), nullptr),
            "VOC: Sample rate is zero?");
  for (uint8_t type : {1, 3, 8, 9}) {
    EXPECT_EQ(refusal(__Tone_DecoderFunctions_VOC, sw::voc_file({sw::voc_block(type, {1})}), nullptr),
              "VOC: Block too short.")
        << int{type};
  }
  // A later block with another rate code ends the read with an error.
  Tone_Sample *s = open_bytes(sw::voc_file({sound_block(156, kA), sound_block(100, kB)}), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Tone_Decode(s), kA.size());
  EXPECT_EQ(error_text(), "VOC sample rate codes differ");
  Tone_FreeSample(s);
}

TEST_F(Formats, VocSeeks) {
  const bytes data = counting(20000);
  Tone_Sample *s = open_bytes(
      sw::voc_file({sound_block(156, bytes(data.begin(), data.begin() + 5000)), silence_block(1000, 156),
                    sw::voc_block(2, bytes(data.begin() + 5000, data.end()))}),
      nullptr);
  ASSERT_NE(s, nullptr);
  const bytes all = decode_all(s);
  ASSERT_EQ(all.size(), 21000u);
  ASSERT_EQ(Tone_Seek(s, 550), 1);  // inside the silence
  EXPECT_EQ(decode_all(s), bytes(all.begin() + 5500, all.end()));
  EXPECT_EQ(Tone_Seek(s, 5000), 0);
  ASSERT_EQ(Tone_Seek(s, 0), 1);
  EXPECT_EQ(decode_all(s), all);
  Tone_FreeSample(s);
}

}  // namespace
