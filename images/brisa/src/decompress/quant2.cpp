/* The two-pass colour quantiser: a histogram pre-scan, median cut into the colours wanted, then mapping
 * to the nearest entry (weights 2, 3, 1) through a cache filled box by box, optionally with limited
 * Floyd-Steinberg dithering. It also maps onto a colour map the caller supplies. */
#include "brisa_internal.h"

// The histogram is a 32 x 64 x 32 grid, so a cell keeps the top 5, 6 and 5 bits of the three
// samples. Each size and its shift must agree: 32 << 3 and 64 << 2 both give 256, which keeps an
// 8-bit sample inside the grid.
#define HIST_C0_ELEMS 32
#define HIST_C1_ELEMS 64
#define HIST_C2_ELEMS 32
#define C0_SHIFT 3
#define C1_SHIFT 2
#define C2_SHIFT 3
// The scales multiply a difference before it is squared, so the three components count 4, 9 and 1
// in a squared distance.
#define R_SCALE 2
#define G_SCALE 3
#define B_SCALE 1
// One update box is 4 x 8 x 4 cells. With the cell shifts added, it spans 32 sample levels on each
// axis, so the grid divides exactly into 8 x 8 x 8 boxes.
#define BOX_C0_LOG 2
#define BOX_C1_LOG 3
#define BOX_C2_LOG 2
#define BOX_C0_ELEMS (1 << BOX_C0_LOG)
#define BOX_C1_ELEMS (1 << BOX_C1_LOG)
#define BOX_C2_ELEMS (1 << BOX_C2_LOG)
#define BOX_C0_SHIFT (C0_SHIFT + BOX_C0_LOG)
#define BOX_C1_SHIFT (C1_SHIFT + BOX_C1_LOG)
#define BOX_C2_SHIFT (C2_SHIFT + BOX_C2_LOG)
#define STEP_C0 ((1 << C0_SHIFT) * R_SCALE)
#define STEP_C1 ((1 << C1_SHIFT) * G_SCALE)
#define STEP_C2 ((1 << C2_SHIFT) * B_SCALE)

// A cell has two uses: a pixel count during the pre-scan, then a palette index plus 1 during
// mapping. The largest index plus 1 is 256, which 8 bits could not hold.
typedef uint16_t histcell;
typedef histcell hist1d[HIST_C2_ELEMS];
// The first dimension is an array of pointers, each to a separately allocated 64 x 32 plane, so
// the histogram can't be cleared or copied as one block.
typedef hist1d *hist2d;
typedef hist2d *hist3d;
// Errors are stored in sixteenths. An entry collects at most 3 + 5 + 1 = 9 parts of an error of
// 255, which is 2295 and fits in 16 bits.
typedef int16_t FSERROR;

// State shared by both passes. pub must stay the first member, because cinfo->cquantize points at
// it and is cast back to the whole struct.
typedef struct {
  struct jpeg_color_quantizer pub;
  // Palette storage for the median cut. It stays null unless enable_2pass_quant was set at
  // creation, and finish_pass1 publishes it as cinfo->colormap.
  JSAMPARRAY sv_colormap;
  int desired;
  hist3d histogram;
  // Set when the histogram's contents don't suit the next pass; start_pass_2_quant then clears the
  // cells before any row is processed.
  int needs_zeroed;
  // One entry of three errors per column plus a spare entry at each end, so column 0 is at entry
  // 1.
  FSERROR *fserrors;
  int on_odd_row;
  // Points at the middle of its table, so it can be indexed from -255 to 255.
  int *error_limiter;
} my_cquantizer;

// A block of histogram cells. The bounds are inclusive and count cells, not sample values.
typedef struct {
  int c0min, c0max, c1min, c1max, c2min, c2max;
  // The squared length of the weighted diagonal, not a product of sides. It is 0 exactly when the
  // box is a single cell.
  int32_t volume;
  // The number of occupied cells, however many pixels fell into each.
  int32_t colorcount;
} box;

static inline my_cquantizer *quantizer(j_decompress_ptr cinfo) { return (my_cquantizer *)cinfo->cquantize; }

// Counts each pixel's cell and writes no output. finish_pass1 turns the counts into the palette
// once the rows are in.
BRISA_LOCAL void prescan_quantize(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY, int num_rows) {
  my_cquantizer *cq = quantizer(cinfo);
  hist3d histogram = cq->histogram;
  JDIMENSION width = cinfo->output_width;
  for (int row = 0; row < num_rows; row++) {
    const JSAMPLE *ptr = input_buf[row];
    for (JDIMENSION col = width; col > 0; col--) {
      histcell *histp = &histogram[ptr[0] >> C0_SHIFT][ptr[1] >> C1_SHIFT][ptr[2] >> C2_SHIFT];
      // The count sticks at 65535. Wrapping to 0 would make a very common colour look absent to
      // update_box and compute_color.
      if (*histp != 65535) (*histp)++;
      ptr += 3;
    }
  }
}

/* The box with the largest count (first half of the cut) or volume, among those that can be split. */
BRISA_LOCAL box *find_biggest(box *boxlist, int numboxes, int by_count) {
  box *which = nullptr;
  // Starting at 0 with a strict comparison passes over empty boxes and keeps the earlier box on a
  // tie.
  int32_t maxv = 0;
  for (int i = 0; i < numboxes; i++) {
    box *b = &boxlist[i];
    int32_t v = by_count ? b->colorcount : b->volume;
    // A box of volume 0 is one cell and can't be halved. If no box passes, the result is null and
    // median_cut stops early.
    if (v > maxv && b->volume > 0) {
      which = b;
      maxv = v;
    }
  }
  return which;
}

// Shrinks a box to the occupied cells inside it, then recomputes its volume and count. A box with
// no occupied cell keeps its bounds, since no plane test succeeds.
BRISA_LOCAL void update_box(j_decompress_ptr cinfo, box *boxp) {
  hist3d histogram = quantizer(cinfo)->histogram;
  int c0min = boxp->c0min, c0max = boxp->c0max, c1min = boxp->c1min, c1max = boxp->c1max, c2min = boxp->c2min,
      c2max = boxp->c2max;
  // The helpers capture the bounds by reference, so each bound that is tightened also narrows the
  // later plane scans. That is why the loops below update the local and the field together.
  auto plane0 = [&](int c0) {
    for (int c1 = c1min; c1 <= c1max; c1++)
      for (int c2 = c2min; c2 <= c2max; c2++)
        if (histogram[c0][c1][c2] != 0) return true;
    return false;
  };
  auto plane1 = [&](int c1) {
    for (int c0 = c0min; c0 <= c0max; c0++)
      for (int c2 = c2min; c2 <= c2max; c2++)
        if (histogram[c0][c1][c2] != 0) return true;
    return false;
  };
  auto plane2 = [&](int c2) {
    for (int c0 = c0min; c0 <= c0max; c0++)
      for (int c1 = c1min; c1 <= c1max; c1++)
        if (histogram[c0][c1][c2] != 0) return true;
    return false;
  };
  if (c0max > c0min) {
    for (int c0 = c0min; c0 <= c0max; c0++)
      if (plane0(c0)) {
        boxp->c0min = c0min = c0;
        break;
      }
  }
  // Tested again because the scan above may have raised c0min to c0max, which leaves nothing to
  // trim.
  if (c0max > c0min) {
    for (int c0 = c0max; c0 >= c0min; c0--)
      if (plane0(c0)) {
        boxp->c0max = c0max = c0;
        break;
      }
  }
  if (c1max > c1min) {
    for (int c1 = c1min; c1 <= c1max; c1++)
      if (plane1(c1)) {
        boxp->c1min = c1min = c1;
        break;
      }
  }
  if (c1max > c1min) {
    for (int c1 = c1max; c1 >= c1min; c1--)
      if (plane1(c1)) {
        boxp->c1max = c1max = c1;
        break;
      }
  }
  if (c2max > c2min) {
    for (int c2 = c2min; c2 <= c2max; c2++)
      if (plane2(c2)) {
        boxp->c2min = c2min = c2;
        break;
      }
  }
  if (c2max > c2min) {
    for (int c2 = c2max; c2 >= c2min; c2--)
      if (plane2(c2)) {
        boxp->c2max = c2max = c2;
        break;
      }
  }
  // Distances run between the centres of the outermost cells. The full grid gives 248 * 2 = 496,
  // 252 * 3 = 756 and 248 * 1 = 248, so the largest volume is 879056, well within 32 bits.
  int32_t dist0 = ((c0max - c0min) << C0_SHIFT) * R_SCALE;
  int32_t dist1 = ((c1max - c1min) << C1_SHIFT) * G_SCALE;
  int32_t dist2 = ((c2max - c2min) << C2_SHIFT) * B_SCALE;
  boxp->volume = dist0 * dist0 + dist1 * dist1 + dist2 * dist2;
  int32_t ccount = 0;
  for (int c0 = c0min; c0 <= c0max; c0++)
    for (int c1 = c1min; c1 <= c1max; c1++)
      for (int c2 = c2min; c2 <= c2max; c2++)
        if (histogram[c0][c1][c2] != 0) ccount++;
  boxp->colorcount = ccount;
}

// Splits one box per round until the wanted number exists or no box can be split, and returns the
// number reached. An image with few distinct cells therefore ends with fewer colours than desired.
// The caller's array must have room for desired_colors boxes.
BRISA_LOCAL int median_cut(j_decompress_ptr cinfo, box *boxlist, int numboxes, int desired_colors) {
  while (numboxes < desired_colors) {
    // With 256 colours wanted, boxes are chosen by occupied cells while there are at most 128 of
    // them, and by volume after that.
    box *b1 = find_biggest(boxlist, numboxes, numboxes * 2 <= desired_colors);
    if (b1 == nullptr) break;
    // The new box starts as a full copy, so just the bounds on the split axis need changing.
    box *b2 = &boxlist[numboxes];
    *b2 = *b1;
    int c0 = ((b1->c0max - b1->c0min) << C0_SHIFT) * R_SCALE;
    int c1 = ((b1->c1max - b1->c1min) << C1_SHIFT) * G_SCALE;
    int c2 = ((b1->c2max - b1->c2min) << C2_SHIFT) * B_SCALE;
    // Component 1 starts as the choice and the others must be strictly longer, so ties favour
    // component 1, then 0, then 2.
    int cmax = c1, n = 1;
    if (c0 > cmax) {
      cmax = c0;
      n = 0;
    }
    if (c2 > cmax) n = 2;
    switch (n) {
      case 0: {
        // The cut is at the middle of the range, not at the median of the pixels. Bounds 4 to 9
        // give lb = 6, so the halves are 4 to 6 and 7 to 9. The longest side of a splittable box
        // covers at least two cells, so neither half has an empty range.
        int lb = (b1->c0max + b1->c0min) / 2;
        b1->c0max = lb;
        b2->c0min = lb + 1;
        break;
      }
      case 1: {
        int lb = (b1->c1max + b1->c1min) / 2;
        b1->c1max = lb;
        b2->c1min = lb + 1;
        break;
      }
      default: {
        int lb = (b1->c2max + b1->c2min) / 2;
        b1->c2max = lb;
        b2->c2min = lb + 1;
        break;
      }
    }
    // Both halves still carry the old volume and count, so they must be refreshed before
    // find_biggest compares boxes again.
    update_box(cinfo, b1);
    update_box(cinfo, b2);
    numboxes++;
  }
  return numboxes;
}

// Sets one palette entry to the mean of the box's cell centres, weighted by pixel count. Cells 5
// and 6 on axis 0 have centres 44 and 52; with counts 2 and 1 the sum is 140, and (140 + 1) / 3
// gives 47.
BRISA_LOCAL void compute_color(j_decompress_ptr cinfo, const box *boxp, int icolor) {
  hist3d histogram = quantizer(cinfo)->histogram;
  // 65536 cells of up to 65535 pixels, each times a sample value, would overflow 32-bit sums.
  int64_t total = 0, c0total = 0, c1total = 0, c2total = 0;
  for (int c0 = boxp->c0min; c0 <= boxp->c0max; c0++)
    for (int c1 = boxp->c1min; c1 <= boxp->c1max; c1++)
      for (int c2 = boxp->c2min; c2 <= boxp->c2max; c2++) {
        int64_t count = histogram[c0][c1][c2];
        if (count != 0) {
          total += count;
          c0total += ((c0 << C0_SHIFT) + ((1 << C0_SHIFT) >> 1)) * count;
          c1total += ((c1 << C1_SHIFT) + ((1 << C1_SHIFT) >> 1)) * count;
          c2total += ((c2 << C2_SHIFT) + ((1 << C2_SHIFT) >> 1)) * count;
        }
      }
  // Without any counted pixel the sums are all 0, so a divisor of 1 yields colour 0 instead of a
  // division by zero.
  if (total == 0) total = 1;
  cinfo->colormap[0][icolor] = (JSAMPLE)((c0total + (total >> 1)) / total);
  cinfo->colormap[1][icolor] = (JSAMPLE)((c1total + (total >> 1)) / total);
  cinfo->colormap[2][icolor] = (JSAMPLE)((c2total + (total >> 1)) / total);
}

// Ends the pre-scan: cuts the whole grid into boxes and stores one colour per box.
BRISA_LOCAL void finish_pass1(j_decompress_ptr cinfo) {
  my_cquantizer *cq = quantizer(cinfo);
  // This must come before compute_color, which writes through cinfo->colormap.
  cinfo->colormap = cq->sv_colormap;
  box *boxlist = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, box, cq->desired);
  boxlist[0].c0min = 0;
  boxlist[0].c0max = HIST_C0_ELEMS - 1;
  boxlist[0].c1min = 0;
  boxlist[0].c1max = HIST_C1_ELEMS - 1;
  boxlist[0].c2min = 0;
  boxlist[0].c2max = HIST_C2_ELEMS - 1;
  // Gives the first box its volume and count, which find_biggest needs to choose it.
  update_box(cinfo, &boxlist[0]);
  int numboxes = median_cut(cinfo, boxlist, 1, cq->desired);
  for (int i = 0; i < numboxes; i++) compute_color(cinfo, &boxlist[i], i);
  cinfo->actual_colors = numboxes;
  TRACEMS1(cinfo, 1, JTRC_QUANT_SELECTED, numboxes);
  // The cells still hold pixel counts, which the mapping pass would read as cached palette
  // indexes.
  cq->needs_zeroed = 1;
}

/* Fills the 4 x 8 x 4 histogram cells of one update box with 1 + the nearest colour's index. */
BRISA_LOCAL void fill_inverse_cmap(j_decompress_ptr cinfo, int c0, int c1, int c2) {
  my_cquantizer *cq = quantizer(cinfo);
  hist3d histogram = cq->histogram;
  // From here on the coordinates number boxes, not cells: c0 = 13 becomes box 3, which covers
  // cells 12 to 15.
  c0 >>= BOX_C0_LOG;
  c1 >>= BOX_C1_LOG;
  c2 >>= BOX_C2_LOG;
  // These are the centres of the box's first and last cells. For box 3 on axis 0, minc0 is 96 + 4
  // = 100 and maxc0 is 100 + 24 = 124.
  int minc0 = (c0 << BOX_C0_SHIFT) + ((1 << C0_SHIFT) >> 1);
  int minc1 = (c1 << BOX_C1_SHIFT) + ((1 << C1_SHIFT) >> 1);
  int minc2 = (c2 << BOX_C2_SHIFT) + ((1 << C2_SHIFT) >> 1);
  int maxc0 = minc0 + ((1 << BOX_C0_SHIFT) - (1 << C0_SHIFT));
  int maxc1 = minc1 + ((1 << BOX_C1_SHIFT) - (1 << C1_SHIFT));
  int maxc2 = minc2 + ((1 << BOX_C2_SHIFT) - (1 << C2_SHIFT));
  int centerc0 = (minc0 + maxc0) >> 1, centerc1 = (minc1 + maxc1) >> 1, centerc2 = (minc2 + maxc2) >> 1;

  int numcolors = cinfo->actual_colors;
  // The 256 entries suffice because start_pass_2_quant rejects a larger colour map.
  int32_t mindist[256];
  int32_t minmaxdist = 0x7FFFFFFF;
  // Gives the squared weighted distance from a colour to the nearest and the farthest point of the
  // box on one axis. Inside the range the nearest is 0 and the farthest is the opposite end: x =
  // 110 between 100 and 124 with weight 2 gives (-14 * 2) squared, or 784.
  auto terms = [](int x, int lo, int hi, int center, int w, int32_t *nearv, int32_t *farv) {
    int32_t t;
    if (x < lo) {
      t = (x - lo) * w;
      *nearv = t * t;
      t = (x - hi) * w;
      *farv = t * t;
    } else if (x > hi) {
      t = (x - hi) * w;
      *nearv = t * t;
      t = (x - lo) * w;
      *farv = t * t;
    } else {
      *nearv = 0;
      t = (x <= center ? x - hi : x - lo) * w;
      *farv = t * t;
    }
  };
  for (int i = 0; i < numcolors; i++) {
    int32_t n0, f0, n1, f1, n2, f2;
    terms(cinfo->colormap[0][i], minc0, maxc0, centerc0, R_SCALE, &n0, &f0);
    terms(cinfo->colormap[1][i], minc1, maxc1, centerc1, G_SCALE, &n1, &f1);
    terms(cinfo->colormap[2][i], minc2, maxc2, centerc2, B_SCALE, &n2, &f2);
    mindist[i] = n0 + n1 + n2;
    int32_t maxdist = f0 + f1 + f2;
    // The colour that sets this minimum is within minmaxdist of every cell centre in the box.
    if (maxdist < minmaxdist) minmaxdist = maxdist;
  }
  int32_t bestdist[BOX_C0_ELEMS * BOX_C1_ELEMS * BOX_C2_ELEMS];
  JSAMPLE bestcolor[BOX_C0_ELEMS * BOX_C1_ELEMS * BOX_C2_ELEMS];
  for (int i = 0; i < BOX_C0_ELEMS * BOX_C1_ELEMS * BOX_C2_ELEMS; i++) {
    bestdist[i] = 0x7FFFFFFF;
    bestcolor[i] = 0;
  }
  for (int i = 0; i < numcolors; i++) {
    // A colour whose nearest distance exceeds that bound can't win any cell. Equality must pass,
    // so that at least one candidate remains even when the two distances are the same.
    if (mindist[i] > minmaxdist) continue;
    int x0 = cinfo->colormap[0][i], x1 = cinfo->colormap[1][i], x2 = cinfo->colormap[2][i];
    int idx = 0;
    for (int a = 0; a < BOX_C0_ELEMS; a++) {
      int32_t d0 = (minc0 + a * (1 << C0_SHIFT) - x0) * R_SCALE;
      for (int b = 0; b < BOX_C1_ELEMS; b++) {
        int32_t d1 = (minc1 + b * (1 << C1_SHIFT) - x1) * G_SCALE;
        for (int c = 0; c < BOX_C2_ELEMS; c++, idx++) {
          int32_t d2 = (minc2 + c * (1 << C2_SHIFT) - x2) * B_SCALE;
          int32_t dist = d0 * d0 + d1 * d1 + d2 * d2;
          // The strict comparison gives a tie to the lower palette index.
          if (dist < bestdist[idx]) {
            bestdist[idx] = dist;
            bestcolor[idx] = (JSAMPLE)i;
          }
        }
      }
    }
  }
  // The cells are visited in the order used to fill bestcolor, so one running index matches them.
  // Shifting back turns box numbers into cell coordinates.
  int idx = 0;
  for (int a = 0; a < BOX_C0_ELEMS; a++)
    for (int b = 0; b < BOX_C1_ELEMS; b++)
      for (int c = 0; c < BOX_C2_ELEMS; c++, idx++)
        histogram[(c0 << BOX_C0_LOG) + a][(c1 << BOX_C1_LOG) + b][(c2 << BOX_C2_LOG) + c] = (histcell)(bestcolor[idx] +
                                                                                                       1);
}

// Maps each pixel through the cache. A cell of 0 means not yet computed, and one miss fills all
// 128 cells of its box.
BRISA_LOCAL void pass2_no_dither(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows) {
  hist3d histogram = quantizer(cinfo)->histogram;
  JDIMENSION width = cinfo->output_width;
  for (int row = 0; row < num_rows; row++) {
    const JSAMPLE *inptr = input_buf[row];
    JSAMPROW outptr = output_buf[row];
    for (JDIMENSION col = width; col > 0; col--) {
      int c0 = inptr[0] >> C0_SHIFT, c1 = inptr[1] >> C1_SHIFT, c2 = inptr[2] >> C2_SHIFT;
      inptr += 3;
      // The pointer stays valid across the fill, which writes this same cell, so the index is read
      // back through it.
      histcell *cachep = &histogram[c0][c1][c2];
      if (*cachep == 0) fill_inverse_cmap(cinfo, c0, c1, c2);
      *outptr++ = (JSAMPLE)(*cachep - 1);
    }
  }
}

// Maps rows while spreading each pixel's error to its neighbours: 7/16 to the next pixel, and
// 3/16, 5/16 and 1/16 to the row below. Rows alternate direction, and the state in fserrors and
// on_odd_row carries over between calls.
BRISA_LOCAL void pass2_fs_dither(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows) {
  my_cquantizer *cq = quantizer(cinfo);
  hist3d histogram = cq->histogram;
  JDIMENSION width = cinfo->output_width;
  const JSAMPLE *range_limit = cinfo->sample_range_limit;
  const int *error_limit = cq->error_limiter;
  JSAMPROW colormap0 = cinfo->colormap[0], colormap1 = cinfo->colormap[1], colormap2 = cinfo->colormap[2];
  for (int row = 0; row < num_rows; row++) {
    const JSAMPLE *inptr = input_buf[row];
    JSAMPROW outptr = output_buf[row];
    FSERROR *errorptr;
    int dir, dir3;
    if (cq->on_odd_row) {
      inptr += (width - 1) * 3;
      outptr += width - 1;
      dir = -1;
      dir3 = -3;
      // errorptr starts one entry before the first pixel in the direction of travel. For width 10
      // that is entry 11 here, so the first read through dir3 is entry 10, the last column.
      errorptr = cq->fserrors + (width + 1) * 3;
      cq->on_odd_row = 0;
    } else {
      dir = 1;
      dir3 = 3;
      errorptr = cq->fserrors;
      cq->on_odd_row = 1;
    }
    // cur carries 7 parts to the next pixel. bpreverr gathers the error for the column just
    // passed, and belowerr holds the single part due one column further on.
    int cur0 = 0, cur1 = 0, cur2 = 0;
    int belowerr0 = 0, belowerr1 = 0, belowerr2 = 0;
    int bpreverr0 = 0, bpreverr1 = 0, bpreverr2 = 0;
    for (JDIMENSION col = width; col > 0; col--) {
      // Adds the error from the row above and divides by 16 with rounding. The total is at most 16
      // parts of 255, so the result stays within the limiter's index range.
      cur0 = (cur0 + errorptr[dir3 + 0] + 8) >> 4;
      cur1 = (cur1 + errorptr[dir3 + 1] + 8) >> 4;
      cur2 = (cur2 + errorptr[dir3 + 2] + 8) >> 4;
      cur0 = error_limit[cur0];
      cur1 = error_limit[cur1];
      cur2 = error_limit[cur2];
      // The limited error is within 32 either way, so the table is indexed from -32 to 287 and
      // must accept negative offsets.
      cur0 = range_limit[cur0 + inptr[0]];
      cur1 = range_limit[cur1 + inptr[1]];
      cur2 = range_limit[cur2 + inptr[2]];
      histcell *cachep = &histogram[cur0 >> C0_SHIFT][cur1 >> C1_SHIFT][cur2 >> C2_SHIFT];
      if (*cachep == 0) fill_inverse_cmap(cinfo, cur0 >> C0_SHIFT, cur1 >> C1_SHIFT, cur2 >> C2_SHIFT);
      int pixcode = *cachep - 1;
      *outptr = (JSAMPLE)pixcode;
      // The new error is measured from the corrected and clamped value, not from the input sample.
      cur0 -= colormap0[pixcode];
      cur1 -= colormap1[pixcode];
      cur2 -= colormap2[pixcode];
      int err[3] = {cur0, cur1, cur2};
      int *curs[3] = {&cur0, &cur1, &cur2};
      int *belows[3] = {&belowerr0, &belowerr1, &belowerr2};
      int *bprevs[3] = {&bpreverr0, &bpreverr1, &bpreverr2};
      // An entry is stored one column late, when all its shares are known. Its old value was
      // already read for the previous pixel, so one array serves both the row above and the row
      // below. For an error of 10 the shares are 30, 50, 10 and 70, which add up to 16 * 10.
      for (int k = 0; k < 3; k++) {
        errorptr[k] = (FSERROR)(*bprevs[k] + 3 * err[k]);
        *bprevs[k] = *belows[k] + 5 * err[k];
        *belows[k] = err[k];
        *curs[k] = 7 * err[k];
      }
      inptr += dir3;
      outptr += dir;
      errorptr += dir3;
    }
    // The last column has no following pixel to complete its entry, so it is stored here. The part
    // that would fall beyond the edge is dropped.
    errorptr[0] = (FSERROR)bpreverr0;
    errorptr[1] = (FSERROR)bpreverr1;
    errorptr[2] = (FSERROR)bpreverr2;
  }
}

// Builds the table that damps large errors. Values below 16 pass unchanged, values up to 47 grow
// at half the rate, and the rest become 32: an error of 40 turns into 16 + 12 = 28.
BRISA_LOCAL void init_error_limit(j_decompress_ptr cinfo) {
  my_cquantizer *cq = quantizer(cinfo);
  int *table = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, int, MAXJSAMPLE * 2 + 1);
  // Moves the pointer to entry 255 of 511, so the negative indexes below stay inside the
  // allocation.
  table += MAXJSAMPLE;
  cq->error_limiter = table;
  for (int e = 0; e <= MAXJSAMPLE; e++) {
    int v;
    if (e < 16) v = e;
    else if (e < 48) v = 16 + (e - 16) / 2;
    else v = 32;
    table[e] = v;
    table[-e] = -v;
  }
}

BRISA_LOCAL void finish_pass2(j_decompress_ptr) {}

BRISA_LOCAL void zero_histogram(j_decompress_ptr cinfo) {
  my_cquantizer *cq = quantizer(cinfo);
  for (int i = 0; i < HIST_C0_ELEMS; i++) memset(cq->histogram[i], 0, HIST_C1_ELEMS * HIST_C2_ELEMS * sizeof(histcell));
  cq->needs_zeroed = 0;
}

// Selects the methods for the coming pass and prepares its state. The pre-scan must finish before
// the mapping pass, unless the caller supplied the colour map.
BRISA_LOCAL void start_pass_2_quant(j_decompress_ptr cinfo, int is_pre_scan) {
  my_cquantizer *cq = quantizer(cinfo);
  // Any other dither mode is turned into Floyd-Steinberg, the one kind provided here.
  if (cinfo->dither_mode != JDITHER_NONE) cinfo->dither_mode = JDITHER_FS;
  if (is_pre_scan) {
    cq->pub.color_quantize = prescan_quantize;
    cq->pub.finish_pass = finish_pass1;
    cq->needs_zeroed = 1;
  } else {
    cq->pub.color_quantize = cinfo->dither_mode == JDITHER_FS ? pass2_fs_dither : pass2_no_dither;
    cq->pub.finish_pass = finish_pass2;
    int i = cinfo->actual_colors;
    if (i < 1) ERREXIT1(cinfo, JERR_QUANT_FEW_COLORS, 1);
    // Indexes are written as single samples, so a larger map could not be addressed.
    if (i > MAXJSAMPLE + 1) ERREXIT1(cinfo, JERR_QUANT_MANY_COLORS, MAXJSAMPLE + 1);
    if (cinfo->dither_mode == JDITHER_FS) {
      size_t arraysize = (size_t)(cinfo->output_width + 2) * 3 * sizeof(FSERROR);
      // Covers dithering that was switched on after the quantiser was created.
      if (cq->fserrors == nullptr)
        cq->fserrors = (FSERROR *)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE, arraysize);
      // Errors left from an earlier pass must not leak into the first row.
      memset(cq->fserrors, 0, arraysize);
      if (cq->error_limiter == nullptr) init_error_limit(cinfo);
      cq->on_odd_row = 0;
    }
  }
  // When the flag is clear, a further mapping pass keeps the cells already cached for the same
  // colour map.
  if (cq->needs_zeroed) zero_histogram(cinfo);
}

// Cached indexes refer to the old map. They are cleared at the next start_pass, not here.
BRISA_LOCAL void new_color_map_2_quant(j_decompress_ptr cinfo) { quantizer(cinfo)->needs_zeroed = 1; }

void jinit_2pass_quantizer(j_decompress_ptr cinfo) {
  my_cquantizer *cq = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_cquantizer);
  // The null pointers matter: start_pass_2_quant tests fserrors and error_limiter to decide
  // whether to allocate them.
  memset(cq, 0, sizeof(*cq));
  cinfo->cquantize = &cq->pub;
  cq->pub.start_pass = start_pass_2_quant;
  cq->pub.new_color_map = new_color_map_2_quant;
  // The histogram and the pixel loops are fixed at three samples per pixel.
  if (cinfo->out_color_components != 3) ERREXIT(cinfo, JERR_NOTIMPL);
  cq->histogram = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, hist2d, HIST_C0_ELEMS);
  for (int i = 0; i < HIST_C0_ELEMS; i++)
    cq->histogram[i] = (hist2d)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                       HIST_C1_ELEMS * HIST_C2_ELEMS * sizeof(histcell));
  // The planes were just allocated and have not been cleared yet.
  cq->needs_zeroed = 1;
  // A caller that only supplies its own map needs no palette storage, so the limits on
  // desired_colors are checked only here.
  if (cinfo->enable_2pass_quant) {
    int desired = cinfo->desired_colors;
    if (desired < 8) ERREXIT1(cinfo, JERR_QUANT_FEW_COLORS, 8);
    if (desired > MAXJSAMPLE + 1) ERREXIT1(cinfo, JERR_QUANT_MANY_COLORS, MAXJSAMPLE + 1);
    cq->sv_colormap = cinfo->mem->alloc_sarray((j_common_ptr)cinfo, JPOOL_IMAGE, (JDIMENSION)desired, 3);
    cq->desired = desired;
  }
  if (cinfo->dither_mode != JDITHER_NONE) cinfo->dither_mode = JDITHER_FS;
  if (cinfo->dither_mode == JDITHER_FS) {
    cq->fserrors = (FSERROR *)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                      (size_t)(cinfo->output_width + 2) * 3 * sizeof(FSERROR));
    init_error_limit(cinfo);
  }
}
