// Fuzzy comparison: similarity from the length of a short edit script (deletions and insertions), found by
// the divide-and-conquer form of Myers' O(ND) difference algorithm, with a cost cut-off that keeps long,
// very different strings cheap. The diagonal vectors live in a buffer kept per thread.
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"
#include "vernac.h"

namespace {

struct work_buffer {
  int *ints;
  size_t units;  // of two ints
};

vernac_once_control keys_init_once = VERNAC_ONCE_INITIALIZER;
pthread_key_t buffer_key;

void free_buffer(void *p) {
  auto *b = static_cast<work_buffer *>(p);
  free(b->ints);
  free(b);
}

void keys_init() {
  if (pthread_key_create(&buffer_key, free_buffer) != 0) abort();
}

struct context {
  const char *xv;
  const char *yv;
  int *fdiag;  // indexed by diagonal x - y
  int *bdiag;
  int too_expensive;
  size_t edits;
};

struct partition {
  int xmid, ymid;
  bool lo_minimal, hi_minimal;
};

// The middle snake of the rectangle: where a shortest script crosses the middle, or, past the cut-off,
// the better of the furthest forward and backward points.
void diag(int xoff, int xlim, int yoff, int ylim, bool find_minimal, partition *part, context *ctxt) {
  int *const fd = ctxt->fdiag;
  int *const bd = ctxt->bdiag;
  const char *const xv = ctxt->xv;
  const char *const yv = ctxt->yv;
  const int dmin = xoff - ylim, dmax = xlim - yoff;
  const int fmid = xoff - yoff, bmid = xlim - ylim;
  int fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
  const bool odd = ((fmid - bmid) & 1) != 0;
  fd[fmid] = xoff;
  bd[bmid] = xlim;
  for (int c = 1;; ++c) {
    if (fmin > dmin) fd[--fmin - 1] = -1;
    else ++fmin;
    if (fmax < dmax) fd[++fmax + 1] = -1;
    else --fmax;
    for (int d = fmax; d >= fmin; d -= 2) {
      int tlo = fd[d - 1], thi = fd[d + 1];
      int x = tlo < thi ? thi : tlo + 1;
      int y = x - d;
      while (x < xlim && y < ylim && xv[x] == yv[y]) x++, y++;
      fd[d] = x;
      if (odd && bmin <= d && d <= bmax && bd[d] <= x) {
        *part = {x, y, true, true};
        return;
      }
    }
    if (bmin > dmin) bd[--bmin - 1] = INT_MAX;
    else ++bmin;
    if (bmax < dmax) bd[++bmax + 1] = INT_MAX;
    else --bmax;
    for (int d = bmax; d >= bmin; d -= 2) {
      int tlo = bd[d - 1], thi = bd[d + 1];
      int x = tlo < thi ? tlo : thi - 1;
      int y = x - d;
      while (xoff < x && yoff < y && xv[x - 1] == yv[y - 1]) x--, y--;
      bd[d] = x;
      if (!odd && fmin <= d && d <= fmax && x <= fd[d]) {
        *part = {x, y, true, true};
        return;
      }
    }
    if (find_minimal || c < ctxt->too_expensive) continue;

    int fxybest = -1, fxbest = 0;
    for (int d = fmax; d >= fmin; d -= 2) {
      int x = fd[d] < xlim ? fd[d] : xlim;
      int y = x - d;
      if (ylim < y) x = ylim + d, y = ylim;
      if (fxybest < x + y) fxybest = x + y, fxbest = x;
    }
    int bxybest = INT_MAX, bxbest = 0;
    for (int d = bmax; d >= bmin; d -= 2) {
      int x = bd[d] > xoff ? bd[d] : xoff;
      int y = x - d;
      if (y < yoff) x = yoff + d, y = yoff;
      if (x + y < bxybest) bxybest = x + y, bxbest = x;
    }
    if ((xlim + ylim) - bxybest < fxybest - (xoff + yoff)) *part = {fxbest, fxybest - fxbest, true, false};
    else *part = {bxbest, bxybest - bxbest, false, true};
    return;
  }
}

void compareseq(int xoff, int xlim, int yoff, int ylim, bool find_minimal, context *ctxt) {
  const char *const xv = ctxt->xv;
  const char *const yv = ctxt->yv;
  for (;;) {
    while (xoff < xlim && yoff < ylim && xv[xoff] == yv[yoff]) xoff++, yoff++;
    while (xoff < xlim && yoff < ylim && xv[xlim - 1] == yv[ylim - 1]) xlim--, ylim--;
    if (xoff == xlim) {
      ctxt->edits += static_cast<size_t>(ylim - yoff);
      return;
    }
    if (yoff == ylim) {
      ctxt->edits += static_cast<size_t>(xlim - xoff);
      return;
    }
    partition part;
    diag(xoff, xlim, yoff, ylim, find_minimal, &part, ctxt);
    compareseq(xoff, part.xmid, yoff, part.ymid, part.lo_minimal, ctxt);
    xoff = part.xmid;
    yoff = part.ymid;
    find_minimal = part.hi_minimal;
  }
}

// This thread's buffer, with room for at least units pairs of ints.
int *thread_buffer(size_t units) {
  vernac_once(&keys_init_once, keys_init);
  auto *b = static_cast<work_buffer *>(pthread_getspecific(buffer_key));
  if (b == nullptr) {
    b = static_cast<work_buffer *>(xzalloc(sizeof(work_buffer)));
    if (pthread_setspecific(buffer_key, b) != 0) abort();
  }
  if (b->units < units) {
    size_t grown = 2 * b->units > units ? 2 * b->units : units;
    free(b->ints);
    b->ints = static_cast<int *>(xnmalloc(grown, 2 * sizeof(int)));
    b->units = grown;
  }
  return b->ints;
}

}  // namespace

extern "C" TOOLBASE_EXPORT double fstrcmp(const char *string1, const char *string2) {
  size_t xlen = strlen(string1), ylen = strlen(string2);
  if (xlen == 0 || ylen == 0) return xlen == 0 && ylen == 0 ? 1.0 : 0.0;
  // Diagonals are ints: longer strings are compared over their first INT_MAX / 4 bytes.
  const size_t limit = INT_MAX / 4;
  if (xlen > limit) xlen = limit;
  if (ylen > limit) ylen = limit;
  context ctxt;
  ctxt.xv = string1;
  ctxt.yv = string2;
  ctxt.too_expensive = 1;
  for (size_t s = xlen + ylen; s != 0; s >>= 2) ctxt.too_expensive <<= 1;
  if (ctxt.too_expensive < 256) ctxt.too_expensive = 256;
  int *buffer = thread_buffer(xlen + ylen + 3);
  ctxt.fdiag = buffer + ylen + 1;
  ctxt.bdiag = ctxt.fdiag + xlen + ylen + 3;
  ctxt.edits = 0;
  compareseq(0, static_cast<int>(xlen), 0, static_cast<int>(ylen), false, &ctxt);
  return static_cast<double>(xlen + ylen - ctxt.edits) / static_cast<double>(xlen + ylen);
}
