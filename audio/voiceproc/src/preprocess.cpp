// The speech preprocessor: 50 % overlapped analysis through a power-complementary window, a minima-controlled
// noise estimate, a gain per Bark band and per bin from the MMSE log-spectral rule (its hypergeometric factor
// tabulated), residual echo suppression from an echo canceller, automatic gain control and a voice activity
// decision from the frame's speech probability.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fft.h"
#include "messages.h"
#include "samples.h"
#include "voiceproc_preprocess.h"

namespace {

// The count shapes every N + M array: indices 0 to N - 1 are bins and N to N + 23 are bands, so
// one loop to N + M covers both.
constexpr int kBands = 24;
constexpr float kNoiseFloorLimit = 100.0f;  // cap of the posterior and prior SNRs
// nb_adapt saturates here. The cap only has to stay above the largest count compared with it,
// 10000 in update_noise_prob, and it keeps the counter from overflowing on an endless stream.
constexpr int kMaxAdapt = 20000;
// Loudness is divided by 1000 before it is raised to the fifth power, which keeps the sums in a
// comfortable float range: 8000 becomes 8, and 8^5 is 32768.
constexpr float kAmpScale = 0.001f;
constexpr float kPeakLimit = 28000.0f;
// dB to natural-log factors: exp(0.11513 dB) is the amplitude, 8.6858 ln back to dB, 0.2302585 for power.
constexpr float kDbToLn = 0.11513f;
constexpr float kLnToDb = 8.6858f;
constexpr float kDbToLnPower = 0.2302585f;

// Equal to x / (x + 0.15), so it rises from 0 towards 1: 0.15 gives 0.5 and 0.85 gives 0.85. At x
// = 0 the division yields infinity and the result is 0, so a silent band needs no special case.
float qcurve(float x) { return 1.0f / (1.0f + 0.15f / x); }

// The MMSE log-spectral gain's factor, tabulated in steps of 0.5 and interpolated.
float hypergeom_gain(float x) {
  static constexpr float kTable[21] = {0.82157f, 1.02017f, 1.20461f, 1.37534f, 1.53363f, 1.68092f, 1.81865f,
                                       1.94811f, 2.07038f, 2.18638f, 2.29688f, 2.40255f, 2.50391f, 2.60144f,
                                       2.69551f, 2.78647f, 2.87458f, 2.96015f, 3.04333f, 3.12431f, 3.20326f};
  if (!(x >= 0)) return 1;  // negative (floor(2x) < 0), or not a number
  // The asymptote takes over where the table ends, and the two meet: at 10 both give about 1.013.
  // This branch also keeps k + 1 within the 21 entries, since below 10 k is at most 19.
  if (x >= 10) return 1 + 0.1296f / x;
  const int k = static_cast<int>(std::floor(2 * x));
  const float f = 2 * x - k;
  // For x = 1.25, k is 2 and f is 0.5: the mean of 1.20461 and 1.37534 is 1.28998, and dividing by
  // sqrt(1.2501) gives about 1.154. The small addend keeps x = 0 from dividing by zero.
  return ((1 - f) * kTable[k] + f * kTable[k + 1]) / std::sqrt(x + 0.0001f);
}

// A float read-out as the int the requests give: truncated, saturated, NaN as 0.
spx_int32_t to_int(double v) {
  // Clamping passes NaN through, and converting NaN to an integer is undefined, so it has to be
  // caught first.
  if (std::isnan(v)) return 0;
  // The limits are compared as doubles because a float cannot hold INT32_MAX: it would round up to
  // 2^31, which no longer fits the result.
  return static_cast<spx_int32_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Rounds to the nearest whole dB. A factor of 30 is 29.54 dB and reads as 30. The scale turns a
// per-frame step into dB per second, and a factor of 0 gives minus infinity, which to_int
// saturates.
spx_int32_t to_db(float factor, float scale) { return to_int(std::floor(0.5 + kLnToDb * std::log(factor) * scale)); }

}  // namespace

// One channel's state. It owns its arrays, the filter bank and the FFT table, while echo_state is
// only borrowed. It is allocated zeroed, so a field that init does not set starts at 0 or null.
struct speex_preprocess_state {
  int frame_size;
  int ps_size;  // N
  int sampling_rate;
  int nbands;  // M
  FilterBank *bank;
  int denoise_enabled, vad_enabled, dereverb_enabled;
  float reverb_decay, reverb_level;
  float speech_prob_start, speech_prob_continue;
  int noise_suppress, echo_suppress, echo_suppress_active;
  SpeexEchoState *echo_state;
  float speech_prob;
  float *frame;  // 2N
  // The packed spectrum: ft[0] is bin 0, ft[2i - 1] and ft[2i] are the two parts of bin i, and
  // ft[2N - 1] is a last value that belongs to none of the N bins.
  float *ft;  // 2N
  // N + M each: N bins, then M bands.
  float *ps, *gain2, *gain_floor, *noise, *reverb_estimate, *old_ps, *gain, *prior, *post, *zeta, *echo_noise,
      *residual_echo;
  float *window;  // 2N
  // S is the smoothed power, Smin the minimum in use, and Stmp the minimum being gathered since
  // the last swap.
  float *S, *Smin, *Stmp;  // N
  // Nonzero holds the noise estimate of that bin, and zero lets it follow the power.
  int *update_prob;  // N
  // inbuf keeps the previous call's raw input for the next analysis; outbuf keeps the second half
  // of the last synthesised frame, still to be overlapped.
  float *inbuf, *outbuf;  // N
  int agc_enabled;
  float agc_level;
  // The total weight behind loudness. Dividing by it makes the average valid from the first speech
  // frames, before the weights have summed to 1.
  float loudness_accum;
  float *loudness_weight;  // N
  float loudness;
  float agc_gain;
  float max_gain;
  // Factors per frame, not dB: the control requests convert from and to dB per second.
  float max_increase_step, max_decrease_step;
  float prev_loudness;
  // A temporary ceiling on the gain. It starts at 1 and grows with speech until it passes
  // max_gain, so the gain cannot leap before loudness is known.
  float init_max;
  int nb_adapt;
  int was_speech;
  int min_count;
  spx_fft_table *fft;
};

namespace {

// window[i]^2 + window[i + N]^2 = 1, so that windowing twice and overlap-adding returns the input.
void conj_window(float *w, int len) {
  // The window has four quarters. For x in the first, the partner half a window later has the same
  // v but is inverted, so the squares are t and 1 - t; the second and fourth quarters pair up
  // likewise.
  for (int i = 0; i < len; ++i) {
    const float x = 4.0f * i / len;
    float v;
    bool inverted = false;
    if (x < 1) {
      v = x;
    } else if (x < 2) {
      v = 2 - x;
      inverted = true;
    } else if (x < 3) {
      v = x - 2;
      inverted = true;
    } else {
      v = 4 - x;
    }
    // At v = 1 half is about 0.7071 and its square about 0.5, so the direct and inverted pieces
    // meet without a jump where the quarters join.
    const float half = 0.5f - 0.5f * std::cos(0.5f * static_cast<float>(M_PI) * 1.271903f * v);
    float t = half * half;
    if (inverted) t = 1 - t;
    w[i] = std::sqrt(t);
  }
}

// The frame (the last call's samples, then these) windowed and transformed; bin powers and band powers.
void analysis(SpeexPreprocessState *st, const spx_int16_t *x) {
  const int N = st->ps_size;
  // inbuf has to be read here before the loop below replaces it. It keeps the samples unwindowed,
  // because the next call applies the other half of the window to them.
  for (int i = 0; i < N; ++i) st->frame[i] = st->inbuf[i];
  for (int i = 0; i < N; ++i) st->frame[N + i] = x[i];
  for (int i = 0; i < N; ++i) st->inbuf[i] = x[i];
  for (int i = 0; i < 2 * N; ++i) st->frame[i] *= st->window[i];
  spx_fft(st->fft, st->frame, st->ft);
  st->ps[0] = st->ft[0] * st->ft[0];
  // Bin 3, for example, takes ft[5] and ft[6]. The final value ft[2N - 1] enters no bin's power.
  for (int i = 1; i < N; ++i) st->ps[i] = st->ft[2 * i - 1] * st->ft[2 * i - 1] + st->ft[2 * i] * st->ft[2 * i];
  filterbank_compute_bank32(st->bank, st->ps, st->ps + N);
}

// The smoothed power and its running minima; a bin may update the noise where its power nears the minimum.
void update_noise_prob(SpeexPreprocessState *st) {
  const int N = st->ps_size;
  for (int i = 1; i < N - 1; ++i)
    st->S[i] = 0.8f * st->S[i] + 0.05f * st->ps[i - 1] + 0.1f * st->ps[i] + 0.05f * st->ps[i + 1];
  // The end bins lack a neighbour on one side, so their own power takes the whole new weight of
  // 0.2. The weights sum to 1 either way, and steady power is reproduced unchanged.
  st->S[0] = 0.8f * st->S[0] + 0.2f * st->ps[0];
  st->S[N - 1] = 0.8f * st->S[N - 1] + 0.2f * st->ps[N - 1];
  if (st->nb_adapt == 1)
    for (int i = 0; i < N; ++i) st->Smin[i] = st->Stmp[i] = 0;
  // The search range in frames grows with the age of the estimate: short at first to find the
  // noise quickly, longer later so that lengthy speech is not taken for noise.
  const int min_range = st->nb_adapt < 100 ? 15 : st->nb_adapt < 1000 ? 50 : st->nb_adapt < 10000 ? 150 : 300;
  // The swap lets the minimum rise again: Smin takes what was gathered since the last swap and
  // Stmp starts afresh, so Smin looks back over one to two ranges. With run alone, the zeros of
  // the first frame last through the swap at frame 16, and real minima arrive with the one at
  // frame 32.
  if (st->min_count > min_range) {
    st->min_count = 0;
    for (int i = 0; i < N; ++i) {
      st->Smin[i] = std::min(st->Stmp[i], st->S[i]);
      st->Stmp[i] = st->S[i];
    }
  } else {
    for (int i = 0; i < N; ++i) {
      st->Smin[i] = std::min(st->Smin[i], st->S[i]);
      st->Stmp[i] = std::min(st->Stmp[i], st->S[i]);
    }
  }
  // The flag is set when the smoothed power exceeds 2.5 times its minimum. With a minimum of 100,
  // a power of 240 gives 96 and leaves it clear, while 260 gives 104 and sets it.
  for (int i = 0; i < N; ++i) st->update_prob[i] = 0.4f * st->S[i] > st->Smin[i];
}

// The posterior and (decision-directed) prior SNRs of each bin and band. The arrays are the state's own,
// which never overlap: saying so lets the compiler take several values at a time.
void snrs(const float *__restrict ps, const float *__restrict noise, const float *__restrict echo_noise,
          const float *__restrict reverb, const float *__restrict old_ps, float *__restrict post,
          float *__restrict prior, int count) {
  for (int i = 0; i < count; ++i) {
    // The added 1 keeps the divisions below defined when every estimate is zero.
    const float tot_noise = 1.0f + noise[i] + echo_noise[i] + reverb[i];
    // Capped above only: a silent bin gives -1, which the prior treats as 0.
    post[i] = std::min(ps[i] / tot_noise - 1.0f, kNoiseFloorLimit);
    const float r = old_ps[i] / (old_ps[i] + tot_noise);
    // gamma runs from 0.1 to 0.99. After a weak frame it is small, so the prior leans on the
    // previous frame and isolated peaks have little effect. With old_ps 300, total noise 100 and
    // post 1, r is 0.75, gamma about 0.60 and the prior about 0.60 + 0.40 * 3 = 1.80.
    const float gamma = 0.1f + 0.89f * r * r;
    prior[i] = std::min(gamma * std::max(0.0f, post[i]) + (1 - gamma) * old_ps[i] / tot_noise, kNoiseFloorLimit);
  }
}

// Runs after the suppression gains are applied but measures st->ps, the power before suppression.
// It scales the spectrum in place, so it must precede the inverse transform.
void agc(SpeexPreprocessState *st, float Pframe) {
  const int N = st->ps_size;
  float loudness = 1.0f;
  for (int i = 2; i < N; ++i) loudness += 2.0f * N * st->ps[i] * st->loudness_weight[i];
  loudness = std::sqrt(loudness);
  // Only likely speech teaches the average, at a rate of up to about 0.03 per frame, so pauses do
  // not pull the measured level down.
  if (Pframe > 0.3f) {
    const float rate = 0.03f * Pframe * Pframe;
    st->loudness = (1 - rate) * st->loudness + rate * std::pow(kAmpScale * loudness, 5.0f);
    st->loudness_accum = (1 - rate) * st->loudness_accum + rate;
    if (st->init_max < st->max_gain && st->nb_adapt > 20) st->init_max *= 1.0f + 0.1f * Pframe * Pframe;
  }
  // The mean holds fifth powers, so the exponent -0.2 gives the inverse of the level. Steady
  // loudness of 4000 averages 4^5 = 1024, whose power is 0.25; with agc_level 8000 the target is 8
  // * 0.25 = 2.
  float target = kAmpScale * st->agc_level * std::pow(st->loudness / (1e-4f + st->loudness_accum), -0.2f);
  // The gain rises only on probable speech after 20 frames, but may fall on any frame. Before any
  // speech the target is far above 1, and this test is what leaves the gain alone.
  if ((Pframe > 0.5f && st->nb_adapt > 20) || target < st->agc_gain) {
    if (target > st->max_increase_step * st->agc_gain) target = st->max_increase_step * st->agc_gain;
    // The limit on falling is waived when loudness has jumped at least tenfold since the last
    // frame, so a sudden loud sound is turned down at once.
    if (target < st->max_decrease_step * st->agc_gain && loudness < 10 * st->prev_loudness)
      target = st->max_decrease_step * st->agc_gain;
    // The ceilings come after the step limits, so a lowered max_gain takes effect in one step
    // here.
    target = std::min(target, st->max_gain);
    target = std::min(target, st->init_max);
    st->agc_gain = target;
  }
  for (int i = 0; i < 2 * N; ++i) st->ft[i] *= st->agc_gain;
  st->prev_loudness = loudness;
}

// Memory comes zeroed, which init relies on. A zero count still asks for one element, so a null
// result means failure.
template <class T> T *alloc(size_t count) { return static_cast<T *>(std::calloc(count ? count : 1, sizeof(T))); }

}  // namespace

extern "C" {

SpeexPreprocessState *speex_preprocess_state_init(int frame_size, int sampling_rate) {
  // The upper bound keeps 2N well within an int, and the lower one gives the separately handled
  // first and last bins distinct indices.
  if (frame_size < 2 || frame_size > (1 << 20) || sampling_rate < 1) return nullptr;
  auto *st = alloc<SpeexPreprocessState>(1);
  if (!st) return nullptr;
  const int N = frame_size, M = kBands;
  const size_t NM = static_cast<size_t>(N) + M;
  st->frame_size = frame_size;
  st->ps_size = N;
  st->sampling_rate = sampling_rate;
  st->nbands = M;
  st->bank = filterbank_new(M, static_cast<float>(sampling_rate), N, 1);
  st->frame = alloc<float>(2 * size_t(N));
  st->ft = alloc<float>(2 * size_t(N));
  float **band_arrays[] = {&st->ps,         &st->gain2,        &st->gain_floor, &st->noise, &st->reverb_estimate,
                           &st->old_ps,     &st->gain,         &st->prior,      &st->post,  &st->zeta,
                           &st->echo_noise, &st->residual_echo};
  bool ok = st->bank && st->frame && st->ft;
  // The assignment stands before the test of ok, so every pointer is set even after an earlier
  // failure and the cleanup sees either its own memory or null.
  for (float **a : band_arrays) ok = (*a = alloc<float>(NM)) && ok;
  st->window = alloc<float>(2 * size_t(N));
  st->S = alloc<float>(N);
  st->Smin = alloc<float>(N);
  st->Stmp = alloc<float>(N);
  st->update_prob = alloc<int>(N);
  st->inbuf = alloc<float>(N);
  st->outbuf = alloc<float>(N);
  st->loudness_weight = alloc<float>(N);
  st->fft = spx_fft_init(2 * N);
  if (!ok || !st->window || !st->S || !st->Smin || !st->Stmp || !st->update_prob || !st->inbuf || !st->outbuf ||
      !st->loudness_weight || !st->fft) {
    speex_preprocess_state_destroy(st);
    return nullptr;
  }
  st->denoise_enabled = 1;
  st->speech_prob_start = 0.35f;
  st->speech_prob_continue = 0.20f;
  st->noise_suppress = -15;
  st->echo_suppress = -40;
  st->echo_suppress_active = -15;
  conj_window(st->window, 2 * N);
  // Noise starts at 1 rather than 0, across bins and bands alike.
  for (size_t i = 0; i < NM; ++i) st->noise[i] = st->old_ps[i] = st->gain[i] = st->prior[i] = st->post[i] = 1.0f;
  for (int i = 0; i < N; ++i) st->update_prob[i] = 1;
  st->agc_level = 8000;
  for (int i = 0; i < N; ++i) {
    // The bin's frequency in Hz: at 16000 Hz with N = 160, bin 80 is 4000.
    const float ff = i * 0.5f * sampling_rate / N;
    float w = 0.35f - 0.35f * ff / 16000 + 0.73f * std::exp(-0.5f * (ff - 3800) * (ff - 3800) / 9e5f);
    // The linear term turns negative above 16000 Hz, which high sampling rates reach; without the
    // floor, squaring would give those bins weight again.
    w = std::max(w, 0.01f);
    st->loudness_weight[i] = w * w;
  }
  // Not zero, because agc raises the quotient to a negative power and zero would make the target
  // infinite.
  st->loudness = 1e-15f;
  st->agc_gain = 1;
  st->max_gain = 30;
  // 12 dB per second up and 40 down, spread over the frames. For 160 samples at 8000 Hz the
  // factors are about 1.028 and 0.912, and 50 such frames make up the full second.
  st->max_increase_step = std::exp(kDbToLn * 12.f * frame_size / sampling_rate);
  st->max_decrease_step = std::exp(-kDbToLn * 40.f * frame_size / sampling_rate);
  st->prev_loudness = 1;
  st->init_max = 1;
  return st;
}

// Also used by init on a partly built state. The echo canceller attached by a control request is
// left to its owner.
void speex_preprocess_state_destroy(SpeexPreprocessState *st) {
  if (!st) return;
  for (float *p : {st->frame,  st->ft,   st->ps,    st->gain2, st->gain_floor, st->noise,      st->reverb_estimate,
                   st->old_ps, st->gain, st->prior, st->post,  st->zeta,       st->echo_noise, st->residual_echo,
                   st->window, st->S,    st->Smin,  st->Stmp,  st->inbuf,      st->outbuf,     st->loudness_weight})
    std::free(p);
  std::free(st->update_prob);
  filterbank_destroy(st->bank);
  spx_fft_destroy(st->fft);
  std::free(st);
}

// Processes exactly N samples in place. The output is one frame late, since a frame is complete
// only once the next call supplies its second half.
int speex_preprocess_run(SpeexPreprocessState *st, spx_int16_t *x) {
  const int N = st->ps_size, M = st->nbands, NM = N + M;
  st->nb_adapt = std::min(st->nb_adapt + 1, kMaxAdapt);
  st->min_count++;
  // A plain running mean at first (1, 1/2, 1/3), and from frame 34 on a fixed weight of 0.03, so
  // the estimate settles quickly and then moves slowly.
  const float beta = std::max(0.03f, 1.0f / st->nb_adapt), beta_1 = 1 - beta;

  if (st->echo_state) {
    speex_echo_get_residual(st->echo_state, st->residual_echo, N);
    // Values not finite or absurdly large are dropped for this frame.
    if (!(st->residual_echo[0] >= 0 && st->residual_echo[0] < N * 1e9f))
      std::fill(st->residual_echo, st->residual_echo + N, 0.0f);
    // Rises at once and falls by at most 40 % per frame, so the tail of an echo stays suppressed
    // after the estimate drops.
    for (int i = 0; i < N; ++i) st->echo_noise[i] = std::max(0.6f * st->echo_noise[i], st->residual_echo[i]);
    filterbank_compute_bank32(st->bank, st->echo_noise, st->echo_noise + N);
  } else {
    // Cleared on each frame without a canceller, so detaching one leaves no old echo behind.
    std::fill(st->echo_noise, st->echo_noise + NM, 0.0f);
  }

  analysis(st, x);
  update_noise_prob(st);

  for (int i = 0; i < N; ++i)
    if (!st->update_prob[i] || st->ps[i] < st->noise[i])
      st->noise[i] = std::max(0.0f, beta_1 * st->noise[i] + beta * st->ps[i]);
  // Band noise is derived afresh from the bins, so the two cannot drift apart; snrs needs both.
  filterbank_compute_bank32(st->bank, st->noise, st->noise + N);

  // The first frame has no predecessor, so it stands in as its own.
  if (st->nb_adapt == 1) std::copy(st->ps, st->ps + NM, st->old_ps);

  snrs(st->ps, st->noise, st->echo_noise, st->reverb_estimate, st->old_ps, st->post, st->prior, NM);

  st->zeta[0] = 0.7f * st->zeta[0] + 0.3f * st->prior[0];
  for (int i = 1; i < N - 1; ++i)
    st->zeta[i] = 0.7f * st->zeta[i] + 0.15f * st->prior[i] + 0.075f * st->prior[i - 1] + 0.075f * st->prior[i + 1];
  // The last bin is smoothed alone because its upper neighbour in the array is already a band;
  // bands are not mixed with each other.
  for (int i = N - 1; i < NM; ++i) st->zeta[i] = 0.7f * st->zeta[i] + 0.3f * st->prior[i];

  float Zframe = 0;
  for (int i = N; i < NM; ++i) Zframe += st->zeta[i];
  // Lies between 0.1 and 0.999. Staying clear of 0 and 1 keeps q / (1 - q) below finite and
  // positive.
  const float Pframe = 0.1f + 0.899f * qcurve(Zframe / M);

  // Blends the two echo limits by speech probability, then truncates towards zero: -40 and -15 at
  // 0.5 give -27.5, used as -27 dB.
  const int effective_echo_suppress = static_cast<int>((1 - Pframe) * st->echo_suppress +
                                                       Pframe * st->echo_suppress_active);
  const float noise_floor = std::exp(kDbToLnPower * st->noise_suppress);
  const float echo_floor = std::exp(kDbToLnPower * effective_echo_suppress);

  // Per band: gain, floor and speech presence.
  for (int i = N; i < NM; ++i) {
    const float prior_ratio = st->prior[i] / (st->prior[i] + 1);
    // 1 + post is the power over the total noise, so theta is never negative. With prior and post
    // both 3, the ratio is 0.75, theta 3 and the gain about 0.787.
    const float theta = prior_ratio * (1 + st->post[i]);
    st->gain[i] = std::min(1.0f, prior_ratio * hypergeom_gain(theta));
    st->old_ps[i] = 0.2f * st->old_ps[i] + 0.8f * st->gain[i] * st->gain[i] * st->ps[i];
    const float P1 = 0.199f + 0.8f * qcurve(st->zeta[i]);
    const float q = 1 - Pframe * P1;
    // For bands, gain2 holds the probability that speech is present, not a gain; the bin loop
    // reads it as p.
    st->gain2[i] = 1 / (1 + (q / (1 - q)) * (1 + st->prior[i]) * std::exp(-theta));
    st->gain_floor[i] = std::sqrt(noise_floor * st->noise[i] + echo_floor * st->echo_noise[i]) /
                        std::sqrt(1 + st->noise[i] + st->echo_noise[i]);
  }
  // Spreads band values over the bin halves of the same arrays. It must follow the band loop and
  // precede the bin loop, which reads these values before replacing them.
  filterbank_compute_psd16(st->bank, st->gain2 + N, st->gain2);
  filterbank_compute_psd16(st->bank, st->gain + N, st->gain);
  filterbank_compute_psd16(st->bank, st->gain_floor + N, st->gain_floor);

  // Per bin, limited by the band-derived gain.
  for (int i = 0; i < N; ++i) {
    const float prior_ratio = st->prior[i] / (st->prior[i] + 1);
    const float theta = prior_ratio * (1 + st->post[i]);
    float g = std::min(1.0f, prior_ratio * hypergeom_gain(theta));
    const float p = st->gain2[i];
    // gain[i] still holds the band's gain here. A bin may exceed it at most threefold: 0.9 against
    // a band gain of 0.2 becomes 0.6, which tames lone spikes.
    if (0.333f * g > st->gain[i]) g = 3 * st->gain[i];
    st->gain[i] = g;
    // Stored with g before the floor is applied, so noise that the floor lets through does not
    // count as speech in the next frame's prior.
    st->old_ps[i] = 0.2f * st->old_ps[i] + 0.8f * g * g * st->ps[i];
    if (st->gain[i] < st->gain_floor[i]) st->gain[i] = st->gain_floor[i];
    // Blends in the square-root domain: p = 0.5 with gain 0.81 and floor 0.04 gives 0.55, squared
    // 0.3025. At p = 0 only the floor remains.
    const float mixed = p * std::sqrt(st->gain[i]) + (1 - p) * std::sqrt(st->gain_floor[i]);
    st->gain2[i] = mixed * mixed;
  }
  // Done this late so that the noise estimate and speech probability stay current while denoising
  // is off, as gain control and voice detection use them.
  if (!st->denoise_enabled) std::fill(st->gain2, st->gain2 + N, 1.0f);

  for (int i = 1; i < N; ++i) {
    st->ft[2 * i - 1] *= st->gain2[i];
    st->ft[2 * i] *= st->gain2[i];
  }
  st->ft[0] *= st->gain2[0];
  // The value outside the bins follows its nearest neighbour, the last bin.
  st->ft[2 * N - 1] *= st->gain2[N - 1];

  if (st->agc_enabled) agc(st, Pframe);

  spx_ifft(st->fft, st->ft, st->frame);
  if (st->agc_enabled) {
    float peak = 0;
    for (int i = 0; i < 2 * N; ++i) peak = std::max(peak, std::fabs(st->frame[i]));
    if (peak > kPeakLimit) {
      // The whole frame is scaled, which keeps the waveform's shape where clipping would not: a
      // peak of 35000 is scaled by 0.8.
      const float scale = kPeakLimit / peak;
      for (int i = 0; i < 2 * N; ++i) st->frame[i] *= scale;
    }
  }
  // The second windowing. Together with the one in analysis it weights each sample by the squared
  // window, which sums to 1 across the overlap.
  for (int i = 0; i < 2 * N; ++i) st->frame[i] *= st->window[i];

  // outbuf must be used here before the next loop stores the new tail in it.
  for (int i = 0; i < N; ++i) x[i] = voiceproc::truncate_to_int16(st->outbuf[i] + st->frame[i]);
  for (int i = 0; i < N; ++i) st->outbuf[i] = st->frame[N + i];

  st->speech_prob = Pframe;
  if (!st->vad_enabled) return 1;
  // Two thresholds stop flicker: with the defaults, 0.25 keeps speech going but does not start it.
  st->was_speech = Pframe > st->speech_prob_start || (st->was_speech && Pframe > st->speech_prob_continue);
  return st->was_speech;
}

// The third argument is ignored.
int speex_preprocess(SpeexPreprocessState *st, spx_int16_t *x, spx_int32_t *) { return speex_preprocess_run(st, x); }

// Learns from a frame without producing output: x is left as it is and nb_adapt does not advance,
// so noise uses a fixed 5 % weight. Band noise is not refreshed, as run recomputes it before use.
void speex_preprocess_estimate_update(SpeexPreprocessState *st, spx_int16_t *x) {
  const int N = st->ps_size, NM = N + st->nbands;
  st->min_count++;
  analysis(st, x);
  update_noise_prob(st);
  for (int i = 1; i < N - 1; ++i)
    if (!st->update_prob[i] || st->ps[i] < st->noise[i]) st->noise[i] = 0.95f * st->noise[i] + 0.05f * st->ps[i];
  // Leaves a faded tail of this input, so that a following run call has something to overlap with.
  for (int i = 0; i < N; ++i) st->outbuf[i] = x[i] * st->window[N + i];
  std::copy(st->ps, st->ps + NM, st->old_ps);
  for (int i = 0; i < N; ++i) st->reverb_estimate[i] *= st->reverb_decay;
}

// The request decides what ptr points to: a 32-bit integer, a float, an echo state or an array.
// Returns 0 when handled and -1 when refused.
int speex_preprocess_ctl(SpeexPreprocessState *st, int request, void *ptr) {
  auto *value = static_cast<spx_int32_t *>(ptr);
  auto *real = static_cast<float *>(ptr);
  const int N = st->ps_size;
  // Probabilities are set and read in percent, the set value clamped and written back.
  auto set_percent = [&](float &target) {
    *value = std::clamp<spx_int32_t>(*value, 0, 100);
    target = *value / 100.0f;
  };
  switch (request) {
    case SPEEX_PREPROCESS_SET_DENOISE: st->denoise_enabled = *value; return 0;
    case SPEEX_PREPROCESS_GET_DENOISE: *value = st->denoise_enabled; return 0;
    case SPEEX_PREPROCESS_SET_AGC: st->agc_enabled = *value; return 0;
    case SPEEX_PREPROCESS_GET_AGC: *value = st->agc_enabled; return 0;
    case SPEEX_PREPROCESS_SET_VAD:
      voiceproc::warning("The VAD has been replaced by a hack pending a complete rewrite");
      st->vad_enabled = *value;
      return 0;
    case SPEEX_PREPROCESS_GET_VAD: *value = st->vad_enabled; return 0;
    case SPEEX_PREPROCESS_SET_AGC_LEVEL:
      // NaN needs its own case because clamping would let it through and it would spread into the
      // gain.
      st->agc_level = std::isnan(*real) ? 1.0f : std::clamp(*real, 1.0f, 32768.0f);
      return 0;
    case SPEEX_PREPROCESS_GET_AGC_LEVEL: *real = st->agc_level; return 0;
    case SPEEX_PREPROCESS_SET_DEREVERB:
      st->dereverb_enabled = *value;
      std::fill(st->reverb_estimate, st->reverb_estimate + N, 0.0f);
      return 0;
    case SPEEX_PREPROCESS_GET_DEREVERB: *value = st->dereverb_enabled; return 0;
    case SPEEX_PREPROCESS_SET_DEREVERB_LEVEL:
    case SPEEX_PREPROCESS_GET_DEREVERB_LEVEL:
    case SPEEX_PREPROCESS_SET_DEREVERB_DECAY:
    case SPEEX_PREPROCESS_GET_DEREVERB_DECAY: return 0;
    case SPEEX_PREPROCESS_SET_PROB_START: set_percent(st->speech_prob_start); return 0;
    case SPEEX_PREPROCESS_GET_PROB_START: *value = to_int(100 * st->speech_prob_start); return 0;
    case SPEEX_PREPROCESS_SET_PROB_CONTINUE: set_percent(st->speech_prob_continue); return 0;
    case SPEEX_PREPROCESS_GET_PROB_CONTINUE: *value = to_int(100 * st->speech_prob_continue); return 0;
    // The sign given is ignored: 15 and -15 both store -15. INT32_MIN is raised by one first
    // because its absolute value does not fit.
    case SPEEX_PREPROCESS_SET_NOISE_SUPPRESS: st->noise_suppress = -std::abs(std::max(*value, -INT32_MAX)); return 0;
    case SPEEX_PREPROCESS_GET_NOISE_SUPPRESS: *value = st->noise_suppress; return 0;
    case SPEEX_PREPROCESS_SET_ECHO_SUPPRESS: st->echo_suppress = -std::abs(std::max(*value, -INT32_MAX)); return 0;
    case SPEEX_PREPROCESS_GET_ECHO_SUPPRESS: *value = st->echo_suppress; return 0;
    case SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE:
      st->echo_suppress_active = -std::abs(std::max(*value, -INT32_MAX));
      return 0;
    case SPEEX_PREPROCESS_GET_ECHO_SUPPRESS_ACTIVE: *value = st->echo_suppress_active; return 0;
    case SPEEX_PREPROCESS_SET_ECHO_STATE: {
      // The residual echo spectrum must match ours bin for bin.
      auto *echo = static_cast<SpeexEchoState *>(ptr);
      // Null detaches the canceller. A canceller of another frame size is refused and the current
      // one stays; the one accepted must outlive its use here.
      if (echo) {
        spx_int32_t echo_frame = 0;
        speex_echo_ctl(echo, SPEEX_ECHO_GET_FRAME_SIZE, &echo_frame);
        if (echo_frame != st->frame_size) return -1;
      }
      st->echo_state = echo;
      return 0;
    }
    case SPEEX_PREPROCESS_GET_ECHO_STATE: *static_cast<SpeexEchoState **>(ptr) = st->echo_state; return 0;
    case SPEEX_PREPROCESS_SET_AGC_INCREMENT:
      // The value is dB per second, converted to a factor per frame of this size and rate.
      st->max_increase_step = std::exp(kDbToLn * *value * st->frame_size / st->sampling_rate);
      return 0;
    case SPEEX_PREPROCESS_GET_AGC_INCREMENT:
      *value = to_db(st->max_increase_step, static_cast<float>(st->sampling_rate) / st->frame_size);
      return 0;
    case SPEEX_PREPROCESS_SET_AGC_DECREMENT:
      // The sign is kept as given: a negative value is what lets the gain fall, as with the
      // initial -40.
      st->max_decrease_step = std::exp(kDbToLn * *value * st->frame_size / st->sampling_rate);
      return 0;
    case SPEEX_PREPROCESS_GET_AGC_DECREMENT:
      *value = to_db(st->max_decrease_step, static_cast<float>(st->sampling_rate) / st->frame_size);
      return 0;
    case SPEEX_PREPROCESS_SET_AGC_MAX_GAIN: st->max_gain = std::exp(kDbToLn * *value); return 0;
    case SPEEX_PREPROCESS_GET_AGC_MAX_GAIN: *value = to_db(st->max_gain, 1.0f); return 0;
    case SPEEX_PREPROCESS_GET_AGC_LOUDNESS: *value = to_int(std::pow(st->loudness, 0.2f)); return 0;
    case SPEEX_PREPROCESS_GET_AGC_GAIN: *value = to_db(st->agc_gain, 1.0f); return 0;
    case SPEEX_PREPROCESS_GET_PSD_SIZE:
    case SPEEX_PREPROCESS_GET_NOISE_PSD_SIZE: *value = N; return 0;
    case SPEEX_PREPROCESS_GET_PSD:
      // The caller's array must hold N values, the number the size requests return.
      for (int i = 0; i < N; ++i) value[i] = to_int(st->ps[i]);
      return 0;
    case SPEEX_PREPROCESS_GET_NOISE_PSD:
      for (int i = 0; i < N; ++i) value[i] = to_int(st->noise[i]);
      return 0;
    case SPEEX_PREPROCESS_GET_PROB: *value = to_int(100 * st->speech_prob); return 0;
    case SPEEX_PREPROCESS_SET_AGC_TARGET:
      // The integer form of the AGC level, with the same range of 1 to 32768.
      st->agc_level = static_cast<float>(std::clamp<spx_int32_t>(*value, 1, 32768));
      return 0;
    case SPEEX_PREPROCESS_GET_AGC_TARGET: *value = to_int(st->agc_level); return 0;
    default: voiceproc::warning("Unknown speex_preprocess_ctl request: ", request); return -1;
  }
}

}  // extern "C"
