// Innovation coding: split shape(-sign) vector codebooks searched by analysis by synthesis, and the
// vocoder's noise codebook.
#ifndef VOICECODEC_INNOVATION_H
#define VOICECODEC_INNOVATION_H

#include <cstdint>

#include "voicecodec_bits.h"

namespace voicecodec {

struct SplitCbParams {
  int subvect_size;
  int nb_subvect;
  const signed char *shape_cb;
  int shape_bits;
  int have_sign;
};

struct InnovationSearch {
  float *target;
  const float *ak;
  const float *awk1;
  const float *awk2;
  const SplitCbParams *params;
  int p;
  int nsf;
  float *exc;  // the chosen innovation is added here
  const float *r;
  speex_bits *bits;
  int complexity;
  int update_target;
};

using InnovationQuantFn = void (*)(const InnovationSearch &search);
using InnovationUnquantFn = void (*)(float *exc, const SplitCbParams *params, int nsf, speex_bits *bits, int32_t *seed);

void split_cb_search_shape_sign(const InnovationSearch &search);
void split_cb_shape_sign_unquant(float *exc, const SplitCbParams *params, int nsf, speex_bits *bits, int32_t *seed);
void noise_codebook_quant(const InnovationSearch &search);
void noise_codebook_unquant(float *exc, const SplitCbParams *params, int nsf, speex_bits *bits, int32_t *seed);

}  // namespace voicecodec

#endif
