/* The vector kernels on SSE2, which every x86-64 processor has. */
#include "lanes_sse2.h"
#include "vector_kernels.h"

const brisa_kernel_set brisa_sse2_kernels = BRISA_VECTOR_KERNEL_SET("sse2", idct_16x16, idct_16x8, ycc_rgb);
