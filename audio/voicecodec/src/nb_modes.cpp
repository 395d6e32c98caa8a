// The narrowband mode: its parameter block, the eight sub-modes and the mode query.
#include <cstdio>

#include "codebooks.h"
#include "messages.h"
#include "modes.h"

namespace voicecodec {

namespace {

// Binds quantiser functions and their codebook parameters into constant sub-mode records, and
// gathers these in nb_mode, indexed by sub-mode id, beside the frame dimensions and the quality
// table. Encoding fetches a record through nb_submode and calls the functions it holds. The bit
// count closing each record must equal what those functions and the frame header write, since bit
// rates are computed from it.
constexpr LtpParams ltp_params_vlbr = {codebooks::gain_cdbk_lbr, 5, 0};
constexpr LtpParams ltp_params_lbr = {codebooks::gain_cdbk_lbr, 5, 7};
constexpr LtpParams ltp_params_med = {codebooks::gain_cdbk_lbr, 5, 7};
constexpr LtpParams ltp_params_nb = {codebooks::gain_cdbk_nb, 7, 7};

// Sub-vector length times count must cover the 40-sample sub-frame: 10 * 4, 8 * 5, 5 * 8 or 20 *
// 2. Count times index bits is the cost, here 4 * 4 = 16 bits.
constexpr SplitCbParams split_cb_nb_vlbr = {10, 4, codebooks::exc_10_16_table, 4, 0};
constexpr SplitCbParams split_cb_nb_lbr = {10, 4, codebooks::exc_10_32_table, 5, 0};
constexpr SplitCbParams split_cb_nb_med = {8, 5, codebooks::exc_8_128_table, 7, 0};
constexpr SplitCbParams split_cb_nb = {5, 8, codebooks::exc_5_64_table, 6, 0};
constexpr SplitCbParams split_cb_sb = {5, 8, codebooks::exc_5_256_table, 8, 0};
constexpr SplitCbParams split_cb_nb_ulbr = {20, 2, codebooks::exc_20_32_table, 5, 0};

#define VC_3TAP pitch_search_3tap, pitch_unquant_3tap
#define VC_SPLIT split_cb_search_shape_sign, split_cb_shape_sign_unquant

// Vocoder-like: forced pitch gain and noise innovation.
constexpr SpeexSubmode nb_submode1 = {0,
                                      1,
                                      0,
                                      0,
                                      lsp_quant_lbr,
                                      lsp_unquant_lbr,
                                      forced_pitch_quant,
                                      forced_pitch_unquant,
                                      nullptr,
                                      noise_codebook_quant,
                                      noise_codebook_unquant,
                                      nullptr,
                                      -1.0f,
                                      43};
// Pitch is sent once per frame, which is why its pitch parameters spend 0 bits on the lag in each
// sub-frame.
constexpr SpeexSubmode nb_submode2 = {
    0, 0, 0, 0, lsp_quant_lbr, lsp_unquant_lbr, VC_3TAP, &ltp_params_vlbr, VC_SPLIT, &split_cb_nb_vlbr, 0.6f, 119};
// The 160 bits are 5 of header, 18 for LSPs, 5 for the excitation level and 4 * (7 + 5 + 1 + 20)
// for lag, pitch gain, sub-frame gain and innovation.
constexpr SpeexSubmode nb_submode3 = {
    -1, 0, 1, 0, lsp_quant_lbr, lsp_unquant_lbr, VC_3TAP, &ltp_params_lbr, VC_SPLIT, &split_cb_nb_lbr, 0.55f, 160};
constexpr SpeexSubmode nb_submode4 = {
    -1, 0, 1, 0, lsp_quant_lbr, lsp_unquant_lbr, VC_3TAP, &ltp_params_med, VC_SPLIT, &split_cb_nb_med, 0.45f, 220};
constexpr SpeexSubmode nb_submode5 = {
    -1, 0, 3, 0, lsp_quant_nb, lsp_unquant_nb, VC_3TAP, &ltp_params_nb, VC_SPLIT, &split_cb_nb, 0.3f, 300};
constexpr SpeexSubmode nb_submode6 = {
    -1, 0, 3, 0, lsp_quant_nb, lsp_unquant_nb, VC_3TAP, &ltp_params_nb, VC_SPLIT, &split_cb_sb, 0.2f, 364};
// Sub-mode 5 with the codebook searched twice: 48 more bits in each of four sub-frames take 300 to
// 492.
constexpr SpeexSubmode nb_submode7 = {
    -1, 0, 3, 1, lsp_quant_nb, lsp_unquant_nb, VC_3TAP, &ltp_params_nb, VC_SPLIT, &split_cb_nb, 0.1f, 492};
constexpr SpeexSubmode nb_submode8 = {0,
                                      1,
                                      0,
                                      0,
                                      lsp_quant_lbr,
                                      lsp_unquant_lbr,
                                      forced_pitch_quant,
                                      forced_pitch_unquant,
                                      nullptr,
                                      VC_SPLIT,
                                      &split_cb_nb_ulbr,
                                      0.5f,
                                      79};

#undef VC_3TAP
#undef VC_SPLIT

}  // namespace

// Slot 0 is null and stands for silence. The quality row follows bit rate, not id, so quality 1
// maps to sub-mode 8 (79 bits), between 1 (43) and 2 (119). Rates must not fall as quality rises,
// because quality_for_rate stops at the first fit from the top.
const SpeexNbParams nb_mode = {
    160,
    40,
    10,
    17,
    144,
    0.9f,
    0.6f,
    0.0002f,
    {nullptr, &nb_submode1, &nb_submode2, &nb_submode3, &nb_submode4, &nb_submode5, &nb_submode6, &nb_submode7,
     &nb_submode8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    5,
    {1, 8, 2, 3, 3, 4, 4, 5, 5, 6, 7}};

// Accepts 0, although its record is null, because silence is a valid choice.
bool nb_submode_exists(int id) { return id >= 0 && id <= 8; }

const SpeexSubmode *nb_submode(int id) { return id >= 0 && id < kNbSubmodes ? nb_mode.submodes[id] : nullptr; }

void warn_unknown_request(int request) { warn_int("Unknown nb_ctl request: ", request); }

int nb_mode_query(const void *params, int request, void *value) {
  const auto *mode = static_cast<const SpeexNbParams *>(params);
  int *v = static_cast<int *>(value);
  switch (request) {
    case SPEEX_QUERY_FRAME_SIZE: *v = mode->frame_size; return 0;
    case SPEEX_QUERY_SUBMODE_BITS:
      // value carries the id in and the bit count out. 0 is tested first, since its null record
      // would otherwise be reported as -1.
      if (*v == 0) {
        *v = kNbNullFrameBits;
      } else if (const SpeexSubmode *submode = nb_submode(*v)) {
        *v = submode->bits_per_frame;
      } else {
        *v = -1;
      }
      return 0;
    default: warn_int("Unknown nb_mode_query request: ", request); return -1;
  }
}

}  // namespace voicecodec
