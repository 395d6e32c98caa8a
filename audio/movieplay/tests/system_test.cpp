// System streams from the test-side muxer, the stream queues and the decoded-data ring.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mpeg_ring.h"
#include "mpeg_system.h"
#include "mpeg_writer.h"
#include "support/frames.h"
#include "support/pull.h"

namespace {

TEST(System, PacketsOfEverySizeCarryTheSameSound) {
  const std::vector<uint8_t> audio = mptest::layer2_tone(120);
  const std::vector<int16_t> want = mptest::pull_all(audio).pcm;
  ASSERT_EQ(want.size(), 120u * 1152 * 2);
  for (size_t size : {size_t(2048), size_t(8193), size_t(65000)}) {
    std::vector<mpegtest::Packet> packets = mpegtest::packetize(0xC0, audio, size, 0.5);
    // Padding, empty packets and stuffing in between.
    mpegtest::Packet pad;
    pad.stream_id = 0xBE;
    pad.payload.assign(300, 0xFF);
    packets.insert(packets.begin() + 1, pad);
    mpegtest::Packet empty;
    empty.stream_id = 0xC0;
    empty.stuffing = 3;
    packets.insert(packets.begin() + 2, empty);
    const std::vector<uint8_t> muxed = mpegtest::mux_system(packets);
    mptest::Pulled got = mptest::pull_all(muxed);
    EXPECT_EQ(got.error, nullptr) << size;
    EXPECT_EQ(got.pcm, want) << "packets of " << size << " bytes";
  }
}

TEST(System, ThePacketOfTheLongestLength) {
  const std::vector<uint8_t> audio = mptest::layer2_tone(110);  // 110 frames of 626 bytes: more than one packet holds
  std::vector<mpegtest::Packet> packets = mpegtest::packetize(0xC0, audio, 65535 - 1);
  ASSERT_EQ(packets[0].payload.size(), 65534u);
  EXPECT_EQ(mptest::pull_all(mpegtest::mux_system(packets)).pcm, mptest::pull_all(audio).pcm);
}

TEST(System, TimesAndStreams) {
  const std::vector<uint8_t> audio = mptest::layer2_tone(40);
  mpegtest::MuxOptions options;
  options.first_scr = 2.0;
  options.scr_step = 0.5;
  std::vector<mpegtest::Packet> packets = mpegtest::packetize(0xC0, audio, 2000, 2.25);
  const std::vector<uint8_t> muxed = mpegtest::mux_system(packets, options);
  SDL_RWops *rw = SDL_RWFromConstMem(muxed.data(), int(muxed.size()));
  {
    MPEGsystem system(rw);
    EXPECT_EQ(system.ErrorText(), nullptr);
    MPEGstream *s = system.get_stream(0xC0);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(system.get_stream(0xBB), nullptr);
    ASSERT_TRUE(s->next_packet());
    EXPECT_DOUBLE_EQ(s->time(), 2.25);
    // The last pack's clock is the length.
    EXPECT_NEAR(system.TotalTime(), 2.0 + 0.5 * double(packets.size() - 1), 1e-4);
    EXPECT_EQ(system.TotalSize(), muxed.size());
    std::vector<uint8_t> all(audio.size() + 100);
    EXPECT_EQ(s->copy_data(all.data(), int(all.size())), int(audio.size()));
    EXPECT_TRUE(s->eof());
    EXPECT_EQ(s->copy_byte(), -1);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), all.begin()));
    EXPECT_GE(system.Tell(), audio.size());
  }
  SDL_RWclose(rw);
}

TEST(System, BareVideoIsRecognised) {
  // A sequence header (352x240, picture rate 15 fps), a group, a picture, a slice, the sequence end.
  std::vector<uint8_t> video = {0,    0,    1,    0xB3, 0x16, 0x00, 0xF0, 0x19, 0xFF, 0xFF, 0xE0, 0xA0, 0,
                                0,    1,    0xB8, 0x00, 0x08, 0x00, 0x40, 0,    0,    1,    0x00, 0x00, 0x0F,
                                0xFF, 0xF8, 0,    0,    1,    0x01, 0x12, 0x34, 0,    0,    1,    0xB7};
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(video.data(), int(video.size()), &info, 0);
  EXPECT_EQ(MOVIEPLAY_error(h), nullptr);
  EXPECT_EQ(info.video_found, 1);
  EXPECT_EQ(info.audio_found, 0);
  MOVIEPLAY_delete(h);
}

// A frame header found behind other bytes counts only with the next frame's header behind it: the frames
// of an MPEG 2.5 stream (which the player does not read) hold patterns that look like headers of other
// kinds, and the stream is refused rather than played as one frame of noise; real frames behind junk play.
TEST(System, AFrameHeaderBehindOtherBytesNeedsItsSuccessor) {
  for (int kbps : {80, 96, 128, 160}) {
    mpegtest::AudioParams p;
    p.version = 1, p.layer = 2, p.kbps = kbps, p.rate = 22050, p.mode = 3;
    const int frames = 12;
    std::vector<uint8_t> file = mpegtest::encode_audio(
        p, mpegtest::tone(22050, 1, size_t(frames) * 1152, {22050 / 64.0 * 1.37}, 0.5), frames);
    const std::vector<int16_t> want = mptest::pull_all(file).pcm;
    ASSERT_EQ(want.size(), size_t(frames) * 1152);
    std::vector<uint8_t> junk_first(317, 0x5A);
    junk_first.insert(junk_first.end(), file.begin(), file.end());
    mptest::Pulled behind_junk = mptest::pull_all(junk_first);
    EXPECT_EQ(behind_junk.pcm, want) << kbps;
    // Relabelled MPEG 2.5 at 11025 Hz and half the bit rate: the same frame lengths.
    const int index = kbps / 2 <= 64 ? kbps / 16 : kbps / 32 + 4;
    for (size_t at = 0; at + 4 <= file.size(); at += size_t(mpegtest::frame_bytes(p))) {
      file[at + 1] &= 0xEF;
      file[at + 2] = uint8_t((file[at + 2] & 0x0F) | index << 4);
    }
    MOVIEPLAY_PlaybackInfo info;
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(file.data(), int(file.size()), &info, 0);
    EXPECT_STREQ(MOVIEPLAY_error(h), "Could not find the beginning of MPEG data\n") << kbps;
    MOVIEPLAY_delete(h);
  }
}

// Free-format frames carry no length in their headers: such a stream is refused at its first header.
TEST(System, AFreeFormatStreamIsRefused) {
  mpegtest::AudioParams p;
  p.version = 0, p.layer = 2, p.kbps = 192, p.rate = 44100, p.mode = 0;
  std::vector<uint8_t> file = mpegtest::encode_audio(p, mpegtest::tone(44100, 2, size_t(8) * 1152, {441.0, 660.0}, 0.5),
                                                     8);
  for (size_t at = 0; at + 4 <= file.size(); at += size_t(mpegtest::frame_bytes(p))) file[at + 2] &= 0x0F;
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(file.data(), int(file.size()), &info, 0);
  EXPECT_STREQ(MOVIEPLAY_error(h), "Could not find the beginning of MPEG data\n");
  MOVIEPLAY_delete(h);
}

TEST(Ring, SlotsAndRelease) {
  MPEG_ring ring(8, 16);
  for (int i = 0; i < 16; ++i) {
    uint8_t *slot = ring.NextWriteBuffer();
    ASSERT_NE(slot, nullptr);
    slot[0] = uint8_t(i);
    ring.WriteDone(i == 0 ? 100 : 8, i);
  }
  uint8_t *data = nullptr;
  EXPECT_EQ(ring.NextReadBuffer(&data), 8u) << "lengths above the slot size are cut";
  EXPECT_EQ(ring.ReadTimeStamp(), 0.0);
  ring.ReadSome(3);
  EXPECT_EQ(ring.NextReadBuffer(&data), 5u);
  ring.ReadDone();
  // A writer blocked on the full ring goes on once a slot is free.
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    uint8_t *slot = ring.NextWriteBuffer();
    wrote = slot != nullptr;
  });
  writer.join();
  EXPECT_TRUE(wrote);
  // A reader waiting on an empty ring wakes with 0 when the ring is released.
  MPEG_ring empty(8, 4);
  std::thread reader([&] { EXPECT_EQ(empty.NextReadBuffer(&data), 0u); });
  SDL_Delay(20);
  empty.ReleaseThreads();
  reader.join();
  EXPECT_EQ(empty.NextWriteBuffer(), nullptr);
  MPEG_ring none(8, 0);
  EXPECT_EQ(none.NextReadBuffer(&data), 0u);
}

}  // namespace
