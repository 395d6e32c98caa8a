// Per-format pixel access: fetch and store runs and single pixels of all 41 formats as 32-bit and 64-bit
// pixels. Each accessor is written once over a memory policy and built twice: the direct table addresses
// pixel memory itself, the callback table goes through the image's read and write functions.
#include <cstdlib>

#include "mondrel-private.h"

namespace {

const uint8_t *row_bytes(const bits_image_t *b, int y) { return reinterpret_cast<const uint8_t *>(bits_row(b, y)); }
uint8_t *row_bytes_mut(const bits_image_t *b, int y) { return reinterpret_cast<uint8_t *>(bits_row(b, y)); }

// Reads the unit of pixel x of a row; multi-byte units are little-endian.
template <class M, unsigned BPP> uint32_t read_pixel(const bits_image_t *b, const uint8_t *row, int x) {
  // The pixel index is widened before scaling, so 4 * px is computed in ptrdiff_t rather than in
  // int.
  const ptrdiff_t px = x;
  if constexpr (BPP == 32) {
    return M::read(b, row + 4 * px, 4);
  } else if constexpr (BPP == 24) {
    const uint8_t *p = row + 3 * px;
    // Three single-byte reads, because a 24-bit unit can start at any byte offset. Bytes 11, 22,
    // 33 (hex) give 0x332211.
    return M::read(b, p, 1) | M::read(b, p + 1, 1) << 8 | M::read(b, p + 2, 1) << 16;
  } else if constexpr (BPP == 16) {
    return M::read(b, row + 2 * px, 2);
  } else if constexpr (BPP == 8) {
    return M::read(b, row + px, 1);
  } else if constexpr (BPP == 4) {
    uint32_t byte = M::read(b, row + (px >> 1), 1);
    // The even pixel is the low nibble and the odd one the high nibble: x = 5 reads byte 2 and
    // returns its upper four bits.
    return ((x & 1) ? byte >> 4 : byte) & 0xf;
  } else {
    static_assert(BPP == 1);
    // One-bit pixels are addressed through whole 32-bit words, lowest bit first: x = 37 reads the
    // word at byte offset 4 and tests bit 5. The store below must keep the same word size and bit
    // order.
    uint32_t word = M::read(b, row + 4 * (px >> 5), 4);
    return (word >> (x & 31)) & 1;
  }
}

// Writes the unit of pixel x; sub-byte pixels leave their neighbours unchanged.
template <class M, unsigned BPP> void write_pixel(const bits_image_t *b, uint8_t *row, int x, uint32_t v) {
  const ptrdiff_t px = x;
  if constexpr (BPP == 32) {
    M::write(b, row + 4 * px, v, 4);
  } else if constexpr (BPP == 24) {
    uint8_t *p = row + 3 * px;
    M::write(b, p, v & 0xff, 1);
    M::write(b, p + 1, (v >> 8) & 0xff, 1);
    M::write(b, p + 2, (v >> 16) & 0xff, 1);
  } else if constexpr (BPP == 16) {
    M::write(b, row + 2 * px, v & 0xffff, 2);
  } else if constexpr (BPP == 8) {
    M::write(b, row + px, v & 0xff, 1);
  } else if constexpr (BPP == 4) {
    uint8_t *p = row + (px >> 1);
    uint32_t byte = M::read(b, p, 1);
    // Read-modify-write: the nibble of the other pixel in this byte is kept from the value just
    // read, so a store of one pixel always costs a read as well.
    byte = (x & 1) ? ((byte & 0x0f) | ((v & 0xf) << 4)) : ((byte & 0xf0) | (v & 0xf));
    M::write(b, p, byte, 1);
  } else {
    static_assert(BPP == 1);
    uint8_t *p = row + 4 * (px >> 5);
    uint32_t word = M::read(b, p, 4);
    uint32_t bit = 1u << (x & 31);
    // Only bit 0 of v counts. The other 31 pixels in the word are written back as they were read.
    word = (v & 1) ? (word | bit) : (word & ~bit);
    M::write(b, p, word, 4);
  }
}

// Where each channel of a format sits in its pixel value.
template <uint32_t F> struct layout {
  // A format code packs bits per pixel in the top byte, the channel order in the next, then four
  // 4-bit widths for alpha, red, green and blue. A width of 0 means the channel is absent.
  static constexpr unsigned bpp = F >> 24, type = (F >> 16) & 0xff;
  static constexpr unsigned a = (F >> 12) & 0xf, r = (F >> 8) & 0xf, g = (F >> 4) & 0xf, b = F & 0xf;
  // ARGB and ABGR orders count shifts up from bit 0, while BGRA counts down from bpp, so its
  // unused bits end up at the bottom. With widths 0, 5, 6, 5 in ARGB order, blue is at 0, green at
  // 5 and red at 11. Any other type gets shift 0 throughout, which puts its channel in the lowest
  // bits.
  static constexpr unsigned bshift = type == MONDREL_TYPE_ARGB   ? 0
                                     : type == MONDREL_TYPE_ABGR ? r + g
                                     : type == MONDREL_TYPE_BGRA ? bpp - b
                                                                 : 0;
  static constexpr unsigned gshift = type == MONDREL_TYPE_ARGB   ? b
                                     : type == MONDREL_TYPE_ABGR ? r
                                     : type == MONDREL_TYPE_BGRA ? bpp - b - g
                                                                 : 0;
  static constexpr unsigned rshift = type == MONDREL_TYPE_ARGB   ? b + g
                                     : type == MONDREL_TYPE_ABGR ? 0
                                     : type == MONDREL_TYPE_BGRA ? bpp - b - g - r
                                                                 : 0;
  static constexpr unsigned ashift = type == MONDREL_TYPE_ARGB   ? b + g + r
                                     : type == MONDREL_TYPE_ABGR ? r + g + b
                                     : type == MONDREL_TYPE_BGRA ? bpp - b - g - r - a
                                                                 : 0;
};

// n must stay below 32, or the shift is undefined; widths taken from a format code are at most 15.
constexpr uint32_t field(uint32_t v, unsigned shift, unsigned n) { return (v >> shift) & ((1u << n) - 1); }

// Bit replication of an n-bit field to 8 bits.
constexpr uint32_t widen8(uint32_t v, unsigned n) {
  // n must be 1 to 8: with 0 the loop would never end, since doubling 0 stays 0, so callers test
  // for an absent channel first. The value is moved to the top and copied down, doubling the
  // filled width each time. For n = 3 and v = 5: 0xa0, then 0xb4, then 0xb6.
  uint32_t r = v << (8 - n);
  for (unsigned s = n; s < 8; s *= 2) r |= r >> s;
  return r & 0xff;
}

template <uint32_t F> uint32_t to_8888(uint32_t v) {
  using L = layout<F>;
  // A format without alpha reads as opaque, while a missing colour channel reads as 0. An
  // alpha-only pixel therefore becomes black with that alpha.
  uint32_t a = L::a ? widen8(field(v, L::ashift, L::a), L::a) : 0xff;
  uint32_t r = L::r ? widen8(field(v, L::rshift, L::r), L::r) : 0;
  uint32_t g = L::g ? widen8(field(v, L::gshift, L::g), L::g) : 0;
  uint32_t b = L::b ? widen8(field(v, L::bshift, L::b), L::b) : 0;
  return a << 24 | r << 16 | g << 8 | b;
}

// Keeps the top bits of each channel without rounding: for a 5-bit channel 0xff becomes 31 and
// 0x07 becomes 0. Bits that belong to no channel are stored as 0. Values made by to_8888 come back
// unchanged, because widen8 leaves the original bits on top.
template <uint32_t F> uint32_t from_8888(uint32_t p) {
  using L = layout<F>;
  uint32_t v = 0;
  if (L::a) v |= ((p >> 24) >> (8 - L::a)) << L::ashift;
  if (L::r) v |= (((p >> 16) & 0xff) >> (8 - L::r)) << L::rshift;
  if (L::g) v |= (((p >> 8) & 0xff) >> (8 - L::g)) << L::gshift;
  if (L::b) v |= ((p & 0xff) >> (8 - L::b)) << L::bshift;
  return v;
}

// ---- formats with channels of at most 8 bits ----

template <class M, uint32_t F>
void fetch_scanline_fmt(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *, uint32_t) {
  const bits_image_t *b = &image->bits;
  const uint8_t *row = row_bytes(b, y);
  if constexpr (F == MONDREL_a8r8g8b8 && !M::kCallbacks) {
    // This format needs no conversion, so the run is copied as one block. The width test keeps a
    // negative width from turning into a huge size_t.
    if (width > 0) std::memcpy(buffer, row + 4 * ptrdiff_t{x}, 4 * static_cast<size_t>(width));
  } else if constexpr (F == MONDREL_a8r8g8b8) {
    const uint8_t *src = row + 4 * ptrdiff_t{x};
    uint8_t *dst = reinterpret_cast<uint8_t *>(buffer);
    // Copies byte by byte, and both sides go through the policy: the write function is also handed
    // addresses inside the caller's buffer, not just pixel memory.
    for (ptrdiff_t i = 0; i < 4 * ptrdiff_t{width}; ++i) M::write(b, dst + i, M::read(b, src + i, 1), 1);
  } else {
    for (int i = 0; i < width; ++i) buffer[i] = to_8888<F>(read_pixel<M, layout<F>::bpp>(b, row, x + i));
  }
}

template <class M, uint32_t F> uint32_t fetch_pixel_fmt(image_t *image, int x, int y) {
  const bits_image_t *b = &image->bits;
  return to_8888<F>(read_pixel<M, layout<F>::bpp>(b, row_bytes(b, y), x));
}

template <class M, uint32_t F>
void store_scanline_fmt(image_t *image, int x, int y, int width, const uint32_t *values) {
  const bits_image_t *b = &image->bits;
  uint8_t *row = row_bytes_mut(b, y);
  if constexpr (F == MONDREL_a8r8g8b8 && !M::kCallbacks) {
    if (width > 0) std::memcpy(row + 4 * ptrdiff_t{x}, values, 4 * static_cast<size_t>(width));
  } else if constexpr (F == MONDREL_a8r8g8b8) {
    const uint8_t *src = reinterpret_cast<const uint8_t *>(values);
    uint8_t *dst = row + 4 * ptrdiff_t{x};
    // Mirror of the fetch: the caller's values are read through the policy too, so the read
    // function sees addresses outside pixel memory here.
    for (ptrdiff_t i = 0; i < 4 * ptrdiff_t{width}; ++i) M::write(b, dst + i, M::read(b, src + i, 1), 1);
  } else {
    for (int i = 0; i < width; ++i) write_pixel<M, layout<F>::bpp>(b, row, x + i, from_8888<F>(values[i]));
  }
}

// ---- colour-indexed and grey formats (BPP 8, 4 or 1) ----

constexpr uint32_t rgb15_key(uint32_t p) {
  // Builds a 15-bit key from the top five bits of red, green and blue, ignoring alpha. 0xff80ff00
  // gives 16 << 10 | 31 << 5 | 0 = 17376.
  return (((p >> 16) & 0xff) >> 3) << 10 | (((p >> 8) & 0xff) >> 3) << 5 | ((p & 0xff) >> 3);
}
constexpr uint32_t luminance_key(uint32_t p) {
  // The weights add up to 512, so white gives 255 * 512 >> 2 = 32640. That stays below 32768, so
  // the result can index the same table as rgb15_key.
  return (((p >> 16) & 0xff) * 153 + ((p >> 8) & 0xff) * 301 + (p & 0xff) * 58) >> 2;
}

template <unsigned BPP> uint32_t index_mask() { return BPP == 8 ? 0xff : BPP == 4 ? 0xf : 1; }

// An image whose palette was never set behaves as if its palette were all zero: every pixel reads as
// transparent black and every store writes index 0.
// An index from a read callback is masked to the pixel's width so it can never leave the palette.
template <class M, unsigned BPP> uint32_t indexed_color(const bits_image_t *b, const uint8_t *row, int x) {
  if (!b->indexed) return 0;
  return b->indexed->colors[read_pixel<M, BPP>(b, row, x) & index_mask<BPP>()];
}

template <unsigned BPP> uint32_t indexed_value(const bits_image_t *b, uint32_t p) {
  if (!b->indexed) return 0;
  // For one-bit images the table is indexed by brightness instead of by colour, and any non-zero
  // entry counts as 1.
  if constexpr (BPP == 1) return b->indexed->rgb15_to_index[luminance_key(p)] ? 1 : 0;
  // The mask cuts a table entry to the pixel width, so with 4 bits an entry of 0x1f is stored as
  // 0xf.
  return b->indexed->rgb15_to_index[rgb15_key(p)] & index_mask<BPP>();
}

template <class M, unsigned BPP>
void fetch_scanline_indexed(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *, uint32_t) {
  const bits_image_t *b = &image->bits;
  const uint8_t *row = row_bytes(b, y);
  for (int i = 0; i < width; ++i) buffer[i] = indexed_color<M, BPP>(b, row, x + i);
}

template <class M, unsigned BPP> uint32_t fetch_pixel_indexed(image_t *image, int x, int y) {
  const bits_image_t *b = &image->bits;
  return indexed_color<M, BPP>(b, row_bytes(b, y), x);
}

template <class M, unsigned BPP>
void store_scanline_indexed(image_t *image, int x, int y, int width, const uint32_t *values) {
  const bits_image_t *b = &image->bits;
  uint8_t *row = row_bytes_mut(b, y);
  for (int i = 0; i < width; ++i) write_pixel<M, BPP>(b, row, x + i, indexed_value<BPP>(b, values[i]));
}

// ---- 10-bit formats, native at 64 bits ----

template <uint32_t F> uint64_t to_16161616(uint32_t v) {
  using L = layout<F>;
  // Fills the low six bits from the top of the channel so that full scale stays full scale: 0x3ff
  // becomes 0xffff and 0x200 becomes 0x8020.
  auto ten = [](uint32_t c) { return uint64_t{(c << 6) | (c >> 4)}; };
  // Multiplying by 0x5555 repeats the two alpha bits eight times: 0, 0x5555, 0xaaaa, 0xffff.
  // Without alpha the pixel is opaque.
  uint64_t a = L::a ? uint64_t{field(v, L::ashift, 2)} * 0x5555 : 0xffff;
  return a << 48 | ten(field(v, L::rshift, 10)) << 32 | ten(field(v, L::gshift, 10)) << 16 |
         ten(field(v, L::bshift, 10));
}

// Inverse of to_16161616: the top ten bits of each colour and the top two of alpha are kept, the
// rest is dropped. 0x8020 >> 6 gives 0x200 again.
template <uint32_t F> uint32_t from_16161616(uint64_t p) {
  using L = layout<F>;
  uint32_t v = static_cast<uint32_t>(((p >> 32) & 0xffff) >> 6) << L::rshift |
               static_cast<uint32_t>(((p >> 16) & 0xffff) >> 6) << L::gshift |
               static_cast<uint32_t>((p & 0xffff) >> 6) << L::bshift;
  if (L::a) v |= static_cast<uint32_t>((p >> 48) >> 14) << L::ashift;
  return v;
}

template <class M, uint32_t F>
void fetch_scanline_wide(image_t *image, int x, int y, int width, uint64_t *buffer, const uint64_t *, uint32_t) {
  const bits_image_t *b = &image->bits;
  const uint8_t *row = row_bytes(b, y);
  for (int i = 0; i < width; ++i) buffer[i] = to_16161616<F>(read_pixel<M, 32>(b, row, x + i));
}

template <class M, uint32_t F> uint64_t fetch_pixel_wide(image_t *image, int x, int y) {
  const bits_image_t *b = &image->bits;
  return to_16161616<F>(read_pixel<M, 32>(b, row_bytes(b, y), x));
}

template <class M, uint32_t F>
void store_scanline_wide(image_t *image, int x, int y, int width, const uint64_t *values) {
  const bits_image_t *b = &image->bits;
  uint8_t *row = row_bytes_mut(b, y);
  for (int i = 0; i < width; ++i) write_pixel<M, 32>(b, row, x + i, from_16161616<F>(values[i]));
}

// ---- YUV formats: always read from memory directly ----

constexpr int32_t kYuvLuma = 0x012b27;
constexpr int32_t kYuvRedV = 0x019a2e;
constexpr int32_t kYuvGreenV = 0x00d0f2;
constexpr int32_t kYuvGreenU = 0x00647e;
constexpr int32_t kYuvBlueU = 0x0206a2;

// Clamps to 0..255 before dropping the fraction; 0x1000000 is 256 in this scale.
constexpr uint32_t yuv_channel(int32_t c) { return c < 0 ? 0 : c >= 0x1000000 ? 0xff : (uint32_t(c) >> 16) & 0xff; }

constexpr uint32_t yuv_to_8888(int32_t Y, int32_t U, int32_t V) {
  // Luma is centred on 16 and chroma on 128. Y = 235 with U = V = 128 gives 219 * 76583 = 16771677
  // per channel, which shifts down to 255, so the pixel is white. Y below 16 goes negative and is
  // clamped to 0.
  int32_t y = Y - 16, u = U - 128, v = V - 128;
  int32_t r = kYuvLuma * y + kYuvRedV * v;
  int32_t g = kYuvLuma * y - kYuvGreenV * v - kYuvGreenU * u;
  int32_t b = kYuvLuma * y + kYuvBlueU * u;
  return 0xff000000u | yuv_channel(r) << 16 | yuv_channel(g) << 8 | yuv_channel(b);
}

uint32_t yuy2_pixel(const bits_image_t *b, int x, int y) {
  const uint8_t *row = row_bytes(b, y);
  // Two neighbouring pixels share four bytes in the order Y, U, Y, V. For x = 3 luma is byte 6,
  // and the shared U and V are bytes 5 and 7.
  const ptrdiff_t px = x, pair = 4 * (px >> 1);
  return yuv_to_8888(row[2 * px], row[pair + 1], row[pair + 3]);
}

uint32_t yv12_pixel(const bits_image_t *b, int x, int y) {
  const int32_t s = b->rowstride, h = b->height;
  int64_t o_v, o_u;
  if (s >= 0) {
    // The V plane follows the luma plane and U follows V, each with half the stride and half the
    // rows. Offsets are in the units of b->bits, like rowstride. With s = 16 and h = 8, V starts
    // at 128 and U at 128 + 32 = 160.
    o_v = int64_t{s} * h;
    o_u = o_v + (o_v >> 2);
  } else {
    // With a negative stride b->bits points at the top row, which lies last in the luma plane, so
    // each chroma offset must also name the last row in memory of its plane. With s = -16 and h =
    // 8, V row 0 is at 8 * 3 + 16 = 40 and U row 0 at 40 + 8 * 4 = 72.
    o_v = int64_t{(-s) >> 1} * ((h - 1) >> 1) - s;
    o_u = o_v + int64_t{(-s) >> 1} * (h >> 1);
  }
  // Chroma rows step by half the stride and serve two luma rows each; the sign of s carries over,
  // so bottom-up images walk backwards here as well.
  const int64_t chroma_row = int64_t{s >> 1} * (y >> 1);
  const uint8_t *luma = row_bytes(b, y);
  const uint8_t *v_row = reinterpret_cast<const uint8_t *>(b->bits + o_v + chroma_row);
  const uint8_t *u_row = reinterpret_cast<const uint8_t *>(b->bits + o_u + chroma_row);
  return yuv_to_8888(luma[x], u_row[x >> 1], v_row[x >> 1]);
}

template <uint32_t (*Pixel)(const bits_image_t *, int, int)>
void fetch_scanline_yuv(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *, uint32_t) {
  for (int i = 0; i < width; ++i) buffer[i] = Pixel(&image->bits, x + i, y);
}

template <uint32_t (*Pixel)(const bits_image_t *, int, int)> uint32_t fetch_pixel_yuv(image_t *image, int x, int y) {
  return Pixel(&image->bits, x, y);
}

// ---- generic wrappers: they reach the format only through the image's own raw accessors ----

mondrel_format_code_t expand_format(mondrel_format_code_t f) {
  // When all four channel widths are 0 the code says nothing about precision, so the pixels are
  // described by the layout the 32-bit fetch delivers.
  return (f & 0xffff) ? f : mondrel_format_code_t{MONDREL_a8r8g8b8};
}

void fetch_scanline_generic_64(image_t *image, int x, int y, int width, uint64_t *buffer, const uint64_t *, uint32_t) {
  if (width <= 0) return;
  // The 32-bit pixels are put in the first half of the caller's 64-bit buffer and expanded in
  // place. Wide pixel i covers narrow pixels 2i and 2i + 1, so mondrel_expand has to cope with
  // that overlap, for instance by working from the last pixel to the first.
  image->bits.fetch_scanline_raw_32(image, x, y, width, reinterpret_cast<uint32_t *>(buffer), nullptr, 0);
  mondrel_expand(buffer, reinterpret_cast<uint32_t *>(buffer), expand_format(image->bits.format), width);
}

uint64_t fetch_pixel_generic_64(image_t *image, int x, int y) {
  uint32_t p = image->bits.fetch_pixel_raw_32(image, x, y);
  uint64_t r;
  mondrel_expand(&r, &p, expand_format(image->bits.format), 1);
  return r;
}

uint32_t fetch_pixel_generic_lossy_32(image_t *image, int x, int y) {
  // Used by the 10-bit rows, whose native fetch is the 64-bit one. It must not be paired with
  // fetch_pixel_generic_64 in one row, as the two would call each other without end.
  uint64_t p = image->bits.fetch_pixel_raw_64(image, x, y);
  uint32_t r;
  mondrel_contract(&r, &p, 1);
  return r;
}

// Narrowed through a fixed stack array chunk by chunk, so a wide store needs no heap and never drops a row.
constexpr int kStoreChunk = 256;

void store_scanline_generic_64(image_t *image, int x, int y, int width, const uint64_t *values) {
  if (image->type != BITS) return;
  uint32_t narrow[kStoreChunk];
  for (int done = 0; done < width;) {
    // A width of 600 is stored as runs of 256, 256 and 88. A width of 0 or less never enters the
    // loop.
    int n = width - done < kStoreChunk ? width - done : kStoreChunk;
    mondrel_contract(narrow, values + done, n);
    image->bits.store_scanline_raw_32(image, x + done, y, n, narrow);
    done += n;
  }
}

// ---- the tables ----

template <class M, uint32_t F> constexpr accessor_info_t narrow_row() {
  return {F,
          fetch_scanline_fmt<M, F>,
          fetch_scanline_generic_64,
          fetch_pixel_fmt<M, F>,
          fetch_pixel_generic_64,
          store_scanline_fmt<M, F>,
          store_scanline_generic_64};
}

template <class M, uint32_t F, unsigned BPP> constexpr accessor_info_t indexed_row() {
  return {F,
          fetch_scanline_indexed<M, BPP>,
          fetch_scanline_generic_64,
          fetch_pixel_indexed<M, BPP>,
          fetch_pixel_generic_64,
          store_scanline_indexed<M, BPP>,
          store_scanline_generic_64};
}

// Here the 64-bit functions are native. Both 32-bit scanline entries are null, so a caller has to
// test them before calling; only the single-pixel fetch has a 32-bit form.
template <class M, uint32_t F> constexpr accessor_info_t wide_row() {
  return {F,
          nullptr,
          fetch_scanline_wide<M, F>,
          fetch_pixel_generic_lossy_32,
          fetch_pixel_wide<M, F>,
          nullptr,
          store_scanline_wide<M, F>};
}

// Takes no memory policy, so both tables hold the same functions. The null store entries make
// these formats read-only.
template <uint32_t F, uint32_t (*Pixel)(const bits_image_t *, int, int)> constexpr accessor_info_t yuv_row() {
  return {F,
          fetch_scanline_yuv<Pixel>,
          fetch_scanline_generic_64,
          fetch_pixel_yuv<Pixel>,
          fetch_pixel_generic_64,
          nullptr,
          nullptr};
}

// Must match the number of rows listed below, not counting the final zero row. More initialisers
// than the array holds will not compile.
constexpr int kAccessorRows = 43;

// Row order is search order; the repeated c8 and g8 rows are never reached.
template <class M> constexpr accessor_info_t accessors[kAccessorRows + 1] = {
    narrow_row<M, MONDREL_a8r8g8b8>(),   narrow_row<M, MONDREL_x8r8g8b8>(),
    narrow_row<M, MONDREL_a8b8g8r8>(),   narrow_row<M, MONDREL_x8b8g8r8>(),
    narrow_row<M, MONDREL_b8g8r8a8>(),   narrow_row<M, MONDREL_b8g8r8x8>(),
    narrow_row<M, MONDREL_r8g8b8>(),     narrow_row<M, MONDREL_b8g8r8>(),
    narrow_row<M, MONDREL_r5g6b5>(),     narrow_row<M, MONDREL_b5g6r5>(),
    narrow_row<M, MONDREL_a1r5g5b5>(),   narrow_row<M, MONDREL_x1r5g5b5>(),
    narrow_row<M, MONDREL_a1b5g5r5>(),   narrow_row<M, MONDREL_x1b5g5r5>(),
    narrow_row<M, MONDREL_a4r4g4b4>(),   narrow_row<M, MONDREL_x4r4g4b4>(),
    narrow_row<M, MONDREL_a4b4g4r4>(),   narrow_row<M, MONDREL_x4b4g4r4>(),
    narrow_row<M, MONDREL_a8>(),         narrow_row<M, MONDREL_r3g3b2>(),
    narrow_row<M, MONDREL_b2g3r3>(),     narrow_row<M, MONDREL_a2r2g2b2>(),
    narrow_row<M, MONDREL_a2b2g2r2>(),   indexed_row<M, MONDREL_c8, 8>(),
    indexed_row<M, MONDREL_g8, 8>(),     indexed_row<M, MONDREL_c8, 8>(),
    indexed_row<M, MONDREL_g8, 8>(),     narrow_row<M, MONDREL_x4a4>(),
    narrow_row<M, MONDREL_a4>(),         narrow_row<M, MONDREL_r1g2b1>(),
    narrow_row<M, MONDREL_b1g2r1>(),     narrow_row<M, MONDREL_a1r1g1b1>(),
    narrow_row<M, MONDREL_a1b1g1r1>(),   indexed_row<M, MONDREL_c4, 4>(),
    indexed_row<M, MONDREL_g4, 4>(),     narrow_row<M, MONDREL_a1>(),
    indexed_row<M, MONDREL_g1, 1>(),     wide_row<M, MONDREL_a2r10g10b10>(),
    wide_row<M, MONDREL_x2r10g10b10>(),  wide_row<M, MONDREL_a2b10g10r10>(),
    wide_row<M, MONDREL_x2b10g10r10>(),  yuv_row<MONDREL_yuy2, yuy2_pixel>(),
    yuv_row<MONDREL_yv12, yv12_pixel>(), {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Copies all six entries of the first matching row, nulls included, so nothing from an earlier
// format survives. If no row matches, the image keeps the pointers it had.
void install(bits_image_t *b, const accessor_info_t *table) {
  for (const accessor_info_t *row = table; row->format; ++row) {
    if (row->format != b->format) continue;
    b->fetch_scanline_raw_32 = row->fetch_scanline_raw_32;
    b->fetch_scanline_raw_64 = row->fetch_scanline_raw_64;
    b->fetch_pixel_raw_32 = row->fetch_pixel_raw_32;
    b->fetch_pixel_raw_64 = row->fetch_pixel_raw_64;
    b->store_scanline_raw_32 = row->store_scanline_raw_32;
    b->store_scanline_raw_64 = row->store_scanline_raw_64;
    return;
  }
}

}  // namespace

bool _mondrel_format_has_accessors(mondrel_format_code_t format) {
  // Searching one table is enough, because both are instances of the same template and list the
  // same formats.
  for (const accessor_info_t *row = accessors<direct_memory>; row->format; ++row)
    if (row->format == format) return true;
  return false;
}

extern "C" {

void _mondrel_bits_image_setup_raw_accessors_accessors(mondrel_image_t *image) {
  install(&image->bits, accessors<callback_memory>);
}

void _mondrel_bits_image_setup_raw_accessors(mondrel_image_t *image) {
  // One callback is enough to choose the callback table. The choice is fixed in the installed
  // pointers, so this has to run again after the format or either function changes.
  if (image->bits.read_func || image->bits.write_func) {
    _mondrel_bits_image_setup_raw_accessors_accessors(image);
    return;
  }
  install(&image->bits, accessors<direct_memory>);
}

}  // extern "C"
