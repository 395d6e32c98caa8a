// Damaged input: every stream kind cut short at many places and with bits flipped gives the error text or a
// clean end, never a crash, a hang or an overrun; and the sound that does come is whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mpeg_layer3.h"
#include "mpeg_video_writer.h"
#include "mpeg_writer.h"
#include "support/frames.h"
#include "support/pull.h"

namespace {

std::vector<std::vector<uint8_t>> streams() {
  std::vector<std::vector<uint8_t>> s;
  s.push_back(mptest::layer2_tone(6));
  mpegtest::AudioParams p;
  p.layer = 1, p.mode = 1, p.mode_extension = 2, p.kbps = 256;
  s.push_back(mpegtest::encode_audio(p, mpegtest::tone(44100, 2, 384 * 8, {500.0}, 0.5), 8));
  mpegtest::L3Stream l3;
  l3.kbps = 320;
  l3.back_reference = 400;
  std::vector<mpegtest::L3Frame> frames(5);
  int k = 0;
  for (auto &f : frames)
    for (auto &gr : f.gr)
      for (auto &g : gr) {
        g.block_type = (k++ % 3) == 1 ? 2 : 0;
        for (int i = 0; i < 120; ++i) g.ix[size_t(i)] = (i * 5 + k) % 9 - 4;
      }
  s.push_back(mpegtest::encode_layer3(l3, frames));
  s.push_back(mpegtest::mux_system(mpegtest::packetize(0xC0, mptest::layer2_tone(5), 700, 0.2)));
  return s;
}

TEST(Damage, CutShort) {
  for (const std::vector<uint8_t> &whole : streams()) {
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 37 + 1) {
      std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
      mptest::Pulled got = mptest::pull_all(part);
      EXPECT_LE(got.pcm.size(), size_t(12) * 1152 * 2);
    }
  }
}

TEST(Damage, BitsFlipped) {
  std::mt19937 rng(99);
  for (const std::vector<uint8_t> &whole : streams()) {
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> bad = whole;
      const int flips = 1 + int(rng() % 40);
      for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
      mptest::Pulled got = mptest::pull_all(bad, 2 * (500 + int(rng() % 4500)));
      // Whole samples come, never more than the frames could hold.
      EXPECT_LE(got.pcm.size(), size_t(12) * 1152 * 2);
    }
  }
}

TEST(Damage, ForgedPacketLengths) {
  std::vector<uint8_t> muxed = mpegtest::mux_system(mpegtest::packetize(0xC0, mptest::layer2_tone(4), 1000));
  // Every packet length field made as large as it goes.
  for (size_t i = 0; i + 6 < muxed.size(); ++i)
    if (muxed[i] == 0 && muxed[i + 1] == 0 && muxed[i + 2] == 1 && muxed[i + 3] == 0xC0)
      muxed[i + 4] = muxed[i + 5] = 0xFF;
  mptest::Pulled got = mptest::pull_all(muxed);
  EXPECT_LE(got.pcm.size(), size_t(4) * 1152 * 2);
}

}  // namespace

namespace {

// A system stream of sound and pictures, damaged four ways (flipped bits, random bytes, forged start codes,
// forged packet lengths): every pull ends, and the player then says it has stopped.
TEST(Damage, DamagedSystemStreamsEnd) {
  mpegtest::VideoParams vp;
  std::vector<mpegtest::YuvPicture> pictures;
  std::vector<mpegtest::VideoPictureSpec> specs(6);
  for (int i = 0; i < 6; ++i) {
    pictures.push_back(mpegtest::pattern_picture(32, 32, i));
    specs[size_t(i)].type = i == 0 ? 'I' : 'P';
    specs[size_t(i)].source = specs[size_t(i)].temporal_reference = i;
  }
  const std::vector<mpegtest::Packet> audio = mpegtest::packetize(0xC0, mptest::layer2_tone(8), 500, 0.1);
  const std::vector<mpegtest::Packet> video = mpegtest::packetize(
      0xE0, mpegtest::encode_video(vp, pictures, specs).stream, 300, 0.1);
  std::vector<mpegtest::Packet> both;
  for (size_t i = 0; i < std::max(audio.size(), video.size()); ++i) {
    if (i < audio.size()) both.push_back(audio[i]);
    if (i < video.size()) both.push_back(video[i]);
  }
  const std::vector<uint8_t> whole = mpegtest::mux_system(both);
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bad = whole;
    for (int f = 0, n = 1 + int(rng() % 20); f < n; ++f) {
      const size_t at = rng() % (bad.size() - 6);
      switch (round % 4) {
        case 0: bad[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: bad[at] = uint8_t(rng()); break;
        case 2: bad[at] = 0, bad[at + 1] = 0, bad[at + 2] = 1, bad[at + 3] = uint8_t(0xB9 + rng() % 8); break;
        default: bad[at + 4] = bad[at + 5] = 0xFF; break;
      }
    }
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(bad.data(), int(bad.size()), nullptr, 0);
    MOVIEPLAY_enablevideo(h, 0);
    SDL_AudioSpec spec;
    MOVIEPLAY_wantedSpec(h, &spec);
    MOVIEPLAY_actualSpec(h, &spec);
    MOVIEPLAY_play(h);
    std::vector<uint8_t> buffer(4096);
    int calls = 0;
    while (calls < 1000 && MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())) == int(buffer.size())) ++calls;
    EXPECT_LT(calls, 1000) << round;
    EXPECT_EQ(MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())), 0) << round;
    if (MOVIEPLAY_error(h) == nullptr) {
      EXPECT_EQ(MOVIEPLAY_status(h), 0) << round;
    }
    MOVIEPLAY_delete(h);
  }
}

}  // namespace
