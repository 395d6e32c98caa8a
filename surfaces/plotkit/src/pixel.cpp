// Storing and blending single pixels and rectangles, for every pixel size.
#include <cstring>

#include "draw.h"
#include "plotkit.h"

namespace plotkit {

namespace {

// d + floor((s - d) * a / 256), written as a sum of non-negative terms so it also works on two channels at once.
inline Uint32 mix(Uint32 d, Uint32 s, Uint32 a) { return (d * (256 - a) + s * a) >> 8; }

// An absent channel passes whatever its shift, and a present one must fill one whole byte:
// 0xFF0000 with shift 16 passes, 0x7C00 with shift 10 does not.
bool is_byte_mask(Uint32 mask, Uint8 shift) { return mask == 0 || (shift % 8 == 0 && mask == 0xFFu << shift); }

}  // namespace

// No clip test or lock here, so p must already point at a pixel inside the surface. The 2 and 4
// byte cases write in host byte order.
void store_pixel(const SDL_Surface *s, Uint8 *p, Uint32 value) {
  switch (s->format->BytesPerPixel) {
    case 1: *p = Uint8(value); break;
    case 2: {
      const Uint16 v = Uint16(value);
      std::memcpy(p, &v, 2);
      break;
    }
    // Low byte first on every host: 0x112233 is stored as 33 22 11.
    case 3: p[0] = Uint8(value), p[1] = Uint8(value >> 8), p[2] = Uint8(value >> 16); break;
    case 4: std::memcpy(p, &value, 4); break;
    default: break;
  }
}

// The per-format decisions are made once here, so that blending a pixel only reads them. mapped
// must be in the surface's own format; for a palette surface it is an index, looked up only when
// it lies within the palette.
Blender::Blender(const SDL_Surface *s, Uint32 mapped, Uint32 alpha)
    : format_(s->format), mapped_(mapped), alpha_(alpha) {
  const SDL_PixelFormat *f = format_;
  if (f->BytesPerPixel == 1 && f->palette != nullptr && mapped < Uint32(f->palette->ncolors))
    palette_source_ = f->palette->colors[mapped];
  // Bits outside every channel come out as zero after a blend.
  keep_ = f->Rmask | f->Gmask | f->Bmask | f->Amask;
  byte_channels_ = f->BytesPerPixel == 4 && is_byte_mask(f->Rmask, f->Rshift) && is_byte_mask(f->Gmask, f->Gshift) &&
                   is_byte_mask(f->Bmask, f->Bshift) && is_byte_mask(f->Amask, f->Ashift);
}

// Alpha weighs in 256ths, so even 255 does not quite reach the source: 0 towards 255 gives 255 *
// 255 >> 8 = 254. Callers that need the exact colour store it instead.
void Blender::blend(Uint8 *p) const {
  const SDL_PixelFormat *f = format_;
  const Uint32 a = alpha_;
  switch (f->BytesPerPixel) {
    case 1: {
      // An index beyond the palette has no colour to mix, so the pixel stays as it is.
      if (f->palette == nullptr || *p >= f->palette->ncolors) return;
      const SDL_Color d = f->palette->colors[*p];
      const SDL_Color &s = palette_source_;
      *p = Uint8(SDL_MapRGB(const_cast<SDL_PixelFormat *>(f), Uint8(mix(d.r, s.r, a)), Uint8(mix(d.g, s.g, a)),
                            Uint8(mix(d.b, s.b, a))));
      return;
    }
    case 2: {
      Uint16 d16;
      std::memcpy(&d16, p, 2);
      const Uint32 d = d16, s = mapped_;
      // On masked bits in place: the floor of the product in the channel's own units.
      auto channel = [&](Uint32 mask) {
        // The difference is signed and the shift rounds down. With mask 0x07E0, 0 towards 0x07E0
        // at alpha 128 gives 0x03F0, and the mask trims the fraction to 0x03E0.
        const int dm = int(d & mask), sm = int(s & mask);
        return Uint32(dm + (((sm - dm) * int(a)) >> 8)) & mask;
      };
      Uint32 v = channel(f->Rmask) | channel(f->Gmask) | channel(f->Bmask);
      if (f->Amask != 0) v |= channel(f->Amask);
      d16 = Uint16(v);
      std::memcpy(p, &d16, 2);
      return;
    }
    case 3: {
      // All four results are computed before any is written, because two shifts can name the same
      // byte (an alpha shift of 0, say) and the second would otherwise mix an already mixed value.
      const Uint8 shifts[4] = {f->Rshift, f->Gshift, f->Bshift, f->Ashift};
      Uint8 result[4];
      for (int c = 0; c < 4; ++c) {
        const Uint32 d = p[shifts[c] / 8 % 3], s = (mapped_ >> shifts[c]) & 0xFF;
        result[c] = Uint8(mix(d, s, a));
      }
      for (int c = 0; c < 4; ++c) p[shifts[c] / 8 % 3] = result[c];
      return;
    }
    case 4: {
      Uint32 d;
      std::memcpy(&d, p, 4);
      Uint32 v;
      if (byte_channels_) {
        // Each channel has a 16-bit lane. The weights add up to 256, so a lane peaks at 255 * 256
        // = 65280 and never carries into its neighbour.
        v = (mix(d & 0x00FF00FF, mapped_ & 0x00FF00FF, a) & 0x00FF00FF) |
            ((mix((d >> 8) & 0x00FF00FF, (mapped_ >> 8) & 0x00FF00FF, a) << 8) & 0xFF00FF00);
        v &= keep_;
      } else {
        auto channel = [&](Uint32 mask, Uint8 shift) {
          return (mix((d & mask) >> shift, (mapped_ & mask) >> shift, a) << shift) & mask;
        };
        v = channel(f->Rmask, f->Rshift) | channel(f->Gmask, f->Gshift) | channel(f->Bmask, f->Bshift);
        if (f->Amask != 0) v |= channel(f->Amask, f->Ashift);
      }
      std::memcpy(p, &v, 4);
      return;
    }
    default: return;
  }
}

void Blender::blend_span(Uint8 *p, int count) const {
  if (byte_channels_) {
    // Two channels per multiply; written as a plain loop so the compiler vectorises it.
    const Uint32 a = alpha_, ia = 256 - a, keep = keep_;
    // The source's share is the same for the whole span, so it is multiplied once outside the
    // loop.
    const Uint32 s_rb = (mapped_ & 0x00FF00FF) * a, s_ag = ((mapped_ >> 8) & 0x00FF00FF) * a;
    Uint32 *q = reinterpret_cast<Uint32 *>(p);
    for (int i = 0; i < count; ++i) {
      const Uint32 d = q[i];
      const Uint32 rb = (((d & 0x00FF00FF) * ia + s_rb) >> 8) & 0x00FF00FF;
      // No shift back is needed: the products already sit one byte above their lanes, where these
      // channels belong. Green 100 towards 200 at alpha 128 sums to 0x9600, whose high byte is
      // 150.
      const Uint32 ag = (((d >> 8) & 0x00FF00FF) * ia + s_ag) & 0xFF00FF00;
      q[i] = (rb | ag) & keep;
    }
    return;
  }
  const int bpp = format_->BytesPerPixel;
  for (int i = 0; i < count; ++i) blend(p + i * bpp);
}

int fastPixelColorNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 mapped) {
  if (inside_clip(dst, x, y)) store_pixel(dst, pixel_at(dst, x, y), mapped);
  return 0;
}

// Opaque pixels are stored because a blend at 255 would fall one short; alpha 0 leaves the pixel
// untouched. The caller holds the surface lock.
int putPixelAlpha(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 mapped, Uint8 alpha) {
  if (!inside_clip(dst, x, y)) return 0;
  if (alpha == 255) store_pixel(dst, pixel_at(dst, x, y), mapped);
  else if (alpha != 0) Blender(dst, mapped, alpha).blend(pixel_at(dst, x, y));
  return 0;
}

int pixelColorNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color) {
  return putPixelAlpha(dst, x, y, map_color(dst, color), Uint8(color));
}

// Alpha 255 at weight 128 becomes 127. A weight of at most 256 keeps the product within the alpha
// byte, clear of blue.
int pixelColorWeightNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color, Uint32 weight) {
  const Uint32 a = ((color & 0xFF) * weight) >> 8;
  return pixelColorNolock(dst, x, y, (color & 0xFFFFFF00) | a);
}

int pixelColorWeight(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color, Uint32 weight) {
  const Uint32 a = ((color & 0xFF) * weight) >> 8;
  return pixelColor(dst, x, y, (color & 0xFFFFFF00) | a);
}

// Both corners are included and reversed ones draw nothing. Nothing is clipped or locked here, so
// the caller must have done both.
int filledRectAlphaMapped(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 mapped, Uint8 alpha) {
  if (x2 < x1 || y2 < y1) return 0;
  const Blender blender(dst, mapped, alpha);
  // An int counter can pass y2 = 32767 and end the loop, where a Sint16 would wrap.
  for (int y = y1; y <= y2; ++y) blender.blend_span(pixel_at(dst, x1, y), x2 - x1 + 1);
  return 0;
}

int filledRectAlpha(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  return filledRectAlphaMapped(dst, x1, y1, x2, y2, map_color(dst, color), Uint8(color));
}

// The colour is mapped once with zero alpha bits, which mapped_for fills in per pixel. blender_ is
// built from mapped_rgb_, so the class must declare mapped_rgb_ first.
WeightedPen::WeightedPen(SDL_Surface *dst, Uint32 color)
    : dst_(dst),
      color_(color),
      mapped_rgb_(SDL_MapRGBA(dst->format, Uint8(color >> 24), Uint8(color >> 16), Uint8(color >> 8), 0)),
      alpha_bits_(dst->format->BytesPerPixel != 1 && dst->format->Amask != 0),
      blender_(dst, mapped_rgb_, 0) {}

// SDL_MapRGBA of a non-palette format is the OR of each channel's bits, so only the alpha bits change.
Uint32 WeightedPen::mapped_for(Uint32 alpha) const {
  const SDL_PixelFormat *f = dst_->format;
  // With 4 alpha bits at shift 12, alpha 200 becomes 200 >> 4 = 12, placed as 0xC000.
  return alpha_bits_ ? mapped_rgb_ | ((alpha >> f->Aloss) << f->Ashift & f->Amask) : mapped_rgb_;
}

int WeightedPen::plot(int x, int y, Uint32 weight) {
  // A line's second pixel of a pair can fall just outside the clip rectangle, even when its ends
  // were clipped.
  if (!inside_clip(dst_, x, y)) return 0;
  const Uint32 alpha = ((color_ & 0xFF) * weight) >> 8;
  if (alpha == 0) return 0;
  // The blender starts with alpha 0, so it must be given this pixel's values before each blend.
  blender_.set_color(mapped_for(alpha), alpha);
  blender_.blend(pixel_at(dst_, x, y));
  return 0;
}

int WeightedPen::plot_full(int x, int y) {
  return putPixelAlpha(dst_, Sint16(x), Sint16(y), mapped_for(color_ & 0xFF), Uint8(color_));
}

}  // namespace plotkit

using namespace plotkit;

extern "C" int pixelColor(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color) {
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  return pixelColorNolock(dst, x, y, color);
}

// Opaque colours skip the blend and are mapped with full alpha; others take the packed route,
// which does its own locking.
extern "C" int pixelRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  if (a != 255) return pixelColor(dst, x, y, pack(r, g, b, a));
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  return fastPixelColorNolock(dst, x, y, SDL_MapRGBA(dst->format, r, g, b, 255));
}
