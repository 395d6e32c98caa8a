/*
 * Lets a test write configuration text to a scratch file, load it through the library and read a
 * match back as one line; absent font folders come back as an empty string.
 */
#include "typeface_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace typeface_test {

namespace fs = std::filesystem;

std::string ScratchDir::write(const std::string &name, const std::string &text) const {
  fs::path p = fs::path(path()) / name;
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned.
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

std::string package_fonts(const char *package) {
  std::string p = std::string(TEST_DATA_DIR) + "/" + package + "/usr/share/fonts";
  return fs::is_directory(p) ? p : "";
}

std::string font_dirs() {
  std::string lines;
  for (const char *pkg :
       {"fonts-dejavu-core", "fonts-dejavu-extra", "fonts-liberation2", "fonts-arphic-uming", "fonts-terminus-otb"}) {
    std::string p = package_fonts(pkg);
    // One absent package empties the whole result, so a caller never gets a partial list of
    // folders.
    if (p.empty()) return "";
    lines += "<dir>" + p + "</dir>\n";
  }
  return lines;
}

TfConfig *load_config(const ScratchDir &dir, const std::string &text) {
  TfConfig *config = TfConfigCreate();
  if (!TfConfigLoadFile(config, dir.write("fonts.conf", text).c_str())) {
    TfConfigDestroy(config);
    return nullptr;
  }
  return config;
}

std::string describe(TfConfig *config, TfPattern *request) {
  TfResult result;
  TfPattern *m = TfFontMatch(config, request, &result);
  if (m == nullptr) return "none " + std::to_string(result);
  const char *family = "", *file = "";
  // These starting values stay in the output for a property the match lacks: index -1, size 0.
  int index = -1;
  double pixels = 0;
  TfPatternGetString(m, TF_FAMILY, 0, &family);
  TfPatternGetString(m, TF_FILE, 0, &file);
  TfPatternGetInteger(m, TF_INDEX, 0, &index);
  TfPatternGetDouble(m, TF_PIXEL_SIZE, 0, &pixels);
  char size[32];
  std::snprintf(size, sizeof size, "%g", pixels);
  std::string out = std::string(family) + "|" + fs::path(file).filename().string() + "|" + std::to_string(index) + "|" +
                    size;
  TfPatternDestroy(m);
  return out;
}

}  // namespace typeface_test
