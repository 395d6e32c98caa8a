// Builds images of every kind from the input bytes (format, size, pixels, transform, repeat, filter and its
// parameters, alpha map, gradient geometry and stops) and fetches, stores and rasterises trapezoids into them;
// the sanitizers catch any read or write outside the images and any undefined arithmetic.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "mondrel-private.h"

namespace {

// Holds all 41 format codes of mondrel.h, the YUV ones too. The input picks by remainder, so
// changing the order changes what a stored input builds.
const uint32_t kFormats[] = {
    MONDREL_a8r8g8b8,    MONDREL_x8r8g8b8,    MONDREL_a8b8g8r8,    MONDREL_x8b8g8r8,    MONDREL_b8g8r8a8,
    MONDREL_b8g8r8x8,    MONDREL_r8g8b8,      MONDREL_b8g8r8,      MONDREL_r5g6b5,      MONDREL_b5g6r5,
    MONDREL_a1r5g5b5,    MONDREL_x1r5g5b5,    MONDREL_a1b5g5r5,    MONDREL_x1b5g5r5,    MONDREL_a4r4g4b4,
    MONDREL_x4r4g4b4,    MONDREL_a4b4g4r4,    MONDREL_x4b4g4r4,    MONDREL_a8,          MONDREL_r3g3b2,
    MONDREL_b2g3r3,      MONDREL_a2r2g2b2,    MONDREL_a2b2g2r2,    MONDREL_c8,          MONDREL_g8,
    MONDREL_x4a4,        MONDREL_a4,          MONDREL_r1g2b1,      MONDREL_b1g2r1,      MONDREL_a1r1g1b1,
    MONDREL_a1b1g1r1,    MONDREL_c4,          MONDREL_g4,          MONDREL_a1,          MONDREL_g1,
    MONDREL_a2r10g10b10, MONDREL_x2r10g10b10, MONDREL_a2b10g10r10, MONDREL_x2b10g10r10, MONDREL_yuy2,
    MONDREL_yv12};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];
// Also the length of the row buffers in the store step; a stored run never exceeds the image
// width, so it fits them.
constexpr int kMaxSide = 24;
// Length of the fetch buffers. It exceeds kMaxSide, so a run can start before an image and end
// after it.
constexpr int kRun = 40;

using mondrel_fuzz::reader;

mondrel_indexed_t palette;

// Validates once, after all properties are set, then fetches three runs through both the 32-bit
// and the 64-bit getter.
void fetch_rows(mondrel_image_t *img, reader &in) {
  _mondrel_image_validate(img);
  uint32_t buf32[kRun], mask32[kRun];
  uint64_t buf64[kRun], mask64[kRun];
  for (int i = 0; i < kRun; ++i) {
    mask32[i] = (i * 37u) & 0x01000000u ? 0xffffffffu : 0;
    mask64[i] = mask32[i] ? ~0ull : 0;
  }
  for (int k = 0; k < 3; ++k) {
    // x ranges from -384 to 381 and y from -128 to 127, far outside images of at most 24 pixels. w
    // may be 0 and is at most kRun, the size of the buffers.
    int x = static_cast<int8_t>(in.byte()) * 3, y = static_cast<int8_t>(in.byte()), w = in.byte() % (kRun + 1);
    bool masked = in.byte() & 1;
    // Repeated for each run because it is given the run's own rectangle, and it must precede the
    // fetches of that run.
    _mondrel_image_classify(img, x, y, w, 1 + (in.byte() & 3));
    _mondrel_image_get_scanline_32(img, x, y, w, buf32, masked ? mask32 : nullptr, 0xff000000);
    _mondrel_image_get_scanline_64(img, x, y, w, buf64, masked ? mask64 : nullptr, 0xff000000);
  }
}

// Shared by the bits image and the gradient. The params vector is the caller's and is cleared
// here, so nothing carries over from the first image to the second.
void set_common(mondrel_image_t *img, reader &in, std::vector<mondrel_fixed_t> &params) {
  mondrel_image_set_repeat(img, static_cast<mondrel_repeat_t>(in.byte() % 4));
  if (in.byte() & 1) {
    mondrel_transform t;
    for (auto &row : t.matrix)
      for (auto &e : row) e = in.fixed();
    if (in.byte() & 1) {  // often affine
      // Fixes the bottom row at 0, 0, 1, which removes the perspective divide; without it nearly
      // all matrices would be projective and the affine paths hardly reached.
      t.matrix[2][0] = t.matrix[2][1] = 0;
      t.matrix[2][2] = mondrel_fixed_1;
    }
    mondrel_image_set_transform(img, &t);
  }
  // Yields 0 to 6, one more than the last declared filter, so an unknown value is tried as well.
  int filter = in.byte() % 7;
  params.clear();
  int n = in.byte() % 12;
  // The first two parameters are whole numbers from 0 to 4 in 16.16, the others arbitrary. The
  // count, 0 to 11, is chosen separately and need not agree with them.
  for (int i = 0; i < n; ++i) params.push_back(i < 2 ? (in.byte() % 5) << 16 : in.fixed());
  mondrel_image_set_filter(img, static_cast<mondrel_filter_t>(filter), n ? params.data() : nullptr, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  // Repeats i in the four bytes, so i = 0x80 gives 0x80808080. The largest product is 0xffffffff,
  // which still fits.
  for (int i = 0; i < 256; ++i) palette.colors[i] = 0x01010101u * static_cast<uint32_t>(i);
  std::vector<mondrel_fixed_t> params;

  // A bits image over memory filled from the input.
  const uint8_t format_byte = in.byte();
  uint32_t format = kFormats[format_byte % kFormatCount];
  // Sides run from 0 to 24. Zero is tried on purpose by the remainder, so creation may fail and
  // later steps must test w and h.
  int w = in.byte() % (kMaxSide + 1), h = in.byte() % (kMaxSide + 1);
  // Null bits and a zero stride leave the memory to the library; the data pointer and stride are
  // then read back from the image.
  mondrel_image_t *img = mondrel_image_create_bits(format, w, h, nullptr, 0);
  if (img) {
    uint8_t *bits = reinterpret_cast<uint8_t *>(mondrel_image_get_data(img));
    // YV12 is planar, with its chroma planes after the luma plane, so the filled size is doubled
    // for it.
    size_t bytes = size_t(mondrel_image_get_stride(img)) * h * (format == MONDREL_yv12 ? 2 : 1);
    // The reader returns 0 once the input is used up, so a short input leaves the remaining pixels
    // zero.
    for (size_t i = 0; bits && i < bytes; ++i) bits[i] = in.byte();
    // Colour-indexed and grey images go without a palette on every other pass through the format list.
    if ((format_byte / kFormatCount) % 2 == 0) mondrel_image_set_indexed(img, &palette);
    set_common(img, in, params);
    mondrel_image_t *map = nullptr;
    if (in.byte() & 1) {
      // The map is at most 8 x 8 and placed at any signed 8-bit offset, so it often covers just
      // part of the image. This reference is held until the fetches and stores are over.
      map = mondrel_image_create_bits(MONDREL_a8, 1 + in.byte() % 8, 1 + in.byte() % 8, nullptr, 0);
      mondrel_image_set_alpha_map(img, map, static_cast<int8_t>(in.byte()), static_cast<int8_t>(in.byte()));
    }
    fetch_rows(img, in);
    // w and h must be non-zero here, because both serve as divisors for the store position below.
    if (!(format == MONDREL_yuy2 || format == MONDREL_yv12) && w && h) {
      uint32_t row32[kMaxSide];
      uint64_t row64[kMaxSide];
      // One expression fills both rows: a word of 1 gives 1 in row32 and 0x10001 in row64. The
      // cast to unsigned comes first, so negative words are not sign-extended.
      for (int i = 0; i < kMaxSide; ++i) row64[i] = uint64_t{row32[i] = static_cast<uint32_t>(in.word())} * 0x10001u;
      // Unlike the fetches, stores stay inside the image: with w = 10 and x = 7 the run is 0 to 3
      // pixels. The declarators are evaluated in order, so x is ready when run needs it.
      int x = in.byte() % w, y = in.byte() % h, run = in.byte() % (w - x + 1);
      _mondrel_image_store_scanline_32(img, x, y, run, row32);
      _mondrel_image_store_scanline_64(img, x, y, run, row64);
    }
    if (map) mondrel_image_unref(map);
    mondrel_image_unref(img);
  }

  // A gradient of a kind chosen by the input.
  std::vector<mondrel_gradient_stop_t> stops(1 + in.byte() % 5);
  int32_t pos = 0;
  for (auto &s : stops) {
    // Positions never decrease. A zero byte repeats the last one, and five steps of up to 0xff00
    // can reach about 4.98, well past 1.0.
    pos += in.byte() << 8;
    s.x = pos;
    s.color = {static_cast<uint16_t>(in.word()), static_cast<uint16_t>(in.word()), static_cast<uint16_t>(in.word()),
               static_cast<uint16_t>(in.word())};
  }
  mondrel_point_fixed_t p1 = {in.fixed(), in.fixed()}, p2 = {in.fixed(), in.fixed()};
  mondrel_image_t *g = nullptr;
  int n = static_cast<int>(stops.size());
  switch (in.byte() % 4) {
    case 0: g = mondrel_image_create_linear_gradient(&p1, &p2, stops.data(), n); break;
    case 1: g = mondrel_image_create_radial_gradient(&p1, &p2, in.fixed(), in.fixed(), stops.data(), n); break;
    case 2: g = mondrel_image_create_conical_gradient(&p1, in.fixed(), stops.data(), n); break;
    default: {
      mondrel_color_t c = {static_cast<uint16_t>(in.word()), 0, 0, static_cast<uint16_t>(in.word())};
      g = mondrel_image_create_solid_fill(&c);
    }
  }
  // A constructor may refuse the geometry or the stops, in which case there is nothing to fetch.
  if (g) {
    set_common(g, in, params);
    fetch_rows(g, in);
    mondrel_image_unref(g);
  }

  // Trapezoids and traps into an alpha mask.
  const uint32_t masks[] = {MONDREL_a1, MONDREL_a4, MONDREL_a8};
  // Sides from 1 to 40 and 1 to 20, in one of three alpha depths, so coverage is written at 1, 4
  // and 8 bits per pixel.
  mondrel_image_t *mask = mondrel_image_create_bits(masks[in.byte() % 3], 1 + in.byte() % 40, 1 + in.byte() % 20,
                                                    nullptr, 0);
  if (mask) {
    // Nothing orders top and bottom or left and right, so inverted, empty and crossing shapes all
    // reach the rasteriser.
    mondrel_trapezoid_t t = {in.fixed(),
                             in.fixed(),
                             {{in.fixed(), in.fixed()}, {in.fixed(), in.fixed()}},
                             {{in.fixed(), in.fixed()}, {in.fixed(), in.fixed()}}};
    mondrel_add_trapezoids(mask, static_cast<int16_t>(in.word()), in.word(), 1, &t);
    mondrel_trap_t tr = {{in.fixed(), in.fixed(), in.fixed()}, {in.fixed(), in.fixed(), in.fixed()}};
    mondrel_add_traps(mask, static_cast<int16_t>(in.word()), static_cast<int16_t>(in.word()), 1, &tr);
    mondrel_edge_t l, r;
    // The left edge gets an arbitrary depth from 0 to 39 that need not match the mask, while the
    // right edge is always given 8.
    mondrel_edge_init(&l, in.byte() % 40, in.fixed(), in.fixed(), in.fixed(), in.fixed(), in.fixed());
    mondrel_edge_init(&r, 8, in.fixed(), in.fixed(), in.fixed(), in.fixed(), in.fixed());
    // The count may be any 32-bit value, negative ones included.
    mondrel_edge_step(&l, in.word());
    mondrel_fixed_t top = in.fixed();
    // Spans up to 0xff000, about 15.9 lines. A plain signed addition would overflow, which is
    // undefined, when top is near the largest value.
    mondrel_rasterize_edges(mask, &l, &r, top, wrap_add(top, in.byte() << 12));
    mondrel_image_unref(mask);
  }
  return 0;
}
