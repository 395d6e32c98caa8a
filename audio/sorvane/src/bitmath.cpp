// Integer base-2 logarithms and the width of the smallest two's complement field holding a value.
#include "sorvane.h"

extern "C" {

unsigned FLAC__bitmath_ilog2(FLAC__uint32 v) { return v <= 1 ? 0 : 31u - static_cast<unsigned>(__builtin_clz(v)); }

unsigned FLAC__bitmath_ilog2_wide(FLAC__uint64 v) {
  return v <= 1 ? 0 : 63u - static_cast<unsigned>(__builtin_clzll(v));
}

unsigned FLAC__bitmath_silog2(FLAC__int32 v) { return FLAC__bitmath_silog2_wide(v); }

unsigned FLAC__bitmath_silog2_wide(FLAC__int64 v) {
  if (v == 0) return 0;
  if (v == -1) return 2;
  // A negative v needs as many bits as its complement -v - 1, which cannot overflow.
  const FLAC__uint64 magnitude = v < 0 ? static_cast<FLAC__uint64>(-(v + 1)) : static_cast<FLAC__uint64>(v);
  return FLAC__bitmath_ilog2_wide(magnitude) + 2;
}

}  // extern "C"
