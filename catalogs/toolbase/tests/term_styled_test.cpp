// The CSS-styled terminal stream: a table of style sheets and class nestings with the attributes each
// resolves to (selector kinds, specificity, order, !important, inherit, transparent, bolder, error
// recovery, colour notations), the bytes it writes, lines gathered into buffer-sized writes, and the misuse that ends
// the process.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"
#include "toolbase.h"

namespace {

// Holds a style sheet in a temporary file for as long as the object lives, so it must outlive the
// creation of the stream that reads it.
struct css_file {
  std::string path;
  explicit css_file(const std::string &text) {
    // mkstemp fills in the X characters in place, so the name has to be a writable array and can
    // be copied to path only after the call.
    char name[] = "/tmp/toolbase-css-XXXXXX";
    int fd = mkstemp(name);
    path = name;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  ~css_file() { unlink(path.c_str()); }
};

// Colour (xterm order: 1 red, 2 green, 4 blue), background, bold, underline of the innermost class.
struct attrs {
  int color, bgcolor, weight, underline;
  bool operator==(const attrs &o) const {
    return color == o.color && bgcolor == o.bgcolor && weight == o.weight && underline == o.underline;
  }
};

// GoogleTest prints a mismatch through this operator, so a failure shows the four numbers instead
// of raw bytes.
std::ostream &operator<<(std::ostream &os, const attrs &a) {
  return os << "{" << a.color << "," << a.bgcolor << "," << a.weight << "," << a.underline << "}";
}

constexpr int D = COLOR_DEFAULT;

// Opens the classes from the outermost in, reads the attributes the stream has resolved at that
// depth, then closes them all. File and stream are new for each call, so no remembered nesting
// carries over from one call to the next.
attrs resolve(const std::string &css, const std::vector<std::string> &classes) {
  setenv("TERM", "xterm-256color", 1);
  css_file f(css);
  term_styled_ostream_t s = term_styled_ostream_create(1, "stdout", f.path.c_str());
  // -9 equals no expected value, so a refused sheet shows up as a plain mismatch instead of a null
  // dereference.
  if (s == nullptr) return {-9, -9, -9, -9};
  styled_ostream_t st = reinterpret_cast<styled_ostream_t>(s);
  for (const auto &c : classes) styled_ostream_begin_use_class(st, c.c_str());
  // Copied before the classes are closed, because curr_attr follows the innermost open class.
  attrs a = {s->curr_attr->color, s->curr_attr->bgcolor, s->curr_attr->weight, s->curr_attr->underline};
  // Classes must be closed innermost first. The test comes before the decrement, so the unsigned
  // index stops at 0 and an empty list runs no step.
  for (size_t i = classes.size(); i-- > 0;) styled_ostream_end_use_class(st, classes[i].c_str());
  ostream_free(reinterpret_cast<ostream_t>(s));
  return a;
}

}  // namespace

TEST(TermStyled, CssCases) {
  struct Case {
    // The first string only labels a failure; the second is the whole sheet. Several sheets
    // contain a broken part followed by a valid rule or declaration, whose effect proves that
    // parsing resumed at the right place.
    const char *what, *css;
    // Outermost first: {"a", "c", "b"} is b inside c inside a, which "a b" matches and "a > b"
    // does not. An empty list asks for the root's own attributes.
    std::vector<std::string> classes;
    // Background differs from the other attributes: an inner class with no rule keeps the outer 4,
    // but a rule that sets only the colour puts the background back to D. Weight counts as bold
    // from 600 up. "bolder" and "lighter" move a single step: from normal one bolder still gives 0
    // and a second gives 1, while one lighter takes 600 to 0 but leaves bold at 1.
    attrs want;
  } cases[] = {
      {"class selector", ".msgid { color: red }", {"msgid"}, {1, D, 0, 0}},
      {"outside the class", ".msgid { color: red }", {}, {D, D, 0, 0}},
      {"type selector", "msgid { font-weight: bold }", {"msgid"}, {D, D, 1, 0}},
      {"universal", "* { color: green }", {}, {2, D, 0, 0}},
      {"root by name", "__root__ { color: blue }", {"x"}, {4, D, 0, 0}},
      {"[class]", "[class] { color: red }", {"x"}, {1, D, 0, 0}},
      {"[class] not on the root", "[class] { color: red }", {}, {D, D, 0, 0}},
      {"[class=x]", "[class=x] { color: red } [class=y] { color: blue }", {"x"}, {1, D, 0, 0}},
      {"[class~=x]", "[class~=\"x\"] { color: red }", {"x"}, {1, D, 0, 0}},
      {"other attribute", "[id] { color: red }", {"x"}, {D, D, 0, 0}},
      {"descendant", "a b { color: red }", {"a", "c", "b"}, {1, D, 0, 0}},
      {"descendant needs the ancestor", "a b { color: red }", {"c", "b"}, {D, D, 0, 0}},
      {"child", "a > b { color: red }", {"a", "b"}, {1, D, 0, 0}},
      {"child is not grandchild", "a>b { color: red }", {"a", "c", "b"}, {D, D, 0, 0}},
      {"id never matches", "#b, b#b { color: red }", {"b"}, {D, D, 0, 0}},
      {"pseudo-class never matches", "b:hover { color: red }", {"b"}, {D, D, 0, 0}},
      {"sibling never matches", "a + b { color: red } a ~ b { color: blue }", {"a", "b"}, {D, D, 0, 0}},
      {"group", "x, .b, y { color: red }", {"b"}, {1, D, 0, 0}},
      {"specificity beats order", ".b.b { color: red } .b { color: blue }", {"b"}, {1, D, 0, 0}},
      {"specificity: class over type", ".b { color: red } b { color: blue }", {"b"}, {1, D, 0, 0}},
      {"later wins", ".b { color: red } .b { color: blue }", {"b"}, {4, D, 0, 0}},
      {"!important first", ".b { color: red !important } .b.b { color: blue }", {"b"}, {1, D, 0, 0}},
      {"inherit from outer", ".a { color: red } .b { font-weight: bold }", {"a", "b"}, {1, D, 1, 0}},
      {"explicit inherit", ".a { color: red } .b { color: inherit }", {"a", "b"}, {1, D, 0, 0}},
      {"no rule keeps the outer background", ".a { background-color: blue }", {"a", "b"}, {D, 4, 0, 0}},
      {"a rule resets the background", ".a { background-color: blue } .b { color: red }", {"a", "b"}, {1, D, 0, 0}},
      {"transparent", ".a { background-color: blue } .b { background-color: transparent }", {"a", "b"}, {D, D, 0, 0}},
      {"background inherit",
       ".a { background-color: blue } .b { background-color: inherit }",
       {"a", "b"},
       {D, 4, 0, 0}},
      {"bolder over normal", ".a { font-weight: normal } .b { font-weight: bolder }", {"a", "b"}, {D, D, 0, 0}},
      {"bolder over bold", ".a { font-weight: bold } .b { font-weight: bolder }", {"a", "b"}, {D, D, 1, 0}},
      {"bolder alone", ".b { font-weight: bolder }", {"b"}, {D, D, 0, 0}},
      {"bolder twice", ".a { font-weight: bolder } .b { font-weight: bolder }", {"a", "b"}, {D, D, 1, 0}},
      {"lighter", ".a { font-weight: 600 } .b { font-weight: lighter }", {"a", "b"}, {D, D, 0, 0}},
      {"lighter than bold", ".a { font-weight: bold } .b { font-weight: lighter }", {"a", "b"}, {D, D, 1, 0}},
      {"600 is bold", ".b { font-weight: 600 }", {"b"}, {D, D, 1, 0}},
      {"500 is not", ".b { font-weight: 500 }", {"b"}, {D, D, 0, 0}},
      {"underline", ".b { text-decoration: underline }", {"b"}, {D, D, 0, 1}},
      {"inner none", ".a { text-decoration: underline } .b { text-decoration: none }", {"a", "b"}, {D, D, 0, 0}},
      {"inherited underline", ".a { text-decoration: underline }", {"a", "b"}, {D, D, 0, 1}},
      {"case-blind names", ".b { COLOR: Red; Font-Weight: BOLD }", {"b"}, {1, D, 1, 0}},
      {"#rgb", ".b { color: #f00 }", {"b"}, {1, D, 0, 0}},
      {"#rrggbb", ".b { color: #00FF00 }", {"b"}, {2, D, 0, 0}},
      {"rgb() integers", ".b { color: rgb(0, 0, 255) }", {"b"}, {4, D, 0, 0}},
      {"rgb() percentages", ".b { color: rgb(100%, 0%, 0%) }", {"b"}, {1, D, 0, 0}},
      {"rgb() clipped", ".b { color: rgb(300, -20, 0) }", {"b"}, {1, D, 0, 0}},
      {"short rgb() is invalid", ".b { color: rgb(1, 2); font-weight: bold }", {"b"}, {D, D, 1, 0}},
      {"rgb() with a ';' inside", ".b { color: rgb(1; 2); font-weight: bold }", {"b"}, {D, D, 1, 0}},
      {"mixed rgb() is invalid", ".b { color: red; color: rgb(0, 0%, 255) }", {"b"}, {1, D, 0, 0}},
      {"extended keyword", ".b { color: darkblue }", {"b"}, {4, D, 0, 0}},
      {"grey keyword", ".b { color: lightgrey }", {"b"}, {7, D, 0, 0}},
      {"bad colour keeps the valid one", ".b { color: red; color: nosuchcolour }", {"b"}, {1, D, 0, 0}},
      {"bad #hash", ".b { color: blue; color: #12345 }", {"b"}, {4, D, 0, 0}},
      {"bad declaration skipped", ".b { color: ; font-weight: bold; }", {"b"}, {D, D, 1, 0}},
      {"garbage to the ';'", ".b { color red (;) x; font-weight: bold }", {"b"}, {D, D, 1, 0}},
      {"bad string ends a declaration", ".b { color: \"red\n; font-weight: bold }", {"b"}, {D, D, 1, 0}},
      {"bad selector skips its rule",
       ".b { color: red } .b/x { color: blue } .b { font-weight: bold }",
       {"b"},
       {1, D, 1, 0}},
      {"bad selector with a block in it", ".b& { x: { color: blue } } .b { color: red }", {"b"}, {1, D, 0, 0}},
      {"at-rule skipped with its block", "@media print { .b { color: blue } } .b { color: red }", {"b"}, {1, D, 0, 0}},
      {"at-rule to ';'", "@import \"x.css\"; .b { color: red }", {"b"}, {1, D, 0, 0}},
      {"comments and HTML marks", "<!-- /* .b { color: blue } */ .b { color: /**/ red } -->", {"b"}, {1, D, 0, 0}},
      {"escaped class name", ".\\62  { color: red }", {"b"}, {1, D, 0, 0}},
      {"unclosed block at the end", ".b { color: red", {"b"}, {1, D, 0, 0}},
      {"unknown property ignored", ".b { margin: 0 auto; color: green }", {"b"}, {2, D, 0, 0}},
      {"bad !important", ".b { color: red ! importantx; font-weight: bold }", {"b"}, {D, D, 1, 0}},
      {"underline with colour on a colour terminal",
       ".b { color: red; text-decoration: underline }",
       {"b"},
       {1, D, 0, 1}},
  };
  for (const auto &c : cases) EXPECT_EQ(resolve(c.css, c.classes), c.want) << c.what << ": " << c.css;
}

// A long walk of begins and ends over more classes than a nesting remembers, through contexts that
// style differently, must give at each step what a fresh stream resolves for the same open classes.
TEST(TermStyled, RevisitedNestingsResolveAsFresh) {
  // The same class resolves differently by context: b is green alone but blue inside a, and c is
  // underlined only directly inside b. Attributes remembered by class name alone would therefore
  // give wrong answers.
  const std::string css =
      "a { color: red } b { color: green } a b { color: blue } c { font-weight: bold } b > c { "
      "text-decoration: underline } d e { background-color: yellow } .k9 { color: magenta } a k3 { color: cyan }";
  const std::vector<std::string> names = {"a",  "b",  "c",  "d",  "e",  "k1", "k2",
                                          "k3", "k4", "k5", "k6", "k7", "k8", "k9"};
  setenv("TERM", "xterm-256color", 1);
  css_file f(css);
  // This one stream lives through the whole walk and can reuse what it remembers, while resolve
  // below builds a new one at each step.
  term_styled_ostream_t s = term_styled_ostream_create(1, "stdout", f.path.c_str());
  ASSERT_NE(s, nullptr);
  styled_ostream_t st = reinterpret_cast<styled_ostream_t>(s);
  std::vector<std::string> open;
  // A fixed seed with unsigned arithmetic, which wraps modulo 2^32, repeats the same walk on each
  // run and makes a failing step number reproducible.
  uint32_t seed = 12345;
  for (int step = 0; step < 600; step++) {
    seed = seed * 1103515245u + 12345u;
    // Closes a class when four are open, or on about one draw in three; otherwise it opens one.
    // The depth stays between 0 and 4, so nestings come round again.
    if (!open.empty() && (open.size() >= 4 || (seed >> 16) % 3 == 0)) {
      // The stream gets the name before pop_back destroys the string it points into.
      styled_ostream_end_use_class(st, open.back().c_str());
      open.pop_back();
    } else {
      open.push_back(names[(seed >> 8) % names.size()]);
      styled_ostream_begin_use_class(st, open.back().c_str());
    }
    attrs got = {s->curr_attr->color, s->curr_attr->bgcolor, s->curr_attr->weight, s->curr_attr->underline};
    // An assertion rather than an expectation, since each later step builds on the state that has
    // just gone wrong.
    ASSERT_EQ(got, resolve(css, open)) << "step " << step;
    std::string list;
    // Each open class is preceded by one space: a with b inside it gives " a b", and no open class
    // gives an empty string.
    for (const auto &c : open) list += " " + c;
    ASSERT_EQ(std::string(s->curr_classes, s->curr_classes_length), list) << "step " << step;
  }
  ostream_free(reinterpret_cast<ostream_t>(s));
}

TEST(TermStyled, UnusableSheets) {
  setenv("TERM", "xterm", 1);
  // A sheet that can't be read yields a null stream; the process goes on.
  EXPECT_EQ(term_styled_ostream_create(1, "stdout", "/nonexistent/style.css"), nullptr);
  // These sheets are refused whole, unlike the broken ones in CssCases, where the bad part is
  // skipped and a valid rule still applies. The byte 0xff can't occur in UTF-8.
  for (const char *text : {"\xff\xfe not UTF-8", "}}} garbage {", "@@@ ;;; {"}) {
    css_file f(text);
    EXPECT_EQ(term_styled_ostream_create(1, "stdout", f.path.c_str()), nullptr) << text;
  }
  css_file empty("");
  term_styled_ostream_t s = term_styled_ostream_create(1, "stdout", empty.path.c_str());
  ASSERT_NE(s, nullptr) << "an empty sheet is a valid one";
  ostream_free(reinterpret_cast<ostream_t>(s));
}

TEST(TermStyled, OutputAndCache) {
  setenv("TERM", "xterm-256color", 1);
  // Inside msgid, a keyword matches two rules and takes bold from one and blue from the other; the
  // third rule has the higher specificity, but it sets no weight and so leaves the bold alone.
  css_file f(".msgid { color: red } .keyword { font-weight: bold } .msgid .keyword { color: blue }");
  int fd = unnamed_temp_fd();
  term_styled_ostream_t s = term_styled_ostream_create(fd, "out", f.path.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(is_instance_of_styled_ostream(reinterpret_cast<ostream_t>(s)));
  auto st = reinterpret_cast<styled_ostream_t>(s);
  auto os = reinterpret_cast<ostream_t>(s);
  ostream_write_str(os, "a ");
  styled_ostream_begin_use_class(st, "msgid");
  ostream_write_str(os, "b ");
  styled_ostream_begin_use_class(st, "keyword");
  ostream_write_str(os, "c");
  // The address is kept, not the values, so that the check below can tell a reused entry from an
  // equal one computed again.
  const class_attributes *inner = s->curr_attr;
  styled_ostream_end_use_class(st, "keyword");
  // Leaving keyword ends the bold, and that reset also clears the colour, so the expected bytes
  // send \33[31m again before " d".
  ostream_write_str(os, " d");
  styled_ostream_end_use_class(st, "msgid");
  ostream_write_str(os, "\n");
  styled_ostream_begin_use_class(st, "msgid");
  styled_ostream_begin_use_class(st, "keyword");
  EXPECT_EQ(s->curr_attr, inner) << "a nesting seen before comes from the cache";
  // Three different nestings have been open: none, msgid, and keyword inside msgid. The second
  // pass adds no more.
  EXPECT_EQ(s->cache.filled, 3u);
  styled_ostream_end_use_class(st, "keyword");
  styled_ostream_end_use_class(st, "msgid");
  ostream_free(os);
  std::string out(512, '\0');
  // pread takes its own offset, so it doesn't matter that the writes left the descriptor at the
  // end. It comes after ostream_free because the stream may hold finished lines back until then.
  out.resize(static_cast<size_t>(pread(fd, out.data(), out.size(), 0)));
  close(fd);
  EXPECT_EQ(out, "a \33[31mb \33[34m\33[1mc\33[0;10m\33[31m d\33[39;49m\n");

  s = term_styled_ostream_create(1, "stdout", f.path.c_str());
  st = reinterpret_cast<styled_ostream_t>(s);
  // EXPECT_DEATH runs its statement in a child process, so the parent's stream is unchanged and
  // each check starts from the same state. The empty pattern accepts any message.
  EXPECT_DEATH(styled_ostream_begin_use_class(st, "two words"), "");
  EXPECT_DEATH(styled_ostream_begin_use_class(st, ""), "");
  // No class is open at this point, so even a name the sheet knows can't be ended.
  EXPECT_DEATH(styled_ostream_end_use_class(st, "msgid"), "");
  styled_ostream_begin_use_class(st, "msgid");
  EXPECT_DEATH(styled_ostream_end_use_class(st, "keyword"), "");
  EXPECT_DEATH(styled_ostream_end_use_class(st, "msgi"), "") << "a prefix of the innermost class";
  EXPECT_DEATH(styled_ostream_end_use_class(st, "msgids"), "") << "the innermost class and more";
  styled_ostream_end_use_class(st, "msgid");
  // Opens msgid a second time, so that the next name begins with a class the stream has already
  // accepted; the space in it must still end the process.
  styled_ostream_begin_use_class(st, "msgid");
  EXPECT_DEATH(styled_ostream_begin_use_class(st, "msgid x"), "") << "a recent class and more";
  styled_ostream_end_use_class(st, "msgid");
  ostream_free(reinterpret_cast<ostream_t>(s));

  unsetenv("TERM");
  // TERM is read for the new stream, so it is unset first. The sheet still loads and classes still
  // open and close, but red resolves to the default colour.
  s = term_styled_ostream_create(1, "stdout", f.path.c_str());
  styled_ostream_begin_use_class(reinterpret_cast<styled_ostream_t>(s), "msgid");
  EXPECT_EQ(s->curr_attr->color, COLOR_DEFAULT) << "no colours without TERM";
  styled_ostream_end_use_class(reinterpret_cast<styled_ostream_t>(s), "msgid");
  ostream_free(reinterpret_cast<ostream_t>(s));
}

TEST(TermStyled, LinesGatherIntoBufferSizedWrites) {
  // Each write on a packet socket arrives as one packet.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  // Nothing reads the other end while put_lines runs in this same thread, so the socket must be
  // able to hold all the packets; a full one would block the test. Hence the request for 1 MiB.
  int size = 1 << 20;
  ASSERT_EQ(setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  setenv("TERM", "xterm-256color", 1);
  css_file f(".msgid { color: red } .keyword { font-weight: bold }");
  term_styled_ostream_t s = term_styled_ostream_create(sv[0], "socket", f.path.c_str());
  ASSERT_NE(s, nullptr);
  auto st = reinterpret_cast<styled_ostream_t>(s);
  auto os = reinterpret_cast<ostream_t>(s);
  // One line as the terminal should receive it, 39 bytes with its escapes; the packet size limits
  // below are built on this length.
  const std::string line = "plain \33[31mred\33[39;49m \33[1mbold\33[0;10m\n";
  std::string want;
  auto put_lines = [&](int count) {
    for (int i = 0; i < count; i++) {
      ostream_write_str(os, "plain ");
      styled_ostream_begin_use_class(st, "msgid");
      ostream_write_str(os, "red");
      styled_ostream_end_use_class(st, "msgid");
      ostream_write_str(os, " ");
      styled_ostream_begin_use_class(st, "keyword");
      // The newline is written inside the class, so the stream has to end the bold before it, as
      // the expected line shows.
      ostream_write_str(os, "bold\n");
      styled_ostream_end_use_class(st, "keyword");
      want += line;
    }
  };
  std::vector<std::string> packets;
  auto receive = [&] {
    // Larger than any packet expected here; a packet socket discards the part of a packet that
    // doesn't fit the buffer.
    char buf[16384];
    for (ssize_t got; (got = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT)) > 0;)
      packets.emplace_back(buf, static_cast<size_t>(got));
  };
  // 300 lines of 39 bytes are 11700 bytes. At 4057 to 4135 bytes a packet that makes two at the
  // most, and the rest stays in the stream.
  put_lines(300);
  receive();
  ASSERT_FALSE(packets.empty()) << "a buffer's worth is written without a flush";
  for (const std::string &p : packets) {
    // Only whole lines are written, so a packet may miss 4096 by up to one line either way.
    EXPECT_GE(p.size(), 4096u - line.size());
    EXPECT_LE(p.size(), 4096u + line.size());
    EXPECT_EQ(p.back(), '\n') << "only whole lines, each ending at the defaults";
  }
  size_t before_flush = packets.size();
  // Two lines and the unfinished text add 88 bytes, too few to fill another packet behind the held
  // remainder, so the flush accounts for the single new one.
  put_lines(2);
  ostream_write_str(os, "no newline");
  want += "no newline";
  ostream_flush(os);
  receive();
  EXPECT_EQ(packets.size(), before_flush + 1) << "a flush writes the held lines and the pending one at once";
  std::string all;
  for (const std::string &p : packets) all += p;
  // Joined in order of arrival, the packets must equal the text exactly, which rules out lost,
  // repeated or reordered lines.
  EXPECT_EQ(all, want);
  // The flush left nothing held, so freeing must not write again. It comes before sv[0] is closed
  // because the stream still uses that descriptor.
  ostream_free(os);
  receive();
  EXPECT_EQ(packets.size(), before_flush + 1) << "nothing was left to write";
  close(sv[0]);
  close(sv[1]);
}
