/* The vector kernels on AVX2 (this unit alone is compiled for AVX2; it runs only where the processor
 * has it). */
#include "lanes_avx2.h"
#include "vector_kernels.h"

const brisa_kernel_set brisa_avx2_kernels = BRISA_VECTOR_KERNEL_SET("avx2");
