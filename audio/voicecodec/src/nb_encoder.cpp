// The narrowband CELP encoder: LPC analysis over an asymmetric window, LSP quantisation, open-loop and
// closed-loop pitch, innovation search against the perceptually weighted target, and the local synthesis
// that keeps its memories in step with the decoder. VBR, ABR, VAD and DTX choose the sub-mode per frame.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "filters.h"
#include "nb_state.h"

namespace voicecodec {

namespace {

constexpr float kExcGainQuantScal3[8] = {0.06113f,  0.163546f, 0.310413f, 0.42822f,
                                         0.555887f, 0.719055f, 0.938694f, 1.326874f};
constexpr float kExcGainQuantScal3Bound[7] = {0.112338f, 0.23698f,  0.369316f, 0.492054f,
                                              0.637471f, 0.828874f, 1.132784f};
constexpr float kExcGainQuantScal1[2] = {0.70469f, 1.05127f};
constexpr float kExcGainQuantScal1Bound[1] = {0.87798f};
constexpr float kLspMargin = 0.002f;
constexpr int kOpenLoopCandidates = 6;
constexpr int kDtxMaxRun = 20;

void initial_lsp(float *lsp) {
  for (int i = 0; i < kNbOrder; ++i) lsp[i] = static_cast<float>(i + 1) * 3.1415927f / (kNbOrder + 1);
}

void set_submode(NbEncoderState *st, int id) {
  st->submode_id = id;
  st->submode_select = id;
}

// The DTX rule shared by VBR and VAD when a frame needs nothing: send one vocoder frame, then nothing
// for up to twenty frames while the spectrum stays put.
int dtx_choice(NbEncoderState *st, float lsp_dist) {
  if (st->dtx_count == 0 || lsp_dist > 0.05f || !st->dtx_enabled || st->dtx_count > kDtxMaxRun) {
    st->dtx_count = 1;
    return 1;
  }
  ++st->dtx_count;
  return 0;
}

void choose_submode(NbEncoderState *st, const float *in, const float *lsp, int ol_pitch, float ol_pitch_coef) {
  float lsp_dist = 0;
  for (int i = 0; i < kNbOrder; ++i) lsp_dist += (st->old_lsp[i] - lsp[i]) * (st->old_lsp[i] - lsp[i]);
  if (st->abr_enabled && st->abr_drift2 * st->abr_drift > 0) {
    float step = -0.00001f * st->abr_drift / (1 + st->abr_count);
    if (step > 0.05f) step = 0.05f;
    if (step < -0.05f) step = -0.05f;
    st->vbr_quality += step;
    if (st->vbr_quality > 10) st->vbr_quality = 10;
    if (st->vbr_quality < 0) st->vbr_quality = 0;
  }
  st->relative_quality = vbr_analysis(&st->vbr, in, kNbFrame, ol_pitch, ol_pitch_coef);
  if (st->vbr_enabled) {
    int mode = 0;
    float best = 0;
    for (int m = 8; m > 0; --m) {
      const float thresh = vbr_threshold(vbr_nb_thresh[m], st->vbr_quality);
      const float margin = st->relative_quality - thresh;
      if (st->relative_quality > thresh && (mode == 0 || margin < best)) {
        mode = m;
        best = margin;
      }
    }
    if (mode == 0) {
      mode = dtx_choice(st, lsp_dist);
    } else {
      st->dtx_count = 0;
    }
    nb_encoder_ctl(st, SPEEX_REQ_SET_MODE, &mode);
    if (st->vbr_max > 0) {
      int rate = 0;
      nb_encoder_ctl(st, SPEEX_REQ_GET_BITRATE, &rate);
      if (rate > st->vbr_max) {
        int cap = st->vbr_max;
        nb_encoder_ctl(st, SPEEX_REQ_SET_BITRATE, &cap);
      }
    }
    if (st->abr_enabled) {
      int rate = 0;
      nb_encoder_ctl(st, SPEEX_REQ_GET_BITRATE, &rate);
      const float diff = static_cast<float>(rate - st->abr_enabled);
      st->abr_drift += diff;
      st->abr_drift2 = 0.95f * st->abr_drift2 + 0.05f * diff;
      st->abr_count += 1;
    }
  } else {
    int mode;
    if (st->relative_quality < 2) {
      mode = dtx_choice(st, lsp_dist);
    } else {
      st->dtx_count = 0;
      mode = st->submode_select;
    }
    st->submode_id = mode;
  }
}

// Sets the sub-mode from a quality by the table, as request 4 does.
void set_quality(NbEncoderState *st, int quality) {
  if (quality < 0) quality = 0;
  if (quality > 10) quality = 10;
  set_submode(st, nb_mode.submode_for_quality[quality]);
}

// Request 18's rule: the highest quality whose rate fits. Returns the quality, -1 when none fits.
int quality_for_rate(NbEncoderState *st, int target) {
  for (int q = 10; q >= 0; --q) {
    set_quality(st, q);
    int rate = 0;
    nb_encoder_ctl(st, SPEEX_REQ_GET_BITRATE, &rate);
    if (rate <= target) return q;
  }
  return -1;
}

}  // namespace

int nb_frame_bits(int submode_id) {
  const SpeexSubmode *submode = nb_submode(submode_id);
  return submode != nullptr ? submode->bits_per_frame : kNbNullFrameBits;
}

void *nb_encoder_init(const speex_mode *mode) {
  auto *st = static_cast<NbEncoderState *>(std::calloc(1, sizeof(NbEncoderState)));
  if (st == nullptr) return nullptr;
  st->mode = mode;
  st->first = 1;
  st->cumul_gain = 1024;
  st->bounded_pitch = 1;
  initial_lsp(st->old_lsp);
  vbr_init(&st->vbr);
  st->vbr_quality = 8;
  st->complexity = 2;
  st->sampling_rate = kNbSampleRate;
  st->plc_tuning = 2;
  st->encode_submode = 1;
  st->submode_id = st->submode_select = nb_mode.default_submode;
  st->highpass_enabled = 1;
  return st;
}

void nb_encoder_destroy(void *state) { std::free(state); }

int nb_encode(void *state, void *in_ptr, speex_bits *bits) {
  auto *st = static_cast<NbEncoderState *>(state);
  auto *in = static_cast<float *>(in_ptr);
  float *exc = st->exc_buf + kEncBufStart;
  float *sw = st->sw_buf + kEncBufStart;
  const float *window = lpc_window();

  std::memmove(st->exc_buf, st->exc_buf + kNbFrame, sizeof(float) * kEncBufStart);
  std::memmove(st->sw_buf, st->sw_buf + kNbFrame, sizeof(float) * kEncBufStart);
  if (st->highpass_enabled)
    highpass(in, in, kNbFrame, st->is_wideband ? kHighpassWbInput : kHighpassNbInput, st->mem_hp);

  // The frame as the analysis sees it: the look-ahead kept from the last frame, then the first 120 samples.
  float x[kNbFrame];
  std::memcpy(x, st->win_buf, sizeof st->win_buf);
  std::memcpy(x + kNbLookahead, in, sizeof(float) * (kNbFrame - kNbLookahead));

  float w[kNbWindow];
  for (int i = 0; i < kNbLookahead; ++i) w[i] = st->win_buf[i] * window[i];
  for (int i = kNbLookahead; i < kNbWindow; ++i) w[i] = in[i - kNbLookahead] * window[i];
  float ac[kNbOrder + 1];
  autocorr(w, ac, kNbOrder + 1, kNbWindow);
  ac[0] += ac[0] * nb_mode.lpc_floor;
  for (int i = 0; i <= kNbOrder; ++i) ac[i] *= lag_window[i];
  float lpc[kNbOrder];
  levinson(lpc, ac, kNbOrder);
  float lsp[kNbOrder];
  if (lpc_to_lsp(lpc, kNbOrder, lsp, 10, 0.2f) != kNbOrder) std::memcpy(lsp, st->old_lsp, sizeof lsp);

  float interp_lsp[kNbOrder];
  float interp_lpc[kNbOrder];
  if (st->first) {
    std::memcpy(interp_lsp, lsp, sizeof lsp);
  } else {
    lsp_interpolate(st->old_lsp, lsp, interp_lsp, kNbOrder, kNbSubframes, 2 * kNbSubframes);
  }
  lsp_enforce_margin(interp_lsp, kNbOrder, kLspMargin);
  lsp_to_lpc(interp_lsp, interp_lpc, kNbOrder);

  const SpeexSubmode *submode = nb_submode(st->submode_id);
  int ol_pitch = 0;
  float ol_pitch_coef = 0;
  if (submode == nullptr || (st->complexity > 2 && submode->subframe_gain_bits < 3) || submode->lbr_pitch != -1 ||
      submode->forced_pitch_gain || st->vbr_enabled || st->vad_enabled) {
    float bw1[kNbOrder];
    float bw2[kNbOrder];
    bw_lpc(nb_mode.gamma1, interp_lpc, bw1, kNbOrder);
    bw_lpc(nb_mode.gamma2, interp_lpc, bw2, kNbOrder);
    filter_mem16(x, bw1, bw2, sw, kNbFrame, kNbOrder, st->mem_sw_whole);
    int pitch[kOpenLoopCandidates];
    float gain[kOpenLoopCandidates];
    open_loop_nbest_pitch(sw, kNbPitchMin, kNbPitchMax, kNbFrame, pitch, gain, kOpenLoopCandidates);
    ol_pitch = pitch[0];
    ol_pitch_coef = gain[0];
    for (int i = 1; i < kOpenLoopCandidates; ++i) {
      const int p = pitch[i];
      if (gain[i] > 0.85f * ol_pitch_coef && (std::abs(2 * p - ol_pitch) <= 2 || std::abs(3 * p - ol_pitch) <= 3 ||
                                              std::abs(4 * p - ol_pitch) <= 4 || std::abs(5 * p - ol_pitch) <= 5))
        ol_pitch = p;
    }
  }

  fir_mem16(x, interp_lpc, exc, kNbFrame, kNbOrder, st->mem_exc);
  float ol_gain = compute_rms(exc, kNbFrame);
  if (st->submode_id != 1 && ol_pitch > 0) ol_gain *= 1.1f * std::sqrt(1 - 0.8f * ol_pitch_coef * ol_pitch_coef);

  if (st->vbr_enabled || st->vad_enabled) {
    choose_submode(st, in, lsp, ol_pitch, ol_pitch_coef);
  } else {
    st->relative_quality = -1;
  }
  submode = nb_submode(st->submode_id);

  if (st->encode_submode) {
    speex_bits_pack(bits, 0, 1);
    speex_bits_pack(bits, st->submode_id, 4);
  }

  if (submode == nullptr) {
    for (int i = 0; i < kNbFrame; ++i) exc[i] = sw[i] = kTiny;
    std::memset(st->mem_sw, 0, sizeof st->mem_sw);
    st->first = 1;
    st->bounded_pitch = 1;
    std::memcpy(st->win_buf, in + kNbFrame - kNbLookahead, sizeof st->win_buf);
    std::memset(st->mem_sp, 0, sizeof st->mem_sp);
    return 0;
  }

  if (st->first) std::memcpy(st->old_lsp, lsp, sizeof lsp);
  float qlsp[kNbOrder];
  submode->lsp_quant(lsp, qlsp, kNbOrder, bits);
  if (submode->lbr_pitch != -1) speex_bits_pack(bits, ol_pitch - kNbPitchMin, 7);
  if (submode->forced_pitch_gain) {
    ol_pitch_coef *= 0.9f;
    int q = static_cast<int>(std::floor(0.5f + 15 * ol_pitch_coef));
    if (q > 15) q = 15;
    if (q < 0) q = 0;
    speex_bits_pack(bits, q, 4);
    ol_pitch_coef = 0.066667f * static_cast<float>(q);
  }
  {
    int qe = static_cast<int>(std::floor(0.5f + 3.5f * std::log(ol_gain)));
    if (qe < 0) qe = 0;
    if (qe > 31) qe = 31;
    speex_bits_pack(bits, qe, 5);
    ol_gain = std::exp(static_cast<float>(qe) / 3.5f);
  }
  if (st->first) std::memcpy(st->old_qlsp, qlsp, sizeof qlsp);

  for (int sub = 0; sub < kNbSubframes; ++sub) {
    const int offset = kNbSubframe * sub;
    float *e = exc + offset;
    float *s = sw + offset;
    float ilsp[kNbOrder];
    float iqlsp[kNbOrder];
    float ak[kNbOrder];
    float aq[kNbOrder];
    lsp_interpolate(st->old_lsp, lsp, ilsp, kNbOrder, sub, kNbSubframes);
    lsp_interpolate(st->old_qlsp, qlsp, iqlsp, kNbOrder, sub, kNbSubframes);
    lsp_enforce_margin(ilsp, kNbOrder, kLspMargin);
    lsp_enforce_margin(iqlsp, kNbOrder, kLspMargin);
    lsp_to_lpc(ilsp, ak, kNbOrder);
    lsp_to_lpc(iqlsp, aq, kNbOrder);
    float pi = 1;
    for (int i = 0; i < kNbOrder; i += 2) pi += aq[i + 1] - aq[i];
    st->pi_gain[sub] = pi;

    float bw1[kNbOrder];
    float bw2[kNbOrder] = {};
    bw_lpc(nb_mode.gamma1, ak, bw1, kNbOrder);
    if (nb_mode.gamma2 >= 0) bw_lpc(nb_mode.gamma2, ak, bw2, kNbOrder);

    const float *input = sub == 0 ? st->win_buf : in + kNbSubframe * (sub - 1);
    std::memcpy(s, input, sizeof(float) * kNbSubframe);
    float res[kNbSubframe];
    fir_mem16(s, aq, res, kNbSubframe, kNbOrder, st->mem_exc2);

    float h[kNbSubframe];
    if (st->complexity == 0) {
      compute_impulse_response(aq, bw1, bw2, h, kNbSubframe / 2, kNbOrder);
      for (int i = kNbSubframe / 2; i < kNbSubframe; ++i) h[i] = kTiny;
    } else {
      compute_impulse_response(aq, bw1, bw2, h, kNbSubframe, kNbOrder);
    }

    float ringing[kNbSubframe];
    for (float &r : ringing) r = kTiny;
    float mem[kNbOrder];
    std::memcpy(mem, st->mem_sp, sizeof mem);
    iir_mem16(ringing, aq, ringing, kNbSubframe, kNbOrder, mem);
    std::memcpy(mem, st->mem_sw, sizeof mem);
    filter_mem16(ringing, bw1, bw2, ringing, kNbSubframe, kNbOrder, mem);

    std::memcpy(mem, st->mem_sw, sizeof mem);
    filter_mem16(s, bw1, bw2, s, kNbSubframe, kNbOrder, mem);
    if (st->complexity == 0) std::memcpy(st->mem_sw, mem, sizeof mem);

    float target[kNbSubframe];
    for (int i = 0; i < kNbSubframe; ++i) target[i] = s[i] - ringing[i];
    std::memset(e, 0, sizeof(float) * kNbSubframe);

    int start = kNbPitchMin;
    int end = kNbPitchMax;
    if (submode->lbr_pitch == 0) {
      start = end = ol_pitch;
    } else if (submode->lbr_pitch > 0) {
      const int n = submode->lbr_pitch;
      if (ol_pitch < kNbPitchMin + n - 1) ol_pitch = kNbPitchMin + n - 1;
      if (ol_pitch > kNbPitchMax - n) ol_pitch = kNbPitchMax - n;
      start = ol_pitch - n + 1;
      end = ol_pitch + n;
    }
    if (st->bounded_pitch && end > offset) end = offset;

    float p[kNbSubframe];
    const LtpSearch search = {
        target,         s,        aq,          bw1,  bw2, p, submode->ltp_params, start, end,
        ol_pitch_coef,  kNbOrder, kNbSubframe, bits, e,   h, st->complexity,      0,     st->plc_tuning,
        &st->cumul_gain};
    submode->ltp_quant(search);

    for (int i = 0; i < kNbSubframe; ++i) res[i] -= p[i];
    float ener = compute_rms(res, kNbSubframe);
    if (submode->subframe_gain_bits == 3) {
      const int k = scal_quant(ener / ol_gain, kExcGainQuantScal3Bound, 8);
      speex_bits_pack(bits, k, 3);
      ener = ol_gain * kExcGainQuantScal3[k];
    } else if (submode->subframe_gain_bits == 1) {
      const int k = scal_quant(ener / ol_gain, kExcGainQuantScal1Bound, 2);
      speex_bits_pack(bits, k, 1);
      ener = ol_gain * kExcGainQuantScal1[k];
    } else {
      ener = ol_gain;
    }

    for (float &t : target) t /= ener;
    float v[kNbSubframe] = {};
    const InnovationSearch innovation = {target,
                                         aq,
                                         bw1,
                                         bw2,
                                         submode->innovation_params,
                                         kNbOrder,
                                         kNbSubframe,
                                         v,
                                         h,
                                         bits,
                                         st->complexity,
                                         submode->double_codebook};
    submode->innovation_quant(innovation);
    for (float &val : v) val *= ener;
    if (submode->double_codebook) {
      for (float &t : target) t *= 2.2f;
      float w2[kNbSubframe] = {};
      InnovationSearch second = innovation;
      second.exc = w2;
      second.update_target = 0;
      submode->innovation_quant(second);
      for (int i = 0; i < kNbSubframe; ++i) v[i] += 0.454545f * ener * w2[i];
    }
    for (int i = 0; i < kNbSubframe; ++i) e[i] = p[i] + v[i];
    st->exc_rms[sub] = compute_rms(e, kNbSubframe);
    if (st->innov_rms_save != nullptr) st->innov_rms_save[sub] = compute_rms(v, kNbSubframe);

    iir_mem16(e, aq, s, kNbSubframe, kNbOrder, st->mem_sp);
    if (st->complexity != 0) filter_mem16(s, bw1, bw2, s, kNbSubframe, kNbOrder, st->mem_sw);
  }

  if (st->submode_id >= 1) {
    std::memcpy(st->old_lsp, lsp, sizeof lsp);
    std::memcpy(st->old_qlsp, qlsp, sizeof qlsp);
  }
  if (st->submode_id == 1) speex_bits_pack(bits, st->dtx_count != 0 ? 15 : 0, 4);
  st->first = 0;
  std::memcpy(st->win_buf, in + kNbFrame - kNbLookahead, sizeof st->win_buf);
  st->bounded_pitch = (submode->innovation_quant == noise_codebook_quant || st->submode_id == 0) ? 1 : 0;
  return 1;
}

int nb_encoder_ctl(void *state, int request, void *ptr) {
  auto *st = static_cast<NbEncoderState *>(state);
  int *value = static_cast<int *>(ptr);
  switch (request) {
    case SPEEX_REQ_GET_FRAME_SIZE: *value = kNbFrame; return 0;
    case SPEEX_REQ_SET_QUALITY: set_quality(st, *value); return 0;
    case SPEEX_REQ_SET_MODE:
    case SPEEX_REQ_SET_LOW_MODE:
      if (!nb_submode_exists(*value)) return -1;
      set_submode(st, *value);
      return 0;
    case SPEEX_REQ_GET_MODE:
    case SPEEX_REQ_GET_LOW_MODE: *value = st->submode_id; return 0;
    case SPEEX_REQ_SET_VBR: st->vbr_enabled = *value; return 0;
    case SPEEX_REQ_GET_VBR: *value = st->vbr_enabled; return 0;
    case SPEEX_REQ_SET_VBR_QUALITY: {
      const std::optional<float> quality = vbr_quality_in_range(*static_cast<float *>(ptr));
      if (!quality) return -1;
      st->vbr_quality = *quality;
      return 0;
    }
    case SPEEX_REQ_GET_VBR_QUALITY: *static_cast<float *>(ptr) = st->vbr_quality; return 0;
    case SPEEX_REQ_SET_COMPLEXITY: st->complexity = *value < 0 ? 0 : *value; return 0;
    case SPEEX_REQ_GET_COMPLEXITY: *value = st->complexity; return 0;
    case SPEEX_REQ_SET_BITRATE:
      if (quality_for_rate(st, *value) < 0) set_quality(st, 0);
      return 0;
    case SPEEX_REQ_GET_BITRATE:
      *value = frame_bitrate(st->sampling_rate, nb_frame_bits(st->submode_id), kNbFrame);
      return 0;
    case SPEEX_REQ_SET_SAMPLING_RATE:
      if (*value < 1) return -1;
      st->sampling_rate = *value;
      return 0;
    case SPEEX_REQ_GET_SAMPLING_RATE: *value = st->sampling_rate; return 0;
    case SPEEX_REQ_RESET_STATE:
      st->bounded_pitch = 1;
      st->first = 1;
      initial_lsp(st->old_lsp);
      std::memset(st->mem_sw, 0, sizeof st->mem_sw);
      std::memset(st->mem_sw_whole, 0, sizeof st->mem_sw_whole);
      std::memset(st->mem_sp, 0, sizeof st->mem_sp);
      std::memset(st->mem_exc, 0, sizeof st->mem_exc);
      std::memset(st->sw_buf, 0, sizeof(float) * (kNbFrame + kNbPitchMax + 1));
      std::memset(st->exc_buf, 0, sizeof(float) * (kNbFrame + kNbPitchMax + 1));
      std::memset(st->win_buf, 0, sizeof st->win_buf);
      return 0;
    case SPEEX_REQ_GET_RELATIVE_QUALITY: *static_cast<float *>(ptr) = st->relative_quality; return 0;
    case SPEEX_REQ_SET_VAD: st->vad_enabled = *value; return 0;
    case SPEEX_REQ_GET_VAD: *value = st->vad_enabled; return 0;
    case SPEEX_REQ_SET_ABR: {
      if (*value < 0) return -1;
      st->abr_enabled = *value;
      st->vbr_enabled = *value != 0;
      if (*value != 0) {
        int q = quality_for_rate(st, *value);
        float vbr_quality = q < 0 ? 0.0f : static_cast<float>(q);
        nb_encoder_ctl(st, SPEEX_REQ_SET_VBR_QUALITY, &vbr_quality);
        st->abr_drift = 0;
        st->abr_drift2 = 0;
        st->abr_count = 0;
      }
      return 0;
    }
    case SPEEX_REQ_GET_ABR: *value = st->abr_enabled; return 0;
    case SPEEX_REQ_SET_DTX: st->dtx_enabled = *value; return 0;
    case SPEEX_REQ_GET_DTX: *value = st->dtx_enabled; return 0;
    case SPEEX_REQ_SET_SUBMODE_ENCODING: st->encode_submode = *value; return 0;
    case SPEEX_REQ_GET_SUBMODE_ENCODING: *value = st->encode_submode; return 0;
    case SPEEX_REQ_GET_LOOKAHEAD: *value = kNbLookahead; return 0;
    case SPEEX_REQ_SET_PLC_TUNING: st->plc_tuning = *value > 100 ? 100 : *value; return 0;
    case SPEEX_REQ_GET_PLC_TUNING: *value = st->plc_tuning; return 0;
    case SPEEX_REQ_SET_VBR_MAX_BITRATE:
      if (*value < 0) return -1;
      st->vbr_max = *value;
      return 0;
    case SPEEX_REQ_GET_VBR_MAX_BITRATE: *value = st->vbr_max; return 0;
    case SPEEX_REQ_SET_HIGHPASS: st->highpass_enabled = *value; return 0;
    case SPEEX_REQ_GET_HIGHPASS: *value = st->highpass_enabled; return 0;
    case SPEEX_REQ_GET_PI_GAIN: std::memcpy(ptr, st->pi_gain, sizeof st->pi_gain); return 0;
    case SPEEX_REQ_GET_EXC: std::memcpy(ptr, st->exc_rms, sizeof st->exc_rms); return 0;
    case SPEEX_REQ_SET_INNOVATION_SAVE: st->innov_rms_save = static_cast<float *>(ptr); return 0;
    case SPEEX_REQ_SET_WIDEBAND: st->is_wideband = *value; return 0;
    case SPEEX_REQ_GET_STACK: *static_cast<void **>(ptr) = nullptr; return 0;
    default: warn_unknown_request(request); return -1;
  }
}

}  // namespace voicecodec
