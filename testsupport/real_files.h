// Finding and reading the real files Debian packages ship (documents, icons, sounds), which the tests and
// benchmarks read as made by other programs than ours. Everything answers empty when the files are absent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testfiles {

// The regular files under `root` (and its subfolders when `recursive`) ending in `extension`, in name order.
inline std::vector<std::string> files_under(const std::string &root, const std::string &extension,
                                            bool recursive = false) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  auto take = [&](const fs::directory_entry &e) {
    std::error_code type_ec;
    if (e.path().extension() == extension && e.is_regular_file(type_ec)) found.push_back(e.path().string());
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      take(*it);
  } else {
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) take(*it);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The configuration file `name` an unpacked package keeps under its `etc/` (in whatever folder of it the
// package chose), or empty.
inline std::string package_config(const std::string &package_root, const std::string &name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(fs::path(package_root) / "etc", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code type_ec;
    if (it->path().filename() == name && it->is_regular_file(type_ec)) return it->path().string();
  }
  return "";
}

// The file's first `limit` bytes (all of it by default); empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string &path, size_t limit = SIZE_MAX) {
  std::vector<uint8_t> out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buf[8192];
  size_t n;
  while (out.size() < limit && (n = std::fread(buf, 1, std::min(sizeof buf, limit - out.size()), f)) > 0)
    out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

}  // namespace testfiles
