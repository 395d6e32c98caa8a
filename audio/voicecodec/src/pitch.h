// Long-term (pitch) prediction: the open-loop lag estimator, the closed-loop 3-tap quantiser and its
// dequantiser, and the forced-gain pair of the lowest rates.
#ifndef VOICECODEC_PITCH_H
#define VOICECODEC_PITCH_H

#include "voicecodec_bits.h"

namespace voicecodec {

struct LtpParams {
  const signed char *gain_cdbk;
  int gain_bits;
  int pitch_bits;
};

// What the closed-loop search needs beyond the filters.
struct LtpSearch {
  float *target;
  const float *sw;
  const float *ak;
  const float *awk1;
  const float *awk2;
  float *exc;  // pitch contribution out (nsf floats)
  const LtpParams *params;
  int start;
  int end;
  float pitch_coef;
  int p;
  int nsf;
  speex_bits *bits;
  const float *exc_history;  // the sub-frame's position in the excitation history
  const float *r;  // weighted impulse response
  int complexity;
  int cdbk_offset;
  int plc_tuning;
  float *cumul_gain;
};

struct LtpDecoded {
  int pitch;
  float gain[3];
};

struct LtpUnquant {
  float *exc_history;  // the sub-frame's position in the excitation history (written by the forced form)
  float *exc_out;
  int start;
  int end;
  float pitch_coef;
  const LtpParams *params;
  int nsf;
  speex_bits *bits;
  int lost_count;
  int subframe_offset;
  float last_pitch_gain;
  int cdbk_offset;
};

using LtpQuantFn = int (*)(const LtpSearch &search);
using LtpUnquantFn = LtpDecoded (*)(const LtpUnquant &unquant);

void open_loop_nbest_pitch(const float *sw, int start, int end, int n, int *pitch, float *gain, int nbest);
int pitch_search_3tap(const LtpSearch &search);
LtpDecoded pitch_unquant_3tap(const LtpUnquant &unquant);
int forced_pitch_quant(const LtpSearch &search);
LtpDecoded forced_pitch_unquant(const LtpUnquant &unquant);

}  // namespace voicecodec

#endif
