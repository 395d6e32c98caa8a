// gzip-wrapped data opened as a face: the peak heap and the time of refusing a 65 KB member that holds no
// font (64 MiB of one byte value) and of opening a gzip-wrapped DejaVu Sans, through a counting allocator.
#include <chrono>
#include <string>
#include <vector>

#include "gzip_writer.h"
#include "quillet.h"
#include "quillet_driver.h"
#include "suite_bench.h"
#include "test_fonts.h"
#include "test_memory.h"

namespace {

struct Opened {
  double seconds;
  long peak_bytes;
  GY_Error error;
};

Opened open_once(const std::vector<uint8_t> &bytes) {
  TestMemory memory;
  GY_Library *library;
  GY_New_Library(memory.get(), &library);
  GY_Add_Default_Modules(library);
  long before = memory.peak_bytes;
  GY_Face *face = nullptr;
  auto start = std::chrono::steady_clock::now();
  GY_Error error = GY_New_Memory_Face(library, bytes.data(), static_cast<long>(bytes.size()), 0, &face);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (face) GY_Done_Face(face);
  GY_Done_Library(library);
  return {seconds, memory.peak_bytes - before, error};
}

}  // namespace

int main() {
  std::vector<uint8_t> junk = quillet_test::gzip_of(std::vector<uint8_t>(64ul << 20, 0xEE), 9);
  Opened refused = open_once(junk);
  std::string what = "quillet gzip member of no font (" + std::to_string(junk.size() / 1024) + " KB)";
  suite_bench::report((what + ", peak heap while refused").c_str(), refused.peak_bytes / 1e6, "MB");
  suite_bench::report((what + ", time to refuse").c_str(), refused.seconds * 1e3, "ms");
  std::string path = quillet_test::font_path(quillet_test::kDejaVuSans);
  if (!path.empty()) {
    std::vector<uint8_t> font = quillet_test::read_file(path), packed = quillet_test::gzip_of(font, 6);
    Opened opened = open_once(packed);
    suite_bench::report("quillet gzip-wrapped DejaVu Sans, peak heap of opening", opened.peak_bytes / 1e6, "MB");
    suite_bench::report("quillet gzip-wrapped DejaVu Sans, time to open", opened.seconds * 1e3, "ms");
  }
  return 0;
}
