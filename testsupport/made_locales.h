// Locales made by localedef into a folder of the test's own (point LOCPATH at it before asking for them),
// so a test that needs a locale's number format or character set runs without any locale installed. The
// folder goes with the object. Header-only, so a test needs the include path alone.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace testsupport {

class made_locales {
 public:
  // A locale's source and character map, as localedef names them: {"de_DE", "UTF-8"} makes "de_DE.UTF-8".
  struct definition {
    const char *source;
    const char *charmap;
  };

  explicit made_locales(std::initializer_list<definition> definitions) {
    char folder[] = "/tmp/made-locales-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    ok_ = true;
    for (const definition &d : definitions) {
      const std::string name = std::string(d.source) + "." + d.charmap;
      const std::string command = std::string("localedef -i ") + d.source + " -f " + d.charmap + " " + folder_ + "/" +
                                  name + " >/dev/null 2>&1";
      // localedef warns (and exits non-zero) on some definitions yet still writes the locale.
      int status = std::system(command.c_str());
      (void)status;
      ok_ = ok_ && std::filesystem::exists(folder_ + "/" + name);
    }
  }
  ~made_locales() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  made_locales(const made_locales &) = delete;
  made_locales &operator=(const made_locales &) = delete;

  // Whether localedef made them all; tests skip otherwise.
  bool ok() const { return ok_; }
  // Where they are: the value for LOCPATH.
  const std::string &folder() const { return folder_; }

 private:
  std::string folder_;
  bool ok_ = false;
};

}  // namespace testsupport
