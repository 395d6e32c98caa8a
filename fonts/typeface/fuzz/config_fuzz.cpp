// Fuzzes configuration loading: the input is a configuration file (beside a fixed one it may include), read
// into a new configuration whose aliases are then applied to a request. Font directories are not scanned.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "typeface.h"

namespace {

char scratch[64];  // the folder of this run, removed at its end

void remove_scratch() {
  for (const char *name : {"/other.conf", "/fuzz.conf"}) std::remove((std::string(scratch) + name).c_str());
  rmdir(scratch);
}

const char *scratch_dir() {
  if (scratch[0] == 0) {
    std::snprintf(scratch, sizeof scratch, "/tmp/typeface-config-fuzz-%d", int(getpid()));
    mkdir(scratch, 0700);
    FILE *f = std::fopen((std::string(scratch) + "/other.conf").c_str(), "wb");
    std::fputs(
        "<typeface><alias><family>a</family><prefer><family>b</family></prefer></alias>"
        "<include>fuzz.conf</include></typeface>",
        f);
    std::fclose(f);
    std::atexit(remove_scratch);
  }
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  std::string path = std::string(scratch_dir()) + "/fuzz.conf";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TfConfig *config = TfConfigCreate();
  (void)TfConfigLoadFile(config, path.c_str());
  TfPattern *p = TfPatternCreate();
  TfPatternAddString(p, TF_FAMILY, "a");
  TfPatternAddString(p, TF_FAMILY, "serif");
  (void)TfConfigSubstitute(config, p, TfMatchPattern);
  TfPatternDestroy(p);
  TfConfigDestroy(config);
  return 0;
}
