// What a few bytes from a server may make the client allocate: framebuffers above the size limit are refused
// with a text, and a rectangle's decoding takes memory for a strip of it, not for its whole area.
#include <gtest/gtest.h>
#include <malloc.h>

#include "support/rfb_server.h"

// The sanitizers' count of bytes allocated; absent from a build without them.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace rfbtest {
namespace {

size_t allocated_bytes() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST(Limits, FramebufferAboveTheLimitIsRefusedWithItsText) {
  // The limit is 67,108,864 pixels (8192 x 8192, 256 MiB), besides 16,383 on each side.
  const struct {
    int width, height, connected;
    const char *text;
  } cases[] = {
      {16383, 16383, 0, ">>> Error\nFramebuffer size 16383x16383 refused.\n"},
      {16383, 4097, 0, ">>> Error\nFramebuffer size 16383x4097 refused.\n"},
      {8193, 8192, 0, ">>> Error\nFramebuffer size 8193x8192 refused.\n"},
      {16384, 1, 0, ">>> Error\nFramebuffer size 16384x1 refused.\n"},
      {0, 10, 0, ">>> Error\nFramebuffer size 0x10 refused.\n"},
      {16383, 1, 1, ""},
      {1, 16383, 1, ""},
  };
  for (const auto &k : cases) {
    ServerSetup setup;
    setup.width = k.width;
    setup.height = k.height;
    testing::internal::CaptureStdout();
    int connected, width;
    {
      Server server([&](Peer &p) {
        serve_handshake(p, setup);
        p.drain();
      });
      Client client;
      connected = client.connect(server.port());
      width = client.c.framebuffer != nullptr ? client.c.framebuffer->w : 0;
    }
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(k.connected, connected) << k.width << "x" << k.height;
    EXPECT_EQ(k.connected ? k.width : 0, width) << k.width << "x" << k.height;
    EXPECT_EQ(k.text, text) << k.width << "x" << k.height;
  }
}

TEST(Limits, DesktopSizeAboveTheLimitIsRefused) {
  const struct {
    unsigned width, height;
    const char *text;
  } cases[] = {
      {16383, 16383, ">>> Error\nDesktop size 16383x16383 refused.\n"},
      {8192, 8193, ">>> Error\nDesktop size 8192x8193 refused.\n"},
  };
  for (const auto &k : cases) {
    testing::internal::CaptureStdout();
    bool closed, stopped;
    int width;
    {
      Scripted s({update({rect_header(0, 0, k.width, k.height, -223)})});
      closed = s.done() && s.client_closed;
      stopped = wait_stopped(s.client.c);
      width = s.client.c.framebuffer->w;
    }
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(64, width);
    EXPECT_EQ(k.text, text) << k.width << "x" << k.height;
  }
}

// One rectangle covering a 4096 x 4096 framebuffer (64 MiB) in a few bytes of each encoding: what the client
// holds once it is applied is the framebuffer and little more.
TEST(Limits, SmallMessagesTakeNoMemoryOfTheirArea) {
  constexpr int kSide = 4096;
  constexpr size_t kFramebuffer = size_t(kSide) * kSide * 4, kSlack = 4 << 20;
  Bytes copy = rect_header(0, 0, kSide, kSide, 1);
  put16(copy, 0), put16(copy, 0);
  Bytes rre = rect_header(0, 0, kSide, kSide, 2);
  put32(rre, 0), put_pixel(rre, 0x00112233);
  Bytes corre = rect_header(0, 0, kSide, kSide, 4);
  put32(corre, 1), put_pixel(corre, 0x00112233), put_pixel(corre, 0x00445566);
  for (uint8_t b : {0, 0, 255, 255}) put8(corre, b);
  // Every tile a subencoding byte of 0: the background, 0.
  Bytes hextile = rect_header(0, 0, kSide, kSide, 5);
  hextile.resize(hextile.size() + size_t(kSide / 16) * (kSide / 16), 0);
  const struct {
    const char *name;
    Bytes message;
    uint32_t first, last;  // the pixels at (0, 0) and at the opposite corner afterwards
  } cases[] = {
      {"copyrect", update({copy}), 0, 0},
      {"rre", update({rre}), 0x00112233, 0x00112233},
      {"corre", update({corre}), 0x00445566, 0x00112233},
      {"hextile", update({hextile}), 0, 0},
  };
  ServerSetup setup;
  setup.width = setup.height = kSide;
  for (const auto &k : cases) {
    const size_t before = allocated_bytes();
    Scripted s({k.message}, setup);
    ASSERT_EQ(1, s.connected) << k.name;
    ASSERT_TRUE(s.done()) << k.name;
    EXPECT_EQ(k.first, framebuffer_pixel(s.client.c, 0, 0)) << k.name;
    EXPECT_EQ(k.last, framebuffer_pixel(s.client.c, kSide - 1, kSide - 1)) << k.name;
    const size_t held = allocated_bytes() - before;
    EXPECT_GE(held, kFramebuffer) << k.name;
    EXPECT_LT(held, kFramebuffer + kSlack) << k.name;
  }
}

// A raw rectangle's header alone, the connection closed after it: nothing of its area is set aside.
TEST(Limits, RawHeaderWithoutPixelsTakesNoMemoryOfItsArea) {
  constexpr int kSide = 4096;
  constexpr size_t kFramebuffer = size_t(kSide) * kSide * 4, kSlack = 4 << 20;
  ServerSetup setup;
  setup.width = setup.height = kSide;
  const size_t before = allocated_bytes();
  testing::internal::CaptureStdout();
  bool stopped;
  size_t held;
  {
    Scripted s({update({rect_header(0, 0, kSide, kSide, 0)})}, setup, true);
    stopped = s.done() && wait_stopped(s.client.c);
    held = allocated_bytes() - before;
  }
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(stopped);
  EXPECT_LT(held, kFramebuffer + kSlack);
  EXPECT_EQ(">>> Error\nError on pixel data. Got 0 of 67108864 bytes.\n", text);
}

}  // namespace
}  // namespace rfbtest
