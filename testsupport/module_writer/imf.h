// A test-side writer of Imago Orpheus files from the format's layout: the 64-byte header, 32 channel
// records, 256 order bytes, packed patterns, then each 384-byte instrument with its 64-byte sample headers
// and their data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imf_writer {

struct cell {
  int row, channel;  // the file's channel
  std::optional<uint8_t> note = std::nullopt, instrument = std::nullopt;  // written together
  std::optional<uint8_t> e1 = std::nullopt, d1 = std::nullopt;
  std::optional<uint8_t> e2 = std::nullopt, d2 = std::nullopt;
};

struct pattern {
  uint16_t rows = 64;
  std::vector<cell> cells;
  std::optional<uint16_t> stated_size = std::nullopt;
};

struct envelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;
  std::optional<uint8_t> stated_count = std::nullopt;
  uint8_t sustain = 0, loop_start = 0, loop_end = 0, flags = 0;
};

struct sample {
  std::string name = "s";
  std::vector<uint8_t> data;  // the stored bytes
  uint32_t loop_start = 0, loop_end = 0, rate = 8363;
  uint8_t volume = 64, panning = 128, flags = 0;
  const char *id = "IS10";
};

struct instrument {
  std::string name = "i";
  std::vector<uint8_t> map = std::vector<uint8_t>(120, 0);
  envelope volume, panning, pitch;
  uint16_t fadeout = 0;
  std::vector<sample> samples;
  std::optional<uint16_t> stated_samples = std::nullopt;
  const char *id = "II10";
};

struct module {
  std::string title = "orpheus";
  uint16_t flags = 0;
  uint8_t speed = 6, tempo = 125, master_volume = 64;
  std::vector<uint8_t> status = std::vector<uint8_t>(32, 2);  // 0 on, 1 muted, 2 off
  std::vector<uint8_t> panning = std::vector<uint8_t>(32, 128);
  std::vector<uint8_t> orders = {0};
  std::optional<uint16_t> stated_orders = std::nullopt;
  std::vector<pattern> patterns = {{}};
  std::vector<instrument> instruments;
};

constexpr size_t header_size = 832;
std::vector<uint8_t> pattern_bytes(const pattern &p);
std::vector<uint8_t> write(const module &m);

}  // namespace imf_writer
