// The colour test table: its text without a terminal, and on an ANSI terminal the same text with every
// cell, word and hue step in the colours and attributes it names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "catalogtools.h"

namespace {

// The order is shared with kRgb and with the ansi array below, where the index is also the ANSI
// colour number: red is 4 and yellow is 6. The ninth name has no RGB value and stands for -1.
const char *const kNames[9] = {"black", "blue", "green", "cyan", "red", "magenta", "yellow", "white", "default"};
const int kRgb[8][3] = {{0, 0, 0},   {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                        {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

// Names may have at most 7 characters. The subtraction is unsigned, so a longer name would wrap
// round to a huge count; "magenta" gets no padding.
std::string pad(const std::string &name) { return name + std::string(7 - name.size(), ' '); }

// The table's text as the tools' documentation lays it out.
std::string expected_text() {
  std::string s = "Colors (foreground/background):\n       ";
  for (const char *n : kNames) s += "|" + pad(n);
  s += "\n";
  for (const char *n : kNames) {
    s += pad(n);
    // Eight characters, the same width as the bar and padded name in the heading, which keeps the
    // columns aligned.
    for (int i = 0; i < 9; ++i) s += "| Words ";
    s += "\n";
  }
  s += "\nColors (hue/saturation):\n";
  // Labels are 9 characters wide, like the blank prefix used on the other lines of a block.
  const char *labels[] = {"red:     ", "yellow:  ", "green:   ", "cyan:    ", "blue:    ", "magenta: "};
  for (int block = 0; block < 6; ++block)
    for (int line = 0; line < 18; ++line) {
      s += line == 0 ? labels[block] : block == 5 && line == 17 ? "red:     " : "         ";
      s += std::string(65, ' ') + "\n";
    }
  s += "\nWeights:\nnormal, bold, default \n\nPostures:\nnormal, italic, default \n\n"
       "Text decorations:\nnormal, underlined, default \n";
  for (const char *which : {"foreground", "background"}) {
    s += std::string("\nColors (") + which + ") mixed with attributes:\n";
    for (const char *n : kNames)
      s += pad(n) +
           "|normal|bold|normal|italic|normal|underlined|normal|\n"
           "       |normal|bold+italic|normal|bold+underl|normal|italic+underl|normal|\n";
  }
  return s + "\n";
}

// The table as written to standard output with TERM set as given (null: unset).
std::string run_table(const char *term) {
  // The process id keeps test processes running at the same time from sharing a file.
  std::string path = testing::TempDir() + "catalogtools_color_table_" + std::to_string(getpid());
  // TERM stays changed after the call, so every run sets or clears it for itself.
  if (term != nullptr) setenv("TERM", term, 1);
  else unsetenv("TERM");
  // Text already buffered for stdout must go out before descriptor 1 is redirected, or it would
  // end up in the captured file.
  fflush(stdout);
  int saved = dup(1);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 1);
  close(fd);
  // The table has to have reached descriptor 1 by the time this returns, because the next step
  // points it back to the real output.
  print_color_test();
  dup2(saved, 1);
  close(saved);
  std::ifstream in(path, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path.c_str());
  return out;
}

// One shown character with the ANSI attributes in force.
struct cell {
  char c;
  int fg, bg;  // -1: default
  bool bold, underline;
};

// Escape sequences update the running state, and any other character is stored with a copy of it.
// Each sequence is taken to be ESC, [, parameters and m: "\x1b[1;34mA" gives one cell, a bold A
// with fg 4.
std::vector<cell> parse_ansi(const std::string &s) {
  std::vector<cell> out;
  cell state{0, -1, -1, false, false};
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\x1b') {
      // Newlines become cells too, so an index into the text is also an index into the cells.
      state.c = s[i];
      out.push_back(state);
      continue;
    }
    size_t end = s.find('m', i);
    std::string params = s.substr(i + 2, end - i - 2);
    i = end;
    // A sequence without parameters means a reset, the same as 0.
    if (params.empty()) params = "0";
    size_t start = 0;
    // The last parameter leaves start at size + 1, which ends the loop. For "1;34" start runs 0,
    // 2, 5 against a size of 4.
    while (start <= params.size()) {
      size_t semi = params.find(';', start);
      if (semi == std::string::npos) semi = params.size();
      // Codes without a branch below, such as 3 for italic, are read and dropped.
      int p = std::stoi(params.substr(start, semi - start));
      if (p == 0) state = {0, -1, -1, false, false};
      else if (p == 1) state.bold = true;
      else if (p == 4) state.underline = true;
      else if (p >= 30 && p <= 37) state.fg = p - 30;
      else if (p == 39) state.fg = -1;
      else if (p >= 40 && p <= 47) state.bg = p - 40;
      else if (p == 49) state.bg = -1;
      start = semi + 1;
    }
  }
  return out;
}

std::string text_of(const std::vector<cell> &cells) {
  std::string s;
  for (const cell &c : cells) s += c.c;
  return s;
}

// Compared byte for byte without parsing, so a single escape sequence would fail it.
TEST(ColorTable, PlainWithoutTerminal) { EXPECT_EQ(run_table(nullptr), expected_text()); }

TEST(ColorTable, ColoursAndAttributesOnAnAnsiTerminal) {
  setenv("TERM", "xterm", 1);
  // The probe is created after TERM is set, so it maps RGB values to colours as the table's own
  // stream on xterm does.
  term_ostream_t probe = term_ostream_create(open("/dev/null", O_WRONLY), "probe");
  int ansi[9];
  for (int i = 0; i < 8; ++i) ansi[i] = term_ostream_rgb_to_color(probe, kRgb[i][0], kRgb[i][1], kRgb[i][2]);
  ansi[8] = -1;
  // What the table sets reads back unchanged.
  for (int color : ansi) {
    term_ostream_set_color(probe, color);
    term_ostream_set_bgcolor(probe, color);
    EXPECT_EQ(term_ostream_get_color(probe), color);
    EXPECT_EQ(term_ostream_get_bgcolor(probe), color);
  }
  term_ostream_set_weight(probe, WEIGHT_BOLD);
  EXPECT_EQ(term_ostream_get_weight(probe), WEIGHT_BOLD);
  term_ostream_set_posture(probe, POSTURE_ITALIC);
  EXPECT_EQ(term_ostream_get_posture(probe), POSTURE_ITALIC);
  term_ostream_set_underline(probe, UNDERLINE_ON);
  EXPECT_EQ(term_ostream_get_underline(probe), UNDERLINE_ON);

  std::vector<cell> cells = parse_ansi(run_table("xterm"));
  std::string text = text_of(cells);
  // Must hold before going on: the line and column arithmetic below would otherwise look at the
  // wrong cells.
  ASSERT_EQ(text, expected_text());
  // Since the text ends in a newline, the last entry equals its size, which gives even the final
  // line an end.
  std::vector<size_t> line_start{0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') line_start.push_back(i + 1);

  // Foreground/background table: lines 2..10, cell j spans columns 8 + 8j .. 14 + 8j.
  for (int row = 0; row < 9; ++row)
    for (int col = 0; col < 9; ++col)
      for (int k = 0; k < 7; ++k) {
        // Two heading lines come first, then 7 characters of name and one bar. The bars themselves
        // are not checked.
        const cell &c = cells[line_start[2 + row] + 8 + 8 * col + k];
        EXPECT_EQ(c.fg, ansi[row]) << kNames[row] << "/" << kNames[col];
        EXPECT_EQ(c.bg, ansi[col]) << kNames[row] << "/" << kNames[col];
      }

  // Hue plane: lines 13..120, each cell one space on the colour its step and column give.
  for (int block = 0; block < 6; ++block)
    for (int line = 0; line < 18; ++line) {
      // Odd blocks run backwards so that the hue continues: block 0 ends at step 17 with {255,
      // 255, c}, and block 1 starts there with the same colour.
      int step = block % 2 == 1 ? 17 - line : line;
      for (int col = 0; col < 65; ++col) {
        // Adding 0.5 rounds, as the cast truncates. Column 0 gives 0, column 32 gives 128 and
        // column 64 gives 255.
        int c = static_cast<int>(col * 255.0 / 64.0 + 0.5);
        // Moves from c at step 0 up to 255 at step 17.
        int g = c + static_cast<int>(step / 17.0 * (255 - c) + 0.5);
        int rgb[6][3] = {{255, g, c}, {g, 255, c}, {c, 255, g}, {c, g, 255}, {g, c, 255}, {255, c, g}};
        int expected = term_ostream_rgb_to_color(probe, rgb[block][0], rgb[block][1], rgb[block][2]);
        const cell &shown = cells[line_start[13 + 18 * block + line] + 9 + col];
        ASSERT_EQ(shown.bg, expected) << block << " " << line << " " << col;
      }
    }
  ostream_free(reinterpret_cast<ostream_t>(probe));

  // Weights and decorations: only the named word carries its attribute.
  size_t bold = text.find("bold, default");
  EXPECT_TRUE(cells[bold].bold);
  // Three back is the l of "normal", and six ahead is the d of "default".
  EXPECT_FALSE(cells[bold - 3].bold);
  EXPECT_FALSE(cells[bold + 6].bold);
  size_t underlined = text.find("underlined, default");
  EXPECT_TRUE(cells[underlined].underline);
  EXPECT_FALSE(cells[underlined + 12].underline);

  // Colours mixed with attributes: the colour over the whole line, attributes around their words only.
  for (int pass = 0; pass < 2; ++pass) {
    size_t heading = text.find(pass == 0 ? "Colors (foreground) mixed" : "Colors (background) mixed");
    ASSERT_NE(heading, std::string::npos);
    size_t first_line =
        static_cast<size_t>(std::find(line_start.begin(), line_start.end(), heading) - line_start.begin()) + 1;
    for (int row = 0; row < 9; ++row)
      for (int half = 0; half < 2; ++half) {
        // Skips the 7 character name column, and the end leaves out the newline.
        size_t start = line_start[first_line + 2 * row + half] + 7,
               end = line_start[first_line + 2 * row + half + 1] - 1;
        std::string line = text.substr(start, end - start);
        for (size_t i = start; i < end; ++i) {
          const cell &c = cells[i];
          // One pass colours the foreground and the other the background; the opposite side must
          // stay at the default.
          EXPECT_EQ(pass == 0 ? c.fg : c.bg, ansi[row]) << line;
          EXPECT_EQ(pass == 0 ? c.bg : c.fg, -1) << line;
        }
        for (const char *word : {"bold", "underl", "bold+underl"}) {
          // The leading bar keeps "underl" from matching inside "bold+underl", and the suffix
          // completes it to "underlined". A word that is not on this half line is skipped.
          size_t at = line.find(std::string("|") + word + (word[0] == 'u' ? "ined|" : "|"));
          if (at == std::string::npos) continue;
          const cell &c = cells[start + at + 1];
          EXPECT_EQ(c.bold, word[0] == 'b') << line << " " << word;
          // This terminal shows no underline together with a colour.
          EXPECT_EQ(c.underline, std::string(word).find("underl") != std::string::npos && ansi[row] == -1)
              << line << " " << word;
          EXPECT_FALSE(cells[start + at].bold || cells[start + at].underline) << line;
        }
      }
  }
}

}  // namespace
