// Opening X11 bitmap fonts: the largest gzip-wrapped PCF font of xfonts-base through the PCF driver, and
// the same font written as BDF by the tests' converter through the BDF driver. Times are the thread's CPU
// time, the best of five rounds.
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "gzip_writer.h"
#include "quillet.h"
#include "suite_bench.h"
#include "support/pcf_reader.h"
#include "test_fonts.h"

namespace {

std::string largest_pcf() {
  std::string dir = quillet_test::font_path("xfonts-base/usr/share/fonts/X11/misc"), best;
  off_t best_size = 0;
  if (DIR *d = dir.empty() ? nullptr : opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string path = dir + "/" + e->d_name;
      struct stat st;
      if (path.size() > 7 && path.compare(path.size() - 7, 7, ".pcf.gz") == 0 && stat(path.c_str(), &st) == 0 &&
          st.st_size > best_size)
        best = path, best_size = st.st_size;
    }
    closedir(d);
  }
  return best;
}

double open_close_ms(GY_Library *library, const std::vector<uint8_t> &bytes) {
  return 1e3 * quillet_test::cpu_seconds_per_call([&] {
           GY_Face *face;
           if (GY_New_Memory_Face(library, bytes.data(), long(bytes.size()), 0, &face) == 0) GY_Done_Face(face);
         });
}

}  // namespace

int main() {
  std::string path = largest_pcf();
  if (path.empty()) return 0;  // xfonts-base is not unpacked
  std::vector<uint8_t> gz = quillet_test::read_file(path);
  quillet_test::PcfFont font;
  if (!read_pcf(quillet_test::gunzip(gz), &font)) return 1;
  std::string bdf = quillet_test::pcf_to_bdf(font);
  GY_Library *library;
  if (GY_Init_Quillet(&library)) return 1;
  std::string name = path.substr(path.rfind('/') + 1);
  suite_bench::report(("quillet pcf open + close, " + name).c_str(), open_close_ms(library, gz), "ms");
  suite_bench::report(("quillet bdf open + close, " + name + " as BDF").c_str(),
                      open_close_ms(library, std::vector<uint8_t>(bdf.begin(), bdf.end())), "ms");
  GY_Done_Quillet(library);
  return 0;
}
