// lossycodec's exported names of the real FFT in drft.cpp, which voiceproc builds in under names of its own.
#include <cstring>

#include "codec_internal.h"
#include "drft_core.h"

namespace {

drft_core::record as_record(const drft_lookup *l) { return {l->n, l->trigcache, l->splitcache}; }

}  // namespace

extern "C" {

void drft_init(drft_lookup *l, int n) {
  drft_core::record r{};
  drft_core::init(&r, n);
  *l = {r.n, r.trigcache, r.splitcache};
}

void drft_clear(drft_lookup *l) {
  if (!l) return;
  drft_core::record r = as_record(l);
  drft_core::release(&r);
  std::memset(l, 0, sizeof(*l));
}

void drft_forward(drft_lookup *l, float *data) {
  drft_core::record r = as_record(l);
  drft_core::forward(&r, data);
}

void drft_backward(drft_lookup *l, float *data) {
  drft_core::record r = as_record(l);
  drft_core::backward(&r, data);
}

}  // extern "C"
