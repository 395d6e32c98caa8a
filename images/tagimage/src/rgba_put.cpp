// RGBA pixel conversion: the put routines that turn one band of decoded samples into packed pixels, the
// grey and palette maps they use, and their selection by photometric interpretation and depth.
#include <bit>
#include <cstring>

#include "rgba.h"

namespace {

// Red lands in the low byte and alpha in the top one: pack(1, 2, 3, 255) gives 0xff030201. Nothing
// is masked, so a component above 255 would spill into the next one; callers reduce or clamp
// first.
uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Goes through memcpy because p need not be aligned for a 16-bit load. The bytes are taken in host
// order, so any swapping has to be done before the put routines run.
uint16_t load16(const unsigned char *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// 256 row pointers and 256 rows of `per_byte` pixels in one block: row i holds the pixels of source byte i.
uint32_t **alloc_map(int per_byte) {
  // One block holds both parts, so a single free of the map releases it all. With 8-byte pointers
  // and per_byte 8 this is 2048 + 8192 = 10240 bytes.
  size_t bytes = 256 * sizeof(uint32_t *) + 256 * static_cast<size_t>(per_byte) * sizeof(uint32_t);
  uint32_t **map = static_cast<uint32_t **>(_TIFFmalloc(static_cast<int32_t>(bytes)));
  if (map == nullptr) return nullptr;
  // The pixel area starts directly behind the 256 pointers, and each row pointer is then per_byte
  // pixels after the one before.
  uint32_t *p = reinterpret_cast<uint32_t *>(map + 256);
  for (int i = 0; i < 256; i++, p += per_byte) map[i] = p;
  return map;
}

// Fills the map rows from the pixel of each sample value.
template <class Pixel> void fill_map(uint32_t **map, int bits, Pixel pixel) {
  for (int i = 0; i < 256; i++) {
    uint32_t *row = map[i];
    switch (bits) {
      case 1:
        // The leftmost pixel is the top bit: byte 0xa0 gives the pixels of samples 1, 0, 1, 0, 0,
        // 0, 0, 0.
        for (int k = 0; k < 8; k++) row[k] = pixel((i >> (7 - k)) & 1);
        break;
      case 2:
        // The shifts run 6, 4, 2, 0, so byte 0x1b gives the pixels of samples 0, 1, 2, 3 from left
        // to right.
        for (int k = 0; k < 4; k++) row[k] = pixel((i >> (6 - 2 * k)) & 3);
        break;
      case 4:
        row[0] = pixel(i >> 4);
        row[1] = pixel(i & 15);
        break;
      // Serves 8-bit samples and also 16-bit grey, whose rows are looked up by the high byte of
      // the sample.
      default: row[0] = pixel(i); break;
    }
  }
}

// Works in two steps: a ramp from sample value to an 8-bit level, then a map from source byte to
// finished pixels. The ramp is scratch, while grey_map stays on img for the put routines.
bool build_grey_map(TIFFRGBAImage *img) {
  TIFF *tif = img->handle;
  int bits = img->bits_per_sample;
  // The highest index of the ramp: 15 for 4-bit samples. 16-bit samples use 255, since
  // put_16bit_grey looks up their high byte alone.
  uint32_t range = bits == 16 ? 255 : (1u << bits) - 1;
  img->sample_map = static_cast<unsigned char *>(_TIFFmalloc(static_cast<int32_t>(range + 1)));
  if (img->sample_map == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for photometric conversion table");
    return false;
  }
  // Stretches the sample range to 0..255, reversed when zero means white. For 4 bits, x = 5 gives
  // 5 * 255 / 15 = 85, or (15 - 5) * 255 / 15 = 170 for min-is-white.
  for (uint32_t x = 0; x <= range; x++)
    img->sample_map[x] = static_cast<unsigned char>(
        img->photometric == PHOTOMETRIC_MINISWHITE ? (range - x) * 255 / range : x * 255 / range);
  // Pixels per source byte: 4 for 2-bit samples. At 16 bits the division would give 0 and leave
  // the rows without room, hence the fixed 1.
  img->grey_map = alloc_map(bits <= 8 ? 8 / bits : 1);
  if (img->grey_map == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for B&W mapping table");
    return false;
  }
  const unsigned char *ramp = img->sample_map;
  fill_map(img->grey_map, bits, [ramp](int s) { return pack(ramp[s], ramp[s], ramp[s], 255); });
  // The pixels now hold the grey levels, so the ramp can go. Clearing the pointer keeps img from
  // holding freed memory.
  _TIFFfree(img->sample_map);
  img->sample_map = nullptr;
  return true;
}

// Reads 2^bits entries from each of the three colour maps and may rewrite them in place, so img's
// maps hold 8-bit values afterwards.
bool build_palette_map(TIFFRGBAImage *img) {
  TIFF *tif = img->handle;
  int bits = img->bits_per_sample;
  uint32_t n = 1u << bits;
  // A single entry above 255 in any of the three maps marks the whole colormap as 16-bit. If none
  // is found, the values are used as they are and a warning is given.
  bool sixteen = false;
  for (uint32_t i = 0; i < n; i++)
    if (img->red_map[i] > 255 || img->green_map[i] > 255 || img->blue_map[i] > 255) sixteen = true;
  // Keeps the high byte of every entry: 0x8000 becomes 0x80 and 0xffff becomes 0xff. All three
  // maps are scaled together so that the colours keep their balance.
  if (sixteen) {
    for (uint32_t i = 0; i < n; i++) {
      img->red_map[i] = static_cast<uint16_t>(img->red_map[i] >> 8);
      img->green_map[i] = static_cast<uint16_t>(img->green_map[i] >> 8);
      img->blue_map[i] = static_cast<uint16_t>(img->blue_map[i] >> 8);
    }
  } else {
    TIFFWarningExt(tif->tif_clientdata, tif->tif_name, "Assuming 8-bit colormap");
  }
  // The caller lets through at most 8 bits per sample, so a row has at least one pixel. Deeper
  // samples would make this 0.
  img->palette_map = alloc_map(8 / bits);
  if (img->palette_map == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No space for Palette mapping table");
    return false;
  }
  const uint16_t *r = img->red_map, *g = img->green_map, *b = img->blue_map;
  // The masks hold each component to one byte, as pack needs. Palette pixels are opaque, so alpha
  // is 255.
  fill_map(img->palette_map, bits, [r, g, b](int c) { return pack(r[c] & 255, g[c] & 255, b[c] & 255, 255); });
  return true;
}

// Grey and palette samples below 8 bits: one map row per source byte, the last byte giving only what is left.
template <int Bits> void put_packed(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                                    int32_t fromskew, int32_t toskew, unsigned char *pp) {
  // Both maps have the same layout, so one routine serves palette and grey. The pick function has
  // built the one chosen here before it hands out this routine.
  uint32_t **map = img->photometric == PHOTOMETRIC_PALETTE ? img->palette_map : img->grey_map;
  constexpr uint32_t per_byte = 8 / Bits;
  // The skew is in pixels; rows of packed samples start on byte boundaries.
  uint32_t row_bytes = (w + static_cast<uint32_t>(fromskew) + per_byte - 1) / per_byte;
  for (uint32_t y = 0; y < h; y++) {
    const unsigned char *src = pp;
    uint32_t x = w;
    // Whole source bytes first. With 1-bit samples and w = 10, one byte yields 8 pixels and x = 2
    // is left for the partial byte below.
    for (; x >= per_byte; x -= per_byte) {
      const uint32_t *row = map[*src++];
      for (uint32_t k = 0; k < per_byte; k++) *cp++ = row[k];
    }
    // The unused low bits of the last byte are padding or pixels outside the band, so just the
    // first x entries of its row are copied.
    if (x > 0) {
      const uint32_t *row = map[*src];
      for (uint32_t k = 0; k < x; k++) *cp++ = row[k];
    }
    // Advances from the start of the row, not from src, which may have stopped before the skipped
    // part. For 1-bit samples, w = 10 and fromskew = 6 give (10 + 6 + 7) / 8 = 2 bytes.
    pp += row_bytes;
    // cp already stands w pixels further on, so toskew is what remains to the next raster row. It
    // may be negative: -2 * w leads to the row above.
    cp += toskew;
  }
}

// Looks up the first sample of each pixel and steps over the others, so extra samples have no
// effect on the result.
void put_8bit_mapped(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromskew,
                     int32_t toskew, unsigned char *pp) {
  uint32_t **map = img->photometric == PHOTOMETRIC_PALETTE ? img->palette_map : img->grey_map;
  uint32_t spp = img->samples_per_pixel;
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++, pp += spp) *cp++ = map[*pp][0];
    cp += toskew;
    // The skew counts pixels, so it is scaled by the samples in each. It is taken as unsigned and
    // must therefore not be negative.
    pp += static_cast<uint32_t>(fromskew) * spp;
  }
}

// Reduces each sample to its high byte and uses the 8-bit map: 0x80ff selects row 0x80. The low
// byte is dropped without rounding.
void put_16bit_grey(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromskew,
                    int32_t toskew, unsigned char *pp) {
  // Bytes from one pixel to the next, counting the extra samples that are not shown.
  uint32_t step = 2u * img->samples_per_pixel;
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++, pp += step) *cp++ = img->grey_map[load16(pp) >> 8][0];
    cp += toskew;
    pp += static_cast<uint32_t>(fromskew) * step;
  }
}

// RGB with no, associated or unassociated alpha, from 8-bit samples.
template <int Alpha> void put_rgb8(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                                   int32_t fromskew, int32_t toskew, unsigned char *pp) {
  uint32_t spp = img->samples_per_pixel;
  if (Alpha == 0 && spp == 3) {
    // The common case: on a little-endian host four pixels are three 32-bit words in red-first order.
    for (uint32_t y = 0; y < h; y++) {
      // Shared by both loops: the word loop stops when fewer than four pixels are left and the
      // plain loop goes on from there. With w = 10 they do 8 and 2; on a big-endian host the plain
      // loop does all 10.
      uint32_t x = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // Each round reads exactly 12 bytes for four pixels, so testing x + 4 keeps the loads
        // inside the row.
        for (; x + 4 <= w; x += 4) {
          uint32_t w0, w1, w2;
          std::memcpy(&w0, pp + 3 * x, 4);
          std::memcpy(&w1, pp + 3 * x + 4, 4);
          std::memcpy(&w2, pp + 3 * x + 8, 4);
          // The 12 bytes are R0 G0 B0 R1, G1 B1 R2 G2, B2 R3 G3 B3. The low three bytes of w0 are
          // already pixel 0 in packed order, and just the alpha byte has to be replaced.
          cp[x] = (w0 & 0xffffffu) | 0xff000000u;
          // Red comes from the top byte of w0, green and blue from the low half of w1 moved up by
          // one byte.
          cp[x + 1] = (w0 >> 24) | ((w1 & 0xffffu) << 8) | 0xff000000u;
          // Red and green come from the high half of w1, blue from the low byte of w2.
          cp[x + 2] = (w1 >> 16) | ((w2 & 0xffu) << 16) | 0xff000000u;
          cp[x + 3] = (w2 >> 8) | 0xff000000u;
        }
      }
      for (; x < w; x++) cp[x] = pack(pp[3 * x], pp[3 * x + 1], pp[3 * x + 2], 255);
      // This branch indexes by x and leaves cp and pp at the start of the row, so w is added to
      // the skews here. The sums are signed because a skew may be negative.
      cp += static_cast<ptrdiff_t>(w) + toskew;
      pp += 3 * (static_cast<ptrdiff_t>(w) + fromskew);
    }
    return;
  }
  // The general case steps by the real sample count, so pixels with more samples than are used
  // still line up.
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++, pp += spp) {
      if constexpr (Alpha == 0) {
        *cp++ = pack(pp[0], pp[1], pp[2], 255);
      } else if constexpr (Alpha == EXTRASAMPLE_ASSOCALPHA) {
        *cp++ = pack(pp[0], pp[1], pp[2], pp[3]);
      } else {
        // The raster holds colours already multiplied by alpha, so unassociated ones are
        // multiplied here. Adding 127 rounds to nearest: 201 at alpha 128 gives (25728 + 127) /
        // 255 = 101, where plain division would give 100.
        uint32_t a = pp[3];
        *cp++ = pack((pp[0] * a + 127) / 255, (pp[1] * a + 127) / 255, (pp[2] * a + 127) / 255, a);
      }
    }
    cp += toskew;
    pp += static_cast<uint32_t>(fromskew) * spp;
  }
}

// Follows put_rgb8 with each sample cut to its high byte before any alpha arithmetic, so both
// depths share the same rounding.
template <int Alpha> void put_rgb16(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                                    int32_t fromskew, int32_t toskew, unsigned char *pp) {
  uint32_t step = 2u * img->samples_per_pixel;
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++, pp += step) {
      uint32_t r = load16(pp) >> 8, g = load16(pp + 2) >> 8, b = load16(pp + 4) >> 8;
      if constexpr (Alpha == 0) {
        *cp++ = pack(r, g, b, 255);
      } else {
        // Alpha is the fourth sample, 6 bytes into the pixel. pick_contig_put chooses the alpha
        // variants just for images with at least four samples, so this stays within the pixel.
        uint32_t a = load16(pp + 6) >> 8;
        if constexpr (Alpha == EXTRASAMPLE_ASSOCALPHA) *cp++ = pack(r, g, b, a);
        else *cp++ = pack((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
      }
    }
    cp += toskew;
    pp += static_cast<uint32_t>(fromskew) * step;
  }
}

void put_cmyk8(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromskew,
               int32_t toskew, unsigned char *pp) {
  uint32_t spp = img->samples_per_pixel;
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++, pp += spp) {
      // The light that black lets through, which then scales what each ink lets through. Cyan 55
      // with black 127 gives k = 128 and red 128 * 200 / 255 = 100; no ink at all gives 255.
      uint32_t k = 255u - pp[3];
      *cp++ = pack(k * (255u - pp[0]) / 255, k * (255u - pp[1]) / 255, k * (255u - pp[2]) / 255, 255);
    }
    cp += toskew;
    pp += static_cast<uint32_t>(fromskew) * spp;
  }
}

void put_cielab8(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromskew,
                 int32_t toskew, unsigned char *pp) {
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++, pp += 3) {
      float X, Y, Z;
      uint32_t r, g, b;
      // The first byte is unsigned, while the other two are two's complement: 0xf6 is read as -10.
      // The conversion goes by way of XYZ, and both calls use the state that init_cielab prepared.
      TIFFCIELabToXYZ(img->cielab_state, pp[0], static_cast<int8_t>(pp[1]), static_cast<int8_t>(pp[2]), &X, &Y, &Z);
      TIFFXYZToRGB(img->cielab_state, X, Y, Z, &r, &g, &b);
      *cp++ = pack(r, g, b, 255);
    }
    cp += toskew;
    pp += static_cast<uint32_t>(fromskew) * 3;
  }
}

// One unit's chroma, looked up once for all its luma samples.
struct Chroma {
  // Signed offsets that are added to a luma value. They can push the sum outside 0..255, which is
  // why ycbcr_pixel clamps.
  int32_t red, green, blue;
};

// Green depends on both chroma samples. Its two table terms carry 16 fraction bits and are added
// in 64 bits before the shift, so the sum cannot overflow and is rounded once. cb and cr index the
// tables directly, so they must be byte values.
Chroma chroma_of(const TIFFYCbCrToRGB *ycbcr, int32_t cb, int32_t cr) {
  return {ycbcr->cr_to_red[cr], static_cast<int32_t>((int64_t{ycbcr->cb_to_green[cb]} + ycbcr->cr_to_green[cr]) >> 16),
          ycbcr->cb_to_blue[cb]};
}

// Keeps a component within the byte that pack expects: -20 becomes 0 and 300 becomes 255.
uint32_t clamp8(int32_t v) { return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v)); }

// The same conversion as TIFFYCbCrtoRGB, with the unit's chroma terms taken once.
uint32_t ycbcr_pixel(const TIFFYCbCrToRGB *ycbcr, const Chroma &c, uint8_t y) {
  int32_t l = ycbcr->luma_table[y];
  return pack(clamp8(l + c.red), clamp8(l + c.green), clamp8(l + c.blue), 255);
}

// Subsampled YCbCr in sampling units of Hs x Vs luma bytes then Cb and Cr; units at the right and bottom
// edges write only the columns and rows inside the band, and are consumed whole.
template <int Hs, int Vs> void put_ycbcr(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                                         int32_t fromskew, int32_t toskew, unsigned char *pp) {
  // Bytes in a sampling unit: 2 x 2 gives 6, with luma at 0 to 3, Cb at 4 and Cr at 5.
  constexpr uint32_t unit = Hs * Vs + 2;
  const TIFFYCbCrToRGB *ycbcr = img->ycbcr_state;
  // The raster row after position p is p + w + toskew.
  int64_t next_row = static_cast<int64_t>(w) + toskew;
  // Source rows hold whole units, so the count is rounded up: 5 pixels at Hs = 2 take 3 units.
  uint32_t units_per_row = (w + static_cast<uint32_t>(fromskew) + Hs - 1) / Hs;
  for (uint32_t y = 0; y < h; y += Vs) {
    const unsigned char *u = pp;
    // Rows of this unit row that lie inside the band. With h = 5 and Vs = 2 the last round has y =
    // 4 and writes a single row.
    uint32_t rows = h - y < static_cast<uint32_t>(Vs) ? h - y : Vs;
    for (uint32_t x = 0; x < w; x += Hs, u += unit) {
      uint32_t cols = w - x < static_cast<uint32_t>(Hs) ? w - x : Hs;
      // Cb and Cr follow all the luma bytes of the unit, including those of columns and rows that
      // are not written.
      Chroma c = chroma_of(ycbcr, u[Hs * Vs], u[Hs * Vs + 1]);
      for (uint32_t j = 0; j < rows; j++) {
        // cp stays at the left end of the first row of the unit row; the output place is worked
        // out from j and x. The multiplication is signed so that it also works for a negative
        // next_row.
        uint32_t *out = cp + static_cast<int64_t>(j) * next_row + x;
        // Luma is indexed with the full width Hs even when cols is smaller, since a cut-off unit
        // is stored at full size.
        for (uint32_t i = 0; i < cols; i++) out[i] = ycbcr_pixel(ycbcr, c, u[j * Hs + i]);
      }
    }
    // Moves down by the rows really written, while the source below moves by one full row of
    // units.
    cp += static_cast<int64_t>(rows) * next_row;
    pp += static_cast<size_t>(units_per_row) * unit;
  }
}

// Planar RGB, one sample from each plane.
template <int Alpha> void put_rgb8_separate(TIFFRGBAImage *, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                                            int32_t fromskew, int32_t toskew, unsigned char *r, unsigned char *g,
                                            unsigned char *b, unsigned char *a) {
  // The planes advance in step, one byte per pixel, so the same x is read from each.
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) {
      if constexpr (Alpha == 0) {
        *cp++ = pack(*r++, *g++, *b++, 255);
      } else if constexpr (Alpha == EXTRASAMPLE_ASSOCALPHA) {
        *cp++ = pack(*r++, *g++, *b++, *a++);
      } else {
        uint32_t av = *a++;
        *cp++ = pack((*r++ * av + 127) / 255, (*g++ * av + 127) / 255, (*b++ * av + 127) / 255, av);
      }
    }
    r += fromskew;
    g += fromskew;
    b += fromskew;
    // Without alpha the pointer may be null and is never read, so it is left alone.
    if (a != nullptr) a += fromskew;
    cp += toskew;
  }
}

// The planar form of put_rgb16: the high byte of each sample is kept, and the alpha variants use
// the same rounding.
template <int Alpha> void put_rgb16_separate(TIFFRGBAImage *, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                                             int32_t fromskew, int32_t toskew, unsigned char *r, unsigned char *g,
                                             unsigned char *b, unsigned char *a) {
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++, r += 2, g += 2, b += 2) {
      uint32_t rv = load16(r) >> 8, gv = load16(g) >> 8, bv = load16(b) >> 8;
      if constexpr (Alpha == 0) {
        *cp++ = pack(rv, gv, bv, 255);
      } else {
        // The alpha pointer advances here and not in the loop header, because it may be null when
        // the image has no alpha.
        uint32_t av = load16(a) >> 8;
        a += 2;
        if constexpr (Alpha == EXTRASAMPLE_ASSOCALPHA) *cp++ = pack(rv, gv, bv, av);
        else *cp++ = pack((rv * av + 127) / 255, (gv * av + 127) / 255, (bv * av + 127) / 255, av);
      }
    }
    // The skew counts samples, and each takes two bytes in its plane.
    r += 2 * fromskew;
    g += 2 * fromskew;
    b += 2 * fromskew;
    if (a != nullptr) a += 2 * fromskew;
    cp += toskew;
  }
}

// Steps the three planes together by one byte per pixel, which is right only for chroma without
// subsampling; pick_separate_put checks for that. The fourth plane is ignored.
void put_ycbcr_separate(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromskew,
                        int32_t toskew, unsigned char *y_plane, unsigned char *cb, unsigned char *cr, unsigned char *) {
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) {
      uint32_t r, g, b;
      TIFFYCbCrtoRGB(img->ycbcr_state, *y_plane++, *cb++, *cr++, &r, &g, &b);
      *cp++ = pack(r, g, b, 255);
    }
    y_plane += fromskew;
    cb += fromskew;
    cr += fromskew;
    cp += toskew;
  }
}

// An existing state block is reused, but its tables are filled again from the current tags on each
// call.
bool init_ycbcr(TIFFRGBAImage *img) {
  if (img->ycbcr_state == nullptr) {
    // The struct and its tables share one block: behind the struct come 1024 bytes and five tables
    // of 256 int32_t, 6144 bytes in all. The size has to match what TIFFYCbCrToRGBInit fills.
    size_t bytes = sizeof(TIFFYCbCrToRGB) + 4 * 256 + 5 * 256 * sizeof(int32_t);
    img->ycbcr_state = static_cast<TIFFYCbCrToRGB *>(_TIFFmalloc(static_cast<int32_t>(bytes)));
    if (img->ycbcr_state == nullptr) {
      TIFFErrorExt(img->handle->tif_clientdata, "initYCbCrConversion", "No space for YCbCr->RGB conversion state");
      return false;
    }
  }
  float *luma, *refblackwhite;
  // The Defaulted getter supplies standard values when the file lacks the tag, so both pointers
  // are set before the tables are computed.
  TIFFGetFieldDefaulted(img->handle, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
  TIFFGetFieldDefaulted(img->handle, TIFFTAG_REFERENCEBLACKWHITE, &refblackwhite);
  TIFFYCbCrToRGBInit(img->ycbcr_state, luma, refblackwhite);
  return true;
}

// Like init_ycbcr, allocates the state once and initialises it on each call. The put routine may
// be selected only after this has succeeded.
bool init_cielab(TIFFRGBAImage *img) {
  if (img->cielab_state == nullptr) {
    img->cielab_state = static_cast<TIFFCIELabToRGB *>(_TIFFmalloc(sizeof(TIFFCIELabToRGB)));
    if (img->cielab_state == nullptr) {
      TIFFErrorExt(img->handle->tif_clientdata, "initCIELabConversion",
                   "No space for CIE L*a*b*->RGB conversion state.");
      return false;
    }
  }
  float *white;
  TIFFGetFieldDefaulted(img->handle, TIFFTAG_WHITEPOINT, &white);
  // Turns the white point's x, y chromaticity into X, Y, Z with Y fixed at 100. For x = y = 0.35
  // this gives X = 100 and Z = 0.30 / 0.35 * 100, about 85.7.
  float ref[3] = {white[0] / white[1] * 100.0f, 100.0f, (1.0f - white[0] - white[1]) / white[1] * 100.0f};
  TIFFCIELabToRGBInit(img->cielab_state, &display_sRGB, ref);
  return true;
}

// Puts the two factors into one hex digit each, so 4 across and 2 down select case 0x42. A pair
// without a routine gives null, which the caller turns into a refusal.
tileContigRoutine pick_ycbcr(uint16_t hs, uint16_t vs) {
  switch ((hs << 4) | vs) {
    case 0x11: return put_ycbcr<1, 1>;
    case 0x12: return put_ycbcr<1, 2>;
    case 0x21: return put_ycbcr<2, 1>;
    case 0x22: return put_ycbcr<2, 2>;
    case 0x41: return put_ycbcr<4, 1>;
    case 0x42: return put_ycbcr<4, 2>;
    case 0x44: return put_ycbcr<4, 4>;
    default: return nullptr;
  }
}

}  // namespace

namespace tagimage {

bool pick_contig_put(TIFFRGBAImage *img) {
  // Stays null on every path that finds no routine or fails to build its tables, and that null
  // becomes the false result at the end.
  tileContigRoutine put = nullptr;
  int bits = img->bits_per_sample;
  switch (img->photometric) {
    case PHOTOMETRIC_RGB:
      // Alpha is read as the fourth sample, so an image with alpha needs four samples and one
      // without needs three.
      if (img->samples_per_pixel < (img->alpha_kind ? 4 : 3)) break;
      // The template arguments 1 and 2 are the values of EXTRASAMPLE_ASSOCALPHA and
      // EXTRASAMPLE_UNASSALPHA, which the routines compare against. Any other kind is drawn as
      // opaque.
      if (bits == 8)
        put = img->alpha_kind == EXTRASAMPLE_ASSOCALPHA   ? put_rgb8<1>
              : img->alpha_kind == EXTRASAMPLE_UNASSALPHA ? put_rgb8<2>
                                                          : put_rgb8<0>;
      else if (bits == 16)
        put = img->alpha_kind == EXTRASAMPLE_ASSOCALPHA   ? put_rgb16<1>
              : img->alpha_kind == EXTRASAMPLE_UNASSALPHA ? put_rgb16<2>
                                                          : put_rgb16<0>;
      break;
    case PHOTOMETRIC_SEPARATED:
      if (bits == 8 && img->samples_per_pixel >= 4) put = put_cmyk8;
      break;
    case PHOTOMETRIC_PALETTE:
      // The depth is tested first, so no map is built for samples that the palette routines cannot
      // index.
      if (bits > 8 || !build_palette_map(img)) break;
      put = bits == 1 ? put_packed<1> : bits == 2 ? put_packed<2> : bits == 4 ? put_packed<4> : put_8bit_mapped;
      break;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      // The map has to exist before a routine is chosen, since the routines read it without a null
      // test.
      if (!build_grey_map(img)) break;
      put = bits == 1   ? put_packed<1>
            : bits == 2 ? put_packed<2>
            : bits == 4 ? put_packed<4>
            : bits == 8 ? put_8bit_mapped
                        : put_16bit_grey;
      break;
    case PHOTOMETRIC_YCBCR:
      if (bits == 8 && img->samples_per_pixel == 3) {
        uint16_t hs, vs;
        TIFFGetFieldDefaulted(img->handle, TIFFTAG_YCBCRSUBSAMPLING, &hs, &vs);
        // The routine is looked up before the state is set up, so an unsupported subsampling costs
        // no allocation.
        tileContigRoutine chosen = pick_ycbcr(hs, vs);
        if (chosen != nullptr && init_ycbcr(img)) put = chosen;
      }
      break;
    case PHOTOMETRIC_CIELAB:
      if (bits == 8 && img->samples_per_pixel >= 3 && init_cielab(img)) put = put_cielab8;
      break;
    default: break;
  }
  // Stored even when null, so img never keeps a routine from an earlier choice.
  img->put_routine.contig = put;
  return put != nullptr;
}

// Planar images are handled for RGB and YCbCr alone; any other photometric leaves put null and
// gives false.
bool pick_separate_put(TIFFRGBAImage *img) {
  tileSeparateRoutine put = nullptr;
  int bits = img->bits_per_sample;
  switch (img->photometric) {
    case PHOTOMETRIC_RGB:
      if (img->samples_per_pixel < (img->alpha_kind ? 4 : 3)) break;
      if (bits == 8)
        put = img->alpha_kind == EXTRASAMPLE_ASSOCALPHA   ? put_rgb8_separate<1>
              : img->alpha_kind == EXTRASAMPLE_UNASSALPHA ? put_rgb8_separate<2>
                                                          : put_rgb8_separate<0>;
      else if (bits == 16)
        put = img->alpha_kind == EXTRASAMPLE_ASSOCALPHA   ? put_rgb16_separate<1>
              : img->alpha_kind == EXTRASAMPLE_UNASSALPHA ? put_rgb16_separate<2>
                                                          : put_rgb16_separate<0>;
      break;
    case PHOTOMETRIC_YCBCR:
      if (bits == 8 && img->samples_per_pixel == 3) {
        uint16_t hs, vs;
        TIFFGetFieldDefaulted(img->handle, TIFFTAG_YCBCRSUBSAMPLING, &hs, &vs);
        // All planes must have full size, because put_ycbcr_separate takes one sample from each
        // for every pixel.
        if (hs == 1 && vs == 1 && init_ycbcr(img)) put = put_ycbcr_separate;
      }
      break;
    default: break;
  }
  img->put_routine.separate = put;
  return put != nullptr;
}

}  // namespace tagimage
