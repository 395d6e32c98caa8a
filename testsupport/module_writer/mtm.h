// A test-side writer of MultiTracker files from the format's layout: the 66-byte header, 37-byte sample
// headers, 128 orders, tracks of 64 three-byte cells, the pattern table of 32 track numbers a pattern, the
// comment, then unsigned sample data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mtm_writer {

struct sample {
  std::string name;
  uint32_t length, loop_start, loop_end;  // bytes
  uint8_t finetune = 0, volume = 64, attributes = 0;  // attributes bit 0: 16-bit
  std::optional<std::vector<uint8_t>> data = std::nullopt;  // none: `length` bytes of a square wave
};

struct module {
  std::string title = "multi";
  uint8_t channels = 4;
  std::vector<std::vector<uint8_t>> tracks;  // stored tracks 1.., 192 bytes each
  std::vector<std::vector<uint16_t>> patterns;  // 32 track numbers each
  std::vector<uint8_t> orders = {0};
  std::vector<sample> samples;
  std::string comment;
  uint8_t panning = 7;
  std::vector<uint8_t> pannings = {};  // one a channel, when given in place of `panning` for all 32
};

// A track of 64 empty rows but for one cell.
std::vector<uint8_t> track_with(int row, uint8_t a, uint8_t b, uint8_t c);
std::vector<uint8_t> write(const module &m);

}  // namespace mtm_writer
