// Banded regions: one set of algorithms over the coordinate width, instantiated for the 32-bit family
// (mondrel_region32_*) and the 16-bit family (mondrel_region_*).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mondrel-private.h"

namespace {

// Pixels a translated region may keep, in both families.
constexpr int64_t kTranslateMin = -32768;
// An upper limit for the exclusive edges x2 and y2, so the last pixel that can be kept is at
// 32766.
constexpr int64_t kTranslateMax = 32767;
// Band functions and validation grow records by at least this policy.
constexpr int32_t kGrowDoublingLimit = 500;
// Applies when one more box is asked for. A full record of 500 boxes grows to 1000, while one of
// 501 grows to 751.
constexpr int32_t kGrowLinearStep = 250;
// Records of this size or smaller are never shrunk by finish, as the memory gained would not pay
// for the realloc.
constexpr int32_t kShrinkMinSize = 50;
// Number of sub-regions that validate can hold before its table has to move from the stack to the
// heap.
constexpr int kStackSubRegions = 64;
constexpr int kStackWidenBoxes = 16;

// Only reports: it returns normally, and the operation that found the malformed region carries on.
void log_region_error(const char *prefix, const char *suffix, const char *message) {
  std::fprintf(stderr, "*** BUG ***\n%s%s: %s\nSet a breakpoint on 'log_region_error' to debug\n\n", prefix, suffix,
               message);
}

// Shared records are never written; const lets the compiler see that they never reach free.
const mondrel_box32_t region32_empty_box_storage = {0, 0, 0, 0};
// A size of 0 marks a record that is not on the heap; free_data and rect_alloc both rely on that.
// Empty and broken have identical contents and are told apart by address alone, so they must stay
// two separate objects.
const mondrel_region32_data_t region32_empty_data_storage = {0, 0};
const mondrel_region32_data_t region32_broken_data_storage = {0, 0};

// Not const like the 32-bit records, because the replaceable pointers below have non-const types.
// The algorithms still treat them as read-only.
mondrel_box16_t region16_own_empty_box = {0, 0, 0, 0};
mondrel_region16_data_t region16_own_empty_data = {0, 0};
mondrel_region16_data_t region16_own_broken_data = {0, 0};

}  // namespace

// The 16-bit family's replaceable shared records; every use reads them at that moment.
static mondrel_box16_t *mondrel_region_empty_box = &region16_own_empty_box;
static mondrel_region16_data_t *mondrel_region_empty_data = &region16_own_empty_data;
static mondrel_region16_data_t *mondrel_broken_data = &region16_own_broken_data;

namespace {

// Binds the algorithms to one coordinate width: the types, the box limit, the prefix for error
// messages and the shared records.
struct family32 {
  using box_t = mondrel_box32_t;
  using data_t = mondrel_region32_data_t;
  using region_t = mondrel_region32_t;
  using coord_t = int32_t;
  // With 16-byte boxes and the 8-byte header, the largest record takes 0xFFFFFFF8 bytes, so the
  // byte count still fits in 32 bits.
  static constexpr int64_t kMaxBoxes = 0x0FFFFFFF;
  static constexpr const char *kPrefix = "mondrel_region32";
  static const box_t *empty_box() { return &region32_empty_box_storage; }
  // The cast is needed because the region's data field is a non-const pointer. Writing through it
  // would modify a const object, so code must test size before it touches numRects.
  static data_t *empty_data() { return const_cast<data_t *>(&region32_empty_data_storage); }
  static data_t *broken_data() { return const_cast<data_t *>(&region32_broken_data_storage); }
};

struct family16 {
  using box_t = mondrel_box16_t;
  using data_t = mondrel_region16_data_t;
  using region_t = mondrel_region16_t;
  using coord_t = int16_t;
  // Boxes are 8 bytes here, which gives the same largest record of 0xFFFFFFF8 bytes as in the
  // 32-bit family.
  static constexpr int64_t kMaxBoxes = 0x1FFFFFFE;
  static constexpr const char *kPrefix = "mondrel_region";
  static const box_t *empty_box() { return mondrel_region_empty_box; }
  static data_t *empty_data() { return mondrel_region_empty_data; }
  static data_t *broken_data() { return mondrel_broken_data; }
};

// Every coordinate the algorithms compute is an int; storing it keeps the low bits of the family's width.
template <class F> typename F::coord_t narrow(int64_t v) { return static_cast<typename F::coord_t>(v); }

// A region has three forms. With data null it is the single box in extents; with a size of 0 it
// points to a shared record and has no boxes; otherwise data is an owned heap record. Heap boxes
// are sorted by y1, then x1, and boxes with the same y1 form a band with one common y2. Finished
// regions keep a heap record only for two or more boxes, and extents is then their bounding box.
template <class F> struct regions {
  using box_t = typename F::box_t;
  using data_t = typename F::data_t;
  using region_t = typename F::region_t;
  using band_func_t = bool (*)(region_t *, const box_t *, const box_t *, const box_t *, const box_t *, int, int);

  static void report(const char *suffix, const char *message) { log_region_error(F::kPrefix, suffix, message); }

  // The boxes follow the header directly in the same allocation, so a pointer obtained here is
  // invalid once the record is reallocated.
  static box_t *rects(data_t *d) { return reinterpret_cast<box_t *>(d + 1); }
  static const box_t *rects(const data_t *d) { return reinterpret_cast<const box_t *>(d + 1); }
  static int num(const region_t *r) { return r->data ? r->data->numRects : 1; }
  static const box_t *boxes(const region_t *r) { return r->data ? rects(r->data) : &r->extents; }
  // Compares addresses. A broken region also has no boxes and therefore passes is_empty, so an
  // operation that handles empty input must ask about broken separately or the failure is lost.
  static bool is_broken(const region_t *r) { return r->data == F::broken_data(); }
  static bool is_empty(const region_t *r) { return r->data && r->data->numRects == 0; }
  // Leaves r->data as it was, so the caller must assign a new value before the region is used
  // again. Null and shared records are skipped.
  static void free_data(region_t *r) {
    if (r->data && r->data->size) std::free(r->data);
  }
  // Not the opposite of bad: a box with zero width or height, such as x 5 to 5, is neither. It
  // counts as empty without an error, while an inverted box is reported.
  static bool good(const box_t &b) { return b.x1 < b.x2 && b.y1 < b.y2; }
  static bool bad(const box_t &b) { return b.x1 > b.x2 || b.y1 > b.y2; }
  // Boxes are half-open, so x ranges 0 to 10 and 10 to 20 only touch and do not overlap.
  static bool overlap(const box_t &a, const box_t &b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
  }
  static bool contains(const box_t &outer, const box_t &inner) {
    return outer.x1 <= inner.x1 && outer.x2 >= inner.x2 && outer.y1 <= inner.y1 && outer.y2 >= inner.y2;
  }
  // Does not free the old record; use it only where there is none or where ownership has moved
  // elsewhere.
  static void make_empty(region_t *r) {
    r->extents = *F::empty_box();
    r->data = F::empty_data();
  }

  // The header is left uninitialised; the caller has to set size and numRects.
  static data_t *alloc_data(int64_t n) {
    if (n < 0 || n > F::kMaxBoxes) return nullptr;
    return static_cast<data_t *>(std::malloc(sizeof(data_t) + static_cast<size_t>(n) * sizeof(box_t)));
  }

  // Puts the region into the failed state, which later operations pass on to their results. The
  // result is always false, so callers can return it directly.
  static bool break_region(region_t *r) {
    free_data(r);
    r->extents = *F::empty_box();
    r->data = F::broken_data();
    return false;
  }

  // Makes room for n more boxes. A single-box region first moves its extents into slot 0 and so
  // gets n + 1 slots; a shared record is replaced by a fresh one with n slots; a heap record grows
  // in place. On failure the region is broken and its old boxes are gone.
  static bool rect_alloc(region_t *r, int64_t n) {
    data_t *d;
    if (!r->data) {
      ++n;
      d = alloc_data(n);
      if (!d) return break_region(r);
      d->numRects = 1;
      rects(d)[0] = r->extents;
    } else if (!r->data->size) {
      d = alloc_data(n);
      if (!d) return break_region(r);
      d->numRects = 0;
    } else {
      int64_t used = r->data->numRects;
      // A request for one box means the caller appends one at a time, so growth is generous to
      // keep reallocations rare. Larger requests are taken as exact.
      if (n == 1) n = used <= kGrowDoublingLimit ? used : kGrowLinearStep;
      n += used;
      if (n > F::kMaxBoxes) return break_region(r);
      d = static_cast<data_t *>(std::realloc(r->data, sizeof(data_t) + static_cast<size_t>(n) * sizeof(box_t)));
      // A failed realloc leaves the old block allocated and r->data still points to it, so
      // break_region can free it.
      if (!d) return break_region(r);
    }
    d->size = static_cast<int32_t>(n);
    r->data = d;
    return true;
  }

  // Needs a non-null data. A shared record has both counts at 0, so the full test sends it to
  // rect_alloc before anything is written.
  static bool append_box(region_t *r, int x1, int y1, int x2, int y2) {
    if (r->data->numRects == r->data->size && !rect_alloc(r, 1)) return false;
    box_t &b = rects(r->data)[r->data->numRects++];
    b.x1 = narrow<F>(x1);
    b.y1 = narrow<F>(y1);
    b.x2 = narrow<F>(x2);
    b.y2 = narrow<F>(y2);
    return true;
  }

  // Copies boxes unchanged. The source must not lie in r's own record, because rect_alloc may move
  // that; op detaches an aliased record for this reason.
  static bool append_run(region_t *r, const box_t *from, const box_t *to) {
    int n = static_cast<int>(to - from);
    if (!n) return true;
    if (r->data->size < r->data->numRects + n && !rect_alloc(r, n)) return false;
    std::memmove(rects(r->data) + r->data->numRects, from, static_cast<size_t>(n) * sizeof(box_t));
    r->data->numRects += n;
    return true;
  }

  // Copies the x ranges of a band but gives them new vertical limits, since op often needs only a
  // slice of an input band.
  static bool append_band(region_t *r, const box_t *from, const box_t *to, int y1, int y2) {
    int n = static_cast<int>(to - from);
    if (r->data->size < r->data->numRects + n && !rect_alloc(r, n)) return false;
    // Must be computed after the possible reallocation above.
    box_t *out = rects(r->data) + r->data->numRects;
    for (const box_t *b = from; b != to; ++b, ++out) {
      out->x1 = b->x1;
      out->x2 = b->x2;
      out->y1 = narrow<F>(y1);
      out->y2 = narrow<F>(y2);
    }
    r->data->numRects += n;
    return true;
  }

  // Merges two bands that touch vertically and have the same x ranges. A band over y 0 to 10 and
  // one over y 10 to 20, both with x 0 to 5, become one box over y 0 to 20. The return value is
  // the start of the band that the next one must be compared with: prev_start after a merge,
  // otherwise cur_start. Both bands must have the same number of boxes.
  static int coalesce(region_t *r, int prev_start, int cur_start) {
    int count = cur_start - prev_start;
    // No band lies above the first one, so both indices are equal and there is nothing to merge.
    if (!count) return cur_start;
    box_t *prev = rects(r->data) + prev_start;
    box_t *cur = rects(r->data) + cur_start;
    if (prev->y2 != cur->y1) return cur_start;
    for (int i = 0; i < count; ++i)
      if (prev[i].x1 != cur[i].x1 || prev[i].x2 != cur[i].x2) return cur_start;
    auto y2 = cur->y2;
    for (int i = 0; i < count; ++i) prev[i].y2 = y2;
    r->data->numRects -= count;
    return prev_start;
  }

  // After a band was added at cur_start: merge it into the band above when both have the same box count.
  static int coalesce_rule(region_t *r, int prev_start, int cur_start) {
    if (cur_start - prev_start == r->data->numRects - cur_start) return coalesce(r, prev_start, cur_start);
    return cur_start;
  }

  // Brings a built record into its standard form: the shared empty record for no boxes, plain
  // extents for one. Except in the one-box case it does not update extents, so the caller has to
  // do that afterwards.
  static void finish(region_t *r) {
    data_t *d = r->data;
    if (d->numRects == 0) {
      free_data(r);
      r->data = F::empty_data();
    } else if (d->numRects == 1) {
      // The box must be copied out before its record is freed.
      r->extents = rects(d)[0];
      free_data(r);
      r->data = nullptr;
    } else if (d->numRects < d->size / 2 && d->size > kShrinkMinSize) {
      auto *smaller = static_cast<data_t *>(
          std::realloc(d, sizeof(data_t) + static_cast<size_t>(d->numRects) * sizeof(box_t)));
      // If shrinking fails the larger record is still valid and is simply kept.
      if (smaller) {
        smaller->size = smaller->numRects;
        r->data = smaller;
      }
    }
  }

  // Bands are sorted, so the first box gives the top and the last gives the bottom; the x limits
  // can come from any band and need the full scan. Without boxes the extents shrink to a point at
  // their old corner, which selfcheck accepts as empty.
  static void set_extents(region_t *r) {
    if (!r->data) return;
    if (!r->data->size) {
      r->extents.x2 = r->extents.x1;
      r->extents.y2 = r->extents.y1;
      return;
    }
    const box_t *b = rects(r->data);
    const box_t *last = b + r->data->numRects - 1;
    r->extents.x1 = b->x1;
    r->extents.y1 = b->y1;
    r->extents.x2 = last->x2;
    r->extents.y2 = last->y2;
    for (; b <= last; ++b) {
      if (b->x1 < r->extents.x1) r->extents.x1 = b->x1;
      if (b->x2 > r->extents.x2) r->extents.x2 = b->x2;
    }
  }

  // ---- band functions ----

  static bool union_o(region_t *r, const box_t *r1, const box_t *r1_end, const box_t *r2, const box_t *r2_end, int y1,
                      int y2) {
    // x1 and x2 hold the run being built. Boxes from both bands are taken in order of their left
    // edge and either extend the run or close it and start a new one. Both bands must be
    // non-empty, as the first box is read without a test.
    int x1, x2;
    if (r1->x1 < r2->x1) {
      x1 = r1->x1;
      x2 = r1->x2;
      ++r1;
    } else {
      x1 = r2->x1;
      x2 = r2->x2;
      ++r2;
    }
    auto merge = [&](const box_t *&b) {
      // Using <= also joins boxes that only touch: x 0 to 10 followed by 10 to 20 gives one box
      // from 0 to 20.
      if (b->x1 <= x2) {
        if (x2 < b->x2) x2 = b->x2;
      } else {
        if (!append_box(r, x1, y1, x2, y2)) return false;
        x1 = b->x1;
        x2 = b->x2;
      }
      ++b;
      return true;
    };
    while (r1 != r1_end && r2 != r2_end) {
      if (!(r1->x1 < r2->x1 ? merge(r1) : merge(r2))) return false;
    }
    while (r1 != r1_end)
      if (!merge(r1)) return false;
    while (r2 != r2_end)
      if (!merge(r2)) return false;
    // The last run is still open when the inputs end, so it must be written here.
    return append_box(r, x1, y1, x2, y2);
  }

  static bool intersect_o(region_t *r, const box_t *r1, const box_t *r1_end, const box_t *r2, const box_t *r2_end,
                          int y1, int y2) {
    // Emits the common part of the two current boxes, then moves past whichever ends first, or
    // both if they end together. For x 0 to 10 and 20 to 30 against 5 to 25, it emits 5 to 10,
    // then 20 to 25.
    do {
      int x1 = std::max<int>(r1->x1, r2->x1);
      int x2 = std::min<int>(r1->x2, r2->x2);
      if (x1 < x2 && !append_box(r, x1, y1, x2, y2)) return false;
      if (r1->x2 == x2) ++r1;
      if (r2->x2 == x2) ++r2;
    } while (r1 != r1_end && r2 != r2_end);
    return true;
  }

  static bool subtract_o(region_t *r, const box_t *r1, const box_t *r1_end, const box_t *r2, const box_t *r2_end,
                         int y1, int y2) {
    // x1 is the left edge of the part of the current r1 box not yet decided. Taking 3 to 5 from 0
    // to 10 emits 0 to 3 and moves x1 to 5; the loop after the main one then emits 5 to 10.
    int x1 = r1->x1;
    auto next_minuend = [&] {
      ++r1;
      if (r1 != r1_end) x1 = r1->x1;
    };
    do {
      if (r2->x2 <= x1) {
        ++r2;
      } else if (r2->x1 <= x1) {
        x1 = r2->x2;
        // When the r1 box is used up, r2 stays where it is, because the same box may also cover
        // the next one in r1.
        if (x1 >= r1->x2) next_minuend();
        else ++r2;
      } else if (r2->x1 < r1->x2) {
        if (!append_box(r, x1, y1, r2->x1, y2)) return false;
        x1 = r2->x2;
        if (x1 >= r1->x2) next_minuend();
        else ++r2;
      } else {
        // The r2 box starts beyond this r1 box, so the remainder is final, and r2 is kept for the
        // next box.
        if (r1->x2 > x1 && !append_box(r, x1, y1, r1->x2, y2)) return false;
        next_minuend();
      }
    } while (r1 != r1_end && r2 != r2_end);
    while (r1 != r1_end) {
      if (!append_box(r, x1, y1, r1->x2, y2)) return false;
      next_minuend();
    }
    return true;
  }

  // Returns one past the last box with the same y1 as b, or end if b is already at end.
  static const box_t *band_end(const box_t *b, const box_t *end) {
    const box_t *e = b;
    while (e != end && e->y1 == b->y1) ++e;
    return e;
  }

  // The generic band operator; both regions are non-empty.
  static bool op(region_t *new_reg, const region_t *reg1, const region_t *reg2, band_func_t band, bool append1,
                 bool append2) {
    if (is_broken(reg1) || is_broken(reg2)) return break_region(new_reg);
    // The box pointers are taken before new_reg is touched. If new_reg is also a single-box
    // operand they point at its extents, which therefore must not change until finish.
    const box_t *r1 = boxes(reg1), *r1_end = r1 + num(reg1);
    const box_t *r2 = boxes(reg2), *r2_end = r2 + num(reg2);
    data_t *detached = nullptr;
    // A starting guess that avoids most reallocations; the append functions grow the record if the
    // result is larger.
    int64_t m = 2 * static_cast<int64_t>(std::max(num(reg1), num(reg2)));
    if ((new_reg == reg1 && num(reg1) > 1) || (new_reg == reg2 && num(reg2) > 1)) {
      // The output is also an input with its own record, which is still being read. It is set
      // aside here and freed on both the success and the failure path.
      detached = new_reg->data;
      new_reg->data = F::empty_data();
    } else if (!new_reg->data) {
      new_reg->data = F::empty_data();
    } else if (new_reg->data->size) {
      new_reg->data->numRects = 0;
    }
    auto fail = [&] {
      std::free(detached);
      return break_region(new_reg);
    };
    if (new_reg->data->size < m && !rect_alloc(new_reg, m)) return fail();

    // Bottom of the last strip handled. Starting at the smaller top means the first band is not
    // clipped.
    int ybot = std::min<int>(r1->y1, r2->y1);
    int prev = 0;
    do {
      const box_t *r1_band_end = band_end(r1, r1_end);
      const box_t *r2_band_end = band_end(r2, r2_end);
      int ytop;
      if (r1->y1 < r2->y1) {
        if (append1) {
          // The strip covered by r1 alone, minus what earlier passes already handled. With r1 over
          // y 0 to 10 and r2 over 4 to 6, this emits 0 to 4, the band function handles 4 to 6, and
          // the code after the loop emits 6 to 10.
          int top = std::max<int>(r1->y1, ybot), bot = std::min<int>(r1->y2, r2->y1);
          // The strip is empty if the next r2 band starts right where the last strip ended.
          if (top != bot) {
            int cur = new_reg->data->numRects;
            if (!append_band(new_reg, r1, r1_band_end, top, bot)) return fail();
            prev = coalesce_rule(new_reg, prev, cur);
          }
        }
        ytop = r2->y1;
      } else if (r2->y1 < r1->y1) {
        if (append2) {
          int top = std::max<int>(r2->y1, ybot), bot = std::min<int>(r2->y2, r1->y1);
          if (top != bot) {
            int cur = new_reg->data->numRects;
            if (!append_band(new_reg, r2, r2_band_end, top, bot)) return fail();
            prev = coalesce_rule(new_reg, prev, cur);
          }
        }
        ytop = r1->y1;
      } else {
        ytop = r1->y1;
      }
      ybot = std::min<int>(r1->y2, r2->y2);
      // Fails when the current bands do not meet: for y 0 to 5 and 8 to 12, ytop is 8 and ybot is
      // 5, and only the upper band is passed.
      if (ybot > ytop) {
        int cur = new_reg->data->numRects;
        if (!band(new_reg, r1, r1_band_end, r2, r2_band_end, ytop, ybot)) return fail();
        prev = coalesce_rule(new_reg, prev, cur);
      }
      // Only a band that ends at ybot is finished; the other stays current, and its remaining
      // height is handled in later passes.
      if (r1->y2 == ybot) r1 = r1_band_end;
      if (r2->y2 == ybot) r2 = r2_band_end;
    } while (r1 != r1_end && r2 != r2_end);

    const box_t *rest = nullptr, *rest_end = nullptr;
    if (r1 != r1_end && append1) {
      rest = r1;
      rest_end = r1_end;
    } else if (r2 != r2_end && append2) {
      rest = r2;
      rest_end = r2_end;
    }
    if (rest) {
      // Only the first remaining band may be partly consumed or may match the last output band, so
      // it is clipped and merged. The bands below it are already in final form and are copied as
      // they are.
      const box_t *rest_band_end = band_end(rest, rest_end);
      int cur = new_reg->data->numRects;
      if (!append_band(new_reg, rest, rest_band_end, std::max<int>(rest->y1, ybot), rest->y2)) return fail();
      prev = coalesce_rule(new_reg, prev, cur);
      if (!append_run(new_reg, rest_band_end, rest_end)) return fail();
    }
    std::free(detached);
    finish(new_reg);
    return true;
  }

  // ---- public operations ----

  static bool selfcheck(const region_t *r) {
    // The test for the standard form: a heap record with one box is rejected, as that box belongs
    // in extents, and so is a broken region, since its shared record is not the empty one.
    if (r->extents.x1 > r->extents.x2 || r->extents.y1 > r->extents.y2) return false;
    if (!r->data) return true;
    int n = r->data->numRects;
    if (n == 0)
      return r->extents.x1 == r->extents.x2 && r->extents.y1 == r->extents.y2 &&
             (r->data->size != 0 || r->data == F::empty_data());
    if (n == 1) return false;
    const box_t *b = rects(r->data);
    box_t ext = b[0];
    for (int i = 1; i < n; ++i) {
      const box_t &p = b[i - 1], &c = b[i];
      if (!good(c) || c.y1 < p.y1) return false;
      if (c.y1 == p.y1 && (c.x1 < p.x2 || c.y2 != p.y2)) return false;
      if (c.x1 < ext.x1) ext.x1 = c.x1;
      if (c.x2 > ext.x2) ext.x2 = c.x2;
    }
    // Boxes are in y order, so the bottom comes from the last box while the x limits were gathered
    // in the loop.
    ext.y2 = b[n - 1].y2;
    return ext.x1 == r->extents.x1 && ext.y1 == r->extents.y1 && ext.x2 == r->extents.x2 && ext.y2 == r->extents.y2;
  }

  // A failed check only logs; callers continue with the region as it is.
  static void check(const region_t *r, const char *suffix, const char *message) {
    if (!selfcheck(r)) report(suffix, message);
  }

  static void init(region_t *r) { make_empty(r); }

  // For storage that holds no region yet, since an old record would be lost. A zero-sized box
  // quietly gives an empty region, while an inverted one is also reported.
  static void init_with_extents(region_t *r, const box_t *box, const char *suffix) {
    r->extents = *box;
    r->data = nullptr;
    if (!good(r->extents)) {
      if (bad(r->extents)) report(suffix, "Invalid rectangle passed");
      init(r);
    }
  }

  static void init_rect(region_t *r, int x, int y, unsigned width, unsigned height) {
    box_t b;
    if constexpr (sizeof(typename F::coord_t) == 2) {
      int16_t x1 = narrow<F>(x), y1 = narrow<F>(y);
      b.x1 = x1;
      b.y1 = y1;
      // The sum wraps to 16 bits: x 32760 with width 10 ends at -32766, which makes the box
      // inverted, so it is reported and the region becomes empty.
      b.x2 = narrow<F>(x1 + static_cast<int16_t>(width));
      b.y2 = narrow<F>(y1 + static_cast<int16_t>(height));
    } else {
      b.x1 = x;
      b.y1 = y;
      b.x2 = wrap_add(x, static_cast<int32_t>(width));
      b.y2 = wrap_add(y, static_cast<int32_t>(height));
    }
    init_with_extents(r, &b, "_init_rect");
  }

  // Leaves the fields unchanged, so the region has to be initialised again before any further use.
  static void fini(region_t *r) {
    check(r, "_fini", "Malformed region region");
    free_data(r);
  }

  // dst must already be initialised, because its old record is reused or freed. Null and shared
  // records are taken over by pointer; a heap record is always duplicated, so no two regions own
  // the same one.
  static bool copy(region_t *dst, const region_t *src) {
    check(dst, "_copy", "Malformed region dst");
    check(src, "_copy", "Malformed region src");
    if (dst == src) return true;
    dst->extents = src->extents;
    if (!src->data || !src->data->size) {
      free_data(dst);
      dst->data = src->data;
      // A broken source has no content to give: the copy is broken too, and says so.
      return !is_broken(src);
    }
    // An existing record is kept if it is large enough, which saves an allocation and leaves size
    // larger than numRects.
    if (!dst->data || dst->data->size < src->data->numRects) {
      free_data(dst);
      dst->data = alloc_data(src->data->numRects);
      if (!dst->data) return break_region(dst);
      dst->data->size = src->data->numRects;
    }
    dst->data->numRects = src->data->numRects;
    std::memmove(rects(dst->data), rects(src->data), static_cast<size_t>(src->data->numRects) * sizeof(box_t));
    return true;
  }

  static bool unite(region_t *new_reg, const region_t *reg1, const region_t *reg2) {
    check(reg1, "_union", "Malformed region reg1");
    check(reg2, "_union", "Malformed region reg2");
    check(new_reg, "_union", "Malformed region new_reg");
    if (reg1 == reg2) return copy(new_reg, reg1);
    if (is_empty(reg1)) {
      if (is_broken(reg1)) return break_region(new_reg);
      return new_reg == reg2 ? true : copy(new_reg, reg2);
    }
    if (is_empty(reg2)) {
      if (is_broken(reg2)) return break_region(new_reg);
      return new_reg == reg1 ? true : copy(new_reg, reg1);
    }
    // A single box that contains the other region's extents is already the whole union, so no band
    // work is needed.
    if (!reg1->data && contains(reg1->extents, reg2->extents)) return new_reg == reg1 ? true : copy(new_reg, reg1);
    if (!reg2->data && contains(reg2->extents, reg1->extents)) return new_reg == reg2 ? true : copy(new_reg, reg2);
    // Computed before op runs, because new_reg may be one of the operands and finish can overwrite
    // its extents.
    box_t ext;
    ext.x1 = std::min(reg1->extents.x1, reg2->extents.x1);
    ext.y1 = std::min(reg1->extents.y1, reg2->extents.y1);
    ext.x2 = std::max(reg1->extents.x2, reg2->extents.x2);
    ext.y2 = std::max(reg1->extents.y2, reg2->extents.y2);
    if (!op(new_reg, reg1, reg2, union_o, true, true)) return false;
    new_reg->extents = ext;
    check(new_reg, "_union", "Malformed region new_reg");
    return true;
  }

  // Adds one rectangle by wrapping it in a temporary region. With data null that region owns no
  // memory, so it needs no fini.
  static bool union_rect(region_t *dest, const region_t *source, int x, int y, unsigned width, unsigned height) {
    region_t box_region;
    box_region.data = nullptr;
    if constexpr (sizeof(typename F::coord_t) == 2) {
      box_region.extents.x1 = narrow<F>(x);
      box_region.extents.y1 = narrow<F>(y);
      box_region.extents.x2 = narrow<F>(static_cast<int16_t>(x) + static_cast<int16_t>(width));
      box_region.extents.y2 = narrow<F>(static_cast<int16_t>(y) + static_cast<int16_t>(height));
    } else {
      box_region.extents = {x, y, wrap_add(x, static_cast<int32_t>(width)), wrap_add(y, static_cast<int32_t>(height))};
    }
    if (!good(box_region.extents)) {
      if (bad(box_region.extents)) report("_union_rect", "Invalid rectangle passed");
      return copy(dest, source);
    }
    return unite(dest, source, &box_region);
  }

  // Frees the boxes and shrinks extents to their corner, then installs a shared record. The result
  // is false only for the broken record.
  static bool collapse(region_t *r, data_t *data) {
    free_data(r);
    r->extents.x2 = r->extents.x1;
    r->extents.y2 = r->extents.y1;
    r->data = data;
    return data != F::broken_data();
  }

  static bool intersect(region_t *new_reg, const region_t *reg1, const region_t *reg2) {
    check(reg1, "_intersect", "Malformed region reg1");
    check(reg2, "_intersect", "Malformed region reg2");
    check(new_reg, "_intersect", "Malformed region new_reg");
    if (is_empty(reg1) || is_empty(reg2) || !overlap(reg1->extents, reg2->extents)) {
      bool broken = is_broken(reg1) || is_broken(reg2);
      if (broken) return collapse(new_reg, F::broken_data());
      collapse(new_reg, F::empty_data());
    } else if (!reg1->data && !reg2->data) {
      // Built in a local because new_reg may be reg1 or reg2, whose extents are still being read.
      box_t b;
      b.x1 = std::max(reg1->extents.x1, reg2->extents.x1);
      b.y1 = std::max(reg1->extents.y1, reg2->extents.y1);
      b.x2 = std::min(reg1->extents.x2, reg2->extents.x2);
      b.y2 = std::min(reg1->extents.y2, reg2->extents.y2);
      free_data(new_reg);
      new_reg->extents = b;
      new_reg->data = nullptr;
    } else if (!reg2->data && contains(reg2->extents, reg1->extents)) {
      return copy(new_reg, reg1);
    } else if (!reg1->data && contains(reg1->extents, reg2->extents)) {
      return copy(new_reg, reg2);
    } else if (reg1 == reg2) {
      return copy(new_reg, reg1);
    } else {
      if (!op(new_reg, reg1, reg2, intersect_o, false, false)) return false;
      // The intersection can be much smaller than either input's extents, so the bounds must be
      // found from the resulting boxes.
      set_extents(new_reg);
    }
    check(new_reg, "_intersect", "Malformed region new_reg");
    return true;
  }

  static bool subtract(region_t *reg_d, const region_t *reg_m, const region_t *reg_s) {
    check(reg_m, "_subtract", "Malformed region reg_m");
    check(reg_s, "_subtract", "Malformed region reg_s");
    check(reg_d, "_subtract", "Malformed region reg_d");
    // Nothing can be removed in these cases, so the result is a copy of reg_m. A broken reg_s
    // comes first, since what it should remove is unknown.
    if (is_empty(reg_m) || is_empty(reg_s) || !overlap(reg_m->extents, reg_s->extents)) {
      if (is_broken(reg_s)) return break_region(reg_d);
      return copy(reg_d, reg_m);
    }
    // Has to come after the tests above: a broken region minus itself must stay broken and not
    // become empty.
    if (reg_m == reg_s) return collapse(reg_d, F::empty_data());
    // Strips covered only by reg_m are kept and those covered only by reg_s are dropped, hence the
    // true and false.
    if (!op(reg_d, reg_m, reg_s, subtract_o, true, false)) return false;
    set_extents(reg_d);
    check(reg_d, "_subtract", "Malformed region reg_d");
    return true;
  }

  // Computes inv_rect minus reg1, so the result never reaches outside the given box.
  static bool inverse(region_t *new_reg, const region_t *reg1, const box_t *inv_rect) {
    check(reg1, "_inverse", "Malformed region reg1");
    check(new_reg, "_inverse", "Malformed region new_reg");
    if (!good(*inv_rect)) {
      // Nothing lies inside a box that is not good.
      if (is_broken(reg1)) return break_region(new_reg);
      return collapse(new_reg, F::empty_data());
    }
    if (is_empty(reg1) || !overlap(*inv_rect, reg1->extents)) {
      if (is_broken(reg1)) return break_region(new_reg);
      free_data(new_reg);
      new_reg->extents = *inv_rect;
      new_reg->data = nullptr;
      return true;
    }
    region_t inv_reg;
    inv_reg.extents = *inv_rect;
    inv_reg.data = nullptr;
    if (!op(new_reg, &inv_reg, reg1, subtract_o, true, false)) return false;
    set_extents(new_reg);
    check(new_reg, "_inverse", "Malformed region new_reg");
    return true;
  }

  // The upper edges are exclusive: x2 of -32768 means the last column is -32769 at most, which is
  // already outside.
  static bool no_pixel_in_range(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    return x2 <= kTranslateMin || y2 <= kTranslateMin || x1 >= kTranslateMax || y1 >= kTranslateMax;
  }

  // One-sided clamping: x1 is raised, and only otherwise x2 lowered (likewise for y).
  static void clamp(int64_t &lo, int64_t &hi) {
    if (lo < kTranslateMin) lo = kTranslateMin;
    else if (hi > kTranslateMax) hi = kTranslateMax;
  }

  static void translate(region_t *r, int dx, int dy) {
    check(r, "_translate", "Malformed region region");
    // The sums are formed in 64 bits so that the range tests see the true position even where a
    // 32-bit sum would overflow.
    int64_t x1 = int64_t{r->extents.x1} + dx, y1 = int64_t{r->extents.y1} + dy;
    int64_t x2 = int64_t{r->extents.x2} + dx, y2 = int64_t{r->extents.y2} + dy;
    auto store = [](box_t &b, int64_t a1, int64_t b1, int64_t a2, int64_t b2) {
      b.x1 = narrow<F>(static_cast<int32_t>(a1));
      b.y1 = narrow<F>(static_cast<int32_t>(b1));
      b.x2 = narrow<F>(static_cast<int32_t>(a2));
      b.y2 = narrow<F>(static_cast<int32_t>(b2));
    };
    store(r->extents, x1, y1, x2, y2);
    int n = r->data ? r->data->numRects : 0;
    box_t *b = r->data ? rects(r->data) : nullptr;
    // The extents enclose all boxes, so one test on them shows that no box needs clipping or
    // dropping.
    if (x1 >= kTranslateMin && y1 >= kTranslateMin && x2 <= kTranslateMax && y2 <= kTranslateMax) {
      for (int i = 0; i < n; ++i)
        store(b[i], b[i].x1 + int64_t{dx}, b[i].y1 + int64_t{dy}, b[i].x2 + int64_t{dx}, b[i].y2 + int64_t{dy});
      return;
    }
    // A shared record (empty or broken) is never written: only its extents move.
    bool shared = r->data && !r->data->size;
    if (no_pixel_in_range(x1, y1, x2, y2)) {
      r->extents.x2 = r->extents.x1;
      r->extents.y2 = r->extents.y1;
      if (!shared) {
        free_data(r);
        r->data = F::empty_data();
      }
      return;
    }
    clamp(x1, x2);
    clamp(y1, y2);
    store(r->extents, x1, y1, x2, y2);
    if (r->data && !shared) {
      // Compacts in place. kept never exceeds i, so a box is read before its slot can be
      // overwritten, and the order is preserved.
      int kept = 0;
      for (int i = 0; i < n; ++i) {
        int64_t bx1 = b[i].x1 + int64_t{dx}, by1 = b[i].y1 + int64_t{dy};
        int64_t bx2 = b[i].x2 + int64_t{dx}, by2 = b[i].y2 + int64_t{dy};
        if (no_pixel_in_range(bx1, by1, bx2, by2)) continue;
        clamp(bx1, bx2);
        clamp(by1, by2);
        store(b[kept++], bx1, by1, bx2, by2);
      }
      r->data->numRects = kept;
      if (kept == 0) {
        r->extents.x2 = r->extents.x1;
        r->extents.y2 = r->extents.y1;
        free_data(r);
        r->data = F::empty_data();
      } else if (kept == 1) {
        r->extents = b[0];
        free_data(r);
        r->data = nullptr;
      } else {
        set_extents(r);
      }
    }
    check(r, "_translate", "Malformed region region");
  }

  static void reset(region_t *r, const box_t *box) {
    check(r, "_reset", "Malformed region region");
    free_data(r);
    if (good(*box)) {
      r->extents = *box;
      r->data = nullptr;
    } else {
      init(r);  // a box that is not good covers nothing
    }
  }

  // A partly built region. The two band starts are indices and not pointers, because appending can
  // move the record.
  struct sub_region_t {
    region_t reg;
    int prev_band;
    int cur_band;
  };

  // Turns a record of at least two good, unsorted boxes into a banded region.
  static bool validate(region_t *badreg) {
    // After sorting, each box goes to the first sub-region where it extends the last band or
    // starts below it; if none fits, a new sub-region is opened. The sub-regions are then united
    // in pairs. Boxes over x and y 0 to 10 and 5 to 15 start in the same columns but different
    // bands, so they land in two sub-regions, whose union has three bands.
    int numRects = badreg->data->numRects;
    box_t *input = rects(badreg->data);
    std::sort(input, input + numRects,
              [](const box_t &a, const box_t &b) { return a.y1 != b.y1 ? a.y1 < b.y1 : a.x1 < b.x1; });

    sub_region_t stack_list[kStackSubRegions];
    sub_region_t *ri = stack_list;
    int64_t size_ri = kStackSubRegions;
    int num_ri = 1;
    ri[0].prev_band = 0;
    ri[0].cur_band = 0;
    // Sub-region 0 takes over badreg's record. Emptying badreg a few lines down leaves one owner,
    // so the failure path cannot free the record twice.
    ri[0].reg = *badreg;
    ri[0].reg.extents = input[0];
    ri[0].reg.data->numRects = 1;
    make_empty(badreg);
    bool ok = true;

    // Sub-region 0 writes at most one box per box read, so it never overtakes the reading position.
    for (int i = numRects - 1, k = 1; i > 0; --i, ++k) {
      // Copied by value, because the append below may write to this very slot when the box joins
      // sub-region 0.
      box_t box = rects(ri[0].reg.data)[k];
      bool placed = false;
      for (int j = 0; j < num_ri && !placed; ++j) {
        sub_region_t *rit = &ri[j];
        region_t *reg = &rit->reg;
        box_t *last = &rects(reg->data)[reg->data->numRects - 1];
        if (box.y1 == last->y1 && box.y2 == last->y2) {
          // Boxes with equal y1 arrive in x1 order, so comparing with the last box of the band is
          // enough.
          if (box.x1 <= last->x2) {
            if (box.x2 > last->x2) last->x2 = box.x2;
          } else if (!append_box(reg, box.x1, box.y1, box.x2, box.y2)) {
            ok = false;
          }
          placed = true;
        } else if (box.y1 >= last->y2) {
          // The last box of a closed band holds its largest x2 and the first box of the new band
          // its smallest x1, so these two tests keep the x limits current.
          if (reg->extents.x2 < last->x2) reg->extents.x2 = last->x2;
          if (reg->extents.x1 > box.x1) reg->extents.x1 = box.x1;
          // The finished band can be merged upwards only now that all its boxes are known;
          // cur_band then marks where the new one starts.
          rit->prev_band = coalesce_rule(reg, rit->prev_band, rit->cur_band);
          rit->cur_band = reg->data->numRects;
          if (!append_box(reg, box.x1, box.y1, box.x2, box.y2)) ok = false;
          placed = true;
        }
      }
      if (!ok) break;
      if (placed) continue;
      if (num_ri == size_ri) {
        int64_t bytes = 2 * size_ri * static_cast<int64_t>(sizeof(sub_region_t));
        if (bytes > INT32_MAX) {
          ok = false;
          break;
        }
        sub_region_t *grown;
        // The stack array cannot be passed to realloc, so the first growth allocates and copies.
        if (ri == stack_list) {
          grown = static_cast<sub_region_t *>(std::malloc(static_cast<size_t>(bytes)));
          if (grown) std::memcpy(grown, ri, static_cast<size_t>(num_ri) * sizeof(sub_region_t));
        } else {
          grown = static_cast<sub_region_t *>(std::realloc(ri, static_cast<size_t>(bytes)));
        }
        if (!grown) {
          ok = false;
          break;
        }
        ri = grown;
        size_ri *= 2;
      }
      sub_region_t *rit = &ri[num_ri++];
      rit->prev_band = 0;
      rit->cur_band = 0;
      rit->reg.extents = box;
      rit->reg.data = nullptr;
      // Estimates an even share of the i boxes left. With i at 10 and two sub-regions it asks for
      // 6, and rect_alloc adds a slot for the box stored in extents.
      if (!rect_alloc(&rit->reg, (i + num_ri) / num_ri)) {
        ok = false;
        break;
      }
    }

    if (ok) {
      for (int j = 0; j < num_ri; ++j) {
        region_t *reg = &ri[j].reg;
        box_t *last = &rects(reg->data)[reg->data->numRects - 1];
        reg->extents.y2 = last->y2;
        if (reg->extents.x2 < last->x2) reg->extents.x2 = last->x2;
        // The last band of each sub-region had no successor to trigger its merge, so that is done
        // here.
        coalesce_rule(reg, ri[j].prev_band, ri[j].cur_band);
        if (reg->data->numRects == 1) {
          free_data(reg);
          reg->data = nullptr;
        }
      }
      while (num_ri > 1) {
        int half = num_ri / 2;
        // With an odd count, sub-region 0 sits out the round. For five, 1 joins 3 and 2 joins 4,
        // which leaves three for the next round.
        for (int j = num_ri & 1; j < half + (num_ri & 1); ++j) {
          region_t *reg = &ri[j].reg, *hreg = &ri[j + half].reg;
          box_t ext = reg->extents;
          if (!op(reg, reg, hreg, union_o, true, true)) ok = false;
          ext.x1 = std::min(ext.x1, hreg->extents.x1);
          ext.y1 = std::min(ext.y1, hreg->extents.y1);
          ext.x2 = std::max(ext.x2, hreg->extents.x2);
          ext.y2 = std::max(ext.y2, hreg->extents.y2);
          if (ok) reg->extents = ext;
          free_data(hreg);
          hreg->data = nullptr;
        }
        // The round runs to its end even after a failure, so each upper half has been freed by now
        // and cleanup only has to cover the lower indices.
        num_ri -= half;
        if (!ok) break;
      }
    }

    if (!ok) {
      for (int j = 0; j < num_ri; ++j) free_data(&ri[j].reg);
      if (ri != stack_list) std::free(ri);
      return break_region(badreg);
    }
    *badreg = ri[0].reg;
    if (ri != stack_list) std::free(ri);
    if (!selfcheck(badreg)) log_region_error("", "validate", "Malformed region badreg");
    return true;
  }

  // Accepts boxes in any order, overlapping or empty. The region is overwritten without being
  // freed, and with a count of 0 or less the input pointer is never read.
  static bool init_rects(region_t *r, const box_t *input, int count) {
    if (count == 1) {
      init_rect(r, input[0].x1, input[0].y1, static_cast<unsigned>(wrap_sub(input[0].x2, input[0].x1)),
                static_cast<unsigned>(wrap_sub(input[0].y2, input[0].y1)));
      return true;
    }
    init(r);
    if (count <= 0) return true;
    if (!rect_alloc(r, count)) return false;
    box_t *b = rects(r->data);
    std::memcpy(b, input, static_cast<size_t>(count) * sizeof(box_t));
    // Squeezes out boxes that are not good, without a report, so that validate sees only real
    // ones.
    int kept = 0;
    for (int i = 0; i < count; ++i)
      if (good(b[i])) b[kept++] = b[i];
    r->data->numRects = kept;
    if (kept == 0) {
      free_data(r);
      init(r);
      return true;
    }
    if (kept == 1) {
      r->extents = b[0];
      free_data(r);
      r->data = nullptr;
      check(r, "_init_rects", "Malformed region region");
      return true;
    }
    r->extents.x1 = r->extents.x2 = 0;
    return validate(r);
  }

  static bool contains_point(const region_t *r, int x, int y, box_t *box) {
    check(r, "_contains_point", "Malformed region region");
    if (is_empty(r)) return false;
    const box_t &e = r->extents;
    if (x < e.x1 || x >= e.x2 || y < e.y1 || y >= e.y2) return false;
    if (!r->data) {
      if (box) *box = e;
      return true;
    }
    // Relies on the sort order: once a box starts below the point, or to its right within the
    // band, no later box can contain it, and the search stops.
    const box_t *b = rects(r->data);
    for (int i = 0; i < r->data->numRects; ++i, ++b) {
      if (y >= b->y2) continue;
      if (y < b->y1 || x < b->x1) return false;
      if (x >= b->x2) continue;
      if (box) *box = *b;
      return true;
    }
    return false;
  }

  static int32_t contains_rectangle(const region_t *r, const box_t *rect) {
    check(r, "_contains_rectangle", "Malformed region region");
    if (is_empty(r) || !overlap(r->extents, *rect)) return MONDREL_REGION_OUT;
    if (!r->data) return contains(r->extents, *rect) ? MONDREL_REGION_IN : MONDREL_REGION_PART;
    // x and y mark the first point of rect not yet shown to be covered. Each box that reaches the
    // right edge moves y to the bottom of its band and x back to the left edge.
    bool part_in = false, part_out = false;
    int x = rect->x1, y = rect->y1;
    const box_t *b = rects(r->data), *end = b + r->data->numRects;
    for (; b != end; ++b) {
      if (b->y2 <= y) continue;
      if (b->y1 > y) {
        part_out = true;
        if (part_in || b->y1 >= rect->y2) break;
        // The gap above this band lies outside the region, so the search goes on from the band's
        // top.
        y = b->y1;
      }
      if (b->x2 <= x) continue;
      if (b->x1 > x) {
        part_out = true;
        if (part_in) break;
      }
      if (b->x1 < rect->x2) {
        part_in = true;
        if (part_out) break;
      }
      if (b->x2 >= rect->x2) {
        y = b->y2;
        if (y >= rect->y2) break;
        x = rect->x1;
      } else {
        // The band ends short of the right edge, which leaves an uncovered gap to the right of
        // this box.
        part_out = true;
        break;
      }
    }
    if (!part_in) return MONDREL_REGION_OUT;
    // Full coverage is reached only if y moved past the bottom of rect; stopping earlier means
    // something was left uncovered.
    return y < rect->y2 ? MONDREL_REGION_PART : MONDREL_REGION_IN;
  }

  static bool not_empty(const region_t *r) {
    check(r, "_not_empty", "Malformed region region");
    return !r->data || r->data->numRects != 0;
  }

  static box_t *extents(region_t *r) {
    check(r, "_extents", "Malformed region region");
    return &r->extents;
  }

  static int n_rects(const region_t *r) { return num(r); }

  // Returns the live boxes, not a copy. For a single-box region this points at its own extents,
  // and changing the region can invalidate it. count may be null.
  static box_t *rectangles(const region_t *r, int *count) {
    if (count) *count = num(r);
    return const_cast<box_t *>(boxes(r));
  }

  // Compares box by box, which works because the band form gives equal areas the same list of
  // boxes.
  static bool equal(const region_t *a, const region_t *b) {
    if (a->extents.x1 != b->extents.x1 || a->extents.y1 != b->extents.y1 || a->extents.x2 != b->extents.x2 ||
        a->extents.y2 != b->extents.y2)
      return false;
    int n = num(a);
    if (n != num(b)) return false;
    const box_t *ba = boxes(a), *bb = boxes(b);
    for (int i = 0; i < n; ++i)
      if (ba[i].x1 != bb[i].x1 || ba[i].y1 != bb[i].y1 || ba[i].x2 != bb[i].x2 || ba[i].y2 != bb[i].y2) return false;
    return true;
  }

  static int print(const region_t *r) {
    int n = num(r);
    int size = r->data ? r->data->size : 0;
    std::fprintf(stderr, "num: %d size: %d\n", n, size);
    std::fprintf(stderr, "extents: %d %d %d %d\n", r->extents.x1, r->extents.y1, r->extents.x2, r->extents.y2);
    const box_t *b = boxes(r);
    for (int i = 0; i < n; ++i) std::fprintf(stderr, "%d %d %d %d \n", b[i].x1, b[i].y1, b[i].x2, b[i].y2);
    std::fprintf(stderr, "\n");
    return n;
  }
};

using r32 = regions<family32>;
using r16 = regions<family16>;

}  // namespace

// Generates the public C functions of one family: P is the name prefix, R and B the region and box
// types, and IMPL the template instance. An operation added here appears in both families.
#define MONDREL_REGION_EXPORTS(P, R, B, IMPL)                                                                       \
  extern "C" {                                                                                                      \
  void P##_init(R *region) { IMPL::init(region); }                                                                  \
  void P##_init_rect(R *region, int x, int y, unsigned width, unsigned height) {                                    \
    IMPL::init_rect(region, x, y, width, height);                                                                   \
  }                                                                                                                 \
  void P##_init_with_extents(R *region, const B *extents) {                                                         \
    IMPL::init_with_extents(region, extents, "_init_with_extents");                                                 \
  }                                                                                                                 \
  mondrel_bool_t P##_init_rects(R *region, const B *boxes, int count) {                                             \
    return IMPL::init_rects(region, boxes, count);                                                                  \
  }                                                                                                                 \
  void P##_fini(R *region) { IMPL::fini(region); }                                                                  \
  mondrel_bool_t P##_copy(R *dst, const R *src) { return IMPL::copy(dst, src); }                                    \
  mondrel_bool_t P##_union(R *new_reg, const R *reg1, const R *reg2) { return IMPL::unite(new_reg, reg1, reg2); }   \
  mondrel_bool_t P##_union_rect(R *dest, const R *source, int x, int y, unsigned width, unsigned height) {          \
    return IMPL::union_rect(dest, source, x, y, width, height);                                                     \
  }                                                                                                                 \
  mondrel_bool_t P##_intersect(R *new_reg, const R *reg1, const R *reg2) {                                          \
    return IMPL::intersect(new_reg, reg1, reg2);                                                                    \
  }                                                                                                                 \
  mondrel_bool_t P##_subtract(R *reg_d, const R *reg_m, const R *reg_s) {                                           \
    return IMPL::subtract(reg_d, reg_m, reg_s);                                                                     \
  }                                                                                                                 \
  mondrel_bool_t P##_inverse(R *new_reg, const R *reg1, const B *inv_rect) {                                        \
    return IMPL::inverse(new_reg, reg1, inv_rect);                                                                  \
  }                                                                                                                 \
  void P##_translate(R *region, int dx, int dy) { IMPL::translate(region, dx, dy); }                                \
  void P##_reset(R *region, const B *box) { IMPL::reset(region, box); }                                             \
  mondrel_bool_t P##_contains_point(const R *region, int x, int y, B *box) {                                        \
    return IMPL::contains_point(region, x, y, box);                                                                 \
  }                                                                                                                 \
  int32_t P##_contains_rectangle(const R *region, const B *rect) { return IMPL::contains_rectangle(region, rect); } \
  mondrel_bool_t P##_not_empty(const R *region) { return IMPL::not_empty(region); }                                 \
  B *P##_extents(R *region) { return IMPL::extents(region); }                                                       \
  int P##_n_rects(const R *region) { return IMPL::n_rects(region); }                                                \
  B *P##_rectangles(const R *region, int *n_rects) { return IMPL::rectangles(region, n_rects); }                    \
  mondrel_bool_t P##_equal(const R *reg1, const R *reg2) { return IMPL::equal(reg1, reg2); }                        \
  mondrel_bool_t P##_selfcheck(const R *region) { return IMPL::selfcheck(region); }                                 \
  int P##_print(const R *region) { return IMPL::print(region); }                                                    \
  }

MONDREL_REGION_EXPORTS(mondrel_region32, mondrel_region32_t, mondrel_box32_t, r32)
MONDREL_REGION_EXPORTS(mondrel_region, mondrel_region16_t, mondrel_box16_t, r16)

extern "C" {

// Stores the pointers without copying, so the records must outlive all 16-bit regions. Call it
// before creating any: existing regions would keep the old addresses and no longer be recognised
// as empty or broken. Both records need a size of 0, or free_data would try to free them.
void mondrel_region_set_static_pointers(mondrel_box16_t *empty_box, mondrel_region16_data_t *empty_data,
                                        mondrel_region16_data_t *broken_data) {
  mondrel_region_empty_box = empty_box;
  mondrel_region_empty_data = empty_data;
  mondrel_broken_data = broken_data;
}

mondrel_bool_t mondrel_region32_copy_from_region16(mondrel_region32_t *dst, const mondrel_region16_t *src) {
  // A broken source has no content to convert; the failure is reported and dst left as it was.
  if (src->data == mondrel_broken_data) return false;
  int n = 0;
  const mondrel_box16_t *in = mondrel_region_rectangles(src, &n);
  mondrel_box32_t local[kStackWidenBoxes];
  mondrel_box32_t *out = local;
  // Up to 16 boxes are widened on the stack; larger regions need a temporary heap array.
  if (n > kStackWidenBoxes) {
    out = static_cast<mondrel_box32_t *>(mondrel_malloc_ab(static_cast<unsigned>(n), sizeof(mondrel_box32_t)));
    if (!out) return false;
  }
  for (int i = 0; i < n; ++i) out[i] = {in[i].x1, in[i].y1, in[i].x2, in[i].y2};
  // Released only after the temporary array exists, so an allocation failure above leaves dst
  // untouched.
  mondrel_region32_fini(dst);
  mondrel_bool_t ok = mondrel_region32_init_rects(dst, out, n);
  if (out != local) std::free(out);
  return ok;
}

mondrel_bool_t mondrel_region16_copy_from_region32(mondrel_region16_t *dst, const mondrel_region32_t *src) {
  if (src->data == &region32_broken_data_storage) return false;
  int n = 0;
  const mondrel_box32_t *in = mondrel_region32_rectangles(src, &n);
  mondrel_box16_t *out = nullptr;
  if (n > 0) {
    out = static_cast<mondrel_box16_t *>(mondrel_malloc_ab(static_cast<unsigned>(n), sizeof(mondrel_box16_t)));
    if (!out) return false;
  }
  // Each coordinate keeps its low 16 bits, so 40000 becomes -25536. As this can change the order
  // of boxes, the region is rebuilt through init_rects and not copied as it stands.
  for (int i = 0; i < n; ++i)
    out[i] = {static_cast<int16_t>(in[i].x1), static_cast<int16_t>(in[i].y1), static_cast<int16_t>(in[i].x2),
              static_cast<int16_t>(in[i].y2)};
  mondrel_region_fini(dst);
  // For an empty source out is still null, which is fine because init_rects does not read its
  // input when the count is 0.
  mondrel_bool_t ok = mondrel_region_init_rects(dst, out, n);
  std::free(out);
  return ok;
}

}  // extern "C"

static_assert(sizeof(mondrel_box32_t) == 16 && sizeof(mondrel_box16_t) == 8);
// The headers must stay 8 bytes, as both the box limits and the position of the boxes behind the
// header depend on it.
static_assert(sizeof(mondrel_region32_data_t) == 8 && sizeof(mondrel_region16_data_t) == 8);
// Pins the public layout, with the data pointer directly after the extents. The totals assume
// 8-byte pointers, so a target with another pointer size does not compile.
static_assert(sizeof(mondrel_region32_t) == 24 && offsetof(mondrel_region32_t, data) == 16);
static_assert(sizeof(mondrel_region16_t) == 16 && offsetof(mondrel_region16_t, data) == 8);
