/* voiceproc: speech processing. The resampler, the jitter and ring buffers, the preprocessor, the echo
 * canceller, each in its own header below; here the FFT wrapper the preprocessor and the echo canceller work
 * through, and the stereo decorrelator. Every state is opaque and used by one thread at a time. */
#ifndef VOICEPROC_H
#define VOICEPROC_H

#include "voiceproc_buffer.h"
#include "voiceproc_echo.h"
#include "voiceproc_jitter.h"
#include "voiceproc_preprocess.h"
#include "voiceproc_resampler.h"
#include "voiceproc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A real FFT of one length. The forward transform is scaled by 1/n, so forward then inverse returns the
 * frame; spectra are packed r0, r1, i1, r2, i2, ..., r(n/2) for even n. */
typedef struct spx_fft_table spx_fft_table;

VOICEPROC_EXPORT spx_fft_table *spx_fft_init(int size);
VOICEPROC_EXPORT void spx_fft_destroy(spx_fft_table *table);
VOICEPROC_EXPORT void spx_fft(spx_fft_table *table, float *in, float *out);
VOICEPROC_EXPORT void spx_ifft(spx_fft_table *table, float *in, float *out);
VOICEPROC_EXPORT void spx_fft_float(spx_fft_table *table, float *in, float *out);
VOICEPROC_EXPORT void spx_ifft_float(spx_fft_table *table, float *in, float *out);

/* Makes the channels of interleaved 16-bit frames less correlated with one another (strength 0..100). Its
 * random draws start from one value of the C library's rand() taken at creation, so they follow the
 * process's rand sequence. */
typedef struct speex_decorrelate_state SpeexDecorrState;

VOICEPROC_EXPORT SpeexDecorrState *speex_decorrelate_new(int rate, int channels, int frame_size);
VOICEPROC_EXPORT void speex_decorrelate(SpeexDecorrState *st, const spx_int16_t *in, spx_int16_t *out, int strength);
VOICEPROC_EXPORT void speex_decorrelate_destroy(SpeexDecorrState *st);

#ifdef __cplusplus
}
#endif

#endif
