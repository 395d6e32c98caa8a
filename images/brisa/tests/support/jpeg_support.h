// Test-side helpers for brisa: sources over memory (optionally suspending), an error manager that
// jumps back with the message, decoding to rows and to coefficients, and the photos Debian ships.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "brisa.h"

namespace bt {

// An error manager that records warnings and jumps back on an error; the message is kept.
struct Catcher {
  jpeg_error_mgr pub;
  jmp_buf jump;
  int code = 0;
  std::string message;
  std::vector<int> warnings;
  std::vector<int> traces;
};
void install_catcher(Catcher &catcher, j_common_ptr cinfo);

// A source over a byte vector. With `piece` > 0 it suspends whenever its window is used up, and feed()
// extends the window by 1 to `piece` bytes between calls.
struct MemorySource {
  jpeg_source_mgr pub;
  const std::vector<uint8_t> *data = nullptr;
  size_t end = 0;  // bytes handed out so far
  size_t piece = 0;  // 0 = all at once, never suspends
  size_t max_piece = 0;
  uint32_t rng = 1;
  int suspensions = 0;
};
// Hands a suspending source its next few bytes (1 to `piece`).
void feed(MemorySource &src);
void use_memory_source(j_decompress_ptr cinfo, MemorySource &src, const std::vector<uint8_t> &data, size_t piece = 0);

struct Image {
  uint32_t width = 0, height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;  // rows back to back
};

struct DecodeOptions {
  int out_color_space = -1;  // -1 keeps the default
  unsigned scale_num = 8, scale_denom = 8;
  int dct_method = JDCT_ISLOW;
  int fancy_upsampling = 1;
  int block_smoothing = 1;
  int quantize_colors = 0;
  int two_pass_quantize = 1;
  int dither_mode = JDITHER_FS;
  int desired_colors = 256;
  int buffered_image = 0;
  size_t piece = 0;  // suspending source when > 0
  JDIMENSION rows_per_call = 0;  // 0 = recommended_rows, else this many
  unsigned scan_limit = 0;  // jpeg_set_scan_limit before the header; 0 = unlimited
  bool save_markers = false;  // keep every APPn and COM marker whole
};

struct SavedMarker {
  int code = 0;
  unsigned segment_length = 0, data_length = 0;
  bool operator==(const SavedMarker &) const = default;
};

struct Decoded {
  bool ok = false;
  int code = 0;
  std::string message;
  std::vector<int> warnings;
  Image image;
  int actual_colors = 0;
  std::vector<uint8_t> colormap;  // components rows of actual_colors entries
  int scans = 0;  // input_scan_number at the end
  std::vector<SavedMarker> markers;  // with save_markers: those read with the header
};

Decoded decode(const std::vector<uint8_t> &file, const DecodeOptions &options = {});

// The quantised coefficients of every component, blocks in row order (padded arrays as the library has them).
struct Coefficients {
  bool ok = false;
  int code = 0;
  uint32_t width = 0, height = 0;
  int max_h = 1, max_v = 1;
  int color_space = 0;
  struct Component {
    int id = 0, h = 1, v = 1;
    uint32_t width_in_blocks = 0, height_in_blocks = 0;  // without padding
    uint32_t stride_blocks = 0, rows_blocks = 0;  // padded
    uint16_t quant[64] = {};
    std::vector<int16_t> blocks;  // rows_blocks * stride_blocks * 64
    const int16_t *block(uint32_t row, uint32_t col) const {
      return blocks.data() + ((size_t)row * stride_blocks + col) * 64;
    }
  };
  std::vector<Component> components;
};
Coefficients read_coefficients(const std::vector<uint8_t> &file, size_t piece = 0);

std::vector<uint8_t> read_file(const std::string &path);
// The Debian photos the tests use: every .jpg under the backgrounds folders, sorted; empty when absent.
std::vector<std::string> debian_photos();

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

}  // namespace bt
