/* Read transformations: the requests, the row pipeline in its fixed order, the row routines (several shared
 * with the writer), the info update, and palette reduction for dithering. */
#include <stdio.h>
#include <stdlib.h>

#include "ni_internal.h"

// Collects the caller's read requests as bits and settings in the png struct, then applies them to
// a row in place. The png_set_ functions must come before row reading is set up; most of them
// check this through ni_check_request. png_do_read_transformations walks the bits in one fixed
// order, and the row routines it calls both change the bytes and update the png_row_info that
// tells the next routine what it receives. transformed_layout repeats those steps on the
// description alone for png_read_transform_info, so a layout change in a row routine must be
// matched there. png_set_dither does its costly work at request time and leaves lookup tables for
// the row step.
enum { LOOKUP_BITS = 5, LOOKUP_SIZE = 1 << (3 * LOOKUP_BITS), MAX_DISTANCE = 768, DISTANCE_STEP = 96 };

/* For every byte value, the byte with its 1-, 2- or 4-bit pixels in reverse order. */
struct SwapTables {
  // For example one[0x01] is 0x80, two[0x1b] is 0xe4 (pixels 0,1,2,3 become 3,2,1,0) and
  // four[0x12] is 0x21.
  png_byte one[256], two[256], four[256];
  constexpr SwapTables() : one(), two(), four() {
    for (int v = 0; v < 256; ++v) {
      int r1 = 0, r2 = 0;
      for (int b = 0; b < 8; ++b)
        if (v & (1 << b)) r1 |= 0x80 >> b;
      // The pixel at bits 2f and 2f+1 moves to the mirrored place: f = 0 goes to bits 6 and 7, f =
      // 3 goes to bits 0 and 1.
      for (int f = 0; f < 4; ++f) r2 |= ((v >> (2 * f)) & 3) << (6 - 2 * f);
      one[v] = (png_byte)r1;
      two[v] = (png_byte)r2;
      four[v] = (png_byte)(((v & 0x0f) << 4) | (v >> 4));
    }
  }
};
// Built at compile time, so png_do_packswap needs no set-up call before it uses the tables.
static constexpr SwapTables swap_tables;

// Only the read side is limited: once FL_ROW_INIT is set a new request is an error, because the
// rows are already being handled under the earlier requests. A writer passes this check at any
// point.
void ni_check_request(png_structp png_ptr) {
  if (png_ptr->codec_kind == NI_CODEC_READ && (png_ptr->flags & FL_ROW_INIT))
    png_error(png_ptr, "Transformation requested after row reading was set up");
}

/* Requests */

void png_set_bgr(png_structp png_ptr) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  png_ptr->transformations |= TR_BGR;
}

void png_set_swap(png_structp png_ptr) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  // Byte order only matters for two-byte samples, so the request is dropped at other depths. The
  // depth tested is the one known now, which means the header must have been read or set first.
  if (png_ptr->bit_depth == 16) png_ptr->transformations |= TR_SWAP_BYTES;
}

void png_set_packing(png_structp png_ptr) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  if (png_ptr->bit_depth < 8) {
    png_ptr->transformations |= TR_PACK;
    // Tells the rest of the codec that the caller's side holds one byte per sample, while
    // bit_depth keeps the depth of the file.
    png_ptr->caller_bit_depth = 8;
  }
}

void png_set_packswap(png_structp png_ptr) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  if (png_ptr->bit_depth < 8) png_ptr->transformations |= TR_PACKSWAP;
}

void png_set_shift(png_structp png_ptr, png_color_8p true_bits) {
  if (!png_ptr || !true_bits) return;
  ni_check_request(png_ptr);
  png_ptr->transformations |= TR_SHIFT;
  // The structure is copied, so the caller may discard its own afterwards.
  png_ptr->shift = *true_bits;
}

// Returns how many times the caller must go through the image: seven for an interlaced one,
// otherwise one, which is also the answer for a null pointer.
int png_set_interlace_handling(png_structp png_ptr) {
  if (png_ptr && png_ptr->interlace_method) {
    png_ptr->transformations |= TR_INTERLACE;
    return 7;
  }
  return 1;
}

void png_set_filler(png_structp png_ptr, png_uint_32 filler, int filler_loc) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  png_ptr->transformations |= TR_FILLER;
  // Only the low byte of the filler is kept. png_do_read_filler repeats it in both halves of a
  // 16-bit sample.
  png_ptr->filler = (png_uint_16)(filler & 0xff);
  // Both outcomes write the flag, so a later call can move the filler back to the front.
  if (filler_loc == PNG_FILLER_AFTER) png_ptr->flags |= FL_FILLER_AFTER;
  else png_ptr->flags &= ~FL_FILLER_AFTER;
  // The caller's pixels gain one channel: RGB goes from 3 to 4 and gray from 1 to 2. Gray below 8
  // bits is not counted, as a filler byte cannot sit between packed pixels.
  if (png_ptr->color_type == PNG_COLOR_TYPE_RGB) png_ptr->caller_channels = 4;
  else if (png_ptr->color_type == PNG_COLOR_TYPE_GRAY && png_ptr->bit_depth >= 8) png_ptr->caller_channels = 2;
}

// Uses the same row step as png_set_filler. The extra bit only makes png_read_transform_info
// announce the added channel as alpha.
void png_set_add_alpha(png_structp png_ptr, png_uint_32 filler, int filler_loc) {
  if (!png_ptr) return;
  png_set_filler(png_ptr, filler, filler_loc);
  png_ptr->transformations |= TR_ADD_ALPHA;
}

// Generates the requests that need nothing more than setting bits. Each one ignores a null pointer
// and obeys the row set-up check.
#define SIMPLE_REQUEST(fn, bit)        \
  void fn(png_structp png_ptr) {       \
    if (!png_ptr) return;              \
    ni_check_request(png_ptr);         \
    png_ptr->transformations |= (bit); \
  }
// Among the expand requests, TR_EXPAND alone widens palette and low-depth gray rows without
// creating alpha; TR_EXPAND_TRNS also turns transparency data into an alpha channel.
SIMPLE_REQUEST(png_set_swap_alpha, TR_SWAP_ALPHA)
SIMPLE_REQUEST(png_set_invert_alpha, TR_INVERT_ALPHA)
SIMPLE_REQUEST(png_set_invert_mono, TR_INVERT_MONO)
SIMPLE_REQUEST(png_set_strip_16, TR_STRIP_16)
SIMPLE_REQUEST(png_set_expand, TR_EXPAND | TR_EXPAND_TRNS)
SIMPLE_REQUEST(png_set_palette_to_rgb, TR_EXPAND | TR_EXPAND_TRNS)
SIMPLE_REQUEST(png_set_expand_gray_1_2_4_to_8, TR_EXPAND)
SIMPLE_REQUEST(png_set_gray_1_2_4_to_8, TR_EXPAND | TR_EXPAND_TRNS)
SIMPLE_REQUEST(png_set_tRNS_to_alpha, TR_EXPAND | TR_EXPAND_TRNS)
SIMPLE_REQUEST(png_set_gray_to_rgb, TR_GRAY_TO_RGB)
#undef SIMPLE_REQUEST

void png_set_strip_alpha(png_structp png_ptr) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  // This request lives in flags, not in transformations, because the same bit is handed on to
  // png_do_strip_filler as an argument.
  png_ptr->flags |= FL_STRIP_ALPHA;
}

// A depth or channel count of 0 means that the callback leaves that property alone. Both values
// are narrowed to a byte.
void png_set_user_transform_info(png_structp png_ptr, png_voidp ptr, int depth, int channels) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  png_ptr->user_transform_ptr = ptr;
  png_ptr->user_transform_depth = (png_byte)depth;
  png_ptr->user_transform_channels = (png_byte)channels;
}

png_voidp png_get_user_transform_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->user_transform_ptr : NULL; }

void png_set_read_user_transform_fn(png_structp png_ptr, png_user_transform_fn fn) {
  if (!png_ptr) return;
  ni_check_request(png_ptr);
  png_ptr->transformations |= TR_USER_TRANSFORM;
  // The function may be null: the pipeline then skips the call but still applies the depth and
  // channels given through png_set_user_transform_info.
  png_ptr->read_user_transform_fn = fn;
}

// Sets the two CRC policies independently, and NO_CHANGE leaves a policy as it was. There is no
// row set-up check here, so the policy can be changed in the middle of a read.
void png_set_crc_action(png_structp png_ptr, int crit_action, int ancil_action) {
  if (!png_ptr) return;
  switch (crit_action) {
    case PNG_CRC_NO_CHANGE: break;
    case PNG_CRC_WARN_USE:
      png_ptr->flags &= ~FL_CRC_CRITICAL_MASK;
      png_ptr->flags |= FL_CRC_CRITICAL_USE;
      break;
    case PNG_CRC_QUIET_USE: png_ptr->flags |= FL_CRC_CRITICAL_MASK; break;
    // Critical data cannot be skipped, so this choice warns and then falls back to the default,
    // with both critical flags cleared.
    case PNG_CRC_WARN_DISCARD: png_warning(png_ptr, "Can't discard critical data on CRC error.");
    /* fall through */
    default: png_ptr->flags &= ~FL_CRC_CRITICAL_MASK; break;
  }
  switch (ancil_action) {
    case PNG_CRC_NO_CHANGE: break;
    case PNG_CRC_ERROR_QUIT:
      png_ptr->flags &= ~FL_CRC_ANCILLARY_MASK;
      // The defaults of the two groups differ: for ancillary chunks cleared flags do not mean
      // quitting, so quitting needs the NOWARN bit on its own, without the USE bit.
      png_ptr->flags |= FL_CRC_ANCILLARY_NOWARN;
      break;
    case PNG_CRC_WARN_USE:
      png_ptr->flags &= ~FL_CRC_ANCILLARY_MASK;
      png_ptr->flags |= FL_CRC_ANCILLARY_USE;
      break;
    case PNG_CRC_QUIET_USE: png_ptr->flags |= FL_CRC_ANCILLARY_MASK; break;
    default: png_ptr->flags &= ~FL_CRC_ANCILLARY_MASK; break;
  }
}

// The step is 255 divided by the highest index, so the ramp always ends at white: at 2 bits the
// entries are 0, 85, 170 and 255. The caller's array must hold 2 to the power bit_depth entries;
// an unsupported depth leaves it untouched.
void png_build_grayscale_palette(int bit_depth, png_colorp palette) {
  int num, step;
  if (!palette) return;
  switch (bit_depth) {
    case 1: num = 2, step = 0xff; break;
    case 2: num = 4, step = 0x55; break;
    case 4: num = 16, step = 0x11; break;
    case 8: num = 256, step = 1; break;
    default: return;
  }
  for (int i = 0; i < num; ++i) palette[i].red = palette[i].green = palette[i].blue = (png_byte)(i * step);
}

/* Palette reduction */

static int colour_distance(const png_color &a, const png_color &b) {
  // The sum of the three channel differences, from 0 to 765, which is why a table indexed up to
  // MAX_DISTANCE has a slot for every result.
  return abs(a.red - b.red) + abs(a.green - b.green) + abs(a.blue - b.blue);
}

// One candidate pair for merging, chained to the other pairs at the same distance. Bytes are
// enough for the two positions because a palette has at most 256 entries.
typedef struct dsort {
  struct dsort *next;
  png_byte left, right;
} dsort;

/* Merges colours closer than a growing threshold until only maximum_colors remain (no histogram given). */
static int reduce_by_distance(png_structp png_ptr, png_colorp palette, int num_palette, int maximum_colors,
                              int full_dither) {
  png_bytep index_to_palette = (png_bytep)png_malloc(png_ptr, (png_uint_32)num_palette);
  png_ptr->index_to_palette = index_to_palette;
  png_bytep palette_to_index = (png_bytep)png_malloc(png_ptr, (png_uint_32)num_palette);
  png_ptr->palette_to_index = palette_to_index;
  // Two tables that start as the identity and are kept inverse to each other: one gives the slot a
  // colour now occupies, the other the colour that occupies a slot.
  for (int i = 0; i < num_palette; ++i) index_to_palette[i] = palette_to_index[i] = (png_byte)i;
  dsort **hash = (dsort **)png_malloc(png_ptr, (MAX_DISTANCE + 1) * sizeof(dsort *));
  memset(hash, 0, (MAX_DISTANCE + 1) * sizeof(dsort *));
  int num_new = num_palette;
  int max_d = DISTANCE_STEP;
  int failures = 0;
  while (num_new > maximum_colors && max_d <= MAX_DISTANCE + DISTANCE_STEP) {
    int gathered = 0, failed = 0;
    for (int i = 0; i < num_new - 1 && !failed; ++i) {
      for (int j = i + 1; j < num_new; ++j) {
        int d = colour_distance(palette[i], palette[j]);
        if (d > max_d) continue;
        // Running out of memory is tolerated here: the round is abandoned and counted, not turned
        // into an error.
        dsort *t = (dsort *)png_malloc_warn(png_ptr, sizeof(dsort));
        if (!t) {
          failed = 1;
          break;
        }
        // The distance itself is the list index, so walking the lists upwards visits the closest
        // pairs first without sorting.
        t->next = hash[d];
        t->left = (png_byte)i;
        t->right = (png_byte)j;
        hash[d] = t;
        gathered = 1;
      }
      if (!gathered) break;
    }
    if (failed && ++failures > 2) {
      /* memory keeps failing: stop reducing rather than loop forever */
      max_d = MAX_DISTANCE + 2 * DISTANCE_STEP;
    }
    // A round cut short by failed memory merges nothing, since its list of pairs would be
    // incomplete. Its nodes are still freed below.
    if (gathered && !failed) {
      for (int d = 0; d <= max_d && num_new > maximum_colors; ++d) {
        for (dsort *p = hash[d]; p && num_new > maximum_colors; p = p->next) {
          // A slot at or beyond num_new means that the colour was already removed in this round,
          // so the pair no longer holds.
          if (index_to_palette[p->left] >= num_new || index_to_palette[p->right] >= num_new) continue;
          int next_j, next_i;
          // The parity of the live count picks the colour to drop, so removals alternate between
          // the two sides of the pairs.
          if (num_new & 1) {
            next_j = p->left;
            next_i = p->right;
          } else {
            next_j = p->right;
            next_i = p->left;
          }
          // The last live colour fills the hole left by the dropped one, which keeps the live
          // colours in slots 0 to num_new - 1. With six colours and slot 4 dropped, slot 5 is
          // copied to slot 4 and five remain.
          num_new--;
          palette[index_to_palette[next_j]] = palette[num_new];
          if (!full_dither) {
            // Must run before the two tables change, as it needs the old slots. The order of the
            // two tests matters too: users of the dropped slot go to the survivor first, and then
            // whatever points at the last slot follows it into the hole. If the survivor was
            // itself in the last slot, both tests apply in turn and the result is still right.
            for (int k = 0; k < num_palette; ++k) {
              if (png_ptr->dither_map[k] == index_to_palette[next_j]) png_ptr->dither_map[k] = index_to_palette[next_i];
              if (png_ptr->dither_map[k] == num_new) png_ptr->dither_map[k] = index_to_palette[next_j];
            }
          }
          // Records the swap in both directions: the colour from the last slot takes the hole, and
          // the dropped colour is parked in the last slot, outside the live range.
          index_to_palette[palette_to_index[num_new]] = index_to_palette[next_j];
          palette_to_index[index_to_palette[next_j]] = palette_to_index[num_new];
          index_to_palette[next_j] = (png_byte)num_new;
          palette_to_index[num_new] = (png_byte)next_j;
        }
      }
    }
    // The pairs describe the palette as it was before this round's merges, so all of them are
    // freed and the next round gathers anew.
    for (int d = 0; d <= MAX_DISTANCE; ++d) {
      dsort *p = hash[d];
      while (p) {
        dsort *next = p->next;
        png_free(png_ptr, p);
        p = next;
      }
      hash[d] = NULL;
    }
    max_d += DISTANCE_STEP;
  }
  png_free(png_ptr, hash);
  png_free(png_ptr, palette_to_index);
  png_free(png_ptr, index_to_palette);
  // The struct held these pointers while the work was running; clearing them leaves no reference
  // to freed memory.
  png_ptr->palette_to_index = png_ptr->index_to_palette = NULL;
  return num_new;
}

// Prepares reduction to a palette. Without full_dither only a 256-entry index map is made, for
// rows that are already palette indexes; with it a table from RGB to index is built. A palette
// above maximum_colors is reduced first, by use count if there is a histogram and by colour
// distance if not, and the caller's array is rewritten in place.
void png_set_dither(png_structp png_ptr, png_colorp palette, int num_palette, int maximum_colors,
                    png_uint_16p histogram, int full_dither) {
  if (!png_ptr || !palette || num_palette <= 0 || num_palette > 256 || maximum_colors <= 0) return;
  ni_check_request(png_ptr);
  png_ptr->transformations |= TR_DITHER;
  if (!full_dither) {
    png_free(png_ptr, png_ptr->dither_map);
    /* every byte value has an entry, so indexes beyond the palette still map inside it */
    png_ptr->dither_map = (png_bytep)png_malloc(png_ptr, 256);
    for (int i = 0; i < 256; ++i) png_ptr->dither_map[i] = (png_byte)(i < num_palette ? i : 0);
    png_ptr->dither_map_count = (png_uint_16)num_palette;
  }
  if (num_palette > maximum_colors) {
    if (histogram) {
      png_bytep sort = (png_bytep)png_malloc(png_ptr, (png_uint_32)num_palette);
      png_ptr->dither_sort = sort;
      for (int i = 0; i < num_palette; ++i) sort[i] = (png_byte)i;
      // A bubble sort by falling use count, stopped early: each pass sinks the least used
      // remaining entry to position i, so only the split at maximum_colors is settled, not the
      // order before it. Counts 5, 1, 9, 3 with a limit of 2 give the order 2, 0, 3, 1.
      for (int i = num_palette - 1; i >= maximum_colors; --i) {
        int done = 1;
        for (int j = 0; j < i; ++j)
          if (histogram[sort[j]] < histogram[sort[j + 1]]) {
            png_byte t = sort[j];
            sort[j] = sort[j + 1];
            sort[j + 1] = t;
            done = 0;
          }
        if (done) break;
      }
      int j = num_palette;
      for (int i = 0; i < maximum_colors; ++i) {
        if (sort[i] < maximum_colors) continue;
        do j--;
        while (sort[j] >= maximum_colors);
        if (full_dither) {
          palette[i] = palette[j];
        } else {
          png_color t = palette[i];
          palette[i] = palette[j];
          palette[j] = t;
          png_ptr->dither_map[j] = (png_byte)i;
          png_ptr->dither_map[i] = (png_byte)j;
        }
      }
      if (!full_dither) {
        for (int i = 0; i < num_palette; ++i) {
          // Entries already below the limit stay. The others are matched to the nearest colour
          // below the limit, and the strict comparison gives a tie to the lower index.
          if (png_ptr->dither_map[i] < maximum_colors) continue;
          int target = png_ptr->dither_map[i];
          int best = 0, min_d = colour_distance(palette[target], palette[0]);
          for (int k = 1; k < maximum_colors; ++k) {
            int d = colour_distance(palette[target], palette[k]);
            if (d < min_d) {
              min_d = d;
              best = k;
            }
          }
          png_ptr->dither_map[i] = (png_byte)best;
        }
      }
      png_free(png_ptr, sort);
      png_ptr->dither_sort = NULL;
    } else {
      reduce_by_distance(png_ptr, palette, num_palette, maximum_colors, full_dither);
    }
    num_palette = maximum_colors;
  }
  // The pointer is stored, not a copy, so the caller's array must stay valid for as long as the
  // struct refers to it.
  if (!png_ptr->palette) png_ptr->palette = palette;
  png_ptr->palette_count = (png_uint_16)num_palette;
  if (full_dither) {
    png_free(png_ptr, png_ptr->colour_lookup);
    // One byte for each colour at 5 bits per channel, 32768 in all. Any table from an earlier call
    // has just been freed.
    png_ptr->colour_lookup = (png_bytep)png_malloc(png_ptr, LOOKUP_SIZE);
    memset(png_ptr->colour_lookup, 0, LOOKUP_SIZE);
    png_bytep distance = (png_bytep)png_malloc(png_ptr, LOOKUP_SIZE);
    // 255 is above any distance computed below, whose maximum is 4 * 31 = 124, so the first
    // palette colour claims every cell and the values fit in a byte.
    memset(distance, 0xff, LOOKUP_SIZE);
    for (int i = 0; i < num_palette; ++i) {
      int r = palette[i].red >> 3, g = palette[i].green >> 3, b = palette[i].blue >> 3;
      for (int ir = 0; ir < 32; ++ir) {
        int dr = abs(ir - r);
        for (int ig = 0; ig < 32; ++ig) {
          int dg = abs(ig - g);
          for (int ib = 0; ib < 32; ++ib) {
            int db = abs(ib - b);
            int dmax = dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
            // Adding the largest channel difference again penalises a big error in one channel
            // more than the same total spread over three: differences 6, 0, 0 score 12, while 2,
            // 2, 2 score 8.
            int d = dr + dg + db + dmax;
            // Red, green and blue take 5 bits each from the top down. png_do_dither has to build
            // its index in exactly this way.
            int idx = (ir << 10) | (ig << 5) | ib;
            if (d < distance[idx]) {
              distance[idx] = (png_byte)d;
              png_ptr->colour_lookup[idx] = (png_byte)i;
            }
          }
        }
      }
    }
    png_free(png_ptr, distance);
  }
}

/* Row routines */

static void set_rowbytes(png_row_infop ri) {
  // Must be called after every change of bit_depth or channels, since later steps and the row's
  // consumer rely on these derived sizes.
  ri->pixel_depth = (png_byte)(ri->bit_depth * ri->channels);
  ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
}

/* Unpacks 1-, 2- and 4-bit samples into one byte each, from the last pixel back; scale 1 keeps the value. */
static void unpack_samples(png_row_infop ri, png_bytep row, int scale) {
  int depth = ri->bit_depth;
  int per_byte = 8 / depth;
  unsigned mask = (1u << depth) - 1;
  png_uint_32 width = ri->width;
  // Going backwards makes the in-place widening work: byte i is never before the packed byte it
  // comes from, so no unread pixel is overwritten. The buffer must already have room for width
  // bytes.
  for (png_uint_32 i = width; i-- > 0;) {
    // The first pixel sits in the highest bits. At 2 bits, pixel 5 is in byte 1 with shift (4 - 1
    // - 1) * 2 = 4.
    int shift = (per_byte - 1 - (int)(i % (png_uint_32)per_byte)) * depth;
    row[i] = (png_byte)(((row[i / (png_uint_32)per_byte] >> shift) & mask) * (unsigned)scale);
  }
  ri->bit_depth = 8;
  set_rowbytes(ri);
}

void png_do_unpack(png_row_infop ri, png_bytep row) {
  if (ri->bit_depth >= 8) return;
  if (ri->channels != 1) return;
  unpack_samples(ri, row, 1);
}

void png_do_expand_palette(png_row_infop ri, png_bytep row, png_colorp palette, png_bytep trans, int num_trans) {
  if (ri->color_type != PNG_COLOR_TYPE_PALETTE || !palette) return;
  // Brings packed indexes to one byte each without scaling, because they are positions in the
  // palette and not intensities.
  if (ri->bit_depth < 8) unpack_samples(ri, row, 1);
  if (ri->bit_depth != 8) return;
  png_uint_32 width = ri->width;
  if (num_trans > 0 && trans) {
    // Runs from the last pixel because each index grows to four bytes; the index is read before
    // its own place is written.
    for (png_uint_32 i = width; i-- > 0;) {
      int idx = row[i];
      png_bytep dp = row + 4 * (size_t)i;
      // The transparency list may be shorter than the palette; indexes beyond it are fully opaque.
      dp[3] = idx < num_trans ? trans[idx] : 0xff;
      dp[2] = palette[idx].blue;
      dp[1] = palette[idx].green;
      dp[0] = palette[idx].red;
    }
    ri->color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    ri->channels = 4;
  } else {
    for (png_uint_32 i = width; i-- > 0;) {
      int idx = row[i];
      png_bytep dp = row + 3 * (size_t)i;
      dp[2] = palette[idx].blue;
      dp[1] = palette[idx].green;
      dp[0] = palette[idx].red;
    }
    ri->color_type = PNG_COLOR_TYPE_RGB;
    ri->channels = 3;
  }
  set_rowbytes(ri);
}

void png_do_expand(png_row_infop ri, png_bytep row, png_color_16p trans) {
  png_uint_32 width = ri->width;
  if (ri->color_type == PNG_COLOR_TYPE_GRAY) {
    png_uint_16 gray = trans ? trans->gray : 0;
    if (ri->bit_depth < 8) {
      // Indexed by depth: 255 divided by the largest sample, so full scale becomes 255. The zeros
      // are depths that do not occur here.
      static const int scale[5] = {0, 255, 85, 0, 17};
      int depth = ri->bit_depth;
      // The transparent gray is scaled like the samples, or it would never match them: at 4 bits a
      // key of 5 becomes 85, as does a sample of 5.
      gray = (png_uint_16)((gray & ((1u << depth) - 1)) * (unsigned)scale[depth]);
      unpack_samples(ri, row, scale[depth]);
    }
    // Without a transparent colour the widening above is all that is needed, and unpack_samples
    // has already updated the row description.
    if (!trans) return;
    if (ri->bit_depth == 8) {
      for (png_uint_32 i = width; i-- > 0;) {
        png_byte v = row[i];
        row[2 * (size_t)i + 1] = v == (gray & 0xff) ? 0 : 0xff;
        row[2 * (size_t)i] = v;
      }
    } else if (ri->bit_depth == 16) {
      png_byte hi = (png_byte)(gray >> 8), lo = (png_byte)gray;
      for (png_uint_32 i = width; i-- > 0;) {
        png_byte a = row[2 * (size_t)i], b = row[2 * (size_t)i + 1];
        png_bytep dp = row + 4 * (size_t)i;
        // Both bytes must match. A sample that shares only its high byte with the key stays
        // opaque, so this test has to come before any reduction to 8 bits.
        png_byte alpha = (a == hi && b == lo) ? 0 : 0xff;
        dp[3] = dp[2] = alpha;
        dp[1] = b;
        dp[0] = a;
      }
    }
    ri->color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    ri->channels = 2;
    set_rowbytes(ri);
  } else if (ri->color_type == PNG_COLOR_TYPE_RGB && trans) {
    if (ri->bit_depth == 8) {
      png_byte r = (png_byte)trans->red, g = (png_byte)trans->green, b = (png_byte)trans->blue;
      for (png_uint_32 i = width; i-- > 0;) {
        png_bytep sp = row + 3 * (size_t)i;
        png_byte sr = sp[0], sg = sp[1], sb = sp[2];
        png_bytep dp = row + 4 * (size_t)i;
        dp[3] = (sr == r && sg == g && sb == b) ? 0 : 0xff;
        dp[2] = sb;
        dp[1] = sg;
        dp[0] = sr;
      }
    } else if (ri->bit_depth == 16) {
      // The key is laid out high byte first like the row, so one six-byte comparison covers all
      // three channels.
      png_byte t[6] = {(png_byte)(trans->red >> 8), (png_byte)trans->red,         (png_byte)(trans->green >> 8),
                       (png_byte)trans->green,      (png_byte)(trans->blue >> 8), (png_byte)trans->blue};
      for (png_uint_32 i = width; i-- > 0;) {
        png_byte s[6];
        // The pixel is copied out first because its eight-byte destination can overlap the six
        // bytes being read.
        memcpy(s, row + 6 * (size_t)i, 6);
        png_bytep dp = row + 8 * (size_t)i;
        png_byte alpha = memcmp(s, t, 6) == 0 ? 0 : 0xff;
        memcpy(dp, s, 6);
        dp[6] = dp[7] = alpha;
      }
    }
    ri->color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    ri->channels = 4;
    set_rowbytes(ri);
  }
}

void png_do_strip_filler(png_row_infop ri, png_bytep row, png_uint_32 flags) {
  int strip_alpha = (flags & FL_STRIP_ALPHA) != 0;
  int after = (flags & FL_FILLER_AFTER) != 0;
  // An extra channel is recognised by a channel count one above what the colour type implies,
  // which is how a filler shows up. Real alpha is removed only when FL_STRIP_ALPHA is given.
  int applies = (ri->channels == 4 && (ri->color_type == PNG_COLOR_TYPE_RGB ||
                                       (ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA && strip_alpha))) ||
                (ri->channels == 2 && (ri->color_type == PNG_COLOR_TYPE_GRAY ||
                                       (ri->color_type == PNG_COLOR_TYPE_GRAY_ALPHA && strip_alpha)));
  if (applies && (ri->bit_depth == 8 || ri->bit_depth == 16)) {
    size_t sample = ri->bit_depth / 8;
    size_t in_pixel = sample * ri->channels, out_pixel = in_pixel - sample;
    size_t skip = after ? 0 : sample;
    // Shrinking runs forwards, since the destination never passes the source. The two can overlap
    // within a pixel, hence memmove: for 8-bit RGBA, pixel 1 moves from bytes 4-6 to 3-5.
    for (png_uint_32 i = 0; i < ri->width; ++i) memmove(row + i * out_pixel, row + i * in_pixel + skip, out_pixel);
    ri->channels = (png_byte)(ri->channels - 1);
    set_rowbytes(ri);
  }
  if (strip_alpha) ri->color_type = (png_byte)(ri->color_type & ~PNG_COLOR_MASK_ALPHA);
}

void png_do_gray_to_rgb(png_row_infop ri, png_bytep row) {
  // Packed gray is left alone, so low-depth rows must be expanded or unpacked first to become RGB.
  if (ri->bit_depth < 8 || (ri->color_type & PNG_COLOR_MASK_COLOR)) return;
  size_t sample = ri->bit_depth / 8;
  int alpha = (ri->color_type & PNG_COLOR_MASK_ALPHA) != 0;
  size_t in_pixel = sample * (alpha ? 2 : 1), out_pixel = sample * (alpha ? 4 : 3);
  // The row grows, so it is processed from the end, with each pixel saved before it is
  // overwritten. A 16-bit gray and alpha pixel goes from 4 to 8 bytes.
  for (png_uint_32 i = ri->width; i-- > 0;) {
    png_byte s[4];
    memcpy(s, row + i * in_pixel, in_pixel);
    png_bytep dp = row + i * out_pixel;
    for (int c = 0; c < 3; ++c) memcpy(dp + c * sample, s, sample);
    if (alpha) memcpy(dp + 3 * sample, s + sample, sample);
  }
  ri->channels = (png_byte)(ri->channels + 2);
  ri->color_type |= PNG_COLOR_MASK_COLOR;
  set_rowbytes(ri);
}

void png_do_dither(png_row_infop ri, png_bytep row, png_bytep palette_lookup, png_bytep dither_lookup) {
  png_uint_32 width = ri->width;
  if (palette_lookup && ri->bit_depth == 8 &&
      (ri->color_type == PNG_COLOR_TYPE_RGB || ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA)) {
    size_t step = ri->color_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    for (png_uint_32 i = 0; i < width; ++i) {
      png_bytep sp = row + i * step;
      // The same 15-bit index that png_set_dither filled: 200, 100, 50 becomes 25, 12, 6 and so
      // 25990. Alpha, if present, is dropped.
      int idx = ((sp[0] >> 3) << 10) | ((sp[1] >> 3) << 5) | (sp[2] >> 3);
      row[i] = palette_lookup[idx];
    }
    ri->color_type = PNG_COLOR_TYPE_PALETTE;
    ri->channels = 1;
    set_rowbytes(ri);
  } else if (dither_lookup && ri->bit_depth == 8 && ri->color_type == PNG_COLOR_TYPE_PALETTE) {
    /* dither_lookup has 256 entries, so every byte value is a valid index */
    for (png_uint_32 i = 0; i < width; ++i) row[i] = dither_lookup[row[i]];
  }
}

void png_do_invert(png_row_infop ri, png_bytep row) {
  if (ri->color_type == PNG_COLOR_TYPE_GRAY) {
    // Inverting whole bytes is right for every gray depth, as each sample is the complement of
    // itself whatever its width.
    for (png_uint_32 i = 0; i < ri->rowbytes; ++i) row[i] = (png_byte)~row[i];
  } else if (ri->color_type == PNG_COLOR_TYPE_GRAY_ALPHA && ri->bit_depth == 8) {
    // Only the gray byte is inverted; the alpha beside it keeps its meaning.
    for (png_uint_32 i = 0; i < ri->width; ++i) row[2 * i] = (png_byte)~row[2 * i];
  } else if (ri->color_type == PNG_COLOR_TYPE_GRAY_ALPHA && ri->bit_depth == 16) {
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      row[4 * i] = (png_byte)~row[4 * i];
      row[4 * i + 1] = (png_byte)~row[4 * i + 1];
    }
  }
}

void png_do_unshift(png_row_infop ri, png_bytep row, png_color_8p sig_bits) {
  if (ri->color_type == PNG_COLOR_TYPE_PALETTE) return;
  int shift[4], channels = 0;
  int depth = ri->bit_depth;
  if (ri->color_type & PNG_COLOR_MASK_COLOR) {
    // The shift is the number of padding bits under the significant ones: 8-bit samples with 5
    // significant bits move down by 3. The array follows the channel order of the row.
    shift[channels++] = depth - sig_bits->red;
    shift[channels++] = depth - sig_bits->green;
    shift[channels++] = depth - sig_bits->blue;
  } else {
    shift[channels++] = depth - sig_bits->gray;
  }
  if (ri->color_type & PNG_COLOR_MASK_ALPHA) shift[channels++] = depth - sig_bits->alpha;
  int any = 0;
  for (int c = 0; c < channels; ++c) {
    // A significant depth equal to or above the sample depth means no shift for that channel; if
    // this holds for all of them the row is left alone.
    if (shift[c] <= 0) shift[c] = 0;
    else any = 1;
  }
  if (!any) return;
  switch (depth) {
    case 2:
      // The mask clears the bit that slides in from the neighbouring pixel: pixels 2, 3, 0, 1
      // become 1, 1, 0, 0.
      for (png_uint_32 i = 0; i < ri->rowbytes; ++i) row[i] = (png_byte)((row[i] >> 1) & 0x55);
      break;
    case 4: {
      int s = shift[0];
      // Keeps the bits that belong to each nibble after the shift. With s = 1 the mask is 0x77,
      // and 0xa5 becomes 0x52: 10 to 5 and 5 to 2.
      png_byte mask = (png_byte)(((0xf0 >> s) & 0xf0) | (0x0f >> s));
      for (png_uint_32 i = 0; i < ri->rowbytes; ++i) row[i] = (png_byte)((row[i] >> s) & mask);
      break;
    }
    case 8: {
      size_t n = (size_t)ri->width * ri->channels;
      for (size_t i = 0; i < n; ++i) row[i] = (png_byte)(row[i] >> shift[i % (size_t)channels]);
      break;
    }
    case 16: {
      size_t n = (size_t)ri->width * ri->channels;
      for (size_t i = 0; i < n; ++i) {
        unsigned v = ((unsigned)row[2 * i] << 8) | row[2 * i + 1];
        v >>= shift[i % (size_t)channels];
        row[2 * i] = (png_byte)(v >> 8);
        row[2 * i + 1] = (png_byte)v;
      }
      break;
    }
    default: break;
  }
}

void png_do_bgr(png_row_infop ri, png_bytep row) {
  if (!(ri->color_type & PNG_COLOR_MASK_COLOR)) return;
  // The stride comes from the colour type and not from channels, so an RGB row must not carry a
  // filler yet when it gets here.
  size_t pixel = ri->color_type == PNG_COLOR_TYPE_RGB ? 3 : ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 0;
  if (!pixel) return;
  if (ri->bit_depth == 8) {
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep p = row + i * pixel;
      png_byte t = p[0];
      p[0] = p[2];
      p[2] = t;
    }
  } else if (ri->bit_depth == 16) {
    pixel *= 2;
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep p = row + i * pixel;
      png_byte t0 = p[0], t1 = p[1];
      p[0] = p[4];
      p[1] = p[5];
      p[4] = t0;
      p[5] = t1;
    }
  }
}

void png_do_packswap(png_row_infop ri, png_bytep row) {
  const png_byte *table = ri->bit_depth == 1   ? swap_tables.one
                          : ri->bit_depth == 2 ? swap_tables.two
                          : ri->bit_depth == 4 ? swap_tables.four
                                               : NULL;
  if (!table) return;
  // Works on whole bytes, so the unused bits at the end of a row are turned round together with
  // the pixels.
  for (png_uint_32 i = 0; i < ri->rowbytes; ++i) row[i] = table[row[i]];
}

void png_do_read_filler(png_row_infop ri, png_bytep row, png_uint_32 filler, png_uint_32 flags) {
  int after = (flags & FL_FILLER_AFTER) != 0;
  png_byte lo = (png_byte)filler, hi = (png_byte)(filler >> 8);
  size_t colours;
  if (ri->color_type == PNG_COLOR_TYPE_GRAY) colours = 1;
  else if (ri->color_type == PNG_COLOR_TYPE_RGB) colours = 3;
  else return;
  if (ri->bit_depth == 8) {
    size_t in_pixel = colours, out_pixel = colours + 1;
    for (png_uint_32 i = ri->width; i-- > 0;) {
      png_byte s[3];
      memcpy(s, row + i * in_pixel, in_pixel);
      png_bytep dp = row + i * out_pixel;
      if (after) {
        memcpy(dp, s, in_pixel);
        dp[in_pixel] = lo;
      } else {
        dp[0] = lo;
        memcpy(dp + 1, s, in_pixel);
      }
    }
  } else if (ri->bit_depth == 16) {
    /* the 16-bit filler is the stored byte in both halves, so "0xff" means fully opaque at 16 bits too */
    size_t in_pixel = 2 * colours, out_pixel = in_pixel + 2;
    (void)hi;
    for (png_uint_32 i = ri->width; i-- > 0;) {
      png_byte s[6];
      memcpy(s, row + i * in_pixel, in_pixel);
      png_bytep dp = row + i * out_pixel;
      if (after) {
        memcpy(dp, s, in_pixel);
        dp[in_pixel] = dp[in_pixel + 1] = lo;
      } else {
        dp[0] = dp[1] = lo;
        memcpy(dp + 2, s, in_pixel);
      }
    }
  } else {
    return;
  }
  // The colour type stays as it was. A count one higher than the type implies is the mark of a
  // filler.
  ri->channels = (png_byte)(ri->channels + 1);
  set_rowbytes(ri);
}

void png_do_read_invert_alpha(png_row_infop ri, png_bytep row) {
  size_t sample = ri->bit_depth / 8, pixel = ni_alpha_pixel_bytes(ri);
  if (pixel == 0) return;
  for (png_uint_32 i = 0; i < ri->width; ++i) {
    // Points at the last sample of the pixel, so this must run before alpha is moved to the front.
    png_bytep a = row + i * pixel + pixel - sample;
    for (size_t k = 0; k < sample; ++k) a[k] = (png_byte)~a[k];
  }
}

void png_do_read_swap_alpha(png_row_infop ri, png_bytep row) {
  size_t sample = ri->bit_depth / 8, pixel = ni_alpha_pixel_bytes(ri);
  if (pixel == 0) return;
  for (png_uint_32 i = 0; i < ri->width; ++i) {
    png_bytep p = row + i * pixel;
    // Holds alpha, at most two bytes, while the colour samples slide up over its place: RGBA
    // becomes ARGB and gray-alpha becomes alpha-gray.
    png_byte a[2];
    memcpy(a, p + pixel - sample, sample);
    memmove(p + sample, p, pixel - sample);
    memcpy(p, a, sample);
  }
}

void png_do_swap(png_row_infop ri, png_bytep row) {
  if (ri->bit_depth != 16) return;
  size_t n = (size_t)ri->width * ri->channels;
  for (size_t i = 0; i < n; ++i) {
    png_byte t = row[2 * i];
    row[2 * i] = row[2 * i + 1];
    row[2 * i + 1] = t;
  }
}

void png_do_read_intrapixel(png_row_infop ri, png_bytep row) {
  if (!(ri->color_type & PNG_COLOR_MASK_COLOR)) return;
  size_t pixel;
  if (ri->color_type == PNG_COLOR_TYPE_RGB) pixel = 3;
  else if (ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA) pixel = 4;
  else return;
  if (ri->bit_depth == 8) {
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep p = row + i * pixel;
      // Green is added back to red and blue, wrapping at 256: a stored red of 250 with green 10
      // gives 4. Green itself is unchanged, so the order of the two lines is free.
      p[0] = (png_byte)(p[0] + p[1]);
      p[2] = (png_byte)(p[2] + p[1]);
    }
  } else if (ri->bit_depth == 16) {
    pixel *= 2;
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep p = row + i * pixel;
      unsigned g = ((unsigned)p[2] << 8) | p[3];
      // The same sum on full 16-bit values, wrapping at 65536; adding byte by byte would lose the
      // carry.
      unsigned r = ((((unsigned)p[0] << 8) | p[1]) + g) & 0xffff;
      unsigned b = ((((unsigned)p[4] << 8) | p[5]) + g) & 0xffff;
      p[0] = (png_byte)(r >> 8);
      p[1] = (png_byte)r;
      p[4] = (png_byte)(b >> 8);
      p[5] = (png_byte)b;
    }
  }
}

void png_do_chop(png_row_infop ri, png_bytep row) {
  if (ri->bit_depth != 16) return;
  size_t n = (size_t)ri->width * ri->channels;
  // Keeps the high byte and drops the low one without rounding: 0x12ff becomes 0x12.
  for (size_t i = 0; i < n; ++i) row[i] = row[2 * i];
  ri->bit_depth = 8;
  set_rowbytes(ri);
}

/* The row pipeline */

void png_do_read_transformations(png_structp png_ptr) {
  png_row_infop ri = &png_ptr->row_info;
  // The first byte of the buffer is the row's filter type, so pixels start one byte in.
  png_bytep row = png_ptr->row_buffer ? png_ptr->row_buffer + 1 : NULL;
  png_uint_32 tr = png_ptr->transformations;
  if (!png_ptr->row_buffer) {
    char msg[50];
    ni_format_message(msg, sizeof msg, "NULL row buffer for row %ld, pass %d", (long)png_ptr->row_number,
                      png_ptr->pass);
    png_error(png_ptr, msg);
  }
  if (!(png_ptr->flags & FL_ROW_INIT)) png_error(png_ptr, "Uninitialized row");
  if (tr & TR_EXPAND) {
    if (ri->color_type == PNG_COLOR_TYPE_PALETTE) {
      // A transparency count of 0 makes the palette expand to plain RGB.
      png_do_expand_palette(ri, row, png_ptr->palette, png_ptr->transparency,
                            (tr & TR_EXPAND_TRNS) ? png_ptr->transparency_count : 0);
    } else {
      png_do_expand(ri, row,
                    (png_ptr->transparency_count && (tr & TR_EXPAND_TRNS)) ? &png_ptr->transparent_colour : NULL);
    }
  }
  // Runs after expansion, so alpha made from transparency data is removed too. The fixed
  // FL_FILLER_AFTER says that alpha is the last sample here, wherever the caller wants its filler.
  if (png_ptr->flags & FL_STRIP_ALPHA) png_do_strip_filler(ri, row, FL_FILLER_AFTER | FL_STRIP_ALPHA);
  if (tr & TR_RGB_TO_GRAY) {
    // A nonzero result means that a pixel had real colour. The two bits of TR_RGB_TO_GRAY then
    // choose between only recording it, warning and stopping.
    if (png_do_rgb_to_gray(png_ptr, ri, row)) {
      png_ptr->rgb_to_gray_status = 1;
      if ((tr & TR_RGB_TO_GRAY) == TR_RGB_TO_GRAY_WARN) png_warning(png_ptr, "png_do_rgb_to_gray found nongray pixel");
      if ((tr & TR_RGB_TO_GRAY) == TR_RGB_TO_GRAY_ERR) png_error(png_ptr, "png_do_rgb_to_gray found nongray pixel");
    }
  }
  // With a gray background this step waits until after compositing, so that the blending and gamma
  // work on one channel instead of three.
  if ((tr & TR_GRAY_TO_RGB) && !(png_ptr->mode & MODE_BACKGROUND_IS_GRAY)) png_do_gray_to_rgb(ri, row);
  // Judged by the file's own colour type and transparency, not by the row as it stands after the
  // steps above.
  int composited = (tr & TR_BACKGROUND) &&
                   (png_ptr->transparency_count || (png_ptr->color_type & PNG_COLOR_MASK_ALPHA));
  if (composited)
    png_do_background(ri, row, &png_ptr->transparent_colour, &png_ptr->background, &png_ptr->background_linear,
                      png_ptr->gamma_table, png_ptr->gamma_from_1, png_ptr->gamma_to_1, png_ptr->gamma_16_table,
                      png_ptr->gamma_16_from_1, png_ptr->gamma_16_to_1, png_ptr->gamma_shift);
  // Skipped after compositing, because png_do_background was handed the gamma tables itself and a
  // second pass would correct twice.
  if ((tr & TR_GAMMA) && !composited && png_ptr->color_type != PNG_COLOR_TYPE_PALETTE)
    png_do_gamma(ri, row, png_ptr->gamma_table, png_ptr->gamma_16_table, png_ptr->gamma_shift);
  // Has to come before dithering, which handles only 8-bit samples.
  if (tr & TR_STRIP_16) png_do_chop(ri, row);
  if (tr & TR_DITHER) {
    png_do_dither(ri, row, png_ptr->colour_lookup, png_ptr->dither_map);
    if (ri->rowbytes == 0) png_error(png_ptr, "png_do_dither returned rowbytes=0");
  }
  if (tr & TR_INVERT_MONO) png_do_invert(ri, row);
  // Must precede unpacking, since the shift is taken from the current depth: a 4-bit sample with 3
  // significant bits needs a shift of 1, but once unpacked it would be computed as 8 - 3 = 5.
  if (tr & TR_SHIFT) png_do_unshift(ri, row, &png_ptr->shift);
  if (tr & TR_PACK) png_do_unpack(ri, row);
  // Must precede the filler, because png_do_bgr steps three samples for an RGB row.
  if (tr & TR_BGR) png_do_bgr(ri, row);
  // After TR_PACK has widened the row this finds no packed pixels and changes nothing.
  if (tr & TR_PACKSWAP) png_do_packswap(ri, row);
  if ((tr & TR_GRAY_TO_RGB) && (png_ptr->mode & MODE_BACKGROUND_IS_GRAY)) png_do_gray_to_rgb(ri, row);
  if (tr & TR_FILLER) png_do_read_filler(ri, row, png_ptr->filler, png_ptr->flags);
  // Inversion looks for alpha at the end of the pixel, so it goes before the swap that moves alpha
  // to the front.
  if (tr & TR_INVERT_ALPHA) png_do_read_invert_alpha(ri, row);
  if (tr & TR_SWAP_ALPHA) png_do_read_swap_alpha(ri, row);
  if (tr & TR_SWAP_BYTES) png_do_swap(ri, row);
  // The callback comes last and sees the row as the caller would otherwise get it. It reports a
  // changed format only through the depth and channels set beforehand, and the row size is
  // recomputed from those.
  if (tr & TR_USER_TRANSFORM) {
    if (png_ptr->read_user_transform_fn) png_ptr->read_user_transform_fn(png_ptr, ri, row);
    if (png_ptr->user_transform_depth) ri->bit_depth = png_ptr->user_transform_depth;
    if (png_ptr->user_transform_channels) ri->channels = png_ptr->user_transform_channels;
    set_rowbytes(ri);
  }
}

/* The info update. The layout is worked out by following the row pipeline step by step on the row
 * description alone, so the announced row size is exactly what every row will be. */

static void layout_strip_filler(png_row_infop ri, png_uint_32 flags) {
  int strip_alpha = (flags & FL_STRIP_ALPHA) != 0;
  // The same test as in png_do_strip_filler; the two must change together or the announced row
  // size will be wrong.
  int applies = (ri->channels == 4 && (ri->color_type == PNG_COLOR_TYPE_RGB ||
                                       (ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA && strip_alpha))) ||
                (ri->channels == 2 && (ri->color_type == PNG_COLOR_TYPE_GRAY ||
                                       (ri->color_type == PNG_COLOR_TYPE_GRAY_ALPHA && strip_alpha)));
  if (applies && (ri->bit_depth == 8 || ri->bit_depth == 16)) ri->channels--;
  if (strip_alpha) ri->color_type = (png_byte)(ri->color_type & ~PNG_COLOR_MASK_ALPHA);
}

static void layout_gray_to_rgb(png_row_infop ri) {
  if (ri->bit_depth < 8 || (ri->color_type & PNG_COLOR_MASK_COLOR)) return;
  ri->channels = (png_byte)(ri->channels + 2);
  ri->color_type |= PNG_COLOR_MASK_COLOR;
}

// Follows the pipeline in the same order from the file's format. Steps that only change values,
// such as gamma, inversion, shifting and byte swapping, have no counterpart here.
static void transformed_layout(png_structp png_ptr, png_row_infop ri) {
  png_uint_32 tr = png_ptr->transformations;
  ri->color_type = png_ptr->color_type;
  ri->bit_depth = png_ptr->bit_depth;
  ri->channels = png_ptr->channels;
  if (tr & TR_EXPAND) {
    if (ri->color_type == PNG_COLOR_TYPE_PALETTE) {
      if (png_ptr->palette) {
        if (ri->bit_depth < 8) ri->bit_depth = 8;
        // Alpha appears under the same conditions as in png_do_expand_palette: expansion of
        // transparency was requested, and there are both entries and a table.
        int alpha = (tr & TR_EXPAND_TRNS) && png_ptr->transparency_count && png_ptr->transparency;
        ri->color_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        ri->channels = alpha ? 4 : 3;
      }
    } else {
      int trns = png_ptr->transparency_count && (tr & TR_EXPAND_TRNS);
      if (ri->color_type == PNG_COLOR_TYPE_GRAY) {
        if (ri->bit_depth < 8) ri->bit_depth = 8;
        if (trns) {
          ri->color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
          ri->channels = 2;
        }
      } else if (ri->color_type == PNG_COLOR_TYPE_RGB && trns) {
        ri->color_type = PNG_COLOR_TYPE_RGB_ALPHA;
        ri->channels = 4;
      }
    }
  }
  if (png_ptr->flags & FL_STRIP_ALPHA) layout_strip_filler(ri, FL_FILLER_AFTER | FL_STRIP_ALPHA);
  if ((tr & TR_RGB_TO_GRAY) && (ri->color_type & PNG_COLOR_MASK_COLOR) && ri->bit_depth >= 8) {
    ri->color_type = (png_byte)(ri->color_type & ~PNG_COLOR_MASK_COLOR);
    // Three colour channels collapse into one, and alpha stays if present: RGB goes from 3 to 1,
    // RGBA from 4 to 2.
    ri->channels = (png_byte)(ri->channels - 2);
  }
  if ((tr & TR_GRAY_TO_RGB) && !(png_ptr->mode & MODE_BACKGROUND_IS_GRAY)) layout_gray_to_rgb(ri);
  // Compositing uses up the alpha channel, so the channel goes and the colour type loses its alpha
  // bit.
  if ((tr & TR_BACKGROUND) && (png_ptr->transparency_count || (png_ptr->color_type & PNG_COLOR_MASK_ALPHA)) &&
      ri->color_type != PNG_COLOR_TYPE_PALETTE && (ri->color_type & PNG_COLOR_MASK_ALPHA)) {
    ri->color_type = (png_byte)(ri->color_type & ~PNG_COLOR_MASK_ALPHA);
    ri->channels--;
  }
  if ((tr & TR_STRIP_16) && ri->bit_depth == 16) ri->bit_depth = 8;
  // Only the RGB lookup changes the layout; the index map replaces palette bytes one for one.
  if ((tr & TR_DITHER) && png_ptr->colour_lookup && ri->bit_depth == 8 &&
      (ri->color_type == PNG_COLOR_TYPE_RGB || ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA)) {
    ri->color_type = PNG_COLOR_TYPE_PALETTE;
    ri->channels = 1;
  }
  if ((tr & TR_PACK) && ri->bit_depth < 8 && ri->channels == 1) ri->bit_depth = 8;
  if ((tr & TR_GRAY_TO_RGB) && (png_ptr->mode & MODE_BACKGROUND_IS_GRAY)) layout_gray_to_rgb(ri);
  if ((tr & TR_FILLER) && (ri->color_type == PNG_COLOR_TYPE_GRAY || ri->color_type == PNG_COLOR_TYPE_RGB) &&
      (ri->bit_depth == 8 || ri->bit_depth == 16))
    ri->channels++;
  if (tr & TR_USER_TRANSFORM) {
    if (png_ptr->user_transform_depth) ri->bit_depth = png_ptr->user_transform_depth;
    if (png_ptr->user_transform_channels) ri->channels = png_ptr->user_transform_channels;
  }
  // A 4-bit palette image expanded with transparency ends as 4 channels of 8 bits, so 32 bits per
  // pixel, and a width of 10 gives rows of 40 bytes.
  ri->pixel_depth = (png_byte)(ri->channels * ri->bit_depth);
}

// Rewrites the info struct to describe the rows the caller will receive. It depends on the
// requests made so far, so it belongs after the last of them.
void png_read_transform_info(png_structp png_ptr, png_infop info_ptr) {
  png_uint_32 tr = png_ptr->transformations;
  png_row_info ri;
  ri.width = info_ptr->width;
  transformed_layout(png_ptr, &ri);
  // Transparency entries describe the file's samples and not the expanded ones, so they are no
  // longer announced.
  if (tr & TR_EXPAND) info_ptr->transparency_count = 0;
  if (tr & TR_BACKGROUND) {
    info_ptr->transparency_count = 0;
    info_ptr->background = png_ptr->background;
  }
  if (tr & TR_GAMMA) {
    info_ptr->gamma = png_ptr->file_gamma;
    info_ptr->gamma_fixed = png_ptr->file_gamma_fixed;
  }
  // The colour type comes from the row description, with one exception just below.
  info_ptr->color_type = ri.color_type;
  /* a filler that is a real alpha channel is announced as one; the row itself keeps its colour type */
  if ((tr & TR_FILLER) && (tr & TR_ADD_ALPHA) && ri.channels == ((ri.color_type & PNG_COLOR_MASK_COLOR) ? 4 : 2))
    info_ptr->color_type |= PNG_COLOR_MASK_ALPHA;
  info_ptr->bit_depth = ri.bit_depth;
  info_ptr->channels = ri.channels;
  info_ptr->pixel_depth = ri.pixel_depth;
  // Computed from the announced depth and width, so the caller can size its row buffers from it.
  info_ptr->row_bytes = (png_uint_32)ni_rowbytes(info_ptr->pixel_depth, info_ptr->width);
}
