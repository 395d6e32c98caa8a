// HTML pages read from a caller's callback that hands out a few bytes at a time, as a socket or a pipe
// does: the tree is the one the whole page in memory gives.
#include <algorithm>
#include <cstring>
#include <string>

#include "html_support.h"

using namespace docio_test;

namespace {

// Hands the parser the same page twice, once whole through htmlReadMemory and once through a read
// callback that returns at most piece bytes per call, then compares the two dumps. The trickle
// object is the callback's context: it carries the text, the position reached and a count of
// closes, so each parse needs a fresh one.
struct trickle {
  std::string text;
  size_t at = 0, piece;
  int closes = 0;
  static int read(void *ctx, char *buffer, int len) {
    auto *t = static_cast<trickle *>(ctx);
    // The smallest limit wins, so the copy overruns neither the parser's buffer nor the text. At
    // the end of the text n is 0, which signals end of input.
    const size_t n = std::min({t->piece, static_cast<size_t>(len), t->text.size() - t->at});
    std::memcpy(buffer, t->text.data() + t->at, n);
    t->at += n;
    return static_cast<int>(n);
  }
  static int close(void *ctx) {
    static_cast<trickle *>(ctx)->closes++;
    return 0;
  }
};

}  // namespace

TEST(HtmlShortReads, TheTreeDoesNotDependOnHowTheSourceCutsThePage) {
  std::string page =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>T</title>"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head><body>";
  for (int i = 0; i < 200; i++)
    page += "<p class=\"c" + std::to_string(i) + "\">caf\xC3\xA9 &amp; &eacute; <br><!-- n --></p>\n";
  page += "<script>if (a < b) x();</script></body></html>\n";
  ErrorLog quiet;
  for (const std::string &text : {std::string("<html><body><p>hello</p></body></html>"), page}) {
    htmlDocPtr whole = htmlReadMemory(text.data(), static_cast<int>(text.size()), "page.html", nullptr, 0);
    ASSERT_NE(nullptr, whole);
    const std::string want = dump(whole->children);
    xmlFreeDoc(whole);
    for (size_t piece : {1, 3, 7, 250, 4096}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece << ", " << text.size() << " bytes");
      trickle src{text, 0, piece};
      htmlDocPtr cut = htmlReadIO(trickle::read, trickle::close, &src, "page.html", nullptr, 0);
      ASSERT_NE(nullptr, cut);
      EXPECT_EQ(want, dump(cut->children));
      xmlFreeDoc(cut);
      // The reader has to close its source exactly once, and before htmlReadIO returns.
      EXPECT_EQ(1, src.closes);
    }
  }
}
