// The three video filters. Each writes the shown region of the decoded picture (YV12) into the overlay that
// is then displayed; the chrominance planes are always copied, the filters differ in the luminance rows.
#include <stdint.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "movieplay.h"

namespace {

// Deblocking weights by quantiser scale, centre minus neighbour plus 256, and phase within the 8 x 8 block.
struct DeblockingTable {
  uint16_t weight[32][512][8];
};

void copy_chroma(SDL_Overlay *dst, const SDL_Overlay *src, const SDL_Rect *region) {
  const int rows = (region->h + 1) / 2, width = region->w / 2;
  for (int plane = 1; plane <= 2; ++plane)
    for (int k = 0; k < rows; ++k)
      std::memcpy(dst->pixels[plane] + k * dst->pitches[plane],
                  src->pixels[plane] + (region->y / 2 + k) * src->pitches[plane] + region->x / 2, size_t(width));
}

const Uint8 *luma_row(const SDL_Overlay *src, const SDL_Rect *region, int i) {
  return src->pixels[0] + (region->y + i) * src->pitches[0] + region->x;
}

void copy_luma_row(SDL_Overlay *dst, const SDL_Overlay *src, const SDL_Rect *region, int i) {
  std::memcpy(dst->pixels[0] + i * dst->pitches[0], luma_row(src, region, i), size_t(region->w));
}

void filter_null_callback(SDL_Overlay *dst, SDL_Overlay *src, SDL_Rect *region, MOVIEPLAY_FrameInfo *, void *) {
  for (int i = 0; i < region->h; ++i) copy_luma_row(dst, src, region, i);
  copy_chroma(dst, src, region);
}

// The rows a filter leaves alone: the first and the last, or all of a region under three rows.
bool copy_edges(SDL_Overlay *dst, SDL_Overlay *src, SDL_Rect *region) {
  copy_chroma(dst, src, region);
  if (region->h < 3 || region->w < 3) {
    for (int i = 0; i < region->h; ++i) copy_luma_row(dst, src, region, i);
    return false;
  }
  copy_luma_row(dst, src, region, 0);
  copy_luma_row(dst, src, region, region->h - 1);
  return true;
}

void filter_bilinear_callback(SDL_Overlay *dst, SDL_Overlay *src, SDL_Rect *region, MOVIEPLAY_FrameInfo *, void *) {
  if (!copy_edges(dst, src, region)) return;
  const int pitch = src->pitches[0], w = region->w;
  for (int i = 1; i < region->h - 1; ++i) {
    const Uint8 *s = luma_row(src, region, i);
    Uint8 *d = dst->pixels[0] + i * dst->pitches[0];
    d[0] = s[0];
    d[w - 1] = s[w - 1];
    for (int j = 1; j < w - 1; ++j) d[j] = Uint8((s[j - 1] + s[j + 1] + 4 * s[j] + s[j - pitch] + s[j + pitch]) >> 3);
  }
}

void filter_deblocking_callback(SDL_Overlay *dst, SDL_Overlay *src, SDL_Rect *region, MOVIEPLAY_FrameInfo *info,
                                void *private_data) {
  if (!copy_edges(dst, src, region)) return;
  const DeblockingTable *t = static_cast<const DeblockingTable *>(private_data);
  const int pitch = src->pitches[0], w = region->w;
  // One quantiser scale per macroblock of the decoded picture, whose luminance pitch is its coded width.
  const int row_length = pitch / 16;
  for (int i = 1; i < region->h - 1; ++i) {
    const Uint8 *s = luma_row(src, region, i);
    Uint8 *d = dst->pixels[0] + i * dst->pitches[0];
    const uint16_t *quant = info->macroblock_quant + row_length * ((i + region->y) / 16);
    const int vphase = i & 7;
    d[0] = s[0];
    d[w - 1] = s[w - 1];
    // Macroblock by macroblock, so that the quantiser scale is looked up once per 16 samples.
    for (int j = 1; j < w - 1;) {
      const int column = (j + region->x) / 16;
      const int end = std::min(w - 1, (column + 1) * 16 - region->x);
      const int q = quant[column] & 31;
      if (q == 0) {
        std::memcpy(d + j, s + j, size_t(end - j));
        j = end;
        continue;
      }
      const auto &wq = t->weight[q];
      for (; j < end; ++j) {
        const int c = s[j];
        const int a = s[j - pitch], b = s[j + pitch], l = s[j - 1], r = s[j + 1];
        const uint32_t wa = wq[c - a + 256][vphase], wb = wq[c - b + 256][vphase];
        const uint32_t wl = wq[c - l + 256][j & 7], wr = wq[c - r + 256][j & 7];
        d[j] = Uint8((a * wa + b * wb + l * wl + r * wr + (262144u - wa - wb - wl - wr) * uint32_t(c)) >> 18);
      }
    }
  }
}

void filter_destroy(MOVIEPLAY_Filter *filter) {
  if (filter == nullptr) return;
  std::free(filter->private_data);
  std::free(filter);
}

MOVIEPLAY_Filter *make_filter(uint32_t flags, void *private_data, MOVIEPLAY_FilterCallback on_frame) {
  MOVIEPLAY_Filter *f = static_cast<MOVIEPLAY_Filter *>(std::malloc(sizeof(MOVIEPLAY_Filter)));
  if (f == nullptr) return nullptr;
  f->info_flags = flags;
  f->private_data = private_data;
  f->on_frame = on_frame;
  f->on_destroy = filter_destroy;
  return f;
}

}  // namespace

extern "C" {

MOVIEPLAY_Filter *MOVIEPLAYfilter_null(void) { return make_filter(0, nullptr, filter_null_callback); }

MOVIEPLAY_Filter *MOVIEPLAYfilter_bilinear(void) { return make_filter(0, nullptr, filter_bilinear_callback); }

MOVIEPLAY_Filter *MOVIEPLAYfilter_deblocking(void) {
  DeblockingTable *t = static_cast<DeblockingTable *>(std::calloc(1, sizeof(DeblockingTable)));
  if (t == nullptr) return nullptr;
  for (uint32_t q = 1; q < 32; ++q)
    for (int r = 0; r < 512; ++r)
      for (int p = 0; p < 8; ++p) {
        const uint32_t d = uint32_t(r > 256 ? r - 256 : 256 - r);
        const uint32_t k = p == 0 || p == 7 ? 9 : p == 1 || p == 6 ? 5 : 1;
        // 65536 at d = 0 does not fit and becomes 0, where the neighbour equals the centre anyway.
        t->weight[q][r][p] = uint16_t((k * q * q * 65536u) / (d * d + k * q * q));
      }
  MOVIEPLAY_Filter *f = make_filter(MOVIEPLAY_INFO_MACROBLOCK, t, filter_deblocking_callback);
  if (f == nullptr) std::free(t);
  return f;
}

}  // extern "C"
