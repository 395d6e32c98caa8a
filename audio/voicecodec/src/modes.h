// The mode parameter blocks and the sub-mode records that fix every frame type's bit layout.
#ifndef VOICECODEC_MODES_H
#define VOICECODEC_MODES_H

#include "innovation.h"
#include "lsp.h"
#include "pitch.h"
#include "voicecodec.h"

namespace voicecodec {

struct SpeexSubmode {
  int lbr_pitch;  // -1: full range; 0: open-loop lag only; n > 0: +-n around it
  int forced_pitch_gain;
  int subframe_gain_bits;
  int double_codebook;
  LspQuantFn lsp_quant;
  LspUnquantFn lsp_unquant;
  LtpQuantFn ltp_quant;
  LtpUnquantFn ltp_unquant;
  const LtpParams *ltp_params;
  InnovationQuantFn innovation_quant;
  InnovationUnquantFn innovation_unquant;
  const SplitCbParams *innovation_params;
  float comb_gain;
  int bits_per_frame;
};

constexpr int kNbSubmodes = 16;
constexpr int kNbQualities = 11;

struct SpeexNbParams {
  int frame_size;
  int subframe_size;
  int lpc_order;
  int pitch_min;
  int pitch_max;
  float gamma1;
  float gamma2;
  float lpc_floor;
  const SpeexSubmode *submodes[kNbSubmodes];
  int default_submode;
  int submode_for_quality[kNbQualities];
};

extern const SpeexNbParams nb_mode;

// Sub-mode 0 (nothing transmitted) still sends its 0 bit and the 4-bit sub-mode number.
constexpr int kNbNullFrameBits = 5;
// The in-band, user-message and terminator codes of the 4-bit sub-mode field.
constexpr int kSubmodeUserMessage = 13;
constexpr int kSubmodeInband = 14;
constexpr int kSubmodeTerminator = 15;

// A sub-mode record, or null when the number names none (also outside the table).
const SpeexSubmode *nb_submode(int id);
bool nb_submode_exists(int id);

int nb_mode_query(const void *params, int request, void *value);

void warn_unknown_request(int request);

}  // namespace voicecodec

#endif
