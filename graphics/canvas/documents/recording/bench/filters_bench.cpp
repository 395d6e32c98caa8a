// Document output on one core: "%f %f l\n" with random coordinates into a null stream, 64 KiB writes into a
// memory stream beside memcpy, and the deflate stream beside squeeze's deflate on the same bytes, ASCII85 and
// LZW, all on the licence texts every Debian system ships.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters.h"
#include "suite_bench.h"

namespace {

void deflate_direct(const std::vector<uint8_t> &data, std::vector<uint8_t> &out) {
  z_stream_rec z = {};
  deflateInit_(&z, -1, SQ_VERSION_TEXT, sizeof z);
  z.in_ptr = data.data();
  z.in_left = static_cast<uint32_t>(data.size());
  int status;
  do {
    z.out_ptr = out.data();
    z.out_left = static_cast<uint32_t>(out.size());
    status = deflate(&z, FLUSH_FINISH);
  } while (status == STATUS_OK);
  deflateEnd(&z);
}

void through(canvas_output_stream_t *(*create)(canvas_output_stream_t *), const std::vector<uint8_t> &data) {
  canvas_output_stream_t *null = _canvas_null_stream_create();
  canvas_output_stream_t *stream = create(null);
  _canvas_output_stream_write(stream, data.data(), static_cast<unsigned>(data.size()));
  _canvas_output_stream_destroy(stream);
  _canvas_output_stream_destroy(null);
}

}  // namespace

int main() {
  std::vector<double> coordinates(1 << 16);
  uint64_t x = 88172645463325252ull;
  for (double &c : coordinates) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<double>(x % 1000000) / 997.0;
  }
  canvas_output_stream_t *null = _canvas_null_stream_create();
  double seconds = suite_bench::seconds_per_call([&] {
    for (size_t i = 0; i < coordinates.size(); i += 2)
      _canvas_output_stream_printf(null, "%f %f l\n", coordinates[i], coordinates[i + 1]);
  });
  _canvas_output_stream_destroy(null);
  suite_bench::report("canvas_printf_numbers", coordinates.size() / seconds / 1e6, "M numbers/s");

  std::vector<uint8_t> block(65536, 'x'), copy(65536);
  constexpr int kBlocks = 256;  // 16 MiB a round
  suite_bench::report_throughput("canvas_memory_stream_64k", 65536.0 * kBlocks, [&] {
    canvas_output_stream_t *memory = _canvas_memory_stream_create();
    for (int i = 0; i < kBlocks; ++i) _canvas_output_stream_write(memory, block.data(), 65536);
    _canvas_output_stream_destroy(memory);
  });
  std::vector<uint8_t> target(65536.0 * kBlocks);
  suite_bench::report_throughput("canvas_memcpy_64k", 65536.0 * kBlocks, [&] {
    for (int i = 0; i < kBlocks; ++i) std::memcpy(target.data() + 65536 * i, block.data(), 65536);
    suite_bench::keep(target);
  });

  std::vector<uint8_t> text = suite_bench::licence_text(4 << 20);
  std::vector<uint8_t> out(text.size() + text.size() / 8 + 1024);
  // Stream and direct calls alternate, each keeping its best, so that a busy machine slows both alike.
  double stream_best = 1e300, direct_best = 1e300;
  for (int round = 0; round < 7; ++round) {
    stream_best = std::min(
        stream_best, suite_bench::seconds_per_call([&] { through(_canvas_deflate_stream_create, text); }, 0.1, 1));
    direct_best = std::min(direct_best, suite_bench::seconds_per_call([&] { deflate_direct(text, out); }, 0.1, 1));
  }
  suite_bench::report("canvas_deflate_stream", text.size() / stream_best / 1e6, "MB/s");
  suite_bench::report("canvas_deflate_direct", text.size() / direct_best / 1e6, "MB/s");
  suite_bench::report("canvas_deflate_stream_vs_direct", direct_best / stream_best, "x");
  suite_bench::report_throughput("canvas_ascii85_stream", text.size(),
                                 [&] { through(_canvas_base85_stream_create, text); });
  suite_bench::report_throughput("canvas_lzw_compress", text.size(), [&] {
    unsigned long length = text.size();
    std::free(_canvas_lzw_compress(text.data(), &length));
  });
  return 0;
}
