// A test-side writer of DSMI AMF files (versions 10 to 14) from the format's layout: header and panning,
// orders of track numbers, sample headers, the remap table, event-list bodies and 8-bit data by data number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace amf_writer {

struct event {
  uint8_t row, command, argument;
};

struct order {
  uint16_t rows = 64;  // version 14 only
  std::vector<uint16_t> tracks;  // one per channel, 1-based stored track numbers
};

struct sample {
  uint8_t type = 1;
  std::string name = "s";
  uint32_t number = 1;  // 1-based place of its data
  std::vector<uint8_t> data;
  uint16_t rate = 8363;
  uint8_t volume = 64;
  uint32_t loop_start = 0, loop_end = 0;
  std::optional<uint32_t> stated_length;
  std::string file_name = "";
};

struct body {
  std::vector<event> events;
  std::optional<uint32_t> stated_events = std::nullopt;
};

struct module {
  uint8_t version = 14;
  std::string title = "dsmi";
  uint8_t channels = 4;
  std::vector<int8_t> panning = std::vector<int8_t>(32, 0);
  uint8_t tempo = 125, speed = 6;
  std::vector<order> orders;
  std::vector<sample> samples;
  std::vector<uint16_t> remap;  // entry t - 1 gives stored track t's body, 1-based
  std::vector<body> bodies;
};

size_t header_size(uint8_t version);
std::vector<uint8_t> write(const module &m);

}  // namespace amf_writer
