// Fixtures of the DCT kernels' tests and benchmarks: the decompressor's range-limit table, laid out as the
// library lays it out, and blocks of typical quantised coefficients.
#pragma once

#include <vector>

#include "brisa.h"

namespace bt {

constexpr int kRangeTableSize = 5 * 256 + 128;

// Fills `table` and answers what a decompressor's sample_range_limit holds: its entry 0, at table + 256.
JSAMPLE *fill_range_limit(JSAMPLE (&table)[kRangeTableSize]);

// `blocks` blocks of 64 coefficients, the same at every call: a DC, a few low AC terms, zeros beyond.
std::vector<JCOEF> typical_blocks(int blocks);

}  // namespace bt
