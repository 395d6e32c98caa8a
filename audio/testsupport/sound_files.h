// The Ogg Vorbis sounds of the freedesktop sound theme Debian ships, made by another encoder than
// ours: the real files the decoder tests read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testsound {

inline constexpr const char *kSoundDir = "/usr/share/sounds/freedesktop/stereo";

// The theme's .oga files in name order; empty when the theme is not installed.
inline const std::vector<std::string> &sound_files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> all;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(kSoundDir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".oga") all.push_back(it->path().string());
    std::sort(all.begin(), all.end());
    return all;
  }();
  return files;
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string &path) {
  std::vector<uint8_t> out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

}  // namespace testsound
