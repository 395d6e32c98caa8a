// A test-side writer of DSIK files from the format's layout: "RIFF", a size, "DSMF", then blocks of id,
// length and data: the 192-byte song block, 64-byte sample headers with their data, packed patterns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dsm_writer {

using bytes = std::vector<uint8_t>;

struct cell {
  int row = 0, channel = 0;
  std::optional<uint8_t> note, instrument, volume;
  std::optional<uint8_t> command = std::nullopt, parameter = std::nullopt;  // written together
};

struct song {
  std::string title = "dsik";
  uint16_t sample_count = 0, pattern_count = 0, channels = 4;
  uint8_t speed = 6, tempo = 125;
  std::vector<uint8_t> panning = bytes(16, 0x40);
  std::vector<uint8_t> orders = {0};
  std::optional<uint16_t> stated_orders = std::nullopt;
  uint8_t global_volume = 0, master_volume = 0;
};

struct sample {
  std::string name = "s";
  uint16_t flags = 0;  // bit 0 loop, bit 1 signed
  uint8_t volume = 64;
  uint32_t loop_start = 0, loop_end = 0;
  uint16_t rate = 8363;
  bytes data;
  std::string file_name = "";
};

bytes song_block(const song &s);
bytes sample_block(const sample &s);
// The packed rows after their count of flag bytes (`stated_length` when given; none at all without
// `length_word`).
bytes pattern_block(const std::vector<cell> &cells, std::optional<int16_t> stated_length = std::nullopt,
                    bool length_word = true);
bytes block(const char *id, const bytes &data);
// "RIFF", the size, "DSMF" and the blocks.
bytes file(const std::vector<bytes> &blocks);

}  // namespace dsm_writer
