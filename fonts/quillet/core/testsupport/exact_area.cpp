/*
 * Computes pixel coverage by walking an outline and recording, for each edge, how it changes the
 * signed area from one column to the next. Decomposing the outline drives Flat, which turns curves
 * into short lines and hands them to Acc; Acc cuts each line at row and column borders. A running
 * sum along each row then gives the area per pixel, so the sums can be read only after the whole
 * outline has been walked.
 */
#include "exact_area.h"

#include <cmath>

namespace quillet_test {
namespace {

struct Acc {
  int width, rows;
  // Each row has width + 2 cells: cell 0 for edges left of the bitmap, cell c + 1 for column c,
  // and a last one that takes the carry out of the final column.
  std::vector<double> acc;
  void line(double x0, double y0, double x1, double y1) {
    // A level edge encloses nothing to its right, and it would divide by zero below.
    if (y0 == y1) return;
    double dir = 1;
    if (y0 > y1) {
      // Edges are walked with y rising; dir remembers the original direction so that opposite
      // edges cancel.
      std::swap(x0, x1);
      std::swap(y0, y1);
      dir = -1;
    }
    for (int r = static_cast<int>(std::floor(y0)); r < std::ceil(y1); ++r) {
      if (r < 0 || r >= rows) continue;
      double ya = std::max(y0, double(r)), yb = std::min(y1, double(r + 1));
      if (yb <= ya) continue;
      double xa = x0 + (x1 - x0) * (ya - y0) / (y1 - y0), xb = x0 + (x1 - x0) * (yb - y0) / (y1 - y0);
      piece(r, xa, xb, (yb - ya) * dir);
    }
  }
  // the row part from x = xa to xb with signed height h, split at column edges
  void piece(int r, double xa, double xb, double h) {
    double lo = std::min(xa, xb), hi = std::max(xa, xb);
    int c0 = static_cast<int>(std::floor(lo)), c1 = static_cast<int>(std::floor(hi));
    if (c1 == c0 || hi == lo) {
      // The area right of the edge within the pixel is the height times the mean distance to the
      // pixel's right border. A full-height edge at x = 2.25 gives 0.75 in column 2.
      add(r, c0, h * (c0 + 1 - (xa + xb) / 2), h);
      return;
    }
    for (int c = c0; c <= c1; ++c) {
      double p = std::max(lo, double(c)), q = std::min(hi, double(c + 1));
      if (q <= p) continue;
      double part = h * (q - p) / (hi - lo);
      add(r, c, part * (c + 1 - (p + q) / 2), part);
    }
  }
  void add(int r, int c, double here, double total) {
    double *row = &acc[static_cast<size_t>(r) * (width + 2)];
    if (c < 0) {
      row[0] += total;
      return;
    }
    if (c >= width) return;
    // The pixel gets its partial area and the next cell the remainder, so the running sum reaches
    // the full height from there on: 0.75, then 1.
    row[c + 1] += here;
    row[c + 2] += total - here;
  }
};

// Holds the pen position between the outline callbacks, in pixels.
struct Flat {
  Acc *acc;
  double px, py;
  void to(double x, double y) {
    acc->line(px, py, x, y);
    px = x;
    py = y;
  }
};

constexpr int kSteps = 64;

}  // namespace

std::vector<int> exact_coverage(const GY_Outline &outline, int width, int rows, bool even_odd) {
  Acc acc{width, rows, std::vector<double>(static_cast<size_t>(rows) * (width + 2), 0.0)};
  Flat f{&acc, 0, 0};
  GY_Outline_Funcs funcs{[](const GY_Vector *to, void *u) {
                           auto *f = static_cast<Flat *>(u);
                           f->px = to->x / 64.0;
                           f->py = to->y / 64.0;
                           return 0;
                         },
                         [](const GY_Vector *to, void *u) {
                           static_cast<Flat *>(u)->to(to->x / 64.0, to->y / 64.0);
                           return 0;
                         },
                         [](const GY_Vector *c, const GY_Vector *to, void *u) {
                           auto *f = static_cast<Flat *>(u);
                           // The start point is copied because every call to to() moves the pen.
                           double x0 = f->px, y0 = f->py, cx = c->x / 64.0, cy = c->y / 64.0, x1 = to->x / 64.0,
                                  y1 = to->y / 64.0;
                           for (int i = 1; i <= kSteps; ++i) {
                             double t = double(i) / kSteps, s = 1 - t;
                             f->to(s * s * x0 + 2 * s * t * cx + t * t * x1, s * s * y0 + 2 * s * t * cy + t * t * y1);
                           }
                           return 0;
                         },
                         [](const GY_Vector *c1, const GY_Vector *c2, const GY_Vector *to, void *u) {
                           auto *f = static_cast<Flat *>(u);
                           double x0 = f->px, y0 = f->py;
                           for (int i = 1; i <= kSteps; ++i) {
                             double t = double(i) / kSteps, s = 1 - t;
                             double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
                             f->to(a * x0 + b * c1->x / 64.0 + c * c2->x / 64.0 + d * to->x / 64.0,
                                   a * y0 + b * c1->y / 64.0 + c * c2->y / 64.0 + d * to->y / 64.0);
                           }
                           return 0;
                         },
                         0,
                         0};
  GY_Outline_Decompose(&outline, &funcs, &f);
  std::vector<int> out(static_cast<size_t>(width) * rows, 0);
  for (int r = 0; r < rows; ++r) {
    double sum = 0;
    double *row = &acc.acc[static_cast<size_t>(r) * (width + 2)];
    sum += row[0];
    for (int c = 0; c < width; ++c) {
      sum += row[c + 1];
      double a = std::fabs(sum);
      if (even_odd) {
        // Folds the area for the even-odd rule: 1.25 becomes 0.75 and 2 becomes 0.
        a = std::fmod(a, 2.0);
        if (a > 1) a = 2 - a;
      }
      int v = static_cast<int>(std::lround(std::min(a, 1.0) * 256));
      // Scaling by 256 makes half coverage 128, while full coverage would be 256 and is capped at
      // 255.
      out[static_cast<size_t>(r) * width + c] = v > 255 ? 255 : v;
    }
  }
  return out;
}

}  // namespace quillet_test
