// The steady state allocates nothing: once playing, frames of sound come without heap calls, bare or
// demultiplexed, whatever the layer.
#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "mpeg_layer3.h"
#include "mpeg_writer.h"
#include "support/frames.h"
#include "support/pull.h"

namespace {

uint64_t allocations_while_pulling(const std::vector<uint8_t> &data, int warm_frames, int frames, int frame_bytes) {
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data.data()), int(data.size()), nullptr, 0);
  MOVIEPLAY_play(h);
  std::vector<Uint8> buffer(static_cast<size_t>(frame_bytes));
  for (int i = 0; i < warm_frames; ++i) MOVIEPLAY_playAudio(h, buffer.data(), frame_bytes);

  const uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < frames; ++i) EXPECT_EQ(MOVIEPLAY_playAudio(h, buffer.data(), frame_bytes), frame_bytes);
  const uint64_t used = alloc_hook::allocations() - before;
  MOVIEPLAY_delete(h);
  return used;
}

TEST(Memory, NoAllocationPerFrame) {
  const std::vector<uint8_t> layer2 = mptest::layer2_tone(3000);
  EXPECT_EQ(allocations_while_pulling(layer2, 500, 400, 4608), 0u) << "bare Layer II";
  const std::vector<uint8_t> muxed = mpegtest::mux_system(mpegtest::packetize(0xC0, layer2, 2048, 0.1));
  EXPECT_EQ(allocations_while_pulling(muxed, 500, 400, 4608), 0u) << "in a system stream";
  EXPECT_EQ(allocations_while_pulling(mptest::layer3_silence(3000, false), 500, 400, 4608), 0u) << "Layer III";
}

}  // namespace
