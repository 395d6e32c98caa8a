// A directory of the test's own under /tmp, removed with all it holds when the test is done.
// mkdtemp gives each one a fresh name, so tests that run at the same time never share a directory.
// Header-only, so a test needs the include path alone.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

class scratch_dir {
 public:
  // `prefix` starts the directory's name ("typeface-test" gives /tmp/typeface-test-XXXXXX).
  explicit scratch_dir(const char *prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;

  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testsupport
