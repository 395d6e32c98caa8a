/* Row filter selection for writing: which filters may be tried, the optional weighting by earlier choices
 * and per-filter costs, and the least-sum choice of one row's filter. */
#include <stdint.h>
#include <stdlib.h>

#include "ni_internal.h"

enum { FILTER_TYPES = 5, HISTORY_EMPTY = 255 };
static const int WEIGHT_ONE = 256, COST_ONE = 8;
static const png_uint_32 SUM_MAX = 0x7fffffffu;

static png_uint_16 to_u16(double v) { return (png_uint_16)ni_clamp(v + 0.5, 0.0, 65535.0); }

void png_set_filter(png_structp png_ptr, int method, int filters) {
  if (!png_ptr) return;
  if (method == PNG_INTRAPIXEL_DIFFERENCING && (png_ptr->mng_features & PNG_FLAG_MNG_FILTER_64)) method = 0;
  if (method != 0) png_error(png_ptr, "Unknown custom filter method");
  int f = filters & 0xff;
  switch (f) {
    case 0: png_ptr->filter_mask = PNG_FILTER_NONE; break;
    case 1: png_ptr->filter_mask = PNG_FILTER_SUB; break;
    case 2: png_ptr->filter_mask = PNG_FILTER_UP; break;
    case 3: png_ptr->filter_mask = PNG_FILTER_AVG; break;
    case 4: png_ptr->filter_mask = PNG_FILTER_PAETH; break;
    case 5:
    case 6:
    case 7:
      png_warning(png_ptr, "Unknown row filter for method 0");
      png_ptr->filter_mask = PNG_FILTER_NONE;
      break;
    default: png_ptr->filter_mask = (png_byte)f; break;
  }
  if (!png_ptr->row_buffer) return;
  png_size_t size = (png_size_t)png_ptr->row_bytes + 1;
  if ((png_ptr->filter_mask & PNG_FILTER_SUB) && !png_ptr->sub_row) {
    png_ptr->sub_row = (png_bytep)png_malloc(png_ptr, (png_uint_32)size);
    png_ptr->sub_row[0] = PNG_FILTER_VALUE_SUB;
  }
  static const struct {
    png_byte bit, type;
    const char *warning;
  } later[3] = {{PNG_FILTER_UP, PNG_FILTER_VALUE_UP, "Can't add Up filter after starting"},
                {PNG_FILTER_AVG, PNG_FILTER_VALUE_AVG, "Can't add Average filter after starting"},
                {PNG_FILTER_PAETH, PNG_FILTER_VALUE_PAETH, "Can't add Paeth filter after starting"}};
  png_bytep *rows[3] = {&png_ptr->up_row, &png_ptr->average_row, &png_ptr->paeth_row};
  for (int i = 0; i < 3; ++i) {
    if (!(png_ptr->filter_mask & later[i].bit) || *rows[i]) continue;
    if (!png_ptr->previous_row) {
      png_warning(png_ptr, later[i].warning);
      png_ptr->filter_mask = (png_byte)(png_ptr->filter_mask & ~later[i].bit);
      continue;
    }
    *rows[i] = (png_bytep)png_malloc(png_ptr, (png_uint_32)size);
    (*rows[i])[0] = later[i].type;
  }
  if (!png_ptr->filter_mask) png_ptr->filter_mask = PNG_FILTER_NONE;
}

void png_set_filter_heuristics(png_structp png_ptr, int heuristic_method, int num_weights, png_doublep filter_weights,
                               png_doublep filter_costs) {
  if (!png_ptr) return;
  if (heuristic_method >= 3) {
    png_warning(png_ptr, "Unknown filter heuristic method");
    return;
  }
  if (heuristic_method == PNG_FILTER_HEURISTIC_DEFAULT) heuristic_method = PNG_FILTER_HEURISTIC_UNWEIGHTED;
  if (!filter_weights || num_weights < 0 || heuristic_method == PNG_FILTER_HEURISTIC_UNWEIGHTED)
    png_ptr->history_length = 0;
  else png_ptr->history_length = (png_byte)(num_weights > 255 ? 255 : num_weights);
  png_ptr->heuristic_method = (png_byte)heuristic_method;
  if (png_ptr->history_length > 0) {
    /* a new history length gets arrays of its own size, so entries never run past them */
    png_free(png_ptr, png_ptr->filter_history);
    png_free(png_ptr, png_ptr->history_weights);
    png_free(png_ptr, png_ptr->inverse_history_weights);
    png_ptr->filter_history = NULL;
    png_ptr->history_weights = png_ptr->inverse_history_weights = NULL;
    png_ptr->filter_history = (png_bytep)png_malloc(png_ptr, png_ptr->history_length);
    memset(png_ptr->filter_history, HISTORY_EMPTY, png_ptr->history_length);
    png_ptr->history_weights = (png_uint_16p)png_malloc(png_ptr, png_ptr->history_length * sizeof(png_uint_16));
    png_ptr->inverse_history_weights = (png_uint_16p)png_malloc(png_ptr, png_ptr->history_length * sizeof(png_uint_16));
    for (int i = 0; i < png_ptr->history_length; ++i) {
      double w = filter_weights[i];
      if (w < 0.0) {
        png_ptr->history_weights[i] = png_ptr->inverse_history_weights[i] = WEIGHT_ONE;
      } else {
        png_ptr->inverse_history_weights[i] = to_u16(WEIGHT_ONE * w);
        png_ptr->history_weights[i] = w > 0.0 ? to_u16(WEIGHT_ONE / w) : 65535;
      }
    }
  }
  if (!png_ptr->filter_costs) {
    png_ptr->filter_costs = (png_uint_16p)png_malloc(png_ptr, FILTER_TYPES * sizeof(png_uint_16));
    png_ptr->inverse_filter_costs = (png_uint_16p)png_malloc(png_ptr, FILTER_TYPES * sizeof(png_uint_16));
    for (int i = 0; i < FILTER_TYPES; ++i) png_ptr->filter_costs[i] = png_ptr->inverse_filter_costs[i] = COST_ONE;
  }
  for (int t = 0; t < FILTER_TYPES; ++t) {
    if (!filter_costs || filter_costs[t] < 0.0) {
      png_ptr->filter_costs[t] = png_ptr->inverse_filter_costs[t] = COST_ONE;
    } else if (filter_costs[t] >= 1.0) {
      png_ptr->inverse_filter_costs[t] = to_u16(COST_ONE / filter_costs[t]);
      png_ptr->filter_costs[t] = to_u16(COST_ONE * filter_costs[t]);
    }
  }
}

/* Weighted sum (method 2) of a raw magnitude sum for filter type t. */
static png_uint_32 weigh(png_structp png_ptr, png_uint_32 sum, int t, const png_uint_16 *weights,
                         const png_uint_16 *costs) {
  if (png_ptr->heuristic_method != PNG_FILTER_HEURISTIC_WEIGHTED) return sum;
  png_uint_32 lo = sum & 0xffff, hi = (sum >> 10) & 0x3fffc0;
  for (int j = 0; j < png_ptr->history_length; ++j)
    if (png_ptr->filter_history[j] == t) {
      lo = (lo * weights[j]) >> 8;
      hi = (hi * weights[j]) >> 8;
    }
  lo = (lo * costs[t]) >> 3;
  hi = (hi * costs[t]) >> 3;
  return hi > 0x3fffc0 ? SUM_MAX : (hi << 10) + lo;
}

static inline png_uint_32 magnitude(png_byte v) { return v < 128 ? v : 256u - v; }

template <int TYPE> static inline int predict(png_const_bytep row, png_const_bytep prev, png_size_t i, png_size_t bpp) {
  int a = i >= bpp ? row[i - bpp] : 0;
  int b = prev ? prev[i] : 0;
  if (TYPE == PNG_FILTER_VALUE_SUB) return a;
  if (TYPE == PNG_FILTER_VALUE_UP) return b;
  if (TYPE == PNG_FILTER_VALUE_AVG) return (a + b) >> 1;
  return ni_paeth(a, b, (prev && i >= bpp) ? prev[i - bpp] : 0);
}

/* Filtering runs 16 bytes to a vector (the portable kernel a byte at a time); the running sum is tested against
 * the bar once per block of up to 4 vectors. */
enum { WIDE = 16, BLOCK = 4 * WIDE };

/* Filters bytes [from, to) of a candidate row of n bytes one at a time, adding to *sum; returns 1 when the
 * candidate is abandoned. */
template <int TYPE> static int fill_bytes(png_bytep out, png_const_bytep row, png_const_bytep prev, png_size_t from,
                                          png_size_t to, png_size_t n, png_size_t bpp, png_uint_32 bar, int summing,
                                          png_uint_32 *sum) {
  for (png_size_t i = from; i < to; ++i) {
    out[i] = (png_byte)(row[i] - predict<TYPE>(row, prev, i, bpp));
    *sum += magnitude(out[i]);
    if (summing && *sum > bar && i + 1 < n) return 1;
  }
  return 0;
}

#if SUITE_X86_SIMD
#include "x86/filter_sse2.h"
#endif

/* Filters bytes [i, i + len) of a candidate row, len a multiple of WIDE and i >= bpp; returns their
 * magnitude sum. */
template <int TYPE> static inline uint64_t fill_block(png_bytep out, png_const_bytep row, png_const_bytep prev,
                                                      png_size_t i, png_size_t len, png_size_t bpp) {
#if SUITE_X86_SIMD
  return ni_sse2_fill_block<TYPE>(out, row, prev, i, len, bpp);
#else
  uint64_t sum = 0;
  for (png_size_t k = i; k < i + len; ++k) {
    out[k] = (png_byte)(row[k] - predict<TYPE>(row, prev, k, bpp));
    sum += magnitude(out[k]);
  }
  return sum;
#endif
}

/* Adds the filtered bytes [i, i + len), whose magnitudes sum to block_sum, to *sum; returns 1 when the
 * candidate is abandoned among them. */
static inline int add_block(png_const_bytep out, png_size_t i, png_size_t len, png_size_t n, png_uint_32 bar,
                            uint64_t block_sum, png_uint_32 *sum) {
  uint64_t total = *sum + block_sum;
  if (total <= bar && total <= UINT32_MAX) {
    *sum = (png_uint_32)total;
    return 0;
  }
  for (png_size_t j = i; j < i + len; ++j) {
    *sum += magnitude(out[j]);
    if (*sum > bar && j + 1 < n) return 1;
  }
  return 0;
}

/* Fills one candidate row, stopping once its running sum passes `bar` before the last byte; returns the sum
 * or SUM_MAX+1. The sum is the u32 byte-by-byte sum: a block that would carry it past the bar or out of 32
 * bits is added up byte by byte, so the candidate is abandoned exactly where the byte loop would. */
template <int TYPE> static png_uint_32 fill_typed(png_bytep out, png_const_bytep row, png_const_bytep prev,
                                                  png_size_t n, png_size_t bpp, png_uint_32 bar, int summing) {
  png_uint_32 sum = 0;
  png_size_t i = bpp < n ? bpp : n;
  if (fill_bytes<TYPE>(out, row, prev, 0, i, n, bpp, bar, summing, &sum)) return SUM_MAX + 1;
  while (n - i >= WIDE) {
    png_size_t len = n - i >= BLOCK ? BLOCK : WIDE;
    uint64_t block_sum = fill_block<TYPE>(out, row, prev, i, len, bpp);
    if (summing && add_block(out, i, len, n, bar, block_sum, &sum)) return SUM_MAX + 1;
    i += len;
  }
  if (fill_bytes<TYPE>(out, row, prev, i, n, n, bpp, bar, summing, &sum)) return SUM_MAX + 1;
  return summing ? sum : 0;
}

/* The u32 magnitude sum of an unfiltered row. */
static png_uint_32 row_sum(png_const_bytep row, png_size_t n) {
  png_size_t i = 0;
  uint64_t total = 0;
#if SUITE_X86_SIMD
  i = n / WIDE * WIDE;
  total = ni_sse2_magnitude_sum(row, i);
#endif
  for (; i < n; ++i) total += magnitude(row[i]);
  return (png_uint_32)total;
}

static png_uint_32 fill_candidate(int type, png_bytep out, png_const_bytep row, png_const_bytep prev, png_size_t n,
                                  png_size_t bpp, png_uint_32 bar, int summing) {
  switch (type) {
    case PNG_FILTER_VALUE_SUB: return fill_typed<PNG_FILTER_VALUE_SUB>(out, row, prev, n, bpp, bar, summing);
    case PNG_FILTER_VALUE_UP: return fill_typed<PNG_FILTER_VALUE_UP>(out, row, prev, n, bpp, bar, summing);
    case PNG_FILTER_VALUE_AVG: return fill_typed<PNG_FILTER_VALUE_AVG>(out, row, prev, n, bpp, bar, summing);
    default: return fill_typed<PNG_FILTER_VALUE_PAETH>(out, row, prev, n, bpp, bar, summing);
  }
}

void png_write_find_filter(png_structp png_ptr, png_row_infop row_info) {
  png_bytep row = png_ptr->row_buffer + 1;
  png_bytep prev = png_ptr->previous_row ? png_ptr->previous_row + 1 : NULL;
  png_size_t n = row_info->rowbytes;
  png_size_t bpp = (row_info->pixel_depth + 7) >> 3;
  png_byte mask = png_ptr->filter_mask;
  png_bytep best = png_ptr->row_buffer;
  png_uint_32 best_sum = SUM_MAX;
  int single = (mask & (mask - 1) & 0xf8) == 0;
  if ((mask & PNG_FILTER_NONE) && !single) {
    png_uint_32 sum = row_sum(row, n);
    best_sum = weigh(png_ptr, sum > SUM_MAX ? SUM_MAX : sum, 0, png_ptr->history_weights, png_ptr->filter_costs);
  }
  static const png_byte bits[4] = {PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  png_bytep candidates[4] = {png_ptr->sub_row, png_ptr->up_row, png_ptr->average_row, png_ptr->paeth_row};
  for (int k = 0; k < 4; ++k) {
    if (!(mask & bits[k]) || !candidates[k]) continue;
    int type = k + 1;
    if (mask == bits[k]) {
      fill_candidate(type, candidates[k] + 1, row, prev, n, bpp, 0, 0);
      best = candidates[k];
      break;
    }
    png_uint_32 bar = best_sum;
    if (png_ptr->heuristic_method == PNG_FILTER_HEURISTIC_WEIGHTED)
      bar = weigh(png_ptr, best_sum, type, png_ptr->inverse_history_weights, png_ptr->inverse_filter_costs);
    png_uint_32 sum = fill_candidate(type, candidates[k] + 1, row, prev, n, bpp, bar, 1);
    if (sum > SUM_MAX) continue;
    sum = weigh(png_ptr, sum, type, png_ptr->history_weights, png_ptr->filter_costs);
    if (sum < best_sum) {
      best_sum = sum;
      best = candidates[k];
    }
  }
  png_byte chosen = best[0];
  png_write_filtered_row(png_ptr, best);
  if (png_ptr->history_length) {
    /* newest choice first; the oldest falls off the end */
    memmove(png_ptr->filter_history + 1, png_ptr->filter_history, png_ptr->history_length - 1u);
    png_ptr->filter_history[0] = chosen;
  }
}
