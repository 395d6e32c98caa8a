// A test-side writer of Asylum Music Format files from the format's layout: the signature, counts, 256 order
// bytes, 64 sample headers of 37 bytes, 2048-byte patterns of 8 x 64 four-byte cells, signed 8-bit data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asylum_writer {

struct cell {
  int row, channel;
  uint8_t note = 0, instrument = 0, effect = 0, parameter = 0;
};

struct sample {
  std::string name = "s";
  uint8_t finetune = 0, volume = 64;
  std::vector<int8_t> data;
  uint32_t loop_start = 0, loop_length = 0;
};

struct module {
  std::vector<uint8_t> orders = {0};
  std::vector<std::vector<cell>> patterns = {{}};
  std::vector<sample> samples;  // up to 64; the rest are empty
  int stated_patterns = -1;  // -1: the patterns' count
};

constexpr size_t header_size = 2662;
std::vector<uint8_t> write(const module &m);

}  // namespace asylum_writer
