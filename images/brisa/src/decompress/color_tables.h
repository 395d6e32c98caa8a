/* The YCbCr-to-RGB tables shared by the colour deconverter and the merged upsampler. */
#ifndef BRISA_COLOR_TABLES_H
#define BRISA_COLOR_TABLES_H

#include "brisa_internal.h"

/* Cr_r and Cb_b are final offsets; Cr_g and Cb_g stay scaled by 2^16, the half for the shift in Cb_g. */
typedef struct {
  int *Cr_r;
  int *Cb_b;
  int32_t *Cr_g;
  int32_t *Cb_g;
} ycc_tables;

void brisa_build_ycc_tables(j_decompress_ptr cinfo, ycc_tables *tables);

#endif
