// The codec's other entry points as a program reaches for them: the native-float and 16-bit encoders, the
// native-float decoder, a hand-made terminator ending a packet, the in-band dispatcher called directly, and a
// stereo state put back to its start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/speech.h"
#include "voicecodec.h"

namespace {

// Speech at 8 or 16 kHz on the 16-bit scale, already whole 16-bit values, `frames` frames of `n` samples.
std::vector<float> material(int rate, size_t frames, int n) {
  std::vector<float> s = speech::all_speech(rate);
  const size_t want = frames * static_cast<size_t>(n);
  if (s.size() < want) {
    s.resize(want);
    for (size_t i = 0; i < want; ++i)
      s[i] = static_cast<float>(3000 * std::sin(0.05 * i) * std::sin(0.002 * i) + 800 * std::sin(0.9 * i));
  }
  s.resize(want);
  for (float &x : s) x = std::nearbyint(std::fmax(-32768.0f, std::fmin(32767.0f, x)));
  return s;
}

std::vector<char> packet(speex_bits *bits) {
  std::vector<char> out(static_cast<size_t>(speex_bits_nbytes(bits)) + 1);
  out.resize(static_cast<size_t>(speex_bits_write(bits, out.data(), static_cast<int>(out.size()))));
  speex_bits_reset(bits);
  return out;
}

int frame_size(const speex_mode *mode) {
  int n = 0;
  void *enc = speex_encoder_init(mode);
  speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &n);
  speex_encoder_destroy(enc);
  return n;
}

// The three encoder forms give the same packets for the same 16-bit input, frame after frame (their states
// carry over from frame to frame, so any divergence would grow).
class EncoderForms : public ::testing::TestWithParam<const speex_mode *> {};

TEST_P(EncoderForms, GiveTheSamePackets) {
  const speex_mode *mode = GetParam();
  const int n = frame_size(mode);
  const std::vector<float> in = material(mode == &speex_nb_mode ? 8000 : 16000, 30, n);
  void *plain = speex_encoder_init(mode), *native = speex_encoder_init(mode), *integer = speex_encoder_init(mode);
  speex_bits bits;
  speex_bits_init(&bits);
  for (size_t f = 0; f < 30; ++f) {
    std::vector<float> a(in.begin() + static_cast<long>(f) * n, in.begin() + static_cast<long>(f + 1) * n), b = a;
    std::vector<int16_t> c(a.begin(), a.end());
    const int ra = speex_encode(plain, a.data(), &bits);
    const std::vector<char> pa = packet(&bits);
    const int rb = speex_encode_native(native, b.data(), &bits);
    const std::vector<char> pb = packet(&bits);
    const int rc = speex_encode_int(integer, c.data(), &bits);
    const std::vector<char> pc = packet(&bits);
    EXPECT_EQ(ra, 1) << "frame " << f;
    EXPECT_EQ(rb, ra) << "frame " << f;
    EXPECT_EQ(rc, ra) << "frame " << f;
    EXPECT_EQ(pb, pa) << "frame " << f;
    EXPECT_EQ(pc, pa) << "frame " << f;
    EXPECT_EQ(b, a) << "the native form filters its input in place as the plain one does";
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(plain);
  speex_encoder_destroy(native);
  speex_encoder_destroy(integer);
}

INSTANTIATE_TEST_SUITE_P(Modes, EncoderForms, ::testing::Values(&speex_nb_mode, &speex_wb_mode),
                         [](const auto &info) { return info.param == &speex_nb_mode ? "narrowband" : "wideband"; });

// The native decoder: the same samples as the plain one, lost frames concealed alike, and the coded speech
// comes back (its energy within a factor of two of the input's, over the frames after the start).
TEST(DecoderForms, NativeDecodesAsThePlainOne) {
  const std::vector<float> in = material(8000, 40, 160);
  void *enc = speex_encoder_init(&speex_nb_mode);
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<std::vector<char>> packets;
  for (size_t f = 0; f < 40; ++f) {
    std::vector<float> frame(in.begin() + static_cast<long>(f) * 160, in.begin() + static_cast<long>(f + 1) * 160);
    speex_encode(enc, frame.data(), &bits);
    packets.push_back(packet(&bits));
  }
  speex_encoder_destroy(enc);

  void *plain = speex_decoder_init(&speex_nb_mode), *native = speex_decoder_init(&speex_nb_mode);
  double in_energy = 0, out_energy = 0;
  for (size_t f = 0; f < 40; ++f) {
    float a[160], b[160];
    const bool lost = f == 20;
    int ra, rb;
    if (lost) {
      ra = speex_decode(plain, nullptr, a);
      rb = speex_decode_native(native, nullptr, b);
    } else {
      speex_bits_read_from(&bits, packets[f].data(), static_cast<int>(packets[f].size()));
      ra = speex_decode(plain, &bits, a);
      speex_bits_read_from(&bits, packets[f].data(), static_cast<int>(packets[f].size()));
      rb = speex_decode_native(native, &bits, b);
    }
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    EXPECT_EQ(std::vector<float>(b, b + 160), std::vector<float>(a, a + 160)) << "frame " << f;
    if (f >= 5)
      for (int i = 0; i < 160; ++i) in_energy += in[f * 160 + i] * in[f * 160 + i], out_energy += b[i] * b[i];
  }
  EXPECT_GT(out_energy, in_energy / 2);
  EXPECT_LT(out_energy, in_energy * 2);
  speex_decoder_destroy(plain);
  speex_decoder_destroy(native);
  speex_bits_destroy(&bits);
}

// A terminator packed by hand after a frame ends the packet: the decoder reports the end (-1) there.
TEST(Terminator, EndsThePacketAfterItsFrames) {
  const std::vector<float> in = material(8000, 2, 160);
  void *enc = speex_encoder_init(&speex_nb_mode);
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<float> frame(in.begin(), in.begin() + 160);
  speex_encode(enc, frame.data(), &bits);
  speex_encoder_destroy(enc);
  const int frame_bits = bits.bit_count;
  ASSERT_NE(frame_bits % 8, 0) << "a sub-mode 5 frame (300 bits) ends inside a byte";
  speex_bits_insert_terminator(&bits);
  EXPECT_EQ(bits.bit_count % 8, 0);
  EXPECT_EQ(bits.bit_count - frame_bits, 8 - frame_bits % 8);
  // One 0 bit, then 1 bits to the byte's end.
  const unsigned last = static_cast<unsigned char>(bits.bytes[bits.bit_count / 8 - 1]);
  const int pad = 8 - frame_bits % 8;
  EXPECT_EQ(last & ((1u << pad) - 1), (1u << (pad - 1)) - 1);
  const int before = bits.bit_count;
  speex_bits_insert_terminator(&bits);
  EXPECT_EQ(bits.bit_count, before) << "nothing on a byte boundary";

  speex_bits_rewind(&bits);
  void *dec = speex_decoder_init(&speex_nb_mode);
  float out[160];
  EXPECT_EQ(speex_decode(dec, &bits, out), 0);
  EXPECT_EQ(speex_decode(dec, &bits, out), -1);
  speex_decoder_destroy(dec);
  speex_bits_destroy(&bits);
}

struct Skip {
  int id;
  int payload_bits;
};

class InbandDispatch : public ::testing::TestWithParam<Skip> {};

// With no handler for the id, the dispatcher steps over the payload by the size the id fixes.
TEST_P(InbandDispatch, SkipsUnhandledPayloads) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, GetParam().id, 4);
  for (int i = 0; i < GetParam().payload_bits; ++i) speex_bits_pack(&bits, i & 1, 1);
  speex_bits_pack(&bits, 0x5, 3);  // what follows the message
  speex_bits_rewind(&bits);
  speex_callback none[SPEEX_MAX_CALLBACKS] = {};
  EXPECT_EQ(speex_inband_handler(&bits, none, nullptr), 0);
  EXPECT_EQ(speex_bits_remaining(&bits), 3);
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 3), 0x5u);
  speex_bits_destroy(&bits);
}

INSTANTIATE_TEST_SUITE_P(Ids, InbandDispatch,
                         ::testing::Values(Skip{0, 1}, Skip{1, 1}, Skip{2, 4}, Skip{7, 4}, Skip{8, 8}, Skip{9, 8},
                                           Skip{10, 16}, Skip{11, 16}, Skip{12, 32}, Skip{13, 32}, Skip{14, 64},
                                           Skip{15, 64}),
                         [](const auto &info) { return "id" + std::to_string(info.param.id); });

int counting_handler(speex_bits *bits, void *state, void *data) {
  *static_cast<int *>(data) += 1;
  EXPECT_EQ(state, nullptr);
  return static_cast<int>(speex_bits_unpack_unsigned(bits, 4)) + 100;
}

TEST(InbandDispatch, RegisteredHandlerReadsThePayloadAndItsResultIsReturned) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, 3, 4);
  speex_bits_pack(&bits, 7, 4);
  speex_bits_rewind(&bits);
  int calls = 0;
  speex_callback list[SPEEX_MAX_CALLBACKS] = {};
  list[3] = {3, counting_handler, &calls, nullptr, 0};
  EXPECT_EQ(speex_inband_handler(&bits, list, nullptr), 107);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(speex_bits_remaining(&bits), 0);
  speex_bits_destroy(&bits);
}

// A user message: a 4-bit size s, then 5 + 8 s bits, which the default handler steps over.
TEST(InbandDispatch, DefaultUserHandlerSkipsTheMessage) {
  for (unsigned size : {0u, 2u, 15u}) {
    speex_bits bits;
    speex_bits_init(&bits);
    speex_bits_pack(&bits, static_cast<int>(size), 4);
    for (unsigned i = 0; i < 5 + 8 * size; ++i) speex_bits_pack(&bits, 1, 1);
    speex_bits_pack(&bits, 0x2, 2);
    speex_bits_rewind(&bits);
    EXPECT_EQ(speex_default_user_handler(&bits, nullptr, nullptr), 0);
    EXPECT_EQ(speex_bits_remaining(&bits), 2) << size;
    EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 2), 0x2u);
    speex_bits_destroy(&bits);
  }
}

TEST(StereoState, StereoRequestThroughTheDispatcherThenReset) {
  speex_stereo_state *st = speex_stereo_state_init();
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, SPEEX_INBAND_STEREO, 4);
  speex_bits_pack(&bits, 0, 1);  // sign: left louder
  speex_bits_pack(&bits, 4, 5);  // balance exp(0.25 x 4)
  speex_bits_pack(&bits, 2, 2);  // ratio index 2
  speex_bits_rewind(&bits);
  speex_callback list[SPEEX_MAX_CALLBACKS] = {};
  list[SPEEX_INBAND_STEREO] = {SPEEX_INBAND_STEREO, speex_std_stereo_request_handler, st, nullptr, 0};
  EXPECT_EQ(speex_inband_handler(&bits, list, nullptr), 0);
  EXPECT_FLOAT_EQ(st->balance, std::exp(1.0f));
  EXPECT_FLOAT_EQ(st->e_ratio, 0.397f);

  // Spreading moves the smoothed gains toward the new ones.
  std::vector<float> data(320, 0.0f);
  for (int i = 0; i < 160; ++i) data[static_cast<size_t>(i)] = 1000;
  speex_decode_stereo(data.data(), 160, st);
  EXPECT_NE(st->smooth_left, 1.0f);

  speex_stereo_state_reset(st);
  EXPECT_EQ(st->balance, 1.0f);
  EXPECT_EQ(st->e_ratio, 0.5f);
  EXPECT_EQ(st->smooth_left, 1.0f);
  EXPECT_EQ(st->smooth_right, 1.0f);
  // From the reset state both gains are 1: both channels equal the mono frame.
  for (int i = 0; i < 160; ++i) data[static_cast<size_t>(i)] = static_cast<float>(i);
  speex_decode_stereo(data.data(), 160, st);
  for (int i = 0; i < 160; ++i) {
    EXPECT_FLOAT_EQ(data[2 * static_cast<size_t>(i)], static_cast<float>(i));
    EXPECT_FLOAT_EQ(data[2 * static_cast<size_t>(i) + 1], static_cast<float>(i));
  }
  speex_bits_destroy(&bits);
  speex_stereo_state_destroy(st);
}

// The standard request handlers read their payload and pass it to the peer's state.
speex_bits payload(unsigned value, int n) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, static_cast<int>(value), n);
  speex_bits_rewind(&bits);
  return bits;
}

TEST(StandardHandlers, RequestsReachTheEncoderAndDecoder) {
  void *enc = speex_encoder_init(&speex_nb_mode), *dec = speex_decoder_init(&speex_nb_mode);
  struct Case {
    speex_callback_func handler;
    void *target;
    unsigned value;
    int bits;
    int get_request;
    int want;
  } cases[] = {{speex_std_low_mode_request_handler, enc, 3, 4, SPEEX_REQ_GET_LOW_MODE, 3},
               {speex_std_vbr_request_handler, enc, 1, 1, SPEEX_REQ_GET_VBR, 1},
               {speex_std_vbr_request_handler, enc, 0, 1, SPEEX_REQ_GET_VBR, 0},
               {speex_std_enh_request_handler, dec, 0, 1, SPEEX_REQ_GET_ENH, 0},
               {speex_std_enh_request_handler, dec, 1, 1, SPEEX_REQ_GET_ENH, 1}};
  for (const Case &c : cases) {
    speex_bits bits = payload(c.value, c.bits);
    EXPECT_EQ(c.handler(&bits, nullptr, c.target), 0);
    EXPECT_EQ(speex_bits_remaining(&bits), 0) << "the payload is read";
    int got = -1;
    if (c.target == enc) {
      speex_encoder_ctl(enc, c.get_request, &got);
    } else {
      speex_decoder_ctl(dec, c.get_request, &got);
    }
    EXPECT_EQ(got, c.want) << c.get_request << " " << c.value;
    speex_bits_destroy(&bits);
  }
  speex_bits bits = payload(7, 4);
  EXPECT_EQ(speex_std_vbr_quality_request_handler(&bits, nullptr, enc), 0);
  float quality = -1;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_VBR_QUALITY, &quality);
  EXPECT_EQ(quality, 7.0f);
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
}

TEST(StandardHandlers, CharacterHandlerWritesTheByteToTheStream) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  for (char c : std::string("Hi!")) {
    speex_bits bits = payload(static_cast<unsigned char>(c), 8);
    EXPECT_EQ(speex_std_char_handler(&bits, nullptr, f), 0);
    speex_bits_destroy(&bits);
  }
  rewind(f);
  char buf[8] = {};
  EXPECT_EQ(fread(buf, 1, sizeof buf, f), 3u);
  EXPECT_STREQ(buf, "Hi!");
  fclose(f);
}

}  // namespace
