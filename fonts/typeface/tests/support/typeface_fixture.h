// What the typeface tests share: a scratch directory for configuration files written by the test, the font
// folders of Debian's font packages (unpacked by scripts/fetch-test-data) and a configuration over them.
#pragma once

#include <string>

#include "scratch_dir.h"
#include "typeface.h"

namespace typeface_test {

// A scratch directory that configuration files are written into.
class ScratchDir : public testsupport::scratch_dir {
 public:
  ScratchDir() : scratch_dir("typeface-test") {}
  // Writes `text` to path()/name (folders made as needed) and returns the file's path.
  std::string write(const std::string &name, const std::string &text) const;
};

// The fonts folder of an unpacked Debian package ("fonts-dejavu-core"), or "" when it is absent.
std::string package_fonts(const char *package);
// The font folders of every package the matching tests use, as <dir> lines; "" when one is missing.
std::string font_dirs();

// A configuration loaded from `text` written as fonts.conf in `dir`; null when the file does not load.
TfConfig *load_config(const ScratchDir &dir, const std::string &text);

// The family, file name (without folder), index and pixel size of a match, as "family|file|index|size".
std::string describe(TfConfig *config, TfPattern *request);

}  // namespace typeface_test
