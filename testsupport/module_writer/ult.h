// A test-side writer of UltraTracker files (revisions 1 to 4) from the format's layout: the tag, title and
// song text, sample headers of 64 bytes (66 in revision 4), 256 order bytes, channel and pattern counts,
// panning (revisions 3 and 4), the tracks channel by channel as packed events, then sample data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ult_writer {

struct event {
  uint8_t repeat = 1;  // above 1: written as 0xFC, repeat, note
  uint8_t note = 0, sample = 0, effects = 0, data1 = 0, data2 = 0;
};

struct sample {
  std::string name;
  std::vector<int8_t> data;
  uint32_t loop_start = 0, loop_end = 0;
  uint8_t volume = 255, flags = 0;  // flags: 4 16-bit, 8 loop
  uint16_t rate = 8363;
  int16_t finetune = 0;
  int size_start = 0, size_end = -1;  // -1: size_start + the data's size
  std::string file_name = "file.raw";
};

struct module {
  char revision = '4';
  std::string title = "ult song";
  std::vector<std::string> text;  // 32-byte lines
  uint8_t text_lines_field = 0xFF;  // 0xFF: the number of lines
  std::vector<sample> samples;
  std::vector<uint8_t> orders = {0, 255};
  int channels = 4, patterns = 1;  // the stored bytes are these minus 1, as 8 bits
  std::vector<uint8_t> panning;  // per channel, 0..15; empty: 7 each
  std::vector<std::vector<event>> tracks;  // channel 0 of every pattern, then channel 1, ...
  std::optional<bool> stores_text = std::nullopt;  // none: from revision 2 on (cadrel reads it in 1 too)
};

// A track of 64 empty rows holding the given events at their rows.
std::vector<event> track_with(std::vector<std::pair<int, event>> at);
std::vector<uint8_t> write(const module &m);

}  // namespace ult_writer
