// A test-side writer of Composer 669 files from the format's layout: marker, three message lines, counts,
// the order, speed and break-row tables, 25-byte sample headers, 1536-byte patterns and unsigned 8-bit data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace s69_writer {

struct cell {
  int row, channel;
  uint8_t b0 = 0xFF, b1 = 0, b2 = 0xFF;
};

// A cell with a note (0..63), an instrument (0..63), a volume (0..15) and a command byte (0xFF none).
cell note(int row, int channel, int note, int instrument, int volume, uint8_t command = 0xFF);

struct pattern {
  uint8_t speed = 6, break_row = 63;
  std::vector<cell> cells;
};

struct sample {
  std::string name = "s";
  std::vector<uint8_t> data;
  int32_t loop_start = 0, loop_end = 0xFFFFF;
  std::optional<int32_t> stated_length;  // none: the data's size
};

struct module {
  std::string marker = "if";
  std::string lines[3] = {"six six nine", "", ""};
  uint8_t loop_order = 0;
  std::vector<uint8_t> orders = {0};  // the rest of the 128 entries are 0xFF
  std::vector<pattern> patterns = {{}};
  std::vector<sample> samples;
  int stated_patterns = -1, stated_samples = -1;  // -1: the vectors' sizes
};

constexpr size_t header_size = 497;
std::vector<uint8_t> write(const module &m);

}  // namespace s69_writer
