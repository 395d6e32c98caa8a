// A test-side writer of Graoumf Tracker 2 chunk files from the format's layout: the "GT2" header chunk, then
// TVOL, XCOM, SONG, PATS, one PATD a pattern, ORCH and the bare tags, each with exactly the fields the
// chunk walk reads, big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gt2_writer {

struct module {
  std::string name = "graoumf song";
  uint16_t voices = 4, speed = 6, tempo = 125;
  std::vector<uint16_t> track_volumes = {0x1000, 0x1000, 0x1000, 0x1000};
  std::string comment = "a comment";
  std::vector<uint16_t> orders = {0, 1};
  int patterns = 2;
  uint16_t lines = 64, tracks = 4;
  std::vector<std::string> bare = {"INST", "SAMP", "VENV", "TENV", "PENV", "ENDC"};
};

std::vector<uint8_t> write(const module &m);

}  // namespace gt2_writer
