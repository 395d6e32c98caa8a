// Fuzz target: a patchsynth configuration file, parsed from a file of this process's own, then every bank
// freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "patchsynth/patchsynth_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/patchsynth-config-fuzz-" + std::to_string(getpid()) + ".cfg";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Patchsynth_Init_NoConfig();
  patchsynth::parse_config_file(path.c_str());
  Patchsynth_Exit();
  std::remove(path.c_str());
  return 0;
}
