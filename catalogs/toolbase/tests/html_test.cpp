// HTML streams: exact output for the documented cases, and random styled text parsed back by a test-side
// parser into the text and class path of every character, with UTF-8 split across writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "toolbase.h"

namespace {

// A stream of the class model that collects what is written to it.
struct memory_ostream {
  const void *vtable;
  // Borrowed from the sink, which owns the string.
  std::string *text;
};
// Gets the stream as the opaque handle made by sink::get and casts it back, so it must only be
// reached through memory_vtable.
void memory_write(ostream_t s, const void *data, size_t len) {
  reinterpret_cast<memory_ostream *>(s)->text->append(static_cast<const char *>(data), len);
}
void memory_flush(ostream_t) {}
// Does nothing because the stream is a member of a sink, not a heap object. Freeing an HTML stream
// therefore leaves the collected text readable.
void memory_free(ostream_t) {}
const typeinfo_t memory_typeinfo = {"memory_ostream"};
// Ordered from the class itself to its base and closed by a null pointer; the 3 in memory_vtable
// counts that null too.
const typeinfo_t *const memory_superclasses[3] = {&memory_typeinfo, &ostream_typeinfo, nullptr};
const ostream_implementation memory_vtable = {memory_superclasses, 3,          sizeof(memory_ostream), memory_write,
                                              memory_flush,        memory_free};

// A destination for one HTML stream. The stream member points at the text member of the same
// object, so a copied sink would still append to the string of the original. It must outlive the
// HTML stream writing to it.
struct sink {
  std::string text;
  memory_ostream stream{&memory_vtable, &text};
  ostream_t get() { return reinterpret_cast<ostream_t>(&stream); }
};

void put(html_ostream_t h, const std::string &s) {
  ostream_write_mem(reinterpret_cast<ostream_t>(h), s.data(), s.size());
}
void free_html(html_ostream_t h) { ostream_free(reinterpret_cast<ostream_t>(h)); }

// Characters with the classes around them, as the HTML shows them.
struct styled_char {
  uint32_t code;
  std::vector<std::string> classes;
  bool operator==(const styled_char &o) const { return code == o.code && classes == o.classes; }
};

// Reads the HTML from left to right with a stack of open classes. A character is stored with a
// copy of the whole stack, outermost class first, so "<span class=\"x\">a</span>b" gives 'a' with
// {x} and 'b' with no class. Broken nesting is reported through EXPECT, which lets the parse go
// on.
std::vector<styled_char> parse(const std::string &html) {
  std::vector<styled_char> out;
  std::vector<std::string> open;
  for (size_t i = 0; i < html.size();) {
    // 13 is the length of the opening text up to and including the first quote; the class name
    // starts right after it.
    if (html.compare(i, 13, "<span class=\"") == 0) {
      size_t end = html.find("\">", i + 13);
      open.push_back(html.substr(i + 13, end - i - 13));
      i = end + 2;
    } else if (html.compare(i, 7, "</span>") == 0) {
      EXPECT_FALSE(open.empty());
      open.pop_back();
      i += 7;
    } else if (html.compare(i, 5, "<br/>") == 0) {
      EXPECT_TRUE(open.empty()) << "a line break inside a span";
      // Stored without classes, which is also how the random test records a newline.
      out.push_back({'\n', {}});
      i += 5;
    } else if (html[i] == '&') {
      size_t end = html.find(';', i);
      std::string name = html.substr(i + 1, end - i - 1);
      // A name here has lost its '&' and ';'. "&nbsp;" is mapped to a plain space because the
      // stream writes spaces that way, and anything not named is taken as decimal: "#233" loses
      // its '#' and becomes 233.
      uint32_t c = name == "quot"   ? '"'
                   : name == "amp"  ? '&'
                   : name == "lt"   ? '<'
                   : name == "gt"   ? '>'
                   : name == "nbsp" ? ' '
                                    : static_cast<uint32_t>(std::stoul(name.substr(1)));
      out.push_back({c, open});
      i = end + 1;
    } else {
      // A raw space or newline also fails this check, so the stream has to write them as "&nbsp;"
      // and "<br/>".
      EXPECT_TRUE(html[i] >= 0x21 && html[i] <= 0x7E) << "only printable ASCII stands as itself";
      out.push_back({static_cast<unsigned char>(html[i]), open});
      i++;
    }
  }
  EXPECT_TRUE(open.empty());
  return out;
}

}  // namespace

TEST(Html, DocumentedCases) {
  // Runs body on a new stream and frees it before reading the text, so that output held back until
  // the free is part of the result.
  auto run = [](auto body) {
    sink s;
    html_ostream_t h = html_ostream_create(s.get());
    body(h);
    free_html(h);
    return s.text;
  };
  EXPECT_EQ(run([](html_ostream_t h) { put(h, "a<b>&\"c\" d"); }), "a&lt;b&gt;&amp;&quot;c&quot;&nbsp;d");
  // A complete character beyond ASCII and a tab become decimal references, while the invalid byte
  // becomes 65533, the replacement character U+FFFD.
  EXPECT_EQ(run([](html_ostream_t h) { put(h, "\xc3\xa9\t\xff"); }), "&#233;&#9;&#65533;");
  // A broken sequence holds nothing back: the text after it is written at once.
  EXPECT_EQ(run([](html_ostream_t h) {
              // The literal is split because 'a' and 'b' are hex digits and would otherwise be
              // read as part of the \x escape.
              put(h,
                  "\xfc"
                  "ab");
            }),
            "&#65533;ab");
  EXPECT_EQ(run([](html_ostream_t h) {
              // Two bytes of a three-byte character followed by a letter: each of the two yields
              // its own replacement character, and the letter survives.
              put(h,
                  "\xe2\x82"
                  "x");
            }),
            "&#65533;&#65533;x");
  EXPECT_EQ(run([](html_ostream_t h) {
              // The lead byte must be kept between the two writes, since it only becomes a
              // character with the byte that starts the next one.
              put(h, "\xc3");
              put(h, "\xa9!");
            }),
            "&#233;!");
  EXPECT_EQ(run([](html_ostream_t h) { put(h, "\xc3"); }), "") << "half a character is lost at the free";
  EXPECT_EQ(run([](html_ostream_t h) {
              html_ostream__begin_span(reinterpret_cast<ostream_t>(h), "x");
              // A newline inside a span closes it, writes the break and opens the span again for
              // the text that follows.
              put(h, "1\n2");
              html_ostream__end_span(reinterpret_cast<ostream_t>(h), "x");
              put(h, "3");
            }),
            "<span class=\"x\">1</span><br/><span class=\"x\">2</span>3");
  EXPECT_EQ(run([](html_ostream_t h) {
              ostream_t o = reinterpret_cast<ostream_t>(h);
              html_ostream__begin_span(o, "x");
              put(h, "a");
              // Ending a class and beginning the same one again, with no text between, must leave
              // a single span. So the closing tag cannot be written at the moment of the end call.
              html_ostream__end_span(o, "x");
              html_ostream__begin_span(o, "x");
              put(h, "b");
              html_ostream__end_span(o, "x");
            }),
            "<span class=\"x\">ab</span>");
  sink s;
  html_ostream_t h = html_ostream_create(s.get());
  // Spans without text must leave neither output nor entries on the class stack, or a long run of
  // them would let the stack grow.
  for (int i = 0; i < 100; i++) {
    html_ostream__begin_span(reinterpret_cast<ostream_t>(h), "empty");
    html_ostream__end_span(reinterpret_cast<ostream_t>(h), "empty");
  }
  EXPECT_EQ(gl_list_size(h->class_stack), 0u);
  EXPECT_EQ(s.text, "");
  html_ostream__begin_span(reinterpret_cast<ostream_t>(h), "never-ended");
  // Ending a class other than the open one aborts. The death test runs in a child process, so h is
  // still usable here and can be freed.
  EXPECT_DEATH(html_ostream__end_span(reinterpret_cast<ostream_t>(h), "none"), "");
  free_html(h);
}

TEST(Html, RandomStyledTextParsesBack) {
  std::mt19937 rng(11);
  const char *classes[] = {"msgid", "msgstr", "keyword", "fuzzy"};
  const std::vector<std::string> pieces = {
      "a", "Z", " ", "<", ">", "&", "\"", "\n", "\t", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "x y"};
  for (int round = 0; round < 50; round++) {
    sink s;
    html_ostream_t h = html_ostream_create(s.get());
    std::vector<styled_char> expected;
    std::vector<std::string> open;
    std::string pending;  // written bytes, in random cuts
    for (int step = 0; step < 200; step++) {
      int what = static_cast<int>(rng() % 10);
      // Nesting stops at three levels. When the draw asks for a begin at full depth, or an end
      // with nothing open, the step writes text instead.
      if (what == 0 && open.size() < 3) {
        // The same class may be drawn twice and so nest inside itself.
        open.push_back(classes[rng() % 4]);
        html_ostream__begin_span(reinterpret_cast<ostream_t>(h), open.back().c_str());
      } else if (what == 1 && !open.empty()) {
        html_ostream__end_span(reinterpret_cast<ostream_t>(h), open.back().c_str());
        open.pop_back();
      } else {
        const std::string &p = pieces[rng() % pieces.size()];
        // Cut the piece anywhere, also inside a character.
        size_t cut = rng() % (p.size() + 1);
        // A cut at 0 or at the full size makes one of the two writes empty.
        put(h, p.substr(0, cut));
        put(h, p.substr(cut));
        for (size_t i = 0; i < p.size();) {
          ucs4_t c;
          int n = u8_mbtouc(&c, reinterpret_cast<const uint8_t *>(p.data() + i), p.size() - i);
          // The expectation is built per decoded character, from the uncut piece, so it does not
          // depend on where the writes were split.
          expected.push_back({c, c == '\n' ? std::vector<std::string>{} : open});
          i += static_cast<size_t>(n);
        }
      }
    }
    // Spans may still be open here. The free has to close them before parse runs, because parse
    // expects its stack to be empty at the end.
    free_html(h);
    ASSERT_EQ(parse(s.text), expected) << s.text;
  }
}

TEST(Html, StyledDocument) {
  sink s;
  html_styled_ostream_t d = html_styled_ostream_create(s.get(), nullptr);
  ostream_t o = reinterpret_cast<ostream_t>(d);
  EXPECT_TRUE(is_instance_of_styled_ostream(o));
  // The styled stream wraps a plain HTML stream, and the type test has to tell the two apart.
  EXPECT_FALSE(is_instance_of_styled_ostream(reinterpret_cast<ostream_t>(d->html_destination)));
  styled_ostream_begin_use_class(o, "k");
  ostream_write_str(o, "msgid");
  styled_ostream_end_use_class(o, "k");
  // The text is compared after this call because the closing body and html tags come out by then.
  ostream_free(o);
  const std::string doctype =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n";
  EXPECT_EQ(doctype.size(), 91u);
  EXPECT_EQ(s.text, "<?xml version=\"1.0\"?>\n" + doctype +
                        "<html>\n<head>\n</head>\n<body>\n<span class=\"k\">msgid</span></body>\n</html>\n");

  // A writable array, since mkstemp replaces the X characters in place.
  char path[] = "/tmp/toolbase-css-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_EQ(write(fd, ".k { color: red }\n", 18), 18);
  close(fd);
  sink t;
  ostream_free(reinterpret_cast<ostream_t>(html_styled_ostream_create(t.get(), path)));
  EXPECT_NE(t.text.find("<style type=\"text/css\">\n<!--\n.k { color: red }\n-->\n</style>\n</head>"),
            std::string::npos);
  unlink(path);
  set_program_name("prog");
  // An unreadable style sheet ends the process instead of returning an error, hence the exit test.
  EXPECT_EXIT(html_styled_ostream_create(t.get(), "/no/such/style.css"), testing::ExitedWithCode(1),
              "error while opening \"/no/such/style.css\" for reading");
}
