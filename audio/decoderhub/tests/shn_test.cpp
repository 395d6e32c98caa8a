// The SHN decoder: Shorten streams written by the test-side encoder, and hand-made malformed ones.
#include <random>

#include "support/hub_fixture.h"
#include "support/sound_writers.h"

namespace {

using namespace hubtest;
namespace sw = soundwriters;

class Shn : public Hub {};

std::vector<int32_t> signal(size_t n, int32_t lo, int32_t hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> v(n);
  int32_t x = (lo + hi) / 2;
  for (int32_t &s : v) {
    x += static_cast<int32_t>(rng() % 201) - 100;
    x = std::clamp(x, lo, hi);
    s = x;
  }
  return v;
}

// The output form of each file type, written independently of the decoder.
bytes expected_output(int type, const std::vector<int32_t> &v) {
  bytes out;
  for (int32_t x : v) {
    switch (type) {
      case 1: out.push_back(static_cast<uint8_t>(std::min(x, 127))); break;
      case 2: out.push_back(static_cast<uint8_t>(std::min(x, 255))); break;
      case 3: sw::put_be16(out, static_cast<uint16_t>(std::min(x, 32767))); break;
      case 4: sw::put_be16(out, static_cast<uint16_t>(std::min(x, 65535))); break;
      case 5: sw::put_le16(out, static_cast<uint16_t>(std::min(x, 32767))); break;
      case 6: sw::put_le16(out, static_cast<uint16_t>(std::min(x, 65535))); break;
      default: ADD_FAILURE() << "type " << type;
    }
  }
  return out;
}

struct ShnCase {
  const char *name;
  int version, type, channels, block;
  int32_t lo, hi;
  uint16_t format;
};
void PrintTo(const ShnCase &c, std::ostream *os) { *os << c.name; }

class ShnDecode : public Shn, public ::testing::WithParamInterface<ShnCase> {};

TEST_P(ShnDecode, MatchesTheEncodedSamples) {
  const ShnCase &c = GetParam();
  sw::shn_params p;
  p.version = c.version;
  p.file_type = c.type;
  p.channels = c.channels;
  p.rate = 22050;
  p.block_size = c.block;
  const int block = c.version == 0 ? 256 : c.block;
  p.samples = signal(static_cast<size_t>(block * c.channels * 5), c.lo, c.hi, 11);
  p.trailing_verbatim = 3;
  p.mid_verbatim = 5;
  const bytes expected = expected_output(c.type, p.samples);
  for (uint32_t buffer : {4096u, 5u, 100u}) {
    Tone_Sample *s = open_bytes(sw::shn_file(p), nullptr, nullptr, buffer);
    ASSERT_NE(s, nullptr) << error_text();
    EXPECT_EQ(decoder_name(s), "Shorten-compressed audio data");
    EXPECT_EQ(s->actual.format, c.format);
    EXPECT_EQ(s->actual.channels, c.channels);
    EXPECT_EQ(s->actual.rate, 22050u);
    EXPECT_EQ(s->flags & TONE_SAMPLEFLAG_CANSEEK, 0u);
    EXPECT_EQ(decode_stepwise(s), expected) << buffer;
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    ASSERT_EQ(Tone_Rewind(s), 1);
    EXPECT_EQ(decode_all(s), expected);
    Tone_FreeSample(s);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, ShnDecode,
                         ::testing::Values(ShnCase{"s16le_mono_v2", 2, 5, 1, 64, -32768, 32767, AUDIO_S16LSB},
                                           ShnCase{"s16be_stereo_v2", 2, 3, 2, 32, -32768, 32767, AUDIO_S16MSB},
                                           ShnCase{"u16le_stereo_v3", 3, 6, 2, 16, 0, 65535, AUDIO_U16LSB},
                                           ShnCase{"u16be_mono_v1", 1, 4, 1, 100, 0, 65535, AUDIO_U16MSB},
                                           ShnCase{"s8_clipped_v2", 2, 1, 1, 50, -300, 300, AUDIO_S8},
                                           ShnCase{"u8_v2", 2, 2, 2, 20, 0, 400, AUDIO_U8},
                                           ShnCase{"s16le_v0", 0, 5, 2, 256, -2000, 2000, AUDIO_S16LSB}),
                         [](const ::testing::TestParamInfo<ShnCase> &i) { return std::string(i.param.name); });

std::string refusal(const bytes &file, const char *hint) {
  return hubtest::refusal(__Tone_DecoderFunctions_SHN, file, hint);
}

bytes with_magic(int version, const bytes &body) {
  bytes b{'a', 'j', 'k', 'g', static_cast<uint8_t>(version)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TEST_F(Shn, HeaderRefusals) {
  sw::shn_params p;
  p.samples.assign(256, 0);
  bytes file = sw::shn_file(p);
  file[4] = 4;
  EXPECT_EQ(refusal(file, nullptr), "SHN: Unsupported file version");
  EXPECT_EQ(refusal(file, "shn"), "opened");
  file[0] = 'x';
  EXPECT_EQ(refusal(file, nullptr), "SHN: Not a SHN file");
  auto header = [](int type, int channels, int block) {
    sw::shn_bits w;
    w.stream_start(2, type, channels, 8000, block, 0, 0);
    w.ucode(4, 2);
    return with_magic(2, w.finish());
  };
  EXPECT_EQ(refusal(header(11, 1, 16), nullptr), "Sound format unsupported");
  EXPECT_EQ(refusal(header(5, 0, 16), nullptr), "SHN: Unsupported header values.");
  EXPECT_EQ(refusal(header(5, 1, 0), nullptr), "SHN: Unsupported header values.");
  EXPECT_EQ(refusal(header(5, 1, 1 << 20), nullptr), "SHN: Unsupported header values.");
  sw::shn_bits w;
  w.header_uint(2, 5, 4);
  w.header_uint(2, 1, 0);
  w.header_uint(2, 16, 8);
  w.header_uint(2, 0, 2);
  w.header_uint(2, 0, 0);
  w.header_uint(2, 0, 1);
  w.ucode(1, 2);
  EXPECT_EQ(refusal(with_magic(2, w.finish()), nullptr), "SHN: Expected VERBATIM function");
}

// Runs the body commands after a valid header and reports the decoded bytes, flags and last text.
struct Outcome {
  bytes data;
  uint32_t flags;
  std::string text;
};
Outcome decode_commands(int max_lpc, void (*body)(sw::shn_bits &)) {
  sw::shn_bits w;
  w.stream_start(2, 5, 1, 8000, 4, max_lpc, 0);
  body(w);
  Tone_Sample *s = open_bytes(with_magic(2, w.finish()), nullptr);
  EXPECT_NE(s, nullptr) << error_text();
  if (s == nullptr) return {};
  Tone_ClearError();
  Outcome o;
  o.data = decode_stepwise(s);
  o.flags = s->flags;
  o.text = error_text();
  Tone_FreeSample(s);
  return o;
}

TEST_F(Shn, LpcBlockPredictsFromHistory) {
  const Outcome o = decode_commands(1, [](sw::shn_bits &w) {
    w.ucode(7, 2);  // LPC
    w.ucode(0, 3);  // energy 0
    w.ucode(1, 2);  // order 1
    w.scode(32, 5);  // coefficient 1.0 in units of 1/32; the offset of 32 adds 1 per step
    for (int i = 0; i < 4; ++i) w.scode(0, 0);
    w.ucode(8, 2);  // zero block
    w.ucode(4, 2);
  });
  EXPECT_EQ(o.data, (bytes{1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(o.flags & TONE_SAMPLEFLAG_EOF);
}

TEST_F(Shn, MalformedCommandsAreBoundedErrors) {
  struct Case {
    const char *name;
    void (*body)(sw::shn_bits &);
    const char *text;
  } cases[] = {
      {"unhandled", [](sw::shn_bits &w) { w.ucode(10, 2); }, "SHN: Unhandled function."},
      {"block_size_grows",
       [](sw::shn_bits &w) {
         w.ucode(5, 2);
         w.header_uint(2, 5, 2);
       },
       "SHN: Block size too large."},
      {"lpc_order_above_max",
       [](sw::shn_bits &w) {
         w.ucode(7, 2);
         w.ucode(1, 3);
         w.ucode(2, 2);
       },
       "SHN: LPC order too large."},
      {"residual_too_wide",
       [](sw::shn_bits &w) {
         w.ucode(1, 2);
         w.ucode(40, 3);
       },
       "SHN: Bad residual width."},
      {"bit_shift_too_large",
       [](sw::shn_bits &w) {
         w.ucode(6, 2);
         w.ucode(40, 2);
       },
       "SHN: Unsupported bit shift."},
      // A unary run longer than any 32-bit value, then the stream ends: an error, not a hang or overflow.
      {"endless_run",
       [](sw::shn_bits &w) {
         w.ucode(1, 2);
         w.ucode(1, 3);
         w.bits(0, 31);
         for (int i = 0; i < 200; ++i) w.bits(0, 32);
       },
       ""},
      {"stream_ends", [](sw::shn_bits &w) { w.ucode(1, 2); }, ""},
  };
  for (const Case &c : cases) {
    const Outcome o = decode_commands(0, c.body);
    EXPECT_TRUE(o.flags & TONE_SAMPLEFLAG_ERROR) << c.name;
    EXPECT_EQ(o.text, c.text) << c.name;
  }
}

TEST_F(Shn, SeekingIsNotImplemented) {
  Tone_Sample s{};
  EXPECT_EQ(__Tone_DecoderFunctions_SHN.seek(&s, 10), 0);
  EXPECT_EQ(error_text(), "SHN: Seeking not implemented");
}

}  // namespace
