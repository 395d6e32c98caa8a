// A test-side writer of S3M files from the format's layout: the 96-byte header, orders, parapointers, 80-byte
// sample headers, packed 64-row patterns and 8-bit sample data, each part at a 16-byte boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace s3m_writer {

struct entry {
  int row, channel;
  int note = -1;  // the file's byte: octave << 4 | semitone, 254 cut; -1 none
  int instrument = 0;
  int volume = -1;
  int command = 0, info = 0;  // command 1..26 for A..Z, 0 none
};

struct sample {
  std::string name = "s";
  std::vector<int8_t> data;
  uint32_t loop_start = 0, loop_end = 0;
  bool loop = false;
  uint8_t volume = 64;
  uint32_t c2_speed = 8363;
  bool scrs = true;
  uint32_t stated_length = 0;  // 0: the data's size
  std::string file_name = "";
  bool sixteen = false;  // with the frames in wide, not data
  std::vector<int16_t> wide = {};
};

struct module {
  std::string title = "s3m test";
  uint16_t tracker = 0x1320;
  uint16_t flags = 0;
  uint8_t global_volume = 64, speed = 6, tempo = 125;
  std::vector<uint8_t> channel_settings = std::vector<uint8_t>(32, 255);  // 255 = disabled
  std::vector<uint8_t> orders = {0};
  std::vector<std::vector<entry>> patterns = {{}};
  std::vector<sample> samples;
  std::vector<uint8_t> panning_table;  // 32 bytes when given
};

std::vector<uint8_t> write(const module &m);

}  // namespace s3m_writer
