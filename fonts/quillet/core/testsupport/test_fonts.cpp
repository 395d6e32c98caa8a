/*
 * Builds full paths to the test fonts, empty when the file is absent, and reads whole files as
 * bytes; a file that cannot be opened reads as empty.
 */
#include "test_fonts.h"

#include <sys/stat.h>
#include <fstream>
#include <iterator>

namespace quillet_test {

std::string font_path(const char *relative) {
  std::string path = std::string(QUILLET_FONT_DIR) + "/" + relative;
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? path : std::string();
}

std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace quillet_test
