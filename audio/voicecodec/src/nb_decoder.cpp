// The narrowband CELP decoder: frame search through wideband layers and in-band messages, LSP, pitch and
// innovation dequantisation, the pitch enhancer, the interpolated synthesis, lost-frame concealment and
// comfort noise for frames of sub-mode 0.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "filters.h"
#include "messages.h"
#include "nb_state.h"

namespace voicecodec {

namespace {

// Rebuilds narrowband speech one frame at a time: a header search finds the sub-mode, pitch and
// innovation parts add up to an excitation, and an all-pole filter turns that into sound. One
// NbDecoderState carries the excitation history, filter memories and last LSPs from frame to
// frame, so frames must be decoded in stream order. Parameters are read from the bits as the
// stages run, which ties the order of the stages to the stream layout. A null bit reader asks for
// a replacement frame built from that state.
constexpr float kAttenuation[10] = {1.0f, 0.961f, 0.852f, 0.698f, 0.527f, 0.368f, 0.237f, 0.141f, 0.077f, 0.039f};
// Factors applied to the frame's gain, picked by a 3-bit index per sub-frame; the two-entry table
// below serves sub-modes that send one bit.
constexpr float kExcGainQuantScal3[8] = {0.06113f,  0.163546f, 0.310413f, 0.42822f,
                                         0.555887f, 0.719055f, 0.938694f, 1.326874f};
constexpr float kExcGainQuantScal1[2] = {0.70469f, 1.05127f};
// Total size of a wideband layer by its 3-bit sub-mode; -1 marks the numbers no layer has.
constexpr int kWbSkipTable[8] = {4, 36, 112, 192, 352, -1, -1, -1};
constexpr int kWbSubmodeBits = 3;
constexpr int kSubmodeBits = 4;
constexpr float kLspMargin = 0.002f;
constexpr char kInvalidMode[] = "Invalid mode encountered. The stream is corrupted.";
constexpr char kTooManyLayers[] = "More than two wideband layers found. The stream is corrupted.";
// nb_decode hands these to its caller unchanged, and find_frame uses 0 for success, so they must
// stay non-zero.
constexpr int kEndOfStream = -1;
constexpr int kCorruptStream = -2;

void shift_history(NbDecoderState *st) {
  // The number of past samples that survive the shift, which pitch prediction reads back into. The
  // regions can overlap, hence memmove.
  constexpr int kept = 2 * kNbPitchMax + kNbSubframe + 12;
  std::memmove(st->exc_buf, st->exc_buf + kNbFrame, sizeof(float) * kept);
}

// Skips one wideband layer; false when its sub-mode has no size (a corrupt stream).
bool skip_wideband_layer(speex_bits *bits) {
  const int size = kWbSkipTable[speex_bits_unpack_unsigned(bits, kWbSubmodeBits)];
  if (size < 0) return false;
  // The table counts the whole layer, including the wideband bit and sub-mode already read: a size
  // of 36 leaves 32 bits to skip, and a size of 4 leaves none.
  speex_bits_advance(bits, size - kWbSubmodeBits - 1);
  return true;
}

// Finds the next narrowband frame header. Returns 0 with the sub-mode set, or the decoder's result.
int find_frame(NbDecoderState *st, speex_bits *bits, int *submode_id) {
  // Each pass handles one header. In-band and user messages are consumed by their handlers and the
  // loop goes on to the next header; a non-zero handler result ends the decode with that value.
  for (;;) {
    // A header takes at least the wideband bit and the 4-bit sub-mode, so fewer than five bits
    // means the packet is finished.
    if (speex_bits_remaining(bits) < kNbNullFrameBits) return kEndOfStream;
    if (speex_bits_unpack_unsigned(bits, 1)) {
      if (!skip_wideband_layer(bits)) {
        notify(kInvalidMode);
        return kCorruptStream;
      }
      if (speex_bits_remaining(bits) < kNbNullFrameBits) return kEndOfStream;
      if (speex_bits_unpack_unsigned(bits, 1)) {
        if (!skip_wideband_layer(bits)) {
          notify(kInvalidMode);
          return kCorruptStream;
        }
        // This bit is the flag after the second layer: 0 leads on to the narrowband sub-mode, 1
        // would announce a third layer.
        if (speex_bits_unpack_unsigned(bits, 1)) {
          notify(kTooManyLayers);
          return kCorruptStream;
        }
      }
    }
    if (speex_bits_remaining(bits) < kSubmodeBits) return kEndOfStream;
    const int m = static_cast<int>(speex_bits_unpack_unsigned(bits, kSubmodeBits));
    if (m == kSubmodeTerminator) return kEndOfStream;
    if (m == kSubmodeInband) {
      const int ret = speex_inband_handler(bits, st->callbacks, st);
      if (ret != 0) return ret;
    } else if (m == kSubmodeUserMessage) {
      const int ret = st->user_callback.func(bits, st, st->user_callback.data);
      if (ret != 0) return ret;
    } else if (m > 8) {
      // Reached for 9 to 12, since 13 to 15 are handled above.
      notify(kInvalidMode);
      return kCorruptStream;
    } else {
      *submode_id = m;
      return 0;
    }
  }
}

// Continues the last sound by repeating its pitch cycle with added noise, both fading as losses
// follow one another. It shifts the history itself, so nb_decode returns without doing so again.
void conceal_lost_frame(NbDecoderState *st, float *out) {
  float *exc = st->exc_buf + kDecExcStart;
  // lost_count is still 0 for the first lost frame, giving factor 1.0; the tenth in a row gets
  // 0.039 and later ones are silent.
  const float fact = st->lost_count < 10 ? kAttenuation[st->lost_count] : 0.0f;
  const float *g = st->pitch_gain_buf;
  // The median of the last three gains, so a single odd frame does not decide how strongly the
  // pitch is repeated.
  const float median = g[0] < g[1] ? (g[1] < g[2] ? g[1] : (g[0] < g[2] ? g[2] : g[0]))
                                   : (g[2] < g[1] ? g[1] : (g[2] < g[0] ? g[2] : g[0]));
  if (median < st->last_pitch_gain) st->last_pitch_gain = median;
  const float pg = fact * (st->last_pitch_gain < 0.85f ? st->last_pitch_gain : 0.85f) + kTiny;
  // Measured before the shift, while exc still points at the last frame. The stronger the repeated
  // pitch, the less noise is added: on a first loss, pg = 0.5 leaves 75% of the level.
  const float noise = compute_rms(exc, kNbFrame) * fact * (1 - pg * pg);
  shift_history(st);
  // The random change of lag widens with each lost frame, which breaks up a buzzing repetition.
  // The clamps keep the lag within the range the history is sized for.
  int pitch = st->last_pitch + static_cast<int>(noise_sample(static_cast<float>(st->lost_count + 1), &st->seed));
  if (pitch < kNbPitchMin) pitch = kNbPitchMin;
  if (pitch > kNbPitchMax) pitch = kNbPitchMax;
  // When i reaches pitch, exc[i - pitch] is a sample written earlier in this loop, so a short
  // cycle repeats through the frame.
  for (int i = 0; i < kNbFrame; ++i) exc[i] = pg * (exc[i - pitch] + kTiny) + noise_sample(noise, &st->seed);
  // Done in place, so the resonances flatten further with every consecutive loss.
  bw_lpc(0.98f, st->interp_qlpc, st->interp_qlpc, kNbOrder);
  iir_mem16(exc - kNbSubframe, st->interp_qlpc, out, kNbFrame, kNbOrder, st->mem_sp);
  highpass(out, out, kNbFrame, kHighpassNbOutput, st->mem_hp);
  st->first = 0;
  ++st->lost_count;
  // The concealment gain joins the ring of three, which drags the median down during a long loss.
  st->pitch_gain_buf[st->pitch_gain_buf_idx++] = pg;
  if (st->pitch_gain_buf_idx > 2) st->pitch_gain_buf_idx = 0;
}

// Fills the frame with noise at the measured excitation level, shaped by a flattened copy of the
// last filter. The copy is local, so repeated comfort-noise frames do not flatten the stored
// filter further.
void decode_null_frame(NbDecoderState *st, float *out) {
  float *exc = st->exc_buf + kDecExcStart;
  float lpc[kNbOrder];
  bw_lpc(0.93f, st->interp_qlpc, lpc, kNbOrder);
  const float g = compute_rms(exc, kNbFrame);
  for (int i = 0; i < kNbFrame; ++i) exc[i] = noise_sample(g, &st->seed);
  // Makes the next coded frame start from its own LSPs instead of interpolating from those before
  // the pause.
  st->first = 1;
  iir_mem16(exc, lpc, out, kNbFrame, kNbOrder, st->mem_sp);
  st->lost_count = 0;
}

// Prefers short lags, since a multiple of the true pitch also predicts well. With best lag 40 at
// gain 0.8, lag 80 needs a gain above about 1.19 to win; with best lag 80, lag 40 wins from above
// 0.48.
bool better_pitch(float t, float best_gain, int best, int pitch) {
  auto near_multiple = [](int a, int b) {
    return std::abs(2 * a - b) < 3 || std::abs(3 * a - b) < 4 || std::abs(4 * a - b) < 5;
  };
  const bool submultiple = std::abs(best - 2 * pitch) < 3 || std::abs(best - 3 * pitch) < 4 ||
                           std::abs(best - 4 * pitch) < 5;
  return (t > best_gain && !near_multiple(best, pitch)) || (t > 0.6f * best_gain && submultiple) ||
         (0.67f * t > best_gain && near_multiple(best, pitch));
}

}  // namespace

void *nb_decoder_init(const speex_mode *mode) {
  // The zeroed block is the starting state: silent history, empty filter memories, no innovation
  // buffer. No constructor or destructor runs, so the state can hold only members for which zero
  // bytes are valid.
  auto *st = static_cast<NbDecoderState *>(std::calloc(1, sizeof(NbDecoderState)));
  if (st == nullptr) return nullptr;
  st->mode = mode;
  st->first = 1;
  st->sampling_rate = kNbSampleRate;
  st->last_pitch = 40;
  st->seed = 1000;
  st->encode_submode = 1;
  st->submode_id = nb_mode.default_submode;
  st->lpc_enh_enabled = 1;
  st->user_callback.func = speex_default_user_handler;
  st->highpass_enabled = 1;
  return st;
}

void nb_decoder_destroy(void *state) { std::free(state); }

namespace {

// What one frame's stages hand on to the next.
struct DecodeFrame {
  speex_bits *bits;
  float *out;
  float *exc;
  const SpeexSubmode *submode;
  int submode_id;
  float qlsp[kNbOrder];
  int ol_pitch = 0;
  float ol_pitch_coef = 0;
  float ol_gain = 0;
  // Stays at 40 when no sub-frame has a usable pitch gain, and then becomes the lag that
  // concealment starts from.
  int best_pitch = 40;
  float best_pitch_gain = 0;
  float pitch_sum = 0;
};

// The frame's parameters: LSPs (a frame after a loss damps the synthesis memory by how far they moved), the
// low-rate pitch and gain, the excitation level and the DTX flag.
void unquantise_frame(NbDecoderState *st, DecodeFrame &f) {
  const SpeexSubmode *submode = f.submode;
  submode->lsp_unquant(f.qlsp, kNbOrder, f.bits);
  if (st->lost_count > 0) {
    float d = 0;
    for (int i = 0; i < kNbOrder; ++i) d += std::fabs(st->old_qlsp[i] - f.qlsp[i]);
    // The further the LSPs moved during the loss, the less the old filter memory fits: no movement
    // keeps 60% of it, a summed distance of 5 about 22%.
    const float scale = 0.6f * std::exp(-0.2f * d);
    for (float &m : st->mem_sp) m *= scale;
  }
  // Must follow the distance above, which needs the old values. With both sets equal,
  // interpolation gives the new LSPs in every sub-frame.
  if (st->first || st->lost_count > 0) std::memcpy(st->old_qlsp, f.qlsp, sizeof f.qlsp);

  if (submode->lbr_pitch != -1) f.ol_pitch = kNbPitchMin + static_cast<int>(speex_bits_unpack_unsigned(f.bits, 7));
  if (submode->forced_pitch_gain)
    f.ol_pitch_coef = 0.066667f * static_cast<float>(speex_bits_unpack_unsigned(f.bits, 4));
  // A logarithmic scale in which each step raises the gain by about 33%: index 0 gives 1 and index
  // 7 gives about 7.39.
  f.ol_gain = std::exp(static_cast<float>(speex_bits_unpack_unsigned(f.bits, 5)) / 3.5f);
  if (f.submode_id == 1) {
    // The value 15 marks the start of a transmission pause; while the flag is set, nb_decode
    // answers a null bit reader with comfort noise rather than concealment.
    st->dtx_enabled = speex_bits_unpack_unsigned(f.bits, 4) == 15 ? 1 : 0;
  } else {
    st->dtx_enabled = 0;
  }
}

// The sub-frame's pitch contribution p; the frame keeps the strongest pitch and the sum of the gains.
void decode_pitch(NbDecoderState *st, DecodeFrame &f, int offset, float *e, float *p) {
  const SpeexSubmode *submode = f.submode;
  int start = kNbPitchMin;
  int end = kNbPitchMax;
  if (submode->lbr_pitch == 0) {
    start = end = f.ol_pitch;
  } else if (submode->lbr_pitch > 0) {
    // An open-loop lag of 60 with lbr_pitch 8 gives the range 53 to 68, 16 lags, cut off at the
    // legal limits.
    start = f.ol_pitch - submode->lbr_pitch + 1 > kNbPitchMin ? f.ol_pitch - submode->lbr_pitch + 1 : kNbPitchMin;
    end = f.ol_pitch + submode->lbr_pitch < kNbPitchMax ? f.ol_pitch + submode->lbr_pitch : kNbPitchMax;
  }
  const LtpUnquant unquant = {e,           p,      start,          end,    f.ol_pitch_coef,     submode->ltp_params,
                              kNbSubframe, f.bits, st->lost_count, offset, st->last_pitch_gain, 0};
  const LtpDecoded ltp = submode->ltp_unquant(unquant);
  // Bounds the prediction before it enters the excitation, which later sub-frames predict from in
  // turn.
  sanitize_values32(p, -32000, 32000, kNbSubframe);
  // Negative outer taps count at half their size, the centre tap at full magnitude: gains of -0.2,
  // 0.7 and 0.1 give a strength of 0.9.
  const float g0 = ltp.gain[0] > 0 ? ltp.gain[0] : -0.5f * ltp.gain[0];
  const float g2 = ltp.gain[2] > 0 ? ltp.gain[2] : -0.5f * ltp.gain[2];
  const float t = std::fabs(ltp.gain[1]) + g0 + g2;
  f.pitch_sum += t;
  if (better_pitch(t, f.best_pitch_gain, f.best_pitch, ltp.pitch)) {
    f.best_pitch = ltp.pitch;
    // A shorter lag can win with a weaker gain; keeping the larger gain stops the bar from
    // dropping for the sub-frames that follow.
    if (t > f.best_pitch_gain) f.best_pitch_gain = t;
  }
}

// The vocoder sub-mode's excitation: a pulse train at the pitch mixed with the innovation v.
void vocoder_excitation(NbDecoderState *st, const DecodeFrame &f, float *e, const float *v) {
  // Maps the pitch coefficient to a voicing degree: 0.2 or less is pure noise, 0.5 gives 0.45, and
  // about 0.87 or more is fully voiced.
  float g = 1.5f * (f.ol_pitch_coef - 0.2f);
  if (g < 0) g = 0;
  if (g > 1) g = 1;
  std::memset(e, 0, sizeof(float) * kNbSubframe);
  // voc_offset is the position of the next pulse and lives in the state, so the train runs on
  // across sub-frames. In a 40-sample sub-frame with lag 50, a pulse at 10 leaves the offset at 20
  // for the next one. The loop needs a positive ol_pitch, so this sub-mode's record must not have
  // lbr_pitch -1.
  while (st->voc_offset < kNbSubframe) {
    // Growing with the square root of the lag keeps the average power equal for sparse and dense
    // pulses.
    if (st->voc_offset >= 0) e[st->voc_offset] = std::sqrt(2.0f * static_cast<float>(f.ol_pitch)) * g * f.ol_gain;
    st->voc_offset += f.ol_pitch;
  }
  st->voc_offset -= kNbSubframe;
  for (int i = 0; i < kNbSubframe; ++i) {
    // The raw pulse is saved before e[i] is overwritten, because the filter needs the previous
    // pulse and innovation samples, not its own output.
    const float x = e[i];
    e[i] = 0.7f * x + 0.3f * st->voc_m1 + (1 - 0.85f * g) * v[i] - 0.15f * g * st->voc_m2;
    st->voc_m1 = x;
    st->voc_m2 = v[i];
    // Subtracts a running mean, which removes the constant offset that pulses of one sign would
    // leave.
    st->voc_mean = 0.8f * st->voc_mean + 0.2f * e[i];
    e[i] -= st->voc_mean;
  }
}

// The sub-frame's gain and innovation (twice over with the double codebook), added to the pitch part.
void decode_innovation(NbDecoderState *st, const DecodeFrame &f, int offset, float *e, const float *p) {
  const SpeexSubmode *submode = f.submode;
  // A sub-mode without gain bits uses the frame gain as it is. With one bit, a frame gain of 100
  // becomes 70.469 or 105.127.
  float ener = f.ol_gain;
  if (submode->subframe_gain_bits == 3) {
    ener *= kExcGainQuantScal3[speex_bits_unpack_unsigned(f.bits, 3)];
  } else if (submode->subframe_gain_bits == 1) {
    ener *= kExcGainQuantScal1[speex_bits_unpack_unsigned(f.bits, 1)];
  }
  float v[kNbSubframe] = {};
  // Called without a null check, so each sub-mode record that reaches this point needs an
  // unquantiser.
  submode->innovation_unquant(v, submode->innovation_params, kNbSubframe, f.bits, &st->seed);
  for (float &x : v) x *= ener;
  if (submode->double_codebook) {
    float w[kNbSubframe] = {};
    submode->innovation_unquant(w, submode->innovation_params, kNbSubframe, f.bits, &st->seed);
    // The second codebook refines the first at 1/2.2 of its gain; its bits directly follow those
    // of the first.
    for (int i = 0; i < kNbSubframe; ++i) v[i] += 0.454545f * ener * w[i];
  }
  for (int i = 0; i < kNbSubframe; ++i) e[i] = p[i] + v[i];
  // The caller's buffer must hold a whole frame; each sub-frame fills its own part with the scaled
  // innovation, without the pitch part.
  if (st->innov_save != nullptr) std::memcpy(st->innov_save + offset, v, sizeof v);
  if (f.submode_id == 1) vocoder_excitation(st, f, e, v);
}

// The excitation into the output, through the comb enhancer where it is on; after a loss it is brought
// to the frame's level instead.
void enhance_excitation(NbDecoderState *st, const DecodeFrame &f) {
  float *exc = f.exc;
  const SpeexSubmode *submode = f.submode;
  if (st->lpc_enh_enabled && submode->comb_gain > 0 && st->lost_count == 0) {
    // The output starts one sub-frame before the new excitation, so the sound runs that far behind
    // the bits. The frame is enhanced in two halves with the same pitch.
    multicomb(exc - kNbSubframe, f.out, 2 * kNbSubframe, f.best_pitch, 40, submode->comb_gain);
    multicomb(exc + kNbSubframe, f.out + 2 * kNbSubframe, 2 * kNbSubframe, f.best_pitch, 40, submode->comb_gain);
  } else {
    std::memcpy(f.out, exc - kNbSubframe, sizeof(float) * kNbFrame);
  }
  if (st->lost_count > 0) {
    // Concealment may have left the history at the wrong level, so the frame is pulled to its
    // transmitted gain, at most doubled. Scaling exc itself also corrects what later frames
    // predict from, and f.out is copied again to pick up the change.
    float gain = f.ol_gain / (compute_rms(exc, kNbFrame) + 1);
    if (gain > 2) gain = 2;
    for (int i = 0; i < kNbFrame; ++i) exc[i] *= gain;
    std::memcpy(f.out, exc - kNbSubframe, sizeof(float) * kNbFrame);
  }
}

// The synthesis filter per sub-frame from the interpolated LSPs, then the output high-pass.
void synthesise(NbDecoderState *st, const DecodeFrame &f) {
  for (int sub = 0; sub < kNbSubframes; ++sub) {
    float lsp[kNbOrder];
    float ak[kNbOrder];
    lsp_interpolate(st->old_qlsp, f.qlsp, lsp, kNbOrder, sub, kNbSubframes);
    lsp_enforce_margin(lsp, kNbOrder, kLspMargin);
    lsp_to_lpc(lsp, ak, kNbOrder);
    // The prediction filter 1 + sum of ak[i] z^-(i+1) taken at z = -1, half the sampling rate;
    // SPEEX_REQ_GET_PI_GAIN hands it out.
    float pi = 1;
    for (int i = 0; i < kNbOrder; i += 2) pi += ak[i + 1] - ak[i];
    st->pi_gain[sub] = pi;
    float *sp = f.out + kNbSubframe * sub;
    // Filters with the previous sub-frame's coefficients and stores the new ones afterwards. This
    // matches the one-sub-frame delay of f.out, whose first part is the last excitation of the
    // previous frame.
    iir_mem16(sp, st->interp_qlpc, sp, kNbSubframe, kNbOrder, st->mem_sp);
    std::memcpy(st->interp_qlpc, ak, sizeof ak);
  }
  if (st->highpass_enabled)
    highpass(f.out, f.out, kNbFrame, st->is_wideband ? kHighpassWbOutput : kHighpassNbOutput, st->mem_hp);
}

// The levels, pitch and LSPs the next frame (or its concealment) starts from.
void keep_history(NbDecoderState *st, const DecodeFrame &f) {
  // Tracks the loudness range for the activity request. The maximum falls by 1% a frame and the
  // minimum creeps up, unless the new level passes them: a maximum of 200 with a level of 50
  // becomes 198.
  st->level = 1 + f.ol_gain;
  st->max_level = 0.99f * st->max_level > st->level ? 0.99f * st->max_level : st->level;
  st->min_level = 1 + 1.01f * st->min_level < st->level ? 1 + 1.01f * st->min_level : st->level;
  // Keeps the two limits apart, so the logarithm the activity request divides by is above zero.
  if (st->max_level < st->min_level + 1) st->max_level = st->min_level + 1;

  std::memcpy(st->old_qlsp, f.qlsp, sizeof f.qlsp);
  st->first = 0;
  st->lost_count = 0;
  st->last_pitch = f.best_pitch;
  // The mean over the four sub-frames; concealment lowers it further by the median of recent
  // gains.
  st->last_pitch_gain = 0.25f * f.pitch_sum;
  st->pitch_gain_buf[st->pitch_gain_buf_idx++] = st->last_pitch_gain;
  if (st->pitch_gain_buf_idx > 2) st->pitch_gain_buf_idx = 0;
  st->last_ol_gain = f.ol_gain;
}

}  // namespace

// Returns 0 with a frame in out_ptr, or a non-zero result from the header search with no frame
// written. When sub-mode numbers are not in the stream, the one set through nb_decoder_ctl is
// used.
int nb_decode(void *state, speex_bits *bits, void *out_ptr) {
  auto *st = static_cast<NbDecoderState *>(state);
  DecodeFrame f;
  f.bits = bits;
  f.out = static_cast<float *>(out_ptr);
  f.exc = st->exc_buf + kDecExcStart;
  f.submode_id = st->submode_id;

  if (bits == nullptr) {
    if (!st->dtx_enabled) {
      conceal_lost_frame(st, f.out);
      return 0;
    }
    f.submode_id = 0;
  } else if (st->encode_submode) {
    const int ret = find_frame(st, bits, &f.submode_id);
    if (ret != 0) return ret;
  }
  f.submode = nb_submode(f.submode_id);
  // A sub-mode set by request outside 0-8 never reaches the tables: only its absence of a record counts.
  if (f.submode == nullptr && f.submode_id != 0) return kCorruptStream;
  st->submode_id = f.submode_id;

  // Done only once a valid header is known, so an end-of-packet or corrupt result leaves the
  // excitation history as it was.
  shift_history(st);
  if (f.submode == nullptr) {
    decode_null_frame(st, f.out);
    return 0;
  }

  unquantise_frame(st, f);
  for (int sub = 0; sub < kNbSubframes; ++sub) {
    const int offset = kNbSubframe * sub;
    float *e = f.exc + offset;
    std::memset(e, 0, sizeof(float) * kNbSubframe);
    float p[kNbSubframe];
    decode_pitch(st, f, offset, e, p);
    decode_innovation(st, f, offset, e, p);
  }
  // The order matters: this fills f.out, which synthesise filters in place, and keep_history comes
  // last because it replaces the old LSPs and clears lost_count, which the earlier stages read.
  enhance_excitation(st, f);
  synthesise(st, f);
  keep_history(st, f);
  return 0;
}

// The type behind ptr depends on the request, and value is meaningful only for those that pass an
// int. Returns 0 when handled, -1 for an unknown request or a rejected value.
int nb_decoder_ctl(void *state, int request, void *ptr) {
  auto *st = static_cast<NbDecoderState *>(state);
  int *value = static_cast<int *>(ptr);
  switch (request) {
    case SPEEX_REQ_SET_ENH: st->lpc_enh_enabled = *value; return 0;
    case SPEEX_REQ_GET_ENH: *value = st->lpc_enh_enabled; return 0;
    case SPEEX_REQ_GET_FRAME_SIZE: *value = kNbFrame; return 0;
    case SPEEX_REQ_SET_MODE:
    case SPEEX_REQ_SET_LOW_MODE:
      if (!nb_submode_exists(*value)) return -1;
      st->submode_id = *value;
      return 0;
    case SPEEX_REQ_GET_MODE:
    case SPEEX_REQ_GET_LOW_MODE: *value = st->submode_id; return 0;
    case SPEEX_REQ_GET_BITRATE:
      *value = frame_bitrate(st->sampling_rate, nb_frame_bits(st->submode_id), kNbFrame);
      return 0;
    case SPEEX_REQ_SET_HANDLER: {
      const auto *callback = static_cast<const speex_callback *>(ptr);
      if (callback->callback_id < 0 || callback->callback_id >= SPEEX_MAX_CALLBACKS) return -1;
      // The record is copied, but whatever its data pointer refers to still belongs to the caller
      // and must outlive its use here.
      st->callbacks[callback->callback_id] = *callback;
      return 0;
    }
    case SPEEX_REQ_SET_USER_HANDLER:
      st->user_callback = *static_cast<const speex_callback *>(ptr);
      // A callback record without a function still has its messages skipped.
      if (st->user_callback.func == nullptr) st->user_callback.func = speex_default_user_handler;
      return 0;
    case SPEEX_REQ_SET_SAMPLING_RATE:
      if (*value < 1) return -1;
      st->sampling_rate = *value;
      return 0;
    case SPEEX_REQ_GET_SAMPLING_RATE: *value = st->sampling_rate; return 0;
    case SPEEX_REQ_RESET_STATE:
      std::memset(st->mem_sp, 0, sizeof st->mem_sp);
      std::memset(st->exc_buf, 0, sizeof(float) * (kNbFrame + kNbPitchMax + 1));
      return 0;
    case SPEEX_REQ_SET_SUBMODE_ENCODING: st->encode_submode = *value; return 0;
    case SPEEX_REQ_GET_SUBMODE_ENCODING: *value = st->encode_submode; return 0;
    // Reports the one sub-frame by which the output trails the excitation.
    case SPEEX_REQ_GET_LOOKAHEAD: *value = kNbSubframe; return 0;
    case SPEEX_REQ_SET_HIGHPASS: st->highpass_enabled = *value; return 0;
    case SPEEX_REQ_GET_HIGHPASS: *value = st->highpass_enabled; return 0;
    case SPEEX_REQ_GET_ACTIVITY: {
      // The level's place between minimum and maximum on a logarithmic scale, in percent: level 10
      // between 1 and 100 gives 50. Before the first coded frame the levels are zero and r is not
      // a number; it fails both comparisons and yields 0.
      const float r = std::log(st->level / st->min_level) / std::log(st->max_level / st->min_level);
      *value = r > 1 ? 100 : (r > 0 ? static_cast<int>(100 * r) : 0);
      return 0;
    }
    case SPEEX_REQ_GET_PI_GAIN: std::memcpy(ptr, st->pi_gain, sizeof st->pi_gain); return 0;
    case SPEEX_REQ_GET_EXC: {
      auto *rms = static_cast<float *>(ptr);
      for (int i = 0; i < kNbSubframes; ++i)
        rms[i] = compute_rms(st->exc_buf + kDecExcStart + kNbSubframe * i, kNbSubframe);
      return 0;
    }
    case SPEEX_REQ_GET_DTX_STATUS: *value = st->dtx_enabled; return 0;
    // Keeps the pointer itself, so the buffer must stay alive while decoding; null turns the
    // saving off.
    case SPEEX_REQ_SET_INNOVATION_SAVE: st->innov_save = static_cast<float *>(ptr); return 0;
    case SPEEX_REQ_SET_WIDEBAND: st->is_wideband = *value; return 0;
    case SPEEX_REQ_GET_STACK: *static_cast<void **>(ptr) = nullptr; return 0;
    default: warn_unknown_request(request); return -1;
  }
}

}  // namespace voicecodec
