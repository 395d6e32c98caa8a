// The Ogg Vorbis sounds of the freedesktop sound theme Debian ships, made by another encoder than
// ours: the real files the decoder tests read.
#pragma once

#include <string>
#include <vector>

#include "real_files.h"

namespace testsound {

inline constexpr const char *kSoundDir = "/usr/share/sounds/freedesktop/stereo";

// The theme's .oga files in name order; empty when the theme is not installed.
inline const std::vector<std::string> &sound_files() {
  static const std::vector<std::string> files = testfiles::files_under(kSoundDir, ".oga");
  return files;
}

using testfiles::read_file;

}  // namespace testsound
