// Opening Windows FON files: a fonts-wine file with three faces, each face opened and closed, in CPU time
// per face (the best of five rounds).
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quillet.h"
#include "suite_bench.h"
#include "test_fonts.h"

int main() {
  std::string dir = quillet_test::font_path("fonts-wine/usr/share/wine/fonts");
  if (dir.empty()) return 0;  // fonts-wine is not unpacked
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fon") == 0) files.push_back(name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  GY_Library *library;
  if (GY_Init_Quillet(&library)) return 1;
  for (const std::string &name : files) {
    std::vector<uint8_t> bytes = quillet_test::read_file(dir + "/" + name);
    GY_Face *face;
    if (GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), -1, &face)) continue;
    int32_t faces = face->num_faces;
    GY_Done_Face(face);
    if (faces != 3) continue;
    double seconds = quillet_test::cpu_seconds_per_call([&] {
      for (long i = 0; i < 3; ++i)
        if (GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), i, &face) == 0) GY_Done_Face(face);
    });
    suite_bench::report(("quillet winfonts open + close per face, " + name + " (3 faces)").c_str(), seconds / 3 * 1e6,
                        "us");
    break;
  }
  GY_Done_Quillet(library);
  return 0;
}
