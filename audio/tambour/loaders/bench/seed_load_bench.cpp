// Module loading through Player_LoadMem in MB/s of file, for each format's test song (the fuzz corpus seeds the
// writers made): 669, DSMI AMF, Asylum, DSM, FAR, GDM and IMF.
#include <string>
#include <vector>

#include "real_files.h"
#include "suite_bench.h"
#include "tambour.h"

int main() {
  Tambour_RegisterDriver(&drv_nos);
  Tambour_RegisterAllLoaders();
  md_device = 0;
  md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
  if (Tambour_Init("") != 0) return 1;
  for (const char *seed : {"669", "amf", "asylum", "dsm", "far", "gdm", "imf"}) {
    std::vector<uint8_t> image = testfiles::read_file(std::string(TEST_SOURCE_DIR) + "/fuzz/corpus/" + seed + "_load/" +
                                                      seed);
    if (image.empty()) continue;
    std::string name = std::string("tambour load ") + seed + " writer module";
    suite_bench::report_throughput(name.c_str(), static_cast<double>(image.size()), [&] {
      Player_Free(Player_LoadMem(image.data(), static_cast<int>(image.size()), 64, 0));
    });
  }
  Tambour_Exit();
  return 0;
}
