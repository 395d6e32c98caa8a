// The steady state allocates nothing: once playing, frames of sound come without heap calls, bare or
// demultiplexed, whatever the layer, and so do decoded pictures.
#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "mpeg_layer3.h"
#include "mpeg_video_writer.h"
#include "mpeg_writer.h"
#include "support/frames.h"
#include "support/pull.h"

namespace {

// Heap calls are counted around a stretch of playback that follows a warm-up, so that buffers set
// up at the start don't count. Sound goes through this helper, which returns the difference of two
// readings of alloc_hook's counter; pictures are measured the same way around
// MOVIEPLAY_renderFrame. Creating the handle and deleting it stay outside the measured stretch.
uint64_t allocations_while_pulling(const std::vector<uint8_t> &data, int warm_frames, int frames, int frame_bytes) {
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data.data()), int(data.size()), nullptr, 0);
  MOVIEPLAY_play(h);
  std::vector<Uint8> buffer(static_cast<size_t>(frame_bytes));
  for (int i = 0; i < warm_frames; ++i) MOVIEPLAY_playAudio(h, buffer.data(), frame_bytes);

  const uint64_t before = alloc_hook::allocations();
  // Each pull must fill the buffer, or a stream that had ended early would pass for one that
  // allocates nothing.
  for (int i = 0; i < frames; ++i) EXPECT_EQ(MOVIEPLAY_playAudio(h, buffer.data(), frame_bytes), frame_bytes);
  const uint64_t used = alloc_hook::allocations() - before;
  MOVIEPLAY_delete(h);
  return used;
}

TEST(Memory, NoAllocationPerFrame) {
  const std::vector<uint8_t> layer2 = mptest::layer2_tone(3000);
  // 4608 bytes are one stereo frame: 1152 * 2 samples of 2 bytes. The 900 frames pulled stay well
  // short of the stream's 3000, so its end is not reached.
  EXPECT_EQ(allocations_while_pulling(layer2, 500, 400, 4608), 0u) << "bare Layer II";
  const std::vector<uint8_t> muxed = mpegtest::mux_system(mpegtest::packetize(0xC0, layer2, 2048, 0.1));
  EXPECT_EQ(allocations_while_pulling(muxed, 500, 400, 4608), 0u) << "in a system stream";
  EXPECT_EQ(allocations_while_pulling(mptest::layer3_silence(3000, false), 500, 400, 4608), 0u) << "Layer III";
}

TEST(Memory, NoAllocationPerPicture) {
  mpegtest::VideoParams p;
  p.width = 64, p.height = 48;
  // Without an end code the repeated groups below follow one another as a single running sequence.
  p.sequence_end = false;
  std::vector<mpegtest::YuvPicture> sources;
  for (int i = 0; i < 4; ++i) sources.push_back(mpegtest::pattern_picture(64, 48, i));
  std::vector<mpegtest::VideoPictureSpec> pics(4);
  const char types[] = "IPBB";
  for (int i = 0; i < 4; ++i) pics[size_t(i)].type = types[i], pics[size_t(i)].source = (i + 3) % 4;
  const std::vector<uint8_t> group = mpegtest::encode_video(p, sources, pics).stream;
  std::vector<uint8_t> data;
  // 30 groups of 4 pictures give 120, enough for the 101 that are to be shown.
  for (int i = 0; i < 30; ++i) data.insert(data.end(), group.begin(), group.end());
  for (bool muxed : {false, true}) {
    const std::vector<uint8_t> stream = muxed ? mpegtest::mux_system(mpegtest::packetize(0xE0, data, 2048, 0.1)) : data;
    MOVIEPLAY_PlaybackInfo info;
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(stream.data()), int(stream.size()), &info, 0);
    ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
    // This warm-up decodes the first pictures, including all three types, before the counter is
    // read.
    MOVIEPLAY_renderFrame(h, 20);
    const uint64_t before = alloc_hook::allocations();
    MOVIEPLAY_renderFrame(h, 100);
    EXPECT_EQ(alloc_hook::allocations() - before, 0u) << (muxed ? "in a system stream" : "bare video");
    MOVIEPLAY_getinfo(h, &info);
    // Frame numbers count from 0, so frame 100 is the 101st picture. The check proves that the
    // measured call really decoded up to it.
    EXPECT_EQ(info.shown_frame, 101);
    MOVIEPLAY_delete(h);
  }
}

}  // namespace
