// The terminal stream: byte-exact escape sequences for TERM unset, "dumb" and "xterm-256color", one
// write per finished line, the colour mapping, and the buffering of a pending line.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "toolbase.h"

namespace {

using writer = std::function<void(term_ostream_t)>;

// The stream's writes move the descriptor's file offset to the end of the output, so without the
// seek the read would begin after everything that is to be checked.
std::string read_all(int fd) {
  lseek(fd, 0, SEEK_SET);
  return read_to_end(fd);
}

// A null term removes the variable, while "" leaves it set but empty; the table below tests both.
// Call it before the stream is created.
void set_term(const char *term) {
  if (term != nullptr) setenv("TERM", term, 1);
  else unsetenv("TERM");
}

// What a stream made under TERM writes to its descriptor.
std::string output_under(const char *term, const writer &w) {
  set_term(term);
  int fd = unnamed_temp_fd();
  term_ostream_t s = term_ostream_create(fd, "the terminal");
  w(s);
  // Freeing comes before reading because it pushes out a pending line: the "no newline" case never
  // flushes, yet expects its text and a closing colour reset. The descriptor outlives the stream
  // and is closed here.
  ostream_free(reinterpret_cast<ostream_t>(s));
  std::string out = read_all(fd);
  close(fd);
  return out;
}

void put(term_ostream_t s, const char *text) { ostream_write_str(reinterpret_cast<ostream_t>(s), text); }

}  // namespace

TEST(TermOstream, EscapeSequences) {
  // Each want is the complete output, so a needless escape fails a case as surely as a missing
  // one.
  struct Case {
    const char *term;
    writer w;
    std::string want;
  } cases[] = {
      {nullptr,
       [](term_ostream_t s) {
         // With TERM unset both attributes are dropped and the text passes through bare.
         term_ostream_set_color(s, 1);
         term_ostream_set_weight(s, WEIGHT_BOLD);
         put(s, "x\ny\n");
       },
       "x\ny\n"},
      {"",
       [](term_ostream_t s) {
         term_ostream_set_color(s, 1);
         put(s, "x\n");
       },
       "x\n"},
      {"dumb",
       [](term_ostream_t s) {
         // Colour 1 comes out as 34 here but as 31 under xterm-256color: this terminal has the
         // bits for 1 and 4 swapped. The background case below shows the reverse, 4 coming out as
         // 41.
         term_ostream_set_color(s, 1);
         put(s, "x\n");
       },
       "\33[34mx\33[39;49m\n"},
      {"xterm-256color",
       [](term_ostream_t s) {
         term_ostream_set_color(s, 1);
         put(s, "x\n");
       },
       "\33[31mx\33[39;49m\n"},
      {"xterm-256color",
       [](term_ostream_t s) {
         term_ostream_set_color(s, 2);
         term_ostream_set_weight(s, WEIGHT_BOLD);
         // Underline is set, yet the expected bytes hold only the colour and bold sequences.
         term_ostream_set_underline(s, UNDERLINE_ON);
         put(s, "y\n");
       },
       "\33[32m\33[1my\33[39;49m\33[0;10m\n"},
      {"xterm-256color",
       [](term_ostream_t s) {
         term_ostream_set_color(s, 1);
         term_ostream_set_weight(s, WEIGHT_BOLD);
         put(s, "a");
         // Leaving bold takes \33[0;10m, which resets the colour too, so \33[31m has to be sent
         // again before the "b".
         term_ostream_set_weight(s, WEIGHT_DEFAULT);
         put(s, "b\n");
       },
       "\33[31m\33[1ma\33[0;10m\33[31mb\33[39;49m\n"},
      {"dumb",
       [](term_ostream_t s) {
         term_ostream_set_underline(s, UNDERLINE_ON);
         put(s, "u\n");
       },
       "\33[4mu\33[m\n"},
      {"dumb",
       [](term_ostream_t s) {
         // Italic has no visible form on this terminal, so no escape may appear, not even a reset.
         term_ostream_set_posture(s, POSTURE_ITALIC);
         put(s, "i\n");
       },
       "i\n"},
      {"xterm",
       [](term_ostream_t s) {
         term_ostream_set_bgcolor(s, 4);
         put(s, "b\n");
       },
       "\33[44mb\33[39;49m\n"},
      {"dumb",
       [](term_ostream_t s) {
         term_ostream_set_bgcolor(s, 4);
         put(s, "b\n");
       },
       "\33[41mb\33[39;49m\n"},
      {"xterm-256color",
       [](term_ostream_t s) {
         put(s, "pl");
         term_ostream_set_color(s, 1);
         put(s, "x");
         // Escapes appear only where the attributes of written text change: "pl" goes out bare,
         // the reset stands directly before "z", and the empty second line adds nothing but its
         // newline.
         term_ostream_set_color(s, COLOR_DEFAULT);
         put(s, "z\n\n");
       },
       "pl\33[31mx\33[39;49mz\n\n"},
      {"xterm-256color",
       [](term_ostream_t s) {
         term_ostream_set_color(s, 1);
         put(s, "ab");
         // A flush in mid-line first returns the terminal to its defaults, so the colour is sent a
         // second time before "c".
         ostream_flush(reinterpret_cast<ostream_t>(s));
         put(s, "c\n");
       },
       "\33[31mab\33[39;49m\33[31mc\33[39;49m\n"},
      {"xterm-256color",
       [](term_ostream_t s) {
         term_ostream_set_color(s, 3);
         put(s, "no newline");
       },
       "\33[33mno newline\33[39;49m"},
  };
  for (const auto &c : cases) EXPECT_EQ(output_under(c.term, c.w), c.want) << (c.term != nullptr ? c.term : "(unset)");
}

TEST(TermOstream, OneWritePerLine) {
  // Each write on a packet socket arrives as one packet.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  set_term("xterm-256color");
  term_ostream_t s = term_ostream_create(sv[0], "socket");
  std::string text(200, 'w');
  // Ten pieces of 20 characters give 200 bytes of text, so with escapes the line must be longer
  // than that. The last piece, i = 9, has colour 1 and bold, which leaves both a colour and a
  // weight to reset.
  for (int i = 0; i < 10; i++) {
    term_ostream_set_color(s, i % 8);
    term_ostream_set_weight(s, i % 2 ? WEIGHT_BOLD : WEIGHT_DEFAULT);
    put(s, text.substr(0, 20).c_str());
  }
  // The newline is written with colour and bold still set, so the resets in front of it must come
  // from the stream itself.
  put(s, "\n");
  term_ostream_set_color(s, COLOR_DEFAULT);
  term_ostream_set_weight(s, WEIGHT_DEFAULT);
  put(s, "plain\n");
  ostream_free(reinterpret_cast<ostream_t>(s));
  char buf[8192];
  // MSG_DONTWAIT makes a missing packet fail the test instead of blocking it.
  ssize_t first = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
  ASSERT_GT(first, 200);
  EXPECT_EQ(buf[first - 1], '\n');
  // The tail is 8 bytes of colour reset, 7 of weight reset and the newline, 16 in all.
  EXPECT_EQ(std::string(buf + first - 16, 16), "\33[39;49m\33[0;10m\n");
  ssize_t second = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(second)), "plain\n");
  // This must run while sv[0] is open: after the peer closes, recv returns 0 rather than -1.
  EXPECT_EQ(recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), -1) << "nothing else was written";
  close(sv[0]);
  close(sv[1]);
}

TEST(TermOstream, Colours) {
  struct Case {
    const char *term;
    // The want for one colour depends on the terminal's bit order: 255,128,0 is 1+2 = 3 under
    // xterm and 4+2 = 6 under dumb, while 255,0,255 needs both swapped bits and is 5 either way.
    int r, g, b, want;
  } cases[] = {
      {"xterm", 128, 128, 128, 7},
      {"xterm", 100, 100, 100, 0},
      {"xterm", 255, 0, 0, 1},
      {"dumb", 255, 0, 0, 4},
      {"xterm", 255, 128, 0, 3},
      {"dumb", 255, 128, 0, 6},
      {"xterm", 0, 0, 255, 4},
      {"dumb", 0, 0, 255, 1},
      {"xterm", 0, 200, 200, 6},
      {"dumb", 255, 0, 255, 5},
      {nullptr, 255, 0, 0, COLOR_DEFAULT},
  };
  for (const auto &c : cases) {
    set_term(c.term);
    term_ostream_t s = term_ostream_create(1, "stdout");
    EXPECT_EQ(term_ostream_rgb_to_color(s, c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
    ostream_free(reinterpret_cast<ostream_t>(s));
  }
  set_term("dumb");
  term_ostream_t s = term_ostream_create(1, "stdout");
  EXPECT_EQ(s->colormodel, cm_common8);
  term_ostream_set_color(s, 300);
  // 300 has bit 8 set, which is the sign bit of a nine-bit field, so it reads back as 300 - 512 =
  // -212.
  EXPECT_EQ(term_ostream_get_color(s), 300 - 512) << "nine bits, sign-extended";
  term_ostream_set_posture(s, POSTURE_ITALIC);
  EXPECT_EQ(term_ostream_get_posture(s), POSTURE_ITALIC) << "read back even where not shown";
  term_ostream_set_color(s, COLOR_DEFAULT);
  ostream_free(reinterpret_cast<ostream_t>(s));
}

// A stream keeps the escape sequences of recent attribute changes: over many lines, with few attribute
// sets (kept changes reused) and many (kept ones pushed out), it writes what a fresh stream writes for
// each line alone.
TEST(TermOstream, KeptChangesWriteWhatFreshStreamsWrite) {
  struct piece {
    int color, bgcolor;
    term_weight_t weight;
    term_posture_t posture;
    term_underline_t underline;
    std::string text;
  };
  // Sets all five attributes before each piece, so nothing carries over from the piece before. The
  // newline is written with the last piece's attributes still set; the long-lived stream can match
  // a fresh one only if each line ends at the defaults.
  auto write_line = [](term_ostream_t s, const std::vector<piece> &line) {
    for (const piece &p : line) {
      term_ostream_set_color(s, p.color);
      term_ostream_set_bgcolor(s, p.bgcolor);
      term_ostream_set_weight(s, p.weight);
      term_ostream_set_posture(s, p.posture);
      term_ostream_set_underline(s, p.underline);
      put(s, p.text.c_str());
    }
    put(s, "\n");
  };
  // The fixed seed gives the same sequence of random numbers on each run.
  std::mt19937 rng(17);
  for (const char *term : {"xterm-256color", "vt100"}) {
    // Palette 3 allows three colours, one background, two weights and two underlines, 12 attribute
    // sets in all. Palette 8 allows 8 * 8 * 2 * 2 * 2 = 512, enough to push kept changes out.
    for (unsigned palette : {3u, 8u}) {
      std::vector<std::vector<piece>> lines(300);
      for (auto &line : lines) {
        line.resize(1 + rng() % 7);
        for (piece &p : line) {
          p.color = static_cast<int>(rng() % palette) - 1;
          p.bgcolor = palette > 3 ? static_cast<int>(rng() % palette) - 1 : COLOR_DEFAULT;
          p.weight = static_cast<term_weight_t>(rng() % 2);
          p.posture = static_cast<term_posture_t>(palette > 3 ? rng() % 2 : 0);
          p.underline = static_cast<term_underline_t>(rng() % 2);
          p.text = std::string(1 + rng() % 4, static_cast<char>('a' + rng() % 26));
        }
      }
      const std::string together = output_under(term, [&](term_ostream_t s) {
        for (const auto &line : lines) write_line(s, line);
      });
      std::string apart;
      for (const auto &line : lines) apart += output_under(term, [&](term_ostream_t s) { write_line(s, line); });
      EXPECT_EQ(together, apart) << term << ", " << palette << " colours";
    }
  }
}

TEST(TermOstream, PendingLine) {
  set_term("xterm");
  int fd = unnamed_temp_fd();
  term_ostream_t s = term_ostream_create(fd, "file");
  std::string long_line(500, 'L');
  term_ostream_set_color(s, 2);
  put(s, long_line.c_str());
  EXPECT_EQ(read_all(fd), "") << "nothing before the newline";
  // The whole unfinished line stays in memory, so the buffer must have grown to at least its 500
  // characters.
  EXPECT_GE(s->allocated, 500u);
  put(s, "\n");
  EXPECT_EQ(read_all(fd), "\33[32m" + long_line + "\33[39;49m\n");
  ostream_free(reinterpret_cast<ostream_t>(s));
  close(fd);
  EXPECT_EQ(term_ostream_vtable.superclasses[term_ostream_vtable.superclasses_length - 2], &ostream_typeinfo);
}

TEST(TermOstream, WriteError) {
  set_program_name("prog");
  set_term("xterm");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // With the read end closed, a write raises SIGPIPE, which by default would kill the process
  // before the stream could report the error. Ignored, the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  term_ostream_t s = term_ostream_create(fds[1], "the pipe");
  term_ostream_set_color(s, 1);
  // EXPECT_EXIT runs the write in a child process, so the parent's stream never receives "x\n" and
  // can be freed below without meeting the error.
  EXPECT_EXIT(put(s, "x\n"), testing::ExitedWithCode(1), "^prog: error writing to the pipe: ");
  term_ostream_set_color(s, COLOR_DEFAULT);
  ostream_free(reinterpret_cast<ostream_t>(s));
  close(fds[1]);
}
