// Real fonts for tests: Debian's font packages unpacked by scripts/fetch-test-data, each in a folder of its
// package's name; tests skip without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet_test {

// The path of a font file under the unpacked packages, or "" when absent.
std::string font_path(const char *relative);
std::vector<uint8_t> read_file(const std::string &path);

constexpr const char *kDejaVuSans = "fonts-dejavu-core/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kDejaVuSerif = "fonts-dejavu-core/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char *kDejaVuSansMono = "fonts-dejavu-core/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char *kDejaVuSansBold = "fonts-dejavu-core/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char *kLiberationSans =
    "fonts-liberation2/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char *kLiberationSerifItalic =
    "fonts-liberation2/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
constexpr const char *kUMing = "fonts-arphic-uming/usr/share/fonts/truetype/arphic/uming.ttc";
constexpr const char *kTerminus = "fonts-terminus-otb/usr/share/fonts/opentype/terminus/terminus-normal.otb";

}  // namespace quillet_test
