// A test-side arithmetic-coded JPEG writer from quantised coefficients: the QM encoder of T.81 Annex D
// (Initenc, Code_0/Code_1, Renorm_e, Byte_out, Flush) with the statistics models of Annex F
// (sequential, SOF9) and Annex G (progressive with successive approximation, SOF10). Probabilities come
// from Table D.3 as transcribed in the shared data; nothing of the library's encoder is used.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg_support.h"

namespace bt {

struct ArithOptions {
  bool progressive = false;
  unsigned restart_interval = 0;
  // Conditioning per table (DAC): DC lower/upper bounds and AC threshold; defaults are 0, 1 and 5.
  uint8_t dc_L[2] = {0, 0}, dc_U[2] = {1, 1}, ac_K[2] = {5, 5};
  bool write_dac = true;
};

std::vector<uint8_t> write_arith_jpeg(const Coefficients &coefs, const ArithOptions &options = {});

}  // namespace bt
