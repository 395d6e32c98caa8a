// A test-side writer of General DigiMusic files from the format's layout: the 157-byte header of absolute
// positions, then the order list, 62-byte sample headers, packed patterns and the sample data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gdm_writer {

struct effect {
  uint8_t slot, number, parameter;
};

struct cell {
  int row, channel;
  std::optional<uint8_t> note = std::nullopt, sample = std::nullopt;  // written together
  std::vector<effect> effects = {};
};

struct sample {
  std::string name = "s";
  std::vector<uint8_t> data;  // the stored bytes
  uint32_t loop_start = 0, loop_end = 0;
  uint8_t flags = 0;  // bit 0 loop, bit 1 16-bit, bit 4 stereo
  uint16_t rate = 8363;
  uint8_t volume = 64, panning = 8;
};

struct module {
  std::string title = "digimusic";
  uint8_t major = 1, minor = 5;
  std::vector<uint8_t> panning = std::vector<uint8_t>(32, 0xFF);
  uint8_t master_volume = 64, speed = 6, tempo = 125;
  std::vector<uint8_t> orders = {0};
  std::vector<std::vector<cell>> patterns = {{}};
  std::vector<sample> samples;
  std::optional<uint8_t> last_order = std::nullopt;
  std::optional<uint16_t> first_pattern_length = std::nullopt;
  std::optional<uint32_t> sample_headers_at = std::nullopt;
};

constexpr size_t header_size = 157;
std::vector<uint8_t> write(const module &m);
// One pattern as stored: its length, then the packed rows.
std::vector<uint8_t> pattern_bytes(const std::vector<cell> &cells);

}  // namespace gdm_writer
