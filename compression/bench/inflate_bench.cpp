// Speed of the checksums and of inflate: checksums on large buffers (the kernel chosen at run time and the
// portable one), inflate output rate on text with large buffers and with 64-byte and 16 KiB chunks, the whole
// cost of a 200-byte stream, and the cost of setting up, ending and resetting a stream.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "checksum_kernels.h"
#include "release_notes.h"
#include "squeeze.h"
#include "suite_bench.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes compress_zlib(const bytes &data, int level) {
  bytes out(compressBound(static_cast<uint32_t>(data.size())));
  uint32_t len = static_cast<uint32_t>(out.size());
  if (compress2(out.data(), &len, data.data(), static_cast<uint32_t>(data.size()), level) != STATUS_OK) return {};
  out.resize(len);
  return out;
}

// Inflates `packed` into `out` with at most `chunk` bytes of input and of output room per call.
bool inflate_chunked(const bytes &packed, bytes &out, size_t chunk) {
  z_stream_rec s{};
  if (inflateInit_(&s, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) return false;
  size_t in_at = 0, out_at = 0;
  int status = STATUS_OK;
  while (status == STATUS_OK) {
    s.in_ptr = packed.data() + in_at;
    s.in_left = static_cast<uint32_t>(std::min(chunk, packed.size() - in_at));
    s.out_ptr = out.data() + out_at;
    s.out_left = static_cast<uint32_t>(std::min(chunk, out.size() - out_at));
    const uint32_t in_before = s.in_left, out_before = s.out_left;
    status = inflate(&s, FLUSH_NONE);
    in_at += in_before - s.in_left;
    out_at += out_before - s.out_left;
  }
  inflateEnd(&s);
  return status == STATUS_STREAM_END && out_at == out.size();
}

}  // namespace

int main() {
  constexpr size_t big = size_t{64} << 20;
  bytes random(big);
  std::mt19937_64 gen(1);
  for (size_t i = 0; i < big; i += 8) {
    const uint64_t v = gen();
    std::memcpy(random.data() + i, &v, 8);
  }
  const auto len = static_cast<uint32_t>(big);
  suite_bench::report_throughput("crc32 64MiB", static_cast<double>(big),
                                 [&] { suite_bench::keep(crc32(0, random.data(), len)); });
  suite_bench::report_throughput("adler32 64MiB", static_cast<double>(big),
                                 [&] { suite_bench::keep(adler32(1, random.data(), len)); });
  // Buffers that stay in the caches: the kernels' own speed, and the cost of each reduction.
  for (const size_t size : {size_t{1} << 20, size_t{64} << 10}) {
    const auto n = static_cast<uint32_t>(size);
    const std::string label = size == size_t{1} << 20 ? "1MiB" : "64KiB";
    suite_bench::report_throughput(("adler32 " + label).c_str(), static_cast<double>(size),
                                   [&] { suite_bench::keep(adler32(1, random.data(), n)); });
  }
  suite_bench::report_throughput("crc32 portable 64MiB", static_cast<double>(big),
                                 [&] { suite_bench::keep(squeeze::crc32_portable(0, random.data(), big)); });
  suite_bench::report_throughput("adler32 portable 64MiB", static_cast<double>(big),
                                 [&] { suite_bench::keep(squeeze::adler32_portable(1, random.data(), big)); });

  const bytes text = suite_bench::licence_text(size_t{16} << 20);
  for (int level : {1, 6, 9}) {
    const bytes packed = compress_zlib(text, level);
    if (packed.empty()) {
      std::fprintf(stderr, "compress2 failed at level %d\n", level);
      return 1;
    }
    bytes out(text.size());
    const std::string name = "inflate text level " + std::to_string(level);
    suite_bench::report_throughput((name + " whole").c_str(), static_cast<double>(text.size()), [&] {
      if (!inflate_chunked(packed, out, SIZE_MAX)) std::abort();
    });
    if (level == 6) {
      suite_bench::report_throughput((name + " 64-byte chunks").c_str(), static_cast<double>(text.size()), [&] {
        if (!inflate_chunked(packed, out, 64)) std::abort();
      });
      suite_bench::report_throughput((name + " 16KiB chunks").c_str(), static_cast<double>(text.size()), [&] {
        if (!inflate_chunked(packed, out, 16384)) std::abort();
      });
    }
  }

  const bytes notes = squeeze_bench::release_notes();
  if (notes.empty()) std::fprintf(stderr, "skipped: git's release notes are not in build/test-data\n");
  for (int level : {1, 6, 9}) {
    if (notes.empty()) break;
    const bytes packed = compress_zlib(notes, level);
    bytes out(notes.size());
    const std::string name = "inflate release notes level " + std::to_string(level);
    suite_bench::report_throughput(name.c_str(), static_cast<double>(notes.size()), [&] {
      if (!inflate_chunked(packed, out, SIZE_MAX)) std::abort();
    });
  }

  // A small stream costs mostly set-up and table building: the whole of set-up, inflate and end, in ns.
  constexpr size_t small_at = 5000, small_size = 200;
  const bytes small_text(text.begin() + small_at, text.begin() + small_at + small_size);
  const bytes small_packed = compress_zlib(small_text, 6);
  bytes small_out(small_size);
  suite_bench::report("inflate 200-byte stream", 1e9 * suite_bench::seconds_per_call([&] {
                                                   if (!inflate_chunked(small_packed, small_out, SIZE_MAX))
                                                     std::abort();
                                                 }),
                      "ns");

  z_stream_rec s{};
  suite_bench::report("inflate init+end", 1e9 * suite_bench::seconds_per_call([&] {
                                            inflateInit_(&s, SQ_VERSION_TEXT, sizeof s);
                                            inflateEnd(&s);
                                          }),
                      "ns");
  inflateInit_(&s, SQ_VERSION_TEXT, sizeof s);
  suite_bench::report("inflate reset", 1e9 * suite_bench::seconds_per_call([&] { inflateReset(&s); }), "ns");
  inflateEnd(&s);
  return 0;
}
