// What hostile files cost brisa: a header of many saved markers (the list must grow in constant time per
// marker), and a flood of one-byte scans over a one-megapixel image, decoded without a limit and with
// the caller's scan limit (which refuses it at the first scan past the limit).
#include <chrono>
#include <cstring>
#include <string>

#include "suite_bench.h"
#include "support/jpeg_support.h"
#include "support/writer.h"

namespace {

double seconds(const std::function<void()> &fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One gray component of width x height with a little texture in every block.
bt::Coefficients gray_image(uint32_t width, uint32_t height) {
  bt::Coefficients c;
  c.width = width;
  c.height = height;
  bt::Coefficients::Component comp;
  comp.id = 1;
  comp.width_in_blocks = comp.stride_blocks = (width + 7) / 8;
  comp.height_in_blocks = comp.rows_blocks = (height + 7) / 8;
  for (auto &q : comp.quant) q = 4;
  comp.blocks.assign((size_t)comp.stride_blocks * comp.rows_blocks * 64, 0);
  for (size_t b = 0; b < comp.blocks.size() / 64; b++) {
    comp.blocks[b * 64] = (int16_t)(b % 200 - 100);
    comp.blocks[b * 64 + 1] = (int16_t)(b % 7 - 3);
    comp.blocks[b * 64 + 8] = (int16_t)(b % 5 - 2);
  }
  c.components.push_back(comp);
  return c;
}

// Reads the header of `file` saving every COM marker; returns the markers saved.
size_t read_header_saving(const std::vector<uint8_t> &file) {
  bt::Catcher catcher;
  jpeg_decompress cinfo;
  bt::MemorySource src;
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  volatile size_t saved = 0;  // read after the jump
  if (setjmp(catcher.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    bt::use_memory_source(&cinfo, src, file);
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(&cinfo, 1);
    size_t count = 0;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) count++;
    saved = count;
  }
  jpeg_destroy_decompress(&cinfo);
  return saved;
}

}  // namespace

int main() {
  auto tiny = bt::write_jpeg(gray_image(8, 8));
  for (size_t count : {40000u, 200000u}) {
    std::vector<uint8_t> file(tiny.begin(), tiny.begin() + 2);
    for (size_t i = 0; i < count; i++) file.insert(file.end(), {0xFF, 0xFE, 0x00, 0x04, (uint8_t)(i >> 8), (uint8_t)i});
    file.insert(file.end(), tiny.begin() + 2, tiny.end());
    size_t saved = 0;
    double s = seconds([&] { saved = read_header_saving(file); });
    if (saved != count) std::printf("# saved %zu of %zu markers\n", saved, count);
    suite_bench::report(("brisa header with " + std::to_string(count) + " saved COM markers").c_str(), s * 1e3, "ms");
  }

  // 160,000 one-byte AC scans after a progressive 1024 x 1024 image's own.
  auto base = bt::write_jpeg(gray_image(1024, 1024), {bt::Process::Progressive, 0, true});
  size_t last_sos = 0;
  for (size_t i = 2; i + 1 < base.size(); i++)
    if (base[i] == 0xFF && base[i + 1] == 0xDA) last_sos = i;
  size_t header = 2 + ((base[last_sos + 2] << 8) | base[last_sos + 3]);
  std::vector<uint8_t> flood(base.begin(), base.end() - 2);
  for (int i = 0; i < 160000; i++) {
    flood.insert(flood.end(), base.begin() + last_sos, base.begin() + last_sos + header);
    flood.push_back(0);
  }
  flood.insert(flood.end(), {0xFF, 0xD9});
  for (unsigned limit : {0u, 1000u}) {
    bt::DecodeOptions o;
    o.scan_limit = limit;
    bt::Decoded d;
    double s = seconds([&] { d = bt::decode(flood, o); });
    std::string name = "brisa decode of 160000 one-byte scans on 1 Mpixel, scan limit " +
                       (limit ? std::to_string(limit) : std::string("none")) + (d.ok ? "" : " (refused)");
    suite_bench::report(name.c_str(), s, "s");
  }
  return 0;
}
