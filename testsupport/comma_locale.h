// A locale whose decimal point is a comma (de_DE.UTF-8), made by localedef into a folder of the test's own,
// so tests that number text never depends on the C locale run without any locale installed. The folder
// goes with the object. Header-only, so a test needs the include path alone.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testsupport {

class comma_locale {
 public:
  comma_locale() {
    char folder[] = "/tmp/comma-locale-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    // localedef warns (and exits non-zero) on some definitions yet still writes the locale.
    int status = std::system(command.c_str());
    (void)status;
    ok_ = std::filesystem::exists(folder_ + "/de_DE.UTF-8");
  }
  ~comma_locale() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  comma_locale(const comma_locale &) = delete;
  comma_locale &operator=(const comma_locale &) = delete;

  // Whether localedef made it; tests skip otherwise.
  bool ok() const { return ok_; }
  // Where it is: set LOCPATH to this before asking for "de_DE.UTF-8".
  const std::string &folder() const { return folder_; }
  static constexpr const char *name = "de_DE.UTF-8";

 private:
  std::string folder_;
  bool ok_ = false;
};

}  // namespace testsupport
