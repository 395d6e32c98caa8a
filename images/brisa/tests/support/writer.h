// A test-side JPEG writer from quantised coefficients, written from T.81 Annexes B, C, F and G with the
// Annex K Huffman tables: baseline sequential, or progressive with spectral selection (DC first, then AC
// bands per component), with an optional restart interval. Not the library's encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg_support.h"

namespace bt {

enum class Process { Baseline, Progressive };

struct WriteOptions {
  Process process = Process::Baseline;
  unsigned restart_interval = 0;  // MCUs
  bool jfif = true;
};

std::vector<uint8_t> write_jpeg(const Coefficients &coefs, const WriteOptions &options = {});

// The top-left crop of `mcus_x` by `mcus_y` MCUs of a file's coefficients (a small, valid image).
Coefficients crop(const Coefficients &coefs, uint32_t mcus_x, uint32_t mcus_y);

}  // namespace bt
