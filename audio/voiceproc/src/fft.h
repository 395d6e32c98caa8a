// The FFT wrapper's table: the real FFT's record, or for the lengths that it would transform slowly, the
// chirp transform's plan.
#pragma once

#include "bluestein.h"
#include "drft_core.h"
#include "voiceproc.h"

struct spx_fft_table {
  int n;
  drft_core::record drft;  // zeroed when the plan below is used
  voiceproc::Bluestein *bluestein;  // null when the record above is used
};
