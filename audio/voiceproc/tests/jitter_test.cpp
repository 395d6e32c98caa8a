// The jitter buffer: its documented cases, and a deterministic network simulation (random delay, loss and
// reordering) in which every packet is handed out once and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "voiceproc_jitter.h"

namespace {

// Owns one jitter buffer for the length of a test, so it is destroyed even when a failing ASSERT
// returns early. Tests hand on b.jb and do not copy the struct, since each copy's destructor would
// destroy the same handle.
struct buffer {
  JitterBuffer *jb;
  explicit buffer(int step) : jb(jitter_buffer_init(step)) {}
  ~buffer() { jitter_buffer_destroy(jb); }
};

// The payload lives on this function's stack, so this helper suits only copy mode, where the
// buffer takes the bytes during the call. Tests that set a destroy callback build their own
// packets over storage that outlives the put.
void put(JitterBuffer *jb, uint32_t timestamp, uint32_t span, char tag = 'x', uint16_t seq = 0) {
  char data[4] = {tag, 1, 2, 3};
  JitterBufferPacket p{data, sizeof data, timestamp, span, seq, 0};
  jitter_buffer_put(jb, &p);
}

// Read the bytes through data, not packet.data: get() points packet.data at the array of its own
// local object, and copying the result leaves that pointer behind. With a destroy callback set,
// packet.data is instead the pointer that was put.
struct got {
  int code;
  JitterBufferPacket packet;
  char data[64];
  spx_int32_t offset;
};

// packet.len goes in as the room available, 64, and comes back as the packet's size. Without
// want_offset the buffer receives a null offset pointer and g.offset stays 0.
got get(JitterBuffer *jb, int32_t span, bool want_offset = true) {
  got g{};
  g.packet.data = g.data;
  g.packet.len = sizeof g.data;
  g.code = jitter_buffer_get(jb, &g.packet, span, want_offset ? &g.offset : nullptr);
  return g;
}

// Callers allocate the record: its layout is what programs were built against on x86-64.
TEST(Jitter, PacketRecordLayout) {
  // The last field, user_data, ends at byte 28; the 8-byte alignment of the data pointer rounds
  // the size up to 32.
  EXPECT_EQ(sizeof(JitterBufferPacket), 32u);
  EXPECT_EQ(offsetof(JitterBufferPacket, len), 8u);
  EXPECT_EQ(offsetof(JitterBufferPacket, timestamp), 12u);
  EXPECT_EQ(offsetof(JitterBufferPacket, span), 16u);
  EXPECT_EQ(offsetof(JitterBufferPacket, sequence), 20u);
  EXPECT_EQ(offsetof(JitterBufferPacket, user_data), 24u);
  EXPECT_EQ(sizeof(spx_int16_t), 2u);
  EXPECT_EQ(sizeof(spx_uint32_t), 4u);
}

TEST(Jitter, PlaysPacketsInOrderThenReportsMissing) {
  buffer b(20);
  put(b.jb, 0, 20, 'a');
  put(b.jb, 20, 20, 'b');
  put(b.jb, 40, 20, 'c');
  for (char tag : {'a', 'b', 'c'}) {
    got g = get(b.jb, 20);
    ASSERT_EQ(g.code, JITTER_BUFFER_OK);
    EXPECT_EQ(g.data[0], tag);
    EXPECT_EQ(g.packet.len, 4u);
    jitter_buffer_tick(b.jb);
  }
  got g = get(b.jb, 20);
  EXPECT_EQ(g.code, JITTER_BUFFER_MISSING);
  EXPECT_EQ(g.packet.span, 20u);
  // Three packets move the pointer to 60, and the miss moves it on by the 20 units it reports: 80.
  EXPECT_EQ(jitter_buffer_get_pointer_timestamp(b.jb), 80);
}

TEST(Jitter, GetBeforeAnyPutIsMissing) {
  buffer b(20);
  got g = get(b.jb, 20);
  EXPECT_EQ(g.code, JITTER_BUFFER_MISSING);
  EXPECT_EQ(g.packet.timestamp, 0u);
  // Before the first packet a miss has span 0, unlike the 20 units reported once playback has
  // started.
  EXPECT_EQ(g.packet.span, 0u);
}

TEST(Jitter, ControlRequests) {
  buffer b(20);
  ::testing::internal::CaptureStderr();
  spx_int32_t v = 0;
  EXPECT_EQ(jitter_buffer_ctl(b.jb, 2, &v), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: Unknown jitter_buffer_ctl request:  2\n");
  v = 0;
  EXPECT_EQ(jitter_buffer_ctl(b.jb, JITTER_BUFFER_SET_MAX_LATE_RATE, &v), -1);  // would divide by zero
  // The refused zero must leave the earlier setting, 4, in place.
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_GET_MAX_LATE_RATE, &v);
  EXPECT_EQ(v, 4);
  v = 10;
  EXPECT_EQ(jitter_buffer_ctl(b.jb, JITTER_BUFFER_SET_MAX_LATE_RATE, &v), 0);
  struct request {
    int set, get;
    spx_int32_t value;
  };
  // Each value differs from the others, so a get that reads a neighbouring setting shows up, and
  // out starts at -1 to catch a get that writes nothing.
  for (request r : {request{0, 1, 7}, request{6, 7, 40}, request{8, 9, 10}, request{10, 11, 9}, request{12, 13, 3}}) {
    spx_int32_t in = r.value, out = -1;
    EXPECT_EQ(jitter_buffer_ctl(b.jb, r.set, &in), 0);
    EXPECT_EQ(jitter_buffer_ctl(b.jb, r.get, &out), 0);
    EXPECT_EQ(out, r.value) << r.set;
  }
  jitter_buffer_destroy_callback cb = nullptr;
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_GET_DESTROY_CALLBACK, &cb);
  EXPECT_EQ(cb, nullptr);
  put(b.jb, 100, 20);
  put(b.jb, 120, 20);
  get(b.jb, 20);
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_GET_AVAILABLE_COUNT, &v);
  // Two packets were stored and one was handed out, so one is left.
  EXPECT_EQ(v, 1);
}

TEST(Jitter, LaterPacketIsChosenWithItsStartOffset) {
  buffer b(10);
  put(b.jb, 10, 20, 'a');
  ASSERT_EQ(get(b.jb, 20).code, JITTER_BUFFER_OK);  // pointer now 30
  put(b.jb, 40, 20, 'b');
  got g = get(b.jb, 20);
  ASSERT_EQ(g.code, JITTER_BUFFER_OK);
  EXPECT_EQ(g.data[0], 'b');
  // The request covers 30 to 50 and the packet starts at 40, hence 10. The pointer then stands at
  // 60, so the next packet, at 70, again starts 10 late.
  EXPECT_EQ(g.offset, 10);
  // Without a place for the offset it is discarded with a warning.
  put(b.jb, 70, 20, 'c');
  ::testing::internal::CaptureStderr();
  g = get(b.jb, 20, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: jitter_buffer_get() discarding non-zero start_offset 10\n");
  EXPECT_EQ(g.data[0], 'c');
}

TEST(Jitter, FullBufferDropsTheEarliestTimestamp) {
  // Declared before b so that it outlives the buffer, whose clean-up may still reach the callback.
  int destroyed = 0;
  // The callback is passed as a plain function pointer, so its lambda cannot capture; it finds the
  // count through this static.
  static int *counter;
  counter = &destroyed;
  buffer b(20);
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_SET_DESTROY_CALLBACK, reinterpret_cast<void *>(+[](void *) { ++*counter; }));
  static char payload[201];
  // Stored out of order: the earliest timestamp (slot 100's) is the one dropped.
  for (int i = 0; i < 200; ++i) {
    // Slot 0 gets timestamp 20, slot 99 gets 2000, slot 100 gets 0 and slot 199 gets 4000.
    const uint32_t ts = i == 100 ? 0 : 20 * (i + 1);
    JitterBufferPacket p{&payload[i], 1, ts, 20, 0, static_cast<spx_uint32_t>(i)};
    jitter_buffer_put(b.jb, &p);
  }
  EXPECT_EQ(destroyed, 0);
  JitterBufferPacket p{&payload[200], 1, 5000, 20, 0, 200};
  jitter_buffer_put(b.jb, &p);
  EXPECT_EQ(destroyed, 1);
  got g = get(b.jb, 20);
  ASSERT_EQ(g.code, JITTER_BUFFER_OK);
  EXPECT_EQ(g.packet.timestamp, 20u);  // timestamp 0 is gone
  // In callback mode the very pointer that was put comes back, and the caller now owns it: of the
  // 200 packets left after the drop, reset destroys only the other 199.
  EXPECT_EQ(g.packet.data, &payload[0]);
  jitter_buffer_reset(b.jb);
  EXPECT_EQ(destroyed, 1 + 199);  // every packet still stored, once
}

TEST(Jitter, ConcealmentIsAMultipleOfItsSize) {
  buffer b(20);
  put(b.jb, 0, 20);
  get(b.jb, 20);
  got g = get(b.jb, 30);
  EXPECT_EQ(g.code, JITTER_BUFFER_MISSING);
  // Of the 30 units asked for, one whole step of 20 is concealed.
  EXPECT_EQ(g.packet.span, 20u);
}

TEST(Jitter, GetAnotherReturnsDuplicatesOfTheLastTimestamp) {
  buffer b(20);
  put(b.jb, 0, 20, 'a');
  put(b.jb, 0, 20, 'b');
  put(b.jb, 0, 20, 'c');
  got g = get(b.jb, 20);
  ASSERT_EQ(g.code, JITTER_BUFFER_OK);
  // A set, because the order in which equal timestamps come out is not part of the check.
  std::set<char> tags = {g.data[0]};
  for (int i = 0; i < 2; ++i) {
    got more{};
    more.packet.data = more.data;
    more.packet.len = sizeof more.data;
    ASSERT_EQ(jitter_buffer_get_another(b.jb, &more.packet), JITTER_BUFFER_OK);
    tags.insert(more.data[0]);
  }
  EXPECT_EQ(tags, (std::set<char>{'a', 'b', 'c'}));
  JitterBufferPacket none{};
  EXPECT_EQ(jitter_buffer_get_another(b.jb, &none), JITTER_BUFFER_MISSING);
  EXPECT_EQ(none.data, nullptr);
}

TEST(Jitter, OversizedPacketIsTruncatedToTheCallersBuffer) {
  buffer b(20);
  std::vector<char> big(100, 'z');
  JitterBufferPacket p{big.data(), 100, 0, 20, 0, 0};
  jitter_buffer_put(b.jb, &p);
  jitter_buffer_put(b.jb, &p);
  char small[8] = {};
  char guard[8] = {};
  JitterBufferPacket out{small, 8, 0, 0, 0, 0};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(jitter_buffer_get(b.jb, &out, 20, nullptr), JITTER_BUFFER_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: jitter_buffer_get(): packet too large to fit. Size is 100\n");
  EXPECT_EQ(out.len, 8u);
  // len is both capacity and result, so the record is filled in afresh before the second call,
  // which takes the duplicate stored at the same timestamp.
  out = {small, 8, 0, 0, 0, 0};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(jitter_buffer_get_another(b.jb, &out), JITTER_BUFFER_OK);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.len, 8u);
  EXPECT_EQ(std::string(guard, 8), std::string(8, '\0'));
}

// A network that delays, loses and reorders packets of 20 units sent every 20 units; playback takes 20 units
// per step. Every packet comes out at most once, in timestamp order, and the delay settles.
class JitterNetwork : public ::testing::TestWithParam<uint32_t> {};

TEST_P(JitterNetwork, EveryPacketOnceInOrder) {
  const uint32_t start = GetParam();
  std::mt19937 rng(start ^ 0x5eed);
  buffer b(20);
  // Sorted by arrival, so taking from the front replays the network's order; a multimap keeps
  // packets that arrive at the same time.
  std::multimap<uint32_t, uint32_t> in_flight;  // arrival time -> timestamp
  const int kPackets = 3000;
  std::vector<uint32_t> sent;
  for (int i = 0; i < kPackets; ++i) {
    if (rng() % 100 < 3) continue;  // lost
    // Delays run from 20 to 79, and about one packet in fifty takes 200 more, so that later
    // packets overtake it.
    const uint32_t delay = 20 + rng() % 60 + (rng() % 50 == 0 ? 200 : 0);
    in_flight.emplace(20u * i + delay, start + 20u * i);
    sent.push_back(start + 20u * i);
  }
  std::set<uint32_t> seen;
  uint32_t last = 0;
  bool any = false;
  int delivered = 0;
  // The last possible arrival is 20 * 2999 + 279 = 60259, so running to 60400 lets the network
  // empty.
  for (uint32_t now = 0; now < 20u * kPackets + 400; now += 20) {
    while (!in_flight.empty() && in_flight.begin()->first <= now) {
      char data[8];
      // The payload is the packet's own timestamp, which exposes data handed out under another
      // packet's header.
      std::memcpy(data, &in_flight.begin()->second, 4);
      JitterBufferPacket p{data, 4, in_flight.begin()->second, 20, 0, 0};
      jitter_buffer_put(b.jb, &p);
      in_flight.erase(in_flight.begin());
    }
    got g = get(b.jb, 20);
    if (g.code == JITTER_BUFFER_OK) {
      uint32_t payload;
      std::memcpy(&payload, g.data, 4);
      ASSERT_EQ(payload, g.packet.timestamp);
      ASSERT_TRUE(seen.insert(g.packet.timestamp).second) << "handed out twice";
      // last means nothing before the first delivery: with start 0 the first packet would compare
      // as 0 - 0 and fail.
      if (any) {
        // The signed difference holds across the 32-bit wrap: 19 after 0xFFFFFFFF gives 20.
        ASSERT_GT(static_cast<int32_t>(g.packet.timestamp - last), 0) << "out of order";
      }
      last = g.packet.timestamp;
      any = true;
      ++delivered;
    }
    jitter_buffer_tick(b.jb);
  }
  // Losses, and packets late beyond the chosen delay, are all that is missing.
  EXPECT_GT(delivered, kPackets * 90 / 100);
  EXPECT_LE(delivered, static_cast<int>(sent.size()));
}

// The third start lies 30000 units below the top of the range: packet 1500 has timestamp
// 0xFFFFFFFF and packet 1501 wraps to 19, halfway through the run.
INSTANTIATE_TEST_SUITE_P(Starts, JitterNetwork, ::testing::Values(0u, 1000u, 0xFFFFFFFFu - 20u * 1500));

TEST(Jitter, DelaySettlesWithinTheTradeoff) {
  // A steady network delay of 75 units: the buffer ends up playing about that far behind arrival, and the
  // late rate stays low.
  buffer b(20);
  std::mt19937 rng(3);
  std::multimap<uint32_t, uint32_t> in_flight;
  // Delays run from 60 to 89, so neighbours sent 20 apart can swap; none are lost. The 90 in the
  // final bound is this worst delay.
  for (int i = 0; i < 2000; ++i) in_flight.emplace(20u * i + 60 + rng() % 30, 20u * i);
  int ok = 0, total = 0;
  for (uint32_t now = 0; now < 40000; now += 20) {
    while (!in_flight.empty() && in_flight.begin()->first <= now) {
      put(b.jb, in_flight.begin()->second, 20);
      in_flight.erase(in_flight.begin());
    }
    got g = get(b.jb, 20);
    // The first 500 or so steps are left out, while the buffer is still adapting its delay.
    if (now > 10000) {
      ++total;
      ok += g.code == JITTER_BUFFER_OK;
    }
    jitter_buffer_tick(b.jb);
  }
  EXPECT_GT(ok, total * 95 / 100);
  // It does not hoard delay either: the pointer trails the sender by less than the worst delay plus two steps.
  EXPECT_LT(static_cast<int32_t>(40000u - jitter_buffer_get_pointer_timestamp(b.jb)), 90 + 40 + 20);
}

TEST(Jitter, ExtremeSpansAndOffsetsDoNotOverflow) {
  // A packet starting 2^31 units before the pointer and reaching just past it: its offset is INT32_MIN and
  // its span, read as signed, near it too.
  buffer b(20);
  put(b.jb, 0, 20);
  ASSERT_EQ(get(b.jb, 20).code, JITTER_BUFFER_OK);
  // The pointer is at 20, so the offset is 0x80000014 - 20 = 0x80000000, INT32_MIN as signed. The
  // end, twice 0x80000014, wraps to 40, so the packet still covers the request from 20 to 40.
  put(b.jb, 0x80000014u, 0x80000014u, 'z');
  got g = get(b.jb, 20);
  ASSERT_EQ(g.code, JITTER_BUFFER_OK);
  EXPECT_EQ(g.data[0], 'z');
  EXPECT_EQ(g.offset, INT32_MIN);
  jitter_buffer_tick(b.jb);
}

TEST(Jitter, NullDataIsNotStoredInCallbackMode) {
  static int destroyed;
  // Reset by hand because a static keeps its count if the test is repeated in one process.
  destroyed = 0;
  buffer b(20);
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_SET_DESTROY_CALLBACK, reinterpret_cast<void *>(+[](void *) { ++destroyed; }));
  JitterBufferPacket p{nullptr, 0, 0, 20, 0, 0};
  jitter_buffer_put(b.jb, &p);
  spx_int32_t count = -1;
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_GET_AVAILABLE_COUNT, &count);
  EXPECT_EQ(count, 0);
  jitter_buffer_reset(b.jb);
  EXPECT_EQ(destroyed, 0);
}

TEST(Jitter, CopyModeStopsAllocatingOnceItsSlotsHoldTheSize) {
  buffer b(20);
  char data[160] = {}, out[160];
  auto step = [&](uint32_t ts) {
    JitterBufferPacket p{data, sizeof data, ts, 20, 0, 0};
    jitter_buffer_put(b.jb, &p);
    JitterBufferPacket got{out, sizeof out, 0, 0, 0, 0};
    jitter_buffer_get(b.jb, &got, 20, nullptr);
    jitter_buffer_tick(b.jb);
  };
  // Warm-up: these steps let the slots in use get their 160-byte storage, so the 500 that follow
  // must reuse it.
  for (uint32_t i = 0; i < 100; ++i) step(20 * i);
  const uint64_t before = alloc_hook::allocations();
  for (uint32_t i = 100; i < 600; ++i) step(20 * i);
  EXPECT_EQ(alloc_hook::allocations(), before);
}

TEST(Jitter, CopyThatCannotBeAllocatedDropsThePacket) {
  buffer b(20);
  char data[40] = {};
  JitterBufferPacket p{data, sizeof data, 0, 20, 0, 0};
  // put returns nothing, so the drop is seen only through the available count. Putting the same
  // packet again then shows that the failure left the buffer usable.
  alloc_hook::failing_at(1, [&] { jitter_buffer_put(b.jb, &p); });
  spx_int32_t count = -1;
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_GET_AVAILABLE_COUNT, &count);
  EXPECT_EQ(count, 0);
  jitter_buffer_put(b.jb, &p);
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_GET_AVAILABLE_COUNT, &count);
  EXPECT_EQ(count, 1);
}

TEST(Jitter, NoAllocationInCallbackMode) {
  buffer b(20);
  jitter_buffer_ctl(b.jb, JITTER_BUFFER_SET_DESTROY_CALLBACK, reinterpret_cast<void *>(+[](void *) {}));
  static char data[1];
  // Counted from the first put, with no warm-up as in copy mode, because the buffer keeps the
  // caller's pointer.
  const uint64_t before = alloc_hook::allocations();
  for (uint32_t i = 0; i < 500; ++i) {
    JitterBufferPacket p{data, 1, 20 * i, 20, 0, 0};
    jitter_buffer_put(b.jb, &p);
    // No room is offered for data, since in callback mode get hands back the stored pointer.
    JitterBufferPacket out{};
    jitter_buffer_get(b.jb, &out, 20, nullptr);
    jitter_buffer_tick(b.jb);
  }
  EXPECT_EQ(alloc_hook::allocations(), before);
}

}  // namespace
