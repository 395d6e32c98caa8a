// The narrowband encoder and decoder states. Every state begins with its mode pointer, which the generic calls
// dispatch on. Buffers are fixed-size members: a state is one allocation and nothing is allocated per frame.
#ifndef VOICECODEC_NB_STATE_H
#define VOICECODEC_NB_STATE_H

#include <cstdint>

#include "modes.h"
#include "vbr.h"
#include "voicecodec.h"

namespace voicecodec {

constexpr int kNbFrame = 160;
constexpr int kNbSubframe = 40;
constexpr int kNbSubframes = 4;
constexpr int kNbOrder = 10;
constexpr int kNbPitchMin = 17;
constexpr int kNbPitchMax = 144;
constexpr int kNbWindow = 200;
constexpr int kNbLookahead = kNbWindow - kNbFrame;
constexpr int kNbSampleRate = 8000;

// Decoder excitation history: room for the enhancer's reach on both sides of the frame.
constexpr int kDecExcSize = kNbFrame + 2 * kNbPitchMax + kNbSubframe + 12;
constexpr int kDecExcStart = 2 * kNbPitchMax + kNbSubframe + 6;
// Encoder excitation and weighted-signal histories.
constexpr int kEncBufSize = kNbFrame + kNbPitchMax + 2;
constexpr int kEncBufStart = kNbPitchMax + 2;

struct NbDecoderState {
  const speex_mode *mode;
  int first;
  int lost_count;
  int32_t sampling_rate;
  float last_ol_gain;
  float exc_buf[kDecExcSize];
  float old_qlsp[kNbOrder];
  float interp_qlpc[kNbOrder];
  float mem_sp[kNbOrder];
  float mem_hp[2];
  float pi_gain[kNbSubframes];
  float *innov_save;
  float level;
  float max_level;
  float min_level;
  int last_pitch;
  float last_pitch_gain;
  float pitch_gain_buf[3];
  int pitch_gain_buf_idx;
  int32_t seed;
  int encode_submode;
  int submode_id;
  int lpc_enh_enabled;
  speex_callback callbacks[SPEEX_MAX_CALLBACKS];
  speex_callback user_callback;
  float voc_m1;
  float voc_m2;
  float voc_mean;
  int voc_offset;
  int dtx_enabled;
  int is_wideband;
  int highpass_enabled;
};

struct NbEncoderState {
  const speex_mode *mode;
  int first;
  float cumul_gain;
  int bounded_pitch;
  float win_buf[kNbLookahead];
  float exc_buf[kEncBufSize];
  float sw_buf[kEncBufSize];
  float old_lsp[kNbOrder];
  float old_qlsp[kNbOrder];
  float mem_sp[kNbOrder];
  float mem_sw[kNbOrder];
  float mem_sw_whole[kNbOrder];
  float mem_exc[kNbOrder];
  float mem_exc2[kNbOrder];
  float mem_hp[2];
  float pi_gain[kNbSubframes];
  float exc_rms[kNbSubframes];
  float *innov_rms_save;
  VbrState vbr;
  float vbr_quality;
  float relative_quality;
  int vbr_enabled;
  int32_t vbr_max;
  int vad_enabled;
  int dtx_enabled;
  int dtx_count;
  int32_t abr_enabled;
  float abr_drift;
  float abr_drift2;
  float abr_count;
  int complexity;
  int32_t sampling_rate;
  int plc_tuning;
  int encode_submode;
  int submode_id;
  int submode_select;
  int is_wideband;
  int highpass_enabled;
};

void *nb_decoder_init(const speex_mode *mode);
void nb_decoder_destroy(void *state);
int nb_decode(void *state, speex_bits *bits, void *out);
int nb_decoder_ctl(void *state, int request, void *ptr);

void *nb_encoder_init(const speex_mode *mode);
void nb_encoder_destroy(void *state);
int nb_encode(void *state, void *in, speex_bits *bits);
int nb_encoder_ctl(void *state, int request, void *ptr);

// Bits per frame of a sub-mode for the bit-rate answer: sub-mode 0 counts as its 5-bit header.
int nb_frame_bits(int submode_id);

}  // namespace voicecodec

#endif
