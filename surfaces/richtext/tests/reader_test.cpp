// The reader through RTF_Load_RW: result codes and texts, text handling (hex, binary, skipped destinations,
// control-word delimiters), info texts, font and colour look-up, and hostile input.
#include <gtest/gtest.h>

#include "support/fake_engine.h"

namespace rtftest {
namespace {

// Text needs a font before it loads: without a table a document fails with "Couldn't find font for
// text". This one declares number 0, Helvetica, which the look-up cases below expect as family 2.
const std::string kFonts = "{\\fonttbl{\\f0\\fswiss Helvetica;}}";

// Owns one fresh context per document. The load hands the context back even when it fails, so a
// test can look at what a broken document left behind, and the destructor frees it on either path.
struct Loaded {
  RTF_Context *c;
  int result;
  explicit Loaded(const std::string &document) { c = load(document, &result); }
  ~Loaded() { RTF_FreeContext(c); }
  // The texts of the pieces laid out at a width that keeps every line whole.
  std::string text() {
    std::string all;
    // Each piece is closed by a bar, so the expected strings show where pieces were split as well
    // as what they say: "x|y|" is two pieces, "xy|" one.
    for (const Seen &s : draw(c, 4000, 400)) all += s.text + "|";
    return all;
  }
};

TEST(Reader, ContextAndVersion) {
  const SDL_version *v = RTF_Linked_Version();
  EXPECT_EQ(0, v->major);
  EXPECT_EQ(1, v->minor);
  EXPECT_EQ(0, v->patch);
  // A valid engine with only its version changed, so that the version alone can be the reason for
  // the refusal. The error text is read before the null call, which might set another.
  RTF_FontEngine e = engine();
  e.version = 2;
  EXPECT_EQ(nullptr, RTF_CreateContext(&e));
  EXPECT_STREQ("Unknown font engine version", SDL_GetError());
  EXPECT_EQ(nullptr, RTF_CreateContext(nullptr));
  // With 8-byte pointers the five callbacks take 40 bytes and the version with its padding 8.
  // Callers fill this struct in themselves, so a change of size breaks those already built.
  static_assert(sizeof(RTF_FontEngine) == 48);
}

TEST(Reader, ResultTexts) {
  // Where the input stops decides the text: inside a control word it is the end of file, after
  // plain text or one hex digit it is the open group. Nesting is allowed to 1000 groups and the
  // 1001st fails. A \bin count beyond the data runs to the end and leaves the group open, and a
  // count too large for 64 bits ends the same way.
  const struct {
    std::string document;
    const char *error;  // null: success
  } cases[] = {
      {"{\\rtf1" + kFonts + "Hello}", nullptr},
      {"{\\rtf1 Hello}", "Couldn't find font for text"},
      {"{\\rtf1" + kFonts + "}}", "Unmatched '}'"},
      {"{\\rtf1" + kFonts + " open", "RTF ended during an open group"},
      {"{\\rtf1" + kFonts + "\\'g1}", "Invalid hex character found in data"},
      {"{\\rtf1" + kFonts + "\\'4", "RTF ended during an open group"},
      {"{\\rtf1" + kFonts + "\\", "End of file reached while reading RTF"},
      {"{\\rtf1" + kFonts + "\\par", "End of file reached while reading RTF"},
      {"{\\rtf1" + kFonts + "\\fs12", "End of file reached while reading RTF"},
      {std::string(1000, '{') + std::string(1000, '}'), nullptr},
      {std::string(1001, '{') + std::string(1001, '}'), "Too many '{' -- memory exhausted"},
      {std::string(100000, '{'), "Too many '{' -- memory exhausted"},
      {"{\\rtf1" + kFonts + "\\bin2147483647 data}", "RTF ended during an open group"},
      {"{\\rtf1" + kFonts + "\\bin99999999999999999999 data}", "RTF ended during an open group"},
  };
  for (const auto &k : cases) {
    // Overwrites the message of the case before, which could otherwise pass for this one's.
    SDL_SetError("none");
    Loaded l(k.document);
    // The name of a failing case is cut to 60 characters because some documents are thousands of
    // braces long.
    EXPECT_EQ(k.error ? -1 : 0, l.result) << k.document.substr(0, 60);
    if (k.error) {
      EXPECT_STREQ(k.error, SDL_GetError()) << k.document.substr(0, 60);
    }
  }
}

TEST(Reader, Text) {
  // A group's start or end splits the text even if the format stays the same, hence "a|b|", while
  // a raw line end does not. In the \bin4 case the space is the delimiter and the next four bytes,
  // {}\a, are text, so only the brace after them closes the group.
  const struct {
    std::string body;
    std::string text;
  } cases[] = {
      {"Hello", "Hello|"},
      {"caf\\'e9 x\\tab y", "caf\xC3\xA9 x|y|"},
      {"\\'93quoted\\'94", "\"quoted\"|"},
      {"\\ldblquote x\\rdblquote", "\"x\"|"},
      {"a{\\*\\unknownword skipped}b", "a|b|"},
      {"a{\\unknownword kept}b", "a|kept|b|"},
      {"a{\\*\\fonttbl x}b", "a|b|"},  // a known destination after * is not skipped by it
      {"{\\comment no}{\\header no}{\\pict 0123}yes", "yes|"},
      {"\\b  two", " two|"},  // the space after a control word is its delimiter; the second is text
      {"\\b\\i x", "x|"},
      {"\\{\\}\\\\", "{}\\|"},
      {"{\\bin4 {}\\a}", "{}\\a|"},
      {"\\bin0 x", "x|"},
      {"\\bin-5 x", "x|"},
      {"a\r\nb", "ab|"},  // raw line ends are no text
      {"\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa x", "x|"},
      {"\\b" + std::string(40, '9') + " x", "x|"},
  };
  for (const auto &k : cases) {
    // The body follows the font table's closing brace directly, so a leading space in it would
    // count as text.
    Loaded l("{\\rtf1" + kFonts + k.body + "}");
    EXPECT_EQ(0, l.result) << k.body;
    EXPECT_EQ(k.text, l.text()) << k.body;
  }
}

TEST(Reader, InfoTexts) {
  // The operator entry has no getter here; it is present to show that its text does not leak into
  // the body.
  Loaded l("{\\rtf1" + kFonts + "{\\info{\\title My Doc}{\\subject About}{\\author Some One}{\\operator x}}Body}");
  EXPECT_STREQ("My Doc", RTF_GetTitle(l.c));
  EXPECT_STREQ("About", RTF_GetSubject(l.c));
  EXPECT_STREQ("Some One", RTF_GetAuthor(l.c));
  EXPECT_EQ("Body|", l.text());
  Loaded empty("{\\rtf1" + kFonts + "{\\info{\\title}}x}");
  EXPECT_STREQ("", RTF_GetTitle(empty.c));
  EXPECT_STREQ("", RTF_GetAuthor(empty.c));
  // A title whose group is left open at the end is kept.
  Loaded open("{\\rtf1" + kFonts + "{\\info{\\title Unfinished");
  // The load fails for the open groups, yet the title collected up to that point can be read.
  EXPECT_EQ(-1, open.result);
  EXPECT_STREQ("Unfinished", RTF_GetTitle(open.c));
  EXPECT_STREQ("", RTF_GetTitle(nullptr));
}

TEST(Reader, FontLookup) {
  // Number 3 is declared in neither of the first two tables, so they show the fallback: B is
  // chosen as the later of two fswiss fonts, and again as the fnil font between two others. Sizes
  // are half points rounded down, so \fs25 gives 12 and \fs40 gives 20; zero or a missing number
  // gives 12.
  const struct {
    std::string document;
    std::string name;
    int family, size, style;
  } cases[] = {
      {"{\\rtf1{\\fonttbl{\\f0\\fswiss A;}{\\f1\\fswiss B;}}\\f3 x}", "B", 2, 12, 0},
      {"{\\rtf1{\\fonttbl{\\f0\\froman A;}{\\f1\\fnil B;}{\\f2\\fswiss C;}}\\f3 x}", "B", 0, 12, 0},
      {"{\\rtf1{\\fonttbl{\\f0\\froman A;}{\\f1\\fmodern B;}}\\f0 x}", "A", 1, 12, 0},
      {"{\\rtf1" + kFonts + "\\fs25 x}", "Helvetica", 2, 12, 0},
      {"{\\rtf1" + kFonts + "\\fs0 x}", "Helvetica", 2, 12, 0},
      {"{\\rtf1" + kFonts + "\\fs-x x}", "Helvetica", 2, 12, 0},
      {"{\\rtf1" + kFonts + "\\fs40\\i\\ul\\b x}", "Helvetica", 2, 20, RTF_FontItalic | RTF_FontUnderline},
      {"{\\rtf1{\\fonttbl{\\f0\\fdecor Caf\\'e9;}}x}", "Caf\xC3\xA9", 5, 12, 0},
  };
  for (const auto &k : cases) {
    // The log is shared by the whole process, so it is emptied before each load to make entry 0
    // this document's font.
    log() = {};
    Loaded l(k.document);
    ASSERT_EQ(0, l.result) << k.document;
    // Fonts are created during the load, so nothing has to be drawn first. The assertion also
    // guards the indexing below.
    ASSERT_EQ(1u, log().created.size()) << k.document;
    EXPECT_EQ(k.name, log().created[0].name) << k.document;
    EXPECT_EQ(k.family, log().created[0].family) << k.document;
    EXPECT_EQ(k.size, log().created[0].size) << k.document;
    EXPECT_EQ(k.style, log().created[0].style) << k.document;
  }
}

TEST(Reader, FontsAreCachedAndFreedAtTheNextLoad) {
  log() = {};
  Loaded l("{\\rtf1" + kFonts + "a{\\i b}c{\\i d}\\par e}");
  // Five pieces use two styles, plain and italic, and each style is created once.
  EXPECT_EQ(2u, log().created.size());
  RTF_Load_RW(l.c, SDL_RWFromConstMem("{\\rtf1}", 7), 1);
  // Checked while the context is still alive, so both frees come from the second load and not from
  // the destructor. That document has no text and creates no font of its own.
  EXPECT_EQ(2, log().freed);
}

TEST(Reader, ColourLookup) {
  // The leading semicolon makes entry 0 an empty one, so red is 1 and blue 2. Numbers outside the
  // table give black, and \cf without a number counts as 1.
  const std::string colours = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}";
  const struct {
    std::string select;
    Uint8 r, g, b;
  } cases[] = {{"", 0, 0, 0},        {"\\cf1", 255, 0, 0}, {"\\cf2", 0, 128, 255}, {"\\cf3", 0, 0, 0},
               {"\\cf200", 0, 0, 0}, {"\\cf-4", 0, 0, 0},  {"\\cf", 255, 0, 0},    {"\\cf99999999999", 0, 0, 0}};
  for (const auto &k : cases) {
    log() = {};
    Loaded l("{\\rtf1" + kFonts + colours + k.select + " x}");
    ASSERT_EQ(0, l.result);
    // Called for its drawing, which gets the piece rendered and its colour logged; the string is
    // not needed.
    l.text();
    ASSERT_EQ(1u, log().rendered.size());
    const SDL_Color c = log().rendered[0].colour;
    EXPECT_EQ(k.r, c.r) << k.select;
    EXPECT_EQ(k.g, c.g) << k.select;
    EXPECT_EQ(k.b, c.b) << k.select;
  }
}

// A stream that records being closed.
int closes = 0;
// Frees the stream as a real close would, so after a close the test must not touch it again.
int count_close(SDL_RWops *rw) {
  ++closes;
  SDL_FreeRW(rw);
  return 0;
}
int no_read(SDL_RWops *, void *, int, int) { return 0; }

TEST(Reader, StreamClosedWhenAskedInBothOutcomes) {
  const RTF_FontEngine e = engine();
  RTF_Context *c = RTF_CreateContext(&e);
  for (int close : {0, 1}) {
    // The strings only choose the stream's behaviour: the empty one keeps no_read, an empty
    // document that loads, and the brace installs a reader whose document fails.
    for (const char *document : {"", "{"}) {  // success and failure
      closes = 0;
      SDL_RWops *rw = SDL_AllocRW();
      rw->read = no_read;
      rw->close = count_close;
      if (*document == '{')
        rw->read = [](SDL_RWops *, void *p, int, int) {
          static bool once = false;
          // The flag flips on each call: the first delivers one brace, the second reports the end.
          // It is then false again, ready for the second round with the same lambda.
          once = !once;
          if (!once) return 0;
          *static_cast<char *>(p) = '{';
          return 1;
        };
      EXPECT_EQ(*document ? -1 : 0, RTF_Load_RW(c, rw, close));
      EXPECT_EQ(close, closes);
      // A stream the loader was told not to close still belongs to the test.
      if (!close) SDL_FreeRW(rw);
    }
  }
  EXPECT_EQ(-1, RTF_Load(c, "/nonexistent/document.rtf"));
  RTF_FreeContext(c);
}

// Every cut and flipped bits at every byte of a document of every construct ends in a result, never a fault.
TEST(Reader, TruncatedAndBitFlippedDocuments) {
  const std::string document =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "{\\info{\\title T}{\\author A}}\\pard\\li720\\qc Hello {\\i world} caf\\'e9\\tab x\\par"
      "\\pard\\qr\\fi-360 right {\\*\\generator g;}{\\bin3 abc} end\\par}";
  // The outermost group closes at the last byte, so every cut but the empty and the full document
  // leaves it open and must fail.
  for (size_t cut = 0; cut <= document.size(); ++cut) {
    Loaded l(document.substr(0, cut));
    EXPECT_EQ(cut == 0 || cut == document.size() ? 0 : -1, l.result) << cut;  // empty is a document too
    l.text();
  }
  for (size_t at = 0; at < document.size(); ++at) {
    // Bit 0 turns { into z and bit 5 turns it into [, so structure is lost as well as letters
    // changed. The result is not checked, since some flips still give a valid document.
    for (int bit : {0, 5}) {
      std::string flipped = document;
      flipped[at] = char(flipped[at] ^ (1 << bit));
      Loaded l(flipped);
      RTF_GetHeight(l.c, 50);
    }
  }
}

TEST(Reader, WhatWasReadBeforeAnErrorStays) {
  // The bad hex digits come straight after "also", which must still be kept as a piece.
  Loaded l("{\\rtf1" + kFonts + "kept\\par also\\'zz");
  EXPECT_EQ(-1, l.result);
  EXPECT_EQ("kept|also|", l.text());
}

}  // namespace
}  // namespace rtftest
