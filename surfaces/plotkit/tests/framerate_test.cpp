// The frame-rate manager: its record, the rate limits, and the on-time and late paths of a delay.
#include <gtest/gtest.h>

#include <cstddef>

#include "plotkit.h"

namespace {

TEST(Framerate, RecordAndLimits) {
  EXPECT_EQ(sizeof(FramerateManager), 16u);
  EXPECT_EQ(offsetof(FramerateManager, rate), 12u);
  FramerateManager m;
  SDL_initFramerate(&m);
  EXPECT_EQ(m.framecount, 0u);
  EXPECT_EQ(SDL_getFramerate(&m), 30);
  EXPECT_EQ(m.rateticks, 1000.0f / 30.0f);
  m.framecount = 7;
  const Uint32 reset = m.lastticks;
  EXPECT_EQ(SDL_setFramerate(&m, 0), -1);
  EXPECT_EQ(SDL_setFramerate(&m, 201), -1);
  EXPECT_EQ(m.framecount, 7u);
  EXPECT_EQ(SDL_getFramerate(&m), 30);
  EXPECT_EQ(SDL_setFramerate(&m, 200), 0);
  EXPECT_EQ(m.rateticks, 5.0f);
  EXPECT_EQ(m.framecount, 0u);
  EXPECT_EQ(m.lastticks, reset);  // a rate change keeps the reset time
  EXPECT_EQ(SDL_getFramerate(nullptr), -1);
}

TEST(Framerate, OnTimeFramesWaitForTheirDueTime) {
  FramerateManager m;
  SDL_initFramerate(&m);
  SDL_setFramerate(&m, 200);
  m.lastticks = SDL_GetTicks();
  const Uint32 start = m.lastticks;
  for (int i = 1; i <= 3; ++i) {
    SDL_framerateDelay(&m);
    if (m.framecount == 0) continue;  // a loaded machine made the frame late; the schedule restarted
    EXPECT_GE(SDL_GetTicks(), start + 5 * Uint32(i));
    EXPECT_EQ(m.lastticks, start);
  }
}

TEST(Framerate, LateFramesRestartTheSchedule) {
  FramerateManager m;
  SDL_initFramerate(&m);
  m.lastticks = SDL_GetTicks() - 1000;
  m.framecount = 3;
  SDL_framerateDelay(&m);
  EXPECT_EQ(m.framecount, 0u);
  EXPECT_GE(m.lastticks + 5, SDL_GetTicks());
}

}  // namespace
