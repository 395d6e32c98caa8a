// A test-side JPEG writer from quantised coefficients, written from T.81 Annexes B, C, F and G with the
// Annex K Huffman tables: baseline sequential, or progressive with spectral selection (DC first, then AC
// bands per component), with an optional restart interval. Not the library's encoder.
#pragma once

#include <cstdint>
#include <functional>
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

// Pieces both test writers (this one and the arithmetic one) are made of.
extern const uint8_t zigzag_order[64];  // the natural position of each zig-zag index
void put_marker(std::vector<uint8_t> &out, int code, const std::vector<uint8_t> &payload);
// SOI, a JFIF APP0 when asked, one DQT per component (slot = index, 16-bit entries where one needs them) and
// the frame header with marker `sof_code`.
std::vector<uint8_t> begin_jpeg(const Coefficients &coefs, int sof_code, bool jfif);
// The scan header; tables(ci) gives a component's selector byte (DC table << 4 | AC table).
void put_sos(std::vector<uint8_t> &out, const Coefficients &coefs, const std::vector<int> &comps,
             const std::function<uint8_t(int)> &tables, int ss, int se, int ah, int al);

// A scan's blocks in MCU order: one block an MCU for a single component, else each MCU of the image with
// every component's h x v blocks. restart() comes before each MCU, block(slot, ci, coefficients) for each block.
template <typename Restart, typename Block>
void for_each_mcu(const Coefficients &c, const std::vector<int> &comps, Restart &&restart, Block &&block) {
  if (comps.size() == 1) {
    const auto &cc = c.components[comps[0]];
    for (uint32_t y = 0; y < cc.height_in_blocks; y++)
      for (uint32_t x = 0; x < cc.width_in_blocks; x++) {
        restart();
        block(0, comps[0], cc.block(y, x));
      }
    return;
  }
  uint32_t mcux = (c.width + 8 * c.max_h - 1) / (8 * c.max_h);
  uint32_t mcuy = (c.height + 8 * c.max_v - 1) / (8 * c.max_v);
  for (uint32_t my = 0; my < mcuy; my++)
    for (uint32_t mx = 0; mx < mcux; mx++) {
      restart();
      for (size_t s = 0; s < comps.size(); s++) {
        const auto &cc = c.components[comps[s]];
        for (int v = 0; v < cc.v; v++)
          for (int h = 0; h < cc.h; h++) block((int)s, comps[s], cc.block(my * cc.v + v, mx * cc.h + h));
      }
    }
}

}  // namespace bt
