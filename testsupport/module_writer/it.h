// A test-side writer of IT files from the format's layout: the 192-byte header, orders, offset tables, an
// optional message, 554-byte instruments, 80-byte sample headers, packed patterns and the sample data last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace it_writer {

struct sample {
  std::string file_name, name;
  uint8_t global_volume = 64, volume = 64, default_pan = 32;
  uint8_t flags = 0x01;  // 1 has data, 2 16-bit, 8 compressed, 0x10 loop, 0x40 ping-pong
  uint8_t convert = 1;  // 1 signed; 4 with compression: the 2.15 form
  uint32_t loop_start = 0, loop_end = 0, c5 = 8363;
  std::vector<int16_t> data;  // 8-bit values in the low byte unless 16-bit
};

struct envelope_node {
  int8_t value = 0;  // volume nodes are 0..64, panning and pitch -32..32
  uint16_t tick = 0;
};

// An envelope block as stored; `count` is the stored node count, the nodes' size unless set.
struct envelope {
  uint8_t flags = 0;  // 1 on, 2 loop, 4 sustain loop; 0x80 on a pitch envelope: a filter envelope
  uint8_t loop_start = 0, loop_end = 0, sustain_start = 0, sustain_end = 0;
  std::vector<envelope_node> nodes;
  int count = -1;
};

// One instrument mapping every note to one sample, by default with a two-node volume envelope. Modules
// with cwt below 0x200 get the old layout, which holds only the volume envelope.
envelope two_node_volume();

struct instrument {
  std::string name;
  uint8_t sample = 1;
  envelope volume = two_node_volume();
  envelope panning = {}, pitch = {};
};

struct pattern {
  uint16_t rows = 64;
  std::vector<uint8_t> packed;  // the packed rows as stored
};

struct module {
  std::string title = "it test";  // 26 bytes; some trackers keep a voice count in the last
  uint16_t highlight = 0x1004, cwt = 0x214, cmwt = 0x214, flags = 1, special = 0;
  uint8_t global_volume = 128, mix_volume = 48, speed = 6, tempo = 125, separation = 128;
  std::vector<uint8_t> panning = std::vector<uint8_t>(64, 32);
  std::vector<uint8_t> volumes = std::vector<uint8_t>(64, 64);
  std::vector<uint8_t> orders = {0, 255};
  bool history_word = false;  // an empty edit history count after the tables
  std::string message;  // stored with a closing zero when not empty
  std::vector<instrument> instruments;
  std::vector<sample> samples;
  std::vector<pattern> patterns;
};

std::vector<uint8_t> write(const module &m);

}  // namespace it_writer
