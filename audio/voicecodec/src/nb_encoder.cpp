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

// Encodes speech frame by frame through nb_encode and carries everything that must survive between
// calls in one NbEncoderState. A frame is analysed whole, gets its sub-mode, writes its frame-wide
// parameters, and then passes through the sub-frames, where the filters' ringing is subtracted,
// pitch and innovation are searched, and the result is synthesised. Sub-frames must run in order,
// since each leaves the excitation and filter memories that the next one starts from. Gains are
// replaced by their dequantised values before later stages use them. nb_encoder_ctl changes the
// same state, and the rate control also calls it from inside a frame.
constexpr float kExcGainQuantScal3[8] = {0.06113f,  0.163546f, 0.310413f, 0.42822f,
                                         0.555887f, 0.719055f, 0.938694f, 1.326874f};
// Each bound is the midpoint of two neighbouring levels, for example (0.06113 + 0.163546) / 2 =
// 0.112338, so scal_quant picks the nearest level. Changing a level means recomputing the bounds
// on both sides of it.
constexpr float kExcGainQuantScal3Bound[7] = {0.112338f, 0.23698f,  0.369316f, 0.492054f,
                                              0.637471f, 0.828874f, 1.132784f};
constexpr float kExcGainQuantScal1[2] = {0.70469f, 1.05127f};
constexpr float kExcGainQuantScal1Bound[1] = {0.87798f};
constexpr float kLspMargin = 0.002f;
constexpr int kOpenLoopCandidates = 6;
constexpr int kDtxMaxRun = 20;

// Spreads the frequencies evenly between 0 and pi, which is a flat spectrum: the first is pi/11,
// about 0.286, and the tenth 10pi/11, about 2.856.
void initial_lsp(float *lsp) {
  for (int i = 0; i < kNbOrder; ++i) lsp[i] = static_cast<float>(i + 1) * 3.1415927f / (kNbOrder + 1);
}

// submode_id is what the current frame uses, submode_select what was asked for. Both are set here,
// while the VAD path in choose_submode changes only submode_id and so can return to the selected
// sub-mode when speech resumes.
void set_submode(NbEncoderState *st, int id) {
  st->submode_id = id;
  st->submode_select = id;
}

// The DTX rule shared by VBR and VAD when a frame needs nothing: send one vocoder frame, then nothing
// for up to twenty frames while the spectrum stays put.
int dtx_choice(NbEncoderState *st, float lsp_dist) {
  // A count of 0 means the previous decision was for a normal frame. The first quiet frame returns
  // 1 and sets the count to 1; the next twenty return 0 while it climbs to 21; 21 exceeds
  // kDtxMaxRun, so the following frame is sent again. With DTX off, every quiet frame returns 1.
  if (st->dtx_count == 0 || lsp_dist > 0.05f || !st->dtx_enabled || st->dtx_count > kDtxMaxRun) {
    st->dtx_count = 1;
    return 1;
  }
  ++st->dtx_count;
  return 0;
}

// Settles submode_id for this frame, from VBR thresholds when VBR is on and otherwise from the
// voice activity decision alone. It has to run before nb_encode looks up the sub-mode record.
void choose_submode(NbEncoderState *st, const float *in, const float *lsp, int ol_pitch, float ol_pitch_coef) {
  float lsp_dist = 0;
  // old_lsp is not updated by silent frames, so during a DTX run this squared distance is measured
  // from the last frame that was coded, and slow drift adds up until it passes the 0.05 limit.
  for (int i = 0; i < kNbOrder; ++i) lsp_dist += (st->old_lsp[i] - lsp[i]) * (st->old_lsp[i] - lsp[i]);
  // Quality moves only when the long-term drift and the smoothed recent drift have the same sign,
  // so it is left alone while the rate is already correcting itself. A drift of +20000 after 9
  // frames gives -0.00001 * 20000 / 10 = -0.02; too high a rate lowers quality, by at most 0.05 a
  // frame.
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
    // Among the sub-modes whose threshold is exceeded, the one with the smallest margin wins, that
    // is, the most demanding one the frame still qualifies for. If none qualifies, mode stays 0
    // and the frame is treated as quiet.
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
    // This sets submode_select too, so under VBR the sub-mode selected earlier is overwritten on
    // every frame.
    nb_encoder_ctl(st, SPEEX_REQ_SET_MODE, &mode);
    if (st->vbr_max > 0) {
      int rate = 0;
      nb_encoder_ctl(st, SPEEX_REQ_GET_BITRATE, &rate);
      // The cap works by stepping down to the highest quality whose rate fits vbr_max, which
      // replaces the sub-mode just chosen. It comes before the ABR bookkeeping so that the drift
      // counts the rate actually used.
      if (rate > st->vbr_max) {
        int cap = st->vbr_max;
        nb_encoder_ctl(st, SPEEX_REQ_SET_BITRATE, &cap);
      }
    }
    if (st->abr_enabled) {
      int rate = 0;
      nb_encoder_ctl(st, SPEEX_REQ_GET_BITRATE, &rate);
      // abr_enabled holds the target bit rate, not just a flag, so diff is positive when this
      // frame costs more than the target.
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
    // Written directly rather than through set_submode, which would lose the selected sub-mode
    // after the first quiet frame.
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
  // Each try really sets the sub-mode, so the state is left at the quality returned, or at quality
  // 0 when nothing fits. For a target of 8000 bit/s at 8 kHz, qualities 10 to 5 cost 11000 or
  // more, and quality 4 (160 bits a frame, 50 frames a second) fits exactly.
  for (int q = 10; q >= 0; --q) {
    set_quality(st, q);
    int rate = 0;
    nb_encoder_ctl(st, SPEEX_REQ_GET_BITRATE, &rate);
    if (rate <= target) return q;
  }
  return -1;
}

}  // namespace

// Sub-mode 0 and ids without a record count as a null frame, so the bit rate stays defined for
// silence.
int nb_frame_bits(int submode_id) {
  const SpeexSubmode *submode = nb_submode(submode_id);
  return submode != nullptr ? submode->bits_per_frame : kNbNullFrameBits;
}

// Returns null when memory runs out. The caller owns the state and releases it with
// nb_encoder_destroy.
void *nb_encoder_init(const speex_mode *mode) {
  // calloc matters here: VBR, VAD, DTX, ABR, the signal buffers and the filter memories all rely
  // on starting at zero and are not set below.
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

// The state is a single calloc block and free accepts null. An array registered through
// SPEEX_REQ_SET_INNOVATION_SAVE stays the caller's and is not released.
void nb_encoder_destroy(void *state) { std::free(state); }

namespace {

// What one frame's stages hand on to the next.
struct EncodeFrame {
  // in is the caller's buffer, while exc and sw point into the state's buffers just past the
  // history, so negative indices reach earlier frames.
  float *in;
  float *exc;
  float *sw;
  speex_bits *bits;
  float x[kNbFrame];  // the frame as the analysis sees it
  float lsp[kNbOrder];
  float interp_lpc[kNbOrder];
  float qlsp[kNbOrder];
  // Null for a silent frame; set only after the rate control has chosen, so the analysis stages
  // must not read it.
  const SpeexSubmode *submode;
  // Stays 0 when open_loop_pitch decides the search is not needed, and nb_encode tests for that.
  int ol_pitch = 0;
  float ol_pitch_coef = 0;
  float ol_gain = 0;
};

// One sub-frame's filters and signals.
struct EncodeSubframe {
  // Start of the sub-frame within the frame, in samples: 0, 40, 80 or 120. It also tells
  // search_pitch how much of the current frame's excitation already exists.
  int offset;
  float *e;
  float *s;
  float ak[kNbOrder];
  float aq[kNbOrder];
  float bw1[kNbOrder];
  float bw2[kNbOrder] = {};
  float res[kNbSubframe];
  float h[kNbSubframe];
  float target[kNbSubframe];
  float p[kNbSubframe];
};

// LPC analysis over the asymmetric window: the frame's LSPs and the LPC of their mid-frame interpolation.
void analyse_frame(NbEncoderState *st, EncodeFrame &f) {
  const float *window = lpc_window();
  // Moves the newest history to the front of each buffer, where the pitch searches look back for
  // it. It must happen before anything is written at kEncBufStart, or the previous frame would be
  // lost.
  std::memmove(st->exc_buf, st->exc_buf + kNbFrame, sizeof(float) * kEncBufStart);
  std::memmove(st->sw_buf, st->sw_buf + kNbFrame, sizeof(float) * kEncBufStart);
  // Filters the caller's samples in place, so the input buffer is changed by encoding. It has to
  // precede the copies below, because the look-ahead saved from the last frame is already
  // filtered.
  if (st->highpass_enabled)
    highpass(f.in, f.in, kNbFrame, st->is_wideband ? kHighpassWbInput : kHighpassNbInput, st->mem_hp);

  // The look-ahead kept from the last frame, then the first 120 samples.
  std::memcpy(f.x, st->win_buf, sizeof st->win_buf);
  std::memcpy(f.x + kNbLookahead, f.in, sizeof(float) * (kNbFrame - kNbLookahead));

  float w[kNbWindow];
  for (int i = 0; i < kNbLookahead; ++i) w[i] = st->win_buf[i] * window[i];
  for (int i = kNbLookahead; i < kNbWindow; ++i) w[i] = f.in[i - kNbLookahead] * window[i];
  float ac[kNbOrder + 1];
  autocorr(w, ac, kNbOrder + 1, kNbWindow);
  // Raising the zero-lag term by a factor of 1.0002 acts like a faint noise floor and keeps the
  // recursion in levinson well conditioned for very tonal input. The lag window then smooths sharp
  // spectral peaks.
  ac[0] += ac[0] * nb_mode.lpc_floor;
  for (int i = 0; i <= kNbOrder; ++i) ac[i] *= lag_window[i];
  float lpc[kNbOrder];
  levinson(lpc, ac, kNbOrder);
  // When the root search does not find all ten frequencies, the set is incomplete, so the previous
  // frame's LSPs are used instead.
  if (lpc_to_lsp(lpc, kNbOrder, f.lsp, 10, 0.2f) != kNbOrder) std::memcpy(f.lsp, st->old_lsp, sizeof f.lsp);

  float interp_lsp[kNbOrder];
  // At a start, or after silence, old_lsp does not describe the preceding signal, so there is
  // nothing meaningful to interpolate from.
  if (st->first) {
    std::memcpy(interp_lsp, f.lsp, sizeof f.lsp);
  } else {
    lsp_interpolate(st->old_lsp, f.lsp, interp_lsp, kNbOrder, kNbSubframes, 2 * kNbSubframes);
  }
  // Interpolated frequencies are kept apart and off the ends of the range, because an LPC filter
  // built from LSPs is stable only while they stay strictly ordered.
  lsp_enforce_margin(interp_lsp, kNbOrder, kLspMargin);
  lsp_to_lpc(interp_lsp, f.interp_lpc, kNbOrder);
}

// The open-loop pitch on the weighted frame, where the sub-mode or the rate control needs it; a strong
// candidate near a fraction of the best is taken instead, against pitch doubling.
void open_loop_pitch(NbEncoderState *st, EncodeFrame &f) {
  const SpeexSubmode *submode = nb_submode(st->submode_id);
  // Under VBR or VAD the search always runs, since the sub-mode is not final yet and vbr_analysis
  // takes the pitch as input.
  if (!(submode == nullptr || (st->complexity > 2 && submode->subframe_gain_bits < 3) || submode->lbr_pitch != -1 ||
        submode->forced_pitch_gain || st->vbr_enabled || st->vad_enabled))
    return;
  float bw1[kNbOrder];
  float bw2[kNbOrder];
  bw_lpc(nb_mode.gamma1, f.interp_lpc, bw1, kNbOrder);
  bw_lpc(nb_mode.gamma2, f.interp_lpc, bw2, kNbOrder);
  // Uses its own memory, mem_sw_whole, because this pass covers the whole frame with one filter.
  // mem_sw belongs to the sub-frame filters, which later overwrite the same part of sw.
  filter_mem16(f.x, bw1, bw2, f.sw, kNbFrame, kNbOrder, st->mem_sw_whole);
  int pitch[kOpenLoopCandidates];
  float gain[kOpenLoopCandidates];
  open_loop_nbest_pitch(f.sw, kNbPitchMin, kNbPitchMax, kNbFrame, pitch, gain, kOpenLoopCandidates);
  f.ol_pitch = pitch[0];
  f.ol_pitch_coef = gain[0];
  for (int i = 1; i < kOpenLoopCandidates; ++i) {
    const int p = pitch[i];
    // With a best lag of 120 at gain 0.8, a candidate at 40 needs a gain above 0.68 and is taken
    // because 3 * 40 = 120. Later candidates are compared with the new lag, so it can shrink
    // again, while ol_pitch_coef keeps the best candidate's gain.
    if (gain[i] > 0.85f * f.ol_pitch_coef && (std::abs(2 * p - f.ol_pitch) <= 2 || std::abs(3 * p - f.ol_pitch) <= 3 ||
                                              std::abs(4 * p - f.ol_pitch) <= 4 || std::abs(5 * p - f.ol_pitch) <= 5))
      f.ol_pitch = p;
  }
}

// A frame sent as silence: the memories the decoder clears, cleared here too.
void encode_silence(NbEncoderState *st, EncodeFrame &f) {
  for (int i = 0; i < kNbFrame; ++i) f.exc[i] = f.sw[i] = kTiny;
  std::memset(st->mem_sw, 0, sizeof st->mem_sw);
  // Makes the next coded frame start from its own LSPs, and bounded_pitch keeps its pitch search
  // from reaching back into the silence.
  st->first = 1;
  st->bounded_pitch = 1;
  // nb_encode returns early after silence, so the look-ahead has to be saved here as well or the
  // next frame would begin with stale samples.
  std::memcpy(st->win_buf, f.in + kNbFrame - kNbLookahead, sizeof st->win_buf);
  std::memset(st->mem_sp, 0, sizeof st->mem_sp);
}

// The frame's parameters into the stream: quantised LSPs, the low-rate pitch and gain, the excitation level.
void quantise_frame(NbEncoderState *st, EncodeFrame &f) {
  const SpeexSubmode *submode = f.submode;
  // With both ends equal, interpolation gives this frame's LSPs in every sub-frame. old_qlsp gets
  // the same treatment at the end, once the quantised values exist.
  if (st->first) std::memcpy(st->old_lsp, f.lsp, sizeof f.lsp);
  submode->lsp_quant(f.lsp, f.qlsp, kNbOrder, f.bits);
  // Lags 17 to 144 become 0 to 127, exactly filling 7 bits. These writes go out in the order the
  // decoder reads them.
  if (submode->lbr_pitch != -1) speex_bits_pack(f.bits, f.ol_pitch - kNbPitchMin, 7);
  if (submode->forced_pitch_gain) {
    f.ol_pitch_coef *= 0.9f;
    // A coefficient of 0.8 becomes 0.72, then floor(0.5 + 10.8) = 11, and is read back as 11 *
    // 0.066667 = 0.733, the value the pitch quantiser then works with.
    int q = static_cast<int>(std::floor(0.5f + 15 * f.ol_pitch_coef));
    if (q > 15) q = 15;
    if (q < 0) q = 0;
    speex_bits_pack(f.bits, q, 4);
    f.ol_pitch_coef = 0.066667f * static_cast<float>(q);
  }
  // A logarithmic scale with steps of about a third: a gain of 100 gives floor(0.5 + 16.12) = 16,
  // which reads back as exp(16 / 3.5), about 96.7. The 32 levels run from 1 to about 7000, so the
  // gain is at least 1 from here on.
  int qe = static_cast<int>(std::floor(0.5f + 3.5f * std::log(f.ol_gain)));
  if (qe < 0) qe = 0;
  if (qe > 31) qe = 31;
  speex_bits_pack(f.bits, qe, 5);
  f.ol_gain = std::exp(static_cast<float>(qe) / 3.5f);
  if (st->first) std::memcpy(st->old_qlsp, f.qlsp, sizeof f.qlsp);
}

// The sub-frame's unquantised and quantised LPC, weighting filters, residual, impulse response, and the
// target: the weighted input less the ringing of the filters' memories.
void prepare_subframe(NbEncoderState *st, const EncodeFrame &f, int sub, EncodeSubframe &b) {
  float ilsp[kNbOrder];
  float iqlsp[kNbOrder];
  lsp_interpolate(st->old_lsp, f.lsp, ilsp, kNbOrder, sub, kNbSubframes);
  lsp_interpolate(st->old_qlsp, f.qlsp, iqlsp, kNbOrder, sub, kNbSubframes);
  lsp_enforce_margin(ilsp, kNbOrder, kLspMargin);
  lsp_enforce_margin(iqlsp, kNbOrder, kLspMargin);
  lsp_to_lpc(ilsp, b.ak, kNbOrder);
  lsp_to_lpc(iqlsp, b.aq, kNbOrder);
  float pi = 1;
  // Evaluates the quantised LPC filter at z = -1, half the sampling rate: odd powers are
  // subtracted and even powers added to the leading 1. The result is read back through
  // SPEEX_REQ_GET_PI_GAIN.
  for (int i = 0; i < kNbOrder; i += 2) pi += b.aq[i + 1] - b.aq[i];
  st->pi_gain[sub] = pi;

  bw_lpc(nb_mode.gamma1, b.ak, b.bw1, kNbOrder);
  if (nb_mode.gamma2 >= 0) bw_lpc(nb_mode.gamma2, b.ak, b.bw2, kNbOrder);

  // Coding runs one sub-frame behind the input. Sub-frame 0 takes the 40 samples saved last time,
  // sub-frames 1 to 3 take samples 0 to 119, and the last 40 wait for the next call.
  const float *input = sub == 0 ? st->win_buf : f.in + kNbSubframe * (sub - 1);
  std::memcpy(b.s, input, sizeof(float) * kNbSubframe);
  // Residual through the quantised filter, with its own memory; mem_exc serves the whole-frame
  // residual taken with unquantised coefficients.
  fir_mem16(b.s, b.aq, b.res, kNbSubframe, kNbOrder, st->mem_exc2);

  // The lowest complexity computes only the first 20 samples of the response and treats the rest
  // as practically zero.
  if (st->complexity == 0) {
    compute_impulse_response(b.aq, b.bw1, b.bw2, b.h, kNbSubframe / 2, kNbOrder);
    for (int i = kNbSubframe / 2; i < kNbSubframe; ++i) b.h[i] = kTiny;
  } else {
    compute_impulse_response(b.aq, b.bw1, b.bw2, b.h, kNbSubframe, kNbOrder);
  }

  float ringing[kNbSubframe];
  for (float &r : ringing) r = kTiny;
  float mem[kNbOrder];
  // The ringing is computed on copies of the memories. The real ones must stay put until
  // update_synthesis runs the chosen excitation through them.
  std::memcpy(mem, st->mem_sp, sizeof mem);
  iir_mem16(ringing, b.aq, ringing, kNbSubframe, kNbOrder, mem);
  std::memcpy(mem, st->mem_sw, sizeof mem);
  filter_mem16(ringing, b.bw1, b.bw2, ringing, kNbSubframe, kNbOrder, mem);

  std::memcpy(mem, st->mem_sw, sizeof mem);
  filter_mem16(b.s, b.bw1, b.bw2, b.s, kNbSubframe, kNbOrder, mem);
  // At complexity 0 the weighting memory follows the weighted input and is stored here;
  // update_synthesis then skips its own weighting pass, so the memory advances once per sub-frame
  // either way.
  if (st->complexity == 0) std::memcpy(st->mem_sw, mem, sizeof mem);

  for (int i = 0; i < kNbSubframe; ++i) b.target[i] = b.s[i] - ringing[i];
  // The sub-frame still holds the residual that nb_encode wrote there to measure the gain, so it
  // is cleared before the searches.
  std::memset(b.e, 0, sizeof(float) * kNbSubframe);
}

// The closed-loop pitch search over the sub-mode's range (around the open-loop pitch at low rates).
void search_pitch(NbEncoderState *st, EncodeFrame &f, EncodeSubframe &b) {
  const SpeexSubmode *submode = f.submode;
  int start = kNbPitchMin;
  int end = kNbPitchMax;
  if (submode->lbr_pitch == 0) {
    start = end = f.ol_pitch;
  } else if (submode->lbr_pitch > 0) {
    const int n = submode->lbr_pitch;
    if (f.ol_pitch < kNbPitchMin + n - 1) f.ol_pitch = kNbPitchMin + n - 1;
    if (f.ol_pitch > kNbPitchMax - n) f.ol_pitch = kNbPitchMax - n;
    start = f.ol_pitch - n + 1;
    end = f.ol_pitch + n;
  }
  // After a start, silence or noise, lags may reach back only to the start of this frame: at most
  // 40 in sub-frame 1 and 120 in sub-frame 3. In sub-frame 0 end becomes 0, below start, and the
  // quantiser receives that empty range.
  if (st->bounded_pitch && end > b.offset) end = b.offset;

  const LtpSearch search = {
      b.target,        b.s,      b.aq,        b.bw1,  b.bw2, b.p, submode->ltp_params, start, end,
      f.ol_pitch_coef, kNbOrder, kNbSubframe, f.bits, b.e,   b.h, st->complexity,      0,     st->plc_tuning,
      &st->cumul_gain};
  submode->ltp_quant(search);
}

// The sub-frame's gain, then the innovation (twice over with the double codebook); the excitation is the
// pitch part and the innovation.
void search_innovation(NbEncoderState *st, const EncodeFrame &f, int sub, EncodeSubframe &b) {
  const SpeexSubmode *submode = f.submode;
  // Removes what the pitch predicts, so the energy measured next is what the innovation has to
  // supply.
  for (int i = 0; i < kNbSubframe; ++i) b.res[i] -= b.p[i];
  float ener = compute_rms(b.res, kNbSubframe);
  if (submode->subframe_gain_bits == 3) {
    // A ratio of 0.6 lies between the bounds 0.492 and 0.637, giving index 4 and a gain of
    // 0.555887 * ol_gain.
    const int k = scal_quant(ener / f.ol_gain, kExcGainQuantScal3Bound, 8);
    speex_bits_pack(f.bits, k, 3);
    ener = f.ol_gain * kExcGainQuantScal3[k];
  } else if (submode->subframe_gain_bits == 1) {
    const int k = scal_quant(ener / f.ol_gain, kExcGainQuantScal1Bound, 2);
    speex_bits_pack(f.bits, k, 1);
    ener = f.ol_gain * kExcGainQuantScal1[k];
  } else {
    ener = f.ol_gain;
  }

  // The codebooks are searched at unit scale, and v is scaled back by the same gain. The divisor
  // cannot be zero, as ol_gain is at least 1 and the smallest level is 0.06113.
  for (float &t : b.target) t /= ener;
  float v[kNbSubframe] = {};
  const InnovationSearch innovation = {
      b.target, b.aq, b.bw1,  b.bw2,          submode->innovation_params, kNbOrder, kNbSubframe,
      v,        b.h,  f.bits, st->complexity, submode->double_codebook};
  submode->innovation_quant(innovation);
  for (float &val : v) val *= ener;
  if (submode->double_codebook) {
    // The second pass codes what the first left in target, enlarged 2.2 times; 0.454545 is 1 / 2.2
    // and undoes that when w2 is added to v. The copied search shares target and bit stream, so
    // only its output must be redirected.
    for (float &t : b.target) t *= 2.2f;
    float w2[kNbSubframe] = {};
    InnovationSearch second = innovation;
    second.exc = w2;
    second.update_target = 0;
    submode->innovation_quant(second);
    for (int i = 0; i < kNbSubframe; ++i) v[i] += 0.454545f * ener * w2[i];
  }
  // This sum becomes the past excitation that later pitch searches read.
  for (int i = 0; i < kNbSubframe; ++i) b.e[i] = b.p[i] + v[i];
  st->exc_rms[sub] = compute_rms(b.e, kNbSubframe);
  if (st->innov_rms_save != nullptr) st->innov_rms_save[sub] = compute_rms(v, kNbSubframe);
}

// The local synthesis, which keeps the synthesis and weighting memories where the decoder's will be.
void update_synthesis(NbEncoderState *st, EncodeSubframe &b) {
  // Runs on the real memories and replaces the weighted input in b.s, so it must come after both
  // searches.
  iir_mem16(b.e, b.aq, b.s, kNbSubframe, kNbOrder, st->mem_sp);
  if (st->complexity != 0) filter_mem16(b.s, b.bw1, b.bw2, b.s, kNbSubframe, kNbOrder, st->mem_sw);
}

}  // namespace

// Returns 1 when the frame was coded and 0 for silence, when only the optional sub-mode header is
// written.
int nb_encode(void *state, void *in_ptr, speex_bits *bits) {
  auto *st = static_cast<NbEncoderState *>(state);
  EncodeFrame f;
  f.in = static_cast<float *>(in_ptr);
  f.exc = st->exc_buf + kEncBufStart;
  f.sw = st->sw_buf + kEncBufStart;
  f.bits = bits;

  analyse_frame(st, f);
  open_loop_pitch(st, f);
  fir_mem16(f.x, f.interp_lpc, f.exc, kNbFrame, kNbOrder, st->mem_exc);
  f.ol_gain = compute_rms(f.exc, kNbFrame);
  // Lowers the gain by the share that pitch prediction will cover: a coefficient of 0.8 gives 1.1
  // * sqrt(1 - 0.512), about 0.77. submode_id is still the one in force before choose_submode.
  if (st->submode_id != 1 && f.ol_pitch > 0)
    f.ol_gain *= 1.1f * std::sqrt(1 - 0.8f * f.ol_pitch_coef * f.ol_pitch_coef);

  if (st->vbr_enabled || st->vad_enabled) {
    choose_submode(st, f.in, f.lsp, f.ol_pitch, f.ol_pitch_coef);
  } else {
    st->relative_quality = -1;
  }
  f.submode = nb_submode(st->submode_id);

  // With this off, the stream carries no sub-mode id, so the receiving side must already know it.
  if (st->encode_submode) {
    speex_bits_pack(bits, 0, 1);
    speex_bits_pack(bits, st->submode_id, 4);
  }
  if (f.submode == nullptr) {
    encode_silence(st, f);
    return 0;
  }

  quantise_frame(st, f);
  for (int sub = 0; sub < kNbSubframes; ++sub) {
    EncodeSubframe b;
    b.offset = kNbSubframe * sub;
    b.e = f.exc + b.offset;
    b.s = f.sw + b.offset;
    prepare_subframe(st, f, sub, b);
    search_pitch(st, f, b);
    search_innovation(st, f, sub, b);
    update_synthesis(st, b);
  }

  if (st->submode_id >= 1) {
    std::memcpy(st->old_lsp, f.lsp, sizeof f.lsp);
    std::memcpy(st->old_qlsp, f.qlsp, sizeof f.qlsp);
  }
  // The vocoder sub-mode ends with four bits that tell a frame sent under the DTX rule (15) from
  // an ordinary one (0).
  if (st->submode_id == 1) speex_bits_pack(bits, st->dtx_count != 0 ? 15 : 0, 4);
  st->first = 0;
  // Has to wait until here, because sub-frame 0 reads the old contents of win_buf.
  std::memcpy(st->win_buf, f.in + kNbFrame - kNbLookahead, sizeof st->win_buf);
  // Noise innovation sends no waveform, so the decoder's past excitation differs from this one and
  // the next frame's pitch must not refer to it.
  st->bounded_pitch = (f.submode->innovation_quant == noise_codebook_quant || st->submode_id == 0) ? 1 : 0;
  return 1;
}

// The type behind ptr depends on the request: mostly int, but float for the VBR and relative
// quality, and float arrays for the pi gains and excitation levels. Returns 0 on success and -1
// for a refused value or an unknown request.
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
      // Does not fail for a rate that is too low; the encoder settles on quality 0, sub-mode 1.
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
    // Clears signal history but keeps settings such as sub-mode, VBR and complexity. old_qlsp
    // needs no reset, because first makes the next coded frame refill it.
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
      // ABR works by steering VBR quality, so a target switches VBR on, and a target of 0 switches
      // both off.
      st->vbr_enabled = *value != 0;
      if (*value != 0) {
        // Starts from the constant-rate quality that fits the target, for example 8 for 15000
        // bit/s at 8 kHz, and the drift then corrects it.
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
      // 0 means no cap, as choose_submode applies the limit only when it is positive.
      st->vbr_max = *value;
      return 0;
    case SPEEX_REQ_GET_VBR_MAX_BITRATE: *value = st->vbr_max; return 0;
    case SPEEX_REQ_SET_HIGHPASS: st->highpass_enabled = *value; return 0;
    case SPEEX_REQ_GET_HIGHPASS: *value = st->highpass_enabled; return 0;
    case SPEEX_REQ_GET_PI_GAIN: std::memcpy(ptr, st->pi_gain, sizeof st->pi_gain); return 0;
    case SPEEX_REQ_GET_EXC: std::memcpy(ptr, st->exc_rms, sizeof st->exc_rms); return 0;
    // Keeps the caller's pointer, so the array needs room for one float per sub-frame and must
    // outlive its use; null turns saving off.
    case SPEEX_REQ_SET_INNOVATION_SAVE: st->innov_rms_save = static_cast<float *>(ptr); return 0;
    case SPEEX_REQ_SET_WIDEBAND: st->is_wideband = *value; return 0;
    case SPEEX_REQ_GET_STACK: *static_cast<void **>(ptr) = nullptr; return 0;
    default: warn_unknown_request(request); return -1;
  }
}

}  // namespace voicecodec
