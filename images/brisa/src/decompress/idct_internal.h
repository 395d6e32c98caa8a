/* Shared pieces of the inverse DCT kernels. */
#ifndef BRISA_IDCT_INTERNAL_H
#define BRISA_IDCT_INTERNAL_H

#include "brisa_internal.h"

/* Kernel K, the accurate 8-point transform, on eight inputs with the DC term d; results shifted by s. */
void brisa_idct_k8(const uint32_t in[8], uint32_t d, int s, int32_t out[8]);
/* Pass 1 of the accurate 8x8 kernel on the first `columns` columns, into a workspace `columns` wide. */
void brisa_idct_islow_columns(JCOEFPTR coef_block, const int32_t *quant, int columns, int32_t *ws);

#endif
