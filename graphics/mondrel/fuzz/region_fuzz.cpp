// Runs region operations chosen by the input bytes on four regions, checking every result against a bitmap
// oracle on a 32x32 grid and against the self-check; large translations run on scratch copies.
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "mondrel.h"

namespace {

constexpr int kGrid = 32;
// Must stay 4: the region indexes are read as two-bit fields.
constexpr int kRegions = 4;
using bitmap = std::bitset<kGrid * kGrid>;

using mondrel_fuzz::reader;

// The upper bound is included, giving 0 to 32, so boxes can end exactly on the far side of the
// grid.
int coord(reader &in) { return in.byte() % (kGrid + 1); }

// x2 and y2 are exclusive, so an empty or inverted box sets nothing. Coordinates must lie in 0 to
// kGrid; bitset::set throws on an index past its end.
bitmap paint(int x1, int y1, int x2, int y2) {
  bitmap m;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) m.set(y * kGrid + x);
  return m;
}

// Rebuilds the bitmap from the region's own boxes, so regions that split the same area differently
// compare alike.
bitmap pixels_of(const mondrel_region32_t *r) {
  bitmap m;
  int n = 0;
  const mondrel_box32_t *b = mondrel_region32_rectangles(r, &n);
  if (!mondrel_region32_not_empty(r)) return m;
  for (int i = 0; i < n; ++i) m |= paint(b[i].x1, b[i].y1, b[i].x2, b[i].y2);
  return m;
}

// The self-check tests the form of the region and the bitmap tests its content; a wrong box list
// could pass either one alone.
void check(const mondrel_region32_t *r, const bitmap &want) {
  if (!mondrel_region32_selfcheck(r) || pixels_of(r) != want) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  mondrel_region32_t reg[kRegions];
  bitmap oracle[kRegions];
  for (auto &r : reg) mondrel_region32_init(&r);
  // Each round uses up at least one byte, so the loop ends. An operation cut short by the end of
  // the input reads zeros.
  while (in.n) {
    uint8_t op = in.byte();
    // One byte holds the operation and two indexes: 0x91 is operation 1 with a = 1 and b = 2. The
    // indexes may coincide, so writing a result over its own operand is covered too.
    int a = op >> 4 & 3, b = op >> 6 & 3, c = in.byte() & 3;
    switch (op & 0xf) {
      case 0: {
        int count = in.byte() % 24;
        std::vector<mondrel_box32_t> boxes;
        bitmap m;
        for (int i = 0; i < count; ++i) {
          mondrel_box32_t box = {coord(in), coord(in), coord(in), coord(in)};
          boxes.push_back(box);
          // Empty and inverted boxes add nothing to the expected bitmap, so init_rects has to
          // ignore them within a list.
          if (box.x1 < box.x2 && box.y1 < box.y2) m |= paint(box.x1, box.y1, box.x2, box.y2);
        }
        // A single bad box is reported as an invalid rectangle; keep the input to good or empty ones then.
        if (count == 1 && (boxes[0].x1 > boxes[0].x2 || boxes[0].y1 > boxes[0].y2)) break;
        // The old region is released before it is initialised anew, and after the early exit
        // above, which must leave both the region and its oracle as they were.
        mondrel_region32_fini(&reg[a]);
        if (!mondrel_region32_init_rects(&reg[a], boxes.data(), count)) std::abort();
        oracle[a] = m;
        break;
      }
      case 1:
        if (!mondrel_region32_union(&reg[a], &reg[b], &reg[c])) std::abort();
        oracle[a] = oracle[b] | oracle[c];
        break;
      case 2:
        if (!mondrel_region32_intersect(&reg[a], &reg[b], &reg[c])) std::abort();
        oracle[a] = oracle[b] & oracle[c];
        break;
      case 3:
        if (!mondrel_region32_subtract(&reg[a], &reg[b], &reg[c])) std::abort();
        oracle[a] = oracle[b] & ~oracle[c];
        break;
      case 4: {
        int x1 = coord(in), y1 = coord(in);
        // The far side can land one past the grid and is then clamped: x1 = 32 gives x2 = 33,
        // clamped to 32, and the now empty box is dropped.
        mondrel_box32_t box = {x1, y1, x1 + coord(in) % (kGrid + 1 - x1) + 1, y1 + coord(in) % (kGrid + 1 - y1) + 1};
        if (box.x2 > kGrid) box.x2 = kGrid;
        if (box.y2 > kGrid) box.y2 = kGrid;
        if (box.x1 >= box.x2 || box.y1 >= box.y2) break;
        if (!mondrel_region32_inverse(&reg[a], &reg[b], &box)) std::abort();
        // The inverse is the part of the box that the region does not cover.
        oracle[a] = paint(box.x1, box.y1, box.x2, box.y2) & ~oracle[b];
        break;
      }
      case 5: {
        // Shifts of at most 128 keep grid coordinates far from the 16-bit limits, so moving there
        // and back must restore the region and the oracle stays untouched.
        int dx = static_cast<int8_t>(in.byte()), dy = static_cast<int8_t>(in.byte());
        mondrel_region32_translate(&reg[a], dx, dy);
        mondrel_region32_translate(&reg[a], -dx, -dy);
        break;
      }
      case 6: {
        int x = coord(in), y = coord(in), w = coord(in), h = coord(in);
        // A rectangle leaving the grid is dropped, since paint could not represent it.
        if (x + w > kGrid || y + h > kGrid) break;
        if (!mondrel_region32_union_rect(&reg[a], &reg[b], x, y, w, h)) std::abort();
        oracle[a] = oracle[b] | paint(x, y, x + w, y + h);
        break;
      }
      case 7:
        if (!mondrel_region32_copy(&reg[a], &reg[b])) std::abort();
        oracle[a] = oracle[b];
        break;
      case 8: {
        int x = coord(in), y = coord(in);
        // A coordinate of 32 lies outside the grid and has no bit, so the bounds are tested before
        // the bitmap is read.
        bool inside = x < kGrid && y < kGrid && oracle[a][y * kGrid + x];
        if ((mondrel_region32_contains_point(&reg[a], x, y, nullptr) != 0) != inside) std::abort();
        mondrel_box32_t rect = {x, y, x + 1 + coord(in) % 4, y + 1 + coord(in) % 4};
        (void)mondrel_region32_contains_rectangle(&reg[a], &rect);
        break;
      }
      case 9: {
        // A round trip through the 16-bit type. Coordinates of at most 32 fit it, so region b must
        // come out as an exact copy of region a.
        mondrel_region16_t r16;
        mondrel_region_init(&r16);
        if (!mondrel_region16_copy_from_region32(&r16, &reg[a])) std::abort();
        if (!mondrel_region32_copy_from_region16(&reg[b], &r16)) std::abort();
        mondrel_region_fini(&r16);
        oracle[b] = oracle[a];
        break;
      }
      case 10: {
        // Far translations clamp at the 16-bit range; the result must stay well formed.
        mondrel_region32_t scratch;
        // Works on a copy because an arbitrary shift cannot be undone or drawn on the grid; the
        // four regions stay in step with their oracles.
        mondrel_region32_init(&scratch);
        mondrel_region32_copy(&scratch, &reg[a]);
        mondrel_region32_translate(&scratch, in.word(), in.word());
        if (!mondrel_region32_selfcheck(&scratch)) std::abort();
        mondrel_region32_fini(&scratch);
        break;
      }
      case 11:
        // Tests one direction: regions reported equal must have equal bitmaps.
        if (mondrel_region32_equal(&reg[a], &reg[b]) && oracle[a] != oracle[b]) std::abort();
        break;
      default: break;
    }
    // Checks all four regions after each operation, so damage to an operand is found as well as a
    // wrong result.
    for (int i = 0; i < kRegions; ++i) check(&reg[i], oracle[i]);
  }
  for (auto &r : reg) mondrel_region32_fini(&r);
  return 0;
}
