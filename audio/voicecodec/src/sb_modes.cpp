// The sub-band modes: the wideband and ultra-wideband parameter blocks, the high-band sub-modes and the
// mode query.
#include "codebooks.h"
#include "messages.h"
#include "modes.h"

namespace voicecodec {

namespace {

// Describes the high band of wideband and ultra-wideband in constant tables and answers queries
// about them. Each parameter block points to the generic mode of its lower band, so ultra-wideband
// leads to wideband and that to narrowband. sb_submode turns a number into a sub-mode record, and
// wb_mode_query works on whichever block it is handed, so one function serves both modes.
constexpr SplitCbParams split_cb_high_lbr = {10, 4, codebooks::hexc_10_32_table, 5, 0};
// Both shapes fill a 40-sample sub-frame, as 10 * 4 and 8 * 5. Their indices cost 4 * 5 = 20 and 5
// * (7 + 1) = 40 bits, which over four sub-frames makes the 80 bits between sub-modes 2 and 3.
constexpr SplitCbParams split_cb_high = {8, 5, codebooks::hexc_table, 7, 1};

#define VC_SPLIT split_cb_search_shape_sign, split_cb_shape_sign_unquant

// Spectral folding: no innovation of its own.
constexpr SpeexSubmode wb_submode1 = {
    0, 0, 1, 0, lsp_quant_high, lsp_unquant_high, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1.0f, 36};
constexpr SpeexSubmode wb_submode2 = {
    0, 0, 1, 0, lsp_quant_high, lsp_unquant_high, nullptr, nullptr, nullptr, VC_SPLIT, &split_cb_high_lbr, -1.0f, 112};
constexpr SpeexSubmode wb_submode3 = {
    0, 0, 1, 0, lsp_quant_high, lsp_unquant_high, nullptr, nullptr, nullptr, VC_SPLIT, &split_cb_high, -1.0f, 192};
// A second codebook pass adds 40 bits in each of four sub-frames: 192 + 160 = 352.
constexpr SpeexSubmode wb_submode4 = {
    0, 0, 1, 1, lsp_quant_high, lsp_unquant_high, nullptr, nullptr, nullptr, VC_SPLIT, &split_cb_high, -1.0f, 352};

#undef VC_SPLIT

// Rows are sub-modes, columns are qualities 0 to 10. vbr_analysis scores from -1 to about 10, so
// an 11 is out of its reach.
constexpr float vbr_hb_thresh[5][kNbQualities] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11.0f, 11.0f, 9.5f, 8.5f, 7.5f, 6.0f, 5.0f, 3.9f, 3.0f, 2.0f, 1.0f},
    {11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 9.5f, 8.7f, 7.8f, 7.0f, 6.5f, 4.0f},
    {11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 11.0f, 9.8f, 7.5f, 5.5f}};
constexpr float vbr_uhb_thresh[2][kNbQualities] = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                                   {3.9f, 2.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f}};

}  // namespace

const SpeexSbParams sb_wb_mode = {
    &speex_nb_mode,
    160,
    40,
    8,
    0.9f,
    0.6f,
    0.0002f,
    0.9f,
    {nullptr, &wb_submode1, &wb_submode2, &wb_submode3, &wb_submode4, nullptr, nullptr, nullptr},
    3,
    {1, 8, 2, 3, 4, 5, 5, 6, 6, 7, 7},
    {1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4},
    vbr_hb_thresh,
    5};

const SpeexSbParams sb_uwb_mode = {&speex_wb_mode,
                                   320,
                                   80,
                                   8,
                                   0.9f,
                                   0.6f,
                                   0.0002f,
                                   0.7f,
                                   {nullptr, &wb_submode1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                                   1,
                                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                   {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                   vbr_uhb_thresh,
                                   2};

// Null means either a number out of range or an empty slot. Slot 0 is empty in both blocks, which
// is why sb_submode_exists accepts 0 separately.
const SpeexSubmode *sb_submode(const SpeexSbParams &params, int id) {
  return id >= 0 && id < kSbSubmodes ? params.submodes[id] : nullptr;
}

bool sb_submode_exists(const SpeexSbParams &params, int id) { return id == 0 || sb_submode(params, id) != nullptr; }

int wb_mode_query(const void *params, int request, void *value) {
  const auto *mode = static_cast<const SpeexSbParams *>(params);
  int *v = static_cast<int *>(value);
  switch (request) {
    case SPEEX_QUERY_FRAME_SIZE: *v = 2 * mode->frame_size; return 0;
    // The caller puts the sub-mode number in value and gets the bits back in its place. They cover
    // the high band alone, and an unknown sub-mode gives -1 there while the call still returns 0.
    case SPEEX_QUERY_SUBMODE_BITS:
      if (*v == 0) {
        *v = kSbNullFrameBits;
      } else if (const SpeexSubmode *submode = sb_submode(*mode, *v)) {
        *v = submode->bits_per_frame;
      } else {
        *v = -1;
      }
      return 0;
    default: warn_int("Unknown wb_mode_query request: ", request); return -1;
  }
}

}  // namespace voicecodec
