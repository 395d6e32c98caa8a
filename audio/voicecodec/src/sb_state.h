// The sub-band encoder and decoder states: a complete lower-band state of the next lower mode (made through
// the generic interface, so the structure nests) and the high band's own CELP layer. Buffers are sized for
// ultra-wideband; wideband uses their first halves.
#ifndef VOICECODEC_SB_STATE_H
#define VOICECODEC_SB_STATE_H

#include <cstdint>

#include "filters.h"
#include "modes.h"
#include "voicecodec.h"

namespace voicecodec {

constexpr int kSbOrder = 8;
constexpr int kSbSubframes = 4;
constexpr int kSbMaxFrame = 320;
constexpr int kSbMaxSubframe = 80;
constexpr int kSbMaxLookahead = 80;

struct SbEncoderState {
  const speex_mode *mode;
  const SpeexSbParams *params;
  void *low;
  int full_frame_size;
  int frame_size;
  int subframe_size;
  int window_size;
  int first;
  float high[kSbMaxLookahead];
  float h0_mem[kQmfOrder];
  float old_lsp[kSbOrder];
  float old_qlsp[kSbOrder];
  float interp_qlpc[kSbOrder];
  float mem_sp[kSbOrder];
  float mem_sp2[kSbOrder];
  float mem_sw[kSbOrder];
  float pi_gain[kSbSubframes];
  float exc_rms[kSbSubframes];
  float *innov_rms_save;
  float vbr_quality;
  int vbr_enabled;
  int32_t vbr_max;
  int32_t vbr_max_high;
  int32_t abr_enabled;
  float abr_drift;
  float abr_drift2;
  float abr_count;
  int vad_enabled;
  float relative_quality;
  int encode_submode;
  int submode_id;
  int submode_select;
  int complexity;
  int32_t sampling_rate;
};

struct SbDecoderState {
  const speex_mode *mode;
  const SpeexSbParams *params;
  void *low;
  int full_frame_size;
  int frame_size;
  int subframe_size;
  int first;
  int32_t sampling_rate;
  int lpc_enh_enabled;
  float g0_mem[kQmfOrder];
  float g1_mem[kQmfOrder];
  float exc_buf[kSbMaxSubframe];
  float old_qlsp[kSbOrder];
  float interp_qlpc[kSbOrder];
  float mem_sp[2 * kSbOrder];
  float pi_gain[kSbSubframes];
  float exc_rms[kSbSubframes];
  float *innov_save;
  float last_ener;
  int32_t seed;
  int encode_submode;
  int submode_id;
};

void *sb_encoder_init(const speex_mode *mode);
void sb_encoder_destroy(void *state);
int sb_encode(void *state, void *in, speex_bits *bits);
int sb_encoder_ctl(void *state, int request, void *ptr);

void *sb_decoder_init(const speex_mode *mode);
void sb_decoder_destroy(void *state);
int sb_decode(void *state, speex_bits *bits, void *out);
int sb_decoder_ctl(void *state, int request, void *ptr);

}  // namespace voicecodec

#endif
