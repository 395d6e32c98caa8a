// Control requests at and beyond the ends of their ranges, in every mode: a value outside a request's range is
// held to the range or refused, and the encoders and decoders that follow stay inside their tables and their
// integer arithmetic (the sanitizers watch the encoding and decoding below).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "voicecodec.h"

namespace {

const speex_mode *const kModes[] = {&speex_nb_mode, &speex_wb_mode, &speex_uwb_mode};

// `frames` 20 ms frames (100: two seconds) of a voice-like test signal: a pulse train with a wandering pitch through
// two resonances, syllables of rising and falling loudness, pauses of faint noise.
std::vector<float> test_voice(int rate, int frames) {
  const int n = rate / 50 * frames;
  std::vector<float> x(static_cast<size_t>(n));
  uint32_t seed = 12345;
  double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  for (int t = 0; t < n; ++t) {
    const double time = static_cast<double>(t) / rate;
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 40;
    const double pitch = 110 + 30 * std::sin(2 * M_PI * 1.3 * time);
    phase += pitch / rate;
    double pulse = 0;
    if (phase >= 1) {
      phase -= 1;
      pulse = 8000;
    }
    const double syllable = std::sin(M_PI * std::fmod(time * 3, 1.0));
    const bool pause = std::fmod(time, 0.7) > 0.55;
    // Two resonators (700 Hz and 1200 Hz) as a crude vocal tract.
    const double r = 0.97;
    const double y = pulse + 2 * r * std::cos(2 * M_PI * 700 / rate) * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    const double z = y + 2 * r * std::cos(2 * M_PI * 1200 / rate) * z1 - r * r * z2;
    z2 = z1;
    z1 = z;
    x[static_cast<size_t>(t)] = static_cast<float>(pause ? noise : 0.05 * z * syllable * syllable + noise);
  }
  return x;
}

int frame_size(void *enc) {
  int n = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &n);
  return n;
}

// Encodes `frames` frames of the test voice in one packet per frame after `setup`; also decodes every packet with a
// decoder given `decoder_setup`, checking the decoder's results.
std::vector<std::vector<char>> encode(
    const speex_mode *mode, const std::function<void(void *)> &setup,
    const std::function<void(void *)> &decoder_setup = [](void *) {}, int frames = 100) {
  void *enc = speex_encoder_init(mode);
  void *dec = speex_decoder_init(mode);
  setup(enc);
  decoder_setup(dec);
  const int n = frame_size(enc);
  const std::vector<float> voice = test_voice(n * 50, frames);
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<std::vector<char>> packets;
  std::vector<float> frame(static_cast<size_t>(n));
  for (size_t at = 0; at + static_cast<size_t>(n) <= voice.size(); at += static_cast<size_t>(n)) {
    frame.assign(voice.begin() + static_cast<long>(at), voice.begin() + static_cast<long>(at) + n);
    speex_bits_reset(&bits);
    const int coded = speex_encode(enc, frame.data(), &bits);
    EXPECT_TRUE(coded == 0 || coded == 1);
    std::vector<char> packet(static_cast<size_t>(speex_bits_nbytes(&bits)));
    packet.resize(static_cast<size_t>(speex_bits_write(&bits, packet.data(), static_cast<int>(packet.size()))));
    speex_bits_read_from(&bits, packet.data(), static_cast<int>(packet.size()));
    const int decoded = speex_decode(dec, &bits, frame.data());
    EXPECT_TRUE(decoded == 0 || decoded == -1 || decoded == -2) << decoded;
    packets.push_back(packet);
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
  return packets;
}

void turn_vbr_on(void *enc) {
  int on = 1;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_VBR, &on);
}

// The VBR quality is held to 0-10, the columns of the threshold tables; NaN names no quality and is refused,
// leaving the state as it was. Encoding with a value beyond an end gives the same stream as the end itself.
TEST(Requests, VbrQualityIsHeldToItsRange) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int result;
    float held;  // what the encoder then holds; NaN: the value it held before
  };
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  for (const Case c :
       {Case{kNan, -1, kNan}, Case{kInf, 0, 10}, Case{-kInf, 0, 0}, Case{1e30f, 0, 10}, Case{-1e9f, 0, 0},
        Case{-100, 0, 0}, Case{10.5f, 0, 10}, Case{-0.25f, 0, 0}, Case{3.75f, 0, 3.75f}}) {
    for (const speex_mode *mode : kModes) {
      SCOPED_TRACE(testing::Message() << mode->name << " " << c.value);
      void *enc = speex_encoder_init(mode);
      float before = -1;
      speex_encoder_ctl(enc, SPEEX_REQ_GET_VBR_QUALITY, &before);
      float v = c.value;
      EXPECT_EQ(speex_encoder_ctl(enc, SPEEX_REQ_SET_VBR_QUALITY, &v), c.result);
      float held = -1;
      speex_encoder_ctl(enc, SPEEX_REQ_GET_VBR_QUALITY, &held);
      EXPECT_EQ(held, std::isnan(c.held) ? before : c.held);
      speex_encoder_destroy(enc);

      const auto got = encode(mode, [&](void *e) {
        turn_vbr_on(e);
        float q = c.value;
        speex_encoder_ctl(e, SPEEX_REQ_SET_VBR_QUALITY, &q);
      });
      const auto expected = encode(mode, [&](void *e) {
        turn_vbr_on(e);
        if (std::isnan(c.held)) return;
        float q = c.held;
        speex_encoder_ctl(e, SPEEX_REQ_SET_VBR_QUALITY, &q);
      });
      EXPECT_EQ(got, expected);
    }
  }
}

// Every integer request of both states of every mode, given the ends of the int range and the values around
// 0, answers 0 or -1 and leaves states that encode and decode (VBR, ABR and VAD on, so that every rate rule
// runs). Requests taking pointers or records are left to their own tests, as are those a narrowband state
// does not know (high-band sub-modes; the quality, for its decoder).
TEST(Requests, IntegerRequestsTakeAnyInt) {
  const int kEncoderRequests[] = {SPEEX_REQ_SET_QUALITY,    SPEEX_REQ_SET_MODE,
                                  SPEEX_REQ_SET_LOW_MODE,   SPEEX_REQ_SET_HIGH_MODE,
                                  SPEEX_REQ_SET_VBR,        SPEEX_REQ_SET_COMPLEXITY,
                                  SPEEX_REQ_SET_BITRATE,    SPEEX_REQ_SET_SAMPLING_RATE,
                                  SPEEX_REQ_SET_VAD,        SPEEX_REQ_SET_ABR,
                                  SPEEX_REQ_SET_DTX,        SPEEX_REQ_SET_SUBMODE_ENCODING,
                                  SPEEX_REQ_SET_PLC_TUNING, SPEEX_REQ_SET_VBR_MAX_BITRATE,
                                  SPEEX_REQ_SET_HIGHPASS};
  const int kDecoderRequests[] = {
      SPEEX_REQ_SET_ENH,       SPEEX_REQ_SET_MODE,          SPEEX_REQ_SET_QUALITY,          SPEEX_REQ_SET_LOW_MODE,
      SPEEX_REQ_SET_HIGH_MODE, SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_SET_SUBMODE_ENCODING, SPEEX_REQ_SET_HIGHPASS};
  const int kValues[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 2, INT_MAX - 1, INT_MAX};
  constexpr int kFrames = 12;  // enough for the VBR, ABR and VAD rules to run over several frames
  for (const speex_mode *mode : kModes) {
    for (const int value : kValues) {
      for (const int request : kEncoderRequests) {
        if (mode == &speex_nb_mode && request == SPEEX_REQ_SET_HIGH_MODE) continue;
        SCOPED_TRACE(testing::Message() << mode->name << " encoder request " << request << " value " << value);
        encode(
            mode,
            [&](void *enc) {
              int abr = 9000;
              int vad = 1;
              speex_encoder_ctl(enc, SPEEX_REQ_SET_ABR, &abr);
              speex_encoder_ctl(enc, SPEEX_REQ_SET_VAD, &vad);
              int v = value;
              const int result = speex_encoder_ctl(enc, request, &v);
              EXPECT_TRUE(result == 0 || result == -1);
              int rate = -1;
              speex_encoder_ctl(enc, SPEEX_REQ_GET_BITRATE, &rate);
              EXPECT_GE(rate, 0);
            },
            [](void *) {}, kFrames);
      }
      for (const int request : kDecoderRequests) {
        const bool unknown = request == SPEEX_REQ_SET_HIGH_MODE || request == SPEEX_REQ_SET_QUALITY;
        if (mode == &speex_nb_mode && unknown) continue;
        SCOPED_TRACE(testing::Message() << mode->name << " decoder request " << request << " value " << value);
        encode(
            mode, turn_vbr_on,
            [&](void *dec) {
              int v = value;
              const int result = speex_decoder_ctl(dec, request, &v);
              EXPECT_TRUE(result == 0 || result == -1);
              int rate = -1;
              speex_decoder_ctl(dec, SPEEX_REQ_GET_BITRATE, &rate);
              EXPECT_GE(rate, 0);
            },
            kFrames);
      }
    }
  }
}

int get(void *enc, int request) {
  int v = -12345;
  speex_encoder_ctl(enc, request, &v);
  return v;
}

// The ranged integer requests: a sampling rate must be positive (the sub-band modes' lower bands get half of
// it, so wideband needs at least 2 and ultra-wideband 4); an ABR target and a VBR cap cannot be negative.
// Refused values leave the state as it was; accepted extremes give bit rates held at the largest int.
TEST(Requests, RangedIntegerRequests) {
  struct Case {
    int request, get, value;
    int result[3];  // narrowband, wideband, ultra-wideband
  };
  for (const Case c : {Case{SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_GET_SAMPLING_RATE, INT_MIN, {-1, -1, -1}},
                       Case{SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_GET_SAMPLING_RATE, 0, {-1, -1, -1}},
                       Case{SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_GET_SAMPLING_RATE, 1, {0, -1, -1}},
                       Case{SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_GET_SAMPLING_RATE, 3, {0, 0, -1}},
                       Case{SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_GET_SAMPLING_RATE, 4, {0, 0, 0}},
                       Case{SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_GET_SAMPLING_RATE, INT_MAX, {0, 0, 0}},
                       Case{SPEEX_REQ_SET_ABR, SPEEX_REQ_GET_ABR, INT_MIN, {-1, -1, -1}},
                       Case{SPEEX_REQ_SET_ABR, SPEEX_REQ_GET_ABR, -1, {-1, -1, -1}},
                       Case{SPEEX_REQ_SET_ABR, SPEEX_REQ_GET_ABR, INT_MAX, {0, 0, 0}},
                       Case{SPEEX_REQ_SET_VBR_MAX_BITRATE, SPEEX_REQ_GET_VBR_MAX_BITRATE, INT_MIN, {-1, -1, -1}},
                       Case{SPEEX_REQ_SET_VBR_MAX_BITRATE, SPEEX_REQ_GET_VBR_MAX_BITRATE, INT_MAX, {0, 0, 0}}}) {
    for (const speex_mode *mode : kModes) {
      SCOPED_TRACE(testing::Message() << mode->name << " request " << c.request << " value " << c.value);
      void *enc = speex_encoder_init(mode);
      void *dec = speex_decoder_init(mode);
      const int before = get(enc, c.get);
      int v = c.value;
      const int expected = c.result[mode->mode_id];
      EXPECT_EQ(speex_encoder_ctl(enc, c.request, &v), expected);
      EXPECT_EQ(get(enc, c.get), expected == 0 ? c.value : before);
      if (c.request == SPEEX_REQ_SET_SAMPLING_RATE) {
        v = c.value;
        EXPECT_EQ(speex_decoder_ctl(dec, c.request, &v), expected);
        int rate = 0;
        speex_decoder_ctl(dec, SPEEX_REQ_GET_SAMPLING_RATE, &rate);
        EXPECT_EQ(rate, expected == 0 ? c.value : 8000 << mode->mode_id);
        if (c.value == INT_MAX) {
          // Narrowband at its default 300 bits per 160 samples, and wideband whose lower band alone sends 364
          // bits per 160 samples at half the rate, pass the int range; the rest stay within it.
          const int enc_rate = get(enc, SPEEX_REQ_GET_BITRATE);
          speex_decoder_ctl(dec, SPEEX_REQ_GET_BITRATE, &rate);
          if (mode == &speex_uwb_mode) {
            EXPECT_GT(enc_rate, 0);
          } else {
            EXPECT_EQ(enc_rate, INT_MAX);
          }
          if (mode == &speex_nb_mode) {
            EXPECT_EQ(rate, INT_MAX);
          } else {
            EXPECT_GT(rate, 0);
          }
        }
      }
      speex_encoder_destroy(enc);
      speex_decoder_destroy(dec);
    }
  }
}

}  // namespace
