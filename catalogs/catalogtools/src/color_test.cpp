// The colour test table of the catalog tools: what the terminal on standard output makes of the eight basic
// colours, a hue/saturation plane, the text attributes and their mixtures with colours.
#include "lingo.h"

namespace {
struct named_color {
  const char *name;
  term_color_t color;
};

constexpr int kNamedColors = 9;  // the eight basic colours and the default
// "magenta" and "default" fill this width exactly. The seven-blank literals below are written out
// by hand and have to change with it.
constexpr size_t kNameWidth = 7;
constexpr int kHueColumns = 65;
// write_hue_plane divides by 17.0, one less than this count, so that the last step reaches exactly
// 255; the two have to change together.
constexpr int kHueSteps = 18;

// Pads with the first part of a seven-blank literal: "red" gets 7 - 3 = 4 blanks, "magenta" none.
// A name must not be longer than kNameWidth, because the subtraction is unsigned and would wrap to
// a huge length.
void write_padded(ostream_t stream, const char *name) {
  ostream_write_str(stream, name);
  ostream_write_mem(stream, "       ", kNameWidth - strlen(name));
}

void write_foreground_background(term_ostream_t term, const named_color *colors) {
  ostream_t stream = reinterpret_cast<ostream_t>(term);
  ostream_write_str(stream, "Colors (foreground/background):\n");
  ostream_write_str(stream, "       ");
  for (int col = 0; col < kNamedColors; ++col) {
    ostream_write_str(stream, "|");
    write_padded(stream, colors[col].name);
  }
  ostream_write_str(stream, "\n");
  for (int row = 0; row < kNamedColors; ++row) {
    write_padded(stream, colors[row].name);
    for (int col = 0; col < kNamedColors; ++col) {
      ostream_write_str(stream, "|");
      term_ostream_set_color(term, colors[row].color);
      term_ostream_set_bgcolor(term, colors[col].color);
      ostream_write_str(stream, " Words ");
      // Both colours return to the default inside each cell, which keeps the separators, row names
      // and line ends uncoloured.
      term_ostream_set_color(term, COLOR_DEFAULT);
      term_ostream_set_bgcolor(term, COLOR_DEFAULT);
    }
    ostream_write_str(stream, "\n");
  }
}

// One block of the hue plane: the hue moves from one corner of the colour cube to the next while the step
// rises (or falls), and saturation falls along the line. rgb() places the moving and the fixed component.
struct hue_block {
  const char *label;
  bool falling;
  // c is the component that grows along the line, g the moving one between c and 255; the third is
  // fixed at 255.
  void (*rgb)(int c, int g, int *r, int *gr, int *b);
};

// Each block starts on the colour where the one before it ended, so the table order matters: in
// column 0 red runs from (255, 0, 0) to (255, 255, 0), and yellow from there to (0, 255, 0).
void write_hue_plane(term_ostream_t term) {
  static const hue_block blocks[] = {
      {"red:     ", false, [](int c, int g, int *r, int *gr, int *b) { *r = 255, *gr = g, *b = c; }},
      {"yellow:  ", true, [](int c, int g, int *r, int *gr, int *b) { *r = g, *gr = 255, *b = c; }},
      {"green:   ", false, [](int c, int g, int *r, int *gr, int *b) { *r = c, *gr = 255, *b = g; }},
      {"cyan:    ", true, [](int c, int g, int *r, int *gr, int *b) { *r = c, *gr = g, *b = 255; }},
      {"blue:    ", false, [](int c, int g, int *r, int *gr, int *b) { *r = g, *gr = c, *b = 255; }},
      {"magenta: ", true, [](int c, int g, int *r, int *gr, int *b) { *r = 255, *gr = c, *b = g; }},
  };
  ostream_t stream = reinterpret_cast<ostream_t>(term);
  ostream_write_str(stream, "Colors (hue/saturation):\n");
  for (const hue_block &block : blocks)
    for (int line = 0; line < kHueSteps; ++line) {
      // Falling blocks count from 17 down to 0, since their moving component shrinks from 255.
      int step = block.falling ? kHueSteps - 1 - line : line;
      // The last magenta line is back at red, (255, 0, 0) in column 0, and is labelled so. The
      // index 5 is the last entry of blocks and depends on the table's length.
      bool last_line = &block == &blocks[5] && line == kHueSteps - 1;
      ostream_write_str(stream, line == 0 ? block.label : last_line ? "red:     " : "         ");
      for (int col = 0; col < kHueColumns; ++col) {
        // 3.984375 is 255/64, so columns 0 to 64 cover 0 to 255. Adding 0.5 rounds: column 32
        // gives 127.5 and thus 128.
        int c = static_cast<int>(col * 3.984375 + 0.5);
        // Step 0 gives g = c and step 17 gives 255; in column 0, step 9 gives 135. In the last
        // column c is already 255, so each line ends in white.
        int g = c + static_cast<int>(step / 17.0 * (255 - c) + 0.5);
        int r, gr, b;
        block.rgb(c, g, &r, &gr, &b);
        term_ostream_set_bgcolor(term, term_ostream_rgb_to_color(term, r, gr, b));
        ostream_write_str(stream, " ");
        term_ostream_set_bgcolor(term, COLOR_DEFAULT);
      }
      ostream_write_str(stream, "\n");
    }
}

// Each group starts and ends with its attribute at the default, so the groups don't affect one
// another. The closing "default" sample shows whether the attribute was really switched off again.
void write_attributes(term_ostream_t term) {
  ostream_t stream = reinterpret_cast<ostream_t>(term);
  ostream_write_str(stream, "Weights:\n");
  term_ostream_set_weight(term, WEIGHT_DEFAULT);
  ostream_write_str(stream, "normal, ");
  term_ostream_set_weight(term, WEIGHT_BOLD);
  ostream_write_str(stream, "bold, ");
  term_ostream_set_weight(term, WEIGHT_DEFAULT);
  ostream_write_str(stream, "default \n");
  ostream_write_str(stream, "\n");
  ostream_write_str(stream, "Postures:\n");
  term_ostream_set_posture(term, POSTURE_DEFAULT);
  ostream_write_str(stream, "normal, ");
  term_ostream_set_posture(term, POSTURE_ITALIC);
  ostream_write_str(stream, "italic, ");
  term_ostream_set_posture(term, POSTURE_DEFAULT);
  ostream_write_str(stream, "default \n");
  ostream_write_str(stream, "\n");
  ostream_write_str(stream, "Text decorations:\n");
  term_ostream_set_underline(term, UNDERLINE_DEFAULT);
  ostream_write_str(stream, "normal, ");
  term_ostream_set_underline(term, UNDERLINE_ON);
  ostream_write_str(stream, "underlined, ");
  term_ostream_set_underline(term, UNDERLINE_DEFAULT);
  ostream_write_str(stream, "default \n");
}

// A word with the given attributes switched on around it only.
void write_word(term_ostream_t term, const char *word, bool bold, bool italic, bool underlined) {
  if (bold) term_ostream_set_weight(term, WEIGHT_BOLD);
  if (italic) term_ostream_set_posture(term, POSTURE_ITALIC);
  if (underlined) term_ostream_set_underline(term, UNDERLINE_ON);
  ostream_write_str(reinterpret_cast<ostream_t>(term), word);
  // All three are reset even if they were not switched on; the colour set by the caller stays in
  // force for the text that follows.
  term_ostream_set_weight(term, WEIGHT_DEFAULT);
  term_ostream_set_posture(term, POSTURE_DEFAULT);
  term_ostream_set_underline(term, UNDERLINE_DEFAULT);
}

// Prints two lines for each colour, first the single attributes and then the pairs, with plain
// "normal" samples in the same colour around each word for comparison.
void write_colors_with_attributes(term_ostream_t term, const named_color *colors, bool background) {
  struct word {
    const char *text;
    bool bold, italic, underlined;
  };
  static const word single[] = {
      {"bold", true, false, false}, {"italic", false, true, false}, {"underlined", false, false, true}};
  static const word pairs[] = {
      {"bold+italic", true, true, false}, {"bold+underl", true, false, true}, {"italic+underl", false, true, true}};
  auto set = [&](term_color_t color) {
    if (background) term_ostream_set_bgcolor(term, color);
    else term_ostream_set_color(term, color);
  };
  ostream_t stream = reinterpret_cast<ostream_t>(term);
  ostream_write_str(stream, background ? "Colors (background) mixed with attributes:\n"
                                       : "Colors (foreground) mixed with attributes:\n");
  for (int row = 0; row < kNamedColors; ++row) {
    write_padded(stream, colors[row].name);
    const word *const lines[] = {single, pairs};
    for (const word *line : lines) {
      set(colors[row].color);
      ostream_write_str(stream, "|normal|");
      // Both arrays have three entries; their sizes are not known through the line pointer.
      for (int w = 0; w < 3; ++w) {
        write_word(term, line[w].text, line[w].bold, line[w].italic, line[w].underlined);
        ostream_write_str(stream, "|normal|");
      }
      set(COLOR_DEFAULT);
      // The seven blanks stand in for the name column, so the second line starts below the first
      // one's cells.
      ostream_write_str(stream, line == single ? "\n       " : "\n");
    }
  }
}
}  // namespace

// One stream on file descriptor 1 serves all sections. It has to be created before the colour
// table is filled, because term_ostream_rgb_to_color needs it for the conversion.
void print_color_test(void) {
  struct basic {
    const char *name;
    int r, g, b;
  };
  static const basic basics[kNamedColors - 1] = {
      {"black", 0, 0, 0}, {"blue", 0, 0, 255},      {"green", 0, 255, 0},    {"cyan", 0, 255, 255},
      {"red", 255, 0, 0}, {"magenta", 255, 0, 255}, {"yellow", 255, 255, 0}, {"white", 255, 255, 255}};
  term_ostream_t term = term_ostream_create(1, "stdout");
  named_color colors[kNamedColors];
  for (int i = 0; i < kNamedColors - 1; ++i)
    colors[i] = {basics[i].name, term_ostream_rgb_to_color(term, basics[i].r, basics[i].g, basics[i].b)};
  colors[kNamedColors - 1] = {"default", COLOR_DEFAULT};

  ostream_t stream = reinterpret_cast<ostream_t>(term);
  write_foreground_background(term, colors);
  ostream_write_str(stream, "\n");
  write_hue_plane(term);
  ostream_write_str(stream, "\n");
  write_attributes(term);
  ostream_write_str(stream, "\n");
  write_colors_with_attributes(term, colors, false);
  ostream_write_str(stream, "\n");
  write_colors_with_attributes(term, colors, true);
  ostream_write_str(stream, "\n");
  // term and stream are the same object, so this one call releases it and neither handle may be
  // used afterwards.
  ostream_free(stream);
}
