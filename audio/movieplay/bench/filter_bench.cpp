// The video filters on a 720 x 480 YV12 picture: the plain copy beside memcpy of the same bytes, and the
// deblocking filter in Mpixel/s.
#include <cstring>
#include <vector>

#include "movieplay.h"
#include "suite_bench.h"

// Times three ways of filling one YV12 picture from another: memcpy, the null filter and the
// deblocking filter. All share the same source and destination buffers, wrapped in hand-filled
// overlays, so no display is needed. The copies are reported by bytes and deblocking by pixels.
// Each filter is destroyed only after its last timed call.
int main() {
  const int w = 720, h = 480;
  std::vector<Uint8> planes_src(size_t(w * h * 3 / 2)), planes_dst(planes_src.size());
  for (size_t i = 0; i < planes_src.size(); ++i) planes_src[i] = Uint8(i * 13 + (i >> 9));
  Uint16 pitches[3] = {Uint16(w), Uint16(w / 2), Uint16(w / 2)};
  // Luma takes 345600 bytes and each chroma plane 86400, so the planes start at 0, 345600 and
  // 432000.
  Uint8 *src_planes[3] = {planes_src.data(), planes_src.data() + w * h, planes_src.data() + w * h * 5 / 4};
  Uint8 *dst_planes[3] = {planes_dst.data(), planes_dst.data() + w * h, planes_dst.data() + w * h * 5 / 4};
  SDL_Overlay src{}, dst{};
  src.format = dst.format = SDL_YV12_OVERLAY;
  src.w = dst.w = w, src.h = dst.h = h, src.planes = dst.planes = 3;
  src.pitches = dst.pitches = pitches;
  src.pixels = src_planes, dst.pixels = dst_planes;
  SDL_Rect region{0, 0, Uint16(w), Uint16(h)};
  // One entry per 16 x 16 macroblock: 45 across by 30 down, 1350 in all.
  std::vector<uint16_t> quant(size_t(w / 16 * h / 16));
  // Every fifth entry is 0 and the others run from 1 to 31, so the filter meets mixed values.
  for (size_t i = 0; i < quant.size(); ++i) quant[i] = uint16_t(i % 5 == 0 ? 0 : 1 + i % 31);
  MOVIEPLAY_FrameInfo info{quant.data(), nullptr};
  const double bytes = double(planes_src.size());
  suite_bench::report_throughput("movieplay memcpy 720x480 yv12", bytes, [&] {
    std::memcpy(planes_dst.data(), planes_src.data(), planes_src.size());
    suite_bench::keep(planes_dst[0]);
  });
  MOVIEPLAY_Filter *null_filter = MOVIEPLAYfilter_null();
  suite_bench::report_throughput("movieplay null filter 720x480", bytes, [&] {
    null_filter->on_frame(&dst, &src, &region, &info, null_filter->private_data);
    suite_bench::keep(planes_dst[0]);
  });
  null_filter->on_destroy(null_filter);
  MOVIEPLAY_Filter *deblock = MOVIEPLAYfilter_deblocking();
  const double t = suite_bench::seconds_per_call([&] {
    deblock->on_frame(&dst, &src, &region, &info, deblock->private_data);
    suite_bench::keep(planes_dst[0]);
  });
  // Counts luma pixels only: 345600 per call, so 1 ms would report 345.6.
  suite_bench::report("movieplay deblocking filter 720x480", w * h / t / 1e6, "Mpixel/s");
  deblock->on_destroy(deblock);
  return 0;
}
