// Guards the codec's exact output: the bytes the encoder writes and the samples the decoder gives back, in
// every mode over a spread of qualities, complexities and rate controls, with a lost frame now and then,
// each checked against the length and hash recorded once from a build known to be right. A change to how
// the encoder or decoder is laid out must leave all of them alone. The inputs are made here, from integer
// steps and a float oscillator only, so that nothing outside this file can move them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "voicecodec.h"
#include "voicecodec_bits.h"

namespace {

struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// Voiced-like sound: two resonances from float recurrences under a slow on-off envelope, with noise; a
// quiet stretch in the middle lets the rate controls and DTX act.
std::vector<float> material(int frame_size, int frames) {
  std::vector<float> out(static_cast<size_t>(frame_size) * frames);
  lcg r(29);
  float a1 = 0, a2 = 1, b1 = 0, b2 = 1;
  const float ca = 1.99605f, cb = 1.8271f;  // 2 cos w for two tones
  for (size_t i = 0; i < out.size(); ++i) {
    const float a = ca * a1 - a2, b = cb * b1 - b2;
    a2 = a1;
    a1 = a;
    b2 = b1;
    b1 = b;
    const size_t frame = i / static_cast<size_t>(frame_size);
    const float envelope = frame % 20 < 14 ? static_cast<float>(frame % 7 + 1) / 7 : 0.02f;
    const float noise = static_cast<float>(static_cast<int>(r.next() % 1601) - 800);
    out[i] = envelope * (5000 * a + 2000 * b) + noise;
  }
  return out;
}

struct golden_case {
  int mode;
  int quality;
  int complexity;
  int vbr;  // 0 fixed rate, 1 VBR with DTX, 2 ABR with VAD
  size_t bytes;
  uint64_t hash;
};

uint64_t fnv(uint64_t h, const void *data, size_t size) {
  const auto *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Encodes the material, decodes it again (every 13th frame lost), and hashes the bytes and the samples.
void run(const golden_case &c, size_t &bytes, uint64_t &hash) {
  void *enc = speex_encoder_init(speex_lib_get_mode(c.mode));
  void *dec = speex_decoder_init(speex_lib_get_mode(c.mode));
  int frame_size = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &frame_size);
  int quality = c.quality, complexity = c.complexity, on = 1;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &quality);
  speex_encoder_ctl(enc, SPEEX_REQ_SET_COMPLEXITY, &complexity);
  if (c.vbr == 1) {
    speex_encoder_ctl(enc, SPEEX_REQ_SET_VBR, &on);
    speex_encoder_ctl(enc, SPEEX_REQ_SET_DTX, &on);
  } else if (c.vbr == 2) {
    int abr = 12000 + 6000 * c.mode;
    speex_encoder_ctl(enc, SPEEX_REQ_SET_ABR, &abr);
    speex_encoder_ctl(enc, SPEEX_REQ_SET_VAD, &on);
  }
  const int frames = 60;
  std::vector<float> in = material(frame_size, frames), out(static_cast<size_t>(frame_size));
  speex_bits bits;
  speex_bits_init(&bits);
  bytes = 0;
  hash = 1469598103934665603ull;
  for (int f = 0; f < frames; ++f) {
    std::vector<float> frame(in.begin() + f * frame_size, in.begin() + (f + 1) * frame_size);
    speex_bits_reset(&bits);
    speex_encode(enc, frame.data(), &bits);
    char packet[2000];
    const int n = speex_bits_write(&bits, packet, sizeof packet);
    bytes += static_cast<size_t>(n);
    hash = fnv(hash, packet, static_cast<size_t>(n));
    speex_bits_read_from(&bits, packet, n);
    speex_decode(dec, f % 13 == 6 ? nullptr : &bits, out.data());
    hash = fnv(hash, out.data(), sizeof(float) * out.size());
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
}

TEST(Golden, EncoderBytesAndDecoderSamplesStayAsRecorded) {
  const golden_case cases[] = {
      {0, 0, 1, 0, 360, 0xbb217cf9772b2743ull},   {0, 2, 0, 0, 900, 0xa894961f56439bd1ull},
      {0, 4, 3, 0, 1200, 0x3fb269c117044c2ull},   {0, 6, 10, 0, 1680, 0xe01eb39238b751a6ull},
      {0, 8, 3, 0, 2280, 0x78f29634465811d5ull},  {0, 10, 1, 0, 3720, 0x4106e322bf4ce578ull},
      {0, 8, 3, 1, 1654, 0x2d59c31c364e7dd6ull},  {0, 5, 2, 2, 1497, 0x98ff35d2733dab7full},
      {1, 0, 3, 0, 600, 0x9fb4cbc601b4deccull},   {1, 3, 1, 0, 1500, 0xf4b58b83991d1d06ull},
      {1, 8, 3, 0, 4200, 0xcde8adb0f8810665ull},  {1, 10, 10, 0, 6360, 0xd47e4be2d8d43d5eull},
      {1, 8, 3, 1, 2408, 0xa2b3622a6bcffa88ull},  {1, 6, 2, 2, 1807, 0xe88c81ea5fcabe22ull},
      {2, 2, 3, 0, 1440, 0xd54723aea38e7299ull},  {2, 8, 3, 0, 4440, 0x59711ffefdd95471ull},
      {2, 10, 0, 0, 6600, 0xf865474ef4c48b71ull}, {2, 8, 3, 1, 4183, 0x59b9e335583f6285ull},
      {2, 6, 2, 2, 3464, 0x68e9c604a353ef65ull},
  };
  for (const golden_case &c : cases) {
    size_t bytes = 0;
    uint64_t hash = 0;
    run(c, bytes, hash);
    EXPECT_TRUE(bytes == c.bytes && hash == c.hash)
        << "mode " << c.mode << " q" << c.quality << " c" << c.complexity << " rate control " << c.vbr << ": {"
        << c.mode << ", " << c.quality << ", " << c.complexity << ", " << c.vbr << ", " << bytes << ", 0x" << std::hex
        << hash << "ull}";
  }
}

}  // namespace
