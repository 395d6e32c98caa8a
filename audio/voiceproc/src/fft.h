// The FFT wrapper's table: the real FFT's record.
#pragma once

#include "drft_core.h"
#include "voiceproc.h"

struct spx_fft_table {
  drft_core::record drft;
};
