// Test-side helpers for brisa's compressor: a memory destination (optionally refusing to take data at
// random, which makes the first pass suspend), encoding with a table of options, and a small Huffman
// decoder for sequential files written from T.81 Annex F that recovers the quantised coefficients.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jpeg_support.h"

namespace bt {

struct MemoryDestination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t> *out = nullptr;
  uint8_t buffer[4096];
  size_t chunk = sizeof(buffer);
  uint32_t refuse_rng = 0;  // non-zero: refuse about one call in three
  int refusals = 0;
  bool armed = false;
};
void use_memory_destination(j_compress_ptr cinfo, MemoryDestination &dest, std::vector<uint8_t> &out,
                            size_t chunk = 4096, uint32_t refuse_seed = 0);

struct EncodeOptions {
  int in_color_space = JCS_RGB;
  int jpeg_color_space = -1;  // -1: the default for the input
  int quality = 75;
  bool force_baseline = true;
  bool optimize = false;
  bool progressive = false;
  bool arith = false;
  const jpeg_scan_entry *script = nullptr;
  int num_scans = 0;
  unsigned restart_interval = 0;
  int restart_in_rows = 0;
  int dct_method = JDCT_ISLOW;
  int smoothing = 0;
  bool fancy_downsampling = true;
  unsigned scale_num = 1, scale_denom = 1;
  std::vector<std::pair<int, int>> sampling;  // per component (h, v); empty keeps the defaults
  bool raw_data = false;
  JDIMENSION rows_per_call = 16;
  uint32_t refuse_seed = 0;  // destination refusals during the first pass
  size_t buffer_size = 0;  // the destination's buffer, at most 4096 bytes; 0: 4096, or 64 when it refuses
  std::function<void(j_compress_ptr)> setup;  // after the defaults
};

struct Encoded {
  bool ok = false;
  int code = 0;
  std::string message;
  std::vector<int> warnings, traces;
  std::vector<uint8_t> file;
  int refusals = 0;  // destination refusals that made the first pass suspend
};

// `pixels` holds image.height rows of image.width * image.components samples.
Encoded encode(const Image &image, const EncodeOptions &options = {});

// Quantised coefficients of a sequential Huffman file, read by the test-side decoder (natural order,
// per component, blocks in row order over width_in_blocks x height_in_blocks).
struct SimpleCoefficients {
  bool ok = false;
  std::string error;
  std::vector<std::vector<int16_t>> components;
  std::vector<uint32_t> width_in_blocks, height_in_blocks;
};
SimpleCoefficients annex_f_decode(const std::vector<uint8_t> &file);

// A photo from Debian's packages, decoded by brisa and cropped; empty when none is installed.
Image photo_crop(uint32_t max_width, uint32_t max_height, size_t index = 0);

}  // namespace bt
