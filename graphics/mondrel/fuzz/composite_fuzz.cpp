// Composites images built from the input bytes (format, size, pixels, repeat, filter, transform, clip,
// component alpha, the workaround's client clips) with any operator value, mask and rectangle, through each
// chain; the general path's result must equal the default chain's, and the sanitizers catch any read or write
// outside the images.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "mondrel-implementation.h"

namespace {

// An input byte picks an entry by remainder, so inserting or reordering entries changes what a
// stored input builds. With 23 entries, bytes 0 to 22 keep the palette for indexed formats and 23
// to 45 leave it out.
const uint32_t kFormats[] = {
    MONDREL_a8r8g8b8, MONDREL_x8r8g8b8, MONDREL_a8b8g8r8,    MONDREL_x8b8g8r8,    MONDREL_b8g8r8a8, MONDREL_r8g8b8,
    MONDREL_b8g8r8,   MONDREL_r5g6b5,   MONDREL_b5g6r5,      MONDREL_a1r5g5b5,    MONDREL_a4r4g4b4, MONDREL_a8,
    MONDREL_r3g3b2,   MONDREL_a2r2g2b2, MONDREL_g8,          MONDREL_x4a4,        MONDREL_a4,       MONDREL_a1r1g1b1,
    MONDREL_a1,       MONDREL_g1,       MONDREL_a2r10g10b10, MONDREL_x2b10g10r10, MONDREL_yuy2};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];
// Smaller than the largest composite, 39 x 29, so many rectangles run past the edges of the
// images.
constexpr int kMaxSide = 20;

using mondrel_fuzz::reader;

// Filled at the start of each run, before make_image hands out its address.
mondrel_indexed_t palette;

// A solid fill leaves mem null and bytes 0. If a bits image is refused, mem is set while image is
// null, so the two are released independently.
struct built {
  mondrel_image_t *image = nullptr;
  uint32_t *mem = nullptr;
  size_t bytes = 0;
};

// Builds a source, mask or destination from the input. A destination is never a solid fill or
// transformed, because its bytes are saved and compared afterwards.
built make_image(reader &in, bool as_dest) {
  built b;
  // Does two jobs: multiples of 8 choose a solid fill, and the value also sets the step of the
  // pixel pattern.
  const uint8_t kind = in.byte();
  if (!as_dest && kind % 8 == 0) {
    // Multiplying by 257 repeats the byte in both halves, so 0xff becomes 0xffff and 0x80 becomes
    // 0x8080.
    mondrel_color_t c = {uint16_t(in.byte() * 257), uint16_t(in.byte() * 257), uint16_t(in.byte() * 257),
                         uint16_t(in.byte() * 257)};
    b.image = mondrel_image_create_solid_fill(&c);
    return b;
  }
  const uint8_t format_byte = in.byte();
  const uint32_t format = kFormats[format_byte % kFormatCount];
  const int w = 1 + in.byte() % kMaxSide, h = 1 + in.byte() % kMaxSide;
  const int stride = ((w * static_cast<int>(MONDREL_FORMAT_BPP(format)) + 31) / 32) * 4;
  b.bytes = size_t(stride) * h;
  // Allocated at the exact size, so that the address sanitizer reports even the first byte touched
  // beyond the last row.
  b.mem = static_cast<uint32_t *>(std::malloc(b.bytes));
  auto *bytes = reinterpret_cast<uint8_t *>(b.mem);
  const uint8_t fill = in.byte();
  // The step is forced odd, so the pattern goes through all 256 byte values before it repeats.
  for (size_t i = 0; i < b.bytes; ++i) bytes[i] = static_cast<uint8_t>(fill + i * (kind | 1));
  b.image = mondrel_image_create_bits(format, w, h, b.mem, stride);
  if (!b.image) return b;
  // Colour-indexed and grey images get their palette, or, on every other pass through the format list, none.
  if ((MONDREL_FORMAT_TYPE(format) == MONDREL_TYPE_COLOR || MONDREL_FORMAT_TYPE(format) == MONDREL_TYPE_GRAY) &&
      (format_byte / kFormatCount) % 2 == 0)
    mondrel_image_set_indexed(b.image, &palette);
  // One byte carries the properties: bits 0 and 1 the repeat, 4 component alpha, 8 a clip, 16 and
  // 32 the two clip flags, 64 a transform and 128 its filter.
  const uint8_t props = in.byte();
  mondrel_image_set_repeat(b.image, static_cast<mondrel_repeat_t>(props & 3));
  if (props & 4) mondrel_image_set_component_alpha(b.image, true);
  if (props & 8) {
    mondrel_region32_t clip;
    // The origin lies between -7 and 7 and each side between 0 and 23, so a clip can be empty,
    // partly outside or larger than the image.
    mondrel_region32_init_rect(&clip, static_cast<int8_t>(in.byte()) % 8, static_cast<int8_t>(in.byte()) % 8,
                               in.byte() % 24, in.byte() % 24);
    mondrel_image_set_clip_region32(b.image, &clip);
    mondrel_region32_fini(&clip);
    mondrel_image_set_has_client_clip(b.image, props & 16);
    mondrel_image_set_source_clipping(b.image, props & 32);
  }
  if (!as_dest && (props & 64)) {
    mondrel_transform t;
    // Scales run from 0x4000 (0.25) to 0x23e00 (about 2.24), never zero or negative.
    mondrel_transform_init_scale(&t, 0x4000 + in.byte() * 0x200, 0x4000 + in.byte() * 0x200);
    mondrel_image_set_transform(b.image, &t);
    mondrel_image_set_filter(b.image, (props & 128) ? MONDREL_FILTER_BILINEAR : MONDREL_FILTER_NEAREST, nullptr, 0);
  }
  return b;
}

// The image goes before the memory it lies over. Either pointer may be null, and an unused mask
// has both null.
void release(built &b) {
  if (b.image) mondrel_image_unref(b.image);
  std::free(b.mem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // ORing in the top byte keeps the entries opaque even where the product carries into it, as it
  // does for i = 255.
  for (int i = 0; i < MONDREL_MAX_INDEXED; ++i) palette.colors[i] = 0xff000000u | i * 0x010203u;
  reader in{data, size};
  built src = make_image(in, false), dest = make_image(in, true), mask;
  const uint8_t mask_kind = in.byte();
  if (mask_kind & 1) mask = make_image(in, false);
  // Bytes below 0xf0 give 0 to 0x3e, gaps between operator groups included. Above that, even bytes
  // go negative (0xf0 gives -16) and odd ones far too high (0xf1 gives 497).
  const uint8_t op_byte = in.byte();
  // Mostly defined operators, sometimes any value.
  const int op = op_byte < 0xf0 ? op_byte % 0x3f : static_cast<int>(op_byte) - 0x100 + (op_byte & 1) * 0x200;
  int16_t coords[6];
  // Offsets come out between -32 and 31, enough to move the rectangle wholly off images of at most
  // 20 pixels a side.
  for (int16_t &c : coords) c = static_cast<int8_t>(in.byte()) / 4;
  const uint16_t w = in.byte() % 40, h = in.byte() % 30;
  // If a mask was asked for but could not be built, the composite is skipped rather than run
  // unmasked.
  if (src.image && dest.image && (!(mask_kind & 1) || mask.image)) {
    // Both passes must start from the same destination bytes, since most operators read them.
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(dest.mem),
                                      reinterpret_cast<uint8_t *>(dest.mem) + dest.bytes);
    std::vector<uint8_t> results[2];
    for (int pass = 0; pass < 2; ++pass) {
      std::memcpy(dest.mem, before.data(), dest.bytes);
      _mondrel_select_chain(pass == 0 ? MONDREL_CHAIN_GENERAL : MONDREL_CHAIN_DEFAULT);
      mondrel_image_composite(static_cast<mondrel_op_t>(op), src.image, mask.image, dest.image, coords[0], coords[1],
                              coords[2], coords[3], coords[4], coords[5], w, h);
      results[pass].assign(reinterpret_cast<uint8_t *>(dest.mem), reinterpret_cast<uint8_t *>(dest.mem) + dest.bytes);
    }
    _mondrel_select_chain(MONDREL_CHAIN_DEFAULT);
    const uint32_t df = dest.image->bits.format;
    // These formats have no alpha, so byte 3 of a pixel may differ between chains. Rows are whole
    // 32-bit words, so i % 4 is the byte's place in its pixel on every row.
    const bool x888 = df == MONDREL_x8r8g8b8 || df == MONDREL_x8b8g8r8;
    for (size_t i = 0; i < dest.bytes; ++i)
      if (results[0][i] != results[1][i] && !(x888 && i % 4 == 3)) std::abort();
    mondrel_color_t c = {uint16_t(in.byte() * 257), 0x1234, 0x8000, uint16_t(in.byte() * 257)};
    mondrel_rectangle16_t r = {coords[4], coords[5], w, h};
    // Runs once with no comparison, relying on the sanitizers. For a non-negative op the remainder
    // selects 0 to 13, CLEAR to SATURATE.
    mondrel_image_fill_rectangles(static_cast<mondrel_op_t>(op % 14), dest.image, &c, 1, &r);
  }
  release(src);
  release(dest);
  release(mask);
  return 0;
}
