/* Gamma, background and gray conversion: the requests, the read set-up that prepares tables and folds
 * requests into the palette, the gamma tables, and the gamma, compositing and RGB-to-gray row steps. */
#include <math.h>
#include <stdlib.h>

#include "ni_internal.h"

// Multipliers that build_table_16 uses to turn a row number back into the low byte it stands for,
// indexed by the shift. At shift 4 the 16 rows use 0x110: row 1 gives 272 >> 4 = 17 and row 15
// gives 4080 >> 4 = 255. At shift 8 a single row is left and its low byte is 0.
const png_uint_16 png_gamma_shift[9] = {0x10, 0x21, 0x42, 0x84, 0x110, 0x248, 0x550, 0xff0, 0x00};

// Gray weights in fixed point with 32768 as one. The three defaults add up to exactly 32768, so
// the >> 15 in the gray row step brings a weighted sum back to the sample range.
enum { DEFAULT_RED_COEFF = 6968, DEFAULT_GREEN_COEFF = 23434, DEFAULT_BLUE_COEFF = 2366, COEFF_ONE = 32768 };
// How far the product of screen and file gamma may lie from 1 and still count as no correction.
// 2.2 and 0.4545 give about 1.0 and pass as equal; 2.2 and 0.5 give 1.1 and need a table.
static const double GAMMA_SLACK = 0.05;
// A screen gamma at or below this counts as not given, which also keeps it out of the divisions in
// png_build_gamma_table.
static const double SCREEN_GAMMA_NONE = 0.000001;

static int gamma_significant(double screen, double file) { return fabs(screen * file - 1.0) > GAMMA_SLACK; }

/* Stores a non-negative double as an unsigned integer of at most `max`, rounding half up. */
static unsigned to_unsigned(double v, unsigned max) { return (unsigned)ni_clamp(v + 0.5, 0.0, (double)max); }

void png_set_gamma(png_structp png_ptr, double scrn_gamma, double file_gamma) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  // Images with alpha and palette images get the flag even when the gammas cancel, because
  // blending partly transparent pixels needs the trip through linear light. For palettes the
  // set-up may clear it again once the transparency values are known.
  if (gamma_significant(scrn_gamma, file_gamma) || (png_ptr->color_type & PNG_COLOR_MASK_ALPHA) ||
      png_ptr->color_type == PNG_COLOR_TYPE_PALETTE)
    png_ptr->transformations |= TR_GAMMA;
  // Both values are stored even when no flag was set: a gray conversion request also makes the
  // set-up build tables from them.
  png_ptr->file_gamma = (float)file_gamma;
  png_ptr->screen_gamma = (float)scrn_gamma;
}

// The colour is copied, so the caller's structure need not outlive the call. A request with an
// unknown gamma is refused with a warning and leaves any earlier background in place.
void png_set_background(png_structp png_ptr, png_color_16p background_color, int background_gamma_code, int need_expand,
                        double background_gamma) {
  if (!png_ptr || !background_color) return;
  ni_check_request(png_ptr);
  if (background_gamma_code == PNG_BACKGROUND_GAMMA_UNKNOWN) {
    png_warning(png_ptr, "Application must supply a known background gamma");
    return;
  }
  png_ptr->transformations |= TR_BACKGROUND;
  png_ptr->background = *background_color;
  png_ptr->background_gamma = (float)background_gamma;
  png_ptr->background_gamma_kind = (png_byte)background_gamma_code;
  // Tells settle_background that the colour is in the file's own format, a palette index or an
  // unexpanded gray, and has to be converted along with the rows.
  if (need_expand) png_ptr->transformations |= TR_BACKGROUND_EXPAND;
}

// The coefficients are fractions times 100000. An error_action outside 1 to 3 sets no conversion
// flag, yet the weights are still stored.
void png_set_rgb_to_gray_fixed(png_structp png_ptr, int error_action, png_fixed_point red, png_fixed_point green) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  switch (error_action) {
    case 1: png_ptr->transformations |= TR_RGB_TO_GRAY; break;
    case 2: png_ptr->transformations |= TR_RGB_TO_GRAY_WARN; break;
    case 3: png_ptr->transformations |= TR_RGB_TO_GRAY_ERR; break;
    default: break;
  }
  // Palette rows hold indices, which cannot be weighted, so they must become RGB samples first.
  if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) png_ptr->transformations |= TR_EXPAND;
  png_uint_16 r = DEFAULT_RED_COEFF, g = DEFAULT_GREEN_COEFF;
  // A negative red or green selects the default weights without a warning.
  if (red >= 0 && green >= 0) {
    // The sum is taken in 64 bits because two large 32-bit values could overflow. At 100000 or
    // more nothing would be left for blue, so the defaults stay in force.
    if ((int64_t)red + green >= 100000) {
      png_warning(png_ptr, "ignoring out of range rgb_to_gray coefficients");
    } else {
      // Each value is below 100000 here, so the product stays under 3276800000 and fits 32
      // unsigned bits. Red 30000 and green 59000 become 9830 and 19333.
      r = (png_uint_16)((png_uint_32)red * COEFF_ONE / 100000);
      g = (png_uint_16)((png_uint_32)green * COEFF_ONE / 100000);
    }
  }
  png_ptr->gray_red_coeff = r;
  png_ptr->gray_green_coeff = g;
  // Blue takes whatever remains, so the rounding losses of the other two land here and the sum is
  // still exactly 32768: with 9830 and 19333 it is 3605.
  png_ptr->gray_blue_coeff = (png_uint_16)(COEFF_ONE - r - g);
}

void png_set_rgb_to_gray(png_structp png_ptr, int error_action, double red, double green) {
  if (!png_ptr) return;
  // The clamp keeps the value inside the range of the integer type, where an unchecked cast would
  // be undefined. 0.3 becomes 30000, and -1.0 stays negative and so still selects the defaults.
  png_fixed_point r = (png_fixed_point)ni_clamp((float)red * 100000.0 + 0.5, -2147483647.0, 2147483647.0);
  png_fixed_point g = (png_fixed_point)ni_clamp((float)green * 100000.0 + 0.5, -2147483647.0, 2147483647.0);
  png_set_rgb_to_gray_fixed(png_ptr, error_action, r, g);
}

/* Gamma tables */

static png_bytep build_table_8(png_structp png_ptr, double exponent) {
  png_bytep table = (png_bytep)png_malloc(png_ptr, 256);
  // Both ends stay fixed for a positive exponent: 0 maps to 0 and 255 to 255. With exponent
  // 0.4545, entry 128 becomes 186.
  for (int i = 0; i < 256; ++i) table[i] = (png_byte)to_unsigned(pow(i / 255.0, exponent) * 255.0, 255);
  return table;
}

// Allocates an array of row pointers and 256 entries for each row. The entries themselves are not
// set here, so a caller has to fill every one of them.
static png_uint_16pp alloc_table_16(png_structp png_ptr, int rows) {
  png_uint_16pp table = (png_uint_16pp)png_malloc(png_ptr, (png_uint_32)((size_t)rows * sizeof(png_uint_16p)));
  memset(table, 0, (size_t)rows * sizeof(png_uint_16p));
  for (int i = 0; i < rows; ++i) table[i] = (png_uint_16p)png_malloc(png_ptr, 256 * sizeof(png_uint_16));
  return table;
}

// Fills the layout lookup16 reads: the row is the low byte of a sample shifted down, the column
// its high byte. At shift 4 sample 0x1234 lands in row 3, column 0x12, whose entry was computed
// for 0x1233.
static png_uint_16pp build_table_16(png_structp png_ptr, int shift, double exponent) {
  int rows = 1 << (8 - shift);
  png_uint_16pp table = alloc_table_16(png_ptr, rows);
  for (int i = 0; i < rows; ++i) {
    unsigned ig = ((unsigned)i * png_gamma_shift[shift]) >> 4;
    for (int j = 0; j < 256; ++j)
      table[i][j] = (png_uint_16)to_unsigned(pow((ig + (unsigned)j * 256) / 65535.0, exponent) * 65535.0, 65535);
  }
  return table;
}

// Needs a file gamma other than zero, since it divides by it; png_init_read_transformations checks
// that before calling.
void png_build_gamma_table(png_structp png_ptr) {
  double screen = png_ptr->screen_gamma, file = png_ptr->file_gamma;
  // The exponent that takes a file sample straight to the screen. Without a screen gamma it is 1,
  // which leaves samples as they are.
  double g = screen > SCREEN_GAMMA_NONE ? 1.0 / ((float)screen * (float)file) : 1.0;
  // Blending and gray weighting work in linear light, so these two requests need a pair of tables
  // to go there and back.
  int linear = (png_ptr->transformations & (TR_BACKGROUND | TR_RGB_TO_GRAY)) != 0;
  // The two halves of the trip: gt leads from the file to linear light, gf from there to the
  // screen. For file 0.4545 and screen 2.2 they are about 2.2 and 0.4545. Without a screen gamma
  // gf returns to the file's own encoding.
  double gt = 1.0 / file;
  double gf = screen > SCREEN_GAMMA_NONE ? 1.0 / screen : file;
  // Must come before the builds below, which overwrite the table pointers.
  ni_free_gamma_tables(png_ptr);
  // One 256-entry table serves all depths up to 8; the row steps scale 2-bit and 4-bit samples up
  // to a byte before looking them up.
  if (png_ptr->bit_depth <= 8) {
    png_ptr->gamma_table = build_table_8(png_ptr, g);
    if (linear) {
      png_ptr->gamma_to_1 = build_table_8(png_ptr, gt);
      png_ptr->gamma_from_1 = build_table_8(png_ptr, gf);
    }
    return;
  }
  int sig;
  if (png_ptr->color_type & PNG_COLOR_MASK_COLOR) {
    // One table serves all three colour channels, so it has to keep the precision of the finest
    // one.
    sig = png_ptr->significant_bits.red;
    if (png_ptr->significant_bits.green > sig) sig = png_ptr->significant_bits.green;
    if (png_ptr->significant_bits.blue > sig) sig = png_ptr->significant_bits.blue;
  } else {
    sig = png_ptr->significant_bits.gray;
  }
  // Low bits that carry no information need no rows of their own: 12 significant bits give shift 4
  // and 16 rows instead of 256. A count of 0 means unknown and keeps full precision.
  int shift = sig > 0 ? 16 - sig : 0;
  // When samples will be cut to 8 bits, at most 8 rows are enough.
  if ((png_ptr->transformations & TR_STRIP_16) && shift < 5) shift = 5;
  // A shift above 8 would make the row count 1 << (8 - shift) a shift by a negative number. Four
  // significant bits ask for 12 and get 8, a single row.
  if (shift > 8) shift = 8;
  if (shift < 0) shift = 0;
  // Row steps must index the tables with the same shift they were built with.
  png_ptr->gamma_shift = shift;
  int rows = 1 << (8 - shift);
  // Here the table is filled backwards: for each of 256 output levels the loop finds the last
  // input that belongs to it and gives all inputs up to there that level. The result holds just
  // values whose two bytes are equal.
  if (png_ptr->transformations & (TR_STRIP_16 | TR_BACKGROUND)) {
    png_uint_16pp table = alloc_table_16(png_ptr, rows);
    png_ptr->gamma_16_table = table;
    // `last` counts through all input positions in rising order. Its low 8 - shift bits pick the
    // row and the rest the column: at shift 5 there are 2048 positions, and position 1000 is row
    // 0, column 125.
    png_uint_32 total = (png_uint_32)rows * 256, last = 0;
    for (png_uint_32 i = 0; i < 256; ++i) {
      // The inverse curve, taken at the upper edge of level i. With g = 1 and 2048 positions,
      // level 127 reaches up to position 127.5 / 256 * 2048 = 1020.
      double x = pow((i + 0.5) / 256.0, 1.0 / g) * (double)total;
      png_uint_32 max = (png_uint_32)ni_clamp(x, 0.0, (double)total);
      // Multiplying by 257 repeats the byte, 0x7f to 0x7f7f, so dropping the low byte later gives
      // back exactly the level.
      png_uint_16 v = (png_uint_16)(i * 257);
      while (last <= max && last < total) {
        table[last & (0xffu >> shift)][last >> (8 - shift)] = v;
        ++last;
      }
    }
    // The edge of level 255 lies just below the end, so a few positions are usually left over.
    // They become full white; without this loop their entries would never be set.
    while (last < total) {
      table[last & (0xffu >> shift)][last >> (8 - shift)] = 65535;
      ++last;
    }
  } else {
    png_ptr->gamma_16_table = build_table_16(png_ptr, shift, g);
  }
  if (linear) {
    // Built with the same shift as the main table, because the row steps use one shift for all
    // three.
    png_ptr->gamma_16_to_1 = build_table_16(png_ptr, shift, gt);
    png_ptr->gamma_16_from_1 = build_table_16(png_ptr, shift, gf);
  }
}

// Blends by alpha and divides by 255 with rounding, without a division. fg 200, a 128, bg 100: t =
// 25600 + 12700 + 128 = 38428, and (38428 + 150) >> 8 = 150. All arguments must be within 0 to
// 255.
static png_byte composite8(unsigned fg, unsigned a, unsigned bg) {
  unsigned t = fg * a + bg * (255 - a) + 128;
  return (png_byte)((t + (t >> 8)) >> 8);
}

// The 16-bit form, dividing by 65535. With arguments up to 65535 the largest t plus its own high
// half still fits 32 bits, so unsigned arithmetic is enough.
static png_uint_16 composite16(png_uint_32 fg, png_uint_32 a, png_uint_32 bg) {
  png_uint_32 t = fg * a + bg * (65535 - a) + 32768;
  return (png_uint_16)((t + (t >> 16)) >> 16);
}

// One entry of build_table_8 worked out directly, for background exponents that have no table.
static png_byte exp_gamma_8(double v, double e) { return (png_byte)to_unsigned(pow(v / 255.0, e) * 255.0, 255); }

/* The read set-up, run once when row reading starts: its steps in order. */

/* Marks a gray background and brings an expanded image's background to the expanded depth or colours. */
static void settle_background(png_structp png_ptr) {
  png_uint_32 &tr = png_ptr->transformations;
  int color_type = png_ptr->color_type;
  png_color_16 &bg = png_ptr->background;
  // A gray image's background in file format has a meaningful gray field and no colour of its own
  // yet; the colour fields are filled further down.
  if ((tr & TR_BACKGROUND_EXPAND) && !(color_type & PNG_COLOR_MASK_COLOR)) {
    png_ptr->mode |= MODE_BACKGROUND_IS_GRAY;
  } else if ((tr & TR_BACKGROUND) && (tr & TR_GRAY_TO_RGB) && !(tr & TR_BACKGROUND_EXPAND) && bg.red == bg.green &&
             bg.red == bg.blue) {
    // Equal colour components amount to a gray, and gray rows are composited with the gray field,
    // so it has to receive the value.
    png_ptr->mode |= MODE_BACKGROUND_IS_GRAY;
    bg.gray = bg.red;
  }
  if ((tr & TR_BACKGROUND_EXPAND) && (tr & TR_EXPAND)) {
    if (!(color_type & PNG_COLOR_MASK_COLOR)) {
      // Factors that stretch a 1, 2, 4 or 8-bit sample to the full byte range; the zeros stand at
      // depths PNG does not have. A 4-bit 9 becomes 9 * 17 = 153.
      static const unsigned scale[9] = {0, 255, 85, 0, 17, 0, 0, 0, 1};
      unsigned s = png_ptr->bit_depth <= 8 ? scale[png_ptr->bit_depth] : 1;
      if (png_ptr->bit_depth < 8) {
        bg.gray = (png_uint_16)(bg.gray * s);
        // When transparency is not turned into an alpha channel, the row step compares expanded
        // samples with this colour, so it must be stretched by the same factor or nothing would
        // match.
        if (!(tr & TR_EXPAND_TRNS)) {
          png_ptr->transparent_colour.gray = (png_uint_16)(png_ptr->transparent_colour.gray * s);
          png_ptr->transparent_colour.red = png_ptr->transparent_colour.green = png_ptr->transparent_colour.blue =
              png_ptr->transparent_colour.gray;
        }
      }
      bg.red = bg.green = bg.blue = bg.gray;
    } else if (color_type == PNG_COLOR_TYPE_PALETTE && png_ptr->palette) {
      // The index is resolved now, before the later palette steps overwrite the entries with
      // composited or corrected colours.
      bg.red = png_ptr->palette[bg.index].red;
      bg.green = png_ptr->palette[bg.index].green;
      bg.blue = png_ptr->palette[bg.index].blue;
      // The table is inverted in place, before the palette steps read it, so a second pass would
      // undo the first. With TR_EXPAND_TRNS set it is left alone.
      if ((tr & TR_INVERT_ALPHA) && !(tr & TR_EXPAND_TRNS) && png_ptr->transparency)
        for (int i = 0; i < png_ptr->transparency_count; ++i)
          png_ptr->transparency[i] = (png_byte)(255 - png_ptr->transparency[i]);
    }
  }
  // Starts as a plain copy; correct_background_gamma replaces it with linear values when gamma
  // tables are in use.
  png_ptr->background_linear = png_ptr->background;
}

/* A palette whose transparency is all or nothing needs no gamma when the gammas nearly cancel. */
static void drop_palette_gamma_if_unneeded(png_structp png_ptr) {
  double screen = png_ptr->screen_gamma, file = png_ptr->file_gamma;
  if (png_ptr->color_type != PNG_COLOR_TYPE_PALETTE || !png_ptr->transparency_count || !png_ptr->transparency ||
      !(fabs((float)screen * (float)file - 1.0) < GAMMA_SLACK))
    return;
  // A single partly transparent entry is enough to keep gamma on, since blending it needs linear
  // light. Entries of 0 or 255 are merely replaced or kept.
  for (int i = 0; i < png_ptr->transparency_count; ++i)
    if (png_ptr->transparency[i] != 0 && png_ptr->transparency[i] != 0xff) return;
  png_ptr->transformations &= ~TR_GAMMA;
}

/* The palette background as shown on the screen (back) and in linear light (back1). */
static void palette_backgrounds(png_structp png_ptr, png_color &back, png_color &back1) {
  const png_color_16 &bg = png_ptr->background;
  png_byte b[3] = {(png_byte)bg.red, (png_byte)bg.green, (png_byte)bg.blue};
  // The background is encoded like the file's samples, so the image's own tables convert it. They
  // must have been built already.
  if (png_ptr->background_gamma_kind == PNG_BACKGROUND_GAMMA_FILE) {
    back.red = png_ptr->gamma_table[b[0]];
    back.green = png_ptr->gamma_table[b[1]];
    back.blue = png_ptr->gamma_table[b[2]];
    back1.red = png_ptr->gamma_to_1[b[0]];
    back1.green = png_ptr->gamma_to_1[b[1]];
    back1.blue = png_ptr->gamma_to_1[b[2]];
    return;
  }
  // g leads from the background's encoding to linear light and gs to the screen. With background
  // gamma 0.5 and screen gamma 2.0 both follow as g = 2 and gs = 1, so 128 is shown as 128 and
  // blended as 64.
  double g = 1.0, gs = 1.0;
  if (png_ptr->background_gamma_kind == PNG_BACKGROUND_GAMMA_SCREEN) {
    g = png_ptr->screen_gamma;
  } else if (png_ptr->background_gamma_kind == PNG_BACKGROUND_GAMMA_UNIQUE) {
    g = 1.0 / png_ptr->background_gamma;
    gs = 1.0 / (png_ptr->background_gamma * (double)png_ptr->screen_gamma);
  }
  // Close to 1 the colour is taken over unchanged, so a requested screen colour appears exactly as
  // given.
  if (fabs(gs - 1.0) < GAMMA_SLACK) {
    back.red = b[0], back.green = b[1], back.blue = b[2];
  } else {
    back.red = exp_gamma_8(b[0], gs);
    back.green = exp_gamma_8(b[1], gs);
    back.blue = exp_gamma_8(b[2], gs);
  }
  back1.red = exp_gamma_8(b[0], g);
  back1.green = exp_gamma_8(b[1], g);
  back1.blue = exp_gamma_8(b[2], g);
}

/* Composites the palette on its background and corrects its gamma, so that rows need neither step. */
static void composite_palette_with_gamma(png_structp png_ptr) {
  png_color back, back1;
  palette_backgrounds(png_ptr, back, back1);
  for (int i = 0; i < png_ptr->palette_count; ++i) {
    png_colorp p = &png_ptr->palette[i];
    // Entries past the end of the transparency table are opaque and just get the gamma correction.
    if (i < png_ptr->transparency_count && png_ptr->transparency && png_ptr->transparency[i] != 0xff) {
      png_byte t = png_ptr->transparency[i];
      if (t == 0) {
        *p = back;
      } else {
        // To linear light, blend, then to the screen. With exponents 2.2 and 1 / 2.2, 200 at alpha
        // 128 over black goes 200, 149, 75, 146; blending the encoded values directly would give
        // 100.
        p->red = png_ptr->gamma_from_1[composite8(png_ptr->gamma_to_1[p->red], t, back1.red)];
        p->green = png_ptr->gamma_from_1[composite8(png_ptr->gamma_to_1[p->green], t, back1.green)];
        p->blue = png_ptr->gamma_from_1[composite8(png_ptr->gamma_to_1[p->blue], t, back1.blue)];
      }
    } else {
      p->red = png_ptr->gamma_table[p->red];
      p->green = png_ptr->gamma_table[p->green];
      p->blue = png_ptr->gamma_table[p->blue];
    }
  }
  // The palette now carries both results. If the flags stayed set, expanded rows would be
  // corrected a second time.
  png_ptr->transformations &= ~(TR_BACKGROUND | TR_GAMMA);
}

/* The background of a gray or true-colour image, on the screen and in linear light. */
static void correct_background_gamma(png_structp png_ptr) {
  double screen = png_ptr->screen_gamma, file = png_ptr->file_gamma;
  png_color_16 &bg = png_ptr->background;
  // The largest sample at this depth, 255 for 8 bits and 65535 for 16, used to bring values to the
  // range 0 to 1 and back.
  double m = (double)((1u << png_ptr->bit_depth) - 1);
  double g = 1.0, gs = 1.0;
  switch (png_ptr->background_gamma_kind) {
    // The background is already in screen encoding, so gs stays 1 and just the linear value needs
    // an exponent.
    case PNG_BACKGROUND_GAMMA_SCREEN: g = screen; break;
    case PNG_BACKGROUND_GAMMA_FILE:
      g = 1.0 / file;
      gs = 1.0 / (file * screen);
      break;
    case PNG_BACKGROUND_GAMMA_UNIQUE:
      g = 1.0 / png_ptr->background_gamma;
      gs = 1.0 / (png_ptr->background_gamma * screen);
      break;
    default: break;
  }
  unsigned limit = (unsigned)m;
  png_color_16 &lin = png_ptr->background_linear;
  // The linear value must be computed first, because the next statement overwrites the gray it is
  // derived from.
  lin.gray = (png_uint_16)to_unsigned(pow(bg.gray / m, g) * m, limit);
  bg.gray = (png_uint_16)to_unsigned(pow(bg.gray / m, gs) * m, limit);
  if (bg.red == bg.green && bg.red == bg.blue && bg.red == bg.gray) {
    lin.red = lin.green = lin.blue = lin.gray;
    return;
  }
  png_uint_16 *chan[3] = {&bg.red, &bg.green, &bg.blue};
  png_uint_16 *lchan[3] = {&lin.red, &lin.green, &lin.blue};
  for (int c = 0; c < 3; ++c) {
    // Keeps the uncorrected value, since both results are derived from it and the second is stored
    // over it.
    double v = *chan[c] / m;
    *lchan[c] = (png_uint_16)to_unsigned(pow(v, g) * m, limit);
    *chan[c] = (png_uint_16)to_unsigned(pow(v, gs) * m, limit);
  }
}

static void correct_palette_gamma(png_structp png_ptr) {
  png_colorp palette = png_ptr->palette;
  for (int i = 0; i < png_ptr->palette_count; ++i) {
    palette[i].red = png_ptr->gamma_table[palette[i].red];
    palette[i].green = png_ptr->gamma_table[palette[i].green];
    palette[i].blue = png_ptr->gamma_table[palette[i].blue];
  }
  // Indexed rows are skipped by the gamma step anyway, but rows expanded to RGB are not and would
  // be corrected twice.
  png_ptr->transformations &= ~TR_GAMMA;
}

/* Composites the palette on its background when no gamma applies. */
static void composite_palette(png_structp png_ptr) {
  const png_color_16 &bg = png_ptr->background;
  png_colorp palette = png_ptr->palette;
  png_byte back[3] = {(png_byte)bg.red, (png_byte)bg.green, (png_byte)bg.blue};
  // Stops at the end of the transparency table because entries beyond it are opaque and keep their
  // colour.
  for (int i = 0; i < png_ptr->transparency_count && png_ptr->transparency && i < 256; ++i) {
    png_byte t = png_ptr->transparency[i];
    if (t == 0) {
      palette[i].red = back[0], palette[i].green = back[1], palette[i].blue = back[2];
    } else if (t != 0xff) {
      palette[i].red = composite8(palette[i].red, t, back[0]);
      palette[i].green = composite8(palette[i].green, t, back[1]);
      palette[i].blue = composite8(palette[i].blue, t, back[2]);
    }
  }
  // The colours are final, so rows need no compositing of their own.
  png_ptr->transformations &= ~TR_BACKGROUND;
}

/* Shifts the palette down to its significant bits. */
static void shift_palette(png_structp png_ptr) {
  png_colorp palette = png_ptr->palette;
  // Five significant bits give a shift of 3, which takes 255 down to 31.
  int sr = 8 - png_ptr->significant_bits.red, sg = 8 - png_ptr->significant_bits.green,
      sb = 8 - png_ptr->significant_bits.blue;
  // More than 8 significant bits would give a negative shift, which is undefined, so such a
  // channel is left unshifted.
  if (sr < 0 || sr > 8) sr = 0;
  if (sg < 0 || sg > 8) sg = 0;
  if (sb < 0 || sb > 8) sb = 0;
  for (int i = 0; i < png_ptr->palette_count; ++i) {
    palette[i].red = (png_byte)(palette[i].red >> sr);
    palette[i].green = (png_byte)(palette[i].green >> sg);
    palette[i].blue = (png_byte)(palette[i].blue >> sb);
  }
}

void png_init_read_transformations(png_structp png_ptr) {
  // A reference, so flags cleared by the steps below are seen by the tests that follow them.
  png_uint_32 &tr = png_ptr->transformations;
  bool palette = png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && png_ptr->palette;
  // The order matters: the background must be a real colour, and any unneeded gamma dropped,
  // before the branch below chooses how to treat the palette.
  settle_background(png_ptr);
  drop_palette_gamma_if_unneeded(png_ptr);
  // A file gamma of zero means there is nothing to correct from, and building tables would divide
  // by it. Gray conversion enters here even without a gamma request, for its linear tables.
  if ((tr & (TR_GAMMA | TR_RGB_TO_GRAY)) && png_ptr->file_gamma != 0.0) {
    png_build_gamma_table(png_ptr);
    if ((tr & TR_BACKGROUND) && palette) composite_palette_with_gamma(png_ptr);
    else if (tr & TR_BACKGROUND) correct_background_gamma(png_ptr);
    else if (palette) correct_palette_gamma(png_ptr);
  } else if ((tr & TR_BACKGROUND) && palette) {
    // Reached when gamma was not requested, was dropped as unneeded, or has no file value to work
    // with.
    composite_palette(png_ptr);
  }
  // Comes last so that correction and blending above work on full 8-bit values, which their
  // 256-entry tables expect.
  if ((tr & TR_SHIFT) && palette) shift_palette(png_ptr);
}

/* Row steps */

static png_uint_16 lookup16(png_uint_16pp table, int shift, unsigned v) { return table[(v & 0xff) >> shift][v >> 8]; }

// PNG stores the high byte first. Reading byte by byte works on any machine order and at any
// alignment.
static unsigned get16(png_const_bytep p) { return ((unsigned)p[0] << 8) | p[1]; }
static void put16(png_bytep p, unsigned v) {
  p[0] = (png_byte)(v >> 8);
  p[1] = (png_byte)v;
}

void png_do_gamma(png_row_infop ri, png_bytep row, png_bytep gamma_table, png_uint_16pp gamma_16_table,
                  int gamma_shift) {
  int depth = ri->bit_depth;
  // Does nothing without a table that fits the depth, so callers may pass null for the one that
  // does not apply.
  if (!((depth <= 8 && gamma_table) || (depth == 16 && gamma_16_table))) return;
  // The samples are indices, not intensities; their colours are corrected in the palette.
  if (ri->color_type == PNG_COLOR_TYPE_PALETTE) return;
  int colours = (ri->color_type & PNG_COLOR_MASK_COLOR) ? 3 : 1;
  int alpha = (ri->color_type & PNG_COLOR_MASK_ALPHA) ? 1 : 0;
  // The stride steps over alpha, which is a coverage value and must not be bent by the curve.
  int stride = colours + alpha;
  if (depth == 8) {
    for (png_uint_32 i = 0; i < ri->width; ++i)
      for (int c = 0; c < colours; ++c) row[i * stride + c] = gamma_table[row[i * stride + c]];
  } else if (depth == 16) {
    for (png_uint_32 i = 0; i < ri->width; ++i)
      for (int c = 0; c < colours; ++c) {
        png_bytep p = row + 2 * ((size_t)i * stride + c);
        put16(p, lookup16(gamma_16_table, gamma_shift, get16(p)));
      }
  } else if (colours == 1 && !alpha && (depth == 2 || depth == 4)) {
    int per_byte = 8 / depth;
    // A sample is stretched to a byte for the lookup and the result cut back: 2-bit 1 becomes 85,
    // and if the table gives 155 the new sample is 155 >> 6 = 2. One-bit rows have no branch, as
    // black and white map to themselves.
    unsigned mask = (1u << depth) - 1, scale = depth == 2 ? 85 : 17;
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      // The leftmost pixel sits in the highest bits: at 2 bits the shifts run 6, 4, 2, 0.
      int shift = (per_byte - 1 - (int)(i % (png_uint_32)per_byte)) * depth;
      png_bytep p = &row[i / (png_uint_32)per_byte];
      unsigned v = (*p >> shift) & mask;
      unsigned g = (unsigned)gamma_table[v * scale] >> (8 - depth);
      *p = (png_byte)((*p & ~(mask << shift)) | (g << shift));
    }
  }
}

// Works in place and also applies the gamma correction, so pixels that keep their own colour leave
// here corrected. Gray and RGB rows are matched against one transparent colour; rows with alpha
// are blended and lose that channel.
void png_do_background(png_row_infop ri, png_bytep row, png_color_16p trans, png_color_16p bg, png_color_16p lin,
                       png_bytep gamma_table, png_bytep gamma_from_1, png_bytep gamma_to_1, png_uint_16pp gamma_16,
                       png_uint_16pp gamma_16_from_1, png_uint_16pp gamma_16_to_1, int shift) {
  int depth = ri->bit_depth;
  png_uint_32 width = ri->width;
  switch (ri->color_type) {
    case PNG_COLOR_TYPE_GRAY:
      if (depth < 8) {
        int per_byte = 8 / depth;
        unsigned mask = (1u << depth) - 1, scale = depth == 1 ? 255 : depth == 2 ? 85 : 17;
        for (png_uint_32 i = 0; i < width; ++i) {
          int s = (per_byte - 1 - (int)(i % (png_uint_32)per_byte)) * depth;
          png_bytep p = &row[i / (png_uint_32)per_byte];
          unsigned v = (*p >> s) & mask;
          unsigned out = v;
          // The match is made on the uncorrected sample, and the background goes in as it is
          // because it already has screen gamma.
          if (v == trans->gray) out = bg->gray & mask;
          else if (gamma_table && depth > 1) out = (unsigned)gamma_table[v * scale] >> (8 - depth);
          *p = (png_byte)((*p & ~(mask << s)) | (out << s));
        }
      } else if (depth == 8) {
        for (png_uint_32 i = 0; i < width; ++i) {
          if (row[i] == trans->gray) row[i] = (png_byte)bg->gray;
          else if (gamma_table) row[i] = gamma_table[row[i]];
        }
      } else {
        for (png_uint_32 i = 0; i < width; ++i) {
          unsigned v = get16(row + 2 * i);
          if (v == trans->gray) put16(row + 2 * i, bg->gray);
          else if (gamma_16) put16(row + 2 * i, lookup16(gamma_16, shift, v));
        }
      }
      return;
    case PNG_COLOR_TYPE_RGB:
      if (depth == 8) {
        for (png_uint_32 i = 0; i < width; ++i) {
          png_bytep p = row + 3 * i;
          // All three components must match, and they are compared before any of them is
          // corrected.
          if (p[0] == trans->red && p[1] == trans->green && p[2] == trans->blue) {
            p[0] = (png_byte)bg->red, p[1] = (png_byte)bg->green, p[2] = (png_byte)bg->blue;
          } else if (gamma_table) {
            p[0] = gamma_table[p[0]], p[1] = gamma_table[p[1]], p[2] = gamma_table[p[2]];
          }
        }
      } else {
        for (png_uint_32 i = 0; i < width; ++i) {
          png_bytep p = row + 6 * i;
          unsigned r = get16(p), g = get16(p + 2), b = get16(p + 4);
          if (r == trans->red && g == trans->green && b == trans->blue) {
            put16(p, bg->red), put16(p + 2, bg->green), put16(p + 4, bg->blue);
          } else if (gamma_16) {
            put16(p, lookup16(gamma_16, shift, r));
            put16(p + 2, lookup16(gamma_16, shift, g));
            put16(p + 4, lookup16(gamma_16, shift, b));
          }
        }
      }
      return;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: {
      int colours = ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA ? 3 : 1;
      // For gray, just the first slot is used, so the loops below can treat both layouts alike.
      png_uint_16 bgc[3] = {colours == 3 ? bg->red : bg->gray, bg->green, bg->blue};
      png_uint_16 linc[3] = {colours == 3 ? lin->red : lin->gray, lin->green, lin->blue};
      if (colours == 3 && !(gamma_to_1 || gamma_16_to_1)) {
        /* without tables the partner of a partly transparent pixel is the background itself */
        linc[0] = bg->red, linc[1] = bg->green, linc[2] = bg->blue;
      }
      if (depth == 8) {
        // The linear route needs all three tables; if one is absent, samples are blended as they
        // stand.
        int tables = gamma_to_1 && gamma_from_1 && gamma_table;
        size_t in_pixel = (size_t)colours + 1;
        for (png_uint_32 i = 0; i < width; ++i) {
          png_byte src[4];
          // Output is packed into the same row, 4 bytes in and 3 out for RGBA, so it never reaches
          // pixels still to be read. The copy keeps the current pixel whole while its own bytes
          // are overwritten.
          memcpy(src, row + i * in_pixel, in_pixel);
          png_byte a = src[colours];
          png_bytep dp = row + i * (size_t)colours;
          for (int c = 0; c < colours; ++c) {
            png_byte v = src[c];
            if (a == 0xff) dp[c] = tables ? gamma_table[v] : v;
            else if (a == 0) dp[c] = (png_byte)bgc[c];
            else if (tables) dp[c] = gamma_from_1[composite8(gamma_to_1[v], a, linc[c] & 0xff)];
            else dp[c] = composite8(v, a, linc[c] & 0xff);
          }
        }
      } else {
        int tables = gamma_16_to_1 && gamma_16_from_1 && gamma_16;
        size_t in_pixel = 2 * ((size_t)colours + 1);
        for (png_uint_32 i = 0; i < width; ++i) {
          png_byte src[8];
          memcpy(src, row + i * in_pixel, in_pixel);
          unsigned a = get16(src + 2 * colours);
          png_bytep dp = row + i * 2 * (size_t)colours;
          for (int c = 0; c < colours; ++c) {
            unsigned v = get16(src + 2 * c);
            unsigned out;
            // Fully opaque and fully transparent pixels skip the linear route, which avoids its
            // extra rounding.
            if (a == 0xffff) out = tables ? lookup16(gamma_16, shift, v) : v;
            else if (a == 0) out = bgc[c];
            else if (tables)
              out = lookup16(gamma_16_from_1, shift, composite16(lookup16(gamma_16_to_1, shift, v), a, linc[c]));
            else out = composite16(v, a, linc[c]);
            put16(dp + 2 * c, out);
          }
        }
      }
      // The row description has to follow the new layout for later steps: ten 8-bit RGBA pixels go
      // from 40 bytes to 30.
      ri->color_type = (png_byte)(ri->color_type & ~PNG_COLOR_MASK_ALPHA);
      ri->channels = (png_byte)(ri->channels - 1);
      ri->pixel_depth = (png_byte)(ri->channels * ri->bit_depth);
      ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
      return;
    }
    default: return;
  }
}

// Converts in place and returns 1 if it met a pixel that was not already gray, else 0. Rows
// without colour, or of a depth other than 8 or 16, are left alone.
int png_do_rgb_to_gray(png_structp png_ptr, png_row_infop ri, png_bytep row) {
  if (!(ri->color_type & PNG_COLOR_MASK_COLOR)) return 0;
  if (ri->bit_depth != 8 && ri->bit_depth != 16) return 0;
  png_uint_32 rc = png_ptr->gray_red_coeff, gc = png_ptr->gray_green_coeff, bc = png_ptr->gray_blue_coeff;
  int alpha = (ri->color_type & PNG_COLOR_MASK_ALPHA) != 0;
  int nongray = 0;
  size_t in_ch = alpha ? 4 : 3, out_ch = alpha ? 2 : 1;
  if (ri->bit_depth == 8) {
    png_bytep to1 = png_ptr->gamma_to_1, from1 = png_ptr->gamma_from_1;
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep sp = row + i * in_ch;
      // The whole pixel is read before the output is written, because the shorter output overlaps
      // it at the start of the row.
      png_byte r = sp[0], g = sp[1], b = sp[2], a = alpha ? sp[3] : 0;
      png_byte out;
      if (to1 && from1) {
        png_byte lr = to1[r], lg = to1[g], lb = to1[b];
        if (!alpha && lr == lg && lg == lb) {
          out = b;
        } else {
          if (r != g || g != b) nongray = 1;
          // The weighting is done on linear values and the result taken back to the screen. Since
          // the weights add up to 32768, three equal values L give exactly L.
          out = from1[(rc * lr + gc * lg + bc * lb) >> 15];
        }
      } else if (r == g && g == b) {
        out = r;
      } else {
        nongray = 1;
        // Without tables the encoded samples are weighted directly. With the default weights, pure
        // red 255 gives 6968 * 255 >> 15 = 54.
        out = (png_byte)((rc * r + gc * g + bc * b) >> 15);
      }
      png_bytep dp = row + i * out_ch;
      dp[0] = out;
      if (alpha) dp[1] = a;
    }
  } else {
    png_uint_16pp to1 = png_ptr->gamma_16_to_1, from1 = png_ptr->gamma_16_from_1;
    int shift = png_ptr->gamma_shift;
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep sp = row + 2 * i * in_ch;
      unsigned r = get16(sp), g = get16(sp + 2), b = get16(sp + 4), a = alpha ? get16(sp + 6) : 0;
      unsigned out;
      // Equal components need no weighting and pass through as they are.
      if (r == g && g == b) {
        out = r;
      } else {
        nongray = 1;
        if (to1 && from1) {
          png_uint_32 y =
              (rc * lookup16(to1, shift, r) + gc * lookup16(to1, shift, g) + bc * lookup16(to1, shift, b)) >> 15;
          out = lookup16(from1, shift, y > 65535 ? 65535 : y);
        } else {
          // The weighted sum is at most 32768 * 65535, which fits 32 bits.
          out = (rc * r + gc * g + bc * b) >> 15;
        }
      }
      png_bytep dp = row + 2 * i * out_ch;
      put16(dp, out);
      if (alpha) put16(dp + 2, a);
    }
  }
  // Clearing the colour bit turns RGB into gray and RGBA into gray with alpha; both lose two
  // channels, and the sizes below follow from that.
  ri->color_type = (png_byte)(ri->color_type & ~PNG_COLOR_MASK_COLOR);
  ri->channels = (png_byte)(ri->channels - 2);
  ri->pixel_depth = (png_byte)(ri->channels * ri->bit_depth);
  ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
  return nongray;
}
