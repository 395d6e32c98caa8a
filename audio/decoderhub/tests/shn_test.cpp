// The SHN decoder: Shorten streams written by the test-side encoder, and hand-made malformed ones.
#include <algorithm>
#include <random>
#include <string>

#include "support/hub_fixture.h"
#include "support/sound_writers.h"

namespace {

using namespace hubtest;
namespace sw = soundwriters;

// Adds nothing to the hub's fixture; it groups these tests under their own name.
class Shn : public Hub {};

// A random walk, clamped to lo and hi, that is the same on every run for a given seed, because the
// standard fixes the output of mt19937. Neighbouring values stay within 100 of each other, so the
// differences the encoder has to store remain small.
std::vector<int32_t> signal(size_t n, int32_t lo, int32_t hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> v(n);
  int32_t x = (lo + hi) / 2;
  for (int32_t &s : v) {
    // The remainder is 0 to 200, so a step is -100 to 100. The conversion to a signed type has to
    // come before the subtraction, which would wrap around in unsigned arithmetic.
    x += static_cast<int32_t>(rng() % 201) - 100;
    // The running value itself is clamped, so the walk stays at an end only until a step leads
    // back, and does not drift out of reach.
    x = std::clamp(x, lo, hi);
    s = x;
  }
  return v;
}

// The output form of each file type, written independently of the decoder: values beyond the type's
// range are held at its ends.
bytes expected_output(int type, const std::vector<int32_t> &v) {
  // Takes the samples in interleaved order and returns the bytes as a caller reads them: two per
  // sample for types 3 to 6, one for the others.
  bytes out;
  for (int32_t x : v) {
    switch (type) {
      case 1: out.push_back(static_cast<uint8_t>(std::clamp(x, -128, 127))); break;
      case 2: out.push_back(static_cast<uint8_t>(std::clamp(x, 0, 255))); break;
      case 3: sw::put_be16(out, static_cast<uint16_t>(std::clamp(x, -32768, 32767))); break;
      case 4: sw::put_be16(out, static_cast<uint16_t>(std::clamp(x, 0, 65535))); break;
      case 5: sw::put_le16(out, static_cast<uint16_t>(std::clamp(x, -32768, 32767))); break;
      case 6: sw::put_le16(out, static_cast<uint16_t>(std::clamp(x, 0, 65535))); break;
      case 9: {
        // Negative values are folded behind the positive ones before the bits are flipped: 0 gives
        // 0xD5, while -1 becomes 128 and gives 0x55.
        const int32_t held = std::clamp(x, -128, 127);
        out.push_back(static_cast<uint8_t>((held >= 0 ? held : 127 - held) ^ 0xD5));
        break;
      }
      // A type without a rule fails the test here, where an empty expectation could otherwise
      // agree with a decoder that returned nothing.
      default: ADD_FAILURE() << "type " << type;
    }
  }
  return out;
}

struct ShnCase {
  const char *name;
  // The block length counts samples per channel. For version 0 the test works with 256 whatever
  // stands here.
  int version, type, channels, block;
  // May reach beyond the type's range on purpose, so that clipping is tested along with the plain
  // values.
  int32_t lo, hi;
  uint16_t format;
};
// googletest finds this through the argument's namespace and prints the case's name in place of
// its raw bytes.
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
  // Only the number of samples depends on this. It must be a whole number of blocks for each
  // channel, and here it is five.
  const int block = c.version == 0 ? 256 : c.block;
  p.samples = signal(static_cast<size_t>(block * c.channels * 5), c.lo, c.hi, 11);
  // The expected bytes are built from the samples alone, so whatever the two verbatim settings add
  // to the stream must not show up in the output.
  p.trailing_verbatim = 3;
  p.mid_verbatim = 5;
  const bytes expected = expected_output(c.type, p.samples);
  // The output must not depend on the buffer size. 5 bytes is no whole number of 16-bit samples,
  // and 100 cuts across the blocks of several cases.
  for (uint32_t buffer : {4096u, 5u, 100u}) {
    Tone_Sample *s = open_bytes(sw::shn_file(p), nullptr, nullptr, buffer);
    ASSERT_NE(s, nullptr) << error_text();
    // The file was opened without a hint, so this shows that the hub picked the SHN decoder by
    // itself.
    EXPECT_EQ(decoder_name(s), "Shorten-compressed audio data");
    EXPECT_EQ(s->actual.format, c.format);
    EXPECT_EQ(s->actual.channels, c.channels);
    EXPECT_EQ(s->actual.rate, 22050u);
    EXPECT_EQ(s->flags & TONE_SAMPLEFLAG_CANSEEK, 0u);
    EXPECT_EQ(decode_stepwise(s), expected) << buffer;
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    // The second pass must give the same bytes, which needs the decoder to reset its prediction
    // history and its place in the stream, not just the flag.
    ASSERT_EQ(Tone_Rewind(s), 1);
    EXPECT_EQ(decode_all(s), expected);
    Tone_FreeSample(s);
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The s8 and u8 cases run past their ranges at both ends.
INSTANTIATE_TEST_SUITE_P(Types, ShnDecode,
                         ::testing::Values(ShnCase{"s16le_mono_v2", 2, 5, 1, 64, -32768, 32767, AUDIO_S16LSB},
                                           ShnCase{"s16be_stereo_v2", 2, 3, 2, 32, -32768, 32767, AUDIO_S16MSB},
                                           ShnCase{"u16le_stereo_v3", 3, 6, 2, 16, 0, 65535, AUDIO_U16LSB},
                                           ShnCase{"u16be_mono_v1", 1, 4, 1, 100, 0, 65535, AUDIO_U16MSB},
                                           ShnCase{"s8_clipped_v2", 2, 1, 1, 50, -300, 300, AUDIO_S8},
                                           ShnCase{"u8_v2", 2, 2, 2, 20, -200, 400, AUDIO_U8},
                                           ShnCase{"s16le_v0", 0, 5, 2, 256, -2000, 2000, AUDIO_S16LSB}),
                         [](const ::testing::TestParamInfo<ShnCase> &i) { return std::string(i.param.name); });

// Returns the error text, or "opened" if the decoder takes the file. The hubtest:: is needed,
// since this function hides the helper of the same name.
std::string refusal(const bytes &file, const char *hint) {
  return hubtest::refusal(__Tone_DecoderFunctions_SHN, file, hint);
}

// The four magic bytes and the version byte come before the bit-packed part, which is why the
// tests below change the version through file[4].
bytes with_magic(int version, const bytes &body) {
  bytes b{'a', 'j', 'k', 'g', static_cast<uint8_t>(version)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TEST_F(Shn, HeaderRefusals) {
  sw::shn_params p;
  p.samples.assign(256, 0);
  bytes file = sw::shn_file(p);
  // No version above 3 is decoded in these tests. Without a hint version 4 is refused, but with
  // the "shn" hint the next check but one expects the same bytes to open.
  file[4] = 4;
  EXPECT_EQ(refusal(file, nullptr), "SHN: Unsupported file version");
  EXPECT_EQ(refusal(file, "shn"), "opened");
  // The version byte is still 4 here, so the text also shows that the magic is judged before the
  // version.
  file[0] = 'x';
  EXPECT_EQ(refusal(file, nullptr), "SHN: Not a SHN file");
  // Builds a stream that holds nothing but a header and the command that ends it, so a refusal can
  // only come from the values passed in.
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
  // The same header fields written one by one: type 5, one channel, block size 16, then three
  // zeros.
  sw::shn_bits w;
  w.header_uint(2, 5, 4);
  w.header_uint(2, 1, 0);
  w.header_uint(2, 16, 8);
  w.header_uint(2, 0, 2);
  w.header_uint(2, 0, 0);
  w.header_uint(2, 0, 1);
  // A difference block stands where the first command has to be VERBATIM, so the file is refused
  // at opening and not later while decoding.
  w.ucode(1, 2);
  EXPECT_EQ(refusal(with_magic(2, w.finish()), nullptr), "SHN: Expected VERBATIM function");
}

// Runs the body commands after a valid header and reports the decoded bytes, flags and last text.
struct Outcome {
  bytes data;
  uint32_t flags;
  std::string text;
};
// The header sets 16-bit little-endian mono with blocks of 4 samples, so one full block comes out
// as 8 bytes. The body is a plain function pointer, so the lambdas passed in cannot capture
// anything.
Outcome decode_commands(int max_lpc, void (*body)(sw::shn_bits &)) {
  sw::shn_bits w;
  w.stream_start(2, 5, 1, 8000, 4, max_lpc, 0);
  body(w);
  Tone_Sample *s = open_bytes(with_magic(2, w.finish()), nullptr);
  EXPECT_NE(s, nullptr) << error_text();
  // ASSERT cannot be used in a function that returns a value, so the null case is left by hand
  // with an empty outcome.
  if (s == nullptr) return {};
  // Clears any text left from opening, so that the text in the outcome belongs to the decoding
  // alone.
  Tone_ClearError();
  Outcome o;
  o.data = decode_stepwise(s);
  // Read after decoding, which sets the end and error flags, and before the sample is freed.
  o.flags = s->flags;
  o.text = error_text();
  Tone_FreeSample(s);
  return o;
}

TEST_F(Shn, LpcBlockPredictsFromHistory) {
  // The maximum order of 1 is needed, since a predictor of a higher order than the header allows
  // is refused.
  const Outcome o = decode_commands(1, [](sw::shn_bits &w) {
    w.ucode(7, 2);  // LPC
    w.ucode(0, 3);  // energy 0
    w.ucode(1, 2);  // order 1
    w.scode(32, 5);  // coefficient 1.0 in units of 1/32; the offset of 32 adds 1 per step
    for (int i = 0; i < 4; ++i) w.scode(0, 0);
    // Four zero samples follow the ramp, so the end of the LPC block is checked too: the
    // prediction must not run on into the next block.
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
         // Sets a block size of 5 where the header gave 4. The header's size is the upper limit
         // for the whole stream.
         w.ucode(5, 2);
         w.header_uint(2, 5, 2);
       },
       "SHN: Block size too large."},
      {"lpc_order_above_max",
       [](sw::shn_bits &w) {
         // An LPC block with energy 1 and order 2, while the loop below passes a maximum order of
         // 0.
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
         // With the 31 above, this makes 6431 zero bits, and nothing is written after them to end
         // the run.
         for (int i = 0; i < 200; ++i) w.bits(0, 32);
       },
       ""},
      {"stream_ends", [](sw::shn_bits &w) { w.ucode(1, 2); }, ""},
  };
  for (const Case &c : cases) {
    const Outcome o = decode_commands(0, c.body);
    // decode_commands requires each stream to open, so these errors must arise while decoding. A
    // stream that merely ends too early sets the flag without any text.
    EXPECT_TRUE(o.flags & TONE_SAMPLEFLAG_ERROR) << c.name;
    EXPECT_EQ(o.text, c.text) << c.name;
  }
}

// Decodes a mono file of the given values and reports its bytes.
bytes decode_values(int type, int shift, const std::vector<int32_t> &values) {
  sw::shn_params p;
  p.file_type = type;
  // One block holds all the values, so the list may have any length that is a valid block size.
  p.block_size = static_cast<int>(values.size());
  p.bit_shift = shift;
  p.samples = values;
  Tone_Sample *s = hubtest::open_bytes(sw::shn_file(p), nullptr);
  EXPECT_NE(s, nullptr) << error_text();
  if (s == nullptr) return {};
  // Limits this helper to types whose output is reported as unsigned bytes, which here are the
  // mu-law types 0 and 8.
  EXPECT_EQ(s->actual.format, AUDIO_U8);
  const bytes out = decode_all(s);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
  Tone_FreeSample(s);
  return out;
}

TEST_F(Shn, UlawMappingHoldsTheGivenRows) {
  std::vector<int32_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = i - 128;
  bytes row0, row0_second_variant;
  for (int32_t v : all) {
    // Type 0 maps -128 to 127, then -127 to -1 onto 0 to 126, and 0 to 127 onto 255 down to 128.
    row0.push_back(static_cast<uint8_t>(v == -128 ? 0x7F : v < 0 ? v + 127 : 255 - v));
    const int32_t index = v < 0 ? v + 1 : v;  // the second variant reads negative values one place up
    // Here -1 takes the 127, while -128 gives 0 and -2 gives 126. From 0 upwards both variants
    // agree.
    row0_second_variant.push_back(v == -1 ? 0x7F : static_cast<uint8_t>(index < 0 ? index + 127 : 255 - index));
  }
  EXPECT_EQ(decode_values(0, 0, all), row0);
  EXPECT_EQ(decode_values(8, 0, all), row0_second_variant);
  // The values -128 to -117. With a shift of 1 the first eight give the even bytes 112 to 126,
  // then -120 gives 127 and -119 starts over at 0, so the shift changes the mapping and is no
  // plain multiplication of the output.
  const std::vector<int32_t> start(all.begin(), all.begin() + 12);
  EXPECT_EQ(decode_values(0, 1, start), (bytes{112, 114, 116, 118, 120, 122, 124, 126, 127, 0, 1, 2}));
}

// Every mu-law level and a wandering signal, as 16-bit linear samples.
std::vector<int16_t> ulaw_test_signal() {
  std::vector<int16_t> linear;
  for (int b = 0; b < 256; ++b) linear.push_back(sw::g711_ulaw_linear(static_cast<uint8_t>(b)));
  for (int32_t x : signal(768, -32768, 32767, 5)) linear.push_back(static_cast<int16_t>(x));
  // A second walk close to zero, where mu-law steps are finest. The three parts give 256 + 768 +
  // 256 = 1280 samples, exactly 20 blocks of 64; a change to these counts must keep to whole
  // blocks.
  for (int32_t x : signal(256, -300, 300, 6)) linear.push_back(static_cast<int16_t>(x));
  return linear;
}

class ShnUlawShift : public Shn, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(ShnUlawShift, DecodesToTheRequantisedSamples) {
  const auto [type, shift] = GetParam();
  std::vector<int32_t> values;
  bytes expected;
  for (int16_t x : ulaw_test_signal()) {
    const uint8_t byte = sw::g711_ulaw(x);
    values.push_back(sw::shn_ulaw_value(type, shift, byte));
    // The byte nearest zero of those of the sample's sign that re-quantise as it does.
    const int code = sw::shn_ulaw_code(byte, shift);
    const auto magnitude = [](int b) { return std::abs(sw::g711_ulaw_linear(static_cast<uint8_t>(b))); };
    // The search always finds a byte, since the sample's own byte has its own sign and code.
    int nearest = -1;
    for (int b = 0; b < 256; ++b) {
      // Mu-law bytes below 0x80 are the negative ones. Comparing the sign separately keeps the two
      // zeros, 0x7F and 0xFF, apart.
      if ((b < 0x80) != (byte < 0x80) || sw::shn_ulaw_code(static_cast<uint8_t>(b), shift) != code) continue;
      if (nearest < 0 || magnitude(b) < magnitude(nearest)) nearest = b;
    }
    expected.push_back(static_cast<uint8_t>(nearest));
    if (shift == 0) {
      EXPECT_EQ(nearest, byte);  // no bits dropped: the file is lossless
    }
  }
  ASSERT_EQ(values.size() % 64, 0u);
  sw::shn_params p;
  p.file_type = type;
  p.block_size = 64;
  p.bit_shift = shift;
  p.samples = values;
  for (uint32_t buffer : {4096u, 7u}) {
    Tone_Sample *s = open_bytes(sw::shn_file(p), nullptr, nullptr, buffer);
    ASSERT_NE(s, nullptr) << error_text();
    EXPECT_EQ(decode_stepwise(s), expected) << buffer;
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
    Tone_FreeSample(s);
  }
}

// Range leaves out its end, so the shifts are 0 to 12, which makes 26 cases with the two types.
// The test below takes 13, the first shift beyond them.
INSTANTIATE_TEST_SUITE_P(Shifts, ShnUlawShift, ::testing::Combine(::testing::Values(0, 8), ::testing::Range(0, 13)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &i) {
                           return "type" + std::to_string(std::get<0>(i.param)) + "_shift" +
                                  std::to_string(std::get<1>(i.param));
                         });

TEST_F(Shn, UlawShiftPastTheTableIsAnError) {
  for (int type : {0, 8}) {
    sw::shn_bits w;
    w.stream_start(2, type, 1, 8000, 4, 0, 0);
    w.ucode(6, 2);
    // The shift comes before any block, so the zero block after it must not produce a single byte.
    w.ucode(13, 2);
    w.ucode(8, 2);
    w.ucode(4, 2);
    Tone_Sample *s = open_bytes(with_magic(2, w.finish()), nullptr);
    ASSERT_NE(s, nullptr) << error_text();
    EXPECT_TRUE(decode_all(s).empty());
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_ERROR) << type;
    EXPECT_EQ(error_text(), "SHN: Unsupported bit shift.") << type;
    Tone_FreeSample(s);
  }
}

// The stream's channel count is the one its blocks go round; the WAVE header inside must say the same, or
// the sample would play its frames as other frames at another length.
TEST_F(Shn, TheTwoChannelCountsAgreeOrTheFileIsRefused) {
  // In the pair with 257 the low byte equals the stream's single channel, so a comparison cut down
  // to 8 bits would wrongly accept it. The last two pairs agree and must open, up to 255 channels.
  const struct { int stream, wave; } cases[] = {{2, 1}, {255, 1}, {1, 2}, {3, 2}, {2, 0}, {1, 257}, {2, 2}, {255, 255}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.stream) + " channels in the stream, " + std::to_string(c.wave) + " in the header");
    sw::shn_params p;
    p.channels = c.stream;
    p.wave_channels = c.wave;
    p.block_size = 8;
    // One block of 8 samples for each channel, all with the value 5.
    p.samples.assign(static_cast<size_t>(8 * c.stream), 5);
    const bytes file = sw::shn_file(p);
    if (c.stream != c.wave) {
      EXPECT_EQ(refusal(file, nullptr), "SHN: Channel counts disagree.");
      // No other decoder takes the file, and the caller is told why this one refused it.
      for (const char *hint : {"SHN", static_cast<const char *>(nullptr), "WAV"}) {
        EXPECT_EQ(open_bytes(file, hint), nullptr);
        EXPECT_EQ(error_text(), "SHN: Channel counts disagree.") << (hint != nullptr ? hint : "no hint");
      }
      continue;
    }
    Tone_Sample *s = open_bytes(file, "SHN");
    ASSERT_NE(s, nullptr) << error_text();
    EXPECT_EQ(s->actual.channels, c.stream);
    EXPECT_EQ(decode_all(s), expected_output(5, p.samples));
    Tone_FreeSample(s);
  }
}

// Values beyond a type's range are held at its ends, below as above, before and after a bit shift.
TEST_F(Shn, ValuesOutOfRangeAreHeldAtBothEnds) {
  // The values sit on and just beyond the ends of the 8-bit and 16-bit ranges, signed and
  // unsigned, with far outliers on both sides.
  const std::vector<int32_t> values = {
      -(1 << 20), -(1 << 20) + 2, -70000, -32769, -32768,   -300, -129, -128, -1, 0, 1, 127, 128, 255,
      256,        32767,          65535,  65536,  (1 << 20)};
  // These are the types expected_output has a rule for. The mu-law types map through their own
  // rows and are tested above.
  for (int type : {1, 2, 3, 4, 5, 6, 9}) {
    for (int shift : {0, 3}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", shift " + std::to_string(shift));
      sw::shn_params p;
      p.file_type = type;
      p.block_size = static_cast<int>(values.size());
      // The values jump by up to 983040 between neighbours, so the residuals need a wide code.
      p.energy = 22;
      p.bit_shift = shift;
      p.samples = values;
      std::vector<int32_t> shifted;
      // The shift is applied before the clamping in expected_output: with a shift of 3 the value
      // 128 becomes 1024, which type 2 holds at 255. Multiplying avoids shifting a negative number
      // to the left, and the largest result, 2 to the power of 23, still fits.
      for (int32_t v : values) shifted.push_back(v * (1 << shift));
      Tone_Sample *s = open_bytes(sw::shn_file(p), nullptr);
      ASSERT_NE(s, nullptr) << error_text();
      EXPECT_EQ(decode_all(s), expected_output(type, shifted));
      EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
      Tone_FreeSample(s);
    }
  }
}

// A bit shift that would move a type's values past all of its bits is refused, as the mu-law variants'
// shifts above 12 are: 7 is the most an 8-bit type takes, 15 a 16-bit one and 12 the 13-bit G.711 values.
TEST_F(Shn, ShiftsATypeCannotTakeAreRefused) {
  const struct {
    int type, most;
  } cases[] = {{1, 7}, {2, 7}, {9, 7}, {3, 15}, {4, 15}, {5, 15}, {6, 15}, {7, 12}, {10, 12}, {0, 12}, {8, 12}};
  for (const auto &c : cases) {
    // The largest shift allowed, the first one refused, and one far beyond each limit.
    for (int shift : {c.most, c.most + 1, 31}) {
      SCOPED_TRACE("type " + std::to_string(c.type) + ", shift " + std::to_string(shift));
      sw::shn_bits w;
      w.stream_start(2, c.type, 1, 8000, 4, 0, 0);
      w.ucode(6, 2);
      w.ucode(static_cast<uint32_t>(shift), 2);
      w.ucode(1, 2);  // a first difference block, energy 2: the values 1, -1, 1, -1
      w.ucode(2, 3);
      // Each residual is added to the value before it, starting from 0: 1, then 1 - 2 = -1, then
      // -1 + 2 = 1, then 1 - 2 = -1.
      for (int32_t r : {1, -2, 2, -2}) w.scode(r, 2);
      w.ucode(4, 2);
      Tone_Sample *s = open_bytes(with_magic(2, w.finish()), nullptr);
      ASSERT_NE(s, nullptr) << error_text();
      Tone_ClearError();
      const bytes out = decode_all(s);
      if (shift <= c.most) {
        // Only the length is compared: four samples take 8 bytes for the 16-bit types 3 to 6 and 4
        // bytes for the rest.
        EXPECT_EQ(out.size(), c.type >= 3 && c.type <= 6 ? 8u : 4u);
        EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
      } else {
        // The command is refused before the block after it is decoded, so no sample with a wrong
        // scale reaches the caller.
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_ERROR);
        EXPECT_EQ(error_text(), "SHN: Unsupported bit shift.");
      }
      Tone_FreeSample(s);
    }
  }
}

TEST_F(Shn, SeekingIsNotImplemented) {
  Tone_Sample s{};
  // Called directly on a zeroed sample that was never opened, so the function has to refuse
  // without using any decoder state.
  EXPECT_EQ(__Tone_DecoderFunctions_SHN.seek(&s, 10), 0);
  EXPECT_EQ(error_text(), "SHN: Seeking not implemented");
}

}  // namespace
