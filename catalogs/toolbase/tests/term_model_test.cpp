// The bytes the terminal streams write, against a plain model of a terminal line: every byte keeps the
// attributes it was written with, and a finished line goes out as runs of equal attributes with the
// shortest change between them, back at the defaults at its end. Random sequences of attribute changes,
// class begins and ends, text with and without newlines, empty writes and flushes, of both streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "toolbase.h"

namespace {

// Attributes as the built-in ANSI capabilities show them: no italics, no underline with a colour.
struct shown {
  int color = COLOR_DEFAULT, bgcolor = COLOR_DEFAULT;
  bool bold = false, underline = false;
  bool operator==(const shown &) const = default;
};

shown show(int color, int bgcolor, int weight, int underline) {
  shown a{color, bgcolor, weight == WEIGHT_BOLD, underline == UNDERLINE_ON};
  if (a.color != COLOR_DEFAULT || a.bgcolor != COLOR_DEFAULT) a.underline = false;
  return a;
}

struct model {
  bool xterm;  // ANSI colour order; otherwise blue in bit 0 and red in bit 2
  std::string out, text;
  std::vector<shown> attrs;

  std::string color(int c, char layer) const {
    int screen = xterm ? c : (c & 2) | (c >> 2 & 1) | (c & 1) << 2;
    return std::string("\33[") + layer + static_cast<char>('0' + screen) + "m";
  }
  std::string change(shown from, const shown &to) const {
    std::string s;
    bool cleared = false;
    if ((from.color != COLOR_DEFAULT && to.color == COLOR_DEFAULT) ||
        (from.bgcolor != COLOR_DEFAULT && to.bgcolor == COLOR_DEFAULT)) {
      s += "\33[39;49m";
      from.color = from.bgcolor = COLOR_DEFAULT;
    }
    if (from.underline && !to.underline) {
      s += "\33[m";
      from.underline = false;
      cleared = true;
    }
    if (from.bold && !to.bold) {
      s += "\33[0;10m";
      from.bold = false;
      cleared = true;
    }
    if (to.color != from.color || (cleared && to.color != COLOR_DEFAULT)) s += color(to.color, '3');
    if (to.bgcolor != from.bgcolor || (cleared && to.bgcolor != COLOR_DEFAULT)) s += color(to.bgcolor, '4');
    if (to.bold != from.bold || (cleared && to.bold)) s += "\33[1m";
    if (to.underline != from.underline || (cleared && to.underline)) s += "\33[4m";
    return s;
  }
  void end_line(bool newline) {
    shown state;
    for (size_t i = 0; i < text.size(); i++) {
      if (!(attrs[i] == state)) out += change(state, attrs[i]);
      state = attrs[i];
      out += text[i];
    }
    out += change(state, shown{});
    if (newline) out += '\n';
    text.clear();
    attrs.clear();
  }
  void write(const std::string &piece, const shown &a) {
    for (char c : piece) {
      if (c == '\n') {
        end_line(true);
      } else {
        text += c;
        attrs.push_back(a);
      }
    }
  }
};

// A piece of text: mostly letters, sometimes newlines (several in a row too), sometimes empty; shorter
// and longer than the pieces copied a word at a time.
std::string random_text(std::mt19937 &rng) {
  std::string t(rng() % 20, 'x');
  for (char &c : t) c = rng() % 6 == 0 ? '\n' : static_cast<char>('a' + rng() % 26);
  return t;
}

std::string contents(int fd) {
  lseek(fd, 0, SEEK_SET);
  return read_to_end(fd);
}

}  // namespace

TEST(TermModel, TermOstreamWritesTheModelsBytes) {
  for (const char *term : {"xterm-256color", "dumb"}) {
    for (unsigned seed = 1; seed <= 40; seed++) {
      std::mt19937 rng(seed);
      setenv("TERM", term, 1);
      int fd = unnamed_temp_fd();
      term_ostream_t s = term_ostream_create(fd, "out");
      model m{term[0] == 'x', "", "", {}};
      int color = COLOR_DEFAULT, bgcolor = COLOR_DEFAULT, weight = 0, underline = 0;
      for (int step = 0; step < 400; step++) {
        switch (rng() % 8) {
          case 0: term_ostream_set_color(s, color = static_cast<int>(rng() % 9) - 1); break;
          case 1: term_ostream_set_bgcolor(s, bgcolor = rng() % 3 == 0 ? static_cast<int>(rng() % 8) : -1); break;
          case 2: term_ostream_set_weight(s, static_cast<term_weight_t>(weight = static_cast<int>(rng() % 2))); break;
          case 3: term_ostream_set_posture(s, static_cast<term_posture_t>(rng() % 2)); break;
          case 4:
            term_ostream_set_underline(s, static_cast<term_underline_t>(underline = static_cast<int>(rng() % 2)));
            break;
          case 5:
            ostream_flush(reinterpret_cast<ostream_t>(s));
            m.end_line(false);
            break;
          default: {
            std::string t = random_text(rng);
            ostream_write_mem(reinterpret_cast<ostream_t>(s), t.data(), t.size());
            m.write(t, show(color, bgcolor, weight, underline));
          }
        }
      }
      ostream_free(reinterpret_cast<ostream_t>(s));
      m.end_line(false);
      ASSERT_EQ(contents(fd), m.out) << term << ", seed " << seed;
      close(fd);
    }
  }
}

// The styled stream's text takes the attributes its open classes resolve to; lines gather into
// buffer-sized writes, so lines far longer than a buffer and many short ones both pass through.
TEST(TermModel, StyledOstreamWritesTheModelsBytes) {
  char css_path[] = "/tmp/toolbase-model-XXXXXX";
  int css_fd = mkstemp(css_path);
  const std::string css =
      ".a { color: red } .b { font-weight: bold } .c { color: blue; text-decoration: underline } "
      ".d { text-decoration: underline } .a .b { background-color: green } .c .d { color: inherit } "
      ".e { font-weight: bold; color: yellow } .b .e { font-weight: normal }";
  ASSERT_EQ(write(css_fd, css.data(), css.size()), static_cast<ssize_t>(css.size()));
  close(css_fd);
  const char *names[] = {"a", "b", "c", "d", "e", "plain", "format-directive-longer-than-a-word"};
  for (unsigned seed = 1; seed <= 40; seed++) {
    std::mt19937 rng(seed);
    setenv("TERM", "xterm-256color", 1);
    int fd = unnamed_temp_fd();
    term_styled_ostream_t s = term_styled_ostream_create(fd, "out", css_path);
    ASSERT_NE(s, nullptr);
    auto st = reinterpret_cast<styled_ostream_t>(s);
    auto os = reinterpret_cast<ostream_t>(s);
    model m{true, "", "", {}};
    std::vector<const char *> open;
    for (int step = 0; step < 3000; step++) {
      unsigned what = rng() % 16;
      if (what < 4 && open.size() < 6) {
        open.push_back(names[rng() % 7]);
        styled_ostream_begin_use_class(st, open.back());
      } else if (what < 8 && !open.empty()) {
        // A copy of the name: ending compares names, not pointers.
        std::string name = open.back();
        styled_ostream_end_use_class(st, name.c_str());
        open.pop_back();
      } else if (what == 8) {
        ostream_flush(os);
        m.end_line(false);
      } else {
        std::string t = what == 9 && rng() % 8 == 0 ? std::string(5000 + rng() % 3000, 'L') : random_text(rng);
        ostream_write_mem(os, t.data(), t.size());
        const class_attributes *a = s->curr_attr;
        m.write(t, show(a->color, a->bgcolor, a->weight, a->underline));
      }
    }
    ostream_free(os);
    m.end_line(false);
    ASSERT_EQ(contents(fd), m.out) << "seed " << seed;
    close(fd);
  }
  unlink(css_path);
}

// A recent class is found by where the caller keeps its name, but is known by the name: the same
// buffer holding another name, or the same name in another buffer, resolves as the name says.
TEST(TermModel, ClassesAreKnownByTheirNames) {
  char css_path[] = "/tmp/toolbase-model-XXXXXX";
  int css_fd = mkstemp(css_path);
  const std::string css = ".a { color: red } .b { font-weight: bold } .a .b { color: blue }";
  ASSERT_EQ(write(css_fd, css.data(), css.size()), static_cast<ssize_t>(css.size()));
  close(css_fd);
  setenv("TERM", "xterm-256color", 1);
  term_styled_ostream_t s = term_styled_ostream_create(1, "stdout", css_path);
  ASSERT_NE(s, nullptr);
  auto st = reinterpret_cast<styled_ostream_t>(s);
  char name[8];
  struct step {
    const char *outer, *inner;
    int color, weight;
  } steps[] = {{nullptr, "a", 1, 0}, {nullptr, "b", COLOR_DEFAULT, 1},
               {"a", "b", 4, 1},     {"b", "a", 1, 1},
               {nullptr, "a", 1, 0}, {"a", "a", 1, 0},
               {"a", "b", 4, 1},     {nullptr, "b", COLOR_DEFAULT, 1}};
  for (int round = 0; round < 3; round++) {
    for (const step &p : steps) {
      std::string outer = p.outer != nullptr ? p.outer : "";
      if (p.outer != nullptr) styled_ostream_begin_use_class(st, outer.c_str());
      snprintf(name, sizeof name, "%s", p.inner);
      styled_ostream_begin_use_class(st, name);
      EXPECT_EQ(s->curr_attr->color, p.color) << outer << " " << p.inner << ", round " << round;
      EXPECT_EQ(s->curr_attr->weight, p.weight) << outer << " " << p.inner << ", round " << round;
      std::string copy = name;
      snprintf(name, sizeof name, "%s", "zz");
      EXPECT_DEATH(styled_ostream_end_use_class(st, name), "") << "the buffer no longer names the class";
      styled_ostream_end_use_class(st, copy.c_str());
      if (p.outer != nullptr) styled_ostream_end_use_class(st, outer.c_str());
    }
  }
  EXPECT_EQ(s->curr_classes_length, 0u);
  ostream_free(reinterpret_cast<ostream_t>(s));
  unlink(css_path);
}
