// Writing one seed of a fuzz target's corpus: the leading bytes that steer the target, then the file itself.
// Header-only, so the hand-run seed writers build with an include path alone.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

inline void write_seed(const std::string &dir, const std::string &name, std::vector<uint8_t> prefix,
                       const std::vector<uint8_t> &body) {
  prefix.insert(prefix.end(), body.begin(), body.end());
  FILE *f = fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  fwrite(prefix.data(), 1, prefix.size(), f);
  fclose(f);
}

}  // namespace testsupport
