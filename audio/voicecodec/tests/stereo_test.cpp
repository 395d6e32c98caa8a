// Intensity stereo: what the encoder packs for made channel pairs, the handler that reads it back, and the
// spreading of a mono frame to two channels in both sample forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "voicecodec.h"

namespace {

// Checks the stereo side message from both ends. On the encoding side, the pair helper makes
// interleaved channels from one sine, and pack encodes them and splits the message into its
// fields: 5 + 4 + 1 + 5 + 2 = 17 bits. On the decoding side, a stereo state takes its balance and
// energy ratio from a message or from the test itself, and then sets the gains that spread a mono
// frame over two channels.
struct Packed {
  unsigned header, id, sign, balance, ratio;
};

// Takes its samples by value because speex_encode_stereo overwrites the buffer with the mono mix.
// The fields must be unpacked in the order they were packed.
Packed pack(std::vector<float> interleaved) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_encode_stereo(interleaved.data(), static_cast<int>(interleaved.size() / 2), &bits);
  speex_bits_rewind(&bits);
  Packed p;
  p.header = speex_bits_unpack_unsigned(&bits, 5);
  p.id = speex_bits_unpack_unsigned(&bits, 4);
  p.sign = speex_bits_unpack_unsigned(&bits, 1);
  p.balance = speex_bits_unpack_unsigned(&bits, 5);
  p.ratio = speex_bits_unpack_unsigned(&bits, 2);
  EXPECT_EQ(speex_bits_remaining(&bits), 0);
  speex_bits_destroy(&bits);
  return p;
}

// Both channels carry the same sine, so their energy ratio is the squared ratio of the gains: 1
// and 0.25 give 16.
std::vector<float> pair(float left_gain, float right_gain) {
  std::vector<float> v(320);
  for (int i = 0; i < 160; ++i) {
    const float x = 1000 * std::sin(0.1f * static_cast<float>(i));
    v[2 * static_cast<size_t>(i)] = left_gain * x;
    v[2 * static_cast<size_t>(i) + 1] = right_gain * x;
  }
  return v;
}

TEST(Stereo, IdenticalChannels) {
  const Packed p = pack(pair(1, 1));
  EXPECT_EQ(p.header, 14u);
  EXPECT_EQ(p.id, 9u);
  EXPECT_EQ(p.sign, 1u);
  EXPECT_EQ(p.balance, 0u);
  // The mix keeps energy E out of the channels' summed 2E, a ratio of 0.5, which is index 3.
  EXPECT_EQ(p.ratio, 3u);
}

TEST(Stereo, LoudLeftSilentRight) {
  const Packed p = pack(pair(1, 0));
  EXPECT_EQ(p.sign, 0u);
  // Silence on the right drives the energy ratio past what five bits can hold, so the field stops
  // at its maximum.
  EXPECT_EQ(p.balance, 31u);
}

TEST(Stereo, IntFormPacksTheSameBits) {
  std::vector<float> f = pair(1, 0.25f);
  std::vector<int16_t> s(f.begin(), f.end());
  const std::vector<int16_t> original = s;
  speex_bits a;
  speex_bits b;
  speex_bits_init(&a);
  speex_bits_init(&b);
  speex_encode_stereo(f.data(), 160, &a);
  speex_encode_stereo_int(s.data(), 160, &b);
  ASSERT_EQ(a.bit_count, 17);
  ASSERT_EQ(b.bit_count, 17);
  EXPECT_EQ(a.bytes[0], b.bytes[0]);
  EXPECT_EQ(a.bytes[1], b.bytes[1]);
  // The 17 bits fill two bytes and the top bit of a third, so the mask leaves the unused bits out.
  EXPECT_EQ(a.bytes[2] & 0x80, b.bytes[2] & 0x80);
  // The 16-bit mix truncates toward zero.
  for (size_t i = 0; i < 160; ++i) EXPECT_EQ(s[i], (original[2 * i] + original[2 * i + 1]) / 2) << i;
  speex_bits_destroy(&a);
  speex_bits_destroy(&b);
}

TEST(Stereo, InitialStateCopiesMonoToBoth) {
  speex_stereo_state *st = speex_stereo_state_init();
  std::vector<float> data(320);
  for (int i = 0; i < 160; ++i) data[static_cast<size_t>(i)] = static_cast<float>(i);
  speex_decode_stereo(data.data(), 160, st);
  for (int i = 0; i < 160; ++i) {
    EXPECT_FLOAT_EQ(data[2 * static_cast<size_t>(i)], static_cast<float>(i));
    EXPECT_FLOAT_EQ(data[2 * static_cast<size_t>(i) + 1], static_cast<float>(i));
  }
  speex_stereo_state_destroy(st);
}

TEST(Stereo, HandlerReadsTheMessageThroughTheDecoder) {
  speex_stereo_state *st = speex_stereo_state_init();
  void *dec = speex_decoder_init(&speex_nb_mode);
  // The handler writes into st through this pointer, so st must outlive the decoding.
  speex_callback cb = {SPEEX_INBAND_STEREO, speex_std_stereo_request_handler, st, nullptr, 0};
  ASSERT_EQ(speex_decoder_ctl(dec, SPEEX_REQ_SET_HANDLER, &cb), 0);
  std::vector<float> f = pair(1, 0.25f);
  speex_bits bits;
  speex_bits_init(&bits);
  speex_encode_stereo(f.data(), 160, &bits);
  void *enc = speex_encoder_init(&speex_nb_mode);
  // The first 160 samples of f now hold the mono mix, coded right behind the message, so one
  // decode call reads both.
  speex_encode(enc, f.data(), &bits);
  speex_bits_rewind(&bits);
  float out[320];
  EXPECT_EQ(speex_decode(dec, &bits, out), 0);
  // Left 16 times the energy of right: 4 ln(16) = 11.09, sent as 11.
  EXPECT_FLOAT_EQ(st->balance, std::exp(0.25f * 11));
  // The mix has gain 0.625, so the ratio is 0.3906 / 1.0625 = 0.368, sent as the step 0.397.
  EXPECT_FLOAT_EQ(st->e_ratio, 0.397f);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
  speex_bits_destroy(&bits);
  speex_stereo_state_destroy(st);
}

// Gains above 1 can carry a loud mono sample out of range: the 16-bit form saturates.
TEST(Stereo, IntFormSaturates) {
  speex_stereo_state *st = speex_stereo_state_init();
  st->balance = std::exp(0.25f * 31);
  st->e_ratio = 0.25f;
  // With nearly all the energy on the left, its gain tends to 1 / sqrt(0.25) = 2. Starting there
  // makes even the first sample overflow.
  st->smooth_left = st->smooth_right = 2;
  std::vector<int16_t> data(320);
  for (int i = 0; i < 160; ++i) data[static_cast<size_t>(i)] = i % 2 ? 32767 : -32768;
  speex_decode_stereo_int(data.data(), 160, st);
  for (int i = 0; i < 160; ++i) {
    EXPECT_EQ(data[2 * static_cast<size_t>(i)], i % 2 ? 32767 : -32768) << i;
  }
  speex_stereo_state_destroy(st);
}

}  // namespace
