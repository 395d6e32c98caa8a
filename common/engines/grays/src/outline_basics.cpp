// The outline check and the control box, with its kernel picked once at start-up.
#include "outline_basics.h"

#include "outline_cbox.h"
#include "suite/cpu.h"
#if SUITE_X86_SIMD
#include "x86/outline_cbox_avx2.h"
#endif

namespace gy_outline {
namespace {

CBoxKernel choose_cbox_kernel() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return cbox_avx2;
#endif
  return cbox_portable;
}

const CBoxKernel cbox_kernel = choose_cbox_kernel();

}  // namespace

GY_Error check(const GY_Outline *outline) {
  if (!outline) return GY_Err_Invalid_Argument;
  int n_points = outline->n_points, n_contours = outline->n_contours;
  if (n_points == 0 && n_contours == 0) return GY_Err_Ok;
  if (n_points <= 0 || n_contours <= 0 || !outline->points || !outline->tags || !outline->contours)
    return GY_Err_Invalid_Argument;
  int last = -1;
  for (int c = 0; c < n_contours; ++c) {
    int end = outline->contours[c];
    if (end <= last || end >= n_points) return GY_Err_Invalid_Argument;
    last = end;
  }
  return last == n_points - 1 ? GY_Err_Ok : GY_Err_Invalid_Argument;
}

GY_BBox control_box(const GY_Outline *outline) {
  if (!outline || outline->n_points <= 0 || !outline->points) return GY_BBox{0, 0, 0, 0};
  return cbox_kernel(outline->points, outline->n_points);
}

}  // namespace gy_outline
