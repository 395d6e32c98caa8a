// A test-side writer of Farandole Composer files from the format's layout: the 98-byte first header, the
// song text, orders and pattern sizes, pattern blocks of a row count and 16-cell rows, the sample map, and
// 48-byte sample headers each followed by its data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace far_writer {

struct cell {
  int row, channel;
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0;
};

struct pattern {
  uint8_t rows = 64;
  std::vector<cell> cells;
  std::optional<uint16_t> stated_size = std::nullopt;  // none: 2 + rows x 64
  std::optional<uint8_t> break_row = std::nullopt;  // the block's first byte; none: rows
};

struct sample {
  std::string name = "s";
  std::vector<uint8_t> data;  // the stored bytes, two a frame when 16-bit
  uint8_t volume = 16;
  uint32_t loop_start = 0, loop_end = 0;
  uint8_t type = 0, loop_mode = 0;
};

struct module {
  std::string title = "farandole";
  uint8_t speed = 4;
  std::vector<uint8_t> panning = std::vector<uint8_t>(16, 8);
  std::string text;
  std::vector<uint8_t> orders = {0};  // the rest of the 256 are 0xFF
  std::optional<uint8_t> song_length = std::nullopt;  // none: the orders' count
  std::vector<std::optional<pattern>> patterns;  // absent ones have size 0
  std::vector<std::optional<sample>> samples;  // absent ones are clear in the map
  std::optional<uint16_t> header_length = std::nullopt;  // none: 869 + the text
};

constexpr size_t first_header_size = 98;
std::vector<uint8_t> write(const module &m);

}  // namespace far_writer
