// The benchmarks' Debian documentation text: git's release notes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace squeeze_bench {

// usr/share/doc/git/RelNotes/*.txt of the unpacked package, in name order; empty when the package is
// not unpacked.
inline std::vector<uint8_t> release_notes() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(fs::path(TEST_DATA_DIR) / "git/usr/share/doc/git/RelNotes", ec))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<uint8_t> corpus;
  for (const auto &file : files) {
    std::ifstream in(file, std::ios::binary);
    corpus.insert(corpus.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return corpus;
}

}  // namespace squeeze_bench
