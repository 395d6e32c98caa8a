// Test-side module builder: small modules of each format written from the format layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/packers.h"

namespace cadreltest {

void put16le(bytes &b, uint32_t v);
void put32le(bytes &b, uint32_t v);
void put16be(bytes &b, uint32_t v);
void put32be(bytes &b, uint32_t v);
void put_text(bytes &b, const std::string &text, size_t width);  // zero padded, cut to width

// ---- MOD ----
struct ModSample {
  std::string name;
  std::vector<int8_t> data;  // even length; stored length is data.size() / 2 words
  uint8_t finetune = 0;      // low nibble
  uint8_t volume = 64;
  uint16_t loopStartWords = 0, loopLengthWords = 1;
  bool adpcm = false;  // write "ADPCM" and the 4-bit form (data taken as the decoded frames)
};
struct ModCell {
  uint16_t period = 0;
  uint8_t instrument = 0, effect = 0, param = 0;
};
struct ModSpec {
  std::string title = "test song";
  std::string tag = "M.K.";  // empty: a 15-sample module without a tag
  int channels = 4;
  std::vector<ModSample> samples;  // up to 31 (15 without a tag)
  std::vector<uint8_t> orders = {0};
  int orderCount = -1;  // -1: orders.size()
  uint8_t restart = 0;
  std::vector<std::vector<ModCell>> patterns;  // 64 x channels cells each; missing ones are empty
  int patternCount = -1;  // patterns written; -1: 1 + highest order entry below 128
};
bytes build_mod(const ModSpec &spec);
// The ADPCM form of frames with the first built-in table, as a MOD stores it after "ADPCM".
bytes mod_adpcm(const std::vector<int8_t> &frames);

// ProTracker period of note 37..108 (C-1 = 37).
uint16_t mod_period(int note);

}  // namespace cadreltest
