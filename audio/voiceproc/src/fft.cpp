// The FFT wrapper: owns the real FFT's tables, scales the forward transform by 1/n and keeps the caller's
// input intact, since the real transform works in place. The real FFT itself is the shared engine, exported here
// as spx_drft_*; lengths it would take quadratic time over go through the chirp transform instead.
#include <cstdlib>
#include <cstring>

#include "drft_core.h"
#include "fft.h"
#include "messages.h"

extern "C" {

VOICEPROC_EXPORT void spx_drft_init(drft_core::record *l, int n) { drft_core::init(l, n); }
VOICEPROC_EXPORT void spx_drft_clear(drft_core::record *l) {
  if (l) drft_core::release(l);
}
VOICEPROC_EXPORT void spx_drft_forward(drft_core::record *l, float *data) { drft_core::forward(l, data); }
VOICEPROC_EXPORT void spx_drft_backward(drft_core::record *l, float *data) { drft_core::backward(l, data); }

spx_fft_table *spx_fft_init(int size) {
  if (size < 1) return nullptr;
  auto *table = static_cast<spx_fft_table *>(std::calloc(1, sizeof(spx_fft_table)));
  if (!table) return nullptr;
  table->n = size;
  if (voiceproc::bluestein_pays(size)) {
    table->bluestein = voiceproc::bluestein_create(size);
    if (!table->bluestein) {
      std::free(table);
      return nullptr;
    }
    return table;
  }
  spx_drft_init(&table->drft, size);
  if (!table->drft.trigcache) {
    std::free(table);
    return nullptr;
  }
  return table;
}

void spx_fft_destroy(spx_fft_table *table) {
  if (!table) return;
  spx_drft_clear(&table->drft);
  voiceproc::bluestein_destroy(table->bluestein);
  std::free(table);
}

void spx_fft(spx_fft_table *table, float *in, float *out) {
  const int n = table->n;
  const float scale = static_cast<float>(1.0 / n);
  if (in == out) voiceproc::warning("FFT should not be done in-place");
  for (int i = 0; i < n; ++i) out[i] = scale * in[i];
  if (table->bluestein) {
    voiceproc::bluestein_forward(table->bluestein, out);
  } else {
    spx_drft_forward(&table->drft, out);
  }
}

void spx_ifft(spx_fft_table *table, float *in, float *out) {
  if (in == out) {
    voiceproc::warning("FFT should not be done in-place");
  } else {
    std::memcpy(out, in, sizeof(float) * static_cast<size_t>(table->n));
  }
  if (table->bluestein) {
    voiceproc::bluestein_backward(table->bluestein, out);
  } else {
    spx_drft_backward(&table->drft, out);
  }
}

void spx_fft_float(spx_fft_table *table, float *in, float *out) { spx_fft(table, in, out); }
void spx_ifft_float(spx_fft_table *table, float *in, float *out) { spx_ifft(table, in, out); }

}  // extern "C"
