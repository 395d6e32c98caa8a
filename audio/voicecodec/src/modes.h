// The mode parameter blocks and the sub-mode records that fix every frame type's bit layout.
#ifndef VOICECODEC_MODES_H
#define VOICECODEC_MODES_H

#include <cstdint>
#include <limits>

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

constexpr int kSbSubmodes = 8;

struct SpeexSbParams {
  const speex_mode *low_mode;
  int frame_size;  // of the high band, half the full frame
  int subframe_size;
  int lpc_order;
  float gamma1;
  float gamma2;
  float lpc_floor;
  float folding_gain;
  const SpeexSubmode *submodes[kSbSubmodes];
  int default_submode;
  int low_submode_for_quality[kNbQualities];
  int submode_for_quality[kNbQualities];
  const float (*vbr_thresh)[kNbQualities];
  int mode_count;
};

extern const SpeexSbParams sb_wb_mode;
extern const SpeexSbParams sb_uwb_mode;

// A high-band layer of sub-mode 0 is its wideband bit and its 3-bit sub-mode.
constexpr int kSbNullFrameBits = 4;

// A high-band sub-mode record, or null when the number names none in this mode (also outside the table).
const SpeexSubmode *sb_submode(const SpeexSbParams &params, int id);
bool sb_submode_exists(const SpeexSbParams &params, int id);

int wb_mode_query(const void *params, int request, void *value);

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

// Bit rates are reported as ints; a caller's sampling rate can make them larger, so they are worked out in
// 64 bits and held at the largest int.
constexpr int saturate_rate(int64_t rate) {
  return rate > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(rate);
}
constexpr int frame_bitrate(int32_t sampling_rate, int bits, int frame_size) {
  return saturate_rate(int64_t{sampling_rate} * bits / frame_size);
}

}  // namespace voicecodec

#endif
