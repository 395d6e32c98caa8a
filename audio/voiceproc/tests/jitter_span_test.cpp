// A player that tells the jitter buffer how much of the last packet it still holds (instead of ticking): the
// buffering left by a short packet stays as it was, so each call warns of it, until a tick clears it.
#include <gtest/gtest.h>

#include <string>

#include "voiceproc_jitter.h"

namespace {

const std::string kNegative =
    "warning: jitter buffer sees negative buffering, your code might be broken. Value is  -10\n";

TEST(JitterSpan, RemainingSpanKeepsTheBufferingATickClears) {
  JitterBuffer *jb = jitter_buffer_init(20);
  ASSERT_NE(jb, nullptr);
  char data[4] = {'a', 1, 2, 3};
  JitterBufferPacket in{data, sizeof data, 0, 10, 0, 0};
  jitter_buffer_put(jb, &in);
  char out_data[16];
  JitterBufferPacket out{out_data, sizeof out_data, 0, 0, 0, 0};
  spx_int32_t offset = -1;
  // A 10-step packet for a 20-step request: buffered = 10 - 20.
  ASSERT_EQ(jitter_buffer_get(jb, &out, 20, &offset), 0);
  EXPECT_EQ(out.span, 10u);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(jitter_buffer_get_pointer_timestamp(jb), 10);

  ::testing::internal::CaptureStderr();
  jitter_buffer_remaining_span(jb, 5);
  jitter_buffer_remaining_span(jb, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kNegative + kNegative);
  ::testing::internal::CaptureStderr();
  jitter_buffer_tick(jb);  // warns once more, then buffered = 0
  jitter_buffer_remaining_span(jb, 5);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kNegative);
  EXPECT_EQ(jitter_buffer_get_pointer_timestamp(jb), 10) << "no timings yet: the delay stays";
  jitter_buffer_destroy(jb);
}

}  // namespace
