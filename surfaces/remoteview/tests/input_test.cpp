// Input events queued for the server, the blits of the framebuffer's changes and the calls on records
// without a connection.
#include <gtest/gtest.h>

#include "session.h"
#include "support/rfb_server.h"

namespace rfbtest {
namespace {

// A record with the queue and mutex vncConnect would make, and no connection: nothing flushes it.
struct Queue {
  vncConnection c;
  Queue() {
    // Zeroed first, so that the fields not set here read as absent. The buffer's 1024 bytes must
    // match kClientBufferBytes, the bound the queue is filled to.
    memset(&c, 0, sizeof c);
    c.mutex = SDL_CreateMutex();
    c.client_buffer = static_cast<uint8_t *>(malloc(1024));
  }
  ~Queue() { vncDisconnect(&c); }
};

TEST(Input, QueueLimits) {
  Queue q;
  int keys = 0;
  while (vncClientKeyevent(&q.c, 1, 0xFF0D)) ++keys;
  // A key event takes 8 bytes, and 127 of them make 1016. One more would end at exactly 1024 and
  // is still refused, so the queue is never filled to its last byte.
  EXPECT_EQ(127, keys);
  EXPECT_EQ(1016, q.c.client_buffer_fill);
  // With no client thread on this record, resetting the fill count is enough to empty the queue.
  q.c.client_buffer_fill = 0;
  int moves = 0;
  while (vncClientPointerevent(&q.c, 1, moves, 0)) ++moves;
  // A pointer event takes 6 bytes: 170 make 1020, and the 4 left cannot hold another.
  EXPECT_EQ(170, moves);
  EXPECT_EQ(1020, q.c.client_buffer_fill);
}

TEST(Input, MessageBytes) {
  Queue q;
  EXPECT_EQ(1, vncClientPointerevent(&q.c, 0x85, 300, 2));
  EXPECT_EQ(1, vncClientKeyevent(&q.c, 7, 0x12345678));
  EXPECT_EQ(1, vncClientKeyevent(&q.c, 0, 0xFF1B));
  EXPECT_EQ(1, vncClientPointerevent(&q.c, 0, -4, 70000));
  // Any nonzero key state is sent as 1, so 7 becomes 1, while the button mask 0x85 passes
  // unchanged. Coordinates are held to 16 bits: -4 becomes 0 and 70000 becomes 65535, the two 0xFF
  // at the end.
  const Bytes expected = {5, 0x85, 1, 44, 0, 2, 4,    1,    0, 0, 0x12, 0x34, 0x56, 0x78,
                          4, 0,    0, 0,  0, 0, 0xFF, 0x1B, 5, 0, 0,    0,    0xFF, 0xFF};
  EXPECT_EQ(expected, Bytes(q.c.client_buffer, q.c.client_buffer + q.c.client_buffer_fill));
}

TEST(Input, QueuedEventsReachTheServer) {
  Scripted s({update({})});
  // Queued before the server's update: the client sends them at its next quiet moment.
  ASSERT_EQ(1, vncClientKeyevent(&s.client.c, 1, 'a'));
  ASSERT_EQ(1, vncClientPointerevent(&s.client.c, 2, 300, 2));
  ASSERT_TRUE(s.done());
  // Events leave in the order they were queued, across both kinds.
  const Bytes expected = {4, 1, 0, 0, 0, 0, 0, 'a', 5, 2, 1, 44, 0, 2};
  EXPECT_EQ(expected, s.events);
}

TEST(Input, BlitRegionIsTheBoundingBox) {
  ServerSetup setup;
  setup.width = 200;
  setup.height = 100;
  auto raw = [](unsigned x, unsigned y, unsigned w, unsigned h) {
    Bytes b = rect_header(x, y, w, h, 0);
    // Four bytes per pixel, all 0x11, so the value reads the same in either byte order.
    b.resize(b.size() + w * h * 4, 0x11);
    return b;
  };
  Scripted s({update({raw(0, 0, 10, 10)}), update({raw(100, 50, 20, 20)})}, setup);
  ASSERT_TRUE(s.done());
  SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 200, 100, 32, 0xFF, 0xFF00, 0xFF0000, 0);
  SDL_Rect r;
  ASSERT_EQ(1, vncBlitFramebuffer(&s.client.c, target, &r));
  EXPECT_EQ(0, r.x);
  EXPECT_EQ(0, r.y);
  // The box runs from (0, 0) to the second square's far corner: 100 + 20 = 120 and 50 + 20 = 70.
  // The blit also empties the region, so the second call below returns 0.
  EXPECT_EQ(120, r.w);
  EXPECT_EQ(70, r.h);
  EXPECT_EQ(0x11111111u, static_cast<uint32_t *>(target->pixels)[69 * 200 + 119]);
  EXPECT_EQ(0, vncBlitFramebuffer(&s.client.c, target, &r));
  SDL_FreeSurface(target);
}

TEST(Input, BlitsClipToTheTarget) {
  vncConnection c;
  memset(&c, 0, sizeof c);
  c.mutex = SDL_CreateMutex();
  c.framebuffer = remoteview::create_pixels(64, 64, false);
  remoteview::grow_update_region(&c, SDL_Rect{40, 40, 20, 20});
  SDL_Surface *small = SDL_CreateRGBSurface(SDL_SWSURFACE, 50, 45, 32, 0xFF, 0xFF00, 0xFF0000, 0);
  SDL_Rect r;
  EXPECT_EQ(1, vncBlitFramebuffer(&c, small, &r));
  // The pending square starts at (40, 40) and the target ends at 50 x 45, which leaves 10 x 5. The
  // rectangle returned is what was drawn, not what was pending.
  EXPECT_EQ(10, r.w);
  EXPECT_EQ(5, r.h);
  SDL_FreeSurface(small);
  vncDisconnect(&c);
}

TEST(Input, CallsWithoutAConnection) {
  vncConnection c;
  // No mutex, framebuffer, cursor or queue exists in this record, so each call must notice that
  // before using one.
  memset(&c, 0, sizeof c);
  SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xFF, 0xFF00, 0xFF0000, 0);
  EXPECT_EQ(0, vncBlitFramebuffer(nullptr, target, nullptr));
  EXPECT_EQ(0, vncBlitFramebuffer(&c, target, nullptr));
  EXPECT_EQ(0, vncBlitCursor(nullptr, target, nullptr));
  EXPECT_EQ(0, vncBlitCursor(&c, target, nullptr));
  EXPECT_EQ(0, vncClientKeyevent(&c, 1, 1));
  EXPECT_EQ(0, vncClientPointerevent(nullptr, 1, 1, 1));
  const SDL_Rect none = vncCursorHotspot(nullptr);
  EXPECT_EQ(0, none.x + none.y + none.w + none.h);
  SDL_FreeSurface(target);
}

}  // namespace
}  // namespace rfbtest
