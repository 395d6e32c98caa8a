// Layout and drawing with the fake engine: indents, tab stops, alignment, wrapping (no text ever left out),
// scrolling, and layout redone only for a new width.
#include <gtest/gtest.h>

#include "support/fake_engine.h"

namespace rtftest {
namespace {

const std::string kHead = "{\\rtf1{\\fonttbl{\\f0\\fswiss Helvetica;}}";

struct Doc {
  RTF_Context *c;
  explicit Doc(const std::string &body) {
    int result;
    c = load(kHead + body + "}", &result);
    EXPECT_EQ(0, result) << body;
  }
  ~Doc() { RTF_FreeContext(c); }
};

TEST(Layout, PositionsOfPieces) {
  const struct {
    std::string body;
    int width;
    std::vector<Seen> pieces;
  } cases[] = {
      {"\\li1440 indented", 400, {{"indented", 72, 0}}},
      {"\\fi720 first\\line second", 400, {{"first", 36, 0}, {"second", 36, 16}}},
      {"\\tab\\tab tabbed", 400, {{"tabbed", 72, 0}}},
      {"abcde\\tab x", 400, {{"abcde", 0, 0}, {"x", 72, 0}}},
      {"\\li360 a\\tab b", 400, {{"a", 18, 0}, {"b", 36, 0}}},
      {"\\qc twelve chars", 300, {{"twelve chars", 102, 0}}},
      {"\\qr\\li1440 twelve chars", 372, {{"twelve chars", 276, 0}}},
      {"\\qj justified", 300, {{"justified", 0, 0}}},
      {"aaa bbb ccc", 64, {{"aaa bbb ", 0, 0}, {"ccc", 0, 16}}},
      {"aaa bbb ccc", 56, {{"aaa ", 0, 0}, {"bbb ccc", 0, 16}}},
      // A run that meets a full row starts the next row; a character wider than the room has a row of its own.
      {"aaaaaaaa{\\i bb}", 64, {{"aaaaaaaa", 0, 0}, {"bb", 0, 16}}},
      {"abc", 4, {{"a", 0, 0}, {"b", 0, 16}, {"c", 0, 32}}},
      {"aaaa {\\i bbbbbb}", 64, {{"aaaa ", 0, 0}, {"bbbbbb", 0, 16}}},
      {"averyveryverylongword end", 64, {{"averyver", 0, 0}, {"yverylon", 0, 16}, {"gword ", 0, 32}, {"end", 0, 48}}},
      {"\\ri2000000000 xy", 64, {{"x", 0, 0}, {"y", 0, 16}}},
      {"\\li-2000000000 xy", 64, {}},  // placed far left of the surface, still laid out (see below)
  };
  for (const auto &k : cases) {
    Doc d(k.body);
    EXPECT_EQ(k.pieces, draw(d.c, k.width, 80)) << k.body;
  }
}

TEST(Layout, HugeIndentsLoseNoText) {
  for (const char *body : {"\\li2000000000 some words here", "\\li-2000000000 some words here",
                           "\\fi2000000000 some words here", "\\fi-2000000000\\ri-2000000000 some words here"}) {
    log() = {};
    Doc d(body);
    EXPECT_GT(RTF_GetHeight(d.c, 200), 0) << body;
    std::string all;
    for (const RenderCall &r : log().rendered) all += r.text;
    EXPECT_EQ("some words here", all) << body;
  }
}

TEST(Layout, HeightsAndLineBreaks) {
  Doc d("one\\par\\par three\\line four");
  EXPECT_EQ(4 * kLineSpacing, RTF_GetHeight(d.c, 400));
  EXPECT_EQ((std::vector<Seen>{{"one", 0, 0}, {"three", 0, 32}, {"four", 0, 48}}), draw(d.c, 400, 80));
}

TEST(Layout, OnlyANewWidthLaysOutAgain) {
  Doc d("some words to wrap");
  log().rendered.clear();
  const int h = RTF_GetHeight(d.c, 80);
  const size_t calls = log().rendered.size();
  EXPECT_GT(calls, 0u);
  EXPECT_EQ(h, RTF_GetHeight(d.c, 80));
  EXPECT_EQ(calls, log().rendered.size());
  draw(d.c, 80, 100);
  EXPECT_EQ(calls, log().rendered.size());  // drawing is blits only
  RTF_GetHeight(d.c, 400);
  EXPECT_GT(log().rendered.size(), calls);
}

TEST(Layout, ScrollingAndClip) {
  Doc d("one\\par two\\par three");
  EXPECT_EQ((std::vector<Seen>{{"two", 0, 0}, {"three", 0, 16}}), draw(d.c, 100, 48, 16));
  EXPECT_EQ((std::vector<Seen>{{"one", 0, 10}, {"two", 0, 26}, {"three", 0, 42}}), draw(d.c, 100, 58, -10));
  EXPECT_TRUE(draw(d.c, 100, 48, 1000).empty());
  // Into a rectangle: the clip rectangle is set to it and restored.
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 100, 100, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_Rect clip = {5, 5, 90, 90}, rect = {10, 20, 24, 20};
  SDL_SetClipRect(s, &clip);
  SDL_FillRect(s, nullptr, 0);
  RTF_Render(d.c, s, &rect, 0);
  SDL_Rect after;
  SDL_GetClipRect(s, &after);
  EXPECT_EQ(5, after.x);
  EXPECT_EQ(90, after.w);
  int outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (x < 10 || x >= 34 || y < 20 || y >= 40) outside += static_cast<Uint32 *>(s->pixels)[y * 100 + x] != 0;
  EXPECT_EQ(0, outside);
  SDL_FreeSurface(s);
}

}  // namespace
}  // namespace rtftest
