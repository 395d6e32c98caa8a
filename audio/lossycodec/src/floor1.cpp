// Floor 1: a piecewise-linear spectral envelope in a quantised dB domain. Header reading and writing,
// the per-block post decoding with neighbour prediction, and the integer line renderer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "codec_internal.h"
#include "floor1_table.h"

using namespace lossycodec;

namespace {

// Set on a post whose value is only its prediction. Later predictions still use the value, but
// floor1_inverse2 draws no line to it. It lies above the value bits, so masking with kValueMask
// restores the plain value.
constexpr int32_t kUncodedFlag = 0x8000;
constexpr int32_t kValueMask = 0x7fff;
// Number of quantiser steps for multipliers 1 to 4, chosen so that the largest step times its
// multiplier stays within the 256-entry table: 85 * 3 = 255 and 63 * 4 = 252.
constexpr int32_t kQuantRanges[4] = {256, 128, 86, 64};
constexpr int kDbTableMax = 255;

void floor1_free_info(void *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(vorbis_info_floor1));
  std::free(i);
}

void floor1_free_look(void *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(vorbis_look_floor1));
  std::free(i);
}

// Writes the fields in the order floor1_unpack reads them, so a change to one needs the same
// change in the other.
void floor1_pack(void *i, oggpack *opb) {
  auto *info = static_cast<vorbis_info_floor1 *>(i);
  int maxposit = info->postlist[1];
  int maxclass = -1;
  oggpack_write(opb, static_cast<uint32_t>(info->partitions), 5);
  for (int j = 0; j < info->partitions; j++) {
    oggpack_write(opb, static_cast<uint32_t>(info->partitionclass[j]), 4);
    maxclass = std::max(maxclass, info->partitionclass[j]);
  }
  // Classes are written up to the highest one in use, including unused ones below it, since the
  // reader derives the same count from the partition list.
  for (int j = 0; j < maxclass + 1; j++) {
    oggpack_write(opb, static_cast<uint32_t>(info->class_dim[j] - 1), 3);
    oggpack_write(opb, static_cast<uint32_t>(info->class_subs[j]), 2);
    if (info->class_subs[j]) oggpack_write(opb, static_cast<uint32_t>(info->class_book[j]), 8);
    // Stored one higher, so that -1, meaning no book, becomes 0.
    for (int k = 0; k < (1 << info->class_subs[j]); k++)
      oggpack_write(opb, static_cast<uint32_t>(info->class_subbook[j][k] + 1), 8);
  }
  oggpack_write(opb, static_cast<uint32_t>(info->mult - 1), 2);
  // Only the bit count is written and the reader takes 1 << rangebits as the end position, so
  // maxposit must be a power of two to survive: 128 gives 7 bits and comes back as 128.
  int rangebits = maxposit > 1 ? _ilog(static_cast<uint32_t>(maxposit - 1)) : 0;
  oggpack_write(opb, static_cast<uint32_t>(rangebits), 4);
  for (int j = 0, k = 0; j < info->partitions; j++) {
    int count = info->class_dim[info->partitionclass[j]];
    for (int c = 0; c < count; c++, k++) oggpack_write(opb, static_cast<uint32_t>(info->postlist[k + 2]), rangebits);
  }
}

void *floor1_unpack(vorbis_info *vi, oggpack *opb) {
  codec_setup_info *ci = setup_of(vi);
  auto *info = static_cast<vorbis_info_floor1 *>(std::calloc(1, sizeof(vorbis_info_floor1)));
  if (!info) return nullptr;
  auto fail = [info]() -> void * {
    floor1_free_info(info);
    return nullptr;
  };

  int maxclass = -1;
  info->partitions = oggpack_read(opb, 5);
  if (info->partitions < 0) return fail();
  for (int j = 0; j < info->partitions; j++) {
    info->partitionclass[j] = oggpack_read(opb, 4);
    if (info->partitionclass[j] < 0) return fail();
    maxclass = std::max(maxclass, info->partitionclass[j]);
  }
  for (int j = 0; j < maxclass + 1; j++) {
    info->class_dim[j] = oggpack_read(opb, 3) + 1;
    info->class_subs[j] = oggpack_read(opb, 2);
    if (info->class_subs[j] < 0) return fail();
    if (info->class_subs[j]) info->class_book[j] = oggpack_read(opb, 8);
    // Without subclasses no book number is read, and class_book keeps the zero from calloc.
    if (info->class_book[j] < 0 || info->class_book[j] >= ci->books) return fail();
    for (int k = 0; k < (1 << info->class_subs[j]); k++) {
      info->class_subbook[j][k] = oggpack_read(opb, 8) - 1;
      // -1 is a valid entry meaning no book; a failed read ends up as -2 and is refused.
      if (info->class_subbook[j][k] < -1 || info->class_subbook[j][k] >= ci->books) return fail();
    }
  }

  info->mult = oggpack_read(opb, 2) + 1;
  int rangebits = oggpack_read(opb, 4);
  if (rangebits < 0) return fail();

  int count = 0;
  for (int j = 0, k = 0; j < info->partitions; j++) {
    count += info->class_dim[info->partitionclass[j]];
    // Two entries are reserved for the implied end posts, at 0 and at 1 << rangebits.
    if (count > kMaxPosts - 2) return fail();  // more posts than the list can hold
    for (; k < count; k++) {
      int t = info->postlist[k + 2] = oggpack_read(opb, rangebits);
      if (t < 0 || t >= (1 << rangebits)) return fail();
    }
  }
  info->postlist[0] = 0;
  info->postlist[1] = 1 << rangebits;

  // Positions must be distinct, the two implied ends included, so that each post has one definite
  // place in the order floor1_look builds. Sorting a copy leaves the coded order intact, which
  // prediction depends on.
  int32_t sorted[kMaxPosts];
  std::copy(info->postlist, info->postlist + count + 2, sorted);
  std::sort(sorted, sorted + count + 2);
  for (int j = 1; j < count + 2; j++)
    if (sorted[j - 1] == sorted[j]) return fail();
  return info;
}

void *floor1_look(vorbis_dsp *vd, void *in) {
  auto *info = static_cast<vorbis_info_floor1 *>(in);
  auto *look = static_cast<vorbis_look_floor1 *>(std::calloc(1, sizeof(vorbis_look_floor1)));
  if (!look) return nullptr;
  look->vi = info;
  look->books = setup_of(vd->vi)->fullbooks;
  look->n = info->postlist[1];

  int n = 0;
  for (int i = 0; i < info->partitions; i++) n += info->class_dim[info->partitionclass[i]];
  n += 2;
  look->posts = n;

  // forward_index goes from rank to post, reverse_index from post to rank, and sorted_index from
  // rank to position. Positions {0, 128, 64, 16, 32} give forward {0, 3, 4, 2, 1} and reverse {0,
  // 4, 3, 1, 2}.
  for (int i = 0; i < n; i++) look->forward_index[i] = i;
  std::sort(look->forward_index, look->forward_index + n,
            [info](int32_t a, int32_t b) { return info->postlist[a] < info->postlist[b]; });
  for (int i = 0; i < n; i++) look->reverse_index[look->forward_index[i]] = i;
  for (int i = 0; i < n; i++) look->sorted_index[i] = info->postlist[look->forward_index[i]];
  look->quant_q = kQuantRanges[info->mult - 1];

  // Finds the nearest posts on either side of each coded post among those earlier in the list
  // only, so their values are known when it is predicted. With positions {0, 128, 64, 16, 32}, the
  // post at 32 gets the posts at 16 and 64.
  for (int i = 0; i < n - 2; i++) {
    int lo = 0, hi = 1;
    int lx = 0, hx = look->n;
    int currentx = info->postlist[i + 2];
    for (int j = 0; j < i + 2; j++) {
      int x = info->postlist[j];
      if (x > lx && x < currentx) {
        lo = j;
        lx = x;
      }
      if (x < hx && x > currentx) {
        hi = j;
        hx = x;
      }
    }
    look->loneighbor[i] = lo;
    look->hineighbor[i] = hi;
  }
  return look;
}

int clamp_db(int y) { return std::clamp(y, 0, kDbTableMax); }

}  // namespace

// Interpolates between two posts in integers, rounding toward y0: from 100 at 0 to 61 at 128,
// position 32 gives 39 * 32 / 128 = 9 and so 91. The masks drop the uncoded flag, and x0 and x1
// must differ.
int lossycodec::floor1_predict(int x0, int x1, int y0, int y1, int x) {
  y0 &= kValueMask;
  y1 &= kValueMask;
  int dy = y1 - y0;
  int adx = x1 - x0;
  int ady = std::abs(dy);
  int off = (ady * (x - x0)) / adx;
  return dy < 0 ? y0 - off : y0 + off;
}

namespace {

// A line rising or falling by less than one step in eight as runs of one value: the walk's error reaches
// the width after ceil((adx - err) / ady) points, one division per run, and each run multiplies as one
// plain loop. Both ends lie in the table.
void render_runs(int n, int x0, int x1, int y0, int y1, float *d) {
  const int adx = x1 - x0;
  const int ady = y1 >= y0 ? y1 - y0 : y0 - y1;
  const int sy = y1 >= y0 ? 1 : -1;
  // Posts may lie past the block's n values, so the line is cut there. Point x1 itself is left to
  // the next line.
  const int end = std::min(n, x1);
  int err = 0;
  for (int x = x0, y = y0; x < end; y += sy) {
    // For 40 points rising from 10 to 13 the runs are 14 points at 10, 13 at 11 and 13 at 12, with
    // err going 2, 1, 0. A level line takes all remaining points in one run, which also avoids
    // dividing by zero.
    const int to_step = ady ? (adx - err + ady - 1) / ady : end - x;
    const int run = std::min(to_step, end - x);
    const float v = FLOOR1_fromdB_LOOKUP[y];
    for (int i = 0; i < run; i++) d[x + i] *= v;
    x += run;
    err += to_step * ady - adx;
  }
}

}  // namespace

void lossycodec::floor1_render_line(int n, int x0, int x1, int y0, int y1, float *d) {
  // The line's values lie between its ends, so ends inside the table need no clamping per point.
  if (clamp_db(y0) == y0 && clamp_db(y1) == y1) {
    const int ady = y1 >= y0 ? y1 - y0 : y0 - y1;
    // Runs are used when they average at least eight points: 3 steps over 40 points qualify (24 <=
    // 40), 6 steps do not (48 > 40).
    if (ady * 8 <= x1 - x0) return render_runs(n, x0, x1, y0, y1, d);
    floor1_walk_line(n, x0, x1, y0, y1, [d](int x, int y) { d[x] *= FLOOR1_fromdB_LOOKUP[y]; });
  } else {
    floor1_walk_line(n, x0, x1, y0, y1, [d](int x, int y) { d[x] *= FLOOR1_fromdB_LOOKUP[clamp_db(y)]; });
  }
}

namespace {

// Decodes one block's posts in two passes: first the raw codes of all partitions, then their
// conversion to values by prediction from neighbours. A null result, from a clear first bit, a
// failed allocation or a packet that ends early, makes floor1_inverse2 write silence.
void *floor1_inverse1(vorbis_block *vb, void *in) {
  auto *look = static_cast<vorbis_look_floor1 *>(in);
  vorbis_info_floor1 *info = look->vi;
  vorbis_codebook *books = look->books;

  if (oggpack_read(&vb->opb, 1) != 1) return nullptr;
  auto *fit_value = static_cast<int32_t *>(
      _vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(int32_t)) * look->posts));
  if (!fit_value) return nullptr;

  // 86 steps need 7 bits, which can also hold 86 to 127, so a value times its multiplier may pass
  // the table's end; the rendering clamps for this.
  const int endbits = _ilog(static_cast<uint32_t>(look->quant_q - 1));
  fit_value[0] = oggpack_read(&vb->opb, endbits);
  fit_value[1] = oggpack_read(&vb->opb, endbits);
  if (fit_value[0] < 0 || fit_value[1] < 0) return nullptr;

  for (int i = 0, j = 2; i < info->partitions; i++) {
    int classv = info->partitionclass[i];
    int cdim = info->class_dim[classv];
    int csubbits = info->class_subs[classv];
    int csub = 1 << csubbits;
    // One codeword picks the subclass books for the whole partition, lowest bits first: with 2
    // bits each, 27 selects subclasses 3, 2 and 1.
    int cval = 0;
    if (csubbits) {
      cval = vorbis_book_decode(books + info->class_book[classv], &vb->opb);
      if (cval == -1) return nullptr;
    }
    for (int k = 0; k < cdim; k++) {
      int book = info->class_subbook[classv][cval & (csub - 1)];
      cval >>= csubbits;
      if (book >= 0) {
        fit_value[j + k] = vorbis_book_decode(books + book, &vb->opb);
        if (fit_value[j + k] == -1) return nullptr;
      } else {
        // No book means code 0, which the next pass takes as a post left at its prediction.
        fit_value[j + k] = 0;
      }
    }
    j += cdim;
  }

  for (int i = 2; i < look->posts; i++) {
    int lo = look->loneighbor[i - 2];
    int hi = look->hineighbor[i - 2];
    int predicted = floor1_predict(info->postlist[lo], info->postlist[hi], fit_value[lo], fit_value[hi],
                                   info->postlist[i]);
    int hiroom = look->quant_q - predicted;
    int loroom = predicted;
    // Codes below room alternate around the prediction; larger ones continue on the side with
    // space left. With 128 steps and a prediction of 100, room is 56: code 5 gives 97, code 6
    // gives 103, and code 60 gives -1 - (60 - 28) = -33, so 67.
    int room = (hiroom < loroom ? hiroom : loroom) << 1;
    int val = fit_value[i];
    if (val) {
      if (val >= room) {
        val = hiroom > loroom ? val - loroom : -1 - (val - hiroom);
      } else {
        val = (val & 1) ? -((val + 1) >> 1) : val >> 1;
      }
      // The mask keeps an out-of-range sum from setting the uncoded flag by accident.
      fit_value[i] = (val + predicted) & kValueMask;
      // A coded post makes both neighbours it was predicted from real corners of the curve, so
      // their flags are cleared even if they had only predicted values.
      fit_value[lo] &= kValueMask;
      fit_value[hi] &= kValueMask;
    } else {
      fit_value[i] = predicted | kUncodedFlag;
    }
  }
  return fit_value;
}

// Multiplies the curve into out, which must already hold the values to be shaped. Posts are
// visited by ascending position and flagged ones skipped, so each line joins two posts in use.
int floor1_inverse2(vorbis_block *vb, void *in, void *memo, float *out) {
  auto *look = static_cast<vorbis_look_floor1 *>(in);
  vorbis_info_floor1 *info = look->vi;
  int n = vb->pcmend / 2;
  if (!memo) {
    std::memset(out, 0, sizeof(*out) * n);
    return 0;
  }
  auto *fit_value = static_cast<int32_t *>(memo);
  int hx = 0;
  int lx = 0;
  // Posts 0 and 1 are read directly and never flagged, so the curve has both its start and its
  // end.
  int ly = fit_value[0] * info->mult;
  for (int j = 1; j < look->posts; j++) {
    int current = look->forward_index[j];
    int hy = fit_value[current] & kValueMask;
    // Equal only when the uncoded flag is clear.
    if (hy == fit_value[current]) {
      hx = info->postlist[current];
      hy *= info->mult;
      floor1_render_line(n, lx, hx, ly, hy, out);
      lx = hx;
      ly = hy;
    }
  }
  // Bins past the last post keep its level, which happens when the floor's range is shorter than
  // the block's n.
  for (int j = hx; j < n; j++) out[j] *= FLOOR1_fromdB_LOOKUP[clamp_db(ly)];
  return 1;
}

}  // namespace

const vorbis_info_floor_funcs lossycodec::floor1_exportbundle = {
    &floor1_pack,      &floor1_unpack,   &floor1_look,     &floor1_free_info,
    &floor1_free_look, &floor1_inverse1, &floor1_inverse2,
};
