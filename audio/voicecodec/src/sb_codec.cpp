// The sub-band codec of the wideband and ultra-wideband modes: a QMF split into a lower half, coded by a
// complete codec of the next lower mode, and an upper half coded by an order-8 CELP layer of spectral
// folding or a stochastic codebook, appended to the lower band's frame.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lsp.h"
#include "messages.h"
#include "sb_state.h"
#include "vbr.h"

namespace voicecodec {

namespace {

// Splits a frame into two half-rate bands, hands the lower to a nested codec and codes the upper
// from gains relative to it. On both sides the lower band goes first: its bits lead the frame, and
// its filter gains, excitation levels and silence flag steer the upper band. The low codec may
// itself be one of these, so control requests pass down the chain and sizes and rates double on
// the way up. The state carries filter memories, previous LSPs and a first flag, which makes the
// next coded frame start without interpolating from stale LSPs.
constexpr float kGcQuantBound[16] = {0.97979f,   1.28384f,   1.68223f,  2.20426f,  2.88829f,  3.78458f,
                                     4.959f,     6.49787f,   8.51428f,  11.15642f, 14.61846f, 19.15484f,
                                     25.098949f, 32.887611f, 43.09325f, 56.465881f};
constexpr float kGcValueScale = 0.8736f;
constexpr float kLspMargin = 0.05f;
constexpr int kSbSubmodeBits = 3;
constexpr int kFoldBits = 5;
constexpr int kGcBits = 4;
constexpr char kInvalidMode[] = "Invalid mode encountered. The stream is corrupted.";

float fold_quant_bound(int q) { return std::exp(0.125f * (static_cast<float>(q) - 9.5f)); }

// The bounds lie halfway, on a log scale, between the values the decoder rebuilds as exp(0.125 *
// (q - 10)). For x = 1, bound 9 is 0.939 and bound 10 is 1.064, so q is 10 and decodes to exactly
// 1. Larger input saturates at 31, the top of the 5-bit field.
int fold_quant(float x) {
  int q = 0;
  while (q < 31 && x > fold_quant_bound(q)) ++q;
  return q;
}

bool is_ultra(const SpeexSbParams &params) { return params.subframe_size == kSbMaxSubframe; }

int sb_bitrate(int32_t rate, int full_frame_size, const SpeexSbParams &params, int submode_id) {
  const SpeexSubmode *submode = sb_submode(params, submode_id);
  const int bits = submode != nullptr ? submode->bits_per_frame : kSbNullFrameBits;
  return frame_bitrate(rate, bits, full_frame_size);
}

// The high band's per-sub-frame filter gains: its own pi gain and the ratio to the lower band's.
float filter_ratio(const float *ak, float low_pi_gain, float *pi_gain) {
  // With the implied leading 1, pi is the LPC polynomial at zero frequency and rh the same
  // polynomial at half the band's sampling rate, where the signs alternate. The 0.01 terms keep
  // the quotient finite as rh nears zero.
  float pi = 1;
  float rh = 1;
  for (int i = 0; i < kSbOrder; i += 2) {
    pi += ak[i] + ak[i + 1];
    rh += ak[i + 1] - ak[i];
  }
  *pi_gain = pi;
  return (low_pi_gain + 0.01f) / (rh + 0.01f);
}

void set_encoder_quality(SbEncoderState *st, int quality) {
  if (quality < 0) quality = 0;
  if (quality > 10) quality = 10;
  // submode_select remembers the choice, because choose_high_submode may replace submode_id for a
  // frame. The low codec gets its own table entry; when it is a sub-band codec too, SET_MODE
  // brings it back to this function one level down.
  st->submode_id = st->submode_select = st->params->submode_for_quality[quality];
  int low = st->params->low_submode_for_quality[quality];
  speex_encoder_ctl(st->low, SPEEX_REQ_SET_MODE, &low);
}

int encoder_bitrate(SbEncoderState *st) {
  int low = 0;
  speex_encoder_ctl(st->low, SPEEX_REQ_GET_BITRATE, &low);
  // The sum is formed in 64 bits and then saturated, so that adding the two bands cannot overflow
  // an int.
  return saturate_rate(int64_t{low} + sb_bitrate(st->sampling_rate, st->full_frame_size, *st->params, st->submode_id));
}

// Probes by really setting the encoder, from quality 10 down. On success the encoder is left at
// the returned quality; on -1 it is left at quality 0.
int encoder_quality_for_rate(SbEncoderState *st, int target) {
  for (int q = 10; q >= 0; --q) {
    set_encoder_quality(st, q);
    if (encoder_bitrate(st) <= target) return q;
  }
  return -1;
}

void choose_high_submode(SbEncoderState *st, float e_low, float e_high) {
  // The quality moves only when the total drift and the recent drift have the same sign, so an
  // error already correcting itself is left alone. A drift of 50000 after 9 frames gives -0.00001
  // * 50000 / 10 = -0.05; the clamp holds one step to 0.1 either way.
  if (st->abr_enabled && st->abr_drift2 * st->abr_drift > 0) {
    float step = -0.00001f * st->abr_drift / (1 + st->abr_count);
    if (step > 0.1f) step = 0.1f;
    if (step < -0.1f) step = -0.1f;
    st->vbr_quality += step;
    if (st->vbr_quality > 10) st->vbr_quality = 10;
    if (st->vbr_quality < 0) st->vbr_quality = 0;
  }
  float ratio = 2 * std::log((1 + e_high) / (1 + e_low));
  if (ratio < -4) ratio = -4;
  if (ratio > 2) ratio = 2;
  // Reads the low encoder's judgement of the frame just coded, so this must run after split_bands.
  // Under VBR the band ratio then adds between -2 and 4: equal levels add 2, and a much weaker
  // upper band takes 2 away.
  speex_encoder_ctl(st->low, SPEEX_REQ_GET_RELATIVE_QUALITY, &st->relative_quality);
  if (st->vbr_enabled) {
    st->relative_quality += ratio + 2;
    if (st->relative_quality < -1) st->relative_quality = -1;
    int mode = 0;
    // Scans from the richest sub-mode down and takes the first that meets both the quality
    // threshold and the high band's rate cap. If none does, mode stays 0 and the upper half is not
    // coded.
    for (int id = st->params->mode_count - 1; id > 0; --id) {
      const float thresh = vbr_threshold(st->params->vbr_thresh[id], st->vbr_quality);
      if (st->relative_quality >= thresh &&
          sb_bitrate(st->sampling_rate, st->full_frame_size, *st->params, id) <= st->vbr_max_high) {
        mode = id;
        break;
      }
    }
    sb_encoder_ctl(st, SPEEX_REQ_SET_HIGH_MODE, &mode);
    if (st->abr_enabled) {
      // Booked after the sub-mode is set, so the drift counts the rate this frame really uses.
      // abr_drift is the full sum, abr_drift2 a running average that weights the newest frame by
      // 0.05.
      const float diff = static_cast<float>(encoder_bitrate(st) - st->abr_enabled);
      st->abr_drift += diff;
      st->abr_drift2 = 0.95f * st->abr_drift2 + 0.05f * diff;
      st->abr_count += 1;
    }
  } else {
    // With voice detection alone, a frame of low relative quality drops to sub-mode 1 and the
    // others return to the selected sub-mode.
    st->submode_id = st->relative_quality < 2 ? 1 : st->submode_select;
  }
}

// The upper half of a frame sent as nothing: near-silence through the last synthesis filter.
void quiet_high_band(float *high, int n, const float *lpc, float *mem) {
  // The synthesis memory carries on from the last coded frame, so its ringing fades out instead of
  // being cut off.
  for (int i = 0; i < n; ++i) high[i] = kTiny;
  iir_mem16(high, lpc, high, n, kSbOrder, mem);
}

}  // namespace

void *sb_encoder_init(const speex_mode *mode) {
  auto *st = static_cast<SbEncoderState *>(std::calloc(1, sizeof(SbEncoderState)));
  if (st == nullptr) return nullptr;
  const auto *params = static_cast<const SpeexSbParams *>(mode->params);
  st->mode = mode;
  st->params = params;
  // The state owns the low encoder, which sb_encoder_destroy releases before the state. If it
  // cannot be made, the half-built state is freed and the caller gets null.
  st->low = speex_encoder_init(params->low_mode);
  if (st->low == nullptr) {
    std::free(st);
    return nullptr;
  }
  int quality = 9;
  int wideband = 1;
  speex_encoder_ctl(st->low, SPEEX_REQ_SET_QUALITY, &quality);
  speex_encoder_ctl(st->low, SPEEX_REQ_SET_WIDEBAND, &wideband);
  st->frame_size = params->frame_size;
  st->full_frame_size = 2 * params->frame_size;
  st->subframe_size = params->subframe_size;
  st->window_size = st->frame_size + st->subframe_size;
  st->first = 1;
  // Evenly spaced LSPs describe a flat spectrum, a harmless fallback if the very first analysis
  // finds too few roots.
  for (int i = 0; i < kSbOrder; ++i) st->old_lsp[i] = static_cast<float>(i + 1) * 3.1415927f / (kSbOrder + 1);
  st->vbr_quality = 8;
  st->vbr_max_high = 20000;
  st->encode_submode = 1;
  st->submode_id = st->submode_select = params->default_submode;
  st->complexity = 2;
  int low_rate = 0;
  speex_encoder_ctl(st->low, SPEEX_REQ_GET_SAMPLING_RATE, &low_rate);
  st->sampling_rate = 2 * low_rate;
  return st;
}

void sb_encoder_destroy(void *state) {
  auto *st = static_cast<SbEncoderState *>(state);
  speex_encoder_destroy(st->low);
  std::free(st);
}

namespace {

// What one upper-band frame's stages hand on to the next.
struct SbEncodeFrame {
  float *high;
  speex_bits *bits;
  bool ultra;
  float x[2 * kLpcWindowSize];  // the upper half in analysis order (see split_bands)
  float low_pi_gain[kSbSubframes];
  float low_exc_rms[kSbSubframes];
  float lsp[kSbOrder];
  float qlsp[kSbOrder];
  const SpeexSubmode *submode;
};

// The QMF split and the lower half's complete frame; returns whether that frame was DTX. `e_low` and
// `e_high` are the halves' levels where the rate control needs them.
bool split_bands(SbEncoderState *st, float *in, SbEncodeFrame &f, float &e_low, float &e_high) {
  const int n = st->frame_size;
  const int look = st->window_size - st->frame_size;
  // The split works in place: the lower half replaces the first frame_size samples of the caller's
  // buffer and the upper half the rest, so the input is gone afterwards.
  qmf_decomp(in, qmf_h0, in, f.high, st->full_frame_size, kQmfOrder, st->h0_mem);
  // Levels are taken before the low encoder runs, because a nested sub-band encoder overwrites its
  // input in the same way.
  if (st->vbr_enabled || st->vad_enabled) {
    e_low = compute_rms(in, n);
    e_high = compute_rms(f.high, n);
  }
  speex_encode_native(st->low, in, f.bits);

  // The analysis buffer; its first frame_size samples are the upper half coded now, `look` (one sub-frame)
  // late, as the lower band codes its input after its look-ahead, so that both halves decode in step.
  std::memcpy(f.x, st->high, sizeof(float) * static_cast<size_t>(look));
  std::memcpy(f.x + look, f.high, sizeof(float) * static_cast<size_t>(n));
  // Saves the newest samples for the next frame now, since sb_encode may later write synthesis
  // output over f.high.
  std::memcpy(st->high, f.high + n - look, sizeof(float) * static_cast<size_t>(look));

  int low_mode = 0;
  speex_encoder_ctl(st->low, SPEEX_REQ_GET_PI_GAIN, f.low_pi_gain);
  speex_encoder_ctl(st->low, SPEEX_REQ_GET_EXC, f.low_exc_rms);
  speex_encoder_ctl(st->low, SPEEX_REQ_GET_LOW_MODE, &low_mode);
  return low_mode == 0;
}

// LPC analysis of the upper half and its LSPs (the last frame's where neither search finds all roots).
void analyse_high_band(SbEncoderState *st, SbEncodeFrame &f) {
  const SpeexSbParams &params = *st->params;
  const float *window = lpc_window();
  float w[2 * kLpcWindowSize];
  // The ultra-wideband window is twice as long and uses each table entry for two neighbouring
  // samples.
  for (int i = 0; i < st->window_size; ++i) w[i] = f.x[i] * window[f.ultra ? i / 2 : i];
  float ac[kSbOrder + 1];
  autocorr(w, ac, kSbOrder + 1, st->window_size);
  ac[0] += ac[0] * params.lpc_floor;
  for (int i = 0; i <= kSbOrder; ++i) ac[i] *= lag_window[i];
  float lpc[kSbOrder];
  levinson(lpc, ac, kSbOrder);
  // The finer second search runs only when the first returns fewer than kSbOrder roots.
  if (lpc_to_lsp(lpc, kSbOrder, f.lsp, 10, 0.2f) != kSbOrder && lpc_to_lsp(lpc, kSbOrder, f.lsp, 10, 0.05f) != kSbOrder)
    std::memcpy(f.lsp, st->old_lsp, sizeof f.lsp);
}

// One sub-frame's filters: weighting from the unquantised LSPs, synthesis (kept in the state) from the
// quantised ones.
struct SbSubframe {
  float *sp;
  float bw1[kSbOrder];
  float bw2[kSbOrder];
  float exc[kSbMaxSubframe];
};

void prepare_high_subframe(SbEncoderState *st, const SbEncodeFrame &f, int sub, SbSubframe &b) {
  const SpeexSbParams &params = *st->params;
  float ilsp[kSbOrder];
  float iqlsp[kSbOrder];
  float ak[kSbOrder];
  lsp_interpolate(st->old_lsp, f.lsp, ilsp, kSbOrder, sub, kSbSubframes);
  lsp_interpolate(st->old_qlsp, f.qlsp, iqlsp, kSbOrder, sub, kSbSubframes);
  // The margin is enforced after interpolation on both sets, as LSPs that come too close make a
  // sharply resonant filter.
  lsp_enforce_margin(ilsp, kSbOrder, kLspMargin);
  lsp_enforce_margin(iqlsp, kSbOrder, kLspMargin);
  lsp_to_lpc(ilsp, ak, kSbOrder);
  // Kept in the state because a later uncoded frame rings out through this filter in
  // quiet_high_band.
  lsp_to_lpc(iqlsp, st->interp_qlpc, kSbOrder);
  bw_lpc(params.gamma1, ak, b.bw1, kSbOrder);
  bw_lpc(params.gamma2, ak, b.bw2, kSbOrder);
}

// The stochastic codebook's sub-frame: its gain against the lower band's, the target less the filters'
// ringing, and the innovation (twice over with the double codebook) as the excitation.
void search_high_innovation(SbEncoderState *st, const SbEncodeFrame &f, int sub, SbSubframe &b, float ratio, float eh) {
  const int nsf = st->subframe_size;
  const float *aq = st->interp_qlpc;
  const SpeexSubmode *submode = f.submode;
  const float el = f.low_exc_rms[sub];
  float gc = ratio * (1 + eh) / (1 + el);
  if (f.ultra) gc *= 0.70711f;
  const int k = scal_quant(gc, kGcQuantBound, 16);
  speex_bits_pack(f.bits, k, kGcBits);
  // From here on the gain is the value rebuilt from the index, not the measured one. Index 3 gives
  // 0.8736 * 2.20426 = 1.926; with ratio 1 and el = 9 the scale is 19.3. The ultra-wideband
  // factors 0.70711 and 1.4142 cancel and only shift the range the table covers.
  gc = kGcValueScale * kGcQuantBound[k];
  if (f.ultra) gc *= 1.4142f;
  const float scale = gc * (1 + el) / ratio;

  float h[kSbMaxSubframe];
  compute_impulse_response(aq, b.bw1, b.bw2, h, nsf, kSbOrder);
  float ringing[kSbMaxSubframe];
  for (int i = 0; i < nsf; ++i) ringing[i] = kTiny;
  float mem[kSbOrder];
  // The trial filters run on copies of the memories. The real ones must advance once per
  // sub-frame, in encode_high_subframe, with the chosen excitation.
  std::memcpy(mem, st->mem_sp, sizeof mem);
  iir_mem16(ringing, aq, ringing, nsf, kSbOrder, mem);
  std::memcpy(mem, st->mem_sw, sizeof mem);
  filter_mem16(ringing, b.bw1, b.bw2, ringing, nsf, kSbOrder, mem);
  float target[kSbMaxSubframe];
  std::memcpy(mem, st->mem_sw, sizeof mem);
  filter_mem16(b.sp, b.bw1, b.bw2, target, nsf, kSbOrder, mem);
  // Dividing by the scale lets the codebook search work at unit gain; the innovation is multiplied
  // back below.
  for (int i = 0; i < nsf; ++i) target[i] = (target[i] - ringing[i]) / scale;

  float v[kSbMaxSubframe] = {};
  const InnovationSearch search = {target, aq, b.bw1,  b.bw2,          submode->innovation_params, kSbOrder, nsf,
                                   v,      h,  f.bits, st->complexity, submode->double_codebook};
  submode->innovation_quant(search);
  for (int i = 0; i < nsf; ++i) v[i] *= scale;
  if (submode->double_codebook) {
    // The second pass codes the target enlarged 2.5 times and its result is added at 0.4, which
    // cancels out (2.5 * 0.4 = 1) and makes the second codebook's steps finer.
    for (int i = 0; i < nsf; ++i) target[i] *= 2.5f;
    float w2[kSbMaxSubframe] = {};
    InnovationSearch second = search;
    second.exc = w2;
    second.update_target = 0;
    submode->innovation_quant(second);
    for (int i = 0; i < nsf; ++i) v[i] += 0.4f * scale * w2[i];
  }
  std::memcpy(b.exc, v, sizeof(float) * static_cast<size_t>(nsf));
  if (st->innov_rms_save != nullptr) st->innov_rms_save[sub] = 0.70711f * compute_rms(v, nsf);
  st->exc_rms[sub] = compute_rms(b.exc, nsf);
}

// A sub-frame of the upper half: its excitation coded as folding gain or codebook innovation, then the
// local synthesis that keeps the memories in step with the decoder.
void encode_high_subframe(SbEncoderState *st, SbEncodeFrame &f, int sub) {
  const int nsf = st->subframe_size;
  SbSubframe b;
  b.sp = f.x + nsf * sub;
  prepare_high_subframe(st, f, sub, b);
  const float *aq = st->interp_qlpc;
  // The ratio comes from the quantised filter, because that is the one the decoder can rebuild.
  // The call also stores pi_gain for an enclosing layer to read.
  const float ratio = filter_ratio(aq, f.low_pi_gain[sub], &st->pi_gain[sub]);
  fir_mem16(b.sp, aq, b.exc, nsf, kSbOrder, st->mem_sp2);
  const float eh = compute_rms(b.exc, nsf);

  if (f.submode->innovation_quant == nullptr) {
    // Sends only the level relative to the lower band: ratio 1, eh = 10 and a lower level of 9
    // give 10 / (1 + 9) = 1, index 10. b.exc stays the unquantised residual, and the local
    // synthesis below runs on it.
    speex_bits_pack(f.bits, fold_quant(ratio * eh / (1 + f.low_exc_rms[sub])), kFoldBits);
    if (st->innov_rms_save != nullptr) st->innov_rms_save[sub] = eh;
    st->exc_rms[sub] = eh;
  } else {
    search_high_innovation(st, f, sub, b, ratio, eh);
  }
  iir_mem16(b.exc, aq, b.sp, nsf, kSbOrder, st->mem_sp);
  // The output left in b.sp is not read again; these two filter runs matter for the memories they
  // advance.
  filter_mem16(b.sp, b.bw1, b.bw2, b.sp, nsf, kSbOrder, st->mem_sw);
}

}  // namespace

int sb_encode(void *state, void *in_ptr, speex_bits *bits) {
  auto *st = static_cast<SbEncoderState *>(state);
  auto *in = static_cast<float *>(in_ptr);
  SbEncodeFrame f;
  f.high = in + st->frame_size;
  f.bits = bits;
  f.ultra = is_ultra(*st->params);

  float e_low = 0;
  float e_high = 0;
  // Writes the whole lower-band frame into bits, so what follows is appended to it. Sub-mode
  // choice comes later because it needs that frame's results.
  const bool dtx = split_bands(st, in, f, e_low, e_high);
  analyse_high_band(st, f);
  if ((st->vbr_enabled || st->vad_enabled) && !dtx) choose_high_submode(st, e_low, e_high);

  if (st->encode_submode) {
    // The leading 1 tells the decoder that an upper layer follows, with its sub-mode in three
    // bits. With encode_submode off neither is sent, and both ends must already agree on the
    // sub-mode.
    speex_bits_pack(bits, 1, 1);
    speex_bits_pack(bits, dtx ? 0 : st->submode_id, kSbSubmodeBits);
  }
  f.submode = sb_submode(*st->params, st->submode_id);
  if (dtx || f.submode == nullptr) {
    // Nothing more is packed for an uncoded upper half. Setting first makes the next coded frame
    // take its own LSPs as the previous ones, so it does not interpolate across the gap. The
    // result 0 marks DTX.
    std::memset(st->mem_sw, 0, sizeof st->mem_sw);
    st->first = 1;
    quiet_high_band(f.high, st->frame_size, st->interp_qlpc, st->mem_sp);
    return dtx ? 0 : 1;
  }

  lsp_quant_high(f.lsp, f.qlsp, kSbOrder, bits);
  if (st->first) {
    std::memcpy(st->old_lsp, f.lsp, sizeof f.lsp);
    std::memcpy(st->old_qlsp, f.qlsp, sizeof f.qlsp);
  }
  for (int sub = 0; sub < kSbSubframes; ++sub) encode_high_subframe(st, f, sub);
  std::memcpy(st->old_lsp, f.lsp, sizeof f.lsp);
  std::memcpy(st->old_qlsp, f.qlsp, sizeof f.qlsp);
  st->first = 0;
  return 1;
}

void *sb_decoder_init(const speex_mode *mode) {
  auto *st = static_cast<SbDecoderState *>(std::calloc(1, sizeof(SbDecoderState)));
  if (st == nullptr) return nullptr;
  const auto *params = static_cast<const SpeexSbParams *>(mode->params);
  st->mode = mode;
  st->params = params;
  // Owned by this state and released in sb_decoder_destroy; a failure here frees the state and
  // returns null.
  st->low = speex_decoder_init(params->low_mode);
  if (st->low == nullptr) {
    std::free(st);
    return nullptr;
  }
  int wideband = 1;
  speex_decoder_ctl(st->low, SPEEX_REQ_SET_WIDEBAND, &wideband);
  st->frame_size = params->frame_size;
  st->full_frame_size = 2 * params->frame_size;
  st->subframe_size = params->subframe_size;
  st->first = 1;
  int low_rate = 0;
  speex_decoder_ctl(st->low, SPEEX_REQ_GET_SAMPLING_RATE, &low_rate);
  st->sampling_rate = 2 * low_rate;
  st->seed = 1000;
  st->encode_submode = 1;
  st->submode_id = params->default_submode;
  return st;
}

void sb_decoder_destroy(void *state) {
  auto *st = static_cast<SbDecoderState *>(state);
  speex_decoder_destroy(st->low);
  std::free(st);
}

namespace {

void synthesise(SbDecoderState *st, float *out) {
  qmf_synth(out, out + st->frame_size, qmf_h0, out, st->full_frame_size, kQmfOrder, st->g0_mem, st->g1_mem);
}

void conceal(SbDecoderState *st, float *out, bool dtx) {
  // A lost frame widens the filter and lowers the level, and both changes are stored, so they
  // build up: ten losses in a row leave 0.9^10, about 0.35, of the level. DTX frames keep both,
  // which gives steady background noise.
  if (!dtx) {
    bw_lpc(0.99f, st->interp_qlpc, st->interp_qlpc, kSbOrder);
    st->last_ener *= 0.9f;
  }
  st->first = 1;
  float *high = out + st->frame_size;
  for (int i = 0; i < st->frame_size; ++i) high[i] = noise_sample(st->last_ener, &st->seed);
  iir_mem16(high, st->interp_qlpc, high, st->frame_size, kSbOrder, st->mem_sp);
  synthesise(st, out);
}

}  // namespace

int sb_decode(void *state, speex_bits *bits, void *out_ptr) {
  auto *st = static_cast<SbDecoderState *>(state);
  const SpeexSbParams &params = *st->params;
  auto *out = static_cast<float *>(out_ptr);
  float *high = out + st->frame_size;
  const int nsf = st->subframe_size;

  // The low decoder deposits its innovation in the upper half of the output buffer, where the
  // folding branch picks it up. This must be set before the low frame is decoded.
  speex_decoder_ctl(st->low, SPEEX_REQ_SET_INNOVATION_SAVE, high);
  const int ret = speex_decode_native(st->low, bits, out);
  int dtx_flag = 0;
  speex_decoder_ctl(st->low, SPEEX_REQ_GET_DTX_STATUS, &dtx_flag);
  const bool dtx = dtx_flag != 0;
  if (ret != 0) return ret;
  // Null bits mean a lost frame. The low decoder has already filled its half of the buffer, so
  // only the upper half remains to be invented.
  if (bits == nullptr) {
    conceal(st, out, dtx);
    return 0;
  }
  if (st->encode_submode) {
    // Peeking leaves a 0 bit unread, so a frame with no upper layer decodes as sub-mode 0 and what
    // follows in the packet stays in place for the next call.
    if (speex_bits_remaining(bits) > 0 && speex_bits_peek(bits)) {
      speex_bits_unpack_unsigned(bits, 1);
      st->submode_id = static_cast<int>(speex_bits_unpack_unsigned(bits, kSbSubmodeBits));
    } else {
      st->submode_id = 0;
    }
    if (st->submode_id != 0 && sb_submode(params, st->submode_id) == nullptr) {
      notify(kInvalidMode);
      return -2;
    }
  }
  const SpeexSubmode *submode = sb_submode(params, st->submode_id);
  if (submode == nullptr) {
    // Without an upper layer, a DTX frame gets noise at the last level, while an ordinary frame
    // that simply has none gets near-silence.
    if (dtx) {
      conceal(st, out, true);
      return 0;
    }
    st->first = 1;
    quiet_high_band(high, st->frame_size, st->interp_qlpc, st->mem_sp);
    synthesise(st, out);
    return 0;
  }

  float low_pi_gain[kSbSubframes];
  float low_exc_rms[kSbSubframes];
  speex_decoder_ctl(st->low, SPEEX_REQ_GET_PI_GAIN, low_pi_gain);
  speex_decoder_ctl(st->low, SPEEX_REQ_GET_EXC, low_exc_rms);
  float qlsp[kSbOrder];
  lsp_unquant_high(qlsp, kSbOrder, bits);
  // With no usable previous LSPs, the frame's own stand in, so the interpolation is constant
  // across it.
  if (st->first) std::memcpy(st->old_qlsp, qlsp, sizeof qlsp);

  const bool ultra = is_ultra(params);
  float energy = 0;
  for (int sub = 0; sub < kSbSubframes; ++sub) {
    const int offset = nsf * sub;
    float *sp = high + offset;
    if (st->innov_save != nullptr)
      std::memset(st->innov_save + 2 * offset, 0, sizeof(float) * static_cast<size_t>(2 * nsf));
    float lsp[kSbOrder];
    float ak[kSbOrder];
    lsp_interpolate(st->old_qlsp, qlsp, lsp, kSbOrder, sub, kSbSubframes);
    lsp_enforce_margin(lsp, kSbOrder, kLspMargin);
    lsp_to_lpc(lsp, ak, kSbOrder);
    const float ratio = filter_ratio(ak, low_pi_gain[sub], &st->pi_gain[sub]);
    float exc[kSbMaxSubframe] = {};
    if (submode->innovation_unquant == nullptr) {
      const int q = static_cast<int>(speex_bits_unpack_unsigned(bits, kFoldBits));
      // Dividing by ratio undoes the encoder's multiplication. Index 10 means a gain of 1 before
      // that division, and index 18 means e, about 2.718.
      const float g = std::exp(0.125f * static_cast<float>(q - 10)) / ratio;
      // The lower band's innovation, mirrored in frequency by the sign flip of every second sample.
      for (int i = 0; i < nsf; i += 2) {
        // sp still holds the lower band's innovation at this point; the synthesis further down
        // overwrites it. The pairwise step needs an even nsf.
        exc[i] = params.folding_gain * sp[i] * g;
        exc[i + 1] = -(params.folding_gain * sp[i + 1] * g);
      }
    } else {
      const int k = static_cast<int>(speex_bits_unpack_unsigned(bits, kGcBits));
      float gc = kGcValueScale * kGcQuantBound[k];
      if (ultra) gc *= 1.4142f;
      const float scale = gc * low_exc_rms[sub] / ratio;
      // The bits are read in the order the encoder packed them: gain, first innovation, then the
      // second one if the codebook is doubled.
      submode->innovation_unquant(exc, submode->innovation_params, nsf, bits, &st->seed);
      for (int i = 0; i < nsf; ++i) exc[i] *= scale;
      if (submode->double_codebook) {
        float w2[kSbMaxSubframe] = {};
        submode->innovation_unquant(w2, submode->innovation_params, nsf, bits, &st->seed);
        for (int i = 0; i < nsf; ++i) exc[i] += 0.4f * scale * w2[i];
      }
    }
    // The enclosing layer runs at twice the rate, so the excitation goes into every second sample
    // and the zeros written above stay in between.
    if (st->innov_save != nullptr)
      for (int i = 0; i < nsf; ++i) st->innov_save[2 * offset + 2 * i] = exc[i];
    // Synthesis uses the previous sub-frame's excitation and filter, and only then are the new
    // ones stored. The upper half therefore comes out one sub-frame late, and the last sub-frame's
    // excitation is played at the start of the next frame. Storing first would break that pairing.
    iir_mem16(st->exc_buf, st->interp_qlpc, sp, nsf, kSbOrder, st->mem_sp);
    std::memcpy(st->exc_buf, exc, sizeof(float) * static_cast<size_t>(nsf));
    std::memcpy(st->interp_qlpc, ak, sizeof ak);
    st->exc_rms[sub] = compute_rms(st->exc_buf, nsf);
    energy += st->exc_rms[sub] * st->exc_rms[sub] / kSbSubframes;
  }
  // The root of the mean squared sub-frame level sets the noise level for conceal.
  st->last_ener = std::sqrt(energy);
  synthesise(st, out);
  std::memcpy(st->old_qlsp, qlsp, sizeof qlsp);
  st->first = 0;
  return 0;
}

int sb_encoder_ctl(void *state, int request, void *ptr) {
  auto *st = static_cast<SbEncoderState *>(state);
  const SpeexSbParams &params = *st->params;
  int *value = static_cast<int *>(ptr);
  switch (request) {
    case SPEEX_REQ_GET_FRAME_SIZE: *value = st->full_frame_size; return 0;
    // Both requests take a quality from 0 to 10 here, since a single number has to pick sub-modes
    // for the whole chain of layers.
    case SPEEX_REQ_SET_QUALITY:
    case SPEEX_REQ_SET_MODE: set_encoder_quality(st, *value); return 0;
    case SPEEX_REQ_SET_LOW_MODE:
    case SPEEX_REQ_GET_LOW_MODE:
    case SPEEX_REQ_SET_DTX:
    case SPEEX_REQ_GET_DTX:
    case SPEEX_REQ_SET_PLC_TUNING:
    case SPEEX_REQ_GET_PLC_TUNING:
    case SPEEX_REQ_SET_HIGHPASS:
    case SPEEX_REQ_GET_HIGHPASS:
    case SPEEX_REQ_SET_WIDEBAND: return speex_encoder_ctl(st->low, request, ptr);
    case SPEEX_REQ_SET_HIGH_MODE:
      if (!sb_submode_exists(params, *value)) return -1;
      st->submode_id = st->submode_select = *value;
      return 0;
    case SPEEX_REQ_SET_VBR: st->vbr_enabled = *value; return speex_encoder_ctl(st->low, request, ptr);
    case SPEEX_REQ_GET_VBR: *value = st->vbr_enabled; return 0;
    case SPEEX_REQ_SET_VBR_QUALITY: {
      const std::optional<float> quality = vbr_quality_in_range(*static_cast<float *>(ptr));
      if (!quality) return -1;
      st->vbr_quality = *quality;
      // The lower band gets 0.6 more quality, up to 10, while the fixed sub-modes follow the
      // rounded value: 7.6 sends 8.2 down and sets quality 8.
      float low = st->vbr_quality + 0.6f;
      if (low > 10) low = 10;
      speex_encoder_ctl(st->low, SPEEX_REQ_SET_VBR_QUALITY, &low);
      int q = static_cast<int>(std::floor(st->vbr_quality + 0.5f));
      if (q > 10) q = 10;
      set_encoder_quality(st, q);
      return 0;
    }
    case SPEEX_REQ_GET_VBR_QUALITY: *static_cast<float *>(ptr) = st->vbr_quality; return 0;
    case SPEEX_REQ_SET_COMPLEXITY:
      speex_encoder_ctl(st->low, request, ptr);
      st->complexity = *value < 1 ? 1 : *value;
      return 0;
    case SPEEX_REQ_GET_COMPLEXITY: *value = st->complexity; return 0;
    case SPEEX_REQ_SET_BITRATE:
      // If even quality 0 exceeds the requested rate it is used anyway, and the request still
      // succeeds.
      if (encoder_quality_for_rate(st, *value) < 0) set_encoder_quality(st, 0);
      return 0;
    case SPEEX_REQ_GET_BITRATE: *value = encoder_bitrate(st); return 0;
    case SPEEX_REQ_SET_SAMPLING_RATE: {
      // The lower band runs at half the rate and refuses a rate below 1.
      int low = *value >> 1;
      // Asking the low codec first means a refusal leaves this state unchanged: a rate of 1 halves
      // to 0 and is turned down.
      if (speex_encoder_ctl(st->low, request, &low) != 0) return -1;
      st->sampling_rate = *value;
      return 0;
    }
    case SPEEX_REQ_GET_SAMPLING_RATE: *value = st->sampling_rate; return 0;
    case SPEEX_REQ_RESET_STATE:
      // With first set, the next coded frame replaces both old LSP sets, so old_qlsp needs no
      // reset of its own.
      st->first = 1;
      for (int i = 0; i < kSbOrder; ++i) st->old_lsp[i] = static_cast<float>(i + 1) * 3.1415927f / (kSbOrder + 1);
      std::memset(st->mem_sw, 0, sizeof st->mem_sw);
      std::memset(st->mem_sp, 0, sizeof st->mem_sp);
      std::memset(st->mem_sp2, 0, sizeof st->mem_sp2);
      std::memset(st->h0_mem, 0, sizeof st->h0_mem);
      return 0;
    case SPEEX_REQ_GET_RELATIVE_QUALITY: *static_cast<float *>(ptr) = st->relative_quality; return 0;
    case SPEEX_REQ_SET_VAD: st->vad_enabled = *value; return speex_encoder_ctl(st->low, request, ptr);
    case SPEEX_REQ_GET_VAD: *value = st->vad_enabled; return 0;
    case SPEEX_REQ_SET_ABR: {
      if (*value < 0) return -1;
      st->abr_enabled = *value;
      // ABR rides on VBR: a target turns VBR on in both bands, and 0 turns both off. The starting
      // quality is the highest whose fixed rate fits the target, or 0 if none fits, and the drift
      // counters start afresh.
      st->vbr_enabled = *value != 0;
      int flag = st->vbr_enabled;
      speex_encoder_ctl(st->low, SPEEX_REQ_SET_VBR, &flag);
      if (*value != 0) {
        const int q = encoder_quality_for_rate(st, *value);
        float vbr_quality = q < 0 ? 0.0f : static_cast<float>(q);
        sb_encoder_ctl(st, SPEEX_REQ_SET_VBR_QUALITY, &vbr_quality);
        st->abr_drift = 0;
        st->abr_drift2 = 0;
        st->abr_count = 0;
      }
      return 0;
    }
    case SPEEX_REQ_GET_ABR: *value = st->abr_enabled; return 0;
    case SPEEX_REQ_SET_SUBMODE_ENCODING: st->encode_submode = *value; return speex_encoder_ctl(st->low, request, ptr);
    case SPEEX_REQ_GET_SUBMODE_ENCODING: *value = st->encode_submode; return 0;
    case SPEEX_REQ_GET_LOOKAHEAD: {
      int low = 0;
      // The lower band counts samples at half the rate, so its answer doubles before the
      // band-split filter's own delay is added.
      speex_encoder_ctl(st->low, request, &low);
      *value = 2 * low + kQmfOrder - 1;
      return 0;
    }
    case SPEEX_REQ_SET_VBR_MAX_BITRATE: {
      if (*value < 0) return -1;
      st->vbr_max = *value;
      // The high band's share grows in steps and the lower band gets the rest: a cap of 30000
      // gives 9600 and 20400, a cap of 20000 gives 1800 and 18200. Ultra-wideband keeps 1800
      // throughout.
      int share = 1800;
      if (!is_ultra(params)) {
        if (*value >= 42200) share = 17600;
        else if (*value >= 27800) share = 9600;
        else if (*value > 20600) share = 5600;
      }
      st->vbr_max_high = share;
      // Below the high band's share the lower band gets no cap (0), as a negative cap would mean.
      int low = *value > share ? *value - share : 0;
      speex_encoder_ctl(st->low, request, &low);
      return 0;
    }
    case SPEEX_REQ_GET_VBR_MAX_BITRATE: *value = st->vbr_max; return 0;
    case SPEEX_REQ_GET_PI_GAIN: std::memcpy(ptr, st->pi_gain, sizeof st->pi_gain); return 0;
    case SPEEX_REQ_GET_EXC: std::memcpy(ptr, st->exc_rms, sizeof st->exc_rms); return 0;
    // Only the pointer is kept, so the buffer must stay valid while frames are coded; null turns
    // the saving off.
    case SPEEX_REQ_SET_INNOVATION_SAVE: st->innov_rms_save = static_cast<float *>(ptr); return 0;
    case SPEEX_REQ_GET_STACK: *static_cast<void **>(ptr) = nullptr; return 0;
    default: warn_unknown_request(request); return -1;
  }
}

int sb_decoder_ctl(void *state, int request, void *ptr) {
  auto *st = static_cast<SbDecoderState *>(state);
  const SpeexSbParams &params = *st->params;
  int *value = static_cast<int *>(ptr);
  switch (request) {
    case SPEEX_REQ_SET_ENH:
      speex_decoder_ctl(st->low, request, ptr);
      st->lpc_enh_enabled = *value;
      return 0;
    case SPEEX_REQ_GET_ENH: *value = st->lpc_enh_enabled; return 0;
    case SPEEX_REQ_GET_FRAME_SIZE: *value = st->full_frame_size; return 0;
    case SPEEX_REQ_SET_QUALITY:
    case SPEEX_REQ_SET_MODE: {
      int q = *value < 0 ? 0 : (*value > 10 ? 10 : *value);
      // This lasts until the next frame that carries its own sub-mode; it decides the decoding
      // only while encode_submode is off.
      st->submode_id = params.submode_for_quality[q];
      int low = params.low_submode_for_quality[q];
      speex_decoder_ctl(st->low, SPEEX_REQ_SET_MODE, &low);
      return 0;
    }
    case SPEEX_REQ_SET_LOW_MODE:
    case SPEEX_REQ_GET_LOW_MODE:
    case SPEEX_REQ_SET_HANDLER:
    case SPEEX_REQ_SET_USER_HANDLER:
    case SPEEX_REQ_SET_HIGHPASS:
    case SPEEX_REQ_GET_HIGHPASS:
    case SPEEX_REQ_GET_ACTIVITY:
    case SPEEX_REQ_GET_DTX_STATUS:
    case SPEEX_REQ_SET_WIDEBAND: return speex_decoder_ctl(st->low, request, ptr);
    case SPEEX_REQ_SET_HIGH_MODE:
      if (!sb_submode_exists(params, *value)) return -1;
      st->submode_id = *value;
      return 0;
    case SPEEX_REQ_GET_BITRATE: {
      int low = 0;
      speex_decoder_ctl(st->low, request, &low);
      *value = saturate_rate(int64_t{low} + sb_bitrate(st->sampling_rate, st->full_frame_size, params, st->submode_id));
      return 0;
    }
    case SPEEX_REQ_SET_SAMPLING_RATE: {
      // The lower band runs at half the rate and refuses a rate below 1.
      int low = *value >> 1;
      // As in the encoder, the low codec is asked first, so a refused rate changes nothing here.
      if (speex_decoder_ctl(st->low, request, &low) != 0) return -1;
      st->sampling_rate = *value;
      return 0;
    }
    case SPEEX_REQ_GET_SAMPLING_RATE: *value = st->sampling_rate; return 0;
    case SPEEX_REQ_RESET_STATE:
      std::memset(st->mem_sp, 0, sizeof st->mem_sp);
      std::memset(st->g0_mem, 0, sizeof st->g0_mem);
      std::memset(st->g1_mem, 0, sizeof st->g1_mem);
      // Zeroing the level keeps a concealed frame right after a reset from replaying the old noise
      // level.
      st->last_ener = 0;
      return 0;
    case SPEEX_REQ_SET_SUBMODE_ENCODING: st->encode_submode = *value; return speex_decoder_ctl(st->low, request, ptr);
    case SPEEX_REQ_GET_SUBMODE_ENCODING: *value = st->encode_submode; return 0;
    case SPEEX_REQ_GET_LOOKAHEAD: {
      int low = 0;
      speex_decoder_ctl(st->low, request, &low);
      *value = 2 * low;
      return 0;
    }
    case SPEEX_REQ_GET_PI_GAIN: std::memcpy(ptr, st->pi_gain, sizeof st->pi_gain); return 0;
    case SPEEX_REQ_GET_EXC: std::memcpy(ptr, st->exc_rms, sizeof st->exc_rms); return 0;
    // The buffer needs room for 2 * nsf floats per sub-frame, because sb_decode writes at double
    // spacing. sb_decode sets this pointer on its own low codec at each call.
    case SPEEX_REQ_SET_INNOVATION_SAVE: st->innov_save = static_cast<float *>(ptr); return 0;
    case SPEEX_REQ_GET_STACK: *static_cast<void **>(ptr) = nullptr; return 0;
    default: warn_unknown_request(request); return -1;
  }
}

}  // namespace voicecodec
