// A plain test-side reader of MOD, S3M, XM and IT headers and patterns, written from the format layouts:
// what the files say, before any conversion into the song model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace module_reader {

struct PlainCell {
  int note = 0;  // model numbering: 1..120, 254 cut, 255 off, 0 none; -1 unknown (a period off the table)
  int instrument = 0;
  int letter = 0;  // the file's effect number or letter, 0 none
  int param = 0;
};

struct PlainPattern {
  int rows = 0;
  std::vector<PlainCell> cells;  // rows x channels
};

struct PlainModule {
  std::string format;  // "MOD", "S3M", "XM", "IT"
  std::string title;
  int channels = 0;
  std::vector<int> orders;
  int samples = 0, instruments = 0;
  std::vector<std::string> sampleNames;  // index 0 = sample 1
  std::vector<std::string> instrumentNames;  // as stored, up to the terminator
  std::vector<PlainPattern> patterns;  // by pattern number; rows 0 = absent
};

// The module the image holds, with format "" when none of the four applies.
PlainModule plain_read(const std::vector<uint8_t> &image);

// A name as the song model keeps it: trailing blanks and control bytes gone, inner control bytes blank.
std::string model_name(const uint8_t *bytes, size_t width);

}  // namespace module_reader
