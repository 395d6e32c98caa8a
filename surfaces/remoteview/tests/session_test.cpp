// The client thread against the tests' server: every encoding with known rectangles, the messages it skips,
// damaged and hostile streams (each followed by a valid rectangle where the stream can go on), and a whole
// session compared with the picture the server drew.
#include <gtest/gtest.h>

#include <random>

#include "support/rfb_server.h"

namespace rfbtest {
namespace {

// Pixel values with red in the lowest byte, as the client keeps them. The first three serve also
// as the channel masks of the target surfaces, so a blit leaves the values unchanged.
constexpr uint32_t kRed = 0x000000FF, kGreen = 0x0000FF00, kBlue = 0x00FF0000, kGrey = 0x00808080;

// A rectangle header with encoding 0, then w * h pixels of one colour.
Bytes solid_raw(unsigned x, unsigned y, unsigned w, unsigned h, uint32_t p) {
  Bytes b = rect_header(x, y, w, h, 0);
  for (unsigned i = 0; i < w * h; ++i) put_pixel(b, p);
  return b;
}

// The pixels of (x, y, w, h) all equal p.
::testing::AssertionResult area_is(vncConnection &c, int x, int y, int w, int h, uint32_t p) {
  // Stops at the first pixel that differs and names it. The framebuffer is read without the mutex,
  // so callers wait for s.done() first.
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (framebuffer_pixel(c, i, j) != p)
        return ::testing::AssertionFailure()
               << "(" << i << "," << j << ") is " << std::hex << framebuffer_pixel(c, i, j);
  return ::testing::AssertionSuccess();
}

TEST(Session, RawRectangleAndItsRegion) {
  Scripted s({update({solid_raw(3, 4, 5, 6, kRed)})});
  ASSERT_EQ(1, s.connected);
  ASSERT_TRUE(s.done());
  EXPECT_TRUE(area_is(s.client.c, 3, 4, 5, 6, kRed));
  // Pixels no rectangle has touched are 0, and the tests below rely on that to show that nothing
  // was drawn outside an area.
  EXPECT_TRUE(area_is(s.client.c, 0, 0, 3, 4, 0));
  SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 32, kRed, kGreen, kBlue, 0);
  SDL_Rect r;
  EXPECT_EQ(1, vncBlitFramebuffer(&s.client.c, target, &r));
  EXPECT_EQ(3, r.x);
  EXPECT_EQ(4, r.y);
  EXPECT_EQ(5, r.w);
  EXPECT_EQ(6, r.h);
  // The surface is 64 pixels wide, so the index is that of (3, 4), the rectangle's first pixel.
  EXPECT_EQ(kRed, static_cast<uint32_t *>(target->pixels)[4 * 64 + 3]);
  EXPECT_EQ(0, vncBlitFramebuffer(&s.client.c, target, &r));
  // No cursor shape came.
  EXPECT_EQ(0, vncBlitCursor(&s.client.c, target, &r));
  SDL_FreeSurface(target);
  // The request after an update is incremental, for the whole framebuffer.
  EXPECT_EQ((Bytes{3, 1, 0, 0, 0, 0, 0, 64, 0, 48}), s.requests.at(0));
}

TEST(Session, CopyRectRreAndCoRre) {
  Bytes rre = rect_header(10, 10, 20, 10, 2);
  put32(rre, 3);
  put_pixel(rre, kGrey);
  // The places are relative to the rectangle at (10, 10), 20 x 10. Blue at (18, 8) has room for 2
  // x 2 of its 5 x 5 and lands at (28, 18); green starts at x = 25, past the width of 20.
  for (const auto &[p, x, y, w, h] : {std::tuple{kRed, 0, 0, 2, 2}, {kBlue, 18, 8, 5, 5}, {kGreen, 25, 0, 3, 3}}) {
    put_pixel(rre, p);
    put16(rre, unsigned(x)), put16(rre, unsigned(y)), put16(rre, unsigned(w)), put16(rre, unsigned(h));
  }
  Bytes corre = rect_header(40, 30, 8, 8, 4);
  put32(corre, 1);
  put_pixel(corre, kBlue);
  put_pixel(corre, kRed);
  // In CoRRE a subrectangle's place and size are one byte each: 3 x 4 at (1, 2) inside the
  // rectangle at (40, 30), so at (41, 32).
  for (uint8_t v : {1, 2, 3, 4}) put8(corre, v);
  // Copies 20 x 8 pixels from (10, 10), which the RRE rectangle of the same update has just drawn.
  // Rectangles therefore have to be applied in order: the red corner shows up at (0, 40) with grey
  // beside it.
  Bytes copy = rect_header(0, 40, 20, 8, 1);
  put16(copy, 10), put16(copy, 10);
  Scripted s({update({rre, corre, copy})});
  ASSERT_TRUE(s.done());
  vncConnection &c = s.client.c;
  EXPECT_TRUE(area_is(c, 10, 10, 2, 2, kRed));
  EXPECT_TRUE(area_is(c, 12, 10, 8, 10, kGrey));
  // A subrectangle that runs out of its rectangle is cut at the rectangle's edge; one outside it is dropped.
  EXPECT_TRUE(area_is(c, 28, 18, 2, 2, kBlue));
  EXPECT_TRUE(area_is(c, 30, 18, 5, 2, 0));
  EXPECT_TRUE(area_is(c, 10, 20, 20, 1, 0));
  EXPECT_TRUE(area_is(c, 41, 32, 3, 4, kRed));
  EXPECT_TRUE(area_is(c, 40, 30, 8, 2, kBlue));
  EXPECT_TRUE(area_is(c, 0, 40, 2, 2, kRed));
  EXPECT_TRUE(area_is(c, 2, 40, 18, 8, kGrey));
}

TEST(Session, HextileTilesCarryTheirColours) {
  // 20 x 20: tiles 16 x 16, 4 x 16, 16 x 4, 4 x 4.
  Bytes h = rect_header(8, 8, 20, 20, 5);
  // The tiles come row by row from (8, 8): 16 x 16 there, 4 x 16 at (24, 8), 16 x 4 at (8, 24) and
  // 4 x 4 at (24, 24).
  put8(h, 2), put_pixel(h, kGrey);  // background only
  put8(h, 0);  // the background carries over
  // The low halves of the second byte are width and height less one: 0x30 is 4 x 1. In the tile at
  // (8, 24) the place 0x21 puts it at (10, 25).
  put8(h, 4 | 8), put_pixel(h, kRed), put8(h, 1), put8(h, 0x21), put8(h, 0x30);  // x 2, y 1, 4 x 1
  put8(h, 1);  // raw 4 x 4
  for (int i = 0; i < 16; ++i) put_pixel(h, uint32_t(i));
  // Colours start at 0 in each rectangle; coloured subrectangles bring their own.
  Bytes h2 = rect_header(40, 0, 16, 16, 5);
  // One subrectangle of 16 x 16 (0xFF) covers the whole tile in a foreground that was never sent.
  // If red were kept from the rectangle before, the tile would come out red instead of 0.
  put8(h2, 2 | 8), put_pixel(h2, kBlue), put8(h2, 1), put8(h2, 0x00), put8(h2, 0xFF);
  Bytes h3 = rect_header(40, 16, 16, 16, 5);
  put8(h3, 2 | 4 | 8 | 16), put_pixel(h3, kBlue), put_pixel(h3, kRed), put8(h3, 1);
  // 0xEE is the place (14, 14) and 0x11 the size 2 x 2, which in the tile at (40, 16) is (54, 30).
  // Green comes with the subrectangle and wins over the red foreground.
  put_pixel(h3, kGreen), put8(h3, 0xEE), put8(h3, 0x11);  // 2 x 2 at (14, 14), cut to the tile
  Scripted s({update({h, h2, h3})});
  ASSERT_TRUE(s.done());
  vncConnection &c = s.client.c;
  EXPECT_TRUE(area_is(c, 8, 8, 20, 16, kGrey));
  EXPECT_TRUE(area_is(c, 8, 24, 2, 4, kGrey));
  EXPECT_TRUE(area_is(c, 10, 25, 4, 1, kRed));
  EXPECT_TRUE(area_is(c, 14, 24, 10, 4, kGrey));
  // The raw tile's pixels hold their own index, so a wrong row length or order shows at once.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(uint32_t(i), framebuffer_pixel(c, 24 + i % 4, 24 + i / 4));
  EXPECT_TRUE(area_is(c, 40, 0, 16, 16, 0));  // no foreground yet in this rectangle: it is 0
  EXPECT_TRUE(area_is(c, 54, 30, 2, 2, kGreen));
  EXPECT_TRUE(area_is(c, 40, 16, 14, 14, kBlue));
}

TEST(Session, CursorShapeMaskAndHotspot) {
  // For a cursor the header's x and y are the hotspot, not a place in the framebuffer.
  Bytes cur = rect_header(5, 7, 16, 16, -239);
  for (int i = 0; i < 256; ++i) put_pixel(cur, 0x00123456);
  // The mask has one bit per pixel, the highest bit leftmost, and each row is padded to whole
  // bytes: 2 bytes for 16 pixels, 32 in all. 0xF0 makes the first four pixels opaque and the next
  // four transparent.
  put8(cur, 0xF0);
  for (int i = 1; i < 32; ++i) put8(cur, 0xFF);
  Scripted s({update({cur})});
  SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 40, 32, kRed, kGreen, kBlue, 0);
  ASSERT_TRUE(s.done());
  vncConnection &c = s.client.c;
  // The client thread is still running and may replace the cursor, so its pixels are read under
  // the mutex.
  SDL_mutexP(c.mutex);
  const auto *shape = static_cast<const uint32_t *>(c.cursor->pixels);
  // A masked-out pixel keeps its colour and only has alpha 0.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(k < 4 ? 0xFF123456u : 0x00123456u, shape[k]) << k;
  EXPECT_EQ(0xFF123456u, shape[8]);
  EXPECT_EQ(0u, shape[16]);  // outside the shape: transparent
  SDL_mutexV(c.mutex);
  const SDL_Rect hotspot = vncCursorHotspot(&c);
  EXPECT_EQ(5, hotspot.x);
  EXPECT_EQ(7, hotspot.y);
  SDL_FillRect(target, nullptr, kGrey);
  SDL_Rect at = {10, 10, 0, 0};
  EXPECT_EQ(1, vncBlitCursor(&c, target, &at));
  const auto *out = static_cast<const uint32_t *>(target->pixels);
  // The target has no alpha channel, so its top byte is left out of the comparison. Pixel (10, 10)
  // falls under the opaque part and (14, 10) under the first transparent pixel, where the grey
  // stays.
  EXPECT_EQ(0x123456u, out[10 * 40 + 10] & 0xFFFFFF);
  EXPECT_EQ(kGrey, out[10 * 40 + 14] & 0xFFFFFF);
  SDL_FreeSurface(target);
}

TEST(Session, EmptyAndOversizedCursorsKeepStep) {
  Bytes first = rect_header(1, 1, 2, 1, -239);
  // A row of 2 pixels still takes a whole mask byte; 0x80 makes the first opaque.
  put_pixel(first, 0x00AAAAAA), put_pixel(first, 0x00BBBBBB), put8(first, 0x80);
  // 40 x 33 reads all its bytes and keeps the 32 x 32 corner.
  Bytes big = rect_header(2, 3, 40, 33, -239);
  for (int j = 0; j < 33; ++j)
    for (int i = 0; i < 40; ++i) put_pixel(big, uint32_t(j << 8 | i));
  // A row of 40 pixels has 5 mask bytes. 0xFE as the fourth leaves column 31 transparent, the last
  // one kept, so the corner's edge is checked in both colour and alpha.
  for (int j = 0; j < 33; ++j) put8(big, 0xFF), put8(big, 0xFF), put8(big, 0xFF), put8(big, 0xFE), put8(big, 0);
  // The cursor of width 0 has neither pixels nor mask after its header. The raw pixel behind each
  // odd cursor is drawn only if exactly the right number of bytes was read.
  Scripted s({update({first}), update({rect_header(9, 9, 0, 5, -239), solid_raw(0, 0, 1, 1, kRed)}),
              update({big, solid_raw(1, 0, 1, 1, kBlue)})});
  ASSERT_TRUE(s.done());
  vncConnection &c = s.client.c;
  EXPECT_EQ(kRed, framebuffer_pixel(c, 0, 0));
  EXPECT_EQ(kBlue, framebuffer_pixel(c, 1, 0));
  SDL_mutexP(c.mutex);
  const auto *shape = static_cast<const uint32_t *>(c.cursor->pixels);
  // Each pixel holds its row and column, so this is row 31, column 30 of the shape sent. A client
  // that took rows at 32 pixels instead of 40 would find another value here.
  EXPECT_EQ(0xFF000000u | (31 << 8 | 30), shape[31 * 32 + 30]);
  EXPECT_EQ(uint32_t(31 << 8 | 31), shape[31 * 32 + 31]);
  EXPECT_EQ(2, c.cursor_hotspot.x);
  SDL_mutexV(c.mutex);
  // One request follows each of the three updates, also the one with the empty cursor.
  EXPECT_EQ(3u, s.requests.size());
}

TEST(Session, ThreeHundredRectanglesInOneUpdate) {
  std::vector<Bytes> rects;
  // More than 255 rectangles, so both bytes of the count matter. The values start at 1, because 0
  // could not be told from a pixel never drawn.
  for (int i = 0; i < 300; ++i) rects.push_back(solid_raw(unsigned(i % 60), unsigned(i / 60), 1, 1, uint32_t(i + 1)));
  Scripted s({update(rects)});
  ASSERT_TRUE(s.done());
  for (int i = 0; i < 300; ++i) EXPECT_EQ(uint32_t(i + 1), framebuffer_pixel(s.client.c, i % 60, i / 60)) << i;
}

TEST(Session, SkippedMessagesLeaveTheStreamInStep) {
  // A clipboard text: type, three bytes of padding and a length of 3000, all to be read and
  // dropped.
  Bytes cut = {3, 0, 0, 0};
  put32(cut, 3000);
  cut.resize(cut.size() + 3000, 'x');
  Bytes colours = {1, 0};
  // A colour map of 300 entries at 6 bytes each, which gives the 1800 bytes below.
  put16(colours, 0), put16(colours, 300);
  colours.resize(colours.size() + 1800, 0x55);
  append(cut, colours);
  cut.push_back(2);  // Bell
  // The rectangle of the unknown encoding -200 has no data here, so the next header follows at
  // once. The red square is drawn only if every message before it was skipped by its exact length.
  append(cut, update({rect_header(0, 0, 4, 4, -200), solid_raw(2, 2, 2, 2, kRed)}));
  Scripted s({cut});
  ASSERT_TRUE(s.done());
  EXPECT_TRUE(area_is(s.client.c, 2, 2, 2, 2, kRed));
}

// The framebuffer is 64 x 48. Each update has a rectangle that leaves it and then one green pixel
// in the top row, which is drawn only if the data outside was read as well.
TEST(Session, RectanglesOutsideTheFramebufferAreReadAndCut) {
  Bytes rre = rect_header(60, 40, 30, 30, 2);
  put32(rre, 1), put_pixel(rre, kGrey), put_pixel(rre, kRed);
  // The far edge, 62 + 60000, is beyond the signed 16-bit coordinates of an SDL 1.2 rectangle, so
  // the cut has to be made in wider numbers. What remains is 2 x 6 at (62, 42).
  put16(rre, 2), put16(rre, 2), put16(rre, 60000), put16(rre, 60000);
  Bytes hex = rect_header(56, 0, 20, 20, 5);
  put8(hex, 2), put_pixel(hex, kBlue);
  // This raw tile is 4 x 16 at x = 72, wholly outside; its 64 pixels still have to be read. The
  // two tiles after it send no colour of their own.
  put8(hex, 1);
  for (int i = 0; i < 64; ++i) put_pixel(hex, kRed);
  put8(hex, 0), put8(hex, 0);
  Bytes copy = rect_header(0, 20, 10, 10, 1);
  put16(copy, 60), put16(copy, 0);  // the source runs out of the framebuffer
  Scripted s({update({solid_raw(60, 30, 20, 3, kRed), solid_raw(0, 0, 1, 1, kGreen)}),
              update({solid_raw(70, 60, 3, 3, kRed), solid_raw(1, 0, 1, 1, kGreen)}),
              update({rre, solid_raw(2, 0, 1, 1, kGreen)}), update({hex, solid_raw(3, 0, 1, 1, kGreen)}),
              update({copy, solid_raw(4, 0, 1, 1, kGreen)})});
  ASSERT_TRUE(s.done());
  vncConnection &c = s.client.c;
  EXPECT_TRUE(area_is(c, 0, 0, 5, 1, kGreen));
  EXPECT_TRUE(area_is(c, 60, 30, 4, 3, kRed));
  EXPECT_TRUE(area_is(c, 60, 40, 2, 2, kGrey));
  EXPECT_TRUE(area_is(c, 62, 42, 2, 6, kRed));
  EXPECT_TRUE(area_is(c, 56, 1, 8, 15, kBlue));
  EXPECT_TRUE(area_is(c, 0, 20, 4, 10, kBlue));  // from (60, 0..9) of the hextile
  // Only columns 60 to 63 exist at the source, so 4 of the 10 columns are copied and the other 6
  // keep what they had.
  EXPECT_TRUE(area_is(c, 4, 20, 6, 10, 0));
  EXPECT_EQ(5u, s.requests.size());
}

// Streams the client must refuse: each ends the connection with its text.
TEST(Session, HostileStreamsEndWithTheirText) {
  // The largest count 32 bits can hold, for a rectangle of 16 pixels. It is refused from the
  // count, with no subrectangle sent.
  Bytes huge_rre = rect_header(0, 0, 4, 4, 2);
  put32(huge_rre, 0xFFFFFFFF), put_pixel(huge_rre, 0);
  const struct {
    Bytes message;
    const char *text;
  } cases[] = {
      {update({rect_header(0, 0, 4, 4, 16)}), ">>> Error\nZRLE encoding - ignored.\n"},
      {Bytes{9}, ">>> Error\nUnknown message error: message=9\n"},
      {update({rect_header(0, 0, 65535, 65535, 0)}), ">>> Error\nRectangle of 65535x65535 pixels refused.\n"},
      {update({rect_header(0, 0, 40000, 40000, -239)}), ">>> Error\nRectangle of 40000x40000 pixels refused.\n"},
      {update({huge_rre}), ">>> Error\nRectangle with 4294967295 subrectangles refused.\n"},
      {update({rect_header(0, 0, 0, 10, -223)}), ">>> Error\nDesktop size 0x10 refused.\n"},
      {update({rect_header(0, 0, 16384, 10, -223)}), ">>> Error\nDesktop size 16384x10 refused.\n"},
  };
  for (const auto &k : cases) {
    testing::internal::CaptureStdout();
    {
      Scripted s({k.message});
      ASSERT_TRUE(s.done());
      EXPECT_TRUE(s.client_closed);
      // The thread prints its text before it stops, so the test waits for that before it collects
      // the output.
      EXPECT_TRUE(wait_stopped(s.client.c));
    }
    EXPECT_EQ(k.text, testing::internal::GetCapturedStdout());
  }
}

TEST(Session, ServerClosingMidRectangle) {
  const Bytes whole = update({solid_raw(0, 0, 4, 4, kRed)});
  const struct {
    // The whole message is 4 bytes of update header, 12 of rectangle header and 64 of pixels. A
    // close between messages (0) is a normal end without a text. A cut at 10 leaves 6 bytes of the
    // rectangle header, and one at 46 leaves 30 bytes of pixels.
    size_t cut;
    const char *text;
  } cases[] = {
      {0, ""},
      {2, ">>> Error\nRead error on server update. Got 1 instead of 3.\n"},
      {4, ">>> Error\nRead error on server rectangle. Got 0 instead of 12.result,\n"},
      {10, ">>> Error\nRead error on server rectangle. Got 6 instead of 12.result,\n"},
      {16 + 30, ">>> Error\nError on pixel data. Got 30 of 64 bytes.\n"},
  };
  for (const auto &k : cases) {
    testing::internal::CaptureStdout();
    {
      // The last argument makes the server close after its script, which is what turns the cut
      // into an end of stream.
      Scripted s({Bytes(whole.begin(), whole.begin() + long(k.cut))}, ServerSetup{}, true);
      ASSERT_TRUE(s.done());
      EXPECT_TRUE(wait_stopped(s.client.c));
      // The blits see no change from a cut rectangle.
      EXPECT_EQ(0, s.client.c.update_pending);
    }
    EXPECT_EQ(k.text, testing::internal::GetCapturedStdout()) << k.cut;
  }
}

TEST(Session, DesktopSizeMakesANewFramebuffer) {
  // The red square lies outside the old 64 x 48 and comes in the same update as the new size, so
  // the new framebuffer must be in place before the next rectangle is read.
  Scripted s({update({rect_header(0, 0, 100, 80, -223), solid_raw(90, 70, 10, 10, kRed)})});
  ASSERT_TRUE(s.done());
  vncConnection &c = s.client.c;
  EXPECT_EQ(100, c.framebuffer->w);
  EXPECT_EQ(80, c.framebuffer->h);
  EXPECT_TRUE(area_is(c, 90, 70, 10, 10, kRed));
  // The whole new area is asked for at once, then incremental updates of it.
  EXPECT_EQ((Bytes{3, 0, 0, 0, 0, 0, 0, 100, 0, 80}), s.requests.at(0));
  SDL_Rect r;
  SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 100, 80, 32, kRed, kGreen, kBlue, 0);
  EXPECT_EQ(1, vncBlitFramebuffer(&c, target, &r));
  // The pending region is the whole new area and not just the red square, since all the
  // application has drawn so far is out of date.
  EXPECT_EQ(100, r.w);
  EXPECT_EQ(80, r.h);
  SDL_FreeSurface(target);
}

TEST(Session, DisconnectWhileTheThreadWaitsInReceive) {
  // Half a rectangle header: the client thread waits for the rest.
  Scripted s({Bytes{0, 0, 0, 1, 0, 0}});
  ASSERT_EQ(1, s.connected);
  // Gives the client thread time to reach the blocking receive; without it the disconnect might
  // come before the wait this test is about.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The broken receive may print a read error. That text is not part of this test, so it is caught
  // and dropped.
  testing::internal::CaptureStdout();
  vncDisconnect(&s.client.c);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nullptr, s.client.c.thread);
  EXPECT_EQ(0, s.client.c.socket);
  EXPECT_EQ(nullptr, s.client.c.framebuffer);
}

// A session of every encoding, drawn into the server's picture as it is sent.
TEST(Session, RecordedSessionMatchesThePicture) {
  ServerSetup setup;
  setup.width = 200;
  setup.height = 150;
  Picture pic(200, 150);
  // The seed is fixed, so a failure can be repeated. Each message is built from the same values as
  // the change to the picture, so the two agree whatever the numbers are.
  std::mt19937 random(57);
  auto colour = [&] { return uint32_t(random()) & 0x00FFFFFF; };
  std::vector<Bytes> messages;
  for (int round = 0; round < 6; ++round) {
    std::vector<Bytes> rects;
    for (int k = 0; k < 5; ++k) {
      // Sizes are drawn from what is left beside the corner, so a rectangle never leaves the
      // picture: x = 179 allows widths from 1 to 21.
      const int x = int(random() % 180), y = int(random() % 130), w = 1 + int(random() % (200 - x)),
                h = 1 + int(random() % (150 - y));
      // The five values of k give five different cases, so each round has every encoding once, and
      // each round starts one encoding further on.
      switch ((round + k) % 5) {
        case 0:
          // At least one pixel changes; the rectangle then sends all its pixels, the unchanged
          // ones too.
          for (int i = 0; i < w * h / 50 + 1; ++i) pic.at(x + int(random() % w), y + int(random() % h)) = colour();
          rects.push_back(encode_raw(pic, x, y, w, h));
          break;
        case 1: {
          Bytes b = rect_header(unsigned(x), unsigned(y), unsigned(w), unsigned(h), 2);
          const uint32_t bg = colour();
          pic.fill(x, y, w, h, bg);
          put32(b, 20), put_pixel(b, bg);
          for (int i = 0; i < 20; ++i) {
            // Subrectangles stay inside their rectangle but may overlap. Picture and message take
            // them in the same order, so the later one wins in both.
            const int sx = int(random() % w), sy = int(random() % h), sw = 1 + int(random() % (w - sx)),
                      sh = 1 + int(random() % (h - sy));
            const uint32_t p = colour();
            pic.fill(x + sx, y + sy, sw, sh, p);
            put_pixel(b, p), put16(b, unsigned(sx)), put16(b, unsigned(sy)), put16(b, unsigned(sw)),
                put16(b, unsigned(sh));
          }
          rects.push_back(b);
          break;
        }
        case 2:
          for (int i = 0; i < 30; ++i) pic.at(x + int(random() % w), y + int(random() % h)) = colour();
          rects.push_back(encode_hextile(pic, x, y, w, h));
          break;
        case 3: {
          // The source corner is at most 200 - w and 150 - h, so the source is always whole; a
          // full width of 200 leaves only 0.
          const int sx = int(random() % (201 - w)), sy = int(random() % (151 - h));
          Bytes b = rect_header(unsigned(x), unsigned(y), unsigned(w), unsigned(h), 1);
          put16(b, unsigned(sx)), put16(b, unsigned(sy));
          // Source and target may overlap, so the picture is copied first. The client has to give
          // the same result, as if the whole source were read before the first pixel is written.
          Picture before = pic;
          for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) pic.at(x + i, y + j) = before.at(sx + i, sy + j);
          rects.push_back(b);
          break;
        }
        default: {
          // A CoRRE size has to fit in one byte. In a picture of 200 x 150 the bound changes
          // nothing, but it would with a larger one.
          const int cw = std::min(w, 255), ch = std::min(h, 255);
          Bytes b = rect_header(unsigned(x), unsigned(y), unsigned(cw), unsigned(ch), 4);
          const uint32_t bg = colour(), p = colour();
          pic.fill(x, y, cw, ch, bg);
          const int sx = int(random() % cw), sy = int(random() % ch);
          // The subrectangle runs from a random point to the far corner, so the background stays
          // visible above it and to its left, unless that point is at the edge.
          pic.fill(x + sx, y + sy, cw - sx, ch - sy, p);
          put32(b, 1), put_pixel(b, bg), put_pixel(b, p);
          put8(b, unsigned(sx)), put8(b, unsigned(sy)), put8(b, unsigned(cw - sx)), put8(b, unsigned(ch - sy));
          rects.push_back(b);
        }
      }
    }
    // One update per round. Later rounds copy and partly redraw what earlier ones left, so an
    // error in one rectangle can spread to the final picture.
    messages.push_back(update(rects));
  }
  Scripted s(messages, setup);
  ASSERT_TRUE(s.done());
  // Counts the differing pixels among all 30000, so a failure gives one number and not a message
  // for each pixel.
  int wrong = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) wrong += framebuffer_pixel(s.client.c, x, y) != pic.at(x, y);
  EXPECT_EQ(0, wrong);
}

}  // namespace
}  // namespace rfbtest
