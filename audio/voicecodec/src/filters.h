// Signal routines shared by the encoders and decoders: LPC filters with memory, the weighted synthesis of the
// searches, the high-pass filters, the pitch enhancer, RMS, the noise generator and the scalar quantiser.
// An LPC vector a of order p stands for A(z) = 1 + a[0] z^-1 + ... + a[p-1] z^-p.
#ifndef VOICECODEC_FILTERS_H
#define VOICECODEC_FILTERS_H

#include <cstdint>

namespace voicecodec {

// Small constant keeping filters and divisions away from exact zeros and denormals.
constexpr float kTiny = 1e-15f;

float inner_prod(const float *x, const float *y, int n);
void pitch_xcorr(const float *x, const float *y, float *corr, int n, int count);
void bw_lpc(float gamma, const float *in, float *out, int p);
void filter_mem16(const float *x, const float *num, const float *den, float *y, int n, int p, float *mem);
void iir_mem16(const float *x, const float *den, float *y, int n, int p, float *mem);
void fir_mem16(const float *x, const float *num, float *y, int n, int p, float *mem);
void syn_percep_zero16(const float *x, const float *ak, const float *awk1, const float *awk2, float *y, int n, int p);
void residue_percep_zero16(const float *x, const float *ak, const float *awk1, const float *awk2, float *y, int n,
                           int p);
void compute_impulse_response(const float *ak, const float *awk1, const float *awk2, float *y, int n, int p);

enum HighpassId { kHighpassNbInput = 0, kHighpassNbOutput = 1, kHighpassWbInput = 2, kHighpassWbOutput = 3 };
void highpass(const float *x, float *y, int n, int id, float *mem);

float compute_rms(const float *x, int n);
void sanitize_values32(float *x, float lo, float hi, int n);
float noise_sample(float std, int32_t *seed);
int scal_quant(float x, const float *bounds, int entries);

int interp_pitch(const float *exc, float *out, int pitch, int n);
void multicomb(const float *exc, float *out, int n, int pitch, int max_pitch, float comb_gain);

// The sub-band modes' 64-tap QMF prototype and the two-band split and merge.
constexpr int kQmfOrder = 64;
extern const float qmf_h0[kQmfOrder];
void qmf_decomp(const float *x, const float *h, float *low, float *high, int n, int m, float *mem);
void qmf_synth(const float *low, const float *high, const float *h, float *out, int n, int m, float *mem1, float *mem2);

// Float to 16-bit sample, saturating (floor(x + 0.5) inside the range).
int16_t float_to_int16(float x);

}  // namespace voicecodec

#endif
